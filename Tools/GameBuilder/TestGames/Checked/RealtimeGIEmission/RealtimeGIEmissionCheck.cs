using QueltEngine;
using QueltEngine.Rendering;

// Samples the realtime light probe once the solver has run a frame in
// synchronous mode, gives the floor an emissive colour through DynamicGI and
// samples again the frame after.
public class RealtimeGIEmissionCheck : MonoBehaviour
{
    public Vector3 probePosition;
    public Renderer floor;
    public Color emission;
    int frame;

    void Start()
    {
        DynamicGI.synchronousMode = true;
    }

    void LogProbe(string name)
    {
        SphericalHarmonicsL2 probe;
        LightProbes.GetInterpolatedProbe(probePosition, null, out probe);
        for (int c = 0; c < 3; ++c)
            Check.That(name + "." + c, new Vector4(probe[c, 0], probe[c, 1], probe[c, 2], probe[c, 3]));
    }

    void Update()
    {
        ++frame;
        if (frame == 2)
        {
            LogProbe("probe.before");
            DynamicGI.SetEmissive(floor, emission);
        }
        else if (frame == 3)
        {
            LogProbe("probe.after");
            Application.Quit();
        }
    }
}

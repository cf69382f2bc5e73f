using QueltEngine;
using QueltEngine.Rendering;

// Samples the realtime light probes of the scene's GI once the solver has
// run a frame in synchronous mode, then again a frame after the indirect
// scale changed.
public class RealtimeGICheck : MonoBehaviour
{
    public Vector3 probePosition;
    public float scaledIndirect = 2.0f;
    int frame;

    void Start()
    {
        DynamicGI.synchronousMode = true;
        Check.That("gi.synchronous_mode", DynamicGI.synchronousMode);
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
            LogProbe("probe.first");
            DynamicGI.indirectScale = scaledIndirect;
        }
        else if (frame == 3)
        {
            Check.That("gi.indirect_scale", DynamicGI.indirectScale);
            LogProbe("probe.scaled");
            Application.Quit();
        }
    }
}

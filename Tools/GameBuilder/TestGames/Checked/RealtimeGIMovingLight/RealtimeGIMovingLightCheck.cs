using QueltEngine;
using QueltEngine.Rendering;

// Logs the constant terms of the realtime probes at the left and right
// lattice probes once the solver has run a frame in synchronous mode; moves
// the lamp from beside the left probe to beside the right one and logs them
// the frame after; then makes the lamp brighter and the flat ambient
// another colour (handing the environment over at once) and logs them again.
public class RealtimeGIMovingLightCheck : MonoBehaviour
{
    public Light lamp;
    public Vector3 left;
    public Vector3 right;
    public Vector3 lampTo;
    public float brighter;
    public Color sky;
    int frame;

    void Start()
    {
        DynamicGI.synchronousMode = true;
    }

    void LogConstantTerms(string name, Vector3 position)
    {
        SphericalHarmonicsL2 probe;
        LightProbes.GetInterpolatedProbe(position, null, out probe);
        Check.That(name, new Vector3(probe[0, 0], probe[1, 0], probe[2, 0]));
    }

    void LogBoth(string phase)
    {
        LogConstantTerms("probe.left." + phase, left);
        LogConstantTerms("probe.right." + phase, right);
    }

    void Update()
    {
        ++frame;
        if (frame == 2)
        {
            LogBoth("before");
            lamp.transform.position = lampTo;
        }
        else if (frame == 3)
        {
            LogBoth("moved");
            lamp.intensity = brighter;
            RenderSettings.ambientSkyColor = sky;
            DynamicGI.UpdateEnvironment();
        }
        else if (frame == 4)
        {
            Check.That("lamp.intensity", lamp.intensity);
            LogBoth("relit");
            Application.Quit();
        }
    }
}

using QueltEngine;

// Played with "-force-d3d12": the Direct3D 12 back-end loads its runtime and
// names its adapter but does not make a device yet, so the game runs on the
// device start-up fell back to. It says which, after one frame, and quits.
public class DeviceProbe : MonoBehaviour
{
    int frames;

    void Update()
    {
        if (++frames < 2)
            return;
        Check.That("graphicsDeviceType", SystemInfo.graphicsDeviceType);
        Check.That("isNotDirect3D12", SystemInfo.graphicsDeviceType != 18);
        Application.Quit();
    }
}

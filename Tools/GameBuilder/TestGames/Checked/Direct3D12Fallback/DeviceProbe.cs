using QueltEngine;

// Played with "-force-d3d12": the Direct3D 12 back-end loads its runtime,
// names its adapter and makes its device, so the game runs on the forced
// renderer, not on one start-up falls back to. It says which, after one
// frame, and quits.
public class DeviceProbe : MonoBehaviour
{
    int frames;

    void Update()
    {
        if (++frames < 2)
            return;
        Check.That("graphicsDeviceType", SystemInfo.graphicsDeviceType);
        Check.That("isDirect3D12", SystemInfo.graphicsDeviceType == 18);
        Application.Quit();
    }
}

using QueltEngine;

// Played with "-force-d3d11": the Direct3D 11 back-end makes its device,
// describes it and hands it over, so the game runs on it. It says which,
// after one frame, and quits.
public class DeviceProbe : MonoBehaviour
{
    int frames;

    void Update()
    {
        if (++frames < 2)
            return;
        Check.That("graphicsDeviceType", SystemInfo.graphicsDeviceType);
        Check.That("isDirect3D11", SystemInfo.graphicsDeviceType == 2);
        Application.Quit();
    }
}

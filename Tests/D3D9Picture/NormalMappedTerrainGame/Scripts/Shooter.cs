using QueltEngine;

namespace NormalMappedTerrainPicture
{
    // Draws where Direct3D 9 puts its pixel centres: on the OpenGL Core
    // device (17) the main camera's projection moves the picture half a
    // pixel right and half a pixel down, so each pixel shows the scene at the
    // point a Direct3D 9 pixel does and the two screenshots compare pixel by
    // pixel (the normal maps' light changes steeply from pixel to pixel).
    // Asks for a screenshot into the file "-shot" names at its fifth Update
    // and quits at its twelfth. Logs "NormalMappedTerrain ..." lines the
    // test waits on.
    public class Shooter : MonoBehaviour
    {
        int updates;
        string shot;

        void Start()
        {
            string[] arguments = System.Environment.GetCommandLineArgs();
            for (int i = 0; i + 1 < arguments.Length; ++i)
                if (arguments[i] == "-shot")
                    shot = arguments[i + 1];
            if (SystemInfo.graphicsDeviceType == 17)
            {
                Camera camera = Camera.main;
                Matrix4x4 projection = camera.projectionMatrix;
                // Clip x gains w / width (half a pixel right), clip y loses
                // w / height (half a pixel down); w is minus view z.
                projection.m02 -= 1f / camera.pixelWidth;
                projection.m12 += 1f / camera.pixelHeight;
                camera.projectionMatrix = projection;
            }
            Debug.Log("NormalMappedTerrain started on " + SystemInfo.graphicsDeviceType);
        }

        void Update()
        {
            ++updates;
            if (updates == 5 && shot != null)
            {
                Application.CaptureScreenshot(shot);
                Debug.Log("NormalMappedTerrain screenshot asked");
            }
            if (updates == 12)
            {
                Debug.Log("NormalMappedTerrain quitting");
                Application.Quit();
            }
        }
    }
}

using QueltEngine;

namespace DepthNormalsPicture
{
    // Draws the scene through the depth-normals shader in place of each
    // opaque shader, so that the screen shows the packed view normals and
    // depths. Asks for a screenshot into the file "-shot" names at its fifth
    // Update and quits at its twelfth. Logs "DepthNormals ..." lines the test
    // waits on.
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
            Shader packing = Shader.Find("Hidden/Camera-DepthNormalTexture");
            // A near far plane spreads the depths over the channels.
            Camera.main.farClipPlane = 12;
            Camera.main.SetReplacementShader(packing, "RenderType");
            Debug.Log("DepthNormals started on " + SystemInfo.graphicsDeviceType + " " + (packing != null));
        }

        void Update()
        {
            ++updates;
            if (updates == 5 && shot != null)
            {
                Application.CaptureScreenshot(shot);
                Debug.Log("DepthNormals screenshot asked");
            }
            if (updates == 12)
            {
                Debug.Log("DepthNormals quitting");
                Application.Quit();
            }
        }
    }
}

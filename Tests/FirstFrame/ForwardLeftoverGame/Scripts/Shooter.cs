using QueltEngine;

namespace ForwardLeftoverPicture
{
    // Takes the rendering path "-path" names (forward or deferred), asks for
    // a screenshot into the file "-shot" names at its fifth Update and quits
    // at its twelfth. Logs "ForwardLeftover ..." lines, the first with the
    // path the camera renders through.
    public class Shooter : MonoBehaviour
    {
        int updates;
        string shot;

        void Start()
        {
            string[] arguments = System.Environment.GetCommandLineArgs();
            for (int i = 0; i + 1 < arguments.Length; ++i)
            {
                if (arguments[i] == "-shot")
                    shot = arguments[i + 1];
                if (arguments[i] == "-path")
                    Camera.main.renderingPath =
                        arguments[i + 1] == "deferred" ? RenderingPath.DeferredShading : RenderingPath.Forward;
            }
            Debug.Log("ForwardLeftover started on " + SystemInfo.graphicsDeviceType + " " +
                      Camera.main.actualRenderingPath);
        }

        void Update()
        {
            ++updates;
            if (updates == 5 && shot != null)
            {
                Application.CaptureScreenshot(shot);
                Debug.Log("ForwardLeftover screenshot asked");
            }
            if (updates == 12)
            {
                Debug.Log("ForwardLeftover quitting");
                Application.Quit();
            }
        }
    }
}

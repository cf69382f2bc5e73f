using QueltEngine;

namespace SoftShadowsPicture
{
    // Asks for a screenshot into the file "-shot" names at its fifth Update
    // and quits at its twelfth. Logs "SoftShadows ..." lines the test waits on.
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
            Debug.Log("SoftShadows started on " + SystemInfo.graphicsDeviceType);
        }

        void Update()
        {
            ++updates;
            if (updates == 5 && shot != null)
            {
                Application.CaptureScreenshot(shot);
                Debug.Log("SoftShadows screenshot asked");
            }
            if (updates == 12)
            {
                Debug.Log("SoftShadows quitting");
                Application.Quit();
            }
        }
    }
}

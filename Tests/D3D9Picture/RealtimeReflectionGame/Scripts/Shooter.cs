using QueltEngine;

namespace RealtimeReflectionPicture
{
    // Asks for a screenshot into the file "-shot" names at its fifth Update
    // and quits at its twelfth. Logs "RealtimeReflection ..." lines the test
    // waits on, the first with the path the camera renders through.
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
            Debug.Log("RealtimeReflection started on " + SystemInfo.graphicsDeviceType + " " +
                      Camera.main.actualRenderingPath);
        }

        void Update()
        {
            ++updates;
            if (updates == 5 && shot != null)
            {
                Application.CaptureScreenshot(shot);
                Debug.Log("RealtimeReflection screenshot asked");
            }
            if (updates == 12)
            {
                Debug.Log("RealtimeReflection quitting");
                Application.Quit();
            }
        }
    }
}

using System.IO;
using QueltEngine;

namespace SecondDisplayPicture
{
    // Activates the second display and sends the side camera there, looking
    // straight at the side cube through an orthographic projection of size 1.
    // Asks for a screenshot into the file "-shot" names at its fifth Update;
    // from then on quits as soon as the file "-done" names exists (the test
    // has read the windows), at the latest after two minutes. Logs
    // "SecondDisplay ..." lines the test waits on.
    public class Shooter : MonoBehaviour
    {
        int updates;
        string shot;
        string done;

        void Start()
        {
            string[] arguments = System.Environment.GetCommandLineArgs();
            for (int i = 0; i + 1 < arguments.Length; ++i)
            {
                if (arguments[i] == "-shot")
                    shot = arguments[i + 1];
                if (arguments[i] == "-done")
                    done = arguments[i + 1];
            }
            Debug.Log("SecondDisplay started on " + SystemInfo.graphicsDeviceType + " with " + Display.displays.Length +
                      " displays");
            if (Display.displays.Length < 2)
                return;
            Display.displays[1].Activate();
            Camera side = GameObject.Find("Side Camera").GetComponent<Camera>();
            side.orthographic = true;
            side.orthographicSize = 1;
            side.targetDisplay = 1;
            Debug.Log("SecondDisplay display 1 is " + Display.displays[1].renderingWidth + " x " +
                      Display.displays[1].renderingHeight);
        }

        void Update()
        {
            ++updates;
            if (updates == 5 && shot != null)
            {
                Application.CaptureScreenshot(shot);
                Debug.Log("SecondDisplay screenshot asked");
            }
            if (updates > 5 && ((done != null && File.Exists(done)) || Time.realtimeSinceStartup > 120))
            {
                Debug.Log("SecondDisplay quitting");
                Application.Quit();
            }
        }
    }
}

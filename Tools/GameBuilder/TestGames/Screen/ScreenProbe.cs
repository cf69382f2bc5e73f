using System;
using System.IO;
using QueltEngine;

namespace ScreenGame
{
    // Logs the screen's size each frame. Once the file named by
    // QUELT_SCREEN_SWITCH exists it asks for 640 x 480 windowed; once the
    // file named by QUELT_SCREEN_QUIT exists it quits. Without them it quits
    // at its tenth Update.
    public class ScreenProbe : MonoBehaviour
    {
        int updates;
        bool switched;

        static bool Signalled(string variable)
        {
            string path = Environment.GetEnvironmentVariable(variable);
            return path != null && path.Length > 0 && File.Exists(path);
        }

        void Update()
        {
            ++updates;
            Debug.Log("Screen Update " + updates + " " + Screen.width + " " + Screen.height);
            if (!switched && Signalled("QUELT_SCREEN_SWITCH"))
            {
                switched = true;
                Screen.SetResolution(640, 480, false);
                Debug.Log("Screen SetResolution 640 480");
            }
            bool waiting = Environment.GetEnvironmentVariable("QUELT_SCREEN_QUIT") != null;
            if ((waiting && Signalled("QUELT_SCREEN_QUIT")) || (!waiting && updates == 10) || updates > 3000)
                Application.Quit();
        }
    }
}

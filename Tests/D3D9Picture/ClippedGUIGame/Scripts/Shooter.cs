using QueltEngine;

namespace ClippedGUIPicture
{
    // Draws with the immediate-mode GUI inside a group that cuts its
    // contents: a checker texture and a translucent red box running past the
    // group's right and bottom edges, and orange labels whose text runs past
    // them, so the GUI's clipped texture and clipped text shaders draw both
    // sides of the cut; one label outside the group. Asks for a screenshot into the file "-shot" names at its fifth
    // Update and quits at its twelfth. Logs "ClippedGUI ..." lines the test
    // waits on.
    public class Shooter : MonoBehaviour
    {
        int updates;
        string shot;
        Texture2D checker;
        Texture2D white;

        void Start()
        {
            string[] arguments = System.Environment.GetCommandLineArgs();
            for (int i = 0; i + 1 < arguments.Length; ++i)
                if (arguments[i] == "-shot")
                    shot = arguments[i + 1];
            checker = new Texture2D(8, 8);
            white = new Texture2D(2, 2);
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    checker.SetPixel(x, y, ((x / 2 + y / 2) % 2) == 0 ? new Color(1, 0.8f, 0.1f, 1) : new Color(0.2f, 0.7f, 0.3f, 1));
            checker.filterMode = FilterMode.Point;
            checker.Apply();
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 2; ++x)
                    white.SetPixel(x, y, new Color(1, 1, 1, 1));
            white.Apply();
            Debug.Log("ClippedGUI started on " + SystemInfo.graphicsDeviceType);
        }

        void OnGUI()
        {
            if (checker == null)
                return;
            GUI.skin.box.normal.background = white;
            GUI.BeginGroup(new Rect(20, 20, 200, 150));
            GUI.DrawTexture(new Rect(10, 10, 120, 120), checker);
            GUI.color = new Color(0.9f, 0.3f, 0.3f, 0.8f);
            GUI.Box(new Rect(140, 60, 100, 120), "");
            GUI.color = new Color(1, 0.8f, 0.3f, 1);
            GUI.Label(new Rect(10, 130, 300, 30), "Clipped text runs past the group");
            GUI.Label(new Rect(150, 20, 200, 30), "Cut at the right");
            GUI.EndGroup();
            GUI.Label(new Rect(230, 200, 100, 30), "Whole");
        }

        void Update()
        {
            ++updates;
            if (updates == 5 && shot != null)
            {
                Application.CaptureScreenshot(shot);
                Debug.Log("ClippedGUI screenshot asked");
            }
            if (updates == 12)
            {
                Debug.Log("ClippedGUI quitting");
                Application.Quit();
            }
        }
    }
}

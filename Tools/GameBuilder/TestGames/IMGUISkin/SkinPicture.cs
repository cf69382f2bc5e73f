using System.Globalization;
using QueltEngine;

namespace IMGUISkin
{
    // A box, a button "OK" and a window drawn with the built-in skin at rects
    // whose edges the GUI snaps; logs clicks, releases and the window's moves.
    public class SkinPicture : MonoBehaviour
    {
        Rect window = new Rect(150.4f, 100.6f, 120, 80);
        int repaints;

        static string F(float v) { return v.ToString("0.###", CultureInfo.InvariantCulture); }

        // Quits on Escape, or on its own so that a lost key cannot hang a test.
        void Update()
        {
            if (Input.GetKeyDown(KeyCode.Escape) || Time.realtimeSinceStartup > 60f)
                Application.Quit();
        }

        void OnGUI()
        {
            EventType seen = Event.current.type;
            GUI.Box(new Rect(10.4f, 10.6f, 120, 60), "");
            if (GUI.Button(new Rect(30.6f, 120.4f, 80, 30), "OK"))
                Debug.Log("IMGUI button clicked");
            Rect before = window;
            window = GUI.Window(1, window, DoWindow, "");
            if (window.x != before.x || window.y != before.y)
                Debug.Log("window moved to " + F(window.x) + "," + F(window.y));
            if (seen == EventType.MouseUp)
                Debug.Log("mouse up seen");
            if (seen == EventType.Repaint && ++repaints == 5)
                Debug.Log("GUI drawn");
        }

        void DoWindow(int id)
        {
            GUI.DragWindow(new Rect(0, 0, 120, 20));
        }
    }
}

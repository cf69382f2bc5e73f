using System.Globalization;
using QueltEngine;

namespace IMGUIGame
{
    // Draws a box, a button and a label in OnGUI and logs each event it sees
    // with the controls' IDs and the GUI state; quits after a few frames.
    public class GUILogger : MonoBehaviour
    {
        int frames;
        Rect window = new Rect(120, 20, 150, 100);
        bool toggled;

        int passes;

        static string F(float v) { return v.ToString("0.######", CultureInfo.InvariantCulture); }

        void Start()
        {
            Application.targetFrameRate = 100;
        }

        // Quits on Escape, or on its own so that a lost key cannot hang a test.
        void Update()
        {
            ++frames;
            if (Input.GetKeyDown(KeyCode.Escape) || Time.realtimeSinceStartup > 30f)
                Application.Quit();
        }

        void OnGUI()
        {
            ++passes;
            Event e = Event.current;
            EventType seen = e.type;
            int first = GUIUtility.GetControlID(FocusType.Passive);
            GUI.Box(new Rect(10, 10, 200, 100), "Box");
            bool clicked = GUI.Button(new Rect(20, 40, 80, 24), "OK");
            GUI.Label(new Rect(20, 70, 100, 20), "Label");
            toggled = GUI.Toggle(new Rect(20, 90, 60, 16), toggled, "T");
            GUILayout.Label("");
            Rect firstLaidOut = GUILayoutUtility.GetLastRect();
            GUILayout.Button("");
            Rect secondLaidOut = GUILayoutUtility.GetLastRect();
            if (passes == 2)
            {
                Vector2 label = GUI.skin.label.CalcSize(new GUIContent(""));
                Debug.Log("laid out " + F(firstLaidOut.y) + " " + F(secondLaidOut.y - label.y) + " " +
                          F(secondLaidOut.height - label.y));
            }
            int last = GUIUtility.GetControlID(FocusType.Passive);
            Rect before = window;
            window = GUI.Window(7, window, DoWindow, "Window");
            if (window.x != before.x || window.y != before.y)
                Debug.Log("window at " + F(window.x) + "," + F(window.y));
            Color c = GUI.color;
            bool input = seen != EventType.Layout && seen != EventType.Repaint;
            if (passes <= 6 || input || clicked)
                Debug.Log((input ? "Input " : "OnGUI ") + passes + " " + seen + " raw=" + e.rawType + " ids=" + first + "," + last +
                      " clicked=" + clicked + " hot=" + GUIUtility.hotControl + " enabled=" + GUI.enabled +
                      " color=" + F(c.r) + "," + F(c.a) + " depth=" + GUI.depth + " at=" + F(e.mousePosition.x) +
                      "," + F(e.mousePosition.y));
            if (clicked)
                Debug.Log("IMGUI button clicked");
            if (passes == 3)
                Debug.Log("window rect " + F(window.x) + "," + F(window.y) + "," + F(window.width) + "," + F(window.height));
            if (passes == 1)
            {
                Vector2 size = GUI.skin.button.CalcSize(new GUIContent(""));
                Debug.Log("empty size " + F(size.x) + "," + F(size.y));
                GUI.Label(new Rect(0, 0, 1, 1), (GUIContent)null, GUI.skin.label);
                Color text = GUI.skin.label.normal.textColor;
                Debug.Log("text colour " + F(text.r) + "," + F(text.a) + " background " + (GUI.skin.box.normal.background == null));
                Debug.Log("flash speed " + F(GUISettings.cursorFlashSpeed));
                System.Reflection.MethodInfo builtin = typeof(GUIUtility).GetMethod("Internal_GetBuiltinSkin",
                    System.Reflection.BindingFlags.Static | System.Reflection.BindingFlags.NonPublic);
                string skins = "builtin skins";
                foreach (int index in new int[] { 0, 1, 3, 4, -1 })
                {
                    object skin = builtin.Invoke(null, new object[] { index });
                    skins += " " + (skin == null ? "null" : skin == (object)GUI.skin ? "current" : "other");
                }
                Debug.Log(skins + " font " + (GUI.skin.font != null ? GUI.skin.font.name : "none"));
                int a = GUIUtility.GetPermanentControlID();
                int b = GUIUtility.GetPermanentControlID();
                Debug.Log("permanent ids differ by " + (b - a) + " modal " + GUIUtility.hasModalWindow);
                try
                {
                    typeof(GUIStyle).GetMethod("GetStyleStatePtr", System.Reflection.BindingFlags.Instance |
                        System.Reflection.BindingFlags.NonPublic).Invoke(GUI.skin.box, new object[] { 8 });
                    Debug.Log("state 8 accepted");
                }
                catch (System.Reflection.TargetInvocationException ex)
                {
                    Debug.Log("state 8: " + ex.InnerException.GetType().Name + " " + ex.InnerException.Message);
                }
            }
        }

        void DoWindow(int id)
        {
            EventType t = Event.current.type;
            if (t != EventType.Layout && t != EventType.Repaint)
                Debug.Log("Window " + id + " " + t + " at=" + F(Event.current.mousePosition.x) + "," +
                          F(Event.current.mousePosition.y));
            GUI.DragWindow(new Rect(0, 0, 150, 20));
        }
    }
}

using QueltEngine;

namespace IMGUIGroups
{
    // Two buttons with the built-in skin, one centred and one left-aligned,
    // at the top level, inside a group, inside a layout area and inside a
    // window; says so after a few repaints.
    public class GroupedButtons : MonoBehaviour
    {
        GUIStyle left;
        int repaints;

        // Quits on Escape, or on its own so that a lost key cannot hang a test.
        void Update()
        {
            if (Input.GetKeyDown(KeyCode.Escape) || Time.realtimeSinceStartup > 60f)
                Application.Quit();
        }

        void Pair(float x, float y)
        {
            GUI.Button(new Rect(x, y, 90, 30), "Inside");
            GUI.Button(new Rect(x, y + 35, 90, 30), "Inside", left);
        }

        void OnGUI()
        {
            if (left == null)
            {
                left = new GUIStyle(GUI.skin.button);
                left.alignment = TextAnchor.MiddleLeft;
            }
            Pair(10, 10);
            GUI.BeginGroup(new Rect(110, 5, 100, 75));
            Pair(5, 5);
            GUI.EndGroup();
            GUILayout.BeginArea(new Rect(215, 5, 100, 75));
            Pair(5, 5);
            GUILayout.EndArea();
            GUI.Window(1, new Rect(60, 100, 130, 110), DoWindow, "");
            if (Event.current.type == EventType.Repaint && ++repaints == 5)
                Debug.Log("GUI drawn");
        }

        void DoWindow(int id)
        {
            Pair(20, 30);
        }
    }
}

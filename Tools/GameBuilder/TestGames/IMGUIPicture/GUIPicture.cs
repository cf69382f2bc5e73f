using QueltEngine;

namespace IMGUIPicture
{
    // A red box on a white background texture, at a rect whose edges the GUI
    // snaps; says so after a few repaints.
    public class GUIPicture : MonoBehaviour
    {
        Texture2D white;
        int repaints;

        void Start()
        {
            white = new Texture2D(2, 2);
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 2; ++x)
                    white.SetPixel(x, y, new Color(1, 1, 1, 1));
            white.Apply();
        }

        void OnGUI()
        {
            if (white == null)
                return;
            GUI.skin.box.normal.background = white;
            GUI.color = new Color(1, 0, 0, 1);
            GUI.Box(new Rect(40.4f, 30.6f, 100, 50), "");
            if (Event.current.type == EventType.Repaint && ++repaints == 5)
                Debug.Log("GUI drawn");
        }
    }
}

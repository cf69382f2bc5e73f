using QueltEngine;

namespace NScreenHostGame
{
    // Logs the screen's size and whether x and y are held whenever one
    // changes, and quits once q goes down (or after 60 s). It runs in the
    // background: its window, resized by the host, may lose the focus.
    public class KeyWatcher : MonoBehaviour
    {
        int updates;
        string last = "";

        void Awake()
        {
            Application.runInBackground = true;
        }

        void Update()
        {
            ++updates;
            string now = "screen " + Screen.width + " " + Screen.height + " x " + Input.GetKey(KeyCode.X) + " y " +
                         Input.GetKey(KeyCode.Y);
            if (now != last)
                Debug.Log("nscreen update " + updates + " " + now);
            last = now;
            if (Input.GetKeyDown(KeyCode.Q))
            {
                Debug.Log("nscreen q quits at " + updates);
                Application.Quit();
            }
            else if (Time.realtimeSinceStartup > 60.0f)
            {
                Debug.Log("nscreen gives up at " + updates);
                Application.Quit();
            }
        }
    }
}

using System.Globalization;
using QueltEngine;

namespace PointerGame
{
    // Logs, each Update, where the pointer is for scripts, the screen and the
    // cursor's lock; each click as it happens. L locks the cursor, C confines
    // it, N frees it; Escape quits (so does a while without input, so that a
    // lost key cannot hang the test).
    public class PointerLogger : MonoBehaviour
    {
        const float kGiveUpSeconds = 40f;

        int updates;

        static string F(float v) { return v.ToString("0.##", CultureInfo.InvariantCulture); }

        void Start()
        {
            Application.targetFrameRate = 100;
        }

        void Update()
        {
            ++updates;
            if (Input.GetKeyDown(KeyCode.L))
                Cursor.lockState = CursorLockMode.Locked;
            if (Input.GetKeyDown(KeyCode.C))
                Cursor.lockState = CursorLockMode.Confined;
            if (Input.GetKeyDown(KeyCode.N))
                Cursor.lockState = CursorLockMode.None;
            Vector3 p = Input.mousePosition;
            if (Input.GetMouseButtonDown(0))
                Debug.Log("Click " + F(p.x) + "," + F(p.y));
            Debug.Log("Pointer " + updates + " pos=" + F(p.x) + "," + F(p.y) + " screen=" + Screen.width + "x" +
                      Screen.height + " full=" + Screen.fullScreen + " lock=" + Cursor.lockState);
            if (Input.GetKeyDown(KeyCode.Escape) || Time.realtimeSinceStartup > kGiveUpSeconds)
                Application.Quit();
        }
    }
}

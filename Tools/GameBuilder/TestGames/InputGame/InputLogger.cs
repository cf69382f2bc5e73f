using System.Globalization;
using QueltEngine;

namespace InputGame
{
    // Logs, each Update, what a game reads of the keyboard and mouse; quits
    // on Escape, or on its own after a while so that a lost key cannot hang
    // the test.
    public class InputLogger : MonoBehaviour
    {
        const float kGiveUpSeconds = 30f;

        int updates;

        static string F(float v) { return v.ToString("0.######", CultureInfo.InvariantCulture); }

        void Start()
        {
            Application.targetFrameRate = 100;
        }

        void Update()
        {
            ++updates;
            Vector3 p = Input.mousePosition;
            Debug.Log("Input " + updates + " space=" + Input.GetKey(KeyCode.Space) + " axis=" +
                      F(Input.GetAxis("Horizontal")) + " mouse0=" + Input.GetMouseButton(0) + " pos=" + F(p.x) +
                      "," + F(p.y) + " dt=" + F(Time.deltaTime) + " mx=" + F(Input.GetAxisRaw("Mouse X")) +
                      " my=" + F(Input.GetAxisRaw("Mouse Y")));
            if (Input.GetKeyDown(KeyCode.Escape) || Time.realtimeSinceStartup > kGiveUpSeconds)
                Application.Quit();
        }
    }
}

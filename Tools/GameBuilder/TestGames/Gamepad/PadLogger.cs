using System.Globalization;
using QueltEngine;

namespace GamepadGame
{
    // Logs, each Update, what a game reads of its first controller: the
    // shared "joystick button 0" key, the "Horizontal" axis (the stick's X
    // for joysticks) and the controllers' names. Escape quits, and so does a
    // while without it, so that a lost key cannot hang the test.
    public class PadLogger : MonoBehaviour
    {
        const float kGiveUpSeconds = 40f;

        int updates;

        static string F(float v) { return v.ToString("0.###", CultureInfo.InvariantCulture); }

        void Start()
        {
            Application.targetFrameRate = 100;
        }

        void Update()
        {
            ++updates;
            string[] names = Input.GetJoystickNames();
            Debug.Log("Pad " + updates + " b0=" + Input.GetKey("joystick button 0") + " x=" +
                      F(Input.GetAxis("Horizontal")) + " names=" + string.Join("|", names));
            if (Input.GetKeyDown(KeyCode.Escape) || Time.realtimeSinceStartup > kGiveUpSeconds)
                Application.Quit();
        }
    }
}

using System.Threading;
using QueltEngine;

namespace Demo
{
    // The demo game's one script: it logs its life cycle and one line per
    // frame, and quits the player at its tenth Update.
    public class DemoScript : MonoBehaviour
    {
        const int kUpdatesBeforeQuit = 10;
        // Frames a twentieth of a second apart, so the demo plays for half a
        // second rather than a few milliseconds.
        const int kFrameMilliseconds = 50;

        int updates;

        void Awake()
        {
            Debug.Log("Awake");
        }

        void OnEnable()
        {
            Debug.Log("OnEnable");
        }

        void Start()
        {
            Debug.Log("Start");
        }

        void Update()
        {
            ++updates;
            Debug.Log("Update " + updates);
            if (updates == kUpdatesBeforeQuit)
                Application.Quit();
            else
                Thread.Sleep(kFrameMilliseconds);
        }

        void OnApplicationQuit()
        {
            Debug.Log("OnApplicationQuit");
        }
    }
}

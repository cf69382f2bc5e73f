using System.Threading;
using QueltEngine;

namespace Demo
{
    // The demo game's one script: it logs its life cycle, its fields as the
    // description set them, one line per frame, and quits the player at its
    // tenth Update.
    public class DemoScript : MonoBehaviour
    {
        public float speed = 1;
        public string greeting;
        public Vector3 spawnPoint;
        public Transform target;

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
            Debug.Log("Field speed = " + speed.ToString(System.Globalization.CultureInfo.InvariantCulture));
            Debug.Log("Field greeting = " + greeting);
            Debug.Log("Field spawnPoint = " + spawnPoint.x.ToString(System.Globalization.CultureInfo.InvariantCulture) +
                      " " + spawnPoint.y.ToString(System.Globalization.CultureInfo.InvariantCulture) + " " +
                      spawnPoint.z.ToString(System.Globalization.CultureInfo.InvariantCulture));
            Debug.Log("Field target = " + (target == null ? "null" : target.GetType().Name));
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

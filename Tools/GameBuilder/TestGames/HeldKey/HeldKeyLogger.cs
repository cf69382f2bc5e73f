using QueltEngine;

namespace HeldKey
{
    // Counts what a game sees of the right arrow: presses and releases in
    // Update, and the key-down and key-up events its OnGUI gets; logs each
    // press and release with the counts so far. Quits on Escape, or on its
    // own after a while so that a lost key cannot hang the test.
    public class HeldKeyLogger : MonoBehaviour
    {
        int updates, presses, releases, heldUpdates, keyDownEvents, keyUpEvents;

        void Start()
        {
            Application.targetFrameRate = 100;
        }

        void Update()
        {
            if (++updates == 3)
                Debug.Log("HeldKey ready");
            if (Input.GetKey(KeyCode.RightArrow))
                ++heldUpdates;
            if (Input.GetKeyDown(KeyCode.RightArrow))
                Debug.Log("HeldKey press " + ++presses);
            if (Input.GetKeyUp(KeyCode.RightArrow))
                Debug.Log("HeldKey release " + ++releases + " presses " + presses + " held updates " + heldUpdates +
                          " key down events " + keyDownEvents + " key up events " + keyUpEvents);
            if (Input.GetKeyDown(KeyCode.Escape) || Time.realtimeSinceStartup > 30f)
            {
                Debug.Log("HeldKey quitting: presses " + presses + " releases " + releases + " key down events " +
                          keyDownEvents + " key up events " + keyUpEvents);
                Application.Quit();
            }
        }

        void OnGUI()
        {
            Event e = Event.current;
            if (e.keyCode != KeyCode.RightArrow)
                return;
            if (e.type == EventType.KeyDown)
                ++keyDownEvents;
            else if (e.type == EventType.KeyUp)
                ++keyUpEvents;
        }
    }
}

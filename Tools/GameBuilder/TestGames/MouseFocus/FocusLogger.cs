using QueltEngine;

namespace MouseFocusGame
{
    // Logs each focus and pause message as it comes, and a line a frame with
    // the pointer, the first button and whether a ray from the pointer hits
    // the target: "Frame <n> pos=<x>,<y> button=<b> ray=<name>".
    // This camera sees neither layer 8, whose collider lies in front of the
    // target and must never be hit, nor layer 9, which only the top camera
    // sees: drawn later, over this one's picture without clearing it, its
    // "Front" collider covers the target's right edge. Escape quits.
    public class FocusLogger : MonoBehaviour
    {
        void Awake()
        {
            GetComponent<Camera>().cullingMask = ~(1 << 8 | 1 << 9);
            Camera top = GameObject.Find("Top Camera").GetComponent<Camera>();
            top.depth = 1;
            top.clearFlags = CameraClearFlags.Depth;
            top.cullingMask = 1 << 9;
        }

        void OnApplicationFocus(bool focused) { Debug.Log("Focus " + focused + " frame " + Time.frameCount); }
        void OnApplicationPause(bool paused) { Debug.Log("Pause " + paused + " frame " + Time.frameCount); }

        void Update()
        {
            Vector3 p = Input.mousePosition;
            RaycastHit hit;
            string ray = Physics.Raycast(GetComponent<Camera>().ScreenPointToRay(p), out hit, 100f, ~(1 << 8 | 1 << 9))
                             ? hit.collider.name
                             : "none";
            Debug.Log("Frame " + Time.frameCount + " pos=" + (int)p.x + "," + (int)p.y + " button=" +
                      Input.GetMouseButton(0) + " ray=" + ray);
            if (Input.GetKeyDown(KeyCode.Escape))
                Application.Quit();
        }
    }
}

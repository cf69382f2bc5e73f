using System.Collections.Generic;
using QueltEngine;

namespace MouseFocusGame
{
    // Logs, once a frame, the mouse messages its collider received since the
    // last frame, in the order they came: "Mouse <object> <messages>".
    public class MouseLogger : MonoBehaviour
    {
        readonly List<string> received = new List<string>();

        void OnMouseEnter() { received.Add("Enter"); }
        void OnMouseOver() { received.Add("Over"); }
        void OnMouseExit() { received.Add("Exit"); }
        void OnMouseDown() { received.Add("Down"); }
        void OnMouseDrag() { received.Add("Drag"); }
        void OnMouseUp() { received.Add("Up"); }
        void OnMouseUpAsButton() { received.Add("UpAsButton"); }

        void LateUpdate()
        {
            if (received.Count == 0)
                return;
            Debug.Log("Mouse " + name + " " + string.Join(" ", received.ToArray()));
            received.Clear();
        }
    }
}

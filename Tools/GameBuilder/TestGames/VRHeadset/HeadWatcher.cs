using QueltEngine;
using QueltEngine.VR;

namespace VRHeadset
{
    // Logs the headset the game runs and its head and left eye poses each
    // frame, and recentres the headset once. Quits after the given number
    // of frames.
    public class HeadWatcher : MonoBehaviour
    {
        public int frames = 8;
        public int recenterAt = 4;

        int updates;

        void Update()
        {
            ++updates;
            Vector3 head = InputTracking.GetLocalPosition(VRNode.Head);
            Quaternion turn = InputTracking.GetLocalRotation(VRNode.Head);
            Vector3 left = InputTracking.GetLocalPosition(VRNode.LeftEye);
            Debug.Log("headset frame " + updates + " loaded " + VRSettings.loadedDevice + " family " +
                      VRDevice.family + " model [" + VRDevice.model + "] present " + VRDevice.isPresent +
                      " head " + head.x.ToString("R") + " " + head.y.ToString("R") + " " + head.z.ToString("R") +
                      " turn " + turn.x.ToString("R") + " " + turn.y.ToString("R") + " " + turn.z.ToString("R") +
                      " " + turn.w.ToString("R") + " left " + left.x.ToString("R") + " " + left.z.ToString("R"));
            if (updates == recenterAt)
            {
                InputTracking.Recenter();
                Debug.Log("headset recentred");
            }
            if (updates == frames)
                Application.Quit();
        }
    }
}

using QueltEngine;
using QueltEngine.VR;

namespace VRSplit
{
    // Logs what the scripts see of the VR device each frame; on the third
    // frame asks for another device, which a game without VR support is
    // refused. Quits after the given number of frames.
    public class DeviceWatcher : MonoBehaviour
    {
        public int frames = 5;

        int updates;

        void Update()
        {
            ++updates;
            Vector3 head = InputTracking.GetLocalPosition(VRNode.Head);
            Quaternion turn = InputTracking.GetLocalRotation(VRNode.Head);
            Debug.Log("vr frame " + updates + " loaded " + VRSettings.loadedDevice + " family " + VRDevice.family +
                      " model [" + VRDevice.model + "] enabled " + VRSettings.enabled + " present " +
                      VRDevice.isPresent + " head " + head.x + " " + head.y + " " + head.z + " " + turn.w);
            if (updates == 3)
                VRSettings.loadedDevice = VRDeviceType.Stereo;
            if (updates == frames)
                Application.Quit();
        }
    }
}

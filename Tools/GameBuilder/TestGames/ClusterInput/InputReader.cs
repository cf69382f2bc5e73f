using QueltEngine;

namespace ClusterInputGame
{
    // Logs the cluster inputs the game declares and one it adds, each
    // frame; sets the custom inputs and tries to set a device input. Quits
    // after the given number of frames.
    public class InputReader : MonoBehaviour
    {
        public int frames = 5;

        int updates;

        void Start()
        {
            Debug.Log("cluster add " + ClusterInput.AddInput("stick", "Wand", "rig:3883", 0, ClusterInputType.Axis) +
                      " again " + ClusterInput.AddInput("stick", "Wand", "rig:3883", 0, ClusterInputType.Axis) +
                      " declared " + ClusterInput.AddInput("fire", "Wand", "rig:3883", 0, ClusterInputType.Axis) +
                      " edit " + ClusterInput.EditInput("fire", "Wand", "rig:3883", 0, ClusterInputType.Axis));
        }

        void Update()
        {
            ++updates;
            Vector3 p = ClusterInput.GetTrackerPosition("head");
            Quaternion q = ClusterInput.GetTrackerRotation("head");
            Debug.Log("cluster frame " + updates + " fire " + ClusterInput.GetButton("fire") + " throttle " +
                      ClusterInput.GetAxis("throttle") + " stick " + ClusterInput.GetAxis("stick") + " head " + p.x +
                      " " + p.y + " " + p.z + " " + q.x + " " + q.y + " " + q.z + " " + q.w + " speed " +
                      ClusterInput.GetAxis("speed") + " " + ClusterInput.GetTrackerPosition("speed").x + " " +
                      ClusterInput.GetTrackerRotation("speed").y + " odd " + ClusterInput.GetAxis("odd") +
                      " missing " + ClusterInput.GetAxis("missing") + " " +
                      ClusterInput.GetButton("missing") + " connected " +
                      ClusterInput.CheckConnectionToServer("fire") + " " +
                      ClusterInput.CheckConnectionToServer("away"));
            // Only the custom input takes what a script sets.
            ClusterInput.SetAxis("speed", updates * 0.5f);
            ClusterInput.SetTrackerPosition("speed", new Vector3(updates, 0, 0));
            ClusterInput.SetTrackerRotation("speed", new Quaternion(0, 1, 0, 0));
            ClusterInput.SetButton("fire", true);
            ClusterInput.SetAxis("throttle", 42.0f);
            ClusterInput.SetAxis("odd", 42.0f);
            ClusterInput.SetTrackerPosition("head", new Vector3(9, 9, 9));
            ClusterInput.SetTrackerRotation("head", new Quaternion(1, 0, 0, 0));
            if (updates == frames)
                Application.Quit();
        }
    }
}

using QueltEngine;

namespace ClusterRenderingGame
{
    // Logs the node's role, then each frame its random value, its time and
    // the custom cluster input "wand". The master sets the input to a new
    // random value after logging; a slave sets it too, and the master's
    // value overwrites it at the next frame. Quits after the given number
    // of frames.
    public class FrameLogger : MonoBehaviour
    {
        public int frames = 60;

        int updates;

        void Start()
        {
            Debug.Log("cluster role master " + ClusterNetwork.isMasterOfCluster + " node " +
                      ClusterNetwork.nodeIndex + " disconnected " + ClusterNetwork.isDisconnected);
        }

        void Update()
        {
            ++updates;
            Debug.Log("cluster frame " + updates + " random " + Random.value.ToString("R") + " time " +
                      Time.time.ToString("R") + " wand " + ClusterInput.GetAxis("wand").ToString("R"));
            if (ClusterNetwork.isMasterOfCluster)
            {
                float next = Random.Range(1.0f, 2.0f);
                ClusterInput.SetAxis("wand", next);
                Debug.Log("cluster set " + updates + " " + next.ToString("R"));
            }
            else
            {
                ClusterInput.SetAxis("wand", -1.0f);
            }
            if (updates == frames)
                Application.Quit();
        }
    }
}

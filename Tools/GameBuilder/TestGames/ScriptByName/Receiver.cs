using QueltEngine;

namespace ByName
{
    public class Receiver : MonoBehaviour
    {
        public virtual void Ping()
        {
            Debug.Log("Receiver Ping");
        }
    }

    // Found when its game object is asked for a "Receiver".
    public class LoudReceiver : Receiver
    {
        public override void Ping()
        {
            Debug.Log("LoudReceiver Ping");
        }
    }
}

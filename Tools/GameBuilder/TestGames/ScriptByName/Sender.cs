using System;
using QueltEngine;

namespace ByName
{
    // Asks its game object for components by class name and logs what it
    // got, pings the receiver it found, logs the managed runtime's thread
    // suspension setting, and quits the player at its first Update.
    public class Sender : MonoBehaviour
    {
        void Start()
        {
            foreach (string name in new[] {"Receiver", "LoudReceiver", "Transform", "Missing", ""})
            {
                Component found = GetComponent(name);
                Debug.Log("Sender \"" + name + "\" = " + ((object)found == null ? "null" : found.GetType().Name));
            }
            Receiver receiver = GetComponent("Receiver") as Receiver;
            if ((object)receiver != null)
                receiver.Ping();
            string suspend = Environment.GetEnvironmentVariable("MONO_THREADS_SUSPEND");
            Debug.Log("Sender MONO_THREADS_SUSPEND = " + (suspend ?? "unset"));
        }

        void Update()
        {
            Application.Quit();
        }
    }
}

using System;
using System.Collections;
using System.Globalization;
using System.Runtime.CompilerServices;
using QueltEngine;

namespace ScriptingTests
{
    // Calls the tests install for their scripts.
    public static class TestHooks
    {
        // Destroys the engine object of that instance ID at once.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Destroy(int instanceID);
    }

    // Receivers of messages and invocations; each call adds its tag.
    public class MessageScript : MonoBehaviour
    {
        // Hides the component's tag: the tests' own trace mark.
        public new string tag = "m";
        // An object to destroy when Ping is called.
        public int destroyOnPing;

        void Ping()
        {
            Trace.Add(tag);
            if (destroyOnPing != 0)
                TestHooks.Destroy(destroyOnPing);
        }

        void Take(float value) { Trace.Add(tag + ":" + value.ToString(CultureInfo.InvariantCulture)); }

        IEnumerator Later()
        {
            Trace.Add(tag + ":0");
            yield return null;
            Trace.Add(tag + ":1");
        }

        void Tick() { Trace.Add(tag + ":tick"); }

        void TickLonger() { Trace.Add(tag + ":longer"); }

        void NeedsArgument(int value) { Trace.Add(tag + ":argument"); }
    }

    // A second class on the same objects, to see the order of receivers.
    public class OtherMessageScript : MonoBehaviour
    {
        void Ping() { Trace.Add("other"); }
    }
}

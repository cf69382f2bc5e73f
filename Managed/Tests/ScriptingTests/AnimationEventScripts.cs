using System.Globalization;
using QueltEngine;

namespace ScriptingTests
{
    public enum EventKind
    {
        None = 0,
        Footstep = 3
    }

    // Animation event receivers: each function traces what it was given.
    public class EventReceiverBase : MonoBehaviour
    {
        void Inherited() { Trace.Add("inherited"); }
    }

    public class EventReceiver : EventReceiverBase
    {
        void NoArgument() { Trace.Add("none"); }
        void TakesFloat(float value) { Trace.Add("float:" + value.ToString(CultureInfo.InvariantCulture)); }
        void TakesInt(int value) { Trace.Add("int:" + value); }
        void TakesString(string value) { Trace.Add("string:" + value); }
        void TakesEnum(EventKind kind) { Trace.Add("enum:" + kind); }
        void TakesTransform(Transform t) { Trace.Add(t == null ? "transform:null" : "transform:" + t.name); }
        void TakesEvent(AnimationEvent e)
        {
            Trace.Add("event:" + e.functionName + "@" + e.time.ToString(CultureInfo.InvariantCulture) + ":" +
                      e.stringParameter);
        }
        void TakesTwo(float a, int b) { Trace.Add("two"); }
        void TakesEventFromState(AnimationEvent e)
        {
            Trace.Add("state:" + e.isFiredByLegacy + ":" + (e.animationState == null ? "null" : e.animationState.name) +
                      ":" + e.isFiredByAnimator + ":" + e.animatorStateInfo.fullPathHash + ":" +
                      e.animatorClipInfo.weight.ToString(CultureInfo.InvariantCulture));
        }
    }

    public class SecondReceiver : MonoBehaviour
    {
        void NoArgument() { Trace.Add("second"); }
    }
}

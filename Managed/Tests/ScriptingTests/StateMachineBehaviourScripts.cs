using System;
using System.Globalization;
using System.Runtime.CompilerServices;
using QueltEngine;
using QueltEngine.Experimental.Director;

namespace ScriptingTests
{
    // Calls the state machine behaviour tests install for their scripts.
    public static class StateMachineTestHooks
    {
        // Deletes the playable whose behaviours are being called.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DeletePlayable();
    }

    // Each message traces its tag, its name and what it was given.
    public class ThreeArgumentState : StateMachineBehaviour
    {
        public string tag = "three";

        public override void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex)
        {
            Trace.Add(tag + ":enter:" + layerIndex + ":" + stateInfo.fullPathHash + ":" + stateInfo.shortNameHash +
                      ":" + stateInfo.normalizedTime.ToString(CultureInfo.InvariantCulture) + ":" + stateInfo.loop +
                      ":" + (animator == null ? "none" : "animator"));
        }

        public override void OnStateExit(Animator animator, AnimatorStateInfo stateInfo, int layerIndex)
        {
            Trace.Add(tag + ":exit:" + layerIndex);
        }
    }

    public class FourArgumentState : StateMachineBehaviour
    {
        public override void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex,
                                          AnimatorControllerPlayable controller)
        {
            Trace.Add("four:enter:" + layerIndex + ":" + stateInfo.fullPathHash + ":" +
                      (controller == null ? "null" : "playable"));
        }
    }

    public class MachineState : StateMachineBehaviour
    {
        public override void OnStateMachineEnter(Animator animator, int stateMachinePathHash)
        {
            Trace.Add("machine:enter:" + stateMachinePathHash);
        }

        public override void OnStateMachineExit(Animator animator, int stateMachinePathHash,
                                                AnimatorControllerPlayable controller)
        {
            Trace.Add("machine:exit:" + stateMachinePathHash + ":" + (controller == null ? "null" : "playable"));
        }
    }

    // One instance for every animator: its count goes on across playables.
    [SharedBetweenAnimators]
    public class SharedState : StateMachineBehaviour
    {
        int entered;

        public override void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex)
        {
            Trace.Add("shared:" + (++entered));
        }
    }

    public class RaisingState : StateMachineBehaviour
    {
        public override void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex)
        {
            throw new InvalidOperationException("state refused");
        }
    }

    public class DeletingState : StateMachineBehaviour
    {
        public override void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex)
        {
            Trace.Add("deleting");
            StateMachineTestHooks.DeletePlayable();
            Trace.Add("deleted");
        }
    }

    public class BaseState : StateMachineBehaviour
    {
    }

    public class DerivedState : BaseState
    {
    }
}

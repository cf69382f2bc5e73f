using QueltEngine;

// On the state "Move": names the frame on which the state machine enters it.
public class EnterLogger : StateMachineBehaviour
{
    public override void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex)
    {
        Debug.Log("enter Move " + Time.frameCount + " layer " + layerIndex + " state " + stateInfo.shortNameHash);
    }

    public override void OnStateExit(Animator animator, AnimatorStateInfo stateInfo, int layerIndex)
    {
        Debug.Log("exit Move " + Time.frameCount);
    }
}

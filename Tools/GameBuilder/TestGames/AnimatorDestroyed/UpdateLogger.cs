using QueltEngine;

// On layer 1's state: logs its state updates.
public class UpdateLogger : StateMachineBehaviour
{
    public override void OnStateUpdate(Animator animator, AnimatorStateInfo stateInfo, int layerIndex)
    {
        Debug.Log("message " + Time.frameCount + " OnStateUpdate " + layerIndex);
    }
}

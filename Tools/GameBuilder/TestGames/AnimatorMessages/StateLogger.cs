using QueltEngine;

// On the state of every layer: logs its messages with the frame number and
// the layer.
public class StateLogger : StateMachineBehaviour
{
    public override void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex)
    {
        Debug.Log("message " + Time.frameCount + " OnStateEnter " + layerIndex);
    }

    public override void OnStateUpdate(Animator animator, AnimatorStateInfo stateInfo, int layerIndex)
    {
        Debug.Log("message " + Time.frameCount + " OnStateUpdate " + layerIndex);
    }

    public override void OnStateMove(Animator animator, AnimatorStateInfo stateInfo, int layerIndex)
    {
        Debug.Log("message " + Time.frameCount + " OnStateMove " + layerIndex);
    }

    public override void OnStateIK(Animator animator, AnimatorStateInfo stateInfo, int layerIndex)
    {
        Debug.Log("message " + Time.frameCount + " OnStateIK " + layerIndex);
    }
}

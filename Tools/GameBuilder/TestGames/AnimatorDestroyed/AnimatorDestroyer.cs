using QueltEngine;

// On layer 0's state: tries to destroy its own Animator at once from its
// state update in frame 3, and destroys it in frame 5.
public class AnimatorDestroyer : StateMachineBehaviour
{
    public override void OnStateUpdate(Animator animator, AnimatorStateInfo stateInfo, int layerIndex)
    {
        Debug.Log("message " + Time.frameCount + " OnStateUpdate " + layerIndex);
        if (Time.frameCount == 3)
        {
            Debug.Log("message " + Time.frameCount + " destroying at once");
            Object.DestroyImmediate(animator);
        }
        if (Time.frameCount == 5)
        {
            Debug.Log("message " + Time.frameCount + " destroying");
            Object.Destroy(animator);
        }
    }
}

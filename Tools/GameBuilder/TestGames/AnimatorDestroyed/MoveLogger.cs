using QueltEngine;

// On the animated cube: logs the Animator's root motion call and whether
// the cube still has its Animator after frame 5.
public class MoveLogger : MonoBehaviour
{
    void OnAnimatorMove()
    {
        Debug.Log("message " + Time.frameCount + " OnAnimatorMove");
    }

    void LateUpdate()
    {
        if (Time.frameCount == 6)
            Debug.Log("animator after frame 5: " + (GetComponent<Animator>() != null));
    }
}

using QueltEngine;

// On the animated rig: logs, with the frame number, its Update and
// LateUpdate and the Animator's root motion and IK calls, and ends the
// game after frame 3.
public class MessageLogger : MonoBehaviour
{
    void Update()
    {
        Debug.Log("message " + Time.frameCount + " Update");
    }

    void OnAnimatorMove()
    {
        Debug.Log("message " + Time.frameCount + " OnAnimatorMove");
    }

    void OnAnimatorIK(int layerIndex)
    {
        Debug.Log("message " + Time.frameCount + " OnAnimatorIK " + layerIndex);
    }

    void LateUpdate()
    {
        Debug.Log("message " + Time.frameCount + " LateUpdate");
        if (Time.frameCount == 3)
            Application.Quit();
    }
}

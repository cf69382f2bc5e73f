using QueltEngine;

// On the animated rig: logs, with the frame number, its FixedUpdate, Update
// and LateUpdate and the Animator's root motion and IK calls, and ends the
// game after frame 3. Frames are 1/25 s, fixed steps 1/50 s.
public class MessageLogger : MonoBehaviour
{
    void Awake()
    {
        Time.captureFramerate = 25;
    }

    void FixedUpdate()
    {
        Debug.Log("message " + Time.frameCount + " FixedUpdate");
    }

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

using QueltEngine;

// Destroys its joint inside the break message; logs the break, and later
// whether the joint is still there.
public class BreakDestroyer : MonoBehaviour
{
    int steps;

    void OnJointBreak(float force)
    {
        Debug.Log("destroyed " + force.ToString("0.00"));
        Destroy(GetComponent<FixedJoint>());
    }

    void FixedUpdate()
    {
        ++steps;
        if (steps == 60)
            Debug.Log("destroyer " + (GetComponent<FixedJoint>() == null ? "gone" : "kept"));
    }
}

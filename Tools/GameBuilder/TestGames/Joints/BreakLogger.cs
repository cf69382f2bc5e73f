using QueltEngine;

// Logs the break of its joint and, later, whether the joint is still there.
public class BreakLogger : MonoBehaviour
{
    int steps;

    void OnJointBreak(float force)
    {
        Debug.Log("break " + force.ToString("0.00"));
    }

    void FixedUpdate()
    {
        ++steps;
        if (steps == 60)
            Debug.Log("joint " + (GetComponent<FixedJoint>() == null ? "gone" : "kept"));
    }
}

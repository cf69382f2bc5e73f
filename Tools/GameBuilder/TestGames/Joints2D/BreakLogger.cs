using QueltEngine;

// Logs each joint break of its game object with the joint's break force.
public class BreakLogger : MonoBehaviour
{
    void OnJointBreak2D(Joint2D joint)
    {
        Debug.Log("break " + name + " " + joint.breakForce.ToString("0.000") + " " +
                  (GetComponent<FixedJoint2D>() != null ? "still" : "gone"));
    }
}

using QueltEngine;

// Logs the hinge's angle every fixed step, then quits.
public class JointLogger : MonoBehaviour
{
    int steps;

    void FixedUpdate()
    {
        ++steps;
        Debug.Log("angle " + GetComponent<HingeJoint>().angle.ToString("0.00"));
        if (steps == 120)
            Application.Quit();
    }
}

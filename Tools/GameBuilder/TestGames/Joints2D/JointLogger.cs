using QueltEngine;

// Logs the pendulum's swing angle about its hinge's pivot in every fixed
// step and the crate's velocity along the belt; quits after 200 steps (4 s).
public class JointLogger : MonoBehaviour
{
    int steps;
    Rigidbody2D bob;
    HingeJoint2D hinge;
    Rigidbody2D crate;
    SurfaceEffector2D belt;

    void Start()
    {
        bob = GameObject.Find("Bob").GetComponent<Rigidbody2D>();
        hinge = GameObject.Find("Bob").GetComponent<HingeJoint2D>();
        crate = GameObject.Find("Crate").GetComponent<Rigidbody2D>();
        belt = GameObject.Find("Belt").GetComponent<SurfaceEffector2D>();
        Vector2 pivot = hinge.connectedAnchor;
        Debug.Log("pivot " + pivot.x.ToString("0.000") + " " + pivot.y.ToString("0.000") + " belt " +
                  belt.speed.ToString("0.000"));
    }

    void FixedUpdate()
    {
        if (steps >= 200)
            return;
        ++steps;
        Vector2 pivot = hinge.connectedAnchor;
        Vector2 p = bob.position;
        double angle = System.Math.Atan2(p.x - pivot.x, pivot.y - p.y) * 180.0 / System.Math.PI;
        Debug.Log("angle " + steps + " " + angle.ToString("0.0000"));
        Debug.Log("crate " + steps + " " + crate.velocity.x.ToString("0.0000"));
        if (steps == 200)
            Application.Quit();
    }
}

using QueltEngine;

// Moves two controllers in every fixed step, one into a wall along which it
// slides and one up a low step, logs where they end and what a constant force
// did to a body, then quits.
public class ControllerLogger : MonoBehaviour
{
    CharacterController walker;
    CharacterController climber;
    Rigidbody pushed;
    int steps;

    static string F(float v) { return v.ToString("0.00"); }
    static string V(Vector3 v) { return F(v.x) + "," + F(v.y) + "," + F(v.z); }

    void Start()
    {
        walker = GameObject.Find("Walker").GetComponent<CharacterController>();
        climber = GameObject.Find("Climber").GetComponent<CharacterController>();
        pushed = GameObject.Find("Pushed").GetComponent<Rigidbody>();
        Debug.Log("walker " + F(walker.radius) + " " + F(walker.height) + " " + F(walker.stepOffset) + " " +
                  F(walker.skinWidth) + " " + F(walker.slopeLimit) + " " + walker.isGrounded);
        ConstantForce force = pushed.GetComponent<ConstantForce>();
        Debug.Log("force " + V(force.force) + " " + V(force.relativeForce));
    }

    void FixedUpdate()
    {
        ++steps;
        if (steps <= 30)
        {
            CollisionFlags flags = walker.Move(new Vector3(0.1f, -0.05f, 0.1f));
            if (steps == 1)
                Debug.Log("first " + (int)flags + " " + walker.isGrounded + " " + V(walker.transform.position));
        }
        if (steps <= 40)
            climber.Move(new Vector3(0.1f, -0.05f, 0));
        if (steps == 26)
            Debug.Log("pushed " + V(pushed.velocity));
        if (steps == 40)
        {
            Debug.Log("walked " + V(walker.transform.position) + " " + (int)walker.collisionFlags + " " +
                      walker.isGrounded);
            Debug.Log("climbed " + V(climber.transform.position) + " " + climber.isGrounded);
            HitLogger hits = walker.GetComponent<HitLogger>();
            Debug.Log("hits " + hits.floors + " " + hits.walls + " " + hits.others + " " + hits.ownController);
            Debug.Log("wallhit " + V(hits.lastWallNormal) + " " + F(hits.lastWallPoint.x) + " " +
                      V(hits.lastWallDirection) + " " + F(hits.lastWallLength) + " " + hits.lastWallObject);
            Debug.Log("zero " + (int)walker.Move(new Vector3(0, 0, 0)) + " " + walker.isGrounded);
            Application.Quit();
        }
    }
}

using QueltEngine;

// Counts the fixed steps of a falling box and logs its height in each, and
// the step, the other collider and the relative velocity of its landing;
// quits after 150 steps (3 s at 0.02 s).
public class FallLogger : MonoBehaviour
{
    int steps;
    Rigidbody2D body;

    void Start()
    {
        body = GetComponent<Rigidbody2D>();
    }

    void FixedUpdate()
    {
        if (steps >= 150)
            return;
        ++steps;
        Debug.Log("step " + steps + " y " + body.position.y.ToString("0.0000"));
        if (steps == 150)
            Application.Quit();
    }

    void OnCollisionEnter2D(Collision2D c)
    {
        Debug.Log("enter " + steps + " " + c.collider.name + " " + c.relativeVelocity.y.ToString("0.0000"));
    }
}

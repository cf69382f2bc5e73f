using QueltEngine;

// Logs each contact it enters and its height every fixed step, for three
// seconds of fixed steps, then quits.
public class FallingBoxLogger : MonoBehaviour
{
    int steps;

    void OnCollisionEnter(Collision c)
    {
        Debug.Log("enter " + c.collider.name);
    }

    void FixedUpdate()
    {
        Debug.Log("y " + transform.position.y.ToString("0.0000"));
        if (++steps == 150)
            Application.Quit();
    }
}

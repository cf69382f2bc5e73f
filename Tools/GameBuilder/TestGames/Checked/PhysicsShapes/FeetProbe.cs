using QueltEngine;

// The player's trigger child: the steps of its first enter and exit.
public class FeetProbe : MonoBehaviour
{
    int step;
    bool entered, exited;

    void FixedUpdate()
    {
        ++step;
    }

    void OnTriggerEnter(Collider other)
    {
        if (entered)
            return;
        entered = true;
        Check.That("feet.enter.step", step);
        Check.Text("feet.enter.other", other.name);
    }

    void OnTriggerExit(Collider other)
    {
        if (exited)
            return;
        exited = true;
        Check.That("feet.exit.step", step);
        Check.Text("feet.exit.other", other.name);
    }
}

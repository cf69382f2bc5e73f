using QueltEngine;

// A ball without gravity sent straight down through a trigger gate: the
// steps in which the gate reports it coming in and going out.
public class CometProbe : MonoBehaviour
{
    public float speed = 5f;
    int step;
    bool entered, exited;

    void Start()
    {
        GetComponent<Rigidbody>().velocity = Vector3.down * speed;
    }

    void FixedUpdate()
    {
        ++step;
    }

    void OnTriggerEnter(Collider other)
    {
        if (entered)
            return;
        entered = true;
        Check.That("comet.enter.step", step);
        Check.Text("comet.enter.gate", other.name);
    }

    void OnTriggerExit(Collider other)
    {
        if (exited)
            return;
        exited = true;
        Check.That("comet.exit.step", step);
    }
}

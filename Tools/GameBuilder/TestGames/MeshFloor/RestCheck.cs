using System.Globalization;
using QueltEngine;

// A crate dropped onto the floor below it: after three seconds of fixed
// steps it logs whether its body sleeps, its height, how far it moved
// sideways from where it was dropped and its tilt; a second later, how far
// it crept since, then quits (the last crate to log quits the game).
//   "rest NAME sleeping BOOL y Y moved M tilt DEGREES"
//   "crept NAME C"
public class RestCheck : MonoBehaviour
{
    static int logged;
    Vector3 dropped, rested;
    int steps;

    static string F(float v)
    {
        return v.ToString("0.0000", CultureInfo.InvariantCulture);
    }

    void Start()
    {
        dropped = transform.position;
    }

    void FixedUpdate()
    {
        ++steps;
        if (steps == 200)
        {
            Debug.Log("crept " + name + " " + F((transform.position - rested).magnitude));
            if (++logged == 3)
                Application.Quit();
        }
        if (steps != 150)
            return;
        Vector3 at = transform.position;
        rested = at;
        Vector2 sideways = new Vector2(at.x - dropped.x, at.z - dropped.z);
        Debug.Log("rest " + name + " sleeping " + GetComponent<Rigidbody>().IsSleeping() + " y " + F(at.y) +
                  " moved " + F(sideways.magnitude) + " tilt " + F(Vector3.Angle(transform.up, Vector3.up)));
    }
}

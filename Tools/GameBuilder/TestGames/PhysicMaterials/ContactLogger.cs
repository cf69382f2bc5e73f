using QueltEngine;

// On the plain ball and the floor: each side of their first contact logs
// it; the second side checks that it sees the first one's normal and
// relative velocity negated.
public class ContactLogger : MonoBehaviour
{
    static string firstSide;
    static Vector3 firstNormal;
    static Vector3 firstVelocity;

    static bool Opposite(Vector3 a, Vector3 b)
    {
        return System.Math.Abs(a.x + b.x) < 1e-4f && System.Math.Abs(a.y + b.y) < 1e-4f &&
               System.Math.Abs(a.z + b.z) < 1e-4f;
    }

    void OnCollisionEnter(Collision c)
    {
        string other = c.collider.name;
        if (!(name == "Dull" && other == "Floor") && !(name == "Floor" && other == "Dull"))
            return;
        Vector3 normal = c.contacts[0].normal;
        Vector3 velocity = c.relativeVelocity;
        if (firstSide == null)
        {
            firstSide = name;
            firstNormal = normal;
            firstVelocity = velocity;
            Debug.Log("contact first " + name + " " + other + " " + c.contacts[0].thisCollider.name + " " +
                      c.contacts[0].otherCollider.name + " " + (c.rigidbody == null) + " " + normal.y.ToString("0.00"));
            return;
        }
        if (firstSide == name)
            return;
        bool negated = Opposite(normal, firstNormal) && Opposite(velocity, firstVelocity);
        Debug.Log("contact second " + name + " " + other + " " + c.contacts[0].thisCollider.name + " " +
                  (c.rigidbody != null) + " " + negated);
    }
}

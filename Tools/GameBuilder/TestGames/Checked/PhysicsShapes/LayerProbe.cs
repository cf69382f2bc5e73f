using QueltEngine;

// A ball with a keel below it on layer 8. Layer 8 does not meet layer 9:
// over a deck on layer 9 the keel passes through and the ball rests on it,
// over a pier on layer 0 the keel rests on it.
public class LayerProbe : MonoBehaviour
{
    public int restStep = 120;
    int step;
    bool touched;

    void Awake()
    {
        Physics.IgnoreLayerCollision(8, 9, true);
    }

    void FixedUpdate()
    {
        if (++step != restStep)
            return;
        Check.That(name + ".rest.y", transform.position.y);
        // Straight down through the compound on layer 8 alone: its keel.
        RaycastHit hit;
        Vector3 above = transform.position + Vector3.up * 3f;
        Check.That(name + ".keelLine", Physics.Linecast(above, transform.position + Vector3.down * 3f, out hit, 1 << 8));
        Check.Text(name + ".keelLine.collider", hit.collider != null ? hit.collider.name : "none");
        Check.That(name + ".keelLine.y", hit.point.y);
    }

    void OnCollisionEnter(Collision collision)
    {
        if (touched)
            return;
        touched = true;
        Check.Text(name + ".hit", collision.collider.name);
        ContactPoint contact = collision.contacts[0];
        Check.Text(name + ".hit.this", contact.thisCollider.name);
        Check.Text(name + ".hit.other", contact.otherCollider.name);
    }
}

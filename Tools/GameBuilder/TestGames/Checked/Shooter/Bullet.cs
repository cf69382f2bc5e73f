using QueltEngine;

// A turret's bullet: it tells the turret what it hit and goes.
public class Bullet : MonoBehaviour
{
    public static int alive;
    public int steps;

    void Awake()
    {
        ++alive;
    }

    void FixedUpdate()
    {
        ++steps;
    }

    void OnCollisionEnter(Collision collision)
    {
        Turret.BulletHit(this, collision);
        Destroy(gameObject);
    }

    void OnDestroy()
    {
        --alive;
    }
}

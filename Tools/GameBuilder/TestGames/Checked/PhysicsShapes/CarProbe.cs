using QueltEngine;

// A car on four wheel colliders left to settle on its springs.
public class CarProbe : MonoBehaviour
{
    public int restStep = 150;
    int step;

    void FixedUpdate()
    {
        if (++step != restStep)
            return;
        WheelCollider wheel = GetComponentInChildren<WheelCollider>();
        Check.That("car.wheel.radius", wheel.radius);
        Check.That("car.wheel.suspensionDistance", wheel.suspensionDistance);
        Check.That("car.wheel.targetPosition", wheel.suspensionSpring.targetPosition);
        Check.That("car.rest.y", transform.position.y);
        Check.That("car.rest.speed", GetComponent<Rigidbody>().velocity.magnitude);
    }
}

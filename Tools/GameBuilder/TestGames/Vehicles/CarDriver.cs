using QueltEngine;

// Lets a car settle on its four wheels, then drives all four with the same
// motor torque, logging the wheels' ground hits, the car's height and its
// speed, while a character controller walks up a ramp; then quits.
public class CarDriver : MonoBehaviour
{
    WheelCollider[] wheels;
    Rigidbody body;
    CharacterController climber;
    int groundedMoves;
    int steps;

    static string F(float v) { return v.ToString("0.00"); }
    static string F3(float v) { return v.ToString("0.000"); }

    void Start()
    {
        // One fixed step a frame, as fast as the player goes.
        Time.captureFramerate = 50;
        body = GetComponent<Rigidbody>();
        climber = GameObject.Find("Climber").GetComponent<CharacterController>();
        wheels = gameObject.GetComponentsInChildren<WheelCollider>(false);
        WheelCollider w = wheels[0];
        JointSpring s = w.suspensionSpring;
        Debug.Log("wheels " + wheels.Length + " " + F(w.radius) + " " + F(w.suspensionDistance) + " " +
                  F(s.spring) + " " + F(s.damper) + " " + F(s.targetPosition) + " " + F(w.sprungMass));
        WheelHit hit;
        Debug.Log("before " + w.GetGroundHit(out hit) + " " + w.isGrounded);
        w.steerAngle = 400;
        Debug.Log("steer " + F(w.steerAngle));
        w.steerAngle = 0;
        WheelFrictionCurve forward = w.forwardFriction;
        Debug.Log("forward " + F(forward.extremumSlip) + " " + F(forward.extremumValue) + " " +
                  F(forward.asymptoteSlip) + " " + F(forward.asymptoteValue));
    }

    void FixedUpdate()
    {
        ++steps;
        // A controller walks up a 20 degree ramp meanwhile.
        if (steps <= 40)
        {
            climber.Move(new Vector3(0.1f, -0.05f, 0));
            if (climber.isGrounded)
                ++groundedMoves;
        }
        if (steps == 40)
        {
            ClimbLogger hits = climber.GetComponent<ClimbLogger>();
            Vector3 p = climber.transform.position;
            Debug.Log("climber " + F(p.x) + "," + F(p.y) + "," + F(p.z) + " " + climber.isGrounded + " " +
                      groundedMoves + " " + (hits.floors > 0) + " " + (hits.ramps > 0) + " " + hits.others);
        }
        if (steps == 100)
        {
            int grounded = 0;
            foreach (WheelCollider w in wheels)
                if (w.isGrounded)
                    ++grounded;
            WheelHit hit;
            bool got = wheels[0].GetGroundHit(out hit);
            Debug.Log("rest " + F3(transform.position.y) + " " + grounded + " " + got + " " +
                      F(hit.force / (wheels[0].sprungMass * 9.81f)) + " " + F3(hit.point.y) + " " +
                      F(hit.normal.y) + " " + hit.collider.name);
            Vector3 position;
            Quaternion rotation;
            wheels[0].GetWorldPose(out position, out rotation);
            Debug.Log("pose " + F(position.x) + "," + F(position.y) + "," + F(position.z));
            foreach (WheelCollider w in wheels)
                w.motorTorque = 250;
        }
        if (steps == 150 || steps == 200)
            Debug.Log("speed " + (steps - 100) / 50 + " " + F3(body.velocity.z) + " " + F3(body.velocity.x));
        if (steps == 200)
        {
            Debug.Log("rpm " + F(wheels[0].rpm) + " " + F3(body.velocity.z) + " " + F(wheels[0].motorTorque));
            Application.Quit();
        }
    }
}

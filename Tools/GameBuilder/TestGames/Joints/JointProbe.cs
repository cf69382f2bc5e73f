using QueltEngine;

// Reads and writes joint settings through the script calls at start.
public class JointProbe : MonoBehaviour
{
    static string V(Vector3 v)
    {
        return v.x.ToString("0.00") + "," + v.y.ToString("0.00") + "," + v.z.ToString("0.00");
    }

    void Start()
    {
        HingeJoint door = GameObject.Find("Door").GetComponent<HingeJoint>();
        Debug.Log("infinite " + float.IsPositiveInfinity(door.breakForce));
        JointLimits limits = new JointLimits();
        limits.min = 50;
        limits.max = -10;
        limits.bounciness = -1;
        door.limits = limits;
        Debug.Log("limits " + door.limits.min.ToString("0.00") + " " + door.limits.max.ToString("0.00") + " " +
                  door.limits.bounciness.ToString("0.00"));
        Rigidbody anchor = GameObject.Find("Anchor").GetComponent<Rigidbody>();
        door.connectedBody = anchor;
        door.connectedBody = door.GetComponent<Rigidbody>();
        Debug.Log("connected " + door.connectedBody.name);
        JointMotor motor = new JointMotor();
        motor.targetVelocity = 90;
        motor.force = -3;
        motor.freeSpin = true;
        door.motor = motor;
        Debug.Log("motor " + door.motor.targetVelocity.ToString("0.00") + " " + door.motor.force.ToString("0.00") +
                  " " + door.motor.freeSpin);

        CharacterJoint limb = GameObject.Find("Limb").GetComponent<CharacterJoint>();
        limb.swingAxis = new Vector3(0, 0, 1);
        SoftJointLimit low = new SoftJointLimit();
        low.limit = 80;
        limb.lowTwistLimit = low;
        SoftJointLimit swing = new SoftJointLimit();
        swing.limit = 1;
        limb.swing1Limit = swing;
        Debug.Log("limb " + V(limb.swingAxis) + " " + limb.lowTwistLimit.limit.ToString("0.00") + " " +
                  limb.highTwistLimit.limit.ToString("0.00") + " " + limb.swing1Limit.limit.ToString("0.00"));

        ConfigurableJoint slider = GameObject.Find("Slider").GetComponent<ConfigurableJoint>();
        slider.secondaryAxis = new Vector3(0, 0, 1);
        slider.xMotion = ConfigurableJointMotion.Limited;
        JointDrive drive = new JointDrive();
        drive.positionSpring = -5;
        drive.positionDamper = 2;
        drive.maximumForce = 3;
        slider.slerpDrive = drive;
        slider.targetRotation = new Quaternion(float.NaN, 0, 0, 1);
        slider.swapBodies = true;
        Debug.Log("slider " + V(slider.secondaryAxis) + " " + slider.xMotion + " " + slider.yMotion + " " +
                  slider.slerpDrive.positionSpring.ToString("0.00") + " " + slider.slerpDrive.positionDamper.ToString("0.00") +
                  " " + slider.targetRotation.w.ToString("0.00") + " " + slider.swapBodies);

        SpringJoint coil = GameObject.Find("Coil").GetComponent<SpringJoint>();
        coil.tolerance = 0;
        coil.maxDistance = 2;
        Debug.Log("coil " + (coil.tolerance == 1e-20f) + " " + coil.spring.ToString("0.00") + " " +
                  coil.maxDistance.ToString("0.00"));
    }
}

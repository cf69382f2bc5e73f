using QueltEngine;

// Quaternion as game scripts use it: building rotations, turning vectors,
// blending, reading angles back, and the cases where they go wrong.
// (q * v with a non-unit q is the matrix formula applied as is, not a
// rotation; nothing relies on it, so it is not checked.)
public class QuaternionChecks : MonoBehaviour
{
    void Start()
    {
        Quaternion rotation = Quaternion.Euler(10, 20, 30);
        Quaternion yaw90 = Quaternion.Euler(0, 90, 0);
        Quaternion tilted = Quaternion.Euler(30, 45, 60);
        Quaternion opposite = new Quaternion(-rotation.x, -rotation.y, -rotation.z, -rotation.w);
        Vector3 point = new Vector3(1, 2, 3);
        float turnSpeed = 90f, dt = 0.5f, speed = 4f;

        // Building rotations.
        Check.That("q.identity", Quaternion.identity);
        Check.That("q.euler.yaw90", yaw90);
        Check.That("q.euler.vector", Quaternion.Euler(new Vector3(30, 45, 60)));
        Check.That("q.euler.zThenXThenY", tilted == Quaternion.AngleAxis(45, Vector3.up) * Quaternion.AngleAxis(30, Vector3.right) * Quaternion.AngleAxis(60, Vector3.forward));
        Check.That("q.angleAxis", Quaternion.AngleAxis(60, new Vector3(1, 2, 2)));
        Check.That("q.angleAxis.zeroAxis", Quaternion.AngleAxis(45, Vector3.zero));
        Check.That("q.axisAngle.radians", Quaternion.AxisAngle(Vector3.up, 1.5f));
        Check.That("q.new", new Quaternion(0.1f, 0.2f, 0.3f, 0.9f));

        // Turning vectors and composing.
        Check.That("q.yaw90.forward", yaw90 * Vector3.forward);
        Check.That("q.rotatePoint", tilted * point);
        Check.That("q.velocity", rotation * Vector3.forward * speed);
        Check.That("q.turn", rotation * Quaternion.AngleAxis(turnSpeed * dt, Vector3.up));
        Check.That("q.compose.rightFirst", Quaternion.AngleAxis(90, Vector3.up) * Quaternion.AngleAxis(90, Vector3.right) * Vector3.forward);
        Check.That("q.compose.identity", Quaternion.identity * tilted);

        // Inverse: the conjugate, not normalised.
        Check.That("q.inverse", Quaternion.Inverse(rotation));
        Check.That("q.inverse.undo", Quaternion.Inverse(rotation) * (rotation * point));
        Check.That("q.inverse.nonUnit", Quaternion.Inverse(new Quaternion(1, 2, 3, 4)));

        // Looking and aiming.
        Check.That("q.lookRotation", Quaternion.LookRotation(new Vector3(1, 0, 1)));
        Check.That("q.lookRotation.up", Quaternion.LookRotation(new Vector3(1, 2, 3), new Vector3(0, 1, 1)));
        Check.That("q.lookRotation.aims", Quaternion.LookRotation(new Vector3(2, -1, 2)) * Vector3.forward);
        Check.That("q.lookRotation.back", Quaternion.LookRotation(Vector3.back) * Vector3.right);
        Check.That("q.lookRotation.zero", Quaternion.LookRotation(Vector3.zero));
        Check.That("q.lookRotation.upParallel", Quaternion.LookRotation(Vector3.up, Vector3.up));
        Check.That("q.lookRotation.upParallel.aims", Quaternion.LookRotation(new Vector3(0, -3, 0), Vector3.up) * Vector3.forward);
        Quaternion looking = Quaternion.identity;
        looking.SetLookRotation(new Vector3(-1, 0, 0));
        Check.That("q.setLookRotation", looking);
        looking.SetLookRotation(Vector3.forward, Vector3.right);
        Check.That("q.setLookRotation.up", looking);
        Check.That("q.fromTo", Quaternion.FromToRotation(Vector3.up, new Vector3(1, 1, 0)));
        Check.That("q.fromTo.turns", Quaternion.FromToRotation(new Vector3(1, 2, 3), new Vector3(-2, 0, 1)) * new Vector3(1, 2, 3));
        Check.That("q.fromTo.opposite", Quaternion.FromToRotation(Vector3.right, Vector3.left));
        Check.That("q.fromTo.opposite.up", Quaternion.FromToRotation(Vector3.right, Vector3.left) * Vector3.up);
        Check.That("q.fromTo.opposite.other", Quaternion.FromToRotation(Vector3.up, Vector3.down) * Vector3.up);
        Check.That("q.fromTo.zero", Quaternion.FromToRotation(Vector3.zero, Vector3.up));
        Quaternion aiming = Quaternion.identity;
        aiming.SetFromToRotation(Vector3.forward, new Vector3(0, 1, 1));
        Check.That("q.setFromTo", aiming);

        // Blending.
        Quaternion from = rotation, to = Quaternion.Euler(0, 120, 0);
        Check.That("q.slerp.half", Quaternion.Slerp(Quaternion.identity, yaw90, 0.5f));
        Check.That("q.slerp.quarter", Quaternion.Slerp(from, to, 0.25f));
        Check.That("q.slerp.start", Quaternion.Slerp(from, to, 0));
        Check.That("q.slerp.end", Quaternion.Slerp(from, to, 1));
        Check.That("q.slerp.beyond", Quaternion.Slerp(from, to, 1.5f));
        Check.That("q.slerp.before", Quaternion.Slerp(from, to, -1));
        Check.That("q.slerp.oppositeSigns", Quaternion.Slerp(rotation, opposite, 0.5f));
        Check.That("q.slerp.shortWay", Quaternion.Slerp(Quaternion.identity, new Quaternion(-yaw90.x, -yaw90.y, -yaw90.z, -yaw90.w), 0.5f));
        Check.That("q.slerp.nearlyParallel", Quaternion.Slerp(Quaternion.Euler(0, 10, 0), Quaternion.Euler(0, 30, 0), 0.25f));
        Check.That("q.slerpUnclamped", Quaternion.SlerpUnclamped(Quaternion.identity, yaw90, 1.5f));
        Check.That("q.lerp", Quaternion.Lerp(Quaternion.identity, yaw90, 0.25f));
        Check.That("q.lerp.clamped", Quaternion.Lerp(from, to, 2));
        Check.That("q.lerp.shortWay", Quaternion.Lerp(Quaternion.identity, new Quaternion(-yaw90.x, -yaw90.y, -yaw90.z, -yaw90.w), 0.25f));
        Check.That("q.lerpUnclamped", Quaternion.LerpUnclamped(Quaternion.identity, yaw90, 2));
        Check.That("q.rotateTowards", Quaternion.RotateTowards(Quaternion.identity, yaw90, 30));
        Check.That("q.rotateTowards.reaches", Quaternion.RotateTowards(Quaternion.identity, yaw90, 120));
        Check.That("q.rotateTowards.there", Quaternion.RotateTowards(tilted, tilted, 5));
        Check.That("q.rotateTowards.away", Quaternion.RotateTowards(Quaternion.identity, yaw90, -30));

        // Reading angles back.
        float angle;
        Vector3 axis;
        Quaternion.AngleAxis(120, new Vector3(0, 3, 4)).ToAngleAxis(out angle, out axis);
        Check.That("q.toAngleAxis.angle", angle);
        Check.That("q.toAngleAxis.axis", axis);
        Quaternion.identity.ToAngleAxis(out angle, out axis);
        Check.That("q.toAngleAxis.identity.angle", angle);
        Check.That("q.toAngleAxis.identity.axis", axis);
        Check.That("q.eulerAngles", tilted.eulerAngles);
        Check.That("q.eulerAngles.negative", Quaternion.Euler(-30, -45, -60).eulerAngles);
        Check.That("q.eulerAngles.beyond", Quaternion.Euler(0, 400, 0).eulerAngles);
        Check.That("q.eulerAngles.identity", Quaternion.identity.eulerAngles);
        Check.That("q.eulerAngles.nonUnit", new Quaternion(0, 2, 0, 2).eulerAngles);
        Check.That("q.eulerAngles.gimbalUp", Quaternion.Euler(90, 30, 40).eulerAngles);
        Check.That("q.eulerAngles.gimbalDown", Quaternion.Euler(-90, 30, 40).eulerAngles);
        Check.That("q.eulerAngles.roundTrip", Quaternion.Euler(rotation.eulerAngles) == rotation);
        Quaternion locked = Quaternion.Euler(90, 30, 40);
        Check.That("q.eulerAngles.gimbalRoundTrip.angle", Quaternion.Angle(Quaternion.Euler(locked.eulerAngles), locked));
        Check.That("q.eulerAngles.gimbalRoundTrip.turns", Quaternion.Euler(locked.eulerAngles) * point);
        Quaternion heading = Quaternion.identity;
        heading.eulerAngles = new Vector3(0, 45, 0);
        Check.That("q.eulerAngles.set", heading);
        Check.That("q.angle", Quaternion.Angle(Quaternion.identity, yaw90));
        Check.That("q.angle.general", Quaternion.Angle(rotation, tilted));
        Check.That("q.angle.same", Quaternion.Angle(tilted, tilted));
        Check.That("q.angle.oppositeSigns", Quaternion.Angle(Quaternion.identity, new Quaternion(0, 0, 0, -1)));
        Check.That("q.angle.negatedYaw", Quaternion.Angle(yaw90, new Quaternion(-yaw90.x, -yaw90.y, -yaw90.z, -yaw90.w)));
        Check.That("q.angle.nearlySame", Quaternion.Angle(yaw90, Quaternion.Euler(0, 90.01f, 0)));
        Check.That("q.dot", Quaternion.Dot(Quaternion.identity, yaw90));

        // Normalising.
        Check.That("q.normalized", new Quaternion(0, 3, 0, 4).normalized);
        Check.That("q.normalize.static", Quaternion.Normalize(new Quaternion(1, 1, 1, 1)));
        Quaternion drifted = new Quaternion(0.1f, 0.2f, 0.3f, 1.1f);
        drifted.Normalize();
        Check.That("q.normalize.inPlace", drifted);
        Check.That("q.normalized.tooShort", new Quaternion(0, 0, 0, 1e-7f).normalized);
        Check.That("q.normalized.short", new Quaternion(0, 0, 2e-6f, 0).normalized);
        Check.That("q.normalized.nan", new Quaternion(float.NaN, 0, 0, 1).normalized);

        // Comparing.
        Check.That("q.equal.nearly", yaw90 == Quaternion.Euler(0, 90.01f, 0));
        Check.That("q.notEqual.oneDegree", yaw90 != Quaternion.Euler(0, 91, 0));
        Check.That("q.equal.oppositeSigns", rotation == opposite);
        Check.That("q.equals.exact", rotation.Equals(Quaternion.Euler(10, 20, 30)));
        Check.That("q.equals.nearly", yaw90.Equals(Quaternion.Euler(0, 90.01f, 0)));
        Check.That("q.equals.otherType", rotation.Equals(new Vector4(rotation.x, rotation.y, rotation.z, rotation.w)));
        Check.That("q.hash.same", rotation.GetHashCode() == Quaternion.Euler(10, 20, 30).GetHashCode());

        // Components.
        Quaternion q = Quaternion.identity;
        q.Set(0.5f, -0.5f, 0.5f, 0.5f);
        Check.That("q.set", q);
        Check.That("q.index.get", q[1]);
        q[3] = -0.5f;
        Check.That("q.index.set", q);
        Check.Throws("q.index.get.outOfRange", () => q[4].ToString());
        Check.Throws("q.index.set.outOfRange", () => { q[-1] = 0; });

        // Text.
        Check.Text("q.toString", new Quaternion(0.26f, -1.5f, 2, 0.7071f).ToString());
        Check.Text("q.toString.format", new Quaternion(0.26f, -1.5f, 2, 0.7071f).ToString("F3"));
    }
}

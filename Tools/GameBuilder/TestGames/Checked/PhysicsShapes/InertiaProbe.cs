using QueltEngine;

// Reads what the body's shapes make of its mass: the principal moments, the
// rotation of their axes and the centre of mass, before anything moves.
public class InertiaProbe : MonoBehaviour
{
    void Start()
    {
        Rigidbody body = GetComponent<Rigidbody>();
        Check.That(name + ".mass", body.mass);
        Check.That(name + ".inertiaTensor", body.inertiaTensor);
        Check.That(name + ".centerOfMass", body.centerOfMass);
        // The tensor in the body's own axes: R diag(I) R^T, row by row.
        Quaternion q = body.inertiaTensorRotation;
        Vector3 i = body.inertiaTensor;
        Matrix4x4 r = Matrix4x4.TRS(Vector3.zero, q, Vector3.one);
        Matrix4x4 t = Matrix4x4.zero;
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                t[row, column] = r[row, 0] * i.x * r[column, 0] + r[row, 1] * i.y * r[column, 1] + r[row, 2] * i.z * r[column, 2];
        Check.That(name + ".tensor.row0", new Vector3(t[0, 0], t[0, 1], t[0, 2]));
        Check.That(name + ".tensor.row1", new Vector3(t[1, 0], t[1, 1], t[1, 2]));
        Check.That(name + ".tensor.row2", new Vector3(t[2, 0], t[2, 1], t[2, 2]));
    }
}

using QueltEngine;

// Matrix4x4 as game scripts use it: placing objects, moving points between
// spaces, projecting, and the matrices that cannot be inverted.
public class MatrixChecks : MonoBehaviour
{
    void Start()
    {
        Vector3 position = new Vector3(1, 2, 3);
        Quaternion yaw90 = Quaternion.Euler(0, 90, 0);
        Quaternion tilted = Quaternion.Euler(30, 45, 60);
        Vector3 scale = new Vector3(2, 2, 2);
        Matrix4x4 localToWorld = Matrix4x4.TRS(position, yaw90, scale);
        Matrix4x4 placed = Matrix4x4.TRS(new Vector3(-4, 0.5f, 7), tilted, new Vector3(1, 2, 3));
        Matrix4x4 projection = Matrix4x4.Perspective(60, 16f / 9f, 0.3f, 1000);
        Matrix4x4 flattened = Matrix4x4.Scale(new Vector3(1, 0, 1));
        Matrix4x4 general = Matrix4x4.identity;
        general.SetRow(0, new Vector4(2, -1, 0, 3));
        general.SetRow(1, new Vector4(1, 4, 2, -2));
        general.SetRow(2, new Vector4(0, 3, 5, 1));
        general.SetRow(3, new Vector4(1, 0, -1, 2));

        // Building matrices.
        Check.That("m.identity", Matrix4x4.identity);
        Check.That("m.zero", Matrix4x4.zero);
        Check.That("m.trs", placed);
        Check.That("m.scale", Matrix4x4.Scale(new Vector3(2, 3, 4)));
        Check.That("m.translate", Matrix4x4.Translate(position));
        Check.That("m.rotate", Matrix4x4.Rotate(tilted));
        Check.That("m.rotate.turnsLikeQuaternion", Matrix4x4.Rotate(tilted).MultiplyVector(new Vector3(1, -2, 0.5f)));
        Check.That("m.trs.asProduct", Matrix4x4.Translate(new Vector3(-4, 0.5f, 7)) * Matrix4x4.Rotate(tilted) * Matrix4x4.Scale(new Vector3(1, 2, 3)));
        Matrix4x4 reused = Matrix4x4.identity;
        reused.SetTRS(new Vector3(0, 1, 0), Quaternion.AngleAxis(30, Vector3.forward), Vector3.one);
        Check.That("m.setTRS", reused);
        Check.That("m.ortho", Matrix4x4.Ortho(-8, 8, -4.5f, 4.5f, 0.3f, 1000));
        Check.That("m.perspective", projection);

        // Moving points and directions.
        Check.That("m.multiplyPoint", localToWorld.MultiplyPoint(new Vector3(1, 0, 0)));
        Check.That("m.multiplyPoint3x4", placed.MultiplyPoint3x4(new Vector3(0.5f, -1, 2)));
        Check.That("m.multiplyVector", localToWorld.MultiplyVector(Vector3.forward));
        Check.That("m.multiplyVector.noTranslation", Matrix4x4.Translate(position).MultiplyVector(Vector3.up));
        Check.That("m.worldToLocal", Matrix4x4.TRS(position, yaw90, scale).inverse.MultiplyPoint(new Vector3(1, 2, 1)));
        Check.That("m.multiplyPoint.projected", projection.MultiplyPoint(new Vector3(1, 2, -10)));
        Check.That("m.multiplyPoint3x4.noDivide", projection.MultiplyPoint3x4(new Vector3(1, 2, -10)));
        Check.That("m.ortho.point", Matrix4x4.Ortho(-8, 8, -4.5f, 4.5f, 0.3f, 1000).MultiplyPoint(new Vector3(4, -4.5f, -500.15f)));
        Check.That("m.times.vector4", general * new Vector4(1, 2, 3, 1));
        Check.That("m.times.direction", general * new Vector4(1, 2, 3, 0));
        Check.That("m.times", general * placed);
        Check.That("m.times.order", (Matrix4x4.Translate(position) * Matrix4x4.Rotate(yaw90)).MultiplyPoint(Vector3.forward));

        // Inverting.
        Check.That("m.inverse", placed.inverse);
        Check.That("m.inverse.general", Matrix4x4.Inverse(general));
        Check.That("m.inverse.projection", projection.inverse);
        Check.That("m.inverse.undoes", (general * general.inverse).isIdentity);
        Check.That("m.inverse.singular", flattened.inverse);
        Matrix4x4 result;
        Check.That("m.invert.singular", Matrix4x4.Invert(flattened, out result));
        Check.That("m.invert.singular.result", result);
        Check.That("m.invert", Matrix4x4.Invert(localToWorld, out result));
        Check.That("m.invert.result", result);
        Check.That("m.inverse.zero", Matrix4x4.Inverse(Matrix4x4.zero));
        Matrix4x4 repeated = general;
        repeated.SetRow(2, general.GetRow(0));
        Check.That("m.inverse.equalRows", repeated.inverse);
        Check.That("m.determinant.equalRows", repeated.determinant);
        Check.That("m.transpose", general.transpose);
        Check.That("m.transpose.static", Matrix4x4.Transpose(placed));
        Check.That("m.transpose.rotationIsInverse", (Matrix4x4.Rotate(tilted).transpose * Matrix4x4.Rotate(tilted)).isIdentity);
        Check.That("m.determinant.trs", Matrix4x4.TRS(position, tilted, new Vector3(2, 3, 4)).determinant);
        Check.That("m.determinant.mirrored", Matrix4x4.TRS(position, yaw90, new Vector3(-1, 1, 1)).determinant);
        Check.That("m.determinant.general", Matrix4x4.Determinant(general));
        Check.That("m.determinant.singular", flattened.determinant);
        Check.That("m.isIdentity", Matrix4x4.identity.isIdentity);
        Check.That("m.isIdentity.trs", localToWorld.isIdentity);
        Matrix4x4 nearly = Matrix4x4.identity;
        nearly.m01 = 1e-6f;
        Check.That("m.isIdentity.nearly", nearly.isIdentity);
        nearly.m01 = 1e-4f;
        Check.That("m.isIdentity.notNearly", nearly.isIdentity);
        Check.That("m.isIdentity.roundTrip", (placed * placed.inverse).isIdentity);

        // Aiming.
        Check.That("m.lookAt", Matrix4x4.LookAt(Vector3.zero, new Vector3(1, 0, 1), Vector3.up));
        Check.That("m.lookAt.placed", Matrix4x4.LookAt(position, new Vector3(4, 6, 3), Vector3.up));
        Check.That("m.lookAt.ahead", Matrix4x4.LookAt(position, new Vector3(2, 4, 5), new Vector3(0, 1, 0)).MultiplyPoint(Vector3.forward));
        Check.That("m.lookAt.samePoint", Matrix4x4.LookAt(position, position, Vector3.up));

        // Rows, columns and elements.
        Check.That("m.getColumn", localToWorld.GetColumn(3));
        Check.That("m.getRow", placed.GetRow(1));
        Matrix4x4 edited = Matrix4x4.identity;
        edited.SetColumn(3, new Vector4(5, 6, 7, 1));
        Check.That("m.setColumn", edited);
        edited.SetRow(3, new Vector4(0, 0, -1, 0));
        Check.That("m.setRow", edited);
        Check.That("m.index.rowColumn", placed[1, 3]);
        Check.That("m.index.flat", placed[13]);
        Check.That("m.index.flatRunsDownColumns", general[4]);
        edited[2, 0] = 9;
        edited[7] = -3;
        Check.That("m.index.set", edited);
        Check.Throws("m.index.flat.outOfRange", () => placed[16].ToString());
        Check.Throws("m.index.flat.negative", () => { edited[-1] = 1; });
        Check.Throws("m.index.row.outOfRange", () => placed[4, 0].ToString());
        Check.Throws("m.index.column.outOfRange", () => placed[0, 4].ToString());
        Check.Throws("m.index.row.negative", () => { edited[-1, 2] = 1; });
        Check.Throws("m.getColumn.outOfRange", () => placed.GetColumn(4));

        // Comparing.
        Check.That("m.equal", Matrix4x4.TRS(position, yaw90, scale) == localToWorld);
        Matrix4x4 nudged = localToWorld;
        nudged.m23 += 1e-6f;
        Check.That("m.equal.nudged", nudged == localToWorld);
        Check.That("m.notEqual.nudged", nudged != localToWorld);
        Check.That("m.equals", localToWorld.Equals(Matrix4x4.TRS(position, yaw90, scale)));
        Check.That("m.equals.nudged", nudged.Equals(localToWorld));
        Check.That("m.hash.same", localToWorld.GetHashCode() == Matrix4x4.TRS(position, yaw90, scale).GetHashCode());

        // Text.
        Matrix4x4 text = Matrix4x4.Translate(new Vector3(1.5f, -2, 0.123456f));
        text.m01 = 0.000004f;
        Check.Text("m.toString", text.ToString().Replace("\n", "|").Replace("\t", " "));
        Check.Text("m.toString.format", text.ToString("F1").Replace("\n", "|").Replace("\t", " "));
    }
}

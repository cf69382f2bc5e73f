using System;
using System.Globalization;
using QueltEngine;

// Shared by the checked games. One log line a check, "check <name> =
// <value>", numbers written so that they read back as the same float, for
// the test's model to compare.
// Compound values are their fields in order, blank-separated: a matrix is
// written row by row.
public static class Check
{
    static string F(float f) { return f.ToString("R", CultureInfo.InvariantCulture); }

    static void Line(string name, string value) { Debug.Log("check " + name + " = " + value); }

    public static void That(string name, float v) { Line(name, F(v)); }
    public static void That(string name, int v) { Line(name, v.ToString(CultureInfo.InvariantCulture)); }
    public static void That(string name, bool v) { Line(name, v ? "true" : "false"); }
    public static void Text(string name, string v) { Line(name, "\"" + v + "\""); }
    public static void That(string name, Vector2 v) { Line(name, F(v.x) + " " + F(v.y)); }
    public static void That(string name, Vector3 v) { Line(name, F(v.x) + " " + F(v.y) + " " + F(v.z)); }
    public static void That(string name, Vector4 v) { Line(name, F(v.x) + " " + F(v.y) + " " + F(v.z) + " " + F(v.w)); }
    public static void That(string name, Quaternion q) { Line(name, F(q.x) + " " + F(q.y) + " " + F(q.z) + " " + F(q.w)); }
    public static void That(string name, Color c) { Line(name, F(c.r) + " " + F(c.g) + " " + F(c.b) + " " + F(c.a)); }
    public static void That(string name, Color32 c) { Line(name, c.r + " " + c.g + " " + c.b + " " + c.a); }
    public static void That(string name, Rect r) { Line(name, F(r.x) + " " + F(r.y) + " " + F(r.width) + " " + F(r.height)); }

    public static void That(string name, Bounds b)
    {
        Vector3 c = b.center, e = b.extents;
        Line(name, F(c.x) + " " + F(c.y) + " " + F(c.z) + " " + F(e.x) + " " + F(e.y) + " " + F(e.z));
    }

    public static void That(string name, Ray r)
    {
        Vector3 o = r.origin, d = r.direction;
        Line(name, F(o.x) + " " + F(o.y) + " " + F(o.z) + " " + F(d.x) + " " + F(d.y) + " " + F(d.z));
    }

    public static void That(string name, Plane p)
    {
        Vector3 n = p.normal;
        Line(name, F(n.x) + " " + F(n.y) + " " + F(n.z) + " " + F(p.distance));
    }

    public static void That(string name, Matrix4x4 m)
    {
        Line(name, F(m.m00) + " " + F(m.m01) + " " + F(m.m02) + " " + F(m.m03) + " " +
                   F(m.m10) + " " + F(m.m11) + " " + F(m.m12) + " " + F(m.m13) + " " +
                   F(m.m20) + " " + F(m.m21) + " " + F(m.m22) + " " + F(m.m23) + " " +
                   F(m.m30) + " " + F(m.m31) + " " + F(m.m32) + " " + F(m.m33));
    }

    // The exception's type and message, or "no exception".
    public static void Throws(string name, Action action)
    {
        try
        {
            action();
            Text(name, "no exception");
        }
        catch (Exception e)
        {
            Text(name, e.GetType().Name + ": " + e.Message);
        }
    }
}

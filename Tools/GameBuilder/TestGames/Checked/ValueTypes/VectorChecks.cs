using System.Collections.Generic;
using System.Globalization;
using System.Threading;
using QueltEngine;

// Vector2, Vector3 and Vector4 as game scripts use them, each statement a check.
public class VectorChecks : MonoBehaviour
{
    void Start()
    {
        Vector3Checks();
        Vector3Natives();
        Vector2Checks();
        Vector4Checks();
        Conversions();
        Formatting();
    }

    void Vector3Checks()
    {
        Vector3 position = new Vector3(1f, 2f, 3f);
        Vector3 other = new Vector3(4f, -1f, 0.5f);
        float speed = 4f, dt = 0.02f;

        Check.That("v3.zero", Vector3.zero);
        Check.That("v3.one", Vector3.one);
        Check.That("v3.up", Vector3.up);
        Check.That("v3.down", Vector3.down);
        Check.That("v3.left", Vector3.left);
        Check.That("v3.right", Vector3.right);
        Check.That("v3.forward", Vector3.forward);
        Check.That("v3.back", Vector3.back);
        Check.That("v3.positiveInfinity", Vector3.positiveInfinity);
        Check.That("v3.negativeInfinity", Vector3.negativeInfinity);

        Check.That("v3.moveUp", position + Vector3.up * speed * dt);
        Check.That("v3.stepForward", position + speed * dt * Vector3.forward);
        Check.That("v3.offset", other - position);
        Check.That("v3.negate", -other);
        Check.That("v3.half", position / 2f);
        Check.That("v3.midpoint", (position + other) * 0.5f);

        Check.That("v3.eq.within1e-5", position == position + new Vector3(0f, 0f, 5e-6f));
        Check.That("v3.eq.beyond1e-5", position == position + new Vector3(0f, 0f, 2e-5f));
        Check.That("v3.neq", position != other);
        Check.That("v3.equals.exact", position.Equals(position + new Vector3(0f, 0f, 5e-6f)));
        Check.That("v3.equals.same", position.Equals(new Vector3(1f, 2f, 3f)));
        Check.That("v3.equals.boxedOther", position.Equals((object)new Vector2(1f, 2f)));
        Check.That("v3.hash.sameValue", position.GetHashCode() == new Vector3(1f, 2f, 3f).GetHashCode());
        Dictionary<Vector3, string> cells = new Dictionary<Vector3, string>();
        cells[position] = "spawn";
        Check.That("v3.dictionaryKey", cells.ContainsKey(new Vector3(1f, 2f, 3f)));

        Vector3 indexed = position;
        indexed[2] = 7f;
        Check.That("v3.index.get", position[1]);
        Check.That("v3.index.set", indexed);
        Check.Throws("v3.index.3", () => indexed.x = indexed[3]);
        Check.Throws("v3.index.minus1", () => { indexed[-1] = 0f; });

        Vector3 side = new Vector3(2f, 3f, 6f);
        Check.That("v3.magnitude", side.magnitude);
        Check.That("v3.sqrMagnitude", side.sqrMagnitude);
        Check.That("v3.Magnitude", Vector3.Magnitude(side));
        Check.That("v3.SqrMagnitude", Vector3.SqrMagnitude(side));
        Check.That("v3.normalized", side.normalized);
        Check.That("v3.Normalize.static", Vector3.Normalize(side));
        Vector3 unit = side;
        unit.Normalize();
        Check.That("v3.Normalize.inPlace", unit);
        Check.That("v3.normalized.zero", Vector3.zero.normalized);
        Check.That("v3.normalized.below1e-5", new Vector3(5e-6f, 5e-6f, 5e-6f).normalized);
        Check.That("v3.normalized.above1e-5", new Vector3(1e-5f, 1e-5f, 0f).normalized);
        Check.That("v3.normalized.nan", new Vector3(float.NaN, 1f, 2f).normalized);
        Vector3 reused = Vector3.zero;
        reused.Set(4f, 5f, 6f);
        Check.That("v3.set", reused);

        Check.That("v3.dot", Vector3.Dot(position, other));
        Check.That("v3.dot.facing", Vector3.Dot(Vector3.forward, (other - position).normalized));
        Check.That("v3.cross.rightUp", Vector3.Cross(Vector3.right, Vector3.up));
        Check.That("v3.cross", Vector3.Cross(position, other));
        Check.That("v3.cross.parallel", Vector3.Cross(position, position * 3f));
        Check.That("v3.cross.zero", Vector3.Cross(position, Vector3.zero));
        Check.That("v3.distance", Vector3.Distance(new Vector3(1f, 2f, 3f), new Vector3(4f, 6f, 3f)));

        Check.That("v3.angle.rightUp", Vector3.Angle(Vector3.right, Vector3.up));
        Check.That("v3.angle", Vector3.Angle(position, other));
        Check.That("v3.angle.parallel", Vector3.Angle(position, position * 3f));
        Check.That("v3.angle.opposite", Vector3.Angle(position, position * -2f));
        Check.That("v3.angle.zero", Vector3.Angle(Vector3.zero, position));
        Check.That("v3.angle.tiny", Vector3.Angle(new Vector3(1e-4f, 0f, 0f), new Vector3(0f, 0f, 1e-4f)));
        Check.That("v3.signedAngle.forwardToRight", Vector3.SignedAngle(Vector3.forward, Vector3.right, Vector3.up));
        Check.That("v3.signedAngle.rightToForward", Vector3.SignedAngle(Vector3.right, Vector3.forward, Vector3.up));
        Check.That("v3.signedAngle", Vector3.SignedAngle(position, other, Vector3.up));
        Check.That("v3.signedAngle.parallel", Vector3.SignedAngle(position, position * 2f, Vector3.up));
        Check.That("v3.signedAngle.opposite", Vector3.SignedAngle(Vector3.right, Vector3.left, Vector3.up));
        Check.That("v3.signedAngle.zero", Vector3.SignedAngle(Vector3.zero, Vector3.right, Vector3.up));

        Check.That("v3.lerp", Vector3.Lerp(position, other, 0.25f));
        Check.That("v3.lerp.above1", Vector3.Lerp(position, other, 1.5f));
        Check.That("v3.lerp.below0", Vector3.Lerp(position, other, -1f));
        Check.That("v3.lerpUnclamped", Vector3.LerpUnclamped(position, other, 1.5f));
        Check.That("v3.moveTowards", Vector3.MoveTowards(new Vector3(1f, 1f, 1f), new Vector3(4f, 5f, 1f), 2.5f));
        Check.That("v3.moveTowards.arrives", Vector3.MoveTowards(Vector3.zero, Vector3.right, 3f));
        Check.That("v3.moveTowards.negative", Vector3.MoveTowards(Vector3.zero, Vector3.right, -2f));
        Check.That("v3.moveTowards.atTarget", Vector3.MoveTowards(position, position, 1f));

        Check.That("v3.project", Vector3.Project(position, new Vector3(1f, 1f, 0f)));
        Check.That("v3.project.onUp", Vector3.Project(new Vector3(3f, 4f, 5f), Vector3.up));
        Check.That("v3.project.onZero", Vector3.Project(position, Vector3.zero));
        Check.That("v3.projectOnPlane", Vector3.ProjectOnPlane(new Vector3(3f, 4f, 5f), Vector3.up));
        Check.That("v3.projectOnPlane.tilted", Vector3.ProjectOnPlane(position, other));
        Check.That("v3.reflect.floor", Vector3.Reflect(new Vector3(1f, -1f, 0f), Vector3.up));
        Check.That("v3.reflect", Vector3.Reflect(position, new Vector3(0f, 0.6f, 0.8f)));
        Check.That("v3.clampMagnitude", Vector3.ClampMagnitude(new Vector3(6f, 8f, 0f), 5f));
        Check.That("v3.clampMagnitude.shorter", Vector3.ClampMagnitude(new Vector3(1f, 2f, 2f), 5f));
        Check.That("v3.scale", Vector3.Scale(position, new Vector3(2f, 0.5f, -1f)));
        Vector3 scaled = position;
        scaled.Scale(new Vector3(2f, 0.5f, -1f));
        Check.That("v3.scale.inPlace", scaled);
        Check.That("v3.min", Vector3.Min(new Vector3(1f, 5f, -2f), new Vector3(3f, 0f, -1f)));
        Check.That("v3.max", Vector3.Max(new Vector3(1f, 5f, -2f), new Vector3(3f, 0f, -1f)));

        Vector3 velocity = Vector3.zero;
        Check.That("v3.smoothDamp.step", Vector3.SmoothDamp(position, other, ref velocity, 0.3f, Mathf.Infinity, dt));
        Check.That("v3.smoothDamp.stepVelocity", velocity);
        Vector3 limited = Vector3.zero;
        Check.That("v3.smoothDamp.maxSpeed", Vector3.SmoothDamp(Vector3.zero, new Vector3(10f, 0f, 0f), ref limited, 0.3f, 5f, 0.1f));
        Check.That("v3.smoothDamp.maxSpeedVelocity", limited);
        Vector3 fast = new Vector3(50f, 0f, 0f);
        Check.That("v3.smoothDamp.stopsAtTarget", Vector3.SmoothDamp(Vector3.zero, Vector3.right, ref fast, 0.3f, Mathf.Infinity, 0.1f));
        Check.That("v3.smoothDamp.stopsAtTargetVelocity", fast);
        Vector3 v1 = Vector3.zero, v2 = Vector3.zero;
        Check.That("v3.smoothDamp.defaultsToDeltaTime", Vector3.SmoothDamp(position, other, ref v1, 0.3f) == Vector3.SmoothDamp(position, other, ref v2, 0.3f, Mathf.Infinity, Time.deltaTime) && v1 == v2);
        Vector3 v3 = Vector3.zero, v4 = Vector3.zero;
        Check.That("v3.smoothDamp.maxSpeedDefaultsToDeltaTime", Vector3.SmoothDamp(position, other, ref v3, 0.3f, 1f) == Vector3.SmoothDamp(position, other, ref v4, 0.3f, 1f, Time.deltaTime) && v3 == v4);

        Vector3 follower = Vector3.zero, goal = new Vector3(10f, -4f, 2f), followerVelocity = Vector3.zero;
        bool passed = false;
        for (int i = 0; i < 60; ++i)
        {
            follower = Vector3.SmoothDamp(follower, goal, ref followerVelocity, 0.1f, Mathf.Infinity, 1f / 60f);
            if (Vector3.Dot(goal - follower, goal) < 0f)
                passed = true;
        }
        Check.That("v3.smoothDamp.60.passedTarget", passed);
        Check.That("v3.smoothDamp.60.position", follower);
        Check.That("v3.smoothDamp.60.velocity", followerVelocity);

        Vector3 broken = new Vector3(float.NaN, 1f, 2f), alsoBroken = broken;
        Check.That("v3.nan.add", broken + Vector3.one);
        Check.That("v3.nan.magnitude", broken.magnitude);
        Check.That("v3.nan.eq", broken == alsoBroken);
        Check.That("v3.nan.equals", broken.Equals(alsoBroken));
        Check.That("v3.inf.add", Vector3.positiveInfinity + Vector3.one);
        Check.That("v3.inf.magnitude", new Vector3(float.PositiveInfinity, 0f, 0f).magnitude);
        Check.That("v3.inf.addNegative", Vector3.positiveInfinity + Vector3.negativeInfinity);
        Check.That("v3.overflow.magnitude", new Vector3(3e38f, 0f, 0f).magnitude);
    }

    // Calls into the engine.
    void Vector3Natives()
    {
        Vector3 a = new Vector3(1f, 2f, 3f), b = new Vector3(-2f, 0.5f, 1f);
        Check.That("v3.slerp.quarter", Vector3.Slerp(Vector3.right, Vector3.up * 2f, 0.5f));
        Check.That("v3.slerp", Vector3.Slerp(a, b, 0.3f));
        Check.That("v3.slerp.above1", Vector3.Slerp(a, b, 1.5f));
        Check.That("v3.slerp.below0", Vector3.Slerp(a, b, -0.5f));
        Check.That("v3.slerp.parallel", Vector3.Slerp(Vector3.right, Vector3.right * 3f, 0.5f));
        Check.That("v3.slerp.zero", Vector3.Slerp(Vector3.zero, Vector3.up, 0.5f));
        Check.That("v3.slerpUnclamped", Vector3.SlerpUnclamped(Vector3.right, Vector3.up * 2f, 2f));
        Check.That("v3.slerpUnclamped.general", Vector3.SlerpUnclamped(a, b, 1.25f));

        Check.That("v3.rotateTowards", Vector3.RotateTowards(Vector3.right, Vector3.up * 3f, Mathf.PI / 4f, 0.5f));
        Check.That("v3.rotateTowards.general", Vector3.RotateTowards(a, b, 0.4f, 0.25f));
        Check.That("v3.rotateTowards.arrives", Vector3.RotateTowards(Vector3.right, Vector3.up, Mathf.PI, 0f));
        Check.That("v3.rotateTowards.parallel", Vector3.RotateTowards(Vector3.right, Vector3.right * 4f, 0.1f, 1f));
        Check.That("v3.rotateTowards.fromZero", Vector3.RotateTowards(Vector3.zero, new Vector3(0f, 3f, 0f), 1f, 1f));

        Vector3 normal = new Vector3(0f, 2f, 0f), tangent = new Vector3(1f, 1f, 0f);
        Vector3.OrthoNormalize(ref normal, ref tangent);
        Check.That("v3.orthoNormalize2.normal", normal);
        Check.That("v3.orthoNormalize2.tangent", tangent);
        Vector3 n = new Vector3(1f, 1f, 0f), t = new Vector3(0f, 1f, 1f), bn = new Vector3(1f, 0f, 2f);
        Vector3.OrthoNormalize(ref n, ref t, ref bn);
        Check.That("v3.orthoNormalize3.normal", n);
        Check.That("v3.orthoNormalize3.tangent", t);
        Check.That("v3.orthoNormalize3.binormal", bn);
    }

    void Vector2Checks()
    {
        Vector2 position = new Vector2(1f, 1f), input = new Vector2(1f, 1f), other = new Vector2(-2f, 5f);
        float speed = 5f, dt = 0.1f;

        Check.That("v2.zero", Vector2.zero);
        Check.That("v2.one", Vector2.one);
        Check.That("v2.up", Vector2.up);
        Check.That("v2.down", Vector2.down);
        Check.That("v2.left", Vector2.left);
        Check.That("v2.right", Vector2.right);
        Check.That("v2.positiveInfinity", Vector2.positiveInfinity);
        Check.That("v2.negativeInfinity", Vector2.negativeInfinity);

        Check.That("v2.walk", position + input.normalized * speed * dt);
        Check.That("v2.offset", other - position);
        Check.That("v2.negate", -other);
        Check.That("v2.scaledLeft", 2f * other);
        Check.That("v2.half", other / 2f);
        Check.That("v2.mulVector", new Vector2(2f, 3f) * new Vector2(4f, -1f));
        Check.That("v2.divVector", new Vector2(8f, 3f) / new Vector2(2f, 4f));
        Check.That("v2.eq.within1e-5", other == other + new Vector2(6e-6f, 0f));
        Check.That("v2.eq.beyond1e-5", other == other + new Vector2(6e-6f, 1e-5f));
        Check.That("v2.neq", other != position);
        Check.That("v2.equals.exact", other.Equals(other + new Vector2(6e-6f, 0f)));
        Check.That("v2.equals.same", other.Equals(new Vector2(-2f, 5f)));
        Check.That("v2.hash.sameValue", other.GetHashCode() == new Vector2(-2f, 5f).GetHashCode());

        Vector2 indexed = other;
        indexed[0] = 9f;
        Check.That("v2.index.get", other[1]);
        Check.That("v2.index.set", indexed);
        Check.Throws("v2.index.2", () => indexed.x = indexed[2]);

        Vector2 legs = new Vector2(3f, 4f);
        Check.That("v2.magnitude", legs.magnitude);
        Check.That("v2.sqrMagnitude", legs.sqrMagnitude);
        Check.That("v2.SqrMagnitude", Vector2.SqrMagnitude(legs));
        Check.That("v2.normalized", legs.normalized);
        Vector2 unit = legs;
        unit.Normalize();
        Check.That("v2.Normalize.inPlace", unit);
        Check.That("v2.normalized.zero", Vector2.zero.normalized);
        Check.That("v2.normalized.below1e-5", new Vector2(6e-6f, -6e-6f).normalized);
        Check.That("v2.normalized.nan", new Vector2(1f, float.NaN).normalized);
        Vector2 reused = Vector2.zero;
        reused.Set(-1f, 0.5f);
        Check.That("v2.set", reused);

        Check.That("v2.dot", Vector2.Dot(legs, other));
        Check.That("v2.distance", Vector2.Distance(position, other));
        Check.That("v2.angle.rightUp", Vector2.Angle(Vector2.right, Vector2.up));
        Check.That("v2.angle", Vector2.Angle(legs, other));
        Check.That("v2.angle.parallel", Vector2.Angle(legs, legs * 0.5f));
        Check.That("v2.angle.opposite", Vector2.Angle(legs, -legs));
        Check.That("v2.angle.zero", Vector2.Angle(legs, Vector2.zero));
        Check.That("v2.signedAngle.rightToUp", Vector2.SignedAngle(Vector2.right, Vector2.up));
        Check.That("v2.signedAngle.upToRight", Vector2.SignedAngle(Vector2.up, Vector2.right));
        Check.That("v2.signedAngle", Vector2.SignedAngle(Vector2.right, new Vector2(-1f, -1f)));
        Check.That("v2.signedAngle.parallel", Vector2.SignedAngle(legs, legs * 2f));
        Check.That("v2.signedAngle.opposite", Vector2.SignedAngle(Vector2.right, Vector2.left));
        Check.That("v2.signedAngle.zero", Vector2.SignedAngle(Vector2.zero, Vector2.up));

        Check.That("v2.lerp", Vector2.Lerp(position, other, 0.4f));
        Check.That("v2.lerp.above1", Vector2.Lerp(position, other, 3f));
        Check.That("v2.lerpUnclamped", Vector2.LerpUnclamped(position, other, -0.5f));
        Check.That("v2.moveTowards", Vector2.MoveTowards(Vector2.zero, legs, 2f));
        Check.That("v2.moveTowards.arrives", Vector2.MoveTowards(Vector2.zero, legs, 5f));
        Check.That("v2.reflect", Vector2.Reflect(new Vector2(1f, -1f), Vector2.up));
        Check.That("v2.reflect.wall", Vector2.Reflect(new Vector2(2f, 1f), new Vector2(-0.6f, 0.8f)));
        Check.That("v2.perpendicular", Vector2.Perpendicular(new Vector2(2f, 1f)));
        Check.That("v2.clampMagnitude", Vector2.ClampMagnitude(other, 2f));
        Check.That("v2.clampMagnitude.shorter", Vector2.ClampMagnitude(legs, 5f));
        Check.That("v2.scale", Vector2.Scale(legs, new Vector2(-1f, 0.25f)));
        Vector2 scaled = legs;
        scaled.Scale(new Vector2(-1f, 0.25f));
        Check.That("v2.scale.inPlace", scaled);
        Check.That("v2.min", Vector2.Min(legs, other));
        Check.That("v2.max", Vector2.Max(legs, other));

        Vector2 velocity = Vector2.zero;
        Check.That("v2.smoothDamp.step", Vector2.SmoothDamp(position, other, ref velocity, 0.5f, Mathf.Infinity, 0.05f));
        Check.That("v2.smoothDamp.stepVelocity", velocity);
        Vector2 limited = new Vector2(1f, 0f);
        Check.That("v2.smoothDamp.maxSpeed", Vector2.SmoothDamp(position, other, ref limited, 0.5f, 2f, 0.05f));
        Check.That("v2.smoothDamp.maxSpeedVelocity", limited);
        Vector2 v1 = Vector2.zero, v2 = Vector2.zero;
        Check.That("v2.smoothDamp.defaultsToDeltaTime", Vector2.SmoothDamp(position, other, ref v1, 0.3f) == Vector2.SmoothDamp(position, other, ref v2, 0.3f, Mathf.Infinity, Time.deltaTime) && v1 == v2);
        Vector2 v3 = Vector2.zero, v4 = Vector2.zero;
        Check.That("v2.smoothDamp.maxSpeedDefaultsToDeltaTime", Vector2.SmoothDamp(position, other, ref v3, 0.3f, 1f) == Vector2.SmoothDamp(position, other, ref v4, 0.3f, 1f, Time.deltaTime) && v3 == v4);
        Vector2 follower = Vector2.zero, goal = new Vector2(-3f, 8f), followerVelocity = Vector2.zero;
        bool passed = false;
        for (int i = 0; i < 60; ++i)
        {
            follower = Vector2.SmoothDamp(follower, goal, ref followerVelocity, 0.1f, Mathf.Infinity, 1f / 60f);
            if (Vector2.Dot(goal - follower, goal) < 0f)
                passed = true;
        }
        Check.That("v2.smoothDamp.60.passedTarget", passed);
        Check.That("v2.smoothDamp.60.position", follower);
        Check.That("v2.smoothDamp.60.velocity", followerVelocity);

        Check.That("v2.nan.add", new Vector2(float.NaN, 1f) + Vector2.one);
        Check.That("v2.inf.magnitude", new Vector2(0f, float.NegativeInfinity).magnitude);
    }

    void Vector4Checks()
    {
        Vector4 a = new Vector4(1f, 2f, 2f, 4f), b = new Vector4(-1f, 0.5f, 3f, 2f);

        Check.That("v4.zero", Vector4.zero);
        Check.That("v4.one", Vector4.one);
        Check.That("v4.positiveInfinity", Vector4.positiveInfinity);
        Check.That("v4.negativeInfinity", Vector4.negativeInfinity);
        Check.That("v4.add", a + b);
        Check.That("v4.sub", a - b);
        Check.That("v4.negate", -b);
        Check.That("v4.mul", a * 1.5f);
        Check.That("v4.mulLeft", 0.5f * b);
        Check.That("v4.div", a / 4f);
        Check.That("v4.eq.within1e-5", a == a + new Vector4(0f, 0f, 0f, 4e-6f));
        Check.That("v4.eq.beyond1e-5", a == a + new Vector4(1e-5f, 1e-5f, 0f, 0f));
        Check.That("v4.neq", a != b);
        Check.That("v4.equals.same", a.Equals(new Vector4(1f, 2f, 2f, 4f)));
        Check.That("v4.hash.sameValue", a.GetHashCode() == new Vector4(1f, 2f, 2f, 4f).GetHashCode());

        Vector4 indexed = a;
        indexed[3] = -1f;
        Check.That("v4.index.get", a[3]);
        Check.That("v4.index.set", indexed);
        Check.Throws("v4.index.4", () => indexed.x = indexed[4]);

        Check.That("v4.magnitude", a.magnitude);
        Check.That("v4.sqrMagnitude", a.sqrMagnitude);
        Check.That("v4.Magnitude", Vector4.Magnitude(b));
        Check.That("v4.SqrMagnitude", Vector4.SqrMagnitude(b));
        Check.That("v4.normalized", a.normalized);
        Check.That("v4.Normalize.static", Vector4.Normalize(b));
        Vector4 unit = b;
        unit.Normalize();
        Check.That("v4.Normalize.inPlace", unit);
        Check.That("v4.normalized.zero", Vector4.zero.normalized);
        Check.That("v4.normalized.nan", new Vector4(0f, 0f, float.NaN, 1f).normalized);
        Vector4 reused = Vector4.zero;
        reused.Set(1f, 2f, 3f, 4f);
        Check.That("v4.set", reused);

        Check.That("v4.dot", Vector4.Dot(a, b));
        Check.That("v4.project", Vector4.Project(a, b));
        Check.That("v4.project.onZero", Vector4.Project(a, Vector4.zero));
        Check.That("v4.distance", Vector4.Distance(a, b));
        Check.That("v4.lerp", Vector4.Lerp(a, b, 0.75f));
        Check.That("v4.lerp.above1", Vector4.Lerp(a, b, 2f));
        Check.That("v4.lerpUnclamped", Vector4.LerpUnclamped(a, b, 2f));
        Check.That("v4.moveTowards", Vector4.MoveTowards(Vector4.zero, a, 2.5f));
        Check.That("v4.moveTowards.arrives", Vector4.MoveTowards(a, b, 100f));
        Check.That("v4.scale", Vector4.Scale(a, b));
        Vector4 scaled = a;
        scaled.Scale(b);
        Check.That("v4.scale.inPlace", scaled);
        Check.That("v4.min", Vector4.Min(a, b));
        Check.That("v4.max", Vector4.Max(a, b));
        Check.That("v4.nan.add", new Vector4(1f, float.NaN, 0f, 0f) + a);
    }

    void Conversions()
    {
        Vector3 point = new Vector3(1f, 2f, 3f);
        Vector2 flat = new Vector2(5f, -6f);
        Vector4 tint = new Vector4(0.1f, 0.2f, 0.3f, 0.4f);

        Vector3 lifted = flat;
        Vector4 widened = point;
        Vector4 flatWidened = flat;
        Check.That("v3.fromVector2", lifted);
        Check.That("v2.fromVector3", (Vector2)point);
        Check.That("v4.fromVector3", widened);
        Check.That("v3.fromVector4", (Vector3)tint);
        Check.That("v4.fromVector2", flatWidened);
        Check.That("v2.fromVector4", (Vector2)tint);
        Check.That("v3.plusVector2", point + (Vector3)flat);
        Check.That("v3.twoComponents", new Vector3(1f, 2f));
        Check.That("v4.threeComponents", new Vector4(1f, 2f, 3f));
        Check.That("v4.twoComponents", new Vector4(1f, 2f));
    }

    void Formatting()
    {
        Vector3 v3 = new Vector3(1.04f, -2.56f, 100f);
        Vector2 v2 = new Vector2(0.25f, -7f);
        Vector4 v4 = new Vector4(1f, 2.5f, -0.75f, 1234.5678f);
        CultureInfo culture = Thread.CurrentThread.CurrentCulture;
        try
        {
            // A culture that writes decimal commas: the text must not follow it.
            Thread.CurrentThread.CurrentCulture = new CultureInfo("de-DE");
            Check.Text("v3.toString.cultureInEffect", 1.5f.ToString());
            Check.Text("v3.toString", v3.ToString());
            Check.Text("v3.toString.F3", v3.ToString("F3"));
            Check.Text("v2.toString", v2.ToString());
            Check.Text("v2.toString.F2", v2.ToString("F2"));
            Check.Text("v4.toString", v4.ToString());
            Check.Text("v4.toString.F2", v4.ToString("F2"));
            Check.Text("v3.toString.concatenated", "at " + Vector3.up);
        }
        finally
        {
            Thread.CurrentThread.CurrentCulture = culture;
        }
    }
}

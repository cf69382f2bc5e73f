using QueltEngine;

// Mathf as game scripts use it, each statement a check.
public class MathfChecks : MonoBehaviour
{
    void Start()
    {
        Constants();
        Wrappers();
        Blends();
        Damping();
        Angles();
        Natives();
    }

    void Constants()
    {
        Check.That("mathf.PI", Mathf.PI);
        Check.That("mathf.Infinity", Mathf.Infinity);
        Check.That("mathf.NegativeInfinity", Mathf.NegativeInfinity);
        Check.That("mathf.Deg2Rad", Mathf.Deg2Rad);
        Check.That("mathf.Rad2Deg", Mathf.Rad2Deg);
        Check.That("mathf.Epsilon.isSmallestFloat", Mathf.Epsilon == float.Epsilon && Mathf.Epsilon > 0f && Mathf.Epsilon / 2f == 0f);
        Check.That("mathf.degreesToRadians", 90f * Mathf.Deg2Rad);
        Check.That("mathf.radiansToDegrees", 1f * Mathf.Rad2Deg);
    }

    void Wrappers()
    {
        Vector2 aim = new Vector2(-1f, -1f);
        float time = 0.75f;
        Check.That("mathf.Sin", Mathf.Sin(Mathf.PI / 6f));
        Check.That("mathf.Cos", Mathf.Cos(Mathf.PI / 3f));
        Check.That("mathf.Tan", Mathf.Tan(Mathf.PI / 4f));
        Check.That("mathf.Asin", Mathf.Asin(1f));
        Check.That("mathf.Acos", Mathf.Acos(-1f));
        Check.That("mathf.Acos.outOfRange", Mathf.Acos(1.5f));
        Check.That("mathf.Atan", Mathf.Atan(1f));
        Check.That("mathf.Atan2", Mathf.Atan2(1f, -1f));
        Check.That("mathf.heading", Mathf.Atan2(aim.y, aim.x) * Mathf.Rad2Deg);
        Check.That("mathf.bob", 2f + Mathf.Sin(time * 2f * Mathf.PI) * 0.5f);
        Check.That("mathf.Sqrt", Mathf.Sqrt(2f));
        Check.That("mathf.Sqrt.negative", Mathf.Sqrt(-1f));
        Check.That("mathf.Abs", Mathf.Abs(-3.5f));
        Check.That("mathf.Abs.int", Mathf.Abs(-7));
        Check.That("mathf.Min", Mathf.Min(2f, -1f));
        Check.That("mathf.Min.int", Mathf.Min(3, 7));
        Check.That("mathf.Max", Mathf.Max(2.5f, 1f));
        Check.That("mathf.Max.int", Mathf.Max(-3, -8));
        Check.That("mathf.Min.params", Mathf.Min(4f, -2.5f, 9f, 0f));
        Check.That("mathf.Max.params", Mathf.Max(4f, -2.5f, 9f, 0f));
        Check.That("mathf.Min.paramsInt", Mathf.Min(4, 12, -6, 1));
        Check.That("mathf.Max.paramsInt", Mathf.Max(4, 12, -6, 1));
        Check.That("mathf.Min.empty", Mathf.Min(new float[0]));
        Check.That("mathf.Max.emptyInt", Mathf.Max(new int[0]));
        Check.That("mathf.Pow", Mathf.Pow(2f, 10f));
        Check.That("mathf.Pow.root", Mathf.Pow(27f, 1f / 3f));
        Check.That("mathf.Exp", Mathf.Exp(1f));
        Check.That("mathf.Log", Mathf.Log(10f));
        Check.That("mathf.Log.base", Mathf.Log(8f, 2f));
        Check.That("mathf.Log.zero", Mathf.Log(0f));
        Check.That("mathf.Log10", Mathf.Log10(1000f));
        Check.That("mathf.Ceil", Mathf.Ceil(1.2f));
        Check.That("mathf.Ceil.negative", Mathf.Ceil(-1.2f));
        Check.That("mathf.Floor", Mathf.Floor(1.8f));
        Check.That("mathf.Floor.negative", Mathf.Floor(-1.2f));
        Check.That("mathf.Round.2.5", Mathf.Round(2.5f));
        Check.That("mathf.Round.3.5", Mathf.Round(3.5f));
        Check.That("mathf.Round.-2.5", Mathf.Round(-2.5f));
        Check.That("mathf.Round.2.6", Mathf.Round(2.6f));
        Check.That("mathf.CeilToInt", Mathf.CeilToInt(1.01f));
        Check.That("mathf.FloorToInt.negative", Mathf.FloorToInt(-0.5f));
        Check.That("mathf.RoundToInt.2.5", Mathf.RoundToInt(2.5f));
        Check.That("mathf.RoundToInt.1.5", Mathf.RoundToInt(1.5f));
        Check.That("mathf.RoundToInt.negative", Mathf.RoundToInt(-1.6f));
        Check.That("mathf.Sign.0", Mathf.Sign(0f));
        Check.That("mathf.Sign.negative", Mathf.Sign(-0.1f));
        Check.That("mathf.Sign.positive", Mathf.Sign(3f));
    }

    void Blends()
    {
        float health = 130f, maxHealth = 100f, t = 0.25f;
        Check.That("mathf.Clamp", Mathf.Clamp(health, 0f, maxHealth));
        Check.That("mathf.Clamp.below", Mathf.Clamp(-1.5f, -1f, 1f));
        Check.That("mathf.Clamp.inside", Mathf.Clamp(0.3f, -1f, 1f));
        Check.That("mathf.Clamp.int", Mathf.Clamp(5, 0, 3));
        Check.That("mathf.Clamp.intBelow", Mathf.Clamp(-5, 0, 3));
        Check.That("mathf.Clamp01", Mathf.Clamp01(health / maxHealth));
        Check.That("mathf.Clamp01.below", Mathf.Clamp01(-0.2f));
        Check.That("mathf.Clamp01.inside", Mathf.Clamp01(0.4f));

        Check.That("mathf.Lerp", Mathf.Lerp(10f, 20f, t));
        Check.That("mathf.Lerp.above1", Mathf.Lerp(10f, 20f, 2f));
        Check.That("mathf.Lerp.below0", Mathf.Lerp(10f, 20f, -1f));
        Check.That("mathf.LerpUnclamped", Mathf.LerpUnclamped(10f, 20f, 2f));
        Check.That("mathf.LerpUnclamped.below0", Mathf.LerpUnclamped(10f, 20f, -0.5f));
        Check.That("mathf.InverseLerp", Mathf.InverseLerp(10f, 20f, 12.5f));
        Check.That("mathf.InverseLerp.reversed", Mathf.InverseLerp(20f, 10f, 12.5f));
        Check.That("mathf.InverseLerp.beyond", Mathf.InverseLerp(10f, 20f, 30f));
        Check.That("mathf.InverseLerp.equalEnds", Mathf.InverseLerp(5f, 5f, 5f));
        Check.That("mathf.InverseLerp.equalEndsElsewhere", Mathf.InverseLerp(5f, 5f, 9f));
        Check.That("mathf.MoveTowards", Mathf.MoveTowards(0f, 10f, 3f));
        Check.That("mathf.MoveTowards.arrives", Mathf.MoveTowards(9f, 10f, 3f));
        Check.That("mathf.MoveTowards.down", Mathf.MoveTowards(5f, 0f, 2f));
        Check.That("mathf.MoveTowards.negativeDelta", Mathf.MoveTowards(5f, 6f, -2f));
        Check.That("mathf.SmoothStep", Mathf.SmoothStep(0f, 10f, t));
        Check.That("mathf.SmoothStep.half", Mathf.SmoothStep(-4f, 4f, 0.5f));
        Check.That("mathf.SmoothStep.above1", Mathf.SmoothStep(0f, 10f, 2f));
        Check.That("mathf.Repeat", Mathf.Repeat(7f, 3f));
        Check.That("mathf.Repeat.negative", Mathf.Repeat(-1f, 3f));
        Check.That("mathf.Repeat.negativeFraction", Mathf.Repeat(-3.5f, 3f));
        Check.That("mathf.Repeat.whole", Mathf.Repeat(6f, 3f));
        Check.That("mathf.PingPong", Mathf.PingPong(4f, 3f));
        Check.That("mathf.PingPong.rising", Mathf.PingPong(7f, 3f));
        Check.That("mathf.PingPong.negative", Mathf.PingPong(-1f, 3f));
        Check.That("mathf.PingPong.negativeFar", Mathf.PingPong(-4f, 3f));

        Check.That("mathf.Approximately.sum", Mathf.Approximately(0.1f + 0.2f, 0.3f));
        Check.That("mathf.Approximately.oneUlp", Mathf.Approximately(1f, 1f + 1e-7f));
        Check.That("mathf.Approximately.1e-7VsZero", Mathf.Approximately(1e-7f, 0f));
        Check.That("mathf.Approximately.denormalsVsZero", Mathf.Approximately(Mathf.Epsilon * 4f, 0f));
        Check.That("mathf.Approximately.relative", Mathf.Approximately(1000000f, 1000000.5f));
        Check.That("mathf.Approximately.apart", Mathf.Approximately(100f, 100.001f));
        Check.That("mathf.Approximately.nan", Mathf.Approximately(float.NaN, float.NaN));
    }

    void Damping()
    {
        float velocity = 0f;
        Check.That("mathf.SmoothDamp.step", Mathf.SmoothDamp(0f, 10f, ref velocity, 0.3f, Mathf.Infinity, 0.02f));
        Check.That("mathf.SmoothDamp.stepVelocity", velocity);
        float limited = 0f;
        Check.That("mathf.SmoothDamp.maxSpeed", Mathf.SmoothDamp(0f, 10f, ref limited, 0.3f, 5f, 0.1f));
        Check.That("mathf.SmoothDamp.maxSpeedVelocity", limited);
        float fast = -50f;
        Check.That("mathf.SmoothDamp.stopsAtTarget", Mathf.SmoothDamp(1f, 0f, ref fast, 0.3f, Mathf.Infinity, 0.1f));
        Check.That("mathf.SmoothDamp.stopsAtTargetVelocity", fast);
        float v1 = 0f, v2 = 0f;
        Check.That("mathf.SmoothDamp.defaultsToDeltaTime", Mathf.SmoothDamp(0f, 10f, ref v1, 0.3f) == Mathf.SmoothDamp(0f, 10f, ref v2, 0.3f, Mathf.Infinity, Time.deltaTime) && v1 == v2);
        float v3 = 0f, v4 = 0f;
        Check.That("mathf.SmoothDamp.maxSpeedDefaultsToDeltaTime", Mathf.SmoothDamp(0f, 10f, ref v3, 0.3f, 2f) == Mathf.SmoothDamp(0f, 10f, ref v4, 0.3f, 2f, Time.deltaTime) && v3 == v4);

        float height = 0f, heightVelocity = 0f, goal = 10f;
        bool passed = false;
        for (int i = 0; i < 60; ++i)
        {
            height = Mathf.SmoothDamp(height, goal, ref heightVelocity, 0.1f, Mathf.Infinity, 1f / 60f);
            if (height > goal)
                passed = true;
        }
        Check.That("mathf.SmoothDamp.60.passedTarget", passed);
        Check.That("mathf.SmoothDamp.60.value", height);
        Check.That("mathf.SmoothDamp.60.velocity", heightVelocity);

        float yaw = 350f, yawVelocity = 0f;
        Check.That("mathf.SmoothDampAngle.step", Mathf.SmoothDampAngle(yaw, 10f, ref yawVelocity, 0.2f, Mathf.Infinity, 0.02f));
        Check.That("mathf.SmoothDampAngle.stepVelocity", yawVelocity);
        for (int i = 0; i < 60; ++i)
            yaw = Mathf.SmoothDampAngle(yaw, 10f, ref yawVelocity, 0.1f, Mathf.Infinity, 1f / 60f);
        Check.That("mathf.SmoothDampAngle.60.value", yaw);
        float limitedYaw = 0f;
        Check.That("mathf.SmoothDampAngle.maxSpeed", Mathf.SmoothDampAngle(10f, -80f, ref limitedYaw, 0.5f, 30f, 0.1f));
        float a1 = 0f, a2 = 0f;
        Check.That("mathf.SmoothDampAngle.defaultsToDeltaTime", Mathf.SmoothDampAngle(350f, 10f, ref a1, 0.3f) == Mathf.SmoothDampAngle(350f, 10f, ref a2, 0.3f, Mathf.Infinity, Time.deltaTime) && a1 == a2);
        float a3 = 0f, a4 = 0f;
        Check.That("mathf.SmoothDampAngle.maxSpeedDefaultsToDeltaTime", Mathf.SmoothDampAngle(350f, 10f, ref a3, 0.3f, 2f) == Mathf.SmoothDampAngle(350f, 10f, ref a4, 0.3f, 2f, Time.deltaTime) && a3 == a4);
    }

    void Angles()
    {
        Check.That("mathf.DeltaAngle.across180", Mathf.DeltaAngle(170f, -170f));
        Check.That("mathf.DeltaAngle.backAcross180", Mathf.DeltaAngle(-170f, 170f));
        Check.That("mathf.DeltaAngle.half", Mathf.DeltaAngle(0f, 180f));
        Check.That("mathf.DeltaAngle.minusHalf", Mathf.DeltaAngle(0f, -180f));
        Check.That("mathf.DeltaAngle.turns", Mathf.DeltaAngle(10f, 730f));
        Check.That("mathf.DeltaAngle.shortWay", Mathf.DeltaAngle(0f, 190f));
        Check.That("mathf.LerpAngle", Mathf.LerpAngle(350f, 10f, 0.5f));
        Check.That("mathf.LerpAngle.back", Mathf.LerpAngle(10f, 350f, 0.25f));
        Check.That("mathf.LerpAngle.clamped", Mathf.LerpAngle(10f, 350f, 3f));
        Check.That("mathf.MoveTowardsAngle", Mathf.MoveTowardsAngle(350f, 10f, 5f));
        Check.That("mathf.MoveTowardsAngle.arrives", Mathf.MoveTowardsAngle(350f, 10f, 30f));
        Check.That("mathf.MoveTowardsAngle.back", Mathf.MoveTowardsAngle(10f, 350f, 5f));
    }

    // Calls into the engine.
    void Natives()
    {
        Check.That("mathf.NextPowerOfTwo.17", Mathf.NextPowerOfTwo(17));
        Check.That("mathf.NextPowerOfTwo.32", Mathf.NextPowerOfTwo(32));
        Check.That("mathf.NextPowerOfTwo.1", Mathf.NextPowerOfTwo(1));
        Check.That("mathf.ClosestPowerOfTwo.20", Mathf.ClosestPowerOfTwo(20));
        Check.That("mathf.ClosestPowerOfTwo.30", Mathf.ClosestPowerOfTwo(30));
        Check.That("mathf.IsPowerOfTwo.0", Mathf.IsPowerOfTwo(0));
        Check.That("mathf.IsPowerOfTwo.64", Mathf.IsPowerOfTwo(64));
        Check.That("mathf.IsPowerOfTwo.96", Mathf.IsPowerOfTwo(96));
        Check.That("mathf.GammaToLinearSpace.half", Mathf.GammaToLinearSpace(0.5f));
        Check.That("mathf.GammaToLinearSpace.dark", Mathf.GammaToLinearSpace(0.02f));
        Check.That("mathf.GammaToLinearSpace.one", Mathf.GammaToLinearSpace(1f));
        Check.That("mathf.LinearToGammaSpace", Mathf.LinearToGammaSpace(0.2f));
        Check.That("mathf.LinearToGammaSpace.dark", Mathf.LinearToGammaSpace(0.002f));
        Check.That("mathf.FloatToHalf.1", (int)Mathf.FloatToHalf(1f));
        Check.That("mathf.FloatToHalf.-2", (int)Mathf.FloatToHalf(-2f));
        Check.That("mathf.FloatToHalf.third", (int)Mathf.FloatToHalf(1f / 3f));
        Check.That("mathf.HalfToFloat.15360", Mathf.HalfToFloat(15360));
        Check.That("mathf.HalfToFloat.third", Mathf.HalfToFloat(0x3555));
        Check.That("mathf.PerlinNoise.repeats", Mathf.PerlinNoise(1.3f, 2.7f) == Mathf.PerlinNoise(1.3f, 2.7f));
        Check.That("mathf.PerlinNoise.varies", Mathf.PerlinNoise(1.3f, 2.7f) != Mathf.PerlinNoise(4.6f, 0.2f));
    }
}

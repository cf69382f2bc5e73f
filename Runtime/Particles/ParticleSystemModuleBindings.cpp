// The script calls of the module value types (ParticleSystem/ShapeModule and
// the others): each takes the system's wrapper first. Setters do nothing for
// a null or destroyed system, join the particle jobs, store the value
// unchanged and keep the system from its procedural run; getters do not
// join and give zero values for a missing system. Main thread.
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Mono/BindingConventions.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Serialization/NativeValueHandles.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModuleBindings.h"

#include <algorithm>
#include <iterator>

// ScriptMinMaxCurve holds object references, whose size follows the pointer size, so the layout is
// checked in builds with 8-byte pointers only; elsewhere the first operand makes the condition
// true. The script side passes a pointer to its own copy of the struct, so a field added, moved or
// resized here has to be matched there.
static_assert(sizeof(void*) != 8 || sizeof(ScriptMinMaxCurve) == 32, "the script curve value is 32 bytes");
static_assert(sizeof(void*) != 8 || sizeof(ScriptMinMaxGradient) == 56, "the script gradient value is 56 bytes");
// This check has no pointer-size condition and holds in each build. The burst calls below also use
// sizeof(ScriptBurst) as the element stride of the script array, so with another size the second
// burst would be read from the wrong offset.
static_assert(sizeof(ScriptBurst) == 8, "a script burst is 8 bytes");

namespace
{
// Turns the curve into a constant: a single key at time 0 that carries the value. Keys from an
// earlier mode are dropped.
void OneKey(AnimationCurve& curve, float value)
{
    // The resize leaves the key's contents undefined, so the key has to be assigned before
    // anything evaluates the curve.
    curve.ResizeUninitialized(1);
    curve.GetKey(0) = Keyframe(0.0f, value);
    // The key was written through a reference, which the curve cannot notice. Without this call an
    // evaluation could still use what was cached from the old keys.
    curve.InvalidateCache();
}

// A curve reference the mode needs but the value lacks keeps the old curve.
void CopyCurve(AnimationCurve& to, ScriptingObjectPtr from)
{
    if (from == nullptr)
        return;
    // A wrapper that has no native curve behind it counts as a missing reference too, so the old
    // curve also stays in that case.
    if (const AnimationCurve* c = static_cast<const AnimationCurve*>(Scripting::GetNativeHandlePtr(from)))
        to = *c;
}
} // namespace

// Splits the script value into the stored form: one or two shape curves and a common scalar that
// multiplies them. Each mode fills both parts in its own way, and MinMaxCurveToScript multiplies
// them back together for the constant modes.
void MinMaxCurveFromScript(MinMaxCurve& curve, const ScriptMinMaxCurve& value)
{
    // The mode is stored before the switch and without a range check. It is narrowed to 16 bits
    // here, while the switch tests the value as the script passed it.
    curve.minMaxState = int16_t(value.mode);
    switch (value.mode)
    {
    case kMMCScalar:
        // With both curves constant at 1 the scalar alone carries the value: constantMax 5 is
        // stored as key 1 and scalar 5. That is why the reader can return the scalar directly in
        // this mode.
        OneKey(curve.minCurve, 1.0f);
        OneKey(curve.maxCurve, 1.0f);
        curve.scalar = value.constantMax;
        break;
    case kMMCCurve:
        // This mode takes only the maximum curve from the script. The minimum curve is reset to a
        // constant 1, so no keys from an earlier mode stay behind in it.
        OneKey(curve.minCurve, 1.0f);
        CopyCurve(curve.maxCurve, value.curveMax);
        curve.scalar = value.curveScalar;
        break;
    case kMMCTwoCurves:
        // Both curves share one scalar, so their keys are relative to curveScalar. A reference
        // that is missing leaves that one curve as it was, while the scalar is replaced in any
        // case.
        CopyCurve(curve.minCurve, value.curveMin);
        CopyCurve(curve.maxCurve, value.curveMax);
        curve.scalar = value.curveScalar;
        break;
    // Takes the two-constants mode and any mode value that has no case of its own.
    default:
    {
        // The larger constant becomes the scalar and both constants are stored relative to it.
        // Constants 2 and 8 give scalar 8 and keys 0.25 and 1, which multiply back to 2 and 8.
        float s = std::max(value.constantMin, value.constantMax);
        // Keeps the divisions below away from zero and from a negative scalar. Constants -4 and -2
        // give scalar 0.001 and keys of about -4000 and -2000, which still multiply back to the
        // same values. The test is written as a negated >= so that a NaN scalar fails it as well
        // and becomes 0.001.
        if (!(s >= 0.001f))
            s = 0.001f;
        OneKey(curve.minCurve, value.constantMin / s);
        OneKey(curve.maxCurve, value.constantMax / s);
        curve.scalar = s;
        break;
    }
    }
    // Runs after the switch for each mode, once both curves and the scalar have their final
    // values. Calling it earlier would announce a half-written curve.
    curve.CurvesChanged();
}

// The reverse of MinMaxCurveFromScript, for constants only. The mode is written in each case; for
// the curve modes an error is logged and the other fields of the value stay as the caller passed
// them.
void MinMaxCurveToScript(const MinMaxCurve& curve, ScriptMinMaxCurve& value)
{
    value.mode = curve.minMaxState;
    if (curve.minMaxState == kMMCScalar)
    {
        // A single constant has no minimum, so zero is reported for it. The curve references and
        // curveScalar are not touched.
        value.constantMin = 0.0f;
        value.constantMax = curve.scalar;
    }
    else if (curve.minMaxState == kMMCTwoConstants)
    {
        // Undoes the split made when the constants were stored: a first key of 0.25 with scalar 8
        // gives back 2. Only the first key of each curve is read, which is enough because OneKey
        // left just one.
        value.constantMin = MinMaxCurve::FirstKeyValue(curve.minCurve) * curve.scalar;
        value.constantMax = MinMaxCurve::FirstKeyValue(curve.maxCurve) * curve.scalar;
    }
    else
        ErrorString("Reading particle curves from script is unsupported unless they are in constant mode");
}

namespace
{
// Converts four float channels to bytes. Values outside 0 to 1 are cut to that range, so brighter
// colours lose their excess here.
ColorRGBA32 ColorBytes(const float c[4])
{
    // Adding 0.5 before the truncating cast rounds to the nearest byte: 0.5 becomes 127.5, then
    // 128, and 1.0 becomes 255.5, then 255. The clamp has to come first, because casting a float
    // that does not fit the byte is undefined.
    auto byte = [](float v) { return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return ColorRGBA32(byte(c[0]), byte(c[1]), byte(c[2]), byte(c[3]));
}
// The reverse of ColorBytes, but not an exact one for values between the byte steps: 0.5 is stored
// as 128 and comes back as about 0.50196.
void ColorFloats(ColorRGBA32 c, float out[4])
{
    out[0] = float(c.r) / 255.0f;
    out[1] = float(c.g) / 255.0f;
    out[2] = float(c.b) / 255.0f;
    out[3] = float(c.a) / 255.0f;
}
// Follows the same rule as CopyCurve: a null reference, or a wrapper without a native gradient,
// leaves the old gradient in place.
void CopyGradient(Gradient& to, ScriptingObjectPtr from)
{
    if (from == nullptr)
        return;
    if (const Gradient* g = static_cast<const Gradient*>(Scripting::GetNativeHandlePtr(from)))
        to = *g;
}
} // namespace

// Writes only the fields that the chosen mode uses. Colours and gradients of the other modes keep
// their earlier contents, unlike MinMaxCurveFromScript, which resets unused curves to a constant.
// Colours are reduced to 8 bits per channel on the way in.
void MinMaxGradientFromScript(MinMaxGradient& gradient, const ScriptMinMaxGradient& value)
{
    gradient.minMaxState = int16_t(value.mode);
    switch (value.mode)
    {
    case kMMGColor:
        gradient.maxColor = ColorBytes(value.colorMax);
        break;
    case kMMGGradient:
        CopyGradient(gradient.maxGradient, value.gradientMax);
        break;
    case kMMGRandomBetweenTwoColors:
        gradient.minColor = ColorBytes(value.colorMin);
        gradient.maxColor = ColorBytes(value.colorMax);
        break;
    // Takes the mode with two gradients and any mode value without its own case. Each gradient is
    // replaced on its own, so one missing reference does not stop the other from being copied.
    default:
        CopyGradient(gradient.minGradient, value.gradientMin);
        CopyGradient(gradient.maxGradient, value.gradientMax);
        break;
    }
}

// Gives back the two colour modes only. In the single-colour mode colorMin stays as the caller
// passed it; in the gradient modes only the mode is written and an error is logged.
void MinMaxGradientToScript(const MinMaxGradient& gradient, ScriptMinMaxGradient& value)
{
    value.mode = gradient.minMaxState;
    if (gradient.minMaxState == kMMGColor)
        ColorFloats(gradient.maxColor, value.colorMax);
    else if (gradient.minMaxState == kMMGRandomBetweenTwoColors)
    {
        ColorFloats(gradient.minColor, value.colorMin);
        ColorFloats(gradient.maxColor, value.colorMax);
    }
    else
        ErrorString("Reading particle gradients from script is unsupported unless they are in constant mode");
}

// Packs the record's nine "set" switches into one mask, bit i for entry i of the array below.
// System_Internal_Emit passes the mask on with the particle, so that fields the script left alone
// can be told from fields it set to zero.
uint32_t ParticleEmitFlagsOf(const ScriptEmitRecord& r)
{
    // The order of this array is the bit order of the mask, so entries must not be moved without
    // changing the reader of the flags. A record with only the position and the start size set
    // gives bits 0 and 5, which is 1 + 32 = 33; the start lifetime alone gives 256.
    const bool set[9] = {r.positionSet,  r.velocitySet,   r.axisOfRotationSet, r.rotationSet,     r.angularVelocitySet,
                         r.startSizeSet, r.startColorSet, r.randomSeedSet,     r.startLifetimeSet};
    uint32_t flags = 0;
    for (int i = 0; i < 9; ++i)
        flags |= set[i] ? (1u << i) : 0u;
    return flags;
}

// Copies up to count bursts into the module's parallel arrays and returns how many were stored.
// With a length of 0 the bursts pointer is not read, so it may be null.
int SetParticleSystemBursts(EmissionModule& emission, const ScriptBurst* bursts, int64_t length, int count)
{
    // A negative count, or one beyond the array, means the whole array: with length 3, both -1 and
    // 10 become 3. A negative length is taken as 0.
    if (count < 0 || count > length)
        count = int(std::max<int64_t>(length, 0));
    // Bursts beyond the module's limit are dropped from the end without an error; the return value
    // tells how many were kept.
    count = std::min(count, int(EmissionModule::kMaxBursts));
    for (int i = 0; i < count; ++i)
    {
        emission.time[i] = bursts[i].time;
        emission.cnt[i] = bursts[i].minCount;
        emission.cntmax[i] = bursts[i].maxCount;
    }
    // The count is kept in one byte, so kMaxBursts must not exceed 255. Entries beyond the new
    // count are not cleared; Emission_GetBursts stops at the count and does not show them.
    emission.m_BurstCount = uint8_t(count);
    return count;
}

namespace
{
// The tolerant lookup: the caller gets null for a missing system and decides what to do. Required,
// below, is the strict counterpart that raises.
ParticleSystem* Target(ScriptingObjectPtr system)
{
    return ScriptBindings::ObjectArgument<ParticleSystem>(system);
}

// The common path of the module setters: find the system, join, let f write the value, then bring
// the run state up to date. f runs at most once, and not at all for a missing system, so it may
// use its argument without a check.
template <class F> void Store(ScriptingObjectPtr system, F f, bool stopsProcedural = true)
{
    ParticleSystem* ps = Target(system);
    if (ps == nullptr)
        return;
    // The join has to come before f: an update job that is still running may be reading the very
    // field that f changes.
    SyncParticleSystemJobs();
    f(*ps);
    ParticleSystemRunState& run = ps->GetRunState();
    if (stopsProcedural)
        run.proceduralInvalid = true;
    // Computed after f, because the answer may depend on the value just stored. Doing it first
    // would leave the flag describing the old settings.
    run.supportsProcedural = ps->ComputeSupportsProcedural();
}

// The plane and sub-emitter calls raise for a missing system.
ParticleSystem& Required(ScriptingObjectPtr system)
{
    ParticleSystem* ps = Target(system);
    // The code relies on the raise leaving this function, since the dereference below has no other
    // guard against null.
    if (ps == nullptr)
        Scripting::RaiseNullExceptionObject(system);
    return *ps;
}

// The slots of all kinds lie in one array, two for each kind, so the slot is kind * 2 + index:
// kind value 2 with index 1 is slot 5. Kind comes from the constants used by the calls below and
// is not checked; index comes from the script and is.
ScriptingObjectPtr ReadSubEmitter(ScriptingObjectPtr system, int kind, int index)
{
    ParticleSystem& ps = Required(system);
    // An index outside 0 and 1 raises. It must not reach the formula, where index 2 would land in
    // the first slot of the next kind.
    if (index < 0 || index > 1)
        Scripting::RaiseArgumentException("index");
    return ScriptBindings::WrapperFor(static_cast<ParticleSystem*>(ps.sub.subEmitters[kind * 2 + index]));
}

// Uses the same slot formula as ReadSubEmitter, so a set and a get with the same kind and index
// meet in the same slot.
void WriteSubEmitter(ScriptingObjectPtr system, int kind, int index, ScriptingObjectPtr sub)
{
    ParticleSystem& ps = Required(system);
    if (index < 0 || index > 1)
        Scripting::RaiseArgumentException("index");
    // Both argument checks come before the join, so a bad call raises without waiting for the jobs
    // and without changing anything.
    SyncParticleSystemJobs();
    // The slot keeps the instance ID of the sub-emitter and not a pointer to it, so it does not
    // own the other system.
    ps.sub.subEmitters[kind * 2 + index] = PPtr<ParticleSystem>(Scripting::GetInstanceIDFromScriptingWrapper(sub));
    // Recomputed after the slot is written. Unlike Store, this path does not touch
    // proceduralInvalid.
    ps.GetRunState().supportsProcedural = ps.ComputeSupportsProcedural();
}
} // namespace

// ---- the calls, by module

#define PS_ENABLED(Type, member)                                                                                       \
    bool Type##_GetEnabled(ScriptingObjectPtr s)                                                                       \
    {                                                                                                                  \
        ParticleSystem* ps = Target(s);                                                                                \
        return ps != nullptr && ps->member.GetEnabled();                                                               \
    }                                                                                                                  \
    void Type##_SetEnabled(ScriptingObjectPtr s, bool v)                                                               \
    {                                                                                                                  \
        Store(s, [&](ParticleSystem& p) { p.member.SetEnabled(v); });                                                  \
    }
// Generates a getter and a setter for a plain field, where field is the path from the system, such
// as shape.radius. The cast to T in the getter turns the stored type into the type the script
// sees. The names Type_GetName and Type_SetName must fit what CALLS pastes together in the table
// at the end.
#define PS_VALUE(Type, Name, T, field)                                                                                 \
    T Type##_Get##Name(ScriptingObjectPtr s)                                                                           \
    {                                                                                                                  \
        ParticleSystem* ps = Target(s);                                                                                \
        return ps != nullptr ? T(ps->field) : T();                                                                     \
    }                                                                                                                  \
    void Type##_Set##Name(ScriptingObjectPtr s, T v)                                                                   \
    {                                                                                                                  \
        Store(s, [&](ParticleSystem& p) { p.field = v; });                                                             \
    }
// Curves travel through a pointer because the value is a struct. The getter writes nothing when
// the system is missing, so the caller's value stays as it was; it also logs an error for the
// curve modes, as MinMaxCurveToScript does.
#define PS_CURVE(Type, Name, field)                                                                                    \
    void Type##_Get##Name(ScriptingObjectPtr s, ScriptMinMaxCurve* out)                                                \
    {                                                                                                                  \
        if (ParticleSystem* ps = Target(s))                                                                            \
            MinMaxCurveToScript(ps->field, *out);                                                                      \
    }                                                                                                                  \
    void Type##_Set##Name(ScriptingObjectPtr s, const ScriptMinMaxCurve* in)                                           \
    {                                                                                                                  \
        Store(s, [&](ParticleSystem& p) { MinMaxCurveFromScript(p.field, *in); });                                     \
    }
// The gradient version of PS_CURVE. Here too the getter leaves *out alone for a missing system.
#define PS_GRADIENT(Type, Name, field)                                                                                 \
    void Type##_Get##Name(ScriptingObjectPtr s, ScriptMinMaxGradient* out)                                             \
    {                                                                                                                  \
        if (ParticleSystem* ps = Target(s))                                                                            \
            MinMaxGradientToScript(ps->field, *out);                                                                   \
    }                                                                                                                  \
    void Type##_Set##Name(ScriptingObjectPtr s, const ScriptMinMaxGradient* in)                                        \
    {                                                                                                                  \
        Store(s, [&](ParticleSystem& p) { MinMaxGradientFromScript(p.field, *in); });                                  \
    }
// Unlike the curve and gradient getters, this one writes *out in both cases, with (0, 0) for a
// missing system. The setter stores the two ends as given and does not order them.
#define PS_RANGE(Type, field)                                                                                          \
    void Type##_INTERNAL_CALL_GetRange(ScriptingObjectPtr s, Vector2f* out)                                            \
    {                                                                                                                  \
        ParticleSystem* ps = Target(s);                                                                                \
        *out = ps != nullptr ? ps->field : Vector2f(0.0f, 0.0f);                                                       \
    }                                                                                                                  \
    void Type##_INTERNAL_CALL_SetRange(ScriptingObjectPtr s, const Vector2f* in)                                       \
    {                                                                                                                  \
        Store(s, [&](ParticleSystem& p) { p.field = *in; });                                                           \
    }

namespace
{
// ParticleSystem/EmissionModule
PS_ENABLED(Emission, emission)
PS_VALUE(Emission, Type, int, emission.m_Type)
PS_CURVE(Emission, Rate, emission.rate)
int Emission_GetBurstCount(ScriptingObjectPtr s)
{
    ParticleSystem* ps = Target(s);
    return ps != nullptr ? ps->emission.m_BurstCount : 0;
}
void Emission_SetBursts(ScriptingObjectPtr s, ScriptingArrayPtr bursts, int count)
{
    // A null array has length 0 here, which leads to a stored count of 0: passing null or an empty
    // array clears the bursts.
    const int64_t length = Scripting::GetArrayLengthSafe(bursts);
    // The address of element 0 is asked for only when there is such an element. The records are
    // then read as one contiguous block, which depends on the 8-byte size asserted at the top.
    const ScriptBurst* records =
        length > 0 ? static_cast<const ScriptBurst*>(Scripting::GetArrayElementPtr(bursts, 0, sizeof(ScriptBurst)))
                   : nullptr;
    Store(s, [&](ParticleSystem& p) { SetParticleSystemBursts(p.emission, records, length, count); });
}
// Fills the script's array from the front and returns how many bursts were written. With 4 bursts
// and an array of 3 it writes 3 and returns 3; with an array of 6 the last two elements keep their
// contents.
int Emission_GetBursts(ScriptingObjectPtr s, ScriptingArrayPtr bursts)
{
    ParticleSystem* ps = Target(s);
    if (ps == nullptr)
        return 0;
    // The smaller of the two counts bounds both sides, so the loop neither reads past the stored
    // bursts nor writes past the array. A null array gives 0.
    const int k = int(std::min<int64_t>(ps->emission.GetBurstCount(), Scripting::GetArrayLengthSafe(bursts)));
    for (int i = 0; i < k; ++i)
    {
        ScriptBurst* b =
            static_cast<ScriptBurst*>(Scripting::GetArrayElementPtr(bursts, size_t(i), sizeof(ScriptBurst)));
        *b = ScriptBurst{ps->emission.time[i], ps->emission.cnt[i], ps->emission.cntmax[i]};
    }
    return k;
}

// ParticleSystem/ShapeModule
PS_ENABLED(Shape, shape)
// Settings the mesh sources' cache was built from: the next emission
// resolves the mesh again.
#define PS_SHAPE_CACHE_VALUE(Name, T, field)                                                                           \
    T Shape_Get##Name(ScriptingObjectPtr s)                                                                            \
    {                                                                                                                  \
        ParticleSystem* ps = Target(s);                                                                                \
        return ps != nullptr ? T(ps->field) : T();                                                                     \
    }                                                                                                                  \
    void Shape_Set##Name(ScriptingObjectPtr s, T v)                                                                    \
    {                                                                                                                  \
        Store(s,                                                                                                       \
              [&](ParticleSystem& p)                                                                                   \
              {                                                                                                        \
                  p.field = v;                                                                                         \
                  p.shape.ClearResolvedMesh();                                                                         \
              });                                                                                                      \
    }
PS_SHAPE_CACHE_VALUE(ShapeType, int, shape.type)
PS_VALUE(Shape, RandomDirection, bool, shape.randomDirection)
PS_VALUE(Shape, Radius, float, shape.radius)
PS_VALUE(Shape, Angle, float, shape.angle)
PS_VALUE(Shape, Length, float, shape.length)
PS_VALUE(Shape, MeshShapeType, int, shape.placementMode)
PS_SHAPE_CACHE_VALUE(UseMeshMaterialIndex, bool, shape.m_UseMeshMaterialIndex)
PS_SHAPE_CACHE_VALUE(MeshMaterialIndex, int, shape.m_MeshMaterialIndex)
PS_SHAPE_CACHE_VALUE(UseMeshColors, bool, shape.m_UseMeshColors)
PS_VALUE(Shape, NormalOffset, float, shape.m_MeshNormalOffset)
PS_VALUE(Shape, Arc, float, shape.arc)
void Shape_INTERNAL_CALL_GetBox(ScriptingObjectPtr s, Vector3f* out)
{
    ParticleSystem* ps = Target(s);
    *out = ps != nullptr ? Vector3f(ps->shape.boxX, ps->shape.boxY, ps->shape.boxZ) : Vector3f(0.0f, 0.0f, 0.0f);
}
// The box is kept as three separate floats, so PS_VALUE does not fit. Writing all three inside one
// Store joins the jobs and refreshes the run state once.
void Shape_INTERNAL_CALL_SetBox(ScriptingObjectPtr s, const Vector3f* in)
{
    Store(s,
          [&](ParticleSystem& p)
          {
              p.shape.boxX = in->x;
              p.shape.boxY = in->y;
              p.shape.boxZ = in->z;
          });
}

// ParticleSystem/VelocityOverLifetimeModule
PS_ENABLED(Velocity, velocity)
PS_CURVE(Velocity, X, velocity.x)
PS_CURVE(Velocity, Y, velocity.y)
PS_CURVE(Velocity, Z, velocity.z)
PS_VALUE(Velocity, WorldSpace, bool, velocity.inWorldSpace)

// ParticleSystem/LimitVelocityOverLifetimeModule
PS_ENABLED(Limit, clampVelocity)
PS_CURVE(Limit, X, clampVelocity.x)
PS_CURVE(Limit, Y, clampVelocity.y)
PS_CURVE(Limit, Z, clampVelocity.z)
PS_CURVE(Limit, Magnitude, clampVelocity.magnitude)
PS_VALUE(Limit, Dampen, float, clampVelocity.dampen)
PS_VALUE(Limit, SeparateAxes, bool, clampVelocity.separateAxis)
PS_VALUE(Limit, WorldSpace, bool, clampVelocity.inWorldSpace)

// ParticleSystem/InheritVelocityModule
PS_ENABLED(Inherit, inheritVelocity)
PS_VALUE(Inherit, Mode, int, inheritVelocity.m_Mode)
PS_CURVE(Inherit, Curve, inheritVelocity.m_Curve)

// ParticleSystem/ForceOverLifetimeModule
PS_ENABLED(Force, force)
PS_CURVE(Force, X, force.x)
PS_CURVE(Force, Y, force.y)
PS_CURVE(Force, Z, force.z)
PS_VALUE(Force, WorldSpace, bool, force.inWorldSpace)
PS_VALUE(Force, Randomized, bool, force.randomizePerFrame)

// ParticleSystem/ColorOverLifetimeModule and ColorBySpeedModule
PS_ENABLED(Color, color)
PS_GRADIENT(Color, Color, color.gradient)
PS_ENABLED(ColorBySpeed, colorBySpeed)
PS_GRADIENT(ColorBySpeed, Color, colorBySpeed.gradient)
PS_RANGE(ColorBySpeed, colorBySpeed.range)

// ParticleSystem/SizeOverLifetimeModule and SizeBySpeedModule
PS_ENABLED(Size, size)
PS_CURVE(Size, Size, size.curve)
PS_ENABLED(SizeBySpeed, sizeBySpeed)
PS_CURVE(SizeBySpeed, Size, sizeBySpeed.curve)
PS_RANGE(SizeBySpeed, sizeBySpeed.range)

// ParticleSystem/TextureSheetAnimationModule
PS_ENABLED(Sheet, uv)
int Sheet_GetNumTilesX(ScriptingObjectPtr s)
{
    ParticleSystem* ps = Target(s);
    return ps != nullptr ? ps->uv.tilesX : 0;
}
void Sheet_SetNumTilesX(ScriptingObjectPtr s, int v)
{
    // The tile counts go through the module's own setter and not through the plain store of
    // PS_VALUE, so what that setter does with a value also applies to script calls.
    Store(s, [&](ParticleSystem& p) { p.uv.SetTilesX(v); });
}
int Sheet_GetNumTilesY(ScriptingObjectPtr s)
{
    ParticleSystem* ps = Target(s);
    return ps != nullptr ? ps->uv.tilesY : 0;
}
void Sheet_SetNumTilesY(ScriptingObjectPtr s, int v)
{
    Store(s, [&](ParticleSystem& p) { p.uv.SetTilesY(v); });
}
PS_VALUE(Sheet, AnimationType, int, uv.animationType)
PS_VALUE(Sheet, UseRandomRow, bool, uv.randomRow)
PS_CURVE(Sheet, FrameOverTime, uv.frameOverTime)
PS_VALUE(Sheet, RowIndex, int, uv.rowIndex)
int Sheet_GetCycleCount(ScriptingObjectPtr s)
{
    ParticleSystem* ps = Target(s);
    // Cycles are stored as a float although the script sees an int, so the value needs a checked
    // conversion on the way out.
    const float c = ps != nullptr ? ps->uv.cycles : 0.0f;
    // Casting a float that an int cannot hold is undefined. 2147483520 is the largest float below
    // 2 to the power of 31, so whatever passes this test fits. NaN fails both comparisons. 2.7 is
    // returned as 2, while 3e9 and NaN are returned as 0.
    return c > -2147483520.0f && c < 2147483520.0f ? int(c) : 0;
}
void Sheet_SetCycleCount(ScriptingObjectPtr s, int v)
{
    // A float holds whole numbers exactly up to 16777216. Beyond that the stored count may be
    // rounded: 16777217 reads back as 16777216.
    Store(s, [&](ParticleSystem& p) { p.uv.cycles = float(v); });
}

// ParticleSystem/RotationOverLifetimeModule and RotationBySpeedModule
PS_ENABLED(Rotation, rotation)
PS_CURVE(Rotation, X, rotation.x)
PS_CURVE(Rotation, Y, rotation.y)
PS_CURVE(Rotation, Z, rotation.curve)
PS_VALUE(Rotation, SeparateAxes, bool, rotation.separateAxes)
PS_ENABLED(RotationBySpeed, rotationBySpeed)
PS_CURVE(RotationBySpeed, X, rotationBySpeed.x)
PS_CURVE(RotationBySpeed, Y, rotationBySpeed.y)
PS_CURVE(RotationBySpeed, Z, rotationBySpeed.curve)
PS_VALUE(RotationBySpeed, SeparateAxes, bool, rotationBySpeed.separateAxes)
PS_RANGE(RotationBySpeed, rotationBySpeed.range)

// ParticleSystem/ExternalForcesModule
PS_ENABLED(External, externalForces)
PS_VALUE(External, Multiplier, float, externalForces.multiplier)

// ParticleSystem/CollisionModule
PS_ENABLED(Collision, collision)
PS_VALUE(Collision, Type, int, collision.type)
PS_VALUE(Collision, Mode, int, collision.collisionMode)
PS_CURVE(Collision, Dampen, collision.m_Dampen)
PS_CURVE(Collision, Bounce, collision.m_Bounce)
PS_CURVE(Collision, EnergyLoss, collision.m_EnergyLossOnCollision)
PS_VALUE(Collision, MinKillSpeed, float, collision.minKillSpeed)
PS_VALUE(Collision, CollidesWith, int, collision.collidesWith.m_Bits)
PS_VALUE(Collision, EnableDynamicColliders, bool, collision.collidesWithDynamic)
PS_VALUE(Collision, EnableInteriorCollisions, bool, collision.interiorCollisions)
PS_VALUE(Collision, MaxCollisionShapes, int, collision.maxCollisionShapes)
PS_VALUE(Collision, Quality, int, collision.quality)
PS_VALUE(Collision, VoxelSize, float, collision.voxelSize)
PS_VALUE(Collision, RadiusScale, float, collision.radiusScale)
PS_VALUE(Collision, UsesCollisionMessages, bool, collision.collisionMessages)
void Collision_SetPlane(ScriptingObjectPtr s, int index, ScriptingObjectPtr transform)
{
    ParticleSystem& ps = Required(s);
    SyncParticleSystemJobs();
    // The index is clamped and not rejected: -1 writes the first slot and an index that is too
    // large writes the last one. The sub-emitter calls differ here, as they raise. The slot keeps
    // the transform's instance ID.
    ps.collision.planes[std::clamp(index, 0, CollisionModule::kMaxPlanes - 1)] =
        PPtr<Transform>(Scripting::GetInstanceIDFromScriptingWrapper(transform));
    ps.GetRunState().proceduralInvalid = true;
}
ScriptingObjectPtr Collision_GetPlane(ScriptingObjectPtr s, int index)
{
    ParticleSystem& ps = Required(s);
    // Clamps in the same way as Collision_SetPlane, so a get with an out-of-range index returns
    // the plane that a set with that index stored.
    return ScriptBindings::WrapperFor(
        static_cast<Transform*>(ps.collision.planes[std::clamp(index, 0, CollisionModule::kMaxPlanes - 1)]));
}
int Collision_GetMaxPlaneCount()
{
    return CollisionModule::kMaxPlanes;
}

// ParticleSystem/SubEmittersModule
PS_ENABLED(Sub, sub)
void Sub_SetBirth(ScriptingObjectPtr s, int index, ScriptingObjectPtr sub)
{
    // The kind constant picks the pair of slots, and index picks one of the two inside it. The
    // collision and death calls below work the same way with their own constants.
    WriteSubEmitter(s, kParticleSubEmitterBirth, index, sub);
}
ScriptingObjectPtr Sub_GetBirth(ScriptingObjectPtr s, int index)
{
    return ReadSubEmitter(s, kParticleSubEmitterBirth, index);
}
void Sub_SetCollision(ScriptingObjectPtr s, int index, ScriptingObjectPtr sub)
{
    WriteSubEmitter(s, kParticleSubEmitterCollision, index, sub);
}
ScriptingObjectPtr Sub_GetCollision(ScriptingObjectPtr s, int index)
{
    return ReadSubEmitter(s, kParticleSubEmitterCollision, index);
}
void Sub_SetDeath(ScriptingObjectPtr s, int index, ScriptingObjectPtr sub)
{
    WriteSubEmitter(s, kParticleSubEmitterDeath, index, sub);
}
ScriptingObjectPtr Sub_GetDeath(ScriptingObjectPtr s, int index)
{
    return ReadSubEmitter(s, kParticleSubEmitterDeath, index);
}

// ParticleSystem::GetCollisionEvents through the extension class.
int Extensions_GetCollisionEvents(ScriptingObjectPtr s, ScriptingObjectPtr gameObject, ScriptingArrayPtr events)
{
    ParticleSystem* ps = Target(s);
    const int64_t capacity = Scripting::GetArrayLengthSafe(events);
    // An empty or null array has to be turned away here, because the address of its element 0 is
    // taken further down. The return value 0 means that no events were written.
    if (ps == nullptr || gameObject == nullptr || capacity <= 0)
        return 0;
    // Most getters above read settings and skip the join. This one reads results of the
    // simulation, which a running job could still be changing.
    SyncParticleSystemJobs();
    // Events are written straight into the script's array, so ParticleCollisionEventRecord must
    // have the size and layout of the array's elements. The capacity is 64-bit and is cut to 1 <<
    // 24, which is 16777216, before it is narrowed to int.
    return ps->GetCollisionEvents(Scripting::GetInstanceIDFromScriptingWrapper(gameObject),
                                  static_cast<ParticleCollisionEventRecord*>(
                                      Scripting::GetArrayElementPtr(events, 0, sizeof(ParticleCollisionEventRecord))),
                                  int(std::min<int64_t>(capacity, 1 << 24)));
}
int Extensions_GetSafeCollisionEventSize(ScriptingObjectPtr s)
{
    ParticleSystem* ps = Target(s);
    if (ps == nullptr)
        return 0;
    SyncParticleSystemJobs();
    // Counts the whole read buffer and does not filter by game object, unlike GetCollisionEvents,
    // which is asked about one object. A script can use the number to size its array before that
    // call.
    return int(ps->GetParticles().collisionEvents.ReadBuffer().size());
}

// ParticleSystem's own properties: a missing system raises; every call
// joins the jobs first.
ParticleSystem& Joined(ScriptingObjectPtr s)
{
    // The lookup comes first, so a missing system raises without waiting for the jobs. The
    // returned system can be read and written until update jobs are scheduled again.
    ParticleSystem& ps = Required(s);
    SyncParticleSystemJobs();
    return ps;
}
// Sets the same flag as Store, for the property setters that do not go through Store.
void Marked(ParticleSystem& ps)
{
    ps.GetRunState().proceduralInvalid = true;
}
// The marks argument decides whether a set also raises proceduralInvalid; supportsProcedural is
// recomputed with either choice. The getter joins as well, unlike the one made by PS_VALUE.
#define PS_PROPERTY(Name, T, field, marks)                                                                             \
    T System_get_##Name(ScriptingObjectPtr s)                                                                          \
    {                                                                                                                  \
        return T(Joined(s).field);                                                                                     \
    }                                                                                                                  \
    void System_set_##Name(ScriptingObjectPtr s, T v)                                                                  \
    {                                                                                                                  \
        ParticleSystem& ps = Joined(s);                                                                                \
        ps.field = v;                                                                                                  \
        if (marks)                                                                                                     \
            Marked(ps);                                                                                                \
        ps.GetRunState().supportsProcedural = ps.ComputeSupportsProcedural();                                          \
    }
// Reaches only the scalar of a curve, not its keys or its mode. For a curve stored from the
// constants 2 and 8 the getter returns 8, the larger one, because that is what became the scalar.
// Unlike PS_PROPERTY, the setter does not recompute supportsProcedural.
#define PS_SCALAR(Name, curve, marks)                                                                                  \
    float System_get_##Name(ScriptingObjectPtr s)                                                                      \
    {                                                                                                                  \
        return Joined(s).curve.scalar;                                                                                 \
    }                                                                                                                  \
    void System_set_##Name(ScriptingObjectPtr s, float v)                                                              \
    {                                                                                                                  \
        ParticleSystem& ps = Joined(s);                                                                                \
        ps.curve.SetScalar(v);                                                                                         \
        if (marks)                                                                                                     \
            Marked(ps);                                                                                                \
    }
// The last argument is marks: with false, a new start delay leaves proceduralInvalid as it is.
PS_SCALAR(startDelay, GetSettings().startDelay, false)
PS_PROPERTY(loop, bool, GetSettings().looping, false)
bool System_get_playOnAwake(ScriptingObjectPtr s)
{
    return Joined(s).GetSettings().playOnAwake;
}
void System_set_playOnAwake(ScriptingObjectPtr s, bool v)
{
    Joined(s).SetPlayOnAwake(v);
}
float System_get_duration(ScriptingObjectPtr s)
{
    // Read-only for scripts: the table at the end lists a getter for the duration and no setter.
    return Joined(s).GetSettings().lengthInSec;
}
PS_PROPERTY(playbackSpeed, float, GetSettings().speed, false)
bool System_get_enableEmission(ScriptingObjectPtr s)
{
    return Joined(s).emission.GetEnabled();
}
void System_set_enableEmission(ScriptingObjectPtr s, bool v)
{
    // Changes the same switch as Emission_SetEnabled, but a missing system raises here where the
    // module call returns quietly.
    ParticleSystem& ps = Joined(s);
    ps.emission.SetEnabled(v);
    Marked(ps);
}
// The marks differ within this list: the emission rate, start speed, start lifetime and gravity
// modifier raise proceduralInvalid, while the start size, start rotation, particle limit, scaling
// mode and random seed do not.
PS_SCALAR(emissionRate, emission.rate, true)
PS_SCALAR(startSpeed, initial.startSpeed, true)
PS_SCALAR(startSize, initial.startSize, false)
PS_SCALAR(startRotation, initial.startRotation, false)
PS_SCALAR(startLifetime, initial.startLifetime, true)
PS_PROPERTY(gravityModifier, float, initial.gravityModifier, true)
PS_PROPERTY(maxParticles, int, initial.maxNumParticles, false)
PS_PROPERTY(scalingMode, int, GetSettings().scalingMode, false)
PS_PROPERTY(randomSeed, uint32_t, GetSettings().randomSeed, false)
int System_get_simulationSpace(ScriptingObjectPtr s)
{
    // The script sees an enum where the settings hold a bool: 0 stands for particles that move
    // with the transform, and 1 for particles that do not.
    return Joined(s).GetSettings().moveWithTransform ? 0 : 1;
}
void System_set_simulationSpace(ScriptingObjectPtr s, int v)
{
    ParticleSystem& ps = Joined(s);
    // Only 0 turns on moving with the transform. Any other value counts as 1, so a set of 2 reads
    // back as 1.
    ps.GetSettings().moveWithTransform = v == 0;
    // Recomputed after the space has changed, because the old answer was worked out for the other
    // space.
    ps.GetRunState().supportsProcedural = ps.ComputeSupportsProcedural();
}
void System_INTERNAL_get_startColor(ScriptingObjectPtr s, ColorRGBAf* out)
{
    // Only maxColor is reported, whatever the mode of the start colour is. For a random choice
    // between two colours that is the second colour alone.
    const ColorRGBA32 c = Joined(s).initial.startColor.maxColor;
    *out = ColorRGBAf(float(c.r) / 255.0f, float(c.g) / 255.0f, float(c.b) / 255.0f, float(c.a) / 255.0f);
}
void System_INTERNAL_set_startColor(ScriptingObjectPtr s, const ColorRGBAf* in)
{
    // Rounds like ColorBytes: 0.5 becomes 128, and values outside 0 to 1 are clamped before the
    // cast.
    auto byte = [](float v) { return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    // Replaces maxColor only; minColor, the gradients and the mode of the start colour stay as
    // they were.
    Joined(s).initial.startColor.maxColor = ColorRGBA32(byte(in->r), byte(in->g), byte(in->b), byte(in->a));
}
void System_INTERNAL_get_startRotation3D(ScriptingObjectPtr s, Vector3f* out)
{
    // The z angle lives in startRotation, the same curve that the startRotation property reads and
    // writes, while x and y have curves of their own. Setting that property therefore changes only
    // z of what is returned here.
    const InitialModule& i = Joined(s).initial;
    *out = Vector3f(i.startRotationX.scalar, i.startRotationY.scalar, i.startRotation.scalar);
}
void System_INTERNAL_set_startRotation3D(ScriptingObjectPtr s, const Vector3f* in)
{
    InitialModule& i = Joined(s).initial;
    // Each axis sets just the scalar of its curve, as PS_SCALAR does. The z value goes to
    // startRotation, to match the getter.
    i.startRotationX.SetScalar(in->x);
    i.startRotationY.SetScalar(in->y);
    i.startRotation.SetScalar(in->z);
}
void System_Internal_Emit(ScriptingObjectPtr s, const ScriptEmitRecord* record, int count)
{
    ParticleSystem& ps = Joined(s);
    // Tested after the lookup, so a missing system raises even when there is nothing to emit. For
    // a count of 0 or less the record is not read.
    if (count <= 0)
        return;
    // The particle and its flags belong together: the record has a value in each field, and only
    // the flags tell which of them the script set.
    ps.EmitWithParameters(record->particle, ParticleEmitFlagsOf(*record), count);
}
void System_Internal_EmitOld(ScriptingObjectPtr s, const ParticleSystemParticle* record)
{
    // Hands over a complete particle without flags, in contrast to Internal_Emit, and emits it in
    // a single call without a count.
    Joined(s).EmitParticle(*record);
}
bool System_Internal_IsAlive(ScriptingObjectPtr s)
{
    // The join in Joined matters here, because whether the system is alive can depend on the
    // particles that the jobs are updating.
    return Joined(s).IsAlive();
}

// ParticleSystem/Particle: the drawn colour of a record (no job sync).
void Particle_INTERNAL_CALL_GetCurrentColor(ScriptingObjectPtr s, const ParticleSystemParticle* record,
                                            ColorRGBA32* out)
{
    const ParticleSystem& ps = Required(s);
    // Starts from the colour in the script's own copy of the particle, not from the system's live
    // particles. With both colour modules off, this is the result.
    ColorRGBA32 c = record->color;
    if (ps.color.GetEnabled())
        c = ps.color.ApplyToParticle(*record, c);
    // Colour by speed is given the result of colour over lifetime and not the record's colour, so
    // the two effects build on each other. Starting from record->color again would lose the first
    // one.
    if (ps.colorBySpeed.GetEnabled())
        c = ps.colorBySpeed.ApplyToParticle(*record, c);
    *out = c;
}

// ParticleCollisionEvent: the objects its instance IDs name (loaded when
// needed); the first only for colliders.
ScriptingObjectPtr Event_InstanceIDToCollider(int instanceID)
{
    Object* o = PPtr<Object>(instanceID);
    // The type test runs only for an object that was found. An ID that names no object, or an
    // object that is not a collider, gives null and no error.
    return o != nullptr && o->IsDerivedFrom(ClassIDType::kClassID_Collider) ? ScriptBindings::WrapperFor(o) : nullptr;
}
ScriptingObjectPtr Event_InstanceIDToColliderComponent(int instanceID)
{
    // Makes no type check, unlike the call above, so the wrapper can be for any kind of object
    // that the ID names.
    return ScriptBindings::WrapperFor(PPtr<Object>(instanceID));
}

// ParticleSystem/Particle: the drawn size of a record (no job sync).
float Particle_GetCurrentSize(ScriptingObjectPtr s, const ParticleSystemParticle* record)
{
    const ParticleSystem& ps = Required(s);
    // The same scheme as for the colour, with the record's size as the start. Here the modules
    // change the local variable in place, so the record itself is not altered.
    float size = record->size;
    if (ps.size.GetEnabled())
        ps.size.ApplyToParticle(*record, size);
    // Runs second and works on the size that size over lifetime has left in the variable.
    if (ps.sizeBySpeed.GetEnabled())
        ps.sizeBySpeed.ApplyToParticle(*record, size);
    return size;
}

// Builds one table row from a single method name: "ShapeModule", Shape and SetRadius give a script
// name ending in ParticleSystem/ShapeModule::SetRadius and the address of Shape_SetRadius. The
// name after the colons must equal the script's declaration exactly. The cast to a plain pointer
// drops the signature, so the compiler cannot notice when the parameters on the two sides differ.
#define CALL(Managed, Native, Method)                                                                                  \
    {                                                                                                                  \
        "QueltEngine.ParticleSystem/" Managed "::" #Method, reinterpret_cast<const void*>(&Native##_##Method)          \
    }
// Fits the pair of functions that PS_ENABLED generates.
#define CALLS_ENABLED(Managed, Native) CALL(Managed, Native, SetEnabled), CALL(Managed, Native, GetEnabled)
// Makes two rows and needs both a setter and a getter. A call without a counterpart, such as
// GetBurstCount or GetMaxPlaneCount, uses CALL directly.
#define CALLS(Managed, Native, Name) CALL(Managed, Native, Set##Name), CALL(Managed, Native, Get##Name)
// Connects script names with the functions above. A new call needs a row here as well as a
// function, since registration goes by this table alone. Renaming the Name argument of a generator
// macro changes the function name, and with it the script name that the row must carry.
const Scripting::InternalCallBinding kModuleInternalCalls[] = {
    CALLS_ENABLED("EmissionModule", Emission),
    CALLS("EmissionModule", Emission, Type),
    CALLS("EmissionModule", Emission, Rate),
    CALL("EmissionModule", Emission, GetBurstCount),
    CALLS("EmissionModule", Emission, Bursts),
    CALLS_ENABLED("ShapeModule", Shape),
    CALLS("ShapeModule", Shape, ShapeType),
    CALLS("ShapeModule", Shape, RandomDirection),
    CALLS("ShapeModule", Shape, Radius),
    CALLS("ShapeModule", Shape, Angle),
    CALLS("ShapeModule", Shape, Length),
    CALL("ShapeModule", Shape, INTERNAL_CALL_SetBox),
    CALL("ShapeModule", Shape, INTERNAL_CALL_GetBox),
    CALLS("ShapeModule", Shape, MeshShapeType),
    CALLS("ShapeModule", Shape, UseMeshMaterialIndex),
    CALLS("ShapeModule", Shape, MeshMaterialIndex),
    CALLS("ShapeModule", Shape, UseMeshColors),
    CALLS("ShapeModule", Shape, NormalOffset),
    CALLS("ShapeModule", Shape, Arc),
    CALLS_ENABLED("VelocityOverLifetimeModule", Velocity),
    CALLS("VelocityOverLifetimeModule", Velocity, X),
    CALLS("VelocityOverLifetimeModule", Velocity, Y),
    CALLS("VelocityOverLifetimeModule", Velocity, Z),
    CALLS("VelocityOverLifetimeModule", Velocity, WorldSpace),
    CALLS_ENABLED("LimitVelocityOverLifetimeModule", Limit),
    CALLS("LimitVelocityOverLifetimeModule", Limit, X),
    CALLS("LimitVelocityOverLifetimeModule", Limit, Y),
    CALLS("LimitVelocityOverLifetimeModule", Limit, Z),
    CALLS("LimitVelocityOverLifetimeModule", Limit, Magnitude),
    CALLS("LimitVelocityOverLifetimeModule", Limit, Dampen),
    CALLS("LimitVelocityOverLifetimeModule", Limit, SeparateAxes),
    CALLS("LimitVelocityOverLifetimeModule", Limit, WorldSpace),
    CALLS_ENABLED("InheritVelocityModule", Inherit),
    CALLS("InheritVelocityModule", Inherit, Mode),
    CALLS("InheritVelocityModule", Inherit, Curve),
    CALLS_ENABLED("ForceOverLifetimeModule", Force),
    CALLS("ForceOverLifetimeModule", Force, X),
    CALLS("ForceOverLifetimeModule", Force, Y),
    CALLS("ForceOverLifetimeModule", Force, Z),
    CALLS("ForceOverLifetimeModule", Force, WorldSpace),
    CALLS("ForceOverLifetimeModule", Force, Randomized),
    CALLS_ENABLED("ColorOverLifetimeModule", Color),
    CALLS("ColorOverLifetimeModule", Color, Color),
    CALLS_ENABLED("ColorBySpeedModule", ColorBySpeed),
    CALLS("ColorBySpeedModule", ColorBySpeed, Color),
    CALL("ColorBySpeedModule", ColorBySpeed, INTERNAL_CALL_SetRange),
    CALL("ColorBySpeedModule", ColorBySpeed, INTERNAL_CALL_GetRange),
    CALLS_ENABLED("SizeOverLifetimeModule", Size),
    CALLS("SizeOverLifetimeModule", Size, Size),
    CALLS_ENABLED("SizeBySpeedModule", SizeBySpeed),
    CALLS("SizeBySpeedModule", SizeBySpeed, Size),
    CALL("SizeBySpeedModule", SizeBySpeed, INTERNAL_CALL_SetRange),
    CALL("SizeBySpeedModule", SizeBySpeed, INTERNAL_CALL_GetRange),
    CALLS_ENABLED("RotationOverLifetimeModule", Rotation),
    CALLS("RotationOverLifetimeModule", Rotation, X),
    CALLS("RotationOverLifetimeModule", Rotation, Y),
    CALLS("RotationOverLifetimeModule", Rotation, Z),
    CALLS("RotationOverLifetimeModule", Rotation, SeparateAxes),
    CALLS_ENABLED("RotationBySpeedModule", RotationBySpeed),
    CALLS("RotationBySpeedModule", RotationBySpeed, X),
    CALLS("RotationBySpeedModule", RotationBySpeed, Y),
    CALLS("RotationBySpeedModule", RotationBySpeed, Z),
    CALLS("RotationBySpeedModule", RotationBySpeed, SeparateAxes),
    CALL("RotationBySpeedModule", RotationBySpeed, INTERNAL_CALL_SetRange),
    CALL("RotationBySpeedModule", RotationBySpeed, INTERNAL_CALL_GetRange),
    CALLS_ENABLED("ExternalForcesModule", External),
    CALLS("ExternalForcesModule", External, Multiplier),
    CALLS_ENABLED("CollisionModule", Collision),
    CALLS("CollisionModule", Collision, Type),
    CALLS("CollisionModule", Collision, Mode),
    CALLS("CollisionModule", Collision, Dampen),
    CALLS("CollisionModule", Collision, Bounce),
    CALLS("CollisionModule", Collision, EnergyLoss),
    CALLS("CollisionModule", Collision, MinKillSpeed),
    CALLS("CollisionModule", Collision, CollidesWith),
    CALLS("CollisionModule", Collision, EnableDynamicColliders),
    CALLS("CollisionModule", Collision, EnableInteriorCollisions),
    CALLS("CollisionModule", Collision, MaxCollisionShapes),
    CALLS("CollisionModule", Collision, Quality),
    CALLS("CollisionModule", Collision, VoxelSize),
    CALLS("CollisionModule", Collision, RadiusScale),
    CALLS("CollisionModule", Collision, UsesCollisionMessages),
    CALLS("CollisionModule", Collision, Plane),
    CALL("CollisionModule", Collision, GetMaxPlaneCount),
    CALLS_ENABLED("SubEmittersModule", Sub),
    CALLS("SubEmittersModule", Sub, Birth),
    CALLS("SubEmittersModule", Sub, Collision),
    CALLS("SubEmittersModule", Sub, Death),
    CALLS_ENABLED("TextureSheetAnimationModule", Sheet),
    CALLS("TextureSheetAnimationModule", Sheet, NumTilesX),
    CALLS("TextureSheetAnimationModule", Sheet, NumTilesY),
    CALLS("TextureSheetAnimationModule", Sheet, AnimationType),
    CALLS("TextureSheetAnimationModule", Sheet, UseRandomRow),
    CALLS("TextureSheetAnimationModule", Sheet, FrameOverTime),
    CALLS("TextureSheetAnimationModule", Sheet, CycleCount),
    CALLS("TextureSheetAnimationModule", Sheet, RowIndex),
#define SYSTEM(Method)                                                                                                 \
    {                                                                                                                  \
        "QueltEngine.ParticleSystem::" #Method, reinterpret_cast<const void*>(&System_##Method)                        \
    }
#define SYSTEM_PROPERTY(Name) SYSTEM(get_##Name), SYSTEM(set_##Name)
    {"QueltEngine.ParticleSystem/Particle::GetCurrentSize", reinterpret_cast<const void*>(&Particle_GetCurrentSize)},
    {"QueltEngine.ParticleSystem/Particle::INTERNAL_CALL_GetCurrentColor",
     reinterpret_cast<const void*>(&Particle_INTERNAL_CALL_GetCurrentColor)},
    SYSTEM_PROPERTY(startDelay),
    SYSTEM_PROPERTY(loop),
    SYSTEM_PROPERTY(playOnAwake),
    SYSTEM(get_duration),
    SYSTEM_PROPERTY(playbackSpeed),
    SYSTEM_PROPERTY(enableEmission),
    SYSTEM_PROPERTY(emissionRate),
    SYSTEM_PROPERTY(startSpeed),
    SYSTEM_PROPERTY(startSize),
    SYSTEM(INTERNAL_get_startColor),
    SYSTEM(INTERNAL_set_startColor),
    SYSTEM_PROPERTY(startRotation),
    SYSTEM(INTERNAL_get_startRotation3D),
    SYSTEM(INTERNAL_set_startRotation3D),
    SYSTEM_PROPERTY(startLifetime),
    SYSTEM_PROPERTY(gravityModifier),
    SYSTEM_PROPERTY(maxParticles),
    SYSTEM_PROPERTY(simulationSpace),
    SYSTEM_PROPERTY(scalingMode),
    SYSTEM_PROPERTY(randomSeed),
    SYSTEM(Internal_IsAlive),
    SYSTEM(Internal_EmitOld),
    SYSTEM(Internal_Emit),
#undef SYSTEM_PROPERTY
#undef SYSTEM
    {"QueltEngine.ParticleCollisionEvent::InstanceIDToCollider",
     reinterpret_cast<const void*>(&Event_InstanceIDToCollider)},
    {"QueltEngine.ParticleCollisionEvent::InstanceIDToColliderComponent",
     reinterpret_cast<const void*>(&Event_InstanceIDToColliderComponent)},
    {"QueltEngine.ParticleSystemExtensionsImpl::GetCollisionEvents",
     reinterpret_cast<const void*>(&Extensions_GetCollisionEvents)},
    {"QueltEngine.ParticleSystemExtensionsImpl::GetSafeCollisionEventSize",
     reinterpret_cast<const void*>(&Extensions_GetSafeCollisionEventSize)},
};
#undef CALLS
#undef CALLS_ENABLED
#undef CALL
} // namespace

// Hands over the whole table at once. It has to run before a script makes the first of these
// calls, because the runtime finds the native functions through this registration.
void RegisterParticleSystemModuleInternalCalls()
{
    Scripting::RegisterInternalCalls(kModuleInternalCalls);
}

// Counts rows after macro expansion, so one CALLS or SYSTEM_PROPERTY entry counts as two. The
// result is fixed at compile time.
size_t GetParticleSystemModuleInternalCallCount()
{
    return std::size(kModuleInternalCalls);
}

// Precondition: i is below GetParticleSystemModuleInternalCallCount(), as the index is not
// checked. The returned text is a string literal from the table, so the caller must not free it
// and it stays valid for the whole run.
const char* GetParticleSystemModuleInternalCallName(size_t i)
{
    return kModuleInternalCalls[i].name;
}

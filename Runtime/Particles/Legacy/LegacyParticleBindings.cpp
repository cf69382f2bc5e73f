// The script calls of the legacy particle components. Every call checks its
// object first; the array setters check their array before that.
#include "Runtime/Mono/BindingConventions.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Particles/Legacy/LegacyParticles.h"
#include "Runtime/Particles/Legacy/ParticleRenderer.h"
#include "Runtime/ScriptBindings/ModuleClassCaches.h"

#include <algorithm>
#include <iterator>

namespace
{
// T is named at each use because it cannot be deduced from the argument. The qualified call
// reaches the shared helper; an unqualified one would find this template again and recurse.
template <class T> T& Self(ScriptingObjectPtr self)
{
    return ScriptBindings::Self<T>(self);
}

// Lower bound for the clamped emitter setters: -3 becomes 0 and 2.5 stays 2.5. A NaN compares
// false and so passes through unchanged.
inline float NonNegative(float v)
{
    return v < 0.0f ? 0.0f : v;
}

// ---- ParticleEmitter
int ParticleEmitter_get_emit(ScriptingObjectPtr self)
{
    // Booleans cross the script boundary as int: the getters convert with Boolean and the setters
    // test the incoming value against zero, so 2 counts as true.
    return ScriptBindings::Boolean(Self<ParticleEmitter>(self).GetEmit());
}
void ParticleEmitter_set_emit(ScriptingObjectPtr self, int value)
{
    Self<ParticleEmitter>(self).SetEmit(value != 0);
}
// Stamps out a getter and setter pair for one float field. The pasted name is both the field and
// the call suffix, so renaming a field renames its call. Only the setter clamps: a negative value
// that reached the field another way is returned as it is. Each setter looks at its own value
// alone, so a minimum above its maximum is stored.
#define EMITTER_CLAMPED(name)                                                                                          \
    float ParticleEmitter_get_##name(ScriptingObjectPtr self)                                                          \
    {                                                                                                                  \
        return Self<ParticleEmitter>(self).name;                                                                       \
    }                                                                                                                  \
    void ParticleEmitter_set_##name(ScriptingObjectPtr self, float value)                                              \
    {                                                                                                                  \
        Self<ParticleEmitter>(self).name = NonNegative(value);                                                         \
    }
EMITTER_CLAMPED(minSize)
EMITTER_CLAMPED(maxSize)
EMITTER_CLAMPED(minEnergy)
EMITTER_CLAMPED(maxEnergy)
EMITTER_CLAMPED(minEmission)
EMITTER_CLAMPED(maxEmission)
EMITTER_CLAMPED(rndAngularVelocity)
#undef EMITTER_CLAMPED
#define EMITTER_FLOAT(name)                                                                                            \
    float ParticleEmitter_get_##name(ScriptingObjectPtr self)                                                          \
    {                                                                                                                  \
        return Self<ParticleEmitter>(self).name;                                                                       \
    }                                                                                                                  \
    void ParticleEmitter_set_##name(ScriptingObjectPtr self, float value)                                              \
    {                                                                                                                  \
        Self<ParticleEmitter>(self).name = value;                                                                      \
    }
EMITTER_FLOAT(emitterVelocityScale)
EMITTER_FLOAT(angularVelocity)
#undef EMITTER_FLOAT
#define EMITTER_VECTOR(name)                                                                                           \
    void ParticleEmitter_INTERNAL_get_##name(ScriptingObjectPtr self, Vector3f* out)                                   \
    {                                                                                                                  \
        ScriptBindings::WriteOut(out, Self<ParticleEmitter>(self).name);                                               \
    }                                                                                                                  \
    void ParticleEmitter_INTERNAL_set_##name(ScriptingObjectPtr self, const Vector3f* value)                           \
    {                                                                                                                  \
        Self<ParticleEmitter>(self).name = *value;                                                                     \
    }
EMITTER_VECTOR(worldVelocity)
EMITTER_VECTOR(localVelocity)
EMITTER_VECTOR(rndVelocity)
#undef EMITTER_VECTOR
int ParticleEmitter_get_useWorldSpace(ScriptingObjectPtr self)
{
    return ScriptBindings::Boolean(Self<ParticleEmitter>(self).GetUseWorldSpace());
}
void ParticleEmitter_set_useWorldSpace(ScriptingObjectPtr self, int value)
{
    Self<ParticleEmitter>(self).SetUseWorldSpace(value != 0);
}
int ParticleEmitter_get_rndRotation(ScriptingObjectPtr self)
{
    return ScriptBindings::Boolean(Self<ParticleEmitter>(self).rndRotation);
}
void ParticleEmitter_set_rndRotation(ScriptingObjectPtr self, int value)
{
    Self<ParticleEmitter>(self).rndRotation = value != 0;
}

// The module's class cache, rebuilt with every assembly reload.
ScriptingClassPtr ParticleClass()
{
    return GetLegacyParticlesClassCache().particle;
}

// Returns a copy of the emitter's particles, so edits to the elements change nothing in the
// emitter until the array goes back through set_particles. Null comes back when the cache has no
// particle class or the allocation fails; an emitter without particles gives an empty array
// instead.
ScriptingArrayPtr ParticleEmitter_get_particles(ScriptingObjectPtr self)
{
    ParticleEmitter& emitter = Self<ParticleEmitter>(self);
    ScriptingClassPtr klass = ParticleClass();
    if (klass == nullptr)
        return nullptr;
    const int count = int(emitter.GetParticles().size());
    ScriptingArrayPtr array = Scripting::NewManagedArray(klass, int(sizeof(ManagedParticle)), size_t(count));
    if (array == nullptr)
        return nullptr;
    // Fills the managed storage in place from element 0, with no buffer between. This relies on
    // ManagedParticle having the layout of the script struct, since its sizeof is the element size
    // given at the allocation.
    emitter.ReadParticles(
        static_cast<ManagedParticle*>(Scripting::GetArrayElementPtr(array, 0, sizeof(ManagedParticle))), 0, count);
    return array;
}
// A null array is accepted and treated as an empty one: WriteParticles then gets a null pointer
// with a count of 0. The colour and tile setters raise for null instead, which is why the length
// is read here with GetArrayLengthSafe.
void ParticleEmitter_set_particles(ScriptingObjectPtr self, ScriptingArrayPtr values)
{
    ParticleEmitter& emitter = Self<ParticleEmitter>(self);
    const int64_t length = Scripting::GetArrayLengthSafe(values);
    // The minimum is taken in 64 bits before narrowing; casting a length of 4294967297 directly
    // would give 1. The cap is one above the limit, so an array that is too long arrives as
    // kMaxLegacyParticleCount + 1 and can be told from one that is exactly full.
    const int count = int(std::min<int64_t>(length, int64_t(kMaxLegacyParticleCount) + 1));
    emitter.WriteParticles(values != nullptr ? static_cast<const ManagedParticle*>(
                                                   Scripting::GetArrayElementPtr(values, 0, sizeof(ManagedParticle)))
                                             : nullptr,
                           values != nullptr ? count : 0);
}
int ParticleEmitter_get_particleCount(ScriptingObjectPtr self)
{
    return int(Self<ParticleEmitter>(self).GetParticles().size());
}
void ParticleEmitter_INTERNAL_CALL_ClearParticles(ScriptingObjectPtr self)
{
    Self<ParticleEmitter>(self).ClearParticles();
}
// Resets the emitter positions before emitting, so that EmitParticles works from the reset
// positions; with the two calls swapped it would work from the old ones. The count is passed on as
// given.
void ParticleEmitter_Emit2(ScriptingObjectPtr self, int count)
{
    ParticleEmitter& emitter = Self<ParticleEmitter>(self);
    emitter.ResetEmitterPositions();
    emitter.EmitParticles(count, 0.0f);
}
// The argument block of Emit3, read straight from the caller's memory, so the order and types of
// the fields are a contract with the script side. With 4-byte floats, position starts at byte 0,
// velocity at 12, size at 24, energy at 28, color at 32, rotation at 48 and angularVelocity at 52.
struct EmissionRecord
{
    Vector3f position;
    Vector3f velocity;
    float size;
    float energy;
    float color[4];
    float rotation;
    float angularVelocity;
};
// 3 + 3 + 1 + 1 + 4 + 1 + 1 floats make 14, and 14 times 4 bytes is 56. The check catches an
// added, removed or padded field, but not two fields swapped, such as size and energy.
static_assert(sizeof(EmissionRecord) == 56, "the emission record is 14 floats");
// Emits one particle whose whole state comes from the record. Unlike Emit2 it leaves the emitter
// positions alone, since the position is supplied by the caller.
void ParticleEmitter_Emit3(ScriptingObjectPtr self, const EmissionRecord* e)
{
    ParticleEmitter& emitter = Self<ParticleEmitter>(self);
    ColorRGBA32 color;
    color.SetFromColorRGBAf(ColorRGBAf(e->color[0], e->color[1], e->color[2], e->color[3]));
    emitter.EmitParticle(e->position, e->velocity, e->size, e->energy, color, e->rotation, e->angularVelocity);
}
void ParticleEmitter_Simulate(ScriptingObjectPtr self, float deltaTime)
{
    Self<ParticleEmitter>(self).UpdateEmitter(deltaTime);
}
int ParticleEmitter_get_enabled(ScriptingObjectPtr self)
{
    return ScriptBindings::Boolean(Self<ParticleEmitter>(self).GetEnabled());
}
void ParticleEmitter_set_enabled(ScriptingObjectPtr self, int value)
{
    Self<ParticleEmitter>(self).SetEnabled(value != 0);
}

// ---- ParticleAnimator
int ParticleAnimator_get_doesAnimateColor(ScriptingObjectPtr self)
{
    return ScriptBindings::Boolean(Self<ParticleAnimator>(self).doesAnimateColor);
}
void ParticleAnimator_set_doesAnimateColor(ScriptingObjectPtr self, int value)
{
    Self<ParticleAnimator>(self).doesAnimateColor = value != 0;
}
// Vectors cross by pointer in both directions: the getter returns nothing and fills out, the
// setter copies from value. Components are stored as given, negative ones included. The INTERNAL_
// part belongs to the registered call name and must stay in step with the table below.
#define ANIMATOR_VECTOR(name)                                                                                          \
    void ParticleAnimator_INTERNAL_get_##name(ScriptingObjectPtr self, Vector3f* out)                                  \
    {                                                                                                                  \
        ScriptBindings::WriteOut(out, Self<ParticleAnimator>(self).name);                                              \
    }                                                                                                                  \
    void ParticleAnimator_INTERNAL_set_##name(ScriptingObjectPtr self, const Vector3f* value)                          \
    {                                                                                                                  \
        Self<ParticleAnimator>(self).name = *value;                                                                    \
    }
ANIMATOR_VECTOR(worldRotationAxis)
ANIMATOR_VECTOR(localRotationAxis)
ANIMATOR_VECTOR(rndForce)
ANIMATOR_VECTOR(force)
#undef ANIMATOR_VECTOR
#define ANIMATOR_FLOAT(name)                                                                                           \
    float ParticleAnimator_get_##name(ScriptingObjectPtr self)                                                         \
    {                                                                                                                  \
        return Self<ParticleAnimator>(self).name;                                                                      \
    }                                                                                                                  \
    void ParticleAnimator_set_##name(ScriptingObjectPtr self, float value)                                             \
    {                                                                                                                  \
        Self<ParticleAnimator>(self).name = value;                                                                     \
    }
ANIMATOR_FLOAT(sizeGrow)
ANIMATOR_FLOAT(damping)
#undef ANIMATOR_FLOAT
int ParticleAnimator_get_autodestruct(ScriptingObjectPtr self)
{
    return ScriptBindings::Boolean(Self<ParticleAnimator>(self).autodestructState != 0);
}
void ParticleAnimator_set_autodestruct(ScriptingObjectPtr self, int value)
{
    // Only 0 or 1 is written, while the getter reports any state other than 0 as true. A state of
    // 2 that a script reads and writes back therefore becomes 1.
    Self<ParticleAnimator>(self).autodestructState = value != 0 ? 1 : 0;
}
ScriptingArrayPtr ParticleAnimator_get_colorAnimation(ScriptingObjectPtr self)
{
    ParticleAnimator& animator = Self<ParticleAnimator>(self);
    // The 5 here, in the allocation, in the copy and in the setter's length check must agree:
    // GetColorAnimation is given no count. The array returned is a copy, so edits reach the
    // animator only through set_colorAnimation.
    ColorRGBAf colors[5];
    animator.GetColorAnimation(colors);
    ScriptingArrayPtr array = Scripting::NewManagedArray(GetCoreScriptingClasses().Color, int(sizeof(ColorRGBAf)), 5);
    if (array == nullptr)
        return nullptr;
    std::copy(colors, colors + 5,
              static_cast<ColorRGBAf*>(Scripting::GetArrayElementPtr(array, 0, sizeof(ColorRGBAf))));
    return array;
}
// The array is checked for null before the object is resolved, so a null array raises first even
// when the object is gone too. These checks and the length check all come before the write, so a
// rejected array leaves the keys as they were.
void ParticleAnimator_set_colorAnimation(ScriptingObjectPtr self, ScriptingArrayPtr values)
{
    Scripting::RaiseIfNull(values);
    ParticleAnimator& animator = Self<ParticleAnimator>(self);
    // Exactly five: 4 and 6 both raise. There is no return after the raise, so the code relies on
    // RaiseQueltException not coming back; otherwise a shorter array would be read past its end.
    // The leading space is part of the text the tests compare.
    if (Scripting::GetArrayLength(values) != 5)
        Scripting::RaiseQueltException(" Array needs to contain exactly 5 Colors for colorAnimation.");
    animator.SetColorAnimation(
        static_cast<const ColorRGBAf*>(Scripting::GetArrayElementPtr(values, 0, sizeof(ColorRGBAf))));
}

// ---- ParticleRenderer
int ParticleRenderer_get_particleRenderMode(ScriptingObjectPtr self)
{
    return Self<ParticleRenderer>(self).stretchParticles;
}
void ParticleRenderer_set_particleRenderMode(ScriptingObjectPtr self, int value)
{
    Self<ParticleRenderer>(self).stretchParticles = value;
}
// Unlike the emitter's size, energy and emission setters, these store negative values as given.
#define RENDERER_FLOAT(name)                                                                                           \
    float ParticleRenderer_get_##name(ScriptingObjectPtr self)                                                         \
    {                                                                                                                  \
        return Self<ParticleRenderer>(self).name;                                                                      \
    }                                                                                                                  \
    void ParticleRenderer_set_##name(ScriptingObjectPtr self, float value)                                             \
    {                                                                                                                  \
        Self<ParticleRenderer>(self).name = value;                                                                     \
    }
RENDERER_FLOAT(lengthScale)
RENDERER_FLOAT(velocityScale)
RENDERER_FLOAT(cameraVelocityScale)
RENDERER_FLOAT(maxParticleSize)
#undef RENDERER_FLOAT
int ParticleRenderer_get_uvAnimationXTile(ScriptingObjectPtr self)
{
    return Self<ParticleRenderer>(self).GetUVAnimation().xTile;
}
// The uvAnimation values are read from GetUVAnimation but written through setters of their own.
// Writing to the struct directly would bypass whatever those setters do on a change.
void ParticleRenderer_set_uvAnimationXTile(ScriptingObjectPtr self, int value)
{
    Self<ParticleRenderer>(self).SetUVAnimationXTile(value);
}
int ParticleRenderer_get_uvAnimationYTile(ScriptingObjectPtr self)
{
    return Self<ParticleRenderer>(self).GetUVAnimation().yTile;
}
void ParticleRenderer_set_uvAnimationYTile(ScriptingObjectPtr self, int value)
{
    Self<ParticleRenderer>(self).SetUVAnimationYTile(value);
}
float ParticleRenderer_get_uvAnimationCycles(ScriptingObjectPtr self)
{
    return Self<ParticleRenderer>(self).GetUVAnimation().cycles;
}
void ParticleRenderer_set_uvAnimationCycles(ScriptingObjectPtr self, float value)
{
    Self<ParticleRenderer>(self).SetUVAnimationCycles(value);
}
ScriptingArrayPtr ParticleRenderer_get_uvTiles(ScriptingObjectPtr self)
{
    ParticleRenderer& renderer = Self<ParticleRenderer>(self);
    const int count = renderer.GetUVFrameCount();
    ScriptingArrayPtr array =
        Scripting::NewManagedArray(GetCoreScriptingClasses().Rect, int(sizeof(Rectf)), size_t(count));
    if (array == nullptr)
        return nullptr;
    // With no frames there is no element 0 to point at, so the copy is skipped and the empty array
    // is returned. Null is kept for a failed allocation.
    if (count > 0)
        std::copy(renderer.GetUVFrames(), renderer.GetUVFrames() + count,
                  static_cast<Rectf*>(Scripting::GetArrayElementPtr(array, 0, sizeof(Rectf))));
    return array;
}
// Checks in the same order as set_colorAnimation: the array for null, then the object. There is no
// required length, and an empty array passes a count of 0.
void ParticleRenderer_set_uvTiles(ScriptingObjectPtr self, ScriptingArrayPtr values)
{
    Scripting::RaiseIfNull(values);
    ParticleRenderer& renderer = Self<ParticleRenderer>(self);
    // The cap of 1 << 20 is 1048576 frames, applied in 64 bits so that the later cast to int
    // cannot overflow. Longer arrays are cut without an exception: of 1048577 rects the last is
    // dropped.
    const int64_t count = std::min<int64_t>(Scripting::GetArrayLength(values), 1 << 20);
    renderer.SetUVFrames(static_cast<const Rectf*>(Scripting::GetArrayElementPtr(values, 0, sizeof(Rectf))),
                         int(count));
}

// One argument yields both halves of a row: get_emit becomes the string
// "QueltEngine.ParticleEmitter::get_emit" and the address of ParticleEmitter_get_emit, so a name
// without a function does not compile. The cast to const void* drops the signature, so the
// compiler cannot tell whether the parameters match the script declaration.
#define EMITTER_CALL(name)                                                                                             \
    {                                                                                                                  \
        "QueltEngine.ParticleEmitter::" #name, reinterpret_cast<const void*>(&ParticleEmitter_##name)                  \
    }
#define ANIMATOR_CALL(name)                                                                                            \
    {                                                                                                                  \
        "QueltEngine.ParticleAnimator::" #name, reinterpret_cast<const void*>(&ParticleAnimator_##name)                \
    }
#define RENDERER_CALL(name)                                                                                            \
    {                                                                                                                  \
        "QueltEngine.ParticleRenderer::" #name, reinterpret_cast<const void*>(&ParticleRenderer_##name)                \
    }
// The order of the rows counts, because the test compares it with the checked-in name list. A new
// call needs a row here, a row in that list, and the new total in the assertion below and in the
// test.
const Scripting::InternalCallBinding kLegacyInternalCalls[] = {
    EMITTER_CALL(get_emit),
    EMITTER_CALL(set_emit),
    EMITTER_CALL(get_minSize),
    EMITTER_CALL(set_minSize),
    EMITTER_CALL(get_maxSize),
    EMITTER_CALL(set_maxSize),
    EMITTER_CALL(get_minEnergy),
    EMITTER_CALL(set_minEnergy),
    EMITTER_CALL(get_maxEnergy),
    EMITTER_CALL(set_maxEnergy),
    EMITTER_CALL(get_minEmission),
    EMITTER_CALL(set_minEmission),
    EMITTER_CALL(get_maxEmission),
    EMITTER_CALL(set_maxEmission),
    EMITTER_CALL(get_emitterVelocityScale),
    EMITTER_CALL(set_emitterVelocityScale),
    EMITTER_CALL(INTERNAL_get_worldVelocity),
    EMITTER_CALL(INTERNAL_set_worldVelocity),
    EMITTER_CALL(INTERNAL_get_localVelocity),
    EMITTER_CALL(INTERNAL_set_localVelocity),
    EMITTER_CALL(INTERNAL_get_rndVelocity),
    EMITTER_CALL(INTERNAL_set_rndVelocity),
    EMITTER_CALL(get_useWorldSpace),
    EMITTER_CALL(set_useWorldSpace),
    EMITTER_CALL(get_rndRotation),
    EMITTER_CALL(set_rndRotation),
    EMITTER_CALL(get_angularVelocity),
    EMITTER_CALL(set_angularVelocity),
    EMITTER_CALL(get_rndAngularVelocity),
    EMITTER_CALL(set_rndAngularVelocity),
    EMITTER_CALL(get_particles),
    EMITTER_CALL(set_particles),
    EMITTER_CALL(get_particleCount),
    EMITTER_CALL(INTERNAL_CALL_ClearParticles),
    EMITTER_CALL(Emit2),
    EMITTER_CALL(Emit3),
    EMITTER_CALL(Simulate),
    EMITTER_CALL(get_enabled),
    EMITTER_CALL(set_enabled),
    ANIMATOR_CALL(get_doesAnimateColor),
    ANIMATOR_CALL(set_doesAnimateColor),
    ANIMATOR_CALL(INTERNAL_get_worldRotationAxis),
    ANIMATOR_CALL(INTERNAL_set_worldRotationAxis),
    ANIMATOR_CALL(INTERNAL_get_localRotationAxis),
    ANIMATOR_CALL(INTERNAL_set_localRotationAxis),
    ANIMATOR_CALL(get_sizeGrow),
    ANIMATOR_CALL(set_sizeGrow),
    ANIMATOR_CALL(INTERNAL_get_rndForce),
    ANIMATOR_CALL(INTERNAL_set_rndForce),
    ANIMATOR_CALL(INTERNAL_get_force),
    ANIMATOR_CALL(INTERNAL_set_force),
    ANIMATOR_CALL(get_damping),
    ANIMATOR_CALL(set_damping),
    ANIMATOR_CALL(get_autodestruct),
    ANIMATOR_CALL(set_autodestruct),
    ANIMATOR_CALL(get_colorAnimation),
    ANIMATOR_CALL(set_colorAnimation),
    RENDERER_CALL(get_particleRenderMode),
    RENDERER_CALL(set_particleRenderMode),
    RENDERER_CALL(get_lengthScale),
    RENDERER_CALL(set_lengthScale),
    RENDERER_CALL(get_velocityScale),
    RENDERER_CALL(set_velocityScale),
    RENDERER_CALL(get_cameraVelocityScale),
    RENDERER_CALL(set_cameraVelocityScale),
    RENDERER_CALL(get_maxParticleSize),
    RENDERER_CALL(set_maxParticleSize),
    RENDERER_CALL(get_uvAnimationXTile),
    RENDERER_CALL(set_uvAnimationXTile),
    RENDERER_CALL(get_uvAnimationYTile),
    RENDERER_CALL(set_uvAnimationYTile),
    RENDERER_CALL(get_uvAnimationCycles),
    RENDERER_CALL(set_uvAnimationCycles),
    RENDERER_CALL(get_uvTiles),
    RENDERER_CALL(set_uvTiles),
};
#undef EMITTER_CALL
#undef ANIMATOR_CALL
#undef RENDERER_CALL
// 39 emitter, 18 animator and 18 renderer rows make 75, so a lost or doubled row stops the build.
static_assert(std::size(kLegacyInternalCalls) == 75, "the legacy particles register 75 calls");
} // namespace

// Must run before a script makes any of these calls. The table has static storage, so its rows
// stay valid afterwards. The test fixture runs this before each of its tests, so repeated
// registration has to keep working.
void RegisterParticlesLegacyInternalCalls()
{
    Scripting::RegisterInternalCalls(kLegacyInternalCalls);
}

size_t GetParticlesLegacyInternalCallCount()
{
    return std::size(kLegacyInternalCalls);
}

// The caller keeps i below GetParticlesLegacyInternalCallCount(). The pointer goes to a string
// literal, so it stays valid for the life of the program and must not be freed.
const char* GetParticlesLegacyInternalCallName(size_t i)
{
    return kLegacyInternalCalls[i].name;
}

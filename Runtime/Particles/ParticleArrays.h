#pragma once
// The live particles of one system as a structure of arrays: one column per
// attribute, all of the particle count's length, the optional ones only once
// a setting asks for them. Owned by its particle system and shared with the
// geometry jobs through an atomic reference count; written by one thread at
// a time (the system's update, or the main thread after it was joined).

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Particles/ParticleSystemState.h"

#include <atomic>
#include <cstdint>
#include <utility>

// The particle record scripts read, write and emit: 112 little-endian bytes.
struct ParticleSystemParticle
{
    Vector3f position;
    Vector3f velocity;
    Vector3f animatedVelocity;
    Vector3f emitterVelocity;
    Vector3f axisOfRotation;
    Vector3f rotation;
    Vector3f angularVelocity;
    float size;
    ColorRGBA32 color;
    uint32_t randomSeed;
    float lifetime;      // remaining, in seconds
    float startLifetime; // in seconds
    float emitAccumulator[2];
};
static_assert(sizeof(ParticleSystemParticle) == 112, "the script particle record is 112 bytes");
static_assert(offsetof(ParticleSystemParticle, color) == 88 && offsetof(ParticleSystemParticle, lifetime) == 96,
              "the script particle record's layout is fixed");

// One particle collision of a step, world space.
struct ParticleCollisionEvent
{
    Vector3f intersection;
    Vector3f normal;
    Vector3f velocity; // before the collision response
    int32_t colliderInstanceID;
    int32_t receiverInstanceID;
};

// The 40-byte record scripts receive.
struct ParticleCollisionEventRecord
{
    Vector3f intersection;
    Vector3f normal;
    Vector3f velocity;
    int32_t colliderInstanceID;
};
static_assert(sizeof(ParticleCollisionEventRecord) == 40, "the script collision event record is 40 bytes");

// The step appends to the write buffer; after a flip, messages and script
// queries read the events of the step just finished from the other one.
struct ParticleCollisionEventBuffers
{
    dynamic_array<ParticleCollisionEvent> buffers[2];
    int writeIndex = 0;

    void AddEvent(const ParticleCollisionEvent& e) { buffers[writeIndex].push_back(e); }
    void Flip()
    {
        writeIndex = (writeIndex + 1) % 2;
        buffers[writeIndex].clear_dealloc();
    }
    void SortEvents();
    void Free()
    {
        buffers[0].clear_dealloc();
        buffers[1].clear_dealloc();
    }
    const dynamic_array<ParticleCollisionEvent>& ReadBuffer() const { return buffers[1 - writeIndex]; }
    const dynamic_array<ParticleCollisionEvent>& WriteBuffer() const { return buffers[writeIndex]; }
};

class ParticleArrays
{
public:
    static constexpr int kMaxEmitAccumulators = 2;

    ParticleArrays();

    size_t array_size() const { return position.size(); }
    void Reserve(size_t n);
    void Resize(size_t n);

    void EnableAxisOfRotation();
    void EnableAngularVelocity();
    void Enable3DRotation();
    void EnableEmitterVelocity();
    void SetNumEmitAccumulators(int k);
    void SetUsesCollisionEvents(bool flag)
    {
        if (flag == usesCollisionEvents)
            return;
        usesCollisionEvents = flag;
        if (!flag)
            collisionEvents.Free();
    }
    bool GetUsesCollisionEvents() const { return usesCollisionEvents; }

    void CopyParticle(size_t to, size_t from);
    void SwapParticles(size_t i, size_t j);
    void AppendFrom(const ParticleArrays& source, size_t at, bool withAxis, bool withAccumulators);
    void AddFromRecords(const ParticleSystemParticle* records, size_t n, const Vector3f& emitterVelocity);
    void WriteRecords(const ParticleSystemParticle* records, size_t n);
    void ReadRecords(ParticleSystemParticle* records, size_t n) const;

    void AddReference() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // True when this was the last reference; the caller then destroys it.
    bool Release() { return m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1; }
    int GetReferenceCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    dynamic_array<Vector3f> position;
    dynamic_array<Vector3f> velocity;
    dynamic_array<Vector3f> animatedVelocity;
    dynamic_array<Vector3f> emitterVelocity;
    dynamic_array<Vector3f> axisOfRotation;
    dynamic_array<float> rotationX, rotationY, rotationZ;
    dynamic_array<float> angularVelocityX, angularVelocityY, angularVelocityZ;
    dynamic_array<float> size;
    dynamic_array<ColorRGBA32> color;
    dynamic_array<uint32_t> seed;
    dynamic_array<float> agePercent;
    dynamic_array<float> invStartLifetime;
    dynamic_array<float> emitAccumulator[kMaxEmitAccumulators];

    ParticleCollisionEventBuffers collisionEvents;
    bool usesCollisionEvents = false;
    bool usesAxisOfRotation = false;
    bool usesAngularVelocity = false;
    bool uses3DRotation = false;
    bool usesEmitterVelocity = false;
    int numEmitAccumulators = 0;

private:
    std::atomic<int> m_RefCount{1};
};

// Position and total velocity of one particle in world space.
std::pair<Vector3f, Vector3f> GetWorldPositionAndVelocity(const ParticleMainSettings& settings,
                                                          const ParticleSystemState& state,
                                                          const ParticleArrays& particles, size_t index);

// Removes particle index (the last one takes its place) after asking each
// death sub-emitter of the state whether the particle's death emits.
void KillParticle(const ParticleMainSettings& settings, ParticleSystemState& state, ParticleArrays& particles,
                  size_t index, size_t& count);
// Asks each sub-emitter of the list (kind 1 collision, 2 death) whether the
// event of particle index emits, queued during a prepared update, else at
// once.
void EmitFromEventSubEmitters(const ParticleMainSettings& settings, ParticleSystemState& state,
                              const ParticleArrays& particles, size_t index, int kind,
                              const dynamic_array<ParticleDeathSubEmitter>& list);

// (matrix, converted): identity and false when a == b, else m1 when a is
// set and m2 when not.
std::pair<Matrix4x4f, bool> SelectConversionMatrix(bool a, bool b, const Matrix4x4f& m1, const Matrix4x4f& m2);
// The pair for a conversion and its way back: (m1, m2) when a is set, (m2,
// m1) when not, both identity and converted false when a == b.
struct ConversionMatrices
{
    Matrix4x4f there;
    Matrix4x4f back;
    bool converted;
};
ConversionMatrices SelectConversionMatrices(bool a, bool b, const Matrix4x4f& m1, const Matrix4x4f& m2);

inline size_t RoundUpTo64(size_t n)
{
    return (n + 63) & ~size_t(63);
}

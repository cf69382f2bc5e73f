/*
 * Keeps particles as parallel columns, where one index means the same particle in each column, and
 * moves those rows in, out and around. Optional columns take part only while their flag or count
 * says so, and the enabling functions size and fill them to match the rows already there. Records
 * are unpacked into the columns and packed again, with age held as a percentage and the start
 * lifetime as its inverse. A dying particle first triggers its sub-emitters, while its row is
 * still intact, and then has that row overwritten by the last one.
 */
#include "Runtime/Particles/ParticleArrays.h"

#include "Runtime/Particles/EmissionModule.h"
#include "Runtime/Particles/ParticleSystemState.h"

#include <algorithm>
#include <utility>

namespace
{
// Calls f on every present column.
template <class Arrays, class F> void ForEachPresentColumn(Arrays& p, F f)
{
    // Reserve, Resize, CopyParticle and SwapParticles all go through this list, so a new column
    // has to be added here or its rows fall out of step with the others. A column whose flag is
    // off is passed over and may have any length, so it must not be indexed. The X and Y angular
    // velocities need two flags, spin and 3D rotation.
    f(p.position);
    f(p.velocity);
    f(p.animatedVelocity);
    if (p.usesEmitterVelocity)
        f(p.emitterVelocity);
    if (p.usesAxisOfRotation)
        f(p.axisOfRotation);
    if (p.uses3DRotation)
    {
        f(p.rotationX);
        f(p.rotationY);
    }
    f(p.rotationZ);
    if (p.usesAngularVelocity)
    {
        if (p.uses3DRotation)
        {
            f(p.angularVelocityX);
            f(p.angularVelocityY);
        }
        f(p.angularVelocityZ);
    }
    f(p.size);
    f(p.color);
    f(p.seed);
    f(p.agePercent);
    f(p.invStartLifetime);
    for (int i = 0; i < p.numEmitAccumulators; ++i)
        f(p.emitAccumulator[i]);
}

template <class T> void SizeAndFill(dynamic_array<T>& column, size_t n, const T& value)
{
    // The fill covers the old rows as well as new ones, so enabling a column a second time resets
    // its values.
    column.resize_uninitialized(n);
    std::fill(column.begin(), column.end(), value);
}
} // namespace

// Each column is given the particle memory label explicitly, and the accumulator array needs one
// initializer per element for the same reason.
ParticleArrays::ParticleArrays()
    : position(kMemParticles), velocity(kMemParticles), animatedVelocity(kMemParticles), emitterVelocity(kMemParticles),
      axisOfRotation(kMemParticles), rotationX(kMemParticles), rotationY(kMemParticles), rotationZ(kMemParticles),
      angularVelocityX(kMemParticles), angularVelocityY(kMemParticles), angularVelocityZ(kMemParticles),
      size(kMemParticles), color(kMemParticles), seed(kMemParticles), agePercent(kMemParticles),
      invStartLifetime(kMemParticles), emitAccumulator{dynamic_array<float>(kMemParticles),
                                                       dynamic_array<float>(kMemParticles)}
{
}

void ParticleArrays::Reserve(size_t n)
{
    ForEachPresentColumn(*this, [n](auto& column) { column.reserve(n); });
}

void ParticleArrays::Resize(size_t n)
{
    // Nothing here gives added rows a value; the caller must write each present column for them,
    // as AddFromRecords does.
    ForEachPresentColumn(*this, [n](auto& column) { column.resize_uninitialized(n); });
}

void ParticleArrays::EnableAxisOfRotation()
{
    usesAxisOfRotation = true;
    // Existing particles get the Y axis, since a zero vector would not define an axis to rotate
    // about.
    SizeAndFill(axisOfRotation, array_size(), Vector3f(0.0f, 1.0f, 0.0f));
}

void ParticleArrays::EnableAngularVelocity()
{
    usesAngularVelocity = true;
    const size_t n = array_size();
    // X and Y are sized only under 3D rotation. If that is turned on later, Enable3DRotation calls
    // back here, so either order of enabling ends with all three columns.
    if (uses3DRotation)
    {
        SizeAndFill(angularVelocityX, n, 0.0f);
        SizeAndFill(angularVelocityY, n, 0.0f);
    }
    SizeAndFill(angularVelocityZ, n, 0.0f);
}

void ParticleArrays::Enable3DRotation()
{
    uses3DRotation = true;
    SizeAndFill(rotationX, array_size(), 0.0f);
    SizeAndFill(rotationY, array_size(), 0.0f);
    // The 3D flag is already set at this point, which is what makes the call size the X and Y
    // columns too.
    if (usesAngularVelocity)
        EnableAngularVelocity();
}

void ParticleArrays::EnableEmitterVelocity()
{
    usesEmitterVelocity = true;
    SizeAndFill(emitterVelocity, array_size(), Vector3f(0.0f, 0.0f, 0.0f));
}

void ParticleArrays::SetNumEmitAccumulators(int k)
{
    k = std::clamp(k, 0, kMaxEmitAccumulators);
    // Only columns that were not in use are filled: going from 1 to 2 zeroes the second and keeps
    // the first. Lowering the count just takes columns out of use, and raising it again zeroes
    // them.
    for (int i = numEmitAccumulators; i < k; ++i)
        SizeAndFill(emitAccumulator[i], array_size(), 0.0f);
    numEmitAccumulators = k;
}

void ParticleArrays::CopyParticle(size_t to, size_t from)
{
    // The source row stays as it was, and the number of rows does not change.
    ForEachPresentColumn(*this, [to, from](auto& column) { column[to] = column[from]; });
}

void ParticleArrays::SwapParticles(size_t i, size_t j)
{
    ForEachPresentColumn(*this, [i, j](auto& column) { std::swap(column[i], column[j]); });
}

// Copies all rows of source to the rows starting at index at. The destination must already have
// room for them, because nothing is resized here. This object's flags choose the optional columns,
// so source must hold those columns too, with as many rows.
void ParticleArrays::AppendFrom(const ParticleArrays& source, size_t at, bool withAxis, bool withAccumulators)
{
    const size_t n = source.array_size();
    auto copy = [n, at](const auto& from, auto& to) { std::copy(from.begin(), from.begin() + n, to.begin() + at); };
    copy(source.position, position);
    copy(source.velocity, velocity);
    copy(source.animatedVelocity, animatedVelocity);
    copy(source.rotationZ, rotationZ);
    copy(source.size, size);
    copy(source.color, color);
    copy(source.seed, seed);
    copy(source.agePercent, agePercent);
    copy(source.invStartLifetime, invStartLifetime);
    if (usesEmitterVelocity)
        copy(source.emitterVelocity, emitterVelocity);
    if (uses3DRotation)
    {
        copy(source.rotationX, rotationX);
        copy(source.rotationY, rotationY);
    }
    if (usesAngularVelocity)
    {
        if (uses3DRotation)
        {
            copy(source.angularVelocityX, angularVelocityX);
            copy(source.angularVelocityY, angularVelocityY);
        }
        copy(source.angularVelocityZ, angularVelocityZ);
    }
    // With withAxis or withAccumulators false, the new rows of those columns are left for the
    // caller to fill.
    if (withAxis && usesAxisOfRotation)
        copy(source.axisOfRotation, axisOfRotation);
    if (withAccumulators)
        for (int i = 0; i < numEmitAccumulators; ++i)
            copy(source.emitAccumulator[i], emitAccumulator[i]);
}

void ParticleArrays::AddFromRecords(const ParticleSystemParticle* records, size_t n, const Vector3f& emitter)
{
    const size_t first = array_size();
    // Reserving first lets the resize use room that is already there. Rows before first keep their
    // values, and the loop writes only from first onward.
    Reserve(RoundUpTo64(first + n));
    Resize(first + n);
    for (size_t k = 0; k < n; ++k)
    {
        const ParticleSystemParticle& r = records[k];
        const size_t q = first + k;
        position[q] = r.position;
        velocity[q] = r.velocity;
        // New particles start without animated velocity and with zero accumulators, and take their
        // emitter velocity from the argument. WriteRecords takes all three from the record
        // instead.
        animatedVelocity[q] = Vector3f(0.0f, 0.0f, 0.0f);
        // A start lifetime of 0 gives age 0, as WriteRecords does.
        agePercent[q] = r.startLifetime == 0.0f ? 0.0f : (r.startLifetime - r.lifetime) / r.startLifetime * 100.0f;
        // With a start lifetime of 4 and 1 remaining, the age is (4 - 1) / 4 * 100 = 75 and the
        // inverse is 0.25. A start lifetime of 0 stores infinity here, which ReadRecords turns
        // back into 0.
        invStartLifetime[q] = 1.0f / r.startLifetime;
        size[q] = r.size;
        rotationZ[q] = r.rotation.z;
        if (uses3DRotation)
        {
            rotationX[q] = r.rotation.x;
            rotationY[q] = r.rotation.y;
        }
        if (usesAngularVelocity)
        {
            angularVelocityZ[q] = r.angularVelocity.z;
            if (uses3DRotation)
            {
                angularVelocityX[q] = r.angularVelocity.x;
                angularVelocityY[q] = r.angularVelocity.y;
            }
        }
        if (usesEmitterVelocity)
            emitterVelocity[q] = emitter;
        color[q] = r.color;
        seed[q] = r.randomSeed;
        if (usesAxisOfRotation)
            axisOfRotation[q] = r.axisOfRotation;
        for (int i = 0; i < numEmitAccumulators; ++i)
            emitAccumulator[i][q] = 0.0f;
    }
}

void ParticleArrays::WriteRecords(const ParticleSystemParticle* records, size_t n)
{
    // Overwrites existing rows only: records beyond the current row count are ignored, and rows
    // beyond n keep their values.
    n = std::min(n, array_size());
    for (size_t k = 0; k < n; ++k)
    {
        const ParticleSystemParticle& r = records[k];
        position[k] = r.position;
        velocity[k] = r.velocity;
        animatedVelocity[k] = r.animatedVelocity;
        if (usesAxisOfRotation)
            axisOfRotation[k] = r.axisOfRotation;
        rotationZ[k] = r.rotation.z;
        if (uses3DRotation)
        {
            rotationX[k] = r.rotation.x;
            rotationY[k] = r.rotation.y;
        }
        if (usesAngularVelocity)
        {
            angularVelocityZ[k] = r.angularVelocity.z;
            if (uses3DRotation)
            {
                angularVelocityX[k] = r.angularVelocity.x;
                angularVelocityY[k] = r.angularVelocity.y;
            }
        }
        if (usesEmitterVelocity)
            emitterVelocity[k] = r.emitterVelocity;
        size[k] = r.size;
        color[k] = r.color;
        seed[k] = r.randomSeed;
        agePercent[k] = r.startLifetime == 0.0f ? 0.0f : (r.startLifetime - r.lifetime) / r.startLifetime * 100.0f;
        invStartLifetime[k] = 1.0f / r.startLifetime;
        for (int i = 0; i < numEmitAccumulators; ++i)
            emitAccumulator[i][k] = r.emitAccumulator[i];
    }
}

void ParticleArrays::ReadRecords(ParticleSystemParticle* records, size_t n) const
{
    // Entries of records past the row count are left untouched, so the caller must not take them
    // for particles.
    n = std::min(n, array_size());
    for (size_t k = 0; k < n; ++k)
    {
        ParticleSystemParticle& r = records[k];
        r.position = position[k];
        r.velocity = velocity[k];
        r.animatedVelocity = animatedVelocity[k];
        r.emitterVelocity = usesEmitterVelocity ? emitterVelocity[k] : Vector3f(0.0f, 0.0f, 0.0f);
        // Without this column the record keeps the axis it came with, and the same holds for
        // angular velocity below. Emitter velocity, X and Y rotation and unused accumulators are
        // set to zero instead.
        if (usesAxisOfRotation)
            r.axisOfRotation = axisOfRotation[k];
        r.rotation.x = uses3DRotation ? rotationX[k] : 0.0f;
        r.rotation.y = uses3DRotation ? rotationY[k] : 0.0f;
        r.rotation.z = rotationZ[k];
        if (usesAngularVelocity)
        {
            r.angularVelocity.x = uses3DRotation ? angularVelocityX[k] : 0.0f;
            r.angularVelocity.y = uses3DRotation ? angularVelocityY[k] : 0.0f;
            r.angularVelocity.z = angularVelocityZ[k];
        }
        r.size = size[k];
        r.color = color[k];
        r.randomSeed = seed[k];
        // Undoes the stored form: age 75 with inverse 0.25 gives (1 - 0.75) / 0.25 = 1 remaining,
        // and 1 / 0.25 = 4 in total. Rounding may change the last digits.
        r.lifetime = (1.0f - agePercent[k] * 0.01f) / invStartLifetime[k];
        r.startLifetime = 1.0f / invStartLifetime[k];
        for (int i = 0; i < kMaxEmitAccumulators; ++i)
            r.emitAccumulator[i] = i < numEmitAccumulators ? emitAccumulator[i][k] : 0.0f;
    }
}

std::pair<Vector3f, Vector3f> GetWorldPositionAndVelocity(const ParticleMainSettings& settings,
                                                          const ParticleSystemState& state,
                                                          const ParticleArrays& particles, size_t index)
{
    Vector3f p = particles.position[index];
    // The movement a particle shows is the sum of both velocities, so both go through the matrix
    // together.
    Vector3f v = particles.velocity[index] + particles.animatedVelocity[index];
    if (settings.moveWithTransform)
    {
        // Particles that move with the transform are stored in its local space. The position takes
        // the translation as well, while the velocity, being a direction, must not. Otherwise the
        // stored values are returned as they are.
        p = state.localToWorld.MultiplyPoint3(p);
        v = state.localToWorld.MultiplyVector3(v);
    }
    return {p, v};
}

void EmitFromEventSubEmitters(const ParticleMainSettings& settings, ParticleSystemState& state,
                              const ParticleArrays& particles, size_t index, int kind,
                              const dynamic_array<ParticleDeathSubEmitter>& list)
{
    for (size_t i = 0; i < list.size(); ++i)
    {
        const ParticleDeathSubEmitter& sub = list[i];
        // An entry needs both an emission and a generator to produce a count; others are skipped
        // but still use up their index.
        if (!sub.emission || !sub.generator)
            continue;
        const std::pair<Vector3f, Vector3f> pv = GetWorldPositionAndVelocity(settings, state, particles, index);
        // A fresh carry for each entry keeps fractions left from earlier events out of this count.
        ParticleEmissionTiming carry;
        const std::pair<int, int> counts =
            sub.emission->CalculateEmission(carry, *sub.generator, pv.second, 0.0f, 0.0001f, 0.0001f, 1.0f);
        if (counts.first <= 0)
            continue;
        ParticleEmitRequest request;
        // Read after CalculateEmission, so the request carries the timing that belongs to its
        // counts.
        request.emissionInterval = carry.interval;
        request.fractionCarried = carry.fraction;
        request.position = pv.first;
        request.velocity = pv.second;
        request.kind = kind;
        // The position in the list, skipped entries included, which together with kind identifies
        // the sub-emitter when a queued request is handled later.
        request.subEmitterIndex = int(i);
        request.numToEmit = counts.first;
        request.numToEmitFromRate = counts.second;
        request.timeStep = 0.0001f;
        request.emissionTime = 0.0001f;
        request.age = 0.0f;
        if (state.preparedThisFrame)
        {
            // In a prepared frame the request is queued, not emitted. When there is no queue, or
            // it has reached its capacity, the request is dropped; with room for 4, a fifth is
            // lost.
            if (state.emitRequests && state.emitRequests->size() < state.emitRequestCapacity)
                state.emitRequests->push_back(request);
        }
        else if (sub.emitFromEvent)
        {
            sub.emitFromEvent(sub.child, request);
        }
    }
}

void KillParticle(const ParticleMainSettings& settings, ParticleSystemState& state, ParticleArrays& particles,
                  size_t index, size_t& count)
{
    // Must come before the copy, because the sub-emitters read position and velocity from the
    // dying particle's row.
    EmitFromEventSubEmitters(settings, state, particles, index, kParticleSubEmitterDeath, state.deathSubEmitters);
    // The last live row fills the gap, so order is not kept and index now holds a particle the
    // caller may not have visited yet. count must be at least 1. The columns keep their length,
    // and the caller has to shrink them to count. Killing the last row copies it onto itself.
    particles.CopyParticle(index, count - 1);
    --count;
}

std::pair<Matrix4x4f, bool> SelectConversionMatrix(bool a, bool b, const Matrix4x4f& m1, const Matrix4x4f& m2)
{
    // Equal flags mean both sides are in the same space. The false in the result lets the caller
    // skip the multiplication, and the identity keeps the matrix usable if it does not.
    if (a == b)
    {
        Matrix4x4f identity;
        identity.SetIdentity();
        return {identity, false};
    }
    // The flags differ here, so a alone decides: a true and b false gives m1, the reverse gives
    // m2.
    return {a ? m1 : m2, true};
}

ConversionMatrices SelectConversionMatrices(bool a, bool b, const Matrix4x4f& m1, const Matrix4x4f& m2)
{
    ConversionMatrices out;
    if (a == b)
    {
        out.there.SetIdentity();
        out.back.SetIdentity();
        out.converted = false;
        return out;
    }
    // The two matrices take opposite roles: a true gives m1 there and m2 back, a false the other
    // way round. back undoes there only if the caller passes matrices that are inverses of each
    // other.
    out.there = a ? m1 : m2;
    out.back = a ? m2 : m1;
    out.converted = true;
    return out;
}

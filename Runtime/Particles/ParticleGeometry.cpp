// The per-camera particle geometry: camera frames, the in-place sort, mesh
// particle batches and writers, and the geometry jobs scheduled through the
// device's dynamic geometry. The pass runs on the main thread after the
// particle jobs were joined; the jobs run on job workers and read only what
// they copied or hold a reference on.

#include "Runtime/Particles/ParticleGeometry.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/MeshVertexFormat.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleRandom.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemManager.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Rendering/Camera.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

// ---- render arrays

void ParticleRenderArrays::Allocate(uint32_t n, bool withSheet)
{
    // Any earlier block is released first, so an object can be allocated again without a leak.
    // With n zero it stays empty, with null pointers.
    Free();
    count = n;
    if (n == 0)
        return;
    const size_t arrays = withSheet ? 3 : 2;
    // One block holds the arrays back to back, four bytes per element. For 100 particles with
    // sheet frames it takes 1200 bytes: colours at 0, sizes at 400, frames at 800. The contents
    // are undefined until FillRenderAttributes writes them.
    block = QUELT_MALLOC_ALIGNED(kMemTempJobAlloc, arrays * 4 * size_t(n), 16);
    uint8_t* bytes = static_cast<uint8_t*>(block);
    colors = reinterpret_cast<ColorRGBA32*>(bytes);
    sizes = reinterpret_cast<float*>(bytes + 4 * size_t(n));
    sheetFrames = withSheet ? reinterpret_cast<float*>(bytes + 8 * size_t(n)) : nullptr;
}

void ParticleRenderArrays::Free()
{
    // The pointers into the block are cleared with it, so a second call does nothing.
    if (block != nullptr)
        QUELT_FREE(kMemTempJobAlloc, block);
    block = nullptr;
    colors = nullptr;
    sizes = nullptr;
    sheetFrames = nullptr;
    count = 0;
}

void FillRenderAttributes(const ParticleRenderModules& modules, const ParticleArrays& particles,
                          ParticleRenderArrays& arrays)
{
    // The arrays were sized when the job was created, so the smaller of the two counts bounds
    // every write and read below.
    const size_t n = std::min<size_t>(arrays.count, particles.array_size());
    for (size_t i = 0; i < n; ++i)
    {
        // The modules below work on these copies; the particles' own colour and size stay as
        // simulated, and each camera starts from the same values.
        arrays.colors[i] = particles.color[i];
        arrays.sizes[i] = particles.size[i];
    }
    if (modules.color.GetEnabled())
        modules.color.Apply(particles, arrays.colors, 0, n);
    if (modules.colorBySpeed.GetEnabled())
        modules.colorBySpeed.Apply(particles, arrays.colors, 0, n);
    if (modules.size.GetEnabled())
        modules.size.Update(particles, arrays.sizes, 0, n);
    if (modules.sizeBySpeed.GetEnabled())
        modules.sizeBySpeed.Update(particles, arrays.sizes, 0, n);
    // Red and blue change places after the colour modules have run, because those work on the
    // normal byte order.
    if (modules.reversedColorBytes)
        for (size_t i = 0; i < n; ++i)
            std::swap(arrays.colors[i].r, arrays.colors[i].b);
    if (arrays.sheetFrames == nullptr)
        return;
    if (modules.uv.GetEnabled())
        modules.uv.Update(particles, arrays.sheetFrames, 0, n);
    else
        std::fill(arrays.sheetFrames, arrays.sheetFrames + n, 0.0f);
}

// ---- camera frame

void FillCameraFrameValues(const ParticleRenderSettings& settings, const Matrix4x4f& worldToCamera, bool orthographic,
                           float farClip, float farPlaneLength, const Vector3f& cameraVelocity,
                           const Matrix4x4f* localToWorld, const Matrix4x4f& systemRotation,
                           const Vector3f& particleScale, int tilesX, int tilesY, ParticleCameraFrame& frame)
{
    // The size limits are linear in camera depth: slope times z plus offset. An orthographic view
    // needs the offset alone. In perspective z is negative in front of the camera, hence the minus
    // sign: with far 100, length 50 and a minimum of 0.1 the slope is -0.05, giving 5 at z = -100
    // and 0.5 at z = -10. A far clip of zero leaves all four at zero and avoids the division.
    frame.minSizeSlope = frame.maxSizeSlope = frame.minSizeOffset = frame.maxSizeOffset = 0.0f;
    if (orthographic)
    {
        frame.minSizeOffset = farPlaneLength * settings.minParticleSize;
        frame.maxSizeOffset = farPlaneLength * settings.maxParticleSize;
    }
    else if (farClip != 0.0f)
    {
        frame.minSizeSlope = -farPlaneLength * settings.minParticleSize / farClip;
        frame.maxSizeSlope = -farPlaneLength * settings.maxParticleSize / farClip;
    }
    frame.worldToCamera = worldToCamera;
    frame.particleToWorld = localToWorld != nullptr ? *localToWorld : Matrix4x4f::identity;
    frame.systemRotation = systemRotation;
    frame.cameraVelocity = cameraVelocity;
    frame.particleScale = particleScale;
    // Tile counts are kept within 1 to 0x7FFF: zero would later be divided by, and the top bit of
    // sheetTilesY is a flag that is preserved here and set in PrepareCameraFrame.
    frame.sheetTilesX = uint16_t(std::clamp(tilesX, 1, 0x7FFF));
    frame.sheetTilesY = uint16_t((frame.sheetTilesY & 0x8000) | std::clamp(tilesY, 1, 0x7FFF));
}

void FillCameraFrame(const ParticleSystemRenderer& renderer, ParticleSystem& system, const Camera& camera,
                     float farPlaneLength, ParticleCameraFrame& frame)
{
    const ParticleRenderSettings& settings = renderer.GetSettings();
    // This may add columns to the system's arrays, so it has to happen here, before the job that
    // reads them is scheduled.
    if (settings.renderMode == kParticleRenderMesh)
        ParticleSystemRenderer::EnsureMeshColumns(system, true);
    const Matrix4x4f emitter = system.GetEmitterMatrix();
    Matrix4x4f rotation = Matrix4x4f::identity;
    if (Quelt::GameObject* go = system.GetGameObjectPtr())
        if (Transform* t = go->QueryComponentTransform<Transform>())
            rotation.SetTR(Vector3f(0, 0, 0), t->GetRotation());
    // Particles that move with their transform are stored in the emitter's space and need its
    // matrix; for the others the null pointer becomes an identity matrix.
    FillCameraFrameValues(settings, camera.GetWorldToCameraMatrix(), camera.GetOrthographic(), camera.GetFar(),
                          farPlaneLength, camera.GetVelocity(),
                          system.GetSettings().moveWithTransform ? &emitter : nullptr, rotation,
                          system.GetRunState().particleScale, system.uv.tilesX, system.uv.tilesY, frame);
}

namespace
{
Vector3f Apply3x3(const Matrix4x4f& m, const Vector3f& v)
{
    return m.MultiplyVector3(v);
}

float Length(const Vector3f& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// True when the first n values are the same, also for none. The final comparison of the first
// value with itself catches a NaN when n is 1 and the loop does not run.
bool AllEqual(const dynamic_array<float>& column, size_t n)
{
    for (size_t i = 1; i < n; ++i)
        if (!(column[i] == column[0]))
            return false;
    return n == 0 || column[0] == column[0];
}
} // namespace

void PrepareCameraFrame(const ParticleRenderModules& modules, ParticleArrays& particles, ParticleCameraFrame& frame,
                        const ParticleRenderSettings& settings, ParticleRenderArrays& arrays)
{
    MultiplyAffineMatrices(frame.worldToCamera, frame.particleToWorld, frame.particleToCamera);
    Matrix4x4f::Invert_Full(frame.worldToCamera, frame.cameraToWorld);
    // The velocity arrives in world space and is replaced by its camera-space value, so this
    // function must run once per filled frame.
    frame.cameraVelocity = Apply3x3(frame.worldToCamera, frame.cameraVelocity);
    // Sorting moves the rows of the shared arrays themselves, so it comes before the render
    // attributes are filled; the other way round, colours and sizes would belong to different
    // particles.
    if (settings.sortMode != kParticleSortNone)
        SortParticles(particles, frame.particleToCamera, frame.cameraToWorld, settings.sortMode);
    FillRenderAttributes(modules, particles, arrays);
    const int tilesX = std::max<int>(frame.sheetTilesX, 1), tilesY = std::max(frame.TilesY(), 1);
    frame.sheetTileCount = float(tilesX * tilesY);
    frame.invSheetTilesX = 1.0f / float(tilesX);
    frame.invSheetTilesY = 1.0f / float(tilesY);
    frame.quadRight = Vector3f(-1, 0, 0);
    frame.quadForward = Vector3f(0, 0, 1);
    if (settings.renderMode == kParticleRenderVertical)
    {
        frame.quadForward = Vector3f(0, 1, 0);
        // The camera's z axis in world space, so that the quad's horizontal
        // axis stays across the view whatever the camera's heading.
        const Vector3f v = Apply3x3(frame.cameraToWorld, Vector3f(0, 0, 1));
        // When the camera looks straight up or down, its z axis is parallel to the world's y axis
        // and the cross product vanishes. The zero vector then used avoids a division by nearly
        // zero and collapses the quad.
        const Vector3f right = Cross(Vector3f(0, 1, 0), v);
        const float l = Length(right);
        frame.quadRight = l > 1e-5f ? right / l : Vector3f(0, 0, 0);
    }
    frame.quadRight = Apply3x3(frame.worldToCamera, frame.quadRight);
    frame.quadForward = Apply3x3(frame.worldToCamera, frame.quadForward);
    // The top bit tells whether sheet frames exist, the lower 15 bits keep the tile count: 4 rows
    // with frames are stored as 0x8004.
    frame.sheetTilesY = uint16_t((frame.sheetTilesY & 0x7FFF) | (arrays.sheetFrames != nullptr ? 0x8000 : 0));
    // normalDirection from 0 to 1 becomes an angle from 0 to 90 degrees. At 0 the sine makes the
    // bend offset zero and the scale is 1, or 0.7071 for billboards; at 1 the scale is about zero
    // and the offset has its full length.
    const float a = settings.normalDirection * 90.0f * 0.017453292f;
    Vector3f flat(0, 0, 1);
    if (settings.renderMode == kParticleRenderHorizontal || settings.renderMode == kParticleRenderVertical)
    {
        const Vector3f n = Cross(frame.quadRight, frame.quadForward);
        const float l = Length(n);
        flat = Apply3x3(frame.worldToCamera, l > 1e-5f ? n / l : Vector3f(0, 0, 0));
    }
    frame.normalBendOffset = Apply3x3(frame.cameraToWorld, flat) * std::sin(a);
    frame.normalBendScale = std::cos(a) * (settings.renderMode == kParticleRenderBillboard ? 0.70710677f : 1.0f);

    // The rotation counts as uniform if the settings allow it and the data confirms it. An enabled
    // rotation module rules it out at once, which spares the scan of the columns; equal settings
    // alone do not suffice, so the stored values are compared too.
    bool u = true;
    if (modules.initialEnabled)
        u = modules.constantRotation;
    if (modules.rotationBySpeedEnabled)
        u = false;
    else if (modules.rotationEnabled)
        u = false;
    if (u)
    {
        const size_t n = particles.array_size();
        u = AllEqual(particles.rotationZ, n);
        if (u && particles.uses3DRotation && particles.rotationX.size() >= n && particles.rotationY.size() >= n)
            u = AllEqual(particles.rotationX, n) && AllEqual(particles.rotationY, n);
    }
    frame.uniformRotation = u;
}

// ---- sort

namespace
{
// Index is the particle's row before the sort. Key first holds the sort value and is later reused
// for the destination row.
struct SortPair
{
    uint32_t index;
    uint32_t key;
};

// Copies the bits instead of casting the pointer, which would break the aliasing rules.
uint32_t FloatBits(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}
} // namespace

void SortParticles(ParticleArrays& particles, const Matrix4x4f& particleToCamera, const Matrix4x4f& cameraToWorld,
                   int sortMode)
{
    if (sortMode < kParticleSortByDistance || sortMode > kParticleSortYoungestInFront)
        return;
    const size_t count = particles.array_size();
    if (count < 2)
        return;
    // The third row of the matrix gives depth along the camera's z axis. Normalizing it takes out
    // the scale, and the length test avoids dividing by zero for a degenerate matrix.
    Vector3f n(particleToCamera.Get(2, 0), particleToCamera.Get(2, 1), particleToCamera.Get(2, 2));
    const float l = Length(n);
    if (l > 0.0f)
        n = n / l;
    const Vector3f c = cameraToWorld.GetPosition();
    const float d = -(n.x * c.x + n.y * c.y + n.z * c.z);
    SortPair stack[2000 / sizeof(SortPair)];
    // Up to 248 particles fit the stack buffer, as 248 * 8 + 15 = 1999; from 249 on the pairs come
    // from the temporary allocator and must be freed at the end.
    const bool onStack = count * 8 + 15 < 2000;
    SortPair* pairs =
        onStack ? stack : static_cast<SortPair*>(QUELT_MALLOC_ALIGNED(kMemTempAlloc, count * sizeof(SortPair), 16));
    for (size_t i = 0; i < count; ++i)
    {
        float key;
        if (sortMode == kParticleSortByDistance)
        {
            const Vector3f& p = particles.position[i];
            // Depth is negative in front of the camera. Capping it just below zero keeps the sign
            // of all keys alike, which the comparison of their bits needs, and puts particles
            // behind the camera last.
            key = std::min(n.x * p.x + n.y * p.y + n.z * p.z + d, -1.1920929e-7f);
        }
        else if (sortMode == kParticleSortOldestInFront)
            key = 100.0f - particles.agePercent[i];
        else
            key = particles.agePercent[i];
        pairs[i] = SortPair{uint32_t(i), FloatBits(key)};
    }
    // Keys compare as unsigned bits, largest first. Negative floats grow in bits with their
    // magnitude, so -10 comes before -2 and the farther particle is drawn first. Integer
    // comparison also keeps the order valid for a NaN key. Particles with equal keys may change
    // places.
    std::sort(pairs, pairs + count, [](const SortPair& a, const SortPair& b) { return a.key > b.key; });
    // Turns the sorted list into a destination per particle, overwriting keys that are no longer
    // needed while the indices stay intact. Sorted indices 2, 0, 1 give the destinations 1, 2, 0
    // for particles 0, 1, 2.
    for (size_t i = 0; i < count; ++i)
        pairs[pairs[i].index].key = uint32_t(i);
    // pairs[j].key is now the destination of particle j; fix each cycle.
    for (size_t v = 0; v < count; ++v)
        while (pairs[v].key != v)
        {
            // Each swap puts one particle into its final row. With destinations 1, 2, 0, swapping
            // rows 0 and 1 and then rows 0 and 2 finishes the cycle. The pairs must move together
            // with the rows, or the remaining destinations would point at the wrong particles.
            const uint32_t to = pairs[v].key;
            std::swap(pairs[v], pairs[to]);
            particles.SwapParticles(v, to);
        }
    if (!onStack)
        QUELT_FREE(kMemTempAlloc, pairs);
}

// ---- the job

ParticleGeometryJob* CreateParticleGeometryJob(ParticleArrays* particles, const ParticleRenderModules* modules,
                                               uint32_t n, bool withSheet)
{
    // The job and its module copy live in job memory and are built in place, so
    // ReleaseParticleGeometryJob has to call their destructors and free them under the same label.
    void* memory = QUELT_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(ParticleGeometryJob), 16);
    ParticleGeometryJob* job = new (memory) ParticleGeometryJob();
    job->renderArrays.Allocate(n, withSheet);
    if (particles != nullptr)
    {
        // The reference keeps the arrays alive until the job has run, even if the system lets go
        // of them before.
        particles->AddReference();
        job->particles = particles;
    }
    if (modules != nullptr)
    {
        void* m = QUELT_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(ParticleRenderModules), 16);
        job->renderModules = new (m) ParticleRenderModules(*modules);
    }
    return job;
}

namespace
{
void ReleaseParticleGeometryJob(ParticleGeometryJob* job)
{
    // The index job has neither particles nor mesh batches and skips this part. Whoever drops the
    // last reference deletes the arrays, which may be this job.
    if (job->particles != nullptr)
    {
        ReleaseMeshBatches(job->meshBatches);
        if (job->particles->Release())
            QUELT_DELETE(job->particles, kMemParticles);
        job->particles = nullptr;
    }
    if (job->renderModules != nullptr)
    {
        job->renderModules->~ParticleRenderModules();
        QUELT_FREE(kMemTempJobAlloc, job->renderModules);
    }
    job->renderArrays.Free();
    job->~ParticleGeometryJob();
    QUELT_FREE(kMemTempJobAlloc, job);
}
} // namespace

void ExecuteParticleGeometryJob(void* data)
{
    // The device hands back the address of the job's output. Casting it to the job is valid only
    // while output stays at the very start of ParticleGeometryJob.
    ParticleGeometryJob* job = reinterpret_cast<ParticleGeometryJob*>(static_cast<GeometryJobData*>(data));
    GeometryJobData& out = job->output;
    job->vertexCount = 0;
    job->indexCount = out.indexSize / 2;
    // A job without particles writes the shared quad indices; one with particles and modules
    // builds geometry. If the device gave no memory, neither branch runs and the job is merely
    // released.
    if (out.indices != nullptr && out.vertices == nullptr && job->particles == nullptr)
        WriteQuadIndices(static_cast<uint16_t*>(out.indices), job->indexCount);
    else if ((out.vertices != nullptr || out.indices != nullptr) && job->particles != nullptr &&
             job->renderModules != nullptr)
    {
        ParticleArrays& particles = *job->particles;
        PrepareCameraFrame(*job->renderModules, particles, job->cameraFrame, job->settings, job->renderArrays);
        const size_t n = std::min<size_t>(particles.array_size(), job->renderArrays.count);
        if (job->meshBatches.meshCount == 0)
        {
            // Never more quads than the room the device granted.
            const size_t room = out.vertexSize / kParticleQuadBytes;
            BuildParticleQuads(job->cameraFrame, job->settings, particles, job->renderArrays, out.vertices, 0,
                               std::min(n, room));
        }
        else
        {
            const Vector3f& p = job->settings.pivot;
            const uint32_t stride = std::max<uint32_t>(job->meshBatches.vertexStride, 1);
            // Mesh batches are written whole or not at all, because their vertex and index ranges
            // refer to each other; quads, in contrast, can be cut to the room available.
            if (out.vertexSize / stride >= job->meshBatches.LastVertexEnd() &&
                out.indexSize / 2 >= job->meshBatches.LastIndexEnd())
                BuildMeshParticleGeometry(job->meshBatches, job->cameraFrame, particles, job->renderArrays,
                                          Vector3f(p.x, -p.z, p.y), out.vertices, static_cast<uint16_t*>(out.indices));
        }
    }
    // Reached on every path, so a job that has been executed must not be touched or executed
    // again.
    ReleaseParticleGeometryJob(job);
}

// ---- the per-camera pass

namespace
{
// The device keeps no fence allocator: particles use two slots of its fence
// table with a running version above the index bits.
const uint32_t kQuadFenceIndex = 0x110;
const uint32_t kMeshFenceIndex = 0x111;
// Both slots draw from this one counter, which wraps after 255. The first quad fence, for example,
// is 1 << 24 | 0x110 = 0x01000110, so successive uses of a slot get different values.
uint32_t gParticleFenceVersion = 0;
uint32_t AllocateParticleFence(uint32_t index)
{
    gParticleFenceVersion = (gParticleFenceVersion + 1) & 0xFF;
    return (gParticleFenceVersion << 24) | index;
}

// Copies what the job needs by value, so later changes to the system's modules do not reach a
// running job.
ParticleRenderModules RenderModulesOf(const ParticleSystem& system)
{
    ParticleRenderModules m;
    m.color = system.color;
    m.colorBySpeed = system.colorBySpeed;
    m.size = system.size;
    m.sizeBySpeed = system.sizeBySpeed;
    m.uv = system.uv;
    m.initialEnabled = system.initial.GetEnabled();
    const InitialModule& i = system.initial;
    // The x and y curves matter only with 3D rotation; otherwise a scalar z curve is enough for
    // the rotation to be constant.
    m.constantRotation =
        i.startRotation.minMaxState == kMMCScalar &&
        (!i.rotation3D || (i.startRotationX.minMaxState == kMMCScalar && i.startRotationY.minMaxState == kMMCScalar));
    m.rotationEnabled = system.rotation.GetEnabled();
    m.rotationBySpeedEnabled = system.rotationBySpeed.GetEnabled();
    m.uvEnabled = system.uv.GetEnabled();
    m.reversedColorBytes = GetGraphicsCaps().reversedVertexColorByteOrder;
    return m;
}

// Schedules one list; the jobs the device did not take are released here.
void Schedule(GfxDevice& device, GeometryJobInstruction* instructions, int count, uint32_t fence,
              GfxPrimitiveType topology, ParticleSystemRenderer* const* destinations)
{
    if (count == 0)
        return;
    DynamicGeometryChunkHandle chunk;
    device.ScheduleDynamicGeometryJobs(&ExecuteParticleGeometryJob, instructions, count, fence, &chunk, topology);
    // An open fence afterwards means that the device took the list. Its jobs then release
    // themselves, so from here on their data may be touched only in the other case.
    const bool scheduled = device.IsGeometryJobFenceOpen(fence);
    for (int i = 0; i < count; ++i)
        if (destinations[i] != nullptr)
        {
            // A renderer whose job was refused loses its chunk and its count, so it does not draw
            // from memory that was never filled. The index job has a null destination and is
            // passed over.
            destinations[i]->geometryChunk = scheduled ? chunk : DynamicGeometryChunkHandle();
            if (!scheduled)
                destinations[i]->renderedParticleCount = 0;
        }
    // Clearing the output leaves the job no memory to write to, so executing it does nothing
    // except release its references and its own memory.
    if (!scheduled)
        for (int i = 0; i < count; ++i)
        {
            *instructions[i].jobData = GeometryJobData();
            ExecuteParticleGeometryJob(instructions[i].jobData);
        }
    device.PutGeometryJobFence(fence);
}
} // namespace

// Creates one job for each renderer that has something to draw, gathers them into a quad list and
// a mesh list and schedules each list as one chunk. A renderer stores byte offsets into its list's
// chunk, so the running totals must grow in the same order as the instructions are added.
void PrepareParticleGeometry(BaseRenderer** renderers, uint64_t count, const Camera* camera)
{
    if (camera == nullptr || count == 0 || !IsGfxDeviceCreated())
        return;
    GfxDevice& device = GetGfxDevice();
    DynamicGeometryBuffer* buffer = device.GetDynamicGeometryBuffer();
    dynamic_array<GeometryJobInstruction> quads(kMemTempAlloc), meshes(kMemTempAlloc);
    dynamic_array<ParticleSystemRenderer*> quadRenderers(kMemTempAlloc), meshRenderers(kMemTempAlloc);
    // The extra element is for the index job added after the loop.
    quads.reserve(size_t(count) + 1);
    quadRenderers.reserve(size_t(count) + 1);
    const uint32_t quadFence = AllocateParticleFence(kQuadFenceIndex);
    const uint32_t meshFence = AllocateParticleFence(kMeshFenceIndex);
    const float farPlaneLength = camera->CalculateFarPlaneWorldSpaceLength();
    const int cameraID = camera->GetInstanceID();
    uint64_t quadBytes = 0, meshVertexBytes = 0, meshIndexBytes = 0;
    uint32_t largestQuadCount = 0;
    for (uint64_t r = 0; r < count; ++r)
    {
        if (renderers[r] == nullptr || renderers[r]->GetRendererType() != kRendererParticleSystem)
            continue;
        ParticleSystemRenderer& renderer = *static_cast<ParticleSystemRenderer*>(static_cast<Renderer*>(renderers[r]));
        Quelt::GameObject* go = renderer.GetGameObjectPtr();
        ParticleSystem* system = go != nullptr ? go->QueryComponent<ParticleSystem>() : nullptr;
        // Geometry already built for this camera and still held by the device is reused. Another
        // camera needs a new build, because sorting and facing depend on the view.
        if (buffer != nullptr && buffer->IsChunkValid(renderer.geometryChunk) && renderer.lastCameraID == cameraID)
            continue;
        renderer.geometryChunk = DynamicGeometryChunkHandle();
        const int mode = renderer.GetSettings().renderMode;
        // Settings stored unchecked by scripts: an unknown mode draws nothing;
        // nor does a renderer without a material slot.
        const bool known = mode >= 0 && mode < kParticleRenderModeCount && renderer.GetMaterialCount() > 0;
        const uint32_t n = system != nullptr && known ? uint32_t(system->GetParticleCount()) : 0;
        renderer.renderedParticleCount = n;
        renderer.lastCameraID = cameraID;
        if (mode == kParticleRenderMesh &&
            (renderer.GetCachedMesh(0) == nullptr || !renderer.GetCachedMesh(0)->HasVertexData()))
        {
            // Without a usable mesh the batches kept from an earlier pass are voided, since they
            // describe geometry that this pass does not build.
            renderer.meshBatches.meshCount = 0;
            continue;
        }
        if (n == 0)
            continue;
        // Quad vertices of one schedule are addressed with 32-bit offsets.
        if (mode != kParticleRenderMesh && quadBytes + uint64_t(n) * kParticleQuadBytes > 0xFFFFFFFFu)
        {
            renderer.renderedParticleCount = 0;
            continue;
        }
        const ParticleRenderModules modules = RenderModulesOf(*system);
        ParticleGeometryJob* job = CreateParticleGeometryJob(&system->GetParticles(), &modules, n, modules.uvEnabled);
        FillCameraFrame(renderer, *system, *camera, farPlaneLength, job->cameraFrame);
        job->settings = renderer.GetSettings();
        // Corrects only the job's copy: an unknown sort mode means unsorted, and the renderer's
        // own settings keep the stored value.
        if (job->settings.sortMode < 0 || job->settings.sortMode >= kParticleSortModeCount)
            job->settings.sortMode = kParticleSortNone;
        GeometryJobInstruction instruction;
        // This pointer is all the device gets; ExecuteParticleGeometryJob finds the job again from
        // it.
        instruction.jobData = &job->output;
        if (mode != kParticleRenderMesh)
        {
            largestQuadCount = std::max(largestQuadCount, n);
            instruction.fence = quadFence;
            instruction.vertexStride = kParticleQuadVertexSize;
            instruction.vertexSize = size_t(n) * kParticleQuadBytes;
            quads.push_back(instruction);
            // The offset is the total before this renderer's quads are added: after one with 10
            // particles, the next starts at 10 * kParticleQuadBytes. The index offset is zero for
            // all of them because they share one index range.
            renderer.vertexByteOffset = uint32_t(quadBytes);
            renderer.indexByteOffset = 0;
            renderer.meshWorldMatrix = job->cameraFrame.particleToWorld;
            quadRenderers.push_back(&renderer);
            quadBytes += uint64_t(n) * kParticleQuadBytes;
        }
        else
        {
            // Runs after FillCameraFrame, which made sure that the arrays have the columns mesh
            // particles need.
            SetupMeshBatches(renderer, job->meshBatches, system->GetParticles());
            const MeshParticleBatches& b = job->meshBatches;
            const uint64_t stride = std::max<uint32_t>(b.vertexStride, 1);
            // Rounds the start up to a whole vertex of this stride, as meshes in one chunk may
            // differ in vertex size: 100 bytes used and a stride of 32 give an offset of 128.
            meshVertexBytes = (meshVertexBytes + stride - 1) / stride * stride;
            instruction.fence = meshFence;
            instruction.vertexStride = uint32_t(stride);
            instruction.vertexSize = size_t(stride * b.LastVertexEnd());
            instruction.indexSize = size_t(2) * b.LastIndexEnd();
            meshes.push_back(instruction);
            renderer.vertexByteOffset = uint32_t(meshVertexBytes);
            renderer.indexByteOffset = uint32_t(meshIndexBytes);
            renderer.meshWorldMatrix = job->cameraFrame.particleToWorld;
            renderer.meshBatches = b;
            // The renderer's copy holds no references of its own.
            for (MeshParticleEntry& e : renderer.meshBatches.meshEntries)
                e.data = nullptr;
            meshRenderers.push_back(&renderer);
            meshVertexBytes += stride * b.LastVertexEnd();
            meshIndexBytes += 2 * uint64_t(b.LastIndexEnd());
        }
    }
    const bool nativeQuads = GetGraphicsCaps().hasNativeQuads;
    // Devices that draw quads natively need no indices. For the others one job writes a single
    // list, long enough for the largest renderer and capped at what one draw can use; a quad takes
    // six 16-bit indices, or 12 bytes.
    if (largestQuadCount != 0 && !nativeQuads)
    {
        ParticleGeometryJob* indexJob = CreateParticleGeometryJob(nullptr, nullptr, 0, false);
        GeometryJobInstruction instruction;
        instruction.fence = quadFence;
        instruction.jobData = &indexJob->output;
        instruction.vertexStride = 1;
        instruction.indexSize = size_t(12) * std::min(largestQuadCount, kParticleMaxQuadsPerDraw);
        quads.push_back(instruction);
        quadRenderers.push_back(nullptr);
    }
    Schedule(device, meshes.data(), int(meshes.size()), meshFence, kPrimitiveTriangles, meshRenderers.data());
    Schedule(device, quads.data(), int(quads.size()), quadFence, nativeQuads ? kPrimitiveQuads : kPrimitiveTriangles,
             quadRenderers.data());
    // The jobs sort and read the systems' own arrays, so the particle driver is given a fence that
    // covers them.
    if (!meshes.empty() || !quads.empty())
        ParticleSystemDriver::SetPendingFence(device.InsertCPUFence());
}

void ParticleRenderHook(BaseRenderer** renderers, uint64_t count, const Camera* camera)
{
    // The particle updates must be finished first, because the pass reads particle counts and may
    // add columns on this thread.
    SyncParticleSystemJobs();
    PrepareParticleGeometry(renderers, count, camera);
}

#pragma once
// Particle geometry per camera: the camera frame of one system, the quad
// kernels, the mesh particle batches and writers, and the geometry job that
// writes one system's vertices into the device's dynamic chunk. The job and
// camera records are built on the main thread; everything the job reads is
// copied into it or held by reference (the particle store, mesh data), so a
// job may outlive its system.

#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/Particles/ColorModule.h"
#include "Runtime/Particles/SizeModule.h"
#include "Runtime/Particles/UVModule.h"

#include <cstddef>
#include <cstdint>

class Camera;
class Mesh;
class ParticleArrays;
class ParticleSystem;
class ParticleSystemRenderer;
class SharedMeshData;
class VertexDeclaration;
class BaseRenderer;

enum ParticleRenderMode
{
    kParticleRenderBillboard = 0,
    kParticleRenderStretched = 1,
    kParticleRenderHorizontal = 2,
    kParticleRenderVertical = 3,
    kParticleRenderMesh = 4,
    kParticleRenderModeCount = 5,
};

enum ParticleSortMode
{
    kParticleSortNone = 0,
    kParticleSortByDistance = 1,
    kParticleSortOldestInFront = 2,
    kParticleSortYoungestInFront = 3,
    kParticleSortModeCount = 4,
};

const uint32_t kParticleQuadVertexSize = 52;
const uint32_t kParticleQuadBytes = 4 * kParticleQuadVertexSize;
const uint32_t kParticleMaxQuadsPerDraw = 16384;
const uint32_t kParticleQuadChannelMask = 143;
const int kMaxMeshParticleBatches = 8;
const uint32_t kMeshParticleBatchVertices = 32768;

// One quad vertex as the device reads it (channel mask 143).
struct ParticleQuadVertex
{
    Vector3f position;
    Vector3f normal;
    ColorRGBA32 color;
    float uv[2];
    float tangent[4];
};
static_assert(sizeof(ParticleQuadVertex) == kParticleQuadVertexSize, "a particle quad vertex is 52 bytes");

struct ParticleCameraFrame
{
    Matrix4x4f worldToCamera = Matrix4x4f::identity;
    Matrix4x4f cameraToWorld = Matrix4x4f::identity;
    Matrix4x4f particleToWorld = Matrix4x4f::identity;
    Matrix4x4f particleToCamera = Matrix4x4f::identity;
    Matrix4x4f systemRotation = Matrix4x4f::identity;
    Vector3f cameraVelocity = Vector3f(0, 0, 0);
    uint16_t sheetTilesX = 1;
    uint16_t sheetTilesY = 1; // top bit: sheetActive
    float minSizeSlope = 0, maxSizeSlope = 0;
    float minSizeOffset = 0, maxSizeOffset = 0;
    float sheetTileCount = 1;
    float invSheetTilesX = 1, invSheetTilesY = 1;
    Vector3f quadRight = Vector3f(-1, 0, 0);
    Vector3f quadForward = Vector3f(0, 0, 1);
    float normalBendScale = 0;
    Vector3f normalBendOffset = Vector3f(0, 0, 0);
    Vector3f particleScale = Vector3f(1, 1, 1);
    bool uniformRotation = true;

    bool SheetActive() const { return (sheetTilesY & 0x8000) != 0; }
    int TilesY() const { return sheetTilesY & 0x7FFF; }
};

// The renderer settings a job copies.
struct ParticleRenderSettings
{
    int renderMode = 0;
    int sortMode = 0;
    float minParticleSize = 0.0f;
    float maxParticleSize = 0.5f;
    float cameraVelocityScale = 0.0f;
    float velocityScale = 0.0f;
    float lengthScale = 2.0f;
    float sortingFudge = 0.0f;
    float normalDirection = 1.0f;
    int renderAlignment = 0;
    Vector3f pivot = Vector3f(0, 0, 0);
};

// What the render-time modules contribute, copied when the job is made so
// that the job never reads its system.
struct ParticleRenderModules
{
    ColorModule color;
    ColorBySpeedModule colorBySpeed;
    SizeModule size;
    SizeBySpeedModule sizeBySpeed;
    UVModule uv;
    bool initialEnabled = true;
    bool constantRotation = true; // the start rotations in use are constants
    bool rotationEnabled = false;
    bool rotationBySpeedEnabled = false;
    bool uvEnabled = false;
    int tilesX = 1, tilesY = 1;
    // The device reads vertex colours as b, g, r, a.
    bool reversedColorBytes = false;
};

struct ParticleRenderArrays
{
    ColorRGBA32* colors = nullptr;
    float* sizes = nullptr;
    float* sheetFrames = nullptr;
    uint32_t count = 0;
    void* block = nullptr;

    void Allocate(uint32_t n, bool withSheet);
    void Free();
};

struct MeshParticleEntry
{
    uint8_t uvDimensions[4] = {0, 0, 0, 0};
    uint32_t indexCount = 0;
    const uint16_t* indices = nullptr;
    uint32_t vertexCount = 0;
    SharedMeshData* data = nullptr;
};

struct MeshParticleBatches
{
    uint16_t meshCount = 0;
    uint16_t vertexStride = 0;
    uint16_t texCoordChannelCount = 0;
    uint16_t batchCount = 0;
    uint32_t maxMeshVertexCount = 0;
    uint32_t normalTangentMask = 0;
    uint32_t channelMask = 0;
    VertexDeclaration* vertexDeclaration = nullptr;
    uint32_t batchEndParticle[kMaxMeshParticleBatches] = {};
    uint32_t batchEndVertex[kMaxMeshParticleBatches] = {};
    uint32_t batchEndIndex[kMaxMeshParticleBatches] = {};
    MeshParticleEntry meshEntries[4];
    // Output dimension of each texture coordinate channel (at least 2).
    uint8_t outputUVDimensions[4] = {2, 2, 2, 2};

    uint32_t LastVertexEnd() const { return batchCount > 0 ? batchEndVertex[batchCount - 1] : 0; }
    uint32_t LastIndexEnd() const { return batchCount > 0 ? batchEndIndex[batchCount - 1] : 0; }
};

struct ParticleGeometryJob
{
    GeometryJobData output; // vertexData/indexData and their byte sizes
    ParticleCameraFrame cameraFrame;
    MeshParticleBatches meshBatches;
    ParticleRenderArrays renderArrays;
    ParticleRenderSettings settings;
    ParticleArrays* particles = nullptr;
    ParticleRenderModules* renderModules = nullptr;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
};

// ---- Camera frame and sort ----
// The main thread's part, once per camera and system.
void FillCameraFrame(const ParticleSystemRenderer& renderer, ParticleSystem& system, const Camera& camera,
                     float farPlaneLength, ParticleCameraFrame& frame);
// The same from plain values (tests, and the part that needs no objects).
void FillCameraFrameValues(const ParticleRenderSettings& settings, const Matrix4x4f& worldToCamera, bool orthographic,
                           float farClip, float farPlaneLength, const Vector3f& cameraVelocity,
                           const Matrix4x4f* localToWorld, const Matrix4x4f& systemRotation,
                           const Vector3f& particleScale, int tilesX, int tilesY, ParticleCameraFrame& frame);
// Inside the job, before any vertex.
void PrepareCameraFrame(const ParticleRenderModules& modules, ParticleArrays& particles, ParticleCameraFrame& frame,
                        const ParticleRenderSettings& settings, ParticleRenderArrays& arrays);
void SortParticles(ParticleArrays& particles, const Matrix4x4f& particleToCamera, const Matrix4x4f& cameraToWorld,
                   int sortMode);
// Render colour, size and sheet frame of every particle.
void FillRenderAttributes(const ParticleRenderModules& modules, const ParticleArrays& particles,
                          ParticleRenderArrays& arrays);

// ---- Quads ----
// Writes 4 vertices per particle of [first, end) from output on.
void BuildParticleQuads(const ParticleCameraFrame& frame, const ParticleRenderSettings& settings,
                        const ParticleArrays& particles, const ParticleRenderArrays& arrays, void* output, size_t first,
                        size_t end);
// The shared quad indices: q, q+1, q+2, q, q+2, q+3 for every fourth q.
void WriteQuadIndices(uint16_t* out, uint32_t indexCount);

// ---- Mesh particles ----
// The renderer's usable meshes, batches and output format for the particles.
void SetupMeshBatches(const ParticleSystemRenderer& renderer, MeshParticleBatches& batches,
                      const ParticleArrays& particles);
// The batch walk alone, over per-mesh counts (tests).
void ComputeMeshBatches(MeshParticleBatches& batches, const uint32_t* meshVertexCounts, const uint32_t* meshIndexCounts,
                        int meshCount, const ParticleArrays& particles);
// The mesh a particle uses among n; -1 when its draw matches none.
int ChooseParticleMesh(uint32_t seed, int n);
void BuildMeshParticleGeometry(const MeshParticleBatches& batches, const ParticleCameraFrame& frame,
                               const ParticleArrays& particles, const ParticleRenderArrays& arrays,
                               const Vector3f& pivot, void* vertexOutput, uint16_t* indexOutput);
void ReleaseMeshBatches(MeshParticleBatches& batches);

// ---- The job and the per-camera pass ----
// A job for the system's particles (n may be 0 for the shared index job).
ParticleGeometryJob* CreateParticleGeometryJob(ParticleArrays* particles, const ParticleRenderModules* modules,
                                               uint32_t n, bool withSheet);
void ExecuteParticleGeometryJob(void* job);
void PrepareParticleGeometry(BaseRenderer** renderers, uint64_t count, const Camera* camera);
// The render hook: joins particle jobs, then PrepareParticleGeometry.
void ParticleRenderHook(BaseRenderer** renderers, uint64_t count, const Camera* camera);

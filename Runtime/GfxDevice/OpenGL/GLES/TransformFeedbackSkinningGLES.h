#pragma once
// Skinning on the GPU for the OpenGL / OpenGL ES device: a generated
// vertex-only program reads a mesh's positions, normals and tangents with
// its bone indices and weights, blends the bone matrices and writes the
// results into the destination vertex buffer through transform feedback,
// with rasterisation off. The bone matrices of each skinned mesh live in one
// of three kinds of pose storage, chosen by the bone capacity and the
// device's limits. Jobs are queued and run in one batch, grouped by
// program. The program cache, the job queue and the list of live skinning
// records are process-wide and belong to the thread that owns the device.

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GLIncludesGLES.h"

#include <cstdint>
#include <string>

class GfxBuffer;
class GfxDeviceGLES;
class GLFunctionsGLES;
struct GraphicsCaps;

enum PoseStorageKindGLES
{
    kPoseStorageUniformArray = 0,
    kPoseStorageUniformBuffer = 1,
    kPoseStorageTexture = 2,
};

// Channel mask bits the skinning pass reads and writes (the shader channel
// bits of position, normal and tangent).
enum
{
    kSkinChannelPosition = 0x1,
    kSkinChannelNormal = 0x2,
    kSkinChannelTangent = 0x80,
};

// Where one skinned mesh keeps its bone matrices: three rows of four floats
// per bone, the first three rows of the bone's matrix.
class GLPoseStorage
{
public:
    virtual ~GLPoseStorage() {}
    // Room for capacity x 12 floats.
    virtual float* Map(int capacity) = 0;
    virtual void EndWrite(GLFunctionsGLES& gl, int capacity) = 0;
    // Binds the matrices for the program's "bones" location or block index.
    virtual void Bind(GLFunctionsGLES& gl, GLint location) = 0;
    virtual void AfterDraw(GLFunctionsGLES& gl) = 0;
    virtual bool CanHold(int capacity, const GraphicsCaps& caps) const = 0;
    // The context is gone: its GL objects are forgotten without GL calls.
    virtual void ForgetGLObjects() = 0;
    virtual PoseStorageKindGLES GetKind() const = 0;
};

// What the device's CreateGpuSkinningInfo hands out.
struct GLSkinningInfo
{
    // The bone count rounded up to a multiple of 8; 0 before the first pose.
    int capacity = 0;
    GLPoseStorage* storage = nullptr;
};

// The bone count rounded up to a multiple of 8.
int SkinningBoneCapacityGLES(int boneCount);
// The kind of pose storage the device's limits choose for the capacity.
PoseStorageKindGLES SelectPoseStorageKindGLES(int capacity, const GraphicsCaps& caps);
uint64_t SkinningProgramKeyGLES(uint32_t channelMask, int bonesPerVertex, int capacity, PoseStorageKindGLES kind);
// The vertex text of the skinning program for the channels, bones per
// vertex (1, 2 or 4), capacity and pose storage kind.
std::string GenerateSkinningVertexTextGLES(uint32_t channelMask, int bonesPerVertex, int capacity,
                                           PoseStorageKindGLES kind);

// Null when the device cannot skin on the GPU.
GLSkinningInfo* CreateSkinningInfoGLES();
void DeleteSkinningInfoGLES(GLSkinningInfo* info);
// Writes the bone matrices (column-major, 16 floats each) into the info's
// pose storage, choosing or replacing the storage as the capacity asks.
void UpdateSkinPoseBufferGLES(GLFunctionsGLES& gl, GLSkinningInfo& info, const Matrix4x4f* bones, int boneCount);
// Queues one skinning job (source stream with its stride, skin data, pose,
// destination, counts and channels); runs the queue when flush is set.
void SkinOnGPUGLES(GfxDeviceGLES& device, GfxBuffer* source, int sourceStride, GfxBuffer* skin, GLSkinningInfo* info,
                   GfxBuffer* destination, int vertexCount, int bonesPerVertex, uint32_t channelMask, bool flush);
// Runs every queued job, grouped by program, and empties the queue.
void RunSkinningQueueGLES(GfxDeviceGLES& device);
size_t GetQueuedSkinningJobCountGLES();
size_t GetCachedSkinningProgramCountGLES();

// Deletes the shared fragment shader and every cached program with its
// vertex shader, and empties the cache.
void ReleaseSkinningPrograms(GLFunctionsGLES& gl);
// The context was lost: the queue is dropped, and the programs and every
// live pose storage's GL objects are forgotten without GL calls; the next
// pose upload makes the storage anew.
void ForgetSkinningObjectsGLES();
// The device goes: the queue is dropped and every live pose storage's GL
// objects are deleted while the context is still current.
void ReleaseSkinningPoseStoragesGLES();

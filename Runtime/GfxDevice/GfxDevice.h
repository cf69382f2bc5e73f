/*
 * Funnels state changes, resource creation, uploads and draws into numbered virtual calls, and
 * keeps beside them the bookkeeping that back-ends share: buffer lists, frame statistics, geometry
 * job fences and the dynamic batch. Callers reach the main device through GetGfxDevice; when a
 * worker thread runs, GetRealGfxDevice answers the device that does the work behind it. A back-end
 * overrides the pure calls and the ones on the required list, and FindInheritedBackEndOperations
 * names those it left out. On teardown the back-end has to release the base's buffers while its
 * own part still exists, so that step cannot wait for the base destructor.
 */
#pragma once
// The one abstract device through which rendering reaches the GPU. The order
// of the virtual operations is fixed: the threaded command table and every
// back-end are written against it, so new operations go after the last one.
// A base body is what a back-end inherits when it does not override it.

#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GeometryJobs.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

// Declarations are enough for these types because the interface passes them by pointer or
// reference. Code that looks inside one, or deletes one, has to include its definition. Taking one
// of them by value in a virtual call would force that include on each back-end.
class GfxDisplayList;
class GpuProgram;
class GpuProgramParameters;
class ShaderPropertySheet;
class VertexDeclaration;
class ImmediateModeBuffer;
class ImageReference;
struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceStencilState;
struct DeviceRasterState;
struct GfxBlendState;
struct GfxDepthState;
struct GfxStencilState;
struct GfxRasterState;
struct GfxRenderTargetSetup;
struct GpuSkinningInfo;
class SharedMeshData;
class SharedTextureData;
struct SharedTempJobData;
struct ComputeProgramKernel;
struct ComputeParameter;
struct CreateGpuProgramOutput;
struct GfxTextureBinding;
struct JobFence;
struct AsyncFence;

namespace ShaderLang
{
class SubProgram;
}

// Part of every render surface record the base reads and writes; the
// back-end's part follows it.
struct RenderSurfaceBase
{
    TextureID textureID;
    int32_t width;
    int32_t height;
    int32_t depth;
    int32_t samples;
    // A set of bits, with kSurfaceCreateFailed (0x40) among them. Test it with a mask and not with
    // ==: a value of 0x41 still means that creation failed.
    uint32_t flags;
    int32_t dim;
    uint8_t loadAction;
    uint8_t storeAction;
    // One record type serves both colour and depth surfaces, and this byte tells them apart, so
    // code that holds a bare RenderSurfaceBase pointer can still choose the matching path.
    uint8_t colorSurface;
    uint8_t backBuffer;
};

// Set when the back-end failed to create the surface.
const uint32_t kSurfaceCreateFailed = 0x40;

// A thin wrapper around a pointer to the record. Copying a handle copies the pointer and not the
// surface, so two copies name the same record, and setting one to null leaves the other still
// pointing at it. It has no destructor that frees anything: the surface lives until it is
// explicitly destroyed.
struct RenderSurfaceHandle
{
    RenderSurfaceHandle() : object(nullptr) {}
    // Explicit, so that a raw record pointer does not turn into a handle unnoticed when it is
    // passed to a call that takes one.
    explicit RenderSurfaceHandle(RenderSurfaceBase* o) : object(o) {}
    bool IsValid() const { return object != nullptr; }
    RenderSurfaceBase* object;
};

// Carries the back-end's program as a 64-bit integer, wide enough for either a pointer or an API
// object name, so the interface needs no back-end type. Zero is reserved for "no program", which
// means that a back-end cannot use 0 as a real value.
struct ComputeProgramHandle
{
    uint64_t object = 0;
    bool IsValid() const { return object != 0; }
};

// An alias and not a type of its own: the compiler accepts any other uint32_t, such as a fence
// number, where one of these is expected.
typedef uint32_t ComputeConstantBufferID;
// Receives the instruction's job data, which starts with a GeometryJobData.
typedef void (*GeometryJobFunc)(void* jobData);
// A plain function pointer with no user data. The event number is all the callback receives, so
// whatever else it needs must be reachable from that number or from its own globals.
typedef void (*RenderPluginCallback)(int eventID);
// Receives the userData pointer given along with it to RunAfterJobFence. It is untyped, so both
// sides must agree on what it points to.
typedef void (*AfterJobFenceFunc)(void* userData);

// Used as an array index. "None" takes index 0, so arrays of kGfxStageCount have 6 entries, with
// the real stages at 1 to 5 and entry 0 left for no stage. A new stage must go before
// kGfxStageCount, and that count must be raised with it.
enum GfxDeviceStage
{
    kGfxStageNone = 0,
    kGfxStageVertex = 1,
    kGfxStageFragment = 2,
    kGfxStageGeometry = 3,
    kGfxStageHull = 4,
    kGfxStageDomain = 5,
    kGfxStageCount = 6,
};

// The answer of CreateSparseTexture. Tile dimensions depend on the format and the device, so a
// caller takes them from here and does not assume a fixed size when it cuts a texture into tiles.
struct TextureTileSize
{
    int width;
    int height;
};

// Two kinds of operation are mixed below. A back-end that leaves out one marked "= 0" cannot be
// instantiated, so the compiler reports the gap. One with a base body compiles without an override
// and quietly runs that body. When such an operation is added and a real back-end must supply it,
// it also belongs in QUELT_GFX_BACKEND_REQUIRED_OPERATIONS.
class GfxDevice
{
public:
    // While this runs, the back-end's part does not exist yet, so a virtual call made here reaches
    // GfxDevice's own version, and a call to a pure one is undefined. Work that needs the back-end
    // has to come after its construction.
    GfxDevice();
    // Slot 0.
    virtual ~GfxDevice();

    virtual void InvalidateState();                                                                 // 1
    virtual void BeforePluginRender();                                                              // 2
    virtual void AfterPluginRender();                                                               // 3
    virtual int GetDeviceLevelGL() const;                                                           // 4
    virtual void SetMaxBufferedFrames(int frameCount);                                              // 5
    virtual void Clear(uint32_t flags, const ColorRGBAf& color, float depth, uint32_t stencil) = 0; // 6
    virtual void SetInvertProjectionMatrix(bool enable);                                            // 7
    virtual void BlendBarrier();                                                                    // 8
    // State is described once, turned into a device object here, and later bound by pointer
    // through the matching Set call. No operation in this interface gives such an object back, so
    // callers keep the pointer and reuse it, and do not create one for each draw.
    virtual DeviceBlendState* CreateBlendState(const GfxBlendState& state) = 0;                     // 9
    virtual DeviceDepthState* CreateDepthState(const GfxDepthState& state) = 0;                     // 10
    virtual DeviceStencilState* CreateStencilState(const GfxStencilState& state) = 0;               // 11
    virtual DeviceRasterState* CreateRasterState(const GfxRasterState& state) = 0;                  // 12
    virtual void SetBlendState(const DeviceBlendState* state) = 0;                                  // 13
    virtual void SetRasterState(const DeviceRasterState* state) = 0;                                // 14
    virtual void SetDepthState(const DeviceDepthState* state) = 0;                                  // 15
    virtual void SetStencilState(const DeviceStencilState* state, int stencilRef) = 0;              // 16
    virtual void SetStencilRefWhenDisabled(int stencilRef);                                         // 17
    virtual void SetSRGBWrite(bool enable) = 0;                                                     // 18
    virtual bool GetSRGBWrite() const = 0;                                                          // 19
    virtual void SetUserBackfaceMode(bool enable) = 0;                                              // 20
    virtual void SetForceCullMode(int cullMode) = 0;                                                // 21
    virtual void SetWireframe(bool enable) = 0;                                                     // 22
    virtual bool GetWireframe() const = 0;                                                          // 23
    virtual void SetWorldMatrixAndType(const Matrix4x4f& matrix, int transformType);                // 24
    virtual void SetWorldMatrix(const Matrix4x4f& matrix) = 0;                                      // 25
    virtual void SetViewMatrix(const Matrix4x4f& matrix) = 0;                                       // 26
    virtual void SetProjectionMatrix(const Matrix4x4f& matrix) = 0;                                 // 27
    // The matrix getters answer references and not copies. Copy the value before setting another
    // matrix if the old one is to be restored afterwards, because the object behind the reference
    // may change with the next Set call.
    virtual const Matrix4x4f& GetWorldViewMatrix() const = 0;                                       // 28
    virtual const Matrix4x4f& GetWorldMatrix() const = 0;                                           // 29
    virtual const Matrix4x4f& GetViewMatrix() const = 0;                                            // 30
    virtual const Matrix4x4f& GetProjectionMatrix() const = 0;                                      // 31
    virtual const Matrix4x4f& GetDeviceProjectionMatrix() const = 0;                                // 32
    // The matrix is both input and output: the caller passes a projection and finds the result in
    // the same object. Keep a copy first when the untouched projection is still needed, for
    // instance for culling. Being const, the call leaves the device's own current projection as it
    // was.
    virtual void CalculateDeviceProjectionMatrix(Matrix4x4f& m, bool keepAsIs, bool invertY) const; // 33
    virtual void SetLODFade(float fade);                                                            // 34
    virtual void SetOddNegativeScale(bool odd) = 0;                                                 // 35
    virtual void SetViewport(const RectT<int>& rect) = 0;                                           // 36
    virtual RectT<int> GetViewport() const = 0;                                                     // 37
    virtual void SetScissorRect(const RectT<int>& rect) = 0;                                        // 38
    virtual void DisableScissor() = 0;                                                              // 39
    virtual bool IsScissorEnabled() const = 0;                                                      // 40
    virtual RectT<int> GetScissorRect() const = 0;                                                  // 41
    virtual void SetTextures(int stage, int count, const GfxTextureBinding* textures) = 0;          // 42
    virtual void SetTextureParams(TextureID texture, int dim, int filter, int wrap, int anisoLevel, float mipBias,
                                  bool hasMipMaps, int colorSpace, int shadowSamplingMode) = 0;                // 43
    virtual void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) = 0;                         // 44
    virtual void SetShaderPropertiesShared(const ShaderPropertySheet& properties);                             // 45
    virtual GpuProgram* CreateGpuProgram(int programType, const char* source, CreateGpuProgramOutput& output); // 46
    // The material's (or renderer's) sheet first, the global one second.
    virtual void SetShadersMainThread(GpuProgram* const* programs, const GpuProgramParameters* const* params,
                                      const ShaderPropertySheet* properties,
                                      const ShaderPropertySheet* globals) = 0; // 47
    virtual bool IsShaderActive(int programType) const = 0;                    // 48
    virtual void DestroySubProgram(ShaderLang::SubProgram* subProgram) = 0;    // 49
    virtual void DestroyGpuProgram(GpuProgram* program);                       // 50
    virtual void RegisterConstantBuffer(int nameID, int size);                 // 51
    virtual GfxBuffer* CreateIndexBuffer();                                    // 52
    virtual GfxBuffer* CreateVertexBuffer();                                   // 53
    virtual void UpdateBuffer(GfxBuffer* buffer, int usageMode, int target, size_t size, const void* data,
                              uint32_t flags);                                     // 54
    // Opens a write that EndBufferWrite closes; the pointer is good only between the two. The size
    // asked for is an upper bound, and EndBufferWrite is told what was really written: ask for
    // 4096 bytes, fill 1200, then pass 1200. The base has no memory to offer, so on a device
    // without a body of its own there is nothing to write to.
    virtual void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size); // 55
    virtual void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten);           // 56
    virtual void DeleteBuffer(GfxBuffer* buffer);                                  // 57
    virtual VertexDeclaration* GetVertexDeclaration(const ChannelLayout& layout);  // 58
    // Both arrays come with their own count because one call can draw several ranges from the same
    // set of vertex streams. Several ranges in one call save the binding work that separate calls
    // would repeat.
    virtual void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                             const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                             const ChannelAssigns& channels); // 59
    // Starts jobs that fill vertex and index memory in the background. The order is schedule, then
    // PutGeometryJobFence, then draw: until the fence is put the jobs may still be writing, and a
    // draw could read half-filled memory.
    virtual void ScheduleGeometryJobs(GeometryJobFunc func, const GeometryJobInstruction* instructions,
                                      int count); // 60
    // Here the destination is a chunk of the dynamic geometry buffer, handed back through the
    // chunk argument, and one fence covers the whole call. The default topology is taken from the
    // static type at the call site, so a call through a GfxDevice reference gets triangles, while
    // an override that states no default gives none to calls made through its own type.
    virtual void ScheduleDynamicGeometryJobs(GeometryJobFunc func, const GeometryJobInstruction* instructions,
                                             int count, uint32_t fence, DynamicGeometryChunkHandle* chunk,
                                             GfxPrimitiveType topology = kPrimitiveTriangles); // 61
    virtual void PutGeometryJobFence(uint32_t fence);                                          // 62
    virtual void EndGeometryJobFrame();                                                        // 63
    virtual void AddDrawCallStats(int primitives, int vertices, int batches);                  // 64
    // Opens a batch whose sizes are fixed in advance: maxVertices and maxIndices are what the
    // chunk holds. DynamicBatchMesh then appends meshes and EndDynamicBatching closes the batch.
    // The caller must add up its meshes beforehand, so that what it appends stays within these two
    // limits.
    virtual void BeginDynamicBatching(const ChannelAssigns& channels, uint32_t channelMask, uint32_t stride,
                                      VertexDeclaration* declaration, size_t maxVertices, size_t maxIndices,
                                      GfxPrimitiveType topology); // 65
    // Indices are 16-bit, so one batch can address vertices 0 to 65535 at most. The indices refer
    // to the source mesh, which is why firstVertex is passed too: appended after other meshes,
    // they need shifting to where their vertices land in the batch.
    virtual void DynamicBatchMesh(const Matrix4x4f& matrix, const void* vertexData, uint32_t firstVertex,
                                  uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount,
                                  int transformFlags);                                                // 66
    virtual void EndDynamicBatching(int transformType);                                               // 67
    virtual void AddDynamicBatchStats(int primitives, int vertices, int meshes);                      // 68
    virtual void CountSetPassCall();                                                                  // 69
    virtual void ReleaseSharedVertexData(SharedMeshData* data);                                       // 70
    virtual void ReleaseSharedTextureData(SharedTextureData* data);                                   // 71
    virtual void ReleaseSharedTempJobData(SharedTempJobData* data);                                   // 72
    virtual GpuSkinningInfo* CreateGpuSkinningInfo();                                                 // 73
    virtual void DeleteGpuSkinningInfo(GpuSkinningInfo* info);                                        // 74
    virtual void UpdateSkinPoseBuffer(GpuSkinningInfo* info, const Matrix4x4f* bones, int boneCount); // 75
    virtual void SkinOnGPU(GfxBuffer* source, int sourceStream, GfxBuffer* source2, GpuSkinningInfo* info,
                           GfxBuffer* destination, int vertexCount, int boneCount, int bonesPerVertex,
                           bool lastThisFrame);                           // 76
    virtual void SetRenderTargets(const GfxRenderTargetSetup& setup) = 0; // 77
    // Surface creation is split in two. This base call deals with the common record, and the
    // back-end supplies the device-specific half in CreateColorSurfacePlatform. A back-end
    // therefore normally implements the platform half and leaves this one alone. Depth surfaces
    // follow the same pattern.
    virtual RenderSurfaceHandle CreateRenderColorSurface(TextureID texture, int width, int height, int samples,
                                                         int depth, int dim, uint32_t createFlags,
                                                         uint32_t surfaceFlags); // 78
    virtual RenderSurfaceHandle CreateRenderDepthSurface(TextureID texture, int width, int height, int samples, int dim,
                                                         uint32_t createFlags,
                                                         uint32_t surfaceFlags);                       // 79
    // Takes the handle by reference, unlike calls that merely use a surface, so that the caller's
    // own handle can be changed. Other copies of the handle are out of its reach and must not be
    // used afterwards.
    virtual void DestroyRenderSurface(RenderSurfaceHandle& handle);                                    // 80
    virtual void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) = 0; // 81
    virtual void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth);        // 82
    virtual void DiscardContents(RenderSurfaceHandle& handle) = 0;                                     // 83
    virtual void MarkActiveSurfacesRestoreExpected();                                                  // 84
    virtual void MarkSurfaceRestoreExpected(RenderSurfaceHandle handle);                               // 85
    virtual RenderSurfaceHandle GetActiveRenderColorSurface(int index) const = 0;                      // 86
    virtual RenderSurfaceHandle GetActiveRenderDepthSurface() const = 0;                               // 87
    virtual int GetActiveRenderTargetCount() const = 0;                                                // 88
    virtual int GetCurrentTargetWidth() const;                                                         // 89
    virtual int GetCurrentTargetHeight() const;                                                        // 90
    virtual RenderSurfaceHandle GetBackBufferColorSurface();                                           // 91
    virtual RenderSurfaceHandle GetBackBufferDepthSurface();                                           // 92
    virtual void SetBackBufferColorDepthSurface(RenderSurfaceHandle color, RenderSurfaceHandle depth); // 93
    // The back-end's record is larger than RenderSurfaceBase, and its extra fields follow the
    // common ones. Code that allocates or copies whole records must use this size:
    // sizeof(RenderSurfaceBase) would cut off the back-end's part.
    virtual size_t GetRenderSurfaceSize() const = 0;                                                   // 94
    virtual RenderSurfaceHandle AllocRenderSurface(bool color);                                        // 95
    virtual void DeallocRenderSurface(RenderSurfaceHandle handle);                                     // 96
    // The back-end's half of surface creation: it receives the common record and reports by its
    // result whether the device object could be made. A false answer is what kSurfaceCreateFailed
    // is there to record.
    virtual bool CreateColorSurfacePlatform(RenderSurfaceBase* surface, uint32_t createFlags) = 0;     // 97
    virtual bool CreateDepthSurfacePlatform(RenderSurfaceBase* surface, uint32_t createFlags) = 0;     // 98
    virtual void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) = 0;                         // 99
    virtual void CopyRenderSurfaceDesc(RenderSurfaceHandle destination, RenderSurfaceHandle source);   // 100
    virtual bool IsValidTextureSize(int dim, int width, int height) const;                             // 101
    virtual void SetSurfaceFlags(RenderSurfaceHandle handle, uint32_t flags, uint32_t keepMask) = 0;   // 102
    // An id is separate from the device texture behind it. It is created first, an upload gives it
    // content, DeleteTexture drops that content, and FreeTextureID gives back the id itself.
    // Freeing the id while the device texture still exists would leave that texture without a name
    // to delete it by.
    virtual TextureID CreateTextureID();                                                               // 103
    virtual void FreeTextureID(TextureID texture);                                                     // 104
    virtual void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture);                     // 105
    virtual void UnregisterNativeTexture(TextureID texture);                                           // 106
    virtual void UploadTexture2D(TextureID texture, int dim, const uint8_t* data, size_t dataSize, int width,
                                 int height, int format, int mipCount, uint32_t uploadFlags, int lightmapFormat,
                                 int colorSpace) = 0; // 107
    virtual void UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t dataSize, int mipLevel, int x,
                                        int y, int width, int height, int format, int colorSpace) = 0; // 108
    virtual void UploadTextureCube(TextureID texture, const uint8_t* data, size_t dataSize, size_t faceDataSize,
                                   int size, int format, int mipCount, uint32_t uploadFlags,
                                   int colorSpace) = 0; // 109
    virtual void UploadTexture3D(TextureID texture, const uint8_t* data, size_t dataSize, int width, int height,
                                 int depth, int format, int mipCount, uint32_t uploadFlags) = 0; // 110
    virtual void DeleteTexture(TextureID texture) = 0;                                           // 111
    virtual TextureTileSize CreateSparseTexture(TextureID texture, int width, int height, int format, int mipCount,
                                                int colorSpace); // 112
    virtual void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data,
                                         size_t dataSize, int rowPitch);                // 113
    virtual int GetFrameStatsTiming() const = 0;                                        // 114
    virtual void BeginFrame() = 0;                                                      // 115
    virtual void EndFrame() = 0;                                                        // 116
    virtual void PresentFrame(const ChannelAssigns* blitChannels = nullptr);            // 117
    virtual void PresentBuffers() = 0;                                                  // 118
    virtual void EndDynamicGeometryFrame(uint32_t frameNumber);                         // 119
    virtual bool IsValidState() const = 0;                                              // 120
    virtual bool HandleInvalidState();                                                  // 121
    virtual void ResetDynamicResources();                                               // 122
    virtual void FinishRendering() = 0;                                                 // 123
    // CPU fences are plain numbers: inserting one answers its number, and WaitOnCPUFence takes it.
    // Geometry job fences are uint32_t as well but are kept separately, so passing one kind where
    // the other is meant compiles without a warning.
    virtual uint32_t InsertCPUFence();                                                  // 124
    virtual uint32_t GetNextCPUFence();                                                 // 125
    virtual void WaitOnCPUFence(uint32_t fence);                                        // 126
    virtual void AcquireThreadOwnership();                                              // 127
    virtual void ReleaseThreadOwnership();                                              // 128
    virtual void ImmediateShape(float x, float y, float z, float size, int shape);      // 129
    virtual void ImmediateVertex(float x, float y, float z);                            // 130
    virtual void ImmediateNormal(float x, float y, float z);                            // 131
    virtual void ImmediateColor(float r, float g, float b, float a);                    // 132
    virtual void ImmediateTexCoordAll(float x, float y, float z);                       // 133
    virtual void ImmediateTexCoord(int unit, float x, float y, float z);                // 134
    // Opens an immediate-mode shape that ImmediateEnd closes; the vertex and attribute calls
    // belong between the two. In the base they gather into the ImmediateModeBuffer, so a back-end
    // gets immediate mode without overriding any of them, as long as it can make and draw buffers.
    virtual void ImmediateBegin(GfxPrimitiveType type, const ChannelAssigns* channels); // 135
    virtual void ImmediateEnd();                                                        // 136
    virtual bool BeginRecording();                                                      // 137
    // Also plays the recording once, with the caller's property context.
    virtual bool EndRecording(GfxDisplayList** outDisplayList,
                              const ShaderPropertySheet* properties);                         // 138
    // The buffer comes without a size, so the caller must provide width * height * 4 bytes. A 1920
    // by 1080 capture needs 8,294,400 bytes; less would be written past its end.
    virtual bool CaptureScreenshot(int x, int y, int width, int height, uint8_t* rgba32) = 0; // 139
    virtual bool ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destX,
                               int destY) = 0; // 140
    virtual void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width,
                                       int height) = 0;                                                        // 141
    virtual void BeforeDrawCall() = 0;                                                                         // 142
    // Holds slot 143. Removing it would move each later operation of the table up by one, and the
    // numbers that the command table and back-ends rely on would no longer match.
    virtual void ReservedNoOp();                                                                               // 143
    virtual void SetActiveContext(void* context);                                                              // 144
    virtual void ResetFrameStats();                                                                            // 145
    virtual void StartStatsTimer();                                                                            // 146
    virtual void StopStatsTimer();                                                                             // 147
    // There is a single saved copy, m_SavedStats, so saves do not nest: a second save before the
    // restore replaces the first.
    virtual void SaveStats();                                                                                  // 148
    virtual void RestoreStats();                                                                               // 149
    virtual void SynchronizeStats();                                                                           // 150
    virtual void SetGlobalDepthBias(float bias, float slopeBias);                                              // 151
    virtual void SetTextureName(TextureID texture, const char* name);                                          // 152
    virtual void SetRenderSurfaceName(RenderSurfaceHandle handle, const char* name);                           // 153
    virtual void SetBufferName(GfxBuffer* buffer, const char* name);                                           // 154
    virtual void SetGpuProgramName(GpuProgram* program, const char* name);                                     // 155
    virtual void ResetContextBindings();                                                                       // 156
    virtual void FlushCommands();                                                                              // 157
    virtual int GetDefaultRTFormat() const;                                                                    // 158
    virtual int GetDefaultHDRRTFormat() const;                                                                 // 159
    virtual void* GetNativeGfxDevice();                                                                        // 160
    virtual intptr_t GetNativeTexturePointer(TextureID texture);                                               // 161
    virtual void IssuePluginEvent(int eventID);                                                                // 162
    virtual void IssuePluginEventCallback(RenderPluginCallback callback, int eventID);                         // 163
    // Compute buffers follow the same two steps as textures: the id is made here and the device
    // buffer behind it by CreateComputeBuffer. DestroyComputeBuffer and FreeComputeBufferID undo
    // them separately, so both are needed for a complete release.
    virtual ComputeBufferID CreateComputeBufferID();                                                           // 164
    virtual void FreeComputeBufferID(ComputeBufferID buffer);                                                  // 165
    virtual void SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size);                  // 166
    virtual void GetComputeBufferData(ComputeBufferID buffer, void* destination, size_t size);                 // 167
    virtual void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset); // 168
    virtual void SetRandomWriteTargetTexture(int index, TextureID texture);                                    // 169
    virtual void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer);                                // 170
    virtual void ClearRandomWriteTargets();                                                                    // 171
    virtual bool HasActiveRandomWriteTarget() const;                                                           // 172
    virtual ComputeProgramHandle CreateComputeProgram(const uint8_t* code, size_t codeSize);                   // 173
    virtual void DestroyComputeProgram(ComputeProgramHandle& handle);                                          // 174
    // The two void pointers hide containers whose types this header does not name. Caller and
    // back-end must agree on the exact type, because a mismatch compiles and then corrupts memory.
    virtual void ResolveComputeProgramResources(ComputeProgramHandle handle, ComputeProgramKernel& kernel,
                                                void* constantBuffers, void* resources,
                                                bool keepExisting); // 175
    // Writes its ids into the caller's array, which must have room for count entries; sizes is
    // read for the same number. The same count goes to DestroyComputeConstantBuffers later.
    virtual void CreateComputeConstantBuffers(int count, const uint32_t* sizes,
                                              ComputeConstantBufferID* outBuffers);                        // 176
    virtual void DestroyComputeConstantBuffers(int count, const ComputeConstantBufferID* buffers);         // 177
    // The size is given as elements and bytes per element, so 256 elements of 16 bytes make a
    // buffer of 4096 bytes. The data calls above take a size in bytes instead.
    virtual void CreateComputeBuffer(ComputeBufferID buffer, size_t count, size_t stride, uint32_t flags); // 178
    virtual void DestroyComputeBuffer(ComputeBufferID buffer);                                             // 179
    virtual void SetComputeUniform(ComputeProgramHandle handle, const ComputeParameter& param, size_t size,
                                   const void* values); // 180
    // The arrays run in parallel, with entry i of each describing the same buffer, while data is
    // one block of dataSize bytes that holds the contents of them all. An offset plus its size
    // must stay within dataSize.
    virtual void UpdateComputeConstantBuffers(int count, const ComputeConstantBufferID* buffers, uint32_t dirtyMask,
                                              size_t dataSize, const uint8_t* data, const uint32_t* sizes,
                                              const uint32_t* offsets, const int* bindPoints); // 181
    // Each untyped array has a count of its own, and a count means elements and not bytes. The
    // element type is an agreement between the caller and the back-end that the compiler cannot
    // check.
    virtual void UpdateComputeResources(int textureCount, const void* textures, int samplerCount, const void* samplers,
                                        int inputCount, const void* inputBuffers, int outputCount,
                                        const void* outputBuffers);                               // 182
    virtual void ComputeHandleHook(uint64_t& handle);                                             // 183
    virtual void DispatchComputeProgram(ComputeProgramHandle handle, int x, int y, int z);        // 184
    // No vertex buffer is involved: the vertex shader runs vertexCount times per instance and has
    // to build its output from the vertex and instance numbers, or from buffers it reads itself.
    virtual void DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount); // 185
    // The vertex and instance counts are missing here because the GPU reads them from argsBuffer,
    // starting argsOffset bytes in. This allows a compute shader to decide how much is drawn
    // without the CPU reading the numbers back.
    virtual void DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID argsBuffer,
                                          uint32_t argsOffset);                             // 186
    virtual void SetStereoTarget(int eye);                                                  // 187
    virtual void IssueVREvent(int eventID);                                                 // 188
    virtual void SubmitVRFrame(int frameIndex);                                             // 189
    virtual void* QueryVRDevice(int value);                                                 // 190
    virtual int GetActiveGPUCount() const;                                                  // 191
    virtual int GetCurrentGPUIndex() const;                                                 // 192
    virtual bool ActivateDisplay(uint32_t displayIndex);                                    // 193
    virtual bool SetActiveDisplay(uint32_t displayIndex);                                   // 194
    // Takes the same time slice and buffer size as AsyncUploadQueue::TimeSlicedUpload, which does
    // one pass of the work on the thread that owns the device.
    virtual void AsyncResourceUpload(int timeSliceMs, int bufferSizeMB);                    // 195
    virtual void SyncAsyncResourceUpload(const AsyncFence& fence, int bufferSizeMB);        // 196
    virtual void CopyContextDataFrom(const GfxDevice& other);                               // 197
    // The call may return before func runs, so userData must stay valid until then and cannot be a
    // local of the caller. The device cannot free it either, since it does not know its type; that
    // is left to func.
    virtual void RunAfterJobFence(AfterJobFenceFunc func, void* userData, JobFence* fence); // 198
    // Pure, so each device decides for itself how dynamic geometry is stored. Callers use
    // GetDynamicGeometryBuffer instead, which keeps the one instance; calling this directly would
    // make a second buffer that the base knows nothing about.
    virtual DynamicGeometryBuffer* CreateDynamicGeometryBuffer() = 0;                       // 199
    // Makes a caller-owned native texture object the device texture behind
    // the id (dimension as TextureDimension); the caller keeps owning it. The
    // base registers it as the id's native texture.
    virtual void UpdateExternalTextureFromNative(TextureID texture, intptr_t nativeTexture,
                                                 TextureDimension dimension); // 202

    // Construction and destruction of the base, for back-ends and the client.
    void InitBase();
    // Too late for anything that needs the device: once the back-end's destructor has finished,
    // DeleteBuffer resolves to the base's body, which deletes nothing. Whatever holds device
    // buffers therefore belongs in CleanupBaseResources.
    void CleanupBase();
    // Each back-end calls this first in its destructor, while its device can
    // still delete buffers.
    void CleanupBaseResources();

    // Made through slot 199 on first use; null when the device makes none.
    DynamicGeometryBuffer* GetDynamicGeometryBuffer();
    // Asks without creating. GetDynamicGeometryBuffer makes the buffer on first use, so code that
    // only wants to clean up or end a frame should check here first, or it would create a buffer
    // just to reset it.
    bool HasDynamicGeometryBuffer() const { return m_DynamicGeometryBuffer != nullptr; }
    // Back-ends call this when they lose or reset the device.
    void DestroyDynamicGeometryBuffer();

    // The device's list of live buffers, one per kind.
    void RegisterBuffer(GfxBuffer* buffer);
    // Must come before the buffer object goes away: the list links are part of the buffer itself,
    // so a deleted buffer that is still listed leaves its neighbours pointing at freed memory.
    void UnregisterBuffer(GfxBuffer* buffer);
    // Device lost or reset: dynamic and stream buffers, or every buffer, give
    // their device memory back.
    void ReleaseDynamicBuffers();
    // Gives back device memory while the GfxBuffer objects stay, so pointers held elsewhere remain
    // valid. Their contents are gone, however, and must be written again before the next draw.
    void ReleaseAllBuffers();
    // Visits every registered buffer of the kind, newest first.
    template <class Func> void ForEachBuffer(GfxBufferKind kind, Func func) const
    {
        // The list is a ring that starts and ends at a head node, which is a bare
        // GfxBufferListNode and not a buffer. A null head means that there is no ring for this
        // kind at all, which differs from an empty ring, where head->next is head itself.
        const GfxBufferListNode* head = m_BufferLists[kind];
        if (head == nullptr)
            return;
        // Stops on coming back to the head and not on null, since links in a ring are never null.
        // With an empty ring the condition fails at once and func is not called.
        for (GfxBufferListNode* node = head->next; node != head;)
        {
            // Read before func runs, so that func may unregister or delete the buffer it is given.
            // It must not remove the following one: that pointer is already taken and would be
            // used on the next step.
            GfxBufferListNode* next = node->next;
            // Valid because a GfxBuffer is itself a list node. The loop condition keeps the head
            // out of this cast, which matters because there is no buffer around it.
            func(static_cast<GfxBuffer*>(node));
            node = next;
        }
    }

    // Stream 0 or 1 of the default vertex data, 8 bytes per vertex, for at
    // least vertexCount vertices (where a shader reads a channel the mesh
    // lacks). The buffer is null when the device makes no buffers.
    VertexStreamSource GetDefaultVertexBuffer(int stream, int vertexCount);

    // Hands out the live counters for writing, so changes show at once. The const overload serves
    // readers, and the saved copy is offered for reading only.
    GfxDeviceStats& GetFrameStats() { return m_Stats; }
    const GfxDeviceStats& GetFrameStats() const { return m_Stats; }
    const GfxDeviceStats& GetSavedStats() const { return m_SavedStats; }

    GfxDeviceRenderer GetRenderer() const { return m_Renderer; }
    bool IsInsideFrame() const { return m_InsideFrame; }
    bool IsRecording() const { return m_IsRecording; }
    // Says what kind of device this is, not what is happening now: it can be true while no worker
    // runs. IsThreaded answers the second question.
    bool IsThreadable() const { return m_IsThreadable; }
    // Whether a worker thread owns the real device behind this one: true
    // only for the main device while the client runs with a worker.
    bool IsThreaded() const;
    int GetActiveCubeFace() const { return m_ActiveCubeFace; }
    bool GetInvertProjectionMatrix() const { return m_InvertProjectionMatrix; }
    bool GetUserBackfaceMode() const { return m_UserBackfaceMode; }
    int GetForceCullMode() const { return m_ForceCullMode; }
    int GetMaxBufferedFrames() const { return m_MaxBufferedFrames; }
    // Answers the kind set by SetBackBufferDepthFormat, which is neither an API format nor a
    // number of bits: 2 stands for 32-bit depth, 1 for 16-bit.
    int GetDepthFormat() const { return m_DepthFormat; }
    // The back buffer's depth kind (0 none, 1 16-bit, 2 32-bit): a device
    // that re-creates its back buffer tells the threaded client in front of
    // it, which answers from its own copy.
    void SetBackBufferDepthFormat(int kind) { m_DepthFormat = kind; }
    // Backed by m_StencilRef, whose name is broader than its use: it is the reference for the case
    // where stencil is disabled, not the one passed along with SetStencilState.
    int GetStencilRefWhenDisabled() const { return m_StencilRef; }
    float GetGlobalDepthBias() const { return m_GlobalDepthBias; }
    float GetGlobalSlopeDepthBias() const { return m_GlobalSlopeDepthBias; }
    // Reads the current frame's counters, not the saved ones, so the value starts over when the
    // frame statistics are reset.
    int GetSetPassCallCount() const { return m_Stats.counters.setPassCalls; }
    // Whether a geometry job fence is scheduled and not yet put.
    bool IsGeometryJobFenceOpen(uint32_t fence) const;

    // A writable reference to the device's own set of built-in values. Writing through it involves
    // no virtual call, so a back-end is not told of the change and has to read the values when it
    // prepares a draw.
    BuiltinShaderParamValues& GetBuiltinParamValues() { return m_BuiltinParamValues; }
    const BuiltinShaderParamValues& GetBuiltinParamValues() const { return m_BuiltinParamValues; }

    // The parameter values of the program bound at each stage.
    struct StageParams
    {
        // Minus one means no program, because 0 is a usable index. A default-built record is
        // therefore a proper "nothing bound" value.
        int32_t programIndex = -1;
        uint64_t values = 0;
    };

    // The base's immediate-mode calls draw through it; made on first use.
    ImmediateModeBuffer& GetImmediateModeBuffer();
    // While the device can still delete the buffer's own device buffers.
    void DestroyImmediateModeBuffer();

protected:
    // The bookkeeping of one geometry job fence.
    struct GeometryJobEntry
    {
        // The buffers and byte sizes describe jobs that write into ordinary vertex and index
        // buffers. Jobs that write into the dynamic geometry buffer use the chunk and the counts
        // further down instead, and the dynamic flag says which set applies.
        GfxBuffer* vertexBuffer = nullptr;
        GfxBuffer* indexBuffer = nullptr;
        size_t vertexBytes = 0;
        size_t indexBytes = 0;
        // The jobs of this group write through pointers into the memory named by this entry. It
        // has to finish before the writes are closed, the chunk is released or the job arguments
        // are freed; any other order leaves a worker writing into memory that has been given back.
        JobGroupID jobGroup;
        // Vertex and index counts taken from the dynamic geometry buffer.
        uint32_t dynamicVertexCount = 0;
        // Counted in elements, unlike vertexBytes and indexBytes above: 300 here means 300
        // indices, which take 600 bytes when they are 16-bit.
        uint32_t dynamicIndexCount = 0;
        bool dynamic = false;
        // The dynamic chunk this fence's jobs fill, released when it settles.
        DynamicGeometryChunkHandle dynamicChunk;
        // The job arguments of a dynamic group, freed once it is done.
        void* jobBatch = nullptr;
    };
    // Takes a position in m_GeometryJobs, whereas the two functions below take a fence. Both are
    // uint32_t, so the compiler does not notice a mix-up.
    void SettleGeometryJobEntry(uint32_t index);
    // The entries are stored by value in a vector that moves them when it grows. Do not hold on to
    // the reference across a call that may add an entry.
    GeometryJobEntry& GeometryJobEntryFor(uint32_t fence);
    void OpenGeometryJobFence(uint32_t fence);

    // The batch between BeginDynamicBatching and EndDynamicBatching.
    struct DynamicBatch
    {
        // False in a default-built batch, along with zero counts and null pointers, so assigning a
        // fresh DynamicBatch is a complete reset.
        bool active = false;
        ChannelAssigns channels;
        uint32_t channelMask = 0;
        uint32_t stride = 0;
        VertexDeclaration* declaration = nullptr;
        GfxPrimitiveType topology = kPrimitiveTriangles;
        // What the chunk holds, and what was written.
        size_t maxVertices = 0;
        size_t maxIndices = 0;
        // Counts what has been written so far, in elements. Both must stay within maxVertices and
        // maxIndices, since the write pointers carry no limit of their own.
        uint32_t vertexCount = 0;
        uint32_t indexCount = 0;
        uint32_t meshCount = 0;
        // A byte pointer, because the vertex layout is known only at run time: moving by one
        // vertex means adding stride. With a stride of 24, ten vertices take 240 bytes. The index
        // pointer is typed, so adding 1 to it moves by one index.
        uint8_t* vertexWrite = nullptr;
        uint16_t* indexWrite = nullptr;
        double startTime = 0.0;
    };

    BuiltinShaderParamValues m_BuiltinParamValues;
    GfxDeviceStats m_Stats;
    GfxDeviceStats m_SavedStats;
    bool m_InsideFrame = false;
    bool m_IsRecording = false;
    bool m_IsThreadable = false;
    // Minus one until a cube face is the target, because 0 is itself a valid face; the faces are 0
    // to 5.
    int m_ActiveCubeFace = -1;
    // Indexed by the stream number of GetDefaultVertexBuffer, 0 or 1. At 8 bytes per vertex, a
    // mesh of 1000 vertices needs 8000 bytes in the buffer, so a larger mesh can need a larger
    // buffer than an earlier one did.
    GfxBuffer* m_DefaultVertexStreams[2] = {nullptr, nullptr};
    // Points at records owned elsewhere, so binding a program changes a pointer and copies
    // nothing. The record has to outlive its binding. Being const, it cannot be changed through
    // this array.
    const StageParams* m_CurrentStageParams[kGfxStageCount];
    // Records that stay at their defaults, program -1 and values 0, one for each stage index. They
    // give a stage without a program something to point at that is not null.
    StageParams m_EmptyStageParams[kGfxStageCount];
    float m_GlobalDepthBias = 0.0f;
    float m_GlobalSlopeDepthBias = 0.0f;
    int m_StencilRef = 0;
    bool m_InvertProjectionMatrix = false;
    bool m_UserBackfaceMode = false;
    // Starts at -1 and not at 0, so check for a negative value before using it as a cull mode.
    int m_ForceCullMode = -1;
    // Starts as unset, and the public side can only read it. It is up to the back-end to fill it
    // in, so code that runs before that cannot branch on the renderer.
    GfxDeviceRenderer m_Renderer = kGfxRendererUnset;
    int m_MaxBufferedFrames = 1;
    int m_DepthFormat = 0;
    // Handles do not own what they point to, so these two become stale when the back buffer is
    // destroyed or made again, and must be set anew.
    RenderSurfaceHandle m_BackBufferColor;
    RenderSurfaceHandle m_BackBufferDepth;
    // Entries hold raw pointers and a job group, and have no destructor that waits or frees.
    // Clearing this vector while a fence is unsettled would lose the job arguments and the chunk.
    std::vector<GeometryJobEntry> m_GeometryJobs;
    // Fences scheduled and not yet put, sorted.
    std::vector<uint32_t> m_OpenGeometryJobFences;
    DynamicGeometryBuffer* m_DynamicGeometryBuffer = nullptr;
    // Heads of the rings that ForEachBuffer walks, one per GfxBufferKind. Null until the ring
    // exists, which is why the walk checks the head first.
    GfxBufferListNode* m_BufferLists[kGfxBufferKindCount] = {nullptr, nullptr};
    struct ImmediateModeBufferDeleter
    {
        // Defined where ImmediateModeBuffer is a complete type. The default deleter needs that
        // type wherever it is instantiated, while this declaration lets the header do with a
        // forward declaration.
        void operator()(ImmediateModeBuffer* buffer) const;
    };
    // Would be freed automatically with the base, but by then the back-end can no longer delete
    // the device buffers it holds. DestroyImmediateModeBuffer empties it earlier, while that still
    // works.
    std::unique_ptr<ImmediateModeBuffer, ImmediateModeBufferDeleter> m_ImmediateMode;
    DynamicBatch m_DynamicBatch;
    // The batch's chunk (id and write pointers).
    DynamicGeometryChunkHandle m_DynamicBatchChunk;
};

// The operations whose base body (above) does nothing or answers "none",
// and that every real back-end must give a body of its own: inheriting the
// base's, or GfxDeviceStub's, would drop the feature without a word.
#define QUELT_GFX_BACKEND_REQUIRED_OPERATIONS(X)                                                                       \
    X(InvalidateState)                                                                                                 \
    X(CreateGpuProgram)                                                                                                \
    X(RegisterConstantBuffer)                                                                                          \
    X(CreateIndexBuffer)                                                                                               \
    X(CreateVertexBuffer)                                                                                              \
    X(UpdateBuffer)                                                                                                    \
    X(BeginBufferWrite)                                                                                                \
    X(EndBufferWrite)                                                                                                  \
    X(DeleteBuffer)                                                                                                    \
    X(GetVertexDeclaration)                                                                                            \
    X(DrawBuffers)                                                                                                     \
    X(CreateGpuSkinningInfo)                                                                                           \
    X(DeleteGpuSkinningInfo)                                                                                           \
    X(UpdateSkinPoseBuffer)                                                                                            \
    X(SkinOnGPU)                                                                                                       \
    X(ResolveDepthIntoTexture)                                                                                         \
    X(RegisterNativeTexture)                                                                                           \
    X(UnregisterNativeTexture)                                                                                         \
    X(CreateSparseTexture)                                                                                             \
    X(UploadSparseTextureTile)                                                                                         \
    X(HandleInvalidState)                                                                                              \
    X(AcquireThreadOwnership)                                                                                          \
    X(ReleaseThreadOwnership)                                                                                          \
    X(SetTextureName)                                                                                                  \
    X(SetRenderSurfaceName)                                                                                            \
    X(SetBufferName)                                                                                                   \
    X(SetGpuProgramName)                                                                                               \
    X(GetDefaultRTFormat)                                                                                              \
    X(GetDefaultHDRRTFormat)                                                                                           \
    X(GetNativeTexturePointer)                                                                                         \
    X(SetComputeBufferData)                                                                                            \
    X(GetComputeBufferData)                                                                                            \
    X(CopyComputeBufferCount)                                                                                          \
    X(SetRandomWriteTargetTexture)                                                                                     \
    X(SetRandomWriteTargetBuffer)                                                                                      \
    X(ClearRandomWriteTargets)                                                                                         \
    X(HasActiveRandomWriteTarget)                                                                                      \
    X(CreateComputeProgram)                                                                                            \
    X(DestroyComputeProgram)                                                                                           \
    X(ResolveComputeProgramResources)                                                                                  \
    X(CreateComputeConstantBuffers)                                                                                    \
    X(DestroyComputeConstantBuffers)                                                                                   \
    X(CreateComputeBuffer)                                                                                             \
    X(DestroyComputeBuffer)                                                                                            \
    X(SetComputeUniform)                                                                                               \
    X(UpdateComputeConstantBuffers)                                                                                    \
    X(UpdateComputeResources)                                                                                          \
    X(DispatchComputeProgram)                                                                                          \
    X(DrawNullGeometry)                                                                                                \
    X(DrawNullGeometryIndirect)                                                                                        \
    X(SetStereoTarget)

// A device that the graphics worker thread may own.
class GfxThreadableDevice : public GfxDevice
{
public:
    // Set in the body, after the GfxDevice constructor has run, so the base constructor itself
    // still sees false.
    GfxThreadableDevice() { m_IsThreadable = true; }
    // Fills the pure slot of the base, so a back-end derived from this class supplies
    // SetShadersThreadable instead. The property sheets belong to the calling side, and this is
    // the last point at which they are passed along.
    void SetShadersMainThread(GpuProgram* const* programs, const GpuProgramParameters* const* params,
                              const ShaderPropertySheet* properties, const ShaderPropertySheet* globals) override;
    virtual void OnDeviceCreated(bool callingFromRenderThread); // 200
    // Has no property sheets in its signature: the values arrive already written into byte
    // buffers, one pointer per program. The worker can therefore bind shaders without reading
    // sheets that the main thread may be changing at the same time.
    virtual void SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* params,
                                      const uint8_t* const* paramsBuffer) = 0; // 201
};

// A declaration is enough here, because std::is_same compares types without needing their
// definition.
class GfxDeviceStub;

// The class that declares the body a member pointer names.
template <class M> struct GfxDeviceOperationOwner;
// Matches a pointer to a non-const member function and picks out its class C. The primary template
// is left undefined on purpose, so any other kind of member fails to compile. Under C++17 this
// includes a noexcept function, since noexcept is then part of the type.
template <class R, class C, class... A> struct GfxDeviceOperationOwner<R (C::*)(A...)>
{
    typedef C type;
};
// Const is part of a member function's type, so without this second form operations such as
// HasActiveRandomWriteTarget or GetDefaultRTFormat would match nothing.
template <class R, class C, class... A> struct GfxDeviceOperationOwner<R (C::*)(A...) const>
{
    typedef C type;
};

// The required operations that Device takes from the base or from the
// stand-in device instead of giving its own, by name; empty for a complete
// back-end. Decided at compile time from where each body is declared.
template <class Device> std::vector<const char*> FindInheritedBackEndOperations()
{
    // Holds pointers to string literals made by the # operator. These live as long as the program,
    // so the result can be kept without copying the names. They appear in the order of the
    // required list.
    std::vector<const char*> inherited;
// Relies on a language rule: &Device::name has the type of the class that declares the function,
// not of Device. If a back-end has no DeleteBuffer, &Device::DeleteBuffer is a void
// (GfxDevice::*)(GfxBuffer*), Owner is GfxDevice and the name is reported. An override makes Owner
// the back-end, and so does one in a shared class between it and the base. A name must be
// accessible and not overloaded in Device, or taking its address fails to compile. The braces let
// each name have its own Owner.
#define QUELT_CHECK_OPERATION(name)                                                                                    \
    {                                                                                                                  \
        typedef typename GfxDeviceOperationOwner<decltype(&Device::name)>::type Owner;                                 \
        if (std::is_same<Owner, GfxDevice>::value || std::is_same<Owner, GfxThreadableDevice>::value ||                \
            std::is_same<Owner, GfxDeviceStub>::value)                                                                 \
            inherited.push_back(#name);                                                                                \
    }
    // Expands to one block for each listed name. An operation missing from that list is not
    // checked, however important it is.
    QUELT_GFX_BACKEND_REQUIRED_OPERATIONS(QUELT_CHECK_OPERATION)
#undef QUELT_CHECK_OPERATION
    return inherited;
}

// The main device; callers on the main thread always use this.
GfxDevice& GetGfxDevice();
void SetGfxDevice(GfxDevice* device);
// GetGfxDevice answers a reference and so has no way to say "none". Code that may run before
// creation or after destruction asks here first.
bool IsGfxDeviceCreated();
// The worker's real device when one is registered, else the main device.
GfxDevice& GetRealGfxDevice();
// Registers the worker's device beside the main one and does not replace it. While it is
// registered, GetRealGfxDevice and GetGfxDevice answer different objects.
void SetRealGfxDevice(GfxDevice* device);
void DestroyRealGfxDevice();
// Whether the device is the one GetRealGfxDevice answers.
bool IsRealGfxDevice(const GfxDevice* device);
void SetRealGfxDeviceThreadOwnership();
bool IsOnRealGfxDeviceThread();
void SetGfxThreadingMode(GfxThreadingMode mode);
GfxThreadingMode GetGfxThreadingMode();
// Frees the main device when there is one, then what depends on it.
void DestroyGfxDevice();

// What DestroyGfxDevice frees besides the device, and the render events of
// loaded native plug-ins: installed by the layers that own them.
typedef void (*GfxDeviceCleanupFunc)();
// Callbacks run after the main device is gone, so they may free what depended on it but must not
// call into it. They get no argument; each finds its own data.
void AddGfxDeviceDestroyedCallback(GfxDeviceCleanupFunc func);
typedef void (*PluginRenderEventsFunc)(GfxDevice& device, int eventID);
// The device is handed to the hook, so plug-in events are rendered on the device that issues them
// and not on whichever one is current globally.
void SetPluginRenderEventsHook(PluginRenderEventsFunc func);

// After a device reset or a mode switch. Bit 2: reload every texture; bit 1:
// shaders (not possible here, logged); bit 0: release every render texture
// so that it is made again on next use. Handled in that order.
enum
{
    // Separate bits that can be combined. A value of 5 reloads the textures first and then
    // releases the render textures; 7 does the same and adds the log entry for shaders in between.
    kReloadRenderTextures = 1,
    kReloadShaders = 2,
    kReloadTextures = 4,
};
void ReloadGfxResources(uint32_t flags);
// The layers that own textures and render textures install their part.
typedef void (*GfxResourcesReloadFunc)();
// Sets both hooks in one call, so it suits a caller that has both parts. A layer with the texture
// part alone uses the function below, or it would overwrite the other hook.
void SetGfxResourcesReloadHooks(GfxResourcesReloadFunc reloadTextures, GfxResourcesReloadFunc releaseRenderTextures);
// The texture part alone, leaving the render textures' hook as it is.
void SetGfxTextureReloadHook(GfxResourcesReloadFunc reloadTextures);

// Back-buffer rows run the other way on the Direct3D back-ends: y becomes
// targetHeight - y - height, then y and the height are clamped at 0 (the
// height loses what was cut off at the top).
RectT<int> FlipRectVertically(const RectT<int>& rect, int targetHeight);

// The asynchronous texture upload, installed by the texture layer's upload
// manager; without one nothing is queued. Called on the thread that owns the
// device.
class AsyncUploadQueue
{
public:
    // Virtual, so that the concrete upload manager can be deleted through a pointer to this
    // interface.
    virtual ~AsyncUploadQueue() {}
    // One pass: read results, uploads within the slice, ring-buffer upkeep,
    // new reads.
    virtual void TimeSlicedUpload(GfxDevice& device, int timeSliceMs, int bufferSizeMB) = 0;
    // Only looks and does not advance anything. Code that waits for a fence has to keep calling
    // TimeSlicedUpload between checks; testing this alone on the device's thread would never end.
    virtual bool IsFenceDone(const AsyncFence& fence) const = 0;
};
void SetAsyncUploadQueue(AsyncUploadQueue* queue);
// Answers a pointer because having no queue is a normal state. Check it for null before use, and
// treat null as nothing being queued.
AsyncUploadQueue* GetAsyncUploadQueue();

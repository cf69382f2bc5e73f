#pragma once
// A device for tests. It records every slot call with its arguments (as
// text), keeps buffers in CPU memory so that BeginBufferWrite maps, keeps
// render surfaces, state objects and vertex declarations, and answers the
// graphics capabilities a test scripts for it (restored when it goes). The
// base device's own behaviour runs unchanged underneath. One thread at a
// time, like any device.

#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxRenderTargetSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <typeinfo>
#include <vector>

// Number of recorded slots: the device's 200, the threadable pair and the
// external texture update.
const int kRecordedGfxSlotCount = 203;
// The operation name of a slot ("UpdateBuffer" for 54); null out of range.
const char* GetRecordedGfxSlotName(int slot);
// The slot of an operation name; -1 when there is none.
int FindRecordedGfxSlot(const char* name);

struct RecordedGfxCall
{
    int slot;
    const char* name;
    std::vector<std::string> args;

    // "UpdateBuffer(vb1, 0, 1, 64, ptr, 0)"
    std::string Text() const;
};

// One DrawBuffers call, with a copy of what each range read at the time.
struct RecordedGfxDraw
{
    GfxBuffer* indexBuffer = nullptr;
    std::vector<VertexStreamSource> streams;
    std::vector<DrawBuffersRange> ranges;
    VertexDeclaration* declaration = nullptr;
    ChannelAssigns channels;
    // Per range: its 16-bit indices (empty when not indexed), and the bytes
    // of stream 0 from its first vertex (plus base vertex) for its vertex
    // count.
    std::vector<std::vector<uint16_t>> indices;
    std::vector<std::vector<uint8_t>> vertices;
};

// One UploadTexture2D call with a copy of the bytes it was given.
struct RecordedTextureUpload
{
    TextureID texture;
    int width;
    int height;
    int format;
    int mipCount;
    uint32_t flags;
    std::vector<uint8_t> bytes;
};

// One UploadTextureCube call with a copy of the six faces' bytes.
struct RecordedCubeUpload
{
    TextureID texture;
    size_t faceDataSize;
    int size;
    int format;
    int mipCount;
    uint32_t flags;
    std::vector<uint8_t> bytes;
};

// A buffer in CPU memory. Final: the device tells its own buffers by their
// exact type.
class RecordingGfxBuffer final : public GfxBuffer
{
public:
    RecordingGfxBuffer(GfxBufferKind kind, int id) : GfxBuffer(kind), m_Id(id) {}
    bool IsLost() const override { return m_Lost; }
    // Drops the contents; the next UpdateBuffer makes them anew.
    void ReleaseDeviceMemory() override;

    // 1, 2, ... in creation order over both kinds.
    int GetId() const { return m_Id; }
    // "vb3" or "ib4".
    std::string GetName() const;
    std::vector<uint8_t>& GetData() { return m_Data; }
    const std::vector<uint8_t>& GetData() const { return m_Data; }
    bool IsMapped() const { return m_Mapped; }
    size_t GetMappedOffset() const { return m_MappedOffset; }
    size_t GetMappedSize() const { return m_MappedSize; }
    // What the last UpdateBuffer asked for; CPU memory follows it.
    void Update(GfxBufferUsage usage, int target, size_t size, const void* data);
    void* Map(size_t offset, size_t size);
    void Unmap() { m_Mapped = false; }
    // Owner-given name (SetBufferName).
    std::string label;

private:
    int m_Id;
    std::vector<uint8_t> m_Data;
    bool m_Lost = false;
    bool m_Mapped = false;
    size_t m_MappedOffset = 0;
    size_t m_MappedSize = 0;
};

// A render surface record of the recording device: the base part, then an
// id (1, 2, ... in allocation order; the back buffer's two come first).
struct RecordingRenderSurface : RenderSurfaceBase
{
    int id;
};

class RecordingGfxDevice : public GfxThreadableDevice
{
public:
    typedef std::function<void(GraphicsCaps&)> CapsScript;
    typedef std::function<DynamicGeometryBuffer*(GfxDevice&)> DynamicGeometryFactory;

    // The capabilities start from the process-wide record as it is, then
    // the script changes them; a scripted device undoes that when it goes.
    explicit RecordingGfxDevice(GfxDeviceRenderer renderer = kGfxRendererNull, const CapsScript& caps = CapsScript());
    ~RecordingGfxDevice() override;

    // The calls so far, in order (only while recording is on).
    const std::vector<RecordedGfxCall>& GetCalls() const { return m_Calls; }
    // Their texts; with a name, only the calls of that operation.
    std::vector<std::string> CallTexts(const char* name = nullptr) const;
    std::vector<std::string> CallNames() const;
    // Calls of an operation since the last ClearCalls, counted also while
    // recording is off.
    int CountCalls(const char* name) const;
    int CountCalls(int slot) const;
    void ClearCalls();
    // Off: only counts (benchmarks), no texts and no draw copies.
    void SetRecordCalls(bool record) { m_RecordCalls = record; }
    // On: the calls come from one thread only, so the counts are bumped
    // without a locked add (a benchmark's chunk loop pays the lock's drain of
    // its stores on every call otherwise).
    void SetCountsFromOneThread(bool one) { m_CountsFromOneThread = one; }
    const std::vector<RecordedGfxDraw>& GetDraws() const { return m_Draws; }
    // 2D texture uploads while recording is on; ClearCalls forgets them.
    const std::vector<RecordedTextureUpload>& GetTextureUploads() const { return m_TextureUploads; }
    const std::vector<RecordedCubeUpload>& GetCubeUploads() const { return m_CubeUploads; }
    // The set-up of the last SetRenderTargets; the back buffer's before one.
    const GfxRenderTargetSetup& GetBoundRenderTargets() const { return *m_BoundTargets; }

    // The graphics memory the device reports, as the test states it (the
    // capabilities' own default, 16 MB, would halve every shadow map); put
    // back when the device goes.
    void SetVideoMemoryMB(float megabytes);

    // Scripted answers.
    void SetSurfaceCreationFails(bool fails) { m_SurfaceCreationFails = fails; }
    void SetBufferMappingFails(bool fails) { m_BufferMappingFails = fails; }
    void SetValidState(bool valid) { m_ValidState = valid; }
    // What CreateSparseTexture answers; the base's 1 x 1 until set.
    void SetSparseTileSize(int width, int height) { m_SparseTile = TextureTileSize{width, height}; }
    // What slot 199 answers; without a factory, null. The object is freed
    // with QUELT_DELETE under kMemGfxDevice like every device's.
    void SetDynamicGeometryBufferFactory(const DynamicGeometryFactory& factory) { m_DynamicGeometryFactory = factory; }

    // Live objects.
    std::vector<RecordingGfxBuffer*> GetLiveBuffers() const { return m_Buffers; }
    // Null for a buffer another device made. Every mapping asks this; with a
    // final class one type compare does what a cast's walk would.
    static RecordingGfxBuffer* AsRecordingBuffer(GfxBuffer* buffer)
    {
        if (buffer == nullptr || typeid(*buffer) != typeid(RecordingGfxBuffer))
            return nullptr;
        return static_cast<RecordingGfxBuffer*>(buffer);
    }
    int GetLiveSurfaceCount() const { return int(m_Surfaces.size()); }
    size_t GetVertexDeclarationCount() const { return m_Declarations.GetCount(); }
    // The layout a declaration of this device was made for.
    static const ChannelLayout* GetDeclarationLayout(const VertexDeclaration* declaration);
    const DeviceBlendState* GetBlendState() const { return m_BlendState; }
    const DeviceDepthState* GetDepthState() const { return m_DepthState; }
    const DeviceStencilState* GetStencilState() const { return m_StencilState; }
    const DeviceRasterState* GetRasterState() const { return m_RasterState; }
    bool GetOddNegativeScale() const { return m_OddNegativeScale; }

    // Argument text of the recorded calls.
    static std::string FormatFloat(double value);
    static std::string FormatBuffer(const GfxBuffer* buffer);
    static std::string FormatSurface(RenderSurfaceHandle handle);
    static std::string FormatLayout(const ChannelLayout& layout);

    void InvalidateState() override;
    void BeforePluginRender() override;
    void AfterPluginRender() override;
    int GetDeviceLevelGL() const override;
    void SetMaxBufferedFrames(int frameCount) override;
    void Clear(uint32_t flags, const ColorRGBAf& color, float depth, uint32_t stencil) override;
    void SetInvertProjectionMatrix(bool enable) override;
    void BlendBarrier() override;
    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetStencilRefWhenDisabled(int stencilRef) override;
    void SetSRGBWrite(bool enable) override;
    bool GetSRGBWrite() const override;
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(int cullMode) override;
    void SetWireframe(bool enable) override;
    bool GetWireframe() const override;
    void SetWorldMatrixAndType(const Matrix4x4f& matrix, int transformType) override;
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    const Matrix4x4f& GetWorldViewMatrix() const override;
    const Matrix4x4f& GetWorldMatrix() const override;
    const Matrix4x4f& GetViewMatrix() const override;
    const Matrix4x4f& GetProjectionMatrix() const override;
    const Matrix4x4f& GetDeviceProjectionMatrix() const override;
    void CalculateDeviceProjectionMatrix(Matrix4x4f& m, bool keepAsIs, bool invertY) const override;
    void SetLODFade(float fade) override;
    void SetOddNegativeScale(bool odd) override;
    void SetViewport(const RectT<int>& rect) override;
    RectT<int> GetViewport() const override;
    void SetScissorRect(const RectT<int>& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override;
    RectT<int> GetScissorRect() const override;
    void SetTextures(int stage, int count, const GfxTextureBinding* textures) override;
    void SetTextureParams(TextureID texture, int dim, int filter, int wrap, int anisoLevel, float mipBias,
                          bool hasMipMaps, int colorSpace, int shadowSamplingMode) override;
    void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) override;
    void SetShaderPropertiesShared(const ShaderPropertySheet& properties) override;
    GpuProgram* CreateGpuProgram(int programType, const char* source, CreateGpuProgramOutput& output) override;
    void SetShadersMainThread(GpuProgram* const* programs, const GpuProgramParameters* const* params,
                              const ShaderPropertySheet* properties, const ShaderPropertySheet* globals) override;
    bool IsShaderActive(int programType) const override;
    void DestroySubProgram(ShaderLang::SubProgram* subProgram) override;
    void DestroyGpuProgram(GpuProgram* program) override;
    void RegisterConstantBuffer(int nameID, int size) override;
    GfxBuffer* CreateIndexBuffer() override;
    GfxBuffer* CreateVertexBuffer() override;
    void UpdateBuffer(GfxBuffer* buffer, int usageMode, int target, size_t size, const void* data,
                      uint32_t flags) override;
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    VertexDeclaration* GetVertexDeclaration(const ChannelLayout& layout) override;
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     const ChannelAssigns& channels) override;
    void ScheduleGeometryJobs(GeometryJobFunc func, const GeometryJobInstruction* instructions, int count) override;
    void ScheduleDynamicGeometryJobs(GeometryJobFunc func, const GeometryJobInstruction* instructions, int count,
                                     uint32_t fence, DynamicGeometryChunkHandle* chunk,
                                     GfxPrimitiveType topology = kPrimitiveTriangles) override;
    void PutGeometryJobFence(uint32_t fence) override;
    void EndGeometryJobFrame() override;
    void AddDrawCallStats(int primitives, int vertices, int batches) override;
    void BeginDynamicBatching(const ChannelAssigns& channels, uint32_t channelMask, uint32_t stride,
                              VertexDeclaration* declaration, size_t maxVertices, size_t maxIndices,
                              GfxPrimitiveType topology) override;
    void DynamicBatchMesh(const Matrix4x4f& matrix, const void* vertexData, uint32_t firstVertex, uint32_t vertexCount,
                          const uint16_t* indices, uint32_t indexCount, int transformFlags) override;
    void EndDynamicBatching(int transformType) override;
    void AddDynamicBatchStats(int primitives, int vertices, int meshes) override;
    void CountSetPassCall() override;
    void ReleaseSharedVertexData(SharedMeshData* data) override;
    void ReleaseSharedTextureData(SharedTextureData* data) override;
    void ReleaseSharedTempJobData(SharedTempJobData* data) override;
    GpuSkinningInfo* CreateGpuSkinningInfo() override;
    void DeleteGpuSkinningInfo(GpuSkinningInfo* info) override;
    void UpdateSkinPoseBuffer(GpuSkinningInfo* info, const Matrix4x4f* bones, int boneCount) override;
    void SkinOnGPU(GfxBuffer* source, int sourceStream, GfxBuffer* source2, GpuSkinningInfo* info,
                   GfxBuffer* destination, int vertexCount, int boneCount, int bonesPerVertex,
                   bool lastThisFrame) override;
    void SetRenderTargets(const GfxRenderTargetSetup& setup) override;
    RenderSurfaceHandle CreateRenderColorSurface(TextureID texture, int width, int height, int samples, int depth,
                                                 int dim, uint32_t createFlags, uint32_t surfaceFlags) override;
    RenderSurfaceHandle CreateRenderDepthSurface(TextureID texture, int width, int height, int samples, int dim,
                                                 uint32_t createFlags, uint32_t surfaceFlags) override;
    void DestroyRenderSurface(RenderSurfaceHandle& handle) override;
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    void DiscardContents(RenderSurfaceHandle& handle) override;
    void MarkActiveSurfacesRestoreExpected() override;
    void MarkSurfaceRestoreExpected(RenderSurfaceHandle handle) override;
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) const override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() const override;
    int GetActiveRenderTargetCount() const override;
    int GetCurrentTargetWidth() const override;
    int GetCurrentTargetHeight() const override;
    RenderSurfaceHandle GetBackBufferColorSurface() override;
    RenderSurfaceHandle GetBackBufferDepthSurface() override;
    void SetBackBufferColorDepthSurface(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    size_t GetRenderSurfaceSize() const override;
    RenderSurfaceHandle AllocRenderSurface(bool color) override;
    void DeallocRenderSurface(RenderSurfaceHandle handle) override;
    bool CreateColorSurfacePlatform(RenderSurfaceBase* surface, uint32_t createFlags) override;
    bool CreateDepthSurfacePlatform(RenderSurfaceBase* surface, uint32_t createFlags) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override;
    void CopyRenderSurfaceDesc(RenderSurfaceHandle destination, RenderSurfaceHandle source) override;
    bool IsValidTextureSize(int dim, int width, int height) const override;
    void SetSurfaceFlags(RenderSurfaceHandle handle, uint32_t flags, uint32_t keepMask) override;
    TextureID CreateTextureID() override;
    void FreeTextureID(TextureID texture) override;
    void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture) override;
    void UnregisterNativeTexture(TextureID texture) override;
    void UploadTexture2D(TextureID texture, int dim, const uint8_t* data, size_t dataSize, int width, int height,
                         int format, int mipCount, uint32_t uploadFlags, int lightmapFormat, int colorSpace) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t dataSize, int mipLevel, int x, int y,
                                int width, int height, int format, int colorSpace) override;
    void UploadTextureCube(TextureID texture, const uint8_t* data, size_t dataSize, size_t faceDataSize, int size,
                           int format, int mipCount, uint32_t uploadFlags, int colorSpace) override;
    void UploadTexture3D(TextureID texture, const uint8_t* data, size_t dataSize, int width, int height, int depth,
                         int format, int mipCount, uint32_t uploadFlags) override;
    void DeleteTexture(TextureID texture) override;
    TextureTileSize CreateSparseTexture(TextureID texture, int width, int height, int format, int mipCount,
                                        int colorSpace) override;
    void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data, size_t dataSize,
                                 int rowPitch) override;
    int GetFrameStatsTiming() const override;
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame(const ChannelAssigns* blitChannels = nullptr) override;
    void PresentBuffers() override;
    void EndDynamicGeometryFrame(uint32_t frameNumber) override;
    bool IsValidState() const override;
    bool HandleInvalidState() override;
    void ResetDynamicResources() override;
    void FinishRendering() override;
    uint32_t InsertCPUFence() override;
    uint32_t GetNextCPUFence() override;
    void WaitOnCPUFence(uint32_t fence) override;
    void AcquireThreadOwnership() override;
    void ReleaseThreadOwnership() override;
    void ImmediateShape(float x, float y, float z, float size, int shape) override;
    void ImmediateVertex(float x, float y, float z) override;
    void ImmediateNormal(float x, float y, float z) override;
    void ImmediateColor(float r, float g, float b, float a) override;
    void ImmediateTexCoordAll(float x, float y, float z) override;
    void ImmediateTexCoord(int unit, float x, float y, float z) override;
    void ImmediateBegin(GfxPrimitiveType type, const ChannelAssigns* channels) override;
    void ImmediateEnd() override;
    bool BeginRecording() override;
    bool EndRecording(GfxDisplayList** outDisplayList, const ShaderPropertySheet* properties) override;
    bool CaptureScreenshot(int x, int y, int width, int height, uint8_t* rgba32) override;
    bool ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destX, int destY) override;
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width,
                               int height) override;
    void BeforeDrawCall() override;
    void ReservedNoOp() override;
    void SetActiveContext(void* context) override;
    void ResetFrameStats() override;
    void StartStatsTimer() override;
    void StopStatsTimer() override;
    void SaveStats() override;
    void RestoreStats() override;
    void SynchronizeStats() override;
    void SetGlobalDepthBias(float bias, float slopeBias) override;
    void SetTextureName(TextureID texture, const char* name) override;
    void SetRenderSurfaceName(RenderSurfaceHandle handle, const char* name) override;
    void SetBufferName(GfxBuffer* buffer, const char* name) override;
    void SetGpuProgramName(GpuProgram* program, const char* name) override;
    void ResetContextBindings() override;
    void FlushCommands() override;
    int GetDefaultRTFormat() const override;
    int GetDefaultHDRRTFormat() const override;
    void* GetNativeGfxDevice() override;
    intptr_t GetNativeTexturePointer(TextureID texture) override;
    void IssuePluginEvent(int eventID) override;
    void IssuePluginEventCallback(RenderPluginCallback callback, int eventID) override;
    ComputeBufferID CreateComputeBufferID() override;
    void FreeComputeBufferID(ComputeBufferID buffer) override;
    void SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size) override;
    void GetComputeBufferData(ComputeBufferID buffer, void* destination, size_t size) override;
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset) override;
    void SetRandomWriteTargetTexture(int index, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer) override;
    void ClearRandomWriteTargets() override;
    bool HasActiveRandomWriteTarget() const override;
    ComputeProgramHandle CreateComputeProgram(const uint8_t* code, size_t codeSize) override;
    void DestroyComputeProgram(ComputeProgramHandle& handle) override;
    void ResolveComputeProgramResources(ComputeProgramHandle handle, ComputeProgramKernel& kernel,
                                        void* constantBuffers, void* resources, bool keepExisting) override;
    void CreateComputeConstantBuffers(int count, const uint32_t* sizes, ComputeConstantBufferID* outBuffers) override;
    void DestroyComputeConstantBuffers(int count, const ComputeConstantBufferID* buffers) override;
    void CreateComputeBuffer(ComputeBufferID buffer, size_t count, size_t stride, uint32_t flags) override;
    void DestroyComputeBuffer(ComputeBufferID buffer) override;
    void SetComputeUniform(ComputeProgramHandle handle, const ComputeParameter& param, size_t size,
                           const void* values) override;
    void UpdateComputeConstantBuffers(int count, const ComputeConstantBufferID* buffers, uint32_t dirtyMask,
                                      size_t dataSize, const uint8_t* data, const uint32_t* sizes,
                                      const uint32_t* offsets, const int* bindPoints) override;
    void UpdateComputeResources(int textureCount, const void* textures, int samplerCount, const void* samplers,
                                int inputCount, const void* inputBuffers, int outputCount,
                                const void* outputBuffers) override;
    void ComputeHandleHook(uint64_t& handle) override;
    void DispatchComputeProgram(ComputeProgramHandle handle, int x, int y, int z) override;
    void DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount) override;
    void DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID argsBuffer, uint32_t argsOffset) override;
    void SetStereoTarget(int eye) override;
    void IssueVREvent(int eventID) override;
    void SubmitVRFrame(int frameIndex) override;
    void* QueryVRDevice(int value) override;
    int GetActiveGPUCount() const override;
    int GetCurrentGPUIndex() const override;
    bool ActivateDisplay(uint32_t displayIndex) override;
    bool SetActiveDisplay(uint32_t displayIndex) override;
    void AsyncResourceUpload(int timeSliceMs, int bufferSizeMB) override;
    void SyncAsyncResourceUpload(const AsyncFence& fence, int bufferSizeMB) override;
    void CopyContextDataFrom(const GfxDevice& other) override;
    void RunAfterJobFence(AfterJobFenceFunc func, void* userData, JobFence* fence) override;
    DynamicGeometryBuffer* CreateDynamicGeometryBuffer() override;
    void OnDeviceCreated(bool callingFromRenderThread) override;
    void SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* params,
                              const uint8_t* const* paramsBuffer) override;
    void UpdateExternalTextureFromNative(TextureID texture, intptr_t nativeTexture,
                                         TextureDimension dimension) override;

private:
    template <class T> static std::string FormatArg(const T& value);
    template <class... Args> void Record(int slot, const Args&... args) const
    {
        // Behind a threaded client the worker records while the main thread
        // asks the read-only questions. A count alone needs no lock, so a
        // device that only counts costs its caller little.
        std::atomic<int>& count = m_SlotCounts[slot];
        if (m_CountsFromOneThread)
            count.store(count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        else
            count.fetch_add(1, std::memory_order_relaxed);
        if (m_RecordCalls)
        {
            std::lock_guard<std::mutex> lock(m_RecordLock);
            RecordCall(slot, args...);
        }
    }
    // Out of line, so a slot with recording off pays for a count and a test
    // and not for the frame the argument texts need.
    template <class... Args> __attribute__((noinline)) void RecordCall(int slot, const Args&... args) const
    {
        RecordedGfxCall call;
        call.slot = slot;
        call.name = GetRecordedGfxSlotName(slot);
        (call.args.push_back(FormatArg(args)), ...);
        m_Calls.push_back(std::move(call));
    }

    class Declarations : public VertexDeclarationCache
    {
    public:
        ~Declarations() override { Clear(); }

    protected:
        VertexDeclaration* CreateVertexDeclaration(const ChannelLayout& layout) override;
        void DestroyVertexDeclaration(VertexDeclaration* declaration) override;
    };

    void* NewStateObject();
    GfxBuffer* NewBuffer(GfxBufferKind kind);
    void UpdateRecordingBuffer(GfxBuffer* buffer, int usageMode, int target, size_t size, const void* data);
    // Our own record of a buffer being mapped or unmapped, or null.
    RecordingGfxBuffer* OwnMappedBuffer(GfxBuffer* buffer);
    void* MapRecordingBuffer(GfxBuffer* buffer, size_t offset, size_t size);
    void UnmapRecordingBuffer(GfxBuffer* buffer, size_t bytesWritten);
    void DeleteRecordingBuffer(GfxBuffer* buffer);
    void RecordDraw(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                    const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                    const ChannelAssigns& channels);
    void TrackSurface(RenderSurfaceHandle handle);
    void ForgetSurface(RenderSurfaceHandle handle);

    mutable std::mutex m_RecordLock;
    mutable std::vector<RecordedGfxCall> m_Calls;
    mutable std::atomic<int> m_SlotCounts[kRecordedGfxSlotCount] = {};
    bool m_RecordCalls = true;
    bool m_CountsFromOneThread = false;
    std::vector<RecordedGfxDraw> m_Draws;
    std::vector<RecordedTextureUpload> m_TextureUploads;
    std::vector<RecordedCubeUpload> m_CubeUploads;

    // What the capabilities were before the script, when there is one.
    std::unique_ptr<GraphicsCaps> m_SavedCaps;
    bool m_SurfaceCreationFails = false;
    bool m_BufferMappingFails = false;
    bool m_ValidState = true;
    TextureTileSize m_SparseTile = {0, 0};
    DynamicGeometryFactory m_DynamicGeometryFactory;

    int m_NextBufferId = 0;
    std::vector<RecordingGfxBuffer*> m_Buffers;
    // The two buffers mapped last, known to be ours: a frame of chunks maps
    // its vertex and index buffers in turn, and the type check's chain of
    // loads cost a fifth of each map and unmap.
    RecordingGfxBuffer* m_KnownMapped[2] = {nullptr, nullptr};
    int m_NextKnownMapped = 0;
    int m_NextSurfaceId = 0;
    std::vector<RenderSurfaceBase*> m_Surfaces;
    std::vector<std::unique_ptr<uint64_t>> m_StateObjects;
    Declarations m_Declarations;

    const DeviceBlendState* m_BlendState = nullptr;
    const DeviceDepthState* m_DepthState = nullptr;
    const DeviceStencilState* m_StencilState = nullptr;
    const DeviceRasterState* m_RasterState = nullptr;
    Matrix4x4f m_World = Matrix4x4f::identity;
    Matrix4x4f m_WorldView = Matrix4x4f::identity;
    Matrix4x4f m_Projection = Matrix4x4f::identity;
    RectT<int> m_Viewport;
    std::unique_ptr<GfxRenderTargetSetup> m_BoundTargets;
    RectT<int> m_Scissor;
    bool m_ScissorEnabled = false;
    bool m_SRGBWrite = false;
    bool m_Wireframe = false;
    bool m_OddNegativeScale = false;
};

template <class T> std::string RecordingGfxDevice::FormatArg(const T& value)
{
    if constexpr (std::is_same_v<T, bool>)
        return value ? "true" : "false";
    else if constexpr (std::is_enum_v<T>)
        return std::to_string(int64_t(value));
    else if constexpr (std::is_floating_point_v<T>)
        return FormatFloat(value);
    else if constexpr (std::is_integral_v<T>)
        return std::to_string(value);
    else if constexpr (std::is_convertible_v<T, const GfxBuffer*>)
        return FormatBuffer(value);
    else if constexpr (std::is_convertible_v<T, const RenderSurfaceBase*>)
        return FormatSurface(
            RenderSurfaceHandle(const_cast<RenderSurfaceBase*>(static_cast<const RenderSurfaceBase*>(value))));
    else if constexpr (std::is_convertible_v<T, const char*>)
        return value != nullptr ? "\"" + std::string(value) + "\"" : "null";
    else if constexpr (std::is_pointer_v<T>)
        return value != nullptr ? "ptr" : "null";
    else if constexpr (std::is_same_v<T, RenderSurfaceHandle>)
        return FormatSurface(value);
    else if constexpr (std::is_same_v<T, ChannelLayout>)
        return FormatLayout(value);
    else if constexpr (std::is_same_v<T, RectT<int>>)
        return "(" + std::to_string(value.x) + " " + std::to_string(value.y) + " " + std::to_string(value.width) + " " +
               std::to_string(value.height) + ")";
    else if constexpr (std::is_same_v<T, ColorRGBAf>)
        return "(" + FormatFloat(value.r) + " " + FormatFloat(value.g) + " " + FormatFloat(value.b) + " " +
               FormatFloat(value.a) + ")";
    else if constexpr (std::is_same_v<T, ComputeProgramHandle>)
        return value.IsValid() ? "program" : "null";
    else
        return "{}";
}

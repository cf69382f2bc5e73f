/*
 * Stands between the engine and the real device: a call becomes a command id followed by its
 * fields in m_CurrentStream, or a direct forward where there is no stream. The objects that
 * callers hold are the client's own records, and the real pointer inside them is what the real
 * device knows, so pointers of the two sides must not be mixed. Device work needs SetRealDevice
 * first. At the end the worker has to stop before the streams it reads are freed.
 */
#pragma once
// The device that the engine calls when the real device runs behind a
// client. Threaded, it writes every state-changing call into the command
// stream that the worker replays and returns at once; on the calling thread
// it forwards to the real device. Either way it keeps the state that callers
// read back, so no getter waits. Main thread only.

#include "Runtime/Core/Threads/CrossThreadRingBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxPatchInfo.h"
#include "Runtime/GfxDevice/Threaded/GfxClientRecords.h"
#include "Runtime/GfxDevice/Threaded/GfxCommands.h"

#include <cstring>
#include <map>
#include <vector>

class GfxClientDisplayList;
class GfxDeviceWorker;

// The state that belongs to one stream while it is written. A GfxClientDisplayList copies the
// patches, shader flag, stage bytes, stencil reference and called lists out of it, so the list
// must be built before Reset clears them.
struct GfxClientStreamContext
{
    // After each recording: flags, stage bytes, stencil, positions, patches.
    void Reset();

    // Allocated by the client's constructor and freed by its destructor. The struct frees nothing
    // itself, so a copy of a context would share the stream.
    CrossThreadRingBuffer* stream = nullptr;
    GfxPatchInfo patches;
    bool doNotCache = false;
    bool shadersSet = false;
    // A display list copies these bytes by the size of its own array, so both arrays must keep
    // kGfxStageCount entries.
    uint8_t stageActive[kGfxStageCount] = {};
    int stencilRef = 0;
    // Lists the recording calls: one reference each, handed to the list
    // made from the recording.
    std::vector<GfxDisplayList*> calledLists;
};

// Byte-wise order of descriptors, as the state maps need.
template <class Desc> struct GfxStateDescLess
{
    // The order has no meaning beyond being consistent: on a little-endian machine an integer 256
    // sorts before 1, because its first byte is 0. Padding bytes take part as well, so two
    // descriptors with equal fields but different padding would count as two keys. Descriptors
    // should therefore start from a fully initialised value.
    bool operator()(const Desc& a, const Desc& b) const { return std::memcmp(&a, &b, sizeof(Desc)) < 0; }
};

// The object holds a pointer into its own m_StreamContexts, and its state records are known by
// their addresses, so it must stay where it was constructed.
class GfxDeviceClient : public GfxDevice
{
public:
    // The threaded argument decides whether the first context gets a command queue and gives
    // m_Serialize its first value. With kGfxCreateClientWithoutDevice in the flags no worker is
    // made. The real device comes later: CreateClientGfxDevice starts it through the worker and
    // passes it to SetRealDevice.
    GfxDeviceClient(bool threaded, uint32_t flags);
    // The order is fixed: close open hand-overs, send the quit command and wait, take over the
    // real device, free the base's resources through it, then delete the worker, the streams and
    // the back buffer records.
    ~GfxDeviceClient() override;

    // Adopts the real device (null: a client without one).
    void SetRealDevice(GfxDevice* device);
    // Null until SetRealDevice has run with a device, and null again after SetRealDevice(nullptr).
    GfxDevice* GetRealDevice() const { return m_RealDevice; }
    GfxDeviceWorker* GetWorker() const { return m_Worker; }
    // Keeps the constructor's value through teardown, whereas IsSerializing turns false once the
    // worker has quit.
    bool IsThreadedClient() const { return m_Threaded; }
    bool IsSerializing() const { return m_Serialize; }
    // The stream calls are written to now (null on the calling thread).
    CrossThreadRingBuffer* GetCommandStream() const { return m_CurrentStream; }
    // A data block of buffer or texture contents.
    void WriteBufferData(const void* data, size_t size, bool byPointer);
    // The dynamic geometry buffer's chunk commands.
    void WriteDynamicChunkRelease(const DynamicGeometryChunkHandle& handle, uint32_t stride, uint32_t vertexCount,
                                  uint32_t indexCount, GfxPrimitiveType topology, const void* vertices,
                                  const uint16_t* indices);
    // The range is passed by pointer because it is optional; the stream record has a hasSubRange
    // field beside its copy of the range to tell the two cases apart.
    void WriteDynamicChunkDraw(const DynamicGeometryChunkHandle& handle, const ChannelAssigns& channels,
                               uint32_t channelMask, VertexDeclaration* declaration,
                               const DynamicGeometrySubRange* subRange);
    // Test hook: both fence counts start here (to test the wrap); threaded,
    // before any fence.
    void PresetCPUFence(uint32_t fence);
    // Commands written since construction, per id (tests count hand-overs).
    int GetWrittenCommandCount(uint32_t id) const;

    void InvalidateState() override;
    int GetDeviceLevelGL() const override;
    void SetMaxBufferedFrames(int frameCount) override;
    void Clear(uint32_t flags, const ColorRGBAf& color, float depth, uint32_t stencil) override;
    void SetInvertProjectionMatrix(bool enable) override;
    void BlendBarrier() override;
    // The four state creators answer with the address of a GfxClientState record, cast to the
    // device type. That address can be used at once, even while the worker has yet to fill the
    // record's real pointer.
    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    // The state setters expect an address that came from the creators above: RealState casts it
    // back to the record and reads its real pointer. A state object of the real device would be
    // read as if it were such a record.
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetStencilRefWhenDisabled(int stencilRef) override;
    void SetSRGBWrite(bool enable) override;
    // Comes from the client's own field, so it can be ahead of what the worker has replayed.
    bool GetSRGBWrite() const override { return m_SRGBWrite; }
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(int cullMode) override;
    void SetWireframe(bool enable) override;
    bool GetWireframe() const override { return m_Wireframe; }
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    // Const, yet able to rebuild its result, because m_WorldViewMatrix and the dirty flags are
    // mutable.
    const Matrix4x4f& GetWorldViewMatrix() const override;
    // Refers to the member itself, so a caller who needs the old matrix after a SetWorldMatrix has
    // to copy it first.
    const Matrix4x4f& GetWorldMatrix() const override { return m_WorldMatrix; }
    const Matrix4x4f& GetViewMatrix() const override;
    const Matrix4x4f& GetProjectionMatrix() const override { return m_ProjectionMatrix; }
    const Matrix4x4f& GetDeviceProjectionMatrix() const override;
    void SetLODFade(float fade) override;
    void SetOddNegativeScale(bool odd) override;
    void SetViewport(const RectT<int>& rect) override;
    RectT<int> GetViewport() const override { return m_Viewport; }
    void SetScissorRect(const RectT<int>& rect) override;
    void DisableScissor() override;
    // The field starts at -1, which this comparison reads as disabled; a test for non-zero would
    // report an unset scissor as enabled.
    bool IsScissorEnabled() const override { return m_ScissorEnabled == 1; }
    RectT<int> GetScissorRect() const override { return m_ScissorRect; }
    void SetTextures(int stage, int count, const GfxTextureBinding* textures) override;
    void SetTextureParams(TextureID texture, int dim, int filter, int wrap, int anisoLevel, float mipBias,
                          bool hasMipMaps, int colorSpace, int shadowSamplingMode) override;
    void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) override;
    void SetShadersMainThread(GpuProgram* const* programs, const GpuProgramParameters* const* params,
                              const ShaderPropertySheet* properties, const ShaderPropertySheet* globals) override;
    // Display lists: one recording at a time (material passes never nest
    // them); a second BeginRecording answers false.
    bool BeginRecording() override;
    // The references on called lists move from the context to the new list, whose destructor
    // releases them. The context must then forget the pointers without releasing them, or each
    // list would lose two references for one.
    bool EndRecording(GfxDisplayList** outDisplayList, const ShaderPropertySheet* properties) override;
    // The call of a list this client recorded.
    void CallDisplayList(GfxClientDisplayList& list, const ShaderPropertySheet* properties);
    bool IsShaderActive(int programType) const override;
    void DestroySubProgram(ShaderLang::SubProgram* subProgram) override;
    void DestroyGpuProgram(GpuProgram* program) override;
    void RegisterConstantBuffer(int nameID, int size) override;
    // What callers get is a GfxClientBuffer. RealBuffer casts back to that type without a check,
    // so the other buffer calls must be given pointers from this method or CreateVertexBuffer.
    GfxBuffer* CreateIndexBuffer() override;
    GfxBuffer* CreateVertexBuffer() override;
    void UpdateBuffer(GfxBuffer* buffer, int usageMode, int target, size_t size, const void* data,
                      uint32_t flags) override;
    // The buffer record has one staging pointer, one offset and one size to remember between this
    // call and EndBufferWrite, so a buffer has room for one open write at a time.
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    // The declaration belongs to m_VertexDeclCache, which also destroys it; the caller only
    // borrows the pointer.
    VertexDeclaration* GetVertexDeclaration(const ChannelLayout& layout) override;
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     const ChannelAssigns& channels) override;
    void AddDrawCallStats(int primitives, int vertices, int batches) override;
    void AddDynamicBatchStats(int primitives, int vertices, int meshes) override;
    void CountSetPassCall() override;
    void SetRenderTargets(const GfxRenderTargetSetup& setup) override;
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    void DiscardContents(RenderSurfaceHandle& handle) override;
    void MarkActiveSurfacesRestoreExpected() override;
    void MarkSurfaceRestoreExpected(RenderSurfaceHandle handle) override;
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) const override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() const override { return m_ActiveDepthSurface; }
    int GetActiveRenderTargetCount() const override { return m_ActiveColorCount; }
    int GetCurrentTargetWidth() const override;
    int GetCurrentTargetHeight() const override;
    void SetBackBufferColorDepthSurface(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    // Callers hold client records, so this is the size of those, 48 bytes by the static_assert
    // beside the struct. The base's size would leave out the real pointer and the restore state.
    size_t GetRenderSurfaceSize() const override { return sizeof(GfxClientRenderSurface); }
    RenderSurfaceHandle AllocRenderSurface(bool color) override;
    void DeallocRenderSurface(RenderSurfaceHandle handle) override;
    bool CreateColorSurfacePlatform(RenderSurfaceBase* surface, uint32_t createFlags) override;
    bool CreateDepthSurfacePlatform(RenderSurfaceBase* surface, uint32_t createFlags) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override;
    void CopyRenderSurfaceDesc(RenderSurfaceHandle destination, RenderSurfaceHandle source) override;
    bool IsValidTextureSize(int dim, int width, int height) const override;
    void SetSurfaceFlags(RenderSurfaceHandle handle, uint32_t flags, uint32_t keepMask) override;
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
    int GetFrameStatsTiming() const override;
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame(const ChannelAssigns* blitChannels = nullptr) override;
    // Takes the same path as PresentFrame, with no blit channels, so work added there covers both.
    void PresentBuffers() override { PresentFrame(nullptr); }
    void EndDynamicGeometryFrame(uint32_t frameNumber) override;
    bool IsValidState() const override;
    bool HandleInvalidState() override;
    void ResetDynamicResources() override;
    void FinishRendering() override;
    // Fence numbers are 32-bit and wrap from 0xFFFFFFFF to 0. After a wrap the newer fence is the
    // smaller number, so a plain less-than does not tell which came first.
    uint32_t InsertCPUFence() override;
    uint32_t GetNextCPUFence() override;
    void WaitOnCPUFence(uint32_t fence) override;
    // Hand-overs nest and m_ThreadOwnershipCount counts the open ones, so each call needs its own
    // ReleaseThreadOwnership. At a count of 2, one release still leaves the real device with the
    // calling thread.
    void AcquireThreadOwnership() override;
    void ReleaseThreadOwnership() override;
    void ImmediateVertex(float x, float y, float z) override;
    void ImmediateNormal(float x, float y, float z) override;
    void ImmediateColor(float r, float g, float b, float a) override;
    void ImmediateTexCoordAll(float x, float y, float z) override;
    void ImmediateTexCoord(int unit, float x, float y, float z) override;
    void ImmediateBegin(GfxPrimitiveType type, const ChannelAssigns* channels) override;
    void ImmediateEnd() override;
    bool CaptureScreenshot(int x, int y, int width, int height, uint8_t* rgba32) override;
    bool ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destX, int destY) override;
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width,
                               int height) override;
    void BeforeDrawCall() override;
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
    void FlushCommands() override;
    int GetDefaultRTFormat() const override;
    int GetDefaultHDRRTFormat() const override;
    void* GetNativeGfxDevice() override;
    intptr_t GetNativeTexturePointer(TextureID texture) override;
    void IssuePluginEvent(int eventID) override;
    void DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount) override;
    void SetStereoTarget(int eye) override;
    int GetActiveGPUCount() const override;
    int GetCurrentGPUIndex() const override { return m_CurrentGPUIndex; }
    bool SetActiveDisplay(uint32_t displayIndex) override;
    void CopyContextDataFrom(const GfxDevice& other) override;
    DynamicGeometryBuffer* CreateDynamicGeometryBuffer() override;

    // Not carried by the stream yet: forwarded, threaded after a hand-over
    // of the real device.
    GpuProgram* CreateGpuProgram(int programType, const char* source, CreateGpuProgramOutput& output) override;
    void BeginDynamicBatching(const ChannelAssigns& channels, uint32_t channelMask, uint32_t stride,
                              VertexDeclaration* declaration, size_t maxVertices, size_t maxIndices,
                              GfxPrimitiveType topology) override;
    // Belongs between BeginDynamicBatching and EndDynamicBatching. The mesh record in the stream
    // carries the address of the indices, not a copy, so the mesh data has to live until the
    // worker has replayed the batch.
    void DynamicBatchMesh(const Matrix4x4f& matrix, const void* vertexData, uint32_t firstVertex, uint32_t vertexCount,
                          const uint16_t* indices, uint32_t indexCount, int transformFlags) override;
    void EndDynamicBatching(int transformType) override;
    // Has to follow the batch commands that use the data. Given up earlier, the data could be gone
    // while the worker still has to read it.
    void ReleaseSharedVertexData(SharedMeshData* data) override;
    void ReleaseSharedTextureData(SharedTextureData* data) override;
    void ReleaseSharedTempJobData(SharedTempJobData* data) override;
    GpuSkinningInfo* CreateGpuSkinningInfo() override;
    void DeleteGpuSkinningInfo(GpuSkinningInfo* info) override;
    void UpdateSkinPoseBuffer(GpuSkinningInfo* info, const Matrix4x4f* bones, int boneCount) override;
    void SkinOnGPU(GfxBuffer* source, int sourceStream, GfxBuffer* source2, GpuSkinningInfo* info,
                   GfxBuffer* destination, int vertexCount, int boneCount, int bonesPerVertex,
                   bool lastThisFrame) override;
    TextureTileSize CreateSparseTexture(TextureID texture, int width, int height, int format, int mipCount,
                                        int colorSpace) override;
    void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data, size_t dataSize,
                                 int rowPitch) override;
    void SetActiveContext(void* context) override;
    void SetGpuProgramName(GpuProgram* program, const char* name) override;
    void IssuePluginEventCallback(RenderPluginCallback callback, int eventID) override;
    void SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size) override;
    void GetComputeBufferData(ComputeBufferID buffer, void* destination, size_t size) override;
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset) override;
    void SetRandomWriteTargetTexture(int index, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer) override;
    void ClearRandomWriteTargets() override;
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
    void DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID argsBuffer, uint32_t argsOffset) override;
    void IssueVREvent(int eventID) override;
    void SubmitVRFrame(int frameIndex) override;
    void* QueryVRDevice(int value) override;
    void AsyncResourceUpload(int timeSliceMs, int bufferSizeMB) override;
    void SyncAsyncResourceUpload(const AsyncFence& fence, int bufferSizeMB) override;
    void UpdateExternalTextureFromNative(TextureID texture, intptr_t nativeTexture,
                                         TextureDimension dimension) override;

private:
    // Write helpers over the current stream; each field is reserved on its
    // own, since a reservation may wait or wrap.
    // Inline: every command starts with them.
    void WriteCommand(uint32_t id)
    {
        // An id outside the range is still written but not counted, as it would index outside the
        // array. The id kGfxCmdFirst + 2 counts in slot 2.
        if (id >= kGfxCmdFirst && id <= kGfxCmdLast)
            ++m_WrittenCounts[id - kGfxCmdFirst];
        // The id is the command's first word; its fields must follow in the order in which the
        // worker reads them.
        WriteU32(id);
    }
    void WriteU32(uint32_t value)
    {
        // When the stream gives no room the value is dropped rather than written through null. The
        // stream pointer itself is not checked, so this must not be reached while m_CurrentStream
        // is null.
        if (void* p = m_CurrentStream->GetWritePointer(4, 4))
            std::memcpy(p, &value, 4);
    }
    void WriteF32(float value);
    void WritePointer(const void* pointer);
    // The reader has to ask for the same size and alignment, since the position of what follows
    // depends on both.
    void WriteBlock(const void* bytes, uint32_t size, uint32_t alignment = 4);
    // A record of a size known here, copied without a call.
    template <class T> void WriteFixed(const T& record, uint32_t alignment)
    {
        // The reserved size is rounded up to a multiple of four: 40 stays 40 and 42 becomes 44.
        // Just the record's own bytes are copied, so the padding keeps whatever the buffer held.
        // The type must be one that can be copied byte by byte.
        if (void* p = m_CurrentStream->GetWritePointer((sizeof(T) + 3) & ~3u, alignment))
            std::memcpy(p, &record, sizeof(T));
    }
    void WriteInline(const void* bytes, uint32_t size);
    void Publish();
    // Writes the command, publishes, waits for the worker's reply.
    bool SubmitAndWait();
    // Takes a size_t because the write helpers take 32-bit sizes: a block of 0x100000010 bytes
    // would turn into 16 in that conversion.
    bool RefuseOversizedBlock(size_t size, bool byPointer) const;
    // Runs f on the real device from this thread, handing the device over
    // first while the worker owns it: for the operations the stream does not
    // carry yet.
    template <class F> auto WithRealDevice(F f);
    RenderSurfaceHandle RealHandleOrBackBuffer(RenderSurfaceHandle handle, bool color) const;
    void MarkUnboundSurfaces(const GfxRenderTargetSetup& setup);
    // Both kinds of surface are made the same way but for the real call and
    // the command.
    bool CreateSurfacePlatform(RenderSurfaceBase* surface, uint32_t createFlags, bool color);
    // Fills the real pointers of the default records that the constructor described. It uses
    // m_RealDevice unchecked, so SetRealDevice calls it after storing the device.
    void CreateDefaultStates();
    // The world, view and projection matrices back to identity.
    void ResetMatrices();
    template <class Record, class Desc, class Map>
    Record* FindOrCreateState(Map& map, const Desc& desc, uint32_t command, bool& created);

    // One slot for each render target write mask from 0 to 15, indexed by the mask.
    GfxClientBlendState m_DefaultBlend[16];
    // The index is the compare function, 0 to 8, plus 9 when depth is written: function 4 with
    // writing is slot 13.
    GfxClientDepthState m_DefaultDepth[18];
    // Indexed by cull mode, 0 to 2.
    GfxClientRasterState m_DefaultRaster[3];
    uint32_t m_CreationFlags;
    // Owned by the client; null when the creation flags ask for a client without a device.
    GfxDeviceWorker* m_Worker = nullptr;
    // Used by the destructor but not deleted there.
    GfxDevice* m_RealDevice = nullptr;
    bool m_Threaded;
    // Starts equal to m_Threaded and is cleared in the destructor after the worker has quit, so
    // that the remaining calls reach the real device directly.
    bool m_Serialize;
    int m_RecordingDepth = 0;
    bool m_UseDefaultStates = true;
    // Borrowed from one of the contexts below, which own the streams. It starts as the first
    // context's stream, so it is null in an unthreaded client until another one is chosen.
    CrossThreadRingBuffer* m_CurrentStream = nullptr;
    // The first holds the queue that the worker reads, present in a threaded client alone. The
    // second holds a growable stream in both modes.
    GfxClientStreamContext m_StreamContexts[2];
    GfxClientStreamContext* m_CurrentContext;
    // A std::map keeps its nodes in place when others are added. That matters here, because
    // callers and queued commands refer to a record by its address; a table that moves its entries
    // would leave them dangling.
    std::map<GfxBlendState, GfxClientBlendState, GfxStateDescLess<GfxBlendState>> m_BlendStates;
    std::map<GfxDepthState, GfxClientDepthState, GfxStateDescLess<GfxDepthState>> m_DepthStates;
    std::map<GfxStencilState, GfxClientStencilState, GfxStateDescLess<GfxStencilState>> m_StencilStates;
    std::map<GfxRasterState, GfxClientRasterState, GfxStateDescLess<GfxRasterState>> m_RasterStates;
    Matrix4x4f m_WorldMatrix;
    Matrix4x4f m_ProjectionMatrix;
    mutable Matrix4x4f m_WorldViewMatrix;
    mutable uint32_t m_MatrixDirtyFlags = 7;
    RectT<int> m_Viewport;
    RectT<int> m_ScissorRect;
    int m_ScissorEnabled = -1;
    RenderSurfaceHandle m_ActiveColorSurfaces[8];
    RenderSurfaceHandle m_ActiveDepthSurface;
    // Starts at 1, so one colour target counts as active before the first SetRenderTargets.
    int m_ActiveColorCount = 1;
    // Above zero while the calling thread holds the real device. The destructor sets it to 1 so
    // that one release closes whatever is still open.
    int m_ThreadOwnershipCount = 0;
    int m_CurrentGPUIndex = 0;
    uint32_t m_CPUFence = 0;
    int m_PresentCount = 0;
    bool m_PresentPending = false;
    bool m_Wireframe = false;
    bool m_SRGBWrite = false;
    double m_WriterWaitAtTimerStart = 0.0;
    // Both end ids are included, hence the + 1; the counts start at zero.
    int m_WrittenCounts[kGfxCmdLast - kGfxCmdFirst + 1] = {};
    // Lets the shared declaration cache work on client records: the overrides allocate and free a
    // GfxClientVertexDeclaration and leave the device's own declaration alone.
    class ClientDeclarations : public VertexDeclarationCache
    {
    public:
        // Clear has to run here and not in the base's destructor: by then the derived part is
        // gone, and a virtual call would no longer reach the DestroyVertexDeclaration below.
        ~ClientDeclarations() override { Clear(); }

    protected:
        VertexDeclaration* CreateVertexDeclaration(const ChannelLayout& layout) override;
        // Must free with the same memory label, kMemGfxThread, that the creation used.
        void DestroyVertexDeclaration(VertexDeclaration* declaration) override;
    };
    // Destroyed after the client's destructor body, when the worker and the streams are already
    // gone, so its clean-up must not write commands.
    ClientDeclarations m_VertexDeclCache;
};

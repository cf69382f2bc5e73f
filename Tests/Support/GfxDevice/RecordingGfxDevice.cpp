/*
 * Stands in for a graphics device without drawing: each override notes its slot number and
 * arguments through Record, then keeps a little state, passes the call to GfxThreadableDevice, or
 * stops there. Buffers hold real bytes in main memory, so draws can be copied out with the indices
 * and vertices they used at that moment. Objects the device makes are listed in it, numbered for
 * readable call texts, and freed with it. Slot numbers tie the overrides to the name table, which
 * the lookups and counters also use. Graphics caps changed for a test are put back by the
 * destructor.
 */
#include "Tests/Support/GfxDevice/RecordingGfxDevice.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Serialization/LoadOperationHooks.h"
#include "Runtime/Shaders/ShaderLang/ShaderProgram.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
// The position in this table is the slot number that the overrides pass to Record as a literal:
// "Clear" stands at 6 and Clear calls Record(6, ...). A name put in the middle shifts all later
// ones, so their literals would have to move too. Entry 0, the destructor, has no Record call in
// the overrides below.
const char* const kRecordedGfxSlotNames[] = {"~GfxDevice",
                                             "InvalidateState",
                                             "BeforePluginRender",
                                             "AfterPluginRender",
                                             "GetDeviceLevelGL",
                                             "SetMaxBufferedFrames",
                                             "Clear",
                                             "SetInvertProjectionMatrix",
                                             "BlendBarrier",
                                             "CreateBlendState",
                                             "CreateDepthState",
                                             "CreateStencilState",
                                             "CreateRasterState",
                                             "SetBlendState",
                                             "SetRasterState",
                                             "SetDepthState",
                                             "SetStencilState",
                                             "SetStencilRefWhenDisabled",
                                             "SetSRGBWrite",
                                             "GetSRGBWrite",
                                             "SetUserBackfaceMode",
                                             "SetForceCullMode",
                                             "SetWireframe",
                                             "GetWireframe",
                                             "SetWorldMatrixAndType",
                                             "SetWorldMatrix",
                                             "SetViewMatrix",
                                             "SetProjectionMatrix",
                                             "GetWorldViewMatrix",
                                             "GetWorldMatrix",
                                             "GetViewMatrix",
                                             "GetProjectionMatrix",
                                             "GetDeviceProjectionMatrix",
                                             "CalculateDeviceProjectionMatrix",
                                             "SetLODFade",
                                             "SetOddNegativeScale",
                                             "SetViewport",
                                             "GetViewport",
                                             "SetScissorRect",
                                             "DisableScissor",
                                             "IsScissorEnabled",
                                             "GetScissorRect",
                                             "SetTextures",
                                             "SetTextureParams",
                                             "SetShaderPropertiesCopied",
                                             "SetShaderPropertiesShared",
                                             "CreateGpuProgram",
                                             "SetShadersMainThread",
                                             "IsShaderActive",
                                             "DestroySubProgram",
                                             "DestroyGpuProgram",
                                             "RegisterConstantBuffer",
                                             "CreateIndexBuffer",
                                             "CreateVertexBuffer",
                                             "UpdateBuffer",
                                             "BeginBufferWrite",
                                             "EndBufferWrite",
                                             "DeleteBuffer",
                                             "GetVertexDeclaration",
                                             "DrawBuffers",
                                             "ScheduleGeometryJobs",
                                             "ScheduleDynamicGeometryJobs",
                                             "PutGeometryJobFence",
                                             "EndGeometryJobFrame",
                                             "AddDrawCallStats",
                                             "BeginDynamicBatching",
                                             "DynamicBatchMesh",
                                             "EndDynamicBatching",
                                             "AddDynamicBatchStats",
                                             "CountSetPassCall",
                                             "ReleaseSharedVertexData",
                                             "ReleaseSharedTextureData",
                                             "ReleaseSharedTempJobData",
                                             "CreateGpuSkinningInfo",
                                             "DeleteGpuSkinningInfo",
                                             "UpdateSkinPoseBuffer",
                                             "SkinOnGPU",
                                             "SetRenderTargets",
                                             "CreateRenderColorSurface",
                                             "CreateRenderDepthSurface",
                                             "DestroyRenderSurface",
                                             "ResolveColorSurface",
                                             "ResolveDepthIntoTexture",
                                             "DiscardContents",
                                             "MarkActiveSurfacesRestoreExpected",
                                             "MarkSurfaceRestoreExpected",
                                             "GetActiveRenderColorSurface",
                                             "GetActiveRenderDepthSurface",
                                             "GetActiveRenderTargetCount",
                                             "GetCurrentTargetWidth",
                                             "GetCurrentTargetHeight",
                                             "GetBackBufferColorSurface",
                                             "GetBackBufferDepthSurface",
                                             "SetBackBufferColorDepthSurface",
                                             "GetRenderSurfaceSize",
                                             "AllocRenderSurface",
                                             "DeallocRenderSurface",
                                             "CreateColorSurfacePlatform",
                                             "CreateDepthSurfacePlatform",
                                             "DestroyRenderSurfacePlatform",
                                             "CopyRenderSurfaceDesc",
                                             "IsValidTextureSize",
                                             "SetSurfaceFlags",
                                             "CreateTextureID",
                                             "FreeTextureID",
                                             "RegisterNativeTexture",
                                             "UnregisterNativeTexture",
                                             "UploadTexture2D",
                                             "UploadTextureSubData2D",
                                             "UploadTextureCube",
                                             "UploadTexture3D",
                                             "DeleteTexture",
                                             "CreateSparseTexture",
                                             "UploadSparseTextureTile",
                                             "GetFrameStatsTiming",
                                             "BeginFrame",
                                             "EndFrame",
                                             "PresentFrame",
                                             "PresentBuffers",
                                             "EndDynamicGeometryFrame",
                                             "IsValidState",
                                             "HandleInvalidState",
                                             "ResetDynamicResources",
                                             "FinishRendering",
                                             "InsertCPUFence",
                                             "GetNextCPUFence",
                                             "WaitOnCPUFence",
                                             "AcquireThreadOwnership",
                                             "ReleaseThreadOwnership",
                                             "ImmediateShape",
                                             "ImmediateVertex",
                                             "ImmediateNormal",
                                             "ImmediateColor",
                                             "ImmediateTexCoordAll",
                                             "ImmediateTexCoord",
                                             "ImmediateBegin",
                                             "ImmediateEnd",
                                             "BeginRecording",
                                             "EndRecording",
                                             "CaptureScreenshot",
                                             "ReadbackImage",
                                             "GrabIntoRenderTexture",
                                             "BeforeDrawCall",
                                             "ReservedNoOp",
                                             "SetActiveContext",
                                             "ResetFrameStats",
                                             "StartStatsTimer",
                                             "StopStatsTimer",
                                             "SaveStats",
                                             "RestoreStats",
                                             "SynchronizeStats",
                                             "SetGlobalDepthBias",
                                             "SetTextureName",
                                             "SetRenderSurfaceName",
                                             "SetBufferName",
                                             "SetGpuProgramName",
                                             "ResetContextBindings",
                                             "FlushCommands",
                                             "GetDefaultRTFormat",
                                             "GetDefaultHDRRTFormat",
                                             "GetNativeGfxDevice",
                                             "GetNativeTexturePointer",
                                             "IssuePluginEvent",
                                             "IssuePluginEventCallback",
                                             "CreateComputeBufferID",
                                             "FreeComputeBufferID",
                                             "SetComputeBufferData",
                                             "GetComputeBufferData",
                                             "CopyComputeBufferCount",
                                             "SetRandomWriteTargetTexture",
                                             "SetRandomWriteTargetBuffer",
                                             "ClearRandomWriteTargets",
                                             "HasActiveRandomWriteTarget",
                                             "CreateComputeProgram",
                                             "DestroyComputeProgram",
                                             "ResolveComputeProgramResources",
                                             "CreateComputeConstantBuffers",
                                             "DestroyComputeConstantBuffers",
                                             "CreateComputeBuffer",
                                             "DestroyComputeBuffer",
                                             "SetComputeUniform",
                                             "UpdateComputeConstantBuffers",
                                             "UpdateComputeResources",
                                             "ComputeHandleHook",
                                             "DispatchComputeProgram",
                                             "DrawNullGeometry",
                                             "DrawNullGeometryIndirect",
                                             "SetStereoTarget",
                                             "IssueVREvent",
                                             "SubmitVRFrame",
                                             "QueryVRDevice",
                                             "GetActiveGPUCount",
                                             "GetCurrentGPUIndex",
                                             "ActivateDisplay",
                                             "SetActiveDisplay",
                                             "AsyncResourceUpload",
                                             "SyncAsyncResourceUpload",
                                             "CopyContextDataFrom",
                                             "RunAfterJobFence",
                                             "CreateDynamicGeometryBuffer",
                                             "OnDeviceCreated",
                                             "SetShadersThreadable",
                                             "UpdateExternalTextureFromNative"};
// Catches a name added or dropped without changing the count. Two names in the wrong order still
// pass, so the order has to be checked by hand against the literals.
static_assert(sizeof(kRecordedGfxSlotNames) / sizeof(kRecordedGfxSlotNames[0]) == kRecordedGfxSlotCount,
              "one name per slot");

// Keeps the layout it was made from, which is all a declaration needs here and what lets
// GetDeclarationLayout hand it back to a test.
class RecordingVertexDeclaration : public VertexDeclaration
{
public:
    explicit RecordingVertexDeclaration(const ChannelLayout& l) : layout(l) {}
    ChannelLayout layout;
};

// The back buffer the device starts with.
const int kRecordingBackBufferWidth = 640;
// The constructor gives this size to both back buffer surfaces and to the first viewport.
const int kRecordingBackBufferHeight = 480;
} // namespace

const char* GetRecordedGfxSlotName(int slot)
{
    // Null for a number outside the table, so check before printing the result.
    return slot >= 0 && slot < kRecordedGfxSlotCount ? kRecordedGfxSlotNames[slot] : nullptr;
}

int FindRecordedGfxSlot(const char* name)
{
    // An exact, case-sensitive match. The name must not be null, as strcmp reads it.
    for (int slot = 0; slot < kRecordedGfxSlotCount; ++slot)
        if (std::strcmp(kRecordedGfxSlotNames[slot], name) == 0)
            return slot;
    // CountCalls takes this -1 as a slot that was never called.
    return -1;
}

std::string RecordedGfxCall::Text() const
{
    // Gives a name and its arguments as in "SetMaxBufferedFrames(2)", and empty brackets for a
    // call without arguments, as in "BeginFrame()".
    std::string text = name;
    text += '(';
    for (size_t i = 0; i < args.size(); ++i)
    {
        if (i != 0)
            text += ", ";
        text += args[i];
    }
    text += ')';
    return text;
}

void RecordingGfxBuffer::ReleaseDeviceMemory()
{
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity. The
    // buffer object lives on with its kind and number, marked lost until the next Update fills it.
    std::vector<uint8_t>().swap(m_Data);
    m_Size = 0;
    m_Lost = true;
    m_Mapped = false;
}

std::string RecordingGfxBuffer::GetName() const
{
    // The kind gives the prefix and the id the number, such as "ib3" or "vb4". A kind other than
    // index is named as a vertex buffer.
    return (m_Kind == kGfxBufferKindIndex ? "ib" : "vb") + std::to_string(m_Id);
}

// Replaces the whole content and size; nothing of the old bytes is kept. The storage may move, so
// a pointer got from Map before must not be used afterwards.
void RecordingGfxBuffer::Update(GfxBufferUsage usage, int target, size_t size, const void* data)
{
    m_UsageMode = usage;
    m_Target = target;
    m_Size = size;
    m_Lost = false;
    // Zero-filled first, so that an update with null data leaves a buffer of the asked size with
    // known bytes, which can then be mapped and written.
    m_Data.assign(size, 0);
    if (data != nullptr && size != 0)
        std::memcpy(m_Data.data(), data, size);
}

// Hands out a pointer straight into m_Data, so what is written through it is in the buffer at
// once. The offset is tested first so that the subtraction can not wrap: with 100 bytes, offset 80
// and size 30, 30 is more than the 20 left and the result is null. A buffer without bytes gives
// null even for size 0, so it needs an Update before it can be mapped.
void* RecordingGfxBuffer::Map(size_t offset, size_t size)
{
    // Only inside what the buffer holds, like a device mapping a range.
    if (m_Data.empty() || offset > m_Data.size() || size > m_Data.size() - offset)
        return nullptr;
    // The flag and range are noted only on success; a refused request leaves those of an earlier
    // mapping as they were.
    m_Mapped = true;
    m_MappedOffset = offset;
    m_MappedSize = size;
    return m_Data.data() + offset;
}

void RecordingGfxDevice::SetVideoMemoryMB(float megabytes)
{
    // Saved only once. A second save would store the already changed caps, and the destructor
    // would then restore the wrong ones.
    if (!m_SavedCaps)
        m_SavedCaps = std::make_unique<GraphicsCaps>(GetGraphicsCaps());
    GetGraphicsCaps().videoMemoryMB = megabytes;
}

// Leaves a device ready for use with a back buffer of its own bound, so that target and size
// queries have an answer before the test sets anything. The caps script runs first, before any
// surface is made.
RecordingGfxDevice::RecordingGfxDevice(GfxDeviceRenderer renderer, const CapsScript& caps)
{
    m_Renderer = renderer;
    if (caps)
    {
        // The copy has to be taken before the script changes the caps in place.
        m_SavedCaps = std::make_unique<GraphicsCaps>(GetGraphicsCaps());
        caps(GetGraphicsCaps());
    }
    // The back buffer's two surfaces, which DestroyRenderSurface leaves alone.
    const bool colors[2] = {true, false};
    for (bool color : colors)
    {
        // Calls the base version by name, which passes by the override below that records and
        // tracks, so the tracking is done by hand in the next line. These two surfaces are the
        // first to be numbered.
        RenderSurfaceHandle handle = GfxThreadableDevice::AllocRenderSurface(color);
        TrackSurface(handle);
        RenderSurfaceBase* surface = handle.object;
        surface->width = kRecordingBackBufferWidth;
        surface->height = kRecordingBackBufferHeight;
        surface->depth = 1;
        surface->dim = kTexDim2D;
        // Marks the surface as part of the back buffer.
        surface->backBuffer = 1;
        (color ? m_BackBufferColor : m_BackBufferDepth) = handle;
    }
    m_Viewport = RectT<int>{0, 0, kRecordingBackBufferWidth, kRecordingBackBufferHeight};
    m_BoundTargets = std::make_unique<GfxRenderTargetSetup>();
    // The same state a SetRenderTargets call with the back buffer would leave, but without a
    // recorded call.
    m_BoundTargets->color[0] = m_BackBufferColor;
    m_BoundTargets->depth = m_BackBufferDepth;
    m_BoundTargets->colorCount = 1;
    // A test sees only its own calls.
    ClearCalls();
}

RecordingGfxDevice::~RecordingGfxDevice()
{
    // Off before anything is torn down, so that cleanup adds no records to lists that are about to
    // go.
    m_RecordCalls = false;
    CleanupBaseResources();
    // What the test left behind goes with the device.
    while (!m_Buffers.empty())
        DeleteRecordingBuffer(m_Buffers.back());
    // Declarations were made through the cache's create hook, and clearing it frees them through
    // the matching destroy hook.
    m_Declarations.Clear();
    while (!m_Surfaces.empty())
    {
        // The handle is taken out of the list before its memory is freed; that removal is also
        // what ends the loop. The base version is called by name so that the override does not
        // run.
        RenderSurfaceHandle handle(m_Surfaces.back());
        ForgetSurface(handle);
        GfxThreadableDevice::DeallocRenderSurface(handle);
    }
    // The two back buffer surfaces were in the list and are freed by now, so the handles to them
    // are emptied.
    m_BackBufferColor = RenderSurfaceHandle();
    m_BackBufferDepth = RenderSurfaceHandle();
    // Last, so that the cleanup above still runs under the caps the device was used with. Without
    // a caps script or a SetVideoMemoryMB call there is nothing to put back.
    if (m_SavedCaps)
        GetGraphicsCaps() = *m_SavedCaps;
}

std::vector<std::string> RecordingGfxDevice::CallTexts(const char* name) const
{
    // A null name gives all calls in order; a name that is not in the table matches none and gives
    // an empty list, not an error.
    std::vector<std::string> texts;
    for (const RecordedGfxCall& call : m_Calls)
        if (name == nullptr || std::strcmp(call.name, name) == 0)
            texts.push_back(call.Text());
    return texts;
}

std::vector<std::string> RecordingGfxDevice::CallNames() const
{
    // Keeps repeats and order, which makes it fit for comparing a whole sequence of calls.
    std::vector<std::string> names;
    for (const RecordedGfxCall& call : m_Calls)
        names.push_back(call.name);
    return names;
}

int RecordingGfxDevice::CountCalls(const char* name) const
{
    // A misspelt name becomes slot -1 and counts as 0, so a test that expects no calls passes with
    // a wrong name too.
    return CountCalls(FindRecordedGfxSlot(name));
}

int RecordingGfxDevice::CountCalls(int slot) const
{
    // Counted atomically: a threaded client's worker may be counting now.
    return slot >= 0 && slot < kRecordedGfxSlotCount ? m_SlotCounts[slot].load(std::memory_order_relaxed) : 0;
}

// Empties the records and counters only. Buffers, surfaces, matrices and bound targets stay, so a
// test can set up a scene, clear, and then look at the calls of one step.
void RecordingGfxDevice::ClearCalls()
{
    m_Calls.clear();
    m_Draws.clear();
    m_TextureUploads.clear();
    m_CubeUploads.clear();
    for (std::atomic<int>& count : m_SlotCounts)
        count.store(0, std::memory_order_relaxed);
}

const ChannelLayout* RecordingGfxDevice::GetDeclarationLayout(const VertexDeclaration* declaration)
{
    // Null for a null pointer and for a declaration of another type. The result points into the
    // declaration and is good only as long as that lives.
    const RecordingVertexDeclaration* own = dynamic_cast<const RecordingVertexDeclaration*>(declaration);
    return own != nullptr ? &own->layout : nullptr;
}

std::string RecordingGfxDevice::FormatFloat(double value)
{
    char text[32];
    // Six significant digits without trailing zeros: 1.0 gives "1", 0.1f gives "0.1" and 1234567
    // gives "1.23457e+06". Values that differ only beyond the sixth digit look the same in a call
    // text.
    std::snprintf(text, sizeof(text), "%g", value);
    return text;
}

std::string RecordingGfxDevice::FormatBuffer(const GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return "null";
    // The const is cast away only because AsRecordingBuffer takes a plain pointer; the buffer is
    // not changed. A buffer that is not of the recording type is written as the bare word
    // "buffer".
    const RecordingGfxBuffer* own = AsRecordingBuffer(const_cast<GfxBuffer*>(buffer));
    return own != nullptr ? own->GetName() : "buffer";
}

std::string RecordingGfxDevice::FormatSurface(RenderSurfaceHandle handle)
{
    if (!handle.IsValid())
        return "null";
    // The cast is unchecked, so a valid handle must be to a surface of this device's type, which
    // has the id that TrackSurface gave it.
    return "rs" + std::to_string(static_cast<const RecordingRenderSurface*>(handle.object)->id);
}

std::string RecordingGfxDevice::FormatLayout(const ChannelLayout& layout)
{
    // Present channels as channel:stream/offset/format/dimension.
    std::string text = "[";
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        // A channel 0 in stream 0 at offset 0 and a channel 1 at offset 12, both of format 0 with
        // dimension 3, give "[0:0/0/0/3 1:0/12/0/3]". Absent channels leave no trace, and an empty
        // layout gives "[]".
        const ChannelInfo& info = layout.channels[channel];
        if (!info.IsValid())
            continue;
        // Longer than the opening bracket means that a channel is already written, so a space goes
        // between.
        if (text.size() > 1)
            text += ' ';
        text += std::to_string(channel) + ":" + std::to_string(info.stream) + "/" + std::to_string(info.offset) + "/" +
                std::to_string(info.format) + "/" + std::to_string(info.dimension);
    }
    return text + "]";
}

VertexDeclaration* RecordingGfxDevice::Declarations::CreateVertexDeclaration(const ChannelLayout& layout)
{
    // Made under the same memory label that the destroy hook below frees with; the two have to
    // stay alike.
    return QUELT_NEW(RecordingVertexDeclaration, kMemGfxDevice)(layout);
}

void RecordingGfxDevice::Declarations::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    QUELT_DELETE(declaration, kMemGfxDevice);
}

void* RecordingGfxDevice::NewStateObject()
{
    // The heap number serves only for its address, a distinct one for each call. It is held by
    // pointer so that the address stays the same when the vector grows, and it lives until the
    // device goes, so no handle is ever given out twice.
    m_StateObjects.push_back(std::make_unique<uint64_t>(m_StateObjects.size() + 1));
    return m_StateObjects.back().get();
}

GfxBuffer* RecordingGfxDevice::NewBuffer(GfxBufferKind kind)
{
    // One counter serves both kinds, so an index and a vertex buffer of the same device never
    // share a number.
    RecordingGfxBuffer* buffer = QUELT_NEW(RecordingGfxBuffer, kMemGfxDevice)(kind, ++m_NextBufferId);
    m_Buffers.push_back(buffer);
    // The buffer is now known in two places, the list here and the base class's register, and
    // DeleteRecordingBuffer has to take it out of both.
    RegisterBuffer(buffer);
    return buffer;
}

void RecordingGfxDevice::UpdateRecordingBuffer(GfxBuffer* buffer, int usageMode, int target, size_t size,
                                               const void* data)
{
    // A buffer of another type, or none, is passed over without an error.
    if (RecordingGfxBuffer* own = AsRecordingBuffer(buffer))
        own->Update(GfxBufferUsage(usageMode), target, size, data);
}

// Finds the recording buffer behind a pointer, with the last two results remembered so that the
// begin and end of a write need not ask AsRecordingBuffer each time.
RecordingGfxBuffer* RecordingGfxDevice::OwnMappedBuffer(GfxBuffer* buffer)
{
    // The null test comes first because an unused entry is null as well and would match. The plain
    // cast is right since only recording buffers get into the entries.
    if (buffer != nullptr && (buffer == m_KnownMapped[0] || buffer == m_KnownMapped[1]))
        return static_cast<RecordingGfxBuffer*>(buffer);
    RecordingGfxBuffer* own = AsRecordingBuffer(buffer);
    if (own != nullptr)
    {
        m_KnownMapped[m_NextKnownMapped] = own;
        // Flips between 0 and 1, so the older entry is replaced: after buffers A and B, a third
        // one takes the place of A.
        m_NextKnownMapped ^= 1;
    }
    return own;
}

void* RecordingGfxDevice::MapRecordingBuffer(GfxBuffer* buffer, size_t offset, size_t size)
{
    RecordingGfxBuffer* own = OwnMappedBuffer(buffer);
    // The failure switch makes each mapping give null, so that a test can lead its caller through
    // the path for a device that can not map.
    if (own == nullptr || m_BufferMappingFails)
        return nullptr;
    return own->Map(offset, size);
}

void RecordingGfxDevice::UnmapRecordingBuffer(GfxBuffer* buffer, size_t)
{
    // The number of bytes written is not used, since the data is already in place.
    if (RecordingGfxBuffer* own = OwnMappedBuffer(buffer))
        own->Unmap();
}

void RecordingGfxDevice::DeleteRecordingBuffer(GfxBuffer* buffer)
{
    // A null or foreign pointer, or a buffer missing from this device's list, is left alone.
    RecordingGfxBuffer* own = AsRecordingBuffer(buffer);
    if (own == nullptr)
        return;
    auto found = std::find(m_Buffers.begin(), m_Buffers.end(), own);
    if (found == m_Buffers.end())
        return;
    // Taken out of the list before the delete; the destructor's loop depends on the list getting
    // shorter with each call.
    m_Buffers.erase(found);
    // A stale entry would be dangerous: a later buffer of another type could get the same address,
    // match here and be cast to the wrong class.
    for (RecordingGfxBuffer*& known : m_KnownMapped)
        if (known == own)
            known = nullptr;
    UnregisterBuffer(own);
    QUELT_DELETE(own, kMemGfxDevice);
}

// Copies everything a draw refers to at the time of the call, because the caller's arrays may be
// gone and the buffers rewritten by the time the test looks. The buffer and declaration pointers
// themselves are kept as they are and are not kept alive.
void RecordingGfxDevice::RecordDraw(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                                    const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                                    const ChannelAssigns& channels)
{
    if (!m_RecordCalls)
        return;
    RecordedGfxDraw draw;
    draw.indexBuffer = indexBuffer;
    // A null array or a count of zero leaves the list empty.
    if (streams != nullptr && streamCount > 0)
        draw.streams.assign(streams, streams + streamCount);
    if (ranges != nullptr && rangeCount > 0)
        draw.ranges.assign(ranges, ranges + rangeCount);
    draw.declaration = declaration;
    draw.channels = channels;
    const RecordingGfxBuffer* indices = AsRecordingBuffer(indexBuffer);
    const RecordingGfxBuffer* vertices = streamCount > 0 ? AsRecordingBuffer(streams[0].buffer) : nullptr;
    // Each range adds one entry to draw.indices and one to draw.vertices, empty if there was
    // nothing to copy, so entry i of both belongs to ranges[i].
    for (const DrawBuffersRange& range : draw.ranges)
    {
        std::vector<uint16_t> rangeIndices;
        if (indices != nullptr)
        {
            // Indices are taken as 16-bit. A range at byte 12 with 6 indices covers bytes 12 to
            // 24; if the buffer holds only 20 bytes, the end is cut to 20 and 4 indices are kept.
            // A start beyond the end gives none.
            const size_t begin = std::min<size_t>(range.firstIndexByte, indices->GetData().size());
            const size_t end = std::min<size_t>(begin + size_t(range.indexCount) * 2, indices->GetData().size());
            rangeIndices.resize((end - begin) / 2);
            if (!rangeIndices.empty())
                std::memcpy(rangeIndices.data(), indices->GetData().data() + begin, rangeIndices.size() * 2);
        }
        draw.indices.push_back(std::move(rangeIndices));
        std::vector<uint8_t> rangeVertices;
        if (vertices != nullptr)
        {
            // Only the first stream is copied. With stride 24, base vertex 10, first vertex 2 and
            // 4 vertices, the copy runs from byte 12 * 24 = 288 to 384, each end cut to the
            // buffer's size.
            const size_t stride = streams[0].stride;
            const size_t size = vertices->GetData().size();
            const size_t begin = std::min(size, (size_t(range.baseVertex) + range.firstVertex) * stride);
            const size_t end = std::min(size, begin + size_t(range.vertexCount) * stride);
            rangeVertices.assign(vertices->GetData().begin() + begin, vertices->GetData().begin() + end);
        }
        draw.vertices.push_back(std::move(rangeVertices));
    }
    // Moved in only when complete, so the list never shows a draw without its data.
    m_Draws.push_back(std::move(draw));
}

void RecordingGfxDevice::TrackSurface(RenderSurfaceHandle handle)
{
    // An invalid handle has no object to number, so a failed allocation is not listed.
    if (!handle.IsValid())
        return;
    // Counts up for the life of the device: a surface made after another was freed gets a new
    // number, and call texts stay unambiguous.
    static_cast<RecordingRenderSurface*>(handle.object)->id = ++m_NextSurfaceId;
    m_Surfaces.push_back(handle.object);
}

void RecordingGfxDevice::ForgetSurface(RenderSurfaceHandle handle)
{
    // Only takes the surface off the list; freeing is up to the caller. A surface that is not
    // listed is no error.
    auto found = std::find(m_Surfaces.begin(), m_Surfaces.end(), handle.object);
    if (found != m_Surfaces.end())
        m_Surfaces.erase(found);
}

// The form most overrides below take: the call is noted first and then handed to the base class by
// its qualified name. Virtual calls that the base makes in turn come back to this class and are
// noted after it, so the record reads from the outer call to the inner.
void RecordingGfxDevice::InvalidateState()
{
    Record(1);
    GfxThreadableDevice::InvalidateState();
}

void RecordingGfxDevice::BeforePluginRender()
{
    Record(2);
    GfxThreadableDevice::BeforePluginRender();
}

void RecordingGfxDevice::AfterPluginRender()
{
    Record(3);
    GfxThreadableDevice::AfterPluginRender();
}

int RecordingGfxDevice::GetDeviceLevelGL() const
{
    // Queries are noted as well, although they are const. A test that asks the device something
    // therefore adds to the records it may be about to compare.
    Record(4);
    return GfxThreadableDevice::GetDeviceLevelGL();
}

void RecordingGfxDevice::SetMaxBufferedFrames(int frameCount)
{
    Record(5, frameCount);
    GfxThreadableDevice::SetMaxBufferedFrames(frameCount);
}

void RecordingGfxDevice::Clear(uint32_t flags, const ColorRGBAf& color, float depth, uint32_t stencil)
{
    // Ends here: no surface has pixels, so the flags and values in the record are the whole
    // effect.
    Record(6, flags, color, depth, stencil);
}

void RecordingGfxDevice::SetInvertProjectionMatrix(bool enable)
{
    Record(7, enable);
    GfxThreadableDevice::SetInvertProjectionMatrix(enable);
}

void RecordingGfxDevice::BlendBarrier()
{
    Record(8);
    GfxThreadableDevice::BlendBarrier();
}

// The description is kept only in the recorded text. Two calls with equal states give two
// different handles, so any sharing of equal states has to happen in the caller.
DeviceBlendState* RecordingGfxDevice::CreateBlendState(const GfxBlendState& state)
{
    Record(9, state);
    // The handle points to a number, not to a DeviceBlendState. It may be compared and passed
    // back, but must not be read through; the same goes for the three creators that follow.
    return reinterpret_cast<DeviceBlendState*>(NewStateObject());
}

DeviceDepthState* RecordingGfxDevice::CreateDepthState(const GfxDepthState& state)
{
    Record(10, state);
    return reinterpret_cast<DeviceDepthState*>(NewStateObject());
}

DeviceStencilState* RecordingGfxDevice::CreateStencilState(const GfxStencilState& state)
{
    Record(11, state);
    return reinterpret_cast<DeviceStencilState*>(NewStateObject());
}

DeviceRasterState* RecordingGfxDevice::CreateRasterState(const GfxRasterState& state)
{
    Record(12, state);
    return reinterpret_cast<DeviceRasterState*>(NewStateObject());
}

void RecordingGfxDevice::SetBlendState(const DeviceBlendState* state)
{
    Record(13, state);
    // Only the pointer is kept, without a look at whether this device made it.
    m_BlendState = state;
}

void RecordingGfxDevice::SetRasterState(const DeviceRasterState* state)
{
    Record(14, state);
    m_RasterState = state;
}

void RecordingGfxDevice::SetDepthState(const DeviceDepthState* state)
{
    Record(15, state);
    m_DepthState = state;
}

void RecordingGfxDevice::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    Record(16, state, stencilRef);
    // The reference value belongs to the state it was set with, so both are replaced together.
    m_StencilState = state;
    m_StencilRef = stencilRef;
}

void RecordingGfxDevice::SetStencilRefWhenDisabled(int stencilRef)
{
    Record(17, stencilRef);
    // Left to the base class; unlike SetStencilState this touches neither of the two stencil
    // fields here.
    GfxThreadableDevice::SetStencilRefWhenDisabled(stencilRef);
}

void RecordingGfxDevice::SetSRGBWrite(bool enable)
{
    Record(18, enable);
    // Kept so that GetSRGBWrite can give it back, as callers that save and restore the setting
    // need.
    m_SRGBWrite = enable;
}

bool RecordingGfxDevice::GetSRGBWrite() const
{
    Record(19);
    return m_SRGBWrite;
}

void RecordingGfxDevice::SetUserBackfaceMode(bool enable)
{
    Record(20, enable);
    m_UserBackfaceMode = enable;
}

void RecordingGfxDevice::SetForceCullMode(int cullMode)
{
    Record(21, cullMode);
    // Any number is taken as given, with no check of its range.
    m_ForceCullMode = cullMode;
}

void RecordingGfxDevice::SetWireframe(bool enable)
{
    Record(22, enable);
    // Read back by GetWireframe.
    m_Wireframe = enable;
}

bool RecordingGfxDevice::GetWireframe() const
{
    Record(23);
    return m_Wireframe;
}

// The matrix is not stored in this override but by whatever the base class does with it. If that
// goes through a virtual setter, the setter shows up in the records as a second call.
void RecordingGfxDevice::SetWorldMatrixAndType(const Matrix4x4f& matrix, int transformType)
{
    Record(24, matrix, transformType);
    GfxThreadableDevice::SetWorldMatrixAndType(matrix, transformType);
}

void RecordingGfxDevice::SetWorldMatrix(const Matrix4x4f& matrix)
{
    Record(25, matrix);
    m_World = matrix;
    // The view has to be on the left for the world transform to apply first. GetViewMatrix is the
    // recorded query, so one SetWorldMatrix also leaves a GetViewMatrix call behind it in the log,
    // which an exact comparison has to expect.
    m_WorldView = GetViewMatrix() * m_World;
}

void RecordingGfxDevice::SetViewMatrix(const Matrix4x4f& matrix)
{
    Record(26, matrix);
    m_BuiltinParamValues.GetMatrixParam(kShaderMatView) = matrix;
    // A new view drops the world matrix, so the view has to be set first and the world after it. A
    // translation set as world before this call is lost, and world-view is then the view alone.
    m_World = Matrix4x4f::identity;
    m_WorldView = matrix;
}

void RecordingGfxDevice::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    Record(27, matrix);
    // Kept as given, in the conventions of the OpenGL devices.
    m_Projection = matrix;
    // The built-in shader parameter gets the same values as the field, with no depth range or flip
    // applied. Right after this call the plain and the device projection are therefore equal.
    m_BuiltinParamValues.GetMatrixParam(kShaderMatProj) = matrix;
}

const Matrix4x4f& RecordingGfxDevice::GetWorldViewMatrix() const
{
    Record(28);
    // A product kept up to date by the setters, not worked out here. The reference shows later
    // changes, so copy it to compare before and after.
    return m_WorldView;
}

const Matrix4x4f& RecordingGfxDevice::GetWorldMatrix() const
{
    Record(29);
    return m_World;
}

const Matrix4x4f& RecordingGfxDevice::GetViewMatrix() const
{
    Record(30);
    // The built-in shader parameters hold the only copy of the view, so a write to that parameter
    // changes what this gives.
    return m_BuiltinParamValues.GetMatrixParam(kShaderMatView);
}

const Matrix4x4f& RecordingGfxDevice::GetProjectionMatrix() const
{
    Record(31);
    return m_Projection;
}

const Matrix4x4f& RecordingGfxDevice::GetDeviceProjectionMatrix() const
{
    Record(32);
    // Read from the shader parameter, while GetProjectionMatrix reads the field; the two can part
    // if something other than SetProjectionMatrix writes the parameter.
    return m_BuiltinParamValues.GetMatrixParam(kShaderMatProj);
}

void RecordingGfxDevice::CalculateDeviceProjectionMatrix(Matrix4x4f& m, bool keepAsIs, bool invertY) const
{
    // Noted before the base call, which works on m in place, so the record has the matrix as it
    // was passed in.
    Record(33, m, keepAsIs, invertY);
    GfxThreadableDevice::CalculateDeviceProjectionMatrix(m, keepAsIs, invertY);
}

void RecordingGfxDevice::SetLODFade(float fade)
{
    Record(34, fade);
    GfxThreadableDevice::SetLODFade(fade);
}

void RecordingGfxDevice::SetOddNegativeScale(bool odd)
{
    Record(35, odd);
    // Kept as state only; it has no effect on the matrices.
    m_OddNegativeScale = odd;
}

void RecordingGfxDevice::SetViewport(const RectT<int>& rect)
{
    Record(36, rect);
    // Stored as given and not cut to the size of the bound target.
    m_Viewport = rect;
}

RectT<int> RecordingGfxDevice::GetViewport() const
{
    Record(37);
    return m_Viewport;
}

void RecordingGfxDevice::SetScissorRect(const RectT<int>& rect)
{
    Record(38, rect);
    m_Scissor = rect;
    // Setting a rectangle also turns the scissor on; there is no separate call to enable it.
    m_ScissorEnabled = true;
}

void RecordingGfxDevice::DisableScissor()
{
    Record(39);
    // Only the flag changes. GetScissorRect goes on giving the last rectangle, so ask
    // IsScissorEnabled before relying on it.
    m_ScissorEnabled = false;
}

bool RecordingGfxDevice::IsScissorEnabled() const
{
    Record(40);
    return m_ScissorEnabled;
}

RectT<int> RecordingGfxDevice::GetScissorRect() const
{
    Record(41);
    return m_Scissor;
}

// Keeps no bindings. A class that needs to know which textures a draw saw has to collect them
// itself.
void RecordingGfxDevice::SetTextures(int stage, int count, const GfxTextureBinding* textures)
{
    Record(42, stage, count, textures);
}

void RecordingGfxDevice::SetTextureParams(TextureID texture, int dim, int filter, int wrap, int anisoLevel,
                                          float mipBias, bool hasMipMaps, int colorSpace, int shadowSamplingMode)
{
    // The sampler settings exist only in the record; there is no texture object to apply them to.
    Record(43, texture, dim, filter, wrap, anisoLevel, mipBias, hasMipMaps, colorSpace, shadowSamplingMode);
}

void RecordingGfxDevice::SetShaderPropertiesCopied(const ShaderPropertySheet& properties)
{
    // Stops here, whereas the shared form below is passed on to the base class.
    Record(44, properties);
}

void RecordingGfxDevice::SetShaderPropertiesShared(const ShaderPropertySheet& properties)
{
    Record(45, properties);
    GfxThreadableDevice::SetShaderPropertiesShared(properties);
}

GpuProgram* RecordingGfxDevice::CreateGpuProgram(int programType, const char* source, CreateGpuProgramOutput& output)
{
    // Noted before the base call has had a chance to write to output, so the record can not show
    // the outcome of the creation.
    Record(46, programType, source, output);
    return GfxThreadableDevice::CreateGpuProgram(programType, source, output);
}

void RecordingGfxDevice::SetShadersMainThread(GpuProgram* const* programs, const GpuProgramParameters* const* params,
                                              const ShaderPropertySheet* properties, const ShaderPropertySheet* globals)
{
    // The globals sheet is passed on but is not among the noted arguments, so a change in it alone
    // can not be seen in the text.
    Record(47, programs, params, properties);
    GfxThreadableDevice::SetShadersMainThread(programs, params, properties, globals);
}

bool RecordingGfxDevice::IsShaderActive(int programType) const
{
    Record(48, programType);
    // No program is ever bound on this device, so the answer is no for all types.
    return false;
}

void RecordingGfxDevice::DestroySubProgram(ShaderLang::SubProgram* subProgram)
{
    // The pointer is noted while the object exists. The deletion is a real one and gets this
    // device, so device calls it makes are noted after this line.
    Record(49, subProgram);
    ShaderLang::DeleteSubProgram(*this, subProgram);
}

void RecordingGfxDevice::DestroyGpuProgram(GpuProgram* program)
{
    // Has to come before the base call, after which the program can no longer be relied on.
    Record(50, program);
    GfxThreadableDevice::DestroyGpuProgram(program);
}

void RecordingGfxDevice::RegisterConstantBuffer(int nameID, int size)
{
    Record(51, nameID, size);
    GfxThreadableDevice::RegisterConstantBuffer(nameID, size);
}

GfxBuffer* RecordingGfxDevice::CreateIndexBuffer()
{
    Record(52);
    // The new buffer has no bytes yet; it takes an UpdateBuffer to give it a size before a write
    // can begin.
    return NewBuffer(kGfxBufferKindIndex);
}

GfxBuffer* RecordingGfxDevice::CreateVertexBuffer()
{
    Record(53);
    return NewBuffer(kGfxBufferKindVertex);
}

void RecordingGfxDevice::UpdateBuffer(GfxBuffer* buffer, int usageMode, int target, size_t size, const void* data,
                                      uint32_t flags)
{
    // The flags are noted but not used: the update replaces the whole content whatever they say.
    Record(54, buffer, usageMode, target, size, data, flags);
    UpdateRecordingBuffer(buffer, usageMode, target, size, data);
}

void* RecordingGfxDevice::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    // Noted even if no pointer comes out, so the count tells how often a write was tried, not how
    // often it worked.
    Record(55, buffer, offset, size);
    return MapRecordingBuffer(buffer, offset, size);
}

void RecordingGfxDevice::EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten)
{
    Record(56, buffer, bytesWritten);
    // Needs no copy back, as the caller wrote into the buffer's own bytes.
    UnmapRecordingBuffer(buffer, bytesWritten);
}

void RecordingGfxDevice::DeleteBuffer(GfxBuffer* buffer)
{
    // Must come before the delete, since the buffer's name for the call text is read from the
    // buffer itself.
    Record(57, buffer);
    DeleteRecordingBuffer(buffer);
}

VertexDeclaration* RecordingGfxDevice::GetVertexDeclaration(const ChannelLayout& layout)
{
    Record(58, layout);
    // The cache creates through the hook defined above, so what comes back is a
    // RecordingVertexDeclaration and its layout can be read again. The cache owns it, so callers
    // do not free it.
    return m_Declarations.GetVertexDeclaration(layout);
}

void RecordingGfxDevice::DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                                     const ChannelAssigns& channels)
{
    // The call goes into the records twice: here as a line of text among all other calls, and
    // below as a RecordedGfxDraw with copies of its data. The base class is not called.
    Record(59, indexBuffer, streams, streamCount, ranges, rangeCount, declaration, channels);
    // Spares the work of copying when recording is off.
    if (m_RecordCalls)
        RecordDraw(indexBuffer, streams, streamCount, ranges, rangeCount, declaration, channels);
}

void RecordingGfxDevice::ScheduleGeometryJobs(GeometryJobFunc func, const GeometryJobInstruction* instructions,
                                              int count)
{
    // The job function and its instructions go to the base class unchanged; this class neither
    // runs nor waits for them.
    Record(60, func, instructions, count);
    GfxThreadableDevice::ScheduleGeometryJobs(func, instructions, count);
}

void RecordingGfxDevice::ScheduleDynamicGeometryJobs(GeometryJobFunc func, const GeometryJobInstruction* instructions,
                                                     int count, uint32_t fence, DynamicGeometryChunkHandle* chunk,
                                                     GfxPrimitiveType topology)
{
    // The topology is passed on but left out of the noted arguments.
    Record(61, func, instructions, count, fence, chunk);
    GfxThreadableDevice::ScheduleDynamicGeometryJobs(func, instructions, count, fence, chunk, topology);
}

void RecordingGfxDevice::PutGeometryJobFence(uint32_t fence)
{
    // The fence number is noted, so a test can match it with the one given to the jobs it belongs
    // to.
    Record(62, fence);
    GfxThreadableDevice::PutGeometryJobFence(fence);
}

void RecordingGfxDevice::EndGeometryJobFrame()
{
    Record(63);
    GfxThreadableDevice::EndGeometryJobFrame();
}

void RecordingGfxDevice::AddDrawCallStats(int primitives, int vertices, int batches)
{
    // The totals are the base class's business; here only the single amounts can be seen, one
    // record for each call.
    Record(64, primitives, vertices, batches);
    GfxThreadableDevice::AddDrawCallStats(primitives, vertices, batches);
}

void RecordingGfxDevice::BeginDynamicBatching(const ChannelAssigns& channels, uint32_t channelMask, uint32_t stride,
                                              VertexDeclaration* declaration, size_t maxVertices, size_t maxIndices,
                                              GfxPrimitiveType topology)
{
    // Noted with the limits the caller asked for. The meshes that follow and the end of the batch
    // are separate calls, so the record shows how many meshes went into one batch.
    Record(65, channels, channelMask, stride, declaration, maxVertices, maxIndices, topology);
    GfxThreadableDevice::BeginDynamicBatching(channels, channelMask, stride, declaration, maxVertices, maxIndices,
                                              topology);
}

void RecordingGfxDevice::DynamicBatchMesh(const Matrix4x4f& matrix, const void* vertexData, uint32_t firstVertex,
                                          uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount,
                                          int transformFlags)
{
    // Has the source ranges before the base class works on them, which lets a test compare what
    // went in with the draw that comes out.
    Record(66, matrix, vertexData, firstVertex, vertexCount, indices, indexCount, transformFlags);
    GfxThreadableDevice::DynamicBatchMesh(matrix, vertexData, firstVertex, vertexCount, indices, indexCount,
                                          transformFlags);
}

void RecordingGfxDevice::EndDynamicBatching(int transformType)
{
    // If the base class draws the finished batch through the virtual DrawBuffers, that draw lands
    // in the records right behind this call, with its data copied like any other.
    Record(67, transformType);
    GfxThreadableDevice::EndDynamicBatching(transformType);
}

void RecordingGfxDevice::AddDynamicBatchStats(int primitives, int vertices, int meshes)
{
    Record(68, primitives, vertices, meshes);
    GfxThreadableDevice::AddDynamicBatchStats(primitives, vertices, meshes);
}

void RecordingGfxDevice::CountSetPassCall()
{
    Record(69);
    GfxThreadableDevice::CountSetPassCall();
}

void RecordingGfxDevice::ReleaseSharedVertexData(SharedMeshData* data)
{
    // Noted before the release, since the data may be freed by it; the two releases below keep the
    // same order.
    Record(70, data);
    GfxThreadableDevice::ReleaseSharedVertexData(data);
}

void RecordingGfxDevice::ReleaseSharedTextureData(SharedTextureData* data)
{
    Record(71, data);
    GfxThreadableDevice::ReleaseSharedTextureData(data);
}

void RecordingGfxDevice::ReleaseSharedTempJobData(SharedTempJobData* data)
{
    Record(72, data);
    GfxThreadableDevice::ReleaseSharedTempJobData(data);
}

GpuSkinningInfo* RecordingGfxDevice::CreateGpuSkinningInfo()
{
    // What is created is known only to the caller: records hold arguments, not results.
    Record(73);
    return GfxThreadableDevice::CreateGpuSkinningInfo();
}

void RecordingGfxDevice::DeleteGpuSkinningInfo(GpuSkinningInfo* info)
{
    Record(74, info);
    GfxThreadableDevice::DeleteGpuSkinningInfo(info);
}

void RecordingGfxDevice::UpdateSkinPoseBuffer(GpuSkinningInfo* info, const Matrix4x4f* bones, int boneCount)
{
    Record(75, info, bones, boneCount);
    GfxThreadableDevice::UpdateSkinPoseBuffer(info, bones, boneCount);
}

void RecordingGfxDevice::SkinOnGPU(GfxBuffer* source, int sourceStream, GfxBuffer* source2, GpuSkinningInfo* info,
                                   GfxBuffer* destination, int vertexCount, int boneCount, int bonesPerVertex,
                                   bool lastThisFrame)
{
    // Both source buffers and the destination are noted in argument order, so a test can check
    // that skinning reads and writes the buffers it should.
    Record(76, source, sourceStream, source2, info, destination, vertexCount, boneCount, bonesPerVertex, lastThisFrame);
    GfxThreadableDevice::SkinOnGPU(source, sourceStream, source2, info, destination, vertexCount, boneCount,
                                   bonesPerVertex, lastThisFrame);
}

void RecordingGfxDevice::SetRenderTargets(const GfxRenderTargetSetup& setup)
{
    // The setup is then copied whole, so the caller's own may be a temporary. The queries for
    // active surfaces answer from that copy until the next call.
    Record(77, setup);
    *m_BoundTargets = setup;
}

RenderSurfaceHandle RecordingGfxDevice::CreateRenderColorSurface(TextureID texture, int width, int height, int samples,
                                                                 int depth, int dim, uint32_t createFlags,
                                                                 uint32_t surfaceFlags)
{
    // The surface itself is made by the base class. Allocation and platform creation are
    // overridden here too, so where the base uses them they follow as records of their own.
    Record(78, texture, width, height, samples, depth, dim, createFlags, surfaceFlags);
    return GfxThreadableDevice::CreateRenderColorSurface(texture, width, height, samples, depth, dim, createFlags,
                                                         surfaceFlags);
}

RenderSurfaceHandle RecordingGfxDevice::CreateRenderDepthSurface(TextureID texture, int width, int height, int samples,
                                                                 int dim, uint32_t createFlags, uint32_t surfaceFlags)
{
    Record(79, texture, width, height, samples, dim, createFlags, surfaceFlags);
    return GfxThreadableDevice::CreateRenderDepthSurface(texture, width, height, samples, dim, createFlags,
                                                         surfaceFlags);
}

void RecordingGfxDevice::DestroyRenderSurface(RenderSurfaceHandle& handle)
{
    // The handle comes by reference and the base class may change it, so it is noted first.
    Record(80, handle);
    GfxThreadableDevice::DestroyRenderSurface(handle);
}

void RecordingGfxDevice::ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    // No pixels are moved, unlike the depth resolve below, which is still handed to the base
    // class.
    Record(81, source, destination);
}

void RecordingGfxDevice::ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    Record(82, color, depth);
    GfxThreadableDevice::ResolveDepthIntoTexture(color, depth);
}

void RecordingGfxDevice::DiscardContents(RenderSurfaceHandle& handle)
{
    // The contents have no memory behind them that could be dropped, so the handle is left as it
    // is.
    Record(83, handle);
}

void RecordingGfxDevice::MarkActiveSurfacesRestoreExpected()
{
    Record(84);
    GfxThreadableDevice::MarkActiveSurfacesRestoreExpected();
}

void RecordingGfxDevice::MarkSurfaceRestoreExpected(RenderSurfaceHandle handle)
{
    Record(85, handle);
    GfxThreadableDevice::MarkSurfaceRestoreExpected(handle);
}

RenderSurfaceHandle RecordingGfxDevice::GetActiveRenderColorSurface(int index) const
{
    Record(86, index);
    // With one color target bound, index 0 gives its handle and index 1 an empty one. The limit is
    // the bound count and not the array's size, so leftover entries beyond it are not given out.
    return index >= 0 && index < m_BoundTargets->colorCount ? m_BoundTargets->color[index] : RenderSurfaceHandle();
}

RenderSurfaceHandle RecordingGfxDevice::GetActiveRenderDepthSurface() const
{
    Record(87);
    // The handle from the last SetRenderTargets, or the back buffer's depth surface if there was
    // none.
    return m_BoundTargets->depth;
}

int RecordingGfxDevice::GetActiveRenderTargetCount() const
{
    Record(88);
    return m_BoundTargets->colorCount;
}

int RecordingGfxDevice::GetCurrentTargetWidth() const
{
    Record(89);
    // Worked out by the base class. Any recorded query it uses for that adds its own line after
    // this one.
    return GfxThreadableDevice::GetCurrentTargetWidth();
}

int RecordingGfxDevice::GetCurrentTargetHeight() const
{
    Record(90);
    return GfxThreadableDevice::GetCurrentTargetHeight();
}

RenderSurfaceHandle RecordingGfxDevice::GetBackBufferColorSurface()
{
    Record(91);
    return GfxThreadableDevice::GetBackBufferColorSurface();
}

RenderSurfaceHandle RecordingGfxDevice::GetBackBufferDepthSurface()
{
    Record(92);
    return GfxThreadableDevice::GetBackBufferDepthSurface();
}

void RecordingGfxDevice::SetBackBufferColorDepthSurface(RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    // The bound targets are not changed in this override, so a test that swaps the back buffer
    // should bind it again if it wants to draw into it.
    Record(93, color, depth);
    GfxThreadableDevice::SetBackBufferColorDepthSurface(color, depth);
}

size_t RecordingGfxDevice::GetRenderSurfaceSize() const
{
    Record(94);
    // TrackSurface writes an id into the derived type, so the size reported has to cover that type
    // and not just the base surface.
    return sizeof(RecordingRenderSurface);
}

RenderSurfaceHandle RecordingGfxDevice::AllocRenderSurface(bool color)
{
    Record(95, color);
    RenderSurfaceHandle handle = GfxThreadableDevice::AllocRenderSurface(color);
    // Puts the surface on the list from which the destructor frees what was never released.
    TrackSurface(handle);
    return handle;
}

void RecordingGfxDevice::DeallocRenderSurface(RenderSurfaceHandle handle)
{
    Record(96, handle);
    // Before the memory goes: a freed surface left on the list would be freed a second time by the
    // destructor.
    ForgetSurface(handle);
    GfxThreadableDevice::DeallocRenderSurface(handle);
}

bool RecordingGfxDevice::CreateColorSurfacePlatform(RenderSurfaceBase* surface, uint32_t createFlags)
{
    Record(97, surface, createFlags);
    // The switch lets a test play a device that is out of memory. It serves color and depth alike
    // and is looked at anew on each call.
    return !m_SurfaceCreationFails;
}

bool RecordingGfxDevice::CreateDepthSurfacePlatform(RenderSurfaceBase* surface, uint32_t createFlags)
{
    Record(98, surface, createFlags);
    return !m_SurfaceCreationFails;
}

void RecordingGfxDevice::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    // Creation made nothing on the platform side, so there is nothing to undo.
    Record(99, surface);
}

void RecordingGfxDevice::CopyRenderSurfaceDesc(RenderSurfaceHandle destination, RenderSurfaceHandle source)
{
    // The destination comes first in the record, as in the signature.
    Record(100, destination, source);
    GfxThreadableDevice::CopyRenderSurfaceDesc(destination, source);
}

bool RecordingGfxDevice::IsValidTextureSize(int dim, int width, int height) const
{
    // Noted even though nothing changes, so a test can see which sizes the caller tried before it
    // settled on one.
    Record(101, dim, width, height);
    return GfxThreadableDevice::IsValidTextureSize(dim, width, height);
}

void RecordingGfxDevice::SetSurfaceFlags(RenderSurfaceHandle handle, uint32_t flags, uint32_t keepMask)
{
    // The flags of the surface stay as they were; the request can be checked only in the record.
    Record(102, handle, flags, keepMask);
}

TextureID RecordingGfxDevice::CreateTextureID()
{
    Record(103);
    // Texture ids are handed out by the base class, and no texture object is made for them here.
    return GfxThreadableDevice::CreateTextureID();
}

void RecordingGfxDevice::FreeTextureID(TextureID texture)
{
    Record(104, texture);
    GfxThreadableDevice::FreeTextureID(texture);
}

void RecordingGfxDevice::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture)
{
    // The native value is passed along as a plain number and is not looked into.
    Record(105, texture, nativeTexture);
    GfxThreadableDevice::RegisterNativeTexture(texture, nativeTexture);
}

void RecordingGfxDevice::UnregisterNativeTexture(TextureID texture)
{
    Record(106, texture);
    GfxThreadableDevice::UnregisterNativeTexture(texture);
}

void RecordingGfxDevice::UploadTexture2D(TextureID texture, int dim, const uint8_t* data, size_t dataSize, int width,
                                         int height, int format, int mipCount, uint32_t uploadFlags, int lightmapFormat,
                                         int colorSpace)
{
    // Noted for every upload; the copy below is taken only while recording is on.
    Record(107, texture, dim, data, dataSize, width, height, format, mipCount, uploadFlags, lightmapFormat, colorSpace);
    if (m_RecordCalls)
    {
        // The values are given in the order of the struct's fields, with the bytes left empty at
        // first. With null data they stay empty, which still shows that the texture was set up.
        RecordedTextureUpload upload{texture, width, height, format, mipCount, uploadFlags, {}};
        if (data != nullptr)
            upload.bytes.assign(data, data + dataSize);
        // The bytes are a copy, so the caller can free or reuse its memory right after the call.
        m_TextureUploads.push_back(std::move(upload));
    }
}

void RecordingGfxDevice::UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t dataSize, int mipLevel,
                                                int x, int y, int width, int height, int format, int colorSpace)
{
    // Text only. The bytes are not copied, and the earlier full upload of the texture keeps its
    // old content in the records.
    Record(108, texture, data, dataSize, mipLevel, x, y, width, height, format, colorSpace);
}

void RecordingGfxDevice::UploadTextureCube(TextureID texture, const uint8_t* data, size_t dataSize, size_t faceDataSize,
                                           int size, int format, int mipCount, uint32_t uploadFlags, int colorSpace)
{
    Record(109, texture, data, dataSize, faceDataSize, size, format, mipCount, uploadFlags, colorSpace);
    if (m_RecordCalls)
    {
        // Keeps the size of one face beside the bytes of the whole upload, since dataSize alone
        // does not tell where a face begins.
        RecordedCubeUpload upload{texture, faceDataSize, size, format, mipCount, uploadFlags, {}};
        if (data != nullptr)
            upload.bytes.assign(data, data + dataSize);
        m_CubeUploads.push_back(std::move(upload));
    }
}

void RecordingGfxDevice::UploadTexture3D(TextureID texture, const uint8_t* data, size_t dataSize, int width, int height,
                                         int depth, int format, int mipCount, uint32_t uploadFlags)
{
    // Volume textures leave a line of text and no copy of their bytes.
    Record(110, texture, data, dataSize, width, height, depth, format, mipCount, uploadFlags);
}

void RecordingGfxDevice::DeleteTexture(TextureID texture)
{
    // Uploads already in the records stay there and still name the deleted id.
    Record(111, texture);
}

TextureTileSize RecordingGfxDevice::CreateSparseTexture(TextureID texture, int width, int height, int format,
                                                        int mipCount, int colorSpace)
{
    Record(112, texture, width, height, format, mipCount, colorSpace);
    // A tile size with a positive width, set for the test, stands in for the base class's answer,
    // so that code for sparse textures can be run on this device.
    if (m_SparseTile.width > 0)
        return m_SparseTile;
    return GfxThreadableDevice::CreateSparseTexture(texture, width, height, format, mipCount, colorSpace);
}

void RecordingGfxDevice::UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data,
                                                 size_t dataSize, int rowPitch)
{
    // The tile's bytes are not copied; position, mip, size and pitch are what a test can check.
    Record(113, texture, tileX, tileY, mip, data, dataSize, rowPitch);
    GfxThreadableDevice::UploadSparseTextureTile(texture, tileX, tileY, mip, data, dataSize, rowPitch);
}

int RecordingGfxDevice::GetFrameStatsTiming() const
{
    Record(114);
    // There is no clock to ask, so the answer is a constant.
    return 0;
}

void RecordingGfxDevice::BeginFrame()
{
    Record(115);
    // A flag and not a depth: after two begins a single end leaves the device outside the frame.
    m_InsideFrame = true;
}

void RecordingGfxDevice::EndFrame()
{
    Record(116);
    m_InsideFrame = false;
}

void RecordingGfxDevice::PresentFrame(const ChannelAssigns* blitChannels)
{
    // Still goes to the base class, while PresentBuffers below ends here because there is no
    // window to show anything in.
    Record(117, blitChannels);
    GfxThreadableDevice::PresentFrame(blitChannels);
}

void RecordingGfxDevice::PresentBuffers()
{
    Record(118);
}

void RecordingGfxDevice::EndDynamicGeometryFrame(uint32_t frameNumber)
{
    Record(119, frameNumber);
    GfxThreadableDevice::EndDynamicGeometryFrame(frameNumber);
}

bool RecordingGfxDevice::IsValidState() const
{
    Record(120);
    // Answers from a field, so the reply depends on what the field was set to and not on any check
    // of the device.
    return m_ValidState;
}

bool RecordingGfxDevice::HandleInvalidState()
{
    Record(121);
    // Does not set the valid flag in this override.
    return GfxThreadableDevice::HandleInvalidState();
}

void RecordingGfxDevice::ResetDynamicResources()
{
    Record(122);
    GfxThreadableDevice::ResetDynamicResources();
}

void RecordingGfxDevice::FinishRendering()
{
    // Nothing is pending on this device, so there is nothing to wait for.
    Record(123);
}

uint32_t RecordingGfxDevice::InsertCPUFence()
{
    Record(124);
    // The number comes from the base class and is not in the record. A test that needs it has to
    // take the return value and look for it in a later WaitOnCPUFence, where it is an argument.
    return GfxThreadableDevice::InsertCPUFence();
}

uint32_t RecordingGfxDevice::GetNextCPUFence()
{
    Record(125);
    // A separate query with its own slot, so asking for the next fence is not mistaken for putting
    // one in.
    return GfxThreadableDevice::GetNextCPUFence();
}

void RecordingGfxDevice::WaitOnCPUFence(uint32_t fence)
{
    Record(126, fence);
    GfxThreadableDevice::WaitOnCPUFence(fence);
}

void RecordingGfxDevice::AcquireThreadOwnership()
{
    // Noted before the base class acts, so the order of handovers between threads can be read from
    // the calls.
    Record(127);
    GfxThreadableDevice::AcquireThreadOwnership();
}

void RecordingGfxDevice::ReleaseThreadOwnership()
{
    Record(128);
    GfxThreadableDevice::ReleaseThreadOwnership();
}

void RecordingGfxDevice::ImmediateShape(float x, float y, float z, float size, int shape)
{
    // Immediate mode goes to the base class piece by piece. Each attribute and vertex is a call of
    // its own, so even a small shape leaves many records.
    Record(129, x, y, z, size, shape);
    GfxThreadableDevice::ImmediateShape(x, y, z, size, shape);
}

void RecordingGfxDevice::ImmediateVertex(float x, float y, float z)
{
    Record(130, x, y, z);
    GfxThreadableDevice::ImmediateVertex(x, y, z);
}

void RecordingGfxDevice::ImmediateNormal(float x, float y, float z)
{
    Record(131, x, y, z);
    GfxThreadableDevice::ImmediateNormal(x, y, z);
}

void RecordingGfxDevice::ImmediateColor(float r, float g, float b, float a)
{
    Record(132, r, g, b, a);
    GfxThreadableDevice::ImmediateColor(r, g, b, a);
}

void RecordingGfxDevice::ImmediateTexCoordAll(float x, float y, float z)
{
    Record(133, x, y, z);
    GfxThreadableDevice::ImmediateTexCoordAll(x, y, z);
}

void RecordingGfxDevice::ImmediateTexCoord(int unit, float x, float y, float z)
{
    // The unit is noted in front of the coordinates, which tells this apart from the form above
    // that has no unit.
    Record(134, unit, x, y, z);
    GfxThreadableDevice::ImmediateTexCoord(unit, x, y, z);
}

void RecordingGfxDevice::ImmediateBegin(GfxPrimitiveType type, const ChannelAssigns* channels)
{
    // The channels come by pointer and may be left out by the caller, so both the record and the
    // base class get the pointer itself.
    Record(135, type, channels);
    GfxThreadableDevice::ImmediateBegin(type, channels);
}

void RecordingGfxDevice::ImmediateEnd()
{
    // Any draw the base class makes of the collected vertices through a virtual call is noted
    // after this line.
    Record(136);
    GfxThreadableDevice::ImmediateEnd();
}

bool RecordingGfxDevice::BeginRecording()
{
    Record(137);
    // Has to do with display lists in the base class and not with this device's own records, which
    // go on whatever the result is.
    return GfxThreadableDevice::BeginRecording();
}

bool RecordingGfxDevice::EndRecording(GfxDisplayList** outDisplayList, const ShaderPropertySheet* properties)
{
    // The property sheet is passed on but not noted. The out pointer is noted before the base
    // class has set what it points to.
    Record(138, outDisplayList);
    return GfxThreadableDevice::EndRecording(outDisplayList, properties);
}

bool RecordingGfxDevice::CaptureScreenshot(int x, int y, int width, int height, uint8_t* rgba32)
{
    Record(139, x, y, width, height, rgba32);
    // There are no pixels to give, so the call fails and the caller's buffer stays untouched.
    // Callers must look at the result before they use the image.
    return false;
}

bool RecordingGfxDevice::ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destX, int destY)
{
    Record(140, image, x, y, width, height, destX, destY);
    // Fails like the screenshot above and leaves the image reference as it was.
    return false;
}

void RecordingGfxDevice::GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y,
                                               int width, int height)
{
    // Nothing is copied into the target surfaces.
    Record(141, color, depth, x, y, width, height);
}

void RecordingGfxDevice::BeforeDrawCall()
{
    Record(142);
}

void RecordingGfxDevice::ReservedNoOp()
{
    Record(143);
    // Does nothing of note, but has to keep its slot so that the numbers of all calls after it
    // stay right.
    GfxThreadableDevice::ReservedNoOp();
}

void RecordingGfxDevice::SetActiveContext(void* context)
{
    // The context is an opaque pointer here: noted and handed on, never read.
    Record(144, context);
    GfxThreadableDevice::SetActiveContext(context);
}

void RecordingGfxDevice::ResetFrameStats()
{
    // Clears the base class's frame statistics; the call counters of this device are reset only by
    // ClearCalls.
    Record(145);
    GfxThreadableDevice::ResetFrameStats();
}

void RecordingGfxDevice::StartStatsTimer()
{
    Record(146);
    GfxThreadableDevice::StartStatsTimer();
}

void RecordingGfxDevice::StopStatsTimer()
{
    Record(147);
    GfxThreadableDevice::StopStatsTimer();
}

void RecordingGfxDevice::SaveStats()
{
    // Saving and restoring are noted apart, so a test can check that the two come in pairs.
    Record(148);
    GfxThreadableDevice::SaveStats();
}

void RecordingGfxDevice::RestoreStats()
{
    Record(149);
    GfxThreadableDevice::RestoreStats();
}

void RecordingGfxDevice::SynchronizeStats()
{
    Record(150);
    GfxThreadableDevice::SynchronizeStats();
}

void RecordingGfxDevice::SetGlobalDepthBias(float bias, float slopeBias)
{
    // Both values go to the base class unchanged and are not part of the raster state kept here.
    Record(151, bias, slopeBias);
    GfxThreadableDevice::SetGlobalDepthBias(bias, slopeBias);
}

void RecordingGfxDevice::SetTextureName(TextureID texture, const char* name)
{
    // Debug names go to the base class and do not change how an object is written in call texts,
    // which use the id.
    Record(152, texture, name);
    GfxThreadableDevice::SetTextureName(texture, name);
}

void RecordingGfxDevice::SetRenderSurfaceName(RenderSurfaceHandle handle, const char* name)
{
    Record(153, handle, name);
    GfxThreadableDevice::SetRenderSurfaceName(handle, name);
}

void RecordingGfxDevice::SetBufferName(GfxBuffer* buffer, const char* name)
{
    // The buffer's own name, such as "vb4", stays as it is.
    Record(154, buffer, name);
    GfxThreadableDevice::SetBufferName(buffer, name);
}

void RecordingGfxDevice::SetGpuProgramName(GpuProgram* program, const char* name)
{
    Record(155, program, name);
    GfxThreadableDevice::SetGpuProgramName(program, name);
}

void RecordingGfxDevice::ResetContextBindings()
{
    // The states, targets and matrices kept by this class are not reset in this override.
    Record(156);
    GfxThreadableDevice::ResetContextBindings();
}

void RecordingGfxDevice::FlushCommands()
{
    // Has no queue of its own to empty; the position in the record shows where the caller wanted
    // the commands sent.
    Record(157);
    GfxThreadableDevice::FlushCommands();
}

int RecordingGfxDevice::GetDefaultRTFormat() const
{
    // The default formats come from the base class, so they are its choice and not a setting for
    // the test.
    Record(158);
    return GfxThreadableDevice::GetDefaultRTFormat();
}

int RecordingGfxDevice::GetDefaultHDRRTFormat() const
{
    Record(159);
    return GfxThreadableDevice::GetDefaultHDRRTFormat();
}

void* RecordingGfxDevice::GetNativeGfxDevice()
{
    Record(160);
    return GfxThreadableDevice::GetNativeGfxDevice();
}

intptr_t RecordingGfxDevice::GetNativeTexturePointer(TextureID texture)
{
    // Noted with the texture asked for; the native pointer itself is only in the return value.
    Record(161, texture);
    return GfxThreadableDevice::GetNativeTexturePointer(texture);
}

void RecordingGfxDevice::IssuePluginEvent(int eventID)
{
    Record(162, eventID);
    GfxThreadableDevice::IssuePluginEvent(eventID);
}

void RecordingGfxDevice::IssuePluginEventCallback(RenderPluginCallback callback, int eventID)
{
    // Notes which callback was passed along with the event number, so two plugins that use the
    // same number can be told apart.
    Record(163, callback, eventID);
    GfxThreadableDevice::IssuePluginEventCallback(callback, eventID);
}

ComputeBufferID RecordingGfxDevice::CreateComputeBufferID()
{
    // Compute objects are left to the base class altogether; this device keeps no bytes for
    // compute buffers as it does for vertex and index buffers.
    Record(164);
    return GfxThreadableDevice::CreateComputeBufferID();
}

void RecordingGfxDevice::FreeComputeBufferID(ComputeBufferID buffer)
{
    Record(165, buffer);
    GfxThreadableDevice::FreeComputeBufferID(buffer);
}

void RecordingGfxDevice::SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size)
{
    // The data is not copied into the records, so only the pointer and size are there to check
    // afterwards.
    Record(166, buffer, data, size);
    GfxThreadableDevice::SetComputeBufferData(buffer, data, size);
}

void RecordingGfxDevice::GetComputeBufferData(ComputeBufferID buffer, void* destination, size_t size)
{
    // Noted before the base class can fill the destination, so the record says nothing about what
    // was read.
    Record(167, buffer, destination, size);
    GfxThreadableDevice::GetComputeBufferData(buffer, destination, size);
}

void RecordingGfxDevice::CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset)
{
    // The source is noted first and the destination second, the reverse of CopyRenderSurfaceDesc.
    Record(168, source, destination, offset);
    GfxThreadableDevice::CopyComputeBufferCount(source, destination, offset);
}

void RecordingGfxDevice::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    Record(169, index, texture);
    GfxThreadableDevice::SetRandomWriteTargetTexture(index, texture);
}

void RecordingGfxDevice::SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer)
{
    Record(170, index, buffer);
    GfxThreadableDevice::SetRandomWriteTargetBuffer(index, buffer);
}

void RecordingGfxDevice::ClearRandomWriteTargets()
{
    Record(171);
    GfxThreadableDevice::ClearRandomWriteTargets();
}

bool RecordingGfxDevice::HasActiveRandomWriteTarget() const
{
    Record(172);
    return GfxThreadableDevice::HasActiveRandomWriteTarget();
}

ComputeProgramHandle RecordingGfxDevice::CreateComputeProgram(const uint8_t* code, size_t codeSize)
{
    // Code and size are noted as passed; the handle that results has to be taken from the return
    // value.
    Record(173, code, codeSize);
    return GfxThreadableDevice::CreateComputeProgram(code, codeSize);
}

void RecordingGfxDevice::DestroyComputeProgram(ComputeProgramHandle& handle)
{
    // Comes before the base call, which gets the handle by reference and may change it.
    Record(174, handle);
    GfxThreadableDevice::DestroyComputeProgram(handle);
}

void RecordingGfxDevice::ResolveComputeProgramResources(ComputeProgramHandle handle, ComputeProgramKernel& kernel,
                                                        void* constantBuffers, void* resources, bool keepExisting)
{
    Record(175, handle, kernel, constantBuffers, resources, keepExisting);
    GfxThreadableDevice::ResolveComputeProgramResources(handle, kernel, constantBuffers, resources, keepExisting);
}

void RecordingGfxDevice::CreateComputeConstantBuffers(int count, const uint32_t* sizes,
                                                      ComputeConstantBufferID* outBuffers)
{
    // The ids are written to outBuffers by the base class, if at all, only after this line.
    Record(176, count, sizes, outBuffers);
    GfxThreadableDevice::CreateComputeConstantBuffers(count, sizes, outBuffers);
}

void RecordingGfxDevice::DestroyComputeConstantBuffers(int count, const ComputeConstantBufferID* buffers)
{
    Record(177, count, buffers);
    GfxThreadableDevice::DestroyComputeConstantBuffers(count, buffers);
}

void RecordingGfxDevice::CreateComputeBuffer(ComputeBufferID buffer, size_t count, size_t stride, uint32_t flags)
{
    Record(178, buffer, count, stride, flags);
    GfxThreadableDevice::CreateComputeBuffer(buffer, count, stride, flags);
}

void RecordingGfxDevice::DestroyComputeBuffer(ComputeBufferID buffer)
{
    Record(179, buffer);
    GfxThreadableDevice::DestroyComputeBuffer(buffer);
}

void RecordingGfxDevice::SetComputeUniform(ComputeProgramHandle handle, const ComputeParameter& param, size_t size,
                                           const void* values)
{
    // The values come through an untyped pointer, and size is the only word on how much it points
    // to.
    Record(180, handle, param, size, values);
    GfxThreadableDevice::SetComputeUniform(handle, param, size, values);
}

void RecordingGfxDevice::UpdateComputeConstantBuffers(int count, const ComputeConstantBufferID* buffers,
                                                      uint32_t dirtyMask, size_t dataSize, const uint8_t* data,
                                                      const uint32_t* sizes, const uint32_t* offsets,
                                                      const int* bindPoints)
{
    // All arrays run in parallel, one entry for each of the count buffers, apart from the data
    // bytes with their own size.
    Record(181, count, buffers, dirtyMask, dataSize, data, sizes, offsets, bindPoints);
    GfxThreadableDevice::UpdateComputeConstantBuffers(count, buffers, dirtyMask, dataSize, data, sizes, offsets,
                                                      bindPoints);
}

void RecordingGfxDevice::UpdateComputeResources(int textureCount, const void* textures, int samplerCount,
                                                const void* samplers, int inputCount, const void* inputBuffers,
                                                int outputCount, const void* outputBuffers)
{
    Record(182, textureCount, textures, samplerCount, samplers, inputCount, inputBuffers, outputCount, outputBuffers);
    GfxThreadableDevice::UpdateComputeResources(textureCount, textures, samplerCount, samplers, inputCount,
                                                inputBuffers, outputCount, outputBuffers);
}

void RecordingGfxDevice::ComputeHandleHook(uint64_t& handle)
{
    // The value is noted as it came in; the base class gets a reference and may replace it.
    Record(183, handle);
    GfxThreadableDevice::ComputeHandleHook(handle);
}

void RecordingGfxDevice::DispatchComputeProgram(ComputeProgramHandle handle, int x, int y, int z)
{
    // The three group counts are noted as given, zero included.
    Record(184, handle, x, y, z);
    GfxThreadableDevice::DispatchComputeProgram(handle, x, y, z);
}

void RecordingGfxDevice::DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    // A draw without buffers adds nothing to the list of draws, so GetDraws does not show it; look
    // for its call record instead.
    Record(185, topology, vertexCount, instanceCount);
    GfxThreadableDevice::DrawNullGeometry(topology, vertexCount, instanceCount);
}

void RecordingGfxDevice::DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID argsBuffer,
                                                  uint32_t argsOffset)
{
    // The vertex count lies in the argument buffer and is not known here, so only the buffer and
    // the offset can be noted.
    Record(186, topology, argsBuffer, argsOffset);
    GfxThreadableDevice::DrawNullGeometryIndirect(topology, argsBuffer, argsOffset);
}

void RecordingGfxDevice::SetStereoTarget(int eye)
{
    Record(187, eye);
    GfxThreadableDevice::SetStereoTarget(eye);
}

void RecordingGfxDevice::IssueVREvent(int eventID)
{
    Record(188, eventID);
    GfxThreadableDevice::IssueVREvent(eventID);
}

void RecordingGfxDevice::SubmitVRFrame(int frameIndex)
{
    Record(189, frameIndex);
    GfxThreadableDevice::SubmitVRFrame(frameIndex);
}

void* RecordingGfxDevice::QueryVRDevice(int value)
{
    // The number is handed on as it is, and the pointer that comes back is not noted.
    Record(190, value);
    return GfxThreadableDevice::QueryVRDevice(value);
}

int RecordingGfxDevice::GetActiveGPUCount() const
{
    Record(191);
    return GfxThreadableDevice::GetActiveGPUCount();
}

int RecordingGfxDevice::GetCurrentGPUIndex() const
{
    Record(192);
    return GfxThreadableDevice::GetCurrentGPUIndex();
}

bool RecordingGfxDevice::ActivateDisplay(uint32_t displayIndex)
{
    // The index is noted before the base class decides on it, so refused displays appear as well.
    Record(193, displayIndex);
    return GfxThreadableDevice::ActivateDisplay(displayIndex);
}

bool RecordingGfxDevice::SetActiveDisplay(uint32_t displayIndex)
{
    Record(194, displayIndex);
    return GfxThreadableDevice::SetActiveDisplay(displayIndex);
}

void RecordingGfxDevice::AsyncResourceUpload(int timeSliceMs, int bufferSizeMB)
{
    // The time slice and buffer size are noted with each call, which lets a test follow a budget
    // that changes from frame to frame.
    Record(195, timeSliceMs, bufferSizeMB);
    GfxThreadableDevice::AsyncResourceUpload(timeSliceMs, bufferSizeMB);
}

void RecordingGfxDevice::SyncAsyncResourceUpload(const AsyncFence& fence, int bufferSizeMB)
{
    // Only one word of the fence goes into the record, while the base class gets the whole fence.
    Record(196, fence.words[1], bufferSizeMB);
    GfxThreadableDevice::SyncAsyncResourceUpload(fence, bufferSizeMB);
}

void RecordingGfxDevice::CopyContextDataFrom(const GfxDevice& other)
{
    // The records, counters and listed objects of this device are not replaced here.
    Record(197, other);
    GfxThreadableDevice::CopyContextDataFrom(other);
}

void RecordingGfxDevice::RunAfterJobFence(AfterJobFenceFunc func, void* userData, JobFence* fence)
{
    // Noted when the request is made; the record does not tell when, or whether, the function has
    // run.
    Record(198, func, userData, fence);
    GfxThreadableDevice::RunAfterJobFence(func, userData, fence);
}

DynamicGeometryBuffer* RecordingGfxDevice::CreateDynamicGeometryBuffer()
{
    Record(199);
    // The test may supply a factory, which gets this device to build with. Without one the result
    // is null, and the caller has to manage without dynamic geometry.
    return m_DynamicGeometryFactory ? m_DynamicGeometryFactory(*this) : nullptr;
}

void RecordingGfxDevice::OnDeviceCreated(bool callingFromRenderThread)
{
    // The flag tells from which thread the creation came, which a test can check in the record.
    Record(200, callingFromRenderThread);
    GfxThreadableDevice::OnDeviceCreated(callingFromRenderThread);
}

void RecordingGfxDevice::SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* params,
                                              const uint8_t* const* paramsBuffer)
{
    // Ends here, with no program bound and no values read. A class that wants the programs or
    // textures of a draw has to take them from the arguments before it passes the call on to this
    // one.
    Record(201, programs, params, paramsBuffer);
}

void RecordingGfxDevice::UpdateExternalTextureFromNative(TextureID texture, intptr_t nativeTexture,
                                                         TextureDimension dimension)
{
    // The dimension is turned into a plain number for the record, while the base class gets the
    // typed value.
    Record(202, texture, nativeTexture, int(dimension));
    GfxThreadableDevice::UpdateExternalTextureFromNative(texture, nativeTexture, dimension);
}

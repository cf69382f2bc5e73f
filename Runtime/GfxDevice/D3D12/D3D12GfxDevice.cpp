/*
 * Builds and tears down the Direct3D 12 device and carries out its resource work: programs,
 * buffers, textures, constant buffers and presenting. Create makes the object and MakeDeviceStage
 * gives it the core, which owns the command contexts, descriptors and release queue that the other
 * methods work through. Texture uploads share one path: plan the format, check the data's size,
 * let PrepareTexture reuse or make the resource, then copy level by level. What the GPU may still
 * use is not destroyed directly but queued under the pending fence value. The destructor therefore
 * empties everything into the core before the core itself goes.
 */
#include "Runtime/GfxDevice/D3D12/D3D12GfxDevice.h"
#include "Runtime/GfxDevice/D3D12/D3D12Runtime.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/D3D12/D3D12Buffer.h"
#include "Runtime/GfxDevice/D3D12/D3D12Check.h"
#include "Runtime/GfxDevice/D3D12/D3D12DescriptorHeapBlock.h"
#include "Runtime/GfxDevice/D3D12/D3D12DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/D3D12/D3D12GpuProgram.h"
#include "Runtime/GfxDevice/D3D12/D3D12PluginEvents.h"
#include "Runtime/GfxDevice/D3D12/D3D12SwapChain.h"
#include "Runtime/GfxDevice/D3D12/D3D12TexturePool.h"
#include "Runtime/GfxDevice/D3D12/D3D12VertexDeclaration.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/CompressedTextures/CompressedTextureUpload.h"
#include "Runtime/Textures/TextureFormat.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
// Serves both as the way to reach the device from plain functions and as the guard against a
// second one. MakeDeviceStage sets it and the destructor clears it.
GfxDeviceD3D12* gCurrentD3D12Device = nullptr;

// Kind 0 of the release queue: the pipeline states naming the program's
// code go first, then the program.
void DestroyRetiredD3D12Program(void* object)
{
    D3D12GpuProgram* program = static_cast<D3D12GpuProgram*>(object);
    // Without a device, a core or caches there are no pipeline states to purge, and the program is
    // deleted all the same.
    if (GfxDeviceD3D12* device = GetCurrentD3D12Device())
        if (D3D12DeviceCore* core = device->CoreOrNull())
            if (D3D12PipelineCaches* caches = core->PipelinesOrNull())
                caches->PurgeGraphicsPipelinesOfProgram(program->Code());
    QUELT_DELETE(program, kMemGfxDevice);
}

D3D12Buffer* AsD3D12(GfxBuffer* buffer)
{
    return static_cast<D3D12Buffer*>(buffer);
}

// A sampled texture of one sample, at least one level.
D3D12_RESOURCE_DESC TextureDesc(D3D12_RESOURCE_DIMENSION dimension, int width, int height, int depthOrArraySize,
                                int mipCount, DXGI_FORMAT format)
{
    D3D12_RESOURCE_DESC desc;
    // The fields not set below rely on the zero: default alignment, a layout left to the driver
    // and no resource flags.
    std::memset(&desc, 0, sizeof(desc));
    desc.Dimension = dimension;
    desc.Width = UINT64(width);
    desc.Height = UINT(height);
    desc.DepthOrArraySize = UINT16(depthOrArraySize);
    // In D3D12 a level count of 0 asks for the full chain; a caller that passes 0 gets a single
    // level here.
    desc.MipLevels = UINT16(mipCount > 0 ? mipCount : 1);
    desc.Format = format;
    desc.SampleDesc.Count = 1;
    return desc;
}
} // namespace

GfxDeviceD3D12* GetCurrentD3D12Device()
{
    return gCurrentD3D12Device;
}

GfxDeviceD3D12Base::GfxDeviceD3D12Base(ID3D12Device* device) : GfxDeviceStub(kGfxRendererD3D12), m_D3DDevice(device)
{
    m_SRGBWrite = false;
    // Nothing bound or counted may be taken over from uninitialised memory, so the state and the
    // statistics are put in order before the surfaces are made.
    InvalidateState();
    ResetFrameStats();
    // Placeholders until a swap chain gives the back buffer's own surfaces.
    RenderSurfaceHandle color = AllocRenderSurface(true);
    RenderSurfaceHandle depth = AllocRenderSurface(false);
    for (RenderSurfaceHandle surface : {color, depth})
        if (surface.IsValid())
        {
            surface.object->dim = 2;
            surface.object->samples = 1;
        }
    if (color.IsValid())
        color.object->backBuffer = 1;
    // Two names for one handle: the placeholder owns the surface, and the back buffer members
    // merely refer to it.
    m_BackBufferColor = m_PlaceholderColor = color;
    m_BackBufferDepth = m_PlaceholderDepth = depth;
    m_RenderTargetViews =
        D3D12DescriptorHeapBlock::Create(device, kRenderTargetViews, D3D12_DESCRIPTOR_HEAP_TYPE_RTV, false);
    // The bound depth target's view (0) and its read-only view (1).
    m_DepthStencilView = D3D12DescriptorHeapBlock::Create(device, 2, D3D12_DESCRIPTOR_HEAP_TYPE_DSV, false);
}

GfxDeviceD3D12Base::~GfxDeviceD3D12Base()
{
    // This runs after the derived destructor, so the core has done its final wait and no list uses
    // these views.
    delete m_RenderTargetViews;
    delete m_DepthStencilView;
    DeallocRenderSurface(m_PlaceholderColor);
    DeallocRenderSurface(m_PlaceholderDepth);
    // Cleared without a second deallocation, because these handles were the placeholders released
    // just above.
    m_BackBufferColor = m_BackBufferDepth = RenderSurfaceHandle();
    // Last, since the releases before it still need the runtime's code loaded.
    if (m_UnloadRuntime)
        UnloadD3D12Runtime();
}

GfxDeviceD3D12::GfxDeviceD3D12(ID3D12Device* device, ID3D12CommandQueue*, uint32_t bindingTier)
    : GfxDeviceD3D12Base(device), m_BindingTier(bindingTier)
{
}

// Null when an argument is missing, a device exists already or a stage of construction fails. Work
// that can fail is kept out of the constructor, so that a half-made device can be deleted here by
// the ordinary destructor.
GfxDeviceD3D12* GfxDeviceD3D12::Create(ID3D12Device* device, ID3D12CommandQueue* queue, uint32_t bindingTier,
                                       bool logicOps)
{
    if (device == nullptr || queue == nullptr)
        return nullptr;
    if (gCurrentD3D12Device != nullptr)
    {
        printf_console("d3d12: a Direct3D 12 device exists already.\n");
        return nullptr;
    }
    GfxDeviceD3D12* made = QUELT_NEW_ALIGNED(GfxDeviceD3D12, kMemGfxDevice, 16)(device, queue, bindingTier);
    if (made == nullptr)
        return nullptr;
    // The base is tested first, so MakeDeviceStage does not run on a device that lacks its
    // surfaces or heaps. The destructor copes with either failure: it tests m_Core and notifies
    // plugins only if m_Announced was set.
    if (!made->IsBaseMade() || !made->MakeDeviceStage(queue, logicOps))
    {
        QUELT_DELETE(made, kMemGfxDevice);
        return nullptr;
    }
    return made;
}

// The steps depend on one another: the core comes first, the draw and compute states take their
// null descriptors and default sampler from it, and the listener and plugins are told of the
// device once nothing more can fail. On false the caller must delete the device.
bool GfxDeviceD3D12::MakeDeviceStage(ID3D12CommandQueue* queue, bool logicOps)
{
    // Set before the core is made, so code run by the steps below already finds this device. The
    // destructor takes it back if one of them fails.
    gCurrentD3D12Device = this;
    m_Core.reset(D3D12DeviceCore::Create(m_D3DDevice, queue, false, logicOps));
    if (m_Core == nullptr)
        return false;
    D3D12_INDIRECT_ARGUMENT_DESC argument;
    std::memset(&argument, 0, sizeof(argument));
    argument.Type = D3D12_INDIRECT_ARGUMENT_TYPE_DRAW;
    D3D12_COMMAND_SIGNATURE_DESC signature;
    std::memset(&signature, 0, sizeof(signature));
    // A draw's arguments are four 32-bit values, so consecutive commands lie 4 * 4 = 16 bytes
    // apart. A plain draw changes no root arguments, which is why the signature is created with a
    // null root signature.
    signature.ByteStride = 16;
    signature.NumArgumentDescs = 1;
    signature.pArgumentDescs = &argument;
    signature.NodeMask = 0;
    const HRESULT hr = m_D3DDevice->CreateCommandSignature(&signature, nullptr, IidOf<ID3D12CommandSignature>(),
                                                           reinterpret_cast<void**>(&m_IndirectSignature));
    if (!CheckD3D12Created(hr, m_IndirectSignature, "the indirect command signature"))
        return false;
    ResetDrawState(false);
    m_Compute.sources.Reset(m_Core->NullDescriptors(), m_Core->Samplers().DefaultSampler().handle);
    if (!MakeCopyPrograms() || !MakeSkinningPrograms())
        return false;
    m_ComputeBuffers.reset(new D3D12ComputeBuffers(*m_Core));
    m_Core->SetFrameEndListener(this);
    m_Core->SetStatisticsBlock(&m_Stats);
    NotifyPluginsOfD3D12Device(m_D3DDevice, 0);
    // Remembered so that the destructor sends the closing event to plugins only when they were
    // sent this opening one.
    m_Announced = true;
    return true;
}

GfxDeviceD3D12::~GfxDeviceD3D12()
{
    if (m_Announced)
        NotifyPluginsOfD3D12Device(m_D3DDevice, 1);
    // Done while the core still exists, so that its present function is cleared along with the
    // swap chain.
    AttachSwapChain(nullptr);
    if (m_Core != nullptr)
    {
        // Buffers of the base and the dynamic geometry retire through the
        // core's release queue, which the core's final wait empties.
        CleanupBaseResources();
        DestroyDynamicGeometryBuffer();
        for (auto& entry : m_Textures)
        {
            // Retired before the record goes back to the pool: the resource is queued in the core,
            // and the descriptors and sampler return to the core's own allocators, so this cannot
            // wait until the core is gone.
            RetireTexture(*entry.second);
            GetD3D12TexturePool().Return(entry.second);
        }
        m_Textures.clear();
        m_ComputeBuffers.reset();
        if (m_SkinningIndices != nullptr)
            QUELT_DELETE(m_SkinningIndices, kMemGfxDevice);
        m_SkinningIndices = nullptr;
        // The core must not call back into this object, or write to its statistics, while it shuts
        // down below.
        m_Core->SetFrameEndListener(nullptr);
        m_Core->SetStatisticsBlock(nullptr);
    }
    m_VertexDeclarations.Clear();
    for (auto& entry : m_ConstantBuffers)
        QUELT_FREE(kMemGfxDevice, const_cast<void*>(entry.second.data));
    m_ConstantBuffers.clear();
    for (auto& entry : m_ComputeConstantBuffers)
        QUELT_FREE(kMemGfxDevice, const_cast<void*>(entry.second.data));
    m_ComputeConstantBuffers.clear();
    if (m_IndirectSignature != nullptr)
        m_IndirectSignature->Release();
    m_IndirectSignature = nullptr;
    m_Core.reset();
    // After the core's final wait and its pipeline states.
    QUELT_DELETE(m_CopyVertex, kMemGfxDevice);
    QUELT_DELETE(m_CopyPixel, kMemGfxDevice);
    QUELT_DELETE(m_CopyArrayPixel, kMemGfxDevice);
    for (D3D12GpuProgram*& program : m_SkinningPrograms)
        if (program != nullptr)
            QUELT_DELETE(program, kMemGfxDevice);
    // Cleared at the end, because DestroyRetiredD3D12Program asks for the current device when it
    // runs. A device whose base failed did not become current, hence the test.
    if (gCurrentD3D12Device == this)
        gCurrentD3D12Device = nullptr;
}

namespace
{
// How the levels of a 2D or cube upload go up: as given, or decoded on the
// processor (the answer the other back-ends give for the same caps).
struct D3D12UploadPlan
{
    // Stays false on an early return, which callers read as a refusal to upload.
    bool valid = false;
    // The resource's format: that of RGBA32 when decompressing, sRGB by the
    // colour space.
    DXGI_FORMAT resourceFormat = DXGI_FORMAT_UNKNOWN;
    // All but the level's data and size.
    D3D12TextureLevelSource level;
};

// Chooses between sending a format as it is and decoding it to RGBA32. The refusal is logged here,
// so callers just return on an invalid plan, before they have touched the texture's resource.
D3D12UploadPlan PlanD3D12Upload(TextureID texture, int format, int usageMode, int colorSpace)
{
    D3D12UploadPlan plan;
    bool asDXT = false, decompress = false;
    ClassifyCompressedTextureFormat(format, usageMode, colorSpace, GetGraphicsCaps(), asDXT, decompress);
    if (decompress && !CanDecompressTextureImageForUpload(format))
    {
        printf_console("d3d12: texture %u of format %d cannot be uploaded: this device does not sample it and no "
                       "decoder is here for it.\n",
                       unsigned(texture), format);
        return plan;
    }
    const int uploaded = decompress ? int(kTexFormatRGBA32) : format;
    plan.level.linearFormat = GetD3D12UploadFormat(uploaded).linear;
    plan.resourceFormat = ChooseD3D12UploadFormat(uploaded, colorSpace);
    plan.valid = plan.resourceFormat != DXGI_FORMAT_UNKNOWN;
    // The source's own format, even when decoding: the resource is then RGBA32, but the incoming
    // bytes are still laid out in `format`.
    plan.level.textureFormat = format;
    plan.level.decompress = decompress;
    plan.level.usageMode = usageMode;
    plan.level.colorSpace = colorSpace;
    return plan;
}

// More levels than the chain has would name subresources the resource lacks.
bool HasD3D12MipChain(TextureID texture, int mipCount, int width, int height, int depth)
{
    // An 8x4 texture halves to 4x2, 2x1 and 1x1, four levels, so a request for 5 is refused.
    // Counts of 0 or less pass, as callers then create one level and upload none.
    if (mipCount <= CalculateMipMapCount3D(width, height, depth))
        return true;
    printf_console("d3d12: texture %u asks for %d mips of a %dx%dx%d chain; not uploaded.\n", unsigned(texture),
                   mipCount, width, height, depth);
    return false;
}
} // namespace

D3D12ConstantBufferRecord* GfxDeviceD3D12::FindConstantBuffer(int nameID, int size)
{
    // The key joins name and size, so one name registered with two sizes gives two separate
    // buffers. Null means that this pair was not registered.
    auto found = m_ConstantBuffers.find(ConstantBufferKey(nameID, size));
    return found != m_ConstantBuffers.end() ? &found->second : nullptr;
}

void GfxDeviceD3D12::RegisterConstantBuffer(int nameID, int size)
{
    // The key keeps the size in its high 16 bits.
    if (size <= 0 || size > 0xFFFF)
    {
        printf_console("d3d12: a constant buffer of %d bytes cannot be made.\n", size);
        return;
    }
    const uint32_t key = ConstantBufferKey(nameID, size);
    // Registering again keeps the existing record, so values already set are not lost and its
    // memory is not allocated twice.
    if (m_ConstantBuffers.count(key) != 0)
        return;
    D3D12ConstantBufferRecord record;
    record.size = uint32_t(size);
    record.data = QUELT_MALLOC(kMemGfxDevice, size_t(size));
    if (record.data == nullptr)
        return;
    // Nothing of a new record has reached the GPU yet.
    record.dirty = true;
    m_ConstantBuffers[key] = record;
}

// The core's frame-end call, with the fence value that closes the frame. Dynamic geometry may not
// have been used so far, in which case there are no pages to give.
void GfxDeviceD3D12::HandOverFrame(uint64_t fenceValue)
{
    if (m_DynamicGeometryBuffer != nullptr)
        static_cast<D3D12DynamicGeometryBuffer*>(m_DynamicGeometryBuffer)->HandOverPages(fenceValue);
}

// The processor's copy of each constant buffer outlives the frame, but its GPU address does not.
// Clearing the address and marking the record dirty makes the next use upload the data again
// instead of naming memory that may have been recycled.
void GfxDeviceD3D12::AfterFrameRecycled()
{
    for (auto* buffers : {&m_ConstantBuffers, &m_ComputeConstantBuffers})
        for (auto& entry : *buffers)
        {
            entry.second.dirty = true;
            entry.second.gpuAddress = 0;
        }
}

void GfxDeviceD3D12::BeforePluginRender()
{
    // Puts what was recorded so far on the queue first, so that it runs ahead of work the plugin
    // submits itself.
    m_Core->SubmitCurrentContext();
}

GpuProgram* GfxDeviceD3D12::CreateGpuProgram(int programType, const char* source, CreateGpuProgramOutput& output)
{
    // The source is binary data despite its char pointer, so its length cannot be found by looking
    // for a terminator: the caller must have set output.sourceLength before the call.
    return CreateD3D12GpuProgram(programType, reinterpret_cast<const uint8_t*>(source), output.sourceLength,
                                 m_BindingTier);
}

// Queues the program instead of deleting it. DestroyRetiredD3D12Program does the deletion when the
// queue reaches the pending fence value, so the caller must drop its pointer now.
void GfxDeviceD3D12::DestroyGpuProgram(GpuProgram* program)
{
    if (program == nullptr)
        return;
    // Lists not yet executed may still name it.
    m_Core->ReleaseQueue().PushProgram(D3D12DeferredReleaseQueue::kGpuProgram, static_cast<D3D12GpuProgram*>(program),
                                       &DestroyRetiredD3D12Program, m_Core->PendingFenceValue());
}

GfxBuffer* GfxDeviceD3D12::CreateIndexBuffer()
{
    D3D12Buffer* buffer = QUELT_NEW(D3D12Buffer, kMemGfxDevice)(m_Core.get(), D3D12Buffer::kIndex);
    // Registered with the base so that CleanupBaseResources can reach buffers still alive at
    // teardown; DeleteBuffer takes them off again.
    RegisterBuffer(buffer);
    return buffer;
}

GfxBuffer* GfxDeviceD3D12::CreateVertexBuffer()
{
    D3D12Buffer* buffer = QUELT_NEW(D3D12Buffer, kMemGfxDevice)(m_Core.get(), D3D12Buffer::kVertex);
    RegisterBuffer(buffer);
    return buffer;
}

void GfxDeviceD3D12::UpdateBuffer(GfxBuffer* buffer, int usageMode, int target, size_t size, const void* data,
                                  uint32_t flags)
{
    if (buffer == nullptr)
        return;
    D3D12Buffer* d3d = AsD3D12(buffer);
    d3d->RecordUsage(usageMode, target);
    d3d->Update(uint32_t(usageMode), flags, size, data);
}

void* GfxDeviceD3D12::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    return buffer != nullptr ? AsD3D12(buffer)->BeginWrite(offset, size) : nullptr;
}

void GfxDeviceD3D12::EndBufferWrite(GfxBuffer* buffer, size_t)
{
    if (buffer != nullptr)
        AsD3D12(buffer)->EndWrite();
}

void GfxDeviceD3D12::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    // Unregistered while the pointer is still valid, so the base keeps no entry for a deleted
    // buffer.
    UnregisterBuffer(buffer);
    QUELT_DELETE(AsD3D12(buffer), kMemGfxDevice);
}

void GfxDeviceD3D12::SetBufferName(GfxBuffer* buffer, const char* name)
{
    if (buffer != nullptr)
        SetD3D12ResourceName(AsD3D12(buffer)->Resource(), name);
}

VertexDeclaration* GfxDeviceD3D12::GetVertexDeclaration(const ChannelLayout& layout)
{
    return m_VertexDeclarations.GetVertexDeclaration(layout);
}

// The cache's way to make a declaration. Whatever is allocated here has to be freed by
// DestroyVertexDeclaration, under the same memory label.
VertexDeclaration* GfxDeviceD3D12::VertexDeclarations::CreateVertexDeclaration(const ChannelLayout& layout)
{
    return QUELT_NEW(D3D12InputLayout, kMemGfxDevice)(layout);
}

void GfxDeviceD3D12::VertexDeclarations::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    QUELT_DELETE(declaration, kMemGfxDevice);
}

void GfxDeviceD3D12::RegisterNativeTexture(TextureID, intptr_t)
{
    printf_console("d3d12: RegisterNativeTexture is not implemented.\n");
}

void GfxDeviceD3D12::UpdateExternalTextureFromNative(TextureID, intptr_t, TextureDimension)
{
    printf_console("d3d12: UpdateNativeTexture is not implemented.\n");
}

namespace
{
// A plain function, so that the core can present without knowing the swap chain's type. The cast
// holds because PresentBuffers passes the D3D12SwapChain pointer itself to PresentFrame.
void PresentD3D12SwapChain(void* swapChain)
{
    static_cast<D3D12SwapChain*>(swapChain)->Present();
}
} // namespace

// Takes ownership of the swap chain and deletes the one held before; null detaches. The destructor
// also calls this when the core was not made, hence the test on m_Core.
void GfxDeviceD3D12::AttachSwapChain(D3D12SwapChain* swapChain)
{
    m_SwapChain.reset(swapChain);
    // The swap chain renders through the placeholders (the same handles).
    m_BackBufferColor = m_PlaceholderColor;
    m_BackBufferDepth = m_PlaceholderDepth;
    if (m_Core != nullptr)
        m_Core->SetPresentFunction(swapChain != nullptr ? &PresentD3D12SwapChain : nullptr);
}

void GfxDeviceD3D12::PresentBuffers()
{
    // Without a swap chain nothing is presented; the frame still closes.
    if (m_SwapChain == nullptr)
    {
        m_Core->PresentFrame(nullptr);
        return;
    }
    // The order matters: the preparation is recorded into the open context, so it must precede
    // PresentFrame, which closes the frame. Advance comes after, because until then the current
    // back buffer is the one being presented.
    m_SwapChain->PrepareForPresent(*m_Core->CurrentContext());
    m_Core->PresentFrame(m_SwapChain.get());
    m_SwapChain->Advance();
}

void GfxDeviceD3D12::FinishRendering()
{
    m_Core->FinishRendering();
}

void GfxDeviceD3D12::CopyContextDataFrom(const GfxDevice&)
{
    DebugStringToFile("d3d12: CopyContextDataFrom call is invalid on core device.", 0, __FILE__, __LINE__,
                      kLogModeError);
}

// Nothing is deferred: the call blocks until the jobs are done and then runs `func` on this
// thread. The open list is submitted before the wait, so earlier rendering is already queued when
// `func` runs. A null fence skips the wait and a null function skips the call.
void GfxDeviceD3D12::RunAfterJobFence(AfterJobFenceFunc func, void* userData, JobFence* fence)
{
    m_Core->SubmitCurrentContext();
    if (fence != nullptr)
        WaitForJobGroupAndClear(fence->group);
    if (func != nullptr)
        func(userData);
}

DynamicGeometryBuffer* GfxDeviceD3D12::CreateDynamicGeometryBuffer()
{
    // The base owns it once GetDynamicGeometryBuffer has it.
    if (m_DynamicGeometryBuffer != nullptr)
        return m_DynamicGeometryBuffer;
    return QUELT_NEW(D3D12DynamicGeometryBuffer, kMemGfxDevice)(*m_Core);
}

// Gives up what the record holds and leaves it empty but reusable. Every handle is reset after its
// release, so retiring twice releases nothing twice, and the invalid srv is the sign by which
// PrepareTexture knows that a resource has to be made.
void GfxDeviceD3D12::RetireTexture(D3D12TextureRecord& record)
{
    // A render texture's resource goes with its surface.
    if (record.renderSurface != nullptr)
        record.resource = nullptr;
    if (record.uav.IsValid())
        m_Core->ViewDescriptors().Free(record.uav);
    record.uav = D3D12CpuDescriptor();
    record.renderSurface = nullptr;
    if (record.resource != nullptr)
    {
        // Its state stays known until the release: the open list may still
        // use it, and runs from that state.
        m_Core->ReleaseQueue().PushComObject(record.resource, m_Core->PendingFenceValue());
        record.resource = nullptr;
    }
    if (record.srv.IsValid())
        m_Core->ViewDescriptors().Free(record.srv);
    record.srv = D3D12CpuDescriptor();
    record.sampler.Release(m_Core->Samplers());
    record.sampler = D3D12SamplerState();
}

const D3D12TextureRecord* GfxDeviceD3D12::FindTexture(TextureID texture) const
{
    auto found = m_Textures.find(texture);
    return found != m_Textures.end() ? found->second : nullptr;
}

D3D12TextureRecord* GfxDeviceD3D12::FindTextureRecord(TextureID texture)
{
    auto found = m_Textures.find(texture);
    return found != m_Textures.end() ? found->second : nullptr;
}

// Finds or adds the record of an id. The map holds pointers to pooled records, so the returned
// reference stays good when the map grows, until ReleaseTextureRecord gives the record back.
D3D12TextureRecord& GfxDeviceD3D12::RegisterTextureRecord(TextureID texture)
{
    D3D12TextureRecord*& record = m_Textures[texture];
    if (record == nullptr)
        record = GetD3D12TexturePool().Take();
    return *record;
}

void GfxDeviceD3D12::ReleaseTextureRecord(TextureID texture)
{
    auto found = m_Textures.find(texture);
    if (found == m_Textures.end())
        return;
    // Emptied before it returns to the pool, so the next texture to take the record inherits no
    // resource or descriptor.
    RetireTexture(*found->second);
    GetD3D12TexturePool().Return(found->second);
    m_Textures.erase(found);
}

// The raw resource without an added reference. The answer is 0 for an unknown id and also for a
// texture whose resource could not be created.
intptr_t GfxDeviceD3D12::GetNativeTexturePointer(TextureID texture)
{
    const D3D12TextureRecord* record = FindTexture(texture);
    return record != nullptr ? reinterpret_cast<intptr_t>(record->resource) : 0;
}

void GfxDeviceD3D12::DeleteTexture(TextureID texture)
{
    // Slots keep the texture's id and view, so they are emptied before the descriptor behind that
    // view is freed and can be given to another texture.
    UnbindTextureEverywhere(texture);
    ReleaseTextureRecord(texture);
}

// Uploads a whole 2D texture with its levels packed one after another. The format, level count and
// data size are checked before PrepareTexture, so a refused upload leaves an earlier resource as
// it was, though no longer bound.
void GfxDeviceD3D12::UploadTexture2D(TextureID texture, int dim, const uint8_t* data, size_t dataSize, int width,
                                     int height, int format, int mipCount, uint32_t uploadFlags, int usageMode,
                                     int colorSpace)
{
    // PrepareTexture may free the current view and allocate another, which would leave bound slots
    // with a stale one.
    UnbindTextureEverywhere(texture);
    if (dim != 2)
    {
        DebugStringToFile("Incorrect texture dimension!", 0, __FILE__, __LINE__, kLogModeError);
        return;
    }
    if (width <= 0 || height <= 0)
        return;
    const D3D12UploadPlan plan = PlanD3D12Upload(texture, format, usageMode, colorSpace);
    if (!plan.valid)
        return;
    const bool bgra = (uploadFlags & 4) != 0;
    DXGI_FORMAT upload = plan.resourceFormat;
    // BGRA order exists as a resource format for the two RGBA8 formats; another format is kept,
    // and the flag still goes to the level upload.
    if (bgra)
        upload = upload == DXGI_FORMAT_R8G8B8A8_UNORM        ? DXGI_FORMAT_B8G8R8A8_UNORM
                 : upload == DXGI_FORMAT_R8G8B8A8_UNORM_SRGB ? DXGI_FORMAT_B8G8R8A8_UNORM_SRGB
                                                             : upload;
    if (!HasD3D12MipChain(texture, mipCount, width, height, 1))
        return;
    // What the levels need; a shorter block would be read past its end.
    const int mips = mipCount > 0 ? mipCount : 0;
    const int64_t needed = CalculateMipChainSize(width, height, TextureFormat(format), mips);
    // With no levels asked for, null data is accepted: the texture is made with one level and
    // nothing is copied into it.
    if (mips > 0 && (data == nullptr || int64_t(dataSize) < needed))
    {
        printf_console("d3d12: texture %u has %zu bytes for %d mips that need %lld; not uploaded.\n", unsigned(texture),
                       dataSize, mips, static_cast<long long>(needed));
        return;
    }
    const D3D12_RESOURCE_DESC desc =
        TextureDesc(D3D12_RESOURCE_DIMENSION_TEXTURE2D, width, height, 1, mipCount, upload);
    char name[64];
    std::snprintf(name, sizeof(name), "Texture2D-%d-%dx%d", int(texture), width, height);
    const D3D12TextureRecord& record = PrepareTexture(texture, desc, D3D12_SRV_DIMENSION_TEXTURE2D, name, 1);
    if (record.resource == nullptr)
        return;
    D3D12TextureLevelSource level = plan.level;
    level.bgra = bgra;
    size_t offset = 0;
    int w = width, h = height;
    // For a 4x4 RGBA32 texture with 3 levels the sizes are 64, 16 and 4 bytes, so the levels start
    // at 0, 64 and 80 and need 84 bytes. The size test above keeps dataSize - offset from wrapping
    // below zero.
    for (int mip = 0; mip < mips; ++mip)
    {
        level.data = data + offset;
        level.available = dataSize - offset;
        level.width = w;
        level.height = h;
        // A level that fails ends the upload; the levels before it stay written.
        if (!UploadD3D12TextureLevel(*m_Core, record.resource, uint32_t(mip), level))
            return;
        // Steps by the size in the source format, not the resource's, because the data is still
        // encoded when the level is decoded for upload.
        offset += size_t(CalculateImageSize(w, h, TextureFormat(format)));
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
}

// Returns the texture's record with a resource of the wanted shape. A record that matches in size,
// levels, format and depth or face count is reused, so a repeated upload just overwrites its
// contents; otherwise the old one is retired and a new one made. The caller must test the resource
// for null, as creation may have failed.
D3D12TextureRecord& GfxDeviceD3D12::PrepareTexture(TextureID texture, const D3D12_RESOURCE_DESC& desc,
                                                   D3D12_SRV_DIMENSION viewDimension, const char* name,
                                                   int depthOrFaces)
{
    D3D12TextureRecord& record = RegisterTextureRecord(texture);
    const int width = int(desc.Width), height = int(desc.Height), mips = desc.MipLevels;
    if (record.srv.IsValid() && (record.width != width || record.height != height || record.mipCount != mips ||
                                 record.format != desc.Format || record.depth != depthOrFaces))
    {
        // Another shape: the old resource cannot hold it.
        RetireTexture(record);
    }
    // Still valid here means that the shape matched, since RetireTexture resets the view of one
    // that did not.
    if (record.srv.IsValid())
        return record;
    record.width = width;
    record.height = height;
    record.mipCount = mips;
    record.depth = depthOrFaces;
    record.cube = viewDimension == D3D12_SRV_DIMENSION_TEXTURECUBE;
    record.format = desc.Format;
    D3D12_HEAP_PROPERTIES heap;
    std::memset(&heap, 0, sizeof(heap));
    heap.Type = D3D12_HEAP_TYPE_DEFAULT;
    heap.CreationNodeMask = heap.VisibleNodeMask = 1;
    ID3D12Resource* resource = nullptr;
    // Made in the copy state its first upload needs: vkd3d moves a new
    // texture out of its undefined layout only in the first list that
    // copies into it, after any barrier that list's fix-up list held.
    const HRESULT hr =
        m_D3DDevice->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_COPY_DEST,
                                             nullptr, IidOf<ID3D12Resource>(), reinterpret_cast<void**>(&resource));
    if (FAILED(hr) || resource == nullptr)
    {
        printf_console("d3d12: failed to create %s texture id=%i w=%i h=%i mips=%i d3dfmt=%i [%x]\n",
                       viewDimension == D3D12_SRV_DIMENSION_TEXTURECUBE ? "Cube"
                       : viewDimension == D3D12_SRV_DIMENSION_TEXTURE3D ? "3D"
                                                                        : "2D",
                       int(texture), width, height, mips, int(desc.Format), unsigned(hr));
        resource = nullptr;
    }
    else
    {
        // The core has to know the state the resource was created in, or its first barrier would
        // start from the wrong one.
        m_Core->SetResourceState(resource, kD3D12StateCopyDest);
        SetD3D12ResourceName(resource, name);
    }
    // Stored even when null. D3D12 accepts a null resource together with a full view description
    // and makes a null view, which reads as zero, so the texture can still be bound.
    record.resource = resource;
    record.srv = m_Core->ViewDescriptors().Allocate();
    if (record.srv.IsValid())
    {
        D3D12_SHADER_RESOURCE_VIEW_DESC view;
        std::memset(&view, 0, sizeof(view));
        // YUY2 cannot be viewed under its own format. Seen as four 8-bit values, one texel covers
        // two pixels: first luma, U, second luma, V.
        view.Format = desc.Format == DXGI_FORMAT_YUY2 ? DXGI_FORMAT_R8G8B8A8_UINT : desc.Format;
        view.ViewDimension = viewDimension;
        view.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
        // Texture2D, TextureCube and Texture3D start alike: most detailed
        // mip 0, all levels.
        view.Texture2D.MipLevels = UINT(-1);
        m_D3DDevice->CreateShaderResourceView(resource, &view, record.srv.handle);
    }
    return record;
}

// Overwrites a rectangle of one level in an existing 2D texture. It does not create or reshape a
// resource, so the texture must have been uploaded before; an unknown id or null data is passed
// over silently.
void GfxDeviceD3D12::UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t dataSize, int mipLevel,
                                            int x, int y, int width, int height, int format, int)
{
    UnbindTextureEverywhere(texture);
    const D3D12TextureRecord* record = FindTexture(texture);
    if (record == nullptr || record->resource == nullptr || data == nullptr || width <= 0 || height <= 0)
        return;
    // Within the level, from data that holds the rectangle: nothing is
    // written or read past either.
    const int levelWidth = std::max(1, record->width >> std::min(mipLevel, 30));
    const int levelHeight = std::max(1, record->height >> std::min(mipLevel, 30));
    const int64_t needed = CalculateImageSize(width, height, TextureFormat(format));
    // Level 2 of a 64-wide texture is 16 wide, so an 8-wide update at x = 12 would end at 20 and
    // is refused. The depth test turns away cube maps, recorded with 6 faces, and volumes deeper
    // than one slice.
    if (mipLevel < 0 || mipLevel >= record->mipCount || x < 0 || y < 0 || x + width > levelWidth ||
        y + height > levelHeight || int64_t(dataSize) < needed || record->depth != 1)
    {
        printf_console("d3d12: a %dx%d update at (%d, %d) of mip %d does not fit texture %u; not uploaded.\n", width,
                       height, x, y, mipLevel, unsigned(texture));
        return;
    }
    // The rows go up in the resource's own format.
    UploadD3D12TextureRegion(*m_Core, record->resource, uint32_t(mipLevel), x, y, 0, data, format, width, height, 1,
                             record->format);
}

// Uploads six faces that lie faceDataSize bytes apart, each with its own chain of levels. The
// stride may exceed what the chain needs; the bytes between are skipped.
void GfxDeviceD3D12::UploadTextureCube(TextureID texture, const uint8_t* data, size_t dataSize, size_t faceDataSize,
                                       int size, int format, int mipCount, uint32_t, int colorSpace)
{
    UnbindTextureEverywhere(texture);
    if (size <= 0)
        return;
    // Faces carry no usage mode.
    const D3D12UploadPlan plan = PlanD3D12Upload(texture, format, 0, colorSpace);
    if (!plan.valid || !HasD3D12MipChain(texture, mipCount, size, size, 1))
        return;
    const int mips = mipCount > 0 ? mipCount : 0;
    const int64_t faceBytes = CalculateMipChainSize(size, size, TextureFormat(format), mips);
    // Dividing the total by 6 avoids a product that could overflow. With 64 bytes a face, 384
    // bytes pass, while 383 / 6 gives 63 and is refused.
    if (mips > 0 && (data == nullptr || int64_t(faceDataSize) < faceBytes || dataSize / 6 < faceDataSize))
    {
        printf_console("d3d12: cube texture %u has %zu bytes a face for %d mips that need %lld; not uploaded.\n",
                       unsigned(texture), faceDataSize, mips, static_cast<long long>(faceBytes));
        return;
    }
    const D3D12_RESOURCE_DESC desc =
        TextureDesc(D3D12_RESOURCE_DIMENSION_TEXTURE2D, size, size, 6, mipCount, plan.resourceFormat);
    char name[64];
    std::snprintf(name, sizeof(name), "TextureCube-%d-%dx%d", int(texture), size, size);
    const D3D12TextureRecord& record = PrepareTexture(texture, desc, D3D12_SRV_DIMENSION_TEXTURECUBE, name, 6);
    if (record.resource == nullptr)
        return;
    D3D12TextureLevelSource level = plan.level;
    for (int face = 0; face < 6; ++face)
    {
        // Offset and size start over for each face, as its chain begins again at the top level.
        size_t offset = 0;
        int s = size;
        for (int mip = 0; mip < mips; ++mip)
        {
            level.data = data + size_t(face) * faceDataSize + offset;
            level.available = faceDataSize - offset;
            level.width = level.height = s;
            // Subresources count through a face's levels before the next face: with 3 levels,
            // level 1 of face 2 is 2 * 3 + 1 = 7. The resource's own level count is used, which is
            // at least 1.
            if (!UploadD3D12TextureLevel(*m_Core, record.resource, uint32_t(face * desc.MipLevels + mip), level))
                return;
            offset += size_t(CalculateImageSize(s, s, TextureFormat(format)));
            s = s > 1 ? s / 2 : 1;
        }
    }
}

// Uploads a volume as it is given. Unlike the 2D and cube paths it makes no upload plan, so
// nothing is decoded and the linear format is used whatever the colour space; a format without a
// direct counterpart is refused.
void GfxDeviceD3D12::UploadTexture3D(TextureID texture, const uint8_t* data, size_t dataSize, int width, int height,
                                     int depth, int format, int mipCount, uint32_t)
{
    UnbindTextureEverywhere(texture);
    if (width <= 0 || height <= 0 || depth <= 0 || format > kTexFormatYUY2)
        return;
    const DXGI_FORMAT upload = GetD3D12UploadFormat(format).linear;
    if (upload == DXGI_FORMAT_UNKNOWN || !HasD3D12MipChain(texture, mipCount, width, height, depth))
        return;
    const int mips = mipCount > 0 ? mipCount : 0;
    int64_t needed = 0;
    // Depth halves along with width and height. A 4x4x4 RGBA32 volume with 2 levels needs 4 * 64 +
    // 2 * 16 = 288 bytes.
    for (int mip = 0, w = width, h = height, d = depth; mip < mips; ++mip)
    {
        needed += int64_t(d) * CalculateImageSize(w, h, TextureFormat(format));
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
        d = d > 1 ? d / 2 : 1;
    }
    if (mips > 0 && (data == nullptr || int64_t(dataSize) < needed))
    {
        printf_console("d3d12: 3D texture %u has %zu bytes for %d mips that need %lld; not uploaded.\n",
                       unsigned(texture), dataSize, mips, static_cast<long long>(needed));
        return;
    }
    const D3D12_RESOURCE_DESC desc =
        TextureDesc(D3D12_RESOURCE_DIMENSION_TEXTURE3D, width, height, depth, mipCount, upload);
    char name[80];
    std::snprintf(name, sizeof(name), "Texture3D-%d-%dx%dx%d", int(texture), width, height, depth);
    const D3D12TextureRecord& record = PrepareTexture(texture, desc, D3D12_SRV_DIMENSION_TEXTURE3D, name, depth);
    if (record.resource == nullptr)
        return;
    const uint8_t* level = data;
    // Must halve the sizes exactly as the loop that summed `needed`, or the level pointer would
    // run past the checked data.
    for (int mip = 0, w = width, h = height, d = depth; mip < mips; ++mip)
    {
        if (!UploadD3D12TextureRegion(*m_Core, record.resource, uint32_t(mip), 0, 0, 0, level, format, w, h, d, upload))
            return;
        level += size_t(d) * size_t(CalculateImageSize(w, h, TextureFormat(format)));
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
        d = d > 1 ? d / 2 : 1;
    }
}

// The buffers live in m_ComputeBuffers under their id. That table exists from the end of
// MakeDeviceStage until the destructor resets it, ahead of the core it refers to.
void GfxDeviceD3D12::CreateComputeBuffer(ComputeBufferID buffer, size_t count, size_t stride, uint32_t flags)
{
    m_ComputeBuffers->Create(buffer, count, stride, flags);
}

void GfxDeviceD3D12::DestroyComputeBuffer(ComputeBufferID buffer)
{
    // No slot keeps the views that go with it.
    UnbindRandomWriteBuffer(buffer);
    m_ComputeBuffers->Destroy(buffer);
}

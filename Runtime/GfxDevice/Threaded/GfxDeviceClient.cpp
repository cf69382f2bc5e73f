// The device client's life: made beside its worker, given its real device,
// torn down; and the making of a client device.
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"

#include <cstdint>
#include <cstring>

// The declaration records of the client; the worker fills their real field.
VertexDeclaration* GfxDeviceClient::ClientDeclarations::CreateVertexDeclaration(const ChannelLayout&)
{
    // The layout is not kept in the record, whose real pointer starts out null.
    return QUELT_NEW(GfxClientVertexDeclaration, kMemGfxThread)();
}

void GfxDeviceClient::ClientDeclarations::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    QUELT_DELETE(declaration, kMemGfxThread);
}

GfxDeviceClient::GfxDeviceClient(bool threaded, uint32_t flags)
    : m_CreationFlags(flags), m_Threaded(threaded), m_Serialize(threaded)
{
    // The index is the write mask itself, so slot 5 writes the channels of mask 5.
    for (int i = 0; i < 16; ++i)
    {
        m_DefaultBlend[i].desc = GfxBlendState();
        m_DefaultBlend[i].desc.renderTargetWriteMask = uint32_t(i);
    }
    for (int i = 0; i < 18; ++i)
    {
        // Slots 0 to 8 leave depth writing off and 9 to 17 turn it on; slot 13 writes depth with
        // function 4.
        m_DefaultDepth[i].desc.depthWrite = i >= 9 ? 1 : 0;
        m_DefaultDepth[i].desc.depthFunc = uint8_t(i % 9);
    }
    for (int i = 0; i < 3; ++i)
        m_DefaultRaster[i].desc.cullMode = i;
    // Without threading this stream stays null, and so does m_CurrentStream below.
    if (threaded)
        m_StreamContexts[0].stream =
            QUELT_NEW(CrossThreadRingBuffer, kMemGfxThread)(CrossThreadRingBuffer::kModeThreaded, kGfxCommandQueueSize);
    m_StreamContexts[1].stream =
        QUELT_NEW(CrossThreadRingBuffer, kMemGfxThread)(CrossThreadRingBuffer::kModeGrowable, 0);
    m_CurrentContext = &m_StreamContexts[0];
    m_CurrentStream = m_CurrentContext->stream;
    ResetMatrices();
    // The worker gets the queue's pointer here, so the stream has to exist first and must outlive
    // the worker.
    if (!(flags & kGfxCreateClientWithoutDevice))
        m_Worker = QUELT_NEW(GfxDeviceWorker, kMemGfxThread)(kGfxMaxDisplayListDepth, m_StreamContexts[0].stream);

    for (int i = 0; i < 2; ++i)
    {
        GfxClientRenderSurface* surface = QUELT_NEW(GfxClientRenderSurface, kMemGfxDevice)();
        // Zeroes the whole record, real pointer included, so the fields that differ from zero are
        // set after it. The real surfaces are filled in by SetRealDevice.
        std::memset(surface, 0, sizeof(*surface));
        surface->samples = 1;
        surface->dim = 2;
        surface->colorSurface = i == 0 ? 1 : 0;
        surface->backBuffer = 1;
        (i == 0 ? m_BackBufferColor : m_BackBufferDepth) = RenderSurfaceHandle(surface);
    }
}

GfxDeviceClient::~GfxDeviceClient()
{
    // A client whose start-up failed has no real device and skips this block.
    if (m_Threaded && m_RealDevice != nullptr && m_Worker != nullptr)
    {
        // Hand-overs still open end here: the worker must be the owner again.
        if (m_ThreadOwnershipCount > 0)
        {
            // Nested hand-overs collapse to one, so a single release is enough even when the count
            // was 3.
            m_ThreadOwnershipCount = 1;
            ReleaseThreadOwnership();
        }
        // The current stream may be another one, and the worker reads its commands from this one.
        m_CurrentStream = m_StreamContexts[0].stream;
        WriteCommand(kGfxCmd_Quit);
        SubmitAndWait();
        // The worker runs nothing more: what is left goes straight to the
        // real device, on this thread.
        m_RealDevice->AcquireThreadOwnership();
        SetRealGfxDeviceThreadOwnership();
        // From here on calls must not be queued, as nobody would read them.
        m_Serialize = false;
    }
    // What the base frees through this device goes first: the worker still
    // runs nothing now, and the destroying thread owns the real device.
    CleanupBaseResources();
    // The worker goes before the streams because it holds a pointer to the first of them.
    if (m_Worker != nullptr)
        QUELT_DELETE(m_Worker, kMemGfxThread);
    m_Worker = nullptr;
    for (GfxClientStreamContext& context : m_StreamContexts)
        if (context.stream != nullptr)
            QUELT_DELETE(context.stream, kMemGfxThread);
    QUELT_DELETE(AsClientSurface(m_BackBufferColor), kMemGfxDevice);
    QUELT_DELETE(AsClientSurface(m_BackBufferDepth), kMemGfxDevice);
    m_BackBufferColor = RenderSurfaceHandle();
    m_BackBufferDepth = RenderSurfaceHandle();
    SetGfxThreadingMode(kGfxThreadingModeDirect);
}

void GfxDeviceClient::SetRealDevice(GfxDevice* device)
{
    if (device == nullptr)
    {
        // Without a device the values fall back to fixed ones, and no default states are made.
        m_MaxBufferedFrames = 1;
        m_RealDevice = nullptr;
        m_Renderer = kGfxRendererUnset;
        m_CurrentGPUIndex = 0;
        return;
    }
    m_RealDevice = device;
    // These values are copied once, so that later reads need not ask the real device.
    m_Renderer = device->GetRenderer();
    m_MaxBufferedFrames = device->GetMaxBufferedFrames();
    m_DepthFormat = device->GetDepthFormat();
    m_CurrentGPUIndex = device->GetCurrentGPUIndex();
    AsClientSurface(m_BackBufferColor)->real = device->GetBackBufferColorSurface().object;
    AsClientSurface(m_BackBufferDepth)->real = device->GetBackBufferDepthSurface().object;
    // Needs m_RealDevice, set above.
    CreateDefaultStates();
}

void GfxDeviceClient::CreateDefaultStates()
{
    for (GfxClientRasterState& state : m_DefaultRaster)
        state.real = m_RealDevice->CreateRasterState(state.desc);
    for (GfxClientDepthState& state : m_DefaultDepth)
        state.real = m_RealDevice->CreateDepthState(state.desc);
    for (GfxClientBlendState& state : m_DefaultBlend)
        state.real = m_RealDevice->CreateBlendState(state.desc);
}

int GfxDeviceClient::GetWrittenCommandCount(uint32_t id) const
{
    // The range check comes first, since the subtraction would otherwise index outside the array;
    // an unknown id counts as 0.
    return id >= kGfxCmdFirst && id <= kGfxCmdLast ? m_WrittenCounts[id - kGfxCmdFirst] : 0;
}

// Answers a plain device for kGfxCreateDirect, otherwise a client with its real device attached,
// or null when no real device could be started.
GfxDevice* CreateClientGfxDevice(int renderer, uint32_t flags)
{
    if (flags & kGfxCreateDirect)
        return CreateGfxDeviceOfType(renderer, (flags & kGfxCreateReferenceRasterizer) != 0, flags);
    const bool threaded = (flags & kGfxCreateThreaded) != 0;
    printf_console("GfxDevice: creating device client; threaded=%i\n", threaded ? 1 : 0);
    SetGfxThreadingMode(threaded ? kGfxThreadingModeThreaded : kGfxThreadingModeNonThreaded);
    GfxDeviceClient* client = QUELT_NEW_ALIGNED(GfxDeviceClient, kMemGfxDevice, 32)(threaded, flags);
    GfxDevice* real =
        client->GetWorker() != nullptr ? client->GetWorker()->Startup(renderer, threaded, flags) : nullptr;
    // A client made without a worker also ends here, since its real device is null too. Its
    // destructor sends no quit command in that case.
    if (real == nullptr)
    {
        SetGfxThreadingMode(kGfxThreadingModeDirect);
        QUELT_DELETE(client, kMemGfxDevice);
        return nullptr;
    }
    client->SetRealDevice(real);
    // The calling thread has to own the real device while OnDeviceCreated runs on it, and gives it
    // back right after.
    client->AcquireThreadOwnership();
    // The cast is valid only for a device that reports itself threadable.
    if (real->IsThreadable())
        static_cast<GfxThreadableDevice*>(real)->OnDeviceCreated(false);
    client->ReleaseThreadOwnership();
    return client;
}

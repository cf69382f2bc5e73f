// The device client's frames, CPU fences and hand-overs of the real device.
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"

#include <cstdint>

// Keeps frames, presents and fences in step between this thread and the worker, and moves the real
// device between them. BeginFrame waits for the pending present, so the client cannot run far
// ahead. A fence is only a count that both sides raise in the same order. Taking ownership
// switches the client to direct calls until the matching release, and nested pairs are merely
// counted.
int GfxDeviceClient::GetFrameStatsTiming() const
{
    if (m_Threaded)
        return 1;
    return m_RealDevice != nullptr ? m_RealDevice->GetFrameStatsTiming() : 0;
}

void GfxDeviceClient::BeginFrame()
{
    m_InsideFrame = true;
    if (m_Serialize)
    {
        // At most one frame ahead of the worker's last present.
        if (m_PresentPending && m_Worker != nullptr)
        {
            m_Worker->WaitForPresent();
            m_PresentPending = false;
        }
        WriteCommand(kGfxCmd_BeginFrame);
    }
    else
        m_RealDevice->BeginFrame();
    if (m_RealDevice != nullptr)
        m_CurrentGPUIndex = m_RealDevice->GetCurrentGPUIndex();
}

void GfxDeviceClient::EndFrame()
{
    // An end without a begin does nothing, so calling it twice sends one command.
    if (!m_InsideFrame)
        return;
    m_InsideFrame = false;
    if (!m_Serialize)
        return m_RealDevice->EndFrame();
    WriteCommand(kGfxCmd_EndFrame);
}

void GfxDeviceClient::PresentFrame(const ChannelAssigns* blitChannels)
{
    AsClientSurface(m_BackBufferColor)->restoreState = 0;
    AsClientSurface(m_BackBufferDepth)->restoreState = 0;
    if (!m_Serialize)
    {
        if (blitChannels != nullptr)
            return m_RealDevice->PresentFrame(blitChannels);
        return m_RealDevice->PresentBuffers();
    }
    // Only the first present since the last wait asks for a signal. Two presents in a row send 1
    // and then 0, so the one WaitForPresent in BeginFrame meets exactly one signal.
    const bool signal = !m_PresentPending;
    m_PresentPending = true;
    ++m_PresentCount;
    WriteCommand(kGfxCmd_PresentFrame);
    // The count is stored lowest byte first: 300, or 0x12C, becomes 2C 01 00 00. The second byte
    // tells the reader whether channels follow.
    const uint8_t header[8] = {uint8_t(signal ? 1 : 0),
                               uint8_t(blitChannels != nullptr ? 1 : 0),
                               0,
                               0,
                               uint8_t(m_PresentCount),
                               uint8_t(m_PresentCount >> 8),
                               uint8_t(m_PresentCount >> 16),
                               uint8_t(m_PresentCount >> 24)};
    WriteBlock(header, sizeof(header));
    if (blitChannels != nullptr)
        WriteBlock(blitChannels, sizeof(ChannelAssigns));
    Publish();
}

void GfxDeviceClient::EndDynamicGeometryFrame(uint32_t frameNumber)
{
    if (!m_Threaded)
        return m_RealDevice->EndDynamicGeometryFrame(frameNumber);
    WriteCommand(kGfxCmd_EndDynamicGeometryFrame);
    WriteU32(frameNumber);
    Publish();
}

bool GfxDeviceClient::IsValidState() const
{
    return m_RealDevice == nullptr || m_RealDevice->IsValidState();
}

// Client resources are dropped and an open frame is closed before the real device recovers. The
// frame is opened again only on success; after a failure the client stays outside a frame.
bool GfxDeviceClient::HandleInvalidState()
{
    if (IsValidState())
        return true;
    ReleaseDynamicBuffers();
    if (m_Renderer == kGfxRendererOpenGLES20 || m_Renderer == kGfxRendererOpenGLES3x ||
        m_Renderer == kGfxRendererOpenGLCore)
        ReleaseAllBuffers();
    ReloadGfxResources(kReloadRenderTextures);
    const bool wasInsideFrame = m_InsideFrame;
    if (wasInsideFrame)
        EndFrame();
    AcquireThreadOwnership();
    const bool recovered = m_RealDevice->HandleInvalidState();
    // Given back before BeginFrame, so that the new frame is again written for the worker.
    ReleaseThreadOwnership();
    if (recovered && wasInsideFrame)
        BeginFrame();
    return recovered;
}

void GfxDeviceClient::ResetDynamicResources()
{
    ReleaseDynamicBuffers();
    GetRealGfxDevice().ResetDynamicResources();
}

void GfxDeviceClient::FinishRendering()
{
    if (!m_Serialize)
        return m_RealDevice->FinishRendering();
    WriteCommand(kGfxCmd_FinishRendering);
    SubmitAndWait();
}

uint32_t GfxDeviceClient::InsertCPUFence()
{
    if (!m_Threaded)
        return 0;
    WriteCommand(kGfxCmd_InsertCPUFence);
    Publish();
    // The command carries no number: with m_CPUFence at 4 this returns 5, and the worker reaches 5
    // by counting. GetNextCPUFence would have announced the same 5.
    return ++m_CPUFence;
}

void GfxDeviceClient::PresetCPUFence(uint32_t fence)
{
    // Both counts must be set to the same value, or later fences would be waited for under the
    // wrong number.
    m_CPUFence = fence;
    if (m_Worker != nullptr)
        m_Worker->PresetFenceCount(fence);
}

uint32_t GfxDeviceClient::GetNextCPUFence()
{
    return m_Threaded ? m_CPUFence + 1 : 0;
}

void GfxDeviceClient::WaitOnCPUFence(uint32_t fence)
{
    if (!m_Threaded || m_Worker == nullptr)
        return;
    // The signed difference survives wrap-around. With m_CPUFence at 2, fence 0xFFFFFFFE gives -4
    // and counts as old; fence 3 gives 1 and is refused, as it was not inserted yet.
    if (int32_t(fence - m_CPUFence) > 0)
    {
        ErrorString("CPU fence is invalid or very old!");
        return;
    }
    m_Worker->WaitOnCPUFence(fence);
}

void GfxDeviceClient::AcquireThreadOwnership()
{
    if (!m_Threaded)
        return;
    // Only the outermost acquire does the hand-over; inner ones already own the device.
    if (++m_ThreadOwnershipCount > 1)
        return;
    // The worker must see hand-overs also while a list is recorded.
    CrossThreadRingBuffer* const current = m_CurrentStream;
    m_CurrentStream = m_StreamContexts[0].stream;
    WriteCommand(kGfxCmd_ReleaseThreadOwnership);
    Publish();
    m_CurrentStream = current;
    if (m_Worker != nullptr)
        m_Worker->WaitForSignal();
    if (m_RealDevice != nullptr)
        m_RealDevice->AcquireThreadOwnership();
    SetRealGfxDeviceThreadOwnership();
    // Cleared last, once the device is here: from now on the client's methods call it directly.
    m_Serialize = false;
}

void GfxDeviceClient::ReleaseThreadOwnership()
{
    if (!m_Threaded)
        return;
    if (--m_ThreadOwnershipCount > 0)
        return;
    // This thread lets go of the device before the worker is told to take it.
    if (m_RealDevice != nullptr)
        m_RealDevice->ReleaseThreadOwnership();
    m_Serialize = true;
    if (m_Worker != nullptr)
        m_Worker->ReturnDeviceOwnership();
    CrossThreadRingBuffer* const current = m_CurrentStream;
    m_CurrentStream = m_StreamContexts[0].stream;
    WriteCommand(kGfxCmd_AcquireThreadOwnership);
    Publish();
    m_CurrentStream = current;
    // Waits until the worker has answered, so that the hand-over is complete on return.
    if (m_Worker != nullptr)
        m_Worker->WaitForSignal();
}

// The device client's frame statistics and their timer.
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"

#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"

void GfxDeviceClient::ResetFrameStats()
{
    m_Stats.ResetFrame();
    if (!m_Serialize)
        return m_RealDevice->ResetFrameStats();
    WriteCommand(kGfxCmd_ResetFrameStats);
}

void GfxDeviceClient::StartStatsTimer()
{
    AsClientSurface(m_BackBufferColor)->restoreState = 0;
    AsClientSurface(m_BackBufferDepth)->restoreState = 0;
    m_Stats.BeginTimer();
    if (!m_Serialize)
        return m_RealDevice->StartStatsTimer();
    m_WriterWaitAtTimerStart = m_CurrentStream->GetTotalWriterWaitTime();
    WriteCommand(kGfxCmd_StartStatsTimer);
}

void GfxDeviceClient::StopStatsTimer()
{
    m_Stats.EndTimer();
    if (!m_Serialize)
        return m_RealDevice->StopStatsTimer();
    // The main thread's time leaves out its waits for room in the stream.
    const double waited = m_CurrentStream->GetTotalWriterWaitTime() - m_WriterWaitAtTimerStart;
    m_Stats.accumulatedTime = float(double(m_Stats.accumulatedTime) - waited);
    WriteCommand(kGfxCmd_StopStatsTimer);
}

void GfxDeviceClient::SaveStats()
{
    m_SavedStats = m_Stats;
    if (!m_Serialize)
        return m_RealDevice->SaveStats();
    WriteCommand(kGfxCmd_SaveStats);
}

void GfxDeviceClient::RestoreStats()
{
    m_Stats = m_SavedStats;
    if (!m_Serialize)
        return m_RealDevice->RestoreStats();
    WriteCommand(kGfxCmd_RestoreStats);
}

void GfxDeviceClient::SynchronizeStats()
{
    if (!m_Threaded || m_Worker == nullptr)
    {
        if (m_RealDevice != nullptr)
            m_Stats.CopyFrameFrom(m_RealDevice->GetFrameStats());
        return;
    }
    GfxDeviceStats snapshot;
    m_Worker->GetLastFrameStats(snapshot);
    m_Stats.CopyFrameFrom(snapshot);
    WriteCommand(kGfxCmd_SynchronizeStats);
}

void GfxDeviceClient::SetGlobalDepthBias(float bias, float slopeBias)
{
    GfxDevice::SetGlobalDepthBias(bias, slopeBias);
    if (!m_Serialize)
        return m_RealDevice->SetGlobalDepthBias(bias, slopeBias);
    WriteCommand(kGfxCmd_SetGlobalDepthBias);
    WriteF32(bias);
    WriteF32(slopeBias);
}

#include "Runtime/Web/DownloadHandlerScript.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace
{
// Main thread only.
std::vector<DownloadHandlerScript*> gBoundScriptHandlers;

// A write that large still leaves room for its record's length and padding.
constexpr uint32_t kMaxRecordBytes = 16384;

uint32_t Padded(uint32_t n)
{
    return (n + 3u) & ~3u;
}
} // namespace

DownloadHandlerScript::DownloadHandlerScript(DownloadScriptSink* sink) : m_Sink(sink), m_Ring(kRingSize) {}

DownloadHandlerScript::~DownloadHandlerScript()
{
    delete m_Sink;
}

void DownloadHandlerScript::Unbind()
{
    Stop();
    delete m_Sink;
    m_Sink = nullptr;
    RemoveBoundScriptHandler(this);
}

void DownloadHandlerScript::Stop()
{
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Stopped.store(1, std::memory_order_release);
    }
    m_Space.notify_all();
}

void DownloadHandlerScript::ReadLocked(uint8_t* out, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        out[i] = m_Ring[(m_ReadCount + i) % kRingSize];
    m_ReadCount += n;
}

bool DownloadHandlerScript::WriteRecord(const uint8_t* bytes, uint32_t length)
{
    const size_t need = 4 + Padded(length);
    std::unique_lock<std::mutex> lock(m_Lock);
    // A full ring slows the download to the script's pace.
    m_Space.wait(lock, [&] { return IsStopped() || kRingSize - UsedLocked() >= need; });
    if (IsStopped())
        return false;
    uint8_t header[4];
    std::memcpy(header, &length, 4);
    for (size_t i = 0; i < 4; ++i)
        m_Ring[(m_WriteCount + i) % kRingSize] = header[i];
    for (size_t i = 0; i < length; ++i)
        m_Ring[(m_WriteCount + 4 + i) % kRingSize] = bytes[i];
    m_WriteCount += need;
    return true;
}

size_t DownloadHandlerScript::ReceiveData(const void* bytes, size_t length)
{
    // Stays stopped, so that no later write waits for a pump that is over.
    if (IsStopped())
        return 0;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    for (size_t at = 0; at < length;)
    {
        const uint32_t n = uint32_t(std::min<size_t>(length - at, kMaxRecordBytes));
        if (!WriteRecord(p + at, n))
            return 0;
        at += n;
    }
    return length;
}

void DownloadHandlerScript::ReceiveContentLength(uint64_t length)
{
    m_PendingContentLength.exchange(int32_t(std::min<uint64_t>(length, 0x7FFFFFFF)), std::memory_order_acq_rel);
}

void DownloadHandlerScript::CompleteContent()
{
    m_Complete.exchange(1, std::memory_order_acq_rel);
}

bool DownloadHandlerScript::HasUnprocessedData() const
{
    std::lock_guard<std::mutex> guard(m_Lock);
    return UsedLocked() != 0;
}

float DownloadHandlerScript::GetProgress() const
{
    if (m_Sink == nullptr)
        return 0.0f;
    const float progress = m_Sink->GetProgress();
    return progress < 0.0f ? 0.0f : progress > 1.0f ? 1.0f : progress;
}

bool DownloadHandlerScript::Pump()
{
    if (IsStopped() || m_Sink == nullptr)
        return true;
    const int32_t length = m_PendingContentLength.exchange(0, std::memory_order_acq_rel);
    if (length != 0 && !m_Sink->ReceiveContentLength(length))
    {
        Stop();
        return true;
    }
    std::vector<uint8_t> record;
    for (;;)
    {
        {
            std::lock_guard<std::mutex> guard(m_Lock);
            if (UsedLocked() == 0)
                break;
            uint8_t header[4];
            ReadLocked(header, 4);
            uint32_t n = 0;
            std::memcpy(&n, header, 4);
            record.resize(n);
            ReadLocked(record.data(), n);
            // The padding once, after the record's bytes.
            m_ReadCount += Padded(n) - n;
        }
        m_Space.notify_all();
        const size_t piece = m_PreallocatedLength > 0 ? size_t(m_PreallocatedLength) : record.size();
        for (size_t at = 0; at < record.size(); at += piece)
        {
            const int n = int(std::min(piece, record.size() - at));
            AddReceivedBytes(uint64_t(n));
            if (!m_Sink->ReceiveData(record.data() + at, n))
            {
                Stop();
                return true;
            }
        }
    }
    int32_t one = 1;
    if (!HasUnprocessedData() && m_Complete.compare_exchange_strong(one, 0, std::memory_order_acq_rel))
    {
        m_Sink->CompleteContent();
        return true;
    }
    return false;
}

void AddBoundScriptHandler(DownloadHandlerScript* handler)
{
    if (std::find(gBoundScriptHandlers.begin(), gBoundScriptHandlers.end(), handler) == gBoundScriptHandlers.end())
        gBoundScriptHandlers.push_back(handler);
}

void RemoveBoundScriptHandler(DownloadHandlerScript* handler)
{
    gBoundScriptHandlers.erase(std::remove(gBoundScriptHandlers.begin(), gBoundScriptHandlers.end(), handler),
                               gBoundScriptHandlers.end());
}

void PumpBoundScriptHandlers()
{
    // A pump may call a script that binds or unbinds handlers: walk a copy.
    const std::vector<DownloadHandlerScript*> handlers = gBoundScriptHandlers;
    for (DownloadHandlerScript* handler : handlers)
        if (std::find(gBoundScriptHandlers.begin(), gBoundScriptHandlers.end(), handler) !=
                gBoundScriptHandlers.end() &&
            handler->Pump())
            RemoveBoundScriptHandler(handler);
}

void StopBoundScriptHandlers()
{
    for (DownloadHandlerScript* handler : gBoundScriptHandlers)
        handler->Stop();
}

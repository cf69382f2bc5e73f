/*
 * Passes downloaded bytes from the transfer's worker thread to a main-thread sink through two
 * swapped buffers. ReceiveData cuts the input into records and WriteRecord queues them under
 * m_Lock, waiting on m_Space while the queue is full. Pump swaps the queue out, and Deliver hands
 * it to the sink without holding the lock. Stop ends both sides: ReceiveData returns 0 and the
 * next Pump reports the handler finished. PumpBoundScriptHandlers drives the handlers in a
 * main-thread list and drops those that are done.
 */
#include "Runtime/Web/DownloadHandlerScript.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace
{
// Main thread only.
std::vector<DownloadHandlerScript*> gBoundScriptHandlers;

// One record at most: a larger receive is queued as several.
constexpr uint32_t kMaxRecordBytes = 256 * 1024;
} // namespace

DownloadHandlerScript::DownloadHandlerScript(DownloadScriptSink* sink) : m_Sink(sink) {}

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
        // Set under the lock so that a writer cannot test the flag, miss this change and then
        // sleep through the notification.
        m_Stopped.store(1, std::memory_order_release);
    }
    m_Space.notify_all();
}

bool DownloadHandlerScript::WriteRecord(const uint8_t* bytes, uint32_t length)
{
    // A record is at most 256 KiB and the queue holds 16 MiB, so an empty queue has room for any
    // record and a waiting writer can go on after a swap.
    std::unique_lock<std::mutex> lock(m_Lock);
    // A full queue slows the download to the script's pace.
    m_Space.wait(lock, [&] { return IsStopped() || m_Queued.bytes.size() + length <= kMaxQueuedBytes; });
    if (IsStopped())
        return false;
    m_Queued.bytes.insert(m_Queued.bytes.end(), bytes, bytes + length);
    m_Queued.lengths.push_back(length);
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
        // 600 KiB is queued as records of 262144, 262144 and 90112 bytes.
        const uint32_t n = uint32_t(std::min<size_t>(length - at, kMaxRecordBytes));
        if (!WriteRecord(p + at, n))
            return 0;
        at += n;
    }
    return length;
}

void DownloadHandlerScript::ReceiveContentLength(uint64_t length)
{
    // Lengths above 0x7FFFFFFF are cut to it to fit the sink's int. Zero doubles as "nothing
    // pending", so a length of 0 never reaches the sink.
    m_PendingContentLength.exchange(int32_t(std::min<uint64_t>(length, 0x7FFFFFFF)), std::memory_order_acq_rel);
}

void DownloadHandlerScript::CompleteContent()
{
    m_Complete.exchange(1, std::memory_order_acq_rel);
}

bool DownloadHandlerScript::HasUnprocessedData() const
{
    std::lock_guard<std::mutex> guard(m_Lock);
    return !m_Queued.lengths.empty() || m_Delivering;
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
    // Everything that has arrived, at once: the worker goes on filling the
    // other side meanwhile.
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        std::swap(m_Queued, m_Taking);
        m_Queued.clear();
        // Set in the same locked block as the swap, so HasUnprocessedData finds either queued
        // lengths or this flag and never a gap between them.
        m_Delivering = !m_Taking.lengths.empty();
    }
    m_Space.notify_all();
    const bool goOn = Deliver(m_Taking);
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Taking.clear();
        m_Delivering = false;
    }
    if (!goOn)
    {
        Stop();
        return true;
    }
    int32_t one = 1;
    if (!HasUnprocessedData() && m_Complete.compare_exchange_strong(one, 0, std::memory_order_acq_rel))
    {
        m_Sink->CompleteContent();
        return true;
    }
    return false;
}

bool DownloadHandlerScript::Deliver(const Records& records)
{
    const uint8_t* record = records.bytes.data();
    for (const uint32_t length : records.lengths)
    {
        // With a script buffer of 1024, a 2500-byte record goes out as 1024, 1024 and 452 bytes;
        // pieces never span two records.
        const size_t piece = m_PreallocatedLength > 0 ? size_t(m_PreallocatedLength) : size_t(length);
        for (size_t at = 0; at < length; at += piece)
        {
            const int n = int(std::min(piece, size_t(length) - at));
            AddReceivedBytes(uint64_t(n));
            if (m_Sink == nullptr || !m_Sink->ReceiveData(record + at, n))
                return false;
        }
        record += length;
    }
    return true;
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
    // The live list is searched by pointer value before the handler is touched, because an earlier
    // Pump in this loop may have unbound it.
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

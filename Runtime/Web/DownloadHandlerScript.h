#pragma once
// The download handler that hands the body to a script, on the main thread:
// the request's worker queues each receive as a record and waits only while
// kMaxQueuedBytes are queued; the frame hook takes everything queued at once
// and calls the script's methods with it, in pieces of the script's buffer,
// so that a script keeps up with the network rather than with the frames.
// A script that returns false, or throws, stops the download.

#include "Runtime/Web/WebRequestHandlers.h"

#include <condition_variable>
#include <mutex>
#include <vector>

// What the handler calls on the main thread: the script's four methods.
class DownloadScriptSink
{
public:
    virtual ~DownloadScriptSink() = default;
    // False (or an exception) stops the download.
    virtual bool ReceiveData(const uint8_t* bytes, int length) = 0;
    // False when it threw.
    virtual bool ReceiveContentLength(int length) = 0;
    virtual void CompleteContent() = 0;
    virtual float GetProgress() = 0;
};

class DownloadHandlerScript : public DownloadHandler
{
public:
    // What may wait for the script between two frames: a frame's worth of
    // a fast local download, a bound on a slow script's memory.
    static constexpr size_t kMaxQueuedBytes = size_t(16) << 20;

    // The handler owns the sink.
    explicit DownloadHandlerScript(DownloadScriptSink* sink);
    ~DownloadHandlerScript() override;

    size_t ReceiveData(const void* bytes, size_t length) override;
    void ReceiveContentLength(uint64_t length) override;
    void CompleteContent() override;
    const uint8_t* GetData() const override { return nullptr; }
    uint64_t GetContentLength() const override { return 0; }
    uint64_t GetDataSize() const override { return 0; }
    float GetProgress() const override;
    bool HasUnprocessedData() const override;

    // Main thread, once a frame: true when the handler is finished.
    bool Pump();
    // Pieces of at most this many bytes reach the script (0: whole records).
    void SetPreallocatedLength(int length) { m_PreallocatedLength = length; }
    // Any thread: the next receive stops the transfer, a waiting writer wakes.
    void Stop();
    bool IsStopped() const { return m_Stopped.load(std::memory_order_acquire) != 0; }
    // Drops the sink (its script object is going).
    void Unbind();
    // Takes the sink (for the bindings, which make it after the handler).
    void SetSink(DownloadScriptSink* sink) { m_Sink = sink; }
    DownloadScriptSink* GetSink() const { return m_Sink; }

private:
    // The bytes of the records and each record's length.
    struct Records
    {
        std::vector<uint8_t> bytes;
        std::vector<uint32_t> lengths;
        void clear()
        {
            bytes.clear();
            lengths.clear();
        }
    };
    bool WriteRecord(const uint8_t* bytes, uint32_t length);
    // False when the script stopped the download.
    bool Deliver(const Records& records);

    DownloadScriptSink* m_Sink;
    int m_PreallocatedLength = 0;
    mutable std::mutex m_Lock;
    std::condition_variable m_Space;
    // Written by the worker; the pump swaps it with m_Taking (main thread
    // only), whose room the worker then reuses.
    Records m_Queued;
    Records m_Taking;
    // The pump is handing m_Taking to the script.
    bool m_Delivering = false;
    std::atomic<int32_t> m_PendingContentLength{0};
    std::atomic<int32_t> m_Complete{0};
    std::atomic<int32_t> m_Stopped{0};
};

// The module's list of script handlers that the frame hook pumps.
void AddBoundScriptHandler(DownloadHandlerScript* handler);
void RemoveBoundScriptHandler(DownloadHandlerScript* handler);
// UpdateWebRequests' part: pumps each, dropping the finished ones.
void PumpBoundScriptHandlers();
// Shut-down's part: stops every bound handler so that no writer waits on.
void StopBoundScriptHandlers();

#pragma once
// CloudEventDispatcher: posts one service's data blocks to its event
// endpoint. It takes a block just flushed from memory when it is idle and
// otherwise scans the archived events folder on the service's worker; it
// sends a block in batches, resends after failures from a list of delays,
// pauses long runs of requests, drops stored blocks that are too old and
// deletes each block folder once it is sent, reporting folders that stay.
// Main thread: Start, Pause, Stop, ResetNetworkRetryIndex, Tick (and the
// request's completion inside it); everything else runs on the worker.

#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Web/Cloud/CloudEventHandler.h"
#include "Runtime/Web/Cloud/CloudWebRequest.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

class CloudJobScheduler;

struct CloudServiceConfig
{
    // 0: all events of the block in one request.
    int32_t maxEventsPerRequest = 1;
    // Seconds; 0 keeps stored blocks for ever.
    int32_t sessionExpiry = 2592000;
    // 0 disables the pause.
    int32_t maxContinuousRequests = 20;
    int32_t continuousRequestPause = 60;
    QueltStr headerKey = QueltStr("header");
    // Empty: raw mode, each event posted alone as the body.
    QueltStr eventsKey = QueltStr("events");
    QueltStr eventUrl;
    std::vector<uint32_t> retryDelays;
};

class CloudEventDispatcher : public CloudBlockListener, public CloudRequestListener
{
public:
    enum State
    {
        kNotInitialized = 0,
        kRunning = 1,
        kPaused = 2,
        kStopped = 3,
    };
    // The wait after a failure when the configuration lists no delays.
    static constexpr uint32_t kDefaultRetryDelay = 60;

    CloudEventDispatcher();
    ~CloudEventDispatcher() override = default;

    bool Init(const QueltStr& folder, char* buffer, size_t bufferSize, CloudJobScheduler* scheduler,
              CloudWebRequest* request);
    bool Start(const CloudServiceConfig& config);
    bool Pause();
    bool Stop();
    void SetNotInitialized() { m_State.store(kNotInitialized, std::memory_order_release); }
    void ResetNetworkRetryIndex();
    void Tick();

    void OnBlockStarted(CloudDataBlock& block) override;
    void OnBlockReady(CloudDataBlock& block) override;
    void OnRequestDone() override;

    int GetState() const { return m_State.load(std::memory_order_acquire); }
    bool IsIdle() const { return m_Idle.load(std::memory_order_acquire); }
    uint32_t GetDelay() const;
    uint64_t GetRetryIndex() const;
    // Tests: the folders whose deletion failed, with their attempts.
    std::map<QueltStr, int32_t> GetFailedDeletions() const;

    // The bodies, exposed for their tests. Texts that are no JSON are left
    // out with a warning; the writer escapes everything it inserts.
    static QueltStr BuildEventsBody(const CloudDataBlock& block, size_t count, const CloudServiceConfig& config);
    static QueltStr BuildDeleteFailedBody(const CloudDataBlock& block, const CloudServiceConfig& config);

private:
    class Completion : public CloudRequestCompletion
    {
    public:
        explicit Completion(CloudRequestListener* listener) : m_Listener(listener) {}
        size_t OnData(const uint8_t*, size_t count) override { return count; }
        void SetListener(CloudRequestListener*) override {}
        void OnSuccess() override
        {
            m_Done = true;
            m_Listener->OnRequestDone();
        }
        void OnFailure() override
        {
            m_Done = true;
            m_Error = true;
            m_Listener->OnRequestDone();
        }

    private:
        CloudRequestListener* m_Listener;
    };

    static void ScanAndSendJob(void* data);
    static void ResendJob(void* data);
    static void SendCompletedJob(void* data);

    bool SendBlock(CloudDataBlock& block);
    bool TakeBlock(CloudDataBlock& block);
    void ScanAndSend();
    CloudDataBlock* ScanForBlock();
    bool ScanList(uint64_t now, CloudDataBlock*& found);
    size_t PrepareAndSend(CloudDataBlock& block);
    void SetNewRequestHeaders();
    void Resend();
    void OnSendCompleted();
    void DeleteStoredFolder(CloudDataBlock& block, const QueltStr& name);
    void FinishBlock(CloudDataBlock& block);
    bool IsSending() const
    {
        const int state = GetState();
        return state == kRunning || state == kPaused;
    }
    CloudServiceConfig ConfigCopy() const;

    std::atomic<int> m_State{kNotInitialized};
    mutable std::mutex m_ConfigLock;
    CloudServiceConfig m_Config;
    bool m_HasConfig = false;
    QueltStr m_Folder;
    CloudJobScheduler* m_Scheduler = nullptr;
    QueltStr m_WritingName;
    std::atomic<bool> m_Idle{true};
    char* m_Buffer = nullptr;
    size_t m_BufferSize = 0;
    uint64_t m_SendCount = 0;
    uint64_t m_RetryCount = 0;
    // The retry timer: written on both threads.
    mutable std::mutex m_TimerLock;
    uint64_t m_RetryIndex = 0;
    double m_LastFailureTime = 0.0;
    uint32_t m_Delay = 0;
    int32_t m_ContinuousRequests = 0;
    int32_t m_ExpiredSessionsDropped = 0;
    CloudWebRequest* m_Request = nullptr;
    Completion m_Completion;
    QueltStr m_Body;
    std::atomic<CloudDataBlock*> m_CurrentBlock{nullptr};
    CloudDataBlock m_OwnBlock;
    mutable std::mutex m_FailedLock;
    std::map<QueltStr, int32_t> m_FailedDeletions;
};

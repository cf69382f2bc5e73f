#pragma once
// The SubstanceSystem with its processing thread, "QueltSubstanceThread":
// the main thread appends commands to a front queue that Update hands over
// (swapped with the back queue while the thread is idle); the thread links
// gathered requests in one batch per frame, runs generation passes, and
// answers through a main queue guarded by a try-once lock that only the
// thread waits for. Update integrates finished requests and uploads finished
// outputs, at most 40 materials' worth per frame.
//
// The link and generation steps go through two hooks that the kit's layer
// overrides; here a link leaves every request unlinked and a generation
// produces nothing. A request that is dropped (after StopRebuilds) or whose
// link fails releases its material's pending count as a skipped generation
// does. Public operations: main thread; the hooks run on the thread.

#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/ProceduralMaterials/ProceduralTexture.h"
#include "Runtime/ProceduralMaterials/SubstanceSystem.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

class SubstanceProcessingSystem : public SubstanceSystem
{
public:
    enum CommandType : uint32_t
    {
        kCmdAddTextureInputUser = 0,
        kCmdResetBudget = 1,
        kCmdReportError = 2,
        kCmdLinkPending = 3,
        kCmdNothing = 4,
        kCmdResumeRebuilds = 5,
        kCmdGenerate = 6,
        kCmdClearCacheOf = 7,
        kCmdAddLinkRequest = 8,
        kCmdLinked = 9,
        kCmdReleaseHandle = 10,
        kCmdIntegrate = 11,
        kCmdOutputReady = 12,
        kCmdWaitFence = 13,
        kCmdGenerationSkipped = 14,
    };
    struct Command
    {
        uint32_t type = kCmdNothing;
        uint64_t a = 0, b = 0, c = 0;
    };
    static constexpr int kMaxMaterialsPerUpdate = 40;

    SubstanceProcessingSystem();
    ~SubstanceProcessingSystem() override;

    void Update(bool skipAnimation) override;
    void QueueLink(ProceduralMaterial& material) override;
    void QueueGeneration(ProceduralMaterial& material) override;
    void QueueCacheClear(ProceduralMaterial& material) override;
    void StopRebuilds() override;
    bool IsBusy() const override;
    void SetProcessorUsage(int usage) override;

    int GetPendingOutputRecords() const { return m_PendingOutputRecords.load(); }
    int GetPendingCommands() const { return m_PendingCommands.load(); }
    const Thread& GetThread() const { return m_Thread; }

protected:
    // Thread: has the main thread log "<text> Material(<name>) Error Code
    // (<code>)" attached to the material.
    void ReportError(const char* text, int materialID, uint32_t code);
    // Ends the thread (once): a derived system calls it first in its own
    // destructor, so that no hook runs on a half-destroyed object.
    void StopThread();
    // Thread: links the batch; each request ends linked (holding its
    // LinkedSubstance), broken (flag 0x800) or, for loading behaviour 3,
    // neither.
    virtual void LinkRequests(std::vector<ProceduralMaterialData*>& requests);
    // Thread: the request's outputs by texture instance ID; false when
    // nothing was generated. Buffers are allocated with the Substance label.
    virtual bool GenerateRequest(ProceduralMaterialData& request, std::map<int, OutputTextureBuffer>& outputs);

private:
    static void* ThreadEntry(void* self);
    void ThreadLoop();
    void PushFront(uint32_t type, uint64_t a = 0, uint64_t b = 0, uint64_t c = 0);
    // Thread: pushes under the main-queue lock.
    void LockMainQueue();
    void UnlockMainQueue();
    void PushMainLocked(uint32_t type, uint64_t a = 0, uint64_t b = 0, uint64_t c = 0);
    void ExecuteQueue(std::vector<Command>& queue, bool onThread);
    void ExecuteOnThread(const Command& command);
    void ExecuteOnMain(const Command& command);
    void LinkPending();
    void Generate(ProceduralMaterialData* request);
    void IntegrateFinishedOutputs();
    bool FrontHolds(uint32_t type, int materialID) const;
    ProceduralMaterialData* NewRequest(ProceduralMaterial& material);
    static void FreeCommand(const Command& command);

    Thread m_Thread;
    Semaphore m_WakeThread;
    Semaphore m_WakeWaiter;
    std::atomic<int> m_PendingCommands{0};
    std::atomic<int> m_ThreadBusy{0};
    std::vector<Command> m_FrontQueue;
    std::vector<Command> m_BackQueue;
    std::vector<Command> m_MainQueue;
    std::atomic<int> m_MainQueueLock{0};
    std::atomic<int> m_MainQueueWaiter{0};
    std::atomic<int> m_LinkRequestsQueued{0};
    std::vector<ProceduralMaterialData*> m_PendingLinks;
    struct FinishedOutput
    {
        int textureID;
        OutputTextureBuffer buffer;
    };
    std::map<int, std::vector<FinishedOutput>> m_FinishedOutputs;
    std::atomic<int> m_PendingOutputRecords{0};
    std::atomic<int> m_PendingFences{0};
    std::atomic<int> m_Accepting{1};
    std::atomic<bool> m_Quit{false};
};

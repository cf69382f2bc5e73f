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
#include <set>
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
        // Ours: a handle's texture-input users forgotten on the thread are
        // erased on the main thread, which owns the map.
        kCmdForgetTextureInputUsers = 15,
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
    void RemoveTextureInputUser(void* handle, int materialID) override;
    // Main thread while the thread runs a batch: released by the thread
    // after it; otherwise at once.
    void ReleaseHandleDeferred(void* handle) override;
    // Any thread: the handle's texture-input users go (on the main thread)
    // and the link stops being the active one.
    void ForgetLinkedSubstance(LinkedSubstance& linked) override;
    const std::map<void*, std::set<int>>& GetTextureInputUsers() const { return m_TextureInputUsers; }
    int GetPendingFences() const { return m_PendingFences.load(); }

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
    // After StopThread: every queued command is dropped, what it owns freed
    // (a derived system calls it while its kit can still release handles).
    void DiscardQueuedCommands();
    // Thread: has the main thread fill the image from the texture (opaque
    // red when its pixels cannot be had) and blocks until it has.
    void RequestTextureInput(int materialID, int textureID, Image* image);
    // Thread: the handle has used the material's texture inputs.
    void AddTextureInputUser(void* handle, int materialID);
    // The link whose memory budget is raised for generation, or null.
    std::atomic<LinkedSubstance*> m_ActiveLinkedSubstance{nullptr};
    // Releases a kit handle (thread, or main thread while it is idle).
    virtual void ReleaseKitHandle(void* handle);
    // Thread: puts the request's link back to its configured budget.
    virtual void ResetBudget(ProceduralMaterialData& request);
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
    // Returns how many materials were integrated.
    int IntegrateFinishedOutputs();
    // Main thread: the thread's texture-input and fence requests.
    void ServeTextureInput();
    void ServeFence();
    // Thread: blocks on the waiter semaphore until the flag is 0.
    void WaitForMain(std::atomic<int>& pending);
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
    // The texture-input hand-over: 1 asked, 2 being served, 0 done.
    int m_TextureInputMaterial = 0;
    int m_TextureInputTexture = 0;
    Image* m_TextureInputImage = nullptr;
    std::atomic<int> m_TextureInputPending{0};
    // A fence the thread waits for: the main thread waits on the device
    // (whose fence calls are the main thread's) and then releases it.
    uint32_t m_FenceToWait = 0;
    std::atomic<int> m_FencePending{0};
    std::map<void*, std::set<int>> m_TextureInputUsers;
};

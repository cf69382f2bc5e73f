/*
 * Runs substance linking and texture generation on a low-priority worker thread and feeds the
 * results back to the main thread. The main thread fills a front queue, and Update swaps it with
 * the back queue once the worker is idle; answers return through a main queue guarded by an atomic
 * lock. A material is linked first, its link answer queues a generation, and the finished pixels
 * are uploaded a few materials per Update, followed by a GPU fence. The worker may block on the
 * main thread for texture inputs and fences, so Update has to keep running until shutdown.
 */
#include "Runtime/ProceduralMaterials/SubstanceProcessing.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/ProceduralMaterials/ProceduralMaterial.h"

#include <algorithm>

namespace
{
// Commands carry pointers as 64-bit integers; this and Argument are the two halves of that round
// trip.
ProceduralMaterialData* RequestOf(uint64_t argument)
{
    return reinterpret_cast<ProceduralMaterialData*>(uintptr_t(argument));
}

uint64_t Argument(const void* pointer)
{
    return uint64_t(uintptr_t(pointer));
}

void DestroyRequest(ProceduralMaterialData* request)
{
    QUELT_DELETE(request, kMemSubstance);
}

// Frees the pixels only. The struct around them may sit in a map or in its own heap block, so the
// caller disposes of that.
void FreeBuffer(OutputTextureBuffer& buffer)
{
    QUELT_FREE(kMemSubstance, buffer.pixels);
    buffer.pixels = nullptr;
}
} // namespace

SubstanceProcessingSystem::SubstanceProcessingSystem()
{
    m_Thread.SetName("QueltSubstanceThread");
    m_Thread.Run(&ThreadEntry, this);
    m_Thread.SetPriority(kLowPriority);
}

// Raises m_Quit before any signal, so that whichever wait the worker wakes from, it sees the flag
// and leaves. Both semaphores are signalled because the worker may be idle in ThreadLoop or
// blocked in WaitForMain or LockMainQueue. The exchange makes a second call, such as the
// destructor's after an explicit stop, return at once.
void SubstanceProcessingSystem::StopThread()
{
    if (m_Quit.exchange(true))
        return;
    m_Thread.SignalQuit();
    m_WakeThread.Signal();
    m_WakeWaiter.Signal();
    m_Thread.WaitForExit();
}

SubstanceProcessingSystem::~SubstanceProcessingSystem()
{
    // The thread has to be joined first: the discard walks the queues and m_PendingLinks without
    // taking a lock.
    StopThread();
    DiscardQueuedCommands();
}

void SubstanceProcessingSystem::DiscardQueuedCommands()
{
    // Commands still queued are dropped unexecuted; what they own is freed.
    for (std::vector<Command>* queue : {&m_FrontQueue, &m_BackQueue, &m_MainQueue})
    {
        std::vector<Command> commands;
        commands.swap(*queue);
        for (const Command& command : commands)
        {
            // FreeCommand treats a handle as a plain value, so the one release command that owns
            // its handle is dealt with here.
            if (command.type == kCmdReleaseHandle)
                ReleaseKitHandle(reinterpret_cast<void*>(uintptr_t(command.a)));
            FreeCommand(command);
        }
    }
    // Requests already moved here by kCmdAddLinkRequest are no longer in any queue, so the loop
    // above does not reach them.
    std::vector<ProceduralMaterialData*> links;
    links.swap(m_PendingLinks);
    for (ProceduralMaterialData* request : links)
        DestroyRequest(request);
    for (auto& entry : m_FinishedOutputs)
        for (FinishedOutput& record : entry.second)
            FreeBuffer(record.buffer);
    m_FinishedOutputs.clear();
    m_TextureInputUsers.clear();
}

// Frees what a command owns without running it. The type decides which operand is the pointer:
// requests travel in a, output buffers and error texts in c. A new command type that owns memory
// needs a case here, or its memory leaks at shutdown.
void SubstanceProcessingSystem::FreeCommand(const Command& command)
{
    switch (command.type)
    {
    case kCmdResetBudget:
    case kCmdGenerate:
    case kCmdAddLinkRequest:
    case kCmdLinked:
    case kCmdIntegrate:
        DestroyRequest(RequestOf(command.a));
        break;
    case kCmdOutputReady:
    {
        OutputTextureBuffer* buffer = reinterpret_cast<OutputTextureBuffer*>(uintptr_t(command.c));
        FreeBuffer(*buffer);
        QUELT_DELETE(buffer, kMemSubstance);
        break;
    }
    case kCmdReportError:
        QUELT_DELETE(reinterpret_cast<QueltStr*>(uintptr_t(command.c)), kMemSubstance);
        break;
    default:
        break;
    }
}

// Copies the text to the heap, so the caller's string need not outlive the call; ExecuteOnMain
// prints the copy and deletes it. Null text becomes an empty message.
void SubstanceProcessingSystem::ReportError(const char* text, int materialID, uint32_t code)
{
    QueltStr* message = QUELT_NEW(QueltStr, kMemSubstance)(text != nullptr ? text : "");
    LockMainQueue();
    // The ID passes through uint32_t so that a negative one is not sign-extended: -5 is stored as
    // 0xFFFFFFFB, and the int cast on the receiving side gives -5 again.
    PushMainLocked(kCmdReportError, uint64_t(uint32_t(materialID)), code, Argument(message));
    UnlockMainQueue();
}

void SubstanceProcessingSystem::AddTextureInputUser(void* handle, int materialID)
{
    LockMainQueue();
    PushMainLocked(kCmdAddTextureInputUser, Argument(handle), uint64_t(uint32_t(materialID)));
    UnlockMainQueue();
}

void SubstanceProcessingSystem::WaitForMain(std::atomic<int>& pending)
{
    // The waiter semaphore also wakes the main-queue lock's waiter: a stale
    // signal only makes another round.
    while (pending.load() != 0 && !m_Quit.load())
        m_WakeWaiter.WaitForSignal();
}

// Blocks the calling thread until ServeTextureInput has filled the image on the main thread. The
// image must stay valid for the whole wait. The wait also ends on shutdown, in which case the
// image may not have been filled.
void SubstanceProcessingSystem::RequestTextureInput(int materialID, int textureID, Image* image)
{
    if (image == nullptr)
        return;
    m_TextureInputMaterial = materialID;
    m_TextureInputTexture = textureID;
    m_TextureInputImage = image;
    // Stored last: once the flag is 1 the main thread may read the three fields above.
    m_TextureInputPending.store(1);
    WaitForMain(m_TextureInputPending);
}

void SubstanceProcessingSystem::ReleaseKitHandle(void*) {}

void SubstanceProcessingSystem::ResetBudget(ProceduralMaterialData&) {}

void* SubstanceProcessingSystem::ThreadEntry(void* self)
{
    static_cast<SubstanceProcessingSystem*>(self)->ThreadLoop();
    return nullptr;
}

void SubstanceProcessingSystem::ThreadLoop()
{
    while (!m_Quit.load())
    {
        m_WakeThread.WaitForSignal();
        // StopThread signals the same semaphore, so a wake-up does not by itself mean there is a
        // batch to run.
        if (m_Quit.load())
            break;
        ExecuteQueue(m_BackQueue, true);
        // Cleared only after ExecuteQueue has emptied the back queue. From here on Update may swap
        // the queues, and the front side then receives an empty vector.
        m_ThreadBusy.store(0);
    }
}

// ---- Queues ----

void SubstanceProcessingSystem::PushFront(uint32_t type, uint64_t a, uint64_t b, uint64_t c)
{
    m_FrontQueue.push_back(Command{type, a, b, c});
    m_PendingCommands.fetch_add(1);
}

// Takes the lock by moving it from 0 to 1, sleeping on the waiter semaphore while another thread
// holds it. Update does the waking, since UnlockMainQueue signals nobody; a waiter that registers
// just after Update has looked is woken by a later Update. Update itself only tries the lock, so
// the main thread does not sleep there.
void SubstanceProcessingSystem::LockMainQueue()
{
    int expected = 0;
    while (!m_MainQueueLock.compare_exchange_strong(expected, 1))
    {
        m_MainQueueWaiter.store(1);
        m_WakeWaiter.WaitForSignal();
        // A failed exchange writes the value it found into expected, so it has to be reset or the
        // next round would compare against 1.
        expected = 0;
        if (m_Quit.load())
        {
            // The system is going: take the lock for the last pushes.
            m_MainQueueLock.store(1);
            return;
        }
    }
}

void SubstanceProcessingSystem::UnlockMainQueue()
{
    m_MainQueueLock.store(0);
}

// The caller must hold the main queue lock. Pushing several commands under one lock makes Update
// receive them together and in order.
void SubstanceProcessingSystem::PushMainLocked(uint32_t type, uint64_t a, uint64_t b, uint64_t c)
{
    m_MainQueue.push_back(Command{type, a, b, c});
    m_PendingCommands.fetch_add(1);
}

void SubstanceProcessingSystem::ExecuteQueue(std::vector<Command>& queue, bool onThread)
{
    for (size_t i = 0; i < queue.size(); ++i)
    {
        const Command command = queue[i];
        if (onThread)
            ExecuteOnThread(command);
        else
            ExecuteOnMain(command);
        // Counted down after the command has run, so any follow-up it pushed is already counted
        // and IsBusy sees no gap between the stages.
        m_PendingCommands.fetch_sub(1);
    }
    // A burst does not keep its memory.
    if (queue.size() > 32)
        std::vector<Command>().swap(queue);
    else
        queue.clear();
}

// Looks only at commands not yet handed to the worker; a request in the running batch is not
// found, so a newer one can be queued behind it. The type must be one whose a operand is a
// request, because a match on type is followed by a dereference.
bool SubstanceProcessingSystem::FrontHolds(uint32_t type, int materialID) const
{
    for (const Command& command : m_FrontQueue)
        if (command.type == type && RequestOf(command.a)->materialInstanceID == materialID)
            return true;
    return false;
}

// Gives the worker its own copy of the material's data, so it does not have to read the live
// object. The command that carries the request owns it.
ProceduralMaterialData* SubstanceProcessingSystem::NewRequest(ProceduralMaterial& material)
{
    ProceduralMaterialData* request = QUELT_NEW(ProceduralMaterialData, kMemSubstance)();
    material.CopyDataTo(*request);
    return request;
}

// ---- Main thread ----

void SubstanceProcessingSystem::QueueLink(ProceduralMaterial& material)
{
    if (material.HasFlag(kProceduralBroken) || material.GetData().linked != nullptr)
        return;
    if (FrontHolds(kCmdAddLinkRequest, material.GetInstanceID()))
        return;
    PushFront(kCmdAddLinkRequest, Argument(NewRequest(material)));
    // Update turns any number of these into a single kCmdLinkPending, so that the requests are
    // linked as one batch.
    m_LinkRequestsQueued.fetch_add(1);
}

// Queues a generation, or a link first if the material has none yet. Where a request is merged
// into one already queued, the pending count is lowered, since only one generation will come back
// to end it.
void SubstanceProcessingSystem::QueueGeneration(ProceduralMaterial& material)
{
    if (material.HasFlag(kProceduralBroken))
        return;
    if (material.GetData().linked == nullptr)
    {
        const int behavior = material.GetLoadingBehavior();
        // Set before QueueLink makes its request, because LinkPending reads the flag from the
        // request to decide whether a do-nothing material is generated during play.
        if (Quelt::GameObject::IsWorldPlaying() &&
            (behavior == kProceduralDoNothing || behavior == kProceduralDoNothingAndCache))
            material.SetFlags(material.GetFlags() | kProceduralGenerateWhilePlaying);
        // A rebuild asked for before the queued link has run (a script's
        // Start after the load queued it) waits behind it: the one
        // generation the link answer queues, made from the values of its
        // time, ends both counts.
        if (FrontHolds(kCmdAddLinkRequest, material.GetInstanceID()))
        {
            // One count must remain for the generation still to come: a count of 2 drops to 1,
            // while a count of 1 is left alone.
            if (material.GetPendingGenerationCount() > 1)
                material.AddPendingGenerations(-1);
            return;
        }
        QueueLink(material);
        return;
    }
    if (FrontHolds(kCmdGenerate, material.GetInstanceID()))
    {
        // The request already queued, with the values of its time, stands
        // for both.
        material.AddPendingGenerations(-1);
        return;
    }
    PushFront(kCmdGenerate, Argument(NewRequest(material)));
}

// Drops the cached input images of this material and of every live material registered for the
// same handle, then queues one budget reset per linked substance. An unlinked material is passed
// on to QueueGeneration instead.
void SubstanceProcessingSystem::QueueCacheClear(ProceduralMaterial& material)
{
    if (material.HasFlag(kProceduralBroken))
        return;
    if (material.GetData().linked == nullptr)
    {
        QueueGeneration(material);
        return;
    }
    material.GetData().FreeTextureInputImages();
    auto users = m_TextureInputUsers.find(material.GetData().linked->handle);
    if (users != m_TextureInputUsers.end())
        for (int id : users->second)
            if (ProceduralMaterial* user = FindLiveProceduralMaterial(id))
                user->GetData().FreeTextureInputImages();
    for (const Command& command : m_FrontQueue)
        if (command.type == kCmdResetBudget && RequestOf(command.a)->linked == material.GetData().linked)
            return;
    PushFront(kCmdResetBudget, Argument(NewRequest(material)));
}

// Rebuilds stop at once through the flag, but resume only when the worker reaches the queued
// command. Generations queued before this call and not yet started are therefore dropped by
// Generate, while those queued after it run.
void SubstanceProcessingSystem::StopRebuilds()
{
    m_Accepting.store(0);
    PushFront(kCmdResumeRebuilds);
}

void SubstanceProcessingSystem::RemoveTextureInputUser(void* handle, int materialID)
{
    auto it = m_TextureInputUsers.find(handle);
    if (it != m_TextureInputUsers.end())
        it->second.erase(materialID);
}

void SubstanceProcessingSystem::ReleaseHandleDeferred(void* handle)
{
    if (handle == nullptr)
        return;
    // While the worker is running a batch, the handle may still be in use there, so its release
    // waits its turn in the queue. Otherwise it is released on the spot, which includes calls made
    // from the worker itself.
    if (Thread::CurrentThreadIsMainThread() && m_ThreadBusy.load() == 1 && !m_Quit.load())
        PushFront(kCmdReleaseHandle, Argument(handle));
    else
        ReleaseKitHandle(handle);
}

void SubstanceProcessingSystem::ForgetLinkedSubstance(LinkedSubstance& linked)
{
    // Clears the active pointer only if it still names this substance; another one made active
    // meanwhile is left in place.
    LinkedSubstance* expected = &linked;
    m_ActiveLinkedSubstance.compare_exchange_strong(expected, nullptr);
    if (linked.handle == nullptr)
        return;
    if (Thread::CurrentThreadIsMainThread())
        m_TextureInputUsers.erase(linked.handle);
    else
    {
        // The map is the main thread's; the erase goes ahead of any user a
        // later handle at the same address adds, through the same queue.
        LockMainQueue();
        PushMainLocked(kCmdForgetTextureInputUsers, Argument(linked.handle));
        UnlockMainQueue();
    }
}

bool SubstanceProcessingSystem::IsBusy() const
{
    // The three counters follow work through its stages: queued commands, outputs waiting for
    // upload, and fences not yet passed.
    return m_PendingCommands.load() > 0 || m_PendingOutputRecords.load() > 0 || m_PendingFences.load() > 0;
}

void SubstanceProcessingSystem::SetProcessorUsage(int usage)
{
    SubstanceSystem::SetProcessorUsage(usage);
    m_Thread.SetPriority(usage == 2 || usage == 3 ? kNormalPriority : kLowPriority);
}

// The main thread's step. It runs the worker's answers before handing over the front queue, so a
// generation queued by a link answer can leave in the same call.
void SubstanceProcessingSystem::Update(bool skipAnimation)
{
    // Has to go in behind the link requests it covers, since the worker runs commands in order.
    // Three links queued since the last call give one marker.
    if (m_LinkRequestsQueued.exchange(0) > 0)
        PushFront(kCmdLinkPending);
    int expected = 0;
    // If the worker holds the lock, its answers are left for a later call.
    if (m_MainQueueLock.compare_exchange_strong(expected, 1))
    {
        std::vector<Command> commands;
        commands.swap(m_MainQueue);
        UnlockMainQueue();
        expected = 1;
        if (m_MainQueueWaiter.compare_exchange_strong(expected, 0))
            m_WakeWaiter.Signal();
        // Executed outside the lock: integration may queue new work.
        ExecuteQueue(commands, false);
    }
    expected = 0;
    // The worker owns the back queue while m_ThreadBusy is 1; winning the change from 0 to 1 is
    // what permits the swap.
    if (!m_FrontQueue.empty() && m_ThreadBusy.compare_exchange_strong(expected, 1))
    {
        m_FrontQueue.swap(m_BackQueue);
        m_WakeThread.Signal();
    }
    // Served even while the worker is busy, because a worker blocked on either request cannot
    // finish its batch until it is answered.
    ServeTextureInput();
    ServeFence();
    if (!m_Waiting && !skipAnimation && Quelt::GameObject::IsWorldPlaying())
        UpdateAnimatedMaterials();
    // The fence is queued only once no output is left waiting, so uploads spread over several
    // calls share one.
    if (IntegrateFinishedOutputs() > 0 && m_PendingOutputRecords.load() == 0)
    {
        // The thread runs nothing later before the device has taken the
        // uploads made so far.
        m_PendingFences.fetch_add(1);
        // Without a device the fence value is 0, and ServeFence skips the wait but still lets the
        // worker go on.
        const uint32_t fence = IsGfxDeviceCreated() ? GetGfxDevice().InsertCPUFence() : 0;
        PushFront(kCmdWaitFence, fence);
    }
}

void SubstanceProcessingSystem::ServeTextureInput()
{
    // The flag goes from 1 (asked) to 2 (being served) to 0 (done). The worker waits for 0, so the
    // image must be finished before that store.
    int expected = 1;
    if (!m_TextureInputPending.compare_exchange_strong(expected, 2))
        return;
    Image* image = m_TextureInputImage;
    Texture* texture = PPtr<Texture>(m_TextureInputTexture).Get();
    bool filled = texture != nullptr && image != nullptr &&
                  texture->ExtractImageImpl(image, ImageReference::kBlitBilinear, true, 0);
    if (filled)
        image->FlipVertically();
    else
    {
        // A missing texture logs nothing and just gives the red image below. An existing one gets
        // a message chosen by whether it has raw data in memory.
        if (texture != nullptr)
        {
            ProceduralMaterial* material = FindLiveProceduralMaterial(m_TextureInputMaterial);
            const char* name = material != nullptr ? material->GetName() : "";
            const Texture2D* texture2D = dynamic_cast<const Texture2D*>(texture);
            const bool inMemory = texture2D != nullptr && texture2D->GetRawImageDataSize() > 0;
            ErrorStringObject(
                Format(inMemory ? "ProceduralMaterial(%s): Texture input is compressed in undecompressable format, "
                                  "you should switch it to RAW, then reimport the material"
                                : "ProceduralMaterial(%s): Unexpected error (Texture input is not in RAM), try a "
                                  "reimport",
                       name)
                    .c_str(),
                texture->GetInstanceID());
        }
        // The worker continues with an opaque red input rather than with whatever the image held.
        if (image != nullptr)
            image->ClearImage(ColorRGBA32(255, 0, 0, 255), ImageReference::kClearAll);
    }
    m_TextureInputPending.store(0);
    m_WakeWaiter.Signal();
}

void SubstanceProcessingSystem::ServeFence()
{
    int expected = 1;
    if (!m_FencePending.compare_exchange_strong(expected, 2))
        return;
    if (IsGfxDeviceCreated())
        GetGfxDevice().WaitOnCPUFence(m_FenceToWait);
    m_FencePending.store(0);
    m_WakeWaiter.Signal();
}

void SubstanceProcessingSystem::ExecuteOnMain(const Command& command)
{
    switch (command.type)
    {
    case kCmdLinked:
    {
        ProceduralMaterialData* request = RequestOf(command.a);
        // The link result must reach the material before QueueGeneration, which would otherwise
        // find no linked substance and queue another link.
        ProceduralMaterial* material = IntegrateRequest(*request);
        DestroyRequest(request);
        if (material != nullptr)
            QueueGeneration(*material);
        break;
    }
    case kCmdIntegrate:
    {
        ProceduralMaterialData* request = RequestOf(command.a);
        IntegrateRequest(*request);
        DestroyRequest(request);
        break;
    }
    case kCmdOutputReady:
    {
        OutputTextureBuffer* buffer = reinterpret_cast<OutputTextureBuffer*>(uintptr_t(command.c));
        // The struct is copied into the map and the pixels go with it, so only the heap holder is
        // deleted, not the pixels.
        m_FinishedOutputs[int(command.a)].push_back(FinishedOutput{int(command.b), *buffer});
        QUELT_DELETE(buffer, kMemSubstance);
        m_PendingOutputRecords.fetch_add(1);
        break;
    }
    case kCmdReportError:
    {
        QueltStr* message = reinterpret_cast<QueltStr*>(uintptr_t(command.c));
        const int materialID = int(command.a);
        ProceduralMaterial* material = FindLiveProceduralMaterial(materialID);
        ErrorStringObject(Format("%s Material(%s) Error Code (%u)", message->c_str(),
                                 material != nullptr ? material->GetName() : "INVALID", unsigned(command.b))
                              .c_str(),
                          materialID);
        QUELT_DELETE(message, kMemSubstance);
        break;
    }
    case kCmdGenerationSkipped:
        // Ends the count of a request that produced no output. The check keeps the count from
        // going below zero.
        if (ProceduralMaterial* material = FindLiveProceduralMaterial(int(command.a)))
            if (material->GetPendingGenerationCount() > 0)
                material->AddPendingGenerations(-1);
        break;
    case kCmdClearCacheOf:
        if (ProceduralMaterial* material = PPtr<ProceduralMaterial>(int(command.a)).Get())
            QueueCacheClear(*material);
        break;
    case kCmdAddTextureInputUser:
        m_TextureInputUsers[reinterpret_cast<void*>(uintptr_t(command.a))].insert(int(command.b));
        break;
    case kCmdForgetTextureInputUsers:
        m_TextureInputUsers.erase(reinterpret_cast<void*>(uintptr_t(command.a)));
        break;
    default:
        break;
    }
}

// Uploads the finished outputs of at most kMaxMaterialsPerUpdate materials and returns how many it
// handled. All textures of one material are done in the same call, so they do not change in
// separate steps; were the limit 2 with five materials waiting, three would stay for later.
int SubstanceProcessingSystem::IntegrateFinishedOutputs()
{
    int integrated = 0;
    const size_t n = std::min(m_FinishedOutputs.size(), size_t(kMaxMaterialsPerUpdate));
    for (size_t i = 0; i < n; ++i)
    {
        auto entry = m_FinishedOutputs.begin();
        std::vector<FinishedOutput>& records = entry->second;
        ProceduralMaterial* material = FindLiveProceduralMaterial(entry->first);
        for (FinishedOutput& record : records)
        {
            if (material != nullptr)
            {
                Object* object = Object::IDToPointer(record.textureID);
                if (ProceduralTexture* texture = dynamic_cast<ProceduralTexture*>(object))
                    texture->UploadOutput(record.buffer);
            }
            // Freed even if the material or texture has gone, as nothing else owns the pixels by
            // now.
            FreeBuffer(record.buffer);
            m_PendingOutputRecords.fetch_sub(1);
        }
        if (material != nullptr)
        {
            if (material->HasFlag(kProceduralLinked))
            {
                // Clearing the flag together with the decrement means this user is taken off the
                // linked substance only once.
                material->SetFlags(material->GetFlags() & ~uint32_t(kProceduralLinked));
                if (material->GetData().linked != nullptr && material->GetData().linked->users > 0)
                    --material->GetData().linked->users;
            }
            if (material->GetPendingGenerationCount() > 0)
                material->AddPendingGenerations(-1);
        }
        m_FinishedOutputs.erase(entry);
        ++integrated;
    }
    return integrated;
}

// ---- Thread ----

void SubstanceProcessingSystem::ExecuteOnThread(const Command& command)
{
    switch (command.type)
    {
    case kCmdAddLinkRequest:
        m_PendingLinks.push_back(RequestOf(command.a));
        break;
    case kCmdLinkPending:
        LinkPending();
        break;
    case kCmdResumeRebuilds:
        m_Accepting.store(1);
        break;
    case kCmdGenerate:
        Generate(RequestOf(command.a));
        break;
    case kCmdResetBudget:
        ResetBudget(*RequestOf(command.a));
        DestroyRequest(RequestOf(command.a));
        break;
    case kCmdReleaseHandle:
        ReleaseKitHandle(reinterpret_cast<void*>(uintptr_t(command.a)));
        break;
    case kCmdWaitFence:
        // The fence value must be in place before the flag is raised, since ServeFence reads it as
        // soon as it sees 1.
        m_FenceToWait = uint32_t(command.a);
        m_FencePending.store(1);
        WaitForMain(m_FencePending);
        m_PendingFences.fetch_sub(1);
        break;
    default:
        break;
    }
}

// Links all collected requests in one call, then sends each back to the main thread. A request
// that is to be generated returns as kCmdLinked, which queues the generation; the others return as
// a plain integration plus a skipped generation.
void SubstanceProcessingSystem::LinkPending()
{
    if (m_PendingLinks.empty())
        return;
    LinkRequests(m_PendingLinks);
    const bool playing = Quelt::GameObject::IsWorldPlaying();
    for (ProceduralMaterialData* request : m_PendingLinks)
    {
        const int behavior = request->m_LoadingBehavior;
        const bool broken = (request->m_Flags & kProceduralBroken) != 0;
        // During play, a do-nothing material is only linked until a generation has been asked for.
        // Outside play this is false and the behaviour does not hold it back.
        const bool waitsToBeAsked = playing && (request->m_Flags & kProceduralGenerateWhilePlaying) == 0 &&
                                    (behavior == kProceduralDoNothing || behavior == kProceduralDoNothingAndCache);
        // Read before the push: once the lock is released, the main thread may run the command and
        // delete the request.
        const int materialID = request->materialInstanceID;
        LockMainQueue();
        if (broken || waitsToBeAsked || request->linked == nullptr)
        {
            // Taken back without a generation; a count waiting on it ends.
            PushMainLocked(kCmdIntegrate, Argument(request));
            PushMainLocked(kCmdGenerationSkipped, uint64_t(uint32_t(materialID)));
        }
        else
            PushMainLocked(kCmdLinked, Argument(request));
        UnlockMainQueue();
    }
    m_PendingLinks.clear();
}

// Takes over the request. It is either destroyed here or handed back for integration, and each
// path also sends something that ends the material's pending count.
void SubstanceProcessingSystem::Generate(ProceduralMaterialData* request)
{
    const int materialID = request->materialInstanceID;
    if (m_Accepting.load() <= 0)
    {
        // Dropped after StopRebuilds: its material stops waiting for it.
        DestroyRequest(request);
        LockMainQueue();
        PushMainLocked(kCmdGenerationSkipped, uint64_t(uint32_t(materialID)));
        UnlockMainQueue();
        return;
    }
    std::map<int, OutputTextureBuffer> outputs;
    const bool produced = GenerateRequest(*request, outputs);
    // One lock covers the whole answer, so integration comes ahead of the outputs and Update
    // cannot pick up only part of them. A pass with three outputs sends four commands: one
    // kCmdIntegrate and three kCmdOutputReady.
    LockMainQueue();
    PushMainLocked(kCmdIntegrate, Argument(request));
    // A pass that started but delivered nothing still ends its request.
    if (produced && !outputs.empty())
    {
        for (auto& entry : outputs)
        {
            // The heap copy takes over the pixels, which is why the map's entries are not freed on
            // this path.
            OutputTextureBuffer* buffer = QUELT_NEW(OutputTextureBuffer, kMemSubstance)(entry.second);
            PushMainLocked(kCmdOutputReady, uint64_t(uint32_t(materialID)), uint64_t(uint32_t(entry.first)),
                           Argument(buffer));
        }
    }
    else
    {
        // A failed pass may have filled some outputs; no command will carry them, so their pixels
        // are freed here.
        for (auto& entry : outputs)
            FreeBuffer(entry.second);
        PushMainLocked(kCmdGenerationSkipped, uint64_t(uint32_t(materialID)));
    }
    UnlockMainQueue();
}

void SubstanceProcessingSystem::LinkRequests(std::vector<ProceduralMaterialData*>&) {}

bool SubstanceProcessingSystem::GenerateRequest(ProceduralMaterialData&, std::map<int, OutputTextureBuffer>&)
{
    return false;
}

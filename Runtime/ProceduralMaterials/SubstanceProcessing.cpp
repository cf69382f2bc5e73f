#include "Runtime/ProceduralMaterials/SubstanceProcessing.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/ProceduralMaterials/ProceduralMaterial.h"

#include <algorithm>

namespace
{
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
    StopThread();
    // Commands still queued are dropped unexecuted; what they own is freed.
    for (std::vector<Command>* queue : {&m_FrontQueue, &m_BackQueue, &m_MainQueue})
        for (const Command& command : *queue)
            FreeCommand(command);
    for (ProceduralMaterialData* request : m_PendingLinks)
        DestroyRequest(request);
    for (auto& entry : m_FinishedOutputs)
        for (FinishedOutput& record : entry.second)
            FreeBuffer(record.buffer);
}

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

void SubstanceProcessingSystem::ReportError(const char* text, int materialID, uint32_t code)
{
    QueltStr* message = QUELT_NEW(QueltStr, kMemSubstance)(text != nullptr ? text : "");
    LockMainQueue();
    PushMainLocked(kCmdReportError, uint64_t(uint32_t(materialID)), code, Argument(message));
    UnlockMainQueue();
}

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
        if (m_Quit.load())
            break;
        ExecuteQueue(m_BackQueue, true);
        m_ThreadBusy.store(0);
    }
}

// ---- Queues ----

void SubstanceProcessingSystem::PushFront(uint32_t type, uint64_t a, uint64_t b, uint64_t c)
{
    m_FrontQueue.push_back(Command{type, a, b, c});
    m_PendingCommands.fetch_add(1);
}

void SubstanceProcessingSystem::LockMainQueue()
{
    int expected = 0;
    while (!m_MainQueueLock.compare_exchange_strong(expected, 1))
    {
        m_MainQueueWaiter.store(1);
        m_WakeWaiter.WaitForSignal();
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
        m_PendingCommands.fetch_sub(1);
    }
    // A burst does not keep its memory.
    if (queue.size() > 32)
        std::vector<Command>().swap(queue);
    else
        queue.clear();
}

bool SubstanceProcessingSystem::FrontHolds(uint32_t type, int materialID) const
{
    for (const Command& command : m_FrontQueue)
        if (command.type == type && RequestOf(command.a)->materialInstanceID == materialID)
            return true;
    return false;
}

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
    m_LinkRequestsQueued.fetch_add(1);
}

void SubstanceProcessingSystem::QueueGeneration(ProceduralMaterial& material)
{
    if (material.HasFlag(kProceduralBroken))
        return;
    if (material.GetData().linked == nullptr)
    {
        const int behavior = material.GetLoadingBehavior();
        if (Quelt::GameObject::IsWorldPlaying() &&
            (behavior == kProceduralDoNothing || behavior == kProceduralDoNothingAndCache))
            material.SetFlags(material.GetFlags() | kProceduralGenerateWhilePlaying);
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
    for (const Command& command : m_FrontQueue)
        if (command.type == kCmdResetBudget && RequestOf(command.a)->linked == material.GetData().linked)
            return;
    PushFront(kCmdResetBudget, Argument(NewRequest(material)));
}

void SubstanceProcessingSystem::StopRebuilds()
{
    m_Accepting.store(0);
    PushFront(kCmdResumeRebuilds);
}

bool SubstanceProcessingSystem::IsBusy() const
{
    return m_PendingCommands.load() > 0 || m_PendingOutputRecords.load() > 0 || m_PendingFences.load() > 0;
}

void SubstanceProcessingSystem::SetProcessorUsage(int usage)
{
    SubstanceSystem::SetProcessorUsage(usage);
    m_Thread.SetPriority(usage == 2 || usage == 3 ? kNormalPriority : kLowPriority);
}

void SubstanceProcessingSystem::Update(bool skipAnimation)
{
    if (m_LinkRequestsQueued.exchange(0) > 0)
        PushFront(kCmdLinkPending);
    int expected = 0;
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
    if (!m_FrontQueue.empty() && m_ThreadBusy.compare_exchange_strong(expected, 1))
    {
        m_FrontQueue.swap(m_BackQueue);
        m_WakeThread.Signal();
    }
    if (!m_Waiting && !skipAnimation && Quelt::GameObject::IsWorldPlaying())
        UpdateAnimatedMaterials();
    IntegrateFinishedOutputs();
}

void SubstanceProcessingSystem::ExecuteOnMain(const Command& command)
{
    switch (command.type)
    {
    case kCmdLinked:
    {
        ProceduralMaterialData* request = RequestOf(command.a);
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
        if (ProceduralMaterial* material = FindLiveProceduralMaterial(int(command.a)))
            if (material->GetPendingGenerationCount() > 0)
                material->AddPendingGenerations(-1);
        break;
    case kCmdClearCacheOf:
        if (ProceduralMaterial* material = PPtr<ProceduralMaterial>(int(command.a)).Get())
            QueueCacheClear(*material);
        break;
    default:
        break;
    }
}

void SubstanceProcessingSystem::IntegrateFinishedOutputs()
{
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
            FreeBuffer(record.buffer);
            m_PendingOutputRecords.fetch_sub(1);
        }
        if (material != nullptr)
        {
            if (material->HasFlag(kProceduralLinked))
            {
                material->SetFlags(material->GetFlags() & ~uint32_t(kProceduralLinked));
                if (material->GetData().linked != nullptr && material->GetData().linked->users > 0)
                    --material->GetData().linked->users;
            }
            if (material->GetPendingGenerationCount() > 0)
                material->AddPendingGenerations(-1);
        }
        m_FinishedOutputs.erase(entry);
    }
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
        DestroyRequest(RequestOf(command.a));
        break;
    default:
        break;
    }
}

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
        const bool waitsToBeAsked = playing && (request->m_Flags & kProceduralGenerateWhilePlaying) == 0 &&
                                    (behavior == kProceduralDoNothing || behavior == kProceduralDoNothingAndCache);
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
    LockMainQueue();
    PushMainLocked(kCmdIntegrate, Argument(request));
    // A pass that started but delivered nothing still ends its request.
    if (produced && !outputs.empty())
    {
        for (auto& entry : outputs)
        {
            OutputTextureBuffer* buffer = QUELT_NEW(OutputTextureBuffer, kMemSubstance)(entry.second);
            PushMainLocked(kCmdOutputReady, uint64_t(uint32_t(materialID)), uint64_t(uint32_t(entry.first)),
                           Argument(buffer));
        }
    }
    else
    {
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

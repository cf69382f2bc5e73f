/*
 * Holds the globally installed system and implements the base behaviour, which needs no thread and
 * no kit. Queue calls store a copy of the material's data, and Update hands each copy back and
 * ends the material's wait. The two wait functions call the virtual Update until the work is gone,
 * so they serve a threaded system as well. Materials are remembered by instance ID and looked up
 * again at each use, so one destroyed in between is skipped.
 */
#include "Runtime/ProceduralMaterials/SubstanceSystem.h"

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/ProceduralMaterials/ProceduralMaterial.h"

#include <algorithm>
#include <atomic>

namespace
{
// Read by the processing thread when a request copy lets go of the last
// reference of a link.
std::atomic<SubstanceSystem*> gSubstanceSystem{nullptr};

} // namespace

// Gives null for ID 0, for an object that is gone and for one of another class; the class check is
// what makes the cast valid.
ProceduralMaterial* FindLiveProceduralMaterial(int instanceID)
{
    Object* object = instanceID != 0 ? Object::IDToPointer(instanceID) : nullptr;
    return object != nullptr && object->GetClassID() == ClassID(ProceduralMaterial)
               ? static_cast<ProceduralMaterial*>(object)
               : nullptr;
}

SubstanceSystem* GetSubstanceSystem()
{
    // Pairs with the exchange in SetSubstanceSystem, so a thread that reads the pointer also sees
    // the system fully constructed.
    return gSubstanceSystem.load(std::memory_order_acquire);
}

// Takes no ownership: the caller keeps both the new system and the returned one, and can put the
// latter back later.
SubstanceSystem* SetSubstanceSystem(SubstanceSystem* system)
{
    SubstanceSystem* previous = gSubstanceSystem.exchange(system, std::memory_order_acq_rel);
    SetProceduralMaterialSystem(system);
    return previous;
}

SubstanceSystem::SubstanceSystem() {}

SubstanceSystem::~SubstanceSystem() {}

// A link and a generation for the same material count as different requests, so one does not block
// the other.
bool SubstanceSystem::HasQueued(int materialID, bool generation) const
{
    for (const Request& request : m_Queued)
        if (request.data.materialInstanceID == materialID && request.generation == generation)
            return true;
    return false;
}

void SubstanceSystem::QueueLink(ProceduralMaterial& material)
{
    if (material.HasFlag(kProceduralBroken) || material.GetData().linked != nullptr)
        return;
    if (HasQueued(material.GetInstanceID(), false))
        return;
    m_Queued.emplace_back();
    material.CopyDataTo(m_Queued.back().data);
}

// An unlinked material gets a link request instead, and its pending count stays up until that
// request ends.
void SubstanceSystem::QueueGeneration(ProceduralMaterial& material)
{
    if (material.HasFlag(kProceduralBroken))
        return;
    if (material.GetData().linked == nullptr)
    {
        const int behavior = material.GetLoadingBehavior();
        // The flag goes on before QueueLink copies the material's data.
        if (Quelt::GameObject::IsWorldPlaying() &&
            (behavior == kProceduralDoNothing || behavior == kProceduralDoNothingAndCache))
            material.SetFlags(material.GetFlags() | kProceduralGenerateWhilePlaying);
        QueueLink(material);
        return;
    }
    // Two rebuilds before an update bring the count to 2 with one request queued; taking one off
    // returns it to 1.
    if (HasQueued(material.GetInstanceID(), true))
    {
        // The request already queued stands for both.
        material.AddPendingGenerations(-1);
        return;
    }
    m_Queued.emplace_back();
    m_Queued.back().generation = true;
    material.CopyDataTo(m_Queued.back().data);
}

void SubstanceSystem::QueueCacheClear(ProceduralMaterial& material)
{
    if (material.HasFlag(kProceduralBroken))
        return;
    if (material.GetData().linked == nullptr)
        QueueGeneration(material);
    else
        material.GetData().FreeTextureInputImages();
}

void SubstanceSystem::StopRebuilds()
{
    // Queued generations are dropped; their materials stop waiting for them.
    std::vector<Request> kept;
    // Link requests survive in their order. Since duplicates were merged when queued, each dropped
    // generation stands for one count.
    for (Request& request : m_Queued)
    {
        if (!request.generation)
        {
            kept.push_back(std::move(request));
            continue;
        }
        if (ProceduralMaterial* material = FindLiveProceduralMaterial(request.data.materialInstanceID))
            material->AddPendingGenerations(-1);
    }
    m_Queued.swap(kept);
}

bool SubstanceSystem::IsBusy() const
{
    return !m_Queued.empty();
}

ProceduralMaterial* SubstanceSystem::IntegrateRequest(const ProceduralMaterialData& request)
{
    ProceduralMaterial* material = FindLiveProceduralMaterial(request.materialInstanceID);
    if (material != nullptr)
        material->IntegrateResult(request);
    return material;
}

void SubstanceSystem::Update(bool skipAnimation)
{
    // Without a kit every request ends here, its outputs unchanged: the
    // copy goes back and the material stops waiting.
    std::vector<Request> requests;
    // Emptied before the loop, so anything queued while results are integrated waits for the next
    // update and cannot disturb the iteration.
    requests.swap(m_Queued);
    for (const Request& request : requests)
    {
        if (ProceduralMaterial* material = IntegrateRequest(request.data))
            material->SetPendingGenerationCount(0);
    }
    // Animation pauses during a wait, as it could queue new work each round and keep WaitForAll
    // from ending.
    if (!m_Waiting && !skipAnimation && Quelt::GameObject::IsWorldPlaying())
        UpdateAnimatedMaterials();
}

void SubstanceSystem::UpdateAnimatedMaterials()
{
    if (m_AnimatedMaterials.empty())
        return;
    Object* timeManager = GetManagerPtrFromContext(ManagerContext::kTimeManager);
    const float time = timeManager != nullptr ? float(static_cast<TimeManager*>(timeManager)->GetCurTime()) : 0.0f;
    for (size_t i = 0; i < m_AnimatedMaterials.size();)
    {
        ProceduralMaterial* material = PPtr<ProceduralMaterial>(m_AnimatedMaterials[i]).Get();
        if (material == nullptr)
        {
            // The next entry moves into this slot, so the index stays: with 4, 5, 6 and 5 gone,
            // index 1 then holds 6.
            m_AnimatedMaterials.erase(m_AnimatedMaterials.begin() + std::ptrdiff_t(i));
            continue;
        }
        material->UpdateAnimation(time);
        ++i;
    }
}

void SubstanceSystem::WaitForAll()
{
    m_Waiting = true;
    while (IsBusy())
    {
        Update(false);
        // Asked again so that no sleep follows the update that finished the work.
        if (IsBusy())
            Thread::Sleep(0.001);
    }
    m_Waiting = false;
}

void SubstanceSystem::WaitForMaterial(ProceduralMaterial& material)
{
    // Only the ID is used from here on, because the material may be destroyed during an update.
    const int id = material.GetInstanceID();
    m_Waiting = true;
    // A material that is gone, or whose requests all ended, waits no more.
    while (ProceduralMaterial* live = FindLiveProceduralMaterial(id))
    {
        if (live->GetPendingGenerationCount() == 0)
            break;
        if (!IsBusy())
        {
            // Nothing left that could end the count: it stood for nothing.
            live->SetPendingGenerationCount(0);
            break;
        }
        Update(false);
        Thread::Sleep(0.001);
    }
    m_Waiting = false;
}

// The base has no thread and no kit handles, so this and the next two have nothing to do.
void SubstanceSystem::RemoveTextureInputUser(void*, int) {}

void SubstanceSystem::ReleaseHandleDeferred(void*) {}

void SubstanceSystem::ForgetLinkedSubstance(LinkedSubstance&) {}

void SubstanceSystem::SetInputValue(ProceduralMaterial& material, SubstanceInput& input, const SubstanceValue& value)
{
    if (material.HasFlag(kProceduralBroken))
        return;
    material.ApplyInputValue(input, value);
}

void SubstanceSystem::AddAnimatedMaterial(ProceduralMaterial& material)
{
    if (!material.HasFlag(kProceduralAnimated))
        return;
    // Stored as an ID and at most once, so a material is animated once per update and a destroyed
    // one drops out in UpdateAnimatedMaterials.
    const int id = material.GetInstanceID();
    if (std::find(m_AnimatedMaterials.begin(), m_AnimatedMaterials.end(), id) == m_AnimatedMaterials.end())
        m_AnimatedMaterials.push_back(id);
}

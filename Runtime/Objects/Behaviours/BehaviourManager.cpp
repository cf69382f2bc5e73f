#include "Runtime/Objects/Behaviours/BehaviourManager.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <cstdint>

namespace
{
BaseBehaviourManager* gBehaviourManager = nullptr;
BaseBehaviourManager* gFixedBehaviourManager = nullptr;
BaseBehaviourManager* gLateBehaviourManager = nullptr;
BaseBehaviourManager* gUpdateManager = nullptr;

template <class T> void DestroyManager(BaseBehaviourManager*& manager)
{
    if (manager != nullptr)
        QUELT_DELETE(static_cast<T*>(manager), kMemNewDelete);
    manager = nullptr;
}
} // namespace

BaseBehaviourManager::~BaseBehaviourManager()
{
    for (ListsByOrder::iterator it = m_Lists.begin(); it != m_Lists.end(); ++it)
        QUELT_DELETE(it->second, kMemNewDelete);
}

void BaseBehaviourManager::AddBehaviour(BehaviourListNode& node, int executionOrder)
{
    // The entry and its lists come on first use of an order and stay.
    Lists*& lists = m_Lists[executionOrder];
    if (lists == nullptr)
        lists = QUELT_NEW(Lists, kMemNewDelete)();
    lists->pending.push_back(node);
}

void BaseBehaviourManager::RemoveBehaviour(BehaviourListNode& node)
{
    node.RemoveFromList();
}

void BaseBehaviourManager::IntegrateLists()
{
    for (ListsByOrder::iterator it = m_Lists.begin(); it != m_Lists.end(); ++it)
    {
        Lists* lists = it->second;
        if (lists != nullptr)
            lists->active.append(lists->pending);
    }
}

namespace
{
// GCC's dead-code pass removes a __builtin_prefetch that sits under a
// condition and has no other effect, which is every hint below; on x86 the
// hint is an instruction it must keep. The address is an integer in a
// register: no dereference or pointer arithmetic, so a null object is fine.
inline void BehaviourListPrefetch(const void* object, uintptr_t offset = 0)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(object) + offset;
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetcht0 (%0)" : : "r"(address));
#else
    __builtin_prefetch(reinterpret_cast<const void*>(address));
#endif
}

// Behaviours, their game objects and their managed instances lie apart in
// memory, and the list can only be followed one node at a time: a walk that
// found each next address in the node before would wait on one cold load per
// behaviour. So each walk writes down, step by step, the addresses it met
// (the list's hints), and the next walk fetches them kFetchDistance steps
// ahead, independently of one another: the lists change rarely between
// frames, and a stale hint costs only a useless fetch. Near the front, the
// live nodes are also fetched a stage per step (the node after next; the
// next behaviour's object; that one's game object and instance), which
// covers the steps the hints missed. A call reads the first two lines of
// the behaviour and, of its game object, only the line of the active state;
// the script's Update then most often reads its transform (the game
// object's component list, the transform's wrapper and pose), which the
// hints fetch too: with 100,000 behaviours those lines were most of the
// frame's waiting. Only reads; the lists are not changed.
const size_t kFetchDistance = 16;
// Below this many nodes what a walk reads stays in the caches from frame to
// frame, and writing and fetching the hints would only cost. The next nodes
// are still fetched a step or two ahead: on a heap that other objects share
// (10,000 behaviours made after 100,000 game objects) that took a tenth off
// the walk, against a twentieth it costs when everything is in the caches.
const size_t kHintedLength = 16384;

inline void FetchAhead(BehaviourList& waiting)
{
    BehaviourList::iterator next = waiting.begin();
    if (next == waiting.end())
        return;
    // Its object was fetched one step ago.
    const Behaviour* nextBehaviour = next->GetData();
    if (const Quelt::GameObject* gameObject = nextBehaviour->GetGameObjectPtr())
        BehaviourListPrefetch(gameObject->GetActiveStateAddress());
    BehaviourListPrefetch(nextBehaviour->GetCachedScriptingObject());
    BehaviourList::iterator after = next;
    ++after;
    if (after == waiting.end())
        return;
    BehaviourListPrefetch(after->GetData());
    BehaviourListPrefetch(after->GetData(), 64);
    BehaviourList::iterator third = after;
    ++third;
    // The line of its links and object, which the start of the node may
    // not share.
    if (third != waiting.end())
        BehaviourListPrefetch(&*third, sizeof(void*));
}

template <class Hints> inline void FetchHinted(const Hints& hints, size_t step)
{
    if (step >= hints.size())
        return;
    const auto& hint = hints[step];
    BehaviourListPrefetch(reinterpret_cast<const void*>(hint.node), sizeof(void*));
    BehaviourListPrefetch(reinterpret_cast<const void*>(hint.behaviour));
    BehaviourListPrefetch(reinterpret_cast<const void*>(hint.behaviour), 64);
    if (hint.activeState != 0)
        BehaviourListPrefetch(reinterpret_cast<const void*>(hint.activeState));
    if (hint.instance != 0)
        BehaviourListPrefetch(reinterpret_cast<const void*>(hint.instance));
    if (hint.gameObject != 0)
        BehaviourListPrefetch(reinterpret_cast<const void*>(hint.gameObject));
    if (hint.components != 0)
        BehaviourListPrefetch(reinterpret_cast<const void*>(hint.components));
    if (hint.transform != 0)
    {
        for (uintptr_t line = hint.transform & ~uintptr_t(63); line <= hint.transformParent; line += 64)
            BehaviourListPrefetch(reinterpret_cast<const void*>(line));
    }
    if (hint.transformWrapper != 0)
        BehaviourListPrefetch(reinterpret_cast<const void*>(hint.transformWrapper));
}

// The hint of one step, read before the call (which may destroy the
// behaviour). The lines it reads were fetched from the last walk's hint.
inline BehaviourWalkHint MakeStepHint(const BehaviourListNode& node, const Behaviour& behaviour)
{
    BehaviourWalkHint hint = {reinterpret_cast<uintptr_t>(&node),
                              reinterpret_cast<uintptr_t>(&behaviour),
                              0,
                              reinterpret_cast<uintptr_t>(behaviour.GetCachedScriptingObject()),
                              0,
                              0,
                              0,
                              0,
                              0};
    const Quelt::GameObject* gameObject = behaviour.GetGameObjectPtr();
    if (gameObject == nullptr)
        return hint;
    hint.activeState = reinterpret_cast<uintptr_t>(gameObject->GetActiveStateAddress());
    hint.gameObject = reinterpret_cast<uintptr_t>(gameObject);
    hint.components = reinterpret_cast<uintptr_t>(gameObject->GetComponentContainerInternal().data());
    if (Transform* transform = static_cast<Transform*>(gameObject->QueryComponentTransformPtr()))
    {
        hint.transform = reinterpret_cast<uintptr_t>(transform);
        hint.transformParent = reinterpret_cast<uintptr_t>(&transform->GetParentPtrInternal());
        hint.transformWrapper = reinterpret_cast<uintptr_t>(transform->GetCachedScriptingObject());
    }
    return hint;
}
} // namespace

template <void (Behaviour::*Call)()> void BaseBehaviourManager::CommonTick()
{
    IntegrateLists();

    // Map iterators survive insertion: an order first used during the walk is
    // visited when it comes later, with only pending nodes, so nothing runs.
    for (ListsByOrder::iterator it = m_Lists.begin(); it != m_Lists.end(); ++it)
    {
        Lists* lists = it->second;
        if (lists == nullptr)
            continue;

        // Nodes still waiting sit in a list of their own, so a node removed
        // from inside a call (whichever list holds it) simply drops out, and
        // one added goes to the pending list for the next tick.
        BehaviourList waiting;
        waiting.append(lists->active);
        const bool hinted = lists->lastLength >= kHintedLength;
        if (!hinted)
            lists->hints.clear();
        size_t step = 0;
        while (!waiting.empty())
        {
            BehaviourListNode& node = waiting.front();
            lists->active.push_back(node);
            FetchAhead(waiting);
            if (!hinted)
            {
                ++step;
                (node.GetData()->*Call)();
                continue;
            }
            FetchHinted(lists->hints, step + kFetchDistance);
            Behaviour* behaviour = node.GetData();
            const Lists::StepHint hint = MakeStepHint(node, *behaviour);
            if (step < lists->hints.size())
                lists->hints[step] = hint;
            else
                lists->hints.push_back(hint);
            ++step;
            (behaviour->*Call)();
        }
        if (step < lists->hints.size())
            lists->hints.resize(step);
        lists->lastLength = step;
    }
}

void UpdateTickManager::Tick()
{
    CommonTick<&Behaviour::Update>();
}

void FixedUpdateTickManager::Tick()
{
    CommonTick<&Behaviour::FixedUpdate>();
}

void LateUpdateTickManager::Tick()
{
    CommonTick<&Behaviour::LateUpdate>();
}

BaseBehaviourManager& GetBehaviourManager()
{
    return *gBehaviourManager;
}

BaseBehaviourManager& GetFixedBehaviourManager()
{
    return *gFixedBehaviourManager;
}

BaseBehaviourManager& GetLateBehaviourManager()
{
    return *gLateBehaviourManager;
}

BaseBehaviourManager& GetUpdateManager()
{
    return *gUpdateManager;
}

void CreateBehaviourManagers()
{
    // A second start-up keeps the managers and their registrations.
    if (gBehaviourManager == nullptr)
        gBehaviourManager = QUELT_NEW(UpdateTickManager, kMemNewDelete)();
    if (gFixedBehaviourManager == nullptr)
        gFixedBehaviourManager = QUELT_NEW(FixedUpdateTickManager, kMemNewDelete)();
    if (gLateBehaviourManager == nullptr)
        gLateBehaviourManager = QUELT_NEW(LateUpdateTickManager, kMemNewDelete)();
    if (gUpdateManager == nullptr)
        gUpdateManager = QUELT_NEW(UpdateTickManager, kMemNewDelete)();
}

void DestroyBehaviourManagers()
{
    DestroyManager<UpdateTickManager>(gBehaviourManager);
    DestroyManager<FixedUpdateTickManager>(gFixedBehaviourManager);
    DestroyManager<LateUpdateTickManager>(gLateBehaviourManager);
    DestroyManager<UpdateTickManager>(gUpdateManager);
}

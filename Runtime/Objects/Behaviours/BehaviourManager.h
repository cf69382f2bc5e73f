#pragma once
// The behaviour managers: each holds, per execution order, the intrusive
// nodes that behaviours link in while they are enabled and active, and makes
// one call per node when the player loop ticks it. The managers never own
// nodes; a behaviour unlinks its nodes before it goes away.
// Main thread only; no locks.

#include "Runtime/Core/Allocator/STLAllocator.h"
#include "Runtime/Core/Containers/LinkedList.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

class Behaviour;

typedef ListNode<Behaviour> BehaviourListNode;
typedef List<BehaviourListNode> BehaviourList;

// What a walk over a long list met at one step: the addresses that the next
// walk fetches well ahead, since the list itself can only be followed one
// node at a time. Hints only: never dereferenced, so a stale entry costs a
// useless fetch.
struct BehaviourWalkHint
{
    uintptr_t node;
    uintptr_t behaviour;
    uintptr_t activeState;
    uintptr_t instance;
    // What a script's Update most often reads next: its game object's
    // component list, its transform's lines from the first to the one of its
    // parent pointer (what reading or setting its position touches), and
    // the transform's wrapper.
    uintptr_t gameObject;
    uintptr_t components;
    uintptr_t transform;
    uintptr_t transformParent;
    uintptr_t transformWrapper;
};

class BaseBehaviourManager
{
public:
    BaseBehaviourManager() = default;
    // Frees the lists; nodes still linked are left unlinked.
    virtual ~BaseBehaviourManager();
    // One pass over every node, ascending execution order.
    virtual void Tick() = 0;

    // Each manager owns its lists: a copy would share and free them twice.
    BaseBehaviourManager(const BaseBehaviourManager&) = delete;
    BaseBehaviourManager& operator=(const BaseBehaviourManager&) = delete;

    // Files the node (moving it from wherever it is linked) at the end of
    // the pending list of the order; the next tick calls it.
    void AddBehaviour(BehaviourListNode& node, int executionOrder);
    // Unlinks the node from whatever list holds it; nothing when unlinked.
    void RemoveBehaviour(BehaviourListNode& node);

protected:
    // Active nodes, walked by the tick; pending nodes, added since the last
    // tick. Allocated together on first use of an order, kept until the
    // manager is destroyed.
    struct Lists
    {
        BehaviourList active;
        BehaviourList pending;
        // What the last walk met at each step, in its order: the addresses
        // that the next walk fetches well ahead (BehaviourWalkHint).
        typedef BehaviourWalkHint StepHint;
        std::vector<StepHint, stl_allocator<StepHint, kMemNewDelete, 16>> hints;
        // Nodes the last walk called.
        size_t lastLength = 0;
    };
    typedef std::map<int32_t, Lists*, std::less<int32_t>,
                     stl_allocator<std::pair<const int32_t, Lists*>, kMemNewDelete, 16>>
        ListsByOrder;

    // Moves each order's pending nodes to the tail of its active list.
    void IntegrateLists();
    // The tick: integrates, then walks each order's active nodes in a way
    // that survives removal and addition from inside the calls.
    template <void (Behaviour::*Call)()> void CommonTick();

    ListsByOrder m_Lists;
};

// Calls Update on each node.
class UpdateTickManager : public BaseBehaviourManager
{
public:
    void Tick() override;
};

// Calls FixedUpdate on each node.
class FixedUpdateTickManager : public BaseBehaviourManager
{
public:
    void Tick() override;
};

// Calls LateUpdate on each node.
class LateUpdateTickManager : public BaseBehaviourManager
{
public:
    void Tick() override;
};

// The four managers, valid between Behaviour::InitializeClass and
// Behaviour::CleanupClass.
BaseBehaviourManager& GetBehaviourManager();
BaseBehaviourManager& GetFixedBehaviourManager();
BaseBehaviourManager& GetLateBehaviourManager();
// Ticked by the player loop; nothing in the player links into it.
BaseBehaviourManager& GetUpdateManager();

// Used by Behaviour::InitializeClass and Behaviour::CleanupClass.
void CreateBehaviourManagers();
void DestroyBehaviourManagers();

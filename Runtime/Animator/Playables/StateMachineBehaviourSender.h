#pragma once
// The state machine behaviours of one controller playable: the instances it
// makes from its controller's behaviour list (a hidden clone per entry, or
// the asset itself for classes marked "SharedBetweenAnimatorsAttribute"),
// and the sender through which the seven state machine messages reach them.
// Everything that touches objects or scripts goes through a
// StateMachineBehaviourInvoker (Mono in the player, a fake in tests).
//
// The controller playable owns the instance array and the sender and is the
// sender's ControllerBehaviourHost. Main thread only: every message runs
// scripts, which may tear the playable down or delete it; the sender checks
// after each call and never touches a host that went away (see Watch).

#include "Runtime/Animator/Playables/AnimatorStateInfo.h"
#include "Runtime/Animator/StateMachine/StatePlayables.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>

class Object;
class Playable;
class RuntimeAnimatorController;

namespace animator
{
struct StateKey;
struct StateMachineBehaviourVectorDescription;
} // namespace animator

// Message IDs: one bit each, as the state machine evaluation fills them in
// its frame results.
enum StateMachineBehaviourMessageID : int32_t
{
    kOnStateEnterMessage = 1,
    kOnStateExitMessage = 2,
    kOnStateUpdateMessage = 4,
    kOnStateMoveMessage = 8,
    kOnStateIKMessage = 16,
    kOnStateMachineEnterMessage = 32,
    kOnStateMachineExitMessage = 64,
};

// Instance IDs, one per entry of the controller's behaviour list, in its
// order (0 for an entry that made no instance); label DynamicArray.
typedef dynamic_array<int32_t> StateMachineBehaviourInstances;

// The controller playable's side of a dispatch.
class ControllerBehaviourHost
{
public:
    // The runtime state exists.
    virtual bool IsInitialized() const = 0;
    // The instance array is not empty.
    virtual bool HasBehaviours() const = 0;
    virtual const StateMachineBehaviourInstances& GetBehaviours() const = 0;
    // The controller's behaviour table; null while no controller is set.
    virtual const animator::StateMachineBehaviourVectorDescription* GetBehaviourTable() const = 0;

protected:
    ~ControllerBehaviourHost() = default;
};

// What one message carries besides its receiver.
struct StateMachineBehaviourMessage
{
    int32_t m_MessageID = 0;
    // The slot in the script's method cache (21 to 27).
    int32_t m_MethodIndex = 0;
    // State messages: (animator, state info, layer [, playable]); state
    // machine messages: (animator, path hash [, playable]).
    bool m_IsStateMessage = true;
    Object* m_Animator = nullptr;
    const AnimatorStateInfo* m_StateInfo = nullptr;
    int32_t m_LayerIndex = 0;
    int32_t m_StateMachinePathHash = 0;
    // Its managed object is the optional last argument.
    Playable* m_OwnerPlayable = nullptr;
};

// The objects and scripts behind instance IDs. Main thread.
class StateMachineBehaviourInvoker
{
public:
    enum BehaviourKind
    {
        // Does not resolve, or its script has no managed class.
        kBehaviourMissing = 0,
        kBehaviourCloned = 1,
        // Its class carries "SharedBetweenAnimatorsAttribute".
        kBehaviourShared = 2,
    };

    virtual BehaviourKind GetBehaviourKind(int32_t instanceID) = 0;
    // A clone named "<name>(Clone)" with hide flags 61; its instance ID, or
    // 0 when the clone is not a script behaviour.
    virtual int32_t CloneBehaviour(int32_t instanceID) = 0;
    // Destroys the object when it resolves.
    virtual void DestroyBehaviour(int32_t instanceID) = 0;
    // It resolves, has a script class, and that class is klass or derives
    // from it.
    virtual bool IsBehaviourOfClass(int32_t instanceID, ScriptingClassPtr klass) = 0;
    // It resolves, has a managed object and is enabled.
    virtual bool CanReceive(int32_t instanceID) = 0;
    // The parameter count of the method in that slot of the instance's
    // script method cache; -1 when the script has no such method.
    virtual int GetMethodParameterCount(int32_t instanceID, int methodIndex) = 0;
    // Calls the slot's method with the message's arguments, plus the owner
    // playable's managed object when withOwnerPlayable is set. A managed
    // exception is logged with the instance ID; returns whether none was
    // raised.
    virtual bool Invoke(int32_t instanceID, const StateMachineBehaviourMessage& message, bool withOwnerPlayable) = 0;

protected:
    ~StateMachineBehaviourInvoker() = default;
};

// The player's invoker: objects by instance ID, scripts through Mono.
StateMachineBehaviourInvoker& GetMonoStateMachineBehaviourInvoker();

// Sends messages on behalf of an animator to the behaviours of its host.
// A member of the controller playable; neither copied nor moved.
class StateMachineBehaviourSender
{
public:
    explicit StateMachineBehaviourSender(ControllerBehaviourHost* host = nullptr);
    ~StateMachineBehaviourSender();
    StateMachineBehaviourSender(const StateMachineBehaviourSender&) = delete;
    StateMachineBehaviourSender& operator=(const StateMachineBehaviourSender&) = delete;

    void SetHost(ControllerBehaviourHost* host) { m_Host = host; }
    ControllerBehaviourHost* GetHost() const { return m_Host; }
    // Its managed wrapper is the first argument; its instance ID tags logs.
    void SetAnimator(Object* animator) { m_Animator = animator; }
    Object* GetAnimator() const { return m_Animator; }
    void SetOwnerPlayable(Playable* owner) { m_OwnerPlayable = owner; }
    Playable* GetOwnerPlayable() const { return m_OwnerPlayable; }
    // Null restores the Mono invoker.
    void SetInvoker(StateMachineBehaviourInvoker* invoker);
    StateMachineBehaviourInvoker& GetInvoker() const { return *m_Invoker; }

    // Key (info's full path hash, layer). True when at least one method ran
    // without raising.
    bool SendStateMessage(const AnimatorStateInfo& info, int32_t layerIndex, int32_t messageID);
    // Key (path hash, layer).
    bool SendStateMachineMessage(uint32_t pathHash, int32_t layerIndex, int32_t messageID);
    // Each state message bit of messageBits that lies in mask, lowest first,
    // one SendStateMessage per bit (a frame result's 128 sends nothing);
    // stops when the sender went away. True when any method ran.
    bool SendStateMessageBits(const AnimatorStateInfo& info, int32_t layerIndex, int32_t messageBits, int32_t mask);
    bool SendBehaviourMessage(const animator::StateKey& key, const StateMachineBehaviourMessage& arguments,
                              int32_t messageID, bool isStateMessage);

    // What the state machine evaluation is handed as its liveness sink: valid
    // while the host is initialized; state machine messages while it has
    // behaviours, sent through this sender.
    animator::ControllerLivenessSink* GetLivenessSink() { return &m_LivenessSink; }

    // 1 -> 21, 2 -> 22, 4 -> 23, 8 -> 24, 16 -> 25, 32 -> 26, 64 -> 27,
    // anything else 28 (unknown).
    static int MessageIndex(int32_t messageID);

    // Held on the stack around script calls: tells whether the sender (and
    // so the playable that holds it) was destroyed meanwhile. Nests.
    class Watch
    {
    public:
        explicit Watch(StateMachineBehaviourSender& sender);
        ~Watch();
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;
        bool IsAlive() const { return m_Sender != nullptr; }

    private:
        friend class StateMachineBehaviourSender;
        StateMachineBehaviourSender* m_Sender;
        Watch* m_Outer;
    };

private:
    class LivenessSink final : public animator::ControllerLivenessSink
    {
    public:
        explicit LivenessSink(StateMachineBehaviourSender& sender) : m_Sender(sender) {}
        bool IsValid() const override;
        bool WantsStateMachineMessages() const override;
        void SendStateMachineMessage(uint32_t fullPathID, int32_t layerIndex, int32_t mask) override;

    private:
        StateMachineBehaviourSender& m_Sender;
    };

    ControllerBehaviourHost* m_Host = nullptr;
    Object* m_Animator = nullptr;
    Playable* m_OwnerPlayable = nullptr;
    StateMachineBehaviourInvoker* m_Invoker;
    LivenessSink m_LivenessSink;
    // The innermost watch of this sender, or null.
    Watch* m_Watches = nullptr;
};

// The controller playable's CreateBehaviours before it forwards to its
// inputs: nothing without controller or controller constant, or when the
// instances exist already; else one instance per entry of the controller's
// behaviour list, and the sender's animator and owner playable set.
void CreateStateMachineBehaviours(RuntimeAnimatorController* controller, Object* animator, Playable* ownerPlayable,
                                  StateMachineBehaviourInstances& instances, StateMachineBehaviourSender& sender);
// Destroys the clones (never a shared instance), then empties the array.
void DestroyStateMachineBehaviours(StateMachineBehaviourInstances& instances, StateMachineBehaviourSender& sender);
// The first instance of klass or a class derived from it, in array order;
// 0 when none.
int32_t FindStateMachineBehaviour(const StateMachineBehaviourInstances& instances, ScriptingClassPtr klass,
                                  StateMachineBehaviourInvoker& invoker);
// Every such instance, in array order (label DynamicArray).
StateMachineBehaviourInstances FindStateMachineBehaviours(const StateMachineBehaviourInstances& instances,
                                                          ScriptingClassPtr klass,
                                                          StateMachineBehaviourInvoker& invoker);

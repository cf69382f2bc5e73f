/*
 * Routes state machine callbacks from an animator to the behaviour instances of one controller
 * playable. A send builds a key from path hash and layer, finds the key's range in the
 * controller's behaviour table, and turns each table index into an instance ID that the invoker
 * calls. Scripts run inside that loop and can destroy the sender, so Watch objects on the stack
 * form a list that the destructor walks to mark them dead. The free functions at the end fill,
 * empty and search the instance array those indices refer to, so its order has to match the
 * controller's list.
 */
#include "Runtime/Animator/Playables/StateMachineBehaviourSender.h"

#include "Runtime/Animator/Controller/RuntimeAnimatorController.h"
#include "Runtime/Animator/Controller/StateMachineBehaviourVectorDescription.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Objects/Object.h"

#include <utility>

// The sink only stores the reference to this object here and reads it later. Copying is deleted,
// so that reference keeps pointing at the right sender.
StateMachineBehaviourSender::StateMachineBehaviourSender(ControllerBehaviourHost* host)
    : m_Host(host), m_Invoker(&GetMonoStateMachineBehaviourInvoker()), m_LivenessSink(*this)
{
}

StateMachineBehaviourSender::~StateMachineBehaviourSender()
{
    // A script deleted the playable during a message: every dispatch still
    // on the stack learns it through its watch.
    for (Watch* watch = m_Watches; watch != nullptr; watch = watch->m_Outer)
        watch->m_Sender = nullptr;
}

void StateMachineBehaviourSender::SetInvoker(StateMachineBehaviourInvoker* invoker)
{
    m_Invoker = invoker != nullptr ? invoker : &GetMonoStateMachineBehaviourInvoker();
}

// Watches on the stack link into their sender; each destructor unlinks its
// own, which the compiler cannot see.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
// Pushes this watch on the front of the sender's list. With an outer send A and a nested send B,
// m_Watches points to B and B's m_Outer to A. Watches must end in reverse order of creation, which
// stack scoping gives.
StateMachineBehaviourSender::Watch::Watch(StateMachineBehaviourSender& sender)
    : m_Sender(&sender), m_Outer(sender.m_Watches)
{
    sender.m_Watches = this;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

StateMachineBehaviourSender::Watch::~Watch()
{
    // A null m_Sender means the sender is already destroyed, so its list head must not be written.
    if (m_Sender != nullptr)
        m_Sender->m_Watches = m_Outer;
}

// Accepts exactly one bit. A combination such as 1 | 2 = 3 matches no case and gives 28, which the
// dispatch loop treats as unknown.
int StateMachineBehaviourSender::MessageIndex(int32_t messageID)
{
    switch (messageID)
    {
    case kOnStateEnterMessage:
        return 21;
    case kOnStateExitMessage:
        return 22;
    case kOnStateUpdateMessage:
        return 23;
    case kOnStateMoveMessage:
        return 24;
    case kOnStateIKMessage:
        return 25;
    case kOnStateMachineEnterMessage:
        return 26;
    case kOnStateMachineExitMessage:
        return 27;
    default:
        return 28;
    }
}

bool StateMachineBehaviourSender::SendStateMessage(const AnimatorStateInfo& info, int32_t layerIndex, int32_t messageID)
{
    StateMachineBehaviourMessage arguments;
    arguments.m_IsStateMessage = true;
    arguments.m_Animator = m_Animator;
    arguments.m_StateInfo = &info;
    arguments.m_LayerIndex = layerIndex;
    arguments.m_OwnerPlayable = m_OwnerPlayable;
    animator::StateKey key;
    // The cast keeps the bits: a full path of -1 becomes 0xFFFFFFFF, the unsigned form the key
    // uses.
    key.m_StateID = uint32_t(info.m_FullPath);
    key.m_LayerIndex = layerIndex;
    return SendBehaviourMessage(key, arguments, messageID, true);
}

bool StateMachineBehaviourSender::SendStateMachineMessage(uint32_t pathHash, int32_t layerIndex, int32_t messageID)
{
    StateMachineBehaviourMessage arguments;
    arguments.m_IsStateMessage = false;
    arguments.m_Animator = m_Animator;
    arguments.m_LayerIndex = layerIndex;
    arguments.m_StateMachinePathHash = int32_t(pathHash);
    arguments.m_OwnerPlayable = m_OwnerPlayable;
    animator::StateKey key;
    key.m_StateID = pathHash;
    key.m_LayerIndex = layerIndex;
    return SendBehaviourMessage(key, arguments, messageID, false);
}

bool StateMachineBehaviourSender::SendStateMessageBits(const AnimatorStateInfo& info, int32_t layerIndex,
                                                       int32_t messageBits, int32_t mask)
{
    // With messageBits 133 (128 + 4 + 1) and mask 20 (16 + 4), only 4 is left, so one update
    // message goes out. State machine bits 32 and 64 are dropped here because they need a path
    // hash instead of a state info.
    const int32_t due =
        messageBits & mask &
        (kOnStateEnterMessage | kOnStateExitMessage | kOnStateUpdateMessage | kOnStateMoveMessage | kOnStateIKMessage);
    // info may live in the playable: copied before any script runs.
    const AnimatorStateInfo copy = info;
    bool ran = false;
    Watch watch(*this);
    // Liveness is tested before each bit because SendStateMessage is a member call and the
    // previous one may have deleted this object. After the loop only locals are read.
    for (int32_t bit = 1; bit <= kOnStateIKMessage && watch.IsAlive(); bit <<= 1)
        if (due & bit)
            ran |= SendStateMessage(copy, layerIndex, bit);
    return ran;
}

bool StateMachineBehaviourSender::SendBehaviourMessage(const animator::StateKey& key,
                                                       const StateMachineBehaviourMessage& arguments, int32_t messageID,
                                                       bool isStateMessage)
{
    // A sender can exist without a host, since the constructor defaults it to null; sending is
    // then a no-op that returns false.
    if (m_Host == nullptr)
        return false;
    const animator::StateMachineBehaviourVectorDescription* table = m_Host->GetBehaviourTable();
    const animator::StateRange* found = table != nullptr ? table->FindRange(key) : nullptr;
    if (found == nullptr)
        return false;
    // By value: a script may change or free the table the range lives in.
    const animator::StateRange range = *found;

    // Everything the receivers get is copied first: the arguments may point
    // into the playable, which a script may delete.
    StateMachineBehaviourMessage message = arguments;
    AnimatorStateInfo info;
    if (arguments.m_StateInfo != nullptr)
    {
        // The copied message still points at the caller's info, so it is redirected to the local
        // copy, which outlives every receiver call below.
        info = *arguments.m_StateInfo;
        message.m_StateInfo = &info;
    }
    message.m_MessageID = messageID;
    message.m_MethodIndex = MessageIndex(messageID);
    message.m_IsStateMessage = isStateMessage;
    // By ID from here on: a receiver may destroy the animator.
    const int32_t animatorID = m_Animator != nullptr ? m_Animator->GetInstanceID() : 0;
    // Same across receivers: a script cannot swap the playable's invoker
    // from managed code.
    StateMachineBehaviourInvoker& invoker = *m_Invoker;

    // Kept in a local so that it can still be returned after a receiver has deleted the sender.
    bool result = false;
    Watch watch(*this);
    for (uint32_t i = 0; i < range.m_Count; ++i)
    {
        // A behaviour tore the playable down (or deleted it): stop here.
        if (!watch.IsAlive() || !m_Host->IsInitialized())
            return result;
        // Read again each time: the previous receiver may have changed them.
        table = m_Host->GetBehaviourTable();
        if (table == nullptr)
            return result;
        // Widened to 64 bits so the sum cannot wrap: start 4294967295 plus 1 gives 4294967296 and
        // fails the bounds check, where 32 bits would give 0 and pass.
        const uint64_t position = uint64_t(range.m_StartIndex) + i;
        if (position >= table->m_StateMachineBehaviourIndices.size())
            return result;
        const uint32_t index = table->m_StateMachineBehaviourIndices[size_t(position)];
        const StateMachineBehaviourInstances& instances = m_Host->GetBehaviours();
        // An index outside the instance array skips this receiver only, while a missing or
        // shortened table ends the whole dispatch.
        if (index >= instances.size())
            continue;
        const int32_t instanceID = instances[index];
        if (instanceID == 0 || !invoker.CanReceive(instanceID))
            continue;
        // Tested after CanReceive, so an unknown ID warns once per receiver able to take it and
        // stays silent when there is none.
        if (message.m_MethodIndex == 28)
        {
            WarningStringObject(Format("Unknow Message ID: %x", uint32_t(messageID)).c_str(), animatorID);
            continue;
        }
        const int parameters = invoker.GetMethodParameterCount(instanceID, message.m_MethodIndex);
        if (parameters < 0)
            continue;
        // A state method with 4 parameters, or a state machine method with 3, takes the owner
        // playable as its last argument. Any other count is invoked without it.
        const bool withOwnerPlayable = parameters == (isStateMessage ? 4 : 3);
        message.m_Animator = animatorID != 0 ? Object::IDToPointer(animatorID) : nullptr;
        // One success is enough for true. A receiver that raises yields false but does not stop
        // the ones after it.
        result |= invoker.Invoke(instanceID, message, withOwnerPlayable);
    }
    return result;
}

bool StateMachineBehaviourSender::LivenessSink::IsValid() const
{
    return m_Sender.m_Host != nullptr && m_Sender.m_Host->IsInitialized();
}

bool StateMachineBehaviourSender::LivenessSink::WantsStateMachineMessages() const
{
    return m_Sender.m_Host != nullptr && m_Sender.m_Host->HasBehaviours();
}

void StateMachineBehaviourSender::LivenessSink::SendStateMachineMessage(uint32_t fullPathID, int32_t layerIndex,
                                                                        int32_t mask)
{
    // The mask is passed on as a message ID, so it must hold a single bit; 32 | 64 = 96 would map
    // to the unknown index.
    m_Sender.SendStateMachineMessage(fullPathID, layerIndex, mask);
}

// ---------------------------------------------------------------------------
// Instances.

void CreateStateMachineBehaviours(RuntimeAnimatorController* controller, Object* animator, Playable* ownerPlayable,
                                  StateMachineBehaviourInstances& instances, StateMachineBehaviourSender& sender)
{
    // A filled array makes a second call do nothing, so existing clones are neither duplicated nor
    // lost.
    if (controller == nullptr || !instances.empty() || controller->GetControllerConstant() == nullptr)
        return;
    // A copy: cloning runs script code (Awake, OnEnable), which may change
    // the controller's list.
    const StateMachineBehaviourVector entries = controller->GetBehaviours();
    instances.reserve(entries.size());
    sender.SetAnimator(animator);
    sender.SetOwnerPlayable(ownerPlayable);
    StateMachineBehaviourInvoker& invoker = sender.GetInvoker();
    for (const PPtr<MonoBehaviour>& entry : entries)
    {
        const int32_t id = entry.GetInstanceID();
        // Stays 0 for a missing entry. A list of shared 40, missing, and 52 cloned as 90 gives 40,
        // 0, 90, and table index 2 still reaches the clone.
        int32_t instance = 0;
        switch (id != 0 ? invoker.GetBehaviourKind(id) : StateMachineBehaviourInvoker::kBehaviourMissing)
        {
        case StateMachineBehaviourInvoker::kBehaviourShared:
            instance = id;
            break;
        case StateMachineBehaviourInvoker::kBehaviourCloned:
            instance = invoker.CloneBehaviour(id);
            break;
        case StateMachineBehaviourInvoker::kBehaviourMissing:
            break;
        }
        // Missing entries keep their place: the table's indices address
        // this array by position.
        instances.push_back(instance);
    }
}

void DestroyStateMachineBehaviours(StateMachineBehaviourInstances& instances, StateMachineBehaviourSender& sender)
{
    // Moved out first: a clone's OnDestroy may reach the playable again.
    StateMachineBehaviourInstances made(std::move(instances));
    // Makes the array empty whatever state the move left it in.
    instances.clear();
    StateMachineBehaviourInvoker& invoker = sender.GetInvoker();
    // The array does not record which entries are shared assets, so the kind is asked again for
    // each ID before destroying it.
    for (int32_t id : made)
        if (id != 0 && invoker.GetBehaviourKind(id) != StateMachineBehaviourInvoker::kBehaviourShared)
            invoker.DestroyBehaviour(id);
}

int32_t FindStateMachineBehaviour(const StateMachineBehaviourInstances& instances, ScriptingClassPtr klass,
                                  StateMachineBehaviourInvoker& invoker)
{
    // Zero entries are skipped, so a returned 0 can only mean that nothing matched.
    for (int32_t id : instances)
        if (id != 0 && invoker.IsBehaviourOfClass(id, klass))
            return id;
    return 0;
}

StateMachineBehaviourInstances FindStateMachineBehaviours(const StateMachineBehaviourInstances& instances,
                                                          ScriptingClassPtr klass,
                                                          StateMachineBehaviourInvoker& invoker)
{
    StateMachineBehaviourInstances found(kMemDynamicArray);
    for (int32_t id : instances)
        if (id != 0 && invoker.IsBehaviourOfClass(id, klass))
            found.push_back(id);
    return found;
}

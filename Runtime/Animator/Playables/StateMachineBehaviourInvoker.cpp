// The player's state machine behaviour invoker: instance IDs resolve to
// script behaviours; their method caches, built by the scripting runtime
// with the animation module's seven message slots, give the methods.
#include "Runtime/Animation/Director/Playable.h"
#include "Runtime/Animator/Playables/StateMachineBehaviourSender.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingMethodInvoker.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/CloneObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/PPtr.h"

namespace
{
// Behaviour clones are kept out of scenes, saving and the unloading of
// unused assets: the playable owns them.
const int kBehaviourCloneHideFlags = 61;

// The exact class ID is compared before the static_cast, so an ID that resolves to nothing or to
// another type of object gives null. Callers resolve again on each call and keep no pointer
// between messages, as a behaviour may be destroyed by one.
MonoBehaviour* StateBehaviourFromID(int32_t instanceID)
{
    Object* object = PPtrBase::Dereference(instanceID);
    return object != nullptr && object->GetClassID() == ClassID(MonoBehaviour) ? static_cast<MonoBehaviour*>(object)
                                                                               : nullptr;
}

// Holds no state of its own, so one instance serves all senders. An ID that no longer resolves is
// an ordinary answer here: missing, 0, false or -1, depending on the method.
class MonoStateMachineBehaviourInvoker final : public StateMachineBehaviourInvoker
{
public:
    // A shared behaviour is used as the asset itself, a cloned one is copied for each playable,
    // and a missing one leaves 0 in the instance list. Without a script cache the behaviour counts
    // as cloned.
    BehaviourKind GetBehaviourKind(int32_t instanceID) override
    {
        MonoBehaviour* behaviour = StateBehaviourFromID(instanceID);
        if (behaviour == nullptr || behaviour->GetScriptClass() == nullptr)
            return kBehaviourMissing;
        const MonoScriptCache* cache = behaviour->GetScriptCache();
        return cache != nullptr && cache->m_IsSharedBetweenAnimators ? kBehaviourShared : kBehaviourCloned;
    }

    // Returns the ID of the copy, or 0 when the source does not resolve or the copy is not a
    // MonoBehaviour.
    int32_t CloneBehaviour(int32_t instanceID) override
    {
        MonoBehaviour* behaviour = StateBehaviourFromID(instanceID);
        Object* clone = behaviour != nullptr ? CloneObjectAndRename(*behaviour) : nullptr;
        if (clone == nullptr || clone->GetClassID() != ClassID(MonoBehaviour))
            return 0;
        clone->SetHideFlags(kBehaviourCloneHideFlags);
        return clone->GetInstanceID();
    }

    void DestroyBehaviour(int32_t instanceID) override
    {
        // An ID whose object is already gone is passed over.
        if (Object* object = Object::IDToPointer(instanceID))
            DestroyObjectHighLevel(object);
    }

    bool IsBehaviourOfClass(int32_t instanceID, ScriptingClassPtr klass) override
    {
        MonoBehaviour* behaviour = StateBehaviourFromID(instanceID);
        ScriptingClassPtr own = behaviour != nullptr ? behaviour->GetScriptClass() : nullptr;
        // Both classes are tested for null first; otherwise a behaviour without a script would
        // match a null class.
        return own != nullptr && klass != nullptr && (own == klass || Scripting::IsSubclassOf(own, klass));
    }

    bool CanReceive(int32_t instanceID) override
    {
        MonoBehaviour* behaviour = StateBehaviourFromID(instanceID);
        // Asked of the instance itself, so disabling one playable's clone does not silence the
        // clones of others.
        return behaviour != nullptr && behaviour->GetInstance() != nullptr && behaviour->GetEnabled();
    }

    // The count tells which form a method has: a state method with four parameters, or a state
    // machine method with three, takes the owner playable as its last argument. Minus one means
    // there is no such method.
    int GetMethodParameterCount(int32_t instanceID, int methodIndex) override
    {
        MonoBehaviour* behaviour = StateBehaviourFromID(instanceID);
        const ScriptingMethodMono method =
            behaviour != nullptr ? behaviour->GetMethod(methodIndex) : ScriptingMethodMono();
        return method.IsValid() ? Scripting::GetMethodParamCount(method) : -1;
    }

    // True only when the method ran to its end. The arguments follow the managed signature: the
    // animator, then the state info and layer for a state message or the path hash for a state
    // machine message, then the playable if the form has it.
    bool Invoke(int32_t instanceID, const StateMachineBehaviourMessage& message, bool withOwnerPlayable) override
    {
        MonoBehaviour* behaviour = StateBehaviourFromID(instanceID);
        if (behaviour == nullptr)
            return false;
        const ScriptingMethodMono method = behaviour->GetMethod(message.m_MethodIndex);
        ScriptingObjectPtr instance = behaviour->GetInstance();
        if (!method.IsValid() || instance == nullptr)
            return false;

        // The invoker's own list: nothing carries over to the next receiver.
        ScriptingMethodInvoker invoker(method);
        invoker.SetTarget(instance);
        invoker.SetInstanceID(instanceID);
        // The exception is taken back through Invoke and logged below, where the behaviour's
        // instance ID can be given with it.
        invoker.SetLogException(false);
        ScriptingArguments& arguments = invoker.Arguments();
        arguments.AddObject(message.m_Animator != nullptr ? Scripting::ScriptingWrapperFor(message.m_Animator)
                                                          : nullptr);
        // The record is copied by the runtime before the call.
        AnimatorStateInfo info = message.m_StateInfo != nullptr ? *message.m_StateInfo : AnimatorStateInfo();
        if (message.m_IsStateMessage)
        {
            arguments.AddStruct(&info);
            arguments.AddInt(message.m_LayerIndex);
        }
        else
            arguments.AddInt(message.m_StateMachinePathHash);
        if (withOwnerPlayable)
            arguments.AddObject(Playable::GetManagedObject(message.m_OwnerPlayable));

        ScriptingExceptionPtr exception = nullptr;
        invoker.Invoke(&exception);
        if (exception != nullptr)
        {
            // After the call only the ID is used, since the method may have destroyed its own
            // behaviour. False means this receiver does not count as having run.
            Scripting::LogException(exception, instanceID, QueltStr());
            return false;
        }
        return true;
    }
};
} // namespace

StateMachineBehaviourInvoker& GetMonoStateMachineBehaviourInvoker()
{
    // Constructed at the first call and kept for the rest of the process.
    static MonoStateMachineBehaviourInvoker invoker;
    return invoker;
}

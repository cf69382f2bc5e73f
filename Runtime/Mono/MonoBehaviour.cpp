/*
 * Connects a native behaviour to its managed script instance: it finds the class, creates or binds
 * the instance, and forwards engine events to script methods. SetScript and SetScriptClass lead to
 * RebuildMonoInstance, which takes a shared script cache and points the method table into it;
 * events then look up a slot in that table and skip it when the script has no such method.
 * AddToManager joins the update lists and runs awake, while start runs once, from a delayed call
 * or the first frame, whichever comes first. Any managed call may destroy the behaviour, so code
 * that goes on afterwards first tests a wrapper fetched before the call with StillBound.
 */
#include "Runtime/Mono/MonoBehaviour.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingMethodInvoker.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingCallWithoutArguments.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/Behaviours/BehaviourManager.h"
#include "Runtime/Objects/Behaviours/DelayedCallManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/PersistentManagerInterface.h"
#include "Runtime/Rendering/RenderManager.h"

QUELT_REGISTER_CORE_CLASS(MonoBehaviour, &MonoBehaviour::InitializeClass, nullptr, &MonoBehaviour::CleanupClass);

namespace
{
// The setters copy a whole table in, so installing new hooks replaces all the earlier ones.
// Coroutine entries are tested for null before use.
MonoBehaviourRenderHooks gRenderHooks;
MonoBehaviourCoroutineHooks gCoroutineHooks;

// Script constructors may run on the loading thread too.
thread_local int tInConstructor = 0;

// ToMonoScript tests for this ID before it casts.
const int kMonoScriptClassID = 115;
// Animation wrote the behaviour's properties.
const int kAwakeFromAnimationMode = 16;

// A call is over; whether the behaviour it was made on still exists. Only
// the wrapper is read: the behaviour may have been freed by the call.
bool StillBound(ScriptingObjectPtr instance, const MonoBehaviour* behaviour)
{
    return instance != nullptr && Scripting::GetCachedPtrFromScriptingWrapper(instance) == behaviour;
}

// MonoBehaviour::CallSlotMethod, inline in the per-frame path: with many
// behaviours each call's own cost counts beside the managed call. Forced:
// left to the compiler, it stays a call of its own, with its own frame
// and saved registers on every behaviour's every frame.
[[gnu::always_inline]] inline void CallSlot(MonoBehaviour& behaviour, int slot)
{
    // A missing method, a missing game object and an inactive one all drop the call silently.
    // Callers that have to reach an inactive behaviour, or one without a game object, use
    // CallMethodChecked instead.
    const ScriptingMethodMono method = behaviour.GetMethod(slot);
    Quelt::GameObject* go = behaviour.GetGameObjectPtr();
    if (!method.IsValid() || go == nullptr || !go->IsActive())
        return;
    // Parameterless and unchecked: no call object or argument list is
    // needed, and the class's native entry, when it has one, skips the
    // runtime's invoke path. Exceptions are logged as Call logs them.
    // The entry is looked up only where it would be taken.
    MonoScriptCache* cache = behaviour.GetScriptCache();
    // A null thunk is allowed: the method is passed along with it, so the call can still be made
    // the ordinary way.
    ScriptingNoArgumentThunk thunk =
        cache != nullptr && Scripting::AreNoArgumentThunksEnabled() ? cache->GetCallThunk(slot) : nullptr;
    Scripting::InvokeWithoutArguments(method, thunk, behaviour.GetInstance(), behaviour.GetInstanceID());
}

// The per-frame calls share one path; only the slot differs.
void CallFrameSlot(MonoBehaviour& behaviour, int slot)
{
    // Fetched before any managed code runs. Once start has destroyed the behaviour, its members
    // can no longer be read to find the wrapper.
    ScriptingObjectPtr instance = behaviour.GetInstance();
    if (instance == nullptr || behaviour.IsStateMachineBehaviourAsset())
        return;
    // Started behaviours, every frame but the first, skip the call.
    if (!behaviour.DidStart())
    {
        behaviour.CallStart();
        if (!StillBound(instance, &behaviour))
            return;
    }
    CallSlot(behaviour, slot);
}

void LogWithInstance(const QueltStr& text, int mode, int instanceID)
{
    DebugStringToFile(text.c_str(), 0, __FILE__, __LINE__, mode, instanceID);
}

// The result can be null, and both callers test it before scheduling or cancelling.
DelayedCallManager* FindDelayedCallManager()
{
    return static_cast<DelayedCallManager*>(GetManagerPtrFromContext(ManagerContext::kDelayedCallManager));
}
} // namespace

void SetMonoBehaviourRenderHooks(const MonoBehaviourRenderHooks& hooks)
{
    gRenderHooks = hooks;
}
const MonoBehaviourRenderHooks& GetMonoBehaviourRenderHooks()
{
    return gRenderHooks;
}
void SetMonoBehaviourCoroutineHooks(const MonoBehaviourCoroutineHooks& hooks)
{
    gCoroutineHooks = hooks;
}
const MonoBehaviourCoroutineHooks& GetMonoBehaviourCoroutineHooks()
{
    return gCoroutineHooks;
}

// Counts only the constructors running on the calling thread. RebuildMonoInstance raises it around
// each one; being a count and not a flag, it stays right when one script constructor leads to
// another, going 1, 2, 1, 0.
int GetMonoBehaviourInConstructor()
{
    return tInConstructor;
}

// --- Construction and clean-up ----------------------------------------------

MonoBehaviour::MonoBehaviour(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_UpdateNode(this), m_FixedUpdateNode(this), m_LateUpdateNode(this), m_GUINode(this),
      m_RenderObjectNode(this)
{
}

MonoBehaviour::~MonoBehaviour()
{
    FreeGUIState();
}

void MonoBehaviour::MainThreadCleanup()
{
    // The list nodes are members of this object, so they are unlinked before anything else is torn
    // down; a manager walking its list must not arrive at a half-released behaviour.
    RemoveFromUpdateLists();
    if (m_AudioCustomFilter != nullptr)
    {
        if (IAudio* audio = GetIAudio())
            audio->DestroyScriptFilter(m_AudioCustomFilter);
        // Cleared even when there is no audio module to destroy the filter, so nothing uses the
        // pointer afterwards.
        m_AudioCustomFilter = nullptr;
    }
    ReleaseScriptCache();
    Behaviour::MainThreadCleanup();
}

void MonoBehaviour::ReleaseScriptCache()
{
    // The table points into the cache's own method vector, so it is dropped before the reference
    // that keeps that vector alive. From here on GetMethod returns invalid methods.
    m_MethodTable = nullptr;
    m_MethodCount = 0;
    if (m_ScriptCache != nullptr)
    {
        m_ScriptCache->Release();
        m_ScriptCache = nullptr;
    }
}

// Drops the wrapper and the class data but keeps m_Script, so the behaviour still knows which
// script asset it belongs to.
void MonoBehaviour::ReleaseManagedSide()
{
    if (GetInstance() != nullptr)
        SetCachedScriptingObject(nullptr);
    ReleaseScriptCache();
}

// --- Names and classes ------------------------------------------------------

const char* MonoBehaviour::GetName() const
{
    if (Quelt::GameObject* go = GetGameObjectPtr())
        return go->GetName();
    return m_Name.c_str();
}

// On a game object the name belongs to the object, so this renames the object and leaves m_Name
// alone. m_Name only serves behaviours without one, such as scriptable objects.
void MonoBehaviour::SetName(const char* name)
{
    if (Quelt::GameObject* go = GetGameObjectPtr())
        go->SetName(name);
    else
        m_Name = name != nullptr ? name : "";
}

ScriptingClassPtr MonoBehaviour::GetScriptClass() const
{
    return m_ScriptCache ? m_ScriptCache->m_Class : nullptr;
}

int MonoBehaviour::GetScriptType() const
{
    return m_ScriptCache ? m_ScriptCache->m_ScriptType : kScriptTypeNotInitialized;
}

// The class test is what makes the cast valid; null and objects of any other class give null.
MonoScript* ToMonoScript(Object* object)
{
    return object != nullptr && object->IsDerivedFrom(kMonoScriptClassID) ? static_cast<MonoScript*>(object) : nullptr;
}

namespace
{
// The script asset as it stands in memory, never loaded.
MonoScript* LoadedScript(const PPtr<MonoScript>& script)
{
    // ID 0 is the null reference and skips the lookup. A script that is set but not in memory also
    // gives null, so callers treat it like having no script and fall back to the cached class.
    return script.GetInstanceID() != 0 ? ToMonoScript(Object::IDToPointerThreadSafe(script.GetInstanceID())) : nullptr;
}
} // namespace

QueltStr MonoBehaviour::GetScriptClassName() const
{
    if (MonoScript* script = LoadedScript(m_Script))
        return script->GetScriptClassName();
    if (ScriptingClassPtr klass = GetScriptClass())
        return QueltStr(Scripting::GetClassName(klass));
    return QueltStr();
}

QueltStr MonoBehaviour::GetScriptFullClassName() const
{
    if (MonoScript* script = LoadedScript(m_Script))
        return script->GetScriptFullClassName();
    if (ScriptingClassPtr klass = GetScriptClass())
    {
        const char* nameSpace = Scripting::GetClassNamespace(klass);
        // A class Door in namespace Game gives "Game.Door", and one without a namespace gives just
        // "Door".
        QueltStr name = nameSpace && *nameSpace ? QueltStr(nameSpace) + "." : QueltStr();
        return name + Scripting::GetClassName(klass);
    }
    return QueltStr();
}

// The table stays null until RebuildMonoInstance has found a valid script type, so for a broken
// script every slot comes back invalid and the event code needs no separate test. With 3 entries,
// slots 0 to 2 are in range.
ScriptingMethodMono MonoBehaviour::GetMethod(int slot) const
{
    if (m_MethodTable == nullptr || slot < 0 || slot >= m_MethodCount)
        return ScriptingMethodMono();
    return m_MethodTable[slot];
}

ScriptingObjectPtr MonoBehaviour::GetInstance() const
{
    return GetCachedScriptingObject();
}

// This reads the behaviour itself, so it cannot replace StillBound after a call that may have
// freed it.
bool MonoBehaviour::IsInstanceAlive() const
{
    return StillBound(GetInstance(), this);
}

// For a state machine behaviour this is the exact opposite of IsScriptableObjectLike: a persistent
// one that is not shared between animators is only an asset and gets no script events, while
// shared or non-persistent ones live like scriptable objects.
bool MonoBehaviour::IsStateMachineBehaviourAsset() const
{
    return m_ScriptCache != nullptr && m_ScriptCache->m_IsStateMachineBehaviour &&
           !m_ScriptCache->m_IsSharedBetweenAnimators && IsPersistent();
}

bool MonoBehaviour::IsScriptableObjectLike() const
{
    if (m_ScriptCache == nullptr)
        return false;
    if (m_ScriptCache->m_IsStateMachineBehaviour)
        return m_ScriptCache->m_IsSharedBetweenAnimators || !IsPersistent();
    return m_ScriptCache->m_ScriptType == kScriptTypeScriptableObjectDerived ||
           m_ScriptCache->m_ScriptType == kScriptTypeEditorScriptableObjectDerived;
}

void MonoBehaviour::ReportMissingScript()
{
    // A cache without a class still counts as missing. Nothing is logged unless the world is
    // playing.
    if (m_ScriptCache != nullptr && m_ScriptCache->m_Class != nullptr)
        return;
    if (!Quelt::GameObject::IsWorldPlaying())
        return;
    Quelt::GameObject* go = GetGameObjectPtr();
    const char* name = go != nullptr ? go->GetName() : nullptr;
    LogWithInstance(Format("The referenced script on this Behaviour (Game Object '%s') is missing!",
                           name != nullptr && *name ? name : "<null>"),
                    kLogModeWarning, GetInstanceID());
}

// --- Setting the script -----------------------------------------------------

void MonoBehaviour::SetScript(const PPtr<MonoScript>& script, ScriptingObjectPtr instance)
{
    // Setting the same script again keeps the existing instance and its state. Two null references
    // compare equal as well, which is how a behaviour with no script gets its missing-script
    // warning.
    if (script.GetInstanceID() == m_Script.GetInstanceID())
    {
        ReportMissingScript();
        return;
    }
    m_Script = script;
    MonoScript* asset =
        ToMonoScript(script.GetInstanceID() != 0 ? Object::IDToPointerThreadSafe(script.GetInstanceID()) : nullptr);
    ScriptingClassPtr klass = asset ? asset->GetScriptClass() : nullptr;
    // The behaviour leaves the managers while the old method table is still in place, so the old
    // script gets its removal calls. It joins again afterwards because the lists it belongs in
    // depend on the new table.
    const bool wasAdded = IsAddedToManager();
    if (wasAdded)
        RemoveFromManager();
    RebuildMonoInstance(klass, instance, asset);
    if (wasAdded)
        AddToManager();
}

void MonoBehaviour::SetScriptClass(ScriptingClassPtr klass, ScriptingObjectPtr instance)
{
    if (klass == nullptr)
    {
        ReportMissingScript();
        return;
    }
    // A class with a script asset goes through SetScript so that m_Script records it. Without a
    // usable asset the instance is built from the class alone.
    if (MonoScript* asset = FindScriptAssetForClass(klass))
        SetScript(PPtr<MonoScript>(asset), instance);
    else
        RebuildInstanceForClass(klass, instance);
}

void MonoBehaviour::RebuildInstanceForClass(ScriptingClassPtr klass, ScriptingObjectPtr instance)
{
    const bool wasAdded = IsAddedToManager();
    if (wasAdded)
        RemoveFromManager();
    RebuildMonoInstance(klass, instance, LoadedScript(m_Script));
    if (wasAdded)
        AddToManager();
}

void MonoBehaviour::CopyScriptFrom(const MonoBehaviour& source)
{
    // The asset is preferred because it carries the script reference along; the class is the
    // fallback when the source's script is not in memory.
    if (LoadedScript(source.m_Script) != nullptr)
        SetScript(source.m_Script);
    else
        SetScriptClass(source.GetScriptClass());
}

// A script asset decides the class by itself, and klass only counts when there is none. A cache
// already held is kept, so switching classes requires ReleaseScriptCache first.
void MonoBehaviour::AcquireScriptCache(ScriptingClassPtr klass, MonoScript* script)
{
    if (m_ScriptCache != nullptr)
        return;
    if (script != nullptr)
        m_ScriptCache = AcquireMonoScriptCache(script->GetScriptClass(), script->IsEditorScript(), this);
    else
        m_ScriptCache = AcquireMonoScriptCache(klass, 2, this);
}

void MonoBehaviour::RebuildMonoInstance(ScriptingClassPtr klass, ScriptingObjectPtr instance, MonoScript* script)
{
    // The old wrapper is unbound and the old cache released before the new one is acquired, since
    // AcquireScriptCache does nothing while a cache is held.
    if (GetInstance() != nullptr)
        SetCachedScriptingObject(nullptr);
    ReleaseScriptCache();
    AcquireScriptCache(klass, script);

    const int type = GetScriptType();
    // The cache is kept although the type is unusable, so the class name stays available for
    // messages. The method table stays null, so no event reaches the script.
    if (!IsValidScriptType(type))
    {
        if (Quelt::GameObject::IsWorldPlaying() && m_ScriptCache != nullptr)
            LogWithInstance(FormatScriptLoadError(type, GetScriptFullClassName()), kLogModeWarning, GetInstanceID());
        return;
    }
    m_MethodTable = m_ScriptCache->m_Methods.data();
    m_MethodCount = int(m_ScriptCache->m_Methods.size());

    // An instance handed in was already created by managed code, so it is only bound; running its
    // constructor here would run it a second time.
    if (instance != nullptr)
    {
        Scripting::BindWrapperToObject(instance, this);
        return;
    }
    ScriptingObjectPtr created = gMono.mono_object_new(gMono.mono_domain_get(), m_ScriptCache->m_Class);
    if (created == nullptr)
    {
        if (Quelt::GameObject::IsWorldPlaying())
            LogWithInstance(
                Format("The script behaviour '%s' could not be instantiated!", GetScriptFullClassName().c_str()),
                kLogModeWarning, GetInstanceID());
        return;
    }
    // Bound before the constructor runs, so that script code in the constructor can already reach
    // this object through the wrapper.
    Scripting::BindWrapperToObject(created, this);
    ++tInConstructor;
    // The exception is collected and not thrown through this code, so the counter is always
    // lowered again. A constructor that raises still leaves the instance bound, with only a log
    // entry.
    ScriptingExceptionPtr exception = nullptr;
    Scripting::RunDefaultConstructor(created, &exception);
    --tInConstructor;
    if (exception != nullptr)
        Scripting::LogException(exception, GetInstanceID());
}

// A class that simply has no script asset returns null without a message. Errors are logged for a
// null class, an unsuitable script type and a script whose class is not available.
MonoScript* FindScriptAssetForClass(ScriptingClassPtr klass)
{
    if (klass == nullptr)
    {
        ErrorString("Instance couldn't be created because type was null.");
        return nullptr;
    }
    MonoManager* manager = GetMonoManagerPtr();
    MonoScript* script = manager ? manager->GetMonoScriptManager().FindScriptForClass(klass) : nullptr;
    if (script == nullptr)
        return nullptr;
    const int type = script->GetScriptType();
    const char* name = Scripting::GetClassName(klass);
    if (!IsValidScriptType(type))
    {
        ErrorString(Format("Instance of %s couldn't be created. The the script class needs to derive from "
                           "ScriptableObject.",
                           name)
                        .c_str());
        return nullptr;
    }
    if (script->GetScriptClass() == nullptr)
    {
        ErrorString(Format("Instance of %s couldn't be created. All script needs to successfully compile first!", name)
                        .c_str());
        return nullptr;
    }
    return script;
}

// --- Calls -------------------------------------------------------------------

bool MonoBehaviour::CallMethodChecked(const ScriptingMethodMono& method)
{
    // The result tells whether the method raised, not whether it ran: a call refused by Check
    // returns false just like one that succeeded.
    ScriptingMethodInvoker invoker(method);
    invoker.SetTarget(GetInstance());
    invoker.SetInstanceID(GetInstanceID());
    invoker.AdjustArguments();
    if (!invoker.Check())
        return false;
    ScriptingExceptionPtr exception = nullptr;
    invoker.Invoke(&exception);
    return exception != nullptr;
}

void MonoBehaviour::CallMethodOrCoroutine(const ScriptingMethodMono& method)
{
    // With a hook installed, a method that returns an enumerator can be run as a coroutine. The
    // plain call below ignores what the method returns.
    if (gCoroutineHooks.invokeMethodOrCoroutineChecked != nullptr)
    {
        gCoroutineHooks.invokeMethodOrCoroutineChecked(*this, method, GetInstance());
        return;
    }
    CallMethodChecked(method);
}

void MonoBehaviour::StopAllCoroutines()
{
    if (gCoroutineHooks.stopAllCoroutines != nullptr)
        gCoroutineHooks.stopAllCoroutines(*this);
}

void MonoBehaviour::CallAwake()
{
    // Set before the call, and even when the script has no awake method, because the removal and
    // destroy calls are only made to behaviours that have been through here.
    m_DidAwake = true;
    const ScriptingMethodMono awake = GetMethod(kAwake);
    if (!awake.IsValid())
        return;
    ScriptingObjectPtr instance = GetInstance();
    // A script whose awake raised is switched off so that it does not run half set up. The wrapper
    // is tested first, because awake may have destroyed the behaviour before raising.
    const bool raised = CallMethodChecked(awake);
    if (raised && StillBound(instance, this))
        SetEnabled(false);
}

void MonoBehaviour::CallSlotMethod(int slot)
{
    CallSlot(*this, slot);
}

void MonoBehaviour::CallStart()
{
    if (m_DidStart)
        return;
    // Set before the calls, so a script that causes CallStart to be entered again from inside its
    // own start does not run it twice.
    m_DidStart = true;
    ScriptingObjectPtr instance = GetInstance();
    const ScriptingMethodMono main = GetMethod(kCoroutineMain);
    if (main.IsValid())
    {
        CallMethodOrCoroutine(main);
        if (!StillBound(instance, this))
            return;
    }
    const ScriptingMethodMono start = GetMethod(kCoroutineStart);
    if (start.IsValid())
        CallMethodOrCoroutine(start);
}

// Whichever comes first, this delayed call or the first frame, runs start; m_DidStart turns the
// other into a no-op. The scheduler's extra argument is not used.
void MonoBehaviour::DelayedStartCall(Object* object, void*)
{
    if (MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(object))
        behaviour->CallStart();
}

// True means that a parameterless method of that name was found and called, even if it raised.
// Without a class or an instance nothing is looked up.
bool MonoBehaviour::TryCallMethod(const char* name)
{
    ScriptingClassPtr klass = GetScriptClass();
    if (klass == nullptr || GetInstance() == nullptr)
        return false;
    const ScriptingMethodMono method = Scripting::FindMethod(klass, name, Scripting::kParameterlessOnly);
    if (!method.IsValid())
        return false;
    CallMethodChecked(method);
    return true;
}

// Unlike TryCallMethod this accepts methods with parameters, so the caller has to supply matching
// arguments.
ScriptingMethodMono MonoBehaviour::FindMethod(const char* name) const
{
    ScriptingClassPtr klass = GetScriptClass();
    if (klass == nullptr || GetInstance() == nullptr)
        return ScriptingMethodMono();
    return Scripting::FindMethod(klass, name, Scripting::kInstanceOnly);
}

ScriptingArrayPtr MonoBehaviour::GetRequiredComponentTypes() const
{
    ScriptingClassPtr klass = GetScriptClass();
    const CoreScriptingClasses* core = GetCoreScriptingClassesPtr();
    // Null when there is no class or the managed helper is not bound; otherwise that helper is
    // given the script's type object and returns the array.
    if (klass == nullptr || core == nullptr || !core->AttributeHelperEngine_GetRequiredComponents.IsValid())
        return nullptr;
    ScriptingMethodInvoker invoker(core->AttributeHelperEngine_GetRequiredComponents);
    invoker.Arguments().AddObject(Scripting::TypeObjectForClass(klass));
    return reinterpret_cast<ScriptingArrayPtr>(invoker.InvokeReturningObject());
}

void MonoBehaviour::SmartReset()
{
    Behaviour::SmartReset();
    // The script's own Reset only runs while the world is not playing, after the native fields
    // have been reset.
    if (GetInstance() != nullptr && !Quelt::GameObject::IsWorldPlaying())
        TryCallMethod("Reset");
}

void ResetAndAwakeObject(Object& object, bool awake)
{
    object.Reset();
    object.SmartReset();
    if (awake)
        object.AwakeFromLoad(AwakeFromLoadMode(4));
}

// Returns false once the behaviour no longer belongs to its wrapper, after which the caller must
// not touch it. Having nothing to disable counts as success, so a missing instance or cache gives
// true.
bool MonoBehaviour::DisableScriptableObject()
{
    ScriptingObjectPtr instance = GetInstance();
    if (instance == nullptr || m_ScriptCache == nullptr)
        return true;
    // Objects that do not live like scriptable objects get no calls here; the answer is just
    // whether they are still alive.
    if (!IsInstanceAlive() || !IsScriptableObjectLike())
        return IsInstanceAlive();
    if (GetMethod(kRemoveFromManager).IsValid())
    {
        CallMethodChecked(GetMethod(kRemoveFromManager));
        if (!StillBound(instance, this))
            return false;
    }
    if (GetMethod(kRemoveFromManagerInternal).IsValid())
    {
        CallMethodChecked(GetMethod(kRemoveFromManagerInternal));
        if (!StillBound(instance, this))
            return false;
    }
    return true;
}

// --- Life cycle ----------------------------------------------------------------

void MonoBehaviour::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Quelt::GameObject* go = GetGameObjectPtr();
    // The set of messages the object handles depends on its scripts, so it is marked for
    // recomputing even when this behaviour has no instance.
    if (go != nullptr)
        go->SetSupportedMessagesDirty();
    ScriptingObjectPtr instance = GetInstance();
    if (instance == nullptr)
    {
        Behaviour::AwakeFromLoad(mode);
        return;
    }
    const bool asset = IsStateMachineBehaviourAsset();
    const bool active = go != nullptr && go->IsActive();
    if ((int(mode) & kAwakeFromAnimationMode) && active && !asset)
    {
        CallSlotMethod(kOnDidApplyAnimationProperties);
        if (!StillBound(instance, this))
            return;
    }
    // Awake is not called here for an enabled behaviour on an active object; AddToManager does
    // that, after joining the update lists.
    if (!asset && GetEnabled() && active)
    {
        Behaviour::AwakeFromLoad(mode);
        return;
    }
    // After the return above, the first case can only be a disabled behaviour on an active object:
    // it is awakened but not enabled. The second covers scriptable objects, which have no active
    // state to wait for.
    const bool awakeOnObject = !asset && !m_DidAwake && active;
    const bool awakeAlone = !m_DidAwake && IsScriptableObjectLike();
    if (awakeOnObject || awakeAlone)
    {
        CallAwake();
        if (!StillBound(instance, this))
            return;
        // CallSlotMethod would drop this call because a scriptable object has no active game
        // object, so the checked call is used.
        if (awakeAlone && GetMethod(kAddToManager).IsValid())
        {
            CallMethodChecked(GetMethod(kAddToManager));
            if (!StillBound(instance, this))
                return;
        }
    }
    Behaviour::AwakeFromLoad(mode);
}

// Only methods the script really has cost a list entry, so the method table must be in place
// before this runs. Update lists are ordered by the script's execution order, which is 0 when its
// asset is not in memory.
void MonoBehaviour::AddToUpdateLists()
{
    MonoScript* script = LoadedScript(m_Script);
    const int order = script ? script->GetExecutionOrder() : 0;
    if (GetMethod(kUpdate).IsValid())
        GetBehaviourManager().AddBehaviour(m_UpdateNode, order);
    if (GetMethod(kFixedUpdate).IsValid())
        GetFixedBehaviourManager().AddBehaviour(m_FixedUpdateNode, order);
    if (GetMethod(kLateUpdate).IsValid())
        GetLateBehaviourManager().AddBehaviour(m_LateUpdateNode, order);
    if (GetMethod(kRenderObject).IsValid())
        GetRenderManager().AddOnRenderObject(m_RenderObjectNode);
    if (GetMethod(kGUI).IsValid())
        RegisterGUI();
}

void MonoBehaviour::RemoveFromUpdateLists()
{
    m_UpdateNode.RemoveFromList();
    m_FixedUpdateNode.RemoveFromList();
    m_LateUpdateNode.RemoveFromList();
    m_GUINode.RemoveFromList();
    m_RenderObjectNode.RemoveFromList();
}

void MonoBehaviour::AddToManager()
{
    ScriptingObjectPtr instance = GetInstance();
    if (instance == nullptr || IsStateMachineBehaviourAsset())
        return;
    // Start is deferred so that it runs after awake. Scheduling again when the behaviour is
    // re-enabled does no harm, as CallStart returns at once when it has already run.
    if (GetMethod(kCoroutineStart).IsValid() || GetMethod(kCoroutineMain).IsValid())
        if (DelayedCallManager* calls = FindDelayedCallManager())
            calls->ScheduleCall(&MonoBehaviour::DelayedStartCall, GetInstanceID(), -10.0f, nullptr, 0.0f, nullptr, 7);
    AddToUpdateLists();
    if (!m_DidAwake)
    {
        CallAwake();
        // Awake may destroy the behaviour, or disable it by raising or by its own choice. Neither
        // may go on to the enable call, and the wrapper is tested first because GetEnabled reads
        // the behaviour.
        if (!StillBound(instance, this) || !GetEnabled())
            return;
    }
    if (GetMethod(kAddToManager).IsValid())
    {
        CallSlotMethod(kAddToManager);
        if (!StillBound(instance, this) || !GetEnabled())
            return;
    }
    EnableFilters();
}

void MonoBehaviour::RemoveFromManager()
{
    // The lists are left first and without conditions, so a behaviour that has already lost its
    // instance is not visited again.
    RemoveFromUpdateLists();
    ScriptingObjectPtr instance = GetInstance();
    if (instance != nullptr && GetMethod(kRenderImageFilter).IsValid())
        RemoveImageFilter();
    if (IsStateMachineBehaviourAsset() || instance == nullptr)
        return;
    // These calls answer the one made in AddToManager, so a behaviour that never awoke gets none.
    // They go through CallMethodChecked because the game object may already be inactive, and
    // CallSlotMethod would then skip them.
    if (StillBound(instance, this) && m_DidAwake && GetMethod(kRemoveFromManager).IsValid())
        CallMethodChecked(GetMethod(kRemoveFromManager));
    if (StillBound(instance, this) && m_DidAwake && GetMethod(kRemoveFromManagerInternal).IsValid())
        CallMethodChecked(GetMethod(kRemoveFromManagerInternal));
    if (!StillBound(instance, this))
        return;
    // A start still waiting is cancelled, so that a behaviour disabled before its first frame does
    // not start while disabled; AddToManager schedules it afresh.
    if (GetMethod(kCoroutineStart).IsValid() || GetMethod(kCoroutineMain).IsValid())
        if (DelayedCallManager* calls = FindDelayedCallManager())
            calls->CancelCalls(GetInstanceID(), &MonoBehaviour::DelayedStartCall);
    SetAudioFilterBypass(true);
}

void MonoBehaviour::Update()
{
    CallFrameSlot(*this, kUpdate);
}

void MonoBehaviour::LateUpdate()
{
    CallFrameSlot(*this, kLateUpdate);
}

void MonoBehaviour::FixedUpdate()
{
    CallFrameSlot(*this, kFixedUpdate);
}

void MonoBehaviourRenderObjectNode::CallOnRenderObject()
{
    m_Owner->CallOnRenderObject();
}

void MonoBehaviour::CallOnRenderObject()
{
    ScriptingObjectPtr instance = GetInstance();
    if (instance == nullptr)
        return;
    // Rendering may reach the behaviour before its first update does, so start is made sure of
    // here too.
    CallStart();
    if (StillBound(instance, this))
        CallSlotMethod(kRenderObject);
}

void MonoBehaviour::WillDestroyComponent()
{
    // The flag catches a script that destroys the same object again from within its own destroy
    // calls, which would otherwise run them twice.
    if (m_IsDestroying)
    {
        ErrorString("DestroyImmediate should not be called on the same game object when destroying a MonoBehaviour");
        return;
    }
    m_IsDestroying = true;
    ScriptingObjectPtr instance = GetInstance();
    // A script that never awoke is not told about its destruction either.
    if (instance == nullptr || !m_DidAwake)
        return;
    const int type = GetScriptType();
    // Scriptable objects are in no manager, so their disable calls are made here; other behaviours
    // get theirs from RemoveFromManager.
    if (type == kScriptTypeScriptableObjectDerived || type == kScriptTypeEditorScriptableObjectDerived)
    {
        if (GetMethod(kRemoveFromManager).IsValid())
            CallMethodChecked(GetMethod(kRemoveFromManager));
        if (StillBound(instance, this) && GetMethod(kRemoveFromManagerInternal).IsValid())
            CallMethodChecked(GetMethod(kRemoveFromManagerInternal));
    }
    if (StillBound(instance, this) && GetMethod(kOnDestroy).IsValid())
        CallMethodChecked(GetMethod(kOnDestroy));
}

void MonoBehaviour::Deactivate(Quelt::DeactivateOperation operation)
{
    // Coroutines are stopped before the base class acts on the deactivation, so none of them
    // resumes on an inactive object.
    StopAllCoroutines();
    Behaviour::Deactivate(operation);
}

// --- Managed-field readers -----------------------------------------------------

ScriptingObjectPtr InstanceIDToScriptingObject(int instanceID, uint32_t transferFlags)
{
    // Without this flag the wrapper lookup by ID does all the work. With it, objects in memory are
    // tried first, and only then is the persistent manager asked to find or load one; an ID that
    // leads to nothing gives null.
    if (!(transferFlags & 0x800000))
        return Scripting::ScriptingWrapperForInstanceID(instanceID);
    if (instanceID == 0)
        return nullptr;
    if (Object* object = Object::IDToPointerThreadSafe(instanceID))
        return Scripting::ScriptingWrapperFor(object);
    Object* object = GetPersistentManager().FindOrLoadObjectThreadSafe(instanceID);
    return object ? Scripting::ScriptingWrapperFor(object) : nullptr;
}

// What the lower layers ask about script behaviours, answered while the
// scripting runtime is loaded.

#include "Runtime/Mono/MonoBehaviour.h"

#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingMethodInvoker.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingRuntimeHooks.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ScriptBehaviourHooks.h"
#include "Runtime/Objects/UnusedAssets.h"
#include "Runtime/Player/AssetBundle/AssetBundle.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraScriptEvents.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Objects/GameObject.h"

namespace
{
// The class ID test is what makes the static cast valid; any other object gives null, which each
// caller has to handle. The const cast only lets queries on const objects reach the non-const
// accessors.
MonoBehaviour* AsBehaviour(const Object& object)
{
    if (!object.IsDerivedFrom(ClassID(MonoBehaviour)))
        return nullptr;
    return const_cast<MonoBehaviour*>(static_cast<const MonoBehaviour*>(&object));
}

// Null has two meanings here that callers treat alike: the object is no script behaviour, or it is
// one without a script class.
ScriptingClassPtr BehaviourClass(const Object& object)
{
    MonoBehaviour* behaviour = AsBehaviour(object);
    return behaviour ? behaviour->GetScriptClass() : nullptr;
}

const char* ClassNameQuery(const Object& object)
{
    ScriptingClassPtr klass = BehaviourClass(object);
    return klass ? Scripting::GetClassName(klass) : nullptr;
}

// Valid until the thread's next call.
const char* FullClassNameQuery(const Object& object)
{
    // The buffer outlives the return, so the returned pointer stays usable, and being per thread
    // it keeps a lookup on the loading thread from overwriting the main thread's result.
    thread_local QueltStr name;
    MonoBehaviour* behaviour = AsBehaviour(object);
    if (behaviour == nullptr || behaviour->GetScriptClass() == nullptr)
        return nullptr;
    // Reusing the buffer ends the life of the pointer handed out by this thread's previous call,
    // so a caller comparing two names must copy the first one.
    name = behaviour->GetScriptFullClassName();
    return name.c_str();
}

// The second object may be of any class: one that is not a script asset yields a null base. A null
// on either side answers false, so a behaviour with a missing script matches nothing, not even
// another missing script.
bool IsOrDerivesFromQuery(const Object& object, const Object& scriptAsset)
{
    ScriptingClassPtr klass = BehaviourClass(object);
    MonoScript* script = ToMonoScript(const_cast<Object*>(&scriptAsset));
    ScriptingClassPtr base = script ? script->GetScriptClass() : nullptr;
    return klass && base && Scripting::IsSubclassOf(klass, base);
}

// Order 0 is the answer both for objects that are no behaviours and for behaviours whose script is
// not found.
int ExecutionOrder(Object& object)
{
    MonoBehaviour* behaviour = AsBehaviour(object);
    if (behaviour == nullptr)
        return 0;
    // Goes by the stored instance ID through the thread-safe lookup instead of following the
    // reference directly, so it does not depend on running on the main thread.
    MonoScript* script = ToMonoScript(Object::IDToPointerThreadSafe(behaviour->GetScript().GetInstanceID()));
    return script ? script->GetExecutionOrder() : 0;
}

// Callers must go by the return value: for other objects the output string is left untouched,
// while for a behaviour without a class name it is overwritten with an empty string and the result
// is still false.
bool SerializedScriptName(Object& object, QueltStr& fullClassName)
{
    MonoBehaviour* behaviour = AsBehaviour(object);
    if (behaviour == nullptr)
        return false;
    fullClassName = behaviour->GetScriptFullClassName();
    return !fullClassName.empty();
}

// The ID and the object travel separately because the script may be unavailable: ToMonoScript then
// gives null, but the behaviour still records the ID.
void BindProducedBehaviour(Object& object, int scriptInstanceID, Object* script)
{
    if (MonoBehaviour* behaviour = AsBehaviour(object))
        behaviour->BindScriptWhileProducing(scriptInstanceID, ToMonoScript(script));
}

MonoScript* FindScriptAsset(ScriptingClassPtr klass)
{
    MonoManager* manager = GetMonoManagerPtr();
    // The && binds tighter than the conditional, so both the manager and the class are checked
    // before the lookup runs.
    return manager && klass ? manager->GetMonoScriptManager().FindScriptForClass(klass) : nullptr;
}

MonoScript* FindScriptByClassName(const char* name)
{
    MonoManager* manager = GetMonoManagerPtr();
    return manager && name ? manager->GetMonoScriptManager().FindScriptByClassName(QueltStr(name)) : nullptr;
}

ScriptingClassPtr ScriptAssetClass(MonoScript& script)
{
    return script.GetScriptClass();
}

int ScriptState(MonoScript& script, bool& isEditorScript)
{
    // Only type 0 makes a component; scriptable objects (1, 2) are refused
    // like classes of no script kind.
    isEditorScript = script.IsEditorScript();
    return script.GetScriptType();
}

// Shared by the two attribute queries below. The managed helper takes a System.Type, so the class
// is wrapped in its type object first; a helper that was not found or a null class gives null
// without any managed call.
ScriptingObjectPtr CallAttributeHelper(const ScriptingMethodMono& method, ScriptingClassPtr klass)
{
    if (!method.IsValid() || klass == nullptr)
        return nullptr;
    ScriptingMethodInvoker invoker(method);
    invoker.Arguments().AddObject(Scripting::TypeObjectForClass(klass));
    return invoker.InvokeReturningObject();
}

ScriptingClassPtr ParentTypeDisallowingMultipleInclusion(ScriptingClassPtr klass)
{
    const CoreScriptingClasses* core = GetCoreScriptingClassesPtr();
    ScriptingObjectPtr type =
        core ? CallAttributeHelper(core->AttributeHelperEngine_GetParentTypeDisallowingMultipleInclusion, klass)
             : nullptr;
    // The helper answers with a System.Type object, which is turned back into a class. Null means
    // that no parent type was reported or that the core classes are not loaded.
    return type ? Scripting::ClassFromSystemType(type) : nullptr;
}

// Appends to the output without clearing it, so entries the caller already has stay in front.
void RequiredComponentTypes(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& out)
{
    const CoreScriptingClasses* core = GetCoreScriptingClassesPtr();
    // The invoker returns a plain object pointer although this helper's result is an array, hence
    // the cast. The loop has no null check of its own and leaves a null array to
    // GetArrayLengthSafe.
    ScriptingArrayPtr types = reinterpret_cast<ScriptingArrayPtr>(
        core ? CallAttributeHelper(core->AttributeHelperEngine_GetRequiredComponents, klass) : nullptr);
    // Null elements and types without a class are skipped, so fewer classes than elements may be
    // added: an array of three with one null element adds at most two.
    for (int64_t i = 0, n = Scripting::GetArrayLengthSafe(types); i < n; ++i)
        if (ScriptingObjectPtr type = Scripting::GetArrayElementObject(types, size_t(i)))
            if (ScriptingClassPtr required = Scripting::ClassFromSystemType(type))
                out.push_back(required);
}

bool IsSubclassOfQuery(ScriptingClassPtr klass, ScriptingClassPtr base)
{
    return Scripting::IsSubclassOf(klass, base);
}

ScriptingClassPtr ClassForClassIDQuery(int classID)
{
    return GetMonoManagerPtr() ? Scripting::ClassForClassID(classID) : nullptr;
}

// The asset wins when both are given, and the class is then ignored; the class alone is used only
// when no asset exists for it.
void AssignScript(Quelt::Component& component, ScriptingClassPtr klass, MonoScript* asset)
{
    MonoBehaviour* behaviour = AsBehaviour(component);
    if (behaviour == nullptr)
        return;
    if (asset != nullptr)
        behaviour->SetScript(PPtr<MonoScript>(asset));
    else
        behaviour->SetScriptClass(klass);
}

bool IsDestroyingQuery(const Object& object)
{
    MonoBehaviour* behaviour = AsBehaviour(object);
    return behaviour && behaviour->IsDestroying();
}

void TakeOverScript(Object& clone, const Object& source)
{
    MonoBehaviour* target = AsBehaviour(clone);
    MonoBehaviour* from = AsBehaviour(source);
    if (target && from)
        target->CopyScriptFrom(*from);
}

void ReapplyDrivenProperties(Object& rectTransform)
{
    const CoreScriptingClasses* core = GetCoreScriptingClassesPtr();
    // The rect transform code can call this at times when scripting is not up, so manager, core
    // classes and method are each checked before the invoker is built.
    if (GetMonoManagerPtr() == nullptr || core == nullptr || !core->RectTransform_SendReapplyDrivenProperties.IsValid())
        return;
    ScriptingMethodInvoker invoker(core->RectTransform_SendReapplyDrivenProperties);
    invoker.Arguments().AddObject(Scripting::ScriptingWrapperFor(&rectTransform));
    // An exception raised by a managed handler is received in this local and not passed on, so the
    // caller cannot tell whether a handler raised.
    ScriptingExceptionPtr exception = nullptr;
    invoker.Invoke(&exception);
}
// The managed camera events, with the camera's wrapper.
void FireCameraEvent(CameraScriptEvent event, Camera& camera)
{
    const CoreScriptingClasses* core = GetCoreScriptingClassesPtr();
    if (GetMonoManagerPtr() == nullptr || core == nullptr)
        return;
    // The last branch takes every event that is neither pre-cull nor pre-render, so a new event
    // value would fire the post-render method unless it gets a branch of its own.
    const ScriptingMethodMono& method = event == kCameraFireOnPreCull     ? core->Camera_FireOnPreCull
                                        : event == kCameraFireOnPreRender ? core->Camera_FireOnPreRender
                                                                          : core->Camera_FireOnPostRender;
    if (!method.IsValid())
        return;
    ScriptingMethodInvoker invoker(method);
    invoker.Arguments().AddObject(Scripting::ScriptingWrapperFor(&camera));
    ScriptingExceptionPtr exception = nullptr;
    invoker.Invoke(&exception);
}

// --- Asset bundle lookups ---

ScriptingClassPtr BundleWrapperClassOf(Object& object)
{
    // Asking the wrapper gives the managed class of this very object: a script behaviour answers
    // with its script's class, which its engine class ID could not tell apart from other scripts.
    ScriptingObjectPtr wrapper = Scripting::ScriptingWrapperFor(&object);
    return wrapper != nullptr ? Scripting::GetObjectClass(wrapper) : nullptr;
}

ScriptingClassPtr BundleClassFromSystemType(ScriptingObjectPtr type)
{
    return type != nullptr ? Scripting::ClassFromSystemType(type) : nullptr;
}

// --- Unloading of unused assets ---

// Each batch of managed objects found alive keeps its engine objects.
void MarkLiveWrappers(void** objects, int count, void* userdata)
{
    // This is the state whose address BeginUnusedAssetLiveness passed as user data; it must
    // therefore stay alive and in place until the calculation has ended.
    GarbageCollectorThreadState& state = *static_cast<GarbageCollectorThreadState*>(userdata);
    // Batches may hold null entries. The others are marked by instance ID, which links the managed
    // walk back to the engine's own marking: an asset referenced only from a script field is kept
    // this way.
    for (int i = 0; i < count; ++i)
        if (objects[i] != nullptr)
            MarkObjectDependency(
                Scripting::GetInstanceIDFromScriptingWrapper(static_cast<ScriptingObjectPtr>(objects[i])), state);
}

// Serves as both of the last two callbacks of LivenessCalculationBegin and touches no marking
// state.
void LivenessWorldChanged()
{
    GetMemoryManager();
}

// Returns the calculation as an opaque pointer and does not store it in the state itself; the
// steps below read it from state.livenessCalculation. Null means there is no managed walk, and
// those steps then skip their managed part.
void* BeginUnusedAssetLiveness(uint32_t maxObjectCount, GarbageCollectorThreadState& state)
{
    if (GetMonoManagerPtr() == nullptr)
        return nullptr;
    ScriptingClassPtr filter = Scripting::ClassForClassID(0);
    if (filter == nullptr)
        return nullptr;
    return Scripting::LivenessCalculationBegin(filter, maxObjectCount, &MarkLiveWrappers, &state, &LivenessWorldChanged,
                                               &LivenessWorldChanged);
}

void UnusedAssetLivenessFromStatics(GarbageCollectorThreadState& state)
{
    if (state.livenessCalculation != nullptr)
        Scripting::LivenessCalculationFromStatics(static_cast<QueltLivenessState*>(state.livenessCalculation));
}

void MarkBehaviourForUnusedAssets(Object& object, GarbageCollectorThreadState& state)
{
    MonoBehaviour* behaviour = AsBehaviour(object);
    if (behaviour == nullptr)
        return;
    // Comes before the liveness check on purpose: the script asset has to be kept for its
    // behaviour even when no managed walk is running.
    MarkObjectDependency(behaviour->GetScript().GetInstanceID(), state);
    QueltLivenessState* liveness = static_cast<QueltLivenessState*>(state.livenessCalculation);
    if (liveness == nullptr)
        return;
    // The instance is a root of the managed walk, so engine objects reachable through its fields
    // are reported to MarkLiveWrappers and kept.
    if (ScriptingObjectPtr instance = behaviour->GetInstance())
        Scripting::LivenessCalculationFromRoot(instance, liveness);
    // A coroutine's enumerator holds what the coroutine will still use.
    for (ListNode<Coroutine>& node : behaviour->GetActiveCoroutines())
        if (Coroutine* coroutine = node.GetData())
            if (coroutine->m_Enumerator != nullptr)
                Scripting::LivenessCalculationFromRoot(coroutine->m_Enumerator, liveness);
}

void EndUnusedAssetLiveness(GarbageCollectorThreadState& state)
{
    if (state.livenessCalculation != nullptr)
        Scripting::LivenessCalculationEnd(static_cast<QueltLivenessState*>(state.livenessCalculation));
    // Cleared so that a later mark or a second end finds null and does nothing instead of using
    // the ended calculation.
    state.livenessCalculation = nullptr;
}

void PrepareBehaviourForUnload(Object& object)
{
    if (MonoBehaviour* behaviour = AsBehaviour(object))
        behaviour->DisableScriptableObject();
}
} // namespace

void MonoBehaviour::BindScriptWhileProducing(int scriptInstanceID, MonoScript* script)
{
    // Stored from the ID, not from the pointer, so the reference is kept even when the script
    // object is null.
    m_Script = PPtr<MonoScript>(scriptInstanceID);
    // A script read in the same load may not have been awakened yet.
    if (script != nullptr && script->GetScriptCache() == nullptr)
        script->RebuildScriptCache();
    // The class is read only after the cache rebuild above, since a script that is not awakened
    // yet has no cache to offer. The null instance means none is supplied; with a null script the
    // class is null too and the behaviour ends up without an instance.
    RebuildMonoInstance(script ? script->GetScriptClass() : nullptr, nullptr, script);
}

namespace
{
// Returns the first camera in component order, or null when the game object has none.
Object* FindFilterCamera(Quelt::GameObject& gameObject)
{
    for (int i = 0, n = gameObject.GetComponentCount(); i < n; ++i)
    {
        Quelt::Component* component = gameObject.GetComponentPtrAtIndex(i);
        // Compares the exact class, not derivation; this match is also what makes the static casts
        // to Camera in the two functions below valid.
        if (component != nullptr && component->GetClassID() == ClassID(Camera))
            return component;
    }
    return nullptr;
}

// Accepts only an object found by FindFilterCamera, as the cast is not checked.
void AddCameraImageFilter(Object& camera, const ImageFilter& filter)
{
    static_cast<Camera&>(camera).AddImageFilter(filter);
}

void RemoveCameraImageFilter(Object& camera, const ImageFilter& filter)
{
    static_cast<Camera&>(camera).RemoveImageFilter(filter);
}
} // namespace

// Each table is filled completely before its single Set call, so no half-filled table is ever
// handed over. Whatever is installed here needs its counterpart in RemoveMonoBehaviourHooks, or a
// lower layer would keep calling into scripting code after the runtime is gone.
void InstallMonoBehaviourHooks()
{
    SetCameraScriptEventFunc(&FireCameraEvent);
    MonoBehaviourRenderHooks renderHooks;
    renderHooks.findCamera = &FindFilterCamera;
    renderHooks.addImageFilter = &AddCameraImageFilter;
    renderHooks.removeImageFilter = &RemoveCameraImageFilter;
    SetMonoBehaviourRenderHooks(renderHooks);
    ScriptBehaviourHooks hooks;
    hooks.findScriptAsset = &FindScriptAsset;
    hooks.findScriptByClassName = &FindScriptByClassName;
    hooks.scriptAssetClass = &ScriptAssetClass;
    hooks.scriptState = &ScriptState;
    hooks.parentTypeDisallowingMultipleInclusion = &ParentTypeDisallowingMultipleInclusion;
    hooks.requiredComponentTypes = &RequiredComponentTypes;
    hooks.isSubclassOf = &IsSubclassOfQuery;
    hooks.classForClassID = &ClassForClassIDQuery;
    hooks.behaviourClass = &BehaviourClass;
    // These two entries take a class and so point straight at the scripting functions; the query
    // table further down takes objects and needs the wrappers above, which first find the object's
    // class.
    hooks.className = &Scripting::GetClassName;
    hooks.classNamespace = &Scripting::GetClassNamespace;
    hooks.assignScript = &AssignScript;
    hooks.isDestroying = &IsDestroyingQuery;
    hooks.takeOverScript = &TakeOverScript;
    hooks.reapplyDrivenProperties = &ReapplyDrivenProperties;
    SetScriptBehaviourHooks(hooks);

    AssetBundleScriptingHooks bundleHooks;
    bundleHooks.classFromSystemType = &BundleClassFromSystemType;
    bundleHooks.wrapperClassOf = &BundleWrapperClassOf;
    // The same function as in the behaviour table, so bundle lookups and component checks agree on
    // what counts as a subclass.
    bundleHooks.isSubclassOf = &IsSubclassOfQuery;
    SetAssetBundleScriptingHooks(bundleHooks);

    UnusedAssetScriptingHooks unusedHooks;
    unusedHooks.beginLiveness = &BeginUnusedAssetLiveness;
    unusedHooks.livenessFromStatics = &UnusedAssetLivenessFromStatics;
    unusedHooks.markBehaviour = &MarkBehaviourForUnusedAssets;
    unusedHooks.endLiveness = &EndUnusedAssetLiveness;
    unusedHooks.prepareForUnload = &PrepareBehaviourForUnload;
    SetUnusedAssetScriptingHooks(unusedHooks);

    Quelt::ScriptClassQueries queries;
    queries.className = &ClassNameQuery;
    queries.fullClassName = &FullClassNameQuery;
    queries.isOrDerivesFrom = &IsOrDerivesFromQuery;
    Quelt::SetScriptClassQueries(queries);

    AwakeFromLoadQueue::SetScriptExecutionOrderFunction(&ExecutionOrder);
    SerializedFile::SetScriptClassNameLookup(&SerializedScriptName);
    // The binder runs while a file is being read, before the behaviour's fields, because the
    // instance must exist for the script's own fields to be read into it.
    PersistentManager::SetScriptBehaviourBinder(&BindProducedBehaviour);
}

// Setting null functions and default-constructed tables replaces each registration as a whole, so
// entries added to a table later are reset here without further change.
void RemoveMonoBehaviourHooks()
{
    SetCameraScriptEventFunc(nullptr);
    SetMonoBehaviourRenderHooks(MonoBehaviourRenderHooks());
    PersistentManager::SetScriptBehaviourBinder(nullptr);
    SerializedFile::SetScriptClassNameLookup(nullptr);
    AwakeFromLoadQueue::SetScriptExecutionOrderFunction(nullptr);
    Quelt::SetScriptClassQueries(Quelt::ScriptClassQueries());
    SetScriptBehaviourHooks(ScriptBehaviourHooks());
    SetAssetBundleScriptingHooks(AssetBundleScriptingHooks());
    SetUnusedAssetScriptingHooks(UnusedAssetScriptingHooks());
}

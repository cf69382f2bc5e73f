// What the lower layers ask about script behaviours, answered while the
// scripting runtime is loaded.

#include "Runtime/Mono/MonoBehaviour.h"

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
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/SerializedFile.h"

namespace
{
MonoBehaviour* AsBehaviour(const Object& object)
{
    if (!object.IsDerivedFrom(ClassID(MonoBehaviour)))
        return nullptr;
    return const_cast<MonoBehaviour*>(static_cast<const MonoBehaviour*>(&object));
}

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
    thread_local QueltStr name;
    MonoBehaviour* behaviour = AsBehaviour(object);
    if (behaviour == nullptr || behaviour->GetScriptClass() == nullptr)
        return nullptr;
    name = behaviour->GetScriptFullClassName();
    return name.c_str();
}

bool IsOrDerivesFromQuery(const Object& object, const Object& scriptAsset)
{
    ScriptingClassPtr klass = BehaviourClass(object);
    MonoScript* script = ToMonoScript(const_cast<Object*>(&scriptAsset));
    ScriptingClassPtr base = script ? script->GetScriptClass() : nullptr;
    return klass && base && Scripting::IsSubclassOf(klass, base);
}

int ExecutionOrder(Object& object)
{
    MonoBehaviour* behaviour = AsBehaviour(object);
    if (behaviour == nullptr)
        return 0;
    MonoScript* script = ToMonoScript(Object::IDToPointerThreadSafe(behaviour->GetScript().GetInstanceID()));
    return script ? script->GetExecutionOrder() : 0;
}

bool SerializedScriptName(Object& object, QueltStr& fullClassName)
{
    MonoBehaviour* behaviour = AsBehaviour(object);
    if (behaviour == nullptr)
        return false;
    fullClassName = behaviour->GetScriptFullClassName();
    return !fullClassName.empty();
}

void BindProducedBehaviour(Object& object, int scriptInstanceID, Object* script)
{
    if (MonoBehaviour* behaviour = AsBehaviour(object))
        behaviour->BindScriptWhileProducing(scriptInstanceID, ToMonoScript(script));
}

MonoScript* FindScriptAsset(ScriptingClassPtr klass)
{
    MonoManager* manager = GetMonoManagerPtr();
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
    return type ? Scripting::ClassFromSystemType(type) : nullptr;
}

void RequiredComponentTypes(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& out)
{
    const CoreScriptingClasses* core = GetCoreScriptingClassesPtr();
    ScriptingArrayPtr types = reinterpret_cast<ScriptingArrayPtr>(
        core ? CallAttributeHelper(core->AttributeHelperEngine_GetRequiredComponents, klass) : nullptr);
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
    if (GetMonoManagerPtr() == nullptr || core == nullptr || !core->RectTransform_SendReapplyDrivenProperties.IsValid())
        return;
    ScriptingMethodInvoker invoker(core->RectTransform_SendReapplyDrivenProperties);
    invoker.Arguments().AddObject(Scripting::ScriptingWrapperFor(&rectTransform));
    ScriptingExceptionPtr exception = nullptr;
    invoker.Invoke(&exception);
}
} // namespace

void MonoBehaviour::BindScriptWhileProducing(int scriptInstanceID, MonoScript* script)
{
    m_Script = PPtr<MonoScript>(scriptInstanceID);
    // A script read in the same load may not have been awakened yet.
    if (script != nullptr && script->GetScriptCache() == nullptr)
        script->RebuildScriptCache();
    RebuildMonoInstance(script ? script->GetScriptClass() : nullptr, nullptr, script);
}

void InstallMonoBehaviourHooks()
{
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
    hooks.className = &Scripting::GetClassName;
    hooks.classNamespace = &Scripting::GetClassNamespace;
    hooks.assignScript = &AssignScript;
    hooks.isDestroying = &IsDestroyingQuery;
    hooks.takeOverScript = &TakeOverScript;
    hooks.reapplyDrivenProperties = &ReapplyDrivenProperties;
    SetScriptBehaviourHooks(hooks);

    Quelt::ScriptClassQueries queries;
    queries.className = &ClassNameQuery;
    queries.fullClassName = &FullClassNameQuery;
    queries.isOrDerivesFrom = &IsOrDerivesFromQuery;
    Quelt::SetScriptClassQueries(queries);

    AwakeFromLoadQueue::SetScriptExecutionOrderFunction(&ExecutionOrder);
    SerializedFile::SetScriptClassNameLookup(&SerializedScriptName);
    PersistentManager::SetScriptBehaviourBinder(&BindProducedBehaviour);
}

void RemoveMonoBehaviourHooks()
{
    PersistentManager::SetScriptBehaviourBinder(nullptr);
    SerializedFile::SetScriptClassNameLookup(nullptr);
    AwakeFromLoadQueue::SetScriptExecutionOrderFunction(nullptr);
    Quelt::SetScriptClassQueries(Quelt::ScriptClassQueries());
    SetScriptBehaviourHooks(ScriptBehaviourHooks());
}

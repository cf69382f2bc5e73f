#include "Runtime/Mono/MonoBehaviour.h"

#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"

QUELT_REGISTER_CORE_CLASS(MonoBehaviour, &MonoBehaviour::InitializeClass, nullptr, &MonoBehaviour::CleanupClass);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(MonoBehaviour)

namespace
{
MonoBehaviourRenderHooks gRenderHooks;
MonoBehaviourCoroutineHooks gCoroutineHooks;
} // namespace

void SetMonoBehaviourRenderHooks(const MonoBehaviourRenderHooks& hooks) { gRenderHooks = hooks; }
const MonoBehaviourRenderHooks& GetMonoBehaviourRenderHooks() { return gRenderHooks; }
void SetMonoBehaviourCoroutineHooks(const MonoBehaviourCoroutineHooks& hooks) { gCoroutineHooks = hooks; }
const MonoBehaviourCoroutineHooks& GetMonoBehaviourCoroutineHooks() { return gCoroutineHooks; }

MonoBehaviour::MonoBehaviour(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_UpdateNode(this), m_FixedUpdateNode(this), m_LateUpdateNode(this), m_GUINode(this),
      m_RenderObjectNode(this)
{
}

MonoBehaviour::~MonoBehaviour() = default;

void MonoBehaviour::InitializeClass() {}
void MonoBehaviour::CleanupClass() {}

void MonoBehaviour::AwakeFromLoad(AwakeFromLoadMode mode) { Behaviour::AwakeFromLoad(mode); }
void MonoBehaviour::MainThreadCleanup() {}
void MonoBehaviour::SmartReset() {}
const char* MonoBehaviour::GetName() const { return m_Name.c_str(); }
void MonoBehaviour::SetName(const char* name) { m_Name = name; }
uint32_t MonoBehaviour::CalculateSupportedMessages() { return 0; }
void MonoBehaviour::WillDestroyComponent() {}
void MonoBehaviour::Deactivate(Quelt::DeactivateOperation operation) { Behaviour::Deactivate(operation); }
void MonoBehaviour::Update() {}
void MonoBehaviour::FixedUpdate() {}
void MonoBehaviour::LateUpdate() {}
void MonoBehaviour::AddToManager() {}
void MonoBehaviour::RemoveFromManager() {}
void MonoBehaviour::SetScript(const PPtr<MonoScript>& script, ScriptingObjectPtr) { m_Script = script; }
void MonoBehaviour::SetScriptClass(ScriptingClassPtr, ScriptingObjectPtr) {}
void MonoBehaviour::CopyScriptFrom(const MonoBehaviour&) {}
ScriptingClassPtr MonoBehaviour::GetScriptClass() const { return m_ScriptCache ? m_ScriptCache->m_Class : nullptr; }
int MonoBehaviour::GetScriptType() const { return m_ScriptCache ? m_ScriptCache->m_ScriptType : -1; }
QueltStr MonoBehaviour::GetScriptClassName() const { return QueltStr(); }
QueltStr MonoBehaviour::GetScriptFullClassName() const { return QueltStr(); }
ScriptingMethodMono MonoBehaviour::GetMethod(int) const { return ScriptingMethodMono(); }
ScriptingObjectPtr MonoBehaviour::GetInstance() const { return GetCachedScriptingObject(); }
bool MonoBehaviour::IsInstanceAlive() const { return false; }
bool MonoBehaviour::IsStateMachineBehaviourAsset() const { return false; }
bool MonoBehaviour::IsScriptableObjectLike() const { return false; }
void MonoBehaviour::ReportMissingScript() {}
void MonoBehaviour::CallAwake() {}
void MonoBehaviour::CallStart() {}
void MonoBehaviour::CallSlotMethod(int) {}
void MonoBehaviour::CallOnRenderObject() {}
bool MonoBehaviour::DisableScriptableObject() { return true; }
void MonoBehaviour::ReleaseManagedSide() {}
bool MonoBehaviour::TryCallMethod(const char*) { return false; }
ScriptingMethodMono MonoBehaviour::FindMethod(const char*) const { return ScriptingMethodMono(); }
ScriptingArrayPtr MonoBehaviour::GetRequiredComponentTypes() const { return nullptr; }
bool MonoBehaviour::WillHandleMessage(Object*, int, MessageData&) { return false; }
void MonoBehaviour::HandleMessage(Object*, int, MessageData&) {}
void MonoBehaviour::RenderImageFilter(Object*, Object*, Object*) {}
void MonoBehaviour::EnableFilters() {}
void* MonoBehaviour::GetOrCreateAudioFilterDSP() { return nullptr; }
void* MonoBehaviour::GetAudioFilterDSP() const { return nullptr; }
void MonoBehaviour::SetAudioFilterBypass(bool) {}
bool MonoBehaviour::DoGUI(int, int, int) { return false; }
void* MonoBehaviour::GetOrCreateGUIState() { return nullptr; }

template <class TransferFunction> void MonoBehaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Script, "m_Script");
    transfer.Transfer(m_Name, "m_Name", TransferMetaFlags(1));
    transfer.Align();
}

int GetMonoBehaviourInConstructor() { return 0; }
void ResetAndAwakeObject(Object&, bool) {}
MonoScript* FindScriptAssetForClass(ScriptingClassPtr) { return nullptr; }
ScriptingObjectPtr InstanceIDToScriptingObject(int, uint32_t) { return nullptr; }
MonoScript* ToMonoScript(Object*) { return nullptr; }
void RegisterMonoBehaviourEnabledBinding() {}
void UnregisterMonoBehaviourEnabledBinding() {}

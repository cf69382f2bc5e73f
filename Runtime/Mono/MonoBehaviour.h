#pragma once
// MonoBehaviour: the engine object that carries one instance of a managed
// script class: script components on game objects, scriptable objects (no
// game object) and state-machine behaviours. It owns its managed instance
// (the object's cached scripting object), holds one reference to its class's
// script cache, links itself into the behaviour managers by the methods the
// class has and calls the script's life-cycle methods in their fixed order.
// Main thread, except the readers: a file read on the loading thread builds
// the managed instance there (SetScript runs the script's constructor).

#include "Runtime/Core/Containers/LinkedList.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Rendering/ImageFilters.h"
#include "Runtime/Rendering/OnRenderObjectNode.h"

#include <cstdint>
#include <type_traits>

class MonoScript;
class MonoBehaviour;
class Coroutine;
struct MessageData;
struct GUIControlIDList;
class RemapPPtrTransfer;

typedef ListNode<MonoBehaviour> MonoBehaviourListNode;
typedef List<ListNode<Coroutine>> CoroutineList;

// What the rendering side offers a behaviour: a camera's image-effect chain.
// Installed by the rendering code; without it OnRenderImage is never called.
struct MonoBehaviourRenderHooks
{
    // The camera component (exactly class 20) of the game object, or null.
    Object* (*findCamera)(Quelt::GameObject& gameObject) = nullptr;
    void (*addImageFilter)(Object& camera, const ImageFilter& filter) = nullptr;
    void (*removeImageFilter)(Object& camera, const ImageFilter& filter) = nullptr;
};

// A behaviour's link in the render manager's list of OnRenderObject
// behaviours; the render manager calls the behaviour through it.
class MonoBehaviourRenderObjectNode final : public OnRenderObjectNode
{
public:
    explicit MonoBehaviourRenderObjectNode(MonoBehaviour* owner) : m_Owner(owner) {}
    MonoBehaviour* GetData() const { return m_Owner; }
    void CallOnRenderObject() override;

private:
    MonoBehaviour* m_Owner;
};
void SetMonoBehaviourRenderHooks(const MonoBehaviourRenderHooks& hooks);
const MonoBehaviourRenderHooks& GetMonoBehaviourRenderHooks();

// What the coroutine code offers a behaviour. Installed with the coroutine
// code; without it a method returning an enumerator is called and its
// result dropped, and there are no coroutines to stop.
struct MonoBehaviourCoroutineHooks
{
    // Calls the method on the behaviour's instance (exceptions logged with
    // the behaviour's instance ID); an IEnumerator result becomes a
    // coroutine of the behaviour. Returns the result.
    ScriptingObjectPtr (*invokeMethodOrCoroutineChecked)(MonoBehaviour& behaviour, const ScriptingMethodMono& method,
                                                         ScriptingObjectPtr instance) = nullptr;
    // Starts a coroutine on an enumerator the method returned, remembering
    // the method so that it can be stopped by name.
    void (*startCoroutineFromEnumerator)(MonoBehaviour& behaviour, ScriptingObjectPtr enumerator,
                                         const ScriptingMethodMono& method) = nullptr;
    void (*stopAllCoroutines)(MonoBehaviour& behaviour) = nullptr;
};
void SetMonoBehaviourCoroutineHooks(const MonoBehaviourCoroutineHooks& hooks);
const MonoBehaviourCoroutineHooks& GetMonoBehaviourCoroutineHooks();

// Aligned to a cache line: the fields every frame's call reads then lie in
// two lines wherever the object is, never three.
class alignas(64) MonoBehaviour : public Behaviour
{
    QUELT_DECLARE_SEALED_OBJECT_CLASS(MonoBehaviour, Behaviour, ClassID(MonoBehaviour), "MonoBehaviour")
public:
    MonoBehaviour(MemLabelIdentifier label, ObjectCreationMode mode);
    ~MonoBehaviour() override;

    static void InitializeClass();
    static void CleanupClass();

    // Object.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    // Calls the script's "Reset" while the world is not playing.
    void SmartReset() override;
    // The game object's name when there is one, else m_Name.
    const char* GetName() const override;
    void SetName(const char* name) override;
    // Each script class has a layout of its own.
    bool GetNeedsPerObjectTypeTree() const override { return true; }

    // Component.
    uint32_t CalculateSupportedMessages() override;
    void WillDestroyComponent() override;
    void Deactivate(Quelt::DeactivateOperation operation) override;

    // Behaviour.
    void Update() override;
    void FixedUpdate() override;
    void LateUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // The script. Setting the same reference again only reports a missing
    // script; a new one rebuilds the instance inside a manager bracket.
    void SetScript(const PPtr<MonoScript>& script, ScriptingObjectPtr instance = nullptr);
    void SetScriptClass(ScriptingClassPtr klass, ScriptingObjectPtr instance = nullptr);
    void CopyScriptFrom(const MonoBehaviour& source);
    // On the loading thread, before any field is read: the stored script
    // reference and an instance of its class (none without script).
    void BindScriptWhileProducing(int scriptInstanceID, MonoScript* script);
    PPtr<MonoScript> GetScript() const { return m_Script; }
    MonoScriptCache* GetScriptCache() const { return m_ScriptCache; }
    ScriptingClassPtr GetScriptClass() const;
    // The cache's script type, or -1.
    int GetScriptType() const;
    QueltStr GetScriptClassName() const;
    QueltStr GetScriptFullClassName() const;
    // The method of a slot (empty without method table or beyond its end).
    ScriptingMethodMono GetMethod(int slot) const;
    const ScriptingMethodMono* GetMethodTable() const { return m_MethodTable; }
    // The managed instance, or null.
    ScriptingObjectPtr GetInstance() const;
    // The managed instance still points back to this behaviour.
    bool IsInstanceAlive() const;

    bool IsStateMachineBehaviourAsset() const;
    bool IsScriptableObjectLike() const;
    void ReportMissingScript();

    // Life cycle.
    void CallAwake();
    void CallStart();
    void CallSlotMethod(int slot);
    void CallOnRenderObject();
    bool DidAwake() const { return m_DidAwake; }
    bool DidStart() const { return m_DidStart; }
    bool IsDestroying() const { return m_IsDestroying; }
    // For the unloading of unused assets and reloads: OnDisable of a live
    // scriptable-object-like behaviour; whether the instance is still alive.
    bool DisableScriptableObject();
    void ReleaseManagedSide();

    // Calls by name.
    bool TryCallMethod(const char* name);
    ScriptingMethodMono FindMethod(const char* name) const;
    // "AttributeHelperEngine.GetRequiredComponents" for the script class: an
    // array of types, or null.
    ScriptingArrayPtr GetRequiredComponentTypes() const;

    // Coroutines and calls with an optional argument (Coroutine.cpp).
    Coroutine* CreateCoroutine(ScriptingObjectPtr enumerator, const ScriptingMethodMono& method);
    ScriptingObjectPtr StartCoroutineFromEnumerator(ScriptingObjectPtr enumerator);
    Coroutine* StartCoroutineByName(const char* name, ScriptingObjectPtr argument);
    ScriptingObjectPtr StartCoroutineByNameForScript(const char* name, ScriptingObjectPtr argument);
    Coroutine* StartCoroutineFromMethod(const ScriptingMethodMono& method, ScriptingObjectPtr argument);
    Coroutine* TryStartCoroutineFromResult(const ScriptingMethodMono& method, ScriptingObjectPtr result);
    void StopCoroutineByName(const char* name);
    void StopCoroutineByEnumerator(ScriptingObjectPtr enumerator);
    void StopCoroutine(Coroutine* coroutine);
    ScriptingObjectPtr CallMethodWithArgument(const ScriptingMethodMono& method, ScriptingObjectPtr argument,
                                              ScriptingExceptionPtr* exception);

    // Messages.
    static bool WillHandleMessage(Object* receiver, int messageIndex, MessageData& data);
    static void HandleMessage(Object* receiver, int messageIndex, MessageData& data);

    // Image effects, audio filters, GUI.
    static void RenderImageFilter(Object* behaviour, Object* source, Object* destination);
    void EnableFilters();
    void* GetOrCreateAudioFilterDSP();
    void* GetAudioFilterDSP() const;
    void SetAudioFilterBypass(bool bypass);
    virtual bool DoGUI(int layoutFlag, int skinMode, int display);
    GUIControlIDList* GetOrCreateGUIState();
    int GetGUITargetDisplays() const { return m_GUITargetDisplays; }
    bool GetUseGUILayout() const { return m_UseGUILayout; }
    void SetUseGUILayout(bool use) { m_UseGUILayout = use; }

    CoroutineList& GetActiveCoroutines() { return m_ActiveCoroutines; }
    MonoBehaviourListNode& GetGUINode() { return m_GUINode; }
    MonoBehaviourRenderObjectNode& GetRenderObjectNode() { return m_RenderObjectNode; }

    // The behaviour's own name (without game object).
    const QueltStr& GetBehaviourName() const { return m_Name; }

    // The script's own fields after the engine fields go through the
    // managed-field serialization; a hook set here replaces it (tests).
    template <class TransferFunction> struct ScriptFieldsTransfer
    {
        typedef void Function(TransferFunction& transfer, MonoBehaviour& behaviour, ScriptingObjectPtr instance,
                              ScriptingClassPtr klass, MonoScriptCache* cache);
        static Function* hook;
    };

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    template <class TransferFunction> void TransferScriptFields(TransferFunction& transfer);

    void RebuildMonoInstance(ScriptingClassPtr klass, ScriptingObjectPtr instance, MonoScript* script);
    void RebuildInstanceForClass(ScriptingClassPtr klass, ScriptingObjectPtr instance);
    void AcquireScriptCache(ScriptingClassPtr klass, MonoScript* script);
    void ReleaseScriptCache();
    void AddToUpdateLists();
    void RemoveFromUpdateLists();
    void RemoveImageFilter();
    void RegisterGUI();
    void FreeGUIState();
    // A checked call of the method on the instance; whether it raised.
    bool CallMethodChecked(const ScriptingMethodMono& method);
    // The coroutine-capable call (Start, Main).
    void CallMethodOrCoroutine(const ScriptingMethodMono& method);
    void StopAllCoroutines();
    static void DelayedStartCall(Object* object, void* userData);

    // What every frame's call reads comes first, so that with the object's
    // own first fields it fills the object's first two cache lines: with
    // 100,000 behaviours the walk waits on each line it reads. The first
    // flags fill the base's tail padding.
    bool m_DidAwake = false;
    bool m_DidStart = false;
    int m_MethodCount = 0;
    ListNode<Behaviour> m_UpdateNode;
    MonoScriptCache* m_ScriptCache = nullptr;
    const ScriptingMethodMono* m_MethodTable = nullptr;
    bool m_UseGUILayout = true;
    bool m_IsDestroying = false;
    PPtr<MonoScript> m_Script;
    QueltStr m_Name;
    CoroutineList m_ActiveCoroutines;
    ListNode<Behaviour> m_FixedUpdateNode;
    ListNode<Behaviour> m_LateUpdateNode;
    MonoBehaviourListNode m_GUINode;
    MonoBehaviourRenderObjectNode m_RenderObjectNode;
    GUIControlIDList* m_GUIState = nullptr;
    int32_t m_GUITargetDisplays = 1;
    void* m_AudioCustomFilter = nullptr;
};

template <class TransferFunction>
typename MonoBehaviour::ScriptFieldsTransfer<TransferFunction>::Function*
    MonoBehaviour::ScriptFieldsTransfer<TransferFunction>::hook = nullptr;

// The calling thread's count of running script constructors.
int GetMonoBehaviourInConstructor();

// Reset, SmartReset and, when asked, AwakeFromLoad in mode 4.
void ResetAndAwakeObject(Object& object, bool awake);

// The script asset of a class for scriptable-object creation, or null with
// the reason logged.
MonoScript* FindScriptAssetForClass(ScriptingClassPtr klass);

// For the managed-field readers: the wrapper of an instance ID; with the
// transfer flag 0x800000 through the thread-safe lookups.
ScriptingObjectPtr InstanceIDToScriptingObject(int instanceID, uint32_t transferFlags);

// The object when it is a script asset (class 115 or derived), else null.
MonoScript* ToMonoScript(Object* object);

// Appends a message's argument to a call of a script's message method;
// false when a controller-hit argument does not fit the parameter.
class ScriptingArguments;
bool AddMessageDataArgument(MessageData& data, const ScriptingMethodMono& method, MonoBehaviour& behaviour,
                            ScriptingArguments& arguments);

// The animation module's binding of the behaviour's "m_Enabled": one
// process-wide object, registered while the animation module exists.
class MonoBehaviourEnabledBinding
{
public:
    float GetFloatValue(const Object& target) const;
    void SetFloatValue(Object& target, float value) const;
    void SetPPtrValue(Object&, int) const {}
    int GetPPtrValue(const Object&) const { return 0; }
    // Only "m_Enabled" of a curve that is not a reference curve binds.
    bool GenerateBinding(const char* attribute, bool isReferenceCurve) const;
    // Bool.
    int GetValueType() const { return 100001; }
};
void RegisterMonoBehaviourEnabledBinding();
void UnregisterMonoBehaviourEnabledBinding();
MonoBehaviourEnabledBinding* GetMonoBehaviourEnabledBinding();

namespace Scripting
{
// Script-side creation of scriptable objects: a new script behaviour bound
// to the class, reset and awakened; its script instance, or null with the
// reason logged.
ScriptingObjectPtr CreateScriptableObjectFromType(ScriptingObjectPtr systemType);
ScriptingObjectPtr CreateScriptableObjectByName(const QueltStr& className);
// Gives an instance made with the managed new operator its engine object.
void CreateScriptableObjectForInstance(ScriptingObjectPtr instance);
} // namespace Scripting

#pragma once
// Script caches: one shared, reference-counted record per managed script
// class, holding its kind and a table of the methods the engine calls on it,
// each checked once against the signature it is called with. Caches are
// registered with the scripting manager by their key text
// ("image:namespace:Outer+Inner"); every user of a class holds the same one.
// Acquiring and releasing may run on the main thread and on the loading
// thread; both go through the registry's lock.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <atomic>
#include <cstdint>

class Object;
class ScriptingManager;

enum ScriptType : int32_t
{
    kScriptTypeMonoBehaviourDerived = 0,
    kScriptTypeScriptableObjectDerived = 1,
    kScriptTypeEditorScriptableObjectDerived = 2,
    kScriptTypeNotInitialized = -1,
    kScriptTypeClassNotDerivedFromMonoBehaviourOrScriptableObject = -2,
    kScriptTypeClassDoesNotExist = -3,
    kScriptTypeClassIsAbstract = -4,
    kScriptTypeClassIsInterface = -5,
    kScriptTypeClassIsGeneric = -6,
    kScriptTypeScriptMissing = -7,
};

inline bool IsValidScriptType(int type)
{
    return type == 0 || type == 1 || type == 2;
}

enum BuiltinScriptMethod
{
    kUpdate = 0,
    kLateUpdate,
    kFixedUpdate,
    kAwake,
    kStart,
    kMain,
    kRenderObject,
    kAddToManager,      // OnEnable
    kRemoveFromManager, // OnDisable
    kRemoveFromManagerInternal,
    kCoroutineStart,
    kCoroutineMain,
    kRenderImageFilter,
    kDrawGizmos,
    kGUI,
    kValidateProperties,
    kSerializeNetView,
    kNetworkInstantiate,
    kOnDestroy,
    kAudioFilterRead,
    kOnDidApplyAnimationProperties,
    kFirstModuleScriptMethod,
    kBuiltinScriptMethodCount = 28,
};
static_assert(kFirstModuleScriptMethod == 21);

// Checks a method found by a slot's name; returns it, or an empty method
// when the signature does not fit (after logging why).
typedef ScriptingMethodMono (*ScriptMethodValidator)(ScriptingMethodMono found, ScriptingClassPtr klass,
                                                     Object* requester);
typedef void (*ScriptRPCRegistrationCallback)(const char* methodName);

struct SerializationCommandSet;

class MonoScriptCache
{
public:
    std::atomic<int32_t> m_RefCount{1};
    ScriptingClassPtr m_Class = nullptr;
    dynamic_array<ScriptingMethodMono> m_Methods;
    int32_t m_ScriptType = kScriptTypeNotInitialized;
    uint32_t m_KeyHash = 0;
    bool m_IsStateMachineBehaviour = false;
    bool m_IsSharedBetweenAnimators = false;
    std::atomic<void*> m_SerializationCache{nullptr};
    // The key text: caches are told apart by it, the hash only narrows the search.
    QueltStr m_Key;

private:
    ScriptingNoArgumentThunk MakeCallThunk(int slot);

    ScriptingNoArgumentThunk m_CallThunks[kBuiltinScriptMethodCount] = {};
    bool m_CallThunkMade[kBuiltinScriptMethodCount] = {};
    uint32_t m_SupportedMessages = 0;
    // The message table and its size the mask was worked out against.
    const void* m_SupportedMessagesTable = nullptr;
    uint32_t m_SupportedMessagesTableSize = 0;
    // The message methods of this cache are in the per-message counts.
    bool m_MessagesCounted = false;

public:
    MonoScriptCache();
    ~MonoScriptCache();
    MonoScriptCache(const MonoScriptCache&) = delete;
    MonoScriptCache& operator=(const MonoScriptCache&) = delete;

    // One more reference; enters the cache into the registry when no cache
    // of its key is there.
    void Retain();
    // One reference less. When only the registry's reference is left the
    // cache is unregistered and destroyed; the last reference destroys it.
    void Release();

    const ScriptingMethodMono& GetMethod(int slot) const { return m_Methods[slot]; }
    // The native entry of a built-in slot's method, made on the first call
    // (Scripting::MakeNoArgumentThunk); null when it has none. Main thread.
    ScriptingNoArgumentThunk GetCallThunk(int slot)
    {
        return slot >= 0 && slot < kBuiltinScriptMethodCount && m_CallThunkMade[slot] ? m_CallThunks[slot]
                                                                                      : MakeCallThunk(slot);
    }
    // The class's supported-message mask as `calculate` gives it from this
    // cache's methods, worked out once per message table. Main thread.
    uint32_t GetSupportedMessages(uint32_t (*calculate)(const MonoScriptCache& cache));

    void BuildMethodTable(ScriptingClassPtr klass, Object* requester);
    void RegisterRPCMethods(ScriptingClassPtr klass);
};

// Whether some script class whose cache exists has a method for the message
// (message IDs beyond the counted ones always may). Any thread.
bool ScriptCachesMayHandleMessage(int messageID);

// The key text of a class ("ClassNotFound" for null) and its hash.
QueltStr MakeScriptCacheKey(ScriptingClassPtr klass);
uint32_t ScriptCacheKeyHash(const QueltStr& key);

// The registered cache of the class, or a new one entered into the registry,
// with one reference taken for the caller, all under the registry's lock.
// Null when there is no scripting manager. The editor-script flag is unused;
// the requester only supplies the instance ID of log messages.
MonoScriptCache* AcquireMonoScriptCache(ScriptingClassPtr klass, int isEditorScript, Object* requester);
// A new, unregistered cache with one reference (the registry's, once entered).
MonoScriptCache* CreateMonoScriptCache(ScriptingClassPtr klass, Object* requester);

// Module set-up only, before any cache is built.
void RegisterBuiltinScriptMethod(int slot, ScriptMethodValidator validator, const char* name);
void SetScriptRPCRegistrationCallback(ScriptRPCRegistrationCallback callback);

bool ValidateMethodParameters(const ScriptingMethodMono& method, ScriptingClassPtr klass,
                              const ScriptingClassPtr* expected, int count, Object* requester,
                              ScriptingManager& manager);
bool ValidateMethodParameters(const ScriptingMethodMono& method, ScriptingClassPtr klass, ScriptingClassPtr a,
                              ScriptingClassPtr b, Object* requester, ScriptingManager& manager);
bool ValidateMethodParameters(const ScriptingMethodMono& method, ScriptingClassPtr klass, ScriptingClassPtr a,
                              ScriptingClassPtr b, ScriptingClassPtr c, Object* requester, ScriptingManager& manager);
bool ValidateMethodParameters(const ScriptingMethodMono& method, ScriptingClassPtr klass, ScriptingClassPtr a,
                              ScriptingClassPtr b, ScriptingClassPtr c, ScriptingClassPtr d, Object* requester,
                              ScriptingManager& manager);

ScriptingMethodMono ValidateOnRenderImage(ScriptingMethodMono found, ScriptingClassPtr klass, Object* requester);
ScriptingMethodMono ValidateOnSerializeNetworkView(ScriptingMethodMono found, ScriptingClassPtr klass,
                                                   Object* requester);
ScriptingMethodMono ValidateOnNetworkInstantiate(ScriptingMethodMono found, ScriptingClassPtr klass, Object* requester);
ScriptingMethodMono ValidateOnAudioFilterRead(ScriptingMethodMono found, ScriptingClassPtr klass, Object* requester);

// The text for a negative script type; empty for any other value.
QueltStr FormatScriptLoadError(int scriptType, const QueltStr& className);

// Set by the managed-field serialization: frees a cache's transfer cache.
void SetScriptSerializationCacheRelease(void (*release)(void* serializationCache));

/*
 * Builds, shares and destroys one record per managed script class, holding its kind, its table of
 * callable methods and its reference count. A request turns the class into a text key, looks that
 * up in the scripting manager's registry and creates the record only when the key is absent. The
 * registry holds one reference of its own and gives it up when the last user lets go. One
 * recursive lock guards look-ups and lifetime, while the message counters are atomics read without
 * it. Modules should install their slots, validators and callbacks before the caches that need
 * them are built.
 */
#include "Runtime/Mono/MonoScriptCache.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/MurmurHash.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Object.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace
{
// Stored hashes and look-ups must use the same seed, or the registry would not find its own
// entries.
const uint32_t kScriptCacheKeySeed = 0xD00DD00D;
const int kScriptErrorMode = 0x804;

// One engine-called method. A null name switches the slot off; a null validator means the standard
// rules of BuildMethodTable apply: no parameters, and no coroutine outside the slots meant for
// one.
struct BuiltinSlot
{
    const char* name;
    ScriptMethodValidator validator;
};

// The position in this array is the slot number, so entries must stay in the order of the slot
// constants. "Start" and "Main" each appear twice, once for the plain slot and once for the
// coroutine slot.
BuiltinSlot gBuiltinSlots[kBuiltinScriptMethodCount] = {
    {"Update", nullptr},
    {"LateUpdate", nullptr},
    {"FixedUpdate", nullptr},
    {"Awake", nullptr},
    {"Start", nullptr},
    {"Main", nullptr},
    {"OnRenderObject", nullptr},
    {"OnEnable", nullptr},
    {"OnDisable", nullptr},
    {"OnDisableINTERNAL", nullptr},
    {"Start", nullptr},
    {"Main", nullptr},
    {"OnRenderImage", &ValidateOnRenderImage},
    {"OnDrawGizmos", nullptr},
    {"OnGUI", nullptr},
    {"OnValidate", nullptr},
    {"OnSerializeNetworkView", &ValidateOnSerializeNetworkView},
    {"OnNetworkInstantiate", &ValidateOnNetworkInstantiate},
    {"OnDestroy", nullptr},
    {"OnAudioFilterRead", &ValidateOnAudioFilterRead},
    {"OnDidApplyAnimationProperties", nullptr},
};

ScriptRPCRegistrationCallback gRPCRegistration = nullptr;

void LogScriptError(const QueltStr& text, Object* requester)
{
    MonoManager* manager = GetMonoManagerPtr();
    DebugStringToFile(text.c_str(), 0, __FILE__, __LINE__, kScriptErrorMode, requester ? requester->GetInstanceID() : 0,
                      manager ? manager->GetInstanceID() : 0);
}

// The methods of the class and of each base up to and including the engine's
// Object class, derived class first.
void CollectMethods(ScriptingClassPtr klass, std::vector<ScriptingMethodMono>& out)
{
    CoreScriptingClasses* core = GetCoreScriptingClassesPtr();
    // Without the core classes the stop is null and the walk runs to the top of the hierarchy, as
    // it does for a class that does not descend from the engine's Object.
    ScriptingClassPtr stop = core ? core->Object : nullptr;
    for (ScriptingClassPtr current = klass; current; current = Scripting::GetParentClass(current))
    {
        Scripting::GetAllMethods(current, out);
        if (current == stop)
            break;
    }
}

bool ReturnsEnumerator(const ScriptingMethodMono& method, ScriptingManager& manager)
{
    MonoType* type = Scripting::GetMethodReturnType(method);
    ScriptingClassPtr enumerator = manager.GetCommonClasses().iEnumerator;
    // Only the exact enumerator class counts, so a method declared to return some other type that
    // implements it is not treated as a coroutine. The null checks keep two missing classes from
    // comparing as equal.
    return type && enumerator && Scripting::ClassFromType(type) == enumerator;
}

ScriptingClassPtr ParameterClass(const ScriptingMethodMono& method, int index)
{
    MonoType* type = Scripting::GetMethodParamType(method, index);
    return type ? Scripting::ClassFromType(type) : nullptr;
}

// Decides whether a script method may receive a message. A method without parameters always may;
// otherwise the single parameter is tried against the message's named type, System.Object, the
// built-in value kinds and the engine class IDs in turn. A refusal is logged against the requester
// and the slot stays empty.
bool ValidateMessageMethod(const ScriptingMethodMono& method, int messageIndex, ScriptingManager& manager,
                           Object* requester)
{
    const int count = Scripting::GetMethodParamCount(method);
    if (count == 0)
        return true;
    const MessageIdentifier message = Quelt::GetMessageHandler().GetMessageIdentifier(messageIndex);
    const QueltStr header = QueltStr("Script error: ") + message.messageName + "\n";
    if (count > 1)
    {
        LogScriptError(header + "The message must have 0 or 1 parameters.\nThe message will be ignored.", requester);
        return false;
    }
    const int expected = message.parameterClassID;
    // Zero marks a message that carries no argument, so any parameter is refused.
    if (expected == 0)
    {
        LogScriptError(header + "The message may not have any parameters.\nThe message will be ignored.", requester);
        return false;
    }
    ScriptingClassPtr parameter = ParameterClass(method, 0);
    const char* typeName = message.scriptParameterTypeName;
    if (typeName && parameter)
    {
        MonoImage* engineImage = manager.GetCommonClasses().engineImage;
        // A type name in the message table is looked up in the engine image and must be exactly
        // the parameter's class.
        if (engineImage && Scripting::ClassFromNameInImage(engineImage, "QueltEngine", typeName) == parameter)
            return true;
    }
    if (parameter && parameter == manager.GetCommonClasses().systemObject)
        return true;
    // Codes from kMessageParameterInt upwards stand for types that are not engine objects; lower
    // ones are engine class IDs, dealt with in the next step.
    if (parameter && expected >= kMessageParameterInt && manager.ClassIDForScriptingClass(parameter) == expected)
        return true;
    if (parameter && expected >= 0 && expected < kMessageParameterInt)
    {
        const int classID = Scripting::ClassIDForManagedClass(parameter);
        // A negative ID means that the managed class has no engine counterpart. Otherwise the
        // parameter's class must be the expected one or derive from it.
        if (classID >= 0 && (classID == expected || Object::IsDerivedFromClassID(classID, expected)))
            return true;
    }
    if (expected == kMessageParameterControllerColliderHit)
        return true;
    // Prefers the table's own type name and falls back on the engine class name; if neither
    // exists, the name in the log text stays empty.
    QueltStr expectedName;
    if (typeName)
        expectedName = typeName;
    else if (expected >= 0 && expected < kMessageParameterInt)
        if (const char* name = Object::ClassIDToString(expected))
            expectedName = name;
    LogScriptError(header + "This message parameter has to be of type: " + expectedName +
                       "\nThe message will be ignored.",
                   requester);
    return false;
}

// Serialises every registry look-up, creation, registration and release: the
// main thread and the loading thread both build and drop caches.
std::recursive_mutex& RegistryLock()
{
    // Recursive because the calls nest on one thread: Release takes the lock, calls
    // NotifyScriptCacheRelease, which takes it again and may call Release once more. A plain mutex
    // would deadlock there.
    static std::recursive_mutex lock;
    return lock;
}
} // namespace

// ---------------------------------------------------------------------------
// Keys.

uint32_t ScriptCacheKeyHash(const QueltStr& key)
{
    return MurmurHash2A(key.data(), key.size(), kScriptCacheKeySeed);
}

QueltStr MakeScriptCacheKey(ScriptingClassPtr klass)
{
    // All missing classes share this one key, and so one cache. A real key contains two colons and
    // can never equal it.
    if (!klass)
        return "ClassNotFound";
    QueltStr nested = Scripting::GetClassName(klass);
    // The runtime gives nested classes no namespace: the outermost class carries it.
    ScriptingClassPtr outermost = klass;
    for (ScriptingClassPtr outer = Scripting::GetNestingClass(klass); outer; outer = Scripting::GetNestingClass(outer))
    {
        // Puts each enclosing name in front, working outwards. A class Inner inside Outer, in
        // namespace Game and image Scripts, gives "Scripts:Game:Outer+Inner".
        nested = QueltStr(Scripting::GetClassName(outer)) + "+" + nested;
        outermost = outer;
    }
    return Format("%s:%s:%s", Scripting::GetClassImageName(klass), Scripting::GetClassNamespace(outermost),
                  nested.c_str());
}

// ---------------------------------------------------------------------------
// The record.

namespace
{
void (*gReleaseSerializationCache)(void*) = nullptr;
}

void SetScriptSerializationCacheRelease(void (*release)(void* serializationCache))
{
    gReleaseSerializationCache = release;
}

namespace
{
// Per message ID, how many caches have a method for it: a broadcast of a
// message that no class has skips the game objects. Caches are built on
// the loading thread too.
constexpr int kCountedMessages = 1024;
std::atomic<int32_t> gCachesWithMessageMethod[kCountedMessages];

void CountMessageMethods(const dynamic_array<ScriptingMethodMono>& methods, int delta)
{
    // Message methods start right after the built-in slots, so the message ID is the slot number
    // less kBuiltinScriptMethodCount.
    for (size_t slot = kBuiltinScriptMethodCount; slot < methods.size(); ++slot)
    {
        const size_t message = slot - kBuiltinScriptMethodCount;
        // IDs of 1024 and above have no counter, and ScriptCachesMayHandleMessage answers true for
        // them. Relaxed order is enough because no other data is published through these counters.
        if (message < size_t(kCountedMessages) && methods[slot].IsValid())
            gCachesWithMessageMethod[message].fetch_add(delta, std::memory_order_relaxed);
    }
}
} // namespace

// True may mean no more than "not known", so callers still have to look at the method itself.
// False for a valid ID means that no counted cache has a method for the message.
bool ScriptCachesMayHandleMessage(int messageID)
{
    if (messageID < 0)
        return false;
    return messageID >= kCountedMessages || gCachesWithMessageMethod[messageID].load(std::memory_order_relaxed) > 0;
}

MonoScriptCache::MonoScriptCache() : m_Methods(kMemDynamicArray) {}

MonoScriptCache::~MonoScriptCache()
{
    // Takes this cache's methods out of the counters. Caches of classes that cannot be used never
    // built a table and were never counted.
    if (m_MessagesCounted)
        CountMessageMethods(m_Methods, -1);
    if (void* serialization = m_SerializationCache.load())
        if (gReleaseSerializationCache)
            gReleaseSerializationCache(serialization);
}

ScriptingNoArgumentThunk MonoScriptCache::MakeCallThunk(int slot)
{
    // The size check matters as well as the slot range: a cache without a method table has an
    // empty m_Methods.
    if (slot < 0 || slot >= kBuiltinScriptMethodCount || size_t(slot) >= m_Methods.size())
        return nullptr;
    // The flag is set whatever MakeNoArgumentThunk returns, so a null thunk can be told from one
    // that has not been made yet.
    m_CallThunkMade[slot] = true;
    m_CallThunks[slot] = Scripting::MakeNoArgumentThunk(m_Methods[slot]);
    return m_CallThunks[slot];
}

uint32_t MonoScriptCache::GetSupportedMessages(uint32_t (*calculate)(const MonoScriptCache& cache))
{
    // Message IDs are positions in the table: the same table gives the same
    // mask, so the names are looked up once per class, not per behaviour.
    const void* table = Quelt::HasMessageHandlerTable() ? &Quelt::GetMessageHandler() : nullptr;
    const uint32_t size = table ? uint32_t(Quelt::GetMessageHandler().GetMessageCount()) : 0;
    // The size is compared too, because a table that gained messages keeps its address. Without a
    // table nothing counts as remembered and the mask is calculated on each call.
    if (table == nullptr || table != m_SupportedMessagesTable || size != m_SupportedMessagesTableSize)
    {
        m_SupportedMessages = calculate(*this);
        m_SupportedMessagesTable = table;
        m_SupportedMessagesTableSize = size;
    }
    return m_SupportedMessages;
}

// Adds a reference and makes sure that the registry knows the cache. Repeated calls are harmless
// to the registry, which ignores a key it already holds.
void MonoScriptCache::Retain()
{
    m_RefCount.fetch_add(1);
    if (MonoManager* manager = GetMonoManagerPtr())
        manager->RegisterScriptCache(this);
}

void MonoScriptCache::Release()
{
    // Held across the count-down and the deletion, so that another thread cannot find the cache in
    // the registry and retain it in between. The mutex is not a member, so it survives the
    // deletion of this object.
    std::lock_guard<std::recursive_mutex> guard(RegistryLock());
    // fetch_sub returns the count before the subtraction, so 1 means that this was the last
    // reference.
    if (m_RefCount.fetch_sub(1) == 1)
    {
        QUELT_DELETE(this, kMemScriptManager);
        return;
    }
    if (MonoManager* manager = GetMonoManagerPtr())
        manager->NotifyScriptCacheRelease(this);
}

// Fills m_Methods with the built-in slots first and one slot per message after them: message 3
// sits at kBuiltinScriptMethodCount + 3. A slot without a usable method keeps an empty
// ScriptingMethodMono.
void MonoScriptCache::BuildMethodTable(ScriptingClassPtr klass, Object* requester)
{
    ScriptingManager& manager = GetScriptingManager();
    const int messageCount = Quelt::HasMessageHandlerTable() ? Quelt::GetMessageHandler().GetMessageCount() : 0;
    m_Methods.resize_initialized(kBuiltinScriptMethodCount + messageCount, ScriptingMethodMono());

    std::vector<ScriptingMethodMono> collected;
    CollectMethods(klass, collected);
    // Visited from the most basic class's last method on, so a derived class
    // hides its bases and the first of one class's same-named methods wins.
    std::map<std::string, ScriptingMethodMono> byName;
    // Later writes replace earlier ones. Names alone decide, so a derived Update(int) hides the
    // base's Update() and is then refused for its parameter. Static methods are left out and hide
    // nothing.
    for (auto it = collected.rbegin(); it != collected.rend(); ++it)
        if (it->isInstance)
            byName[Scripting::GetMethodName(*it)] = *it;

    const char* className = Scripting::GetClassName(klass);
    for (int slot = 0; slot < kBuiltinScriptMethodCount; ++slot)
    {
        const BuiltinSlot& builtin = gBuiltinSlots[slot];
        if (!builtin.name)
            continue;
        auto found = byName.find(builtin.name);
        if (found == byName.end())
            continue;
        const ScriptingMethodMono& method = found->second;
        if (builtin.validator)
        {
            // A validator has the final say on its slot: it logs its own errors and returns an
            // empty method to refuse, so the standard checks below are skipped.
            m_Methods[slot] = builtin.validator(method, klass, requester);
            continue;
        }
        if (Scripting::GetMethodParamCount(method) != 0)
        {
            LogScriptError(Format("Script error (%s): %s() can not take parameters.", className, builtin.name),
                           requester);
            continue;
        }
        // A Start that returns an enumerator is passed over silently for the plain slot, since the
        // coroutine slot takes it. A Start that returns nothing fills both slots. In the other
        // slots reached here, a coroutine is an error.
        if (ReturnsEnumerator(method, manager))
        {
            if (slot == kStart || slot == kMain)
                continue;
            if (slot != kCoroutineStart && slot != kCoroutineMain)
            {
                LogScriptError(Format("Script error (%s): %s() can not be a coroutine.", className, builtin.name),
                               requester);
                continue;
            }
        }
        m_Methods[slot] = method;
    }

    for (int i = 0; i < messageCount; ++i)
    {
        const MessageIdentifier message = Quelt::GetMessageHandler().GetMessageIdentifier(i);
        // Messages not meant for scripts keep an empty slot, so that the position in the table
        // still equals the message ID.
        if (!(message.options & MessageIdentifier::kSendToScripts) || !message.messageName)
            continue;
        auto found = byName.find(message.messageName);
        if (found != byName.end() && ValidateMessageMethod(found->second, i, manager, requester))
            m_Methods[kBuiltinScriptMethodCount + i] = found->second;
    }
    if (m_MessagesCounted)
        CountMessageMethods(m_Methods, -1);
    CountMessageMethods(m_Methods, +1);
    m_MessagesCounted = true;
}

// Reports the name of each instance method marked with the RPC attribute. A method marked in both
// a class and its base is reported twice, so the callback must cope with repeated names.
void MonoScriptCache::RegisterRPCMethods(ScriptingClassPtr klass)
{
    CoreScriptingClasses* core = GetCoreScriptingClassesPtr();
    if (!gRPCRegistration || !core || !core->RPC)
        return;
    std::vector<ScriptingMethodMono> collected;
    CollectMethods(klass, collected);
    for (const ScriptingMethodMono& method : collected)
        if (method.isInstance && Scripting::MethodHasAttribute(method, core->RPC))
            gRPCRegistration(Scripting::GetMethodName(method));
}

// ---------------------------------------------------------------------------
// Creation and sharing.

MonoScriptCache* CreateMonoScriptCache(ScriptingClassPtr klass, Object* requester)
{
    MonoScriptCache* cache = QUELT_NEW(MonoScriptCache, kMemScriptManager)();
    cache->m_Class = klass;
    // Key and hash must not change once the cache is registered: the registry finds it, and later
    // removes it, through these two values.
    cache->m_Key = MakeScriptCacheKey(klass);
    cache->m_KeyHash = ScriptCacheKeyHash(cache->m_Key);

    CoreScriptingClasses* core = klass ? GetCoreScriptingClassesPtr() : nullptr;
    // The order decides when several cases apply. An abstract class derived from MonoBehaviour is
    // classed as abstract, and a generic one as generic, so neither gets a method table.
    if (!klass)
        cache->m_ScriptType = kScriptTypeScriptMissing;
    else if (Scripting::IsAbstractClass(klass))
        cache->m_ScriptType = kScriptTypeClassIsAbstract;
    else if (Scripting::IsGenericClass(klass) || Scripting::IsInflatedClass(klass))
        cache->m_ScriptType = kScriptTypeClassIsGeneric;
    else if (core && core->MonoBehaviour && Scripting::IsSubclassOf(klass, core->MonoBehaviour))
        cache->m_ScriptType = kScriptTypeMonoBehaviourDerived;
    else if (core && core->ScriptableObject && Scripting::IsSubclassOf(klass, core->ScriptableObject))
        cache->m_ScriptType = kScriptTypeScriptableObjectDerived;
    else
        cache->m_ScriptType = kScriptTypeClassNotDerivedFromMonoBehaviourOrScriptableObject;

    if (cache->m_ScriptType == kScriptTypeMonoBehaviourDerived ||
        cache->m_ScriptType == kScriptTypeScriptableObjectDerived)
    {
        cache->BuildMethodTable(klass, requester);
        cache->RegisterRPCMethods(klass);
        // core cannot be null here: both script types that lead into this block are assigned only
        // after it was checked.
        cache->m_IsStateMachineBehaviour =
            core->StateMachineBehaviour && Scripting::IsSubclassOf(klass, core->StateMachineBehaviour);
        cache->m_IsSharedBetweenAnimators = core->SharedBetweenAnimatorsAttribute &&
                                            Scripting::ClassHasAttribute(klass, core->SharedBetweenAnimatorsAttribute);
    }
    return cache;
}

// Returns the shared cache for the class with one reference added, which the caller gives back
// through Release. A null class gives the shared "ClassNotFound" cache; the result is null only
// without a manager.
MonoScriptCache* AcquireMonoScriptCache(ScriptingClassPtr klass, int /*isEditorScript*/, Object* requester)
{
    MonoManager* manager = GetMonoManagerPtr();
    if (!manager)
        return nullptr;
    // Covers look-up, creation and Retain as one step. Otherwise two threads could each build a
    // cache for the same key, or a cache just found could be destroyed before it is retained.
    std::lock_guard<std::recursive_mutex> guard(RegistryLock());
    MonoScriptCache* cache = manager->GetMonoScriptCache(MakeScriptCacheKey(klass));
    if (!cache)
        cache = CreateMonoScriptCache(klass, requester);
    // For a new cache this also enters it in the registry.
    cache->Retain();
    return cache;
}

// ---------------------------------------------------------------------------
// The registry, on the scripting manager. Callers hold the registry's lock
// where a look-up and a change must not be split.

void ScriptingManager::RegisterScriptCache(MonoScriptCache* cache)
{
    std::lock_guard<std::recursive_mutex> guard(RegistryLock());
    // Tested by full key, not by hash, so different classes whose hashes collide can each have an
    // entry.
    if (!GetMonoScriptCache(cache->m_Key))
        m_ScriptCaches.emplace(cache->m_KeyHash, cache);
}

// Goes by the hash alone and cannot tell colliding keys apart; the overload that takes the key
// text is the exact one.
MonoScriptCache* ScriptingManager::GetMonoScriptCache(uint32_t keyHash)
{
    std::lock_guard<std::recursive_mutex> guard(RegistryLock());
    auto found = m_ScriptCaches.find(keyHash);
    return found == m_ScriptCaches.end() ? nullptr : found->second;
}

MonoScriptCache* ScriptingManager::GetMonoScriptCache(const QueltStr& key)
{
    std::lock_guard<std::recursive_mutex> guard(RegistryLock());
    auto range = m_ScriptCaches.equal_range(ScriptCacheKeyHash(key));
    // Entries with an equal hash may belong to different classes, so the full text decides.
    for (auto it = range.first; it != range.second; ++it)
        if (it->second->m_Key == key)
            return it->second;
    return nullptr;
}

// Drops the registry's own reference when it is the only one left. With one user the count is 2;
// that user's Release brings it to 1, this function erases the entry, and the nested Release
// brings it to 0 and deletes the cache.
void ScriptingManager::NotifyScriptCacheRelease(MonoScriptCache* cache)
{
    std::lock_guard<std::recursive_mutex> guard(RegistryLock());
    auto range = m_ScriptCaches.equal_range(cache->m_KeyHash);
    for (auto it = range.first; it != range.second; ++it)
    {
        if (it->second != cache)
            continue;
        // Somebody besides the registry still uses the cache, so its entry stays.
        if (cache->m_RefCount.load() > 1)
            return;
        // Erased before the release, so the registry never holds a pointer to a deleted cache. The
        // iterator is invalid afterwards, hence the return.
        m_ScriptCaches.erase(it);
        cache->Release();
        return;
    }
}

// Appends to the list without taking references: the pointers are good only while something else
// keeps the caches alive.
void ScriptingManager::GetAllMonoScriptCaches(std::vector<MonoScriptCache*>& out)
{
    std::lock_guard<std::recursive_mutex> guard(RegistryLock());
    out.reserve(out.size() + m_ScriptCaches.size());
    for (const auto& entry : m_ScriptCaches)
        out.push_back(entry.second);
}

size_t ScriptingManager::GetScriptCacheCount()
{
    std::lock_guard<std::recursive_mutex> guard(RegistryLock());
    return m_ScriptCaches.size();
}

void ScriptingManager::ReleaseAllScriptCaches()
{
    std::lock_guard<std::recursive_mutex> guard(RegistryLock());
    ScriptCacheRegistry caches;
    // Emptying the registry first matters because Release calls NotifyScriptCacheRelease, which
    // would otherwise erase from the container being walked and drop a second reference. Caches
    // still held by scripts live on until their last Release.
    caches.swap(m_ScriptCaches);
    for (auto& entry : caches)
        entry.second->Release();
}

// ---------------------------------------------------------------------------
// Set-up by modules.

void RegisterBuiltinScriptMethod(int slot, ScriptMethodValidator validator, const char* name)
{
    if (slot < 0 || slot >= kBuiltinScriptMethodCount)
        return;
    // Only the pointer is kept, so the name must outlive its use here; a string literal does.
    // Caches built earlier keep the table they have.
    gBuiltinSlots[slot].name = name;
    gBuiltinSlots[slot].validator = validator;
}

void SetScriptRPCRegistrationCallback(ScriptRPCRegistrationCallback callback)
{
    // Replaces any earlier callback, and null turns the reporting off. Classes whose caches
    // already exist are not reported again.
    gRPCRegistration = callback;
}

// ---------------------------------------------------------------------------
// Signature checks.

bool ValidateMethodParameters(const ScriptingMethodMono& method, ScriptingClassPtr klass,
                              const ScriptingClassPtr* expected, int count, Object* requester,
                              ScriptingManager& manager)
{
    const char* className = Scripting::GetClassName(klass);
    const char* methodName = Scripting::GetMethodName(method);
    // The count is checked first, so the loop below reads exactly as many parameters as the method
    // has.
    if (Scripting::GetMethodParamCount(method) != count)
    {
        const QueltStr header = Format("Script error (%s): %s.\n", className, methodName);
        LogScriptError(Format("%sThe function must have exactly %i parameters.\n%s", header.c_str(), count,
                              "The function will be ignored."),
                       requester);
        return false;
    }
    for (int i = 0; i < count; ++i)
    {
        ScriptingClassPtr parameter = ParameterClass(method, i);
        if (parameter && parameter == manager.GetCommonClasses().systemObject)
            continue;
        // The expected class must be the parameter's class or derive from it, so a method may
        // declare a wider type than the one it will be given. Where the expected class is null,
        // only System.Object passes.
        if (parameter && expected[i] && Scripting::IsSubclassOf(expected[i], parameter))
            continue;
        QueltStr text = Format("Script error(%s): %s.\n", className, methodName);
        text += "The function parameters have to be of type: ";
        // Names all the expected types, not just the failing one, as in "BitStream and
        // NetworkMessageInfo."
        for (int k = 0; k < count; ++k)
        {
            text += expected[k] ? Scripting::GetClassName(expected[k]) : "";
            text += k + 1 < count ? " and " : ".";
        }
        text += "\nThe function will be ignored.";
        LogScriptError(text, requester);
        return false;
    }
    return true;
}

bool ValidateMethodParameters(const ScriptingMethodMono& method, ScriptingClassPtr klass, ScriptingClassPtr a,
                              ScriptingClassPtr b, Object* requester, ScriptingManager& manager)
{
    // The forms with two, three and four classes only pack their arguments into an array, which is
    // read during the call and not kept.
    const ScriptingClassPtr expected[] = {a, b};
    return ValidateMethodParameters(method, klass, expected, 2, requester, manager);
}

bool ValidateMethodParameters(const ScriptingMethodMono& method, ScriptingClassPtr klass, ScriptingClassPtr a,
                              ScriptingClassPtr b, ScriptingClassPtr c, Object* requester, ScriptingManager& manager)
{
    const ScriptingClassPtr expected[] = {a, b, c};
    return ValidateMethodParameters(method, klass, expected, 3, requester, manager);
}

bool ValidateMethodParameters(const ScriptingMethodMono& method, ScriptingClassPtr klass, ScriptingClassPtr a,
                              ScriptingClassPtr b, ScriptingClassPtr c, ScriptingClassPtr d, Object* requester,
                              ScriptingManager& manager)
{
    const ScriptingClassPtr expected[] = {a, b, c, d};
    return ValidateMethodParameters(method, klass, expected, 4, requester, manager);
}

namespace
{
ScriptingMethodMono Checked(bool accepted, const ScriptingMethodMono& found)
{
    // An empty method leaves the slot unfilled, which is how a validator refuses.
    return accepted ? found : ScriptingMethodMono();
}
} // namespace

ScriptingMethodMono ValidateOnRenderImage(ScriptingMethodMono found, ScriptingClassPtr klass, Object* requester)
{
    CoreScriptingClasses& core = GetCoreScriptingClasses();
    return Checked(ValidateMethodParameters(found, klass, core.RenderTexture, core.RenderTexture, requester,
                                            GetScriptingManager()),
                   found);
}

ScriptingMethodMono ValidateOnSerializeNetworkView(ScriptingMethodMono found, ScriptingClassPtr klass,
                                                   Object* requester)
{
    CoreScriptingClasses& core = GetCoreScriptingClasses();
    // The second parameter is optional. Any count other than one goes to the check for two, so a
    // method with three parameters is logged as needing exactly two.
    if (Scripting::GetMethodParamCount(found) == 1)
    {
        const ScriptingClassPtr expected[] = {core.BitStream};
        return Checked(ValidateMethodParameters(found, klass, expected, 1, requester, GetScriptingManager()), found);
    }
    return Checked(ValidateMethodParameters(found, klass, core.BitStream, core.NetworkMessageInfo, requester,
                                            GetScriptingManager()),
                   found);
}

ScriptingMethodMono ValidateOnNetworkInstantiate(ScriptingMethodMono found, ScriptingClassPtr klass, Object* requester)
{
    const ScriptingClassPtr expected[] = {GetCoreScriptingClasses().NetworkMessageInfo};
    return Checked(ValidateMethodParameters(found, klass, expected, 1, requester, GetScriptingManager()), found);
}

ScriptingMethodMono ValidateOnAudioFilterRead(ScriptingMethodMono found, ScriptingClassPtr klass, Object* requester)
{
    ScriptingManager& manager = GetScriptingManager();
    // Expects the sample array first and an integer second; the classes come from the manager's
    // common classes rather than from the engine's core classes.
    return Checked(ValidateMethodParameters(found, klass, manager.GetCommonClasses().floatArray,
                                            manager.GetCommonClasses().int32, requester, manager),
                   found);
}

QueltStr FormatScriptLoadError(int scriptType, const QueltStr& className)
{
    // Points into className or at a literal, and is used only within this function.
    const char* name = className.empty() ? "Unknown" : className.c_str();
    switch (scriptType)
    {
    case kScriptTypeScriptMissing:
        return "The referenced script on this Behaviour is missing!";
    case kScriptTypeClassIsGeneric:
        return Format("The class named '%s' is generic. Generic MonoBehaviours are not supported!", name);
    case kScriptTypeClassIsInterface:
        return Format("The class named '%s' is an interface. The script can't be an interface!", name);
    case kScriptTypeClassIsAbstract:
        return Format("The class named '%s' is abstract. The script class can't be abstract!", name);
    case kScriptTypeClassDoesNotExist:
        return Format("The class named '%s' does not exist!", name);
    case kScriptTypeClassNotDerivedFromMonoBehaviourOrScriptableObject:
        return Format("The class named '%s' is not derived from MonoBehaviour or ScriptableObject!", name);
    case kScriptTypeNotInitialized:
        return Format("The class named '%s' is not yet initialized!", name);
    default:
        // Reached for the usable script types too, so an empty text means that there is no load
        // error to show.
        return QueltStr();
    }
}

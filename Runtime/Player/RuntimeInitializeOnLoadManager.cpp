/*
 * Runs stored lists of static managed methods at two points of a scene load. Class set-up
 * registers two static callbacks; each checks the loading mode, fetches the manager from its
 * context slot and hands two of the four index lists to ExecuteMethodList. There an entry is
 * followed through the tables, from method to class to assembly and namespace name, and the
 * scripting interface turns those names into a call. The tables must be filled, by a read or by
 * the setters, before the callbacks fire; running the methods does not change them.
 */
#include "Runtime/Player/RuntimeInitializeOnLoadManager.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Player/Services/IScriptingStaticCalls.h"

QUELT_REGISTER_CORE_CLASS(RuntimeInitializeOnLoadManager, &RuntimeInitializeOnLoadManager::InitializeClass, nullptr,
                          &RuntimeInitializeOnLoadManager::CleanupClass);

// Written in the native byte order only; the class holds no references.
void RuntimeInitializeOnLoadManager::VirtualRedirectTransfer(StreamedBinaryWrite<false>& transfer)
{
    TransferObjectRoot(transfer, *this);
}
// Writing in swapped order yields no bytes and reports nothing, while both byte orders can be
// read.
void RuntimeInitializeOnLoadManager::VirtualRedirectTransfer(StreamedBinaryWrite<true>&) {}
void RuntimeInitializeOnLoadManager::VirtualRedirectTransfer(StreamedBinaryRead<false>& transfer)
{
    TransferObjectRoot(transfer, *this);
}
void RuntimeInitializeOnLoadManager::VirtualRedirectTransfer(StreamedBinaryRead<true>& transfer)
{
    TransferObjectRoot(transfer, *this);
}
void RuntimeInitializeOnLoadManager::VirtualRedirectTransfer(RemapPPtrTransfer&) {}
QUELT_IMPLEMENT_REDIRECT_PROXY(RuntimeInitializeOnLoadManager)
QUELT_IMPLEMENT_REDIRECT_SAFE(RuntimeInitializeOnLoadManager)

RuntimeInitializeOnLoadManager::RuntimeInitializeOnLoadManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_BeforeQueltMethodExecutionOrders(kMemManager),
      m_AfterQueltMethodExecutionOrders(kMemManager), m_BeforeMethodExecutionOrders(kMemManager),
      m_AfterMethodExecutionOrders(kMemManager)
{
}

RuntimeInitializeOnLoadManager::~RuntimeInitializeOnLoadManager() = default;

// The callbacks are static and registered per class, not per object, so creating or destroying a
// manager never touches the lists.
void RuntimeInitializeOnLoadManager::InitializeClass()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.beforeAwakeFromLoadOfScene.Register(&RunBeforeMethods);
    callbacks.afterAwakeFromLoadOfScene.Register(&RunAfterMethods);
}

// Must name the same functions on the same lists as InitializeClass, or a callback would stay
// registered.
void RuntimeInitializeOnLoadManager::CleanupClass()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.beforeAwakeFromLoadOfScene.Unregister(&RunBeforeMethods);
    callbacks.afterAwakeFromLoadOfScene.Unregister(&RunAfterMethods);
}

void RuntimeInitializeOnLoadManager::RunBeforeMethods(const int, AwakeFromLoadQueue&, int loadingMode)
{
    if (!LoadingModeRunsMethods(loadingMode))
        return;
    // Looked up on each call, so a manager put into the slot later is found and no stale pointer
    // is kept.
    const RuntimeInitializeOnLoadManager* manager = GetRuntimeInitializeOnLoadManagerPtr();
    if (manager == nullptr)
        return;
    // Each run works on its own copy, so the stored lists never change.
    manager->ExecuteMethodList(manager->m_BeforeQueltMethodExecutionOrders);
    manager->ExecuteMethodList(manager->m_BeforeMethodExecutionOrders);
}

// Carries nothing over from RunBeforeMethods: mode and manager are checked afresh.
void RuntimeInitializeOnLoadManager::RunAfterMethods(const int, AwakeFromLoadQueue&, int loadingMode)
{
    if (!LoadingModeRunsMethods(loadingMode))
        return;
    const RuntimeInitializeOnLoadManager* manager = GetRuntimeInitializeOnLoadManagerPtr();
    if (manager == nullptr)
        return;
    manager->ExecuteMethodList(manager->m_AfterQueltMethodExecutionOrders);
    manager->ExecuteMethodList(manager->m_AfterMethodExecutionOrders);
}

namespace
{
// Accepts 0 to size - 1: with 8 entries 7 passes, while 8 and -1 fail. An empty table accepts
// nothing.
bool InTable(int32_t index, size_t size)
{
    return index >= 0 && size_t(index) < size;
}
} // namespace

// The checks follow the chain of lookups, since each index is read from a record the check before
// it has admitted. The result points into m_ClassInfos and lasts only until that table changes.
const RuntimeInitializeOnLoadManager::ClassInfo* RuntimeInitializeOnLoadManager::ResolveEntry(int32_t methodIndex) const
{
    // A consistent build never stores such an index; the entry cannot be
    // resolved, so it is reported once and skipped.
    if (!InTable(methodIndex, m_ClassMethodInfos.size()))
    {
        ErrorString(Format("Run-on-load method index %d lies outside the method table (%d entries); skipped",
                           methodIndex, int(m_ClassMethodInfos.size()))
                        .c_str());
        return nullptr;
    }
    const ClassMethodInfo& method = m_ClassMethodInfos[size_t(methodIndex)];
    if (!InTable(method.m_ClassIndex, m_ClassInfos.size()))
    {
        ErrorString(Format("Run-on-load method %s: class index %d lies outside the class table (%d entries); skipped",
                           method.m_MethodName.c_str(), method.m_ClassIndex, int(m_ClassInfos.size()))
                        .c_str());
        return nullptr;
    }
    const ClassInfo& klass = m_ClassInfos[size_t(method.m_ClassIndex)];
    if (!InTable(klass.m_AssemblyNameIndex, m_AssemblyNames.size()))
    {
        ErrorString(Format("Run-on-load method %s.%s: assembly index %d lies outside the assembly table (%d "
                           "entries); skipped",
                           klass.m_ClassName.c_str(), method.m_MethodName.c_str(), klass.m_AssemblyNameIndex,
                           int(m_AssemblyNames.size()))
                        .c_str());
        return nullptr;
    }
    if (!InTable(klass.m_NamespaceIndex, m_NamespaceNames.size()))
    {
        ErrorString(Format("Run-on-load method %s.%s: namespace index %d lies outside the namespace table (%d "
                           "entries); skipped",
                           klass.m_ClassName.c_str(), method.m_MethodName.c_str(), klass.m_NamespaceIndex,
                           int(m_NamespaceNames.size()))
                        .c_str());
        return nullptr;
    }
    // All four indices are now proven, so the caller subscripts the tables without checking again.
    return &klass;
}

// The list is taken by value, so the loop runs over its own copy even if an invoked method leads
// to new lists being set. An index listed twice is run twice.
void RuntimeInitializeOnLoadManager::ExecuteMethodList(IndexArray methodIndices) const
{
    IScriptingStaticCalls& scripting = GetScriptingStaticCalls();
    for (int32_t methodIndex : methodIndices)
    {
        const ClassInfo* klass = ResolveEntry(methodIndex);
        if (klass == nullptr)
            continue;
        // ResolveEntry returns just the class, so the method record is fetched again by the index
        // it has checked.
        const ClassMethodInfo& method = m_ClassMethodInfos[size_t(methodIndex)];
        void* managedClass = scripting.LookupClass(m_AssemblyNames[size_t(klass->m_AssemblyNameIndex)].c_str(),
                                                   m_NamespaceNames[size_t(klass->m_NamespaceIndex)].c_str(),
                                                   klass->m_ClassName.c_str());
        // A name that is not found is no table error, hence no message, unlike a bad index.
        if (managedClass == nullptr)
            continue;
        void* managedMethod = scripting.FindMethodByName(managedClass, method.m_MethodName.c_str(), -1);
        if (managedMethod == nullptr)
            continue;
        // Last use of klass and method; the next entry resolves its own, so no reference into the
        // tables is held across a call.
        scripting.InvokeStatic(managedMethod);
    }
}

// Replaces all four lists by copies. Indices are not checked here but when they are run, so the
// tables may be set before or after.
void RuntimeInitializeOnLoadManager::SetExecutionOrders(const IndexList& beforeQuelt, const IndexList& afterQuelt,
                                                        const IndexList& before, const IndexList& after)
{
    m_BeforeQueltMethodExecutionOrders.assign(beforeQuelt.begin(), beforeQuelt.end());
    m_AfterQueltMethodExecutionOrders.assign(afterQuelt.begin(), afterQuelt.end());
    m_BeforeMethodExecutionOrders.assign(before.begin(), before.end());
    m_AfterMethodExecutionOrders.assign(after.begin(), after.end());
}

RuntimeInitializeOnLoadManager* GetRuntimeInitializeOnLoadManagerPtr()
{
    // The cast is unchecked and relies on this slot holding no other type; a null pointer stays
    // null.
    return static_cast<RuntimeInitializeOnLoadManager*>(
        GetManagerPtrFromContext(ManagerContext::kRuntimeInitializeOnLoadManager));
}

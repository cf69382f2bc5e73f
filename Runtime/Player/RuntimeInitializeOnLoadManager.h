#pragma once
// RuntimeInitializeOnLoadManager: the global manager (slot 19) listing the
// static managed methods, of the engine's managed classes and of the game's,
// that run once while the first scene loads: the before lists just before
// that scene's objects receive their awake-from-load calls, the after lists
// right after, engine methods first in each phase. The lists come finished
// from the build, in execution order; the player never changes them. Owns
// its tables. Main thread.

#include "Runtime/Core/Allocator/STLAllocator.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"

#include <cstdint>
#include <vector>

class AwakeFromLoadQueue;

class RuntimeInitializeOnLoadManager : public GlobalGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(RuntimeInitializeOnLoadManager, GlobalGameManager,
                               ClassID(RuntimeInitializeOnLoadManager), "RuntimeInitializeOnLoadManager")
public:
    // One record per class that holds run-on-load methods.
    struct ClassInfo
    {
        int32_t m_AssemblyNameIndex = 0;
        int32_t m_NamespaceIndex = 0;
        QueltStr m_ClassName;
        // Stored for the build; the player reads neither of these two.
        int32_t m_NumOfMethods = 0;
        int32_t m_MethodIndex = 0;
        bool m_IsQueltClass = false;

        static const char* GetTypeString() { return "ClassInfo"; }
        static bool MightContainPPtr() { return false; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer);
    };

    // One record per method.
    struct ClassMethodInfo
    {
        int32_t m_ClassIndex = 0;
        QueltStr m_MethodName;
        // The build's sort key; the stored order is the execution order.
        int32_t m_OrderNumber = 0;

        static const char* GetTypeString() { return "ClassMethodInfo"; }
        static bool MightContainPPtr() { return false; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer);
    };

    // Vectors for the records that hold strings: the engine's array moves
    // its elements bytewise, which a string does not survive.
    typedef std::vector<QueltStr, stl_allocator<QueltStr, kMemManager>> StringArray;
    typedef std::vector<ClassInfo, stl_allocator<ClassInfo, kMemManager>> ClassInfoArray;
    typedef std::vector<ClassMethodInfo, stl_allocator<ClassMethodInfo, kMemManager>> ClassMethodInfoArray;
    typedef dynamic_array<int32_t> IndexArray;

    // The loading modes whose scene load runs the methods: the first scene.
    static bool LoadingModeRunsMethods(int loadingMode) { return loadingMode == 2 || loadingMode == 4; }

    RuntimeInitializeOnLoadManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~RuntimeInitializeOnLoadManager() override;

    // Put the two scene-load callbacks into their lists, and take them out.
    static void InitializeClass();
    static void CleanupClass();

    // Scene-load callbacks: only the loading mode is used. Nothing happens
    // without a manager in slot 19.
    static void RunBeforeMethods(const int sceneHandle, AwakeFromLoadQueue& queue, int loadingMode);
    static void RunAfterMethods(const int sceneHandle, AwakeFromLoadQueue& queue, int loadingMode);

    // Calls the methods of the list in its order. A class or method the
    // loaded assemblies lack is skipped silently; an entry whose index lies
    // outside its table is skipped with one error.
    void ExecuteMethodList(IndexArray methodIndices) const;

    const StringArray& GetAssemblyNames() const { return m_AssemblyNames; }
    const StringArray& GetNamespaceNames() const { return m_NamespaceNames; }
    const ClassInfoArray& GetClassInfos() const { return m_ClassInfos; }
    const ClassMethodInfoArray& GetClassMethodInfos() const { return m_ClassMethodInfos; }
    const IndexArray& GetBeforeQueltMethodExecutionOrders() const { return m_BeforeQueltMethodExecutionOrders; }
    const IndexArray& GetAfterQueltMethodExecutionOrders() const { return m_AfterQueltMethodExecutionOrders; }
    const IndexArray& GetBeforeMethodExecutionOrders() const { return m_BeforeMethodExecutionOrders; }
    const IndexArray& GetAfterMethodExecutionOrders() const { return m_AfterMethodExecutionOrders; }

    // For builders: the tables as a build lays them out.
    void SetAssemblyNames(const StringArray& names) { m_AssemblyNames = names; }
    void SetNamespaceNames(const StringArray& names) { m_NamespaceNames = names; }
    void SetClassInfos(const ClassInfoArray& infos) { m_ClassInfos = infos; }
    void SetClassMethodInfos(const ClassMethodInfoArray& infos) { m_ClassMethodInfos = infos; }
    typedef std::vector<int32_t> IndexList;
    void SetExecutionOrders(const IndexList& beforeQuelt, const IndexList& afterQuelt, const IndexList& before,
                            const IndexList& after);

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    // The method's class, or null (with the error logged) when an index of
    // the entry lies outside its table.
    const ClassInfo* ResolveEntry(int32_t methodIndex) const;

    StringArray m_AssemblyNames;
    StringArray m_NamespaceNames;
    ClassInfoArray m_ClassInfos;
    ClassMethodInfoArray m_ClassMethodInfos;
    IndexArray m_BeforeQueltMethodExecutionOrders;
    IndexArray m_AfterQueltMethodExecutionOrders;
    IndexArray m_BeforeMethodExecutionOrders;
    IndexArray m_AfterMethodExecutionOrders;
};

template <class TransferFunction> void RuntimeInitializeOnLoadManager::ClassInfo::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_AssemblyNameIndex);
    TRANSFER(m_NamespaceIndex);
    transfer.Align();
    TRANSFER(m_ClassName);
    transfer.Align();
    TRANSFER(m_NumOfMethods);
    TRANSFER(m_MethodIndex);
    transfer.Align();
    TRANSFER(m_IsQueltClass);
    transfer.Align();
}

template <class TransferFunction>
void RuntimeInitializeOnLoadManager::ClassMethodInfo::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_ClassIndex);
    TRANSFER(m_MethodName);
    transfer.Align();
    TRANSFER(m_OrderNumber);
    transfer.Align();
}

template <class TransferFunction> void RuntimeInitializeOnLoadManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_AssemblyNames);
    TRANSFER(m_NamespaceNames);
    transfer.Align();
    TRANSFER(m_ClassInfos);
    transfer.Align();
    TRANSFER(m_ClassMethodInfos);
    transfer.Align();
    TRANSFER(m_BeforeQueltMethodExecutionOrders);
    TRANSFER(m_AfterQueltMethodExecutionOrders);
    TRANSFER(m_BeforeMethodExecutionOrders);
    TRANSFER(m_AfterMethodExecutionOrders);
    transfer.Align();
}

// The manager of context slot 19; null before "globalgamemanagers" is loaded.
RuntimeInitializeOnLoadManager* GetRuntimeInitializeOnLoadManagerPtr();

#pragma once
// The scripting manager: the single global manager (slot 5) that loads the
// game's managed assemblies into the runtime's domain, keeps their images,
// the set of script assets, and the maps between engine class IDs and
// managed classes. With no runtime loaded (the game builder, tests without
// the runtime) it can be made, stored and read but never loads anything.
// Main thread; the class maps are read without locks while no reload runs.

#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/PPtrSerializeTraits.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "Runtime/Mono/MonoTypes.h"

// One bit per assembly index; a set bit selects the assembly for loading.
typedef std::vector<bool> AssemblyMask;

// The stored type of a script-asset reference: the set keeps instance IDs,
// so this header needs no script class (MonoScript.h resolves them).
struct MonoScriptReference
{
    static const char* GetPPtrTypeString() { return "PPtr<MonoScript>"; }
};

class MonoScript;
class MonoScriptCache;

// The script assets by instance ID, ordered, without duplicates.
class MonoScriptManager
{
public:
    typedef std::set<PPtr<MonoScriptReference>> Scripts;

    // 0 for a null script; an ID already present is not added again.
    void AddScript(int scriptInstanceID) { m_Scripts.insert(PPtr<MonoScriptReference>(scriptInstanceID)); }
    bool Contains(int scriptInstanceID) const { return m_Scripts.count(PPtr<MonoScriptReference>(scriptInstanceID)); }
    size_t GetScriptCount() const { return m_Scripts.size(); }
    Scripts& GetScripts() { return m_Scripts; }

    // The first script asset, in set order, of the class (null for a null
    // class) or of exactly that class name. Entries whose script no longer
    // exists are dropped on the way.
    MonoScript* FindScriptForClass(ScriptingClassPtr klass);
    MonoScript* FindScriptByClassName(const QueltStr& className);

private:
    template <class Match> MonoScript* FindScript(Match match);

    Scripts m_Scripts;
};

// The core library's classes and the enumerator methods.
struct CommonScriptingClasses
{
    MonoImage* engineImage;
    ScriptingClassPtr enumClass;
    ScriptingClassPtr iEnumerator;
    ScriptingClassPtr systemObject;
    ScriptingClassPtr intPtr;
    ScriptingClassPtr uInt16;
    ScriptingClassPtr uInt32;
    ScriptingClassPtr int16;
    ScriptingClassPtr int64;
    ScriptingClassPtr boolean;
    ScriptingClassPtr multicastDelegate;
    ScriptingClassPtr hashtable;
    ScriptingClassPtr arrayList;
    ScriptingClassPtr dateTime;
    ScriptingClassPtr iDictionary;
    ScriptingClassPtr iList;
    ScriptingClassPtr byteClass;
    ScriptingClassPtr charClass;
    ScriptingClassPtr int32;
    ScriptingClassPtr string;
    ScriptingClassPtr floatSingle;
    ScriptingClassPtr floatArray;
    ScriptingClassPtr doubleClass;
    ScriptingMethodMono IEnumerator_MoveNext;
    ScriptingMethodMono IEnumerator_Current;
    ScriptingMethodMono IDisposable_Dispose;
};

// Pseudo class IDs of message parameter types outside the class hierarchy.
enum
{
    kPseudoClassIDInt32 = 100000,
    kPseudoClassIDBoolean = 100001,
    kPseudoClassIDSingle = 100002,
    kPseudoClassIDCollision = 100004,
    kPseudoClassIDCollision2D = 100007,
};

typedef void (*ScriptingClassCacheCallback)();
// One callback added to each list (at most 64 each): the first runs when the
// assemblies have loaded, the second when a reload begins.
void RegisterScriptingClassCacheCallbacks(ScriptingClassCacheCallback classesLoaded,
                                          ScriptingClassCacheCallback reloadBegins);
void FillCommonScriptingClasses(CommonScriptingClasses& classes);
void ClearCommonScriptingClasses(CommonScriptingClasses& classes);

// The parts of the manager that do not depend on the runtime's kind. Not a
// registered class of its own.
class ScriptingManager : public GlobalGameManager
{
public:
    ScriptingManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ScriptingManager() override;

    virtual void RebuildClassIDToScriptingClass();
    virtual bool IsTrustedToken(const QueltStr&) { return false; }

    MonoScriptManager& GetMonoScriptManager() { return m_Scripts; }
    CommonScriptingClasses& GetCommonClasses() { return m_CommonClasses; }

    // No bounds check: a registered class ID.
    ScriptingClassPtr ScriptingClassForClassID(int classID) const { return m_ClassIDToClass[classID]; }
    ScriptingClassPtr ClassIDToScriptingClass(int classID) const { return m_ClassIDToClass[classID]; }
    size_t GetClassIDTableSize() const { return m_ClassIDToClass.size(); }
    // -1 for a class that stands for no engine class.
    int ClassIDForScriptingClass(ScriptingClassPtr klass) const;
    void AddOutOfHierarchyClassIDToScriptingClass(int pseudoClassID, ScriptingClassPtr klass);
    ScriptingObjectPtr CreateInstance(ScriptingClassPtr klass);

    // The script cache registry: caches by key hash, told apart by their key
    // text. It holds one reference to each cache. Any thread; see
    // MonoScriptCache.h for the lock that these share.
    void RegisterScriptCache(MonoScriptCache* cache);
    // The first cache under the hash; prefer the key-text form, which never
    // confuses two classes whose keys collide.
    MonoScriptCache* GetMonoScriptCache(uint32_t keyHash);
    MonoScriptCache* GetMonoScriptCache(const QueltStr& key);
    // A holder dropped its reference: once only the registry's is left the
    // cache is unregistered and destroyed.
    void NotifyScriptCacheRelease(MonoScriptCache* cache);
    void GetAllMonoScriptCaches(std::vector<MonoScriptCache*>& out);
    size_t GetScriptCacheCount();

protected:
    typedef std::multimap<uint32_t, MonoScriptCache*> ScriptCacheRegistry;
    void ReleaseAllScriptCaches();

    ScriptCacheRegistry m_ScriptCaches;
    MonoScriptManager m_Scripts;
    CommonScriptingClasses m_CommonClasses;
    std::vector<ScriptingClassPtr> m_ClassIDToClass;
    std::vector<std::pair<ScriptingClassPtr, int>> m_ClassToClassID;
};

class MonoManager : public ScriptingManager
{
    // Registered directly under GlobalGameManager: ScriptingManager is no class of its own.
    QUELT_DECLARE_OBJECT_CLASS(MonoManager, GlobalGameManager, ClassID(MonoManager), "MonoManager")
public:
    enum AssemblyLoadFailure
    {
        kAssembliesLoaded = 0,
        kScriptAssembliesFailed = 1,
        kSystemAssembliesFailed = 2,
    };
    enum
    {
        kEngineAssembly = 0,
        kScriptAssemblies = 2,
    };
    typedef std::vector<QueltStr> AssemblyNames;

    struct DomainReloadingData
    {
        std::vector<int> behaviourInstanceIDs;
        int64_t startTimeNanoseconds = 0;
    };

    MonoManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~MonoManager() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void RebuildClassIDToScriptingClass() override;
    virtual void RebuildCommonMonoClasses();

    // Assemblies.
    const AssemblyNames& GetAssemblyNames() const { return m_AssemblyNames; }
    void SetAssemblyNames(const AssemblyNames& names) { m_AssemblyNames = names; }
    int GetAssemblyCount() const { return int(m_AssemblyNames.size()); }
    size_t GetImageCount() const { return m_ScriptImages.size(); }
    MonoImage* GetImage(int index) const
    {
        return index >= 0 && size_t(index) < m_ScriptImages.size() ? m_ScriptImages[index] : nullptr;
    }
    MonoImage* GetEngineImage() const { return m_ScriptImages[0]; }
    MonoAssembly* GetAssembly(int index) const;
    int GetAssemblyIndexFromImage(MonoImage* image) const;
    int GetAssemblyIndexFromAssemblyName(const QueltStr& name) const;
    QueltStr GetAssemblyName(int index) const;
    QueltStr GetAssemblyPath(int index) const;
    QueltStr GetAssemblyIdentifierFromImage(MonoImage* image) const;
    bool IsThisFileAnAssemblyThatCouldChange(const QueltStr& path) const;
    AssemblyMask GetSystemAssemblyMask(bool loadEngineAssembly) const;
    AssemblyMask GetAvailableDllAssemblyMask() const;
    void UnloadScriptAssemblies();
    void UnloadSystemAssemblies();

    // True when a selected assembly failed to load.
    bool LoadAssemblies(AssemblyMask mask);
    AssemblyLoadFailure ReloadAssembly();
    // Takes the behaviours out of their managers, or runs the disable
    // handling of those not added; IDs of 0 are skipped.
    void RemoveBehavioursFromManager(const dynamic_array<int>& behaviours);
    AssemblyLoadFailure BeginReloadAssembly(DomainReloadingData& data);
    AssemblyLoadFailure EndReloadAssembly(const DomainReloadingData& data, AssemblyMask mask);
    void CleanupClassIDMaps();

    // Class lookups: name first, then namespace.
    ScriptingClassPtr GetMonoClass(const char* name, const char* nameSpace) const;
    ScriptingClassPtr GetMonoClassCaseInsensitive(const char* name, const char* nameSpace) const;
    std::vector<ScriptingClassPtr> GetMonoClassesCaseInsensitive(const char* name) const;
    ScriptingClassPtr GetBuiltinMonoClass(const char* name, const char* nameSpace, bool optional) const;
    ScriptingClassPtr GetBuiltinMonoClass(const char* name, bool optional = false) const
    {
        return GetBuiltinMonoClass(name, "QueltEngine", optional);
    }
    ScriptingClassPtr GetMonoClassWithAssemblyName(const char* name, const char* nameSpace,
                                                   const char* assemblyName) const;

    const std::vector<MonoVTable*>& GetClassIDToVTable() const { return m_ClassIDToVTable; }

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    template <class TransferFunction> void TransferVersion1CustomDlls(TransferFunction& transfer);

    std::vector<MonoImage*> m_ScriptImages;
    AssemblyNames m_AssemblyNames;
    std::vector<MonoVTable*> m_ClassIDToVTable;
};

template <class TransferFunction> void MonoManager::TransferVersion1CustomDlls(TransferFunction& transfer)
{
    if constexpr (requires { transfer.IsOldVersion(1); })
    {
        if (!transfer.IsOldVersion(1))
            return;
        if (m_AssemblyNames.size() >= 2)
        {
            m_AssemblyNames[0] = "QueltEngine.dll";
            m_AssemblyNames[1] = "";
        }
        std::set<QueltStr> customDlls;
        transfer.Transfer(customDlls, "m_CustomDlls");
        for (const QueltStr& name : customDlls)
            if (std::find(m_AssemblyNames.begin(), m_AssemblyNames.end(), name) == m_AssemblyNames.end())
                m_AssemblyNames.push_back(name);
    }
}

template <class TransferFunction> void MonoManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.TransferWithTypeString(m_Scripts.GetScripts(), "m_Scripts", "set");
    transfer.Transfer(m_AssemblyNames, "m_AssemblyNames");
    TransferVersion1CustomDlls(transfer);
}

// The manager of context slot 5; null before the global managers load.
MonoManager* GetMonoManagerPtr();
MonoManager& GetMonoManager();
ScriptingManager& GetScriptingManager();

// A new object of the class ID's managed class from the cached vtable (no
// constructor runs); null when the class ID has none. No bounds check.
ScriptingObjectPtr NewManagedObjectForClassID(int classID);

namespace Scripting
{
ScriptingClassPtr ClassForClassID(int classID);
}

// The runtime's callback: whether the assembly lies in a platform folder.
int PlatformAssemblyCallback(const char* assemblyPath);
MonoAssembly* LoadAssemblyFromFile(const void* data, size_t size, const char* path);

// Lets the engine assembly rewrite a stack trace; out stays as it was when
// that is not possible.
void PostprocessStackTrace(const char* text, QueltStr& out);

#include "Runtime/Mono/MonoManager.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/CallbackArray.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Core/Utilities/PathUtilities.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/Serialization/ManagedArrayAccessor.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingArguments.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingMethodInvoker.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/ScriptingEngineBindings.h"
#include "Runtime/Objects/TextAsset.h"
#include "Runtime/Serialization/PreloadManager.h"
#include "Runtime/Storage/FileSystem/FileSystem.h"
#include "Runtime/Storage/Files/FileUtilities.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <sys/stat.h>

QUELT_REGISTER_CORE_CLASS(MonoManager, nullptr, nullptr, nullptr);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(MonoManager)

namespace
{
const char* const kEngineAssemblyName = "QueltEngine.dll";
const char* const kManagedFolder = "Managed";

// The first element of the manager's vtable table; read when wrappers are made.
MonoVTable** gClassIDToVTable = nullptr;
int gClassUserDataOffset = 0;

CallbackArray gClassesLoadedCallbacks;
CallbackArray gReloadBeginsCallbacks;

void RunCallbacks(CallbackArray& list)
{
    list.Invoke();
}

int64_t NowNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QueltStr WithForwardSlashes(QueltStr path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// The folder of the loaded runtime library, for the fallback library loader.
QueltStr LoadedRuntimeFolder()
{
    Dl_info info;
    if (gMono.mono_jit_init_version && dladdr(reinterpret_cast<void*>(gMono.mono_jit_init_version), &info) &&
        info.dli_fname)
        return GetParentPath(QueltStr(info.dli_fname));
    return QueltStr();
}

ScriptingClassPtr FindEngineClassForClassID(int classID, ScriptingClassPtr objectClass)
{
    const char* name = Object::ClassIDToString(classID);
    if (!name || !objectClass)
        return nullptr;
    for (const char* nameSpace : {"QueltEngine", "QueltEngine.Audio", "QueltEngine.Experimental.Director"})
        if (ScriptingClassPtr klass = Scripting::LookupClass(kEngineAssemblyName, nameSpace, name))
            return Scripting::IsSubclassOf(klass, objectClass) ? klass : nullptr;
    return nullptr;
}

ScriptingClassPtr FindEngineClassForClassIDOrBase(int classID, ScriptingClassPtr objectClass)
{
    while (classID > 0)
    {
        if (ScriptingClassPtr klass = FindEngineClassForClassID(classID, objectClass))
            return klass;
        classID = Object::GetSuperClassID(classID);
    }
    return nullptr;
}

ScriptingClassPtr FindInEngineNamespaces(const char* name)
{
    for (const char* nameSpace : {"QueltEngine", "QueltEngine.Audio", "QueltEngine.Experimental.Director"})
        if (ScriptingClassPtr klass = Scripting::LookupClass(kEngineAssemblyName, nameSpace, name))
            return klass;
    return nullptr;
}
} // namespace

// ---------------------------------------------------------------------------
// Callback lists and common classes.

void RegisterScriptingClassCacheCallbacks(ScriptingClassCacheCallback classesLoaded,
                                          ScriptingClassCacheCallback reloadBegins)
{
    gClassesLoadedCallbacks.Register(classesLoaded);
    gReloadBeginsCallbacks.Register(reloadBegins);
}

void FillCommonScriptingClasses(CommonScriptingClasses& classes)
{
    RunCallbacks(gClassesLoadedCallbacks);
    ScriptingClassPtr engineObject = GetCoreScriptingClasses().Object;
    classes.engineImage = engineObject ? Scripting::GetClassImage(engineObject) : nullptr;

    const char* const corlib = "mscorlib.dll";
    struct Entry
    {
        ScriptingClassPtr* slot;
        const char* nameSpace;
        const char* name;
    } entries[] = {
        {&classes.iEnumerator, "System.Collections", "IEnumerator"},
        {&classes.systemObject, "System", "Object"},
        {&classes.string, "System", "String"},
        {&classes.int32, "System", "Int32"},
        {&classes.floatSingle, "System", "Single"},
        {&classes.doubleClass, "System", "Double"},
        {&classes.byteClass, "System", "Byte"},
        {&classes.charClass, "System", "Char"},
        {&classes.intPtr, "System", "IntPtr"},
        {&classes.uInt16, "System", "UInt16"},
        {&classes.uInt32, "System", "UInt32"},
        {&classes.int16, "System", "Int16"},
        {&classes.int64, "System", "Int64"},
        {&classes.boolean, "System", "Boolean"},
        {&classes.multicastDelegate, "System", "MulticastDelegate"},
        {&classes.hashtable, "System.Collections", "Hashtable"},
        {&classes.arrayList, "System.Collections", "ArrayList"},
        {&classes.iList, "System.Collections", "IList"},
        {&classes.iDictionary, "System.Collections", "IDictionary"},
        {&classes.dateTime, "System", "DateTime"},
    };
    for (const Entry& entry : entries)
        *entry.slot = Scripting::FindClassRequired(corlib, entry.nameSpace, entry.name);

    classes.IEnumerator_MoveNext =
        Scripting::FindMethodRequired(corlib, "System.Collections", "IEnumerator", "MoveNext");
    classes.IEnumerator_Current =
        Scripting::FindMethodRequired(corlib, "System.Collections", "IEnumerator", "get_Current");
    classes.IDisposable_Dispose = Scripting::FindMethodRequired(corlib, "System", "IDisposable", "Dispose");
    FindManagedListLayout();

    classes.enumClass = gMono.mono_get_enum_class();
    classes.floatArray = classes.floatSingle ? Scripting::ArrayClassOf(classes.floatSingle, 1) : nullptr;
}

void ClearCommonScriptingClasses(CommonScriptingClasses& classes)
{
    RunCallbacks(gReloadBeginsCallbacks);
    classes = CommonScriptingClasses();
}

// ---------------------------------------------------------------------------
// ScriptingManager.

ScriptingManager::ScriptingManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_CommonClasses()
{
    SetManagerInContext(ManagerContext::kMonoManager, this);
}

ScriptingManager::~ScriptingManager()
{
    ReleaseAllScriptCaches();
}

int ScriptingManager::ClassIDForScriptingClass(ScriptingClassPtr klass) const
{
    auto it = std::lower_bound(m_ClassToClassID.begin(), m_ClassToClassID.end(), klass,
                               [](const std::pair<ScriptingClassPtr, int>& entry, ScriptingClassPtr key)
                               { return std::less<ScriptingClassPtr>()(entry.first, key); });
    return it != m_ClassToClassID.end() && it->first == klass ? it->second : -1;
}

void ScriptingManager::AddOutOfHierarchyClassIDToScriptingClass(int pseudoClassID, ScriptingClassPtr klass)
{
    if (klass)
        m_ClassToClassID.emplace_back(klass, pseudoClassID);
}

ScriptingObjectPtr ScriptingManager::CreateInstance(ScriptingClassPtr klass)
{
    return klass ? Scripting::NewManagedObject(klass) : nullptr;
}

void ScriptingManager::RebuildClassIDToScriptingClass()
{
    dynamic_array<ClassIDType> classIDs(kMemTempAlloc);
    Object::FindAllDerivedClasses(ClassIDType(0), classIDs, false);
    int highest = 0;
    for (ClassIDType id : classIDs)
        highest = std::max(highest, int(id));

    m_ClassIDToClass.assign(size_t(highest) + 1, nullptr);
    m_ClassToClassID.clear();

    ScriptingClassPtr objectClass = Scripting::LookupClass(kEngineAssemblyName, "QueltEngine", "Object");
    for (ClassIDType id : classIDs)
    {
        const int classID = int(id);
        ScriptingClassPtr own = FindEngineClassForClassID(classID, objectClass);
        ScriptingClassPtr klass = own;
        if (!klass && classID != 0)
            klass = FindEngineClassForClassIDOrBase(Object::GetSuperClassID(classID), objectClass);
        m_ClassIDToClass[classID] = klass;
        if (own)
        {
            m_ClassToClassID.emplace_back(own, classID);
            const uintptr_t userData = (uintptr_t(classID) << 2) | 1u | (Object::IsClassIDSealed(classID) ? 2u : 0u);
            gMono.mono_class_set_userdata(own, reinterpret_cast<void*>(userData));
        }
    }

    AddOutOfHierarchyClassIDToScriptingClass(kPseudoClassIDCollision, FindInEngineNamespaces("Collision"));
    AddOutOfHierarchyClassIDToScriptingClass(kPseudoClassIDCollision2D, FindInEngineNamespaces("Collision2D"));
    AddOutOfHierarchyClassIDToScriptingClass(kPseudoClassIDBoolean, m_CommonClasses.boolean);
    AddOutOfHierarchyClassIDToScriptingClass(kPseudoClassIDInt32, m_CommonClasses.int32);
    AddOutOfHierarchyClassIDToScriptingClass(kPseudoClassIDSingle, m_CommonClasses.floatSingle);

    std::stable_sort(m_ClassToClassID.begin(), m_ClassToClassID.end(),
                     [](const std::pair<ScriptingClassPtr, int>& a, const std::pair<ScriptingClassPtr, int>& b)
                     { return std::less<ScriptingClassPtr>()(a.first, b.first); });
    m_ClassToClassID.erase(std::unique(m_ClassToClassID.begin(), m_ClassToClassID.end(),
                                       [](const std::pair<ScriptingClassPtr, int>& a,
                                          const std::pair<ScriptingClassPtr, int>& b) { return a.first == b.first; }),
                           m_ClassToClassID.end());
}

// ---------------------------------------------------------------------------
// MonoManager.

MonoManager::MonoManager(MemLabelIdentifier label, ObjectCreationMode mode) : ScriptingManager(label, mode)
{
    // Without a runtime (the builder, tests without it) the manager only
    // carries its stored fields.
    if (IsScriptingRuntimeLoaded())
    {
        gMono.mono_set_find_plugin_callback(&FindPluginCallback);
        SetScriptingRuntimeFolder(LoadedRuntimeFolder().c_str());
        gMono.mono_dl_fallback_register(&FallbackLoadLibrary, &FallbackGetSymbol, &FallbackCloseLibrary, nullptr);
        gClassUserDataOffset = gMono.mono_class_get_userdata_offset();
        InstallScriptingEngineHooks();
    }
    CleanupClassIDMaps();
}

MonoManager::~MonoManager()
{
    std::vector<MonoVTable*>().swap(m_ClassIDToVTable);
    AssemblyNames().swap(m_AssemblyNames);
    std::vector<MonoImage*>().swap(m_ScriptImages);
}

void MonoManager::MainThreadCleanup()
{
    gClassIDToVTable = nullptr;
    SetLogPreprocessCallback(nullptr);
    GlobalGameManager::MainThreadCleanup();
}

void MonoManager::AwakeFromLoad(AwakeFromLoadMode mode)
{
    GlobalGameManager::AwakeFromLoad(mode);
    if (IsScriptingRuntimeLoaded())
        ReloadAssembly();
}

void MonoManager::CleanupClassIDMaps()
{
    m_ClassIDToClass.clear();
    m_ClassIDToVTable.clear();
    gClassIDToVTable = nullptr;
    m_CommonClasses = CommonScriptingClasses();
}

void MonoManager::RebuildClassIDToScriptingClass()
{
    ScriptingManager::RebuildClassIDToScriptingClass();
    m_ClassIDToVTable.assign(m_ClassIDToClass.size(), nullptr);
    gClassIDToVTable = m_ClassIDToVTable.empty() ? nullptr : m_ClassIDToVTable.data();
    MonoDomain* domain = gMono.mono_domain_get();
    for (size_t i = 0; i < m_ClassIDToClass.size(); ++i)
        if (m_ClassIDToClass[i])
            m_ClassIDToVTable[i] = gMono.mono_class_vtable(domain, m_ClassIDToClass[i]);
}

void MonoManager::RebuildCommonMonoClasses()
{
    FillCommonScriptingClasses(m_CommonClasses);
    CheckScriptingEngineFieldLayouts();
    const ScriptingMethodMono& setProjectFolder = GetCoreScriptingClasses().StackTraceUtility_SetProjectFolder;
    if (!setProjectFolder.IsValid())
        return;
    QueltStr folder = GetFileSystem() ? GetFileSystem()->GetCurrentDirectory() : QueltStr();
    if (!folder.empty())
        folder += "/";
    std::replace(folder.begin(), folder.end(), '/', '\\');
    if (!gMono.mono_thread_current())
    {
        ErrorString("Thread is not attached to scripting runtime");
        return;
    }
    ScriptingMethodInvoker invoker(setProjectFolder);
    invoker.Arguments().AddString(folder);
    ScriptingExceptionPtr exception = nullptr;
    invoker.Invoke(&exception);
    if (exception)
        Scripting::LogException(exception, 0);
}

// Assemblies.

MonoAssembly* MonoManager::GetAssembly(int index) const
{
    MonoImage* image = GetImage(index);
    return image ? gMono.mono_image_get_assembly(image) : nullptr;
}

int MonoManager::GetAssemblyIndexFromImage(MonoImage* image) const
{
    for (size_t i = 0; i < m_ScriptImages.size(); ++i)
        if (m_ScriptImages[i] == image)
            return int(i);
    return -1;
}

int MonoManager::GetAssemblyIndexFromAssemblyName(const QueltStr& name) const
{
    for (size_t i = 0; i < m_AssemblyNames.size(); ++i)
        if (m_AssemblyNames[i] == name)
            return int(i);
    return -1;
}

QueltStr MonoManager::GetAssemblyName(int index) const
{
    return GetImage(index) && size_t(index) < m_AssemblyNames.size() ? m_AssemblyNames[index] : QueltStr();
}

QueltStr MonoManager::GetAssemblyPath(int index) const
{
    return JoinPath(kManagedFolder, m_AssemblyNames[index]);
}

QueltStr MonoManager::GetAssemblyIdentifierFromImage(MonoImage* image) const
{
    const int index = GetAssemblyIndexFromImage(image);
    return index >= 0 && size_t(index) < m_AssemblyNames.size() ? m_AssemblyNames[index] : QueltStr();
}

bool MonoManager::IsThisFileAnAssemblyThatCouldChange(const QueltStr& path) const
{
    const QueltStr absolute = WithForwardSlashes(GetAbsolutePath(path.c_str()));
    for (size_t i = kScriptAssemblies; i < m_AssemblyNames.size(); ++i)
        if (absolute == WithForwardSlashes(GetAbsolutePath(GetAssemblyPath(int(i)).c_str())))
            return true;
    return false;
}

AssemblyMask MonoManager::GetSystemAssemblyMask(bool loadEngineAssembly) const
{
    AssemblyMask mask(2, false);
    mask[kEngineAssembly] = loadEngineAssembly;
    return mask;
}

AssemblyMask MonoManager::GetAvailableDllAssemblyMask() const
{
    AssemblyMask mask(m_AssemblyNames.size(), false);
    if (!mask.empty())
        mask[kEngineAssembly] = true;
    for (size_t i = kScriptAssemblies; i < m_AssemblyNames.size(); ++i)
        mask[i] = FileExists(GetAssemblyPath(int(i)).c_str());
    return mask;
}

void MonoManager::UnloadScriptAssemblies()
{
    for (size_t i = kScriptAssemblies; i < m_ScriptImages.size(); ++i)
        m_ScriptImages[i] = nullptr;
}

void MonoManager::UnloadSystemAssemblies()
{
    for (size_t i = 0; i < kScriptAssemblies && i < m_ScriptImages.size(); ++i)
        m_ScriptImages[i] = nullptr;
}

MonoAssembly* LoadAssemblyFromFile(const void* data, size_t size, const char* path)
{
    // The runtime is given its own separators: "/" on this platform.
    const QueltStr absolute = GetAbsolutePath(path);
    QueltStr bytes;
    if (!data)
    {
        // A FIFO, device or socket in an assembly's place is not read: opening
        // a FIFO waits for a writer that never comes. Paths stat cannot see
        // (files served from elsewhere) go to the reader as they are.
        struct stat status;
        if (stat(absolute.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
            return nullptr;
        if (!ReadFileIntoString(bytes, absolute.c_str()))
            return nullptr;
        data = bytes.data();
        size = bytes.size();
    }
    if (size > 0xFFFFFFFFu)
    {
        printf_console("Failed loading assembly %s\n", path);
        return nullptr;
    }
    MonoImageOpenStatus status = MONO_IMAGE_OK;
    MonoImage* image = gMono.mono_image_open_from_data_with_name(const_cast<char*>(static_cast<const char*>(data)),
                                                                 uint32_t(size), 1, &status, 0, absolute.c_str());
    if (status != MONO_IMAGE_OK || !image)
    {
        printf_console("Failed loading assembly %s\n", path);
        return nullptr;
    }
    printf_console("Loading %s into Quelt Child Domain\n", absolute.c_str());
    MonoAssembly* assembly = gMono.mono_assembly_load_from_full(image, absolute.c_str(), &status, 0);
    gMono.mono_image_close(image);
    if (status == MONO_IMAGE_OK && assembly)
        return assembly;
    printf_console("Failed loading assembly '%s'\n", path);
    return nullptr;
}

bool MonoManager::LoadAssemblies(AssemblyMask mask)
{
    if (m_AssemblyNames.empty())
        return false;
    bool failed = false;
    bool loadedSystemAssembly = false;
    for (size_t i = 0; i < mask.size() && i < m_AssemblyNames.size(); ++i)
    {
        if (!mask[i])
        {
            if (i < m_ScriptImages.size())
                m_ScriptImages[i] = nullptr;
            continue;
        }
        if (m_ScriptImages.size() < i + 1)
            m_ScriptImages.resize(i + 1, nullptr);
        if (i < size_t(kScriptAssemblies))
        {
            if (m_ScriptImages[i])
                continue;
            loadedSystemAssembly = true;
        }
        const QueltStr path = GetAssemblyPath(int(i));
        m_ScriptImages[i] = nullptr;
        if (MonoAssembly* assembly = LoadAssemblyFromFile(nullptr, 0, path.c_str()))
            m_ScriptImages[i] = gMono.mono_assembly_get_image(assembly);
        if (!m_ScriptImages[i])
        {
            failed = true;
            ErrorStringObject(Format("Loading script assembly \"%s\" failed!", path.c_str()).c_str(), GetInstanceID());
        }
    }
    if (loadedSystemAssembly)
    {
        ScriptingMethodInvoker initializer(kEngineAssemblyName, "QueltEngine", "ClassLibraryInitializer", "Init");
        ScriptingExceptionPtr exception = nullptr;
        if (initializer.GetMethod().IsValid())
            initializer.Invoke(&exception);
    }
    return failed;
}

int PlatformAssemblyCallback(const char* assemblyPath)
{
    QueltStr folder = GetParentPath(WithForwardSlashes(QueltStr(assemblyPath ? assemblyPath : "")));
    if (!folder.empty())
    {
        char resolved[PATH_MAX];
        folder = realpath(folder.c_str(), resolved) ? QueltStr(resolved) : QueltStr();
        folder = WithForwardSlashes(folder);
    }
    bool platform = false;
    if (const QueltStrArray* folders = GetPlatformAssemblyFolders())
        for (const QueltStr& candidate : *folders)
            platform = platform || (!folder.empty() && candidate == folder);
    printf_console(platform ? "Platform assembly: %s (this message is harmless)\n"
                            : "Non platform assembly: %s (this message is harmless)\n",
                   assemblyPath ? assemblyPath : "");
    return platform ? 1 : 0;
}

MonoManager::AssemblyLoadFailure MonoManager::BeginReloadAssembly(DomainReloadingData& data)
{
    printf_console("Begin MonoManager ReloadAssembly\n");
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    StopPreloadManager();
    data.startTimeNanoseconds = NowNanoseconds();

    if (!m_ScriptImages.empty())
        ErrorString("Reload Assembly may not be called multiple times in the player");

    dynamic_array<int> behaviours(kMemMono);
    Object::FindInstanceIDsOfType(ClassIDType(ClassID(MonoBehaviour)), behaviours, false);
    data.behaviourInstanceIDs.assign(behaviours.begin(), behaviours.end());
    for (int id : behaviours)
        if (Object* behaviour = Object::IDToPointer(id))
            static_cast<MonoBehaviour*>(behaviour)->ReleaseManagedSide();

    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindObjectsOfType(ClassIDType(0), objects, false);
    for (Object* object : objects)
        if (object->GetCachedScriptingObject())
            object->SetCachedScriptingObject(nullptr);

    ClearCommonScriptingClasses(m_CommonClasses);
    UnloadScriptAssemblies();
    UnloadSystemAssemblies();

    gMono.mono_security_set_core_clr_platform_callback(&PlatformAssemblyCallback);
    gMono.mono_security_set_mode(0);
    gMono.mono_verifier_set_mode(0);
    gMono.mono_quelt_socket_security_enabled_set(0);

    const bool failed = LoadAssemblies(GetSystemAssemblyMask(true));
    gMono.mono_gc_collect(gMono.mono_gc_max_generation());
    if (failed)
    {
        UnloadSystemAssemblies();
        CleanupClassIDMaps();
        return kSystemAssembliesFailed;
    }
    return kAssembliesLoaded;
}

MonoManager::AssemblyLoadFailure MonoManager::EndReloadAssembly(const DomainReloadingData& data, AssemblyMask mask)
{
    const bool failed = LoadAssemblies(mask);
    RebuildCommonMonoClasses();
    RebuildClassIDToScriptingClass();

    dynamic_array<int> found(kMemTempAlloc);
    Object::FindInstanceIDsOfType(ClassIDType(ClassID(MonoBehaviour)), found, false);
    if (!found.empty())
        ErrorString("Object::FindAnyObjectOfType<MonoBehaviour> ()");
    found.clear();
    Object::FindInstanceIDsOfType(ClassIDType(ClassID(MonoScript)), found, false);
    if (!found.empty())
        ErrorString("Object::FindAnyObjectOfType<MonoScript> ()");

    GlobalCallbacks::Get().didReloadMonoDomain.Invoke();
    printf_console("- Completed reload, in %6.3f seconds\n",
                   double(NowNanoseconds() - data.startTimeNanoseconds) * 1e-9);
    return failed ? kScriptAssembliesFailed : kAssembliesLoaded;
}

MonoManager::AssemblyLoadFailure MonoManager::ReloadAssembly()
{
    DomainReloadingData data;
    if (BeginReloadAssembly(data) == kSystemAssembliesFailed)
        return kSystemAssembliesFailed;
    return EndReloadAssembly(data, GetAvailableDllAssemblyMask());
}

// Class lookups.

ScriptingClassPtr MonoManager::GetMonoClass(const char* name, const char* nameSpace) const
{
    if (ScriptingClassPtr klass = gMono.mono_class_from_name(gMono.mono_get_corlib(), nameSpace, name))
        return klass;
    for (MonoImage* image : m_ScriptImages)
        if (image)
            if (ScriptingClassPtr klass = gMono.mono_class_from_name(image, nameSpace, name))
                return klass;
    return nullptr;
}

ScriptingClassPtr MonoManager::GetMonoClassCaseInsensitive(const char* name, const char* nameSpace) const
{
    for (MonoImage* image : m_ScriptImages)
        if (image)
            if (ScriptingClassPtr klass = gMono.mono_class_from_name_case(image, nameSpace, name))
                return klass;
    return nullptr;
}

std::vector<ScriptingClassPtr> MonoManager::GetMonoClassesCaseInsensitive(const char* name) const
{
    std::vector<ScriptingClassPtr> classes;
    for (MonoImage* image : m_ScriptImages)
        if (image)
            if (ScriptingClassPtr klass = gMono.mono_class_from_name_case(image, "", name))
                classes.push_back(klass);
    return classes;
}

ScriptingClassPtr MonoManager::GetBuiltinMonoClass(const char* name, const char* nameSpace, bool optional) const
{
    MonoImage* image = m_ScriptImages.empty() ? nullptr : m_ScriptImages[0];
    ScriptingClassPtr klass = image ? gMono.mono_class_from_name(image, nameSpace, name) : nullptr;
    if (!klass && !optional)
        ErrorString(
            Format("Mono Class %s couldn't be found! This might lead to random crashes later on!", name).c_str());
    return klass;
}

ScriptingClassPtr MonoManager::GetMonoClassWithAssemblyName(const char* name, const char* nameSpace,
                                                            const char* assemblyName) const
{
    MonoImage* image = nullptr;
    if (std::strcmp(assemblyName, "mscorlib.dll") == 0)
        image = gMono.mono_get_corlib();
    else if (int index = GetAssemblyIndexFromAssemblyName(assemblyName); index >= 0)
        image = GetImage(index);
    else
        image = Scripting::FindLoadedAssemblyImage(assemblyName);
    return image ? gMono.mono_class_from_name(image, nameSpace, name) : nullptr;
}

// ---------------------------------------------------------------------------
// Access and wrappers.

MonoManager* GetMonoManagerPtr()
{
    return static_cast<MonoManager*>(GetManagerPtrFromContext(ManagerContext::kMonoManager));
}

MonoManager& GetMonoManager()
{
    return *GetMonoManagerPtr();
}

ScriptingManager& GetScriptingManager()
{
    return *GetMonoManagerPtr();
}

ScriptingObjectPtr NewManagedObjectForClassID(int classID)
{
    MonoVTable* vtable = gClassIDToVTable ? gClassIDToVTable[classID] : nullptr;
    if (!vtable)
        return nullptr;
    // Allocation from the vtable entry points leaves this runtime's thread in
    // the wrong state: a collection starting inside one aborts. The class
    // entry point is safe and allocates the same uninitialised instance.
    return gMono.mono_object_new(gMono.mono_domain_get(), GetScriptingManager().ScriptingClassForClassID(classID));
}

ScriptingClassPtr Scripting::ClassForClassID(int classID)
{
    return GetScriptingManager().ScriptingClassForClassID(classID);
}

void PostprocessStackTrace(const char* text, QueltStr& out)
{
    CoreScriptingClasses* core = GetCoreScriptingClassesPtr();
    if (!GetMonoManagerPtr() || !core || !core->StackTraceUtility_PostprocessStacktrace.IsValid())
        return;
    if (!gMono.mono_thread_current())
    {
        ErrorString("Thread is not attached to scripting runtime");
        out = QueltStr();
        return;
    }
    ScriptingMethodInvoker invoker(core->StackTraceUtility_PostprocessStacktrace);
    invoker.Arguments().AddString(text);
    invoker.Arguments().AddBoolean(true);
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = invoker.Invoke(&exception);
    if (exception)
    {
        printf_console("Failed to postprocess stacktrace\n");
        return;
    }
    out = scripting_cpp_string_for(reinterpret_cast<ScriptingStringPtr>(result));
}

#include "Runtime/Mono/MonoManagerAssemblyNames.h"

void SetScriptingManagerAssemblyNames(Object& manager, const std::vector<QueltStr>& names)
{
    static_cast<MonoManager&>(manager).SetAssemblyNames(names);
}

std::vector<QueltStr> GetScriptingManagerAssemblyNames(Object& manager)
{
    return static_cast<MonoManager&>(manager).GetAssemblyNames();
}

void AddScriptingManagerScript(Object& manager, int scriptInstanceID)
{
    static_cast<MonoManager&>(manager).GetMonoScriptManager().AddScript(scriptInstanceID);
}

std::vector<int> GetScriptingManagerScripts(Object& manager)
{
    std::vector<int> ids;
    for (const PPtr<MonoScriptReference>& script :
         static_cast<MonoManager&>(manager).GetMonoScriptManager().GetScripts())
        ids.push_back(script.GetInstanceID());
    return ids;
}

void MonoManager::RemoveBehavioursFromManager(const dynamic_array<int>& behaviours)
{
    for (int id : behaviours)
    {
        if (id == 0)
            continue;
        Object* object = Object::IDToPointer(id);
        if (object == nullptr)
            object = ReadObjectFromPersistentManager(id);
        if (object == nullptr || !object->IsDerivedFrom(ClassID(MonoBehaviour)))
            continue;
        MonoBehaviour& behaviour = *static_cast<MonoBehaviour*>(object);
        if (behaviour.IsAddedToManager())
            behaviour.RemoveFromManager();
        else
            behaviour.DisableScriptableObject();
    }
}

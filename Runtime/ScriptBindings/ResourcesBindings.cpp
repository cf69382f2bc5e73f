/*
 * Serves asset lookups from script by filtering the resource manager's path table by managed type.
 * Synchronous loads normalise the path, walk the matching entries and let MatchOf decide whether
 * an entry, or a component on it, fits the requested class. The asynchronous load instead queues
 * an operation and wraps it in a managed request that script can wait on. A raise skips C++
 * destructors, so argument checks run while no string or vector is alive. Lookups that find
 * nothing return null or an empty array instead of raising.
 */
#include "Runtime/ScriptBindings/ResourcesBindings.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Mono/BindingConventions.h"
#include "Runtime/Mono/ComponentQueries.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Player/ResourceManager.h"
#include "Runtime/ScriptBindings/SceneBindings.h"
#include "Runtime/Serialization/LoadOperations.h"
#include "Runtime/Serialization/PreloadManagerServices.h"

#include <vector>

namespace ResourcesICalls
{
namespace
{
// What was loaded has its procedural textures generated before the call
// returns.
void WaitForProceduralMaterials()
{
    // Without such a system there is nothing to wait for.
    if (IProceduralMaterialSystem* system = GetProceduralMaterialSystem())
        system->WaitForAll();
}

// Table paths use forward slashes, so "levels\level1" is looked up as "levels/level1". Replacing
// single bytes is sound in UTF-8, where the bytes of a multi-byte character are never equal to an
// ASCII one.
QueltStr ConvertPath(ScriptingStringPtr path)
{
    QueltStr text = ICallString(path).AsUTF8();
    for (char& c : text)
        if (c == '\\')
            c = '/';
    return text;
}

// Folds only A to Z, whatever the locale; bytes of multi-byte characters pass through unchanged,
// so accented letters still compare by case.
char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// The asset's wrapper when it is of the type, else the first component of
// the type when the asset is a game object; null otherwise.
ScriptingObjectPtr MatchOf(ResourceManager& resources, Object& asset, ScriptingObjectPtr systemType,
                           ScriptingClassPtr klass)
{
    Object* loaded = &asset;
    // Most assets depend on nothing: then there is nothing to load and the
    // asset stays where it is.
    const int id = asset.GetInstanceID();
    if (resources.FindDependencies(id) != nullptr)
    {
        // Loading the dependencies can affect the asset itself, so the pointer is fetched again by
        // instance ID and the old reference is not used after this. If the ID no longer resolves,
        // the result is null.
        resources.PreloadDependencies(id);
        loaded = Object::IDToPointer(id);
    }
    ScriptingObjectPtr wrapper = loaded ? Scripting::ScriptingWrapperFor(loaded) : nullptr;
    if (wrapper == nullptr)
        return nullptr;
    // Asked for its own class, an asset needs no walk up the class tree.
    ScriptingClassPtr wrapperClass = Scripting::GetObjectClass(wrapper);
    if (wrapperClass == klass || Scripting::IsSubclassOf(wrapperClass, klass))
        return wrapper;
    // The component search is only for game objects: asking for a component type at a prefab's
    // path gives that component, not the game object.
    if (loaded->IsDerivedFrom(ClassID(GameObject)))
        return GetComponentFastPath(static_cast<Quelt::GameObject&>(*loaded), systemType);
    return nullptr;
}

// Takes over the caller's reference to the operation: it goes into the request's m_Ptr, or is
// released here when the request cannot be created. The operation may be null.
ScriptingObjectPtr NewRequest(AsyncOperation* operation, ScriptingStringPtr path, ScriptingObjectPtr systemType)
{
    ScriptingClassPtr klass = GetCoreScriptingClasses().ResourceRequest;
    ScriptingObjectPtr request = Scripting::NewManagedObject(klass);
    if (request == nullptr)
    {
        if (operation)
            operation->Release();
        return nullptr;
    }
    // Mono takes a pointer to the value for a plain field such as this native pointer, hence the
    // address, but the object itself for the reference fields below. Those two are filled only if
    // the class has them.
    gMono.mono_field_set_value(request, Scripting::FindFieldByName(klass, "m_Ptr"), &operation);
    if (MonoClassField* field = Scripting::FindFieldByName(klass, "m_Path"))
        gMono.mono_field_set_value(request, field, path);
    if (MonoClassField* field = Scripting::FindFieldByName(klass, "m_Type"))
        gMono.mono_field_set_value(request, field, systemType);
    return request;
}
} // namespace

// With the folder "levels", "Levels/level1" matches because a "/" follows the prefix, and "levels"
// matches as the entry itself, but "levels2/a" does not. With "levels/", the entry "levels" is
// already too short.
bool PathStartsWithFolder(const QueltStr& entryPath, const QueltStr& folder)
{
    if (entryPath.size() < folder.size())
        return false;
    for (size_t i = 0; i < folder.size(); ++i)
        if (Lower(entryPath[i]) != Lower(folder[i]))
            return false;
    // The order of the tests guards the indexing: an empty folder, which matches every entry, is
    // settled before its last character is read, and equal lengths before the entry is read one
    // past the prefix.
    return folder.empty() || entryPath.size() == folder.size() || entryPath[folder.size()] == '/' ||
           folder[folder.size() - 1] == '/';
}

ScriptingObjectPtr Load(ScriptingStringPtr path, ScriptingObjectPtr systemType)
{
    Scripting::RaiseIfNull(systemType);
    ScriptingClassPtr klass = Scripting::ClassFromSystemType(systemType);
    ResourceManager* resources = GetResourceManager();
    if (resources == nullptr || klass == nullptr)
        return nullptr;
    // Several assets may share a path, for example a texture and a text both called
    // "levels/level1". The first one that fits the type wins, and entries that resolve to nothing
    // are skipped.
    const ResourceManager::range range = resources->GetPathRange(ConvertPath(path));
    for (ResourceManager::const_iterator it = range.first; it != range.second; ++it)
    {
        Object* asset = it->second.Get();
        if (asset == nullptr)
            continue;
        if (ScriptingObjectPtr match = MatchOf(*resources, *asset, systemType, klass))
        {
            WaitForProceduralMaterials();
            return match;
        }
    }
    return nullptr;
}

ScriptingArrayPtr LoadAll(ScriptingStringPtr path, ScriptingObjectPtr systemType)
{
    // Both raises come before the folder string and the vector exist, so neither can leak.
    if (path == nullptr)
        Scripting::RaiseArgumentException("Input path is null.");
    Scripting::RaiseIfNull(systemType);
    ScriptingClassPtr klass = Scripting::ClassFromSystemType(systemType);
    const QueltStr folder = ConvertPath(path);
    // Instance IDs are kept instead of wrappers because the garbage collector does not see
    // references in a native vector, and instead of pointers because a later MatchOf may load
    // more. For a component match it is the component's ID, not the game object's.
    std::vector<int> kept;
    if (ResourceManager* resources = GetResourceManager(); resources && klass)
    {
        const ResourceManager::range all = resources->GetAll();
        for (ResourceManager::const_iterator it = all.first; it != all.second; ++it)
        {
            // The path is tested before the entry is resolved, so assets outside the folder are
            // not touched.
            if (!PathStartsWithFolder(it->first, folder))
                continue;
            Object* asset = it->second.Get();
            if (asset == nullptr)
                continue;
            if (ScriptingObjectPtr match = MatchOf(*resources, *asset, systemType, klass))
                kept.push_back(Scripting::GetInstanceIDFromScriptingWrapper(match));
        }
    }
    WaitForProceduralMaterials();
    // The element class is Object whatever type was asked for, so the managed caller has to
    // convert the elements.
    ScriptingArrayPtr array =
        Scripting::NewManagedArray(Scripting::ClassForClassID(ClassID(Object)), sizeof(void*), kept.size());
    // An ID that no longer resolves leaves its element null; the array is not shortened.
    for (size_t i = 0; i < kept.size(); ++i)
        if (Object* object = PPtr<Object>::Dereference(kept[i]))
            Scripting::SetArrayElementObject(array, i, Scripting::ScriptingWrapperFor(object));
    return array;
}

ScriptingObjectPtr LoadAsync(ScriptingStringPtr path, ScriptingObjectPtr systemType)
{
    // The operation gets the normalised path, while the request keeps the string as script passed
    // it.
    AsyncOperation* operation = AssetLoadOperation::LoadResourcesAsync(ConvertPath(path));
    return NewRequest(operation, path, systemType);
}

ScriptingObjectPtr GetBuiltinResource(ScriptingObjectPtr systemType, ScriptingStringPtr path)
{
    Scripting::RaiseIfNull(systemType);
    // The path's copy is freed before the raise: a raise runs no destructor.
    Object* object = nullptr;
    ScriptingClassPtr klass = nullptr;
    bool valid = false;
    {
        const QueltStr name = ICallString(path).AsUTF8();
        valid = !name.empty();
        klass = valid ? Scripting::ClassFromSystemType(systemType) : nullptr;
        BuiltinResourceManager* builtins = GetBuiltinResourceManager();
        if (builtins != nullptr && klass != nullptr)
            object = builtins->GetResource(Scripting::ClassIDForManagedClass(klass), name.c_str());
    }
    if (!valid)
        Scripting::RaiseArgumentException("Invalid path");
    ScriptingObjectPtr wrapper = object ? Scripting::ScriptingWrapperFor(object) : nullptr;
    // The lookup went by native class ID, so the managed class is checked again here. A wrapper
    // exists only if klass was resolved, which is why klass needs no null check of its own.
    return wrapper && Scripting::IsSubclassOf(Scripting::GetObjectClass(wrapper), klass) ? wrapper : nullptr;
}

ScriptingArrayPtr FindObjectsOfTypeAll(ScriptingObjectPtr systemType)
{
    return ::FindAllObjectsOfType(systemType, 2);
}

void UnloadAsset(ScriptingObjectPtr asset)
{
    Object* object = ScriptBindings::ObjectArgument<Object>(asset);
    if (object == nullptr)
        return;
    // Game objects and components are scene objects that others point at;
    // freeing them here would leave those pointers dangling.
    if (object->IsDerivedFrom(ClassID(GameObject)) || object->IsDerivedFrom(ClassID(Component)))
    {
        ErrorStringObject(Format("UnloadAsset may only be used on individual assets and can not be used on "
                                 "GameObject's / Components (\"%s\" is a %s).",
                                 object->GetName(), object->GetClassName())
                              .c_str(),
                          object->GetInstanceID());
        return;
    }
    DestroySingleObject(object);
}

ScriptingObjectPtr UnloadUnusedAssets()
{
    return NewManagedAsyncOperation(UnloadUnusedAssetsOperation::CreateAndQueue(1));
}
} // namespace ResourcesICalls

namespace RuntimeUndoICalls
{
// The arguments are not read at all, so null or destroyed objects raise nothing here.
void SetTransformParent(ScriptingObjectPtr, ScriptingObjectPtr, ScriptingStringPtr) {}
void RecordObject(ScriptingObjectPtr, ScriptingStringPtr) {}
void RecordObjects(ScriptingArrayPtr, ScriptingStringPtr) {}
} // namespace RuntimeUndoICalls

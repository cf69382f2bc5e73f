/*
 * Connects the script classes for asset bundles, their create requests and their manifests to the
 * native loaders. Synchronous loads return the wrapper of the loaded object, while asynchronous
 * ones return a managed request around a native operation. A create request is later turned back
 * into its operation through the pointer stored in it, and from there into the bundle. An asset
 * request instead carries the bundle, name and type in its own fields. Lists of names are
 * collected natively and then copied into managed arrays.
 */
#include "Runtime/ScriptBindings/AssetBundleBindings.h"

#include "Runtime/Mono/BindingConventions.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Player/AssetBundle/AssetBundle.h"
#include "Runtime/Player/AssetBundle/AssetBundleLoadOperation.h"
#include "Runtime/Player/AssetBundle/AssetBundleStreamLoadOperation.h"
#include "Runtime/Player/AssetBundleManifest.h"
#include "Runtime/Player/Unloading/UnloadAssetBundle.h"
#include "Runtime/ScriptBindings/SceneBindings.h"
#include "Runtime/Serialization/LoadOperations.h"

#include <vector>

namespace
{
using ScriptBindings::Utf8;

using ScriptBindings::NewStringArray;

// The array is typed by the base class Object, so it can hold assets of different types; wrappers
// keep the order of the native list.
ScriptingArrayPtr ObjectArray(const dynamic_array<Object*>& objects)
{
    ScriptingArrayPtr array =
        Scripting::NewManagedArray(Scripting::ClassForClassID(ClassID(Object)), sizeof(void*), objects.size());
    for (size_t i = 0; i < objects.size(); ++i)
        Scripting::SetArrayElementObject(array, i, ScriptBindings::WrapperFor(objects[i]));
    return array;
}

// Gets the native operation back from a managed request. The cast is unchecked, so this may be
// used only on requests made around a bundle load, as both callers below do; a null request or a
// null stored pointer gives null.
AssetBundleLoadOperation* OperationOf(ScriptingObjectPtr request)
{
    if (request == nullptr)
        return nullptr;
    // The field is looked up on AsyncOperation, the base class, and not on the class of the
    // request itself.
    MonoClassField* field = Scripting::FindFieldByName(GetCoreScriptingClasses().AsyncOperation, "m_Ptr");
    AsyncOperation* operation = nullptr;
    // Mono copies the field's raw value into the variable, hence the address of the pointer and
    // not the pointer.
    gMono.mono_field_get_value(request, field, &operation);
    return static_cast<AssetBundleLoadOperation*>(operation);
}

// The request keeps the bundle, the name as the script passed it and the
// type, so that its result is the synchronous load's once the read is done.
ScriptingObjectPtr NewAssetBundleRequest(AsyncOperation* operation, ScriptingObjectPtr bundle, ScriptingStringPtr name,
                                         ScriptingObjectPtr type)
{
    ScriptingClassPtr klass = GetCoreScriptingClasses().AssetBundleRequest;
    ScriptingObjectPtr request = NewManagedAsyncOperation(operation, klass);
    if (request == nullptr)
        return nullptr;
    // For a field of reference type Mono takes the object itself as the value, not the address of
    // a variable holding it. A field the class lacks is skipped.
    if (MonoClassField* field = Scripting::FindFieldByName(klass, "m_AssetBundle"))
        gMono.mono_field_set_value(request, field, bundle);
    if (MonoClassField* field = Scripting::FindFieldByName(klass, "m_Path"))
        gMono.mono_field_set_value(request, field, name);
    if (MonoClassField* field = Scripting::FindFieldByName(klass, "m_Type"))
        gMono.mono_field_set_value(request, field, type);
    return request;
}

// An empty array has no element 0 to point at, so a valid pointer to an empty literal is given
// instead; the callers pass the length 0 with it.
const void* Bytes(ScriptingArrayPtr bytes)
{
    return Scripting::GetArrayLength(bytes) > 0 ? Scripting::GetArrayElementPtr(bytes, 0, 1) : "";
}
} // namespace

namespace AssetBundleICalls
{
ScriptingObjectPtr LoadFromFileAsync(ScriptingStringPtr path, uint32_t crc)
{
    // The request has to be of the create request class, since that is the class with which
    // scripts ask for the finished bundle.
    return NewManagedAsyncOperation(LoadAssetBundleFromFileAsync(Utf8(path), crc),
                                    GetCoreScriptingClasses().AssetBundleCreateRequest);
}

ScriptingObjectPtr LoadFromFile(ScriptingStringPtr path, uint32_t crc)
{
    return ScriptBindings::WrapperFor(LoadAssetBundleFromFile(Utf8(path), crc));
}

ScriptingObjectPtr LoadFromMemoryAsync(ScriptingArrayPtr bytes, uint32_t crc)
{
    // Tested before the length is read. A null array gives a null request, while an empty one
    // still goes to the loader, which decides about it.
    if (bytes == nullptr)
        return nullptr;
    return NewManagedAsyncOperation(
        LoadAssetBundleFromMemoryAsync(Bytes(bytes), uint64_t(Scripting::GetArrayLength(bytes)), crc),
        GetCoreScriptingClasses().AssetBundleCreateRequest);
}

ScriptingObjectPtr LoadFromMemory(ScriptingArrayPtr bytes, uint32_t crc)
{
    if (bytes == nullptr)
        return nullptr;
    // Here the load is finished when the call returns, so the script gets the bundle's wrapper
    // directly and not a request.
    return ScriptBindings::WrapperFor(
        LoadAssetBundleFromMemory(Bytes(bytes), uint64_t(Scripting::GetArrayLength(bytes)), crc));
}

ScriptingObjectPtr get_mainAsset(ScriptingObjectPtr self)
{
    return ScriptBindings::WrapperFor(ScriptBindings::Self<AssetBundle>(self).GetMainAsset());
}

ScriptingObjectPtr LoadAsset_Internal(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingObjectPtr type)
{
    AssetBundle& bundle = ScriptBindings::Self<AssetBundle>(self);
    return ScriptBindings::WrapperFor(bundle.LoadAssetByName(Utf8(name), type));
}

ScriptingArrayPtr LoadAssetWithSubAssets_Internal(ScriptingObjectPtr self, ScriptingStringPtr name,
                                                  ScriptingObjectPtr type)
{
    AssetBundle& bundle = ScriptBindings::Self<AssetBundle>(self);
    // A short-lived list: its content is copied into the managed array before it goes out of
    // scope.
    dynamic_array<Object*> assets(kMemTempAlloc);
    bundle.LoadAssetsWithSubAssets(Utf8(name), type, assets);
    return ObjectArray(assets);
}

ScriptingObjectPtr LoadAssetAsync_Internal(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingObjectPtr type)
{
    AssetBundle& bundle = ScriptBindings::Self<AssetBundle>(self);
    // The name goes two ways: as converted text to the native read, and as the script's own string
    // into the request.
    return NewAssetBundleRequest(bundle.CreateAssetLoadOperation(Utf8(name)), self, name, type);
}

ScriptingObjectPtr LoadAssetWithSubAssetsAsync_Internal(ScriptingObjectPtr self, ScriptingStringPtr name,
                                                        ScriptingObjectPtr type)
{
    // The same read: the sub-assets are picked with the asset at the end.
    return LoadAssetAsync_Internal(self, name, type);
}

bool Contains(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    AssetBundle& bundle = ScriptBindings::Self<AssetBundle>(self);
    // The search is made with a lowered path, so "Assets/Hero.PNG" is looked up as
    // "assets/hero.png". Only A to Z change; other bytes, such as those of accented letters in
    // UTF-8, stay as they are.
    QueltStr lower = Utf8(name);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    const AssetBundle::range found = bundle.FindAssetsByPath(lower);
    // The lookup gives a range of entries, and equal ends mean that it is empty.
    return found.first != found.second;
}

ScriptingArrayPtr GetAllAssetNames(ScriptingObjectPtr self)
{
    AssetBundle& bundle = ScriptBindings::Self<AssetBundle>(self);
    AssetBundle::NameList names;
    bundle.GetAllAssetNames(names);
    return NewStringArray(names);
}

ScriptingArrayPtr GetAllScenePaths(ScriptingObjectPtr self)
{
    AssetBundle& bundle = ScriptBindings::Self<AssetBundle>(self);
    AssetBundle::NameList names;
    bundle.GetAllScenePaths(names);
    return NewStringArray(names);
}

void Unload(ScriptingObjectPtr self, bool unloadAllLoadedObjects)
{
    UnloadAssetBundle(&ScriptBindings::Self<AssetBundle>(self), unloadAllLoadedObjects);
}

// Ignores its arguments and gives null; the parameters are those of LoadAsset_Internal.
ScriptingObjectPtr ReturnNull(ScriptingObjectPtr, ScriptingStringPtr, ScriptingObjectPtr)
{
    return nullptr;
}
ScriptingArrayPtr LoadAll(ScriptingObjectPtr, ScriptingObjectPtr)
{
    return nullptr;
}
} // namespace AssetBundleICalls

namespace AssetBundleCreateRequestICalls
{
ScriptingObjectPtr get_assetBundle(ScriptingObjectPtr self)
{
    AssetBundleLoadOperation* operation = OperationOf(self);
    if (operation == nullptr)
        return nullptr;
    // The operation gives an instance ID and not a pointer, and the bundle is looked up anew at
    // each call, so no pointer to it is kept between calls.
    return ScriptBindings::WrapperFor(GetAssetBundleFromInstanceID(operation->GetAssetBundleInstanceID()));
}

void DisableCompatibilityChecks(ScriptingObjectPtr self)
{
    // Does nothing when the request has no native operation. The setting belongs to this one
    // operation and not to later loads.
    if (AssetBundleLoadOperation* operation = OperationOf(self))
        operation->DisableCompatibilityChecks();
}
} // namespace AssetBundleCreateRequestICalls

namespace AssetBundleManifestICalls
{
ScriptingArrayPtr GetAllAssetBundles(ScriptingObjectPtr self)
{
    AssetBundleManifest& manifest = ScriptBindings::Self<AssetBundleManifest>(self);
    // The names are gathered first, so their number is known when the managed array is made.
    AssetBundleManifest::NameList names;
    manifest.GetAllAssetBundles(names);
    return NewStringArray(names);
}

ScriptingArrayPtr GetAllAssetBundlesWithVariant(ScriptingObjectPtr self)
{
    AssetBundleManifest& manifest = ScriptBindings::Self<AssetBundleManifest>(self);
    AssetBundleManifest::NameList names;
    manifest.GetAllAssetBundlesWithVariant(names);
    return NewStringArray(names);
}

// The hash is a struct, so it is written through the caller's pointer instead of being returned.
void INTERNAL_CALL_GetAssetBundleHash(ScriptingObjectPtr self, ScriptingStringPtr name, Hash128* out)
{
    *out = ScriptBindings::Self<AssetBundleManifest>(self).GetAssetBundleHash(Utf8(name));
}

ScriptingArrayPtr GetDirectDependencies(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    AssetBundleManifest& manifest = ScriptBindings::Self<AssetBundleManifest>(self);
    AssetBundleManifest::NameList names;
    // Asks for the direct dependencies alone; GetAllDependencies is a separate query to the
    // manifest, not a walk over this result.
    manifest.GetDirectDependencies(Utf8(name), names);
    return NewStringArray(names);
}

ScriptingArrayPtr GetAllDependencies(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    AssetBundleManifest& manifest = ScriptBindings::Self<AssetBundleManifest>(self);
    AssetBundleManifest::NameList names;
    manifest.GetAllDependencies(Utf8(name), names);
    return NewStringArray(names);
}
} // namespace AssetBundleManifestICalls

/*
 * Declares the native functions behind three script classes, one namespace per class. Calls on an
 * instance take the managed object as self; the four opens take none and give back a bundle or,
 * for the async pair, an object to wait on. A finished request hands over its bundle through
 * get_assetBundle.
 */
#pragma once
// The internal calls of "QueltEngine.AssetBundle" (opening bundles from files
// or memory, loading their assets by name, listing and unloading them),
// "QueltEngine.AssetBundleCreateRequest" and "QueltEngine.AssetBundleManifest".
// Main thread; the asynchronous opens run on the background job queue.

#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>

namespace AssetBundleICalls
{
ScriptingObjectPtr LoadFromFileAsync(ScriptingStringPtr path, uint32_t crc);
ScriptingObjectPtr LoadFromFile(ScriptingStringPtr path, uint32_t crc);
ScriptingObjectPtr LoadFromMemoryAsync(ScriptingArrayPtr bytes, uint32_t crc);
// Null bytes give null without an exception. Empty, cut or foreign bytes also give null, but the
// load then logs at least one message.
ScriptingObjectPtr LoadFromMemory(ScriptingArrayPtr bytes, uint32_t crc);
ScriptingObjectPtr get_mainAsset(ScriptingObjectPtr self);
ScriptingObjectPtr LoadAsset_Internal(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingObjectPtr type);
ScriptingArrayPtr LoadAssetWithSubAssets_Internal(ScriptingObjectPtr self, ScriptingStringPtr name,
                                                  ScriptingObjectPtr type);
ScriptingObjectPtr LoadAssetAsync_Internal(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingObjectPtr type);
ScriptingObjectPtr LoadAssetWithSubAssetsAsync_Internal(ScriptingObjectPtr self, ScriptingStringPtr name,
                                                        ScriptingObjectPtr type);
bool Contains(ScriptingObjectPtr self, ScriptingStringPtr name);
ScriptingArrayPtr GetAllAssetNames(ScriptingObjectPtr self);
ScriptingArrayPtr GetAllScenePaths(ScriptingObjectPtr self);
void Unload(ScriptingObjectPtr self, bool unloadAllLoadedObjects);
// Has the parameters of LoadAsset_Internal, so a managed method of that shape can be bound to it.
ScriptingObjectPtr ReturnNull(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingObjectPtr type);
ScriptingArrayPtr LoadAll(ScriptingObjectPtr self, ScriptingObjectPtr type);
} // namespace AssetBundleICalls

namespace AssetBundleCreateRequestICalls
{
ScriptingObjectPtr get_assetBundle(ScriptingObjectPtr self);
void DisableCompatibilityChecks(ScriptingObjectPtr self);
} // namespace AssetBundleCreateRequestICalls

namespace AssetBundleManifestICalls
{
ScriptingArrayPtr GetAllAssetBundles(ScriptingObjectPtr self);
ScriptingArrayPtr GetAllAssetBundlesWithVariant(ScriptingObjectPtr self);
// The hash is a struct, so it is written through out instead of being returned. A name the
// manifest does not know gives a zero hash and a warning.
void INTERNAL_CALL_GetAssetBundleHash(ScriptingObjectPtr self, ScriptingStringPtr name, Hash128* out);
ScriptingArrayPtr GetDirectDependencies(ScriptingObjectPtr self, ScriptingStringPtr name);
ScriptingArrayPtr GetAllDependencies(ScriptingObjectPtr self, ScriptingStringPtr name);
} // namespace AssetBundleManifestICalls

#pragma once
// The unloading of unused assets: a stop-the-world mark and sweep over every
// live object. Roots are the scene's components, the global managers, what
// the subsystems' marking callbacks name, the managed heap (when scripting
// takes part) and objects kept by hide flag 32; every asset not reached from
// them is deleted. Main thread only; nothing else may create, load or destroy
// objects during a run.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/RemapPPtrTransfer.h"

#include <atomic>
#include <cstdint>

class Object;
struct UnusedAssetCollection;

// The marking context every marking function is handed.
struct GarbageCollectorThreadState
{
    // The managed-heap walk of the scripting runtime; null when scripting
    // takes no part.
    void* livenessCalculation = nullptr;
    UnusedAssetCollection* collection = nullptr;
    dynamic_array<uint32_t> markStack = dynamic_array<uint32_t>(kMemDynamicArray);
    uint32_t processedCount = 0;
    float markSeconds = 0.0f;
    RemapPPtrTransfer transfer{0x2002000, false};
};

// Deletes every asset nothing reaches and prints what it did.
void CollectUnusedAssets(bool includeScripting);

// Marks the object of the ID as used, so that its own references are
// followed; 0, unknown and already marked IDs are ignored.
void MarkObjectDependency(int instanceID, GarbageCollectorThreadState& state);
void MarkObjectPointer(Object* object, GarbageCollectorThreadState& state);

// What the collection asks of the scripting runtime, which installs them
// while it is loaded. Without them scripting takes no part.
struct UnusedAssetScriptingHooks
{
    // Starts the managed-heap walk; each live wrapper it finds is marked
    // through MarkObjectDependency. Returns the walk, or null.
    void* (*beginLiveness)(uint32_t maxObjectCount, GarbageCollectorThreadState& state) = nullptr;
    // Walks from the managed static fields.
    void (*livenessFromStatics)(GarbageCollectorThreadState& state) = nullptr;
    // A script behaviour reached while marking: marks its script, then walks
    // from its managed wrapper and its pending invocations.
    void (*markBehaviour)(Object& behaviour, GarbageCollectorThreadState& state) = nullptr;
    void (*endLiveness)(GarbageCollectorThreadState& state) = nullptr;
    // The last script calls of a script object about to be deleted.
    void (*prepareForUnload)(Object& behaviour) = nullptr;
};
void SetUnusedAssetScriptingHooks(const UnusedAssetScriptingHooks& hooks);

// The marking of material objects (class 21 exactly), which live above the
// object model; installed by the material class's start-up. Without it a
// material is walked through its serialized references like other classes.
typedef void (*UnusedAssetObjectMarker)(Object& object, GarbageCollectorThreadState& state);
void SetUnusedAssetMaterialMarker(UnusedAssetObjectMarker marker);
const UnusedAssetScriptingHooks& GetUnusedAssetScriptingHooks();

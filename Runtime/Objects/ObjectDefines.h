#pragma once
// Small enums shared by every object class: how an object is created and how
// it is woken after loading.

#include <cstdint>

// The mode handed to Object::Produce, to every factory and every object
// constructor.
enum ObjectCreationMode : int32_t
{
    // Entered into the ID map under the object lock.
    kCreateObjectDefault = 0,
    // Made away from the main thread: an object given an instance ID is not
    // entered into the map; its creator registers it later.
    kCreateObjectFromNonMainThread = 1,
    // The caller holds the object lock already.
    kCreateObjectDefaultNoLock = 2,
};

// The argument of AwakeFromLoad; callers may combine the flags.
enum AwakeFromLoadMode : int32_t
{
    kAwakeDefault = 0,
    // Loaded from a file; its threaded awake has run already.
    kDidLoadThreaded = 3,
    kAwakeCreatedFromCode = 4,
    kAwakeActivated = 8,
};

// Hide flags (6 bits in the object header).
enum HideFlags : int32_t
{
    kHideFlagsNone = 0,
    kHideInHierarchy = 1,
    kHideInInspector = 2,
    kDontSaveInEditor = 4,
    kNotEditable = 8,
    kDontSaveInBuild = 16,
    // Keeps the object through the unloading of unused assets.
    kDontUnloadUnusedAsset = 32,
    kHideFlagsMask = 63,
    // What the engine's own helper objects (materials, buffers) carry: hidden,
    // never saved, kept through unloading.
    kHideAndDontSave = kHideInHierarchy | kDontSaveInEditor | kNotEditable | kDontSaveInBuild | kDontUnloadUnusedAsset,
};

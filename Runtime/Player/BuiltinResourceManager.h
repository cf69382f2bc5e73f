#pragma once
// BuiltinResourceManager: the engine's own assets (default shaders, font,
// primitive meshes, GUI skin textures, a few scripts) by file name and class.
// A fixed table names each asset and its local identifier in the built-in
// resources file; registration turns every row into an instance ID without
// loading anything, and an asset is loaded when it is first asked for. One
// manager per process, created and freed by the static init/clean-up table;
// it owns its rows (the names point at the table's static texts). Main
// thread only.

#include "Runtime/Core/Utilities/QueltStr.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class Object;

// One row of the built-in table, in registration order.
struct BuiltinResourceRow
{
    int64_t localIdentifier;
    const char* name;
    int32_t classID;
};

class BuiltinResourceManager
{
public:
    struct Resource
    {
        const char* name;
        int32_t classID;
        int64_t localIdentifier;
        int32_t instanceID;
    };

    // The name under which the persistent manager knows the built-in file;
    // start-up maps it (ASCII case ignored) to the data folder's file.
    static constexpr const char* kResourcePath = "Library/quelt default resources";
    // The data folder's files of the built-in assets.
    static constexpr const char* kDefaultResourcesFile = "Resources/quelt default resources";
    static constexpr const char* kExtraResourcesFile = "Resources/quelt_builtin_extra";

    BuiltinResourceManager();

    // The asset of exactly this name and class (or a class derived from the
    // requested one), loaded on first request; null otherwise. Before the
    // table is registered only a handful of names are tried at all.
    Object* GetResource(int classID, const char* name);
    // The instance ID of the row with exactly this name and class ID, 0 when
    // there is none. Loads nothing.
    int GetResourceInstanceID(int classID, const char* name) const;
    // Appends a row for the local identifier of the resource file; returns
    // its instance ID. The name must outlive the manager.
    int RegisterResource(int64_t localIdentifier, const char* name, int classID);
    // Registers the whole table under kResourcePath and serves every name
    // from then on.
    void RegisterDefaultResources();
    // Destroys every loaded built-in asset, then empties the table.
    void DestroyAllResources();

    const std::vector<Resource>& GetResources() const { return m_Resources; }
    const QueltStr& GetResourcePath() const { return m_ResourcePath; }
    bool AreAllResourcesAllowed() const { return m_AllResourcesAllowed; }

    // The built-in table in registration order.
    static const BuiltinResourceRow* GetDefaultTable(size_t& count);

private:
    void SortResources();

    std::vector<Resource> m_Resources;
    QueltStr m_ResourcePath;
    bool m_AllResourcesAllowed;
};

// The process's manager; null only outside the static init/clean-up lifetime.
BuiltinResourceManager* GetBuiltinResourceManager();
// Registers the built-in table; the engine's graphics start-up calls it once.
void InitializeBuiltinResources();

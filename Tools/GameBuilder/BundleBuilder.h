#pragma once
// Lays out one asset bundle for tests and tools: a single serialized file,
// the container's first node, holding an AssetBundle object at identifier 1,
// the objects placed in it, and stored objects of classes that no running
// code writes (scripts, for example). Objects are placed in the GameBuilder
// under the file's player path ("archive:/" + mount prefix + node), so that
// references between bundles are stored as the player resolves them.
// Main thread only; the GameBuilder owns the objects it created, this
// builder the bundle object.

#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"
#include "Tools/GameBuilder/ArchiveOutput.h"
#include "Tools/GameBuilder/SerializedFileWriter.h"

#include <cstdint>
#include <map>
#include <vector>

class AssetBundle;
class GameBuilder;
class Object;

class BundleBuilder
{
public:
    // firstNode names the bundle's serialized file ("CAB-...",
    // "BuildPlayer-...").
    BundleBuilder(GameBuilder& builder, const char* bundleName, const char* firstNode);
    // Destroys the bundle object (the game builder's high-level destruction
    // refuses bundles).
    ~BundleBuilder();
    BundleBuilder(const BundleBuilder&) = delete;
    BundleBuilder& operator=(const BundleBuilder&) = delete;

    // Where the player reaches the bundle's file once it is registered.
    const QueltStr& GetPlayerPath() const { return m_PlayerPath; }
    const QueltStr& GetFirstNode() const { return m_FirstNode; }
    AssetBundle& GetAssetBundle() { return *m_Bundle; }

    // 0 takes the next free identifier. Returns the identifier, 0 on a clash.
    int64_t Place(Object& object, int64_t localIdentifier = 0);
    // A stored object given as its class, type tree and little-endian bytes.
    // Returns a stand-in instance ID that references made while building
    // (preload tables, other objects) may hold.
    int AddStoredObject(int64_t localIdentifier, int32_t classID, const TypeTree& typeTree,
                        const std::vector<uint8_t>& bytes);
    // A container entry whose preload range is the given objects, appended
    // to the preload table.
    void AddAsset(const char* key, int assetInstanceID, const std::vector<int>& preloadInstanceIDs);

    // Another file on disk packed after the bundle's own, under nodePath:
    // the scene files of a scene bundle, for example.
    void AddFile(const char* nodePath, const char* sourcePath, uint32_t flags);
    // Where the player reaches another node of the bundle: the name under
    // which objects of that node (a scene bundle's scene) are placed in the
    // GameBuilder.
    QueltStr GetPlayerPathOf(const char* nodePath) const;
    // A serialized file the GameBuilder holds under GetPlayerPathOf(nodePath),
    // written at Write and packed after the bundle's own file.
    void AddPlacedFile(const char* nodePath);

    void SetFileOptions(const SerializedFileWriteOptions& options) { m_Options = options; }
    // Writes the serialized file and packs it as the bundle's only node.
    bool Write(const char* bundlePath, const ArchiveOutputOptions& options = {}, QueltStr* error = nullptr);

private:
    struct Stored
    {
        int32_t classID;
        TypeTree typeTree;
        std::vector<uint8_t> bytes;
    };

    GameBuilder& m_Builder;
    QueltStr m_FirstNode;
    QueltStr m_PlayerPath;
    SerializedFileWriteOptions m_Options;
    AssetBundle* m_Bundle;
    std::map<int64_t, int> m_Objects; // local identifier -> instance ID
    std::map<int64_t, Stored> m_Stored;
    std::vector<ArchiveInputFile> m_ExtraFiles;
    std::vector<QueltStr> m_PlacedFiles;
};

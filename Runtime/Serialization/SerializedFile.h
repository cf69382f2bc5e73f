#pragma once
// SerializedFile: one opened serialized file. Owns its read back-end, its
// resource images, its type records with their stored trees, its object
// table, script types and external references, all read once by
// InitializeRead; afterwards reads single objects on request, with the
// streamed reader when the stored layout equals the running class's and the
// tolerant reader otherwise. Owned by the persistent manager, which
// serializes every call under its lock (loading or main thread); Release
// may run on any thread.

#include "Runtime/Core/Allocator/MemoryLabels.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/ObjectDefines.h"
#include "Runtime/Objects/PersistentManagerInterface.h"
#include "Runtime/Serialization/SerializedFileExternals.h"
#include "Runtime/Serialization/SerializedFileFormat.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

class FileCacheReader;
class Object;
class TypeTree;
struct ResourceImage;

// Services the persistent manager (and the scripting runtime) install; a
// null hook gives the default.
// Sets type.equalState from the running class's tree (default: 0 when the
// stored tree equals it, else 1).
typedef void SerializedFileStoredTypeCheck(SerializedType& type, const TypeTree& currentTree);
// May turn a behaviour that uses a script of another file into another
// class (default: none). external is the file the script lives in.
typedef void SerializedFileTerrainPatch(ObjectInfo& object, const FileIdentifier& external,
                                        int64_t scriptLocalIdentifier);
// The full class name of a behaviour's script when the script object is
// loaded or loading; false when it cannot be found (default: never found).
typedef bool SerializedFileScriptClassName(Object& behaviour, QueltStr& fullClassName);

class SerializedFile
{
public:
    typedef std::map<int32_t, SerializedType> TypeMap;

    SerializedFile();
    SerializedFile(const SerializedFile&) = delete;
    SerializedFile& operator=(const SerializedFile&) = delete;

    // resourceImages: kResourceImageCount pointers (or null), taken over.
    // readSize -1 reads to the end of the file. Returns a
    // SerializedFileReadResult; on anything but 0 the caller releases the file.
    int InitializeRead(const char* path, ResourceImage** resourceImages, uint64_t cacheSize, int cacheCount,
                       uint32_t options, int64_t readOffset = 0, int64_t readSize = -1);

    // Reads the stored object into object; an identifier the file does not
    // hold touches nothing but *didTypeTreeChange (false).
    void ReadObject(int64_t localIdentifier, ObjectCreationMode creationMode, bool isPersistent, TypeTree** oldType,
                    bool* didTypeTreeChange, Object& object);

    bool HasObject(int64_t localIdentifier) const;
    // Only for identifiers the file holds (ask HasObject first); 0 otherwise.
    int GetClassID(int64_t localIdentifier) const;
    bool GetProduceData(int64_t localIdentifier, int& classID, LocalSerializedObjectIdentifier& scriptReference,
                        MemLabelIdentifier& memLabel) const;
    const TypeTree* GetTypeTreeOfObject(int64_t localIdentifier) const;
    int64_t GetHighestID() const;
    // Objects whose class is registered with a factory, in table order.
    void GetProducibleFileIDs(dynamic_array<int64_t>& out) const;
    void AddExternal(const FileIdentifier& external) { m_Externals.push_back(external); }

    // Drops one reference; the holder that drops the last one frees the file.
    void Release();

    const TypeMap& GetTypes() const { return m_Types; }
    TypeMap& GetTypes() { return m_Types; }
    // The class IDs of GetTypes in the order the file stores them.
    const std::vector<int32_t>& GetTypeOrder() const { return m_TypeOrder; }
    const SerializedFileExternals& GetExternals() const { return m_Externals; }
    SerializedFileExternals& GetExternals() { return m_Externals; }
    const dynamic_array<ObjectInfo>& GetObjects() const { return m_Objects; }
    const dynamic_array<LocalSerializedObjectIdentifier>& GetScriptTypes() const { return m_ScriptTypes; }
    bool IsExternal() const { return m_IsExternal; }
    void SetIsExternal(bool external) { m_IsExternal = external; }
    bool GetHasTypeTrees() const { return m_HasTypeTrees; }
    bool ShouldSwapEndian() const { return m_SwapEndianess; }
    uint32_t GetOptions() const { return m_Options; }
    int32_t GetTargetPlatform() const { return m_TargetPlatform; }
    int GetVersion() const { return m_Version; }
    int64_t GetReadOffset() const { return m_ReadOffset; }
    int64_t GetReadSize() const { return m_ReadSize; }
    MemLabelIdentifier GetObjectMemLabel() const { return m_ObjectMemLabel; }
    void SetObjectMemLabel(MemLabelIdentifier label) { m_ObjectMemLabel = label; }
    ResourceImage* GetResourceImage(int kind) const { return m_ResourceImages[kind]; }
    FileCacheReader* GetReadFile() const { return m_ReadFile; }

    // Installed once at start-up, before any file is opened; null restores
    // the default.
    static void SetStoredTypeCheck(SerializedFileStoredTypeCheck* check);
    static void SetTerrainPatch(SerializedFileTerrainPatch* patch);
    static void SetScriptClassNameLookup(SerializedFileScriptClassName* lookup);

private:
    // Only Release destroys.
    ~SerializedFile();

    const ObjectInfo* FindObject(int64_t localIdentifier) const;
    int ReadHeaderAndMetadata(const char* path);
    bool RebuildScriptTypes();
    void PatchClassIDs();
    void ReportMismatch(Object& object, int classID, uint64_t expected, uint64_t read) const;

    TypeMap m_Types;
    std::vector<int32_t> m_TypeOrder;
    int64_t m_ReadOffset = 0;
    int64_t m_ReadSize = 0;
    dynamic_array<ObjectInfo> m_Objects;
    // Where the last lookup ended (a search start, never trusted alone).
    mutable std::atomic<size_t> m_FindHint{0};
    bool m_SwapEndianess = false;
    uint32_t m_Options = 0;
    bool m_HasTypeTrees = false;
    int32_t m_TargetPlatform = -2;
    int m_Version = 0;
    MemLabelIdentifier m_ObjectMemLabel = kMemBaseObject;
    dynamic_array<LocalSerializedObjectIdentifier> m_ScriptTypes;
    SerializedFileExternals m_Externals;
    FileCacheReader* m_ReadFile = nullptr;
    ResourceImage* m_ResourceImages[3] = {nullptr, nullptr, nullptr};
    bool m_IsExternal = false;
    std::atomic<int32_t> m_RefCount{1};
};

// Allocated under "Serialization"; free it with Release.
SerializedFile* CreateSerializedFile();

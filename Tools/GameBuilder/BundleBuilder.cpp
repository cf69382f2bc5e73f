#include "Tools/GameBuilder/BundleBuilder.h"

#include "Runtime/Core/Utilities/PathUtilities.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Player/AssetBundle/AssetBundle.h"
#include "Runtime/Player/AssetBundle/AssetBundleFileNames.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"
#include "Runtime/Storage/Archive/ArchiveStorageHeader.h"
#include "Tools/GameBuilder/GameBuilder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <map>

namespace
{
struct StandInPlacement
{
    QueltStr pathName;
    int64_t localIdentifier;
};

// Stand-in IDs of stored objects, for every bundle of the process, counted
// down far below the object model's run-time IDs.
std::map<int, StandInPlacement>& StandIns()
{
    // One table serves all builders, so a bundle can refer to a stored object that another builder
    // added. Entries stay after their builder is gone.
    static std::map<int, StandInPlacement> standIns;
    return standIns;
}
int gNextStandIn = -0x40000000;

void SetError(QueltStr* error, const QueltStr& text)
{
    if (error)
        *error = text;
}
} // namespace

// m_PlayerPath is computed from m_FirstNode, so m_FirstNode has to stay declared before it in the
// class. For "CAB-b" the path becomes "archive:/CAB-b/CAB-b".
BundleBuilder::BundleBuilder(GameBuilder& builder, const char* bundleName, const char* firstNode)
    : m_Builder(builder), m_FirstNode(firstNode), m_PlayerPath(JoinPath(GetArchiveMountPoint(m_FirstNode), m_FirstNode))
{
    m_Bundle = static_cast<AssetBundle*>(
        Object::Produce(AssetBundle::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    m_Bundle->SetAssetBundleName(bundleName);
    // Loading looks the bundle object up at identifier 1, so it is taken before a caller can place
    // anything else.
    Place(*m_Bundle, 1);
}

BundleBuilder::~BundleBuilder()
{
    if (Object::IDToPointer(m_Bundle->GetInstanceID()) == m_Bundle)
        DestroySingleObject(m_Bundle);
}

int64_t BundleBuilder::Place(Object& object, int64_t localIdentifier)
{
    // The GameBuilder is not told about stored objects, so a requested identifier is checked
    // against them here.
    if (localIdentifier != 0 && m_Stored.count(localIdentifier))
        return 0;
    const int64_t placed = m_Builder.Place(m_PlayerPath.c_str(), object, localIdentifier);
    if (placed != 0)
        m_Objects[placed] = object.GetInstanceID();
    return placed;
}

int BundleBuilder::AddStoredObject(int64_t localIdentifier, int32_t classID, const TypeTree& typeTree,
                                   const std::vector<uint8_t>& bytes)
{
    if (localIdentifier == 0 || m_Objects.count(localIdentifier) || m_Stored.count(localIdentifier))
        return 0;
    m_Stored.emplace(localIdentifier, Stored{classID, typeTree, bytes});
    const int standIn = gNextStandIn--;
    StandIns()[standIn] = StandInPlacement{m_PlayerPath, localIdentifier};
    return standIn;
}

void BundleBuilder::AddAsset(const char* key, int assetInstanceID, const std::vector<int>& preloadInstanceIDs)
{
    AssetInfo info;
    // Taken before the IDs are appended, so it is the index of the first of them. With three
    // entries already in the table, an asset with three preloads gets index 3 and size 3.
    info.preloadIndex = int32_t(m_Bundle->GetPreloadTable().size());
    info.preloadSize = int32_t(preloadInstanceIDs.size());
    info.asset = PPtr<Object>(assetInstanceID);
    for (int id : preloadInstanceIDs)
        m_Bundle->GetPreloadTable().push_back(PPtr<Object>(id));
    m_Bundle->AddContainerEntry(key, info);
}

void BundleBuilder::AddFile(const char* nodePath, const char* sourcePath, uint32_t flags)
{
    ArchiveInputFile file;
    file.nodePath = nodePath;
    file.sourcePath = sourcePath;
    file.flags = flags;
    m_ExtraFiles.push_back(file);
}

QueltStr BundleBuilder::GetPlayerPathOf(const char* nodePath) const
{
    // The mount point comes from the first node, not from nodePath, because the nodes of one
    // archive share a single mount prefix.
    return JoinPath(GetArchiveMountPoint(m_FirstNode), nodePath);
}

void BundleBuilder::AddPlacedFile(const char* nodePath)
{
    m_PlacedFiles.push_back(nodePath);
}

bool BundleBuilder::Write(const char* bundlePath, const ArchiveOutputOptions& options, QueltStr* error)
{
    namespace fs = std::filesystem;
    SerializedFileWriter writer(m_PlayerPath.c_str(), m_Options);
    for (const auto& [localIdentifier, instanceID] : m_Objects)
    {
        // m_Objects holds instance IDs rather than pointers, so an object destroyed since Place
        // shows up as null here.
        Object* object = Object::IDToPointer(instanceID);
        if (object == nullptr)
        {
            SetError(error, "an object placed in the bundle no longer exists");
            return false;
        }
        writer.AddObject(localIdentifier, *object);
    }
    for (const auto& [localIdentifier, stored] : m_Stored)
        writer.AddStoredObject(localIdentifier, stored.classID, stored.typeTree, stored.bytes);
    writer.SetReferenceResolver(
        [this](int instanceID, QueltStr& pathName, int64_t& localIdentifier)
        {
            auto it = StandIns().find(instanceID);
            if (it != StandIns().end())
            {
                pathName = it->second.pathName;
                localIdentifier = it->second.localIdentifier;
                return true;
            }
            return m_Builder.FindPlacement(instanceID, pathName, localIdentifier);
        });

    // mkdtemp replaces the X's in place, so this must be a writable array and not a string
    // literal.
    char pattern[] = "/tmp/quelt-bundle-file-XXXXXX";
    if (!mkdtemp(pattern))
    {
        SetError(error, "cannot make a temporary folder");
        return false;
    }
    const fs::path staged = fs::path(pattern) / "file";
    QueltStr reason;
    bool ok = writer.WriteToFile(staged.c_str(), &reason);
    if (!ok)
        SetError(error, reason);
    if (ok)
    {
        ArchiveInputFile file;
        file.nodePath = m_FirstNode.c_str();
        file.sourcePath = staged.string();
        file.flags = kNodeFlagSerializedFile;
        std::vector<ArchiveInputFile> files = {file};
        // The loop stops at the first failure, leaving the error text of that step in place.
        for (size_t i = 0; ok && i < m_PlacedFiles.size(); ++i)
        {
            dynamic_array<uint8_t> bytes(kMemSerialization);
            ok = m_Builder.WriteFileToBuffer(GetPlayerPathOf(m_PlacedFiles[i].c_str()).c_str(), bytes, error);
            const fs::path placed = fs::path(pattern) / ("placed-" + std::to_string(i));
            if (ok)
            {
                std::ofstream out(placed, std::ios::binary);
                out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
                // The stream is flushed before its state is read, so a failed write is noticed
                // here and not when the archive is packed.
                ok = bool(out.flush());
                if (!ok)
                    SetError(error, QueltStr("cannot stage the bundle's node ") + m_PlacedFiles[i]);
            }
            if (ok)
                files.push_back({m_PlacedFiles[i].c_str(), placed.string(), kNodeFlagSerializedFile});
        }
        // The bundle's own file stays first, since loading takes node 0 as the serialized file;
        // placed files follow, then the extra ones.
        files.insert(files.end(), m_ExtraFiles.begin(), m_ExtraFiles.end());
        if (ok)
            ok = WriteArchiveFromFiles(bundlePath, files, options, error);
    }
    std::error_code ec;
    // The error_code overload does not throw on a file system error, and a failed clean-up does
    // not change the result of Write.
    fs::remove_all(pattern, ec);
    return ok;
}

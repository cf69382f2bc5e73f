#include "Runtime/Player/AssetBundle/AssetBundleLoadOperation.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Core/Utilities/PathUtilities.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Player/AssetBundle/AssetBundle.h"
#include "Runtime/Player/AssetBundle/AssetBundleFileNames.h"
#include "Runtime/Player/AssetBundle/AssetBundleManager.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/Unloading/UnloadAssetBundle.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/PreloadManager.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Storage/Archive/ArchiveRedirectFileSystemHandler.h"
#include "Runtime/Storage/Archive/ArchiveStorageReader.h"
#include "Runtime/Storage/Files/FileUtilities.h"

#include <cstring>

namespace
{
const char* const kAssetBundleLoadErrorFormats[] = {
    "",
    "Cancelled loading AssetBundle '%s'.",
    "AssetBundle '%s' has invalid crc!",
    "Failed to initialize cache for the AssetBundle '%s'.",
    "The '%s' file is not a valid AssetBundle.",
    "The AssetBundle '%s' can't be loaded because it doesn't have serialized data.",
    "The AssetBundle '%s' can't be loaded because it was not built with the right version or build target.",
    "The AssetBundle '%s' can't be loaded because another AssetBundle with the same files is already loaded.",
    "Failed to read data for the AssetBundle '%s'.",
    "Failed to decompress data for the AssetBundle '%s'.",
};
static_assert(sizeof(kAssetBundleLoadErrorFormats) / sizeof(kAssetBundleLoadErrorFormats[0]) ==
                  kAssetBundleLoadDecompressFailed + 1,
              "one message per load error code");

const int kAssetBundleClassID = 142;
} // namespace

const char* GetAssetBundleLoadErrorFormat(int code)
{
    if (code >= 0 && code <= kAssetBundleLoadDecompressFailed)
        return kAssetBundleLoadErrorFormats[code];
    return "The AssetBundle '%s' can't be loaded because of internal error.";
}

AssetBundleLoadOperation::AssetBundleLoadOperation(const QueltStr& displayName) : m_DisplayName(displayName)
{
    // One reference for the creator's handle, one for the work in progress.
    Retain();
}

AssetBundleLoadOperation::~AssetBundleLoadOperation()
{
    DestroyArchiveStorage();
    if (!m_TemporaryFolder.empty())
        DeletePathRecursive(m_TemporaryFolder.c_str());
}

void AssetBundleLoadOperation::DestroyArchiveStorage()
{
    if (m_ArchiveStorage)
        m_ArchiveStorage->Release();
    m_ArchiveStorage = nullptr;
}

void AssetBundleLoadOperation::SetError(int code, const char* message)
{
    int32_t expected = kAssetBundleLoadNoError;
    if (code == kAssetBundleLoadNoError || !m_Error.compare_exchange_strong(expected, code, std::memory_order_seq_cst))
        return;
    QueltStr text = message ? QueltStr(message) : Format(GetAssetBundleLoadErrorFormat(code), m_DisplayName.c_str());
    {
        MutexAutoLock lock(m_ErrorMutex);
        m_ErrorMessage = text;
    }
    if (code != kAssetBundleLoadCancelled)
        ErrorString(text.c_str());
}

const char* AssetBundleLoadOperation::GetErrorMessage()
{
    MutexAutoLock lock(m_ErrorMutex);
    return m_ErrorMessage.empty() ? nullptr : m_ErrorMessage.c_str();
}

int AssetBundleLoadOperation::OpenArchiveInPlace(const QueltStr& path, bool takeFolder)
{
    DestroyArchiveStorage();
    m_ArchiveStorage = QUELT_NEW(ArchiveStorageReader, kMemFile)();
    if (m_ArchiveStorage->Open(path) != kArchiveReadOK)
    {
        DestroyArchiveStorage();
        return -1;
    }
    if (!m_ArchiveStorage->IsDirectoryReady() || m_ArchiveStorage->HasStreamedCompressedBlock())
    {
        DestroyArchiveStorage();
        return 1;
    }
    if (!CheckCRC())
    {
        DestroyArchiveStorage();
        return -1;
    }
    if (takeFolder)
        m_TemporaryFolder = GetParentPath(path);
    return 0;
}

bool AssetBundleLoadOperation::CheckCRC()
{
    if (!m_ArchiveStorage)
        return false;
    if (m_ExpectedCRC == 0)
        return true;
    uint64_t total = 0;
    for (const StorageBlock& block : m_ArchiveStorage->GetBlocks())
        total += block.uncompressedSize;
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.resize_uninitialized(kCRCReadSize);
    uint32_t crc = FinalizeCRC32(0);
    uint64_t position = 0;
    while (position < total)
    {
        const uint64_t want = std::min<uint64_t>(kCRCReadSize, total - position);
        uint64_t got = 0;
        if (!m_ArchiveStorage->ReadAt(position, want, buffer.data(), &got) || got == 0)
            break;
        crc = UpdateCRC32(crc, buffer.data(), size_t(got));
        position += got;
    }
    crc = FinalizeCRC32(crc);
    if (crc == m_ExpectedCRC)
        return true;
    SetError(kAssetBundleLoadInvalidCRC, Format("CRC Mismatch. Provided %x, calculated %x from data. Will not load "
                                                "AssetBundle '%s'",
                                                m_ExpectedCRC, crc, m_DisplayName.c_str())
                                             .c_str());
    return false;
}

bool AssetBundleLoadOperation::IntegrateBundle()
{
    if (GetError() != kAssetBundleLoadNoError)
    {
        DestroyArchiveStorage();
        return false;
    }
    if (!m_ArchiveStorage)
        return false;
    const ArchiveNodeList& nodes = m_ArchiveStorage->GetNodes();
    if (nodes.empty())
    {
        SetError(kAssetBundleLoadNoSerializedData, nullptr);
        return false;
    }
    const QueltStr& firstNode = nodes.front().path;
    m_ArchiveStorage->SetMountPrefix(GetArchiveMountPrefix(firstNode));
    const QueltStr mountPoint = GetArchiveMountPoint(firstNode);

    std::vector<QueltStr> files;
    for (const ArchiveNode& node : nodes)
        if (node.flags & kNodeFlagSerializedFile)
            files.push_back(JoinPath(mountPoint, node.path));
    if (files.empty())
    {
        SetError(kAssetBundleLoadNoSerializedData, nullptr);
        return false;
    }

    PersistentManager& persistent = GetPlayerPersistentManager();
    persistent.Lock();
    for (const QueltStr& file : files)
        if (persistent.IsStreamLoaded(file))
        {
            persistent.Unlock();
            SetError(kAssetBundleLoadFilesAlreadyLoaded, nullptr);
            return false;
        }
    ArchiveRedirectFileSystemHandler& redirect = GetArchiveRedirectHandler();
    redirect.RegisterArchive(m_ArchiveStorage);
    for (const QueltStr& file : files)
        if (!persistent.LoadExternalStream(file, file, 256, 0, -1))
        {
            persistent.Unlock();
            SetError(kAssetBundleLoadIncompatible, nullptr);
            UnloadAssetBundleFiles(files);
            redirect.UnregisterArchive(m_ArchiveStorage);
            return false;
        }
    if (GetEnableCompatibilityChecks())
    {
        QueltStr message;
        for (const QueltStr& file : files)
            if (!CheckSerializedFileCompatibility(file, m_DisplayName, message))
            {
                persistent.Unlock();
                SetError(kAssetBundleLoadIncompatible, message.c_str());
                UnloadAssetBundleFiles(files);
                redirect.UnregisterArchive(m_ArchiveStorage);
                return false;
            }
    }
    persistent.Unlock();
    return CreateAssetBundle(files.front());
}

bool AssetBundleLoadOperation::IntegrateMainThreadAndRelease()
{
    const bool result = IntegrateBundle();
    Release();
    return result;
}

bool AssetBundleLoadOperation::CreateAssetBundle(const QueltStr& firstFilePath)
{
    AssetBundle* bundle = FindAssetBundleInFile(firstFilePath);
    if (!bundle)
    {
        bundle = QUELT_NEW_ALIGNED(AssetBundle, kMemBaseObject, 16)(kMemBaseObject, kCreateObjectDefault);
        Object::AllocateAndAssignInstanceID(bundle);
        bundle->Reset();
        bundle->AwakeFromLoad(kAwakeCreatedFromCode);
        bundle->SetRuntimeCompatibility(0);
    }
    bundle->SetArchiveStorage(m_ArchiveStorage);
    m_ArchiveStorage = nullptr;
    bundle->SetTemporaryFolder(m_TemporaryFolder);
    m_TemporaryFolder.clear();

    if (GetEnableCompatibilityChecks())
    {
        QueltStr message;
        if (!CheckRuntimeCompatibility(*bundle, m_DisplayName, message))
        {
            SetError(kAssetBundleLoadIncompatible, message.c_str());
            UnloadAssetBundle(bundle, true);
            return false;
        }
    }
    GetAssetBundleManager().RegisterAssetBundle(*bundle);
    m_AssetBundleInstanceID.store(bundle->GetInstanceID(), std::memory_order_seq_cst);
    return true;
}

void AssetBundleLoadOperation::QueueWithPreloadManager()
{
    GetPreloadManager().QueueOperation(this);
    Release();
}

bool AssetBundleLoadOperation::HasSerializedFileNode(const ArchiveNodeList& nodes)
{
    for (const ArchiveNode& node : nodes)
        if (node.flags & kNodeFlagSerializedFile)
            return true;
    return false;
}

AssetBundle* FindAssetBundleInFile(const QueltStr& path)
{
    PersistentManager& persistent = GetPlayerPersistentManager();
    int64_t identifier = 1;
    if (persistent.GetClassIDFromPathAndFileID(path, identifier) != kAssetBundleClassID)
    {
        identifier = 2;
        if (persistent.GetClassIDFromPathAndFileID(path, identifier) != kAssetBundleClassID)
            return nullptr;
    }
    Object* object = PPtrBase::Dereference(persistent.LookupInstanceID(path, identifier));
    if (object && object->IsDerivedFrom(kAssetBundleClassID))
        return static_cast<AssetBundle*>(object);
    return nullptr;
}

bool CheckRuntimeCompatibility(AssetBundle& bundle, const QueltStr& name, QueltStr& message)
{
    message.clear();
    if (bundle.GetRuntimeCompatibility() >= 1)
        return true;
    message = Format("The AssetBundle '%s' could not be loaded because it is not compatible with this newer version "
                     "of the Quelt runtime. Rebuild the AssetBundle to fix this error.",
                     name.c_str());
    return false;
}

bool CheckSerializedFileCompatibility(const QueltStr& path, const QueltStr& name, QueltStr& message)
{
    message.clear();
    SerializedFile* file = GetPlayerPersistentManager().GetSerializedFile(path);
    if (!file || file->GetHasTypeTrees())
        return true;
    BuildSettings* settings = GetBuildSettingsPtr();
    // In the file's order: the first difference names what is incompatible.
    const SerializedFile::TypeMap& types = file->GetTypes();
    for (const int32_t classID : file->GetTypeOrder())
    {
        const auto stored = types.find(classID);
        if (stored == types.end())
            continue;
        const SerializedType& type = stored->second;
        Hash128 expected;
        if (classID < 0)
        {
            Hash128 script;
            static_assert(sizeof(script.bytes) == sizeof(type.scriptID.data), "a script identity is 16 bytes");
            std::memcpy(script.bytes, type.scriptID.data, sizeof(script.bytes));
            if (settings)
                expected = settings->GetScriptHash(script);
        }
        else if (settings)
            expected = settings->GetRuntimeClassHash(classID);
        if (!(expected == type.oldTypeHash))
        {
            message = Format(classID < 0 ? "The AssetBundle '%s' could not be loaded because it references scripts "
                                           "that are not compatible with the currently loaded ones. Rebuild the "
                                           "AssetBundle to fix this error."
                                         : "The AssetBundle '%s' could not be loaded because it contains run-time "
                                           "classes of incompatible version. Rebuild the AssetBundle to fix this "
                                           "error.",
                             name.c_str());
            return false;
        }
    }
    return true;
}

void UnloadAssetBundleFiles(const std::vector<QueltStr>& paths)
{
    for (const QueltStr& path : paths)
        GetPlayerPersistentManager().UnloadStream(path, true);
}

void QueueForIntegration(AssetBundleLoadOperation* operation)
{
    operation->QueueWithPreloadManager();
}

AssetBundle* GetAssetBundleFromInstanceID(int instanceID)
{
    Object* object = PPtrBase::Dereference(instanceID);
    if (object && object->IsDerivedFrom(kAssetBundleClassID))
        return static_cast<AssetBundle*>(object);
    return nullptr;
}

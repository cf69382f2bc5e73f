#pragma once
// The common core of every asset bundle load: the opened archive, the error
// state, the in-place open with its CRC check, and the main-thread step that
// registers the bundle's serialized files and creates the AssetBundle object.
//
// Reference counted (a new operation has two: the creator's handle and the
// work in progress). SetError and GetErrorMessage may run on any thread;
// IntegrateMainThread and CreateAssetBundle on the main thread only.
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Serialization/PreloadManagerOperation.h"
#include "Runtime/Storage/Archive/ArchiveStorageHeader.h"

#include <atomic>
#include <cstdint>
#include <vector>

class ArchiveStorageReader;
class AssetBundle;

enum AssetBundleLoadError : int32_t
{
    kAssetBundleLoadNoError = 0,
    kAssetBundleLoadCancelled = 1,
    kAssetBundleLoadInvalidCRC = 2,
    kAssetBundleLoadCacheFailed = 3,
    kAssetBundleLoadNotValidBundle = 4,
    kAssetBundleLoadNoSerializedData = 5,
    kAssetBundleLoadIncompatible = 6,
    kAssetBundleLoadFilesAlreadyLoaded = 7,
    kAssetBundleLoadReadFailed = 8,
    kAssetBundleLoadDecompressFailed = 9,
};

// The message format of a code ("%s" is the bundle's display name).
const char* GetAssetBundleLoadErrorFormat(int code);

class AssetBundleLoadOperation : public PreloadManagerOperation
{
public:
    static constexpr uint32_t kCRCReadSize = 32768;

    explicit AssetBundleLoadOperation(const QueltStr& displayName);
    ~AssetBundleLoadOperation() override;

    // The first error wins; code 0 records nothing. Null text: the table's.
    void SetError(int code, const char* message);
    int GetError() const { return m_Error.load(std::memory_order_seq_cst); }
    // Null while no error text is recorded.
    const char* GetErrorMessage();

    // 0 opened, 1 the container must be converted, -1 failed.
    int OpenArchiveInPlace(const QueltStr& path, bool takeFolder);
    bool CheckCRC();
    // Main thread: registers the files and creates the bundle.
    bool IntegrateBundle();
    void IntegrateMainThread() override { IntegrateBundle(); }
    // Integrates, then drops one reference (the caller's); the result is read
    // first, so the operation may be gone afterwards.
    bool IntegrateMainThreadAndRelease();
    bool CreateAssetBundle(const QueltStr& firstFilePath);

    void Perform() override {}

    // Queues the operation with the preload manager, then drops the reference
    // of the work that ran before the hand-over.
    void QueueWithPreloadManager();
    static bool HasSerializedFileNode(const ArchiveNodeList& nodes);

    int GetAssetBundleInstanceID() const { return m_AssetBundleInstanceID.load(std::memory_order_seq_cst); }
    uint32_t GetExpectedCRC() const { return m_ExpectedCRC; }
    void SetExpectedCRC(uint32_t crc) { m_ExpectedCRC = crc; }
    const QueltStr& GetDisplayName() const { return m_DisplayName; }
    bool GetEnableCompatibilityChecks() const { return m_EnableCompatibilityChecks.load(std::memory_order_relaxed); }
    void DisableCompatibilityChecks() { m_EnableCompatibilityChecks.store(false, std::memory_order_relaxed); }
    ArchiveStorageReader* GetArchiveStorage() const { return m_ArchiveStorage; }
    const QueltStr& GetTemporaryFolder() const { return m_TemporaryFolder; }

protected:
    void DestroyArchiveStorage();

    ArchiveStorageReader* m_ArchiveStorage = nullptr;
    QueltStr m_TemporaryFolder;
    std::atomic<int32_t> m_AssetBundleInstanceID{0};
    uint32_t m_ExpectedCRC = 0;
    std::atomic<int32_t> m_Error{kAssetBundleLoadNoError};
    QueltStr m_ErrorMessage;
    Mutex m_ErrorMutex;
    QueltStr m_DisplayName;
    std::atomic<bool> m_EnableCompatibilityChecks{true};
};

// The bundle stored in a serialized file (local identifier 1 or 2), or null.
AssetBundle* FindAssetBundleInFile(const QueltStr& path);
bool CheckRuntimeCompatibility(AssetBundle& bundle, const QueltStr& name, QueltStr& message);
bool CheckSerializedFileCompatibility(const QueltStr& path, const QueltStr& name, QueltStr& message);
void UnloadAssetBundleFiles(const std::vector<QueltStr>& paths);
void QueueForIntegration(AssetBundleLoadOperation* operation);
AssetBundle* GetAssetBundleFromInstanceID(int instanceID);

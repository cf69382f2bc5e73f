#pragma once
// Bundle sources whose bytes must pass through the archive converter: a file
// that cannot be read in place, a block of memory, a download arriving in
// pieces. The converter writes a container that can be read in place into a
// memory folder below "mem:/" (deleted with the bundle) or into an asset
// cache entry (the cache writer's hooks), which is then opened in place.
//
// FeedData and FinishData are called by one thread at a time; with a
// threaded conversion the listener callbacks run on the converter's thread.
// CleanupConversion runs only on the feeding or finishing thread. GetProgress,
// GetExpectedSize and SetPriority may run on the main thread meanwhile: the
// converter mutex keeps the converter alive while they look at it.
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Player/AssetBundle/AssetBundleLoadOperation.h"
#include "Runtime/Storage/Archive/ArchiveStorageConverter.h"
#include "Runtime/Storage/Files/File.h"

class AssetBundle;

class AssetBundleStreamLoadOperation : public AssetBundleLoadOperation, public ArchiveStorageConverterListener
{
public:
    // Chunk size of the container written into a memory folder.
    static constexpr uint32_t kConvertedChunkSize = 131072;

    AssetBundleStreamLoadOperation(const QueltStr& displayName, bool threadedConversion);
    ~AssetBundleStreamLoadOperation() override;

    bool FeedData(const void* bytes, uint64_t count);
    bool FinishData();
    bool FinalizeConversion();
    void CleanupConversion();

    // Opens the current cache's entry m_CacheEntryName in place (the entry
    // stays the cache's). False, with the entry deleted, when it is missing,
    // broken or fails the expected CRC: the bundle must be fetched again.
    bool LoadFromCache();

    bool OnHeaderReady(ArchiveStorageConverter& converter, ArchiveStorageReader& reader) override;
    bool OnDirectoryReady(ArchiveStorageConverter& converter, ArchiveStorageReader& reader) override;

    float GetProgress() override;
    uint64_t GetExpectedSize() const;
    void SetPriority(int priority) override;

    void SetCacheEntryName(const QueltStr& name) { m_CacheEntryName = name; }
    const QueltStr& GetCacheEntryName() const { return m_CacheEntryName; }
    const QueltStr& GetOutputFolder() const { return m_OutputFolder; }
    bool HasConverter() const { return m_Converter != nullptr; }

protected:
    // The cache writer's hooks. PrepareCacheOutput sets m_OutputFolder to a
    // temporary cache folder and starts the converter's output there;
    // CommitToCache moves it into the entry and sets m_OutputFolder to it.
    virtual bool PrepareCacheOutput(ArchiveStorageConverter& converter, ArchiveStorageReader& reader);
    virtual bool CommitToCache();

    // Opens the lock file "__lock" in the output folder and starts the
    // converter's output on "__data" there.
    bool StartOutputInFolder(ArchiveStorageConverter& converter, int compression, uint32_t chunkSize);

    // Takes the converter out under the mutex and destroys it; the feeding or
    // finishing thread only, as is setting it.
    void DestroyConverter();

    ArchiveStorageConverter* m_Converter = nullptr;
    mutable Mutex m_ConverterMutex;
    QueltStr m_OutputFolder;
    File m_LockFile;
    QueltStr m_CacheEntryName;
    bool m_ThreadedConversion;
};

class AssetBundleFileLoadOperation : public AssetBundleStreamLoadOperation
{
public:
    static constexpr uint64_t kFileFeedSize = 131072;

    explicit AssetBundleFileLoadOperation(const QueltStr& path);

    bool ConvertFile();
    const QueltStr& GetPath() const { return m_Path; }

private:
    QueltStr m_Path;
};

// A download that is already in the cache: Schedule opens its entry on a
// background job and hands the operation to the preload manager. When the
// entry is missing or invalid the load ends with no bundle and no error code,
// and the web layer downloads the bundle into the cache instead.
class AssetBundleCacheLoadOperation : public AssetBundleStreamLoadOperation
{
public:
    AssetBundleCacheLoadOperation(const QueltStr& url, const Hash128& hash);

    // Takes the entry name from the current cache and queues the cache job.
    void Schedule();
    const QueltStr& GetUrl() const { return m_Url; }
    const Hash128& GetHash() const { return m_Hash; }

private:
    Hash128 m_Hash;
    QueltStr m_Url;
};

// The operation a download feeds: FeedData with each piece as it arrives,
// FinishData after the last (on the download's thread), then
// IntegrateMainThreadAndRelease on the main thread. With cacheHash the bundle
// is written into the current cache under the entry of the URL and hash
// (into memory when the cache cannot take it); without, into memory.
AssetBundleStreamLoadOperation* CreateAssetBundleDownloadStream(const QueltStr& url, uint32_t crc,
                                                                const Hash128* cacheHash);

AssetBundle* LoadAssetBundleFromFile(const QueltStr& path, uint32_t crc);
AssetBundleFileLoadOperation* LoadAssetBundleFromFileAsync(const QueltStr& path, uint32_t crc);
AssetBundle* LoadAssetBundleFromMemory(const void* bytes, uint64_t count, uint32_t crc);
AssetBundleStreamLoadOperation* LoadAssetBundleFromMemoryAsync(const void* bytes, uint64_t count, uint32_t crc);

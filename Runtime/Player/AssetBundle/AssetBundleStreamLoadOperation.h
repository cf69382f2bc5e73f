#pragma once
// Bundle sources whose bytes must pass through the archive converter: a file
// that cannot be read in place, a block of memory, a download arriving in
// pieces. The converter writes a container that can be read in place into a
// memory folder below "mem:/" (deleted with the bundle) or into an asset
// cache entry (the cache writer's hooks), which is then opened in place.
//
// FeedData and FinishData are called by one thread at a time; with a
// threaded conversion the listener callbacks run on the converter's thread.
// CleanupConversion runs only on the feeding or finishing thread.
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

    ArchiveStorageConverter* m_Converter = nullptr;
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

AssetBundle* LoadAssetBundleFromFile(const QueltStr& path, uint32_t crc);
AssetBundleFileLoadOperation* LoadAssetBundleFromFileAsync(const QueltStr& path, uint32_t crc);
AssetBundle* LoadAssetBundleFromMemory(const void* bytes, uint64_t count, uint32_t crc);
AssetBundleStreamLoadOperation* LoadAssetBundleFromMemoryAsync(const void* bytes, uint64_t count, uint32_t crc);

/*
 * Turns a bundle archive that arrives as a stream of bytes into an archive file in memory or in
 * the cache, and opens that file in place. FeedData creates the converter and pushes bytes into
 * it; the converter calls back for the output folder once the header is known and for a check of
 * the directory. FinishData then ends the conversion, verifies the CRC, commits a cache entry and
 * opens the result, and a failure on the way removes the output. The load functions at the end run
 * these steps on the calling thread or as background jobs, and every operation they start goes on
 * to main-thread integration, whether its load worked or not.
 */
#include "Runtime/Player/AssetBundle/AssetBundleStreamLoadOperation.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Jobs/BackgroundJobQueue.h"
#include "Runtime/Core/Utilities/PathUtilities.h"
#include "Runtime/Core/Utilities/QueltGUID.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Player/AssetBundle/AssetBundle.h"
#include "Runtime/Player/Caching/CacheOutput.h"
#include "Runtime/Player/Caching/CachingManager.h"
#include "Runtime/Storage/Archive/ArchiveStorageReader.h"
#include "Runtime/Storage/FileSystem/FileAccessor.h"
#include "Runtime/Storage/FileSystem/FileSystem.h"
#include "Runtime/Storage/Files/FileUtilities.h"

#include <algorithm>
#include <utility>
#include "Runtime/Core/Utilities/CRC32.h"

namespace
{
const int kStreamFolderAttempts = 10;

// A unique folder below "mem:/", or empty.
QueltStr CreateMemoryOutputFolder()
{
    // Mounted first, since the test for existence and the creation below both use paths on it.
    GetFileSystem()->MountMemoryFileSystem();
    for (int attempt = 0; attempt < kStreamFolderAttempts; ++attempt)
    {
        QueltGUID guid;
        guid.Init();
        const QueltStr folder = QueltStr("mem:/") + GUIDToString(guid);
        if (PathExists(folder.c_str()))
            continue;
        if (CreateDirectoryLogged(folder.c_str()))
            return folder;
    }
    return QueltStr();
}

// CRC-32 of an archive file's uncompressed data; false when it cannot be read.
bool ComputeArchiveDataCRC(const QueltStr& path, uint32_t& crcOut)
{
    ArchiveStorageReader* reader = QUELT_NEW(ArchiveStorageReader, kMemFile)();
    bool ok = reader->Open(path) == kArchiveReadOK;
    // CRC-32 starts from the inverted zero and inverts again at the end, so finalizing 0 gives the
    // start value.
    uint32_t crc = FinalizeCRC32(0);
    if (ok)
    {
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        buffer.resize_uninitialized(AssetBundleLoadOperation::kCRCReadSize);
        const uint64_t total = reader->GetUncompressedDataSize();
        for (uint64_t position = 0; position < total && ok;)
        {
            uint64_t got = 0;
            // The last read is cut to what is left: 70000 bytes are read as 32768, 32768 and 4464.
            const uint64_t want = std::min<uint64_t>(buffer.size(), total - position);
            // A short read is fine because the position moves by what was got. A read of nothing
            // counts as a failure; otherwise the loop would not end.
            ok = reader->ReadAt(position, want, buffer.data(), &got) && got != 0;
            crc = UpdateCRC32(crc, buffer.data(), size_t(got));
            position += got;
        }
    }
    reader->Release();
    // Written on failure too, so the sum means something only when the function returns true.
    crcOut = FinalizeCRC32(crc);
    return ok;
}
} // namespace

AssetBundleStreamLoadOperation::AssetBundleStreamLoadOperation(const QueltStr& displayName, bool threadedConversion)
    : AssetBundleLoadOperation(displayName), m_ThreadedConversion(threadedConversion)
{
}

// The converter goes first: its thread may still be writing to the folder that the lock file
// guards, and it holds a pointer to this operation.
AssetBundleStreamLoadOperation::~AssetBundleStreamLoadOperation()
{
    DestroyConverter();
    m_LockFile.Close();
}

void AssetBundleStreamLoadOperation::DestroyConverter()
{
    ArchiveStorageConverter* converter = nullptr;
    {
        // The swap under the lock means that GetProgress, GetExpectedSize and SetPriority see
        // either a live converter or null, not one that is being destroyed.
        MutexAutoLock lock(m_ConverterMutex);
        std::swap(converter, m_Converter);
    }
    // Outside the lock: destruction waits for the converter's thread.
    if (converter)
        QUELT_DELETE(converter, kMemFile);
}

// False tells the caller to stop feeding. An error recorded earlier, such as a cancellation from
// another thread, is noticed here and the partial output is removed. Null or empty input creates
// the converter but feeds nothing and returns true.
bool AssetBundleStreamLoadOperation::FeedData(const void* bytes, uint64_t count)
{
    if (GetError() != kAssetBundleLoadNoError)
    {
        CleanupConversion();
        return false;
    }
    if (m_ArchiveStorage)
        return false;
    if (!m_Converter)
    {
        ArchiveStorageConverter* converter =
            QUELT_NEW_ALIGNED(ArchiveStorageConverter, kMemFile, 16)(this, m_ThreadedConversion);
        // Set before the converter is published: a SetPriority call made earlier found no
        // converter and left its value only in the operation.
        converter->SetPriority(ThreadPriority(GetPriority()));
        MutexAutoLock lock(m_ConverterMutex);
        m_Converter = converter;
    }
    if (bytes && count != 0 && m_Converter->FeedData(bytes, count) < 0)
    {
        // If a callback has already recorded a more exact error, such as an archive that is no
        // valid bundle, that one stays and this general code is ignored.
        SetError(kAssetBundleLoadDecompressFailed, nullptr);
        CleanupConversion();
        return false;
    }
    return true;
}

bool AssetBundleStreamLoadOperation::FinishData()
{
    if (GetError() == kAssetBundleLoadNoError)
    {
        // An opened archive means the work is done; return without the clean-up so that the
        // archive in use is left alone.
        if (m_ArchiveStorage)
            return false;
        if (FinalizeConversion())
            return true;
        // Takes effect only if FinalizeConversion recorded nothing itself; a CRC or cache error
        // from there is kept.
        SetError(kAssetBundleLoadDecompressFailed, nullptr);
    }
    CleanupConversion();
    return false;
}

bool AssetBundleStreamLoadOperation::FinalizeConversion()
{
    // No converter means that FeedData was not called before, as for an empty file, and there is
    // nothing to finish.
    if (!m_Converter)
        return false;
    uint32_t crc = 0;
    const bool finished = m_Converter->FinishConversion(&crc);
    DestroyConverter();
    // The folder is chosen in OnHeaderReady, so an empty one means that no output was started.
    if (!finished || m_OutputFolder.empty())
        return false;
    const QueltStr dataPath = JoinPath(m_OutputFolder, "__data");
    // Three cases follow when a CRC is expected. A sum from the converter is compared directly.
    // Without one, cache output is read back and summed here, while memory output keeps
    // m_ExpectedCRC set for the open below.
    if (m_ExpectedCRC != 0 && crc != 0)
    {
        if (crc != m_ExpectedCRC)
        {
            SetError(kAssetBundleLoadInvalidCRC,
                     Format("CRC Mismatch. Provided %x, calculated %x from data. Will not load AssetBundle '%s'",
                            m_ExpectedCRC, crc, m_DisplayName.c_str())
                         .c_str());
            return false;
        }
        // Zero stands for no check wanted, so the sum just verified is not asked for again when
        // the archive is opened.
        m_ExpectedCRC = 0;
    }
    else if (m_ExpectedCRC != 0 && !m_CacheEntryName.empty())
    {
        // An unchanged copy is checked before it enters the cache: once
        // committed, a failed check would delete an indexed entry.
        uint32_t computed = 0;
        if (!ComputeArchiveDataCRC(dataPath, computed))
            return false;
        if (computed != m_ExpectedCRC)
        {
            SetError(kAssetBundleLoadInvalidCRC,
                     Format("CRC Mismatch. Provided %x, calculated %x from data. Will not load AssetBundle '%s'",
                            m_ExpectedCRC, computed, m_DisplayName.c_str())
                         .c_str());
            return false;
        }
        m_ExpectedCRC = 0;
    }
    if (!CommitToCache())
        return false;
    // The lock is given up only after the commit, when the folder no longer needs protection as
    // unfinished output.
    m_LockFile.Close();
    // Without a cache entry the operation takes over the folder as its temporary one; a cache
    // folder stays with the cache. A result of 1 is a failure here, because converted output must
    // open as it is.
    return OpenArchiveInPlace(JoinPath(m_OutputFolder, "__data"), m_CacheEntryName.empty()) == 0;
}

// May run more than once, since a failed FeedData can be followed by FinishData. The converter and
// the lock file are closed before the folder is deleted, so that nothing of this operation still
// uses the files in it.
void AssetBundleStreamLoadOperation::CleanupConversion()
{
    DestroyConverter();
    m_LockFile.Close();
    if (!m_OutputFolder.empty())
    {
        // A folder already handed over belongs to the bundle or the base.
        if (m_OutputFolder != m_TemporaryFolder)
            DeletePathRecursive(m_OutputFolder.c_str());
        m_OutputFolder.clear();
    }
}

bool AssetBundleStreamLoadOperation::StartOutputInFolder(ArchiveStorageConverter& converter, int compression,
                                                         uint32_t chunkSize)
{
    // The lock file comes before the data file, so the folder is already marked as in use when the
    // first data is written.
    if (!OpenCacheLockFile(JoinPath(m_OutputFolder, "__lock"), m_LockFile))
    {
        SetError(kAssetBundleLoadCacheFailed, nullptr);
        return false;
    }
    if (!converter.StartOutput(JoinPath(m_OutputFolder, "__data"), compression, chunkSize))
    {
        SetError(kAssetBundleLoadDecompressFailed, nullptr);
        return false;
    }
    return true;
}

bool AssetBundleStreamLoadOperation::PrepareCacheOutput(ArchiveStorageConverter& converter, ArchiveStorageReader&)
{
    // The estimated size is passed along so that the cache can judge whether the entry fits before
    // anything is written.
    if (PrepareCacheOutputFolder(m_CacheEntryName, static_cast<int64_t>(converter.GetEstimatedSize()), m_OutputFolder))
    {
        const int compression =
            GetCachingManager().GetCompressionEnabled() ? kArchiveCompressionLZ4 : kArchiveCompressionStored;
        // Temporary and not indexed until committed.
        SetPathAttributes(m_OutputFolder.c_str(), 3, 3);
        return StartOutputInFolder(converter, compression, kConvertedChunkSize);
    }
    // The cache cannot take it: the bundle goes to memory, not cached.
    m_CacheEntryName.clear();
    // The entry name is empty from here on, so FinalizeConversion treats the output as uncached
    // and hands the memory folder over with the archive.
    GetFileSystem()->MountMemoryFileSystem();
    const ArchiveNodeList* nodes = converter.GetSourceNodes();
    // The node list may be absent or empty at this point, in which case the folder name is made
    // from an empty path.
    m_OutputFolder = MakeUniqueOutputFolder("mem:/", nodes && !nodes->empty() ? (*nodes)[0].path : QueltStr());
    if (m_OutputFolder.empty())
    {
        SetError(kAssetBundleLoadCacheFailed, nullptr);
        return false;
    }
    return StartOutputInFolder(converter, kArchiveCompressionLZ4, kConvertedChunkSize);
}

bool AssetBundleStreamLoadOperation::CommitToCache()
{
    QueltStr error;
    if (CommitCacheEntry(m_CacheEntryName, m_OutputFolder, m_LockFile, m_DisplayName, error))
        return true;
    SetError(kAssetBundleLoadCacheFailed, error.c_str());
    return false;
}

// The folder is not taken over when the entry opens: it belongs to the cache and has to outlast
// this operation.
bool AssetBundleStreamLoadOperation::LoadFromCache()
{
    return LoadCacheEntry(m_CacheEntryName,
                          [this](const QueltStr& dataPath) { return OpenArchiveInPlace(dataPath, false); });
}

// Called while data is being fed. The entry name alone decides between cache and memory, so it
// must be set before the first FeedData call.
bool AssetBundleStreamLoadOperation::OnHeaderReady(ArchiveStorageConverter& converter, ArchiveStorageReader& reader)
{
    if (!m_CacheEntryName.empty())
        return PrepareCacheOutput(converter, reader);
    m_OutputFolder = CreateMemoryOutputFolder();
    if (m_OutputFolder.empty())
    {
        SetError(kAssetBundleLoadCacheFailed, nullptr);
        return false;
    }
    return StartOutputInFolder(converter, kArchiveCompressionLZ4, kConvertedChunkSize);
}

bool AssetBundleStreamLoadOperation::OnDirectoryReady(ArchiveStorageConverter& converter, ArchiveStorageReader&)
{
    const ArchiveNodeList* nodes = converter.GetSourceNodes();
    // A missing node list is refused in the same way as one without a serialized file.
    if (nodes && HasSerializedFileNode(*nodes))
        return true;
    SetError(kAssetBundleLoadNotValidBundle, nullptr);
    return false;
}

// Another thread may destroy the converter at the same time, hence the lock. The value is 0 before
// the archive is opened and again once the converter is gone, so 0 does not mean that nothing has
// happened.
float AssetBundleStreamLoadOperation::GetProgress()
{
    MutexAutoLock lock(m_ConverterMutex);
    if (!m_Converter || !m_Converter->IsOpened())
        return 0.0f;
    const uint64_t total = m_Converter->GetTotal();
    if (total == 0)
        return 0.0f;
    // Example: position 3000 of a total of 12000 gives 0.25.
    return float(m_Converter->GetPosition()) / float(total);
}

uint64_t AssetBundleStreamLoadOperation::GetExpectedSize() const
{
    MutexAutoLock lock(m_ConverterMutex);
    return m_Converter ? m_Converter->GetSourceFileSize() : 0;
}

void AssetBundleStreamLoadOperation::SetPriority(int priority)
{
    // Stored in the base first, so that a converter created later by FeedData starts with this
    // priority.
    AssetBundleLoadOperation::SetPriority(priority);
    MutexAutoLock lock(m_ConverterMutex);
    if (m_Converter)
        m_Converter->SetPriority(ThreadPriority(priority));
}

// The path doubles as the display name in error messages. The conversion gets no thread of its
// own, as the caller of ConvertFile already waits for it or is a background job.
AssetBundleFileLoadOperation::AssetBundleFileLoadOperation(const QueltStr& path)
    : AssetBundleStreamLoadOperation(path, false), m_Path(path)
{
}

bool AssetBundleFileLoadOperation::ConvertFile()
{
    FileAccessor file;
    if (!file.OpenPath(m_Path.c_str(), kFileModeRead, 0))
    {
        CleanupConversion();
        return false;
    }
    // A file smaller than the feed size gets a buffer of just its own size.
    const uint64_t size = std::min<uint64_t>(file.Size(), kFileFeedSize);
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.resize_uninitialized(size_t(size));
    for (;;)
    {
        uint64_t got = 0;
        // The end of the file and a failed read both leave the loop, and FinishData decides
        // whether what arrived is enough. An empty file feeds nothing and fails there for want of
        // a converter.
        if (size == 0 || !file.Read(size, buffer.data(), &got) || got == 0)
            break;
        if (!FeedData(buffer.data(), got))
        {
            file.Close();
            return false;
        }
    }
    const bool result = FinishData();
    file.Close();
    return result;
}

namespace
{
AssetBundle* TakeLoadedBundle(AssetBundleLoadOperation* operation)
{
    // Drops the reference of the work; the one left keeps the operation alive while its instance
    // ID is read below.
    operation->IntegrateMainThreadAndRelease();
    AssetBundle* bundle = GetAssetBundleFromInstanceID(operation->GetAssetBundleInstanceID());
    // The synchronous load owns the last reference outright.
    operation->Release();
    return bundle;
}

void FileConversionJob(void* userData)
{
    AssetBundleFileLoadOperation* operation = static_cast<AssetBundleFileLoadOperation*>(userData);
    // A cancelled operation skips the conversion but is still queued, because integration is where
    // the reference of the work is given up.
    if (operation->GetError() != kAssetBundleLoadCancelled)
        operation->ConvertFile();
    QueueForIntegration(operation);
}

void FileOpenJob(void* userData)
{
    AssetBundleFileLoadOperation* operation = static_cast<AssetBundleFileLoadOperation*>(userData);
    // Only result 1 leads to a conversion. An opened archive (0) and a failure (-1) are both ready
    // for integration, which deals with a recorded error.
    if (operation->GetError() == kAssetBundleLoadCancelled ||
        operation->OpenArchiveInPlace(operation->GetPath(), false) != 1)
    {
        QueueForIntegration(operation);
        return;
    }
    // The reference of the work passes on to the next job, so the operation is not queued here;
    // doing both would integrate it twice.
    GetBackgroundJobQueue().ScheduleJob(&FileConversionJob, operation);
}

void CacheLoadJob(void* userData)
{
    AssetBundleCacheLoadOperation* operation = static_cast<AssetBundleCacheLoadOperation*>(userData);
    if (operation->GetError() != kAssetBundleLoadCancelled)
        operation->LoadFromCache();
    QueueForIntegration(operation);
}

// The bytes were fed before this job was scheduled, so only the finishing steps are left.
void MemoryFinishJob(void* userData)
{
    AssetBundleStreamLoadOperation* operation = static_cast<AssetBundleStreamLoadOperation*>(userData);
    if (operation->GetError() != kAssetBundleLoadCancelled)
        operation->FinishData();
    QueueForIntegration(operation);
}
} // namespace

AssetBundleCacheLoadOperation::AssetBundleCacheLoadOperation(const QueltStr& url, const Hash128& hash)
    : AssetBundleStreamLoadOperation(url, true), m_Hash(hash), m_Url(url)
{
}

void AssetBundleCacheLoadOperation::Schedule()
{
    // The name must be set before the job is scheduled, because the job reads it on another
    // thread.
    m_CacheEntryName = GetCachingManager().GetCurrentCache().GetEntryName(m_Url, m_Hash);
    GetBackgroundJobQueue().ScheduleJob(&CacheLoadJob, this);
}

// The operations of the synchronous loads live within the call, on the
// calling thread's temporary allocator. Those that outlive it (background
// loads, downloads) take a heap that every thread frees into: the last
// reference may go on a job thread, or with the script's request on the
// managed finalizer's thread, whose temporary allocator does not own them.
AssetBundleStreamLoadOperation* CreateAssetBundleDownloadStream(const QueltStr& url, uint32_t crc,
                                                                const Hash128* cacheHash)
{
    AssetBundleStreamLoadOperation* operation = QUELT_NEW(AssetBundleStreamLoadOperation, kMemFile)(url, true);
    operation->SetExpectedCRC(crc);
    // Without a hash the entry name stays empty and the download is converted into a memory
    // folder.
    if (cacheHash)
        operation->SetCacheEntryName(GetCachingManager().GetCurrentCache().GetEntryName(url, *cacheHash));
    return operation;
}

AssetBundle* LoadAssetBundleFromFile(const QueltStr& path, uint32_t crc)
{
    AssetBundleFileLoadOperation* operation = QUELT_NEW(AssetBundleFileLoadOperation, kMemTempAlloc)(path);
    operation->SetExpectedCRC(crc);
    // After any other result the load goes straight to integration, so success and failure take
    // the same way out.
    if (operation->OpenArchiveInPlace(path, false) == 1)
        operation->ConvertFile();
    return TakeLoadedBundle(operation);
}

AssetBundleFileLoadOperation* LoadAssetBundleFromFileAsync(const QueltStr& path, uint32_t crc)
{
    AssetBundleFileLoadOperation* operation = QUELT_NEW(AssetBundleFileLoadOperation, kMemFile)(path);
    // Set before scheduling, since the job may start opening the archive at once.
    operation->SetExpectedCRC(crc);
    GetBackgroundJobQueue().ScheduleJob(&FileOpenJob, operation);
    return operation;
}

AssetBundle* LoadAssetBundleFromMemory(const void* bytes, uint64_t count, uint32_t crc)
{
    if (!bytes)
        return nullptr;
    AssetBundleStreamLoadOperation* operation =
        QUELT_NEW(AssetBundleStreamLoadOperation, kMemTempAlloc)(QueltStr("Memory"), true);
    operation->SetExpectedCRC(crc);
    // After a failed feed the output is already cleaned up, so finishing is skipped and
    // integration runs with the recorded error.
    if (operation->FeedData(bytes, count))
        operation->FinishData();
    return TakeLoadedBundle(operation);
}

AssetBundleStreamLoadOperation* LoadAssetBundleFromMemoryAsync(const void* bytes, uint64_t count, uint32_t crc)
{
    if (!bytes)
        return nullptr;
    AssetBundleStreamLoadOperation* operation =
        QUELT_NEW(AssetBundleStreamLoadOperation, kMemFile)(QueltStr("Memory"), true);
    operation->SetExpectedCRC(crc);
    // Feeding happens on the calling thread and only the finish moves to a job. A failed feed is
    // queued all the same, so that the returned operation still completes.
    if (operation->FeedData(bytes, count))
        GetBackgroundJobQueue().ScheduleJob(&MemoryFinishJob, operation);
    else
        QueueForIntegration(operation);
    return operation;
}

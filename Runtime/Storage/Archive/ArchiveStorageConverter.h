#pragma once
// Takes an archive that arrives piece by piece, opens it as soon as enough
// bytes are there, and writes it to a target file either unchanged or
// recompressed into the current layout. The owner's listener picks the output
// (StartOutput) in OnHeaderReady.
//
// Calling order: construct, FeedData for each piece, FinishConversion,
// destroy. One feeding thread calls FeedData; with useThread the work runs on
// the converter's own thread (started by the first FeedData), which also runs
// the listener's callbacks; otherwise everything runs inside FeedData on the
// caller's thread. FinishConversion and destruction stop the thread before
// touching the outputs. Made with QUELT_NEW(ArchiveStorageConverter, kMemFile).
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Storage/Archive/ArchiveStorageHeader.h"
#include "Runtime/Storage/FileSystem/FileAccessor.h"

#include <atomic>
#include <cstdint>

class ArchiveStorageConverter;
class ArchiveStorageCreator;
class ArchiveStorageReader;
class WindowMemoryFileData;

// The owner's callbacks; called on the converter's thread when it has one.
class ArchiveStorageConverterListener
{
public:
    virtual ~ArchiveStorageConverterListener() {}
    // Once, right after the source opened: must call StartOutput; false aborts.
    virtual bool OnHeaderReady(ArchiveStorageConverter& converter, ArchiveStorageReader& reader) = 0;
    // Once, when the source's node table is known; false aborts.
    virtual bool OnDirectoryReady(ArchiveStorageConverter& converter, ArchiveStorageReader& reader) = 0;
};

class ArchiveStorageConverter
{
public:
    static constexpr uint64_t kIncomingChunkSize = 65536;
    static constexpr uint64_t kRawCopyBufferSize = 32768;

    ArchiveStorageConverter(ArchiveStorageConverterListener* listener, bool useThread);
    ~ArchiveStorageConverter();
    ArchiveStorageConverter(const ArchiveStorageConverter&) = delete;
    ArchiveStorageConverter& operator=(const ArchiveStorageConverter&) = delete;

    // 0 accepted (inline: all work done so far), 1 (inline) more data needed,
    // -1 failure. The bytes are copied before it returns.
    int FeedData(const void* bytes, uint64_t count);

    // Opens the target: a recompressed current-layout archive of the
    // compression type (chunked blocks of chunkSize; type 0 gives one streamed
    // stored block), or an unchanged copy when the source needs no
    // recompression for the type.
    bool StartOutput(const QueltStr& path, int compression, uint32_t chunkSize);

    // Ends the conversion after the last FeedData. crcOut (may be null) gets
    // the CRC-32 of the recompressed data, 0 for an unchanged copy.
    bool FinishConversion(uint32_t* crcOut);

    void SetPriority(ThreadPriority priority);

    // The source's nodes once its directory is ready, else null.
    const ArchiveNodeList* GetSourceNodes() const;
    // 0 until opened; then an estimate of the output's size.
    uint64_t GetEstimatedSize() const;

    ArchiveStorageReader* GetReader() const { return m_Reader; }
    bool IsOpened() const { return m_Opened.load(std::memory_order_acquire); }
    // Bytes of the source passed to the output, and how many to pass in all.
    uint64_t GetPosition() const { return m_Position.load(std::memory_order_relaxed); }
    uint64_t GetTotal() const { return m_Total.load(std::memory_order_relaxed); }
    // The source header's total file size once opened, else 0.
    uint64_t GetSourceFileSize() const;
    // The output is an unchanged copy of the source.
    bool IsRawCopy() const { return m_RawOutput != nullptr; }

    // True when a source with these blocks must be recompressed for the type.
    static bool NeedsRecompression(const StorageBlockList& blocks, int compression);

private:
    static void* ThreadEntry(void* userData);
    int ProcessStep();
    int OpenSource();
    int CopyRaw();
    // Decodes each block of a copy whose stored bytes have all arrived,
    // in order; false when one does not unpack.
    bool CheckCopiedBlocks(uint64_t received);
    // Where the stored bytes of the first block not yet checked begin.
    uint64_t FirstUncheckedBlockStart() const;
    int Recompress();
    void ReleaseConsumed(uint64_t position);

    ArchiveStorageConverterListener* m_Listener;
    WindowMemoryFileData* m_Incoming = nullptr;
    std::atomic<uint64_t> m_BytesReceived{0};
    uint64_t m_BytesConsumed = 0;
    FileAccessor m_IncomingFile;
    bool m_IncomingFileOpen = false;
    ArchiveStorageReader* m_Reader = nullptr;
    uint64_t m_BytesNeeded = 0;
    std::atomic<uint64_t> m_Position{0};
    std::atomic<uint64_t> m_Total{0};
    std::atomic<bool> m_Opened{false};
    bool m_DirectoryReported = false;
    FileAccessor* m_RawOutput = nullptr;
    size_t m_BlocksChecked = 0;
    ArchiveStorageCreator* m_Creator = nullptr;
    dynamic_array<uint8_t> m_Transfer;
    uint32_t m_ChunkSize = 0;
    Thread m_Thread;
    std::atomic<bool> m_Finishing{false};
    Semaphore m_WakeUp;
    bool m_UseThread;
    std::atomic<bool> m_Failed{false};
};

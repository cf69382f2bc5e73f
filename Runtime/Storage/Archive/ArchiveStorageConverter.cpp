#include "Runtime/Storage/Archive/ArchiveStorageConverter.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Storage/Archive/ArchiveStorageCreator.h"
#include "Runtime/Storage/Archive/ArchiveStorageReader.h"
#include "Runtime/Storage/FileSystem/FileEntryForStream.h"
#include "Runtime/Storage/FileSystem/FileSystemEntry.h"
#include "Runtime/Storage/Memory/MemoryFileStream.h"
#include "Runtime/Storage/Memory/WindowMemoryFileData.h"

#include <algorithm>

namespace
{
// The incoming window holds this many chunks before the feeder waits.
const uint64_t kConverterWindowChunks = 7;
const uint64_t kConverterMinimumHeaderBytes = 12;

// Opens an accessor over a new stream on the incoming data.
bool OpenIncomingAccessor(FileAccessor& accessor, WindowMemoryFileData* data)
{
    MemoryFileStream* stream = QUELT_NEW(MemoryFileStream, kMemFile)(kMemFile, data, kFileModeRead);
    FileSystemEntry entry;
    MakeFileEntryForFile(entry, kMemFile, stream, true);
    return accessor.Open(entry, kFileModeRead, 0);
}
} // namespace

ArchiveStorageConverter::ArchiveStorageConverter(ArchiveStorageConverterListener* listener, bool useThread)
    : m_Listener(listener), m_Transfer(kMemFile), m_UseThread(useThread)
{
    // The feeder never waits until the source has opened (its tables may lie
    // anywhere before the data), and never without a thread: it would wait on
    // itself.
    m_Incoming = QUELT_NEW(WindowMemoryFileData, kMemFile)(kMemFile, kIncomingChunkSize, true);
    m_Thread.SetName("QueltArchiveConverter");
}

ArchiveStorageConverter::~ArchiveStorageConverter()
{
    m_Finishing.store(true, std::memory_order_release);
    if (m_Thread.IsRunning())
    {
        m_Thread.SignalQuit();
        // The feeder may never wait again: the thread that drained it is gone.
        m_Incoming->SetWriterBlocking(false);
        m_WakeUp.Signal();
    }
    // Joins the thread, or releases the handle of one that already ended.
    m_Thread.WaitForExit(false);
    if (m_Creator)
        QUELT_DELETE(m_Creator, kMemFile);
    if (m_RawOutput)
    {
        m_RawOutput->Close();
        QUELT_DELETE(m_RawOutput, kMemFile);
    }
    if (m_Reader)
        m_Reader->Release();
    if (m_IncomingFileOpen)
        m_IncomingFile.Close();
    m_Incoming->Release();
}

int ArchiveStorageConverter::FeedData(const void* bytes, uint64_t count)
{
    if (!m_UseThread)
    {
        const uint64_t received = m_BytesReceived.load(std::memory_order_relaxed);
        if (count != 0 && m_Incoming->Write(received, count, bytes) != count)
            return -1;
        m_BytesReceived.store(received + count, std::memory_order_release);
        return ProcessStep();
    }
    if (m_Failed.load(std::memory_order_acquire))
        return -1;
    if (!m_Thread.IsRunning() && !m_Finishing.load(std::memory_order_acquire))
        m_Thread.Run(&ArchiveStorageConverter::ThreadEntry, this);
    // One chunk at a time, each made known to the thread at once: the window
    // may make this writer wait in the middle of a large piece, and the
    // thread must see what is already there to drain it.
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    uint64_t done = 0;
    do
    {
        const uint64_t n = std::min(count - done, kIncomingChunkSize);
        const uint64_t received = m_BytesReceived.load(std::memory_order_relaxed);
        if (n != 0 && m_Incoming->Write(received, n, in + done) != n)
            return -1;
        m_BytesReceived.store(received + n, std::memory_order_release);
        done += n;
        if (!m_Finishing.load(std::memory_order_acquire))
            m_WakeUp.Signal();
        if (m_Failed.load(std::memory_order_acquire))
            return -1;
    } while (done < count);
    return 0;
}

void* ArchiveStorageConverter::ThreadEntry(void* userData)
{
    ArchiveStorageConverter& self = *static_cast<ArchiveStorageConverter*>(userData);
    while (!self.m_Thread.IsQuitSignaled())
    {
        const uint64_t before = self.m_BytesReceived.load(std::memory_order_acquire);
        const int result = self.ProcessStep();
        if (result < 0)
        {
            self.m_Failed.store(true, std::memory_order_release);
            // Nobody drains the window any more.
            self.m_Incoming->SetWriterBlocking(false);
            break;
        }
        // Wait for bytes both when more are needed and when everything received
        // so far is passed on; a step that has nothing new to do would spin.
        if (self.m_Finishing.load(std::memory_order_acquire))
            continue;
        if (result == 1 || before == self.m_BytesReceived.load(std::memory_order_acquire))
            self.m_WakeUp.WaitForSignal();
    }
    return nullptr;
}

int ArchiveStorageConverter::OpenSource()
{
    while (m_BytesNeeded == 0)
    {
        if (m_Incoming->Size() <= kConverterMinimumHeaderBytes)
            return 1;
        FileAccessor header;
        if (!OpenIncomingAccessor(header, m_Incoming))
            return -1;
        QueltStr signature;
        ArchiveStorageHeader record;
        int result = ReadArchiveSignature(header, signature);
        if (result != kArchiveReadOK)
        {
            header.Close();
            return -1;
        }
        StorageBlockList blocks(kMemFile);
        ArchiveNodeList nodes;
        if (signature == kArchiveSignatureArchive)
            result = ReadOlderBlockArchive(header, record, blocks, nodes);
        else if (signature == kArchiveSignatureRaw || signature == kArchiveSignatureWeb)
            result = ReadLegacyStreamHeader(header, signature, record, blocks);
        else
            result = ReadArchiveHeader(header, signature, record);
        header.Close();
        if (result != kArchiveReadOK)
            return result;
        m_BytesNeeded = record.GetBytesNeededBeforeTables();
        if (m_BytesNeeded == 0)
            return 1; // tables at the end of a stream of unknown size: never opens
    }
    if (m_Incoming->Size() < m_BytesNeeded)
        return 1;

    ArchiveStorageReader* reader = QUELT_NEW(ArchiveStorageReader, kMemFile)();
    MemoryFileStream* stream = QUELT_NEW(MemoryFileStream, kMemFile)(kMemFile, m_Incoming, kFileModeRead);
    FileSystemEntry entry;
    MakeFileEntryForFile(entry, kMemFile, stream, true);
    // Opens on the header and tables alone: the blocks are still arriving.
    const int result = reader->Open(entry, true);
    if (result != kArchiveReadOK)
    {
        reader->Release();
        return result;
    }
    m_Reader = reader;
    if (!OpenIncomingAccessor(m_IncomingFile, m_Incoming))
        return -1;
    m_IncomingFileOpen = true;
    m_Position.store(0, std::memory_order_relaxed);
    m_BytesConsumed = 0;
    m_Total.store(reader->GetUncompressedDataSize(), std::memory_order_relaxed);
    m_Opened.store(true, std::memory_order_release);

    // A block decoded as a whole is read only once all of it has arrived, so
    // the window holds the largest such block beside the chunks around it.
    // Streams and stored data are released as they are read. Without a
    // thread the feeder never waits: it would wait on itself.
    if (m_UseThread)
    {
        uint64_t largest = 0;
        for (const StorageBlock& block : reader->GetBlocks())
            if (block.GetCompression() != kArchiveCompressionStored && !block.IsStreamed())
                largest = std::max<uint64_t>(largest, block.compressedSize);
        const uint64_t blockChunks = (largest + kIncomingChunkSize - 1) / kIncomingChunkSize + 3;
        m_Incoming->SetMaxBufferedBlocks(std::max(kConverterWindowChunks, blockChunks));
        m_Incoming->SetWriterBlocking(true);
    }
    return 0;
}

void ArchiveStorageConverter::ReleaseConsumed(uint64_t position)
{
    m_BytesConsumed = position;
    m_Incoming->Advance(position);
}

// A copied block is kept as it came: one that does not unpack would be
// cached as a good archive and fail only when a game reads it. Each block is
// decoded once all its stored bytes are here, and those bytes are held in
// the window until then (it is sized for the largest block).
bool ArchiveStorageConverter::CheckCopiedBlocks(uint64_t received)
{
    const StorageBlockList& blocks = m_Reader->GetBlocks();
    const dynamic_array<uint64_t>& stored = m_Reader->GetStoredStarts();
    const dynamic_array<uint64_t>& starts = m_Reader->GetUncompressedStarts();
    for (; m_BlocksChecked < blocks.size(); ++m_BlocksChecked)
    {
        const size_t b = m_BlocksChecked;
        if (m_Reader->GetDataOffset() + stored[b + 1] > received)
            return true;
        if (blocks[b].GetCompression() == kArchiveCompressionStored || blocks[b].uncompressedSize == 0)
            continue;
        // One byte decodes the whole block.
        uint8_t byte;
        uint64_t count = 0;
        if (!m_Reader->ReadAt(starts[b], 1, &byte, &count) || count != 1)
        {
            ErrorString(Format("Block %u of the archive does not unpack", unsigned(b)).c_str());
            return false;
        }
    }
    return true;
}

uint64_t ArchiveStorageConverter::FirstUncheckedBlockStart() const
{
    if (m_BlocksChecked >= m_Reader->GetBlocks().size())
        return UINT64_MAX;
    return m_Reader->GetDataOffset() + m_Reader->GetStoredStarts()[m_BlocksChecked];
}

int ArchiveStorageConverter::CopyRaw()
{
    m_Transfer.resize_uninitialized(kRawCopyBufferSize);
    // Every byte received is copied: the header's total size is 0 for some
    // layouts, and stopping there would leave an empty copy.
    for (;;)
    {
        const uint64_t position = m_Position.load(std::memory_order_relaxed);
        const uint64_t available = m_BytesReceived.load(std::memory_order_acquire);
        if (!CheckCopiedBlocks(available))
            return -1;
        if (position >= available)
            return 0;
        const uint64_t want = std::min<uint64_t>(available - position, kRawCopyBufferSize);
        uint64_t got = 0;
        if (!m_IncomingFile.ReadAt(position, want, m_Transfer.data(), &got))
            return -1;
        if (got == 0)
            return 1;
        uint64_t written = 0;
        if (!m_RawOutput->Write(got, m_Transfer.data(), &written) || written != got)
            return -1;
        m_Position.store(position + got, std::memory_order_relaxed);
        if (position + got > m_Total.load(std::memory_order_relaxed))
            m_Total.store(position + got, std::memory_order_relaxed);
        ReleaseConsumed(std::min(position + got, FirstUncheckedBlockStart()));
    }
}

int ArchiveStorageConverter::Recompress()
{
    m_Transfer.resize_uninitialized(m_ChunkSize);
    const uint64_t total = m_Total.load(std::memory_order_relaxed);
    for (;;)
    {
        const uint64_t position = m_Position.load(std::memory_order_relaxed);
        if (position >= total)
            return 0;
        // Read only what has arrived: a block decoded as a whole would be
        // read again from its start at every step until all of it is here.
        uint64_t keepFrom = 0, needed = 0;
        m_Reader->GetForwardReadRange(position, keepFrom, needed);
        if (m_BytesReceived.load(std::memory_order_acquire) < needed)
            return 1;
        const uint64_t want = std::min<uint64_t>(total - position, m_ChunkSize);
        uint64_t got = 0;
        if (!m_Reader->ReadAt(position, want, m_Transfer.data(), &got))
            return -1;
        if (got == 0)
            return 1;
        if (!m_Creator->AddData(m_Transfer.data(), got))
            return -1;
        m_Position.store(position + got, std::memory_order_relaxed);
        m_Reader->GetForwardReadRange(position + got, keepFrom, needed);
        ReleaseConsumed(keepFrom);
    }
}

int ArchiveStorageConverter::ProcessStep()
{
    if (!m_Opened.load(std::memory_order_acquire))
    {
        if (const int result = OpenSource())
            return result;
        if (!m_Listener || !m_Listener->OnHeaderReady(*this, *m_Reader))
            return -1;
    }
    if (!m_DirectoryReported && m_Reader->IsDirectoryReady())
    {
        m_DirectoryReported = true;
        if (!m_Listener || !m_Listener->OnDirectoryReady(*this, *m_Reader))
            return -1;
    }
    if (m_RawOutput)
        return CopyRaw();
    if (m_Creator)
    {
        const int result = Recompress();
        // A legacy stream's directory is known only after its first bytes
        // were decoded; one the reader refused ends the conversion there.
        if (result >= 0 && m_Reader->HasDirectoryFailed())
            return -1;
        if (result >= 0 && !m_DirectoryReported && m_Reader->IsDirectoryReady())
        {
            m_DirectoryReported = true;
            if (!m_Listener->OnDirectoryReady(*this, *m_Reader))
                return -1;
        }
        return result;
    }
    return -1;
}

bool ArchiveStorageConverter::NeedsRecompression(const StorageBlockList& blocks, int compression)
{
    for (const StorageBlock& block : blocks)
        if (block.GetCompression() != kArchiveCompressionStored && block.IsStreamed())
            return true;
    for (const StorageBlock& block : blocks)
    {
        const int type = block.GetCompression();
        if (compression == kArchiveCompressionLZ4)
        {
            if (type != kArchiveCompressionStored && type != kArchiveCompressionLZ4 &&
                type != kArchiveCompressionLZ4High)
                return true;
        }
        else if (type != compression)
            return true;
    }
    return false;
}

bool ArchiveStorageConverter::StartOutput(const QueltStr& path, int compression, uint32_t chunkSize)
{
    if (m_RawOutput || m_Creator || !m_Reader)
        return false;
    if (NeedsRecompression(m_Reader->GetBlocks(), compression))
    {
        if (chunkSize == 0)
            return false;
        m_ChunkSize = chunkSize;
        ArchiveStorageCreator* creator = QUELT_NEW(ArchiveStorageCreator, kMemFile)();
        bool ok = creator->Create(path, false, false);
        if (ok)
        {
            if (compression != kArchiveCompressionStored)
                ok = creator->BeginChunkedBlock(compression, 1, chunkSize);
            else
                ok = creator->BeginStreamedBlock(kArchiveCompressionStored, 1);
        }
        if (!ok)
        {
            QUELT_DELETE(creator, kMemFile);
            return false;
        }
        m_Creator = creator;
        return true;
    }
    FileAccessor* output = QUELT_NEW(FileAccessor, kMemFile)();
    if (!output->OpenPath(path.c_str(), kFileModeWrite, 0))
    {
        QUELT_DELETE(output, kMemFile);
        ErrorString(Format("Unable to open archive file for writing: '%s'", path.c_str()).c_str());
        return false;
    }
    m_RawOutput = output;
    m_Total.store(m_Reader->GetHeader().size, std::memory_order_relaxed);
    return true;
}

bool ArchiveStorageConverter::FinishConversion(uint32_t* crcOut)
{
    if (crcOut)
        *crcOut = 0;
    m_Finishing.store(true, std::memory_order_release);
    if (m_Thread.IsRunning())
    {
        m_Thread.SignalQuit();
        m_WakeUp.Signal();
    }
    m_Thread.WaitForExit(false);
    if (m_Failed.load(std::memory_order_acquire))
        return false;
    if (ProcessStep() != 0)
    {
        m_Failed.store(true, std::memory_order_release);
        return false;
    }
    if (m_RawOutput)
    {
        const bool closed = m_RawOutput->Close();
        QUELT_DELETE(m_RawOutput, kMemFile);
        m_RawOutput = nullptr;
        if (!closed)
        {
            ErrorString("Failed to close archive file after conversion");
            return false;
        }
        // A copy of an archive cut short would be kept as if whole: its
        // blocks must all have arrived (the header's total is only a claim).
        const dynamic_array<uint64_t>& starts = m_Reader->GetStoredStarts();
        const uint64_t blocksEnd = starts.empty() ? 0 : m_Reader->GetDataOffset() + starts[starts.size() - 1];
        if (m_BytesReceived.load(std::memory_order_acquire) < blocksEnd ||
            m_BlocksChecked < m_Reader->GetBlocks().size())
        {
            ErrorString("The archive ended before its last block");
            m_Failed.store(true, std::memory_order_release);
            return false;
        }
        return true;
    }
    if (!m_Creator || !m_Reader->IsDirectoryReady())
        return false;
    for (const ArchiveNode& node : m_Reader->GetNodes())
        if (!m_Creator->AddNode(node.path, node.flags, node.offset, node.size))
            return false;
    const bool finalized = m_Creator->Finalize(crcOut);
    QUELT_DELETE(m_Creator, kMemFile);
    m_Creator = nullptr;
    return finalized;
}

void ArchiveStorageConverter::SetPriority(ThreadPriority priority)
{
    m_Thread.SetPriority(priority);
}

const ArchiveNodeList* ArchiveStorageConverter::GetSourceNodes() const
{
    if (m_Reader && m_Reader->IsDirectoryReady())
        return &m_Reader->GetNodes();
    return nullptr;
}

uint64_t ArchiveStorageConverter::GetSourceFileSize() const
{
    return IsOpened() ? m_Reader->GetHeader().size : 0;
}

uint64_t ArchiveStorageConverter::GetEstimatedSize() const
{
    if (!IsOpened())
        return 0;
    const ArchiveStorageHeader& header = m_Reader->GetHeader();
    const uint64_t blocksInfo = 4 + kArchiveBlocksInfoHashSize + kStorageBlockRecordSize * m_Reader->GetBlocks().size();
    uint64_t nodes = 4;
    for (const ArchiveNode& node : m_Reader->GetNodes())
        nodes += kArchiveNodeRecordMinSize + node.path.size();
    return m_Total.load(std::memory_order_relaxed) + header.GetHeaderSize() + blocksInfo + nodes;
}

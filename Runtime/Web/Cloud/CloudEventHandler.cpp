#include "Runtime/Web/Cloud/CloudEventHandler.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/PathUtilities.h"
#include "Runtime/Core/Utilities/SpookyHash.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Storage/Files/FileUtilities.h"
#include "Runtime/Web/Cloud/CloudBlockFiles.h"
#include "Runtime/Web/Cloud/CloudJobScheduler.h"
#include "Runtime/Web/Cloud/CloudPlatform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
// Larger stored files are none of ours: they are refused, never read whole.
constexpr uint64_t kMaxEventsFileSize = 64ull << 20;
constexpr uint64_t kMaxHeaderFileSize = 1ull << 20;

std::atomic<uint16_t> gBlockSequence{0};

// Event memory is recycled: events are made on the main thread and freed
// on the worker, and a heap call for each, across the two threads, costs
// more than the event itself. Freed chunks of up to kChunkClasses x
// kChunkStep bytes gather in a per-thread cache and move to and from one
// shared list a batch at a time, under one lock per batch.
constexpr size_t kChunkStep = 64;
// Sanitizer builds see every event's own lifetime.
#if defined(QUELT_SYSTEM_ALLOCATOR) && QUELT_SYSTEM_ALLOCATOR
constexpr bool kRecycleEvents = false;
#else
constexpr bool kRecycleEvents = true;
#endif
constexpr size_t kChunkClasses = 8;
constexpr size_t kChunkBatch = 128;
// What the shared list keeps of one class; beyond it chunks go back to
// the heap.
constexpr size_t kSharedChunkBytes = 4u << 20;

struct ChunkNode
{
    ChunkNode* next;
};

struct ChunkList
{
    ChunkNode* head = nullptr;
    size_t count = 0;
};

struct SharedChunks
{
    std::mutex lock;
    ChunkList lists[kChunkClasses];
};

// Never destroyed: chunks may be returned while the process ends.
SharedChunks& GetSharedChunks()
{
    static SharedChunks* shared = new SharedChunks();
    return *shared;
}

struct ThreadChunks
{
    ChunkList lists[kChunkClasses];
    // A thread that ends hands its chunks on; the shared list may then hold
    // up to twice its limit, so that the heap is seldom called at exit and
    // threads that come and go still leave a bounded amount behind.
    ~ThreadChunks()
    {
        for (size_t i = 0; i < kChunkClasses; ++i)
            GiveBack(i, lists[i].count, false);
    }
    // Moves count chunks of class i to the shared list, or to the heap
    // past its limit.
    void GiveBack(size_t i, size_t count, bool limited = true)
    {
        ChunkList& own = lists[i];
        SharedChunks& shared = GetSharedChunks();
        const size_t limit = (limited ? 1 : 2) * kSharedChunkBytes / ((i + 1) * kChunkStep);
        std::lock_guard<std::mutex> guard(shared.lock);
        for (; count > 0 && own.head != nullptr; --count)
        {
            ChunkNode* node = own.head;
            own.head = node->next;
            --own.count;
            if (shared.lists[i].count >= limit)
            {
                QUELT_FREE(kMemCloudService, node);
                continue;
            }
            node->next = shared.lists[i].head;
            shared.lists[i].head = node;
            ++shared.lists[i].count;
        }
    }
    void TakeBatch(size_t i)
    {
        ChunkList& own = lists[i];
        SharedChunks& shared = GetSharedChunks();
        std::lock_guard<std::mutex> guard(shared.lock);
        for (size_t n = 0; n < kChunkBatch && shared.lists[i].head != nullptr; ++n)
        {
            ChunkNode* node = shared.lists[i].head;
            shared.lists[i].head = node->next;
            --shared.lists[i].count;
            node->next = own.head;
            own.head = node;
            ++own.count;
        }
    }
};

thread_local ThreadChunks tChunks;

void* AllocateEventMemory(size_t size)
{
    const size_t i = (size - 1) / kChunkStep;
    if (!kRecycleEvents || i >= kChunkClasses)
        return QUELT_MALLOC(kMemCloudService, size);
    ChunkList& own = tChunks.lists[i];
    if (own.head == nullptr)
        tChunks.TakeBatch(i);
    if (ChunkNode* node = own.head)
    {
        own.head = node->next;
        --own.count;
        return node;
    }
    return QUELT_MALLOC(kMemCloudService, (i + 1) * kChunkStep);
}

void FreeEventMemory(void* memory, size_t size)
{
    const size_t i = (size - 1) / kChunkStep;
    if (!kRecycleEvents || i >= kChunkClasses)
    {
        QUELT_FREE(kMemCloudService, memory);
        return;
    }
    ChunkList& own = tChunks.lists[i];
    ChunkNode* node = static_cast<ChunkNode*>(memory);
    node->next = own.head;
    own.head = node;
    if (++own.count >= 2 * kChunkBatch)
        tChunks.GiveBack(i, kChunkBatch);
}

QueltStr BlockFile(const QueltStr& folder, const QueltStr& name, const char* file)
{
    return JoinPath(JoinPath(folder, name), QueltStr(file));
}

// Deleted, and whether it was locked, as the error report tells them.
void TryDeleteBlockFile(const QueltStr& path, bool& deleted, bool& locked)
{
    locked = false;
    deleted = true;
    ICloudPlatform& platform = GetCloudPlatform();
    if (!CloudFiles::IsRegularFile(path) || platform.DeleteFile(path.c_str()))
        return;
    locked = platform.IsFileLocked(path.c_str());
    // A file that stays is left as it is: it may still be sent later.
    deleted = platform.DeleteFile(path.c_str());
}

// Reads "e" through the buffer: false when it could not be read whole.
bool ReadEventsFile(const QueltStr& path, char* buffer, size_t bufferSize, CloudDataBlock& block)
{
    if (buffer == nullptr || bufferSize == 0)
        return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    block.events.clear();
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0 ||
        uint64_t(info.st_size) > kMaxEventsFileSize)
    {
        if (info.st_size > 0 && uint64_t(info.st_size) > kMaxEventsFileSize)
            WarningString(Format("Stored events file %s is too large and is not read", path.c_str()).c_str());
        ::close(fd);
        return false;
    }
    uint64_t left = uint64_t(info.st_size);
    QueltStr line;
    bool whole = true;
    while (left > 0)
    {
        const size_t want = left < bufferSize ? size_t(left) : bufferSize;
        const ssize_t got = ::read(fd, buffer, want);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
        {
            whole = false;
            break;
        }
        left -= uint64_t(got);
        const char* at = buffer;
        const char* end = buffer + got;
        while (at < end)
        {
            const char* feed = static_cast<const char*>(std::memchr(at, '\n', size_t(end - at)));
            if (feed == nullptr)
            {
                line.append(at, size_t(end - at));
                break;
            }
            line.append(at, size_t(feed - at));
            uint32_t flags = 0;
            std::string_view text;
            if (ParseEventLine(line.data(), line.size(), flags, text))
                block.events.Append(text, flags);
            line.clear();
            at = feed + 1;
        }
    }
    ::close(fd);
    return whole;
}
} // namespace

// ---- Events ----

CloudEvent* CloudEvent::Create(const char* text, size_t length, uint32_t flags, const QueltStr& key)
{
    // One allocation for the event and its text: events are many and short.
    void* memory = AllocateEventMemory(sizeof(CloudEvent) + length + 1);
    CloudEvent* event = new (memory) CloudEvent();
    char* copy = reinterpret_cast<char*>(event + 1);
    if (length != 0)
        std::memcpy(copy, text, length);
    copy[length] = '\0';
    event->m_Text = copy;
    event->m_Length = length;
    // Scripts' events have no key: nothing to copy.
    if (!key.empty())
        event->m_Key = key;
    event->m_Flags = flags;
    return event;
}

void CloudEvent::Release()
{
    // The only reference: no other thread can take one, so the event goes
    // without a locked instruction (the usual case, as the queue copies).
    if (m_RefCount.load(std::memory_order_acquire) == 1 || m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        const size_t size = sizeof(CloudEvent) + m_Length + 1;
        this->~CloudEvent();
        FreeEventMemory(this, size);
    }
}

bool ParseEventLine(const char* line, size_t length, uint32_t& flags, std::string_view& text)
{
    if (length == 0)
        return false;
    flags = 0;
    text = std::string_view(line, length);
    if (line[0] == '(')
    {
        const char* close = static_cast<const char*>(std::memchr(line, ')', length));
        if (close != nullptr)
        {
            const QueltStr prefix(line, size_t(close - line) + 1);
            unsigned read = 0;
            if (std::sscanf(prefix.c_str(), "(%u", &read) == 1)
            {
                flags = read;
                text = std::string_view(close + 1, size_t(line + length - close - 1));
            }
        }
    }
    return true;
}

// ---- A block's events ----

std::string_view CloudBlockEvents::Lines() const
{
    if (empty())
        return std::string_view();
    const size_t start = m_Entries[m_First].line;
    return std::string_view(m_Lines.data() + start, m_Lines.size() - start);
}

void CloudBlockEvents::Append(std::string_view text, uint32_t flags)
{
    Entry entry;
    entry.line = m_Lines.size();
    entry.length = text.size();
    entry.prefix = 0;
    entry.flags = flags;
    if (flags != 0)
    {
        char prefix[16];
        const int length = std::snprintf(prefix, sizeof(prefix), "(%u)", unsigned(flags));
        m_Lines.append(prefix, size_t(length));
        entry.prefix = uint32_t(length);
    }
    m_Lines.append(text.data(), text.size());
    m_Lines += '\n';
    m_Entries.push_back(entry);
}

void CloudBlockEvents::RemoveFirst(size_t count)
{
    m_First += count < size() ? count : size();
    if (empty())
        clear();
}

void CloudBlockEvents::clear()
{
    m_Lines.clear();
    m_Entries.clear();
    m_First = 0;
}

QueltStr BlockFolderName(uint64_t id, const QueltStr& header)
{
    uint64_t hash1 = 0x12345678, hash2 = 0x12345678;
    SpookyHash::Hash128(header.data(), header.size(), &hash1, &hash2);
    return Format("%llu.%08x", (unsigned long long)id, unsigned(uint32_t(hash1)));
}

// ---- Blocks ----

void CloudDataBlock::Reset()
{
    name.clear();
    header.clear();
    key.clear();
    events.clear();
    id = 0;
    time = 0;
    sequence = 0;
    inUse = false;
    dirty = false;
    inDispatch = false;
    timerArmed = false;
    timerFired.store(false, std::memory_order_relaxed);
}

void CloudDataBlock::AssignId()
{
    time = uint32_t(GetCloudPlatform().WallClockSeconds());
    sequence = gBlockSequence.fetch_add(1, std::memory_order_relaxed);
    id = uint64_t(time) * 100000u + sequence;
}

void CloudDataBlock::AppendEvent(std::string_view text, uint32_t flags)
{
    events.Append(text, flags);
}

void CloudDataBlock::RemoveFirstEvents(size_t count)
{
    events.RemoveFirst(count);
    if (!events.empty())
        dirty = true;
}

bool CloudDataBlock::Write()
{
    // A block named here is new: its folder is made without a look first,
    // and files in a folder made just now are created without one either.
    const bool named = name.empty();
    if (named)
    {
        if (id == 0)
            AssignId();
        name = BlockFolderName(id, header);
    }
    const QueltStr path = JoinPath(folder, name);
    bool made = false;
    if (named ? !CloudFiles::CreateFolders(path, &made)
              : !CloudFiles::IsDirectory(path) && !CloudFiles::CreateFolders(path, &made))
        return false;

    const std::string_view lines = events.Lines();
    const bool wroteEvents =
        CloudFiles::WriteWhole(JoinPath(path, QueltStr("e")), lines.data(), lines.size(), made) && !events.empty();
    const bool wroteHeader = CloudFiles::WriteWhole(JoinPath(path, QueltStr("s")), header.data(), header.size(), made);
    if (!key.empty())
        CloudFiles::WriteWhole(JoinPath(path, QueltStr("g")), key.data(), key.size(), made);
    if (wroteEvents || wroteHeader)
        dirty = false;
    return wroteEvents || wroteHeader;
}

bool CloudDataBlock::Load(const QueltStr& blockName, char* buffer, size_t bufferSize)
{
    name = blockName;
    const bool readEvents = ReadEventsFile(BlockFile(folder, name, "e"), buffer, bufferSize, *this);
    const bool readHeader = CloudFiles::ReadWhole(BlockFile(folder, name, "s"), header, kMaxHeaderFileSize);
    CloudFiles::ReadWhole(BlockFile(folder, name, "g"), key, kMaxHeaderFileSize);
    if (readEvents || readHeader)
        dirty = false;
    return readEvents || readHeader;
}

bool CloudDataBlock::IsDispatched(const QueltStr& blockName) const
{
    struct stat info;
    return ::lstat(BlockFile(folder, blockName, "d").c_str(), &info) == 0;
}

void CloudDataBlock::MarkDispatched(const QueltStr& blockName) const
{
    CloudFiles::WriteWhole(BlockFile(folder, blockName, "d"), "", 0);
}

bool CloudDataBlock::DeleteFolder(const QueltStr& blockName)
{
    folderLocked = eventsFileDeleted = eventsFileLocked = sessionFileDeleted = sessionFileLocked = false;
    const QueltStr path = JoinPath(folder, blockName);
    ICloudPlatform& platform = GetCloudPlatform();
    struct stat info;
    if (::lstat(path.c_str(), &info) == 0)
    {
        // A link in the folder's place goes as a link.
        if (S_ISDIR(info.st_mode))
            platform.DeleteFolder(path.c_str());
        else
            platform.DeleteFile(path.c_str());
    }
    if (!CloudFiles::IsDirectory(path))
        return true;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(path.c_str(), error))
    {
        const QueltStr file(entry.path().c_str());
        if (CloudFiles::IsRegularFile(file) && platform.IsFileLocked(file.c_str()))
            folderLocked = true;
    }
    TryDeleteBlockFile(JoinPath(path, QueltStr("e")), eventsFileDeleted, eventsFileLocked);
    TryDeleteBlockFile(JoinPath(path, QueltStr("s")), sessionFileDeleted, sessionFileLocked);
    return !CloudFiles::IsDirectory(path);
}

// ---- Handler ----

bool CloudEventHandler::Init(const QueltStr& folder, CloudJobScheduler* scheduler)
{
    if (GetState() != kNotInitialized)
        return false;
    m_Scheduler = scheduler;
    m_CurrentIndex.store(kBlockCount);
    for (int i = 0; i < kBlockCount; ++i)
    {
        m_Blocks[i].Reset();
        m_Blocks[i].index = uint16_t(i);
        m_Blocks[i].owner = this;
        m_Blocks[i].folder = folder;
    }
    m_State.store(kStopped, std::memory_order_release);
    return true;
}

bool CloudEventHandler::Start(const QueltStr& sessionInfo, int eventsPerBlock, int flushIntervalSeconds)
{
    const int state = GetState();
    if (state == kNotInitialized)
        return false;
    if (state == kRunning)
        return true;
    {
        std::lock_guard<std::mutex> guard(m_SessionLock);
        m_SessionInfo = sessionInfo;
    }
    m_EventsPerBlock.store(eventsPerBlock);
    m_FlushInterval = flushIntervalSeconds;
    m_FlushTimerArmed.store(0);
    m_TimerToken.store(0);
    m_LastToken = 0;
    m_State.store(kRunning, std::memory_order_release);
    return true;
}

void CloudEventHandler::WorkLock::lock()
{
    for (int spins = 0; m_Held.exchange(true, std::memory_order_acquire); ++spins)
    {
        while (m_Held.load(std::memory_order_relaxed))
        {
            // The holder only pushes or swaps; a preempted one gets the core.
            if (++spins > 64)
                std::this_thread::yield();
        }
    }
}

void CloudEventHandler::PostWork(const WorkItem& item)
{
    bool schedule = false;
    {
        std::lock_guard<WorkLock> guard(m_WorkLock);
        m_Work.push_back(item);
        schedule = !m_DrainScheduled;
        m_DrainScheduled = true;
    }
    if (schedule)
        m_Scheduler->Schedule(&DrainJob, this);
}

void CloudEventHandler::DrainJob(void* data)
{
    CloudEventHandler& handler = *static_cast<CloudEventHandler*>(data);
    for (;;)
    {
        // Emptied before the lock, which is held for the swaps alone.
        handler.m_Draining.clear();
        handler.m_DrainingText.clear();
        {
            std::lock_guard<WorkLock> guard(handler.m_WorkLock);
            handler.m_Draining.swap(handler.m_Work);
            handler.m_DrainingText.swap(handler.m_WorkText);
            if (handler.m_Draining.empty())
            {
                handler.m_DrainScheduled = false;
                return;
            }
        }
        // The whole batch at once: its events leave the pending count
        // together, counted meanwhile in m_DrainedInBatch.
        handler.m_DrainedInBatch = 0;
        const char* text = handler.m_DrainingText.data();
        for (const WorkItem& item : handler.m_Draining)
        {
            handler.RunWork(item, text);
            text += size_t(item.textLength) + item.keyLength;
        }
        if (handler.m_DrainedInBatch != 0)
            handler.m_PendingEvents.fetch_sub(handler.m_DrainedInBatch, std::memory_order_acq_rel);
        handler.m_DrainedInBatch = 0;
    }
}

void CloudEventHandler::RunWork(const WorkItem& item, const char* text)
{
    switch (item.kind)
    {
    case WorkItem::kAddEvent:
    {
        AddEventToBlock(std::string_view(text, item.textLength), item.flags,
                        std::string_view(text + item.textLength, item.keyLength));
        ++m_DrainedInBatch;
        break;
    }
    case WorkItem::kFlushCurrent:
    {
        const int current = GetCurrentIndex();
        if (current == kBlockCount)
            return;
        FlushBlock(m_Blocks[current]);
        m_FlushTimerArmed.store(0);
        break;
    }
    case WorkItem::kTimerFlush:
    {
        CloudDataBlock& block = m_Blocks[item.flags & (kBlockCount - 1)];
        const int state = GetState();
        if (block.timerArmed && block.timerFired.load() && (state == kRunning || state == kPaused))
            FlushBlock(block);
        break;
    }
    }
}

bool CloudEventHandler::Pause(bool flush)
{
    if (GetState() != kRunning)
        return false;
    m_State.store(kPaused, std::memory_order_release);
    if (flush)
        PostWork({WorkItem::kFlushCurrent, 0, 0, 0});
    return true;
}

bool CloudEventHandler::Stop()
{
    if (!IsAccepting())
        return false;
    m_State.store(kStopped, std::memory_order_release);
    m_FlushTimerArmed.store(0);
    // The flush runs on the worker, after any flush job still queued there,
    // so that no two threads touch the block; with events pending the last
    // of them flushes it first and this finds none. It is queued while
    // events are pending too: the worker may have added the last one while
    // still running, before its batch left the pending count.
    if (GetPendingEvents() != 0 || GetCurrentIndex() != kBlockCount)
        PostWork({WorkItem::kFlushCurrent, 0, 0, 0});
    return true;
}

bool CloudEventHandler::QueueEvent(CloudEvent* event)
{
    if (event == nullptr || !IsAccepting())
        return false;
    // A line feed would read back from "e" as two events.
    if (event->GetText().find('\n') != std::string_view::npos)
    {
        WarningString("Cloud event refused: its text holds a line feed");
        return false;
    }
    if (event->GetText().size() > UINT32_MAX || event->GetKey().size() > UINT32_MAX)
    {
        WarningString("Cloud event refused: its text or key is 4 GiB or longer");
        return false;
    }
    event->SetOwner(this);
    bool schedule = false;
    {
        std::lock_guard<WorkLock> guard(m_WorkLock);
        m_PendingEvents.fetch_add(1, std::memory_order_relaxed);
        const std::string_view text = event->GetText();
        const QueltStr& key = event->GetKey();
        m_Work.push_back({WorkItem::kAddEvent, event->GetFlags(), uint32_t(text.size()), uint32_t(key.size())});
        m_WorkText.append(text.data(), text.size());
        // Scripts' events have none.
        if (!key.empty())
            m_WorkText.append(key.data(), key.size());
        schedule = !m_DrainScheduled;
        m_DrainScheduled = true;
    }
    if (schedule)
        m_Scheduler->Schedule(&DrainJob, this);
    return true;
}

bool CloudEventHandler::AcquireFreeBlock()
{
    for (int i = 0; i < kBlockCount; ++i)
    {
        CloudDataBlock& block = m_Blocks[i];
        if (block.inUse)
            continue;
        block.inUse = true;
        {
            std::lock_guard<std::mutex> guard(m_SessionLock);
            block.header = m_SessionInfo;
        }
        m_CurrentIndex.exchange(i);
        return true;
    }
    m_CurrentIndex.store(kBlockCount);
    return false;
}

void CloudEventHandler::DropEvent()
{
    const uint64_t dropped = m_DroppedEvents.fetch_add(1, std::memory_order_relaxed) + 1;
    WarningString(
        Format("Cloud event dropped: all %d blocks are busy (%llu dropped)", kBlockCount, (unsigned long long)dropped)
            .c_str());
}

void CloudEventHandler::AddEventToBlock(std::string_view text, uint32_t eventFlags, std::string_view key)
{
    if (GetCurrentIndex() == kBlockCount && !AcquireFreeBlock())
    {
        DropEvent();
        return;
    }
    CloudDataBlock* block = &m_Blocks[GetCurrentIndex()];
    if (!key.empty())
    {
        if (block->key.empty())
            block->key.assign(key.data(), key.size());
        if (std::string_view(block->key) != key)
        {
            m_FlushTimerArmed.store(0);
            FlushBlock(*block);
            if (!AcquireFreeBlock())
            {
                DropEvent();
                return;
            }
            block = &m_Blocks[GetCurrentIndex()];
            block->key.assign(key.data(), key.size());
        }
    }
    block->events.Append(text, eventFlags);
    if (block->id == 0)
        block->AssignId();
    block->dirty = true;

    bool flushNow = false;
    const int state = GetState();
    if (state == kRunning || state == kPaused)
    {
        if ((eventFlags & kEventFlagFlushImmediately) != 0)
            flushNow = true;
        else if ((eventFlags & kEventFlagStoreImmediately) != 0)
        {
            block->Write();
            if (block->events.size() == 1 && m_Listener != nullptr)
                m_Listener->OnBlockStarted(*block);
        }
        // A block whose timer a restart cleared before it fired arms it
        // again, so that Start resumes the timer.
        const bool rearm = m_FlushTimerArmed.load() == 0 && !block->timerFired.load();
        if ((!block->timerArmed || rearm) && !flushNow)
        {
            m_TimerToken.store(uint64_t(block->index) | (uint64_t(block->time) << 32));
            block->timerArmed = true;
            block->timerFired.store(false);
            m_FlushTimerArmed.store(1);
        }
    }
    else
        flushNow = GetPendingEvents() - m_DrainedInBatch == 1;

    if (uint32_t(block->events.size()) >= uint32_t(m_EventsPerBlock.load()) || flushNow)
    {
        m_FlushTimerArmed.store(0);
        FlushBlock(*block);
    }
}

void CloudEventHandler::FlushBlock(CloudDataBlock& block)
{
    if (block.index == GetCurrentIndex())
        m_CurrentIndex.store(kBlockCount);
    block.timerArmed = false;
    block.timerFired.store(false);
    if (block.dirty)
        block.Write();
    const int state = GetState();
    if ((state == kRunning || state == kPaused) && m_Listener != nullptr)
        m_Listener->OnBlockReady(block);
    if (!block.inDispatch)
        block.Reset();
}

void CloudEventHandler::Tick()
{
    if (GetState() != kRunning || m_FlushTimerArmed.load() == 0)
        return;
    const double now = GetCloudPlatform().SecondsSinceStartup();
    const uint64_t token = m_TimerToken.load();
    if (token != m_LastToken)
    {
        m_TimerStart = now;
        m_LastToken = token;
    }
    if (int64_t(now - m_TimerStart) < int64_t(m_FlushInterval))
        return;
    m_FlushTimerArmed.store(0);
    CloudDataBlock& block = m_Blocks[m_LastToken & 0xFFFF & (kBlockCount - 1)];
    block.timerFired.store(true);
    PostWork({WorkItem::kTimerFlush, uint32_t(block.index), 0, 0});
}

void CloudEventHandler::WriteCurrentBlock()
{
    const int current = GetCurrentIndex();
    if (current == kBlockCount)
        return;
    CloudDataBlock& block = m_Blocks[current];
    if (block.dirty && !block.events.empty())
        block.Write();
}

#pragma once
// The events of one cloud service and the data blocks that gather them.
// CloudEventHandler collects queued events on the service's worker into
// four reusable block slots, stores each block in a folder of its own under
// the archived events folder and hands it to its listener (the dispatcher).
// The main thread calls QueueEvent, Pause, Stop and Tick; everything else of
// the blocks runs on the worker, one job at a time.

#include "Runtime/Core/Utilities/QueltStr.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>
#include <string_view>
#include <vector>

class CloudEventHandler;
class CloudJobScheduler;

enum CloudEventFlags : uint32_t
{
    kEventFlagFlushImmediately = 1u << 0,
    kEventFlagStoreImmediately = 1u << 1,
};

// One event, shared by reference count (atomic); the creator holds the
// first reference. The text lives in the event's own allocation.
class CloudEvent
{
public:
    static CloudEvent* Create(const char* text, size_t length, uint32_t flags, const QueltStr& key = QueltStr());
    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();

    std::string_view GetText() const { return std::string_view(m_Text, m_Length); }
    const QueltStr& GetKey() const { return m_Key; }
    uint32_t GetFlags() const { return m_Flags; }
    CloudEventHandler* GetOwner() const { return m_Owner; }
    void SetOwner(CloudEventHandler* owner) { m_Owner = owner; }

private:
    CloudEvent() = default;
    ~CloudEvent() = default;

    QueltStr m_Key;
    uint32_t m_Flags = 0;
    CloudEventHandler* m_Owner = nullptr;
    std::atomic<int32_t> m_RefCount{1};
    size_t m_Length = 0;
    const char* m_Text = nullptr;
};

// The events of one block as the lines of its "e" file: one text and where
// each event's text lies in it, so that a block gathers, stores and drops
// its events without a heap block or a pass of its own per event.
class CloudBlockEvents
{
public:
    size_t size() const { return m_Entries.size() - m_First; }
    bool empty() const { return m_First == m_Entries.size(); }
    std::string_view Text(size_t i) const
    {
        const Entry& entry = m_Entries[m_First + i];
        return std::string_view(m_Lines.data() + entry.line + entry.prefix, entry.length);
    }
    uint32_t Flags(size_t i) const { return m_Entries[m_First + i].flags; }
    // The lines of the events held, as "e" stores them.
    std::string_view Lines() const;
    // The text must hold no line feed.
    void Append(std::string_view text, uint32_t flags);
    void RemoveFirst(size_t count);
    // Keeps the memory for the block's next events.
    void clear();

private:
    struct Entry
    {
        size_t line;
        size_t length;
        uint32_t prefix;
        uint32_t flags;
    };
    QueltStr m_Lines;
    std::vector<Entry> m_Entries;
    // Entries before it were removed; their lines stay until clear.
    size_t m_First = 0;
};

// One batch of events with its session header; on disk one folder holding
// "e" (the events, a line each), "s" (the header), "g" (the key) and "d"
// (sent, only its deletion outstanding).
class CloudDataBlock
{
public:
    CloudDataBlock() = default;
    ~CloudDataBlock() { Reset(); }
    CloudDataBlock(const CloudDataBlock&) = delete;
    CloudDataBlock& operator=(const CloudDataBlock&) = delete;

    // Empties name, header, key and events; keeps folder, owner and index.
    void Reset();
    // Time and sequence from the clock and the process-wide counter.
    void AssignId();

    // Writes the folder's files; false when nothing was written (the block
    // stays dirty then).
    bool Write();
    // Reads the block of that name through the caller's buffer.
    bool Load(const QueltStr& name, char* buffer, size_t bufferSize);
    bool IsDispatched(const QueltStr& name) const;
    void MarkDispatched(const QueltStr& name) const;
    // True when the folder is gone; the five deletion results say why not.
    bool DeleteFolder(const QueltStr& name);
    // Drops the first count events (marks the block dirty when some stay).
    void RemoveFirstEvents(size_t count);
    void AppendEvent(std::string_view text, uint32_t flags);

    QueltStr folder;
    QueltStr name;
    CloudEventHandler* owner = nullptr;
    QueltStr key;
    QueltStr header;
    CloudBlockEvents events;
    bool inUse = false;
    bool dirty = false;
    bool inDispatch = false;
    bool timerArmed = false;
    std::atomic<bool> timerFired{false};
    uint64_t id = 0;
    uint16_t index = 0;
    uint32_t time = 0;
    uint16_t sequence = 0;
    bool folderLocked = false;
    bool eventsFileDeleted = false;
    bool eventsFileLocked = false;
    bool sessionFileDeleted = false;
    bool sessionFileLocked = false;
};

class CloudBlockListener
{
public:
    virtual ~CloudBlockListener() = default;
    // The block's first event has been stored under its name.
    virtual void OnBlockStarted(CloudDataBlock& block) = 0;
    // The block is closed; the listener may take it (in dispatch).
    virtual void OnBlockReady(CloudDataBlock& block) = 0;
};

// One line of "e" as an event: "(flags)text" or the text alone; false for
// an empty line.
bool ParseEventLine(const char* line, size_t length, uint32_t& flags, std::string_view& text);
// The folder name of a block: "%llu.%08x" of the id and the header's hash.
QueltStr BlockFolderName(uint64_t id, const QueltStr& header);

class CloudEventHandler
{
public:
    enum State
    {
        kNotInitialized = 0,
        kRunning = 1,
        kPaused = 2,
        kStopped = 3,
    };
    static constexpr int kBlockCount = 4;

    CloudEventHandler() = default;
    ~CloudEventHandler() = default;
    CloudEventHandler(const CloudEventHandler&) = delete;
    CloudEventHandler& operator=(const CloudEventHandler&) = delete;

    bool Init(const QueltStr& folder, CloudJobScheduler* scheduler);
    bool Start(const QueltStr& sessionInfo, int eventsPerBlock, int flushIntervalSeconds);
    bool Pause(bool flush);
    bool Stop();
    // False outside running and paused, and for an event that cannot be
    // stored (its text holds a line feed); the caller keeps its reference.
    bool QueueEvent(CloudEvent* event);
    void Tick();
    // Shut-down; blocks stay as they are until the next Init.
    void SetNotInitialized() { m_State.store(kNotInitialized, std::memory_order_release); }
    // Shut-down of a service: the block being filled goes to disk, so that
    // no accepted event is lost. Worker (or with the worker stopped).
    void WriteCurrentBlock();

    void SetListener(CloudBlockListener* listener) { m_Listener = listener; }
    int GetState() const { return m_State.load(std::memory_order_acquire); }
    CloudDataBlock& GetBlock(int index) { return m_Blocks[index]; }
    int GetCurrentIndex() const { return m_CurrentIndex.load(std::memory_order_acquire); }
    int GetPendingEvents() const { return m_PendingEvents.load(std::memory_order_acquire); }
    // Events dropped because all four blocks were busy.
    uint64_t GetDroppedEvents() const { return m_DroppedEvents.load(std::memory_order_relaxed); }

    // Worker.
    void FlushBlock(CloudDataBlock& block);

private:
    // The handler's work on the worker, in the order it was asked for; one
    // job drains the list, so that a queued event costs no job of its own.
    // A queued event travels as a copy of its text and key in the list's
    // text: the worker never touches the event, whose memory and reference
    // count stay with the thread that made it.
    // Sixteen bytes: the main thread writes an item and a text per event.
    struct WorkItem
    {
        enum Kind : uint32_t
        {
            kAddEvent,
            kFlushCurrent,
            kTimerFlush,
        };
        Kind kind;
        // An event's flags; the block's index for a timer flush.
        uint32_t flags;
        // An event's text follows the previous event's key in the list's
        // text, its key right after it.
        uint32_t textLength;
        uint32_t keyLength;
    };
    // Guards the work list: held for a push or a swap only, so that it
    // spins instead of sleeping in the kernel on every collision.
    class WorkLock
    {
    public:
        void lock();
        void unlock() { m_Held.store(false, std::memory_order_release); }

    private:
        std::atomic<bool> m_Held{false};
    };

    void PostWork(const WorkItem& item);
    static void DrainJob(void* data);
    // text: an event's text and key in the drained text.
    void RunWork(const WorkItem& item, const char* text);
    void AddEventToBlock(std::string_view text, uint32_t flags, std::string_view key);
    bool AcquireFreeBlock();
    void DropEvent();
    bool IsAccepting() const
    {
        const int state = GetState();
        return state == kRunning || state == kPaused;
    }

    std::atomic<int> m_State{kNotInitialized};
    // Set by Start on the main thread while the worker may read them.
    std::atomic<int> m_EventsPerBlock{0};
    int m_FlushInterval = 0;
    std::mutex m_SessionLock;
    QueltStr m_SessionInfo;
    CloudJobScheduler* m_Scheduler = nullptr;
    CloudBlockListener* m_Listener = nullptr;
    CloudDataBlock m_Blocks[kBlockCount];
    std::atomic<int> m_CurrentIndex{kBlockCount};
    // Events of the batch being drained that the worker has already added;
    // pending events drop by the whole batch once it is done. Worker only.
    int m_DrainedInBatch = 0;
    std::atomic<int> m_FlushTimerArmed{0};
    std::atomic<uint64_t> m_TimerToken{0};
    uint64_t m_LastToken = 0;
    double m_TimerStart = 0.0;
    std::atomic<uint64_t> m_DroppedEvents{0};
    std::vector<WorkItem> m_Draining;
    QueltStr m_DrainingText;
    // What QueueEvent touches, side by side.
    WorkLock m_WorkLock;
    std::atomic<int> m_PendingEvents{0};
    bool m_DrainScheduled = false;
    std::vector<WorkItem> m_Work;
    QueltStr m_WorkText;
};

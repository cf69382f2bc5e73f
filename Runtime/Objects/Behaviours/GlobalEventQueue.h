#pragma once
// The global event queue: a mailbox of typed events (a 128-bit key and a
// payload of bytes) that any thread may post to and that the owner thread
// (the one that constructed it) delivers to the listeners of each key when
// it pumps. The queue never owns or destroys listeners.

#include "Runtime/Core/Allocator/MemoryLabels.h"
#include "Runtime/Core/Allocator/STLAllocator.h"
#include "Runtime/Core/Threads/AtomicPacketRing.h"
#include "Runtime/Core/Threads/Thread.h"

#include <cstdint>
#include <map>

// Two words, ordered by the first then the second. In memory and in packets
// the key is 16 bytes, first word first, each little-endian.
struct EventQueueKey
{
    uint64_t first;
    uint64_t second;

    bool operator<(const EventQueueKey& other) const
    {
        return first != other.first ? first < other.first : second < other.second;
    }
    bool operator==(const EventQueueKey& other) const { return first == other.first && second == other.second; }
};
static_assert(sizeof(EventQueueKey) == 16, "the key is stored as 16 bytes");

// What a listener implements. One link per listener, so a listener is in the
// table at most once at a time.
class EventQueueListener
{
public:
    virtual ~EventQueueListener() = default;
    // key: the 16-byte key; payload: valid only during the call.
    virtual void HandleEvent(const void* key, const void* payload) = 0;
    virtual void GetEventType(void* key) const = 0;
    // An object to install as the key's handler, or null.
    virtual EventQueueListener* GetHandler() { return nullptr; }

    EventQueueListener* m_Next = nullptr;
};

class IGlobalEventQueue
{
public:
    virtual ~IGlobalEventQueue() = default;
    virtual void AddListener(EventQueueListener* listener) = 0;
    virtual void RemoveListener(EventQueueListener* listener) = 0;
    // Returns false when the event was refused (logged).
    virtual bool PostEvent(const void* key, const void* payload, uint32_t size) = 0;
    virtual void SetHandler(EventQueueListener* handler) = 0;
};

// PostEvent may be called from any thread; everything else on the owner
// thread only (calls from other threads are refused with an error).
class GlobalEventQueue : public IGlobalEventQueue
{
public:
    enum
    {
        kReceiveBufferSize = 8212,
        kKeySize = 16,
        kMaxPayloadSize = kReceiveBufferSize - kKeySize
    };

    // ringSize: a power of two. postTimeoutSeconds bounds how long a poster on
    // another thread waits for room in a full ring before refusing the event.
    explicit GlobalEventQueue(uint32_t ringSize, MemLabelIdentifier label = kMemManager,
                              double postTimeoutSeconds = 5.0);
    ~GlobalEventQueue() override;
    GlobalEventQueue(const GlobalEventQueue&) = delete;
    GlobalEventQueue& operator=(const GlobalEventQueue&) = delete;

    void AddListener(EventQueueListener* listener) override;
    void RemoveListener(EventQueueListener* listener) override;
    bool PostEvent(const void* key, const void* payload, uint32_t size) override;
    void SetHandler(EventQueueListener* handler) override;

    // Owner thread: delivers every pending event, including those posted
    // while it runs. Does nothing when called from inside a delivery.
    void Pump();

    MemLabelIdentifier GetMemoryLabel() const { return m_Label; }

    static const EventQueueKey kAddListenerKey;
    static const EventQueueKey kRemoveListenerKey;
    static const EventQueueKey kConsoleLineKey;

private:
    struct Entry
    {
        EventQueueListener* first = nullptr;
        EventQueueListener* handler = nullptr;
    };
    typedef std::map<EventQueueKey, Entry, std::less<EventQueueKey>,
                     stl_allocator<std::pair<const EventQueueKey, Entry>, kMemManager, 16>>
        ListenerTable;

    // Listener-change events would carry raw pointers from any sender; they
    // are refused, and the owner's own calls are the only way to change the
    // table.
    class RefusedChangeListener : public EventQueueListener
    {
    public:
        RefusedChangeListener(const EventQueueKey& key, const char* what) : m_Key(key), m_What(what) {}
        void HandleEvent(const void*, const void*) override;
        void GetEventType(void* key) const override;

    private:
        EventQueueKey m_Key;
        const char* m_What;
    };
    class ConsoleLineListener : public EventQueueListener
    {
    public:
        void HandleEvent(const void*, const void* payload) override;
        void GetEventType(void* key) const override;
    };

    bool IsOwnerThread(const char* operation) const;
    void Deliver();

    // One spare zero byte after the buffer so that a text payload without its
    // terminator cannot be read past the end.
    alignas(16) uint8_t m_ReceiveBuffer[kReceiveBufferSize + 4];
    AtomicPacketRing m_Ring;
    ListenerTable m_Table;
    RefusedChangeListener m_AddListenerListener;
    RefusedChangeListener m_RemoveListenerListener;
    Thread::ThreadID m_OwnerThread;
    ConsoleLineListener m_ConsoleLineListener;
    MemLabelIdentifier m_Label;
    double m_PostTimeout;
    bool m_Delivering = false;
};

// The engine's one queue (Manager label, 4 MiB ring), made and destroyed on
// the main thread; null outside that window.
IGlobalEventQueue* GetGlobalEventQueue();
void CreateGlobalEventQueue();
void DestroyGlobalEventQueue();
// Per frame, from the player loop.
void PumpGlobalEventQueue();

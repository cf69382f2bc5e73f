/*
 * Carries events from any posting thread to the thread that built the queue. PostEvent packs the
 * key and payload into one ring packet. Deliver, reached through Pump or through an owner-thread
 * post that finds the ring full, pops packets one by one into m_ReceiveBuffer and calls the chain
 * stored under the key, then its handler. Listener calls are refused off the owner thread, so the
 * table goes without a lock and the ring is what threads share. The free functions at the end hold
 * one shared instance, which must be created before a pump has any effect.
 */
#include "Runtime/Objects/Behaviours/GlobalEventQueue.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

// Keys are copied to and from their 16-byte form as two native words.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the stored key form is little-endian");

const EventQueueKey GlobalEventQueue::kAddListenerKey = {0x19d736400584b24bull, 0x98b9efbe26d3f3c9ull};
const EventQueueKey GlobalEventQueue::kRemoveListenerKey = {0x8d4a317c4f577f4aull, 0x851d6e457566a905ull};
const EventQueueKey GlobalEventQueue::kConsoleLineKey = {0x8f0d898251731644ull, 0x904c3f1d04bab17cull};

// The payload is left unread, so a pointer it carries is neither followed nor registered. The one
// effect is a log line such as "Add-listener event ignored".
void GlobalEventQueue::RefusedChangeListener::HandleEvent(const void*, const void*)
{
    char message[192];
    std::snprintf(message, sizeof(message),
                  "%s event ignored: listeners change only through the queue's own calls on its owner thread.", m_What);
    ErrorString(message);
}

void GlobalEventQueue::RefusedChangeListener::GetEventType(void* key) const
{
    std::memcpy(key, &m_Key, sizeof(m_Key));
}

void GlobalEventQueue::ConsoleLineListener::HandleEvent(const void*, const void* payload)
{
    // The text is an argument and not the format, so a percent sign in it prints as it stands.
    printf_console("%s\n", static_cast<const char*>(payload));
}

void GlobalEventQueue::ConsoleLineListener::GetEventType(void* key) const
{
    std::memcpy(key, &kConsoleLineKey, sizeof(kConsoleLineKey));
}

GlobalEventQueue::GlobalEventQueue(uint32_t ringSize, MemLabelIdentifier label, double postTimeoutSeconds)
    : m_Ring(ringSize), m_AddListenerListener(kAddListenerKey, "Add-listener"),
      m_RemoveListenerListener(kRemoveListenerKey, "Remove-listener"), m_OwnerThread(Thread::GetCurrentThreadID()),
      m_Label(label), m_PostTimeout(postTimeoutSeconds)
{
    std::memset(m_ReceiveBuffer, 0, sizeof(m_ReceiveBuffer));
    AddListener(&m_AddListenerListener);
    AddListener(&m_RemoveListenerListener);
    AddListener(&m_ConsoleLineListener);
}

GlobalEventQueue::~GlobalEventQueue()
{
    RemoveListener(&m_AddListenerListener);
    RemoveListener(&m_RemoveListenerListener);
    RemoveListener(&m_ConsoleLineListener);
    m_Table.clear();
}

bool GlobalEventQueue::IsOwnerThread(const char* operation) const
{
    if (Thread::EqualsCurrentThreadID(m_OwnerThread))
        return true;
    char message[160];
    std::snprintf(message, sizeof(message),
                  "GlobalEventQueue::%s refused: it may only be called on the queue's owner thread.", operation);
    ErrorString(message);
    return false;
}

void GlobalEventQueue::AddListener(EventQueueListener* listener)
{
    if (!listener || !IsOwnerThread("AddListener"))
        return;
    EventQueueKey key;
    // GetEventType has to give the same key for as long as the listener is registered, since
    // RemoveListener searches that key's chain alone.
    listener->GetEventType(&key);
    Entry& entry = m_Table[key];
    // Registering twice would make the list loop through the one link.
    for (EventQueueListener** link = &entry.first; *link; link = &(*link)->m_Next)
    {
        // With a chain of B, A, adding A again first unlinks it, leaving B, and then puts it at
        // the head, giving A, B.
        if (*link == listener)
        {
            *link = listener->m_Next;
            break;
        }
    }
    listener->m_Next = entry.first;
    entry.first = listener;
    // The handler is filed under the key it reports itself, which need not be the listener's. A
    // null leaves an earlier handler in place.
    if (EventQueueListener* handler = listener->GetHandler())
        SetHandler(handler);
}

// Works on the address of the pointer that leads to the listener, so removing the head needs no
// special case. The entry and its handler stay, even when the chain becomes empty.
void GlobalEventQueue::RemoveListener(EventQueueListener* listener)
{
    if (!listener || !IsOwnerThread("RemoveListener"))
        return;
    EventQueueKey key;
    listener->GetEventType(&key);
    ListenerTable::iterator it = m_Table.find(key);
    if (it != m_Table.end())
    {
        for (EventQueueListener** link = &it->second.first; *link; link = &(*link)->m_Next)
        {
            if (*link == listener)
            {
                *link = listener->m_Next;
                break;
            }
        }
    }
    listener->m_Next = nullptr;
}

void GlobalEventQueue::SetHandler(EventQueueListener* handler)
{
    if (!handler || !IsOwnerThread("SetHandler"))
        return;
    EventQueueKey key;
    handler->GetEventType(&key);
    m_Table[key].handler = handler;
}

bool GlobalEventQueue::PostEvent(const void* key, const void* payload, uint32_t size)
{
    char message[192];
    if (!key || (size > 0 && !payload))
    {
        ErrorString("GlobalEventQueue::PostEvent refused: missing key or payload.");
        return false;
    }
    // The pump copies key and payload into a fixed buffer; anything larger
    // would overrun it.
    if (size > kMaxPayloadSize)
    {
        std::snprintf(message, sizeof(message),
                      "GlobalEventQueue::PostEvent refused a payload of %u bytes: at most %u bytes fit.", size,
                      unsigned(kMaxPayloadSize));
        ErrorString(message);
        return false;
    }
    // The size is at most 8196 here, so the sum cannot wrap. A 5-byte payload gives a length of
    // 21, rounded up to 24, and 4 more make 28 bytes to compare with the ring.
    const uint32_t length = kKeySize + size;
    // A packet the ring can never hold would wait for room for ever.
    if (4u + ((length + 3u) & ~3u) >= m_Ring.GetSize())
    {
        std::snprintf(message, sizeof(message),
                      "GlobalEventQueue::PostEvent refused an event of %u bytes: the %u-byte ring can never hold it.",
                      length, m_Ring.GetSize());
        ErrorString(message);
        return false;
    }

    void* header = m_Ring.Reserve(length);
    if (!header)
    {
        if (Thread::EqualsCurrentThreadID(m_OwnerThread))
        {
            // Draining from inside a delivery would overwrite the receive
            // buffer holding the event being delivered.
            if (m_Delivering)
            {
                ErrorString("GlobalEventQueue::PostEvent refused an event: the ring is full and the owner thread is "
                            "delivering events.");
                return false;
            }
            // One drain may not be enough, as other threads can take the room again before Reserve
            // runs. On this path listeners run inside PostEvent, before the new event is queued.
            while (!header)
            {
                Deliver();
                header = m_Ring.Reserve(length);
            }
        }
        else
        {
            // The owner may itself be waiting for this thread; give up after
            // a bound instead of spinning for ever.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(m_PostTimeout);
            while (!header)
            {
                if (std::chrono::steady_clock::now() >= deadline)
                {
                    ErrorString("GlobalEventQueue::PostEvent refused an event: the ring stayed full.");
                    return false;
                }
                std::this_thread::yield();
                header = m_Ring.Reserve(length);
            }
        }
    }
    // The key takes bytes 0 to 15 and the payload starts at 16, the layout Deliver splits again.
    // Listeners are not told the size, so poster and listener of a key must agree on the payload's
    // form.
    m_Ring.WriteAt(header, key, 0, kKeySize);
    m_Ring.Commit(header, payload, kKeySize, size);
    return true;
}

void GlobalEventQueue::Pump()
{
    // The owner check comes first, so m_Delivering is not read on a foreign thread and can be a
    // plain bool.
    if (!IsOwnerThread("Pump") || m_Delivering)
        return;
    Deliver();
}

void GlobalEventQueue::Deliver()
{
    m_Delivering = true;
    const uint8_t* payload = m_ReceiveBuffer + kKeySize;
    while (m_Ring.Pop(m_ReceiveBuffer, kReceiveBufferSize))
    {
        EventQueueKey key;
        std::memcpy(&key, m_ReceiveBuffer, sizeof(key));
        // Entries are never erased while the queue lives, so the iterator
        // survives listeners adding keys.
        ListenerTable::iterator it = m_Table.find(key);
        // An event whose key has no entry is dropped without a log line.
        if (it == m_Table.end())
            continue;
        for (EventQueueListener* listener = it->second.first; listener;)
        {
            listener->HandleEvent(&key, payload);
            listener = listener->m_Next;
        }
        // Read after the chain has run, so a handler set by one of those listeners already gets
        // this event.
        if (EventQueueListener* handler = it->second.handler)
            handler->HandleEvent(&key, payload);
    }
    m_Delivering = false;
}

static GlobalEventQueue* gGlobalEventQueue = nullptr;

IGlobalEventQueue* GetGlobalEventQueue()
{
    return gGlobalEventQueue;
}

void CreateGlobalEventQueue()
{
    // The calling thread becomes the owner, so pumping and destroying belong to it as well. A
    // second call keeps the existing queue.
    if (!gGlobalEventQueue)
        gGlobalEventQueue = QUELT_NEW(GlobalEventQueue, kMemManager)(0x400000u, kMemManager);
}

void DestroyGlobalEventQueue()
{
    if (gGlobalEventQueue)
        QUELT_DELETE(gGlobalEventQueue, gGlobalEventQueue->GetMemoryLabel());
    gGlobalEventQueue = nullptr;
}

void PumpGlobalEventQueue()
{
    if (gGlobalEventQueue)
        gGlobalEventQueue->Pump();
}

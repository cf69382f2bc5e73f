/*
 * Holds the copying and ownership rules of event records and the global queue they wait in. Each
 * record owns its command name, so copying a record into the queue or popping one out duplicates
 * the text. Producers call Init before filling a record, QueueEvent appends a copy, and consumers
 * take the oldest with PopEvent or work on records in place. The queue itself lives in a static
 * holder with its own create and destroy entries.
 */
#include "Runtime/Platform/Windows/Input/InputEvent.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/StaticObjectHolder.h"

#include <cstring>

namespace
{
// The GUI and scripts store any type; these two never wait in the queue.
constexpr int64_t kRefusedType = 16;

char* CopyName(const char* name)
{
    // Null stays null, so no name remains distinct from an empty one, which still gets a one-byte
    // copy.
    if (name == nullptr)
        return nullptr;
    const size_t size = std::strlen(name) + 1;
    char* copy = static_cast<char*>(QUELT_MALLOC(kMemInput, size));
    std::memcpy(copy, name, size);
    return copy;
}

void FreeName(char*& name)
{
    if (name != nullptr)
        QUELT_FREE(kMemInput, name);
    // Clearing the caller's pointer makes a second call harmless, as when Init is followed by the
    // destructor.
    name = nullptr;
}

StaticObjectHolder<InputEventQueue> gGUIEventManager(kMemInput, "GUIEventManager", "InputEventQueue");
} // namespace

InputEvent::InputEvent(const InputEvent& other)
    : m_Type(other.m_Type), m_Button(other.m_Button), m_Modifiers(other.m_Modifiers), m_Pressure(other.m_Pressure),
      m_ClickCount(other.m_ClickCount), m_Character(other.m_Character), m_KeyCode(other.m_KeyCode),
      m_DisplayIndex(other.m_DisplayIndex), m_CommandName(CopyName(other.m_CommandName))
{
    m_MousePosition[0] = other.m_MousePosition[0];
    m_MousePosition[1] = other.m_MousePosition[1];
    m_Delta[0] = other.m_Delta[0];
    m_Delta[1] = other.m_Delta[1];
}

InputEvent& InputEvent::operator=(const InputEvent& other)
{
    if (this == &other)
        return *this;
    char* name = CopyName(other.m_CommandName);
    FreeName(m_CommandName);
    m_Type = other.m_Type;
    m_MousePosition[0] = other.m_MousePosition[0];
    m_MousePosition[1] = other.m_MousePosition[1];
    m_Delta[0] = other.m_Delta[0];
    m_Delta[1] = other.m_Delta[1];
    m_Button = other.m_Button;
    m_Modifiers = other.m_Modifiers;
    m_Pressure = other.m_Pressure;
    m_ClickCount = other.m_ClickCount;
    m_Character = other.m_Character;
    m_KeyCode = other.m_KeyCode;
    m_DisplayIndex = other.m_DisplayIndex;
    m_CommandName = name;
    return *this;
}

InputEvent::~InputEvent()
{
    FreeName(m_CommandName);
}

void InputEvent::Init(int displayIndex)
{
    // This needs a pointer that is null or owned; the constructor sets it to null even though it
    // leaves the other fields unset.
    FreeName(m_CommandName);
    m_Type = kIgnore;
    m_MousePosition[0] = m_MousePosition[1] = 0.0f;
    m_Delta[0] = m_Delta[1] = 0.0f;
    m_Button = 0;
    m_Modifiers = 0;
    m_Pressure = 0.0f;
    m_ClickCount = 0;
    m_Character = 0;
    m_KeyCode = 0;
    m_DisplayIndex = displayIndex;
}

void InputEvent::SetCommandName(const char* name)
{
    // Copying before freeing lets the caller pass this event's own GetCommandName().
    char* copy = CopyName(name);
    FreeName(m_CommandName);
    m_CommandName = copy;
}

void InputEventQueue::QueueEvent(const InputEvent& event)
{
    if (event.m_Type == InputEvent::kIgnore || event.m_Type == kRefusedType)
        return;
    m_Events.push_back(event);
}

bool InputEventQueue::PopEvent(InputEvent& event)
{
    if (m_Events.empty())
        return false;
    // Assignment copies the name and frees the one the record held; the front must stay in the
    // queue until that is done.
    event = m_Events.front();
    m_Events.pop_front();
    return true;
}

// Searches from the back, so the newest match wins. The pointer refers to the queued record
// itself: edits change what PopEvent later returns, and removing that event or clearing the queue
// leaves it dangling.
InputEvent* InputEventQueue::FindLastEventForDisplay(int displayIndex)
{
    for (auto it = m_Events.rbegin(); it != m_Events.rend(); ++it)
        if (it->m_DisplayIndex == displayIndex)
            return &*it;
    return nullptr;
}

void InputEventQueue::RemoveEvent(int index)
{
    // The index must be from 0 to the count minus 1; a loop that removes while counting upward
    // must not advance after a removal.
    m_Events.erase(m_Events.begin() + index);
}

void InputEventQueue::Clear()
{
    // Swapping with an empty queue gives the blocks back as well.
    std::deque<InputEvent>().swap(m_Events);
}

InputEventQueue& GetInputEventQueue()
{
    return gGUIEventManager.Get();
}

void CreateInputEventQueue()
{
    gGUIEventManager.Get();
}

void DestroyInputEventQueue()
{
    // Get would create the queue on first use, so the check avoids building one just to empty it.
    if (gGUIEventManager.IsCreated())
        gGUIEventManager.Get().Clear();
    gGUIEventManager.Cleanup();
}

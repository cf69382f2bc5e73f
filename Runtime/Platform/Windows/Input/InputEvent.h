#pragma once
// InputEvent: one discrete input event (a button went down at a position, a
// key was typed, the wheel turned), the one record every producer and
// consumer of events shares. InputEventQueue: the global queue in which the
// events of one frame wait until the GUI, scripts or the end of the frame
// take them. Main thread only; nothing is locked.

#include <cstddef>
#include <cstdint>
#include <deque>

struct InputEvent
{
    enum Type : int64_t
    {
        kMouseDown = 0,
        kMouseUp = 1,
        kMouseMove = 2,
        kMouseDrag = 3,
        kKeyDown = 4,
        kKeyUp = 5,
        kScrollWheel = 6,
        kRepaint = 7,
        kLayout = 8,
        kIgnore = 11,
        kUsed = 12,
    };

    enum Modifiers : uint32_t
    {
        kShift = 0x01,
        kControl = 0x02,
        kAlt = 0x04,
        kCommand = 0x08,
        kCapsLock = 0x20,
        kFunctionKey = 0x40,
    };

    int64_t m_Type;
    float m_MousePosition[2];
    float m_Delta[2];
    int32_t m_Button;
    uint32_t m_Modifiers;
    float m_Pressure;
    int32_t m_ClickCount;
    uint16_t m_Character;
    uint16_t m_KeyCode;
    int32_t m_DisplayIndex;
    // Owned: copies get their own bytes, assignment frees the old ones.
    char* m_CommandName;

    // Fields are left as they come; producers call Init first.
    InputEvent() : m_CommandName(nullptr) {}
    InputEvent(const InputEvent& other);
    InputEvent& operator=(const InputEvent& other);
    ~InputEvent();

    // Type kIgnore on the display, every other field 0, no command name.
    void Init(int displayIndex);
    // Replaces the command name with a copy of the text (null: none).
    void SetCommandName(const char* name);
    const char* GetCommandName() const { return m_CommandName; }
};

// The queue holds its own copies, oldest first.
class InputEventQueue
{
public:
    InputEventQueue() = default;
    InputEventQueue(const InputEventQueue&) = delete;
    InputEventQueue& operator=(const InputEventQueue&) = delete;

    // Drops events of types 11 and 16; otherwise appends a copy.
    void QueueEvent(const InputEvent& event);
    // False on an empty queue, the record untouched; otherwise the oldest
    // event is assigned to the record and removed.
    bool PopEvent(InputEvent& event);
    int GetEventCount() const { return int(m_Events.size()); }
    // The caller keeps the index below the count.
    InputEvent& GetEvent(int index) { return m_Events[size_t(index)]; }
    // The newest event of the display, or null.
    InputEvent* FindLastEventForDisplay(int displayIndex);
    // Later events move up by one.
    void RemoveEvent(int index);
    // Every event destroyed and the storage released; the queue stays usable.
    void Clear();

private:
    std::deque<InputEvent> m_Events;
};

// The one queue, created by the static start-up pass (or on first use).
InputEventQueue& GetInputEventQueue();
// The start-up and clean-up entries of the queue's holder.
void CreateInputEventQueue();
void DestroyInputEventQueue();

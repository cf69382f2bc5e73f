/*
 * Keeps one display's GUI state while scripts run: the current event, control IDs, focus, names
 * and tooltips. SetEvent or SetNativeEvent supplies the event, then BeginScriptPass and
 * EndScriptPass bracket each script's calls. In between, controls ask for IDs in call order and
 * for the event type as it applies to them. The hot control and the ID counter live in the shared
 * state. During a key-down pass the ID calls also note the focusable neighbours, from which
 * FindNextKeyboardControl later picks.
 */
#include "Runtime/IMGUI/GUIState.h"

#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/Platform/Windows/Input/InputEvent.h"

GUIDisplayState::GUIDisplayState(int index, GUISharedControlState& sharedState)
    : shared(&sharedState), m_Event(new InputEvent()), displayIndex(index)
{
    m_Event->Init(index);
}

// A record taken over by SetNativeEvent belongs to the caller and is left alone.
GUIDisplayState::~GUIDisplayState()
{
    if (ownsEvent)
        delete m_Event;
}

namespace
{
void (*gMakeEventCurrent)(int display) = nullptr;
}

void SetGUIMakeEventCurrentHook(void (*hook)(int display))
{
    gMakeEventCurrent = hook;
}

// Copies into whatever record m_Event points at, so after SetNativeEvent the caller's own record
// is overwritten. The hook runs first, even when the event is already the current one.
void GUIDisplayState::SetEvent(const InputEvent& event)
{
    if (gMakeEventCurrent != nullptr)
        gMakeEventCurrent(displayIndex);
    if (&event != m_Event)
        *m_Event = event;
}

// Points the state at the caller's record without owning it. Pass null before that record is
// freed: the copy is read from it.
void GUIDisplayState::SetNativeEvent(InputEvent* event)
{
    if (event == m_Event)
        return;
    if (event == nullptr)
    {
        // The record pointed at goes away: keep a copy of our own.
        if (!ownsEvent)
        {
            m_Event = new InputEvent(*m_Event);
            ownsEvent = true;
        }
        return;
    }
    if (ownsEvent)
        delete m_Event;
    ownsEvent = false;
    m_Event = event;
}

// Every script starts with white colours, enabled, unchanged and at depth 1, whatever the previous
// one left. A null list is allowed. Each call needs its EndScriptPass, or guiDepth stays too high.
void GUIDisplayState::BeginScriptPass(GUIControlIDList* list)
{
    controlIDList = list;
    color = backgroundColor = contentColor = ColorRGBAf(1, 1, 1, 1);
    enabled = 1;
    changed = 0;
    depth = 1;
    if (list != nullptr)
        list->BeginOnGUI();
    ++guiDepth;
}

void GUIDisplayState::EndScriptPass()
{
    // A name or tooltip nobody took must not carry over to the next script.
    nextControlName.reset();
    m_MouseTooltip.reset();
    m_KeyboardTooltip.reset();
    --guiDepth;
    controlIDList = nullptr;
}

// Finds the control's ID by searching for its hint from the read position onwards, never
// backwards. With hints 10, 20, 30, asking for 20 moves the position to 2; asking for 10 then
// misses and gets a new ID, and in a layout pass entry 30 is dropped first. IDs thus stay stable
// only while controls are asked for in the same order.
int GUIDisplayState::GetControlIDSlow(int hint, int focusType)
{
    GUIControlIDList* list = controlIDList;
    // Without a list nothing is remembered, so every call gives a new ID.
    if (list == nullptr)
        return int(shared->controlIDCounter++);
    const bool focusable = focusType != 0 && focusType != 2;
    // Returns before the list is touched, so a used event neither moves the read position nor
    // takes the pending name.
    if (m_Event->m_Type == InputEvent::kUsed)
        return -1;
    int id = 0;
    const int count = int(list->entries.size());
    const GUIControlIDEntry* entries = list->entries.data();
    for (int i = list->readPosition; i < count; ++i)
        if (entries[i].hint == hint)
        {
            list->readPosition = i + 1;
            id = entries[i].id;
            break;
        }
    if (id == 0)
    {
        // Entries after the read position can no longer match in this pass;
        // dropping them on a layout miss keeps hints that change every frame
        // from growing the list without end.
        if (m_Event->m_Type == InputEvent::kLayout && list->readPosition < count)
            list->entries.resize(size_t(list->readPosition));
        id = int(shared->controlIDCounter++);
        list->entries.push_back(GUIControlIDEntry{hint, id, focusable, {-1, -1, -1, -1}});
        list->readPosition = int(list->entries.size());
    }
    // Notes the tab neighbours. focusWalk is 1 until the keyboard control is met, 2 while its
    // successor is wanted and 3 after that. With focusable IDs 5, 6, 7 and keyboard control 6,
    // first and previous become 5, next and last become 7.
    if (m_Event->m_Type == InputEvent::kKeyDown && enabled && focusable)
    {
        if (list->focusWalk == 1)
        {
            if (list->firstFocusable == -1)
                list->firstFocusable = id;
            if (id == keyboardControl)
            {
                list->focusWalk = 2;
                list->holdsKeyboardControl = true;
            }
            else
                list->previousFocusable = id;
        }
        else if (list->focusWalk == 2)
        {
            list->nextFocusable = id;
            list->focusWalk = 3;
        }
        list->lastFocusable = id;
    }
    // Focus type 2 does not take the pending name; it waits for the following control.
    if (focusType != 2 && nextControlName)
        NameControl(id);
    return id;
}

int GUIDisplayState::GetControlIDWithRect(int hint, int focusType, const Rectf& rect)
{
    const int id = GetControlID(hint, focusType);
    const bool focusable = focusType != 0 && focusType != 2;
    GUIControlIDList* list = controlIDList;
    if (list != nullptr && focusable && m_Event->m_Type != InputEvent::kLayout &&
        m_Event->m_Type != InputEvent::kUsed && list->readPosition > 0 &&
        list->readPosition <= int(list->entries.size()))
    {
        // The ID lookup leaves the read position one past the entry it matched or added, so this
        // is the control's own entry.
        GUIControlIDEntry& e = list->entries[size_t(list->readPosition - 1)];
        e.rect[0] = rect.x;
        e.rect[1] = rect.y;
        e.rect[2] = rect.width;
        e.rect[3] = rect.height;
    }
    return id;
}

// Needs a pending name, which it consumes.
void GUIDisplayState::NameControl(int id)
{
    if (namedControls == nullptr)
        namedControls = new GUINamedControls();
    // An ID keeps only its latest name, so older ones for it are removed first.
    for (auto it = namedControls->begin(); it != namedControls->end();)
        it = it->second.controlID == id ? namedControls->erase(it) : std::next(it);
    // -1 stands for a control outside any window.
    const int window =
        windowList != nullptr && windowList->currentWindow != nullptr ? windowList->currentWindow->id : -1;
    (*namedControls)[*nextControlName] = GUINamedControl{id, window};
    nextControlName.reset();
}

int GUIDisplayState::GetEventType(const InputEvent& event) const
{
    const int type = int(event.m_Type);
    // A disabled GUI still lays out and paints; everything else but a used event is hidden from
    // it.
    if (!enabled)
        return type == InputEvent::kRepaint || type == InputEvent::kLayout || type == InputEvent::kUsed
                   ? type
                   : int(InputEvent::kIgnore);
    // With the clip off, these types are ignored, while others such as mouse move (2) and key down
    // (4) still pass.
    if (clip.GetEnabled() == 0 && (type == 0 || type == 1 || type == 9 || type == 10 || type == 16))
        return InputEvent::kIgnore;
    return type;
}

// With no hot control the general rule applies. Otherwise the hot control gets mouse events even
// outside the clip: if 12 is hot, a release outside reaches 12, while 13 sees it as ignored. Keys
// and the scroll wheel also reach the keyboard control there.
int GUIDisplayState::GetEventTypeForControl(const InputEvent& event, int id) const
{
    const int hot = shared->hotControl;
    if (hot == 0)
        return GetEventType(event);
    const int type = int(event.m_Type);
    const bool inside = clip.GetEnabled() != 0;
    switch (type)
    {
    case InputEvent::kMouseDown:
    case InputEvent::kMouseUp:
    case InputEvent::kMouseMove:
    case InputEvent::kMouseDrag:
        return enabled && (inside || hot == id) ? type : int(InputEvent::kIgnore);
    case InputEvent::kKeyDown:
    case InputEvent::kKeyUp:
    case InputEvent::kScrollWheel:
        return enabled && (inside || hot == id || keyboardControl == id) ? type : int(InputEvent::kIgnore);
    default:
        return type;
    }
}

void GUIDisplayState::SetNextControlName(const std::string& name)
{
    nextControlName.reset(new std::string(name));
}

std::string GUIDisplayState::GetNameOfFocusedControl() const
{
    if (namedControls != nullptr)
        for (const auto& named : *namedControls)
            if (named.second.controlID == keyboardControl)
                return named.first;
    return std::string();
}

void GUIDisplayState::FocusControl(const std::string& name)
{
    // The map exists only once a control has been named; the placeholder iterator is never
    // compared, because the null check comes first.
    const auto it = namedControls != nullptr ? namedControls->find(name) : GUINamedControls::iterator();
    if (namedControls != nullptr && it != namedControls->end())
    {
        keyboardControl = it->second.controlID;
        FocusWindow(it->second.windowID);
    }
    else
    {
        // An unknown name takes the focus away from both the control and the window.
        keyboardControl = 0;
        FocusWindow(-1);
    }
}

void GUIDisplayState::SetMouseTooltip(const std::u16string& text)
{
    m_MouseTooltip.reset(new std::u16string(text));
}

void GUIDisplayState::SetKeyboardTooltip(const std::u16string& text)
{
    m_KeyboardTooltip.reset(new std::u16string(text));
}

// Picks the control that tab moves to, from the neighbours noted in the lists; 0 means nothing can
// take the focus. A neighbour in the holder's own list wins over other lists.
int FindNextKeyboardControl(const std::vector<GUIControlIDList*>& lists, bool forward)
{
    const int n = int(lists.size());
    if (n == 0)
        return 0;
    int holder = -1;
    for (int i = 0; i < n && holder < 0; ++i)
        if (lists[size_t(i)]->holdsKeyboardControl)
            holder = i;
    if (forward)
    {
        if (holder >= 0 && lists[size_t(holder)]->nextFocusable != -1)
            return lists[size_t(holder)]->nextFocusable;
        for (int k = 0; k < n; ++k)
        {
            // Starts after the holder and wraps round to end at the holder itself: with three
            // lists and holder 1 the order is 2, 0, 1.
            const int i = holder >= 0 ? (holder + 1 + k) % n : k;
            if (lists[size_t(i)]->firstFocusable != -1)
                return lists[size_t(i)]->firstFocusable;
        }
        return 0;
    }
    if (holder >= 0 && lists[size_t(holder)]->previousFocusable != -1)
        return lists[size_t(holder)]->previousFocusable;
    for (int k = 0; k < n; ++k)
    {
        // The second remainder keeps the index from going negative: with three lists and holder 0
        // the order is 2, 1, 0. Without a holder the search starts at the last list.
        const int i = holder >= 0 ? ((holder - 1 - k) % n + n) % n : n - 1 - k;
        if (lists[size_t(i)]->lastFocusable != -1)
            return lists[size_t(i)]->lastFocusable;
    }
    return 0;
}

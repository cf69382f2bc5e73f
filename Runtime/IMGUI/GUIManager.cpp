/*
 * Delivers input and repaint events to the GUI scripts of each display. ProcessInputEvents feeds
 * queued events to DoGUIEvent and removes the used ones, while RepaintDisplay sends it a repaint
 * made from the display's last event. DoGUIEvent moves the display's kept slot into its state,
 * runs a layout pass to learn each script's depth, runs the real event in depth order and moves
 * the slot back. A stack of display numbers tells nested code which display is being served.
 */
#include "Runtime/IMGUI/GUIManager.h"

#include "Runtime/GfxDevice/ScreenManager.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Platform/Windows/Input/InputEvent.h"
#include "Runtime/Platform/Windows/Input/InputManager.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Player/UserAuthorization.h"

#include <algorithm>

namespace
{
// Not owned: SetGUIDispatcher only stores the pointer, so whoever installs a dispatcher must
// replace it here before deleting it.
GUIDispatcher* gDispatcher = nullptr;
// Displays of the dispatches in progress, innermost last.
const int kDisplayStackSize = 128;
int gDisplayStack[kDisplayStackSize];
int gDisplayTop = -1;

bool BehaviourDoGUI(ListNode<MonoBehaviour>& node, int layoutFlag, int skinMode, int display)
{
    return node.GetData()->DoGUI(layoutFlag, skinMode, display);
}
GUIControlIDList* BehaviourControlIDs(ListNode<MonoBehaviour>& node)
{
    return node.GetData()->GetOrCreateGUIState();
}
bool BehaviourUsesLayout(ListNode<MonoBehaviour>& node)
{
    return node.GetData()->GetUseGUILayout();
}
int BehaviourDisplayMask(ListNode<MonoBehaviour>& node)
{
    return node.GetData()->GetGUITargetDisplays();
}

ListNode<MonoBehaviour>* UserAuthorizationDialogNode()
{
    Quelt::Component* dialog = GetUserAuthorization().UpdateDialog();
    return dialog != nullptr ? &static_cast<MonoBehaviour*>(dialog)->GetGUINode() : nullptr;
}

// Numbers outside the range count as display 0, so callers can index with the result.
int ClampDisplay(int display)
{
    return display >= 0 && display < kGUIDisplayCount ? display : 0;
}
} // namespace

GUIDispatcher* GetGUIDispatcher()
{
    return gDispatcher;
}

void SetGUIDispatcher(GUIDispatcher* dispatcher)
{
    gDispatcher = dispatcher;
}

int GetCurrentGUIDisplay()
{
    return gDisplayTop >= 0 ? gDisplayStack[gDisplayTop] : 0;
}

// Needs an installed dispatcher, as the pointer is used without a check.
GUIDisplayState& GetGUIDisplayState(int display)
{
    return gDispatcher->GetDisplayState(ClampDisplay(display));
}

GUIDisplayState& GetCurrentGUIDisplayState()
{
    return GetGUIDisplayState(GetCurrentGUIDisplay());
}

GUIDispatcher::GUIDispatcher()
    : m_Operations{&BehaviourDoGUI, &BehaviourControlIDs, &BehaviourUsesLayout, &BehaviourDisplayMask},
      m_DialogSource(&UserAuthorizationDialogNode)
{
    // The states share m_Shared. The last events are initialised here so that a display can be
    // repainted before any input has arrived for it.
    for (int d = 0; d < kGUIDisplayCount; ++d)
    {
        m_States[d] = new GUIDisplayState(d, m_Shared);
        m_LastEvents[d] = new InputEvent();
        m_LastEvents[d]->Init(d);
    }
}

GUIDispatcher::~GUIDispatcher()
{
    m_Scripts.clear();
    for (int d = 0; d < kGUIDisplayCount; ++d)
    {
        delete m_States[d];
        delete m_LastEvents[d];
        // Between events the window list and the named controls belong to the slot, not to the
        // state, so they are freed here.
        delete m_Slots[d].windowList;
        delete m_Slots[d].namedControls;
    }
}

// Moves the two lists rather than sharing them: the slot's pointers are cleared so that they have
// one owner during the event. StoreSlot is the reverse and must run on the way out, or the display
// loses its windows.
void GUIDispatcher::LoadSlot(GUIDisplayState& state, int d)
{
    Slot& slot = m_Slots[d];
    state.keyboardControl = slot.keyboardControl;
    state.keyboardFocusActive = slot.keyboardFocusActive;
    state.windowList = slot.windowList;
    state.namedControls = slot.namedControls;
    slot.windowList = nullptr;
    slot.namedControls = nullptr;
}

void GUIDispatcher::StoreSlot(GUIDisplayState& state, int d)
{
    Slot& slot = m_Slots[d];
    slot.keyboardControl = state.keyboardControl;
    slot.keyboardFocusActive = state.keyboardFocusActive;
    slot.windowList = state.windowList;
    slot.namedControls = state.namedControls;
    state.windowList = nullptr;
    state.namedControls = nullptr;
    if (slot.windowList != nullptr)
        slot.windowList->ReleaseManagedReferences();
}

void GUIDispatcher::DoGUIEvent(InputEvent& event, bool processEvent)
{
    // Eight displays: an event for any other is not the GUI's.
    if (gDisplayTop + 1 >= kDisplayStackSize || event.m_DisplayIndex < 0 || event.m_DisplayIndex >= kGUIDisplayCount)
        return;
    const int d = event.m_DisplayIndex;
    const int mask = 1 << d;
    GUIDisplayState& state = *m_States[d];
    // The scripts work on the state's event; only its type is copied back to the caller's at the
    // end.
    state.SetEvent(event);
    gDisplayStack[++gDisplayTop] = d;
    LoadSlot(state, d);
    state.pixelsPerPoint = 1.0f;
    InputEvent& e = state.GetEvent();
    ListNode<MonoBehaviour>* dialog = m_DialogSource != nullptr ? m_DialogSource() : nullptr;

    // With nobody to call, the slot still has to go back and the display has to come off the
    // stack.
    if (m_Scripts.empty() && dialog == nullptr)
    {
        StoreSlot(state, d);
        m_MouseUsed = false;
        --gDisplayTop;
        return;
    }
    if (ScreenManager* screen = GetScreenManagerPtr())
        if (screen->GetCursorLockState() == 1)
            e.m_MousePosition[0] = e.m_MousePosition[1] = -10000.0f;

    // Worked out before the passes, as a script may change the event's type. Shift turns the
    // direction round.
    int tab = 0;
    if (e.m_Type == InputEvent::kKeyDown && (e.m_Character == 9 || e.m_Character == 25))
        tab = (e.m_Modifiers & InputEvent::kShift) ? -1 : 1;

    // Layout participants; the others are called at once for the event.
    // A pending authorization request's dialog takes the event alone.
    std::vector<ListNode<MonoBehaviour>*> participants;
    bool eventUsed = false;
    if (dialog != nullptr)
        participants.push_back(dialog);
    else
    {
        // Each node goes back to m_Scripts before its script is called, so the list being walked
        // holds only scripts still to be visited and the order is kept.
        List<ListNode<MonoBehaviour>> pending;
        pending.swap(m_Scripts);
        while (!pending.empty())
        {
            ListNode<MonoBehaviour>& node = pending.front();
            m_Scripts.push_back(node);
            if ((m_Operations.displayMask(node) & mask) == 0)
                continue;
            if (m_Operations.usesLayout(node))
                participants.push_back(&node);
            else if (!eventUsed)
                eventUsed = m_Operations.doGUI(node, 0, 0, d);
        }
    }

    const bool hasModal = state.windowList != nullptr && state.windowList->modalWindow != nullptr;
    m_CallList.clear();
    if (!participants.empty())
    {
        const int64_t arrived = e.m_Type;
        e.m_Type = InputEvent::kLayout;
        state.BeginWindows(true, !hasModal);
        for (ListNode<MonoBehaviour>* node : participants)
        {
            m_Operations.doGUI(*node, 1, 0, d);
            // The depth is read after the call because the script sets it during its pass.
            m_CallList.push_back(Call{state.depth, node});
        }
        state.clip.BeginOnGUI(e);
        state.EndWindows(!hasModal);
        state.clip.EndOnGUI(e);
        // Lowest depth first, with equal depths in list order: depths 1, 0, 1 become 0, 1, 1.
        // Input walks this list forwards and a repaint backwards, so what is painted last gets the
        // event first.
        std::stable_sort(m_CallList.begin(), m_CallList.end(),
                         [](const Call& a, const Call& b) { return a.depth < b.depth; });
        e.m_Type = arrived;
    }

    // May already be kUsed after a script without layout; then the loop below calls nobody and the
    // mouse checks after it do nothing.
    const int64_t arrived = e.m_Type;
    if (processEvent)
    {
        state.mouseUsed = m_MouseUsed;
        bool windowsHadEvent = false;
        const size_t n = m_CallList.size();
        for (size_t i = 0; i < n && e.m_Type != InputEvent::kUsed; ++i)
        {
            bool endWindows = false;
            // The windows get the event once: at the first script if one is modal, otherwise
            // before the first script of depth above 0, or before the last one. With depths -1, 0,
            // 2 they come before the third.
            if (!windowsHadEvent && (hasModal || i + 1 == n || m_CallList[i].depth > 0))
            {
                state.BeginWindows(true, !hasModal);
                windowsHadEvent = true;
                endWindows = true;
            }
            if (e.m_Type == InputEvent::kUsed)
                break;
            eventUsed = m_Operations.doGUI(*m_CallList[i].node, 1, 0, d);
            if (endWindows)
                state.EndWindows(!hasModal);
        }
        // A press that nobody used takes the keyboard focus away from the control that had it.
        if (arrived == InputEvent::kMouseDown && e.m_Type != InputEvent::kUsed)
            state.keyboardControl = 0;
        // Once set, the flag stays through later events until a repaint clears it.
        if (arrived == InputEvent::kMouseDown || arrived == InputEvent::kMouseUp)
            state.mouseUsed = state.mouseUsed || eventUsed;
    }
    else
    {
        state.mouseUsed = 0;
        m_MouseUsed = false;
        state.BeginWindows(true, !hasModal);
        bool windowsDrawn = false;
        for (size_t k = m_CallList.size(); k-- > 0;)
        {
            m_Operations.doGUI(*m_CallList[k].node, 1, 0, d);
            // Mirrors the input order. With depths -1, 0, 2 the script at 2 is painted, then the
            // windows, then 0 and -1 over them.
            if (!windowsDrawn && (k == 0 || m_CallList[k - 1].depth <= 0))
            {
                state.clip.BeginOnGUI(e);
                state.EndWindows(!hasModal);
                state.clip.EndOnGUI(e);
                windowsDrawn = true;
            }
        }
        // Painted after the scripts and the other windows, so the modal window lies on top.
        if (hasModal)
        {
            state.clip.BeginOnGUI(e);
            state.RepaintModalWindow();
            state.clip.EndOnGUI(e);
        }
    }

    // A tab that no script used moves the keyboard focus. A focused window keeps it among its own
    // controls; otherwise the scripts' lists are searched in depth order.
    if (tab != 0 && e.m_Type != InputEvent::kUsed && !m_CallList.empty())
    {
        std::vector<GUIControlIDList*> lists;
        if (GUIWindow* focused = state.GetFocusedWindow())
            lists.push_back(&focused->controlIDs);
        else
            for (const Call& call : m_CallList)
                if (GUIControlIDList* list = m_Operations.controlIDs(*call.node))
                    lists.push_back(list);
        state.keyboardControl = FindNextKeyboardControl(lists, tab == 1);
    }

    StoreSlot(state, d);
    m_MouseUsed = state.mouseUsed != 0;
    if (m_MouseUsed && m_MouseUsedCallback != nullptr)
        m_MouseUsedCallback();
    // Lets the caller see that the event was used; ProcessInputEvents removes it from the queue on
    // that sign.
    event.m_Type = e.m_Type;
    --gDisplayTop;
}

void GUIDispatcher::RepaintDisplay(int display)
{
    if (display < 0 || display >= kGUIDisplayCount)
        return;
    if (InputManager* input = GetInputManagerPtr())
        input->SetTextFieldInput(false);
    // A copy, so the stored event keeps its own type while the repaint gets its mouse position.
    InputEvent repaint(*m_LastEvents[display]);
    repaint.m_Type = InputEvent::kRepaint;
    repaint.m_DisplayIndex = display;
    DoGUIEvent(repaint, false);
}

void GUIDispatcher::ProcessInputEvents()
{
    InputEventQueue& queue = GetInputEventQueue();
    // Done before the loop that skips mouse moves, so a repaint still has the latest mouse
    // position.
    for (int d = 0; d < kGUIDisplayCount; ++d)
        if (InputEvent* last = queue.FindLastEventForDisplay(d))
            *m_LastEvents[d] = *last;
    std::vector<int> used;
    // Read once, so events queued by a script during the loop are not visited in this call.
    const int count = queue.GetEventCount();
    for (int i = 0; i < count; ++i)
    {
        InputEvent copy(queue.GetEvent(i));
        if (copy.m_Type == InputEvent::kMouseMove)
            continue;
        if (copy.m_Type == InputEvent::kMouseDown || copy.m_Type == InputEvent::kMouseUp ||
            copy.m_Type == InputEvent::kKeyDown)
            if (Object* time = GetManagerPtrFromContext(ManagerContext::kTimeManager))
                m_LastInputTime[ClampDisplay(copy.m_DisplayIndex)] =
                    float(static_cast<TimeManager*>(time)->GetRealtimeSinceStartup());
        DoGUIEvent(copy, true);
        if (copy.m_Type == InputEvent::kUsed)
            used.push_back(i);
    }
    // Removed from the back so that the remaining indices stay right: with 1 and 3 used, taking
    // out 1 first would shift 3 to 2.
    for (size_t k = used.size(); k-- > 0;)
        queue.RemoveEvent(used[k]);
}

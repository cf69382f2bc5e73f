#pragma once
// The GUI dispatcher: the list of scripts with an OnGUI method, the per-event
// layout, event and repaint passes over them by depth, the hand-over to the
// windows, tab navigation, and the queued input that the GUI consumes. One
// global record, created by the module's set-up. Main thread only.

#include "Runtime/Core/Containers/LinkedList.h"
#include "Runtime/IMGUI/GUIState.h"

class MonoBehaviour;
struct InputEvent;

// How the dispatcher reaches a script; the module's own goes to the
// behaviour, tests give their own.
struct GUIScriptOperations
{
    bool (*doGUI)(ListNode<MonoBehaviour>& node, int layoutFlag, int skinMode, int display);
    GUIControlIDList* (*controlIDs)(ListNode<MonoBehaviour>& node);
    bool (*usesLayout)(ListNode<MonoBehaviour>& node);
    int (*displayMask)(ListNode<MonoBehaviour>& node);
};

class GUIDispatcher
{
public:
    GUIDispatcher();
    ~GUIDispatcher();

    void AddGUIScript(ListNode<MonoBehaviour>& node) { m_Scripts.push_back(node); }
    void DoGUIEvent(InputEvent& event, bool processEvent);
    void RepaintDisplay(int display);
    void ProcessInputEvents();

    void SetScriptOperations(const GUIScriptOperations& operations) { m_Operations = operations; }
    bool GetMouseUsed() const { return m_MouseUsed; }
    void SetWindowsUsedLastEvent(int display, bool used) { m_WindowsUsedLastEvent[display] = used; }
    float GetLastInputTime(int display) const { return m_LastInputTime[display]; }
    InputEvent& GetLastEvent(int display) { return *m_LastEvents[display]; }
    GUIDisplayState& GetDisplayState(int display) { return *m_States[display]; }
    GUISharedControlState& GetSharedState() { return m_Shared; }
    // What the display keeps between events.
    GUIWindowList* GetWindowList(int display) const { return m_Slots[display].windowList; }
    int GetKeyboardControl(int display) const { return m_Slots[display].keyboardControl; }
    // Called when the mouse was used; the module's own tells the managed side.
    void SetMouseUsedCallback(void (*callback)()) { m_MouseUsedCallback = callback; }
    // The user-authorization dialog's script while a request is pending, which
    // then takes every event alone; the default asks the player's
    // authorization state (which makes and removes the dialog), tests give
    // their own. Null for none.
    typedef ListNode<MonoBehaviour>* (*DialogSource)();
    void SetDialogSource(DialogSource source) { m_DialogSource = source; }

private:
    struct Slot
    {
        int32_t keyboardControl = 0;
        int32_t keyboardFocusActive = 1;
        GUIWindowList* windowList = nullptr;
        GUINamedControls* namedControls = nullptr;
    };
    struct Call
    {
        int depth;
        ListNode<MonoBehaviour>* node;
    };
    void LoadSlot(GUIDisplayState& state, int display);
    void StoreSlot(GUIDisplayState& state, int display);

    List<ListNode<MonoBehaviour>> m_Scripts;
    GUIScriptOperations m_Operations;
    bool m_MouseUsed = false;
    bool m_WindowsUsedLastEvent[kGUIDisplayCount] = {};
    float m_LastInputTime[kGUIDisplayCount] = {};
    InputEvent* m_LastEvents[kGUIDisplayCount];
    Slot m_Slots[kGUIDisplayCount];
    GUISharedControlState m_Shared;
    GUIDisplayState* m_States[kGUIDisplayCount];
    std::vector<Call> m_CallList;
    void (*m_MouseUsedCallback)() = nullptr;
    DialogSource m_DialogSource;
};

// Null outside the module's lifetime.
GUIDispatcher* GetGUIDispatcher();
void SetGUIDispatcher(GUIDispatcher* dispatcher);
// The display of the innermost dispatch (0 when none runs) and its state.
int GetCurrentGUIDisplay();
GUIDisplayState& GetCurrentGUIDisplayState();
GUIDisplayState& GetGUIDisplayState(int display);

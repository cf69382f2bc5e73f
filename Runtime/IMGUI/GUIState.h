#pragma once
// The per-display GUI state that scripts' OnGUI code reads and writes: tint
// colours, enabled and changed flags, depth, keyboard and hot control,
// tooltips, control names, control IDs with keyboard-focus navigation, and
// the event-type filter that controls see. Eight displays share one control
// ID counter and hot control. Main thread only.

#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/IMGUI/GUIClip.h"
#include "Runtime/Objects/GUIControlIDList.h"
#include "Runtime/Platform/Windows/Input/InputEvent.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class GUIWindowList;
struct GUIWindow;

const int kGUIDisplayCount = 8;

struct GUISharedControlState
{
    uint32_t controlIDCounter = 1;
    int32_t hotControl = 0;
    bool hoverAllowed = true;
};

struct GUINamedControl
{
    int32_t controlID;
    int32_t windowID;
};
typedef std::map<std::string, GUINamedControl> GUINamedControls;

enum GUIFocusType
{
    kGUIFocusPassive = 2,
};

class GUIDisplayState
{
public:
    GUIDisplayState(int displayIndex, GUISharedControlState& shared);
    ~GUIDisplayState();
    GUIDisplayState(const GUIDisplayState&) = delete;
    GUIDisplayState& operator=(const GUIDisplayState&) = delete;

    // Copies the event into the state's current event record.
    void SetEvent(const InputEvent& event);
    // Points the state at another record (a managed event's); the state's
    // own record, when it had one, is freed. Null: the state takes a copy of
    // its own again.
    void SetNativeEvent(InputEvent* event);
    InputEvent& GetEvent() { return *m_Event; }

    void BeginScriptPass(GUIControlIDList* list);
    void EndScriptPass();

    // Inline for the common case: the entry at the read position has the
    // hint, in an event that is neither a key down nor used, with no name
    // pending; everything else goes the whole way.
    int GetControlID(int hint, int focusType)
    {
        GUIControlIDList* list = controlIDList;
        if (list != nullptr && m_Event->m_Type != InputEvent::kUsed && m_Event->m_Type != InputEvent::kKeyDown &&
            !nextControlName)
        {
            const int at = list->readPosition;
            if (at >= 0 && at < int(list->entries.size()) && list->entries[size_t(at)].hint == hint &&
                list->entries[size_t(at)].id != 0)
            {
                list->readPosition = at + 1;
                return list->entries[size_t(at)].id;
            }
        }
        return GetControlIDSlow(hint, focusType);
    }
    int GetControlIDWithRect(int hint, int focusType, const Rectf& rect);
    int GetEventType(const InputEvent& event) const;
    int GetEventTypeForControl(const InputEvent& event, int controlID) const;

    void SetNextControlName(const std::string& name);
    std::string GetNameOfFocusedControl() const;
    void FocusControl(const std::string& name);

    void SetMouseTooltip(const std::u16string& text);
    void SetKeyboardTooltip(const std::u16string& text);
    const std::u16string* GetMouseTooltip() const { return m_MouseTooltip.get(); }
    const std::u16string* GetKeyboardTooltip() const { return m_KeyboardTooltip.get(); }

    // Windows (GUIWindows.cpp).
    Rectf DoWindow(int id, const Rectf& clientRect, void* function, const struct GUIContent& title, void* style,
                   void* skin, bool forceRect, bool modal, const class GUIStyle* styleRecord = nullptr);
    void BeginWindows(bool clipSetUp, bool ignoreModal);
    void EndWindows(bool ignoreModal);
    void RepaintModalWindow();
    void DragWindow(const Rectf& dragRect);
    void FocusWindow(int id);
    void BringWindowToFront(int id);
    void BringWindowToBack(int id);
    void MoveWindow(int id, const Rectf& rect);
    Rectf GetWindowRect(int id) const;
    Rectf GetWindowsBounds() const;
    GUIWindow* GetFocusedWindow() const;
    void ReleaseWindowReferences();

    int32_t keyboardControl = 0;
    GUINamedControls* namedControls = nullptr;
    GUIWindowList* windowList = nullptr;
    ColorRGBAf color = ColorRGBAf(1, 1, 1, 1);
    ColorRGBAf backgroundColor = ColorRGBAf(1, 1, 1, 1);
    ColorRGBAf contentColor = ColorRGBAf(1, 1, 1, 1);
    int32_t enabled = 1;
    int32_t changed = 0;
    int32_t depth = 0;
    int32_t keyboardFocusActive = 1;
    std::unique_ptr<std::string> nextControlName;
    std::unique_ptr<std::u16string> m_MouseTooltip;
    std::unique_ptr<std::u16string> m_KeyboardTooltip;
    GUIControlIDList* controlIDList = nullptr;
    GUIClipStack clip;
    int32_t mouseUsed = 0;
    GUISharedControlState* shared;
    InputEvent* m_Event;
    bool ownsEvent = true;
    int32_t guiDepth = 0;
    float pixelsPerPoint = 1.0f;
    int32_t displayIndex;

private:
    int GetControlIDSlow(int hint, int focusType);
    void NameControl(int id);
};

// Called with the display before each dispatch copies its event (the
// managed side makes that display's event current); null in native tests.
void SetGUIMakeEventCurrentHook(void (*hook)(int display));

// The next keyboard control after (or before) the current one over the
// control ID lists of one event; 0 when nothing is focusable.
int FindNextKeyboardControl(const std::vector<GUIControlIDList*>& lists, bool forward);

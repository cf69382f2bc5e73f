#pragma once
// Floating GUI windows of one display: kept between events, ordered by depth
// (front first), handed the mouse and keys before the scripts behind them,
// drawn back to front, dropped when a layout pass no longer declares them.
// Main thread only.

#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Objects/GUIControlIDList.h"

#include <vector>

class GUIDisplayState;

struct GUIWindow
{
    int32_t id = 0;
    GUIControlIDList controlIDs;
    Rectf rect;
    int32_t depth = -1;
    GUIContent title;
    bool used = false;
    bool moved = false;
    bool forceRect = false;
    // The managed window function, skin and style while a pass runs.
    void* function = nullptr;
    void* skin = nullptr;
    void* style = nullptr;
    // The style's native record, for drawing the window.
    const GUIStyle* styleRecord = nullptr;
    ColorRGBAf color = ColorRGBAf(1, 1, 1, 1);
    ColorRGBAf backgroundColor = ColorRGBAf(1, 1, 1, 1);
    ColorRGBAf contentColor = ColorRGBAf(1, 1, 1, 1);
    Matrix4x4f matrix;
    int32_t enabled = 1;

    static void OnGUI(GUIWindow& window, GUIDisplayState& state);
};

class GUIWindowList
{
public:
    GUIWindowList() = default;
    ~GUIWindowList();
    GUIWindowList(const GUIWindowList&) = delete;
    GUIWindowList& operator=(const GUIWindowList&) = delete;

    GUIWindow* FindWindow(int id) const;
    GUIWindow* FindWindowUnderMouse(GUIDisplayState& state) const;
    void SortWindows();
    void ReleaseManagedReferences();

    std::vector<GUIWindow*> windows;
    int32_t focusedWindowID = -1;
    bool orderChanged = false;
    GUIWindow* currentWindow = nullptr;
    GUIWindow* modalWindow = nullptr;
};

// Runs a window's managed function (GUI.CallWindowDelegate); false when it
// threw and the managed side did not take it as a normal exit. Installed by
// the scripting side; null runs nothing.
typedef bool (*GUIWindowFunctionCall)(GUIWindow& window, GUIDisplayState& state);
void SetGUIWindowFunctionCall(GUIWindowFunctionCall call);
// Frees a managed handle a window holds (null: nothing to free).
typedef void (*GUIHandleRelease)(void* handle);
void SetGUIHandleRelease(GUIHandleRelease release);

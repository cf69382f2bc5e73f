/*
 * Keeps a display's GUI windows between events and routes events to them. Scripts declare windows
 * through DoWindow, which stores rect, colours, matrix and managed handles. BeginWindows offers
 * input to one window before the scripts, and EndWindows does layout and painting after them. In a
 * layout pass BeginWindows clears the used marks, DoWindow sets them again and EndWindows destroys
 * windows left unmarked, so that order matters. The modal window lives outside the vector and is
 * painted by RepaintModalWindow. GUIWindow::OnGUI overwrites the display state's colours, enabled
 * flag and matrix, which BeginWindows and EndWindows therefore save and restore.
 */
#include "Runtime/IMGUI/GUIWindows.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Platform/Windows/Input/InputEvent.h"

#include <algorithm>
#include <limits>

namespace
{
GUIWindowFunctionCall gWindowCall = nullptr;
GUIHandleRelease gHandleRelease = nullptr;
// The drag in progress (one per module).
Vector2f gDragOffset;
// Width and height at mouse down; each drag event rebuilds the rect from them, so a drag changes
// the position but not the size.
float gDragSize[2];

// Nulls the caller's pointer through the reference, so releasing a window twice frees each handle
// once. Without an installed release function the handle is only forgotten.
void Release(void*& handle)
{
    if (handle != nullptr && gHandleRelease != nullptr)
        gHandleRelease(handle);
    handle = nullptr;
}

void ReleaseWindow(GUIWindow& w)
{
    Release(w.function);
    Release(w.skin);
    Release(w.style);
}

void DestroyWindow(GUIWindow* w)
{
    ReleaseWindow(*w);
    delete w;
}

// Left and top edges are inside, right and bottom are not: a 100 by 100 rect at 0, 0 holds (0, 0)
// but not (100, 100), so windows side by side never both claim a point.
bool Contains(const Rectf& r, float px, float py)
{
    return px >= r.x && px < r.x + r.width && py >= r.y && py < r.y + r.height;
}

struct SavedState
{
    int32_t enabled;
    ColorRGBAf color, backgroundColor, contentColor;
    Matrix4x4f matrix;
    explicit SavedState(const GUIDisplayState& s)
        : enabled(s.enabled), color(s.color), backgroundColor(s.backgroundColor), contentColor(s.contentColor),
          matrix(s.clip.GetMatrix())
    {
    }
    void Restore(GUIDisplayState& s) const
    {
        s.clip.SetMatrix(s.GetEvent(), matrix);
        s.color = color;
        s.backgroundColor = backgroundColor;
        s.contentColor = contentColor;
        s.enabled = enabled;
    }
};
} // namespace

void SetGUIWindowFunctionCall(GUIWindowFunctionCall call)
{
    gWindowCall = call;
}

void SetGUIHandleRelease(GUIHandleRelease release)
{
    gHandleRelease = release;
}

GUIWindowList::~GUIWindowList()
{
    for (GUIWindow* w : windows)
        DestroyWindow(w);
    // DoWindow takes a modal window out of the vector, so the loop above has not deleted this one
    // already.
    if (modalWindow != nullptr)
        DestroyWindow(modalWindow);
}

GUIWindow* GUIWindowList::FindWindow(int id) const
{
    for (GUIWindow* w : windows)
        if (w->id == id)
            return w;
    return modalWindow != nullptr && modalWindow->id == id ? modalWindow : nullptr;
}

GUIWindow* GUIWindowList::FindWindowUnderMouse(GUIDisplayState& state) const
{
    // Matrices are tried on a copy, so the search does not disturb the live event. The clip itself
    // keeps the last matrix tried, which is why callers set theirs back afterwards.
    InputEvent copy(state.GetEvent());
    if (modalWindow != nullptr && Contains(modalWindow->rect, copy.m_MousePosition[0], copy.m_MousePosition[1]))
        return modalWindow;
    // The vector runs front to back, so the first hit is the topmost window at that point.
    for (GUIWindow* w : windows)
    {
        state.clip.SetMatrix(copy, w->matrix);
        if (Contains(w->rect, copy.m_MousePosition[0], copy.m_MousePosition[1]))
            return w;
    }
    return nullptr;
}

void GUIWindowList::SortWindows()
{
    // Equal depths keep their declaration order. Depths 0, 1, -1 sort the third window to the
    // front and are then renumbered 0, 1, 2, which leaves -1 free as the mark for the next window
    // to come forward.
    std::stable_sort(windows.begin(), windows.end(),
                     [](const GUIWindow* a, const GUIWindow* b) { return a->depth < b->depth; });
    for (size_t i = 0; i < windows.size(); ++i)
        windows[i]->depth = int32_t(i);
    orderChanged = false;
}

// Drops only the handles; the windows stay with their rects, order and control ids until a layout
// pass leaves them undeclared.
void GUIWindowList::ReleaseManagedReferences()
{
    for (GUIWindow* w : windows)
        ReleaseWindow(*w);
    if (modalWindow != nullptr)
        ReleaseWindow(*modalWindow);
}

void GUIDisplayState::ReleaseWindowReferences()
{
    if (windowList != nullptr)
        windowList->ReleaseManagedReferences();
}

GUIWindow* GUIDisplayState::GetFocusedWindow() const
{
    return windowList != nullptr ? windowList->FindWindow(windowList->focusedWindowID) : nullptr;
}

Rectf GUIDisplayState::DoWindow(int id, const Rectf& clientRect, void* function, const GUIContent& title, void* style,
                                void* skin, bool forceRect, bool modal, const GUIStyle* styleRecord)
{
    if (windowList == nullptr)
        windowList = new GUIWindowList();
    GUIWindowList& list = *windowList;
    // currentWindow is set only while OnGUI runs a window, so this catches nested declarations.
    // The caller gets an empty rect and no window is made.
    if (list.currentWindow != nullptr)
    {
        ErrorString("GUI Error: You called GUI.Window inside a another window's function. Ensure to call it in a "
                    "OnGUI code path.");
        return Rectf();
    }
    GUIWindow* w = list.FindWindow(id);
    if (w == nullptr)
    {
        if (modal && list.modalWindow != nullptr)
        {
            DebugStringToFile("You cannot show two modal windows at once", 0, "Runtime/IMGUI/GUIWindows", 161,
                              kLogModeError);
            return clientRect;
        }
        w = new GUIWindow();
        w->id = id;
        // Below every renumbered depth, so a new window opens in front at the next sort.
        w->depth = -1;
        if (modal)
            list.modalWindow = w;
        else
        {
            list.windows.push_back(w);
            list.orderChanged = true;
        }
    }
    if (modal)
    {
        if (list.modalWindow == nullptr || list.modalWindow == w)
        {
            // A window first declared as an ordinary one can turn modal: it leaves the vector
            // here, so that it is never owned from two places.
            const auto it = std::find(list.windows.begin(), list.windows.end(), w);
            if (it != list.windows.end())
            {
                list.windows.erase(it);
                list.orderChanged = true;
            }
            list.modalWindow = w;
        }
        else
            DebugStringToFile("Attempting to show modal windows at once; the newer windows will not be modal", 0,
                              "Runtime/IMGUI/GUIWindows", 199, kLogModeError);
    }
    // A rect set by DragWindow or MoveWindow wins over the script's rect for one declaration. The
    // script learns it from the return value and has to pass it back next time to keep it.
    if (w->moved)
        w->moved = false;
    else
        w->rect = clientRect;
    w->title = title;
    // Frees the handles of the previous declaration before the new ones overwrite them; otherwise
    // they would leak.
    ReleaseWindow(*w);
    w->function = function;
    w->style = style;
    w->styleRecord = styleRecord;
    w->skin = skin;
    w->used = true;
    // The window function runs later than this call, so the script's present enabled flag, colours
    // and matrix are captured for OnGUI to put back.
    w->enabled = enabled;
    w->color = color;
    w->backgroundColor = backgroundColor;
    w->contentColor = contentColor;
    w->matrix = clip.GetMatrix();
    w->forceRect = forceRect;
    return w->rect;
}

void GUIWindow::OnGUI(GUIWindow& w, GUIDisplayState& state)
{
    GUIWindowList& list = *state.windowList;
    InputEvent& e = state.GetEvent();
    state.color = w.color;
    state.backgroundColor = w.backgroundColor;
    state.contentColor = w.contentColor;
    state.enabled = w.enabled;
    state.clip.SetMatrix(e, w.matrix);
    list.currentWindow = &w;
    const bool repaint = e.m_Type == InputEvent::kRepaint;
    if (repaint && Contains(w.rect, e.m_MousePosition[0], e.m_MousePosition[1]))
        state.mouseUsed = 1;
    const int32_t savedFocusActive = state.keyboardFocusActive;
    GUIControlIDList* savedList = state.controlIDList;
    const bool focused = w.id == list.focusedWindowID;
    // The frame is drawn as focused for the keyboard only if the display's focus was active too;
    // the function further down sees just whether its window has the focus.
    state.keyboardFocusActive = focused && savedFocusActive;
    state.BeginScriptPass(&w.controlIDs);
    if (repaint && w.styleRecord != nullptr)
        w.styleRecord->Draw(state, w.rect, w.title, Contains(w.rect, e.m_MousePosition[0], e.m_MousePosition[1]), false,
                            focused, false);
    Vector2f zero;
    // Inside this clip the function works in coordinates relative to the window's corner, so a
    // title bar is a rect at 0, 0.
    state.clip.Push(e, w.rect, zero, Vector2f(), false);
    state.keyboardFocusActive = focused;
    if (gWindowCall != nullptr)
        gWindowCall(w, state);
    state.EndScriptPass();
    state.controlIDList = savedList;
    state.clip.Pop(e);
    list.currentWindow = nullptr;
    state.keyboardFocusActive = savedFocusActive;
}

void GUIDisplayState::BeginWindows(bool clipSetUp, bool ignoreModal)
{
    if (windowList == nullptr)
        return;
    GUIWindowList& list = *windowList;
    InputEvent& e = GetEvent();
    const SavedState saved(*this);
    if (clipSetUp)
        clip.BeginOnGUI(e);
    if (list.orderChanged)
        list.SortWindows();
    GUIWindow* modal = !ignoreModal ? list.modalWindow : nullptr;
    GUIWindow* target = nullptr;
    switch (e.m_Type)
    {
    case InputEvent::kLayout:
        for (GUIWindow* w : list.windows)
            w->used = false;
        if (!ignoreModal && list.modalWindow != nullptr)
            list.modalWindow->used = false;
        break;
    case InputEvent::kScrollWheel:
    case 9:
    case 10:
    case 15:
        target = modal != nullptr ? modal : list.FindWindowUnderMouse(*this);
        break;
    case InputEvent::kMouseUp:
    case InputEvent::kMouseMove:
    case InputEvent::kMouseDrag:
        // While a control is hot the focused window keeps getting these events, so a drag goes on
        // after the mouse has left the window.
        target = modal != nullptr ? modal : shared->hotControl ? GetFocusedWindow() : list.FindWindowUnderMouse(*this);
        break;
    case InputEvent::kMouseDown:
        // Cleared before the search, so a click that hits no window leaves none focused.
        list.focusedWindowID = -1;
        target = modal != nullptr ? modal : list.FindWindowUnderMouse(*this);
        if (target != nullptr)
        {
            target->depth = -1;
            list.focusedWindowID = target->id;
            list.SortWindows();
        }
        break;
    case InputEvent::kRepaint:
        // The search tries each window's matrix on the clip, so the saved one is set before it and
        // again after it. Scripts behind may show hover only if no window lies under the mouse.
        clip.SetMatrix(e, saved.matrix);
        shared->hoverAllowed =
            (ignoreModal || list.modalWindow == nullptr) && list.FindWindowUnderMouse(*this) == nullptr;
        clip.SetMatrix(e, saved.matrix);
        return;
    default:
        target = modal != nullptr ? modal : GetFocusedWindow();
        break;
    }
    // The function is null once the handles have been released, and such a window is skipped.
    if (target != nullptr && target->function != nullptr)
        GUIWindow::OnGUI(*target, *this);
    if (!ignoreModal && list.modalWindow != nullptr)
    {
        // Events the modal window did not consume become ignore, so the scripts behind it do not
        // react to them. A consumed event already has another type and stays as it is; so does a
        // move or drag while a control is hot.
        const int64_t t = e.m_Type;
        if (t == InputEvent::kScrollWheel || t == InputEvent::kMouseDown ||
            ((t == InputEvent::kMouseUp || t == InputEvent::kMouseMove || t == InputEvent::kMouseDrag) &&
             shared->hotControl == 0))
            e.m_Type = InputEvent::kIgnore;
    }
    saved.Restore(*this);
    if (clipSetUp)
        clip.EndOnGUI(e);
}

void GUIDisplayState::EndWindows(bool ignoreModal)
{
    if (windowList == nullptr)
        return;
    GUIWindowList& list = *windowList;
    InputEvent& e = GetEvent();
    const SavedState saved(*this);
    if (e.m_Type == InputEvent::kRepaint)
    {
        GUIWindow* p = list.modalWindow != nullptr ? list.modalWindow : list.FindWindowUnderMouse(*this);
        clip.SetMatrix(e, saved.matrix);
        // Counts down from the last index, so with three windows 2, 1, 0 are painted and the front
        // one lands on top.
        for (size_t i = list.windows.size(); i-- > 0;)
        {
            shared->hoverAllowed = list.windows[i] == p && list.modalWindow == nullptr;
            GUIWindow::OnGUI(*list.windows[i], *this);
        }
        shared->hoverAllowed = ignoreModal || list.modalWindow == nullptr;
    }
    else if (e.m_Type == InputEvent::kLayout)
    {
        bool focusKept = false;
        for (size_t i = list.windows.size(); i-- > 0;)
        {
            GUIWindow* w = list.windows[i];
            if (!w->used)
            {
                // Walking backwards means an erase shifts only entries already visited.
                DestroyWindow(w);
                list.windows.erase(list.windows.begin() + std::ptrdiff_t(i));
                list.orderChanged = true;
            }
            else if (w->id == list.focusedWindowID)
                focusKept = true;
        }
        if (!ignoreModal && list.modalWindow != nullptr && !list.modalWindow->used)
        {
            DestroyWindow(list.modalWindow);
            list.modalWindow = nullptr;
        }
        if (!focusKept)
            list.focusedWindowID = -1;
        if (list.orderChanged)
            list.SortWindows();
        if (!ignoreModal && list.modalWindow != nullptr)
            GUIWindow::OnGUI(*list.modalWindow, *this);
        for (size_t i = 0; i < list.windows.size(); ++i)
            GUIWindow::OnGUI(*list.windows[i], *this);
    }
    saved.Restore(*this);
    // After a layout pass the handles must survive, because BeginWindows of the event that follows
    // runs the functions through them. With a modal window up, RepaintModalWindow does the
    // releasing.
    if (e.m_Type != InputEvent::kLayout && (ignoreModal || list.modalWindow == nullptr))
        list.ReleaseManagedReferences();
}

void GUIDisplayState::RepaintModalWindow()
{
    if (windowList == nullptr)
        return;
    InputEvent& e = GetEvent();
    if (e.m_Type == InputEvent::kRepaint)
    {
        shared->hoverAllowed = true;
        if (windowList->modalWindow != nullptr)
            GUIWindow::OnGUI(*windowList->modalWindow, *this);
    }
    if (e.m_Type != InputEvent::kLayout)
        windowList->ReleaseManagedReferences();
}

void GUIDisplayState::DragWindow(const Rectf& dragRect)
{
    if (windowList == nullptr || windowList->currentWindow == nullptr)
    {
        ErrorString("Dragwindow can only be called within a window callback");
        return;
    }
    GUIWindow& w = *windowList->currentWindow;
    const int id = GetControlID(0, kGUIFocusPassive);
    InputEvent& e = GetEvent();
    const Vector2f& a = clip.GetAbsoluteMousePosition();
    int& hot = shared->hotControl;
    switch (GetEventTypeForControl(e, id))
    {
    case InputEvent::kMouseDown:
        if (Contains(dragRect, e.m_MousePosition[0], e.m_MousePosition[1]))
        {
            hot = id;
            e.m_Type = InputEvent::kUsed;
            const Vector3f origin = w.matrix.MultiplyPoint3(Vector3f(w.rect.x, w.rect.y, 0));
            // The grab point relative to the window's transformed corner. With an identity matrix,
            // a window at 0, 0 grabbed at (10, 10) gives (10, 10); dragging to (40, 30) then puts
            // the corner at (30, 20).
            gDragOffset = Vector2f(a.x - origin.x, a.y - origin.y);
            gDragSize[0] = w.rect.width;
            gDragSize[1] = w.rect.height;
        }
        break;
    case InputEvent::kMouseUp:
        if (hot == id)
        {
            hot = 0;
            e.m_Type = InputEvent::kUsed;
        }
        break;
    case InputEvent::kMouseDrag:
        if (hot == id)
        {
            Matrix4x4f inverse;
            // The mouse is in absolute coordinates and the rect in the window's own space, so the
            // new corner goes back through the inverse matrix.
            Matrix4x4f::Invert_Full(w.matrix, inverse);
            const Vector3f p = inverse.MultiplyPoint3(Vector3f(a.x - gDragOffset.x, a.y - gDragOffset.y, 0));
            w.rect = Rectf(p.x, p.y, gDragSize[0], gDragSize[1]);
            w.moved = true;
            e.m_Type = InputEvent::kUsed;
        }
        break;
    default:
        break;
    }
}

void GUIDisplayState::FocusWindow(int id)
{
    // While a modal window is up, only that window can be given the focus.
    if (windowList != nullptr && (windowList->modalWindow == nullptr || windowList->modalWindow->id == id))
        windowList->focusedWindowID = id;
}

void GUIDisplayState::BringWindowToFront(int id)
{
    GUIWindow* w = windowList != nullptr ? windowList->FindWindow(id) : nullptr;
    if (w == nullptr || w == windowList->modalWindow)
        return;
    // With depths 0, 1, 2 the window gets -1. A second call before the next sort gives -2, so the
    // latest request ends up in front.
    int least = 0;
    for (GUIWindow* o : windowList->windows)
        least = std::min(least, o->depth);
    w->depth = least - 1;
    windowList->orderChanged = true;
}

void GUIDisplayState::BringWindowToBack(int id)
{
    GUIWindow* w = windowList != nullptr ? windowList->FindWindow(id) : nullptr;
    if (w == nullptr || w == windowList->modalWindow)
        return;
    int most = 0;
    for (GUIWindow* o : windowList->windows)
        most = std::max(most, o->depth);
    w->depth = most + 1;
    windowList->orderChanged = true;
}

void GUIDisplayState::MoveWindow(int id, const Rectf& rect)
{
    GUIWindow* w = windowList != nullptr ? windowList->FindWindow(id) : nullptr;
    // An unchanged rect does not set moved, so the script's next declaration still applies.
    if (w != nullptr &&
        (w->rect.x != rect.x || w->rect.y != rect.y || w->rect.width != rect.width || w->rect.height != rect.height))
    {
        w->rect = rect;
        w->moved = true;
    }
}

Rectf GUIDisplayState::GetWindowRect(int id) const
{
    GUIWindow* w = windowList != nullptr ? windowList->FindWindow(id) : nullptr;
    return w != nullptr ? w->rect : Rectf();
}

Rectf GUIDisplayState::GetWindowsBounds() const
{
    if (windowList == nullptr)
        return Rectf();
    const float big = std::numeric_limits<float>::max();
    float x = big, y = big, right = 0, bottom = 0;
    auto add = [&](const Rectf& r)
    {
        x = std::min(x, r.x);
        y = std::min(y, r.y);
        right = std::max(right, r.x + r.width);
        bottom = std::max(bottom, r.y + r.height);
    };
    for (GUIWindow* w : windowList->windows)
        add(w->rect);
    if (windowList->modalWindow != nullptr)
        add(windowList->modalWindow->rect);
    return Rectf(x, y, right - x, bottom - y);
}

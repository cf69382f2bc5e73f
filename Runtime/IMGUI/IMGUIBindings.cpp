// The native side of Event, GUI, GUIUtility and GUIStyle. Events that scripts
// hold are records the engine allocated and registered; a pointer from
// managed code that names no such record is refused.
#include "Runtime/IMGUI/IMGUIBindings.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUIMaterials.h"
#include "Runtime/IMGUI/GUISettings.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/Mono/ICallString.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingMethodInvoker.h"
#include "Runtime/ScriptBindings/ModuleClassCaches.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Serialization/NativeValueHandles.h"
#include "Runtime/Platform/Windows/Clipboard.h"
#include "Runtime/Platform/Windows/Input/InputEvent.h"
#include "Runtime/Platform/Windows/Input/InputManager.h"

#include <new>
#include <unordered_map>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Shaders/Material.h"

namespace
{
// Every event record the engine made for a script, with the number of
// managed events holding it: a record shared through InitPtr lives until
// its last holder is cleaned up.
std::unordered_map<InputEvent*, int>& ManagedEvents()
{
    // Never destroyed: managed events the runtime does not finalise before
    // the process ends still hold their records.
    static auto* events = new std::unordered_map<InputEvent*, int>();
    return *events;
}

// The state of the current display. The raise does not return, so callers can use the result
// without a check, and should ask for it before making anything that owns memory.
GUIDisplayState& State()
{
    if (GetGUIDispatcher() == nullptr)
        Scripting::RaiseInvalidOperationException("The GUI is not running");
    return GetCurrentGUIDisplayState();
}

InputEvent& EventOf(ScriptingObjectPtr self)
{
    InputEvent* e = static_cast<InputEvent*>(Scripting::GetNativeHandlePtr(self));
    // The pointer is only compared as a key and not followed, so a stale one can be refused
    // without touching its memory.
    if (e == nullptr || ManagedEvents().count(e) == 0)
        Scripting::RaiseNullException("GetRef");
    return *e;
}

GUIDisplayState& StateOfEvent(const InputEvent& e)
{
    if (GetGUIDispatcher() == nullptr)
        Scripting::RaiseInvalidOperationException("The GUI is not running");
    // Scripts can store any number through Event_set_displayIndex, so the range is checked here,
    // where the index is put to use.
    if (e.m_DisplayIndex < 0 || e.m_DisplayIndex >= kGUIDisplayCount)
        Scripting::RaiseArgumentException("Display index %d is outside 0 to 7", e.m_DisplayIndex);
    return GetGUIDisplayState(e.m_DisplayIndex);
}

// A style pointer from managed code: only a record that a live managed style
// owns is used. Called first in each binding, before anything that owns
// memory is made, as the raise runs no destructors.
const GUIStyle& StyleOf(void* style)
{
    if (style == nullptr)
        Scripting::RaiseNullException("GetRef");
    // The lookup uses the address alone; the record is read only after it has been found among the
    // live ones.
    if (!IsLiveGUIStyleRecord(style))
        Scripting::RaiseArgumentException("The style pointer names no live GUIStyle");
    return *static_cast<const GUIStyle*>(style);
}

// A managed style's own record; a stale one (after its clean-up) is refused.
const GUIStyle* StyleOfObject(ScriptingObjectPtr style)
{
    // A null style object is allowed and gives a null record; GUIWindow::OnGUI then draws no
    // frame. An object with a null handle still raises in StyleOf.
    if (style == nullptr)
        return nullptr;
    return &StyleOf(Scripting::GetNativeHandlePtr(style));
}

// Reads a reference field straight out of the managed object at the field's offset. A missing
// field and a null value both give null, and the caller has to know that the field holds a
// reference.
ScriptingObjectPtr FieldObject(ScriptingObjectPtr object, const char* name)
{
    MonoClassField* field = Scripting::FindFieldByName(Scripting::GetObjectClass(object), name);
    if (field == nullptr)
        return nullptr;
    return *reinterpret_cast<ScriptingObjectPtr*>(reinterpret_cast<char*>(object) + Scripting::GetFieldOffset(field));
}

std::u16string StringField(ScriptingObjectPtr object, const char* name)
{
    ScriptingStringPtr s = reinterpret_cast<ScriptingStringPtr>(FieldObject(object, name));
    if (s == nullptr)
        return std::u16string();
    // Built from the stored length, not up to a terminator, so a zero character inside the text is
    // kept.
    return std::u16string(Scripting::GetStringChars(s), size_t(Scripting::GetStringLength(s)));
}

// Shared by the drawing and measuring bindings. The reference TempContent returns is good only
// until the next call, which overwrites it.
GUIContent gTempContent;

const GUIContent& TempContent(ScriptingObjectPtr content)
{
    // Reset first, so that a content without an image or with null strings does not inherit them
    // from the previous control.
    gTempContent = GUIContent();
    if (content == nullptr)
    {
        WarningString("GUIContent is null. Use GUIContent.none.");
        return gTempContent;
    }
    gTempContent.text = StringField(content, "m_Text");
    gTempContent.tooltip = StringField(content, "m_Tooltip");
    // The image is held by instance ID, not by pointer, and keeps its default when the field is
    // null.
    if (ScriptingObjectPtr image = FieldObject(content, "m_Image"))
        gTempContent.image = Scripting::GetInstanceIDFromScriptingWrapper(image);
    return gTempContent;
}

// A prefix label's content lives apart from the shared temporary one, which
// still holds the content of the control it labels.
GUIContent gPrefixContent;

const GUIContent& PrefixContent(ScriptingObjectPtr content)
{
    // TempContent writes into the shared content, so that is copied out first and put back after
    // the label's content has been taken.
    const GUIContent saved = gTempContent;
    gPrefixContent = TempContent(content);
    gTempContent = saved;
    return gPrefixContent;
}

// Event.
void Event_Init(ScriptingObjectPtr self, int display)
{
    // Checked before allocating, since the raise would leave the new record without an owner.
    if (display < 0 || display >= kGUIDisplayCount)
        Scripting::RaiseArgumentException("Display index %d is outside 0 to 7", display);
    InputEvent* e = new InputEvent();
    e->Init(display);
    // Registers the record with one holder. Without this entry EventOf would refuse the event and
    // Event_Cleanup would not free it.
    ManagedEvents()[e] = 1;
    Scripting::SetNativeHandlePtr(self, e);
}
// Declared ahead because Event_InitPtr drops its old record through it.
void Event_Cleanup(ScriptingObjectPtr self);
// Only a record the engine made and still holds: any other pointer from
// managed code could name freed or foreign memory.
void Event_InitPtr(ScriptingObjectPtr self, void* ptr)
{
    InputEvent* e = static_cast<InputEvent*>(ptr);
    auto found = e != nullptr ? ManagedEvents().find(e) : ManagedEvents().end();
    if (found == ManagedEvents().end())
        Scripting::RaiseArgumentException("The event record is not one the engine made");
    // This event is already counted as a holder of that record; counting it again would keep the
    // record from ever being freed.
    if (Scripting::GetNativeHandlePtr(self) == ptr)
        return;
    // If self moves from record A, which it alone holds, to record B with two holders, B goes to
    // three and the clean-up below then deletes A.
    ++found->second;
    // A record the event held already is let go of, as by Cleanup.
    Event_Cleanup(self);
    Scripting::SetNativeHandlePtr(self, e);
}
// Lets go of one holder and frees the record with the last. An unregistered or null handle is
// ignored, so a second clean-up does nothing.
void Event_Cleanup(ScriptingObjectPtr self)
{
    InputEvent* e = static_cast<InputEvent*>(Scripting::GetNativeHandlePtr(self));
    auto found = e != nullptr ? ManagedEvents().find(e) : ManagedEvents().end();
    if (found == ManagedEvents().end())
        return;
    // Cleared even while others still hold the record, so this event can no longer reach it.
    Scripting::SetNativeHandlePtr(self, nullptr);
    if (--found->second > 0)
        return;
    // Unregistered before the display states are searched, so the record already counts as gone
    // for every check. The delete comes last, after each state that used it has been given its own
    // event again.
    ManagedEvents().erase(found);
    // A display state still pointing at it gets an event of its own again.
    if (GUIDispatcher* dispatcher = GetGUIDispatcher())
        for (int d = 0; d < kGUIDisplayCount; ++d)
            if (&dispatcher->GetDisplayState(d).GetEvent() == e)
                dispatcher->GetDisplayState(d).SetNativeEvent(nullptr);
    delete e;
}
int Event_get_rawType(ScriptingObjectPtr self)
{
    // The stored type as it stands, whereas Event_get_type asks the display state, which may
    // answer differently for the same event.
    return int(EventOf(self).m_Type);
}
int Event_get_type(ScriptingObjectPtr self)
{
    InputEvent& e = EventOf(self);
    return StateOfEvent(e).GetEventType(e);
}
void Event_set_type(ScriptingObjectPtr self, int type)
{
    // Kept as a 64-bit value without a range check.
    EventOf(self).m_Type = int64_t(type);
}
int Event_GetTypeForControl(ScriptingObjectPtr self, int id)
{
    InputEvent& e = EventOf(self);
    return StateOfEvent(e).GetEventTypeForControl(e, id);
}
void Event_Use(ScriptingObjectPtr self)
{
    // Only the type changes; the other fields remain readable on a used event.
    EventOf(self).m_Type = InputEvent::kUsed;
}
void Event_Internal_GetMousePosition(ScriptingObjectPtr self, Vector2f* out)
{
    InputEvent& e = EventOf(self);
    *out = Vector2f(e.m_MousePosition[0], e.m_MousePosition[1]);
}
void Event_Internal_SetNativeEvent(void* ptr)
{
    InputEvent* e = static_cast<InputEvent*>(ptr);
    if (e == nullptr || ManagedEvents().count(e) == 0)
        Scripting::RaiseArgumentException("The event record is not one the engine made");
    // The event's own display index picks the state, not the display that is current now. The
    // state then points at the script's record, which is why Event_Cleanup has to detach it.
    StateOfEvent(*e).SetNativeEvent(e);
}

// GUIStyle.
void GUIStyle_INTERNAL_CALL_Internal_Draw2(void* style, const Rectf* rect, ScriptingObjectPtr content, int id, bool on)
{
    const GUIStyle& s = StyleOf(style);
    s.DrawControl(State(), *rect, TempContent(content), id, on);
}
void GUIStyle_Internal_CalcSize(void* style, ScriptingObjectPtr content, Vector2f* out)
{
    const GUIStyle& s = StyleOf(style);
    *out = s.CalcSize(State(), TempContent(content));
}

// GUIStyle's states: pointers into the style, index 0 to 7 only.
void* GUIStyle_GetStyleStatePtr(ScriptingObjectPtr self, int index)
{
    // StyleOf hands out a const reference, but the bindings write through it: the managed side
    // fills in the states by way of this pointer.
    GUIStyle& style = const_cast<GUIStyle&>(StyleOf(Scripting::GetNativeHandlePtr(self)));
    if (index < 0 || index >= GUIStyle::kStateCount)
        Scripting::RaiseArgumentException("Style state index %d is outside 0 to 7", index);
    // Points into the style's own memory, so it is valid only as long as the style record lives.
    return &style.GetState(index);
}
GUIStyleState& StateRecordOf(ScriptingObjectPtr self)
{
    GUIStyleState* state = static_cast<GUIStyleState*>(Scripting::GetNativeHandlePtr(self));
    if (state == nullptr)
        Scripting::RaiseNullException("GetRef");
    return *state;
}
ScriptingObjectPtr GUIStyleState_GetBackgroundInternal(ScriptingObjectPtr self)
{
    // The background is kept as an instance ID, with 0 for none, and turned into an object on each
    // read.
    const int32_t id = StateRecordOf(self).m_Background;
    return id != 0 ? Scripting::ScriptingWrapperFor(PPtr<Object>(id).Get()) : nullptr;
}
void GUIStyleState_SetBackgroundInternal(ScriptingObjectPtr self, ScriptingObjectPtr texture)
{
    StateRecordOf(self).m_Background = texture != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(texture) : 0;
}
void GUIStyleState_INTERNAL_get_textColor(ScriptingObjectPtr self, ColorRGBAf* out)
{
    *out = StateRecordOf(self).m_TextColor;
}
void GUIStyleState_INTERNAL_set_textColor(ScriptingObjectPtr self, const ColorRGBAf* value)
{
    StateRecordOf(self).m_TextColor = *value;
}

float GUISettings_Internal_GetCursorFlashSpeed()
{
    return GetGUICursorFlashSpeed();
}

// GUIUtility.
int GUIUtility_GetPermanentControlID()
{
    if (GetGUIDispatcher() == nullptr)
        Scripting::RaiseInvalidOperationException("The GUI is not running");
    // The post-increment hands out the present value and moves the counter on: at 7 the caller
    // gets 7 and the next one 8. The counter is reached through display 0, whichever display is
    // current.
    return int(GetGUIDisplayState(0).shared->controlIDCounter++);
}
bool GUIUtility_get_hasModalWindow()
{
    GUIDisplayState& s = State();
    // The list does not exist until a first window is declared, so null means no modal window.
    return s.windowList != nullptr && s.windowList->modalWindow != nullptr;
}
int GUIUtility_GetControlID(int hint, int focus)
{
    return State().GetControlID(hint, focus);
}
int GUIUtility_get_keyboardControl()
{
    // Keyboard control is kept per display state, while the hot control below sits in the part
    // reached through shared.
    return State().keyboardControl;
}
void GUIUtility_set_keyboardControl(int id)
{
    State().keyboardControl = id;
}
int GUIUtility_Internal_GetHotControl()
{
    return State().shared->hotControl;
}
void GUIUtility_Internal_SetHotControl(int id)
{
    State().shared->hotControl = id;
}
ScriptingStringPtr GUIUtility_get_systemCopyBuffer()
{
    return Scripting::NewManagedStringFromEngineString(GetClipboardText());
}
void GUIUtility_set_systemCopyBuffer(ScriptingStringPtr text)
{
    SetClipboardText(ICallString(text).AsUTF8());
}

// GUI.
bool GUI_get_enabled()
{
    return State().enabled != 0;
}
void GUI_set_enabled(bool value)
{
    // DoWindow copies this flag into the window, so a change after GUI.Window no longer affects
    // that window in this pass.
    State().enabled = value;
}
bool GUI_get_changed()
{
    return State().changed != 0;
}
void GUI_set_changed(bool value)
{
    State().changed = value;
}
int GUI_get_depth()
{
    return State().depth;
}
void GUI_set_depth(int value)
{
    State().depth = value;
}
void GUI_INTERNAL_get_color(ColorRGBAf* out)
{
    *out = State().color;
}
void GUI_INTERNAL_set_color(const ColorRGBAf* value)
{
    // Like the enabled flag, the colour is copied into each window when it is declared.
    State().color = *value;
}
void GUI_INTERNAL_CALL_DoLabel(const Rectf* rect, ScriptingObjectPtr content, void* style)
{
    const GUIStyle& s = StyleOf(style);
    GUILabel(State(), *rect, TempContent(content), s);
}
bool GUI_INTERNAL_CALL_DoToggle(const Rectf* rect, int id, bool value, ScriptingObjectPtr content, void* style)
{
    const GUIStyle& s = StyleOf(style);
    return GUIToggleBehaviour(State(), *rect, value, TempContent(content), s, id);
}
bool GUI_INTERNAL_CALL_DoButton(const Rectf* rect, ScriptingObjectPtr content, void* style)
{
    const GUIStyle& s = StyleOf(style);
    return GUIButton(State(), *rect, TempContent(content), s);
}

// Windows: the function, style and skin are held by handles while a pass runs.
void* Handle(ScriptingObjectPtr object)
{
    // The pointer is a GC handle's number in disguise and not an address: it must not be
    // dereferenced, only passed to Target or ReleaseHandle. The handle lets native code find the
    // object again even if the collector moves it.
    return object != nullptr ? reinterpret_cast<void*>(uintptr_t(scripting_gchandle_new(object))) : nullptr;
}
ScriptingObjectPtr Target(void* handle)
{
    return handle != nullptr ? scripting_gchandle_get_target(uint64_t(reinterpret_cast<uintptr_t>(handle))) : nullptr;
}
// Installed as the window code's release function. That code checks for null before calling, so no
// check is needed here.
void ReleaseHandle(void* handle)
{
    scripting_gchandle_free(uint64_t(reinterpret_cast<uintptr_t>(handle)));
}

// Asks the managed side whether an exception is just a normal way out of a GUI function. If that
// method cannot be found the answer is no, so the exception gets logged.
bool EndFromException(ScriptingExceptionPtr exception)
{
    ScriptingMethodInvoker handler(GetIMGUIClassCache().endGUIFromException);
    if (!handler.GetMethod().IsValid())
        return false;
    handler.Arguments().AddObject(reinterpret_cast<ScriptingObjectPtr>(exception));
    return handler.InvokeReturningBool();
}

bool CallWindowFunction(GUIWindow& w, GUIDisplayState&)
{
    ScriptingMethodInvoker call(GetIMGUIClassCache().callWindowDelegate);
    // Without the managed entry point nothing runs, and that does not count as a failure.
    if (!call.GetMethod().IsValid())
        return true;
    // The arguments go by position, so their order and types must match the managed method. The
    // handles are resolved only now, at the time of the call.
    call.Arguments().AddObject(Target(w.function));
    call.Arguments().AddInt(w.id);
    call.Arguments().AddObject(Target(w.skin));
    call.Arguments().AddInt(w.forceRect ? 1 : 0);
    call.Arguments().AddFloat(w.rect.width);
    call.Arguments().AddFloat(w.rect.height);
    call.Arguments().AddObject(Target(w.style));
    // The invoker must stay quiet, as leaving a GUI function early also arrives as an exception.
    // Only one that EndFromException does not accept is logged below.
    call.SetLogException(false);
    ScriptingExceptionPtr exception = nullptr;
    call.Invoke(&exception);
    if (exception != nullptr && !EndFromException(exception))
    {
        Scripting::LogException(exception, 0);
        return false;
    }
    return true;
}

void GUI_INTERNAL_CALL_DoWindow(int id, const Rectf* rect, ScriptingObjectPtr function, ScriptingObjectPtr title,
                                ScriptingObjectPtr style, ScriptingObjectPtr skin, bool forceRect, Rectf* out)
{
    // The style and the state are checked before any GC handle or content copy exists, because a
    // raise would skip their release.
    const GUIStyle* record = StyleOfObject(style);
    GUIDisplayState& state = State();
    // A copy rather than a reference to the shared content, so it stays intact if that is
    // overwritten during the call.
    const GUIContent content = TempContent(title);
    *out = state.DoWindow(id, *rect, Handle(function), content, Handle(style), Handle(skin), forceRect, false, record);
}
void GUI_INTERNAL_CALL_DragWindow(const Rectf* rect)
{
    State().DragWindow(*rect);
}

// Event: the remaining fields, copies and the queue.
void Event_InitCopy(ScriptingObjectPtr self, ScriptingObjectPtr other)
{
    // Checked before allocating: a record made for a null source would leak.
    if (other == nullptr)
        Scripting::RaiseNullException("GetRef");
    // An unregistered source raises here, still ahead of the allocation.
    const InputEvent& source = EventOf(other);
    InputEvent* e = new InputEvent(source);
    // The copy is a record of its own with one holder; later changes to the source do not reach
    // it.
    ManagedEvents()[e] = 1;
    Scripting::SetNativeHandlePtr(self, e);
}
void Event_INTERNAL_CALL_Internal_SetMousePosition(ScriptingObjectPtr self, const Vector2f* value)
{
    InputEvent& e = EventOf(self);
    e.m_MousePosition[0] = value->x;
    e.m_MousePosition[1] = value->y;
}
void Event_Internal_GetMouseDelta(ScriptingObjectPtr self, Vector2f* out)
{
    InputEvent& e = EventOf(self);
    *out = Vector2f(e.m_Delta[0], e.m_Delta[1]);
}
void Event_INTERNAL_CALL_Internal_SetMouseDelta(ScriptingObjectPtr self, const Vector2f* value)
{
    InputEvent& e = EventOf(self);
    e.m_Delta[0] = value->x;
    e.m_Delta[1] = value->y;
}
int Event_get_button(ScriptingObjectPtr self)
{
    return EventOf(self).m_Button;
}
void Event_set_button(ScriptingObjectPtr self, int value)
{
    EventOf(self).m_Button = value;
}
int Event_get_modifiers(ScriptingObjectPtr self)
{
    return int(EventOf(self).m_Modifiers);
}
void Event_set_modifiers(ScriptingObjectPtr self, int value)
{
    // The cast keeps the bit pattern, so -1 sets all 32 bits and reads back as -1.
    EventOf(self).m_Modifiers = uint32_t(value);
}
float Event_get_pressure(ScriptingObjectPtr self)
{
    return EventOf(self).m_Pressure;
}
void Event_set_pressure(ScriptingObjectPtr self, float value)
{
    EventOf(self).m_Pressure = value;
}
int Event_get_clickCount(ScriptingObjectPtr self)
{
    return EventOf(self).m_ClickCount;
}
void Event_set_clickCount(ScriptingObjectPtr self, int value)
{
    EventOf(self).m_ClickCount = value;
}
uint16_t Event_get_character(ScriptingObjectPtr self)
{
    return EventOf(self).m_Character;
}
void Event_set_character(ScriptingObjectPtr self, uint16_t value)
{
    EventOf(self).m_Character = value;
}
int Event_get_keyCode(ScriptingObjectPtr self)
{
    return EventOf(self).m_KeyCode;
}
void Event_set_keyCode(ScriptingObjectPtr self, int value)
{
    // Key codes are 16 bits wide in the record; a larger value keeps its low half, so 65537 reads
    // back as 1.
    EventOf(self).m_KeyCode = uint16_t(value);
}
int Event_get_displayIndex(ScriptingObjectPtr self)
{
    return EventOf(self).m_DisplayIndex;
}
void Event_set_displayIndex(ScriptingObjectPtr self, int value)
{
    // Stored unchecked. An index out of range raises later, when StateOfEvent has to pick a
    // display.
    EventOf(self).m_DisplayIndex = value;
}
ScriptingStringPtr Event_get_commandName(ScriptingObjectPtr self)
{
    const char* name = EventOf(self).GetCommandName();
    // An event without a name reads as an empty string, so a script never gets null here.
    return Scripting::NewManagedString(name != nullptr ? name : "");
}
void Event_set_commandName(ScriptingObjectPtr self, ScriptingStringPtr value)
{
    InputEvent& e = EventOf(self);
    // A null string leaves the event without a name.
    if (value == nullptr)
        e.SetCommandName(nullptr);
    else
        e.SetCommandName(ICallString(value).AsUTF8().c_str());
}
bool Event_PopEvent(ScriptingObjectPtr self)
{
    // The queue is given the script's own record, so no new one is registered, and an event
    // without a live record raises before anything is popped.
    return GetInputEventQueue().PopEvent(EventOf(self));
}
int Event_GetEventCount()
{
    return GetInputEventQueue().GetEventCount();
}

// GUI: colours, tooltips, names, focus, materials and windows.
void GUI_INTERNAL_get_backgroundColor(ColorRGBAf* out)
{
    *out = State().backgroundColor;
}
void GUI_INTERNAL_set_backgroundColor(const ColorRGBAf* value)
{
    State().backgroundColor = *value;
}
void GUI_INTERNAL_get_contentColor(ColorRGBAf* out)
{
    *out = State().contentColor;
}
void GUI_INTERNAL_set_contentColor(const ColorRGBAf* value)
{
    State().contentColor = *value;
}
// Keeps null distinct from empty: no tooltip stays null in managed code. The text is passed as a
// terminated string, so it ends at its first zero character.
ScriptingStringPtr ManagedOrNull(const std::u16string* text)
{
    return text != nullptr ? Scripting::NewManagedStringFromUTF16(text->c_str()) : nullptr;
}
ScriptingStringPtr GUI_Internal_GetTooltip()
{
    GUIDisplayState& s = State();
    // The mouse tooltip wins; the keyboard one is used only when there is none.
    return ManagedOrNull(s.GetMouseTooltip() != nullptr ? s.GetMouseTooltip() : s.GetKeyboardTooltip());
}
ScriptingStringPtr GUI_Internal_GetMouseTooltip()
{
    return ManagedOrNull(State().GetMouseTooltip());
}
void GUI_Internal_SetTooltip(ScriptingStringPtr text)
{
    GUIDisplayState& s = State();
    const QueltWideStr wide = scripting_cpp_wstring_for(text);
    // Both are set, so GUI_Internal_GetTooltip returns this text whichever of the two it takes.
    s.SetMouseTooltip(wide);
    s.SetKeyboardTooltip(wide);
}
void GUI_SetNextControlName(ScriptingStringPtr name)
{
    // The converted string is a temporary that lives until the end of this statement, so the
    // pointer is good during the call only.
    State().SetNextControlName(ICallString(name).AsUTF8().c_str());
}
ScriptingStringPtr GUI_GetNameOfFocusedControl()
{
    return Scripting::NewManagedString(State().GetNameOfFocusedControl().c_str());
}
void GUI_FocusControl(ScriptingStringPtr name)
{
    State().FocusControl(ICallString(name).AsUTF8().c_str());
}
void GUI_InitializeGUIClipTexture()
{
    InitializeGUIClipTexture();
}
ScriptingObjectPtr GUI_get_blendMaterial()
{
    return Scripting::ScriptingWrapperFor(GetGUIBlendMaterial());
}
ScriptingObjectPtr GUI_get_blitMaterial()
{
    return Scripting::ScriptingWrapperFor(GetGUIBlitMaterial());
}
void GUI_INTERNAL_CALL_DoModalWindow(int id, const Rectf* rect, ScriptingObjectPtr function, ScriptingObjectPtr title,
                                     ScriptingObjectPtr style, ScriptingObjectPtr skin, Rectf* out)
{
    // Checks come first for the same reason as for an ordinary window. Of the two flags passed to
    // DoWindow below, the first forces the rect and the second makes the window modal.
    const GUIStyle* record = StyleOfObject(style);
    GUIDisplayState& state = State();
    const GUIContent content = TempContent(title);
    *out = state.DoWindow(id, *rect, Handle(function), content, Handle(style), Handle(skin), true, true, record);
}
void GUI_BringWindowToFront(int id)
{
    // Takes effect at the next sort, not at once; the modal window and unknown ids are left alone.
    State().BringWindowToFront(id);
}
void GUI_BringWindowToBack(int id)
{
    State().BringWindowToBack(id);
}
void GUI_FocusWindow(int id)
{
    State().FocusWindow(id);
}
void GUI_UnfocusWindow()
{
    // -1 is the id that stands for no focus. While a modal window is up the request is ignored, as
    // for any other id.
    State().FocusWindow(-1);
}
void GUI_Internal_BeginWindows()
{
    // Leaves the clip as the caller set it up and ignores the modal window, so events go to
    // ordinary windows and are not turned into ignore.
    State().BeginWindows(false, true);
}
void GUI_Internal_EndWindows()
{
    // Passes the same choice about the modal window as the begin call, so a modal window is
    // neither dropped nor run in this layout pass.
    State().EndWindows(true);
}
bool GUI_get_usePageScrollbars()
{
    return true;
}
// Does nothing, but has a row in the table so that the managed call resolves.
void GUI_InternalRepaintEditorWindow() {}

// GUILayoutUtility: the window list.
void GUILayoutUtility_INTERNAL_CALL_Internal_GetWindowRect(int id, Rectf* out)
{
    *out = State().GetWindowRect(id);
}
void GUILayoutUtility_INTERNAL_CALL_Internal_MoveWindow(int id, const Rectf* rect)
{
    // The new rect is marked as moved, so the next DoWindow keeps it in place of the script's. An
    // unknown id has no effect.
    State().MoveWindow(id, *rect);
}
void GUILayoutUtility_INTERNAL_CALL_GetWindowsBounds(Rectf* out)
{
    *out = State().GetWindowsBounds();
}

// GUIClip: the state's clip stack, changed against its current event.
void GUIClip_INTERNAL_CALL_Push(const Rectf* screenRect, const Vector2f* scrollOffset, const Vector2f* renderOffset,
                                bool resetOffset)
{
    GUIDisplayState& s = State();
    // Push works on a local copy, so the caller's const vector stays as it was.
    Vector2f scroll = *scrollOffset;
    s.clip.Push(s.GetEvent(), *screenRect, scroll, *renderOffset, resetOffset);
}
void GUIClip_Pop()
{
    GUIDisplayState& s = State();
    // Takes the current event along, as Push does, and undoes the most recent one; scripts have to
    // keep the two in pairs.
    s.clip.Pop(s.GetEvent());
}
void GUIClip_Reapply()
{
    GUIDisplayState& s = State();
    s.clip.Reapply(s.GetEvent());
}
void GUIClip_INTERNAL_CALL_GetTopRect(Rectf* out)
{
    *out = State().clip.GetTopRect();
}
void GUIClip_INTERNAL_get_topmostRect(Rectf* out)
{
    *out = State().clip.GetTopmostRect();
}
void GUIClip_INTERNAL_get_visibleRect(Rectf* out)
{
    *out = State().clip.GetVisibleRect();
}
bool GUIClip_get_enabled()
{
    return State().clip.GetEnabled() != 0;
}
// The argument is both input and output: the converted point replaces the one passed in. The three
// conversions after this work the same way.
void GUIClip_INTERNAL_CALL_Unclip_Vector2(Vector2f* point)
{
    *point = State().clip.UnclipPoint(*point);
}
void GUIClip_INTERNAL_CALL_Unclip_Rect(Rectf* rect)
{
    *rect = State().clip.UnclipRect(*rect);
}
void GUIClip_INTERNAL_CALL_Clip_Vector2(Vector2f* point)
{
    *point = State().clip.ClipPoint(*point);
}
void GUIClip_INTERNAL_CALL_Internal_Clip_Rect(Rectf* rect)
{
    *rect = State().clip.ClipRect(*rect);
}
void GUIClip_INTERNAL_CALL_GetMatrix(Matrix4x4f* out)
{
    *out = State().clip.GetMatrix();
}
void GUIClip_INTERNAL_CALL_SetMatrix(const Matrix4x4f* matrix)
{
    GUIDisplayState& s = State();
    // The live event goes with the matrix, as it does wherever the window code changes the clip's
    // matrix.
    s.clip.SetMatrix(s.GetEvent(), *matrix);
}
void GUIClip_Internal_GetAbsoluteMousePosition(Vector2f* out)
{
    *out = State().clip.GetAbsoluteMousePosition();
}

// GUIStyle: copies, fields and measuring.
GUIStyle& StyleRecordOf(ScriptingObjectPtr self)
{
    // The writable counterpart of StyleOf with the same checks, so a null or stale style raises
    // before a field is touched.
    return const_cast<GUIStyle&>(StyleOf(Scripting::GetNativeHandlePtr(self)));
}
void GUIStyle_InitCopy(ScriptingObjectPtr self, ScriptingObjectPtr other)
{
    // Checked before allocating, so nothing is left behind.
    const GUIStyle& source = StyleRecordOf(other);
    // Made and freed as the style's own Init and Cleanup do.
    void* memory = QUELT_MALLOC_NULL(kMemScriptingNativeRuntime, sizeof(GUIStyle));
    // This allocation reports failure with null, which must be caught before the placement new
    // constructs into it.
    if (memory == nullptr)
        Scripting::RaiseInvalidOperationException("Out of memory for a GUI style");
    GUIStyle* copy = new (memory) GUIStyle(source);
    Scripting::SetNativeHandlePtr(self, copy);
    // From here on StyleOf accepts the pointer; without the entry every later use of the copied
    // style would raise.
    AddLiveGUIStyleRecord(copy);
}
ScriptingStringPtr GUIStyle_get_name(ScriptingObjectPtr self)
{
    return Scripting::NewManagedStringFromEngineString(StyleRecordOf(self).m_Name);
}
void GUIStyle_set_name(ScriptingObjectPtr self, ScriptingStringPtr value)
{
    // The record first: a raise after the string is made would leak it.
    GUIStyle& style = StyleRecordOf(self);
    // ICallString makes the UTF-8 text, which is then moved or copied into the record; the managed
    // string is not kept.
    style.m_Name = ICallString(value).AsUTF8();
}
void GUIStyle_AssignStyleState(ScriptingObjectPtr self, int index, void* source)
{
    GUIStyle& style = StyleRecordOf(self);
    if (index < 0 || index >= GUIStyle::kStateCount)
        Scripting::RaiseArgumentException("Style state index %d is outside 0 to 7", index);
    if (source == nullptr)
        Scripting::RaiseNullException("GetRef");
    // Copies the whole state by value, so later changes to the source do not show in this style.
    style.GetState(index) = *static_cast<const GUIStyleState*>(source);
}
// Shared range check for the pointer and the assignment calls; its reference points into the style
// and lives no longer than it.
RectOffset& OffsetOf(GUIStyle& style, int index)
{
    if (index < 0 || index >= GUIStyle::kOffsetCount)
        Scripting::RaiseArgumentException("Rect offset index %d is outside 0 to 3", index);
    return style.GetOffset(index);
}
void* GUIStyle_GetRectOffsetPtr(ScriptingObjectPtr self, int index)
{
    return &OffsetOf(StyleRecordOf(self), index);
}
void GUIStyle_AssignRectOffset(ScriptingObjectPtr self, int index, void* source)
{
    // Both the style and the index are checked before the source, and nothing is written until all
    // three have passed.
    RectOffset& offset = OffsetOf(StyleRecordOf(self), index);
    if (source == nullptr)
        Scripting::RaiseNullException("GetRef");
    offset = *static_cast<const RectOffset*>(source);
}

// Makes a getter and setter pair for a plain field. The getter converts the member to the managed
// type, and the pasted names follow the Class_Member form that the call table needs.
#define IMGUI_STYLE_FIELD(type, name, member)                                                                          \
    type GUIStyle_get_##name(ScriptingObjectPtr self)                                                                  \
    {                                                                                                                  \
        return type(StyleRecordOf(self).member);                                                                       \
    }                                                                                                                  \
    void GUIStyle_set_##name(ScriptingObjectPtr self, type value)                                                      \
    {                                                                                                                  \
        StyleRecordOf(self).member = value;                                                                            \
    }
// Gives GUIStyle_get_imagePosition and GUIStyle_set_imagePosition. A field added here also needs
// its two rows in kCalls, or scripts cannot reach it.
IMGUI_STYLE_FIELD(int, imagePosition, m_ImagePosition)
IMGUI_STYLE_FIELD(int, alignment, m_Alignment)
IMGUI_STYLE_FIELD(int, clipping, m_TextClipping)
IMGUI_STYLE_FIELD(int, fontSize, m_FontSize)
IMGUI_STYLE_FIELD(int, fontStyle, m_FontStyle)
IMGUI_STYLE_FIELD(bool, wordWrap, m_WordWrap)
IMGUI_STYLE_FIELD(bool, richText, m_RichText)
IMGUI_STYLE_FIELD(bool, stretchWidth, m_StretchWidth)
IMGUI_STYLE_FIELD(bool, stretchHeight, m_StretchHeight)
IMGUI_STYLE_FIELD(float, fixedWidth, m_FixedWidth)
IMGUI_STYLE_FIELD(float, fixedHeight, m_FixedHeight)
#undef IMGUI_STYLE_FIELD

void GUIStyle_INTERNAL_get_contentOffset(ScriptingObjectPtr self, Vector2f* out)
{
    *out = StyleRecordOf(self).m_ContentOffset;
}
void GUIStyle_INTERNAL_set_contentOffset(ScriptingObjectPtr self, const Vector2f* value)
{
    StyleRecordOf(self).m_ContentOffset = *value;
}
void GUIStyle_INTERNAL_get_Internal_clipOffset(ScriptingObjectPtr self, Vector2f* out)
{
    *out = StyleRecordOf(self).m_ClipOffset;
}
void GUIStyle_INTERNAL_set_Internal_clipOffset(ScriptingObjectPtr self, const Vector2f* value)
{
    StyleRecordOf(self).m_ClipOffset = *value;
}
void GUIStyle_SetFontInternal(ScriptingObjectPtr self, ScriptingObjectPtr font)
{
    // The font is remembered by instance ID, with 0 for none, so the style holds no pointer to it.
    StyleRecordOf(self).m_Font = font != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(font) : 0;
}
ScriptingObjectPtr GUIStyle_GetFontInternal(ScriptingObjectPtr self)
{
    const int32_t id = StyleRecordOf(self).m_Font;
    return id != 0 ? Scripting::ScriptingWrapperForInstanceID(id) : nullptr;
}
// Only objects already in memory: the loading thread may be asking.
ScriptingObjectPtr WrapperIfLoaded(int32_t id)
{
    if (id == 0)
        return nullptr;
    // IDToPointer finds an object that already exists; an ID without one gives null instead of an
    // object.
    Object* object = Object::IDToPointer(id);
    return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr;
}
ScriptingObjectPtr GUIStyle_GetFontInternalDuringLoadingThread(ScriptingObjectPtr self)
{
    // Differs from GUIStyle_GetFontInternal only in the lookup, so a font that is set but not in
    // memory reads as null here.
    return WrapperIfLoaded(StyleRecordOf(self).m_Font);
}
void GUIStyle_SetDefaultFont(ScriptingObjectPtr font)
{
    SetDefaultGUIFont(font != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(font) : 0);
}
void GUIStyle_INTERNAL_CALL_Internal_DrawPrefixLabel(void* style, const Rectf* rect, ScriptingObjectPtr content, int id,
                                                     bool on)
{
    const GUIStyle& s = StyleOf(style);
    // The label's text comes from the separate prefix content, so the control's own shared content
    // is still there after the label has been drawn.
    s.DrawControl(State(), *rect, PrefixContent(content), id, on);
}
int GUIStyle_Internal_GetNumCharactersThatFitWithinWidth(void* style, ScriptingStringPtr text, float width)
{
    const GUIStyle& s = StyleOf(style);
    return s.GetNumCharactersThatFitWithinWidth(scripting_cpp_wstring_for(text), width);
}
float GUIStyle_Internal_GetLineHeight(void* style)
{
    return StyleOf(style).GetLineHeight();
}

// The records the managed side lays out for the two drawing calls.
struct InternalDrawArguments
{
    // Read directly from the managed caller's memory, so field order, sizes and padding must match
    // the managed struct. Flags are 32-bit integers for that reason, and a change here needs the
    // same change there.
    void* style;
    Rectf position;
    int32_t isHover;
    int32_t isActive;
    int32_t on;
    int32_t hasKeyboardFocus;
};
struct InternalDrawWithTextSelectionArguments
{
    void* style;
    Rectf position;
    // Both ends of the selection; they come before the colours in this record, unlike in the
    // drawing call.
    int32_t firstPos;
    int32_t lastPos;
    ColorRGBAf cursorColor;
    ColorRGBAf selectionColor;
    int32_t isHover;
    int32_t isActive;
    int32_t on;
    int32_t hasKeyboardFocus;
    int32_t drawSelectionAsComposition;
};
void GUIStyle_Internal_Draw(ScriptingObjectPtr content, const InternalDrawArguments* a)
{
    const GUIStyle& s = StyleOf(a->style);
    // Any non-zero flag counts as true.
    s.Draw(State(), a->position, TempContent(content), a->isHover != 0, a->isActive != 0, a->on != 0,
           a->hasKeyboardFocus != 0);
}
void GUIStyle_Internal_DrawWithTextSelection(ScriptingObjectPtr content,
                                             const InternalDrawWithTextSelectionArguments* a)
{
    const GUIStyle& s = StyleOf(a->style);
    // The argument order is not the record's: the composition flag goes ahead of the positions,
    // and the colours come last. Keep this in mind when changing either side, as several
    // neighbouring arguments would convert silently.
    s.DrawWithTextSelection(State(), a->position, TempContent(content), a->isHover != 0, a->isActive != 0, a->on != 0,
                            a->hasKeyboardFocus != 0, a->drawSelectionAsComposition != 0, a->firstPos, a->lastPos,
                            a->cursorColor, a->selectionColor);
}
void GUIStyle_INTERNAL_CALL_Internal_DrawCursor(void* style, const Rectf* rect, ScriptingObjectPtr content,
                                                int position, const ColorRGBAf* color)
{
    const GUIStyle& s = StyleOf(style);
    s.DrawCursor(State(), *rect, TempContent(content), position, *color);
}
float GUIStyle_Internal_GetCursorFlashOffset()
{
    GUIDispatcher* dispatcher = GetGUIDispatcher();
    // Checks the dispatcher itself, as the time is taken from it and not from a display state.
    if (dispatcher == nullptr)
        Scripting::RaiseInvalidOperationException("The GUI is not running");
    return dispatcher->GetLastInputTime(GetCurrentGUIDisplay());
}
void GUIStyle_INTERNAL_CALL_Internal_GetCursorPixelPosition(void* style, const Rectf* rect, ScriptingObjectPtr content,
                                                            int index, Vector2f* out)
{
    const GUIStyle& s = StyleOf(style);
    *out = s.GetCursorPixelPosition(State(), *rect, TempContent(content), index);
}
int GUIStyle_INTERNAL_CALL_Internal_GetCursorStringIndex(void* style, const Rectf* rect, ScriptingObjectPtr content,
                                                         const Vector2f* point)
{
    const GUIStyle& s = StyleOf(style);
    return s.GetCursorStringIndex(State(), *rect, TempContent(content), *point);
}
void GUIStyle_INTERNAL_CALL_Internal_CalcSizeWithConstraints(void* style, ScriptingObjectPtr content,
                                                             const Vector2f* constraints, Vector2f* out)
{
    // The same measuring as GUIStyle_Internal_CalcSize, with the caller's limits passed on as a
    // further argument.
    const GUIStyle& s = StyleOf(style);
    *out = s.CalcSize(State(), TempContent(content), *constraints);
}
float GUIStyle_Internal_CalcHeight(void* style, ScriptingObjectPtr content, float width)
{
    const GUIStyle& s = StyleOf(style);
    return s.CalcHeight(State(), TempContent(content), width);
}
void GUIStyle_Internal_CalcMinMaxWidth(void* style, ScriptingObjectPtr content, float* minimum, float* maximum)
{
    const GUIStyle& s = StyleOf(style);
    // Both results are written through references, so neither pointer may be null.
    s.CalcMinMaxWidth(State(), TempContent(content), *minimum, *maximum);
}

// GUIStyleState records of their own.
void GUIStyleState_Init(ScriptingObjectPtr self)
{
    // A record that belongs to this managed object, unlike the pointer from
    // GUIStyle_GetStyleStatePtr, which lies inside a style.
    Scripting::SetNativeHandlePtr(self, new GUIStyleState());
}
void GUIStyleState_Cleanup(ScriptingObjectPtr self)
{
    delete static_cast<GUIStyleState*>(Scripting::GetNativeHandlePtr(self));
    // Cleared after the delete, so a repeated clean-up deletes null, which does nothing.
    Scripting::SetNativeHandlePtr(self, nullptr);
}
ScriptingObjectPtr GUIStyleState_GetBackgroundInternalFromDeserialization(ScriptingObjectPtr self)
{
    // Looks only among objects in memory, where GUIStyleState_GetBackgroundInternal resolves the
    // ID through PPtr.
    return WrapperIfLoaded(StateRecordOf(self).m_Background);
}

// GUIUtility: the remaining state.
int GUIUtility_INTERNAL_CALL_Internal_GetNextControlID2(int hint, int focus, const Rectf* rect)
{
    return State().GetControlIDWithRect(hint, focus, *rect);
}
bool GUIUtility_get_mouseUsed()
{
    return State().mouseUsed != 0;
}
void GUIUtility_set_mouseUsed(bool value)
{
    State().mouseUsed = value;
}
int GUIUtility_Internal_GetGUIDepth()
{
    return State().guiDepth;
}
float GUIUtility_Internal_GetPixelsPerPoint()
{
    return State().pixelsPerPoint;
}
void GUIUtility_SetDidGUIWindowsEatLastEvent(bool value)
{
    // Called only for its check: it raises if there is no dispatcher, which the next line would
    // otherwise dereference as null.
    State();
    GetGUIDispatcher()->SetWindowsUsedLastEvent(GetCurrentGUIDisplay(), value);
}
// Before the global managers load there is no flag to read or set.
bool GUIUtility_get_textFieldInput()
{
    InputManager* input = GetInputManagerPtr();
    return input != nullptr && input->GetTextFieldInput();
}
void GUIUtility_set_textFieldInput(bool value)
{
    // Without an input manager the value is dropped and reads back as false.
    if (InputManager* input = GetInputManagerPtr())
        input->SetTextFieldInput(value);
}
// The skin behaviour's script instance, when it is a skin.
ScriptingObjectPtr ManagedSkin(Object* skin)
{
    // The class is tested before the cast below, as the skin arrives as a plain Object.
    if (skin == nullptr || !skin->IsDerivedFrom(ClassID(MonoBehaviour)))
        return nullptr;
    ScriptingObjectPtr instance = static_cast<MonoBehaviour*>(skin)->GetInstance();
    const ScriptingClassPtr skinClass = GetIMGUIClassCache().guiSkin;
    // A behaviour may have no script instance, or one of another class; both give null, as does a
    // skin class that was not found.
    if (instance == nullptr || skinClass == nullptr ||
        !Scripting::IsSubclassOf(Scripting::GetObjectClass(instance), skinClass))
        return nullptr;
    return instance;
}
ScriptingObjectPtr GUIUtility_Internal_GetDefaultSkin()
{
    return ManagedSkin(GetDefaultGUISkin());
}
ScriptingObjectPtr GUIUtility_Internal_GetBuiltinSkin(int index)
{
    return ManagedSkin(GetBuiltinGUISkin(index));
}
// This and the next function are empty, present so that their managed declarations have something
// to bind to.
void GUIUtility_Internal_ExitGUI() {}
void GUIUtility_UpdateUndoName() {}

// Builds a row from one pair of names: GUI and get_enabled give the text
// "QueltEngine.GUI::get_enabled" and the address of GUI_get_enabled. A misspelt name therefore
// fails to compile.
#define IMGUI_CALL(klass, name)                                                                                        \
    {                                                                                                                  \
        "QueltEngine." #klass "::" #name, reinterpret_cast<const void*>(&klass##_##name)                               \
    }
// Each signature must match its managed declaration by hand, since the cast to a plain pointer
// hides any difference from the compiler. The null row at the end stops the loop in
// RegisterIMGUIBindings and has to stay last.
const IMGUIInternalCallRow kCalls[] = {
    IMGUI_CALL(Event, Init),
    IMGUI_CALL(Event, Cleanup),
    IMGUI_CALL(Event, get_rawType),
    IMGUI_CALL(Event, get_type),
    IMGUI_CALL(Event, set_type),
    IMGUI_CALL(Event, GetTypeForControl),
    IMGUI_CALL(Event, Use),
    IMGUI_CALL(Event, Internal_GetMousePosition),
    IMGUI_CALL(Event, Internal_SetNativeEvent),
    IMGUI_CALL(GUIStyle, INTERNAL_CALL_Internal_Draw2),
    IMGUI_CALL(GUIStyle, Internal_CalcSize),
    IMGUI_CALL(GUIUtility, GetControlID),
    IMGUI_CALL(GUIUtility, get_keyboardControl),
    IMGUI_CALL(GUIUtility, set_keyboardControl),
    IMGUI_CALL(GUIUtility, Internal_GetHotControl),
    IMGUI_CALL(GUIUtility, Internal_SetHotControl),
    IMGUI_CALL(GUIUtility, get_systemCopyBuffer),
    IMGUI_CALL(GUIUtility, set_systemCopyBuffer),
    IMGUI_CALL(GUI, get_enabled),
    IMGUI_CALL(GUI, set_enabled),
    IMGUI_CALL(GUI, get_changed),
    IMGUI_CALL(GUI, set_changed),
    IMGUI_CALL(GUI, get_depth),
    IMGUI_CALL(GUI, set_depth),
    IMGUI_CALL(GUI, INTERNAL_get_color),
    IMGUI_CALL(GUI, INTERNAL_set_color),
    IMGUI_CALL(GUI, INTERNAL_CALL_DoLabel),
    IMGUI_CALL(GUI, INTERNAL_CALL_DoButton),
    IMGUI_CALL(GUI, INTERNAL_CALL_DoWindow),
    IMGUI_CALL(GUI, INTERNAL_CALL_DragWindow),
    IMGUI_CALL(GUIStyle, GetStyleStatePtr),
    IMGUI_CALL(GUIStyleState, GetBackgroundInternal),
    IMGUI_CALL(GUIStyleState, SetBackgroundInternal),
    IMGUI_CALL(GUIStyleState, INTERNAL_get_textColor),
    IMGUI_CALL(GUIStyleState, INTERNAL_set_textColor),
    IMGUI_CALL(GUISettings, Internal_GetCursorFlashSpeed),
    IMGUI_CALL(GUIUtility, GetPermanentControlID),
    IMGUI_CALL(GUIUtility, get_hasModalWindow),
    IMGUI_CALL(GUI, INTERNAL_CALL_DoToggle),
    IMGUI_CALL(Event, InitCopy),
    IMGUI_CALL(Event, INTERNAL_CALL_Internal_SetMousePosition),
    IMGUI_CALL(Event, Internal_GetMouseDelta),
    IMGUI_CALL(Event, INTERNAL_CALL_Internal_SetMouseDelta),
    IMGUI_CALL(Event, get_button),
    IMGUI_CALL(Event, set_button),
    IMGUI_CALL(Event, get_modifiers),
    IMGUI_CALL(Event, set_modifiers),
    IMGUI_CALL(Event, get_pressure),
    IMGUI_CALL(Event, set_pressure),
    IMGUI_CALL(Event, get_clickCount),
    IMGUI_CALL(Event, set_clickCount),
    IMGUI_CALL(Event, get_character),
    IMGUI_CALL(Event, set_character),
    IMGUI_CALL(Event, get_keyCode),
    IMGUI_CALL(Event, set_keyCode),
    IMGUI_CALL(Event, get_displayIndex),
    IMGUI_CALL(Event, set_displayIndex),
    IMGUI_CALL(Event, get_commandName),
    IMGUI_CALL(Event, set_commandName),
    IMGUI_CALL(Event, PopEvent),
    IMGUI_CALL(Event, GetEventCount),
    IMGUI_CALL(GUI, INTERNAL_get_backgroundColor),
    IMGUI_CALL(GUI, INTERNAL_set_backgroundColor),
    IMGUI_CALL(GUI, INTERNAL_get_contentColor),
    IMGUI_CALL(GUI, INTERNAL_set_contentColor),
    IMGUI_CALL(GUI, Internal_GetTooltip),
    IMGUI_CALL(GUI, Internal_GetMouseTooltip),
    IMGUI_CALL(GUI, Internal_SetTooltip),
    IMGUI_CALL(GUI, SetNextControlName),
    IMGUI_CALL(GUI, GetNameOfFocusedControl),
    IMGUI_CALL(GUI, FocusControl),
    IMGUI_CALL(GUI, InitializeGUIClipTexture),
    IMGUI_CALL(GUI, get_blendMaterial),
    IMGUI_CALL(GUI, get_blitMaterial),
    IMGUI_CALL(GUI, INTERNAL_CALL_DoModalWindow),
    IMGUI_CALL(GUI, BringWindowToFront),
    IMGUI_CALL(GUI, BringWindowToBack),
    IMGUI_CALL(GUI, FocusWindow),
    IMGUI_CALL(GUI, UnfocusWindow),
    IMGUI_CALL(GUI, Internal_BeginWindows),
    IMGUI_CALL(GUI, Internal_EndWindows),
    IMGUI_CALL(GUI, get_usePageScrollbars),
    IMGUI_CALL(GUI, InternalRepaintEditorWindow),
    IMGUI_CALL(GUILayoutUtility, INTERNAL_CALL_Internal_GetWindowRect),
    IMGUI_CALL(GUILayoutUtility, INTERNAL_CALL_Internal_MoveWindow),
    IMGUI_CALL(GUILayoutUtility, INTERNAL_CALL_GetWindowsBounds),
    IMGUI_CALL(GUIClip, INTERNAL_CALL_Push),
    IMGUI_CALL(GUIClip, Pop),
    IMGUI_CALL(GUIClip, Reapply),
    IMGUI_CALL(GUIClip, INTERNAL_CALL_GetTopRect),
    IMGUI_CALL(GUIClip, INTERNAL_get_topmostRect),
    IMGUI_CALL(GUIClip, INTERNAL_get_visibleRect),
    IMGUI_CALL(GUIClip, get_enabled),
    IMGUI_CALL(GUIClip, INTERNAL_CALL_Unclip_Vector2),
    IMGUI_CALL(GUIClip, INTERNAL_CALL_Unclip_Rect),
    IMGUI_CALL(GUIClip, INTERNAL_CALL_Clip_Vector2),
    IMGUI_CALL(GUIClip, INTERNAL_CALL_Internal_Clip_Rect),
    IMGUI_CALL(GUIClip, INTERNAL_CALL_GetMatrix),
    IMGUI_CALL(GUIClip, INTERNAL_CALL_SetMatrix),
    IMGUI_CALL(GUIClip, Internal_GetAbsoluteMousePosition),
    IMGUI_CALL(GUIStyle, InitCopy),
    IMGUI_CALL(GUIStyle, get_name),
    IMGUI_CALL(GUIStyle, set_name),
    IMGUI_CALL(GUIStyle, AssignStyleState),
    IMGUI_CALL(GUIStyle, GetRectOffsetPtr),
    IMGUI_CALL(GUIStyle, AssignRectOffset),
    IMGUI_CALL(GUIStyle, get_imagePosition),
    IMGUI_CALL(GUIStyle, set_imagePosition),
    IMGUI_CALL(GUIStyle, get_alignment),
    IMGUI_CALL(GUIStyle, set_alignment),
    IMGUI_CALL(GUIStyle, get_clipping),
    IMGUI_CALL(GUIStyle, set_clipping),
    IMGUI_CALL(GUIStyle, get_fontSize),
    IMGUI_CALL(GUIStyle, set_fontSize),
    IMGUI_CALL(GUIStyle, get_fontStyle),
    IMGUI_CALL(GUIStyle, set_fontStyle),
    IMGUI_CALL(GUIStyle, get_wordWrap),
    IMGUI_CALL(GUIStyle, set_wordWrap),
    IMGUI_CALL(GUIStyle, get_richText),
    IMGUI_CALL(GUIStyle, set_richText),
    IMGUI_CALL(GUIStyle, get_stretchWidth),
    IMGUI_CALL(GUIStyle, set_stretchWidth),
    IMGUI_CALL(GUIStyle, get_stretchHeight),
    IMGUI_CALL(GUIStyle, set_stretchHeight),
    IMGUI_CALL(GUIStyle, get_fixedWidth),
    IMGUI_CALL(GUIStyle, set_fixedWidth),
    IMGUI_CALL(GUIStyle, get_fixedHeight),
    IMGUI_CALL(GUIStyle, set_fixedHeight),
    IMGUI_CALL(GUIStyle, INTERNAL_get_contentOffset),
    IMGUI_CALL(GUIStyle, INTERNAL_set_contentOffset),
    IMGUI_CALL(GUIStyle, INTERNAL_get_Internal_clipOffset),
    IMGUI_CALL(GUIStyle, INTERNAL_set_Internal_clipOffset),
    IMGUI_CALL(GUIStyle, SetFontInternal),
    IMGUI_CALL(GUIStyle, GetFontInternal),
    IMGUI_CALL(GUIStyle, GetFontInternalDuringLoadingThread),
    IMGUI_CALL(GUIStyle, SetDefaultFont),
    IMGUI_CALL(GUIStyle, INTERNAL_CALL_Internal_DrawPrefixLabel),
    IMGUI_CALL(GUIStyle, Internal_GetNumCharactersThatFitWithinWidth),
    IMGUI_CALL(GUIStyle, Internal_GetLineHeight),
    IMGUI_CALL(GUIStyle, Internal_Draw),
    IMGUI_CALL(GUIStyle, Internal_DrawWithTextSelection),
    IMGUI_CALL(GUIStyle, INTERNAL_CALL_Internal_DrawCursor),
    IMGUI_CALL(GUIStyle, Internal_GetCursorFlashOffset),
    IMGUI_CALL(GUIStyle, INTERNAL_CALL_Internal_GetCursorPixelPosition),
    IMGUI_CALL(GUIStyle, INTERNAL_CALL_Internal_GetCursorStringIndex),
    IMGUI_CALL(GUIStyle, INTERNAL_CALL_Internal_CalcSizeWithConstraints),
    IMGUI_CALL(GUIStyle, Internal_CalcHeight),
    IMGUI_CALL(GUIStyle, Internal_CalcMinMaxWidth),
    IMGUI_CALL(GUIStyleState, Init),
    IMGUI_CALL(GUIStyleState, Cleanup),
    IMGUI_CALL(GUIStyleState, GetBackgroundInternalFromDeserialization),
    IMGUI_CALL(GUIUtility, INTERNAL_CALL_Internal_GetNextControlID2),
    IMGUI_CALL(GUIUtility, get_mouseUsed),
    IMGUI_CALL(GUIUtility, set_mouseUsed),
    IMGUI_CALL(GUIUtility, Internal_GetGUIDepth),
    IMGUI_CALL(GUIUtility, Internal_GetPixelsPerPoint),
    IMGUI_CALL(GUIUtility, SetDidGUIWindowsEatLastEvent),
    IMGUI_CALL(GUIUtility, get_textFieldInput),
    IMGUI_CALL(GUIUtility, set_textFieldInput),
    IMGUI_CALL(GUIUtility, Internal_GetDefaultSkin),
    IMGUI_CALL(GUIUtility, Internal_GetBuiltinSkin),
    IMGUI_CALL(GUIUtility, Internal_ExitGUI),
    IMGUI_CALL(GUIUtility, UpdateUndoName),
    IMGUI_CALL(Event, InitPtr),
    {nullptr, nullptr},
};
#undef IMGUI_CALL
} // namespace

const IMGUIInternalCallRow* GetIMGUIInternalCalls()
{
    // The table is static, so the pointer stays valid; readers find its end by the null name, as
    // no count is given.
    return kCalls;
}

// The two belong together: DoWindow receives handles made here by Handle, and only ReleaseHandle
// can free them. Until this has run, window functions are not called and released handles are
// merely nulled.
void InstallIMGUIWindowCalls()
{
    SetGUIWindowFunctionCall(&CallWindowFunction);
    SetGUIHandleRelease(&ReleaseHandle);
}

void RegisterIMGUIBindings()
{
    for (const IMGUIInternalCallRow* row = kCalls; row->name != nullptr; ++row)
        Scripting::RegisterInternalCall(row->name, row->function);
}

void MakeMasterEventCurrent(int display)
{
    // Tested before the class cache and the invoker are used, so this may be called while no
    // scripting runtime is loaded and then does nothing.
    if (!IsScriptingRuntimeLoaded())
        return;
    ScriptingMethodInvoker make(GetIMGUIClassCache().makeMasterEventCurrent);
    // A managed side without this method is accepted quietly, and no event is made current.
    if (!make.GetMethod().IsValid())
        return;
    make.Arguments().AddInt(display);
    {
        ScriptingExceptionPtr exception = nullptr;
        make.Invoke(&exception);
    }
}

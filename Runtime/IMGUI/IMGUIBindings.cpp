// The native side of Event, GUI, GUIUtility and GUIStyle. Events that scripts
// hold are records the engine allocated and registered; a pointer from
// managed code that names no such record is refused.
#include "Runtime/IMGUI/IMGUIBindings.h"

#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUISettings.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/Mono/ICallString.h"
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

#include <unordered_set>

namespace
{
std::unordered_set<InputEvent*>& ManagedEvents()
{
    static std::unordered_set<InputEvent*> events;
    return events;
}

GUIDisplayState& State()
{
    if (GetGUIDispatcher() == nullptr)
        Scripting::RaiseInvalidOperationException("The GUI is not running");
    return GetCurrentGUIDisplayState();
}

InputEvent& EventOf(ScriptingObjectPtr self)
{
    InputEvent* e = static_cast<InputEvent*>(Scripting::GetNativeHandlePtr(self));
    if (e == nullptr || ManagedEvents().count(e) == 0)
        Scripting::RaiseNullException("GetRef");
    return *e;
}

GUIDisplayState& StateOfEvent(const InputEvent& e)
{
    if (GetGUIDispatcher() == nullptr)
        Scripting::RaiseInvalidOperationException("The GUI is not running");
    if (e.m_DisplayIndex < 0 || e.m_DisplayIndex >= kGUIDisplayCount)
        Scripting::RaiseArgumentException("Display index %d is outside 0 to 7", e.m_DisplayIndex);
    return GetGUIDisplayState(e.m_DisplayIndex);
}

const GUIStyle& StyleOf(void* style)
{
    if (style == nullptr)
        Scripting::RaiseNullException("GetRef");
    return *static_cast<const GUIStyle*>(style);
}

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
    return std::u16string(Scripting::GetStringChars(s), size_t(Scripting::GetStringLength(s)));
}

GUIContent gTempContent;

const GUIContent& TempContent(ScriptingObjectPtr content)
{
    gTempContent = GUIContent();
    if (content == nullptr)
    {
        WarningString("GUIContent is null. Use GUIContent.none.");
        return gTempContent;
    }
    gTempContent.text = StringField(content, "m_Text");
    gTempContent.tooltip = StringField(content, "m_Tooltip");
    if (ScriptingObjectPtr image = FieldObject(content, "m_Image"))
        gTempContent.image = Scripting::GetInstanceIDFromScriptingWrapper(image);
    return gTempContent;
}

// Event.
void Event_Init(ScriptingObjectPtr self, int display)
{
    if (display < 0 || display >= kGUIDisplayCount)
        Scripting::RaiseArgumentException("Display index %d is outside 0 to 7", display);
    InputEvent* e = new InputEvent();
    e->Init(display);
    ManagedEvents().insert(e);
    Scripting::SetNativeHandlePtr(self, e);
}
void Event_Cleanup(ScriptingObjectPtr self)
{
    InputEvent* e = static_cast<InputEvent*>(Scripting::GetNativeHandlePtr(self));
    if (e == nullptr || ManagedEvents().erase(e) == 0)
        return;
    // A display state still pointing at it gets an event of its own again.
    if (GUIDispatcher* dispatcher = GetGUIDispatcher())
        for (int d = 0; d < kGUIDisplayCount; ++d)
            if (&dispatcher->GetDisplayState(d).GetEvent() == e)
                dispatcher->GetDisplayState(d).SetNativeEvent(nullptr);
    delete e;
    Scripting::SetNativeHandlePtr(self, nullptr);
}
int Event_get_rawType(ScriptingObjectPtr self)
{
    return int(EventOf(self).m_Type);
}
int Event_get_type(ScriptingObjectPtr self)
{
    InputEvent& e = EventOf(self);
    return StateOfEvent(e).GetEventType(e);
}
void Event_set_type(ScriptingObjectPtr self, int type)
{
    EventOf(self).m_Type = int64_t(type);
}
int Event_GetTypeForControl(ScriptingObjectPtr self, int id)
{
    InputEvent& e = EventOf(self);
    return StateOfEvent(e).GetEventTypeForControl(e, id);
}
void Event_Use(ScriptingObjectPtr self)
{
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
    GUIStyle* style = static_cast<GUIStyle*>(Scripting::GetNativeHandlePtr(self));
    if (style == nullptr)
        Scripting::RaiseNullException("GetRef");
    if (index < 0 || index >= GUIStyle::kStateCount)
        Scripting::RaiseArgumentException("Style state index %d is outside 0 to 7", index);
    return &style->GetState(index);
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
    return int(GetGUIDisplayState(0).shared->controlIDCounter++);
}
bool GUIUtility_get_hasModalWindow()
{
    GUIDisplayState& s = State();
    return s.windowList != nullptr && s.windowList->modalWindow != nullptr;
}
int GUIUtility_GetControlID(int hint, int focus)
{
    return State().GetControlID(hint, focus);
}
int GUIUtility_get_keyboardControl()
{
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
    return object != nullptr ? reinterpret_cast<void*>(uintptr_t(scripting_gchandle_new(object))) : nullptr;
}
ScriptingObjectPtr Target(void* handle)
{
    return handle != nullptr ? scripting_gchandle_get_target(uint64_t(reinterpret_cast<uintptr_t>(handle))) : nullptr;
}
void ReleaseHandle(void* handle)
{
    scripting_gchandle_free(uint64_t(reinterpret_cast<uintptr_t>(handle)));
}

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
    if (!call.GetMethod().IsValid())
        return true;
    call.Arguments().AddObject(Target(w.function));
    call.Arguments().AddInt(w.id);
    call.Arguments().AddObject(Target(w.skin));
    call.Arguments().AddInt(w.forceRect ? 1 : 0);
    call.Arguments().AddFloat(w.rect.width);
    call.Arguments().AddFloat(w.rect.height);
    call.Arguments().AddObject(Target(w.style));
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
    GUIDisplayState& state = State();
    const GUIContent content = TempContent(title);
    const GUIStyle* record =
        style != nullptr ? static_cast<const GUIStyle*>(Scripting::GetNativeHandlePtr(style)) : nullptr;
    *out = state.DoWindow(id, *rect, Handle(function), content, Handle(style), Handle(skin), forceRect, false, record);
}
void GUI_INTERNAL_CALL_DragWindow(const Rectf* rect)
{
    State().DragWindow(*rect);
}

#define IMGUI_CALL(klass, name)                                                                                        \
    {                                                                                                                  \
        "QueltEngine." #klass "::" #name, reinterpret_cast<const void*>(&klass##_##name)                               \
    }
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
    {nullptr, nullptr},
};
#undef IMGUI_CALL
} // namespace

const IMGUIInternalCallRow* GetIMGUIInternalCalls()
{
    return kCalls;
}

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
    if (!IsScriptingRuntimeLoaded())
        return;
    ScriptingMethodInvoker make(GetIMGUIClassCache().makeMasterEventCurrent);
    if (!make.GetMethod().IsValid())
        return;
    make.Arguments().AddInt(display);
    {
        ScriptingExceptionPtr exception = nullptr;
        make.Invoke(&exception);
    }
}

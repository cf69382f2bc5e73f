/*
 * Connects the immediate-mode GUI to scripts, the player loop and the module manager. Input and
 * repaint callbacks go to the GUI dispatcher, while a script's OnGUI comes in through the
 * interface object, which wraps it in a ManagedScriptPass and hands that to RunGUIScriptPass.
 * There the native clip and control state is opened and closed around the managed begin, OnGUI and
 * end calls. Set-up installs the dispatcher, the interface and the global hooks, and clean-up
 * takes them out again, so the callbacks accept a missing dispatcher.
 */
#include "Runtime/IMGUI/IMGUIModule.h"

#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/IMGUI/IMGUIBindings.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingMethodInvoker.h"
#include "Runtime/ScriptBindings/ModuleClassCaches.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/Serialization/NativeValueHandles.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/ModuleManager.h"
#include "Runtime/Platform/Windows/Input/InputEvent.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"

#include <cstring>

namespace
{
// OnGUI of a script with the managed GUIUtility's begin and end around it;
// without the managed GUI classes only OnGUI runs.
class ManagedScriptPass final : public GUIScriptPassBody
{
public:
    ManagedScriptPass(MonoMethod* onGUI, ScriptingObjectPtr instance, int instanceID, int skinMode, int layoutFlag)
        : m_OnGUI(onGUI), m_Instance(instance), m_InstanceID(instanceID), m_SkinMode(skinMode), m_LayoutFlag(layoutFlag)
    {
    }
    void Begin() override
    {
        ScriptingMethodInvoker begin(GetIMGUIClassCache().beginGUI);
        if (!begin.GetMethod().IsValid())
            return;
        begin.Arguments().AddInt(m_SkinMode);
        begin.Arguments().AddInt(m_InstanceID);
        begin.Arguments().AddInt(m_LayoutFlag);
        // A begin that throws does not stop the pass: Begin has no result, so OnGUI runs after it
        // all the same.
        begin.SetLogException(true);
        {
            ScriptingExceptionPtr exception = nullptr;
            begin.Invoke(&exception);
        }
    }
    // Keeps what OnGUI threw without logging it, because the exception may be the GUI's own way
    // out of a pass. EndFromException finds that out, and LogException is called only when it was
    // an error.
    bool Run() override
    {
        ScriptingMethodCall call(Scripting::MakeScriptingMethod(m_OnGUI));
        call.SetTarget(m_Instance);
        call.SetLogException(false);
        ScriptingExceptionPtr exception = nullptr;
        call.Invoke(&exception);
        m_Exception = exception;
        return exception == nullptr;
    }
    void End() override
    {
        ScriptingMethodInvoker end(GetIMGUIClassCache().endGUI);
        if (!end.GetMethod().IsValid())
            return;
        end.Arguments().AddInt(m_LayoutFlag);
        {
            ScriptingExceptionPtr exception = nullptr;
            end.Invoke(&exception);
        }
    }
    bool EndFromException() override
    {
        ScriptingMethodInvoker handler(GetIMGUIClassCache().endGUIFromException);
        // Without the managed handler a normal exit cannot be told from an error, so the exception
        // counts as an error and is logged.
        if (!handler.GetMethod().IsValid())
            return false;
        handler.Arguments().AddObject(reinterpret_cast<ScriptingObjectPtr>(m_Exception));
        return handler.InvokeReturningBool();
    }
    void LogException() override { Scripting::LogException(m_Exception, m_InstanceID); }

private:
    MonoMethod* m_OnGUI;
    ScriptingObjectPtr m_Instance;
    int m_InstanceID;
    int m_SkinMode;
    int m_LayoutFlag;
    // Written by Run, then read by EndFromException and LogException after a failed Run. The
    // object serves a single pass.
    ScriptingExceptionPtr m_Exception = nullptr;
};

class IMGUIImplementation final : public IIMGUI
{
public:
    bool DoScriptGUI(int display, GUIControlIDList* list, int layoutFlag, int skinMode, MonoMethod* onGUI,
                     int instanceID) override
    {
        // The script is looked up by its ID for each pass. One that is gone, or has no managed
        // instance, gets no pass and counts as not having used the event.
        MonoBehaviour* script = dynamic_cast<MonoBehaviour*>(Object::IDToPointer(instanceID));
        ScriptingObjectPtr instance = script != nullptr ? script->GetInstance() : nullptr;
        if (instance == nullptr || onGUI == nullptr || GetGUIDispatcher() == nullptr)
            return false;
        ManagedScriptPass body(onGUI, instance, instanceID, skinMode, layoutFlag);
        return RunGUIScriptPass(GetGUIDisplayState(display), list, body);
    }
    // The script's OnGUI displays from its GUITarget attribute; display 0
    // without one, or when asking throws.
    int GetGUITargetAttributeValue(MonoClass* scriptClass) override
    {
        // The result is a mask in which 1 stands for display 0. Each way out without an answer
        // gives 1, so such a script still shows on the first display.
        if (scriptClass == nullptr || !IsScriptingRuntimeLoaded())
            return 1;
        ScriptingMethodInvoker ask(GetIMGUIClassCache().getGUITargetAttrValue);
        if (!ask.GetMethod().IsValid())
            return 1;
        ask.Arguments().AddObject(Scripting::TypeObjectForClass(scriptClass));
        ask.Arguments().AddString("OnGUI");
        ask.SetLogException(false);
        ScriptingExceptionPtr exception = nullptr;
        ScriptingObjectPtr result = ask.Invoke(&exception);
        if (exception != nullptr || result == nullptr)
            return 1;
        // The boxed int follows the object header.
        int32_t mask = 0;
        // With 8-byte pointers the value starts 16 bytes into the object. A mask of -1 becomes 1;
        // others pass unchanged, so 4 stays 4.
        std::memcpy(&mask, reinterpret_cast<const char*>(result) + 2 * sizeof(void*), sizeof(mask));
        return mask == -1 ? 1 : mask;
    }
    MonoClass* GetGUIStyleClass() override { return IsScriptingRuntimeLoaded() ? GetEngineGUIStyleClass() : nullptr; }
    void AddGUIScript(ListNode<MonoBehaviour>& node) override
    {
        if (GUIDispatcher* dispatcher = GetGUIDispatcher())
            dispatcher->AddGUIScript(node);
    }
};

// The GUI used the mouse: the scripts' mouse events hear of it.
void TellMouseMoved()
{
    if (!IsScriptingRuntimeLoaded())
        return;
    const ScriptingMethodMono& method = GetCoreScriptingClasses().SendMouseEvents_SetMouseMoved;
    if (!method.IsValid())
        return;
    ScriptingMethodInvoker call(method);
    ScriptingExceptionPtr exception = nullptr;
    call.Invoke(&exception);
}

void InputUpdate()
{
    if (GUIDispatcher* dispatcher = GetGUIDispatcher())
        dispatcher->ProcessInputEvents();
}

void RepaintDisplay(int display)
{
    if (GUIDispatcher* dispatcher = GetGUIDispatcher())
        dispatcher->RepaintDisplay(display);
}

// Registers nothing, but fills the class stage in RegisterModule_IMGUI.
void RegisterIMGUIClasses(ClassRegistrationContext&) {}

void RegisterIMGUIInternalCalls()
{
    RegisterIMGUIBindings();
}
} // namespace

// Opens the clip stack, then the script pass, then the managed side, and after a good run closes
// them in the reverse order. The managed end so still finds the native state it began with.
bool RunGUIScriptPass(GUIDisplayState& state, GUIControlIDList* list, GUIScriptPassBody& body)
{
    InputEvent& e = state.GetEvent();
    state.clip.BeginOnGUI(e);
    state.BeginScriptPass(list);
    body.Begin();
    if (!body.Run())
    {
        const bool normalExit = body.EndFromException();
        // OnGUI may have thrown with groups still open, so the whole clip stack is emptied here
        // and EndOnGUI is left out.
        state.clip.Clear();
        state.EndScriptPass();
        if (!normalExit)
        {
            body.LogException();
            return false;
        }
    }
    else
    {
        body.End();
        state.EndScriptPass();
        state.clip.EndOnGUI(e);
    }
    // A normal exit by exception arrives here too, so a script that used the event and then left
    // the GUI early still reports it as used.
    return state.GetEvent().m_Type == InputEvent::kUsed;
}

void SetupIMGUIModule()
{
    // A second set-up keeps the existing interface and dispatcher and only installs the callbacks
    // again.
    if (GetIIMGUI() == nullptr)
        SetIIMGUI(new IMGUIImplementation());
    if (GetGUIDispatcher() == nullptr)
        SetGUIDispatcher(new GUIDispatcher());
    GetGUIDispatcher()->SetMouseUsedCallback(&TellMouseMoved);
    SetGUIMakeEventCurrentHook(&MakeMasterEventCurrent);
    InstallIMGUIWindowCalls();
    gPlayerLoopCallbacks.IMGUIUpdate = &InputUpdate;
    gPlayerLoopCallbacks.GUIRepaintDisplay = &RepaintDisplay;
}

void CleanupIMGUIModule()
{
    // The hooks go before the dispatcher is deleted, so they cannot be called for a GUI that is
    // being taken down.
    SetGUIMakeEventCurrentHook(nullptr);
    SetGUIWindowFunctionCall(nullptr);
    SetGUIHandleRelease(nullptr);
    delete GetGUIDispatcher();
    SetGUIDispatcher(nullptr);
    if (IIMGUI* gui = GetIIMGUI())
    {
        // Unset before the delete, so GetIIMGUI does not hand out a dead object. The cast requires
        // the registered interface to be an IMGUIImplementation.
        SetIIMGUI(nullptr);
        delete static_cast<IMGUIImplementation*>(gui);
    }
    gPlayerLoopCallbacks.IMGUIUpdate = nullptr;
    gPlayerLoopCallbacks.GUIRepaintDisplay = nullptr;
    gPlayerLoopCallbacks.IMGUIFrameStart = nullptr;
}

void RegisterModule_IMGUI()
{
    ModuleManager& manager = ModuleManager::Get();
    manager.AddRegisterClassesCallback(&RegisterIMGUIClasses);
    manager.AddRegisterICallsCallback(&RegisterIMGUIInternalCalls);
    manager.AddSetupCallback(&SetupIMGUIModule);
    manager.AddCleanupAllModulesCallback(&CleanupIMGUIModule);
}

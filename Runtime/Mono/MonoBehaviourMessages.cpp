// The ways the rest of the engine reaches a script behaviour besides the
// per-frame managers: engine messages, image effects, audio filters, OnGUI
// and the animation of its enabled flag.

#include "Runtime/Mono/MonoBehaviour.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingMethodInvoker.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/GUIControlIDList.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"

namespace
{
const int kCameraClassID = 20;
const int kEnabledBindingType = 24;

// Script code run by a call may destroy the behaviour, so callers keep the instance from before
// the call and ask here before they touch the behaviour again. The pointer is only compared, never
// read, which is why the question can be put even when the behaviour no longer exists.
bool StillBound(ScriptingObjectPtr instance, const MonoBehaviour* behaviour)
{
    return instance != nullptr && Scripting::GetCachedPtrFromScriptingWrapper(instance) == behaviour;
}

// Messages follow the built-in methods in the table: message 3 sits at slot
// kBuiltinScriptMethodCount + 3. Until the handler table exists there are no IDs to look up, so
// the answer is no.
bool HasMessageMethod(const MonoScriptCache& cache, const char* name)
{
    if (!Quelt::HasMessageHandlerTable())
        return false;
    const int id = Quelt::GetMessageHandler().MessageNameToID(name);
    const size_t slot = size_t(kBuiltinScriptMethodCount) + size_t(id);
    // The sign of id has to be tested first. For an id of -1 the unsigned sum above wraps round to
    // kBuiltinScriptMethodCount - 1, which is the slot of a built-in method.
    return id >= 0 && slot < cache.m_Methods.size() && cache.GetMethod(int(slot)).IsValid();
}

// Builds the mask from the methods the class has. A class with OnCollisionStay and OnAnimatorIK
// gives 1 | 128 = 129; one with both OnCollisionEnter and OnCollisionExit gives 2, as they share a
// bit. Only the cache goes in, so the result holds for every behaviour of the class.
uint32_t CalculateClassSupportedMessages(const MonoScriptCache& cache)
{
    uint32_t mask = 0;
    if (HasMessageMethod(cache, "OnCollisionStay"))
        mask |= 1;
    if (HasMessageMethod(cache, "OnCollisionEnter") || HasMessageMethod(cache, "OnCollisionExit"))
        mask |= 2;
    if (HasMessageMethod(cache, "OnWillRenderObject"))
        mask |= 16;
    if (HasMessageMethod(cache, "OnAnimatorMove"))
        mask |= 64;
    if (HasMessageMethod(cache, "OnAnimatorIK"))
        mask |= 128;
    if (HasMessageMethod(cache, "OnCollisionEnter2D") || HasMessageMethod(cache, "OnCollisionExit2D") ||
        HasMessageMethod(cache, "OnCollisionStay2D"))
        mask |= 256;
    if (HasMessageMethod(cache, "OnTriggerStay"))
        mask |= 512;
    return mask;
}

// Compares the declared type by exact name and namespace. A method declared to return a class that
// merely implements the interface, or the generic form in System.Collections.Generic, does not
// count, and neither does a null type.
bool IsEnumeratorType(MonoType* type)
{
    ScriptingClassPtr klass = type ? Scripting::ClassFromType(type) : nullptr;
    const char* name = klass ? Scripting::GetClassName(klass) : nullptr;
    const char* nameSpace = klass ? Scripting::GetClassNamespace(klass) : nullptr;
    return name && nameSpace && std::strcmp(name, "IEnumerator") == 0 &&
           std::strcmp(nameSpace, "System.Collections") == 0;
}
} // namespace

// --- Messages --------------------------------------------------------------------

uint32_t MonoBehaviour::CalculateSupportedMessages()
{
    // The mask comes from the method table alone, which the class's cache
    // holds: one look-up of the names per class.
    if (GetInstance() == nullptr || m_MethodTable == nullptr || m_ScriptCache == nullptr)
        return 0;
    return m_ScriptCache->GetSupportedMessages(&CalculateClassSupportedMessages);
}

// Asks whether HandleMessage would find an instance and a method. The enabled flag is left out, so
// a disabled behaviour still answers true and HandleMessage decides about it message by message.
bool MonoBehaviour::WillHandleMessage(Object* receiver, int messageIndex, MessageData&)
{
    MonoBehaviour& behaviour = *static_cast<MonoBehaviour*>(receiver);
    return behaviour.GetInstance() != nullptr &&
           behaviour.GetMethod(kBuiltinScriptMethodCount + messageIndex).IsValid();
}

// Adds at most one argument, picked by the message's parameter type. False means the call must not
// be made; only a controller hit of the wrong class gives that.
bool AddMessageDataArgument(MessageData& data, const ScriptingMethodMono& method, MonoBehaviour& behaviour,
                            ScriptingArguments& arguments)
{
    switch (data.paramType)
    {
    case 0:
        return true;
    case kMessageParameterInt:
        arguments.AddInt(data.GetInt());
        return true;
    case kMessageParameterBool:
        arguments.AddBoolean(data.GetBool());
        return true;
    case kMessageParameterFloat:
        arguments.AddFloat(data.GetFloat());
        return true;
    case kMessageParameterControllerColliderHit:
    {
        ScriptingObjectPtr hit = static_cast<ScriptingObjectPtr>(data.managedArgument);
        arguments.AddObject(hit);
        MonoType* parameterType = Scripting::GetMethodParamType(method, 0);
        ScriptingClassPtr expected = parameterType ? Scripting::ClassFromType(parameterType) : nullptr;
        if (hit != nullptr && expected != nullptr)
        {
            ScriptingClassPtr actual = Scripting::GetObjectClass(hit);
            if (!Scripting::IsSubclassOf(actual, expected))
            {
                ErrorStringObject(Format("%s couldn't be called because the expected parameter %s doesn't match %s.",
                                         Scripting::GetMethodName(method), Scripting::GetClassName(expected),
                                         Scripting::GetClassName(actual))
                                      .c_str(),
                                  behaviour.GetInstanceID());
                return false;
            }
        }
        return true;
    }
    case kMessageParameterCollision:
    {
        IPhysics* physics = GetIPhysics();
        // Without the physics module a null is added instead of a collision, so the method is
        // still called and its argument place is filled.
        arguments.AddObject(physics ? physics->CreateScriptCollision(data.GetObject<void>()) : nullptr);
        return true;
    }
    case kMessageParameterCollision2D:
    {
        IPhysics2D* physics = GetIPhysics2D();
        arguments.AddObject(physics ? physics->ConvertCollision2D(data.GetObject<void>()) : nullptr);
        return true;
    }
    default:
        // Every type without a case of its own is read as a pointer to an engine Object. A new
        // parameter type that carries something else needs its own case above, or its data would
        // be cast wrongly here.
        arguments.AddObject(Scripting::ScriptingWrapperFor(data.GetObject<Object>()));
        return true;
    }
}

void MonoBehaviour::HandleMessage(Object* receiver, int messageIndex, MessageData& data)
{
    MonoBehaviour& behaviour = *static_cast<MonoBehaviour*>(receiver);
    ScriptingObjectPtr instance = behaviour.GetInstance();
    if (instance == nullptr || behaviour.IsStateMachineBehaviourAsset())
        return;
    const ScriptingMethodMono method = behaviour.GetMethod(kBuiltinScriptMethodCount + messageIndex);
    if (!method.IsValid())
        return;
    // Being disabled stops only the messages marked kSkipDisabledScripts, and their options are
    // looked up for disabled behaviours alone. OnPreRender is dropped this way, while
    // OnTriggerEnter still arrives.
    if (!behaviour.GetEnabled() && (Quelt::GetMessageHandler().GetMessageIdentifier(messageIndex).options &
                                    MessageIdentifier::kSkipDisabledScripts))
        return;

    ScriptingMethodInvoker invoker(method);
    invoker.SetTarget(instance);
    invoker.SetInstanceID(behaviour.GetInstanceID());
    if (!AddMessageDataArgument(data, method, behaviour, invoker.Arguments()))
        return;
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = invoker.Invoke(&exception);
    // A coroutine starts only if the method did not throw, gave a result, is declared to return
    // IEnumerator and left its behaviour alive. The last condition matters because the hook
    // receives the behaviour by reference.
    if (exception == nullptr && result != nullptr && IsEnumeratorType(Scripting::GetMethodReturnType(method)) &&
        StillBound(instance, &behaviour))
    {
        const MonoBehaviourCoroutineHooks& hooks = GetMonoBehaviourCoroutineHooks();
        if (hooks.startCoroutineFromEnumerator != nullptr)
            hooks.startCoroutineFromEnumerator(behaviour, result, method);
    }
}

// --- Image effects ---------------------------------------------------------------

void MonoBehaviour::EnableFilters()
{
    const ScriptingMethodMono onRenderImage = GetMethod(kRenderImageFilter);
    Quelt::GameObject* go = GetGameObjectPtr();
    const MonoBehaviourRenderHooks& hooks = GetMonoBehaviourRenderHooks();
    if (onRenderImage.IsValid() && go != nullptr && hooks.findCamera != nullptr && hooks.addImageFilter != nullptr)
    {
        // The camera is looked up once, at this moment. When none is found nothing is remembered,
        // so the effect joins a camera added later only when this method runs again.
        if (Object* camera = hooks.findCamera(*go))
        {
            const CoreScriptingClasses* core = GetCoreScriptingClassesPtr();
            ImageFilter filter;
            filter.behaviour = this;
            filter.callback = &MonoBehaviour::RenderImageFilter;
            filter.transformsToLDR = core && core->ImageEffectTransformsToLDR &&
                                     Scripting::MethodHasAttribute(onRenderImage, core->ImageEffectTransformsToLDR);
            filter.afterOpaque = core && core->ImageEffectOpaque &&
                                 Scripting::MethodHasAttribute(onRenderImage, core->ImageEffectOpaque);
            hooks.addImageFilter(*camera, filter);
        }
    }
    IAudio* audio = GetIAudio();
    if (audio != nullptr)
        if (void* dsp = GetOrCreateAudioFilterDSP())
            audio->SetFilterBypass(dsp, false);
}

// Mirrors the adding in EnableFilters but fills in only the behaviour and the callback. The two
// flags keep their defaults, so that pair alone tells which filter is meant.
void MonoBehaviour::RemoveImageFilter()
{
    Quelt::GameObject* go = GetGameObjectPtr();
    const MonoBehaviourRenderHooks& hooks = GetMonoBehaviourRenderHooks();
    if (go == nullptr || hooks.findCamera == nullptr || hooks.removeImageFilter == nullptr)
        return;
    if (Object* camera = hooks.findCamera(*go))
    {
        ImageFilter filter;
        filter.behaviour = this;
        filter.callback = &MonoBehaviour::RenderImageFilter;
        hooks.removeImageFilter(*camera, filter);
    }
}

void MonoBehaviour::RenderImageFilter(Object* object, Object* source, Object* destination)
{
    MonoBehaviour& behaviour = *static_cast<MonoBehaviour*>(object);
    ScriptingObjectPtr instance = behaviour.GetInstance();
    if (instance == nullptr || behaviour.IsStateMachineBehaviourAsset())
        return;
    // Start has to come before the first image, and it runs script code that may destroy the
    // behaviour. Hence the check on the old instance before the method table is read.
    behaviour.CallStart();
    if (!StillBound(instance, &behaviour))
        return;
    const ScriptingMethodMono method = behaviour.GetMethod(kRenderImageFilter);
    if (!method.IsValid())
        return;
    ScriptingMethodInvoker invoker(method);
    invoker.SetTarget(instance);
    invoker.SetInstanceID(behaviour.GetInstanceID());
    invoker.Arguments().AddObject(Scripting::ScriptingWrapperFor(source));
    invoker.Arguments().AddObject(Scripting::ScriptingWrapperFor(destination));
    ScriptingExceptionPtr exception = nullptr;
    invoker.Invoke(&exception);
}

// --- Audio filters ---------------------------------------------------------------

void* MonoBehaviour::GetOrCreateAudioFilterDSP()
{
    IAudio* audio = GetIAudio();
    if (audio == nullptr)
        return nullptr;
    // The method, the game object and its active state matter only for making the filter. Once
    // m_AudioCustomFilter is set, later calls go straight to its DSP, even on an inactive game
    // object.
    if (m_AudioCustomFilter == nullptr)
    {
        Quelt::GameObject* go = GetGameObjectPtr();
        if (!GetMethod(kAudioFilterRead).IsValid() || go == nullptr || !go->IsActive())
            return nullptr;
        m_AudioCustomFilter = audio->CreateScriptFilter(*this);
        if (m_AudioCustomFilter == nullptr)
            return nullptr;
    }
    return audio->GetOrCreateFilterDSP(m_AudioCustomFilter);
}

// Unlike GetOrCreateAudioFilterDSP this never makes a filter; it gives null when there is none
// yet.
void* MonoBehaviour::GetAudioFilterDSP() const
{
    IAudio* audio = GetIAudio();
    return audio != nullptr && m_AudioCustomFilter != nullptr ? audio->GetFilterDSP(m_AudioCustomFilter) : nullptr;
}

// Goes through the creating getter, so the first call may make the filter whichever way bypass is
// set. Without a kAudioFilterRead method the DSP is null and nothing changes.
void MonoBehaviour::SetAudioFilterBypass(bool bypass)
{
    IAudio* audio = GetIAudio();
    if (audio == nullptr)
        return;
    if (void* dsp = GetOrCreateAudioFilterDSP())
        audio->SetFilterBypass(dsp, bypass);
}

// --- GUI ---------------------------------------------------------------------------

void MonoBehaviour::RegisterGUI()
{
    IIMGUI* gui = GetIIMGUI();
    if (gui == nullptr)
    {
        printf_console("OnGUI function detected on MonoBehaviour, but not called, because IMGUI module is stripped.\n");
        return;
    }
    m_GUITargetDisplays = gui->GetGUITargetAttributeValue(GetScriptClass());
    gui->AddGUIScript(m_GUINode);
}

bool MonoBehaviour::DoGUI(int layoutFlag, int skinMode, int display)
{
    ScriptingObjectPtr instance = GetInstance();
    const ScriptingMethodMono onGUI = GetMethod(kGUI);
    if (instance == nullptr || !onGUI.IsValid())
        return false;
    CallStart();
    // Members are read from here on, by GetOrCreateGUIState and GetInstanceID among others, so a
    // behaviour that its own Start destroyed must stop now.
    if (!StillBound(instance, this))
        return false;
    IIMGUI* gui = GetIIMGUI();
    return gui != nullptr &&
           gui->DoScriptGUI(display, GetOrCreateGUIState(), layoutFlag, skinMode, onGUI.method, GetInstanceID());
}

GUIControlIDList* MonoBehaviour::GetOrCreateGUIState()
{
    if (m_GUIState == nullptr)
        m_GUIState = QUELT_NEW(GUIControlIDList, kMemDynamicArray)();
    return m_GUIState;
}

// Frees with the memory label that GetOrCreateGUIState allocates with; the two must stay the same.
// Clearing the pointer makes a second call do nothing and lets the next GetOrCreateGUIState build
// a new list.
void MonoBehaviour::FreeGUIState()
{
    if (m_GUIState == nullptr)
        return;
    QUELT_DELETE(m_GUIState, kMemDynamicArray);
    m_GUIState = nullptr;
}

// --- The enabled flag under animation ------------------------------------------------

MonoBehaviourEnabledBinding* gEnabledBinding = nullptr;

float MonoBehaviourEnabledBinding::GetFloatValue(const Object& target) const
{
    return static_cast<const MonoBehaviour&>(target).GetEnabled() ? 1.0f : 0.0f;
}

void MonoBehaviourEnabledBinding::SetFloatValue(Object& target, float value) const
{
    // An animated number becomes a flag: zero and a narrow band around it mean disabled. 0.0005
    // and exactly 0.001f give false, 0.002 and -0.002 give true, as both comparisons are strict.
    static_cast<MonoBehaviour&>(target).SetEnabled(value > 0.001f || value < -0.001f);
}

bool MonoBehaviourEnabledBinding::GenerateBinding(const char* attribute, bool isReferenceCurve) const
{
    return !isReferenceCurve && attribute != nullptr && std::strcmp(attribute, "m_Enabled") == 0;
}

void RegisterMonoBehaviourEnabledBinding()
{
    IAnimation* animation = GetIAnimation();
    // Without the animation module gEnabledBinding stays null, so a later call can still register.
    // Once it is set, further calls do nothing until UnregisterMonoBehaviourEnabledBinding has
    // cleared it.
    if (animation == nullptr || gEnabledBinding != nullptr)
        return;
    gEnabledBinding = QUELT_NEW(MonoBehaviourEnabledBinding, kMemAnimation)();
    animation->RegisterGenericBinding(ClassID(MonoBehaviour), kEnabledBindingType, gEnabledBinding);
}

void UnregisterMonoBehaviourEnabledBinding()
{
    if (gEnabledBinding == nullptr)
        return;
    QUELT_DELETE(gEnabledBinding, kMemAnimation);
    gEnabledBinding = nullptr;
}

MonoBehaviourEnabledBinding* GetMonoBehaviourEnabledBinding()
{
    return gEnabledBinding;
}

// --- Class start-up ----------------------------------------------------------------

namespace
{
// Script behaviours handle a message only when their class has its method.
bool ScriptBehavioursMayReceive(int classID, int messageID)
{
    return classID != ClassID(MonoBehaviour) || ScriptCachesMayHandleMessage(messageID);
}
} // namespace

// Both message functions are registered for the one class ID that all script behaviours share.
// Which messages a script takes is therefore decided in those functions, from the method table of
// the behaviour they are given.
void MonoBehaviour::InitializeClass()
{
    Quelt::GameObject::RegisterAllMessagesHandler(ClassID(MonoBehaviour), &MonoBehaviour::HandleMessage,
                                                  &MonoBehaviour::WillHandleMessage);
    Quelt::SetBroadcastReceiverTest(&ScriptBehavioursMayReceive);
    RegisterAllowNameConversion("GUISkin", "customStyles", "m_CustomStyles");
    RegisterAllowNameConversion("MonoBehaviour", "m_EditorClassIdentifier", "m_ScriptingClassIdentifier");
    RegisterMonoBehaviourEnabledBinding();
}

void MonoBehaviour::CleanupClass()
{
    Quelt::SetBroadcastReceiverTest(nullptr);
    UnregisterMonoBehaviourEnabledBinding();
}

/*
 * Connects the script class ClusterInput to the ClusterInputManager and registers the module.
 * Calls that read or set a value look the entry up by name on each call and work on it directly,
 * while adding, editing and the connection check go to the manager. Without a manager, reads give
 * neutral values, setters do nothing and the remaining calls return false. The module hooks
 * register the class and the call table, and tie the device registry to graphics start-up and
 * module cleanup.
 */
#include "Runtime/VR/Cluster/ClusterInputBindings.h"

#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Mono/BindingConventions.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ModuleManager.h"
#include "Runtime/VR/Cluster/ClusterInputManager.h"
#include "Runtime/VR/Cluster/VRPNDeviceRegistry.h"

#include <iterator>

namespace ClusterInputBindings
{
// The entry of that name, null without a manager or such an entry.
ClusterInput* Find(ScriptingStringPtr name)
{
    ClusterInputManager* manager = GetClusterInputManagerPtr();
    if (manager == nullptr)
        return nullptr;
    // The converted string is a temporary that lives until the end of this statement, so c_str()
    // stays valid throughout the lookup.
    return manager->FindInput(ScriptBindings::Utf8(name).c_str());
}

// Setters reach only custom entries; any other name does nothing.
ClusterInput* FindCustom(ScriptingStringPtr name)
{
    ClusterInput* input = Find(name);
    // An entry of another type is reported as null, so the setters need just one test for a
    // missing name, a missing manager and a type that scripts may not write.
    return input != nullptr && input->m_Type == kClusterInputCustom ? input : nullptr;
}

float ClusterInput_GetAxis(ScriptingStringPtr name)
{
    const ClusterInput* input = Find(name);
    // An unknown name reads as 0, which a script can not tell from an axis at rest.
    return input != nullptr ? input->m_AxisValue : 0.0f;
}

bool ClusterInput_GetButton(ScriptingStringPtr name)
{
    const ClusterInput* input = Find(name);
    return input != nullptr && input->m_ButtonValue;
}

void ClusterInput_INTERNAL_CALL_GetTrackerPosition(ScriptingStringPtr name, Vector3f* out)
{
    // The result goes through a pointer, as for the other vector and quaternion calls here, and
    // out is written even when the name is unknown.
    const ClusterInput* input = Find(name);
    *out = input != nullptr ? input->m_TrackerPosition : Vector3f(0.0f, 0.0f, 0.0f);
}

void ClusterInput_INTERNAL_CALL_GetTrackerRotation(ScriptingStringPtr name, Quaternionf* out)
{
    // An unknown name gives the identity rotation instead of four zeros, which would not be a
    // rotation.
    const ClusterInput* input = Find(name);
    *out = input != nullptr ? input->m_TrackerRotation : Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}

void ClusterInput_SetAxis(ScriptingStringPtr name, float value)
{
    if (ClusterInput* input = FindCustom(name))
        input->m_AxisValue = value;
}

void ClusterInput_SetButton(ScriptingStringPtr name, bool value)
{
    if (ClusterInput* input = FindCustom(name))
        input->m_ButtonValue = value;
}

void ClusterInput_INTERNAL_CALL_SetTrackerPosition(ScriptingStringPtr name, const Vector3f* value)
{
    if (ClusterInput* input = FindCustom(name))
        input->m_TrackerPosition = *value;
}

void ClusterInput_INTERNAL_CALL_SetTrackerRotation(ScriptingStringPtr name, const Quaternionf* value)
{
    if (ClusterInput* input = FindCustom(name))
        input->m_TrackerRotation = *value;
}

bool ClusterInput_AddInput(ScriptingStringPtr name, ScriptingStringPtr device, ScriptingStringPtr server, int index,
                           int type)
{
    ClusterInputManager* manager = GetClusterInputManagerPtr();
    // The null test comes first, so no string is converted without a manager. The type is passed
    // on as the script's plain int; this binding does not check its range.
    return manager != nullptr && manager->AddInput(ScriptBindings::Utf8(name), ScriptBindings::Utf8(device),
                                                   ScriptBindings::Utf8(server), index, type);
}

bool ClusterInput_EditInput(ScriptingStringPtr name, ScriptingStringPtr device, ScriptingStringPtr server, int index,
                            int type)
{
    ClusterInputManager* manager = GetClusterInputManagerPtr();
    return manager != nullptr && manager->EditInput(ScriptBindings::Utf8(name), ScriptBindings::Utf8(device),
                                                    ScriptBindings::Utf8(server), index, type);
}

bool ClusterInput_CheckConnectionToServer(ScriptingStringPtr name)
{
    ClusterInputManager* manager = GetClusterInputManagerPtr();
    // An unknown name is left to the manager to answer; only a missing manager is handled here.
    return manager != nullptr && manager->CheckConnectionToServer(ScriptBindings::Utf8(name).c_str());
}

// Builds both halves of an entry from one word: GetAxis becomes the name
// "QueltEngine.ClusterInput::GetAxis" and the address of ClusterInput_GetAxis. The cast drops the
// function's type, so the compiler can not check its signature against the script declaration; a
// change to one needs the same change to the other.
#define QUELT_CLUSTER_INPUT_ICALL(Method)                                                                              \
    {                                                                                                                  \
        "QueltEngine.ClusterInput::" #Method, reinterpret_cast<const void*>(&ClusterInput_##Method)                    \
    }

// The registration order of the module's table.
const Scripting::InternalCallBinding kClusterInputCalls[] = {
    QUELT_CLUSTER_INPUT_ICALL(GetAxis),
    QUELT_CLUSTER_INPUT_ICALL(GetButton),
    QUELT_CLUSTER_INPUT_ICALL(INTERNAL_CALL_GetTrackerPosition),
    QUELT_CLUSTER_INPUT_ICALL(INTERNAL_CALL_GetTrackerRotation),
    QUELT_CLUSTER_INPUT_ICALL(SetAxis),
    QUELT_CLUSTER_INPUT_ICALL(SetButton),
    QUELT_CLUSTER_INPUT_ICALL(INTERNAL_CALL_SetTrackerPosition),
    QUELT_CLUSTER_INPUT_ICALL(INTERNAL_CALL_SetTrackerRotation),
    QUELT_CLUSTER_INPUT_ICALL(AddInput),
    QUELT_CLUSTER_INPUT_ICALL(EditInput),
    QUELT_CLUSTER_INPUT_ICALL(CheckConnectionToServer),
};
#undef QUELT_CLUSTER_INPUT_ICALL
// Adding or removing a call stops the build here until the count is changed too.
static_assert(std::size(kClusterInputCalls) == 11, "the module's eleven calls");

void RegisterClusterInputClasses(ClassRegistrationContext&)
{
    // The class has just a register function; its other three callbacks are null.
    RegisterInitializeClassCallback(ClassID(ClusterInputManager), &ClusterInputManager::RegisterClass, nullptr, nullptr,
                                    nullptr);
}

// The registry is made once graphics are up, only in cluster-rendering
// games.
void ClusterInputSetup()
{
    GlobalCallbacks::Get().initializedEngineGraphics.Register(&CreateVRPNDeviceRegistry);
}

void ClusterInputCleanup()
{
    // Unregistered first, so that a later graphics event can not create a registry again after
    // this cleanup. The function passed must be the one given to Register in ClusterInputSetup.
    GlobalCallbacks::Get().initializedEngineGraphics.Unregister(&CreateVRPNDeviceRegistry);
    DestroyVRPNDeviceRegistry();
}
} // namespace ClusterInputBindings

void RegisterClusterInputInternalCalls()
{
    Scripting::RegisterInternalCalls(ClusterInputBindings::kClusterInputCalls);
}

const Scripting::InternalCallBinding* GetClusterInputInternalCalls(size_t& count)
{
    // The caller gets a pointer to the static table itself, so there is nothing to free and count
    // is its number of entries.
    count = std::size(ClusterInputBindings::kClusterInputCalls);
    return ClusterInputBindings::kClusterInputCalls;
}

void RegisterModule_ClusterInput()
{
    // Setup and cleanup are handed over as a pair: what ClusterInputSetup registers,
    // ClusterInputCleanup takes back.
    ModuleManager& manager = ModuleManager::Get();
    manager.AddRegisterClassesCallback(&ClusterInputBindings::RegisterClusterInputClasses);
    manager.AddRegisterICallsCallback(&RegisterClusterInputInternalCalls);
    manager.AddSetupCallback(&ClusterInputBindings::ClusterInputSetup);
    manager.AddCleanupAllModulesCallback(&ClusterInputBindings::ClusterInputCleanup);
}

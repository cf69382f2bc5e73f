/*
 * Carries the scripts' VR properties and calls over to the registered VR device. Apart from the
 * loaded-device setter, which files a request with the module, each function asks Device() anew
 * and keeps no pointer, so a device exchanged between two calls is picked up by itself. With no
 * device, getters return a neutral value and setters do nothing. A table pairs the functions with
 * their managed names, and the registration function hands that table to the scripting layer.
 */
#include "Runtime/VR/VRBindings.h"

#include "Runtime/VR/VRModule.h"

#include <cstring>
#include <iterator>

namespace VRBindings
{
// A device is registered from the start of graphics creation on, before any
// script runs; the neutral answers cover a player without graphics.
VRDeviceBase* Device()
{
    return GetVRDeviceBase();
}

bool VRSettings_get_enabled()
{
    const VRDeviceBase* device = Device();
    return device != nullptr && device->GetActive();
}

void VRSettings_set_enabled(bool value)
{
    if (VRDeviceBase* device = Device())
        device->SetEnabled(value);
}

bool VRSettings_get_showDeviceView()
{
    const VRDeviceBase* device = Device();
    return device != nullptr && device->GetShowDeviceView();
}

void VRSettings_set_showDeviceView(bool value)
{
    if (VRDeviceBase* device = Device())
        device->SetShowDeviceView(value);
}

float VRSettings_get_renderScale()
{
    const VRDeviceBase* device = Device();
    // 1.0 is also the scale a new device starts with, so a script reads the same value before and
    // after a device exists.
    return device != nullptr ? device->GetRenderScale() : 1.0f;
}

void VRSettings_set_renderScale(float value)
{
    if (VRDeviceBase* device = Device())
        device->SetRenderScale(value);
}

int VRSettings_get_loadedDevice()
{
    const VRDeviceBase* device = Device();
    return device != nullptr ? int(device->GetDeviceType()) : int(kVRDeviceNone);
}

void VRSettings_set_loadedDevice(int type)
{
    // Goes to the module, not to the device: get_loadedDevice goes on reporting the old type right
    // after this call. VRDeviceBase::ReloadDevice passes true here, a script's request false.
    RequestVRDeviceType(type, false);
}

bool VRDevice_get_isPresent()
{
    const VRDeviceBase* device = Device();
    return device != nullptr && device->IsPresent();
}

ScriptingStringPtr VRDevice_get_family()
{
    const VRDeviceBase* device = Device();
    const char* name = device != nullptr ? device->GetDeviceName() : GetVRDeviceTypeName(kVRDeviceNone);
    return Scripting::NewManagedStringFromBuffer(name, std::strlen(name));
}

ScriptingStringPtr VRDevice_get_model()
{
    const VRDeviceBase* device = Device();
    const char* model = device != nullptr ? device->GetDeviceModel() : "";
    return Scripting::NewManagedStringFromBuffer(model, std::strlen(model));
}

void* VRDevice_GetNativePtr()
{
    const VRDeviceBase* device = Device();
    return device != nullptr ? device->GetNativePtr() : nullptr;
}

// The result is written through out in both cases, so out must point to valid storage.
void InputTracking_INTERNAL_CALL_GetLocalPosition(int node, Vector3f* out)
{
    const VRDeviceBase* device = Device();
    *out = device != nullptr ? device->GetLocalPosition(node) : Vector3f(0.0f, 0.0f, 0.0f);
}

void InputTracking_INTERNAL_CALL_GetLocalRotation(int node, Quaternionf* out)
{
    // The neutral rotation needs w = 1; four zeros would not be a rotation.
    const VRDeviceBase* device = Device();
    *out = device != nullptr ? device->GetLocalRotation(node) : Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}

void InputTracking_Recenter()
{
    if (VRDeviceBase* device = Device())
        device->Recenter();
}

// Builds one row from a class and a method: (VRDevice, get_family) gives the name
// "QueltEngine.VR.VRDevice::get_family" and the address of VRDevice_get_family. The cast drops the
// signature, so the compiler can't check it against the managed declaration.
#define QUELT_VR_ICALL(Class, Method)                                                                                  \
    {                                                                                                                  \
        "QueltEngine.VR." #Class "::" #Method, reinterpret_cast<const void*>(&Class##_##Method)                        \
    }

// The registration order of the module's table.
const Scripting::InternalCallBinding kVRInternalCalls[] = {
    QUELT_VR_ICALL(VRSettings, get_enabled),
    QUELT_VR_ICALL(VRSettings, set_enabled),
    QUELT_VR_ICALL(VRSettings, get_showDeviceView),
    QUELT_VR_ICALL(VRSettings, set_showDeviceView),
    QUELT_VR_ICALL(VRSettings, get_renderScale),
    QUELT_VR_ICALL(VRSettings, set_renderScale),
    QUELT_VR_ICALL(VRSettings, get_loadedDevice),
    QUELT_VR_ICALL(VRSettings, set_loadedDevice),
    QUELT_VR_ICALL(VRDevice, get_isPresent),
    QUELT_VR_ICALL(VRDevice, get_family),
    QUELT_VR_ICALL(VRDevice, get_model),
    QUELT_VR_ICALL(VRDevice, GetNativePtr),
    QUELT_VR_ICALL(InputTracking, INTERNAL_CALL_GetLocalPosition),
    QUELT_VR_ICALL(InputTracking, INTERNAL_CALL_GetLocalRotation),
    QUELT_VR_ICALL(InputTracking, Recenter),
};
#undef QUELT_VR_ICALL
// A new row needs this number raised, and the same count in the tests.
static_assert(std::size(kVRInternalCalls) == 15, "the module's fifteen calls");
} // namespace VRBindings

void RegisterVRInternalCalls()
{
    Scripting::RegisterInternalCalls(VRBindings::kVRInternalCalls);
}

const Scripting::InternalCallBinding* GetVRInternalCalls(size_t& count)
{
    // The rows are a static array: the caller must not free them, and count tells where they end.
    count = std::size(VRBindings::kVRInternalCalls);
    return VRBindings::kVRInternalCalls;
}

/*
 * Keeps one VR device registered for the whole process and drives it from player loop hooks and
 * engine callbacks. The configured device is created before the graphics device, told when
 * graphics are ready and shut down when the player quits. Later changes are only recorded by a
 * request, then applied by the frame update or a scene load once graphics and pause state allow
 * it. The flags below carry that pending work from one frame to the next.
 */
#include "Runtime/VR/VRModule.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/CommandLine.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Objects/ModuleManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/Services/IPlayerPrefs.h"
#include "Runtime/VR/VRBindings.h"
#include "Runtime/VR/VRDeviceOculus.h"
#include "Runtime/VR/VRSplashScreen.h"

#include <cstring>
#include <string>

namespace
{
// Stays set while ApplyPendingVRDeviceChange refuses, so a request is delayed, not lost. A newer
// request overwrites the type, and scene loading modes 2 and 4 discard it.
bool gVRChangePending = false;
int gVRRequestedType = kVRDeviceNone;
bool gVRScreenChanged = false;
// Set only when VRFrameUpdate itself paused the player. Without it, a device that allows running
// would lift pauses set elsewhere on every frame.
bool gVRPausedByVR = false;

const char kVRNotSupportedWarning[] =
    "Virtual Reality is not supported in this project. Enable Virtual Reality Supported in Player Settings.";

bool VRSupported()
{
    const PlayerSettings* settings = GetPlayerSettings();
    return settings != nullptr && settings->GetVirtualRealitySupported();
}

void VRFixedUpdateHook()
{
    if (IVRDevice* device = GetIVRDevice())
        device->FixedUpdate();
}

void VRBeginFrameHook()
{
    if (IVRDevice* device = GetIVRDevice())
        device->BeginFrame();
}

void VRUpdateTrackingHook()
{
    if (IVRDevice* device = GetIVRDevice())
        device->UpdateTracking();
}

void VREndFrameHook()
{
    if (IVRDevice* device = GetIVRDevice())
        device->EndFrame();
}

// The four hooks exist exactly while a device other than none is registered.
void SetDeviceHooks(bool set)
{
    gPlayerLoopCallbacks.VRFixedUpdate = set ? &VRFixedUpdateHook : nullptr;
    // The slot names differ from the device calls: this one runs BeginFrame, and the next runs
    // UpdateTracking.
    gPlayerLoopCallbacks.VRLateUpdate = set ? &VRBeginFrameHook : nullptr;
    gPlayerLoopCallbacks.VRPostLateUpdate = set ? &VRUpdateTrackingHook : nullptr;
    gPlayerLoopCallbacks.VREndOfFrame = set ? &VREndFrameHook : nullptr;
}

// Waits until the rendering thread ran every command issued so far, so that
// no relayed call reaches a deleted device.
void WaitForRenderingThread()
{
    // A device can be created, and so an old one destroyed, before graphics exist; there is then
    // no command queue to wait for.
    if (!IsGfxDeviceCreated())
        return;
    GfxDevice& device = GetGfxDevice();
    device.WaitOnCPUFence(device.InsertCPUFence());
}

int RegisteredDeviceType()
{
    // No device counts as none, so an unforced request for none is dropped in both cases.
    const VRDeviceBase* device = GetVRDeviceBase();
    return device != nullptr ? int(device->GetDeviceType()) : int(kVRDeviceNone);
}

void CreateConfiguredVRDevice()
{
    CreateVRDevice(GetConfiguredVRDeviceType());
}

void VRGraphicsInitialized()
{
    if (IVRDevice* device = GetIVRDevice())
        device->OnGraphicsInitialized();
}

void VRPlayerQuit()
{
    if (IVRDevice* device = GetIVRDevice())
        device->Shutdown();
}

void RegisterVRClasses(ClassRegistrationContext&) {}
} // namespace

VRDeviceBase* GetVRDeviceBase()
{
    // The cast is unchecked: whatever is registered through SetIVRDevice must derive from
    // VRDeviceBase.
    return static_cast<VRDeviceBase*>(GetIVRDevice());
}

// Later sources override earlier ones: player settings, then the command line, then the stereo
// preference. For example, vrmode "Oculus" becomes "oculus", but enabled stereoscopic 3D still
// turns the result into "stereo". Native test runs skip all of this and get none.
VRDeviceType GetConfiguredVRDeviceType()
{
    if (HasARGV("runNativeTests"))
        return kVRDeviceNone;
    std::string name = VRSupported() ? "oculus" : "none";
    if (HasARGV("vrmode"))
        name = GetFirstValueForARGV("vrmode").c_str();
    for (char& c : name)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    const PlayerSettings* settings = GetPlayerSettings();
    // The default of 1 means stereo applies unless the stored preference is 0.
    if (settings != nullptr && settings->GetStereoscopic3D() &&
        GetPlayerPrefs().GetInt("Screenmanager Stereo 3D", 1) != 0)
        name = "stereo";
    if (name.empty())
        return kVRDeviceNone;
    for (int type = 0; type < kVRDeviceTypeCount; ++type)
        if (name == GetVRDeviceTypeName(type))
            return VRDeviceType(type);
    return kVRDeviceNone;
}

void CreateVRDevice(VRDeviceType type)
{
    // The old device goes first, so two devices created here never exist side by side.
    DestroyVRDevice();
    VRDeviceBase* device = nullptr;
    if (type == kVRDeviceStereo)
        device = QUELT_NEW(VRDeviceStereo, kMemVR)();
    else if (type == kVRDeviceSplit)
        device = QUELT_NEW(VRDeviceSplit, kMemVR)();
    else if (type == kVRDeviceOculus)
        device = QUELT_NEW(VRDeviceOculus, kMemVR)();
    if (device == nullptr)
    {
        device = QUELT_NEW(VRDeviceNone, kMemVR)();
        type = kVRDeviceNone;
    }
    else if (!device->Initialize())
    {
        // Must come before the type is overwritten, or the message would name none instead of the
        // device that failed.
        ErrorString(Format("[VRDevice] Initialization of device %s failed.\n", GetVRDeviceTypeName(type)).c_str());
        QUELT_DELETE(device, kMemVR);
        device = QUELT_NEW(VRDeviceNone, kMemVR)();
        type = kVRDeviceNone;
    }
    SetIVRDevice(device);
    if (type != kVRDeviceNone)
    {
        printf_console("[VRDevice] Successfully created device %s.\n", GetVRDeviceTypeName(type));
        SetDeviceHooks(true);
    }
}

void DestroyVRDevice()
{
    if (VRDeviceBase* device = GetVRDeviceBase())
    {
        // Order matters: the hooks go first so the loop makes no new calls, then the rendering
        // thread drains the commands already issued, and only then is the device deleted.
        SetDeviceHooks(false);
        WaitForRenderingThread();
        QUELT_DELETE(device, kMemVR);
    }
    SetIVRDevice(nullptr);
}

void RequestVRDeviceType(int type, bool force)
{
    if (!VRSupported())
    {
        WarningString(kVRNotSupportedWarning);
        return;
    }
    // Out-of-range types are ignored silently. Force lets the current type through, which rebuilds
    // the same device.
    if (type >= 0 && type < kVRDeviceTypeCount && (force || type != RegisteredDeviceType()))
    {
        gVRChangePending = true;
        gVRRequestedType = type;
    }
}

// Returns true only when a device was replaced; on false a pending request stays for a later call.
bool ApplyPendingVRDeviceChange()
{
    if (!gVRChangePending || GetPlayerPause() == 2)
        return false;
    if (!IsGfxDeviceCreated() || GetGfxDevice().GetRenderer() == kGfxRendererNull)
        return false;
    if (IVRDevice* device = GetIVRDevice())
    {
        // CreateVRDevice deletes the old device without calling these two, so they have to run
        // here.
        device->Deactivate();
        device->Shutdown();
    }
    CreateVRDevice(VRDeviceType(gVRRequestedType));
    if (IVRDevice* device = GetIVRDevice())
    {
        // Graphics already exist here, so the new device is told directly instead of through the
        // startup callback.
        device->OnGraphicsInitialized();
        device->Activate();
    }
    gVRChangePending = false;
    gVRScreenChanged = false;
    return true;
}

void VRFrameUpdate()
{
    if (IVRDevice* device = GetIVRDevice())
    {
        const bool mayRun = device->AllowsPlayerToRun();
        if (mayRun && gVRPausedByVR)
        {
            gVRPausedByVR = false;
            SetPlayerPause(0, true);
        }
        else if (!mayRun && !gVRPausedByVR)
        {
            SetPlayerPause(1, true);
            gVRPausedByVR = true;
        }
    }
    // This may delete the device, so the code below fetches the pointer again.
    ApplyPendingVRDeviceChange();
    // The flag survives until ApplyScreenChange succeeds, so a failed attempt is repeated next
    // frame.
    if (gVRScreenChanged && GetPlayerPause() != 2)
        if (VRDeviceBase* device = GetVRDeviceBase())
            if (device->ApplyScreenChange())
                gVRScreenChanged = false;
    if (VRDeviceBase* device = GetVRDeviceBase())
        if (VRSplashScreen* splash = device->GetSplash())
            if (!splash->Update())
                device->DeleteSplash();
}

void OnVRSceneLoaded(int, AwakeFromLoadQueue&, int loadingMode)
{
    VRDeviceBase* device = GetVRDeviceBase();
    if (device == nullptr)
        return;
    switch (loadingMode)
    {
    case 0:
        device->ResetTracking();
        break;
    case 3:
        device->Deactivate();
        break;
    case 2:
    case 4:
    {
        // The configured device takes precedence over any request made before the load.
        gVRChangePending = false;
        gVRScreenChanged = false;
        const VRDeviceType configured = GetConfiguredVRDeviceType();
        if (configured != device->GetDeviceType() || (VRSupported() && !device->GetActive()))
        {
            // Forced because the type may be unchanged, as when the right device is registered but
            // inactive.
            RequestVRDeviceType(configured, true);
            ApplyPendingVRDeviceChange();
        }
        else
            device->Activate();
        break;
    }
    default:
        break;
    }
}

void MarkVRScreenChanged()
{
    gVRScreenChanged = true;
}

VRModuleState GetVRModuleStateForTests()
{
    return VRModuleState{gVRChangePending, gVRRequestedType, gVRScreenChanged, gVRPausedByVR};
}

void ResetVRModuleForTests()
{
    DestroyVRDevice();
    gVRChangePending = false;
    gVRRequestedType = kVRDeviceNone;
    gVRScreenChanged = false;
    gVRPausedByVR = false;
}

void VRModuleSetup()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.beforeGraphicsDeviceCreation.Register(&CreateConfiguredVRDevice);
    callbacks.initializedEngineGraphics.Register(&VRGraphicsInitialized);
    callbacks.playerQuit.Register(&VRPlayerQuit);
    callbacks.afterAwakeFromLoadOfScene.Register(&OnVRSceneLoaded);
    // Unlike the four device hooks, this one stays while the none device is registered, so a later
    // request can still be applied.
    gPlayerLoopCallbacks.VRUpdatePauseState = &VRFrameUpdate;
}

void VRModuleCleanup()
{
    DestroyVRDevice();
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.beforeGraphicsDeviceCreation.Unregister(&CreateConfiguredVRDevice);
    callbacks.initializedEngineGraphics.Unregister(&VRGraphicsInitialized);
    callbacks.playerQuit.Unregister(&VRPlayerQuit);
    callbacks.afterAwakeFromLoadOfScene.Unregister(&OnVRSceneLoaded);
    gPlayerLoopCallbacks.VRUpdatePauseState = nullptr;
}

void RegisterModule_VR()
{
    ModuleManager& manager = ModuleManager::Get();
    manager.AddRegisterClassesCallback(&RegisterVRClasses);
    manager.AddRegisterICallsCallback(&RegisterVRInternalCalls);
    manager.AddSetupCallback(&VRModuleSetup);
    manager.AddCleanupAllModulesCallback(&VRModuleCleanup);
}

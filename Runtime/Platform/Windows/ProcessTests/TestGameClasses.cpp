/*
 * Registers the behaviour that a process test puts into its game, along with placeholder managers
 * for classes the player may lack. Class initialization runs first: it hooks the quit and clean-up
 * callbacks and may swap the factory of the null renderer. After that, each Update advances one
 * counter, and this counter alone decides when to log, to close the windows or to fault. The test
 * observes the player through the printed lines, so their wording and order are part of what this
 * code provides.
 */
#include "Runtime/Platform/Windows/ProcessTests/TestGameClasses.h"

#include "Compat/Win32/Win32Window.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Player/QualitySettings.h"

#include <cstdlib>
#include <unistd.h>

namespace
{
void OnPlayerQuit()
{
    printf_console("UpdateCountingBehaviour: quit accepted\n");
}
void OnEngineCleanup()
{
    printf_console("UpdateCountingBehaviour: engine clean-up\n");
}

// A null device that reports an OpenGL Core renderer below the minimum.
class RefusedGpuDevice : public NullGfxDevice
{
public:
    RefusedGpuDevice() { m_Renderer = kGfxRendererOpenGLCore; }
};

// Takes the place of the null renderer's factory, so it takes effect only when a device is created
// for kGfxRendererNull. The request is ignored, and the capabilities are written to the shared
// GraphicsCaps, not to the device.
GfxDevice* CreateRefusedGpuDevice(const GfxDeviceFactoryRequest&)
{
    // The start-up ends at the GPU check: no other capability is read.
    GfxDevice* device = QUELT_NEW_ALIGNED(RefusedGpuDevice, kMemGfxDevice, 32)();
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.rendererString = "Refused Test GPU";
    caps.glMajorVersion = 3;
    caps.glMinorVersion = 0;
    return device;
}

BOOL CloseOwnWindow(HWND window, LPARAM)
{
    // EnumWindows walks the top-level windows of every process, so without this test other
    // programs would be told to close as well. The message is posted, not sent: Update goes on,
    // and the window handles it later from its queue.
    if (GetWindowProcessId(window) == int(getpid()))
        PostMessageW(window, WM_CLOSE, 0, 0);
    // TRUE keeps the enumeration going, so a second window of the process is reached too.
    return TRUE;
}
} // namespace

QUELT_REGISTER_CORE_CLASS(UpdateCountingBehaviour, &UpdateCountingBehaviour::InitializeClass, nullptr,
                          &UpdateCountingBehaviour::CleanupClass);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(UpdateCountingBehaviour)

UpdateCountingBehaviour::UpdateCountingBehaviour(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_UpdateNode(this)
{
}

void UpdateCountingBehaviour::AddToManager()
{
    // The node is a member built around this object, and RemoveFromManager has to pass the same
    // one to take the behaviour out again.
    GetBehaviourManager().AddBehaviour(m_UpdateNode, 0);
}

void UpdateCountingBehaviour::RemoveFromManager()
{
    GetBehaviourManager().RemoveBehaviour(m_UpdateNode);
}

void UpdateCountingBehaviour::Update()
{
    // Counting comes before the comparisons, so the first Update sees 1. The default of 0 in
    // m_CloseAtUpdate or m_CrashAtUpdate therefore matches no ordinary update and leaves that
    // action off.
    ++m_Updates;
    printf_console("UpdateCountingBehaviour: update %d\n", int(m_Updates));
    if (m_Updates == 1)
    {
        // Either line is left out when its source does not exist, so a missing line is a valid
        // outcome for a test to meet.
        if (IsGfxDeviceCreated())
            printf_console("UpdateCountingBehaviour: renderer %d\n", int(GetGfxDevice().GetRenderer()));
        if (const QualitySettings* quality = GetQualitySettingsPtr())
            printf_console("UpdateCountingBehaviour: quality %d\n", quality->GetCurrentIndex());
    }
    // When both fields name the same update, the close messages are posted before the fault.
    if (m_Updates == m_CloseAtUpdate)
        EnumWindows(&CloseOwnWindow, 0);
    if (m_Updates == m_CrashAtUpdate)
    {
        // Address 0, known only at run time: the store is neither dropped
        // nor turned into a trap instruction.
        volatile int* target = reinterpret_cast<volatile int*>(uintptr_t(m_Updates - m_CrashAtUpdate));
        *target = 1;
    }
}

void UpdateCountingBehaviour::InitializeClass()
{
    const char* refused = std::getenv("QUELT_TEST_PLAYER_REFUSED_GPU");
    // A variable that is set but empty counts as not set.
    if (refused != nullptr && refused[0] != '\0')
        SetGfxDeviceFactory(kGfxRendererNull, &CreateRefusedGpuDevice);
    GlobalCallbacks::Get().playerQuit.Register(&OnPlayerQuit);
    GlobalCallbacks::Get().beforeCleanupAllObjects.Register(&OnEngineCleanup);
}

void UpdateCountingBehaviour::CleanupClass()
{
    // Unregistering needs the same function pointers that InitializeClass registered.
    GlobalCallbacks::Get().playerQuit.Unregister(&OnPlayerQuit);
    GlobalCallbacks::Get().beforeCleanupAllObjects.Unregister(&OnEngineCleanup);
}

// Stand-ins for the start-up managers this player does not have yet: a game
// must carry them in their slots for the player to start.
#define QUELT_STAND_IN_MANAGER(Name, ID)                                                                               \
    class StandIn##Name : public GlobalGameManager                                                                     \
    {                                                                                                                  \
        QUELT_DECLARE_OBJECT_CLASS(StandIn##Name, GlobalGameManager, ClassIDType(ID), #Name)                           \
        StandIn##Name(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}           \
        QUELT_DECLARE_OBJECT_SERIALIZE()                                                                               \
        template <class TransferFunction> void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }     \
    };                                                                                                                 \
    QUELT_REGISTER_CORE_CLASS(StandIn##Name, nullptr, nullptr, nullptr);                                               \
    QUELT_IMPLEMENT_OBJECT_SERIALIZE(StandIn##Name)

#ifndef QUELT_HAS_PLAYER_SETTINGS
// The class is StandInPlayerSettings in C++ but is registered under the name "PlayerSettings" with
// ID 129. It transfers only the data of its base class.
QUELT_STAND_IN_MANAGER(PlayerSettings, 129)
#endif
#ifndef QUELT_HAS_INPUT_MANAGER
QUELT_STAND_IN_MANAGER(InputManager, 13)
#endif
#ifndef QUELT_HAS_RUNTIME_INITIALIZE_ON_LOAD_MANAGER
QUELT_STAND_IN_MANAGER(RuntimeInitializeOnLoadManager, 300)
#endif

// Mono keeps runtime-lifetime allocations it never frees; the leak check at
// exit would report them in every player that starts it.
extern "C" const char* __lsan_default_suppressions()
{
    // LeakSanitizer looks this function up by its unmangled name, hence the C linkage. Each line
    // holds one pattern, and a leak is dropped when a frame of its allocation stack matches it.
    return "leak:libmonosgen-2.0.so\n";
}

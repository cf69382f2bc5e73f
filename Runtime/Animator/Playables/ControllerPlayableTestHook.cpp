/*
 * Plays loaded animator controllers without an animator by hooking into the player loop's
 * DirectorStage3 callback. Installing reads the environment setting, allocates the one run record
 * and chains the callback that was there. A step calls that callback first, makes playables for
 * controllers it has not met, sets the bool once its frame has passed, then prepares the playables
 * and dispatches their state messages. The playables are dropped before scene objects are unloaded
 * and before all objects are cleaned up, and the run record's presence is what marks the hook as
 * installed.
 */
#include "Runtime/Animator/Playables/ControllerPlayableTestHook.h"

#include "Runtime/Animator/AnimatorFrameUpdate.h"

#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animator/Controller/AnimatorController.h"
#include "Runtime/Animator/Controller/ControllerConstant.h"
#include "Runtime/Animator/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animator/StateMachine/ControllerRecords.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/TimeManager.h"

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace animator;

namespace
{
struct ControllerTestRun
{
    std::vector<AnimatorControllerPlayable*> playables;
    // Instance IDs of the controllers that already have a playable. Filled and cleared together
    // with the playables, so a controller that is still loaded after a drop gets a new one at the
    // next step.
    std::vector<int32_t> controllers;
    AnimationPlayableAllocator allocator;
    DirectorFrameState frame;
    uint32_t parameter = 0;
    int32_t setAfterFrame = 0;
    bool parameterSet = false;
    PlayerLoopCallback chained = nullptr;
};
ControllerTestRun* gControllerTestRun = nullptr;

void ControllerTestHookDropPlayables()
{
    ControllerTestRun& run = *gControllerTestRun;
    for (AnimatorControllerPlayable* playable : run.playables)
    {
        // The behaviours go while the playable is still whole, since it holds the list of their
        // instances.
        playable->DestroyBehaviours();
        playable->ReleaseRecursive();
        playable->DestroyRecursive(run.allocator);
    }
    run.playables.clear();
    run.controllers.clear();
}

void ControllerTestHookStep()
{
    ControllerTestRun& run = *gControllerTestRun;
    if (run.chained)
        run.chained();

    dynamic_array<Object*> found(kMemTempAlloc);
    Object::FindObjectsOfType(ClassID(AnimatorController), found, true);
    for (Object* object : found)
    {
        const int32_t id = object->GetInstanceID();
        bool known = false;
        for (int32_t controller : run.controllers)
            known = known || controller == id;
        if (known)
            continue;
        AnimatorControllerPlayable* playable = AnimationPlayable::Create<AnimatorControllerPlayable>(run.allocator);
        // The controller's ID is not recorded on this path, so the next step tries again.
        if (!playable)
            continue;
        playable->SetAnimatorController(static_cast<AnimatorController*>(object));
        playable->CreateBehaviours(nullptr);
        run.controllers.push_back(id);
        run.playables.push_back(playable);
    }

    const TimeManager* time = static_cast<TimeManager*>(GetManagerPtrFromContext(ManagerContext::kTimeManager));
    const int32_t frameCount = time ? time->GetFrameCount() : 0;
    // The comparison is strict: with a setting of 30 the bool is set at frame count 31 or the
    // first step after it. Without a time manager the count stays 0, which no accepted setting is
    // below, so the bool is never set.
    if (!run.parameterSet && frameCount > run.setAfterFrame)
    {
        run.parameterSet = true;
        for (AnimatorControllerPlayable* playable : run.playables)
            playable->SetBool(run.parameter, true);
        printf_console("Controller test hook: parameter set after frame %d\n", frameCount);
    }
    run.frame.frameCounter++;
    // The old current time must be kept before the delta is added, so that the two times span just
    // this step. Without a time manager they stay equal.
    run.frame.previousTime = run.frame.currentTime;
    run.frame.currentTime += time ? double(time->GetDeltaTime()) : 0.0;
    // A behaviour may change the list: by index, re-checked.
    for (size_t i = 0; i < run.playables.size(); ++i)
    {
        AnimatorControllerPlayable* playable = run.playables[i];
        playable->PrepareFrame(run.frame);
        DispatchControllerStateMessages(*playable, 1 | 2 | 4);
        playable->AdvanceActivationStage();
    }
}

void ControllerTestHookCleanup()
{
    // The hook stays installed after this; only the playables and the list of known controllers
    // are dropped.
    if (gControllerTestRun)
        ControllerTestHookDropPlayables();
}
} // namespace

// Splits at the last colon, so "Go:30" gives "Go" and 30, and "Base:Go:30" gives "Base:Go" and 30.
// The outputs are written only when the whole text is accepted.
bool ReadControllerPlayableTestHookSetting(const char* text, char* parameter, size_t parameterSize, int32_t& frame)
{
    if (!text || parameterSize == 0)
        return false;
    const char* colon = std::strrchr(text, ':');
    // An empty name is refused, and so is one that leaves no room for the terminator: a buffer of
    // 128 takes at most 127 characters.
    if (!colon || colon == text || size_t(colon - text) >= parameterSize)
        return false;
    char* end = nullptr;
    const long value = std::strtol(colon + 1, &end, 10);
    // Refuses a missing number, trailing characters and values out of range. A number too large
    // for long is clamped by strtol and fails the range check too, so the cast to int32_t below
    // loses nothing.
    if (end == colon + 1 || *end != '\0' || value < 0 || value > 1000000)
        return false;
    std::memcpy(parameter, text, size_t(colon - text));
    parameter[colon - text] = '\0';
    frame = int32_t(value);
    return true;
}

void InstallControllerPlayableTestHook()
{
    const char* setting = std::getenv("QUELT_TEST_PLAY_CONTROLLERS");
    char parameter[128];
    int32_t frame = 0;
    // A second call must stop here, or the step would be chained to itself and recurse without
    // end.
    if (gControllerTestRun || !ReadControllerPlayableTestHookSetting(setting, parameter, sizeof(parameter), frame))
        return;
    gControllerTestRun = new ControllerTestRun();
    // Parameters are addressed by the CRC32 of their name, which is what SetBool receives in the
    // step.
    gControllerTestRun->parameter = ComputeStringCRC32(parameter);
    gControllerTestRun->setAfterFrame = frame;
    gControllerTestRun->chained = gPlayerLoopCallbacks.DirectorStage3;
    gPlayerLoopCallbacks.DirectorStage3 = &ControllerTestHookStep;
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.unloadSceneObjects.Register(&ControllerTestHookCleanup);
    callbacks.beforeCleanupAllObjects.Register(&ControllerTestHookCleanup);
}

void RemoveControllerPlayableTestHook()
{
    if (!gControllerTestRun)
        return;
    ControllerTestHookDropPlayables();
    if (gPlayerLoopCallbacks.DirectorStage3 == &ControllerTestHookStep)
        gPlayerLoopCallbacks.DirectorStage3 = gControllerTestRun->chained;
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.unloadSceneObjects.Unregister(&ControllerTestHookCleanup);
    callbacks.beforeCleanupAllObjects.Unregister(&ControllerTestHookCleanup);
    delete gControllerTestRun;
    gControllerTestRun = nullptr;
}

bool DispatchControllerStateMessages(AnimatorControllerPlayable& playable, int32_t mask)
{
    return DispatchControllerPlayableStateMessages(playable, mask, nullptr);
}

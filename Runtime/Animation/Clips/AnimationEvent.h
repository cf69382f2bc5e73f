#pragma once
// One animation event: a script function to call when play passes its time,
// with its parameters. Stored as the seven fields below; the firing source
// (a legacy state or the animator's state and clip information) is set for
// one delivery only. Main thread, except its read on the loading thread.

#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/PPtrSerializeTraits.h"

#include <cstdint>

class AnimationState;
struct AnimatorStateInfo;
struct AnimatorClipInfo;

struct AnimationEvent
{
    float time = 0.0f;
    QueltStr functionName;
    QueltStr data;
    PPtr<Object> objectReferenceParameter;
    float floatParameter = 0.0f;
    int32_t intParameter = 0;
    int32_t messageOptions = 0;

    // Set while the event is delivered, null otherwise.
    AnimationState* stateSender = nullptr;
    const AnimatorStateInfo* animatorStateInfo = nullptr;
    const AnimatorClipInfo* animatorClipInfo = nullptr;

    static const char* GetTypeString() { return "AnimationEvent"; }
    static bool MightContainPPtr() { return true; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(functionName, "functionName");
        transfer.Transfer(data, "data");
        transfer.Transfer(objectReferenceParameter, "objectReferenceParameter");
        transfer.Transfer(floatParameter, "floatParameter");
        transfer.Transfer(intParameter, "intParameter");
        transfer.Transfer(messageOptions, "messageOptions");
    }
};

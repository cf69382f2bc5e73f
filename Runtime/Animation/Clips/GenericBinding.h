#pragma once
// How the animator addresses a clip's curves: one GenericBinding per group
// of curves (3 for a position, scale or Euler binding on a Transform, 4 for
// a rotation, 1 otherwise), in curve order, with the object references of
// the clip's object-reference curves beside them. Value types owned by the
// clip; read on the loading thread, used on the main thread.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/PPtrSerializeTraits.h"

#include <cstdint>

namespace animator
{
struct ClipMuscleConstant;
}

struct GenericBinding
{
    // Hash of the transform path of the animated object.
    uint32_t path = 0;
    // On a Transform 1 position, 2 rotation, 3 scale, 4 Euler; otherwise the
    // attribute's hash (an animator curve's index for custom type 8).
    uint32_t attribute = 0;
    PPtr<Object> script;
    uint16_t classID = 0;
    uint8_t customType = 0;
    uint8_t isPPtrCurve = 0;

    static const char* GetTypeString() { return "GenericBinding"; }
    static bool MightContainPPtr() { return true; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(path, "path");
        transfer.Transfer(attribute, "attribute");
        transfer.Transfer(script, "script");
        transfer.Transfer(classID, "classID");
        transfer.Transfer(customType, "customType");
        transfer.Transfer(isPPtrCurve, "isPPtrCurve");
    }
};

struct AnimationClipBindingConstant
{
    AnimationClipBindingConstant() : genericBindings(kMemDynamicArray), pptrCurveMapping(kMemDynamicArray) {}

    dynamic_array<GenericBinding> genericBindings;
    dynamic_array<PPtr<Object>> pptrCurveMapping;

    static const char* GetTypeString() { return "AnimationClipBindingConstant"; }
    static bool MightContainPPtr() { return true; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(genericBindings, "genericBindings");
        transfer.Transfer(pptrCurveMapping, "pptrCurveMapping");
    }
};

// Appends the bindings that the muscle clip's value table implies (stored
// data without bindings): transform positions, rotations and scales by
// their first component, every other value as an Animator (class 95)
// binding of its identifier.
void RebuildBindingsFromValueTable(const animator::ClipMuscleConstant* constant,
                                   dynamic_array<GenericBinding>& bindings);

#pragma once
// The keyed curve records of an animation clip besides the rotation curves
// (QuaternionCurve, with the compressed form beside it): vector curves of
// Euler angles, positions and scales, float curves of component properties
// and object-reference curves. Value types held by the clip's lists; the
// cached key hash is the legacy animation's and never stored.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/PPtrSerializeTraits.h"
#include "Runtime/Serialization/CompressedAnimationCurve.h"

#include <cstdint>

// "curve", "path".
struct Vector3Curve
{
    QueltStr path;
    AnimationCurveVec3 curve;
    uint32_t m_CachedKeyHash = 0;

    static const char* GetTypeString() { return "Vector3Curve"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
        transfer.Transfer(path, "path");
    }
};

// "curve", "attribute", "path", "classID", "script".
struct FloatCurve
{
    QueltStr path;
    QueltStr attribute;
    int32_t classID = 0;
    PPtr<MonoScript> script;
    AnimationCurve curve;
    uint32_t m_CachedKeyHash = 0;

    static const char* GetTypeString() { return "FloatCurve"; }
    static bool MightContainPPtr() { return true; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
        transfer.Transfer(attribute, "attribute");
        transfer.Transfer(path, "path");
        transfer.Transfer(classID, "classID");
        transfer.Transfer(script, "script");
    }
};

// The object an object-reference curve switches to from its time on.
struct PPtrKeyframe
{
    float time = 0.0f;
    PPtr<Object> value;

    static const char* GetTypeString() { return "PPtrKeyframe"; }
    static bool MightContainPPtr() { return true; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(value, "value");
    }
};

struct PPtrCurve
{
    PPtrCurve() : curve(kMemDynamicArray) {}

    QueltStr path;
    QueltStr attribute;
    int32_t classID = 0;
    PPtr<MonoScript> script;
    dynamic_array<PPtrKeyframe> curve;

    static const char* GetTypeString() { return "PPtrCurve"; }
    static bool MightContainPPtr() { return true; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
        transfer.Transfer(attribute, "attribute");
        transfer.Transfer(path, "path");
        transfer.Transfer(classID, "classID");
        transfer.Transfer(script, "script");
    }
};

#pragma once
// The record of kAnimatorMoveBuiltin: the root motion an animator applies,
// sent to the components of its game object. A receiver that moves the body
// itself sets handled; otherwise the animator moves the transform.

#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector3f.h"

struct RootMotionRecord
{
    Vector3f deltaPosition;
    Quaternionf rotation;
    float gravityWeight;
    bool handled;
};

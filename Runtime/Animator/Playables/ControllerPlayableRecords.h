#pragma once
// What the controller playable's queries hand out besides the state info:
// the active transition, the clips a state plays with their weights, and
// the description of a parameter. The first two share their layout with
// the managed records. Plain records, any thread.

#include "Runtime/Core/Utilities/QueltStr.h"

#include <cstddef>
#include <cstdint>

struct AnimatorTransitionInfo
{
    int32_t m_FullPath = 0;
    int32_t m_UserName = 0;
    int32_t m_Name = 0;
    float m_NormalizedTime = 0.0f;
    bool m_AnyState = false;
    int32_t m_TransitionType = 0;
};
static_assert(sizeof(AnimatorTransitionInfo) == 24 && offsetof(AnimatorTransitionInfo, m_TransitionType) == 20);

struct AnimatorClipInfo
{
    int32_t m_ClipInstanceID = 0;
    float m_Weight = 0.0f;
};
static_assert(sizeof(AnimatorClipInfo) == 8);

struct AnimatorControllerParameter
{
    QueltStr m_Name;
    // 1 float, 3 integer, 4 boolean, 9 trigger.
    int32_t m_Type = 0;
    float m_DefaultFloat = 0.0f;
    int32_t m_DefaultInt = 0;
    bool m_DefaultBool = false;
};

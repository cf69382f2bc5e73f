#pragma once
// What a controller playable reports of one state of a layer. Scripts get it
// by value (the first argument after the animator of every state message and
// the result of the state queries), so the layout is that of the managed
// QueltEngine.AnimatorStateInfo: nine 32-bit fields in this order.

#include <cstdint>

struct AnimatorStateInfo
{
    int32_t m_Name = 0;     // the state's name hash
    int32_t m_Path = 0;     // its path hash
    int32_t m_FullPath = 0; // its full path hash: the key of its behaviours
    float m_NormalizedTime = 0.0f;
    float m_Length = 0.0f;
    float m_Speed = 0.0f;
    float m_SpeedMultiplier = 0.0f;
    int32_t m_Tag = 0;
    int32_t m_Loop = 0; // 0 or 1
};
static_assert(sizeof(AnimatorStateInfo) == 36, "shared with the managed record");

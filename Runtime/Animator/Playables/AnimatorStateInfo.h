#pragma once
// The description of one state as scripts see it: nine 32-bit fields, laid
// out as the managed AnimatorStateInfo value type. Clip playables keep one
// for the state that owns them; the controller playable's state queries and
// the behaviour messages hand it out. Plain record, any thread.

#include <cstddef>
#include <cstdint>

struct AnimatorStateInfo
{
    int32_t m_Name = 0;
    int32_t m_Path = 0;
    int32_t m_FullPath = 0;
    float m_NormalizedTime = 0.0f;
    float m_Length = 0.0f;
    float m_Speed = 0.0f;
    float m_SpeedMultiplier = 0.0f;
    int32_t m_Tag = 0;
    int32_t m_Loop = 0;
};
static_assert(sizeof(AnimatorStateInfo) == 36 && offsetof(AnimatorStateInfo, m_Loop) == 32);

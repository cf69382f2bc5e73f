#pragma once
// Sampling of a compiled clip's curves (streamed, dense, constant) at a time.
// ClipMemory keeps, per clip playable, the last key read for each streamed
// curve and the read position in the stream, so that sampling at rising
// times only walks forward. Records come from and go back to the caller's
// AnimationAllocator. One memory is used by one thread at a time; the clip
// is read only.

#include "Runtime/Animation/Clips/ClipMuscleConstant.h"

#include <cstdint>

class AnimationAllocator;

namespace animator
{

// The frame time and cubic coefficients of the last key read for a curve.
struct StreamedKeyCache
{
    float time = 0.0f;
    float a = 0.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 0.0f;
};
static_assert(sizeof(StreamedKeyCache) == 20);

struct ClipMemory
{
    StreamedKeyCache* m_Cache = nullptr;
    uint32_t m_StreamedCount = 0;
    // -infinity when nothing has been read.
    float m_CachedTime = 0.0f;
    // Word offset of the next unread frame.
    uint32_t m_ReadPosition = 0;
    uint32_t m_ConstantCount = 0;
};

struct ClipOutput
{
    float* m_Values = nullptr;
    uint32_t m_Count = 0;
};

// totalCurveCount is GetClipCurveCount of the constant holding clip. Each
// record is one block with its array.
ClipMemory* CreateClipMemory(uint32_t totalCurveCount, const Clip& clip, AnimationAllocator& allocator);
void DestroyClipMemory(ClipMemory* memory, AnimationAllocator& allocator);
ClipOutput* CreateClipOutput(const Clip& clip, AnimationAllocator& allocator);
ClipOutput* CreateClipOutputOfSize(uint32_t valueCount, AnimationAllocator& allocator);
void DestroyClipOutput(ClipOutput* output, AnimationAllocator& allocator);

// Streamed + dense + constant curves of the clip.
uint32_t ClipCurveCount(const Clip& clip);

// Fills the output (at most its count) with every curve at time.
void EvaluateClip(const Clip& clip, float time, ClipMemory& memory, ClipOutput& output);
// One curve at time; 0 for an index past the clip's curves.
float EvaluateClipCurve(const Clip& clip, float time, ClipMemory& memory, int32_t curveIndex);
} // namespace animator

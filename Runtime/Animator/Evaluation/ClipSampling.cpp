/*
 * Computes the values of a clip's curves at a time, and makes the blocks that hold the sampling
 * state and the results. Curve indices run through three ranges laid end to end: streamed, dense,
 * then constant. EvaluateClip fills an output across the three ranges, while EvaluateClipCurve
 * finds which range one index falls in; both use the same helpers. Streamed curves depend on
 * state: AdvanceStream must first bring the keys cached in ClipMemory up to the time, and
 * StreamedValue then evaluates them. Dense and constant curves are read straight from the clip.
 */
#include "Runtime/Animator/Evaluation/ClipSampling.h"

#include "Runtime/Serialization/Transfer/AnimationAllocator.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace animator
{
namespace
{
// A stored key is five words: the curve's index, then the bits of the coefficients a, b, c and d.
constexpr uint32_t kKeyWords = 5;

uint32_t DenseCount(const Clip& clip)
{
    return clip.m_DenseClip.m_CurveCount;
}

// Moves the stream to time x. A time below the cached one (or a NaN on
// either side) starts again from the first frame, so that a NaN never
// leaves the walk stuck ahead of later times. The walk stops at the word
// count and ignores keys of curves past the cache: frames past the last
// one, or a key naming a curve the clip lacks, are never read.
void AdvanceStream(const StreamedClip& stream, float x, ClipMemory& memory)
{
    if (x == memory.m_CachedTime)
        return;
    // Written as a negated >= so that a NaN in x or in the cached time also takes this branch; a
    // plain < would be false for both.
    if (!(x >= memory.m_CachedTime))
    {
        memory.m_ReadPosition = 0;
        memory.m_CachedTime = -std::numeric_limits<float>::infinity();
    }
    const uint32_t* words = stream.data.Get();
    const uint32_t size = words ? stream.dataSize : 0;
    uint32_t pos = memory.m_ReadPosition;
    // A frame starts with two words, its time and its key count. Testing pos <= size first keeps
    // the unsigned subtraction from wrapping.
    while (pos <= size && size - pos >= 2)
    {
        const float frameTime = std::bit_cast<float>(words[pos]);
        if (!(x >= frameTime))
            break;
        const uint32_t keyCount = words[pos + 1];
        // Worked out in 64 bits because the key count comes from the data: 858,993,460 keys times
        // 5 would wrap to 4 in 32 bits and pass the size check.
        const uint64_t end = uint64_t(pos) + 2 + uint64_t(keyCount) * kKeyWords;
        if (end > size)
        {
            // A truncated frame: stop at the word count.
            pos = size;
            break;
        }
        const uint32_t* key = words + pos + 2;
        for (uint32_t k = 0; k < keyCount; ++k, key += kKeyWords)
        {
            const uint32_t curve = key[0];
            // The loop header still moves key on by five words, so the keys after a skipped one
            // stay aligned.
            if (curve >= memory.m_StreamedCount)
                continue;
            StreamedKeyCache& e = memory.m_Cache[curve];
            e.time = frameTime;
            e.a = std::bit_cast<float>(key[1]);
            e.b = std::bit_cast<float>(key[2]);
            e.c = std::bit_cast<float>(key[3]);
            e.d = std::bit_cast<float>(key[4]);
        }
        pos = uint32_t(end);
    }
    memory.m_ReadPosition = pos;
    memory.m_CachedTime = x;
}

// The cubic in seconds since the key's time, not in a 0 to 1 fraction. A key at time 1 with a = b
// = 0, c = 2 and d = 4 gives 2 * 4 + 4 = 12 at x = 5.
inline float StreamedValue(const StreamedKeyCache& e, float x)
{
    const float u = x - e.time;
    return ((e.a * u + e.b) * u + e.c) * u + e.d;
}

// The two rows around x and the fraction between them (signed: before the
// first row it extrapolates from rows 0 and 1). Times that make no row
// index (NaN, huge) are clamped before the conversion to an integer.
struct DenseRows
{
    uint32_t i0 = 0;
    uint32_t i1 = 0;
    float f = 0.0f;
};

// With begin 0 and rate 30, x = 0.05 gives v = 1.5: rows 1 and 2, fraction 0.5. The caller checks
// DenseUsable first, so there is at least one row and last is not negative.
DenseRows FindDenseRows(const DenseClip& dense, float x)
{
    DenseRows r;
    const float v = (x - dense.m_BeginTime) * dense.m_SampleRate;
    const int32_t last = dense.m_FrameCount - 1;
    if (std::isnan(v))
    {
        // Both rows stay 0 and the fraction carries the NaN, so the blended value is NaN while the
        // reads stay inside the array.
        r.f = v;
        return r;
    }
    float whole = 0.0f;
    r.f = std::modf(v, &whole);
    if (std::isinf(v))
        r.f = 0.0f;
    int64_t n;
    // At -2 both n and n + 1 clamp to row 0, and at last + 1 both clamp to the last row. With
    // equal rows the blend gives that row whatever the fraction is. From -1 to 0, modf truncates
    // to 0 and the fraction is negative, which is the extrapolating case.
    if (whole <= -2.0f)
        n = -2;
    else if (whole >= float(last) + 1.0f)
        n = int64_t(last) + 1;
    else
        n = int64_t(whole);
    auto clampRow = [last](int64_t i) { return uint32_t(i < 0 ? 0 : (i > last ? last : i)); };
    r.i0 = clampRow(n);
    r.i1 = clampRow(n + 1);
    return r;
}

bool DenseUsable(const DenseClip& dense)
{
    // The sign test on the frame count comes before its cast to unsigned, and the product is taken
    // in 64 bits so that it cannot wrap below the array size.
    return dense.m_CurveCount > 0 && dense.m_FrameCount > 0 && dense.m_SampleArray.Get() &&
           uint64_t(dense.m_FrameCount) * dense.m_CurveCount <= dense.m_SampleArraySize;
}
} // namespace

uint32_t ClipCurveCount(const Clip& clip)
{
    return clip.m_StreamedClip.curveCount + DenseCount(clip) + clip.m_ConstantClip.dataSize;
}

// The record and its array share one block (the array right after the
// record): the sampling reads both, and apart they are two cache misses.
// Freed by freeing the record.
ClipMemory* CreateClipMemory(uint32_t totalCurveCount, const Clip& clip, AnimationAllocator& allocator)
{
    const uint32_t s = clip.m_StreamedClip.curveCount;
    const uint32_t d = DenseCount(clip);
    // The array begins at memory + 1, so the record's size has to be a multiple of the array
    // element's alignment.
    static_assert(sizeof(ClipMemory) % alignof(StreamedKeyCache) == 0);
    void* raw = allocator.Allocate(sizeof(ClipMemory) + sizeof(StreamedKeyCache) * size_t(s), alignof(ClipMemory));
    if (!raw)
        return nullptr;
    ClipMemory* memory = new (raw) ClipMemory;
    memory->m_StreamedCount = s;
    // What remains after the streamed and dense curves: a total of 10 with 4 streamed and 3 dense
    // leaves 3. A total below s + d gives 0 instead of wrapping.
    memory->m_ConstantCount = totalCurveCount >= s + d ? totalCurveCount - d - s : 0;
    memory->m_CachedTime = -std::numeric_limits<float>::infinity();
    memory->m_ReadPosition = 0;
    if (s > 0)
    {
        void* cache = memory + 1;
        // A zeroed key evaluates to 0 at a finite time, which is what a curve yields until its
        // first key is read.
        std::memset(cache, 0, sizeof(StreamedKeyCache) * size_t(s));
        memory->m_Cache = static_cast<StreamedKeyCache*>(cache);
    }
    return memory;
}

void DestroyClipMemory(ClipMemory* memory, AnimationAllocator& allocator)
{
    if (memory)
        allocator.Deallocate(memory);
}

ClipOutput* CreateClipOutputOfSize(uint32_t valueCount, AnimationAllocator& allocator)
{
    static_assert(sizeof(ClipOutput) % alignof(float) == 0);
    void* raw = allocator.Allocate(sizeof(ClipOutput) + sizeof(float) * size_t(valueCount), alignof(ClipOutput));
    if (!raw)
        return nullptr;
    ClipOutput* output = new (raw) ClipOutput;
    // With no values, m_Values stays null and m_Count 0, and EvaluateClip then writes nothing.
    if (valueCount > 0)
    {
        void* values = output + 1;
        std::memset(values, 0, sizeof(float) * size_t(valueCount));
        output->m_Values = static_cast<float*>(values);
        output->m_Count = valueCount;
    }
    return output;
}

ClipOutput* CreateClipOutput(const Clip& clip, AnimationAllocator& allocator)
{
    return CreateClipOutputOfSize(ClipCurveCount(clip), allocator);
}

void DestroyClipOutput(ClipOutput* output, AnimationAllocator& allocator)
{
    if (output)
        allocator.Deallocate(output);
}

void EvaluateClip(const Clip& clip, float time, ClipMemory& memory, ClipOutput& output)
{
    float* out = output.m_Values;
    const uint32_t count = out ? output.m_Count : 0;
    // The smaller of the two counts, so that a memory made with fewer streamed curves than this
    // clip is not read past its cache.
    const uint32_t s = memory.m_StreamedCount < clip.m_StreamedClip.curveCount ? memory.m_StreamedCount
                                                                               : clip.m_StreamedClip.curveCount;
    uint32_t at = 0;
    if (s > 0)
    {
        AdvanceStream(clip.m_StreamedClip, time, memory);
        for (uint32_t i = 0; i < s && at < count; ++i)
            out[at++] = StreamedValue(memory.m_Cache[i], time);
    }
    // Set from the clip's own count, not from how many values were written, so the dense curves
    // keep their place even if the streamed loop stopped early. Slots skipped this way keep their
    // former contents.
    at = clip.m_StreamedClip.curveCount;
    const DenseClip& dense = clip.m_DenseClip;
    if (dense.m_CurveCount > 0)
    {
        if (DenseUsable(dense))
        {
            const DenseRows rows = FindDenseRows(dense, time);
            const float* s0 = dense.m_SampleArray.Get() + size_t(rows.i0) * dense.m_CurveCount;
            const float* s1 = dense.m_SampleArray.Get() + size_t(rows.i1) * dense.m_CurveCount;
            for (uint32_t k = 0; k < dense.m_CurveCount && at < count; ++k, ++at)
                out[at] = s0[k] + (s1[k] - s0[k]) * rows.f;
        }
        at = clip.m_StreamedClip.curveCount + dense.m_CurveCount;
    }
    const ConstantClip& constant = clip.m_ConstantClip;
    // at < count also guards the subtraction below. With 4 streamed, 3 dense and 5 constant curves
    // and an output of 10, at is 7 and 3 constants are copied.
    if (constant.dataSize > 0 && constant.data.Get() && at < count)
    {
        const uint32_t n = constant.dataSize < count - at ? constant.dataSize : count - at;
        std::memcpy(out + at, constant.data.Get(), sizeof(float) * n);
    }
}

float EvaluateClipCurve(const Clip& clip, float time, ClipMemory& memory, int32_t curveIndex)
{
    if (curveIndex < 0)
        return 0.0f;
    // The index is reduced range by range: with 4 streamed and 3 dense curves, 5 becomes dense
    // curve 1 and 8 becomes constant 1.
    uint32_t index = uint32_t(curveIndex);
    const uint32_t s = clip.m_StreamedClip.curveCount;
    if (index < s)
    {
        if (index >= memory.m_StreamedCount)
            return 0.0f;
        // This moves the walk for the whole memory, not for one curve, so calls to this function
        // and to EvaluateClip can share a memory in any order.
        AdvanceStream(clip.m_StreamedClip, time, memory);
        return StreamedValue(memory.m_Cache[index], time);
    }
    index -= s;
    const DenseClip& dense = clip.m_DenseClip;
    if (index < dense.m_CurveCount)
    {
        if (!DenseUsable(dense))
            return 0.0f;
        const DenseRows rows = FindDenseRows(dense, time);
        const float* samples = dense.m_SampleArray.Get();
        const float a = samples[size_t(rows.i0) * dense.m_CurveCount + index];
        const float b = samples[size_t(rows.i1) * dense.m_CurveCount + index];
        return a + (b - a) * rows.f;
    }
    index -= dense.m_CurveCount;
    if (index < clip.m_ConstantClip.dataSize && clip.m_ConstantClip.data.Get())
        return clip.m_ConstantClip.data.Get()[index];
    return 0.0f;
}
} // namespace animator

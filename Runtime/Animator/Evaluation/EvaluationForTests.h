/*
 * StreamWords flattens key frames into raw words, BuildClip copies those words, the dense rows and
 * the constants into one blob, and BuildMuscleConstant wraps the clip for the evaluators. What the
 * builders return lives in the AnimationBlobAllocator the test passes in, so that allocator has to
 * outlive the clip. CountingAllocator stands apart: it keeps a set of live pointers and fails the
 * running test when asked to release one it does not hold.
 */
#pragma once
// Test helpers of the evaluation tests: clips built in a blob allocator
// from frames, rows and constants, and a heap allocator that counts what
// is still held.

#include "Runtime/Animation/AnimationBlobAllocator.h"
#include "Runtime/Animation/Clips/ClipMuscleConstant.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>
#include <vector>

namespace animator::testing
{

struct StreamKey
{
    uint32_t curve;
    float a, b, c, d;
};
struct StreamFrame
{
    float time;
    std::vector<StreamKey> keys;
};

// A frame takes two words, the bits of its time and its key count, then five words for each key,
// so a frame with two keys is 2 + 2 * 5 = 12 words. Nothing is appended after the last frame.
inline std::vector<uint32_t> StreamWords(const std::vector<StreamFrame>& frames)
{
    std::vector<uint32_t> w;
    for (const StreamFrame& f : frames)
    {
        w.push_back(std::bit_cast<uint32_t>(f.time));
        w.push_back(uint32_t(f.keys.size()));
        for (const StreamKey& k : f.keys)
        {
            w.push_back(k.curve);
            for (float v : {k.a, k.b, k.c, k.d})
                w.push_back(std::bit_cast<uint32_t>(v));
        }
    }
    return w;
}

// The bytes are copied with memcpy, so T has to be trivially copyable. An empty vector allocates
// nothing and gives null; a T that needs more than 4-byte alignment must pass its own.
template <class T> T* CopyInto(AnimationBlobAllocator& allocator, const std::vector<T>& v, size_t alignment = 4)
{
    if (v.empty())
        return nullptr;
    T* p = static_cast<T*>(allocator.Allocate(sizeof(T) * v.size(), alignment));
    std::memcpy(static_cast<void*>(p), v.data(), sizeof(T) * v.size());
    return p;
}

// A clip with streamed words (curveCount streamed curves), dense rows of
// equal length and constants.
inline Clip* BuildClip(AnimationBlobAllocator& allocator, const std::vector<uint32_t>& words, uint32_t streamedCurves,
                       const std::vector<std::vector<float>>& rows = {}, float sampleRate = 0.0f,
                       float beginTime = 0.0f, const std::vector<float>& constants = {})
{
    Clip* clip = new (allocator.Allocate(sizeof(Clip), 8)) Clip;
    // Counted in words, not bytes.
    clip->m_StreamedClip.dataSize = uint32_t(words.size());
    clip->m_StreamedClip.data.Set(CopyInto(allocator, words));
    clip->m_StreamedClip.curveCount = streamedCurves;
    std::vector<float> samples;
    // Rows are laid end to end, so curve k of frame f lands at f * row length + k; the curve count
    // is read from the first row alone.
    for (const std::vector<float>& r : rows)
        samples.insert(samples.end(), r.begin(), r.end());
    clip->m_DenseClip.m_FrameCount = int32_t(rows.size());
    clip->m_DenseClip.m_CurveCount = rows.empty() ? 0 : uint32_t(rows[0].size());
    clip->m_DenseClip.m_SampleRate = sampleRate;
    clip->m_DenseClip.m_BeginTime = beginTime;
    clip->m_DenseClip.m_SampleArraySize = uint32_t(samples.size());
    clip->m_DenseClip.m_SampleArray.Set(CopyInto(allocator, samples));
    clip->m_ConstantClip.dataSize = uint32_t(constants.size());
    clip->m_ConstantClip.data.Set(CopyInto(allocator, constants));
    return clip;
}

inline ClipMuscleConstant* BuildMuscleConstant(AnimationBlobAllocator& allocator, Clip* clip)
{
    ClipMuscleConstant* c = new (allocator.Allocate(sizeof(ClipMuscleConstant), 16)) ClipMuscleConstant;
    c->m_Clip.Set(clip);
    return c;
}

// Heap allocations with their alignment checked; counts what is held.
class CountingAllocator : public AnimationAllocator
{
public:
    // Frees leftovers silently, so a leak shows only if the test checks Held() first.
    ~CountingAllocator()
    {
        for (void* p : m_Held)
            std::free(p);
    }
    void* Allocate(size_t size, size_t alignment) override
    {
        // The size is rounded up to a multiple of 16, for example 20 to 32, to suit alignments of
        // 8 and 16.
        void* p = std::aligned_alloc(alignment < 8 ? 8 : alignment, (size + 15) & ~size_t(15));
        m_Held.insert(p);
        m_Alignments.push_back(alignment);
        return p;
    }
    void Deallocate(void* p) override
    {
        if (!p)
            return;
        EXPECT_EQ(m_Held.erase(p), 1u) << "released twice or never allocated";
        std::free(p);
    }
    size_t Held() const { return m_Held.size(); }
    std::vector<size_t> m_Alignments;

private:
    std::set<void*> m_Held;
};
} // namespace animator::testing

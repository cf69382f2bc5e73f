// Loading a clip whose muscle clip holds 40000 streamed frames of one key
// (280000 words) and 200000 dense samples:
// the plain reader with its allocation and the load checks (every frame's
// keys against the word and curve counts), beside memcpy of the same stored
// bytes into a fresh malloc block. "ratio" is engine time / memcpy time; the
// aim is within 3 (the checks walk the frames once).
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Serialization/MemorySerialization.h"
#include "Runtime/Serialization/Transfer/OffsetPtrTransfer.h"

#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

namespace
{
void BM_AnimationClip_LoadStreamedAndDenseCurves(benchmark::State& state)
{
    EnsureObjectModelForTests();
    const uint32_t kFrames = 40000;
    const uint32_t kSamples = 200000;
    AnimationClip* source =
        static_cast<AnimationClip*>(Object::Produce(ClassID(AnimationClip), 0, kMemBaseObject, kCreateObjectDefault));
    {
        AnimationBlobAllocator allocator;
        animator::ClipMuscleConstant* constant = NewBlobBlock<animator::ClipMuscleConstant>(&allocator);
        animator::Clip* clip = NewBlobBlock<animator::Clip>(&allocator);
        OffsetPtrArrayRef<uint32_t, uint32_t> words(clip->m_StreamedClip.data, clip->m_StreamedClip.dataSize,
                                                    &allocator);
        words.Resize(size_t(kFrames) * 7);
        for (uint32_t f = 0; f < kFrames; ++f)
        {
            const float time = float(f) / 30.0f;
            std::memcpy(&words[7 * f], &time, 4);
            words[7 * f + 1] = 1;
            words[7 * f + 2] = f % 8;
        }
        clip->m_StreamedClip.curveCount = 8;
        clip->m_DenseClip.m_FrameCount = int32_t(kSamples / 4);
        clip->m_DenseClip.m_CurveCount = 4;
        OffsetPtrArrayRef<float, uint32_t> samples(clip->m_DenseClip.m_SampleArray, clip->m_DenseClip.m_SampleArraySize,
                                                   &allocator);
        samples.Resize(kSamples);
        for (uint32_t i = 0; i < kSamples; ++i)
            samples[i] = float(i) * 0.5f;
        constant->m_Clip = clip;
        source->SetMuscleClip(constant);
    }
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    WriteObjectToBuffer(*source, stored, 0);
    DestroySingleObject(source);

    const bench::BesideSeconds seconds = bench::TimeBeside(
        state,
        [&]
        {
            AnimationClip* read = static_cast<AnimationClip*>(
                Object::Produce(ClassID(AnimationClip), 0, kMemBaseObject, kCreateObjectDefault));
            ReadObjectFromBuffer(*read, stored, 0);
            benchmark::DoNotOptimize(read->GetMuscleClip());
            DestroySingleObject(read);
        },
        [&]
        {
            void* copy = std::malloc(stored.size());
            std::memcpy(copy, stored.data(), stored.size());
            benchmark::DoNotOptimize(copy);
            std::free(copy);
        });
    bench::ReportRatio(state, seconds, "memcpy", 3.0);
    state.counters["bytes"] = double(stored.size());
}
BENCHMARK(BM_AnimationClip_LoadStreamedAndDenseCurves)->Unit(benchmark::kMicrosecond);
} // namespace

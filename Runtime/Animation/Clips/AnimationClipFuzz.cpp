// Feeds arbitrary bytes to an animation clip as its stored form: the first
// byte picks the reader (0 native, 1 byte-swapping, 2 tolerant over the
// clip's own type tree), the rest is the object. A muscle clip that was kept
// must pass the checks; its streamed frames, dense rows, constants, human
// slots and bindings are then walked as a sampler walks them, the range and
// statistics are computed and the clip is written back.
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Serialization/MemorySerialization.h"
#include "Tests/Support/ObjectFuzzing.h"

#include <cstdint>
#include <cstring>

using namespace animator;

namespace
{
float WalkClip(const Clip& clip, uint32_t curves)
{
    float sum = 0.0f;
    const StreamedClip& streamed = clip.m_StreamedClip;
    for (uint32_t at = 0; at < streamed.dataSize;)
    {
        const uint32_t keys = streamed.data[at + 1];
        for (uint32_t k = 0; k < keys; ++k)
        {
            const uint32_t* key = &streamed.data[at + 2 + 5 * k];
            if (key[0] >= streamed.curveCount)
                __builtin_trap();
            float c;
            std::memcpy(&c, &key[4], 4);
            sum += c;
        }
        at += 2 + 5 * keys;
    }
    const DenseClip& dense = clip.m_DenseClip;
    for (int32_t row = 0; row < dense.m_FrameCount; ++row)
        for (uint32_t c = 0; c < dense.m_CurveCount; ++c)
            sum += dense.m_SampleArray[size_t(row) * dense.m_CurveCount + c];
    for (uint32_t i = 0; i < clip.m_ConstantClip.dataSize; ++i)
        sum += clip.m_ConstantClip.data[i];
    if (const ValueArrayConstant* values = clip.m_Binding.Get())
        for (uint32_t i = 0; i < values->m_Count; ++i)
            sum += float(values->m_ValueArray[i].m_ID & 1);
    if (streamed.curveCount + dense.m_CurveCount + clip.m_ConstantClip.dataSize != curves)
        __builtin_trap();
    return sum;
}

void Use(AnimationClip& clip)
{
    if (const ClipMuscleConstant* muscle = clip.GetMuscleClip())
    {
        if (!ValidateClipMuscleConstant(*muscle).empty())
            __builtin_trap();
        const uint32_t curves = GetClipCurveCount(*muscle);
        volatile float sum = muscle->m_Clip.IsNull() ? 0.0f : WalkClip(*muscle->m_Clip, curves);
        for (int32_t index : muscle->m_IndexArray)
            if (index != -1 && uint32_t(index) >= curves)
                __builtin_trap();
        for (uint32_t i = 0; i < muscle->m_ValueArrayDeltaCount; ++i)
            sum = sum + muscle->m_ValueArrayDelta[i].m_Stop;
        for (uint32_t i = 0; i < muscle->m_ValueArrayReferencePoseCount; ++i)
            sum = sum + muscle->m_ValueArrayReferencePose[i];
        (void)HasMotionCurves(*muscle);
    }
    volatile uint32_t total = clip.GetStats().totalCurves;
    (void)total;
    volatile float stop = clip.GetRange().second + clip.GetLength();
    (void)stop;
    (void)clip.HasHumanCurves();
    dynamic_array<uint8_t> again(kMemTempAlloc);
    WriteObjectToBuffer(clip, again, 0);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::SetUpObjectProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::ReadAndUseObject<AnimationClip>(data, size, Use);
    return 0;
}

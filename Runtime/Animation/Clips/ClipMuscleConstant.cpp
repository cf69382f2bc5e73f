/*
 * Streams each block of a compiled clip field by field and judges whether a constant that was read
 * can be sampled. The order of calls in a Transfer body is the stored order, so moving one changes
 * the format. Blob transfers carry the element counts as fields of their own, while the other
 * kinds leave the length to the array call. Validation works from the stores outwards: streamed
 * frames, dense samples and constants first, then the sum of their curves, and only then the human
 * slots that index into that sum.
 */
#include "Runtime/Animation/Clips/ClipMuscleConstant.h"

#include "Runtime/Animator/BlockTransfer.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace animator
{

template <class TransferFunction> void ValueConstant::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_ID);
    TRANSFER(m_TypeID);
    TRANSFER(m_Type);
    TRANSFER(m_Index);
}

template <class TransferFunction> void ValueArrayConstant::Transfer(TransferFunction& transfer)
{
    if constexpr (kIsBlobTransfer<TransferFunction>)
        TRANSFER(m_Count);
    transfer.TransferOffsetPtrArray(m_ValueArray, m_Count, "m_ValueArray");
}

template <class TransferFunction> void StreamedClip::Transfer(TransferFunction& transfer)
{
    // Outside a blob this count would be stored twice, since the array call already writes a
    // length: a default clip streams as just two words here, array length and curveCount.
    if constexpr (kIsBlobTransfer<TransferFunction>)
        TRANSFER(dataSize);
    transfer.TransferOffsetPtrArray(data, dataSize, "data");
    TRANSFER(curveCount);
}

template <class TransferFunction> void DenseClip::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_FrameCount);
    TRANSFER(m_CurveCount);
    TRANSFER(m_SampleRate);
    TRANSFER(m_BeginTime);
    if constexpr (kIsBlobTransfer<TransferFunction>)
        TRANSFER(m_SampleArraySize);
    transfer.TransferOffsetPtrArray(m_SampleArray, m_SampleArraySize, "m_SampleArray");
}

template <class TransferFunction> void ConstantClip::Transfer(TransferFunction& transfer)
{
    if constexpr (kIsBlobTransfer<TransferFunction>)
        TRANSFER(dataSize);
    transfer.TransferOffsetPtrArray(data, dataSize, "data");
}

template <class TransferFunction> void Clip::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_StreamedClip);
    TRANSFER(m_DenseClip);
    TRANSFER(m_ConstantClip);
    TRANSFER(m_Binding);
}

template <class TransferFunction> void ValueDelta::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Start);
    TRANSFER(m_Stop);
}

ClipMuscleConstant::ClipMuscleConstant()
{
    // Zero is a valid curve number, so a zero-filled array would bind every human slot to curve 0.
    std::fill(m_IndexArray.begin(), m_IndexArray.end(), -1);
}

template <class TransferFunction> void ClipMuscleConstant::Transfer(TransferFunction& transfer)
{
    constexpr bool kBlob = kIsBlobTransfer<TransferFunction>;
    // Goes together with the version 1 step further down; a change of the stored fields needs a
    // new number and a step of its own.
    transfer.SetVersion(2);
    TRANSFER(m_DeltaPose);
    TRANSFER(m_StartX);
    TRANSFER(m_LeftFootStartX);
    TRANSFER(m_RightFootStartX);
    TRANSFER(m_AverageSpeed);
    TRANSFER(m_Clip);
    TRANSFER(m_StartTime);
    TRANSFER(m_StopTime);
    TRANSFER(m_OrientationOffsetY);
    TRANSFER(m_Level);
    TRANSFER(m_CycleOffset);
    TRANSFER(m_AverageAngularSpeed);
    TRANSFER(m_IndexArray);
    if constexpr (kBlob)
        TRANSFER(m_ValueArrayDeltaCount);
    transfer.TransferOffsetPtrArray(m_ValueArrayDelta, m_ValueArrayDeltaCount, "m_ValueArrayDelta");
    if constexpr (kBlob)
        TRANSFER(m_ValueArrayReferencePoseCount);
    transfer.TransferOffsetPtrArray(m_ValueArrayReferencePose, m_ValueArrayReferencePoseCount,
                                    "m_ValueArrayReferencePose");
    TRANSFER(m_Mirror);
    TRANSFER(m_LoopTime);
    // Has to be read before the step below, which copies it over the m_LoopTime read just above.
    TRANSFER(m_LoopBlend);
    // Version 1 had no loop-time switch of its own: blending meant looping.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        if (transfer.IsVersionSmallerOrEqual(1))
            m_LoopTime = m_LoopBlend;
    TRANSFER(m_LoopBlendOrientation);
    TRANSFER(m_LoopBlendPositionY);
    TRANSFER(m_LoopBlendPositionXZ);
    TRANSFER(m_KeepOriginalOrientation);
    TRANSFER(m_KeepOriginalPositionY);
    TRANSFER(m_KeepOriginalPositionXZ);
    TRANSFER(m_HeightFromFeet);
    // Ten one-byte flags come before this, so two bytes of padding bring the stream back to a
    // four-byte boundary.
    transfer.Align();
}

// The Transfer bodies are defined in this source and not in the header, so other sources can link
// only against the instantiations listed here; a new block needs its own line.
QUELT_INSTANTIATE_BLOCK_TRANSFER(ValueConstant)
QUELT_INSTANTIATE_BLOCK_TRANSFER(ValueArrayConstant)
QUELT_INSTANTIATE_BLOCK_TRANSFER(StreamedClip)
QUELT_INSTANTIATE_BLOCK_TRANSFER(DenseClip)
QUELT_INSTANTIATE_BLOCK_TRANSFER(ConstantClip)
QUELT_INSTANTIATE_BLOCK_TRANSFER(Clip)
QUELT_INSTANTIATE_BLOCK_TRANSFER(ValueDelta)
QUELT_INSTANTIATE_BLOCK_TRANSFER(ClipMuscleConstant)

uint32_t GetClipCurveCount(const ClipMuscleConstant& constant)
{
    const Clip* clip = constant.m_Clip.Get();
    if (clip == nullptr)
        return 0;
    // A constant curve is a single float, so dataSize is also its curve count. The 32-bit sum can
    // not wrap for a validated constant, whose total is held to INT32_MAX.
    return clip->m_StreamedClip.curveCount + clip->m_DenseClip.m_CurveCount + clip->m_ConstantClip.dataSize;
}

bool HasMotionCurves(const ClipMuscleConstant& constant)
{
    for (int32_t slot = 0; slot < 7; ++slot)
        if (constant.m_IndexArray[slot] != -1)
            return true;
    return false;
}

namespace
{
// Walks the frames from the first word to the last and returns the first problem, or an empty
// string. Each round either proves that the whole frame lies inside the words or stops.
QueltStr ValidateStreamedFrames(const StreamedClip& streamed)
{
    const uint32_t* words = streamed.data.Get();
    // A null pointer counts as zero words, so the comparison below fails only when words are
    // announced without data; null with dataSize 0 passes and the loop never runs.
    const uint64_t size = words != nullptr ? streamed.dataSize : 0;
    if (size != streamed.dataSize)
        return "its streamed curves have no data";
    uint64_t at = 0;
    uint64_t frame = 0;
    const uint32_t curveCount = streamed.curveCount;
    while (at < size)
    {
        // Most frames hold one key (seven words): four such frames are
        // checked together, their loads independent of each other; anything
        // else takes the one-frame check below, which names the problem.
        if (size - at >= 28 && words[at + 1] == 1 && words[at + 8] == 1 && words[at + 15] == 1 && words[at + 22] == 1 &&
            words[at + 2] < curveCount && words[at + 9] < curveCount && words[at + 16] < curveCount &&
            words[at + 23] < curveCount)
        {
            // Four frames of 2 + 5 words. The size test comes first in the condition because the
            // furthest word it reads is at + 23.
            at += 28;
            frame += 4;
            continue;
        }
        // The loop guarantees one word, the time; the key count needs a second one.
        if (size - at < 2)
            return Format("streamed frame %llu is cut off after its time", (unsigned long long)frame);
        const uint64_t keys = words[at + 1];
        // A reader takes the first key before it looks at the count.
        if (keys == 0)
            return Format("streamed frame %llu holds no key", (unsigned long long)frame);
        // keys < 2^32: five times it stays inside 64 bits (no division per frame).
        if (5 * keys > size - at - 2)
            return Format("streamed frame %llu has %llu keys, more than the %llu words left", (unsigned long long)frame,
                          (unsigned long long)keys, (unsigned long long)(size - at - 2));
        for (uint64_t k = 0; k < keys; ++k)
        {
            // Keys are five words each, after the frame's time and count: in a frame at word 0,
            // key 1 has its curve index in word 7 and its coefficients in words 8 to 11.
            const uint32_t curve = words[at + 2 + 5 * k];
            if (curve >= streamed.curveCount)
                return Format("a key of streamed frame %llu names curve %u of %u", (unsigned long long)frame, curve,
                              streamed.curveCount);
        }
        // Can not pass size, because the keys were measured against the remaining words above; a
        // frame of two keys advances by 12.
        at += 2 + 5 * keys;
        ++frame;
    }
    return QueltStr();
}
} // namespace

QueltStr ValidateClipMuscleConstant(const ClipMuscleConstant& constant)
{
    const Clip* clip = constant.m_Clip.Get();
    QueltStr problem;
    // The clip test sits in the loop condition, so this runs only without a clip. Such a constant
    // is accepted as long as every slot is -1.
    for (int32_t slot = 0; slot < kGenericCurveCount && clip == nullptr; ++slot)
        if (constant.m_IndexArray[slot] != -1)
            return Format("human curve slot %d names curve %d of none", slot, constant.m_IndexArray[slot]);
    if (clip == nullptr)
        return problem;
    problem = ValidateStreamedFrames(clip->m_StreamedClip);
    if (!problem.empty())
        return problem;
    const DenseClip& dense = clip->m_DenseClip;
    // Must precede the unsigned conversion below, which would turn -1 into 4294967295 rows.
    if (dense.m_FrameCount < 0)
        return Format("its dense curves have %d rows", dense.m_FrameCount);
    // Multiplied in 64 bits: 65536 rows of 65536 curves would wrap to 0 in 32 bits and match an
    // empty store.
    const uint64_t samples = uint64_t(uint32_t(dense.m_FrameCount)) * dense.m_CurveCount;
    const uint64_t stored = dense.m_SampleArray.IsNull() ? 0 : dense.m_SampleArraySize;
    if (samples != stored)
        return Format("its dense curves need %llu samples but hold %llu", (unsigned long long)samples,
                      (unsigned long long)stored);
    if (clip->m_ConstantClip.dataSize != 0 && clip->m_ConstantClip.data.IsNull())
        return "its constant curves have no data";
    // Added in 64 bits, so that three large counts can not wrap to a small total before the limit
    // is tested.
    const uint64_t curves =
        uint64_t(clip->m_StreamedClip.curveCount) + dense.m_CurveCount + clip->m_ConstantClip.dataSize;
    // Slots name curves with an int32_t, so a curve number above INT32_MAX could not be expressed.
    if (curves > uint64_t(INT32_MAX))
        return Format("it counts %llu curves", (unsigned long long)curves);
    // A clip without a value table passes, and so does a table that counts no values.
    if (const ValueArrayConstant* values = clip->m_Binding.Get();
        values != nullptr && values->m_Count != 0 && values->m_ValueArray.IsNull())
        return "its value table has no entries";
    for (int32_t slot = 0; slot < kGenericCurveCount; ++slot)
    {
        const int32_t index = constant.m_IndexArray[slot];
        // -1 means unbound and lower values are refused. With four curves the valid numbers are 0
        // to 3. The sign is tested before the cast, which would make a negative index huge.
        if (index < -1 || (index >= 0 && uint64_t(index) >= curves))
            return Format("human curve slot %d names curve %d of %llu", slot, index, (unsigned long long)curves);
    }
    if (constant.m_ValueArrayDeltaCount != 0 && constant.m_ValueArrayDelta.IsNull())
        return "its start and stop values have no data";
    if (constant.m_ValueArrayReferencePoseCount != 0 && constant.m_ValueArrayReferencePose.IsNull())
        return "its reference pose has no data";
    return QueltStr();
}

// Compares whole, case-sensitive names; attribute must not be null. The result points to a string
// literal, so the caller neither frees it nor has to copy it to keep it.
const char* RenamedRootCurveAttribute(const char* attribute)
{
    static const char* const kOld[] = {"MotionT.x", "MotionT.y", "MotionT.z", "MotionQ.x",
                                       "MotionQ.y", "MotionQ.z", "MotionQ.w"};
    // Paired with kOld by position: entry i replaces entry i, so both lists must keep the same
    // length and order.
    static const char* const kNew[] = {"RootT.x", "RootT.y", "RootT.z", "RootQ.x", "RootQ.y", "RootQ.z", "RootQ.w"};
    for (size_t i = 0; i < std::size(kOld); ++i)
        if (std::strcmp(attribute, kOld[i]) == 0)
            return kNew[i];
    return nullptr;
}
} // namespace animator

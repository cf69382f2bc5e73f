/*
 * Builds, releases and copies the record a graph node evaluates into. The flags given at creation
 * decide which blocks exist, and the destroy and copy functions go by the pointers, so records
 * made with different flags can be copied into each other. The same allocator has to serve
 * creation and destruction.
 */
#include "Runtime/Animator/Evaluation/PlayableOutput.h"

#include "Runtime/Serialization/Transfer/AnimationAllocator.h"

#include <new>

namespace animator
{

MotionOutput* CreateMotionOutput(AnimationAllocator& allocator)
{
    void* raw = allocator.Allocate(sizeof(MotionOutput), alignof(MotionOutput));
    // Placement new runs the default member initialisers; the raw block holds no usable values
    // before that.
    return raw ? new (raw) MotionOutput : nullptr;
}

HumanPose* CreateHumanPose(AnimationAllocator& allocator)
{
    void* raw = allocator.Allocate(sizeof(HumanPose), 16);
    return raw ? new (raw) HumanPose : nullptr;
}

PlayableOutput* CreatePlayableOutput(const ValueArrayConstant& constant, bool rootMotion, bool human,
                                     bool leaveOutBasePose, AnimationAllocator& allocator)
{
    void* raw = allocator.Allocate(sizeof(PlayableOutput), 8);
    if (!raw)
        return nullptr;
    PlayableOutput* o = new (raw) PlayableOutput;
    o->m_ValueArray = CreateValueArray(constant, allocator);
    o->m_ValueArrayMask = CreateValueArrayMask(constant, allocator);
    // Human evaluation needs this block even without root motion, since feet, foot speeds and
    // pivot weight live in it. If its allocation fails, the pointer stays null and the record is
    // still returned.
    if (rootMotion || human)
        o->m_MotionOutput = CreateMotionOutput(allocator);
    if (human)
    {
        o->m_HumanPose = CreateHumanPose(allocator);
        if (!leaveOutBasePose)
            o->m_HumanPoseBase = CreateHumanPose(allocator);
    }
    return o;
}

void DestroyPlayableOutput(PlayableOutput* o, AnimationAllocator& allocator)
{
    if (!o)
        return;
    if (o->m_ValueArray)
        DestroyValueArray(o->m_ValueArray, allocator);
    if (o->m_ValueArrayMask)
        DestroyValueArrayMask(o->m_ValueArrayMask, allocator);
    allocator.Deallocate(o->m_MotionOutput);
    allocator.Deallocate(o->m_HumanPose);
    allocator.Deallocate(o->m_HumanPoseBase);
    // The record goes last because its pointers are read to release the blocks.
    allocator.Deallocate(o);
}

void CopyPlayableOutput(const PlayableOutput& s, PlayableOutput& d, bool rootMotion, bool human,
                        const HumanPoseMask& mask)
{
    if (s.m_ValueArray && d.m_ValueArray)
        ValueArrayCopy(*s.m_ValueArray, *d.m_ValueArray);
    // The argument order flips here: ValueArrayCopy takes the source first, CopyValueArrayMask the
    // destination. A block that either side lacks is skipped, and the destination keeps its old
    // content.
    if (s.m_ValueArrayMask && d.m_ValueArrayMask)
        CopyValueArrayMask(*d.m_ValueArrayMask, *s.m_ValueArrayMask);
    if (s.m_MotionOutput && d.m_MotionOutput)
        CopyMotionOutput(*d.m_MotionOutput, *s.m_MotionOutput, rootMotion, human, mask);
    if (!human)
        return;
    if (s.m_HumanPose && d.m_HumanPose)
        HumanPoseMaskedCopy(*d.m_HumanPose, *s.m_HumanPose, mask);
    if (d.m_HumanPoseBase && s.m_HumanPoseBase)
        HumanPoseMaskedCopy(*d.m_HumanPoseBase, *s.m_HumanPoseBase, mask);
}
} // namespace animator

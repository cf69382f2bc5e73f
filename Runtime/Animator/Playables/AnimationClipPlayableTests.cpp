/*
 * Pins how a clip playable advances its time, samples and writes values, binds, gathers event
 * windows, reports its state and produces root motion and human poses. Tests that evaluate set the
 * clip and allocate bindings first, then run Evaluate into an output and check both the values and
 * the mask of written values. Event collection and state info are driven through the state's words
 * instead and need no bindings. Table-driven tests make a fresh playable for each row, so no time
 * or binding leaks from one row to the next. The root-motion and human tests build their own
 * layout, defaults and context and free them by hand.
 */
#include "Runtime/Animator/Playables/AnimationClipPlayable.h"

#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animator/Playables/PlayablesForTests.h"
#include "Runtime/Core/Utilities/CRC32.h"

#include <gtest/gtest.h>

#include <cmath>

namespace clip_playable_tests
{
using namespace animator;
using namespace animator::testing;

using ClipPlayableTest = PlayablesTest;

// The step a playable sees is current minus previous, so ClipFrame(7, 1.0, 1.25) is frame 7 with a
// step of 0.25. The counter matters as much as the times, because it tells a repeated call from a
// new frame.
DirectorFrameState ClipFrame(int frame, double previous, double current)
{
    DirectorFrameState state;
    state.frameCounter = frame;
    state.previousTime = previous;
    state.currentTime = current;
    return state;
}

TEST_F(ClipPlayableTest, PrepareFrameAdvancesOncePerFrameBySpeedAndNotWhilePaused)
{
    struct Case
    {
        const char* what;
        float speed;
        bool paused;
        bool sameFrameTwice;
        float time;
    };
    // Time starts at 0.25 and two steps of 0.25 follow. Playing ends at 0.25 + 0.25 + 0.25 = 0.75;
    // a second call with counter 7 adds nothing, so 0.5; speed -2 gives 0.25 - 0.5 - 0.5 = -0.75.
    // That negative result shows the stored time is neither wrapped nor clamped, which is left to
    // sampling.
    const Case cases[] = {
        {"plays", 1.0f, false, false, 0.75f},
        {"twice in one frame", 1.0f, false, true, 0.5f},
        {"at speed -2", -2.0f, false, false, -0.75f},
        {"paused", 1.0f, true, false, 0.25f},
    };
    for (const Case& c : cases)
    {
        AnimationClipPlayable playable;
        playable.SetSpeed(c.speed);
        playable.SetTime(0.25);
        if (c.paused)
            playable.SetPlayState(kPlayablePaused);
        playable.PrepareFrame(ClipFrame(7, 1.0, 1.25));
        playable.PrepareFrame(ClipFrame(c.sameFrameTwice ? 7 : 8, 1.25, 1.5));
        EXPECT_FLOAT_EQ(float(playable.GetTime()), c.time) << c.what;
    }
}

TEST_F(ClipPlayableTest, ClipValuesAreSampledAtTheMappedTimeAndWrittenThroughTheBindingRecord)
{
    struct Case
    {
        const char* what;
        bool loop;
        float time;
        float timeScale;
        float cycleOffset;
        float value;
    };
    // The ramp reads 10 times the mapped time over a clip of length 1. Without looping 1.5 clamps
    // to 1 and reads 10; with looping 1.25 wraps to 0.25 and -0.25 wraps to 0.75. A negative time
    // scale reads from the end even in a clip that doesn't loop: 0.25 maps to 1 - 0.25 = 0.75,
    // hence 7.5. The cycle offset adds before the wrap: 0.25 + 0.5 = 0.75.
    const Case cases[] = {
        {"inside", false, 0.25f, 1.0f, 0.0f, 2.5f},     {"clamped at the end", false, 1.5f, 1.0f, 0.0f, 10.0f},
        {"looped", true, 1.25f, 1.0f, 0.0f, 2.5f},      {"looped below 0", true, -0.25f, 1.0f, 0.0f, 7.5f},
        {"backwards", false, 0.25f, -1.0f, 0.0f, 7.5f}, {"cycle offset", true, 0.25f, 1.0f, 0.5f, 7.5f},
    };
    for (const Case& c : cases)
    {
        AnimationClipPlayable playable;
        playable.SetClip(Ramp(c.loop));
        playable.AllocateBindings(m_Context);
        ASSERT_NE(playable.GetBindingRecord(), nullptr);
        // Time, time scale and cycle offset are set after the bindings were made and still take
        // effect, so they are read at evaluation and changing them needs no rebinding.
        playable.SetTime(c.time);
        playable.SetTimeScale(c.timeScale);
        playable.SetCycleOffset(c.cycleOffset);
        PlayableOutput& out = NewOutput();
        playable.Evaluate(m_Context, m_Input, out);
        EXPECT_NEAR(Value(out, 0), c.value, 1e-4f) << c.what;
        EXPECT_TRUE(Written(out, 0)) << c.what;
    }
}

TEST_F(ClipPlayableTest, ValuesTheClipLeavesAloneTakeDefaultsOrHoldTheLayersValues)
{
    // Each source has its own number, so a result shows where it came from: 5 is the clip, 30 and
    // 31 the held values, kDefault1 the layout's default and 99 whatever the output contained
    // before.
    ValueArray* held = CreateValueArray(*m_Layout, m_Heap);
    held->m_FloatValues[0] = 30.0f;
    held->m_FloatValues[1] = 31.0f;
    struct Case
    {
        const char* what;
        bool compiled;
        bool writeDefaults;
        float value0;
        bool written0;
        float value1;
        bool written1;
    };
    // The clip drives value 0 only. With write defaults, value 1 gets its default but stays marked
    // unwritten; when holding, it takes 31 from the reference values and counts as written.
    // Without compiled data, write defaults leaves the old 99 in place and only clears the mask,
    // while holding copies both held values and marks them written.
    const Case cases[] = {
        {"bound, write defaults", true, true, 5.0f, true, kDefault1, false},
        {"bound, hold", true, false, 5.0f, true, 31.0f, true},
        {"no compiled data, write defaults", false, true, 99.0f, false, 99.0f, false},
        {"no compiled data, hold", false, false, 30.0f, true, 31.0f, true},
    };
    for (const Case& c : cases)
    {
        AnimationClipPlayable playable;
        AnimationClip* clip = Constant(5.0f);
        if (!c.compiled)
            clip->SetMuscleClip(nullptr);
        playable.SetClip(clip);
        playable.SetWriteDefaults(c.writeDefaults);
        playable.AllocateBindings(m_Context);
        EXPECT_EQ(playable.GetClipConstant() != nullptr, c.compiled) << c.what;
        PlayableOutput& out = NewOutput();
        // Both values start as 99 and marked written, so an evaluation that forgot to clear the
        // mask, or to replace a value, would show up in the checks below.
        SetValue(out, 0, 99.0f, true);
        SetValue(out, 1, 99.0f, true);
        AnimationPlayableEvaluationInput input;
        input.m_ReferenceValues = held;
        playable.Evaluate(m_Context, input, out);
        EXPECT_FLOAT_EQ(Value(out, 0), c.value0) << c.what;
        EXPECT_EQ(Written(out, 0), c.written0) << c.what;
        EXPECT_FLOAT_EQ(Value(out, 1), c.value1) << c.what;
        EXPECT_EQ(Written(out, 1), c.written1) << c.what;
    }
    DestroyValueArray(held, m_Heap);
}

TEST_F(ClipPlayableTest, BindingsAreMadeOnceAndOnlyForAClipOfTheSet)
{
    AnimationClip* inSet = Constant(1.0f);
    AnimationClipPlayable playable;
    playable.SetClip(inSet);
    playable.AllocateBindings(m_Context);
    const ClipBindingEntry* record = playable.GetBindingRecord();
    // The record is the set's own entry rather than a copy, so the entries must stay where they
    // are for as long as the playable is bound.
    EXPECT_EQ(record, &m_Entries[0]);
    // A second call while bound changes nothing. Only DeallocateBindings or Release opens the way
    // for a new lookup.
    playable.AllocateBindings(m_Context);
    EXPECT_EQ(playable.GetBindingRecord(), record);
    playable.DeallocateBindings();
    EXPECT_FALSE(playable.AreBindingsAllocated());
    EXPECT_EQ(playable.GetBindingRecord(), nullptr);

    // A clip the set does not hold is bound to nothing, but bound.
    AnimationClipPlayable other;
    // Emptying the set makes the lookup fail for the very clip that was bound above. The playable
    // still counts as bound, which keeps the failed lookup from being repeated on later calls.
    m_Set.clipCount = 0;
    other.SetClip(inSet);
    other.AllocateBindings(m_Context);
    EXPECT_TRUE(other.AreBindingsAllocated());
    EXPECT_EQ(other.GetClipConstant(), nullptr);
    other.Release();
    EXPECT_FALSE(other.AreBindingsAllocated());
}

class ClipEventsTest : public PlayablesTest
{
protected:
    // Uses the ramp as the clip, because only the presence of an event and the loop setting matter
    // to the collection; the sampled curve plays no part.
    AnimationClip* EventClip(float eventTime, bool loop = false)
    {
        AnimationClip* clip = Ramp(loop);
        AnimationEvent event;
        event.time = eventTime;
        event.functionName = "Step";
        clip->AddEvent(event);
        return clip;
    }
};

TEST_F(ClipEventsTest, AnEventAtTimeZeroFallsInTheWindowOfTheFrameTheStateEnters)
{
    AnimationClipPlayable playable;
    playable.SetClip(EventClip(0.0f));
    StateClipPlayableData& data = *playable.GetClipData();
    data.m_StateFullPathID = 2001;
    data.m_SpeedParameter = 2.0f;
    data.m_Speed = 1.5f;
    // Bit 1 is the entry flag. It moves the start of the window below 0, so an event at exactly 0
    // lies after the previous time and isn't lost on the first frame.
    data.m_MessageMask = 1 | 8 | 16; // entered this frame
    AnimationClipEventList events;
    playable.CollectAnimationEvents(1.0f, events);
    ASSERT_EQ(events.size(), 1u);
    const AnimationClipEventInfo& e = events[0];
    EXPECT_LT(e.m_PreviousTime, 0.0f);
    EXPECT_GE(e.m_Time, 0.0f);
    EXPECT_EQ(e.m_Clip, playable.GetClip());
    EXPECT_EQ(e.m_ClipInstanceID, playable.GetClip()->GetInstanceID());
    EXPECT_EQ(e.m_StateInfo.m_FullPath, 2001);
    // The reported speed is the product of the speed parameter and the clip's time scale: 2 * 1.5
    // = 3.
    EXPECT_FLOAT_EQ(e.m_Speed, 3.0f);

    // Playing on at time 0 without the entry flag gives an empty window.
    events.clear();
    // 28 is 4 + 8 + 16 and so lacks bit 1. The clip is still collected, since its weight is 1, but
    // its window runs from 0 to 0; the list holds one window per clip, not one entry per event
    // that fires.
    data.m_MessageMask = 28;
    playable.CollectAnimationEvents(1.0f, events);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_FLOAT_EQ(events[0].m_PreviousTime, 0.0f);
    EXPECT_FLOAT_EQ(events[0].m_Time, 0.0f);
}

TEST_F(ClipEventsTest, OnlyWeightedEnteredOrLeftClipsWithEventsAreCollected)
{
    struct Case
    {
        const char* what;
        bool events;
        float weight;
        int32_t flags;
        size_t collected;
    };
    // A clip counts when it has events and either a weight above 0 or one of the bits 1 (entered)
    // and 2 (left). The last two matter because a state may have weight 0 on the frame it starts
    // or ends and its events would be missed. Weight and entry don't help a clip without events.
    const Case cases[] = {
        {"weighted", true, 0.5f, 28, 1},      {"weight 0", true, 0.0f, 128, 0}, {"weight 0, entered", true, 0.0f, 1, 1},
        {"weight 0, left", true, 0.0f, 2, 1}, {"no events", false, 1.0f, 1, 0},
    };
    for (const Case& c : cases)
    {
        AnimationClipPlayable playable;
        playable.SetClip(c.events ? EventClip(0.5f) : Ramp());
        playable.SetEventFlags(c.flags);
        AnimationClipEventList events;
        playable.CollectAnimationEvents(c.weight, events);
        EXPECT_EQ(events.size(), c.collected) << c.what;
    }
}

TEST_F(ClipEventsTest, ALeftLoopingStateEndsItsWindowAtTheTransitionsExitTime)
{
    AnimationClipPlayable playable;
    playable.SetClip(EventClip(0.5f, true));
    // The state's time runs from 0.5 to 0.9 in this frame, but the transition began at 0.6. With
    // bit 2 set the window closes at 0.6, so events between 0.6 and 0.9 aren't reported for a
    // state that had already been left.
    StateMachineMemory memory;
    memory.m_TransitionStartTime = 0.6f;
    StateClipPlayableData& data = *playable.GetClipData();
    data.m_StateMachineMemory = &memory;
    data.m_MessageMask = 2;
    data.m_PreviousLocalTime = 0.5f;
    data.m_LocalTime = 0.9f;
    AnimationClipEventList events;
    playable.CollectAnimationEvents(0.5f, events);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NEAR(events[0].m_Time, 0.6f, 1e-6f);
    EXPECT_NEAR(events[0].m_PreviousTime, 0.5f, 1e-6f);
}

TEST_F(ClipPlayableTest, TheStateInfoWordsComeFromTheOwningState)
{
    AnimationClipPlayable playable;
    // The values differ from one another wherever two fields could be swapped. The state's speed
    // comes from m_StateSpeed, not from m_Speed, which is the clip's time scale and keeps its
    // initial 1 here.
    StateClipPlayableData& data = *playable.GetClipData();
    data.m_StateNameID = 1;
    data.m_StatePathID = 2;
    data.m_StateFullPathID = 3;
    data.m_NormalizedTime = 0.5f;
    data.m_StateDuration = 2.0f;
    data.m_StateSpeed = -1.0f;
    data.m_SpeedParameter = 0.5f;
    data.m_TagID = 4;
    data.m_Loop = 1;
    const AnimatorStateInfo info = playable.GetStateInfo();
    EXPECT_EQ(info.m_Name, 1);
    EXPECT_EQ(info.m_Path, 2);
    EXPECT_EQ(info.m_FullPath, 3);
    EXPECT_FLOAT_EQ(info.m_NormalizedTime, 0.5f);
    EXPECT_FLOAT_EQ(info.m_Length, 2.0f);
    EXPECT_FLOAT_EQ(info.m_Speed, -1.0f);
    EXPECT_FLOAT_EQ(info.m_SpeedMultiplier, 0.5f);
    EXPECT_EQ(info.m_Tag, 4);
    EXPECT_EQ(info.m_Loop, 1);
    // Fresh clip playables: speed 1, event flags 128, write defaults.
    AnimationClipPlayable fresh;
    EXPECT_FLOAT_EQ(fresh.GetSpeed(), 1.0f);
    EXPECT_FLOAT_EQ(fresh.GetTimeScale(), 1.0f);
    EXPECT_EQ(fresh.GetEventFlags(), 128);
    EXPECT_TRUE(fresh.GetWriteDefaults());
}
} // namespace clip_playable_tests

#include "Runtime/Animator/AvatarConstant.h"
#include "Runtime/Animator/Evaluation/MotionOutput.h"
#include "Runtime/Animator/Skeleton.h"

namespace clip_playable_tests
{
// A generic avatar of a root and Hips, Hips its root-motion bone; the clip
// moves only Hips, x = 2 t (dense rows a second apart), so the root motion
// is the bone's: 0.5 from time 0.25 to 0.5. Hips' rest scale (2 in one
// case) scales the motion's position and step unless the input says not
// to; the gravity weight is 0 for an avatar with a root-motion node unless
// the clip's compiled data keeps it at 1; a root pose has no motion. The
// record's cycle start and stop are the bone's (Hips at (0, 1, 0) and
// (2, 1, 0)) only when the clip carries both extra-pose flags.
TEST_F(ClipPlayableTest, AGenericRootMotionBoneBelowTheRootMovesByItsOwnCurve)
{
    constexpr uint32_t kHips = 0x1234u;
    struct Case
    {
        const char* what;
        float restScale;
        bool noScale;
        bool gravityOne;
        bool rootPose;
        float velocityX;
        float motionX;
        float gravity;
        bool extraStart = false;
        bool extraStop = false;
        float startY = 0.0f;
        float stopX = 0.0f;
    };
    // At time 0.5 the bone is at x = 1, and it moved 0.5 in 0.25 seconds, a velocity of 2. A rest
    // scale of 2 doubles both to 2 and 4, unless the input turns scaling off. A single extra-pose
    // flag leaves the start and stop at 0; with both, the start takes y = 1 from the first row and
    // the stop x = 2 from the last.
    const Case cases[] = {
        {"the bone's motion", 1.0f, false, false, false, 2.0f, 1.0f, 0.0f},
        {"scaled by the rest scale", 2.0f, false, false, false, 4.0f, 2.0f, 0.0f},
        {"not scaled", 2.0f, true, false, false, 2.0f, 1.0f, 0.0f},
        {"gravity kept by the clip", 1.0f, false, true, false, 2.0f, 1.0f, 1.0f},
        {"a root pose", 1.0f, false, false, true, 0.0f, 0.0f, 0.0f},
        {"one extra-pose flag", 1.0f, false, false, false, 2.0f, 1.0f, 0.0f, true, false, 0.0f, 0.0f},
        {"both extra-pose flags", 1.0f, false, false, false, 2.0f, 1.0f, 0.0f, true, true, 1.0f, 2.0f},
    };
    for (const Case& c : cases)
    {
        // The layout holds a single position whose ID equals that of skeleton node 1. The shared
        // ID is what ties the animated value to the root-motion bone.
        ValueArrayConstant* layout = CreateValueArrayConstant(kPositionType, 1, m_Heap);
        layout->m_ValueArray[0].m_ID = kHips;
        ValueArray* defaults = CreateValueArray(*layout, m_Heap);
        defaults->m_PositionValues[0] = {0.0f, 1.0f, 0.0f, 0.0f};

        Node nodes[2];
        nodes[1].m_ParentId = 0;
        uint32_t ids[2] = {0u, kHips};
        Skeleton skeleton;
        skeleton.m_Count = 2;
        skeleton.m_Node.Set(nodes);
        skeleton.m_ID.Set(ids);
        xform rest[2];
        rest[1].s = {c.restScale, c.restScale, c.restScale, 1.0f};
        SkeletonPose pose;
        pose.m_Count = 2;
        pose.m_X.Set(rest);
        // The chain lists the skeleton nodes from the root down to the root-motion bone, here 0
        // and then 1, and its length must agree with the count set below.
        int32_t chain[2] = {0, 1};
        AvatarConstant avatar;
        avatar.m_AvatarSkeleton.Set(&skeleton);
        avatar.m_DefaultPose.Set(&pose);
        avatar.m_RootMotionBoneIndex = 1;
        avatar.m_RootMotionSkeletonIndexCount = 2;
        avatar.m_RootMotionSkeletonIndexArray.Set(chain);

        AnimationClip* clip = MakeClip("Walk", 1.0f, {{0.0f, 1.0f, 0.0f}, {2.0f, 1.0f, 0.0f}}, {}, {});
        // The entry keeps only a pointer to this map, so the array is static and outlives the loop
        // body. Element 0 sends the clip's first position to position 0 of the layout; there are
        // no floats to map.
        static int16_t positions[1] = {0};
        m_Entries.back().floats = nullptr;
        m_Entries.back().positions = positions;
        // The flags sit in the clip's compiled data, which is handed out as const. They are set
        // before the playable binds, so binding and evaluation see the same data.
        ClipMuscleConstant* constant = const_cast<ClipMuscleConstant*>(clip->GetMuscleClip());
        constant->m_GravityWeightOne = c.gravityOne;
        constant->m_ExtraStartPose = c.extraStart;
        constant->m_ExtraStopPose = c.extraStop;
        // Filled in after MakeClip, because the count and the data pointer are taken from the
        // entries at this moment and would not follow a later addition.
        ControllerBindingConstant set{};
        set.clipCount = uint32_t(m_Entries.size());
        set.clips = m_Entries.data();
        set.positionCount = 1;
        set.gravityWeightIndex = -1;

        AnimatorEvaluationContext context;
        context.m_ValueConstant = layout;
        context.m_DefaultValues = defaults;
        context.m_AnimationSet = &set;
        context.m_AvatarConstant = &avatar;
        context.m_RootMotion = true;
        context.m_HasRootMotionNode = true;
        AnimationPlayableEvaluationInput input;
        input.m_NoScale = c.noScale;
        input.m_RootPose = c.rootPose;

        AnimationClipPlayable playable;
        playable.SetClip(clip);
        playable.AllocateBindings(context);
        ASSERT_NE(playable.GetBindingRecord(), nullptr) << c.what;
        // Two calls are needed: the second turns 0.25 into the previous time and makes 0.5 the
        // current one. Root motion is the difference between the two samples.
        playable.SetTime(0.25);
        playable.SetTime(0.5);
        PlayableOutput* out = CreatePlayableOutput(*layout, true, false, true, m_Heap);
        ASSERT_NE(out->m_MotionOutput, nullptr);
        playable.Evaluate(context, input, *out);
        const MotionOutput& motion = *out->m_MotionOutput;
        EXPECT_NEAR(motion.velocity.x, c.velocityX, 1e-4f) << c.what;
        EXPECT_NEAR(motion.velocity.y, 0.0f, 1e-4f) << c.what;
        EXPECT_NEAR(motion.motionX.t.x, c.motionX, 1e-4f) << c.what;
        if (!c.rootPose)
        {
            EXPECT_NEAR(motion.deltaTime, 0.25f, 1e-6f) << c.what;
        }
        EXPECT_EQ(motion.gravityWeight, c.gravity) << c.what;
        EXPECT_NEAR(motion.motionStartX.t.y, c.startY, 1e-4f) << c.what;
        EXPECT_NEAR(motion.motionStopX.t.x, c.stopX, 1e-4f) << c.what;
        // The bone's own value is written as sampled.
        EXPECT_NEAR(out->m_ValueArray->m_PositionValues[0].x, 1.0f, 1e-5f) << c.what;
        // The playable outlives the layout destroyed below, as its destructor runs at the end of
        // the loop body. Its bindings are therefore given up first.
        playable.DeallocateBindings();
        DestroyPlayableOutput(out, m_Heap);
        DestroyValueArray(defaults, m_Heap);
        DestroyValueArrayConstant(layout, m_Heap);
    }
}

// A humanoid clip whose body root is RootT = (1 + 2 t, 0.9, 2) and RootQ a
// turn of 60 degrees about y after 20 about x. Sampled as a root pose the
// body stands where the curves put it (mirrored: x, q.y and q.z negated),
// the goals sit on the root, nothing moves, and the layout's root values
// take the pose; otherwise the body is relative to its motion on the ground
// and moves 2 per second.
TEST_F(ClipPlayableTest, AHumanRootPoseStandsTheBodyWhereTheClipPutsIt)
{
    // A quaternion takes half of each angle, so 60 and 20 degrees become 30 and 10. The four
    // products are the turn about y multiplied by the turn about x, in that order; swapping the
    // order would flip the sign of z.
    const float half30 = 30.0f * float(M_PI) / 180.0f, half10 = 10.0f * float(M_PI) / 180.0f;
    const float qx = std::cos(half30) * std::sin(half10), qy = std::sin(half30) * std::cos(half10);
    const float qz = -std::sin(half30) * std::sin(half10), qw = std::cos(half30) * std::cos(half10);
    const char* names[7] = {"RootT.x", "RootT.y", "RootT.z", "RootQ.x", "RootQ.y", "RootQ.z", "RootQ.w"};
    struct Case
    {
        const char* what;
        bool rootPose;
        bool mirror;
    };
    const Case cases[] = {
        {"moving", false, false},
        {"a root pose", true, false},
        {"a mirrored root pose", true, true},
    };
    for (const Case& c : cases)
    {
        ValueArrayConstant* layout = CreateValueArrayConstant(kFloatType, 7, m_Heap);
        // The layout identifies its seven floats by the CRC32 of the curve names, which is how the
        // root values can be found and written in the root-pose cases.
        for (uint32_t k = 0; k < 7; ++k)
            layout->m_ValueArray[k].m_ID = ComputeStringCRC32(names[k]);
        ValueArray* defaults = CreateValueArray(*layout, m_Heap);

        // The first curve is dense and runs from 1 to 3; the other six are constants, in the order
        // of the names. The seven -1 entries bind none of the curves to the layout, so a root
        // value that does reach the output comes from the pose and not from a plain copy of its
        // curve.
        AnimationClip* clip =
            MakeClip("Stand", 1.0f, {{1.0f}, {3.0f}}, {0.9f, 2.0f, qx, qy, qz, qw}, {-1, -1, -1, -1, -1, -1, -1});
        ClipMuscleConstant* constant = const_cast<ClipMuscleConstant*>(clip->GetMuscleClip());
        // Slots 7 to 13 of the index array carry the body root, position first and then rotation,
        // and point at curves 0 to 6.
        for (int32_t k = 0; k < 7; ++k)
            constant->m_IndexArray[7 + k] = k;
        ControllerBindingConstant set{};
        set.clipCount = uint32_t(m_Entries.size());
        set.clips = m_Entries.data();
        set.floatCount = 7;
        set.gravityWeightIndex = -1;

        AnimatorEvaluationContext context;
        context.m_ValueConstant = layout;
        context.m_DefaultValues = defaults;
        context.m_AnimationSet = &set;
        context.m_IsHuman = true;
        AnimationPlayableEvaluationInput input;
        input.m_RootPose = c.rootPose;

        AnimationClipPlayable playable;
        playable.SetClip(clip);
        playable.SetMirror(c.mirror);
        playable.AllocateBindings(context);
        ASSERT_NE(playable.GetBindingRecord(), nullptr) << c.what;
        playable.SetTime(0.25);
        playable.SetTime(0.5);
        PlayableOutput* out = CreatePlayableOutput(*layout, false, true, false, m_Heap);
        ASSERT_NE(out->m_HumanPose, nullptr);
        playable.Evaluate(context, input, *out);
        const xform& body = out->m_HumanPose->m_RootX;
        // The output was created without root motion, yet it has a motion output, because a human
        // body needs one as well.
        const MotionOutput& motion = *out->m_MotionOutput;
        // Only the length is compared, so the check doesn't depend on the axes the velocity is
        // expressed in. Between 0.25 and 0.5 the body goes from x = 1.5 to 2, and 0.5 / 0.25 = 2.
        const float speed = std::sqrt(Dot4(motion.velocity, motion.velocity));
        if (!c.rootPose)
        {
            // Over the motion transform, which carries the body's x and z.
            EXPECT_NEAR(body.t.x, 0.0f, 1e-4f) << c.what;
            EXPECT_NEAR(body.t.z, 0.0f, 1e-4f) << c.what;
            EXPECT_NEAR(speed, 2.0f, 1e-3f) << c.what;
            for (uint32_t k = 0; k < 7; ++k)
                EXPECT_FALSE(out->m_ValueArrayMask->m_FloatValues[k]) << c.what << " " << names[k];
        }
        else
        {
            // At time 0.5 RootT.x is 1 + 2 * 0.5 = 2. Mirroring across the plane x = 0 turns it
            // into -2 and negates q.y and q.z, while q.x and q.w keep their signs.
            const float sign = c.mirror ? -1.0f : 1.0f;
            const float expected[7] = {sign * 2.0f, 0.9f, 2.0f, qx, sign * qy, sign * qz, qw};
            const float got[7] = {body.t.x, body.t.y, body.t.z, body.q.x, body.q.y, body.q.z, body.q.w};
            for (uint32_t k = 0; k < 7; ++k)
            {
                EXPECT_NEAR(got[k], expected[k], 1e-4f) << c.what << " " << names[k];
                EXPECT_NEAR(out->m_ValueArray->m_FloatValues[k], expected[k], 1e-4f) << c.what << " " << names[k];
                EXPECT_TRUE(out->m_ValueArrayMask->m_FloatValues[k]) << c.what << " " << names[k];
            }
            for (const HumanGoal& goal : out->m_HumanPose->m_GoalArray)
            {
                EXPECT_EQ(Dot4(goal.m_X.t, goal.m_X.t), 0.0f) << c.what;
                EXPECT_EQ(goal.m_X.q.w, 1.0f) << c.what;
            }
            EXPECT_EQ(speed, 0.0f) << c.what;
        }
        playable.DeallocateBindings();
        DestroyPlayableOutput(out, m_Heap);
        DestroyValueArray(defaults, m_Heap);
        DestroyValueArrayConstant(layout, m_Heap);
    }
}
} // namespace clip_playable_tests

/*
 * Pins down the stored bytes of the clip records, their way through each reader, and the answers
 * of the clip queries and the validator. Expected streams are spelled out value by value with
 * StreamBytes and compared with what the writer produces, so a reordered or resized field fails at
 * once. The helpers at the top wrap writing, native or swapped reading and tree-guided reading;
 * each passes an allocator as user data, from which the blocks behind offset pointers come.
 * MakeSampleMuscleClip supplies a small valid clip that the round trip compares and the refusal
 * tests then break in one place at a time.
 */
#include "Runtime/Animation/AnimationBlobAllocator.h"
#include "Runtime/Animation/Clips/AnimationEvent.h"
#include "Runtime/Animation/Clips/ClipCurves.h"
#include "Runtime/Animation/Clips/ClipMuscleConstant.h"
#include "Runtime/Animation/Clips/GenericBinding.h"
#include "Runtime/Animator/AnimatorBlocksForTests.h"
#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Serialization/Transfer/TransferRoundTripForTests.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace animator;

namespace
{
using namespace TransferTesting;
using namespace AnimatorTesting;

// Returns the stored bytes of value, byte-swapped when kSwap is set. Records without offset
// pointers can leave the allocator null; a Clip needs one, because writing it with a null
// m_Binding links an empty table into it. That is also why value is not const.
template <bool kSwap, class T> std::vector<uint8_t> Write(T& value, AnimationAllocator* allocator = nullptr)
{
    return ToVector(WriteWith<kSwap>(
        [&](StreamedBinaryWrite<kSwap>& writer)
        {
            writer.SetUserData(allocator);
            writer.Transfer(value, "value");
        }));
}

// Blocks read for value live in a, so a has to outlive every use of value.
template <bool kSwap, class T> ReadOutcome Read(const std::vector<uint8_t>& stored, T& value, AnimationAllocator& a)
{
    dynamic_array<uint8_t> bytes = Bytes(stored);
    return ReadWith<kSwap>(bytes,
                           [&](StreamedBinaryRead<kSwap>& reader)
                           {
                               reader.SetUserData(&a);
                               reader.Transfer(value, "value");
                           });
}

// Reads through a type tree instead of relying on the field order in code. The tree is built from
// the written object itself and the bytes are always native, so this checks the tolerant reader
// against a matching layout.
template <class T> ReadOutcome SafeRead(T& written, T& read, AnimationAllocator& writeFrom, AnimationAllocator& a)
{
    TypeTree tree;
    BuildTreeWith(tree,
                  [&](ProxyTransfer& proxy)
                  {
                      // Describing the fields runs the same Transfer bodies as writing does, so
                      // the proxy gets an allocator as well.
                      proxy.SetUserData(&writeFrom);
                      proxy.Transfer(written, "value");
                  });
    dynamic_array<uint8_t> bytes = Bytes(Write<false>(written, &writeFrom));
    return SafeReadWith(tree, bytes,
                        [&](SafeBinaryRead& reader)
                        {
                            reader.SetUserData(&a);
                            reader.Transfer(read, "value");
                        });
}

// The stream bytes of a default pose, value by value.
void DefaultPoseBytes(StreamBytes& e)
{
    // An identity transform is twelve floats. Together with the two vectors this line makes 20 of
    // the pose's 253 words.
    e.Identity().F4(0, 0, 0, 0).F4(0, 0, 0, 0);
    e.U32(4);
    for (int g = 0; g < 4; ++g)
        e.Identity().F32(0).F32(0).F4(0, 0, 0, 0).F32(0);
    // One hand is 12 + 1 + 20 + 4 = 37 words, the 148 bytes that a hand takes on its own.
    for (int h = 0; h < 2; ++h)
        e.Identity().U32(20).Repeat(20, 0).Repeat(4, 0);
    e.U32(52).Repeat(52, 0);
    e.U32(7).Repeat(28, 0);
}

// Two frames of one streamed curve, three dense rows of one curve and two
// constants; a value table of one value; two human slots bound.
ClipMuscleConstant* MakeSampleMuscleClip(AnimationBlobAllocator& allocator)
{
    // All blocks come from the allocator, which owns them: the returned pointer is good only while
    // the allocator lives and is not deleted by the caller.
    ClipMuscleConstant* constant = NewBlobBlock<ClipMuscleConstant>(&allocator);
    Clip* clip = NewBlobBlock<Clip>(&allocator);
    const float time0 = 0.5f, time1 = 10.0f, two = 2.0f, one = 1.0f, seven = 7.0f;
    // The stream holds floats as raw 32-bit words; memcpy yields the bit pattern without breaking
    // the aliasing rules.
    auto bits = [](float f)
    {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return u;
    };
    // The first frame starts at 0.5 with c2 = 2 and c3 = 1, so the curve is 2u + 1 and gives 3 at
    // time 1.5. The second holds 7 from time 10 on.
    FillArray<uint32_t>(clip->m_StreamedClip.data, clip->m_StreamedClip.dataSize, allocator,
                        {bits(time0), 1, 0, 0, 0, bits(two), bits(one), bits(time1), 1, 0, 0, 0, 0, bits(seven)});
    clip->m_StreamedClip.curveCount = 1;
    // Rows times curves must equal the number of samples filled in below, 3 x 1 = 3, or validation
    // refuses the clip.
    clip->m_DenseClip.m_FrameCount = 3;
    clip->m_DenseClip.m_CurveCount = 1;
    clip->m_DenseClip.m_SampleRate = 10.0f;
    FillArray<float>(clip->m_DenseClip.m_SampleArray, clip->m_DenseClip.m_SampleArraySize, allocator, {0, 1, 4});
    // Brings the clip to 1 + 1 + 2 = 4 curves, numbered 0 to 3. The tests below depend on that
    // total.
    FillArray<float>(clip->m_ConstantClip.data, clip->m_ConstantClip.dataSize, allocator, {3.5f, -1.0f});
    ValueArrayConstant* values = NewBlobBlock<ValueArrayConstant>(&allocator);
    // Four different numbers, so that two exchanged fields would show up in a comparison.
    FillArray<ValueConstant>(values->m_ValueArray, values->m_Count, allocator, {ValueConstant{7, 8, 9, 10}});
    clip->m_Binding = values;
    constant->m_Clip = clip;
    constant->m_IndexArray[7] = 0;
    // Curve 3 is the last valid number, the second constant; slot 7 above names the streamed curve
    // 0.
    constant->m_IndexArray[42] = 3;
    constant->m_StopTime = 2.5f;
    constant->m_AverageSpeed = float4(1, 0, 2, 0);
    // Single values deep inside nested arrays, at other places than the first, reveal a reader
    // that loses its position or skips an element.
    constant->m_DeltaPose.m_DoFArray[5] = 0.25f;
    constant->m_DeltaPose.m_GoalArray[2].m_WeightR = 0.5f;
    constant->m_DeltaPose.m_RightHandPose.m_DoFArray[19] = -0.75f;
    FillArray<ValueDelta>(constant->m_ValueArrayDelta, constant->m_ValueArrayDeltaCount, allocator,
                          {ValueDelta{1, 2}, ValueDelta{3, 4}});
    FillArray<float>(constant->m_ValueArrayReferencePose, constant->m_ValueArrayReferencePoseCount, allocator, {0.5f});
    // Set while m_LoopBlend stays false: if the version 1 rule were wrongly applied to a version 2
    // stream, this flag would come back cleared.
    constant->m_LoopTime = true;
    constant->m_HeightFromFeet = true;
    return constant;
}

// --- Stored forms ---------------------------------------------------------------

TEST(ClipRecords, ThreeVectorKeysTakeFourPlus120BytesThenTheWrapModesAndOrder)
{
    // Each key is ten floats: the time and three vectors, 40 bytes, so three keys take 120. The
    // slopes differ in which component is set, so in and out can not be confused.
    Vector3Curve record;
    for (int i = 0; i < 3; ++i)
    {
        KeyframeTpl<Vector3f> key;
        key.time = float(i);
        key.value = Vector3f(1.0f + i, 2.0f, 3.0f);
        key.inSlope = Vector3f(0.5f, 0.0f, 0.0f);
        key.outSlope = Vector3f(0.0f, -0.5f, 0.0f);
        record.curve.AddKey(key);
    }
    record.path = "A/B";
    StreamBytes e;
    e.U32(3);
    for (int i = 0; i < 3; ++i)
        e.F32(float(i)).F32(1.0f + i).F32(2).F32(3).F32(0.5f).F32(0).F32(0).F32(0).F32(-0.5f).F32(0);
    e.I32(2).I32(2).I32(4); // clamped both ways, the default order
    // The length word, three characters and one byte of padding make the last 8 bytes of the
    // total.
    e.U32(3).Byte('A').Byte('/').Byte('B').Align();
    const std::vector<uint8_t> bytes = Write<false>(record);
    EXPECT_EQ(bytes, e.Get());
    EXPECT_EQ(e.Get().size(), 4u + 120u + 12u + 8u);

    Vector3Curve read;
    AnimationBlobAllocator allocator;
    EXPECT_FALSE(Read<false>(bytes, read, allocator).outOfBounds);
    ASSERT_EQ(read.curve.GetKeyCount(), 3);
    EXPECT_EQ(read.curve.GetKey(2).value, Vector3f(3, 2, 3));
    EXPECT_EQ(read.path, "A/B");
}

TEST(ClipRecords, AFloatCurveWithEmptyNamesWritesTwoZeroLengthsWithoutPadding)
{
    FloatCurve record;
    // A non-zero class shows where the field lands: behind both names, although the struct
    // declares it before the curve. Empty strings are a bare length, so nothing is padded between
    // them.
    record.classID = 95;
    StreamBytes e;
    e.U32(0).I32(2).I32(2).I32(4); // curve
    e.U32(0).U32(0);               // attribute, path
    e.I32(95);                     // classID
    e.I32(0).U32(0).U32(0);        // script: file 0, path 0 (64 bits)
    EXPECT_EQ(Write<false>(record), e.Get());
}

TEST(ClipRecords, ADefaultClipIsNineZeroWordsAndReadsBackWithALinkedEmptyTable)
{
    AnimationBlobAllocator allocator;
    Clip clip;
    const std::vector<uint8_t> bytes = Write<false>(clip, &allocator);
    // The words are array length and curve count of the streamed store, five for the dense one
    // (rows, curves, rate, begin time, array length), one length for the constants and one for the
    // value table.
    EXPECT_EQ(bytes, std::vector<uint8_t>(36, 0));
    EXPECT_FALSE(clip.m_Binding.IsNull()) << "the writer links the table it writes";

    Clip read;
    EXPECT_FALSE(Read<false>(bytes, read, allocator).outOfBounds);
    // The table block exists although it is empty, while an empty array such as the streamed words
    // stays a null pointer.
    ASSERT_FALSE(read.m_Binding.IsNull());
    EXPECT_EQ(read.m_Binding->m_Count, 0u);
    EXPECT_TRUE(read.m_StreamedClip.data.IsNull());
}

TEST(ClipRecords, ADefaultPoseIs1012BytesAndADefaultHandIs148)
{
    HumanPose pose;
    StreamBytes e;
    DefaultPoseBytes(e);
    // In words: 20 for the first line, 1 + 4 x 19 for the goals, 2 x 37 for the hands, 53 and 29
    // for the last two arrays, 253 in all.
    EXPECT_EQ(e.Get().size(), 1012u);
    EXPECT_EQ(Write<false>(pose), e.Get());
    HandPose hand;
    EXPECT_EQ(Write<false>(hand).size(), 148u);
}

TEST(ClipRecords, ADefaultMuscleClipConstantHasItsTableOfDefaults)
{
    AnimationBlobAllocator allocator;
    ClipMuscleConstant constant;
    StreamBytes e;
    DefaultPoseBytes(e);
    // The three start transforms and the average speed, in stored order behind the delta pose.
    e.Identity().Identity().Identity().F4(0, 0, 0, 0);
    e.Repeat(9, 0);                              // the Clip
    e.F32(0).F32(1).F32(0).F32(0).F32(0).F32(0); // start, stop, four zero floats
    e.U32(155).Repeat(155, -1);
    // The per-curve deltas and the reference pose, each an empty array that is only its length.
    e.U32(0).U32(0);
    // The eighth flag, m_KeepOriginalPositionY, is the only one that defaults to true. The ten
    // bytes are then padded to twelve.
    for (uint8_t b : {0, 0, 0, 0, 0, 0, 0, 1, 0, 0})
        e.Byte(b);
    e.Align();
    EXPECT_EQ(Write<false>(constant, &allocator), e.Get());
    EXPECT_FLOAT_EQ(constant.m_StopTime - constant.m_StartTime, 1.0f);
}

TEST(ClipRecords, TwoBindingsTakeFourPlusTwiceTwentyFourBytes)
{
    dynamic_array<GenericBinding> bindings(kMemDynamicArray);
    GenericBinding a;
    a.path = 0x01020304;
    a.attribute = 2;
    a.classID = 4;
    GenericBinding b;
    b.attribute = 0xAABBCCDD;
    b.classID = 95;
    b.customType = 8;
    b.isPPtrCurve = 1;
    bindings.push_back(a);
    bindings.push_back(b);
    StreamBytes e;
    e.U32(2);
    // Five words and four bytes make 24. The class takes the first two of the bytes; customType
    // and isPPtrCurve follow, as the second binding shows with 8 and 1.
    e.U32(0x01020304).U32(2).U32(0).U32(0).U32(0).Byte(4).Byte(0).Byte(0).Byte(0);
    e.U32(0).U32(0xAABBCCDD).U32(0).U32(0).U32(0).Byte(95).Byte(0).Byte(8).Byte(1);
    EXPECT_EQ(Write<false>(bindings), e.Get());
    EXPECT_EQ(e.Get().size(), 4u + 2u * 24u);
}

TEST(ClipRecords, TheIdentityQuaternionPacksAsHeaderThreeWith255And511And511)
{
    // One key is enough: it packs into exactly one 32-bit word.
    QuaternionCurve curve;
    curve.curve.AddKey(KeyframeTpl<Quaternionf>(0.0f, Quaternionf(0, 0, 0, 1)));
    CompressedAnimationCurve packed;
    packed.CompressQuaternionCurve(curve);
    ASSERT_EQ(packed.m_Values.m_Data.size(), 4u);
    // Assembled from single bytes, lowest first, so the check does not depend on the byte order of
    // the machine running it.
    uint32_t word = 0;
    for (int i = 0; i < 4; ++i)
        word |= uint32_t(packed.m_Values.m_Data[i]) << (8 * i);
    // The fields fill the word from the low end: 3 header bits, then 9, 10 and 10 bits. 255 and
    // 511 lie just below the middle of the 9-bit and 10-bit ranges.
    EXPECT_EQ(word & 7u, 3u);
    EXPECT_EQ((word >> 3) & 0x1FFu, 255u);
    EXPECT_EQ((word >> 12) & 0x3FFu, 511u);
    EXPECT_EQ((word >> 22) & 0x3FFu, 511u);
}

TEST(ClipRecords, AnEventIsItsSevenFieldsWithTheStringsPadded)
{
    AnimationEvent event;
    event.time = 1.5f;
    event.functionName = "Hit";
    event.data = "hello";
    event.floatParameter = 0.25f;
    event.intParameter = -3;
    event.messageOptions = 1;
    StreamBytes e;
    e.F32(1.5f).U32(3).Byte('H').Byte('i').Byte('t').Align();
    e.U32(5);
    for (char c : std::string("hello"))
        e.Byte(uint8_t(c));
    // Pads the five characters of "hello" to eight, then expects the unset object reference as
    // three zero words before the numbers.
    e.Align().I32(0).U32(0).U32(0).F32(0.25f).I32(-3).I32(1);
    EXPECT_EQ(Write<false>(event), e.Get());
}

// --- Every transfer kind -------------------------------------------------------

TEST(ClipRecords, AMuscleClipComesBackWholeThroughEveryReader)
{
    AnimationBlobAllocator source;
    ClipMuscleConstant* written = MakeSampleMuscleClip(source);
    // One image of the written constant serves all three readers. The copies live in allocators of
    // their own, so equal images mean equal contents and not shared blocks.
    const std::vector<uint8_t> expected = BlobBytes(*written);
    {
        AnimationBlobAllocator a;
        ClipMuscleConstant read;
        EXPECT_FALSE(Read<false>(Write<false>(*written, &source), read, a).outOfBounds);
        EXPECT_EQ(BlobBytes(read), expected) << "native";
    }
    {
        // Writing and reading both swap, so a value whose bytes are moved without swapping on one
        // side only comes back wrong.
        AnimationBlobAllocator a;
        ClipMuscleConstant read;
        EXPECT_FALSE(Read<true>(Write<true>(*written, &source), read, a).outOfBounds);
        EXPECT_EQ(BlobBytes(read), expected) << "swapped";
    }
    {
        // Also proves that a version 2 tree leaves m_LoopTime alone, since the sample loops
        // without blending.
        AnimationBlobAllocator a;
        ClipMuscleConstant read;
        EXPECT_FALSE(SafeRead(*written, read, source, a).corrupted);
        EXPECT_EQ(BlobBytes(read), expected) << "tolerant";
    }
    EXPECT_EQ(ValidateClipMuscleConstant(*written), "");
    // One streamed, one dense and two constant curves.
    EXPECT_EQ(GetClipCurveCount(*written), 4u);
}

TEST(ClipRecords, TheTypeTreeNamesTheStoredFieldsWithVersionTwo)
{
    // The constant has no clip, so describing its fields may need blocks that exist for the tree
    // alone; they go here.
    AnimationBlobAllocator scratch;
    ClipMuscleConstant constant;
    TypeTree tree;
    BuildTreeWith(tree,
                  [&](ProxyTransfer& proxy)
                  {
                      proxy.SetUserData(&scratch);
                      proxy.Transfer(constant, "m_MuscleClip");
                  });
    TypeTreeIterator node = tree.Root().FirstChild();
    ASSERT_STREQ(node.Type(), "ClipMuscleConstant");
    EXPECT_EQ(node.GetNode().m_Version, 2);
    std::vector<std::string> names;
    for (TypeTreeIterator c = node.FirstChild(); !c.IsNull(); c = c.Next())
        names.push_back(c.Name());
    // The element counts are missing because only blob transfers name them as fields. The gravity
    // and extra-pose flags are missing because they are not stored.
    const std::vector<std::string> expected = {"m_DeltaPose",
                                               "m_StartX",
                                               "m_LeftFootStartX",
                                               "m_RightFootStartX",
                                               "m_AverageSpeed",
                                               "m_Clip",
                                               "m_StartTime",
                                               "m_StopTime",
                                               "m_OrientationOffsetY",
                                               "m_Level",
                                               "m_CycleOffset",
                                               "m_AverageAngularSpeed",
                                               "m_IndexArray",
                                               "m_ValueArrayDelta",
                                               "m_ValueArrayReferencePose",
                                               "m_Mirror",
                                               "m_LoopTime",
                                               "m_LoopBlend",
                                               "m_LoopBlendOrientation",
                                               "m_LoopBlendPositionY",
                                               "m_LoopBlendPositionXZ",
                                               "m_KeepOriginalOrientation",
                                               "m_KeepOriginalPositionY",
                                               "m_KeepOriginalPositionXZ",
                                               "m_HeightFromFeet"};
    EXPECT_EQ(names, expected);
}

// A muscle clip stored before loop time had its own switch.
struct VersionOneMuscleClip
{
    // The two flags start out opposite, so the result tells which of them m_LoopTime was taken
    // from. The type string has to be that of the current struct, under which the tree describes
    // these bytes.
    bool m_LoopTime = false;
    bool m_LoopBlend = true;
    static const char* GetTypeString() { return "ClipMuscleConstant"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(m_LoopTime, "m_LoopTime");
        transfer.Transfer(m_LoopBlend, "m_LoopBlend");
        transfer.Align();
    }
};

TEST(ClipRecords, VersionOneTakesLoopTimeFromLoopBlendAndVersionTwoKeepsIt)
{
    for (int version : {1, 2})
    {
        SCOPED_TRACE(version);
        VersionOneMuscleClip old;
        TypeTree tree;
        BuildFieldTree(tree, old);
        // Bytes and field list stay the same for both rounds; only the version in the tree
        // differs, so any difference in the result comes from the version step.
        if (version == 2)
            tree.GetNode(tree.Root().FirstChild()).m_Version = 2;
        dynamic_array<uint8_t> bytes = WriteField<false>(old);
        AnimationBlobAllocator a;
        ClipMuscleConstant read;
        EXPECT_FALSE(SafeReadWith(tree, bytes,
                                  [&](SafeBinaryRead& reader)
                                  {
                                      reader.SetUserData(&a);
                                      reader.Transfer(read, "value");
                                  })
                         .corrupted);
        EXPECT_TRUE(read.m_LoopBlend);
        // Stored as false: version 1 replaces it with the blend flag, version 2 keeps it.
        EXPECT_EQ(read.m_LoopTime, version == 1);
        EXPECT_TRUE(read.m_KeepOriginalPositionY) << "a missing field keeps its default";
    }
}

// --- Queries and validation ------------------------------------------------------

TEST(ClipRecords, CurveCountsAndMotionCurvesFollowTheClipAndTheSlots)
{
    AnimationBlobAllocator allocator;
    ClipMuscleConstant constant;
    EXPECT_EQ(GetClipCurveCount(constant), 0u) << "no clip";
    Clip* clip = NewBlobBlock<Clip>(&allocator);
    // A count without any frames is enough here, as the query adds up counts and never looks at
    // the words. The dense store stays at 0, giving 3 + 0 + 2 = 5.
    clip->m_StreamedClip.curveCount = 3;
    FillArray<float>(clip->m_ConstantClip.data, clip->m_ConstantClip.dataSize, allocator, {1, 2});
    constant.m_Clip = clip;
    EXPECT_EQ(GetClipCurveCount(constant), 5u);
    EXPECT_FALSE(HasMotionCurves(constant));
    constant.m_IndexArray[7] = 0;
    EXPECT_FALSE(HasMotionCurves(constant)) << "slot 7 is the root, not the motion";
    constant.m_IndexArray[6] = 1;
    EXPECT_TRUE(HasMotionCurves(constant));
}

TEST(ClipRecords, ValidationRefusesStreamedFramesPastTheWordsOrNamingMissingCurves)
{
    struct Case
    {
        const char* name;
        std::vector<uint32_t> words;
        uint32_t curveCount;
        const char* problem;
    };
    // Seven words leave five after time and count, room for exactly one key. Two keys would need
    // ten words, and the huge count must be refused without its product being cut to 32 bits.
    const Case cases[] = {
        {"one good frame", {0, 1, 0, 0, 0, 0, 0}, 1, ""},
        {"cut after the time", {0}, 1, "cut off"},
        {"no key", {0, 0}, 1, "holds no key"},
        {"more keys than words", {0, 2, 0, 0, 0, 0, 0}, 1, "more than the"},
        {"huge key count", {0, 0xFFFFFFFFu, 0, 0, 0, 0, 0}, 1, "more than the"},
        {"curve past the count", {0, 1, 1, 0, 0, 0, 0}, 1, "names curve 1 of 1"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationBlobAllocator allocator;
        ClipMuscleConstant constant;
        Clip* clip = NewBlobBlock<Clip>(&allocator);
        // Couples the pointer with its count, so Resize sets both and dataSize matches the words
        // copied in.
        OffsetPtrArrayRef<uint32_t, uint32_t> words(clip->m_StreamedClip.data, clip->m_StreamedClip.dataSize,
                                                    &allocator);
        words.Resize(c.words.size());
        std::copy(c.words.begin(), c.words.end(), words.begin());
        clip->m_StreamedClip.curveCount = c.curveCount;
        constant.m_Clip = clip;
        const QueltStr problem = ValidateClipMuscleConstant(constant);
        // The good case needs an exact comparison: searching for an empty string succeeds in any
        // text and would hide a reported problem.
        if (*c.problem == 0)
            EXPECT_EQ(problem, "");
        else
            EXPECT_NE(problem.find(c.problem), QueltStr::npos) << problem.c_str();
    }
}

// Frames of one key are checked four at a time: a fault at any place of a
// run is still named with its own frame, and frames of more keys between
// them pass.
TEST(ClipRecords, ValidationNamesTheFrameOfAFaultAnywhereInARunOfOneKeyFrames)
{
    // kTwoKeys is not an error: it breaks up a run of one-key frames and must pass.
    enum Fault
    {
        kNone,
        kCurvePastTheCount,
        kNoKey,
        kTwoKeys,
        kCutAfterTheTime
    };
    // Two full groups of four and one frame left over, so every position within a group and the
    // single tail frame are hit.
    const uint32_t kFrames = 9;
    for (const Fault fault : {kNone, kCurvePastTheCount, kNoKey, kTwoKeys, kCutAfterTheTime})
        for (uint32_t at = 0; at < kFrames; ++at)
        {
            // With a fault in frame 5, frames 0 to 3 pass as a group, the next group fails its
            // test, frame 4 passes alone and frame 5 is named. With two keys in frame 2, the
            // groups start again at frame 3.
            std::vector<uint32_t> words;
            for (uint32_t f = 0; f < kFrames; ++f)
            {
                const bool here = f == at;
                if (here && fault == kCutAfterTheTime)
                {
                    // Only the time is stored and the stream ends there, whatever frame this is.
                    words.push_back(f);
                    break;
                }
                const uint32_t keys = here && fault == kNoKey ? 0 : here && fault == kTwoKeys ? 2 : 1;
                words.push_back(f);
                words.push_back(keys);
                // Key k names curve k, so a two-key frame uses curves 0 and 1, both valid; the
                // faulty key names 2, the first number past the count.
                for (uint32_t k = 0; k < keys; ++k)
                    words.insert(words.end(), {here && fault == kCurvePastTheCount ? 2u : k, 0, 0, 0, 0});
                if (keys == 0)
                    break;
            }
            SCOPED_TRACE(::testing::Message() << "fault " << int(fault) << " at frame " << at);
            AnimationBlobAllocator allocator;
            ClipMuscleConstant constant;
            Clip* clip = NewBlobBlock<Clip>(&allocator);
            OffsetPtrArrayRef<uint32_t, uint32_t> stored(clip->m_StreamedClip.data, clip->m_StreamedClip.dataSize,
                                                         &allocator);
            stored.Resize(words.size());
            std::copy(words.begin(), words.end(), stored.begin());
            clip->m_StreamedClip.curveCount = 2;
            constant.m_Clip = clip;
            const QueltStr problem = ValidateClipMuscleConstant(constant);
            // The space at the end belongs to the expected text, so the whole frame number has to
            // match and not just its first digit.
            const std::string frame = "streamed frame " + std::to_string(at) + " ";
            switch (fault)
            {
            case kNone:
            case kTwoKeys:
                EXPECT_EQ(problem, "");
                break;
            case kCurvePastTheCount:
                EXPECT_NE(problem.find(frame + "names curve 2 of 2"), QueltStr::npos) << problem.c_str();
                break;
            case kNoKey:
                EXPECT_NE(problem.find(frame + "holds no key"), QueltStr::npos) << problem.c_str();
                break;
            case kCutAfterTheTime:
                EXPECT_NE(problem.find(frame + "is cut off"), QueltStr::npos) << problem.c_str();
                break;
            }
        }
}

TEST(ClipRecords, ValidationRefusesDenseCountsAndSlotsBeyondTheClip)
{
    AnimationBlobAllocator allocator;
    ClipMuscleConstant* constant = MakeSampleMuscleClip(allocator);
    ASSERT_EQ(ValidateClipMuscleConstant(*constant), "");
    // The sample has curves 0 to 3, so 4 is the first number out of range. Slot 100 was unbound
    // before.
    constant->m_IndexArray[100] = 4;
    EXPECT_NE(ValidateClipMuscleConstant(*constant).find("slot 100 names curve 4 of 4"), QueltStr::npos);
    // Only -1 stands for unbound; other negative numbers are refused.
    constant->m_IndexArray[100] = -2;
    EXPECT_NE(ValidateClipMuscleConstant(*constant), "");
    // Restored first, so that the row count is the only thing wrong in the next check.
    constant->m_IndexArray[100] = -1;
    constant->m_Clip->m_DenseClip.m_FrameCount = 4;
    EXPECT_NE(ValidateClipMuscleConstant(*constant).find("need 4 samples but hold 3"), QueltStr::npos);
}

TEST(ClipRecords, AStoredWordCountPastTheStreamIsRefusedBeforeAnythingIsAllocated)
{
    AnimationBlobAllocator allocator;
    StreamBytes e;
    // This word is the length of the streamed array, the first thing a Clip stores. At four bytes
    // a word it asks for 2^32 bytes, a product that is 0 when cut to 32 bits.
    e.U32(0x40000000u); // a billion words announced, none stored
    Clip read;
    const ReadOutcome outcome = Read<false>(e.Get(), read, allocator);
    // Either way of refusing is accepted; what matters is that no array was linked, which the next
    // check shows.
    EXPECT_TRUE(outcome.outOfBounds || outcome.corrupted);
    EXPECT_TRUE(read.m_StreamedClip.data.IsNull());
}

TEST(ClipRecords, OldRootMotionNamesAreRenamedOnlyWhenWhole)
{
    EXPECT_STREQ(RenamedRootCurveAttribute("MotionQ.w"), "RootQ.w");
    EXPECT_STREQ(RenamedRootCurveAttribute("MotionT.x"), "RootT.x");
    // One character more than a known name, which a prefix comparison would let through; the next
    // line does the same for letter case.
    EXPECT_EQ(RenamedRootCurveAttribute("MotionT.xx"), nullptr);
    EXPECT_EQ(RenamedRootCurveAttribute("motionT.x"), nullptr);
}

TEST(ClipRecords, ValueTablesRebuildOneBindingPerTransformChannelOrValue)
{
    AnimationBlobAllocator allocator;
    ClipMuscleConstant constant;
    Clip* clip = NewBlobBlock<Clip>(&allocator);
    ValueArrayConstant* values = NewBlobBlock<ValueArrayConstant>(&allocator);
    // Type names are stored as CRC32 hashes, so the rebuild can tell a channel only by its hash.
    // The type code and the index stay 0.
    auto entry = [](uint32_t id, const char* type) { return ValueConstant{id, ComputeStringCRC32(type), 0, 0}; };
    // Nine values become four bindings: three position channels make one, four rotation channels
    // another, and ScaleY and Muscle one each. With the binding already in the list that makes
    // five.
    FillArray<ValueConstant>(values->m_ValueArray, values->m_Count, allocator,
                             {entry(77, "PositionX"), entry(77, "PositionY"), entry(77, "PositionZ"),
                              entry(77, "QuaternionX"), entry(77, "QuaternionY"), entry(77, "QuaternionZ"),
                              entry(77, "QuaternionW"), entry(55, "ScaleY"), entry(66, "Muscle")});
    clip->m_Binding = values;
    constant.m_Clip = clip;
    dynamic_array<GenericBinding> bindings(kMemDynamicArray);
    GenericBinding kept;
    kept.path = 1;
    bindings.push_back(kept);
    RebuildBindingsFromValueTable(&constant, bindings);
    ASSERT_EQ(bindings.size(), 5u);
    EXPECT_EQ(bindings[0].path, 1u) << "bindings already there stay first";
    EXPECT_EQ(bindings[1].path, 77u);
    // For a transform the shared identifier becomes the path and the attribute tells position (1)
    // from rotation (2). For a lone value the identifier becomes the attribute, with path 0 and
    // class 95.
    EXPECT_EQ(bindings[1].attribute, 1u);
    EXPECT_EQ(bindings[1].classID, 4);
    EXPECT_EQ(bindings[2].attribute, 2u);
    EXPECT_EQ(bindings[3].attribute, 55u) << "a lone ScaleY is a value of its own";
    EXPECT_EQ(bindings[3].classID, 95);
    EXPECT_EQ(bindings[3].path, 0u);
    EXPECT_EQ(bindings[4].attribute, 66u);

    dynamic_array<GenericBinding> none(kMemDynamicArray);
    ClipMuscleConstant withoutClip;
    // Without a clip, or without a constant at all, the list is left as it was.
    RebuildBindingsFromValueTable(&withoutClip, none);
    RebuildBindingsFromValueTable(nullptr, none);
    EXPECT_TRUE(none.empty());
}
} // namespace

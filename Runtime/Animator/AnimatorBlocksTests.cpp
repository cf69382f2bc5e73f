/*
 * Checks how the animator's blocks are stored, read back and validated. Small helpers run a block
 * through the streamed writer, the streamed reader or the tolerant reader driven by a type tree,
 * and pass the blob allocator as the transfer's user data, because a read takes the storage for
 * arrays and sub-blocks from it. The tests then compare streams with hand-counted bytes, and
 * compare blocks by flattening both to blobs. Later groups feed in malformed counts and indices,
 * read old stored forms as today's, and move a finished blob to a new address.
 */
#include "Runtime/Animator/AnimatorBlocksForTests.h"
#include "Runtime/Animator/AvatarConstant.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"
#include "Runtime/Serialization/Transfer/TransferRoundTripForTests.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace animator;

namespace
{
using namespace TransferTesting;
using namespace AnimatorTesting;

// The block is a non-const reference because writing can change it: a null sub-block is replaced
// by a default one from the allocator. A block whose sub-blocks are already attached, such as the
// full sample, can be written with no allocator.
template <bool kSwap, class T> dynamic_array<uint8_t> WriteBlock(T& block, AnimationAllocator* allocator = nullptr)
{
    return WriteWith<kSwap>(
        [&](StreamedBinaryWrite<kSwap>& writer)
        {
            writer.SetUserData(allocator);
            writer.Transfer(block, "value");
        });
}

// The allocator has to be set before the transfer starts, since arrays and sub-blocks are
// allocated while it runs. It must outlive the block, which ends up pointing into it.
template <bool kSwap, class T>
ReadOutcome ReadBlock(dynamic_array<uint8_t>& bytes, T& block, AnimationAllocator& allocator)
{
    return ReadWith<kSwap>(bytes,
                           [&](StreamedBinaryRead<kSwap>& reader)
                           {
                               reader.SetUserData(&allocator);
                               reader.Transfer(block, "value");
                           });
}

// Unlike ReadBlock, this matches the stored fields against a type tree of the written form, so the
// two layouts may differ. The byte order is chosen at run time by a flag and not by a template
// argument.
template <class T>
ReadOutcome SafeReadBlock(const TypeTree& tree, dynamic_array<uint8_t>& bytes, T& block, AnimationAllocator& allocator,
                          uint32_t flags = 0)
{
    return SafeReadWith(
        tree, bytes,
        [&](SafeBinaryRead& reader)
        {
            reader.SetUserData(&allocator);
            reader.Transfer(block, "value");
        },
        flags);
}

// --- Layout and defaults ----------------------------------------------------

TEST(AnimatorBlocks, TheSizePassGivesTheLayoutTableSizes)
{
    struct Case
    {
        const char* name;
        BlobSize size;
        uint64_t expectedSize;
        uint64_t expectedAlignment;
    };
    Skeleton skeleton;
    SkeletonPose pose;
    Axes axes;
    Hand hand;
    Handle handle;
    Collider collider;
    Human human;
    AvatarConstant constant;
    // The sizes include alignment padding. An Axes holds five float4 values, a float and a uint32,
    // 88 bytes, rounded up to 96 for its 16-byte alignment. A Handle's 56 bytes become 64 in the
    // same way, while a Hand is 15 four-byte indices, 60 bytes, with nothing to pad.
    const Case cases[] = {
        {"Skeleton", BlobSize::Of(skeleton, true), 40, 8}, {"SkeletonPose", BlobSize::Of(pose, true), 16, 8},
        {"Axes", BlobSize::Of(axes, true), 96, 16},        {"Hand", BlobSize::Of(hand, true), 60, 4},
        {"Handle", BlobSize::Of(handle, true), 64, 16},    {"Collider", BlobSize::Of(collider, true), 80, 16},
        {"Human", BlobSize::Of(human, true), 448, 16},     {"AvatarConstant", BlobSize::Of(constant, true), 176, 16},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.size.GetSize(), c.expectedSize) << c.name;
        EXPECT_EQ(c.size.GetAlignment(), c.expectedAlignment) << c.name;
    }
}

TEST(AnimatorBlocks, DefaultsAreTheReadersStartingValues)
{
    const Node node;
    EXPECT_EQ(node.m_ParentId, -1);
    EXPECT_EQ(node.m_AxesId, -1);
    const Axes axes;
    EXPECT_EQ(axes.m_PreQ, float4(0, 0, 0, 1));
    EXPECT_EQ(axes.m_Sgn, float4(1, 1, 1, 1));
    // The default limit is an inverted range, with minimum 1 above maximum -1, so code can't
    // assume an ordered pair for untouched axes.
    EXPECT_EQ(axes.m_Limit.m_Min, float4(1, 1, 1, 1));
    EXPECT_EQ(axes.m_Limit.m_Max, float4(-1, -1, -1, -1));
    EXPECT_EQ(axes.m_Length, 1.0f);
    EXPECT_EQ(axes.m_Type, 3u);
    const Handle handle;
    // The unsigned index marks none with all bits set, the same bit pattern as -1 in the signed
    // indices.
    EXPECT_EQ(handle.m_ParentHumanIndex, 0xFFFFFFFFu);
    EXPECT_EQ(handle.m_X, xform());
    const Collider collider;
    EXPECT_EQ(collider.m_Type, 1u);
    const Hand hand;
    for (int32_t index : hand.m_HandBoneIndex)
        EXPECT_EQ(index, -1);
    const AvatarConstant constant;
    EXPECT_EQ(constant.m_RootMotionBoneIndex, -1);
    EXPECT_EQ(constant.m_RootMotionBoneX.q, float4(0, 0, 0, 1));
}

TEST(AnimatorBlocks, TheDefaultHumansMassesSumToOne)
{
    const Human human;
    float sum = 0.0f;
    for (float mass : human.m_HumanBoneMass)
        sum += mass;
    // The masses are fractions of 82.5, for example 24 / 82.5 = 0.2909 for entry 8. The quotients
    // are rounded to float, so the sum is compared with a tolerance, while the zero entries can be
    // compared exactly.
    EXPECT_NEAR(sum, 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(human.m_HumanBoneMass[8], 24.0f / 82.5f);
    EXPECT_EQ(human.m_HumanBoneMass[21], 0.0f);
    EXPECT_EQ(human.m_HumanBoneMass[23], 0.0f);
    EXPECT_EQ(human.m_HumanBoneIndex[0], -1);
    EXPECT_EQ(human.m_ArmStretch, 0.05f);
    EXPECT_TRUE(human.m_Skeleton.IsNull());
}

// --- Golden bytes -------------------------------------------------------------

TEST(AnimatorBlocks, TwoAxesTake176StreamBytesAnd192BlobBytes)
{
    AnimationBlobAllocator allocator;
    Skeleton* skeleton = CreateSkeleton(0, 2, allocator);
    skeleton->m_AxesArray[0].m_Length = 0.25f;
    skeleton->m_AxesArray[1].m_Type = 2;

    StreamBytes axes;
    // One entry in the stream is five float4 values, 80 bytes, then the length and the type: 88
    // bytes without padding, so two entries take 176.
    axes.F4(0, 0, 0, 1).F4(0, 0, 0, 1).F4(1, 1, 1, 1).F4(1, 1, 1, 1).F4(-1, -1, -1, -1).F32(0.25f).U32(3);
    axes.F4(0, 0, 0, 1).F4(0, 0, 0, 1).F4(1, 1, 1, 1).F4(1, 1, 1, 1).F4(-1, -1, -1, -1).F32(1.0f).U32(2);
    ASSERT_EQ(axes.Get().size(), 176u);
    StreamBytes expected;
    // These are the node, identifier and axes counts; an empty array leaves just its zero count in
    // the stream.
    expected.U32(0).U32(0).U32(2);
    std::vector<uint8_t> stream = expected.Get();
    stream.insert(stream.end(), axes.Get().begin(), axes.Get().end());
    EXPECT_EQ(ToVector(WriteBlock<false>(*skeleton)), stream);

    // The blob: the 40-byte skeleton, then the axes at 48, 96 bytes apart.
    const std::vector<uint8_t> blob = BlobBytes(*skeleton);
    ASSERT_EQ(blob.size(), 48u + 192u);
    int64_t offset = 0;
    std::memcpy(&offset, &blob[32], 8);
    // An offset pointer counts from its own address: the one at byte 32 holds 16 to reach the axes
    // at 48. They start there and not at 40 because axes need 16-byte alignment.
    EXPECT_EQ(offset, 48 - 32);
    uint32_t count = 0;
    std::memcpy(&count, &blob[24], 4);
    EXPECT_EQ(count, 2u);
    float length = 0;
    // Inside an entry the length is at byte 80 and the type at byte 84. The first length is
    // therefore at 48 + 80 = 128 and the second entry's type at 48 + 96 + 84 = 228.
    std::memcpy(&length, &blob[48 + 80], 4);
    EXPECT_EQ(length, 0.25f);
    uint32_t type = 0;
    std::memcpy(&type, &blob[48 + 96 + 84], 4);
    EXPECT_EQ(type, 2u);
}

TEST(AnimatorBlocks, AHumanWithOneHandleStoresItsArraysFixedArraysSettingsAndFlags)
{
    AnimationBlobAllocator allocator;
    Human human;
    FillArray<Handle>(human.m_Handles, human.m_HandlesCount, allocator, {Handle()});
    // This human's sub-blocks are still null, so the writer needs the allocator to attach default
    // ones. The sum below comes to 592 bytes; the handle counts as 56 there and not as the 64 it
    // takes in a blob, because the stream carries no struct padding.
    const std::vector<uint8_t> bytes = ToVector(WriteBlock<false>(human, &allocator));
    // Root 48, empty skeleton 12, pose 4, two hands of 64, handles 4 + 56,
    // colliders 4, fixed arrays 3 x (4 + 96), settings 32, flags 3, pad 1.
    EXPECT_EQ(bytes.size(), 48u + 12 + 4 + 128 + 60 + 4 + 300 + 32 + 4);
    // The streamed writer attached the sub-blocks it wrote.
    EXPECT_FALSE(human.m_Skeleton.IsNull());
    EXPECT_FALSE(human.m_LeftHand.IsNull());
    EXPECT_EQ(human.m_RightHand->m_HandBoneIndex[14], -1);
}

// --- Round trips ----------------------------------------------------------------

TEST(AnimatorBlocks, AnAvatarConstantRoundTripsThroughEveryReader)
{
    AnimationBlobAllocator source;
    AvatarConstant* constant = MakeSampleConstant(source);
    // This blob is the reference for the four reads below. It includes the nested blocks, so one
    // comparison covers the whole constant. The validation that follows rules out a sample that is
    // itself inconsistent.
    const std::vector<uint8_t> expected = BlobBytes(*constant);
    ASSERT_TRUE(ValidateAvatarConstant(*constant).empty());

    {
        SCOPED_TRACE("native");
        dynamic_array<uint8_t> bytes = WriteBlock<false>(*constant);
        AnimationBlobAllocator allocator;
        AvatarConstant read;
        EXPECT_FALSE(ReadBlock<false>(bytes, read, allocator).outOfBounds);
        EXPECT_EQ(BlobBytes(read), expected);
    }
    {
        SCOPED_TRACE("swapped");
        dynamic_array<uint8_t> bytes = WriteBlock<true>(*constant);
        EXPECT_NE(ToVector(bytes), ToVector(WriteBlock<false>(*constant)));
        // The first count (the three nodes) in the other byte order.
        EXPECT_EQ(bytes[3], 3);
        AnimationBlobAllocator allocator;
        AvatarConstant read;
        EXPECT_FALSE(ReadBlock<true>(bytes, read, allocator).outOfBounds);
        EXPECT_EQ(BlobBytes(read), expected);
        // An index of -1 has the same bytes in either order, so these two checks alone wouldn't
        // reveal a missing swap. The 7 does: unswapped it would read as 0x07000000.
        EXPECT_EQ(read.m_AvatarSkeleton->m_Node[2].m_AxesId, -1);
        EXPECT_EQ(read.m_Human->m_RightHand->m_HandBoneIndex[0], -1);
        EXPECT_EQ(read.m_Human->m_Handles[0].m_ParentHumanIndex, 7u);
    }
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped ? "tolerant, swapped" : "tolerant");
        TypeTree tree;
        AvatarConstant description;
        // The tree records types and field names and not the stored values, so a default constant
        // without blocks is enough to describe the sample's stream.
        BuildFieldTree(tree, description);
        dynamic_array<uint8_t> bytes = swapped ? WriteBlock<true>(*constant) : WriteBlock<false>(*constant);
        AnimationBlobAllocator allocator;
        AvatarConstant read;
        const ReadOutcome outcome =
            SafeReadBlock(tree, bytes, read, allocator, swapped ? uint32_t(kSwapEndianess) : 0u);
        EXPECT_FALSE(outcome.corrupted);
        EXPECT_EQ(BlobBytes(read), expected);
    }
}

TEST(AnimatorBlocks, NoneIndicesSurviveTheSwappingReader)
{
    AnimationBlobAllocator source;
    Human human;
    FillArray<Handle>(human.m_Handles, human.m_HandlesCount, source, {Handle()});
    human.m_Skeleton = CreateSkeleton(2, 0, source);
    // This human has no pose or hands yet, so the writer takes default ones from the source
    // allocator. The -1 checked in the left hand further down comes from such a default block.
    dynamic_array<uint8_t> bytes = WriteBlock<true>(human, &source);
    AnimationBlobAllocator allocator;
    Human read;
    EXPECT_FALSE(ReadBlock<true>(bytes, read, allocator).outOfBounds);
    ASSERT_EQ(read.m_HandlesCount, 1u);
    // 4294967295 is 0xFFFFFFFF, the unsigned form of -1. The handle was stored with its defaults,
    // so both of its indices must come back with this value and not as 0.
    EXPECT_EQ(read.m_Handles[0].m_ParentHumanIndex, 4294967295u);
    EXPECT_EQ(read.m_Handles[0].m_ID, 4294967295u);
    EXPECT_EQ(read.m_Skeleton->m_Node[1].m_ParentId, -1);
    EXPECT_EQ(read.m_Skeleton->m_Node[1].m_AxesId, -1);
    EXPECT_EQ(read.m_HumanBoneIndex[23], -1);
    EXPECT_EQ(read.m_LeftHand->m_HandBoneIndex[0], -1);
    EXPECT_FLOAT_EQ(read.m_HumanBoneMass[0], 12.0f / 82.5f);
}

TEST(AnimatorBlocks, TheTypeTreeDescribesTheStoredForm)
{
    TypeTree tree;
    AvatarConstant description;
    BuildFieldTree(tree, description);
    TypeTreeIterator constant = tree.Root().FirstChild();
    EXPECT_STREQ(constant.Type(), "AvatarConstant");
    EXPECT_EQ(constant.GetNode().m_Version, 3);
    std::vector<std::string> fields;
    for (TypeTreeIterator child = constant.FirstChild(); !child.IsNull(); child = child.Next())
        fields.push_back(std::string(child.Name()) + ":" + child.Type());
    // The counts aren't listed as fields of their own: an array and its count appear as one
    // vector, since the count is stored in front of the elements.
    EXPECT_EQ(fields, (std::vector<std::string>{
                          "m_AvatarSkeleton:OffsetPtr", "m_AvatarSkeletonPose:OffsetPtr", "m_DefaultPose:OffsetPtr",
                          "m_SkeletonNameIDArray:vector", "m_Human:OffsetPtr", "m_HumanSkeletonIndexArray:vector",
                          "m_HumanSkeletonReverseIndexArray:vector", "m_RootMotionBoneIndex:int",
                          "m_RootMotionBoneX:xform", "m_RootMotionSkeleton:OffsetPtr",
                          "m_RootMotionSkeletonPose:OffsetPtr", "m_RootMotionSkeletonIndexArray:vector"}));
    TypeTreeIterator skeleton = constant.FirstChild().FirstChild();
    EXPECT_STREQ(skeleton.Name(), "data");
    EXPECT_STREQ(skeleton.Type(), "Skeleton");
    TypeTreeIterator nodes = skeleton.FirstChild();
    EXPECT_STREQ(nodes.Name(), "m_Node");
    EXPECT_STREQ(nodes.Type(), "vector");
    // This steps into the vector's array and past the array's first child to the description of an
    // element. A Node is two int32 values, hence the 8 bytes.
    TypeTreeIterator element = nodes.FirstChild().FirstChild().Next();
    EXPECT_STREQ(element.Type(), "Node");
    EXPECT_EQ(element.GetNode().m_ByteSize, 8);
    // The hand's fixed array and the human's alignment mark.
    TypeTreeIterator human = constant.FirstChild().Next().Next().Next().Next().FirstChild();
    // m_Human is the fifth field, so four steps lead to it from the first, and the final
    // FirstChild enters the block it points at.
    EXPECT_STREQ(human.Type(), "Human");
    // The alignment mark sits on the last field, so the siblings are walked to the end. It stands
    // for the padding after the flags: three flag bytes and one pad byte.
    TypeTreeIterator last = human.FirstChild();
    while (!last.Next().IsNull())
        last = last.Next();
    EXPECT_STREQ(last.Name(), "m_HasTDoF");
    EXPECT_NE(last.GetNode().m_MetaFlag & kAlignAfterFlag, 0u);
    // The first hand is the fourth field, after the root transform, the skeleton and the pose.
    TypeTreeIterator hand = human.FirstChild().Next().Next().Next().FirstChild();
    EXPECT_STREQ(hand.Type(), "Hand");
    EXPECT_STREQ(hand.FirstChild().Type(), "staticvector");
}

TEST(AnimatorBlocks, EmptyArraysAndNullBlocks)
{
    AnimationBlobAllocator allocator;
    Skeleton empty;
    dynamic_array<uint8_t> bytes = WriteBlock<false>(empty);
    // The whole stream is three zero counts, 12 bytes, for the nodes, the identifiers and the
    // axes.
    EXPECT_EQ(ToVector(bytes), StreamBytes().U32(0).U32(0).U32(0).Get());
    Skeleton read;
    ReadBlock<false>(bytes, read, allocator);
    EXPECT_EQ(read.m_Count, 0u);
    EXPECT_TRUE(read.m_Node.IsNull());
    EXPECT_TRUE(read.m_AxesArray.IsNull());
    EXPECT_EQ(allocator.GetFirstBlock(), nullptr) << "an empty array takes nothing from the allocator";
    // In a blob too: null pointers, no region behind them.
    EXPECT_EQ(BlobBytes(empty), std::vector<uint8_t>(40, 0));

    // A null sub-block is written as a default one, attached in memory.
    AvatarConstant constant;
    // The missing sub-blocks are created from this allocator during the write, so writing changes
    // the constant. The comparison at the end relies on that: by then the constant holds the same
    // default blocks that the read built from the stream.
    bytes = WriteBlock<false>(constant, &allocator);
    ASSERT_FALSE(constant.m_Human.IsNull());
    EXPECT_EQ(constant.m_Human->m_Scale, 1.0f);
    AnimationBlobAllocator readAllocator;
    AvatarConstant again;
    ReadBlock<false>(bytes, again, readAllocator);
    EXPECT_EQ(BlobBytes(again), BlobBytes(constant));
}

// --- Counted and fixed-capacity arrays -----------------------------------------

struct FixedThenValue
{
    StaticArray<float, 20> values;
    // This field acts as a marker behind the array: it comes back right when the reader has
    // stopped at the correct byte.
    int32_t after = 0;

    static const char* GetTypeString() { return "FixedThenValue"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(values);
        TRANSFER(after);
    }
};

// A hand stored with more bones than today's.
struct WideHand
{
    // The type string, the field name and the staticvector type are those of the real hand, so the
    // tolerant reader can match the two. A vector is used because it can hold more than a hand's
    // 15 entries.
    std::vector<int32_t> m_HandBoneIndex;
    static const char* GetTypeString() { return "Hand"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.TransferWithTypeString(m_HandBoneIndex, "m_HandBoneIndex", "staticvector");
    }
};

struct Weights
{
    // The count isn't transferred by itself. It goes with the pointer in the one array call and is
    // stored as four bytes ahead of the elements.
    uint32_t count = 0;
    OffsetPtr<float> values;
    static const char* GetTypeString() { return "Weights"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.TransferOffsetPtrArray(values, count, "values");
    }
};

TEST(AnimatorBlocks, AFixedArrayWritesItsCapacityAndReadsAClampedCountStepsOverTheSurplus)
{
    FixedThenValue source;
    for (size_t i = 0; i < 20; ++i)
        source.values[i] = float(i);
    source.after = 77;
    dynamic_array<uint8_t> bytes = WriteField<false>(source);
    // A 4-byte count, 20 floats and the int make 88 bytes; the array stores its full capacity.
    EXPECT_EQ(bytes.size(), 4u + 80 + 4);

    // 25 values stored, then the next field.
    for (bool swapped : {false, true})
    {
        StreamBytes s(swapped);
        s.U32(25);
        for (int i = 0; i < 25; ++i)
            s.F32(float(100 + i));
        s.I32(42);
        dynamic_array<uint8_t> data = Bytes(s.Get());
        FixedThenValue read;
        const ReadOutcome outcome = swapped ? ReadField<true>(data, read) : ReadField<false>(data, read);
        EXPECT_FALSE(outcome.outOfBounds);
        // The first 20 of the 25 values are kept, so entry 19 is 100 + 19. The other five, 20
        // bytes, must still be consumed, or the next field would be read from the bits of 120.0f.
        EXPECT_EQ(read.values[19], 119.0f);
        EXPECT_EQ(read.after, 42) << "the field after the surplus";
    }
    // Fewer stored values leave the rest as they were.
    dynamic_array<uint8_t> few = Bytes(StreamBytes().U32(2).F32(5).F32(6).I32(9).Get());
    FixedThenValue read;
    // This marks a slot that the two stored values don't reach, so the read must leave it alone.
    read.values[2] = -3.0f;
    ReadField<false>(few, read);
    EXPECT_EQ(read.values[1], 6.0f);
    EXPECT_EQ(read.values[2], -3.0f);
    EXPECT_EQ(read.after, 9);
}

TEST(AnimatorBlocks, TheTolerantReaderTakesTheFirstFifteenOfTwentyHandBones)
{
    WideHand stored;
    for (int i = 0; i < 20; ++i)
        stored.m_HandBoneIndex.push_back(i);
    TypeTree tree;
    BuildFieldTree(tree, stored);
    dynamic_array<uint8_t> bytes = WriteField<false>(stored);
    AnimationBlobAllocator allocator;
    Hand hand;
    // The tree describes the wide form while the target is today's hand. Entries 0 to 14 fit and
    // are taken; 15 to 19 are dropped without the read counting as corrupted.
    EXPECT_FALSE(SafeReadBlock(tree, bytes, hand, allocator).corrupted);
    EXPECT_EQ(hand.m_HandBoneIndex[0], 0);
    EXPECT_EQ(hand.m_HandBoneIndex[14], 14);
}

TEST(AnimatorBlocks, AThreeFloatArrayTakesSixteenStreamBytesAndTwelveAllocatorBytes)
{
    Weights weights;
    dynamic_array<uint8_t> bytes = Bytes(StreamBytes().U32(3).F32(1).F32(2).F32(3).Get());
    AnimationBlobAllocator allocator;
    // Reserving a block first gives a cursor to measure from and room for the read in that one
    // block, so the cursor moves by the array's size: 3 x 4 = 12 bytes. The count lives in the
    // struct and not in the allocator.
    allocator.ReserveBlock(64);
    const uint8_t* start = allocator.GetCursor();
    ReadBlock<false>(bytes, weights, allocator);
    ASSERT_EQ(weights.count, 3u);
    EXPECT_EQ(weights.values[2], 3.0f);
    EXPECT_EQ(allocator.GetCursor() - start, 12);
}

// --- Bad input -----------------------------------------------------------------

TEST(AnimatorBlocks, ASkeletonWhoseIdentifierCountDiffersIsRefused)
{
    // Two nodes, three identifiers.
    StreamBytes s;
    // The stream holds node count 2 with two nodes, identifier count 3 with three identifiers, and
    // axes count 0. Nodes and identifiers share the single m_Count, so a second, different length
    // can't be represented.
    s.U32(2).I32(-1).I32(-1).I32(0).I32(-1).U32(3).U32(1).U32(2).U32(3).U32(0);
    dynamic_array<uint8_t> bytes = Bytes(s.Get());
    LogCapture log;
    AnimationBlobAllocator allocator;
    Skeleton skeleton;
    EXPECT_TRUE(ReadBlock<false>(bytes, skeleton, allocator).outOfBounds);
    EXPECT_TRUE(log.Contains("2 nodes but 3 node identifiers"));
    // The nodes read before the mismatch stay in place while the identifiers stay null. A refused
    // block can thus be partly filled, and a caller has to go by the outcome and not by the
    // block's contents.
    EXPECT_EQ(skeleton.m_Count, 2u);
    EXPECT_TRUE(skeleton.m_ID.IsNull());
}

TEST(AnimatorBlocks, CountsPastTheStreamAreRefusedBeforeAnythingIsAllocated)
{
    // The list starts with the largest signed and unsigned 32-bit values, but even the 3 is too
    // many: 3 x 88 = 264 bytes would be needed and 8 follow the count.
    const uint32_t counts[] = {0x7FFFFFFFu, 0xFFFFFFFFu, 1000000u, 3u};
    for (uint32_t count : counts)
    {
        SCOPED_TRACE(count);
        // An axes count with too few bytes behind it (88 per entry).
        dynamic_array<uint8_t> bytes = Bytes(StreamBytes().U32(0).U32(0).U32(count).U32(0).U32(0).Get());
        LogCapture log;
        AnimationBlobAllocator allocator;
        Skeleton skeleton;
        EXPECT_TRUE(ReadBlock<false>(bytes, skeleton, allocator).outOfBounds);
        EXPECT_EQ(skeleton.m_AxesCount, 0u);
        // A null first block shows that the count was checked against the remaining bytes before
        // storage was requested, so a bad count costs no memory.
        EXPECT_EQ(allocator.GetFirstBlock(), nullptr);
    }
}

TEST(AnimatorBlocks, ReadingWithoutAnAllocatorFailsCleanly)
{
    dynamic_array<uint8_t> bytes = Bytes(StreamBytes().U32(1).I32(-1).I32(-1).U32(1).U32(5).U32(0).Get());
    LogCapture log;
    Skeleton skeleton;
    // ReadField takes the place of ReadBlock, which would have set the allocator. The stream
    // itself is well formed, with one node and one identifier, so the missing allocator is what
    // makes the read fail.
    const ReadOutcome outcome = ReadField<false>(bytes, skeleton);
    EXPECT_TRUE(outcome.outOfBounds);
    EXPECT_TRUE(skeleton.m_Node.IsNull());
    EXPECT_EQ(skeleton.m_Count, 0u);
    EXPECT_TRUE(log.Contains("without a blob allocator"));

    // Plain values, read as one block into storage that could not be had.
    dynamic_array<uint8_t> floats = Bytes(StreamBytes().U32(3).F32(1).F32(2).F32(3).Get());
    Weights weights;
    EXPECT_TRUE(ReadField<false>(floats, weights).outOfBounds);
    EXPECT_TRUE(weights.values.IsNull());
    TypeTree tree;
    // This allocator serves the writing side: the stored weights need real storage, while the read
    // into tolerant gets none. The tolerant reader reports the failure as corrupted and the
    // streamed one as outOfBounds; both leave the pointer null.
    AnimationBlobAllocator allocator;
    Weights stored;
    FillArray<float>(stored.values, stored.count, allocator, {1.0f, 2.0f});
    BuildFieldTree(tree, stored);
    dynamic_array<uint8_t> storedBytes = WriteField<false>(stored);
    Weights tolerant;
    EXPECT_TRUE(SafeReadField(tree, storedBytes, tolerant).corrupted);
    EXPECT_TRUE(tolerant.values.IsNull());
    EXPECT_EQ(tolerant.count, 0u);
}

// --- Validation --------------------------------------------------------------------

TEST(AnimatorBlocks, ValidationRefusesEveryBadIndex)
{
    struct Case
    {
        const char* name;
        void (*spoil)(AvatarConstant&);
        const char* message;
    };
    // Each case spoils one value. The sample has three avatar nodes, two axes entries and a
    // two-node human, which sets the limits: a parent index must be lower than the node's own, so
    // node 1 can't have 2 or 1, and node 0 can't name itself. An axes index may be -1, 0 or 1, so
    // 2 and -2 are both out. The message is a part of the expected error text.
    const Case cases[] = {
        {"child before parent", [](AvatarConstant& c) { c.m_AvatarSkeleton->m_Node[1].m_ParentId = 2; }, "parent"},
        {"own parent", [](AvatarConstant& c) { c.m_AvatarSkeleton->m_Node[1].m_ParentId = 1; }, "parent"},
        {"node 0 not a root", [](AvatarConstant& c) { c.m_AvatarSkeleton->m_Node[0].m_ParentId = 0; }, "parent"},
        {"axes index", [](AvatarConstant& c) { c.m_AvatarSkeleton->m_Node[2].m_AxesId = 2; }, "axes index"},
        {"negative axes index", [](AvatarConstant& c) { c.m_AvatarSkeleton->m_Node[2].m_AxesId = -2; }, "axes index"},
        {"human bone", [](AvatarConstant& c) { c.m_Human->m_HumanBoneIndex[3] = 2; }, "human bone 3"},
        {"hand bone", [](AvatarConstant& c) { c.m_Human->m_RightHand->m_HandBoneIndex[14] = 9; }, "right hand"},
        {"collider index", [](AvatarConstant& c) { c.m_Human->m_ColliderIndex[5] = 1; }, "collider"},
        {"human mapping", [](AvatarConstant& c) { c.m_HumanSkeletonIndexArray[1] = 3; }, "human-to-avatar"},
        {"reverse mapping", [](AvatarConstant& c) { c.m_HumanSkeletonReverseIndexArray[2] = 2; }, "avatar-to-human"},
        {"root-motion bone", [](AvatarConstant& c) { c.m_RootMotionBoneIndex = 3; }, "root-motion bone"},
        {"root-motion mapping", [](AvatarConstant& c) { c.m_RootMotionSkeletonIndexArray[0] = -7; },
         "root-motion node mapping"},
        {"count without storage", [](AvatarConstant& c) { c.m_DefaultPose->m_X = nullptr; }, "without storage"},
        {"human skeleton parent", [](AvatarConstant& c) { c.m_Human->m_Skeleton->m_Node[1].m_ParentId = 5; },
         "human skeleton"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationBlobAllocator allocator;
        // Spoiling changes the constant in place, so each case builds a new one to keep the damage
        // from carrying over.
        AvatarConstant* constant = MakeSampleConstant(allocator);
        c.spoil(*constant);
        const QueltStr error = ValidateAvatarConstant(*constant);
        EXPECT_NE(error.find(c.message), QueltStr::npos) << error;
    }
    AnimationBlobAllocator allocator;
    // Absent parts aren't errors: a constant without a human and a default one without blocks both
    // give an empty message.
    EXPECT_TRUE(ValidateAvatarConstant(*MakeSampleConstant(allocator, false)).empty());
    EXPECT_TRUE(ValidateAvatarConstant(AvatarConstant()).empty());
}

// --- Old stored forms ----------------------------------------------------------------

// A stored avatar constant of an older version, with the names and fields
// it had then; the blocks below it are today's.
struct OldAvatarConstant
{
    // The version and the naming are set separately, so a test can pair the old field names with
    // version 3 and check the renames apart from the version upgrades.
    int version = 1;
    bool oldNames = true;
    OffsetPtr<Skeleton> skeleton;
    OffsetPtr<SkeletonPose> skeletonPose;
    OffsetPtr<Human> human;
    uint32_t humanIndexCount = 0;
    OffsetPtr<int32_t> humanIndex;
    int32_t rootMotionBoneIndex = -1;
    OffsetPtr<Skeleton> rootMotionSkeleton;

    static const char* GetTypeString() { return "AvatarConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The version declared here goes into the tree that ReadOld builds, and it tells the
        // reader which upgrades the stored form needs.
        transfer.SetVersion(version);
        transfer.Transfer(skeleton, oldNames ? "m_Skeleton" : "m_AvatarSkeleton");
        transfer.Transfer(skeletonPose, oldNames ? "m_SkeletonPose" : "m_AvatarSkeletonPose");
        transfer.Transfer(human, "m_Human");
        transfer.TransferOffsetPtrArray(humanIndex, humanIndexCount, "m_HumanSkeletonIndexArray");
        transfer.Transfer(rootMotionBoneIndex, "m_RootMotionBoneIndex");
        // Version 1 stores no root-motion skeleton, so one found after reading that version was
        // built by the upgrade.
        if (version >= 2)
            transfer.Transfer(rootMotionSkeleton, "m_RootMotionSkeleton");
    }
};

class OldAvatarConstantTest : public ::testing::Test
{
protected:
    // Fields stored under the old names reach today's members through these renames, so they must
    // be registered before a read.
    void SetUp() override { RegisterAvatarConstantRenames(); }

    // Writes the old form of a constant over the sample's blocks and reads
    // it back as today's.
    void ReadOld(OldAvatarConstant& old, AvatarConstant& read)
    {
        TypeTree tree;
        BuildFieldTree(tree, old);
        // Sub-blocks that a test left null, such as the human, are filled with defaults from the
        // source allocator here, so the write changes old.
        dynamic_array<uint8_t> bytes = WriteBlock<false>(old, &sourceAllocator);
        EXPECT_FALSE(SafeReadBlock(tree, bytes, read, readAllocator).corrupted);
    }

    // Separate allocators keep the stored blocks and the read ones apart. As fixture members they
    // live until the test's comparisons are done.
    AnimationBlobAllocator sourceAllocator;
    AnimationBlobAllocator readAllocator;
};

TEST_F(OldAvatarConstantTest, TheOldSkeletonNamesFillTheAvatarSkeletonAndPose)
{
    AvatarConstant* sample = MakeSampleConstant(sourceAllocator);
    OldAvatarConstant old;
    old.version = 3;
    // An offset pointer is relative to where it sits, so the block's plain address is assigned and
    // old.skeleton gets an offset of its own.
    old.skeleton = sample->m_AvatarSkeleton.Get();
    old.skeletonPose = sample->m_AvatarSkeletonPose.Get();
    AvatarConstant read;
    ReadOld(old, read);
    ASSERT_FALSE(read.m_AvatarSkeleton.IsNull());
    EXPECT_EQ(BlobBytes(*read.m_AvatarSkeleton), BlobBytes(*sample->m_AvatarSkeleton));
    ASSERT_FALSE(read.m_AvatarSkeletonPose.IsNull());
    EXPECT_EQ(read.m_AvatarSkeletonPose->m_X[1].t, float4(1, 2, 3, 0));
}

TEST_F(OldAvatarConstantTest, VersionOneBuildsTheRootMotionDataFromTheAvatarSkeleton)
{
    // Ten nodes in a chain.
    Skeleton* skeleton = CreateSkeleton(10, 1, sourceAllocator);
    SkeletonPose* pose = CreateSkeletonPose(10, sourceAllocator);
    for (uint32_t i = 0; i < 10; ++i)
    {
        // Node i hangs under node i - 1, which gives node 0 the root's -1. Distinct identifiers
        // and positions make a dropped or reordered node show up in the comparisons.
        skeleton->m_Node[i].m_ParentId = int32_t(i) - 1;
        skeleton->m_ID[i] = 1000 + i;
        pose->m_X[i].t = float4(float(i), 0, 0, 0);
    }
    // One node gets axes so that the blob comparison below covers an axes index other than -1.
    skeleton->m_Node[4].m_AxesId = 0;
    OldAvatarConstant old;
    old.skeleton = skeleton;
    old.skeletonPose = pose;
    // Bone 2 is a real node, so the upgrade has something to work from. The result still covers
    // the full ten-node skeleton and not just the path to that bone, which is why the index array
    // maps i to i.
    old.rootMotionBoneIndex = 2;
    AvatarConstant read;
    ReadOld(old, read);
    ASSERT_FALSE(read.m_RootMotionSkeleton.IsNull());
    EXPECT_EQ(BlobBytes(*read.m_RootMotionSkeleton), BlobBytes(*skeleton));
    ASSERT_FALSE(read.m_RootMotionSkeletonPose.IsNull());
    EXPECT_EQ(read.m_RootMotionSkeletonPose->m_Count, 10u);
    EXPECT_EQ(read.m_RootMotionSkeletonPose->m_X[9].t, float4(9, 0, 0, 0));
    ASSERT_EQ(read.m_RootMotionSkeletonIndexCount, 10u);
    for (int32_t i = 0; i < 10; ++i)
        EXPECT_EQ(read.m_RootMotionSkeletonIndexArray[i], i);
    EXPECT_TRUE(ValidateAvatarConstant(read).empty());
}

TEST_F(OldAvatarConstantTest, VersionOneWithoutARootMotionBoneBuildsNothing)
{
    AvatarConstant* sample = MakeSampleConstant(sourceAllocator);
    OldAvatarConstant old;
    old.skeleton = sample->m_AvatarSkeleton.Get();
    AvatarConstant read;
    ReadOld(old, read);
    // The root-motion bone was left at -1, so the upgrade builds nothing even though the avatar
    // skeleton is there.
    EXPECT_TRUE(read.m_RootMotionSkeleton.IsNull());
    EXPECT_EQ(read.m_RootMotionSkeletonIndexCount, 0u);
}

TEST_F(OldAvatarConstantTest, VersionTwoBuildsTheReverseMappingOfTheHumanMapping)
{
    AvatarConstant* sample = MakeSampleConstant(sourceAllocator);
    OldAvatarConstant old;
    // From version 2 on the old form also writes a root-motion skeleton, here a default one
    // because the pointer is null. The last check therefore looks at the pose, which this form
    // doesn't store.
    old.version = 2;
    old.oldNames = false;
    old.skeleton = sample->m_AvatarSkeleton.Get();
    old.human = sample->m_Human.Get();
    old.humanIndex = sample->m_HumanSkeletonIndexArray.Get();
    old.humanIndexCount = sample->m_HumanSkeletonIndexCount;
    AvatarConstant read;
    ReadOld(old, read);
    // The mapping {1, 2} is inverted over the three avatar nodes: avatar node 1 gets human node 0,
    // avatar node 2 gets human node 1, and avatar node 0, which no human node maps to, gets -1.
    ASSERT_EQ(read.m_HumanSkeletonReverseIndexCount, 3u);
    EXPECT_EQ(read.m_HumanSkeletonReverseIndexArray[0], -1);
    EXPECT_EQ(read.m_HumanSkeletonReverseIndexArray[1], 0);
    EXPECT_EQ(read.m_HumanSkeletonReverseIndexArray[2], 1);
    // Version 2 is past the root-motion upgrade.
    EXPECT_TRUE(read.m_RootMotionSkeletonPose.IsNull());
}

// --- Relocation ----------------------------------------------------------------------

TEST(AnimatorBlocks, ABlobCopiedToAnother16AlignedBufferReadsTheSame)
{
    AnimationBlobAllocator allocator;
    const AvatarConstant* constant = MakeSampleConstant(allocator);
    const std::vector<uint8_t> blob = BlobBytes(*constant);
    std::vector<uint8_t> storage(blob.size() + 32);
    // This rounds the start up to a multiple of 16 and adds 16 more. For a start 8 past a
    // multiple, (16 - 8) % 16 = 8, so the copy begins at byte 24. The outer % 16 makes the gap 0
    // and not 16 for an aligned start. The shift is at most 15 + 16 = 31 bytes, which the 32 spare
    // bytes cover.
    uint8_t* aligned = storage.data() + ((16 - reinterpret_cast<uintptr_t>(storage.data()) % 16) % 16) + 16;
    std::memcpy(aligned, blob.data(), blob.size());
    // The cast relies on the root block being at the start of the blob and on its pointers being
    // relative, so a plain byte copy moves the data with nothing to patch. The buffer must keep
    // the 16-byte alignment of the constant.
    const AvatarConstant& moved = *reinterpret_cast<const AvatarConstant*>(aligned);
    EXPECT_EQ(BlobBytes(moved), blob);
    EXPECT_EQ(moved.m_AvatarSkeleton->m_ID[2], 33u);
    EXPECT_EQ(moved.m_Human->m_ColliderArray[0].m_MaxLimitZ, 45.0f);
    EXPECT_EQ(moved.m_Human->m_LeftHand->m_HandBoneIndex[3], 1);
    EXPECT_EQ(moved.m_RootMotionSkeletonIndexArray[0], 0);
    EXPECT_TRUE(ValidateAvatarConstant(moved).empty());
    // Everything it points at lies inside the copy.
    const uint8_t* ids = reinterpret_cast<const uint8_t*>(moved.m_AvatarSkeleton->m_ID.Get());
    // The value checks above could also pass with pointers into the first constant, which is still
    // alive. The range check excludes that.
    EXPECT_GE(ids, aligned);
    EXPECT_LT(ids, aligned + blob.size());
}
} // namespace

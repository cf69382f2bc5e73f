/*
 * Checks that animator records survive being written to a flat byte stream and read back, both in
 * the current layout and from older stored layouts. The write and read helpers hand the blob
 * allocator to the transfer as user data and then transfer one root called "value". The
 * ControllerBlob tests write records, then compare exact bytes, blobs or type tree nodes. The
 * ControllerBlobVersions tests use stand-alone stored records: one Transfer function yields both
 * the type tree and the bytes, and the tolerant reader loads them into the current record type.
 * Source and target allocators are kept apart, so a read record cannot pass by sharing the
 * source's memory.
 */
#include "Runtime/Animator/Controller/ControllerConstant.h"

#include "Runtime/Animator/BlockTransfer.h"
#include "Runtime/Animator/Controller/ControllerConstantForTests.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"
#include "Runtime/Serialization/Transfer/TransferRoundTripForTests.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using namespace ControllerTesting;
using namespace TransferTesting;
using AnimatorTesting::BlobBytes;
using AnimatorTesting::StreamBytes;

// Takes a non-const value and an allocator because a write can change the record: null pointers
// are given default records on the way, as the null pointer test below shows. The user data must
// be set before Transfer, which is when those records are made.
template <bool kSwap, class T> dynamic_array<uint8_t> ControllerWriteBlob(T& value, AnimationAllocator& allocator)
{
    return WriteWith<kSwap>(
        [&](StreamedBinaryWrite<kSwap>& writer)
        {
            writer.SetUserData(&allocator);
            writer.Transfer(value, "value");
        });
}

// The caller supplies an already constructed record, and arrays met in the stream get their
// storage from the allocator. kSwap must match the flag the bytes were written with. The outcome
// is returned rather than asserted, since some callers expect a failure.
template <bool kSwap, class T>
ReadOutcome ControllerReadBlob(dynamic_array<uint8_t>& bytes, T& value, AnimationAllocator& allocator)
{
    return ReadWith<kSwap>(bytes,
                           [&](StreamedBinaryRead<kSwap>& reader)
                           {
                               reader.SetUserData(&allocator);
                               reader.Transfer(value, "value");
                           });
}

// Unlike the plain reader this one is told the layout of the bytes by a type tree, so the tree may
// describe a different set of members than T has. The tree must match the bytes exactly, or values
// are taken from the wrong positions.
template <class T>
ReadOutcome ControllerSafeReadBlob(const TypeTree& tree, dynamic_array<uint8_t>& bytes, T& value,
                                   AnimationAllocator& allocator)
{
    return SafeReadWith(tree, bytes,
                        [&](SafeBinaryRead& reader)
                        {
                            reader.SetUserData(&allocator);
                            reader.Transfer(value, "value");
                        });
}

template <bool kSwap> void ExpectControllerStreamRoundTrip()
{
    AnimationBlobAllocator source;
    ControllerConstant* original = MakeSampleController(source);
    // Written before the comparison below, so any default records that the write links into the
    // original are there on both sides.
    dynamic_array<uint8_t> bytes = ControllerWriteBlob<kSwap>(*original, source);

    AnimationBlobAllocator target;
    ControllerConstant* read = NewBlobBlock<ControllerConstant>(&target);
    const ReadOutcome outcome = ControllerReadBlob<kSwap>(bytes, *read, target);
    // A fatal assertion leaves only this helper, so the swapped run of the calling test still
    // takes place after a failure in the native run.
    ASSERT_FALSE(outcome.outOfBounds);
    EXPECT_EQ(BlobBytes(*read), BlobBytes(*original));
    // Spot checks through the tree, so that equal blobs are not both empty.
    ASSERT_EQ(read->m_LayerCount, 2u);
    EXPECT_EQ(read->m_LayerArray[1]->m_SkeletonMask->m_Data[1].m_Weight, 0.5f);
    const StateConstant& run = *read->m_StateMachineArray[0]->m_StateConstantArray[1];
    EXPECT_EQ(run.m_BlendTreeConstantArray[0]->m_NodeArray[0]->m_Blend2dData->m_ChildPositionArray[1].x, 1.0f);
    EXPECT_EQ(read->m_DefaultValues->m_PositionValues[0].z, 3.0f);
    EXPECT_EQ(read->m_Values->m_ValueArray[3].m_Type, 3u);
}

TEST(ControllerBlob, StreamsRoundTripInNativeAndSwappedOrder)
{
    ExpectControllerStreamRoundTrip<false>();
    ExpectControllerStreamRoundTrip<true>();
}

// Swapping reorders the bytes inside a value but leaves sizes and padding alone, hence the equal
// lengths. The second half shows that the swap does happen: a count of 2 stored as 00 00 00 02
// reads natively as 0x02000000, which is 33554432.
TEST(ControllerBlob, SwappedBytesAreTheNativeOnesReversedPerValue)
{
    AnimationBlobAllocator allocator;
    ControllerConstant* c = MakeSampleController(allocator);
    dynamic_array<uint8_t> native = ControllerWriteBlob<false>(*c, allocator);
    dynamic_array<uint8_t> swapped = ControllerWriteBlob<true>(*c, allocator);
    ASSERT_EQ(native.size(), swapped.size());
    // Reading the swapped bytes natively gives another tree.
    AnimationBlobAllocator target;
    ControllerConstant* wrong = NewBlobBlock<ControllerConstant>(&target);
    // The outcome is dropped on purpose. With counts this far off the read may well run out of
    // bytes, and the test only needs the layer count to differ from 2.
    ControllerReadBlob<false>(swapped, *wrong, target);
    EXPECT_NE(wrong->m_LayerCount, 2u);
}

TEST(ControllerBlob, TheTolerantReaderReadsTheConstantOverItsOwnTree)
{
    AnimationBlobAllocator source;
    ControllerConstant* original = MakeSampleController(source);
    dynamic_array<uint8_t> bytes = ControllerWriteBlob<false>(*original, source);
    // The tree comes from a default constructed record, not from the sample. It describes types
    // and names rather than contents, so an empty prototype has to be enough to read a filled
    // constant.
    TypeTree tree(kMemTypeTree);
    ControllerConstant proto;
    BuildFieldTree(tree, proto);

    AnimationBlobAllocator target;
    ControllerConstant* read = NewBlobBlock<ControllerConstant>(&target);
    const ReadOutcome outcome = ControllerSafeReadBlob(tree, bytes, *read, target);
    EXPECT_FALSE(outcome.corrupted);
    EXPECT_EQ(BlobBytes(*read), BlobBytes(*original));
}

// Pins the names and types that the tolerant reader works from. Each OffsetPtr adds a level called
// "data", and each array adds "Array.data", so an array of pointers to records is reached by
// "Array.data.data". The blending mode keeps the cast in its member name,
// "(int&)m_LayerBlendingMode", and changing that text would change the stored name.
TEST(ControllerBlob, TypeTreeNamesFollowTheStoredForm)
{
    TypeTree tree(kMemTypeTree);
    ControllerConstant proto;
    BuildFieldTree(tree, proto);
    const TypeTreeIterator root = tree.Root();
    const struct
    {
        const char* path;
        const char* type;
    } cases[] = {
        {"value.m_LayerArray", "vector"},
        {"value.m_LayerArray.Array.data", "OffsetPtr"},
        {"value.m_LayerArray.Array.data.data", "LayerConstant"},
        {"value.m_LayerArray.Array.data.data.m_BodyMask.word2", "unsigned int"},
        {"value.m_LayerArray.Array.data.data.(int&)m_LayerBlendingMode", "int"},
        {"value.m_LayerArray.Array.data.data.m_SkeletonMask.data.m_Data.Array.data", "SkeletonMaskElement"},
        {"value.m_Values", "OffsetPtr"},
        {"value.m_Values.data", "ValueArrayConstant"},
        {"value.m_DefaultValues.data.m_PositionValues.Array.data", "float4"},
        {"value.m_StateMachineArray.Array.data.data.m_StateConstantArray.Array.data.data", "StateConstant"},
    };
    for (const auto& c : cases)
    {
        // The null check has to be fatal, as the next line asks the iterator for its type.
        const TypeTreeIterator node = FindChildByPath(root, c.path);
        ASSERT_FALSE(node.IsNull()) << c.path;
        EXPECT_STREQ(node.Type(), c.type) << c.path;
    }
    const TypeTreeIterator state =
        FindChildByPath(root, "value.m_StateMachineArray.Array.data.data.m_StateConstantArray.Array.data.data");
    // The version on this node is what tells current states from the stored version 1 and 2 states
    // tested further down. Raising it calls for a look at those tests too.
    EXPECT_EQ(state.GetNode().m_Version, 3);
}

// The stream has no marker for a null pointer, so the three blend data records appear in the bytes
// as if they were present and empty. Every empty array costs one zero count of four bytes.
TEST(ControllerBlob, NullPointersAreWrittenAsDefaultRecordsAndLinked)
{
    AnimationBlobAllocator allocator;
    BlendTreeNodeConstant* node = NewBlobBlock<BlendTreeNodeConstant>(&allocator);
    dynamic_array<uint8_t> bytes = ControllerWriteBlob<false>(*node, allocator);
    StreamBytes expected;
    expected.U32(0).U32(0xFFFFFFFFu).U32(0xFFFFFFFFu).U32(0); // type, both events, no children
    expected.U32(0);                                          // 1D thresholds
    expected.U32(0).U32(0).U32(0).U32(0).U32(0);              // the five 2D arrays
    expected.U32(0).Byte(0).Align();                          // direct IDs and the flag
    // The tail of the node: a clip ID of all ones, two floats and a flag byte padded to four
    // bytes.
    expected.U32(0xFFFFFFFFu).F32(0).F32(0).Byte(0).Align();
    EXPECT_EQ(ToVector(bytes), expected.Get());
    // The write has side effects on the node itself: pointers that were null before now lead to
    // default records.
    EXPECT_FALSE(node->m_Blend1dData.IsNull());
    EXPECT_FALSE(node->m_Blend2dData.IsNull());
    EXPECT_FALSE(node->m_BlendDirectData.IsNull());
}

TEST(ControllerBlob, BoolArraysPadTheStreamAndMarkTheirAlignment)
{
    AnimationBlobAllocator allocator;
    ValueArray* values = NewBlobBlock<ValueArray>(&allocator);
    FillArray<bool>(values->m_BoolValues, values->m_BoolCount, allocator, {true});
    FillArray<int32_t>(values->m_IntValues, values->m_IntCount, allocator, {5, -6});
    FillArray<float4>(values->m_PositionValues, values->m_PositionCount, allocator, {float4(1, 2, 3, 4)});
    dynamic_array<uint8_t> bytes = ControllerWriteBlob<false>(*values, allocator);
    StreamBytes expected;
    // One bool takes a count, one byte and three bytes of padding. The integers and the position
    // follow with their own counts, and the zeros are the counts of the arrays left empty.
    expected.U32(1).Byte(1).Align().U32(2).I32(5).I32(-6).U32(0).U32(1).F4(1, 2, 3, 4).U32(0).U32(0);
    EXPECT_EQ(ToVector(bytes), expected.Get());

    // Five bools: 4 + 5 bytes, then 3 of padding before the next count.
    FillArray<bool>(values->m_BoolValues, values->m_BoolCount, allocator, {true, false, true, true, false});
    bytes = ControllerWriteBlob<false>(*values, allocator);
    // In order: the padded bools (4 + 5 + 3), the int count, two ints, one empty count, the
    // position count with its 16 byte value, and two more empty counts, 56 bytes in all.
    EXPECT_EQ(bytes.size(), 12u + 4 + 8 + 4 + 20 + 8);
    // Byte 9 is the first one after the count (0 to 3) and the five bools (4 to 8), so it has to
    // be padding.
    EXPECT_EQ(bytes[9], 0);
    EXPECT_EQ(bytes[12], 2) << "the int count follows the padding";
    AnimationBlobAllocator target;
    ValueArray* read = NewBlobBlock<ValueArray>(&target);
    ASSERT_FALSE(ControllerReadBlob<false>(bytes, *read, target).outOfBounds);
    EXPECT_EQ(BlobBytes(*read), BlobBytes(*values));
    ValueArray* swapped = NewBlobBlock<ValueArray>(&target);
    // The same values go through the swapped stream as well, since the padding must be written and
    // skipped alike in both byte orders.
    dynamic_array<uint8_t> big = ControllerWriteBlob<true>(*values, allocator);
    ASSERT_FALSE(ControllerReadBlob<true>(big, *swapped, target).outOfBounds);
    EXPECT_EQ(BlobBytes(*swapped), BlobBytes(*values));

    // The array aligns inside its node, the record once more after it.
    TypeTree tree(kMemTypeTree);
    ValueArray proto;
    BuildFieldTree(tree, proto);
    const TypeTreeIterator vector = FindChildByPath(tree.Root(), "value.m_BoolValues");
    const TypeTreeIterator array = FindChildByPath(tree.Root(), "value.m_BoolValues.Array");
    ASSERT_FALSE(vector.IsNull());
    ASSERT_FALSE(array.IsNull());
    // Both nodes have to carry the flag. A reader that walks the tree knows of the padding only
    // through it and would otherwise take the next count from byte 9 instead of 12.
    EXPECT_TRUE(array.GetNode().m_MetaFlag & kAlignAfterFlag);
    EXPECT_TRUE(vector.GetNode().m_MetaFlag & kAlignAfterFlag);
    EXPECT_STREQ(FindChildByPath(tree.Root(), "value.m_BoolValues.Array.data").Type(), "bool");
}

TEST(ControllerBlob, ACountBeyondTheRemainingBytesIsRefusedWithoutAllocating)
{
    // 0x40000001 floats: times 4 the count wraps to 4 bytes in 32 bits.
    const uint32_t counts[] = {0x40000001u, 0x80000000u, 0xFFFFFFFFu, 3u};
    for (uint32_t count : counts)
    {
        SCOPED_TRACE(count);
        StreamBytes stored;
        stored.U32(count).F32(1.0f).F32(2.0f);
        dynamic_array<uint8_t> bytes = Bytes(stored.Get());
        AnimationBlobAllocator allocator;
        Blend1dDataConstant* data = NewBlobBlock<Blend1dDataConstant>(&allocator);
        const ReadOutcome outcome = ControllerReadBlob<false>(bytes, *data, allocator);
        EXPECT_TRUE(outcome.outOfBounds);
        // A refused array must leave count and pointer agreeing with each other. A count without
        // storage would send later loops through a null pointer.
        EXPECT_EQ(data->m_ChildThresholdCount, 0u);
        EXPECT_TRUE(data->m_ChildThresholdArray.IsNull());
        EXPECT_EQ(allocator.GetFirstBlock()->next, nullptr) << "no block beyond the first";
    }
}

// Stored forms of earlier versions, described and written by these test
// records under the stored type names.
struct StoredStateConstant
{
    // Not a stored field: it goes to SetVersion and decides below whether the leaf table is part
    // of the layout. Tests set it before the record is used.
    int version = 2;
    uint32_t m_BlendTreeConstantIndexCount = 0;
    OffsetPtr<int32_t> m_BlendTreeConstantIndexArray;
    uint32_t m_LeafInfoCount = 0;
    OffsetPtr<LeafInfoConstant> m_LeafInfoArray;
    uint32_t m_BlendTreeConstantCount = 0;
    OffsetPtr<OffsetPtr<BlendTreeConstant>> m_BlendTreeConstantArray;
    uint32_t m_NameID = 0x1234;
    float m_CycleOffset = 0.5f;
    float m_Speed = 2.0f;

    static const char* GetTypeString() { return "StateConstant"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The version has to be known before the members, and the branch below must give the same
        // answer while the tree is built and while the bytes are written.
        transfer.SetVersion(version);
        transfer.TransferOffsetPtrArray(m_BlendTreeConstantIndexArray, m_BlendTreeConstantIndexCount,
                                        "m_BlendTreeConstantIndexArray");
        // Versions 1 and 2 carry the leaf table. At version 3 it is absent from both tree and
        // bytes, so nothing is left to remap clip IDs with.
        if (version <= 2)
            transfer.TransferOffsetPtrArray(m_LeafInfoArray, m_LeafInfoCount, "m_LeafInfoArray");
        transfer.TransferOffsetPtrArray(m_BlendTreeConstantArray, m_BlendTreeConstantCount, "m_BlendTreeConstantArray");
        TRANSFER(m_NameID);
        TRANSFER(m_Speed);
        TRANSFER(m_CycleOffset);
    }
};

// The old node form kept its thresholds directly in the node instead of in a separate
// one-dimensional record. Members of the current node that are not listed here must come out of a
// read with their defaults.
struct StoredBlendTreeNode
{
    int version = 1;
    uint32_t m_BlendEventID = 7;
    uint32_t m_ThresholdCount = 0;
    OffsetPtr<float> m_ChildThresholdArray;
    uint32_t m_ClipID = 2;

    static const char* GetTypeString() { return "BlendTreeNodeConstant"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        TRANSFER(m_BlendEventID);
        transfer.TransferOffsetPtrArray(m_ChildThresholdArray, m_ThresholdCount, "m_ChildThresholdArray");
        TRANSFER(m_ClipID);
    }
};

// Carries a stored record into its current type. The returned record lives in the target
// allocator, so that allocator has to outlive the pointer.
template <class Stored, class T>
T* ReadStoredControllerRecord(Stored& stored, AnimationAllocator& source, AnimationAllocator& target)
{
    TypeTree tree(kMemTypeTree);
    // Built from the very instance that is written next, not from a fresh one, because its version
    // selects the members. A default prototype would describe version 2 even for version 1 or 3
    // bytes.
    BuildFieldTree(tree, stored);
    dynamic_array<uint8_t> bytes = ControllerWriteBlob<false>(stored, source);
    T* read = NewBlobBlock<T>(&target);
    EXPECT_FALSE(ControllerSafeReadBlob(tree, bytes, *read, target).corrupted);
    return read;
}

// One tree of three leaves with the given stored clip IDs.
void AddStoredLeaves(StoredStateConstant& stored, AnimationAllocator& allocator,
                     std::initializer_list<uint32_t> clipIDs)
{
    BlendTreeConstant* tree =
        MakeRecords(stored.m_BlendTreeConstantArray, stored.m_BlendTreeConstantCount, allocator, 1)[0];
    // There are as many nodes as IDs given, and node i receives the ID at position i, so the tests
    // can look results up by position.
    std::vector<BlendTreeNodeConstant*> nodes =
        MakeRecords(tree->m_NodeArray, tree->m_NodeCount, allocator, clipIDs.size());
    size_t i = 0;
    for (uint32_t id : clipIDs)
        nodes[i++]->m_ClipID = id;
}

TEST(ControllerBlobVersions, AVersionOneStateLosesItsCycleOffset)
{
    AnimationBlobAllocator source, target;
    for (int version : {1, 2, 3})
    {
        StoredStateConstant stored;
        stored.version = version;
        StateConstant* state = ReadStoredControllerRecord<StoredStateConstant, StateConstant>(stored, source, target);
        // The stored value is 0.5 in all three rounds. Only version 1 drops it to 0, while speed
        // and name, stored around it, still come through.
        EXPECT_EQ(state->m_CycleOffset, version == 1 ? 0.0f : 0.5f) << version;
        EXPECT_EQ(state->m_Speed, 2.0f);
        EXPECT_EQ(state->m_NameID, 0x1234u);
        EXPECT_TRUE(state->m_IKOnFeet) << "missing members keep their defaults";
    }
}

TEST(ControllerBlobVersions, VersionTwoClipIDsAreRemappedThroughTheLeafTable)
{
    AnimationBlobAllocator source, target;
    StoredStateConstant stored;
    // One index entry against two leaf entries, so the read has to lengthen this array.
    FillArray<int32_t>(stored.m_BlendTreeConstantIndexArray, stored.m_BlendTreeConstantIndexCount, source, {0});
    // Entry 0: IDs 100, 200 from position 3; entry 1: IDs 300, 100 from 10.
    LeafInfoConstant first, second;
    FillArray<LeafInfoConstant>(stored.m_LeafInfoArray, stored.m_LeafInfoCount, source, {first, second});
    // The IDs are attached to the entries inside the stored array. The two locals above only
    // served as empty initial values.
    FillArray<uint32_t>(stored.m_LeafInfoArray[0].m_IDArray, stored.m_LeafInfoArray[0].m_IDCount, source, {100, 200});
    stored.m_LeafInfoArray[0].m_IndexOffset = 3;
    FillArray<uint32_t>(stored.m_LeafInfoArray[1].m_IDArray, stored.m_LeafInfoArray[1].m_IDCount, source, {300, 100});
    stored.m_LeafInfoArray[1].m_IndexOffset = 10;
    // A match becomes the entry's offset plus the position of the ID in it. 200 is at position 1
    // of entry 0, giving 3 + 1 = 4. 100 occurs twice, as 3 + 0 in entry 0 and 10 + 1 in entry 1,
    // and 11 is expected. 555 is in neither.
    AddStoredLeaves(stored, source, {200, 100, 555});

    StateConstant* state = ReadStoredControllerRecord<StoredStateConstant, StateConstant>(stored, source, target);
    const BlendTreeConstant& tree = *state->m_BlendTreeConstantArray[0];
    ASSERT_EQ(tree.m_NodeCount, 3u);
    EXPECT_EQ(tree.m_NodeArray[0]->m_ClipID, 4u) << "second ID of the first entry, offset 3";
    EXPECT_EQ(tree.m_NodeArray[1]->m_ClipID, 11u) << "the later entry wins";
    EXPECT_EQ(tree.m_NodeArray[2]->m_ClipID, 555u) << "no match keeps the ID";
    // One index entry per leaf-info entry; the stored one kept, the new one
    // "no motion".
    ASSERT_EQ(state->m_BlendTreeConstantIndexCount, 2u);
    EXPECT_EQ(state->m_BlendTreeConstantIndexArray[0], 0);
    EXPECT_EQ(state->m_BlendTreeConstantIndexArray[1], -1);
}

// Counterpart of the remapping test: with version 3 the IDs are already final, so 200 and 1 have
// to arrive untouched.
TEST(ControllerBlobVersions, AVersionThreeStateKeepsItsClipIDs)
{
    AnimationBlobAllocator source, target;
    StoredStateConstant stored;
    stored.version = 3;
    AddStoredLeaves(stored, source, {200, 1});
    StateConstant* state = ReadStoredControllerRecord<StoredStateConstant, StateConstant>(stored, source, target);
    EXPECT_EQ(state->m_BlendTreeConstantArray[0]->m_NodeArray[0]->m_ClipID, 200u);
    EXPECT_EQ(state->m_BlendTreeConstantArray[0]->m_NodeArray[1]->m_ClipID, 1u);
}

TEST(ControllerBlobVersions, VersionOneNodesMoveTheirThresholdsIntoTheOneDimensionalRecord)
{
    AnimationBlobAllocator source, target;
    StoredBlendTreeNode stored;
    FillArray<float>(stored.m_ChildThresholdArray, stored.m_ThresholdCount, source, {0.0f, 0.5f, 1.0f});
    BlendTreeNodeConstant* node =
        ReadStoredControllerRecord<StoredBlendTreeNode, BlendTreeNodeConstant>(stored, source, target);
    ASSERT_FALSE(node->m_Blend1dData.IsNull());
    ASSERT_EQ(node->m_Blend1dData->m_ChildThresholdCount, 3u);
    EXPECT_EQ(node->m_Blend1dData->m_ChildThresholdArray[2], 1.0f);
    EXPECT_EQ(node->m_BlendEventID, 7u);
    // The old form has no second event, so this member has to show the default rather than a copy
    // of the first.
    EXPECT_EQ(node->m_BlendEventYID, BlendTreeNodeConstant::kNoParameter);
    EXPECT_EQ(node->m_ClipID, 2u);

    // Only the version in the tree changes. The members and bytes stay the same, which shows that
    // the move depends on the version and not on finding a threshold array.
    stored.version = 2;
    BlendTreeNodeConstant* current =
        ReadStoredControllerRecord<StoredBlendTreeNode, BlendTreeNodeConstant>(stored, source, target);
    EXPECT_TRUE(current->m_Blend1dData.IsNull()) << "a version 2 node ignores a threshold array of its own";
}

// Stores just two members and sets no version, to show that a read fills what it finds and leaves
// the rest of the layer as constructed.
struct StoredLayerWithoutMode
{
    uint32_t m_Binding = 42;
    float m_DefaultWeight = 0.75f;
    static const char* GetTypeString() { return "LayerConstant"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Binding);
        TRANSFER(m_DefaultWeight);
    }
};

TEST(ControllerBlobVersions, MissingMembersKeepTheirDefaults)
{
    AnimationBlobAllocator source, target;
    StoredLayerWithoutMode stored;
    LayerConstant* layer = ReadStoredControllerRecord<StoredLayerWithoutMode, LayerConstant>(stored, source, target);
    EXPECT_EQ(layer->m_LayerBlendingMode, 0);
    EXPECT_EQ(layer->m_Binding, 42u);
    EXPECT_EQ(layer->m_DefaultWeight, 0.75f);
    EXPECT_TRUE(layer->m_IKPass);
}
} // namespace

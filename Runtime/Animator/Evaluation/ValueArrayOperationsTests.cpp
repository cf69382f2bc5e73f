/*
 * Checks how value arrays, masks and weights are created, copied, masked and blended, using small
 * hand-computed inputs. MakeConstant describes the values by type and id, and the records are
 * sized from that description, so a test builds its constant first. BlendFixture does this for the
 * blending tests with one value per kind, which is why they read element 0. A full weighted blend
 * has a fixed order: ValueArrayAccumulate once per input, sharing one accumulator, one sums record
 * and one started mask, then ValueArrayFinishBlend. ValueArrayBlendLayer needs no finishing call,
 * but successive layers share its output and untouched mask.
 */
#include "Runtime/Animator/Evaluation/EvaluationForTests.h"
#include "Runtime/Animator/Evaluation/ValueArrayOperations.h"
#include "Runtime/Animator/Math/Float4Math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <type_traits>
#include <vector>

using namespace animator;
using namespace animator::testing;

namespace
{
// A constant of (type, id) values, indices numbered per storage.
ValueArrayConstant* MakeConstant(CountingAllocator& heap, std::initializer_list<std::pair<uint32_t, uint32_t>> values)
{
    // The type passed at creation does not matter here, because the loop below overwrites it for
    // each value.
    ValueArrayConstant* c = CreateValueArrayConstant(kLastType, uint32_t(values.size()), heap);
    uint32_t counts[16] = {};
    uint32_t i = 0;
    for (const auto& [type, id] : values)
    {
        ValueConstant& v = c->m_ValueArray[i++];
        v.m_Type = type;
        v.m_ID = id;
        // Triggers live in the bool storage, so both types draw from one counter: bool, trigger,
        // float get the indices 0, 1, 0.
        const uint32_t storage = type == kTriggerType ? uint32_t(kBoolType) : type;
        // The bound keeps a type of 16 or more from running past counts; such a value gets index
        // 0.
        v.m_Index = storage < 16 ? counts[storage]++ : 0;
    }
    return c;
}

// One value per blended kind: position, quaternion, scale, float, int.
struct BlendFixture
{
    CountingAllocator heap;
    ValueArrayConstant* constant =
        MakeConstant(heap, {{kPositionType, 1}, {kQuaternionType, 2}, {kScaleType, 3}, {kFloatType, 4}, {kIntType, 5}});
    // Each call makes a new array holding the defaults, so the inputs, accumulator and output of a
    // test never share storage.
    ValueArray* Values() { return CreateValueArray(*constant, heap); }
    ValueArrayMask* Mask(bool flag)
    {
        // Mask entries are set explicitly to the flag, all on or all off; a test then changes
        // single entries where it needs a mixed mask.
        ValueArrayMask* m = CreateValueArrayMask(*constant, heap);
        SetValueArrayMask(*m, flag);
        return m;
    }
};

// A rotation about y, built from the half angle: YawQuat(0.8) is (0, sin 0.4, 0, cos 0.4).
// Rotations about one axis compose by adding their angles, which lets the tests state expected
// products as another YawQuat.
float4 YawQuat(float angle)
{
    return {0.0f, std::sin(angle / 2), 0.0f, std::cos(angle / 2)};
}

// Compares component by component, so q and -q count as different although they are the same
// rotation. Callers therefore also pin the sign of the result.
void ExpectQuatNear(const float4& a, const float4& b, float tolerance)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
    EXPECT_NEAR(a.w, b.w, tolerance);
}

// The lookup is by id alone: with ids 9, 7, 7 the answer for 7 is index 1, although the two
// matches differ in type. A null constant and an empty one both answer -1.
TEST(ValueArrays, FindValueIndexGivesTheFirstMatchOrMinusOne)
{
    CountingAllocator heap;
    EXPECT_EQ(ValueArrayConstant::FindValueIndex(nullptr, 7), -1);
    ValueArrayConstant* empty = CreateValueArrayConstant(kFloatType, 0, heap);
    EXPECT_EQ(ValueArrayConstant::FindValueIndex(empty, 0), -1);
    ValueArrayConstant* c = MakeConstant(heap, {{kFloatType, 9}, {kIntType, 7}, {kFloatType, 7}});
    EXPECT_EQ(ValueArrayConstant::FindValueIndex(c, 7), 1);
    EXPECT_EQ(ValueArrayConstant::FindValueIndex(c, 8), -1);
    // A clone of two values keeps the leading ones, ids 9 and 7, so the match stays at index 1.
    ValueArrayConstant* clone = CloneValueArrayConstant(*c, 2, heap);
    EXPECT_EQ(clone->m_Count, 2u);
    EXPECT_EQ(ValueArrayConstant::FindValueIndex(clone, 7), 1);
    ValueArrayConstant* tooMany = CloneValueArrayConstant(*c, 50, heap);
    EXPECT_EQ(tooMany->m_Count, 3u) << "never past the source's values";
    for (ValueArrayConstant* x : {empty, c, clone, tooMany})
        DestroyValueArrayConstant(x, heap);
    EXPECT_EQ(heap.Held(), 0u);
}

// Counts come from the types: bool and trigger together give 2, while types 2 and 5 add to none of
// the counts checked here.
TEST(ValueArrays, CreationCountsPerStorageAndSetsIdentityDefaults)
{
    CountingAllocator heap;
    ValueArrayConstant* c = MakeConstant(heap, {{kBoolType, 1},
                                                {kTriggerType, 2},
                                                {kFloatType, 3},
                                                {2, 4},
                                                {kScaleType, 5},
                                                {kPositionType, 6},
                                                {5, 7},
                                                {kIntType, 8}});
    ValueArray* v = CreateValueArray(*c, heap);
    EXPECT_EQ(v->m_BoolCount, 2u);
    EXPECT_EQ(v->m_IntCount, 1u);
    EXPECT_EQ(v->m_FloatCount, 1u);
    EXPECT_EQ(v->m_PositionCount, 1u);
    EXPECT_EQ(v->m_QuaternionCount, 0u);
    // A storage without values has a null pointer as well as a zero count, so code must look at
    // the count before it reads an element.
    EXPECT_EQ(v->m_QuaternionValues.Get(), nullptr);
    // Scales start at one and quaternions at (0, 0, 0, 1), so an array that nobody has written
    // already means "no change" for both.
    EXPECT_EQ(v->m_ScaleValues[0], float4(1, 1, 1, 1));
    ValueArrayConstant* q = MakeConstant(heap, {{kQuaternionType, 1}});
    ValueArray* qv = CreateValueArray(*q, heap);
    EXPECT_EQ(qv->m_QuaternionValues[0], float4(0, 0, 0, 1));

    // Masks leave out bools and triggers, so a constant made only of those gives a mask with every
    // count zero.
    ValueArrayConstant* bools = MakeConstant(heap, {{kBoolType, 1}, {kTriggerType, 2}});
    ValueArrayMask* m = CreateValueArrayMask(*bools, heap);
    EXPECT_EQ(m->m_BoolCount + m->m_IntCount + m->m_FloatCount + m->m_PositionCount + m->m_QuaternionCount +
                  m->m_ScaleCount,
              0u);
    ValueArrayWeight* w = CreateValueArrayWeight(*c, heap);
    // Weights leave out bools as masks do, and they start at zero because accumulation adds to
    // them.
    EXPECT_EQ(w->m_BoolCount, 0u);
    EXPECT_EQ(w->m_FloatValues[0], 0.0f);
    SetValueArrayWeight(*w, 0.5f);
    EXPECT_EQ(w->m_ScaleValues[0], 0.5f);

    DestroyValueArray(v, heap);
    DestroyValueArray(qv, heap);
    // Destroying null is allowed for arrays and masks alike.
    DestroyValueArray(nullptr, heap);
    DestroyValueArrayMask(m, heap);
    DestroyValueArrayMask(w, heap);
    // The cast names the record kind, since the same function name also takes weights and a bare
    // nullptr would not say which is meant.
    DestroyValueArrayMask(static_cast<ValueArrayMask*>(nullptr), heap);
    for (ValueArrayConstant* x : {c, q, bools})
        DestroyValueArrayConstant(x, heap);
    EXPECT_EQ(heap.Held(), 0u);
    // The allocator keeps the alignment of each request; only these four values may occur.
    for (size_t a : heap.m_Alignments)
        EXPECT_TRUE(a == 1 || a == 4 || a == 8 || a == 16);
}

// The typed arrays of a record as (start, bytes, alignment), in slot order.
template <class Record> std::vector<std::tuple<const uint8_t*, size_t, size_t>> RecordArrays(const Record& r)
{
    std::vector<std::tuple<const uint8_t*, size_t, size_t>> arrays;
    // The slot's pointer type gives the element size and alignment, so one lambda serves value
    // arrays, masks and weights, whose elements differ.
    auto add = [&](const auto& slot, uint32_t count)
    {
        using Element = std::remove_pointer_t<decltype(slot.Get())>;
        // Empty arrays are left out, so the length of the result is the number of storages in use.
        // Three floats give 12 bytes at alignment 4; an element aligned above 4 is expected at a
        // 16-byte boundary.
        if (count > 0)
            arrays.emplace_back(reinterpret_cast<const uint8_t*>(slot.Get()), sizeof(Element) * count,
                                alignof(Element) > 4 ? 16 : alignof(Element));
    };
    add(r.m_BoolValues, r.m_BoolCount);
    add(r.m_IntValues, r.m_IntCount);
    add(r.m_FloatValues, r.m_FloatCount);
    add(r.m_PositionValues, r.m_PositionCount);
    add(r.m_QuaternionValues, r.m_QuaternionCount);
    add(r.m_ScaleValues, r.m_ScaleCount);
    return arrays;
}

// Each array lies after the record, at its alignment, apart from the others.
template <class Record> void ExpectOneBlock(const Record& r, size_t arrayCount)
{
    const auto arrays = RecordArrays(r);
    ASSERT_EQ(arrays.size(), arrayCount);
    // The walk starts just past the record and moves end behind each array in turn. This also
    // demands that the arrays lie in slot order, because an array placed earlier than its
    // predecessor would fail the comparison.
    const uint8_t* end = reinterpret_cast<const uint8_t*>(&r) + sizeof(Record);
    for (const auto& [start, bytes, alignment] : arrays)
    {
        // Gaps are allowed, since padding is needed: three bools after a 96-byte ValueArray end at
        // offset 99, and the ints can start at 100 at the earliest.
        EXPECT_GE(start, end) << "an array overlaps the record or the array before it";
        EXPECT_EQ(reinterpret_cast<uintptr_t>(start) % alignment, 0u);
        end = start + bytes;
    }
}

// The constant gives 3 bools (one a trigger), 1 int, 3 floats, 1 position, 2 quaternions and 1
// scale. All six storages are thus in use, and the odd counts force padding between arrays.
TEST(ValueArrays, ARecordIsOneAllocationHoldingItsArraysApart)
{
    CountingAllocator heap;
    // Every storage, with counts that leave the small types unaligned.
    ValueArrayConstant* c = MakeConstant(heap, {{kBoolType, 1},
                                                {kTriggerType, 2},
                                                {kBoolType, 3},
                                                {kIntType, 4},
                                                {kFloatType, 5},
                                                {kFloatType, 6},
                                                {kFloatType, 7},
                                                {kPositionType, 8},
                                                {kQuaternionType, 9},
                                                {kQuaternionType, 10},
                                                {kScaleType, 11}});
    // Taken after the constant exists, so the difference counts only the three records made next.
    const size_t before = heap.Held();
    ValueArray* v = CreateValueArray(*c, heap);
    ValueArrayMask* m = CreateValueArrayMask(*c, heap);
    ValueArrayWeight* w = CreateValueArrayWeight(*c, heap);
    EXPECT_EQ(heap.Held(), before + 3);
    ExpectOneBlock(*v, 6);
    // Masks and weights have five arrays rather than six, as they hold no bools.
    ExpectOneBlock(*m, 5);
    ExpectOneBlock(*w, 5);
    // Writes through one array leave every other as it was made.
    SetValueArrayMask(*m, true);
    SetValueArrayWeight(*w, 2.0f);
    for (uint32_t i = 0; i < v->m_FloatCount; ++i)
        v->m_FloatValues[i] = 7.0f;
    for (uint32_t i = 0; i < v->m_BoolCount; ++i)
        v->m_BoolValues[i] = true;
    // Only floats and bools of v were written, so its other arrays must still show their defaults.
    // An overlap in the block would show up here as a changed neighbour.
    EXPECT_EQ(v->m_IntValues[0], 0);
    EXPECT_EQ(v->m_PositionValues[0], float4(0, 0, 0, 0));
    EXPECT_EQ(v->m_QuaternionValues[1], float4(0, 0, 0, 1));
    EXPECT_EQ(v->m_ScaleValues[0], float4(1, 1, 1, 1));
    EXPECT_EQ(m->m_ScaleValues[0], 1u);
    // A weight is a float for each kind of value, ints included, whereas a mask entry is an
    // integer flag.
    EXPECT_EQ(w->m_IntValues[0], 2.0f);
    DestroyValueArray(v, heap);
    DestroyValueArrayMask(m, heap);
    DestroyValueArrayMask(w, heap);
    EXPECT_EQ(heap.Held(), before);
    DestroyValueArrayConstant(c, heap);
}

TEST(ValueArrays, CopiesTakeTheSmallerCountAndMapsCopyMatchingTypesOnly)
{
    CountingAllocator heap;
    ValueArrayConstant* big = MakeConstant(heap, {{kFloatType, 1}, {kFloatType, 2}, {kFloatType, 3}});
    ValueArrayConstant* small = MakeConstant(heap, {{kFloatType, 1}});
    ValueArray* a = CreateValueArray(*big, heap);
    ValueArray* b = CreateValueArray(*small, heap);
    a->m_FloatValues[0] = 4.0f;
    a->m_FloatValues[1] = 5.0f;
    // Source comes first, destination second. The source has three floats and the destination one,
    // so only 4.0 is copied.
    ValueArrayCopy(*a, *b);
    EXPECT_EQ(b->m_FloatValues[0], 4.0f);

    // Source: trigger, type 2, float, position; destination in another order.
    ValueArrayConstant* sc = MakeConstant(heap, {{kTriggerType, 1}, {2, 2}, {kFloatType, 3}, {kPositionType, 4}});
    ValueArrayConstant* dc = MakeConstant(heap, {{kPositionType, 4}, {kFloatType, 3}, {2, 2}, {kTriggerType, 1}});
    ValueArray* s = CreateValueArray(*sc, heap);
    ValueArray* d = CreateValueArray(*dc, heap);
    s->m_BoolValues[0] = true;
    s->m_FloatValues[0] = 2.5f;
    s->m_PositionValues[0] = {1, 2, 3, 0};
    // Entry i says where source value i goes. Source 0, a trigger, goes to destination 3; source
    // 2, the float, to 1; source 3, the position, to 0.
    const int32_t sourceMap[] = {3, 2, 1, 0};
    CopyValuesBySourceMap(*sc, *s, *dc, *d, sourceMap);
    EXPECT_TRUE(d->m_BoolValues[0]) << "a trigger copies through the bool storage";
    EXPECT_EQ(d->m_FloatValues[0], 2.5f);
    EXPECT_EQ(d->m_PositionValues[0], float4(1, 2, 3, 0));

    ValueArray* back = CreateValueArray(*sc, heap);
    // This map is read the other way round: entry i names the source for destination value i. The
    // trigger takes source 3, also a trigger, and is copied. The float is given source 2 and the
    // position source 1, whose types differ from theirs, so both keep their zeros; -1 means no
    // source.
    const int32_t destinationMap[] = {3, -1, 2, 1};
    CopyValuesByDestinationMap(*dc, *d, *sc, *back, destinationMap);
    EXPECT_TRUE(back->m_BoolValues[0]);
    EXPECT_EQ(back->m_FloatValues[0], 0.0f) << "entry 1 maps to none";
    EXPECT_EQ(back->m_PositionValues[0], float4(0, 0, 0, 0)) << "type 2 and 6 differ";

    // Stored indices past the arrays, or map entries past the values, are
    // skipped.
    ValueArrayConstant* bad = MakeConstant(heap, {{kFloatType, 3}});
    // The array made from this constant has one float, so index 40 is far outside it.
    bad->m_ValueArray[0].m_Index = 40;
    EXPECT_FALSE(ValueArrayConstantIndicesFit(*bad));
    EXPECT_TRUE(ValueArrayConstantIndicesFit(*sc));
    // Destination value 1 is a float too, so the types agree and only the bad stored index can
    // stop the copy; the earlier 2.5 must survive.
    const int32_t toFloat[] = {1};
    ValueArray* badValues = CreateValueArray(*bad, heap);
    CopyValuesBySourceMap(*bad, *badValues, *dc, *d, toFloat);
    EXPECT_EQ(d->m_FloatValues[0], 2.5f);
    // Both constants have four values, so 0 to 3 are valid. The entries cover far past the end, a
    // negative number other than -1, and 4, the first index that is too large.
    const int32_t pastEnd[] = {9, 70, -5, 4};
    CopyValuesBySourceMap(*sc, *s, *dc, *d, pastEnd);
    CopyValuesByDestinationMap(*sc, *s, *dc, *d, pastEnd);
}

TEST(ValueArrays, MaskOperationsAndMaskedCopy)
{
    BlendFixture f;
    ValueArrayMask* a = f.Mask(true);
    ValueArrayMask* b = f.Mask(false);
    b->m_FloatValues[0] = 1;
    // The result goes into the first mask. It began all set and the second has only the float set,
    // so only the float remains.
    AndValueArrayMask(*a, *b);
    EXPECT_EQ(a->m_FloatValues[0], 1);
    EXPECT_EQ(a->m_IntValues[0], 0);
    // Inverting swaps the picture: the float is now off and the other kinds are on. The masked
    // copy further down relies on this state.
    InvertValueArrayMask(*a);
    EXPECT_EQ(a->m_FloatValues[0], 0);
    EXPECT_EQ(a->m_PositionValues[0], 1);
    // The destination is the first argument here, unlike ValueArrayCopy, where the source is. The
    // quaternion entry of b was 0 and takes the 1 from a.
    CopyValueArrayMask(*b, *a);
    EXPECT_EQ(b->m_QuaternionValues[0], 1);
    ValueArray* s = f.Values();
    ValueArray* d = f.Values();
    s->m_FloatValues[0] = 3.0f;
    s->m_IntValues[0] = 8;
    s->m_PositionValues[0] = {1, 1, 1, 0};
    // The mask has everything but the float on, so the int 8 and the position arrive while the
    // float keeps its default 0.
    ValueArrayMaskedCopy(*s, *d, *a);
    EXPECT_EQ(d->m_FloatValues[0], 0.0f);
    EXPECT_EQ(d->m_IntValues[0], 8);
    EXPECT_EQ(d->m_PositionValues[0], float4(1, 1, 1, 0));

    // Masks hold no bools: a masked copy moves them only when asked.
    ValueArrayConstant* withBool = CreateValueArrayConstant(kBoolType, 1, f.heap);
    ValueArray* sb = CreateValueArray(*withBool, f.heap);
    ValueArray* db = CreateValueArray(*withBool, f.heap);
    ValueArrayMask* boolMask = CreateValueArrayMask(*withBool, f.heap);
    sb->m_BoolValues[0] = true;
    ValueArrayMaskedCopy(*sb, *db, *boolMask);
    EXPECT_FALSE(db->m_BoolValues[0]);
    // The last argument asks for the bools. Without it, the call above left the destination false
    // even though the source was true.
    ValueArrayMaskedCopy(*sb, *db, *boolMask, true);
    EXPECT_TRUE(db->m_BoolValues[0]);
}

// Two inputs carry the ints 10 and 20 with weights w0 and w1; expected is the int that must
// remain.
struct IntTieCase
{
    float w0, w1;
    int32_t expected;
};

TEST(ValueArrayBlending, TheHeaviestIntWinsAndTiesKeepTheFirst)
{
    // A later int needs a strictly greater weight to win, so 0.3 against 0.3 keeps 10. In the last
    // case the first input is taken even at weight 0: the result is 10, not the accumulator's
    // default 0.
    const IntTieCase cases[] = {{0.3f, 0.3f, 10}, {0.3f, 0.5f, 20}, {0.5f, 0.3f, 10}, {0.0f, 0.0f, 10}};
    for (const IntTieCase& c : cases)
    {
        // A new fixture per case gives zero sums and a clear started mask; leftovers from the
        // previous case would decide the winner.
        BlendFixture f;
        ValueArray* acc = f.Values();
        ValueArrayWeight* sums = CreateValueArrayWeight(*f.constant, f.heap);
        ValueArrayMask* started = f.Mask(false);
        ValueArrayMask* all = f.Mask(true);
        ValueArray* in0 = f.Values();
        ValueArray* in1 = f.Values();
        in0->m_IntValues[0] = 10;
        in1->m_IntValues[0] = 20;
        ValueArrayAccumulate(*acc, *sums, *started, *in0, *all, c.w0);
        ValueArrayAccumulate(*acc, *sums, *started, *in1, *all, c.w1);
        EXPECT_EQ(acc->m_IntValues[0], c.expected) << c.w0 << " " << c.w1;
    }
}

// Added as they are, 0.5 q and 0.5 (-q) cancel to zero, which cannot be normalised. Accumulation
// has to bring the second input to the sign of the first, and the result then equals q, sign
// included.
TEST(ValueArrayBlending, OppositeHemisphereQuaternionsAddAsOneRotation)
{
    BlendFixture f;
    ValueArray* acc = f.Values();
    ValueArrayWeight* sums = CreateValueArrayWeight(*f.constant, f.heap);
    ValueArrayMask* started = f.Mask(false);
    ValueArrayMask* all = f.Mask(true);
    ValueArray* a = f.Values();
    ValueArray* b = f.Values();
    const float4 q = YawQuat(1.2f);
    a->m_QuaternionValues[0] = q;
    b->m_QuaternionValues[0] = -q;
    ValueArrayAccumulate(*acc, *sums, *started, *a, *all, 0.5f);
    ValueArrayAccumulate(*acc, *sums, *started, *b, *all, 0.5f);
    ValueArrayFinishBlend(*acc, *all, *sums, nullptr);
    ExpectQuatNear(acc->m_QuaternionValues[0], q, 1e-4f);
}

TEST(ValueArrayBlending, AnUnmaskedInputChangesNothingAndShortSumsTakeTheDefaults)
{
    BlendFixture f;
    ValueArray* acc = f.Values();
    ValueArrayWeight* sums = CreateValueArrayWeight(*f.constant, f.heap);
    ValueArrayMask* started = f.Mask(false);
    ValueArrayMask* none = f.Mask(false);
    ValueArrayMask* all = f.Mask(true);
    ValueArray* in = f.Values();
    in->m_FloatValues[0] = 4.0f;
    in->m_PositionValues[0] = {4, 0, 0, 0};
    in->m_QuaternionValues[0] = YawQuat(1.0f);
    // With the mask off, neither the started flag nor the sum may move; otherwise the next input
    // would not count as the first.
    ValueArrayAccumulate(*acc, *sums, *started, *in, *none, 0.25f);
    EXPECT_EQ(started->m_FloatValues[0], 0);
    EXPECT_EQ(sums->m_FloatValues[0], 0.0f);
    ValueArrayAccumulate(*acc, *sums, *started, *in, *all, 0.25f);
    EXPECT_EQ(sums->m_FloatValues[0], 0.25f);
    ValueArray* defaults = f.Values();
    defaults->m_FloatValues[0] = 2.0f;
    defaults->m_PositionValues[0] = {0, 8, 0, 0};
    // The sum is 0.25, so the defaults fill the missing 0.75. The float becomes 0.25 * 4 + 0.75 *
    // 2 = 2.5, and the position takes x = 0.25 * 4 = 1 and y = 0.75 * 8 = 6.
    ValueArrayFinishBlend(*acc, *all, *sums, defaults);
    EXPECT_FLOAT_EQ(acc->m_FloatValues[0], 0.25f * 4.0f + 0.75f * 2.0f);
    EXPECT_EQ(acc->m_PositionValues[0], float4(1, 6, 0, 0));
    // A quarter of the input rotation and three quarters of the identity.
    const float4 expected = NormalizeQuaternionFast(0.25f * YawQuat(1.0f) + 0.75f * float4(0, 0, 0, 1));
    ExpectQuatNear(acc->m_QuaternionValues[0], expected, 1e-6f);
    // Null defaults still normalise.
    ValueArray* acc2 = f.Values();
    // The sums carry on from the blend above, but the new started mask makes this input the first
    // one for acc2.
    ValueArrayMask* started2 = f.Mask(false);
    ValueArrayAccumulate(*acc2, *sums, *started2, *in, *all, 0.25f);
    ValueArrayFinishBlend(*acc2, *all, *sums, nullptr);
    EXPECT_NEAR(Dot4(acc2->m_QuaternionValues[0], acc2->m_QuaternionValues[0]), 1.0f, 1e-5f);
}

struct LayerCase
{
    float weight;
    int32_t expectedInt;
};

TEST(ValueArrayBlending, LayerWeightsPickIntsAndBlendAgainstBaseThenOutput)
{
    // The layer's int is taken only above one half: at exactly 0.5 the base's 1 stays, at 0.51 the
    // layer's 2 wins.
    for (const LayerCase& c : {LayerCase{0.5f, 1}, LayerCase{0.51f, 2}, LayerCase{1.0f, 2}, LayerCase{0.0f, 1}})
    {
        BlendFixture f;
        ValueArray* base = f.Values();
        ValueArray* layer = f.Values();
        ValueArray* out = f.Values();
        ValueArrayMask* all = f.Mask(true);
        // Starts all set. A set entry tells the blend that no layer has written this value yet, so
        // the base is the partner; the blend clears the entry.
        ValueArrayMask* untouched = f.Mask(true);
        base->m_IntValues[0] = 1;
        layer->m_IntValues[0] = 2;
        ValueArrayBlendLayer(*base, *layer, *all, c.weight, false, *out, *untouched);
        EXPECT_EQ(out->m_IntValues[0], c.expectedInt) << c.weight;
        // Holds for weight 0 as well: the layer adds nothing, yet the base value is written and
        // the entry cleared.
        EXPECT_EQ(untouched->m_IntValues[0], 0);
    }
    BlendFixture f;
    ValueArray* base = f.Values();
    ValueArray* layer = f.Values();
    ValueArray* out = f.Values();
    ValueArrayMask* all = f.Mask(true);
    ValueArrayMask* untouched = f.Mask(true);
    base->m_FloatValues[0] = 10.0f;
    // A value that would show if the first layer read the output by mistake: the result would be
    // -40 instead of 15.
    out->m_FloatValues[0] = -100.0f;
    layer->m_FloatValues[0] = 20.0f;
    const float4 unnormalised{0.0f, 0.5f, 0.0f, 0.5f};
    layer->m_QuaternionValues[0] = unnormalised;
    ValueArrayBlendLayer(*base, *layer, *all, 0.5f, false, *out, *untouched);
    EXPECT_FLOAT_EQ(out->m_FloatValues[0], 15.0f) << "the first layer blends against the base";
    // The entry is now clear, so the partner is the 15 in the output, and halfway to 20 gives
    // 17.5.
    ValueArrayBlendLayer(*base, *layer, *all, 0.5f, false, *out, *untouched);
    EXPECT_FLOAT_EQ(out->m_FloatValues[0], 17.5f) << "later layers blend against the output";
    ValueArrayBlendLayer(*base, *layer, *all, 1.0f, false, *out, *untouched);
    EXPECT_EQ(out->m_QuaternionValues[0], unnormalised) << "weight 1 copies without normalising";
    // Just below 1 the blend path runs and normalises, in contrast to the exact copy at weight 1.
    ValueArrayBlendLayer(*base, *layer, *all, 0.999f, false, *out, *untouched);
    EXPECT_NEAR(Dot4(out->m_QuaternionValues[0], out->m_QuaternionValues[0]), 1.0f, 1e-4f);
    // Additive: base + x v, and base times the weighted rotation.
    ValueArrayMask* fresh = f.Mask(true);
    layer->m_QuaternionValues[0] = YawQuat(0.8f);
    ValueArrayBlendLayer(*base, *layer, *all, 0.5f, true, *out, *fresh);
    EXPECT_FLOAT_EQ(out->m_FloatValues[0], 20.0f);
    // The weight scales x, y and z of the layer's rotation and leaves w alone before normalising;
    // the base rotation is the identity and drops out.
    ExpectQuatNear(out->m_QuaternionValues[0], NormalizeQuaternionFast({0, 0.5f * std::sin(0.4f), 0, std::cos(0.4f)}),
                   1e-6f);
}

TEST(ValueArrayBlending, SubtractThenAddTheWeightedDifferenceRestoresTheValues)
{
    BlendFixture f;
    ValueArrayMask* all = f.Mask(true);
    ValueArray* reference = f.Values();
    ValueArray* pose = f.Values();
    reference->m_PositionValues[0] = {1, 2, 3, 0};
    reference->m_QuaternionValues[0] = YawQuat(0.3f);
    reference->m_FloatValues[0] = 1.5f;
    pose->m_PositionValues[0] = {4, 4, 4, 0};
    pose->m_QuaternionValues[0] = YawQuat(1.1f);
    pose->m_FloatValues[0] = 2.0f;
    pose->m_IntValues[0] = 6;
    // The second array is changed in place to pose minus reference: the position to (3, 2, 1), the
    // yaw from 1.1 to 0.8, the float to 0.5. The int is left at 6.
    ValueArraySubtract(*reference, *pose, *all);
    EXPECT_EQ(pose->m_PositionValues[0], float4(3, 2, 1, 0));
    ExpectQuatNear(pose->m_QuaternionValues[0], YawQuat(0.8f), 1e-5f);
    EXPECT_EQ(pose->m_IntValues[0], 6);
    // output (the reference) + (pose - identity) at weight 1 gives the pose back.
    ValueArray* identity = f.Values();
    identity->m_PositionValues[0] = {0, 0, 0, 0};
    identity->m_FloatValues[0] = 0.0f;
    // The third array is both starting point and result, so reference is overwritten. Its yaw goes
    // 0.3 + 0.8 = 1.1 and its float 1.5 + 0.5 = 2.
    ValueArrayAddWeightedDifference(*pose, *identity, *reference, 1.0f, *all);
    EXPECT_EQ(reference->m_PositionValues[0], float4(4, 4, 4, 0));
    ExpectQuatNear(reference->m_QuaternionValues[0], YawQuat(1.1f), 1e-5f);
    EXPECT_FLOAT_EQ(reference->m_FloatValues[0], 2.0f);
}
} // namespace

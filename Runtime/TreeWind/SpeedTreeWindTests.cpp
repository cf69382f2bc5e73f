/*
 * Checks two sides of a tree's wind: the bytes a wind asset is stored as, and the values the wind
 * simulation gives over time. The asset tests fill an asset, write it to bytes and compare
 * offsets, or read the bytes back through the native, byte-swapping or tolerant reader into a
 * second asset. They also follow the wind's registration with the shared manager. The simulation
 * tests use a bare wind object: they set parameters and a target, advance it to absolute times and
 * compare its state or its shader values. Order matters there, since a transition starts at the
 * time of the last advance and the first advance moves no phases.
 */
#include "Runtime/TreeWind/SpeedTreeWind.h"
#include "Runtime/TreeWind/SpeedTreeLocalWindManager.h"
#include "Runtime/TreeWind/SpeedTreeWindAsset.h"

#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/ProducedObjectsForTests.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace
{
// Returns a reference, so a row can assign to its field in whichever wind it is given.
typedef std::function<float&(SpeedTreeWind&)> FieldOf;

// Where each parameter stands in the stored bytes after the name, from the
// stored form's table.
struct OffsetRow
{
    // Counted in bytes from the end of the padded name, not from the start of the record.
    int offset;
    FieldOf field;
};

// Samples fields at block starts, block ends and a few points between, so a missing, extra or
// swapped field shifts at least one row. A change to the parameter layout has to be carried into
// these offsets.
const std::vector<OffsetRow>& OffsetTable()
{
    // Curves have ten points of 4 bytes. Oscillation[1][3] is the 14th float of its block, so it
    // stands at 16 + 4 * 13 = 68, and the last point, [9][9], at 16 + 4 * 99 = 412. A branch level
    // takes 132 bytes (504 to 636) and a leaf group 224 (768 to 992). The last parameter, at 1328,
    // ends at 1332 = 333 * 4.
    static const std::vector<OffsetRow> rows = {
        {0, [](SpeedTreeWind& w) -> float& { return w.GetParams().m_fStrengthResponse; }},
        {4, [](SpeedTreeWind& w) -> float& { return w.GetParams().m_fDirectionResponse; }},
        {8, [](SpeedTreeWind& w) -> float& { return w.GetParams().m_fAnchorOffset; }},
        {12, [](SpeedTreeWind& w) -> float& { return w.GetParams().m_fAnchorDistanceScale; }},
        {16, [](SpeedTreeWind& w) -> float& { return w.GetParams().m_afOscillation[0][0]; }},
        {16 + 4 * 13, [](SpeedTreeWind& w) -> float& { return w.GetParams().m_afOscillation[1][3]; }},
        {412, [](SpeedTreeWind& w) -> float& { return w.GetParams().m_afOscillation[9][9]; }},
        {416, [](SpeedTreeWind& w) -> float& { return w.GetParams().m_fGlobalHeight; }},
        {420, [](SpeedTreeWind& w) -> float& { return w.GetParams().m_fGlobalHeightExponent; }},
        {424, [](SpeedTreeWind& w) -> float& { return w.GetParams().m_afGlobalDistance[0]; }},
        {460, [](SpeedTreeWind& w) -> float& { return w.GetParams().m_afGlobalDistance[9]; }},
        {464, [](SpeedTreeWind& w) -> float& { return w.GetParams().m_afGlobalDirectionAdherence[0]; }},
        {504, [](SpeedTreeWind& w) -> float& { return w.GetParams().BranchLevel1.m_afDistance[0]; }},
        {544, [](SpeedTreeWind& w) -> float& { return w.GetParams().BranchLevel1.m_afDirectionAdherence[0]; }},
        {584, [](SpeedTreeWind& w) -> float& { return w.GetParams().BranchLevel1.m_afWhip[0]; }},
        {624, [](SpeedTreeWind& w) -> float& { return w.GetParams().BranchLevel1.m_fTurbulence; }},
        {632, [](SpeedTreeWind& w) -> float& { return w.GetParams().BranchLevel1.m_fTwitchFreqScale; }},
        {636, [](SpeedTreeWind& w) -> float& { return w.GetParams().BranchLevel2.m_afDistance[0]; }},
        {764, [](SpeedTreeWind& w) -> float& { return w.GetParams().BranchLevel2.m_fTwitchFreqScale; }},
        {768, [](SpeedTreeWind& w) -> float& { return w.GetParams().LeafGroup1.m_afRippleDistance[0]; }},
        {808, [](SpeedTreeWind& w) -> float& { return w.GetParams().LeafGroup1.m_afTumbleFlip[0]; }},
        {928, [](SpeedTreeWind& w) -> float& { return w.GetParams().LeafGroup1.m_afTwitchThrow[0]; }},
        {968, [](SpeedTreeWind& w) -> float& { return w.GetParams().LeafGroup1.m_fTwitchSharpness; }},
        {988, [](SpeedTreeWind& w) -> float& { return w.GetParams().LeafGroup1.m_fLeewardScalar; }},
        {992, [](SpeedTreeWind& w) -> float& { return w.GetParams().LeafGroup2.m_afRippleDistance[0]; }},
        {1212, [](SpeedTreeWind& w) -> float& { return w.GetParams().LeafGroup2.m_fLeewardScalar; }},
        {1216, [](SpeedTreeWind& w) -> float& { return w.GetParams().m_afFrondRippleDistance[0]; }},
        {1256, [](SpeedTreeWind& w) -> float& { return w.GetParams().m_fFrondRippleTile; }},
        {1260, [](SpeedTreeWind& w) -> float& { return w.GetParams().m_fFrondRippleLightingScalar; }},
        {1264, [](SpeedTreeWind& w) -> float& { return w.GetParams().m_fRollingNoiseSize; }},
        {1284, [](SpeedTreeWind& w) -> float& { return w.GetParams().m_fRollingBranchFieldMin; }},
        {1296, [](SpeedTreeWind& w) -> float& { return w.GetParams().m_fRollingLeafRippleMin; }},
        {1304, [](SpeedTreeWind& w) -> float& { return w.GetParams().m_fGustFrequency; }},
        {1328, [](SpeedTreeWind& w) -> float& { return w.GetParams().m_fGustFallScalar; }},
    };
    return rows;
}

// The name's stored form: length, text, padding to 4.
size_t NameBytes(const char* name)
{
    // The + 3 rounds up before the integer division: "Oak Wind" gives (4 + 8 + 3) / 4 * 4 = 12,
    // and an empty name still takes the 4 bytes of its length.
    return (4 + std::strlen(name) + 3) / 4 * 4;
}

float FloatAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    // Copied rather than cast, as a byte buffer holds no float objects and the offset need not be
    // aligned for one. The bounds are the caller's business: offset + 4 must not pass the end of
    // the buffer.
    float f;
    std::memcpy(&f, bytes.data() + offset, 4);
    return f;
}

// A stored asset of an older layout that has nothing but the name.
struct StoredNameOnly
{
    // Differs from the name the reading asset is given, so finding it there afterwards proves that
    // the record was really read.
    QueltStr m_Name = "Calm";
    static const char* GetTypeString() { return "SpeedTreeWindAsset"; }
    static bool MightContainPPtr() { return false; }
    template <class T> void Transfer(T& transfer) { transfer.Transfer(m_Name, "m_Name"); }
};

// Tests take their assets by reference from here and do not delete them.
class SpeedTreeWindAssetTest : public ProducedObjectsTestBase
{
protected:
    // The wind of a new asset is not yet registered with the shared manager. The registration test
    // relies on this, as it counts the shared winds after this call and expects one more after the
    // first awake.
    SpeedTreeWindAsset& MakeAsset(const char* name = "Oak Wind")
    {
        SpeedTreeWindAsset* asset = Make<SpeedTreeWindAsset>();
        asset->SetName(name);
        return *asset;
    }
};
} // namespace

// Each sampled field is given its own offset plus 0.25, so a value found in the wrong place names
// the field it came from. These numbers are exact in a float, which allows plain equality.
TEST_F(SpeedTreeWindAssetTest, StoredFormIs1376UnalignedBytesAtTheTablesOffsets)
{
    SpeedTreeWindAsset& asset = MakeAsset("Oak Wind");
    for (const OffsetRow& row : OffsetTable())
        row.field(asset.GetWind()) = float(row.offset) + 0.25f;
    asset.GetWind().SetBranchAnchor(Vector3f(-1.5f, 2.5f, -3.5f));
    asset.GetWind().SetMaxBranchLevel1Length(7.75f);
    // Sets options 1, 4, 7 and so on. The uneven pattern shows a shift by one or two places, which
    // all-true or all-false flags would hide.
    for (int i = 0; i < kWindOptionCount; ++i)
        asset.GetWind().SetOption(i, i % 3 == 1);

    // With the 12 bytes of the name the record is 1388 bytes long. The size check is an ASSERT
    // because the reads below index the buffer without bounds checks. After the 333 floats come
    // the anchor (12 bytes), the length (4) and one byte for each option from 1348 to 1376.
    const std::vector<uint8_t> bytes = WriteObjectBytes(asset);
    const size_t base = NameBytes("Oak Wind");
    ASSERT_EQ(bytes.size(), base + 1376);
    for (const OffsetRow& row : OffsetTable())
        EXPECT_EQ(FloatAt(bytes, base + size_t(row.offset)), float(row.offset) + 0.25f) << "offset " << row.offset;
    EXPECT_EQ(FloatAt(bytes, base + 1332), -1.5f);
    EXPECT_EQ(FloatAt(bytes, base + 1336), 2.5f);
    EXPECT_EQ(FloatAt(bytes, base + 1340), -3.5f);
    EXPECT_EQ(FloatAt(bytes, base + 1344), 7.75f);
    for (int i = 0; i < kWindOptionCount; ++i)
        EXPECT_EQ(bytes[base + 1348 + size_t(i)], i % 3 == 1 ? 1 : 0) << "option " << i;

    // The byte-swapping writer writes nothing, not even the name.
    EXPECT_TRUE(WriteObjectBytes<true>(asset).empty());
}

// Compares with memcmp instead of ==, because == takes 0.0 and -0.0 as equal and would miss a lost
// sign.
TEST_F(SpeedTreeWindAssetTest, EveryParameterRoundTripsBitForBitInEitherByteOrder)
{
    SpeedTreeWindAsset& asset = MakeAsset();
    // The loop below walks the parameters as one flat float array, which works only while the
    // struct is floats without padding. A new parameter has to change this count and the loop
    // bounds with it.
    static_assert(sizeof(SParams) == 333 * 4, "the parameters are 333 floats");
    float* params = reinterpret_cast<float*>(&asset.GetWind().GetParams());
    for (int i = 0; i < 333; ++i)
    {
        // Odd bit patterns, subnormals and negative zero included; no NaN.
        const uint32_t bits = (uint32_t(i) * 2654435761u) & 0xBF7FFFFFu;
        // The mask clears bits 30 and 23, the highest and lowest bits of the exponent. The
        // exponent therefore never becomes all ones, which rules out infinities as well as NaN.
        // Copying the bytes keeps the pattern exactly as computed.
        std::memcpy(&params[i], &bits, 4);
    }
    asset.GetWind().SetBranchAnchor(Vector3f(1e-40f, -0.0f, 3.0f));
    asset.GetWind().SetOption(kWindOptionRolling, true);
    const std::vector<uint8_t> bytes = WriteObjectBytes(asset);

    SpeedTreeWindAsset& copy = MakeAsset("");
    ReadObjectBytes(bytes, copy);
    EXPECT_STREQ(copy.GetName(), "Oak Wind");
    EXPECT_EQ(std::memcmp(&copy.GetWind().GetParams(), params, sizeof(SParams)), 0);
    const Vector3f anchor = copy.GetWind().GetBranchAnchor();
    const Vector3f original = asset.GetWind().GetBranchAnchor();
    EXPECT_EQ(std::memcmp(&anchor, &original, sizeof anchor), 0);
    EXPECT_TRUE(copy.GetWind().GetOption(kWindOptionRolling));
    // Writing the copy again also covers what is not compared one by one above, such as the other
    // options and the length.
    EXPECT_EQ(WriteObjectBytes(copy), bytes);

    // The byte-swapping reader takes each 4-byte value reversed.
    std::vector<uint8_t> swapped = bytes;
    const size_t base = NameBytes("Oak Wind");
    // Only 4-byte numbers are reversed. Offset 0 is the name's length, 4 to 11 is its text, which
    // has no byte order, and the floats run from 12 up to 1360. The option flags after that are
    // single bytes and stay as they are.
    for (size_t at = 0; at < base + 1348; at += 4)
        if (at >= base || at == 0)
            std::swap(swapped[at], swapped[at + 3]), std::swap(swapped[at + 1], swapped[at + 2]);
    SpeedTreeWindAsset& big = MakeAsset("");
    ReadObjectBytes<true>(swapped, big);
    EXPECT_EQ(std::memcmp(&big.GetWind().GetParams(), params, sizeof(SParams)), 0);
}

// Fields absent from the stored type tree do not count as corruption: the reader takes the name
// and the wind is left at its defaults.
TEST_F(SpeedTreeWindAssetTest, AnAssetStoredWithoutItsWindReadsTheDefaults)
{
    StoredNameOnly stored;
    TypeTree tree;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    BuildStoredForm(stored, tree, bytes);
    SpeedTreeWindAsset& asset = MakeAsset("");
    EXPECT_FALSE(ReadObjectBytesTolerantly(tree, std::vector<uint8_t>(bytes.begin(), bytes.end()), asset).corrupted);
    EXPECT_STREQ(asset.GetName(), "Calm");

    const SpeedTreeWind& w = asset.GetWind();
    const SParams& p = w.GetParams();
    struct Default
    {
        const char* name;
        float actual;
        float expected;
    };
    // Holds the scalar defaults plus single samples of the curves and the anchor. Nothing is
    // computed on the way, so exact equality is right even for values such as 0.3f that a float
    // cannot hold exactly.
    const Default defaults[] = {
        {"m_fStrengthResponse", p.m_fStrengthResponse, 5.0f},
        {"m_fDirectionResponse", p.m_fDirectionResponse, 2.5f},
        {"m_fAnchorOffset", p.m_fAnchorOffset, 0.0f},
        {"m_fAnchorDistanceScale", p.m_fAnchorDistanceScale, 1.0f},
        {"m_fGlobalHeight", p.m_fGlobalHeight, 50.0f},
        {"m_fGlobalHeightExponent", p.m_fGlobalHeightExponent, 2.0f},
        {"BranchLevel1.m_fTurbulence", p.BranchLevel1.m_fTurbulence, 0.3f},
        {"BranchLevel2.m_fTwitch", p.BranchLevel2.m_fTwitch, 0.75f},
        {"BranchLevel2.m_fTwitchFreqScale", p.BranchLevel2.m_fTwitchFreqScale, 0.3f},
        {"LeafGroup1.m_fTwitchSharpness", p.LeafGroup1.m_fTwitchSharpness, 20.0f},
        {"LeafGroup2.m_fRollMaxScale", p.LeafGroup2.m_fRollMaxScale, 1.0f},
        {"LeafGroup2.m_fRollMinScale", p.LeafGroup2.m_fRollMinScale, 1.0f},
        {"LeafGroup1.m_fRollSpeed", p.LeafGroup1.m_fRollSpeed, 0.3f},
        {"LeafGroup2.m_fRollSeparation", p.LeafGroup2.m_fRollSeparation, 0.005f},
        {"LeafGroup1.m_fLeewardScalar", p.LeafGroup1.m_fLeewardScalar, 1.0f},
        {"m_fFrondRippleTile", p.m_fFrondRippleTile, 10.0f},
        {"m_fFrondRippleLightingScalar", p.m_fFrondRippleLightingScalar, 1.0f},
        {"m_fRollingNoiseSize", p.m_fRollingNoiseSize, 0.005f},
        {"m_fRollingNoiseTwist", p.m_fRollingNoiseTwist, 9.0f},
        {"m_fRollingNoiseTurbulence", p.m_fRollingNoiseTurbulence, 32.0f},
        {"m_fRollingNoisePeriod", p.m_fRollingNoisePeriod, 0.4f},
        {"m_fRollingNoiseSpeed", p.m_fRollingNoiseSpeed, 0.05f},
        {"m_fRollingBranchFieldMin", p.m_fRollingBranchFieldMin, 0.5f},
        {"m_fRollingBranchLightingAdjust", p.m_fRollingBranchLightingAdjust, 0.5f},
        {"m_fRollingBranchVerticalOffset", p.m_fRollingBranchVerticalOffset, -0.5f},
        {"m_fRollingLeafRippleMin", p.m_fRollingLeafRippleMin, 0.5f},
        {"m_fRollingLeafTumbleMin", p.m_fRollingLeafTumbleMin, 0.5f},
        {"m_fGustFrequency", p.m_fGustFrequency, 0.0f},
        {"m_fGustStrengthMin", p.m_fGustStrengthMin, 0.5f},
        {"m_fGustStrengthMax", p.m_fGustStrengthMax, 1.0f},
        {"m_fGustDurationMin", p.m_fGustDurationMin, 1.0f},
        {"m_fGustDurationMax", p.m_fGustDurationMax, 4.0f},
        {"m_fGustRiseScalar", p.m_fGustRiseScalar, 1.0f},
        {"m_fGustFallScalar", p.m_fGustFallScalar, 1.0f},
        {"Oscillation9_9", p.m_afOscillation[9][9], 0.0f},
        {"m_afGlobalDistance_5", p.m_afGlobalDistance[5], 0.0f},
        {"BranchWindAnchor1", w.GetBranchAnchor().y, 0.0f},
        {"m_fMaxBranchLevel1Length", w.GetMaxBranchLevel1Length(), 0.0f},
    };
    for (const Default& d : defaults)
        EXPECT_EQ(d.actual, d.expected) << d.name;
    for (int i = 0; i < kWindOptionCount; ++i)
        EXPECT_FALSE(w.GetOption(i)) << SpeedTreeWindOptionName(i);
}

// The first part fixes the stored names, built as curve name, underscore and point. The second
// sends an asset through its own type tree, where the names do the matching.
TEST_F(SpeedTreeWindAssetTest, FieldNamesAndTheTolerantReaderFindEachPointByName)
{
    EXPECT_STREQ(SpeedTreeWindFieldName(SpeedTreeWindArrayField(kWindFieldOscillation0 + 3), 7), "Oscillation3_7");
    EXPECT_STREQ(SpeedTreeWindFieldName(kWindFieldTumbleDirectionAdherence, 9), "m_afTumbleDirectionAdherence_9");
    EXPECT_STREQ(SpeedTreeWindOptionName(0), "GLOBAL_WIND");
    EXPECT_STREQ(SpeedTreeWindOptionName(27), "ROLLING");

    SpeedTreeWindAsset& asset = MakeAsset();
    // Row and point differ, so an exchange of the two indices would put the value at [2][4] and
    // fail the check.
    asset.GetWind().GetParams().m_afOscillation[4][2] = 42.0f;
    asset.GetWind().SetOption(kWindOptionBranchDirectional2, true);
    TypeTree tree;
    BuildObjectTypeTree(asset, tree, 0);
    SpeedTreeWindAsset& copy = MakeAsset("");
    EXPECT_FALSE(ReadObjectBytesTolerantly(tree, WriteObjectBytes(asset), copy).corrupted);
    EXPECT_EQ(copy.GetWind().GetParams().m_afOscillation[4][2], 42.0f);
    EXPECT_TRUE(copy.GetWind().GetOption(kWindOptionBranchDirectional2));
}

// Whatever prefix is kept, the read has to report that the bytes ran out and leave a wind that can
// still be advanced.
TEST_F(SpeedTreeWindAssetTest, TruncatedRecordsRunOutOfBytesAndLeaveAUsableWind)
{
    SpeedTreeWindAsset& asset = MakeAsset();
    asset.GetWind().GetParams().m_afOscillation[0][9] = 3.0f;
    const std::vector<uint8_t> bytes = WriteObjectBytes(asset);
    // A step of 7 shares no factor with 4, so the cuts fall at every position within a 4-byte
    // value as well as between values. The cuts run from 0 to 1386 of the 1388 bytes, so at least
    // two bytes are always missing.
    for (size_t keep = 0; keep < bytes.size(); keep += 7)
    {
        SpeedTreeWindAsset& cut = MakeAsset("");
        // Made anew for each cut, so a message logged by an earlier one cannot satisfy the check.
        LogCapture log;
        EXPECT_TRUE(
            ReadObjectBytesMayEnd(std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(keep)), cut))
            << keep;
        EXPECT_TRUE(log.Contains("Position out of bounds!")) << keep;
        // The two advances make the half-read parameters go through a first step without elapsed
        // time and then a step of one second.
        cut.GetWind().SetFromWindVector(Vector3f(0, 0, 1));
        cut.GetWind().Advance(true, 0.0);
        cut.GetWind().Advance(true, 1.0);
    }
}

TEST_F(SpeedTreeWindAssetTest, ASecondAwakeRegistersTheWindOnceAndCleanUpForgetsIt)
{
    SpeedTreeWindAsset& asset = MakeAsset();
    SpeedTreeLocalWindManager& manager = GetSpeedTreeLocalWindManager();
    // The manager is shared with other code, so the test compares against this count and does not
    // assume that it starts at zero.
    const size_t before = manager.GetSharedWindCount();
    asset.AwakeFromLoad(kAwakeDefault);
    asset.AwakeFromLoad(kDidLoadThreaded);
    EXPECT_EQ(manager.GetSharedWindCount(), before + 1);
    EXPECT_TRUE(manager.IsRegistered(&asset.GetWind()));
    // Registration writes the neutral block.
    EXPECT_EQ(asset.GetWind().GetShaderValues()[kWindGlobal * 4 + 2], 1.0f);
    asset.MainThreadCleanup();
    EXPECT_FALSE(manager.IsRegistered(&asset.GetWind()));
    // A second clean-up finds nothing to remove and has to leave the count alone instead of taking
    // it below the starting value.
    asset.MainThreadCleanup();
    EXPECT_EQ(manager.GetSharedWindCount(), before);
}

// ---- Simulation ----

namespace
{
// Shader values are packed as vectors of four floats, so component c of vector v is at v * 4 + c.
// The pointer leads into the wind's own storage, so it shows the values of the latest advance and
// must not outlive the wind.
const float* Vec(const SpeedTreeWind& w, int vector)
{
    return w.GetShaderValues() + vector * 4;
}
} // namespace

// The expected duration is a factor of the direction response: 1 for opposite directions, 0.75 for
// perpendicular and 0.5 for equal ones, which fits 0.5 + 0.25 * (1 - dot). With a response of 4
// these are 4, 3 and 2 seconds.
TEST(SpeedTreeWindSimulation, DirectionTransitionsLastByTheAngleToTheTarget)
{
    struct Case
    {
        const char* name;
        Vector3f first;  // a target set first, or the current direction
        Vector3f target; // then this one
        float factor;    // of m_fDirectionResponse
    };
    // In the first two cases both calls pass the same vector, and the second changes nothing
    // because it equals the target already set. In the last case the first call moves the target
    // away, as asking for the starting direction (1, 0, 0) would otherwise start no transition.
    const Case cases[] = {
        {"opposite", Vector3f(-1, 0, 0), Vector3f(-1, 0, 0), 1.0f},
        {"perpendicular", Vector3f(0, 0, 1), Vector3f(0, 0, 1), 0.75f},
        // The current direction, after another target was set.
        {"same", Vector3f(0, 0, 1), Vector3f(1, 0, 0), 0.5f},
    };
    for (const Case& c : cases)
    {
        SpeedTreeWind w;
        w.GetParams().m_fDirectionResponse = 4.0f;
        // Puts the clock at 10 before any target is set, so the end time must be counted from the
        // wind's present time and not from zero.
        w.Advance(true, 10.0);
        w.SetDirectionAndStrength(c.first, 0.0f);
        w.SetDirectionAndStrength(c.target, 0.0f);
        EXPECT_EQ(w.GetDirectionTransitionEnd() - 10.0, double(c.factor * 4.0f)) << c.name;
        w.Advance(true, 10.0 + double(c.factor * 4.0f));
        EXPECT_EQ(w.GetCurrentDirection(), c.target) << c.name;
        EXPECT_FALSE(w.IsInTransition()) << c.name;
    }

    // A direction equal to the present target starts nothing.
    SpeedTreeWind w;
    // The clock stands at 3, so an end time still at 0 shows that no transition was started, not
    // even one of no length.
    w.Advance(true, 3.0);
    w.SetDirectionAndStrength(Vector3f(1, 0, 0), 0.0f);
    EXPECT_EQ(w.GetDirectionTransitionEnd(), 0.0);

    // Opposite: the middle direction is zero, reached at half the eased
    // progress (g = 0.5 gives h = 0.5).
    SpeedTreeWind back;
    // The default response of 2.5 with factor 1 gives a transition of 2.5 seconds, so 1.25 is its
    // middle. The blend of (1, 0, 0) and (-1, 0, 0) there is the zero vector, and it is kept as
    // zero, not normalised.
    back.Advance(true, 0.0);
    back.SetDirectionAndStrength(Vector3f(-1, 0, 0), 0.0f);
    back.Advance(true, 1.25);
    EXPECT_EQ(back.GetCurrentDirection(), Vector3f(0, 0, 0));
}

// The eased progress is g * g * (3 - 2 * g). At 1.25 of 5 seconds g is 0.25, which gives 0.0625 *
// 2.5 = 0.15625; at 3.75 it gives 0.5625 * 1.5 = 0.84375. After the end the strength stays at its
// target.
TEST(SpeedTreeWindSimulation, StrengthFollowsTheSmoothStepOverTheResponse)
{
    SpeedTreeWind w;
    w.GetParams().m_fStrengthResponse = 5.0f;
    w.Advance(true, 0.0);
    w.SetDirectionAndStrength(Vector3f(1, 0, 0), 1.0f);
    EXPECT_EQ(w.GetStrengthTransitionEnd(), 5.0);
    const struct
    {
        double t;
        float strength;
    } points[] = {{0.0, 0.0f}, {1.25, 0.15625f}, {2.5, 0.5f}, {3.75, 0.84375f}, {5.0, 1.0f}, {9.0, 1.0f}};
    for (const auto& p : points)
    {
        w.Advance(true, p.t);
        EXPECT_FLOAT_EQ(w.GetCurrentStrength(), p.strength) << p.t;
        EXPECT_FLOAT_EQ(Vec(w, kWindVector)[3], p.strength) << p.t;
    }
    EXPECT_FALSE(w.IsInTransition());
}

// A zero response used to keep the start strength for ever: the transition
// of zero length now ends at once, as a direction's does.
TEST(SpeedTreeWindSimulation, AZeroLengthStrengthTransitionTakesTheTargetAtOnce)
{
    SpeedTreeWind w;
    w.GetParams().m_fStrengthResponse = 0.0f;
    w.Advance(true, 2.0);
    w.SetDirectionAndStrength(Vector3f(1, 0, 0), 0.75f);
    // The time is the same as before, so both the elapsed time and the length are 0 and progress
    // cannot be found by dividing one by the other.
    w.Advance(true, 2.0);
    EXPECT_EQ(w.GetCurrentStrength(), 0.75f);
    EXPECT_FALSE(w.IsInTransition());
}

TEST(SpeedTreeWindSimulation, CurvesPhasesAndTheTwitchGuard)
{
    SpeedTreeWind w;
    SParams& p = w.GetParams();
    // Oscillator k gets the line (k + 1) * j, so a curve read at position 4.5 gives (k + 1) * 4.5.
    // Each oscillator thus has its own rate, and a mixed-up index shows in the result.
    for (int k = 0; k < kWindOscillators; ++k)
        for (int j = 0; j < kWindCurvePoints; ++j)
            p.m_afOscillation[k][j] = float(k + 1) * float(j);
    for (int j = 0; j < kWindCurvePoints; ++j)
        p.m_afGlobalDistance[j] = float(j) * 10.0f;
    // Without a response time a new strength holds from the next advance, so the curves are
    // sampled at known positions. Strength 0 to 1 spans points 0 to 9, which puts 0.5 at 4.5.
    p.m_fStrengthResponse = 0.0f;
    // First advance: dt is 0, nothing moves.
    w.SetDirectionAndStrength(Vector3f(1, 0, 0), 0.5f);
    w.Advance(true, 100.0);
    EXPECT_EQ(w.GetPhases()[0], 0.0f);
    // Strength 0.5 blends points 4 and 5 half and half.
    EXPECT_EQ(Vec(w, kWindGlobal)[1], 45.0f);
    w.Advance(true, 102.0);
    EXPECT_EQ(w.GetPhases()[0], 9.0f);  // rate 4.5 for 2 s
    EXPECT_EQ(w.GetPhases()[9], 90.0f); // rate 45
    EXPECT_EQ(Vec(w, kWindGlobal)[0], 9.0f);
    EXPECT_EQ(Vec(w, kWindFrondRipple)[0], 90.0f);
    float mine[kWindOscillators] = {};
    // Adds what the last advance moved each phase by to the caller's own phases. From zero,
    // oscillator 2 gets 3 * 4.5 * 2 s = 27.
    w.AddPhaseDeltas(mine);
    EXPECT_EQ(mine[2], 27.0f);

    // Strength 1 samples point 9 exactly; strength above 1 counts as 1.
    w.SetDirectionAndStrength(Vector3f(1, 0, 0), 3.0f);
    // Advancing to the same time again moves no phase but samples the curves anew. The checks from
    // here on use this to see a changed strength or parameter at once.
    w.Advance(true, 102.0);
    EXPECT_EQ(Vec(w, kWindVector)[3], 1.0f);
    EXPECT_EQ(Vec(w, kWindGlobal)[1], 90.0f);

    // The twitch term divides by oscillator 5's rate unless it is below 2^-23.
    p.LeafGroup1.m_fTwitchSharpness = 3.0f;
    // With a sharpness of 3 the numerator is 30, so a rate of 4 gives 7.5. The fourth rate is
    // 2^-23 itself, the smallest that is still divided by; smaller, zero and negative rates give
    // 0.
    const struct
    {
        float rate;
        float twitch;
    } twitches[] = {{1e-8f, 0.0f}, {0.0f, 0.0f}, {-2.0f, 0.0f}, {1.1920929e-7f, 30.0f / 1.1920929e-7f}, {4.0f, 7.5f}};
    for (const auto& t : twitches)
    {
        // At full strength the curve is read at point 9 alone, so this one point is the whole
        // rate.
        p.m_afOscillation[5][9] = t.rate;
        w.Advance(true, 102.0);
        EXPECT_EQ(Vec(w, kWindLeaf1Twitch)[1], t.twitch) << t.rate;
    }
    // A height of 0 yields 1 in this component, the same number the neutral block holds there.
    p.m_fGlobalHeight = 0.0f;
    w.Advance(true, 102.0);
    EXPECT_EQ(Vec(w, kWindGlobal)[2], 1.0f);
}

TEST(SpeedTreeWindSimulation, OnlyTheTwoDirectionalOptionsChangeTheValues)
{
    // Each call builds a new wind from the same inputs, so two results can differ only through the
    // option; -1 sets none and gives the baseline.
    auto valuesWith = [](int option)
    {
        SpeedTreeWind w;
        // The curves are flat, so the sampled value does not depend on how far the strength has
        // risen after one second.
        for (int j = 0; j < kWindCurvePoints; ++j)
        {
            w.GetParams().BranchLevel1.m_afDirectionAdherence[j] = 2.0f;
            w.GetParams().BranchLevel2.m_afDirectionAdherence[j] = 3.0f;
        }
        w.SetMaxBranchLevel1Length(5.0f);
        if (option >= 0)
            w.SetOption(option, true);
        w.SetFromWindVector(Vector3f(0, 0, 0.5f));
        w.Advance(true, 0.0);
        w.Advance(true, 1.0);
        return std::vector<float>(w.GetShaderValues(), w.GetShaderValues() + kWindShaderValues);
    };
    const std::vector<float> plain = valuesWith(-1);
    for (int i = 0; i < kWindOptionCount; ++i)
    {
        std::vector<float> expected = plain;
        // The option multiplies the adherence by the branch length: 2 * 5 = 10 here and 3 * 5 = 15
        // for the second level.
        if (i == kWindOptionBranchDirectional1)
            expected[kWindBranchAdherences * 4 + 1] = 10.0f;
        if (i == kWindOptionBranchDirectional2)
            expected[kWindBranchAdherences * 4 + 2] = 15.0f;
        EXPECT_EQ(valuesWith(i), expected) << SpeedTreeWindOptionName(i);
    }
}

TEST(SpeedTreeWindSimulation, TheNeutralBlockKeepsTheAnchorLengthAndTheLiveState)
{
    SpeedTreeWind w;
    w.SetMaxBranchLevel1Length(2.0f);
    w.SetFromWindVector(Vector3f(0, 0, 1));
    w.Advance(true, 0.0);
    // Ten seconds are longer than both default transitions, so the direction has settled before it
    // is compared across the disabled advance.
    w.Advance(true, 10.0);
    EXPECT_EQ(Vec(w, kWindBranchAnchor)[3], 2.0f);
    const Vector3f direction = w.GetCurrentDirection();
    w.Advance(false, 11.0);
    // These are 15 vectors of four. The 2 is the fourth component of the sixth vector and comes
    // from the length set above; the other numbers are the fixed neutral values.
    const float expected[kWindShaderValues] = {1, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                               0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0,
                                               0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(std::vector<float>(w.GetShaderValues(), w.GetShaderValues() + kWindShaderValues),
              std::vector<float>(expected, expected + kWindShaderValues));
    EXPECT_EQ(w.GetCurrentDirection(), direction);
    // The clock moves on even while the wind is off, so the next enabled advance steps from 11 and
    // not from the last enabled time.
    EXPECT_EQ(w.GetLastTime(), 11.0);
}

// The vector's length becomes the strength and its direction is normalised. A length of 1e-6 is
// still on the small side of the limit. The target strength keeps the full 2, since the limit to 1
// is applied only when the wind advances.
TEST(SpeedTreeWindSimulation, AVectorOfAMillionthOrLessKeepsTheDirectionAtStrengthZero)
{
    SpeedTreeWind w;
    w.SetFromWindVector(Vector3f(0, 2, 0));
    EXPECT_EQ(w.GetTargetDirection(), Vector3f(0, 1, 0));
    EXPECT_EQ(w.GetTargetStrength(), 2.0f);
    w.SetFromWindVector(Vector3f(1e-6f, 0, 0));
    EXPECT_EQ(w.GetTargetDirection(), Vector3f(0, 1, 0));
    EXPECT_EQ(w.GetTargetStrength(), 0.0f);
}

// A strength that is not a number must not end up as a curve index, as turning NaN into an integer
// is undefined in C++.
TEST(SpeedTreeWindSimulation, NaNAndInfiniteParametersNeverBreakAnAdvance)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (float bad : {nan, inf, -inf})
    {
        SpeedTreeWind w;
        float* params = reinterpret_cast<float*>(&w.GetParams());
        for (int i = 0; i < 333; ++i)
            params[i] = bad;
        w.SetBranchAnchor(Vector3f(bad, bad, bad));
        w.SetMaxBranchLevel1Length(bad);
        w.SetFromWindVector(Vector3f(bad, 0, 1));
        // Takes a normal step, then an enormous one, then one backwards in time, so the elapsed
        // time is itself extreme or negative.
        for (double t : {0.0, 0.5, 1e30, -5.0})
            w.Advance(true, t);
        w.SetFromWindVector(Vector3f(0, 0, bad));
        w.Advance(true, 2.0);
        w.Advance(false, 3.0);
        // The last advance was a disabled one, so this reads the neutral block, which has to be
        // free of the bad parameters.
        EXPECT_EQ(Vec(w, kWindGlobal)[2], 1.0f);
    }
}

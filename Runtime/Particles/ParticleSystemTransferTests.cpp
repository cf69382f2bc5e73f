/*
 * Sends particle systems through the native byte writer and readers and checks what comes out. In
 * the usual pattern the fixture makes two systems: one is filled and written with
 * WriteObjectBytes, and the other reads the bytes and is compared field by field. Old data takes
 * another path: two plain structs lay out the version 1 fields, BuildStoredForm turns them into a
 * type tree with bytes, and a tolerant reader fits these to the present class. Clamping and
 * cut-off input are tested on the reading side, so the expectations look at the system that was
 * read into.
 */
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Objects/ProducedObjectsForTests.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
class ParticleSystemTransferTest : public ProducedObjectsTestBase
{
protected:
    // Hands out a reference to an object that Make created; the tests do not delete it themselves.
    ParticleSystem& Produce()
    {
        ParticleSystem* ps = Make<ParticleSystem>();
        EXPECT_NE(ps, nullptr);
        return *ps;
    }
};

// The stored form of version 1: "startDelay" a float, no "scalingMode",
// the initial module of version 1 with its own "inheritVelocity".
struct StoredInitialModuleV1
{
    bool enabled = true;
    float inheritVelocity = 0.5f;
    static const char* GetTypeString() { return "InitialModule"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(enabled, "enabled");
        // The bool takes one byte, so the padding puts the float that follows on an aligned
        // offset.
        transfer.Align();
        transfer.Transfer(inheritVelocity, "inheritVelocity");
    }
};

// The order of the calls in Transfer is the order of the stored bytes, and the names are what the
// upgrade has to work from. The default values are those that VersionOneDataUpgrades expects back,
// such as 2.5 for the start delay.
struct StoredParticleSystemV1
{
    int32_t gameObjectFile = 0;
    int64_t gameObjectPath = 0;
    float lengthInSec = 4.0f;
    float startDelay = 2.5f;
    float speed = 1.0f;
    uint32_t randomSeed = 3;
    bool looping = true, prewarm = false, playOnAwake = true, moveWithTransform = true;
    StoredInitialModuleV1 initial;
    // Bears the name of the real class, so that the stored tree passes for a ParticleSystem.
    static const char* GetTypeString() { return "ParticleSystem"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(gameObjectFile, "m_GameObject.m_FileID");
        transfer.Transfer(gameObjectPath, "m_GameObject.m_PathID");
        transfer.Transfer(lengthInSec, "lengthInSec");
        transfer.Transfer(startDelay, "startDelay");
        transfer.Transfer(speed, "speed");
        transfer.Transfer(randomSeed, "randomSeed");
        transfer.Transfer(looping, "looping");
        transfer.Transfer(prewarm, "prewarm");
        transfer.Transfer(playOnAwake, "playOnAwake");
        transfer.Transfer(moveWithTransform, "moveWithTransform");
        transfer.Align();
        transfer.Transfer(initial, "InitialModule");
    }
};

TEST_F(ParticleSystemTransferTest, SettingsAndModulesSurviveTheNativeStreams)
{
    ParticleSystem& a = Produce();
    a.GetSettings().lengthInSec = 3.0f;
    a.GetSettings().speed = 2.0f;
    a.GetSettings().randomSeed = 9;
    a.GetSettings().looping = false;
    a.GetSettings().scalingMode = 0;
    a.GetSettings().startDelay.SetScalar(1.5f);
    a.emission.rate.SetScalar(7.0f);
    a.force.SetEnabled(true);
    // Needed for the supportsProcedural check below, not just as one more flag to carry over.
    a.sub.SetEnabled(true);
    const std::vector<uint8_t> bytes = WriteObjectBytes(a);
    ParticleSystem& b = Produce();
    ReadObjectBytes(bytes, b);
    EXPECT_EQ(b.GetSettings().lengthInSec, 3.0f);
    EXPECT_EQ(b.GetSettings().speed, 2.0f);
    EXPECT_EQ(b.GetSettings().randomSeed, 9u);
    EXPECT_FALSE(b.GetSettings().looping);
    EXPECT_EQ(b.GetSettings().scalingMode, 0);
    EXPECT_EQ(b.GetSettings().startDelay.scalar, 1.5f);
    EXPECT_EQ(b.emission.rate.scalar, 7.0f);
    EXPECT_TRUE(b.force.GetEnabled());
    EXPECT_TRUE(b.sub.GetEnabled());
    // The sub-emitter module makes the settings unfit for analytic
    // simulation; any read forbids it until the next awake.
    EXPECT_FALSE(b.GetRunState().supportsProcedural);
    EXPECT_TRUE(b.GetRunState().proceduralInvalid);
    // The scaling mode changed (1 to 0): the transform is told later.
    EXPECT_TRUE(b.GetRunState().transformNoticePending);
    // Writing the copy again must give identical bytes, which also covers the fields that have no
    // expectation of their own above.
    EXPECT_EQ(WriteObjectBytes(b), bytes);
}

// The same object gives bytes with the argument false, which shows that the empty result comes
// from the swapped order and not from the object.
TEST_F(ParticleSystemTransferTest, TheSwappedOrderWriterWritesNothing)
{
    ParticleSystem& a = Produce();
    EXPECT_TRUE(WriteObjectBytes<true>(a).empty());
    EXPECT_FALSE(WriteObjectBytes<false>(a).empty());
}

TEST_F(ParticleSystemTransferTest, StoredSettingsAreClampedOnRead)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        // The first three values go in, the next three must come out. Length is held to 0.1 to
        // 100000, speed to 0 to 100, and the delay to 0 or more. A NaN takes the low end, so {nan,
        // -1, -3} comes back as 0.1, 0, 0, while an infinite length becomes 100000.
        float length, speed, delay;
        float expectLength, expectSpeed, expectDelay;
    } cases[] = {
        {0.0f, 1.0f, 0.0f, 0.1f, 1.0f, 0.0f},  {200000.0f, 1.0f, 0.0f, 100000.0f, 1.0f, 0.0f},
        {nan, -1.0f, -3.0f, 0.1f, 0.0f, 0.0f}, {inf, nan, nan, 100000.0f, 0.0f, 0.0f},
        {-inf, 3.0f, 2.0f, 0.1f, 3.0f, 2.0f},  {5.0f, 1e30f, 0.0f, 5.0f, 100.0f, 0.0f},
        {5.0f, inf, 0.0f, 5.0f, 100.0f, 0.0f}, {5.0f, 100.0f, 0.0f, 5.0f, 100.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        ParticleSystem& a = Produce();
        a.GetSettings().lengthInSec = c.length;
        a.GetSettings().speed = c.speed;
        // Sets the number directly and leaves the curve's mode as a new system has it.
        a.GetSettings().startDelay.scalar = c.delay;
        // The write stores the values as they are and validates after.
        const std::vector<uint8_t> bytes = WriteObjectBytes(a);
        ParticleSystem& b = Produce();
        ReadObjectBytes(bytes, b);
        // A NaN left in place would fail here, since it compares equal to nothing, itself
        // included.
        EXPECT_EQ(b.GetSettings().lengthInSec, c.expectLength) << c.length;
        EXPECT_EQ(b.GetSettings().speed, c.expectSpeed) << c.speed;
        EXPECT_EQ(b.GetSettings().startDelay.scalar, c.expectDelay) << c.delay;
    }
}

TEST_F(ParticleSystemTransferTest, VersionOneDataUpgrades)
{
    // 0.5 has to switch the separate velocity module on with a constant curve of 0.5; 0 has to
    // leave that module off.
    for (float legacy : {0.5f, 0.0f})
    {
        StoredParticleSystemV1 old;
        old.initial.inheritVelocity = legacy;
        TypeTree tree(kMemTypeTree);
        std::vector<uint8_t> bytes;
        BuildStoredForm(old, tree, bytes);
        ParticleSystem& ps = Produce();
        EXPECT_FALSE(ReadObjectBytesTolerantly(tree, bytes, ps).corrupted);
        // Version 1 held a plain float here; the upgrade has to wrap it in a curve in scalar mode.
        EXPECT_EQ(ps.GetSettings().startDelay.scalar, 2.5f);
        EXPECT_EQ(ps.GetSettings().startDelay.minMaxState, kMMCScalar);
        // The old form has no such field and a new system starts with 1, so the 2 must come from
        // the upgrade.
        EXPECT_EQ(ps.GetSettings().scalingMode, 2);
        EXPECT_EQ(ps.GetSettings().lengthInSec, 4.0f);
        EXPECT_EQ(ps.GetSettings().randomSeed, 3u);
        EXPECT_EQ(ps.inheritVelocity.GetEnabled(), legacy > 0.0f) << legacy;
        if (legacy > 0.0f)
        {
            EXPECT_EQ(ps.inheritVelocity.m_Curve.minMaxState, kMMCScalar);
            EXPECT_EQ(ps.inheritVelocity.m_Curve.scalar, 0.5f);
        }
    }
}

TEST_F(ParticleSystemTransferTest, TruncatedBytesReadWithoutHarm)
{
    ParticleSystem& a = Produce();
    a.emission.rate.SetScalar(12.0f);
    const std::vector<uint8_t> bytes = WriteObjectBytes(a);
    // Runs from empty input to one byte short of the whole. The written object must be at least 30
    // bytes long, or the range built from the cut would pass the end of the vector.
    for (size_t cut : {size_t(0), size_t(7), size_t(30), bytes.size() / 2, bytes.size() - 1})
    {
        std::vector<uint8_t> part(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut));
        ParticleSystem& b = Produce();
        EXPECT_TRUE(ReadObjectBytesMayEnd(part, b)) << cut;
        // Which fields were reached depends on the cut, so the checks ask for the clamped ranges
        // and not for exact values.
        EXPECT_GE(b.GetSettings().lengthInSec, 0.1f) << cut;
        EXPECT_LE(b.GetSettings().lengthInSec, 100000.0f) << cut;
        EXPECT_GE(b.GetSettings().speed, 0.0f) << cut;
        EXPECT_GE(b.EstimateMaxParticleCount(), 0) << cut;
    }
}
} // namespace

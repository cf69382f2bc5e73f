// Our solver kit's readers and update manager, over streams of bytes in
// memory.

#include "Compat/Enlighten/EnlightenDataWriter.h"
#include "Compat/Enlighten/EnlightenKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace EnlightenKitTests
{
using EnlightenData::Bytes;

// Serves reads from a byte vector it owns. A read either gets all its bytes or none, and the first
// failed read turns IsOk false for the rest of the stream's life, since nothing sets m_Ok back.
class MemoryStream : public Geo::IGeoStream
{
public:
    // Takes the bytes by value, so a test that passes a named vector keeps its own copy and can
    // still ask for its size afterwards.
    explicit MemoryStream(Bytes bytes) : m_Bytes(std::move(bytes)) {}
    size_t Write(const void*, size_t, size_t) override { return 0; }
    size_t Read(void* buffer, size_t elementSize, size_t count) override
    {
        // Widened before multiplying, so that the product is formed in 64 bits even where size_t
        // is narrower.
        const uint64_t n = uint64_t(elementSize) * count;
        // A read that ends exactly at the last byte passes. One byte more copies nothing and
        // leaves the position where it was, so there are no partial reads for a reader to handle.
        if (m_Position + n > m_Bytes.size())
        {
            m_Ok = false;
            return 0;
        }
        std::memcpy(buffer, m_Bytes.data() + m_Position, size_t(n));
        m_Position += n;
        return count;
    }
    int64_t GetPosition() const override { return int64_t(m_Position); }
    bool SetPosition(int64_t position) override
    {
        // The position is not checked against the size. After a seek past the end GetBytesLeft
        // gives 0 and the next Read fails, which is how a truncated stream shows itself to a
        // reader that skips blocks.
        m_Position = uint64_t(position);
        return true;
    }
    // Stays false even at the end; a reader finds the end through GetBytesLeft or a failed Read.
    bool IsEof() const override { return false; }
    bool IsOk() const override { return m_Ok; }
    int64_t GetBytesLeft() const override
    {
        // Compared before subtracting, because the unsigned difference would wrap to a huge count
        // once the position is past the end.
        return m_Position >= m_Bytes.size() ? 0 : int64_t(m_Bytes.size() - m_Position);
    }

private:
    Bytes m_Bytes;
    uint64_t m_Position = 0;
    bool m_Ok = true;
};

// Installed for a test: records the largest allocation.
class CountingAllocator : public Geo::IGeoAllocator
{
public:
    // The object installs itself, so its scope is the measured stretch. It must outlive whatever
    // was allocated through it, which is why the tests declare it ahead of the reads. Vectors with
    // the standard allocator, such as the stream's bytes, are not counted.
    CountingAllocator() { Geo::SetGeoAllocator(this); }
    ~CountingAllocator() override { Geo::SetGeoAllocator(nullptr); }
    void* Allocate(size_t size, size_t alignment) override
    {
        // The largest single request, not a total: a reader that trusted a false length would show
        // up here as one big number.
        largest = std::max(largest, size);
        ++live;
        return m_Ansi.Allocate(size, alignment);
    }
    void Free(void* memory) override
    {
        // Counts calls, so live returns to 0 when there were as many Free calls as Allocate calls.
        --live;
        m_Ansi.Free(memory);
    }
    size_t largest = 0;
    int live = 0;

private:
    Geo::AnsiAllocator m_Ansi;
};

// Text of all reports since the last clear, run together. It is global because the handler is a
// plain function with nowhere else to keep state; a test clears it before looking for an exact
// text.
std::string gReports;
void RecordReport(const char* message)
{
    gReports += message;
}

// Sixteen consecutive byte values from the seed, so MakeGuid(1) holds 1 to 16. As the bytes all
// differ, a reader that swapped or shifted them would give a GUID that compares unequal.
EnlightenData::Guid MakeGuid(uint8_t seed)
{
    EnlightenData::Guid guid;
    for (int i = 0; i < 16; ++i)
        guid.bytes[i] = uint8_t(seed + i);
    return guid;
}

void PutU32(Bytes& bytes, size_t at, uint32_t value)
{
    // Copied bytewise because the offset need not be aligned for a 32-bit value. The vector must
    // already hold at + 4 bytes; nothing here grows it.
    std::memcpy(bytes.data() + at, &value, 4);
}

// One container format under test: an undamaged file, the size of the header that follows the
// magic and version, and a function that reads such a file. The reader tests loop over these, so a
// new format needs only a new entry in Kinds.
struct Kind
{
    const char* name;
    Bytes good;
    size_t headerSize;
    // Reads and frees; whether a structure came back.
    std::function<bool(Geo::IGeoStream&)> read;
};

// Each read function passes its result to the matching free function even when the read was
// refused, so the free functions are run on null too. The pointer is compared with null after the
// free but no longer followed.
std::vector<Kind> Kinds()
{
    // The float counts follow from the sizes: the 2 x 2 system core takes 2 * 2 * 3 = 12 values
    // and the single probe takes 12.
    const EnlightenData::Guid guid = MakeGuid(1);
    return {
        {"input workspace", EnlightenData::InputWorkspace(3), 16,
         [](Geo::IGeoStream& s)
         {
             Enlighten::InputWorkspace* w = Enlighten::ReadInputWorkspace(s, Enlighten::kAllSections);
             Enlighten::FreeInputWorkspace(w);
             return w != nullptr;
         }},
        {"material data", EnlightenData::MaterialData(guid), 16,
         [](Geo::IGeoStream& s)
         {
             auto* m = Enlighten::ReadClusterAlbedoWorkspaceMaterialData(s);
             Enlighten::FreeClusterAlbedoWorkspaceMaterialData(m);
             return m != nullptr;
         }},
        {"system core", EnlightenData::SystemCore(guid, 2, 2, std::vector<float>(12, 0.5f)), 48,
         [](Geo::IGeoStream& s)
         {
             auto* c = Enlighten::ReadRadSystemCore(s, Enlighten::kSystemCoreRuntimeSections);
             Enlighten::FreeRadSystemCore(c);
             return c != nullptr;
         }},
        {"probe-set core", EnlightenData::ProbeSetCore(guid, 1, std::vector<float>(12, 1.0f)), 128,
         [](Geo::IGeoStream& s)
         {
             auto* c = Enlighten::ReadRadProbeSetCore(s, Enlighten::kAllSections);
             Enlighten::FreeRadProbeSetCore(c);
             return c != nullptr;
         }},
    };
}

// Runs every damage against every format. A refused file must also leave nothing allocated, so a
// reader that fails half way has to give back the blocks it had already read.
TEST(EnlightenKitReaders, BlockContainersRefuseBadBytesWithoutAllocatingPastThem)
{
    struct Damage
    {
        const char* name;
        std::function<void(Bytes&)> apply;
        // What the read should report after the damage; true only for the untouched file, which
        // shows that the refusals come from the damage and not from the data itself.
        bool readable;
    };
    // The cut to 12 bytes keeps the 8 bytes of magic and version and 4 bytes of header, short of
    // even the smallest header of 16. Dropping one byte at the end leaves the headers intact, so
    // only the last block can reveal it.
    const Damage damages[] = {
        {"none", [](Bytes&) {}, true},
        {"wrong magic", [](Bytes& b) { PutU32(b, 0, 0x12345678u); }, false},
        {"wrong version", [](Bytes& b) { PutU32(b, 4, 99); }, false},
        {"empty", [](Bytes& b) { b.clear(); }, false},
        {"cut in the header", [](Bytes& b) { b.resize(12); }, false},
        {"cut in the last block", [](Bytes& b) { b.pop_back(); }, false},
    };
    for (const Kind& kind : Kinds())
        for (const Damage& damage : damages)
        {
            SCOPED_TRACE(std::string(kind.name) + ", " + damage.name);
            // A fresh copy for each pair, so damages do not add up.
            Bytes bytes = kind.good;
            damage.apply(bytes);
            // Made anew in each round so that both counters start at 0.
            CountingAllocator allocator;
            MemoryStream stream(bytes);
            EXPECT_EQ(kind.read(stream), damage.readable);
            EXPECT_EQ(allocator.live, 0);
            // Measured against the damaged size. The floor of 512 leaves room for the structure
            // itself, which may be larger than a very short or empty file.
            EXPECT_LE(allocator.largest, std::max<size_t>(bytes.size(), 512));
        }
}

// 0xFFFFFFF0 is 2^32 - 16, so a check that added 16 or more to the length in 32 bits would wrap to
// a small number and pass. The length has to be compared with what the stream still holds before
// it is used.
TEST(EnlightenKitReaders, AHugeBlockLengthIsRefusedBeforeAllocating)
{
    for (const Kind& kind : Kinds())
    {
        SCOPED_TRACE(kind.name);
        Bytes bytes = kind.good;
        // The first block's length: after the magic, the version, the header
        // and the block's two 16-bit values.
        PutU32(bytes, 8 + kind.headerSize + 4, 0xFFFFFFF0u);
        CountingAllocator allocator;
        MemoryStream stream(bytes);
        EXPECT_FALSE(kind.read(stream));
        // A fixed bound, far under the claimed length, with room for the structure and small
        // blocks.
        EXPECT_LT(allocator.largest, size_t(4096));
    }
}

// Tells two cases of a null block pointer apart by the length beside it: length 0 means the block
// was empty, a length with no data means the block was there but not asked for.
TEST(EnlightenKitReaders, EmptyBlocksGetNoBufferAndTheCoresFourthBlockIsSkipped)
{
    MemoryStream stream(EnlightenData::SystemCore(MakeGuid(2), 1, 1, {1, 2, 3}));
    Enlighten::RadSystemCore* core = Enlighten::ReadRadSystemCore(stream, Enlighten::kSystemCoreRuntimeSections);
    ASSERT_NE(core, nullptr);
    EXPECT_NE(core->m_Blocks[0].m_Data, nullptr);
    EXPECT_EQ(core->m_Blocks[1].m_Data, nullptr);
    EXPECT_EQ(core->m_Blocks[1].m_Length, 0u);
    EXPECT_EQ(core->m_Blocks[3].m_Data, nullptr);
    // The length survives although the data was skipped, so code that uses this block must test
    // the pointer and not the length.
    EXPECT_EQ(core->m_Blocks[3].m_Length, 64u);
    // The skipped block's bytes were still passed over, so the stream stands at the end of the
    // file and whatever followed could be read next.
    EXPECT_EQ(stream.GetBytesLeft(), 0);
    EXPECT_EQ(Enlighten::GetSystemGuid(*core), Geo::GuidFromBytes(MakeGuid(2).bytes));
    int w = 0, h = 0;
    EXPECT_TRUE(Enlighten::GetTextureSize(core, Enlighten::kOutputTexture, &w, &h));
    EXPECT_EQ(w, 1);
    Enlighten::FreeRadSystemCore(core);
}

// By three floats a texel, a 4 x 4 core would need 48 values and this one has 3. Reading still
// succeeds; it is GetTextureSize that compares the two, so callers must heed its result.
TEST(EnlightenKitReaders, CoreSizesThatDisagreeWithTheRadianceAreRejected)
{
    MemoryStream stream(EnlightenData::SystemCore(MakeGuid(2), 4, 4, {1, 2, 3}));
    Enlighten::RadSystemCore* core = Enlighten::ReadRadSystemCore(stream, Enlighten::kSystemCoreRuntimeSections);
    ASSERT_NE(core, nullptr);
    int w = 0, h = 0;
    EXPECT_FALSE(Enlighten::GetTextureSize(core, Enlighten::kOutputTexture, &w, &h));
    // The refusal overwrites the caller's 0, so a size left over from before the call cannot be
    // mistaken for an answer.
    EXPECT_EQ(w, -1);
    Enlighten::FreeRadSystemCore(core);
}

// Covers a good image with an extra block, a file of another type, and images whose stated size
// does not match their texels. There are no ASSERTs here, so a failed check still reaches the line
// that takes the report handler out again.
TEST(EnlightenKitReaders, DirectionalityImages)
{
    gReports.clear();
    Geo::SetGeoReportHandler(&RecordReport);
    // Four bytes a texel, so 2 x 1 texels make 8 bytes.
    const std::vector<uint8_t> texels = {1, 2, 3, 0, 4, 5, 6, 0};
    {
        // Carries an additional block named ABCD. It is reported and passed over, and the image
        // still loads.
        MemoryStream stream(EnlightenData::Directionality(2, 1, texels, "ABCD"));
        Geo::GeoRGBXTexture* image = Geo::GeoRGBXTexture::Create();
        EXPECT_TRUE(image->Load(stream, Enlighten::kAllSections));
        EXPECT_EQ(image->GetWidth(), 2);
        EXPECT_EQ(std::vector<uint8_t>(image->GetTexels(), image->GetTexels() + 8), texels);
        // Compared whole, so a second report or a repeated one would fail too.
        EXPECT_EQ(gReports, "Unknown block : ABCD\n");
        image->Release();
    }
    gReports.clear();
    {
        // Everything but the four bytes at offset 8 stays valid, so the refusal can only come from
        // the type check there.
        Bytes bytes = EnlightenData::Directionality(2, 1, texels);
        std::memcpy(bytes.data() + 8, "XTEX", 4);
        MemoryStream stream(bytes);
        Geo::GeoRGBXTexture* image = Geo::GeoRGBXTexture::Create();
        EXPECT_FALSE(image->Load(stream, Enlighten::kAllSections));
        EXPECT_EQ(gReports, "Stream is not a GeoRGBXTexture object\n");
        image->Release();
    }
    // Bodies claiming more texels than they hold, up to sides whose texel
    // count times four overflows 64 bits; refused before allocating.
    const uint32_t claimed[][2] = {{60000, 60000}, {0x7fffffffu, 0x7fffffffu}, {0x7fffffffu, 3}, {3, 1}};
    // The smallest lie is 3 x 1, which needs 12 bytes where 8 are held. 60000 x 60000 needs 14.4e9
    // bytes, too many for 32 bits, and the largest square needs 2^64 - 2^34 + 4, too many for a
    // signed 64-bit count.
    for (const auto& side : claimed)
    {
        SCOPED_TRACE(testing::Message() << side[0] << " x " << side[1]);
        Bytes bytes = EnlightenData::Directionality(2, 1, texels);
        // Counted back from the end: 8 bytes of texels, and before them 16 bytes that begin with
        // the width and the height. That gives the offset without knowing what comes earlier in
        // the file.
        const size_t body = bytes.size() - 8 - 16;
        PutU32(bytes, body, side[0]);
        PutU32(bytes, body + 4, side[1]);
        // Installed before the image is created and removed after its Release, so the image's
        // allocations and frees meet the same allocator.
        CountingAllocator allocator;
        MemoryStream stream(bytes);
        Geo::GeoRGBXTexture* image = Geo::GeoRGBXTexture::Create();
        EXPECT_FALSE(image->Load(stream, Enlighten::kAllSections));
        // A refused load leaves no buffer behind, so the size and the texels cannot disagree
        // afterwards.
        EXPECT_EQ(image->GetTexels(), nullptr);
        EXPECT_LT(allocator.largest, size_t(1024));
        image->Release();
    }
    Geo::SetGeoReportHandler(nullptr);
}

// Follows one probe set from allocation to removal in a manager that was given no worker. Each
// command and pass is then finished when its call returns, so the results are read straight after
// Update without a Flush.
TEST(EnlightenKitUpdateManager, WithoutAWorkerCommandsRunAtOnceAndPassesValueTheData)
{
    Enlighten::UpdateManagerProperties properties;
    Enlighten::MultithreadCpuUpdateManager* manager = Geo::GeoNew<Enlighten::MultithreadCpuUpdateManager>(properties);
    MemoryStream stream(EnlightenData::ProbeSetCore(MakeGuid(5), 2, std::vector<float>(24, 2.0f)));
    Enlighten::RadProbeSetCore* core = Enlighten::ReadRadProbeSetCore(stream, Enlighten::kAllSections);
    ASSERT_NE(core, nullptr);
    // Room for one probe only: the second is not written.
    float output[24] = {};
    Enlighten::CpuProbeSet* probeSet = manager->AllocateProbeSet(core, nullptr, nullptr, 0, 4, output, 1);
    ASSERT_NE(probeSet, nullptr);
    EXPECT_TRUE(manager->AddProbeSet(probeSet));
    // Made from the same core, so it has the same GUID, and the manager refuses a second set under
    // a GUID it already holds. The refused set stays with the caller, who has to release it.
    Enlighten::CpuProbeSet* twin = manager->AllocateProbeSet(core, nullptr, nullptr, 0, 4, output, 1);
    EXPECT_FALSE(manager->AddProbeSet(twin));
    manager->ReleaseProbeSet(twin);
    EXPECT_EQ(manager->FindProbeSet(probeSet->GetGuid()), probeSet);

    Enlighten::UpdateManagerWorkerProperties worker;
    // The stored data is 2.0 throughout and is scaled by 0.5, hence the 1.0 expected in the
    // output.
    worker.m_BounceScale = 0.5f;
    worker.m_QueuedPassesAllowed = 2;
    manager->SetWorkerProperties(worker);
    manager->Update();
    EXPECT_EQ(manager->GetPassCount(), 1u);
    EXPECT_FALSE(manager->IsBusy());
    EXPECT_FLOAT_EQ(output[0], 1.0f);
    // The last of the first probe's 12 values; the next index belongs to the second probe. The
    // array has room for both, so a stray write would be seen here and not run past the array.
    EXPECT_FLOAT_EQ(output[11], 1.0f);
    EXPECT_EQ(output[12], 0.0f);
    // The pass used up the set's update count, so it is idle again.
    EXPECT_FALSE(manager->HasPositiveUpdateCounter());
    manager->RemoveProbeSet(probeSet->GetGuid());
    // The GUID is built from its bytes again because the set should not be asked for it once it is
    // removed.
    EXPECT_EQ(manager->FindProbeSet(Geo::GuidFromBytes(MakeGuid(5).bytes)), nullptr);
    // The manager goes first and the core last, since the probe set was made from that core.
    manager->Release();
    Enlighten::FreeRadProbeSetCore(core);
}

// The solver's direct light, sky light and albedo bounce, computed here from
// the light model its header describes.
struct LitProbes
{
    Enlighten::MultithreadCpuUpdateManager* manager = nullptr;
    Enlighten::RadProbeSetCore* core = nullptr;
    Enlighten::CpuProbeSet* probeSet = nullptr;
    // Four floats a probe. Held as a member so that the pointer given to AllocateProbeSet stays
    // valid for as long as the manager does.
    std::vector<float> positions;
    // Room for five probes of 12 floats, which is the most positions a test may pass.
    float output[5 * 12] = {};

    explicit LitProbes(std::vector<float> at) : positions(std::move(at))
    {
        manager = Geo::GeoNew<Enlighten::MultithreadCpuUpdateManager>(Enlighten::UpdateManagerProperties());
        const int count = int(positions.size() / 4);
        // The stored coefficients are all 0, so whatever appears in the output comes from the
        // lights and the sky.
        MemoryStream stream(EnlightenData::ProbeSetCore(MakeGuid(7), count, std::vector<float>(size_t(count) * 12)));
        core = Enlighten::ReadRadProbeSetCore(stream, Enlighten::kAllSections);
        probeSet = manager->AllocateProbeSet(core, nullptr, positions.data(), count, 4, output, count);
        manager->AddProbeSet(probeSet);
        Enlighten::UpdateManagerWorkerProperties worker;
        worker.m_BounceScale = 1.0f;
        manager->SetWorkerProperties(worker);
    }
    ~LitProbes()
    {
        // Same order as elsewhere: the manager lets go of the probe set before the core it was
        // made from is freed.
        manager->Release();
        Enlighten::FreeRadProbeSetCore(core);
    }
    // Solves with only this light; the probes' constant terms.
    std::vector<float> Solve(const Enlighten::LightDescription& light)
    {
        Geo::GeoGuid key;
        key.a = 77;
        manager->AddLight(key, light);
        // Asks for one pass, which Update then runs before it returns. The light can therefore be
        // taken away again right after, and the next call starts without it.
        manager->SetAllUpdateCounters(1);
        manager->Update();
        manager->RemoveLight(key);
        std::vector<float> l0;
        // Each probe has 12 floats, four for each colour, and the constant term comes first of the
        // four. Probe 1's blue is at 12 + 8 = 20. The result is packed to three a probe, so the
        // same value ends up at index 5.
        for (size_t p = 0; p < positions.size() / 4; ++p)
            for (int c = 0; c < 3; ++c)
                l0.push_back(output[p * 12 + size_t(c) * 4]);
        return l0;
    }
};

// The tests use kind 0 for a spot, 1 for a point light and 2 for a directional one. The lists are
// copied by their own length without a check, so each must fit its array; a shorter one leaves the
// remaining values as the description's defaults.
Enlighten::LightDescription MakeLight(int kind, std::initializer_list<float> position,
                                      std::initializer_list<float> direction, std::initializer_list<float> colour)
{
    Enlighten::LightDescription light;
    light.m_Kind = kind;
    std::copy(position.begin(), position.end(), light.m_Position);
    std::copy(direction.begin(), direction.end(), light.m_Direction);
    std::copy(colour.begin(), colour.end(), light.m_Colour);
    return light;
}

// Five probes are lit by one light at a time, and each expected value is worked out from the
// falloff table here. Results hold three values a probe, so l0[12] is the red of the fifth.
TEST(EnlightenKitLighting, ProbesTakeEachLightsColourWithItsFalloffAndCone)
{
    // Probes on the z axis at 0, 3 and -3, one off axis at x = 3, one out of
    // range at z = 12.
    LitProbes probes({0, 0, 0, 1, 0, 0, 3, 1, 0, 0, -3, 1, 3, 0, 0, 1, 0, 0, 12, 1});
    // Entries rising towards the light, as the engine's table does; entry i
    // lies at kFalloffDistances[i] of the range.
    float table[13];
    // Entry 0 is 0 at the far end and entry 12 is 1 next to the light, so a higher index means
    // nearer.
    for (int i = 0; i < 13; ++i)
        table[i] = float(i) / 12.0f;
    // 3 of range 10 lies between entry 6 (0.3273268) and entry 7 (0.2857143).
    const float atThree = (7.0f + (0.3f - 0.2857143f) / (0.3273268f - 0.2857143f) * (6.0f - 7.0f)) / 12.0f;

    // The position is set far off on purpose: a directional light must ignore it and reach every
    // probe with its whole colour. A probe has no normal, so its constant term takes no cosine
    // either.
    const Enlighten::LightDescription directional = MakeLight(2, {9, 9, 9, 1}, {0, -1, 0, 0}, {0.5f, 1.0f, 2.0f, 1});
    EXPECT_EQ(probes.Solve(directional),
              (std::vector<float>{0.5f, 1, 2, 0.5f, 1, 2, 0.5f, 1, 2, 0.5f, 1, 2, 0.5f, 1, 2}));

    Enlighten::LightDescription point = MakeLight(1, {0, 0, 0, 1}, {0, 0, 1, 0}, {2, 1, 0, 1});
    point.m_Range = 10.0f;
    // The light points at the local table, which has to live until the last Solve that uses it.
    point.m_Falloff = table;
    std::vector<float> l0 = probes.Solve(point);
    EXPECT_FLOAT_EQ(l0[0], 2.0f) << "at the light: the nearest entry";
    // These three lie 3 away along +z, -z and +x, so direction must not matter. The interpolation
    // lands 0.343 of the way from entry 7 to entry 6, at 6.657 / 12 = 0.5547, which makes red
    // about 1.109 and green 0.555.
    for (int p = 1; p <= 3; ++p)
    {
        EXPECT_NEAR(l0[size_t(p) * 3], 2.0f * atThree, 1e-5f) << p;
        EXPECT_NEAR(l0[size_t(p) * 3 + 1], atThree, 1e-5f) << p;
    }
    EXPECT_EQ(l0[12], 0.0f) << "past the range";
    // Nearer is brighter all the way out to the range.
    LitProbes line({0, 0, 1, 1, 0, 0, 2.5f, 1, 0, 0, 4.5f, 1, 0, 0, 6.9f, 1, 0, 0, 9.9f, 1});
    l0 = line.Solve(point);
    for (size_t p = 1; p < 5; ++p)
        EXPECT_LT(l0[p * 3], l0[(p - 1) * 3]) << p;
    // At 9.9 of 10 the light is faint but not yet cut off.
    EXPECT_GT(l0[12], 0.0f);

    // A 90 degree spot's cone value; its half is about 35.7 degrees.
    Enlighten::LightDescription spot = point;
    // Turns the point light into a spot one unit behind the origin, still looking along +z with
    // the same table and range.
    spot.m_Kind = 0;
    spot.m_Position[2] = -1.0f;
    // This is the full angle: 0.71875 * tan(45) has an arctangent of about 35.7 degrees, doubled
    // to about 71.4.
    spot.m_Cone = 2.0f * std::atan(0.71875f * std::tan(3.14159265f / 4.0f));
    l0 = probes.Solve(spot);
    // 4 of range 10 lies between entry 4 (0.4432026) and entry 5 (0.3779645).
    const float atFour = (5.0f + (0.4f - 0.3779645f) / (0.4432026f - 0.3779645f) * (4.0f - 5.0f)) / 12.0f;
    // The interpolation gives 4.662 / 12 = 0.3885, so red is about 0.777.
    EXPECT_NEAR(l0[3], 2.0f * atFour, 1e-5f) << "on the axis, 4 away";
    EXPECT_FLOAT_EQ(l0[0], 2.0f) << "on the axis, 1 away: nearer than the last entry";
    // Only 2 away and so well within range; the direction alone makes this 0.
    EXPECT_EQ(l0[6], 0.0f) << "behind the spot";
    // Seen from the spot this probe lies 3 across and 1 ahead, about 71.6 degrees off the axis
    // against a half angle of 35.7. Its distance of about 3.16 is within range, so it is the cone
    // that shuts it out.
    EXPECT_EQ(l0[9], 0.0f) << "off the cone";
    // A light that is not a number adds nothing.
    Enlighten::LightDescription broken = directional;
    // Only green is bad, yet all three channels must stay 0: the light is dropped whole, not
    // channel by channel.
    broken.m_Colour[1] = std::nanf("");
    EXPECT_EQ(probes.Solve(broken), std::vector<float>(15, 0.0f));
    broken = point;
    // Comparisons with NaN are false, so a plain test for a distance beyond the range would let
    // this light through.
    broken.m_Range = std::nanf("");
    EXPECT_EQ(probes.Solve(broken), std::vector<float>(15, 0.0f));
}

// Checks that the sky reaches only probes that name its GUID, that it is averaged over all faces,
// and that changes to lights or environment wake idle probes.
TEST(EnlightenKitLighting, AUniformEnvironmentAddsItsColourToTheProbesOfThatEnvironment)
{
    LitProbes probes({0, 0, 0, 1});
    Geo::GeoGuid sky, other;
    sky.a = 1;
    other.a = 2;
    // Six faces of 2 x 2 texels with four floats each, 96 in all.
    std::vector<float> cube(6 * 2 * 2 * 4);
    for (size_t i = 0; i < cube.size(); i += 4)
    {
        cube[i] = 0.25f;
        cube[i + 1] = 0.5f;
        cube[i + 2] = 0.75f;
        cube[i + 3] = 1.0f;
    }
    // The test later alters the cube and sees the new mean without setting the environment again,
    // so the manager reads these floats in place. The vector must stay alive and unmoved while the
    // environment is set.
    probes.manager->SetEnvironment(sky, 2, cube.data());
    // Solve needs a light to add; a black one adds nothing, so the results show the sky alone.
    Enlighten::LightDescription none = MakeLight(2, {0, 0, 0, 1}, {0, 0, 1, 0}, {0, 0, 0, 0});
    probes.probeSet->SetEnvironmentGuid(other);
    EXPECT_EQ(probes.Solve(none), (std::vector<float>{0, 0, 0}));
    // The change is made as a command, which without a worker has run by the time the call
    // returns, so the references it captures are still valid.
    probes.manager->EnqueueCommand([&](Enlighten::MultithreadCpuUpdateManager&)
                                   { probes.probeSet->SetEnvironmentGuid(sky); });
    EXPECT_EQ(probes.Solve(none), (std::vector<float>{0.25f, 0.5f, 0.75f}));
    // Half the faces brighter: the mean.
    for (size_t i = 0; i < cube.size() / 2; i += 4)
        cube[i] = 0.75f;
    // Three faces have red 0.25 and three now have 0.75, which gives the mean 0.5. Green and blue
    // are unchanged.
    EXPECT_EQ(probes.Solve(none), (std::vector<float>{0.5f, 0.5f, 0.75f}));
    probes.manager->RemoveEnvironment(sky);
    EXPECT_EQ(probes.Solve(none), (std::vector<float>{0, 0, 0}));

    // Idle probes are solved again in the pass after a change of the lights
    // or the environment, without their counters being set.
    probes.manager->SetEnvironment(sky, 2, cube.data());
    // No counter is set before this Update, unlike in Solve; the newly set environment alone makes
    // the probe due.
    probes.manager->Update();
    EXPECT_FLOAT_EQ(probes.output[0], 0.5f);
    EXPECT_FALSE(probes.manager->HasPositiveUpdateCounter());
    Geo::GeoGuid key;
    key.a = 9;
    probes.manager->AddLight(key, MakeLight(2, {0, 0, 0, 1}, {0, 0, 1, 0}, {1, 0, 0, 1}));
    probes.manager->Update();
    // The sky's red of 0.5 plus the light's 1.0.
    EXPECT_FLOAT_EQ(probes.output[0], 1.5f);
    probes.manager->RemoveLight(key);
    // Taking a light away counts as a change too; otherwise the probe would keep the light's
    // share.
    probes.manager->Update();
    EXPECT_FLOAT_EQ(probes.output[0], 0.5f);
}

// An output of one texel kept in memory.
class MemoryOutput : public Enlighten::IGpuTexture, public Enlighten::IGpuTextureUpdater
{
public:
    // Colour in the first three bytes and the multiplier in the fourth, as Decoded reads them.
    uint8_t texel[4] = {};
    // Deletes itself, so an output must come from new and must not be touched after its Release.
    void Release() override { delete this; }
    // The same object is texture and updater, so a write through the updater lands directly in
    // texel.
    Enlighten::IGpuTextureUpdater* GetUpdater() override { return this; }
    void* GetTexelPointer(int) override { return texel; }
    int GetRowPitch() const override { return 4; }
    int IsGpuResident() const override { return 0; }
    int IsCpuWritable() const override { return 1; }
    void BeginUpdate() override {}
    void TexelsWritten() override {}
    void EndUpdate() override {}
    void Invalidate() override {}
    bool HasCode(int) const override { return true; }
    // With a range of 1, Decoded needs no further factor, but values above 1 cannot be held; tests
    // have to keep their results below that.
    float GetRgbmRange() const override { return 1.0f; }
    int GetWidth() const override { return 1; }
    int GetHeight() const override { return 1; }
    // Colour times multiplier: bytes of 128 in both give about 0.502 * 0.502 = 0.252.
    float Decoded(int c) const { return float(texel[c]) / 255.0f * float(texel[3]) / 255.0f; }
};

// A system whose outputs live in ordinary memory, so that a test can read what the solver wrote.
// It replaces only the creation of the textures; the solving stays that of CpuSystem.
class MemorySystem : public Enlighten::CpuSystem
{
public:
    using CpuSystem::CpuSystem;
    // Stays null until an output of type 0 has been created. It only points at the texture and
    // must not be used after the system has released its outputs.
    MemoryOutput* first = nullptr;
    Enlighten::IGpuTexture* CreateOutputTexture(int type, int) override
    {
        MemoryOutput* output = new MemoryOutput();
        if (type == 0)
            first = output;
        return output;
    }
};

// One texel of floor, lit from four directions in turn. With no emission and no stored radiance
// the output should be colour times cosine times albedo.
TEST(EnlightenKitLighting, AFlatSystemBouncesTheCosineWeightedLightTimesItsAlbedo)
{
    // A floor at the origin facing +y; no radiance of its own.
    const float surface[6] = {0, 0, 0, 0, 2, 0};
    // The surface is a position followed by a normal. The normal has length 2, so the expected
    // values hold only if the solver brings it to unit length.
    MemoryStream stream(EnlightenData::SystemCore(MakeGuid(3), 1, 1, {0, 0, 0}, surface));
    Enlighten::RadSystemCore* core = Enlighten::ReadRadSystemCore(stream, Enlighten::kAllSections);
    ASSERT_NE(core, nullptr);
    auto* manager = Geo::GeoNew<Enlighten::MultithreadCpuUpdateManager>(Enlighten::UpdateManagerProperties());
    MemorySystem* system = Geo::GeoNew<MemorySystem>(core, nullptr, nullptr, 0);
    ASSERT_TRUE(manager->AddSystem(system));
    Enlighten::UpdateManagerWorkerProperties worker;
    worker.m_BounceScale = 1.0f;
    manager->SetWorkerProperties(worker);
    // Emission is left at its defaults and must add nothing.
    Enlighten::InputBufferSummary albedo, emission;
    albedo.m_Value[0] = 0.8f;
    albedo.m_Value[1] = 0.4f;
    albedo.m_Value[2] = 0.2f;
    albedo.m_Value[3] = 1.0f;
    manager->EnqueueCommand([&](Enlighten::MultithreadCpuUpdateManager&)
                            { system->SetInputBuffers(albedo, emission); });

    // Directions point the way the light travels, so straight down gives a cosine of 1 on a floor
    // facing up. The second is not of unit length and must still give cos 45. Light along the
    // floor or from below gives 0, not a negative amount.
    const struct
    {
        float direction[3];
        float cosine;
    } cases[] = {{{0, -1, 0}, 1.0f}, {{0, -1, -1}, std::sqrt(0.5f)}, {{1, 0, 0}, 0.0f}, {{0, 1, 0}, 0.0f}};
    // Green is above 1, but times its albedo of 0.4 it comes to 0.48, which the output can hold.
    // Red gives 0.72 and blue 0.1 at full cosine.
    const float colour[3] = {0.9f, 1.2f, 0.5f};
    for (const auto& c : cases)
    {
        Geo::GeoGuid key;
        key.a = 5;
        manager->AddLight(key, MakeLight(2, {0, 0, 0, 1}, {c.direction[0], c.direction[1], c.direction[2], 0},
                                         {colour[0], colour[1], colour[2], 1}));
        manager->SetAllUpdateCounters(1);
        manager->Update();
        manager->RemoveLight(key);
        manager->Flush();
        // The tolerance is one step of an 8-bit channel, since the value has been through the
        // texel's encoding.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(system->first->Decoded(k), colour[k] * c.cosine * albedo.m_Value[k], 1.0f / 255.0f)
                << c.direction[0] << "," << c.direction[1] << "," << c.direction[2] << " " << k;
    }
    manager->Release();
    Enlighten::FreeRadSystemCore(core);
}

// A probe takes the systems' albedo and emission by where it lies from
// them: a red wall at the origin facing +z that glows blue, and a green
// system without a surface (which reaches every probe whole). The probes'
// own constant terms are 1 and no light shines, so a probe's constant terms
// are its albedo plus its emission.
TEST(EnlightenKitLighting, ProbesTakeEachSystemsBounceByWhereTheSystemLies)
{
    // Position and then normal; the normal's length of 3 must not enter the weights.
    const float wallSurface[6] = {0, 0, 0, 0, 0, 3};
    MemoryStream wallStream(EnlightenData::SystemCore(MakeGuid(11), 1, 1, {0, 0, 0}, wallSurface));
    MemoryStream greenStream(EnlightenData::SystemCore(MakeGuid(12), 1, 1, {0, 0, 0}));
    Enlighten::RadSystemCore* wallCore = Enlighten::ReadRadSystemCore(wallStream, Enlighten::kAllSections);
    Enlighten::RadSystemCore* greenCore = Enlighten::ReadRadSystemCore(greenStream, Enlighten::kAllSections);
    ASSERT_NE(wallCore, nullptr);
    ASSERT_NE(greenCore, nullptr);
    // In front near and far, behind, and in the wall's own plane.
    const std::vector<float> positions = {0, 0, 1, 1, 0, 0, 3, 1, 0, 0, -1, 1, 3, 0, 0, 1};
    const int count = int(positions.size() / 4);
    // Only the first of each four values is 1, so a bounce shows up unscaled in the constant
    // terms.
    std::vector<float> coefficients(size_t(count) * 12, 0.0f);
    for (int p = 0; p < count; ++p)
        for (int c = 0; c < 3; ++c)
            coefficients[size_t(p) * 12 + size_t(c) * 4] = 1.0f;
    MemoryStream probeStream(EnlightenData::ProbeSetCore(MakeGuid(13), count, coefficients));
    Enlighten::RadProbeSetCore* probeCore = Enlighten::ReadRadProbeSetCore(probeStream, Enlighten::kAllSections);
    ASSERT_NE(probeCore, nullptr);
    auto* manager = Geo::GeoNew<Enlighten::MultithreadCpuUpdateManager>(Enlighten::UpdateManagerProperties());
    MemorySystem* wall = Geo::GeoNew<MemorySystem>(wallCore, nullptr, nullptr, 0);
    MemorySystem* green = Geo::GeoNew<MemorySystem>(greenCore, nullptr, nullptr, 0);
    ASSERT_TRUE(manager->AddSystem(wall));
    ASSERT_TRUE(manager->AddSystem(green));
    float output[4 * 12] = {};
    Enlighten::CpuProbeSet* probeSet =
        manager->AllocateProbeSet(probeCore, nullptr, positions.data(), count, 4, output, count);
    ASSERT_TRUE(manager->AddProbeSet(probeSet));
    Enlighten::UpdateManagerWorkerProperties worker;
    worker.m_BounceScale = 1.0f;
    manager->SetWorkerProperties(worker);
    // The last one stays at its defaults: the green system emits nothing.
    Enlighten::InputBufferSummary red, blue, greenAlbedo, none;
    red.m_Value[0] = red.m_Value[3] = 1.0f;
    blue.m_Value[2] = 2.0f;
    blue.m_Value[3] = 1.0f;
    greenAlbedo.m_Value[1] = greenAlbedo.m_Value[3] = 1.0f;
    // Both systems get their inputs in one command, so no pass can run with only one of them set.
    manager->EnqueueCommand(
        [&](Enlighten::MultithreadCpuUpdateManager&)
        {
            wall->SetInputBuffers(red, blue);
            green->SetInputBuffers(greenAlbedo, none);
        });
    manager->SetAllUpdateCounters(1);
    manager->Update();
    manager->Flush();
    // Weights of the wall: 1 / (1 + d^2) in front, 0 behind or beside; the
    // green system's: 1.
    const float wallWeight[4] = {0.5f, 0.1f, 0.0f, 0.0f};
    for (int p = 0; p < count; ++p)
    {
        const float w = wallWeight[p];
        // Albedo is a weighted mean, emission a weighted sum. For the first probe w is 0.5: red
        // 0.5 / 1.5 = 0.333, green 1 / 1.5 = 0.667 and blue 2 * 0.5 = 1. Where w is 0 only the
        // green system's albedo is left.
        const float expected[3] = {w / (w + 1.0f), 1.0f / (w + 1.0f), 2.0f * w};
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(output[p * 12 + c * 4], expected[c], 1e-6f) << "probe " << p << " channel " << c;
    }
    manager->Release();
    Enlighten::FreeRadProbeSetCore(probeCore);
    Enlighten::FreeRadSystemCore(wallCore);
    Enlighten::FreeRadSystemCore(greenCore);
}

// Follows the light on the input points from the solver through CopyInputLighting to the lookups
// for single points, then checks what those lookups refuse and how the buffer is sized when points
// outnumber records.
TEST(EnlightenKitLighting, EachInputPointKeepsTheLightOnItWithTheSkyLightAndPointsWithoutARecordTheSkyAlone)
{
    // Four points, records for three: one facing the point light above it,
    // one facing away, one past the light's range.
    const std::vector<float> records = {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, -1, 0, 0, 0, 9, 0, 1, 0};
    // Six floats a record, position and then normal, so 18 floats describe three of the four
    // points.
    MemoryStream workspaceStream(EnlightenData::InputWorkspace(4, records));
    Enlighten::InputWorkspace* workspace = Enlighten::ReadInputWorkspace(workspaceStream, Enlighten::kAllSections);
    ASSERT_NE(workspace, nullptr);
    EXPECT_EQ(Enlighten::GetInputWorkspacePointRecordCount(workspace), 3);
    // Four floats an entry: three for the points with records and one shared by those without.
    ASSERT_EQ(Enlighten::CalcInputLightingBufferSize(workspace), 4u * 16u);
    MemoryStream coreStream(EnlightenData::SystemCore(MakeGuid(4), 1, 1, {0, 0, 0}));
    Enlighten::RadSystemCore* core = Enlighten::ReadRadSystemCore(coreStream, Enlighten::kAllSections);
    auto* manager = Geo::GeoNew<Enlighten::MultithreadCpuUpdateManager>(Enlighten::UpdateManagerProperties());
    MemorySystem* system = Geo::GeoNew<MemorySystem>(core, workspace, nullptr, 0);
    ASSERT_TRUE(manager->AddSystem(system));
    const auto copy = [&]()
    {
        // Filled with -1 so that an entry the copy left out would stand apart from a true 0.
        std::vector<float> lighting(16, -1.0f);
        bool copied = false;
        manager->EnqueueCommand([&](Enlighten::MultithreadCpuUpdateManager& m)
                                { copied = m.FindSystem(system->GetGuid())->CopyInputLighting(lighting.data(), 64); });
        // The command captures locals by reference, so it has to be finished before the lambda
        // returns.
        manager->Flush();
        EXPECT_TRUE(copied);
        return lighting;
    };
    EXPECT_EQ(copy(), std::vector<float>(16, 0.0f)) << "before the first solve";

    Geo::GeoGuid sky;
    sky.a = 3;
    // Six faces of a single texel with four floats each.
    std::vector<float> cube(6 * 4, 0.0f);
    for (size_t i = 0; i < cube.size(); i += 4)
        cube[i + 2] = cube[i + 3] = 1.0f;
    cube[0] = 0.6f; // one face of six slightly red: a mean of 0.1
    manager->SetEnvironment(sky, 1, cube.data());
    manager->EnqueueCommand([&](Enlighten::MultithreadCpuUpdateManager&) { system->SetEnvironmentGuid(sky); });
    float table[13];
    for (int i = 0; i < 13; ++i)
        table[i] = float(i) / 12.0f;
    // Two units straight above the first two points, so the one facing up gets a cosine of 1 and
    // the one facing down none. The third lies at z = 9, about 9.2 away and beyond the range of 5.
    Enlighten::LightDescription point = MakeLight(1, {0, 2, 0, 1}, {0, 0, 1, 0}, {1.0f, 0.5f, 0, 1});
    point.m_Range = 5.0f;
    point.m_Falloff = table;
    Geo::GeoGuid key;
    key.a = 8;
    manager->AddLight(key, point);
    manager->Update();
    const std::vector<float> lighting = copy();
    // 2 of range 5 lies between entry 4 (0.4432026) and entry 5 (0.3779645).
    const float falloff = (5.0f + (0.4f - 0.3779645f) / (0.4432026f - 0.3779645f) * (4.0f - 5.0f)) / 12.0f;
    // The falloff is about 0.3885, so the first point has red 0.4885 and green 0.1943. Blue comes
    // from the sky alone, and the other three points have nothing but the sky.
    const float want[4][3] = {
        {falloff + 0.1f, 0.5f * falloff, 1.0f}, {0.1f, 0, 1.0f}, {0.1f, 0, 1.0f}, {0.1f, 0, 1.0f}};
    for (int i = 0; i < 4; ++i)
    {
        Enlighten::InputWorkspaceDebugPoint debug;
        float lit[4];
        ASSERT_TRUE(Enlighten::GetInputWorkspaceDebugPoint(workspace, &debug, i)) << i;
        ASSERT_TRUE(Enlighten::GetInputWorkspaceLitDebugPoint(workspace, lit, i, lighting.data())) << i;
        for (int c = 0; c < 3; ++c)
        {
            // The point without a record still succeeds, with zeros for position and normal.
            EXPECT_EQ(debug.m_Position[c], i < 3 ? records[size_t(i) * 6 + size_t(c)] : 0.0f) << i;
            EXPECT_EQ(debug.m_Normal[c], i < 3 ? records[size_t(i) * 6 + 3 + size_t(c)] : 0.0f) << i;
            EXPECT_EQ(debug.m_Flags[c], 0) << i;
            EXPECT_NEAR(lit[c], want[i][c], 1e-5f) << i << " " << c;
        }
        EXPECT_EQ(lit[3], 1.0f);
    }

    // Indices outside the points and buffers of another size are refused.
    Enlighten::InputWorkspaceDebugPoint debug;
    float lit[4];
    // Valid indices run from 0 to 3, so 4 is the first one refused.
    EXPECT_FALSE(Enlighten::GetInputWorkspaceDebugPoint(workspace, &debug, 4));
    EXPECT_FALSE(Enlighten::GetInputWorkspaceDebugPoint(workspace, &debug, -1));
    EXPECT_FALSE(Enlighten::GetInputWorkspaceLitDebugPoint(workspace, lit, 4, lighting.data()));
    EXPECT_FALSE(Enlighten::GetInputWorkspaceLitDebugPoint(nullptr, lit, 0, lighting.data()));
    // Starts true, so the false checked below must have come from the call.
    bool copied = true;
    // 12 floats are 48 bytes, one entry short of the 64 the workspace needs.
    std::vector<float> small(12);
    manager->EnqueueCommand([&](Enlighten::MultithreadCpuUpdateManager&)
                            { copied = system->CopyInputLighting(small.data(), 48); });
    manager->Flush();
    EXPECT_FALSE(copied);
    manager->Release();
    Enlighten::FreeRadSystemCore(core);
    Enlighten::FreeInputWorkspace(workspace);

    // A workspace that claims many points but holds records for few keeps
    // one entry past them, not one a point; a ragged block counts its whole
    // records.
    MemoryStream many(EnlightenData::InputWorkspace(1 << 24, {1, 2, 3, 4, 5, 6, 7, 8}));
    workspace = Enlighten::ReadInputWorkspace(many, Enlighten::kAllSections);
    ASSERT_NE(workspace, nullptr);
    EXPECT_EQ(Enlighten::GetInputWorkspacePointRecordCount(workspace), 1);
    // Eight floats hold one whole record and two left over. One record and the shared entry take 2
    // * 16 = 32 bytes, however many points are claimed.
    EXPECT_EQ(Enlighten::CalcInputLightingBufferSize(workspace), 32u);
    const std::vector<float> two = {0.25f, 0.5f, 0.75f, 1.0f, 0.125f, 0.0f, 1.0f, 1.0f};
    // The last of 2^24 points has no record, so it is answered from the second entry and not from
    // an offset far past the buffer.
    ASSERT_TRUE(Enlighten::GetInputWorkspaceLitDebugPoint(workspace, lit, (1 << 24) - 1, two.data()));
    EXPECT_EQ(lit[0], 0.125f);
    Enlighten::FreeInputWorkspace(workspace);
}

// Follows emission from a texture's mean to the buffer, and then adds the colours of dynamic
// instances on top of it.
TEST(EnlightenKitMaterials, EmissionIsTheCoveredTexelsMeanPlusEveryDynamicInstance)
{
    Enlighten::ClusterAlbedoWorkspaceMaterialData data = {};
    // The kit states the size and the caller supplies the memory, so this vector must outlive all
    // the calls that are given the workspace.
    std::vector<uint8_t> workspace(Enlighten::CalcDynamicMaterialWorkspaceSize(&data));
    ASSERT_NE(Enlighten::CreateDynamicMaterialWorkspace(&data, workspace.data()), nullptr);
    std::vector<float> buffer(8 + 4, 0.0f);
    // A zeroed buffer reads as not valid, which tells a buffer that was never filled from one that
    // is black.
    EXPECT_FALSE(Enlighten::ReadInputBufferSummary(buffer.data()).IsValid());
    // Two covered texels and one empty one (alpha 0, ignored).
    const uint8_t texels[12] = {255, 0, 51, 255, 0, 0, 153, 128, 200, 200, 200, 0};
    Enlighten::AlbedoTextureParameters texture;
    texture.m_Texels = texels;
    texture.m_Width = 3;
    texture.m_Height = 1;
    texture.m_RowBytes = 12;
    ASSERT_TRUE(
        Enlighten::InitialiseEmissiveBufferFromTexture(workspace.data(), &data, texture, 97.0f, 1, buffer.data()));
    Enlighten::InputBufferSummary summary = Enlighten::ReadInputBufferSummary(buffer.data());
    EXPECT_TRUE(summary.IsValid());
    // The mean of 255 and 0 over two texels. The second texel's alpha of 128 counts as fully
    // covered: weighted by alpha, red would come to about 0.67.
    EXPECT_FLOAT_EQ(summary.m_Value[0], 0.5f);
    EXPECT_FLOAT_EQ(summary.m_Value[1], 0.0f);
    // (51 + 153) / 2 = 102, and 102 / 255 = 0.4; the bytes are averaged as they stand, without a
    // gamma curve.
    EXPECT_FLOAT_EQ(summary.m_Value[2], 0.4f);

    Geo::GeoGuid a, b, all;
    a.a = 1;
    b.a = 2;
    all.a = all.b = ~uint64_t(0);
    uint8_t lookup[16];
    const float blue[3] = {0, 0, 1}, red[3] = {0.25f, 0, 0};
    EXPECT_FALSE(Enlighten::SetMaterialEmissiveColour(workspace.data(), &data, a, all, all, blue, lookup))
        << "not dynamic yet";
    ASSERT_TRUE(Enlighten::InitialiseMaterialEmissiveAsDynamic(workspace.data(), &data, a, all, all, lookup));
    ASSERT_TRUE(Enlighten::InitialiseMaterialEmissiveAsDynamic(workspace.data(), &data, b, all, all, lookup));
    ASSERT_TRUE(Enlighten::SetMaterialEmissiveColour(workspace.data(), &data, a, all, all, blue, lookup));
    ASSERT_TRUE(Enlighten::SetMaterialEmissiveColour(workspace.data(), &data, b, all, all, red, lookup));
    const float notANumber[3] = {std::nanf(""), 0, 0};
    // Refused without touching the colour set before, as the red of the sum below shows.
    EXPECT_FALSE(Enlighten::SetMaterialEmissiveColour(workspace.data(), &data, b, all, all, notANumber, lookup));
    ASSERT_TRUE(Enlighten::UpdateEmissiveBuffer(workspace.data(), &data, buffer.data()));
    summary = Enlighten::ReadInputBufferSummary(buffer.data());
    // The texture's 0.5 plus the second instance's 0.25. Blue is 0.4 + 1 = 1.4, so sums are not
    // cut off at 1.
    EXPECT_FLOAT_EQ(summary.m_Value[0], 0.75f);
    EXPECT_FLOAT_EQ(summary.m_Value[2], 1.4f);

    // The workspace holds a bounded number of instances.
    for (uint64_t i = 3; i < 3 + uint64_t(Enlighten::kMaxDynamicInstances) - 2; ++i)
    {
        Geo::GeoGuid instance;
        instance.a = i;
        ASSERT_TRUE(
            Enlighten::InitialiseMaterialEmissiveAsDynamic(workspace.data(), &data, instance, all, all, lookup));
    }
    // This has to be an id not yet used. The loop's ids run up to kMaxDynamicInstances, so that
    // constant must stay below 1000 for the check to mean anything.
    Geo::GeoGuid extra;
    extra.a = 1000;
    EXPECT_FALSE(Enlighten::InitialiseMaterialEmissiveAsDynamic(workspace.data(), &data, extra, all, all, lookup));
    // An instance that is already registered takes no new place, so it is accepted although the
    // workspace is full.
    EXPECT_TRUE(Enlighten::InitialiseMaterialEmissiveAsDynamic(workspace.data(), &data, a, all, all, lookup))
        << "one already there";
}

// The second texel has alpha 0 and is left out, so red is 1.0; counted in, it would pull the mean
// down to 0.5.
TEST(EnlightenKitMaterials, AlbedoIsTheCoveredTexelsMean)
{
    Enlighten::ClusterAlbedoWorkspaceMaterialData data = {};
    std::vector<uint8_t> workspace(Enlighten::CalcDynamicMaterialWorkspaceSize(&data));
    Enlighten::CreateDynamicMaterialWorkspace(&data, workspace.data());
    std::vector<float> buffer(8, 0.0f);
    const uint8_t texels[8] = {255, 0, 0, 255, 0, 0, 0, 0};
    Enlighten::AlbedoTextureParameters texture;
    texture.m_Texels = texels;
    texture.m_Width = 1;
    texture.m_Height = 2;
    texture.m_RowBytes = 4;
    ASSERT_TRUE(Enlighten::InitialiseAlbedoBufferFromTexture(workspace.data(), &data, texture, 1, buffer.data()));
    const Enlighten::InputBufferSummary summary = Enlighten::ReadInputBufferSummary(buffer.data());
    EXPECT_TRUE(summary.IsValid());
    EXPECT_FLOAT_EQ(summary.m_Value[0], 1.0f);
    EXPECT_FLOAT_EQ(summary.m_Value[1], 0.0f);
    // A row pitch shorter than the row is refused.
    texture.m_RowBytes = 2;
    // One texel takes 4 bytes, so rows said to start 2 bytes apart would overlap.
    EXPECT_FALSE(Enlighten::InitialiseAlbedoBufferFromTexture(workspace.data(), &data, texture, 1, buffer.data()));
}

// A texel decoded as the engine's shaders decode it (range times alpha to
// the power 1 in linear space, 1/2.2 in gamma space, times the colour) gives
// the value back to within a colour step, in either space; an alpha rounded
// up leaves the colour to make up the rest, and what is not a positive value
// gives nothing.
TEST(EnlightenKitOutput, RgbmTexelsDecodeToTheirValueInTheSpaceTheyAreWrittenFor)
{
    // Covers grey, very dark, mixed and near-full values, with a range of 5 and of 1. The dark
    // ones test the rounding of a small alpha.
    const struct
    {
        float value[3];
        float range;
    } cases[] = {{{0.8f, 0.8f, 0.8f}, 5}, {{0.0031f, 0.0031f, 0.0031f}, 5}, {{1.9f, 0.2f, 0.05f}, 5},
                 {{4.9f, 0, 0}, 5},       {{0.3f, 0.6f, 0.9f}, 1},          {{0.02f, 0.001f, 0}, 5}};
    for (const bool gamma : {false, true})
        for (const auto& c : cases)
        {
            uint8_t texel[4];
            Enlighten::EncodeRgbm(c.value, c.range, gamma, texel);
            const float alpha = float(texel[3]) / 255.0f;
            const float m = c.range * std::pow(alpha, gamma ? 0.45454547f : 1.0f);
            // The error allowed is half a colour step at this texel's multiplier, plus a little
            // for float arithmetic. As m shrinks with the alpha, dark values are held to a much
            // finer tolerance than bright ones.
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(m * float(texel[k]) / 255.0f, c.value[k], m * 0.5f / 255.0f + 1e-6f)
                    << (gamma ? "gamma " : "linear ") << c.value[0] << " channel " << k;
        }
    const float nothing[][3] = {{0, 0, 0}, {-1, -2, -3}, {std::nanf(""), std::nanf(""), std::nanf("")}};
    for (const bool gamma : {false, true})
        for (const auto& value : nothing)
        {
            // Starts at 1 so that bytes the encoder failed to write would be noticed.
            uint8_t texel[4] = {1, 1, 1, 1};
            Enlighten::EncodeRgbm(value, 5.0f, gamma, texel);
            // The bytes are combined with OR, so the result is 0 only if all four are, alpha
            // included.
            EXPECT_EQ(texel[0] | texel[1] | texel[2] | texel[3], 0) << value[0];
        }
    // Past the range the texel holds the range's largest value.
    uint8_t texel[4];
    // Channels are cut off one by one: 9 becomes 5 and fills its byte, while 2 keeps its own
    // value, 2 / 5 * 255 = 102. Scaling the whole colour down to fit would have given about 57.
    const float bright[3] = {9, 2, 0};
    Enlighten::EncodeRgbm(bright, 5.0f, true, texel);
    EXPECT_EQ(texel[3], 255);
    EXPECT_EQ(texel[0], 255);
    EXPECT_EQ(texel[1], 102);
}
} // namespace EnlightenKitTests

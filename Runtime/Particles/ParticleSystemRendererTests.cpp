// The particle renderer on a recording device: its stored settings and
// their checks, the per-camera pass (chunk offsets, the shared quad
// indices, native quads, reuse per camera), the draws it makes from the
// chunk, mesh particles with their batches, and a store that outlives its
// system while a geometry job holds it.

#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemManager.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Particles/ParticleTestHelpers.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraForTests.h"
#include "Runtime/Rendering/Renderer.h"
#include "Tests/Support/GfxDevice/RecordingGfxDevice.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
using ParticleTesting::ExpectVec;

// Records every dynamic schedule: its topology and each job's sizes.
class ParticleDevice : public RecordingGfxDevice
{
public:
    // The flag goes through the base's capability callback, so the renderer meets it as it would a
    // real device's: with true the pass schedules quads and no index job, with false triangles and
    // one shared index job.
    explicit ParticleDevice(bool nativeQuads)
        : RecordingGfxDevice(kGfxRendererNull, [nativeQuads](GraphicsCaps& caps) { caps.hasNativeQuads = nativeQuads; })
    {
        SetDynamicGeometryBufferFactory(
            [](GfxDevice& device) -> DynamicGeometryBuffer*
            { return QUELT_NEW(ChunkedDynamicGeometryBuffer, kMemGfxDevice)(device, 2, 0, 0); });
    }
    struct Job
    {
        size_t vertexBytes, indexBytes;
        uint32_t stride;
    };
    struct Schedule
    {
        GfxPrimitiveType topology;
        std::vector<Job> jobs;
    };
    // Copies the sizes out of the instructions and then forwards the call, so a test can check
    // both what was asked for and the bytes the geometry functions really wrote. Skipping the base
    // call would leave the draws nothing to read.
    void ScheduleDynamicGeometryJobs(GeometryJobFunc func, const GeometryJobInstruction* instructions, int count,
                                     uint32_t fence, DynamicGeometryChunkHandle* chunk,
                                     GfxPrimitiveType topology) override
    {
        Schedule s{topology, {}};
        for (int i = 0; i < count; ++i)
            s.jobs.push_back(Job{instructions[i].vertexSize, instructions[i].indexSize, instructions[i].vertexStride});
        schedules.push_back(s);
        RecordingGfxDevice::ScheduleDynamicGeometryJobs(func, instructions, count, fence, chunk, topology);
    }
    // Counts before returning, so the first fence is 1. The tests read the counter both ways: 1
    // after a pass that scheduled geometry, 0 after a pass that found nothing to draw.
    uint32_t InsertCPUFence() override { return uint32_t(++cpuFences); }
    std::vector<Schedule> schedules;
    int cpuFences = 0;
};

ChannelAssigns QuadChannels()
{
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, kVertexInputVertex);
    channels.Bind(kShaderChannelNormal, kVertexInputNormal);
    channels.Bind(kShaderChannelColor, kVertexInputColor);
    channels.Bind(kShaderChannelTexCoord0, kVertexInputTexCoord0);
    return channels;
}

// Gives each test its own recording device, a fixed time step and a list of the game objects it
// made. A test goes through MakeSystem, then Prepare for a camera, then DrawRenderers, and
// compares the recorded schedules and draws. Whatever a test destroys itself must also leave
// m_Systems, or TearDown destroys it a second time.
class ParticleRendererTest : public CameraTestBase
{
protected:
    static void SetUpTestSuite()
    {
        EnsureObjectModelForTests();
        Quelt::GameObject::InitializeMessageIdentifiers();
        Quelt::GameObject::InitializeClass();
        ParticleSystem::InitializeClass();
        ParticleSystemRenderer::InitializeClass();
        Quelt::GameObject::InitializeMessageHandlers();
    }
    void SetUp() override
    {
        CameraTestBase::SetUp();
        // The device in use is remembered before UseDevice clears the global one. It may not exist
        // yet, and GetGfxDevice returns a reference, hence the check and the null.
        m_Previous = IsGfxDeviceCreated() ? &GetGfxDevice() : nullptr;
        UseDevice(false);
        ParticleSystemDriver::SetTimeOverride(true, 0.1f, 0.02f);
    }
    void TearDown() override
    {
        // Outstanding system jobs are finished first, because they may still work on the particles
        // of the systems destroyed below.
        SyncParticleSystemJobs();
        // Newest first: a child made by MakeChild is listed after its parent, so it is destroyed
        // before the parent it hangs under and its pointer is still valid when its turn comes.
        for (auto it = m_Systems.rbegin(); it != m_Systems.rend(); ++it)
            DestroyObjectHighLevel(*it);
        m_Systems.clear();
        CameraTestBase::TearDown();
        // The earlier device becomes current again before the recording one is freed, so the
        // global pointer does not refer to a destroyed device at any point. The systems and the
        // camera are gone by then and went while their device still existed.
        SetGfxDevice(m_Previous);
        m_Device.reset();
        ParticleSystemDriver::SetTimeOverride(false);
    }
    void UseDevice(bool nativeQuads)
    {
        SetGfxDevice(nullptr);
        // The old device restores the capabilities as it goes: first.
        m_Device.reset();
        // The explicit reset above matters: a plain assignment would construct the new device
        // first and destroy the old one after it, and the old one's restored capabilities would
        // then replace the nativeQuads value just set.
        m_Device = std::make_unique<ParticleDevice>(nativeQuads);
        SetGfxDevice(m_Device.get());
    }
    // A camera at (0, 0, -10) looking along +z.
    Camera& MakeCamera(const Vector3f& position = Vector3f(0, 0, -10))
    {
        Camera* camera = MakeCameraObject();
        camera->GetGameObject().QueryComponentTransform<Transform>()->SetPosition(position);
        return *camera;
    }
    // A stopped system with a renderer and the given particles (size 1,
    // colour (255, 128, 0, 255), lifetime 5 of 10).
    ParticleSystemRenderer& MakeSystem(const std::vector<Vector3f>& positions, const char* name = "Sparks")
    {
        Quelt::GameObject& go = CreateGameObject(name);
        m_Systems.push_back(&go);
        QueltStr error;
        ParticleSystem& ps =
            *static_cast<ParticleSystem*>(AddComponentWithRequirements(go, ClassID(ParticleSystem), nullptr, &error));
        ParticleSystemRenderer& r = *static_cast<ParticleSystemRenderer*>(
            AddComponentWithRequirements(go, ClassID(ParticleSystemRenderer), nullptr, &error));
        // Stopped and emptied, so that the system holds exactly the records set below and emits
        // none of its own while a test counts vertices.
        ps.Stop();
        ps.Clear(true);
        ps.GetSettings().playOnAwake = false;
        std::vector<ParticleSystemParticle> records(positions.size());
        for (size_t i = 0; i < positions.size(); ++i)
        {
            ParticleSystemParticle& p = records[i];
            // Zeroes the fields not set below, such as velocity and rotation, so the expected
            // corners follow from position and size alone. The cast to void* tells the compiler
            // that writing over a class type is intended.
            std::memset(static_cast<void*>(&p), 0, sizeof(p));
            p.position = positions[i];
            p.size = 1.0f;
            p.color = ColorRGBA32(255, 128, 0, 255);
            // Seeds run 11, 12, 13 and so on. They are fixed because the choice among several
            // meshes depends on the seed, which makes the split between cube and triangle the same
            // in each run.
            p.randomSeed = uint32_t(11 + i);
            p.lifetime = 5.0f;
            p.startLifetime = 10.0f;
            p.axisOfRotation = Vector3f(0, 0, 1);
        }
        ps.SetParticles(records.data(), int(records.size()));
        // ParticleRenderSettings starts with a limit of 0.5. A limit of 100 keeps it from
        // shrinking the quads, whose expected corners lie half of the full size 1 from the centre.
        r.GetSettings().maxParticleSize = 100.0f;
        // The pass leaves out a renderer without materials, so one is needed for anything to be
        // scheduled; a test that wants the opposite sets the count back to 0.
        r.SetMaterialCount(1);
        return r;
    }
    static ParticleSystem& SystemOf(ParticleSystemRenderer& r)
    {
        return *r.GetGameObject().QueryComponent<ParticleSystem>();
    }
    // Hands all the renderers to the hook in one list, which is what lets them share a chunk and
    // an index block; one call per renderer would give one schedule each. The copy is needed
    // because an array of derived pointers cannot be passed as an array of base pointers.
    void Prepare(std::vector<ParticleSystemRenderer*> renderers, Camera& camera)
    {
        std::vector<BaseRenderer*> list(renderers.begin(), renderers.end());
        ParticleRenderHook(list.data(), list.size(), &camera);
    }
    // Copies the recorded bytes into real vertices instead of casting the pointer, since a byte
    // vector promises no alignment for them. The range must exist in the draw; bytes short of a
    // whole vertex are dropped by the division.
    static std::vector<ParticleQuadVertex> QuadVertices(const RecordedGfxDraw& draw, size_t range)
    {
        std::vector<ParticleQuadVertex> out(draw.vertices[range].size() / sizeof(ParticleQuadVertex));
        std::memcpy(out.data(), draw.vertices[range].data(), out.size() * sizeof(ParticleQuadVertex));
        return out;
    }
    std::vector<Vector3f> Row(int n, float y = 0.0f)
    {
        std::vector<Vector3f> out;
        for (int i = 0; i < n; ++i)
            out.push_back(Vector3f(float(i), y, 0));
        return out;
    }

    std::unique_ptr<ParticleDevice> m_Device;
    GfxDevice* m_Previous = nullptr;
    std::vector<Quelt::GameObject*> m_Systems;
};

TEST_F(ParticleRendererTest, ConsistencyClampsSizesAndRefusesUnknownModes)
{
    ParticleSystemRenderer& r = MakeSystem({});
    struct Case
    {
        const char* name;
        ParticleRenderSettings in;
        int mode, sort;
        float minSize, maxSize, normal, length;
        bool message;
    };
    std::vector<Case> cases;
    {
        Case c{"negative sizes and a bent normal", {}, 0, 0, 0, 0, 1, 2, false};
        c.in.minParticleSize = -1;
        c.in.maxParticleSize = -2;
        c.in.normalDirection = 1.5f;
        cases.push_back(c);
    }
    {
        Case c{"unknown modes", {}, 0, 0, 0, 0.5f, 1, 2, true};
        c.in.renderMode = 9;
        c.in.sortMode = 6;
        cases.push_back(c);
    }
    {
        Case c{"non-finite values", {}, 1, 0, 0, 0.5f, 1, 2, true};
        c.in.renderMode = 1;
        c.in.maxParticleSize = NAN;
        c.in.lengthScale = INFINITY;
        c.in.normalDirection = NAN;
        cases.push_back(c);
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        // Replaces the whole settings, so no case inherits what the one before it left or had
        // corrected.
        r.GetSettings() = c.in;
        r.CheckConsistency();
        const ParticleRenderSettings& s = r.GetSettings();
        EXPECT_EQ(s.renderMode, c.mode);
        EXPECT_EQ(s.sortMode, c.sort);
        EXPECT_EQ(s.minParticleSize, c.minSize);
        EXPECT_EQ(s.maxParticleSize, c.maxSize);
        EXPECT_EQ(s.normalDirection, c.normal);
        EXPECT_EQ(s.lengthScale, c.length);
        EXPECT_EQ(log.Count() != 0, c.message);
    }
}

TEST_F(ParticleRendererTest, StoredSettingsRoundTripInBothByteOrders)
{
    ParticleSystemRenderer& a = MakeSystem({});
    ParticleRenderSettings& s = a.GetSettings();
    s.renderMode = 3;
    s.sortMode = 2;
    s.minParticleSize = 0.01f;
    s.maxParticleSize = 0.25f;
    s.cameraVelocityScale = 1.5f;
    s.velocityScale = 0.75f;
    s.lengthScale = 3.0f;
    s.sortingFudge = -4.0f;
    s.normalDirection = 0.5f;
    s.renderAlignment = 2;
    s.pivot = Vector3f(0.1f, 0.2f, 0.3f);
    ParticleSystemRenderer& b = MakeSystem({}, "Other");
    // The target is a second renderer with settings of its own, so the values compared below can
    // only have come through the stored bytes.
    ReadObjectBytes(WriteObjectBytes(a), b);
    const ParticleRenderSettings& t = b.GetSettings();
    EXPECT_EQ(t.renderMode, 3);
    EXPECT_EQ(t.sortMode, 2);
    EXPECT_EQ(t.maxParticleSize, 0.25f);
    EXPECT_EQ(t.lengthScale, 3.0f);
    EXPECT_EQ(t.sortingFudge, -4.0f);
    EXPECT_EQ(b.GetSortingFudge(), -4.0f);
    EXPECT_EQ(t.renderAlignment, 2);
    ExpectVec(t.pivot, Vector3f(0.1f, 0.2f, 0.3f));
    // The two modes are 16 bits each, followed by the first float, in the
    // same place in both byte orders.
    const std::vector<uint8_t> bytes = WriteObjectBytes(a);
    const std::vector<uint8_t> swapped = WriteObjectBytes<true>(a);
    ASSERT_EQ(bytes.size(), swapped.size());
    // Render mode 3 and sort mode 2 as 16-bit values: 3, 0, 2, 0 with the low byte first and 0, 3,
    // 0, 2 with the high byte first. The minimum size follows in the next four bytes, and the loop
    // below reverses those four to get its swapped form.
    uint8_t native[8] = {3, 0, 2, 0}, reversed[8] = {0, 3, 0, 2};
    const float minSize = 0.01f;
    std::memcpy(native + 4, &minSize, 4);
    for (int k = 0; k < 4; ++k)
        reversed[4 + k] = native[7 - k];
    // The pattern is searched for because the base class writes its own data first, so the offset
    // is not fixed here. Both forms have the same length, as asserted above, so the offset found
    // in one can be used in the other.
    const auto at = std::search(bytes.begin(), bytes.end(), native, native + 8);
    ASSERT_NE(at, bytes.end());
    const size_t offset = size_t(at - bytes.begin());
    EXPECT_TRUE(std::equal(reversed, reversed + 8, swapped.begin() + ptrdiff_t(offset)));
}

// Ten quads of 4 vertices at 52 bytes take 2080 bytes, which is where the second renderer's 3
// quads, 624 bytes, begin. The third job writes only indices: 10 quads x 6 indices x 2 bytes =
// 120. It is sized for the larger system, not for the sum of 13, because both draw from the same
// block.
TEST_F(ParticleRendererTest, QuadRenderersShareOneChunkAndOneIndexBlock)
{
    Camera& camera = MakeCamera();
    ParticleSystemRenderer& a = MakeSystem(Row(10));
    ParticleSystemRenderer& b = MakeSystem(Row(3, 2.0f), "Embers");
    Prepare({&a, &b}, camera);
    EXPECT_EQ(a.vertexByteOffset, 0u);
    EXPECT_EQ(b.vertexByteOffset, 2080u);
    EXPECT_EQ(a.renderedParticleCount, 10u);
    EXPECT_EQ(b.renderedParticleCount, 3u);
    ASSERT_EQ(m_Device->schedules.size(), 1u);
    const ParticleDevice::Schedule& s = m_Device->schedules[0];
    EXPECT_EQ(s.topology, kPrimitiveTriangles);
    ASSERT_EQ(s.jobs.size(), 3u);
    EXPECT_EQ(s.jobs[0].vertexBytes, 2080u);
    EXPECT_EQ(s.jobs[1].vertexBytes, 624u);
    EXPECT_EQ(s.jobs[2].vertexBytes, 0u);
    EXPECT_EQ(s.jobs[2].indexBytes, 2u * 60u);
    EXPECT_EQ(m_Device->cpuFences, 1);
    EXPECT_EQ(ParticleSystemDriver::GetPendingFence(), 1u);

    ParticleSystemRenderer* list[] = {&a, &b};
    ParticleSystemRenderer::DrawRenderers(list, 2, QuadChannels());
    const std::vector<RecordedGfxDraw>& draws = m_Device->GetDraws();
    ASSERT_EQ(draws.size(), 2u);
    ASSERT_EQ(draws[1].ranges.size(), 1u);
    EXPECT_EQ(draws[1].ranges[0].vertexCount, 12u);
    EXPECT_EQ(draws[1].ranges[0].indexCount, 18u);
    const std::vector<uint16_t>& indices = draws[1].indices[0];
    ASSERT_EQ(indices.size(), 18u);
    // Two triangles per quad, each quad 4 vertices on: entry 7 is pattern[1] + 4 = 5. The second
    // renderer's indices start at 0 as well, although its vertices start at vertex 40 of the chunk
    // (2080 / 52); the range's first vertex makes up the difference, which is how one block serves
    // both.
    const uint16_t pattern[6] = {0, 1, 2, 0, 2, 3};
    for (size_t k = 0; k < 18; ++k)
        EXPECT_EQ(indices[k], pattern[k % 6] + 4 * (k / 6));
    // The camera looks along +z from z = -10: its right is +x, its up +y.
    const std::vector<ParticleQuadVertex> v = QuadVertices(draws[1], 0);
    // Vertex 4 is the first corner of the particle at (1, 2, 0), its upper left, and vertex 6 the
    // corner diagonally opposite. Both lie 0.5 from the centre on each axis, half the size of 1.
    ASSERT_EQ(v.size(), 12u);
    ExpectVec(v[4].position, Vector3f(1 - 0.5f, 2 + 0.5f, 0));
    ExpectVec(v[6].position, Vector3f(1 + 0.5f, 2 - 0.5f, 0));
    EXPECT_EQ(v[5].color.GetUInt32(), ColorRGBA32(255, 128, 0, 255).GetUInt32());
}

// 16384 quads have 65536 vertices, all that a 16-bit index can address, so 20000 particles split
// into 16384 and 3616. The index block covers one full range of 16384 quads and no more.
TEST_F(ParticleRendererTest, LargeSystemsDrawInChunksOfAtMost16384Quads)
{
    Camera& camera = MakeCamera();
    ParticleSystemRenderer& r = MakeSystem(std::vector<Vector3f>(20000, Vector3f(0, 0, 0)));
    Prepare({&r}, camera);
    ASSERT_EQ(m_Device->schedules.size(), 1u);
    ASSERT_EQ(m_Device->schedules[0].jobs.size(), 2u);
    EXPECT_EQ(m_Device->schedules[0].jobs[1].indexBytes, 2u * 6u * 16384u) << "the index block is capped";
    DynamicGeometrySubRange ranges[4];
    ASSERT_EQ(ParticleSystemRenderer::QuadDrawRanges(0, 20000, true, ranges, 4), 2u);
    EXPECT_EQ(ranges[0].vertexCount, 4u * 16384u);
    EXPECT_EQ(ranges[1].vertexCount, 4u * 3616u);
    EXPECT_EQ(ranges[1].indexCount, 6u * 3616u);
    // The second range begins at vertex 65536, and 65536 x 52 bytes equals 16384 quads x 208
    // bytes. Only the first vertex moves: both ranges read the index block from byte 0, so indices
    // beyond 16 bits are not needed.
    EXPECT_EQ(ranges[1].firstVertex * 52u, 16384u * 208u);
    EXPECT_EQ(ranges[1].firstIndexByte, 0u);
    ParticleSystemRenderer* list[] = {&r};
    ParticleSystemRenderer::DrawRenderers(list, 1, QuadChannels());
    // The two ranges are recorded as two draws, and the second carries just the 3616 quads left
    // over.
    ASSERT_EQ(m_Device->GetDraws().size(), 2u);
    EXPECT_EQ(m_Device->GetDraws()[1].ranges[0].vertexCount, 4u * 3616u);
}

TEST_F(ParticleRendererTest, ADeviceWithNativeQuadsGetsNoIndexJobAndDrawsWithoutIndices)
{
    // The device is swapped before the camera and the system are made, since the fixture starts
    // each test on a device without native quads.
    UseDevice(true);
    Camera& camera = MakeCamera();
    ParticleSystemRenderer& r = MakeSystem(Row(5));
    Prepare({&r}, camera);
    ASSERT_EQ(m_Device->schedules.size(), 1u);
    EXPECT_EQ(m_Device->schedules[0].topology, kPrimitiveQuads);
    ASSERT_EQ(m_Device->schedules[0].jobs.size(), 1u);
    EXPECT_EQ(m_Device->schedules[0].jobs[0].indexBytes, 0u);
    DynamicGeometrySubRange range;
    // With indexed false the range counts vertices only: 5 particles give 20 vertices and 0
    // indices. The capacity of 1 is enough, as 5 quads stay far below the 16384 of a single range.
    ASSERT_EQ(ParticleSystemRenderer::QuadDrawRanges(0, 5, false, &range, 1), 1u);
    EXPECT_EQ(range.indexCount, 0u);
    ParticleSystemRenderer* list[] = {&r};
    ParticleSystemRenderer::DrawRenderers(list, 1, QuadChannels());
    ASSERT_EQ(m_Device->GetDraws().size(), 1u);
    const RecordedGfxDraw& draw = m_Device->GetDraws()[0];
    ASSERT_EQ(draw.ranges.size(), 1u);
    EXPECT_TRUE(draw.indices[0].empty());
    EXPECT_EQ(draw.ranges[0].vertexCount, 20u);
}

// The second pass with the same camera finds the geometry already built and schedules nothing.
// Another camera needs quads facing it, so the pass runs again and writes over the per-frame
// members. A renderer has a single chunk handle, so the draws for one camera must be made before
// the pass of the next.
TEST_F(ParticleRendererTest, GeometryIsBuiltOncePerCameraAndFrame)
{
    Camera& first = MakeCamera();
    Camera& second = MakeCamera(Vector3f(0, 0, -20));
    ParticleSystemRenderer& r = MakeSystem(Row(4));
    Prepare({&r}, first);
    Prepare({&r}, first);
    EXPECT_EQ(m_Device->schedules.size(), 1u);
    Prepare({&r}, second);
    EXPECT_EQ(m_Device->schedules.size(), 2u);
    EXPECT_EQ(r.lastCameraID, second.GetInstanceID());
}

// Four renderers with four reasons to be left out: no particles, a mode outside the known ones,
// mesh mode without a mesh, and no material. The mode is stored without CheckConsistency, so the
// pass has to turn it away itself. DrawRenderers still receives all four and has to pass over them
// by their state.
TEST_F(ParticleRendererTest, NothingToDrawSchedulesNothingAndLeavesNoFence)
{
    Camera& camera = MakeCamera();
    ParticleSystemRenderer& empty = MakeSystem({});
    ParticleSystemRenderer& unknown = MakeSystem(Row(3), "Unknown");
    unknown.GetSettings().renderMode = 7; // as a script may store it
    ParticleSystemRenderer& meshless = MakeSystem(Row(3), "Meshless");
    meshless.GetSettings().renderMode = kParticleRenderMesh;
    ParticleSystemRenderer& unmaterialled = MakeSystem(Row(3), "No material");
    unmaterialled.SetMaterialCount(0);
    Prepare({&empty, &unknown, &meshless, &unmaterialled}, camera);
    EXPECT_TRUE(m_Device->schedules.empty());
    EXPECT_EQ(m_Device->cpuFences, 0);
    EXPECT_EQ(unknown.renderedParticleCount, 0u);
    EXPECT_EQ(unmaterialled.renderedParticleCount, 0u);
    ParticleSystemRenderer* list[] = {&empty, &unknown, &meshless, &unmaterialled};
    ParticleSystemRenderer::DrawRenderers(list, 4, QuadChannels());
    EXPECT_TRUE(m_Device->GetDraws().empty());
}

// ---- mesh particles

TEST(MeshParticleBatchesTest, BatchesEndBeforeTheyReach32768Vertices)
{
    // The ends are running totals over all batches. With 1000 vertices a batch closes at 32
    // particles, since 33 would make 33000. The cube closes at 1365 x 24 = 32760, since one more
    // gives 32784. A mesh of 40000 is over the limit by itself: the first batch closes empty, each
    // later one holds one particle, and the list stops at 8 batches with 13 of the 20 particles
    // left out, hence the message.
    struct Case
    {
        const char* name;
        uint32_t vertices;
        size_t particles;
        std::vector<uint32_t> endParticles, endVertices;
        bool message;
    } cases[] = {
        {"1000 vertices, 100 particles", 1000, 100, {32, 64, 96, 100}, {32000, 64000, 96000, 100000}, false},
        {"the cube", 24, 2000, {1365, 2000}, {32760, 48000}, false},
        {"40000 vertices",
         40000,
         20,
         {0, 1, 2, 3, 4, 5, 6, 7},
         {0, 40000, 80000, 120000, 160000, 200000, 240000, 280000},
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ParticleArrays p;
        ParticleTesting::FillParticles(p, c.particles);
        MeshParticleBatches b;
        const uint32_t indices = 36;
        LogCapture log;
        ComputeMeshBatches(b, &c.vertices, &indices, 1, p);
        ASSERT_EQ(b.batchCount, c.endParticles.size());
        for (size_t j = 0; j < c.endParticles.size(); ++j)
        {
            EXPECT_EQ(b.batchEndParticle[j], c.endParticles[j]) << j;
            EXPECT_EQ(b.batchEndVertex[j], c.endVertices[j]) << j;
            // Each particle adds the 36 indices of one copy, so the index end is 36 times the
            // particles placed so far: 36 x 32 = 1152 for the first batch of the first case.
            EXPECT_EQ(b.batchEndIndex[j], indices * (c.endVertices[j] / c.vertices)) << j;
        }
        EXPECT_EQ(log.Contains("Mesh particle system has too many vertices - some particles will be ignored"),
                  c.message);
    }
}

TEST(MeshParticleBatchesTest, SeveralMeshesAreChosenByTheParticlesSeed)
{
    // The draw's definition: seed minus 1135456673, first value of the
    // stream, as a float in [0, 1].
    for (uint32_t seed : {1u, 77u, 1234567u, 4000000000u})
    {
        // The addition wraps at 32 bits, which makes it the subtraction named above: 0xBC524E5F is
        // 3159510623, and with 1135456673 it adds up to exactly 2 to the 32nd.
        ParticleTesting::Xorshift x(seed + 0xBC524E5Fu);
        const float r = ParticleTesting::FloatOf(x.Next());
        // The three intervals include both their ends, and the loop stops at the first match, so a
        // value exactly on a border belongs to the lower mesh.
        int expected = -1;
        for (int k = 0; k < 3 && expected < 0; ++k)
            if (float(k) * (1.0f / 3.0f) <= r && r <= float(k + 1) * (1.0f / 3.0f))
                expected = k;
        EXPECT_EQ(ChooseParticleMesh(seed, 3), expected) << seed;
    }
}

class MeshParticleTest : public ParticleRendererTest
{
protected:
    // A unit cube's 24 corners (4 per face), white but for alpha 127.
    Mesh* MakeCube(int subMeshes = 1, int topology = kPrimitiveTriangles)
    {
        Mesh* mesh = Make<Mesh>();
        std::vector<Vector3f> v;
        std::vector<ColorRGBA32> colors;
        std::vector<uint16_t> indices;
        for (int face = 0; face < 6; ++face)
        {
            // Faces go in pairs along x, y and z, the positive side first. Bit 0 of k picks the
            // sign on the next axis and bit 1 on the one after, so corner 0 of face 0 is (0.5,
            // -0.5, -0.5), which the draw test expects as its first vertex.
            const int axis = face / 2;
            const float side = face % 2 == 0 ? 0.5f : -0.5f;
            const uint16_t base = uint16_t(v.size());
            for (int k = 0; k < 4; ++k)
            {
                float c[3];
                c[axis] = side;
                c[(axis + 1) % 3] = (k & 1) ? 0.5f : -0.5f;
                c[(axis + 2) % 3] = (k & 2) ? 0.5f : -0.5f;
                v.push_back(Vector3f(c[0], c[1], c[2]));
                colors.push_back(ColorRGBA32(255, 255, 255, 127));
            }
            // Corners 0 and 3 are diagonal, so 0, 1, 3 and 0, 3, 2 cover the face with two
            // triangles. Six faces make 36 indices over 24 vertices.
            for (uint16_t i : {0, 1, 3, 0, 3, 2})
                indices.push_back(uint16_t(base + i));
        }
        mesh->SetVertices(v.data(), v.size());
        mesh->SetColors(colors.data(), colors.size());
        mesh->SetSubMeshCount(uint32_t(subMeshes), false);
        // Each sub-mesh gets the same indices. Any topology other than triangles takes only the
        // first four, which as a strip make two triangles.
        for (int s = 0; s < subMeshes; ++s)
            mesh->SetIndices(indices.data(), topology == kPrimitiveTriangles ? indices.size() : 4, uint32_t(s),
                             topology);
        mesh->RecalculateBounds();
        return mesh;
    }
};

TEST_F(MeshParticleTest, EveryParticleDrawsACopyOfTheMeshWithRebasedIndices)
{
    Camera& camera = MakeCamera();
    Mesh* cube = MakeCube();
    ParticleSystemRenderer& r = MakeSystem({Vector3f(0, 0, 0), Vector3f(5, 0, 0)});
    r.GetSettings().renderMode = kParticleRenderMesh;
    r.SetMeshSlot(0, PPtr<Mesh>(cube->GetInstanceID()));
    // SetMeshSlot stores the reference and nothing else; the cached pointers, the index lists and
    // the largest extent are filled here. Without this call the mode is set but there is no mesh
    // to draw.
    r.RebuildMeshCache();
    ASSERT_EQ(r.GetCachedMesh(0), cube);
    // The farthest corner of the cube is half its diagonal from the centre: the root of 3 x 0.25,
    // about 0.866.
    EXPECT_NEAR(r.GetMaxMeshExtent(), std::sqrt(0.75f), 1e-5f);
    Prepare({&r}, camera);
    ASSERT_EQ(m_Device->schedules.size(), 1u);
    EXPECT_EQ(r.meshBatches.meshCount, 1);
    EXPECT_EQ(r.meshBatches.batchCount, 1);
    // Two copies of the cube: 2 x 24 vertices and 2 x 36 indices, far below the limit of a batch.
    EXPECT_EQ(r.meshBatches.batchEndVertex[0], 48u);
    EXPECT_EQ(r.meshBatches.batchEndIndex[0], 72u);
    EXPECT_EQ(r.meshBatches.normalTangentMask, 0u);
    // Position, colour: 16 bytes a vertex.
    EXPECT_EQ(r.meshBatches.vertexStride, 16);

    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, kVertexInputVertex);
    channels.Bind(kShaderChannelColor, kVertexInputColor);
    ParticleSystemRenderer* list[] = {&r};
    ParticleSystemRenderer::DrawRenderers(list, 1, channels);
    ASSERT_EQ(m_Device->GetDraws().size(), 1u);
    const RecordedGfxDraw& draw = m_Device->GetDraws()[0];
    ASSERT_EQ(draw.indices[0].size(), 72u);
    EXPECT_EQ(draw.indices[0][36], 24 + 0) << "the second copy's indices start at its first vertex";
    EXPECT_EQ(draw.indices[0][38], 24 + 3);
    // Mirrors the 16-byte vertex of this batch, 12 bytes of position and 4 of colour. Another set
    // of mesh channels changes the stride, and this struct would no longer fit the bytes.
    struct Out
    {
        Vector3f position;
        ColorRGBA32 color;
    };
    ASSERT_EQ(draw.vertices[0].size(), 48 * sizeof(Out));
    std::vector<Out> out(48);
    std::memcpy(out.data(), draw.vertices[0].data(), draw.vertices[0].size());
    ExpectVec(out[0].position, Vector3f(0.5f, -0.5f, -0.5f));
    ExpectVec(out[24].position, Vector3f(5.5f, -0.5f, -0.5f));
    // The particle's colour times the mesh's: white leaves 255, 128, 0 as they are, and the full
    // particle alpha leaves the mesh's 127.
    EXPECT_EQ(out[3].color.GetUInt32(), ColorRGBA32(255, 128, 0, 127).GetUInt32());
}

// Slot 0 has two sub-meshes and is refused; the strip and the two references to the cube move up
// to entries 0, 1 and 2. The cube is made last on purpose of the clean-up below, which takes it
// off the end of the object list.
TEST_F(MeshParticleTest, UnusableMeshesAreSkippedWithAMessage)
{
    ParticleSystemRenderer& r = MakeSystem(Row(2));
    Mesh* two = MakeCube(2);
    Mesh* strip = MakeCube(1, kPrimitiveTriangleStrip);
    Mesh* cube = MakeCube();
    r.SetMeshSlot(0, PPtr<Mesh>(two->GetInstanceID()));
    r.SetMeshSlot(1, PPtr<Mesh>(strip->GetInstanceID()));
    r.SetMeshSlot(2, PPtr<Mesh>(cube->GetInstanceID()));
    r.SetMeshSlot(3, PPtr<Mesh>(cube->GetInstanceID()));
    LogCapture log;
    r.RebuildMeshCache();
    EXPECT_TRUE(log.Contains("exactly one sub-mesh"));
    EXPECT_EQ(r.GetCachedMesh(0), strip) << "usable meshes are packed to the front";
    EXPECT_EQ(r.GetCachedMesh(1), cube);
    EXPECT_EQ(r.GetCachedMesh(2), cube);
    EXPECT_EQ(r.GetCachedMesh(3), nullptr);
    // The index lists are packed along with the meshes, so entry 0 belongs to the strip. It is
    // stored as a triangle list: 4 strip indices become 2 triangles of 3.
    EXPECT_EQ(r.GetMeshIndices(0).size(), 6u) << "a strip of 4 indices is two triangles";
    int listeners = 0;
    for (const MeshUserNode& node : cube->GetObjectUserList())
        listeners += node.GetData() == &r ? 1 : 0;
    EXPECT_EQ(listeners, 1) << "one mesh in two slots listens once";
    // The cache holds plain pointers, so the mesh's deletion has to clear them. One listener must
    // clear both entries that point to the cube; the strip stays in entry 0, and nothing is
    // rebuilt or packed again.
    DestroySingleObject(cube);
    m_Objects.pop_back();
    EXPECT_EQ(r.GetCachedMesh(1), nullptr);
    EXPECT_EQ(r.GetCachedMesh(2), nullptr);
    EXPECT_EQ(r.GetCachedMesh(0), strip);
}

// ---- a store outlives its system while a job holds it

TEST_F(ParticleRendererTest, ASystemDestroyedWhileItsGeometryJobRunsLeavesTheStoreToTheJob)
{
    ParticleSystemRenderer& r = MakeSystem(Row(6));
    ParticleSystem& system = SystemOf(r);
    ParticleArrays* store = &system.GetParticles();
    ParticleRenderModules modules;
    // The job takes its own reference to the store, next to the system's, which makes two. That
    // reference alone keeps the store alive after the system is destroyed.
    ParticleGeometryJob* job = CreateParticleGeometryJob(store, &modules, 6, false);
    EXPECT_EQ(store->GetReferenceCount(), 2);
    // Copied while the renderer still exists: r and system are both gone once the game object is
    // destroyed, and only the job's own copy may be read after that.
    job->settings = r.GetSettings();
    job->cameraFrame.maxSizeOffset = 1000.0f;
    // Room for the 6 particles the job was created with, zeroed so that any vertex written later
    // shows up as a position other than 0.
    std::vector<ParticleQuadVertex> room(4 * 6);
    std::memset(static_cast<void*>(room.data()), 0, room.size() * sizeof(ParticleQuadVertex));
    job->output.vertices = room.data();
    job->output.vertexSize = uint32_t(room.size() * sizeof(ParticleQuadVertex));
    // The job is in flight: the system goes.
    DestroyObjectHighLevel(m_Systems.back());
    // The game object is already destroyed, so it leaves the list and TearDown does not destroy it
    // again.
    m_Systems.pop_back();
    EXPECT_EQ(store->GetReferenceCount(), 1);
    // Deactivation emptied the store before the system went; the job reads
    // what is there (nothing), writes nothing and frees the store as it
    // ends (AddressSanitizer sees one free).
    ExecuteParticleGeometryJob(&job->output);
    // Six particles still in the store would have put corners at x values such as -0.5 and 0.5.
    // The store itself must not be touched here, since the job has released the last reference.
    for (const ParticleQuadVertex& v : room)
        EXPECT_EQ(v.position.x, 0.0f);
}
} // namespace

namespace
{
// ---- bounds over child systems

class ParticleBoundsTest : public ParticleRendererTest
{
protected:
    // A system without a renderer, child of parent at a local position.
    ParticleSystem& MakeChild(ParticleSystemRenderer& parent, const Vector3f& at, const Vector3f& particle,
                              bool withRenderer, const char* name)
    {
        ParticleSystemRenderer& r = MakeSystem({particle}, name);
        ParticleSystem& child = SystemOf(r);
        Transform& t = *r.GetGameObject().QueryComponentTransform<Transform>();
        t.SetParent(parent.GetGameObject().QueryComponentTransform<Transform>());
        t.SetPosition(at);
        if (!withRenderer)
        {
            // Only the renderer component is destroyed. The game object is read from it
            // beforehand, because r is no longer valid afterwards, and it stays on the list for
            // TearDown.
            m_Systems.pop_back();
            Quelt::GameObject& go = r.GetGameObject();
            DestroyObjectHighLevel(&r);
            m_Systems.push_back(&go);
        }
        return child;
    }
};

TEST_F(ParticleBoundsTest, ChildrenWithoutARendererJoinInTheirOwnSpace)
{
    ParticleSystemRenderer& root = MakeSystem({Vector3f(0, 0, 0), Vector3f(1, 0, 0)});
    // A world-space child at (10, 0, 0) whose particle is at world (10, 5, 0):
    // in its own space (0, 5, 0).
    ParticleSystem& worldChild = MakeChild(root, Vector3f(10, 0, 0), Vector3f(10, 5, 0), false, "World child");
    worldChild.GetSettings().moveWithTransform = false;
    // A child with its own renderer keeps its bounds to itself.
    ParticleSystem& drawn = MakeChild(root, Vector3f(0, 0, 0), Vector3f(0, 0, 50), true, "Drawn child");
    // Each system works out its own bounds first; the root then joins those of the children that
    // have no renderer, so all of them have to be up to date.
    for (ParticleSystem* s : {&SystemOf(root), &worldChild, &drawn})
        s->UpdateBounds();
    MinMaxAABB box;
    // The points joined are (0, 0, 0), (1, 0, 0) and the child's (0, 5, 0), taken without the
    // child's offset of 10. With the margin of 1 that gives -1 to 2 in x and -1 to 6 in y. The
    // drawn child's particle at z = 50 would show at once if it were included.
    ASSERT_TRUE(SystemOf(root).CalculateRendererBounds(box));
    // The largest size set by script (1) around every particle.
    ExpectVec(box.m_Min, Vector3f(-1, -1, -1));
    ExpectVec(box.m_Max, Vector3f(2, 6, 1));
    // After a frame the renderer holds them as its local bounds.
    SystemOf(root).CompleteUpdate();
    ExpectVec(root.GetLocalBounds().GetCenter(), Vector3f(0.5f, 2.5f, 0));
}
} // namespace

namespace
{
// One triangle with normals, tangents and texture coordinate (1, 1) at
// its first corner, drawn by the writers directly.
class MeshParticleWriterTest : public MeshParticleTest
{
protected:
    Mesh* MakeTriangle()
    {
        Mesh* mesh = Make<Mesh>();
        const Vector3f v[3] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
        const Vector3f n[3] = {Vector3f(1, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 0, 0)};
        const Vector4f t[3] = {Vector4f(0, 1, 0, -1), Vector4f(0, 1, 0, -1), Vector4f(0, 1, 0, -1)};
        const Vector2f uv[3] = {Vector2f(1, 1), Vector2f(0, 0), Vector2f(0.5f, 0.5f)};
        const uint16_t indices[3] = {0, 1, 2};
        mesh->SetVertices(v, 3);
        mesh->SetNormals(n, 3);
        mesh->SetTangents(t, 3);
        mesh->SetUv(0, uv, 3);
        mesh->SetSubMeshCount(1, false);
        mesh->SetIndices(indices, 3, 0, kPrimitiveTriangles);
        mesh->RecalculateBounds();
        return mesh;
    }
};

// Mirrors the vertex written for a mesh with normals, tangents and one set of texture coordinates:
// 12 + 12 + 4 + 8 + 16 = 52 bytes, with the tangent last. The stride is asserted against this size
// before the writer fills an array of it.
struct WrittenVertex
{
    Vector3f position;
    Vector3f normal;
    ColorRGBA32 color;
    float uv[2];
    float tangent[4];
};

TEST_F(MeshParticleWriterTest, VerticesAreTurnedScaledMovedByThePivotAndMappedToTheSheetTile)
{
    ParticleSystemRenderer& r = MakeSystem({Vector3f(3, 0, 0)});
    ParticleSystem& system = SystemOf(r);
    r.GetSettings().renderMode = kParticleRenderMesh;
    r.SetMeshSlot(0, PPtr<Mesh>(MakeTriangle()->GetInstanceID()));
    r.RebuildMeshCache();
    ParticleArrays& p = system.GetParticles();
    p.size[0] = 2.0f;
    // A quarter turn about z.
    p.axisOfRotation[0] = Vector3f(0, 0, 5);
    // The axis set above has length 5, yet the results below are a plain quarter turn without
    // stretching, so its length must not reach the vertices.
    p.rotationZ[0] = 1.5707964f;
    MeshParticleBatches batches;
    SetupMeshBatches(r, batches, p);
    ASSERT_EQ(batches.meshCount, 1);
    EXPECT_EQ(batches.normalTangentMask, 130u);
    ASSERT_EQ(batches.vertexStride, sizeof(WrittenVertex));
    ParticleCameraFrame frame;
    // A 2 x 2 sheet at frame 0.6: tile 2, row 1, column 0.
    frame.sheetTilesX = 2;
    frame.sheetTilesY = 2 | 0x8000;
    frame.sheetTileCount = 4;
    frame.invSheetTilesX = frame.invSheetTilesY = 0.5f;
    ParticleRenderArrays arrays;
    arrays.Allocate(1, true);
    arrays.colors[0] = ColorRGBA32(255, 128, 0, 255);
    arrays.sizes[0] = 2.0f;
    arrays.sheetFrames[0] = 0.6f;
    WrittenVertex out[3];
    // Starts at 9, a value the writer cannot produce for a mesh of three vertices, so an index
    // left unwritten would be noticed.
    uint16_t indices[3] = {9, 9, 9};
    // The job's pivot vector for m_Pivot (0, 0, 1): (0, -1, 0).
    BuildMeshParticleGeometry(batches, frame, p, arrays, Vector3f(0, -1, 0), out, indices);
    // (1, 0, 0) moved by size times the pivot to (1, -2, 0) in the mesh's
    // axes, scaled by 2 to (2, -4, 0), turned a quarter to (4, 2, 0), then
    // placed at (3, 0, 0).
    ExpectVec(out[0].position, Vector3f(7, 2, 0), 1e-5f);
    // Normals and tangents are turned but neither scaled by the size nor moved by the pivot: (1,
    // 0, 0) becomes (0, 1, 0) and the tangent (0, 1, 0) becomes (-1, 0, 0). The tangent's fourth
    // component passes through as -1.
    ExpectVec(out[0].normal, Vector3f(0, 1, 0), 1e-5f);
    ExpectVec(Vector3f(out[0].tangent[0], out[0].tangent[1], out[0].tangent[2]), Vector3f(-1, 0, 0), 1e-5f);
    EXPECT_EQ(out[0].tangent[3], -1.0f);
    // Frame 0.6 of 4 tiles is 2.4, so tile 2. Column 0 covers u from 0 to 0.5, and the mesh's u of
    // 1 lands on 0.5. Rows count from the top, so row 1 covers v from 0 to 0.5 and v = 1 lands on
    // 0.5 too.
    EXPECT_FLOAT_EQ(out[0].uv[0], 0.5f);
    EXPECT_FLOAT_EQ(out[0].uv[1], 0.5f);
    EXPECT_EQ(out[0].color.GetUInt32(), ColorRGBA32(255, 128, 0, 255).GetUInt32()) << "no mesh colour: white";
    EXPECT_EQ(indices[2], 2);
    // The batches were set up and the arrays allocated by direct calls, without the pass, so the
    // test has to release both itself.
    arrays.Free();
    ReleaseMeshBatches(batches);
}
} // namespace

namespace
{
TEST_F(MeshParticleWriterTest, EachParticlePicksOneOfSeveralMeshesByItsSeed)
{
    Camera& camera = MakeCamera();
    Mesh* cube = MakeCube();
    Mesh* triangle = MakeTriangle();
    std::vector<Vector3f> positions;
    for (int i = 0; i < 20; ++i)
        positions.push_back(Vector3f(float(i), 0, 0));
    ParticleSystemRenderer& r = MakeSystem(positions);
    r.GetSettings().renderMode = kParticleRenderMesh;
    r.SetMeshSlot(0, PPtr<Mesh>(cube->GetInstanceID()));
    r.SetMeshSlot(1, PPtr<Mesh>(triangle->GetInstanceID()));
    r.RebuildMeshCache();
    // The expected totals are added up particle by particle with the same choice function the
    // batches use: 24 vertices and 36 indices for a cube, 3 and 3 for a triangle. Even 20 cubes
    // make only 480 vertices, so a single batch must hold them all.
    uint32_t vertices = 0, indices = 0;
    int cubes = 0;
    const ParticleArrays& p = SystemOf(r).GetParticles();
    for (size_t i = 0; i < p.array_size(); ++i)
    {
        const int k = ChooseParticleMesh(p.seed[i], 2);
        ASSERT_GE(k, 0);
        cubes += k == 0 ? 1 : 0;
        vertices += k == 0 ? 24 : 3;
        indices += k == 0 ? 36 : 3;
    }
    // Guards the test itself: if the seeds happened to pick one mesh for all 20 particles, the
    // totals would say nothing about mixing two.
    ASSERT_GT(cubes, 0);
    ASSERT_LT(cubes, 20) << "both meshes in use";
    Prepare({&r}, camera);
    EXPECT_EQ(r.meshBatches.meshCount, 2);
    ASSERT_EQ(r.meshBatches.batchCount, 1);
    EXPECT_EQ(r.meshBatches.batchEndVertex[0], vertices);
    EXPECT_EQ(r.meshBatches.batchEndIndex[0], indices);
    // Channels of the first mesh: no normals on the cube.
    EXPECT_EQ(r.meshBatches.normalTangentMask, 0u);
    EXPECT_EQ(r.meshBatches.texCoordChannelCount, 1) << "the triangle's coordinates widen the output";
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, kVertexInputVertex);
    ParticleSystemRenderer* list[] = {&r};
    ParticleSystemRenderer::DrawRenderers(list, 1, channels);
    ASSERT_EQ(m_Device->GetDraws().size(), 1u);
    EXPECT_EQ(m_Device->GetDraws()[0].ranges[0].vertexCount, vertices);
    EXPECT_EQ(m_Device->GetDraws()[0].ranges[0].indexCount, indices);
}
} // namespace

namespace
{
// What the step takes of its renderer: tails of stretched particles and the
// pivot in the bounds, the axis column for meshes, no culling when
// stretched.
TEST_F(ParticleBoundsTest, TheStepReadsItsRenderersModeAndPivot)
{
    ParticleSystemRenderer& r = MakeSystem({Vector3f(0, 0, 0)});
    ParticleSystem& system = SystemOf(r);
    system.GetParticles().velocity[0] = Vector3f(2, 0, 0);
    system.initial.startSize.SetScalar(0.5f);
    r.GetSettings().renderMode = kParticleRenderStretched;
    r.GetSettings().velocityScale = 0.25f;
    r.GetSettings().lengthScale = 2.0f;
    r.GetSettings().pivot = Vector3f(0, -3, 1);
    // Removes the particle but not the largest size noted when MakeSystem set one of size 1. That
    // is why the margin expected below is 1, and not the 0.71 x 0.5 of the new particle.
    system.Clear(false);
    std::vector<ParticleSystemParticle> one(1);
    std::memset(static_cast<void*>(one.data()), 0, sizeof(ParticleSystemParticle));
    one[0].velocity = Vector3f(2, 0, 0);
    one[0].size = 0.5f;
    one[0].lifetime = 5;
    one[0].startLifetime = 10;
    system.SetParticles(one.data(), 1);
    MinMaxAABB box;
    ASSERT_TRUE(system.CalculateRendererBounds(box));
    // The tail: 2 x (0.25 + 2 x 0.5 / 2) = 1.5 behind; the margin 1 (the
    // largest size scripts set, over 0.71 x 0.5) plus 3, the pivot's
    // largest component.
    ExpectVec(box.m_Min, Vector3f(-1.5f - 4.0f, -4.0f, -4.0f));
    // The tail trails against the velocity, which points along +x, so it widens only the minimum
    // of x. The other sides get just the margin of 4.
    ExpectVec(box.m_Max, Vector3f(4.0f, 4.0f, 4.0f));
    EXPECT_FALSE(system.CanBeCulled());
    r.GetSettings().renderMode = kParticleRenderMesh;
    ParticleSystemRenderer& plain = MakeSystem({}, "Plain");
    plain.GetSettings().renderMode = kParticleRenderMesh;
    ParticleSystem& meshSystem = SystemOf(plain);
    // The mode is set before the emission, and the axis column has to be there by the time the new
    // particle exists, since a mesh particle turns about its own axis.
    meshSystem.Emit(1);
    EXPECT_TRUE(meshSystem.GetParticles().usesAxisOfRotation);
}
} // namespace

namespace
{
// The renderer's own draw: the hook for a list of one with the current
// camera, then the draw with the identity world matrix (quads are world
// space whatever the renderer's transform).
TEST_F(ParticleRendererTest, RenderBuildsAndDrawsItsOwnGeometryInWorldSpace)
{
    Camera& camera = MakeCamera();
    ParticleSystemRenderer& r = MakeSystem(Row(2));
    r.GetGameObject().QueryComponentTransform<Transform>()->SetPosition(Vector3f(0, 3, 0));
    // Render is given no camera and takes the current one from the render manager. It is cleared
    // again right after the draw, so the manager does not keep a pointer to a camera that TearDown
    // destroys.
    GetRenderManager().SetCurrentCamera(&camera);
    // Sets the renderer's own matrix first, so the identity found afterwards must come from
    // Render. The vertices already contain the offset of 3 in y; drawn with this matrix they would
    // be moved up a second time, to y = 6.
    m_Device->SetWorldMatrix(r.GetGameObject().QueryComponentTransform<Transform>()->GetLocalToWorldMatrix());
    r.Render(0, QuadChannels());
    GetRenderManager().SetCurrentCamera(nullptr);
    ASSERT_EQ(m_Device->schedules.size(), 1u);
    ASSERT_EQ(m_Device->GetDraws().size(), 1u);
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(m_Device->GetWorldMatrix()[k], Matrix4x4f::identity[k]) << k;
    // The system simulates in its local space: particle 1 at (1, 0, 0) is
    // drawn at (1, 3, 0).
    const std::vector<ParticleQuadVertex> v = QuadVertices(m_Device->GetDraws()[0], 0);
    ASSERT_EQ(v.size(), 8u);
    // Upper left corner of particle 1, whose centre is at (1, 3, 0) in the world.
    ExpectVec(v[4].position, Vector3f(0.5f, 3.5f, 0));
    ExpectVec(r.meshWorldMatrix.GetPosition(), Vector3f(0, 3, 0));
}
} // namespace

namespace
{
// The geometry jobs of many systems on job workers: the drawn bytes are
// those of a run without workers, sorting included.
TEST_F(ParticleRendererTest, GeometryIsTheSameWithoutAndWithEightWorkers)
{
    // The first run has to be without workers, which cannot be had once another part of the
    // process has started a queue.
    if (JobQueueExists())
        GTEST_SKIP() << "a job queue already runs in this process";
    Camera& camera = MakeCamera(Vector3f(0.5f, 0.25f, -10));
    std::vector<ParticleSystemRenderer*> renderers;
    for (int s = 0; s < 6; ++s)
    {
        std::vector<Vector3f> positions;
        // 11 and 300 share no factor, so (i * 11) % 300 takes each value from 0 to 299 once, and
        // no two particles of a system lie at the same depth. With ties the order could differ
        // between runs without being wrong.
        for (int i = 0; i < 300; ++i)
            // Every depth its own, so that the sort has one answer.
            positions.push_back(
                Vector3f(float((i * 37) % 23), float(s), float((i * 11) % 300) * 0.01f + float(s) * 0.003f));
        ParticleSystemRenderer& r = MakeSystem(positions, s % 2 == 0 ? "Even" : "Odd");
        r.GetSettings().sortMode = kParticleSortByDistance;
        // Systems 0 and 3 are stretched and the other four are billboards, so both kinds of quads
        // are compared.
        r.GetSettings().renderMode = s % 3 == 0 ? kParticleRenderStretched : kParticleRenderBillboard;
        renderers.push_back(&r);
    }
    std::vector<std::vector<uint8_t>> runs;
    for (unsigned workers : {0u, 8u})
    {
        if (workers > 0)
            CreateJobQueueWithWorkers(workers);
        // A fresh device for each run, so GetDraws holds the draws of this run only.
        UseDevice(false);
        Prepare(renderers, camera);
        ParticleSystemRenderer::DrawRenderers(renderers.data(), renderers.size(), QuadChannels());
        std::vector<uint8_t> bytes;
        for (const RecordedGfxDraw& d : m_Device->GetDraws())
            bytes.insert(bytes.end(), d.vertices[0].begin(), d.vertices[0].end());
        runs.push_back(bytes);
        // The handles refer to a chunk of this run's device, which the next UseDevice destroys.
        // The camera is the same in both runs, so a handle left in place could also pass for
        // geometry already built.
        for (ParticleSystemRenderer* r : renderers)
            r->geometryChunk = DynamicGeometryChunkHandle();
        if (workers > 0)
            DestroyJobQueue();
    }
    // 6 systems x 300 quads x 208 bytes = 374400. Checking the size first keeps two empty runs
    // from counting as equal.
    ASSERT_EQ(runs[0].size(), 6u * 300u * kParticleQuadBytes);
    EXPECT_TRUE(runs[0] == runs[1]);
}
} // namespace

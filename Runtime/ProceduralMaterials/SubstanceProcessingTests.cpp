/*
 * Drives the threaded system through scripted link and generation hooks, so no real kit is needed
 * and timing and results can be checked. The main thread queues work on materials and calls Update
 * or one of the waits. The hooks run on the processing thread and report back through atomic
 * counters, and the tests then read the materials' pending counts, links and flags. Two further
 * systems cover error reports and the release of handles at shutdown. A system must stay installed
 * until the materials that use it are gone or its queues are dropped.
 */
#include "Runtime/ProceduralMaterials/SubstanceProcessing.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/ProceduralMaterials/ProceduralMaterial.h"
#include "Runtime/ProceduralMaterials/ProceduralMaterialsForTests.h"
#include "Runtime/Textures/TextureDeviceForTests.h"
#include "Tests/Support/LogCapture.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <set>
#include <thread>

namespace SubstanceProcessingTesting
{
// Links each batch into one shared link (or breaks it), and generates one
// 2 x 2 RGBA32 image per output, recording on which thread.
class ScriptedSubstanceSystem : public SubstanceProcessingSystem
{
public:
    // The hooks write these on the processing thread while a test reads or sets them on the main
    // thread, hence the atomics.
    std::atomic<int> generated{0};
    std::atomic<int> linkBatches{0};
    std::atomic<bool> onMainThread{false};
    std::atomic<bool> failLinks{false};
    std::atomic<uint8_t> shade{10};

protected:
    void LinkRequests(std::vector<ProceduralMaterialData*>& requests) override
    {
        linkBatches.fetch_add(1);
        // The flag is only ever raised, so a single hook call on the wrong thread stays visible to
        // the end of the test.
        if (Thread::CurrentThreadIsMainThread())
            onMainThread.store(true);
        // One link serves the whole batch. When failLinks is set no request takes a reference, and
        // the holder below gives back the only one.
        LinkedSubstance* shared = QUELT_NEW(LinkedSubstance, kMemSubstance)();
        for (ProceduralMaterialData* request : requests)
        {
            if (failLinks.load())
                request->m_Flags |= kProceduralBroken;
            else
                request->SetLinkedSubstance(shared);
        }
        // The batch's own reference goes; the requests hold theirs.
        ProceduralMaterialData holder;
        // Assigned directly instead of through SetLinkedSubstance, which would take another
        // reference. The holder's destructor then gives back the one the link was created with.
        holder.linked = shared;
    }
    bool GenerateRequest(ProceduralMaterialData& request, std::map<int, OutputTextureBuffer>& outputs) override
    {
        if (Thread::CurrentThreadIsMainThread())
            onMainThread.store(true);
        for (const ProceduralOutputDesc& desc : request.outputs)
        {
            OutputTextureBuffer buffer;
            // 2 x 2 pixels of 4 bytes each make 16 bytes, so the size, the allocation and the fill
            // below must change together with the dimensions.
            buffer.size = 16;
            buffer.pixels = static_cast<uint8_t*>(QUELT_MALLOC_ALIGNED(kMemSubstance, 16, 16));
            std::memset(buffer.pixels, shade.load(), 16);
            buffer.width = buffer.height = 2;
            buffer.mipCount = 1;
            outputs[desc.textureInstanceID] = buffer;
        }
        // Counts requests, not outputs: a material with several textures still adds one.
        generated.fetch_add(1);
        return true;
    }
};

class SubstanceProcessingTest : public TextureDeviceTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes up first and goes down before the system is uninstalled, so
        // materials live and die with this system in place.
        TextureDeviceTest::SetUp();
        m_Previous = SetSubstanceSystem(m_System.get());
    }
    void TearDown() override
    {
        // The thread idle before the objects and the system go.
        m_System->WaitForAll();
        TextureDeviceTest::TearDown();
        // The previous system goes back before this one is freed, otherwise the global pointer
        // would refer to a deleted object for a moment.
        SetSubstanceSystem(m_Previous);
        m_System.reset();
    }
    // Builds a material with one float input, one output texture and an archive. Everything is
    // filled in before AwakeFromLoad, because waking acts on the loading behaviour: with
    // kProceduralGenerate the material leaves here with one generation pending, while the default
    // leaves it to the test to ask for work.
    ProceduralMaterial* Material(const char* name, int loadingBehavior = kProceduralDoNothing)
    {
        ProceduralMaterial* material = Make<ProceduralMaterial>();
        material->SetName(name);
        SubstanceInput rough;
        rough.name = "Rough";
        material->GetInputs().push_back(rough);
        ProceduralTexture* texture = Make<ProceduralTexture>();
        texture->GetOutputFields().format = 1;
        texture->AwakeFromLoad(kAwakeDefault);
        material->GetTextures().push_back(PPtr<ProceduralTexture>(texture));
        SubstanceArchive* archive = Make<SubstanceArchive>();
        material->GetSubstancePackage() = PPtr<SubstanceArchive>(archive);
        material->SetLoadingBehavior(loadingBehavior);
        material->AwakeFromLoad(kAwakeDefault);
        return material;
    }
    ProceduralTexture* Output(ProceduralMaterial* material) { return material->GetTextures()[0].Get(); }
    // Updates until the predicate holds; false after five seconds.
    template <class Predicate> bool UpdateUntil(Predicate done)
    {
        const auto start = std::chrono::steady_clock::now();
        while (!done())
        {
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(5))
                return false;
            m_System->Update(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // The test framework makes a new fixture for each test, so the counters start at zero and can
    // be compared with exact numbers.
    std::unique_ptr<ScriptedSubstanceSystem> m_System = std::make_unique<ScriptedSubstanceSystem>();
    SubstanceSystem* m_Previous = nullptr;
};

TEST_F(SubstanceProcessingTest, TheThreadIsNamedAndRunsTheKitSteps)
{
    EXPECT_STREQ(m_System->GetThread().GetName(), "QueltSubstanceThread");
    ProceduralMaterial* m = Material("M", kProceduralGenerate);
    // Waking alone has asked for this generation; no update has run yet.
    EXPECT_EQ(m->GetPendingGenerationCount(), 1);
    m->RebuildTexturesImmediately();
    EXPECT_EQ(m->GetPendingGenerationCount(), 0);
    EXPECT_NE(m->GetData().linked, nullptr);
    EXPECT_EQ(Output(m)->GetUploadState(), ProceduralTexture::kGeneratedUploaded);
    // Waking and the immediate rebuild both ask for work, yet one link must serve them. The number
    // of generations may be higher than one, so the next check is only a lower bound.
    EXPECT_EQ(m_System->linkBatches.load(), 1);
    EXPECT_GE(m_System->generated.load(), 1);
    EXPECT_FALSE(m_System->onMainThread.load());
}

TEST_F(SubstanceProcessingTest, MaterialsQueuedInOneFrameShareOneLink)
{
    ProceduralMaterial* a = Material("A");
    ProceduralMaterial* b = Material("B");
    ProceduralMaterial* c = Material("C");
    // No update runs between the three calls, so the thread receives them together and links them
    // as one batch.
    for (ProceduralMaterial* m : {a, b, c})
        m->RebuildTextures();
    m_System->WaitForAll();
    EXPECT_EQ(m_System->linkBatches.load(), 1);
    // Checked first because three null links would also compare equal.
    ASSERT_NE(a->GetData().linked, nullptr);
    EXPECT_EQ(a->GetData().linked, b->GetData().linked);
    EXPECT_EQ(a->GetData().linked, c->GetData().linked);
    for (ProceduralMaterial* m : {a, b, c})
        EXPECT_EQ(m->GetPendingGenerationCount(), 0);
}

TEST_F(SubstanceProcessingTest, TwoRebuildsInAFrameMakeOneRequest)
{
    ProceduralMaterial* m = Material("M");
    // Links the material, so that the two rebuilds below queue generations and not links. It
    // generates too, which is why the count is taken as a baseline afterwards.
    m->RebuildTexturesImmediately();
    const int before = m_System->generated.load();
    m->RebuildTextures();
    m->RebuildTextures();
    // The second rebuild merges into the queued request and takes its own count back. Left at 2,
    // the count would wait for a generation that nobody queued.
    EXPECT_EQ(m->GetPendingGenerationCount(), 1);
    m_System->WaitForMaterial(*m);
    EXPECT_EQ(m->GetPendingGenerationCount(), 0);
    EXPECT_EQ(m_System->generated.load(), before + 1);
}

TEST_F(SubstanceProcessingTest, StoppedRebuildsProduceNothingAndReleaseTheirCount)
{
    ProceduralMaterial* m = Material("M");
    m->RebuildTexturesImmediately();
    const int before = m_System->generated.load();
    m_System->shade.store(99);
    m->RebuildTextures();
    // Called with no update in between, so the stop meets a request that is still waiting to be
    // handed over.
    ProceduralMaterial::StopRebuilds();
    m_System->WaitForMaterial(*m);
    EXPECT_EQ(m->GetPendingGenerationCount(), 0);
    // Drains whatever is left before looking at the counter. Without it the check could pass just
    // because the thread had not got there yet.
    m_System->WaitForAll();
    EXPECT_EQ(m_System->generated.load(), before);
    // Requests after the stop run again.
    m->RebuildTexturesImmediately();
    EXPECT_EQ(m_System->generated.load(), before + 1);
}

TEST_F(SubstanceProcessingTest, AFailedLinkBreaksTheMaterialAndEndsItsWait)
{
    // Set before the material is made, since waking it with kProceduralGenerate already asks for
    // the link.
    m_System->failLinks.store(true);
    ProceduralMaterial* m = Material("M", kProceduralGenerate);
    m_System->WaitForMaterial(*m);
    EXPECT_EQ(m->GetPendingGenerationCount(), 0);
    // The hook marks only the request's copy, so this also shows that the flag travels back to the
    // live material.
    EXPECT_TRUE(m->HasFlag(kProceduralBroken));
    EXPECT_FALSE(m_System->IsBusy());
}

// Checks the limit with 45 materials: one update finishes 40, the next one the remaining 5.
TEST_F(SubstanceProcessingTest, AtMostFortyMaterialsUploadPerUpdate)
{
    std::vector<ProceduralMaterial*> materials;
    for (int i = 0; i < 45; ++i)
        materials.push_back(Material("M"));
    for (ProceduralMaterial* m : materials)
        m->RebuildTextures();
    // The first round gets the links out of the way. An unlinked material would ask for a link in
    // the second round, and the command count awaited below would no longer hold.
    m_System->WaitForAll();
    for (ProceduralMaterial* m : materials)
        ASSERT_NE(m->GetData().linked, nullptr);
    for (ProceduralMaterial* m : materials)
        m->RebuildTextures();
    // Hand the requests over, then let the thread answer all of them.
    m_System->Update(true);
    const auto start = std::chrono::steady_clock::now();
    // Each answered request leaves two commands pending, so 45 requests make 90. Updating earlier
    // could take in only part of the answers, and the split into 40 and 5 would depend on timing.
    while (m_System->GetPendingCommands() < 2 * 45 &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(m_System->GetPendingCommands(), 2 * 45);
    m_System->Update(true);
    // Each material has one output, so 45 - 40 leaves 5 records.
    EXPECT_EQ(m_System->GetPendingOutputRecords(), 5);
    int done = 0;
    for (ProceduralMaterial* m : materials)
        done += m->GetPendingGenerationCount() == 0 ? 1 : 0;
    EXPECT_EQ(done, 40);
    // In ascending instance-ID order.
    std::sort(materials.begin(), materials.end(),
              [](ProceduralMaterial* x, ProceduralMaterial* y) { return x->GetInstanceID() < y->GetInstanceID(); });
    // Indexes 0 to 39 are finished and 40 to 44 still wait. The sort is needed because creation
    // order need not be instance-ID order.
    for (size_t i = 0; i < 45; ++i)
        EXPECT_EQ(materials[i]->GetPendingGenerationCount(), i < 40 ? 0 : 1) << i;
    m_System->Update(true);
    EXPECT_EQ(m_System->GetPendingOutputRecords(), 0);
    for (ProceduralMaterial* m : materials)
        EXPECT_EQ(m->GetPendingGenerationCount(), 0);
}

// Races new values against requests in flight: each request carries a copy made before the value
// was set, and taking that copy back must not overwrite the newer value.
TEST_F(SubstanceProcessingTest, ValuesSetWhileTheThreadGeneratesAreKept)
{
    ProceduralMaterial* m = Material("M");
    m->RebuildTexturesImmediately();
    for (int i = 0; i < 50; ++i)
    {
        m->RebuildTextures();
        m->SetProceduralFloat("Rough", float(i));
        // True for 0, 7, 14 and so on up to 49, so the last rebuild is itself stopped. Its value
        // must survive although no generation follows it.
        if (i % 7 == 0)
            ProceduralMaterial::StopRebuilds();
        m_System->Update(true);
    }
    // The loop never waits, so how far the thread gets in each round varies; only the state after
    // draining is fixed.
    m_System->WaitForAll();
    EXPECT_EQ(m->GetProceduralFloat("Rough"), 49.0f);
    EXPECT_EQ(m->GetPendingGenerationCount(), 0);
}

TEST_F(SubstanceProcessingTest, AMaterialDestroyedWhileItsWorkRunsIsSkipped)
{
    ProceduralMaterial* m = Material("M");
    m->RebuildTexturesImmediately();
    m->RebuildTextures();
    // Hands the request to the thread, so the material is destroyed with its work under way or its
    // answer not yet taken in.
    m_System->Update(true);
    // Removed from the fixture's list first, which would otherwise keep a pointer to a destroyed
    // object.
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), m));
    DestroySingleObject(m);
    // Requests name their material by instance ID, so answers for one that is gone find nothing
    // and must still be used up for the system to become idle.
    m_System->WaitForAll();
    EXPECT_FALSE(m_System->IsBusy());
}
} // namespace SubstanceProcessingTesting

namespace SubstanceProcessingTesting
{
// Fails each generation after reporting it, which sends the error from the processing thread to
// the main thread.
class ReportingSubstanceSystem : public SubstanceProcessingSystem
{
protected:
    bool GenerateRequest(ProceduralMaterialData& request, std::map<int, OutputTextureBuffer>&) override
    {
        ReportError("Failed to start substance computation", request.materialInstanceID, 7);
        return false;
    }
};

TEST(SubstanceProcessingReports, ErrorsOfTheThreadAreLoggedOnTheMainThreadWithTheMaterial)
{
    EnsureObjectModelForTests();
    // Lives on the stack, so the previous system has to be put back before the test ends.
    ReportingSubstanceSystem system;
    SubstanceSystem* previous = SetSubstanceSystem(&system);
    ProceduralMaterial* material = static_cast<ProceduralMaterial*>(
        Object::Produce(ClassID(ProceduralMaterial), 0, kMemBaseObject, kCreateObjectDefault));
    material->SetName("Slate");
    ProceduralTexture* texture = static_cast<ProceduralTexture*>(
        Object::Produce(ClassID(ProceduralTexture), 0, kMemBaseObject, kCreateObjectDefault));
    SubstanceArchive* archive = static_cast<SubstanceArchive*>(
        Object::Produce(ClassID(SubstanceArchive), 0, kMemBaseObject, kCreateObjectDefault));
    material->GetTextures().push_back(PPtr<ProceduralTexture>(texture));
    material->GetSubstancePackage() = PPtr<SubstanceArchive>(archive);
    material->SetLoadingBehavior(kProceduralDoNothing);
    material->AwakeFromLoad(kAwakeDefault);
    LinkedSubstance* linked = QUELT_NEW(LinkedSubstance, kMemSubstance)();
    material->GetData().SetLinkedSubstance(linked);
    // The material has taken its own reference, so the creating one is dropped. With a link
    // already present the rebuild goes straight to generation; the base link hook would leave the
    // material unlinked.
    linked->refCount.fetch_sub(1);
    {
        LogCapture log;
        material->RebuildTexturesImmediately();
        // The report is a command for the main thread, so the queues are drained while the log is
        // still being captured.
        system.WaitForAll();
        EXPECT_TRUE(log.Contains("Failed to start substance computation Material(Slate) Error Code (7)"));
    }
    // A generation that returned false must release its count as well, or a wait for this material
    // would have nothing to end it.
    EXPECT_EQ(material->GetPendingGenerationCount(), 0);
    DestroySingleObject(material);
    DestroySingleObject(texture);
    DestroySingleObject(archive);
    SetSubstanceSystem(previous);
}
} // namespace SubstanceProcessingTesting

namespace SubstanceProcessingTesting
{
// Gives each request a link with a (fake) kit handle of its own and counts
// the handles released, in a counter that outlives the system.
class HandleCountingSubstanceSystem : public SubstanceProcessingSystem
{
public:
    explicit HandleCountingSubstanceSystem(std::atomic<int>& released) : m_Released(released) {}
    ~HandleCountingSubstanceSystem() override
    {
        // As the kit's system does: handles go while the override is here.
        StopThread();
        // Must follow StopThread, which leaves the queues without a second user. In the base
        // destructor a virtual call would no longer reach this class's ReleaseKitHandle, and the
        // handle would go uncounted.
        DiscardQueuedCommands();
    }
    std::atomic<int> linkedRequests{0};

protected:
    void LinkRequests(std::vector<ProceduralMaterialData*>& requests) override
    {
        for (ProceduralMaterialData* request : requests)
        {
            LinkedSubstance* link = QUELT_NEW(LinkedSubstance, kMemSubstance)();
            // Only the address serves as the handle; the integer behind it is never read.
            link->handle = &m_Handle;
            request->SetLinkedSubstance(link);
            ProceduralMaterialData holder;
            holder.linked = link;
        }
        // Raised after the loop, so a test that sees the new number knows the links are attached.
        linkedRequests.fetch_add(int(requests.size()));
    }
    void ReleaseKitHandle(void* handle) override
    {
        if (handle == &m_Handle)
            m_Released.fetch_add(1);
    }

private:
    std::atomic<int>& m_Released;
    int m_Handle = 0;
};

// A link the thread finished at quit, not yet taken in by the main thread,
// is dropped by the system's shutdown; destroyed while still installed, the
// system is the one its request's release reaches, so the handle goes.
TEST(SubstanceProcessingShutdown, ALinkDroppedAtShutdownReleasesItsHandleThroughTheInstalledSystem)
{
    EnsureObjectModelForTests();
    std::atomic<int> released{0};
    HandleCountingSubstanceSystem* system = new HandleCountingSubstanceSystem(released);
    SubstanceSystem* previous = SetSubstanceSystem(system);
    ProceduralMaterial* material = static_cast<ProceduralMaterial*>(
        Object::Produce(ClassID(ProceduralMaterial), 0, kMemBaseObject, kCreateObjectDefault));
    SubstanceInput rough;
    rough.name = "Rough";
    material->GetInputs().push_back(rough);
    ProceduralTexture* texture = static_cast<ProceduralTexture*>(
        Object::Produce(ClassID(ProceduralTexture), 0, kMemBaseObject, kCreateObjectDefault));
    texture->GetOutputFields().format = 1;
    texture->AwakeFromLoad(kAwakeDefault);
    material->GetTextures().push_back(PPtr<ProceduralTexture>(texture));
    SubstanceArchive* archive = static_cast<SubstanceArchive*>(
        Object::Produce(ClassID(SubstanceArchive), 0, kMemBaseObject, kCreateObjectDefault));
    material->GetSubstancePackage() = PPtr<SubstanceArchive>(archive);
    material->SetLoadingBehavior(kProceduralDoNothing);
    material->AwakeFromLoad(kAwakeDefault);
    // A broken material would be refused by QueueLink, and the wait below would run into its time
    // limit.
    ASSERT_FALSE(material->HasFlag(kProceduralBroken));
    // Queued directly instead of through a rebuild, so a link is the only work asked for.
    system->QueueLink(*material);
    // Hands the link to the thread; no later update takes its answer in.
    system->Update(true);
    const auto start = std::chrono::steady_clock::now();
    // The count shows that the hook has linked the request, not that the thread has queued its
    // answer; the destructor stops the thread before it drops the queues.
    while (system->linkedRequests.load() == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
        std::this_thread::yield();
    ASSERT_EQ(system->linkedRequests.load(), 1);
    // Must come before the previous system is restored: dropping the request releases the last
    // reference, and that release looks up the installed system.
    delete system;
    SetSubstanceSystem(previous);
    // Exactly one: zero would be a leaked handle, two a double release.
    EXPECT_EQ(released.load(), 1);
    // The link existed only in the request's copy, since no update brought it back to the
    // material.
    EXPECT_EQ(material->GetData().linked, nullptr);
    DestroySingleObject(material);
    DestroySingleObject(texture);
    DestroySingleObject(archive);
}
} // namespace SubstanceProcessingTesting

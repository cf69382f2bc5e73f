/*
 * Drives the load operations on the test thread, partly by calling their integration steps
 * directly and partly through the preload manager with its loading thread. A recording scene
 * manager and hook functions stand in for the engine, and most of them append a word to one shared
 * event list, so a test can compare the whole order of a scene switch. The base fixture creates
 * the managers before each test and takes them down again after it; the scene fixture adds the
 * hooks and callbacks of a level change. Tests that make an operation hold its creating reference
 * and must release it themselves.
 */
#include "Runtime/Serialization/LoadOperations.h"

#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/PreloadManager.h"
#include "Runtime/Serialization/SerializationTestClasses.h"
#include "Runtime/Storage/Async/AsyncReadManager.h"
#include "Runtime/Storage/FileSystem/TestFolderForTests.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Shared by the recorders of all tests; SetUp clears it, so a comparison against the full list
// sees one test's events.
std::vector<std::string> gEvents;

// Records the scene manager calls of the load operations.
class RecordingSceneManager : public RuntimeSceneManager
{
public:
    // Records first, then still runs the base class, whose own begin and end bookkeeping has to
    // happen as in a real load.
    void BeginIntegrateMainThread(QueltScene* scene) override
    {
        gEvents.push_back("begin");
        RuntimeSceneManager::BeginIntegrateMainThread(scene);
    }
    void EndIntegrateMainThread() override
    {
        gEvents.push_back("end");
        RuntimeSceneManager::EndIntegrateMainThread();
    }
    // Replaces whatever the caller's set held with the IDs the test chose, which may include IDs
    // without an object.
    void CollectDontDestroyOnLoadObjects(std::set<int>& out) override { out = survivors; }
    void ExtractLevelManagers(QueltScene&, AwakeFromLoadQueue&) override { gEvents.push_back("extract"); }
    void MakeLevelManagersGlobal(QueltScene&) override { gEvents.push_back("global"); }
    // -42 differs from the operation's initial handle of 0, so finding it in the callback record
    // proves that the constructor asked the scene manager.
    int GetSceneHandle(const QueltScene&) const override { return -42; }
    int GetSceneBuildIndex(const QueltScene&) const override { return 3; }
    QueltStr GetSceneSharedAssetsPath(const QueltScene&) const override { return sharedAssetsPath; }

    std::set<int> survivors;
    QueltStr sharedAssetsPath;
};

// Gives a non-null address that identifies a scene but has no scene behind it. The overrides above
// that receive it by reference must therefore never read from it.
QueltScene* FakeScene()
{
    static char record;
    return reinterpret_cast<QueltScene*>(&record);
}

class LoadOperationsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelForTests();
        CreateAsyncReadManager();
        CreatePersistentManager();
        // Remembered so that TearDown can put back the manager that was installed before the test.
        m_PreviousSceneManager = GetRuntimeSceneManagerPtr();
        SetRuntimeSceneManager(&m_SceneManager);
        gEvents.clear();
    }
    void TearDown() override
    {
        // The preload manager goes first because its operations work with the objects, hooks and
        // managers that are taken down after it.
        ReleasePreloadManager();
        for (Object* object : m_Objects)
            DestroySingleObject(object);
        // Hooks are global, so one left set would carry over into the next test.
        LoadOperationHooks::ResetAll();
        SetRuntimeSceneManager(m_PreviousSceneManager);
        ReleasePersistentManager();
    }
    // The fixture keeps the object and destroys it in TearDown; a test must not destroy it itself.
    Object* MakeObject()
    {
        Object* object =
            Object::Produce(ReferenceTestObject::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault);
        m_Objects.push_back(object);
        return object;
    }
    // Runs frames until the predicate holds or two seconds pass.
    template <class F> bool RunFramesUntil(F&& done)
    {
        // 400 frames with a 5 ms sleep give the loading thread at least two seconds, without the
        // test hanging if the condition never comes.
        for (int frame = 0; frame < 400; ++frame)
        {
            if (done())
                return true;
            GetPreloadManager().IntegrateFinishedOperations();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The last frame may have met the condition after the check at the top of the loop.
        return done();
    }

    TestFolder m_Folder;
    RecordingSceneManager m_SceneManager;
    RuntimeSceneManager* m_PreviousSceneManager = nullptr;
    std::vector<Object*> m_Objects;
};

// ---- AssetLoadOperation ----

QueltStr gRequestedResourcePath;
// Leaves the list untouched, hence empty, and keeps the path so the test can see how it was
// normalised.
void FindNoResources(const QueltStr& path, dynamic_array<int>&)
{
    gRequestedResourcePath = path;
}

TEST_F(LoadOperationsTest, ResourceLoadThatMatchesNothingCompletesAtOnceAndIsNeverQueued)
{
    LoadOperationHooks::SetFindResources(&FindNoResources);
    AssetLoadOperation* operation = AssetLoadOperation::LoadResourcesAsync("Textures\\Missing");
    EXPECT_EQ(gRequestedResourcePath, "textures/missing");
    EXPECT_TRUE(operation->IsDone());
    EXPECT_FLOAT_EQ(operation->GetProgress(), 1.0f);
    EXPECT_FALSE(GetPreloadManager().HasPendingOperations());
    // One reference is the caller's own; a queued operation would not be expected to show just
    // that.
    EXPECT_EQ(operation->GetRefCount(), 1);
    operation->Release();
}

// The first occurrence decides the position: 8, 4, 8, 6, 4 becomes 8, 4, 6.
TEST_F(LoadOperationsTest, PreloadListKeepsEachInstanceIDOnce)
{
    const int ids[] = {8, 4, 8, 6, 4};
    AssetLoadOperation* operation = QUELT_NEW(AssetLoadOperation, kMemSerialization)(ids, 5);
    const dynamic_array<int>& list = operation->GetPreloadAssets();
    EXPECT_EQ(std::vector<int>(list.begin(), list.end()), (std::vector<int>{8, 4, 6}));
    operation->Release();
}

// Covers an object of a class that needs no time slicing and a null object; both must leave the ID
// queue and the fence queue empty.
TEST_F(LoadOperationsTest, ObjectsOutsideTheHeavyClassesAreNotQueued)
{
    AssetLoadOperation* operation = QUELT_NEW(AssetLoadOperation, kMemSerialization)();
    AssetLoadOperation::EnqueueForIntegration(MakeObject(), operation);
    AssetLoadOperation::EnqueueForIntegration(nullptr, operation);
    EXPECT_TRUE(operation->GetIntegrationIDs().Empty());
    EXPECT_TRUE(operation->GetUploadFences().Empty());
    operation->Release();
}

TEST_F(LoadOperationsTest, TimeSlicedIntegrationGivesUpItsSliceWhileTheLoadingTableIsBusy)
{
    AssetLoadOperation* operation = QUELT_NEW(AssetLoadOperation, kMemSerialization)();
    // IDs that are not in the loading table: integrating them does nothing.
    for (int32_t id : {1000, 1002, 1004})
        operation->GetIntegrationIDs().PushRecord(id);

    // The mutex has to be held by another thread, since the integrating thread is the one that
    // must find it taken.
    std::atomic<bool> locked{false}, release{false};
    std::thread loader(
        [&]
        {
            Mutex& mutex = GetPlayerPersistentManager().GetLoadingTableMutex();
            mutex.Lock();
            locked = true;
            while (!release)
                std::this_thread::yield();
            mutex.Unlock();
        });
    while (!locked)
        std::this_thread::yield();
    // With a budget of 1000 ms the refusal comes from the held mutex and not from the time running
    // out. The three 4-byte IDs must all still be queued, which makes 12 bytes.
    EXPECT_FALSE(operation->IntegrateTimeSliced(1000));
    EXPECT_EQ(operation->GetIntegrationIDs().GetByteCount(), 12u);
    release = true;
    loader.join();

    // With the mutex free the same call drains the queue, even though none of the IDs leads to an
    // object.
    EXPECT_TRUE(operation->IntegrateTimeSliced(1000));
    EXPECT_TRUE(operation->GetIntegrationIDs().Empty());
    operation->Release();
}

int gCompletedFences = 0;
// Treats the first fence word as a sequence number: with gCompletedFences at 2, fences 0 and 1 are
// complete and fence 2 is not.
bool FenceCompleteUpTo(const AsyncFence& fence)
{
    return int(fence.words[0]) < gCompletedFences;
}

// Raises the number of completed fences step by step. With none complete all three 24-byte records
// stay, 72 bytes; with two complete the records 2000 and 2002 leave and 2004 is at the front; with
// three the queue empties and the operation may go on.
TEST_F(LoadOperationsTest, UploadFencesHoldTheOperationBackUntilTheyComplete)
{
    LoadOperationHooks::SetIsAsyncFenceComplete(&FenceCompleteUpTo);
    gCompletedFences = 0;
    AssetLoadOperation* operation = QUELT_NEW(AssetLoadOperation, kMemSerialization)();
    for (int i = 0; i < 3; ++i)
    {
        UploadFenceRecord record{};
        record.fence.words[0] = uint64_t(i);
        record.fence.words[1] = 1;
        record.instanceID = 2000 + 2 * i;
        operation->GetUploadFences().PushRecord(record);
    }
    EXPECT_FALSE(operation->IntegrateTimeSliced(1000));
    EXPECT_EQ(operation->GetUploadFences().GetByteCount(), 72u);
    gCompletedFences = 2;
    EXPECT_FALSE(operation->IntegrateTimeSliced(1000));
    EXPECT_EQ(operation->GetUploadFences().FrontRecord<UploadFenceRecord>()->instanceID, 2004);
    gCompletedFences = 3;
    EXPECT_TRUE(operation->IntegrateTimeSliced(1000));
    operation->Release();
}

// The budget is checked before the first item, so a slice of 0 ms reports unfinished work and
// leaves the ID queued.
TEST_F(LoadOperationsTest, ZeroBudgetIntegratesNothing)
{
    AssetLoadOperation* operation = QUELT_NEW(AssetLoadOperation, kMemSerialization)();
    operation->GetIntegrationIDs().PushRecord(int32_t(1000));
    EXPECT_FALSE(operation->IntegrateTimeSliced(0));
    EXPECT_FALSE(operation->GetIntegrationIDs().Empty());
    operation->Release();
}

// ---- LoadSceneOperation ----

TEST_F(LoadOperationsTest, SceneWaitsOneStepAfterItsQueuesDrainedOncePerformed)
{
    LoadSceneOperation* operation = QUELT_NEW(LoadSceneOperation, kMemSerialization)(
        FakeScene(), "level9", RuntimeSceneManager::kLoadAdditive, false);
    // Not performed yet: nothing to wait for.
    EXPECT_TRUE(operation->IntegrateTimeSliced(10));
    // Set by hand because this operation is never queued. From here the first call is refused
    // although the queues are empty, and later calls are accepted.
    operation->SetStatus(PreloadManagerOperation::kStatusPerformed);
    EXPECT_FALSE(operation->IntegrateTimeSliced(10));
    EXPECT_TRUE(operation->IntegrateTimeSliced(10));
    EXPECT_TRUE(operation->IntegrateTimeSliced(10));
    operation->Release();
}

TEST_F(LoadOperationsTest, SceneHeldAtNinetyPercentWhileActivationIsDisallowed)
{
    LoadSceneOperation* operation = QUELT_NEW(LoadSceneOperation, kMemSerialization)(
        FakeScene(), "missinglevel", RuntimeSceneManager::kLoadAdditive, false);
    // Must be set before queueing, or a frame could activate the scene before the test has looked
    // at it.
    operation->SetAllowSceneActivation(false);
    GetPreloadManager().QueueOperation(operation);
    ASSERT_TRUE(RunFramesUntil([&] { return operation->GetStatus() == PreloadManagerOperation::kStatusPerformed; }));
    // Ten more frames show that the hold is lasting: progress stays at 0.9 and no integration
    // event appears, not even "begin".
    for (int frame = 0; frame < 10; ++frame)
    {
        GetPreloadManager().IntegrateFinishedOperations();
        EXPECT_FLOAT_EQ(operation->GetProgress(), 0.9f);
        EXPECT_FALSE(operation->IsDone());
    }
    EXPECT_TRUE(gEvents.empty());

    operation->SetAllowSceneActivation(true);
    // Activation may take more than one frame because of the extra waiting step, so up to three
    // are allowed.
    int frames = 0;
    while (!operation->IsDone() && frames < 3)
    {
        GetPreloadManager().IntegrateFinishedOperations();
        ++frames;
    }
    EXPECT_TRUE(operation->IsDone());
    EXPECT_FLOAT_EQ(operation->GetProgress(), 1.0f);
    // Additive: the managers are taken but not made current.
    EXPECT_EQ(gEvents, (std::vector<std::string>{"begin", "extract", "end"}));
    operation->Release();
}

struct SceneCallbackRecord
{
    int handle = 0;
    int mode = -1;
    int calls = 0;
};
SceneCallbackRecord gBeforeAwake;
void RecordBeforeAwake(const int handle, AwakeFromLoadQueue&, int mode)
{
    gBeforeAwake.handle = handle;
    gBeforeAwake.mode = mode;
    ++gBeforeAwake.calls;
}

Object* gSurvivor = nullptr;
Object* gAlreadyHidden = nullptr;
void RecordUnloadAllSceneObjects()
{
    // The flag has to be looked at during the unload, because the operation restores it before the
    // test could check it afterwards.
    gEvents.push_back(gSurvivor->TestHideFlag(4) ? "unload(survivor marked)" : "unload(survivor unmarked)");
}
void RecordAudio()
{
    gEvents.push_back("audio");
}
void RecordResetInput()
{
    gEvents.push_back("resetInput");
}
void RecordAfterLevelLoad()
{
    gEvents.push_back("afterLevelLoad");
}
void RecordDidLoadScene()
{
    gEvents.push_back("didLoadScene");
}
void RecordNotifyTime()
{
    gEvents.push_back("time");
}

// Installs recorders for the steps of a level change and prepares two survivors, one without hide
// flags and one that already carries flag 4.
class SceneIntegrationTest : public LoadOperationsTest
{
protected:
    void SetUp() override
    {
        LoadOperationsTest::SetUp();
        LoadOperationHooks::SetUnloadAllSceneObjects(&RecordUnloadAllSceneObjects);
        LoadOperationHooks::SetAudioLevelChange(&RecordAudio);
        LoadOperationHooks::SetResetInputAxes(&RecordResetInput);
        LoadOperationHooks::SetAfterLevelLoad(&RecordAfterLevelLoad);
        LoadOperationHooks::SetNotifyLevelLoaded(&RecordNotifyTime);
        GlobalCallbacks::Get().didLoadScene.Register(&RecordDidLoadScene);
        GlobalCallbacks::Get().beforeAwakeFromLoadOfScene.Register(&RecordBeforeAwake);
        gBeforeAwake = SceneCallbackRecord();
        gSurvivor = MakeObject();
        gAlreadyHidden = MakeObject();
        // Flags 4 and 1 together make 5. Simply clearing flag 4 after the load would leave 1,
        // which the single-load test would notice.
        gAlreadyHidden->SetHideFlagsObjectOnly(4 | 1);
        // 123456 is an ID for which the fixture made no object, so marking the survivors also has
        // to cope with a failed lookup.
        m_SceneManager.survivors = {gSurvivor->GetInstanceID(), gAlreadyHidden->GetInstanceID(), 123456};
    }
    void TearDown() override
    {
        // These callbacks sit in GlobalCallbacks and not among the load hooks, so they are
        // unregistered here one by one.
        GlobalCallbacks::Get().didLoadScene.Unregister(&RecordDidLoadScene);
        GlobalCallbacks::Get().beforeAwakeFromLoadOfScene.Unregister(&RecordBeforeAwake);
        LoadOperationsTest::TearDown();
    }
    // Calls the final step directly, without Perform or the queue, so everything recorded happens
    // synchronously on the test thread.
    void Integrate(RuntimeSceneManager::LoadingMode mode)
    {
        LoadSceneOperation* operation =
            QUELT_NEW(LoadSceneOperation, kMemSerialization)(FakeScene(), "level3", mode, false);
        operation->IntegrateMainThread();
        EXPECT_FLOAT_EQ(operation->GetProgress(), 1.0f);
        operation->Release();
    }
};

TEST_F(SceneIntegrationTest, SingleLoadSparesSurvivorsAndRestoresTheirHideFlags)
{
    Integrate(RuntimeSceneManager::kLoadSingle);
    // Survivors must be marked before the unload, and the new level managers are extracted before
    // they are made global.
    EXPECT_EQ(gEvents, (std::vector<std::string>{"begin", "audio", "unload(survivor marked)", "resetInput", "extract",
                                                 "global", "afterLevelLoad", "didLoadScene", "time", "end"}));
    EXPECT_EQ(gSurvivor->GetHideFlags(), 0);
    EXPECT_EQ(gAlreadyHidden->GetHideFlags(), 4 | 1);
    EXPECT_EQ(gBeforeAwake.calls, 1);
    EXPECT_EQ(gBeforeAwake.handle, -42);
    EXPECT_EQ(gBeforeAwake.mode, int(RuntimeSceneManager::kLoadSingle));
}

// The callback before awakening still runs and receives the additive mode; the unload and the
// other level-change hooks must stay silent.
TEST_F(SceneIntegrationTest, AdditiveLoadDestroysNothingAndKeepsTheCurrentLevelManagers)
{
    Integrate(RuntimeSceneManager::kLoadAdditive);
    EXPECT_EQ(gEvents, (std::vector<std::string>{"begin", "extract", "end"}));
    EXPECT_EQ(gBeforeAwake.mode, int(RuntimeSceneManager::kLoadAdditive));
}

TEST_F(SceneIntegrationTest, FirstSceneLoadCompletesAsASingleLoad)
{
    Integrate(RuntimeSceneManager::kLoadFirstScene);
    // Guards the index below; "begin" and "audio" come before the unload, which puts it at
    // position 2.
    ASSERT_GE(gEvents.size(), 3u);
    EXPECT_EQ(gEvents[2], "unload(survivor marked)");
    EXPECT_EQ(gEvents.back(), "end");
}

// ---- UnloadUnusedAssetsOperation ----

class ProbeOperation : public PreloadManagerOperation
{
public:
    void Perform() override { performed = true; }
    // Atomic because the loading thread sets it while the test thread reads it.
    std::atomic<bool> performed{false};
};

ProbeOperation* gProbe = nullptr;
int gCollectMode = 0;
// Starts as true so that the final check also fails if the collection never ran.
bool gProbePerformedAtCollection = true;
void RecordCollect(int mode)
{
    gCollectMode = mode;
    gProbePerformedAtCollection = gProbe->performed;
}

// The unload is queued ahead of the probe and forbids overlap, so the probe may be performed only
// once the unload has been integrated. The collect hook notes whether the probe had already run at
// that moment.
TEST_F(LoadOperationsTest, UnusedAssetsAreCollectedOnlyAfterIntegrationAndNothingElseLoadsMeanwhile)
{
    LoadOperationHooks::SetCollectUnusedAssets(&RecordCollect);
    gCollectMode = 0;
    UnloadUnusedAssetsOperation* unload = UnloadUnusedAssetsOperation::CreateAndQueue(1);
    gProbe = QUELT_NEW(ProbeOperation, kMemSerialization)();
    GetPreloadManager().QueueOperation(gProbe);

    // The first frame starts the thread; wait until it has performed the unload.
    // A fast thread may finish it within that first frame, which then
    // integrates it at once; otherwise it waits performed, and nothing else
    // loads and nothing is collected until a frame integrates it.
    GetPreloadManager().UpdatePreloadingSingleStep(0, 0);
    // Waits without running frames, since another frame could integrate the unload and hide the
    // state checked below.
    for (int i = 0; i < 400 && unload->GetStatus() == PreloadManagerOperation::kStatusQueued; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_NE(unload->GetStatus(), PreloadManagerOperation::kStatusQueued);
    if (unload->GetStatus() == PreloadManagerOperation::kStatusPerformed)
    {
        // Gives the loading thread time to take the probe, which it must not do while the unload
        // waits for integration.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_FALSE(gProbe->performed);
        EXPECT_EQ(gCollectMode, 0);
    }

    ASSERT_TRUE(RunFramesUntil([&] { return gProbe->IsDone(); }));
    EXPECT_TRUE(unload->IsDone());
    EXPECT_EQ(gCollectMode, 1);
    EXPECT_FALSE(gProbePerformedAtCollection);
    EXPECT_FLOAT_EQ(unload->GetProgress(), 1.0f);
    unload->Release();
    // Held until here because the collect hook reads through gProbe.
    gProbe->Release();
}
} // namespace

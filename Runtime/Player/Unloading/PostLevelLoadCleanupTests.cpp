#include "Runtime/Player/Unloading/PostLevelLoadCleanup.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Objects/Behaviours/DelayedCallManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/QualitySettingsForTests.h"
#include "Runtime/Player/Services/IScriptingStaticCalls.h"
#include "Runtime/Serialization/LoadOperationHooks.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// File-wide because the callbacks are plain functions with no pointer to the fixture; SetUp
// empties it so that no test sees the steps of another.
std::vector<std::string> gSteps;
} // namespace

// Stands in the physics manager's slot and notes its re-application.
class PhysicsManagerStandIn : public GlobalGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(PhysicsManagerStandIn, GlobalGameManager, ClassIDType(312), "PhysicsManagerStandIn")
    PhysicsManagerStandIn(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }
    // The mode is noted as its number, so the expected text "physics awake 0" also pins down which
    // mode was passed.
    void AwakeFromLoad(AwakeFromLoadMode mode) override { gSteps.push_back("physics awake " + std::to_string(mode)); }
};
QUELT_REGISTER_CORE_CLASS(PhysicsManagerStandIn, nullptr, nullptr, nullptr);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(PhysicsManagerStandIn)

namespace
{
class RecordingCollector : public IScriptingStaticCalls
{
public:
    void* LookupClass(const char*, const char*, const char*) override { return nullptr; }
    void* FindMethodByName(void*, const char*, int) override { return nullptr; }
    void InvokeStatic(void*) override {}
    void InvokeStaticWithInt(void*, int) override {}
    // With 2 as the highest generation, a collection of everything shows up as "collect 2" in the
    // steps.
    int GetMaxGCGeneration() override { return 2; }
    void CollectGarbage(int generation) override { gSteps.push_back("collect " + std::to_string(generation)); }
};

void OnLevelLoaded()
{
    gSteps.push_back("level loaded");
}
void OnDelayedCall(Object*, void* userData)
{
    gSteps.push_back(static_cast<const char*>(userData));
}

template <class T> T* Produce()
{
    return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
}

class PostLevelLoadCleanupTest : public ::testing::Test
{
protected:
    static constexpr int kSlots[] = {ManagerContext::kDelayedCallManager, ManagerContext::kPhysicsManager,
                                     ManagerContext::kQualitySettings};

    void SetUp() override
    {
        EnsureObjectModelForTests();
        gSteps.clear();
        // Saved in the order of kSlots, since TearDown pairs the two by index.
        for (int slot : kSlots)
            m_Previous.push_back(GetManagerPtrFromContext(slot));
        m_Services.Install();
        SetScriptingStaticCalls(&m_Collector);
        GlobalCallbacks::Get().levelLoaded.Register(&OnLevelLoaded);
    }
    void TearDown() override
    {
        GlobalCallbacks::Get().levelLoaded.Unregister(&OnLevelLoaded);
        // The collector is a member of the fixture, so the global pointer to it must go before the
        // fixture does.
        SetScriptingStaticCalls(nullptr);
        for (Object* object : m_Made)
            DestroySingleObject(object);
        for (size_t i = 0; i < std::size(kSlots); ++i)
            SetManagerInContext(kSlots[i], m_Previous[i]);
        // Last, so that the managers destroyed above still find the recording services installed.
        m_Services.Uninstall();
    }
    // Makes a manager, notes it for destruction in TearDown and puts it in the slot, whose earlier
    // occupant comes back when the test ends.
    template <class T> T& Install(int slot)
    {
        T* manager = Produce<T>();
        m_Made.push_back(manager);
        SetManagerInContext(slot, manager);
        return *manager;
    }

    QualityTestSupport::RecordingServices m_Services;
    RecordingCollector m_Collector;
    std::vector<Object*> m_Previous;
    std::vector<Object*> m_Made;
};

TEST_F(PostLevelLoadCleanupTest, IsTheLoadOperationsHookAfterALevelLoad)
{
    EXPECT_EQ(LoadOperationHooks::GetAfterLevelLoad(), &PostLevelLoadCleanup) << "installed at start-up";
}

TEST_F(PostLevelLoadCleanupTest, RunsTheCleanUpsCollectionManagersAndQualityInOrder)
{
    DelayedCallManager& calls = Install<DelayedCallManager>(ManagerContext::kDelayedCallManager);
    Install<PhysicsManagerStandIn>(ManagerContext::kPhysicsManager);
    QualitySettings& quality = Install<QualitySettings>(ManagerContext::kQualitySettings);
    quality.Reset();
    // Drops what Reset recorded, so that the counts below are of calls made by the clean-up alone.
    m_Services.calls.clear();
    // Static, so that the text outlives the test body: the frame call has not run when it returns.
    // Not const, because user data is a plain void pointer.
    static char afterLoad[] = "after-load call", nextFrame[] = "frame call";
    // Both calls have no delay, so the mode alone decides which of them runs in the clean-up.
    calls.ScheduleCall(&OnDelayedCall, calls.GetInstanceID(), 0.0f, afterLoad, 0.0f, nullptr,
                       DelayedCallManager::kDelayedSceneLoaded);
    calls.ScheduleCall(&OnDelayedCall, calls.GetInstanceID(), 0.0f, nextFrame, 0.0f, nullptr,
                       DelayedCallManager::kDelayedFrameStep);

    PostLevelLoadCleanup();

    EXPECT_EQ(gSteps, (std::vector<std::string>{"level loaded", "collect 2", "physics awake 0", "after-load call"}))
        << "a frame call waits for its frame";
    EXPECT_EQ(m_Services.CountCalls("aniso"), 1u) << "the current quality level is applied again";
    EXPECT_EQ(m_Services.CountCalls("texture limit"), 1u);
}

TEST_F(PostLevelLoadCleanupTest, MessagesLoggedOnceMayAppearAgainAfterwards)
{
    LogCapture log;
    // The first call logs and the second is held back, giving 1; after the clean-up the same text
    // logs again, giving 2.
    LogStringOnce("once per level", kLogModeLog, 0);
    LogStringOnce("once per level", kLogModeLog, 0);
    EXPECT_EQ(log.Count(), 1u);
    PostLevelLoadCleanup();
    LogStringOnce("once per level", kLogModeLog, 0);
    EXPECT_EQ(log.Count(), 2u);
}

TEST_F(PostLevelLoadCleanupTest, WithoutManagersOnlyTheCallbacksAndTheCollectionRun)
{
    for (int slot : kSlots)
        SetManagerInContext(slot, nullptr);
    PostLevelLoadCleanup();
    EXPECT_EQ(gSteps, (std::vector<std::string>{"level loaded", "collect 2"}));
}
} // namespace

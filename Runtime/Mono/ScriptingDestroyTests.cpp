/*
 * Checks the delayed script-side destroy on real game objects, with time under the test's control.
 * The fixture puts its own delayed-call manager into the manager context, so a queued destruction
 * runs when a test calls FrameAt. A test builds objects with Make, requests the destruction, looks
 * at the enabled flags at once, then advances the clock and looks the objects up again. Objects
 * are followed by instance ID past that point, because a reference to a destroyed one would
 * dangle.
 */
#include "Runtime/Mono/ScriptingDestroy.h"

#include "Runtime/Mono/ScriptingTestClassesForTests.h"
#include "Runtime/Objects/BatchDelete.h"
#include "Runtime/Objects/Behaviours/DelayedCallClockForTests.h"
#include "Runtime/Objects/Behaviours/DelayedCallManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

// The stand-ins of the scripting tests: engine classes that the scripting
// runtime's tests need and that no subsystem below registers yet.
QUELT_REGISTER_CORE_CLASS(DirectorPlayerStandIn, nullptr, nullptr, nullptr);
QUELT_REGISTER_CORE_CLASS(PlainBehaviourStandIn, nullptr, nullptr, nullptr);

// The active state is applied last, when the component is already attached. The check is an EXPECT
// because a failing ASSERT returns without a value, which a function returning a reference cannot
// do.
Quelt::GameObject& CreateGameObjectWithComponentForTests(int classID, bool active)
{
    Quelt::GameObject::InitializeClass();
    Quelt::GameObject& go = CreateGameObject("Holder");
    EXPECT_NE(AddComponentWithRequirements(go, classID, nullptr, nullptr), nullptr);
    go.SetSelfActive(active);
    return go;
}

namespace
{
// Game objects with one stand-in behaviour each, a delayed-call manager on a
// clock of the test's own, and the batch deletion thread.
class ScriptingDestroyTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        EnsureObjectModelForTests();
        Quelt::GameObject::InitializeClass();
    }
    void SetUp() override
    {
        // Started before anything is created and stopped as the last step of TearDown, so the
        // thread is there for the deletions in between.
        StartBatchDeletionThread();
        m_Previous = GetManagerPtrFromContext(ManagerContext::kDelayedCallManager);
        m_Manager = static_cast<DelayedCallManager*>(
            Object::Produce(ClassID(DelayedCallManager), 0, kMemBaseObject, kCreateObjectDefault));
        // If this fails, SetUp ends before the context is changed. TearDown still works:
        // m_Previous is already saved, and the null m_Manager is skipped.
        ASSERT_NE(m_Manager, nullptr);
        m_Manager->SetTimeSource(&m_Clock);
        SetManagerInContext(ManagerContext::kDelayedCallManager, m_Manager);
    }
    void TearDown() override
    {
        // A root that the test itself destroyed resolves to null and is passed over. This loop
        // runs while the test's manager is still in the context.
        for (int id : m_Roots)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectHighLevel(object);
        // The earlier manager goes back before the test's own is deleted, so the context does not
        // point to a freed object.
        SetManagerInContext(ManagerContext::kDelayedCallManager, m_Previous);
        if (m_Manager)
            DestroySingleObject(m_Manager);
        StopBatchDeletionThread();
    }
    // An active game object with an enabled behaviour, under parent.
    Quelt::GameObject& Make(const char* name, Quelt::GameObject* parent = nullptr)
    {
        Quelt::GameObject& go = CreateGameObject(name);
        Behaviour* behaviour = static_cast<Behaviour*>(
            AddComponentWithRequirements(go, DirectorPlayerStandIn::GetClassIDStatic(), nullptr, nullptr));
        EXPECT_NE(behaviour, nullptr);
        // Children are not recorded, since the high-level destruction of their root takes them
        // along.
        if (parent)
            go.GetComponent<Transform>().SetParent(&parent->GetComponent<Transform>());
        else
            m_Roots.push_back(go.GetInstanceID());
        return go;
    }
    // The object must still have the behaviour that Make added, as the lookup result is
    // dereferenced directly.
    static Behaviour& BehaviourOf(Quelt::GameObject& go)
    {
        return *static_cast<Behaviour*>(
            go.QueryComponentExactTypeImplementation(DirectorPlayerStandIn::GetClassIDStatic()));
    }
    static bool Alive(int id) { return Object::IDToPointer(id) != nullptr; }
    // Frame and fixed-step time move together here.
    void FrameAt(double time)
    {
        // The clock is moved first and the due calls then run inside this call, so a test can
        // check the outcome on its next line.
        m_Clock.frameTime = m_Clock.fixedTime = time;
        ++m_Clock.frame;
        m_Manager->RunDueCalls(DelayedCallManager::kDelayedFrameStep);
    }

    DelayedCallTestClock m_Clock;
    DelayedCallManager* m_Manager = nullptr;
    Object* m_Previous = nullptr;
    // Kept as IDs and not as pointers, because tests destroy some of these objects before
    // TearDown.
    std::vector<int> m_Roots;
};
} // namespace

TEST_F(ScriptingDestroyTest, ImmediateDelayDisablesTheObjectAndItsDirectChildrenOnly)
{
    const struct
    {
        float delay;
        bool disabledAtOnce;
        // Seconds after the starting time of 10, not a clock reading. A value above 0 also turns
        // on the check made while the destruction is still waiting.
        double destroyedBy;
    } cases[] = {
        {0.0f, true, 0.0},
        {-1.0f, true, 0.0},
        {2.5f, false, 2.5},
    };
    for (const auto& c : cases)
    {
        // Each case starts again at 10. The delay of 2.5 is then examined at 12.0, when the object
        // must still be there, and at 12.51, when it must be gone; the other two cases are
        // examined once, at 10.01.
        m_Clock.frameTime = m_Clock.fixedTime = 10.0;
        Quelt::GameObject& root = Make("Root");
        Quelt::GameObject& child = Make("Child", &root);
        Quelt::GameObject& grandchild = Make("Grandchild", &child);
        // Taken now, because the references can no longer be asked for their IDs after the
        // destruction.
        const int ids[] = {root.GetInstanceID(), child.GetInstanceID(), grandchild.GetInstanceID()};
        Behaviour* behaviours[] = {&BehaviourOf(root), &BehaviourOf(child), &BehaviourOf(grandchild)};

        LogCapture log;
        DestroyObjectFromScripting(root.GetInstanceID(), c.delay);
        EXPECT_EQ(behaviours[0]->GetEnabled(), !c.disabledAtOnce) << c.delay;
        EXPECT_EQ(behaviours[1]->GetEnabled(), !c.disabledAtOnce) << c.delay;
        // One level of children only.
        EXPECT_TRUE(behaviours[2]->GetEnabled()) << c.delay;
        // Even a delay of 0 or less destroys nothing inside the call: all three objects wait for
        // the next frame step.
        for (int id : ids)
            EXPECT_TRUE(Alive(id)) << c.delay;

        if (c.destroyedBy > 0.0)
        {
            FrameAt(10.0 + c.destroyedBy - 0.5);
            EXPECT_TRUE(Alive(ids[0])) << c.delay;
            // Nothing is disabled while the destruction waits.
            EXPECT_TRUE(behaviours[0]->GetEnabled());
        }
        // The extra 0.01 puts the clock clearly past the due time, so the result does not hang on
        // an exact comparison.
        FrameAt(10.0 + c.destroyedBy + 0.01);
        for (int id : ids)
            EXPECT_FALSE(Alive(id)) << c.delay;
        EXPECT_EQ(log.Count(), 0u) << (log.Count() ? log.Entries()[0].text : "");
        // The objects of this case are gone, so their root's ID is dropped before the next case
        // records its own.
        m_Roots.clear();
    }

    // A NaN delay is not "0 or less": nothing is disabled first.
    Quelt::GameObject& root = Make("Root");
    Quelt::GameObject& child = Make("Child", &root);
    DestroyObjectFromScripting(root.GetInstanceID(), std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(BehaviourOf(root).GetEnabled());
    // Make recorded this root after the list was cleared, so TearDown deletes the pair if it is
    // still alive.
    EXPECT_TRUE(BehaviourOf(child).GetEnabled());
}

TEST_F(ScriptingDestroyTest, ABehaviourIsDisabledAndGoesAloneAMissingObjectIsIgnored)
{
    Quelt::GameObject& go = Make("Holder");
    Behaviour& behaviour = BehaviourOf(go);
    const int behaviourID = behaviour.GetInstanceID();
    // Taken beforehand to show later that the holder's component list shrinks by one, and not just
    // that the behaviour's ID stops resolving.
    const int count = go.GetComponentCount();

    LogCapture log;
    DestroyObjectFromScripting(behaviourID, 0.0f);
    // The reference may be used here because the behaviour is merely queued; after FrameAt the
    // test goes by ID.
    EXPECT_FALSE(behaviour.GetEnabled());
    FrameAt(0.01);
    EXPECT_FALSE(Alive(behaviourID));
    EXPECT_TRUE(Alive(go.GetInstanceID()));
    EXPECT_EQ(go.GetComponentCount(), count - 1);

    // An ID that names nothing, and 0: no call is queued and nothing is logged.
    DestroyObjectFromScripting(behaviourID, 0.0f);
    // The positive delay shows that the lookup comes first: an ID without an object ends the call
    // whatever the delay is.
    DestroyObjectFromScripting(0, 1.0f);
    // The behaviour's own call has already run in FrameAt, so a count of 0 means that neither of
    // the two later requests added one.
    EXPECT_EQ(m_Manager->GetCallCount(), 0u);
    EXPECT_EQ(log.Count(), 0u);
}

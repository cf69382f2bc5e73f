/*
 * Checks what the animation module installs and in which order its lists update their components.
 * Each test starts with a set-up module and three Transforms acting as components, each with a
 * list node that the test links where it needs it. RecordUpdate, installed as the component
 * update, notes every call in gUpdated and can unlink one chosen node during the first call.
 */
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Clips/AnimationState.h"
#include "Runtime/Animation/Clips/AnimationUpdateLists.h"
#include "Runtime/Animator/AnimatorModuleRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct Updated
{
    Quelt::Component* component;
    double time;
};
std::vector<Updated> gUpdated;
// What a component does in its update: nothing, or disable another one.
ListNode<Quelt::Component>* gToUnlinkOnFirstUpdate = nullptr;

// The pointer is cleared after use, so the unlinking happens once and later calls in the same pass
// only record.
void RecordUpdate(Quelt::Component& component, double time)
{
    gUpdated.push_back({&component, time});
    if (gToUnlinkOnFirstUpdate != nullptr)
    {
        gToUnlinkOnFirstUpdate->RemoveFromList();
        gToUnlinkOnFirstUpdate = nullptr;
    }
}

class AnimationUpdateListsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelForTests();
        gUpdated.clear();
        gToUnlinkOnFirstUpdate = nullptr;
        // Creates the lists the tests link into, and must run before GetAnimationUpdateLists is
        // dereferenced.
        SetupAnimationModule();
        SetAnimationComponentUpdate(&RecordUpdate);
        for (int i = 0; i < 3; ++i)
        {
            m_Components.push_back(
                static_cast<Transform*>(Object::Produce(ClassID(Transform), 0, kMemBaseObject, kCreateObjectDefault)));
            // The node points to its component but is in no list yet.
            m_Nodes.emplace_back(new ListNode<Quelt::Component>(m_Components.back()));
        }
    }
    void TearDown() override
    {
        // Nodes leave their lists before they go away.
        for (auto& node : m_Nodes)
            node->RemoveFromList();
        m_Nodes.clear();
        // The lists are empty by now, and the components go last because the nodes pointed to
        // them.
        CleanupAnimationModule();
        SetAnimationComponentUpdate(nullptr);
        for (Transform* t : m_Components)
            DestroySingleObject(t);
    }
    std::vector<Transform*> m_Components;
    std::vector<std::unique_ptr<ListNode<Quelt::Component>>> m_Nodes;
};

TEST_F(AnimationUpdateListsTest, TheModuleInstallsBothLoopCallbacksAndTheClipHookAndRemovesThem)
{
    ASSERT_NE(GetAnimationUpdateLists(), nullptr);
    EXPECT_EQ(gPlayerLoopCallbacks.AnimationUpdate, &UpdateAnimationLists);
    EXPECT_EQ(gPlayerLoopCallbacks.AnimationFixedUpdate, &UpdateAnimationLists);
    EXPECT_EQ(AnimationClip::GetClipModifiedHook(), &AnimationState::OnClipModified);
    CleanupAnimationModule();
    EXPECT_EQ(GetAnimationUpdateLists(), nullptr);
    EXPECT_EQ(gPlayerLoopCallbacks.AnimationUpdate, nullptr);
    EXPECT_EQ(AnimationClip::GetClipModifiedHook(), nullptr);
    // Sets the module up again so that TearDown finds it in the state SetUp left.
    SetupAnimationModule();
}

TEST_F(AnimationUpdateListsTest, AFixedStepUpdatesOnlyTheFixedListWithItsTime)
{
    AnimationUpdateLists& lists = *GetAnimationUpdateLists();
    lists.frameList.push_back(*m_Nodes[0]);
    lists.fixedList.push_back(*m_Nodes[1]);
    // Passes time and step kind directly, so the result does not depend on the time manager.
    UpdateAnimationListsAt(0.02, true);
    ASSERT_EQ(gUpdated.size(), 1u);
    EXPECT_EQ(gUpdated[0].component, m_Components[1]);
    EXPECT_EQ(gUpdated[0].time, 0.02);
    UpdateAnimationListsAt(0.5, false);
    // Two entries in total show that the frame pass added one call and left the fixed component
    // alone.
    ASSERT_EQ(gUpdated.size(), 2u);
    EXPECT_EQ(gUpdated[1].component, m_Components[0]);
}

TEST_F(AnimationUpdateListsTest, AComponentDisabledDuringAnotherUpdateIsSkippedAndTheOrderKept)
{
    AnimationUpdateLists& lists = *GetAnimationUpdateLists();
    for (auto& node : m_Nodes)
        lists.frameList.push_back(*node);
    // Node 1 is unlinked while component 0 updates, when it is still waiting for its own turn.
    gToUnlinkOnFirstUpdate = m_Nodes[1].get();
    UpdateAnimationListsAt(1.0, false);
    ASSERT_EQ(gUpdated.size(), 2u);
    EXPECT_EQ(gUpdated[0].component, m_Components[0]);
    EXPECT_EQ(gUpdated[1].component, m_Components[2]);
    // The list holds the two that stayed, in their order.
    std::vector<Quelt::Component*> left;
    for (ListNode<Quelt::Component>& node : lists.frameList)
        left.push_back(node.GetData());
    // Component 1 must not return to the list, and component 2 must not be lost behind the gap.
    EXPECT_EQ(left, (std::vector<Quelt::Component*>{m_Components[0], m_Components[2]}));
}
} // namespace

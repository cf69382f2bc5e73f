#include "Runtime/Animator/Animator.h"
#include "Runtime/Animator/AnimatorFrameUpdate.h"

#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
class AnimatorFrameUpdateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelForTests();
        m_Object = &CreateGameObject("Animated");
        QueltStr error;
        m_Animator = static_cast<Animator*>(AddComponentByName(*m_Object, "Animator", &error));
        ASSERT_NE(m_Animator, nullptr) << error.c_str();
    }
    void TearDown() override
    {
        if (m_Object)
            DestroyObjectHighLevel(m_Object);
    }
    Quelt::GameObject* m_Object = nullptr;
    Animator* m_Animator = nullptr;
};
} // namespace

// The component hands the director its two callbacks in the passes of its
// update mode: the frame's 3 and 4, or the fixed step's 0 and 1.
TEST_F(AnimatorFrameUpdateTest, CallbacksGoToThePassesOfTheUpdateMode)
{
    const struct
    {
        int mode;
        int phaseA;
        int phaseB;
    } cases[] = {{Animator::kUpdateNormal, 3, 4},
                 {Animator::kUpdateAnimatePhysics, 0, 1},
                 {Animator::kUpdateUnscaledTime, 3, 4}};
    for (const auto& c : cases)
    {
        m_Animator->SetUpdateMode(c.mode);
        DirectorFrameCallbackList callbacks;
        m_Animator->GetFrameCallbacks(callbacks);
        ASSERT_EQ(callbacks.size(), 2u) << "mode " << c.mode;
        EXPECT_EQ(callbacks[0].first, &Animator::UpdatePhaseACallback);
        EXPECT_EQ(callbacks[0].second, c.phaseA) << "mode " << c.mode;
        EXPECT_EQ(callbacks[1].first, &Animator::UpdatePhaseBCallback);
        EXPECT_EQ(callbacks[1].second, c.phaseB) << "mode " << c.mode;
        // Animate physics evaluates in the fixed step's pass group.
        EXPECT_EQ(m_Animator->ApplyUpdatePass(), c.mode == Animator::kUpdateAnimatePhysics ? 0 : 3);
    }
}

// An empty list does nothing; an animator with nothing to play (no
// controller, no playable) is skipped by a forced update, even disabled.
TEST_F(AnimatorFrameUpdateTest, NothingToPlayLeavesTheTransformAlone)
{
    Animator::BatchUpdate(nullptr, 0, true, true, false);
    Transform& transform = m_Object->GetComponent<Transform>();
    transform.SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    m_Animator->SetEnabled(false);
    m_Animator->Update(0.0f);
    m_Animator->Update(0.25f);
    EXPECT_EQ(transform.GetPosition(), Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(m_Animator->GetDeltaPosition(), Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(m_Animator->GetVelocity(), Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_FALSE(m_Animator->IsMatchingTarget());
    // No root motion pass: the built-in root motion does nothing.
    m_Animator->ApplyBuiltinRootMotion();
    EXPECT_EQ(transform.GetPosition(), Vector3f(1.0f, 2.0f, 3.0f));
}

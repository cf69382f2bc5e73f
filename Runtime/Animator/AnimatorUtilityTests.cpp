#include "Runtime/Animator/AnimatorUtility.h"

#include "Runtime/Animation/AnimationBlobAllocator.h"
#include "Runtime/Animator/Skeleton.h"
#include "Runtime/Animator/SkeletonOperations.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace animator;

namespace
{
class AnimatorUtilityHierarchy : public ::testing::Test
{
protected:
    void SetUp() override { EnsureObjectModelForTests(); }
    void TearDown() override
    {
        for (Quelt::GameObject* root : m_Roots)
            DestroyObjectHighLevel(root);
    }
    Transform& Make(const char* name, Transform* parent = nullptr)
    {
        Quelt::GameObject& go = CreateGameObject(name);
        Transform& t = go.GetComponent<Transform>();
        if (parent != nullptr)
            t.SetParent(parent, Transform::kSetParentKeepLocal);
        else
            m_Roots.push_back(&go);
        return t;
    }
    // Node 0 the root, then (parent, path) pairs.
    Skeleton& MakeSkeleton(const std::vector<std::pair<int, const char*>>& nodes)
    {
        Skeleton* skeleton = CreateSkeleton(uint32_t(nodes.size() + 1), 0, m_Allocator);
        skeleton->m_ID.Get()[0] = 0;
        for (size_t i = 0; i < nodes.size(); ++i)
        {
            skeleton->m_Node.Get()[i + 1].m_ParentId = nodes[i].first;
            skeleton->m_ID.Get()[i + 1] = ComputeStringCRC32(nodes[i].second);
        }
        return *skeleton;
    }
    AnimationBlobAllocator m_Allocator;
    std::vector<Quelt::GameObject*> m_Roots;
};

TEST_F(AnimatorUtilityHierarchy, FindAvatarRootTakesTheBestMatchAndTheFirstAmongEquals)
{
    Transform& scene = Make("Scene");
    Transform& first = Make("First", &scene);
    Transform& hips = Make("Hips", &first);
    Make("Spine", &hips);
    Transform& second = Make("Second", &scene);
    Transform& hips2 = Make("Hips", &second);
    Make("Spine", &hips2);
    Make("Extra", &second);
    const Skeleton& skeleton = MakeSkeleton({{0, "Hips"}, {1, "Hips/Spine"}});
    EXPECT_EQ(FindAvatarRoot(skeleton, nullptr, 0, scene, true), &first);

    // Without a hierarchy the children's names count; Second has two.
    const uint32_t names[] = {ComputeStringCRC32("Hips"), ComputeStringCRC32("Extra")};
    EXPECT_EQ(FindAvatarRoot(skeleton, names, 2, scene, false), &second);

    const Skeleton& unmatched = MakeSkeleton({{0, "Tail"}});
    EXPECT_EQ(FindAvatarRoot(unmatched, nullptr, 0, scene, true), nullptr);
}

bool AnimatorUtilityNear(const Matrix4x4f& a, const Matrix4x4f& b)
{
    for (int i = 0; i < 16; ++i)
        if (std::fabs(a[i] - b[i]) > 1e-4f)
            return false;
    return true;
}

TEST(AnimatorSkinMatrices, BonesAreRelativeToTheRootWithoutRemovingItsScale)
{
    Quaternionf rootRotation = Quaternionf(0.0f, 0.0f, std::sin(0.35f), std::cos(0.35f));
    Matrix4x4f root;
    root.SetTRS(Vector3f(1, 2, 3), rootRotation, Vector3f(2, 2, 2));
    Matrix4x4f bone;
    bone.SetTRS(Vector3f(-1, 0.5f, 4), Quaternionf(std::sin(0.15f), 0.0f, 0.0f, std::cos(0.15f)), Vector3f(1, 1, 1));
    // A stray bottom row must not reach the output.
    bone.Get(3, 0) = 0.25f;
    Matrix4x4f bind;
    bind.SetTRS(Vector3f(0, -1, 0), Quaternionf::identity(), Vector3f(1, 1, 1));
    const Matrix4x4f pose[2] = {root, bone};
    const uint16_t indices[2] = {1, 0};

    Matrix4x4f rootNoScale;
    rootNoScale.SetTRS(Vector3f(1, 2, 3), rootRotation, Vector3f(1, 1, 1));
    Matrix4x4f inverseRoot;
    Matrix4x4f::Invert_Full(rootNoScale, inverseRoot);
    Matrix4x4f cleanBone = bone;
    cleanBone.Get(3, 0) = 0.0f;

    struct Case
    {
        const char* name;
        const Matrix4x4f* bindPoses;
        bool staySpace;
        Matrix4x4f expected0;
    };
    const Case cases[] = {
        {"relative", nullptr, false, inverseRoot * cleanBone},
        {"with bind poses", &bind, false, inverseRoot * cleanBone * bind},
        {"skeleton space", nullptr, true, cleanBone},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Matrix4x4f binds[2] = {bind, bind};
        Matrix4x4f out[2];
        ComputeAnimatorSkinMatrices(pose, indices, 1, 2, c.bindPoses ? binds : nullptr, c.staySpace, out);
        EXPECT_TRUE(AnimatorUtilityNear(out[0], c.expected0));
        EXPECT_FLOAT_EQ(out[0].Get(3, 0), 0.0f);
        EXPECT_FLOAT_EQ(out[0].Get(3, 3), 1.0f);
    }
}

TEST(AnimatorSkinMatrices, DegenerateRootAxesFallBackToTheWorldAxes)
{
    Matrix4x4f root = Matrix4x4f::identity;
    root.SetAxisX(Vector3f(0, 0, 0));
    root.SetPosition(Vector3f(5, 0, 0));
    const Matrix4x4f pose[1] = {root};
    const uint16_t indices[1] = {0};
    Matrix4x4f out[1];
    ComputeAnimatorSkinMatrices(pose, indices, 0, 1, nullptr, false, out);
    Matrix4x4f expected = root;
    expected.SetPosition(Vector3f(0, 0, 0));
    EXPECT_TRUE(AnimatorUtilityNear(out[0], expected));
}
} // namespace

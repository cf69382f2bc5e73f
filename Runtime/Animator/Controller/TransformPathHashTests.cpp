/*
 * Tests path hashing on small hierarchies made by a fixture. Known CRC-32 values pin the register
 * arithmetic first, and the child search and the skeleton count are then checked against hashes of
 * the same names. Skeletons are filled by hand, with parent indices and path hashes, to show
 * matches, misses and siblings in another order. The last tests cover matching by bare name and
 * the order of the collected list.
 */
#include "Runtime/Animator/Controller/TransformPathHash.h"

#include "Runtime/Animation/AnimationBlobAllocator.h"
#include "Runtime/Animator/Skeleton.h"
#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchyForTests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace animator;

// zlib.crc32 of the texts.
constexpr uint32_t kPathHashHips = 0xded10611u;
// The hash of the whole path "Hips/Spine", slash included, not of the last name.
constexpr uint32_t kPathHashHipsSpine = 0x8c21c2ceu;
constexpr uint32_t kPathHashLeg = 0x4d9dc6afu;

TEST(PathHash, AppendingNamesGivesTheRegisterOfTheJoinedPath)
{
    const uint32_t hips = AppendPathHash(kEmptyPathRegister, "Hips");
    // A register is the CRC before its final inversion, so its complement is compared with zlib's
    // value.
    EXPECT_EQ(~hips, kPathHashHips);
    const uint32_t spine = AppendPathHash(hips, "Spine");
    EXPECT_EQ(~spine, kPathHashHipsSpine);
    EXPECT_EQ(~AppendPathHash(kEmptyPathRegister, ""), 0u);
}

class PathHashHierarchy : public ::testing::Test
{
protected:
    void SetUp() override { EnsureObjectModelForTests(); }
    // Destroys the transforms after each test, so that none is left for the next.
    void TearDown() override { m_Hierarchy.DestroyAll(); }
    Transform& Make(const char* name, Transform* parent = nullptr) { return m_Hierarchy.Make(name, parent); }
    TestHierarchy m_Hierarchy;
};

TEST_F(PathHashHierarchy, ChildSearchStartsAtTheGivenPositionAndWraps)
{
    Transform& root = Make("Root");
    Make("Head", &root);
    Transform& arm = Make("Arm", &root);
    Transform& leg = Make("Leg", &root);
    uint32_t reg = 0;
    // Children are Head, Arm and Leg: from position 1 the search probes Arm, then finds Leg.
    EXPECT_EQ(FindChildByPathHash(root, kEmptyPathRegister, kPathHashLeg, reg, 1), &leg);
    EXPECT_EQ(reg, AppendPathHash(kEmptyPathRegister, "Leg"));
    // From past the end it wraps round to the start.
    EXPECT_EQ(FindChildByPathHash(root, kEmptyPathRegister, ~AppendPathHash(kEmptyPathRegister, "Arm"), reg, 5), &arm);
    // All three children are probed before the search gives up with null.
    EXPECT_EQ(FindChildByPathHash(root, kEmptyPathRegister, kPathHashHips, reg, 0), nullptr);
    EXPECT_EQ(FindChildByPathHash(leg, kEmptyPathRegister, kPathHashLeg, reg, 0), nullptr) << "no children";
}

TEST_F(PathHashHierarchy, SkeletonMatchesCountNodesFoundBelowTheCandidate)
{
    Transform& root = Make("Root");
    Transform& hips = Make("Hips", &root);
    Make("Spine", &hips);
    AnimationBlobAllocator allocator;
    Skeleton* skeleton = CreateSkeleton(3, 0, allocator);
    // The root has no parent; -1 keeps it from counting as a child of any node.
    skeleton->m_Node[0].m_ParentId = -1;
    skeleton->m_Node[1].m_ParentId = 0;
    skeleton->m_Node[2].m_ParentId = 1;
    skeleton->m_ID[0] = 0;
    skeleton->m_ID[1] = kPathHashHips;
    skeleton->m_ID[2] = kPathHashHipsSpine;
    // Hips counts one and Spine below it one more; the root node itself is not counted.
    EXPECT_EQ(CountSkeletonMatches(root, *skeleton, 0, kEmptyPathRegister), 2);
    // Below hips the only child path is "Spine", which does not match node 1. Node 2 is then not
    // tried at all, since it hangs below node 1.
    EXPECT_EQ(CountSkeletonMatches(hips, *skeleton, 0, kEmptyPathRegister), 0) << "Spine is not Hips";

    Skeleton* strangers = CreateSkeleton(2, 0, allocator);
    strangers->m_Node[1].m_ParentId = 0;
    strangers->m_ID[1] = ComputeStringCRC32("Tail");
    EXPECT_EQ(CountSkeletonMatches(root, *strangers, 0, kEmptyPathRegister), 0);
}

TEST_F(PathHashHierarchy, SiblingsInAnotherOrderAreStillAllFound)
{
    Transform& root = Make("Root");
    for (const char* name : {"A", "B", "C", "D"})
        Make(name, &root);
    AnimationBlobAllocator allocator;
    Skeleton* skeleton = CreateSkeleton(5, 0, allocator);
    const char* order[] = {"D", "B", "A", "C"};
    for (int i = 0; i < 4; ++i)
    {
        // Node 0 is the root, so the four names go to nodes 1 to 4.
        skeleton->m_Node[i + 1].m_ParentId = 0;
        skeleton->m_ID[i + 1] = ComputeStringCRC32(order[i]);
    }
    // The start is only a hint. D is found on the fourth probe from A, B at once from position 1,
    // A on the third probe from C, and C on the fourth from D.
    EXPECT_EQ(CountSkeletonMatches(root, *skeleton, 0, kEmptyPathRegister), 4);
}

TEST_F(PathHashHierarchy, ChildNameMatchesCountEveryEqualEntry)
{
    Transform& root = Make("Root");
    Make("Hips", &root);
    Make("Leg", &root);
    const uint32_t hashes[] = {kPathHashHips, kPathHashLeg, kPathHashHips, kPathHashHipsSpine};
    // Hips equals entries 0 and 2 and Leg equals entry 1, which makes 3. The last entry hashes a
    // path, and no child has that as its name.
    EXPECT_EQ(CountChildNameMatches(root, hashes, 4), 3);
    EXPECT_EQ(CountChildNameMatches(root, hashes, 0), 0);
}

TEST_F(PathHashHierarchy, CollectHierarchyIsPreOrder)
{
    Transform& root = Make("Root");
    Transform& arm = Make("Arm", &root);
    Make("Hand", &arm);
    Make("Leg", &root);
    dynamic_array<Transform*> all;
    CollectHierarchy(root, all);
    std::vector<std::string> names;
    for (Transform* t : all)
        names.push_back(t->GetGameObject().GetName());
    // Hand comes before Leg because the subtree of Arm is finished before its sibling begins.
    EXPECT_EQ(names, (std::vector<std::string>{"Root", "Arm", "Hand", "Leg"}));
}
} // namespace

/*
 * Pins down how Transform reacts to reparenting, sibling moves, consistency repair and path
 * lookup, by comparing links, poses and the exact messages sent. Tests build small trees with the
 * fixture's Make, act once, then compare TakeMessages with an expected list, so both the set of
 * messages and their order are checked. Make empties the message list, so a tree has to be
 * complete before the action whose messages are wanted. Some tests write the parent pointer or
 * child list directly to imitate badly loaded data, then run the repair.
 */
#include "Runtime/Objects/Transform/TransformPath.h"
#include "Runtime/Objects/Transform/TransformTestFixture.h"
#include "Tests/Support/LogCapture.h"

#include <cmath>
#include <limits>

namespace
{
class TransformHierarchyTest : public TransformFixture
{
protected:
    // Copies the child list in order, so that one comparison checks membership, order and count.
    // GetChild returns a reference, so this is for lists without null entries, such as those
    // already repaired.
    static std::vector<Transform*> Children(Transform& t)
    {
        std::vector<Transform*> out;
        for (int i = 0; i < t.GetChildrenCount(); ++i)
            out.push_back(&t.GetChild(i));
        return out;
    }
};

TEST_F(TransformHierarchyTest, ReparentingKeepsTheWorldPose)
{
    Transform& oldParent = Make("old");
    Transform& newParent = Make("new");
    Transform& child = Make("child", &oldParent);
    Transform& grandChild = Make("grand", &child);
    // The scales are uniform, so the world pose can be kept exactly. The child's world scale is 2
    // * 1 = 2; under the new parent's 0.5 its local scale has to become 2 / 0.5 = 4 for the world
    // scale to stay 2.
    oldParent.SetLocalTRS(Vector3f(1, 2, 3), NormalizeQuaternionSafe(Quaternionf(0, 0.3f, 0, 1)), Vector3f(2, 2, 2));
    newParent.SetLocalTRS(Vector3f(-5, 0, 4), NormalizeQuaternionSafe(Quaternionf(0.4f, 0, 0.2f, 1)),
                          Vector3f(0.5f, 0.5f, 0.5f));
    child.SetLocalTRS(Vector3f(3, 1, 0), NormalizeQuaternionSafe(Quaternionf(0, 0, 0.5f, 1)), Vector3f(1, 1, 1));
    const Vector3f worldPosition = child.GetPosition();
    const Quaternionf worldRotation = child.GetRotation();
    const Vector3f worldScale = child.GetWorldScaleLossy();
    const Vector3f grandWorld = grandChild.GetPosition();
    // Drops what the SetLocalTRS calls sent, so that the list below starts with SetParent.
    TakeMessages();

    ASSERT_TRUE(child.SetParent(&newParent, Transform::kSetParentKeepWorld));
    ExpectNear(worldPosition, child.GetPosition());
    ExpectSameRotation(worldRotation, child.GetRotation());
    ExpectNear(worldScale, child.GetWorldScaleLossy());
    // The grandchild's local values are not touched; its world position holds only because the
    // child's whole world pose was kept.
    ExpectNear(grandWorld, grandChild.GetPosition());
    ExpectNear(worldPosition, child.GetLocalToWorldMatrix().GetPosition());
    EXPECT_EQ(&newParent, child.GetParent());
    EXPECT_EQ(std::vector<Transform*>{&child}, Children(newParent));
    EXPECT_EQ(0, oldParent.GetChildrenCount());

    // BeforeParentChanged reaches the whole moved subtree before the first Changed. Then each
    // transform gets Changed followed by ParentChanged, parent before child, and the two parents
    // hear last, the old one before the new one. The grandchild's mask differs from that of the
    // child that was moved.
    const std::vector<std::string> expected = {
        "child BeforeParentChanged", "grand BeforeParentChanged", "child Changed 0x20",  "child ParentChanged",
        "grand Changed 0x121",       "grand ParentChanged",       "old ChildrenChanged", "new ChildrenChanged",
    };
    EXPECT_EQ(expected, TakeMessages());
}

TEST_F(TransformHierarchyTest, ReparentingKeepsLocalValuesWhenAsked)
{
    Transform& a = Make("a");
    Transform& b = Make("b");
    Transform& c = Make("c", &a);
    b.SetLocalPosition(Vector3f(10, 0, 0));
    c.SetLocalPosition(Vector3f(1, 0, 0));
    TakeMessages();

    // The local position stays 1 while the parent's offset goes from 0 to 10, so the world
    // position moves from 1 to 11. The mask below is 0x2B, where the move that kept the world pose
    // gave 0x20.
    ASSERT_TRUE(c.SetParent(&b, Transform::kSetParentKeepLocal));
    EXPECT_EQ(Vector3f(1, 0, 0), c.GetLocalPosition());
    ExpectNear(Vector3f(11, 0, 0), c.GetPosition());
    const std::vector<std::string> expected = {"c BeforeParentChanged", "c Changed 0x2B", "c ParentChanged",
                                               "a ChildrenChanged", "b ChildrenChanged"};
    EXPECT_EQ(expected, TakeMessages());
}

TEST_F(TransformHierarchyTest, NonUniformParentKeepsOnlyTheDiagonalScale)
{
    Transform& p = Make("p");
    Transform& c = Make("c");
    // The parent is turned about 45 degrees around z and stretched threefold along its own y,
    // while the child is turned by about 23 degrees. The stretch is therefore not along the
    // child's axes, and a per-axis local scale cannot undo it.
    p.SetLocalTRS(Vector3f(0, 0, 0), NormalizeQuaternionSafe(Quaternionf(0, 0, 0.38f, 0.92f)), Vector3f(1, 3, 1));
    c.SetLocalRotation(NormalizeQuaternionSafe(Quaternionf(0, 0, 0.2f, 1)));
    ASSERT_TRUE(c.SetParent(&p, Transform::kSetParentKeepWorld));
    EXPECT_NE(ComputeLocalTransformType(c.GetLocalScale()), kTransformTypeUnscaled);
    // The child started as a pure rotation about z, whose elements (0,1) and (1,0) are -sin and
    // sin and add up to 0. A sum away from 0 therefore shows that the world matrix is no longer
    // that rotation.
    const Matrix3x3f after = c.GetWorldRotationAndScale();
    // Shear cannot be represented: the world rotation-and-scale changes.
    EXPECT_GT(std::fabs(after.Get(0, 1) + after.Get(1, 0)), 0.01f);
}

TEST_F(TransformHierarchyTest, RefusedAndTrivialReparenting)
{
    Transform& a = Make("a");
    Transform& b = Make("b", &a);
    Transform& c = Make("c", &b);
    LogCapture log;

    // Setting the parent it already has counts as success but sends nothing. Moving a transform
    // under itself or its own descendant would close a loop, so it returns false and leaves the
    // links, the messages and the log untouched.
    EXPECT_TRUE(b.SetParent(&a));
    EXPECT_FALSE(a.SetParent(&c));
    EXPECT_FALSE(a.SetParent(&a));
    EXPECT_TRUE(TakeMessages().empty());
    EXPECT_EQ(0u, log.Count());
    EXPECT_EQ(&a, b.GetParent());
    EXPECT_EQ(nullptr, a.GetParent());
}

TEST_F(TransformHierarchyTest, NoMessagesOptionRelinksAndUpdatesSceneRoots)
{
    FakeSceneRoots roots;
    // Installed before the first Make, so that both new roots are entered in this list.
    SetISceneRoots(&roots);
    Transform& a = Make("a");
    Transform& b = Make("b");
    b.SetLocalPosition(Vector3f(4, 0, 0));
    a.SetLocalPosition(Vector3f(1, 0, 0));
    EXPECT_EQ(2, roots.m_Roots.size());
    TakeMessages();

    // The cast is needed because the combined bits have no enumerator of their own. Even with the
    // low bit set, this option leaves the local position at 4, so the world position becomes 1 + 4
    // = 5.
    ASSERT_TRUE(b.SetParent(&a, Transform::SetParentOption(Transform::kSetParentNoMessages | 1)));
    EXPECT_TRUE(TakeMessages().empty());
    EXPECT_EQ(Vector3f(4, 0, 0), b.GetLocalPosition());
    // A transform with a parent must leave the scene's root list; the count drops from 2 to 1.
    EXPECT_FALSE(b.GetSceneRootNode().IsLinked());
    EXPECT_EQ(1, roots.m_Roots.size());
    ExpectNear(Vector3f(5, 0, 0), b.GetLocalToWorldMatrix().GetPosition());

    // The default option keeps the world pose: with no parent, the local position takes over the
    // world value 5. The transform joins the root list again at its end, behind a.
    ASSERT_TRUE(b.SetParent(nullptr));
    EXPECT_TRUE(b.GetSceneRootNode().IsLinked());
    EXPECT_EQ(&b, roots.m_Roots.First()->next->owner);
    ExpectNear(Vector3f(5, 0, 0), b.GetLocalPosition());
}

// One call of SetSiblingIndex(index) on the first of three children: order holds the numbers of
// the children as they should stand afterwards, and sends tells whether the moved child gets
// messages.
struct SiblingCase
{
    int index;
    std::vector<int> order;
    bool sends;
};

TEST_F(TransformHierarchyTest, SiblingIndexClampsAndNegativeMeansLast)
{
    // Any negative index means last, and one past the end is clamped to last, here 2. Index 0 is
    // where the child already stands, so nothing is sent. The smallest int is written as a
    // subtraction because 2147483648 does not fit an int literal.
    const SiblingCase cases[] = {
        {-1, {1, 2, 0}, true}, {2147483647, {1, 2, 0}, true}, {0, {0, 1, 2}, false},
        {2, {1, 2, 0}, true},  {1, {1, 0, 2}, true},          {-2147483647 - 1, {1, 2, 0}, true},
    };
    for (const SiblingCase& c : cases)
    {
        Transform& p = Make("p");
        Transform* kids[3] = {&Make("k0", &p), &Make("k1", &p), &Make("k2", &p)};
        kids[0]->SetSiblingIndex(c.index);
        std::vector<Transform*> expected;
        for (int i : c.order)
            expected.push_back(kids[i]);
        EXPECT_EQ(expected, Children(p)) << c.index;
        const std::vector<std::string> messages = TakeMessages();
        if (c.sends)
        {
            // No ChildrenChanged for the parent on a pure sibling move.
            const std::vector<std::string> sent = {"k0 Changed 0x80", "k0 ParentChanged"};
            EXPECT_EQ(sent, messages) << c.index;
        }
        else
            EXPECT_TRUE(messages.empty()) << c.index;
        // Each round needs a fresh tree. TearDown empties m_Objects, so the call the framework
        // makes after the test finds nothing left to destroy.
        TearDown();
    }
}

TEST_F(TransformHierarchyTest, SiblingMoveWithoutReceiversSendsNoParentChanged)
{
    Transform& p = Make("p");
    Transform& a = Make("a", &p, false);
    Make("b", &p);
    // The parent and the sibling do have recorders, so the empty list also shows that neither of
    // them is told when a moves past b.
    a.SetAsLastSibling();
    EXPECT_TRUE(TakeMessages().empty());
    EXPECT_EQ(1, a.GetOrder());
    EXPECT_EQ(&p.GetChild(0), a.FindPreviousSibling());
}

TEST_F(TransformHierarchyTest, MoveAfter)
{
    Transform& p = Make("p", nullptr, false);
    Transform& a = Make("a", &p, false);
    Transform& b = Make("b", &p, false);
    Transform& c = Make("c", &p, false);
    // From a, b, c the moves go: a after b gives b, a, c; c after null puts it first, c, b, a; b
    // after a transform that is not a sibling puts it last, c, a, b. A root has no siblings, so
    // moving p changes nothing, even when the target is its own child.
    a.MoveAfter(&b);
    EXPECT_EQ((std::vector<Transform*>{&b, &a, &c}), Children(p));
    c.MoveAfter(nullptr);
    EXPECT_EQ((std::vector<Transform*>{&c, &b, &a}), Children(p));
    Transform& stranger = Make("x", nullptr, false);
    b.MoveAfter(&stranger);
    EXPECT_EQ((std::vector<Transform*>{&c, &a, &b}), Children(p));
    p.MoveAfter(&a);
    EXPECT_EQ(nullptr, p.GetParent());
}

TEST_F(TransformHierarchyTest, RemoveFromParentTellsBothSides)
{
    Transform& p = Make("p");
    Transform& c = Make("c", &p);
    Make("g", &c);
    c.RemoveFromParent(true);
    EXPECT_EQ(0, p.GetChildrenCount());
    // Only the parent's list lets go of the child; the child's own parent pointer still names p. A
    // caller that keeps the child has to deal with that pointer itself.
    EXPECT_EQ(&p, c.GetParent());
    const std::vector<std::string> expected = {"c BeforeParentChanged", "g BeforeParentChanged", "c Changed 0x20",
                                               "c ParentChanged",       "g Changed 0x121",       "g ParentChanged",
                                               "p ChildrenChanged"};
    EXPECT_EQ(expected, TakeMessages());
}

TEST_F(TransformHierarchyTest, ConsistencyRepairsLoadedLinksAndPose)
{
    Transform& p = Make("p", nullptr, false);
    Transform& a = Make("a", &p, false);
    Transform& b = Make("b", &p, false);
    Transform& stranger = Make("s", nullptr, false);
    Transform& lost = Make("lost", nullptr, false);
    // Builds the list a, b, null, a, s, a. The repair has to drop the null entry, the two repeats
    // of a, and s, whose parent pointer does not name p, leaving a, b in their old order.
    Transform::TransformComList& list = p.GetChildrenInternal();
    list.push_back(nullptr);
    list.push_back(&a);
    list.push_back(&stranger);
    list.push_back(&a);
    // The opposite damage: lost names p as its parent, but p does not list it. Its own
    // CheckConsistency appends it to p's children.
    lost.GetParentPtrInternal() = &p;

    LogCapture log;
    p.CheckConsistency();
    lost.CheckConsistency();
    EXPECT_EQ((std::vector<Transform*>{&a, &b, &lost}), Children(p));
    EXPECT_TRUE(log.Contains("CheckConsistency: Transform child can't be loaded"));
    EXPECT_TRUE(log.Contains("CheckConsistency: Transform child is linked multiple times to parent; removed "
                             "extraneous links from parent"));
    EXPECT_TRUE(log.Contains("CheckConsistency: Transform child has another parent"));
    // One line for each kind of damage: the two repeats of a share a single message, and appending
    // lost logs nothing.
    EXPECT_EQ(3u, log.Count());

    const float inf = std::numeric_limits<float>::infinity();
    a.SetLocalPositionWithoutNotification(Vector3f(std::nanf(""), 2, inf));
    a.SetLocalRotationWithoutNotification(Quaternionf(0, 0, 0, 2));
    b.SetLocalRotationWithoutNotification(Quaternionf(0, 0, 0, 0.000001f));
    a.CheckConsistency();
    b.CheckConsistency();
    // Components are repaired one by one: NaN and infinity become 0 while the finite 2 stays. The
    // quaternion of length 2 and the one almost of length 0 both end as identity.
    EXPECT_EQ(Vector3f(0, 2, 0), a.GetLocalPosition());
    EXPECT_EQ(Quaternionf::identity(), a.GetLocalRotation());
    EXPECT_EQ(Quaternionf::identity(), b.GetLocalRotation());
}

// A loaded child entry that read as null (a child that could not be loaded)
// is erased when the transform wakes, on the loading thread or in any awake
// mode, so that no walk of the hierarchy follows it.
TEST_F(TransformHierarchyTest, AWakingTransformErasesTheChildrenThatCouldNotBeLoaded)
{
    // The value -1 stands for AwakeFromLoadThreaded, which takes no mode; the others are passed to
    // AwakeFromLoad.
    for (const int wake : {-1, int(kAwakeDefault), int(kDidLoadThreaded), int(kAwakeActivated)})
    {
        SCOPED_TRACE(wake);
        Transform& p = Make("p", nullptr, false);
        Transform& a = Make("a", &p, false);
        Transform::TransformComList& list = p.GetChildrenInternal();
        // Null entries go both before and after the real child, so erasing has to work at either
        // end without losing a.
        list.insert(list.begin(), nullptr);
        list.push_back(nullptr);
        LogCapture log;
        if (wake < 0)
            p.AwakeFromLoadThreaded();
        else
            p.AwakeFromLoad(AwakeFromLoadMode(wake));
        EXPECT_EQ((std::vector<Transform*>{&a}), Children(p));
        EXPECT_EQ(&a, &p.GetChild(0));
        EXPECT_TRUE(log.Contains("CheckConsistency: Transform child can't be loaded"));
    }
}

// Adds nothing to its base; it gives the path tests a suite name of their own.
class TransformPathTest : public TransformHierarchyTest
{
};

TEST_F(TransformPathTest, RelativePathsWithParentsAndDuplicateNames)
{
    Transform& root = Make("root", nullptr, false);
    Transform& a1 = Make("a", &root, false);
    Transform& a2 = Make("a", &root, false);
    Transform& b = Make("b", &a2, false);
    Transform& dots = Make("..x", &root, false);
    Make("c", &a1, false);

    EXPECT_EQ(&root, root.FindDescendantByPath("", false));
    EXPECT_EQ(&a1, root.FindDescendantByPath("a", false));
    // The first "a" has no "b": the search goes on with the second.
    EXPECT_EQ(&b, root.FindDescendantByPath("a/b", false));
    EXPECT_EQ(&a2, b.FindDescendantByPath("..", false));
    // Climbs from b to the second "a" and on to root, then resolves "a/b" downwards, missing in
    // the first "a" and ending at b again.
    EXPECT_EQ(&b, b.FindDescendantByPath("../../a/b", false));
    // Two dots mean the parent only when the path ends there or a slash follows, so "..x" is an
    // ordinary name.
    EXPECT_EQ(&dots, root.FindDescendantByPath("..x", false));
    EXPECT_EQ(nullptr, root.FindDescendantByPath("..", false));
    EXPECT_EQ(nullptr, root.FindDescendantByPath("../a", false));
    EXPECT_EQ(nullptr, root.FindDescendantByPath("a/x", false));
    EXPECT_EQ(nullptr, root.FindDescendantByPath("A", false));
    EXPECT_EQ(nullptr, root.FindDescendantByPath("ab", false));

    EXPECT_EQ(&b, root.FindDescendantByName("b"));
    EXPECT_EQ(QueltStr("a/b"), BuildTransformPath(b, &root));
    // The given ancestor is a sibling branch, not above b, so the walk runs to the top and the
    // root's name is included.
    EXPECT_EQ(QueltStr("root/a/b"), BuildTransformPath(b, &dots));
    EXPECT_EQ(QueltStr(""), BuildTransformPath(b, &b));
    QueltStr path;
    AppendPathComponent(path, "x");
    AppendPathComponent(path, "y");
    EXPECT_EQ(QueltStr("x/y"), path);
}

TEST_F(TransformPathTest, ActiveOnlyFiltersTheFirstLevel)
{
    Transform& root = Make("root", nullptr, false);
    Transform& hidden = Make("h", &root, false);
    Transform& inner = Make("i", &hidden, false);
    // Only the object is switched off. With activeOnly set the lookup skips it; without the flag
    // both it and its child are found.
    hidden.GetGameObject().SetSelfActive(false);
    EXPECT_EQ(nullptr, root.FindDescendantByPath("h", true));
    EXPECT_EQ(&hidden, root.FindDescendantByPath("h", false));
    EXPECT_EQ(&inner, root.FindDescendantByPath("h/i", false));
}

TEST_F(TransformPathTest, VeryLongPathsResolveUpToTheNestingLimit)
{
    Transform& root = Make("root", nullptr, false);
    Transform* last = &root;
    for (int i = 0; i < 2001; ++i)
        last = &Make("n", last, false);

    // Each name costs one nested call, so 2000 names just reach the limit, and the call for name
    // 2001 is refused. The chain has 2001 objects below root, so the longer path fails because of
    // the limit and not for want of an object.
    std::string path2000 = "n";
    for (int i = 1; i < 2000; ++i)
        path2000 += "/n";
    Transform* found = root.FindDescendantByPath(path2000.c_str(), false);
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(last->GetParent(), found);
    EXPECT_EQ(2000, GetTransformDepth(*found));

    const std::string path2001 = path2000 + "/n";
    EXPECT_EQ(nullptr, root.FindDescendantByPath(path2001.c_str(), false));
    // The counter is restored: the shorter lookup still works afterwards.
    EXPECT_EQ(found, root.FindDescendantByPath(path2000.c_str(), false));
}

TEST_F(TransformPathTest, RootLookupMatchesWholeNamesOnly)
{
    Transform& cube = Make("Cube", nullptr, false);
    Make("2", &cube, false);
    // "Cube" is a prefix of "Cube2" and has a child named "2", yet must not match: the character
    // after the name is neither a slash nor the end.
    EXPECT_EQ(nullptr, FindTransformByPathFromRoots("Cube2"));

    Transform& cube2 = Make("Cube2", nullptr, false);
    EXPECT_EQ(&cube2, FindTransformByPathFromRoots("Cube2"));
    EXPECT_EQ(&cube, FindTransformByPathFromRoots("Cube"));
    EXPECT_EQ(&cube.GetChild(0), FindTransformByPathFromRoots("Cube/2"));
    EXPECT_EQ(nullptr, FindTransformByPathFromRoots("/"));
    EXPECT_EQ(nullptr, FindTransformByPathFromRoots(""));
}

TEST_F(TransformPathTest, LeadingSlashLimitsTheSearchToRoots)
{
    Transform& holder = Make("holder", nullptr, false);
    Transform& nested = Make("target", &holder, false);
    // Without a leading slash the first name may match any active game object, however deep; with
    // one, only an object without a parent.
    EXPECT_EQ(&nested, FindTransformByPathFromRoots("target"));
    EXPECT_EQ(nullptr, FindTransformByPathFromRoots("/target"));
    EXPECT_EQ(&nested, FindTransformByPathFromRoots("/holder/target"));
    // A leading slash makes the lookup start from the roots, whichever transform it is called on.
    EXPECT_EQ(&nested, holder.FindDescendantByPath("/holder/target", false));

    // A child that fails the path does not end the search over roots.
    Transform& otherHolder = Make("holder", nullptr, false);
    Transform& deep = Make("deep", &otherHolder, false);
    EXPECT_EQ(&deep, FindTransformByPathFromRoots("holder/deep"));
}
} // namespace

// Repair after loading: a game object that holds a Transform and a
// RectTransform keeps the RectTransform, which takes the Transform's place
// among its siblings, its children and its local values.
TEST_F(TransformFixture, RepairMergesTheTransformIntoTheRectTransformInItsPlace)
{
    Transform& p = Make("P");
    Transform& b = Make("B", &p);
    Transform& a = Make("A", &p);
    Transform& c = Make("C", &p);
    Transform& x = Make("X", &a);
    Transform& y = Make("Y", &a);
    a.SetLocalPosition(Vector3f(1, 2, 3));
    a.SetLocalScale(Vector3f(2, 2, 2));

    // Fetched while a is still the object's transform; after the merge the test goes through go
    // and rect instead.
    Quelt::GameObject& go = a.GetGameObject();
    RectTransform* rect = Produce<RectTransform>();
    rect->Reset();
    go.AddComponentInternal(rect);

    LogCapture log;
    go.CheckConsistency();

    EXPECT_TRUE(log.Contains("GameObject has multiple Transform components! Merged into single one."));
    ASSERT_EQ(go.QueryComponentTransform<Transform>(), rect);
    EXPECT_EQ(go.GetComponentPtrAtIndex(0), rect);
    ASSERT_EQ(p.GetChildrenCount(), 3);
    EXPECT_EQ(&p.GetChild(0), &b);
    // The rect transform stands between B and C, where A was, rather than at the end of the list.
    EXPECT_EQ(&p.GetChild(1), rect);
    EXPECT_EQ(&p.GetChild(2), &c);
    EXPECT_EQ(rect->GetParent(), &p);
    ASSERT_EQ(rect->GetChildrenCount(), 2);
    EXPECT_EQ(&rect->GetChild(0), &x);
    EXPECT_EQ(&rect->GetChild(1), &y);
    // The children's parent pointers have to follow too, or the two ends of each link would
    // disagree.
    EXPECT_EQ(x.GetParent(), rect);
    EXPECT_EQ(y.GetParent(), rect);
    EXPECT_EQ(rect->GetLocalPosition(), Vector3f(1, 2, 3));
    EXPECT_EQ(rect->GetAnchoredPosition(), Vector2f(1, 2));
    EXPECT_EQ(rect->GetLocalScale(), Vector3f(2, 2, 2));
}

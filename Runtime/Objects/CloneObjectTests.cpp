/*
 * Checks what a clone shares with its source and what it gets anew: references, names, parent and
 * child links, hide flags and pose. Each test builds a small scene through the fixture, clones
 * part of it and compares the copy with the source, mostly by pointer or instance ID. Cloned game
 * objects are handed to Adopt so that the fixture's tear-down frees them; a component without a
 * game object is destroyed by hand.
 */
#include "Runtime/Objects/CloneObject.h"

#include "Runtime/Objects/CloneObjectTestClasses.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Objects/Transform/TransformTestFixture.h"

#include <string>

QUELT_REGISTER_CORE_CLASS(CloneTestComponent, nullptr, nullptr, nullptr);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(CloneTestComponent)

namespace
{
using Quelt::GameObject;

// Adds to the transform fixture a way to attach the test component, to reach a clone's transform
// and to register a cloned subtree in m_Objects.
class CloneObjectFixture : public TransformFixture
{
protected:
    CloneTestComponent& AddTestComponent(Transform& t, int32_t value)
    {
        CloneTestComponent* c = Produce<CloneTestComponent>();
        c->m_Value = value;
        t.GetGameObject().AddComponentInternal(c);
        return *c;
    }

    // Takes ownership of every game object of a cloned subtree for tear-down.
    void Adopt(Transform& root)
    {
        // Parents are recorded before their children, and the walk follows the clone's own child
        // links, so it has to run while those links are intact.
        m_Objects.push_back(&root.GetGameObject());
        for (int i = 0; i < root.GetChildrenCount(); ++i)
            Adopt(root.GetChild(i));
    }

    // The object must be a game object with a transform: the cast is unchecked and the query
    // result is dereferenced directly. Callers test the clone for null first.
    static Transform& TransformOf(Object* object)
    {
        return *static_cast<GameObject*>(object)->QueryComponentTransform<Transform>();
    }
};

// Root "Enemy" with children "A" and "B"; a sibling "Outside" of Enemy under "World".
TEST_F(CloneObjectFixture, InsideReferencesRemappedOutsideReferencesKept)
{
    Transform& world = Make("World", nullptr, false);
    Transform& outside = Make("Outside", &world, false);
    Transform& enemy = Make("Enemy", &world, false);
    Transform& a = Make("A", &enemy, false);
    Transform& b = Make("B", &enemy, false);
    CloneTestComponent& ca = AddTestComponent(a, 7);
    CloneTestComponent& cb = AddTestComponent(b, 9);
    // The four references pair both kinds of target, game object and component, with both places,
    // inside and outside Enemy's subtree.
    ca.m_Target = &b.GetGameObject();      // inside the clone
    ca.m_Other = &outside.GetGameObject(); // outside the clone
    cb.m_Target = &ca;                     // inside, a component
    cb.m_Other = &world;                   // outside, the source's parent

    Object* result = CloneObjectAndRename(enemy.GetGameObject());
    ASSERT_NE(result, nullptr);
    Transform& clone = TransformOf(result);
    // Adoption comes before the remaining assertions, because a failing ASSERT leaves the test at
    // once and the clone would otherwise not be registered for tear-down.
    Adopt(clone);

    ASSERT_EQ(clone.GetChildrenCount(), 2);
    GameObject& cloneA = clone.GetChild(0).GetGameObject();
    GameObject& cloneB = clone.GetChild(1).GetGameObject();
    CloneTestComponent* cloneCA = cloneA.QueryComponent<CloneTestComponent>();
    CloneTestComponent* cloneCB = cloneB.QueryComponent<CloneTestComponent>();
    ASSERT_NE(cloneCA, nullptr);
    ASSERT_NE(cloneCB, nullptr);
    EXPECT_NE(cloneCA, &ca);
    EXPECT_EQ(cloneCA->m_Value, 7);
    EXPECT_EQ(cloneCB->m_Value, 9);
    // Instance IDs tell copy from original: a reference inside the subtree must carry the ID of
    // the cloned object, one leading outside must still carry the ID of the source's target.
    EXPECT_EQ(cloneCA->m_Target.GetInstanceID(), cloneB.GetInstanceID());
    EXPECT_EQ(cloneCA->m_Other.GetInstanceID(), outside.GetGameObject().GetInstanceID());
    EXPECT_EQ(cloneCB->m_Target.GetInstanceID(), cloneCA->GetInstanceID());
    EXPECT_EQ(cloneCB->m_Other.GetInstanceID(), world.GetInstanceID());
    // The sources are untouched.
    EXPECT_EQ(ca.m_Target.GetInstanceID(), b.GetGameObject().GetInstanceID());
    // Remapping must write to the copies only; ca and cb still point at each other's originals.
    EXPECT_EQ(cb.m_Target.GetInstanceID(), ca.GetInstanceID());
}

// The suffix is appended to the copy's name while the source keeps its own.
TEST_F(CloneObjectFixture, CloneIsNamedAfterTheSource)
{
    Transform& enemy = Make("Enemy", nullptr, false);
    Object* first = CloneObjectAndRename(enemy.GetGameObject());
    ASSERT_NE(first, nullptr);
    Adopt(TransformOf(first));
    EXPECT_STREQ(first->GetName(), "Enemy(Clone)");
    EXPECT_STREQ(enemy.GetGameObject().GetName(), "Enemy");

    // Cloning a clone appends the suffix again instead of recognising the one already there.
    Object* second = CloneObjectAndRename(*first);
    ASSERT_NE(second, nullptr);
    Adopt(TransformOf(second));
    EXPECT_STREQ(second->GetName(), "Enemy(Clone)(Clone)");
}

TEST_F(CloneObjectFixture, HierarchyCloneHasItsOwnParentsAndChildren)
{
    // Root is given a parent so that the test can show the clone does not inherit it.
    Transform& parent = Make("Parent", nullptr, false);
    Transform& root = Make("Root", &parent, false);
    root.SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
    Transform& child = Make("Child", &root, false);
    Transform& grandChild = Make("GrandChild", &child, false);
    grandChild.SetLocalPosition(Vector3f(0.0f, 5.0f, 0.0f));
    Make("Child2", &root, false);
    // A nonzero value on the source, so that the 0 expected on the clone proves the flags are not
    // copied.
    root.GetGameObject().SetHideFlags(1);
    const size_t sourceComponents = size_t(root.GetGameObject().GetComponentCount());

    Object* result = CloneObjectAndRename(root.GetGameObject());
    ASSERT_NE(result, nullptr);
    Transform& clone = TransformOf(result);
    Adopt(clone);

    // A root whose local pose is the source's local pose.
    EXPECT_EQ(clone.GetParent(), nullptr);
    ExpectNear(clone.GetLocalPosition(), Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(size_t(clone.GetGameObject().GetComponentCount()), sourceComponents);
    EXPECT_EQ(clone.GetGameObject().GetHideFlags(), 0);
    ASSERT_EQ(clone.GetChildrenCount(), 2);
    Transform& cloneChild = clone.GetChild(0);
    EXPECT_NE(&cloneChild, &child);
    EXPECT_EQ(cloneChild.GetParent(), &clone);
    // The cloned game object must list the cloned transform; a component list still naming the
    // source's transform would fail here.
    EXPECT_EQ(&cloneChild.GetGameObject().GetComponent<Transform>(), &cloneChild);
    EXPECT_STREQ(cloneChild.GetGameObject().GetName(), "Child");
    EXPECT_STREQ(clone.GetChild(1).GetGameObject().GetName(), "Child2");
    ASSERT_EQ(cloneChild.GetChildrenCount(), 1);
    Transform& cloneGrandChild = cloneChild.GetChild(0);
    EXPECT_EQ(cloneGrandChild.GetParent(), &cloneChild);
    ExpectNear(cloneGrandChild.GetLocalPosition(), Vector3f(0.0f, 5.0f, 0.0f));
    // The source hierarchy keeps its own links.
    EXPECT_EQ(root.GetParent(), &parent);
    EXPECT_EQ(root.GetChildrenCount(), 2);
    EXPECT_EQ(child.GetParent(), &root);
}

TEST_F(CloneObjectFixture, CloningAComponentClonesItsGameObjectAndReturnsTheComponent)
{
    Transform& root = Make("Enemy", nullptr, false);
    Make("Child", &root, false);
    CloneTestComponent& source = AddTestComponent(root, 3);

    Object* result = CloneObjectAndRename(source);
    ASSERT_NE(result, nullptr);
    // The class is confirmed before the static_cast below, which does no check of its own. The
    // result has to be the cloned component, not its game object.
    ASSERT_EQ(result->GetClassID(), CloneTestComponent::GetClassIDStatic());
    CloneTestComponent& clone = *static_cast<CloneTestComponent*>(result);
    // The component is the only handle returned, so the way to the cloned root for adoption leads
    // through its owner.
    Transform& cloneRoot = *clone.GetGameObject().QueryComponentTransform<Transform>();
    Adopt(cloneRoot);
    EXPECT_NE(&clone.GetGameObject(), &root.GetGameObject());
    EXPECT_EQ(clone.m_Value, 3);
    EXPECT_STREQ(clone.GetGameObject().GetName(), "Enemy(Clone)");
    // Cloning from a component takes the whole hierarchy below its game object, Child included.
    EXPECT_EQ(cloneRoot.GetChildrenCount(), 1);
}

// Without a game object there is no hierarchy to walk, so the table ends up with a single entry.
// This test calls the clone and awake steps separately in order to look at the table in between.
TEST_F(CloneObjectFixture, LoneComponentIsClonedAlone)
{
    Transform& other = Make("Other", nullptr, false);
    CloneTestComponent* lone = Produce<CloneTestComponent>();
    lone->m_Value = 11;
    // A reference to itself counts as inside the clone and must become a reference to the copy,
    // while m_Other leads outside and must stay.
    lone->m_Target = lone;
    lone->m_Other = &other.GetGameObject();
    lone->SetHideFlags(1);

    CloneTable table;
    Object* result = CloneObjectHierarchy(*lone, table);
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(table.size(), 1u);
    AwakeClonedObjects(table);
    CloneTestComponent& clone = *static_cast<CloneTestComponent*>(result);
    EXPECT_NE(&clone, lone);
    EXPECT_EQ(clone.GetGameObjectPtr(), nullptr);
    EXPECT_EQ(clone.m_Value, 11);
    EXPECT_EQ(clone.m_Target.GetInstanceID(), clone.GetInstanceID());
    EXPECT_EQ(clone.m_Other.GetInstanceID(), other.GetGameObject().GetInstanceID());
    EXPECT_EQ(clone.GetHideFlags(), 0);
    // Adopt registers game objects, and neither of these components has one, so both are freed
    // here.
    DestroySingleObject(&clone);
    DestroySingleObject(lone);
}

TEST_F(CloneObjectFixture, InstantiateAtPosePlacesTheRootInWorldSpace)
{
    Transform& parent = Make("Parent", nullptr, false);
    // The offset parent separates world from local placement: a clone left under Parent with (4,
    // 5, 6) as its local position would end up at x = 14 and fail the check below.
    parent.SetLocalPosition(Vector3f(10.0f, 0.0f, 0.0f));
    Transform& root = Make("Root", &parent, false);
    Object* result = InstantiateObjectAtPose(root.GetGameObject(), Vector3f(4.0f, 5.0f, 6.0f), Quaternionf::identity());
    ASSERT_NE(result, nullptr);
    Transform& clone = TransformOf(result);
    Adopt(clone);
    EXPECT_STREQ(result->GetName(), "Root(Clone)");
    ExpectNear(clone.GetPosition(), Vector3f(4.0f, 5.0f, 6.0f));
}
} // namespace

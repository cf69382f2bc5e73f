#include "Runtime/Objects/CloneObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/GameDataTestFixture.h"
#include "Runtime/Core/SanitizerBuild.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace
{
// A scene whose game objects form one chain a million deep: every walk over
// the hierarchy must be a loop, and building it must take linear time.
class DeepHierarchyScenarioTest : public SceneLoadTest<>
{
protected:
    // A million; QUELT_DEEP_HIERARCHY_DEPTH sets another depth by hand. The
    // walks run on one thread, so the sanitizer builds, many times slower,
    // check a tenth of it: still far past any depth recursion would survive.
    static int Depth()
    {
        if (const char* depth = std::getenv("QUELT_DEEP_HIERARCHY_DEPTH"))
            return std::max(2, std::atoi(depth));
#if defined(QUELT_THREAD_SANITIZER) || defined(QUELT_ADDRESS_SANITIZER)
        return 100000;
#else
        return 1000000;
#endif
    }

    void WriteChain(int depth)
    {
        GameBuilder builder;
        Quelt::GameObject& root = builder.CreateGameObject("Root");
        Quelt::GameObject* last = &root;
        for (int i = 1; i < depth; ++i)
            last = &builder.CreateGameObject("Link", last);
        builder.PlaceHierarchy(GameBuilder::SceneFileName(0).c_str(), root);
        QueltStr error;
        ASSERT_TRUE(builder.WriteFile(GameBuilder::SceneFileName(0).c_str(), m_Folder.Path().c_str(), &error))
            << error.c_str();
    }

    // The scene roots loaded now: earlier tests in this process may have
    // left roots of their own.
    static dynamic_array<Transform*> SceneRoots()
    {
        dynamic_array<Object*> transforms(kMemTempAlloc);
        Object::FindObjectsOfType(ClassID(Transform), transforms, false);
        dynamic_array<Transform*> roots(kMemTempAlloc);
        for (Object* object : transforms)
        {
            Transform* t = static_cast<Transform*>(object);
            if (t->GetParent() == nullptr && !t->IsPersistent())
                roots.push_back(t);
        }
        return roots;
    }

    // The one root that is not among those there before.
    static Transform* FindNewRoot(const dynamic_array<Transform*>& before)
    {
        Transform* found = nullptr;
        for (Transform* t : SceneRoots())
        {
            if (std::find(before.begin(), before.end(), t) != before.end())
                continue;
            if (found)
                return nullptr;
            found = t;
        }
        return found;
    }

    static Transform& Deepest(Transform& root)
    {
        Transform* t = &root;
        while (t->GetChildrenCount() > 0)
            t = &t->GetChild(0);
        return *t;
    }
};

TEST_F(DeepHierarchyScenarioTest, MillionDeepChainLoadsActivatesMovesClonesAndIsDestroyed)
{
    const int depth = Depth();
    WriteChain(depth);
    const int before = Object::GetLoadedObjectCount();
    const dynamic_array<Transform*> rootsBefore = SceneRoots();
    ASSERT_TRUE(LoadAdditive(GameBuilder::SceneFileName(0), std::chrono::minutes(10)));
    ASSERT_EQ(Object::GetLoadedObjectCount() - before, 2 * depth);

    Transform* root = FindNewRoot(rootsBefore);
    ASSERT_NE(root, nullptr) << "one new root";

    Transform& deepest = Deepest(*root);
    EXPECT_EQ(GetTransformDepth(deepest), depth - 1);
    EXPECT_TRUE(deepest.GetGameObject().IsActive());

    // Deactivating and activating the root walks the whole chain.
    root->GetGameObject().SetSelfActive(false);
    EXPECT_FALSE(deepest.GetGameObject().IsActive());
    root->GetGameObject().SetSelfActive(true);
    EXPECT_TRUE(deepest.GetGameObject().IsActive());

    // Moving the root moves the deepest link and tells every transform.
    root->SetPosition(Vector3f(1, 2, 3));
    EXPECT_EQ(deepest.GetPosition(), Vector3f(1, 2, 3));
    EXPECT_EQ(deepest.InverseTransformPoint(Vector3f(1, 2, 3)), Vector3f(0, 0, 0));
    const Matrix4x4f toLocal = deepest.GetWorldToLocalMatrix();
    EXPECT_EQ(toLocal.GetPosition(), Vector3f(-1, -2, -3));

    // Searches and descriptions walk it too.
    dynamic_array<Quelt::Component*> transforms(kMemTempAlloc);
    CollectComponentsInChildren(root->GetGameObject(), false, ClassID(Transform), transforms);
    EXPECT_EQ(transforms.size(), size_t(depth));
    EXPECT_EQ(transforms.back(), &deepest);
    EXPECT_EQ(GetHierarchyPath(&deepest).size(), 4 + size_t(depth - 1) * 5); // "Root" then "/Link" each

    Object* clone = CloneObjectAndRename(root->GetGameObject());
    ASSERT_NE(clone, nullptr);
    Transform& cloneRoot = *static_cast<Quelt::GameObject*>(clone)->QueryComponentTransform<Transform>();
    EXPECT_EQ(GetTransformDepth(Deepest(cloneRoot)), depth - 1);
    EXPECT_EQ(Object::GetLoadedObjectCount() - before, 4 * depth);

    DestroyObjectHighLevel(clone);
    DestroyObjectHighLevel(&root->GetGameObject());
    EXPECT_EQ(Object::GetLoadedObjectCount(), before);
}
} // namespace

/*
 * Checks the base scene manager through a small subclass that opens up its protected arrays. The
 * scenes are made-up addresses, so the tests can compare pointers without building a scene.
 * Covered are the handle sequence, the integration stack, the ownership of array storage, the
 * installed pointer and the dropping of dead roots. The test that installs a manager changes
 * global state and puts the former pointer back before it ends.
 */
#include "Runtime/Objects/RuntimeSceneManager.h"

#include "Runtime/Objects/Object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

namespace
{
// Gives the tests the player runtime's pushes.
class TestSceneManager : public RuntimeSceneManager
{
public:
    void AddScene(QueltScene* scene) { m_Scenes.push_back(scene); }
    void BeginIntegrate(QueltScene* scene) { m_IntegratingScenes.push_back(scene); }
    // Has no check for an empty stack, unlike EndIntegrateMainThread, so each call needs an
    // earlier push.
    void EndIntegrate() { m_IntegratingScenes.resize_uninitialized(m_IntegratingScenes.size() - 1); }
    void DontDestroyOnLoad(int32_t id) { m_DontDestroyOnLoadRoots.push_back(id); }
    // The list then points into the caller's memory, which has to outlive its use by the manager.
    void BorrowRoots(int32_t* data, size_t count) { m_DontDestroyOnLoadRoots.assign_external(data, count); }
    const dynamic_array<int32_t>& Roots() const { return m_DontDestroyOnLoadRoots; }
};

QueltScene* FakeScene(uintptr_t n)
{
    // Never dereferenced: the manager only holds the pointers.
    return reinterpret_cast<QueltScene*>(n * 16);
}

TEST(RuntimeSceneManagerTest, HandlesComeFromTheInstanceIDSequence)
{
    const int32_t first = RuntimeSceneManager::AllocateSceneHandle();
    const int32_t between = TakeNextNegativeInstanceID();
    const int32_t second = RuntimeSceneManager::AllocateSceneHandle();
    // Each draw steps the shared sequence down by two: if first were -100, between would be -102
    // and second -104. This holds only while no other thread draws IDs.
    EXPECT_EQ(between, first - 2);
    EXPECT_EQ(second, first - 4);
    EXPECT_EQ(first % 2, 0);
}

TEST(RuntimeSceneManagerTest, HandlesNeverRepeatWhenOtherThreadsDrawIDs)
{
    const int kPerThread = 20000;
    // Both vectors get their full size before the thread starts, and each thread writes to its
    // own, so the ID counter is the only thing they compete for.
    std::vector<int32_t> handles(kPerThread), ids(kPerThread);
    std::thread loader(
        [&]
        {
            for (int i = 0; i < kPerThread; ++i)
                ids[i] = TakeNextNegativeInstanceID();
        });
    for (int i = 0; i < kPerThread; ++i)
        handles[i] = RuntimeSceneManager::AllocateSceneHandle();
    // The join must come before ids is read, or the copy below would race with the loader.
    loader.join();
    std::vector<int32_t> all(handles);
    all.insert(all.end(), ids.begin(), ids.end());
    // Sorting puts equal values side by side, so one pass over neighbours finds a repeat within or
    // across the two threads.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "an ID was handed out twice";
}

TEST(RuntimeSceneManagerTest, IntegrationStackTopAndSceneList)
{
    TestSceneManager manager;
    EXPECT_EQ(manager.GetSceneIntegratingOnMainThread(), nullptr);
    manager.BeginIntegrate(FakeScene(1));
    manager.BeginIntegrate(FakeScene(2));
    EXPECT_EQ(manager.GetSceneIntegratingOnMainThread(), FakeScene(2));
    manager.EndIntegrate();
    EXPECT_EQ(manager.GetSceneIntegratingOnMainThread(), FakeScene(1));

    manager.AddScene(FakeScene(3));
    manager.AddScene(FakeScene(4));
    EXPECT_EQ(manager.GetSceneCount(), 2);
    EXPECT_EQ(&manager.GetSceneAt(1), FakeScene(4));
}

TEST(RuntimeSceneManagerTest, ClearingTheRootListReleasesItsStorage)
{
    TestSceneManager manager;
    // Clearing a list that never had storage must work too.
    manager.ClearDontDestroyOnLoadScene();
    EXPECT_EQ(manager.Roots().size(), 0u);
    manager.DontDestroyOnLoad(-12);
    manager.DontDestroyOnLoad(-14);
    manager.ClearDontDestroyOnLoadScene();
    EXPECT_EQ(manager.Roots().size(), 0u);
    EXPECT_EQ(manager.Roots().capacity(), 0u);
    EXPECT_EQ(manager.Roots().data(), nullptr);
    EXPECT_EQ(manager.Roots().get_memory_label(), kMemDynamicArray) << "the label stays";
    // The list must be able to allocate again after its storage was released.
    manager.DontDestroyOnLoad(-16);
    EXPECT_EQ(manager.Roots().size(), 1u);
}

TEST(RuntimeSceneManagerTest, StorageItDoesNotOwnIsNeverFreed)
{
    // Freeing these (on the stack) or the fake scenes would crash or be
    // reported by the sanitizer.
    int32_t borrowed[2] = {-20, -22};
    {
        // The inner scope makes the destructor run while the list still borrows the array; the
        // second manager below covers the explicit clear.
        TestSceneManager manager;
        manager.AddScene(FakeScene(5));
        manager.BeginIntegrate(FakeScene(5));
        manager.BorrowRoots(borrowed, 2);
        EXPECT_FALSE(manager.Roots().owns_data());
    }
    TestSceneManager manager;
    manager.BorrowRoots(borrowed, 2);
    manager.ClearDontDestroyOnLoadScene();
    EXPECT_EQ(manager.Roots().size(), 0u);
    // The borrowed array is still readable and unchanged after both managers let go of it.
    EXPECT_EQ(borrowed[1], -22);
}
} // namespace

namespace
{
TEST(RuntimeSceneManagerTest, BaseIntegrationBracketsAndActiveSceneFallback)
{
    TestSceneManager manager;
    EXPECT_EQ(manager.GetActiveScene(), nullptr);
    RuntimeSceneManager& base = manager;
    base.BeginIntegrateMainThread(FakeScene(7));
    EXPECT_EQ(manager.GetActiveScene(), FakeScene(7)) << "nothing active: the scene being integrated";
    base.EndIntegrateMainThread();
    // The second call meets an empty stack and exercises the check in EndIntegrateMainThread.
    base.EndIntegrateMainThread();
    EXPECT_EQ(manager.GetSceneIntegratingOnMainThread(), nullptr) << "an extra end is harmless";
    EXPECT_EQ(base.GetScene(-2), nullptr);
    EXPECT_EQ(base.GetSceneBuildIndex(*FakeScene(7)), -1);
}

TEST(RuntimeSceneManagerTest, InstalledManagerIsTheOneTheGetterAnswers)
{
    // Saved and put back so that the global pointer does not outlive the manager on this test's
    // stack.
    RuntimeSceneManager* previous = GetRuntimeSceneManagerPtr();
    TestSceneManager manager;
    SetRuntimeSceneManager(&manager);
    EXPECT_EQ(&GetRuntimeSceneManager(), &manager);
    SetRuntimeSceneManager(previous);
    EXPECT_EQ(GetRuntimeSceneManagerPtr(), previous);
}

TEST(RuntimeSceneManagerTest, BaseCollectionDropsRootsThatNoLongerExist)
{
    TestSceneManager manager;
    manager.DontDestroyOnLoad(-123456);
    // The 5 is there to show that old content of the set is cleared, not only that nothing is
    // added.
    std::set<int> out = {5};
    manager.CollectDontDestroyOnLoadObjects(out);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(manager.Roots().size(), 0u);
}
} // namespace

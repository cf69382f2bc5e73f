// The stored forms of the object model's game objects, components and
// transforms through every transfer kind.
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/RemapPPtrTransfer.h"
#include "Runtime/Objects/Transform/RectTransform.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/MemorySerialization.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/ProxyTransfer.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryRead.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryWrite.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

namespace
{
typedef dynamic_array<uint8_t> Bytes;

// One byte order paired with one kind of reader. RoundTrip writes and reads with the same `swap`,
// so a run checks that both sides agree on the order, while `tolerant` picks the reader driven by
// a type tree over the one that takes fields purely by position.
struct Way
{
    bool swap;
    bool tolerant;
    // Becomes the suffix of the generated test name, so it must be unique among the entries and
    // use only characters gtest accepts there.
    const char* name;
};

const Way kWays[] = {
    {false, false, "LittleEndianStreamed"},
    {true, false, "BigEndianStreamed"},
    {false, true, "LittleEndianTolerant"},
    {true, true, "BigEndianTolerant"},
};

// FinishWriting has to run before `bytes` is used, because ReadObject takes bytes.size() as the
// exact length of the stored object.
template <bool kSwap> void WriteObject(Object& object, Bytes& bytes)
{
    MemoryCacheWriter memory(bytes);
    StreamedBinaryWrite<kSwap> stream;
    CachedWriter& cache = stream.Init(0, BuildTargetSelection::NoTarget());
    cache.StartWriting(memory);
    object.VirtualRedirectTransfer(stream);
    cache.FinishWriting();
}

// What counts as success depends on the reader. Both kinds must stay within the buffer. A streamed
// reader must also stop exactly at its end, so one field too many or too few fails even when the
// values look right. SafeBinaryRead finds fields through the type tree, so its corruption flag is
// asked instead of its end position.
template <class Transfer> bool ReadObject(Transfer& stream, CachedReader& cache, Object& object, Bytes& bytes)
{
    MemoryCacheReader memory(bytes);
    cache.StartReading(memory, 0, bytes.size());
    object.VirtualRedirectTransfer(stream);
    const uint64_t end = cache.FinishReading();
    if (cache.IsOutOfBounds())
        return false;
    if constexpr (std::is_same_v<Transfer, SafeBinaryRead>)
        return !stream.IsCorrupted();
    else
        return end == bytes.size();
}

// Both objects must be of the same class, because the tree that describes the source's bytes is
// built from the destination.
bool RoundTrip(const Way& way, Object& source, Object& destination)
{
    Bytes bytes(kMemTempAlloc);
    if (way.swap)
        WriteObject<true>(source, bytes);
    else
        WriteObject<false>(source, bytes);
    if (way.tolerant)
    {
        // The reader works from tree.Root(), so the tree has to stay alive until ReadObject
        // returns.
        TypeTree tree;
        BuildObjectTypeTree(destination, tree, 0);
        SafeBinaryRead safe;
        CachedReader& cache = safe.Init(tree.Root(), 0, int64_t(bytes.size()), way.swap ? uint32_t(kSwapEndianess) : 0u,
                                        destination.GetMemoryLabel());
        return ReadObject(safe, cache, destination, bytes);
    }
    if (way.swap)
    {
        StreamedBinaryRead<true> stream;
        CachedReader& cache = stream.Init(0);
        return ReadObject(stream, cache, destination, bytes);
    }
    StreamedBinaryRead<false> stream;
    CachedReader& cache = stream.Init(0);
    return ReadObject(stream, cache, destination, bytes);
}

// Returns each ID unchanged, so a visit notes the references without redirecting them and the
// fixture's links stay usable for the next step.
class RecordingMapper final : public GenerateIDFunctor
{
public:
    int32_t MapInstanceID(int32_t oldInstanceID, uint32_t metaFlags) override
    {
        calls.push_back(std::make_pair(oldInstanceID, metaFlags));
        return oldInstanceID;
    }
    // Kept in visiting order with repeats; tests compare the whole vector, so an extra, missing or
    // reordered visit fails.
    std::vector<std::pair<int32_t, uint32_t>> calls;
};

// A root game object "Root" with a transform and a child "Child" under it,
// plus loose objects that tests read into. Links are cut before anything is
// destroyed, so that no destroyed object is still named.
class EngineObjectTransferTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelForTests();
        m_Root = &MakeGameObject("Root");
        m_RootTransform = &AddTransform(*m_Root);
        m_Child = &MakeGameObject("Child");
        m_ChildTransform = &AddTransform(*m_Child);
        m_ChildTransform->SetParent(m_RootTransform, Transform::kSetParentNoMessages);
        // The three values differ and are exact in binary floating point, which lets tests compare
        // with EXPECT_EQ and notice swapped axes.
        m_ChildTransform->SetLocalPosition(Vector3f(1.0f, -2.5f, 3.25f));
        m_Root->SetLayer(5);
        m_Root->SetTag(7);
    }
    void TearDown() override
    {
        // Both lists are unlinked before the first destruction, since a loose object that was read
        // from an owned one names that object's parent, children, components or game object.
        for (Object* object : m_Loose)
            Unlink(*object);
        for (Object* object : m_Owned)
            Unlink(*object);
        for (Object* object : m_Loose)
            DestroySingleObject(object);
        // Newest first, so a transform goes before the game object it was added to: child
        // transform, child, root transform, root.
        for (auto it = m_Owned.rbegin(); it != m_Owned.rend(); ++it)
            DestroySingleObject(*it);
    }
    // The branches are not exclusive: a Transform is also a component and takes the first and the
    // last. Only this object's side of a link is cut, so a link is fully gone once both its ends
    // have been passed in.
    static void Unlink(Object& object)
    {
        if (Transform* t = dynamic_cast<Transform*>(&object))
        {
            t->GetChildrenInternal().clear();
            t->GetParentPtrInternal() = nullptr;
            Transform::UnlinkFromSceneRoots(*t);
        }
        if (Quelt::GameObject* go = dynamic_cast<Quelt::GameObject*>(&object))
            go->GetComponentContainerInternal().clear();
        if (Quelt::Component* c = dynamic_cast<Quelt::Component*>(&object))
            c->SetGameObjectInternal(nullptr);
    }
    // The class ID comes from T itself, which is what makes the static_cast valid. The list the
    // object is entered in decides when TearDown destroys it.
    template <class T> T* Produce(std::vector<Object*>& list)
    {
        T* object = static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        object->Reset();
        list.push_back(object);
        return object;
    }
    Quelt::GameObject& MakeGameObject(const char* name)
    {
        Quelt::GameObject& go = *Produce<Quelt::GameObject>(m_Owned);
        go.SetName(name);
        go.AwakeFromLoad(kAwakeCreatedFromCode);
        return go;
    }
    Transform& AddTransform(Quelt::GameObject& go)
    {
        Transform* t = Produce<Transform>(m_Owned);
        go.AddComponentInternal(t);
        return *t;
    }
    // The object gets no AwakeFromLoad, component or parent here, so the links a test finds on it
    // afterwards came from the read.
    template <class T> T& Loose() { return *Produce<T>(m_Loose); }

    Quelt::GameObject* m_Root = nullptr;
    Quelt::GameObject* m_Child = nullptr;
    Transform* m_RootTransform = nullptr;
    Transform* m_ChildTransform = nullptr;
    std::vector<Object*> m_Owned;
    std::vector<Object*> m_Loose;
};

// Tests declared on this class run once per Way; those on the base fixture run a single time.
class EngineObjectRoundTrip : public EngineObjectTransferTest, public ::testing::WithParamInterface<Way>
{
};

TEST_P(EngineObjectRoundTrip, GameObjectComesBackWithItsComponentList)
{
    // Source and destination start with opposite active flags. A read that skipped the field would
    // leave the destination's true in place and fail the check below.
    m_Root->SetActiveBitInternal(false);
    Quelt::GameObject& back = Loose<Quelt::GameObject>();
    back.SetActiveBitInternal(true);
    ASSERT_TRUE(RoundTrip(GetParam(), *m_Root, back));
    EXPECT_STREQ(back.GetName(), "Root");
    EXPECT_EQ(back.GetLayer(), 5u);
    EXPECT_EQ(back.GetTag(), 7u);
    EXPECT_FALSE(back.IsSelfActive());
    ASSERT_EQ(back.GetComponentCount(), 1);
    EXPECT_EQ(back.GetComponentClassIDAtIndex(0), int(ClassID(Transform)));
    // The address is that of the original, so the stored reference resolves to the live transform
    // and not to a copy. `back` now lists a component that m_Root lists too, so Unlink must empty
    // both containers.
    EXPECT_EQ(back.GetComponentPtrAtIndex(0), m_RootTransform);
}

TEST_P(EngineObjectRoundTrip, TransformComesBackWithPoseAndLinks)
{
    m_ChildTransform->SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
    Transform& back = Loose<Transform>();
    ASSERT_TRUE(RoundTrip(GetParam(), *m_ChildTransform, back));
    EXPECT_EQ(back.GetLocalPosition().x, 1.0f);
    EXPECT_EQ(back.GetLocalPosition().z, 3.25f);
    EXPECT_EQ(back.GetLocalScale().y, 2.0f);
    EXPECT_EQ(back.GetLocalRotation().w, m_ChildTransform->GetLocalRotation().w);
    EXPECT_EQ(back.GetInternalTransformType(), m_ChildTransform->GetInternalTransformType());
    EXPECT_EQ(back.GetParent(), m_RootTransform);
    EXPECT_EQ(&back.GetGameObject(), m_Child);

    // The root covers the cases the child cannot: a filled child list and a null parent.
    Transform& rootBack = Loose<Transform>();
    ASSERT_TRUE(RoundTrip(GetParam(), *m_RootTransform, rootBack));
    // Still one, although the first `back` names the same parent by now: reading a parent link
    // does not enter the reading object in that parent's child list.
    ASSERT_EQ(rootBack.GetChildrenCount(), 1);
    EXPECT_EQ(&rootBack.GetChild(0), m_ChildTransform);
    EXPECT_EQ(rootBack.GetParent(), nullptr);
}

TEST_P(EngineObjectRoundTrip, RectTransformComesBackWithItsLayout)
{
    Quelt::GameObject& go = MakeGameObject("Panel");
    RectTransform* rect = Produce<RectTransform>(m_Owned);
    go.AddComponentInternal(rect);
    // Each pair set here has unequal x and y, so a transfer that swapped the two components would
    // fail.
    rect->SetAnchorMin(Vector2f(0.25f, 0.0f));
    rect->SetAnchorMax(Vector2f(0.75f, 1.0f));
    rect->SetSizeDelta(Vector2f(-10.0f, 32.5f));
    rect->SetPivot(Vector2f(0.0f, 1.0f));
    rect->SetAnchoredPosition(Vector2f(4.0f, -8.0f));

    RectTransform& back = Loose<RectTransform>();
    ASSERT_TRUE(RoundTrip(GetParam(), *rect, back));
    EXPECT_EQ(back.GetAnchorMin(), Vector2f(0.25f, 0.0f));
    EXPECT_EQ(back.GetAnchorMax(), Vector2f(0.75f, 1.0f));
    EXPECT_EQ(back.GetSizeDelta(), Vector2f(-10.0f, 32.5f));
    EXPECT_EQ(back.GetPivot(), Vector2f(0.0f, 1.0f));
    EXPECT_EQ(back.GetAnchoredPosition(), Vector2f(4.0f, -8.0f));
    EXPECT_EQ(&back.GetGameObject(), &go);
}

// Yields names such as
// AllWays/EngineObjectRoundTrip.TransformComesBackWithPoseAndLinks/BigEndianTolerant, where gtest
// would otherwise print the index 3.
INSTANTIATE_TEST_SUITE_P(AllWays, EngineObjectRoundTrip, ::testing::ValuesIn(kWays),
                         [](const ::testing::TestParamInfo<Way>& info) { return std::string(info.param.name); });

// Bytes laid out by hand as the alignment contract stores them: the 16-bit
// tag and the active flag are each padded to 4, so a file of any writer that
// keeps the contract reads back without a type tree.
TEST_F(EngineObjectTransferTest, GameObjectStoredByTheContractReadsBackWithoutATypeTree)
{
    // The total is 24 bytes: 4 for the count, 4 for the layer, 8 for the name, 4 for the tag and 4
    // for the flag. The name is its length, 4, and four characters, so it ends on a multiple of 4
    // without padding.
    const uint8_t stored[] = {
        0, 0, 0, 0,                     // m_Component: no entries
        5, 0, 0, 0,                     // m_Layer
        4, 0, 0, 0, 'H', 'e', 'r', 'o', // m_Name
        7, 0, 0, 0,                     // m_Tag, aligned
        1, 0, 0, 0,                     // m_IsActive, aligned
    };
    Bytes bytes(kMemTempAlloc);
    bytes.assign(stored, stored + sizeof(stored));
    Quelt::GameObject& back = Loose<Quelt::GameObject>();
    StreamedBinaryRead<false> stream;
    CachedReader& cache = stream.Init(0);
    // With no tree to go by, a wrong width or missing padding would shift the fields after it and
    // move the end away from 24, which ReadObject rejects.
    ASSERT_TRUE(ReadObject(stream, cache, back, bytes));
    EXPECT_EQ(back.GetLayer(), 5u);
    EXPECT_STREQ(back.GetName(), "Hero");
    EXPECT_EQ(back.GetTag(), 7u);
    EXPECT_TRUE(back.IsSelfActive());

    // Writing the object back must give the same 24 bytes, so the padding has to come out as zeros
    // too.
    Bytes written(kMemTempAlloc);
    WriteObject<false>(back, written);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()),
              std::vector<uint8_t>(stored, stored + sizeof(stored)));
}

TEST_F(EngineObjectTransferTest, PersistentGameObjectsStoredAtVersionThreeReadAsActive)
{
    m_Root->SetActiveBitInternal(false);
    Bytes bytes(kMemTempAlloc);
    WriteObject<false>(*m_Root, bytes);
    // The stored flag is false in both rounds. The non-persistent object keeps that false, while
    // the persistent one must come back active, so the expected value equals `persistent`.
    for (bool persistent : {false, true})
    {
        Quelt::GameObject& back = Loose<Quelt::GameObject>();
        // Set before the read, because the outcome of the read depends on it.
        back.SetIsPersistent(persistent);
        TypeTree tree;
        BuildObjectTypeTree(back, tree, 0);
        // Guards the patch that follows: if the class moves on from version 4, the test stops here
        // instead of quietly testing another step.
        ASSERT_EQ(tree.GetNode(tree.Root()).m_Version, 4);
        // Only the version in the tree is lowered; the bytes keep the current layout. This needs
        // the tolerant reader, as the streamed one is given no tree to take a version from.
        tree.GetNode(tree.Root()).m_Version = 3;
        SafeBinaryRead safe;
        CachedReader& cache = safe.Init(tree.Root(), 0, int64_t(bytes.size()), 0, back.GetMemoryLabel());
        ASSERT_TRUE(ReadObject(safe, cache, back, bytes));
        EXPECT_EQ(back.IsSelfActive(), persistent);
        back.SetIsPersistent(false);
    }
}

TEST_F(EngineObjectTransferTest, CopyTakesThePoseAndKeepsTheDestinationsLinks)
{
    Quelt::GameObject& other = MakeGameObject("Other");
    Transform& otherTransform = AddTransform(other);
    LogCapture log;
    // The source has a parent and the destination has none, so a copied link would show up as a
    // non-null parent below.
    CopyObjectBySerialization(*m_ChildTransform, otherTransform);
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_EQ(otherTransform.GetLocalPosition().y, -2.5f);
    EXPECT_EQ(otherTransform.GetParent(), nullptr);
    EXPECT_EQ(&otherTransform.GetGameObject(), &other);

    // Name and layer are overwritten, but the component list stays the destination's own. Had it
    // been copied, index 0 would name m_RootTransform.
    CopyObjectBySerialization(*m_Root, other);
    EXPECT_STREQ(other.GetName(), "Root");
    EXPECT_EQ(other.GetLayer(), 5u);
    ASSERT_EQ(other.GetComponentCount(), 1);
    EXPECT_EQ(other.GetComponentPtrAtIndex(0), &otherTransform);
}

TEST_F(EngineObjectTransferTest, RemapperSeesHierarchyLinksWithTheirFlags)
{
    RecordingMapper mapper;
    RemapPPtrTransfer transfer(0, false);
    transfer.SetGenerateIDFunctor(&mapper);
    m_ChildTransform->VirtualRedirectTransfer(transfer);
    // The game object is visited before the parent, and the child list adds no call because this
    // transform has no children. The two flag values differ only in 0x40.
    const std::vector<std::pair<int32_t, uint32_t>> transformRefs = {
        {m_Child->GetInstanceID(), 0x10041},
        {m_RootTransform->GetInstanceID(), 0x10001},
    };
    EXPECT_EQ(mapper.calls, transformRefs);

    mapper.calls.clear();
    m_Root->VirtualRedirectTransfer(transfer);
    const std::vector<std::pair<int32_t, uint32_t>> gameObjectRefs = {{m_RootTransform->GetInstanceID(), 0x10041}};
    EXPECT_EQ(mapper.calls, gameObjectRefs);

    // Under the cloning flag the hierarchy links are not visited.
    mapper.calls.clear();
    RemapPPtrTransfer cloning(kIsCloningObject, true);
    cloning.SetGenerateIDFunctor(&mapper);
    m_ChildTransform->VirtualRedirectTransfer(cloning);
    m_Root->VirtualRedirectTransfer(cloning);
    // The calls are not cleared between the two transfers, so this one check covers both objects.
    EXPECT_TRUE(mapper.calls.empty());
}

TEST_F(EngineObjectTransferTest, StrongDependenciesOfARootGatherTheWholeHierarchy)
{
    std::set<int32_t> ids;
    CollectStrongDependencies(*m_Root, ids);
    // The child is reached step by step: the root's component list gives its transform, that gives
    // the child transform, and that gives the child game object. The starting object is part of
    // the result.
    const std::set<int32_t> expected = {m_Root->GetInstanceID(), m_RootTransform->GetInstanceID(),
                                        m_Child->GetInstanceID(), m_ChildTransform->GetInstanceID()};
    EXPECT_EQ(ids, expected);

    // The parent link is weak: from the child only the child's side.
    std::set<int32_t> fromChild;
    CollectStrongDependencies(*m_Child, fromChild);
    const std::set<int32_t> childSide = {m_Child->GetInstanceID(), m_ChildTransform->GetInstanceID()};
    EXPECT_EQ(fromChild, childSide);
}
} // namespace

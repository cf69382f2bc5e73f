/*
 * Checks tag searches, tag names, component collections, descriptions, paths and broadcasts on
 * small hierarchies built through the transform fixture. Most results are turned into strings
 * first, so that content and order are compared together. The suite set-up registers a pause
 * handler for TransformRecorder; a broadcast runs it, and it appends the receiver and the value to
 * a shared list that the broadcast test compares. The tag name test stands outside the fixture and
 * builds no objects.
 */
#include "Runtime/Objects/GameObjectUtility.h"

#include "Runtime/Objects/ObjectTestClasses.h"
#include "Runtime/Objects/Transform/TransformTestFixture.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> gReceived;

// The cast holds only because the handler is registered for TransformRecorder, which is a
// component. A pause with value 1 received on Root is recorded as "Root 1".
void OnPause(Object* receiver, int, MessageData& data)
{
    gReceived.push_back(std::string(static_cast<Quelt::Component*>(receiver)->GetGameObject().GetName()) + " " +
                        std::to_string(data.GetInt()));
}

std::vector<std::string> Names(const dynamic_array<Quelt::GameObject*>& objects)
{
    std::vector<std::string> out;
    for (Quelt::GameObject* go : objects)
        out.push_back(go->GetName());
    return out;
}

// Owner and class together, as in "A:Transform", because two components of one game object would
// look the same by owner alone.
std::vector<std::string> OwnerNames(const dynamic_array<Quelt::Component*>& components)
{
    std::vector<std::string> out;
    for (Quelt::Component* c : components)
        out.push_back(std::string(c->GetGameObject().GetName()) + ":" + c->GetClassName());
    return out;
}

class GameObjectUtilityTest : public TransformFixture
{
protected:
    static void SetUpTestSuite()
    {
        EnsureObjectModelForTests();
        Quelt::GameObject::InitializeClass();
        Quelt::GameObject::InitializeMessageIdentifiers();
        // Registered after the identifiers exist and before InitializeMessageHandlers, so the
        // handler is already in place when that call runs.
        Quelt::GameObject::RegisterMessageHandler(TransformRecorder::GetClassIDStatic(), kPlayerPause, &OnPause,
                                                  kMessageParameterBool);
        Quelt::GameObject::InitializeMessageHandlers();
    }

    void SetUp() override
    {
        TransformFixture::SetUp();
        // Cleared after the base set-up, so anything recorded while that ran is dropped as well.
        gReceived.clear();
    }

    // Make gives each object a Transform and a TransformRecorder, and the lists and counts below
    // rely on that pair. A null parent makes a root; tag 0 leaves the tag as Make set it. Other
    // tags are assigned after creation, so the searches also depend on SetTag making an existing
    // object findable.
    Quelt::GameObject& MakeGO(const char* name, Quelt::GameObject* parent = nullptr, uint32_t tag = 0)
    {
        Transform* parentTransform = parent ? parent->QueryComponentTransform<Transform>() : nullptr;
        Quelt::GameObject& go = Make(name, parentTransform).GetGameObject();
        if (tag != 0)
            go.SetTag(tag);
        return go;
    }
};

// Nearby values serve as tags that must not match: 18 for objects outside the search, 22 for a tag
// that no object carries.
const uint32_t kTag = 17;

TEST_F(GameObjectUtilityTest, TagSearchesFindActiveObjectsOldestLinkedFirst)
{
    Quelt::GameObject& a = MakeGO("A", nullptr, kTag);
    Quelt::GameObject& b = MakeGO("B", nullptr, kTag);
    MakeGO("Other", nullptr, kTag + 1);
    Quelt::GameObject& c = MakeGO("C", nullptr, kTag);
    Quelt::GameObject& parent = MakeGO("Parent");
    MakeGO("UnderInactive", &parent, kTag);

    struct Case
    {
        const char* what;
        std::function<void()> change;
        std::vector<std::string> expected;
    };
    // The changes add up: each case starts from the state the one before it left, so the cases
    // can't be reordered or run alone. B, for example, goes inactive in the third and stays out
    // until the last.
    const Case cases[] = {
        {"creation order", [] {}, {"A", "B", "C", "UnderInactive"}},
        {"inactive parent hides child", [&] { parent.SetSelfActive(false); }, {"A", "B", "C"}},
        {"inactive self", [&] { b.SetSelfActive(false); }, {"A", "C"}},
        {"reactivated goes last",
         [&]
         {
             // A was created first, but switching it off and on links it again behind C. B is
             // still inactive, which leaves C, A.
             a.SetSelfActive(false);
             a.SetSelfActive(true);
         },
         {"C", "A"}},
        {"retagged leaves", [&] { c.SetTag(kTag + 1); }, {"A"}},
        {"reactivated after", [&] { b.SetSelfActive(true); }, {"A", "B"}},
    };
    for (const Case& test : cases)
    {
        test.change();
        dynamic_array<Quelt::GameObject*> found(kMemTempAlloc);
        Quelt::FindGameObjectsWithTag(kTag, found);
        EXPECT_EQ(test.expected, Names(found)) << test.what;
        Quelt::GameObject* first = Quelt::FindGameObjectWithTag(kTag);
        // Stops the test here on null, since the next check reads the object's name.
        ASSERT_NE(nullptr, first) << test.what;
        EXPECT_EQ(test.expected.front(), first->GetName()) << test.what;
    }
}

TEST_F(GameObjectUtilityTest, UntaggedAndUnknownTagsAreNeverFound)
{
    MakeGO("Untagged");
    dynamic_array<Quelt::GameObject*> found(kMemTempAlloc);
    Quelt::FindGameObjectsWithTag(0, found);
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(nullptr, Quelt::FindGameObjectWithTag(0));
    EXPECT_EQ(nullptr, Quelt::FindGameObjectWithTag(kTag + 5));
    // No camera component anywhere: no main camera even with the tag.
    MakeGO("Camera", nullptr, 5);
    EXPECT_EQ(nullptr, Quelt::FindMainCamera());
}

TEST(GameObjectUtilityTagNames, ResolvesThroughTheInstalledLookup)
{
    // This lookup builds a std::string from the name, which a null pointer does not allow. The
    // null case therefore also relies on the name being checked before the lookup is called.
    Quelt::SetTagNameLookup([](const char* name) { return std::string(name) == "Player" ? 6 : -1; });
    struct Case
    {
        const char* name;
        int tag;
        const char* error;
    };
    const Case cases[] = {
        {"Player", 6, ""},
        {nullptr, -1, "Tag: tag name is null."},
        {"Enemy", -1, "Tag: Enemy is not defined."},
    };
    for (const Case& c : cases)
    {
        QueltStr error;
        EXPECT_EQ(c.tag, Quelt::TagNameToTagForScripts(c.name, error));
        EXPECT_STREQ(c.error, error.c_str());
    }
    // The lookup is global, so clearing it keeps it from reaching later tests. It also sets up the
    // last case: "Player", resolved to 6 above, must now be unknown.
    Quelt::SetTagNameLookup(nullptr);
    QueltStr error;
    EXPECT_EQ(-1, Quelt::TagNameToTagForScripts("Player", error));
    EXPECT_STREQ("Tag: Player is not defined.", error.c_str());
}

TEST_F(GameObjectUtilityTest, ComponentCollectionsFollowHierarchyAndActiveState)
{
    Quelt::GameObject& root = MakeGO("Root");
    Quelt::GameObject& a = MakeGO("A", &root);
    MakeGO("A1", &a);
    Quelt::GameObject& b = MakeGO("B", &root);
    MakeGO("B1", &b);
    // B1 keeps its own active flag and is inactive only through B. The active-only search must
    // still drop both, so it is the state in the hierarchy that counts.
    b.SetSelfActive(false);
    const int recorder = TransformRecorder::GetClassIDStatic();

    dynamic_array<Quelt::Component*> out(kMemTempAlloc);
    Quelt::CollectComponentsInHierarchy(root, recorder, out);
    EXPECT_EQ((std::vector<std::string>{"Root:TransformRecorder", "A:TransformRecorder", "A1:TransformRecorder",
                                        "B:TransformRecorder", "B1:TransformRecorder"}),
              OwnerNames(out));

    out.clear_dealloc();
    Quelt::CollectComponentsInChildren(root, false, recorder, out);
    EXPECT_EQ((std::vector<std::string>{"Root:TransformRecorder", "A:TransformRecorder", "A1:TransformRecorder"}),
              OwnerNames(out));

    // An inactive start still visits the children, each deciding for itself.
    out.clear_dealloc();
    root.SetSelfActive(false);
    Quelt::CollectComponentsInChildren(root, true, ClassID(Component), out);
    // Five game objects with a Transform and a TransformRecorder each make 10; the base class
    // matches both.
    EXPECT_EQ(10u, out.size());
    out.clear_dealloc();
    Quelt::CollectComponentsInChildren(root, false, recorder, out);
    EXPECT_TRUE(out.empty());

    out.clear_dealloc();
    Quelt::CollectComponentsDerivedFrom(a, ClassID(Component), out);
    EXPECT_EQ((std::vector<std::string>{"A:Transform", "A:TransformRecorder"}), OwnerNames(out));
}

TEST_F(GameObjectUtilityTest, ExactTypeInParentsWalksUpToTheRoot)
{
    Quelt::GameObject& root = MakeGO("Root");
    Quelt::GameObject& mid = MakeGO("Mid", &root);
    Quelt::GameObject& leaf = MakeGO("Leaf", &mid);
    Quelt::Component* midRecorder = mid.QueryComponentExactTypeImplementation(TransformRecorder::GetClassIDStatic());
    // Without a recorder of its own, Leaf can't answer the search. Mid and Root both still have
    // one, and the nearer must win.
    Quelt::GameObject::RemoveComponentFromGameObjectInternal(
        *leaf.QueryComponentExactTypeImplementation(TransformRecorder::GetClassIDStatic()));

    EXPECT_EQ(midRecorder, Quelt::QueryComponentExactTypeInParents(leaf, TransformRecorder::GetClassIDStatic()));
    // Exact type: the base class matches nothing.
    EXPECT_EQ(nullptr, Quelt::QueryComponentExactTypeInParents(leaf, ClassID(Component)));
    EXPECT_EQ(root.QueryComponentImplementation(ClassID(Transform)),
              Quelt::QueryComponentByClassOrScript(root, ClassID(Transform), nullptr));
    EXPECT_EQ(nullptr, Quelt::QueryComponentByClassOrScript(root, kClassID_MonoBehaviour, nullptr));
}

TEST_F(GameObjectUtilityTest, DescriptionsAndPaths)
{
    Quelt::GameObject& body = MakeGO("Body");
    Quelt::GameObject& arm = MakeGO("Arm", &body);
    Quelt::GameObject& hand = MakeGO("Hand", &arm);
    Transform& handTransform = *hand.QueryComponentTransform<Transform>();

    TestNamedObject* asset = Produce<TestNamedObject>();
    asset->SetName("Rock");

    struct Case
    {
        const Object* object;
        const char* path;
        const char* message;
        const char* description;
    };
    // A component is described by its game object's name and its own class. The asset has a name
    // but no place in a hierarchy, so its path and message are empty.
    const Case cases[] = {
        {&hand, "Body/Arm/Hand", "Scene hierarchy path \"Body/Arm/Hand\"", "Hand (QueltEngine.GameObject)"},
        {&handTransform, "Body/Arm/Hand", "Scene hierarchy path \"Body/Arm/Hand\"", "Hand (QueltEngine.Transform)"},
        {&body, "Body", "Scene hierarchy path \"Body\"", "Body (QueltEngine.GameObject)"},
        {asset, "", "", "Rock (QueltEngine.TestNamedObject)"},
        {nullptr, "", "", "null"},
    };
    for (const Case& c : cases)
    {
        EXPECT_STREQ(c.path, Quelt::GetHierarchyPath(c.object).c_str());
        EXPECT_STREQ(c.message, Quelt::GetHierarchyPathMessage(c.object).c_str());
        EXPECT_STREQ(c.description, Quelt::GetObjectDescription(c.object).c_str());
    }
    EXPECT_STREQ("Transform", Quelt::GetComponentDescription(handTransform).c_str());
    EXPECT_EQ(nullptr, Quelt::AsScriptBehaviour(&handTransform));
    DestroySingleObject(asset);
}

TEST_F(GameObjectUtilityTest, PathOfGameObjectWithoutTransformIsEmpty)
{
    // Produced directly instead of through MakeGO, so no Transform is added and there is no chain
    // of parents to build a path from.
    Quelt::GameObject& go = *Produce<Quelt::GameObject>();
    go.Reset();
    go.SetName("Loose");
    EXPECT_STREQ("", Quelt::GetHierarchyPath(&go).c_str());
    EXPECT_STREQ("", Quelt::GetHierarchyPathMessage(&go).c_str());
    DestroySingleObject(&go);
}

TEST_F(GameObjectUtilityTest, BroadcastReachesEveryComponentOfActiveGameObjectsOnly)
{
    Quelt::GameObject& root = MakeGO("Root");
    Quelt::GameObject& child = MakeGO("Child", &root);
    // A second recorder on Child is why "Child 1" is expected twice: each component receives the
    // message, not each game object once.
    child.AddComponentInternal(Produce<TransformRecorder>());
    Quelt::GameObject& off = MakeGO("Off", &root);
    // Active by its own flag but under an inactive parent, so it must receive nothing.
    MakeGO("UnderOff", &off);
    off.SetSelfActive(false);
    MakeGO("Other");

    MessageData data;
    data.SetInt(1, kMessageParameterBool);
    Quelt::BroadcastMessageToActiveGameObjects(kPlayerPause, data);
    // Sorting keeps the visiting order out of the comparison, while duplicates still count.
    std::sort(gReceived.begin(), gReceived.end());
    EXPECT_EQ((std::vector<std::string>{"Child 1", "Child 1", "Other 1", "Root 1"}), gReceived);
}

} // namespace

/*
 * Checks that links stay consistent from both sides while lists are linked, cleared and messaged.
 * The test object owns one list and one node, and its message handler records the receiver's label
 * and then runs an optional callback, which lets a test change the lists in the middle of a
 * delivery. ExpectConsistent then follows each entry to its partner and back. The fixture
 * registers the class and handler before making objects, and destroys the objects before it cleans
 * up the handlers.
 */
#include "Runtime/Objects/Transform/UserList.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
// An asset-like object that both provides and uses: its list and a node.
class UserListTestObject : public EditorExtension
{
    // The same class ID, 304, is used to register the class, attach the handler and produce
    // objects, so all of these must change together.
    QUELT_DECLARE_OBJECT_CLASS(UserListTestObject, EditorExtension, ClassIDType(304), "UserListTestObject")
public:
    UserListTestObject(MemLabelIdentifier label, ObjectCreationMode mode)
        : EditorExtension(label, mode), users(this), node(this)
    {
    }
    ~UserListTestObject() override
    {
        // The list and node destructors do not unlink anything. Without these two calls, other
        // objects would keep entries that point into freed memory.
        users.Clear();
        node.Unlink();
    }
    UserList users;
    UserListNode node;
    std::string label;
    std::function<void()> onMessage;
};

// Global because the handler is a plain function with no access to the fixture. Tests clear it
// before the delivery they want to check.
std::vector<std::string> gDelivered;
void OnDidModifyAvatar(Object* receiver, int, MessageData&)
{
    auto& object = *static_cast<UserListTestObject*>(receiver);
    // Recorded before the callback runs, so the order shows who was reached, whatever the callback
    // then does to the lists.
    gDelivered.push_back(object.label);
    if (object.onMessage)
        object.onMessage();
}

// Every link seen from both sides agrees.
void ExpectConsistent(const UserList& list)
{
    for (size_t i = 0; i < list.GetSize(); ++i)
    {
        const UserListBase::Entry& entry = list.GetEntry(i);
        if (entry.indexInOther < 0)
        {
            const auto* node = static_cast<const UserListNode*>(entry.other);
            EXPECT_EQ(node->GetList(), &list);
            EXPECT_EQ(node->GetIndex(), int32_t(i));
        }
        else
        {
            const auto* other = static_cast<const UserList*>(entry.other);
            // An assertion that stops here, since the next line would otherwise read past the end
            // of the other list.
            ASSERT_LT(size_t(entry.indexInOther), other->GetSize());
            const UserListBase::Entry& back = other->GetEntry(entry.indexInOther);
            EXPECT_EQ(back.other, &list);
            EXPECT_EQ(back.indexInOther, int32_t(i));
        }
    }
}

class UserListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelForTests();
        // SetUp runs for each test, but the class is registered once per process.
        static bool registered = false;
        if (!registered)
        {
            registered = true;
            RegisterInitializeClassCallback(ClassIDType(304), &UserListTestObject::RegisterClass, nullptr, nullptr,
                                            nullptr);
        }
        Object::InitializeAllClasses();
        Quelt::InitializeMessageIdentifiers();
        Quelt::RegisterMessageHandler(304, kDidModifyAvatar, OnDidModifyAvatar, 0);
        Quelt::InitializeMessageHandlers();
        gDelivered.clear();
    }
    void TearDown() override
    {
        // Newest first. Each destructor removes its own links, so the objects still alive hold no
        // entry for one already destroyed.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroySingleObject(*it);
        Quelt::CleanupMessageHandlers();
    }
    UserListTestObject& Make(const char* label)
    {
        auto* object = static_cast<UserListTestObject*>(
            Object::Produce(ClassIDType(304), 0, kMemBaseObject, kCreateObjectDefault));
        object->label = label;
        m_Objects.push_back(object);
        return *object;
    }
    std::vector<Object*> m_Objects;
};
} // namespace

TEST_F(UserListTest, TwoWayLinkAndNodeLink)
{
    UserListTestObject& provider = Make("provider");
    UserListTestObject& a = Make("a");
    UserListTestObject& b = Make("b");
    provider.users.AddUser(a.users);
    provider.users.AddUser(b.node);
    ASSERT_EQ(provider.users.GetSize(), 2u);
    EXPECT_EQ(a.users.GetSize(), 1u);
    EXPECT_EQ(provider.users.GetEntry(0).indexInOther, 0);
    // A node has no entry array to index, so -1 marks it, and the node itself remembers that it
    // sits in slot 1.
    EXPECT_EQ(provider.users.GetEntry(1).indexInOther, -1);
    EXPECT_EQ(b.node.GetIndex(), 1);
    ExpectConsistent(provider.users);
    ExpectConsistent(a.users);
    EXPECT_EQ(provider.users.GetEntry(0).other->GetTarget(), &a);
}

TEST_F(UserListTest, SendMessageWalksLastToFirstAndSurvivesRemovals)
{
    struct Case
    {
        const char* name;
        // Which dependent acts, and what it does to the lists.
        std::function<void(UserListTestObject& provider, std::vector<UserListTestObject*>& deps)> arrange;
        std::vector<std::string> delivered;
        size_t remaining;
    };
    // The dependents a, b and c start in slots 0, 1 and 2, so an undisturbed walk delivers c, b,
    // a. When b clears its list, c moves into slot 1, which has already been visited, and the walk
    // goes on to a. When c clears a's list, c itself moves into slot 0 and is reached a second
    // time, while a is never reached.
    const Case cases[] = {
        {"nothing removed", [](auto&, auto&) {}, {"c", "b", "a"}, 3},
        {"middle clears its own list",
         [](auto&, auto& d) { d[1]->onMessage = [x = d[1]] { x->users.Clear(); }; },
         {"c", "b", "a"},
         2},
        {"last clears its own list",
         [](auto&, auto& d) { d[2]->onMessage = [x = d[2]] { x->users.Clear(); }; },
         {"c", "b", "a"},
         2},
        {"last clears the first dependent's list: moved into slot 0, delivered again there",
         [](auto&, auto& d)
         {
             d[2]->onMessage = [x = d[0], self = d[2]]
             {
                 x->users.Clear();
                 self->onMessage = {};
             };
         },
         {"c", "b", "c"},
         2},
        {"first clears everything of the provider",
         [](auto& p, auto& d) { d[0]->onMessage = [&p] { p.users.Clear(); }; },
         {"c", "b", "a"},
         0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        UserListTestObject& provider = Make("provider");
        // New objects for each case, since callbacks and links left by the previous case would
        // change the result. The old ones stay alive until TearDown.
        std::vector<UserListTestObject*> deps = {&Make("a"), &Make("b"), &Make("c")};
        for (UserListTestObject* dep : deps)
            provider.users.AddUser(dep->users);
        c.arrange(provider, deps);
        gDelivered.clear();
        provider.users.SendMessage(kDidModifyAvatar);
        EXPECT_EQ(gDelivered, c.delivered);
        EXPECT_EQ(provider.users.GetSize(), c.remaining);
        // Checked from the provider and then from each dependent, because a stale half-link may be
        // visible from one side only.
        ExpectConsistent(provider.users);
        for (UserListTestObject* dep : deps)
            ExpectConsistent(dep->users);
    }
}

TEST_F(UserListTest, SendMessageOnEmptyListDoesNothing)
{
    UserListTestObject& provider = Make("provider");
    // The walk starts at index -1 and ends before any handler is called.
    provider.users.SendMessage(kDidModifyAvatar);
    EXPECT_TRUE(gDelivered.empty());
}

TEST_F(UserListTest, AddingALinkedNodeMovesIt)
{
    UserListTestObject& first = Make("first");
    UserListTestObject& second = Make("second");
    UserListTestObject& user = Make("user");
    UserListTestObject& other = Make("other");
    first.users.AddUser(user.node);
    first.users.AddUser(other.node);
    // The node leaves slot 0 of the first list, and the other node moves from slot 1 into the gap.
    second.users.AddUser(user.node);
    EXPECT_EQ(first.users.GetSize(), 1u);
    EXPECT_EQ(second.users.GetSize(), 1u);
    EXPECT_EQ(user.node.GetList(), &second.users);
    // The node that moved into the freed slot knows its new index.
    EXPECT_EQ(other.node.GetIndex(), 0);
    ExpectConsistent(first.users);
    ExpectConsistent(second.users);
    user.node.Unlink();
    EXPECT_FALSE(user.node.IsLinked());
    EXPECT_EQ(user.node.GetIndex(), -1);
    EXPECT_EQ(second.users.GetSize(), 0u);
}

TEST_F(UserListTest, DoubleLinkGivesIndependentPairsAndClearRemovesBoth)
{
    for (bool clearProvider : {false, true})
    {
        UserListTestObject& provider = Make("provider");
        UserListTestObject& dep = Make("dep");
        UserListTestObject& bystander = Make("bystander");
        provider.users.AddUser(dep.users);
        provider.users.AddUser(bystander.users);
        provider.users.AddUser(dep.users);
        // The provider now holds dep, bystander, dep and the bystander's node in slots 0 to 3.
        // When dep is cleared, removing slot 0 brings the node there, and then slot 2 goes as the
        // last entry. Two entries remain, both leading to the bystander, which therefore gets two
        // messages.
        provider.users.AddUser(bystander.node);
        EXPECT_EQ(dep.users.GetSize(), 2u);
        ExpectConsistent(provider.users);
        (clearProvider ? provider : dep).users.Clear();
        EXPECT_EQ(dep.users.GetSize(), 0u);
        EXPECT_EQ(provider.users.GetSize(), clearProvider ? 0u : 2u);
        EXPECT_EQ(bystander.users.GetSize(), clearProvider ? 0u : 1u);
        EXPECT_EQ(bystander.node.IsLinked(), !clearProvider);
        ExpectConsistent(provider.users);
        ExpectConsistent(bystander.users);
        gDelivered.clear();
        provider.users.SendMessage(kDidModifyAvatar);
        EXPECT_EQ(gDelivered.size(), clearProvider ? 0u : 2u);
    }
}

TEST_F(UserListTest, ListLinkedToItselfClearsCleanly)
{
    UserListTestObject& a = Make("a");
    UserListTestObject& b = Make("b");
    a.users.AddUser(b.users);
    // The link to itself adds two entries to the same list, slots 1 and 2, each naming the other.
    // With the link to b in slot 0 that makes three. Clear must drop the pair with the array and
    // remove only b's half from outside.
    a.users.AddUser(a.users);
    ASSERT_EQ(a.users.GetSize(), 3u);
    ExpectConsistent(a.users);
    a.users.Clear();
    EXPECT_EQ(a.users.GetSize(), 0u);
    EXPECT_EQ(b.users.GetSize(), 0u);
}

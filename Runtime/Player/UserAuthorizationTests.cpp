/*
 * Covers the rules of UserAuthorization on local instances, so that grants do not carry over
 * between tests; the last test alone reads the process-wide one. Reference counts are checked
 * along with the states, since a pending operation is shared by its caller and the open request.
 * The dialog test has a fixture, which brings up the object model once for the suite and the batch
 * deletion thread for each test.
 */
#include "Runtime/Player/UserAuthorization.h"

#include "Runtime/Objects/BatchDelete.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Serialization/AsyncOperation.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

namespace
{
// Gives SetCompletionCallback a function to hold; the counting is done in the clean-up, which runs
// for instance ID 0 too.
void IgnoreAuthorizationCompletion(Object*, void*) {}
// The completion's clean-up runs once the completion has run, with or
// without an object to call it with.
void CountAuthorizationCompletion(void* userData)
{
    ++*static_cast<int*>(userData);
}

// Gives up the reference that Request hands to its caller when the scope ends. Declare it after
// the UserAuthorization, so that it is released while the owner the operation refers to still
// exists.
struct OperationRef
{
    explicit OperationRef(AsyncOperation* op) : op(op) {}
    ~OperationRef() { op->Release(); }
    AsyncOperation* operator->() const { return op; }
    AsyncOperation* op;
};
} // namespace

TEST(UserAuthorization, GrantsTheTwoLowestModesAtStart)
{
    UserAuthorization auth;
    // 5 is 4 plus 1, and the one missing bit is enough for false; 0 asks for nothing and so is
    // held.
    const struct
    {
        uint32_t modes;
        bool has;
    } cases[] = {{1, true}, {2, true}, {3, true}, {4, false}, {5, false}, {0, true}};
    for (const auto& c : cases)
        EXPECT_EQ(auth.Has(c.modes), c.has) << c.modes;
    EXPECT_EQ(auth.GetRequestedModes(), 0u);
}

TEST(UserAuthorization, RequestOfGrantedModesIsDoneAtOnce)
{
    UserAuthorization auth;
    OperationRef op(auth.Request(3));
    EXPECT_TRUE(op->IsDone());
    EXPECT_EQ(op->GetRefCount(), 1);
    EXPECT_EQ(auth.GetRequestedModes(), 0u);
    EXPECT_FALSE(auth.HasPendingOperation());
}

TEST(UserAuthorization, SecondRequestIsRefusedAndReplyCompletesTheFirst)
{
    UserAuthorization auth;
    int completions = 0;
    OperationRef first(auth.Request(4));
    first->SetCompletionCallback(&IgnoreAuthorizationCompletion, 0, &CountAuthorizationCompletion, &completions);
    EXPECT_FALSE(first->IsDone());
    EXPECT_EQ(first->GetProgress(), 0.0f);
    // One reference is held by first and one by the open request; the reply gives up the second,
    // leaving 1.
    EXPECT_EQ(first->GetRefCount(), 2);
    EXPECT_EQ(auth.GetRequestedModes(), 4u);
    {
        LogCapture log;
        OperationRef second(auth.Request(8));
        EXPECT_TRUE(second->IsDone());
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_EQ(log.Entries()[0].type, kLogTypeError);
        EXPECT_TRUE(log.Contains("A RequestUserAuthorization is already pending."));
    }
    // The refused request for 8 has not replaced the open one for 4.
    EXPECT_EQ(auth.GetRequestedModes(), 4u);
    EXPECT_FALSE(first->IsDone());

    auth.Reply(true, false);
    EXPECT_TRUE(auth.Has(4));
    // 7 is the 3 held from the start plus the 4 just granted.
    EXPECT_TRUE(auth.Has(7));
    EXPECT_FALSE(auth.Has(8));
    EXPECT_TRUE(first->IsDone());
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(first->GetRefCount(), 1);
    EXPECT_FALSE(auth.HasPendingOperation());
}

TEST(UserAuthorization, RefusedReplyClosesWithoutGranting)
{
    UserAuthorization auth;
    OperationRef op(auth.Request(4));
    auth.Reply(false, true);
    EXPECT_FALSE(auth.Has(4));
    EXPECT_TRUE(op->IsDone());
    EXPECT_EQ(auth.GetRequestedModes(), 0u);
    // A new request may be opened after the reply.
    OperationRef again(auth.Request(4));
    EXPECT_FALSE(again->IsDone());
    // Leaves no request open when auth goes.
    auth.Reply(true, false);
}

class UserAuthorizationDialog : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        EnsureObjectModelForTests();
        Quelt::GameObject::InitializeClass();
        InitializeManagerContext();
    }
    void SetUp() override { StartBatchDeletionThread(); }
    void TearDown() override { StopBatchDeletionThread(); }
};

TEST_F(UserAuthorizationDialog, LivesExactlyWhileARequestIsOpen)
{
    UserAuthorization auth;
    EXPECT_EQ(auth.UpdateDialog(), nullptr);
    EXPECT_EQ(auth.GetDialogInstanceID(), 0);

    OperationRef op(auth.Request(4));
    {
        // Without the scripting runtime the dialog's script class is missing:
        // the object is made all the same, with no script component.
        LogCapture log;
        EXPECT_EQ(auth.UpdateDialog(), nullptr);
    }
    const int id = auth.GetDialogInstanceID();
    auto* dialog = static_cast<Quelt::GameObject*>(Object::IDToPointer(id));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetHideFlags(), 1);
    EXPECT_NE(dialog->QueryComponentTransformPtr(), nullptr);
    // Kept while the request stays open.
    auth.UpdateDialog();
    EXPECT_EQ(auth.GetDialogInstanceID(), id);

    auth.Reply(true, false);
    // Reply leaves the dialog alone; it is this call, finding no request open, that destroys it.
    EXPECT_EQ(auth.UpdateDialog(), nullptr);
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
    EXPECT_EQ(auth.GetDialogInstanceID(), 0);
}

TEST(UserAuthorization, ProcessInstanceStartsWithTheInitialGrant)
{
    EXPECT_EQ(&GetUserAuthorization(), &GetUserAuthorization());
    EXPECT_TRUE(GetUserAuthorization().Has(UserAuthorization::kInitiallyGranted));
}

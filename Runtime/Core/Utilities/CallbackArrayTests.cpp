#include "Runtime/Core/Utilities/CallbackArray.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"

#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
std::string gCalls;
CallbackArray* gArray = nullptr;

void A()
{
    gCalls += "A";
}
void B()
{
    gCalls += "B";
}
void C()
{
    gCalls += "C";
}
void UnregisterSelf()
{
    gCalls += "U";
    gArray->Unregister(&UnregisterSelf);
}
void UnregisterA()
{
    gCalls += "X";
    gArray->Unregister(&A);
}
void UnregisterC()
{
    gCalls += "Y";
    gArray->Unregister(&C);
}
void RegisterC()
{
    gCalls += "R";
    gArray->Unregister(&RegisterC);
    gArray->Register(&C);
}
void ClearAll()
{
    gCalls += "K";
    gArray->Clear();
}
void InvokeNested()
{
    gCalls += "(";
    static int depth = 0;
    if (depth++ == 0)
        gArray->Invoke();
    --depth;
    gCalls += ")";
}

class CallbackArrayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gCalls.clear();
        gArray = &m_Array;
    }
    void TearDown() override { gArray = nullptr; }

    std::string Run(std::initializer_list<CallbackArray::FunctionType> callbacks)
    {
        for (auto f : callbacks)
            m_Array.Register(f);
        gCalls.clear();
        m_Array.Invoke();
        return gCalls;
    }

    CallbackArray m_Array;
};

TEST_F(CallbackArrayTest, ChangesDuringInvokeSkipNothingAndCallNothingRemoved)
{
    struct Case
    {
        const char* name;
        std::initializer_list<CallbackArray::FunctionType> callbacks;
        const char* firstPass;
        const char* secondPass;
    };
    const Case cases[] = {
        {"plain order", {&A, &B, &C}, "ABC", "ABC"},
        {"duplicates are called twice", {&A, &A}, "AA", "AA"},
        {"self-unregistering callback does not skip the next", {&A, &UnregisterSelf, &B, &C}, "AUBC", "ABC"},
        {"first callback unregisters itself", {&UnregisterSelf, &B}, "UB", "B"},
        {"removing an earlier one keeps the position", {&A, &UnregisterA, &B}, "AXB", "XB"},
        {"a later callback removed before its turn is not called", {&UnregisterC, &A, &C}, "YA", "YA"},
        {"a callback added during the walk is reached by it", {&A, &RegisterC}, "ARC", "AC"},
        {"clearing ends the walk", {&ClearAll, &A, &B}, "K", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Array.Clear();
        EXPECT_EQ(Run(c.callbacks), c.firstPass);
        gCalls.clear();
        m_Array.Invoke();
        EXPECT_EQ(gCalls, c.secondPass);
    }
}

TEST_F(CallbackArrayTest, NestedInvokeOfTheSameListKeepsBothWalksCorrect)
{
    EXPECT_EQ(Run({&InvokeNested, &UnregisterSelf, &B}), "(()UB)B");
}

TEST_F(CallbackArrayTest, UnregisterRemovesOnlyTheFirstOfDuplicatesAndKeepsOrder)
{
    m_Array.Register(&A);
    m_Array.Register(&B);
    m_Array.Register(&A);
    m_Array.Register(&C);
    m_Array.Unregister(&A);
    EXPECT_EQ(m_Array.GetNumRegistered(), 3u);
    EXPECT_TRUE(m_Array.IsRegistered(&A));
    gCalls.clear();
    m_Array.Invoke();
    EXPECT_EQ(gCalls, "BAC");
    m_Array.Unregister(&C);
    m_Array.Unregister(&C); // absent: nothing
    EXPECT_FALSE(m_Array.IsRegistered(&C));
    EXPECT_EQ(m_Array.GetNumRegistered(), 2u);
}

TEST_F(CallbackArrayTest, FullListLogsAndRefusesTheSixtyFifth)
{
    LogCapture log;
    for (int i = 0; i < CallbackArray::kMaxCallback; ++i)
        m_Array.Register(&A);
    EXPECT_EQ(log.Count(), 0u);
    m_Array.Register(&B);
    EXPECT_EQ(m_Array.GetNumRegistered(), 64u);
    EXPECT_FALSE(m_Array.IsRegistered(&B));
    EXPECT_TRUE(log.Contains("Callback registration failed. Increase kMaxCallback."));
}

TEST_F(CallbackArrayTest, CopyTakesSlotsAndCount)
{
    m_Array.Register(&A);
    m_Array.Register(&B);
    CallbackArray copy;
    copy = m_Array;
    m_Array.Clear();
    gCalls.clear();
    copy.Invoke();
    EXPECT_EQ(gCalls, "AB");
}

int gSum = 0;
void AddScene(const int handle)
{
    gSum += handle;
}
void AddLog(const QueltStr& message, const QueltStr& stack, int type, bool mainThread)
{
    gSum += int(message.size() + stack.size()) + type * 100 + (mainThread ? 1000 : 0);
}

TEST(GlobalCallbacksTest, TypedListsPassTheirArguments)
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    EXPECT_EQ(&callbacks, &GlobalCallbacks::Get());
    gSum = 0;
    callbacks.sceneUnloaded.Register(&AddScene);
    callbacks.sceneUnloaded.Invoke(7);
    callbacks.sceneUnloaded.Unregister(&AddScene);
    callbacks.sceneUnloaded.Invoke(7);
    EXPECT_EQ(gSum, 7);

    gSum = 0;
    callbacks.logMessage.Register(&AddLog);
    callbacks.logMessage.Invoke(QueltStr("abc"), QueltStr("de"), 3, true);
    callbacks.logMessage.Unregister(&AddLog);
    EXPECT_EQ(gSum, 1305);
}
} // namespace

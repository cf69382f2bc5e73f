// Run-on-load methods of a compiled test assembly, found and called through
// the static-call service the runtime's load installs.

#include "Runtime/Mono/ScriptingStaticCalls.h"

#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Mono/ScriptingRuntimeForTests.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ProducedObjectsForTests.h"
#include "Runtime/Player/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Player/Services/IScriptingStaticCalls.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
typedef RuntimeInitializeOnLoadManager Manager;

const char kNamespace[] = "ScriptingTests.RunOnLoad";

// Calls a journal method by name with any parameter count; a null entry means the method takes no
// argument. A missing method fails the running test and gives null.
MonoObject* CallJournal(const char* method, const char* entry = nullptr)
{
    ScriptingMethodInvoker invoker(Scripting::FindMethodByName(TestClass("Journal", kNamespace), method, -1));
    EXPECT_TRUE(invoker.GetMethod().IsValid()) << method;
    if (!invoker.GetMethod().IsValid())
        return nullptr;
    if (entry)
        invoker.Arguments().AddString(entry);
    MonoException* exception = nullptr;
    return invoker.Invoke(&exception);
}

void Record(const char* entry)
{
    CallJournal("Record", entry);
}

std::string TakeJournal()
{
    return TestString(CallJournal("Take"));
}

// The indices point into the name lists given to the manager in SetUp; 0 is the sole namespace
// there.
Manager::ClassInfo Class(int assembly, const char* name)
{
    Manager::ClassInfo info;
    info.m_AssemblyNameIndex = assembly;
    info.m_NamespaceIndex = 0;
    info.m_ClassName = name;
    return info;
}

// The class index points into the list given to SetClassInfos, so Method(4, "Three") belongs to
// DerivedHooks.
Manager::ClassMethodInfo Method(int klass, const char* name, int order = 0)
{
    Manager::ClassMethodInfo info;
    info.m_ClassIndex = klass;
    info.m_MethodName = name;
    info.m_OrderNumber = order;
    return info;
}

// Positions in the list given to SetClassMethodInfos, in the same order: kFive is 4, the fifth
// entry, Method(1, "Five", 5). Inserting an entry in one place without the other shifts the ones
// after it.
enum
{
    kEngineBefore,
    kEngineAfter,
    kGameBefore,
    kGameAfter,
    kFive,
    kOne,
    kThree,
    kThrows,
    kMissingClass,
    kUnloadedAssembly,
    kMissingMethod,
    kFromBaseClass,
};

// Puts a manager with a fixed table of classes and methods into the context, so that a test only
// has to choose the execution orders. Some table entries fail on purpose, at the assembly, the
// class or the method.
class RunOnLoadOverMonoTest : public ProducedObjectsTestBase
{
protected:
    void SetUp() override
    {
        QUELT_SKIP_WITHOUT_SCRIPTING_RUNTIME();
        ProducedObjectsTestBase::SetUp();
        m_Manager = Make<Manager>();
        ASSERT_NE(m_Manager, nullptr);
        m_Manager->SetAssemblyNames({"ScriptingTests.dll", "NotShipped.dll"});
        m_Manager->SetNamespaceNames({kNamespace});
        m_Manager->SetClassInfos({Class(0, "EngineHooks"), Class(0, "GameHooks"), Class(0, "NoSuchClass"),
                                  Class(1, "GameHooks"), Class(0, "DerivedHooks")});
        m_Manager->SetClassMethodInfos({Method(0, "BeforeScene"), Method(0, "AfterScene"), Method(1, "BeforeScene"),
                                        Method(1, "AfterScene"), Method(1, "Five", 5), Method(1, "One", 1),
                                        Method(1, "Three", 3), Method(1, "Throws"), Method(2, "BeforeScene"),
                                        Method(3, "BeforeScene"), Method(1, "NoSuchMethod"), Method(4, "Three")});
        // The former manager is kept so that TearDown can put it back for later tests.
        m_Previous = GetManagerPtrFromContext(ManagerContext::kRuntimeInitializeOnLoadManager);
        SetManagerInContext(ManagerContext::kRuntimeInitializeOnLoadManager, m_Manager);
        GlobalCallbacks& callbacks = GlobalCallbacks::Get();
        // Registers the callbacks only if nobody has yet, and remembers which, so that TearDown
        // removes just what this fixture added.
        m_Registered = callbacks.beforeAwakeFromLoadOfScene.IsRegistered(&Manager::RunBeforeMethods);
        if (!m_Registered)
            Manager::InitializeClass();
        // Discards entries left by earlier calls, so that a test compares only its own.
        TakeJournal();
    }
    void TearDown() override
    {
        // Still null when the set-up was skipped for want of a runtime; the base class was not set
        // up then either.
        if (m_Manager == nullptr)
            return;
        if (!m_Registered)
            Manager::CleanupClass();
        SetManagerInContext(ManagerContext::kRuntimeInitializeOnLoadManager, m_Previous);
        ProducedObjectsTestBase::TearDown();
    }

    // A scene load's awake step between its two callback lists.
    void LoadScene(int mode)
    {
        GlobalCallbacks& callbacks = GlobalCallbacks::Get();
        AwakeFromLoadQueue queue(kMemTempAlloc);
        callbacks.beforeAwakeFromLoadOfScene.Invoke(3, queue, mode);
        // Marks the awake step in the journal, so the order of the methods around it shows.
        Record("awake");
        callbacks.afterAwakeFromLoadOfScene.Invoke(3, queue, mode);
    }

    Manager* m_Manager = nullptr;
    Object* m_Previous = nullptr;
    bool m_Registered = false;
};

TEST_F(RunOnLoadOverMonoTest, TheRuntimeInstallsTheService)
{
    EXPECT_EQ(&GetScriptingStaticCalls(), &GetMonoScriptingStaticCalls());
    IScriptingStaticCalls& calls = GetScriptingStaticCalls();
    void* klass = calls.LookupClass("ScriptingTests", kNamespace, "DerivedHooks");
    ASSERT_NE(klass, nullptr);
    // The ".dll" ending is optional: both spellings reach the same class.
    EXPECT_EQ(calls.LookupClass("ScriptingTests.dll", kNamespace, "DerivedHooks"), klass);
    // The namespace has to match in full; its first part alone finds nothing.
    EXPECT_EQ(calls.LookupClass("ScriptingTests.dll", "ScriptingTests", "DerivedHooks"), nullptr);
    EXPECT_EQ(calls.LookupClass("NotShipped.dll", kNamespace, "GameHooks"), nullptr);
    // Found on the base class.
    EXPECT_NE(calls.FindMethodByName(klass, "Five", -1), nullptr);
    // Five takes no parameter, so asking for exactly one rejects it, while -1 accepts any count.
    EXPECT_EQ(calls.FindMethodByName(klass, "Five", 1), nullptr);
    EXPECT_EQ(calls.FindMethodByName(klass, "Nothing", -1), nullptr);
    EXPECT_EQ(calls.FindMethodByName(nullptr, "Five", -1), nullptr);
}

TEST_F(RunOnLoadOverMonoTest, EngineThenGameMethodsRunAroundTheAwakeOfTheFirstScene)
{
    // The four lists are engine before, engine after, game before and game after.
    m_Manager->SetExecutionOrders({kEngineBefore}, {kEngineAfter}, {kGameBefore}, {kGameAfter});
    LogCapture log;
    LoadScene(2);
    EXPECT_EQ(TakeJournal(), "engine-before,game-before,awake,engine-after,game-after");
    EXPECT_EQ(log.Count(), 0u);
}

TEST_F(RunOnLoadOverMonoTest, StoredOrderIsKeptAndFailuresSkipOnlyTheirEntry)
{
    m_Manager->SetExecutionOrders(
        {}, {}, {kFive, kOne, kThrows, kMissingClass, kUnloadedAssembly, kMissingMethod, kThree, kFromBaseClass}, {});
    LogCapture log;
    LoadScene(2);
    // The list order decides, not the order numbers 5, 1 and 3. Throws writes its entry before it
    // raises, three entries add nothing, and the second 3 comes from the method DerivedHooks
    // inherits.
    EXPECT_EQ(TakeJournal(), "5,1,throws,3,3,awake");
    // The throw is logged once; the missing class, assembly and method not at all.
    const std::vector<LogCapture::Entry> entries = log.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].type, kLogTypeException);
    EXPECT_NE(entries[0].text.find("run-on-load failure"), std::string::npos) << entries[0].text;
    // Failed entries stay in the list, so all eight are still there after the run.
    EXPECT_EQ(m_Manager->GetBeforeMethodExecutionOrders().size(), 8u);
}

TEST_F(RunOnLoadOverMonoTest, SingleAndAdditiveLoadsCallNothing)
{
    m_Manager->SetExecutionOrders({kEngineBefore}, {kEngineAfter}, {kGameBefore, kThrows}, {kGameAfter});
    LogCapture log;
    for (int mode : {0, 1})
        LoadScene(mode);
    // Modes 0 and 1 each leave just the awake mark, and even the throwing method logs nothing, as
    // it is not called.
    EXPECT_EQ(TakeJournal(), "awake,awake");
    EXPECT_EQ(log.Count(), 0u);
}
} // namespace

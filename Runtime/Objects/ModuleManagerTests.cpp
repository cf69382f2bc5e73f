#include "Runtime/Objects/ModuleManager.h"

#include "Runtime/Core/Utilities/StaticInitCleanup.h"
#include "Runtime/Objects/InternalCallRegistration.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<std::string> gEvents;
ModuleManager* gTestManager = nullptr;
StaticInitCleanupRegistry* gTestRegistry = nullptr;

void Note(const char* text)
{
    gEvents.push_back(text);
}

// Three test modules; B has no internal calls and registers a late static
// initialiser; C adds an init callback.
void AClasses(ClassRegistrationContext&)
{
    Note("A.classes");
}
void AICalls()
{
    Note("A.icalls");
}
void ASetup()
{
    Note("A.setup");
}
void ACleanup()
{
    Note("A.cleanup");
}
void BClasses(ClassRegistrationContext& context)
{
    EXPECT_EQ(context.reserved[0], nullptr);
    Note("B.classes");
}
void BSetup()
{
    Note("B.setup");
}
void BCleanup()
{
    Note("B.cleanup");
}
void BStatic(void*)
{
    Note("B.static");
}
void CICalls()
{
    Note("C.icalls");
}
void CInit(ModuleManager& manager)
{
    EXPECT_EQ(&manager, gTestManager);
    EXPECT_FALSE(manager.IsLoaded());
    Note("C.init");
}

void RegisterModule_TestA()
{
    Note("A");
    gTestManager->AddRegisterClassesCallback(AClasses);
    gTestManager->AddRegisterICallsCallback(AICalls);
    gTestManager->AddSetupCallback(ASetup);
    gTestManager->AddCleanupAllModulesCallback(ACleanup);
}
void RegisterModule_TestB()
{
    Note("B");
    gTestManager->AddRegisterClassesCallback(BClasses);
    gTestManager->AddSetupCallback(BSetup);
    gTestManager->AddCleanupAllModulesCallback(BCleanup);
    gTestRegistry->Register(BStatic, nullptr, 5, nullptr);
}
void RegisterModule_TestC()
{
    Note("C");
    gTestManager->AddRegisterICallsCallback(CICalls);
    gTestManager->AddInitCallback(CInit);
}

const ModuleRegistrationFunction kTestModules[] = {RegisterModule_TestA, RegisterModule_TestB, RegisterModule_TestC};

class ModuleManagerTest : public ::testing::Test
{
protected:
    ModuleManagerTest() : m_Manager(kTestModules, 3, m_Registry)
    {
        gEvents.clear();
        gTestManager = &m_Manager;
        gTestRegistry = &m_Registry;
    }
    ~ModuleManagerTest() override
    {
        gTestManager = nullptr;
        gTestRegistry = nullptr;
    }

    StaticInitCleanupRegistry m_Registry;
    ModuleManager m_Manager;
};

typedef std::vector<std::string> Events;

TEST_F(ModuleManagerTest, LoadRegistersModulesInOrderThenStaticInitsThenInitCallbacks)
{
    m_Manager.Load();
    EXPECT_EQ(gEvents, (Events{"A", "B", "C", "B.static", "C.init"}));
    EXPECT_TRUE(m_Manager.IsLoaded());

    gEvents.clear();
    m_Manager.Load();
    EXPECT_TRUE(gEvents.empty()) << "modules register once";
}

TEST_F(ModuleManagerTest, EveryListRunsInModuleOrder)
{
    ClassRegistrationContext context = {};
    m_Manager.InvokeRegisterClasses(context);
    m_Manager.InvokeRegisterICalls();
    m_Manager.InvokeSetup();
    m_Manager.InvokeCleanupAllModules();
    EXPECT_EQ(gEvents, (Events{"A", "B", "C", "B.static", "C.init", "A.classes", "B.classes", "A.icalls", "C.icalls",
                               "A.setup", "B.setup", "A.cleanup", "B.cleanup"}));
}

TEST_F(ModuleManagerTest, CleanupBeforeAnyOtherUseLoadsFirst)
{
    m_Manager.InvokeCleanupAllModules();
    EXPECT_EQ(gEvents, (Events{"A", "B", "C", "B.static", "C.init", "A.cleanup", "B.cleanup"}));
}

TEST_F(ModuleManagerTest, AFullListRefusesTheSixtyFifthCallback)
{
    for (int i = 0; i < 64; ++i)
        m_Manager.AddSetupCallback(ASetup);
    LogCapture log;
    m_Manager.AddSetupCallback(BSetup);
    EXPECT_TRUE(log.Contains("Callback registration failed. Increase kMaxCallback."));

    m_Manager.Load();
    gEvents.clear();
    m_Manager.InvokeSetup();
    EXPECT_EQ(gEvents, Events(64, "A.setup")) << "the list keeps its first 64";
}

const InternalCallRegistrationFunction* const kBindings[] = {AICalls, ASetup, AICalls};

TEST_F(ModuleManagerTest, InternalCallsRegisterCoreGroupsThenModules)
{
    SetCoreBindingRegistrars(kBindings, 3);
    RegisterAllInternalCalls(m_Manager);
    SetCoreBindingRegistrars(nullptr, 0);
    EXPECT_EQ(gEvents,
              (Events{"A.icalls", "A.setup", "A.icalls", "A", "B", "C", "B.static", "C.init", "A.icalls", "C.icalls"}));
}

TEST(ModuleManagerSingletonTest, PlayerManagerLoadsOnce)
{
    ModuleManager& manager = ModuleManager::Get();
    EXPECT_EQ(&manager, &ModuleManager::Get());
}
} // namespace

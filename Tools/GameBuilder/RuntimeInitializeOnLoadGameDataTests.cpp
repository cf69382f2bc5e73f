#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Player/RuntimeInitializeOnLoadManager.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/GameDataTestFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
typedef RuntimeInitializeOnLoadManager Manager;

class RuntimeInitializeOnLoadGameDataTest : public GameDataTest
{
};

std::vector<int> Ints(const Manager::IndexArray& list)
{
    return std::vector<int>(list.begin(), list.end());
}
} // namespace

TEST_F(RuntimeInitializeOnLoadGameDataTest, TheBuilderWritesTheManagerInSlot19AndItLoadsBack)
{
    {
        GameBuilder builder;
        std::vector<Object*> managers = builder.CreateGlobalManagers();
        Object* created = managers[ManagerContext::kRuntimeInitializeOnLoadManager];
        ASSERT_NE(created, nullptr);
        ASSERT_EQ(int(created->GetClassID()), 300);
        Manager& written = *static_cast<Manager*>(created);
        Manager::ClassInfo klass;
        klass.m_ClassName = "Boot";
        klass.m_NumOfMethods = 2;
        klass.m_IsQueltClass = true;
        Manager::ClassMethodInfo first, second;
        first.m_MethodName = "Early";
        first.m_OrderNumber = 5;
        second.m_MethodName = "Late";
        second.m_OrderNumber = 1;
        written.SetAssemblyNames({"Assembly-CSharp.dll"});
        written.SetNamespaceNames({""});
        written.SetClassInfos({klass});
        written.SetClassMethodInfos({first, second});
        written.SetExecutionOrders({}, {1}, {0, 1}, {});
        builder.GetPreloadData(GameBuilder::kGlobalManagersAssetsFile);
        QueltStr error;
        ASSERT_TRUE(builder.WriteDataFolder(m_Folder.Path().c_str(), &error)) << error.c_str();
    }

    const std::string managers = m_Folder / GameBuilder::kGlobalManagersFile;
    const std::string assets = m_Folder / GameBuilder::kGlobalManagersAssetsFile;
    ASSERT_EQ(
        LoadGlobalManagers(managers.c_str(), assets.c_str(), 1u << ManagerContext::kRuntimeInitializeOnLoadManager),
        "");
    Manager* loaded = GetRuntimeInitializeOnLoadManagerPtr();
    ASSERT_NE(loaded, nullptr);
    EXPECT_GT(loaded->GetInstanceID(), 0) << "read from a file";
    ASSERT_EQ(loaded->GetAssemblyNames().size(), 1u);
    EXPECT_EQ(loaded->GetAssemblyNames()[0], "Assembly-CSharp.dll");
    ASSERT_EQ(loaded->GetNamespaceNames().size(), 1u);
    EXPECT_EQ(loaded->GetNamespaceNames()[0], "");
    ASSERT_EQ(loaded->GetClassInfos().size(), 1u);
    EXPECT_EQ(loaded->GetClassInfos()[0].m_ClassName, "Boot");
    EXPECT_EQ(loaded->GetClassInfos()[0].m_NumOfMethods, 2);
    EXPECT_TRUE(loaded->GetClassInfos()[0].m_IsQueltClass);
    ASSERT_EQ(loaded->GetClassMethodInfos().size(), 2u);
    EXPECT_EQ(loaded->GetClassMethodInfos()[1].m_MethodName, "Late");
    EXPECT_EQ(loaded->GetClassMethodInfos()[0].m_OrderNumber, 5);
    EXPECT_TRUE(loaded->GetBeforeQueltMethodExecutionOrders().empty());
    EXPECT_EQ(Ints(loaded->GetAfterQueltMethodExecutionOrders()), (std::vector<int>{1}));
    EXPECT_EQ(Ints(loaded->GetBeforeMethodExecutionOrders()), (std::vector<int>{0, 1}));
    EXPECT_TRUE(loaded->GetAfterMethodExecutionOrders().empty());
}

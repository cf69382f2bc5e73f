/*
 * Stores one script asset through the builder, loads it back by its path and local id, and checks
 * that its names and execution order survived the round trip.
 */
#include "Runtime/Mono/MonoScript.h"

#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/GameDataTestFixture.h"

#include <gtest/gtest.h>

namespace
{
class MonoScriptGameDataTest : public GameDataTest
{
};
} // namespace

TEST_F(MonoScriptGameDataTest, ABuilderWrittenScriptAssetLoadsWithItsNames)
{
    const char* kFile = "sharedassets0.assets";
    int64_t local = 0;
    {
        // Scoped so that the builder is destroyed before the lookup; the loaded script then has to
        // come from the written folder.
        GameBuilder builder;
        MonoScript& script = builder.CreateObject<MonoScript>();
        script.SetName("Spinner");
        script.SetNames("Spinner", "Demo", "Assembly-CSharp.dll");
        script.SetExecutionOrder(7);
        local = builder.Place(kFile, script);
        QueltStr error;
        ASSERT_TRUE(builder.WriteDataFolder(m_Folder.Path().c_str(), &error)) << error.c_str();
    }
    const QueltStr path((m_Folder / kFile).c_str());
    Object* loaded = PPtrBase::Dereference(GetPlayerPersistentManager().LookupInstanceID(path, local));
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(int(loaded->GetClassID()), int(ClassID(MonoScript)));
    MonoScript& script = *static_cast<MonoScript*>(loaded);
    EXPECT_STREQ(script.GetName(), "Spinner");
    // The full name joins the namespace and the class with a dot: "Demo" and "Spinner" give
    // "Demo.Spinner". The assembly name keeps its ".dll".
    EXPECT_EQ(script.GetScriptFullClassName(), "Demo.Spinner");
    EXPECT_EQ(script.GetAssemblyName(), "Assembly-CSharp.dll");
    EXPECT_EQ(script.GetExecutionOrder(), 7);
    EXPECT_FALSE(script.IsEditorScript());
}

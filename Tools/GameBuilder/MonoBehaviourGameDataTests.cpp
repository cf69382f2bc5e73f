/*
 * Writes a data folder holding a script asset and a behaviour that refers to it, then loads the
 * behaviour back and compares it with what was set. The ids that Place returns are the link
 * between the two halves: joined with the file's path, they give the instance IDs to look up.
 */
#include "Runtime/Mono/MonoBehaviour.h"

#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/GameDataTestFixture.h"

#include <gtest/gtest.h>

namespace
{
class MonoBehaviourGameDataTest : public GameDataTest
{
};
} // namespace

// Without a scripting runtime a stored behaviour keeps its engine fields and
// its script reference, and stays without instance.
TEST_F(MonoBehaviourGameDataTest, AStoredBehaviourLoadsWithItsScriptReferenceAndName)
{
    const char* kFile = "sharedassets0.assets";
    int64_t scriptLocal = 0;
    int64_t behaviourLocal = 0;
    {
        // The builder lives only in this block, so it and its objects are gone before the load
        // below.
        GameBuilder builder;
        MonoScript& script = builder.CreateObject<MonoScript>();
        script.SetName("Spinner");
        script.SetNames("Spinner", "Demo", "Assembly-CSharp.dll");
        scriptLocal = builder.Place(kFile, script);
        MonoBehaviour& behaviour = builder.CreateObject<MonoBehaviour>();
        behaviour.SetName("Settings");
        behaviour.SetScript(PPtr<MonoScript>(&script));
        behaviourLocal = builder.Place(kFile, behaviour);
        QueltStr error;
        ASSERT_TRUE(builder.WriteDataFolder(m_Folder.Path().c_str(), &error)) << error.c_str();
    }
    const QueltStr path((m_Folder / kFile).c_str());
    const int scriptID = GetPlayerPersistentManager().LookupInstanceID(path, scriptLocal);
    Object* loaded = PPtrBase::Dereference(GetPlayerPersistentManager().LookupInstanceID(path, behaviourLocal));
    ASSERT_NE(loaded, nullptr);
    // Checked with ASSERT because the static_cast below is valid only for this class.
    ASSERT_EQ(int(loaded->GetClassID()), int(ClassID(MonoBehaviour)));
    MonoBehaviour& behaviour = *static_cast<MonoBehaviour*>(loaded);
    EXPECT_STREQ(behaviour.GetName(), "Settings");
    // Comparing instance IDs checks the reference without dereferencing the script.
    EXPECT_EQ(behaviour.GetScript().GetInstanceID(), scriptID);
    EXPECT_EQ(behaviour.GetInstance(), nullptr);
    EXPECT_EQ(behaviour.GetMethodTable(), nullptr);
}

/*
 * Writes small data folders with the builder and reads them back through SerializedFile, to check
 * which script each stored object refers to. One behaviour has its script in another file, one in
 * its own file and one has none, so each form of reference is met in one scene. The same scene is
 * built again for each file version under test.
 */
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/GameDataTestFixture.h"

#include <gtest/gtest.h>

namespace
{
class ScriptBehaviourGameDataTest : public GameDataTest
{
};

// The script reference the loader sees for each object, by local identifier.
std::map<int64_t, LocalSerializedObjectIdentifier> ScriptReferences(const std::string& path)
{
    // Opens the file as a loader would and asks for each object's produce data, without creating
    // the objects. Failures are reported as expectations, so the map is returned even then.
    std::map<int64_t, LocalSerializedObjectIdentifier> references;
    SerializedFile* file = CreateSerializedFile();
    EXPECT_EQ(file->InitializeRead(path.c_str(), nullptr, 7168, 0, 0), 0) << path;
    for (const ObjectInfo& info : file->GetObjects())
    {
        int classID = 0;
        LocalSerializedObjectIdentifier script;
        MemLabelIdentifier label;
        EXPECT_TRUE(file->GetProduceData(info.localIdentifierInFile, classID, script, label));
        references[info.localIdentifierInFile] = script;
    }
    file->Release();
    return references;
}
} // namespace

// The loader binds a behaviour's script before its fields are read: the file
// must name the script in its script types, in every version that has them.
TEST_F(ScriptBehaviourGameDataTest, BehavioursNameTheirScriptsInTheScriptTypes)
{
    for (uint32_t version : {11u, 13u, 14u, 15u})
    {
        // Adds the version to each failure message in this pass, since the loop runs the same
        // checks four times.
        SCOPED_TRACE(version);
        GameBuilder builder;
        SerializedFileWriteOptions options;
        options.version = version;
        builder.SetFileOptions("level0", options);
        MonoScript& script = builder.CreateObject<MonoScript>();
        script.SetNames("Spinner", "Demo", "Assembly-CSharp.dll");
        MonoScript& other = builder.CreateObject<MonoScript>();
        other.SetNames("Other", "Demo", "Assembly-CSharp.dll");
        // The two scripts go to different files on purpose: one must be reached through level0's
        // list of external files, the other within level0 itself.
        const int64_t scriptID = builder.Place("sharedassets0.assets", script);
        const int64_t otherID = builder.Place("level0", other);

        Quelt::GameObject& go = builder.CreateGameObject("Spinners");
        int64_t ids[3] = {};
        MonoBehaviour* behaviours[3];
        for (MonoBehaviour*& behaviour : behaviours)
        {
            behaviour = &builder.CreateObject<MonoBehaviour>();
            go.AddComponentInternal(behaviour);
        }
        behaviours[0]->SetScript(PPtr<MonoScript>(script.GetInstanceID()));
        behaviours[1]->SetScript(PPtr<MonoScript>(other.GetInstanceID()));
        // The third has no script.
        for (int i = 0; i < 3; ++i)
            ids[i] = builder.Place("level0", *behaviours[i]);
        const int64_t goID = builder.Place("level0", go);
        QueltStr error;
        ASSERT_TRUE(builder.WriteDataFolder(m_Folder.Path().c_str(), &error)) << error.c_str();

        std::map<int64_t, LocalSerializedObjectIdentifier> references =
            ScriptReferences(std::string(m_Folder.Path().c_str()) + "/level0");
        // File index 0 means the file itself and 1 its first external file, here
        // sharedassets0.assets.
        EXPECT_EQ(references[ids[0]].localSerializedFileIndex, 1);
        EXPECT_EQ(references[ids[0]].localIdentifierInFile, scriptID);
        EXPECT_EQ(references[ids[1]].localSerializedFileIndex, 0);
        EXPECT_EQ(references[ids[1]].localIdentifierInFile, otherID);
        // An identifier of 0 is the null reference, expected for the behaviour without a script
        // and for the game object, which is no behaviour.
        EXPECT_EQ(references[ids[2]].localIdentifierInFile, 0);
        EXPECT_EQ(references[goID].localIdentifierInFile, 0);
    }
}

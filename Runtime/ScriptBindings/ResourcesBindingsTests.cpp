/*
 * Tests the script calls on resources by running managed methods of "ResourceCalls" and comparing
 * the strings they give back. The fixture puts a new ResourceManager into the manager context for
 * each test, fills it with assets under chosen paths, and puts the previous manager back when the
 * test ends. The last test needs none of this and calls the folder matching function directly.
 */
#include "Runtime/ScriptBindings/ResourcesBindings.h"

#include "Runtime/Mono/ScriptBehavioursForTests.h"
#include "Runtime/Objects/TextAsset.h"
#include "Runtime/Player/ResourceManager.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class ResourcesBindingsTest : public ScriptBehaviourTest
{
protected:
    void SetUp() override
    {
        ScriptBehaviourTest::SetUp();
        // When the base set-up skips or fails, m_Resources stays null, which tells TearDown that
        // the context was never changed.
        if (IsSkipped() || HasFatalFailure())
            return;
        m_PreviousResources = GetManagerPtrFromContext(ManagerContext::kResourceManager);
        m_Resources = Make<ResourceManager>();
        SetManagerInContext(ManagerContext::kResourceManager, m_Resources);
    }
    void TearDown() override
    {
        if (m_Resources)
            SetManagerInContext(ManagerContext::kResourceManager, m_PreviousResources);
        ScriptBehaviourTest::TearDown();
    }
    TextAsset& AddText(const char* path, const char* name, const QueltStr& text)
    {
        TextAsset* asset = Make<TextAsset>();
        asset->SetName(name);
        asset->SetScript(text, true);
        m_Resources->AddResource(path, PPtr<Object>(asset));
        return *asset;
    }
    static std::string Call(const char* method, const char* path)
    {
        // A null path travels as a null object, so the script method gets a null string and not an
        // empty one.
        ScriptingArguments arguments;
        if (path)
            arguments.AddString(path);
        else
            arguments.AddObject(nullptr);
        return TestString(CallTestMethod("ResourceCalls", method, arguments));
    }

    ResourceManager* m_Resources = nullptr;
    Object* m_PreviousResources = nullptr;
};
} // namespace

TEST_F(ResourcesBindingsTest, BackslashesAndCapitalsFindTheLowerCasePath)
{
    AddText("levels/intro", "intro", "hello");
    // The reply joins the name, the text and the number of bytes, here 5 for "hello".
    EXPECT_EQ(Call("LoadText", "Levels\\Intro"), "intro=hello|5");
    EXPECT_EQ(Call("LoadText", "levels/outro"), "null");
    // The path exists, so the exception comes from the null type alone.
    EXPECT_EQ(Call("LoadNullType", "levels/intro"), "System.NullReferenceException:(null)");
}

TEST_F(ResourcesBindingsTest, TheTextEndsAtAZeroByteAndTheBytesDoNot)
{
    // The length is given because a plain C string would end at the zero. Read as text the asset
    // stops at "ab", while its byte count stays 5.
    AddText("data/blob", "blob", QueltStr("ab\0cd", 5));
    EXPECT_EQ(Call("LoadText", "data/blob"), "blob=ab|5");
}

TEST_F(ResourcesBindingsTest, AGameObjectAskedForAComponentGivesItsComponentAndOthersAreSkipped)
{
    TextAsset& text = AddText("things/hero", "hero text", "t");
    Quelt::GameObject& hero = MakeObject("hero", {});
    // Two objects now share one path, so the type asked for decides which of them answers.
    m_Resources->AddResource("things/hero", PPtr<Object>(&hero));
    EXPECT_EQ(Call("LoadTransform", "things/hero"), "Transform hero") << "the text asset is passed over";
    EXPECT_EQ(Call("LoadText", "things/hero"), "hero text=t|1");
    (void)text;
}

TEST_F(ResourcesBindingsTest, LoadAllMatchesTheFolderWithOrWithoutItsSlash)
{
    AddText("sounds", "sounds entry", "");
    AddText("sounds/step", "step", "");
    AddText("Sounds/Deep/Drip", "drip", "");
    AddText("soundsextra", "extra", "");
    // In table order: the capital "S" sorts first.
    EXPECT_EQ(Call("LoadAll", "sounds"), "Object:3|drip|sounds entry|step");
    // With the slash, the entry named "sounds" itself no longer matches and two entries remain.
    EXPECT_EQ(Call("LoadAll", "SOUNDS/"), "Object:2|drip|step");
    // An empty path matches every entry, "soundsextra" included; a null one is refused.
    EXPECT_EQ(Call("LoadAll", ""), "Object:4|drip|sounds entry|step|extra");
    EXPECT_EQ(Call("LoadAll", nullptr), "System.ArgumentException:Input path is null.");
}

TEST_F(ResourcesBindingsTest, UnloadAssetFreesAnAssetAndRefusesSceneObjectsWithAnError)
{
    Quelt::GameObject& go = MakeObject("keeper", {});
    LogCapture log;
    ScriptingArguments arguments;
    arguments.AddObject(Scripting::ScriptingWrapperFor(&go));
    EXPECT_EQ(TestString(CallTestMethod("ResourceCalls", "Unload", arguments)), "kept");
    EXPECT_TRUE(log.Contains("UnloadAsset may only be used on individual assets")) << log.Count();
    EXPECT_NE(Object::IDToPointer(go.GetInstanceID()), nullptr);

    TextAsset* text = Make<TextAsset>();
    // The asset must leave the fixture's list, because the unload below destroys it.
    m_Objects.pop_back();
    // Read while the asset lives; afterwards only the id may be used to look for it.
    const int id = text->GetInstanceID();
    ScriptingArguments asset;
    asset.AddObject(Scripting::ScriptingWrapperFor(text));
    EXPECT_EQ(TestString(CallTestMethod("ResourceCalls", "Unload", asset)), "gone");
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
}

TEST(ResourcesPaths, FolderMatchesIgnoreCaseAndStopAtNameBoundaries)
{
    using ResourcesICalls::PathStartsWithFolder;
    EXPECT_TRUE(PathStartsWithFolder("a/b", "A"));
    EXPECT_TRUE(PathStartsWithFolder("a", "a"));
    // The name goes on after the folder's last letter, so this is another name and not a child.
    EXPECT_FALSE(PathStartsWithFolder("ab", "a"));
    EXPECT_FALSE(PathStartsWithFolder("a", "a/"));
    EXPECT_TRUE(PathStartsWithFolder("anything", ""));
    EXPECT_FALSE(PathStartsWithFolder("a", "ab"));
}

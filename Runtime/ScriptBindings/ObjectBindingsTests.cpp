/*
 * Drives the object bindings from managed code: On and Static call a method of the script class
 * BindingCalls with a text that selects the call, and the outcome comes back as one string, such
 * as "ok", "true" or "ExceptionType:message". The tests compare that string and in places also
 * read the native object, which catches a getter and a setter that are wrong in the same way.
 * SetUp puts a freshly reset TagManager into the manager context and TearDown puts the earlier one
 * back. A test of a destroyed object has to fetch its wrapper while the object still lives.
 */
#include "Runtime/ScriptBindings/ObjectBindings.h"

#include "Runtime/Mono/ScriptBehavioursForTests.h"
#include "Runtime/Objects/Behaviours/TagManager.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Script calls on objects of the built classes, with the project's default
// tags.
class ObjectBindingsTest : public ScriptBehaviourTest
{
protected:
    void SetUp() override
    {
        ScriptBehaviourTest::SetUp();
        // Without a ready runtime nothing is replaced, and TearDown tests the same flag, so it
        // does not write the null m_PreviousTags into the context.
        if (!m_Ready)
            return;
        // Saved before the assertion below: if that one ends SetUp early, TearDown still runs and
        // has the right manager to restore.
        m_PreviousTags = GetManagerPtrFromContext(ManagerContext::kTagManager);
        m_Tags = Make<TagManager>();
        ASSERT_NE(m_Tags, nullptr);
        m_Tags->Reset();
        SetManagerInContext(ManagerContext::kTagManager, m_Tags);
    }
    void TearDown() override
    {
        // The context must stop pointing at m_Tags before the base class tears down.
        if (m_Ready)
            SetManagerInContext(ManagerContext::kTagManager, m_PreviousTags);
        ScriptBehaviourTest::TearDown();
    }

    // The wrapper goes first and the selecting text second, the order in which the script methods
    // take them. The wrapper may belong to a destroyed object; the exception then comes back as
    // text and does not end the test.
    static std::string On(const char* method, ScriptingObjectPtr wrapper, const char* what)
    {
        ScriptingArguments arguments;
        arguments.AddObject(wrapper);
        arguments.AddString(what);
        return TestString(CallTestMethod("BindingCalls", method, arguments));
    }
    // Asks for the wrapper at each call, so the game object must be alive. Tests of destroyed
    // objects keep a wrapper from before and use On.
    static std::string OnGameObject(Quelt::GameObject& go, const char* what)
    {
        return On("OnGameObject", Scripting::ScriptingWrapperFor(&go), what);
    }
    // The second argument is passed even to calls that take none, as an empty string, because the
    // script method has one signature for all of them.
    static std::string Static(const char* what, const char* argument = "")
    {
        ScriptingArguments arguments;
        arguments.AddString(what);
        arguments.AddString(argument);
        return TestString(CallTestMethod("BindingCalls", "Static", arguments));
    }
    static size_t LiveGameObjects()
    {
        dynamic_array<Object*> found;
        Object::FindObjectsOfType(ClassID(GameObject), found, false);
        return found.size();
    }

    Object* m_PreviousTags = nullptr;
    TagManager* m_Tags = nullptr;
};

// One row of the table below. The method names the script entry point and also decides which
// object is wrapped: the game object, its transform or its behaviour.
struct DestroyedCall
{
    const char* method;
    const char* call;
};
} // namespace

// Every instance call of the built classes on a wrapper whose object is
// destroyed raises the empty null-reference exception and makes nothing.
TEST_F(ObjectBindingsTest, CallsOnDestroyedObjectsRaiseTheEmptyNullReferenceAndChangeNothing)
{
    const DestroyedCall calls[] = {
        {"OnGameObject", "name"},
        {"OnGameObject", "set_name"},
        {"OnGameObject", "hideFlags"},
        {"OnGameObject", "set_hideFlags"},
        {"OnGameObject", "tag"},
        {"OnGameObject", "set_tag"},
        {"OnGameObject", "CompareTag"},
        {"OnGameObject", "SetActive"},
        {"OnGameObject", "active"},
        {"OnGameObject", "set_active"},
        {"OnGameObject", "SetActiveRecursively"},
        {"OnGameObject", "isStatic"},
        {"OnGameObject", "set_isStatic"},
        {"OnGameObject", "layer"},
        {"OnGameObject", "transform"},
        {"OnGameObject", "AddComponentType"},
        {"OnGameObject", "AddComponentName"},
        {"OnGameObject", "Instantiate"},
        {"OnGameObject", "InstantiateAt"},
        {"OnGameObject", "scene"},
        {"OnComponent", "CompareTag"},
        {"OnComponent", "transform"},
        {"OnComponent", "gameObject"},
        {"OnComponent", "hideFlags"},
        {"OnComponent", "GetComponent"},
        {"OnBehaviour", "useGUILayout"},
        {"OnBehaviour", "set_useGUILayout"},
        {"OnBehaviour", "StartCoroutine"},
        {"OnBehaviour", "Invoke"},
    };
    // Each row needs an object of its own, since the row ends by destroying it.
    for (const DestroyedCall& c : calls)
    {
        SCOPED_TRACE(std::string(c.method) + " " + c.call);
        Quelt::GameObject& go = MakeObject("Doomed", {"BindingTarget"});
        Object* target = &go;
        if (std::string(c.method) == "OnComponent")
            target = &go.GetComponent<Transform>();
        else if (std::string(c.method) == "OnBehaviour")
            target = &BehaviourOf(go);
        // A MonoBehaviour already has its script instance, which is used as it is; the game object
        // and the transform get theirs from ScriptingWrapperFor. Either way this must come before
        // the destruction, after which target dangles.
        ScriptingObjectPtr wrapper = target->GetClassID() == ClassID(MonoBehaviour)
                                         ? static_cast<MonoBehaviour*>(target)->GetInstance()
                                         : Scripting::ScriptingWrapperFor(target);
        ASSERT_NE(wrapper, nullptr);
        // Destroying the game object takes its components along, so this one call serves all three
        // kinds of target.
        DestroyObjectHighLevel(&go);
        // Counted after the destruction, so the doomed object is not in the number and an object
        // made by the call, for example by Instantiate or its InstantiateAt form, would raise it.
        const size_t before = LiveGameObjects();
        // Nothing follows the colon: the message is empty, unlike the "(null)" of a null argument
        // in the coroutine test.
        EXPECT_EQ(On(c.method, wrapper, c.call), "System.NullReferenceException:");
        EXPECT_EQ(LiveGameObjects(), before);
        EXPECT_EQ(m_Calls->GetCallCount(), 0u);
    }
}

TEST_F(ObjectBindingsTest, TagsAreNamedCheckedAndFound)
{
    Quelt::GameObject& go = MakeObject("Tagged", {});
    EXPECT_EQ(OnGameObject(go, "tag"), "Untagged");
    EXPECT_EQ(OnGameObject(go, "CompareTag"), "false");
    EXPECT_EQ(OnGameObject(go, "set_tag"), "ok");
    EXPECT_EQ(OnGameObject(go, "tag"), "Player");
    EXPECT_EQ(OnGameObject(go, "CompareTag"), "true");
    // An undefined tag raises with its name in the message, where a defined tag that differs just
    // answers false.
    EXPECT_EQ(OnGameObject(go, "CompareTagUndefined"), "QueltEngine.QueltException:Tag: Nope is not defined.");
    EXPECT_EQ(OnGameObject(go, "CompareTagNull"), "System.NullReferenceException:Tag: tag name is null.");
    EXPECT_EQ(Static("FindWithTag", "Player"), "Tagged");
    // Gives the next search an object that does carry "Untagged", so its null result cannot come
    // from a lack of candidates.
    MakeObject("Plain", {});
    EXPECT_EQ(Static("FindWithTag", "Untagged"), "null") << "untagged objects are in no tag list";
    EXPECT_EQ(Static("FindAllWithTag", "Player"), "GameObject Tagged");
    // The answer is the array's element type followed by the names found. "Finish" is a defined
    // tag that no object has, so the array is empty, while the undefined "Nope" below raises.
    EXPECT_EQ(Static("FindAllWithTag", "Finish"), "GameObject");
    EXPECT_EQ(Static("FindWithTag", "Nope"), "QueltEngine.QueltException:Tag: Nope is not defined.");
    EXPECT_EQ(On("OnComponent", Scripting::ScriptingWrapperFor(&go.GetComponent<Transform>()), "CompareTag"), "false");
}

// The raised text goes through the 5120-byte buffer: 5119 bytes survive.
TEST_F(ObjectBindingsTest, ARaisedMessageAbove5119BytesIsCut)
{
    Quelt::GameObject& go = MakeObject("Tagged", {});
    const std::string result = OnGameObject(go, "CompareTagLong");
    const std::string prefix = "QueltEngine.QueltException:";
    // An assertion, not an expectation: the substr below would throw if the result were shorter
    // than the prefix. The failure text is held to 80 characters because the whole result runs to
    // thousands.
    ASSERT_EQ(result.compare(0, prefix.size(), prefix), 0) << result.substr(0, 80);
    const std::string message = result.substr(prefix.size());
    EXPECT_EQ(message.size(), 5119u);
    // "Tag: " takes 5 bytes, which leaves 5114 for the x's, 5119 in all. The closing " is not
    // defined." falls past the cut.
    EXPECT_EQ(message, ("Tag: " + std::string(6000, 'x')).substr(0, 5119));
}

TEST_F(ObjectBindingsTest, ActivationFlagsAndHideFlags)
{
    Quelt::GameObject& parent = MakeObject("Parent", {});
    Quelt::GameObject& child = MakeObject("Child", {}, &parent);
    EXPECT_EQ(OnGameObject(child, "active"), "true");
    // The script switches the parent off. The child's own flag stays on, yet it reads as inactive
    // through its parent.
    EXPECT_EQ(OnGameObject(parent, "set_active"), "ok");
    EXPECT_FALSE(parent.IsSelfActive());
    EXPECT_EQ(OnGameObject(child, "active"), "false") << "active reads the hierarchy";
    EXPECT_TRUE(child.IsSelfActive());
    // The recursive call writes the flag of every object below as well, so the child's own flag
    // goes off here, which set_active left alone.
    EXPECT_EQ(OnGameObject(parent, "SetActiveRecursively"), "ok");
    EXPECT_FALSE(child.IsSelfActive());
    EXPECT_EQ(OnGameObject(parent, "set_isStatic"), "ok");
    EXPECT_EQ(OnGameObject(parent, "isStatic"), "false");
    EXPECT_EQ(OnGameObject(parent, "hideFlags"), "0");
    EXPECT_EQ(OnGameObject(parent, "set_hideFlags"), "ok");
    EXPECT_EQ(OnGameObject(parent, "hideFlags"), "52");
    // Reads the native value too, to show that the script's 52 reached the object itself.
    EXPECT_EQ(parent.GetHideFlags(), 52);
}

TEST_F(ObjectBindingsTest, AddComponentByTypeAddsScriptsAndRefusesNull)
{
    Quelt::GameObject& go = MakeObject("Host", {});
    EXPECT_EQ(OnGameObject(go, "AddComponentType"), "BindingTarget");
    // The transform that the object starts with and the added script make 2. A null type gives
    // null and leaves the count there.
    EXPECT_EQ(go.GetComponentCount(), 2);
    EXPECT_EQ(OnGameObject(go, "AddComponentNullType"), "null");
    EXPECT_EQ(go.GetComponentCount(), 2);
}

TEST_F(ObjectBindingsTest, InstantiateNamesTheCloneAndPlacesIt)
{
    Quelt::GameObject& go = MakeObject("Source", {});
    const std::string placed = OnGameObject(go, "InstantiateAt");
    EXPECT_EQ(placed, "Source(Clone) 1,2,3");
    EXPECT_EQ(OnGameObject(go, "Instantiate"), "Source(Clone)");
    // The clones are roots of their own; remove them with the test's roots.
    dynamic_array<Object*> found;
    Object::FindObjectsOfType(ClassID(GameObject), found, false);
    // Both clones bear the same name, so one pass finds the two of them; "Source" itself does not
    // match and is not added a second time.
    for (Object* o : found)
        if (static_cast<Quelt::GameObject*>(o)->GetName() == std::string("Source(Clone)"))
            m_Roots.push_back(o->GetInstanceID());
}

TEST_F(ObjectBindingsTest, PrimitivesFindAndExistence)
{
    // A kind outside the known ones gives null and raises nothing.
    EXPECT_EQ(Static("CreatePrimitive", "6"), "null");
    EXPECT_EQ(Static("CreatePrimitive", "-1"), "null");
    Quelt::GameObject& root = MakeObject("Root", {});
    MakeObject("Leaf", {}, &root);
    EXPECT_EQ(Static("Find", "/Root"), "Root");
    EXPECT_EQ(Static("Find", "/Leaf"), "null") << "a leading slash matches roots only";
    EXPECT_EQ(Static("Find", "Root/Leaf"), "Leaf");
    EXPECT_EQ(Static("Find", ""), "null");
    EXPECT_EQ(Static("Find", "/"), "null");
    // The expected number is counted afresh at each use, so objects left over from elsewhere do
    // not matter and the count after root is switched off is compared with the new state.
    const auto activeGameObjects = []
    {
        dynamic_array<Object*> all;
        Object::FindObjectsOfType(ClassID(GameObject), all, false);
        int active = 0;
        for (Object* o : all)
            active += static_cast<Quelt::GameObject*>(o)->IsActive() ? 1 : 0;
        return std::to_string(active);
    };
    EXPECT_EQ(Static("FindObjectsOfType"), activeGameObjects());
    root.SetSelfActive(false);
    EXPECT_EQ(Static("Find", "/Root"), "null") << "inactive objects are never found";
    EXPECT_EQ(Static("FindObjectsOfType"), activeGameObjects()) << "scene searches skip inactive game objects";
    EXPECT_EQ(OnGameObject(root, "scene"), "0") << "a game object of no scene";
    EXPECT_EQ(Static("DontDestroyOnLoadNull"), "ok");
    EXPECT_EQ(Static("Exists", "0"), "false");
    EXPECT_EQ(Static("Exists", std::to_string(root.GetInstanceID()).c_str()), "true");
    Quelt::GameObject& gone = MakeObject("Gone", {});
    // The ID has to be read now, since the reference dangles once the object is destroyed.
    const int goneID = gone.GetInstanceID();
    DestroyObjectHighLevel(&gone);
    EXPECT_EQ(Static("Exists", std::to_string(goneID).c_str()), "false");
}

TEST_F(ObjectBindingsTest, CoroutineArgumentsAreCheckedBeforeTheSelfObject)
{
    Quelt::GameObject& go = MakeObject("Runner", {"BindingTarget"});
    ScriptingObjectPtr behaviour = BehaviourOf(go).GetInstance();
    EXPECT_EQ(On("OnBehaviour", behaviour, "useGUILayout"), "true");
    EXPECT_EQ(On("OnBehaviour", behaviour, "set_useGUILayout"), "ok");
    EXPECT_FALSE(BehaviourOf(go).GetUseGUILayout());
    DestroyObjectHighLevel(&go);
    // Both the argument and the object are bad in these calls. The "(null)" message belongs to the
    // argument and the empty one to the object, so seeing "(null)" proves that the argument is
    // checked first.
    for (const char* call :
         {"StartCoroutineNullName", "StartCoroutineNullRoutine", "StopCoroutineNullRoutine", "StopCoroutineNullHandle"})
        EXPECT_EQ(On("OnBehaviour", behaviour, call), "System.NullReferenceException:(null)") << call;
    // With a good argument the call gets as far as the destroyed object and raises the empty
    // message.
    EXPECT_EQ(On("OnBehaviour", behaviour, "StartCoroutine"), "System.NullReferenceException:");
}

TEST_F(ObjectBindingsTest, ScriptableObjectsAreCreatedByNameAndType)
{
    // A name without a script and a null type both give null, not an exception.
    EXPECT_EQ(Static("CreateInstanceMissing", "NoSuchScript"), "null");
    EXPECT_EQ(Static("CreateInstanceNullType"), "null");
    EXPECT_EQ(Static("CreateInstanceAsset"), "Asset");
    EXPECT_EQ(Static("SetDirtyDestroyed"), "System.NullReferenceException:");
}

// The managed constructor gives the instance its engine object, with one
// warning for the object.
TEST_F(ObjectBindingsTest, AScriptableObjectMadeWithNewWarnsOnceAndWorks)
{
    // Must exist before the call, or the warning would be missed.
    LogCapture log;
    EXPECT_EQ(Static("NewAsset"), "engine object");
    EXPECT_TRUE(log.Contains("ScriptingTests.Behaviours.Asset must be instantiated using the "
                             "ScriptableObject.CreateInstance method instead of new Asset."));
    EXPECT_EQ(log.Count(), 1u);
}

// Object arguments taken as instance IDs read a null reference as ID 0:
// nothing is destroyed and nothing is logged.
TEST_F(ObjectBindingsTest, NullObjectArgumentsTakenAsInstanceIDsDoNothing)
{
    Quelt::GameObject& kept = MakeObject("Kept", {});
    const size_t before = LiveGameObjects();
    LogCapture log;
    for (const char* call : {"DestroyNull", "DestroyObjectNull"})
        EXPECT_EQ(Static(call), "ok") << call;
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_EQ(LiveGameObjects(), before);
    // An unchanged count could hide one object lost and another made, so the kept object is also
    // looked up by its ID.
    EXPECT_EQ(Object::IDToPointer(kept.GetInstanceID()), &kept);
}

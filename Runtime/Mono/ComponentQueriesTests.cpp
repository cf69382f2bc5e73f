/*
 * Checks the component queries against small hierarchies of test scripts, mostly by calling the
 * native functions directly. The fixture turns results into short texts of object and class names,
 * so one comparison covers content and order together. List contents are read back through managed
 * helper methods, which shows the list as script sees it. The null type test goes through a
 * managed call, because it has to receive a raised exception.
 */
#include "Runtime/Mono/ComponentQueries.h"

#include "Runtime/Mono/ScriptBehavioursForTests.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingMethodInvoker.h"

namespace
{
// Shared helpers for building queries and describing their results; the test scripts and objects
// come from the base fixture.
class ComponentQueriesTest : public ScriptBehaviourTest
{
protected:
    static ScriptingObjectPtr TypeOf(ScriptingClassPtr klass) { return Scripting::TypeObjectForClass(klass); }
    static ScriptingObjectPtr TestType(const char* name) { return TypeOf(TestClass(name)); }
    static ScriptingObjectPtr EngineType(ScriptingClassPtr klass) { return TypeOf(klass); }
    static ScriptingClassPtr Engine(const char* name)
    {
        return Scripting::LookupClass("QueltEngine", "QueltEngine", name);
    }

    // Asks for typed results throughout, so arrays have the searched class as their element type.
    static ScriptingObjectPtr Query(Quelt::GameObject& go, ScriptingObjectPtr type, bool recursive, bool oneOnly,
                                    bool includeInactive, int direction = 0, ScriptingObjectPtr list = nullptr)
    {
        ComponentQuery query;
        query.gameObject = &go;
        query.searchedType = type;
        query.recursive = recursive;
        query.oneOnly = oneOnly;
        query.includeInactive = includeInactive;
        query.direction = direction;
        query.typedResult = true;
        query.resultList = list;
        return GetComponentsInternal(query);
    }
    // The game objects' names of the matches in an array, space-separated.
    static std::string Names(ScriptingObjectPtr result)
    {
        // A null result reads as "null" and an empty array as an empty text, so the tests can tell
        // the two apart.
        if (result == nullptr)
            return "null";
        ScriptingArrayPtr array = reinterpret_cast<ScriptingArrayPtr>(result);
        std::string names;
        for (int64_t i = 0; i < Scripting::GetArrayLength(array); ++i)
            names += (i ? " " : "") + NameOf(Scripting::GetArrayElementObject(array, size_t(i)));
        return names;
    }
    static std::string NameOf(ScriptingObjectPtr wrapper)
    {
        if (wrapper == nullptr)
            return "null";
        Object* object = static_cast<Object*>(Scripting::GetCachedPtrFromScriptingWrapper(wrapper));
        Quelt::Component* component = static_cast<Quelt::Component*>(object);
        // The class name is the native one, so each script shows as MonoBehaviour whatever its
        // script class is. Tests that must tell scripts on one object apart compare instances
        // instead.
        return std::string(component->GetGameObject().GetName()) + "." + component->GetClassName();
    }
    static ScriptingObjectPtr Wrapper(Quelt::Component& component)
    {
        return Scripting::ScriptingWrapperFor(&component);
    }
    // Calls a method of the managed Lists class with one object and returns its text.
    static std::string CallLists(const char* method, ScriptingObjectPtr argument)
    {
        ScriptingArguments arguments;
        arguments.AddObject(argument);
        return TestString(CallTestMethod("Lists", method, arguments));
    }
};
} // namespace

TEST_F(ComponentQueriesTest, TheFastPathTakesEngineClassesExactlyOrWithDerivedOnes)
{
    // Behaviour indices count scripts only: 0 is UnrelatedScript and 1 is QueriedScript, while the
    // transform comes before both among the components.
    Quelt::GameObject& go = MakeObject("A", {"UnrelatedScript", "QueriedScript"});
    MonoBehaviour& unrelated = BehaviourOf(go, 0);
    MonoBehaviour& queried = BehaviourOf(go, 1);
    // Component: the first component of it or a derived class, the transform.
    EXPECT_EQ(GetComponentFastPath(go, EngineType(GetCoreScriptingClasses().Component)),
              Wrapper(go.GetComponent<Transform>()));
    EXPECT_EQ(GetComponentFastPath(go, EngineType(Engine("Transform"))), Wrapper(go.GetComponent<Transform>()));
    // Behaviour: the first script behaviour; its wrapper is the script instance.
    EXPECT_EQ(GetComponentFastPath(go, EngineType(Engine("Behaviour"))), unrelated.GetInstance());
    // The sealed MonoBehaviour class: exactly class 114.
    EXPECT_EQ(GetComponentFastPath(go, EngineType(GetCoreScriptingClasses().MonoBehaviour)), unrelated.GetInstance());
    // A script class takes the general path.
    EXPECT_EQ(GetComponentFastPath(go, TestType("QueriedScript")), queried.GetInstance());
    // A base class instance does not satisfy a search for the derived class.
    EXPECT_EQ(GetComponentFastPath(go, TestType("DerivedQueriedScript")), nullptr);
    // An engine class that the object lacks gives null rather than an exception.
    EXPECT_EQ(GetComponentFastPath(go, EngineType(Engine("Camera"))), nullptr);
}

TEST_F(ComponentQueriesTest, ScriptClassesMatchDerivedScriptsAndInterfacesMatchImplementers)
{
    // The unrelated script stands first, so a search that took the first behaviour without testing
    // its class would fail below.
    Quelt::GameObject& go = MakeObject("A", {"UnrelatedScript", "DerivedQueriedScript", "QueriedScript"});
    // Two names, not three: the derived script and the base script match, the unrelated one does
    // not.
    EXPECT_EQ(Names(Query(go, TestType("QueriedScript"), false, false, true)), "A.MonoBehaviour A.MonoBehaviour");
    // One-only takes component order, not the closest class: the derived script at index 1 comes
    // before the exact one at index 2.
    EXPECT_EQ(Query(go, TestType("QueriedScript"), false, true, true), BehaviourOf(go, 1).GetInstance());
    // The derived script also satisfies the interface search and is again the first match.
    EXPECT_EQ(Query(go, TestType("IQueried"), false, true, true), BehaviourOf(go, 1).GetInstance());
    EXPECT_EQ(Names(Query(go, TestType("IQueried"), false, false, true)), "A.MonoBehaviour A.MonoBehaviour");
    EXPECT_EQ(Names(Query(go, TestType("DerivedQueriedScript"), false, false, true)), "A.MonoBehaviour");
    // The transform's managed class does not implement it: no match.
    ScriptingClassPtr serializationReceiver = GetCoreScriptingClasses().ISerializationCallbackReceiver;
    // The empty text stands for an array of length zero; null would read as "null".
    EXPECT_EQ(Names(Query(go, EngineType(serializationReceiver), false, false, true)), "");
    // Typed results are arrays of the searched class.
    EXPECT_EQ(CallLists("ElementType", Query(go, TestType("IQueried"), false, false, true)), "IQueried[2]");
}

TEST_F(ComponentQueriesTest, DownwardSearchesEnterOnlyChildrenWhoseOwnFlagIsSetUnlessAsked)
{
    // Root has two children, Sleeping and Awake, each with one child of its own. Awake carries a
    // script that does not match, so it shows that the walk goes on below an object without a
    // match.
    Quelt::GameObject& root = MakeObject("Root", {"QueriedScript"});
    Quelt::GameObject& sleeping = MakeObject("Sleeping", {"QueriedScript"}, &root);
    MakeObject("UnderSleeping", {"QueriedScript"}, &sleeping);
    Quelt::GameObject& awake = MakeObject("Awake", {"UnrelatedScript"}, &root);
    MakeObject("UnderAwake", {"QueriedScript"}, &awake);
    sleeping.SetSelfActive(false);
    ScriptingObjectPtr type = TestType("QueriedScript");

    // UnderSleeping is missing although its own flag was not cleared, because the walk does not
    // enter Sleeping at all.
    EXPECT_EQ(Names(Query(root, type, true, false, false)), "Root.MonoBehaviour UnderAwake.MonoBehaviour");
    // The order shows the depth-first walk: everything below Sleeping comes before the branch of
    // Awake.
    EXPECT_EQ(Names(Query(root, type, true, false, true)),
              "Root.MonoBehaviour Sleeping.MonoBehaviour UnderSleeping.MonoBehaviour UnderAwake.MonoBehaviour");
    // One only on an inactive game object still tests its own components.
    root.SetSelfActive(false);
    // The flag excludes inactive children only; the object on which the search starts is tested
    // regardless.
    EXPECT_EQ(NameOf(Query(root, type, true, true, false)), "Root.MonoBehaviour");
    // UnderAwake is now inactive through Root, yet it is found because only the own flags of
    // children are read.
    EXPECT_EQ(NameOf(Query(awake, TestType("QueriedScript"), true, true, false)), "UnderAwake.MonoBehaviour");
    // Not recursive: the object only.
    EXPECT_EQ(Names(Query(awake, type, false, false, false)), "");
    // A direction that is neither down nor up finds nothing.
    EXPECT_EQ(Names(Query(root, type, true, false, true, 2)), "");
}

TEST_F(ComponentQueriesTest, UpwardSearchesPassOverInactiveAncestors)
{
    Quelt::GameObject& grandparent = MakeObject("Grandparent", {"QueriedScript"});
    Quelt::GameObject& parent = MakeObject("Parent", {"QueriedScript"}, &grandparent);
    Quelt::GameObject& child = MakeObject("Child", {"QueriedScript"}, &parent);
    ScriptingObjectPtr type = TestType("QueriedScript");
    // The upward search begins with the object itself, so Child wins over its ancestors.
    EXPECT_EQ(NameOf(Query(child, type, true, true, false, 1)), "Child.MonoBehaviour");
    EXPECT_EQ(Names(Query(child, type, true, false, false, 1)),
              "Child.MonoBehaviour Parent.MonoBehaviour Grandparent.MonoBehaviour");
    parent.SetSelfActive(false);
    // Switching Parent off makes Child inactive too, so both are passed over and the climb ends at
    // Grandparent.
    EXPECT_EQ(NameOf(Query(child, type, true, true, false, 1)), "Grandparent.MonoBehaviour");
    // With inactive objects included, the order is again from the object up to the root.
    EXPECT_EQ(Names(Query(child, type, true, false, true, 1)),
              "Child.MonoBehaviour Parent.MonoBehaviour Grandparent.MonoBehaviour");
}

TEST_F(ComponentQueriesTest, AResultListKeepsAnArrayThatIsLongEnough)
{
    Quelt::GameObject& go = MakeObject("A", {"QueriedScript", "QueriedScript", "QueriedScript"});
    ScriptingArguments ten;
    ten.AddInt(10);
    // The list starts with a backing array of ten null slots, more than the three matches need.
    ScriptingObjectPtr list = CallTestMethod("Lists", "OfNulls", ten);
    ASSERT_NE(list, nullptr);
    // Reads the list's version through a managed helper, before and after the fill.
    auto versionOf = [&]
    {
        ScriptingMethodInvoker invoker(Scripting::FindMethodByName(TestClass("Lists"), "Version", 1));
        invoker.Arguments().AddObject(list);
        return invoker.InvokeReturningInt();
    };
    const int before = versionOf();
    // The return value is null because the matches go into the list.
    EXPECT_EQ(Query(go, TestType("QueriedScript"), false, false, true, 0, list), nullptr);
    // The text is the size, the array length and one mark per slot: three filled, seven null, with
    // the array of ten kept.
    EXPECT_EQ(CallLists("Describe", list), "3/10:xxx.......");
    // One fill raises the version by exactly one, however many elements it writes.
    EXPECT_EQ(versionOf(), before + 1);

    // Too short: a new array exactly as long as the matches.
    ScriptingArguments one;
    one.AddInt(1);
    ScriptingObjectPtr shortList = CallTestMethod("Lists", "OfNulls", one);
    // One slot can not hold three matches, so this takes the path that replaces the array.
    Query(go, TestType("QueriedScript"), false, false, true, 0, shortList);
    EXPECT_EQ(CallLists("Describe", shortList), "3/3:xxx");
    // No match empties the list.
    Query(go, TestType("UnrelatedScript"), false, false, true, 0, list);
    // The size drops to 0 while the array keeps its ten slots, and the three wrappers from the
    // first fill are cleared.
    EXPECT_EQ(CallLists("Describe", list), "0/10:..........");
}

TEST_F(ComponentQueriesTest, ANullTypeRaisesAnArgumentException)
{
    Quelt::GameObject& go = MakeObject("A", {});
    ScriptingObjectPtr wrapper = Scripting::ScriptingWrapperFor(&go);
    ASSERT_NE(wrapper, nullptr);
    // Starts from the managed GetComponents method, so that the exception raised in native code
    // passes through a managed frame and comes back to the invoker.
    ScriptingMethodInvoker invoker(Scripting::FindMethodByName(Scripting::GetObjectClass(wrapper), "GetComponents", 1));
    invoker.SetTarget(wrapper);
    // The exception is expected here, so it is kept out of the log.
    invoker.SetLogException(false);
    invoker.Arguments().AddObject(nullptr);
    ScriptingExceptionPtr exception = nullptr;
    invoker.Invoke(&exception);
    // Asserted first, since the details below are read from this object.
    ASSERT_NE(exception, nullptr);
    ScriptingExceptionInfo info;
    Scripting::ExtractExceptionInfo(exception, info);
    // The extracted message carries the exception's class name in front of the text that was
    // raised.
    EXPECT_EQ(std::string(info.message.c_str()), "ArgumentException: Type cannot be null.");
}

TEST_F(ComponentQueriesTest, ComponentsByNameAreEngineClassesOrScriptClasses)
{
    Quelt::GameObject& go = MakeObject("A", {"UnrelatedScript", "DerivedQueriedScript"});
    // Engine class names are looked up without a namespace.
    EXPECT_EQ(FindComponentByName(go, "Transform"), Wrapper(go.GetComponent<Transform>()));
    // Camera is a known component class, so the lookup ends at the engine branch with null.
    EXPECT_EQ(FindComponentByName(go, "Camera"), nullptr);
    // Script names are given in full here, with their namespace.
    EXPECT_EQ(FindComponentByName(go, "ScriptingTests.DerivedQueriedScript"), BehaviourOf(go, 1).GetInstance());
    // Null although a derived script is attached. The last loop would accept that instance, so the
    // name was not resolved to a class in the first place.
    EXPECT_EQ(FindComponentByName(go, "ScriptingTests.QueriedScript"), nullptr);
    EXPECT_EQ(FindComponentByName(go, "NoSuchScript"), nullptr);
    EXPECT_EQ(FindComponentByName(go, ""), nullptr);
}

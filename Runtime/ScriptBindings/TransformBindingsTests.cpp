/*
 * Exercises the transform calls mostly from the script side. The helpers pack a wrapper and an
 * operation name into ScriptingArguments, run a method of the test assembly and hand back its
 * answer as text; the tests then compare that text and look at the native Transform for the
 * effect. A raised exception arrives as its type name, a colon and its message, so an exception
 * with an empty message ends at the colon. The refusal of a descendant as parent is tested by
 * calling TransformICalls directly.
 */
#include "Runtime/ScriptBindings/TransformBindings.h"

#include "Runtime/Core/Math/EulerAngles.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Mono/ScriptBehavioursForTests.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Adds shorthands for the script classes BindingCalls and TransformMoves to the shared fixture.
// Arguments are positional, so the order of the Add calls must match the parameters of the script
// method.
class TransformBindingsTest : public ScriptBehaviourTest
{
protected:
    static std::string Call(const char* method, ScriptingArguments arguments)
    {
        return TestString(CallTestMethod("BindingCalls", method, arguments));
    }
    // Runs all count steps inside a single script call, with way naming how the script makes the
    // move. The step travels as three separate floats, and "ok" comes back when the loop ends
    // without an exception.
    static std::string Move(Transform& t, const char* way, const Vector3f& step, int count)
    {
        ScriptingArguments arguments;
        arguments.AddObject(Scripting::ScriptingWrapperFor(&t));
        arguments.AddString(way);
        arguments.AddFloat(step.x);
        arguments.AddFloat(step.y);
        arguments.AddFloat(step.z);
        arguments.AddInt(count);
        return TestString(CallTestMethod("TransformMoves", "MoveAlongOwnAxes", arguments));
    }
    // Needs a live transform, since the wrapper is looked up from the native object at the time of
    // the call.
    static std::string OnTransform(Transform& t, const char* what)
    {
        ScriptingArguments arguments;
        arguments.AddObject(Scripting::ScriptingWrapperFor(&t));
        arguments.AddString(what);
        return Call("OnTransform", arguments);
    }
};
} // namespace

// Every instance call on a wrapper whose object is gone raises the empty
// null-reference exception and changes nothing.
TEST_F(TransformBindingsTest, CallsOnADestroyedTransformRaiseTheEmptyNullReference)
{
    // Operation names understood by the script's OnTransform. Object calls such as name and
    // gameObject stand beside the transform's own, as they too must notice that the native object
    // is gone.
    const char* calls[] = {"position",       "set_position", "rotation",       "localScale",      "childCount",
                           "GetChild",       "SetParent",    "DetachChildren", "SetSiblingIndex", "LookAt",
                           "TransformPoint", "Translate",    "name",           "set_name",        "gameObject",
                           "transform",      "Find"};
    for (const char* call : calls)
    {
        // A fresh object for each name, because the previous one has been destroyed.
        Quelt::GameObject& go = MakeObject("Doomed", {});
        Transform& t = go.GetComponent<Transform>();
        // The wrapper has to be taken while the transform still exists. Checking it for null makes
        // sure that the exception below comes from the destroyed object and not from a null
        // argument.
        ScriptingObjectPtr wrapper = Scripting::ScriptingWrapperFor(&t);
        ASSERT_NE(wrapper, nullptr);
        DestroyObjectHighLevel(&go);
        // Packed by hand because OnTransform would look the wrapper up through t, which no longer
        // refers to a live object.
        ScriptingArguments arguments;
        arguments.AddObject(wrapper);
        arguments.AddString(call);
        EXPECT_EQ(Call("OnTransform", arguments), "System.NullReferenceException:") << call;
    }
}

// Translate in the transform's own space moves exactly as adding
// TransformDirection to the position does, step by step, under rotated and
// unevenly scaled parents: the scale never stretches the step, and the
// whole move is the world-rotated step times the count.
TEST_F(TransformBindingsTest, TranslateMovesAlongTheRotatedAxesAsAddingTheDirectionDoes)
{
    struct Case
    {
        const char* what;
        Vector3f parentEuler;
        Vector3f parentScale;
        Vector3f euler;
        Vector3f step;
    };
    const Case cases[] = {
        {"unrotated", {0, 0, 0}, {1, 1, 1}, {0, 0, 0}, {0.25f, -1.0f, 2.0f}},
        {"turned", {0, 0, 0}, {1, 1, 1}, {0.3f, 1.1f, -0.7f}, {1e-3f, 0, 0}},
        {"under a turned, scaled parent",
         {0.5f, -0.2f, 1.3f},
         {2.0f, 0.5f, 3.0f},
         {-1.0f, 0.4f, 0.9f},
         {1e-3f, 2e-3f, -3e-3f}},
    };
    // Enough steps for an error in a single step to add up: a step of 0.001 along one axis becomes
    // a move 0.2 long, far above the 0.001 tolerance used below.
    const int kSteps = 200;
    for (const Case& c : cases)
    {
        // Twin hierarchies: one moved by the way under test, one by adding
        // the direction.
        auto makeChild = [&](const char* name) -> Transform&
        {
            // Each call builds its own parent, so moving one twin cannot disturb another and all
            // start from the same pose.
            Quelt::GameObject& parent = MakeObject("Parent", {});
            Transform& p = parent.GetComponent<Transform>();
            p.SetLocalPosition(Vector3f(1, 2, 3));
            p.SetLocalRotation(EulerToQuaternion(c.parentEuler));
            p.SetLocalScale(c.parentScale);
            Transform& t = MakeObject(name, {}, &parent).GetComponent<Transform>();
            t.SetLocalPosition(Vector3f(4, -5, 6));
            t.SetLocalRotation(EulerToQuaternion(c.euler));
            return t;
        };
        Transform& reference = makeChild("Reference");
        const Vector3f start = reference.GetPosition();
        // The world rotation alone turns the step; the parent's scale is left out on purpose. In
        // the unrotated case the step stays (0.25, -1, 2), so 200 steps lead from (5, -3, 9) to
        // (55, -203, 409).
        const Vector3f worldStep = RotateVectorByQuat(reference.GetRotation(), c.step);
        ASSERT_EQ(Move(reference, "AddDirection", c.step, kSteps), "ok") << c.what;
        const Vector3f moved = reference.GetPosition();
        // Compared with a tolerance, since 200 float additions round differently from one
        // multiplication by 200.
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(moved[axis] - start[axis], worldStep[axis] * kSteps, 1e-3f) << c.what << " axis " << axis;
        // Three ways for the script to ask for the same own-space move; each must end where the
        // reference did.
        for (const char* way : {"Translate", "TranslateComponents", "TranslateSelf"})
        {
            Transform& t = makeChild(way);
            ASSERT_EQ(Move(t, way, c.step, kSteps), "ok") << c.what << " " << way;
            const Vector3f p = t.GetPosition();
            // Exact equality is intended: the same float operations in the same order give the
            // same bits, and a tolerance would hide a Translate that computes its step
            // differently.
            EXPECT_TRUE(p.x == moved.x && p.y == moved.y && p.z == moved.z)
                << c.what << " " << way << ": (" << p.x << ", " << p.y << ", " << p.z << ") beside (" << moved.x << ", "
                << moved.y << ", " << moved.z << ")";
        }
    }
}

TEST_F(TransformBindingsTest, IsChildOfChecksItsArgumentBeforeItself)
{
    Quelt::GameObject& parent = MakeObject("Parent", {});
    Quelt::GameObject& child = MakeObject("Child", {}, &parent);
    Transform& c = child.GetComponent<Transform>();
    // The transform itself is alive here, so the exception can come only from the null argument.
    EXPECT_EQ(OnTransform(c, "IsChildOfNull"), "System.NullReferenceException:");
    ScriptingArguments arguments;
    arguments.AddObject(Scripting::ScriptingWrapperFor(&c));
    arguments.AddObject(Scripting::ScriptingWrapperFor(&parent.GetComponent<Transform>()));
    EXPECT_EQ(Call("IsChildOf", arguments), "true");
    // A transform counts as a child of itself.
    ScriptingArguments self;
    self.AddObject(Scripting::ScriptingWrapperFor(&c));
    self.AddObject(Scripting::ScriptingWrapperFor(&c));
    EXPECT_EQ(Call("IsChildOf", self), "true");
}

TEST_F(TransformBindingsTest, GetChildOutOfBoundsRaisesTheEngineException)
{
    Quelt::GameObject& go = MakeObject("Leaf", {});
    // The object has no children, so no index is valid. The text pins both the exception type and
    // its exact message.
    EXPECT_EQ(OnTransform(go.GetComponent<Transform>(), "GetChild"),
              "QueltEngine.QueltException:Transform child out of bounds");
}

TEST_F(TransformBindingsTest, SiblingIndexMinusOneMovesToTheEnd)
{
    Quelt::GameObject& parent = MakeObject("Parent", {});
    Quelt::GameObject& a = MakeObject("A", {}, &parent);
    Quelt::GameObject& b = MakeObject("B", {}, &parent);
    Quelt::GameObject& c = MakeObject("C", {}, &parent);
    Transform& ta = a.GetComponent<Transform>();
    // The script passes -1 as the index. The order A, B, C must become B, C, A, with the others
    // keeping their relative order.
    EXPECT_EQ(OnTransform(ta, "SetSiblingIndex"), "ok");
    Transform& p = parent.GetComponent<Transform>();
    EXPECT_EQ(&p.GetChild(0), &b.GetComponent<Transform>());
    EXPECT_EQ(&p.GetChild(1), &c.GetComponent<Transform>());
    EXPECT_EQ(&p.GetChild(2), &ta);
}

TEST_F(TransformBindingsTest, SetParentRefusesADescendantAndDetachChildrenEmptiesTheList)
{
    Quelt::GameObject& parent = MakeObject("Parent", {});
    Quelt::GameObject& child = MakeObject("Child", {}, &parent);
    Transform& p = parent.GetComponent<Transform>();
    Transform& c = child.GetComponent<Transform>();
    // Asks for the parent to be put under its own child, which would close a loop in the
    // hierarchy. Both links are checked afterwards, as a refusal must leave them as they were.
    TransformICalls::SetParent(Scripting::ScriptingWrapperFor(&p), Scripting::ScriptingWrapperFor(&c), true);
    EXPECT_EQ(p.GetParent(), nullptr) << "a transform never becomes the child of its descendant";
    EXPECT_EQ(c.GetParent(), &p);
    // A second child makes DetachChildren empty a list of more than one.
    MakeObject("Second", {}, &parent);
    EXPECT_EQ(OnTransform(p, "DetachChildren"), "ok");
    EXPECT_EQ(p.GetChildrenCount(), 0);
}

// A child that SetParent refuses to move is skipped, the others still go,
// and the loop ends when only refused ones remain.
TEST_F(TransformBindingsTest, DetachChildrenSkipsTheChildrenItMayNotMoveAndEnds)
{
    // Reading the kept text also clears it, so this call drops whatever earlier scripts left
    // behind.
    Call("DetacherKept", {});
    {
        // Destroyed: the detaching child is being destroyed, its sibling is
        // free to go.
        Quelt::GameObject& parent = MakeObject("Parent", {});
        Quelt::GameObject& doomed = MakeObject("Doomed", {"DestroyDetacher"}, &parent);
        Quelt::GameObject& sibling = MakeObject("Sibling", {}, &parent);
        // Once detached, the sibling is no longer reached through Parent, so it is entered among
        // the fixture's roots itself.
        m_Roots.push_back(sibling.GetInstanceID());
        DestroyObjectHighLevel(&doomed);
        // One child is left at this point: the one being destroyed, which may not be moved.
        EXPECT_EQ(Call("DetacherKept", {}), "destroy:1;");
        EXPECT_EQ(sibling.GetComponent<Transform>().GetParent(), nullptr);
    }
    {
        // Deactivated: the parent is being deactivated, so every child is
        // refused with the hierarchy error.
        Quelt::GameObject& parent = MakeObject("Parent", {});
        MakeObject("Disabled", {"DisableDetacher"}, &parent);
        MakeObject("Second", {}, &parent);
        // The capture must exist before the deactivation, because the error is logged during
        // SetSelfActive.
        LogCapture log;
        parent.SetSelfActive(false);
        // Both children were refused, so the count is still 2, and the native child list below
        // agrees.
        EXPECT_EQ(Call("DetacherKept", {}), "disable:2;");
        EXPECT_TRUE(log.Contains("Cannot change GameObject hierarchy while activating or deactivating the parent."));
        EXPECT_EQ(parent.GetComponent<Transform>().GetChildrenCount(), 2);
    }
}

TEST_F(TransformBindingsTest, TheAndroidAndMotionCallsAreNotBoundAndFailWhenCalled)
{
    for (const char* call : {"AndroidDebug", "MotionDuration"})
    {
        const std::string result = Call(call, {});
        // A plain "false" would mean that the call had quietly reached some body that answers. It
        // has to fail with an exception, and not with a null reference, which would point to a
        // cause other than the absent binding.
        EXPECT_NE(result, "false") << call;
        EXPECT_NE(result.find("Exception"), std::string::npos) << call << ": " << result;
        EXPECT_EQ(result.find("NullReferenceException"), std::string::npos) << call << ": " << result;
    }
}

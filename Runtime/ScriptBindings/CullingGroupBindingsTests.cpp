/*
 * Runs the culling group calls from managed test scripts and compares the strings they return.
 * Each test creates groups through the script, culls with a real camera and then takes the events
 * the script's handler collected. An event such as "3v0" reads as sphere 3, visible, distance band
 * 0, and "0i1" as sphere 0, invisible, band 1. TearDown disposes the script's groups and checks
 * that the manager's list is empty, so no group reaches the next test.
 */
#include "Runtime/ScriptBindings/CullingGroupBindings.h"
#include "Runtime/Core/SanitizerBuild.h"

#include "Runtime/Mono/ScriptBehavioursForTests.h"
#include "Runtime/Rendering/CameraForTests.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/CullingGroup.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

#if defined(QUELT_ADDRESS_SANITIZER)
// GTEST_SKIP returns from the function it stands in, so this has to be a macro used directly in
// the test body, before anything is created.
#define QUELT_CULLING_SKIP_RAISES() GTEST_SKIP() << "Mono's unwinding past native frames confuses AddressSanitizer"
#else
#define QUELT_CULLING_SKIP_RAISES() (void)0
#endif

namespace
{
class CullingGroupBindingsTest : public CameraTestBaseOver<ScriptBehaviourTest>
{
protected:
    void TearDown() override
    {
        // The script's groups go with the test, through their own objects.
        if (m_Ready)
            Call("DisposeAll");
        // Finalized groups are only queued, so the queue has to be emptied before the list can be
        // expected to be empty.
        GetCullingGroupManager().DestroyQueuedGroups();
        EXPECT_TRUE(GetCullingGroupManager().GetGroups().empty());
        CameraTestBaseOver<ScriptBehaviourTest>::TearDown();
        // Last, because disposing the groups above may still need the hooks to free their handles.
        SetCullingGroupScriptingHooks(nullptr);
    }
    static std::string Call(const char* method, const ScriptingArguments& arguments = {})
    {
        MonoException* exception = nullptr;
        MonoObject* result = CallTestMethod("CullingGroupScripts", method, arguments, &exception);
        EXPECT_EQ(exception, nullptr) << method;
        // A null result becomes readable text, so the caller's comparison fails with a message
        // instead of TestString being given null.
        return result != nullptr ? TestString(result) : std::string("<null>");
    }
    // A negative value is left out of the arguments, which lets one helper serve script methods
    // with and without a count.
    static std::string WithCamera(const char* method, Camera* camera, int value = -1)
    {
        ScriptingArguments arguments;
        arguments.AddObject(Scripting::ScriptingWrapperFor(camera));
        if (value >= 0)
            arguments.AddInt(value);
        return Call(method, arguments);
    }
    static std::string Move(int index, float z)
    {
        ScriptingArguments arguments;
        arguments.AddInt(index);
        arguments.AddFloat(z);
        return Call("Move", arguments);
    }
    static std::string Churn(int rounds)
    {
        ScriptingArguments arguments;
        arguments.AddInt(rounds);
        return Call("Churn", arguments);
    }
    static void Cull(Camera& camera)
    {
        CullResults results;
        camera.Cull(results);
        // The jobs must be done before results leaves scope, and the tests read the script's
        // events right after this returns.
        results.WaitForCullingJobs();
    }
};
} // namespace

TEST_F(CullingGroupBindingsTest, TheScriptHearsStateChangesAndCollectionsLeaveItsSpheresInPlace)
{
    Camera* camera = MakeCameraObject();
    ASSERT_EQ(WithCamera("Create", camera, 4), "ok");
    Cull(*camera);
    EXPECT_EQ(Call("TakeEvents"), "0v0 1v0 2v1 3v1");
    EXPECT_EQ(Call("States"), "v0 v0 v1 v1 visible:4");

    // Collections between frames would move a young array that is not
    // pinned; the script then writes where the jobs no longer read.
    for (int frame = 0; frame < 3; ++frame)
    {
        ASSERT_EQ(Churn(4), "ok");
        // Even frames send sphere 0 to z -10, out of view and into band 1, and bring sphere 3 to
        // 5.5, into band 0. Odd frames put them back at 5 and 8.
        ASSERT_EQ(Move(0, frame % 2 == 0 ? -10.0f : 5.0f), "ok");
        ASSERT_EQ(Move(3, frame % 2 == 0 ? 5.5f : 8.0f), "ok");
        Cull(*camera);
        // The order counts too: in even frames the visible sphere 3 is reported before the hidden
        // sphere 0.
        EXPECT_EQ(Call("TakeEvents"), frame % 2 == 0 ? "3v0 0i1" : "0v0 3v1") << frame;
    }
    EXPECT_EQ(Call("States"), "i1 v0 v1 v0 visible:3");
    Cull(*camera);
    // Nothing moved since the last cull, so no state changed and no event is sent.
    EXPECT_EQ(Call("TakeEvents"), "");
}

TEST_F(CullingGroupBindingsTest, AThrowingHandlerIsLoggedAndTheOtherGroupsStillHear)
{
    Camera* camera = MakeCameraObject();
    // Created ahead of the listening group, so its exception has a chance to cut off the events
    // expected at the end.
    ASSERT_EQ(WithCamera("CreateThrowing", camera), "ok");
    ASSERT_EQ(WithCamera("Create", camera, 2), "ok");
    LogCapture log;
    Cull(*camera);
    EXPECT_TRUE(log.Contains("handler failed"));
    EXPECT_EQ(Call("TakeEvents"), "0v0 1v0");
}

TEST_F(CullingGroupBindingsTest, MisuseRaisesOrLogsAndLeavesTheGroupAsItWas)
{
    QUELT_CULLING_SKIP_RAISES();
    Camera* camera = MakeCameraObject();
    ASSERT_EQ(WithCamera("Create", camera, 3), "ok");
    LogCapture log;
    // Three calls raise, and the three that answer "ok" raise nothing; the log checks below cover
    // refusals that are only logged.
    EXPECT_EQ(Call("Misuse"), "System.IndexOutOfRangeException:Sphere index is out of range.|"
                              "System.IndexOutOfRangeException:Sphere index is out of range.|"
                              "System.IndexOutOfRangeException:firstIndex must not be negative.|ok|ok|ok");
    EXPECT_TRUE(log.Contains("Bounding sphere count must be less or equal to the bounding sphere array."));
    EXPECT_TRUE(log.Contains("CullingGroup bounding distances must be sorted in ascending order."));
    Cull(*camera);
    // Three spheres in their usual bands show that the refused calls changed neither the count nor
    // the distances.
    EXPECT_EQ(Call("TakeEvents"), "0v0 1v0 2v1");
    EXPECT_EQ(Call("DisposeTwice"), "System.NullReferenceException:GetRef|System.NullReferenceException:GetRef");
    EXPECT_TRUE(GetCullingGroupManager().GetGroups().empty());
}

TEST_F(CullingGroupBindingsTest, AFinalizedGroupIsLoggedAndDeletedByTheMainThread)
{
    QUELT_CULLING_SKIP_RAISES();
    Camera* camera = MakeCameraObject();
    ASSERT_EQ(WithCamera("CreateThrowing", camera), "ok");
    ASSERT_EQ(GetCullingGroupManager().GetGroups().size(), 1u);
    LogCapture log;
    // The object has already lost its native pointer and raises, although the group itself is
    // still alive in the manager's list.
    EXPECT_EQ(Call("FinalizeOnAnotherThread"), "System.NullReferenceException:GetRef");
    EXPECT_TRUE(log.Contains("Culling group was not disposed. You have to call Dispose explicitly from the main "
                             "thread. This will likely result in a crash."));
    // Still listed until the main thread's next cull takes it out.
    EXPECT_EQ(GetCullingGroupManager().GetQueuedDestroyCount(), 1u);
    EXPECT_EQ(GetCullingGroupManager().GetGroups().size(), 1u);
    Cull(*camera);
    EXPECT_EQ(GetCullingGroupManager().GetQueuedDestroyCount(), 0u);
    EXPECT_TRUE(GetCullingGroupManager().GetGroups().empty());
}

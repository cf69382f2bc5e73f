// Playables made for managed objects: the script callbacks their classes
// define, called on the main thread with the frame's data.

#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Director/DirectorPlayer.h"
#include "Runtime/Animation/Director/GraphPlayer.h"
#include "Runtime/Mono/ScriptBehavioursForTests.h"
#include "Runtime/Mono/ScriptingUtility.h"

#include <gtest/gtest.h>

#include <memory>

namespace director_script_tests
{
// Records SetTime calls reaching it through its parent.
class TimeRecordingPlayable : public Playable
{
public:
    // Counts the call and then runs the base implementation, so the playable still behaves as a
    // normal one while the test watches it.
    void SetTime(double time) override
    {
        ++setTimes;
        Playable::SetTime(time);
    }
    int setTimes = 0;
};

class DirectorScriptPlayablesTest : public ScriptBehaviourTest
{
protected:
    void TearDown() override
    {
        // The order matters: playables are released first, each pass then runs once, and the base
        // fixture is torn down last, so no pass runs for this test after that.
        if (m_Ready)
        {
            GetDirectorManager().ReleaseAllPlayables();
            for (int pass = 0; pass < DirectorManager::kPassCount; ++pass)
                GetDirectorManager().RunPass(pass);
        }
        ScriptBehaviourTest::TearDown();
    }
    // Wraps a new managed object of the named test class in a native playable. The test bodies
    // never delete the result; TearDown releases it through the director. A class that yields no
    // object is reported by name without ending the test.
    Playable* Managed(const char* className)
    {
        ScriptingObjectPtr object = Scripting::NewManagedObject(TestClass(className));
        EXPECT_NE(object, nullptr) << className;
        Playable* p = QUELT_NEW(Playable, kMemDirector)(object);
        return p;
    }
};

TEST_F(DirectorScriptPlayablesTest, ClassesLookUpTheirCallbacksOnceIncludingInheritedOnes)
{
    DirectorManager& director = GetDirectorManager();
    Playable* processing = Managed("ProcessingPlayable");
    Playable* silent = Managed("SilentPlayable");
    Playable* closed = Managed("ClosedPlayable");
    Playable* timed = Managed("TimedPlayable");
    // The index tells the two cases apart: above 0 for a class with callbacks, -1 for a class with
    // none.
    EXPECT_GT(processing->GetScriptCallbacksIndex(), 0);
    EXPECT_FALSE(processing->HasNoScriptCallbacks());
    EXPECT_EQ(silent->GetScriptCallbacksIndex(), -1);
    EXPECT_TRUE(silent->HasNoScriptCallbacks());
    EXPECT_GT(timed->GetScriptCallbacksIndex(), 0);
    // ClosedPlayable (below a generic class) finds the methods it inherits.
    EXPECT_GT(closed->GetScriptCallbacksIndex(), 0);
    const PlayableScriptCallbacks* callbacks = director.GetScriptCallbacks(closed->GetScriptCallbacksIndex());
    ASSERT_NE(callbacks, nullptr);
    EXPECT_TRUE(callbacks->onSetTime.IsValid());
    EXPECT_FALSE(callbacks->prepareFrame.IsValid());
    // A second object of the same class must get the same index, which shows that the lookup is
    // kept per class and not per object. This is also the fifth playable counted below.
    EXPECT_EQ(Managed("ProcessingPlayable")->GetScriptCallbacksIndex(), processing->GetScriptCallbacksIndex());
    director.RunPass(2);
    EXPECT_GE(director.GetLivePlayableCount(), 5u);
    // Scene unload releases them all.
    director.ReleaseAllPlayables();
    EXPECT_EQ(director.GetLivePlayableCount(), 0u);
}

TEST_F(DirectorScriptPlayablesTest, OnSetTimeAndOnSetPlayStateRunAndAClassWithoutOnSetTimeStopsThere)
{
    // The returned text is dropped on purpose: the call empties the trace, so that the exact
    // comparison further down sees only what this test causes.
    Trace();
    Playable* timed = Managed("TimedPlayable");
    Playable* preparing = Managed("PreparingPlayable");
    // These two live on the stack, so the managed playables must let go of them through
    // ClearInputs before the test returns.
    TimeRecordingPlayable below, belowPreparing;
    timed->AddInput(&below, 1.0f);
    preparing->AddInput(&belowPreparing, 1.0f);
    timed->SetTime(0.5);
    timed->SetPlayState(kPlayablePaused);
    EXPECT_EQ(Trace(), "time:0.5 state:Paused");
    // TimedPlayable has OnSetTime, so the call also travels on to its input, as does the paused
    // state.
    EXPECT_EQ(below.setTimes, 1);
    EXPECT_EQ(below.GetPlayState(), int(kPlayablePaused));
    preparing->SetTime(0.25);
    // PreparingPlayable has no OnSetTime, so SetTime stops at it and the input's counter stays 0.
    EXPECT_EQ(belowPreparing.setTimes, 0);
    timed->ClearInputs();
    preparing->ClearInputs();
}
TEST_F(DirectorScriptPlayablesTest, AGraphWithProcessFrameOnlyRunsOnTheMainThreadWithTheFrameData)
{
    Quelt::GameObject& go = MakeObject("Director", {});
    QueltStr error;
    DirectorPlayer* player = static_cast<DirectorPlayer*>(AddComponentByName(go, "ClipTestDirectorPlayer", &error));
    ASSERT_NE(player, nullptr) << error.c_str();
    Trace();
    Playable* root = Managed("ProcessingPlayable");
    Playable* silent = Managed("SilentPlayable");
    // The input has no callbacks but the root has one, and that alone must put the whole graph on
    // the main thread list: one entry there and none for the jobs.
    Playable::Connect(silent, root, 0, -1);
    player->PlayInternal(root, nullptr);
    ASSERT_NE(player->GetGraphPlayer(), nullptr);
    EXPECT_FALSE(player->GetGraphPlayer()->WasCallbackFreeAtBinding());
    EXPECT_EQ(GetDirectorManager().GetMainThreadEntries(2).size(), 1u);
    EXPECT_TRUE(GetDirectorManager().GetJobEntries(2).empty());
    // The 0.25 advanced here is the time that must come back in the trace once pass 2 has called
    // the script.
    player->GetGraphPlayer()->AdvanceTime(0.25);
    GetDirectorManager().RunPass(2);
    EXPECT_EQ(Trace(), "process:1@0.25");
    player->Stop();
    // Runs the pass once with the player stopped, before the same player is given its second
    // graph.
    GetDirectorManager().RunPass(2);

    // Without callbacks anywhere the graph is walked in jobs.
    Playable* quiet = Managed("SilentPlayable");
    player->PlayInternal(quiet, nullptr);
    EXPECT_TRUE(player->GetGraphPlayer()->WasCallbackFreeAtBinding());
    EXPECT_EQ(GetDirectorManager().GetJobEntries(2).size(), 1u);
    player->Stop();
    GetDirectorManager().RunPass(2);
}
} // namespace director_script_tests

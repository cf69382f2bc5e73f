// The animation playables, clip sampling and the animator utility as
// scripts call them under the embedded runtime: a script's graph played on
// an animator, the controller playable's parameters and reports, and the
// exceptions of released playables and missing game objects.
#include "Runtime/Animation/Binding/ControllerBindingSet.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Clips/AnimationUpdateLists.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Animator/Animator.h"
#include "Runtime/Animator/AnimatorForTests.h"
#include "Runtime/Animator/AnimatorModuleRegistration.h"
#include "Runtime/Animator/AnimatorUtility.h"
#include "Runtime/Animator/Avatar.h"
#include "Runtime/Animator/Avatar/AvatarBuilder.h"
#include "Runtime/Animator/Playables/AnimationClipPlayable.h"
#include "Runtime/Animator/Evaluation/EvaluationForTests.h"
#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Mono/ScriptBehavioursForTests.h"
#include "Runtime/Mono/ScriptingArguments.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Player/TimeManager.h"
#include "Tests/Support/LogCapture.h"
#include "Runtime/Animator/ScriptBindings/DirectorTablesForTests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace animation_playable_bindings_tests
{
using namespace animator;
using namespace animator::testing;

// Runs methods of the script class AnimationPlayableScripts on native clips, animators and
// controllers, then checks both the text a script returns and the native state it leaves behind.
// SetUp puts a fresh TimeManager in the context and registers the animation calls. TearDown takes
// things apart in a fixed order: game objects, playables, owned assets, then the time manager.
// Objects are remembered by instance ID, so a test may destroy its own objects midway. The tests
// step the director themselves with RunFrame.
class AnimationPlayableBindingsTest : public ScriptBehaviourTest
{
protected:
    void SetUp() override
    {
        ScriptBehaviourTest::SetUp();
        // A skip raised in the base SetUp ends only that function, so this one has to look for it
        // and leave as well. m_Time then stays null, which TearDown tests before it touches the
        // context.
        if (::testing::Test::IsSkipped())
            return;
        InitializeAnimationModuleLists();
        Quelt::InitializeMessageIdentifiers();
        Animation::InitializeClass();
        Animator::InitializeClass();
        AnimatorController::InitializeClass();
        // The animator's handlers of its clips' and controllers' notices.
        Quelt::InitializeMessageHandlers();
        InstallAnimationSetBindingsHooks();
        RegisterAnimationInternalCalls();
        RegisterCoreDirectorTablesForTests();
        // Saved before the new manager takes the slot, so TearDown can put back exactly the
        // pointer that was there.
        m_SavedTime = GetManagerPtrFromContext(ManagerContext::kTimeManager);
        m_Time =
            static_cast<TimeManager*>(Object::Produce(ClassID(TimeManager), 0, kMemBaseObject, kCreateObjectDefault));
        // The manager is reset before it goes into the context, so nothing can read the time from
        // it in its raw state.
        m_Time->Reset();
        m_Time->ResetTime(true);
        SetManagerInContext(ManagerContext::kTimeManager, m_Time);
    }
    void TearDown() override
    {
        // The animators first: they let go of the graphs scripts gave them.
        for (int id : m_Roots)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectHighLevel(object);
        // TearDown also runs after a skipped SetUp, so there may be no director to clean.
        // Playables that scripts made and did not release are freed here, while the clips and
        // controllers they use still exist; those go in the next loop.
        if (DirectorManager* director = GetDirectorManagerPtr())
        {
            director->ReleaseAllPlayables();
            director->ProcessDestroyedPlayers();
        }
        // Newest first, so an object made later goes before the older ones it may refer to. A test
        // that destroyed its clip leaves a dead ID in the list; the lookup gives null for it and
        // it is passed over.
        for (auto it = m_Owned.rbegin(); it != m_Owned.rend(); ++it)
            if (Object* object = Object::IDToPointer(*it))
                DestroySingleObject(object);
        m_Owned.clear();
        if (m_Time != nullptr)
        {
            // The old manager returns to the context before m_Time is destroyed, so the context
            // never holds a pointer to a destroyed manager.
            SetManagerInContext(ManagerContext::kTimeManager, m_SavedTime);
            DestroySingleObject(m_Time);
            m_Time = nullptr;
        }
        RemoveAnimationSetBindingsHooks();
        Quelt::CleanupMessageHandlers();
        ScriptBehaviourTest::TearDown();
    }

    // Runs one script method and gives its string result. An exception that leaves the script
    // fails the test under the method's name, so where an exception is expected the script itself
    // must catch it and write it into the result, as in "NullReferenceException:GetRef". A null
    // result becomes "<null>" and does not reach TestString.
    static std::string Call(const char* method, ScriptingArguments arguments = ScriptingArguments())
    {
        MonoException* exception = nullptr;
        MonoObject* result = CallTestMethod("AnimationPlayableScripts", method, arguments, &exception);
        EXPECT_EQ(exception, nullptr) << method;
        return result != nullptr ? TestString(result) : std::string("<null>");
    }
    // Gives the script-side object for a native one. Null stays null.
    static ScriptingObjectPtr W(Object* object) { return object ? Scripting::ScriptingWrapperFor(object) : nullptr; }

    // Keeps the instance ID and not the pointer, because only an ID can be looked up after the
    // object is gone. Meant for assets from Object::Produce, which TearDown then destroys.
    template <class T> T& Own(T* object)
    {
        m_Owned.push_back(object->GetInstanceID());
        return *object;
    }

    // What the shared two-state controller (bool "go", clips "A" and "B")
    // is made of; the test keeps it while the controller lives.
    struct ControllerRecords
    {
        // Members are built in the order they are declared, and parameters takes blob in its
        // initializer, so blob has to stay above it.
        AnimationBlobAllocator blob;
        Parameters parameters{blob, {{ComputeCRC32("go", 2), kBoolType}}};
        TestClips clips;
    };
    // Makes the clips "A" and "B", one second each, before the controller that plays them. The
    // objects the maker reports in its last argument go into m_Owned, so TearDown destroys them
    // with the other assets.
    AnimatorController& MakeController(ControllerRecords& records)
    {
        records.clips.Make("A", 1.0f);
        records.clips.Make("B", 1.0f);
        std::vector<Object*> objects;
        AnimatorController& controller =
            MakeTwoStateTestController(records.blob, records.parameters, records.clips, ComputeCRC32("go", 2), objects);
        for (Object* object : objects)
            m_Owned.push_back(object->GetInstanceID());
        return controller;
    }

    // A clip that moves its root's local position linearly from (0, 0, 0)
    // at 0 s to (2, 1, 0) at 1 s, with compiled curves bound to the root.
    AnimationClip& NewPositionClip(bool legacy)
    {
        AnimationClip& clip = Own(static_cast<AnimationClip*>(
            Object::Produce(ClassID(AnimationClip), 0, kMemBaseObject, kCreateObjectDefault)));
        clip.SetName("Move");
        clip.SetLegacy(legacy);
        AnimationCurveVec3 curve;
        // At time t the key holds (2t, t, 0), and both slopes are the derivative of that line, (2,
        // 1, 0), so the curve between the keys is straight. At 0.25 s it gives (0.5, 0.25, 0). The
        // tests use this to work out a pose from the time alone, and to know a pose of this clip
        // by x = 2y.
        for (float t : {0.0f, 1.0f})
        {
            KeyframeTpl<Vector3f> key(t, Vector3f(2 * t, t, 0));
            key.inSlope = key.outSlope = Vector3f(2, 1, 0);
            curve.AddKey(key);
        }
        Vector3Curve c;
        c.path = "";
        c.curve = curve;
        clip.GetPositionCurves().push_back(c);
        // The curve was pushed straight into the clip's own vector, so the clip has to be told
        // that its curves are different now.
        clip.CurvesChanged();
        // The same motion a second time, in compiled form: the values (0, 0, 0) and (2, 1, 0)
        // repeat the two curve keys, and start and stop repeat their times, 0 and 1. Change both
        // forms together, or legacy and other clips made here will move differently. A legacy clip
        // gets only the curves, and the sampling test runs on those.
        if (!legacy)
        {
            AnimationBlobAllocator blob;
            ClipMuscleConstant* constant =
                BuildMuscleConstant(blob, BuildClip(blob, {}, 0, {{0, 0, 0}, {2, 1, 0}}, 1.0f, 0.0f));
            constant->m_StartTime = 0.0f;
            constant->m_StopTime = 1.0f;
            clip.SetMuscleClip(constant);
            // The compiled values carry no target of their own; this binding ties them to a
            // Transform, whose local position the tests read.
            GenericBinding position;
            position.path = 0;
            position.attribute = 1;
            position.classID = uint16_t(ClassID(Transform));
            clip.GetBindingConstant().genericBindings.push_back(position);
        }
        return clip;
    }

    // Takes the parent before the scripts, the reverse of MakeObject, because the tests here name
    // a parent but no scripts.
    Quelt::GameObject& NewObject(const char* name, Quelt::GameObject* parent = nullptr,
                                 std::vector<const char*> scripts = {})
    {
        Quelt::GameObject& go = MakeObject(name, scripts, parent);
        return go;
    }
    // Adds the component by its name; if that is refused, the failure shows the reason the call
    // gave.
    Animator& AddAnimator(Quelt::GameObject& go)
    {
        QueltStr error;
        Animator* animator = static_cast<Animator*>(AddComponentByName(go, "Animator", &error));
        EXPECT_NE(animator, nullptr) << error.c_str();
        return *animator;
    }
    // Writes a position with four decimals, so that small float errors drop out and poses can be
    // compared as plain text, such as "1.0000,0.5000,0.0000".
    static std::string Position(Transform& t)
    {
        const Vector3f p = t.GetLocalPosition();
        char text[96];
        std::snprintf(text, sizeof(text), "%.4f,%.4f,%.4f", p.x, p.y, p.z);
        return text;
    }
    // One frame of the director. The time moves once, before the first pass, and the passes then
    // run in rising order, so all of them work on the same step.
    static void RunFrame()
    {
        DirectorManager& director = GetDirectorManager();
        director.AdvanceFrameTime();
        for (int pass = 0; pass < DirectorManager::kPassCount; ++pass)
            director.RunPass(pass);
    }

    std::vector<int> m_Owned;
    Object* m_SavedTime = nullptr;
    TimeManager* m_Time = nullptr;
};

// The graph a script builds (a clip playable under a mixer) poses the
// animator's transform at the clip playable's time.
TEST_F(AnimationPlayableBindingsTest, AScriptsClipAndMixerGraphPlaysOnAnAnimator)
{
    Quelt::GameObject& go = NewObject("Cube");
    Animator& animator = AddAnimator(go);
    AnimationClip& clip = NewPositionClip(false);
    // The values must be added in the order of the script method's parameters; the last one is the
    // time at which the clip playable starts.
    ScriptingArguments arguments;
    arguments.AddObject(W(&animator));
    arguments.AddObject(W(&clip));
    arguments.AddFloat(0.25f);
    EXPECT_EQ(Call("PlayClipThroughMixer", arguments), "True True True/1 True/True");
    ASSERT_NE(animator.GetGraphPlayer(), nullptr);
    // Several frames, so the pose is shown to follow the playable's time and not just to match it
    // once.
    for (int frame = 0; frame < 3; ++frame)
    {
        RunFrame();
        // The frame's step moved the clip playable on from 0.25 s.
        AnimationPlayable* mixer = animator.GetSourcePlayable();
        ASSERT_NE(mixer, nullptr);
        // The script put the clip playable at input 0 of the mixer. The cast gives null if some
        // other kind of playable sits there, which the next check catches.
        AnimationClipPlayable* clipPlayable = dynamic_cast<AnimationClipPlayable*>(mixer->GetAnimationInput(0));
        ASSERT_NE(clipPlayable, nullptr);
        // The expected pose comes from the playable's own time, so the test does not depend on how
        // long a frame is. With t = 0.3 the position must be (0.6, 0.3, 0).
        const float t = float(clipPlayable->GetTime());
        EXPECT_GT(t, 0.25f);
        const Vector3f p = go.GetComponent<Transform>().GetLocalPosition();
        EXPECT_NEAR(p.x, 2 * t, 1e-5f) << frame;
        EXPECT_NEAR(p.y, t, 1e-5f) << frame;
        EXPECT_EQ(p.z, 0.0f);
    }
    EXPECT_EQ(animator.GetClipList().size(), 1u);
}

// Playables of the wrong kind: a plain root plays nothing, and a plain
// input of a mixer is passed over.
TEST_F(AnimationPlayableBindingsTest, PlainPlayablesOnAnAnimatorAnimateNothingAndNeverCrash)
{
    Quelt::GameObject& go = NewObject("Cube");
    // A point the clip never passes: its positions all have x = 2y and z = 0. A transform still at
    // (5, 5, 5) has therefore not been animated at all.
    go.GetComponent<Transform>().SetLocalPosition(Vector3f(5, 5, 5));
    Animator& animator = AddAnimator(go);
    AnimationClip& clip = NewPositionClip(false);
    ScriptingArguments arguments;
    arguments.AddObject(W(&animator));
    arguments.AddObject(W(&clip));
    MonoException* exception = nullptr;
    // Called directly and not through Call, because the result is the mixer object itself, which
    // is handed back to a script further down.
    MonoObject* mixer = CallTestMethod("AnimationPlayableScripts", "PlayPlainGraph", arguments, &exception);
    ASSERT_EQ(exception, nullptr);
    ASSERT_NE(mixer, nullptr);
    RunFrame();
    // The director has run a frame with the plain root on the animator, which counts as having no
    // source playable, so the position from the start must still be there.
    EXPECT_EQ(animator.GetSourcePlayable(), nullptr);
    EXPECT_EQ(Position(go.GetComponent<Transform>()), "5.0000,5.0000,5.0000");
    ScriptingArguments play;
    play.AddObject(W(&animator));
    play.AddObject(mixer);
    // Now the mixer is played itself, plain input included. The clip has to come through although
    // one of its neighbours cannot animate.
    CallTestMethod("AnimationPlayableScripts", "PlayOn", play, &exception);
    ASSERT_EQ(exception, nullptr);
    RunFrame();
    const Vector3f p = go.GetComponent<Transform>().GetLocalPosition();
    // The playable's time is not read here, so the check is on the shape of the motion: the
    // position lies on the clip's line, has left its start at y = 0 and is not beyond its end at y
    // = 1.
    EXPECT_NEAR(p.x, 2 * p.y, 1e-5f);
    EXPECT_GT(p.y, 0.0f);
    EXPECT_LE(p.y, 1.0f);
}

// A script releasing the graph its animator plays: the animator lets go
// of it, keeps the last pose and is destroyed without reaching it.
TEST_F(AnimationPlayableBindingsTest, AGraphReleasedWhileItPlaysLeavesTheAnimatorSafe)
{
    Quelt::GameObject& go = NewObject("Cube");
    Animator& animator = AddAnimator(go);
    AnimationClip& clip = NewPositionClip(false);
    ScriptingArguments arguments;
    arguments.AddObject(W(&animator));
    arguments.AddObject(W(&clip));
    MonoException* exception = nullptr;
    MonoObject* mixer = CallTestMethod("AnimationPlayableScripts", "PlayPlainGraph", arguments, &exception);
    ASSERT_EQ(exception, nullptr);
    ScriptingArguments play;
    play.AddObject(W(&animator));
    play.AddObject(mixer);
    CallTestMethod("AnimationPlayableScripts", "PlayOn", play, &exception);
    RunFrame();
    // The graph has to be in use before it is released, or the rest of the test would prove
    // nothing.
    EXPECT_NE(animator.GetSourcePlayable(), nullptr);
    // Kept as text from before the release, to be compared after two more frames have run.
    const std::string pose = Position(go.GetComponent<Transform>());
    ScriptingArguments release;
    release.AddObject(mixer);
    CallTestMethod("AnimationPlayableScripts", "Release", release, &exception);
    ASSERT_EQ(exception, nullptr);
    // The source is looked at after a frame and not straight after the release, so the director
    // has had its passes. The second frame then runs the animator with no graph at all.
    RunFrame();
    EXPECT_EQ(animator.GetSourcePlayable(), nullptr);
    RunFrame();
    EXPECT_EQ(Position(go.GetComponent<Transform>()), pose);
    // Destroyed in the test body, after the release, to show that the animator does not reach for
    // the old graph. TearDown finds objects by ID, so it does not destroy this one again.
    DestroyObjectHighLevel(&go);
}

// A clip destroyed under the clip playable an animator plays: the playable
// reads it as gone, and the animator keeps running without it.
TEST_F(AnimationPlayableBindingsTest, AClipDestroyedUnderItsPlayableReadsAsNone)
{
    Quelt::GameObject& go = NewObject("Cube");
    Animator& animator = AddAnimator(go);
    AnimationClip& clip = NewPositionClip(false);
    ScriptingArguments arguments;
    arguments.AddObject(W(&animator));
    arguments.AddObject(W(&clip));
    MonoException* exception = nullptr;
    MonoObject* playable = CallTestMethod("AnimationPlayableScripts", "PlayClip", arguments, &exception);
    ASSERT_EQ(exception, nullptr);
    ASSERT_NE(playable, nullptr);
    RunFrame();
    // One set of arguments serves both questions, so the same playable is asked before and after
    // its clip goes.
    ScriptingArguments of;
    of.AddObject(playable);
    EXPECT_EQ(Call("ClipOf", of), "clip");
    EXPECT_EQ(animator.GetClipList().size(), 1u);
    // The clip is also in m_Owned; TearDown will find no object for its ID and pass over it.
    DestroySingleObject(&clip);
    EXPECT_EQ(Call("ClipOf", of), "null");
    // The playable stays on the animator with no clip behind it, and the list of clips is read
    // only after frames have run in that state.
    RunFrame();
    RunFrame();
    EXPECT_EQ(animator.GetClipList().size(), 0u);
}

// The script gets only a clip, as a clip playable needs no animator. The result opens with the
// starting speed, 1, and ends with the exceptions of three calls made after the release. Their
// text, GetRef, marks a released playable; a destroyed engine object gives an empty text in the
// sampling test.
TEST_F(AnimationPlayableBindingsTest, ClipPlayablesStartAtSpeedOneAndRaiseGetRefOnceReleased)
{
    AnimationClip& clip = NewPositionClip(false);
    EXPECT_EQ(Call("ClipPlayables",
                   [&]
                   {
                       ScriptingArguments a;
                       a.AddObject(W(&clip));
                       return a;
                   }()),
              "1 -2.5/True True/1 True/1 "
              "NullReferenceException:GetRef/NullReferenceException:GetRef/NullReferenceException:GetRef");
}

// A controller playable made by a script runs the controller's parameters
// without an animator: by name and by hash, with the misses logged.
TEST_F(AnimationPlayableBindingsTest, ControllerPlayablesSetAndReportParametersWithoutRaising)
{
    ControllerRecords records;
    AnimatorController& controller = MakeController(records);
    // Must exist before the script runs: a missing parameter raises nothing, so the log is the
    // only place where the miss itself can be seen.
    LogCapture log;
    ScriptingArguments arguments;
    arguments.AddObject(W(&controller));
    EXPECT_EQ(Call("ControllerParameters", arguments),
              "True/1/1/1/Bool False True/True False True 0 False/False 0.5/0/0 True/False/False 10/30/0/0 "
              "0/0/0 False/0 hash");
    // A miss by name is logged with the name. A miss by hash has no name to show and is logged as
    // 'Hash' and the number.
    EXPECT_TRUE(log.Contains("Parameter 'nope' does not exist."));
    EXPECT_TRUE(log.Contains("Parameter 'Hash 12345' does not exist."));
    // GetFloat of the bool: a type mismatch, reported once with its name.
    EXPECT_TRUE(log.Contains("Parameter type 'go' does not match."));
}

// A script's controller playable played on an animator runs its state
// machine in the frame passes: "go" moves it from the first state to the
// second.
TEST_F(AnimationPlayableBindingsTest, AScriptsControllerPlayableRunsOnAnAnimator)
{
    ControllerRecords records;
    AnimatorController& controller = MakeController(records);
    Quelt::GameObject& root = NewObject("Runner");
    Animator& animator = AddAnimator(root);
    ScriptingArguments arguments;
    arguments.AddObject(W(&animator));
    arguments.AddObject(W(&controller));
    MonoException* exception = nullptr;
    MonoObject* playable = CallTestMethod("AnimationPlayableScripts", "PlayController", arguments, &exception);
    ASSERT_EQ(exception, nullptr);
    ASSERT_NE(playable, nullptr);
    ScriptingArguments of;
    of.AddObject(playable);
    // The state machine runs in the frame passes, so it needs one frame before there is a state to
    // report.
    RunFrame();
    EXPECT_EQ(Call("StateOf", of), "30/False/1/1/True");
    CallTestMethod("AnimationPlayableScripts", "Go", of, &exception);
    ASSERT_EQ(exception, nullptr);
    // Go only changes the parameter; the machine acts on it in the passes that follow, so frames
    // have to run before the state is read again. The first field then turns from 30 into 31 and
    // the others keep their values.
    RunFrame();
    RunFrame();
    EXPECT_EQ(Call("StateOf", of), "31/False/1/1/True");
}

// With no controller behind it the playable still answers: its queries give zeros and False. None
// of them raises, since Call would fail on an exception that left the script.
TEST_F(AnimationPlayableBindingsTest, AControllerPlayableWithoutAControllerAnswersZeros)
{
    LogCapture log;
    EXPECT_EQ(Call("ControllerWithout"), "True/0/0/0/0/0/False/0");
}

// The script catches the exception of each call and joins the texts with bars, behind their count.
// The expected text is built the same way, so a call added to the script needs the 37 raised both
// in the opening "37 " and in the loop.
TEST_F(AnimationPlayableBindingsTest, EveryCallOfAReleasedControllerPlayableRaisesGetRef)
{
    ControllerRecords records;
    AnimatorController& controller = MakeController(records);
    ScriptingArguments arguments;
    arguments.AddObject(W(&controller));
    std::string expected = "37 ";
    for (int i = 0; i < 37; ++i)
        expected += std::string(i ? "|" : "") + "NullReferenceException:GetRef";
    // The static hash needs no playable: 0 for null.
    expected += "|0";
    EXPECT_EQ(Call("ReleasedController", arguments), expected);
}

// Sampling moves the game object's transform to the clip's value at the
// time; a missing or destroyed game object raises NullReferenceException.
TEST_F(AnimationPlayableBindingsTest, SampleAnimationPosesTheGameObjectAtTheClipsTime)
{
    // A legacy clip, so sampling has only the curves to work from.
    AnimationClip& clip = NewPositionClip(true);
    Quelt::GameObject& target = NewObject("Target");
    // The cases share one target and their order matters. The null case comes last and expects (2,
    // 1, 0), where the case before it left the target; had the clip been sampled at 0.25 s, the
    // target would stand at (0.5, 0.25, 0).
    const struct
    {
        ScriptingObjectPtr go;
        float time;
        const char* result;
        const char* position;
    } cases[] = {
        {W(&target), 0.5f, "done", "1.0000,0.5000,0.0000"},
        {W(&target), 1.0f, "done", "2.0000,1.0000,0.0000"},
        // Past the end of a clip that does not loop: its last value.
        {W(&target), 3.0f, "done", "2.0000,1.0000,0.0000"},
        {nullptr, 0.25f, "NullReferenceException:", "2.0000,1.0000,0.0000"},
    };
    for (const auto& c : cases)
    {
        ScriptingArguments arguments;
        arguments.AddObject(W(&clip));
        arguments.AddObject(c.go);
        arguments.AddFloat(c.time);
        EXPECT_EQ(Call("Sample", arguments), c.result) << c.time;
        EXPECT_EQ(Position(target.GetComponent<Transform>()), c.position) << c.time;
    }
    Quelt::GameObject& destroyed = NewObject("Gone");
    // Taken while the object exists and kept beyond its end. The script then gets a reference that
    // is not null but has no native object behind it, a different case from the null in the table.
    ScriptingObjectPtr wrapper = W(&destroyed);
    DestroyObjectHighLevel(&destroyed);
    ScriptingArguments arguments;
    arguments.AddObject(W(&clip));
    arguments.AddObject(wrapper);
    arguments.AddFloat(0.5f);
    EXPECT_EQ(Call("Sample", arguments), "NullReferenceException:");
    // A destroyed clip raises too.
    ScriptingArguments goneClip;
    // The wrappers are collected before the clip is destroyed, because W reads from the live
    // object.
    goneClip.AddObject(W(&clip));
    goneClip.AddObject(W(&target));
    goneClip.AddFloat(0.5f);
    DestroySingleObject(&clip);
    EXPECT_EQ(Call("Sample", goneClip), "NullReferenceException:");
}

// Optimizing from a script keeps the exposed and component-carrying
// transforms and drops the bone-only ones; de-optimizing rebuilds them.
TEST_F(AnimationPlayableBindingsTest, ScriptsOptimizeAndDeoptimizeACharactersHierarchy)
{
    Quelt::GameObject& root = NewObject("Character");
    Quelt::GameObject& hips = NewObject("Hips", &root);
    Quelt::GameObject& spine = NewObject("Spine", &hips);
    Quelt::GameObject& hand = NewObject("Hand", &spine);
    Quelt::GameObject& body = NewObject("Body", &root);
    QueltStr error;
    // This component is what keeps Body: Hips and Spine carry a transform and nothing else, and
    // they go when the hierarchy is optimized.
    ASSERT_NE(AddComponentByName(body, "Animation", &error), nullptr) << error.c_str();
    // Set before the avatar is built from the hierarchy, and looked for again at the end, when
    // Spine is a newly made object.
    spine.GetComponent<Transform>().SetLocalPosition(Vector3f(0, 1, 0));
    Avatar& avatar =
        Own(static_cast<Avatar*>(Object::Produce(ClassID(Avatar), 0, kMemBaseObject, kCreateObjectDefault)));
    ASSERT_EQ(AvatarBuilder::BuildAvatar(avatar, root, HumanDescription(), AvatarBuilder::kGenericOptions), "");
    Animator& animator = AddAnimator(root);
    animator.SetAvatar(&avatar);
    ASSERT_TRUE(animator.GetHasTransformHierarchy());
    // IDs and not references, since Hips and Spine are destroyed below. Do not use hips or spine
    // after the first optimizing of the root; only a lookup by ID can tell that they are gone.
    const int hipsID = hips.GetInstanceID();
    const int spineID = spine.GetInstanceID();
    const int handID = hand.GetInstanceID();
    const int bodyID = body.GetInstanceID();

    // Without an animator nothing changes.
    ScriptingArguments plain;
    plain.AddObject(W(&body));
    plain.AddString("");
    EXPECT_EQ(Call("Optimize", plain), "done");
    EXPECT_TRUE(animator.GetHasTransformHierarchy());
    ScriptingArguments none;
    none.AddObject(nullptr);
    none.AddString("Hand");
    EXPECT_EQ(Call("Optimize", none), "NullReferenceException:");
    ScriptingArguments arguments;
    arguments.AddObject(W(&root));
    // Two names in one string, parted by a comma. Hand is exposed and so kept; the second path
    // matches nothing and must not stop the work.
    arguments.AddString("Hand,Missing/Path");
    EXPECT_EQ(Call("Optimize", arguments), "done");
    EXPECT_FALSE(animator.GetHasTransformHierarchy());
    EXPECT_EQ(Object::IDToPointer(hipsID), nullptr);
    EXPECT_EQ(Object::IDToPointer(spineID), nullptr);
    ASSERT_NE(Object::IDToPointer(handID), nullptr);
    ASSERT_NE(Object::IDToPointer(bodyID), nullptr);
    // The transforms between Hand and the root are gone, so Hand now hangs directly under the
    // root.
    EXPECT_EQ(hand.GetComponent<Transform>().GetParent(), &root.GetComponent<Transform>());

    ScriptingArguments deoptimize;
    deoptimize.AddObject(W(&root));
    EXPECT_EQ(Call("Deoptimize", deoptimize), "done");
    EXPECT_TRUE(animator.GetHasTransformHierarchy());
    Transform* rebuilt = root.GetComponent<Transform>().FindDescendantByPath("Hips/Spine/Hand", false);
    ASSERT_NE(rebuilt, nullptr);
    // The path is whole again, and at its end is the same Hand that outlived the optimizing, not a
    // new object.
    EXPECT_EQ(rebuilt->GetGameObject().GetInstanceID(), handID);
    // The parent of Hand is the rebuilt Spine, which has its offset back.
    EXPECT_EQ(Position(*rebuilt->GetParent()), "0.0000,1.0000,0.0000");

    // A null name array passes no names; a destroyed game object raises
    // after the names were read, and nothing is left behind.
    ScriptingArguments noNames;
    noNames.AddObject(W(&root));
    noNames.AddObject(nullptr);
    EXPECT_EQ(Call("Optimize", noNames), "done");
    EXPECT_FALSE(animator.GetHasTransformHierarchy());
    ScriptingObjectPtr wrapper = W(&root);
    DestroyObjectHighLevel(&root);
    ScriptingArguments gone;
    gone.AddObject(wrapper);
    gone.AddString("a,b,c");
    EXPECT_EQ(Call("Optimize", gone), "NullReferenceException:");
    ScriptingArguments goneDeoptimize;
    goneDeoptimize.AddObject(wrapper);
    EXPECT_EQ(Call("Deoptimize", goneDeoptimize), "NullReferenceException:");
}
} // namespace animation_playable_bindings_tests

namespace animation_playable_bindings_tests
{
// A skinned renderer loses its bones when the hierarchy is optimized and
// finds them again by their path hashes when it is rebuilt.
TEST_F(AnimationPlayableBindingsTest, DeoptimizingGivesASkinnedRendererItsBonesBackByPathHash)
{
    Quelt::GameObject& root = NewObject("Character");
    Quelt::GameObject& hips = NewObject("Hips", &root);
    Quelt::GameObject& spine = NewObject("Spine", &hips);
    NewObject("Hand", &spine);
    Quelt::GameObject& body = NewObject("Body", &root);
    QueltStr error;
    SkinnedMeshRenderer* renderer =
        static_cast<SkinnedMeshRenderer*>(AddComponentByName(body, "SkinnedMeshRenderer", &error));
    ASSERT_NE(renderer, nullptr) << error.c_str();
    Mesh& mesh = Own(static_cast<Mesh*>(Object::Produce(ClassID(Mesh), 0, kMemBaseObject, kCreateObjectDefault)));
    // This is not the order of the hierarchy, so a rebuild that listed the bones as it walked down
    // the tree would fail the check by index below.
    const char* paths[] = {"Hips/Spine/Hand", "Hips", "Hips/Spine"};
    // Each hash is taken from the full path below the root. Entry i of the hashes has to belong to
    // bone i, so the bones are set from the same array further down.
    for (const char* path : paths)
        mesh.GetBonePathHashes().push_back(ComputeStringCRC32(path));
    mesh.SetRootBonePathHash(ComputeStringCRC32("Hips"));
    renderer->SetMesh(&mesh);
    Avatar& avatar =
        Own(static_cast<Avatar*>(Object::Produce(ClassID(Avatar), 0, kMemBaseObject, kCreateObjectDefault)));
    ASSERT_EQ(AvatarBuilder::BuildAvatar(avatar, root, HumanDescription(), AvatarBuilder::kGenericOptions), "");
    Animator& animator = AddAnimator(root);
    animator.SetAvatar(&avatar);
    Transform& rootTransform = root.GetComponent<Transform>();
    dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
    for (const char* path : paths)
        bones.push_back(PPtr<Transform>(rootTransform.FindDescendantByPath(path, false)));
    renderer->SetBones(bones);
    renderer->SetRootBone(&hips.GetComponent<Transform>());

    // The native function, called with no exposed names, so none of the three bones is held back.
    OptimizeTransformHierarchy(root, nullptr, 0);
    ASSERT_FALSE(animator.GetHasTransformHierarchy());
    EXPECT_TRUE(renderer->GetBones().empty());
    EXPECT_EQ(renderer->GetRootBone(), nullptr);

    DeoptimizeTransformHierarchy(root);
    ASSERT_TRUE(animator.GetHasTransformHierarchy());
    ASSERT_EQ(renderer->GetBones().size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        Transform* bone = renderer->GetBones()[i];
        EXPECT_EQ(bone, rootTransform.FindDescendantByPath(paths[i], false)) << paths[i];
        // The comparison above would also hold for two nulls, so the bone is checked by itself.
        EXPECT_NE(bone, nullptr) << paths[i];
    }
    // The loop has shown that "Hips" is found, as its entry 1, so this equality cannot come from
    // two nulls.
    EXPECT_EQ(renderer->GetRootBone(), rootTransform.FindDescendantByPath("Hips", false));
}
} // namespace animation_playable_bindings_tests

// The animation module's script tables as scripts call them under the
// embedded runtime: every name of the name list registered once, the record
// layouts, the exceptions on destroyed wrappers and on bad input.
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Clips/AnimationUpdateLists.h"
#include "Runtime/Animation/Clips/AnimationClipBindings.h"
#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Animation/Legacy/AnimationBindings.h"
#include "Runtime/Animator/AnimatorBindings.h"
#include "Runtime/Animator/AnimatorModuleRegistration.h"
#include "Runtime/Animator/Avatar.h"
#include "Runtime/Animator/Avatar/AvatarBuilder.h"
#include "Runtime/Animator/Controller/AnimatorOverrideController.h"
#include "Runtime/Animator/Avatar/AvatarRigForTests.h"
#include "Runtime/Animator/Human/HumanRigForTests.h"
#include "Runtime/Animator/Playables/AnimatorStateInfo.h"
#include "Runtime/Animator/Playables/ControllerPlayableRecords.h"
#include "Runtime/Animator/ScriptBindings/AnimationBindingConventions.h"
#include "Runtime/Animator/ScriptBindings/AnimationPlayableScriptBindings.h"
#include "Runtime/Animator/ScriptBindings/AnimatorUtilityScriptBindings.h"
#include "Runtime/Animator/ScriptBindings/AnimatorScriptBindings.h"
#include "Runtime/Animator/ScriptBindings/ControllerScriptBindings.h"
#include "Runtime/Animator/ScriptBindings/DirectorScriptBindings.h"
#include "Runtime/Mono/ScriptBehavioursForTests.h"
#include "Runtime/Mono/ScriptingArguments.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Player/TimeManager.h"
#include "Tests/Support/LogCapture.h"
#include "Runtime/ScriptBindings/DirectorBindings.h"
#include "Runtime/Animator/ScriptBindings/DirectorTablesForTests.h"
#include "Tests/Support/NameListRows.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace animation_script_bindings_tests
{
// Calls methods of small script classes, AnimationBindingScripts unless another is named, and
// compares the text they return, exceptions included, with what the native side should give. SetUp
// registers the module's calls and puts a fresh TimeManager in the context before any state is
// built; TearDown releases the playables, restores the manager and then destroys the owned assets.
// The tests of the tables use plain TEST, since they read lists of names and function pointers and
// run no script.
class AnimationScriptBindingsTest : public ScriptBehaviourTest
{
protected:
    void SetUp() override
    {
        ScriptBehaviourTest::SetUp();
        // If the base SetUp skipped the test, nothing here may run; m_Time and m_Owned stay empty
        // and TearDown has little to undo.
        if (::testing::Test::IsSkipped())
            return;
        InitializeAnimationModuleLists();
        Animation::InitializeClass();
        RegisterAnimationInternalCalls();
        RegisterCoreDirectorTablesForTests();
        // States read the time when they are built.
        m_SavedTime = GetManagerPtrFromContext(ManagerContext::kTimeManager);
        m_Time =
            static_cast<TimeManager*>(Object::Produce(ClassID(TimeManager), 0, kMemBaseObject, kCreateObjectDefault));
        // Reset first and installed afterwards, so the states built by the tests start from a time
        // that has been set.
        m_Time->Reset();
        m_Time->ResetTime(true);
        SetManagerInContext(ManagerContext::kTimeManager, m_Time);
    }
    void TearDown() override
    {
        // There is no director to ask if SetUp was skipped. Otherwise the playables go first,
        // before the clips they may still play.
        if (DirectorManager* director = GetDirectorManagerPtr())
            director->ReleaseAllPlayables();
        if (m_Time != nullptr)
        {
            // Put back before m_Time is destroyed, so no code can find a destroyed manager through
            // the context.
            SetManagerInContext(ManagerContext::kTimeManager, m_SavedTime);
            DestroySingleObject(m_Time);
            m_Time = nullptr;
        }
        // By instance ID: a test may have destroyed its object already.
        for (int id : m_Owned)
            if (Object* object = Object::IDToPointer(id))
                DestroySingleObject(object);
        m_Owned.clear();
        ScriptBehaviourTest::TearDown();
    }

    // Gives the string a script method returns. An exception that gets out of the script is a
    // failure here; the expected ones are caught by the scripts and come back as "Type:message".
    static std::string Call(const char* klass, const char* method, ScriptingArguments arguments = ScriptingArguments())
    {
        MonoException* exception = nullptr;
        MonoObject* result = CallTestMethod(klass, method, arguments, &exception);
        EXPECT_EQ(exception, nullptr) << method;
        return result != nullptr ? TestString(result) : std::string("<null>");
    }
    // The form for the usual class. Two strings select the overload above, so
    // Call("DirectorBindingScripts", "Graph") names a class and a method, while Call("Hashes")
    // names a method only.
    static std::string Call(const char* method, ScriptingArguments arguments = ScriptingArguments())
    {
        return Call("AnimationBindingScripts", method, arguments);
    }
    // Arguments made of one object, for calls that need no more.
    static ScriptingArguments With(ScriptingObjectPtr object)
    {
        ScriptingArguments arguments;
        arguments.AddObject(object);
        return arguments;
    }

    // Makes a clip that moves along x from 0 to 1. Its last key stands at the given length, so a
    // clip made with 4.0f gives a state that is 4 s long. It is marked legacy because the
    // Animation component plays clips of that kind.
    AnimationClip& NewClip(const char* name, float length)
    {
        AnimationClip* clip = static_cast<AnimationClip*>(
            Object::Produce(ClassID(AnimationClip), 0, kMemBaseObject, kCreateObjectDefault));
        clip->SetName(name);
        clip->SetLegacy(true);
        AnimationCurveVec3 curve;
        curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0, 0, 0)));
        curve.AddKey(KeyframeTpl<Vector3f>(length, Vector3f(1, 0, 0)));
        Vector3Curve c;
        c.path = "";
        c.curve = curve;
        clip->GetPositionCurves().push_back(c);
        // The curve went into the clip's own vector behind its back, so the clip has to be told
        // before its length is used.
        clip->CurvesChanged();
        m_Owned.push_back(clip->GetInstanceID());
        return *clip;
    }

    // An Animation on a new game object with one state per clip.
    Animation& NewAnimation(std::vector<AnimationClip*> clips)
    {
        Quelt::GameObject& go = MakeObject("Animated", {});
        QueltStr error;
        Animation* animation = static_cast<Animation*>(AddComponentByName(go, "Animation", &error));
        EXPECT_NE(animation, nullptr) << error.c_str();
        std::vector<PPtr<AnimationClip>> list;
        for (AnimationClip* clip : clips)
            list.push_back(PPtr<AnimationClip>(clip));
        // The states come from this list and are found by the names of their clips, as in
        // GetState("walk").
        animation->SetClips(list);
        return *animation;
    }

    // For assets from Object::Produce: the ID is kept for TearDown, and the object comes back as a
    // reference for use in the same expression.
    template <class T> T& Own(T* object)
    {
        m_Owned.push_back(object->GetInstanceID());
        return *object;
    }

    std::vector<int> m_Owned;
    Object* m_SavedTime = nullptr;
    TimeManager* m_Time = nullptr;
};

// Every "module Animation" row of the name list, registered once by the
// module's tables, with the count of each table.
TEST(AnimationModuleTables, EveryNameOfTheNameListIsRegisteredOnceWithItsCountPerTable)
{
    // The name list is the measure here and the tables are what is tested. An empty list would
    // make the final comparison say little, so the test stops on it.
    std::vector<std::string> expected = NameListRowsOfModule("Animation");
    ASSERT_FALSE(expected.empty());
    const std::pair<const char*, std::vector<const char*>> tables[] = {
        {"controller assets", AnimationBindings::GetControllerAssetInternalCallNames()},
        {"animator", AnimationBindings::GetAnimatorInternalCallNames()},
        {"clips", GetAnimationClipInternalCallNames()},
        {"legacy", GetLegacyAnimationInternalCallNames()},
        {"human trait", GetHumanTraitInternalCallNames()},
        {"avatar", GetAvatarInternalCallNames()},
        {"override controller", AnimationBindings::GetOverrideControllerInternalCallNames()},
        {"animator utility", AnimationBindings::GetAnimatorUtilityInternalCallNames()},
        {"clip sampling", AnimationBindings::GetClipSamplingInternalCallNames()},
        {"animation playable", AnimationBindings::GetAnimationPlayableInternalCallNames()},
        {"mixer playable", AnimationBindings::GetAnimationMixerPlayableInternalCallNames()},
        {"clip playable", AnimationBindings::GetAnimationClipPlayableInternalCallNames()},
        {"controller playable", AnimationBindings::GetAnimatorControllerPlayableInternalCallNames()},
    };
    std::vector<std::string> names;
    std::map<std::string, size_t> perTable;
    std::map<std::string, size_t> perClass;
    for (const auto& table : tables)
        for (const char* name : table.second)
        {
            // One walk feeds three tallies: all the names, the count per table and the count per
            // class.
            names.push_back(name);
            ++perTable[table.first];
            const std::string n(name);
            // The class is the text before "::", so a name that begins with "QueltEngine.Avatar::"
            // counts for "QueltEngine.Avatar". A name without "::" would be counted whole, under a
            // key the expected map does not have, and so be noticed.
            ++perClass[n.substr(0, n.find("::"))];
        }
    // This map and the next cut the same names in two ways, by table and by class, so each adds up
    // to 299. A new call raises one number in each of them.
    EXPECT_EQ(perTable, (std::map<std::string, size_t>{{"controller assets", 1},
                                                       {"animator", 134},
                                                       {"clips", 19},
                                                       {"legacy", 59},
                                                       {"human trait", 11},
                                                       {"avatar", 17},
                                                       {"override controller", 9},
                                                       {"animator utility", 2},
                                                       {"clip sampling", 1},
                                                       {"animation playable", 1},
                                                       {"mixer playable", 1},
                                                       {"clip playable", 4},
                                                       {"controller playable", 40}}));
    EXPECT_EQ(perClass,
              (std::map<std::string, size_t>{{"QueltEngine.Animation", 35},
                                             {"QueltEngine.AnimationClip", 20},
                                             {"QueltEngine.AnimationState", 24},
                                             {"QueltEngine.Animator", 133},
                                             {"QueltEngine.AnimatorClipInfo", 1},
                                             {"QueltEngine.AnimatorOverrideController", 9},
                                             {"QueltEngine.Avatar", 10},
                                             {"QueltEngine.AnimatorUtility", 2},
                                             {"QueltEngine.AvatarBuilder", 2},
                                             {"QueltEngine.Experimental.Director.AnimationClipPlayable", 4},
                                             {"QueltEngine.Experimental.Director.AnimationMixerPlayable", 1},
                                             {"QueltEngine.Experimental.Director.AnimationPlayable", 1},
                                             {"QueltEngine.Experimental.Director.AnimatorControllerPlayable", 40},
                                             {"QueltEngine.HumanPoseHandler", 4},
                                             {"QueltEngine.HumanTrait", 12},
                                             {"QueltEngine.RuntimeAnimatorController", 1}}));
    // A set drops repeats, so it is smaller than the list as soon as one name occurs twice.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size()) << "a name registered twice";
    // The tables and the name list have orders of their own, so both are sorted before they are
    // compared. A vector keeps repeats, so the comparison covers how often a name occurs as well.
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
}

// The director's player and playables are core files 43 and 44, in their
// fixed places; the module only installs what their calls run.
TEST(AnimationModuleTables, TheDirectorCallsStandInCoreFiles43And44AndReachTheModule)
{
    size_t count = 0;
    const BindingFile* files = GetBindingFiles(count);
    // The loop below reads up to index 43, so a shorter list has to end the test here.
    ASSERT_GE(count, 44u);
    const struct
    {
        size_t index;
        const char* file;
        int names;
        const char* prefix;
    } cases[] = {{42, "DirectorPlayer", 6, "QueltEngine.Experimental.Director.DirectorPlayer::"},
                 {43, "Playable", 21, "QueltEngine.Experimental.Director.Playable::"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        const BindingFile& file = files[c.index];
        // Files are numbered from 1 and the array from 0: index 42 holds file 43.
        EXPECT_EQ(file.number, int(c.index + 1));
        EXPECT_STREQ(file.name, c.file);
        EXPECT_EQ(file.count, c.names);
        EXPECT_NE(file.registrar, nullptr);
        // Searching backwards from position 0 can match only at the start of the name, so a result
        // of 0 means that the name begins with the class prefix.
        for (int i = 0; i < file.count; ++i)
            EXPECT_EQ(std::string(file.names[i]).rfind(c.prefix, 0), 0u) << file.names[i];
    }
    // The installed calls are shared by the whole process. What was there is remembered, so that
    // the end of the test can tell whether to leave anything installed.
    const DirectorScriptCalls* installed = GetDirectorScriptCalls();
    SetDirectorScriptCalls(nullptr);
    // Without the module a call answers nothing.
    EXPECT_EQ(DirectorICalls::Playable_get_inputCount(nullptr), 0);
    EXPECT_EQ(DirectorICalls::Playable_GetInputs(nullptr), nullptr);
    // What the module's registration installs.
    AnimationBindings::InstallDirectorScriptCalls();
    const DirectorScriptCalls* calls = GetDirectorScriptCalls();
    ASSERT_NE(calls, nullptr);
    // The struct is read as an array of pointers, so an entry the module left empty is reported by
    // its index. This needs a struct that holds pointers and nothing else.
    const void* const* entries = reinterpret_cast<const void* const*>(calls);
    for (size_t i = 0; i < sizeof(DirectorScriptCalls) / sizeof(void*); ++i)
        EXPECT_NE(entries[i], nullptr) << i;
    // 27 is the sum of the names in the two core files, 6 and 21. A new entry in the struct has to
    // be counted here too.
    EXPECT_EQ(sizeof(DirectorScriptCalls) / sizeof(void*), 27u);
    // If no calls were installed at the start, none are left behind. Otherwise the module's calls
    // stay in place for the tests that follow.
    if (installed == nullptr)
        SetDirectorScriptCalls(nullptr);
}

// Native code fills these records in the script's memory, so both sides must agree on their sizes.
// The script reports its own sizes, and the native check has to pass without logging a line.
TEST_F(AnimationScriptBindingsTest, TheRecordsHaveTheWidthsTheCallsFill)
{
    EXPECT_EQ(Call("RecordSizes"), "36 24 8 24");
    LogCapture log;
    EXPECT_TRUE(AnimationBindings::CheckAnimationRecordLayouts());
    EXPECT_EQ(log.Count(), 0u);
}

// Scripts see the hash as a signed int, so the unsigned CRC is cast before it is compared. Both
// values are below 2147483648 and stay positive; a CRC of 4294967295 would read as -1. The state
// is hashed under its full name, layer included.
TEST_F(AnimationScriptBindingsTest, StringToHashIsTheCRC32OfTheName)
{
    // zlib.crc32 of "Idle" and "Base Layer.Move", as signed 32-bit values.
    EXPECT_EQ(Call("Hashes"),
              std::to_string(int32_t(2081823275u)) + " " + std::to_string(int32_t(1718862356u)) + " 0 0");
}

// The info holds the clip's instance ID and not a reference, and the ID is looked up at each call.
// That is why the same arguments give the clip first and null once it is destroyed. The ID 0
// stands for no clip.
TEST_F(AnimationScriptBindingsTest, AClipInfoGivesItsClipWhileTheClipExists)
{
    AnimationClip& clip = NewClip("info", 1.0f);
    const int id = clip.GetInstanceID();
    ScriptingArguments live;
    live.AddInt(id);
    EXPECT_EQ(Call("ClipOfInfo", live), "clip");
    DestroySingleObject(&clip);
    EXPECT_EQ(Call("ClipOfInfo", live), "null");
    ScriptingArguments none;
    none.AddInt(0);
    EXPECT_EQ(Call("ClipOfInfo", none), "null");
}

// The result begins with the number of states, 3, so the valid indices are 0 to 2. Three indices
// outside that range raise, each with the same text, and a lookup after them still gives "c", the
// last state.
TEST_F(AnimationScriptBindingsTest, StatesOutsideTheListRaiseTheOutOfBoundsException)
{
    Animation& animation = NewAnimation({&NewClip("a", 1.0f), &NewClip("b", 1.0f), &NewClip("c", 1.0f)});
    ScriptingArguments arguments;
    arguments.AddObject(Scripting::ScriptingWrapperFor(&animation));
    EXPECT_EQ(Call("StatesByIndex", arguments), "3 QueltException:Animation State out of bounds! "
                                                "QueltException:Animation State out of bounds! "
                                                "QueltException:Animation State out of bounds! c");
}

TEST_F(AnimationScriptBindingsTest, NormalizedSpeedAndTimeScaleByTheStateLength)
{
    Animation& animation = NewAnimation({&NewClip("walk", 4.0f)});
    ScriptingArguments arguments;
    arguments.AddObject(Scripting::ScriptingWrapperFor(&animation));
    arguments.AddString("walk");
    // The clip is 4 s long, so values differ from their normalized ones by a factor of 4: a speed
    // of 8 is 8 / 4 = 2 normalized, and a time of 2 s is 2 / 4 = 0.5.
    EXPECT_EQ(Call("NormalizedSpeed", arguments), "8 2 2 0.5");
    EXPECT_EQ(Call("SameState", arguments), "True True");
    EXPECT_EQ(Call("AnimationBounds", With(Scripting::ScriptingWrapperFor(&animation))),
              "(0.0, 0.0, 0.0) (0.0, 0.0, 0.0) (0.0, 0.0, 0.0) (0.0, 0.0, 0.0)");
}

// An array of events is taken whole or not at all. With a null at index 2, the two good elements
// before it are not kept either, and the count stays 0. A good array then gives 2 events, the
// first of them "Early", and adding a null event raises and leaves the 2 in place.
TEST_F(AnimationScriptBindingsTest, EventArraysWithANullElementOrANullEventRaiseAndChangeNothing)
{
    AnimationClip& clip = NewClip("events", 1.0f);
    ScriptingArguments arguments;
    arguments.AddObject(Scripting::ScriptingWrapperFor(&clip));
    EXPECT_EQ(Call("Events", arguments),
              "NullReferenceException:Element 2 is null 0 2:Early NullReferenceException:(null) 2 0");
}

TEST_F(AnimationScriptBindingsTest, ClipFieldsStoreBooleansAsOneAndBoundsDirectly)
{
    AnimationClip& clip = NewClip("fields", 1.0f);
    ScriptingArguments arguments;
    arguments.AddObject(Scripting::ScriptingWrapperFor(&clip));
    EXPECT_EQ(Call("ClipFields", arguments), "1 (1.0, 2.0, 3.0) (4.0, 5.0, 6.0) False NullReferenceException:(null)");
    // The script has read its values back through the same calls that wrote them, so the native
    // clip is asked as well. The extent is (4, 5, 6), hence 5 for y.
    EXPECT_TRUE(clip.IsLegacy());
    EXPECT_EQ(clip.GetBounds().GetExtent().y, 5.0f);
}

// No native object is passed in: the script makes the clip and the override controller itself, and
// they have to be usable at once, the controller with no base controller set.
TEST_F(AnimationScriptBindingsTest, ScriptsCreateClipsAndOverrideControllersWithoutAController)
{
    // A new clip spans [0, 1] until it has keys.
    EXPECT_EQ(Call("NewAssets"), "1 animator 0 0 True True True");
}

TEST_F(AnimationScriptBindingsTest, DestroyedClipsAnimationsStatesAndAvatarsRaiseNullReference)
{
    AnimationClip& clip = NewClip("gone", 1.0f);
    Animation& animation = NewAnimation({&clip});
    AnimatorOverrideController& overrides = Own(static_cast<AnimatorOverrideController*>(
        Object::Produce(ClassID(AnimatorOverrideController), 0, kMemBaseObject, kCreateObjectDefault)));
    Avatar& avatar =
        Own(static_cast<Avatar*>(Object::Produce(ClassID(Avatar), 0, kMemBaseObject, kCreateObjectDefault)));
    // Taken while the Animation lives, because it is needed twice: for the lookup of the state and
    // again for the calls after the destruction.
    ScriptingObjectPtr animationWrapper = Scripting::ScriptingWrapperFor(&animation);
    ScriptingArguments lookup;
    lookup.AddObject(animationWrapper);
    lookup.AddString("gone");
    // A state is not an Object with an instance ID, so the test cannot make a wrapper for it as it
    // does for the others. A script fetches it, and this has to happen before the Animation is
    // destroyed.
    MonoObject* state = CallTestMethod("AnimationBindingLookups", "StateOf", lookup);
    ASSERT_NE(state, nullptr);
    ScriptingArguments arguments;
    arguments.AddObject(Scripting::ScriptingWrapperFor(&clip));
    arguments.AddObject(animationWrapper);
    arguments.AddObject(state);
    arguments.AddObject(Scripting::ScriptingWrapperFor(&overrides));
    arguments.AddObject(Scripting::ScriptingWrapperFor(&avatar));
    // Destroying the game object takes the Animation with it, and the state the script still holds
    // loses its owner.
    DestroyObjectHighLevel(&animation.GetGameObject());
    DestroySingleObject(&clip);
    DestroySingleObject(&overrides);
    DestroySingleObject(&avatar);
    std::string expected;
    // The script makes 31 calls and joins their exceptions with bars. Those at 20 to 24 go to the
    // state and raise with the text GetRef; the other 26 raise with an empty text. A call added
    // before index 25 moves this range.
    for (int i = 0; i < 31; ++i)
    {
        // The mixing transform's null argument is checked before the state.
        const bool stateCall = i >= 20 && i < 25;
        expected +=
            std::string(i ? "|" : "") + (stateCall ? "NullReferenceException:GetRef" : "NullReferenceException:");
    }
    EXPECT_EQ(Call("Destroyed", arguments), expected);
}

// Three builds lack something they need and are refused, two of them with "go is null" and one
// with the default text of the exception. The last build is given what it needs and answers True,
// so the refusals do not come from the game object that was passed in.
TEST_F(AnimationScriptBindingsTest, AvatarBuildsWithoutAGameObjectRaiseGoIsNull)
{
    Quelt::GameObject& go = MakeObject("Generic", {});
    LogCapture log;
    EXPECT_EQ(Call("AvatarBuilds", With(Scripting::ScriptingWrapperFor(&go))),
              "NullReferenceException:go is null NullReferenceException:Object reference not set to an instance of an "
              "object. NullReferenceException:go is null True");
}

// The pose handler from a null avatar, then a real human avatar's handler
// given missing and short muscle arrays, a full one, and its disposal.
TEST_F(AnimationScriptBindingsTest, PoseHandlersRefuseNullAvatarsAndShortMuscleArrays)
{
    using namespace animator;
    HumanDescription description;
    // The rig helper makes the objects and fills in the description that goes with them, so it has
    // to run before the avatar is built from both. The lambda lets it create its objects through
    // the fixture, with the parent moved to the place where MakeObject expects it.
    Quelt::GameObject* root =
        AvatarRigTesting::MakeRigObjects(HumanRigTesting::LoadRig(), description,
                                         [this](const char* name, Quelt::GameObject* parent) -> Quelt::GameObject&
                                         { return MakeObject(name, {}, parent); });
    ASSERT_NE(root, nullptr);
    Avatar& avatar =
        Own(static_cast<Avatar*>(Object::Produce(ClassID(Avatar), 0, kMemBaseObject, kCreateObjectDefault)));
    ASSERT_EQ(AvatarBuilder::BuildAvatar(avatar, *root, description, AvatarBuilder::kHumanoidOptions), "");
    // Only the avatar is missing here; the root transform is a good one, so the exception can come
    // only from the avatar.
    ScriptingArguments noAvatar;
    noAvatar.AddObject(nullptr);
    noAvatar.AddObject(Scripting::ScriptingWrapperFor(&root->GetComponent<Transform>()));
    EXPECT_EQ(Call("PoseHandler", noAvatar), "NullReferenceException:");
    ScriptingArguments arguments;
    arguments.AddObject(Scripting::ScriptingWrapperFor(&avatar));
    arguments.AddObject(Scripting::ScriptingWrapperFor(&root->GetComponent<Transform>()));
    // The 91 values are one short of the 92 needed, so this tests the limit itself, and the 3
    // values test an array far too small. Both messages name the length given and the length
    // needed.
    EXPECT_EQ(Call("PoseHandler", arguments),
              "NullReferenceException: NullReferenceException:muscles is null "
              "ArgumentException:The muscle array holds 91 values; 92 are needed "
              "ArgumentException:The muscle array holds 3 values; 92 are needed True False");
}
// An event carries the legacy state that sent it, or the animator state
// and clip information.
TEST_F(AnimationScriptBindingsTest, AnEventCarriesItsSendingStateOrItsAnimatorInformation)
{
    Animation& animation = NewAnimation({&NewClip("walk", 1.0f)});
    Quelt::GameObject& receiver = MakeObject("Receiver", {"EventReceiver"});
    AnimationEvent event;
    // The name of the method to call on the receiver. The same event is sent twice below: first
    // with a state and no animator information, then the other way round.
    event.functionName = "TakesEventFromState";
    EXPECT_TRUE(
        FireAnimationEvent(event, receiver.GetComponent<Transform>(), animation.GetState("walk"), nullptr, nullptr));
    AnimatorStateInfo stateInfo;
    // 77 and 0.25 are picked so that they can be recognized in the trace. 0.25 has an exact float
    // form, so it prints without extra digits.
    stateInfo.m_FullPath = 77;
    AnimatorClipInfo clipInfo;
    clipInfo.m_Weight = 0.25f;
    EXPECT_TRUE(FireAnimationEvent(event, receiver.GetComponent<Transform>(), nullptr, &stateInfo, &clipInfo));
    // The first entry has the state and its name with zeros for the animator fields; the second
    // has no state and carries 77 and 0.25.
    EXPECT_EQ(Trace(), "state:True:walk:False:0:0 state:False:null:True:77:0.25");
}

// A graph built from scripts: ports, weights, lists, the disconnect error,
// and a released handle.
TEST_F(AnimationScriptBindingsTest, ScriptPlayablesConnectWeighListAndRaiseGetRefOnceReleased)
{
    LogCapture log;
    EXPECT_EQ(Call("DirectorBindingScripts", "Graph"),
              "1 True True 2/1 True/True/True/True True/0.25/-1 True/0.25 2/True 2/True/True "
              "ArgumentException:The results list cannot be null True True/2 True "
              "NullReferenceException:GetRef/NullReferenceException:GetRef/NullReferenceException:GetRef/"
              "NullReferenceException:GetRef True");
    // Released before the director's next pass, then all released at once:
    // each playable is freed once.
    GetDirectorManager().ReleaseAllPlayables();
    // The script has already released playables of its own, so this shows that the count comes
    // down to zero with both kinds of release mixed.
    EXPECT_EQ(GetDirectorManager().GetLivePlayableCount(), 0u);
    // The bad disconnect raises nothing in the script. It is reported in the log only, with the
    // number of the input that was asked for.
    EXPECT_TRUE(log.Contains("Attempt to disconnect invalid input (2)"));
}
} // namespace animation_script_bindings_tests

/*
 * Drives AnimationClip through its public calls and stored form and checks the results with gtest.
 * The fixture sets up the object model, makes clips that it destroys again in TearDown, and wraps
 * the native, byte-swapping and tolerant readers, so a test can build a clip, write it, read the
 * bytes into a fresh clip and compare the two. Plain function hooks record fired events and clip
 * changes in globals, which SetUp resets before a test body runs. The later tests damage the bytes
 * of a sound clip, or build bad ones by hand, and expect an empty clip and an error in the log.
 */
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animator/AnimatorBlocksForTests.h"
#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/RemapPPtrTransfer.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/MemorySerialization.h"
#include "Runtime/Serialization/Transfer/TransferRoundTripForTests.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace animator;

namespace
{
using namespace TransferTesting;
using namespace AnimatorTesting;

// An object that uses clips, counting the change messages it gets.
class ClipUserForTests : public EditorExtension
{
    // The number 305 appears again in SetUp, for the class callback and both message handlers. All
    // of them must agree, or the change messages do not reach the counters below.
    QUELT_DECLARE_OBJECT_CLASS(ClipUserForTests, EditorExtension, ClassIDType(305), "ClipUserForTests")
public:
    ClipUserForTests(MemLabelIdentifier label, ObjectCreationMode mode) : EditorExtension(label, mode), users(this) {}
    // The list is emptied before the object goes away. TearDown destroys objects in reverse order
    // of making, so a user made after its clip dies first and must not stay linked to the clip.
    ~ClipUserForTests() override { users.Clear(); }
    UserList users;
    int modified = 0;
    int deleted = 0;
};

// The cast from Object is unchecked. It holds because SetUp registers this handler for class 305
// alone.
void OnDidModifyMotion(Object* receiver, int, MessageData&)
{
    ++static_cast<ClipUserForTests*>(receiver)->modified;
}
void OnDidDeleteMotion(Object* receiver, int, MessageData&)
{
    ++static_cast<ClipUserForTests*>(receiver)->deleted;
}

// Event times in the order of delivery. It is a global because the delivery hook is a plain
// function pointer with no room for a context. A test that fires several times in one body has to
// clear it itself.
std::vector<float> gFired;
bool RecordEvent(AnimationEvent& event, Quelt::Component&, AnimationState*, const AnimatorStateInfo*,
                 const AnimatorClipInfo*)
{
    gFired.push_back(event.time);
    return true;
}

int gHookCalls = 0;
// Null means two things: no call yet, or a call that reported a deleted clip. Tests therefore
// check gHookCalls along with it.
AnimationClip* gHookClip = nullptr;
void RecordHook(AnimationClip* clip, AnimationClip::StateList&)
{
    ++gHookCalls;
    gHookClip = clip;
}

// Builds a curve on the path "Body" whose key values are twice their times, so times {0, 1.5} give
// values 0 and 3. The class id matters to the caller: 95 with a muscle name counts as a human
// curve, the same name with 4 does not.
FloatCurve MakeFloatCurve(const char* attribute, int32_t classID, std::initializer_list<float> times)
{
    FloatCurve c;
    c.attribute = attribute;
    c.classID = classID;
    c.path = "Body";
    for (float t : times)
        c.curve.AddKey(KeyframeTpl<float>(t, t * 2.0f));
    return c;
}

// Gives all keys the same unit quaternion, a quarter turn about y. A test can then check a packed
// and unpacked key against the one number 0.70710677, whichever key it looks at.
QuaternionCurve MakeRotationCurve(const char* path, std::initializer_list<float> times)
{
    QuaternionCurve c;
    c.path = path;
    for (float t : times)
        c.curve.AddKey(KeyframeTpl<Quaternionf>(t, Quaternionf(0.0f, 0.70710677f, 0.0f, 0.70710677f)));
    return c;
}

AnimationEvent MakeEvent(float time, const char* function = "Hit")
{
    AnimationEvent e;
    e.time = time;
    e.functionName = function;
    return e;
}

class AnimationClipTest : public ::testing::Test
{
protected:
    // The order matters: the class callback is registered before InitializeAllClasses, and the
    // message handlers before InitializeMessageHandlers. The callback is registered once per
    // process, guarded by the static flag, while the handlers are registered again for each test
    // because TearDown cleans them up.
    void SetUp() override
    {
        EnsureObjectModelForTests();
        static bool registered = false;
        if (!registered)
        {
            registered = true;
            RegisterInitializeClassCallback(ClassIDType(305), &ClipUserForTests::RegisterClass, nullptr, nullptr,
                                            nullptr);
        }
        Object::InitializeAllClasses();
        AnimationClip::InitializeClass();
        Quelt::InitializeMessageIdentifiers();
        Quelt::RegisterMessageHandler(305, kDidModifyMotion, OnDidModifyMotion, 0);
        Quelt::RegisterMessageHandler(305, kDidDeleteMotion, OnDidDeleteMotion, 0);
        Quelt::InitializeMessageHandlers();
        gFired.clear();
        gHookCalls = 0;
        gHookClip = nullptr;
        AnimationClip::SetEventDeliveryForTests(&RecordEvent);
    }
    void TearDown() override
    {
        // The hooks go first, so that destroying the clips does not call back into the recorders.
        // The message handlers are cleaned up last, as a dying clip can still send its users a
        // message.
        AnimationClip::SetEventDeliveryForTests(nullptr);
        AnimationClip::SetClipModifiedHook(nullptr);
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroySingleObject(*it);
        Quelt::CleanupMessageHandlers();
    }
    // Produces an object by the class id of T and leaves its ownership with the fixture. The
    // reference stays usable until TearDown, so tests must not destroy the object themselves.
    template <class T> T& Make()
    {
        Object* object = Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault);
        m_Objects.push_back(object);
        return *static_cast<T*>(object);
    }
    AnimationClip& MakeClip(const char* name = "Walk")
    {
        AnimationClip& clip = Make<AnimationClip>();
        clip.SetName(name);
        return clip;
    }
    // Every kind of curve, events and a muscle clip with bindings.
    AnimationClip& MakeFullClip()
    {
        // The parts are chosen to be told apart. The curves end at 1.5, the last event is at 1.25
        // and the muscle clip stops at 2.0, so a length shows which of them it came from.
        AnimationClip& clip = MakeClip("Full");
        clip.SetLegacy(true);
        clip.GetRotationCurves().push_back(MakeRotationCurve("Arm", {0.0f, 0.5f}));
        Vector3Curve position;
        position.path = "Arm/Hand";
        position.curve.AddKey(KeyframeTpl<Vector3f>(0.25f, Vector3f(1, 2, 3)));
        clip.GetPositionCurves().push_back(position);
        clip.GetEulerCurves().push_back(position);
        clip.GetScaleCurves().push_back(position);
        clip.GetFloatCurves().push_back(MakeFloatCurve("m_Intensity", 108, {0.0f, 1.5f}));
        PPtrCurve pptr;
        pptr.attribute = "m_Sprite";
        pptr.classID = 212;
        PPtrKeyframe key;
        key.time = 0.75f;
        pptr.curve.push_back(key);
        clip.GetPPtrCurves().push_back(pptr);
        clip.SetSampleRate(30.0f);
        clip.SetWrapMode(2);
        clip.SetBounds(AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)));
        AnimationEvent events[] = {MakeEvent(0.5f, "Step"), MakeEvent(1.25f, "Land")};
        events[1].data = "dust";
        events[1].floatParameter = 0.5f;
        clip.SetEvents(events, 2);

        AnimationBlobAllocator allocator;
        ClipMuscleConstant* constant = NewBlobBlock<ClipMuscleConstant>(&allocator);
        Clip* data = NewBlobBlock<Clip>(&allocator);
        // Four constant values make four curves, numbered 0 to 3. The index 3 stored in slot 10
        // below is thus the highest one that still names a curve.
        FillArray<float>(data->m_ConstantClip.data, data->m_ConstantClip.dataSize, allocator, {1, 2, 3, 4});
        constant->m_Clip = data;
        constant->m_StopTime = 2.0f;
        constant->m_LoopTime = true;
        constant->m_IndexArray[10] = 3;
        clip.SetMuscleClip(constant);
        // One rotation binding takes four curves, just what the constant store holds. Changing the
        // number of constants or bindings here upsets the balance that the tests on statistics and
        // on too many bindings count on.
        GenericBinding rotation;
        rotation.path = 99;
        rotation.attribute = 2;
        rotation.classID = 4;
        clip.GetBindingConstant().genericBindings.push_back(rotation);
        return clip;
    }
    template <bool kSwap> dynamic_array<uint8_t> Write(AnimationClip& clip, uint32_t flags = 0)
    {
        dynamic_array<uint8_t> bytes = WriteWith<kSwap>(
            [&](StreamedBinaryWrite<kSwap>& writer)
            {
                writer.SetFlags(flags);
                // The player writes no swapped files: the test makes them.
                if constexpr (kSwap)
                    clip.Transfer(writer);
                else
                    clip.VirtualRedirectTransfer(writer);
            });
        return bytes;
    }
    template <bool kSwap> void Read(AnimationClip& clip, dynamic_array<uint8_t>& bytes, uint32_t flags = 0)
    {
        ReadWith<kSwap>(
            bytes, [&](StreamedBinaryRead<kSwap>& reader) { clip.VirtualRedirectTransfer(reader); }, flags);
    }
    // Reads bytes whose layout is given by tree rather than by the current code, so fields may be
    // absent or carry an older name. The name conversions are set before Init, and the cache has
    // to be started before the transfer and finished after it. The tree must describe these very
    // bytes, written with the same flags.
    void SafeRead(AnimationClip& clip, const TypeTree& tree, dynamic_array<uint8_t>& bytes, uint32_t flags = 0)
    {
        SafeBinaryRead reader;
        reader.SetAllowNameConversions(&GetAllowNameConversions());
        MemoryCacheReader backEnd(bytes);
        CachedReader& cache = reader.Init(tree.Root(), 0, int64_t(bytes.size()), flags, kMemDefault);
        cache.StartReading(backEnd, 0, bytes.size());
        clip.VirtualRedirectTransfer(reader);
        cache.FinishReading();
    }
    // An older stored clip: a tree and bytes from the fields body transfers
    // inside an "AnimationClip" of the given version.
    template <class Body> void ReadOld(AnimationClip& clip, int version, Body body)
    {
        // The body runs twice, first over the proxy to record the fields in the tree, then over
        // the writer to make the bytes. It must transfer the same fields in the same order both
        // times, since the tree is what tells the reader where each value lies. The version is set
        // between BeginTransfer and EndTransfer, so it belongs to the root node.
        TypeTree tree(kMemTypeTree);
        static char dummy;
        ProxyTransfer proxy(tree, 0, &dummy, 0);
        proxy.BeginTransfer("Base", "AnimationClip", &dummy, 0);
        proxy.SetVersion(version);
        body(proxy);
        proxy.EndTransfer();
        dynamic_array<uint8_t> bytes = WriteWith<false>([&](StreamedBinaryWrite<false>& writer) { body(writer); });
        SafeRead(clip, tree, bytes);
    }

    std::vector<Object*> m_Objects;
};

// Fields of an old clip up to its float curves.
struct OldClipFields
{
    QueltStr name = "Old";
    bool hasAnimationType = true;
    int32_t animationType = 1;
    std::vector<FloatCurve> floatCurves;

    template <class TransferFunction> void operator()(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name");
        // Leaving the field out of both the tree and the bytes stands for data stored without it.
        // That is a different case from a stored value of 0.
        if (hasAnimationType)
            transfer.Transfer(animationType, "m_AnimationType");
        bool compressed = false;
        // A bool takes one byte, so the Align call after it pads the stream before the curve count
        // that follows.
        transfer.Transfer(compressed, "m_Compressed");
        transfer.Align();
        transfer.Transfer(floatCurves, "m_FloatCurves");
        // Differs from the default rate of 60. A clip that reports 24 afterwards shows that the
        // reader kept its place through all the fields before this one.
        float rate = 24.0f;
        transfer.Transfer(rate, "m_SampleRate");
    }
};

// --- Defaults, range and length ---------------------------------------------------

TEST_F(AnimationClipTest, ANewClipHasRangeZeroZeroUntilMarkedThenZeroOne)
{
    AnimationClip& clip = MakeClip();
    EXPECT_EQ(clip.GetRange(), std::make_pair(0.0f, 0.0f));
    EXPECT_EQ(clip.GetSampleRate(), 60.0f);
    EXPECT_FALSE(clip.IsLegacy());
    // Clearing the curves of a clip that has none changes no data but marks the range as stale.
    // The next GetRange computes it, and a clip with nothing to cover gets 0 to 1 instead of the
    // initial 0 to 0.
    clip.ClearCurves();
    EXPECT_EQ(clip.GetRange(), std::make_pair(0.0f, 1.0f));
}

TEST_F(AnimationClipTest, TheRangeCoversCurvesObjectReferenceFramesAndEvents)
{
    AnimationClip& clip = MakeClip();
    clip.SetLegacy(true);
    clip.GetFloatCurves().push_back(MakeFloatCurve("m_Alpha", 114, {0.5f, 2.0f}));
    // The curves were changed through a plain reference, which the clip cannot notice.
    // CurvesChanged has to follow such an edit before the range is read.
    clip.CurvesChanged();
    EXPECT_EQ(clip.GetRange(), std::make_pair(0.5f, 2.0f));
    EXPECT_EQ(clip.GetLength(), 2.0f) << "the stop time, not stop minus start";

    // An object reference holds its last key for one more frame. At 30 frames a second a single
    // key at 1.0 ends at 1 + 1/30, about 1.033. The float curve is removed below because its key
    // at 2.0 would hide this.
    clip.SetSampleRate(30.0f);
    PPtrCurve pptr;
    PPtrKeyframe key;
    key.time = 1.0f;
    pptr.curve.push_back(key);
    clip.GetPPtrCurves().push_back(pptr);
    clip.GetFloatCurves().clear();
    clip.CurvesChanged();
    EXPECT_FLOAT_EQ(clip.GetRange().second, 1.0f + 1.0f / 30.0f);

    // AddEvent needs no CurvesChanged call. The event moves the stop from about 1.033 to 3.0,
    // while the start stays at the reference key's 1.0.
    AnimationEvent late = MakeEvent(3.0f);
    clip.AddEvent(late);
    EXPECT_EQ(clip.GetRange(), std::make_pair(1.0f, 3.0f));
}

TEST_F(AnimationClipTest, AnAnimatorClipIsAsLongAsItsMuscleClip)
{
    AnimationClip& clip = MakeFullClip();
    // Without the legacy flag the length comes from m_StopTime of the muscle clip, 2.0. The float
    // curve's last key at 1.5 would give a shorter answer if the curves were still used.
    clip.SetLegacy(false);
    EXPECT_FLOAT_EQ(clip.GetLength(), 2.0f);
    EXPECT_FLOAT_EQ(clip.GetDuration(), 2.0f);
    EXPECT_TRUE(clip.HasLoopTime());
    clip.ReleaseMuscleData();
    EXPECT_EQ(clip.GetDuration(), 0.0f);
    EXPECT_FALSE(clip.HasLoopTime());
    EXPECT_TRUE(clip.GetBindingConstant().genericBindings.empty());
}

TEST_F(AnimationClipTest, ASampleRateOfZeroOrLessIsRefusedWithTheMessage)
{
    AnimationClip& clip = MakeClip();
    // The third rate is above zero but too small to be accepted. NaN needs its own case because
    // every ordered comparison with it is false, so a plain test for zero or less would let it
    // through. After each refusal the old rate of 60 must still stand.
    for (float rate : {0.0f, -5.0f, 0.000001f, std::numeric_limits<float>::quiet_NaN()})
    {
        LogCapture log;
        clip.SetSampleRate(rate);
        EXPECT_TRUE(log.Contains("Framerate of 0 or less is not allowed")) << rate;
        EXPECT_EQ(clip.GetSampleRate(), 60.0f);
    }
    clip.SetSampleRate(24.0f);
    EXPECT_EQ(clip.GetSampleRate(), 24.0f);
}

TEST_F(AnimationClipTest, UsersHearOfNameChangesOnlyWhenTheNameDiffersAndOfTheClipsDeletion)
{
    AnimationClip& clip = MakeClip("Run");
    ClipUserForTests& user = Make<ClipUserForTests>();
    clip.AddUser(user.users);
    clip.SetName("Run");
    EXPECT_EQ(user.modified, 0);
    clip.SetName("Sprint");
    EXPECT_EQ(user.modified, 1);
    clip.AddEvent(MakeEvent(1.0f));
    EXPECT_EQ(user.modified, 2);
    // The hook is set only now, so the rename and the added event above are not counted and the
    // cleanup accounts for the single call.
    AnimationClip::SetClipModifiedHook(&RecordHook);
    clip.MainThreadCleanup();
    EXPECT_EQ(user.deleted, 1);
    EXPECT_EQ(gHookCalls, 1);
    EXPECT_EQ(gHookClip, nullptr) << "the states hear the clip is gone";
}

TEST_F(AnimationClipTest, HumanCurvesAreMuscleSlotsOnTheAnimatorOrAnimatorBindings)
{
    AnimationClip& clip = MakeClip();
    // The first two curves each meet one half of the condition: this one has the right class but a
    // root motion name, the next a muscle name on another class. Only the third has both.
    clip.GetFloatCurves().push_back(MakeFloatCurve("RootT.x", 95, {0.0f}));
    EXPECT_FALSE(clip.HasHumanCurves()) << "root motion is no human curve";
    clip.GetFloatCurves().push_back(MakeFloatCurve("Spine Front-Back", 4, {0.0f}));
    EXPECT_FALSE(clip.HasHumanCurves()) << "a muscle name off the Animator";
    clip.GetFloatCurves().push_back(MakeFloatCurve("Spine Front-Back", 95, {0.0f}));
    EXPECT_TRUE(clip.HasHumanCurves());
}

TEST_F(AnimationClipTest, StatsCountTheBindingsAndTheClipsStores)
{
    AnimationClip& clip = MakeFullClip();
    // The rotation binding counts as four curves and this muscle binding as one, which gives the
    // total of 5. The store counts come from the muscle clip instead, so the constants stay at 4
    // although the bindings now ask for one more.
    GenericBinding muscle;
    muscle.classID = 95;
    muscle.customType = 8;
    clip.GetBindingConstant().genericBindings.push_back(muscle);
    const AnimationClipStats stats = clip.GetStats();
    EXPECT_EQ(stats.size, clip.GetMuscleClipSize());
    EXPECT_EQ(stats.quaternionCurves, 1u);
    EXPECT_EQ(stats.muscleCurves, 1u);
    EXPECT_EQ(stats.totalCurves, 5u);
    EXPECT_EQ(stats.constantCurves, 4u);
    EXPECT_EQ(stats.streamCurves, 0u);
}

// --- Events ------------------------------------------------------------------------

TEST_F(AnimationClipTest, AddedEventsGoBeforeEventsOfTheSameTimeAndSetEventsSortsStably)
{
    AnimationClip& clip = MakeClip();
    clip.AddEvent(MakeEvent(1.0f, "first"));
    clip.AddEvent(MakeEvent(2.0f, "second"));
    // An added event goes in front of those with an equal time, so the order becomes third, first,
    // second.
    clip.AddEvent(MakeEvent(1.0f, "third"));
    ASSERT_EQ(clip.GetEvents().size(), 3u);
    EXPECT_EQ(clip.GetEvents()[0].functionName, "third");
    EXPECT_EQ(clip.GetEvents()[1].functionName, "first");
    EXPECT_EQ(clip.GetEvents()[2].time, 2.0f);

    // Events of equal time keep the order they were given in: b and d at 1.0, then a and c at 2.0,
    // which spells "bdac". That is the opposite of how AddEvent treats equal times. The hook must
    // report the whole array as one change, not one per event.
    const AnimationEvent unsorted[] = {MakeEvent(2.0f, "a"), MakeEvent(1.0f, "b"), MakeEvent(2.0f, "c"),
                                       MakeEvent(1.0f, "d")};
    AnimationClip::SetClipModifiedHook(&RecordHook);
    clip.SetEvents(unsorted, 4);
    std::string order;
    for (const AnimationEvent& e : clip.GetEvents())
        order += e.functionName.c_str();
    EXPECT_EQ(order, "bdac");
    EXPECT_EQ(gHookCalls, 1);
    EXPECT_EQ(gHookClip, &clip);
}

TEST_F(AnimationClipTest, EventsFireOncePerCrossingInBothDirections)
{
    struct Case
    {
        const char* name;
        std::vector<float> events;
        float from;
        float to;
        bool reverse;
        std::vector<float> fired;
    };
    // The window leaves out its start and takes in its end, so playing 0 to 0.5 and then 0.5 to 1
    // fires an event at 0.5 once. A target behind the start in the playing direction means the
    // clip looped: forward from 0.9 to 0.1 fires 0.95, then 0.05, and skips 0.5. Equal ends fire
    // nothing, even with an event exactly there, and do not count as a full loop.
    const Case cases[] = {
        {"forward takes the end, not the start", {0.5f, 1.0f}, 0.5f, 1.0f, false, {1.0f}},
        {"reverse takes the end, not the start", {0.5f, 1.0f}, 1.0f, 0.5f, true, {0.5f}},
        {"forward across the loop", {0.05f, 0.5f, 0.95f}, 0.9f, 0.1f, false, {0.95f, 0.05f}},
        {"reverse across the loop", {0.05f, 0.5f, 0.95f}, 0.1f, 0.9f, true, {0.05f, 0.95f}},
        {"forward in order", {0.1f, 0.2f, 0.3f, 0.9f}, 0.0f, 0.5f, false, {0.1f, 0.2f, 0.3f}},
        {"reverse from the last down", {0.1f, 0.2f, 0.3f, 0.9f}, 0.5f, 0.0f, true, {0.3f, 0.2f, 0.1f}},
        {"an empty window", {0.5f}, 0.5f, 0.5f, false, {}},
    };
    Transform& target = Make<Transform>();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationClip& clip = MakeClip();
        std::vector<AnimationEvent> events;
        for (float t : c.events)
            events.push_back(MakeEvent(t));
        clip.SetEvents(events.data(), events.size());
        // The cases share the one recorder, so it is emptied before each of them fires.
        gFired.clear();
        clip.FireEventsBetween(c.from, c.to, target, nullptr, nullptr, c.reverse);
        EXPECT_EQ(gFired, c.fired);
    }
}

TEST_F(AnimationClipTest, EveryWayOfGivingAClipEventsMarksThatSomeClipHadEvents)
{
    AnimationClip& withEvents = MakeFullClip();
    AnimationClip& without = MakeClip("Empty");
    const AnimationEvent one = MakeEvent(0.5f, "Step");
    struct Case
    {
        const char* name;
        std::function<void()> give;
        bool marked;
    };
    const Case cases[] = {
        {"no events set", [&] { MakeClip("").SetEvents(nullptr, 0); }, false},
        {"events set", [&] { MakeClip("").SetEvents(&one, 1); }, true},
        {"an event added", [&] { MakeClip("").AddEvent(one); }, true},
        {"a clip without events read",
         [&]
         {
             dynamic_array<uint8_t> bytes = Write<false>(without);
             Read<false>(MakeClip(""), bytes);
         },
         false},
        {"a clip with events read",
         [&]
         {
             dynamic_array<uint8_t> bytes = Write<false>(withEvents);
             Read<false>(MakeClip(""), bytes);
         },
         true},
        {"a clip with events read with its type tree",
         [&]
         {
             TypeTree tree(kMemTypeTree);
             BuildObjectTypeTree(withEvents, tree, 0);
             dynamic_array<uint8_t> bytes = Write<false>(withEvents);
             SafeRead(MakeClip(""), tree, bytes);
         },
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The mark is shared by all clips, and building withEvents above has already set it. It is
        // cleared right before each case so that only the step under test can set it again.
        AnimationClip::SetAnyClipHadEventsForTests(false);
        c.give();
        EXPECT_EQ(AnimationClip::AnyClipHadEvents(), c.marked);
    }
    // Clips of other tests may hold events.
    AnimationClip::SetAnyClipHadEventsForTests(true);
}

// --- Stored form -------------------------------------------------------------------

TEST_F(AnimationClipTest, AFullClipComesBackWholeThroughEveryReader)
{
    AnimationClip& original = MakeFullClip();
    // Each reader below fills a fresh clip, which is then written natively and compared with these
    // bytes. That covers all stored fields at once, including ones a list of single checks would
    // miss.
    const dynamic_array<uint8_t> expected = Write<false>(original);
    {
        AnimationClip& read = MakeClip("");
        dynamic_array<uint8_t> bytes = Write<false>(original);
        Read<false>(read, bytes);
        EXPECT_EQ(ToVector(Write<false>(read)), ToVector(expected)) << "native";
        ASSERT_EQ(read.GetEvents().size(), 2u);
        EXPECT_EQ(read.GetEvents()[1].data, "dust");
        ASSERT_NE(read.GetMuscleClip(), nullptr);
        EXPECT_EQ(read.GetMuscleClip()->m_IndexArray[10], 3);
    }
    {
        AnimationClip& read = MakeClip("");
        // Just the input is swapped. The clip read from it is written natively again, so it can be
        // held against the same expected bytes.
        dynamic_array<uint8_t> bytes = Write<true>(original);
        Read<true>(read, bytes);
        EXPECT_EQ(ToVector(Write<false>(read)), ToVector(expected)) << "swapped";
    }
    {
        AnimationClip& read = MakeClip("");
        TypeTree tree(kMemTypeTree);
        BuildObjectTypeTree(original, tree, 0);
        EXPECT_STREQ(tree.Root().Type(), "AnimationClip");
        EXPECT_EQ(tree.Root().GetNode().m_Version, 6);
        dynamic_array<uint8_t> bytes = Write<false>(original);
        SafeRead(read, tree, bytes);
        EXPECT_EQ(ToVector(Write<false>(read)), ToVector(expected)) << "tolerant";
    }
}

TEST_F(AnimationClipTest, AnUncompressedClipWritesItsCompressedListAsOneZeroCount)
{
    AnimationClip& clip = MakeClip("");
    clip.GetRotationCurves().push_back(MakeRotationCurve("Arm", {0.0f, 1.0f}));
    const std::vector<uint8_t> bytes = ToVector(Write<false>(clip));
    // Name (4), three flags and padding (4), one rotation curve: count (4),
    // two keys of 52 bytes, the wrap modes and order (12), the path (4 + 4),
    // then the compressed list's count.
    const size_t at = 4 + 4 + 4 + 4 + 2 * 52 + 12 + 8;
    // The sum comes to 140. The check comes first because the slice below would otherwise run past
    // the end of a shorter stream.
    ASSERT_GT(bytes.size(), at + 4);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + at, bytes.begin() + at + 4), std::vector<uint8_t>(4, 0));
}

TEST_F(AnimationClipTest, ACompressedClipStoresPackedRotationsAndReadsThemBackWithTheirPaths)
{
    AnimationClip& clip = MakeClip("Packed");
    clip.SetCompressed(true);
    // Two curves with three keys and one key show that keys and paths are matched up again per
    // curve. Packing loses precision, which is why the values are compared within 0.002 while the
    // times are held to a millionth.
    clip.GetRotationCurves().push_back(MakeRotationCurve("Arm", {0.0f, 0.5f, 1.0f}));
    clip.GetRotationCurves().push_back(MakeRotationCurve("Leg", {0.25f}));
    dynamic_array<uint8_t> bytes = Write<false>(clip);
    AnimationClip& read = MakeClip("");
    Read<false>(read, bytes);
    ASSERT_EQ(read.GetRotationCurves().size(), 2u);
    EXPECT_EQ(read.GetRotationCurves()[0].path, "Arm");
    ASSERT_EQ(read.GetRotationCurves()[0].curve.GetKeyCount(), 3);
    EXPECT_NEAR(read.GetRotationCurves()[0].curve.GetKey(1).time, 0.5f, 1e-6f);
    EXPECT_NEAR(read.GetRotationCurves()[0].curve.GetKey(1).value.y, 0.70710677f, 2e-3f);
    EXPECT_EQ(read.GetRotationCurves()[1].path, "Leg");
}

TEST_F(AnimationClipTest, TheSkipFlagLeavesOutTheCompressedCurvesInEveryPass)
{
    AnimationClip& clip = MakeClip("Packed");
    clip.SetCompressed(true);
    clip.GetRotationCurves().push_back(MakeRotationCurve("Arm", {0.0f, 1.0f}));
    // The same flag has to be given to the writer, the reader and the type tree. If one pass left
    // the list out and another did not, all fields after it would be read from the wrong place.
    const uint32_t flag = AnimationClip::kSkipCompressedRotationCurves;
    const std::vector<uint8_t> withFlag = ToVector(Write<false>(clip, flag));
    const std::vector<uint8_t> without = ToVector(Write<false>(clip));
    EXPECT_LT(withFlag.size(), without.size());
    // Name "Packed" (4 + 8), flags (4), the empty rotation list, then the
    // Euler curves' count: no compressed list between them.
    EXPECT_EQ(std::vector<uint8_t>(withFlag.begin() + 16, withFlag.begin() + 24), std::vector<uint8_t>(8, 0));

    AnimationClip& read = MakeClip("");
    read.SetCompressed(true);
    // The stream holds no rotation for this clip, neither plain nor packed. The curve put here
    // beforehand must survive the read, so skipping the list means leaving the present curves
    // alone, not clearing them.
    read.GetRotationCurves().push_back(MakeRotationCurve("Kept", {2.0f}));
    dynamic_array<uint8_t> bytes = Bytes(withFlag);
    Read<false>(read, bytes, flag);
    ASSERT_EQ(read.GetRotationCurves().size(), 1u);
    EXPECT_EQ(read.GetRotationCurves()[0].path, "Kept");

    TypeTree tree(kMemTypeTree);
    BuildObjectTypeTree(clip, tree, flag);
    bool found = false;
    for (TypeTreeIterator c = tree.Root().FirstChild(); !c.IsNull(); c = c.Next())
        found = found || std::strcmp(c.Name(), "m_CompressedRotationCurves") == 0;
    EXPECT_FALSE(found);
}

TEST_F(AnimationClipTest, NegativeKeyTimesAreReportedOncePerCompressionPass)
{
    AnimationClip& clip = MakeClip("Early");
    clip.SetCompressed(true);
    // Both curves have a key at -0.5, yet one write gives one message for the clip. The
    // compression happens while writing, so it is Write that logs.
    clip.GetRotationCurves().push_back(MakeRotationCurve("A", {-0.5f, 0.0f, 0.5f}));
    clip.GetRotationCurves().push_back(MakeRotationCurve("B", {-0.5f, 0.5f}));
    {
        LogCapture log;
        Write<false>(clip);
        EXPECT_EQ(log.Count(), 1u);
        EXPECT_TRUE(log.Contains("Animation Clip Early contains negative time keys"));
    }
    clip.GetRotationCurves().clear();
    // A time this close to zero counts as rounding noise and is not reported. The first capture
    // has ended with its block, so this one starts from a count of zero.
    clip.GetRotationCurves().push_back(MakeRotationCurve("C", {-0.000005f, 0.5f}));
    LogCapture log;
    Write<false>(clip);
    EXPECT_EQ(log.Count(), 0u);
}

TEST_F(AnimationClipTest, WritingAClipWithoutAMuscleClipWritesADefaultOneAndKeepsIt)
{
    AnimationClip& clip = MakeClip("");
    Write<false>(clip);
    // A kept constant, but the stored size is still 0: no muscle clip to use.
    EXPECT_EQ(clip.GetMuscleClip(), nullptr);
    EXPECT_NE(clip.GetBlobAllocator().GetFirstBlock(), nullptr);
}

TEST_F(AnimationClipTest, OldVersionsRenameRootMotionAndTakeLegacyFromTheAnimationType)
{
    struct Case
    {
        const char* name;
        int version;
        bool hasType;
        int32_t type;
        bool legacy;
    };
    // In version 5 the type decides: 1 means legacy, 2 and 3 do not, and data without the field
    // counts as legacy. Version 6 ignores the field, so the clip stays not legacy as a new one is,
    // even with type 1 stored.
    const Case cases[] = {
        {"v5 type 1", 5, true, 1, true},
        {"v5 type 2", 5, true, 2, false},
        {"v5 type 3", 5, true, 3, false},
        {"v5 without the field", 5, false, 0, true},
        {"v6 ignores the field", 6, true, 1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationClip& clip = MakeClip("");
        OldClipFields old;
        old.hasAnimationType = c.hasType;
        old.animationType = c.type;
        ReadOld(clip, c.version, old);
        EXPECT_EQ(clip.IsLegacy(), c.legacy);
        EXPECT_EQ(clip.GetSampleRate(), 24.0f);
    }

    AnimationClip& v4 = MakeClip("");
    OldClipFields old;
    // The rename needs both class 95 and an exact name. The second curve fails on the class. The
    // third fails on the name, as "MotionT.x2" merely begins like a motion curve.
    old.floatCurves = {MakeFloatCurve("MotionQ.w", 95, {0.0f}), MakeFloatCurve("MotionQ.w", 4, {0.0f}),
                       MakeFloatCurve("MotionT.x2", 95, {0.0f})};
    ReadOld(v4, 4, old);
    ASSERT_EQ(v4.GetFloatCurves().size(), 3u);
    EXPECT_EQ(v4.GetFloatCurves()[0].attribute, "RootQ.w");
    EXPECT_EQ(v4.GetFloatCurves()[1].attribute, "MotionQ.w") << "another class keeps its name";
    EXPECT_EQ(v4.GetFloatCurves()[2].attribute, "MotionT.x2");

    AnimationClip& human = MakeClip("");
    // The muscle curve next to it makes this a human clip, and that turns off the rename for the
    // whole clip, including a curve that was renamed above.
    old.floatCurves = {MakeFloatCurve("MotionQ.w", 95, {0.0f}), MakeFloatCurve("Spine Front-Back", 95, {0.0f})};
    ReadOld(human, 4, old);
    EXPECT_EQ(human.GetFloatCurves()[0].attribute, "MotionQ.w") << "a human clip keeps its motion curves";

    AnimationClip& v5 = MakeClip("");
    old.floatCurves = {MakeFloatCurve("MotionQ.w", 95, {0.0f})};
    ReadOld(v5, 5, old);
    EXPECT_EQ(v5.GetFloatCurves()[0].attribute, "MotionQ.w") << "only version 4 and older";
}

TEST_F(AnimationClipTest, TheOldCompressionNameIsReadIntoTheNewField)
{
    AnimationClip& clip = MakeClip("");
    // The data claims version 6, the same version that the current type tree carries. The field
    // must therefore be found by its old name, not by an older version number. The body ends after
    // this field, so the clip also has to cope with all later ones being absent.
    ReadOld(clip, 6,
            [](auto& transfer)
            {
                QueltStr name("Renamed");
                transfer.Transfer(name, "m_Name");
                bool compressed = true;
                transfer.Transfer(compressed, "m_UseCompression");
                transfer.Align();
            });
    EXPECT_TRUE(clip.GetCompressed());
}

TEST_F(AnimationClipTest, ATolerantReadAddsBindingsFromTheValueTableOfOldData)
{
    AnimationClip& original = MakeClip("Generic");
    AnimationBlobAllocator allocator;
    ClipMuscleConstant* constant = NewBlobBlock<ClipMuscleConstant>(&allocator);
    Clip* data = NewBlobBlock<Clip>(&allocator);
    FillArray<float>(data->m_ConstantClip.data, data->m_ConstantClip.dataSize, allocator, {0, 0, 0, 5});
    ValueArrayConstant* values = NewBlobBlock<ValueArrayConstant>(&allocator);
    // A value table entry stores the CRC32 of its type name, not the text, so the test computes
    // the same hash the reader has to recognise.
    auto entry = [](uint32_t id, const char* type) { return ValueConstant{id, ComputeStringCRC32(type), 0, 0}; };
    FillArray<ValueConstant>(values->m_ValueArray, values->m_Count, allocator,
                             {entry(7, "PositionX"), entry(7, "PositionY"), entry(7, "PositionZ"), entry(8, "Fov")});
    data->m_Binding = values;
    constant->m_Clip = data;
    original.SetMuscleClip(constant);
    TypeTree tree(kMemTypeTree);
    BuildObjectTypeTree(original, tree, 0);
    dynamic_array<uint8_t> bytes = Write<false>(original);
    AnimationClip& read = MakeClip("");
    SafeRead(read, tree, bytes);
    // The original has no bindings, so these two were derived from the four table entries.
    // PositionX, Y and Z share the id 7 and fold into one position binding, attribute 1. "Fov" is
    // no transform value, so it becomes a binding on class 95 with its own id, 8, as the
    // attribute. Together they ask for 3 + 1 curves, as many as there are constants.
    const dynamic_array<GenericBinding>& bindings = read.GetBindingConstant().genericBindings;
    ASSERT_EQ(bindings.size(), 2u);
    EXPECT_EQ(bindings[0].attribute, 1u);
    EXPECT_EQ(bindings[1].attribute, 8u);
    EXPECT_EQ(bindings[1].classID, 95);
}

// Collects the references a remap pass visits, answering each with id + 1000.
class VisitedReferences final : public GenerateIDFunctor
{
public:
    // The returned id replaces the old one in the clip. The offset of 1000 lets a test tell a
    // reference that was written back from one that was merely visited.
    int32_t MapInstanceID(int32_t oldInstanceID, uint32_t) override
    {
        visited.push_back(oldInstanceID);
        return oldInstanceID + 1000;
    }
    std::vector<int32_t> visited;
};

TEST_F(AnimationClipTest, RemappingVisitsScriptsKeyValuesBindingsMappingsAndEventObjects)
{
    AnimationClip& clip = MakeClip("Refs");
    FloatCurve f = MakeFloatCurve("speed", 114, {0.0f});
    f.script.SetInstanceID(1);
    clip.GetFloatCurves().push_back(f);
    PPtrCurve pptr;
    for (int32_t id : {2, 3, 4})
    {
        PPtrKeyframe key;
        key.value.SetInstanceID(id);
        pptr.curve.push_back(key);
    }
    pptr.script.SetInstanceID(5);
    clip.GetPPtrCurves().push_back(pptr);
    // A rotation curve holds no object reference. It is here to show that it adds no entry to the
    // visited list.
    clip.GetRotationCurves().push_back(MakeRotationCurve("Arm", {0.0f}));
    GenericBinding binding;
    binding.script.SetInstanceID(6);
    clip.GetBindingConstant().genericBindings.push_back(binding);
    clip.GetBindingConstant().pptrCurveMapping.push_back(PPtr<Object>(7));
    AnimationEvent event = MakeEvent(0.5f);
    event.objectReferenceParameter.SetInstanceID(8);
    clip.AddEvent(event);

    VisitedReferences mapper;
    RemapPPtrTransfer transfer(0, true);
    transfer.SetGenerateIDFunctor(&mapper);
    clip.VirtualRedirectTransfer(transfer);
    // The ids were handed out in the order of the stored fields, so the exact list shows that
    // nothing is missed, repeated or visited out of turn. In an object reference curve the key
    // values 2 to 4 come before its script, 5.
    EXPECT_EQ(mapper.visited, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(clip.GetPPtrCurves()[0].curve[2].value.GetInstanceID(), 1004);
    EXPECT_EQ(clip.GetEvents()[0].objectReferenceParameter.GetInstanceID(), 1008);
}

// --- Bad input ---------------------------------------------------------------------

class BadClipTest : public AnimationClipTest
{
protected:
    // Reads bytes into a fresh clip; whether it was left empty with the error.
    bool LoadsEmptyWithAnError(dynamic_array<uint8_t>& bytes)
    {
        // The clip must be empty and the error must be logged. Either one alone does not pass, so
        // a silent failure and a half-filled clip are both caught. The capture is opened before
        // the read because the message comes from there.
        AnimationClip& read = MakeClip("");
        LogCapture log;
        Read<false>(read, bytes);
        const bool empty = read.GetMuscleClip() == nullptr && read.GetEvents().empty() &&
                           read.GetFloatCurves().empty() && read.GetRotationCurves().empty();
        return empty && log.Contains("can not be used");
    }
    // A full clip with its muscle clip's constant store replaced by streamed
    // words and curve count.
    dynamic_array<uint8_t> WithStreamedWords(std::initializer_list<uint32_t> words, uint32_t curveCount)
    {
        AnimationClip& clip = MakeFullClip();
        AnimationBlobAllocator allocator;
        ClipMuscleConstant* constant = NewBlobBlock<ClipMuscleConstant>(&allocator);
        Clip* data = NewBlobBlock<Clip>(&allocator);
        FillArray<uint32_t>(data->m_StreamedClip.data, data->m_StreamedClip.dataSize, allocator, words);
        data->m_StreamedClip.curveCount = curveCount;
        constant->m_Clip = data;
        clip.SetMuscleClip(constant);
        // The full clip's rotation binding asks for four curves, while the streamed clips here
        // have one. Left in place, it would get even the sound frame refused, and the bad frames
        // would be refused for the wrong reason.
        clip.GetBindingConstant().genericBindings.clear();
        return Write<false>(clip);
    }
};

TEST_F(BadClipTest, TruncatedClipsLoadEmptyWithAnError)
{
    AnimationClip& clip = MakeFullClip();
    const dynamic_array<uint8_t> whole = Write<false>(clip);
    // The name "Full" takes 8 bytes, four for the length and four for the text, so a cut at 9 ends
    // inside the flags. The last cut loses just 3 bytes, when nearly everything has been read, and
    // the clip must still drop all of it.
    for (size_t cut : {size_t(9), whole.size() / 3, whole.size() / 2, whole.size() - 3})
    {
        SCOPED_TRACE(cut);
        dynamic_array<uint8_t> bytes = Bytes(std::vector<uint8_t>(whole.begin(), whole.begin() + cut));
        EXPECT_TRUE(LoadsEmptyWithAnError(bytes));
    }
}

TEST_F(BadClipTest, StreamedFramesThatOverrunOrNameMissingCurvesAreRefused)
{
    // A frame is two words, the second its key count, followed by five words per key that begin
    // with the curve index. One key makes 2 + 5 = 7 words, just what is given.
    dynamic_array<uint8_t> good = WithStreamedWords({0, 1, 0, 0, 0, 0, 0}, 1);
    AnimationClip& read = MakeClip("");
    Read<false>(read, good);
    EXPECT_NE(read.GetMuscleClip(), nullptr) << "a sound frame is kept";

    // Three keys would need 2 + 3 * 5 = 17 words where 7 are stored. The other bad frame has the
    // right length but names curve 5 in a clip with a single curve.
    dynamic_array<uint8_t> overrun = WithStreamedWords({0, 3, 0, 0, 0, 0, 0}, 1);
    EXPECT_TRUE(LoadsEmptyWithAnError(overrun));
    dynamic_array<uint8_t> badCurve = WithStreamedWords({0, 1, 5, 0, 0, 0, 0}, 1);
    EXPECT_TRUE(LoadsEmptyWithAnError(badCurve));
}

TEST_F(BadClipTest, BindingsAskingForMoreCurvesThanTheClipHasAreRefused)
{
    AnimationClip& clip = MakeFullClip(); // 4 curves, one rotation binding
    dynamic_array<uint8_t> fits = Write<false>(clip);
    AnimationClip& read = MakeClip("");
    Read<false>(read, fits);
    EXPECT_NE(read.GetMuscleClip(), nullptr) << "four curves bound by a rotation";
    GenericBinding extra;
    extra.classID = 95;
    // The binding takes one curve on top of the rotation's four, so five are asked of a clip that
    // has four.
    clip.GetBindingConstant().genericBindings.push_back(extra);
    dynamic_array<uint8_t> tooMany = Write<false>(clip);
    EXPECT_TRUE(LoadsEmptyWithAnError(tooMany));
}

TEST_F(BadClipTest, AHugeStoredMuscleClipSizeReservesNoMoreThanTheStreamHolds)
{
    AnimationClip& clip = MakeFullClip();
    dynamic_array<uint8_t> bytes = Write<false>(clip);
    // m_MuscleClipSize follows the bounds; find it by the clip's own size.
    const uint32_t size = clip.GetMuscleClipSize();
    // Zero serves as the mark for not found, as offset 0 holds the length of the name. The scan
    // goes in steps of four bytes and takes the first word that equals the size.
    size_t at = 0;
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
        if (std::memcmp(&bytes[i], &size, 4) == 0)
        {
            at = i;
            break;
        }
    ASSERT_NE(at, 0u);
    const uint32_t huge = 0xFFFFFFF0u;
    std::memcpy(&bytes[at], &huge, 4);
    AnimationClip& read = MakeClip("");
    Read<false>(read, bytes);
    ASSERT_NE(read.GetBlobAllocator().GetFirstBlock(), nullptr);
    // The stored size is only a hint for how much to reserve, and it must be capped by what the
    // stream can hold. The check looks at the capacity alone and does not ask whether the clip was
    // kept.
    EXPECT_LE(read.GetBlobAllocator().GetFirstBlock()->capacity, bytes.size());
}

TEST_F(BadClipTest, CountsPastTheStreamAreRefusedWithoutAHugeAllocation)
{
    // The stream ends right after the count, so not even one curve could follow. The first value
    // is the largest signed 32-bit number, the second becomes -1 if taken as signed, and the third
    // is an ordinary number that is still too large for these 12 bytes.
    for (uint32_t count : {0x7FFFFFFFu, 0xFFFFFFFFu, 1000000u})
    {
        SCOPED_TRACE(count);
        StreamBytes e;
        e.U32(0).U32(0).U32(count); // name, flags, a rotation curve count
        dynamic_array<uint8_t> bytes = Bytes(e.Get());
        EXPECT_TRUE(LoadsEmptyWithAnError(bytes));
    }
}
} // namespace

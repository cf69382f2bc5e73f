#include "Runtime/Animator/Controller/AnimatorController.h"

#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animator/Controller/AnimatorOverrideController.h"
#include "Runtime/Animator/Controller/ControllerConstantForTests.h"
#include "Runtime/Animator/Controller/ControllerConstantValidation.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Serialization/MemorySerialization.h"
#include "Runtime/Serialization/Transfer/TransferRoundTripForTests.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
using namespace ControllerTesting;
using namespace TransferTesting;
using AnimatorTesting::BlobBytes;
using AnimatorTesting::StreamBytes;

// An object that uses controllers, counting the change messages it gets.
class ControllerUserForTests : public EditorExtension
{
    // The ID 306 is repeated where the fixture registers the class and its message handler; the
    // three must agree or the counting handler is not tied to this class.
    QUELT_DECLARE_OBJECT_CLASS(ControllerUserForTests, EditorExtension, ClassIDType(306), "ControllerUserForTests")
public:
    ControllerUserForTests(MemLabelIdentifier label, ObjectCreationMode mode) : EditorExtension(label, mode), node(this)
    {
    }
    // Leaves the controller's user list before the node's memory goes away, so the list keeps no
    // pointer into a destroyed object.
    ~ControllerUserForTests() override { node.Unlink(); }
    UserListNode node;
    int modified = 0;
};

// The cast has no check of its own. It holds because SetUp registers this handler for class 306,
// whose objects are ControllerUserForTests.
void OnControllerModifiedForTests(Object* receiver, int, MessageData&)
{
    ++static_cast<ControllerUserForTests*>(receiver)->modified;
}

// Bindings made by the test: a counter of builds stands for them.
int gBindingBuilds = 0;
// Counts the bindings given back. Together with gBindingBuilds it tells a cached result from one
// that was dropped and built again.
int gBindingDrops = 0;
// Hands out 16 bytes of the caller's allocator under the bindings' type. The tests compare the
// pointer with null and never look inside, so the contents stay unset.
animator::AnimationSetBindings* CreateBindingsForTests(const ControllerConstant&, const dynamic_array<AnimationClip*>&,
                                                       AnimationAllocator& allocator)
{
    ++gBindingBuilds;
    return static_cast<animator::AnimationSetBindings*>(allocator.Allocate(16, 16));
}
// Frees nothing itself, because the 16 bytes were taken from the allocator passed to the create
// hook. It just records that the drop was asked for.
void DestroyBindingsForTests(animator::AnimationSetBindings*, AnimationAllocator&)
{
    ++gBindingDrops;
}
// Installed by address, so it has static lifetime and outlives each test that uses it.
const AnimationSetBindingsHooks kBindingHooksForTests = {&CreateBindingsForTests, &DestroyBindingsForTests};

// Shared set-up for both controller kinds. Objects made through Make belong to the fixture, and
// tests hold plain references to them that stay good until TearDown, however many more objects are
// made.
class ControllerAssetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelForTests();
        // SetUp runs before each test but the class may be registered once per process, hence the
        // static flag. The registration has to come before InitializeAllClasses, which is what
        // brings registered classes into use.
        static bool registered = false;
        if (!registered)
        {
            registered = true;
            RegisterInitializeClassCallback(ClassIDType(306), &ControllerUserForTests::RegisterClass, nullptr, nullptr,
                                            nullptr);
        }
        Object::InitializeAllClasses();
        Quelt::InitializeMessageIdentifiers();
        AnimatorController::InitializeClass();
        AnimatorOverrideController::InitializeClass();
        Quelt::RegisterMessageHandler(306, kDidModifyAnimatorController, OnControllerModifiedForTests, 0);
        Quelt::InitializeMessageHandlers();
        // The counters are globals and would otherwise carry over from the previous test, so an
        // expectation such as one build would depend on the order in which tests run.
        gBindingBuilds = 0;
        gBindingDrops = 0;
        SetAnimationSetBindingsHooks(&kBindingHooksForTests);
    }
    void TearDown() override
    {
        // The hooks go first, so destroying the controllers below no longer reaches the counting
        // functions. The message handlers are cleaned up last, once no object of the test is left
        // that could send or receive.
        SetAnimationSetBindingsHooks(nullptr);
        // Newest first: an override goes before the controller it was made over, a user before the
        // controller it is linked to, and a sample controller before its two clips.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroySingleObject(*it);
        Quelt::CleanupMessageHandlers();
    }
    // Creates an object of class T, names it and records it for TearDown. It does not awaken the
    // object, so a test that needs validation, clip links or bindings calls AwakeFromLoad itself.
    // The cast relies on Produce returning the class whose ID it was given.
    template <class T> T& Make(const char* name = "")
    {
        Object* object = Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault);
        m_Objects.push_back(object);
        object->SetName(name);
        return *static_cast<T*>(object);
    }
    // Links a new user to the controller. Its count starts at 0 here, so messages sent before this
    // call are not part of what a test expects.
    ControllerUserForTests& UserOf(RuntimeAnimatorController& controller)
    {
        ControllerUserForTests& user = Make<ControllerUserForTests>();
        controller.GetUserList().AddUser(user.node);
        return user;
    }
    // A controller holding the sample constant, its names and two clips.
    AnimatorController& MakeSample(const char* name = "Locomotion", ControllerConstant* constant = nullptr)
    {
        // Lives just until this function returns. That is enough because SetAsset copies the
        // constant into the controller's own allocator; a constant passed in by the caller is
        // copied the same way.
        AnimationBlobAllocator allocator;
        if (constant == nullptr)
            constant = MakeSampleController(allocator);
        AnimatorController::TOSMap tos;
        // The table is keyed by the CRC32 of each name, the same value the constant stores as an
        // ID. StringFromID(ComputeStringCRC32("Run")) therefore finds "Run", while an ID without
        // an entry gives an empty string.
        for (const char* text : {"Base Layer", "Upper", "Idle", "Run", "Speed", "Jump", "Grounded", "Mode"})
            tos[ComputeStringCRC32(text)] = text;
        AnimationClipVector clips;
        // The order matters, since blend tree nodes name clips by position: clip ID 0 is Walk, 1
        // is Sprint, and 2 is the first ID out of range.
        clips.push_back(&Make<AnimationClip>("Walk"));
        clips.push_back(&Make<AnimationClip>("Sprint"));
        StateMachineBehaviourVectorDescription description;
        // Gives the state Idle on layer 0 the range that starts at 0 and holds 1 entry of the
        // index list. The behaviour vector passed below stays empty, so what the tests can follow
        // is this description, not a behaviour object.
        description.m_StateMachineBehaviourRanges.push_back(
            {StateKey{ComputeStringCRC32("Idle"), 0}, StateRange{0, 1}});
        description.m_StateMachineBehaviourIndices.push_back(0);
        AnimatorController& controller = Make<AnimatorController>(name);
        controller.SetAsset(constant, tos, clips, StateMachineBehaviourVector(), description);
        return controller;
    }
    // Counts the blocks by following the list; an allocator that has not reserved anything gives
    // 0.
    static size_t BlockCount(const AnimationBlobAllocator& allocator)
    {
        size_t n = 0;
        for (const AnimationBlobAllocator::Block* b = allocator.GetFirstBlock(); b != nullptr; b = b->next)
            ++n;
        return n;
    }

    // Objects in order of creation. An object that a test destroys itself must not be in here, or
    // TearDown would destroy it a second time.
    std::vector<Object*> m_Objects;
};

TEST_F(ControllerAssetTest, AStoredControllerReadsBackWithItsConstantNamesAndClips)
{
    AnimatorController& original = MakeSample();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBuffer(original, bytes, 0);

    AnimatorController& read = Make<AnimatorController>();
    ReadObjectFromBuffer(read, bytes, 0);
    ASSERT_NE(read.GetControllerConstant(), nullptr);
    EXPECT_STREQ(read.GetName(), "Locomotion");
    // Compares the contents of the two blobs rather than their addresses, as each controller holds
    // its constant in its own allocator.
    EXPECT_EQ(BlobBytes(*read.GetControllerConstant()), BlobBytes(*original.GetControllerConstant()));
    EXPECT_EQ(read.GetTOS(), original.GetTOS());
    EXPECT_EQ(read.GetControllerSize(), original.GetControllerSize());
    ASSERT_EQ(read.GetAnimationClips().size(), 2u);
    EXPECT_EQ(read.GetAnimationClips()[1], original.GetAnimationClips()[1]);
    const StateRange* range = read.GetBehaviourVectorDescription().FindRange({ComputeStringCRC32("Idle"), 0});
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->m_Count, 1u);
    EXPECT_EQ(read.StringFromID(ComputeStringCRC32("Run")), "Run");
    EXPECT_EQ(read.StringFromID(12345), "") << "an ID missing from the table";

    // The stored size reserves one block in which the whole constant fits.
    EXPECT_EQ(BlockCount(read.GetBlobAllocator()), 1u);
    // One block whose capacity equals the stored size shows both that the size was used for the
    // reservation and that it was large enough; a size too small would have added a second block.
    EXPECT_EQ(read.GetBlobAllocator().GetFirstBlock()->capacity, original.GetControllerSize());
}

TEST_F(ControllerAssetTest, ASizeOfZeroStillBuildsTheConstantInDefaultBlocks)
{
    AnimatorController& original = MakeSample();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBuffer(original, bytes, 0);
    // m_ControllerSize follows the name "Locomotion" (4 + 10 bytes, padded).
    ASSERT_EQ(bytes[16] | bytes[17] << 8 | bytes[18] << 16 | bytes[19] << 24, int(original.GetControllerSize()));
    // Clears just the size and leaves the rest of the stream as written, so the constant must come
    // out the same while the reservation falls back to the default block size.
    bytes[16] = bytes[17] = bytes[18] = bytes[19] = 0;
    AnimatorController& read = Make<AnimatorController>();
    ReadObjectFromBuffer(read, bytes, 0);
    ASSERT_NE(read.GetControllerConstant(), nullptr);
    EXPECT_EQ(BlobBytes(*read.GetControllerConstant()), BlobBytes(*original.GetControllerConstant()));
    EXPECT_EQ(read.GetBlobAllocator().GetFirstBlock()->capacity, AnimationBlobAllocator::kDefaultBlockSize);
}

TEST_F(ControllerAssetTest, AControllerWithoutConstantWritesASizeAndAnEmptyConstant)
{
    AnimatorController& controller = Make<AnimatorController>("");
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBuffer(controller, bytes, 0);
    // Sixteen 32-bit words, 64 bytes in all. The empty name is a bare length of 0 without padding,
    // and the missing constant is still written as an empty one, so the stream keeps the same
    // fields whether or not there is a constant.
    StreamBytes e;
    e.U32(0);                                    // m_Name
    e.U32(0);                                    // m_ControllerSize
    e.U32(0).U32(0);                             // layers, state machines
    e.U32(0);                                    // parameter descriptions
    e.U32(0).U32(0).U32(0).U32(0).U32(0).U32(0); // default values
    e.U32(0);                                    // m_TOS
    e.U32(0);                                    // clips
    e.U32(0).U32(0);                             // behaviour ranges and indices
    e.U32(0);                                    // behaviours
    EXPECT_EQ(ToVector(bytes), e.Get());
}

TEST_F(ControllerAssetTest, TheTypeTreeIsVersionFiveInTheStoredOrder)
{
    AnimatorController& controller = MakeSample();
    TypeTree tree(kMemTypeTree);
    BuildObjectTypeTree(controller, tree, 0);
    EXPECT_STREQ(tree.Root().Type(), "AnimatorController");
    EXPECT_EQ(tree.Root().GetNode().m_Version, 5);
    std::vector<std::string> names;
    // Walks the direct children of the root, so the list holds the top-level fields in stored
    // order. A reordered, added or renamed field shows up here.
    for (TypeTreeIterator child = tree.Root().FirstChild(); !child.IsNull(); child = child.Next())
        names.push_back(child.Name());
    EXPECT_EQ(names,
              (std::vector<std::string>{"m_Name", "m_ControllerSize", "m_Controller", "m_TOS", "m_AnimationClips",
                                        "m_StateMachineBehaviourVectorDescription", "m_StateMachineBehaviours"}));
    EXPECT_STREQ(FindChildByPath(tree.Root(), "m_Controller").Type(), "ControllerConstant");
    EXPECT_STREQ(FindChildByPath(tree.Root(), "m_TOS.Array.data.second").Type(), "string");
    EXPECT_STREQ(
        FindChildByPath(tree.Root(), "m_StateMachineBehaviourVectorDescription.m_StateMachineBehaviourRanges").Type(),
        "map");
    EXPECT_STREQ(FindChildByPath(tree.Root(), "m_StateMachineBehaviours.Array.data").Type(), "PPtr<MonoBehaviour>");

    // The tolerant reader reads it through that tree.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBuffer(controller, bytes, 0);
    AnimatorController& read = Make<AnimatorController>();
    SafeBinaryRead reader;
    MemoryCacheReader backEnd(bytes);
    // The cache returned by Init must be started on the bytes before the transfer and finished
    // after it. The back end has to stay alive for that whole span, since the cache reads through
    // it.
    CachedReader& cache = reader.Init(tree.Root(), 0, int64_t(bytes.size()), 0, kMemDefault);
    cache.StartReading(backEnd, 0, bytes.size());
    read.VirtualRedirectTransfer(reader);
    cache.FinishReading();
    ASSERT_NE(read.GetControllerConstant(), nullptr);
    EXPECT_EQ(BlobBytes(*read.GetControllerConstant()), BlobBytes(*controller.GetControllerConstant()));
    EXPECT_EQ(read.GetTOS(), controller.GetTOS());
}

TEST_F(ControllerAssetTest, AwakeningBuildsTheBindingsOnceAndLinksTheClips)
{
    AnimatorController& controller = MakeSample();
    controller.AwakeFromLoad(kAwakeDefault);
    // Awakening again must change nothing: the build count stays at 1, and the dependency list
    // still has 2 links, one for each clip, not 4.
    controller.AwakeFromLoad(kAwakeDefault);
    EXPECT_EQ(gBindingBuilds, 1);
    EXPECT_NE(controller.GetAnimationSetBindings(), nullptr);
    EXPECT_EQ(controller.GetDependencyList().GetSize(), 2u);

    // A changed or deleted clip reaches every user of the controller.
    ControllerUserForTests& first = UserOf(controller);
    ControllerUserForTests& second = UserOf(controller);
    AnimationClip* walk = ResolveAnimationClip(controller.GetAnimationClips()[0]);
    ASSERT_NE(walk, nullptr);
    // The message goes to the clip's users, among them the controller, which passes it on as
    // kDidModifyAnimatorController. Each user linked to the controller gets it once per clip
    // message, so a deletion after a modification brings the count to 2.
    walk->GetUserList().SendMessage(kDidModifyMotion);
    EXPECT_EQ(first.modified, 1);
    EXPECT_EQ(second.modified, 1);
    walk->GetUserList().SendMessage(kDidDeleteMotion);
    EXPECT_EQ(first.modified, 2);
}

TEST_F(ControllerAssetTest, CleanUpEmptiesTheControllerAndTellsEachUserOnce)
{
    AnimatorController& controller = MakeSample();
    controller.AwakeFromLoad(kAwakeDefault);
    ControllerUserForTests& user = UserOf(controller);
    controller.MainThreadCleanup();
    // The users are told before the list is emptied: the count has reached 1 although the list has
    // size 0 afterwards.
    EXPECT_EQ(user.modified, 1);
    EXPECT_EQ(controller.GetControllerConstant(), nullptr);
    EXPECT_EQ(controller.GetAnimationSetBindings(), nullptr);
    EXPECT_EQ(controller.StringFromID(ComputeStringCRC32("Idle")), "");
    EXPECT_TRUE(controller.GetAnimationClips().empty());
    EXPECT_EQ(controller.GetUserList().GetSize(), 0u);
    EXPECT_EQ(controller.GetDependencyList().GetSize(), 0u);
    EXPECT_FALSE(user.node.IsLinked());
}

// Breaks one index of the sample constant.
struct ControllerBadIndexCase
{
    // Serves as the trace label and must also occur in the logged message, so a change to the
    // validation's wording has to be repeated here.
    const char* what;
    std::function<void(ControllerConstant&)> damage;
};

TEST_F(ControllerAssetTest, AwakeningRefusesAConstantWithAnIndexOutsideItsArray)
{
    // These helpers reach into the sample by position: the first state machine, one of its states,
    // and a node of the first blend tree of state 0. They return references, so a case changes the
    // constant in place.
    auto machine = [](ControllerConstant& c) -> StateMachineConstant& { return *c.m_StateMachineArray[0]; };
    auto state = [&](ControllerConstant& c, int s) -> StateConstant& { return *machine(c).m_StateConstantArray[s]; };
    auto node = [&](ControllerConstant& c, int n) -> BlendTreeNodeConstant&
    { return *state(c, 0).m_BlendTreeConstantArray[0]->m_NodeArray[n]; };
    // Most cases use the first value past the end: with 2 states the valid indices are 0 and 1, so
    // 2 is refused. Transition destinations from 30000 up name selectors, so 30002 means selector
    // 2 of 2. The case of a tree that cannot be evaluated makes node 0 its own child; a child must
    // come after its parent, or a walk down the tree might not end.
    const ControllerBadIndexCase cases[] = {
        {"layer 1 names state machine 1 of 1",
         [](ControllerConstant& c) { c.m_LayerArray[1]->m_StateMachineIndex = 1; }},
        {"layer 1 names motion set 2 of 2",
         [](ControllerConstant& c) { c.m_LayerArray[1]->m_StateMachineMotionSetIndex = 2; }},
        {"the default state 2 is not one of 2 states", [&](ControllerConstant& c) { machine(c).m_DefaultState = 2; }},
        {"a transition names state 2 of 2",
         [&](ControllerConstant& c) { state(c, 0).m_TransitionConstantArray[0]->m_DestinationState = 2; }},
        {"a transition names selector 2 of 2",
         [&](ControllerConstant& c) { machine(c).m_AnyStateTransitionConstantArray[0]->m_DestinationState = 30002; }},
        {"a selector transition names state 5 of 2", [&](ControllerConstant& c)
         { machine(c).m_SelectorStateConstantArray[0]->m_TransitionConstantArray[0]->m_Destination = 5; }},
        {"a state names blend tree 1 of 1",
         [&](ControllerConstant& c) { state(c, 0).m_BlendTreeConstantIndexArray[1] = 1; }},
        {"a state has 1 motion set entries of 2",
         [&](ControllerConstant& c) { state(c, 1).m_BlendTreeConstantIndexCount = 1; }},
        {"blend tree node 0 names child 3 of 3 nodes",
         [&](ControllerConstant& c) { node(c, 0).m_ChildIndices[1] = 3; }},
        {"blend tree node 2 names clip 2 of 2", [&](ControllerConstant& c) { node(c, 2).m_ClipID = 2; }},
        {"a blend tree cannot be evaluated", [&](ControllerConstant& c) { node(c, 0).m_ChildIndices[0] = 0; }},
        {"a parameter's index lies outside", [](ControllerConstant& c) { c.m_Values->m_ValueArray[0].m_Index = 4; }},
    };
    for (const ControllerBadIndexCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        AnimationBlobAllocator allocator;
        ControllerConstant* constant = MakeSampleController(allocator);
        c.damage(*constant);
        // The damage is done before this call, because the controller takes its own copy here and
        // a later change to the constant would not reach it.
        AnimatorController& controller = MakeSample("Broken", constant);
        LogCapture log;
        controller.AwakeFromLoad(kAwakeDefault);
        EXPECT_TRUE(log.Contains("The animator controller 'Broken' can not be used"));
        EXPECT_TRUE(log.Contains(c.what));
        EXPECT_EQ(controller.GetControllerConstant(), nullptr);
        // Shows the order inside awakening: the constant is checked before bindings are built from
        // it.
        EXPECT_EQ(gBindingBuilds, 0);
    }
    // The undamaged sample passes.
    AnimatorController& good = MakeSample("Good");
    LogCapture log;
    good.AwakeFromLoad(kAwakeDefault);
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_NE(good.GetControllerConstant(), nullptr);
}

TEST_F(ControllerAssetTest, ATruncatedControllerIsLeftWithoutConstant)
{
    AnimatorController& original = MakeSample();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBuffer(original, bytes, 0);
    // The shortest cut keeps 16 bytes of padded name, 4 of size and the first 4 of the constant.
    // The longest loses 30 bytes from the end, which lie after the constant: the eight table
    // entries that follow it take at least 8 bytes each. The constant is dropped even then, as a
    // failed read anywhere in the object counts.
    for (size_t keep : {size_t(24), bytes.size() / 2, bytes.size() - 30})
    {
        SCOPED_TRACE(keep);
        dynamic_array<uint8_t> cut(kMemTempAlloc);
        cut.assign(bytes.begin(), bytes.begin() + keep);
        AnimatorController& read = Make<AnimatorController>();
        LogCapture log;
        ReadObjectFromBuffer(read, cut, 0);
        EXPECT_EQ(read.GetControllerConstant(), nullptr);
        read.AwakeFromLoad(kAwakeDefault);
        EXPECT_EQ(gBindingBuilds, 0);
    }
}

// A stored size of 4 GiB must not come back as a reservation: neither after
// the constant was dropped (a cut stream, a refused index) nor for a constant
// that fits in the bytes the file holds.
TEST_F(ControllerAssetTest, AHugeStoredSizeIsNeverReservedOnWriteBack)
{
    auto storedSize = [](const dynamic_array<uint8_t>& b) -> uint32_t
    { return uint32_t(b[16]) | uint32_t(b[17]) << 8 | uint32_t(b[18]) << 16 | uint32_t(b[19]) << 24; };
    AnimationBlobAllocator allocator;
    ControllerConstant* damaged = MakeSampleController(allocator);
    damaged->m_StateMachineArray[0]->m_DefaultState = 2;
    struct Case
    {
        const char* what;
        AnimatorController* source;
        size_t cut; // bytes dropped from the end
        // Whether the constant is expected to survive reading and awakening.
        bool kept;
    };
    const Case cases[] = {
        {"a whole stream", &MakeSample(), 0, true},
        {"a cut stream", &MakeSample(), 30, false},
        {"a refused index", &MakeSample("Broken", damaged), 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        WriteObjectToBuffer(*c.source, bytes, 0);
        bytes[16] = bytes[17] = bytes[18] = bytes[19] = 0xFF;
        bytes.resize_uninitialized(bytes.size() - c.cut);
        AnimatorController& read = Make<AnimatorController>();
        LogCapture log;
        ReadObjectFromBuffer(read, bytes, 0);
        read.AwakeFromLoad(kAwakeDefault);
        EXPECT_EQ(read.GetControllerConstant() != nullptr, c.kept);
        // Ties the size to the bytes actually read. A stream of 2000 bytes allows at most 20096,
        // far below the 4294967295 that four bytes of 0xFF stand for.
        EXPECT_LE(read.GetControllerSize(), bytes.size() * 8 + 4096);
        if (!c.kept)
        {
            EXPECT_EQ(read.GetControllerSize(), 0u);
        }

        dynamic_array<uint8_t> again(kMemTempAlloc);
        WriteObjectToBuffer(read, again, 0);
        EXPECT_EQ(storedSize(again), read.GetControllerSize());
        // Writing gives a controller without constant none, nor any block.
        EXPECT_EQ(read.GetControllerConstant() != nullptr, c.kept);
        EXPECT_EQ(BlockCount(read.GetBlobAllocator()) != 0, c.kept);
    }
}

TEST_F(ControllerAssetTest, TheSingleClipConstantPlaysTheClipWithTheSourceParameters)
{
    AnimationBlobAllocator source;
    ControllerConstant* original = MakeSampleController(source);
    AnimationClip& clip = Make<AnimationClip>("Walk");
    AnimationBlobAllocator allocator;
    ControllerConstant* c = BuildSingleClipControllerConstant(clip, *original, allocator);
    ASSERT_NE(c, nullptr);
    // Validated against a clip count of 1, so clip ID 0 is the one valid clip index. An empty text
    // means that no fault was found.
    EXPECT_EQ(animator::ValidateControllerConstant(*c, 1), "");
    ASSERT_EQ(c->m_LayerCount, 1u);
    const LayerConstant& layer = *c->m_LayerArray[0];
    // The three words together set 32 + 32 + 2 = 66 bits.
    EXPECT_EQ(layer.m_BodyMask.m_Words[0], 0xFFFFFFFFu);
    EXPECT_EQ(layer.m_BodyMask.m_Words[1], 0xFFFFFFFFu);
    EXPECT_EQ(layer.m_BodyMask.m_Words[2], 3u);
    EXPECT_TRUE(layer.m_SkeletonMask.IsNull());
    ASSERT_EQ(c->m_StateMachineCount, 1u);
    const StateMachineConstant& machine = *c->m_StateMachineArray[0];
    EXPECT_EQ(machine.m_MotionSetCount, 1u);
    ASSERT_EQ(machine.m_StateConstantCount, 1u);
    const StateConstant& state = *machine.m_StateConstantArray[0];
    // The state has no path of its own to hash, so its name, path and full path IDs are all the
    // CRC32 of the clip's name.
    const uint32_t id = ComputeStringCRC32("Walk");
    EXPECT_EQ(state.m_NameID, id);
    EXPECT_EQ(state.m_PathID, id);
    EXPECT_EQ(state.m_FullPathID, id);
    EXPECT_TRUE(state.m_Loop);
    EXPECT_TRUE(state.m_IKOnFeet);
    EXPECT_TRUE(state.m_WriteDefaultValues);
    EXPECT_EQ(state.m_TransitionConstantCount, 0u);
    ASSERT_EQ(state.m_BlendTreeConstantIndexCount, 1u);
    EXPECT_EQ(state.m_BlendTreeConstantIndexArray[0], 0);
    const BlendTreeNodeConstant& leaf = *state.m_BlendTreeConstantArray[0]->m_NodeArray[0];
    EXPECT_EQ(leaf.m_ClipID, 0u);
    EXPECT_EQ(leaf.m_Duration, 1.0f);
    EXPECT_EQ(leaf.m_ChildCount, 0u);
    // The parameters and their defaults, copied.
    ASSERT_EQ(c->m_Values->m_Count, 4u);
    EXPECT_EQ(c->m_Values->m_ValueArray[2].m_ID, ComputeStringCRC32("Grounded"));
    // Defaults are kept in one array per value type, with positions counted within that type.
    // Reading the second bool checks an entry beyond the first.
    EXPECT_EQ(c->m_DefaultValues->m_FloatValues[0], 1.5f);
    EXPECT_EQ(c->m_DefaultValues->m_IntValues[0], -3);
    EXPECT_TRUE(c->m_DefaultValues->m_BoolValues[1]);
}

class OverrideControllerTest : public ControllerAssetTest
{
protected:
    // Passing null is allowed and gives an override with nothing underneath. The override is
    // created after its controller, so TearDown destroys it first.
    AnimatorOverrideController& MakeOverride(RuntimeAnimatorController* controller, const char* name = "Override")
    {
        AnimatorOverrideController& o = Make<AnimatorOverrideController>(name);
        o.SetController(controller);
        return o;
    }
    AnimationClip& Clip(const char* name) { return Make<AnimationClip>(name); }
    // Compares references by instance ID without resolving them.
    static std::vector<int> IDs(const AnimationClipVector& clips)
    {
        std::vector<int> ids;
        for (const PPtr<AnimationClip>& clip : clips)
            ids.push_back(clip.GetInstanceID());
        return ids;
    }
    // The index must be in range and the clip must still exist, as the resolved pointer is
    // dereferenced unchecked.
    AnimationClip& ClipAt(RuntimeAnimatorController& c, size_t i)
    {
        return *ResolveAnimationClip(c.GetAnimationClips()[i]);
    }
};

TEST_F(OverrideControllerTest, PairsReplaceClipsAndOnlyTheFirstPairOfAClipCounts)
{
    AnimatorController& base = MakeSample();
    AnimationClip& walk = ClipAt(base, 0);
    AnimationClip& sprint = ClipAt(base, 1);
    AnimationClip& run = Clip("Run");
    AnimationClip& other = Clip("Other");
    AnimatorOverrideController& o = MakeOverride(&base);
    // One clip is replaced by name and one by reference, which turns the list Walk, Sprint into
    // Run, Other with the positions unchanged, so the constant's clip IDs still fit.
    o.SetClipByName("Walk", &run);
    o.SetClip(&sprint, &other);
    EXPECT_EQ(IDs(o.GetAnimationClips()), (std::vector<int>{run.GetInstanceID(), other.GetInstanceID()}));
    // A second pair for the same original is never used.
    AnimationClipOverride second;
    second.m_OriginalClip = &walk;
    second.m_OverrideClip = &other;
    // Appended directly to the list, since SetClip would find the existing pair for Walk and
    // change that one. The pairs are now Walk, Sprint, Walk, and the next SetClipByName must
    // change pair 0 and leave pair 2 alone.
    const_cast<AnimationClipOverrideVector&>(o.GetClipPairs()).push_back(second);
    EXPECT_EQ(o.GetClipByName("Walk", true), &run);
    o.SetClipByName("Walk", &sprint);
    EXPECT_EQ(o.GetClipPairs()[0].m_OverrideClip.GetInstanceID(), sprint.GetInstanceID());
    EXPECT_EQ(o.GetClipPairs()[2].m_OverrideClip.GetInstanceID(), other.GetInstanceID());
    EXPECT_EQ(o.GetClipByName("Nothing", true), nullptr);
    EXPECT_EQ(o.GetClip(&walk, false), &sprint);
    EXPECT_EQ(IDs(o.GetOriginalClips()), (std::vector<int>{walk.GetInstanceID(), sprint.GetInstanceID()}));
}

TEST_F(OverrideControllerTest, ADeletedOverrideClipFallsBackToTheOriginal)
{
    AnimatorController& base = MakeSample();
    AnimationClip& walk = ClipAt(base, 0);
    // Produced without Make because the test destroys it itself; TearDown must not see it again.
    Object* gone = Object::Produce(ClassID(AnimationClip), 0, kMemBaseObject, kCreateObjectDefault);
    gone->SetName("Gone");
    AnimatorOverrideController& o = MakeOverride(&base);
    o.SetClipByName("Walk", static_cast<AnimationClip*>(gone));
    // Taken before the destruction, as the object cannot be asked afterwards.
    const int goneID = gone->GetInstanceID();
    DestroySingleObject(gone);
    EXPECT_EQ(o.GetAnimationClips()[0].GetInstanceID(), walk.GetInstanceID());
    EXPECT_EQ(o.GetOverrideClips()[0].GetInstanceID(), goneID) << "the stored reference";
    // The second argument chooses what happens when no usable replacement is found: false gives
    // null, true gives the original clip.
    EXPECT_EQ(o.GetClipByName("Walk", false), nullptr) << "the stored reference no longer resolves";
    EXPECT_EQ(o.GetClipByName("Walk", true), &walk);
}

TEST_F(OverrideControllerTest, AnOverrideOfAnOverrideReplacesInnerFirstAndForwardsTheRest)
{
    AnimatorController& base = MakeSample();
    AnimationClip& sprint = ClipAt(base, 1);
    AnimationClip& run = Clip("Run");
    AnimationClip& jog = Clip("Jog");
    AnimatorOverrideController& inner = MakeOverride(&base, "Inner");
    inner.SetClipByName("Walk", &run);
    AnimatorOverrideController& outer = MakeOverride(&inner, "Outer");
    // The outer override works on the list the inner one yields, so it names Run and not Walk. The
    // list goes from Walk, Sprint to Run, Sprint and then to Jog, Sprint.
    outer.SetClipByName("Run", &jog);
    EXPECT_EQ(IDs(outer.GetAnimationClips()), (std::vector<int>{jog.GetInstanceID(), sprint.GetInstanceID()}));
    EXPECT_EQ(outer.GetControllerConstant(), base.GetControllerConstant());
    EXPECT_EQ(outer.StringFromID(ComputeStringCRC32("Upper")), "Upper");
    // Compares addresses: the outer override forwards to the base's own description and makes no
    // copy.
    EXPECT_EQ(&outer.GetBehaviourVectorDescription(), &base.GetBehaviourVectorDescription());
    EXPECT_EQ(GetEffectiveController(&outer), &base);
    EXPECT_EQ(GetEffectiveController(&base), &base);
    EXPECT_EQ(GetEffectiveController(nullptr), nullptr);

    // A change of the base reaches the users of both overrides.
    ControllerUserForTests& user = UserOf(outer);
    // Travels from the base to the inner override, on to the outer one and then to its user, who
    // must get it once.
    base.GetUserList().SendMessage(kDidModifyAnimatorController);
    EXPECT_EQ(user.modified, 1);
}

TEST_F(OverrideControllerTest, ChangesNotifyTheUsersAndSettingTheSameControllerDoesNot)
{
    AnimatorController& base = MakeSample();
    AnimatorController& another = MakeSample("Another");
    AnimatorOverrideController& o = MakeOverride(&base);
    // Linked after MakeOverride, so the first SetController is not counted and the numbers below
    // start from 0.
    ControllerUserForTests& user = UserOf(o);
    o.SetController(&base);
    EXPECT_EQ(user.modified, 0);
    o.SetController(&another);
    EXPECT_EQ(user.modified, 1);
    EXPECT_EQ(base.GetUserList().GetSize(), 0u) << "the old controller lost its user";
    EXPECT_EQ(another.GetUserList().GetSize(), 1u);
    o.SetClipByName("Walk", &Clip("Run"));
    EXPECT_EQ(user.modified, 2);
    o.SetClipByName("Nothing", &Clip("Run"));
    EXPECT_EQ(user.modified, 2) << "no clip of that name, no change";
    another.MainThreadCleanup();
    EXPECT_EQ(user.modified, 3) << "the overridden controller's clean-up";
}

TEST_F(OverrideControllerTest, BindingsAreBuiltOnRequestAndDroppedOnChange)
{
    AnimatorController& base = MakeSample();
    AnimatorOverrideController& o = MakeOverride(&base);
    EXPECT_NE(o.GetAnimationSetBindings(), nullptr);
    EXPECT_NE(o.GetAnimationSetBindings(), nullptr);
    // The base was never awakened, so this single build belongs to the override. The second
    // request returned the kept bindings.
    EXPECT_EQ(gBindingBuilds, 1);
    o.SetClipByName("Walk", &Clip("Run"));
    // Changing a clip drops the bindings at once but builds none; the new ones come with the next
    // request.
    EXPECT_EQ(gBindingDrops, 1);
    EXPECT_NE(o.GetAnimationSetBindings(), nullptr);
    EXPECT_EQ(gBindingBuilds, 2);

    // Without a constant to override the pairs are discarded.
    AnimatorOverrideController& lone = MakeOverride(nullptr, "Lone");
    AnimationClipOverride pair;
    const_cast<AnimationClipOverrideVector&>(lone.GetClipPairs()).push_back(pair);
    // This request is what discards the pairs, so it has to come before the check that the list is
    // empty.
    EXPECT_EQ(lone.GetAnimationSetBindings(), nullptr);
    EXPECT_TRUE(lone.GetClipPairs().empty());
    EXPECT_EQ(lone.GetControllerConstant(), nullptr);
    EXPECT_EQ(lone.StringFromID(ComputeStringCRC32("Idle")), "");
    EXPECT_TRUE(lone.GetAnimationClips().empty());
}

TEST_F(OverrideControllerTest, AChainThatComesBackToItselfEndsWithNothing)
{
    AnimatorController& base = MakeSample();
    AnimatorOverrideController& first = MakeOverride(&base, "First");
    AnimatorOverrideController& second = MakeOverride(&first, "Second");
    LogCapture log;
    // Closes the ring: first now leads to second and second back to first, with base no longer
    // reachable from either. Lookups must end with null or an empty result rather than go round
    // for ever.
    first.SetController(&second);
    EXPECT_EQ(GetEffectiveController(&first), nullptr);
    EXPECT_EQ(GetEffectiveController(&second), nullptr);
    EXPECT_EQ(first.GetControllerConstant(), nullptr);
    EXPECT_EQ(second.StringFromID(ComputeStringCRC32("Idle")), "");
    EXPECT_TRUE(first.GetAnimationClips().empty());
    EXPECT_TRUE(second.GetBehaviours().empty());
    // Each override is now a user of the other, so a change made in the ring must also return
    // without passing its message round endlessly.
    second.SetClipByName("Walk", &Clip("Run"));
    EXPECT_EQ(first.GetAnimationSetBindings(), nullptr);
    EXPECT_TRUE(log.Contains("comes back to itself"));
}

TEST_F(OverrideControllerTest, AStoredOverrideReadsBackItsControllerAndPairs)
{
    AnimatorController& base = MakeSample();
    AnimationClip& run = Clip("Run");
    AnimatorOverrideController& o = MakeOverride(&base);
    o.SetClipByName("Sprint", &run);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBuffer(o, bytes, 0);
    AnimatorOverrideController& read = Make<AnimatorOverrideController>();
    ReadObjectFromBuffer(read, bytes, 0);
    // Reading restores the references, while awakening puts the override on its controller's user
    // list. Together with the original override that makes 2 users.
    read.AwakeFromLoad(kAwakeDefault);
    EXPECT_EQ(read.GetController(), &base);
    ASSERT_EQ(read.GetClipPairs().size(), 1u);
    EXPECT_EQ(read.GetClipPairs()[0].m_OverrideClip.GetInstanceID(), run.GetInstanceID());
    EXPECT_EQ(IDs(read.GetAnimationClips()), IDs(o.GetAnimationClips()));
    EXPECT_EQ(base.GetUserList().GetSize(), 2u) << "awakening registers with the controller";

    TypeTree tree(kMemTypeTree);
    BuildObjectTypeTree(o, tree, 0);
    EXPECT_STREQ(FindChildByPath(tree.Root(), "m_Controller").Type(), "PPtr<RuntimeAnimatorController>");
    EXPECT_STREQ(FindChildByPath(tree.Root(), "m_Clips.Array.data").Type(), "AnimationClipOverride");
    EXPECT_STREQ(FindChildByPath(tree.Root(), "m_Clips.Array.data.m_OverrideClip.m_PathID").Type(), "SInt64");
}
} // namespace

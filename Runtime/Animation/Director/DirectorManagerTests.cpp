/*
 * Plays small playable graphs through the live director and checks what its passes did. A fixture
 * installs a clock that moves when told to, a time manager of its own and one object with a
 * recording player component; the playables count their prepare and process calls. A frame moves
 * the clock, lets the time manager read it, advances the frame-time players and runs passes 2 to
 * 6, after which the tests read the counters and the director's lists. Released playables and
 * stopped players wait in queues until a pass runs, so clean-up runs the passes before it frees
 * playables. The later tests hash the work done under several worker counts, and replay list
 * changes on a plain model to compare orders.
 */
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Director/DirectorPlayer.h"
#include "Runtime/Animation/Director/GraphPlayer.h"
#include "Runtime/Animation/Director/PlayableTraversal.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Player/TimeManagerClock.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <thread>
#include <vector>

namespace director_tests
{
// A concrete player (class ID 318, free in this binary) that records the
// topology changes it is told of.
class TestDirectorPlayer : public DirectorPlayer
{
    QUELT_DECLARE_OBJECT_CLASS(TestDirectorPlayer, DirectorPlayer, ClassIDType(318), "TestDirectorPlayer")
public:
    TestDirectorPlayer(MemLabelIdentifier label, ObjectCreationMode mode) : DirectorPlayer(label, mode) {}
    // The flags are copied because the player's frame state goes back to 0 on the next frame
    // without a change.
    void OnGraphTopologyChanged(DirectorFrameState& frame, Playable* root, int port) override
    {
        ++topologyChanges;
        lastChangedFlags = frame.changedFlags;
        lastRoot = root;
        lastPort = port;
    }
    int GetTimeUpdateMode() override { return mode; }
    void SetTimeUpdateMode(int m) override { mode = m; }
    // Gives the new player its phase, so a test has to write phase before it calls PlayInternal.
    void SetupGraphPlayer() override
    {
        if (m_GraphPlayer != nullptr)
            m_GraphPlayer->SetUpdatePhase(phase);
    }

    int topologyChanges = 0;
    int lastChangedFlags = 0;
    Playable* lastRoot = nullptr;
    // Differs from the port 0 that the tests expect, so a match proves that a call came in.
    int lastPort = -2;
    // At time scale 0, modes 0 and 1 stand still and mode 2 runs on; mode 3 keeps the player off
    // the frame-time list.
    int mode = 1;
    // Phase 2 makes a frame-time player walked in pass 2; phase 0 makes a fixed-time player walked
    // in pass 0.
    int phase = 2;
};
} // namespace director_tests

// The fixture adds the component by its name, which needs the class to be registered first.
QUELT_REGISTER_CORE_CLASS(director_tests::TestDirectorPlayer, nullptr, nullptr, nullptr);

namespace director_tests
{
// A native playable that counts its calls and, when told so, claims script
// callbacks as a scripts' playable does.
class CountingPlayable : public Playable
{
public:
    explicit CountingPlayable(bool scripted = false, bool* deleted = nullptr) : m_Scripted(scripted), m_Deleted(deleted)
    {
    }
    // The flag belongs to the test and has to outlive the playable, which writes to it as it dies.
    ~CountingPlayable() override
    {
        if (m_Deleted)
            *m_Deleted = true;
    }
    // Decides where the graph is walked: one scripted playable is enough to put the graph's entry
    // in the main-thread list instead of the job list.
    bool HasNoScriptCallbacks() const override { return !m_Scripted; }
    // May run on a worker, hence the atomic counters. The accumulated value is plain, which relies
    // on no two threads preparing the same playable at once.
    void PrepareFrame(const DirectorFrameState& frame) override
    {
        prepared.fetch_add(1);
        if (std::this_thread::get_id() != mainThread)
            preparedOffMainThread.fetch_add(1);
        // Some work whose result depends on the frame only.
        uint64_t v = accumulated;
        // The old value is multiplied before the new one is added, so a frame that is skipped,
        // repeated or out of order ends in another number. Time counts in whole milliseconds, cut
        // off and not rounded: 0.1257 s adds 125. Overflow wraps, as unsigned arithmetic does.
        v = v * 6364136223846793005ull + uint64_t(frame.frameCounter) * 1442695040888963407ull +
            uint64_t(frame.currentTime * 1000.0);
        accumulated = v;
        // Runs after the counting, while the walk is still under way, so a hook that connects
        // playables changes the graph in the middle of its own walk.
        if (onPrepare)
            onPrepare();
    }
    bool ProcessOutputFrame(uint32_t, const PlayableFrameContext&, intptr_t, intptr_t) override
    {
        ++processed;
        return true;
    }

    // Assigning to it from inside its own call would destroy the function that is running.
    std::function<void()> onPrepare;
    std::atomic<int> prepared{0};
    std::atomic<int> preparedOffMainThread{0};
    int processed = 0;
    uint64_t accumulated = 0;
    // Taken from the constructing thread, so playables have to be made on the main thread for the
    // off-thread count to mean anything.
    std::thread::id mainThread = std::this_thread::get_id();

private:
    bool m_Scripted;
    bool* m_Deleted;
};

// Advances only while playing, as a clip does, and says so to the walk.
class PausablePlayable : public Playable
{
public:
    // Starts paused, so a graph built from these is inert below its root from the first frame.
    PausablePlayable() { SetPlayState(kPlayablePaused); }
    void PrepareFrame(const DirectorFrameState&) override
    {
        if (GetPlayState() == kPlayablePlaying)
            ++advanced;
    }
    // While paused, PrepareFrame changes nothing, so a walk may leave it out. The answer depends
    // on the play state, and a change of play state bumps the graph version, which makes the walk
    // ask again.
    bool IsPrepareFrameInert() const override { return GetPlayState() == kPlayablePaused; }
    int advanced = 0;
};

// Time stands still until a test writes to now, and Sleep returns at once, so frames have exact
// steps and cost no real time.
class FixedClock : public ITimeManagerClock
{
public:
    double GetTimeSinceStartup() override { return now; }
    void Sleep(double) override {}
    double now = 100.0;
};

// SetUp saves the process-wide time manager and TearDown puts it back, so tests outside this
// fixture keep the one they had.
class DirectorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelForTests();
        ASSERT_NE(GetDirectorManagerPtr(), nullptr);
        m_SavedTime = GetManagerPtrFromContext(ManagerContext::kTimeManager);
        // The clock is in place before the manager is made and reset, so that real time does not
        // enter its starting values.
        SetTimeManagerClock(&m_Clock);
        m_Time =
            static_cast<TimeManager*>(Object::Produce(ClassID(TimeManager), 0, kMemBaseObject, kCreateObjectDefault));
        m_Time->Reset();
        m_Time->ResetTime(true);
        SetManagerInContext(ManagerContext::kTimeManager, m_Time);
        // The first updates after a reset skip or take a nominal step.
        for (int i = 0; i < 3; ++i)
        {
            m_Clock.now += 0.05;
            m_Time->Update();
        }
        m_Object = &CreateGameObject("Director");
        QueltStr error;
        // The cast is unchecked and relies on the name belonging to the class registered above.
        m_Player = static_cast<TestDirectorPlayer*>(AddComponentByName(*m_Object, "TestDirectorPlayer", &error));
        ASSERT_NE(m_Player, nullptr) << error.c_str();
    }
    void TearDown() override
    {
        // Null when the test has destroyed the object itself.
        if (m_Object != nullptr)
            DestroyObjectHighLevel(m_Object);
        // All seven passes run, so the queues of destroyed players and released playables are
        // drained while the playables still exist.
        for (int pass = 0; pass < DirectorManager::kPassCount; ++pass)
            GetDirectorManager().RunPass(pass);
        // Comes after the passes: freeing the playables earlier could leave the director walking
        // freed memory.
        m_Playables.clear();
        // The old manager goes back into the context before this one is destroyed, so the context
        // never holds a dangling pointer.
        SetManagerInContext(ManagerContext::kTimeManager, m_SavedTime);
        DestroySingleObject(m_Time);
        // Drops the pointer to m_Clock, which dies with the fixture.
        SetTimeManagerClock(nullptr);
    }
    CountingPlayable& Make(bool scripted = false)
    {
        // The vector holds pointers, so references handed out earlier stay valid when it grows.
        m_Playables.emplace_back(new CountingPlayable(scripted));
        return *m_Playables.back();
    }
    // Advances the frame clock by 1/20 s and runs the frame's passes.
    void Frame()
    {
        // The order matters: the time manager has to read the moved clock before the players
        // advance, and the passes hand the advanced times to the playables. Passes 0 and 1 are
        // left out; the fixed-step test runs pass 0 by hand.
        m_Clock.now += 0.05;
        m_Time->Update();
        GetDirectorManager().AdvanceFrameTime();
        for (int pass = 2; pass < DirectorManager::kPassCount; ++pass)
            GetDirectorManager().RunPass(pass);
    }

    FixedClock m_Clock;
    Object* m_SavedTime = nullptr;
    TimeManager* m_Time = nullptr;
    Quelt::GameObject* m_Object = nullptr;
    TestDirectorPlayer* m_Player = nullptr;
    // Owned here until TearDown. A playable that the director is to release has to be made with
    // QUELT_NEW instead, or it would be freed twice.
    std::vector<std::unique_ptr<CountingPlayable>> m_Playables;
};

// One slot's share of the topology hash, with slots counted from 1. It starts from the source's
// serial and not its address, and rotates left by the slot modulo 64, so the same source in
// another slot gives another share: slot 65 rotates by 1, slot 64 by 0. Rotation by 0 is handled
// apart because shifting a 64-bit value by 64 is undefined.
uint64_t DirectorTestSlotHash(const Playable* source, unsigned slot)
{
    const uint64_t v = (source->GetSerial() + 3) * 0x106689D45497FDB5ull;
    const unsigned r = slot % 64;
    return r == 0 ? v : (v << r) | (v >> (64 - r));
}

TEST_F(DirectorTest, ConnectionErrorsAndWeightBoundsFollowTheirRules)
{
    CountingPlayable& a = Make();
    CountingPlayable& b = Make();
    CountingPlayable& c = Make();
    // An input port of -1 appends a new input to the target; passing 0 or more fills an existing
    // slot, as the test with the remade playable does.
    ASSERT_TRUE(Playable::Connect(&a, &b, 0, -1));
    {
        LogCapture log;
        // a's output is taken: the target's input is still set.
        EXPECT_FALSE(Playable::Connect(&a, &c, 0, -1));
        EXPECT_TRUE(log.Contains("Cannot connect output 0, it is already connected, the tree topology will be "
                                 "invalid. Disconnect it first"));
        EXPECT_EQ(c.GetInputCount(), 1);
        EXPECT_EQ(c.GetInputSource(0), &a);
    }
    {
        CountingPlayable& d = Make();
        LogCapture log;
        // The target gains its input although the call fails, so false does not mean that nothing
        // has changed.
        EXPECT_FALSE(Playable::Connect(&b, &d, 3, -1));
        EXPECT_TRUE(log.Contains("attempting to explicitely set an output connection to a non-existing port"));
        EXPECT_EQ(d.GetInputCount(), 1);
    }
    // c now has a in slot 0, left there by the refused connection with weight 1, and b in slot 1
    // with weight 0.5. The table below starts from these two weights.
    c.AddInput(&b, 0.5f);
    ASSERT_EQ(c.GetInputCount(), 2);
    {
        LogCapture log;
        // An index past the end is logged and changes nothing.
        c.Disconnect(3);
        EXPECT_TRUE(log.Contains("Attempt to disconnect invalid input (3)"));
        EXPECT_EQ(c.GetInputCount(), 2);
    }
    // Disconnecting frees the source's output; slot and weight stay.
    c.Disconnect(1);
    EXPECT_EQ(c.GetInputSource(1), nullptr);
    EXPECT_EQ(c.GetInputWeight(1), 0.5f);
    EXPECT_EQ(b.GetOutputTarget(0), nullptr);

    // Each row sets one weight and gives both weights afterwards. Indices -1 and 2 lie outside the
    // two slots and -0.5 is negative, so those rows leave things as they were, while 0 is
    // accepted. The rows build on one another: the 0.75 of the third row is still expected in the
    // last.
    const struct
    {
        int index;
        float weight;
        float expected0;
        float expected1;
    } kWeights[] = {{-1, 0.25f, 1.0f, 0.5f},
                    {0, -0.5f, 1.0f, 0.5f},
                    {1, 0.75f, 1.0f, 0.75f},
                    {2, 0.1f, 1.0f, 0.75f},
                    {0, 0.0f, 0.0f, 0.75f}};
    for (const auto& w : kWeights)
    {
        c.SetInputWeight(w.index, w.weight);
        EXPECT_EQ(c.GetInputWeight(0), w.expected0) << w.index << " " << w.weight;
        EXPECT_EQ(c.GetInputWeight(1), w.expected1) << w.index << " " << w.weight;
    }
    // The answer for a slot that does not exist. It cannot be mistaken for a stored weight, since
    // negative weights are refused.
    EXPECT_EQ(c.GetInputWeight(5), -1.0f);
    EXPECT_EQ(c.GetInputWeight(-1), -1.0f);
}

TEST_F(DirectorTest, NodesMoveUpTheSizeClassesAndTheLargestDoublesInPlace)
{
    CountingPlayable& root = Make();
    std::vector<CountingPlayable*> sources;
    // The steps sit on the edges of the size classes: 4 inputs still fit class 0, the 5th moves
    // the node to class 1, the 9th to 2, the 17th to 3 and the 33rd to 4. At 65 and 129 the class
    // stays 4, so the node has to grow within it.
    const int kSteps[] = {4, 5, 9, 17, 33, 65, 129};
    const int kClasses[] = {0, 1, 2, 3, 4, 4, 4};
    int added = 0;
    for (size_t s = 0; s < sizeof(kSteps) / sizeof(kSteps[0]); ++s)
    {
        while (added < kSteps[s])
        {
            sources.push_back(&Make());
            // The weight equals the index, so an input that lands in the wrong slot during a move
            // shows in its weight as well as in its source.
            root.AddInput(sources.back(), float(added));
            ++added;
        }
        EXPECT_EQ(root.GetNode().sizeClass, kClasses[s]) << kSteps[s];
        EXPECT_GE(root.GetNode().inputCapacity, uint32_t(kSteps[s]));
    }
    // Nothing was lost on the way.
    for (int i = 0; i < added; ++i)
    {
        EXPECT_EQ(root.GetInputSource(i), sources[size_t(i)]);
        EXPECT_EQ(root.GetInputWeight(i), float(i));
    }
    // Clearing keeps the output binding (the implementer's choice).
    CountingPlayable& parent = Make();
    ASSERT_TRUE(Playable::Connect(&root, &parent, 0, -1));
    // Clearing takes the node back to the smallest class and frees the source's output, so that
    // the source can be connected elsewhere.
    root.ClearInputs();
    EXPECT_EQ(root.GetInputCount(), 0);
    EXPECT_EQ(root.GetNode().sizeClass, 0);
    EXPECT_EQ(root.GetOutputTarget(0), &parent);
    EXPECT_EQ(sources[0]->GetOutputTarget(0), nullptr);
}

TEST_F(DirectorTest, ThePoolRefillsDrainedClassesOnceAFrame)
{
    // A pool apart from the director's, so its counts start at 0 and other playables cannot
    // disturb them.
    PlayableNodePool pool;
    EXPECT_FALSE(pool.CreatedOnDemand());
    // The class is empty, so both takes have to create their node on the spot. The pool remembers
    // this for its next refill, which adds 2 spare nodes to the 2 created.
    PlayableNode* a = pool.Take(2);
    PlayableNode* b = pool.Take(2);
    EXPECT_TRUE(pool.CreatedOnDemand());
    EXPECT_EQ(pool.GetCreatedCount(2), 2);
    EXPECT_EQ(pool.GetInUseCount(2), 2);
    EXPECT_EQ(a->inputCapacity, 16u);
    pool.Refill();
    EXPECT_FALSE(pool.CreatedOnDemand());
    // Two more, as many as were created so far; other classes untouched.
    EXPECT_EQ(pool.GetCreatedCount(2), 4);
    EXPECT_EQ(pool.GetFreeCount(2), 2);
    EXPECT_EQ(pool.GetCreatedCount(0), 0);
    // Served from the two spare nodes, so the created count stays at 4 and the on-demand mark
    // stays unset.
    PlayableNode* c = pool.Take(2);
    PlayableNode* d = pool.Take(2);
    EXPECT_FALSE(pool.CreatedOnDemand());
    EXPECT_EQ(pool.GetCreatedCount(2), 4);
    pool.Return(a);
    pool.Return(b);
    pool.Return(c);
    pool.Return(d);
    EXPECT_EQ(pool.GetInUseCount(2), 0);
    // A refill without on-demand creation adds nothing.
    pool.Refill();
    EXPECT_EQ(pool.GetCreatedCount(2), 4);
}

TEST_F(DirectorTest, PlayingPreparesReachedPlayablesAndProcessesThemInPassTwo)
{
    // root -> a (1), paused (0), playingZero (0)
    CountingPlayable& root = Make();
    CountingPlayable& a = Make();
    CountingPlayable& paused = Make();
    CountingPlayable& playingZero = Make();
    CountingPlayable& belowPlayingZero = Make();
    paused.SetPlayState(kPlayablePaused);
    ASSERT_TRUE(Playable::Connect(&a, &root, 0, -1));
    ASSERT_TRUE(Playable::Connect(&paused, &root, 0, -1));
    ASSERT_TRUE(Playable::Connect(&playingZero, &root, 0, -1));
    ASSERT_TRUE(Playable::Connect(&belowPlayingZero, &playingZero, 0, -1));
    // Connections start with weight 1; a keeps it and the other two inputs are set to 0.
    root.SetInputWeight(1, 0.0f);
    root.SetInputWeight(2, 0.0f);

    m_Player->PlayInternal(&root, nullptr);
    ASSERT_NE(m_Player->GetGraphPlayer(), nullptr);
    // Binding occupies the root's output, where the target of an ordinary connection would stand.
    EXPECT_TRUE(IsPlayerBoundOutput(root.GetOutputTarget(0)));
    EXPECT_EQ(m_Player->GetGraphPlayer()->GetPort(0), 0);
    // The binding hash covers every reached slot, empty or not.
    const uint64_t expected = DirectorTestSlotHash(&a, 1) ^ DirectorTestSlotHash(&paused, 2) ^
                              DirectorTestSlotHash(&playingZero, 3) ^ DirectorTestSlotHash(&belowPlayingZero, 1);
    // One share for each source, joined with XOR: inputs 0, 1 and 2 of the root count as slots 1,
    // 2 and 3, and the playable below playingZero is slot 1 of its own target. Weight 0 and a
    // paused state do not keep a source out of the hash.
    EXPECT_EQ(m_Player->GetGraphPlayer()->GetTopologyHash(0), expected);

    Frame();
    EXPECT_EQ(root.prepared.load(), 1);
    EXPECT_EQ(a.prepared.load(), 1);
    EXPECT_EQ(paused.prepared.load(), 0);
    // Walked (it plays) but of weight 0: not prepared, nor below it.
    EXPECT_EQ(playingZero.prepared.load(), 0);
    EXPECT_EQ(belowPlayingZero.prepared.load(), 0);
    EXPECT_EQ(root.processed, 1);
    EXPECT_EQ(a.processed, 1);
    EXPECT_EQ(paused.processed + playingZero.processed, 0);
    // Binding has already stored the hash, so the first walk finds the same one and tells of no
    // change.
    EXPECT_EQ(m_Player->topologyChanges, 0);
    EXPECT_EQ(m_Player->GetGraphPlayer()->GetFrameState().frameCounter, 1);
}

TEST_F(DirectorTest, ATopologyChangeIsToldOnceWithTheChangedFlag)
{
    CountingPlayable& root = Make();
    CountingPlayable& a = Make();
    CountingPlayable& b = Make();
    ASSERT_TRUE(Playable::Connect(&a, &root, 0, -1));
    m_Player->PlayInternal(&root, nullptr);
    Frame();
    EXPECT_EQ(m_Player->topologyChanges, 0);
    // The new playable sits two levels below the root, so the walk has to notice changes deeper
    // than the root's own inputs.
    ASSERT_TRUE(Playable::Connect(&b, &a, 0, -1));
    Frame();
    EXPECT_EQ(m_Player->topologyChanges, 1);
    EXPECT_EQ(m_Player->lastChangedFlags & DirectorManager::kTopologyChanged, DirectorManager::kTopologyChanged);
    EXPECT_EQ(m_Player->lastRoot, &root);
    EXPECT_EQ(m_Player->lastPort, 0);
    // The walk finds the hash it stored last time, so the count stays and the flag is cleared.
    Frame();
    EXPECT_EQ(m_Player->topologyChanges, 1);
    EXPECT_EQ(m_Player->GetGraphPlayer()->GetFrameState().changedFlags, 0);
    // An emptied slot changes the hash too.
    a.Disconnect(0);
    Frame();
    EXPECT_EQ(m_Player->topologyChanges, 2);
}

// A playable destroyed and another made in its memory, connected in its
// slot, is a new graph: its output must hear of it to bind what it plays.
TEST_F(DirectorTest, APlayableRemadeInTheSameMemoryIsATopologyChange)
{
    CountingPlayable& root = Make();
    CountingPlayable& a = Make();
    ASSERT_TRUE(Playable::Connect(&a, &root, 0, -1));
    m_Player->PlayInternal(&root, nullptr);
    Frame();
    EXPECT_EQ(m_Player->topologyChanges, 0);
    // Disconnected first, so the root holds no pointer to the playable while its memory is
    // rebuilt.
    root.Disconnect(0);
    a.~CountingPlayable();
    // The object is rebuilt in place with the same type, so the fixture's pointer still owns it
    // and may delete it later.
    CountingPlayable* remade = new (&a) CountingPlayable(false);
    ASSERT_EQ(remade, &a);
    // Filling input 0 gives the same address in the same slot of the same target. The serial is
    // what tells the two playables apart, so a hash built on addresses would miss this change.
    ASSERT_TRUE(Playable::Connect(remade, &root, 0, 0));
    Frame();
    EXPECT_EQ(m_Player->topologyChanges, 1);
    EXPECT_EQ(remade->prepared.load(), 1);
}

// A main-thread graph whose playables below the root prepare inertly has
// only its root prepared, until any graph changes: a paused playable that
// plays, a playable connected from outside or by the root's own step.
TEST_F(DirectorTest, InertPlayablesBelowTheRootStillSeeEveryChange)
{
    // The scripted root keeps the graph on the main thread, whose walks are the ones that may
    // prepare just the root.
    CountingPlayable& root = Make(true);
    // This playable and the next live on the stack and not in the fixture, so they have to leave
    // the graph before the test returns.
    PausablePlayable held;
    PausablePlayable clock;
    CountingPlayable& later = Make();
    CountingPlayable& fromRoot = Make();
    ASSERT_TRUE(Playable::Connect(&held, &root, 0, -1));
    ASSERT_TRUE(Playable::Connect(&clock, &root, 0, -1));
    m_Player->PlayInternal(&root, nullptr);
    ASSERT_EQ(GetDirectorManager().GetMainThreadEntries(2).size(), 1u);
    // The first frame walks the whole graph and finds both playables below the root inert; the
    // next two may stop at the root.
    for (int i = 0; i < 3; ++i)
        Frame();
    EXPECT_EQ(root.prepared.load(), 3);
    EXPECT_EQ(m_Player->topologyChanges, 0);

    // The play state bumps the graph version, which ends the shortened walk, so the clock is
    // prepared again in both frames.
    clock.SetPlayState(kPlayablePlaying);
    Frame();
    Frame();
    EXPECT_EQ(clock.advanced, 2);
    clock.SetPlayState(kPlayablePaused);
    Frame();
    Frame();
    EXPECT_EQ(clock.advanced, 2);
    // 3 frames, 2 while the clock played and 2 after it was paused: the root is prepared once in
    // each, whether or not the walk goes below it.
    EXPECT_EQ(root.prepared.load(), 7);

    // Connected below an inert playable: prepared from the next frame on.
    ASSERT_TRUE(Playable::Connect(&later, &held, 0, -1));
    Frame();
    Frame();
    // The new playable is not inert, so the second frame has to walk below the root as well and
    // cannot fall back to the short walk.
    EXPECT_EQ(later.prepared.load(), 2);
    EXPECT_EQ(m_Player->topologyChanges, 1);
    held.Disconnect(0);
    // The emptied slot counts as a change of its own, and the removed playable keeps its count of
    // 2.
    Frame();
    EXPECT_EQ(m_Player->topologyChanges, 2);
    EXPECT_EQ(later.prepared.load(), 2);

    // The root's step connects a playable: prepared in the same walk, the
    // root once.
    const int before = root.prepared.load();
    // Once: the callback is cleared after the frame, not from inside itself.
    bool connected = false;
    // Connecting bumps the graph version after the root has been prepared. The walk has to notice
    // that and go on below the root without preparing the root again.
    root.onPrepare = [&]
    {
        if (!connected)
            Playable::Connect(&fromRoot, &clock, 0, -1);
        connected = true;
    };
    Frame();
    root.onPrepare = nullptr;
    EXPECT_EQ(root.prepared.load(), before + 1);
    EXPECT_EQ(fromRoot.prepared.load(), 1);
    EXPECT_EQ(m_Player->topologyChanges, 3);
    Frame();
    EXPECT_EQ(fromRoot.prepared.load(), 2);
    EXPECT_EQ(root.prepared.load(), before + 2);
    // The two stack playables die before TearDown runs its passes. They are taken out of the graph
    // here, the player is stopped, and one more frame drains its queue.
    clock.Disconnect(0);
    root.Disconnect(1);
    root.Disconnect(0);
    m_Player->Stop();
    Frame();
}

TEST_F(DirectorTest, ClocksFollowTheirUpdateModes)
{
    // Scale 0 separates the modes: scaled clocks stand still while unscaled ones run on.
    m_Time->SetTimeScale(0.0f);
    // The last column tells whether the player is on the frame-time list, which is also what gives
    // it the manager's time scale; off the list it keeps its initial 1.
    const struct
    {
        int mode;
        bool advances;
        bool registered;
    } kModes[] = {{0, false, true}, {1, false, true}, {2, true, true}, {3, false, false}};
    for (const auto& m : kModes)
    {
        CountingPlayable& root = Make();
        m_Player->mode = m.mode;
        m_Player->PlayInternal(&root, nullptr);
        GraphPlayer* player = m_Player->GetGraphPlayer();
        ASSERT_NE(player, nullptr);
        // Holds in mode 3 too: such a player counts as registered and is merely absent from the
        // list of advanced clocks.
        EXPECT_TRUE(player->IsRegistered()) << m.mode;
        EXPECT_EQ(GetDirectorManager().GetFrameTimePlayers().size(), m.registered ? 1u : 0u) << m.mode;
        Frame();
        Frame();
        // Unscaled real time: two frames of 1/20 s.
        if (m.advances)
            EXPECT_NEAR(m_Player->GetTime(), 0.1, 1e-9) << m.mode;
        else
            EXPECT_EQ(m_Player->GetTime(), 0.0) << m.mode;
        EXPECT_EQ(player->GetFrameState().timeScale, m.registered ? 0.0f : 1.0f) << m.mode;
        // SetTime moves the current time only.
        m_Player->SetTime(5.0);
        EXPECT_EQ(m_Player->GetTime(), 5.0);
        m_Player->Stop();
        EXPECT_EQ(m_Player->GetTime(), 0.0);
        // The stopped player leaves the lists with this frame. Without it, the next mode would
        // find two players on the frame-time list instead of one.
        Frame();
    }
}

TEST_F(DirectorTest, FixedPhasePlayersAdvanceByTheFixedStep)
{
    CountingPlayable& root = Make();
    // Set before playing, because the phase is read when the player is set up.
    m_Player->phase = 0;
    m_Player->PlayInternal(&root, nullptr);
    ASSERT_EQ(GetDirectorManager().GetFixedTimePlayers().size(), 1u);
    // Done by hand, since Frame() runs neither the fixed clock nor pass 0.
    GetDirectorManager().AdvanceFixedTime();
    GetDirectorManager().RunPass(0);
    EXPECT_NEAR(m_Player->GetTime(), double(m_Time->GetFixedDeltaTime()), 1e-12);
    EXPECT_EQ(root.prepared.load(), 1);
    // Pass 2 processes every player's entries of its callback.
    GetDirectorManager().RunPass(2);
    EXPECT_EQ(root.processed, 1);
}

TEST_F(DirectorTest, BindingNullPlaysNothing)
{
    LogCapture log;
    m_Player->PlayInternal(nullptr, nullptr);
    EXPECT_TRUE(log.Contains("The playable you are trying to bind is null."));
    EXPECT_EQ(m_Player->GetGraphPlayer(), nullptr);
    EXPECT_EQ(m_Player->GetTime(), 0.0);
    // A player outside any component, bound without an output. It has to refuse before it touches
    // the root, whose output would otherwise be taken for good.
    GraphPlayer player;
    CountingPlayable& root = Make();
    EXPECT_FALSE(player.Bind(&root, nullptr, -1, nullptr));
    EXPECT_TRUE(log.Contains("The player you are trying to bind is null."));
    EXPECT_EQ(player.GetOutputCount(), 0u);
    EXPECT_EQ(root.GetOutputTarget(0), nullptr);
}

TEST_F(DirectorTest, DestroyingThePlayerComponentUnregistersIt)
{
    CountingPlayable& root = Make();
    m_Player->PlayInternal(&root, nullptr);
    ASSERT_EQ(GetDirectorManager().GetFrameTimePlayers().size(), 1u);
    // The lists are checked before the next pass: a component's frame-time players have to go at
    // once and cannot wait in the queue, as their output is gone.
    DestroyObjectHighLevel(m_Object);
    // Keeps TearDown from destroying the object a second time.
    m_Object = nullptr;
    EXPECT_TRUE(GetDirectorManager().GetFrameTimePlayers().empty());
    // A callback's group may stay behind without entries, so both forms count as unregistered.
    EXPECT_TRUE(GetDirectorManager().GetCallbackGroups(2).empty() ||
                GetDirectorManager().GetCallbackGroups(2)[0].entries.empty());
    Frame();
    EXPECT_EQ(root.prepared.load(), 0);
}

TEST_F(DirectorTest, SceneUnloadReleasesEveryLivePlayable)
{
    // The unload callback reaches the director through these hooks, so they have to be in before
    // it is invoked.
    InstallDirectorPlayerLoopHooks();
    bool deleted[3] = {};
    DirectorManager& director = GetDirectorManager();
    const size_t before = director.GetLivePlayableCount();
    // The director takes over these playables, which is why they do not come from Make().
    for (bool& flag : deleted)
        director.QueueCreatedPlayable(QUELT_NEW(CountingPlayable, kMemDirector)(false, &flag));
    // New playables wait in the created queue and count as live once a pass has drained it.
    director.RunPass(2);
    EXPECT_EQ(director.GetLivePlayableCount(), before + 3);
    GlobalCallbacks::Get().unloadSceneObjects.Invoke();
    // Expects 0 and not the earlier count, since unloading releases whatever is live and not just
    // these three.
    EXPECT_EQ(director.GetLivePlayableCount(), 0u);
    for (bool flag : deleted)
        EXPECT_TRUE(flag);
    RemoveDirectorPlayerLoopHooks();
    // Invoked once more without the hooks, to show that nothing of the director is still attached.
    GlobalCallbacks::Get().unloadSceneObjects.Invoke();
}

// Releasing playables that are still connected or bound leaves no pointer
// to them in their neighbours or in the passes.
TEST_F(DirectorTest, ReleasedPlayablesAreDetachedFromTheirGraphAndPlayers)
{
    DirectorManager& director = GetDirectorManager();
    CountingPlayable& source = Make();
    // This one and the root are freed by the director, so they are not the fixture's; the source
    // stays with the fixture and has to survive both.
    CountingPlayable* middle = QUELT_NEW(CountingPlayable, kMemDirector)();
    CountingPlayable* root = QUELT_NEW(CountingPlayable, kMemDirector)();
    ASSERT_TRUE(Playable::Connect(&source, middle, 0, -1));
    ASSERT_TRUE(Playable::Connect(middle, root, 0, -1));
    m_Player->PlayInternal(root, nullptr);
    Frame();
    EXPECT_EQ(root->processed, 1);
    // The middle goes: the root keeps an empty slot, the source a free port.
    director.QueueReleasedPlayable(middle);
    // The queue is drained at the start of the pass, before the walk, so this same frame already
    // sees the empty slot and reports it once.
    Frame();
    EXPECT_EQ(root->GetInputCount(), 1);
    EXPECT_EQ(root->GetInputSource(0), nullptr);
    EXPECT_EQ(source.GetOutputTarget(0), nullptr);
    EXPECT_EQ(m_Player->topologyChanges, 1);
    // The bound root goes: its entries leave the passes.
    director.QueueReleasedPlayable(root);
    // The root is freed here and its pointer may not be used below.
    Frame();
    EXPECT_TRUE(director.GetJobEntries(2).empty());
    EXPECT_TRUE(director.GetMainThreadEntries(2).empty());
    // The player stays alive without its root, and both a further frame and Stop() have to cope
    // with that.
    Frame();
    m_Player->Stop();
    Frame();
}

// A graph free of script callbacks when it was bound walks on jobs; once a
// playable with callbacks joins, its walks come back to the main thread.
TEST_F(DirectorTest, AGraphThatGainsScriptCallbacksIsWalkedOnTheMainThread)
{
    // A queue that is already running is shared and left alone; just a queue made here is
    // destroyed at the end.
    const bool ownQueue = !JobQueueExists();
    if (ownQueue)
        CreateJobQueueWithWorkers(2);
    CountingPlayable& root = Make();
    CountingPlayable& scripted = Make(true);
    m_Player->PlayInternal(&root, nullptr);
    EXPECT_EQ(GetDirectorManager().GetJobEntries(2).size(), 1u);
    Frame();
    ASSERT_TRUE(Playable::Connect(&scripted, &root, 0, -1));
    for (int i = 0; i < 20; ++i)
        Frame();
    // The first frame after the connection counts as well: 20 prepares with none off the main
    // thread means that the graph was moved to the main-thread list before that walk and not after
    // it.
    EXPECT_EQ(scripted.prepared.load(), 20);
    EXPECT_EQ(scripted.preparedOffMainThread.load(), 0);
    EXPECT_TRUE(GetDirectorManager().GetJobEntries(2).empty());
    EXPECT_EQ(GetDirectorManager().GetMainThreadEntries(2).size(), 1u);
    EXPECT_FALSE(m_Player->GetGraphPlayer()->GetFrameState().callbackFree);
    // Without it the graph goes back to the jobs.
    root.Disconnect(0);
    Frame();
    EXPECT_EQ(GetDirectorManager().GetJobEntries(2).size(), 1u);
    m_Player->Stop();
    Frame();
    if (ownQueue)
        DestroyJobQueue();
}

// Many callback-free graphs walked on 1, 2 and 8 workers give the same
// results (run under ThreadSanitizer too).
TEST_F(DirectorTest, CallbackFreeGraphsGiveTheSameResultsOnAnyWorkerCount)
{
    // The worker count is fixed when the queue is created, so the comparison needs a queue of its
    // own.
    if (JobQueueExists())
        GTEST_SKIP() << "another job queue runs in this process";
    std::vector<uint64_t> results;
    for (unsigned workers : {1u, 2u, 8u})
    {
        CreateJobQueueWithWorkers(workers);
        std::vector<Quelt::GameObject*> objects;
        std::vector<std::unique_ptr<CountingPlayable>> playables;
        for (int g = 0; g < 24; ++g)
        {
            Quelt::GameObject& go = CreateGameObject("Graph");
            objects.push_back(&go);
            QueltStr error;
            TestDirectorPlayer* player =
                static_cast<TestDirectorPlayer*>(AddComponentByName(go, "TestDirectorPlayer", &error));
            ASSERT_NE(player, nullptr);
            playables.emplace_back(new CountingPlayable());
            Playable* root = playables.back().get();
            // Graphs get 6 to 10 inputs, so the walks differ in length. Each input has one more
            // playable below it, with weight 0 for even k and 1 for odd k, so both prepared and
            // skipped playables go into the result.
            for (int k = 0; k < 6 + g % 5; ++k)
            {
                playables.emplace_back(new CountingPlayable());
                root->AddInput(playables.back().get(), 0.5f + 0.1f * float(k % 3));
                playables.emplace_back(new CountingPlayable());
                // The second to last playable is the input just added to the root; the last one
                // goes below it.
                playables[playables.size() - 2]->AddInput(playables.back().get(), float(k % 2));
            }
            player->PlayInternal(root, nullptr);
        }
        // Just the 24 new players: the fixture's own one plays nothing in this test.
        EXPECT_EQ(GetDirectorManager().GetJobEntries(2).size(), 24u);
        for (int f = 0; f < 30; ++f)
            Frame();
        uint64_t hash = 1469598103934665603ull;
        // The shift binds before the XOR, so the prepare count lands in the upper half.
        // Multiplying after each playable makes the hash depend on their order, which is the same
        // in each run because the graphs are built alike.
        for (const std::unique_ptr<CountingPlayable>& p : playables)
            hash = (hash ^ p->accumulated ^ uint64_t(p->prepared.load()) << 32) * 1099511628211ull;
        results.push_back(hash);
        for (Quelt::GameObject* go : objects)
            DestroyObjectHighLevel(go);
        // Drains the queues while the playables and workers still exist; the playables go next and
        // the job queue last, since passes may need it.
        Frame();
        playables.clear();
        DestroyJobQueue();
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0], results[2]);
}

// Enough graphs that the clocks (in jobs of 256 at least here) and the
// walks go to the queue in slices (of uneven length: 601 graphs): every
// graph is advanced and walked once a frame, with the same results whatever
// the worker count, with or without a queue. (Which thread takes a slice is
// up to the queue: the waiting main thread takes some too.)
TEST_F(DirectorTest, ManyGraphsAreAdvancedAndWalkedOnceAFrameInSlicesOnAnyWorkerCount)
{
    if (JobQueueExists())
        GTEST_SKIP() << "another job queue runs in this process";
    // Puts the old figure back when the test leaves by any path, an ASSERT's early return
    // included.
    struct ClocksPerJob
    {
        // The initialiser sets the new figure and keeps the one it replaced.
        unsigned previous = SetDirectorClocksPerJob(256);
        ~ClocksPerJob() { SetDirectorClocksPerJob(previous); }
    } clocksPerJob;
    // With at least 256 clocks a job, 601 players are enough for two jobs but not for three, and
    // they do not split evenly.
    constexpr int kGraphs = 601;
    constexpr int kFrames = 6;
    std::vector<uint64_t> results;
    // 0 stands for no job queue at all: everything runs on the main thread, and that result is
    // what the other two are compared with.
    for (unsigned workers : {0u, 1u, 3u})
    {
        if (workers > 0)
            CreateJobQueueWithWorkers(workers);
        std::vector<Quelt::GameObject*> objects;
        std::vector<std::unique_ptr<CountingPlayable>> playables;
        for (int g = 0; g < kGraphs; ++g)
        {
            Quelt::GameObject& go = CreateGameObject("Graph");
            objects.push_back(&go);
            QueltStr error;
            TestDirectorPlayer* player =
                static_cast<TestDirectorPlayer*>(AddComponentByName(go, "TestDirectorPlayer", &error));
            ASSERT_NE(player, nullptr);
            playables.emplace_back(new CountingPlayable());
            player->PlayInternal(playables.back().get(), nullptr);
        }
        for (int f = 0; f < kFrames; ++f)
            Frame();
        EXPECT_EQ(GetDirectorManager().GetJobEntries(2).size(), size_t(kGraphs));
        uint64_t hash = 1469598103934665603ull;
        for (const std::unique_ptr<CountingPlayable>& p : playables)
        {
            // Checks the exact count, so a graph left out between two slices, or taken by both,
            // shows up by itself and not just in the hash.
            EXPECT_EQ(p->prepared.load(), kFrames) << workers << " workers";
            hash = (hash ^ p->accumulated) * 1099511628211ull;
        }
        results.push_back(hash);
        for (Quelt::GameObject* go : objects)
            DestroyObjectHighLevel(go);
        Frame();
        playables.clear();
        if (workers > 0)
            DestroyJobQueue();
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0], results[2]);
}
} // namespace director_tests

namespace director_tests
{
// The director's lists as the plain rules keep them: a player and its
// entries are appended when registered; unregistering swaps the last item
// into each hole, sweeping each list from the front.
struct DirectorListsModel
{
    // Each test player has one output and so one entry in a list, which lets the player stand for
    // its entry.
    std::vector<GraphPlayer*> frameTime, fixedTime, jobs[DirectorManager::kPassCount],
        main[DirectorManager::kPassCount], processGroup;
    // Phases by player: a queued player is freed by the pass that drops it.
    std::map<GraphPlayer*, int> phases;

    // After a swap the index stays, because the item moved in from the back has to be looked at
    // too. Sweeping A from A, B, A: the last A fills place 0, is then replaced by B, and B alone
    // remains.
    static void Sweep(std::vector<GraphPlayer*>& list, GraphPlayer* player)
    {
        for (size_t i = 0; i < list.size();)
            if (list[i] == player)
            {
                list[i] = list.back();
                list.pop_back();
            }
            else
                ++i;
    }
    void Register(GraphPlayer* player, bool scripted)
    {
        const int phase = player->GetUpdatePhase();
        phases[player] = phase;
        (phase == 0 ? fixedTime : frameTime).push_back(player);
        (scripted ? main : jobs)[phase].push_back(player);
        // Joined whatever the phase, as pass 2 processes the entries of fixed-time players too.
        processGroup.push_back(player);
    }
    // An unknown player is ignored. That is needed because a restarted player may be queued first
    // and then dropped with its component, so it can come here twice.
    void Unregister(GraphPlayer* player)
    {
        const auto known = phases.find(player);
        if (known == phases.end())
            return;
        const int phase = known->second;
        std::vector<GraphPlayer*>& players = phase == 0 ? fixedTime : frameTime;
        // A player is in this list once, so one swap is enough: A, B, C without A becomes C, B.
        const auto found = std::find(players.begin(), players.end(), player);
        if (found == players.end())
            return;
        *found = players.back();
        players.pop_back();
        Sweep(jobs[phase], player);
        Sweep(main[phase], player);
        Sweep(processGroup, player);
        phases.erase(player);
    }
};

// Keeps order and duplicates, so a comparison with the model's lists also catches an entry that
// was left behind twice.
std::vector<GraphPlayer*> DirectorEntryPlayers(const std::vector<PlayerOutputEntry>& entries)
{
    std::vector<GraphPlayer*> players;
    for (const PlayerOutputEntry& entry : entries)
        players.push_back(entry.player);
    return players;
}

// Components destroyed, restarted and stopped in a scrambled order leave the
// players and entries in the very order of the plain rules: the passes walk
// them in that order.
TEST_F(DirectorTest, PlayersLeaveTheListsInTheOrderOfTheSwappingRules)
{
    DirectorManager& director = GetDirectorManager();
    // A reference into the director, so later checks read the current groups and not a copy.
    const std::vector<FrameCallbackGroup>& groups = director.GetCallbackGroups(2);
    DirectorListsModel model;
    model.frameTime = director.GetFrameTimePlayers();
    model.fixedTime = director.GetFixedTimePlayers();
    // The model has no phases for players registered before it was made, so it has to start from
    // empty lists.
    ASSERT_TRUE(model.frameTime.empty() && model.fixedTime.empty());

    struct Component
    {
        Quelt::GameObject* object;
        TestDirectorPlayer* player;
        bool scripted;
    };
    std::vector<Component> components;
    // The restarted ones' old players wait in the queue for the next pass.
    std::vector<GraphPlayer*> queued;
    // A fixed seed gives the same scrambled order on each run, so a failing step can be repeated.
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t bound)
    {
        seed = seed * 1664525u + 1013904223u;
        // The lowest 8 bits are dropped because they repeat in short cycles in a generator of this
        // kind. The bound may not be 0, which the loop below ensures by stopping when no component
        // is left.
        return (seed >> 8) % bound;
    };
    auto play = [&](Component& c)
    {
        // Read before PlayInternal replaces it. The old player stays in the director's lists until
        // the next pass, so the model just notes it here and keeps it listed as well.
        if (GraphPlayer* old = c.player->GetGraphPlayer())
            queued.push_back(old);
        c.player->PlayInternal(&Make(c.scripted), nullptr);
        model.Register(c.player->GetGraphPlayer(), c.scripted);
    };
    // An ASSERT inside a lambda leaves the lambda and not the test, so the steps go on after a
    // mismatch and the trace tells which one it was.
    auto check = [&](int step)
    {
        SCOPED_TRACE(::testing::Message() << "step " << step);
        ASSERT_EQ(director.GetFrameTimePlayers(), model.frameTime);
        ASSERT_EQ(director.GetFixedTimePlayers(), model.fixedTime);
        // The two phases that this test gives its players.
        for (int phase : {0, 2})
        {
            ASSERT_EQ(DirectorEntryPlayers(director.GetJobEntries(phase)), model.jobs[phase]);
            ASSERT_EQ(DirectorEntryPlayers(director.GetMainThreadEntries(phase)), model.main[phase]);
        }
        // Found by its callback, because the pass may hold groups of other callbacks in any place.
        const auto group = std::find_if(groups.begin(), groups.end(),
                                        [](const FrameCallbackGroup& g)
                                        { return g.callback == &DirectorPlayer::ProcessFrameCallback; });
        ASSERT_NE(group, groups.end());
        ASSERT_EQ(DirectorEntryPlayers(group->entries), model.processGroup);
    };
    for (int i = 0; i < 120; ++i)
    {
        Quelt::GameObject& go = CreateGameObject("Player");
        QueltStr error;
        TestDirectorPlayer* player =
            static_cast<TestDirectorPlayer*>(AddComponentByName(go, "TestDirectorPlayer", &error));
        ASSERT_NE(player, nullptr) << error.c_str();
        // Together with the scripted flag this covers all four kinds: player 0 is fixed-time and
        // scripted, 5 fixed-time, 3 scripted and 1 neither.
        player->phase = i % 5 == 0 ? 0 : 2;
        components.push_back({&go, player, i % 3 == 0});
        play(components.back());
    }
    check(0);
    for (int step = 1; step <= 200 && !components.empty(); ++step)
    {
        const size_t pick = next(uint32_t(components.size()));
        Component& c = components[pick];
        // 0 restarts, 1 stops, 2 and 3 destroy. A stop drawn for a component without a graph
        // player destroys it instead.
        const uint32_t action = next(4);
        if (action == 0)
            play(c);
        else
        {
            // Destroyed: its frame-time players go at once, a fixed-time
            // one with the next pass, as a stopped one does.
            GraphPlayer* current = c.player->GetGraphPlayer();
            // Collected first, because Unregister swaps items within the list being read. A
            // restarted component can still have older players listed besides its current one.
            std::vector<GraphPlayer*> mine;
            for (GraphPlayer* p : model.frameTime)
                if (p->GetOutput(0) == c.player)
                    mine.push_back(p);
            if (action == 1 && current != nullptr)
            {
                c.player->Stop();
                queued.push_back(current);
            }
            else
            {
                for (GraphPlayer* p : mine)
                    model.Unregister(p);
                // The phase is read before the component is destroyed, while the player is sure to
                // exist.
                if (current != nullptr && current->GetUpdatePhase() == 0)
                    queued.push_back(current);
                DestroyObjectHighLevel(c.object);
                // The reference c points into this vector and may not be used after the erase.
                components.erase(components.begin() + std::ptrdiff_t(pick));
            }
        }
        check(step);
        if (step % 25 == 0)
        {
            // Applied in the order of queueing, since the order of removals decides which item
            // fills which hole. The pass that follows does the same in the director, and the lists
            // have to agree again.
            for (GraphPlayer* p : queued)
                model.Unregister(p);
            queued.clear();
            director.RunPass(2);
            check(step);
        }
    }
    for (Component& c : components)
        DestroyObjectHighLevel(c.object);
    // One pass is enough for both phases: the queue of destroyed players is drained whatever pass
    // runs, so fixed-time players leave here too.
    director.RunPass(2);
    EXPECT_TRUE(director.GetFrameTimePlayers().empty());
    EXPECT_TRUE(director.GetFixedTimePlayers().empty());
    EXPECT_TRUE(director.GetJobEntries(2).empty());
    EXPECT_TRUE(director.GetMainThreadEntries(0).empty());
}
} // namespace director_tests

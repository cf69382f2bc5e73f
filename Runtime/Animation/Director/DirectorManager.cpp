#include "Runtime/Animation/Director/DirectorManager.h"

#include "Runtime/Animation/Director/DirectorPlayer.h"
#include "Runtime/Animation/Director/GraphPlayer.h"
#include "Runtime/Animation/Director/Playable.h"
#include "Runtime/Animation/Director/PlayableTraversal.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/AtomicQueue.h"
#include "Runtime/Mono/Serialization/NativeValueHandles.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Core/Utilities/StaticInitCleanup.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/TimeManager.h"

#include <algorithm>

namespace
{
DirectorManager* gDirectorManager = nullptr;
// Advancing a clock is a few nanoseconds, and the walk that follows on the
// main thread reads what it wrote: a job of a few hundred clocks costs more
// in the hand-over and in moving the players' records to another core and
// back than the work (1,000 animators' frame was 8% slower with their
// clocks in jobs of 256).
unsigned gDirectorClocksPerJob = 16384;
// The lines of a walk's root asked for ahead of its walk: an animator
// controller's playable, which its state machine step reads.
constexpr int kDirectorPrefetchLines = 8;
bool gDirectorRootOnlyWalks = true;
uint64_t gDirectorRootOnlyWalkCount = 0;
// Changes of what a walk reaches; only the main thread writes it.
uint32_t gDirectorGraphVersion = 0;

void DirectorManagerStaticInitialize(void*)
{
    gDirectorManager = QUELT_NEW(DirectorManager, kMemDirector)();
}

void DirectorManagerStaticCleanup(void*)
{
    QUELT_DELETE(gDirectorManager, kMemDirector);
    gDirectorManager = nullptr;
}

StaticInitCleanupRegistrar gDirectorManagerRegistrar(&DirectorManagerStaticInitialize, &DirectorManagerStaticCleanup,
                                                     0);

void DirectorEnqueuePointer(AtomicQueue* queue, void* pointer)
{
    AtomicNode* node = QUELT_NEW(AtomicNode, kMemDirector)();
    node->SetData(0, pointer);
    queue->Enqueue(node);
}

void* DirectorDequeuePointer(AtomicQueue* queue)
{
    AtomicNode* node = queue->Dequeue();
    if (node == nullptr)
        return nullptr;
    void* pointer = node->GetData(0);
    QUELT_DELETE(node, kMemDirector);
    return pointer;
}

template <class T> bool DirectorSwapRemove(std::vector<T>& list, const T& value)
{
    typename std::vector<T>::iterator it = std::find(list.begin(), list.end(), value);
    if (it == list.end())
        return false;
    *it = list.back();
    list.pop_back();
    return true;
}

// A place whose entry has left its list.
constexpr uint32_t kDirectorNoList = ~uint32_t(0);

// One pass's walk of one entry: prepare the reached playables, hash the
// topology and tell the output when it changed. On the main thread a graph
// whose playables below the root all prepared inertly last time, with no
// change to any graph since, needs only its root prepared: 1,000
// animators' walks are otherwise a twentieth of their frame. Jobs walk in
// full: the main thread moves the graph version meanwhile.
void DirectorWalkEntry(PlayerOutputEntry& entry, bool onMainThread)
{
    DirectorFrameState& frame = entry.player->GetFrameState();
    PlayableTraversalVisitor visitor;
    visitor.function = &PlayablePrepareVisitor;
    visitor.visitPlaying = true;
    visitor.trackInert = onMainThread;
    PlayableFrameContext context;
    context.frameData = &frame;
    context.output = entry.output;
    if (onMainThread && gDirectorRootOnlyWalks && entry.inertBelowRoot && entry.playable != nullptr &&
        entry.walkedVersion == gDirectorGraphVersion)
    {
        PlayablePrepareVisitor(context, entry.playable, nullptr, intptr_t(entry.output), uint32_t(entry.port),
                               intptr_t(frame.playerData));
        if (entry.walkedVersion == gDirectorGraphVersion)
        {
            ++gDirectorRootOnlyWalkCount;
            return;
        }
        // The root changed a graph: the rest of the walk as usual.
        visitor.skipRoot = true;
    }
    PlayableGraphTraversal(visitor, context, entry.playable, nullptr, intptr_t(entry.output), uint32_t(entry.port),
                           intptr_t(frame.playerData), 1.0f);
    // Before the output hears of a change: what it changes then moves the
    // version, and the next walk is a full one that finds the hash anew.
    // Jobs leave the version alone: the main thread may move it meanwhile.
    entry.inertBelowRoot = onMainThread && visitor.inertBelowRoot;
    if (onMainThread)
        entry.walkedVersion = gDirectorGraphVersion;
    if (visitor.hash != entry.hash)
    {
        frame.changedFlags |= DirectorManager::kTopologyChanged;
        entry.output->OnGraphTopologyChanged(frame, entry.playable, entry.port);
        entry.hash = visitor.hash;
    }
}

void DirectorWalkEntryJob(void* userData, unsigned index)
{
    DirectorWalkEntry(static_cast<PlayerOutputEntry*>(userData)[index], false);
}

struct DirectorAdvanceJobData
{
    GraphPlayer** players;
    double deltas[4];
};

void DirectorAdvanceJob(void* userData, unsigned index)
{
    DirectorAdvanceJobData& data = *static_cast<DirectorAdvanceJobData*>(userData);
    GraphPlayer* player = data.players[index];
    const int mode = player->GetTimeUpdateMode();
    player->AdvanceTime(mode >= 0 && mode < 4 ? data.deltas[mode] : 0.0);
}

// Consecutive indices of a for-each, one slice per queued job.
struct DirectorJobSlices
{
    JobForEachFunc function;
    void* userData;
    unsigned count;
    unsigned perJob;
};

void DirectorSliceJob(void* userData, unsigned index)
{
    const DirectorJobSlices& slices = *static_cast<const DirectorJobSlices*>(userData);
    const unsigned begin = index * slices.perJob;
    const unsigned end = std::min(slices.count, begin + slices.perJob);
    for (unsigned i = begin; i < end; ++i)
        slices.function(slices.userData, i);
}

// Runs the function for indices 0..count-1 on the global queue, or here
// without one. The indices go in slices of at least minPerJob and a few
// slices per thread: a job per index of a few hundred nanoseconds costs
// more in hand-over and idle workers' polling than the work.
template <class Before>
void DirectorRunJobs(JobForEachFunc function, void* userData, unsigned count, unsigned minPerJob,
                     Before&& onMainThreadMeanwhile)
{
    const unsigned threads = JobQueueExists() ? GetJobQueueThreadCount() + 1 : 1;
    const unsigned wanted = (count + minPerJob - 1) / minPerJob;
    const unsigned jobs = std::min(wanted, threads * 4);
    if (jobs <= 1 || threads == 1)
    {
        for (unsigned i = 0; i < count; ++i)
            function(userData, i);
        onMainThreadMeanwhile();
        return;
    }
    DirectorJobSlices slices{function, userData, count, (count + jobs - 1) / jobs};
    const unsigned sliceCount = (count + slices.perJob - 1) / slices.perJob;
    JobGroupID fence;
    ScheduleJobForEachWithFence(fence, &DirectorSliceJob, &slices, sliceCount);
    onMainThreadMeanwhile();
    WaitForJobGroupAndClear(fence);
}

void DirectorPassHook0()
{
    GetDirectorManager().RunPass(0);
}
void DirectorPassHook1()
{
    GetDirectorManager().RunPass(1);
}
void DirectorPassHook2()
{
    GetDirectorManager().RunPass(2);
}
void DirectorPassHook3()
{
    GetDirectorManager().RunPass(3);
}
void DirectorPassHook4()
{
    GetDirectorManager().RunPass(4);
}
void DirectorPassHook5()
{
    GetDirectorManager().RunPass(5);
}
void DirectorPassHook6()
{
    GetDirectorManager().RunPass(6);
}
void DirectorFrameClockHook()
{
    GetDirectorManager().AdvanceFrameTime();
}
void DirectorFixedClockHook()
{
    GetDirectorManager().AdvanceFixedTime();
}
void DirectorReleaseAllPlayablesCallback()
{
    if (DirectorManager* director = GetDirectorManagerPtr())
        director->ReleaseAllPlayables();
}
} // namespace

bool SetDirectorRootOnlyWalks(bool enabled)
{
    const bool previous = gDirectorRootOnlyWalks;
    gDirectorRootOnlyWalks = enabled;
    return previous;
}

uint64_t GetDirectorRootOnlyWalkCount()
{
    return gDirectorRootOnlyWalkCount;
}

unsigned SetDirectorClocksPerJob(unsigned players)
{
    const unsigned previous = gDirectorClocksPerJob;
    gDirectorClocksPerJob = players;
    return previous;
}

DirectorManager* GetDirectorManagerPtr()
{
    return gDirectorManager;
}

DirectorManager& GetDirectorManager()
{
    return *gDirectorManager;
}

void DirectorManager::NoteGraphChange()
{
    ++gDirectorGraphVersion;
}

uint32_t DirectorManager::GetGraphVersion()
{
    return gDirectorGraphVersion;
}

DirectorManager::DirectorManager()
    : m_DestroyedPlayers(CreateAtomicQueue()), m_ReleasedPlayables(CreateAtomicQueue()),
      m_CreatedPlayables(CreateAtomicQueue()), m_ClassifiedVersion(gDirectorGraphVersion)
{
}

DirectorManager::~DirectorManager()
{
    ProcessDestroyedPlayers();
    ReleaseAllPlayables();
    DestroyAtomicQueue(m_DestroyedPlayers);
    DestroyAtomicQueue(m_ReleasedPlayables);
    DestroyAtomicQueue(m_CreatedPlayables);
}

// --- Players ----------------------------------------------------------------

// Entry lists by number: the job lists of the seven phases, their main-thread
// lists, then the callback groups (group g of pass p is 2 * 7 + 7 * g + p;
// groups are only ever added, so a number stays valid).
std::vector<PlayerOutputEntry>& DirectorManager::EntryList(uint32_t list)
{
    if (list < kPassCount)
        return m_JobEntries[list];
    if (list < 2 * kPassCount)
        return m_MainEntries[list - kPassCount];
    const uint32_t group = list - 2 * kPassCount;
    return m_CallbackGroups[group % kPassCount][group / kPassCount].entries;
}

void DirectorManager::AppendEntry(uint32_t list, PlayerOutputEntry entry)
{
    std::vector<PlayerOutputEntry>& entries = EntryList(list);
    std::vector<GraphPlayer::EntryPlace>& places = entry.player->m_EntryPlaces;
    entry.place = uint32_t(places.size());
    places.push_back({list, uint32_t(entries.size())});
    entries.push_back(entry);
}

// Every removal swaps the last entry into the hole; the moved entry's
// player learns its new index.
void DirectorManager::RemoveEntryAt(std::vector<PlayerOutputEntry>& entries, size_t index)
{
    entries[index].player->m_EntryPlaces[entries[index].place].list = kDirectorNoList;
    entries[index] = entries.back();
    entries.pop_back();
    if (index < entries.size())
        entries[index].player->m_EntryPlaces[entries[index].place].index = uint32_t(index);
}

void DirectorManager::NoteEntryPlaces(uint32_t list)
{
    std::vector<PlayerOutputEntry>& entries = EntryList(list);
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i].player->m_EntryPlaces[entries[i].place] = {list, uint32_t(i)};
}

void DirectorManager::RegisterPlayer(GraphPlayer* player)
{
    const int phase = player->GetUpdatePhase();
    if (phase < 0 || phase >= kPassCount)
        return;
    QUELT_ASSERT(player->m_ListIndex == GraphPlayer::kNotListed);
    std::vector<GraphPlayer*>& players = phase == 0 ? m_FixedTimePlayers : m_FrameTimePlayers;
    player->m_ListIndex = players.size();
    player->m_ListedFixedTime = phase == 0;
    players.push_back(player);
    if (phase != 0 && player->GetOutputCount() == 1)
        m_PlayersOfOutput.emplace(player->GetOutput(0), player);
    player->m_EntryPlaces.clear();
    for (size_t i = 0; i < player->GetOutputCount(); ++i)
    {
        PlayerOutputEntry entry;
        entry.player = player;
        entry.output = player->GetOutput(i);
        entry.port = player->GetPort(i);
        entry.playable = player->GetRootPlayable(i);
        entry.hash = player->GetTopologyHash(i);
        AppendEntry(uint32_t(player->WasCallbackFreeAtBinding() ? phase : kPassCount + phase), entry);
        DirectorFrameCallbackList callbacks;
        entry.output->GetFrameCallbacks(callbacks);
        for (const std::pair<DirectorFrameCallback*, int>& c : callbacks)
        {
            if (c.second < 0 || c.second >= kPassCount)
                continue;
            std::vector<FrameCallbackGroup>& groups = m_CallbackGroups[c.second];
            std::vector<FrameCallbackGroup>::iterator group = std::find_if(
                groups.begin(), groups.end(), [&](const FrameCallbackGroup& g) { return g.callback == c.first; });
            if (group == groups.end())
            {
                groups.emplace_back();
                groups.back().callback = c.first;
                group = groups.end() - 1;
            }
            AppendEntry(uint32_t(2 * kPassCount + kPassCount * (group - groups.begin()) + c.second), entry);
        }
    }
}

void DirectorManager::UnregisterPlayer(GraphPlayer* player)
{
    const size_t index = player->m_ListIndex;
    if (index == GraphPlayer::kNotListed)
        return;
    std::vector<GraphPlayer*>& players = player->m_ListedFixedTime ? m_FixedTimePlayers : m_FrameTimePlayers;
    players[index] = players.back();
    players.pop_back();
    if (index < players.size())
        players[index]->m_ListIndex = index;
    player->m_ListIndex = GraphPlayer::kNotListed;
    if (!player->m_ListedFixedTime && player->GetOutputCount() == 1)
    {
        auto range = m_PlayersOfOutput.equal_range(player->GetOutput(0));
        for (auto it = range.first; it != range.second; ++it)
            if (it->second == player)
            {
                m_PlayersOfOutput.erase(it);
                break;
            }
    }
    // Within a list the lowest index goes first: the order that a sweep
    // from the front, swapping the last entry into each hole, leaves.
    std::vector<GraphPlayer::EntryPlace>& places = player->m_EntryPlaces;
    for (size_t p = 0; p < places.size(); ++p)
    {
        const uint32_t list = places[p].list;
        if (list == kDirectorNoList)
            continue;
        std::vector<PlayerOutputEntry>& entries = EntryList(list);
        for (;;)
        {
            size_t lowest = places.size();
            for (size_t q = p; q < places.size(); ++q)
                if (places[q].list == list && (lowest == places.size() || places[q].index < places[lowest].index))
                    lowest = q;
            if (lowest == places.size())
                break;
            RemoveEntryAt(entries, places[lowest].index);
        }
    }
    places.clear();
    player->SetRegistered(false);
}

void DirectorManager::QueueDestroyedPlayer(GraphPlayer* player)
{
    DirectorEnqueuePointer(m_DestroyedPlayers, player);
}

void DirectorManager::UnregisterPlayersOf(DirectorPlayer* component)
{
    std::vector<GraphPlayer*> players;
    auto range = m_PlayersOfOutput.equal_range(component);
    for (auto it = range.first; it != range.second; ++it)
        players.push_back(it->second);
    // In the order of the frame-time list.
    std::sort(players.begin(), players.end(),
              [](const GraphPlayer* a, const GraphPlayer* b) { return a->m_ListIndex < b->m_ListIndex; });
    for (GraphPlayer* player : players)
        UnregisterPlayer(player);
}

void DirectorManager::ProcessDestroyedPlayers()
{
    while (void* p = DirectorDequeuePointer(m_DestroyedPlayers))
    {
        GraphPlayer* player = static_cast<GraphPlayer*>(p);
        UnregisterPlayer(player);
        QUELT_DELETE(player, kMemDirector);
    }
}

// --- Playables --------------------------------------------------------------

void DirectorManager::QueueCreatedPlayable(Playable* playable)
{
    DirectorEnqueuePointer(m_CreatedPlayables, playable);
}

void DirectorManager::QueueReleasedPlayable(Playable* playable)
{
    DirectorEnqueuePointer(m_ReleasedPlayables, playable);
}

void DirectorManager::ProcessPlayableQueues()
{
    while (void* p = DirectorDequeuePointer(m_CreatedPlayables))
        m_LivePlayables.push_back(static_cast<Playable*>(p));
    while (void* p = DirectorDequeuePointer(m_ReleasedPlayables))
    {
        Playable* playable = static_cast<Playable*>(p);
        DirectorSwapRemove(m_LivePlayables, playable);
        playable->ReleaseScriptHandle();
        // A released playable may still be connected or bound: its
        // neighbours and the passes must not reach it once it is freed.
        if (playable->DetachFromGraph())
            RemoveEntriesOfPlayable(playable);
        QUELT_DELETE(playable, kMemDirector);
    }
}

void DirectorManager::RemoveEntriesOfPlayable(Playable* playable)
{
    std::vector<DirectorPlayer*> players;
    auto drop = [this, playable, &players](std::vector<PlayerOutputEntry>& entries)
    {
        for (size_t i = 0; i < entries.size();)
        {
            if (entries[i].playable == playable)
            {
                if (entries[i].output != nullptr &&
                    std::find(players.begin(), players.end(), entries[i].output) == players.end())
                    players.push_back(entries[i].output);
                RemoveEntryAt(entries, i);
            }
            else
                ++i;
        }
    };
    for (int phase = 0; phase < kPassCount; ++phase)
    {
        drop(m_JobEntries[phase]);
        drop(m_MainEntries[phase]);
        for (FrameCallbackGroup& group : m_CallbackGroups[phase])
            drop(group.entries);
    }
    // Players that keep the playable beyond their entries let go of it.
    for (DirectorPlayer* player : players)
        player->OnBoundPlayableReleased(playable);
}

void DirectorManager::ReleaseAllPlayables()
{
    m_ScriptCallbackIndices.clear();
    m_ScriptCallbacks.clear();
    // Created ones not yet integrated are live too; ones already queued for
    // release go first, so that none is queued twice.
    ProcessPlayableQueues();
    std::vector<Playable*> live;
    live.swap(m_LivePlayables);
    for (Playable* playable : live)
    {
        // The script's handle must not keep the address of a freed playable.
        if (ScriptingObjectPtr managed = playable->GetManagedObject())
            Scripting::SetNativeHandlePtr(managed, nullptr);
        playable->ClearManagedLink();
        QueueReleasedPlayable(playable);
    }
    ProcessPlayableQueues();
}

int DirectorManager::GetScriptCallbacksIndex(ScriptingClassPtr playableClass)
{
    if (playableClass == nullptr)
        return -1;
    ScriptingClassPtr stop = nullptr;
    if (CoreScriptingClasses* core = GetCoreScriptingClassesPtr())
        stop = core->Playable;
    // Generic classes share the record of their first plain base.
    ScriptingClassPtr key = stop != nullptr ? Scripting::SkipGenericAncestors(playableClass, stop) : playableClass;
    if (key == nullptr)
        key = playableClass;
    std::map<ScriptingClassPtr, int>::const_iterator found = m_ScriptCallbackIndices.find(key);
    if (found != m_ScriptCallbackIndices.end())
        return found->second;
    PlayableScriptCallbacks callbacks;
    callbacks.prepareFrame = Scripting::FindMethodUpTo("PrepareFrame", key, stop);
    callbacks.processFrame = Scripting::FindMethodUpTo("ProcessFrame", key, stop);
    callbacks.onSetTime = Scripting::FindMethodUpTo("OnSetTime", key, stop);
    callbacks.onSetPlayState = Scripting::FindMethodUpTo("OnSetPlayState", key, stop);
    int index = -1;
    if (callbacks.prepareFrame.IsValid() || callbacks.processFrame.IsValid() || callbacks.onSetTime.IsValid() ||
        callbacks.onSetPlayState.IsValid())
    {
        m_ScriptCallbacks.push_back(callbacks);
        index = int(m_ScriptCallbacks.size());
    }
    m_ScriptCallbackIndices[key] = index;
    return index;
}

const PlayableScriptCallbacks* DirectorManager::GetScriptCallbacks(int index) const
{
    if (index <= 0 || size_t(index) > m_ScriptCallbacks.size())
        return nullptr;
    return &m_ScriptCallbacks[size_t(index) - 1];
}

// --- Clocks and passes ------------------------------------------------------

void DirectorManager::AdvancePlayers(std::vector<GraphPlayer*>& players, bool fixedStep)
{
    const TimeManager* time = static_cast<TimeManager*>(GetManagerPtrFromContext(ManagerContext::kTimeManager));
    DirectorAdvanceJobData data;
    data.players = players.data();
    if (fixedStep)
    {
        const double fixed = time != nullptr ? double(time->GetFixedDeltaTime()) : 0.0;
        for (double& d : data.deltas)
            d = fixed;
    }
    else
    {
        const double delta = time != nullptr ? double(time->GetDeltaTime()) : 0.0;
        data.deltas[0] = data.deltas[1] = delta;
        data.deltas[2] = time != nullptr ? time->GetUnscaledDeltaTime() : 0.0;
        data.deltas[3] = 0.0;
    }
    DirectorRunJobs(&DirectorAdvanceJob, &data, unsigned(players.size()), std::max(gDirectorClocksPerJob, 1u), [] {});
}

void DirectorManager::AdvanceFrameTime()
{
    m_NodePool.Refill();
    AdvancePlayers(m_FrameTimePlayers, false);
}

void DirectorManager::AdvanceFixedTime()
{
    AdvancePlayers(m_FixedTimePlayers, true);
}

void DirectorManager::ReclassifyEntries()
{
    // A graph stays on jobs only while no reached playable has script
    // callbacks: managed calls must run on the main thread.
    for (int phase = 0; phase < kPassCount; ++phase)
    {
        std::vector<PlayerOutputEntry>& jobs = m_JobEntries[phase];
        std::vector<PlayerOutputEntry>& main = m_MainEntries[phase];
        std::vector<PlayerOutputEntry> toJobs, toMain;
        for (std::vector<PlayerOutputEntry>* list : {&jobs, &main})
        {
            for (size_t i = 0; i < list->size();)
            {
                PlayableTraversalVisitor visitor;
                visitor.visitPlaying = true;
                PlayableFrameContext context;
                PlayableGraphTraversal(visitor, context, (*list)[i].playable, nullptr, 0, 0, 0, 1.0f);
                (*list)[i].player->GetFrameState().callbackFree = visitor.firstVisit;
                const bool belongsInJobs = visitor.firstVisit;
                if (belongsInJobs != (list == &jobs))
                {
                    (belongsInJobs ? toJobs : toMain).push_back((*list)[i]);
                    (*list)[i] = list->back();
                    list->pop_back();
                }
                else
                    ++i;
            }
        }
        if (toJobs.empty() && toMain.empty())
            continue;
        jobs.insert(jobs.end(), toJobs.begin(), toJobs.end());
        main.insert(main.end(), toMain.begin(), toMain.end());
        NoteEntryPlaces(uint32_t(phase));
        NoteEntryPlaces(uint32_t(kPassCount + phase));
    }
    m_ClassifiedVersion = gDirectorGraphVersion;
}

void DirectorManager::RunPass(int pass)
{
    if (pass < 0 || pass >= kPassCount)
        return;
    ProcessDestroyedPlayers();
    ProcessPlayableQueues();
    if (m_ClassifiedVersion != gDirectorGraphVersion)
        ReclassifyEntries();

    std::vector<PlayerOutputEntry>& jobs = m_JobEntries[pass];
    std::vector<PlayerOutputEntry>& main = m_MainEntries[pass];
    DirectorRunJobs(&DirectorWalkEntryJob, jobs.data(), unsigned(jobs.size()), 16,
                    [&]
                    {
                        const size_t count = main.size();
                        for (size_t i = 0; i < count; ++i)
                        {
                            // The root of the walk eight entries ahead, then what
                            // it points at four ahead.
                            if (i + 8 < count && main[i + 8].playable != nullptr)
                            {
                                const char* root = reinterpret_cast<const char*>(main[i + 8].playable);
                                for (int line = 0; line < kDirectorPrefetchLines; ++line)
                                    __builtin_prefetch(root + 64 * line);
                            }
                            if (i + 4 < count && main[i + 4].playable != nullptr)
                                main[i + 4].playable->PrefetchForWalk();
                            DirectorWalkEntry(main[i], true);
                        }
                    });

    for (FrameCallbackGroup& group : m_CallbackGroups[pass])
        if (group.callback != nullptr && !group.entries.empty())
            group.callback(group.entries.data(), group.entries.size());
}

// --- Player loop ------------------------------------------------------------

void InstallDirectorPlayerLoopHooks()
{
    gPlayerLoopCallbacks.DirectorStage0 = &DirectorPassHook0;
    gPlayerLoopCallbacks.DirectorStage1 = &DirectorPassHook1;
    gPlayerLoopCallbacks.DirectorStage2 = &DirectorPassHook2;
    gPlayerLoopCallbacks.DirectorStage3 = &DirectorPassHook3;
    gPlayerLoopCallbacks.DirectorStage4 = &DirectorPassHook4;
    gPlayerLoopCallbacks.DirectorStage5 = &DirectorPassHook5;
    gPlayerLoopCallbacks.DirectorStage6 = &DirectorPassHook6;
    gPlayerLoopCallbacks.DirectorPrepareFrame = &DirectorFrameClockHook;
    gPlayerLoopCallbacks.DirectorFixedStep = &DirectorFixedClockHook;
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    if (!callbacks.unloadSceneObjects.IsRegistered(&DirectorReleaseAllPlayablesCallback))
        callbacks.unloadSceneObjects.Register(&DirectorReleaseAllPlayablesCallback);
    if (!callbacks.exitPlayMode.IsRegistered(&DirectorReleaseAllPlayablesCallback))
        callbacks.exitPlayMode.Register(&DirectorReleaseAllPlayablesCallback);
}

void RemoveDirectorPlayerLoopHooks()
{
    PlayerLookCallbacks& hooks = gPlayerLoopCallbacks;
    const struct
    {
        PlayerLoopCallback* slot;
        PlayerLoopCallback ours;
    } kDirectorHooks[] = {
        {&hooks.DirectorStage0, &DirectorPassHook0},        {&hooks.DirectorStage1, &DirectorPassHook1},
        {&hooks.DirectorStage2, &DirectorPassHook2},        {&hooks.DirectorStage3, &DirectorPassHook3},
        {&hooks.DirectorStage4, &DirectorPassHook4},        {&hooks.DirectorStage5, &DirectorPassHook5},
        {&hooks.DirectorStage6, &DirectorPassHook6},        {&hooks.DirectorPrepareFrame, &DirectorFrameClockHook},
        {&hooks.DirectorFixedStep, &DirectorFixedClockHook}};
    for (const auto& hook : kDirectorHooks)
        if (*hook.slot == hook.ours)
            *hook.slot = nullptr;
    GlobalCallbacks::Get().unloadSceneObjects.Unregister(&DirectorReleaseAllPlayablesCallback);
    GlobalCallbacks::Get().exitPlayMode.Unregister(&DirectorReleaseAllPlayablesCallback);
}

#pragma once
// The director: the graph players, their clocks and the seven passes of the
// player loop, the script callbacks of managed playable classes, the live
// playables and the node pool. One instance, made by the static start-up
// table. Structure changes (players, playables, connections) happen on the
// main thread and reach the passes through queues drained at the start of
// each pass, so the jobs of a pass never see them.

#include "Runtime/Animation/Director/PlayableNodePool.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

class AtomicQueue;
class DirectorPlayer;
class GraphPlayer;
class Playable;

// The player's clock and frame counters, handed to managed callbacks as
// their FrameData.
struct DirectorFrameState
{
    int frameCounter = 0;
    double currentTime = 0.0;
    double previousTime = 0.0;
    float timeScale = 1.0f;
    bool callbackFree = true;
    int changedFlags = 0;
    ScriptingObjectPtr playerData = nullptr;
};

// The managed "FrameData" struct, field for field.
struct DirectorFrameData
{
    int frameCounter;
    double currentTime;
    double previousTime;
    float timeScale;
};

struct PlayerOutputEntry
{
    GraphPlayer* player = nullptr;
    DirectorPlayer* output = nullptr;
    int port = 0;
    Playable* playable = nullptr;
    uint64_t hash = 0;
    // The graph version right after the last preparing walk of the entry,
    // and whether every playable it prepared below the root was inert:
    // while both hold, the walk would only prepare the root and find the
    // same hash.
    uint32_t walkedVersion = 0;
    bool inertBelowRoot = false;
    // The manager's: which of the player's list places is this entry's.
    uint32_t place = 0;
};

// Called once in its pass with every entry that asked for it.
typedef void DirectorFrameCallback(PlayerOutputEntry* entries, size_t count);
typedef std::vector<std::pair<DirectorFrameCallback*, int>> DirectorFrameCallbackList;

struct FrameCallbackGroup
{
    DirectorFrameCallback* callback = nullptr;
    std::vector<PlayerOutputEntry> entries;
};

struct PlayableScriptCallbacks
{
    ScriptingMethodMono prepareFrame;
    ScriptingMethodMono processFrame;
    ScriptingMethodMono onSetTime;
    ScriptingMethodMono onSetPlayState;
};

class DirectorManager
{
public:
    enum
    {
        kPassCount = 7,
        kTopologyChanged = 1,
    };

    DirectorManager();
    ~DirectorManager();
    DirectorManager(const DirectorManager&) = delete;
    DirectorManager& operator=(const DirectorManager&) = delete;

    // The two clocks.
    void AdvanceFrameTime();
    void AdvanceFixedTime();
    void RunPass(int pass);

    void RegisterPlayer(GraphPlayer* player);
    void UnregisterPlayer(GraphPlayer* player);
    // Queues a destroyed player; it is unregistered and freed in the next pass.
    void QueueDestroyedPlayer(GraphPlayer* player);
    // Unregisters at once every frame-time player whose only output is it.
    void UnregisterPlayersOf(DirectorPlayer* component);

    void QueueCreatedPlayable(Playable* playable);
    void QueueReleasedPlayable(Playable* playable);
    void ProcessDestroyedPlayers();
    void ProcessPlayableQueues();
    // Scene unload and leaving play mode: every playable goes.
    void ReleaseAllPlayables();

    // The 1-based record index of a managed class's callbacks, or -1.
    int GetScriptCallbacksIndex(ScriptingClassPtr playableClass);
    const PlayableScriptCallbacks* GetScriptCallbacks(int index) const;

    PlayableNodePool& GetNodePool() { return m_NodePool; }
    size_t GetLivePlayableCount() const { return m_LivePlayables.size(); }
    const std::vector<PlayerOutputEntry>& GetJobEntries(int phase) const { return m_JobEntries[phase]; }
    const std::vector<PlayerOutputEntry>& GetMainThreadEntries(int phase) const { return m_MainEntries[phase]; }
    const std::vector<FrameCallbackGroup>& GetCallbackGroups(int pass) const { return m_CallbackGroups[pass]; }
    const std::vector<GraphPlayer*>& GetFrameTimePlayers() const { return m_FrameTimePlayers; }
    const std::vector<GraphPlayer*>& GetFixedTimePlayers() const { return m_FixedTimePlayers; }

    // Bumped by every change that can change what a walk reaches:
    // connections, weights and play states (main thread).
    static void NoteGraphChange();
    // How many such changes there have been (main thread).
    static uint32_t GetGraphVersion();

private:
    std::vector<PlayerOutputEntry>& EntryList(uint32_t list);
    void AppendEntry(uint32_t list, PlayerOutputEntry entry);
    void RemoveEntryAt(std::vector<PlayerOutputEntry>& entries, size_t index);
    void NoteEntryPlaces(uint32_t list);
    void ReclassifyEntries();
    void RemoveEntriesOfPlayable(Playable* playable);
    void WalkEntries(std::vector<PlayerOutputEntry>& entries, bool inJobs);
    void AdvancePlayers(std::vector<GraphPlayer*>& players, bool fixedStep);

    std::vector<PlayerOutputEntry> m_JobEntries[kPassCount];
    std::vector<PlayerOutputEntry> m_MainEntries[kPassCount];
    std::vector<FrameCallbackGroup> m_CallbackGroups[kPassCount];
    std::vector<GraphPlayer*> m_FrameTimePlayers;
    std::vector<GraphPlayer*> m_FixedTimePlayers;
    // The frame-time players of one output, by that output: a component's
    // clean-up finds its players without walking every player.
    std::unordered_multimap<const DirectorPlayer*, GraphPlayer*> m_PlayersOfOutput;
    std::map<ScriptingClassPtr, int> m_ScriptCallbackIndices;
    std::vector<PlayableScriptCallbacks> m_ScriptCallbacks;
    std::vector<Playable*> m_LivePlayables;
    AtomicQueue* m_DestroyedPlayers;
    AtomicQueue* m_ReleasedPlayables;
    AtomicQueue* m_CreatedPlayables;
    PlayableNodePool m_NodePool;
    uint32_t m_ClassifiedVersion;
};

// Null outside the static start-up and clean-up.
DirectorManager* GetDirectorManagerPtr();
DirectorManager& GetDirectorManager();

// The graph players whose clocks one job advances at least: fewer advance
// on the main thread. Returns the previous figure; tests lower it to
// spread a few hundred clocks over the workers.
unsigned SetDirectorClocksPerJob(unsigned players);
// Whether the main thread's walks may prepare only the root of a graph
// whose playables below it prepared inertly (on; tests compare both ways).
// Returns the previous setting.
bool SetDirectorRootOnlyWalks(bool enabled);
// The walks that prepared only their root so far (main thread).
uint64_t GetDirectorRootOnlyWalkCount();

// The player loop's hooks: the animation module installs them at set-up.
void InstallDirectorPlayerLoopHooks();
void RemoveDirectorPlayerLoopHooks();

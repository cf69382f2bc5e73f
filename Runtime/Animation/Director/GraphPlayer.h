#pragma once
// The player of one bound playable graph: its clock, its frame state and
// its bound outputs. Made by DirectorPlayer::PlayInternal and owned by that
// component; registered with the director while it plays. Main thread,
// except AdvanceTime, which the director runs as one job per player.

#include "Runtime/Animation/Director/DirectorManager.h"

#include <cstdint>
#include <vector>

class DirectorPlayer;
class Playable;

class GraphPlayer
{
public:
    enum TimeUpdateMode
    {
        kTimeScaled = 0,
        kTimeGame = 1,
        kTimeUnscaled = 2,
        kTimeManual = 3,
    };

    GraphPlayer();
    ~GraphPlayer();
    GraphPlayer(const GraphPlayer&) = delete;
    GraphPlayer& operator=(const GraphPlayer&) = delete;

    // Binds the playable's output port 0 to the output object; false (with
    // an error) for a null playable or output.
    bool Bind(Playable* playable, DirectorPlayer* output, int port, ScriptingObjectPtr playerData);
    void Start();
    // Marks it destroyed and, when registered, queues it for the director,
    // which frees it. An unregistered player is the caller's to free.
    void Destroy();

    void AdvanceTime(double delta);
    void SetTime(double time) { m_FrameState.currentTime = time; }
    double GetTime() const { return m_FrameState.currentTime; }

    int GetTimeUpdateMode() const { return m_TimeUpdateMode; }
    void SetTimeUpdateMode(int mode) { m_TimeUpdateMode = mode; }
    int GetUpdatePhase() const { return m_UpdatePhase; }
    // Ignored once registered.
    void SetUpdatePhase(int phase)
    {
        if (!m_Registered)
            m_UpdatePhase = phase;
    }
    bool IsRegistered() const { return m_Registered; }
    bool IsDestroyed() const { return m_Destroyed; }
    void SetRegistered(bool registered) { m_Registered = registered; }

    DirectorFrameState& GetFrameState() { return m_FrameState; }
    const DirectorFrameState& GetFrameState() const { return m_FrameState; }
    size_t GetOutputCount() const { return m_Outputs.size(); }
    DirectorPlayer* GetOutput(size_t i) const { return m_Outputs[i]; }
    Playable* GetRootPlayable(size_t i) const { return m_Playables[i]; }
    int GetPort(size_t i) const { return m_Ports[i]; }
    uint64_t GetTopologyHash(size_t i) const { return m_Hashes[i]; }
    // Whether the graph was found free of managed callbacks when bound.
    bool WasCallbackFreeAtBinding() const { return m_CallbackFreeAtBinding; }

private:
    friend class DirectorManager;
    // Where a registered player's entries sit in the manager's lists (list
    // number, index), so that unregistering it searches none of them.
    struct EntryPlace
    {
        uint32_t list;
        uint32_t index;
    };
    static constexpr size_t kNotListed = ~size_t(0);

    int m_TimeUpdateMode;
    std::vector<DirectorPlayer*> m_Outputs;
    std::vector<Playable*> m_Playables;
    std::vector<int> m_Ports;
    std::vector<uint64_t> m_Hashes;
    DirectorFrameState m_FrameState;
    int m_UpdatePhase;
    bool m_Registered;
    bool m_Destroyed;
    bool m_CallbackFreeAtBinding;
    uint64_t m_PlayerDataHandle;
    // Its index in the manager's frame-time or fixed-time player list.
    size_t m_ListIndex = kNotListed;
    bool m_ListedFixedTime = false;
    std::vector<EntryPlace> m_EntryPlaces;
};

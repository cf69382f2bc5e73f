#pragma once
// DirectorPlayer (class 320): the abstract component that plays one root
// playable through its own GraphPlayer. Derived players (the animator)
// override the virtual operations below. Nothing serialized of its own.
// Main thread only.

#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"

class GraphPlayer;
class Playable;

class DirectorPlayer : public Behaviour
{
    QUELT_DECLARE_ABSTRACT_OBJECT_CLASS(DirectorPlayer, Behaviour, ClassID(DirectorPlayer), "DirectorPlayer")
public:
    DirectorPlayer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~DirectorPlayer() override;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Align();
    }

    void MainThreadCleanup() override;
    void AddToManager() override {}
    void RemoveFromManager() override {}

    virtual void GetFrameCallbacks(DirectorFrameCallbackList& callbacks);
    virtual void OnGraphTopologyChanged(DirectorFrameState& frame, Playable* root, int port);
    virtual void SetTimeUpdateMode(int) {}
    virtual int GetTimeUpdateMode() { return 1; }
    virtual void SetTime(double time);
    virtual double GetTime();
    virtual void PlayInternal(Playable* root, ScriptingObjectPtr playerData);
    virtual void Stop();
    virtual void SetupGraphPlayer();
    // The playable bound to one of this player's outputs is being freed
    // (its script released it); it is still valid during the call.
    virtual void OnBoundPlayableReleased(Playable*) {}

    GraphPlayer* GetGraphPlayer() const { return m_GraphPlayer; }

    // The plain player's pass-2 callback: a processing walk per entry.
    static void ProcessFrameCallback(PlayerOutputEntry* entries, size_t count);

protected:
    GraphPlayer* m_GraphPlayer;
};

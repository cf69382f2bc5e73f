/*
 * Lets a component play one root playable by making a GraphPlayer for it, handing time calls
 * through to that player, and tearing it down again. PlayInternal replaces whatever played before,
 * and a failed bind leaves the component without a player. Teardown goes through Stop, which takes
 * the player off the component before deciding who frees it.
 */
#include "Runtime/Animation/Director/DirectorPlayer.h"

#include "Runtime/Animation/Director/GraphPlayer.h"
#include "Runtime/Animation/Director/PlayableTraversal.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"

QUELT_REGISTER_CORE_CLASS(DirectorPlayer, nullptr, nullptr, nullptr);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(DirectorPlayer)

DirectorPlayer::DirectorPlayer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_GraphPlayer(nullptr)
{
}

DirectorPlayer::~DirectorPlayer()
{
    // The clean-up ran first for every object the object model deletes.
    if (m_GraphPlayer != nullptr)
        Stop();
}

void DirectorPlayer::MainThreadCleanup()
{
    // The director is told while m_GraphPlayer is still set; Stop clears it.
    if (DirectorManager* director = GetDirectorManagerPtr())
        director->UnregisterPlayersOf(this);
    Stop();
    Behaviour::MainThreadCleanup();
}

void DirectorPlayer::GetFrameCallbacks(DirectorFrameCallbackList& callbacks)
{
    callbacks.emplace_back(&DirectorPlayer::ProcessFrameCallback, 2);
}

void DirectorPlayer::OnGraphTopologyChanged(DirectorFrameState&, Playable*, int) {}

void DirectorPlayer::SetTime(double time)
{
    // Without a player the time is dropped, not kept for the next PlayInternal.
    if (m_GraphPlayer != nullptr)
        m_GraphPlayer->SetTime(time);
}

double DirectorPlayer::GetTime()
{
    return m_GraphPlayer != nullptr ? m_GraphPlayer->GetTime() : 0.0;
}

void DirectorPlayer::PlayInternal(Playable* root, ScriptingObjectPtr playerData)
{
    Stop();
    GraphPlayer* player = QUELT_NEW(GraphPlayer, kMemDirector)();
    player->SetTimeUpdateMode(GetTimeUpdateMode());
    m_GraphPlayer = player;
    // Setup has to come after the member is assigned, because it reads m_GraphPlayer, and before
    // Start, because SetUpdatePhase is ignored once the player is registered.
    SetupGraphPlayer();
    if (!player->Bind(root, this, -1, playerData))
    {
        // Nothing bound: the component plays nothing.
        Stop();
        return;
    }
    player->Start();
}

void DirectorPlayer::Stop()
{
    GraphPlayer* player = m_GraphPlayer;
    if (player == nullptr)
        return;
    m_GraphPlayer = nullptr;
    // Read before Destroy, which resets the flag; asked afterwards, a queued player would look
    // unregistered and be deleted while the director still holds it.
    const bool registered = player->IsRegistered();
    player->Destroy();
    // A registered player is freed by the director's next pass; only a
    // player the director never had is freed here (manual mode, failed bind).
    if (!registered || GetDirectorManagerPtr() == nullptr)
        QUELT_DELETE(player, kMemDirector);
}

void DirectorPlayer::SetupGraphPlayer()
{
    if (m_GraphPlayer != nullptr)
        m_GraphPlayer->SetUpdatePhase(2);
}

void DirectorPlayer::ProcessFrameCallback(PlayerOutputEntry* entries, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        PlayerOutputEntry& entry = entries[i];
        PlayableTraversalVisitor visitor;
        visitor.function = &PlayableProcessVisitor;
        PlayableFrameContext context;
        // ProcessOutputFrame casts this untyped pointer back to DirectorFrameState, so it must
        // point to one.
        context.frameData = &entry.player->GetFrameState();
        context.output = entry.output;
        PlayableGraphTraversal(visitor, context, entry.playable, nullptr, intptr_t(entry.output), uint32_t(entry.port),
                               intptr_t(entry.player->GetFrameState().playerData), 1.0f);
    }
}

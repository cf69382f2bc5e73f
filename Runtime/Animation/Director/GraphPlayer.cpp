/*
 * Keeps the clock and frame state of a bound graph and tracks whether it counts as registered.
 * Bind records the root and takes a handle on the player data, Start resolves that handle into the
 * frame state and sets the registered flag, AdvanceTime moves the clock, and Destroy drops the
 * handle and queues a registered player. Bind must precede Start, or the frame state gets no
 * player data.
 */
#include "Runtime/Animation/Director/GraphPlayer.h"

#include "Runtime/Animation/Director/DirectorPlayer.h"
#include "Runtime/Animation/Director/PlayableTraversal.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/TimeManager.h"

GraphPlayer::GraphPlayer()
    : m_TimeUpdateMode(kTimeGame), m_UpdatePhase(2), m_Registered(false), m_Destroyed(false),
      m_CallbackFreeAtBinding(true), m_PlayerDataHandle(0)
{
}

GraphPlayer::~GraphPlayer()
{
    if (m_PlayerDataHandle != 0)
        scripting_gchandle_free(m_PlayerDataHandle);
}

bool GraphPlayer::Bind(Playable* playable, DirectorPlayer* output, int port, ScriptingObjectPtr playerData)
{
    if (playable == nullptr)
    {
        ErrorString("The playable you are trying to bind is null.");
        return false;
    }
    if (output == nullptr)
    {
        ErrorString("The player you are trying to bind is null.");
        return false;
    }
    // Port 0 is marked as bound whatever the result.
    Playable::Connect(playable, PlayerBoundOutput(), -1, -1);
    m_Outputs.push_back(output);
    // A negative port picks the playable's last output: one output gives port 0, three give port
    // 2.
    m_Ports.push_back(port < 0 ? playable->GetOutputCount() - 1 : port);
    m_Playables.push_back(playable);
    m_FrameState.frameCounter = 0;
    if (m_PlayerDataHandle != 0)
        scripting_gchandle_free(m_PlayerDataHandle);
    m_PlayerDataHandle = playerData != nullptr ? scripting_gchandle_new(playerData) : 0;

    // The binding walk hashes and classifies; nothing is prepared yet.
    PlayableTraversalVisitor visitor;
    visitor.visitPlaying = true;
    PlayableFrameContext context;
    PlayableGraphTraversal(visitor, context, playable, nullptr, intptr_t(output), uint32_t(m_Ports.back()), 0, 1.0f);
    m_FrameState.callbackFree = visitor.firstVisit;
    m_CallbackFreeAtBinding = visitor.firstVisit;
    m_Hashes.push_back(visitor.hash);
    return true;
}

void GraphPlayer::Start()
{
    m_FrameState.playerData = m_PlayerDataHandle != 0 ? scripting_gchandle_get_target(m_PlayerDataHandle) : nullptr;
    if (m_TimeUpdateMode != kTimeManual)
        GetDirectorManager().RegisterPlayer(this);
    m_Registered = true;
}

// A second call does nothing more: after the first, the handle is 0 and the registered flag is
// false.
void GraphPlayer::Destroy()
{
    m_Destroyed = true;
    if (m_PlayerDataHandle != 0)
        scripting_gchandle_free(m_PlayerDataHandle);
    m_PlayerDataHandle = 0;
    m_FrameState.playerData = nullptr;
    if (m_Registered)
    {
        if (DirectorManager* director = GetDirectorManagerPtr())
            director->QueueDestroyedPlayer(this);
        m_Registered = false;
    }
}

// The delta is added as given; the time scale is only recorded. From 2.0, a delta of 0.5 leaves
// previousTime at 2.0 and currentTime at 2.5. After SetTime(5.0) the same delta gives 5.0 and 5.5,
// so the jump itself does not show as elapsed time.
void GraphPlayer::AdvanceTime(double delta)
{
    m_FrameState.changedFlags = 0;
    const TimeManager* time = static_cast<TimeManager*>(GetManagerPtrFromContext(ManagerContext::kTimeManager));
    m_FrameState.timeScale = time != nullptr ? time->GetTimeScale() : 1.0f;
    ++m_FrameState.frameCounter;
    m_FrameState.previousTime = m_FrameState.currentTime;
    m_FrameState.currentTime += delta;
}

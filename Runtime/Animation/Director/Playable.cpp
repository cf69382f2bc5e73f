/*
 * Builds the playable graph and carries calls along it: a playable keeps its input and output
 * links in a pooled node, and time, play state and forwarded calls recurse from it into its
 * inputs. Links are stored on both ends, so Connect, Disconnect and DetachFromGraph touch the
 * neighbour's node too. An output slot may hold a marker for a bound player instead of a playable,
 * which has to be tested for before the pointer is followed. Link edits, play state changes and
 * weights that cross zero are reported through DirectorManager::NoteGraphChange.
 */
#include "Runtime/Animation/Director/Playable.h"

#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptingMethodInvoker.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingUtility.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace
{
std::atomic<uint64_t> g_NextPlayableSerial{1};

uint64_t PlayableTakeSerial()
{
    // Relaxed order is enough because only uniqueness matters, not ordering against other memory.
    // The first serial is 1, and 0 is not handed out short of wrap-around.
    return g_NextPlayableSerial.fetch_add(1, std::memory_order_relaxed);
}

PlayableNode* PlayableTakeFreshNode()
{
    PlayableNode* node = GetDirectorManager().GetNodePool().Take(0);
    // Every playable starts with one free output port.
    node->outputs[0] = nullptr;
    node->outputCount = 1;
    return node;
}

DirectorFrameData PlayableFrameDataOf(const DirectorFrameState& frame)
{
    DirectorFrameData data;
    data.frameCounter = frame.frameCounter;
    data.currentTime = frame.currentTime;
    data.previousTime = frame.previousTime;
    data.timeScale = frame.timeScale;
    return data;
}
} // namespace

Playable::Playable()
    : m_ManagedObject(nullptr), m_Node(PlayableTakeFreshNode()), m_PlayState(kPlayablePlaying),
      m_ScriptCallbacksIndex(-1), m_GCHandle(0), m_Serial(PlayableTakeSerial())
{
}

Playable::Playable(ScriptingObjectPtr managed)
    : m_ManagedObject(managed), m_Node(PlayableTakeFreshNode()), m_PlayState(kPlayablePlaying),
      m_ScriptCallbacksIndex(-1), m_GCHandle(0), m_Serial(PlayableTakeSerial())
{
    // A null managed object gives the same state as the default constructor: no handle, callbacks
    // index -1, nothing queued.
    if (managed == nullptr)
        return;
    m_GCHandle = scripting_gchandle_new(managed);
    m_ScriptCallbacksIndex = int16_t(GetDirectorManager().GetScriptCallbacksIndex(Scripting::GetObjectClass(managed)));
    GetDirectorManager().QueueCreatedPlayable(this);
}

// Gives back the handle and the node; links that neighbours hold to this playable are not cleared
// here, DetachFromGraph does that.
Playable::~Playable()
{
    if (m_GCHandle != 0)
        scripting_gchandle_free(m_GCHandle);
    if (DirectorManager* director = GetDirectorManagerPtr())
        director->GetNodePool().Return(m_Node);
}

void Playable::ReleaseScriptHandle()
{
    if (m_GCHandle != 0)
        scripting_gchandle_free(m_GCHandle);
    // Zeroing the handle keeps the destructor from freeing it again, and the null object makes the
    // callback methods skip the script even though the callbacks index stays set.
    m_GCHandle = 0;
    m_ManagedObject = nullptr;
}

ScriptingObjectPtr Playable::GetManagedObject(const Playable* playable)
{
    if (playable == nullptr || IsPlayerBoundOutput(playable))
        return nullptr;
    return playable->m_ManagedObject;
}

void Playable::PrefetchForWalk() const
{
    // The node with its first inputs.
    __builtin_prefetch(m_Node);
    __builtin_prefetch(reinterpret_cast<const char*>(m_Node) + 64);
}

// --- Script callbacks -------------------------------------------------------

void Playable::PrepareFrame(const DirectorFrameState& frame)
{
    // A positive index names a callback set; 0 is skipped here and looked up again in
    // ProcessOutputFrame.
    if (m_ScriptCallbacksIndex <= 0 || m_ManagedObject == nullptr)
        return;
    const PlayableScriptCallbacks* callbacks = GetDirectorManager().GetScriptCallbacks(m_ScriptCallbacksIndex);
    if (callbacks == nullptr || !callbacks->prepareFrame.IsValid())
        return;
    DirectorFrameData data = PlayableFrameDataOf(frame);
    ScriptingMethodInvoker call(callbacks->prepareFrame);
    call.SetTarget(m_ManagedObject);
    call.Arguments().AddStruct(&data);
    call.Call();
}

bool Playable::ProcessOutputFrame(uint32_t, const PlayableFrameContext& context, intptr_t, intptr_t last)
{
    // An index of 0 counts as not resolved yet, so the class is looked up again on each call until
    // the lookup returns something else.
    if (m_ScriptCallbacksIndex == 0 && m_ManagedObject != nullptr)
        m_ScriptCallbacksIndex =
            int16_t(GetDirectorManager().GetScriptCallbacksIndex(Scripting::GetObjectClass(m_ManagedObject)));
    if (m_ScriptCallbacksIndex <= 0 || m_ManagedObject == nullptr || context.frameData == nullptr)
        return true;
    const PlayableScriptCallbacks* callbacks = GetDirectorManager().GetScriptCallbacks(m_ScriptCallbacksIndex);
    if (callbacks == nullptr || !callbacks->processFrame.IsValid())
        return true;
    DirectorFrameData data = PlayableFrameDataOf(*static_cast<const DirectorFrameState*>(context.frameData));
    ScriptingMethodInvoker call(callbacks->processFrame);
    call.SetTarget(m_ManagedObject);
    call.Arguments().AddStruct(&data);
    // The last argument travels as an integer but is a managed object pointer, handed to the
    // script after the frame data.
    call.Arguments().AddObject(reinterpret_cast<ScriptingObjectPtr>(last));
    call.Call();
    return true;
}

// The script is called first and the inputs follow. A playable with a positive callbacks index
// whose class has no onSetTime returns early, so the time does not reach its inputs; one without a
// positive index just passes the time on.
void Playable::SetTime(double time)
{
    if (m_ScriptCallbacksIndex > 0 && m_ManagedObject != nullptr)
    {
        const PlayableScriptCallbacks* callbacks = GetDirectorManager().GetScriptCallbacks(m_ScriptCallbacksIndex);
        if (callbacks == nullptr || !callbacks->onSetTime.IsValid())
            return;
        ScriptingMethodInvoker call(callbacks->onSetTime);
        call.SetTarget(m_ManagedObject);
        call.Arguments().AddFloat(float(time));
        call.Call();
    }
    for (const Input* input = InputsBegin(); input != InputsEnd(); ++input)
        if (input->playable != nullptr && !IsPlayerBoundOutput(input->playable))
            input->playable->SetTime(time);
}

void Playable::SetPlayState(int state)
{
    // Setting the same state again reports no graph change, yet the callback and the inputs still
    // get it.
    if (state != m_PlayState)
        DirectorManager::NoteGraphChange();
    m_PlayState = state;
    if (m_ScriptCallbacksIndex > 0 && m_ManagedObject != nullptr)
    {
        const PlayableScriptCallbacks* callbacks = GetDirectorManager().GetScriptCallbacks(m_ScriptCallbacksIndex);
        if (callbacks == nullptr || !callbacks->onSetPlayState.IsValid())
            return;
        ScriptingMethodInvoker call(callbacks->onSetPlayState);
        call.SetTarget(m_ManagedObject);
        call.Arguments().AddEnum(state);
        call.Call();
    }
    for (const Input* input = InputsBegin(); input != InputsEnd(); ++input)
        if (input->playable != nullptr && !IsPlayerBoundOutput(input->playable))
            input->playable->SetPlayState(state);
}

// Does nothing with the two pointers itself; a playable with no inputs ends the recursion.
void Playable::ForwardToInputs(void* first, void* second)
{
    for (const Input* input = InputsBegin(); input != InputsEnd(); ++input)
        if (input->playable != nullptr && !IsPlayerBoundOutput(input->playable))
            input->playable->ForwardToInputs(first, second);
}

// --- Connections ------------------------------------------------------------

void Playable::GrowNode()
{
    // Pointers into the old arrays must not be used after this call, so callers read m_Node again,
    // as SetInputConnection does.
    PlayableNode* old = m_Node;
    if (old->sizeClass + 1 < PlayableNodePool::kSizeClassCount)
    {
        PlayableNode* node = GetDirectorManager().GetNodePool().Take(old->sizeClass + 1);
        std::memcpy(node->inputs, old->inputs, old->inputCount * sizeof(PlayableInput));
        std::memcpy(node->outputs, old->outputs, old->outputCount * sizeof(Playable*));
        node->inputCount = old->inputCount;
        node->outputCount = old->outputCount;
        m_Node = node;
        GetDirectorManager().GetNodePool().Return(old);
        return;
    }
    // The largest class doubles its arrays in place.
    const uint32_t capacity = old->inputCapacity * 2;
    PlayableInput* inputs = static_cast<PlayableInput*>(QUELT_MALLOC(kMemDirector, capacity * sizeof(PlayableInput)));
    Playable** outputs = static_cast<Playable**>(QUELT_MALLOC(kMemDirector, capacity * sizeof(Playable*)));
    std::memcpy(inputs, old->inputs, old->inputCount * sizeof(PlayableInput));
    std::memcpy(outputs, old->outputs, old->outputCount * sizeof(Playable*));
    // The grown flag says the current arrays came from QUELT_MALLOC, so the first doubling leaves
    // the old ones alone and later ones free them.
    if (old->grown)
    {
        QUELT_FREE(kMemDirector, old->inputs);
        QUELT_FREE(kMemDirector, old->outputs);
    }
    old->inputs = inputs;
    old->outputs = outputs;
    // Both arrays take twice the input capacity: 64 inputs would become room for 128 inputs and
    // 128 outputs.
    old->inputCapacity = old->outputCapacity = capacity;
    old->grown = true;
}

bool Playable::SetInputConnection(Playable* source, int index)
{
    // An index of -1 appends with weight 1: with three inputs it fills slot 3 and the count
    // becomes 4. Any other index must name an existing slot, so 3 would have been refused.
    if (index == -1)
    {
        if (m_Node->inputCount == m_Node->inputCapacity)
            GrowNode();
        m_Node->inputs[m_Node->inputCount++] = PlayableInput{source, 1.0f};
        DirectorManager::NoteGraphChange();
        return true;
    }
    if (index < 0 || uint32_t(index) >= m_Node->inputCount)
        return false;
    if (IsPlayerBoundOutput(m_Node->inputs[index].playable))
        return false;
    // Only the source changes; the slot keeps its weight.
    m_Node->inputs[index].playable = source;
    DirectorManager::NoteGraphChange();
    return true;
}

bool Playable::SetOutputConnection(Playable* target, int index)
{
    if (index == -1)
        index = 0;
    if (index < -1 || uint32_t(index) >= m_Node->outputCount)
    {
        ErrorString("attempting to explicitely set an output connection to a non-existing port");
        return false;
    }
    Playable*& slot = m_Node->outputs[index];
    // A free slot or one marked as bound may be overwritten; one that holds a playable must be
    // disconnected first, even when the new target is null.
    if (slot != nullptr && !IsPlayerBoundOutput(slot))
    {
        char message[160];
        std::snprintf(message, sizeof(message),
                      "Cannot connect output %d, it is already connected, the tree topology will be invalid. "
                      "Disconnect it first",
                      index);
        ErrorString(message);
        return false;
    }
    slot = target;
    DirectorManager::NoteGraphChange();
    return true;
}

bool Playable::Connect(Playable* source, Playable* target, int sourceOutputPort, int targetInputPort)
{
    // A null or marked target has no inputs to fill, so only the source's port is set; this is how
    // GraphPlayer::Bind marks its root.
    if (target != nullptr && !IsPlayerBoundOutput(target))
        if (!target->SetInputConnection(source, targetInputPort))
            return false;
    if (source != nullptr)
        if (!source->SetOutputConnection(target, sourceOutputPort))
            return false;
    return true;
}

void Playable::Disconnect(int index)
{
    if (index < 0 || uint32_t(index) >= m_Node->inputCount)
    {
        char message[64];
        std::snprintf(message, sizeof(message), "Attempt to disconnect invalid input (%d)", index);
        ErrorString(message);
        return;
    }
    Playable*& source = m_Node->inputs[index].playable;
    if (source != nullptr && !IsPlayerBoundOutput(source) && source->m_Node->outputCount > 0)
        source->m_Node->outputs[0] = nullptr;
    // The slot stays in place, empty and with its weight, so the other inputs keep their indices
    // and inputCount does not shrink.
    source = nullptr;
    DirectorManager::NoteGraphChange();
}

void Playable::ClearInputs()
{
    for (uint32_t i = 0; i < m_Node->inputCount; ++i)
        Disconnect(int(i));
    // The output ports and what they are bound to survive: a bound or
    // connected playable stays so (a fresh node keeps port 0 usable).
    PlayableNode* old = m_Node;
    PlayableNode* node = GetDirectorManager().GetNodePool().Take(0);
    const uint32_t outputs = old->outputCount < node->outputCapacity ? old->outputCount : node->outputCapacity;
    std::memcpy(node->outputs, old->outputs, outputs * sizeof(Playable*));
    node->outputCount = outputs;
    m_Node = node;
    GetDirectorManager().GetNodePool().Return(old);
    DirectorManager::NoteGraphChange();
}

bool Playable::DetachFromGraph()
{
    for (uint32_t i = 0; i < m_Node->inputCount; ++i)
    {
        Playable* source = m_Node->inputs[i].playable;
        if (source == nullptr || IsPlayerBoundOutput(source))
            continue;
        // Every port of the source is searched, since this playable may not sit on port 0.
        for (uint32_t o = 0; o < source->m_Node->outputCount; ++o)
            if (source->m_Node->outputs[o] == this)
                source->m_Node->outputs[o] = nullptr;
        m_Node->inputs[i].playable = nullptr;
    }
    // Becomes true when at least one output was marked as bound to a player. The marker is wiped
    // too, so a second call in a row returns false.
    bool bound = false;
    for (uint32_t o = 0; o < m_Node->outputCount; ++o)
    {
        Playable* target = m_Node->outputs[o];
        if (IsPlayerBoundOutput(target))
            bound = true;
        else if (target != nullptr)
            for (uint32_t i = 0; i < target->m_Node->inputCount; ++i)
                if (target->m_Node->inputs[i].playable == this)
                    target->m_Node->inputs[i].playable = nullptr;
        m_Node->outputs[o] = nullptr;
    }
    DirectorManager::NoteGraphChange();
    return bound;
}

void Playable::AddInput(Playable* playable, float weight)
{
    if (SetInputConnection(playable, -1))
        m_Node->inputs[m_Node->inputCount - 1].weight = weight;
}

void Playable::SetInputWeight(int index, float weight)
{
    // Written as a negated comparison so that NaN is refused along with negative weights.
    if (index < 0 || uint32_t(index) >= m_Node->inputCount || !(weight >= 0.0f))
        return;
    // Only a change between zero and positive is reported: 0.0 to 0.5 is, 0.3 to 0.7 is not.
    const bool reachChanges = (m_Node->inputs[index].weight > 0.0f) != (weight > 0.0f);
    m_Node->inputs[index].weight = weight;
    if (reachChanges)
        DirectorManager::NoteGraphChange();
}

float Playable::GetInputWeight(int index) const
{
    if (index < 0 || uint32_t(index) >= m_Node->inputCount)
        return -1.0f;
    return m_Node->inputs[index].weight;
}

Playable* Playable::GetInputSource(int index) const
{
    if (index < 0 || uint32_t(index) >= m_Node->inputCount)
        return nullptr;
    return m_Node->inputs[index].playable;
}

Playable* Playable::GetOutputTarget(int index) const
{
    if (index < 0 || uint32_t(index) >= m_Node->outputCount)
        return nullptr;
    // May be the bound-player marker rather than a playable, so test it with IsPlayerBoundOutput
    // before following it.
    return m_Node->outputs[index];
}

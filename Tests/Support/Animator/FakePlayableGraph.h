/*
 * Builds a tree of nodes owned by the graph and lets the code under test change it through the
 * allocator and sink interfaces. Node operations pass through Touch, which counts down to an
 * optional destruction and turns calls away once the graph is gone. Pointers handed in are then
 * looked up by Own, and what was done goes to the log or, when turned down, to the refusals. Links
 * run both ways, from a parent's inputs to the child and from the child's m_Output back, so
 * connecting, disconnecting and freeing must change both ends.
 */
#pragma once
// A stand-in for the animation playables under a state machine: mixers,
// clip playables and pose snapshots that only hold inputs, weights and the
// fields the evaluation writes, a record of every connect, disconnect and
// release, and a liveness sink that can destroy the whole graph in the
// middle of a step (every node is then freed, so that a later touch shows
// under AddressSanitizer). Header only; one graph per test.

#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animator/StateMachine/StatePlayables.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace animator::testing
{

class FakePlayableGraph;

class FakePlayable final : public StatePlayable
{
public:
    enum Kind
    {
        kMixer,
        kClip,
        kSnapshot
    };
    struct Input
    {
        FakePlayable* playable = nullptr;
        float weight = 0.0f;
    };

    FakePlayable(Kind kind, int32_t id, AnimationClip* clip) : m_Kind(kind), m_ID(id), m_Clip(clip) {}

    int32_t GetInputCount() const override { return int32_t(m_Inputs.size()); }
    StatePlayable* GetInput(int32_t index) const override
    {
        return index >= 0 && index < GetInputCount() ? m_Inputs[size_t(index)].playable : nullptr;
    }
    // A port out of range gives -1, which SetInputWeight never stores, so a test can tell a
    // missing port from an input at weight 0.
    float GetInputWeight(int32_t index) const override
    {
        return index >= 0 && index < GetInputCount() ? m_Inputs[size_t(index)].weight : -1.0f;
    }
    void SetInputWeight(int32_t index, float weight) override
    {
        // Bad ports and negative weights are dropped without a refusal, and the old weight stays.
        if (index >= 0 && index < GetInputCount() && !(weight < 0.0f))
            m_Inputs[size_t(index)].weight = weight;
    }
    void SetPlayState(int32_t state) override
    {
        m_PlayState = state;
        // Goes down the whole subtree; empty slots are skipped.
        for (Input& input : m_Inputs)
            if (input.playable)
                input.playable->SetPlayState(state);
    }
    AnimationClip* GetClip() const override { return m_Clip; }
    // Each node carries m_Data, but only clips hand it out, so callers can tell a clip by a
    // non-null result.
    StateClipPlayableData* GetClipData() override { return m_Kind == kClip ? &m_Data : nullptr; }

    // "mixer", "clip:Walk", "clip:-" (a placeholder), "snapshot"; with the
    // node's number after the kind when asked ("mixer3").
    std::string Name(bool withID = false) const
    {
        const std::string id = withID ? std::to_string(m_ID) : std::string();
        if (m_Kind == kMixer)
            return "mixer" + id;
        if (m_Kind == kSnapshot)
            return "snapshot" + id;
        return "clip" + id + ":" + (m_Clip ? m_Clip->GetName() : "-");
    }

    Kind m_Kind;
    int32_t m_ID;
    AnimationClip* m_Clip;
    StateClipPlayableData m_Data;
    std::vector<Input> m_Inputs;
    // The one parent, or null for a root. Not owning: the graph's m_Nodes owns parent and child
    // alike.
    FakePlayable* m_Output = nullptr;
    int32_t m_PlayState = 1;
    bool m_CapturePending = false;
};

class FakePlayableGraph final : public StatePlayableAllocator, public ControllerLivenessSink
{
public:
    struct Message
    {
        uint32_t fullPathID;
        int32_t layer;
        int32_t mask;
    };

    // Does not go through Touch, so a test can build its root mixer without using up a step of
    // DestroyAtOperation.
    FakePlayable* NewMixer() { return Add(FakePlayable::kMixer, nullptr); }

    // Null when the graph is already gone, and also when this very call is the one that destroys
    // it.
    StatePlayable* CreateMixerPlayable() override { return Touch() ? Add(FakePlayable::kMixer, nullptr) : nullptr; }
    StatePlayable* CreateClipPlayable(AnimationClip* clip) override
    {
        return Touch() ? Add(FakePlayable::kClip, clip) : nullptr;
    }
    StatePlayable* CreateSnapshotPlayable() override
    {
        if (!Touch())
            return nullptr;
        FakePlayable* p = Add(FakePlayable::kSnapshot, nullptr);
        // Set for new snapshots only; the other kinds keep the default false.
        p->m_CapturePending = true;
        return p;
    }
    bool ConnectPlayables(StatePlayable* source, StatePlayable* destination, int32_t sourcePort,
                          int32_t destinationPort) override
    {
        if (!Touch())
            return false;
        FakePlayable* s = Own(source);
        FakePlayable* d = Own(destination);
        // A node with an output is refused, which keeps the graph a tree: Free would otherwise
        // reach a shared child twice. Own has already turned foreign, freed and null pointers into
        // null.
        if (!s || !d || s->m_Output || sourcePort > 0)
            return Refuse("connect");
        if (destinationPort < 0)
        {
            // A negative port appends an input: on a mixer with two inputs, -1 becomes port 2. The
            // new slot is empty, so the check below lets it through.
            destinationPort = d->GetInputCount();
            d->m_Inputs.push_back({});
        }
        if (destinationPort >= d->GetInputCount() || d->m_Inputs[size_t(destinationPort)].playable)
            return Refuse("connect");
        d->m_Inputs[size_t(destinationPort)].playable = s;
        s->m_Output = d;
        Record("connect " + s->Name() + " -> " + d->Name() + "[" + std::to_string(destinationPort) + "]");
        return true;
    }
    void DisconnectPlayableInput(StatePlayable* playable, int32_t input) override
    {
        if (!Touch())
            return;
        FakePlayable* p = Own(playable);
        if (!p || input < 0 || input >= p->GetInputCount())
        {
            Refuse("disconnect");
            return;
        }
        // A reference to the slot itself, so that setting it to null at the end empties the input.
        // The slot and its weight stay, and later ports keep their numbers.
        FakePlayable*& source = p->m_Inputs[size_t(input)].playable;
        // Logged before the link is cut, while the source's name can still be reached. An input
        // that is already empty is logged too, without a name in brackets.
        Record("disconnect " + p->Name() + "[" + std::to_string(input) + "]" +
               (source ? " (" + source->Name() + ")" : ""));
        if (source)
            source->m_Output = nullptr;
        source = nullptr;
    }
    void ReleasePlayableSubtree(StatePlayable* playable) override
    {
        if (!Touch())
            return;
        FakePlayable* p = Own(playable);
        if (!p)
        {
            Refuse("release");
            return;
        }
        // The name has to be read before Free deletes the node. One line stands for the whole
        // subtree.
        Record("release " + p->Name());
        Free(p);
    }

    bool IsValid() const override { return !m_Destroyed; }
    bool WantsStateMachineMessages() const override { return m_WantsMessages; }
    void SendStateMachineMessage(uint32_t fullPathID, int32_t layerIndex, int32_t mask) override
    {
        // Counted here rather than by Touch, so a message does not advance the destroy countdown.
        if (m_Destroyed)
        {
            ++m_TouchedAfterDestroy;
            return;
        }
        // Stored before the graph may go, so the message that caused the destruction can still be
        // checked.
        m_Messages.push_back({fullPathID, layerIndex, mask});
        if (m_DestroyOnMessage)
            Destroy();
    }

    // Frees every node, as a behaviour destroying the graph would.
    void Destroy()
    {
        // Only the nodes go; the log, messages, refusals and counters stay readable. Node pointers
        // the caller still holds dangle from here on.
        m_Destroyed = true;
        m_Nodes.clear();
    }
    // The graph destroys itself at the n-th (from 1) node operation from now.
    void DestroyAtOperation(int n) { m_DestroyCountdown = n; }

    // "mixer[clip:Idle 1, clip:Walk 0]"; nested for mixers below.
    std::string Describe(const StatePlayable* playable) const
    {
        // The cast is unchecked and Own is not asked, so pass only a live FakePlayable.
        const FakePlayable* p = static_cast<const FakePlayable*>(playable);
        std::string text = p->Name();
        if (p->m_Inputs.empty())
            return text;
        text += "[";
        for (size_t i = 0; i < p->m_Inputs.size(); ++i)
        {
            if (i)
                text += ", ";
            const FakePlayable::Input& in = p->m_Inputs[i];
            char weight[32];
            // Four significant digits: 1 prints as " 1" and a third as " 0.3333".
            std::snprintf(weight, sizeof(weight), " %.4g", in.weight);
            text += (in.playable ? Describe(in.playable) : std::string("empty")) + weight;
        }
        return text + "]";
    }
    // Operations recorded since the last call.
    std::vector<std::string> TakeLog()
    {
        std::vector<std::string> log;
        log.swap(m_Log);
        return log;
    }
    size_t NodeCount() const { return m_Nodes.size(); }

    bool m_WantsMessages = true;
    bool m_DestroyOnMessage = false;
    std::vector<Message> m_Messages;
    // The names of operations turned down for bad arguments, in order; calls on a destroyed graph
    // are counted below instead.
    std::vector<std::string> m_Refusals;
    int m_TouchedAfterDestroy = 0;

private:
    FakePlayable* Add(FakePlayable::Kind kind, AnimationClip* clip)
    {
        // Numbers start at 1 and are not reused after a release. Nodes are held by pointer, so
        // their addresses stay put when the vector grows, which the raw links between nodes rely
        // on.
        m_Nodes.push_back(std::make_unique<FakePlayable>(kind, ++m_NextID, clip));
        return m_Nodes.back().get();
    }
    // Counts the operation; false (nothing done) once the graph is gone.
    bool Touch()
    {
        if (m_Destroyed)
        {
            ++m_TouchedAfterDestroy;
            return false;
        }
        // With n = 3 two operations go through and the third destroys the graph without being
        // done. That third one is not counted as a touch after destruction, since the graph was
        // alive when it came. Zero means no destruction is planned.
        if (m_DestroyCountdown > 0 && --m_DestroyCountdown == 0)
        {
            Destroy();
            return false;
        }
        return true;
    }
    FakePlayable* Own(StatePlayable* playable)
    {
        // Compares addresses without reading through the pointer, so a node released earlier ends
        // as a refusal and not as a read of freed memory.
        for (const std::unique_ptr<FakePlayable>& n : m_Nodes)
            if (n.get() == playable)
                return n.get();
        return nullptr;
    }
    bool Refuse(const char* what)
    {
        // Returns false so that a bool operation can log and fail in one statement.
        m_Refusals.push_back(what);
        return false;
    }
    void Record(const std::string& line) { m_Log.push_back(line); }
    // Inputs before their owner, then the node.
    void Free(FakePlayable* p)
    {
        // Each child clears its slot in this list through its m_Output while the loop runs. Slots
        // are emptied, not erased, so the loop stays valid.
        for (FakePlayable::Input& in : p->m_Inputs)
            if (in.playable)
                Free(in.playable);
        if (p->m_Output)
            for (FakePlayable::Input& in : p->m_Output->m_Inputs)
                if (in.playable == p)
                    in.playable = nullptr;
        // Searched only now, because freeing the children has erased entries and moved the
        // positions.
        for (size_t i = 0; i < m_Nodes.size(); ++i)
            if (m_Nodes[i].get() == p)
            {
                m_Nodes.erase(m_Nodes.begin() + std::ptrdiff_t(i));
                break;
            }
    }

    std::vector<std::unique_ptr<FakePlayable>> m_Nodes;
    std::vector<std::string> m_Log;
    int32_t m_NextID = 0;
    int m_DestroyCountdown = 0;
    bool m_Destroyed = false;
};
} // namespace animator::testing

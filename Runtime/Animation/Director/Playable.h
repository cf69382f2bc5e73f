#pragma once
// The playables of a director graph as the per-frame walk sees them: each
// playable has weighted inputs and a frame-processing operation. Graphs are
// built and walked on one thread at a time (the director's job).

#include <cstddef>
#include <cstdint>
#include <vector>

class Object;

// What one walk hands every playable it processes: the frame's data and the
// output object of the walk.
struct PlayableFrameContext
{
    const void* frameData = nullptr;
    Object* output = nullptr;
};

class Playable
{
public:
    struct Input
    {
        Playable* playable = nullptr;
        float weight = 0.0f;
    };

    virtual ~Playable() {}

    // The frame-processing operation; the base runs nothing and continues.
    virtual bool ProcessOutputFrame(uint32_t value, const PlayableFrameContext& context, intptr_t first,
                                    intptr_t last);
    // Asked while a walk is on its first visit: false stops asking.
    virtual bool ContinueFirstVisit() { return false; }

    void AddInput(Playable* playable, float weight) { m_Inputs.push_back(Input{playable, weight}); }
    void SetInputWeight(size_t index, float weight) { m_Inputs[index].weight = weight; }
    const std::vector<Input>& GetInputs() const { return m_Inputs; }

private:
    std::vector<Input> m_Inputs;
};

#pragma once
// How the legacy networking reads and writes the states of an Animation
// without depending on this module: the operations of the published
// IAnimationStateNetworkProvider object. It exists while the Animation class
// is initialised. Main thread only.

#include "Runtime/Objects/ModuleInterfaces.h"

class Animation;

// One state as the network carries it, in the component's state order.
struct AnimationStateRecord
{
    bool enabled;
    float weight;
    float time;
};

class AnimationStateNetwork : public IAnimationStateNetworkProvider
{
public:
    // Builds the states first.
    virtual int GetAnimationStateCount(Animation& animation);
    // Reads at most the component's state count of records; returns how
    // many were written.
    virtual int GetAnimationStates(Animation& animation, AnimationStateRecord* records, int count);
    // Records come from peers: the count is clamped to the component's
    // states and a record with a non-finite weight or time is skipped with a
    // warning. Returns how many were applied.
    virtual int SetAnimationStates(Animation& animation, const AnimationStateRecord* records, int count);
};

// The published object as this module's type; null while the class is not
// initialised.
AnimationStateNetwork* GetAnimationStateNetwork();
void CreateAnimationStateNetwork();
void DestroyAnimationStateNetwork();

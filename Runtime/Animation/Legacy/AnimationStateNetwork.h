#pragma once
// How the legacy networking reads and writes the states of an Animation
// without depending on this module: the published
// IAnimationStateNetworkProvider object. It exists while the Animation class
// is initialised. Main thread only.

#include "Runtime/Objects/ModuleInterfaces.h"

class AnimationStateNetwork : public IAnimationStateNetworkProvider
{
public:
    int GetAnimationStateCount(Animation& animation) override;
    int GetAnimationStates(Animation& animation, AnimationStateRecord* records, int count) override;
    int SetAnimationStates(Animation& animation, const AnimationStateRecord* records, int count) override;
};

// The published object as this module's type; null while the class is not
// initialised.
AnimationStateNetwork* GetAnimationStateNetwork();
void CreateAnimationStateNetwork();
void DestroyAnimationStateNetwork();

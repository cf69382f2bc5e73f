#include "Runtime/Animation/Legacy/AnimationStateNetwork.h"

#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"

#include <algorithm>
#include <cmath>

int AnimationStateNetwork::GetAnimationStateCount(Animation& animation)
{
    return animation.GetStateCount();
}

int AnimationStateNetwork::GetAnimationStates(Animation& animation, AnimationStateRecord* records, int count)
{
    const int n = std::clamp(count, 0, animation.GetStateCount());
    for (int i = 0; i < n; ++i)
    {
        AnimationState& state = *animation.GetStateAtIndex(i);
        records[i].enabled = state.GetEnabled();
        records[i].weight = state.GetWeight();
        records[i].time = float(state.GetTime());
    }
    return n;
}

int AnimationStateNetwork::SetAnimationStates(Animation& animation, const AnimationStateRecord* records, int count)
{
    const int states = animation.GetStateCount();
    if (count > states)
        DebugStringToFile(
            Format("Received %d animation states for an Animation with %d; the rest are ignored.", count, states)
                .c_str(),
            0, __FILE__, __LINE__, kLogModeWarning, animation.GetInstanceID());
    const int n = std::clamp(count, 0, states);
    int applied = 0;
    for (int i = 0; i < n; ++i)
    {
        const AnimationStateRecord& record = records[i];
        if (!std::isfinite(record.weight) || !std::isfinite(record.time))
        {
            DebugStringToFile(
                Format("Received animation state %d with a non-finite weight or time; it is ignored.", i).c_str(), 0,
                __FILE__, __LINE__, kLogModeWarning, animation.GetInstanceID());
            continue;
        }
        AnimationState& state = *animation.GetStateAtIndex(i);
        state.SetEnabled(record.enabled);
        state.SetWeight(record.weight);
        state.SetTime(record.time);
        ++applied;
    }
    return applied;
}

namespace
{
AnimationStateNetwork* gNetwork = nullptr;
}

AnimationStateNetwork* GetAnimationStateNetwork()
{
    return gNetwork;
}

void CreateAnimationStateNetwork()
{
    if (gNetwork == nullptr)
        gNetwork = new AnimationStateNetwork();
    SetIAnimationStateNetworkProvider(gNetwork);
}

void DestroyAnimationStateNetwork()
{
    if (GetIAnimationStateNetworkProvider() == gNetwork)
        SetIAnimationStateNetworkProvider(nullptr);
    delete gNetwork;
    gNetwork = nullptr;
}

#pragma once
// What the sources and the listener share: the game object's place, the
// step's inverse delta time, the automatic velocity mode and the filter
// units of a game object in component order. Main thread.

#include "Compat/AudioKit/AudioKit.h"
#include "Runtime/Core/Math/Vector3f.h"

#include <vector>

namespace Quelt
{
class GameObject;
}

// The world position of the game object's transform (0 without one).
Vector3f AudioWorldPosition(const Quelt::GameObject* gameObject);
// The time manager's inverse delta time of the current step (0 without one).
float AudioInverseDeltaTime();
// 1 (fixed) when the object or an ancestor has a rigid body, else 2.
int AutomaticVelocityUpdateMode(const Quelt::GameObject* gameObject);

struct AudioFilterUnit
{
    AudioKit::DSP* dsp;
    bool script;
    void* scriptFilter; // the AudioCustomFilter of a script unit
};
// One unit per filter component of the object, in component order: the
// built-in filters' (made when missing), the script filters' (made when
// missing only when asked).
void CollectAudioFilterUnits(const Quelt::GameObject* gameObject, bool createScriptUnits,
                             std::vector<AudioFilterUnit>& units);

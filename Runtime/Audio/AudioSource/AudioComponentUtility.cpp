/*
 * Answers the questions that sources and the listener ask about a game object and the current time
 * step. Each function copes with a null game object or a missing manager by returning a neutral
 * value, so callers needn't check first.
 */
#include "Runtime/Audio/AudioSource/AudioComponentUtility.h"

#include "Runtime/Audio/Filters/AudioFilter.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/TimeManager.h"

Vector3f AudioWorldPosition(const Quelt::GameObject* gameObject)
{
    if (gameObject == nullptr)
        return Vector3f(0, 0, 0);
    const Transform* transform = gameObject->QueryComponent<Transform>();
    return transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
}

// The type is checked before the cast. Without a time manager the factor 0 turns every velocity
// computed from it into 0.
float AudioInverseDeltaTime()
{
    Object* object = GetManagerPtrFromContext(ManagerContext::kTimeManager);
    if (object == nullptr || !object->IsDerivedFrom(ClassID(TimeManager)))
        return 0.0f;
    return static_cast<TimeManager*>(object)->GetActiveTrack().inverseDeltaTime;
}

// Walks from the object's own transform up through its parents and stops at the first rigid body.
// A transform without a game object is skipped, and the walk goes on with its parent.
int AutomaticVelocityUpdateMode(const Quelt::GameObject* gameObject)
{
    if (gameObject == nullptr)
        return 2;
    const Transform* transform = gameObject->QueryComponent<Transform>();
    for (const Transform* t = transform; t != nullptr; t = t->GetParent())
    {
        const Quelt::GameObject* go = t->GetGameObjectPtr();
        if (go == nullptr)
            continue;
        for (int i = 0; i < go->GetComponentCount(); ++i)
            if (go->GetComponentClassIDAtIndex(i) == ClassID(Rigidbody))
                return 1;
    }
    return 2;
}

// Clears the list first, so a null object gives an empty one. Components without a unit add no
// entry.
void CollectAudioFilterUnits(const Quelt::GameObject* gameObject, bool createScriptUnits,
                             std::vector<AudioFilterUnit>& units)
{
    units.clear();
    if (gameObject == nullptr)
        return;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Quelt::Component* component = gameObject->GetComponentPtrAtIndex(i);
        if (component == nullptr)
            continue;
        if (component->IsDerivedFrom(ClassID(AudioFilter)))
        {
            if (AudioKit::DSP* dsp = static_cast<AudioFilter*>(component)->GetOrCreateDSP())
                units.push_back({dsp, false, nullptr});
        }
        else if (component->IsDerivedFrom(ClassID(MonoBehaviour)))
        {
            MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(component);
            // With createScriptUnits false a script that has no unit yet is left alone, which lets
            // Stop() detach units without making new ones.
            void* dsp = createScriptUnits ? behaviour->GetOrCreateAudioFilterDSP() : behaviour->GetAudioFilterDSP();
            if (dsp == nullptr)
                continue;
            void* record = nullptr;
            static_cast<AudioKit::DSP*>(dsp)->getUserData(&record);
            units.push_back({static_cast<AudioKit::DSP*>(dsp), true, record});
        }
    }
}

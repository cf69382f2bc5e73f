/*
 * Feeds the listener's position, velocity and orientation to the audio manager and hooks the game
 * object's filters into the manager's effect group. AddToManager lists the component, attaches the
 * filters and sends a first update; after that either the frame or the fixed update drives
 * DoUpdate, depending on the velocity mode. m_LastPosition links one update to the next, and
 * m_Listed tells whether the manager holds the listener. The device callback at the end works
 * apart from any listener and talks to the manager directly.
 */
#include "Runtime/Audio/AudioListener/AudioListener.h"

#include "Runtime/Audio/AudioKitCheck.h"
#include "Runtime/Audio/AudioSource/AudioComponentUtility.h"
#include "Runtime/Audio/Filters/AudioCustomFilter.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <cmath>
#include <string>

QUELT_IMPLEMENT_OBJECT_SERIALIZE(AudioListener)

namespace
{
const char* const kSharedFilterWarning =
    "GameObject has both an AudioSource and an AudioListener attached. While built-in filters like lowpass are "
    "instantiated separately, the custom script DSP filter components may only be used by either the AudioSource "
    "or AudioListener at a time. In this case it was attached to the AudioListener first, so it remains connected "
    "to this.";

AudioKit::Vector ToKit(const Vector3f& v)
{
    return AudioKit::Vector{v.x, v.y, v.z};
}

// Lengths under 1e-5 give a zero vector, which avoids dividing by zero or by a value close to it.
Vector3f NormalisedOrZero(const Vector3f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length < 1e-5f ? Vector3f(0, 0, 0) : v * (1.0f / length);
}
} // namespace

AudioListener::AudioListener(MemLabelIdentifier label, ObjectCreationMode mode) : AudioBehaviour(label, mode)
{
    m_ListenerMatrix.SetIdentity();
}

AudioListener::~AudioListener() {}

void AudioListener::InitializeClass()
{
    // A filter added while the listener is listed is hooked up at once; an unlisted listener gets
    // its filters in AddToManager.
    Quelt::GameObject::RegisterMessageHandler(
        ClassID(AudioListener), kDidAddComponent,
        [](Object* receiver, int, MessageData&)
        {
            AudioListener* listener = static_cast<AudioListener*>(receiver);
            if (listener->m_Listed)
                listener->ApplyFilters();
        },
        ClassID(Component));
}

void AudioListener::MainThreadCleanup()
{
    // The manager's entry must go before the component does.
    if (m_Listed)
        RemoveFromManager();
    AudioBehaviour::MainThreadCleanup();
}

void AudioListener::AddToManager()
{
    // Set before DoUpdate, so the first velocity is not measured from a stale position.
    m_LastPosition = AudioWorldPosition(GetGameObjectPtr());
    if (AudioManager* manager = GetAudioManagerPtr())
    {
        manager->AddListener(*this);
        m_Listed = true;
    }
    ApplyFilters();
    DoUpdate();
}

void AudioListener::RemoveFromManager()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveListener(*this);
    m_Listed = false;
}

// Mode 0 is resolved once and the result kept: 2 updates per frame, 1 per fixed step. Only one of
// the two update methods then moves m_LastPosition.
void AudioListener::ResolveVelocityMode()
{
    if (m_VelocityUpdateMode == 0)
        m_VelocityUpdateMode = AutomaticVelocityUpdateMode(GetGameObjectPtr());
}

void AudioListener::AudioUpdate()
{
    ResolveVelocityMode();
    if (m_VelocityUpdateMode == 2)
        DoUpdate();
}

void AudioListener::AudioFixedUpdate()
{
    ResolveVelocityMode();
    if (m_VelocityUpdateMode == 1)
        DoUpdate();
}

void AudioListener::DoUpdate()
{
    const Quelt::GameObject* go = GetGameObjectPtr();
    const Transform* transform = go != nullptr ? go->QueryComponent<Transform>() : nullptr;
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
    if (transform != nullptr)
        m_ListenerMatrix = transform->GetWorldToLocalMatrix();
    // Distance since the last update times the inverse time step: 0.5 units at an inverse of 50
    // gives 25 units per second.
    const Vector3f velocity = (position - m_LastPosition) * AudioInverseDeltaTime();
    const Vector3f forward =
        NormalisedOrZero(transform != nullptr ? transform->TransformDirection(Vector3f(0, 0, 1)) : Vector3f(0, 0, 1));
    const Vector3f up =
        NormalisedOrZero(transform != nullptr ? transform->TransformDirection(Vector3f(0, 1, 0)) : Vector3f(0, 1, 0));
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->SetListenerAttributes(ToKit(position), ToKit(velocity), ToKit(up), ToKit(forward));
    // Stored even without a manager, so a later update does not see the whole gap as one jump.
    m_LastPosition = position;
}

void AudioListener::ApplyFilters()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->GetChannelGroup_FX_IgnoreVolume() == nullptr)
        return;
    std::vector<AudioFilterUnit> units;
    CollectAudioFilterUnits(GetGameObjectPtr(), true, units);
    for (const AudioFilterUnit& unit : units)
    {
        if (unit.script && unit.scriptFilter != nullptr)
        {
            AudioCustomFilter* filter = static_cast<AudioCustomFilter*>(unit.scriptFilter);
            // A script filter already claimed by a source stays there; it is skipped with a
            // warning and the remaining units still go on.
            if (filter->m_PlayingSource != nullptr)
            {
                WarningStringObject(kSharedFilterWarning, GetInstanceID());
                continue;
            }
            filter->m_Listener = this;
        }
        // Each unit is taken out of wherever it is before being added, so repeated calls do not
        // hook it in twice.
        AUDIO_KIT_CHECK(unit.dsp->remove(), "dsp->remove()");
        AUDIO_KIT_CHECK(manager->GetChannelGroup_FX_IgnoreVolume()->addDSP(unit.dsp),
                        "GetAudioManager().GetChannelGroup_FX_IgnoreVolume()->addDSP(dsp, 0)");
    }
}

void AudioListener::Cleanup()
{
    const Quelt::GameObject* go = GetGameObjectPtr();
    if (go == nullptr)
        return;
    for (int i = 0; i < go->GetComponentCount(); ++i)
    {
        Quelt::Component* component = go->GetComponentPtrAtIndex(i);
        if (component != nullptr && component->IsDerivedFrom(ClassID(AudioFilter)))
            static_cast<AudioFilter*>(component)->ReleaseDSP();
    }
}

int AudioDeviceListChangedCallback(AudioKit::System* system, int type, void*, void*)
{
    if (type != 0 || system == nullptr)
        return 0;
    int drivers = 0;
    // count is the kit's result code; the number of drivers arrives in drivers.
    const int count = system->getNumDrivers(&drivers);
    if (count != 0)
        return count;
    if (drivers == 0)
        return 0;
    const int result = system->setDriver(0);
    if (AudioManager* manager = GetAudioManagerPtr())
    {
        // Noted whether or not the driver could be set; only a failure also asks for a restart.
        manager->NoteDeviceChanged();
        if (result != 0)
        {
            WarningString(("Default audio device was changed, but the audio system failed to initialize it (" +
                           std::string(AudioKit::ErrorText(result)) + "). Attempting to reset sound system.")
                              .c_str());
            manager->RequestRestart();
        }
    }
    return result;
}

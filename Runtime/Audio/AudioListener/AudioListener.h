#pragma once
// AudioListener (81): the ear of the sound system. While enabled it is on
// the audio manager's listener list (the newest first: sources measure
// their distances to it); each update it hands its position, velocity and
// orientation to the kit as listener 0. The filter components of its game
// object become global effects on "FX_IgnoreVol". Main thread only.

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/Filters/AudioFilter.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector3f.h"

class AudioListener : public AudioBehaviour, public AudioManagerMember
{
    QUELT_DECLARE_OBJECT_CLASS(AudioListener, AudioBehaviour, ClassID(AudioListener), "AudioListener")
    AudioListener(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AudioListener() override;
    // A component added to the game object: the filters are applied again.
    static void InitializeClass();

    void MainThreadCleanup() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // The manager's frame and fixed step.
    void AudioUpdate() override;
    void AudioFixedUpdate() override;
    void ReleaseKitObjects() override { Cleanup(); }
    void RebuildKitObjects() override { ApplyFilters(); }

    void DoUpdate();
    void ApplyFilters();
    void Cleanup();

    int GetVelocityUpdateMode() const { return m_VelocityUpdateMode; }
    void SetVelocityUpdateMode(int mode) { m_VelocityUpdateMode = mode; }
    const Vector3f& GetPosition() const { return m_LastPosition; }
    const Matrix4x4f& GetListenerMatrix() const { return m_ListenerMatrix; }

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }

private:
    void ResolveVelocityMode();
    Vector3f m_LastPosition = Vector3f(0, 0, 0);
    int m_VelocityUpdateMode = 0;
    Matrix4x4f m_ListenerMatrix;
    bool m_Listed = false;
};

// The sound system's device-list callback: selects the default device and
// flags the audio manager.
int AudioDeviceListChangedCallback(AudioKit::System* system, int type, void* data1, void* data2);

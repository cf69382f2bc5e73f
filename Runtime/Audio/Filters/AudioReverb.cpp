/*
 * Applies kit reverb in two forms: a filter component that drives a reverb unit, and a zone that
 * places a kit reverb at its transform with a min and a max distance. Both draw on one preset
 * table, whose rows overwrite the component's fields, while a number without a row leaves the
 * user's values in force. The filter uses the base class's unit handling and applies its preset
 * before each push of parameters. The zone keeps its own kit handle and generation, and enters the
 * manager's zone list while enabled. Its changes send the full record through Push, and
 * AudioUpdate sends only position and distances.
 */
#include "Runtime/Audio/Filters/AudioReverb.h"

#include "Compat/AudioKit/BuiltinEffects.h"
#include "Runtime/Audio/AudioKitCheck.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Objects/Transform/Transform.h"

QUELT_IMPLEMENT_OBJECT_SERIALIZE(AudioReverbFilter)
QUELT_IMPLEMENT_OBJECT_SERIALIZE(AudioReverbZone)

namespace
{
// Instance, Environment, EnvDiffusion, Room, RoomHF, RoomLF, DecayTime,
// DecayHFRatio, DecayLFRatio, Reflections, ReflectionsDelay, Reverb,
// ReverbDelay, ModulationTime, ModulationDepth, HFReference, LFReference,
// Diffusion, Density, Flags.
const AudioKit::ReverbProperties kPresets[kReverbPresetCount] = {
    {0,      -1,  1.0f,   -10000, -10000, 0,       1.0f,   1.0f, 1.0f, -2602,
     0.007f, 200, 0.011f, 0.25f,  0.0f,   5000.0f, 250.0f, 0.0f, 0.0f, 0x33Fu}, // 0
    {0,      0,   1.0f,   -1000, -100, 0,       1.49f,  0.83f,  1.0f,   -2602,
     0.007f, 200, 0.011f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3Fu}, // 1
    {0,      1,   1.0f,   -1000, -6000, 0,       0.17f,  0.1f,   1.0f,   -1204,
     0.001f, 207, 0.002f, 0.25f, 0.0f,  5000.0f, 250.0f, 100.0f, 100.0f, 0x3Fu}, // 2
    {0,      2,  1.0f,   -1000, -454, 0,       0.4f,   0.83f,  1.0f,   -1646,
     0.002f, 53, 0.003f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3Fu}, // 3
    {0,      3,    1.0f,   -1000, -1200, 0,       1.49f,  0.54f,  1.0f,  -370,
     0.007f, 1030, 0.011f, 0.25f, 0.0f,  5000.0f, 250.0f, 100.0f, 60.0f, 0x3Fu}, // 4
    {0,      4,     1.0f,   -1000, -6000, 0,       0.5f,   0.1f,   1.0f,   -1376,
     0.003f, -1104, 0.004f, 0.25f, 0.0f,  5000.0f, 250.0f, 100.0f, 100.0f, 0x3Fu}, // 5
    {0,      5,  1.0f,   -1000, -300, 0,       2.31f,  0.64f,  1.0f,   -711,
     0.012f, 83, 0.017f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3Fu}, // 6
    {0,     6,    1.0f,  -1000, -476, 0,       4.32f,  0.59f,  1.0f,   -789,
     0.02f, -289, 0.03f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3Fu}, // 7
    {0,     7,  1.0f,   -1000, -500, 0,       3.92f,  0.7f,   1.0f,   -1230,
     0.02f, -2, 0.029f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3Fu}, // 8
    {0,      8,    1.0f,   -1000, 0,    0,       2.91f,  1.3f,   1.0f,   -602,
     0.015f, -302, 0.022f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x1Fu}, // 9
    {0,     9,  1.0f,  -1000, -698, 0,       7.24f,  0.33f,  1.0f,   -1166,
     0.02f, 16, 0.03f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3Fu}, // 10
    {0,     10,  1.0f,  -1000, -1000, 0,       10.05f, 0.23f,  1.0f,   -602,
     0.02f, 198, 0.03f, 0.25f, 0.0f,  5000.0f, 250.0f, 100.0f, 100.0f, 0x3Fu}, // 11
    {0,      11,    1.0f,  -1000, -4000, 0,       0.3f,   0.1f,   1.0f,   -1831,
     0.002f, -1630, 0.03f, 0.25f, 0.0f,  5000.0f, 250.0f, 100.0f, 100.0f, 0x3Fu}, // 12
    {0,      12,  1.0f,   -1000, -300, 0,       1.49f,  0.59f,  1.0f,   -1219,
     0.007f, 441, 0.011f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3Fu}, // 13
    {0,      13,  1.0f,  -1000, -237, 0,       2.7f,   0.79f,  1.0f,   -1214,
     0.013f, 395, 0.02f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3Fu}, // 14
    {0,      14, 0.3f,   -1000, -270, 0,       1.49f,  0.86f,  1.0f,   -1204,
     0.007f, -4, 0.011f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3Fu}, // 15
    {0,      15,   0.3f,   -1000, -3300, 0,       1.49f,  0.54f, 1.0f,   -2560,
     0.162f, -229, 0.088f, 0.25f, 0.0f,  5000.0f, 250.0f, 79.0f, 100.0f, 0x3Fu}, // 16
    {0,      16,    0.5f,   -1000, -800, 0,       1.49f,  0.67f, 1.0f,   -2273,
     0.007f, -1691, 0.011f, 0.25f, 0.0f, 5000.0f, 250.0f, 50.0f, 100.0f, 0x3Fu}, // 17
    {0,    17,    0.27f, -1000, -2500, 0,       1.49f,  0.21f, 1.0f,   -2780,
     0.3f, -1434, 0.1f,  0.25f, 0.0f,  5000.0f, 250.0f, 27.0f, 100.0f, 0x1Fu}, // 18
    {0,      18,  1.0f,   -1000, -1000, 0,       1.49f,  0.83f,  1.0f,   -10000,
     0.061f, 500, 0.025f, 0.25f, 0.0f,  5000.0f, 250.0f, 100.0f, 100.0f, 0x3Fu}, // 19
    {0,      19,    0.21f, -1000, -2000, 0,       1.49f,  0.5f,  1.0f,   -2466,
     0.179f, -1926, 0.1f,  0.25f, 0.0f,  5000.0f, 250.0f, 21.0f, 100.0f, 0x3Fu}, // 20
    {0,      20,    1.0f,   -1000, 0,    0,       1.65f,  1.5f,   1.0f,   -1363,
     0.008f, -1153, 0.012f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x1Fu}, // 21
    {0,      21,   0.8f,   -1000, -1000, 0,       2.81f,  0.14f, 1.0f,  429,
     0.014f, 1023, 0.021f, 0.25f, 0.0f,  5000.0f, 250.0f, 80.0f, 60.0f, 0x3Fu}, // 22
    {0,      22,   1.0f,   -1000, -4000,  0,       1.49f,  0.1f,   1.0f,   -449,
     0.007f, 1700, 0.011f, 1.18f, 0.348f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3Fu}, // 23
    {0,      23,  0.5f,  -1000, 0,    0,       8.39f,  1.39f,  1.0f,   -115,
     0.002f, 985, 0.03f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x1Fu}, // 24
    {0,     24,   0.6f,  -1000, -400,  0,       17.23f, 0.56f,  1.0f,   -1713,
     0.02f, -613, 0.03f, 0.25f, 0.31f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x1Fu}, // 25
    {0,     25,  0.5f,  -1000, -151, 0,       7.56f,  0.91f,  1.0f,   -626,
     0.02f, 774, 0.03f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x1Fu}, // 26

};

// Does not look at the kit system; AudioUpdate, its caller, asks LiveReverb as well.
bool ZoneAudioOff()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager == nullptr || manager->IsAudioDisabled();
}
} // namespace

// Null for numbers past the table too, which callers take to mean that the component's own fields
// count. The pointer refers to the static table and stays valid.
const AudioKit::ReverbProperties* GetReverbPreset(int preset)
{
    // Numbers below 0 are no row: they act as the user preset.
    return preset >= 0 && preset < kReverbPresetCount ? &kPresets[preset] : nullptr;
}

// ---- Reverb filter ----

AudioReverbFilter::AudioReverbFilter(MemLabelIdentifier label, ObjectCreationMode mode)
    : AudioFilter(label, mode, AudioKit::DSP_TYPE_SFXREVERB)
{
}

// Each call passes the range and then the value that replaces a NaN, which would otherwise pass
// through both range comparisons.
void AudioReverbFilter::CheckConsistency()
{
    Super::CheckConsistency();
    m_DryLevel = ClampAudioValue(m_DryLevel, -10000.0f, 0.0f, 0.0f);
    m_Room = ClampAudioValue(m_Room, -10000.0f, 0.0f, 0.0f);
    m_RoomHF = ClampAudioValue(m_RoomHF, -10000.0f, 0.0f, 0.0f);
    m_RoomRolloff = ClampAudioValue(m_RoomRolloff, -10000.0f, 0.0f, 0.0f);
    m_DecayTime = ClampAudioValue(m_DecayTime, 0.1f, 20.0f, 1.0f);
    m_DecayHFRatio = ClampAudioValue(m_DecayHFRatio, 0.1f, 2.0f, 0.5f);
    m_ReflectionsLevel = ClampAudioValue(m_ReflectionsLevel, -10000.0f, 1000.0f, -10000.0f);
    m_ReverbLevel = ClampAudioValue(m_ReverbLevel, -10000.0f, 2000.0f, 0.0f);
    m_ReverbDelay = ClampAudioValue(m_ReverbDelay, 0.0f, 0.1f, 0.04f);
    m_Diffusion = ClampAudioValue(m_Diffusion, 0.0f, 100.0f, 100.0f);
    m_Density = ClampAudioValue(m_Density, 0.0f, 100.0f, 100.0f);
    m_HFReference = ClampAudioValue(m_HFReference, 20.0f, 20000.0f, 5000.0f);
    m_RoomLF = ClampAudioValue(m_RoomLF, -10000.0f, 0.0f, 0.0f);
    m_LFReference = ClampAudioValue(m_LFReference, 20.0f, 10000.0f, 250.0f);
}

void AudioReverbFilter::Reset()
{
    Super::Reset();
    m_DryLevel = 0.0f;
    m_Room = 0.0f;
    m_RoomHF = 0.0f;
    m_RoomRolloff = 10.0f;
    m_DecayTime = 1.0f;
    m_DecayHFRatio = 0.5f;
    m_ReflectionsLevel = -10000.0f;
    m_ReverbLevel = 0.0f;
    m_ReverbDelay = 0.04f;
    m_Diffusion = 100.0f;
    m_Density = 100.0f;
    m_HFReference = 5000.0f;
    m_RoomLF = 0.0f;
    m_LFReference = 250.0f;
    m_ReflectionsDelay = 0.0f;
    m_ReverbPreset = kReverbUserPreset;
}

// Overwrites the stored fields, so the component shows the preset's numbers: preset 4 sets room
// -1000, room HF -1200 and decay time 1.49. The dry level, the room rolloff and the reflections
// delay are not taken from the row and keep their values.
void AudioReverbFilter::ApplyPreset()
{
    const AudioKit::ReverbProperties* row = GetReverbPreset(m_ReverbPreset);
    if (row == nullptr)
        return;
    // The table holds the levels as integers, while the fields and the unit's parameters are
    // floats.
    m_Room = float(row->Room);
    m_RoomHF = float(row->RoomHF);
    m_RoomLF = float(row->RoomLF);
    m_ReflectionsLevel = float(row->Reflections);
    m_ReverbLevel = float(row->Reverb);
    m_DecayTime = row->DecayTime;
    m_DecayHFRatio = row->DecayHFRatio;
    m_ReverbDelay = row->ReverbDelay;
    m_HFReference = row->HFReference;
    m_LFReference = row->LFReference;
    m_Diffusion = row->Diffusion;
    m_Density = row->Density;
}

void AudioReverbFilter::Update()
{
    // Applied on every update, so while a table preset is selected, a changed field that the row
    // covers is overwritten before it reaches the unit.
    ApplyPreset();
    // The position is the unit's parameter number, from the dry level at 0 to the LF reference at
    // 13. A value moved or inserted would shift what the others control. The room rolloff is not
    // among them.
    const float values[14] = {
        m_DryLevel,    m_Room,        m_RoomHF,    m_DecayTime, m_DecayHFRatio, m_ReflectionsLevel, m_ReflectionsDelay,
        m_ReverbLevel, m_ReverbDelay, m_Diffusion, m_Density,   m_HFReference,  m_RoomLF,           m_LFReference};
    for (int i = 0; i < 14; ++i)
        Push(i, values[i]);
}

void AudioReverbFilter::SetReverbPreset(int preset)
{
    // A number without a row changes no field, so the values of the preset before it stay as the
    // starting point for user settings.
    m_ReverbPreset = preset;
    ApplyPreset();
    Update();
}

// ---- Reverb zone ----

AudioReverbZone::AudioReverbZone(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode)
{
    // Makes the fields agree with the initial preset number from the start.
    ApplyPresetToFields();
}

AudioReverbZone::~AudioReverbZone() {}

// The kit reverb is released and the zone leaves the manager's list before the base cleanup, so
// that the list does not keep a zone that is going away.
void AudioReverbZone::MainThreadCleanup()
{
    ReleaseKitObjects();
    if (m_Listed)
    {
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->RemoveReverbZone(*this);
        m_Listed = false;
    }
    Behaviour::MainThreadCleanup();
}

void AudioReverbZone::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Behaviour::AwakeFromLoad(mode);
    // For a table preset the row wins over the loaded fields. With the user preset, LookUpPreset
    // reads the same fields back, so the loaded reverb values stay.
    ApplyPresetToFields();
    Push();
}

void AudioReverbZone::ClampFields()
{
    // The min distance goes first because it is the lower bound for the max: a min of 20 with a
    // max of 15 gives a max of 20. The upper limit, just under the largest float, turns infinity
    // into a finite distance.
    m_MinDistance = ClampAudioValue(m_MinDistance, 0.0f, 3.4e38f, 10.0f);
    m_MaxDistance = ClampAudioValue(m_MaxDistance, m_MinDistance, 3.4e38f, m_MinDistance);
    // Integers have no NaN, so these need no fallback.
    auto clampInt = [](int& v, int lo, int hi) { v = v < lo ? lo : (v > hi ? hi : v); };
    clampInt(m_Room, -10000, 0);
    clampInt(m_RoomHF, -10000, 0);
    m_DecayTime = ClampAudioValue(m_DecayTime, 0.1f, 20.0f, 1.0f);
    m_DecayHFRatio = ClampAudioValue(m_DecayHFRatio, 0.1f, 2.0f, 0.5f);
    clampInt(m_Reflections, -10000, 1000);
    m_ReflectionsDelay = ClampAudioValue(m_ReflectionsDelay, 0.0f, 0.3f, 0.02f);
    clampInt(m_Reverb, -10000, 2000);
    m_ReverbDelay = ClampAudioValue(m_ReverbDelay, 0.0f, 0.1f, 0.04f);
    m_HFReference = ClampAudioValue(m_HFReference, 1000.0f, 20000.0f, 5000.0f);
    m_RoomRolloffFactor = ClampAudioValue(m_RoomRolloffFactor, 0.0f, 10.0f, 0.0f);
    m_Diffusion = ClampAudioValue(m_Diffusion, 0.0f, 100.0f, 100.0f);
    m_Density = ClampAudioValue(m_Density, 0.0f, 100.0f, 100.0f);
    m_LFReference = ClampAudioValue(m_LFReference, 20.0f, 1000.0f, 250.0f);
    clampInt(m_RoomLF, -10000, 0);
}

void AudioReverbZone::CheckConsistency()
{
    Super::CheckConsistency();
    ClampFields();
}

void AudioReverbZone::Reset()
{
    Super::Reset();
    m_MinDistance = 10.0f;
    m_MaxDistance = 15.0f;
    m_ReverbPreset = 1;
    // Has to follow the preset number, whose row supplies the remaining fields, such as room -1000
    // and decay time 1.49.
    ApplyPresetToFields();
}

// Gives a complete kit record in either case: a copy of the table row, or one built from the
// component's fields. Members that the zone has no field for, such as the environment, the
// modulation and the flags, get the same constants as row 0.
AudioKit::ReverbProperties AudioReverbZone::LookUpPreset(int preset) const
{
    if (const AudioKit::ReverbProperties* row = GetReverbPreset(preset))
        return *row;
    AudioKit::ReverbProperties r{};
    r.Instance = 0;
    r.Environment = -1;
    r.EnvDiffusion = 1.0f;
    r.Room = m_Room;
    r.RoomHF = m_RoomHF;
    r.RoomLF = m_RoomLF;
    r.DecayTime = m_DecayTime;
    r.DecayHFRatio = m_DecayHFRatio;
    r.DecayLFRatio = 1.0f;
    r.Reflections = m_Reflections;
    r.ReflectionsDelay = m_ReflectionsDelay;
    r.Reverb = m_Reverb;
    r.ReverbDelay = m_ReverbDelay;
    r.ModulationTime = 0.25f;
    r.ModulationDepth = 0.0f;
    r.HFReference = m_HFReference;
    r.LFReference = m_LFReference;
    r.Diffusion = m_Diffusion;
    r.Density = m_Density;
    r.Flags = 0x33F;
    return r;
}

// Goes through LookUpPreset, so the user preset writes the reverb fields back onto themselves and
// only a table row changes them.
void AudioReverbZone::ApplyPresetToFields()
{
    const AudioKit::ReverbProperties r = LookUpPreset(m_ReverbPreset);
    m_Room = r.Room;
    m_RoomHF = r.RoomHF;
    m_RoomLF = r.RoomLF;
    m_DecayTime = r.DecayTime;
    m_DecayHFRatio = r.DecayHFRatio;
    m_Reflections = r.Reflections;
    m_ReflectionsDelay = r.ReflectionsDelay;
    m_Reverb = r.Reverb;
    m_ReverbDelay = r.ReverbDelay;
    m_HFReference = r.HFReference;
    m_LFReference = r.LFReference;
    m_Diffusion = r.Diffusion;
    m_Density = r.Density;
    // The kit record has no rolloff member, so this is 0 whatever the preset.
    m_RoomRolloffFactor = 0.0f;
}

// Works like the filters' unit check: a reverb made under an earlier kit generation is forgotten
// without a release, and Activate makes a new one.
AudioKit::Reverb* AudioReverbZone::LiveReverb()
{
    if (m_KitReverb != nullptr && m_ReverbGeneration != GetAudioKitGeneration())
        m_KitReverb = nullptr;
    return m_KitReverb;
}

// Sends both the placement and the full record. Without a kit reverb it does nothing, so setters
// may be called on a disabled zone; Activate pushes the fields later.
void AudioReverbZone::Push()
{
    if (LiveReverb() == nullptr)
        return;
    // A zone without a game object or a transform is placed at the origin.
    Vector3f p(0, 0, 0);
    if (GetGameObjectPtr() != nullptr)
        if (Transform* transform = QueryComponent<Transform>())
            p = transform->GetPosition();
    const AudioKit::Vector position{p.x, p.y, p.z};
    m_KitReverb->set3DAttributes(&position, m_MinDistance, m_MaxDistance);
    // Uses the looked-up record, not the fields alone, because a row also carries an environment
    // and flags that the component does not store.
    const AudioKit::ReverbProperties record = LookUpPreset(m_ReverbPreset);
    m_KitReverb->setProperties(&record);
}

// Makes the kit reverb if there is no live one, switches it on and sends the current settings.
// Returns quietly when audio is off, and logs an error when the kit refuses to create the reverb.
void AudioReverbZone::Activate()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->IsAudioDisabled() || manager->GetFMODSystem() == nullptr)
        return;
    AudioKit::System* system = manager->GetFMODSystem();
    if (LiveReverb() == nullptr)
    {
        const int result = system->createReverb(&m_KitReverb);
        // Stored before Push, whose LiveReverb check would otherwise discard the new reverb as
        // belonging to an older generation.
        m_ReverbGeneration = GetAudioKitGeneration();
        if (result != 0)
        {
            m_KitReverb = nullptr;
            ErrorStringObject(AudioKit::ErrorText(result), GetInstanceID());
        }
    }
    // Reached with null only after a failed creation, which has already been reported.
    if (m_KitReverb == nullptr)
        return;
    m_KitReverb->setActive(true);
    Push();
    // Updates the kit right away, so the new settings do not wait for the manager's next update.
    system->update();
}

void AudioReverbZone::AddToManager()
{
    // The result does not matter for the listing below: the zone is listed even when audio is off
    // or no reverb could be made.
    Activate();
    if (AudioManager* manager = GetAudioManagerPtr())
    {
        // Taking the zone out first keeps it in the list once when it is added twice in a row.
        if (m_Listed)
            manager->RemoveReverbZone(*this);
        manager->AddReverbZone(*this);
        m_Listed = true;
    }
}

// The reverb is only made inactive, so enabling the zone again reuses it unless the kit was
// restarted meanwhile; ReleaseKitObjects is what gives it back.
void AudioReverbZone::RemoveFromManager()
{
    if (LiveReverb() != nullptr)
        m_KitReverb->setActive(false);
    if (m_Listed)
    {
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->RemoveReverbZone(*this);
        // Cleared even when the manager is already gone, so a later cleanup does not try to remove
        // the zone again.
        m_Listed = false;
    }
}

// Lets the reverb follow a moving transform. The preset record is not sent again, so a change to
// the reverb fields needs a Push.
void AudioReverbZone::AudioUpdate()
{
    if (ZoneAudioOff() || LiveReverb() == nullptr)
        return;
    Vector3f p(0, 0, 0);
    if (GetGameObjectPtr() != nullptr)
        if (Transform* transform = QueryComponent<Transform>())
            p = transform->GetPosition();
    const AudioKit::Vector position{p.x, p.y, p.z};
    m_KitReverb->set3DAttributes(&position, m_MinDistance, m_MaxDistance);
}

void AudioReverbZone::ReleaseKitObjects()
{
    // Released only while its own kit system still exists; after a shutdown or a restart the
    // pointer is just dropped.
    if (LiveReverb() != nullptr && GetAudioManagerPtr() != nullptr && GetAudioManager().GetFMODSystem() != nullptr)
        m_KitReverb->release();
    m_KitReverb = nullptr;
}

void AudioReverbZone::SetMinDistance(float d)
{
    m_MinDistance = d;
    // Raising the min above the max pulls the max along: with a max of 15, a min of 30 makes both
    // 30. Lowering the min afterwards does not bring the old max back.
    ClampFields();
    Push();
}

void AudioReverbZone::SetMaxDistance(float d)
{
    m_MaxDistance = d;
    // A max below the min is raised to it: with a min of 10, setting 4 stores 10.
    ClampFields();
    Push();
}

void AudioReverbZone::SetReverbPreset(int preset)
{
    // Setting the current preset again skips the copy, so the fields stay as they are, but the
    // push below still runs.
    if (preset != m_ReverbPreset)
    {
        m_ReverbPreset = preset;
        ApplyPresetToFields();
    }
    Push();
}

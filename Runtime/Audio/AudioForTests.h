#pragma once
// Tests: an audio manager in its context slot with settings read from bytes
// laid out by hand, over the kit stand-in with no driver (the no-sound
// output) unless a test simulates one; kit faults and drivers are cleared
// afterwards. Main thread.

#include "Compat/AudioKit/AudioKit.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

struct AudioSettingsValues
{
    float volume = 1.0f, rolloff = 1.0f, doppler = 1.0f;
    int speakerMode = 2, sampleRate = 48000, dspBufferSize = 1024, virtualVoices = 512, realVoices = 32;
    std::string spatializer;
    bool disable = false;
};

// The stored form: eight 32-bit values, the string (length, bytes, aligned
// to 4), the boolean and a final alignment.
inline std::vector<uint8_t> AudioSettingsBytes(const AudioSettingsValues& v)
{
    std::vector<uint8_t> bytes;
    auto put = [&](const void* p, size_t n) { bytes.insert(bytes.end(), (const uint8_t*)p, (const uint8_t*)p + n); };
    put(&v.volume, 4);
    put(&v.rolloff, 4);
    put(&v.doppler, 4);
    for (int value : {v.speakerMode, v.sampleRate, v.dspBufferSize, v.virtualVoices, v.realVoices})
        put(&value, 4);
    const int32_t length = int32_t(v.spatializer.size());
    put(&length, 4);
    put(v.spatializer.data(), v.spatializer.size());
    while (bytes.size() % 4)
        bytes.push_back(0);
    bytes.push_back(v.disable ? 1 : 0);
    while (bytes.size() % 4)
        bytes.push_back(0);
    return bytes;
}

class AudioManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelForTests();
        m_Saved = GetManagerPtrFromContext(ManagerContext::kAudioManager);
        SetManagerInContext(ManagerContext::kAudioManager, nullptr);
        AudioKit::SetSimulatedDriversForTests(0);
        AudioKit::SetBlockPerUpdateForTests(true);
    }
    void TearDown() override
    {
        if (manager != nullptr)
        {
            SetManagerInContext(ManagerContext::kAudioManager, nullptr);
            manager->MainThreadCleanup();
            DestroySingleObject(manager);
        }
        AudioKit::ClearFaultsForTests();
        AudioKit::SetSimulatedDriversForTests(-1);
        AudioKit::SetBlockPerUpdateForTests(false);
        SetManagerInContext(ManagerContext::kAudioManager, m_Saved);
    }
    // Read from the stored form, checked, in the slot; awake when asked.
    AudioManager& MakeManager(const AudioSettingsValues& values = AudioSettingsValues(), bool awake = true)
    {
        manager =
            static_cast<AudioManager*>(Object::Produce(ClassID(AudioManager), 0, kMemBaseObject, kCreateObjectDefault));
        manager->Reset();
        ReadObjectBytes(AudioSettingsBytes(values), *manager);
        manager->CheckConsistency();
        SetManagerInContext(ManagerContext::kAudioManager, manager);
        if (awake)
            manager->AwakeFromLoad(kAwakeDefault);
        return *manager;
    }
    // A float mono sound at 48 kHz of the given samples, loaded.
    SoundHandle MakeSound(const std::vector<float>& samples, uint32_t extraMode = 0)
    {
        AudioKit::CreateSoundExInfo info{};
        info.cbsize = sizeof info;
        info.length = unsigned(samples.size() * sizeof(float));
        info.numchannels = 1;
        info.defaultfrequency = 48000;
        info.format = AudioKit::FORMAT_PCMFLOAT;
        SoundHandle handle;
        EXPECT_EQ(manager->GetSoundManager()->CreateSoundInternal(reinterpret_cast<const char*>(samples.data()),
                                                                  AudioKit::MODE_OPENMEMORY | AudioKit::MODE_OPENRAW |
                                                                      AudioKit::MODE_CREATESAMPLE | extraMode,
                                                                  &info, handle, 0, nullptr),
                  0);
        return handle;
    }
    std::vector<float> LastBlock()
    {
        const float* samples = nullptr;
        int channels = 0;
        const size_t n = AudioKit::GetLastBlockForTests(&samples, &channels);
        return std::vector<float>(samples, samples + n);
    }

    AudioManager* manager = nullptr;

private:
    Object* m_Saved = nullptr;
};

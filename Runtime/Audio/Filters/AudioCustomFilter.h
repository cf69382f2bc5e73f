#pragma once
// The filter of a script behaviour that defines "OnAudioFilterRead": a kit
// DSP whose read callback copies each block into the shared script buffer,
// calls the script on the kit's mixer thread and copies the result back.
// ScriptAudioBufferPool holds the managed float arrays the filters and the
// script-driven clips share, with the filter lock taken before the PCM
// lock. Construction and release belong to the main thread.

#include "Compat/AudioKit/AudioKit.h"

#include <cstdint>
#include <mutex>
#include <vector>

class Behaviour;
class Object;

class ScriptAudioBufferPool
{
public:
    static constexpr unsigned kPCMCapacity = 4096;

    // Makes the arrays (none with audio disabled or without a managed domain).
    void Create();
    void Destroy();
    void AttachThread();
    // Set to n elements in place; null when n exceeds the capacity or there
    // is no array. Their storage never moves.
    float* GetFilterArray(unsigned n);
    float* GetPCMArray(unsigned n);
    void* GetFilterArrayObject() const { return m_FilterArray; }
    void* GetPCMArrayObject() const { return m_PCMArray; }
    unsigned GetFilterCapacity() const { return m_FilterCapacity; }

    std::mutex& FilterLock() { return m_FilterLock; }
    std::mutex& PCMLock() { return m_PCMLock; }

    // Tests: plain arrays of the same capacities in place of managed ones.
    void CreateNativeArraysForTests();

private:
    float* Resize(void* array, std::vector<float>& native, unsigned capacity, unsigned n);

    void* m_PCMArray = nullptr;
    void* m_FilterArray = nullptr;
    uint32_t m_PCMHandle = 0;
    uint32_t m_FilterHandle = 0;
    unsigned m_PCMCapacity = 0;
    unsigned m_FilterCapacity = 0;
    void* m_Domain = nullptr;
    std::vector<float> m_NativePCM;
    std::vector<float> m_NativeFilter;
    bool m_Native = false;
    std::mutex m_FilterLock;
    std::mutex m_PCMLock;
};

// The audio manager's pool, made on first request.
ScriptAudioBufferPool& GetScriptAudioBufferPool();
void DestroyScriptAudioBufferPool();

class AudioCustomFilter
{
public:
    // What runs the script on a block: the managed call by default; false
    // when it raised. Tests install a native one.
    typedef bool (*Invoker)(Behaviour& owner, float* data, unsigned samples, int channels);
    static void SetInvokerForTests(Invoker invoker);

    explicit AudioCustomFilter(Behaviour* owner);
    virtual ~AudioCustomFilter();
    AudioCustomFilter(const AudioCustomFilter&) = delete;
    AudioCustomFilter& operator=(const AudioCustomFilter&) = delete;

    void CreateDSP();
    AudioKit::DSP* GetOrCreateDSP();
    AudioKit::DSP* GetDSP() const { return m_DSP; }
    void ReleaseDSP();

    // Every live filter: a sound-system stop saves their bypass states and
    // a restart puts them back; closing the kit system releases their DSPs.
    static void SaveBypassStates();
    static void RestoreBypassStates();
    static void ReleaseAllDSPs();

    static int ReadCallback(AudioKit::DSPState* state, float* in, float* out, unsigned length, int inChannels,
                            int outChannels);

    bool m_SavedBypassState = false;
    Object* m_PlayingSource = nullptr;
    Object* m_Listener = nullptr;

private:
    AudioKit::DSP* m_DSP = nullptr;
    Behaviour* m_Owner = nullptr;
};

/*
 * Lets a script process sound as a DSP in the kit's mix. Each AudioCustomFilter owns at most one
 * DSP, whose ReadCallback copies a block into an array shared by all filters, hands it to gInvoker
 * and copies it back when that returns true. ScriptAudioBufferPool owns that array and a second
 * one for PCM, made at full capacity and relabelled to the length asked for. Filters also stand in
 * gFilters, so bypass states can be saved, the DSPs released and later remade with those states.
 */
#include "Runtime/Audio/Filters/AudioCustomFilter.h"

#include "Runtime/Audio/AudioKitCheck.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingMethodInvoker.h"
#include "Runtime/Mono/ScriptingUtility.h"

#include <algorithm>
#include <cstring>

using namespace AudioKit;

namespace
{
ScriptAudioBufferPool* gPool = nullptr;
// Main thread, like the filters' construction and release.
std::vector<AudioCustomFilter*> gFilters;

bool FilterAudioDisabled()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager == nullptr || manager->IsAudioDisabled() || manager->GetFMODSystem() == nullptr;
}

// The managed call: the owner script's cached "OnAudioFilterRead" with the
// shared array and the channel count.
bool InvokeManaged(Behaviour& owner, float*, unsigned, int channels)
{
    auto* behaviour = dynamic_cast<MonoBehaviour*>(&owner);
    if (behaviour == nullptr || behaviour->GetInstance() == nullptr)
        return false;
    const ScriptingMethodMono method = behaviour->GetMethod(kAudioFilterRead);
    if (!method.IsValid())
        return false;
    ScriptingMethodInvoker invoker(method);
    invoker.SetTarget(behaviour->GetInstance());
    invoker.SetInstanceID(behaviour->GetInstanceID());
    invoker.Arguments().AddArray(static_cast<ScriptingArrayPtr>(GetScriptAudioBufferPool().GetFilterArrayObject()));
    invoker.Arguments().AddInt(channels);
    ScriptingExceptionPtr exception = nullptr;
    // The exception comes back through Invoke and is logged below with the script's instance ID.
    invoker.SetLogException(false);
    invoker.Invoke(&exception);
    if (exception != nullptr)
    {
        Scripting::LogException(exception, behaviour->GetInstanceID());
        return false;
    }
    return true;
}

AudioCustomFilter::Invoker gInvoker = &InvokeManaged;

// A managed array's visible length lies at byte 24 of its header.
void SetManagedLength(void* array, unsigned n)
{
    // Only the length field changes, not the storage, so n must stay within the size the array was
    // made with; Resize checks this.
    const uintptr_t length = n;
    std::memcpy(static_cast<char*>(array) + 24, &length, sizeof length);
}
} // namespace

ScriptAudioBufferPool& GetScriptAudioBufferPool()
{
    if (gPool == nullptr)
    {
        gPool = new ScriptAudioBufferPool();
        gPool->Create();
    }
    return *gPool;
}

void DestroyScriptAudioBufferPool()
{
    if (gPool != nullptr)
        gPool->Destroy();
    delete gPool;
    gPool = nullptr;
}

void ScriptAudioBufferPool::Create()
{
    if (FilterAudioDisabled())
        return;
    // The kit's formats first: the mix holds the kit's lock while it calls a
    // reader, which takes the pool's, so the pool's is never held while
    // taking the kit's.
    System* system = GetAudioManager().GetFMODSystem();
    unsigned length = 0;
    int buffers = 0;
    system->getDSPBufferSize(&length, &buffers);
    int rate, format, outputs = 2, inputs = 2, resampler, bits;
    system->getSoftwareFormat(&rate, &format, &outputs, &inputs, &resampler, &bits);
    // Filter lock before PCM lock, here and in CreateNativeArraysForTests; taking them the other
    // way round could deadlock.
    std::lock_guard<std::mutex> filter(m_FilterLock);
    std::lock_guard<std::mutex> pcm(m_PCMLock);
    m_PCMCapacity = kPCMCapacity;
    // Room for the wider of output and input: 1024 frames with 6 outputs and 2 inputs give 6144
    // floats.
    m_FilterCapacity = unsigned(std::max(outputs, inputs)) * length;
    MonoManager* mono = GetMonoManagerPtr();
    m_Domain = mono != nullptr ? Scripting::GetCurrentDomain() : nullptr;
    if (m_Domain == nullptr)
        return;
    ScriptingClassPtr single = mono->GetCommonClasses().floatSingle;
    m_PCMArray = Scripting::NewManagedArray(single, 4, m_PCMCapacity);
    m_FilterArray = Scripting::NewManagedArray(single, 4, m_FilterCapacity);
    // The 1 asks for pinned handles: Resize returns raw addresses into the arrays, so the
    // collector must neither move nor free them.
    m_PCMHandle = gMono.mono_gchandle_new(static_cast<MonoObject*>(m_PCMArray), 1);
    m_FilterHandle = gMono.mono_gchandle_new(static_cast<MonoObject*>(m_FilterArray), 1);
}

void ScriptAudioBufferPool::CreateNativeArraysForTests()
{
    std::lock_guard<std::mutex> filter(m_FilterLock);
    std::lock_guard<std::mutex> pcm(m_PCMLock);
    m_Native = true;
    m_PCMCapacity = kPCMCapacity;
    // A capacity Create worked out is kept; otherwise there is room for 8 channels of 4096 frames.
    if (m_FilterCapacity == 0)
        m_FilterCapacity = 8 * 4096;
    m_NativePCM.assign(m_PCMCapacity, 0.0f);
    m_NativeFilter.assign(m_FilterCapacity, 0.0f);
}

void ScriptAudioBufferPool::Destroy()
{
    if (m_PCMArray != nullptr)
    {
        // The full length goes back in before the handle is freed, so the collector sees a length
        // that matches the storage.
        SetManagedLength(m_PCMArray, m_PCMCapacity);
        gMono.mono_gchandle_free(m_PCMHandle);
        m_PCMArray = nullptr;
    }
    if (m_FilterArray != nullptr)
    {
        SetManagedLength(m_FilterArray, m_FilterCapacity);
        gMono.mono_gchandle_free(m_FilterHandle);
        m_FilterArray = nullptr;
    }
    m_NativePCM.clear();
    m_NativeFilter.clear();
    m_Native = false;
}

// A native thread has to be attached to the domain before it touches managed objects. With no
// domain there is nothing to attach to.
void ScriptAudioBufferPool::AttachThread()
{
    // Main-thread calls are attached already.
    if (m_Domain != nullptr && !Thread::CurrentThreadIsMainThread())
        Scripting::AttachThread(static_cast<MonoDomain*>(m_Domain));
}

// Allocates nothing: it rewrites the visible length and returns the address of the same first
// element. With capacity 2048, asking for 1024 makes the script see 1024 floats; asking for 4096
// gives null. In native mode the vector keeps its full size.
float* ScriptAudioBufferPool::Resize(void* array, std::vector<float>& native, unsigned capacity, unsigned n)
{
    if (n > capacity)
        return nullptr;
    if (m_Native)
        return native.empty() ? nullptr : native.data();
    if (array == nullptr)
        return nullptr;
    if (Scripting::GetArrayLength(static_cast<ScriptingArrayPtr>(array)) != int64_t(n))
        SetManagedLength(array, n);
    return static_cast<float*>(Scripting::GetArrayElementPtr(static_cast<ScriptingArrayPtr>(array), 0, 4));
}

// Takes no lock: the caller holds FilterLock while it uses the pointer, as the next request may
// change the length.
float* ScriptAudioBufferPool::GetFilterArray(unsigned n)
{
    return Resize(m_FilterArray, m_NativeFilter, m_FilterCapacity, n);
}

float* ScriptAudioBufferPool::GetPCMArray(unsigned n)
{
    return Resize(m_PCMArray, m_NativePCM, m_PCMCapacity, n);
}

void AudioCustomFilter::SetInvokerForTests(Invoker invoker)
{
    gInvoker = invoker != nullptr ? invoker : &InvokeManaged;
}

AudioCustomFilter::AudioCustomFilter(Behaviour* owner) : m_Owner(owner)
{
    gFilters.push_back(this);
    CreateDSP();
}

AudioCustomFilter::~AudioCustomFilter()
{
    // Released before the object goes, since the DSP's user data points at it.
    ReleaseDSP();
    gFilters.erase(std::remove(gFilters.begin(), gFilters.end(), this), gFilters.end());
}

void AudioCustomFilter::SaveBypassStates()
{
    for (AudioCustomFilter* filter : gFilters)
        if (filter->m_DSP != nullptr)
            AUDIO_KIT_CHECK(filter->m_DSP->getBypass(&filter->m_SavedBypassState),
                            "result = dsp->getBypass(&customFilter->m_SavedBypassState)");
}

void AudioCustomFilter::RestoreBypassStates()
{
    // Goes through GetOrCreateDSP because the DSPs may have been released since the save; a new
    // one starts bypassed until the saved state is set.
    for (AudioCustomFilter* filter : gFilters)
        if (DSP* dsp = filter->GetOrCreateDSP())
            AUDIO_KIT_CHECK(dsp->setBypass(filter->m_SavedBypassState),
                            "dsp->setBypass(customFilter->m_SavedBypassState)");
}

void AudioCustomFilter::ReleaseAllDSPs()
{
    for (AudioCustomFilter* filter : gFilters)
        filter->ReleaseDSP();
}

void AudioCustomFilter::CreateDSP()
{
    if (FilterAudioDisabled() || m_DSP != nullptr)
        return;
    DSPDescription description{};
    description.read = &AudioCustomFilter::ReadCallback;
    description.userdata = this;
    const int result = GetAudioManager().GetFMODSystem()->createDSP(&description, &m_DSP);
    if (result != OK)
    {
        AUDIO_KIT_CHECK(result, "GetAudioManager().GetFMODSystem()->createDSP(&dspdesc, &m_DSP)");
        // Left null so that GetOrCreateDSP tries again on its next call.
        m_DSP = nullptr;
        return;
    }
    m_DSP->setUserData(this);
    // Bypassed until a chain takes it in and its behaviour is enabled.
    m_DSP->setBypass(true);
}

DSP* AudioCustomFilter::GetOrCreateDSP()
{
    if (m_DSP == nullptr)
        CreateDSP();
    return m_DSP;
}

void AudioCustomFilter::ReleaseDSP()
{
    if (m_DSP == nullptr)
        return;
    // Stopping the playing source joins with the sources.
    AUDIO_KIT_CHECK(m_DSP->release(), "m_DSP->release()");
    m_DSP = nullptr;
}

int AudioCustomFilter::ReadCallback(DSPState* state, float* in, float* out, unsigned length, int inChannels, int)
{
    void* user = nullptr;
    if (state == nullptr || state->instance == nullptr || state->instance->getUserData(&user) != OK || user == nullptr)
        return OK;
    auto* filter = static_cast<AudioCustomFilter*>(user);
    if (filter->m_Owner == nullptr || !filter->m_Owner->GetEnabled())
        return OK;
    ScriptAudioBufferPool& pool = GetScriptAudioBufferPool();
    pool.AttachThread();
    // Held through the script call, because all filters share the one array.
    std::lock_guard<std::mutex> guard(pool.FilterLock());
    // A 64-bit product, so a huge block cannot wrap to a small count; a negative channel count
    // becomes 0. 1024 frames of stereo give 2048.
    const uint64_t samples = uint64_t(length) * unsigned(std::max(0, inChannels));
    float* array = samples <= 0xFFFFFFFFu ? pool.GetFilterArray(unsigned(samples)) : nullptr;
    if (array == nullptr)
    {
        // No array to hand the script (no managed domain, or a block wider
        // than any the pool was made for): the input passes unchanged.
        std::memcpy(out, in, size_t(samples) * sizeof(float));
        return OK;
    }
    std::memcpy(array, in, size_t(samples) * sizeof(float));
    // The script works on the copy, which reaches out only after a call that succeeded.
    if (gInvoker(*filter->m_Owner, array, unsigned(samples), inChannels))
        std::memcpy(out, array, size_t(samples) * sizeof(float));
    return OK;
}

#pragma once
// The native audio effect host: effect definitions that plug-ins hand out
// through "QueltGetAudioEffectDefinitions" (and that the engine writes itself
// in the same form) become kit DSP types whose callbacks forward to the
// definition's. The records below are the plug-in interface, byte for byte.
// Refresh, creation and release run on the main thread; the forwarding
// callbacks on the kit's mixer thread.

#include "Compat/AudioKit/AudioKit.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct NativeEffectState;

typedef int (*NativeEffectCallback)(NativeEffectState* state);
typedef int (*NativeEffectProcessCallback)(NativeEffectState* state, float* in, float* out, unsigned length,
                                           int inChannels, int outChannels);
typedef int (*NativeEffectSetPositionCallback)(NativeEffectState* state, unsigned position);
typedef int (*NativeEffectSetFloatCallback)(NativeEffectState* state, int index, float value);
typedef int (*NativeEffectGetFloatCallback)(NativeEffectState* state, int index, float* value, char* valueText);

struct NativeEffectParameter
{
    char name[16];
    char unit[16];
    const char* description;
    float min;
    float max;
    float defaultValue;
    float displayScale;
    float displayExponent;
    uint32_t padding;
};
static_assert(sizeof(NativeEffectParameter) == 64);
static_assert(offsetof(NativeEffectParameter, min) == 40 && offsetof(NativeEffectParameter, defaultValue) == 48);

struct NativeEffectDefinition
{
    enum Flags : uint64_t
    {
        kSideChainTarget = 1,
        kSpatializer = 2,
    };
    uint32_t structSize;
    uint32_t parameterStructSize;
    uint32_t apiVersion;
    uint32_t pluginVersion;
    uint32_t channels;
    uint32_t parameterCount;
    uint64_t flags;
    char name[32];
    NativeEffectCallback create;
    NativeEffectCallback release;
    NativeEffectCallback reset;
    NativeEffectProcessCallback process;
    NativeEffectSetPositionCallback setPosition;
    NativeEffectParameter* parameters;
    NativeEffectSetFloatCallback setFloatParameter;
    NativeEffectGetFloatCallback getFloatParameter;
    void* reserved;
};
static_assert(sizeof(NativeEffectDefinition) == 136);
static_assert(offsetof(NativeEffectDefinition, parameterCount) == 20 && offsetof(NativeEffectDefinition, name) == 32 &&
              offsetof(NativeEffectDefinition, create) == 64 && offsetof(NativeEffectDefinition, process) == 88 &&
              offsetof(NativeEffectDefinition, parameters) == 104 &&
              offsetof(NativeEffectDefinition, getFloatParameter) == 120);

// The process-wide record every effect instance reads.
struct AudioHostState
{
    enum Flags : uint32_t
    {
        kUpdated = 1,
        kPlayerPaused = 2,
    };
    uint64_t dspTick;
    uint32_t flags;
    uint32_t sampleRate;
    uint32_t dspBufferSize;
};
AudioHostState& GetAudioHostState();

struct NativeEffectState
{
    enum Flags : uint32_t
    {
        kMuted = 4,
        kSideChainTarget = 8,
    };
    uint32_t structSize;
    uint32_t sampleRate;
    uint64_t currentDSPTick;
    uint64_t previousDSPTick;
    float* sideChainBuffer;
    void* effectData;
    uint32_t flags;
    uint32_t padding;
    AudioHostState* hostState;
    void* spatializerData;
    uint32_t dspBufferSize;
    uint32_t hostAPIVersion;
    uint8_t reserved[8];
};
static_assert(sizeof(NativeEffectState) == 80);
static_assert(offsetof(NativeEffectState, hostState) == 48 && offsetof(NativeEffectState, dspBufferSize) == 64);

constexpr uint32_t kNativeEffectHostVersion = 0x10300;
constexpr size_t kNativeSpatializerDataSize = 152;

struct NativeEffectDescription;

// One instance: the plug-in's state first, then what the host keeps.
struct NativeEffectInstance
{
    NativeEffectState state;
    NativeEffectInstance* previous;
    NativeEffectInstance* next;
    NativeEffectDescription* description;
    AudioKit::DSP* dsp;
};

struct NativeEffect
{
    NativeEffectDescription* description = nullptr;
    bool seen = false;
    int builtinType = 0;
    NativeEffectInstance* instances = nullptr; // sentinel of the instance list, or null

    const NativeEffectDefinition* GetDefinition() const;
    // A kit unit of the effect, or null; spatializerData gets the
    // spatializer record when asked for and there is one.
    AudioKit::DSP* CreateInstance(AudioKit::System& system, void* effectData, float* sideChainBuffer,
                                  void** spatializerData);
    // Releases every listed instance's kit unit, the sentinel and the
    // description reference.
    void Release();
};

// A fresh entry outside the registered list, or null when the definition
// is refused.
NativeEffect* CreateNativeEffect(const NativeEffectDefinition& definition, bool withInstanceList);
// Frees an entry made by CreateNativeEffect after its Release.
void DestroyNativeEffect(NativeEffect* effect);

// Where the refresh finds definitions: the loaded plug-ins in load order.
struct NativeEffectSource
{
    int (*count)();
    int (*definitions)(int index, void* out);
};
NativeEffectSource GetLoadedPluginEffectSource();
// Refreshes the list from the source (see the host's refresh steps).
void RefreshNativeEffects(std::vector<NativeEffect*>& list, const NativeEffectSource& source);
void CollectSpatializerEffects(const std::vector<NativeEffect*>& list, std::vector<NativeEffect*>& out);

// The audio manager's "MasterDSP": advances the host tick by each block and
// passes the samples through.
const NativeEffectDefinition& GetMasterDSPDefinition();

/* A team plug-in of native audio effects for the host's tests, written
   against the plug-in interface's records. TEAM_VARIANT 1: "Gain" (one
   parameter, 0.5 by default), "Failing" (its create answers 1), "Short" (a
   definition that says it has 64 bytes) and "Many" (a million parameters).
   TEAM_VARIANT 2: a second "Gain" that doubles, and "Echo". */
#include <stdint.h>
#include <string.h>

typedef struct State State;
typedef int (*Callback)(State*);
typedef int (*Process)(State*, float*, float*, unsigned, int, int);

typedef struct
{
    char name[16];
    char unit[16];
    const char* description;
    float min, max, defaultValue, displayScale, displayExponent;
    uint32_t padding;
} Parameter;

typedef struct
{
    uint32_t structSize, parameterStructSize, apiVersion, pluginVersion, channels, parameterCount;
    uint64_t flags;
    char name[32];
    Callback create, release, reset;
    Process process;
    void* setPosition;
    Parameter* parameters;
    int (*setFloat)(State*, int, float);
    void* getFloat;
    void* reserved;
} Definition;

struct State
{
    uint32_t structSize, sampleRate;
    uint64_t currentTick, previousTick;
    float* sideChain;
    void* effectData;
    uint32_t flags, padding;
    void* host;
    void* spatializer;
    uint32_t bufferSize, hostVersion;
    uint8_t reserved[8];
};

#if TEAM_VARIANT == 1
/* One value for the whole library, not one per State: SetFloat writes it and Scale reads it, so a
   change through one instance reaches them all. */
static float gGain = 0.5f;
#endif

/* The buffers are taken as interleaved and length counts frames: 512 frames of 2 channels are 1024
   samples. The count follows inChannels alone. */
static int Scale(State* state, float* in, float* out, unsigned length, int inChannels, int outChannels)
{
    (void)state;
    (void)outChannels;
#if TEAM_VARIANT == 1
    const float gain = gGain;
#else
    const float gain = 2.0f;
#endif
    for (unsigned i = 0; i < length * (unsigned)inChannels; ++i)
        out[i] = in[i] * gain;
    return 0;
}

#if TEAM_VARIANT == 1
static int SetFloat(State* state, int index, float value)
{
    (void)state;
    if (index != 0)
        return 1;
    gGain = value;
    return 0;
}

static int Refuse(State* state)
{
    (void)state;
    return 1;
}

static Parameter gGainParameter = {"Gain", "x", "How loud", 0.0f, 2.0f, 0.5f, 1.0f, 1.0f, 0};
#endif

/* Static, because the caller gets pointers into these arrays, which must stay valid after the call
   returns. */
static Definition gDefinitions[4];
static Definition* gList[4];

__attribute__((visibility("default"))) int QueltGetAudioEffectDefinitions(void* out)
{
    /* Callbacks and pointers not set below stay null, as Echo's setFloat does, and a second call
       starts afresh. */
    memset(gDefinitions, 0, sizeof gDefinitions);
    for (int i = 0; i < 4; ++i)
    {
        gDefinitions[i].structSize = sizeof(Definition);
        gDefinitions[i].parameterStructSize = sizeof(Parameter);
        gList[i] = &gDefinitions[i];
    }
#if TEAM_VARIANT == 1
    strcpy(gDefinitions[0].name, "Gain");
    gDefinitions[0].process = &Scale;
    gDefinitions[0].parameterCount = 1;
    gDefinitions[0].parameters = &gGainParameter;
    gDefinitions[0].setFloat = &SetFloat;
    strcpy(gDefinitions[1].name, "Failing");
    gDefinitions[1].create = &Refuse;
    strcpy(gDefinitions[2].name, "Short");
    /* Set after the loop, which would overwrite it with the true size. On a 64-bit build 64 bytes
       end just after name (24 + 8 + 32), so no callback lies inside the stated size. */
    gDefinitions[2].structSize = 64;
    strcpy(gDefinitions[3].name, "Many");
    /* The million is only a claim: the pointer leads to the single gain record. */
    gDefinitions[3].parameterCount = 1000000;
    gDefinitions[3].parameters = &gGainParameter;
    *(Definition***)out = gList;
    return 4;
#else
    strcpy(gDefinitions[0].name, "Gain");
    gDefinitions[0].process = &Scale;
    strcpy(gDefinitions[1].name, "Echo");
    gDefinitions[1].process = &Scale;
    *(Definition***)out = gList;
    /* The loop also filled slots 2 and 3 with sizes, but they have no name; the count leaves them
       out. */
    return 2;
#endif
}

/*
 * Wraps effect definitions as kit units and keeps the list of registered effects in step with the
 * plug-ins. A definition is checked and copied into a reference-counted description, whose kit
 * callbacks find their instance through the unit's user data and pass the call on to the
 * definition's function. CreateInstance links an instance into its entry's ring and takes a
 * description reference; ReleaseForward, run by the kit when the unit goes, undoes both.
 * RefreshNativeEffects marks the entries still offered, adds new ones and releases the rest. The
 * host state is shared by all instances and copied into theirs before create and before a block is
 * processed.
 */
#include "Runtime/Audio/NativeEffect.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Player/NativePlugins/NativePlugins.h"

#include <algorithm>
#include <atomic>
#include <cstring>

using namespace AudioKit;

// The kit's description, a copy of the definition and of its parameters,
// shared by the entry and its instances.
struct NativeEffectDescription
{
    DSPDescription kit{};
    NativeEffectDefinition definition{};
    std::vector<DSPParameterDesc> kitParameters;
    std::vector<NativeEffectParameter> parameters;
    // Owns the texts that kitParameters' description pointers refer to, so it must live as long as
    // they do.
    std::vector<std::vector<char>> descriptionTexts;
    // Starts at one for the entry; each instance adds its own, so the description outlasts
    // whichever goes first.
    std::atomic<int> references{1};
};

namespace
{
// A plug-in that claims more is taken for damaged.
constexpr uint32_t kMaxParameters = 1024;
constexpr int kMaxDefinitions = 4096;

AudioHostState gHostState{};

void Retain(NativeEffectDescription* description)
{
    // Relaxed is enough because the caller already holds a reference, so the count cannot reach
    // zero meanwhile.
    description->references.fetch_add(1, std::memory_order_relaxed);
}
void ReleaseDescription(NativeEffectDescription* description)
{
    // Acquire and release order makes the other holders' earlier writes visible to the thread that
    // deletes.
    if (description != nullptr && description->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        QUELT_DELETE(description, kMemAudio);
}

// Null means the callback must return *result at once: the kit's own error, or ERR_INVALID_HANDLE
// when the user data is null, as it is once ReleaseForward has cleared it.
NativeEffectInstance* InstanceOf(DSPState* dspState, int* result)
{
    void* data = nullptr;
    *result = dspState->instance->getUserData(&data);
    if (*result != OK)
        return nullptr;
    if (data == nullptr)
        *result = ERR_INVALID_HANDLE;
    return static_cast<NativeEffectInstance*>(data);
}

// Plug-in codes have no meaning to the kit, so any nonzero one becomes the same kit error.
int Forwarded(int pluginResult)
{
    return pluginResult != 0 ? ERR_UNSUPPORTED : OK;
}

void RefreshFromHost(NativeEffectState& state)
{
    // Only the low two bits come from the host; the instance's own bits stay. State flags 8 with
    // host flags 1 give 9, and with host flags 2 afterwards 10.
    state.flags = (state.flags & ~3u) | (gHostState.flags & 3u);
    state.currentDSPTick = gHostState.dspTick;
    state.sampleRate = gHostState.sampleRate;
    state.dspBufferSize = gHostState.dspBufferSize;
}

// Runs inside createDSP, before CreateInstance has the unit, so the instance must already be
// complete and reachable as user data. The state is refreshed first to let the plug-in's create
// read the sample rate and block size.
int CreateForward(DSPState* dspState)
{
    int result = OK;
    NativeEffectInstance* instance = InstanceOf(dspState, &result);
    if (instance == nullptr)
        return result;
    RefreshFromHost(instance->state);
    const NativeEffectDefinition& definition = instance->description->definition;
    if (definition.flags & NativeEffectDefinition::kSpatializer)
    {
        float* data = static_cast<float*>(QUELT_MALLOC(kMemAudio, kNativeSpatializerDataSize));
        std::memset(data, 0, kNativeSpatializerDataSize);
        // Sets the diagonals of two 4x4 matrices laid end to end, making both the identity: m = 1,
        // i = 2 writes element 26, row 2 and column 2 of the second. They fill 128 of the 152
        // bytes; the rest stays zero.
        for (int m = 0; m < 2; ++m)
            for (int i = 0; i < 4; ++i)
                data[m * 16 + i * 5] = 1.0f;
        instance->state.spatializerData = data;
    }
    if (definition.create != nullptr)
        result = Forwarded(definition.create(&instance->state));
    dspState->plugindata = instance;
    return result;
}

int ReleaseForward(DSPState* dspState)
{
    int result = OK;
    NativeEffectInstance* instance = InstanceOf(dspState, &result);
    if (instance == nullptr)
        return result;
    // Cleared first, so a callback arriving on this unit from here on finds no instance instead of
    // freed memory.
    dspState->instance->setUserData(nullptr);
    const NativeEffectDefinition& definition = instance->description->definition;
    if (definition.release != nullptr)
        result = Forwarded(definition.release(&instance->state));
    if (definition.flags & NativeEffectDefinition::kSpatializer)
        QUELT_FREE(kMemAudio, instance->state.spatializerData);
    // Needs no case for an instance outside a list: it is linked to itself, and these writes then
    // change nothing that matters.
    instance->previous->next = instance->next;
    instance->next->previous = instance->previous;
    // May delete the description, and with it the definition used above, so it comes after the
    // last use of both.
    ReleaseDescription(instance->description);
    QUELT_FREE(kMemAudio, instance);
    return result;
}

int ResetForward(DSPState* dspState)
{
    int result = OK;
    NativeEffectInstance* instance = InstanceOf(dspState, &result);
    if (instance == nullptr)
        return result;
    const NativeEffectDefinition& definition = instance->description->definition;
    // A callback the definition leaves null counts as success, here and in the other forwardings.
    return definition.reset != nullptr ? Forwarded(definition.reset(&instance->state)) : OK;
}

int ReadForward(DSPState* dspState, float* in, float* out, unsigned length, int inChannels, int outChannels)
{
    int result = OK;
    NativeEffectInstance* instance = InstanceOf(dspState, &result);
    if (instance == nullptr)
        return result;
    NativeEffectState& state = instance->state;
    RefreshFromHost(state);
    bool clearAfter = false;
    // Samples, not frames: 1024 frames of 2 channels make 2048. A negative channel count is taken
    // as zero, since converted to size_t it would become huge.
    const size_t count = size_t(length) * size_t(std::max(inChannels, 0));
    if (state.sideChainBuffer != nullptr && (state.flags & NativeEffectState::kSideChainTarget))
    {
        // The buffer is current only if exactly one block has passed since the last call. With
        // length 1024, ticks 4096 and 5120 differ by 1024 and the contents are used, then cleared;
        // 4096 and 6144 differ by 2048, so they are stale and cleared before processing.
        if (state.currentDSPTick - state.previousDSPTick != length)
            std::memset(state.sideChainBuffer, 0, count * sizeof(float));
        else
            clearAfter = true;
    }
    const NativeEffectDefinition& definition = instance->description->definition;
    if (definition.process != nullptr)
        result = Forwarded(definition.process(&state, in, out, length, inChannels, outChannels));
    // Stored after the process call, so that the plug-in can still compare the two ticks itself.
    state.previousDSPTick = state.currentDSPTick;
    if (clearAfter)
        std::memset(state.sideChainBuffer, 0, count * sizeof(float));
    return result;
}

int SetPositionForward(DSPState* dspState, unsigned position)
{
    int result = OK;
    NativeEffectInstance* instance = InstanceOf(dspState, &result);
    if (instance == nullptr)
        return result;
    const NativeEffectDefinition& definition = instance->description->definition;
    return definition.setPosition != nullptr ? Forwarded(definition.setPosition(&instance->state, position)) : OK;
}

int SetParameterForward(DSPState* dspState, int index, float value)
{
    int result = OK;
    NativeEffectInstance* instance = InstanceOf(dspState, &result);
    if (instance == nullptr)
        return result;
    const NativeEffectDefinition& definition = instance->description->definition;
    return definition.setFloatParameter != nullptr
               ? Forwarded(definition.setFloatParameter(&instance->state, index, value))
               : OK;
}

int GetParameterForward(DSPState* dspState, int index, float* value, char* text)
{
    int result = OK;
    NativeEffectInstance* instance = InstanceOf(dspState, &result);
    if (instance == nullptr)
        return result;
    const NativeEffectDefinition& definition = instance->description->definition;
    return definition.getFloatParameter != nullptr
               ? Forwarded(definition.getFloatParameter(&instance->state, index, value, text))
               : OK;
}

// Copies at most size - 1 characters and always terminates. The source may lack a terminator if it
// has at least that many readable bytes; size must not be zero, as size - 1 would wrap.
void CopyText(char* to, const char* from, size_t size)
{
    const size_t n = strnlen(from, size - 1);
    std::memcpy(to, from, n);
    to[n] = 0;
}

// Null, after a warning, for a definition the host will not read: one that
// says it is shorter than the interface's record, or claims an absurd
// number of parameters (or parameters without their array).
NativeEffectDescription* MakeDescription(const NativeEffectDefinition& definition)
{
    // One byte more than the definition's name field, which may be filled to the last of its 32
    // bytes without a terminator. Both warnings print this copy.
    char name[33] = {};
    CopyText(name, definition.name, sizeof name);
    // A longer record is accepted, but only the part known here is copied from it.
    if (definition.structSize < sizeof(NativeEffectDefinition))
    {
        WarningString(Format("Audio effect \"%s\" is not loaded: its definition has %u bytes, the host reads %u", name,
                             definition.structSize, unsigned(sizeof(NativeEffectDefinition)))
                          .c_str());
        return nullptr;
    }
    if (definition.parameterCount > kMaxParameters ||
        (definition.parameterCount > 0 && definition.parameters == nullptr))
    {
        WarningString(
            Format("Audio effect \"%s\" is not loaded: it declares %u parameters", name, definition.parameterCount)
                .c_str());
        return nullptr;
    }
    NativeEffectDescription* description = QUELT_NEW(NativeEffectDescription, kMemAudio)();
    description->definition = definition;
    // The plain copy above may have left the name unterminated; this cuts it to 31 characters and
    // a zero.
    CopyText(description->definition.name, definition.name, sizeof definition.name);
    DSPDescription& kit = description->kit;
    CopyText(kit.name, definition.name, sizeof kit.name);
    kit.version = 0;
    kit.channels = 0;
    kit.create = &CreateForward;
    kit.release = &ReleaseForward;
    kit.reset = &ResetForward;
    kit.read = &ReadForward;
    kit.setposition = &SetPositionForward;
    kit.setparameter = &SetParameterForward;
    kit.getparameter = &GetParameterForward;
    const uint32_t count = definition.parameterCount;
    description->parameters.assign(definition.parameters, definition.parameters + count);
    // Sized in full before the loop, because the kit description keeps plain pointers into these
    // vectors; they must not grow afterwards.
    description->kitParameters.resize(count);
    description->descriptionTexts.resize(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const NativeEffectParameter& p = description->parameters[i];
        DSPParameterDesc& k = description->kitParameters[i];
        k.min = p.min;
        k.max = p.max;
        k.defaultval = p.defaultValue;
        CopyText(k.name, p.name, sizeof k.name);
        CopyText(k.label, p.unit, sizeof k.label);
        const char* text = p.description != nullptr ? p.description : "";
        // The extra one takes the terminator along: a text of 4 characters is stored as 5. A null
        // description becomes an empty text.
        description->descriptionTexts[i].assign(text, text + std::strlen(text) + 1);
        k.description = description->descriptionTexts[i].data();
    }
    // Points the copied definition at the copied parameters, so it no longer depends on the
    // plug-in's array.
    description->definition.parameters = description->parameters.data();
    kit.numparameters = int(count);
    kit.paramdesc = description->kitParameters.data();
    return description;
}

// An empty ring is a sentinel linked to itself. Linking and unlinking then need no special case
// for the first or last instance; the sentinel's other fields stay zero.
NativeEffectInstance* MakeSentinel()
{
    NativeEffectInstance* sentinel =
        static_cast<NativeEffectInstance*>(QUELT_MALLOC(kMemAudio, sizeof(NativeEffectInstance)));
    std::memset(sentinel, 0, sizeof *sentinel);
    sentinel->previous = sentinel->next = sentinel;
    return sentinel;
}

int MasterDSPProcess(NativeEffectState* state, float* in, float* out, unsigned length, int inChannels, int)
{
    // The kit's mixer thread is the only writer of the tick after start-up.
    state->hostState->dspTick += length;
    std::memcpy(out, in, size_t(length) * size_t(std::max(inChannels, 0)) * sizeof(float));
    return 0;
}
} // namespace

AudioHostState& GetAudioHostState()
{
    return gHostState;
}

// Built once, on the first call. It carries the full structSize because it has to pass
// MakeDescription's check like a plug-in's definition.
const NativeEffectDefinition& GetMasterDSPDefinition()
{
    static const NativeEffectDefinition definition = []
    {
        NativeEffectDefinition d{};
        d.structSize = sizeof(NativeEffectDefinition);
        d.parameterStructSize = 64;
        std::strcpy(d.name, "MasterDSP");
        d.process = &MasterDSPProcess;
        return d;
    }();
    return definition;
}

// Null while the entry has no description, which is also the case after Release, so callers must
// check.
const NativeEffectDefinition* NativeEffect::GetDefinition() const
{
    return description != nullptr ? &description->definition : nullptr;
}

// Without an instance list the entry cannot reach its units: its Release leaves them running, and
// they keep the description alive through their own references.
NativeEffect* CreateNativeEffect(const NativeEffectDefinition& definition, bool withInstanceList)
{
    NativeEffectDescription* description = MakeDescription(definition);
    if (description == nullptr)
        return nullptr;
    NativeEffect* effect = QUELT_NEW(NativeEffect, kMemAudio)();
    effect->description = description;
    effect->instances = withInstanceList ? MakeSentinel() : nullptr;
    return effect;
}

void DestroyNativeEffect(NativeEffect* effect)
{
    if (effect != nullptr)
        QUELT_DELETE(effect, kMemAudio);
}

// A built-in type is created by the kit alone: it gets no instance record or description
// reference, and the other arguments are ignored.
DSP* NativeEffect::CreateInstance(System& system, void* effectData, float* sideChainBuffer, void** spatializerData)
{
    if (builtinType != 0)
    {
        DSP* dsp = nullptr;
        return system.createDSPByType(builtinType, &dsp) == OK ? dsp : nullptr;
    }
    NativeEffectInstance* instance =
        static_cast<NativeEffectInstance*>(QUELT_MALLOC(kMemAudio, sizeof(NativeEffectInstance)));
    // The zeros matter: spatializerData must read null until CreateForward allocates it, as both
    // outcomes below test it.
    std::memset(instance, 0, sizeof *instance);
    instance->state.structSize = sizeof(NativeEffectState);
    instance->state.effectData = effectData;
    instance->state.sideChainBuffer = sideChainBuffer;
    instance->state.hostState = &gHostState;
    instance->state.hostAPIVersion = kNativeEffectHostVersion;
    if (description->definition.flags & NativeEffectDefinition::kSideChainTarget)
        instance->state.flags = NativeEffectState::kSideChainTarget;
    // Taken before createDSP, whose callbacks already use the description.
    Retain(description);
    instance->description = description;
    if (instances != nullptr)
    {
        // Inserts just before the sentinel, which is the end of the list.
        instance->previous = instances->previous;
        instance->next = instances;
        instances->previous->next = instance;
        instances->previous = instance;
    }
    else
        instance->previous = instance->next = instance;
    // The one kit description of the effect carries the instance for this createDSP call, and the
    // next creation overwrites it. Two creations of the same effect must therefore not overlap.
    description->kit.userdata = instance;
    DSP* dsp = nullptr;
    if (system.createDSP(&description->kit, &dsp) == OK && dsp != nullptr)
    {
        instance->dsp = dsp;
        // Otherwise the caller's pointer is left as it was. The record belongs to the instance and
        // is freed with it.
        if (spatializerData != nullptr && instance->state.spatializerData != nullptr)
            *spatializerData = instance->state.spatializerData;
        return dsp;
    }
    // The kit ran the create forwarding, or not: undo what it may have done.
    if (instance->state.spatializerData != nullptr)
        QUELT_FREE(kMemAudio, instance->state.spatializerData);
    instance->previous->next = instance->next;
    instance->next->previous = instance->previous;
    // Gives back only the instance's reference; the entry still holds its own.
    ReleaseDescription(description);
    QUELT_FREE(kMemAudio, instance);
    return nullptr;
}

void NativeEffect::Release()
{
    if (instances != nullptr)
    {
        // Takes the first instance again each time, because handling one unlinks it; stepping on
        // from it would read a record that is already freed.
        while (instances->next != instances)
        {
            NativeEffectInstance* instance = instances->next;
            DSP* dsp = instance->dsp;
            if (dsp != nullptr)
                dsp->release(); // the release forwarding unlinks and frees it
            else
            {
                instance->previous->next = instance->next;
                instance->next->previous = instance->previous;
            }
        }
        QUELT_FREE(kMemAudio, instances);
        instances = nullptr;
    }
    // Accepts null, so built-in entries and a second Release pass through. Units outside a list
    // may keep the description alive beyond this point.
    ReleaseDescription(description);
    description = nullptr;
}

NativeEffectSource GetLoadedPluginEffectSource()
{
    return NativeEffectSource{&GetNativePluginCount, &GetPluginAudioEffectDefinitions};
}

// Existing entries are kept as they are, so pointers to them and their running units survive a
// refresh that still offers them.
void RefreshNativeEffects(std::vector<NativeEffect*>& list, const NativeEffectSource& source)
{
    // Built-in entries count as seen from the start, since no plug-in offers them and they would
    // be removed below.
    for (NativeEffect* effect : list)
        effect->seen = effect->builtinType != 0;
    const int plugins = source.count != nullptr ? source.count() : 0;
    for (int plugin = 0; plugin < plugins; ++plugin)
    {
        void* out = nullptr;
        int count = source.definitions(plugin, &out);
        NativeEffectDefinition** definitions = static_cast<NativeEffectDefinition**>(out);
        if (count <= 0 || definitions == nullptr)
            continue;
        if (count > kMaxDefinitions)
        {
            WarningString(
                Format("A native audio plug-in lists %d effects; only the first %d are read", count, kMaxDefinitions)
                    .c_str());
            count = kMaxDefinitions;
        }
        for (int i = 0; i < count; ++i)
        {
            const NativeEffectDefinition* definition = definitions[i];
            if (definition == nullptr)
                continue;
            char name[33] = {};
            CopyText(name, definition->name, sizeof name);
            // Entries without a description are passed over. On a match the stored definition
            // stays, and the newly offered one is ignored even if it differs.
            auto found =
                std::find_if(list.begin(), list.end(),
                             [&](NativeEffect* e)
                             { return e->description && std::strcmp(e->description->definition.name, name) == 0; });
            if (found != list.end())
            {
                (*found)->seen = true;
                continue;
            }
            // A refused definition leaves no entry, so the next refresh tries it again and warns
            // again.
            NativeEffect* effect = CreateNativeEffect(*definition, true);
            if (effect == nullptr)
                continue;
            effect->seen = true;
            list.push_back(effect);
        }
    }
    for (size_t i = 0; i < list.size();)
    {
        if (list[i]->seen)
        {
            ++i;
            continue;
        }
        // Release ends the entry's units while it still exists. The last entry then fills the gap,
        // so i stays put to examine it; A, B, C without A becomes C, B, and the order is not kept.
        list[i]->Release();
        DestroyNativeEffect(list[i]);
        list[i] = list.back();
        list.pop_back();
    }
}

// Appends to out without clearing it; entries without a definition are skipped.
void CollectSpatializerEffects(const std::vector<NativeEffect*>& list, std::vector<NativeEffect*>& out)
{
    for (NativeEffect* effect : list)
        if (const NativeEffectDefinition* definition = effect->GetDefinition())
            if (definition->flags & NativeEffectDefinition::kSpatializer)
                out.push_back(effect);
}

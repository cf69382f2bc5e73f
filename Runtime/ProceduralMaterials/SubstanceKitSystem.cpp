/*
 * Links the packages of procedural materials into kit handles and computes their output textures
 * with them. LinkRequests pushes a batch of packages into one linker, and the requests that
 * succeed share the resulting LinkedSubstance; those that fail are marked broken. GenerateRequest
 * then tries the cache, pushes the altered inputs and outputs, and starts the kit, which calls
 * back for input images, for finished outputs and when the memory budget is exceeded. These
 * callbacks find their request through m_CurrentLinkRequest, m_CurrentRequest and
 * m_CurrentOutputs, so those must be set around the kit calls and cleared afterwards.
 */
#include "Runtime/ProceduralMaterials/SubstanceKitSystem.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/ProceduralMaterials/ProceduralCacheFile.h"
#include "Runtime/ProceduralMaterials/ProceduralMaterial.h"
#include "Runtime/Textures/TextureFormat.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <new>

namespace
{
// Alignments below 16 are raised to 16. The memory carries kMemSubstance because KitFree and
// OnOutput free kit blocks under that label, so the three must change together.
void* KitMalloc(size_t size, size_t alignment)
{
    void* memory = QUELT_MALLOC_ALIGNED(kMemSubstance, size, alignment < 16 ? 16 : alignment);
    if (memory == nullptr)
        ErrorString(Format("Could not allocate %d bytes in OnMalloc (SubstanceSystem)", int(size)).c_str());
    return memory;
}

void KitFree(void* pointer)
{
    QUELT_FREE(kMemSubstance, pointer);
}

// The high half names the output inside its package and stays fixed; the low half (LinkedUID) is
// what the linker currently calls it. For 0x1234567800000000 the two are 0x12345678 and 0.
uint32_t PackageUID(const ProceduralOutputDesc& desc)
{
    return uint32_t(desc.substanceTextureUID >> 32);
}

uint32_t LinkedUID(const ProceduralOutputDesc& desc)
{
    return uint32_t(desc.substanceTextureUID);
}

void Break(ProceduralMaterialData& request)
{
    request.m_Flags |= kProceduralBroken;
}

// These two inputs are fixed while linking, so they are not pushed before a computation and may be
// absent from the linked substance.
bool IsConstantInput(const ProceduralMaterialData& request, const SubstanceInput& input)
{
    return (request.m_Flags & kProceduralConstSizeAndSeed) != 0 &&
           (input.name == "$outputsize" || input.name == "$randomseed");
}

// Gives the code that ShuffleOutput takes for a texture format. Formats without a case share 0 and
// raise no error, so one that needs its own code has to be added here.
int KitFormatCode(int textureFormat)
{
    switch (textureFormat)
    {
    case 10:
        return 1;
    case 12:
        return 17;
    case 32:
    case 33:
        return 7;
    case 34:
        return 11;
    default:
        return 0;
    }
}
} // namespace

SubstanceKitSystem::SubstanceKitSystem()
{
    SubstanceKit::CreateContext(&m_Context, this, 65540, 0);
    SubstanceKit::SetContextCallback(m_Context, SubstanceKit::kCallbackOutputComputed,
                                     reinterpret_cast<void*>(&OnOutput));
    SubstanceKit::SetContextCallback(m_Context, SubstanceKit::kCallbackMalloc, reinterpret_cast<void*>(&KitMalloc));
    SubstanceKit::SetContextCallback(m_Context, SubstanceKit::kCallbackFree, reinterpret_cast<void*>(&KitFree));
    SubstanceKit::SetContextCallback(m_Context, SubstanceKit::kCallbackInputImage,
                                     reinterpret_cast<void*>(&OnInputImage));
    SubstanceKit::SetContextCallback(m_Context, SubstanceKit::kCallbackBudgetExceeded,
                                     reinterpret_cast<void*>(&OnBudgetExceeded));
}

SubstanceKitSystem::~SubstanceKitSystem()
{
    // The thread stops before anything it could be using is released; the context goes last, after
    // the handles made from it.
    StopThread();
    // Handles still queued for release go while the kit is here.
    DiscardQueuedCommands();
    if (m_Context != nullptr)
        SubstanceKit::ReleaseContext(m_Context);
}

void SubstanceKitSystem::ReleaseKitHandle(void* handle)
{
    if (handle != nullptr)
        SubstanceKit::ReleaseHandle(static_cast<SubstanceKit::Handle*>(handle));
}

// ---- Linking ----

void SubstanceKitSystem::OnCollision(int kind, uint32_t oldUID, uint32_t newUID, void* user)
{
    // The rename belongs to the request being linked at that moment. The match is on the package
    // identifier, which does not change: with 5 renamed to 9, an output 0x0000000500000005 becomes
    // 0x0000000500000009.
    ProceduralMaterialData* request = static_cast<SubstanceKitSystem*>(user)->m_CurrentLinkRequest;
    if (request == nullptr)
        return;
    if (kind == 1)
    {
        for (SubstanceInput& input : request->m_Inputs)
            if (input.internalIdentifier == oldUID)
            {
                input.linkedIdentifier = newUID;
                break;
            }
    }
    else if (kind == 0)
    {
        for (ProceduralOutputDesc& desc : request->outputs)
        {
            // No early exit here: one output may be the renamed one while others take their alpha
            // from it.
            if (PackageUID(desc) == oldUID)
                desc.SetLinkedUID(newUID);
            if (uint32_t(desc.alphaSourceUID >> 32) == oldUID)
                desc.alphaSourceUID = (desc.alphaSourceUID & 0xFFFFFFFF00000000ull) | newUID;
        }
    }
}

// Replaces each output by a shuffled one that has the channel order, format and mips the texture
// needs, and records the new identifier. It must run after the package is pushed, since it starts
// from the identifiers OnCollision may have changed. A non-zero result stops at the first output
// that fails, and the caller then breaks the request.
int SubstanceKitSystem::ShuffleOutputs(SubstanceKit::LinkerHandle* linker, ProceduralMaterialData& request)
{
    for (ProceduralOutputDesc& desc : request.outputs)
    {
        desc.preShuffleUID = LinkedUID(desc);
        SubstanceKit::ShuffleRecord record{};
        // By default a channel comes from the same channel of the output itself. The pair 0, 1
        // keeps a value as it is and 1, 0 inverts it; applyPairs is set wherever an inverted pair
        // is used.
        for (uint32_t c = 0; c < 4; ++c)
            record.channels[c] = SubstanceKit::ShuffleChannel{LinkedUID(desc), c, 0.0f, 1.0f};
        if (desc.usageMode == 3)
        {
            // Usage 3 puts the inverted green channel in red, green and blue, and red unchanged in
            // alpha.
            for (int c = 0; c < 3; ++c)
                record.channels[c] = SubstanceKit::ShuffleChannel{LinkedUID(desc), 1, 1.0f, 0.0f};
            record.channels[3] = SubstanceKit::ShuffleChannel{LinkedUID(desc), 0, 0.0f, 1.0f};
            record.applyPairs = 1;
        }
        else if (desc.usageMode == 4)
        {
            record.channels[1].first = 1.0f;
            record.channels[1].second = 0.0f;
            record.applyPairs = 1;
        }
        else
        {
            // Alpha can come from another output: from its first channel when that is grayscale,
            // otherwise from its alpha. The inversion below also applies when no other source is
            // set.
            if (desc.alphaSource != 0 && uint32_t(desc.alphaSourceUID) != 0)
                record.channels[3] = SubstanceKit::ShuffleChannel{uint32_t(desc.alphaSourceUID),
                                                                  desc.alphaSourceIsGrayscale ? 0u : 3u, 0.0f, 1.0f};
            if (desc.alphaSourceIsInverted)
            {
                record.channels[3].first = 1.0f;
                record.channels[3].second = 0.0f;
                record.applyPairs = 1;
            }
        }
        if (desc.textureFormat == kTexFormatARGB32)
        {
            // The record is in RGBA order up to here; ARGB32 needs alpha first, so the channels
            // move up by one: A, R, G, B. The copy keeps the assignments from reading channels
            // already overwritten.
            const SubstanceKit::ShuffleRecord rgba = record;
            record.channels[0] = rgba.channels[3];
            record.channels[1] = rgba.channels[0];
            record.channels[2] = rgba.channels[1];
            record.channels[3] = rgba.channels[2];
        }
        uint32_t shuffled = 0;
        const int result =
            SubstanceKit::ShuffleOutput(linker, &shuffled, KitFormatCode(desc.textureFormat), desc.mipmaps, 2, &record);
        if (result != 0)
            return result;
        desc.SetLinkedUID(shuffled);
        if (desc.alphaSource != 0)
        {
            // An input that alters the alpha source now alters this output as well; otherwise a
            // change of that input would leave the old alpha in place.
            const uint32_t alphaPackageUID = uint32_t(desc.alphaSourceUID >> 32);
            for (SubstanceInput& input : request.m_Inputs)
                if (input.alteredTexturesUID.count(alphaPackageUID) != 0)
                    input.alteredTexturesUID.insert(PackageUID(desc));
        }
    }
    return 0;
}

// Requests can drop out one at a time: one that fails is broken and skipped, and the others go on.
// A failure of a shared step (creating the linker, the first select call, the link, the handle)
// breaks the whole batch.
void SubstanceKitSystem::LinkRequests(std::vector<ProceduralMaterialData*>& requests)
{
    using namespace SubstanceKit;
    if (requests.empty())
        return;
    LinkerContext* context = nullptr;
    LinkerHandle* linker = nullptr;
    if (CreateLinkerContext(&context, 65537, 19) != 0 ||
        SetLinkerCallback(context, 4, reinterpret_cast<void*>(&OnCollision), this) != 0 ||
        CreateLinkerHandle(&linker, context) != 0)
    {
        ErrorString("Failed to initialize substance linker");
        for (ProceduralMaterialData* request : requests)
            Break(*request);
        if (context != nullptr)
            ReleaseLinkerContext(context);
        return;
    }
    std::vector<ProceduralMaterialData*> batch;
    // The marks live on packages that outlast this pass. Left set, they would make the next pass
    // believe its fresh linker already has the bytes.
    auto resetPackages = [&]
    {
        for (ProceduralMaterialData* request : requests)
            if (request->packageData != nullptr)
            {
                request->packageData->m_PushedToLink = false;
                request->packageData->m_AddedPrototypes.clear();
            }
    };
    for (ProceduralMaterialData* request : requests)
    {
        if ((request->m_Flags & kProceduralBroken) != 0 || request->m_LoadingBehavior == kProceduralBakeAndDiscard)
            continue;
        m_CurrentLinkRequest = request;
        // A request may be linked again, so its outputs start from their package identifiers. This
        // has to precede the push, during which OnCollision writes the new names.
        for (ProceduralOutputDesc& desc : request->outputs)
            desc.SetLinkedUID(PackageUID(desc));
        if (!request->m_Inputs.empty() && request->m_Inputs[0].internalIdentifier == 0 &&
            !LearnInputIdentifiers(*request))
        {
            ErrorStringObject("Failed to initialize substance linker", request->materialInstanceID);
            Break(*request);
            continue;
        }
        for (SubstanceInput& input : request->m_Inputs)
            input.linkedIdentifier = input.internalIdentifier;
        for (ProceduralOutputDesc& desc : request->outputs)
            desc.alphaSourceUID = (desc.alphaSourceUID & 0xFFFFFFFF00000000ull) | (desc.alphaSourceUID >> 32);
        SubstancePackageData* package = request->packageData;
        if (package == nullptr)
        {
            ErrorStringObject("Failed to pack substance (substanceLinkerHandlePushAssemblyMemory)",
                              request->materialInstanceID);
            Break(*request);
            continue;
        }
        // A package is pushed once for different prototypes but again for a repeated one, so that
        // both materials get outputs of their own. Two materials of Stone push twice; Stone and
        // Brick from the same package push once, since the second finds the package pushed and its
        // own name not yet added.
        const bool pushed = package->m_PushedToLink;
        const bool known = package->m_AddedPrototypes.count(request->m_PrototypeName) != 0;
        if (!pushed || known)
        {
            const dynamic_array<uint8_t>& bytes = package->GetPackageData();
            if (substanceLinkerHandlePushAssemblyMemory(linker, bytes.data(), bytes.size()) != 0)
            {
                ErrorStringObject("Failed to pack substance (substanceLinkerHandlePushAssemblyMemory)",
                                  request->materialInstanceID);
                Break(*request);
                continue;
            }
            package->m_PushedToLink = true;
        }
        package->m_AddedPrototypes.insert(request->m_PrototypeName);
        if (const int result = ShuffleOutputs(linker, *request))
        {
            ErrorStringObject(Format("Failed to pack substance (ShuffleOutputs, %d)", result).c_str(),
                              request->materialInstanceID);
            Break(*request);
            continue;
        }
        if ((request->m_Flags & kProceduralConstSizeAndSeed) != 0)
            for (const SubstanceInput& input : request->m_Inputs)
                if (IsConstantInput(*request, input))
                {
                    const int32_t value[4] = {int32_t(input.value.scalar[0]), int32_t(input.value.scalar[1]),
                                              int32_t(input.value.scalar[2]), int32_t(input.value.scalar[3])};
                    if (SetConstantInputValue(linker, input.linkedIdentifier, value) != 0)
                        break;
                }
        batch.push_back(request);
    }
    m_CurrentLinkRequest = nullptr;
    if (!batch.empty() && substanceLinkerHandleSelectOutputs(linker, 2, 0) != 0)
    {
        ErrorString("Failed to pack substances (substanceLinkerHandleSelectOutputs)");
        for (ProceduralMaterialData* request : batch)
            Break(*request);
        batch.clear();
    }
    // Runs backwards so that erasing a request does not move those still to be visited. The break
    // leaves the loop over the outputs of the erased request; the outer loop goes on.
    for (size_t i = batch.size(); i-- > 0;)
        for (const ProceduralOutputDesc& desc : batch[i]->outputs)
            if (const int result = substanceLinkerHandleSelectOutputs(linker, 1, desc.preShuffleUID))
            {
                ErrorStringObject(
                    Format("Failed to pack substance (Substance_Linker_Select_Select, %d)", result).c_str(),
                    batch[i]->materialInstanceID);
                Break(*batch[i]);
                batch.erase(batch.begin() + std::ptrdiff_t(i));
                break;
            }
    const uint8_t* linkedBytes = nullptr;
    size_t linkedSize = 0;
    LinkedSubstance* linked = nullptr;
    if (!batch.empty())
    {
        // A renderer's copy alone in its batch reuses the linked data its
        // package saved for the prototype, or saves what it links.
        ProceduralMaterialData* clone =
            batch.size() == 1 && (batch[0]->m_Flags & kProceduralClone) != 0 && batch[0]->packageData != nullptr
                ? batch[0]
                : nullptr;
        if (clone != nullptr && clone->packageData->HasLinkedData(clone->m_PrototypeName))
        {
            linked = QUELT_NEW(LinkedSubstance, kMemSubstance)();
            const uint8_t* stored = clone->packageData->GetLinkedData(clone->m_PrototypeName);
            linked->assembly.assign(stored, stored + clone->packageData->GetLinkedDataSize(clone->m_PrototypeName));
        }
        else if (substanceLinkerHandleLink(linker, &linkedBytes, &linkedSize) != 0)
        {
            ErrorStringObject("Failed to pack substances (substanceLinkerHandleLink)", batch[0]->materialInstanceID);
            for (ProceduralMaterialData* request : batch)
                Break(*request);
            batch.clear();
        }
        else
        {
            if (clone != nullptr &&
                !clone->packageData->SaveLinkedData(clone->m_PrototypeName, linkedBytes, linkedSize))
                WarningString(
                    Format("Failed to save SBSBIN data for material %s", clone->m_PrototypeName.c_str()).c_str());
            linked = QUELT_NEW(LinkedSubstance, kMemSubstance)();
            // The copy is taken before the linker that produced the bytes is destroyed below.
            linked->assembly.assign(linkedBytes, linkedBytes + linkedSize);
        }
    }
    resetPackages();
    DestroyLinkerHandle(linker);
    ReleaseLinkerContext(context);
    if (linked == nullptr)
        return;
    Handle* handle = nullptr;
    if (substanceHandleInit(&handle, m_Context, linked->assembly.data(), linked->assembly.size(), nullptr) != 0)
    {
        ErrorStringObject("Failed to pack substances (substanceHandleInit)", batch[0]->materialInstanceID);
        for (ProceduralMaterialData* request : batch)
            Break(*request);
        QUELT_DELETE(linked, kMemSubstance);
        return;
    }
    linked->handle = handle;
    for (ProceduralMaterialData* request : batch)
    {
        bool complete = true;
        for (SubstanceInput& input : request->m_Inputs)
        {
            // Positions in the linked substance may differ from those in the package, so the input
            // is searched by its linked identifier until GetInputDesc fails past the end. An input
            // not found gets index 0xFFFFFFFF and breaks the request, unless it was fixed while
            // linking.
            uint32_t index = 0;
            InputDesc desc;
            int found = -1;
            while (GetInputDesc(handle, index, &desc) == 0)
            {
                if (desc.uid == input.linkedIdentifier)
                {
                    found = int(index);
                    break;
                }
                ++index;
            }
            input.internalIndex = uint32_t(found);
            if (found < 0 && !IsConstantInput(*request, input))
                complete = false;
        }
        if (!complete)
        {
            ErrorStringObject("Failed to pack substances (SubstanceInputDesc)", request->materialInstanceID);
            Break(*request);
            continue;
        }
        if ((request->m_Flags & kProceduralClone) != 0)
            linked->assemblyOwnedByPackage = true;
        request->SetLinkedSubstance(linked);
        ++linked->users;
        request->m_Flags |= kProceduralLinked;
    }
    // The pass's own reference; the last one releases the handle.
    ProceduralMaterialData owner;
    owner.linked = linked;
}

// Reads internalIndex as the position in the package, so it must run before LinkRequests
// overwrites that field with the position in the linked substance. It uses a linker of its own and
// leaves the caller's untouched.
bool SubstanceKitSystem::LearnInputIdentifiers(ProceduralMaterialData& request)
{
    using namespace SubstanceKit;
    // Data saved before identifiers were stored: the package linked alone
    // tells each input's identifier by its index.
    if (request.packageData == nullptr)
        return false;
    LinkerContext* context = nullptr;
    LinkerHandle* linker = nullptr;
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    const dynamic_array<uint8_t>& package = request.packageData->GetPackageData();
    const bool linkedAlone = CreateLinkerContext(&context, 65537, 19) == 0 &&
                             CreateLinkerHandle(&linker, context) == 0 &&
                             substanceLinkerHandlePushAssemblyMemory(linker, package.data(), package.size()) == 0 &&
                             substanceLinkerHandleLink(linker, &bytes, &size) == 0;
    Handle* handle = nullptr;
    if (linkedAlone && substanceHandleInit(&handle, m_Context, bytes, size, nullptr) == 0)
    {
        for (SubstanceInput& input : request.m_Inputs)
        {
            InputDesc desc;
            if (GetInputDesc(handle, input.internalIndex, &desc) == 0)
                input.internalIdentifier = desc.uid;
        }
        ReleaseHandle(handle);
    }
    if (linker != nullptr)
        DestroyLinkerHandle(linker);
    if (context != nullptr)
        ReleaseLinkerContext(context);
    return linkedAlone;
}

// ---- Memory budgets ----

void SubstanceKitSystem::SetBudget(LinkedSubstance& linked, bool useWorkingLevel, bool raise)
{
    // A substance has two budgets: the working level while it is the active one, and the cache
    // size otherwise. With raise, the working level first goes up by one.
    SubstanceKit::Handle* handle = static_cast<SubstanceKit::Handle*>(linked.handle);
    if (handle == nullptr)
        return;
    uint8_t record[112] = {};
    const int usage = m_KitProcessorUsage.load();
    const int processors = std::max(int(std::thread::hardware_concurrency()), 1);
    // Usage 2 takes half of the processors, usage 1 a single one, and other values all 32 entries.
    // With 8 processors and usage 2, four entries get 9 and 28 get 1; more than 32 cores fill the
    // table and no more.
    const int cores = usage == 2 ? std::max(processors / 2, 1) : usage == 1 ? 1 : 32;
    for (int i = 0; i < 32; ++i)
        record[4 + i] = i < cores ? 9 : 1;
    if (raise)
        ++linked.budgetLevel;
    const int level = useWorkingLevel ? linked.budgetLevel.load() : linked.cacheSize.load();
    // Levels 0 to 2 give 128, 256 and 512 MiB (134217728 << level) and level 3 gives 0. Outside
    // that range a working level falls back to 128 MiB, and a cache size keeps the initial 1.
    uint64_t budget = 1;
    if (useWorkingLevel && (level < 0 || level > 3))
        budget = 134217728ull;
    else if (level >= 0 && level <= 2)
        budget = 134217728ull << level;
    else if (level == 3)
        budget = 0;
    for (int i = 0; i < 8; ++i)
        record[72 + i] = uint8_t(budget >> (8 * i));
    if (SubstanceKit::SetMemoryBudget(handle, 0, record, nullptr, 0) != 0)
        ErrorString("Failed to set substance memory budget");
    // A raise comes from OnBudgetExceeded, while a computation is already running, so it must not
    // start another.
    if (!raise && SubstanceKit::StartComputation(handle, 0) != 0)
        ErrorString("Failed to update substance memory budget");
}

// Moves the working budget from the substance used before to this one. The earlier one drops to
// its cache budget unless both share a handle, whose budget is set just below.
void SubstanceKitSystem::ActivateLinkedSubstance(LinkedSubstance& linked)
{
    LinkedSubstance* previous = m_ActiveLinkedSubstance.exchange(nullptr);
    if (previous != nullptr && previous != &linked && previous->handle != linked.handle)
        SetBudget(*previous, false, false);
    SetBudget(linked, true, false);
    m_ActiveLinkedSubstance.store(&linked);
}

void SubstanceKitSystem::ResetBudget(ProceduralMaterialData& request)
{
    if (request.linked != nullptr)
        SetBudget(*request.linked, false, false);
}

// The kit calls this during a computation. The working level climbs one step per call, so from 0
// it reaches 3 after three calls, and then stays.
void SubstanceKitSystem::OnBudgetExceeded(SubstanceKit::Handle*, void* user)
{
    SubstanceKitSystem& system = *static_cast<SubstanceKitSystem*>(user);
    ProceduralMaterialData* request = system.m_CurrentRequest;
    if (request != nullptr && request->linked != nullptr && request->linked->budgetLevel.load() != 3)
        system.SetBudget(*request->linked, true, true);
}

// The stored value takes effect at the next SetBudget, not at once.
void SubstanceKitSystem::SetProcessorUsage(int usage)
{
    SubstanceProcessingSystem::SetProcessorUsage(usage);
    m_KitProcessorUsage.store(usage);
}

// ---- Generation ----

void SubstanceKitSystem::OnOutput(SubstanceKit::Handle* handle, uint32_t outputIndex, void* user)
{
    SubstanceKitSystem& system = *static_cast<SubstanceKitSystem*>(user);
    SubstanceKit::OutputDesc desc;
    if (SubstanceKit::GetOutputDesc(handle, outputIndex, &desc) != 0 || system.m_CurrentOutputs == nullptr)
        return;
    auto it = system.m_OutputDescs.find(desc.uid);
    if (it == system.m_OutputDescs.end())
        return;
    if (desc.uid != LinkedUID(it->second))
    {
        WarningString(Format("Received Substance output %08x with no associated texture", desc.uid).c_str());
        return;
    }
    SubstanceKit::TextureBuffer kit;
    if (SubstanceKit::GetOutputTexture(handle, 2, desc.uid, 1, &kit) != 0)
    {
        ErrorString("Failed to retrieve substance texture data");
        return;
    }
    OutputTextureBuffer& buffer = (*system.m_CurrentOutputs)[it->second.textureInstanceID];
    // A second result for the same texture replaces the first, whose pixels are freed here. The
    // caller's map then owns the new ones.
    if (buffer.pixels != nullptr)
        QUELT_FREE(kMemSubstance, buffer.pixels);
    buffer.pixels = kit.pixels;
    buffer.size = kit.size;
    buffer.width = kit.width;
    buffer.height = kit.height;
    buffer.pixelFormat = kit.pixelFormat;
    buffer.channelOrder = kit.channelOrder;
    buffer.mipCount = kit.mipCount;
}

void SubstanceKitSystem::OnInputImage(SubstanceKit::Handle*, uint32_t inputIndex, SubstanceKit::InputImage* request,
                                      void* user)
{
    SubstanceKitSystem& system = *static_cast<SubstanceKitSystem*>(user);
    if (request != nullptr && system.m_CurrentRequest != nullptr)
        system.ApplyTextureInput(*system.m_CurrentRequest, inputIndex, *request);
}

void SubstanceKitSystem::ApplyTextureInput(ProceduralMaterialData& request, uint32_t inputIndex,
                                           SubstanceKit::InputImage& kitRequest)
{
    // Slots exist for image inputs alone, in the order of the inputs, so the number of image
    // inputs passed before the match gives the slot. For inputs float, image, image, the last one
    // has slot 1.
    const SubstanceInput* input = nullptr;
    size_t slotIndex = 0;
    for (const SubstanceInput& candidate : request.m_Inputs)
    {
        if (candidate.internalIndex == inputIndex)
        {
            input = &candidate;
            break;
        }
        if (candidate.internalType == kSubstanceImage)
            ++slotIndex;
    }
    // Sizes end at 65535 because the kit description stores them in 16 bits.
    if (input == nullptr || slotIndex >= request.textureInputs.size() || kitRequest.width < 1 ||
        kitRequest.height < 1 || kitRequest.width > 65535 || kitRequest.height > 65535)
    {
        ReportError("Failed to push Substance texture input : unexpected error", request.materialInstanceID, 0);
        return;
    }
    // Bit 16 means two bytes per channel, and bits 8 and 4 together a single channel. So 28 (16 +
    // 8 + 4) has one channel of two bytes, 2 bytes per pixel; 24 has three such channels, 6 bytes;
    // 0 has four of one byte, 4 bytes.
    const int f = kitRequest.pixelFormat;
    int channels = 0;
    TextureFormat format = kTexFormatRGB24;
    if (f == 0 || f == 16)
    {
        channels = 4;
        format = kTexFormatRGBA32;
    }
    else if (f == 8 || f == 24 || f == 12 || f == 28)
        channels = (f & 12) == 12 ? 1 : 3;
    else
    {
        ErrorString(Format("Failed to push Substance texture input : unsupported format %d for input %s", f,
                           input->name.c_str())
                        .c_str());
        return;
    }
    const bool sixteen = (f & 16) != 0;
    const int bytesPerPixel = channels * (sixteen ? 2 : 1);
    TextureInputSlot& slot = request.textureInputs[slotIndex];
    const uint32_t width = uint32_t(kitRequest.width), height = uint32_t(kitRequest.height);
    if (slot.lastRequest.width != width || slot.lastRequest.height != height || slot.lastRequest.pixelFormat != f ||
        !slot.image || slot.image->GetFormat() != format)
    {
        slot.lastRequest.width = width;
        slot.lastRequest.height = height;
        slot.lastRequest.pixelFormat = uint8_t(f);
        slot.lastRequest.channelOrder = kitRequest.channelOrder;
        slot.kitDesc.width = uint16_t(width);
        slot.kitDesc.height = uint16_t(height);
        slot.kitDesc.pixelFormat = uint8_t(f);
        slot.kitDesc.mipmaps = 0;
        slot.kitDesc.channelOrder = kitRequest.channelOrder;
        slot.image.reset(new Image(int(width), int(height), format));
        slot.buffer16.reset();
        if (sixteen)
        {
            // A 16-bit input needs its own buffer, since the image holds 8 bits per channel: 256 x
            // 256 in format 28 takes 131072 bytes. Otherwise the image's own memory is what the
            // kit reads.
            slot.buffer16.reset(new (std::nothrow) uint8_t[size_t(width) * height * size_t(bytesPerPixel)]);
            if (!slot.buffer16)
            {
                ReportError("Could not allocate memory for textureInput.buffer (ApplyTextureInput)",
                            request.materialInstanceID, 0);
                return;
            }
            slot.kitDesc.pixels = slot.buffer16.get();
        }
        else
            slot.kitDesc.pixels = slot.image->GetImageData();
    }
    if (slot.textureInstanceID != 0)
        RequestTextureInput(request.materialInstanceID, slot.textureInstanceID, slot.image.get());
    else
        slot.image->ClearImage(ColorRGBA32(0, 0, 0, 0), ImageReference::kClearAll);
    // Converted in both cases: a 16-bit buffer is only ever written here, so
    // an input without texture reads zeros there too.
    slot.ConvertPixels((f & 12) == 12, sixteen, bytesPerPixel);
    // The kit gets the slot's memory, not a copy, so the slot must not be rebuilt while the handle
    // still uses it.
    kitRequest.data = slot.kitDesc.pixels;
    AddTextureInputUser(request.linked != nullptr ? request.linked->handle : nullptr, request.materialInstanceID);
}

// Runs twice per generation. The first pass (hint false) pushes values and collects in altered the
// package identifiers of the outputs they touch; the second pushes hints and clears the changed
// and must-push flags. The first must leave those flags alone, because the second still needs them
// to set any.
void SubstanceKitSystem::ApplyInputs(ProceduralMaterialData& request, bool& any, bool hint, std::set<uint32_t>& altered)
{
    SubstanceKit::Handle* handle = static_cast<SubstanceKit::Handle*>(request.linked->handle);
    for (SubstanceInput& input : request.m_Inputs)
    {
        if (IsConstantInput(request, input))
            continue;
        if (hint)
        {
            if ((input.flags & (kSubstanceInputChanged | kSubstanceInputCached)) != 0)
            {
                if ((input.flags & kSubstanceInputNoHint) == 0)
                    SubstanceKit::PushInputValue(handle, 2048, input.internalIndex, uint32_t(input.internalType),
                                                 nullptr, nullptr);
                any = true;
                input.flags &= ~uint32_t(kSubstanceInputChanged);
            }
            if ((input.flags & kSubstanceInputMustPush) != 0)
            {
                any = true;
                input.flags &= ~uint32_t(kSubstanceInputMustPush);
            }
            continue;
        }
        // Image inputs are pushed even when unchanged, without a value: the kit asks for their
        // pixels through OnInputImage.
        if ((input.flags & (kSubstanceInputChanged | kSubstanceInputMustPush)) == 0 &&
            input.internalType != kSubstanceImage)
            continue;
        int result = 0;
        if (input.internalType >= 0 && input.internalType <= 3)
            result = SubstanceKit::PushInputValue(handle, 0, input.internalIndex, uint32_t(input.internalType),
                                                  input.value.scalar, nullptr);
        else if (IsSubstanceIntegerType(input.internalType))
        {
            const int32_t value[4] = {int32_t(input.value.scalar[0]), int32_t(input.value.scalar[1]),
                                      int32_t(input.value.scalar[2]), int32_t(input.value.scalar[3])};
            result = SubstanceKit::PushInputValue(handle, 0, input.internalIndex, uint32_t(input.internalType), value,
                                                  nullptr);
        }
        else if (input.internalType == kSubstanceImage)
            result = SubstanceKit::PushInputValue(handle, 0, input.internalIndex, 5, nullptr, nullptr);
        if (result != 0)
            ReportError("Failed to apply substance input", request.materialInstanceID, 0);
        altered.insert(input.alteredTexturesUID.begin(), input.alteredTexturesUID.end());
    }
}

// Narrows the altered identifiers to outputs that have a texture and did not come from the cache,
// and pushes those. An output without content counts as altered even if no input changed, so a new
// texture gets its first pixels.
void SubstanceKitSystem::ApplyOutputs(ProceduralMaterialData& request, bool& any, bool hint,
                                      std::set<uint32_t>& altered, const std::set<uint32_t>& cached)
{
    if (!hint)
        for (const ProceduralOutputDesc& desc : request.outputs)
            if (desc.textureInstanceID != 0 && !desc.hasContent)
            {
                altered.insert(PackageUID(desc));
                any = true;
            }
    // Cleared before the early return too, so OnOutput cannot match outputs of an earlier request.
    m_OutputDescs.clear();
    std::vector<uint32_t> push;
    for (const ProceduralOutputDesc& desc : request.outputs)
        if (desc.textureInstanceID != 0 && altered.count(PackageUID(desc)) != 0 && cached.count(PackageUID(desc)) == 0)
        {
            m_OutputDescs[LinkedUID(desc)] = desc;
            push.push_back(LinkedUID(desc));
        }
    if (push.empty())
    {
        // With nothing to push, the earlier findings are withdrawn, and GenerateRequest sees any
        // as false after the second pass.
        altered.clear();
        any = false;
        return;
    }
    if (SubstanceKit::PushOutputs(static_cast<SubstanceKit::Handle*>(request.linked->handle), hint ? 2050 : 2,
                                  push.data(), uint32_t(push.size()), nullptr) != 0)
        ReportError("Failed to apply substance texture outputs", request.materialInstanceID, 1);
}

// Returns true when the request needs no more work: broken, filled from the cache, or computed.
// False means that it is not linked or that there was nothing to compute. The order of the four
// Apply calls matters: inputs before outputs, since they fill altered, and values before hints,
// since the hint pass clears the flags.
bool SubstanceKitSystem::GenerateRequest(ProceduralMaterialData& request, std::map<int, OutputTextureBuffer>& outputs)
{
    if ((request.m_Flags & kProceduralBroken) != 0)
        return true;
    if (request.linked == nullptr || request.linked->handle == nullptr)
        return false;
    std::set<uint32_t> cached;
    // A full load from the cache skips the kit. Otherwise the outputs named in cached are left out
    // of the pushes below.
    if (ProceduralCache::LoadOutputs(request, outputs, cached))
    {
        for (SubstanceInput& input : request.m_Inputs)
            input.flags &= ~uint32_t(kSubstanceInputMustPush);
        return true;
    }
    SubstanceKit::Handle* handle = static_cast<SubstanceKit::Handle*>(request.linked->handle);
    ActivateLinkedSubstance(*request.linked);
    std::set<uint32_t> altered;
    bool any = false;
    ApplyInputs(request, any, false, altered);
    // A readable material has all its outputs marked as altered, and goes on to the computation
    // below even when any is false.
    if ((request.m_Flags & kProceduralReadable) != 0)
        for (const ProceduralOutputDesc& desc : request.outputs)
            altered.insert(PackageUID(desc));
    ApplyOutputs(request, any, false, altered, cached);
    ApplyInputs(request, any, true, altered);
    ApplyOutputs(request, any, true, altered, cached);
    if ((request.m_Flags & kProceduralReadable) == 0 && !any)
    {
        SubstanceKit::FlushPending(handle);
        return false;
    }
    // The callbacks work only while these two are set, so they are set before the start and
    // cleared only after the flush.
    m_CurrentOutputs = &outputs;
    m_CurrentRequest = &request;
    if (const int result = SubstanceKit::StartComputation(handle, 0))
        ReportError("Failed to start substance computation", request.materialInstanceID, uint32_t(result));
    SubstanceKit::FlushPending(handle);
    m_CurrentOutputs = nullptr;
    m_CurrentRequest = nullptr;
    ProceduralCache::StoreOutputs(request, outputs, cached);
    return true;
}

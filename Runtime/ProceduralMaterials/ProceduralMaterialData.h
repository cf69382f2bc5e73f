#pragma once
// The records a procedural material is made of: its inputs with their
// values and choices, the runtime slots of its image inputs, the
// descriptions of its outputs, the shared linked graph, and the part of the
// material that generation requests copy (ProceduralMaterialData). Copying
// the data takes counted references on the shared link and package.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/Texture2D.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <set>
#include <vector>

class ProceduralTexture;
class SubstancePackageData;

// Bits of a material's flag word.
enum ProceduralMaterialFlags : uint32_t
{
    kProceduralLegacyGenerateAtLoad = 0x1,
    kProceduralAnimated = 0x4,
    kProceduralSharesSourceTextures = 0x8,
    kProceduralConstSizeAndSeed = 0x20,
    kProceduralGenerateWhilePlaying = 0x40,
    kProceduralClone = 0x80,
    kProceduralBroken = 0x800,
    kProceduralReadable = 0x1000,
    kProceduralLinked = 0x8000,
    kProceduralCacheWritten = 0x10000,
    kProceduralInputChangedSinceCache = 0x20000,
};

// Bits of an input's flag word.
enum SubstanceInputFlags : uint32_t
{
    kSubstanceInputNoHint = 0x1,
    kSubstanceInputChanged = 0x2,
    kSubstanceInputCached = 0x4,
    kSubstanceInputMustPush = 0x8,
    kSubstanceInputRanged = 0x10,
};

enum ProceduralLoadingBehavior
{
    kProceduralDoNothing = 0,
    kProceduralGenerate = 1,
    kProceduralBakeAndKeep = 2,
    kProceduralBakeAndDiscard = 3,
    kProceduralCache = 4,
    kProceduralDoNothingAndCache = 5,
};

// Kit input types.
enum SubstanceInternalType
{
    kSubstanceFloat1 = 0,
    kSubstanceFloat4 = 3,
    kSubstanceInteger1 = 4,
    kSubstanceImage = 5,
    kSubstanceInteger2 = 8,
    kSubstanceInteger4 = 10,
};

// Script-visible property kinds with their own handling.
const int kSubstancePropertyBoolean = 0;
const int kSubstancePropertyEnum = 7;
const int kSubstancePropertyTexture = 8;

// Components of a kit input type: 0 for types without a value.
int SubstanceComponentCount(int internalType);
bool IsSubstanceIntegerType(int internalType);

struct SubstanceValue
{
    float scalar[4] = {0, 0, 0, 0};
    PPtr<Texture2D> texture;

    static const char* GetTypeString() { return "SubstanceValue"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(scalar[0], "scalar[0]");
        transfer.Transfer(scalar[1], "scalar[1]");
        transfer.Transfer(scalar[2], "scalar[2]");
        transfer.Transfer(scalar[3], "scalar[3]");
        transfer.Transfer(texture, "texture");
    }
};

struct SubstanceEnumItem
{
    int32_t value = 0;
    QueltStr text;

    static const char* GetTypeString() { return "SubstanceEnumItem"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value, "value");
        transfer.Transfer(text, "text");
        transfer.Align();
    }
};

struct SubstanceInput
{
    QueltStr name;
    QueltStr label;
    QueltStr group;
    QueltStr visibleIf;
    int32_t type = 1;
    SubstanceValue value;
    int32_t internalType = 0;
    uint32_t internalIndex = 0;
    uint32_t internalIdentifier = 0;
    uint32_t linkedIdentifier = 0; // not stored
    std::vector<QueltStr> componentLabels;
    float minimum = -std::numeric_limits<float>::max();
    float maximum = std::numeric_limits<float>::max();
    float step = 0.0f;
    uint32_t flags = kSubstanceInputMustPush;
    std::set<uint32_t> alteredTexturesUID;
    std::vector<SubstanceEnumItem> enumValues;

    static const char* GetTypeString() { return "SubstanceInput"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Align();
        transfer.Transfer(label, "label");
        transfer.Align();
        transfer.Transfer(group, "group");
        transfer.Align();
        transfer.Transfer(visibleIf, "visibleIf");
        transfer.Align();
        transfer.Transfer(type, "type");
        transfer.Transfer(value, "value");
        transfer.Transfer(internalType, "internalType");
        transfer.Transfer(internalIndex, "internalIndex");
        transfer.Transfer(internalIdentifier, "internalIdentifier");
        transfer.Transfer(componentLabels, "componentLabels");
        transfer.Transfer(minimum, "minimum");
        transfer.Transfer(maximum, "maximum");
        transfer.Transfer(step, "step");
        transfer.Transfer(flags, "flags");
        transfer.Transfer(alteredTexturesUID, "alteredTexturesUID");
        transfer.Transfer(enumValues, "enumValues");
        // What was cached when written is not cached in this process; every
        // value is pushed at the first generation.
        if (transfer.IsReading())
            flags = (flags & ~uint32_t(kSubstanceInputCached)) | kSubstanceInputMustPush;
    }
};

// The runtime slot of an image input. A copy keeps the ID and both
// descriptions but not the pixels, which the next request makes again.
struct TextureInputSlot
{
    int textureInstanceID = 0;
    struct KitDesc
    {
        void* pixels = nullptr;
        uint16_t width = 0;
        uint16_t height = 0;
        uint8_t pixelFormat = 0;
        uint8_t mipmaps = 0;
        uint8_t channelOrder = 0;
    } kitDesc;
    struct RequestDesc
    {
        uint32_t width = 0;
        uint32_t height = 0;
        uint8_t pixelFormat = 0;
        uint8_t channelOrder = 0;
    } lastRequest;
    std::unique_ptr<Image> image;
    std::unique_ptr<uint8_t[]> buffer16;

    TextureInputSlot() = default;
    // Turns the slot image (RGB24 for luminance requests, else as the kit
    // asked) into the pixels the kit reads: luminance as the mean of R, G
    // and B (8 bits: a new Alpha8 image; 16 bits: floor(256 x sum / 3) in
    // the buffer), colour at 16 bits as c x 257 per channel; colour at 8
    // bits is the image itself. The kit description points at the result.
    void ConvertPixels(bool luminance, bool sixteenBits, int bytesPerPixel);
    TextureInputSlot(const TextureInputSlot& other) { *this = other; }
    TextureInputSlot& operator=(const TextureInputSlot& other)
    {
        if (this != &other)
        {
            textureInstanceID = other.textureInstanceID;
            kitDesc = other.kitDesc;
            kitDesc.pixels = nullptr;
            lastRequest = other.lastRequest;
            image.reset();
            buffer16.reset();
        }
        return *this;
    }
};

// One output's description: the output fields of its texture.
struct ProceduralOutputDesc
{
    int textureInstanceID = 0;
    int type = 0;
    uint32_t textureFlags = 0;
    int alphaSource = 0;
    uint32_t preShuffleUID = 0;
    int textureFormat = 0;
    int format = 0;
    bool alphaSourceIsGrayscale = true;
    bool alphaSourceIsInverted = false;
    int mipmaps = 0;
    uint64_t substanceTextureUID = 0;
    uint64_t alphaSourceUID = 0;
    int uploadState = 0;
    bool hasContent = false;
    int usageMode = 0;

    // The texture's output fields, or the defaults for none.
    void SetFromTexture(const ProceduralTexture* texture);
    void SetLinkedUID(uint32_t uid) { substanceTextureUID = (substanceTextureUID & 0xFFFFFFFF00000000ull) | uid; }
};

// A linked graph and its kit handle, shared by the materials linked
// together. Freed by its last reference.
struct LinkedSubstance
{
    std::atomic<int> refCount{1};
    void* handle = nullptr;
    int users = 0;
    dynamic_array<uint8_t> assembly = dynamic_array<uint8_t>(kMemSubstance);
    bool assemblyOwnedByPackage = false;
    // Set on the main thread, read by the processing thread.
    std::atomic<int> budgetLevel{0};
    std::atomic<int> cacheSize{4};

    void SetCacheSize(int setting);
};

// The part of a material that a request copies.
class ProceduralMaterialData
{
public:
    ProceduralMaterialData() = default;
    ProceduralMaterialData(const ProceduralMaterialData& other) { *this = other; }
    ProceduralMaterialData& operator=(const ProceduralMaterialData& other);
    ~ProceduralMaterialData() { ReleaseSubstance(); }

    // Releases the link and the package (each freed by its last release).
    void ReleaseSubstance();
    void SetPackageData(SubstancePackageData* package);
    void SetLinkedSubstance(LinkedSubstance* linked);
    void FreeTextureInputImages();

    int materialInstanceID = 0;
    LinkedSubstance* linked = nullptr;
    SubstancePackageData* packageData = nullptr;
    QueltStr m_PrototypeName;
    uint32_t m_Flags = 0;
    std::vector<SubstanceInput> m_Inputs;
    std::vector<TextureInputSlot> textureInputs;
    std::vector<ProceduralOutputDesc> outputs;
    Hash128 m_Hash;
    int32_t m_LoadingBehavior = kProceduralGenerate;
};

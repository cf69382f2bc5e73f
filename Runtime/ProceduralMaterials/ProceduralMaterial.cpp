/*
 * Implements a material whose textures are generated from named inputs. Waking binds the package,
 * the input images and the output textures into m_Data and then queues a generation with the
 * installed substance system. Setters go through SetValue, and ApplyInputValue normalises, stores
 * and marks the value; new textures come only with a rebuild. CopyDataTo fills a request from
 * m_Data, and IntegrateResult takes a request back while keeping the values set in between. Copies
 * of the data share the linked substance and the package by reference count, and the flag word
 * carries the state between these steps, such as broken or still sharing a source's textures.
 */
#include "Runtime/ProceduralMaterials/ProceduralMaterial.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/ProceduralMaterials/ProceduralTexture.h"
#include "Runtime/ProceduralMaterials/SubstanceKitSystem.h"
#include "Runtime/ProceduralMaterials/SubstanceSystem.h"
#include "Runtime/ProceduralMaterials/VisibleIf.h"
#include "Runtime/Serialization/Transfer/Hash128SerializeTraits.h"
#include "Runtime/Textures/Texture.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

QUELT_REGISTER_CORE_CLASS(ProceduralMaterial, nullptr, &ProceduralMaterial::PostInitializeClass,
                          &ProceduralMaterial::CleanupClass);

// The byte-swapping writer writes nothing of this class.
void ProceduralMaterial::VirtualRedirectTransfer(StreamedBinaryWrite<true>&) {}
void ProceduralMaterial::VirtualRedirectTransfer(StreamedBinaryWrite<false>& transfer)
{
    TransferObjectRoot(transfer, *this);
}
void ProceduralMaterial::VirtualRedirectTransfer(StreamedBinaryRead<true>& transfer)
{
    TransferObjectRoot(transfer, *this);
}
void ProceduralMaterial::VirtualRedirectTransfer(StreamedBinaryRead<false>& transfer)
{
    TransferObjectRoot(transfer, *this);
}
QUELT_IMPLEMENT_REDIRECT_PROXY(ProceduralMaterial)
QUELT_IMPLEMENT_REDIRECT_SAFE(ProceduralMaterial)
QUELT_IMPLEMENT_REDIRECT_REMAP(ProceduralMaterial)

// ---- Records ----

int SubstanceComponentCount(int internalType)
{
    // Types 0 to 3 hold one to four scalars, and the integer types 4 and 8 to 10 do the same. Any
    // other type counts 0, so loops over the components do nothing for it.
    switch (internalType)
    {
    case 0:
    case 4:
        return 1;
    case 1:
    case 8:
        return 2;
    case 2:
    case 9:
        return 3;
    case 3:
    case 10:
        return 4;
    default:
        return 0;
    }
}

bool IsSubstanceIntegerType(int internalType)
{
    return internalType == 4 || (internalType >= 8 && internalType <= 10);
}

void LinkedSubstance::SetCacheSize(int setting)
{
    cacheSize = setting;
    // Settings 2 and 3 share level 3, and a setting outside 0 to 3 gives level 0.
    budgetLevel = setting == 0 ? 1 : setting == 1 ? 2 : (setting == 2 || setting == 3) ? 3 : 0;
}

// The copy shares the linked substance and the package with the other side and holds a reference
// on each, so both sides have to give theirs up through ReleaseSubstance.
ProceduralMaterialData& ProceduralMaterialData::operator=(const ProceduralMaterialData& other)
{
    if (this == &other)
        return *this;
    // References on the new shared objects first, then the old ones go.
    if (other.linked != nullptr)
        other.linked->refCount.fetch_add(1, std::memory_order_relaxed);
    if (other.packageData != nullptr)
        other.packageData->Retain();
    ReleaseSubstance();
    linked = other.linked;
    packageData = other.packageData;
    materialInstanceID = other.materialInstanceID;
    m_PrototypeName = other.m_PrototypeName;
    m_Flags = other.m_Flags;
    m_Inputs = other.m_Inputs;
    textureInputs = other.textureInputs;
    outputs = other.outputs;
    m_Hash = other.m_Hash;
    m_LoadingBehavior = other.m_LoadingBehavior;
    return *this;
}

// Gives up both references, on the link and on the package. Whoever drops the link's last
// reference also tears it down: the system forgets it and takes its handle for a deferred release,
// then the link is deleted. Calling it again does nothing, since both pointers are null by then.
void ProceduralMaterialData::ReleaseSubstance()
{
    if (linked != nullptr)
    {
        LinkedSubstance* last = linked;
        linked = nullptr;
        // fetch_sub returns the count before the subtraction, so 1 means this was the last holder.
        // The acquire-release order makes what other threads wrote to the link visible before it
        // is destroyed.
        if (last->refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        {
            if (SubstanceSystem* system = GetSubstanceSystem())
            {
                system->ForgetLinkedSubstance(*last);
                if (last->handle != nullptr)
                    system->ReleaseHandleDeferred(last->handle);
            }
            // An assembly marked as the package's is detached from the link before the delete, and
            // the package reference is given up only after that.
            if (last->assemblyOwnedByPackage)
                last->assembly.clear();
            QUELT_DELETE(last, kMemSubstance);
        }
    }
    if (packageData != nullptr)
    {
        packageData->Release();
        packageData = nullptr;
    }
}

// The new package is retained before the old one is released, so setting the package that is
// already held cannot destroy it in between. Null just clears it.
void ProceduralMaterialData::SetPackageData(SubstancePackageData* package)
{
    if (package != nullptr)
        package->Retain();
    if (packageData != nullptr)
        packageData->Release();
    packageData = package;
}

// Takes its reference on the new link before dropping the old one, so passing the current link
// again keeps it alive.
void ProceduralMaterialData::SetLinkedSubstance(LinkedSubstance* newLinked)
{
    if (newLinked != nullptr)
        newLinked->refCount.fetch_add(1, std::memory_order_relaxed);
    // Release only the old link; the package stays.
    SubstancePackageData* package = packageData;
    // ReleaseSubstance would give up the package as well, so the pointer is hidden from it during
    // the call and put back afterwards.
    packageData = nullptr;
    ReleaseSubstance();
    packageData = package;
    linked = newLinked;
}

// Brings the slot's image into the layout the kit reads and points kitDesc.pixels at the result.
// With sixteenBits that is buffer16; otherwise it is the image's own memory, so the image must
// stay as long as the pixels are read. bytesPerPixel describes the result, not the source. A
// missing or empty image leaves the slot untouched.
void TextureInputSlot::ConvertPixels(bool luminance, bool sixteenBits, int bytesPerPixel)
{
    if (!image)
        return;
    const int width = image->GetWidth(), height = image->GetHeight();
    const size_t pixels = size_t(width) * size_t(height);
    if (pixels == 0)
        return;
    // A buffer from an earlier call is used again at its old size, so the slot's image must not
    // need more bytes than it did then.
    if (sixteenBits && !buffer16)
        buffer16.reset(new uint8_t[pixels * size_t(bytesPerPixel)]);
    // The number of source bytes per pixel: luminance reads three colour bytes, otherwise it
    // follows from the result. For example, 8 bytes per pixel at 16 bits are 4 channels.
    const int channels = luminance ? 3 : std::max(bytesPerPixel / (sixteenBits ? 2 : 1), 1);
    // Rows are stepped by the image's row size, which may be larger than width times channels.
    auto source = [&](int x, int y)
    { return image->GetImageData() + size_t(y) * image->GetRowBytes() + size_t(x) * channels; };
    if (luminance && sixteenBits)
    {
        uint16_t* out = reinterpret_cast<uint16_t*>(buffer16.get());
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const uint8_t* p = source(x, y);
                // Multiplying before dividing keeps the fraction of the average: a sum of 100
                // gives 25600 / 3 = 8533, where averaging first would give 33 * 256 = 8448. White
                // gives 65280.
                out[size_t(y) * width + x] = uint16_t(256u * (unsigned(p[0]) + p[1] + p[2]) / 3u);
            }
        kitDesc.pixels = buffer16.get();
    }
    else if (luminance)
    {
        // The one-byte grey image takes the place of the three-byte source at the end of this
        // branch, so the conversion may run only once for each loaded image.
        std::unique_ptr<Image> grey(new Image(width, height, kTexFormatAlpha8));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const uint8_t* p = source(x, y);
                grey->GetImageData()[size_t(y) * grey->GetRowBytes() + x] =
                    uint8_t((unsigned(p[0]) + p[1] + p[2]) / 3u);
            }
        image = std::move(grey);
        kitDesc.pixels = image->GetImageData();
    }
    else if (sixteenBits)
    {
        // Multiplying by 257 repeats the byte in both halves of the 16-bit value, so the full
        // range is kept: 255 becomes 65535 and 128 becomes 32896.
        uint16_t* out = reinterpret_cast<uint16_t*>(buffer16.get());
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < channels; ++c)
                    out[(size_t(y) * width + x) * channels + c] = uint16_t(source(x, y)[c] * 257u);
        kitDesc.pixels = buffer16.get();
    }
    else
        kitDesc.pixels = image->GetImageData();
}

// Frees the images but keeps the slots, their texture IDs and the 16-bit buffers. In a slot
// without 16-bit pixels kitDesc.pixels pointed into the image, so it must not be read after this.
void ProceduralMaterialData::FreeTextureInputImages()
{
    for (TextureInputSlot& slot : textureInputs)
        slot.image.reset();
}

// ---- Class ----

namespace
{
// The system this class made, which its clean-up destroys.
SubstanceSystem* gOwnSubstanceSystem = nullptr;
} // namespace

// Makes and installs a system only if this class has none yet, so a repeated call keeps the first
// one. The two hooks let the material and texture code call into this class.
void ProceduralMaterial::PostInitializeClass()
{
    if (gOwnSubstanceSystem == nullptr)
    {
        gOwnSubstanceSystem = QUELT_NEW(SubstanceKitSystem, kMemSubstance)();
        SetSubstanceSystem(gOwnSubstanceSystem);
    }
    Quelt::Material::SetProceduralInstanceHook(&ProceduralMaterial::InstantiateForRenderer);
    Texture::SetProceduralReloadHook(&ProceduralMaterial::ReloadAll);
}

void ProceduralMaterial::CleanupClass()
{
    // The hooks go first, so that neither can enter this class while its system is being
    // destroyed.
    Texture::SetProceduralReloadHook(nullptr);
    Quelt::Material::SetProceduralInstanceHook(nullptr);
    // Destroyed while still the installed system: a request its shutdown
    // drops (a link finished on its thread at quit, not yet integrated)
    // releases its kit handle through it, which it could not with none set.
    const bool installed = GetSubstanceSystem() == gOwnSubstanceSystem;
    QUELT_DELETE(gOwnSubstanceSystem, kMemSubstance);
    gOwnSubstanceSystem = nullptr;
    // A system that someone else installed in the meantime is not this class's to remove and stays
    // in place.
    if (installed)
        SetSubstanceSystem(nullptr);
}

ProceduralMaterial::ProceduralMaterial(MemLabelIdentifier label, ObjectCreationMode mode) : Material(label, mode) {}

ProceduralMaterial::~ProceduralMaterial() {}

// One template serves reading and writing, so the order of the calls is the layout of the record:
// moving, adding or removing one changes the stored format.
template <class TransferFunction> void ProceduralMaterial::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The branches for older records apply to the safe reader alone, because they depend on asking
    // whether the last field was present in the record.
    constexpr bool kTolerant = std::is_same_v<TransferFunction, SafeBinaryRead>;
    if (kTolerant && transfer.IsVersionSmallerOrEqual(2))
    {
        // Older records hold one size for both sides.
        int32_t maximumSize = m_Width;
        transfer.Transfer(maximumSize, "m_MaximumSize");
        // If the single size is absent too, both sides keep the values they had.
        if (transfer.DidReadLastProperty())
            m_Width = m_Height = maximumSize;
    }
    else
    {
        transfer.Transfer(m_Width, "m_Width");
        transfer.Transfer(m_Height, "m_Height");
    }
    transfer.Transfer(m_GenerateMipmaps, "m_GenerateMipmaps");
    // A record without this field counts as one that generates mipmaps.
    if (kTolerant && !transfer.DidReadLastProperty())
        m_GenerateMipmaps = true;
    transfer.Align();
    transfer.Transfer(m_Textures, "m_Textures");
    transfer.Transfer(m_Data.m_Flags, "m_Flags");
    if (transfer.IsReading())
    {
        // The legacy generate-at-load bit becomes the loading behaviour,
        // which a stored m_LoadingBehavior then replaces.
        m_Data.m_LoadingBehavior = int32_t(m_Data.m_Flags & kProceduralLegacyGenerateAtLoad);
        // The old bit is removed once it has been read, so from then on the behaviour lives in its
        // own field alone.
        m_Data.m_Flags &= ~uint32_t(kProceduralLegacyGenerateAtLoad);
    }
    // This comes after the flags were transferred, so a loaded material starts without the mark
    // whatever its record held. Writing clears the mark on the live material as well.
    m_Data.m_Flags &= ~uint32_t(kProceduralInputChangedSinceCache);
    transfer.Transfer(m_Data.m_LoadingBehavior, "m_LoadingBehavior");
    transfer.Transfer(m_SubstancePackage, "m_SubstancePackage");
    transfer.Transfer(m_Data.m_Inputs, "m_Inputs");
    transfer.Transfer(m_Data.m_PrototypeName, "m_PrototypeName");
    transfer.Align();
    // An empty prototype name is replaced by the material's own name. CreateInstance copies the
    // result, so a clone carries its source's prototype name.
    if (m_Data.m_PrototypeName.empty())
        m_Data.m_PrototypeName = GetName();
    transfer.Transfer(m_AnimationUpdateRate, "m_AnimationUpdateRate");
    transfer.Transfer(m_Data.m_Hash, "m_Hash");
}

// ---- Properties ----

SubstanceInput* ProceduralMaterial::FindSubstanceInput(const QueltStr& name)
{
    // The first input of that name wins. The pointer leads into m_Inputs and goes stale when that
    // vector is replaced, as IntegrateResult does, so it must not be kept.
    for (SubstanceInput& input : m_Data.m_Inputs)
        if (input.name == name)
            return &input;
    return nullptr;
}

bool ProceduralMaterial::HasProceduralProperty(const QueltStr& name)
{
    return FindSubstanceInput(name) != nullptr;
}

bool ProceduralMaterial::GetProceduralBoolean(const QueltStr& name)
{
    SubstanceInput* input = FindSubstanceInput(name);
    // Booleans are stored as a float of 0 or 1, and the half between them is the threshold.
    return input != nullptr && input->value.scalar[0] > 0.5f;
}

float ProceduralMaterial::GetProceduralFloat(const QueltStr& name)
{
    SubstanceInput* input = FindSubstanceInput(name);
    // An unknown name reads like an input of value 0; HasProceduralProperty tells the two apart.
    return input != nullptr ? input->value.scalar[0] : 0.0f;
}

Vector4f ProceduralMaterial::GetProceduralVector(const QueltStr& name)
{
    SubstanceInput* input = FindSubstanceInput(name);
    return input != nullptr ? Vector4f(input->value.scalar) : Vector4f();
}

ColorRGBAf ProceduralMaterial::GetProceduralColor(const QueltStr& name)
{
    SubstanceInput* input = FindSubstanceInput(name);
    if (input == nullptr)
        return ColorRGBAf();
    const float* s = input->value.scalar;
    return ColorRGBAf(s[0], s[1], s[2], s[3]);
}

namespace
{
// Truncation toward zero, saturated to the int range (NaN reads as 0).
int32_t TruncateToInt(float v)
{
    // NaN is the one value that does not equal itself.
    if (!(v == v))
        return 0;
    // As a float this limit is 2147483648, the first value that no longer fits. Converting a float
    // outside the int range is undefined, so both ends are caught before the cast.
    if (v >= 2147483647.0f)
        return 2147483647;
    if (v <= -2147483648.0f)
        return -2147483647 - 1;
    return int32_t(v);
}

// Returns the position in the list, not the stored number. With the values 10, 20 and 30, a value
// of 20 gives 1 and a value of 25 gives -1.
int FindEnumIndex(const SubstanceInput& input, float value)
{
    const int32_t key = TruncateToInt(value);
    for (size_t i = 0; i < input.enumValues.size(); ++i)
        if (input.enumValues[i].value == key)
            return int(i);
    return -1;
}

SubstanceValue ScalarValue(float a, float b, float c, float d)
{
    SubstanceValue value;
    value.scalar[0] = a;
    value.scalar[1] = b;
    value.scalar[2] = c;
    value.scalar[3] = d;
    return value;
}

// Turns a given value into one the input can hold, in place. Enums are matched against their list,
// integer types are made whole, and ranged inputs are clamped. Components beyond the type's count
// are left as they are, and an enum with an empty list is treated as a plain number.
void NormalizeSubstanceValue(const SubstanceInput& input, SubstanceValue& value)
{
    if (input.type == kSubstancePropertyEnum && !input.enumValues.empty())
    {
        // A number that is not in the list falls back to the first entry.
        if (FindEnumIndex(input, value.scalar[0]) < 0)
            value.scalar[0] = float(input.enumValues[0].value);
        return;
    }
    const int n = SubstanceComponentCount(input.internalType);
    const bool integer = IsSubstanceIntegerType(input.internalType);
    const bool ranged = (input.flags & kSubstanceInputRanged) != 0;
    for (int i = 0; i < n; ++i)
    {
        float& s = value.scalar[i];
        if (integer)
        {
            // A half is added and the fraction then cut toward zero: 2.4 gives 2, 2.6 gives 3 and
            // -2.6 gives -2.
            const int32_t v = TruncateToInt(s + 0.5f);
            if (ranged)
            {
                // The limits are cut to whole numbers as well, so a range of 0.5 to 3.9 allows 0
                // to 3.
                const int32_t lo = TruncateToInt(input.minimum), hi = TruncateToInt(input.maximum);
                s = float(v < lo ? lo : (v < hi ? v : hi));
            }
            else
                s = float(v);
        }
        else if (ranged)
        {
            // NaN fails both comparisons and passes through unchanged.
            if (s < input.minimum)
                s = input.minimum;
            else if (s > input.maximum)
                s = input.maximum;
        }
    }
}
} // namespace

// The result is -1 both for an unknown name and for a stored value that matches no entry.
int ProceduralMaterial::GetProceduralEnum(const QueltStr& name)
{
    SubstanceInput* input = FindSubstanceInput(name);
    return input != nullptr ? FindEnumIndex(*input, input->value.scalar[0]) : -1;
}

Texture2D* ProceduralMaterial::GetProceduralTexture(const QueltStr& name)
{
    SubstanceInput* input = FindSubstanceInput(name);
    if (input == nullptr || input->internalType != kSubstanceImage)
        return nullptr;
    return input->value.texture.Get();
}

// The common end of all setters. An installed system receives the value and takes over from here;
// without one the value is stored at once, unless the material is broken.
void ProceduralMaterial::SetValue(SubstanceInput& input, const SubstanceValue& value)
{
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->SetInputValue(*this, input, value);
    else if (!HasFlag(kProceduralBroken))
        ApplyInputValue(input, value);
}

void ProceduralMaterial::SetProceduralFloat(const QueltStr& name, float v)
{
    if (SubstanceInput* input = FindSubstanceInput(name))
        SetValue(*input, ScalarValue(v, 0, 0, 0));
}

void ProceduralMaterial::SetProceduralBoolean(const QueltStr& name, bool b)
{
    SetProceduralFloat(name, b ? 1.0f : 0.0f);
}

void ProceduralMaterial::SetProceduralVector(const QueltStr& name, const Vector4f& v)
{
    if (SubstanceInput* input = FindSubstanceInput(name))
        SetValue(*input, ScalarValue(v.x, v.y, v.z, v.w));
}

void ProceduralMaterial::SetProceduralColor(const QueltStr& name, const ColorRGBAf& c)
{
    if (SubstanceInput* input = FindSubstanceInput(name))
        SetValue(*input, ScalarValue(c.r, c.g, c.b, c.a));
}

void ProceduralMaterial::SetProceduralEnum(const QueltStr& name, int index)
{
    SubstanceInput* input = FindSubstanceInput(name);
    // The index is a position in the list, while the number stored is that entry's value. With the
    // values 10, 20 and 30, index 1 stores 20. An index outside the list is ignored.
    if (input != nullptr && index >= 0 && size_t(index) < input->enumValues.size())
        SetValue(*input, ScalarValue(float(input->enumValues[size_t(index)].value), 0, 0, 0));
}

void ProceduralMaterial::SetProceduralTexture(const QueltStr& name, Texture2D* texture)
{
    // Counts the texture inputs in front of the named one, since textureInputs has one entry for
    // each of them in input order. For the inputs float, texture, float, texture the last one has
    // slot 1.
    size_t slot = 0;
    for (SubstanceInput& input : m_Data.m_Inputs)
    {
        if (input.name == name)
        {
            // The slots are made by BindPackageAndTextures, so a call before the binding changes
            // nothing.
            if (input.type != kSubstancePropertyTexture || slot >= m_Data.textureInputs.size())
                return;
            const int id = texture != nullptr ? texture->GetInstanceID() : 0;
            m_Data.textureInputs[slot].textureInstanceID = id;
            SubstanceValue value;
            value.texture = PPtr<Texture2D>(id);
            SetValue(input, value);
            return;
        }
        // BindPackageAndTextures numbers the slots by internal type and not by this property type,
        // so the two numberings agree only while the same inputs satisfy both.
        if (input.type == kSubstancePropertyTexture)
            ++slot;
    }
}

bool ProceduralMaterial::IsProceduralPropertyCached(const QueltStr& name)
{
    SubstanceInput* input = FindSubstanceInput(name);
    return input != nullptr && (input->flags & kSubstanceInputCached) != 0;
}

void ProceduralMaterial::CacheProceduralProperty(const QueltStr& name, bool cached)
{
    if (SubstanceInput* input = FindSubstanceInput(name))
    {
        if (cached)
            input->flags |= kSubstanceInputCached;
        else
            input->flags &= ~uint32_t(kSubstanceInputCached);
    }
}

void ProceduralMaterial::ClearCache()
{
    // The marks on the inputs are dropped even when no system is there to clear its cache.
    for (SubstanceInput& input : m_Data.m_Inputs)
        input.flags &= ~uint32_t(kSubstanceInputCached);
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->QueueCacheClear(*this);
}

bool ProceduralMaterial::IsProceduralPropertyVisible(const QueltStr& name)
{
    // An input that does not exist is not shown.
    SubstanceInput* input = FindSubstanceInput(name);
    if (input == nullptr)
        return false;
    if (input->visibleIf.empty())
        return true;
    // The condition is turned into postfix form against this material's inputs and then evaluated,
    // so the answer can change with every value set.
    return VisibleIfEvaluate(VisibleIfToRPN(input->visibleIf, *this));
}

// Stores the normalised value and marks the input as changed; apart from the size and seed case at
// the end it starts no work. The input must be one of this material's own, because the material's
// flags change along with it.
void ProceduralMaterial::ApplyInputValue(SubstanceInput& input, const SubstanceValue& given)
{
    SubstanceValue value = given;
    NormalizeSubstanceValue(input, value);
    bool changed = false;
    if (input.type == kSubstancePropertyTexture)
    {
        // Setting a texture counts as a change even when it is the one already held.
        input.value.texture = value.texture;
        changed = true;
    }
    else
    {
        const int n = SubstanceComponentCount(input.internalType);
        bool differ = false;
        // Only the components of the type are compared. A stored NaN does not equal itself, so it
        // counts as a change each time.
        for (int i = 0; i < n; ++i)
            differ |= !(input.value.scalar[i] == value.scalar[i]);
        if (differ)
        {
            for (int i = 0; i < n; ++i)
                input.value.scalar[i] = value.scalar[i];
            changed = true;
        }
    }
    if (changed)
    {
        input.flags |= kSubstanceInputChanged;
        // For the two caching behaviours this marks the files on disk as out of step with the
        // inputs, and ProceduralCache::LoadOutputs then does not use them. Setting the old value
        // again does not take the mark back.
        if (m_Data.m_LoadingBehavior == kProceduralCache || m_Data.m_LoadingBehavior == kProceduralDoNothingAndCache)
            m_Data.m_Flags |= kProceduralInputChangedSinceCache;
    }
    // Such a material holds its output size and seed as constants of the link, so setting either
    // one drops the link and makes a new one. This runs even if the value did not change, but only
    // once, because the flag is cleared here.
    if (HasFlag(kProceduralConstSizeAndSeed) && (input.name == "$outputsize" || input.name == "$randomseed"))
    {
        m_Data.m_Flags &= ~uint32_t(kProceduralConstSizeAndSeed);
        InvalidateSubstance();
        // InvalidateSubstance gave up the package together with the link, so it is fetched again
        // from the archive before a new link is queued.
        SubstanceArchive* archive = m_SubstancePackage.Get();
        m_Data.SetPackageData(archive != nullptr ? archive->GetPackageData() : nullptr);
        if (m_Data.m_LoadingBehavior != kProceduralDoNothing &&
            m_Data.m_LoadingBehavior != kProceduralDoNothingAndCache)
            if (SubstanceSystem* system = GetSubstanceSystem())
                system->QueueLink(*this);
    }
}

void ProceduralMaterial::UpdateAnimation(float time)
{
    // A rate of zero or less switches the animation off.
    if (m_AnimationUpdateRate <= 0)
        return;
    // The rate is in milliseconds and the time in seconds. At a rate of 40 and a last update at
    // 2.0, the next runs once the time passes 2.04. A time earlier than the last one also runs, so
    // a clock that was set back does not stall the animation.
    if (!(time < m_LastAnimationTime) && !(time > m_LastAnimationTime + float(m_AnimationUpdateRate) / 1000.0f))
        return;
    m_LastAnimationTime = time;
    if (SubstanceInput* input = FindSubstanceInput("$time"))
        SetValue(*input, ScalarValue(time, 0, 0, 0));
    // The rebuild follows whether or not the material has a $time input.
    RebuildTextures();
}

// ---- Lifecycle ----

void ProceduralMaterial::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    m_Data.materialInstanceID = GetInstanceID();
    // The order matters: the binding fills the output list that ResolveAlphaSources reads, and it
    // may set the broken flag that is tested before anything is queued.
    BindPackageAndTextures();
    ResolveAlphaSources();
    SubstanceSystem* system = GetSubstanceSystem();
    const int behavior = m_Data.m_LoadingBehavior;
    if (behavior != kProceduralDoNothing && behavior != kProceduralDoNothingAndCache && !HasFlag(kProceduralBroken))
    {
        // The count starts over at 1 instead of growing. A baked material in a playing world has
        // nothing pending, though it is still handed to the system.
        if (!(Quelt::GameObject::IsWorldPlaying() && behavior == kProceduralBakeAndDiscard))
            m_PendingGenerations = 1;
        if (system != nullptr)
            system->QueueGeneration(*this);
    }
    if (system != nullptr)
        system->AddAnimatedMaterial(*this);
}

// Connects the stored references with the live objects: the package, one slot for each image input
// and one description for each output texture. A missing piece sets the broken flag and returns
// early, leaving the rest unbound. The flag is not cleared here, so a caller that binds again has
// to reset it first.
void ProceduralMaterial::BindPackageAndTextures()
{
    if (m_Textures.empty())
    {
        m_Data.m_Flags |= kProceduralBroken;
        return;
    }
    SubstanceArchive* archive = m_SubstancePackage.Get();
    if (archive == nullptr)
    {
        m_SubstancePackage = PPtr<SubstanceArchive>();
        // A baked material can do without its package, so only the other behaviours break here.
        if (m_Data.m_LoadingBehavior != kProceduralBakeAndDiscard)
        {
            m_Data.m_Flags |= kProceduralBroken;
            return;
        }
    }
    m_Data.SetPackageData(archive != nullptr ? archive->GetPackageData() : nullptr);
    size_t slot = 0;
    for (SubstanceInput& input : m_Data.m_Inputs)
    {
        if (input.internalType != kSubstanceImage)
            continue;
        Texture2D* texture = input.value.texture.Get();
        if (texture == nullptr)
            input.value.texture = PPtr<Texture2D>();
        // Slots are added as needed but not removed, and an existing slot keeps its other
        // contents; just its texture ID is renewed.
        if (m_Data.textureInputs.size() <= slot)
            m_Data.textureInputs.emplace_back();
        m_Data.textureInputs[slot].textureInstanceID = texture != nullptr ? texture->GetInstanceID() : 0;
        ++slot;
    }
    m_Data.outputs.resize(m_Textures.size());
    for (size_t i = 0; i < m_Textures.size(); ++i)
    {
        ProceduralTexture* texture = m_Textures[i].Get();
        if (texture == nullptr)
        {
            // The first missing texture ends the binding, so the outputs after it stay unbound.
            m_Textures[i] = PPtr<ProceduralTexture>();
            m_Data.outputs[i] = ProceduralOutputDesc();
            m_Data.m_Flags |= kProceduralBroken;
            return;
        }
        m_Data.outputs[i].SetFromTexture(texture);
        texture->SetOwnerIfNone(this);
    }
}

// Completes the alpha source UIDs whose upper 32 bits are still zero with those of the first
// output of the wanted type. Outputs without an alpha source or with a completed UID are skipped,
// so running it again is harmless. If no output matches, the UID stays as it was.
void ProceduralMaterial::ResolveAlphaSources()
{
    for (ProceduralOutputDesc& p : m_Data.outputs)
    {
        if (p.alphaSource == 0 || (p.alphaSourceUID >> 32) != 0)
            continue;
        for (const ProceduralOutputDesc& q : m_Data.outputs)
            if (q.type == p.alphaSource)
            {
                // Takes the upper half from the source output and keeps the lower half:
                // 0x0000002A00000007 and 0x5 make 0x0000002A00000005.
                p.alphaSourceUID = (q.substanceTextureUID & 0xFFFFFFFF00000000ull) | (p.alphaSourceUID & 0xFFFFFFFFull);
                break;
            }
    }
}

// Counts a pending generation and then queues the work, except for a baked material in a playing
// world, which keeps its textures. A clone that still shares its source's textures first gets its
// own, and there a link is queued in place of a generation.
void ProceduralMaterial::RebuildTextures()
{
    const bool playing = Quelt::GameObject::IsWorldPlaying();
    const bool bakedOnly = m_Data.m_LoadingBehavior == kProceduralBakeAndDiscard;
    if (!HasFlag(kProceduralBroken) && (!playing || !bakedOnly))
        ++m_PendingGenerations;
    if (HasFlag(kProceduralSharesSourceTextures))
    {
        InstantiateClonedTextures();
        return;
    }
    if (playing && bakedOnly)
        return;
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->QueueGeneration(*this);
}

// Blocks until the system has finished with this material. Without a system it returns straight
// away, with only the request counted.
void ProceduralMaterial::RebuildTexturesImmediately()
{
    RebuildTextures();
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->WaitForMaterial(*this);
}

// Makes a clone that shares the source's textures and package but has its own copy of the inputs.
// The clone gets textures of its own at its first rebuild, through InstantiateClonedTextures.
ProceduralMaterial* ProceduralMaterial::CreateInstance(ProceduralMaterial& source)
{
    ProceduralMaterial* copy = static_cast<ProceduralMaterial*>(
        Object::Produce(ClassID(ProceduralMaterial), 0, kMemBaseObject, kCreateObjectDefault));
    copy->Reset();
    // The material has no textures yet, so waking it marks it as broken and queues no generation.
    // The assignment of the flags further down removes that mark again.
    copy->AwakeFromLoad(kAwakeCreatedFromCode);
    copy->m_SubstancePackage = source.m_SubstancePackage;
    copy->m_Data.m_PrototypeName = source.m_Data.m_PrototypeName;
    copy->m_Width = source.m_Width;
    copy->m_Height = source.m_Height;
    copy->m_GenerateMipmaps = source.m_GenerateMipmaps;
    copy->m_Textures = source.m_Textures;
    copy->m_AnimationUpdateRate = source.m_AnimationUpdateRate;
    copy->m_Data.m_Inputs = source.m_Data.m_Inputs;
    copy->m_Data.SetPackageData(source.m_Data.packageData);
    copy->m_Data.m_LoadingBehavior = source.m_Data.m_LoadingBehavior;
    // Replaces all flags, including the broken mark from waking. Without the constant size and
    // seed flag, setting $outputsize or $randomseed on the clone does not force a new link.
    copy->m_Data.m_Flags = (source.m_Data.m_Flags & ~uint32_t(kProceduralConstSizeAndSeed)) |
                           kProceduralSharesSourceTextures | kProceduralClone;
    // Has to follow the copied textures, inputs and flags: it builds the outputs and slots from
    // the first two and may set the broken mark in the last.
    copy->BindPackageAndTextures();
    return copy;
}

Quelt::Material* ProceduralMaterial::InstantiateForRenderer(Quelt::Material& source)
{
    // The cast is unchecked, so the hook may be called for procedural materials only.
    return CreateInstance(static_cast<ProceduralMaterial&>(source));
}

// Gives a clone its own textures and queues a link for it. RebuildTextures calls this while the
// sharing flag is set.
void ProceduralMaterial::InstantiateClonedTextures()
{
    // Cleared before the early return, so this runs once for a clone even when a baked one goes on
    // using its source's textures.
    m_Data.m_Flags &= ~uint32_t(kProceduralSharesSourceTextures);
    if (Quelt::GameObject::IsWorldPlaying() && m_Data.m_LoadingBehavior == kProceduralBakeAndDiscard)
        return;
    for (PPtr<ProceduralTexture>& entry : m_Textures)
    {
        ProceduralTexture* source = entry.Get();
        // A texture that has gone becomes an empty entry, which makes the binding below mark the
        // clone as broken.
        entry = source != nullptr ? source->CreateCopy(this) : nullptr;
    }
    // The clone's new link has received none of these values yet, so all of them have to be
    // pushed, changed or not.
    for (SubstanceInput& input : m_Data.m_Inputs)
        input.flags |= kSubstanceInputMustPush;
    BindPackageAndTextures();
    // The do-nothing behaviours hold back generation at load, but this clone has been asked to
    // rebuild, so it is marked to generate all the same.
    if (m_Data.m_LoadingBehavior == kProceduralDoNothing || m_Data.m_LoadingBehavior == kProceduralDoNothingAndCache)
        m_Data.m_Flags |= kProceduralGenerateWhilePlaying;
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->QueueLink(*this);
}

// Unloads the textures of all procedural materials from the graphics device, brings them back, or
// does both, as the two arguments say. It waits for the system before and after, so it blocks
// until the new textures are done.
void ProceduralMaterial::ReloadAll(bool unload, bool reload)
{
    dynamic_array<Object*> found(kMemTempAlloc);
    Object::FindObjectsOfType(ClassID(ProceduralMaterial), found, true);
    if (found.empty())
        return;
    // IDs are kept instead of pointers because waiting for the system may destroy some of the
    // materials. Each ID is looked up again, and its class checked, before use.
    dynamic_array<int> ids(kMemTempAlloc);
    for (Object* object : found)
        ids.push_back(object->GetInstanceID());
    SubstanceSystem* system = GetSubstanceSystem();
    if (system != nullptr)
        system->WaitForAll();
    for (int id : ids)
    {
        Object* object = Object::IDToPointer(id);
        if (object == nullptr || object->GetClassID() != ClassID(ProceduralMaterial))
            continue;
        ProceduralMaterial& material = *static_cast<ProceduralMaterial*>(object);
        bool regenerate = reload;
        if (unload)
        {
            for (PPtr<ProceduralTexture>& entry : material.m_Textures)
            {
                ProceduralTexture* texture = entry.Get();
                if (texture == nullptr)
                    continue;
                const int state = texture->GetUploadState();
                // Only a texture whose pixels are on the device can be unloaded. One in any other
                // state turns regeneration off for its whole material.
                if (state == ProceduralTexture::kBakedUploaded || state == ProceduralTexture::kGeneratedUploaded)
                {
                    texture->ForgetDeviceData();
                    texture->UnloadFromGfxDevice(false);
                }
                else
                    regenerate = false;
            }
        }
        if (!regenerate)
            continue;
        // Baked textures only need another upload. The others are generated again, with every
        // input pushed afresh.
        if (material.m_Data.m_LoadingBehavior == kProceduralBakeAndDiscard)
        {
            for (PPtr<ProceduralTexture>& entry : material.m_Textures)
                if (ProceduralTexture* texture = entry.Get())
                    texture->UploadToGfxDevice();
        }
        else
        {
            for (SubstanceInput& input : material.m_Data.m_Inputs)
                input.flags |= kSubstanceInputMustPush;
            material.RebuildTextures();
        }
    }
    if (system != nullptr)
        system->WaitForAll();
}

void ProceduralMaterial::MainThreadCleanup()
{
    Super::MainThreadCleanup();
    InvalidateSubstance();
}

// Drops the link and the package and marks every input to be pushed, because the next link starts
// without their values. A caller that goes on using the material has to set the package again, as
// ApplyInputValue does.
void ProceduralMaterial::InvalidateSubstance()
{
    // Has to come before the release, which may give up the handle that is needed here to sign
    // this material off.
    if (m_Data.linked != nullptr)
        if (SubstanceSystem* system = GetSubstanceSystem())
            system->RemoveTextureInputUser(m_Data.linked->handle, GetInstanceID());
    m_Data.ReleaseSubstance();
    for (SubstanceInput& input : m_Data.m_Inputs)
        input.flags |= kSubstanceInputMustPush;
}

// Fills a request with a copy of the data that holds its own references on the link and the
// package. An output counts as having content only if its texture is listed in m_Textures and
// still exists.
void ProceduralMaterial::CopyDataTo(ProceduralMaterialData& request) const
{
    request = m_Data;
    for (ProceduralOutputDesc& desc : request.outputs)
    {
        bool resolves = false;
        for (const PPtr<ProceduralTexture>& entry : m_Textures)
            if (entry.GetInstanceID() == desc.textureInstanceID && entry.GetInstanceID() != 0)
            {
                // ID 0 was ruled out above, so an output without a texture does not match an empty
                // entry.
                resolves = entry.Get() != nullptr;
                break;
            }
        desc.hasContent = resolves;
    }
}

// Takes over the request's link, outputs, hash and flags, but puts back what may have been set on
// the material since the request was filled. The textures are updated last, from the new outputs.
void ProceduralMaterial::IntegrateResult(const ProceduralMaterialData& request)
{
    const std::vector<SubstanceInput> kept = m_Data.m_Inputs;
    // What scripts set while the request ran stays: readability and the
    // loading behaviour, as the values below.
    const uint32_t readable = m_Data.m_Flags & kProceduralReadable;
    const int32_t behavior = m_Data.m_LoadingBehavior;
    m_Data = request;
    m_Data.m_Flags = (m_Data.m_Flags & ~uint32_t(kProceduralReadable)) | readable;
    m_Data.m_LoadingBehavior = behavior;
    // Values are paired by position, not by name. The smaller count guards against lists of
    // different length, and inputs beyond it keep the request's values.
    const size_t n = std::min(kept.size(), m_Data.m_Inputs.size());
    for (size_t i = 0; i < n; ++i)
    {
        for (int c = 0; c < 4; ++c)
            m_Data.m_Inputs[i].value.scalar[c] = kept[i].value.scalar[c];
        m_Data.m_Inputs[i].value.texture = kept[i].value.texture;
    }
    UpdateTextures();
}

// Hands each output description to its texture. The dynamic cast yields null for an object that is
// gone or of another class, and such an output is skipped.
void ProceduralMaterial::UpdateTextures()
{
    for (ProceduralOutputDesc& desc : m_Data.outputs)
    {
        Object* object = desc.textureInstanceID != 0 ? PPtr<Object>(desc.textureInstanceID).Get() : nullptr;
        ProceduralTexture* texture = dynamic_cast<ProceduralTexture*>(object);
        if (texture == nullptr)
            continue;
        texture->SetFromOutputDesc(desc);
        // A data width of 0 means that the texture still holds no pixels after the update.
        desc.hasContent = texture->GetDataWidth() != 0;
    }
}

ProceduralTexture* ProceduralMaterial::GetGeneratedTexture(const QueltStr& name)
{
    // The first texture of that name wins. Until a clone's first rebuild this finds its source's
    // texture.
    for (const PPtr<ProceduralTexture>& entry : m_Textures)
    {
        ProceduralTexture* texture = entry.Get();
        if (texture != nullptr && name == texture->GetName())
            return texture;
    }
    return nullptr;
}

int ProceduralMaterial::GetSubstanceProcessorUsage()
{
    SubstanceSystem* system = GetSubstanceSystem();
    // Without a system the answer is 1, and SetSubstanceProcessorUsage then drops its argument
    // instead of keeping it for later.
    return system != nullptr ? system->GetProcessorUsage() : 1;
}

void ProceduralMaterial::SetSubstanceProcessorUsage(int usage)
{
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->SetProcessorUsage(usage);
}

void ProceduralMaterial::StopRebuilds()
{
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->StopRebuilds();
}

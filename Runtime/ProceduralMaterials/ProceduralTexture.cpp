/*
 * Gives a procedural material's output its pixels on the graphics device, from one of three
 * sources: a one-pixel placeholder, pixels baked into the stored object, or a buffer produced by
 * generation. Awakening picks baked pixels when there are any and the placeholder otherwise;
 * generated output replaces either later. The upload state and the device flag in m_Output record
 * what the device holds, while the m_Data fields hold the shape of the last real upload. The baked
 * bytes also serve as the CPU copy that pixel reads use. A copied texture stays unbound until its
 * first generated upload, which then puts it into its material's properties.
 */
#include "Runtime/ProceduralMaterials/ProceduralTexture.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/ActiveColorSpace.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/ProceduralMaterials/ProceduralMaterial.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Runtime/Textures/TextureUpload.h"

#include <algorithm>
#include <cstring>

QUELT_REGISTER_CORE_CLASS(ProceduralTexture, nullptr, nullptr, nullptr);

// The byte-swapping writer writes nothing of this class.
void ProceduralTexture::VirtualRedirectTransfer(StreamedBinaryWrite<true>&) {}
void ProceduralTexture::VirtualRedirectTransfer(StreamedBinaryWrite<false>& transfer)
{
    TransferObjectRoot(transfer, *this);
}
// Reading does swap bytes, so data stored in the other byte order can be loaded even though it is
// not written here.
void ProceduralTexture::VirtualRedirectTransfer(StreamedBinaryRead<true>& transfer)
{
    TransferObjectRoot(transfer, *this);
}
void ProceduralTexture::VirtualRedirectTransfer(StreamedBinaryRead<false>& transfer)
{
    TransferObjectRoot(transfer, *this);
}
QUELT_IMPLEMENT_REDIRECT_PROXY(ProceduralTexture)
QUELT_IMPLEMENT_REDIRECT_SAFE(ProceduralTexture)
QUELT_IMPLEMENT_REDIRECT_REMAP(ProceduralTexture)

namespace
{
const uint8_t kPlaceholderPixel[4] = {0xFF, 0x00, 0x00, 0xFF};
const int kProceduralMaxSide = 16384;

// Full chain of a size: 1 + floor(log2 of the larger side).
int FullMipCount(int width, int height)
{
    // The larger side decides: 256 by 64 halves 256 eight times to reach 1, which gives 9 levels.
    // A side of 1 or less gives 1.
    int side = std::max(width, height);
    int count = 1;
    while (side > 1)
    {
        side >>= 1;
        ++count;
    }
    return count;
}

// A chain that the bytes can hold: a sane size, format and level count.
bool PixelsFit(int width, int height, int mipCount, int format, size_t byteCount)
{
    // The sides and level count are bounded before the size is calculated, so stored values cannot
    // ask for an absurd chain. For 256 by 64, 9 levels pass and 10 are refused.
    if (width < 1 || height < 1 || width > kProceduralMaxSide || height > kProceduralMaxSide)
        return false;
    if (!IsValidTextureFormat(TextureFormat(format)) || mipCount < 1 || mipCount > FullMipCount(width, height))
        return false;
    // Crunched data has no fixed size; the upload routine checks it.
    if (format == kTexFormatDXT1Crunched || format == kTexFormatDXT5Crunched)
        return byteCount > 0;
    const int64_t needed = CalculateMipChainSize(width, height, TextureFormat(format), mipCount);
    // More bytes than needed are accepted. A size of zero or below counts as a failure, and
    // testing it first keeps a negative value from turning into a huge unsigned one.
    return needed > 0 && uint64_t(needed) <= byteCount;
}
} // namespace

// The order of these calls and the two alignments are the stored layout, so moving or adding a
// field changes how existing binary data is read.
template <class TransferFunction> void ProceduralTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_SubstanceMaterial, "m_SubstanceMaterial");
    transfer.Transfer(m_Output.substanceTextureUID, "m_SubstanceTextureUID");
    transfer.Transfer(m_Output.type, "Type");
    transfer.Transfer(m_Output.alphaSource, "AlphaSource");
    transfer.Transfer(m_Output.alphaSourceUID, "m_AlphaSourceUID");
    transfer.Transfer(m_Output.alphaSourceIsGrayscale, "AlphaSourceIsGrayscale");
    transfer.Transfer(m_Output.alphaSourceIsInverted, "m_AlphaSourceIsInverted");
    transfer.Align();
    transfer.Transfer(m_Output.mipmaps, "m_Mipmaps");
    transfer.Transfer(m_Output.format, "Format");
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_BakedData, "m_BakedData");
    transfer.Align();
    transfer.Transfer(m_BakedParameters, "m_BakedParameters");
    transfer.Transfer(m_UsageMode, "m_LightmapFormat", 4);
    transfer.Transfer(m_ColorSpace, "m_ColorSpace", 4);
    // Stored data may hold any integer here. Values outside 0 to 3 become 0 on reading, so 7 is
    // treated as 0, and on a reference remap too.
    if ((transfer.IsReading() || transfer.IsRemapPPtrTransfer()) && (m_Output.format < 0 || m_Output.format > 3))
        m_Output.format = 0;
}

ProceduralTexture::ProceduralTexture(MemLabelIdentifier label, ObjectCreationMode mode) : Texture(label, mode) {}

ProceduralTexture::~ProceduralTexture() {}

// The owner is kept as an instance ID and looked up on each call, so a material that is gone gives
// null and not a dangling pointer. The class test covers an ID that belongs to some other kind of
// object.
ProceduralMaterial* ProceduralTexture::GetOwner() const
{
    Object* object = m_OwnerID != 0 ? Object::IDToPointer(m_OwnerID) : nullptr;
    return object != nullptr && object->GetClassID() == ClassID(ProceduralMaterial)
               ? static_cast<ProceduralMaterial*>(object)
               : nullptr;
}

// The first owner that can still be found wins. Once its ID no longer leads to a material, another
// may take its place.
void ProceduralTexture::SetOwnerIfNone(ProceduralMaterial* material)
{
    if (GetOwner() == nullptr && material != nullptr)
        m_OwnerID = material->GetInstanceID();
}

void ProceduralTexture::MainThreadCleanup()
{
    DeleteDeviceTexture();
    Super::MainThreadCleanup();
}

// Turns the stored format choice, 0 to 3, into the texture format that UploadOutput expects its
// buffer to be in. Choice 1 gives RGBA32; choice 2 gives DXT1, or DXT5 when the usage mode is 3 or
// 4, since DXT1 has no full alpha channel.
void ProceduralTexture::DeriveTextureFormat()
{
    static const int kFormats[4] = {kTexFormatDXT5, kTexFormatRGBA32, kTexFormatDXT1, kTexFormatRGBA32};
    int format = kFormats[m_Output.format >= 0 && m_Output.format <= 3 ? m_Output.format : 0];
    // Normal maps keep their alpha channel.
    if ((m_Output.usageMode == 3 || m_Output.usageMode == 4) && format == kTexFormatDXT1)
        format = kTexFormatDXT5;
    m_Output.textureFormat = format;
    m_Output.usageMode = m_UsageMode;
}

void ProceduralTexture::AwakeFromLoadThreaded()
{
    Super::AwakeFromLoadThreaded();
    DeriveTextureFormat();
}

void ProceduralTexture::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    m_Output.textureInstanceID = GetInstanceID();
    if ((mode & 0x2) == 0)
        m_SubstanceMaterial.Get();
    // Baked pixels need both a width and bytes. After UploadBaked the width stays but the bytes
    // are gone, so a later awakening without fresh bytes goes to the other branch, which does
    // nothing unless the device holds nothing.
    if (m_BakedParameters.width != 0 && !m_BakedData.empty())
    {
        if (m_Output.uploadState < 2)
            UploadBaked();
    }
    else if (m_Output.uploadState == kNothingUploaded)
        UploadPlaceholder();
    DeriveTextureFormat();
}

// The stored color space counts only while linear rendering is active; otherwise uploads and
// sampler settings get 0.
int ProceduralTexture::ActiveColorSpace() const
{
    return GetActiveColorSpace() == kLinearColorSpace ? m_ColorSpace : 0;
}

// May be called repeatedly: the flag limits the device call to a texture that was really uploaded.
// Flag and state are reset even when there is no device, so that the next awakening or upload
// starts afresh.
void ProceduralTexture::DeleteDeviceTexture()
{
    if ((m_Output.textureFlags & kFlagDeviceTexture) != 0 && IsGfxDeviceCreated())
        GetGfxDevice().DeleteTexture(m_TexID);
    m_Output.textureFlags &= ~uint32_t(kFlagDeviceTexture);
    m_Output.uploadState = kNothingUploaded;
}

// Without a device or a texture ID the state stays as it was, so a later awakening can try again.
// The m_Data fields are left alone, because a placeholder does not count as content.
void ProceduralTexture::UploadPlaceholder()
{
    if (!IsGfxDeviceCreated() || m_TexID == kNoTextureID)
        return;
    DeleteDeviceTexture();
    GetGfxDevice().UploadTexture2D(m_TexID, kTexDim2D, kPlaceholderPixel, sizeof(kPlaceholderPixel), 1, 1,
                                   kTexFormatARGB32, 1, 1, m_UsageMode, 0);
    TextureIDMapInsert(m_TexID, this);
    m_Output.textureFlags |= kFlagDeviceTexture;
    m_Output.uploadState = kPlaceholderUploaded;
    m_TextureSettings.Apply(m_TexID, kTexDim2D, false, 0, GetShadowSamplingMode());
}

void ProceduralTexture::UploadBaked()
{
    if (!IsGfxDeviceCreated() || m_TexID == kNoTextureID)
        return;
    const ProceduralBakedParameters& p = m_BakedParameters;
    // Checked before the old device texture is deleted, so baked data that does not fit leaves the
    // current one in place.
    if (!PixelsFit(p.width, p.height, p.mipLevels, p.textureFormat, m_BakedData.size()))
    {
        ErrorStringObject("Procedural texture baked pixels do not match their size and format", GetInstanceID());
        return;
    }
    DeleteDeviceTexture();
    SetTexelSize(1.0f / float(p.width), 1.0f / float(p.height));
    // A failed upload leaves the texture as it was: nothing on the device.
    if (!UploadTexture2DData(m_TexID, m_BakedData.data(), m_BakedData.size(), p.width, p.height, p.mipLevels,
                             TextureFormat(p.textureFormat), 2, m_UsageMode, ActiveColorSpace(),
                             GetMasterTextureLimit(), GetGfxDevice()))
    {
        ErrorStringObject("Procedural texture baked pixels could not be uploaded", GetInstanceID());
        return;
    }
    TextureIDMapInsert(m_TexID, this);
    m_Output.textureFlags |= kFlagDeviceTexture;
    m_Output.uploadState = kBakedUploaded;
    m_TextureSettings.Apply(m_TexID, kTexDim2D, p.mipLevels != 1, ActiveColorSpace(), GetShadowSamplingMode());
    m_DataWidth = p.width;
    m_DataHeight = p.height;
    m_DataMipCount = p.mipLevels;
    m_DataFormat = p.textureFormat;
    // The bytes are dropped once the device has them; the baked parameters stay. UploadToGfxDevice
    // relies on that pair, a width without bytes, to know that the pixels must come from the file
    // again.
    m_BakedData.clear();
}

// Restores baked pixels only. With a baked width of 0 there is nothing to restore from, and the
// texture is left as it is.
void ProceduralTexture::UploadToGfxDevice()
{
    if (m_BakedParameters.width == 0)
        return;
    if (m_BakedData.empty())
        static_cast<PersistentManager&>(GetPersistentManager()).ReloadObjectFromFile(this);
    else
        UploadBaked();
}

void ProceduralTexture::UnloadFromGfxDevice(bool)
{
    if ((m_Output.textureFlags & kFlagDeviceTexture) != 0)
        DeleteDeviceTexture();
}

void ProceduralTexture::ForgetDeviceData()
{
    // No valid output has width 0, so the next UploadOutput finds a different shape and recreates
    // the device texture. The old height can stay, since the width alone forces the mismatch.
    m_DataWidth = 0;
    m_DataMipCount = 0;
    m_DataFormat = 62;
}

// Puts one generated buffer on the device. The buffer carries no format that is checked here: its
// pixels are taken to be in m_Output.textureFormat. Bad or short buffers are reported and leave
// the existing texture untouched.
void ProceduralTexture::UploadOutput(OutputTextureBuffer& buffer)
{
    if (!IsGfxDeviceCreated() || m_TexID == kNoTextureID)
        return;
    const int width = buffer.width, height = buffer.height;
    // A level count of 0 asks for the full chain, and the count is written back to the caller's
    // buffer: 512 by 512 becomes 10.
    if (buffer.mipCount == 0)
        buffer.mipCount = uint8_t(FullMipCount(width, height));
    const int mipCount = buffer.mipCount;
    const int format = m_Output.textureFormat;
    if (buffer.pixels == nullptr || !PixelsFit(width, height, mipCount, format, buffer.size))
    {
        ErrorStringObject("Procedural texture output does not match its size and format", GetInstanceID());
        return;
    }
    uint32_t flags = 0;
    // Output of the same shape reuses the device texture with flags 0. Any difference in size,
    // levels or format deletes it first and passes 2, as UploadBaked does after its own deletion.
    if (width != m_DataWidth || height != m_DataHeight || mipCount != m_DataMipCount || format != m_DataFormat)
    {
        DeleteDeviceTexture();
        flags = 2;
    }
    SetTexelSize(1.0f / float(width), 1.0f / float(height));
    // The buffer may be longer than its pixels, so only the length of the chain is uploaded and,
    // below, kept.
    const size_t chain = size_t(CalculateMipChainSize(width, height, TextureFormat(format), mipCount));
    // A failed upload keeps the state the texture had, so that it is not
    // taken for generated.
    if (!UploadTexture2DData(m_TexID, buffer.pixels, chain, width, height, mipCount, TextureFormat(format), flags,
                             m_UsageMode, ActiveColorSpace(), GetMasterTextureLimit(), GetGfxDevice()))
    {
        ErrorStringObject("Procedural texture output could not be uploaded", GetInstanceID());
        return;
    }
    TextureIDMapInsert(m_TexID, this);
    m_Output.textureFlags |= kFlagDeviceTexture;
    m_DataWidth = width;
    m_DataHeight = height;
    m_DataMipCount = mipCount;
    m_DataFormat = format;
    // A CPU copy is kept only for a readable owner and an uncompressed 32-bit format, the two
    // formats that GetPixels32 and ExtractImageImpl accept. In other cases any earlier copy stays
    // as it is.
    ProceduralMaterial* owner = GetOwner();
    if (owner != nullptr && owner->HasFlag(kProceduralReadable) &&
        (format == kTexFormatRGBA32 || format == kTexFormatARGB32))
    {
        // The whole chain, so that the baked parameters' mip count fits it.
        m_BakedData.assign(buffer.pixels, buffer.pixels + chain);
        m_BakedParameters.width = width;
        m_BakedParameters.height = height;
        m_BakedParameters.mipLevels = mipCount;
        m_BakedParameters.textureFormat = format;
    }
    // Done only after the upload has succeeded, so the material does not switch to a texture that
    // has no pixels yet.
    if ((m_Output.textureFlags & kFlagRebindAfterUpload) != 0)
        RebindInMaterial();
    m_TextureSettings.Apply(m_TexID, kTexDim2D, mipCount != 1, ActiveColorSpace(), GetShadowSamplingMode());
    m_Output.uploadState = kGeneratedUploaded;
}

// Moves the owner's properties from the source texture to this copy. The flag is cleared even when
// no owner is found, so this is tried once per copy.
void ProceduralTexture::RebindInMaterial()
{
    if (ProceduralMaterial* owner = GetOwner())
    {
        // The properties must exist before they are searched, and the data must be unshared before
        // they are changed, or other materials using the same data would change too. The sheet is
        // fetched only after both steps.
        if (!owner->HasSharedMaterialData() || !owner->GetSharedMaterialData().Has(SharedMaterialData::kBuilt))
            owner->BuildProperties();
        owner->UnshareMaterialData();
        // Each property still showing the texture this one was copied from.
        std::vector<ShaderLang::FastPropertyName> names;
        const ShaderPropertySheet& sheet = owner->GetProperties();
        for (int i = sheet.GetTypeBegin(kShaderPropTexture); i < sheet.GetTypeEnd(kShaderPropTexture); ++i)
            if (sheet.GetValueAt<ShaderPropertyTexture>(sheet.GetValueOffset(i)).binding.textureID ==
                m_PlaceholderTextureID)
                names.push_back(sheet.GetName(i));
        // Names are collected first and set afterwards, because SetTexture may alter the sheet
        // that the loop above walks through.
        for (const ShaderLang::FastPropertyName& name : names)
            owner->SetTexture(name, this);
    }
    m_Output.textureFlags &= ~uint32_t(kFlagRebindAfterUpload);
}

// Makes a texture with the same output settings but its own device texture, for the given
// material, which may be null. No pixels are copied: the copy waits for its own generated output.
ProceduralTexture* ProceduralTexture::CreateCopy(ProceduralMaterial* material)
{
    ProceduralTexture* copy = static_cast<ProceduralTexture*>(
        Object::Produce(ClassID(ProceduralTexture), 0, kMemBaseObject, kCreateObjectDefault));
    copy->Reset();
    // Awakening comes before the description is copied, so that the flags and upload state read
    // below are those the copy itself ended up with.
    copy->AwakeFromLoad(kAwakeCreatedFromCode);
    copy->m_SubstanceMaterial = material;
    copy->m_OwnerID = material != nullptr ? material->GetInstanceID() : 0;
    ProceduralOutputDesc desc;
    desc.SetFromTexture(this);
    // The copy's device state is its own.
    desc.textureInstanceID = copy->GetInstanceID();
    desc.textureFlags = copy->m_Output.textureFlags;
    desc.uploadState = copy->m_Output.uploadState;
    copy->m_Output = desc;
    // The material may still show the source under this ID; RebindInMaterial looks for it to find
    // the properties to replace.
    copy->m_PlaceholderTextureID = m_TexID;
    copy->SetName(GetName());
    copy->m_Output.textureFlags =
        (copy->m_Output.textureFlags | kFlagRebindAfterUpload) & ~uint32_t(kFlagClearedByCopy);
    copy->SetUsageMode(m_UsageMode);
    copy->SetStoredColorSpace(m_ColorSpace);
    return copy;
}

// Takes over the description but keeps what is true of this texture alone: its flags, its upload
// state and whether it has had content. Copying those would make it claim a device texture that
// belongs to another.
void ProceduralTexture::SetFromOutputDesc(const ProceduralOutputDesc& desc)
{
    const uint32_t flags = m_Output.textureFlags;
    const int state = m_Output.uploadState;
    m_Output = desc;
    m_Output.textureFlags = flags;
    m_Output.uploadState = state;
    m_Output.hasContent = m_DataWidth != 0;
}

// Fills pixels, which must have room for width * height entries, from the kept CPU copy. It
// returns false and leaves pixels alone if the output is not RAW, the owner is not readable or no
// usable copy exists. Without an owner the readable test is skipped and the data decides.
bool ProceduralTexture::GetPixels32(int width, int height, ColorRGBA32* pixels)
{
    ProceduralMaterial* owner = GetOwner();
    const char* ownerName = owner != nullptr ? owner->GetName() : GetName();
    if (m_Output.format != 1)
    {
        WarningString(
            Format("Substance %s should be set to RAW in order to use GetPixels32 on its texture outputs.", ownerName)
                .c_str());
        return false;
    }
    if (owner != nullptr && !owner->HasFlag(kProceduralReadable))
    {
        WarningString(Format("The isReadable property of Substance %s should be set to true in order to use "
                             "GetPixels32 on its texture outputs.",
                             ownerName)
                          .c_str());
        return false;
    }
    const ProceduralBakedParameters& p = m_BakedParameters;
    if (m_BakedData.empty() || (p.textureFormat != kTexFormatRGBA32 && p.textureFormat != kTexFormatARGB32))
        return false;
    // Only the top level is read, so a 4 by 4 texture needs at least 64 bytes; smaller levels
    // after it are ignored.
    if (p.width < 1 || p.height < 1 || m_BakedData.size() < size_t(p.width) * size_t(p.height) * 4)
        return false;
    ImageReference source(p.width, p.height, p.width * 4, TextureFormat(p.textureFormat), m_BakedData.data());
    ImageReference dest(width, height, width * 4, kTexFormatRGBA32, pixels);
    dest.BlitImage(source, ImageReference::kBlitCopy);
    return true;
}

// Reads the same kept copy as GetPixels32, without asking for the RAW setting or the owner's flag.
// An unreadable texture is reported as an error, and dest is not touched.
bool ProceduralTexture::ExtractImageImpl(ImageReference* dest, ImageReference::BlitMode mode, bool, int)
{
    const ProceduralBakedParameters& p = m_BakedParameters;
    const bool readable = !m_BakedData.empty() &&
                          (p.textureFormat == kTexFormatRGBA32 || p.textureFormat == kTexFormatARGB32) &&
                          p.width >= 1 && p.height >= 1 && m_BakedData.size() >= size_t(p.width) * size_t(p.height) * 4;
    if (!readable)
    {
        ErrorStringObject("Texture data not accessible.", GetInstanceID());
        return false;
    }
    ImageReference source(p.width, p.height, p.width * 4, TextureFormat(p.textureFormat), m_BakedData.data());
    // With equal size and RGBA32 on both sides the bytes can be copied directly, and mode plays no
    // part.
    if (dest->GetFormat() == kTexFormatRGBA32 && dest->GetWidth() == p.width && dest->GetHeight() == p.height &&
        p.textureFormat == kTexFormatRGBA32)
    {
        std::memcpy(dest->GetImageData(), m_BakedData.data(), size_t(p.width) * p.height * 4);
        return true;
    }
    // Otherwise the pixels are first brought to RGBA32 at their own size, and mode applies only to
    // the second step into dest.
    Image temporary(p.width, p.height, kTexFormatRGBA32);
    temporary.BlitImage(source, ImageReference::kBlitCopy);
    dest->BlitImage(temporary, mode);
    return true;
}

// A null texture resets the description to its defaults. Otherwise the ID, content flag and usage
// mode are taken from the live texture, since the copied fields may lag behind it: the usage mode,
// for one, is only brought up to date in DeriveTextureFormat.
void ProceduralOutputDesc::SetFromTexture(const ProceduralTexture* texture)
{
    if (texture == nullptr)
    {
        *this = ProceduralOutputDesc();
        return;
    }
    *this = texture->GetOutputFields();
    textureInstanceID = texture->GetInstanceID();
    hasContent = texture->GetDataWidth() != 0;
    usageMode = texture->GetUsageMode();
}

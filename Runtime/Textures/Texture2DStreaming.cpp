// Texture2D: pixels that lie in a resource file go up through the
// asynchronous upload; the loading thread describes them, the main thread
// waits for their fence.
#include "Runtime/Textures/Texture2D.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StaticInitCleanup.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/ActiveColorSpace.h"
#include "Runtime/Serialization/LoadOperationHooks.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/PreloadManagerServices.h"
#include "Runtime/Storage/Files/FileUtilities.h"
#include "Runtime/Textures/AsyncUploadManager.h"
#include "Runtime/Textures/StreamDataPath.h"
#include "Runtime/Textures/TextureUpload.h"

#include <algorithm>
#include <climits>

namespace
{
// A bit of the awake mode: with it set, AwakeFromLoad stops after the base class's part and
// touches neither stream nor device.
const int kAwakeSkipUpload = 0x20;

// Maps a crunched format to the block format it unpacks to; other formats pass unchanged.
TextureFormat DecrunchedFormat(TextureFormat format)
{
    if (format == kTexFormatDXT1Crunched)
        return kTexFormatDXT1;
    if (format == kTexFormatDXT5Crunched)
        return kTexFormatDXT5;
    return format;
}

void FillCopyRecord(AsyncImageRecord& record, TextureFormat format, int width, int height, bool mipMap, int imageCount)
{
    record.format = format;
    record.width = width;
    record.height = height;
    // Held in 64 bits so that it can be compared before it is narrowed. With 2 images, one may
    // have at most 1073741823 bytes; the max with 1 keeps a count of 0 from dividing by zero.
    const int64_t imageSize =
        mipMap ? CalculateFullMipChainSize(width, height, format) : CalculateImageSize(width, height, format);
    // A device size whose images pass 32 bits keeps no bytes: nothing is
    // copied into it.
    record.imageSize = imageSize <= INT_MAX / std::max(imageCount, 1) ? uint32_t(imageSize) : 0;
    record.imageCount = imageCount;
}

// The file that holds the object, as the persistent manager names it.
bool FindHoldingFile(int instanceID, QueltStr& path)
{
    // Without a manager, without an identifier or with an empty path the object counts as stored
    // nowhere, and its stream is refused.
    if (!IsPersistentManagerCreated())
        return false;
    PersistentManager& manager = GetPlayerPersistentManager();
    SerializedObjectIdentifier identifier;
    if (!manager.InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
        return false;
    path = manager.PathIDToPathName(identifier.serializedFileIndex);
    return !path.empty();
}

int CurrentUploadBufferSize()
{
    // Start values, which stand if the settings source leaves its arguments unwritten.
    int timeSlice = 2, bufferSize = 4;
    GetAsyncUploadSettingsSource().GetAsyncUploadSettings(timeSlice, bufferSize);
    return bufferSize;
}

// Writes the fence in either case; the result tells whether there is still something to wait for.
bool GetTextureAsyncFenceHook(Object& object, AsyncFence& fence)
{
    fence = GetObjectAsyncFence(&object);
    return fence.IsInFlight();
}

bool IsAsyncFenceCompleteHook(const AsyncFence& fence)
{
    // With no manager there is nobody to finish an upload, so the fence counts as done and a
    // waiting load can go on.
    AsyncUploadManager* manager = GetAsyncUploadManagerPtr();
    return manager == nullptr || manager->IsFenceDone(fence);
}

// The preload manager's step runs one upload pass with the quality level's
// settings.
class TextureUploadDevice : public IAsyncUploadDevice
{
public:
    void SetAsyncUploadSettings(int timeSliceMilliseconds, int bufferSizeMegabytes) override
    {
        if (IsGfxDeviceCreated())
            GetGfxDevice().AsyncResourceUpload(timeSliceMilliseconds, bufferSizeMegabytes);
    }
};
// Handed out by address, so it has to live as long as the hooks are installed.
TextureUploadDevice gUploadDevice;

void InstallHooks(void*)
{
    LoadOperationHooks::SetGetTextureAsyncFence(&GetTextureAsyncFenceHook);
    LoadOperationHooks::SetIsAsyncFenceComplete(&IsAsyncFenceCompleteHook);
    SetAsyncUploadDevice(&gUploadDevice);
}

void RemoveHooks(void*)
{
    SetAsyncUploadDevice(nullptr);
    LoadOperationHooks::SetGetTextureAsyncFence(nullptr);
    LoadOperationHooks::SetIsAsyncFenceComplete(nullptr);
}

StaticInitCleanupRegistrar gHooksRegistrar(InstallHooks, RemoveHooks, 1);
} // namespace

// Queues the upload early, so that AwakeFromLoad finds the fence in flight and has only to wait
// for it.
void Texture2D::AwakeFromLoadThreaded()
{
    Super::AwakeFromLoadThreaded();
    CreateFileTextureUploadInstruction();
}

// Returns true only if an instruction was queued. A stream that fails a check is marked as refused
// and not tried again.
bool Texture2D::CreateFileTextureUploadInstruction()
{
    // The fence test keeps AwakeFromLoad from queuing a second upload of what the loading thread
    // has already sent.
    if (m_StreamData.path.empty() || m_StreamRefused || m_AsyncFence.IsInFlight())
        return false;
    AsyncUploadManager* manager = GetAsyncUploadManagerPtr();
    QueltStr holding, resolved, error;
    const uint64_t expected =
        m_TexData != nullptr ? uint64_t(uint32_t(m_TexData->GetImageSize())) * uint32_t(m_TexData->GetImageCount()) : 0;
    // The order matters: the holding file is needed to resolve the path, and the resolved path to
    // ask for the file's size. ResolveStreamDataPath writes its own error, hence the empty branch.
    // The size must equal image size times image count, and offset plus size is summed in 64 bits,
    // so an offset near 2^32 does not wrap to a small one.
    if (manager == nullptr)
        error = "no upload manager";
    else if (!FindHoldingFile(GetInstanceID(), holding))
        error = "the object is not stored in a file";
    else if (!ResolveStreamDataPath(holding, m_StreamData.path, resolved, error))
        ;
    else if (m_TexData == nullptr || m_Width == 0 || m_Height == 0 || expected == 0 || m_StreamData.size != expected)
        error = "its size does not match the texture";
    else if (uint64_t(m_StreamData.offset) + m_StreamData.size > GetFileSize(resolved.c_str()))
        error = "it lies past the end of the file";
    if (!error.empty())
    {
        ErrorStringObject(
            Format("Texture '%s' refuses its stream data '%s': %s", GetName(), m_StreamData.path.c_str(), error.c_str())
                .c_str(),
            GetInstanceID());
        // Read by AwakeFromLoad, which then turns to the object's own pixels or the fallback
        // pixel.
        m_StreamRefused = true;
        // Scripts would see the claimed size with nothing behind it; only
        // pixels the object holds itself are kept (and go up instead).
        if (m_TexData == nullptr || !m_TexData->HasData())
            ForgetImage();
        return false;
    }

    FileTextureUploadInstruction* instruction = manager->GetInstruction();
    // The device texture is created only by the first upload; later ones fill the one that exists.
    instruction->uploadFlags =
        m_TextureUploaded ? kUploadTextureAsStored : kUploadTextureAsStored | kUploadTextureCreate;
    if (GetClassID() == ClassID(Texture2D) && (m_InitFlags & kTextureInitOSDrawingCompatible))
        instruction->uploadFlags |= kUploadTextureOSDrawingCompatible;
    // m_TexData cannot be null from here on: the checks above refuse such a stream.
    instruction->format = m_TexData->GetFormat();
    instruction->path = resolved;
    instruction->name = GetName();
    instruction->textureInstanceID = GetInstanceID();
    instruction->fileOffset = m_StreamData.offset;
    instruction->dataWidth = GetDataWidth();
    instruction->dataHeight = GetDataHeight();
    instruction->SetMipCount(CountMipmaps());
    instruction->SetUsageMode(m_UsageMode);
    // The stored color space counts only while the project renders in linear space; otherwise 0 is
    // sent.
    instruction->SetColorSpace(GetCachedActiveColorSpace() == kLinearColorSpace ? m_ColorSpace : 0);
    // A 1D texture goes up as a 2D one.
    instruction->SetDimension(GetDimension() == kTexDim1D ? kTexDim2D : GetDimension());
    // Has to be set before the update call, which reads this bit to size the copies with or
    // without a mip chain.
    instruction->SetBit(FileTextureUploadInstruction::kStoredMipsBit, m_TexData->GetMipCount() > 1);
    UpdateFileTextureUploadInstruction(instruction);
    instruction->SetFilterMode(m_TextureSettings.m_FilterMode);
    instruction->SetAnisoLevel(m_TextureSettings.GetEffectiveAniso());
    instruction->mipBias = m_TextureSettings.m_MipBias;
    instruction->textureID = m_TexID;
    // Set when the upload is queued, not when it is done, so the next instruction already leaves
    // out the create flag.
    m_TextureUploaded = true;
    m_AsyncFence = manager->QueueInstruction(instruction);
    return true;
}

// Fills in what depends on the image record and the device size. Expects m_TexData to exist and
// the stored-mips bit to be set.
void Texture2D::UpdateFileTextureUploadInstruction(FileTextureUploadInstruction* instruction)
{
    const TextureFormat format = m_TexData->GetFormat();
    instruction->dataSize = uint32_t(m_TexData->GetImageSize());
    instruction->faceDataSize = 0;
    instruction->imageCount = m_TexData->GetImageCount();
    instruction->width = m_TexData->GetWidth();
    instruction->height = m_TexData->GetHeight();
    instruction->SetWrapMode(m_TextureSettings.m_WrapMode);
    const int block = GetTextureFormatBlockSize(format);
    // A copy is needed if the size is no multiple of the block (with blocks of 4, a width of 6
    // leaves 2), or if a side is no power of two, such as 12, and the device does not allow that.
    const bool needsCopy = m_Width % block != 0 || m_Height % block != 0 ||
                           (!(IsPowerOfTwoSize(m_Width) && IsPowerOfTwoSize(m_Height)) && !IsNPOTAllowed());
    instruction->SetBit(FileTextureUploadInstruction::kNeedsCopyBit, needsCopy);
    const bool mipMap = instruction->GetBit(FileTextureUploadInstruction::kStoredMipsBit);
    if (needsCopy)
    {
        const TextureFormat padded = DecrunchedFormat(format);
        // Scaling works on single pixels, so compressed formats get an RGBA32 copy, while padding
        // can keep the blocks, once uncrunched.
        FillCopyRecord(instruction->scaledData, IsCompressedTextureFormat(format) ? kTexFormatRGBA32 : format,
                       m_GLWidth, m_GLHeight, mipMap, instruction->imageCount);
        FillCopyRecord(instruction->paddedData, padded, m_GLWidth, m_GLHeight, mipMap, instruction->imageCount);
    }
    else
        SetTexelSize(1.0f / float(m_Width), 1.0f / float(m_Height));
    // Counted from the device size, not the stored one: 16 x 8 on the device gives 5 levels (16,
    // 8, 4, 2, 1). It replaces the count set by the caller.
    const int mipCount = HasMipMap() ? CalculateMipMapCount3D(m_GLWidth, m_GLHeight, 1) : 1;
    instruction->scaledData.mipCount = instruction->paddedData.mipCount = mipCount;
    instruction->SetMipCount(mipCount);
    const bool deviceSizeDiffers = m_GLWidth != m_Width || m_GLHeight != m_Height;
    // A second texture keeps the unscaled image. AwakeFromLoad registers its ID under the same
    // condition, so the two must change together.
    if (deviceSizeDiffers && m_UsageMode != kTextureUsagePadOnly)
    {
        instruction->SetBit(FileTextureUploadInstruction::kUploadUnscaledBit, true);
        instruction->unscaledTextureID = m_UnscaledTexID;
        m_UnscaledTextureUploaded = true;
    }
    // Has to come last, since it overrides the value set above: an image of 6 x 6 padded to 8 x 8
    // has texels of 1/8, not 1/6.
    if (m_UsageMode == kTextureUsagePadOnly)
        SetTexelSize(1.0f / float(m_GLWidth), 1.0f / float(m_GLHeight));
}

// Gives the ID a valid device texture when there are no pixels to show, so it always passes the
// create flag.
void Texture2D::UploadFallbackPixel()
{
    GfxDevice& device = GetGfxDevice();
    UploadFallbackTexture2D(m_TexID, kUploadTextureAsStored | kUploadTextureCreate, m_UsageMode, 0, device);
    ApplySettings();
    m_TextureUploaded = true;
    TextureIDMapInsert(m_TexID, this);
}

void Texture2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (mode & kAwakeSkipUpload)
        return;
    if (!m_StreamData.path.empty())
    {
        // Queues the upload now if the loading thread did not.
        if (!m_AsyncFence.IsInFlight() && !m_StreamRefused)
            CreateFileTextureUploadInstruction();
        // Asked again because the call just above may have refused the stream.
        if (!m_StreamRefused)
        {
            TextureIDMapInsert(m_TexID, this);
            if ((m_GLWidth != m_Width || m_GLHeight != m_Height) && m_UsageMode != kTextureUsagePadOnly)
                TextureIDMapInsert(m_UnscaledTexID, this);
            if (IsGfxDeviceCreated())
                GetGfxDevice().SyncAsyncResourceUpload(m_AsyncFence, CurrentUploadBufferSize());
            // An empty fence lets a later load queue a new upload. Fence and pixel record are
            // given up only after the wait.
            m_AsyncFence = AsyncFence();
            ReleaseTextureData();
            return;
        }
        // A refused stream leaves the object's own pixels, or none.
    }
    if (!IsGfxDeviceCreated())
        return;
    // Own pixels go first. The fallback is for a texture of size 0 x 0, which is what ForgetImage
    // leaves behind; a refused stream gets it even if something was uploaded before.
    if (m_TexData != nullptr)
        UploadTexture(false);
    else if (m_Width == 0 && m_Height == 0 && (!m_TextureUploaded || m_StreamRefused))
        UploadFallbackPixel(); // its stored data or stream was refused
}

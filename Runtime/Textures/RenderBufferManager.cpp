/*
 * Lends render textures by description and takes them back. GetTempBuffer turns a request into a
 * TempKey, searches the free list for it and creates a texture only when nothing matches. An
 * instance ID sits in m_Taken while lent and moves to m_Free in ReleaseTempBuffer; GarbageCollect
 * then ages it out, and Cleanup empties both lists. The lists hold IDs instead of pointers, so a
 * texture destroyed elsewhere is noticed at lookup.
 */
#include "Runtime/Textures/RenderBufferManager.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/ActiveColorSpace.h"
#include "Runtime/Objects/ObjectDefines.h"
#include "Runtime/Textures/RenderTargetServices.h"
#include "Runtime/Textures/RenderTexture.h"

#include <algorithm>

namespace
{
RenderBufferManager* gRenderBufferManager = nullptr;
const int kTempBufferHideFlags = 61;

bool IsPow2Size(int v)
{
    // Clearing the lowest set bit leaves 0 only for a power of two: 4 & 3 is 0, but 6 & 5 is 4.
    return v > 0 && (v & (v - 1)) == 0;
}

// The class check guards the cast: an ID that finds no object, or one of another class, gives
// null.
RenderTexture* LiveRenderTexture(int instanceID)
{
    Object* object = Object::IDToPointer(instanceID);
    return object != nullptr && object->GetClassID() == ClassID(RenderTexture) ? static_cast<RenderTexture*>(object)
                                                                               : nullptr;
}

void DestroyPooledTexture(int instanceID)
{
    if (RenderTexture* texture = LiveRenderTexture(instanceID))
        DestroySingleObject(texture);
}
} // namespace

RenderBufferManager* GetRenderBufferManager()
{
    return gRenderBufferManager;
}

void CreateRenderBufferManager()
{
    // A second call keeps the existing pool and the textures it has lent.
    if (gRenderBufferManager == nullptr)
        gRenderBufferManager = QUELT_NEW(RenderBufferManager, kMemRenderer)();
}

void ReleaseRenderBufferManager()
{
    // Its textures go with it: left in the live list, they would keep
    // surfaces of a device that may be gone by the next ReleaseAll.
    if (gRenderBufferManager != nullptr)
        gRenderBufferManager->Cleanup();
    QUELT_DELETE(gRenderBufferManager, kMemRenderer);
    gRenderBufferManager = nullptr;
}

// Destruction leaves the textures alive, so an owner calls Cleanup first, as
// ReleaseRenderBufferManager does.
RenderBufferManager::~RenderBufferManager() {}

void RenderBufferManager::Take(int32_t instanceID)
{
    // Inserting at the lower bound keeps m_Taken sorted, which the binary search in
    // ReleaseTempBuffer depends on.
    std::vector<int32_t>::iterator it = std::lower_bound(m_Taken.begin(), m_Taken.end(), instanceID);
    if (it == m_Taken.end() || *it != instanceID)
        m_Taken.insert(it, instanceID);
}

// The fields are narrowed with the same casts as the wanted key in GetTempBuffer; the two must
// change together or equal descriptions stop matching.
RenderBufferManager::TempKey RenderBufferManager::KeyOf(const RenderTexture& t)
{
    return TempKey{t.GetWidth(),
                   t.GetHeight(),
                   int16_t(t.GetDepthFormat()),
                   int16_t(t.GetColorFormat()),
                   uint8_t(t.GetDimension()),
                   uint8_t(t.GetAntiAliasing()),
                   uint8_t(t.GetSRGBReadWrite()),
                   uint8_t(t.GetSampleOnlyDepth())};
}

RenderTexture* RenderBufferManager::GetTempBuffer(int width, int height, int depthFormat, int colorFormat,
                                                  uint32_t flags, int readWrite, int antiAliasing)
{
    GfxDevice& device = GetGfxDevice();
    // The default formats are resolved before the key is built, so asking for the default and
    // asking for that same format by name share textures.
    if (colorFormat == kRTFormatDefault)
        colorFormat = device.GetDefaultRTFormat();
    else if (colorFormat == kRTFormatDefaultHDR)
        colorFormat = device.GetDefaultHDRRTFormat();
    bool sRGB = readWrite == kRTReadWriteSRGB ||
                (readWrite == kRTReadWriteDefault && GetActiveColorSpace() == kLinearColorSpace);
    // The default HDR format is kept linear whatever readWrite says, so both modes lead to one
    // key.
    if (colorFormat == device.GetDefaultHDRRTFormat())
        sRGB = false;

    const bool cube = (flags & kRTCubemap) != 0;
    if (width < 1 || height < 1)
    {
        CurrentCameraInfo camera;
        if (cube || !GetCurrentCameraInfo(camera))
            return nullptr;
        const RectInt& viewport = camera.screenViewport;
        // With a viewport 1280 wide, -2 gives 1280 / 2 = 640 and 0 gives 1280. One size below 1 is
        // enough to get here, and a positive size beside it is then replaced by the full viewport
        // size.
        width = width < 0 ? viewport.width / -width : viewport.width;
        height = height < 0 ? viewport.height / -height : viewport.height;
    }
    else if (cube && (!IsPow2Size(width) || width != height))
        return nullptr;
    // Leaves 1, 2, 4 and 8 samples.
    if (antiAliasing < 1 || antiAliasing > 8 || !IsPow2Size(antiAliasing))
        return nullptr;

    const TextureDimension dimension = cube ? kTexDimCube : kTexDim2D;
    const bool sampleOnlyDepth = (flags & kRTSampleOnlyDepth) != 0;
    const bool fromScript = (flags & kRTCreatedFromScript) != 0;
    const TempKey wanted{width,
                         height,
                         int16_t(depthFormat),
                         int16_t(colorFormat),
                         uint8_t(dimension),
                         uint8_t(antiAliasing),
                         uint8_t(sRGB),
                         uint8_t(sampleOnlyDepth)};
    // Releases are appended at the back, so this scan meets the texture that has been free longest
    // first.
    for (std::deque<FreeEntry>::iterator it = m_Free.begin(); it != m_Free.end(); ++it)
    {
        if (!(it->key == wanted))
            continue;
        // The object may have gone or been changed since its release.
        RenderTexture* texture = LiveRenderTexture(it->instanceID);
        // A stale entry is only passed over here; it stays in the list until GarbageCollect or
        // Cleanup removes it.
        if (texture == nullptr || !(KeyOf(*texture) == wanted))
            continue;
        // The ID is read before the erase, which invalidates the iterator.
        Take(it->instanceID);
        m_Free.erase(it);
        TextureSettings& settings = texture->GetSettings();
        // The last borrower may have changed the sampling settings, and they are not part of the
        // key, so they are put back on each reuse.
        settings.Reset();
        settings.m_WrapMode = 1;
        settings.m_Aniso = 0;
        texture->ApplySettings();
        // The script flag is not in the key either: a texture released by engine code can go to a
        // script and the other way round, so the flag is set anew.
        texture->SetCreatedFromScript(fromScript);
        if (fromScript)
            texture->DiscardContents();
        return texture;
    }

    // Counts creations and not loans; the number also goes into the texture's name.
    ++m_CreationCount;
    Object* object = Object::Produce(ClassID(RenderTexture), 0, kMemBaseObject, kCreateObjectDefault);
    RenderTexture* texture = static_cast<RenderTexture*>(object);
    texture->Reset();
    texture->SetHideFlags(kTempBufferHideFlags);
    texture->SetName(Format("TempBuffer %u %ix%i", m_CreationCount, width, height).c_str());
    texture->SetWidth(width);
    texture->SetHeight(height);
    texture->SetColorFormat(colorFormat);
    texture->SetDepthFormat(depthFormat);
    texture->SetDimension(dimension);
    texture->SetSRGBReadWrite(sRGB);
    texture->SetAntiAliasing(antiAliasing);
    texture->SetSampleOnlyDepth(sampleOnlyDepth);
    texture->SetCreatedFromScript(fromScript);
    texture->AwakeFromLoad(kAwakeCreatedFromCode);
    // A failed creation logs its own error; the next binding tries again.
    if (!fromScript)
        texture->Create();
    Take(texture->GetInstanceID());
    return texture;
}

void RenderBufferManager::ReleaseTempBuffer(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    // An ID leaves m_Taken on release, so releasing a texture twice ends in the error below.
    // Otherwise it would get two free entries and could be lent to two borrowers at once.
    std::vector<int32_t>::iterator it = std::lower_bound(m_Taken.begin(), m_Taken.end(), texture->GetInstanceID());
    if (it == m_Taken.end() || *it != texture->GetInstanceID())
    {
        ErrorStringObject("Attempting to release RenderTexture that were not gotten as a temp buffer",
                          texture->GetInstanceID());
        return;
    }
    m_Taken.erase(it);
    // The key is computed now, not kept from the request: a texture borrowed at 64x64 and resized
    // to 32x32 is filed as 32x32.
    m_Free.push_back(FreeEntry{m_FrameCounter, texture->GetInstanceID(), KeyOf(*texture)});
}

void RenderBufferManager::GarbageCollect(int frames)
{
    ++m_FrameCounter;
    for (std::deque<FreeEntry>::iterator it = m_Free.begin(); it != m_Free.end();)
    {
        // The counter has already moved on, so a texture released just before this call has age 1.
        // With frames at 15 it survives ages 1 to 15 and goes at 16; with 0 it goes at once. A
        // stamp ahead of the counter also counts as expired.
        const int32_t age = m_FrameCounter - it->releaseStamp;
        if (age > frames || age < 0)
        {
            // The ID is copied because the erase destroys the entry; by the time the texture is
            // destroyed, the list no longer mentions it.
            const int32_t id = it->instanceID;
            it = m_Free.erase(it);
            DestroyPooledTexture(id);
        }
        else
            ++it;
    }
}

void RenderBufferManager::Cleanup()
{
    std::vector<int32_t> taken;
    // Swapping first leaves the member lists empty while textures are destroyed, so nothing that
    // runs during destruction can disturb these loops.
    taken.swap(m_Taken);
    for (int32_t id : taken)
        DestroyPooledTexture(id);
    std::deque<FreeEntry> free;
    free.swap(m_Free);
    for (const FreeEntry& entry : free)
        DestroyPooledTexture(entry.instanceID);
}

RenderTexture* GetTemporaryRenderTexture(int width, int height, int depthBits, int format, int readWrite,
                                         int antiAliasing)
{
    RenderBufferManager* pool = GetRenderBufferManager();
    if (pool == nullptr)
        return nullptr;
    // Depth bits are rounded to a supported format: 0 gives none, 1 to 16 give the 16-bit one, and
    // anything above, 32 included, the 24-bit one.
    const int depthFormat = depthBits <= 0 ? kDepthFormatNone : depthBits <= 16 ? kDepthFormat16 : kDepthFormat24;
    // With the script flag, a newly made texture comes back without its surface created.
    return pool->GetTempBuffer(width, height, depthFormat, format, kRTCreatedFromScript, readWrite, antiAliasing);
}

void ReleaseTemporaryRenderTexture(RenderTexture* texture)
{
    if (RenderBufferManager* pool = GetRenderBufferManager())
        pool->ReleaseTempBuffer(texture);
}

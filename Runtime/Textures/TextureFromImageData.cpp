/*
 * Decodes the image bytes on the calling thread into a texture that has no instance ID yet, then
 * passes the bare pointer to a main-thread job that registers, uploads and awakens it. The fence
 * wait keeps the caller from touching the texture until that job has ended, so no lock is needed
 * between the two.
 */
#include "Runtime/Textures/TextureFromImageData.h"

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Textures/ImageFiles.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
bool IsDXT(TextureFormat format)
{
    return format == kTexFormatDXT1 || format == kTexFormatDXT3 || format == kTexFormatDXT5;
}

void FinishTextureOnMainThread(void* userData)
{
    Texture2D* texture = static_cast<Texture2D*>(userData);
    Object::AllocateAndAssignInstanceID(texture);
    if (IsDXT(texture->GetTextureFormat()))
        texture->UpdateImageDataDontTouchMipmap();
    else
        texture->UpdateImageData();
    texture->AwakeFromLoad(kAwakeCreatedFromCode);
}
} // namespace

Texture2D* CreateTextureFromImageData(const void* data, size_t size, bool markNonReadable)
{
    // Made away from the main thread: no instance ID until the job.
    const Object::RTTI* rtti = Object::ClassIDToRTTI(Texture2D::GetClassIDStatic());
    if (rtti == nullptr || rtti->factory == nullptr)
        return nullptr;
    Texture2D* texture = static_cast<Texture2D*>(rtti->factory(kMemBaseObject, kCreateObjectFromNonMainThread));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    const int format = int(texture->GetTextureFormat());
    // The format was read after Reset and before decoding, so this choice rests on the freshly
    // reset texture, not on the image.
    const int compression = (format >= 10 && format <= 12) ? kImageLoadDXTDithered : kImageLoadUncompressed;
    if (!DecodeImageIntoTexture(*texture, data, size, compression, markNonReadable))
    {
        // No job has been scheduled yet, so this thread is still the only user.
        DestroySingleObject(texture);
        return nullptr;
    }
    JobGroupID fence;
    ScheduleJobWithFence(fence, &FinishTextureOnMainThread, texture, kMainThreadJobPriority);
    WaitForJobGroupAndClear(fence);
    return texture;
}

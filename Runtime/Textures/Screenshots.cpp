/*
 * Captures the screen into an image and writes it as a PNG on a background thread.
 * TakePendingScreenshot consumes the one pending request, captures on the calling thread and
 * passes the image on in a heap request that the writer frees. A super-sized capture renders the
 * scene n x n times with sub-pixel camera shifts and interleaves the results. Meanwhile it changes
 * camera projections, texture mip biases and the anisotropy limits, which other rendering shares,
 * so it sets them again at the end.
 */
#include "Runtime/Textures/Screenshots.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/RenderScreen.h"
#include "Runtime/Textures/ImageFiles.h"
#include "Runtime/Textures/RenderTargetServices.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TextureSettings.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace
{
ScreenshotTileRenderer* gTileRenderer = nullptr;

// One thread object serves all writes, so a writer must have ended before the next Run.
Thread& WriterThread()
{
    static Thread thread;
    return thread;
}

void* RunWriter(void* request)
{
    WriteScreenshotFile(static_cast<ScreenshotWriteRequest*>(request));
    return nullptr;
}

// Cameras are kept by ID and looked up again at each use, since one may be destroyed while tiles
// render and a pointer would dangle.
struct CameraState
{
    int32_t id;
    RectT<float> viewport;
};

// Holds the bias from before the shift; putting the stored value back avoids the rounding of
// adding and then subtracting.
struct TextureBias
{
    int32_t id;
    float bias;
};

// Tile pixel (x, y) lands at (x * n + column, y * n + row): with n = 2, column 1 and row 0, pixel
// (3, 5) goes to (7, 10). The n x n calls together fill each result pixel once. Both images must
// have 4 bytes a pixel.
void CopyTileInterleaved(const Image& tile, Image& result, int n, int column, int row)
{
    const int w = tile.GetWidth(), h = tile.GetHeight();
    for (int y = 0; y < h; ++y)
    {
        const uint32_t* from = reinterpret_cast<const uint32_t*>(tile.GetRowPtr(y));
        uint32_t* to = reinterpret_cast<uint32_t*>(result.GetRowPtr(y * n + row)) + column;
        for (int x = 0; x < w; ++x)
            to[size_t(x) * size_t(n)] = from[x];
    }
}

// A device that reads nothing (the null device leaves the buffer as it was)
// must give a black picture, not the heap's old bytes in the file.
void ClearPixels(Image& image)
{
    std::memset(image.GetImageData(), 0, size_t(image.GetRowBytes()) * size_t(image.GetHeight()));
}

std::unique_ptr<Image> CaptureSuperSized(int w, int h, int n)
{
    // (w x n) x (h x n) x 4 bytes passes 2^31 at n = 16 on a large screen:
    // counted in 64 bits, and an image that cannot be made fails the capture.
    const int64_t resultWidth = int64_t(w) * n, resultHeight = int64_t(h) * n;
    // Dividing by 4 keeps the byte count of a row within int, not just its pixel count.
    if (resultWidth > INT_MAX / 4 || resultHeight > INT_MAX)
        return nullptr;
    // More than the machine's memory is not tried (the allocator might
    // promise it and the copy fail later).
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    // sysconf gives -1 for a value it cannot tell, and the check is then skipped.
    if (pages > 0 && pageSize > 0 &&
        uint64_t(resultWidth) * uint64_t(resultHeight) * 4u > uint64_t(pages) * uint64_t(pageSize))
        return nullptr;
    std::unique_ptr<Image> result(new Image(int(resultWidth), int(resultHeight), kTexFormatRGBA32));
    Image tile(w, h, kTexFormatRGBA32);
    // This is the last early return. No shared state has been changed up to here, so a failure has
    // nothing to restore.
    if (!result->HasPixels() || !tile.HasPixels())
        return nullptr;
    ClearPixels(tile);
    GfxDevice& device = GetGfxDevice();
    const bool sRGBWrite = device.GetSRGBWrite();
    RenderManager& manager = GetRenderManager();
    std::vector<CameraState> cameras;
    for (int32_t id : manager.GetOnscreenCameras())
        if (Camera* camera = dynamic_cast<Camera*>(Object::IDToPointer(id)))
            cameras.push_back(CameraState{id, camera->GetNormalizedViewportRect()});

    // Sharper textures for the finer grid.
    std::vector<TextureBias> biases;
    dynamic_array<Object*> textures(kMemTempAlloc);
    Object::FindObjectsOfType(ClassID(Texture), textures, false);
    // n = 2 gives -2 and n = 4 gives -3; a negative bias selects more detailed mips.
    const float shift = -std::log2(float(n)) - 1.0f;
    for (Object* object : textures)
    {
        Texture& texture = static_cast<Texture&>(*object);
        // Textures that are not shifted are recorded too, so the restore loop needs no condition.
        biases.push_back(TextureBias{texture.GetInstanceID(), texture.GetMipMapBias()});
        if (texture.HasMipMap() && texture.GetDimension() == kTexDim2D)
            texture.GetSettings().m_MipBias += shift;
        texture.ApplySettings();
    }
    int anisoMin = 1, anisoMax = 16;
    TextureSettings::GetAnisoLimits(anisoMin, anisoMax);
    TextureSettings::SetAnisoLimits(16, 16);

    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
        {
            for (const CameraState& state : cameras)
            {
                Camera* camera = dynamic_cast<Camera*>(Object::IDToPointer(state.id));
                if (camera == nullptr)
                    continue;
                // Each tile starts from the plain projection; otherwise the shifts would add up
                // from tile to tile.
                camera->ResetProjectionMatrix();
                const RectT<float> rect = camera->GetCameraRect(false);
                // Clip space is 2 wide, so one pixel is 2 / width. With n = 4, j from 0 to 3
                // stands for -0.5, -0.25, 0 and 0.25 pixel; at width 800, j = 0 gives -0.5 / 400 =
                // -0.00125.
                const float dx = (float(j) / float(n) - 0.5f) / (rect.width * 0.5f);
                const float dy = (float(i) / float(n) - 0.5f) / (rect.height * 0.5f);
                Matrix4x4f projection = camera->GetProjectionMatrix();
                float* m = projection.GetPtr();
                if (camera->GetOrthographic())
                {
                    // The signs differ between the branches because entry 8 is multiplied by z and
                    // then divided by w, which is -z in a usual perspective projection. Adding
                    // there moves the picture the same way as subtracting from the translation
                    // here.
                    m[12] -= dx;
                    m[13] -= dy;
                }
                else
                {
                    m[8] += dx;
                    m[9] += dy;
                }
                camera->SetProjectionMatrix(projection);
            }
            if (gTileRenderer != nullptr)
                gTileRenderer();
            else
                manager.RenderCameras(0);
            device.CaptureScreenshot(0, 0, w, h, tile.GetImageData());
            // The one tile buffer is reused, so its pixels are spread into the result before the
            // next pass.
            CopyTileInterleaved(tile, *result, n, j, i);
        }

    // The limits go back first, so the ApplySettings calls below run under the old ones.
    TextureSettings::SetAnisoLimits(anisoMin, anisoMax);
    for (const TextureBias& bias : biases)
        if (Texture* texture = dynamic_cast<Texture*>(Object::IDToPointer(bias.id)))
        {
            texture->GetSettings().m_MipBias = bias.bias;
            texture->ApplySettings();
        }
    for (const CameraState& state : cameras)
        if (Camera* camera = dynamic_cast<Camera*>(Object::IDToPointer(state.id)))
        {
            camera->SetNormalizedViewportRect(state.viewport);
            camera->ResetProjectionMatrix();
        }
    device.SetSRGBWrite(sRGBWrite);
    return result;
}
} // namespace

// Passing null returns to rendering tiles through the render manager.
void SetScreenshotTileRenderer(ScreenshotTileRenderer* renderer)
{
    gTileRenderer = renderer;
}

PendingScreenshot& GetPendingScreenshot()
{
    static PendingScreenshot pending;
    return pending;
}

// Null means no capture: no device, an empty screen, no memory for the pixels or a failed read.
// Sizes below 2, zero and negative ones included, take the plain path; larger ones are held to the
// maximum.
std::unique_ptr<Image> CaptureScreenImage(int superSize)
{
    if (!IsGfxDeviceCreated())
        return nullptr;
    // The player's render screen is its screen manager's.
    const IRenderScreen& screen = GetRenderScreen();
    const int screenWidth = screen.GetWidth(), screenHeight = screen.GetHeight();
    const RectInt rect = RoundRectToInt(Rectf(0.0f, 0.0f, float(screenWidth), float(screenHeight)));
    if (rect.width <= 0 || rect.height <= 0)
        return nullptr;
    if (superSize >= 2)
        return CaptureSuperSized(rect.width, rect.height, std::min(superSize, kMaxScreenshotSuperSize));
    std::unique_ptr<Image> image(new Image(rect.width, rect.height, kTexFormatRGBA32));
    if (!image->HasPixels())
        return nullptr;
    ClearPixels(*image);
    if (!GetGfxDevice().CaptureScreenshot(rect.x, rect.y, rect.width, rect.height, image->GetImageData()))
        return nullptr;
    return image;
}

// Takes ownership of the request and deletes it whether or not encoding succeeds, so a caller must
// not touch it afterwards. The reformat drops the alpha channel from the file.
void WriteScreenshotFile(ScreenshotWriteRequest* request)
{
    Image& image = *request->image;
    image.ReformatImageIfNeeded(image.GetWidth(), image.GetHeight(), kTexFormatRGB24);
    if (!EncodeImageToPNGFile(image, request->path.c_str()))
        ErrorString("Failed to store screen shot");
    delete request;
}

void WaitForScreenshotWriter()
{
    WriterThread().WaitForExit(false);
}

void TakePendingScreenshot()
{
    PendingScreenshot& pending = GetPendingScreenshot();
    if (!pending.pending)
        return;
    if (std::unique_ptr<Image> image = CaptureScreenImage(pending.superSize))
    {
        ScreenshotWriteRequest* request = new ScreenshotWriteRequest();
        request->path = pending.path;
        request->image = std::move(image);
        // A write still running holds up the caller here, after the new picture has already been
        // captured.
        WaitForScreenshotWriter();
        Thread& thread = WriterThread();
        thread.SetName("Screenshot writer");
        thread.Run(&RunWriter, request);
    }
    else
        ErrorString("Failed to capture screen shot");
    // Cleared after a failure too, so a failed capture is reported once and not tried again at the
    // next call.
    pending = PendingScreenshot();
}

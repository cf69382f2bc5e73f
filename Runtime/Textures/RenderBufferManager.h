#pragma once
// RenderBufferManager: the one pool of short-lived render textures that
// cameras, image effects and scripts borrow. A released texture of the same
// description is handed out again; one nobody borrowed for a number of
// frames is destroyed. Made at engine start-up, freed at shut-down. Main
// thread.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

class RenderTexture;

// GetTempBuffer flags.
enum
{
    kRTCubemap = 1,
    kRTCreatedFromScript = 2,
    kRTSampleOnlyDepth = 4,
};

// Read/write modes: sRGB as the project's colour space, linear, sRGB.
enum
{
    kRTReadWriteDefault = 0,
    kRTReadWriteLinear = 1,
    kRTReadWriteSRGB = 2,
};

class RenderBufferManager
{
public:
    RenderBufferManager() = default;
    ~RenderBufferManager();
    RenderBufferManager(const RenderBufferManager&) = delete;
    RenderBufferManager& operator=(const RenderBufferManager&) = delete;

    // Null for an invalid request; a width or height below 1 asks for the
    // current camera's viewport (-2: half of it).
    RenderTexture* GetTempBuffer(int width, int height, int depthFormat, int colorFormat, uint32_t flags, int readWrite,
                                 int antiAliasing);
    void ReleaseTempBuffer(RenderTexture* texture);
    // Destroys free textures released more than frames collections ago.
    void GarbageCollect(int frames);
    // Destroys every texture of the pool, taken or free.
    void Cleanup();

    size_t GetFreeCount() const { return m_Free.size(); }
    size_t GetTakenCount() const { return m_Taken.size(); }
    uint32_t GetCreationCount() const { return m_CreationCount; }

private:
    // The description as it was at release, to skip most entries without
    // looking their objects up.
    struct TempKey
    {
        int32_t width, height;
        int16_t depthFormat, colorFormat;
        uint8_t dimension, antiAliasing, sRGB, sampleOnlyDepth;
        bool operator==(const TempKey& o) const
        {
            return width == o.width && height == o.height && depthFormat == o.depthFormat &&
                   colorFormat == o.colorFormat && dimension == o.dimension && antiAliasing == o.antiAliasing &&
                   sRGB == o.sRGB && sampleOnlyDepth == o.sampleOnlyDepth;
        }
    };
    static TempKey KeyOf(const RenderTexture& texture);
    struct FreeEntry
    {
        int32_t releaseStamp;
        int32_t instanceID;
        TempKey key;
    };
    std::deque<FreeEntry> m_Free;
    // Instance IDs of the textures handed out, sorted.
    std::vector<int32_t> m_Taken;
    void Take(int32_t instanceID);
    uint32_t m_CreationCount = 0;
    int32_t m_FrameCounter = 0;
};

// Null before start-up made it and after shut-down freed it.
RenderBufferManager* GetRenderBufferManager();
void CreateRenderBufferManager();
void ReleaseRenderBufferManager();

// The script calls "RenderTexture::GetTemporary" and "ReleaseTemporary".
RenderTexture* GetTemporaryRenderTexture(int width, int height, int depthBits, int format, int readWrite,
                                         int antiAliasing);
void ReleaseTemporaryRenderTexture(RenderTexture* texture);

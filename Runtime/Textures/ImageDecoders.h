#pragma once
// The decoders behind LoadImageIntoTexture: one object per encoded file,
// reading from memory. Library errors long-jump back into the decoder,
// which then destroys its library state, sets its error flag and reports a
// size of 0 x 0. One thread per decoder.

#include "Runtime/Textures/TextureFormat.h"

#include <cstddef>
#include <cstdint>

struct MemoryReadCursor
{
    const uint8_t* next = nullptr;
    size_t left = 0;
};
// Copies min(count, left) bytes and advances; the number copied.
size_t ReadFromMemory(MemoryReadCursor& cursor, void* destination, size_t count);
typedef size_t ImageReadFunction(MemoryReadCursor& cursor, void* destination, size_t count);

class ImageDecoder
{
public:
    virtual ~ImageDecoder() = default;
    // Stores both, then reads the header (Open).
    void SetSource(MemoryReadCursor* cursor, ImageReadFunction* read)
    {
        m_Cursor = cursor;
        m_Read = read;
        Open();
    }
    virtual void Open() = 0;
    // Rows go to destination row height - 1 - i when flipping.
    virtual void Decode(uint8_t* pixels, int rowBytes, bool flipVertically, TextureFormat format) = 0;

    bool HasError() const { return m_Error; }
    uint32_t GetWidth() const { return m_Width; }
    uint32_t GetHeight() const { return m_Height; }

    MemoryReadCursor* m_Cursor = nullptr;
    ImageReadFunction* m_Read = nullptr;

protected:
    void Fail()
    {
        m_Error = true;
        m_Width = m_Height = 0;
    }
    // A header whose size could not come from so few bytes, or past the
    // texture limit, is refused before any pixel memory exists.
    bool PlausibleSize(uint64_t width, uint64_t height, uint64_t pixelsPerByte) const;

    bool m_Error = false;
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    size_t m_SourceSize = 0;
};

class PNGImageDecoder final : public ImageDecoder
{
public:
    ~PNGImageDecoder() override;
    void Open() override;
    void Decode(uint8_t* pixels, int rowBytes, bool flipVertically, TextureFormat format) override;
    // False (the default): CRC mismatches are accepted and the data used.
    bool m_StrictCRC = false;

private:
    void Destroy();
    // The plain case (8-bit RGB or RGBA, not interlaced, no transparency
    // chunk or gamma, CRCs not checked) read from memory without libpng's
    // row steps. False, with rows written or not and libpng's state and the
    // cursor as they were, for a file that is not plain or not whole.
    bool DecodePlain(uint8_t* pixels, int rowBytes, bool flipVertically, TextureFormat format);
    void* m_Png = nullptr;
    void* m_Info = nullptr;
    // Where the file starts in memory.
    const uint8_t* m_Start = nullptr;
};

class JPEGImageDecoder final : public ImageDecoder
{
public:
    JPEGImageDecoder();
    ~JPEGImageDecoder() override;
    void Open() override;
    void Decode(uint8_t* pixels, int rowBytes, bool flipVertically, TextureFormat format) override;

private:
    void Destroy();
    struct State;
    State* m_State;
};

// The largest texture edge a file may give.
const int kMaxDecodedImageSize = 16384;

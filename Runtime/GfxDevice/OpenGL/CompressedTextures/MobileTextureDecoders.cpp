#include "Runtime/GfxDevice/OpenGL/CompressedTextures/MobileTextureDecoders.h"

#include "Runtime/Textures/TextureFormat.h"

#include <astcenc.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace
{
bool IsPVRTC(int format)
{
    return format >= kTexFormatPVRTC_RGB2 && format <= kTexFormatPVRTC_RGBA4;
}

bool IsATC(int format)
{
    return format == kTexFormatATC_RGB4 || format == kTexFormatATC_RGBA8;
}

bool IsASTC(int format)
{
    return format >= kTexFormatASTC_RGB_4x4 && format <= kTexFormatASTC_RGBA_12x12;
}

int ASTCBlockEdge(int format)
{
    static const int edges[6] = {4, 5, 6, 8, 10, 12};
    return edges[(format - kTexFormatASTC_RGB_4x4) % 6];
}

bool IsPowerOfTwo(int v)
{
    return v > 0 && (v & (v - 1)) == 0;
}

std::string Describe(int format, int width, int height)
{
    return "a " + std::to_string(width) + "x" + std::to_string(height) + " level of texture format " +
           std::to_string(format);
}

// ---- PVRTC, version 1 ------------------------------------------------------

// A block colour widened to 5 bits of red, green and blue and 4 of alpha.
struct PVRTCColour
{
    int r, g, b, a;
};

int Widen4To5(uint32_t v)
{
    return int((v << 1) | (v >> 3));
}

int Widen3To5(uint32_t v)
{
    return int((v << 2) | (v >> 1));
}

// The colour word: colour B in the high half, colour A in the low half
// (bit 0 is the block's mode). The top bit of each half marks an opaque
// colour (5 bits a channel; colour A's blue has 4) against a translucent
// one (3 bits of alpha, then 4 bits a channel; colour A's blue has 3).
void UnpackPVRTCColours(uint32_t word, PVRTCColour& a, PVRTCColour& b)
{
    const uint32_t low = word & 0xFFFF, high = word >> 16;
    if (low & 0x8000)
        a = {int((low >> 10) & 31), int((low >> 5) & 31), Widen4To5((low >> 1) & 15), 15};
    else
        a = {Widen4To5((low >> 8) & 15), Widen4To5((low >> 4) & 15), Widen3To5((low >> 1) & 7),
             int(((low >> 12) & 7) << 1)};
    if (high & 0x8000)
        b = {int((high >> 10) & 31), int((high >> 5) & 31), int(high & 31), 15};
    else
        b = {Widen4To5((high >> 8) & 15), Widen4To5((high >> 4) & 15), Widen4To5(high & 15),
             int(((high >> 12) & 7) << 1)};
}

// Blocks are stored in Morton order: the bits of the block row and column
// interleaved, the row's in the even places, for as many bits as the smaller
// dimension has; the larger one's remaining bits follow.
size_t MortonIndex(uint32_t x, uint32_t y, uint32_t smaller)
{
    size_t index = 0;
    int shift = 0;
    for (uint32_t mask = 1; mask < smaller; mask <<= 1, ++shift)
        index |= size_t((y & mask) | ((x & mask) << 1)) << shift;
    index |= size_t((x | y) >> shift) << (2 * shift);
    return index;
}

bool DecodePVRTC(int format, int width, int height, const uint8_t* data, uint8_t* pixels, size_t rowBytes)
{
    const bool twoBits = format == kTexFormatPVRTC_RGB2 || format == kTexFormatPVRTC_RGBA2;
    const bool opaque = format == kTexFormatPVRTC_RGB2 || format == kTexFormatPVRTC_RGB4;
    const int blockWidth = twoBits ? 8 : 4, blockHeight = 4;
    const int imageWidth = std::max(width, twoBits ? 16 : 8), imageHeight = std::max(height, 8);
    const int blocksX = imageWidth / blockWidth, blocksY = imageHeight / blockHeight;
    const uint32_t smaller = uint32_t(std::min(blocksX, blocksY));

    std::vector<PVRTCColour> colourA(size_t(blocksX) * blocksY), colourB(colourA.size());
    // Per pixel: the weight of colour B in eighths, and punch-through alpha.
    std::vector<uint8_t> weight(size_t(imageWidth) * imageHeight), punch(weight.size());
    // 2 bits a pixel, interpolated mode: how each block fills the pixels
    // it does not store (0 stores all; 1 from four neighbours, 2 from left
    // and right, 3 from above and below).
    std::vector<uint8_t> fill(colourA.size(), 0);
    static const uint8_t kWeights[4] = {0, 3, 5, 8};
    for (int by = 0; by < blocksY; ++by)
        for (int bx = 0; bx < blocksX; ++bx)
        {
            const uint8_t* block = data + 8 * MortonIndex(uint32_t(bx), uint32_t(by), smaller);
            uint32_t modulation, colours;
            std::memcpy(&modulation, block, 4);
            std::memcpy(&colours, block + 4, 4);
            const size_t b = size_t(by) * blocksX + bx;
            UnpackPVRTCColours(colours, colourA[b], colourB[b]);
            const bool mode = (colours & 1) != 0;
            const size_t origin = size_t(by) * blockHeight * imageWidth + size_t(bx) * blockWidth;
            if (!twoBits)
            {
                for (int i = 0; i < 16; ++i)
                {
                    const uint32_t code = (modulation >> (2 * i)) & 3;
                    const size_t p = origin + size_t(i / 4) * imageWidth + size_t(i % 4);
                    // Punch-through mode: A, half way, half way and transparent, B.
                    weight[p] = mode ? uint8_t(code == 0 ? 0 : code == 3 ? 8 : 4) : kWeights[code];
                    punch[p] = mode && code == 2;
                }
                continue;
            }
            if (!mode)
            {
                for (int i = 0; i < 32; ++i)
                    weight[origin + size_t(i / 8) * imageWidth + size_t(i % 8)] = ((modulation >> i) & 1) ? 8 : 0;
                continue;
            }
            // 2-bit codes for the pixels whose column and row add up to an
            // even number, in raster order. The first code's low bit picks
            // how the others are filled: from four neighbours, or (when set)
            // by the low bit of the code at (4, 2): from above and below
            // when that is set, else from left and right. A code that gave
            // up its low bit to that repeats its high bit.
            fill[b] = 1;
            if (modulation & 1)
            {
                fill[b] = (modulation & (1u << 20)) ? 3 : 2;
                modulation = (modulation & ~(1u << 20)) | (((modulation >> 21) & 1) << 20);
            }
            modulation = (modulation & ~1u) | ((modulation >> 1) & 1);
            for (int y = 0, i = 0; y < 4; ++y)
                for (int x = (y & 1); x < 8; x += 2, ++i)
                    weight[origin + size_t(y) * imageWidth + size_t(x)] = kWeights[(modulation >> (2 * i)) & 3];
        }
    if (twoBits)
        for (int y = 0; y < imageHeight; ++y)
            for (int x = ((y & 1) ^ 1); x < imageWidth; x += 2)
            {
                const int how = fill[size_t(y / blockHeight) * blocksX + size_t(x / blockWidth)];
                if (how == 0)
                    continue;
                const int left = weight[size_t(y) * imageWidth + size_t((x + imageWidth - 1) % imageWidth)];
                const int right = weight[size_t(y) * imageWidth + size_t((x + 1) % imageWidth)];
                const int up = weight[size_t((y + imageHeight - 1) % imageHeight) * imageWidth + size_t(x)];
                const int down = weight[size_t((y + 1) % imageHeight) * imageWidth + size_t(x)];
                weight[size_t(y) * imageWidth + size_t(x)] = uint8_t(how == 1   ? (left + right + up + down + 2) / 4
                                                                     : how == 2 ? (left + right + 1) / 2
                                                                                : (up + down + 1) / 2);
            }

    // Colours A and B are each upscaled bilinearly from the four nearest
    // block centres (wrapping at the edges), then mixed by the weight.
    const int area = blockWidth * blockHeight;
    for (int y = 0; y < height; ++y)
    {
        const int shiftedY = y - blockHeight / 2 + imageHeight;
        const int by0 = (shiftedY / blockHeight) % blocksY, by1 = (by0 + 1) % blocksY;
        const int fy = shiftedY % blockHeight;
        uint8_t* row = pixels + size_t(y) * rowBytes;
        for (int x = 0; x < width; ++x)
        {
            const int shiftedX = x - blockWidth / 2 + imageWidth;
            const int bx0 = (shiftedX / blockWidth) % blocksX, bx1 = (bx0 + 1) % blocksX;
            const int fx = shiftedX % blockWidth;
            const size_t corners[4] = {size_t(by0) * blocksX + bx0, size_t(by0) * blocksX + bx1,
                                       size_t(by1) * blocksX + bx0, size_t(by1) * blocksX + bx1};
            const int weights[4] = {(blockWidth - fx) * (blockHeight - fy), fx * (blockHeight - fy),
                                    (blockWidth - fx) * fy, fx * fy};
            int a[4] = {}, b[4] = {};
            for (int c = 0; c < 4; ++c)
            {
                const PVRTCColour &ca = colourA[corners[c]], &cb = colourB[corners[c]];
                a[0] += weights[c] * ca.r, a[1] += weights[c] * ca.g, a[2] += weights[c] * ca.b;
                a[3] += weights[c] * ca.a;
                b[0] += weights[c] * cb.r, b[1] += weights[c] * cb.g, b[2] += weights[c] * cb.b;
                b[3] += weights[c] * cb.a;
            }
            const size_t p = size_t(y) * imageWidth + size_t(x);
            const int m = weight[p];
            uint8_t* out = row + size_t(x) * 4;
            for (int c = 0; c < 4; ++c)
            {
                const int mixed = a[c] * (8 - m) + b[c] * m;
                const int full = 8 * area * (c == 3 ? 15 : 31);
                out[c] = uint8_t((mixed * 255 + full / 2) / full);
            }
            if (punch[p])
                out[3] = 0;
            if (opaque)
                out[3] = 255;
        }
    }
    return true;
}

// ---- ATC -------------------------------------------------------------------

int Widen5(uint32_t v)
{
    return int((v << 3) | (v >> 2));
}

int Widen6(uint32_t v)
{
    return int((v << 2) | (v >> 4));
}

// One colour block: colour 0 in 5:5:5 with the mode in its top bit, colour
// 1 in 5:6:5, then 2-bit indices in raster order. Mode 0: colour 0, 5/8 of
// 0 with 3/8 of 1, 3/8 of 0 with 5/8 of 1, colour 1. Mode 1: black, colour
// 0 less a quarter of colour 1, colour 0, colour 1.
void DecodeATCColourBlock(const uint8_t* block, uint8_t* pixels, size_t rowBytes, int width, int height)
{
    const uint32_t c0 = uint32_t(block[0]) | (uint32_t(block[1]) << 8);
    const uint32_t c1 = uint32_t(block[2]) | (uint32_t(block[3]) << 8);
    const int first[3] = {Widen5((c0 >> 10) & 31), Widen5((c0 >> 5) & 31), Widen5(c0 & 31)};
    const int second[3] = {Widen5((c1 >> 11) & 31), Widen6((c1 >> 5) & 63), Widen5(c1 & 31)};
    int palette[4][3];
    for (int c = 0; c < 3; ++c)
    {
        if (c0 & 0x8000)
        {
            palette[0][c] = 0;
            palette[1][c] = std::max(0, first[c] - second[c] / 4);
            palette[2][c] = first[c];
        }
        else
        {
            palette[0][c] = first[c];
            palette[1][c] = (5 * first[c] + 3 * second[c]) / 8;
            palette[2][c] = (3 * first[c] + 5 * second[c]) / 8;
        }
        palette[3][c] = second[c];
    }
    uint32_t indices;
    std::memcpy(&indices, block + 4, 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const int* colour = palette[(indices >> (2 * (y * 4 + x))) & 3];
            uint8_t* out = pixels + size_t(y) * rowBytes + size_t(x) * 4;
            out[0] = uint8_t(colour[0]), out[1] = uint8_t(colour[1]), out[2] = uint8_t(colour[2]), out[3] = 255;
        }
}

// The interpolated alpha block: two 8-bit end points, then 3-bit indices in
// raster order. End point 0 above end point 1: six values between them in
// sevenths; else four in fifths, then 0 and 255.
void DecodeATCAlphaBlock(const uint8_t* block, uint8_t* pixels, size_t rowBytes, int width, int height)
{
    const int a0 = block[0], a1 = block[1];
    int values[8] = {a0, a1};
    for (int i = 2; i < 8; ++i)
        values[i] = a0 > a1 ? ((8 - i) * a0 + (i - 1) * a1 + 3) / 7
                    : i < 6 ? ((6 - i) * a0 + (i - 1) * a1 + 2) / 5
                            : (i == 6 ? 0 : 255);
    uint64_t indices = 0;
    for (int i = 0; i < 6; ++i)
        indices |= uint64_t(block[2 + i]) << (8 * i);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[size_t(y) * rowBytes + size_t(x) * 4 + 3] = uint8_t(values[(indices >> (3 * (y * 4 + x))) & 7]);
}

void DecodeATC(int format, int width, int height, const uint8_t* data, uint8_t* pixels, size_t rowBytes)
{
    const int blockBytes = format == kTexFormatATC_RGBA8 ? 16 : 8;
    const int blocksX = (width + 3) / 4, blocksY = (height + 3) / 4;
    for (int by = 0; by < blocksY; ++by)
        for (int bx = 0; bx < blocksX; ++bx)
        {
            const uint8_t* block = data + (size_t(by) * blocksX + bx) * blockBytes;
            uint8_t* out = pixels + size_t(by) * 4 * rowBytes + size_t(bx) * 16;
            const int w = std::min(4, width - bx * 4), h = std::min(4, height - by * 4);
            DecodeATCColourBlock(block + blockBytes - 8, out, rowBytes, w, h);
            if (blockBytes == 16)
                DecodeATCAlphaBlock(block, out, rowBytes, w, h);
        }
}

// ---- ASTC, through libastcenc ---------------------------------------------

// One decode-only context per block size, made on first use; a context
// decodes one image at a time.
struct ASTCDecoder
{
    std::mutex lock;
    astcenc_context* context = nullptr;
    astcenc_error made = ASTCENC_SUCCESS;
    bool tried = false;
    ~ASTCDecoder()
    {
        if (context != nullptr)
            astcenc_context_free(context);
    }
};

ASTCDecoder& DecoderFor(int edge)
{
    static ASTCDecoder decoders[13];
    return decoders[edge];
}

bool DecodeASTC(int format, int width, int height, const uint8_t* data, size_t bytes, uint8_t* pixels, size_t rowBytes,
                std::string& error)
{
    const int edge = ASTCBlockEdge(format);
    ASTCDecoder& decoder = DecoderFor(edge);
    std::lock_guard<std::mutex> guard(decoder.lock);
    if (!decoder.tried)
    {
        decoder.tried = true;
        astcenc_config config{};
        decoder.made = astcenc_config_init(ASTCENC_PRF_LDR, unsigned(edge), unsigned(edge), 1, ASTCENC_PRE_FASTEST,
                                           ASTCENC_FLG_DECOMPRESS_ONLY, &config);
        if (decoder.made == ASTCENC_SUCCESS)
            decoder.made = astcenc_context_alloc(&config, 1, &decoder.context);
    }
    if (decoder.context == nullptr)
    {
        error = "the ASTC decoder for " + std::to_string(edge) + "x" + std::to_string(edge) +
                " blocks could not be made: " + astcenc_get_error_string(decoder.made);
        return false;
    }
    // The library writes packed rows: straight into rows as wide as the level.
    const size_t packed = size_t(width) * 4;
    std::vector<uint8_t> scratch;
    void* slice = pixels;
    if (rowBytes != packed)
    {
        scratch.resize(packed * size_t(height));
        slice = scratch.data();
    }
    astcenc_image image{unsigned(width), unsigned(height), 1, ASTCENC_TYPE_U8, &slice};
    const bool opaque = format <= kTexFormatASTC_RGB_12x12;
    const astcenc_swizzle swizzle{ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, opaque ? ASTCENC_SWZ_1 : ASTCENC_SWZ_A};
    const astcenc_error result = astcenc_decompress_image(decoder.context, data, bytes, &image, &swizzle, 0);
    astcenc_decompress_reset(decoder.context);
    if (result != ASTCENC_SUCCESS)
    {
        error = std::string("the ASTC decoder refused the data: ") + astcenc_get_error_string(result);
        return false;
    }
    if (!scratch.empty())
        for (int y = 0; y < height; ++y)
            std::memcpy(pixels + size_t(y) * rowBytes, scratch.data() + size_t(y) * packed, packed);
    return true;
}
} // namespace

bool IsMobileTextureDecoderFormat(int format)
{
    return IsPVRTC(format) || IsATC(format) || IsASTC(format);
}

int64_t GetMobileTextureLevelBytes(int format, int width, int height)
{
    if (width <= 0 || height <= 0)
        return -1;
    if (IsPVRTC(format))
    {
        const bool twoBits = format == kTexFormatPVRTC_RGB2 || format == kTexFormatPVRTC_RGBA2;
        return int64_t(std::max(width, twoBits ? 16 : 8)) * std::max(height, 8) * (twoBits ? 2 : 4) / 8;
    }
    if (IsATC(format))
        return int64_t((width + 3) / 4) * ((height + 3) / 4) * (format == kTexFormatATC_RGBA8 ? 16 : 8);
    if (IsASTC(format))
    {
        const int edge = ASTCBlockEdge(format);
        return int64_t((width + edge - 1) / edge) * ((height + edge - 1) / edge) * 16;
    }
    return -1;
}

bool DecodeMobileTextureLevel(int format, int width, int height, const uint8_t* data, size_t dataSize, uint8_t* pixels,
                              size_t rowBytes, std::string& error)
{
    if (!IsMobileTextureDecoderFormat(format))
    {
        error = "no decoder here for texture format " + std::to_string(format);
        return false;
    }
    const int64_t needed = GetMobileTextureLevelBytes(format, width, height);
    if (needed < 0 || width > 65536 || height > 65536)
    {
        error = Describe(format, width, height) + " has no pixels to decode";
        return false;
    }
    if (data == nullptr || uint64_t(needed) > dataSize)
    {
        error = Describe(format, width, height) + " needs " + std::to_string(needed) + " bytes; the data has " +
                std::to_string(data == nullptr ? 0 : dataSize);
        return false;
    }
    if (pixels == nullptr || rowBytes < size_t(width) * 4)
    {
        error = Describe(format, width, height) + " has no room to decode into";
        return false;
    }
    if (IsPVRTC(format))
    {
        if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height))
        {
            error = Describe(format, width, height) + " is not a power of two in each direction, as PVRTC needs";
            return false;
        }
        return DecodePVRTC(format, width, height, data, pixels, rowBytes);
    }
    if (IsATC(format))
    {
        DecodeATC(format, width, height, data, pixels, rowBytes);
        return true;
    }
    return DecodeASTC(format, width, height, data, size_t(needed), pixels, rowBytes, error);
}

#pragma once
// Small texture fixtures of the mobile block formats for the decoders' and
// the back-ends' tests, made without the decoders: ASTC images encoded by
// libastcenc and a constant-colour ASTC block written bit by bit, PVRTC and
// ATC words packed from their fields, and bytes that end right before a page
// the process may not read, so that a read past them faults.

#include "Runtime/Textures/TextureFormat.h"

#include <astcenc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

// ASTC blocks of edge x edge for an RGBA32 image, encoded by libastcenc
// (LDR, thorough); empty when the library fails.
inline std::vector<uint8_t> EncodeASTCForTests(int edge, int width, int height, const std::vector<uint8_t>& rgba)
{
    astcenc_config config{};
    if (astcenc_config_init(ASTCENC_PRF_LDR, unsigned(edge), unsigned(edge), 1, ASTCENC_PRE_THOROUGH, 0, &config) !=
        ASTCENC_SUCCESS)
        return {};
    astcenc_context* context = nullptr;
    if (astcenc_context_alloc(&config, 1, &context) != ASTCENC_SUCCESS)
        return {};
    std::vector<uint8_t> source(rgba);
    void* slice = source.data();
    astcenc_image image{unsigned(width), unsigned(height), 1, ASTCENC_TYPE_U8, &slice};
    const astcenc_swizzle swizzle{ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    std::vector<uint8_t> blocks(size_t((width + edge - 1) / edge) * size_t((height + edge - 1) / edge) * 16);
    const astcenc_error result = astcenc_compress_image(context, &image, &swizzle, blocks.data(), blocks.size(), 0);
    astcenc_context_free(context);
    if (result != ASTCENC_SUCCESS)
        blocks.clear();
    return blocks;
}

// One constant-colour ("void extent") ASTC block: bits 0-8 0x1FC, bit 9 LDR,
// bits 10-11 set, four 13-bit extent fields all ones (no extent), then red,
// green, blue and alpha as 16-bit unsigned fractions.
inline std::vector<uint8_t> ASTCConstantBlockForTests(uint16_t r, uint16_t g, uint16_t b, uint16_t a)
{
    const uint64_t low =
        0x1FCull | (3ull << 10) | (0x1FFFull << 12) | (0x1FFFull << 25) | (0x1FFFull << 38) | (0x1FFFull << 51);
    const uint64_t high = uint64_t(r) | (uint64_t(g) << 16) | (uint64_t(b) << 32) | (uint64_t(a) << 48);
    std::vector<uint8_t> block(16);
    for (int i = 0; i < 8; ++i)
    {
        block[size_t(i)] = uint8_t(low >> (8 * i));
        block[size_t(8 + i)] = uint8_t(high >> (8 * i));
    }
    return block;
}

// The colour word of a PVRTC block: colour A in the low half (bit 0 the
// mode), colour B in the high half, each opaque (top bit set; red, green,
// blue of 5 bits, colour A's blue of 4) or translucent (alpha of 3 bits,
// then 4 bits a channel, colour A's blue of 3).
struct PVRTCOpaqueForTests
{
    uint32_t r, g, b;
};
struct PVRTCTranslucentForTests
{
    uint32_t a, r, g, b;
};
inline uint32_t PVRTCColourA(PVRTCOpaqueForTests c)
{
    return 0x8000u | (c.r << 10) | (c.g << 5) | (c.b << 1);
}
inline uint32_t PVRTCColourA(PVRTCTranslucentForTests c)
{
    return (c.a << 12) | (c.r << 8) | (c.g << 4) | (c.b << 1);
}
inline uint32_t PVRTCColourB(PVRTCOpaqueForTests c)
{
    return (0x8000u | (c.r << 10) | (c.g << 5) | c.b) << 16;
}
inline uint32_t PVRTCColourB(PVRTCTranslucentForTests c)
{
    return ((c.a << 12) | (c.r << 8) | (c.g << 4) | c.b) << 16;
}

// Appends one PVRTC block: the modulation word, then the colour word,
// both little-endian.
inline void AppendPVRTCBlockForTests(std::vector<uint8_t>& data, uint32_t modulation, uint32_t colours)
{
    for (int i = 0; i < 4; ++i)
        data.push_back(uint8_t(modulation >> (8 * i)));
    for (int i = 0; i < 4; ++i)
        data.push_back(uint8_t(colours >> (8 * i)));
}

// A chain of levels of a mobile block format: ASTC encoded by libastcenc
// from a gradient, the others a byte pattern (every PVRTC and ATC block is a
// valid one). Empty when the encoder fails.
inline std::vector<uint8_t> MobileTextureChainForTests(int format, int width, int height, int mips)
{
    std::vector<uint8_t> chain;
    for (int level = 0; level < mips; ++level)
    {
        const int w = std::max(1, width >> level), h = std::max(1, height >> level);
        std::vector<uint8_t> bytes;
        if (format >= kTexFormatASTC_RGB_4x4)
        {
            const int edges[6] = {4, 5, 6, 8, 10, 12};
            std::vector<uint8_t> rgba(size_t(w) * h * 4);
            for (size_t i = 0; i < rgba.size(); ++i)
                rgba[i] = uint8_t((i / 4) * 255 / std::max<size_t>(1, rgba.size() / 4 - 1) + (i % 4) * 60);
            bytes = EncodeASTCForTests(edges[(format - kTexFormatASTC_RGB_4x4) % 6], w, h, rgba);
            if (bytes.empty())
                return {};
        }
        else
        {
            bytes.resize(size_t(CalculateImageSize(w, h, TextureFormat(format))));
            for (size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = uint8_t(i * 73 + level * 29 + 5);
        }
        chain.insert(chain.end(), bytes.begin(), bytes.end());
    }
    return chain;
}

// One texture of each family, with small and odd levels in its chain.
struct MobileTextureFamilyForTests
{
    const char* what;
    int format, width, height, mips;
};
inline constexpr MobileTextureFamilyForTests kMobileTextureFamiliesForTests[] = {
    {"PVRTC RGBA 4 bits", kTexFormatPVRTC_RGBA4, 16, 16, 5},
    {"PVRTC RGB 2 bits", kTexFormatPVRTC_RGB2, 32, 16, 6},
    {"ATC RGB", kTexFormatATC_RGB4, 12, 8, 4},
    {"ATC RGBA", kTexFormatATC_RGBA8, 8, 8, 4},
    {"ASTC RGBA 4x4", kTexFormatASTC_RGBA_4x4, 8, 8, 4},
    {"ASTC RGB 12x12", kTexFormatASTC_RGB_12x12, 13, 13, 4},
};

// Bytes that end where an unreadable page begins.
class GuardedBytesForTests
{
public:
    explicit GuardedBytesForTests(const std::vector<uint8_t>& bytes)
    {
        m_Page = size_t(sysconf(_SC_PAGESIZE));
        const size_t pages = (bytes.size() + m_Page - 1) / m_Page + 1;
        m_Size = pages * m_Page;
        void* base = mmap(nullptr, m_Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED)
            return;
        m_Base = static_cast<uint8_t*>(base);
        mprotect(m_Base + m_Size - m_Page, m_Page, PROT_NONE);
        m_Data = m_Base + m_Size - m_Page - bytes.size();
        if (!bytes.empty())
            std::memcpy(m_Data, bytes.data(), bytes.size());
    }
    ~GuardedBytesForTests()
    {
        if (m_Base != nullptr)
            munmap(m_Base, m_Size);
    }
    GuardedBytesForTests(const GuardedBytesForTests&) = delete;
    GuardedBytesForTests& operator=(const GuardedBytesForTests&) = delete;
    const uint8_t* data() const { return m_Data; }

private:
    uint8_t* m_Base = nullptr;
    uint8_t* m_Data = nullptr;
    size_t m_Size = 0, m_Page = 0;
};

// Feeds arbitrary bytes to a font as its stored form: the first byte picks
// the reader (0 native, 1 byte-swapping, 2 tolerant over the font's own
// type tree), the rest is the font. What was read is then used the way
// layout and the glyph atlas use it: lookups, the embedded font data opened
// by FreeType, a glyph rendered, and the font written back.
#include "Compat/Win32/Win32Folders.h"
#include "Runtime/Serialization/MemorySerialization.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FontEngine.h"
#include "Tests/Support/ObjectFuzzing.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace
{
void UseFont(Font& font)
{
    // References would reach objects that are not there; the system font
    // folder is none.
    font.m_FallbackFonts.clear();
    font.m_Texture = PPtr<Texture>();
    font.m_DefaultMaterial = PPtr<Quelt::Material>();
    font.BuildCharacterLookup();
    for (uint32_t c : {0u, 32u, 65u, 255u, 256u, 0x0161u, 0xFFFFu})
    {
        (void)font.GetCharacterWidth(c);
        (void)font.HasCharacterInTexture(c, 0, 0);
        Rectf vert, uv;
        bool flipped = false;
        font.GetCharacterRenderInfo(c, 0, 0, vert, uv, flipped);
    }
    if (font.IsDynamic())
    {
        font.LoadFontDataFaces();
        unsigned w = 0, h = 0;
        int pitch = 0;
        Rectf vert;
        float advance = 0;
        const uint8_t* rows = font.RasterizeGlyph(w, h, pitch, vert, advance, 'A', 0, 1.0f, font.m_DefaultStyle & 3);
        if (rows != nullptr)
        {
            unsigned sum = 0;
            for (unsigned y = 0; y < h; ++y)
                for (unsigned x = 0; x < w; ++x)
                    sum += rows[int64_t(y) * std::abs(pitch) + x];
            (void)sum;
        }
    }
    dynamic_array<uint8_t> again(kMemTempAlloc);
    WriteObjectToBuffer(font, again, 0);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::SetUpObjectProcess();
    SetWindowsDirectoryFolder("/nonexistent-quelt-fuzz");
    if (GetFreeTypeLibrary() == nullptr)
        Font::InitializeClass();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::ReadAndUseObject<Font>(data, size, UseFont);
    return 0;
}

#pragma once
// The font engine over FreeType: the process's one library (its memory
// through the engine allocator), the system font map built from the Windows
// folder's "Fonts", each font's table of opened faces, and the load flags
// of the rendering modes. Started and stopped with the Font class. Main
// thread only; no locks.

#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Objects/PPtr.h"

#include <map>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

class Font;

struct FontFaceKey
{
    QueltStr family;
    int style = 0;
    FontFaceKey() = default;
    FontFaceKey(const QueltStr& name, int s) : family(name), style(s) {}
    bool operator<(const FontFaceKey& other) const
    {
        const int c = family.compare(other.family);
        return c != 0 ? c < 0 : style < other.style;
    }
    bool operator==(const FontFaceKey& other) const { return family == other.family && style == other.style; }
};

struct FontFileLocation
{
    QueltStr path;
    int faceIndex = 0;
};

class FontFaceCache
{
public:
    FontFaceCache() = default;
    ~FontFaceCache();
    FontFaceCache(const FontFaceCache&) = delete;
    FontFaceCache& operator=(const FontFaceCache&) = delete;

    FT_Face OpenSystemFace(const FontFaceKey& key);
    FT_Face FindFace(const FontFaceKey& key, const std::vector<PPtr<Font>>& fallbacks);
    FT_Face GetFaceForCharacter(const FontFaceKey& key, const std::vector<PPtr<Font>>& fallbacks, uint32_t character);
    FT_Face GetFace(const std::vector<QueltStr>& names, const std::vector<PPtr<Font>>& fallbacks, int style,
                    uint32_t character);
    bool ComputeAscentAndLineHeight(const std::vector<QueltStr>& names, int pixelSize,
                                    const std::vector<PPtr<Font>>& fallbacks, float& ascent, float& lineHeight);

    std::map<FontFaceKey, FT_Face>& GetFaces() { return m_Faces; }
    bool IsEmpty() const { return m_Faces.empty(); }

private:
    std::map<FontFaceKey, FT_Face> m_Faces;
};

namespace TextRendering
{
// The engine's own entry point: FreeType's library over the given memory
// hooks, with the default modules. 0 on success.
FT_Error FT_Init_FreeType(FT_Library* library, const FT_MemoryRec_& memory);
FT_Error FT_Done_FreeType(FT_Library library);
} // namespace TextRendering

void InitializeFontEngine();
void CleanupFontEngine();
FT_Library GetFreeTypeLibrary();

int GetFontLoadFlags(int size, int mode);
bool IsCanonicalStyleName(const QueltStr& name, int style);
void CollectSystemFontFiles(std::vector<QueltStr>& out);
void RegisterSystemFontFile(const QueltStr& path);
FontFileLocation FindSystemFontFile(const FontFaceKey& key);
void GetSystemFontNames(std::vector<QueltStr>& out);
const std::vector<QueltStr>& GetFallbackFontFamilies();
const std::vector<QueltStr>& GetSystemFontFolders();

// Tests: forget the system font map (built again on the next look-up) and
// the smoothing answer; watch every key the face tables look up.
void ResetSystemFontMapForTests();
typedef void FontFaceLookupObserver(const FontFaceKey& key);
void SetFontFaceLookupObserver(FontFaceLookupObserver* observer);

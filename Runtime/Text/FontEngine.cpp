/*
 * Finds, opens and rasterizes font faces through one FreeType library shared by the process. The
 * first system lookup scans the Windows font folder into a map from family and style to file and
 * face index, and the face caches open files from that map on demand. A glyph request walks the
 * font's names, then the fallback families, then the builtin font, until a face has the character,
 * and returns a bitmap in memory the next request may reuse. InitializeFontEngine must run before
 * the first lookup, since a map built without a library stays empty. Faces belong to the library,
 * so the caches must be destroyed before CleanupFontEngine.
 */
#include "Runtime/Text/FontEngine.h"

#include "Compat/Win32/Win32Folders.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/PathUtilities.h"
#include "Compat/Win32/Registry.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Text/Font.h"

#include <cmath>
#include <cstring>

#include FT_BITMAP_H
#include FT_MODULE_H

#include <dirent.h>
#include <set>
#include <sys/stat.h>

namespace
{
typedef std::map<FontFaceKey, FontFileLocation> SystemFontMapType;
// Null before start-up, after cleanup and when start-up failed; OpenFaceFromFile and
// LoadFontDataFaces test for that.
FT_Library gFreeTypeLibrary = nullptr;
// The memory record each library was made with, freed after it.
std::map<FT_Library, FT_Memory> gLibraryMemory;
bool gFreeTypeSetUp = false;
// One scratch bitmap shared by the fonts; a later conversion overwrites its pixels.
FT_Bitmap gConversionBitmap;
bool gConversionBitmapSetUp = false;
std::vector<QueltStr>* gSystemFontFolders = nullptr;
std::vector<QueltStr>* gFallbackFontFamilies = nullptr;
std::map<FontFaceKey, FontFileLocation>* gSystemFontMap = nullptr;
// -1 means the registry has not been asked yet; afterwards 1 for smoothing on, 0 for off.
int gSystemSmoothing = -1;
FontFaceLookupObserver* gLookupObserver = nullptr;

// The three hooks must use the same memory label, as a block from one is resized or freed by
// another.
void* FreeTypeAlloc(FT_Memory, long size)
{
    return malloc_internal(uint64_t(size), 16, kMemFont, 0, __FILE__, __LINE__);
}

void FreeTypeFree(FT_Memory, void* block)
{
    free_alloc_internal(block, kMemFont);
}

// The old size is not needed here; the allocator is given just the block and the new size.
void* FreeTypeRealloc(FT_Memory, long, long newSize, void* block)
{
    return realloc_internal(block, uint64_t(newSize), 16, kMemFont, 0, __FILE__, __LINE__);
}

// Created on first use, so it also works before start-up or after cleanup. The reference is valid
// until CleanupFontEngine deletes the list.
std::vector<QueltStr>& Folders()
{
    if (gSystemFontFolders == nullptr)
        gSystemFontFolders = QUELT_NEW(std::vector<QueltStr>, kMemFont)();
    return *gSystemFontFolders;
}

std::vector<QueltStr>& Families()
{
    if (gFallbackFontFamilies == nullptr)
        gFallbackFontFamilies = QUELT_NEW(std::vector<QueltStr>, kMemFont)();
    return *gFallbackFontFamilies;
}

// Bit 1 is bold and bit 2 is italic, so bold italic is 3. Font keys and requested styles use the
// same bits.
int StyleOfFace(FT_Face face)
{
    int style = 0;
    if (face->style_flags & FT_STYLE_FLAG_BOLD)
        style |= 1;
    if (face->style_flags & FT_STYLE_FLAG_ITALIC)
        style |= 2;
    return style;
}

// FreeType opens what it is given: a FIFO or a device would block or read
// forever, so only regular files (through links) are read.
bool IsRegularFile(const QueltStr& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Returns null for a missing library, a path that is not a regular file, or a file FreeType
// rejects. The caller owns the face and must close it.
FT_Face OpenFaceFromFile(const QueltStr& path, int index)
{
    if (gFreeTypeLibrary == nullptr || !IsRegularFile(path))
        return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Face(gFreeTypeLibrary, path.c_str(), index, &face) != 0)
        return nullptr;
    return face;
}

void BuildSystemFontMap()
{
    std::vector<QueltStr> files;
    CollectSystemFontFiles(files);
    for (const QueltStr& path : files)
        RegisterSystemFontFile(path);
}

// The user's "FontSmoothing" under the current user, the local machine and
// the classes root in turn; "2" (smoothing on) when none holds it.
std::string ReadFontSmoothing()
{
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT})
    {
        HKEY key = nullptr;
        if (RegOpenKeyExW(root, u"Control Panel\\Desktop", 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
            continue;
        // One byte longer than the size passed and zeroed, so the text is terminated even if the
        // registry data is not. A value over 4096 bytes makes the query fail, and the next root is
        // tried.
        char value[4097] = {};
        DWORD type = 0, size = 4096;
        const LSTATUS status =
            RegQueryValueExA(key, "FontSmoothing", nullptr, &type, reinterpret_cast<LPBYTE>(value), &size);
        RegCloseKey(key);
        // Text stops at the first null, so a multi-string value yields its first string.
        if (status == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ))
            return std::string(value, strnlen(value, size));
    }
    return "2";
}

std::string Utf16ToUtf8(const WCHAR* text, size_t length)
{
    std::string out;
    for (size_t i = 0; i < length; ++i)
    {
        uint32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
        {
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600,
            // which is written below as F0 9F 98 80. The extra step of i skips the second half.
            c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(text[i + 1]) - 0xDC00);
            ++i;
        }
        if (c < 0x80)
            out.push_back(char(c));
        else if (c < 0x800)
            out.push_back(char(0xC0 | (c >> 6))), out.push_back(char(0x80 | (c & 0x3F)));
        else if (c < 0x10000)
            out.push_back(char(0xE0 | (c >> 12))), out.push_back(char(0x80 | ((c >> 6) & 0x3F))),
                out.push_back(char(0x80 | (c & 0x3F)));
        else
            out.push_back(char(0xF0 | (c >> 18))), out.push_back(char(0x80 | ((c >> 12) & 0x3F))),
                out.push_back(char(0x80 | ((c >> 6) & 0x3F))), out.push_back(char(0x80 | (c & 0x3F)));
    }
    return out;
}
} // namespace

namespace TextRendering
{
FT_Error FT_Init_FreeType(FT_Library* library, const FT_MemoryRec_& memory)
{
    // FreeType keeps the pointer it is given, so the record has to outlive this call and cannot be
    // the caller's local. It is remembered by library and freed in FT_Done_FreeType.
    FT_Memory record = static_cast<FT_Memory>(malloc_internal(
        sizeof(FT_MemoryRec_), 16, kMemFont, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    if (record == nullptr)
    {
        ErrorString("FT_Init_FreeType: cannot allocate memory manager");
        return FT_Err_Unimplemented_Feature;
    }
    *record = memory;
    const FT_Error error = FT_New_Library(record, library);
    if (error != 0)
    {
        // No library took the record, so it is released here.
        free_alloc_internal(record, kMemFont);
        return error;
    }
    // FT_New_Library starts with no modules; without this call there would be no font drivers or
    // renderers.
    FT_Add_Default_Modules(*library);
    gLibraryMemory[*library] = record;
    return 0;
}

FT_Error FT_Done_FreeType(FT_Library library)
{
    if (library != nullptr)
    {
        // The library frees its own memory through the record, so the record must go after it.
        FT_Done_Library(library);
        auto it = gLibraryMemory.find(library);
        if (it != gLibraryMemory.end())
        {
            free_alloc_internal(it->second, kMemFont);
            gLibraryMemory.erase(it);
        }
    }
    return 0;
}
} // namespace TextRendering

void InitializeFontEngine()
{
    Folders().clear();
    Families().clear();
    FT_MemoryRec_ memory;
    memory.user = nullptr;
    memory.alloc = &FreeTypeAlloc;
    memory.free = &FreeTypeFree;
    memory.realloc = &FreeTypeRealloc;
    if (TextRendering::FT_Init_FreeType(&gFreeTypeLibrary, memory) != 0)
    {
        ErrorString("Could not initialize FreeType");
        // Keeps the failed state recognizable: later opens see null and return no face.
        gFreeTypeLibrary = nullptr;
    }
    // Set even after a failure. Cleanup then passes a null library, which FT_Done_FreeType
    // ignores.
    gFreeTypeSetUp = true;
}

void CleanupFontEngine()
{
    if (gConversionBitmapSetUp)
    {
        // Comes before the library is closed, because the bitmap's pixels were allocated through
        // it.
        FT_Bitmap_Done(gFreeTypeLibrary, &gConversionBitmap);
        gConversionBitmapSetUp = false;
    }
    if (gFreeTypeSetUp)
    {
        TextRendering::FT_Done_FreeType(gFreeTypeLibrary);
        gFreeTypeLibrary = nullptr;
        gFreeTypeSetUp = false;
    }
    if (gSystemFontMap != nullptr)
    {
        QUELT_DELETE(gSystemFontMap, kMemFont);
        gSystemFontMap = nullptr;
    }
    if (gSystemFontFolders != nullptr)
    {
        QUELT_DELETE(gSystemFontFolders, kMemFont);
        gSystemFontFolders = nullptr;
    }
    if (gFallbackFontFamilies != nullptr)
    {
        QUELT_DELETE(gFallbackFontFamilies, kMemFont);
        gFallbackFontFamilies = nullptr;
    }
}

FT_Library GetFreeTypeLibrary()
{
    return gFreeTypeLibrary;
}

void ResetSystemFontMapForTests()
{
    if (gSystemFontMap != nullptr)
    {
        QUELT_DELETE(gSystemFontMap, kMemFont);
        gSystemFontMap = nullptr;
    }
    gSystemSmoothing = -1;
}

void SetFontFaceLookupObserver(FontFaceLookupObserver* observer)
{
    gLookupObserver = observer;
}

// The order is the search order. The list is filled when found empty, which is the case again
// after InitializeFontEngine clears it.
const std::vector<QueltStr>& GetFallbackFontFamilies()
{
    std::vector<QueltStr>& families = Families();
    if (families.empty())
        for (const char* name : {"Arial", "Arial Unicode MS", "Microsoft Sans Serif", "Microsoft YaHei", "Gulim",
                                 "MS Gothic", "LastResort"})
            families.push_back(name);
    return families;
}

const std::vector<QueltStr>& GetSystemFontFolders()
{
    return Folders();
}

int GetFontLoadFlags(int, int mode)
{
    switch (mode)
    {
    case 0:
        return FT_LOAD_NO_HINTING;
    case 1:
        return FT_LOAD_DEFAULT;
    case 2:
        return FT_LOAD_TARGET_MONO;
    case 3:
        // The registry is read once and the answer kept, so a changed setting has no effect until
        // the cached value is reset. A value other than "2" selects monochrome.
        if (gSystemSmoothing < 0)
            gSystemSmoothing = ReadFontSmoothing() == "2" ? 1 : 0;
        return gSystemSmoothing ? FT_LOAD_DEFAULT : FT_LOAD_TARGET_MONO;
    default:
        ErrorString("Unknown font rendering mode.");
        return FT_LOAD_NO_HINTING;
    }
}

// Lets RegisterSystemFontFile prefer the plain member of a family: for style 1, "Bold" matches but
// "Black" does not.
bool IsCanonicalStyleName(const QueltStr& name, int style)
{
    switch (style)
    {
    case 0:
        return name == "Regular";
    case 1:
        return name == "Bold";
    case 2:
        return name == "Italic";
    case 3:
        return name == "Bold Italic";
    default:
        return false;
    }
}

// Rebuilds the folder list on each call and replaces the contents of out. Only the folder's direct
// entries are considered.
void CollectSystemFontFiles(std::vector<QueltStr>& out)
{
    out.clear();
    std::vector<QueltStr>& folders = Folders();
    folders.clear();
    std::vector<WCHAR> buffer(260);
    UINT length = GetWindowsDirectoryW(buffer.data(), UINT(buffer.size()));
    QueltStr windows;
    if (length == 0)
    {
        folders.push_back("C:\\Windows\\Fonts");
    }
    else
    {
        // A result larger than the buffer is the needed size including the terminator, while a
        // successful call returns the length without it. For a 300-character path the first call
        // returns 301 and the second 300, so again + 1 equals the buffer size. Other answers fall
        // back to the default folder.
        if (length > buffer.size())
        {
            buffer.resize(length);
            const UINT again = GetWindowsDirectoryW(buffer.data(), UINT(buffer.size()));
            if (again + 1 == buffer.size())
                length = again;
            else
                length = 0;
        }
        windows = length != 0 ? QueltStr(Utf16ToUtf8(buffer.data(), length).c_str()) : QueltStr("C:\\Windows");
        // The stand-in's folder is a Linux path: joined with "/".
        folders.push_back(windows + "/Fonts");
    }
    for (const QueltStr& folder : folders)
    {
        // The system's folder, read directly (the game's file system knows
        // only the game's folders); entries in path order, as a set gives.
        std::set<QueltStr> entries;
        // A folder that cannot be opened adds no files and raises no error.
        if (DIR* dir = opendir(folder.c_str()))
        {
            while (const dirent* entry = readdir(dir))
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                    entries.insert(folder + "/" + entry->d_name);
            closedir(dir);
        }
        for (const QueltStr& path : entries)
        {
            // Lowercased so that "ARIAL.TTF" is accepted too. A directory with such an extension
            // would also be listed, but OpenFaceFromFile refuses it.
            QueltStr extension = GetPathExtension(path);
            for (char& c : extension)
                if (c >= 'A' && c <= 'Z')
                    c = char(c + 32);
            if (extension == "ttf" || extension == "ttc" || extension == "otf" || extension == "dfont")
                out.push_back(path);
        }
    }
}

void RegisterSystemFontFile(const QueltStr& path)
{
    if (gSystemFontMap == nullptr)
        gSystemFontMap = QUELT_NEW(SystemFontMapType, kMemFont)();
    // A collection holds several faces. The count starts at 1 to open the first face, which then
    // tells the real number.
    long count = 1;
    for (long i = 0; i < count; ++i)
    {
        FT_Face face = OpenFaceFromFile(path, int(i));
        if (face == nullptr)
            continue;
        count = face->num_faces;
        // The names are copied because the face that owns the strings is closed before they are
        // used.
        const QueltStr family = face->family_name != nullptr ? QueltStr(face->family_name) : QueltStr();
        const QueltStr styleName = face->style_name != nullptr ? QueltStr(face->style_name) : QueltStr();
        const int style = StyleOfFace(face);
        const bool scalable = (face->face_flags & FT_FACE_FLAG_SCALABLE) != 0;
        FT_Done_Face(face);
        // Faces without a family name cannot be looked up, and bitmap-only faces cannot be scaled
        // to a requested size.
        if (family.empty() || !scalable)
            continue;
        const FontFaceKey key(family, style);
        FontFileLocation location;
        location.path = path;
        location.faceIndex = int(i);
        auto it = gSystemFontMap->find(key);
        if (it == gSystemFontMap->end())
            gSystemFontMap->emplace(key, location);
        else if (it->second.faceIndex == int(i) && it->second.path == path)
            continue;
        else if (IsCanonicalStyleName(styleName, style))
            it->second = location;
    }
}

// The map is created before the scan, so it exists even if no font is found and the folder is not
// scanned again on the next lookup.
static std::map<FontFaceKey, FontFileLocation>& SystemFontMap()
{
    if (gSystemFontMap == nullptr)
    {
        gSystemFontMap = QUELT_NEW(SystemFontMapType, kMemFont)();
        BuildSystemFontMap();
    }
    return *gSystemFontMap;
}

// An empty path in the result means the family and style are not installed.
FontFileLocation FindSystemFontFile(const FontFaceKey& key)
{
    std::map<FontFaceKey, FontFileLocation>& map = SystemFontMap();
    auto it = map.find(key);
    return it != map.end() ? it->second : FontFileLocation();
}

// Appends without clearing out. The style becomes a suffix, so the key ("Arial", 3) is listed as
// "Arial Bold Italic"; FontFaceCache::GetFace can turn such a name back into family and style.
void GetSystemFontNames(std::vector<QueltStr>& out)
{
    static const char* const kSuffix[] = {"", " Bold", " Italic", " Bold Italic"};
    for (const auto& entry : SystemFontMap())
        out.push_back(entry.first.family + kSuffix[entry.first.style & 3]);
}

// ---- Face tables -------------------------------------------------------------

FontFaceCache::~FontFaceCache()
{
    // The cache owns its faces, and an entry may be null where a file failed to open.
    for (auto& entry : m_Faces)
        if (entry.second != nullptr)
            FT_Done_Face(entry.second);
}

// Expects no entry for the key yet, because the slot is overwritten without closing an earlier
// face. FindFace calls it after its own table has missed.
FT_Face FontFaceCache::OpenSystemFace(const FontFaceKey& key)
{
    const FontFileLocation location = FindSystemFontFile(key);
    if (location.path.empty())
        return nullptr;
    FT_Face& slot = m_Faces[key];
    // A failed open is stored as null, so later lookups of the key return null at once instead of
    // trying the file again. A key with no installed file gets no entry.
    slot = OpenFaceFromFile(location.path, location.faceIndex);
    return slot;
}

// Looks in this cache, then in the fallback fonts' caches, then among the system fonts. Fallback
// caches are searched for faces they already hold; they are not asked to open new ones. A face
// found there still belongs to that font, so callers must not close the result.
FT_Face FontFaceCache::FindFace(const FontFaceKey& key, const std::vector<PPtr<Font>>& fallbacks)
{
    if (gLookupObserver != nullptr)
        gLookupObserver(key);
    auto own = m_Faces.find(key);
    if (own != m_Faces.end())
        return own->second;
    for (const PPtr<Font>& reference : fallbacks)
    {
        Font* font = dynamic_cast<Font*>(PPtrBase::Dereference(reference.GetInstanceID()));
        if (font == nullptr || font->m_FaceCache == nullptr || font->m_FaceCache == this)
            continue;
        auto it = font->m_FaceCache->m_Faces.find(key);
        if (it != font->m_FaceCache->m_Faces.end())
            return it->second;
    }
    return OpenSystemFace(key);
}

// Returns a face only if it has a glyph for the character. If the styled face is missing or lacks
// it, the regular face of the family is tried, and RasterizeGlyph then imitates the missing style.
FT_Face FontFaceCache::GetFaceForCharacter(const FontFaceKey& key, const std::vector<PPtr<Font>>& fallbacks,
                                           uint32_t character)
{
    FT_Face face = FindFace(key, fallbacks);
    if (face != nullptr && FT_Get_Char_Index(face, character) != 0)
        return face;
    if (key.style != 0)
    {
        face = FindFace(FontFaceKey(key.family, 0), fallbacks);
        if (face != nullptr && FT_Get_Char_Index(face, character) != 0)
            return face;
    }
    return nullptr;
}

FT_Face FontFaceCache::GetFace(const std::vector<QueltStr>& names, const std::vector<PPtr<Font>>& fallbacks, int style,
                               uint32_t character)
{
    for (const QueltStr& name : names)
    {
        // The full name goes first, so a family whose real name contains " Bold" is found before
        // the name is taken apart.
        if (FT_Face face = GetFaceForCharacter(FontFaceKey(name, style), fallbacks, character))
            return face;
        // Splits a listed name into family and style: "Arial Bold Italic" with style 0 loses "
        // Bold", then " Italic", and becomes "Arial" with style 3. The bits add to the requested
        // style.
        QueltStr derived = name;
        int derivedStyle = style;
        size_t at = derived.find(" Bold");
        if (at != QueltStr::npos)
        {
            derived.erase(at, 5);
            derivedStyle |= 1;
        }
        at = derived.find(" Italic");
        if (at != QueltStr::npos)
        {
            derived.erase(at, 7);
            derivedStyle |= 2;
        }
        if (FT_Face face = GetFaceForCharacter(FontFaceKey(derived, derivedStyle), fallbacks, character))
            return face;
    }
    for (const QueltStr& family : GetFallbackFontFamilies())
        if (FT_Face face = GetFaceForCharacter(FontFaceKey(family, style), fallbacks, character))
            return face;
    return nullptr;
}

// Uses the regular face of the first name that has one. If that face cannot be sized, the result
// is false and later names are not tried; the outputs are then unchanged.
bool FontFaceCache::ComputeAscentAndLineHeight(const std::vector<QueltStr>& names, int pixelSize,
                                               const std::vector<PPtr<Font>>& fallbacks, float& ascent,
                                               float& lineHeight)
{
    for (const QueltStr& name : names)
    {
        FT_Face face = FindFace(FontFaceKey(name, 0), fallbacks);
        if (face == nullptr)
            continue;
        if (FT_Set_Pixel_Sizes(face, FT_UInt(pixelSize), 0) != 0 || face->units_per_EM == 0)
            return false;
        const float ppem = float(face->size->metrics.y_ppem);
        // Scales font units to pixels: at 16 pixels per em, an ascender of 1536 in a 2048-unit em
        // gives 12, and a height of 2560 gives 20. A zero em was rejected above, as it would
        // divide by zero.
        ascent = ppem * float(face->ascender) / float(face->units_per_EM);
        lineHeight = ppem * float(face->height) / float(face->units_per_EM);
        return true;
    }
    return false;
}

// ---- Font operations ---------------------------------------------------------

const uint8_t* Font::RasterizeGlyph(unsigned& width, unsigned& height, int& pitch, Rectf& vert, float& advance,
                                    uint32_t character, int size, float scale, int style)
{
    width = height = 0;
    pitch = 0;
    vert = Rectf(0, 0, 0, 0);
    advance = 0.0f;
    if (size == 0)
        size = m_FontSize;
    FT_Face face = m_FaceCache->GetFace(m_FontNames, m_FallbackFonts, style, character);
    if (face == nullptr)
    {
        BuiltinResourceManager* resources = GetBuiltinResourceManager();
        Font* builtin =
            resources != nullptr ? dynamic_cast<Font*>(resources->GetResource(ClassID(Font), "Arial.ttf")) : nullptr;
        // The builtin font has already searched its own names, so it does not ask itself again.
        if (builtin == nullptr || builtin == this)
            return nullptr;
        face = builtin->m_FaceCache->GetFace(builtin->m_FontNames, builtin->m_FallbackFonts, style, character);
        if (face == nullptr)
            return nullptr;
    }
    // Outside sizes: a height FreeType cannot scale to is no glyph.
    const double pixels = double(size) * double(scale);
    // Written as a positive test so that a NaN from the scale is rejected along with zero,
    // negative and oversized values.
    if (!(pixels > 0.0 && pixels <= 4096.0))
        return nullptr;
    FT_Matrix matrix;
    // Imitates a style the face lacks, in 16.16 fixed point: 0x14000 stretches the glyph to 1.25
    // times its width for bold, and 0x4000 slants it by a quarter of its height for italic.
    matrix.xx = (style & 1) && !(face->style_flags & FT_STYLE_FLAG_BOLD) ? 0x14000 : 0x10000;
    matrix.xy = (style & 2) && !(face->style_flags & FT_STYLE_FLAG_ITALIC) ? 0x4000 : 0;
    matrix.yx = 0;
    matrix.yy = 0x10000;
    // The transform stays on the face, which other requests and fonts may share, so it is set for
    // each glyph, even when it changes nothing.
    FT_Set_Transform(face, &matrix, nullptr);
    // Sizes are in 26.6 fixed point, and at 72 dpi a point is a pixel: size 16 at scale 2 passes
    // 2048, or 32 pixels.
    if (FT_Set_Char_Size(face, 0, FT_F26Dot6(float(size) * scale * 64.0f), 72, 72) != 0)
        return nullptr;
    const FT_UInt index = FT_Get_Char_Index(face, character);
    if (index == 0)
        return nullptr;
    const int flags = GetFontLoadFlags(size, m_FontRenderingMode);
    if (FT_Load_Glyph(face, index, flags) != 0)
        return nullptr;
    FT_GlyphSlot slot = face->glyph;
    // The load flags carry the render mode in bits 16 to 19, so monochrome loading also renders in
    // monochrome. A glyph that is already a bitmap needs no rendering.
    if (slot->format != FT_GLYPH_FORMAT_BITMAP)
        if (FT_Render_Glyph(slot, FT_Render_Mode((flags >> 16) & 15)) != 0)
            return nullptr;
    FT_Bitmap* bitmap = &slot->bitmap;
    if (bitmap->pixel_mode != FT_PIXEL_MODE_GRAY)
    {
        if (!gConversionBitmapSetUp)
        {
            FT_Bitmap_New(&gConversionBitmap);
            gConversionBitmapSetUp = true;
        }
        // Unpacks other pixel formats to one byte per pixel, with rows padded to a multiple of 4
        // bytes.
        if (FT_Bitmap_Convert(gFreeTypeLibrary, bitmap, &gConversionBitmap, 4) != 0)
            return nullptr;
        if (gConversionBitmap.num_grays != 256 && gConversionBitmap.num_grays > 1)
        {
            // Stretches the gray levels to 0 to 255. A monochrome bitmap has 2 levels, so its
            // values 0 and 1 become 0 and 255.
            const unsigned levels = gConversionBitmap.num_grays - 1;
            const size_t bytes = size_t(gConversionBitmap.rows) * size_t(std::abs(gConversionBitmap.pitch));
            for (size_t i = 0; i < bytes; ++i)
                gConversionBitmap.buffer[i] = uint8_t(unsigned(gConversionBitmap.buffer[i]) * 255u / levels);
        }
        bitmap = &gConversionBitmap;
    }
    width = bitmap->width;
    height = bitmap->rows;
    pitch = bitmap->pitch;
    const float inv = 1.0f / scale;
    // Dividing by the scale returns to unscaled units. The rectangle starts at the top edge and
    // its height is negative: top 20 and 24 rows at scale 2 give y 10 and height -12.
    vert = Rectf(float(slot->bitmap_left) * inv, float(slot->bitmap_top) * inv, float(width) * inv,
                 -(float(height) * inv));
    advance = std::floor(float(slot->metrics.horiAdvance) / 64.0f * inv + 0.5f);
    // A blank glyph such as a space returns null too, but with its advance set, unlike a glyph
    // that failed.
    return width * height != 0 ? bitmap->buffer : nullptr;
}

void Font::LoadFontDataFaces()
{
    // The embedded data is opened once, while the cache is still empty. FreeType reads from
    // m_FontData without copying it, so the buffer must stay unchanged for as long as the faces
    // are open.
    if (!m_FontData.empty() && m_FaceCache->IsEmpty() && gFreeTypeLibrary != nullptr)
    {
        FT_Face face = nullptr;
        if (FT_New_Memory_Face(gFreeTypeLibrary, reinterpret_cast<const FT_Byte*>(m_FontData.data()),
                               FT_Long(m_FontData.size()), 0, &face) != 0)
        {
            ErrorStringObject("Failed to load font from memory", GetInstanceID());
        }
        else
        {
            const QueltStr family =
                face->family_name != nullptr ? QueltStr(face->family_name) : QueltStr("Unreadeable font name.");
            // The embedded family goes first so that the search meets it before the other names.
            // The test avoids adding it again when it already leads the list.
            if (m_FontNames.empty() || m_FontNames[0] != family)
                m_FontNames.insert(m_FontNames.begin(), family);
            const int style = StyleOfFace(face);
            m_FaceCache->GetFaces()[FontFaceKey(family, style)] = face;
            // A bold or italic file is also filed under style 0, which is the key used for metrics
            // and for the regular retry. It is opened a second time because the destructor closes
            // a face per entry.
            if (style != 0)
            {
                FT_Face plain = nullptr;
                if (FT_New_Memory_Face(gFreeTypeLibrary, reinterpret_cast<const FT_Byte*>(m_FontData.data()),
                                       FT_Long(m_FontData.size()), 0, &plain) == 0)
                    m_FaceCache->GetFaces()[FontFaceKey(family, 0)] = plain;
            }
        }
    }
    // Zero marks the metrics as not computed yet. The fallback families are measured when the
    // font's own names give no result; if both fail, the values stay as they were.
    if (m_Ascent == 0.0f)
    {
        if (!m_FaceCache->ComputeAscentAndLineHeight(m_FontNames, m_FontSize, m_FallbackFonts, m_Ascent, m_LineSpacing))
            m_FaceCache->ComputeAscentAndLineHeight(GetFallbackFontFamilies(), m_FontSize, m_FallbackFonts, m_Ascent,
                                                    m_LineSpacing);
    }
}

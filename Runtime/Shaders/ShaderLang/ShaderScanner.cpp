#include "Runtime/Shaders/ShaderLang/ShaderScanner.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/TempBlockAllocator.h"
#include "Runtime/Core/Utilities/StringFormat.h"

#include <climits>
#include <cstring>
#include <vector>

namespace ShaderLang
{
namespace
{
enum ScanMode
{
    kModeMain,
    kModeTexture,
    kModeFog,
    kModeColorMaterial,
    kModeStencil,
    kModeTexGen,
    kModeBind,
    kModeComparison,
    kModeColorMask,
    kModeCount,
    kModeUnchanged = -1,
};

struct Keyword
{
    const char* text;
    int token;
    int value;
    int modeAfter;
};

const Keyword kSetM[] = {
    {"shader", kTokShader, 0, kModeUnchanged},
    {"subshader", kTokSubShader, 0, kModeUnchanged},
    {"category", kTokCategory, 0, kModeUnchanged},
    {"properties", kTokProperties, 0, kModeUnchanged},
    {"range", kTokRange, 0, kModeUnchanged},
    {"fallback", kTokFallback, 0, kModeUnchanged},
    {"dependency", kTokDependency, 0, kModeUnchanged},
    {"customeditor", kTokCustomEditor, 0, kModeUnchanged},
    {"tags", kTokTags, 0, kModeUnchanged},
    {"lod", kTokLod, 0, kModeUnchanged},
    {"name", kTokName, 0, kModeUnchanged},
    {"bindchannels", kTokBindChannels, 0, kModeUnchanged},
    {"material", kTokMaterial, 0, kModeUnchanged},
    {"ambient", kTokAmbient, 0, kModeUnchanged},
    {"diffuse", kTokDiffuse, 0, kModeUnchanged},
    {"specular", kTokSpecular, 0, kModeUnchanged},
    {"emission", kTokEmission, 0, kModeUnchanged},
    {"shininess", kTokShininess, 0, kModeUnchanged},
    {"lighting", kTokLighting, 0, kModeUnchanged},
    {"separatespecular", kTokSeparateSpecular, 0, kModeUnchanged},
    {"zwrite", kTokZWrite, 0, kModeUnchanged},
    {"alphatomask", kTokAlphaToMask, 0, kModeUnchanged},
    {"cull", kTokCull, 0, kModeUnchanged},
    {"offset", kTokOffset, 0, kModeUnchanged},
    {"gpuprogramid", kTokGpuProgramId, 0, kModeUnchanged},
    {"on", kTokOn, 0, kModeUnchanged},
    {"true", kTokOn, 0, kModeUnchanged},
    {"off", kTokOff, 0, kModeUnchanged},
    {"false", kTokOff, 0, kModeUnchanged},
    {"front", kTokCullMode, 1, kModeUnchanged},
    {"back", kTokCullMode, 2, kModeUnchanged},
    {"ztest", kTokZTest, 0, kModeComparison},
    {"alphatest", kTokAlphaTest, 0, kModeComparison},
    {"fog", kTokFog, 0, kModeFog},
    {"stencil", kTokStencil, 0, kModeStencil},
    {"colormask", kTokColorMask, 0, kModeColorMask},
    {"colormaterial", kTokColorMaterial, 0, kModeColorMaterial},
    {"bind", kTokBind, 0, kModeBind},
    {"blend", kTokBlend, 0, kModeMain},
    {"blendop", kTokBlendOp, 0, kModeMain},
    {"pass", kTokPass, 0, kModeMain},
    {"grabpass", kTokGrabPass, 0, kModeMain},
    {"usepass", kTokUsePass, 0, kModeMain},
    {"program", kTokProgram, 0, kModeMain},
    {"subprogram", kTokSubProgram, 0, kModeMain},
    {"zero", kTokBlendFactor, 0, kModeUnchanged},
    {"one", kTokBlendFactor, 1, kModeUnchanged},
    {"dstcolor", kTokBlendFactor, 2, kModeUnchanged},
    {"srccolor", kTokBlendFactor, 3, kModeUnchanged},
    {"oneminusdstcolor", kTokBlendFactor, 4, kModeUnchanged},
    {"srcalpha", kTokBlendFactor, 5, kModeUnchanged},
    {"oneminussrccolor", kTokBlendFactor, 6, kModeUnchanged},
    {"dstalpha", kTokBlendFactor, 7, kModeUnchanged},
    {"oneminusdstalpha", kTokBlendFactor, 8, kModeUnchanged},
    {"srcalphasaturate", kTokBlendFactor, 9, kModeUnchanged},
    {"oneminussrcalpha", kTokBlendFactor, 10, kModeUnchanged},
    {"constantcolor", kTokBlendFactor, 1, kModeUnchanged},
    {"constantalpha", kTokBlendFactor, 1, kModeUnchanged},
    {"add", kTokBlendOperation, 0, kModeUnchanged},
    {"sub", kTokBlendOperation, 1, kModeUnchanged},
    {"revsub", kTokBlendOperation, 2, kModeUnchanged},
    {"min", kTokBlendOperation, 3, kModeUnchanged},
    {"max", kTokBlendOperation, 4, kModeUnchanged},
    {"logicalclear", kTokBlendOperation, 5, kModeUnchanged},
    {"logicalset", kTokBlendOperation, 6, kModeUnchanged},
    {"logicalcopy", kTokBlendOperation, 7, kModeUnchanged},
    {"logicalcopyinverted", kTokBlendOperation, 8, kModeUnchanged},
    {"logicalnoop", kTokBlendOperation, 9, kModeUnchanged},
    {"logicalinvert", kTokBlendOperation, 10, kModeUnchanged},
    {"logicaland", kTokBlendOperation, 11, kModeUnchanged},
    {"logicalnand", kTokBlendOperation, 12, kModeUnchanged},
    {"logicalor", kTokBlendOperation, 13, kModeUnchanged},
    {"logicalnor", kTokBlendOperation, 14, kModeUnchanged},
    {"logicalxor", kTokBlendOperation, 15, kModeUnchanged},
    {"logicalequiv", kTokBlendOperation, 16, kModeUnchanged},
    {"logicalandreverse", kTokBlendOperation, 17, kModeUnchanged},
    {"logicalandinverted", kTokBlendOperation, 18, kModeUnchanged},
    {"logicalorreverse", kTokBlendOperation, 19, kModeUnchanged},
    {"logicalorinverted", kTokBlendOperation, 20, kModeUnchanged},
    {"multiply", kTokBlendOperation, 21, kModeUnchanged},
    {"screen", kTokBlendOperation, 22, kModeUnchanged},
    {"overlay", kTokBlendOperation, 23, kModeUnchanged},
    {"darken", kTokBlendOperation, 24, kModeUnchanged},
    {"lighten", kTokBlendOperation, 25, kModeUnchanged},
    {"colordodge", kTokBlendOperation, 26, kModeUnchanged},
    {"colorburn", kTokBlendOperation, 27, kModeUnchanged},
    {"hardlight", kTokBlendOperation, 28, kModeUnchanged},
    {"softlight", kTokBlendOperation, 29, kModeUnchanged},
    {"difference", kTokBlendOperation, 30, kModeUnchanged},
    {"exclusion", kTokBlendOperation, 31, kModeUnchanged},
    {"hslhue", kTokBlendOperation, 32, kModeUnchanged},
    {"hslsaturation", kTokBlendOperation, 33, kModeUnchanged},
    {"hslcolor", kTokBlendOperation, 34, kModeUnchanged},
    {"hslluminosity", kTokBlendOperation, 35, kModeUnchanged},
};

// Set M's "color", which bind mode lacks.
const Keyword kColor[] = {{"color", kTokColor, 0, kModeUnchanged}};

const Keyword kSetT[] = {
    {"settexture", kTokSetTexture, 0, kModeTexture},
    {"2d", kTokTextureDimension, 2, kModeTexture},
    {"rect", kTokTextureDimension, 2, kModeTexture},
    {"3d", kTokTextureDimension, 3, kModeTexture},
    {"cube", kTokTextureDimension, 4, kModeTexture},
    {"any", kTokTextureDimension, 5, kModeTexture},
    {"float", kTokFloat, 0, kModeUnchanged},
    {"int", kTokFloat, 0, kModeUnchanged},
    {"vector", kTokVector, 0, kModeUnchanged},
    {"matrix", kTokMatrix, 0, kModeUnchanged},
    {"matrixhalf", kTokMatrixHalf, 0, kModeUnchanged},
    {"scalarint", kTokScalarInt, 0, kModeUnchanged},
    {"vectorint", kTokVectorInt, 0, kModeUnchanged},
    {"scalarbool", kTokScalarBool, 0, kModeUnchanged},
    {"vectorbool", kTokVectorBool, 0, kModeUnchanged},
    {"scalarhalf", kTokScalarHalf, 0, kModeUnchanged},
    {"vectorhalf", kTokVectorHalf, 0, kModeUnchanged},
    {"scalarshort", kTokScalarShort, 0, kModeUnchanged},
    {"vectorshort", kTokVectorShort, 0, kModeUnchanged},
    {"keywords", kTokKeywords, 0, kModeUnchanged},
    {"constbuffer", kTokConstBuffer, 0, kModeUnchanged},
    {"bindcb", kTokBindCB, 0, kModeUnchanged},
    {"setbuffer", kTokSetBuffer, 0, kModeUnchanged},
    {"gpuprogramindex", kTokGpuProgramIndex, 0, kModeUnchanged},
};

const Keyword kTextureBlock[] = {
    {"bind", kTokBind, 0, kModeUnchanged},
    {"constantcolor", kTokConstantColor, 0, kModeUnchanged},
    {"combine", kTokCombine, 0, kModeUnchanged},
    {"one", kTokOne, 0, kModeUnchanged},
    {"quad", kTokQuad, 0, kModeUnchanged},
    {"double", kTokDouble, 0, kModeUnchanged},
    {"lerp", kTokLerp, 0, kModeUnchanged},
    {"dot3", kTokDot3, 0, kModeUnchanged},
    {"dot3rgba", kTokDot3Rgba, 0, kModeUnchanged},
    {"lightmapmode", kTokLightmapMode, 0, kModeUnchanged},
    {"texgen", kTokTexGen, 0, kModeTexGen},
    {"}", '}', 0, kModeMain},
    {"previous", kTokCombinerSource, 0, kModeUnchanged},
    {"texture", kTokCombinerSource, 1, kModeUnchanged},
    {"constant", kTokCombinerSource, 2, kModeUnchanged},
    {"primary", kTokCombinerSource, 3, kModeUnchanged},
    {"previous alpha", kTokCombinerSource, 4, kModeUnchanged},
    {"texture alpha", kTokCombinerSource, 5, kModeUnchanged},
    {"constant alpha", kTokCombinerSource, 6, kModeUnchanged},
    {"primary alpha", kTokCombinerSource, 7, kModeUnchanged},
};

const Keyword kTexGenModes[] = {
    {"spheremap", kTokTexGenMode, 0, kModeTexture},    {"eyelinear", kTokTexGenMode, 0, kModeTexture},
    {"cubereflect", kTokTexGenMode, 0, kModeTexture},  {"cubenormal", kTokTexGenMode, 0, kModeTexture},
    {"objectlinear", kTokTexGenMode, 0, kModeTexture},
};

const Keyword kFog[] = {
    {"color", kTokColor, 0, kModeUnchanged},     {"mode", kTokFogKeywordMode, 0, kModeUnchanged},
    {"density", kTokDensity, 0, kModeUnchanged}, {"range", kTokRange, 0, kModeUnchanged},
    {"off", kTokFogMode, 0, kModeUnchanged},     {"linear", kTokFogMode, 1, kModeUnchanged},
    {"exp", kTokFogMode, 2, kModeUnchanged},     {"exp2", kTokFogMode, 3, kModeUnchanged},
    {"global", kTokFogMode, -1, kModeUnchanged}, {"}", '}', 0, kModeMain},
};

const Keyword kStencil[] = {
    {"ref", kTokRef, 0, kModeUnchanged},
    {"readmask", kTokReadMask, 0, kModeUnchanged},
    {"writemask", kTokWriteMask, 0, kModeUnchanged},
    {"comp", kTokComp, 0, kModeUnchanged},
    {"compfront", kTokCompFront, 0, kModeUnchanged},
    {"compback", kTokCompBack, 0, kModeUnchanged},
    {"pass", kTokStencilPass, 0, kModeUnchanged},
    {"fail", kTokStencilFail, 0, kModeUnchanged},
    {"zfail", kTokStencilZFail, 0, kModeUnchanged},
    {"passfront", kTokPassFront, 0, kModeUnchanged},
    {"failfront", kTokFailFront, 0, kModeUnchanged},
    {"zfailfront", kTokZFailFront, 0, kModeUnchanged},
    {"passback", kTokPassBack, 0, kModeUnchanged},
    {"failback", kTokFailBack, 0, kModeUnchanged},
    {"zfailback", kTokZFailBack, 0, kModeUnchanged},
    {"keep", kTokStencilOperation, 0, kModeUnchanged},
    {"zero", kTokStencilOperation, 1, kModeUnchanged},
    {"replace", kTokStencilOperation, 2, kModeUnchanged},
    {"incrsat", kTokStencilOperation, 3, kModeUnchanged},
    {"decrsat", kTokStencilOperation, 4, kModeUnchanged},
    {"invert", kTokStencilOperation, 5, kModeUnchanged},
    {"incrwrap", kTokStencilOperation, 6, kModeUnchanged},
    {"decrwrap", kTokStencilOperation, 7, kModeUnchanged},
    {"}", '}', 0, kModeMain},
};

// The comparisons as comparison mode reads them (back to main) and as the
// stencil block does (mode unchanged).
const Keyword kComparisons[] = {
    {"never", kTokComparison, 1, kModeMain},   {"less", kTokComparison, 2, kModeMain},
    {"equal", kTokComparison, 3, kModeMain},   {"lequal", kTokComparison, 4, kModeMain},
    {"greater", kTokComparison, 5, kModeMain}, {"notequal", kTokComparison, 6, kModeMain},
    {"gequal", kTokComparison, 7, kModeMain},  {"always", kTokComparison, 8, kModeMain},
};
const Keyword kStencilComparisons[] = {
    {"never", kTokComparison, 1, kModeUnchanged},   {"less", kTokComparison, 2, kModeUnchanged},
    {"equal", kTokComparison, 3, kModeUnchanged},   {"lequal", kTokComparison, 4, kModeUnchanged},
    {"greater", kTokComparison, 5, kModeUnchanged}, {"notequal", kTokComparison, 6, kModeUnchanged},
    {"gequal", kTokComparison, 7, kModeUnchanged},  {"always", kTokComparison, 8, kModeUnchanged},
};

const Keyword kColorMaterialModes[] = {
    {"emission", kTokColorMaterialMode, 1, kModeMain},
    {"ambientanddiffuse", kTokColorMaterialMode, 2, kModeMain},
};

const Keyword kVertexInputs[] = {
    {"vertex", kTokVertexInput, 0, kModeMain},     {"color", kTokVertexInput, 1, kModeMain},
    {"color0", kTokVertexInput, 1, kModeMain},     {"normal", kTokVertexInput, 2, kModeMain},
    {"texcoord", kTokVertexInput, 3, kModeMain},   {"texcoord0", kTokVertexInput, 4, kModeMain},
    {"texcoord1", kTokVertexInput, 5, kModeMain},  {"texcoord2", kTokVertexInput, 6, kModeMain},
    {"texcoord3", kTokVertexInput, 7, kModeMain},  {"texcoord4", kTokVertexInput, 8, kModeMain},
    {"texcoord5", kTokVertexInput, 9, kModeMain},  {"texcoord6", kTokVertexInput, 10, kModeMain},
    {"texcoord7", kTokVertexInput, 11, kModeMain}, {"attr0", kTokVertexInput, 12, kModeMain},
    {"attr1", kTokVertexInput, 13, kModeMain},     {"attr2", kTokVertexInput, 14, kModeMain},
    {"attr3", kTokVertexInput, 15, kModeMain},     {"attr4", kTokVertexInput, 16, kModeMain},
    {"attr5", kTokVertexInput, 17, kModeMain},     {"attr6", kTokVertexInput, 18, kModeMain},
    {"attr7", kTokVertexInput, 19, kModeMain},     {"attr8", kTokVertexInput, 20, kModeMain},
    {"attr9", kTokVertexInput, 21, kModeMain},     {"attr10", kTokVertexInput, 22, kModeMain},
    {"attr11", kTokVertexInput, 23, kModeMain},    {"attr12", kTokVertexInput, 24, kModeMain},
    {"attr13", kTokVertexInput, 25, kModeMain},    {"attr14", kTokVertexInput, 26, kModeMain},
    {"attr15", kTokVertexInput, 27, kModeMain},
};

char ToLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}
bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool IsIdentifierStart(char c)
{
    return IsLetter(c) || c == '_' || c == '#';
}
bool IsIdentifierPart(char c)
{
    return IsIdentifierStart(c) || IsDigit(c);
}
bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The keywords each mode recognises, bucketed by their first letter.
class KeywordIndex
{
public:
    KeywordIndex()
    {
        AddModes({kModeMain, kModeTexGen, kModeBind, kModeComparison, kModeColorMask}, kSetM);
        AddModes({kModeMain, kModeTexGen, kModeComparison, kModeColorMask}, kColor);
        AddModes({kModeMain, kModeTexture}, kSetT);
        AddModes({kModeTexture}, kTextureBlock);
        AddModes({kModeTexGen}, kTexGenModes);
        AddModes({kModeFog}, kFog);
        AddModes({kModeStencil}, kStencil);
        AddModes({kModeStencil}, kStencilComparisons);
        AddModes({kModeComparison}, kComparisons);
        AddModes({kModeColorMaterial}, kColorMaterialModes);
        AddModes({kModeBind}, kVertexInputs);
    }

    // The longest keyword of the mode at the text; its length, 0 for none.
    size_t Match(int mode, const char* text, const Keyword*& found) const
    {
        size_t best = 0;
        for (const Keyword* keyword : m_Buckets[mode][uint8_t(ToLower(text[0])) & 0x7F])
        {
            size_t length = 0;
            const char* k = keyword->text;
            while (k[length] != 0 && ToLower(text[length]) == k[length])
                ++length;
            if (k[length] == 0 && length > best)
            {
                best = length;
                found = keyword;
            }
        }
        return best;
    }

private:
    template <size_t N> void AddModes(std::initializer_list<int> modes, const Keyword (&keywords)[N])
    {
        for (int mode : modes)
        {
            for (const Keyword& keyword : keywords)
                m_Buckets[mode][uint8_t(keyword.text[0])].push_back(&keyword);
        }
    }

    std::vector<const Keyword*> m_Buckets[kModeCount][128];
};

const KeywordIndex& GetKeywordIndex()
{
    static const KeywordIndex index;
    return index;
}

// The scanner's process-wide state.
struct ScanState
{
    char* input = nullptr;
    size_t length = 0;
    size_t position = 0;
    int mode = kModeMain;
    bool ended = false;
    TempBlockAllocator* strings = nullptr;
    ShaderScanReports reports = {nullptr, nullptr};
};
ScanState g_Scan;
// Read by every message of a parse.
int g_ShaderScanLine = 1;

// "#line" can put the count at the int limit; it stays there.
void NextLine()
{
    if (g_ShaderScanLine < INT_MAX)
        ++g_ShaderScanLine;
}

char At(size_t position)
{
    return position < g_Scan.length ? g_Scan.input[position] : '\0';
}
bool AtEnd(size_t position)
{
    return position >= g_Scan.length;
}

void ReportParseError(const char* message)
{
    if (g_Scan.reports.parseError)
        g_Scan.reports.parseError(message);
}

char* CopyText(const char* begin, size_t length)
{
    char* copy = nullptr;
    if (g_Scan.strings)
        copy = static_cast<char*>(g_Scan.strings->Allocate(length + 1, 1));
    else
        copy = static_cast<char*>(QUELT_MALLOC_NULL(kMemShader, length + 1));
    if (copy == nullptr)
        return nullptr;
    std::memcpy(copy, begin, length);
    copy[length] = 0;
    return copy;
}

// Length of the longest match of each pattern at the position; 0 for none.
size_t MatchColorMask(size_t p)
{
    size_t start = p;
    for (;; ++p)
    {
        char c = ToLower(At(p));
        if (AtEnd(p) || (c != 'r' && c != 'g' && c != 'b' && c != 'a' && c != '0'))
            break;
    }
    return p - start;
}

size_t MatchBracketName(size_t p)
{
    if (At(p) != '[' || !IsIdentifierStart(At(p + 1)))
        return 0;
    size_t q = p + 2;
    for (; !AtEnd(q); ++q)
    {
        char c = At(q);
        if (c == ']')
            return q + 1 - p;
        if (!IsIdentifierPart(c) && !IsBlank(c) && c != '(' && c != ')' && c != ',' && c != '.')
            return 0;
    }
    return 0;
}

size_t MatchNumber(size_t p)
{
    size_t q = p;
    if (At(q) == '-')
        ++q;
    if (IsDigit(At(q)))
    {
        while (IsDigit(At(q)))
            ++q;
        if (At(q) == '.')
        {
            ++q;
            while (IsDigit(At(q)))
                ++q;
        }
        return q - p;
    }
    if (At(q) == '.' && IsDigit(At(q + 1)))
    {
        q += 2;
        while (IsDigit(At(q)))
            ++q;
        return q - p;
    }
    return 0;
}

enum Directive
{
    kDirectiveNone,
    kDirectiveLine,
    kDirectiveWarning,
    kDirectiveError,
};

size_t MatchDirective(size_t p, Directive& which)
{
    static const struct
    {
        const char* text;
        Directive directive;
    } kDirectives[] = {{"#line", kDirectiveLine}, {"#warning", kDirectiveWarning}, {"#error", kDirectiveError}};
    for (const auto& d : kDirectives)
    {
        size_t length = std::strlen(d.text);
        size_t i = 0;
        while (i < length && ToLower(At(p + i)) == d.text[i] && !AtEnd(p + i))
            ++i;
        if (i == length)
        {
            which = d.directive;
            return length;
        }
    }
    return 0;
}

size_t MatchIdentifier(size_t p)
{
    if (!IsIdentifierStart(At(p)) || AtEnd(p))
        return 0;
    size_t q = p + 1;
    while (!AtEnd(q) && IsIdentifierPart(At(q)))
        ++q;
    return q - p;
}

size_t MatchString(size_t p)
{
    if (At(p) != '"')
        return 0;
    for (size_t q = p + 1; !AtEnd(q); ++q)
    {
        if (At(q) == '"')
            return q + 1 - p;
        if (At(q) == '\0')
            return 0;
    }
    return 0;
}

size_t MatchBlanks(size_t p)
{
    size_t q = p;
    while (!AtEnd(q) && IsBlank(At(q)))
        ++q;
    return q - p;
}

size_t MatchLineComment(size_t p)
{
    if (At(p) != '/' || At(p + 1) != '/' || AtEnd(p + 1))
        return 0;
    size_t q = p + 2;
    while (!AtEnd(q) && At(q) != '\n' && At(q) != '\r')
        ++q;
    return q - p;
}

size_t MatchLineBreak(size_t p)
{
    char c = At(p);
    if (AtEnd(p) || (c != '\n' && c != '\r'))
        return 0;
    char d = At(p + 1);
    if (!AtEnd(p + 1) && ((c == '\r' && d == '\n') || (c == '\n' && d == '\r')))
        return 2;
    return 1;
}

// Past "/*": the nested comment up to its end. False when the input ends
// inside it.
bool SkipBlockComment()
{
    int depth = 1;
    size_t& p = g_Scan.position;
    while (!AtEnd(p) && At(p) != '\0')
    {
        char c = At(p++);
        if (c == '/' && At(p) == '*' && !AtEnd(p))
        {
            ++p;
            ++depth;
        }
        else if (c == '*' && At(p) == '/' && !AtEnd(p))
        {
            ++p;
            if (--depth == 0)
                return true;
        }
        else if (c == '\n')
            NextLine();
        else if (c == '\r')
        {
            if (At(p) == '\n' && !AtEnd(p))
                ++p;
            NextLine();
        }
    }
    ReportParseError("Block comment not closed (EOF in comment)");
    return false;
}

// Past "#line": false when the input ends before the directive does.
bool ReadLineDirective()
{
    size_t& p = g_Scan.position;
    char digits[256];
    int count = 0;
    for (;;)
    {
        if (AtEnd(p) || At(p) == '\0')
        {
            ReportParseError("EOF in #LINE directive");
            return false;
        }
        char c = At(p++);
        if (IsBlank(c))
            continue;
        if (!IsDigit(c) || count == 255)
            break;
        digits[count++] = c;
    }
    long long line = 0;
    for (int i = 0; i < count && line <= INT_MAX; ++i)
        line = line * 10 + (digits[i] - '0');
    g_ShaderScanLine = line > INT_MAX ? INT_MAX : int(line);
    return true;
}

// Past "#warning" or "#error": false when the message is not terminated.
bool ReadMessageDirective(bool warning)
{
    size_t& p = g_Scan.position;
    const char* notTerminated = warning ? "#warning not terminated" : "#error not terminated";
    while (!AtEnd(p) && IsBlank(At(p)))
        ++p;
    size_t start = p;
    for (;; ++p)
    {
        if (AtEnd(p) || At(p) == '\0' || ((At(p) == '\n' || At(p) == '\r') && p == start))
        {
            ReportParseError(notTerminated);
            return false;
        }
        if (At(p) == '\n' || At(p) == '\r')
            break;
    }
    QueltStr message(g_Scan.input + start, p - start);
    ++p;
    if (g_Scan.reports.directive)
        g_Scan.reports.directive(message.c_str(), g_ShaderScanLine, warning);
    return true;
}

int EndStream()
{
    g_Scan.ended = true;
    return kTokEnd;
}

int ReturnText(int token, size_t begin, size_t length, ShaderTokenValue& value)
{
    value.text = CopyText(g_Scan.input + begin, length);
    if (value.text == nullptr)
    {
        ReportParseError("memory exhausted");
        return EndStream();
    }
    return token;
}

// Color-material mode knows its two words and skips everything else.
int NextColorMaterialToken(ShaderTokenValue& value)
{
    const KeywordIndex& index = GetKeywordIndex();
    size_t& p = g_Scan.position;
    while (!AtEnd(p))
    {
        const Keyword* keyword = nullptr;
        size_t length = index.Match(kModeColorMaterial, g_Scan.input + p, keyword);
        if (length > 0)
        {
            p += length;
            value.integer = keyword->value;
            g_Scan.mode = keyword->modeAfter;
            return keyword->token;
        }
        ++p;
    }
    return kTokEnd;
}
} // namespace

bool ShaderScanBegin(const char* bytes, size_t length, TempBlockAllocator* strings, const ShaderScanReports& reports)
{
    ShaderScanEnd();
    g_Scan.strings = strings;
    g_Scan.reports = reports;
    g_ShaderScanLine = 1;
    // A length that the copy and its two terminators can not hold gives no
    // input rather than a wrapped size.
    if (length <= SIZE_MAX - 2)
        g_Scan.input = static_cast<char*>(QUELT_MALLOC_NULL(kMemShader, length + 2));
    if (g_Scan.input == nullptr)
    {
        g_Scan.ended = true;
        return false;
    }
    if (length > 0)
        std::memcpy(g_Scan.input, bytes, length);
    g_Scan.input[length] = 0;
    g_Scan.input[length + 1] = 0;
    g_Scan.length = length;
    return true;
}

void ShaderScanEnd()
{
    if (g_Scan.input)
        QUELT_FREE(kMemShader, g_Scan.input);
    g_Scan = ScanState();
}

int GetShaderScanLine()
{
    return g_ShaderScanLine;
}

void SetShaderScanLine(int line)
{
    g_ShaderScanLine = line;
}

void FreeShaderTokenText(char* text)
{
    if (text == nullptr)
        return;
    if (g_Scan.strings)
        g_Scan.strings->Deallocate(text);
    else
        QUELT_FREE(kMemShader, text);
}

int ShaderScanNextToken(ShaderTokenValue& value)
{
    const KeywordIndex& index = GetKeywordIndex();
    for (;;)
    {
        if (g_Scan.ended || g_Scan.input == nullptr)
            return kTokEnd;
        size_t p = g_Scan.position;
        if (AtEnd(p))
            return kTokEnd;
        if (g_Scan.mode == kModeColorMaterial)
            return NextColorMaterialToken(value);

        // The longest match wins; of equal ones, the earlier pattern here.
        enum Pattern
        {
            kKeyword,
            kColorMaskWord,
            kBracketName,
            kNumber,
            kDirective,
            kIdentifierPattern,
            kStringPattern,
            kBlanks,
            kLineComment,
            kLineBreak,
            kBlockComment,
            kPatternCount
        };
        size_t lengths[kPatternCount] = {};
        const Keyword* keyword = nullptr;
        Directive directive = kDirectiveNone;
        lengths[kKeyword] = index.Match(g_Scan.mode, g_Scan.input + p, keyword);
        if (g_Scan.mode == kModeColorMask)
            lengths[kColorMaskWord] = MatchColorMask(p);
        lengths[kBracketName] = MatchBracketName(p);
        lengths[kNumber] = MatchNumber(p);
        lengths[kDirective] = MatchDirective(p, directive);
        lengths[kIdentifierPattern] = MatchIdentifier(p);
        lengths[kStringPattern] = MatchString(p);
        lengths[kBlanks] = MatchBlanks(p);
        lengths[kLineComment] = MatchLineComment(p);
        lengths[kLineBreak] = MatchLineBreak(p);
        lengths[kBlockComment] = At(p) == '/' && At(p + 1) == '*' && !AtEnd(p + 1) ? 2 : 0;
        int pattern = -1;
        size_t best = 0;
        for (int i = 0; i < kPatternCount; ++i)
        {
            if (lengths[i] > best)
            {
                best = lengths[i];
                pattern = i;
            }
        }
        if (pattern < 0)
        {
            // A single character; NUL is the end of the input for the grammar.
            g_Scan.position = p + 1;
            return uint8_t(At(p));
        }
        g_Scan.position = p + best;
        switch (pattern)
        {
        case kKeyword:
            value.integer = keyword->value;
            if (keyword->modeAfter != kModeUnchanged)
                g_Scan.mode = keyword->modeAfter;
            return keyword->token;
        case kColorMaskWord:
        {
            int mask = 0;
            for (size_t i = 0; i < best; ++i)
            {
                switch (ToLower(At(p + i)))
                {
                case 'r':
                    mask |= 8;
                    break;
                case 'g':
                    mask |= 4;
                    break;
                case 'b':
                    mask |= 2;
                    break;
                case 'a':
                    mask |= 1;
                    break;
                default:
                    break;
                }
            }
            value.integer = mask;
            g_Scan.mode = kModeMain;
            return kTokColorMaskWord;
        }
        case kBracketName:
            return ReturnText(kTokBracketName, p + 1, best - 2, value);
        case kNumber:
            value.number = SimpleStringToFloat(g_Scan.input + p);
            return kTokNumber;
        case kDirective:
        {
            bool complete = directive == kDirectiveLine ? ReadLineDirective()
                                                        : ReadMessageDirective(directive == kDirectiveWarning);
            if (!complete)
                return EndStream();
            break;
        }
        case kIdentifierPattern:
            return ReturnText(kTokIdentifier, p, best, value);
        case kStringPattern:
            for (size_t i = p + 1; i + 1 < p + best; ++i)
            {
                if (At(i) == '\n')
                    NextLine();
            }
            return ReturnText(kTokString, p + 1, best - 2, value);
        case kLineBreak:
            NextLine();
            break;
        case kBlockComment:
            if (!SkipBlockComment())
                return EndStream();
            break;
        default: // blanks and line comments
            break;
        }
    }
}

const char* GetShaderTokenName(int token)
{
    static const char* const kNames[] = {"identifier",
                                         "string",
                                         "bracketed name",
                                         "number",
                                         "shader",
                                         "subshader",
                                         "category",
                                         "properties",
                                         "range",
                                         "fallback",
                                         "dependency",
                                         "customeditor",
                                         "tags",
                                         "lod",
                                         "name",
                                         "bindchannels",
                                         "material",
                                         "ambient",
                                         "diffuse",
                                         "specular",
                                         "emission",
                                         "shininess",
                                         "lighting",
                                         "separatespecular",
                                         "zwrite",
                                         "alphatomask",
                                         "cull",
                                         "offset",
                                         "gpuprogramid",
                                         "color",
                                         "on",
                                         "off",
                                         "cull mode",
                                         "ztest",
                                         "alphatest",
                                         "fog",
                                         "stencil",
                                         "colormask",
                                         "colormaterial",
                                         "bind",
                                         "blend",
                                         "blendop",
                                         "pass",
                                         "grabpass",
                                         "usepass",
                                         "program",
                                         "subprogram",
                                         "blend factor",
                                         "blend operation",
                                         "settexture",
                                         "texture dimension",
                                         "float",
                                         "vector",
                                         "matrix",
                                         "matrixhalf",
                                         "scalarint",
                                         "vectorint",
                                         "scalarbool",
                                         "vectorbool",
                                         "scalarhalf",
                                         "vectorhalf",
                                         "scalarshort",
                                         "vectorshort",
                                         "keywords",
                                         "constbuffer",
                                         "bindcb",
                                         "setbuffer",
                                         "gpuprogramindex",
                                         "constantcolor",
                                         "combine",
                                         "one",
                                         "quad",
                                         "double",
                                         "lerp",
                                         "dot3",
                                         "dot3rgba",
                                         "lightmapmode",
                                         "texgen",
                                         "combiner source",
                                         "texgen mode",
                                         "mode",
                                         "density",
                                         "fog mode",
                                         "ref",
                                         "readmask",
                                         "writemask",
                                         "comp",
                                         "compfront",
                                         "compback",
                                         "pass (stencil)",
                                         "fail",
                                         "zfail",
                                         "passfront",
                                         "failfront",
                                         "zfailfront",
                                         "passback",
                                         "failback",
                                         "zfailback",
                                         "comparison",
                                         "stencil operation",
                                         "color material mode",
                                         "vertex input",
                                         "color mask"};
    static_assert(sizeof(kNames) / sizeof(kNames[0]) == kTokCount - kTokFirstNamed, "one name per named token");
    if (token >= kTokFirstNamed && token < kTokCount)
        return kNames[token - kTokFirstNamed];
    return token == kTokEnd ? "end of input" : nullptr;
}
} // namespace ShaderLang

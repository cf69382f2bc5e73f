#pragma once
// The scanner of the shader description language: turns one shader text into
// tokens for the grammar. Longest match over the patterns of the current mode;
// eight modes besides the main one switch on small keyword sets after
// particular keywords. All keywords match in any letter case.
//
// Its state (input, position, mode, line) is process-wide: one parse at a
// time, on the main thread, between ShaderScanBegin and ShaderScanEnd.

#include <cstddef>
#include <cstdint>

class TempBlockAllocator;

namespace ShaderLang
{
// Codes 0 to 255 are single characters (0 is the end of the input); the named
// tokens follow.
enum ShaderToken
{
    kTokEnd = 0,
    kTokFirstNamed = 256,

    // Value classes and free-form tokens.
    kTokIdentifier = kTokFirstNamed,
    kTokString,
    kTokBracketName,
    kTokNumber,

    // Keyword set M.
    kTokShader,
    kTokSubShader,
    kTokCategory,
    kTokProperties,
    kTokRange,
    kTokFallback,
    kTokDependency,
    kTokCustomEditor,
    kTokTags,
    kTokLod,
    kTokName,
    kTokBindChannels,
    kTokMaterial,
    kTokAmbient,
    kTokDiffuse,
    kTokSpecular,
    kTokEmission,
    kTokShininess,
    kTokLighting,
    kTokSeparateSpecular,
    kTokZWrite,
    kTokAlphaToMask,
    kTokCull,
    kTokOffset,
    kTokGpuProgramId,
    kTokColor,
    kTokOn,
    kTokOff,
    kTokCullMode,
    kTokZTest,
    kTokAlphaTest,
    kTokFog,
    kTokStencil,
    kTokColorMask,
    kTokColorMaterial,
    kTokBind,
    kTokBlend,
    kTokBlendOp,
    kTokPass,
    kTokGrabPass,
    kTokUsePass,
    kTokProgram,
    kTokSubProgram,
    kTokBlendFactor,
    kTokBlendOperation,

    // Keyword set T.
    kTokSetTexture,
    kTokTextureDimension,
    kTokFloat,
    kTokVector,
    kTokMatrix,
    kTokMatrixHalf,
    kTokScalarInt,
    kTokVectorInt,
    kTokScalarBool,
    kTokVectorBool,
    kTokScalarHalf,
    kTokVectorHalf,
    kTokScalarShort,
    kTokVectorShort,
    kTokKeywords,
    kTokConstBuffer,
    kTokBindCB,
    kTokSetBuffer,
    kTokGpuProgramIndex,

    // Texture-block keywords.
    kTokConstantColor,
    kTokCombine,
    kTokOne,
    kTokQuad,
    kTokDouble,
    kTokLerp,
    kTokDot3,
    kTokDot3Rgba,
    kTokLightmapMode,
    kTokTexGen,
    kTokCombinerSource,
    kTokTexGenMode,

    // Fog, stencil and the small modes.
    kTokFogKeywordMode,
    kTokDensity,
    kTokFogMode,
    kTokRef,
    kTokReadMask,
    kTokWriteMask,
    kTokComp,
    kTokCompFront,
    kTokCompBack,
    kTokStencilPass,
    kTokStencilFail,
    kTokStencilZFail,
    kTokPassFront,
    kTokFailFront,
    kTokZFailFront,
    kTokPassBack,
    kTokFailBack,
    kTokZFailBack,
    kTokComparison,
    kTokStencilOperation,
    kTokColorMaterialMode,
    kTokVertexInput,
    kTokColorMaskWord,

    kTokCount
};

// Written before a token is returned: an integer for the enumerated keywords,
// a float for numbers, and for identifiers, strings and bracketed names a
// NUL-terminated copy of the text in the string allocator (the receiver gives
// it back). Single characters leave it untouched.
union ShaderTokenValue
{
    int32_t integer;
    float number;
    char* text;
    uint64_t bits;
};

// The name of a named token for messages and tests ("pass", "identifier"),
// "end of input" for 0; null for the other single characters.
const char* GetShaderTokenName(int token);

// What the scanner reports goes to the parse in progress: the parser's error
// report ("Parse error: " and the message), and the "#warning" and "#error"
// texts. Installed by the parser for the length of one parse.
struct ShaderScanReports
{
    void (*parseError)(const char* message);
    void (*directive)(const char* message, int line, bool warning);
};

// Makes a private copy of the bytes followed by two NUL bytes, sets line 1 and
// the main mode. False when the copy can not be made; the scanner then gives
// only the end of the input.
bool ShaderScanBegin(const char* bytes, size_t length, TempBlockAllocator* strings, const ShaderScanReports& reports);
// The next token, its value written into the cell; 0 at the end of the input
// and after the errors that end the token stream.
int ShaderScanNextToken(ShaderTokenValue& value);
// Frees the input copy; the next ShaderScanBegin starts clean.
void ShaderScanEnd();

// The line every message of the parse is reported at.
int GetShaderScanLine();
void SetShaderScanLine(int line);

// Gives a text copy of a token back to the string allocator.
void FreeShaderTokenText(char* text);
} // namespace ShaderLang

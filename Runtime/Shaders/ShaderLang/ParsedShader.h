#pragma once
// The parsed form of one shader text, as the grammar builds it: properties,
// subshaders with their passes, each normal pass with its render state,
// texture stages and programs. A ParsedShader owns everything below it. Built
// and read on the main thread.

#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderLang/ShaderTags.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// A render-state value: a literal, or (name not -1) the value of that
// material property at draw time, the float then 0.
struct FloatOrProperty
{
    float val = 0.0f;
    int32_t name = -1;

    static FloatOrProperty Literal(float value)
    {
        FloatOrProperty v;
        v.val = value;
        return v;
    }
    static FloatOrProperty Property(int32_t propertyName)
    {
        FloatOrProperty v;
        v.name = propertyName;
        return v;
    }
    bool IsProperty() const { return name != -1; }
    bool operator==(const FloatOrProperty& o) const { return val == o.val && name == o.name; }
};

// Four components, or (name not -1) a whole-color property with zero
// components.
struct ColorOrProperty
{
    FloatOrProperty r, g, b, a;
    int32_t name = -1;

    static ColorOrProperty Literal(float r, float g, float b, float a)
    {
        ColorOrProperty c;
        c.r = FloatOrProperty::Literal(r);
        c.g = FloatOrProperty::Literal(g);
        c.b = FloatOrProperty::Literal(b);
        c.a = FloatOrProperty::Literal(a);
        return c;
    }
    static ColorOrProperty Property(int32_t propertyName)
    {
        ColorOrProperty c;
        c.r = c.g = c.b = c.a = FloatOrProperty::Literal(0.0f);
        c.name = propertyName;
        return c;
    }
};

const int kParsedVertexInputCount = 28;

// Which shader channel feeds each vertex input (-1 none).
struct ParsedChannelBindings
{
    int32_t channels[kParsedVertexInputCount];
    uint32_t boundInputs = 0;
    uint32_t usedChannels = 0;

    ParsedChannelBindings()
    {
        for (int32_t& c : channels)
            c = -1;
    }
    // Callers keep the input within 0 to 27 and the channel within 0 to 31.
    void Bind(int channel, int input)
    {
        channels[input] = channel;
        boundInputs |= 1u << input;
        usedChannels |= 1u << channel;
    }
    void Merge(const ParsedChannelBindings& other)
    {
        for (int i = 0; i < kParsedVertexInputCount; ++i)
        {
            if (other.channels[i] != -1)
                channels[i] = other.channels[i];
        }
        boundInputs |= other.boundInputs;
        usedChannels |= other.usedChannels;
    }
};

// The render state a block works on; a root copy holds the defaults.
struct ParsedPassState
{
    QueltStr name;
    FloatOrProperty zTest = FloatOrProperty::Literal(4);
    FloatOrProperty zWrite = FloatOrProperty::Literal(1);
    int alphaTestFunction = 0;
    FloatOrProperty alphaTestReference;
    FloatOrProperty shininess;
    FloatOrProperty cull = FloatOrProperty::Literal(2);
    FloatOrProperty offsetFactor, offsetUnits;
    bool lighting = false;
    FloatOrProperty alphaToMask;
    FloatOrProperty blendSource = FloatOrProperty::Literal(1);
    FloatOrProperty blendDestination;
    FloatOrProperty blendSourceAlpha = FloatOrProperty::Literal(1);
    FloatOrProperty blendDestinationAlpha;
    FloatOrProperty blendOpColor, blendOpAlpha;
    FloatOrProperty colorMask = FloatOrProperty::Literal(15);
    ColorOrProperty color = ColorOrProperty::Literal(0, 0, 0, 1.1f);
    ColorOrProperty diffuse = ColorOrProperty::Literal(0, 0, 0, 1);
    ColorOrProperty ambient = ColorOrProperty::Literal(0, 0, 0, 1);
    ColorOrProperty specular = ColorOrProperty::Literal(0, 0, 0, 1);
    ColorOrProperty emission = ColorOrProperty::Literal(0, 0, 0, 1);
    bool separateSpecular = false;
    // Comparison, pass, fail and zfail of both faces, the front and the back.
    FloatOrProperty stencilPass, stencilFail, stencilZFail;
    FloatOrProperty stencilComp = FloatOrProperty::Literal(8);
    FloatOrProperty stencilPassFront, stencilFailFront, stencilZFailFront;
    FloatOrProperty stencilCompFront = FloatOrProperty::Literal(8);
    FloatOrProperty stencilPassBack, stencilFailBack, stencilZFailBack;
    FloatOrProperty stencilCompBack = FloatOrProperty::Literal(8);
    FloatOrProperty stencilReadMask = FloatOrProperty::Literal(255);
    FloatOrProperty stencilWriteMask = FloatOrProperty::Literal(255);
    FloatOrProperty stencilRef;
    FloatOrProperty fogStart, fogEnd, fogDensity;
    ColorOrProperty fogColor;
    int fogMode = -1;
    int gpuProgramID = -1;
    int colorMaterial = 0;
    ParsedChannelBindings channels;
    ShaderLang::ShaderTagMap tags;
    int lod = 0;
};

// The root state of every parse: the defaults above and the fog values
// bound to the built-in fog properties.
ParsedPassState BuildParsedShaderDefaults();

struct ParsedTextureStage
{
    int32_t texture = -1;
    uint32_t colorCombiner = 0x01010000;
    uint32_t alphaCombiner = 0x01050004;
    ColorOrProperty constantColor;
    bool hasConstantColor = false;
    bool usesLightmapMatrix = false;
};

enum ParsedPropertyKind
{
    kParsedPropertyColor = 0,
    kParsedPropertyVector = 1,
    kParsedPropertyFloat = 2,
    kParsedPropertyRange = 3,
    kParsedPropertyTexture = 4,
};

enum ParsedPropertyFlags
{
    kPropertyHideInInspector = 1 << 0,
    kPropertyPerRendererData = 1 << 1,
    kPropertyNoScaleOffset = 1 << 2,
    kPropertyNormal = 1 << 3,
    kPropertyHDR = 1 << 4,
    kPropertyGamma = 1 << 5,
};

struct ParsedTextureDefault
{
    QueltStr name;
    int dimension = 5;
};

struct ParsedProperty
{
    QueltStr name;
    QueltStr description;
    std::vector<QueltStr> attributes;
    int kind = kParsedPropertyFloat;
    uint32_t flags = 0;
    float value[4] = {0, 0, 0, 0};
    ParsedTextureDefault textureDefault;
};

// Parameter value types.
enum ParsedParamType
{
    kParamFloat = 0,
    kParamInt = 1,
    kParamBool = 2,
    kParamHalf = 3,
    kParamShort = 4,
};

struct ParsedVectorParam
{
    QueltStr name;
    int type;
    int index;
    int dimension;
};

struct ParsedMatrixParam
{
    QueltStr name;
    int type;
    int index;
    int rows;
};

struct ParsedTextureParam
{
    QueltStr name;
    int index;
    int samplerIndex;
    int dimension;
};

struct ParsedBufferParam
{
    QueltStr name;
    int index;
};

struct ParsedConstantBuffer
{
    QueltStr name;
    int size = 0;
    std::vector<ParsedVectorParam> vectorParams;
    std::vector<ParsedMatrixParam> matrixParams;
};

struct ParsedConstantBufferBinding
{
    QueltStr name;
    int bindIndex;
};

// One compiled variant of a program stage: written out in the text, or an
// index into the asset's compiled records.
struct ParsedSubProgram
{
    ParsedSubProgram()
    {
        vectorParams.reserve(8);
        matrixParams.reserve(4);
        textureParams.reserve(4);
    }

    int programType = 0;
    std::vector<uint8_t> code;
    int gpuProgramIndex = -1;
    ParsedChannelBindings channels;
    ShaderKeywordSet keywords;
    std::vector<ParsedVectorParam> vectorParams;
    std::vector<ParsedMatrixParam> matrixParams;
    std::vector<ParsedTextureParam> textureParams;
    std::vector<ParsedBufferParam> bufferParams;
    std::vector<ParsedConstantBuffer> constantBuffers;
    std::vector<ParsedConstantBufferBinding> constantBufferBindings;

    // A vector or matrix parameter goes to the last constant buffer when
    // there is one.
    void AddVectorParam(const ParsedVectorParam& param)
    {
        (constantBuffers.empty() ? vectorParams : constantBuffers.back().vectorParams).push_back(param);
    }
    void AddMatrixParam(const ParsedMatrixParam& param)
    {
        (constantBuffers.empty() ? matrixParams : constantBuffers.back().matrixParams).push_back(param);
    }
};

struct ParsedProgram
{
    std::vector<std::unique_ptr<ParsedSubProgram>> subPrograms;
};

enum ParsedPassKind
{
    kParsedPassNormal = 0,
    kParsedPassUse = 1,
    kParsedPassGrab = 2,
};

// Program slots of a normal pass: 0 stays empty, then "vp", "fp", "gp", "hp"
// and "dp".
const int kParsedProgramSlotCount = 6;

struct ParsedPass
{
    explicit ParsedPass(ParsedPassKind k) : kind(k) {}
    virtual ~ParsedPass() {}
    ParsedPassKind kind;
};

struct ParsedNormalPass : ParsedPass
{
    ParsedNormalPass() : ParsedPass(kParsedPassNormal) {}
    ParsedPassState state;
    std::vector<ParsedTextureStage> stages;
    std::unique_ptr<ParsedProgram> programs[kParsedProgramSlotCount];
};

struct ParsedUsePass : ParsedPass
{
    ParsedUsePass() : ParsedPass(kParsedPassUse) {}
    QueltStr reference;
};

struct ParsedGrabPass : ParsedPass
{
    ParsedGrabPass() : ParsedPass(kParsedPassGrab) {}
    QueltStr name;
    QueltStr textureName;
    ShaderLang::ShaderTagMap tags;
};

struct ParsedSubShader
{
    std::vector<std::unique_ptr<ParsedPass>> passes;
    ShaderLang::ShaderTagMap tags;
    int lod = 0;
};

struct ParsedShader
{
    std::vector<ParsedProperty> properties;
    std::vector<std::unique_ptr<ParsedSubShader>> subShaders;
    QueltStr name;
    QueltStr customEditor;
    QueltStr fallback;
    std::vector<std::pair<QueltStr, QueltStr>> dependencies;
    bool fallbackOff = false;
};

// Frees a parsed shader made by ParseShaderText (under the Shader label).
void DestroyParsedShader(ParsedShader* shader);

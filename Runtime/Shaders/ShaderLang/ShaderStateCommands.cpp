// The state commands of shader blocks and the texture stages that may close a
// pass: each writes the state on top of the parse's state stack.
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/Shaders/ShaderLang/ShaderParserContext.h"

#include <cstring>

namespace ShaderLang
{
namespace
{
// A channel feeds only the inputs meant for it; generic attributes take any
// of the eight channels.
bool IsValidChannelBinding(int channel, int input)
{
    // Checked first, so a lookup result outside 0 to 7 fails for all inputs, and the default case
    // below is left with channels 3 to 7.
    if (channel < 0 || channel >= 8)
        return false;
    // An input of -1 is accepted for every channel in range, just like the generic attributes.
    if (input == -1 || (input >= kVertexInputAttribute0 && input <= kVertexInputAttribute15))
        return true;
    switch (channel)
    {
    case 0:
        return input == kVertexInputVertex;
    case 1:
        return input == kVertexInputNormal;
    case 2:
        return input == kVertexInputColor;
    default:
        return input >= kVertexInputTexCoord && input <= kVertexInputTexCoord7;
    }
}
} // namespace

// The list has to agree with the switch in ParseStateCommand: a token added only here would be
// consumed there and then end in a syntax error. SetTexture is absent because ParseTextureStage
// handles it.
bool ShaderParserContext::StartsStateCommand(int token)
{
    switch (token)
    {
    case kTokLod:
    case kTokName:
    case kTokTags:
    case kTokBindChannels:
    case kTokMaterial:
    case kTokFog:
    case kTokStencil:
    case kTokColor:
    case kTokLighting:
    case kTokSeparateSpecular:
    case kTokAlphaToMask:
    case kTokZWrite:
    case kTokZTest:
    case kTokColorMaterial:
    case kTokColorMask:
    case kTokAlphaTest:
    case kTokCull:
    case kTokBlend:
    case kTokBlendOp:
    case kTokOffset:
    case kTokGpuProgramId:
    case kTokProgram:
        return true;
    default:
        return false;
    }
}

bool ShaderParserContext::ParseValue(FloatOrProperty& value)
{
    return ParseClassValue(kTokNumber, value);
}

// A keyword of the value class (or a number), or a bracketed property name;
// kTokOn takes only the name, the switches having read their keywords.
bool ShaderParserContext::ParseClassValue(int token, FloatOrProperty& value)
{
    int next = Peek();
    // Number tokens fill the float member of the value union and keyword tokens the integer, so
    // the class decides which one is read. The value belongs to the token just peeked at and is
    // read before Consume.
    if (next == token && token != kTokOn)
    {
        value = FloatOrProperty::Literal(token == kTokNumber ? m_Value.number : float(m_Value.integer));
        Consume();
        return true;
    }
    if (next == kTokBracketName)
    {
        value = FloatOrProperty::Property(ShaderPropertyIndex(TakeText().c_str()));
        return true;
    }
    return SyntaxError();
}

// On is stored as 1 and Off as 0, and a bracketed property name may stand in their place.
// ParseOnOff below serves the fields that are plain bools and have no property form.
bool ShaderParserContext::ParseSwitch(FloatOrProperty& value)
{
    if (Accept(kTokOn))
    {
        value = FloatOrProperty::Literal(1);
        return true;
    }
    if (Accept(kTokOff))
    {
        value = FloatOrProperty::Literal(0);
        return true;
    }
    return ParseClassValue(kTokOn, value);
}

bool ShaderParserContext::ParseOnOff(bool& value)
{
    if (Accept(kTokOn))
        value = true;
    else if (Accept(kTokOff))
        value = false;
    else
        return SyntaxError();
    return true;
}

bool ShaderParserContext::ParseColorValue(ColorOrProperty& color)
{
    if (Peek() == kTokBracketName)
    {
        color = ColorOrProperty::Property(ShaderPropertyIndex(TakeText().c_str()));
        return true;
    }
    // Built in a local, so a list that breaks off halfway leaves the caller's color as it was.
    ColorOrProperty result;
    if (!Expect('(') || !ParseValue(result.r) || !Expect(',') || !ParseValue(result.g) || !Expect(',') ||
        !ParseValue(result.b))
        return false;
    // Alpha is optional and defaults to 1: (1,0,0) gives the same color as (1,0,0,1). Once a
    // fourth comma-separated part is begun, its value is required.
    result.a = FloatOrProperty::Literal(1);
    if (Accept(',') && !ParseValue(result.a))
        return false;
    if (!Expect(')'))
        return false;
    color = result;
    return true;
}

bool ShaderParserContext::ParseBindChannels()
{
    if (!Expect('{'))
        return false;
    // Collected apart and merged into the state only after the closing brace, so a block with a
    // syntax error changes no channels.
    ParsedChannelBindings bindings;
    while (Accept(kTokBind))
    {
        QueltStr name;
        if (!ExpectText(kTokString, name) || !Expect(','))
            return false;
        if (Peek() != kTokVertexInput)
            return SyntaxError();
        int input = m_Value.integer;
        Consume();
        int channel = int(GetShaderChannelFromName(name.c_str()));
        // A pair that does not fit is reported and left out, but the block is parsed on; for
        // example, channel 1 takes kVertexInputNormal and refuses kVertexInputVertex.
        if (IsValidChannelBinding(channel, input))
            bindings.Bind(channel, input);
        else
            AddErrorAtLine(Format("Invalid channel binding (%d to %d)", channel, input).c_str(), 0, false);
    }
    if (!Expect('}'))
        return false;
    State().channels.Merge(bindings);
    return true;
}

bool ShaderParserContext::ParseMaterialBlock()
{
    if (!Expect('{'))
        return false;
    // Entries are written straight into the state as they are read, in any order, and a repeated
    // one replaces the earlier. When a later entry fails, the ones before it stay written.
    ParsedPassState& state = State();
    for (;;)
    {
        int token = Peek();
        // The four color entries only choose their target here and share the parse below the
        // switch.
        ColorOrProperty* color = nullptr;
        switch (token)
        {
        case kTokAmbient:
            color = &state.ambient;
            break;
        case kTokDiffuse:
            color = &state.diffuse;
            break;
        case kTokSpecular:
            color = &state.specular;
            break;
        case kTokEmission:
            color = &state.emission;
            break;
        case kTokShininess:
            Consume();
            if (!ParseValue(state.shininess))
                return false;
            // Shininess is a single value and already read, so it must skip the shared color
            // parse, where the pointer would still be null.
            continue;
        case '}':
            Consume();
            return true;
        default:
            return SyntaxError();
        }
        Consume();
        if (!ParseColorValue(*color))
            return false;
    }
}

bool ShaderParserContext::ParseFogBlock()
{
    if (!Expect('{'))
        return false;
    ParsedPassState& state = State();
    // The breaks below leave only the switch; the loop ends through the closing brace or an error.
    for (;;)
    {
        switch (Peek())
        {
        case kTokColor:
            Consume();
            if (!ParseColorValue(state.fogColor))
                return false;
            break;
        case kTokFogKeywordMode:
            Consume();
            // Only a fog mode keyword will do, with no property name allowed. "Mode Off" arrives
            // as the integer 0.
            if (Peek() != kTokFogMode)
                return SyntaxError();
            state.fogMode = m_Value.integer;
            Consume();
            break;
        case kTokDensity:
            Consume();
            if (!ParseValue(state.fogDensity))
                return false;
            break;
        case kTokRange:
            Consume();
            // Both ends are required, with a comma between them; the start is already stored if
            // the end fails to parse.
            if (!ParseValue(state.fogStart) || !Expect(',') || !ParseValue(state.fogEnd))
                return false;
            break;
        case '}':
            Consume();
            return true;
        default:
            return SyntaxError();
        }
    }
}

bool ShaderParserContext::ParseStencilBlock()
{
    if (!Expect('{'))
        return false;
    ParsedPassState& state = State();
    for (;;)
    {
        int token = Peek();
        if (token == '}')
        {
            Consume();
            return true;
        }
        // The switch only maps a keyword to its field and the class of value it takes; the reading
        // happens once, after it. A new keyword therefore needs a case that sets the field, or the
        // pointer stays null.
        FloatOrProperty* field = nullptr;
        // Nine of the fifteen keywords take a stencil operation, so that is the preset and only
        // the reference, the masks and the comparisons override it. In "Comp Less Pass Replace",
        // Less is read as a comparison and Replace as an operation, and both happen to be the
        // number 2.
        int valueClass = kTokStencilOperation;
        switch (token)
        {
        case kTokRef:
            field = &state.stencilRef;
            valueClass = kTokNumber;
            break;
        case kTokReadMask:
            field = &state.stencilReadMask;
            valueClass = kTokNumber;
            break;
        case kTokWriteMask:
            field = &state.stencilWriteMask;
            valueClass = kTokNumber;
            break;
        case kTokComp:
            field = &state.stencilComp;
            valueClass = kTokComparison;
            break;
        case kTokCompFront:
            field = &state.stencilCompFront;
            valueClass = kTokComparison;
            break;
        case kTokCompBack:
            field = &state.stencilCompBack;
            valueClass = kTokComparison;
            break;
        case kTokStencilPass:
            field = &state.stencilPass;
            break;
        case kTokStencilFail:
            field = &state.stencilFail;
            break;
        case kTokStencilZFail:
            field = &state.stencilZFail;
            break;
        case kTokPassFront:
            field = &state.stencilPassFront;
            break;
        case kTokFailFront:
            field = &state.stencilFailFront;
            break;
        case kTokZFailFront:
            field = &state.stencilZFailFront;
            break;
        case kTokPassBack:
            field = &state.stencilPassBack;
            break;
        case kTokFailBack:
            field = &state.stencilFailBack;
            break;
        case kTokZFailBack:
            field = &state.stencilZFailBack;
            break;
        default:
            return SyntaxError();
        }
        Consume();
        // Any of these values may also be a bracketed property name, since ParseClassValue accepts
        // one for every class.
        if (!ParseClassValue(valueClass, *field))
            return false;
    }
}

bool ShaderParserContext::ParseStateCommand()
{
    ParsedPassState& state = State();
    int token = Peek();
    // Handed over before Consume, so ParseProgram still finds the keyword as the current token. In
    // all the cases below the keyword is gone and the next token is the first argument.
    if (token == kTokProgram)
        return ParseProgram();
    Consume();
    switch (token)
    {
    case kTokLod:
    {
        float lod;
        if (!ExpectNumber(lod))
            return false;
        state.lod = TruncateToInt(lod);
        return true;
    }
    case kTokName:
    {
        QueltStr name;
        if (!ExpectText(kTokString, name))
            return false;
        // Stored through ToUpper, so code that looks a pass up by this name has to compare in
        // upper case too.
        state.name = ToUpper(name);
        return true;
    }
    case kTokTags:
    {
        // Read into a map of its own first, so a broken tag block leaves the tags already in the
        // state alone.
        ShaderTagMap tags;
        if (!ParseTagBlock(tags))
            return false;
        MergeShaderTags(state.tags, tags);
        return true;
    }
    case kTokBindChannels:
        return ParseBindChannels();
    case kTokMaterial:
        return ParseMaterialBlock();
    case kTokFog:
        return ParseFogBlock();
    case kTokStencil:
        return ParseStencilBlock();
    case kTokColor:
        return ParseColorValue(state.color);
    case kTokLighting:
        return ParseOnOff(state.lighting);
    case kTokSeparateSpecular:
        return ParseOnOff(state.separateSpecular);
    case kTokAlphaToMask:
        return ParseSwitch(state.alphaToMask);
    case kTokZWrite:
        return ParseSwitch(state.zWrite);
    case kTokZTest:
        // On is stored as comparison 4, the number the scanner gives LEqual, and Off as 0, so both
        // fit the field that otherwise holds a comparison or a property.
        if (Accept(kTokOn))
            state.zTest = FloatOrProperty::Literal(4);
        else if (Accept(kTokOff))
            state.zTest = FloatOrProperty::Literal(0);
        else
            return ParseClassValue(kTokComparison, state.zTest);
        return true;
    case kTokColorMaterial:
        // Takes one of the mode keywords only; there is no property form, because the field is a
        // plain integer.
        if (Peek() != kTokColorMaterialMode)
            return SyntaxError();
        state.colorMaterial = m_Value.integer;
        Consume();
        return true;
    case kTokColorMask:
        if (Accept(kTokOff))
        {
            state.colorMask = FloatOrProperty::Literal(0);
            return true;
        }
        // The scanner turns the mask words into bits, such as 14 for RGB and 15 for RGBA, and "0"
        // into a mask word as well. Other numbers, like 0.5, stay number tokens and are a syntax
        // error here.
        return ParseClassValue(kTokColorMaskWord, state.colorMask);
    case kTokAlphaTest:
    {
        // Off stands alone, without a reference value. On and the comparisons must be followed by
        // one.
        if (Accept(kTokOff))
        {
            state.alphaTestFunction = 0;
            return true;
        }
        // The preset serves On, which thus means comparison 4, as it does for ZTest.
        FloatOrProperty function = FloatOrProperty::Literal(4);
        if (!Accept(kTokOn) && !ParseClassValue(kTokComparison, function))
            return false;
        if (!ParseValue(state.alphaTestReference))
            return false;
        state.alphaTestFunction = TruncateToInt(function.val);
        return true;
    }
    case kTokCull:
        if (Accept(kTokOff))
        {
            state.cull = FloatOrProperty::Literal(0);
            return true;
        }
        return ParseClassValue(kTokCullMode, state.cull);
    case kTokBlend:
    {
        if (Accept(kTokOff))
        {
            // Off is written as ordinary factors: 1 for the source, the number of One, and 0 for
            // the destination, so the result is the plain source.
            state.blendSource = state.blendSourceAlpha = FloatOrProperty::Literal(1);
            state.blendDestination = state.blendDestinationAlpha = FloatOrProperty::Literal(0);
            return true;
        }
        // Locals hold the factors until the whole command has parsed, so an error in the alpha
        // part does not leave half a blend in the state.
        FloatOrProperty source, destination;
        if (!ParseClassValue(kTokBlendFactor, source) || !ParseClassValue(kTokBlendFactor, destination))
            return false;
        // Without a comma the alpha pair repeats the color pair: "Blend One One" sets all four
        // factors to 1. After a comma both alpha factors are required.
        FloatOrProperty sourceAlpha = source, destinationAlpha = destination;
        if (Accept(',') &&
            (!ParseClassValue(kTokBlendFactor, sourceAlpha) || !ParseClassValue(kTokBlendFactor, destinationAlpha)))
            return false;
        state.blendSource = source;
        state.blendDestination = destination;
        state.blendSourceAlpha = sourceAlpha;
        state.blendDestinationAlpha = destinationAlpha;
        return true;
    }
    case kTokBlendOp:
    {
        FloatOrProperty color;
        if (!ParseClassValue(kTokBlendOperation, color))
            return false;
        // One operation serves color and alpha unless a second follows a comma.
        FloatOrProperty alpha = color;
        if (Accept(',') && !ParseClassValue(kTokBlendOperation, alpha))
            return false;
        state.blendOpColor = color;
        state.blendOpAlpha = alpha;
        return true;
    }
    case kTokOffset:
        return ParseValue(state.offsetFactor) && Expect(',') && ParseValue(state.offsetUnits);
    case kTokGpuProgramId:
    {
        float id;
        if (!ExpectNumber(id))
            return false;
        state.gpuProgramID = TruncateToInt(id);
        return true;
    }
    // Reached only when the caller did not test the token with StartsStateCommand first; by now
    // the token has been consumed.
    default:
        return SyntaxError();
    }
}

bool ShaderParserContext::ParseTextureStage(std::vector<ParsedTextureStage>& stages)
{
    // The keyword is dropped unchecked, so the caller must have seen it. The stage is added to the
    // list only when it has parsed to its end; after an error the list is unchanged.
    Consume();
    ParsedTextureStage stage;
    if (!ExpectBracketIndex(stage.texture))
        return false;
    // The block is optional: a stage may consist of its texture alone and then keeps the defaults
    // of ParsedTextureStage.
    if (Accept('{'))
    {
        for (;;)
        {
            int token = Peek();
            if (token == '}')
            {
                Consume();
                break;
            }
            Consume();
            if (token == kTokConstantColor)
            {
                if (!ParseColorValue(stage.constantColor))
                    return false;
                stage.hasConstantColor = true;
            }
            else if (token == kTokCombine)
            {
                uint32_t color = 0;
                if (!ParseCombiner(color))
                    return false;
                // Without a comma alpha uses the very same word as color. A combiner written for
                // alpha gets bit 2 set in both its source bytes: texture, 1, becomes 1 | 4 = 5,
                // while a source already reading alpha, such as 4, stays as it is. So plain
                // "texture" goes from 0x01010000 to 0x01050004.
                uint32_t alpha = color;
                if (Accept(','))
                {
                    if (!ParseCombiner(alpha))
                        return false;
                    // Both sources of the alpha combiner read alpha.
                    alpha |= 0x40004;
                }
                stage.colorCombiner = color;
                stage.alphaCombiner = alpha;
            }
            else if (token == kTokMatrix)
            {
                QueltStr name;
                if (!ExpectText(kTokBracketName, name))
                    return false;
                // This is the only matrix name with an effect. Any other is reported and the rest
                // of the block is still parsed.
                if (name == "quelt_LightmapMatrix")
                    stage.usesLightmapMatrix = true;
                else
                    AddError(Format("Fixed function texture matrix '%s' used; they don't do anything now", name.c_str())
                                 .c_str(),
                             true);
            }
            else
                return SyntaxError();
        }
    }
    stages.push_back(stage);
    return true;
}

// A combiner source, plus 8 when written as "one" "-" source.
bool ShaderParserContext::ParseCombinerSource(int& source)
{
    // "one - texture" is 1 + 8 = 9. A "one" without the minus is a syntax error, since it is no
    // source by itself.
    int offset = 0;
    if (Accept(kTokOne))
    {
        if (!Expect('-'))
            return false;
        offset = 8;
    }
    if (Peek() != kTokCombinerSource)
        return SyntaxError();
    source = m_Value.integer + offset;
    Consume();
    return true;
}

bool ShaderParserContext::ParseCombiner(uint32_t& word)
{
    // The zeros are the result for a lone source: no operation and no second source.
    int first = 0, second = 0, operation = 0;
    if (!ParseCombinerSource(first))
        return false;
    // Reports a removed form without stopping the parse; each caller goes on with a form that
    // remains.
    auto removed = [this](const char* form)
    { AddError(Format("Support for SetTexture combiner %s has been removed", form).c_str(), true); };
    switch (Peek())
    {
    case '+':
        Consume();
        // The extra minus is reported and then ignored, so "+-" is stored as a plain sum.
        if (Accept('-'))
            removed("+-");
        operation = 2;
        if (!ParseCombinerSource(second))
            return false;
        break;
    case '-':
        Consume();
        operation = 4;
        if (!ParseCombinerSource(second))
            return false;
        break;
    case kTokDot3:
    case kTokDot3Rgba:
    {
        bool rgba = Peek() == kTokDot3Rgba;
        Consume();
        if (!ParseCombinerSource(second))
            return false;
        // Both dot3 forms are reported and stored with operation 2, the same as a sum.
        removed(rgba ? "dot3rgba" : "dot3");
        operation = 2;
        break;
    }
    case kTokLerp:
    {
        Consume();
        int by = 0;
        if (!Expect('(') || !ParseCombinerSource(by) || !Expect(')') || !ParseCombinerSource(second))
            return false;
        // The source in parentheses travels in the operation byte: "lerp (texture)" gives 0x80 + 1
        // = 0x81. Sources must stay below 0x20, or this range would run into the 0xA0 one used
        // further down.
        operation = 0x80 + by;
        break;
    }
    case '*':
    {
        Consume();
        int multiplied = 0;
        if (!ParseCombinerSource(multiplied))
            return false;
        operation = 1;
        // Right for a plain product. If a sum follows, the second slot is overwritten by the added
        // source and the multiplied one moves into the operation byte.
        second = multiplied;
        int next = Peek();
        if (next == '+' || next == '-')
        {
            Consume();
            // The two forms with a minus are reported but stored like the one with a plus.
            if (next == '-')
                removed("*-");
            else if (Accept('-'))
                removed("*+-");
            if (!ParseCombinerSource(second))
                return false;
            operation = 0xA0 + multiplied;
        }
        break;
    }
    // No operator: the token is left for the scale below or for the caller, which looks for a
    // comma, the next entry or the closing brace.
    default:
        break;
    }
    // At most one of the two words is taken, after the whole expression.
    int scale = 1;
    if (Accept(kTokDouble))
        scale = 2;
    else if (Accept(kTokQuad))
        scale = 4;
    // One byte each, from the top: scale, first source, operation, second source. "texture *
    // previous alpha double" has the sources 1 and 4 and gives 0x02010104; "texture * texture +
    // previous alpha" gives 0x0101A104. ParseTextureStage relies on this layout when it sets the
    // alpha bits.
    word = uint32_t(scale) << 24 | uint32_t(first) << 16 | uint32_t(operation) << 8 | uint32_t(second);
    return true;
}
} // namespace ShaderLang

/*
 * Turns shader text into a tree of subshaders, passes and programs, reading the scanner's tokens
 * with one token of lookahead. ParseShaderText sets up the scanner and a context for one parse.
 * The parse methods return false at the first syntax error; that false travels up to
 * ParseShaderText, which destroys the half-built tree and returns null. Mistakes that leave the
 * syntax intact are only recorded, so a returned tree can still come with errors. Render state
 * lives on a stack: a finished pass or subshader takes what it needs from the top before popping.
 * The scanner's callbacks find the context through a global, so parses must not overlap.
 */
#include "Runtime/Shaders/ShaderLang/ShaderParser.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/TempBlockAllocator.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/Shaders/ShaderLang/FastPropertyName.h"
#include "Runtime/Shaders/ShaderLang/ShaderErrorList.h"
#include "Runtime/Shaders/ShaderLang/ShaderParserContext.h"

#include <cstring>

namespace ShaderLang
{
namespace
{
// The context of the running parse, set and cleared by ParseShaderText. The scanner's report
// callbacks take no context argument, so they go through this pointer; a null here means no parse
// is running and their reports are dropped.
ShaderParserContext* g_Context = nullptr;
QueltStr g_CurrentShaderName;

// Handed to the scanner as a callback. It uses the line it is given, not the scanner's current one
// as AddError does.
void ReportDirective(const char* message, int line, bool warning)
{
    if (g_Context)
        g_Context->AddErrorAtLine(message, line, warning);
}

// Indexed by program slot. Slot 0 has no name, so a search by name has to start at 1.
const char* const kProgramKinds[kParsedProgramSlotCount] = {nullptr, "vp", "fp", "gp", "hp", "dp"};
} // namespace

// Returns a reference to the global itself, so a caller that keeps it sees the name change with
// the next parse. Copy it to hold on to a name.
const QueltStr& GetCurrentShaderName()
{
    return g_CurrentShaderName;
}

void SetCurrentShaderName(const QueltStr& name)
{
    g_CurrentShaderName = name;
}

namespace
{
QueltStr g_CurrentPassName;
}

// Like the shader name, a reference to the global: it follows each later SetCurrentPassName.
const QueltStr& GetCurrentPassName()
{
    return g_CurrentPassName;
}

void SetCurrentPassName(const QueltStr& name)
{
    g_CurrentPassName = name;
}

// Keeps references to the shader and the error list, so both must outlive the context. The
// defaults go on the stack at once, so that there is a state on top before any block has been
// opened.
ShaderParserContext::ShaderParserContext(ParsedShader& shader, GfxDeviceRenderer renderer, ShaderErrorList& errors)
    : m_Shader(shader), m_Renderer(renderer), m_Errors(errors)
{
    m_States.reserve(16);
    m_States.push_back(BuildParsedShaderDefaults());
}

// Records the message at the line the scanner has reached. With a token peeked but not yet
// consumed, that is where the scanner stands after that token, which can be further down than the
// construct complained about.
void ShaderParserContext::AddError(const char* message, bool warning)
{
    AddErrorAtLine(message, GetShaderScanLine(), warning);
}

// For callers that know a better line than the scanner's current one. A line of 0 is passed for
// messages tied to no line.
void ShaderParserContext::AddErrorAtLine(const char* message, int line, bool warning)
{
    m_Errors.AddError(message, line, warning, false);
}

// Scans only if no token is pending, so repeated calls give the same token until Consume. The next
// scan overwrites m_Value and maybe m_Text, so whatever a token carries must be taken before
// peeking past it.
int ShaderParserContext::Peek()
{
    if (!m_HasToken)
    {
        m_Token = ShaderScanNextToken(m_Value);
        m_HasToken = true;
        // Texts are copied out at once and the scanner's copy given back.
        if (m_Token == kTokIdentifier || m_Token == kTokString || m_Token == kTokBracketName)
        {
            m_Text.assign(m_Value.text);
            // The text goes back to the scanner here and the pointer is cleared, so nothing later
            // can read or free it a second time.
            FreeShaderTokenText(m_Value.text);
            m_Value.text = nullptr;
        }
    }
    return m_Token;
}

// Consumes the token only on a match; otherwise it stays pending for the next test. This is what
// makes optional parts such as the fourth number of a vector possible.
bool ShaderParserContext::Accept(int token)
{
    if (Peek() != token)
        return false;
    Consume();
    return true;
}

// Accept for a required token: a mismatch is reported once, here, and callers just pass the false
// on.
bool ShaderParserContext::Expect(int token)
{
    if (Accept(token))
        return true;
    return SyntaxError();
}

// Always returns false, so that a parse method can report and fail in one statement.
bool ShaderParserContext::SyntaxError()
{
    ReportShaderParseError("syntax error");
    return false;
}

// Only valid right after Peek gave kTokNumber. The number is still in m_Value after Consume, since
// only the next scan replaces it.
float ShaderParserContext::TakeNumber()
{
    Consume();
    return m_Value.number;
}

// Only valid right after Peek gave an identifier, string or bracket name. The text is moved out,
// so a second call without a new Peek does not get it again.
QueltStr ShaderParserContext::TakeText()
{
    Consume();
    return std::move(m_Text);
}

// Leaves value untouched on failure, as ExpectText does with its text.
bool ShaderParserContext::ExpectNumber(float& value)
{
    if (Peek() != kTokNumber)
        return SyntaxError();
    value = TakeNumber();
    return true;
}

bool ShaderParserContext::ExpectText(int token, QueltStr& text)
{
    if (Peek() != token)
        return SyntaxError();
    text = TakeText();
    return true;
}

// Reads a bracketed property name and gives its property index rather than the text.
bool ShaderParserContext::ExpectBracketIndex(int32_t& index)
{
    QueltStr name;
    if (!ExpectText(kTokBracketName, name))
        return false;
    index = ShaderPropertyIndex(name.c_str());
    return true;
}

// Counts nesting against a fixed budget, testing before adding so that the count never passes
// kStackLimit. Categories nest in a loop without using the call stack, so this count is what
// bounds their depth and the growth of the state stack. Each block that is closed must give its
// share back with LeaveBlock; on a syntax error this does not matter, as the whole parse ends.
bool ShaderParserContext::EnterBlock()
{
    if (m_StackEntries + kEntriesPerBlock > kStackLimit)
    {
        ReportShaderParseError("memory exhausted");
        return false;
    }
    m_StackEntries += kEntriesPerBlock;
    return true;
}

// Programs gather here while a pass is parsed. Clearing them first keeps programs left from before
// the pass out of it.
void ShaderParserContext::ClearProgramSlots()
{
    for (std::unique_ptr<ParsedProgram>& program : m_Programs)
        program.reset();
}

// Expects the shader keyword, a quoted name and one braced body, then the end of the text:
// anything after the last brace fails the shader.
bool ShaderParserContext::ParseShader()
{
    QueltStr name;
    if (!Expect(kTokShader) || !ExpectText(kTokString, name))
        return false;
    m_Shader.name = name;
    // Set before the token after the name is scanned, so the global already holds this shader's
    // name for the rest of the parse.
    SetCurrentShaderName(name);
    if (!Expect('{') || !EnterBlock())
        return false;
    // Looked for only here, so a properties block must come first in the body. After any other
    // item it is a syntax error, since ParseItems has no case for it.
    if (Peek() == kTokProperties && !ParseProperties())
        return false;
    if (!ParseItems(true) || !Expect('}'))
        return false;
    return Expect(kTokEnd);
}

// Items of the shader body and of categories, which nest without recursion.
bool ShaderParserContext::ParseItems(bool)
{
    int depth = 0;
    for (;;)
    {
        switch (Peek())
        {
        case kTokCategory:
            Consume();
            if (!Expect('{') || !EnterBlock())
                return false;
            PushState();
            ++depth;
            // State commands are taken only at the head of a category. Once a subshader or another
            // item follows, a state command ends in the default case as a syntax error.
            while (StartsStateCommand(Peek()))
            {
                if (!ParseStateCommand())
                    return false;
            }
            break;
        case kTokSubShader:
            if (!ParseSubShader())
                return false;
            break;
        case kTokFallback:
            if (!ParseFallback())
                return false;
            break;
        case kTokDependency:
        {
            Consume();
            QueltStr key, value;
            if (!ExpectText(kTokString, key) || !Expect('=') || !ExpectText(kTokString, value))
                return false;
            m_Shader.dependencies.emplace_back(key, value);
            break;
        }
        case kTokCustomEditor:
            Consume();
            if (!ExpectText(kTokString, m_Shader.customEditor))
                return false;
            break;
        case '}':
            // The brace at depth 0 belongs to the shader body and stays pending for ParseShader to
            // expect. At a greater depth it closes the innermost category, whose state and block
            // share are given back.
            if (depth == 0)
                return true;
            Consume();
            PopState();
            LeaveBlock();
            --depth;
            break;
        default:
            return SyntaxError();
        }
    }
}

// Takes either the off keyword or a quoted name. The name may be followed by a comma and a number,
// as in "Some Shader", 1; the number must be there after the comma but its value is dropped.
bool ShaderParserContext::ParseFallback()
{
    Consume();
    if (Accept(kTokOff))
    {
        m_Shader.fallbackOff = true;
        return true;
    }
    QueltStr name;
    if (!ExpectText(kTokString, name))
        return false;
    m_Shader.fallback = name;
    if (Accept(','))
    {
        float ignored;
        return ExpectNumber(ignored);
    }
    return true;
}

bool ShaderParserContext::ParseProperties()
{
    Consume();
    if (!Expect('{'))
        return false;
    // Also ends on a text that stops short: the end token is no closing brace, so ParseProperty is
    // called and fails on it.
    while (Peek() != '}')
    {
        if (!ParseProperty())
            return false;
    }
    Consume();
    return true;
}

// Reads attributes, then name ("description", type) = default. The property joins the shader only
// once it is complete, so a failed one leaves no entry behind.
bool ShaderParserContext::ParseProperty()
{
    static const struct
    {
        const char* name;
        uint32_t flag;
    } kFlags[] = {{"HideInInspector", kPropertyHideInInspector},
                  {"PerRendererData", kPropertyPerRendererData},
                  {"NoScaleOffset", kPropertyNoScaleOffset},
                  {"Normal", kPropertyNormal},
                  {"HDR", kPropertyHDR},
                  {"Gamma", kPropertyGamma},
                  {"sRGB", kPropertyGamma}};
    ParsedProperty property;
    while (Peek() == kTokBracketName)
    {
        QueltStr attribute = TakeText();
        uint32_t flag = 0;
        for (const auto& f : kFlags)
        {
            // Known attributes match in any letter case and become flag bits, which add up over
            // several brackets. Any other attribute is kept as text in the order written.
            if (StrICmp(attribute.c_str(), f.name) == 0)
                flag = f.flag;
        }
        if (flag != 0)
            property.flags |= flag;
        else
            property.attributes.push_back(attribute);
    }
    if (!ExpectText(kTokIdentifier, property.name) || !Expect('(') || !ExpectText(kTokString, property.description) ||
        !Expect(','))
        return false;
    switch (Peek())
    {
    case kTokColor:
    case kTokVector:
        // The kind has to be read before Consume, while the type token is still the pending one.
        property.kind = Peek() == kTokColor ? kParsedPropertyColor : kParsedPropertyVector;
        Consume();
        if (!Expect(')') || !Expect('=') || !ParseVectorLiteral(property.value))
            return false;
        break;
    case kTokFloat:
        Consume();
        if (!Expect(')') || !Expect('='))
            return false;
        // A float whose default opens with a parenthesis becomes a vector property: Float) = (1,
        // 2, 3) is stored as a vector with 1, 2, 3, 1.
        if (Peek() == '(')
        {
            property.kind = kParsedPropertyVector;
            if (!ParseVectorLiteral(property.value))
                return false;
        }
        else
        {
            property.kind = kParsedPropertyFloat;
            if (!ExpectNumber(property.value[0]))
                return false;
        }
        break;
    case kTokRange:
        Consume();
        property.kind = kParsedPropertyRange;
        // The default goes to value[0] and the limits to value[1] and value[2]: Range(0, 2)) = 0.5
        // stores 0.5, 0, 2. Of the two closing parentheses, the first ends the range and the
        // second the property's head.
        if (!Expect('(') || !ExpectNumber(property.value[1]) || !Expect(',') || !ExpectNumber(property.value[2]) ||
            !Expect(')') || !Expect(')') || !Expect('=') || !ExpectNumber(property.value[0]))
            return false;
        break;
    case kTokTextureDimension:
        property.kind = kParsedPropertyTexture;
        // Taken before the following Expect calls, whose next scan would overwrite m_Value.
        property.textureDefault.dimension = m_Value.integer;
        Consume();
        if (!Expect(')') || !Expect('=') || !ExpectText(kTokString, property.textureDefault.name))
            return false;
        if (Accept('{') && !ParseTextureOptions())
            return false;
        break;
    default:
        return SyntaxError();
    }
    m_Shader.properties.push_back(std::move(property));
    return true;
}

// Three numbers are required and the fourth is optional, 1 if left out: (0.5, 0, 0) gives 0.5, 0,
// 0, 1.
bool ShaderParserContext::ParseVectorLiteral(float value[4])
{
    if (!Expect('(') || !ExpectNumber(value[0]) || !Expect(',') || !ExpectNumber(value[1]) || !Expect(',') ||
        !ExpectNumber(value[2]))
        return false;
    value[3] = 1.0f;
    if (Accept(',') && !ExpectNumber(value[3]))
        return false;
    return Expect(')');
}

// The options of a texture default are read for nothing but their warnings.
bool ShaderParserContext::ParseTextureOptions()
{
    for (;;)
    {
        switch (Peek())
        {
        case kTokTextureDimension:
        case kTokLightmapMode:
            Consume();
            break;
        case kTokTexGen:
            Consume();
            if (!Expect(kTokTexGenMode))
                return false;
            AddError("Fixed function TexGen used; it doesn't do anything now", true);
            break;
        case kTokMatrix:
        {
            Consume();
            QueltStr name;
            if (!ExpectText(kTokBracketName, name))
                return false;
            AddError(
                Format("Fixed function texture matrix '%s' used; they don't do anything now", name.c_str()).c_str(),
                true);
            break;
        }
        case '}':
            Consume();
            return true;
        default:
            return SyntaxError();
        }
    }
}

// Reads state commands and passes in any mix, but the block must end with a pass: a closing brace
// is refused while there is no pass yet, or when state commands follow the last one.
bool ShaderParserContext::ParseSubShader()
{
    Consume();
    if (!Expect('{') || !EnterBlock())
        return false;
    PushState();
    std::unique_ptr<ParsedSubShader> subShader(new ParsedSubShader);
    bool commandsSincePass = false;
    for (;;)
    {
        int token = Peek();
        if (StartsStateCommand(token))
        {
            if (!ParseStateCommand())
                return false;
            commandsSincePass = true;
            continue;
        }
        if (token == kTokPass || token == kTokGrabPass || token == kTokUsePass)
        {
            // Owns each pass from its creation, so an early return on a syntax error frees the
            // half-read pass along with the subshader.
            std::unique_ptr<ParsedPass> pass;
            if (token == kTokPass)
            {
                if (!ParsePass())
                    return false;
                ParsedNormalPass* normal = new ParsedNormalPass;
                pass.reset(normal);
                // The state must be copied before PopState below, which removes the one ParsePass
                // left on top. Stages and programs are moved out of the context, which then serves
                // the next pass.
                normal->state = State();
                std::swap(normal->stages, m_PassStages);
                for (int slot = 0; slot < kParsedProgramSlotCount; ++slot)
                    normal->programs[slot] = std::move(m_Programs[slot]);
                PopState();
                LeaveBlock();
            }
            else if (token == kTokGrabPass)
            {
                ParsedGrabPass* grab = new ParsedGrabPass;
                pass.reset(grab);
                if (!ParseGrabPass(*grab))
                    return false;
            }
            else
            {
                Consume();
                ParsedUsePass* use = new ParsedUsePass;
                pass.reset(use);
                if (!ExpectText(kTokString, use->reference))
                    return false;
            }
            subShader->passes.push_back(std::move(pass));
            commandsSincePass = false;
            continue;
        }
        if (token == '}' && !subShader->passes.empty() && !commandsSincePass)
        {
            Consume();
            break;
        }
        return SyntaxError();
    }
    // Read at the end of the block and before PopState, so tags and level set between two passes
    // count for the subshader as well.
    subShader->tags = State().tags;
    subShader->lod = State().lod;
    PopState();
    LeaveBlock();
    m_Shader.subShaders.push_back(std::move(subShader));
    return true;
}

// "pass" "{" state commands, texture stages "}"; leaves the pass's state on
// top of the stack for the caller to take.
bool ShaderParserContext::ParsePass()
{
    Consume();
    if (!Expect('{') || !EnterBlock())
        return false;
    PushState();
    ClearProgramSlots();
    m_PassStages.clear();
    while (StartsStateCommand(Peek()))
    {
        if (!ParseStateCommand())
            return false;
    }
    while (Peek() == kTokSetTexture)
    {
        if (!ParseTextureStage(m_PassStages))
            return false;
    }
    return Expect('}');
}

// Tags, name and texture name may come in any order or be absent; a repeated name or texture name
// replaces the earlier one. The name is stored in upper case.
bool ShaderParserContext::ParseGrabPass(ParsedGrabPass& grab)
{
    Consume();
    if (!Expect('{'))
        return false;
    for (;;)
    {
        switch (Peek())
        {
        case kTokTags:
        {
            Consume();
            ShaderTagMap tags;
            if (!ParseTagBlock(tags))
                return false;
            MergeShaderTags(grab.tags, tags);
            break;
        }
        case kTokName:
        {
            Consume();
            QueltStr name;
            if (!ExpectText(kTokString, name))
                return false;
            grab.name = ToUpper(name);
            break;
        }
        case kTokString:
            grab.textureName = TakeText();
            break;
        case '}':
            Consume();
            return true;
        default:
            return SyntaxError();
        }
    }
}

// "{" pairs "}"; within the block a later pair of a key replaces an earlier.
bool ShaderParserContext::ParseTagBlock(ShaderTagMap& tags)
{
    if (!Expect('{'))
        return false;
    for (;;)
    {
        int token = Peek();
        if (token == '}')
        {
            Consume();
            return true;
        }
        if (token != kTokIdentifier && token != kTokString)
            return SyntaxError();
        QueltStr key = TakeText();
        QueltStr value;
        // The value must be the same kind of token as its key: both quoted or both bare. A bare
        // key with a quoted value is a syntax error.
        if (!Expect('=') || !ExpectText(token, value))
            return false;
        tags[GetShaderTagID(key)] = GetShaderTagID(value);
    }
}

// Reads a quoted kind and a braced list of subprograms into m_Programs, from where ParseSubShader
// moves them into the pass. The kind is judged only after the whole block is read, so an unknown
// one records an error and drops this program while the parse goes on behind it.
bool ShaderParserContext::ParseProgram()
{
    Consume();
    QueltStr kind;
    if (!ExpectText(kTokString, kind) || !Expect('{'))
        return false;
    std::unique_ptr<ParsedProgram> program(new ParsedProgram);
    while (Peek() == kTokSubProgram)
    {
        if (!ParseSubProgram(program.get()))
            return false;
    }
    if (!Expect('}'))
        return false;
    int slot = -1;
    // Starts at 1 because entry 0 of the table is a null pointer and can't be compared with a
    // string.
    for (int i = 1; i < kParsedProgramSlotCount; ++i)
    {
        if (kind == kProgramKinds[i])
            slot = i;
    }
    if (slot < 0)
    {
        AddError("Shader program had errors");
        return true;
    }
    // A second program of the same kind is reported as an error, yet still replaces the first.
    if (m_Programs[slot])
        AddError(Format("Shader program of type '%s' already exists", kind.c_str()).c_str());
    m_Programs[slot] = std::move(program);
    return true;
}

// The optional string names the graphics APIs the subprogram is for; without it the subprogram is
// kept for every renderer.
bool ShaderParserContext::ParseSubProgram(ParsedProgram* program)
{
    Consume();
    bool skip = false;
    if (Peek() == kTokString)
        skip = SkipSubProgramForRenderer(m_Renderer, TakeText().c_str());
    if (!Expect('{'))
        return false;
    std::unique_ptr<ParsedSubProgram> sub(new ParsedSubProgram);
    // A skipped subprogram is still parsed in full: the scanner has to get past its closing brace,
    // and mistakes inside it are reported for every renderer. It is then freed instead of stored.
    while (Peek() != '}')
    {
        if (!ParseSubProgramItem(sub.get()))
            return false;
    }
    Consume();
    if (!skip)
        program->subPrograms.push_back(std::move(sub));
    return true;
}

// Reads one item of a subprogram body. Numbers arrive as floats and are truncated to integers for
// indices, sizes and counts. The first token is kept in a local because the type and dimension are
// still chosen by it after it has been consumed.
bool ShaderParserContext::ParseSubProgramItem(ParsedSubProgram* sub)
{
    float number = 0;
    float count = 0;
    QueltStr name;
    int token = Peek();
    switch (token)
    {
    case kTokString:
    {
        QueltStr code = TakeText();
        sub->code.assign(code.begin(), code.end());
        return true;
    }
    case kTokGpuProgramIndex:
        Consume();
        if (!ExpectNumber(number))
            return false;
        sub->gpuProgramIndex = TruncateToInt(number);
        return true;
    case kTokBind:
    {
        Consume();
        if (!ExpectText(kTokString, name))
            return false;
        if (Peek() != kTokVertexInput)
            return SyntaxError();
        int input = m_Value.integer;
        Consume();
        int channel = GetShaderChannelFromName(name.c_str());
        // An unknown name gives -1: no channel to bind.
        if (channel < 0 || channel >= 8)
            AddErrorAtLine(Format("Invalid channel binding (%d to %d)", channel, input).c_str(), 0, false);
        else
            sub->channels.Bind(channel, input);
        return true;
    }
    case kTokFloat:
    case kTokVector:
    case kTokScalarInt:
    case kTokScalarBool:
    case kTokScalarHalf:
    case kTokScalarShort:
    case kTokVectorInt:
    case kTokVectorBool:
    case kTokVectorHalf:
    case kTokVectorShort:
    {
        Consume();
        if (!ExpectNumber(number) || !ExpectText(kTokBracketName, name))
            return false;
        // Float with one component is the starting point, which the plain float token keeps by
        // falling to the default case below.
        int type = kParamFloat;
        int dimension = 1;
        bool needsCount = false;
        switch (token)
        {
        case kTokVector:
            dimension = 4;
            break;
        case kTokScalarInt:
            type = kParamInt;
            break;
        case kTokScalarBool:
            type = kParamBool;
            break;
        case kTokScalarHalf:
            type = kParamHalf;
            break;
        case kTokScalarShort:
            type = kParamShort;
            break;
        case kTokVectorInt:
            type = kParamInt;
            needsCount = true;
            break;
        case kTokVectorBool:
            type = kParamBool;
            needsCount = true;
            break;
        case kTokVectorHalf:
            type = kParamHalf;
            needsCount = true;
            break;
        case kTokVectorShort:
            type = kParamShort;
            needsCount = true;
            break;
        default:
            break;
        }
        // The typed vectors must state their component count; the plain vector may, and has 4
        // otherwise. So Vector 3 [_A] is index 3 with 4 components and Vector 3 [_A] 2 has 2. A
        // number here can only be the count, since no item begins with one.
        if (needsCount || (token == kTokVector && Peek() == kTokNumber))
        {
            if (!ExpectNumber(count))
                return false;
            dimension = TruncateToInt(count);
        }
        sub->AddVectorParam({name, type, TruncateToInt(number), dimension});
        return true;
    }
    case kTokMatrix:
    case kTokMatrixHalf:
    {
        Consume();
        if (!ExpectNumber(number) || !ExpectText(kTokBracketName, name))
            return false;
        // Four rows unless a number follows the name: Matrix 0 [_M] 3 has index 0 and 3 rows.
        int rows = 4;
        if (Peek() == kTokNumber)
            rows = TruncateToInt(TakeNumber());
        sub->AddMatrixParam({name, token == kTokMatrix ? kParamFloat : kParamHalf, TruncateToInt(number), rows});
        return true;
    }
    case kTokSetTexture:
    {
        Consume();
        bool indexed = Peek() == kTokNumber;
        if (indexed)
            number = TakeNumber();
        if (!ExpectText(kTokBracketName, name))
            return false;
        if (Peek() != kTokTextureDimension)
            return SyntaxError();
        int dimension = m_Value.integer;
        Consume();
        int index = TruncateToInt(number);
        int sampler = index;
        // Without a number the texture takes the count of those before it as index and sampler, so
        // the third one gets 2. With a number the sampler equals the index unless a second number
        // follows the dimension: SetTexture 1 [_A] 2D 3 has index 1 and sampler 3.
        if (!indexed)
            index = sampler = int(sub->textureParams.size());
        else if (Peek() == kTokNumber)
            sampler = TruncateToInt(TakeNumber());
        sub->textureParams.push_back({name, index, sampler, dimension});
        return true;
    }
    case kTokKeywords:
    {
        Consume();
        if (!Expect('{'))
            return false;
        ShaderKeywordSet keywords;
        while (Peek() == kTokString)
            EnableShaderKeyword(keywords, TakeText().c_str());
        if (!Expect('}'))
            return false;
        // The set is replaced, not added to, so a second keywords block overrides the first.
        sub->keywords = keywords;
        return true;
    }
    case kTokConstBuffer:
        Consume();
        if (!ExpectText(kTokString, name) || !ExpectNumber(number))
            return false;
        sub->constantBuffers.emplace_back();
        sub->constantBuffers.back().name = name;
        sub->constantBuffers.back().size = TruncateToInt(number);
        return true;
    case kTokBindCB:
        Consume();
        if (!ExpectText(kTokString, name) || !ExpectNumber(number))
            return false;
        sub->constantBufferBindings.push_back({name, TruncateToInt(number)});
        return true;
    case kTokSetBuffer:
        Consume();
        if (!ExpectNumber(number) || !ExpectText(kTokBracketName, name))
            return false;
        sub->bufferParams.push_back({name, TruncateToInt(number)});
        return true;
    default:
        return SyntaxError();
    }
}
} // namespace ShaderLang

using namespace ShaderLang;

// The state at the bottom of each context's stack. The fog settings start out as references to
// named properties instead of fixed numbers.
ParsedPassState BuildParsedShaderDefaults()
{
    ParsedPassState state;
    state.fogStart = FloatOrProperty::Property(ShaderPropertyIndex("quelt_FogStart"));
    state.fogEnd = FloatOrProperty::Property(ShaderPropertyIndex("quelt_FogEnd"));
    state.fogDensity = FloatOrProperty::Property(ShaderPropertyIndex("quelt_FogDensity"));
    state.fogColor = ColorOrProperty::Property(ShaderPropertyIndex("quelt_FogColor"));
    return state;
}

// Frees what ParseShaderText returned. The shader was made with QUELT_NEW under kMemShader, so it
// has to go through the matching macro and label, not a plain delete.
void DestroyParsedShader(ParsedShader* shader)
{
    QUELT_DELETE(shader, kMemShader);
}

// Used by the parser and, as a callback, by the scanner. It only records the message: failing the
// parse is up to the caller's false return.
void ReportShaderParseError(const char* message)
{
    if (g_Context)
        g_Context->AddError(Format("Parse error: %s", message).c_str());
}

// True when the subprogram's API names leave out this renderer. Names are found as substrings of
// the whole string, so several can be listed in one, and "d3d11_9x" also counts as "d3d11".
bool SkipSubProgramForRenderer(GfxDeviceRenderer renderer, const char* apiNames)
{
    auto has = [apiNames](const char* name) { return std::strstr(apiNames, name) != nullptr; };
    const GraphicsCaps& caps = GetGraphicsCaps();
    // The cast to int lets plain numbers stand as cases beside the named renderers. A renderer
    // without a case skips nothing.
    switch (int(renderer))
    {
    case kGfxRendererOpenGL:
        return !has("opengl");
    case kGfxRendererD3D9:
        return !has("d3d9");
    case kGfxRendererD3D11:
        // Below feature level value 3 the "_9x" variant is required: "d3d11" alone is then
        // skipped, while "d3d11_9x" is kept at any level.
        return !has("d3d11") || (caps.d3d11FeatureLevel < 3 && !has("_9x"));
    case 3:
        return !has("ps3");
    case 6:
        return !has("xbox360");
    case kGfxRendererOpenGLES20:
        return !has("gles");
    case kGfxRendererOpenGLES3x:
        return !has("gles3") && !has("gles");
    case kGfxRendererOpenGLCore:
        // Kept if it names glcore, or names an ES variant that the capabilities say this device
        // can run.
        return !has("glcore") && !(caps.glCoreRunsES3Programs && has("gles3")) &&
               !(caps.glCoreRunsES2Programs && has("gles"));
    case 12:
        return !has("psp2");
    case 13:
        return !has("ps4");
    case 14:
        return !has("xboxone");
    default:
        return false;
    }
}

// Returns a shader the caller must release with DestroyParsedShader, or null if the syntax was
// wrong or the scanner could not start. A result that isn't null says nothing about the error
// list, which may have gained entries all the same.
ParsedShader* ParseShaderText(const char* text, size_t length, GfxDeviceRenderer renderer, ShaderErrorList& errors)
{
    // Skips a UTF-8 byte order mark, which the grammar has no token for. The length test keeps the
    // comparison inside texts shorter than three bytes.
    if (length > 2 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0)
    {
        text += 3;
        length -= 3;
    }
    // Cleared so that a parse failing before it reaches the name doesn't leave the previous
    // shader's name behind.
    g_CurrentShaderName.clear();
    g_CurrentShaderName.reserve(99);
    ParsedShader* shader = QUELT_NEW(ParsedShader, kMemShader)();
    bool parsed = false;
    {
        // Declared before the context so that it is destroyed after it. The scanner's token texts
        // come from here and are gone at the end of this scope, which is why Peek copies them.
        TempBlockAllocator strings("ALLOC_TEMP_STRINGS", 32 * 1024);
        ShaderParserContext context(*shader, renderer, errors);
        g_Context = &context;
        ShaderScanReports reports = {ReportShaderParseError, ReportDirective};
        // A buffer that can not be made fails this parse, never the process.
        if (ShaderScanBegin(text, length, &strings, reports))
            parsed = context.ParseShader();
        else
            ReportShaderParseError("out of dynamic memory in yy_create_buffer()");
        // Runs whether or not the scan could begin. The global is cleared while the context still
        // exists, so a later report finds null and not a dangling pointer.
        ShaderScanEnd();
        g_Context = nullptr;
    }
    if (!parsed)
    {
        DestroyParsedShader(shader);
        return nullptr;
    }
    return shader;
}

namespace ShaderLang
{
// Gives the index by which the parsed state refers to a property, so that names need not be kept
// there.
int32_t ShaderPropertyIndex(const char* name)
{
    FastPropertyName property;
    property.Init(name);
    return property.index;
}

// Creates the keyword if it is new. A negative index means there is none to set, and the set is
// then left as it was, without an error.
void EnableShaderKeyword(ShaderKeywordSet& set, const char* name)
{
    int index = GetOrCreateShaderKeyword(name);
    if (index >= 0)
        set.Enable(index);
}
} // namespace ShaderLang

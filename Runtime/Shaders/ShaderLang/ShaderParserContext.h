#pragma once
// The parse in progress, shared by the grammar's files: the token stream
// with one token of lookahead read only when a rule needs it (so that every
// action reports at the line of its last token), the state stack and the
// program slots of the pass being parsed. Not for use outside the parser.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/ShaderLang/ParsedShader.h"
#include "Runtime/Shaders/ShaderLang/ShaderScanner.h"

#include <cstdint>
#include <memory>
#include <vector>

class ShaderErrorList;

namespace ShaderLang
{
class ShaderParserContext
{
public:
    ShaderParserContext(ParsedShader& shader, GfxDeviceRenderer renderer, ShaderErrorList& errors);

    // The whole text; false on a syntax error or an exhausted stack.
    bool ParseShader();

    // Messages at the current line.
    void AddError(const char* message, bool warning = false);
    void AddErrorAtLine(const char* message, int line, bool warning);

private:
    // Tokens.
    int Peek();
    void Consume() { m_HasToken = false; }
    bool Accept(int token);
    bool Expect(int token);
    bool SyntaxError();
    float TakeNumber();
    QueltStr TakeText();
    bool ExpectNumber(float& value);
    bool ExpectText(int token, QueltStr& text);
    bool ExpectBracketIndex(int32_t& index);

    // Top level and blocks.
    bool ParseProperties();
    bool ParseProperty();
    bool ParseVectorLiteral(float value[4]);
    bool ParseTextureOptions();
    bool ParseItems(bool topLevel);
    bool ParseSubShader();
    bool ParsePass();
    bool ParseGrabPass(ParsedGrabPass& grab);
    bool ParseTagBlock(ShaderTagMap& tags);
    bool ParseProgram();
    bool ParseSubProgram(ParsedProgram* program);
    bool ParseSubProgramItem(ParsedSubProgram* sub);
    bool ParseFallback();

    // State commands and texture stages (ShaderStateCommands.cpp).
    static bool StartsStateCommand(int token);
    bool ParseStateCommand();
    bool ParseValue(FloatOrProperty& value);
    bool ParseClassValue(int token, FloatOrProperty& value);
    bool ParseSwitch(FloatOrProperty& value);
    bool ParseOnOff(bool& value);
    bool ParseColorValue(ColorOrProperty& color);
    bool ParseBindChannels();
    bool ParseMaterialBlock();
    bool ParseFogBlock();
    bool ParseStencilBlock();
    bool ParseTextureStage(std::vector<ParsedTextureStage>& stages);
    bool ParseCombiner(uint32_t& word);
    bool ParseCombinerSource(int& source);

    ParsedPassState& State() { return m_States.back(); }
    void PushState() { m_States.push_back(m_States.back()); }
    void PopState() { m_States.pop_back(); }
    // Open blocks hold parser stack entries; past the limit the parse ends
    // as an exhausted stack does.
    bool EnterBlock();
    void LeaveBlock() { m_StackEntries -= kEntriesPerBlock; }
    void ClearProgramSlots();

    static const int kEntriesPerBlock = 3;
    static const int kStackLimit = 10000;

    ParsedShader& m_Shader;
    GfxDeviceRenderer m_Renderer;
    ShaderErrorList& m_Errors;
    std::vector<ParsedPassState> m_States;
    std::unique_ptr<ParsedProgram> m_Programs[kParsedProgramSlotCount];
    std::vector<ParsedTextureStage> m_PassStages;
    int m_StackEntries = 0;

    bool m_HasToken = false;
    int m_Token = 0;
    ShaderTokenValue m_Value = {};
    QueltStr m_Text;
};

// The property-name index of a bracketed name or declared property.
int32_t ShaderPropertyIndex(const char* name);
// Registers the keyword and adds it to the set.
void EnableShaderKeyword(ShaderKeywordSet& set, const char* name);

// A number where the grammar wants an int: truncated toward zero, and
// saturated where no int holds it.
inline int TruncateToInt(float value)
{
    if (!(value > -2147483648.0f))
        return value != value ? 0 : INT32_MIN;
    if (value >= 2147483648.0f)
        return INT32_MAX;
    return int(value);
}

inline QueltStr ToUpper(QueltStr text)
{
    for (char& c : text)
    {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    }
    return text;
}
} // namespace ShaderLang

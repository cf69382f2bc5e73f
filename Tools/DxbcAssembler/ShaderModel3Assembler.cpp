/*
 * Turns Shader Model 3 assembly text into the Direct3D 9 token stream for a vertex or pixel
 * shader. AssembleShaderModel3 cuts the source into lines and hands each non-empty one to
 * AssembleLine, which encodes its operands through Destination and Source and appends the whole
 * instruction with Put. The token vector and the started flag carry over from line to line, so the
 * profile has to come before any instruction. The first line that fails ends the assembly, with
 * the tokens emptied and a message that names the line.
 */
#include "Tools/DxbcAssembler/ShaderModel3Assembler.h"

#include "Tools/DxbcAssembler/AssemblerText.h"
#include "Tools/DxbcAssembler/D3D9ShaderTokens.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

// Named apart from the DXBC assembler's helpers, which share its unity batch.
namespace ShaderModel3Text
{
using AssemblerText::SplitOperands;
using AssemblerText::Trim;

// Takes one to five decimal digits, with no sign or space, so the largest value is 99999 and the
// conversion can't overflow. On failure *value keeps what it had.
bool ParseNumber(const std::string& text, uint32_t* value)
{
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *value = uint32_t(std::strtoul(text.c_str(), nullptr, 10));
    return true;
}

// "r3", "oC0", "c12": its type and number.
bool ParseRegisterName(const std::string& name, uint32_t* type, uint32_t* number)
{
    // A pixel program's position (in pixels) and face.
    if (name == "vPos" || name == "vFace")
    {
        *type = kD3DSPR_MISCTYPE;
        *number = name == "vPos" ? 0 : 1;
        return true;
    }
    // A prefix counts only if digits alone follow it. "oC0" can't pass as an "o" register, because
    // "C0" is no number, so the order of the entries doesn't decide the result.
    static const struct
    {
        const char* prefix;
        uint32_t type;
    } kPrefixes[] = {{"oC", kD3DSPR_COLOROUT}, {"r", kD3DSPR_TEMP},      {"v", kD3DSPR_INPUT},   {"c", kD3DSPR_CONST},
                     {"i", kD3DSPR_CONSTINT},  {"b", kD3DSPR_CONSTBOOL}, {"s", kD3DSPR_SAMPLER}, {"o", kD3DSPR_OUTPUT}};
    for (const auto& prefix : kPrefixes)
    {
        const size_t length = std::strlen(prefix.prefix);
        if (name.compare(0, length, prefix.prefix) == 0 && ParseNumber(name.substr(length), number))
        {
            *type = prefix.type;
            return true;
        }
    }
    return false;
}

// Maps x, y, z, w to 0..3 and any other character to 4, which callers test for. Zero needs its own
// check because strchr also finds the string's terminator.
uint32_t Component(char c)
{
    const char* at = std::strchr("xyzw", c);
    return c != 0 && at != nullptr ? uint32_t(at - "xyzw") : 4u;
}

// Encodes a register that is written, with an optional write mask. Without a dot all four
// components are written (0xF); "r0.xz" gives 1 | 4 = 5. The result modifier goes into the same
// token, so saturation and centroid are passed in here.
bool Destination(const std::string& text, uint32_t resultModifier, uint32_t* token)
{
    const size_t dot = text.find('.');
    uint32_t type = 0, number = 0, mask = 0xF;
    if (!ParseRegisterName(text.substr(0, dot), &type, &number))
        return false;
    if (dot != std::string::npos)
    {
        mask = 0;
        int last = -1;
        for (char c : text.substr(dot + 1))
        {
            // Mask letters must rise in xyzw order without repeats: "xz" passes, "zx" and "xx"
            // don't.
            const uint32_t component = Component(c);
            if (component > 3 || int(component) <= last)
                return false;
            mask |= 1u << component;
            last = int(component);
        }
        // A dot with no letters after it, as in "r0.", leaves the mask empty.
        if (mask == 0)
            return false;
    }
    *token = kD3D9ParamBit | D3D9RegisterTypeBits(type) | number | (mask << kD3D9WriteMaskShift) |
             (resultModifier << kD3D9ResultModifierShift);
    return true;
}

// Encodes a register that is read, with an optional minus, absolute bars and swizzle. The minus
// stands outside the bars and the swizzle inside them: "-|r1.x|" is accepted, while "|r1|.x" fails
// as a register name.
bool Source(const std::string& written, uint32_t* token)
{
    std::string text = written;
    bool negate = false, absolute = false;
    if (!text.empty() && text[0] == '-')
    {
        negate = true;
        text = text.substr(1);
    }
    if (text.size() > 2 && text.front() == '|' && text.back() == '|')
    {
        absolute = true;
        text = text.substr(1, text.size() - 2);
    }
    const size_t dot = text.find('.');
    uint32_t type = 0, number = 0, swizzle = kD3D9SwizzleIdentity;
    if (!ParseRegisterName(text.substr(0, dot), &type, &number))
        return false;
    if (dot != std::string::npos)
    {
        const std::string letters = text.substr(dot + 1);
        if (letters.empty() || letters.size() > 4)
            return false;
        swizzle = 0;
        // A short swizzle repeats its last letter to fill four places of two bits each: ".xy"
        // reads as x, y, y, y, which is 0 | 1 << 2 | 1 << 4 | 1 << 6 = 0x54.
        for (size_t i = 0; i < 4; ++i)
        {
            const uint32_t component = Component(letters[i < letters.size() ? i : letters.size() - 1]);
            if (component > 3)
                return false;
            swizzle |= component << (2 * i);
        }
    }
    const uint32_t modifier =
        absolute ? (negate ? kD3D9SourceAbsNegate : kD3D9SourceAbs) : (negate ? kD3D9SourceNegate : kD3D9SourceNone);
    *token = kD3D9ParamBit | D3D9RegisterTypeBits(type) | number | (swizzle << kD3D9SwizzleShift) |
             (modifier << kD3D9SourceModifierShift);
    return true;
}

// Yields the float's bit pattern, not a converted integer. The whole text must be consumed, so
// "1.0f" is refused. Empty text is tested separately, since there strtof stops at the terminator
// just as it does after a good number.
bool FloatBits(const std::string& text, uint32_t* bits)
{
    char* end = nullptr;
    const float value = std::strtof(text.c_str(), &end);
    if (text.empty() || *end != 0)
        return false;
    std::memcpy(bits, &value, 4);
    return true;
}

// The range check matters where long is wider than 32 bits. Negative values keep their two's
// complement form, so -1 becomes 0xFFFFFFFF.
bool IntegerBits(const std::string& text, uint32_t* bits)
{
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != 0 || value < -2147483647l - 1 || value > 2147483647l)
        return false;
    *bits = uint32_t(int32_t(value));
    return true;
}

// One mnemonic and its encoding. Operands are written with the destinations first, and the sum of
// both counts is the exact number a line must have.
struct Operation
{
    const char* name;
    uint32_t opcode;
    uint32_t controls;
    int destinations;
    int sources;
};

// Mnemonics that share an opcode differ in their control bits, as texld, texldp and texldb do, or
// the ifc_ and break_ comparisons. The one operand of texkill counts as a destination, so it takes
// a write mask but no swizzle or minus.
const Operation kOperations[] = {
    {"nop", kD3DSIO_NOP, 0, 0, 0},
    {"mov", kD3DSIO_MOV, 0, 1, 1},
    {"add", kD3DSIO_ADD, 0, 1, 2},
    {"sub", kD3DSIO_SUB, 0, 1, 2},
    {"mad", kD3DSIO_MAD, 0, 1, 3},
    {"mul", kD3DSIO_MUL, 0, 1, 2},
    {"rcp", kD3DSIO_RCP, 0, 1, 1},
    {"rsq", kD3DSIO_RSQ, 0, 1, 1},
    {"dp3", kD3DSIO_DP3, 0, 1, 2},
    {"dp4", kD3DSIO_DP4, 0, 1, 2},
    {"min", kD3DSIO_MIN, 0, 1, 2},
    {"max", kD3DSIO_MAX, 0, 1, 2},
    {"slt", kD3DSIO_SLT, 0, 1, 2},
    {"sge", kD3DSIO_SGE, 0, 1, 2},
    {"exp", kD3DSIO_EXP, 0, 1, 1},
    {"log", kD3DSIO_LOG, 0, 1, 1},
    {"lit", kD3DSIO_LIT, 0, 1, 1},
    {"dst", kD3DSIO_DST, 0, 1, 2},
    {"lrp", kD3DSIO_LRP, 0, 1, 3},
    {"frc", kD3DSIO_FRC, 0, 1, 1},
    {"m4x4", kD3DSIO_M4x4, 0, 1, 2},
    {"m4x3", kD3DSIO_M4x3, 0, 1, 2},
    {"m3x4", kD3DSIO_M3x4, 0, 1, 2},
    {"m3x3", kD3DSIO_M3x3, 0, 1, 2},
    {"m3x2", kD3DSIO_M3x2, 0, 1, 2},
    {"pow", kD3DSIO_POW, 0, 1, 2},
    {"crs", kD3DSIO_CRS, 0, 1, 2},
    {"sgn", kD3DSIO_SGN, 0, 1, 3},
    {"abs", kD3DSIO_ABS, 0, 1, 1},
    {"nrm", kD3DSIO_NRM, 0, 1, 1},
    {"sincos", kD3DSIO_SINCOS, 0, 1, 1},
    {"if", kD3DSIO_IF, 0, 0, 1},
    {"else", kD3DSIO_ELSE, 0, 0, 0},
    {"endif", kD3DSIO_ENDIF, 0, 0, 0},
    {"texkill", kD3DSIO_TEXKILL, 0, 1, 0},
    {"texld", kD3DSIO_TEX, 0, 1, 2},
    {"texldp", kD3DSIO_TEX, kD3D9TexProject, 1, 2},
    {"texldb", kD3DSIO_TEX, kD3D9TexBias, 1, 2},
    {"texldl", kD3DSIO_TEXLDL, 0, 1, 2},
    {"cmp", kD3DSIO_CMP, 0, 1, 3},
    {"dp2add", kD3DSIO_DP2ADD, 0, 1, 3},
    {"dsx", kD3DSIO_DSX, 0, 1, 1},
    {"dsy", kD3DSIO_DSY, 0, 1, 1},
    {"ifc_gt", kD3DSIO_IFC, kD3D9CompareGT, 0, 2},
    {"ifc_eq", kD3DSIO_IFC, kD3D9CompareEQ, 0, 2},
    {"ifc_ge", kD3DSIO_IFC, kD3D9CompareGE, 0, 2},
    {"ifc_lt", kD3DSIO_IFC, kD3D9CompareLT, 0, 2},
    {"ifc_ne", kD3DSIO_IFC, kD3D9CompareNE, 0, 2},
    {"ifc_le", kD3DSIO_IFC, kD3D9CompareLE, 0, 2},
    {"rep", kD3DSIO_REP, 0, 0, 1},
    {"endrep", kD3DSIO_ENDREP, 0, 0, 0},
    {"break", kD3DSIO_BREAK, 0, 0, 0},
    {"break_gt", kD3DSIO_BREAKC, kD3D9CompareGT, 0, 2},
    {"break_eq", kD3DSIO_BREAKC, kD3D9CompareEQ, 0, 2},
    {"break_ge", kD3DSIO_BREAKC, kD3D9CompareGE, 0, 2},
    {"break_lt", kD3DSIO_BREAKC, kD3D9CompareLT, 0, 2},
    {"break_ne", kD3DSIO_BREAKC, kD3D9CompareNE, 0, 2},
    {"break_le", kD3DSIO_BREAKC, kD3D9CompareLE, 0, 2},
};

// The length field counts the parameters without the opcode token: "add r0, r1, c2" stores 3 and
// appends four tokens.
void Put(std::vector<uint32_t>& tokens, uint32_t opcode, uint32_t controls, const std::vector<uint32_t>& params)
{
    tokens.push_back(opcode | (controls << kD3D9ControlShift) | (uint32_t(params.size()) << kD3D9LengthShift));
    tokens.insert(tokens.end(), params.begin(), params.end());
}

// The usage of "dcl_texcoord3": TEXCOORD, index 3.
bool ParseUsage(const std::string& text, uint32_t* usage, uint32_t* index)
{
    // A name's position is the usage value written to the token, so the order must stay that of
    // D3DDECLUSAGE, and the loop's bound must match the number of names.
    static const char* const kNames[] = {"position", "blendweight", "blendindices", "normal",     "psize",
                                         "texcoord", "tangent",     "binormal",     "tessfactor", "positiont",
                                         "color",    "fog",         "depth",        "sample"};
    for (uint32_t u = 0; u < 14; ++u)
    {
        const size_t length = std::strlen(kNames[u]);
        if (text.compare(0, length, kNames[u]) != 0)
            continue;
        // A name that is a prefix of another falls through here: "positiont" first matches
        // "position", but the rest "t" is no number, so the search goes on to its own entry.
        const std::string rest = text.substr(length);
        if (rest.empty())
            *index = 0;
        else if (!ParseNumber(rest, index) || *index > 15)
            continue;
        *usage = u;
        return true;
    }
    return false;
}

// Expects a trimmed, non-empty line without a comment. Tokens are appended only once the whole
// line has been accepted; on failure *what holds the reason and nothing has been added.
bool AssembleLine(const std::string& line, bool* started, std::vector<uint32_t>& tokens, std::string* what)
{
    std::string word = line, rest;
    const size_t space = line.find_first_of(" \t");
    if (space != std::string::npos)
    {
        word = line.substr(0, space);
        rest = Trim(line.substr(space));
    }
    // The first line must be the profile. It becomes the version token, which stands at the head
    // of the stream and has no length field, so it bypasses Put.
    if (!*started)
    {
        if (word == "vs_3_0" || word == "ps_3_0")
        {
            tokens.push_back((word[0] == 'v' ? kD3D9VertexShaderVersionPrefix : kD3D9PixelShaderVersionPrefix) |
                             kD3D9ShaderModel3);
            *started = true;
            return true;
        }
        *what = "expected the profile vs_3_0 or ps_3_0, got \"" + line + "\"";
        return false;
    }
    const std::vector<std::string> operands = SplitOperands(rest);
    auto fail = [&](const std::string& why)
    {
        *what = why + " in \"" + line + "\"";
        return false;
    };
    if (word.compare(0, 4, "dcl_") == 0)
    {
        std::string kind = word.substr(4);
        uint32_t modifier = 0;
        // The suffix is cut off before the usage is parsed: "texcoord3_centroid" leaves
        // "texcoord3". Its modifier belongs to the register token, not to the declaration token.
        const size_t centroid = kind.find("_centroid");
        if (centroid != std::string::npos && centroid + 9 == kind.size())
        {
            modifier = kD3D9ResultCentroid;
            kind.resize(centroid);
        }
        uint32_t declaration = kD3D9ParamBit, reg = 0;
        uint32_t usage = 0, index = 0;
        // Samplers declare a texture type, other registers a usage and its index. Both forms end
        // up as one declaration token followed by the register token.
        if (kind == "2d" || kind == "cube")
            declaration |= (kind == "2d" ? kD3DSTT_2D : kD3DSTT_CUBE) << kD3D9SamplerTypeShift;
        else if (ParseUsage(kind, &usage, &index))
            declaration |= usage | (index << kD3D9UsageIndexShift);
        else
            return fail("unknown declaration");
        if (operands.size() != 1 || !Destination(operands[0], modifier, &reg))
            return fail("expected one register");
        Put(tokens, kD3DSIO_DCL, 0, {declaration, reg});
        return true;
    }
    if (word == "dcl")
    {
        // "dcl vPos.xy": a register declared without a usage.
        uint32_t reg = 0;
        if (operands.size() != 1 || !Destination(operands[0], 0, &reg))
            return fail("expected one register");
        Put(tokens, kD3DSIO_DCL, 0, {kD3D9ParamBit, reg});
        return true;
    }
    if (word == "def" || word == "defi" || word == "defb")
    {
        const bool boolean = word == "defb";
        uint32_t reg = 0;
        if (operands.size() != (boolean ? 2u : 5u) || !Destination(operands[0], 0, &reg))
            return fail(boolean ? "expected a register and true or false" : "expected a register and four values");
        // The register token comes first, then the constants as raw bits without the parameter
        // marker. defb has a single value, def and defi have four.
        std::vector<uint32_t> params = {reg};
        for (size_t i = 1; i < operands.size(); ++i)
        {
            uint32_t bits = 0;
            if (boolean)
            {
                if (operands[i] != "true" && operands[i] != "false")
                    return fail("expected true or false");
                bits = operands[i] == "true" ? 1 : 0;
            }
            else if (!(word == "def" ? FloatBits(operands[i], &bits) : IntegerBits(operands[i], &bits)))
                return fail("bad value \"" + operands[i] + "\"");
            params.push_back(bits);
        }
        Put(tokens, word == "def" ? kD3DSIO_DEF : boolean ? kD3DSIO_DEFB : kD3DSIO_DEFI, 0, params);
        return true;
    }
    // The suffix is removed before the table lookup, so "mul_sat" finds "mul" and only its
    // destination token carries the saturation.
    const bool saturate = word.size() > 4 && word.compare(word.size() - 4, 4, "_sat") == 0;
    if (saturate)
        word.resize(word.size() - 4);
    for (const Operation& op : kOperations)
    {
        if (word != op.name)
            continue;
        // The exact count is checked first, so the index alone tells destinations from sources in
        // the loop below.
        if (operands.size() != size_t(op.destinations + op.sources))
            return fail("expected " + std::to_string(op.destinations + op.sources) + " operand(s)");
        std::vector<uint32_t> params;
        for (size_t i = 0; i < operands.size(); ++i)
        {
            uint32_t token = 0;
            const bool ok = int(i) < op.destinations
                                ? Destination(operands[i], saturate ? kD3D9ResultSaturate : 0, &token)
                                : Source(operands[i], &token);
            if (!ok)
                return fail("bad operand \"" + operands[i] + "\"");
            params.push_back(token);
        }
        Put(tokens, op.opcode, op.controls, params);
        return true;
    }
    *what = "unknown instruction \"" + word + "\"";
    return false;
}
} // namespace ShaderModel3Text

// On success *tokens holds the complete program, from version token to end token, and *error is
// left alone. On failure *tokens is empty and *error starts with the given name. Earlier contents
// of *tokens are dropped either way.
bool AssembleShaderModel3(const std::string& name, const std::string& source, std::vector<uint32_t>* tokens,
                          std::string* error)
{
    tokens->clear();
    std::istringstream lines(source);
    std::string line;
    int number = 0;
    bool started = false;
    while (std::getline(lines, line))
    {
        // Blank and comment lines are counted too, so the number in a message matches the source
        // text, starting at 1.
        ++number;
        const size_t comment = line.find("//");
        if (comment != std::string::npos)
            line.resize(comment);
        line = ShaderModel3Text::Trim(line);
        if (line.empty())
            continue;
        std::string what;
        if (!ShaderModel3Text::AssembleLine(line, &started, *tokens, &what))
        {
            *error = name + "(" + std::to_string(number) + "): " + what;
            // Drops what earlier lines produced, so a caller never gets half a program.
            tokens->clear();
            return false;
        }
    }
    // Reached when the source has nothing but blank lines and comments; no token has been added by
    // then.
    if (!started)
    {
        *error = name + ": no profile";
        return false;
    }
    tokens->push_back(kD3D9EndToken);
    return true;
}

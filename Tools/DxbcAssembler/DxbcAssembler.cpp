/*
 * Assembles the text of a shader model 5 program into a DXBC container, one instruction a line.
 * AssembleDxbc strips comments and blanks and hands each line to AssembleLine, which fills a
 * Program with signature elements and instruction tokens. The Parse functions read text into
 * values, the Encode functions append operand tokens, and Emit puts a finished instruction behind
 * its header. The profile must come first, because later lines are checked against it. At the end
 * the two signatures and the tokens become three chunks, and the size and then the checksum are
 * written into the header.
 */
#include "Tools/DxbcAssembler/DxbcAssembler.h"

#include "Tools/DxbcAssembler/AssemblerText.h"
#include "Runtime/Core/Utilities/MD5.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace
{
// The operation's number in the low bits of an instruction token. AssembleLine ORs saturate, test,
// mode and dimension bits above it and Emit adds the length from bit 24, so these values have to
// stay below bit 11, the lowest flag in use.
enum : uint32_t
{
    kOpAdd = 0x00,
    kOpAnd = 0x01,
    kOpBreak = 0x02,
    kOpBreakC = 0x03,
    kOpDiscard = 0x0d,
    kOpDiv = 0x0e,
    kOpExp = 0x19,
    kOpFrc = 0x1a,
    kOpGe = 0x1d,
    kOpIf = 0x1f,
    kOpIGe = 0x21,
    kOpDp3 = 0x10,
    kOpDp4 = 0x11,
    kOpElse = 0x12,
    kOpEndIf = 0x15,
    kOpEndLoop = 0x16,
    kOpFtou = 0x1c,
    kOpIAdd = 0x1e,
    kOpIShl = 0x29,
    kOpLd = 0x2d,
    kOpLog = 0x2f,
    kOpLoop = 0x30,
    kOpLt = 0x31,
    kOpMad = 0x32,
    kOpMin = 0x33,
    kOpMax = 0x34,
    kOpMov = 0x36,
    kOpMovc = 0x37,
    kOpMul = 0x38,
    kOpNe = 0x39,
    kOpRet = 0x3e,
    kOpRsq = 0x44,
    kOpSample = 0x45,
    kOpSampleC = 0x46,
    kOpSampleCLz = 0x47,
    kOpSampleL = 0x48,
    kOpSqrt = 0x4b,
    kOpSinCos = 0x4d,
    kOpUtof = 0x56,
    kOpDclResource = 0x58,
    kOpDclConstantBuffer = 0x59,
    kOpDclSampler = 0x5a,
    kOpDclInput = 0x5f,
    kOpDclInputSgv = 0x60,
    kOpDclInputPs = 0x62,
    kOpDclInputPsSiv = 0x63,
    kOpDclOutput = 0x65,
    kOpDclOutputSiv = 0x67,
    kOpDclTemps = 0x68,
    kOpDclThreadGroup = 0x9b,
    kOpDclUavTyped = 0x9c,
    kOpDclUavRaw = 0x9d,
    kOpDclUavStructured = 0x9e,
    kOpDclResourceRaw = 0xa1,
    kOpDclResourceStructured = 0xa2,
    kOpStoreUavTyped = 0xa4,
    kOpLdRaw = 0xa5,
    kOpStoreRaw = 0xa6,
    kOpLdStructured = 0xa7,
    kOpStoreStructured = 0xa8,
    kOpImmAtomicAlloc = 0xb2,
};

enum : uint32_t
{
    kOperandTemp = 0,
    kOperandInput = 1,
    kOperandOutput = 2,
    kOperandImmediate32 = 4,
    kOperandSampler = 6,
    kOperandResource = 7,
    kOperandConstantBuffer = 8,
    kOperandNull = 13,
    kOperandRandomWrite = 30,
    kOperandThreadID = 32,
    kOperandThreadGroupID = 33,
    kOperandThreadIDInGroup = 34,
};

// One row of an input or output signature, read from an "input" or "output" line and written as 24
// bytes by SignatureChunk, where an offset takes the place of the name.
struct SignatureElement
{
    std::string name;
    uint32_t index;
    uint32_t systemValue;
    uint32_t componentType; // 1 uint, 2 int, 3 float
    uint32_t reg;
    uint8_t mask;
};

// What the lines read so far have built. The tokens are instructions only; AssembleDxbc puts the
// version and length words in front once the count is known.
struct Program
{
    uint32_t type = ~0u; // 0 pixel, 1 vertex, 5 compute
    std::vector<SignatureElement> inputs;
    std::vector<SignatureElement> outputs;
    std::vector<uint32_t> tokens;
};

using AssemblerText::SplitOperands;
using AssemblerText::Trim;

// Finds the place of a letter in "xyzw", so z gives 2. strchr also matches the string's
// terminating zero, so a zero character has to be refused separately. The index is written only on
// success.
bool ComponentIndex(char c, uint32_t* index)
{
    const char* const names = "xyzw";
    const char* at = std::strchr(names, c);
    if (c == 0 || at == nullptr)
        return false;
    *index = uint32_t(at - names);
    return true;
}

// Reads a write mask into one bit per component, x lowest: "xz" gives binary 0101. The letters
// must rise, so "zx" and "xx" fail, and so does empty text.
bool ParseMask(const std::string& text, uint8_t* mask)
{
    *mask = 0;
    uint32_t last = 0;
    for (size_t i = 0; i < text.size(); ++i)
    {
        uint32_t index = 0;
        if (!ComponentIndex(text[i], &index) || (i > 0 && index <= last))
            return false;
        *mask = uint8_t(*mask | (1u << index));
        last = index;
    }
    return !text.empty();
}

// Nine digits at most keep the value at or below 999999999, which fits 32 bits, so the conversion
// can not overflow. Signs, blanks and hex are refused by the digit test.
bool ParseUnsigned(const std::string& text, uint32_t* value)
{
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *value = uint32_t(std::strtoul(text.c_str(), nullptr, 10));
    return true;
}

// A register operand "v3.xy", "cb0[2].x" or "vThreadID.x": its type, its
// indices (none, one or two) and the text after the dot.
struct Register
{
    uint32_t type = 0;
    uint32_t indexCount = 0;
    uint32_t index[2] = {0, 0};
    std::string suffix;
};

bool ParseRegister(const std::string& text, Register* reg)
{
    const size_t dot = text.find('.');
    const std::string name = text.substr(0, dot);
    reg->suffix = dot == std::string::npos ? "" : text.substr(dot + 1);
    // Registers without an index.
    static const struct
    {
        const char* name;
        uint32_t type;
    } kBare[] = {{"vThreadID", kOperandThreadID},
                 {"vThreadGroupID", kOperandThreadGroupID},
                 {"vThreadIDInGroup", kOperandThreadIDInGroup}};
    // These names go first: they begin with v and would otherwise be taken for an input register
    // whose number does not parse.
    for (const auto& bare : kBare)
        if (name == bare.name)
        {
            reg->type = bare.type;
            reg->indexCount = 0;
            return true;
        }
    if (name.compare(0, 2, "cb") == 0)
    {
        // "cb<slot>[<element>]".
        const size_t open = name.find('[');
        // For "cb12[3]" open is 4, so the slot is the two characters from position 2 and the
        // element the one between the brackets.
        if (open == std::string::npos || name.back() != ']' ||
            !ParseUnsigned(name.substr(2, open - 2), &reg->index[0]) ||
            !ParseUnsigned(name.substr(open + 1, name.size() - open - 2), &reg->index[1]))
            return false;
        reg->type = kOperandConstantBuffer;
        reg->indexCount = 2;
        return true;
    }
    if (name.size() < 2)
        return false;
    switch (name[0])
    {
    case 'v':
        reg->type = kOperandInput;
        break;
    case 'o':
        reg->type = kOperandOutput;
        break;
    case 'r':
        reg->type = kOperandTemp;
        break;
    case 't':
        reg->type = kOperandResource;
        break;
    case 's':
        reg->type = kOperandSampler;
        break;
    case 'u':
        reg->type = kOperandRandomWrite;
        break;
    default:
        return false;
    }
    reg->indexCount = 1;
    return ParseUnsigned(name.substr(1), &reg->index[0]);
}

// Four components (`components` 2) or none (0), the selection mode and its
// bits, the type, then the register's immediate indices.
void PutRegister(const Register& reg, uint32_t components, uint32_t selection, uint32_t bits,
                 std::vector<uint32_t>* out)
{
    // The operand token: component code from bit 0, selection mode from 2 (0 mask, 1 swizzle, 2
    // one component), its bits from 4, type from 12 and index count from 20. "r1.xy" as a
    // destination is 2 | 3 << 4 | 1 << 20 = 0x00100032, followed by the index 1.
    out->push_back(components | (selection << 2) | (bits << 4) | (reg.type << 12) | (reg.indexCount << 20));
    for (uint32_t i = 0; i < reg.indexCount; ++i)
        out->push_back(reg.index[i]);
}

// Appends a register that is written or declared, with its mask in the token; no suffix means all
// four components. Constant buffers can only be read and are refused. Nothing is appended on
// failure.
bool EncodeDestination(const std::string& text, std::vector<uint32_t>* out)
{
    Register reg;
    uint8_t mask = 0xF;
    if (!ParseRegister(text, &reg) || (!reg.suffix.empty() && !ParseMask(reg.suffix, &mask)) ||
        reg.type == kOperandConstantBuffer)
        return false;
    PutRegister(reg, 2, 0, mask, out);
    return true;
}

// One literal value: a float when it has a point, an exponent or is
// "inf"/"nan", else a 32-bit integer (decimal, negative or 0x hex).
bool ParseLiteral(const std::string& value, uint32_t* bits)
{
    char* end = nullptr;
    // The notation chooses the bits: "1.0" is stored as the float 0x3F800000, "1" as the integer
    // 0x00000001. The hex test keeps "0x1e" from being read as a float for its e.
    if (value.find_first_of(".eEnN") != std::string::npos && value.compare(0, 2, "0x") != 0)
    {
        const float f = std::strtof(value.c_str(), &end);
        if (end == value.c_str() || *end != 0)
            return false;
        std::memcpy(bits, &f, 4);
        return true;
    }
    // The wide type lets a word be written signed or unsigned: -1 and 4294967295 both end as
    // 0xFFFFFFFF. Values outside both 32-bit ranges fail.
    const long long integer = std::strtoll(value.c_str(), &end, 0);
    if (end == value.c_str() || *end != 0 || integer < -2147483648ll || integer > 4294967295ll)
        return false;
    *bits = uint32_t(integer);
    return true;
}

// An immediate "l(a)" (one component) or "l(a, b, c, d)".
bool EncodeImmediate(const std::string& text, std::vector<uint32_t>* out)
{
    const std::vector<std::string> values = SplitOperands(text.substr(2, text.size() - 3));
    if (values.size() != 4 && values.size() != 1)
        return false;
    // Component code 1 stands for one value and 2 for four, and the values follow the token
    // directly: "l(16)" gives 0x00004001 and 16.
    out->push_back((values.size() == 4 ? 2u : 1u) | (kOperandImmediate32 << 12));
    for (const std::string& value : values)
    {
        uint32_t bits = 0;
        if (!ParseLiteral(value, &bits))
            return false;
        out->push_back(bits);
    }
    return true;
}

bool IsImmediate(const std::string& text)
{
    return text.compare(0, 2, "l(") == 0 && text.back() == ')';
}

bool EncodeSource(const std::string& written, std::vector<uint32_t>* out)
{
    if (IsImmediate(written))
        return EncodeImmediate(written, out);
    // A leading "-" negates, "|r0.x|" takes the absolute value: an extended
    // operand token of type 1 (a modifier) with 1 negate, 2 absolute, 3 both.
    std::string text = written;
    uint32_t modifier = 0;
    // The minus is taken off before the bars, so "-|r0.x|" gives modifier 3, while "|-r0.x|" keeps
    // its minus and fails in ParseRegister.
    if (!text.empty() && text[0] == '-')
    {
        modifier |= 1;
        text = text.substr(1);
    }
    if (text.size() > 2 && text.front() == '|' && text.back() == '|')
    {
        modifier |= 2;
        text = text.substr(1, text.size() - 2);
    }
    Register reg;
    if (!ParseRegister(text, &reg) || reg.suffix.size() > 4)
        return false;
    // A swizzle has four selectors of two bits, x first. A short suffix repeats its last letter:
    // ".x" reads xxxx (0x00), ".xy" reads xyyy (0x54), and no suffix reads xyzw (0xE4).
    std::string suffix = reg.suffix.empty() ? "xyzw" : reg.suffix;
    uint32_t swizzle = 0;
    for (size_t i = 0; i < 4; ++i)
    {
        uint32_t component = 0;
        if (!ComponentIndex(suffix[i < suffix.size() ? i : suffix.size() - 1], &component))
            return false;
        swizzle |= component << (2 * i);
    }
    const size_t at = out->size();
    PutRegister(reg, 2, 1, swizzle, out);
    // Bit 31 announces the extended token, which must stand between the operand token and its
    // index, so it is inserted rather than appended. "-r2.x" becomes 0x80100006, 0x00000041 and 2.
    if (modifier != 0)
    {
        (*out)[at] |= 1u << 31;
        out->insert(out->begin() + std::ptrdiff_t(at + 1), 1u | (modifier << 6));
    }
    return true;
}

// One component of a register, "v1.x": selected, not swizzled; or a
// one-value immediate "l(16)".
bool EncodeScalarSource(const std::string& text, std::vector<uint32_t>* out)
{
    if (IsImmediate(text))
    {
        const size_t before = out->size();
        if (!EncodeImmediate(text, out) || out->size() != before + 2)
            return false;
        return true;
    }
    // Exactly one letter is required, and a minus or bars are not understood here. "r0.y" gives
    // 0x0010001A, selection mode 2 with component 1 from bit 4, and the index 0.
    Register reg;
    uint32_t component = 0;
    if (!ParseRegister(text, &reg) || reg.suffix.size() != 1 || !ComponentIndex(reg.suffix[0], &component) ||
        reg.type == kOperandSampler || reg.type == kOperandResource || reg.type == kOperandRandomWrite)
        return false;
    PutRegister(reg, 2, 2, component, out);
    return true;
}

// Reads the word after the register in the _siv and _sgv declarations. The numbers must agree with
// those AssembleLine gives SV_Position and SV_VertexID in the signature.
bool SystemValueName(const std::string& text, uint32_t* value)
{
    if (text == "position")
        *value = 1;
    else if (text == "vertex_id")
        *value = 6;
    else
        return false;
    return true;
}

bool InterpolationMode(const std::string& text, uint32_t* mode)
{
    // The place in the table is the mode's number. Slot 0 is only a filler and the search starts
    // at 1, so an empty word can not match.
    static const char* const kModes[] = {"", "constant", "linear", "linear_centroid", "linear_noperspective"};
    for (uint32_t i = 1; i < 5; ++i)
        if (text == kModes[i])
        {
            *mode = i;
            return true;
        }
    return false;
}

// "t0", "s0" or "u0" as declarations and samplers name them: no components.
bool EncodeBareRegister(const std::string& text, uint32_t wantedType, std::vector<uint32_t>* out)
{
    Register reg;
    if (!ParseRegister(text, &reg) || reg.type != wantedType || !reg.suffix.empty())
        return false;
    PutRegister(reg, 0, 0, 0, out);
    return true;
}

// Appends a whole instruction. AssembleLine calls it only after the line's operands have been
// read, so a failed line adds no tokens.
void Emit(Program& program, uint32_t opcode, const std::vector<uint32_t>& operands)
{
    // The length from bit 24 counts the instruction token itself, hence the + 1. "ret" alone is
    // 0x0100003E, and "dcl_temps 2" is 0x02000068 followed by 2.
    program.tokens.push_back(opcode | (uint32_t(operands.size() + 1) << 24));
    program.tokens.insert(program.tokens.end(), operands.begin(), operands.end());
}

// One line; false with what is wrong.
bool AssembleLine(Program& program, const std::string& line, std::string* what)
{
    std::string word = line;
    std::string rest;
    const size_t space = line.find_first_of(" \t");
    if (space != std::string::npos)
    {
        word = line.substr(0, space);
        rest = Trim(line.substr(space));
    }
    // Until the profile is known nothing else is accepted. The numbers are the program types of
    // the version token, and dcl_thread_group and the discards test them later. A second profile
    // line gets past this branch and ends as an unknown instruction.
    if (program.type == ~0u)
    {
        if (word == "vs_5_0" && rest.empty())
            program.type = 1;
        else if (word == "ps_5_0" && rest.empty())
            program.type = 0;
        else if (word == "cs_5_0" && rest.empty())
            program.type = 5;
        else
        {
            *what = "expected the profile vs_5_0, ps_5_0 or cs_5_0, got \"" + line + "\"";
            return false;
        }
        return true;
    }
    // Signature rows are separated by blanks, not commas: "input TEXCOORD 0 v1 xy float" gives
    // semantic, index, register, mask and type. They add no tokens; the register's dcl line is
    // separate.
    if (word == "input" || word == "output")
    {
        std::istringstream fields(rest);
        // An optional component type follows the mask: float (the
        // default), int or uint.
        std::string name, index, reg, mask, kind, extra;
        fields >> name >> index >> reg >> mask >> kind >> extra;
        SignatureElement element;
        Register parsed;
        // An unknown type becomes 0 and is refused by the test below, as is any word after the
        // type. Fields missing from the line stay empty and fail in their parsers.
        element.componentType = kind.empty() || kind == "float" ? 3u : kind == "int" ? 2u : kind == "uint" ? 1u : 0u;
        if (name.empty() || !ParseUnsigned(index, &element.index) || !ParseRegister(reg, &parsed) ||
            !parsed.suffix.empty() || parsed.indexCount != 1 ||
            parsed.type != (word == "input" ? kOperandInput : kOperandOutput) || !ParseMask(mask, &element.mask) ||
            element.componentType == 0 || !extra.empty())
        {
            *what = "bad signature element \"" + rest + "\"";
            return false;
        }
        element.reg = parsed.index[0];
        element.name = name;
        element.systemValue = name == "SV_Position" ? 1u : name == "SV_VertexID" ? 6u : name == "SV_Target" ? 64u : 0u;
        (word == "input" ? program.inputs : program.outputs).push_back(element);
        return true;
    }

    // Both lists belong to this line alone. The tokens collect in the order the Encode calls run,
    // which is the order of the operands, because && goes from left to right and stops at the
    // first failure.
    std::vector<std::string> operands = SplitOperands(rest);
    std::vector<uint32_t> tokens;
    auto fail = [&](const std::string& why)
    {
        *what = why + " in \"" + line + "\"";
        return false;
    };
    if (word == "ret")
    {
        if (!operands.empty())
            return fail("ret takes no operands");
        Emit(program, kOpRet, tokens);
        return true;
    }
    if (word == "dcl_temps")
    {
        uint32_t count = 0;
        if (operands.size() != 1 || !ParseUnsigned(operands[0], &count))
            return fail("expected a register count");
        Emit(program, kOpDclTemps, {count});
        return true;
    }
    if (word == "dcl_input" || word == "dcl_output")
    {
        if (operands.size() != 1 || !EncodeDestination(operands[0], &tokens))
            return fail("expected one register");
        Emit(program, word == "dcl_input" ? kOpDclInput : kOpDclOutput, tokens);
        return true;
    }
    if (word == "dcl_output_siv" || word == "dcl_input_sgv")
    {
        uint32_t value = 0;
        if (operands.size() != 2 || !EncodeDestination(operands[0], &tokens) || !SystemValueName(operands[1], &value))
            return fail("expected a register and a system value");
        // The system value follows the register as a plain number: "dcl_output_siv o0.xyzw,
        // position" is 0x04000067, 0x001020F2, 0 and 1.
        tokens.push_back(value);
        Emit(program, word == "dcl_output_siv" ? kOpDclOutputSiv : kOpDclInputSgv, tokens);
        return true;
    }
    if (word == "dcl_constantbuffer")
    {
        // "dcl_constantbuffer cb0[4]": slot 0 of four vectors, read at
        // immediate indices.
        Register reg;
        // ParseRegister has read the number in brackets as an element index, but in a declaration
        // it is the size in vectors, here from 1 to 4096.
        if (operands.size() != 1 || !ParseRegister(operands[0], &reg) || reg.type != kOperandConstantBuffer ||
            !reg.suffix.empty() || reg.index[1] == 0 || reg.index[1] > 4096)
            return fail("expected a constant buffer and its size");
        // The same form a full xyzw read has, with 0xE4 as the identity swizzle: "cb0[4]" gives
        // 0x00208E46, 0 and 4.
        PutRegister(reg, 2, 1, 0xE4, &tokens);
        Emit(program, kOpDclConstantBuffer, tokens);
        return true;
    }
    if (word == "dcl_resource_structured" || word == "dcl_uav_structured")
    {
        // "dcl_resource_structured t0, 48": the register and its stride;
        // "dcl_uav_structured u0, 4, counter" a view with a hidden counter
        // (append and counter buffers).
        const bool uav = word == "dcl_uav_structured";
        const bool counter = uav && operands.size() == 3 && operands[2] == "counter";
        uint32_t stride = 0;
        // Only a uav line ending in the word counter may have three operands; a resource line with
        // that word fails on the count. The stride is in bytes.
        if (operands.size() != (counter ? 3u : 2u) ||
            !EncodeBareRegister(operands[0], uav ? kOperandRandomWrite : kOperandResource, &tokens) ||
            !ParseUnsigned(operands[1], &stride) || stride == 0 || stride % 4 != 0 || stride > 2048)
            return fail("expected a register and a stride of a multiple of 4 up to 2048");
        // "dcl_uav_structured u0, 4, counter" becomes 0x0480009E, 0x0011E000, 0 and 4.
        tokens.push_back(stride);
        // Bit 23 declares the counter.
        Emit(program, uav ? kOpDclUavStructured | ((counter ? 1u : 0u) << 23) : kOpDclResourceStructured, tokens);
        return true;
    }
    if (word == "dcl_resource_raw" || word == "dcl_uav_raw")
    {
        // "dcl_resource_raw t0", "dcl_uav_raw u0": byte-address buffers.
        const bool uav = word == "dcl_uav_raw";
        if (operands.size() != 1 ||
            !EncodeBareRegister(operands[0], uav ? kOperandRandomWrite : kOperandResource, &tokens))
            return fail("expected a resource or random-write register");
        Emit(program, uav ? kOpDclUavRaw : kOpDclResourceRaw, tokens);
        return true;
    }
    if (word == "ld_raw")
    {
        // ld_raw dest, byte offset (one component), resource or random-write
        // view (swizzled).
        if (operands.size() != 3 || !EncodeDestination(operands[0], &tokens) ||
            !EncodeScalarSource(operands[1], &tokens))
            return fail("expected a destination, a byte offset and a resource");
        // EncodeSource takes other registers too, so the first letter is tested before it is
        // called. That also keeps out a minus, bars and immediates. The empty test has to come
        // before the letter is read.
        if (operands[2].empty() || (operands[2][0] != 't' && operands[2][0] != 'u') ||
            !EncodeSource(operands[2], &tokens))
            return fail("bad resource operand \"" + operands[2] + "\"");
        Emit(program, kOpLdRaw, tokens);
        return true;
    }
    if (word == "store_raw")
    {
        // store_raw u (masked), byte offset (one component), value.
        if (operands.size() != 3 || operands[0].empty() || operands[0][0] != 'u' ||
            !EncodeDestination(operands[0], &tokens) || !EncodeScalarSource(operands[1], &tokens) ||
            !EncodeSource(operands[2], &tokens))
            return fail("expected a random-write view, a byte offset and a value");
        Emit(program, kOpStoreRaw, tokens);
        return true;
    }
    if (word == "imm_atomic_alloc")
    {
        // imm_atomic_alloc dest (one component), u: the counter before its
        // increment.
        uint8_t mask = 0;
        // EncodeDestination accepts several components, so the mask is parsed a second time: mask
        // & (mask - 1) clears the lowest set bit and leaves zero only for a single one. "xy" is 3
        // & 2 = 2 and fails. The search for the dot refuses a bare register, which would mean all
        // four.
        if (operands.size() != 2 || !EncodeDestination(operands[0], &tokens) ||
            operands[0].find('.') == std::string::npos ||
            !ParseMask(operands[0].substr(operands[0].find('.') + 1), &mask) || (mask & (mask - 1)) != 0 ||
            !EncodeBareRegister(operands[1], kOperandRandomWrite, &tokens))
            return fail("expected one component of a destination and a random-write view");
        Emit(program, kOpImmAtomicAlloc, tokens);
        return true;
    }
    if (word == "dcl_uav_typed_texture2d")
    {
        // "dcl_uav_typed_texture2d u0, float": four float components.
        if (operands.size() != 2 || operands[1] != "float" ||
            !EncodeBareRegister(operands[0], kOperandRandomWrite, &tokens))
            return fail("expected a random-write view and the type float");
        // One hex digit for each component, and 5 means float. The 3 from bit 11 is the dimension
        // that dcl_resource_texture2d uses too.
        tokens.push_back(0x5555);
        Emit(program, kOpDclUavTyped | (3u << 11), tokens);
        return true;
    }
    if (word == "store_uav_typed")
    {
        // store_uav_typed u (masked), address (swizzled), value.
        if (operands.size() != 3 || operands[0].empty() || operands[0][0] != 'u' ||
            !EncodeDestination(operands[0], &tokens) || !EncodeSource(operands[1], &tokens) ||
            !EncodeSource(operands[2], &tokens))
            return fail("expected a random-write view, an address and a value");
        Emit(program, kOpStoreUavTyped, tokens);
        return true;
    }
    if (word == "dcl_thread_group")
    {
        uint32_t size[3] = {0, 0, 0};
        // Only a compute program has a thread group. Each size must be from 1 to 1024;
        // "dcl_thread_group 8, 8, 1" becomes 0x0400009B, 8, 8 and 1.
        if (program.type != 5 || operands.size() != 3)
            return fail("expected the three sizes of a compute program's group");
        for (int i = 0; i < 3; ++i)
            if (!ParseUnsigned(operands[size_t(i)], &size[i]) || size[i] == 0 || size[i] > 1024)
                return fail("expected the three sizes of a compute program's group");
        Emit(program, kOpDclThreadGroup, {size[0], size[1], size[2]});
        return true;
    }
    if (word == "ld_structured")
    {
        // ld_structured dest, element (one component), byte offset (one
        // component), resource (swizzled).
        if (operands.size() != 4 || !EncodeDestination(operands[0], &tokens) ||
            !EncodeScalarSource(operands[1], &tokens) || !EncodeScalarSource(operands[2], &tokens))
            return fail("expected a destination, an element, a byte offset and a resource");
        if (operands[3].empty() || operands[3][0] != 't' || !EncodeSource(operands[3], &tokens))
            return fail("bad resource operand \"" + operands[3] + "\"");
        Emit(program, kOpLdStructured, tokens);
        return true;
    }
    if (word == "if_nz" || word == "if_z" || word == "breakc_nz" || word == "breakc_z")
    {
        // if_nz / if_z of one component: the block runs when it is not zero
        // (zero); else and endif close it. breakc_nz / breakc_z leave the
        // loop on the same test.
        if (operands.size() != 1 || !EncodeScalarSource(operands[0], &tokens))
            return fail("expected one component");
        const bool nonZero = word == "if_nz" || word == "breakc_nz";
        // The first letter tells if from breakc, the two families in this branch. Bit 18 is set
        // for the _nz forms: "if_nz r0.x" starts with 0x0304001F, "if_z r0.x" with 0x0300001F.
        Emit(program, (word[0] == 'i' ? kOpIf : kOpBreakC) | ((nonZero ? 1u : 0u) << 18), tokens);
        return true;
    }
    if (word == "else" || word == "endif" || word == "loop" || word == "endloop" || word == "break")
    {
        if (!operands.empty())
            return fail(word + " takes no operands");
        const uint32_t opcode = word == "else"    ? kOpElse
                                : word == "endif" ? kOpEndIf
                                : word == "loop"  ? kOpLoop
                                : word == "break" ? kOpBreak
                                                  : kOpEndLoop;
        Emit(program, opcode, tokens);
        return true;
    }
    if (word == "sincos")
    {
        // sincos sine, cosine, angle: either destination may be "null".
        if (operands.size() != 3)
            return fail("expected a sine, a cosine and an angle");
        for (int d = 0; d < 2; ++d)
        {
            // A null destination still takes its place with one token, 0x0000D000, so that the
            // cosine stays second and the angle third.
            if (operands[d] == "null")
                tokens.push_back(kOperandNull << 12); // no components, no index
            else if (!EncodeDestination(operands[d], &tokens))
                return fail("bad destination \"" + operands[d] + "\"");
        }
        if (!EncodeSource(operands[2], &tokens))
            return fail("bad source operand \"" + operands[2] + "\"");
        Emit(program, kOpSinCos, tokens);
        return true;
    }
    if (word == "discard_nz" || word == "discard_z")
    {
        // discard_nz / discard_z of one component: the pixel goes when it
        // is not zero (zero).
        if (program.type != 0 || operands.size() != 1 || !EncodeScalarSource(operands[0], &tokens))
            return fail("expected one component of a pixel program");
        // Bit 18 tests for a value that is not zero.
        Emit(program, kOpDiscard | ((word == "discard_nz" ? 1u : 0u) << 18), tokens);
        return true;
    }
    if (word == "store_structured")
    {
        // store_structured u (masked), element, byte offset, value.
        if (operands.size() != 4 || operands[0].empty() || operands[0][0] != 'u' ||
            !EncodeDestination(operands[0], &tokens))
            return fail("expected a random-write view, an element, a byte offset and a value");
        // The element and the byte offset are one component each, the value a full source.
        // "store_structured u0.x, r0.x, l(0), r1.x" has four operands of two tokens and starts
        // with 0x090000A8.
        if (!EncodeScalarSource(operands[1], &tokens) || !EncodeScalarSource(operands[2], &tokens) ||
            !EncodeSource(operands[3], &tokens))
            return fail("expected a random-write view, an element, a byte offset and a value");
        Emit(program, kOpStoreStructured, tokens);
        return true;
    }
    if (word == "dcl_input_ps" || word == "dcl_input_ps_siv")
    {
        // The interpolation mode leads: "dcl_input_ps linear v1.xyzw".
        const size_t gap = rest.find_first_of(" \t");
        uint32_t mode = 0;
        if (gap == std::string::npos || !InterpolationMode(rest.substr(0, gap), &mode))
            return fail("expected an interpolation mode");
        // The blank after the mode is no comma, so the first split left "linear v1.xyzw" as one
        // operand. The text behind the mode is split again.
        operands = SplitOperands(Trim(rest.substr(gap)));
        const bool siv = word == "dcl_input_ps_siv";
        if (operands.size() != (siv ? 2u : 1u) || !EncodeDestination(operands[0], &tokens))
            return fail("expected a register");
        if (siv)
        {
            uint32_t value = 0;
            if (!SystemValueName(operands[1], &value))
                return fail("unknown system value");
            tokens.push_back(value);
        }
        // The mode goes in from bit 11: "dcl_input_ps linear v1.xy" is 0x62 | 2 << 11 with length
        // 3, so 0x03001062.
        Emit(program, (siv ? kOpDclInputPsSiv : kOpDclInputPs) | (mode << 11), tokens);
        return true;
    }
    if (word == "dcl_sampler")
    {
        // "dcl_sampler s0" or "dcl_sampler s0, mode_comparison".
        const bool comparison = operands.size() == 2 && operands[1] == "mode_comparison";
        if ((operands.size() != 1 && !comparison) || !EncodeBareRegister(operands[0], kOperandSampler, &tokens))
            return fail("expected a sampler register");
        // Sampler mode 1 compares.
        Emit(program, kOpDclSampler | ((comparison ? 1u : 0u) << 11), tokens);
        return true;
    }
    if (word == "dcl_resource_texture2d" || word == "dcl_resource_texture2darray" || word == "dcl_resource_texturecube")
    {
        if (operands.size() != 1 || !EncodeBareRegister(operands[0], kOperandResource, &tokens))
            return fail("expected a resource register");
        // Four float components returned.
        tokens.push_back(0x5555);
        // Resource dimensions 3 (2D), 6 (cube) and 8 (2D array).
        const uint32_t dimension = word == "dcl_resource_texture2d" ? 3u : word == "dcl_resource_texturecube" ? 6u : 8u;
        // A cube texture gives 0x58 | 6 << 11 with length 4, so 0x04003058.
        Emit(program, kOpDclResource | (dimension << 11), tokens);
        return true;
    }
    if (word == "dcl_resource_buffer")
    {
        // "dcl_resource_buffer t0, float": a typed buffer of four float
        // components (resource dimension 1).
        if (operands.size() != 2 || operands[1] != "float" ||
            !EncodeBareRegister(operands[0], kOperandResource, &tokens))
            return fail("expected a resource register and the type float");
        tokens.push_back(0x5555);
        Emit(program, kOpDclResource | (1u << 11), tokens);
        return true;
    }
    if (word == "ld")
    {
        // ld dest, address (swizzled; x is a buffer's element), resource
        // (swizzled).
        if (operands.size() != 3 || !EncodeDestination(operands[0], &tokens) || !EncodeSource(operands[1], &tokens))
            return fail("expected a destination, an address and a resource");
        if (operands[2].empty() || operands[2][0] != 't' || !EncodeSource(operands[2], &tokens))
            return fail("bad resource operand \"" + operands[2] + "\"");
        Emit(program, kOpLd, tokens);
        return true;
    }
    if (word == "sample")
    {
        // sample dest, address, resource (swizzled), sampler.
        if (operands.size() != 4 || !EncodeDestination(operands[0], &tokens) || !EncodeSource(operands[1], &tokens))
            return fail("expected a destination, an address, a resource and a sampler");
        if (operands[2].empty() || operands[2][0] != 't' || !EncodeSource(operands[2], &tokens))
            return fail("bad resource operand \"" + operands[2] + "\"");
        if (!EncodeBareRegister(operands[3], kOperandSampler, &tokens))
            return fail("bad sampler operand \"" + operands[3] + "\"");
        // Four registers of two tokens each and the header make 9, so a plain sample starts with
        // 0x09000045. A minus on the address adds one more for its extended token.
        Emit(program, kOpSample, tokens);
        return true;
    }
    if (word == "sample_l")
    {
        // sample_l dest, address, resource (swizzled), sampler, level (one
        // component).
        if (operands.size() != 5 || !EncodeDestination(operands[0], &tokens) || !EncodeSource(operands[1], &tokens))
            return fail("expected a destination, an address, a resource, a sampler and a level");
        if (operands[2].empty() || operands[2][0] != 't' || !EncodeSource(operands[2], &tokens))
            return fail("bad resource operand \"" + operands[2] + "\"");
        if (!EncodeBareRegister(operands[3], kOperandSampler, &tokens))
            return fail("bad sampler operand \"" + operands[3] + "\"");
        if (!EncodeScalarSource(operands[4], &tokens))
            return fail("bad level operand \"" + operands[4] + "\"");
        Emit(program, kOpSampleL, tokens);
        return true;
    }
    if (word == "sample_c_lz" || word == "sample_c")
    {
        // sample_c_lz dest, address, resource (swizzled), sampler, reference
        // (one component): level 0 compared with the reference; sample_c
        // the same at the level the address's derivatives choose.
        if (operands.size() != 5 || !EncodeDestination(operands[0], &tokens) || !EncodeSource(operands[1], &tokens))
            return fail("expected a destination, an address, a resource, a sampler and a reference");
        if (operands[2].empty() || operands[2][0] != 't' || !EncodeSource(operands[2], &tokens))
            return fail("bad resource operand \"" + operands[2] + "\"");
        if (!EncodeBareRegister(operands[3], kOperandSampler, &tokens))
            return fail("bad sampler operand \"" + operands[3] + "\"");
        if (!EncodeScalarSource(operands[4], &tokens))
            return fail("bad reference operand \"" + operands[4] + "\"");
        Emit(program, word == "sample_c" ? kOpSampleC : kOpSampleCLz, tokens);
        return true;
    }
    // The operations that need nothing but one destination and a number of full sources. A new one
    // of that shape needs only its opcode and a table row.
    struct Arithmetic
    {
        const char* name;
        uint32_t opcode;
        size_t sources;
    };
    static const Arithmetic kArithmetic[] = {
        {"mov", kOpMov, 1},   {"add", kOpAdd, 2}, {"mul", kOpMul, 2},   {"mad", kOpMad, 3},   {"dp3", kOpDp3, 2},
        {"dp4", kOpDp4, 2},   {"rsq", kOpRsq, 1}, {"utof", kOpUtof, 1}, {"ftou", kOpFtou, 1}, {"iadd", kOpIAdd, 2},
        {"ishl", kOpIShl, 2}, {"max", kOpMax, 2}, {"ne", kOpNe, 2},     {"movc", kOpMovc, 3}, {"sqrt", kOpSqrt, 1},
        {"lt", kOpLt, 2},     {"div", kOpDiv, 2}, {"min", kOpMin, 2},   {"ge", kOpGe, 2},     {"exp", kOpExp, 1},
        {"log", kOpLog, 1},   {"and", kOpAnd, 2}, {"frc", kOpFrc, 1},   {"ige", kOpIGe, 2}};
    // "_sat" after an arithmetic operation clamps its result to 0..1
    // (bit 13 of the operation token).
    const bool saturate = word.size() > 4 && word.compare(word.size() - 4, 4, "_sat") == 0;
    // The suffix is cut off before the lookup, so it works for table rows only: "sample_sat" has
    // already missed the branch of "sample" and ends below as unknown.
    if (saturate)
        word.resize(word.size() - 4);
    for (const Arithmetic& op : kArithmetic)
    {
        if (word != op.name)
            continue;
        // The destination is counted as well, so mad wants four operands. The count is tested
        // before operands[0] is used, which does not exist when the line has no operands.
        if (operands.size() != op.sources + 1 || !EncodeDestination(operands[0], &tokens))
            return fail("expected a destination and " + std::to_string(op.sources) + " source(s)");
        for (size_t i = 1; i < operands.size(); ++i)
            if (!EncodeSource(operands[i], &tokens))
                return fail("bad source operand \"" + operands[i] + "\"");
        // "mov_sat r0, r1" is 0x36 | 1 << 13 with length 5, so 0x05002036.
        Emit(program, op.opcode | (saturate ? 1u << 13 : 0u), tokens);
        return true;
    }
    *what = "unknown instruction \"" + word + (saturate ? "_sat" : "") + "\"";
    return false;
}

// Appends the value lowest byte first, whatever the machine's byte order: 0x12345678 is written as
// 78 56 34 12.
void Put32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// Lays out one signature: the element count, the offset 8 where the rows begin, the rows and then
// the names. Without elements the chunk is just the two leading words.
std::vector<uint8_t> SignatureChunk(const std::vector<SignatureElement>& elements, bool output)
{
    std::vector<uint8_t> data;
    Put32(data, uint32_t(elements.size()));
    Put32(data, 8);
    // Offsets count from the start of the chunk's data, behind its tag and size. With two rows the
    // names begin at 8 + 48 = 56; if the first is "POSITION", nine bytes with its zero, the second
    // begins at 65.
    uint32_t nameOffset = 8 + 24 * uint32_t(elements.size());
    std::string names;
    for (const SignatureElement& element : elements)
    {
        Put32(data, nameOffset + uint32_t(names.size()));
        names += element.name;
        names += '\0';
        Put32(data, element.index);
        Put32(data, element.systemValue);
        Put32(data, element.componentType);
        Put32(data, element.reg);
        data.push_back(element.mask);
        // Inputs: the components read; outputs: those never written.
        data.push_back(output ? 0 : element.mask);
        // Five words and two masks make 22 bytes; these two zeros bring the row to 24, the size
        // nameOffset counts on.
        data.push_back(0);
        data.push_back(0);
    }
    data.insert(data.end(), names.begin(), names.end());
    // Filling up to whole words keeps the next chunk's offset a multiple of 4.
    while (data.size() % 4 != 0)
        data.push_back(0xAB);
    return data;
}
} // namespace

// Hashes the container with MD5's block function but a final padding of its own, which is why the
// last blocks are built by hand and the state is copied out without MD5's usual finish. The size
// must be at least 20, or the subtraction wraps.
void ComputeDxbcChecksum(const uint8_t* container, size_t size, uint32_t checksum[4])
{
    // The first 20 bytes are the "DXBC" tag and the checksum itself, which can not take part in
    // its own value.
    const uint8_t* data = container + 20;
    const size_t length = size - 20;
    // The length goes in twice, in two forms: for 100 bytes bits is 800 and bitsB is 800 >> 2 | 1
    // = 201.
    const uint32_t bits = uint32_t(length * 8);
    const uint32_t bitsB = (bits >> 2) | 1;
    const size_t full = length - length % 64;
    const size_t left = length % 64;
    MD5Context context;
    MD5Init(&context);
    MD5Update(&context, data, full);
    uint8_t last[128];
    std::memset(last, 0, sizeof(last));
    size_t blocks = 1;
    // One block has room for the bit count, the rest of the data, the 0x80 mark and the closing
    // word while 4 + left + 1 is at most 60, so for a rest of up to 55 bytes.
    if (left < 56)
    {
        std::memcpy(last, &bits, 4);
        std::memcpy(last + 4, data + full, left);
        last[4 + left] = 0x80;
        std::memcpy(last + 60, &bitsB, 4);
    }
    else
    {
        // A longer rest fills the first block with its mark, and the two length words go to both
        // ends of a second: 124 bytes leave a rest of 60, so two blocks.
        std::memcpy(last, data + full, left);
        last[left] = 0x80;
        std::memcpy(last + 64, &bits, 4);
        std::memcpy(last + 124, &bitsB, 4);
        blocks = 2;
    }
    MD5Update(&context, last, 64 * blocks);
    std::memcpy(checksum, context.state, 16);
}

bool AssembleDxbc(const std::string& name, const std::string& source, std::vector<uint8_t>* container,
                  std::string* error)
{
    // Stops at the first bad line, with the name, the line number and the reason in the error. The
    // container is changed only after the whole text has been read.
    Program program;
    std::istringstream lines(source);
    std::string line;
    int number = 0;
    while (std::getline(lines, line))
    {
        // Blank and comment lines are counted too, so the number in a message is the line in the
        // source.
        ++number;
        const size_t comment = line.find("//");
        if (comment != std::string::npos)
            line.resize(comment);
        line = Trim(line);
        if (line.empty())
            continue;
        std::string what;
        if (!AssembleLine(program, line, &what))
        {
            *error = name + "(" + std::to_string(number) + "): " + what;
            return false;
        }
    }
    if (program.type == ~0u)
    {
        *error = name + ": no profile";
        return false;
    }
    // The version token, then the length in tokens.
    std::vector<uint32_t> shader;
    // The program type from bit 16 and model 5.0 in the low byte: 0x00010050 for vs_5_0.
    shader.push_back((program.type << 16) | 0x50);
    // The length counts this word and the version word too, so three instruction tokens give 5.
    shader.push_back(uint32_t(program.tokens.size() + 2));
    shader.insert(shader.end(), program.tokens.begin(), program.tokens.end());
    std::vector<uint8_t> shaderBytes(shader.size() * 4);
    // Copies the words in the machine's own byte order, which agrees with that of Put32 on a
    // little-endian machine.
    std::memcpy(shaderBytes.data(), shader.data(), shaderBytes.size());

    const std::vector<uint8_t> chunks[3] = {SignatureChunk(program.inputs, false),
                                            SignatureChunk(program.outputs, true), shaderBytes};
    const char* const tags[3] = {"ISGN", "OSGN", "SHEX"};
    std::vector<uint8_t>& out = *container;
    out.assign(20, 0);
    std::memcpy(out.data(), "DXBC", 4);
    Put32(out, 1);
    const size_t sizeAt = out.size();
    Put32(out, 0);
    Put32(out, 3);
    // Offsets count from the container's first byte. 32 bytes are written by now and the table of
    // three takes 12 more, so the first chunk begins at 44.
    uint32_t offset = uint32_t(out.size() + 3 * 4);
    for (const std::vector<uint8_t>& chunk : chunks)
    {
        Put32(out, offset);
        offset += 8 + uint32_t(chunk.size());
    }
    for (int i = 0; i < 3; ++i)
    {
        out.insert(out.end(), tags[i], tags[i] + 4);
        Put32(out, uint32_t(chunks[i].size()));
        out.insert(out.end(), chunks[i].begin(), chunks[i].end());
    }
    const uint32_t total = uint32_t(out.size());
    std::memcpy(out.data() + sizeAt, &total, 4);
    uint32_t checksum[4];
    // The size lies in the hashed part, so it has to be in place before this call. The checksum
    // goes in last, into bytes 4 to 19, which the hash leaves out.
    ComputeDxbcChecksum(out.data(), out.size(), checksum);
    std::memcpy(out.data() + 4, checksum, 16);
    return true;
}

/*
 * Assembles a small text language for vertex and pixel shaders into a DXBC container. AssembleDxbc
 * feeds the source line by line to AssembleLine, which collects signature elements and instruction
 * tokens in a Program. The Encode functions turn one operand each into tokens, and Emit puts the
 * opcode and length in front of them. At the end the two signatures and the token stream become
 * three chunks behind a header with their offsets. The checksum comes last, since it covers
 * everything after itself, the total size included.
 */
#include "Tools/GameBuilder/DxbcAssembler.h"

#include "Runtime/Core/Utilities/MD5.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace
{
// Opcode numbers, the low bits of an instruction's first token. Settings of a declaration are
// added from bit 11 up and the length from bit 24 up.
enum : uint32_t
{
    kOpAdd = 0x00,
    kOpMad = 0x32,
    kOpMov = 0x36,
    kOpMul = 0x38,
    kOpRet = 0x3e,
    kOpSample = 0x45,
    kOpSampleCLz = 0x47,
    kOpDclResource = 0x58,
    kOpDclSampler = 0x5a,
    kOpDclInput = 0x5f,
    kOpDclInputPs = 0x62,
    kOpDclInputPsSiv = 0x63,
    kOpDclOutput = 0x65,
    kOpDclOutputSiv = 0x67,
    kOpDclTemps = 0x68,
};

// Operand kinds, placed from bit 12 up in an operand token.
enum : uint32_t
{
    kOperandTemp = 0,
    kOperandInput = 1,
    kOperandOutput = 2,
    kOperandImmediate32 = 4,
    kOperandSampler = 6,
    kOperandResource = 7,
};

struct SignatureElement
{
    std::string name;
    uint32_t index;
    // 1 for SV_Position, 64 for SV_Target and 0 for other names.
    uint32_t systemValue;
    uint32_t reg;
    // One bit per component, x lowest: xyw is 1 + 2 + 8 = 11.
    uint8_t mask;
};

struct Program
{
    // Stays ~0u until the profile line has been read, which is how the code below tells that none
    // has come yet.
    uint32_t type = ~0u; // 0 pixel, 1 vertex
    std::vector<SignatureElement> inputs;
    std::vector<SignatureElement> outputs;
    // Instructions only; the version and length tokens are put in front when the chunk is built.
    std::vector<uint32_t> tokens;
};

// Also strips a carriage return, so sources with Windows line ends assemble the same. Text of
// blanks alone gives an empty string.
std::string Trim(const std::string& text)
{
    const size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos)
        return "";
    const size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

// Splits at commas outside parentheses, so "r0.xy, l(0, 0, 0, 1)" gives two operands and the
// literal stays whole. An empty operand between two commas is kept as an empty string, which the
// encoders then refuse.
std::vector<std::string> SplitOperands(const std::string& text)
{
    std::vector<std::string> parts;
    int depth = 0;
    std::string current;
    for (char c : text)
    {
        if (c == '(')
            ++depth;
        if (c == ')')
            --depth;
        if (c == ',' && depth == 0)
        {
            parts.push_back(Trim(current));
            current.clear();
            continue;
        }
        current += c;
    }
    if (!Trim(current).empty())
        parts.push_back(Trim(current));
    return parts;
}

bool ComponentIndex(char c, uint32_t* index)
{
    const char* const names = "xyzw";
    // strchr also finds the zero that ends the names, so a zero character has to be refused
    // separately.
    const char* at = std::strchr(names, c);
    if (c == 0 || at == nullptr)
        return false;
    *index = uint32_t(at - names);
    return true;
}

// Components must come in the order x, y, z, w without repeats: "xz" gives 5, while "zx" and "xx"
// fail. Empty text fails too, so callers that allow a missing mask test for it first.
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

bool ParseUnsigned(const std::string& text, uint32_t* value)
{
    // With at most nine digits the value can not overflow 32 bits. The digit check refuses the
    // signs and leading blanks that strtoul would accept.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *value = uint32_t(std::strtoul(text.c_str(), nullptr, 10));
    return true;
}

// A register operand "v3.xy": type, index and the text after the dot.
bool ParseRegister(const std::string& text, uint32_t* type, uint32_t* index, std::string* suffix)
{
    if (text.size() < 2)
        return false;
    switch (text[0])
    {
    case 'v':
        *type = kOperandInput;
        break;
    case 'o':
        *type = kOperandOutput;
        break;
    case 'r':
        *type = kOperandTemp;
        break;
    case 't':
        *type = kOperandResource;
        break;
    case 's':
        *type = kOperandSampler;
        break;
    default:
        return false;
    }
    const size_t dot = text.find('.');
    // The number runs from the second character to the dot: in "v3.xy" the dot is at 2, so one
    // character is taken. Without a dot everything after the letter must be digits.
    if (!ParseUnsigned(text.substr(1, dot == std::string::npos ? std::string::npos : dot - 1), index))
        return false;
    *suffix = dot == std::string::npos ? "" : text.substr(dot + 1);
    return true;
}

// As a destination, r0.xyzw gives 0x001000F2: mode 0 with mask 15. As a source, v1.xyzw gives
// 0x00101E46: mode 1 with swizzle 0xE4. The register's number follows as a token of its own.
uint32_t RegisterToken(uint32_t type, uint32_t selection, uint32_t bits)
{
    // Four components, the selection mode, its bits, the type, one
    // immediate index.
    return 2u | (selection << 2) | (bits << 4) | (type << 12) | (1u << 20);
}

bool EncodeDestination(const std::string& text, std::vector<uint32_t>* out)
{
    uint32_t type = 0;
    uint32_t index = 0;
    std::string suffix;
    // A destination without a suffix writes all four components.
    uint8_t mask = 0xF;
    if (!ParseRegister(text, &type, &index, &suffix) || (!suffix.empty() && !ParseMask(suffix, &mask)))
        return false;
    out->push_back(RegisterToken(type, 0, mask));
    out->push_back(index);
    return true;
}

// Accepts a literal of four floats or a register with a swizzle. It may leave tokens in out when
// it fails, which does no harm because a failed line ends the whole assembly.
bool EncodeSource(const std::string& text, std::vector<uint32_t>* out)
{
    if (text.compare(0, 2, "l(") == 0 && text.back() == ')')
    {
        // The count leaves out the leading "l(" and the closing parenthesis, three characters in
        // all.
        const std::vector<std::string> values = SplitOperands(text.substr(2, text.size() - 3));
        if (values.size() != 4)
            return false;
        // A literal has no register index: its token, 0x4002, is followed directly by the bits of
        // the four floats.
        out->push_back(2u | (kOperandImmediate32 << 12));
        for (const std::string& value : values)
        {
            char* end = nullptr;
            const float f = std::strtof(value.c_str(), &end);
            // The whole value must be read as a number, so "1.0x" and an empty value both fail.
            if (end == value.c_str() || *end != 0)
                return false;
            uint32_t bits = 0;
            std::memcpy(&bits, &f, 4);
            out->push_back(bits);
        }
        return true;
    }
    uint32_t type = 0;
    uint32_t index = 0;
    std::string suffix;
    if (!ParseRegister(text, &type, &index, &suffix) || suffix.size() > 4)
        return false;
    if (suffix.empty())
        suffix = "xyzw";
    // Two bits per component, the first one lowest. A short suffix repeats its last letter: "xy"
    // is read as xyyy and gives 0x54, and "x" reads x four times.
    uint32_t swizzle = 0;
    for (size_t i = 0; i < 4; ++i)
    {
        uint32_t component = 0;
        if (!ComponentIndex(suffix[i < suffix.size() ? i : suffix.size() - 1], &component))
            return false;
        swizzle |= component << (2 * i);
    }
    out->push_back(RegisterToken(type, 1, swizzle));
    out->push_back(index);
    return true;
}

// One component of a register, "v1.x": selected, not swizzled.
bool EncodeScalarSource(const std::string& text, std::vector<uint32_t>* out)
{
    uint32_t type = 0;
    uint32_t index = 0;
    std::string suffix;
    uint32_t component = 0;
    // Exactly one letter is needed, and samplers and resources are refused. Literals fail as well,
    // because ParseRegister does not know them. v1.x gives the token 0x0010100A.
    if (!ParseRegister(text, &type, &index, &suffix) || suffix.size() != 1 || !ComponentIndex(suffix[0], &component) ||
        type == kOperandSampler || type == kOperandResource)
        return false;
    out->push_back(RegisterToken(type, 2, component));
    out->push_back(index);
    return true;
}

bool SystemValueName(const std::string& text, uint32_t* value)
{
    if (text == "position")
        *value = 1;
    else
        return false;
    return true;
}

// The mode's number is its place in the table. The empty entry at 0 only shifts the others and is
// never compared, so "constant" is 1 and "linear" is 2.
bool InterpolationMode(const std::string& text, uint32_t* mode)
{
    static const char* const kModes[] = {"", "constant", "linear", "linear_centroid", "linear_noperspective"};
    for (uint32_t i = 1; i < 5; ++i)
        if (text == kModes[i])
        {
            *mode = i;
            return true;
        }
    return false;
}

// "t0" or "s0" as declarations and samplers name them: no components.
bool EncodeBareRegister(const std::string& text, uint32_t wantedType, std::vector<uint32_t>* out)
{
    uint32_t type = 0;
    uint32_t index = 0;
    std::string suffix;
    if (!ParseRegister(text, &type, &index, &suffix) || type != wantedType || !suffix.empty())
        return false;
    // The low bits stay 0, unlike in RegisterToken: s0 gives 0x00106000 and t0 gives 0x00107000.
    out->push_back((type << 12) | (1u << 20));
    out->push_back(index);
    return true;
}

// The length counts the opcode token itself, so a mov between two registers, with four operand
// tokens, starts with 0x05000036. Declarations pass an opcode that already holds their settings.
// The longest instruction here, a mad with three literals, has 18 tokens.
void Emit(Program& program, uint32_t opcode, const std::vector<uint32_t>& operands)
{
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
    // The first line that is not blank must be the profile. Later lines skip this block, so a
    // second profile is reported as an unknown instruction.
    if (program.type == ~0u)
    {
        if (word == "vs_5_0" && rest.empty())
            program.type = 1;
        else if (word == "ps_5_0" && rest.empty())
            program.type = 0;
        else
        {
            *what = "expected the profile vs_5_0 or ps_5_0, got \"" + line + "\"";
            return false;
        }
        return true;
    }
    // Signature lines such as "input TEXCOORD 0 v1 xy" produce no tokens. They only describe the
    // interface and may stand anywhere after the profile, but their order is the order of the
    // elements in the chunk.
    if (word == "input" || word == "output")
    {
        std::istringstream fields(rest);
        std::string name, index, reg, mask, extra;
        // The fifth field exists only to catch surplus text; missing fields stay empty and fail
        // the checks below.
        fields >> name >> index >> reg >> mask >> extra;
        SignatureElement element;
        uint32_t type = 0;
        std::string suffix;
        // The register must be a v for an input and an o for an output, and is written without a
        // dot, since the mask is a field of its own and is required.
        if (name.empty() || !ParseUnsigned(index, &element.index) ||
            !ParseRegister(reg, &type, &element.reg, &suffix) || !suffix.empty() ||
            type != (word == "input" ? kOperandInput : kOperandOutput) || !ParseMask(mask, &element.mask) ||
            !extra.empty())
        {
            *what = "bad signature element \"" + rest + "\"";
            return false;
        }
        element.name = name;
        element.systemValue = name == "SV_Position" ? 1u : name == "SV_Target" ? 64u : 0u;
        (word == "input" ? program.inputs : program.outputs).push_back(element);
        return true;
    }

    // Each branch below encodes its operands into tokens and emits them only when all are good, so
    // a failed line adds nothing to the program.
    std::vector<std::string> operands = SplitOperands(rest);
    std::vector<uint32_t> tokens;
    // Returns false so that a branch can report and leave in one statement.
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
    // "dcl_input v0.xyz" gives the three tokens 0x0300005F, 0x00101072 and 0.
    if (word == "dcl_input" || word == "dcl_output")
    {
        if (operands.size() != 1 || !EncodeDestination(operands[0], &tokens))
            return fail("expected one register");
        Emit(program, word == "dcl_input" ? kOpDclInput : kOpDclOutput, tokens);
        return true;
    }
    if (word == "dcl_output_siv")
    {
        uint32_t value = 0;
        if (operands.size() != 2 || !EncodeDestination(operands[0], &tokens) || !SystemValueName(operands[1], &value))
            return fail("expected a register and a system value");
        // The system value comes after the register: "dcl_output_siv o0.xyzw, position" ends in
        // the tokens 0 and 1.
        tokens.push_back(value);
        Emit(program, kOpDclOutputSiv, tokens);
        return true;
    }
    if (word == "dcl_input_ps" || word == "dcl_input_ps_siv")
    {
        // The interpolation mode leads: "dcl_input_ps linear v1.xyzw".
        const size_t gap = rest.find_first_of(" \t");
        uint32_t mode = 0;
        if (gap == std::string::npos || !InterpolationMode(rest.substr(0, gap), &mode))
            return fail("expected an interpolation mode");
        // Split again without the mode: no comma stands between mode and register, so the first
        // split left them together in one operand.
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
        // The mode goes in from bit 11 up: "dcl_input_ps linear v1.xy" starts with 0x03001062.
        Emit(program, (siv ? kOpDclInputPsSiv : kOpDclInputPs) | (mode << 11), tokens);
        return true;
    }
    if (word == "dcl_sampler")
    {
        // "dcl_sampler s0" or "dcl_sampler s0, mode_comparison".
        const bool comparison = operands.size() == 2 && operands[1] == "mode_comparison";
        // A second operand other than mode_comparison is refused here, before the register is
        // looked at.
        if ((operands.size() != 1 && !comparison) || !EncodeBareRegister(operands[0], kOperandSampler, &tokens))
            return fail("expected a sampler register");
        // Sampler mode 1 compares.
        Emit(program, kOpDclSampler | ((comparison ? 1u : 0u) << 11), tokens);
        return true;
    }
    if (word == "dcl_resource_texture2d" || word == "dcl_resource_texture2darray")
    {
        if (operands.size() != 1 || !EncodeBareRegister(operands[0], kOperandResource, &tokens))
            return fail("expected a resource register");
        // Four float components returned.
        tokens.push_back(0x5555);
        // Resource dimensions 3 (2D) and 8 (2D array).
        Emit(program, kOpDclResource | ((word == "dcl_resource_texture2d" ? 3u : 8u) << 11), tokens);
        return true;
    }
    if (word == "sample")
    {
        // sample dest, address, resource (swizzled), sampler.
        if (operands.size() != 4 || !EncodeDestination(operands[0], &tokens) || !EncodeSource(operands[1], &tokens))
            return fail("expected a destination, an address, a resource and a sampler");
        // EncodeSource would take any register or a literal, so the letter is checked first. The
        // operand may be an empty string, hence the test before its first character is read.
        if (operands[2].empty() || operands[2][0] != 't' || !EncodeSource(operands[2], &tokens))
            return fail("bad resource operand \"" + operands[2] + "\"");
        if (!EncodeBareRegister(operands[3], kOperandSampler, &tokens))
            return fail("bad sampler operand \"" + operands[3] + "\"");
        // The checks above append the tokens as they run, so their order is also the order of the
        // operands in the instruction. With registers throughout, the length is 9.
        Emit(program, kOpSample, tokens);
        return true;
    }
    if (word == "sample_c_lz")
    {
        // sample_c_lz dest, address, resource (swizzled), sampler, reference
        // (one component): level 0 compared with the reference.
        if (operands.size() != 5 || !EncodeDestination(operands[0], &tokens) || !EncodeSource(operands[1], &tokens))
            return fail("expected a destination, an address, a resource, a sampler and a reference");
        if (operands[2].empty() || operands[2][0] != 't' || !EncodeSource(operands[2], &tokens))
            return fail("bad resource operand \"" + operands[2] + "\"");
        if (!EncodeBareRegister(operands[3], kOperandSampler, &tokens))
            return fail("bad sampler operand \"" + operands[3] + "\"");
        if (!EncodeScalarSource(operands[4], &tokens))
            return fail("bad reference operand \"" + operands[4] + "\"");
        // Five operands of two tokens each and the opcode give a length of 11, or 14 when the
        // address is a literal.
        Emit(program, kOpSampleCLz, tokens);
        return true;
    }
    struct Arithmetic
    {
        const char* name;
        uint32_t opcode;
        // Operands that are read; the destination comes on top of these.
        size_t sources;
    };
    static const Arithmetic kArithmetic[] = {
        {"mov", kOpMov, 1}, {"add", kOpAdd, 2}, {"mul", kOpMul, 2}, {"mad", kOpMad, 3}};
    for (const Arithmetic& op : kArithmetic)
    {
        if (word != op.name)
            continue;
        if (operands.size() != op.sources + 1 || !EncodeDestination(operands[0], &tokens))
            return fail("expected a destination and " + std::to_string(op.sources) + " source(s)");
        for (size_t i = 1; i < operands.size(); ++i)
            if (!EncodeSource(operands[i], &tokens))
                return fail("bad source operand \"" + operands[i] + "\"");
        Emit(program, op.opcode, tokens);
        return true;
    }
    *what = "unknown instruction \"" + word + "\"";
    return false;
}

// Lowest byte first, whatever the byte order of the machine.
void Put32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// Lays out the element count, the offset of the first element, 24 bytes per element and then the
// names. Offsets count from the start of this data, without the chunk's tag and size.
std::vector<uint8_t> SignatureChunk(const std::vector<SignatureElement>& elements, bool output)
{
    std::vector<uint8_t> data;
    Put32(data, uint32_t(elements.size()));
    Put32(data, 8);
    // The names begin after the two leading numbers and the elements. With two elements that is
    // byte 56, and if the first name is TEXCOORD, 9 bytes with its zero, the second starts at 65.
    uint32_t nameOffset = 8 + 24 * uint32_t(elements.size());
    std::string names;
    for (const SignatureElement& element : elements)
    {
        Put32(data, nameOffset + uint32_t(names.size()));
        names += element.name;
        names += '\0';
        Put32(data, element.index);
        Put32(data, element.systemValue);
        Put32(data, 3); // 32-bit float
        Put32(data, element.reg);
        data.push_back(element.mask);
        // Inputs: the components read; outputs: those never written.
        data.push_back(output ? 0 : element.mask);
        data.push_back(0);
        data.push_back(0);
    }
    data.insert(data.end(), names.begin(), names.end());
    // Filled up to a multiple of 4, so that the next chunk starts on a multiple of 4 too.
    while (data.size() % 4 != 0)
        data.push_back(0xAB);
    return data;
}
} // namespace

// Runs MD5 over the container with its own padding in place of the standard one. The size must be
// at least 20, the bytes taken by the tag and the checksum; these are skipped, so the field may
// hold anything during the call.
void ComputeDxbcChecksum(const uint8_t* container, size_t size, uint32_t checksum[4])
{
    const uint8_t* data = container + 20;
    const size_t length = size - 20;
    const uint32_t bits = uint32_t(length * 8);
    // For 100 bytes of data, bits is 800 and bitsB is 201.
    const uint32_t bitsB = (bits >> 2) | 1;
    const size_t full = length - length % 64;
    const size_t left = length % 64;
    MD5Context context;
    MD5Init(&context);
    MD5Update(&context, data, full);
    uint8_t last[128];
    std::memset(last, 0, sizeof(last));
    size_t blocks = 1;
    // Up to 55 bytes fit in one block with the padding: at 55 they fill bytes 4 to 58, the 0x80
    // stands at 59 and bitsB starts at 60.
    if (left < 56)
    {
        std::memcpy(last, &bits, 4);
        std::memcpy(last + 4, data + full, left);
        last[4 + left] = 0x80;
        std::memcpy(last + 60, &bitsB, 4);
    }
    else
    {
        // With 56 to 63 bytes left, the data and the 0x80 take the first block, and the two
        // lengths stand at the start and the end of a second one.
        std::memcpy(last, data + full, left);
        last[left] = 0x80;
        std::memcpy(last + 64, &bits, 4);
        std::memcpy(last + 124, &bitsB, 4);
        blocks = 2;
    }
    MD5Update(&context, last, 64 * blocks);
    // The state is read directly, because finishing the MD5 in the usual way would add the
    // standard padding. Both updates were whole blocks of 64 bytes, so no input is left waiting in
    // the context.
    std::memcpy(checksum, context.state, 16);
}

// Stops at the first bad line, with an error such as "name(12): ...". The container is changed
// only when every line was good, and its former contents are then replaced.
bool AssembleDxbc(const std::string& name, const std::string& source, std::vector<uint8_t>* container,
                  std::string* error)
{
    Program program;
    std::istringstream lines(source);
    std::string line;
    int number = 0;
    while (std::getline(lines, line))
    {
        // Counted before blank lines and comments are skipped, so the number in an error matches
        // the source text.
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
    // Reached without a profile only when the source holds nothing but blank lines and comments.
    if (program.type == ~0u)
    {
        *error = name + ": no profile";
        return false;
    }
    // The version token, then the length in tokens.
    std::vector<uint32_t> shader;
    // Version 5.0 in the low bits and the program type above: 0x00010050 for a vertex shader, 0x50
    // for a pixel shader.
    shader.push_back((program.type << 16) | 0x50);
    // Counts this token and the version token as well, hence the 2.
    shader.push_back(uint32_t(program.tokens.size() + 2));
    shader.insert(shader.end(), program.tokens.begin(), program.tokens.end());
    std::vector<uint8_t> shaderBytes(shader.size() * 4);
    std::memcpy(shaderBytes.data(), shader.data(), shaderBytes.size());

    const std::vector<uint8_t> chunks[3] = {SignatureChunk(program.inputs, false),
                                            SignatureChunk(program.outputs, true), shaderBytes};
    // Must keep the order of the chunks array, since both are read with the same index below.
    const char* const tags[3] = {"ISGN", "OSGN", "SHEX"};
    std::vector<uint8_t>& out = *container;
    out.assign(20, 0);
    std::memcpy(out.data(), "DXBC", 4);
    Put32(out, 1);
    // Kept as an index, not a pointer, because the vector may move its bytes as it grows.
    const size_t sizeAt = out.size();
    Put32(out, 0);
    Put32(out, 3);
    // The header takes 32 bytes and the three offsets 12, so the first chunk starts at 44.
    uint32_t offset = uint32_t(out.size() + 3 * 4);
    for (const std::vector<uint8_t>& chunk : chunks)
    {
        Put32(out, offset);
        // Each chunk has 8 bytes of tag and size in front: after an empty signature of 8 bytes at
        // 44, the next chunk starts at 60.
        offset += 8 + uint32_t(chunk.size());
    }
    for (int i = 0; i < 3; ++i)
    {
        out.insert(out.end(), tags[i], tags[i] + 4);
        Put32(out, uint32_t(chunks[i].size()));
        out.insert(out.end(), chunks[i].begin(), chunks[i].end());
    }
    const uint32_t total = uint32_t(out.size());
    // The size must be in place before the checksum is computed, because it lies within the bytes
    // covered.
    std::memcpy(out.data() + sizeAt, &total, 4);
    uint32_t checksum[4];
    ComputeDxbcChecksum(out.data(), out.size(), checksum);
    std::memcpy(out.data() + 4, checksum, 16);
    return true;
}

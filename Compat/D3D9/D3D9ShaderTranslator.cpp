/*
 * Turns a Direct3D 9 shader model 3 token stream into shader model 5 assembly text and, for the
 * binary entry point, has AssembleDxbc make a container of that text. The work is two passes of
 * one Translator: Parse checks the whole stream and collects declarations, definitions,
 * instructions and register counts, then Emit writes the text from them. Emit counts on what Parse
 * has checked, such as declared inputs and closed blocks, and on its final counts, since helper
 * registers are numbered after the program's own. The first failure stops either pass, and its
 * message is what the caller gets.
 */
#include "Compat/D3D9/D3D9ShaderTranslator.h"

#include "Tools/DxbcAssembler/D3D9ShaderTokens.h"
#include "Tools/DxbcAssembler/DxbcAssembler.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>

namespace
{
// Longer streams are refused before any work: shader model 3 programs have
// at most 32768 instruction slots.
constexpr size_t kMaxTokens = 262144;
// The test runs before the new block is added, so 24 open ifs are accepted and a 25th is refused.
// A block in its else branch still counts as open.
constexpr int kMaxIfDepth = 24;
// Each open rep needs a loop counter register of its own, so this also bounds the counters
// numbered after the temporaries.
constexpr int kMaxRepDepth = 4;

// The operand counts give the exact length Parse demands of an instruction: mad, with 1
// destination and 3 sources, must carry 4 tokens. dcl and the def family have 0 and 0 because
// ParseDeclaration and ParseDefinition read their tokens before that check.
struct OpcodeInfo
{
    uint32_t opcode;
    const char* name;
    // Where false, Parse refuses the stream with the operation's name, before the operand counts
    // are looked at.
    bool translated;
    int destinations;
    int sources;
};

// Every operation of the token format by name; those translated with their
// operand counts.
const OpcodeInfo kOpcodes[] = {
    {kD3DSIO_NOP, "nop", true, 0, 0},
    {kD3DSIO_MOV, "mov", true, 1, 1},
    {kD3DSIO_ADD, "add", true, 1, 2},
    {kD3DSIO_SUB, "sub", true, 1, 2},
    {kD3DSIO_MAD, "mad", true, 1, 3},
    {kD3DSIO_MUL, "mul", true, 1, 2},
    {kD3DSIO_RCP, "rcp", true, 1, 1},
    {kD3DSIO_RSQ, "rsq", true, 1, 1},
    {kD3DSIO_DP3, "dp3", true, 1, 2},
    {kD3DSIO_DP4, "dp4", true, 1, 2},
    {kD3DSIO_MIN, "min", true, 1, 2},
    {kD3DSIO_MAX, "max", true, 1, 2},
    {kD3DSIO_SLT, "slt", true, 1, 2},
    {kD3DSIO_SGE, "sge", true, 1, 2},
    {kD3DSIO_EXP, "exp", true, 1, 1},
    {kD3DSIO_LOG, "log", true, 1, 1},
    {kD3DSIO_LIT, "lit", false, 0, 0},
    {kD3DSIO_DST, "dst", false, 0, 0},
    {kD3DSIO_LRP, "lrp", true, 1, 3},
    {kD3DSIO_FRC, "frc", true, 1, 1},
    {kD3DSIO_M4x4, "m4x4", true, 1, 2},
    {kD3DSIO_M4x3, "m4x3", true, 1, 2},
    {kD3DSIO_M3x4, "m3x4", true, 1, 2},
    {kD3DSIO_M3x3, "m3x3", true, 1, 2},
    {kD3DSIO_M3x2, "m3x2", true, 1, 2},
    {kD3DSIO_CALL, "call", false, 0, 0},
    {kD3DSIO_CALLNZ, "callnz", false, 0, 0},
    {kD3DSIO_LOOP, "loop", false, 0, 0},
    {kD3DSIO_RET, "ret", false, 0, 0},
    {kD3DSIO_ENDLOOP, "endloop", false, 0, 0},
    {kD3DSIO_LABEL, "label", false, 0, 0},
    {kD3DSIO_DCL, "dcl", true, 0, 0},
    {kD3DSIO_POW, "pow", true, 1, 2},
    {kD3DSIO_CRS, "crs", false, 0, 0},
    {kD3DSIO_SGN, "sgn", false, 0, 0},
    {kD3DSIO_ABS, "abs", true, 1, 1},
    {kD3DSIO_NRM, "nrm", true, 1, 1},
    {kD3DSIO_SINCOS, "sincos", true, 1, 1},
    {kD3DSIO_REP, "rep", true, 0, 1},
    {kD3DSIO_ENDREP, "endrep", true, 0, 0},
    {kD3DSIO_IF, "if", true, 0, 1},
    {kD3DSIO_IFC, "ifc", true, 0, 2},
    {kD3DSIO_ELSE, "else", true, 0, 0},
    {kD3DSIO_ENDIF, "endif", true, 0, 0},
    {kD3DSIO_BREAK, "break", true, 0, 0},
    {kD3DSIO_BREAKC, "breakc", true, 0, 2},
    {kD3DSIO_MOVA, "mova", false, 0, 0},
    {kD3DSIO_DEFB, "defb", true, 0, 0},
    {kD3DSIO_DEFI, "defi", true, 0, 0},
    {kD3DSIO_TEXCOORD, "texcoord", false, 0, 0},
    {kD3DSIO_TEXKILL, "texkill", true, 1, 0},
    {kD3DSIO_TEX, "texld", true, 1, 2},
    {kD3DSIO_TEXBEM, "texbem", false, 0, 0},
    {kD3DSIO_TEXBEML, "texbeml", false, 0, 0},
    {kD3DSIO_TEXREG2AR, "texreg2ar", false, 0, 0},
    {kD3DSIO_TEXREG2GB, "texreg2gb", false, 0, 0},
    {kD3DSIO_TEXM3x2PAD, "texm3x2pad", false, 0, 0},
    {kD3DSIO_TEXM3x2TEX, "texm3x2tex", false, 0, 0},
    {kD3DSIO_TEXM3x3PAD, "texm3x3pad", false, 0, 0},
    {kD3DSIO_TEXM3x3TEX, "texm3x3tex", false, 0, 0},
    {kD3DSIO_TEXM3x3SPEC, "texm3x3spec", false, 0, 0},
    {kD3DSIO_TEXM3x3VSPEC, "texm3x3vspec", false, 0, 0},
    {kD3DSIO_EXPP, "expp", false, 0, 0},
    {kD3DSIO_LOGP, "logp", false, 0, 0},
    {kD3DSIO_CND, "cnd", false, 0, 0},
    {kD3DSIO_DEF, "def", true, 0, 0},
    {kD3DSIO_TEXREG2RGB, "texreg2rgb", false, 0, 0},
    {kD3DSIO_TEXDP3TEX, "texdp3tex", false, 0, 0},
    {kD3DSIO_TEXM3x2DEPTH, "texm3x2depth", false, 0, 0},
    {kD3DSIO_TEXDP3, "texdp3", false, 0, 0},
    {kD3DSIO_TEXM3x3, "texm3x3", false, 0, 0},
    {kD3DSIO_TEXDEPTH, "texdepth", false, 0, 0},
    {kD3DSIO_CMP, "cmp", true, 1, 3},
    {kD3DSIO_BEM, "bem", false, 0, 0},
    {kD3DSIO_DP2ADD, "dp2add", false, 0, 0},
    {kD3DSIO_DSX, "dsx", false, 0, 0},
    {kD3DSIO_DSY, "dsy", false, 0, 0},
    {kD3DSIO_TEXLDD, "texldd", false, 0, 0},
    {kD3DSIO_SETP, "setp", false, 0, 0},
    {kD3DSIO_TEXLDL, "texldl", true, 1, 2},
    {kD3DSIO_BREAKP, "breakp", false, 0, 0},
    {kD3DSIO_PHASE, "phase", false, 0, 0},
};

// A linear search, null for an opcode the table lacks. Parse tests for null; ParseDefinition does
// not need to, since Parse has already found its opcode.
const OpcodeInfo* FindOpcode(uint32_t opcode)
{
    for (const OpcodeInfo& info : kOpcodes)
        if (info.opcode == opcode)
            return &info;
    return nullptr;
}

// Eight digits with leading zeros. SourceText writes immediates this way, so a defined constant
// keeps its exact bits instead of passing through a decimal number.
std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", value);
    return text;
}

// Indexed by the usage number of a dcl token, so the order must stay that of D3DDECLUSAGE.
// ParseDeclaration refuses numbers past the end; the signature lines and the error messages both
// take their names from here.
const char* const kUsageNames[] = {"POSITION", "BLENDWEIGHT", "BLENDINDICES", "NORMAL", "PSIZE", "TEXCOORD", "TANGENT",
                                   "BINORMAL", "TESSFACTOR",  "POSITIONT",    "COLOR",  "FOG",   "DEPTH",    "SAMPLE"};

// Where a value between the stages goes, by usage and index; -1 when it has
// no place.
int InterpolantRegister(uint32_t usage, uint32_t index)
{
    // Both stages place their values by this mapping, so a vertex output and the pixel input of
    // the same usage and index meet in one register: TEXCOORD3 is 1 + 3 = 4 and COLOR1 is 9 + 1 =
    // 10. No two pairs may share a number, because the maps keyed by it would drop the second one.
    switch (usage)
    {
    case kD3DDECLUSAGE_POSITION:
        return index == 0 ? 0 : -1;
    case kD3DDECLUSAGE_TEXCOORD:
        return index < 8 ? int(1 + index) : -1;
    case kD3DDECLUSAGE_COLOR:
        return index < 2 ? int(9 + index) : -1;
    case kD3DDECLUSAGE_FOG:
        return index == 0 ? 11 : -1;
    case kD3DDECLUSAGE_PSIZE:
        return index == 0 ? 12 : -1;
    case kD3DDECLUSAGE_NORMAL:
        return index < 2 ? int(13 + index) : -1;
    case kD3DDECLUSAGE_TANGENT:
        return index == 0 ? 15 : -1;
    case kD3DDECLUSAGE_BINORMAL:
        return index == 0 ? 16 : -1;
    default:
        return -1;
    }
}

// The swizzle holds four 2-bit lanes, the one for x lowest: 0xE4 is 0, 1, 2, 3 from the bottom and
// reads xyzw unchanged.
struct Source
{
    uint32_t type = 0;
    uint32_t number = 0;
    uint32_t swizzle = kD3D9SwizzleIdentity;
    uint32_t modifier = kD3D9SourceNone;
};

// The mask has one bit a component, x lowest, so 0x5 writes x and z. ParseDestination lets no
// empty mask through, so the text of a destination names at least one component.
struct Destination
{
    uint32_t type = 0;
    uint32_t number = 0;
    uint32_t mask = 0xF;
    bool saturate = false;
};

// One parsed operation, kept until Emit runs. The meaning of `controls` depends on the operation:
// the comparison of ifc and breakc, the projection or bias of texld.
struct Instruction
{
    const OpcodeInfo* info = nullptr;
    uint32_t controls = 0;
    bool hasDestination = false;
    // For texkill this is the register tested, not one written.
    Destination destination;
    std::vector<Source> sources;
};

// A declared input, output or interpolant.
struct Declared
{
    uint32_t usage = 0;
    uint32_t index = 0;
    uint32_t mask = 0xF;
    // Shows up in the text only for pixel inputs, as linear_centroid.
    bool centroid = false;
};

// Components left out are skipped, so 0xB gives "xyw".
std::string MaskText(uint32_t mask)
{
    std::string text;
    for (int i = 0; i < 4; ++i)
        if (mask & (1u << i))
            text += "xyzw"[i];
    return text;
}

// Gives four letters whatever the swizzle: 0x00 reads "xxxx" and 0x1B, which is 3, 2, 1, 0 from
// the lowest lane, reads "wzyx".
std::string SwizzleText(uint32_t swizzle)
{
    std::string text;
    for (int i = 0; i < 4; ++i)
        text += "xyzw"[(swizzle >> (2 * i)) & 3];
    return text;
}

// Used through RegisterName, for error messages alone. The emitted text names registers in
// SourceText and DestinationText, where c5 becomes a constant buffer vector or an immediate and o5
// may become another output. Null marks a type with no name here.
const char* RegisterPrefix(uint32_t type)
{
    switch (type)
    {
    case kD3DSPR_TEMP:
        return "r";
    case kD3DSPR_INPUT:
        return "v";
    case kD3DSPR_CONST:
        return "c";
    case kD3DSPR_ADDR:
        return "a";
    case kD3DSPR_OUTPUT:
        return "o";
    case kD3DSPR_CONSTINT:
        return "i";
    case kD3DSPR_COLOROUT:
        return "oC";
    case kD3DSPR_DEPTHOUT:
        return "oDepth";
    case kD3DSPR_SAMPLER:
        return "s";
    case kD3DSPR_CONSTBOOL:
        return "b";
    case kD3DSPR_LOOP:
        return "aL";
    case kD3DSPR_MISCTYPE:
        return "vPos/vFace ";
    case kD3DSPR_LABEL:
        return "l";
    case kD3DSPR_PREDICATE:
        return "p";
    default:
        return nullptr;
    }
}

std::string RegisterName(uint32_t type, uint32_t number)
{
    const char* prefix = RegisterPrefix(type);
    if (prefix == nullptr)
        return "register of type " + std::to_string(type);
    return prefix + std::to_string(number);
}

// Translates one stream. The two passes add to the members and do not reset them, so an object
// serves a single Run. It keeps the caller's token pointer without copying, so the tokens have to
// outlive Run.
class Translator
{
public:
    Translator(const uint32_t* tokens, size_t count, uint32_t comparing)
        : m_Tokens(tokens), m_Count(count), m_Comparing(comparing)
    {
    }

    bool Run(std::string& text, std::string& error)
    {
        // The order matters: Emit is skipped when Parse fails, and would otherwise look up
        // registers that were not declared. `text` is left alone on failure.
        if (!Parse() || !Emit())
        {
            error = m_Error;
            return false;
        }
        text = m_Text;
        return true;
    }

    // The 2D samplers the program declares, one bit each.
    uint32_t TwoDSamplers() const
    {
        // s0 and s3 declared as 2D give 1 + 8 = 9; a cube sampler adds nothing. The answer is
        // complete only after Parse, which fills the map from the dcl instructions.
        uint32_t mask = 0;
        for (const auto& sampler : m_Samplers)
            if (sampler.second == kD3DSTT_2D && sampler.first < 32)
                mask |= 1u << sampler.first;
        return mask;
    }

private:
    // Keeps the first message and returns false, so a check can be written as `return Fail(...)`
    // and a later failure does not hide the cause.
    bool Fail(const std::string& what)
    {
        if (m_Error.empty())
            m_Error = std::string(m_Pixel ? "ps_3_0" : "vs_3_0") + " program: " + what;
        return false;
    }

    // The position counts tokens of four bytes, with the version token at 0.
    bool FailAt(size_t at, const std::string& what) { return Fail(what + " (token " + std::to_string(at) + ")"); }

    // Range of each register file the translation reads or writes.
    bool CheckRegister(uint32_t type, uint32_t number, bool write, size_t at)
    {
        // `limit` is the size of the register file, so r31 passes and r32 does not. A register
        // type with no case below is refused, which keeps registers out of the emit pass that it
        // has no text for.
        uint32_t limit = 0;
        switch (type)
        {
        case kD3DSPR_TEMP:
            limit = 32;
            break;
        case kD3DSPR_INPUT:
            limit = m_Pixel ? 10 : 16;
            break;
        case kD3DSPR_CONST:
            limit = 256;
            break;
        case kD3DSPR_CONSTINT:
        case kD3DSPR_CONSTBOOL:
            limit = 16;
            break;
        case kD3DSPR_SAMPLER:
            limit = m_Pixel ? 16 : 4;
            break;
        case kD3DSPR_OUTPUT:
            if (m_Pixel)
                return FailAt(at, "a pixel program has no o# registers");
            limit = 12;
            break;
        case kD3DSPR_COLOROUT:
            if (!m_Pixel)
                return FailAt(at, "a vertex program has no oC# registers");
            limit = 4;
            break;
        case kD3DSPR_MISCTYPE:
            // vPos; vFace is not translated.
            if (!m_Pixel || number != 0)
                return FailAt(at,
                              std::string(number == 1 ? "vFace" : "a vertex program's vPos") + " is not translated");
            limit = 1;
            break;
        default:
            return FailAt(at, RegisterName(type, number) + " is not translated");
        }
        if (number >= limit)
            return FailAt(at, "register " + RegisterName(type, number) + " past " + RegisterName(type, limit - 1));
        // Outputs can only be written, and besides them only temporaries can be. Declarations and
        // definitions therefore pass `write` as false for inputs, samplers and constants, which
        // would be refused otherwise.
        const bool output = type == kD3DSPR_OUTPUT || type == kD3DSPR_COLOROUT;
        if (write && !output && type != kD3DSPR_TEMP)
            return FailAt(at, RegisterName(type, number) + " cannot be written");
        if (!write && output)
            return FailAt(at, RegisterName(type, number) + " cannot be read");
        return true;
    }

    bool ParseDestination(uint32_t token, size_t at, Destination& out)
    {
        // Refuses the forms the emit pass has no text for. The register's range is left unchecked,
        // since only the caller knows whether the register is written, declared, defined or, for
        // texkill, tested.
        if ((token & kD3D9ParamBit) == 0)
            return FailAt(at, "malformed parameter token " + Hex(token));
        if (token & kD3D9RelativeBit)
            return FailAt(at, "relative addressing is not translated");
        out.type = D3D9RegisterTypeOf(token);
        out.number = token & kD3D9RegisterNumberMask;
        out.mask = (token >> kD3D9WriteMaskShift) & 0xF;
        const uint32_t modifier = (token >> kD3D9ResultModifierShift) & 0xF;
        // Partial precision is accepted and then dropped, as the emitted text has no mark for it.
        if (modifier & ~(kD3D9ResultSaturate | kD3D9ResultPartialPrecision | kD3D9ResultCentroid))
            return FailAt(at, "result modifier " + std::to_string(modifier) + " is not translated");
        out.saturate = (modifier & kD3D9ResultSaturate) != 0;
        if (((token >> kD3D9ShiftShift) & 0xF) != 0)
            return FailAt(at, "result shift is not translated");
        if (out.mask == 0)
            return FailAt(at, "empty write mask");
        return true;
    }

    bool ParseSource(uint32_t token, size_t at, Source& out)
    {
        // Unlike ParseDestination this ends with the range check, because a source is read in each
        // case. Whether the register was declared is left to CheckOperands.
        if ((token & kD3D9ParamBit) == 0)
            return FailAt(at, "malformed parameter token " + Hex(token));
        if (token & kD3D9RelativeBit)
            return FailAt(at, "relative addressing is not translated");
        out.type = D3D9RegisterTypeOf(token);
        out.number = token & kD3D9RegisterNumberMask;
        out.swizzle = (token >> kD3D9SwizzleShift) & 0xFF;
        out.modifier = (token >> kD3D9SourceModifierShift) & 0xF;
        // Negation and absolute value, alone or together, are the modifiers SourceText can write.
        // Another one let through here would be dropped there without a message.
        if (out.modifier != kD3D9SourceNone && out.modifier != kD3D9SourceNegate && out.modifier != kD3D9SourceAbs &&
            out.modifier != kD3D9SourceAbsNegate)
            return FailAt(at, "source modifier " + std::to_string(out.modifier) + " is not translated");
        return CheckRegister(out.type, out.number, false, at);
    }

    bool ParseDeclaration(size_t at, uint32_t length)
    {
        // Of the two tokens after dcl the first gives the usage or the sampler type, the second
        // the register, whose type decides where the declaration is kept. CheckOperands looks
        // these up during the same pass, so a register has to be declared before the first
        // instruction that uses it.
        if (length != 2)
            return FailAt(at, "dcl has " + std::to_string(length) + " tokens, expected 2");
        const uint32_t usageToken = m_Tokens[at + 1];
        Destination reg;
        if ((usageToken & kD3D9ParamBit) == 0)
            return FailAt(at + 1, "malformed declaration token " + Hex(usageToken));
        if (!ParseDestination(m_Tokens[at + 2], at + 2, reg))
            return false;
        if (reg.type == kD3DSPR_SAMPLER)
        {
            if (!CheckRegister(reg.type, reg.number, false, at + 2))
                return false;
            const uint32_t kind = (usageToken >> kD3D9SamplerTypeShift) & 0xF;
            if (kind != kD3DSTT_2D && kind != kD3DSTT_CUBE)
                return FailAt(at + 1, "sampler type " + std::to_string(kind) + " of s" + std::to_string(reg.number) +
                                          " is not translated (2D and cube are)");
            // emplace leaves an existing entry alone and reports it, so a second dcl of a sampler
            // fails instead of changing its type.
            if (!m_Samplers.emplace(reg.number, kind).second)
                return FailAt(at, "s" + std::to_string(reg.number) + " declared twice");
            return true;
        }
        Declared declared;
        declared.usage = usageToken & 0x1F;
        declared.index = (usageToken >> kD3D9UsageIndexShift) & 0xF;
        declared.mask = reg.mask;
        // Destination has no field for centroid, so the bit is taken from the raw token.
        declared.centroid = ((m_Tokens[at + 2] >> kD3D9ResultModifierShift) & kD3D9ResultCentroid) != 0;
        // Has to come before the usage serves as an index into kUsageNames.
        if (declared.usage >= std::size(kUsageNames))
            return FailAt(at + 1, "usage " + std::to_string(declared.usage) + " is not known");
        const std::string name = kUsageNames[declared.usage] + std::to_string(declared.index);
        if (reg.type == kD3DSPR_INPUT)
        {
            if (!CheckRegister(reg.type, reg.number, false, at + 2))
                return false;
            // POSITION0 does have a place, register 0, but in the pixel stage that is v0, which
            // Emit lists as SV_Position and reads vPos from. It is therefore refused along with
            // the usages that have no place.
            if (m_Pixel &&
                (declared.usage == kD3DDECLUSAGE_POSITION || InterpolantRegister(declared.usage, declared.index) < 0))
                return FailAt(at + 1, "pixel input " + name + " is not translated");
            // Two registers with the same usage and index would land on one interpolant register,
            // where m_PixelInputs can hold only one of them.
            for (const auto& other : m_Inputs)
                if (other.second.usage == declared.usage && other.second.index == declared.index)
                    return FailAt(at, name + " declared twice");
            if (!m_Inputs.emplace(reg.number, declared).second)
                return FailAt(at,
                              "v" + std::to_string(reg.number) + " declared twice (packed inputs are not translated)");
            return true;
        }
        if (reg.type == kD3DSPR_OUTPUT && !m_Pixel)
        {
            if (!CheckRegister(reg.type, reg.number, true, at + 2))
                return false;
            // An output needs an interpolant register, while a vertex input may have any known
            // usage, as it keeps its own v# number.
            if (InterpolantRegister(declared.usage, declared.index) < 0)
                return FailAt(at + 1, "vertex output " + name + " is not translated");
            for (const auto& other : m_Outputs)
                if (other.second.usage == declared.usage && other.second.index == declared.index)
                    return FailAt(at, name + " declared twice");
            if (!m_Outputs.emplace(reg.number, declared).second)
                return FailAt(at,
                              "o" + std::to_string(reg.number) + " declared twice (packed outputs are not translated)");
            return true;
        }
        if (reg.type == kD3DSPR_MISCTYPE)
        {
            if (!CheckRegister(reg.type, reg.number, false, at + 2))
                return false;
            if (m_Position)
                return FailAt(at, "vPos declared twice");
            // vPos has no map entry; this flag makes Emit reserve and fill a register for it.
            m_Position = true;
            return true;
        }
        return FailAt(at + 2, "dcl of " + RegisterName(reg.type, reg.number) + " is not translated");
    }

    bool ParseDefinition(uint32_t opcode, size_t at, uint32_t length)
    {
        // One register token and then the values: four for def and defi, one for defb.
        const uint32_t expected = opcode == kD3DSIO_DEFB ? 2 : 5;
        if (length != expected)
            return FailAt(at, std::string(FindOpcode(opcode)->name) + " has " + std::to_string(length) +
                                  " tokens, expected " + std::to_string(expected));
        Destination reg;
        if (!ParseDestination(m_Tokens[at + 1], at + 1, reg))
            return false;
        const uint32_t wanted = opcode == kD3DSIO_DEF    ? kD3DSPR_CONST
                                : opcode == kD3DSIO_DEFI ? kD3DSPR_CONSTINT
                                                         : kD3DSPR_CONSTBOOL;
        if (reg.type != wanted)
            return FailAt(at + 1, std::string(FindOpcode(opcode)->name) + " of " + RegisterName(reg.type, reg.number) +
                                      " is not a definition");
        if (!CheckRegister(reg.type, reg.number, false, at + 1))
            return false;
        // Values are kept as raw bits, whether float, integer or boolean. defb fills only the
        // first, and the others stay 0.
        array4 values = {{0, 0, 0, 0}};
        for (uint32_t i = 0; i + 1 < expected; ++i)
            values.v[i] = m_Tokens[at + 2 + i];
        const uint32_t base = opcode == kD3DSIO_DEF    ? kD3D9FloatConstantBase
                              : opcode == kD3DSIO_DEFI ? kD3D9IntegerConstantBase
                                                       : kD3D9BoolConstantBase;
        // The key is the register's place in the constant buffer, base plus number, the same sum
        // by which SourceText and the if and rep cases look a definition up. Definitions are
        // consulted in Emit, after the whole stream is read, and a second definition of a register
        // replaces the first.
        m_Definitions[base + reg.number] = values;
        return true;
    }

    bool Parse()
    {
        if (m_Tokens == nullptr || m_Count == 0)
            return Fail("empty token stream");
        if (m_Count > kMaxTokens)
            return Fail(std::to_string(m_Count) + " tokens, more than " + std::to_string(kMaxTokens));
        const uint32_t version = m_Tokens[0];
        const uint32_t prefix = version & 0xFFFF0000u;
        if (prefix != kD3D9VertexShaderVersionPrefix && prefix != kD3D9PixelShaderVersionPrefix)
            return Fail("not a version token: " + Hex(version));
        // Needed from here on: Fail names the stage by it, and CheckRegister takes its limits from
        // it.
        m_Pixel = prefix == kD3D9PixelShaderVersionPrefix;
        if ((version & 0xFFFF) != kD3D9ShaderModel3)
            return Fail(std::string("version ") + (m_Pixel ? "ps_" : "vs_") + std::to_string((version >> 8) & 0xFF) +
                        "_" + std::to_string(version & 0xFF) + " is not translated (3_0 is)");
        // Index of the token being read. Each way round the loop adds 1 plus the length, so it
        // grows every time and the loop ends at the end token or at m_Count.
        size_t at = 1;
        // Open blocks, innermost last: 'i' an if ('e' after its else), 'r'
        // a rep.
        std::string blocks;
        for (;;)
        {
            if (at >= m_Count)
                return Fail("truncated: the stream ends before its end token");
            const uint32_t token = m_Tokens[at];
            if (token == kD3D9EndToken)
            {
                // The end token must be the last of the tokens given; trailing data is refused,
                // not ignored.
                if (at + 1 != m_Count)
                    return FailAt(at, std::to_string(m_Count - at - 1) + " tokens after the end token");
                break;
            }
            const uint32_t opcode = token & kD3D9OpcodeMask;
            // Comments are handled before the instruction length is read, because their length
            // takes bits 16 to 30 and overlaps the 4-bit field of other instructions.
            if (opcode == kD3DSIO_COMMENT)
            {
                const size_t length = (token >> 16) & 0x7FFF;
                // `at` is below m_Count here, so the subtraction cannot wrap below zero. With 10
                // tokens and `at` 7 there are 2 left, and a length of 3 fails.
                if (length > m_Count - at - 1)
                    return FailAt(at, "truncated comment");
                at += 1 + length;
                continue;
            }
            const uint32_t length = (token >> kD3D9LengthShift) & 0xF;
            // Bit 31 is set in parameter tokens, so finding it here means the walk is not standing
            // on an instruction.
            if ((token & 0x80000000u) != 0 || (token & (1u << 29)) != 0)
                return FailAt(at, "malformed instruction token " + Hex(token));
            if (length > m_Count - at - 1)
                return FailAt(at, "truncated instruction");
            const OpcodeInfo* info = FindOpcode(opcode);
            if (info == nullptr)
                return FailAt(at, "unknown instruction " + std::to_string(opcode));
            if (!info->translated)
                return FailAt(at, "instruction \"" + std::string(info->name) + "\" is not translated");
            if (token & kD3D9PredicatedBit)
                return FailAt(at, "predicated \"" + std::string(info->name) + "\" is not translated");
            if (token & kD3D9CoissueBit)
                return FailAt(at, "co-issued \"" + std::string(info->name) + "\" is not translated");
            // Declarations and definitions leave nothing in m_Instructions. They act through the
            // maps alone and so skip the operand count and block checks below.
            if (opcode == kD3DSIO_DCL)
            {
                if (!ParseDeclaration(at, length))
                    return false;
                at += 1 + length;
                continue;
            }
            if (opcode == kD3DSIO_DEF || opcode == kD3DSIO_DEFI || opcode == kD3DSIO_DEFB)
            {
                if (!ParseDefinition(opcode, at, length))
                    return false;
                at += 1 + length;
                continue;
            }
            // An exact match with the table is required. As the length was checked against m_Count
            // above, the parameter reads below then stay inside the stream.
            const uint32_t expected = uint32_t(info->destinations + info->sources);
            if (length != expected)
                return FailAt(at, "\"" + std::string(info->name) + "\" has " + std::to_string(length) +
                                      " tokens, expected " + std::to_string(expected));
            Instruction instruction;
            instruction.info = info;
            instruction.controls = (token >> kD3D9ControlShift) & 0xFF;
            size_t param = at + 1;
            if (info->destinations == 1)
            {
                instruction.hasDestination = true;
                Destination& dst = instruction.destination;
                if (!ParseDestination(m_Tokens[param], param, dst))
                    return false;
                // texkill names the register it tests: any readable one.
                if (opcode == kD3DSIO_TEXKILL)
                {
                    if (dst.type != kD3DSPR_TEMP && dst.type != kD3DSPR_INPUT)
                        return FailAt(param, "texkill of " + RegisterName(dst.type, dst.number) + " is not translated");
                    if (!CheckRegister(dst.type, dst.number, false, param))
                        return false;
                }
                else if (!CheckRegister(dst.type, dst.number, true, param))
                    return false;
                ++param;
            }
            // Sources are kept in token order, which EmitInstruction relies on for s[0], s[1] and
            // s[2].
            for (int s = 0; s < info->sources; ++s, ++param)
            {
                Source src;
                if (!ParseSource(m_Tokens[param], param, src))
                    return false;
                instruction.sources.push_back(src);
            }
            if (!CheckOperands(instruction, at))
                return false;
            // Keeping the open blocks as a string lets nesting be both matched and counted: rep,
            // if, else gives "ri" and then "re", after which an endrep fails on the open 'e'.
            switch (opcode)
            {
            case kD3DSIO_IF:
            case kD3DSIO_IFC:
                if (std::count(blocks.begin(), blocks.end(), 'i') + std::count(blocks.begin(), blocks.end(), 'e') >=
                    kMaxIfDepth)
                    return FailAt(at, "if blocks nested deeper than " + std::to_string(kMaxIfDepth));
                blocks += 'i';
                break;
            case kD3DSIO_ELSE:
                if (blocks.empty() || blocks.back() != 'i')
                    return FailAt(at, "else without its if");
                // The changed letter makes a second else of the same if fail.
                blocks.back() = 'e';
                break;
            case kD3DSIO_ENDIF:
                // Either 'i' or 'e' will do, as an if may close with or without an else.
                if (blocks.empty() || blocks.back() == 'r')
                    return FailAt(at, "endif without its if");
                blocks.pop_back();
                break;
            case kD3DSIO_REP:
                if (std::count(blocks.begin(), blocks.end(), 'r') >= kMaxRepDepth)
                    return FailAt(at, "rep blocks nested deeper than " + std::to_string(kMaxRepDepth));
                blocks += 'r';
                // Counted after the new 'r' is added, so the first rep gives 1. The maximum is
                // kept, not the number of reps, because reps that follow one another share a
                // counter register.
                m_RepDepth = std::max(m_RepDepth, uint32_t(std::count(blocks.begin(), blocks.end(), 'r')));
                break;
            case kD3DSIO_ENDREP:
                if (blocks.empty() || blocks.back() != 'r')
                    return FailAt(at, "endrep without its rep");
                blocks.pop_back();
                break;
            case kD3DSIO_BREAK:
            case kD3DSIO_BREAKC:
                // The rep need not be the innermost block: in "ri" a break inside an if leaves the
                // rep around it.
                if (blocks.find('r') == std::string::npos)
                    return FailAt(at, std::string(info->name) + " outside a rep block");
                break;
            default:
                break;
            }
            m_Instructions.push_back(instruction);
            at += 1 + length;
        }
        // Emit follows depth and open reps without checking them, so each block has to be closed
        // by now.
        if (!blocks.empty())
            return Fail(blocks.back() == 'r' ? "a rep block is not closed" : "an if block is not closed");
        return CheckDeclarations();
    }

    // What each operation allows of its operands, beyond the register files.
    bool CheckOperands(Instruction& instruction, size_t at)
    {
        // While checking, this also gathers the highest temporary and constant and the colour
        // outputs written. Emit sizes its declarations and numbers its helper registers by these.
        const uint32_t opcode = instruction.info->opcode;
        const std::string name = instruction.info->name;
        for (size_t s = 0; s < instruction.sources.size(); ++s)
        {
            const Source& src = instruction.sources[s];
            // texld and texldl take the sampler as source 1. The inequality below fails both ways,
            // for a sampler anywhere else and for anything else in that place; the boolean and
            // integer checks do the same for if and rep.
            const bool samplerSlot = (opcode == kD3DSIO_TEX || opcode == kD3DSIO_TEXLDL) && s == 1;
            if ((src.type == kD3DSPR_SAMPLER) != samplerSlot)
                return FailAt(at, samplerSlot ? name + " needs a sampler as its second source"
                                              : "sampler s" + std::to_string(src.number) + " read by \"" + name + "\"");
            if (samplerSlot && m_Samplers.find(src.number) == m_Samplers.end())
                return FailAt(at, "s" + std::to_string(src.number) + " sampled but not declared");
            if ((src.type == kD3DSPR_CONSTBOOL) != (opcode == kD3DSIO_IF))
                return FailAt(at, opcode == kD3DSIO_IF
                                      ? "if needs a boolean register"
                                      : "b" + std::to_string(src.number) + " read by \"" + name + "\"");
            if ((src.type == kD3DSPR_CONSTINT) != (opcode == kD3DSIO_REP))
                return FailAt(at, opcode == kD3DSIO_REP
                                      ? "rep needs an integer register"
                                      : "i" + std::to_string(src.number) + " read by \"" + name + "\"");
            if (src.type == kD3DSPR_INPUT && m_Inputs.find(src.number) == m_Inputs.end())
                return FailAt(at, "v" + std::to_string(src.number) + " read but not declared");
            if (src.type == kD3DSPR_MISCTYPE && !m_Position)
                return FailAt(at, "vPos read but not declared");
            // r5 makes the count 6. The count is also the number of the first free register, where
            // Emit puts its scratch.
            if (src.type == kD3DSPR_TEMP)
                m_TempCount = std::max(m_TempCount, src.number + 1);
            if (src.type == kD3DSPR_CONST)
                NoteConstant(src.number);
        }
        if (instruction.hasDestination)
        {
            const Destination& dst = instruction.destination;
            if (dst.type == kD3DSPR_TEMP)
                m_TempCount = std::max(m_TempCount, dst.number + 1);
            if (dst.type == kD3DSPR_OUTPUT)
            {
                const auto found = m_Outputs.find(dst.number);
                if (found == m_Outputs.end())
                    return FailAt(at, "o" + std::to_string(dst.number) + " written but not declared");
                // With .xy declared and .xyw written, w remains after the declared bits are
                // removed and the write is refused.
                if ((dst.mask & ~found->second.mask) != 0)
                    return FailAt(at, "o" + std::to_string(dst.number) + "." + MaskText(dst.mask) +
                                          " written outside its declared ." + MaskText(found->second.mask));
            }
            // Only texkill gets here with an input as its destination, since CheckRegister lets no
            // other instruction write one.
            if (dst.type == kD3DSPR_INPUT && m_Inputs.find(dst.number) == m_Inputs.end())
                return FailAt(at, "v" + std::to_string(dst.number) + " read but not declared");
            if (dst.type == kD3DSPR_COLOROUT)
                m_ColorOutputs |= 1u << dst.number;
        }
        // The rows of a matrix operation are the constants that follow.
        const int rows = MatrixRows(opcode);
        // ParseSource has checked only the first row's register. With 4 rows c252 passes, 252 + 4
        // being 256, and c253 does not. A matrix outside the constants and temporaries has a limit
        // of 0 and fails.
        if (rows > 0)
        {
            const Source& matrix = instruction.sources[1];
            const uint32_t limit = matrix.type == kD3DSPR_CONST ? 256 : matrix.type == kD3DSPR_TEMP ? 32 : 0;
            if (matrix.type == kD3DSPR_INPUT || matrix.number + uint32_t(rows) > limit)
                return FailAt(at, name + " rows " + RegisterName(matrix.type, matrix.number) + " to " +
                                      RegisterName(matrix.type, matrix.number + uint32_t(rows) - 1) +
                                      " pass the register file");
            // Emit reaches the later rows by number alone, so they are counted here as well;
            // otherwise a scratch register could land on a temporary that holds a row.
            for (int row = 0; row < rows; ++row)
            {
                if (matrix.type == kD3DSPR_CONST)
                    NoteConstant(matrix.number + uint32_t(row));
                else
                    m_TempCount = std::max(m_TempCount, matrix.number + uint32_t(row) + 1);
            }
        }
        if (opcode == kD3DSIO_TEXKILL && !m_Pixel)
            return FailAt(at, "texkill in a vertex program");
        if (opcode == kD3DSIO_TEX && !m_Pixel)
            return FailAt(at, "texld in a vertex program (texldl is translated)");
        if (opcode == kD3DSIO_TEX && instruction.controls == kD3D9TexBias)
            return FailAt(at, "instruction \"texldb\" is not translated");
        if (opcode == kD3DSIO_TEX && instruction.controls > kD3D9TexBias)
            return FailAt(at, "texld control " + std::to_string(instruction.controls) + " is not known");
        // EmitInstruction treats its last comparison as the default of a switch, so an unknown
        // code has to be stopped here or it would be taken as less or equal.
        if ((opcode == kD3DSIO_IFC || opcode == kD3DSIO_BREAKC) &&
            (instruction.controls < kD3D9CompareGT || instruction.controls > kD3D9CompareLE))
            return FailAt(at, name + " comparison " + std::to_string(instruction.controls) + " is not known");
        return true;
    }

    // In the names the first digit is the length of a row and the second the number of rows: m3x4
    // has 4 rows, each a dp3. 0 marks an operation without a matrix.
    static int MatrixRows(uint32_t opcode)
    {
        switch (opcode)
        {
        case kD3DSIO_M4x4:
        case kD3DSIO_M3x4:
            return 4;
        case kD3DSIO_M4x3:
        case kD3DSIO_M3x3:
            return 3;
        case kD3DSIO_M3x2:
            return 2;
        default:
            return 0;
        }
    }

    void NoteConstant(uint32_t vector) { m_ConstantVectors = std::max(m_ConstantVectors, vector + 1); }

    // Rekeys the pixel inputs from v# to interpolant register, the order in which Emit lists them.
    // ParseDeclaration has refused inputs without a place, so no -1 gets in, and repeated usages,
    // so no entry is lost.
    bool CheckDeclarations()
    {
        // Interpolants of the pixel stage sit at their usage's place.
        for (const auto& input : m_Inputs)
            if (m_Pixel)
                m_PixelInputs.emplace(InterpolantRegister(input.second.usage, input.second.index), input.second);
        return true;
    }

    // ---- Emitting the shader model 5 text ----

    std::string Scratch(int which) const { return "r" + std::to_string(m_TempCount + uint32_t(which)); }
    // vPos: the pixel's position less half a pixel (Direct3D 9 counts pixel
    // centres at whole coordinates), kept after the rep counters.
    std::string PositionRegister() const { return "r" + std::to_string(m_TempCount + 2 + m_RepDepth); }

    // Lets sub and lrp subtract with an add: b becomes -b, -b becomes b, and |b| becomes -|b|.
    // Toggling the negation, not just setting it, keeps a - (-b) equal to a + b.
    static uint32_t ToggleNegate(uint32_t modifier)
    {
        switch (modifier)
        {
        case kD3D9SourceNone:
            return kD3D9SourceNegate;
        case kD3D9SourceNegate:
            return kD3D9SourceNone;
        case kD3D9SourceAbs:
            return kD3D9SourceAbsNegate;
        default:
            return kD3D9SourceAbs;
        }
    }

    // The absolute value drops any negation before it.
    static uint32_t WithAbs(uint32_t) { return kD3D9SourceAbs; }

    // A register read: an immediate where the program defines it.
    std::string SourceText(const Source& src) const
    {
        std::string name;
        // Integer registers and samplers have no case of their own and fall to the default.
        // EmitInstruction leaves that text unused and writes rep counts and sampler names itself.
        switch (src.type)
        {
        case kD3DSPR_CONST:
        case kD3DSPR_CONSTBOOL:
        {
            const uint32_t vector =
                (src.type == kD3DSPR_CONST ? kD3D9FloatConstantBase : kD3D9BoolConstantBase) + src.number;
            const auto defined = m_Definitions.find(vector);
            if (defined != m_Definitions.end())
            {
                std::string text = "l(";
                for (int i = 0; i < 4; ++i)
                {
                    // Swizzle and modifier are worked into the bits here, because the finished
                    // immediate carries neither. With 1.0 in x, -c0.xxxx gives 0xBF800000 four
                    // times. The absolute value clears the sign bit, and its negated form then
                    // sets it again.
                    uint32_t bits = defined->second.v[(src.swizzle >> (2 * i)) & 3];
                    if (src.modifier == kD3D9SourceAbs || src.modifier == kD3D9SourceAbsNegate)
                        bits &= 0x7FFFFFFFu;
                    if (src.modifier == kD3D9SourceNegate)
                        bits ^= 0x80000000u;
                    if (src.modifier == kD3D9SourceAbsNegate)
                        bits |= 0x80000000u;
                    text += (i ? ", " : "") + Hex(bits);
                }
                return text + ")";
            }
            name = "cb0[" + std::to_string(vector) + "]";
            break;
        }
        case kD3DSPR_MISCTYPE:
            name = PositionRegister();
            break;
        case kD3DSPR_INPUT:
            // `at` throws for a missing key, which CheckOperands rules out. A vertex input keeps
            // its number, while a pixel input moves: v0 declared as TEXCOORD2 is read as v3.
            name = "v" + std::to_string(m_Pixel ? uint32_t(InterpolantRegister(m_Inputs.at(src.number).usage,
                                                                               m_Inputs.at(src.number).index))
                                                : src.number);
            break;
        default:
            name = "r" + std::to_string(src.number);
            break;
        }
        name += "." + SwizzleText(src.swizzle);
        switch (src.modifier)
        {
        case kD3D9SourceNegate:
            return "-" + name;
        case kD3D9SourceAbs:
            return "|" + name + "|";
        case kD3D9SourceAbsNegate:
            return "-|" + name + "|";
        default:
            return name;
        }
    }

    // The source's last selected component, replicated: what scalar
    // operations read.
    static Source Scalar(Source src)
    {
        // The last lane sits in bits 6 and 7. For .xyzw it is w, which gives 0xFF; a swizzle
        // already replicated, such as .yyyy (0x55), comes out unchanged.
        const uint32_t lane = (src.swizzle >> 6) & 3;
        src.swizzle = lane | (lane << 2) | (lane << 4) | (lane << 6);
        return src;
    }

    // Replaces the source's modifier and does not combine the two, so a caller that must respect
    // an existing negation works it in first, as ToggleNegate does.
    static Source Modified(Source src, uint32_t modifier)
    {
        src.modifier = modifier;
        return src;
    }

    // A matrix row: the register `row` after the operand's.
    static Source Row(Source src, int row)
    {
        src.number += uint32_t(row);
        return src;
    }

    // A vertex output is renumbered by its usage just as the pixel inputs are, so o1 declared as
    // COLOR0 is written as o9. An oC# keeps its number and becomes o#. The lookup needs a declared
    // output, which CheckOperands ensures.
    std::string DestinationText(const Destination& dst) const
    {
        uint32_t number = dst.number;
        if (dst.type == kD3DSPR_OUTPUT)
            number = uint32_t(InterpolantRegister(m_Outputs.at(dst.number).usage, m_Outputs.at(dst.number).index));
        const char* prefix = dst.type == kD3DSPR_TEMP ? "r" : "o";
        return prefix + std::to_string(number) + "." + MaskText(dst.mask);
    }

    void Line(const std::string& text) { m_Body += text + "\n"; }

    // The saturate mark is part of the operation's name, as in "add_sat r0.xy, ...". Where a
    // translation takes several operations only the last one gets it, so that intermediate values
    // are not clamped.
    void Op(const std::string& name, bool saturate, const std::string& destination,
            const std::vector<std::string>& sources)
    {
        std::string text = name + (saturate ? "_sat " : " ") + destination;
        for (const std::string& source : sources)
            text += ", " + source;
        Line(text);
    }

    // Four equal components, so the immediate fits whichever of them the destination's mask
    // selects.
    static std::string Splat(const char* value)
    {
        return std::string("l(") + value + ", " + value + ", " + value + ", " + value + ")";
    }

    bool EmitInstruction(const Instruction& instruction)
    {
        // Operations without a single equivalent build their result in scratch, and `d` is written
        // by the last line alone, because it may name the same register as a source that is still
        // to be read.
        const uint32_t opcode = instruction.info->opcode;
        const Destination& dst = instruction.destination;
        const bool sat = dst.saturate;
        const std::string d = instruction.hasDestination ? DestinationText(dst) : "";
        std::vector<std::string> s;
        for (const Source& src : instruction.sources)
            s.push_back(SourceText(src));
        // The temporaries are laid out as the program's own, two scratch registers, one counter
        // for each rep level, then the vPos register. With 5 program temporaries and reps 2 deep
        // that is r5 and r6, r7 and r8, and r9. Scratch carries nothing from one instruction to
        // the next.
        const std::string t = Scratch(0);
        switch (opcode)
        {
        case kD3DSIO_NOP:
            break;
        // These have the same name and operand order in both assembly languages, so the table's
        // name is used as it is.
        case kD3DSIO_MOV:
        case kD3DSIO_ADD:
        case kD3DSIO_MAD:
        case kD3DSIO_MUL:
        case kD3DSIO_DP3:
        case kD3DSIO_DP4:
        case kD3DSIO_MIN:
        case kD3DSIO_MAX:
        case kD3DSIO_FRC:
            Op(instruction.info->name, sat, d, s);
            break;
        case kD3DSIO_ABS:
            Op("mov", sat, d, {SourceText(Modified(instruction.sources[0], kD3D9SourceAbs))});
            break;
        case kD3DSIO_SUB:
            Op("add", sat, d,
               {s[0], SourceText(Modified(instruction.sources[1], ToggleNegate(instruction.sources[1].modifier)))});
            break;
        case kD3DSIO_RCP:
            // rcp reads one component and gives the result to each component of the mask, hence
            // the replicated source and the splat of 1.0.
            Op("div", sat, d, {Splat("1.0"), SourceText(Scalar(instruction.sources[0]))});
            break;
        case kD3DSIO_RSQ:
            // In shader model 3 rsq and log work on the absolute value of their source, so rsq of
            // -4 is 0.5.
            Op("rsq", sat, d,
               {SourceText(Modified(Scalar(instruction.sources[0]), WithAbs(instruction.sources[0].modifier)))});
            break;
        case kD3DSIO_EXP:
            Op("exp", sat, d, {SourceText(Scalar(instruction.sources[0]))});
            break;
        case kD3DSIO_LOG:
            Op("log", sat, d,
               {SourceText(Modified(Scalar(instruction.sources[0]), WithAbs(instruction.sources[0].modifier)))});
            break;
        case kD3DSIO_POW:
            // |a| to the power b: 2 to the b log2 |a|.
            Op("log", false, t + ".x",
               {SourceText(Modified(Scalar(instruction.sources[0]), WithAbs(instruction.sources[0].modifier)))});
            // The exponent is read after t.x has been written, which is possible because scratch
            // lies past the program's registers.
            Op("mul", false, t + ".x", {t + ".xxxx", SourceText(Scalar(instruction.sources[1]))});
            Op("exp", sat, d, {t + ".xxxx"});
            break;
        case kD3DSIO_SLT:
        case kD3DSIO_SGE:
            // lt and ge set all bits of a component or none, not 1.0 or 0.0, so movc turns the
            // outcome into the number. With (1, 5) against (3, 3) slt gives 1.0 and 0.0.
            Op(opcode == kD3DSIO_SLT ? "lt" : "ge", false, t + ".xyzw", {s[0], s[1]});
            Op("movc", sat, d, {t + ".xyzw", Splat("1.0"), Splat("0.0")});
            break;
        case kD3DSIO_LRP:
            // a (b - c) + c.
            Op("add", false, t + ".xyzw",
               {s[1], SourceText(Modified(instruction.sources[2], ToggleNegate(instruction.sources[2].modifier)))});
            // With a 0.25, b 8 and c 4 the two lines give 0.25 * 4 + 4 = 5.
            Op("mad", sat, d, {s[0], t + ".xyzw", s[2]});
            break;
        case kD3DSIO_CMP:
            // The choice is made for each component apart: 0 and above takes s[1], a negative
            // value takes s[2].
            Op("ge", false, t + ".xyzw", {s[0], Splat("0.0")});
            Op("movc", sat, d, {t + ".xyzw", s[1], s[2]});
            break;
        case kD3DSIO_M4x4:
        case kD3DSIO_M4x3:
        case kD3DSIO_M3x4:
        case kD3DSIO_M3x3:
        case kD3DSIO_M3x2:
        {
            const bool four = opcode == kD3DSIO_M4x4 || opcode == kD3DSIO_M4x3;
            const int rows = MatrixRows(opcode);
            // Each row's product goes to its own component of scratch. Writing `d` directly would
            // break m4x4 r0, r0, c0, where the second row still needs the old r0.x.
            for (int row = 0; row < rows; ++row)
                Op(four ? "dp4" : "dp3", false, t + "." + "xyzw" [row],
                   { s[0], SourceText(Row(instruction.sources[1], row)) });
            Op("mov", sat, d, {t + ".xyzw"});
            break;
        }
        // The sincos line names the sine's destination first and the cosine's second, so y comes
        // before x in it.
        case kD3DSIO_SINCOS:
            // x the cosine, y the sine of the source's one component.
            Line("sincos " + t + ".y, " + t + ".x, " + SourceText(Scalar(instruction.sources[0])));
            Op("mov", sat, d, {t + ".xyzw"});
            break;
        case kD3DSIO_NRM:
            // For (3, 4, 0) the dot product is 25, rsq gives 0.2 and the result is (0.6, 0.8, 0).
            // The length is that of xyz alone, but a w in the mask is scaled by it too.
            Op("dp3", false, t + ".x", {s[0], s[0]});
            Op("rsq", false, t + ".x", {t + ".xxxx"});
            Op("mul", sat, d, {s[0], t + ".xxxx"});
            break;
        case kD3DSIO_IF:
        {
            // The boolean's x; a defined one is an immediate.
            const uint32_t vector = kD3D9BoolConstantBase + instruction.sources[0].number;
            const auto defined = m_Definitions.find(vector);
            Line("if_nz " + (defined != m_Definitions.end() ? "l(" + Hex(defined->second.v[0]) + ")"
                                                            : "cb0[" + std::to_string(vector) + "].x"));
            break;
        }
        case kD3DSIO_IFC:
        case kD3DSIO_BREAKC:
        {
            // Both sides come down to one component, since a single branch is taken for the whole
            // comparison.
            const std::string a = SourceText(Scalar(instruction.sources[0]));
            const std::string b = SourceText(Scalar(instruction.sources[1]));
            const bool breaks = opcode == kD3DSIO_BREAKC;
            const char* test = breaks ? "breakc_nz " : "if_nz ";
            // The tests are written with lt, ge and ne alone: a > b as b < a, and a <= b as b >=
            // a. Equality is ne with the branch taken on zero, which is why that case changes
            // `test`.
            switch (instruction.controls)
            {
            case kD3D9CompareGT:
                Op("lt", false, t + ".x", {b, a});
                break;
            case kD3D9CompareEQ:
                Op("ne", false, t + ".x", {a, b});
                test = breaks ? "breakc_z " : "if_z ";
                break;
            case kD3D9CompareGE:
                Op("ge", false, t + ".x", {a, b});
                break;
            case kD3D9CompareLT:
                Op("lt", false, t + ".x", {a, b});
                break;
            case kD3D9CompareNE:
                Op("ne", false, t + ".x", {a, b});
                break;
            default: // less or equal
                Op("ge", false, t + ".x", {b, a});
                break;
            }
            Line(test + t + ".x");
            break;
        }
        case kD3DSIO_REP:
        {
            // A counter of its own a nesting level, counted down from the
            // integer register's x (a defined one an immediate).
            const std::string counter = "r" + std::to_string(m_TempCount + 2 + m_OpenReps++);
            const uint32_t vector = kD3D9IntegerConstantBase + instruction.sources[0].number;
            const auto defined = m_Definitions.find(vector);
            Op("mov", false, counter + ".x",
               {defined != m_Definitions.end() ? Splat(Hex(defined->second.v[0]).c_str())
                                               : "cb0[" + std::to_string(vector) + "].xxxx"});
            Line("loop");
            // Tested at the top, so a count of 0 or less does not run the body at all. A count of
            // 2 runs it with 2 and with 1, and leaves at 0.
            Op("ige", false, counter + ".y", {Splat("0"), counter + ".xxxx"});
            Line("breakc_nz " + counter + ".y");
            break;
        }
        case kD3DSIO_ENDREP:
        {
            const std::string counter = "r" + std::to_string(m_TempCount + 2 + --m_OpenReps);
            Op("iadd", false, counter + ".x", {counter + ".xxxx", Splat("-1")});
            Line("endloop");
            break;
        }
        case kD3DSIO_BREAK:
            // On a test that always passes: vkd3d's compiler loses a loop
            // whose body ends in a plain break.
            Line("breakc_nz l(0xFFFFFFFF)");
            break;
        case kD3DSIO_ELSE:
            Line("else");
            break;
        case kD3DSIO_ENDIF:
            Line("endif");
            break;
        case kD3DSIO_TEX:
        case kD3DSIO_TEXLDL:
        {
            // Texture and sampler share one number: s2 of the program becomes t2 read through s2.
            const uint32_t sampler = instruction.sources[1].number;
            const std::string resource = "t" + std::to_string(sampler) + ".xyzw";
            const std::string samplerName = "s" + std::to_string(sampler);
            std::string address = s[0];
            // For texldl the mov applies the source's swizzle and modifier once, so that u.w is
            // the level the source means. A projected texld divides all components by the source's
            // last one: (2, 4, 1, 4) becomes (0.5, 1, 0.25, 1).
            if (opcode == kD3DSIO_TEXLDL || instruction.controls == kD3D9TexProject)
            {
                const std::string u = Scratch(1);
                if (opcode == kD3DSIO_TEXLDL)
                    Op("mov", false, u + ".xyzw", {s[0]});
                else
                    Op("div", false, u + ".xyzw", {s[0], SourceText(Scalar(instruction.sources[0]))});
                address = u + ".xyzw";
            }
            // The sampling lines are written without saturation, so a saturated result is sampled
            // into scratch under the same mask and clamped by the mov at the end.
            const std::string target = sat ? t + "." + MaskText(dst.mask) : d;
            if (Compares(sampler))
            {
                // A depth texture's comparison: the address's z (after the
                // projection) against the depth there, the result in every
                // channel.
                const std::string u = Scratch(1);
                // After texldl or a projection u already holds the address. Otherwise it is
                // copied, because s[0] can carry a swizzle or modifier or be an immediate, and its
                // z could not be named by adding a suffix.
                if (address != u + ".xyzw")
                    Op("mov", false, u + ".xyzw", {s[0]});
                const std::string shadow = "t" + std::to_string(sampler) + ".xxxx";
                Op(opcode == kD3DSIO_TEXLDL || !m_Pixel ? "sample_c_lz" : "sample_c", false, target,
                   {u + ".xyzw", shadow, samplerName, u + ".z"});
            }
            else if (opcode == kD3DSIO_TEXLDL)
                Op("sample_l", false, target, {address, resource, samplerName, Scratch(1) + ".w"});
            else
                Op("sample", false, target, {address, resource, samplerName});
            if (sat)
                Op("mov", true, d, {t + ".xyzw"});
            break;
        }
        case kD3DSIO_TEXKILL:
        {
            // The tested register was parsed as a destination, which has no swizzle or source
            // modifier, so the defaults of Source fit: components in place and unmodified.
            Source tested;
            tested.type = dst.type;
            tested.number = dst.number;
            Op("lt", false, t + ".xyzw", {SourceText(tested), Splat("0.0")});
            // One negative component within the mask is enough: (1, -1, 0, 0) with .xyz is
            // discarded by its y, while a 0 does not discard.
            for (int i = 0; i < 4; ++i)
                if (dst.mask & (1u << i))
                    Line("discard_nz " + t + "." + "xyzw"[i]);
            break;
        }
        default:
            return Fail(std::string("instruction \"") + instruction.info->name + "\" is not translated");
        }
        return true;
    }

    bool Emit()
    {
        // What follows a break in its block never runs, and vkd3d's compiler
        // refuses code it cannot reach: it is left out up to the block's
        // else or end, and a rep's count-down before an endrep that only a
        // break reaches.
        int depth = 0, deadAt = -1;
        // `depth` counts the open blocks, and `deadAt` is the depth at which a break ended the
        // code, or -1. In rep, break, add, endrep the break sets deadAt to 1, the add is skipped,
        // and the endrep at depth 1 writes endloop and ends the skipping.
        for (const Instruction& instruction : m_Instructions)
        {
            const uint32_t opcode = instruction.info->opcode;
            const bool opens = opcode == kD3DSIO_IF || opcode == kD3DSIO_IFC || opcode == kD3DSIO_REP;
            const bool closes = opcode == kD3DSIO_ENDIF || opcode == kD3DSIO_ENDREP;
            if (deadAt >= 0)
            {
                // A block opened inside skipped code is skipped whole: the depth rises here and
                // falls again at its end, and its else does not match deadAt.
                if (opens)
                    ++depth;
                else if ((closes || opcode == kD3DSIO_ELSE) && depth == deadAt)
                {
                    deadAt = -1;
                    if (opcode == kD3DSIO_ENDREP)
                    {
                        // The endrep case of EmitInstruction gives the counter back, but it is
                        // passed over here. Without this step the next rep would take a register
                        // one too high.
                        --m_OpenReps;
                        Line("endloop");
                    }
                    else if (!EmitInstruction(instruction))
                        return false;
                    // An else leaves the depth alone, since its block stays open until the endif.
                    depth -= closes ? 1 : 0;
                }
                else if (closes)
                    --depth;
                continue;
            }
            if (!EmitInstruction(instruction))
                return false;
            depth += opens ? 1 : closes ? -1 : 0;
            if (opcode == kD3DSIO_BREAK)
                deadAt = depth;
        }
        std::string head = m_Pixel ? "ps_5_0\n" : "vs_5_0\n";
        std::string dcl;
        if (m_Position)
        {
            dcl += "dcl_input_ps_siv linear_noperspective v0.xy, position\n";
            // Put in front of the finished body, so that vPos is ready wherever the program reads
            // it. A pixel centre at 10.5 reads as 10, and z and w read as 0.
            m_Body = "add " + PositionRegister() + ".xy, v0.xyxx, " + Splat("-0.5") + "\nmov " + PositionRegister() +
                     ".zw, " + Splat("0.0") + "\n" + m_Body;
        }
        if (m_Pixel)
        {
            // Listed whether or not vPos is read, to match the position that the vertex stage has
            // in register 0.
            head += "input SV_Position 0 v0 xyzw\n";
            for (const auto& input : m_PixelInputs)
            {
                const std::string reg = "v" + std::to_string(input.first);
                head += std::string("input ") + kUsageNames[input.second.usage] + " " +
                        std::to_string(input.second.index) + " " + reg + " " + MaskText(input.second.mask) + "\n";
                dcl += std::string("dcl_input_ps ") + (input.second.centroid ? "linear_centroid " : "linear ") + reg +
                       "." + MaskText(input.second.mask) + "\n";
            }
            // Only the targets the program writes are listed, each with all four components
            // whatever the mask of the writes. An m_ColorOutputs of 5 gives o0 and o2.
            for (uint32_t target = 0; target < 4; ++target)
                if (m_ColorOutputs & (1u << target))
                {
                    head += "output SV_Target " + std::to_string(target) + " o" + std::to_string(target) + " xyzw\n";
                    dcl += "dcl_output o" + std::to_string(target) + ".xyzw\n";
                }
        }
        else
        {
            for (const auto& input : m_Inputs)
            {
                const std::string reg = "v" + std::to_string(input.first);
                head += std::string("input ") + kUsageNames[input.second.usage] + " " +
                        std::to_string(input.second.index) + " " + reg + " " + MaskText(input.second.mask) + "\n";
                dcl += "dcl_input " + reg + "." + MaskText(input.second.mask) + "\n";
            }
            // Sorted by interpolant register instead of o#, as these are the numbers
            // DestinationText writes to. No entry is lost, because a usage and index can be
            // declared only once.
            std::map<int, Declared> outputs;
            for (const auto& output : m_Outputs)
                outputs.emplace(InterpolantRegister(output.second.usage, output.second.index), output.second);
            for (const auto& output : outputs)
            {
                const std::string reg = "o" + std::to_string(output.first);
                const bool position = output.first == 0;
                // Only POSITION0 maps to register 0. It becomes SV_Position with all four
                // components, even where the program declared fewer.
                const std::string mask = position ? "xyzw" : MaskText(output.second.mask);
                head += std::string("output ") + (position ? "SV_Position" : kUsageNames[output.second.usage]) + " " +
                        std::to_string(output.second.index) + " " + reg + " " + mask + "\n";
                dcl +=
                    position ? "dcl_output_siv " + reg + ".xyzw, position\n" : "dcl_output " + reg + "." + mask + "\n";
            }
        }
        if (m_ConstantVectors > 0 || UsesBooleans())
            dcl = "dcl_constantbuffer cb0[" +
                  std::to_string(UsesBooleans() ? kD3D9ConstantBufferVectors : m_ConstantVectors) + "]\n" + dcl;
        std::string samplers;
        for (const auto& sampler : m_Samplers)
        {
            const std::string number = std::to_string(sampler.first);
            // The sampler's mode has to agree with the sampling line, so both ask Compares.
            samplers += "dcl_sampler s" + number + (Compares(sampler.first) ? ", mode_comparison\n" : "\n");
            samplers += std::string(sampler.second == kD3DSTT_CUBE ? "dcl_resource_texturecube t"
                                                                   : "dcl_resource_texture2d t") +
                        number + "\n";
        }
        // dcl_temps has to cover the whole register layout: 5 program temporaries, 2 scratch, 2
        // rep levels and vPos make 10. The counts are those Parse ended with.
        m_Text = head + samplers + dcl + "dcl_temps " +
                 std::to_string(m_TempCount + 2 + m_RepDepth + (m_Position ? 1 : 0)) + "\n" + m_Body + "ret\n";
        return true;
    }

    // Whether s# is a 2D sampler compared with its texture's depth.
    bool Compares(uint32_t sampler) const
    {
        // A bit for a cube or undeclared sampler has no effect, so a caller's mask may be wider
        // than the program's own samplers. The range test comes before the shift, which is
        // undefined from 32 on.
        const auto declared = m_Samplers.find(sampler);
        return sampler < 32 && (m_Comparing & (1u << sampler)) != 0 && declared != m_Samplers.end() &&
               declared->second == kD3DSTT_2D;
    }

    bool UsesBooleans() const
    {
        for (const Instruction& instruction : m_Instructions)
            if (instruction.info->opcode == kD3DSIO_IF)
                return true;
        return false;
    }

    // Raw bit patterns in component order, x first; the instruction that reads them decides
    // whether they are floats or integers.
    struct array4
    {
        uint32_t v[4];
    };

    const uint32_t* m_Tokens;
    size_t m_Count;
    uint32_t m_Comparing;    // samplers whose texld compares
    bool m_Position = false; // vPos declared
    bool m_Pixel = false;
    std::string m_Error;
    std::vector<Instruction> m_Instructions;
    std::map<uint32_t, Declared> m_Inputs;  // by Direct3D 9 register
    std::map<uint32_t, Declared> m_Outputs; // by Direct3D 9 register
    std::map<int, Declared> m_PixelInputs;  // by interpolant register
    // The value is the declared type, 2D or cube, the two that ParseDeclaration lets in.
    std::map<uint32_t, uint32_t> m_Samplers;
    std::map<uint32_t, array4> m_Definitions; // by constant buffer vector
    // One past the highest r# the program uses. It must not change once Emit has begun, because
    // register names built from it are already in the text.
    uint32_t m_TempCount = 0;
    uint32_t m_ConstantVectors = 0;
    // Bit n stands for oC#n.
    uint32_t m_ColorOutputs = 0;
    uint32_t m_RepDepth = 0; // the deepest nesting of rep blocks
    uint32_t m_OpenReps = 0; // while emitting
    std::string m_Body;
    std::string m_Text;
};
} // namespace

bool D3D9TranslateShaderModel3ToText(const uint32_t* tokens, size_t tokenCount, std::string& text, std::string& error,
                                     uint32_t comparingSamplers, uint32_t* twoDSamplers)
{
    // Both are cleared first, so a failure leaves `text` empty and a success leaves `error` empty.
    text.clear();
    error.clear();
    Translator translator(tokens, tokenCount, comparingSamplers);
    const bool translated = translator.Run(text, error);
    // Written on failure too, as 0, so the caller need not set it beforehand.
    if (twoDSamplers != nullptr)
        *twoDSamplers = translated ? translator.TwoDSamplers() : 0;
    return translated;
}

// `comparingSamplers` is built into the text, so changing which samplers compare takes a new
// translation.
bool D3D9TranslateShaderModel3(const uint32_t* tokens, size_t tokenCount, std::vector<uint8_t>& dxbc,
                               std::string& error, uint32_t comparingSamplers, uint32_t* twoDSamplers)
{
    dxbc.clear();
    std::string text;
    if (!D3D9TranslateShaderModel3ToText(tokens, tokenCount, text, error, comparingSamplers, twoDSamplers))
        return false;
    if (!AssembleDxbc("translated", text, &dxbc, &error))
    {
        // The text step has already stored the sampler mask, so a failure to assemble takes it
        // back, along with any bytes left in `dxbc`.
        dxbc.clear();
        if (twoDSamplers != nullptr)
            *twoDSamplers = 0;
        return false;
    }
    return true;
}

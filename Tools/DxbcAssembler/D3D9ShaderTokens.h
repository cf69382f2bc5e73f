#pragma once
// The words of a Direct3D 9 shader token stream (shader model 3): the
// version token, instruction tokens with their operation and length,
// destination and source parameter tokens, declarations and the end token.
// Shared by the builder's assembler and the stand-in's translator, which
// links the assembler's library. Values only: any thread.

#include <cstdint>

// Version tokens: 0xFFFE0300 vs_3_0, 0xFFFF0300 ps_3_0.
constexpr uint32_t kD3D9VertexShaderVersionPrefix = 0xFFFE0000u;
constexpr uint32_t kD3D9PixelShaderVersionPrefix = 0xFFFF0000u;
constexpr uint32_t kD3D9ShaderModel3 = 0x0300u;
constexpr uint32_t kD3D9EndToken = 0x0000FFFFu;

// An instruction token: the operation in bits 0-15, its controls in 16-23,
// the count of tokens that follow in 24-27, predication in bit 28 and
// co-issue in bit 30. A comment (operation 0xFFFE) gives its length in
// bits 16-30.
constexpr uint32_t kD3D9OpcodeMask = 0xFFFFu;
constexpr uint32_t kD3D9ControlShift = 16;
constexpr uint32_t kD3D9LengthShift = 24;
constexpr uint32_t kD3D9PredicatedBit = 1u << 28;
constexpr uint32_t kD3D9CoissueBit = 1u << 30;

enum D3D9ShaderOpcode : uint32_t
{
    kD3DSIO_NOP = 0,
    kD3DSIO_MOV = 1,
    kD3DSIO_ADD = 2,
    kD3DSIO_SUB = 3,
    kD3DSIO_MAD = 4,
    kD3DSIO_MUL = 5,
    kD3DSIO_RCP = 6,
    kD3DSIO_RSQ = 7,
    kD3DSIO_DP3 = 8,
    kD3DSIO_DP4 = 9,
    kD3DSIO_MIN = 10,
    kD3DSIO_MAX = 11,
    kD3DSIO_SLT = 12,
    kD3DSIO_SGE = 13,
    kD3DSIO_EXP = 14,
    kD3DSIO_LOG = 15,
    kD3DSIO_LIT = 16,
    kD3DSIO_DST = 17,
    kD3DSIO_LRP = 18,
    kD3DSIO_FRC = 19,
    kD3DSIO_M4x4 = 20,
    kD3DSIO_M4x3 = 21,
    kD3DSIO_M3x4 = 22,
    kD3DSIO_M3x3 = 23,
    kD3DSIO_M3x2 = 24,
    kD3DSIO_CALL = 25,
    kD3DSIO_CALLNZ = 26,
    kD3DSIO_LOOP = 27,
    kD3DSIO_RET = 28,
    kD3DSIO_ENDLOOP = 29,
    kD3DSIO_LABEL = 30,
    kD3DSIO_DCL = 31,
    kD3DSIO_POW = 32,
    kD3DSIO_CRS = 33,
    kD3DSIO_SGN = 34,
    kD3DSIO_ABS = 35,
    kD3DSIO_NRM = 36,
    kD3DSIO_SINCOS = 37,
    kD3DSIO_REP = 38,
    kD3DSIO_ENDREP = 39,
    kD3DSIO_IF = 40,
    kD3DSIO_IFC = 41,
    kD3DSIO_ELSE = 42,
    kD3DSIO_ENDIF = 43,
    kD3DSIO_BREAK = 44,
    kD3DSIO_BREAKC = 45,
    kD3DSIO_MOVA = 46,
    kD3DSIO_DEFB = 47,
    kD3DSIO_DEFI = 48,
    kD3DSIO_TEXCOORD = 64,
    kD3DSIO_TEXKILL = 65,
    kD3DSIO_TEX = 66,
    kD3DSIO_TEXBEM = 67,
    kD3DSIO_TEXBEML = 68,
    kD3DSIO_TEXREG2AR = 69,
    kD3DSIO_TEXREG2GB = 70,
    kD3DSIO_TEXM3x2PAD = 71,
    kD3DSIO_TEXM3x2TEX = 72,
    kD3DSIO_TEXM3x3PAD = 73,
    kD3DSIO_TEXM3x3TEX = 74,
    kD3DSIO_RESERVED0 = 75,
    kD3DSIO_TEXM3x3SPEC = 76,
    kD3DSIO_TEXM3x3VSPEC = 77,
    kD3DSIO_EXPP = 78,
    kD3DSIO_LOGP = 79,
    kD3DSIO_CND = 80,
    kD3DSIO_DEF = 81,
    kD3DSIO_TEXREG2RGB = 82,
    kD3DSIO_TEXDP3TEX = 83,
    kD3DSIO_TEXM3x2DEPTH = 84,
    kD3DSIO_TEXDP3 = 85,
    kD3DSIO_TEXM3x3 = 86,
    kD3DSIO_TEXDEPTH = 87,
    kD3DSIO_CMP = 88,
    kD3DSIO_BEM = 89,
    kD3DSIO_DP2ADD = 90,
    kD3DSIO_DSX = 91,
    kD3DSIO_DSY = 92,
    kD3DSIO_TEXLDD = 93,
    kD3DSIO_SETP = 94,
    kD3DSIO_TEXLDL = 95,
    kD3DSIO_BREAKP = 96,
    kD3DSIO_PHASE = 0xFFFD,
    kD3DSIO_COMMENT = 0xFFFE,
    kD3DSIO_END = 0xFFFF,
};

// Controls of texld (TEX): 0 plain, 1 projected, 2 biased. Of ifc and
// breakc: the comparison.
constexpr uint32_t kD3D9TexProject = 1;
constexpr uint32_t kD3D9TexBias = 2;
enum D3D9ShaderComparison : uint32_t
{
    kD3D9CompareGT = 1,
    kD3D9CompareEQ = 2,
    kD3D9CompareGE = 3,
    kD3D9CompareLT = 4,
    kD3D9CompareNE = 5,
    kD3D9CompareLE = 6,
};

// Parameter tokens: the register number in bits 0-10, its type split over
// bits 28-30 (low three bits) and 11-12 (high two), relative addressing in
// bit 13, bit 31 always set. A destination has its write mask in bits 16-19,
// its result modifier in 20-23 and a shift in 24-27; a source its swizzle
// in 16-23 (two bits a component, x first) and its modifier in 24-27.
constexpr uint32_t kD3D9ParamBit = 1u << 31;
constexpr uint32_t kD3D9RegisterNumberMask = 0x7FFu;
constexpr uint32_t kD3D9RelativeBit = 1u << 13;
constexpr uint32_t kD3D9WriteMaskShift = 16;
constexpr uint32_t kD3D9ResultModifierShift = 20;
constexpr uint32_t kD3D9ResultSaturate = 1;
constexpr uint32_t kD3D9ResultPartialPrecision = 2;
constexpr uint32_t kD3D9ResultCentroid = 4;
constexpr uint32_t kD3D9ShiftShift = 24;
constexpr uint32_t kD3D9SwizzleShift = 16;
constexpr uint32_t kD3D9SwizzleIdentity = 0xE4;
constexpr uint32_t kD3D9SourceModifierShift = 24;

enum D3D9SourceModifier : uint32_t
{
    kD3D9SourceNone = 0,
    kD3D9SourceNegate = 1,
    kD3D9SourceAbs = 11,
    kD3D9SourceAbsNegate = 12,
};

enum D3D9RegisterType : uint32_t
{
    kD3DSPR_TEMP = 0,
    kD3DSPR_INPUT = 1,
    kD3DSPR_CONST = 2,
    kD3DSPR_ADDR = 3, // a0 in vertex programs, t# in old pixel programs
    kD3DSPR_RASTOUT = 4,
    kD3DSPR_ATTROUT = 5,
    kD3DSPR_OUTPUT = 6, // o# of vs_3_0
    kD3DSPR_CONSTINT = 7,
    kD3DSPR_COLOROUT = 8,
    kD3DSPR_DEPTHOUT = 9,
    kD3DSPR_SAMPLER = 10,
    kD3DSPR_CONST2 = 11,
    kD3DSPR_CONST3 = 12,
    kD3DSPR_CONST4 = 13,
    kD3DSPR_CONSTBOOL = 14,
    kD3DSPR_LOOP = 15,
    kD3DSPR_TEMPFLOAT16 = 16,
    kD3DSPR_MISCTYPE = 17,
    kD3DSPR_LABEL = 18,
    kD3DSPR_PREDICATE = 19,
};

constexpr uint32_t D3D9RegisterTypeOf(uint32_t token)
{
    return ((token >> 28) & 7u) | ((token >> 8) & 0x18u);
}

constexpr uint32_t D3D9RegisterTypeBits(uint32_t type)
{
    return ((type & 7u) << 28) | ((type & 0x18u) << 8);
}

// The token after a dcl's instruction token: for inputs and outputs the
// usage in bits 0-4 and its index in 16-19; for samplers the texture type
// in bits 27-30. Bit 31 set.
constexpr uint32_t kD3D9UsageIndexShift = 16;
constexpr uint32_t kD3D9SamplerTypeShift = 27;

enum D3D9DeclUsage : uint32_t
{
    kD3DDECLUSAGE_POSITION = 0,
    kD3DDECLUSAGE_BLENDWEIGHT = 1,
    kD3DDECLUSAGE_BLENDINDICES = 2,
    kD3DDECLUSAGE_NORMAL = 3,
    kD3DDECLUSAGE_PSIZE = 4,
    kD3DDECLUSAGE_TEXCOORD = 5,
    kD3DDECLUSAGE_TANGENT = 6,
    kD3DDECLUSAGE_BINORMAL = 7,
    kD3DDECLUSAGE_TESSFACTOR = 8,
    kD3DDECLUSAGE_POSITIONT = 9,
    kD3DDECLUSAGE_COLOR = 10,
    kD3DDECLUSAGE_FOG = 11,
    kD3DDECLUSAGE_DEPTH = 12,
    kD3DDECLUSAGE_SAMPLE = 13,
};

enum D3D9SamplerTextureType : uint32_t
{
    kD3DSTT_2D = 2,
    kD3DSTT_CUBE = 3,
    kD3DSTT_VOLUME = 4,
};

/*
 * Translates engine enums into GL constants. Fixed tables cover what is the same on every device,
 * while BuildEnumMapGLES fills a map for one device, choosing by its caps and level wherever GL
 * and GL ES versions differ. A texture format is resolved in two steps: the engine format gives a
 * row number, and the row gives the internal format, external format, type, flags and swizzle. Row
 * numbers are thus shared knowledge between the lookup tables, BuildFormatTableGLES and
 * GetSRGBFormatGLES and must change together. Values without a GL counterpart come out as
 * kGLNoEquivalent.
 */
#include "Runtime/GfxDevice/OpenGL/GLES/EnumMapGLES.h"

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GLIncludesGLES.h"

#include <cstring>

// Indexed by the engine's compare value, whose order differs from GL's. Both the first and the
// last entry let everything pass.
const uint32_t kCompareFunctionGLES[9] = {GL_ALWAYS,  GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                          GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
// Entries 3 and 4 stop at the ends of the range, 6 and 7 wrap around: in an 8-bit stencil, 255
// stays 255 with GL_INCR and becomes 0 with GL_INCR_WRAP.
const uint32_t kStencilOperationGLES[8] = {GL_KEEP, GL_ZERO,   GL_REPLACE,   GL_INCR,
                                           GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
// The order is the engine's and not that of the GL constants, so entries cannot be sorted or
// computed from the index.
const uint32_t kBlendFactorGLES[11] = {GL_ZERO,
                                       GL_ONE,
                                       GL_DST_COLOR,
                                       GL_SRC_COLOR,
                                       GL_ONE_MINUS_DST_COLOR,
                                       GL_SRC_ALPHA,
                                       GL_ONE_MINUS_SRC_COLOR,
                                       GL_DST_ALPHA,
                                       GL_ONE_MINUS_DST_ALPHA,
                                       GL_SRC_ALPHA_SATURATE,
                                       GL_ONE_MINUS_SRC_ALPHA};
// The logical operations (5 to 20) have no GL ES equivalent.
const uint32_t kBlendOperationGLES[36] = {GL_FUNC_ADD,
                                          GL_FUNC_SUBTRACT,
                                          GL_FUNC_REVERSE_SUBTRACT,
                                          GL_MIN,
                                          GL_MAX,
                                          kGLNoEquivalent,
                                          kGLNoEquivalent,
                                          kGLNoEquivalent,
                                          kGLNoEquivalent,
                                          kGLNoEquivalent,
                                          kGLNoEquivalent,
                                          kGLNoEquivalent,
                                          kGLNoEquivalent,
                                          kGLNoEquivalent,
                                          kGLNoEquivalent,
                                          kGLNoEquivalent,
                                          kGLNoEquivalent,
                                          kGLNoEquivalent,
                                          kGLNoEquivalent,
                                          kGLNoEquivalent,
                                          kGLNoEquivalent,
                                          GL_MULTIPLY_KHR,
                                          GL_SCREEN_KHR,
                                          GL_OVERLAY_KHR,
                                          GL_DARKEN_KHR,
                                          GL_LIGHTEN_KHR,
                                          GL_COLORDODGE_KHR,
                                          GL_COLORBURN_KHR,
                                          GL_HARDLIGHT_KHR,
                                          GL_SOFTLIGHT_KHR,
                                          GL_DIFFERENCE_KHR,
                                          GL_EXCLUSION_KHR,
                                          GL_HSL_HUE_KHR,
                                          GL_HSL_SATURATION_KHR,
                                          GL_HSL_COLOR_KHR,
                                          GL_HSL_LUMINOSITY_KHR};
// GetShaderStageFromGLTypeGLES searches this table for the way back, so an entry's position is the
// stage number in both directions.
const uint32_t kShaderStageGLES[6] = {GL_VERTEX_SHADER,   GL_TESS_CONTROL_SHADER, GL_TESS_EVALUATION_SHADER,
                                      GL_GEOMETRY_SHADER, GL_FRAGMENT_SHADER,     GL_COMPUTE_SHADER};
// Parallel to kShaderStageGLES: the same index gives the name of the same stage.
const char* const kShaderStageNameGLES[6] = {"vertex shader",
                                             "tessellation control shader",
                                             "tessellation evaluation shader",
                                             "geometry evaluation shader",
                                             "fragment evaluation shader",
                                             "compute evaluation shader"};
// Quads are made triangles before a draw.
const uint32_t kTopologyGLES[6] = {GL_TRIANGLES, GL_TRIANGLE_STRIP, kGLNoEquivalent,
                                   GL_LINES,     GL_LINE_STRIP,     GL_POINTS};
// Colour attachment n is at index n + 3, so index 5 gives GL_COLOR_ATTACHMENT2. The entries before
// it are no buffer, one without a GL counterpart, and the back buffer.
const uint32_t kDrawBufferGLES[11] = {GL_NONE,
                                      kGLNoEquivalent,
                                      GL_BACK,
                                      GL_COLOR_ATTACHMENT0,
                                      GL_COLOR_ATTACHMENT1,
                                      GL_COLOR_ATTACHMENT2,
                                      GL_COLOR_ATTACHMENT3,
                                      GL_COLOR_ATTACHMENT4,
                                      GL_COLOR_ATTACHMENT5,
                                      GL_COLOR_ATTACHMENT6,
                                      GL_COLOR_ATTACHMENT7};
// Trilinear sampling of a texture without mip levels samples bilinearly.
const uint32_t kMinFilterGLES[2][3] = {{GL_NEAREST, GL_LINEAR, GL_LINEAR},
                                       {GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR}};
// Magnification reads the base level and never blends mip levels, so the trilinear entry is the
// same as the bilinear one.
const uint32_t kMagFilterGLES[3] = {GL_NEAREST, GL_LINEAR, GL_LINEAR};
const uint32_t kWrapModeGLES[2] = {GL_REPEAT, GL_CLAMP_TO_EDGE};
// The last entry is a combination of the first and second: it clears colour and depth and leaves
// the stencil alone.
const uint32_t kClearMaskGLES[4] = {GL_COLOR_BUFFER_BIT, GL_DEPTH_BUFFER_BIT, GL_STENCIL_BUFFER_BIT,
                                    GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT};
// The table merely translates. Some entries, such as GL_LINE_SMOOTH and GL_POLYGON_SMOOTH, exist
// in desktop GL but not in GL ES, so finding a value here does not mean that the current context
// accepts it.
const uint32_t kCapabilityGLES[27] = {GL_BLEND,
                                      GL_COLOR_LOGIC_OP,
                                      GL_CULL_FACE,
                                      GL_DEBUG_OUTPUT,
                                      GL_DEBUG_OUTPUT_SYNCHRONOUS,
                                      GL_DEPTH_CLAMP,
                                      GL_DEPTH_TEST,
                                      GL_DITHER,
                                      GL_FRAMEBUFFER_SRGB,
                                      GL_LINE_SMOOTH,
                                      GL_MULTISAMPLE,
                                      GL_POLYGON_OFFSET_FILL,
                                      GL_POLYGON_OFFSET_LINE,
                                      GL_POLYGON_OFFSET_POINT,
                                      GL_POLYGON_SMOOTH,
                                      GL_PRIMITIVE_RESTART,
                                      GL_PRIMITIVE_RESTART_FIXED_INDEX,
                                      GL_RASTERIZER_DISCARD,
                                      GL_SAMPLE_ALPHA_TO_COVERAGE,
                                      GL_SAMPLE_ALPHA_TO_ONE,
                                      GL_SAMPLE_COVERAGE,
                                      GL_SAMPLE_SHADING,
                                      GL_SAMPLE_MASK,
                                      GL_SCISSOR_TEST,
                                      GL_STENCIL_TEST,
                                      GL_TEXTURE_CUBE_MAP_SEAMLESS,
                                      GL_PROGRAM_POINT_SIZE};
// Each entry is a single bit, so several can be combined into one mask. They are not simply 1
// shifted by the index: 0x10 is left out, so index 4 gives 0x20.
const uint32_t kBarrierBitsGLES[13] = {0x1,   0x2,   0x4,   0x8,   0x20,   0x40,  0x80,
                                       0x100, 0x200, 0x400, 0x800, 0x1000, 0x2000};
// The position is the engine's buffer target number. BuildEnumMapGLES copies the table into the
// map unchanged.
const uint32_t kBufferTargetGLES[kGLESBufferTargetCount] = {
    GL_ELEMENT_ARRAY_BUFFER,  GL_ARRAY_BUFFER,         GL_COPY_WRITE_BUFFER,        GL_COPY_READ_BUFFER,
    GL_PIXEL_PACK_BUFFER,     GL_PIXEL_UNPACK_BUFFER,  GL_DISPATCH_INDIRECT_BUFFER, GL_DRAW_INDIRECT_BUFFER,
    GL_PARAMETER_BUFFER_ARB,  GL_QUERY_BUFFER,         GL_UNIFORM_BUFFER,           GL_TRANSFORM_FEEDBACK_BUFFER,
    GL_SHADER_STORAGE_BUFFER, GL_ATOMIC_COUNTER_BUFFER};
// Each row names the sources of the red, green, blue and alpha a shader sees. Row 3 passes three
// channels through and reads alpha as one, row 6 exchanges red and blue, and row 7 puts a single
// stored channel into alpha and gives zero for the colours.
const uint32_t kSwizzleGLES[9][4] = {{GL_ZERO, GL_ZERO, GL_ZERO, GL_ONE},   {GL_RED, GL_ZERO, GL_ZERO, GL_ONE},
                                     {GL_RED, GL_GREEN, GL_ZERO, GL_ONE},   {GL_RED, GL_GREEN, GL_BLUE, GL_ONE},
                                     {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, {GL_BLUE, GL_GREEN, GL_RED, GL_ONE},
                                     {GL_BLUE, GL_GREEN, GL_RED, GL_ALPHA}, {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED},
                                     {GL_ALPHA, GL_RED, GL_GREEN, GL_BLUE}};

namespace
{
// Engine texture format to row. Format 6 (ARGBFloat) is alpha first, which
// no float row stores: it has no row, so that reads of it always convert.
const int32_t kTextureFormatRows[kGLESTextureFormatCount] = {0,  13, 18, 1,  3,  9,  0,  15, 5,  14, // 0-9
                                                             33, 35, 37, 17, 7,  19, 20, 21, 22, 23, // 10-19
                                                             25, 0,  0,  24, 0,  0,  0,  0,  0,  0,  // 20-29
                                                             39, 43, 41, 45, 49, 47, 48, 0,  0,  0,  // 30-39
                                                             0,  57, 58, 59, 60, 51, 53, 55, 61, 63, // 40-49
                                                             65, 67, 69, 71, 61, 63, 65, 67, 69, 71, // 50-59
                                                             0,  0};
// Depth, shadow map and the two defaults are resolved before the lookup.
const int32_t kRenderTextureFormatRows[kGLESRenderTextureFormatCount] = {3,  0,  21, 0,  15, 17, 16, 0,  11, 0, 0,
                                                                         25, 23, 20, 22, 19, 12, 28, 27, 26, 7, -1};
// Entry 0 has no depth format. The other two lead to row 29, the 16-bit depth, and row 30, whose
// actual format depends on the caps.
const int32_t kDepthFormatRows[kGLESDepthFormatCount] = {0, 29, 30};

// Keeps the table below to one short call per row. The swizzle number corresponds to a row of
// kSwizzleGLES, for example 4 for plain RGBA.
FormatDescGLES Row(uint32_t internalFormat, uint32_t externalFormat, uint32_t type, uint32_t flags, uint32_t swizzle)
{
    return {internalFormat, externalFormat, type, flags, swizzle};
}

// The first six kinds have different constants in the KHR and EXT label extensions, while the
// remaining five use the same ones in both. Kind 7 is the second shared entry, GL_SAMPLER. The
// index is not checked, so kind must lie between 0 and 10, and the loop in BuildEnumMapGLES
// provides that.
uint32_t LabelNamespace(int kind, bool khr)
{
    static const uint32_t khrNames[6] = {GL_BUFFER,       GL_SHADER, GL_PROGRAM,
                                         GL_VERTEX_ARRAY, GL_QUERY,  GL_PROGRAM_PIPELINE};
    static const uint32_t extNames[6] = {GL_BUFFER_OBJECT_EXT,  GL_SHADER_OBJECT_EXT,
                                         GL_PROGRAM_OBJECT_EXT, GL_VERTEX_ARRAY_OBJECT_EXT,
                                         GL_QUERY_OBJECT_EXT,   GL_PROGRAM_PIPELINE_OBJECT_EXT};
    static const uint32_t shared[5] = {GL_TRANSFORM_FEEDBACK, GL_SAMPLER, GL_TEXTURE, GL_RENDERBUFFER, GL_FRAMEBUFFER};
    return kind < 6 ? (khr ? khrNames[kind] : extNames[kind]) : shared[kind - 6];
}
} // namespace

// Fills all rows for one device. A row keeps its number and meaning on every device, and just the
// GL constants in it vary, so code that holds a row number needs no knowledge of the caps.
void BuildFormatTableGLES(FormatDescGLES (&rows)[kGLESFormatCount], const GraphicsCaps& caps, GfxDeviceLevelGL level)
{
    const GraphicsCapsGL& gl = caps.gl;
    const bool es2 = level == kGfxLevelES2;
    // Relies on the order of the level enum, in which the desktop core levels come last.
    const bool desktop = level >= kGfxLevelCore32;
    const bool T = gl.hasTextureStorage;
    // True where sized internal formats are to be used. OpenGL ES 2 wants the unsized name in
    // glTexImage2D, equal to the external format, but its texture storage extension takes sized
    // names, so T turns them on there as well.
    const bool S = !es2 || T;
    const bool R = gl.hasSRGBTextures;
    const int W = gl.textureSwizzleLevel;
    const uint32_t t = T ? uint32_t(kFormatFlagImmutableStorage) : 0u;
    // ETC rows do not take the common flags in t. Their storage flag follows a cap of its own, and
    // they carry the flag for a mip chain that ends at 4.
    const uint32_t etc = kFormatFlagCompressed | kFormatFlagMipChainEndsAt4 |
                         (gl.disallowETCTextureStorage ? 0u : uint32_t(kFormatFlagImmutableStorage));
    // The OES extension for ES 2 gave half floats a constant whose value differs from the later
    // GL_HALF_FLOAT, so the two cannot be exchanged.
    const uint32_t half = es2 ? GL_HALF_FLOAT_OES : GL_HALF_FLOAT;
    const uint32_t UB = GL_UNSIGNED_BYTE;
    const uint32_t compressed = t | kFormatFlagCompressed;

    // Without sRGB textures the sRGB rows hold the linear formats, so the row stays usable but is
    // sampled without conversion. With them, a sized GL_SRGB8 is uploaded as GL_RGB, while the
    // unsized GL_SRGB_EXT needs the same name on both sides.
    const uint32_t srgbInternal = R ? (S ? GL_SRGB8 : GL_SRGB_EXT) : (S ? GL_RGB8 : GL_RGB);
    const uint32_t srgbExternal = R && !S ? GL_SRGB_EXT : GL_RGB;
    const uint32_t srgbAlphaInternal = R ? (S ? GL_SRGB8_ALPHA8 : GL_SRGB_ALPHA_EXT) : (S ? GL_RGBA8 : GL_RGBA);
    const uint32_t srgbAlphaExternal = R && !S ? GL_SRGB_ALPHA_EXT : GL_RGBA;
    // At swizzle level 1 the data is declared as BGRA. Desktop GL stores that in GL_RGBA8, whereas
    // GL ES wants a BGRA internal format too. At other levels the bytes are declared as RGBA, and
    // the row's swizzle 6 describes the exchange of red and blue.
    const uint32_t bgraInternal =
        W == 1 ? (desktop ? GL_RGBA8 : (T ? GL_BGRA8_EXT : GL_BGRA_EXT)) : (S ? GL_RGBA8 : GL_RGBA);
    const uint32_t bgraExternal = W == 1 ? GL_BGRA_EXT : GL_RGBA;
    // Used by the 16-bit depth row, and again as the last resort of the 24-bit one.
    const uint32_t depth16 = gl.hasNVDepthNonlinear ? GL_DEPTH_COMPONENT16_NONLINEAR_NV : GL_DEPTH_COMPONENT16;
    const bool packed = caps.hasPackedDepthStencil;

    // The position of a line is its row number, which the index tables above and the ranges in
    // GetSRGBFormatGLES spell out as plain numbers. A line inserted in the middle would shift all
    // later ones, and a missing one would leave a zeroed row at the end without a compile error.
    // Row 0 is the empty format that unsupported engine formats point to. Where a linear format
    // has an sRGB partner, the linear one has the odd number and its partner the next even one, as
    // with rows 3 and 4. Row 30 tries packed depth-stencil, then 24-bit depth, then depth16.
    const FormatDescGLES table[kGLESFormatCount] = {
        Row(0, 0, 0, 0, 0),
        Row(GL_RGB8, GL_RGB, UB, t, 3),
        Row(srgbInternal, srgbExternal, UB, t, 3),
        Row(GL_RGBA8, GL_RGBA, UB, t, 4),
        Row(srgbAlphaInternal, srgbAlphaExternal, UB, t, 4),
        Row(GL_RGB8, GL_RGB, UB, t, 5),
        Row(srgbInternal, srgbExternal, UB, t, 5),
        Row(bgraInternal, bgraExternal, UB, t, 6),
        Row(srgbAlphaInternal, bgraExternal, UB, t, 6),
        Row(GL_RGBA8, GL_RGBA, UB, t, 8),
        Row(S ? GL_SRGB8_ALPHA8 : GL_SRGB_ALPHA_EXT, GL_RGBA, UB, t, 8),
        Row(GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, t, 4),
        Row(GL_R8, GL_RED, UB, t, 1),
        Row(W == 2 ? GL_R8 : GL_ALPHA, W == 2 ? GL_RED : GL_ALPHA, UB,
            !es2 && T && W != 0 ? uint32_t(kFormatFlagImmutableStorage) : 0u, 7),
        Row(GL_R16, GL_RED, GL_UNSIGNED_SHORT, t, 7),
        Row(GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, t, 3),
        Row(GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, t, 4),
        Row(GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, t, 4),
        Row(GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, t, 6),
        Row(GL_R16F, GL_RED, half, t | kFormatFlagFloat16, 1),
        Row(GL_RG16F, GL_RG, half, t | kFormatFlagFloat16, 2),
        Row(GL_RGBA16F, GL_RGBA, half, t | kFormatFlagFloat16, 4),
        Row(GL_R32F, GL_RED, GL_FLOAT, t | kFormatFlagFloat32, 1),
        Row(GL_RG32F, GL_RG, GL_FLOAT, t | kFormatFlagFloat32, 2),
        Row(GL_RGB32F, GL_RGB, GL_FLOAT, t | kFormatFlagFloat32, 3),
        Row(GL_RGBA32F, GL_RGBA, GL_FLOAT, t | kFormatFlagFloat32, 4),
        Row(GL_R32I, GL_RED_INTEGER, GL_INT, t | kFormatFlagInteger, 1),
        Row(GL_RG32I, GL_RG_INTEGER, GL_INT, t | kFormatFlagInteger, 2),
        Row(GL_RGBA32I, GL_RGBA_INTEGER, GL_INT, t | kFormatFlagInteger, 4),
        Row(depth16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, t | kFormatFlagDepth, 4),
        Row(packed          ? GL_DEPTH24_STENCIL8
            : gl.hasDepth24 ? GL_DEPTH_COMPONENT24
                            : depth16,
            packed ? GL_DEPTH_STENCIL : GL_DEPTH_COMPONENT,
            packed          ? GL_UNSIGNED_INT_24_8
            : gl.hasDepth24 ? GL_UNSIGNED_INT
                            : GL_UNSIGNED_SHORT,
            t | kFormatFlagDepth | kFormatFlagStencil, 4),
        Row(GL_STENCIL_INDEX8, 0, 0, t | kFormatFlagStencil, 4),
        Row(GL_COVERAGE_COMPONENT4_NV, 0, 0, t, 4),
        Row(GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 0, 0, compressed, 3),
        Row(gl.hasSRGBDXT ? GL_COMPRESSED_SRGB_S3TC_DXT1_EXT : GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 0, 0, compressed, 3),
        Row(GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, compressed, 4),
        Row(gl.hasSRGBDXT ? GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT : GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, compressed,
            4),
        Row(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, compressed, 4),
        Row(gl.hasSRGBDXT ? GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT : GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, compressed,
            4),
        Row(GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, 0, 0, compressed, 3),
        Row(gl.hasSRGBPVRTC ? GL_COMPRESSED_SRGB_PVRTC_2BPPV1_EXT : GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, 0, 0,
            compressed, 3),
        Row(GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, 0, 0, compressed, 3),
        Row(gl.hasSRGBPVRTC ? GL_COMPRESSED_SRGB_PVRTC_4BPPV1_EXT : GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, 0, 0,
            compressed, 3),
        Row(GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, 0, 0, compressed, 4),
        Row(gl.hasSRGBPVRTC ? GL_COMPRESSED_SRGB_ALPHA_PVRTC_2BPPV1_EXT : GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, 0, 0,
            compressed, 4),
        Row(GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 0, 0, compressed, 4),
        Row(gl.hasSRGBPVRTC ? GL_COMPRESSED_SRGB_ALPHA_PVRTC_4BPPV1_EXT : GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 0, 0,
            compressed, 4),
        Row(GL_ATC_RGB_AMD, 0, 0, compressed, 3),
        Row(GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD, 0, 0, compressed, 4),
        Row(es2 ? GL_ETC1_RGB8_OES : GL_COMPRESSED_RGB8_ETC2, 0, 0, etc, 3),
        Row(es2 ? GL_ETC1_RGB8_OES : GL_COMPRESSED_SRGB8_ETC2, 0, 0, etc, 3),
        Row(GL_COMPRESSED_RGB8_ETC2, 0, 0, etc, 3),
        Row(GL_COMPRESSED_SRGB8_ETC2, 0, 0, etc, 3),
        Row(GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, 0, 0, etc, 4),
        Row(GL_COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2, 0, 0, etc, 4),
        Row(GL_COMPRESSED_RGBA8_ETC2_EAC, 0, 0, etc, 4),
        Row(GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC, 0, 0, etc, 4),
        Row(GL_COMPRESSED_R11_EAC, 0, 0, etc, 1),
        Row(GL_COMPRESSED_SIGNED_R11_EAC, 0, 0, etc, 1),
        Row(GL_COMPRESSED_RG11_EAC, 0, 0, etc, 2),
        Row(GL_COMPRESSED_SIGNED_RG11_EAC, 0, 0, etc, 2),
        Row(GL_COMPRESSED_RGBA_ASTC_4x4_KHR, 0, 0, compressed, 4),
        Row(GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR, 0, 0, compressed, 4),
        Row(GL_COMPRESSED_RGBA_ASTC_5x5_KHR, 0, 0, compressed, 4),
        Row(GL_COMPRESSED_SRGB8_ALPHA8_ASTC_5x5_KHR, 0, 0, compressed, 4),
        Row(GL_COMPRESSED_RGBA_ASTC_6x6_KHR, 0, 0, compressed, 4),
        Row(GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x6_KHR, 0, 0, compressed, 4),
        Row(GL_COMPRESSED_RGBA_ASTC_8x8_KHR, 0, 0, compressed, 4),
        Row(GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x8_KHR, 0, 0, compressed, 4),
        Row(GL_COMPRESSED_RGBA_ASTC_10x10_KHR, 0, 0, compressed, 4),
        Row(GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x10_KHR, 0, 0, compressed, 4),
        Row(GL_COMPRESSED_RGBA_ASTC_12x12_KHR, 0, 0, compressed, 4),
        Row(GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x12_KHR, 0, 0, compressed, 4),
    };
    // Both arrays have kGLESFormatCount rows, so the copy replaces the whole table and leaves
    // nothing from an earlier device.
    std::memcpy(rows, table, sizeof(table));
}

// Fills the whole map, first the parts that are the same everywhere and then those that depend on
// caps and level. The caps must be final by then, since the map keeps the choices and not the
// caps.
void BuildEnumMapGLES(EnumMapGLES& map, const GraphicsCaps& caps, GfxDeviceLevelGL level)
{
    // The size of the destination sets the length of these copies, so each source table must have
    // at least as many entries as the map's array.
    std::memcpy(map.textureFormat, kTextureFormatRows, sizeof(map.textureFormat));
    // The last entry of this table is -1, which is not a row and must not be used as an index into
    // map.format.
    std::memcpy(map.renderTextureFormat, kRenderTextureFormatRows, sizeof(map.renderTextureFormat));
    std::memcpy(map.depthFormat, kDepthFormatRows, sizeof(map.depthFormat));
    std::memcpy(map.bufferTarget, kBufferTargetGLES, sizeof(map.bufferTarget));
    // Every entry from the caps of this activation: a device made after
    // another one failed must not keep the first one's.
    BuildFormatTableGLES(map.format, caps, level);
    // The order is 2D, 3D, cube, because GetTextureTargetGLES indexes with the distance from
    // kTexDim2D.
    map.textureTarget[0] = GL_TEXTURE_2D;
    // Without 3D textures the lookup gives the same answer as for a dimension outside the table,
    // so a caller has one case to test.
    map.textureTarget[1] = caps.has3DTextures ? GL_TEXTURE_3D : kGLNoEquivalent;
    map.textureTarget[2] = GL_TEXTURE_CUBE_MAP;
    // The order must agree with typeCodes in PackVertexAttribGLES, which is indexed by the same
    // vertex type. Half floats need the OES constant on ES 2 here as well.
    const uint32_t vertexTypes[kGLESVertexTypeCount] = {
        GL_FLOAT, uint32_t(level == kGfxLevelES2 ? GL_HALF_FLOAT_OES : GL_HALF_FLOAT), GL_UNSIGNED_BYTE, GL_BYTE,
        GL_UNSIGNED_INT};
    std::memcpy(map.vertexType, vertexTypes, sizeof(vertexTypes));
    for (int kind = 0; kind < kGLESLabelKindCount; ++kind)
        map.labelNamespace[kind] = LabelNamespace(kind, caps.gl.useKHRDebugLabels);
    // Without separate targets both entries are GL_FRAMEBUFFER. Binding a framebuffer for reading
    // then also changes the one drawn to.
    const bool separate = caps.gl.hasSeparateDrawReadFramebuffer;
    map.framebufferTarget[0] = separate ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER;
    map.framebufferTarget[1] = separate ? GL_READ_FRAMEBUFFER : GL_FRAMEBUFFER;
}

// Gives the sRGB partner of a row, or the row itself if it has none. It is safe to apply twice: 3
// becomes 4, and 4 stays 4.
int GetSRGBFormatGLES(int row)
{
    // The gaps between the ranges are rows without an sRGB partner: 11 to 32 with the packed,
    // float, integer and depth formats, 47 and 48 with ATC, and 57 to 60 with the one- and
    // two-channel EAC formats.
    const bool paired =
        (row >= 1 && row <= 10) || (row >= 33 && row <= 46) || (row >= 49 && row <= 56) || (row >= 61 && row <= 72);
    if (!paired)
        return row;
    // Inside the ranges odd rows are linear, so 49 gives 50, and even rows are sRGB already.
    return (row & 1) ? row + 1 : row;
}

// Dimensions outside the range from 2D to cube give kGLNoEquivalent instead of reading past the
// three entries.
uint32_t GetTextureTargetGLES(const EnumMapGLES& map, int dimension)
{
    return dimension >= kTexDim2D && dimension <= kTexDimCube ? map.textureTarget[dimension - kTexDim2D]
                                                              : kGLNoEquivalent;
}

// The inverse of kShaderStageGLES, found by a search as GL's constants are not consecutive. The
// result is 0 to 5, or kGLNoEquivalent for a type that is no shader stage, so it must be tested
// before it is used as an index.
uint32_t GetShaderStageFromGLTypeGLES(uint32_t type)
{
    for (uint32_t stage = 0; stage < 6; ++stage)
        if (kShaderStageGLES[stage] == type)
            return stage;
    return kGLNoEquivalent;
}

// Packs an attribute's format into one byte: the kind in bits 0 and 1, the component count less
// one in bits 2 and 3, the type code from bit 4 up. Kind 2 with 3 components of type 1 gives 2 | 8
// | 0x10 = 0x1A.
uint8_t PackVertexAttribGLES(int kind, int componentCount, int vertexType)
{
    // The codes do not rise with the index: type 2, the unsigned byte, has 0x30 and type 3, the
    // signed one, has 0x20.
    static const uint8_t typeCodes[kGLESVertexTypeCount] = {0x00, 0x10, 0x30, 0x20, 0x40};
    const uint8_t kindCode = uint8_t(kind & 3);
    // Counts of 1 to 4 become 0 to 3 and fill the two bits. The mask protects the neighbouring
    // fields, but a count of 5 would come out like 1.
    const uint8_t countCode = uint8_t(((componentCount - 1) & 3) * 4);
    // An unknown type gets code 0, the same as GL_FLOAT, so the packed byte does not show that the
    // type was out of range.
    const uint8_t typeCode = vertexType >= 0 && vertexType < kGLESVertexTypeCount ? typeCodes[vertexType] : 0;
    return uint8_t(kindCode | countCode | typeCode);
}

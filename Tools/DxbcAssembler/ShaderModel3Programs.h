#pragma once
// Shader model 3 program texts for the builder's assembler: the Direct3D 9
// forms of the team's blit, colour, GUI, canvas and lit programs, the lit
// ones' shadows and the screen-space shadow collector. Each stage has its own
// register file; matrices take one register a row (the device stores rows),
// so "m4x4 o0, r0, c0" is the matrix in c0..c3 times r0. Positions come in
// as three floats and get w = 1 here.

#include <string>

// glstate_matrix_mvp (c0..c3) times the position; TEXCOORD 0 passed on.
inline const char* const kShaderModel3MvpTexcoordVertexProgram = R"(vs_3_0
dcl_position v0
dcl_texcoord0 v1
dcl_position o0
dcl_texcoord0 o1.xy
def c4, 1, 0, 0, 0
mov r0.xyz, v0
mov r0.w, c4.x
m4x4 o0, r0, c0
mov o1.xy, v1
)";

// _MainTex (s0) at TEXCOORD 0.
inline const char* const kShaderModel3BlitPixelProgram = R"(ps_3_0
dcl_texcoord0 v0.xy
dcl_2d s0
texld r0, v0, s0
mov oC0, r0
)";

// _MainTex (s0) at TEXCOORD 0, its colour turned over: 1 - rgb, alpha kept.
inline const char* const kShaderModel3InvertPixelProgram = R"(ps_3_0
dcl_texcoord0 v0.xy
dcl_2d s0
def c0, 1, 0, 0, 0
texld r0, v0, s0
add r0.xyz, -r0, c0.x
mov oC0, r0
)";

// The lower-half tint: dropped where TEXCOORD 0 is past half way up from
// the screen's bottom (1 - y when the source's rows run from the top: a
// negative _MainTex_TexelSize.y, c1); else _MainTex (s0) there times _Tint
// (c0).
inline const char* const kShaderModel3TintLowerHalfPixelProgram = R"(ps_3_0
dcl_texcoord0 v0.xy
dcl_2d s0
def c2, 0.5, 1, 0, 0
add r1.x, c2.y, -v0.y
cmp r0.x, c1.y, v0.y, r1.x
add r0, c2.x, -r0.x
texkill r0
texld r1, v0, s0
mul r1, r1, c0
mov oC0, r1
)";
// glstate_matrix_mvp (c0..c3) times the position; COLOR 0 passed on.
inline const char* const kShaderModel3VertexColorVertexProgram = R"(vs_3_0
dcl_position v0
dcl_color0 v1
dcl_position o0
dcl_color0 o1
def c4, 1, 0, 0, 0
mov r0.xyz, v0
mov r0.w, c4.x
m4x4 o0, r0, c0
mov o1, v1
)";

inline const char* const kShaderModel3VertexColorPixelProgram = R"(ps_3_0
dcl_color0 v0
mov oC0, v0
)";

// glstate_matrix_mvp (c0..c3) times the position alone.
inline const char* const kShaderModel3MvpVertexProgram = R"(vs_3_0
dcl_position v0
dcl_position o0
def c4, 1, 0, 0, 0
mov r0.xyz, v0
mov r0.w, c4.x
m4x4 o0, r0, c0
)";

inline const char* const kShaderModel3MagentaPixelProgram = R"(ps_3_0
def c0, 1, 0, 1, 1
mov oC0, c0
)";

// _Color (c0) written.
inline const char* const kShaderModel3ColorPixelProgram = R"(ps_3_0
mov oC0, c0
)";

// The lit shader's vertex program: POSITION, NORMAL and TEXCOORD 0 in; the
// clip position through glstate_matrix_mvp (c0..c3); the texture coordinate,
// the world position and the world normal through _Object2World (c4..c7)
// out as TEXCOORD 0, 1 and 2.
inline const char* const kShaderModel3LitVertexProgram = R"(vs_3_0
dcl_position v0
dcl_normal v1
dcl_texcoord0 v2
dcl_position o0
dcl_texcoord0 o1.xy
dcl_texcoord1 o2.xyz
dcl_texcoord2 o3.xyz
def c8, 1, 0, 0, 0
mov r0.xyz, v0
mov r0.w, c8.x
m4x4 o0, r0, c0
mov o1.xy, v2
m4x3 o2.xyz, r0, c4
m3x3 o3.xyz, v1, c4
)";

// The lit shader's base pass: _MainTex (s0) tinted by _Color (c0), lit by
// _LightColor0 (c2) times the clamped cosine between the normalized normal
// and the normalized _WorldSpaceLightPos0 (c1) plus
// glstate_lightmodel_ambient (c3).
inline const char* const kShaderModel3LitBasePixelProgram = R"(ps_3_0
dcl_texcoord0 v0.xy
dcl_texcoord2 v1.xyz
dcl_2d s0
def c4, 0, 0, 0, 0
texld r0, v0, s0
mul r0, r0, c0
nrm r1.xyz, v1
nrm r2.xyz, c1
dp3 r1.x, r1, r2
max r1.x, r1.x, c4.x
mad r1.xyz, c2, r1.x, c3
mul r0.xyz, r0, r1
mov oC0, r0
)";

// The lit shader's add pass for one point or directional light: _MainTex
// (s0) tinted by _Color (c0) and _LightColor0 (c2) times the clamped cosine
// between the normalized normal and the direction to _WorldSpaceLightPos0
// (c1; w 0 a direction, 1 a position), for a point light attenuated by
// 1 / (1 + 25 q) inside its range, q the squared length of the world position
// through _LightMatrix0 (c3..c6), 0 outside; alpha 0.
inline const char* const kShaderModel3LitAddPixelProgram = R"(ps_3_0
dcl_texcoord0 v0.xy
dcl_texcoord1 v1.xyz
dcl_texcoord2 v2.xyz
dcl_2d s0
def c7, 1, 25, 0, 0
texld r0, v0, s0
mul r0, r0, c0
nrm r1.xyz, v2
mad r2.xyz, v1, -c1.w, c1
mov r4.xyz, v1
mov r4.w, c7.x
m4x3 r3.xyz, r4, c3
dp3 r3.x, r3, r3
mad r3.y, r3.x, c7.y, c7.x
rcp r3.y, r3.y
add r3.z, r3.x, -c7.x
cmp r3.y, r3.z, c7.z, r3.y
cmp r3.y, -|c1.w|, c7.x, r3.y
nrm r2.xyz, r2
dp3 r1.x, r1, r2
max r1.x, r1.x, c7.z
mul r1.x, r1.x, r3.y
mul r0.xyz, r0, c2
mul r0.xyz, r0, r1.x
mov r0.w, c7.z
mov oC0, r0
)";

// The textured, vertex-coloured shaders' vertex program (the GUI texture,
// font, flare and sprite shaders): the position through glstate_matrix_mvp
// (c0..c3), COLOR 0 passed on, for the sprites tinted by _Color (c4), and
// TEXCOORD 0 passed on.
inline const char* const kShaderModel3ColorTexcoordVertexProgram = R"(vs_3_0
dcl_position v0
dcl_color0 v1
dcl_texcoord0 v2
dcl_position o0
dcl_color0 o1
dcl_texcoord0 o2.xy
def c8, 1, 0, 0, 0
mov r0.xyz, v0
mov r0.w, c8.x
m4x4 o0, r0, c0
mov o1, v1
mov o2.xy, v2
)";

inline const char* const kShaderModel3TintedColorTexcoordVertexProgram = R"(vs_3_0
dcl_position v0
dcl_color0 v1
dcl_texcoord0 v2
dcl_position o0
dcl_color0 o1
dcl_texcoord0 o2.xy
def c8, 1, 0, 0, 0
mov r0.xyz, v0
mov r0.w, c8.x
m4x4 o0, r0, c0
mul o1, v1, c4
mov o2.xy, v2
)";

// Their pixel programs: the texture (s0) at TEXCOORD 0 times COLOR 0; for
// text, the colour with its alpha times the texture's.
inline const char* const kShaderModel3ColorTexturePixelProgram = R"(ps_3_0
dcl_color0 v0
dcl_texcoord0 v1.xy
dcl_2d s0
texld r0, v1, s0
mul r0, r0, v0
mov oC0, r0
)";

inline const char* const kShaderModel3TextPixelProgram = R"(ps_3_0
dcl_color0 v0
dcl_texcoord0 v1.xy
dcl_2d s0
texld r0, v1, s0
mov r1, v0
mul r1.w, v0.w, r0.w
mov oC0, r1
)";

// The lit shader's shadow caster pass for directional and spot lights:
// POSITION and NORMAL in; the world position through _Object2World (c4..c7)
// moved by quelt_LightShadowBias (c13): when its y is set, against the
// normalized world normal by z times the sine of the angle to
// _WorldSpaceLightPos0 (c12), else when its x is set, away from the light by
// x; then back through _World2Object (c8..c11) and glstate_matrix_mvp
// (c0..c3), the clip depth raised by x and kept off the near plane when y is
// set. The sine is 1 / rsq(1 - cos^2), which is 0 where the cosine is 1.
// With neither x nor y set (the camera's depth pass) the clip position is
// kShaderModel3LitVertexProgram's, made by the same instruction, so that
// forward passes testing LessEqual against this depth meet it exactly.
inline const char* const kShaderModel3LitCasterVertexProgram = R"(vs_3_0
dcl_position v0
dcl_normal v1
dcl_position o0
def c14, 1, 0, 0, 0
mov r6.xyz, v0
mov r6.w, c14.x
m4x4 r0, r6, c4
m3x3 r1.xyz, v1, c4
nrm r7.xyz, r1
nrm r2.xyz, c12
dp3 r2.x, r7, r2
mad r2.y, r2.x, -r2.x, c14.x
max r2.y, r2.y, c14.y
rsq r2.z, r2.y
rcp r2.z, r2.z
mul r2.z, r2.z, c13.z
mad r3.xyz, r7, -r2.z, r0
add r4.xyz, r0, -c12
nrm r5.xyz, r4
mad r4.xyz, r5, c13.x, r0
cmp r4.xyz, -|c13.x|, r0, r4
cmp r0.xyz, -|c13.y|, r4, r3
m4x4 r1, r0, c8
m4x4 r2, r1, c0
add r3.x, r2.z, c13.x
max r3.x, r3.x, c14.y
cmp r2.z, -|c13.y|, r2.z, r3.x
m4x4 r4, r6, c0
add r5.x, -|c13.x|, -|c13.y|
cmp o0, r5.x, r4, r2
)";

// Zero in every channel (the caster's colour).
inline const char* const kShaderModel3ZeroPixelProgram = R"(ps_3_0
def c0, 0, 0, 0, 0
mov oC0, c0
)";

// The lit shader's shadow caster pass for a point light's cube map
// (SHADOWS_CUBE): POSITION in through glstate_matrix_mvp (c0..c3), the world
// position through _Object2World (c4..c7) out as TEXCOORD 0 and the depth
// bias, x of quelt_LightShadowBias (c8), as TEXCOORD 1.
inline const char* const kShaderModel3LitCubeCasterVertexProgram = R"(vs_3_0
dcl_position v0
dcl_position o0
dcl_texcoord0 o1.xyz
dcl_texcoord1 o2.x
def c9, 1, 0, 0, 0
mov r0.xyz, v0
mov r0.w, c9.x
m4x4 o0, r0, c0
m4x3 o1.xyz, r0, c4
mov o2.x, c8.x
)";

// Its pixel program: the distance from the light's position (xyz of
// _LightPositionRange, c0) plus the bias, times its w (one over the range),
// in every channel.
inline const char* const kShaderModel3LitCubeCasterPixelProgram = R"(ps_3_0
dcl_texcoord0 v0.xyz
dcl_texcoord1 v1.x
add r0.xyz, v0, -c0
dp3 r0.x, r0, r0
rsq r0.x, r0.x
rcp r0.x, r0.x
add r0.x, r0.x, v1.x
mul r0, r0.x, c0.w
mov oC0, r0
)";

// The constants the lit shadowed passes define: c20 = (1, 25, 0, 4), c21 =
// (2, 0.25, 0.5, -1).
inline const char* const kShaderModel3LitShadowDefinitions = "def c20, 1, 25, 0, 4\ndef c21, 2, 0.25, 0.5, -1\n";

// A directional or spot light's shadow from its map as the lit shaders'
// GLSL computes it, for the world position in v1 (or `world`, a register
// holding it in xyz): c = _World2Shadow
// (c<base>..c<base+3>) times the position; lit = _ShadowMapTexture (s1, a
// depth texture the device compares) at c through texldp (soft: the mean
// of four texld taps at c.xyz / c.w moved by xy of _ShadowOffsets0..3,
// c<base+6>..c<base+9>); the shadow is min(mix(x of _LightShadowData, 1,
// lit) + fade, 1), fade the distance from quelt_ShadowFadeCenterAndType
// (c<base+5>) times z of _LightShadowData (c<base+4>) plus its w, clamped
// to 0..1. Temporaries r6, r8 and r9; the shadow ends in r7.x.
inline std::string ShaderModel3MapShadowSnippet(int base, bool soft, const std::string& world = "v1")
{
    auto c = [base](int offset) { return "c" + std::to_string(base + offset); };
    std::string text = "mov r6.xyz, " + world + "\nmov r6.w, c20.x\nm4x4 r8, r6, " + c(0) + "\n";
    if (soft)
    {
        text += "rcp r8.w, r8.w\nmul r8.xyz, r8, r8.w\nmov r9.zw, r8\n";
        for (int tap = 0; tap < 4; ++tap)
            text += "add r9.xy, r8, " + c(6 + tap) + "\ntexld r6, r9, s1\n" +
                    (tap == 0 ? "mov r7.x, r6.x\n" : "add r7.x, r7.x, r6.x\n");
        text += "mul r7.x, r7.x, c21.y\n";
    }
    else
        text += "texldp r7, r8, s1\n";
    const std::string data = c(4);
    text += "add r6.x, c20.x, -" + data + ".x\nmad r7.x, r7.x, r6.x, " + data + ".x\nadd r6.xyz, " + world + ", -" +
            c(5) + "\ndp3 r6.x, r6, r6\nrsq r6.x, r6.x\nrcp r6.x, r6.x\nmad_sat r6.x, r6.x, " + data + ".z, " + data +
            ".w\nadd r7.x, r7.x, r6.x\nmin r7.x, r7.x, c20.x\n";
    return text;
}

// A point light's shadow from its cube map as the GLSL computes it: v = the
// world position (v1, or `world`) less xyz of _LightPositionRange (c<base>); the
// distance over the range kept in _ShadowMapTexture (s1, a cube) along v
// compared with |v| times its w: lit 0 where the stored one is smaller,
// else 1; the shadow is mix(x of _LightShadowData (c<base+1>), 1, lit).
// Temporary r8; the shadow ends in r7.x.
inline std::string ShaderModel3CubeShadowSnippet(int base, const std::string& world = "v1")
{
    const std::string range = "c" + std::to_string(base), data = "c" + std::to_string(base + 1);
    return "add r8.xyz, " + world + ", -" + range +
           "\ntexld r7, r8, s1\ndp3 r8.w, r8, r8\nrsq r8.w, r8.w\nrcp r8.w, r8.w\n" + "mul r8.w, r8.w, " + range +
           ".w\nadd r8.w, r7.x, -r8.w\ncmp r7.x, r8.w, c20.x, c20.z\nadd r8.x, c20.x, -" + data +
           ".x\nmad r7.x, r7.x, r8.x, " + data + ".x\n";
}

// A directional light's shadow from the screen-space mask (SHADOWS_SCREEN
// without SHADOWS_NATIVE), which holds the strength and the fade already:
// _ShadowMapTexture (s1) at the pixel's centre (vPos + 0.5) over xy of
// _ScreenParams (c<base>), the rows counted from the bottom as the mask's
// are: from the top where x of _ProjectionParams (c<base+1>) is 1 (an
// upright target), from the bottom where it is -1. Temporary r8; the shadow
// ends in r7.x.
inline std::string ShaderModel3ScreenShadowSnippet(int base)
{
    const std::string screen = "c" + std::to_string(base), projection = "c" + std::to_string(base + 1);
    return "add r8.xy, vPos, c21.z\nrcp r8.z, " + screen + ".x\nrcp r8.w, " + screen +
           ".y\nmul r8.x, r8.x, r8.z\nmul r8.y, r8.y, r8.w\nadd r8.y, -r8.y, c21.z\nmad r8.y, " + projection +
           ".x, r8.y, c21.z\ntexld r7, r8, s1\n";
}

// The lit shader's forward base pass with a directional light's shadow: the
// pass without shadows with the light's cosine scaled by the shadow; 1 and
// 2, hard and soft from its map (SHADOWS_SCREEN SHADOWS_NATIVE, soft:
// SHADOWS_SOFT too), ShaderModel3MapShadowSnippet at c4; 3, from the
// screen-space mask (SHADOWS_SCREEN), ShaderModel3ScreenShadowSnippet at c4.
// TEXCOORD 1, the world position, in v1, the normal in v2.
inline std::string ShaderModel3LitBaseShadowPixelProgram(int shadow)
{
    return std::string("ps_3_0\ndcl_texcoord0 v0.xy\ndcl_texcoord1 v1.xyz\ndcl_texcoord2 v2.xyz\ndcl_2d s0\n"
                       "dcl_2d s1\n") +
           (shadow == 3 ? "dcl vPos.xy\n" : "") + kShaderModel3LitShadowDefinitions +
           "texld r0, v0, s0\nmul r0, r0, c0\nnrm r1.xyz, v2\nnrm r2.xyz, c1\ndp3 r1.x, r1, r2\n"
           "max r1.x, r1.x, c20.z\n" +
           (shadow == 3 ? ShaderModel3ScreenShadowSnippet(4) : ShaderModel3MapShadowSnippet(4, shadow == 2)) +
           "mul r1.x, r1.x, r7.x\nmad r1.xyz, c2, r1.x, c3\nmul r0.xyz, r0, r1\nmov oC0, r0\n";
}

// The screen-space shadow collector's vertex program: POSITION through
// glstate_matrix_mvp (c0..c3), TEXCOORD 0 and the view ray, NORMAL, passed on
// as TEXCOORD 0 and 1.
inline const char* const kShaderModel3CollectShadowsVertexProgram = R"(vs_3_0
dcl_position v0
dcl_normal v1
dcl_texcoord0 v2
dcl_position o0
dcl_texcoord0 o1.xy
dcl_texcoord1 o2.xyz
def c4, 1, 0, 0, 0
mov r0.xyz, v0
mov r0.w, c4.x
m4x4 o0, r0, c0
mov o1.xy, v2
mov o2.xyz, v1
)";

// Its pixel program as the collector's GLSL computes it with native maps:
// the depth of _CameraDepthTexture (s0) at TEXCOORD 0 made linear (0..1)
// through _ZBufferParams (c0), the view position the ray of TEXCOORD 1 times
// it, the world position through _CameraToWorld (c1..c4); the map
// coordinate through _World2Shadow (c5..c8), or the cascades' _World2Shadow,
// _World2Shadow1..3 (c5, c10, c14, c18) weighted by the pixel's cascade: the
// first of the split spheres quelt_ShadowSplitSpheres0..3 (c22..c25) whose
// squared radius (quelt_ShadowSplitSqRadii, c26) takes the position, or the
// split whose _LightSplitsNear (c22) and _LightSplitsFar (c23) hold the view
// depth. The map, _ShadowMapTexture (s1, a depth texture the device
// compares), at the coordinate; lit is mix(x of _LightShadowData (c9), 1, the
// comparison), faded by the view depth times its z plus its w clamped to
// 0..1, their sum at most 1 in every channel. `cascades`: 0 one map, 1 split
// spheres, 2 split planes.
inline std::string ShaderModel3CollectShadowsPixelProgram(int cascades)
{
    std::string text = "ps_3_0\ndcl_texcoord0 v0.xy\ndcl_texcoord1 v1.xyz\ndcl_2d s0\ndcl_2d s1\n"
                       "def c30, 1, 0, 0.5, -1\n"
                       "texld r0, v0, s0\nmad r0.x, c0.x, r0.x, c0.y\nrcp r0.x, r0.x\nmul r0.xyz, v1, r0.x\n"
                       "mov r0.w, c30.x\nm4x4 r1, r0, c1\n";
    if (cascades == 0)
        text += "m4x4 r2, r1, c5\n";
    else
    {
        if (cascades == 1)
        {
            for (int sphere = 0; sphere < 4; ++sphere)
                text +=
                    "add r4.xyz, r1, -c" + std::to_string(22 + sphere) + "\ndp3 r3." + "xyzw"[sphere] + ", r4, r4\n";
            text += "slt r3, r3, c26\nadd_sat r3.yzw, r3, -r3.xxyz\n";
        }
        else
            text += "sge r3, r0.z, c22\nslt r4, r0.z, c23\nmul r3, r3, r4\n";
        const int bases[4] = {5, 10, 14, 18};
        for (int cascade = 0; cascade < 4; ++cascade)
            text += "m4x4 r4, r1, c" + std::to_string(bases[cascade]) + "\n" +
                    (cascade == 0 ? std::string("mul r2, r4, r3.x\n")
                                  : std::string("mad r2, r4, r3.") + "xyzw"[cascade] + ", r2\n");
    }
    return text + "texld r5, r2, s1\nadd r5.y, c30.x, -c9.x\nmad r5.x, r5.y, r5.x, c9.x\n"
                  "mad_sat r0.w, r0.z, c9.z, c9.w\nadd r5.x, r5.x, r0.w\nmin r5, r5.x, c30.x\nmov oC0, r5\n";
}

// The lit shader's forward add pass (kShaderModel3LitAddPixelProgram's
// lighting, the attenuation from all four rows of _LightMatrix0, c3..c6):
// with the spot light's cookie (SPOT) as the GLSL samples it, l =
// _LightMatrix0 times the world position, the attenuation times the alpha
// of _LightTexture0 (s2) at l.xy / l.w + 0.5 when l.w > 0, else 0; shadow 1
// and 2, hard and soft from the light's map (SHADOWS_NATIVE),
// ShaderModel3MapShadowSnippet at c7; shadow 3, a directional light's from
// the screen-space mask (SHADOWS_SCREEN alone),
// ShaderModel3ScreenShadowSnippet at c7; shadow 4, a point light's from its
// cube map (SHADOWS_CUBE), ShaderModel3CubeShadowSnippet at c7.
inline std::string ShaderModel3LitAddPixelProgram(bool spot, int shadow)
{
    std::string text = "ps_3_0\ndcl_texcoord0 v0.xy\ndcl_texcoord1 v1.xyz\ndcl_texcoord2 v2.xyz\ndcl_2d s0\n";
    if (shadow == 4)
        text += "dcl_cube s1\n";
    else if (shadow != 0)
        text += "dcl_2d s1\n";
    if (spot)
        text += "dcl_2d s2\n";
    if (shadow == 3)
        text += "dcl vPos.xy\n";
    text += kShaderModel3LitShadowDefinitions;
    text += "texld r0, v0, s0\nmul r0, r0, c0\nnrm r1.xyz, v2\nmad r2.xyz, v1, -c1.w, c1\nmov r4.xyz, v1\n"
            "mov r4.w, c20.x\nm4x4 r3, r4, c3\ndp3 r5.x, r3, r3\nmad r5.y, r5.x, c20.y, c20.x\nrcp r5.y, r5.y\n"
            "add r5.z, r5.x, -c20.x\ncmp r5.y, r5.z, c20.z, r5.y\n";
    if (spot)
        text += "rcp r6.w, r3.w\nmul r6.xy, r3, r6.w\nadd r6.xy, r6, c21.z\ntexld r6, r6, s2\n"
                "cmp r6.z, -r3.w, c20.z, r6.w\nmul r5.y, r5.y, r6.z\n";
    text += "cmp r5.y, -|c1.w|, c20.x, r5.y\nnrm r2.xyz, r2\ndp3 r1.x, r1, r2\nmax r1.x, r1.x, c20.z\n"
            "mul r1.x, r1.x, r5.y\n";
    if (shadow == 3)
        text += ShaderModel3ScreenShadowSnippet(7) + "mul r1.x, r1.x, r7.x\n";
    else if (shadow == 4)
        text += ShaderModel3CubeShadowSnippet(7) + "mul r1.x, r1.x, r7.x\n";
    else if (shadow != 0)
        text += ShaderModel3MapShadowSnippet(7, shadow == 2) + "mul r1.x, r1.x, r7.x\n";
    text += "mul r0.xyz, r0, c2\nmul r0.xyz, r0, r1.x\nmov r0.w, c20.z\nmov oC0, r0\n";
    return text;
}

// The halo shader's pixel program (after the textured, vertex-coloured
// vertex program): COLOR 0 times a falloff from 1 at the middle of TEXCOORD 0
// to 0 at the ring, 1 - 2 |uv - 0.5| clamped to 0..1.
inline const char* const kShaderModel3HaloPixelProgram = R"(ps_3_0
dcl_color0 v0
dcl_texcoord0 v1.xy
def c0, -0.5, -2, 1, 0
add r0.xy, v1, c0.x
mul r0.z, r0.x, r0.x
mad r0.z, r0.y, r0.y, r0.z
rsq r0.z, r0.z
rcp r0.z, r0.z
mad_sat r0.z, r0.z, c0.y, c0.z
mul r0, v0, r0.z
mov oC0, r0
)";

// The immediate-mode GUI's clipped textures and text: the textured,
// vertex-coloured vertex program with the model-view position
// (glstate_matrix_modelview0, c8..c11; text is placed by the view matrix)
// through _GUIClipTextureMatrix (c4..c7) out as TEXCOORD 1; the pixel program's
// alpha is multiplied by that of _GUIClipTexture (s1) there. Textures:
// _MainTex (s0) times COLOR 0; text: COLOR 0 with its alpha times the
// glyph's.
inline const char* const kShaderModel3GUIClipVertexProgram = R"(vs_3_0
dcl_position v0
dcl_color0 v1
dcl_texcoord0 v2
dcl_position o0
dcl_color0 o1
dcl_texcoord0 o2.xy
dcl_texcoord1 o3.xy
def c12, 1, 0, 0, 0
mov r0.xyz, v0
mov r0.w, c12.x
m4x4 o0, r0, c0
mov o1, v1
mov o2.xy, v2
m4x4 r2, r0, c8
m4x4 r1, r2, c4
mov o3.xy, r1
)";

inline std::string ShaderModel3GUIClipPixelProgram(bool text)
{
    return std::string("ps_3_0\ndcl_color0 v0\ndcl_texcoord0 v1.xy\ndcl_texcoord1 v2.xy\ndcl_2d s0\ndcl_2d s1\n"
                       "texld r0, v1, s0\ntexld r1, v2, s1\n") +
           (text ? "mov r2, v0\nmul r2.w, v0.w, r0.w\nmul r2.w, r2.w, r1.w\nmov oC0, r2\n"
                 : "mul r0, r0, v0\nmul r0.w, r0.w, r1.w\nmov oC0, r0\n");
}

// The canvas UI's default shader: the sprites' vertex program (COLOR 0
// tinted by _Color, c4) with the object-space position out as TEXCOORD 1;
// the pixel program's colour is (_MainTex (s0) + _TextureSampleAdd, c0)
// times COLOR 0, its alpha 0 outside _ClipRect (c1: x, y at least xy and at
// most zw).
inline const char* const kShaderModel3UIDefaultVertexProgram = R"(vs_3_0
dcl_position v0
dcl_color0 v1
dcl_texcoord0 v2
dcl_position o0
dcl_color0 o1
dcl_texcoord0 o2.xy
dcl_texcoord1 o3.xy
def c8, 1, 0, 0, 0
mov r0.xyz, v0
mov r0.w, c8.x
m4x4 o0, r0, c0
mul o1, v1, c4
mov o2.xy, v2
mov o3.xy, v0
)";

inline const char* const kShaderModel3UIDefaultPixelProgram = R"(ps_3_0
dcl_color0 v0
dcl_texcoord0 v1.xy
dcl_texcoord1 v2.xy
dcl_2d s0
def c2, 0, 1, 0, 0
texld r0, v1, s0
add r0, r0, c0
mul r0, r0, v0
add r1.xy, v2, -c1
add r1.zw, c1, -v2.xxxy
cmp r0.w, r1.x, r0.w, c2.x
cmp r0.w, r1.y, r0.w, c2.x
cmp r0.w, r1.z, r0.w, c2.x
cmp r0.w, r1.w, r0.w, c2.x
mov oC0, r0
)";

// The lit shader's meta pass (the albedo for light baking): the position in
// the lightmap's space, POSITION (v0) xy, or TEXCOORD 1 (v2) through
// quelt_LightmapST (c4) when x of quelt_MetaVertexControl (c6) is above 0,
// or TEXCOORD 2 (v3) through quelt_DynamicLightmapST (c5) when its y is, at
// z 0 through glstate_matrix_mvp (c0..c3); TEXCOORD 0 (v1) passed on. The
// choices are interpolations by 0 or 1.
inline const char* const kShaderModel3LitMetaVertexProgram = R"(vs_3_0
dcl_position v0
dcl_texcoord0 v1
dcl_texcoord1 v2
dcl_texcoord2 v3
dcl_position o0
dcl_texcoord0 o1.xy
def c7, 0, 1, 0, 0
mad r0.xy, v2, c4, c4.zwzw
slt r1.x, c7.x, c6.x
lrp r2.xy, r1.x, r0, v0
mad r0.xy, v3, c5, c5.zwzw
slt r1.y, c7.x, c6.y
lrp r2.xy, r1.y, r0, r2
mov r2.z, c7.x
mov r2.w, c7.y
m4x4 o0, r2, c0
mov o1.xy, v1
)";

// Its pixel program: when x of quelt_MetaFragmentControl (c1) is above 0,
// _MainTex (s0) times _Color (c0), at least 0, raised to the power of
// quelt_OneOverOutputBoost (x of c2) clamped to 0..1 and kept at most
// quelt_MaxOutputValue (x of c3); else black; alpha 1.
inline const char* const kShaderModel3LitMetaPixelProgram = R"(ps_3_0
dcl_texcoord0 v0.xy
dcl_2d s0
def c4, 0, 1, 0, 0
texld r0, v0, s0
mul r0.xyz, r0, c0
max r0.xyz, r0, c4.x
max r1.x, c2.x, c4.x
min r1.x, r1.x, c4.y
pow r2.x, r0.x, r1.x
pow r2.y, r0.y, r1.x
pow r2.z, r0.z, r1.x
min r2.xyz, r2, c3.x
slt r1.y, c4.x, c1.x
mul r2.xyz, r2, r1.y
mov r2.w, c4.y
mov oC0, r2
)";

// The terrain's splat passes without the layers' normal maps (every layer
// lit by the same normal), for the diffuse (kind 0) and specular (kind 1)
// material types, and the specular type's base map (kind 2). A splat
// pass's albedo is the four layers, _Splat0..3 (s2..s5) at TEXCOORD 0
// through their _Splat0..3_ST (c1..c4), weighted by the channels of
// _Control (s0) through _Control_ST (c0); the base map's is _MainTex (s0)
// through _MainTex_ST (c0) tinted by _Color (c1). Lit by _LightColor0 (c6)
// times the clamped cosine between the normalized normal and the light. The
// first pass (added false): the light is _WorldSpaceLightPos0 (c5) as a
// direction, glstate_lightmodel_ambient (c7) added, the main light's shadow
// from its map (shadow 1 hard, 2 soft) or from the screen-space mask (3). An
// add pass: the direction to c5 and the attenuation as the lit add pass
// computes them from _LightMatrix0 (c7..c10), a spot light's cone where
// `spot`, its shadow as ShaderModel3LitAddPixelProgram numbers it (4 a point
// light's cube map), no ambient. The shadow's parameters are at c8 on for
// the diffuse first pass, c22 on for the others, its map at s1. The
// specular kinds add _SpecColor times the light times the shadow and the
// attenuation times the albedo's alpha (weighted as its colour) times the
// clamped cosine between the normal and the half vector to the light and to
// _WorldSpaceCameraPos to the power max(_Shininess, 1/128) x 128; their
// camera, colour and shininess are at c8, c9 and c10 for the first splat
// pass, c11, c12 and c13 for an add pass, c4, c2 and c3 for the base map.
// The standard type (kind 3) lights each layer with its own _Metallic0..3
// and _Smoothness0..3 as the GLSL's metallic workflow does (the camera at
// c8 or c11, the metallic values after it, the smoothness values after
// them), its shadow at c22 on too. With `normalMaps` (_TERRAIN_NORMAL_MAP)
// each splat layer is lit on its own with its normal bent by _Normal0..3
// (s6..s9) at its layer's coordinate, in the tangent space along x as the
// GLSL builds it. Alpha 1.
inline std::string ShaderModel3TerrainPixelProgram(int kind, bool added, bool spot, int shadow, bool normalMaps = false)
{
    const bool perLayer = kind == 3 || normalMaps;
    auto c = [](int index) { return "c" + std::to_string(index); };
    std::string text = "ps_3_0\ndcl_texcoord0 v0.xy\ndcl_texcoord1 v1.xyz\ndcl_texcoord2 v2.xyz\ndcl_2d s0\n";
    if (shadow == 4)
        text += "dcl_cube s1\n";
    else if (shadow != 0)
        text += "dcl_2d s1\n";
    if (kind != 2)
        text += "dcl_2d s2\ndcl_2d s3\ndcl_2d s4\ndcl_2d s5\n";
    if (normalMaps)
        text += "dcl_2d s6\ndcl_2d s7\ndcl_2d s8\ndcl_2d s9\n";
    if (shadow == 3)
        text += "dcl vPos.xy\n";
    text += kShaderModel3LitShadowDefinitions;
    if (kind != 0)
        text += "def c40, 0.0078125, 128, 0.04, 10\ndef c41, 0.125, 0, 0, 0\n";
    if (normalMaps)
        text += "def c42, 1, 0, 0, 0\n";
    if (perLayer)
        text += "mad r0.xy, v0, c0, c0.zw\ntexld r0, r0, s0\n";
    else if (kind == 2)
        text += "mad r1.xy, v0, c0, c0.zw\ntexld r1, r1, s0\nmul r1.xyz, r1, c1\n";
    else
    {
        text += "mad r0.xy, v0, c0, c0.zw\ntexld r0, r0, s0\n";
        for (int layer = 0; layer < 4; ++layer)
            text += "mad r2.xy, v0, " + c(1 + layer) + ", " + c(1 + layer) + ".zw\ntexld r2, r2, s" +
                    std::to_string(2 + layer) + "\n" +
                    (layer == 0 ? std::string("mul r1, r2, r0.x\n")
                                : std::string("mad r1, r2, r0.") + "xyzw"[layer] + ", r1\n");
    }
    text += "nrm r11.xyz, v2\n";
    const int base = kind == 0 && !added ? 8 : 22;
    if (!added)
        text += "nrm r3.xyz, c5\nmov r12.x, c20.x\n";
    else
    {
        text += "mad r3.xyz, v1, -c5.w, c5\nmov r4.xyz, v1\nmov r4.w, c20.x\nm4x4 r10, r4, c7\n"
                "dp3 r5.x, r10, r10\nmad r5.y, r5.x, c20.y, c20.x\nrcp r5.y, r5.y\nadd r5.z, r5.x, -c20.x\n"
                "cmp r5.y, r5.z, c20.z, r5.y\n";
        if (spot)
            text += "rcp r6.w, r10.w\nmul r6.xy, r10, r6.w\nmul r6.z, r6.x, r6.x\nmad r6.z, r6.y, r6.y, r6.z\n"
                    "rsq r6.z, r6.z\nrcp r6.z, r6.z\nadd r6.z, r6.z, r6.z\ncmp r6.z, -r10.w, c21.x, r6.z\n"
                    "mad_sat r6.z, r6.z, -c20.w, c20.w\nmul r5.y, r5.y, r6.z\n";
        text += "cmp r12.x, -|c5.w|, c20.x, r5.y\nnrm r3.xyz, r3\n";
    }
    if (shadow == 3)
        text += ShaderModel3ScreenShadowSnippet(base) + "mul r12.x, r12.x, r7.x\n";
    else if (shadow == 4)
        text += ShaderModel3CubeShadowSnippet(base) + "mul r12.x, r12.x, r7.x\n";
    else if (shadow != 0)
        text += ShaderModel3MapShadowSnippet(base, shadow == 2) + "mul r12.x, r12.x, r7.x\n";
    if (perLayer)
    {
        // Each layer on its own: its normal bent by its normal map (s6..s9)
        // in the tangent space along x, the standard type's metallic and
        // smoothness at c<own+1+L> and c<own+5+L>, the camera at c<own>.
        const int own = added ? 11 : 8;
        if (kind != 0)
            text += "add r13.xyz, " + c(own) + ", -v1\nnrm r14.xyz, r13\nadd r13.xyz, r3, r14\nnrm r14.xyz, r13\n";
        text += "mov r1.xyz, c20.z\n";
        for (int layer = 0; layer < 4; ++layer)
        {
            const std::string st = c(1 + layer), sampler = std::to_string(2 + layer);
            text += "mad r23.xy, v0, " + st + ", " + st + ".zw\ntexld r2, r23, s" + sampler + "\n";
            std::string normal = "r11";
            if (normalMaps)
            {
                text += "texld r18, r23, s" + std::to_string(6 + layer) +
                        "\nmad r20.xyz, r11, -r11.x, c42\nnrm r21.xyz, r20\nmul r20.xyz, r21.yzxw, r11.zxyw\n"
                        "mad r20.xyz, r21.zxyw, -r11.yzxw, r20\nmad r18.xyz, r18, c21.x, c21.w\n"
                        "mul r19.xyz, r21, r18.x\nmad r19.xyz, r20, r18.y, r19\nmad r19.xyz, r11, r18.z, r19\n"
                        "nrm r22.xyz, r19\n";
                normal = "r22";
            }
            // r4: the direct light, r5: the light on the albedo.
            text +=
                "dp3 r4.x, " + normal + ", r3\nmax r4.x, r4.x, c20.z\nmul r4.x, r4.x, r12.x\nmul r4.xyz, c6, r4.x\n";
            text += added ? "mov r5.xyz, r4\n" : "add r5.xyz, r4, c7\n";
            if (kind == 3)
            {
                const std::string metallic = c(own + 1 + layer) + ".x", smoothness = c(own + 5 + layer) + ".x";
                text += "dp3 r13.x, " + normal + ", r14\nmax r13.x, r13.x, c20.z\nadd r6.x, c20.x, -" + metallic +
                        "\nmul r15.xyz, r2, r6.x\nmul r15.xyz, r15, r5\nadd r16.xyz, r2, -c40.z\nmad r16.xyz, r16, " +
                        metallic + ", c40.z\nmul r17.x, " + smoothness +
                        ", r2.w\nmad r17.x, r17.x, c40.w, c20.x\nexp r17.x, r17.x\npow r17.y, r13.x, r17.x\n"
                        "add r17.z, r17.x, c21.x\nmul r17.y, r17.y, r17.z\nmul r17.y, r17.y, c41.x\n"
                        "mul r16.xyz, r16, r4\nmad r15.xyz, r16, r17.y, r15\n";
            }
            else
            {
                text += "mul r15.xyz, r2, r5\n";
                if (kind == 1)
                    text += "dp3 r13.x, " + normal + ", r14\nmax r13.x, r13.x, c20.z\nmax r13.y, " + c(own + 2) +
                            ".x, c40.x\nmul r13.y, r13.y, c40.y\npow r13.x, r13.x, r13.y\nmul r13.x, r13.x, r2.w\n"
                            "mul r13.x, r13.x, r12.x\nmul r13.xyz, c6, r13.x\nmad r15.xyz, " +
                            c(own + 1) + ", r13, r15\n";
            }
            text += std::string("mad r1.xyz, r15, r0.") + "xyzw"[layer] + ", r1\n";
        }
        return text + "mov r1.w, c20.x\nmov oC0, r1\n";
    }
    text += "dp3 r2.x, r11, r3\nmax r2.x, r2.x, c20.z\nmul r2.x, r2.x, r12.x\n";
    text += added ? "mul r2.xyz, c6, r2.x\n" : "mad r2.xyz, c6, r2.x, c7\n";
    text += "mul r1.xyz, r1, r2\n";
    if (kind != 0)
    {
        const int camera = kind == 2 ? 4
                           : added   ? 11
                                     : 8,
                  color = kind == 2 ? 2 : camera + 1, shininess = kind == 2 ? 3 : camera + 2;
        text += "add r13.xyz, " + c(camera) + ", -v1\nnrm r14.xyz, r13\nadd r13.xyz, r3, r14\nnrm r14.xyz, r13\n" +
                "dp3 r13.x, r11, r14\nmax r13.x, r13.x, c20.z\nmax r13.y, " + c(shininess) +
                ".x, c40.x\nmul r13.y, r13.y, c40.y\npow r13.x, r13.x, r13.y\nmul r13.x, r13.x, r1.w\n"
                "mul r13.x, r13.x, r12.x\nmul r13.xyz, c6, r13.x\nmad r1.xyz, " +
                c(color) + ", r13, r1\n";
    }
    text += "mov r1.w, c20.x\nmov oC0, r1\n";
    return text;
}

// The terrain's far trees: POSITION, COLOR 0, TEXCOORD 0 and 1 in; the
// corner moved along _TreeBillboardCameraRight (c4) and _TreeBillboardCameraUp
// (c5) by TEXCOORD 1's x and y unless the tree is farther from
// _TreeBillboardCameraPos (c6) than x of _TreeBillboardDistances (c7,
// squared), then through glstate_matrix_mvp (c0..c3); COLOR 0 passed on,
// TEXCOORD 0 its atlas column and 1 where its y is above 0, else 0.
inline const char* const kShaderModel3TerrainBillboardTreeVertexProgram = R"(vs_3_0
dcl_position v0
dcl_color0 v1
dcl_texcoord0 v2
dcl_texcoord1 v3
dcl_position o0
dcl_color0 o1
dcl_texcoord0 o2.xy
def c8, 1, 0, 0, 0
add r0.xyz, v0, -c6
dp3 r0.x, r0, r0
add r0.x, c7.x, -r0.x
cmp r0.x, r0.x, c8.x, c8.y
mul r1.xyz, c4, v3.x
mad r1.xyz, c5, v3.y, r1
mad r2.xyz, r1, r0.x, v0
mov r2.w, c8.x
m4x4 o0, r2, c0
mov o1, v1
slt r3.y, c8.y, v2.y
mov r3.x, v2.x
mov o2.xy, r3
)";

// Their pixel program: _MainTex (s0) at TEXCOORD 0, dropped below half
// alpha, its colour times COLOR 0's, alpha 1.
inline const char* const kShaderModel3TerrainBillboardTreePixelProgram = R"(ps_3_0
dcl_color0 v0
dcl_texcoord0 v1.xy
dcl_2d s0
def c0, -0.5, 1, 0, 0
texld r0, v1, s0
add r1, r0.w, c0.x
texkill r1
mul r0.xyz, r0, v0
mov r0.w, c0.y
mov oC0, r0
)";

// The detail objects' vertex program: POSITION, COLOR 0 and TEXCOORD 0 in
// (a billboard's TANGENT too); the squared distance from _CameraPosition
// (c4) out as TEXCOORD 1; a billboard's corner moved along _CameraRight (c6)
// and _CameraUp (c7) by the tangent's x and y; the position swayed along x
// and z by (s, s / 2) times z of _WaveAndDistance (c5) times 0.05 times
// COLOR 0's alpha, s the sine of 10 x of c5 + 0.7 x + 0.3 z (the angle
// brought into -pi..pi, the sine's series to its 13th power); then through
// glstate_matrix_mvp (c0..c3); COLOR 0 and TEXCOORD 0 passed on.
inline std::string ShaderModel3TerrainDetailVertexProgram(bool billboard)
{
    std::string text = "vs_3_0\ndcl_position v0\ndcl_color0 v1\ndcl_texcoord0 v2\n";
    if (billboard)
        text += "dcl_tangent v3\n";
    text += "dcl_position o0\ndcl_color0 o1\ndcl_texcoord0 o2.xy\ndcl_texcoord1 o3.x\n"
            "def c8, 1, 0, 10, 0.5\ndef c9, 0.7, 0.3, 0.05, 0.159154943\ndef c10, 6.28318531, -3.14159265, 0, 0\n"
            "def c11, -0.166666667, 0.00833333333, -0.000198412698, 0.00000275573192\n"
            "def c12, -0.0000000250521084, 0.00000000016059044, 0, 0\n"
            "add r0.xyz, v0, -c4\ndp3 o3.x, r0, r0\nmov r1.xyz, v0\n";
    if (billboard)
        text += "mad r1.xyz, c6, v3.x, r1\nmad r1.xyz, c7, v3.y, r1\n";
    text += "mul r2.x, c5.x, c8.z\nmad r2.x, r1.x, c9.x, r2.x\nmad r2.x, r1.z, c9.y, r2.x\n"
            "mad r2.x, r2.x, c9.w, c8.w\nfrc r2.x, r2.x\nmad r2.x, r2.x, c10.x, c10.y\n"
            "mul r2.y, r2.x, r2.x\nmad r2.z, r2.y, c12.y, c12.x\nmad r2.z, r2.z, r2.y, c11.w\n"
            "mad r2.z, r2.z, r2.y, c11.z\nmad r2.z, r2.z, r2.y, c11.y\nmad r2.z, r2.z, r2.y, c11.x\n"
            "mad r2.z, r2.z, r2.y, c8.x\nmul r2.z, r2.z, r2.x\n"
            "mul r2.w, c5.z, c9.z\nmul r2.w, r2.w, v1.w\nmul r3.x, r2.z, r2.w\nmul r3.y, r3.x, c8.w\n"
            "add r1.x, r1.x, r3.x\nadd r1.z, r1.z, r3.y\nmov r1.w, c8.x\nm4x4 o0, r1, c0\nmov o1, v1\n"
            "mov o2.xy, v2\n";
    return text;
}

// Their pixel program: _MainTex (s0) at TEXCOORD 0, dropped below _Cutoff
// (c0) or past _maxDistanceSqr (c1) from the camera (TEXCOORD 1), its colour
// times COLOR 0's, alpha 1.
inline const char* const kShaderModel3TerrainDetailPixelProgram = R"(ps_3_0
dcl_color0 v0
dcl_texcoord0 v1.xy
dcl_texcoord1 v2.x
dcl_2d s0
def c2, 1, 0, 0, 0
texld r0, v1, s0
add r1.x, r0.w, -c0.x
add r1.y, c1.x, -v2.x
mov r1.z, r1.x
texkill r1
mul r0.xyz, r0, v0
mov r0.w, c2.x
mov oC0, r0
)";

// The projector's vertex program: the position through glstate_matrix_mvp
// (c0..c3), through _Projector (c4..c7) out as TEXCOORD 0 and x of it
// through _ProjectorClip (c8..c11) as TEXCOORD 1.
inline const char* const kShaderModel3ProjectorVertexProgram = R"(vs_3_0
dcl_position v0
dcl_position o0
dcl_texcoord0 o1
dcl_texcoord1 o2.x
def c12, 1, 0, 0, 0
mov r0.xyz, v0
mov r0.w, c12.x
m4x4 o0, r0, c0
m4x4 o1, r0, c4
dp4 o2.x, r0, c8
)";

// Its pixel program: _ShadowTex (s0) at uv = TEXCOORD 0's xy / w where w > 0,
// uv lies in 0..1 and TEXCOORD 1 in 0..1; white elsewhere (a comparison
// that meets a NaN of w = 0 fails, so such a pixel is outside too).
inline const char* const kShaderModel3ProjectorPixelProgram = R"(ps_3_0
dcl_texcoord0 v0
dcl_texcoord1 v1.x
dcl_2d s0
def c0, 0, 1, 0, 0
rcp r0.w, v0.w
mul r0.xy, v0, r0.w
texld r1, r0, s0
cmp r2.x, -v0.w, c0.x, c0.y
cmp r2.x, r0.x, r2.x, c0.x
cmp r2.x, r0.y, r2.x, c0.x
add r3.xy, c0.y, -r0
cmp r2.x, r3.x, r2.x, c0.x
cmp r2.x, r3.y, r2.x, c0.x
cmp r2.x, v1.x, r2.x, c0.x
add r3.z, c0.y, -v1.x
cmp r2.x, r3.z, r2.x, c0.x
cmp r4, -r2.x, c0.y, r1
mov oC0, r4
)";

// The GI debug view's texture: the position through glstate_matrix_mvp
// (c0..c3); TEXCOORD 0 through quelt_LightmapST (c4) when _StaticUV1 (c6.x)
// is above 0.5, else through quelt_DynamicLightmapST (c5).
inline const char* const kShaderModel3GIDebugTextureUVVertexProgram = R"(vs_3_0
dcl_position v0
dcl_texcoord0 v1
dcl_position o0
dcl_texcoord0 o1.xy
def c7, 1, 0, 0.5, 0
mov r0.xyz, v0
mov r0.w, c7.x
m4x4 o0, r0, c0
add r1.x, c6.x, -c7.z
cmp r2, -r1.x, c5, c4
mad o1.xy, v1, r2, r2.zwzw
)";

// Its pixel program: _MainTex (s0) at TEXCOORD 0; when x of _Decode_HDR
// (c0) is 0 or more, RGBM decoded (x times alpha to the power y times the
// colour, alpha 1); when _ConvertToLinearSpace (c1.x) is above 0.5, the
// colour made linear by c (c (0.305306011 c + 0.682171111) + 0.012522878).
inline const char* const kShaderModel3GIDebugTextureUVPixelProgram = R"(ps_3_0
dcl_texcoord0 v0.xy
dcl_2d s0
def c2, 0.305306011, 0.682171111, 0.012522878, 1
def c3, 0.5, 0, 0, 0
texld r0, v0, s0
log r1.x, r0.w
mul r1.x, r1.x, c0.y
exp r1.x, r1.x
mul r1.x, r1.x, c0.x
mul r1.yzw, r0.xxyz, r1.x
cmp r0.xyz, c0.x, r1.yzw, r0
cmp r0.w, c0.x, c2.w, r0.w
mad r1.xyz, r0, c2.x, c2.y
mad r1.xyz, r0, r1, c2.z
mul r1.xyz, r0, r1
add r2.x, c1.x, -c3.x
cmp r0.xyz, -r2.x, r0, r1
mov oC0, r0
)";

// The GI debug layout: TEXCOORD 1 through the scale and offset the
// texture's vertex program picks (c4..c6) is the position, at z 0 and w 1
// through glstate_matrix_mvp (c0..c3).
inline const char* const kShaderModel3GIDebugUV1sVertexProgram = R"(vs_3_0
dcl_texcoord1 v0
dcl_position o0
def c7, 0.5, 0, 1, 0
add r1.x, c6.x, -c7.x
cmp r2, -r1.x, c5, c4
mad r0.xy, v0, r2, r2.zwzw
mov r0.z, c7.y
mov r0.w, c7.z
m4x4 o0, r0, c0
)";

// The depth-normals pass: the position through glstate_matrix_mvp
// (c0..c3); NORMAL through the upper 3 x 3 of
// glstate_matrix_invtrans_modelview0 (c8..c10) normalized, out as xyz of
// TEXCOORD 0, and minus the view z (the third row of
// glstate_matrix_modelview0, c6) times w of _ProjectionParams (c12) as its
// w.
inline const char* const kShaderModel3DepthNormalsVertexProgram = R"(vs_3_0
dcl_position v0
dcl_normal v1
dcl_position o0
dcl_texcoord0 o1
def c13, 1, 0, 0, 0
mov r0.xyz, v0
mov r0.w, c13.x
m4x4 o0, r0, c0
m3x3 r1.xyz, v1, c8
nrm r2.xyz, r1
mov o1.xyz, r2
dp4 r1.w, r0, c6
mul o1.w, -r1.w, c12.w
)";

// Its pixel program: TEXCOORD 0's normal normalized and packed with its
// depth as kShaderModel3CombineDepthNormalsPixelProgram packs them.
inline const char* const kShaderModel3DepthNormalsPixelProgram = R"(ps_3_0
dcl_texcoord0 v0
def c5, 1, 0.5, 2, -1
def c6, 1, 255, 0.999, 0.5625246
def c7, 0, 0.00392156862745098, 0, 0
nrm r4.xyz, v0
add r4.z, r4.z, c5.x
rcp r4.z, r4.z
mul r4.xy, r4, r4.z
mul r4.xy, r4, c6.w
mad r5.xy, r4, c5.y, c5.y
max r6.x, v0.w, c7.x
min r6.x, r6.x, c6.z
mul r6.xy, r6.x, c6
frc r6.xy, r6
mad r5.z, r6.y, -c7.y, r6.x
mov r5.w, r6.y
mov oC0, r5
)";

// The cube shaders: the position through glstate_matrix_mvp (c0..c3), the
// face's direction (TEXCOORD 0, three floats) passed on.
inline const char* const kShaderModel3CubeFaceVertexProgram = R"(vs_3_0
dcl_position v0
dcl_texcoord0 v1
dcl_position o0
dcl_texcoord0 o1.xyz
def c4, 1, 0, 0, 0
mov r0.xyz, v0
mov r0.w, c4.x
m4x4 o0, r0, c0
mov o1.xyz, v1
)";

// The cube copy: _MainTex (s0, a cube) in the direction at level _Level
// (c0.x).
inline const char* const kShaderModel3CubeCopyPixelProgram = R"(ps_3_0
dcl_texcoord0 v0.xyz
dcl_cube s0
mov r0.xyz, v0
mov r0.w, c0.x
texldl r1, r0, s0
mov oC0, r1
)";

// The cube blend: _TexB (s1) + (_TexA (s0) - _TexB) x _value (c1.x), both at
// level _Level (c0.x).
inline const char* const kShaderModel3CubeBlendPixelProgram = R"(ps_3_0
dcl_texcoord0 v0.xyz
dcl_cube s0
dcl_cube s1
mov r0.xyz, v0
mov r0.w, c0.x
texldl r1, r0, s0
texldl r2, r0, s1
lrp r3, c1.x, r1, r2
mov oC0, r3
)";

// The cube blur: a 5 x 5 tent around the normalized direction d over the
// plane of u = normalize(cross(side, d)) (side z where |d.x| > |d.z|, else
// x) and v = cross(d, u), taps _Texel x _Scale x _Radius x 0.5 apart (c1.x,
// c2.x, c3.x), each from _MainTex (s0, a cube) at level _Level (c0.x)
// weighted by (3 - |i|)(3 - |j|), the sum over the weights' 81.
inline std::string ShaderModel3CubeBlurPixelProgram()
{
    std::string text = "ps_3_0\ndcl_texcoord0 v0.xyz\ndcl_cube s0\n"
                       "def c4, 1, 0, 0, 0\ndef c5, 0, 0, 1, 0.5\ndef c6, 0.012345679, 0, 0, 0\n";
    const std::string body = // r0 = d, r1 = side.
        "nrm r0.xyz, v0\nadd r1.w, |r0.z|, -|r0.x|\ncmp r1.xyz, r1.w, c4, c5\n"
        // r2 = u = normalize(cross(side, d)).
        "mul r3.xyz, r1.zxyw, r0.yzxw\nmad r3.xyz, r1.yzxw, r0.zxyw, -r3\nnrm r2.xyz, r3\n"
        // r3 = v = cross(d, u).
        "mul r4.xyz, r0.zxyw, r2.yzxw\nmad r3.xyz, r0.yzxw, r2.zxyw, -r4\n"
        // r1.w = the spacing; r4 the sum; r5.w the level.
        "mul r1.w, c1.x, c2.x\nmul r1.w, r1.w, c3.x\nmul r1.w, r1.w, c5.w\n"
        "mov r4, c4.y\nmov r5.w, c0.x\n";
    // Each tap's offsets and weight, (i, j, weight), in c7..c31.
    std::string taps;
    for (int i = -2; i <= 2; ++i)
        for (int j = -2; j <= 2; ++j)
        {
            const int w = (3 - (i < 0 ? -i : i)) * (3 - (j < 0 ? -j : j));
            const std::string c = "c" + std::to_string(7 + (i + 2) * 5 + (j + 2));
            text +=
                "def " + c + ", " + std::to_string(i) + ", " + std::to_string(j) + ", " + std::to_string(w) + ", 0\n";
            taps += "mul r5.xyz, r2, " + c + ".x\nmad r5.xyz, r3, " + c + ".y, r5\nmad r5.xyz, r5, r1.w, r0\n";
            taps += "texldl r6, r5, s0\nmad r4, r6, " + c + ".z, r4\n";
        }
    return text + body + taps + "mul r4, r4, c6.x\nmov oC0, r4\n";
}

// The billboard colour shader: the outline corner (TEXCOORD 0) placed about
// the centre along quelt_BillboardTangent (c4) by (x - 0.5) times x of
// quelt_BillboardSize (c5) times the width scale (x of TEXCOORD 1), and up
// by y times its y plus its z, times the height scale; then through
// glstate_matrix_mvp (c0..c3) at w 1.
inline const char* const kShaderModel3BillboardColorVertexProgram = R"(vs_3_0
dcl_position v0
dcl_texcoord0 v1
dcl_texcoord1 v2
dcl_position o0
def c6, 1, -0.5, 0, 0
add r0.x, v1.x, c6.y
mul r0.x, r0.x, c5.x
mul r0.x, r0.x, v2.x
mad r0.y, v1.y, c5.y, c5.z
mul r0.y, r0.y, v2.y
mad r1.xyz, c4, r0.x, v0
add r1.y, r1.y, r0.y
mov r1.w, c6.x
m4x4 o0, r1, c0
)";

// Orange, (1, 0.5, 0, 1).
inline const char* const kShaderModel3OrangePixelProgram = R"(ps_3_0
def c0, 1, 0.5, 0, 1
mov oC0, c0
)";

// The tree sway: the position moved along xyz of _ST_WindVector (c8) by the
// sway times the bend, the bend (max(y, 0) times z of _ST_WindGlobal (c9))
// to the power of its w, 0 at the base; the sway y of _ST_WindGlobal times
// 0.5 + 0.5 sin(its x) plus y of _ST_WindBranch (c10) times sin(its x); the
// move through _World2Object (c4..c6) as a direction, then through
// glstate_matrix_mvp (c0..c3) at w 1.
inline const char* const kShaderModel3TreeSwayVertexProgram = R"(vs_3_0
dcl_position v0
dcl_position o0
def c11, 1, 0, 0.5, 0
max r0.x, v0.y, c11.y
mul r0.x, r0.x, c9.z
pow r0.y, r0.x, c9.w
cmp r0.y, -r0.x, c11.y, r0.y
sincos r1.y, c9.x
mad r1.x, r1.y, c11.z, c11.z
mul r1.x, r1.x, c9.y
sincos r2.y, c10.x
mad r1.x, c10.y, r2.y, r1.x
mul r1.x, r1.x, r0.y
mul r1.xyz, c8, r1.x
m3x3 r2.xyz, r1, c4
add r2.xyz, r2, v0
mov r2.w, c11.x
m4x4 o0, r2, c0
)";

// The terrain's mesh trees: the position times xyz of _TreeInstanceScale
// (c8), through _TerrainEngineBendTree (c4..c6) as a direction, then
// through glstate_matrix_mvp (c0..c3) at w 1.
inline const char* const kShaderModel3TerrainTreeSwayVertexProgram = R"(vs_3_0
dcl_position v0
dcl_position o0
def c9, 1, 0, 0, 0
mul r0.xyz, v0, c8
m3x3 r1.xyz, r0, c4
mov r1.w, c9.x
m4x4 o0, r1, c0
)";

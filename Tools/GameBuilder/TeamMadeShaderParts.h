#pragma once
// The pieces the team's shader texts are put together from: the program
// blocks of their passes, the common GLSL prelude of every stage, and the
// lit passes' vertex stage and shadow lookup; and the table records a
// team-made shader is described by. For the builder's shader writers only.

#include <cstddef>

// Programs the Direct3D renderers run: a vertex program that takes
// the position and the first texture coordinate, and a fragment program.
#define QUELT_BUILTIN_APIS "\"d3d9 d3d11 d3d11_9x\" "
#define QUELT_BUILTIN_VERTEX                                                                                           \
    "subprogram " QUELT_BUILTIN_APIS "{ \"builtin vertex\" bind \"vertex\" vertex bind \"texcoord\" texcoord0 } "
#define QUELT_BUILTIN_FRAGMENT "subprogram " QUELT_BUILTIN_APIS "{ \"builtin fragment\" } "
// The GLSL renderers take the shader's records 0 to 3, one per program type
// (see kGLSLVersions); "opengl" (the legacy device) takes record 3. An ES 3
// device keeps both ES records and draws with the first, so the ES 3 record
// comes before the ES 2.0 one: only its text has the comparison sampler the
// device's shadow maps are made for (an ES 2.0 text sampling them with a
// plain sampler reads every pixel as shadowed). "gles" also matches
// "gles3": an ES 2.0 device drops the ES 3 record as a type it can not make.
// A record holds both stages; it fills the fragment slot too, since a pass
// without a fragment program is unsupported (the device binds the vertex
// slot's program).
#define QUELT_GLSL_RECORDS                                                                                             \
    "subprogram \"glcore\" { gpuprogramindex 0 } subprogram \"gles3\" { gpuprogramindex 2 } "                          \
    "subprogram \"gles\" { gpuprogramindex 1 } subprogram \"opengl\" { gpuprogramindex 3 } "
#define QUELT_BUILTIN_PROGRAMS                                                                                         \
    "program \"vp\" { " QUELT_BUILTIN_VERTEX QUELT_GLSL_RECORDS                                                        \
    "} program \"fp\" { " QUELT_BUILTIN_FRAGMENT QUELT_GLSL_RECORDS "} "

// The lit pass samples the albedo on every renderer: its fragment program
// names the texture for the renderers that take the built-in programs too.
// The GLSL renderers take the records of the pass's keyword variants, which
// the writer puts where a pass names its program ("@0@", "@1@", ...).
#define QUELT_LIT_PROGRAMS(glsl)                                                                                       \
    "program \"vp\" { " QUELT_BUILTIN_VERTEX glsl "} program \"fp\" { subprogram " QUELT_BUILTIN_APIS                  \
    "{ \"builtin fragment\" settexture 0 [_MainTex] 2D 0 } " glsl "} "

// The GLSL texts carry no version line: one text serves every level, its
// common part choosing the spelling the version asks. The vertex stage is
// the common part and the vertex block, so "texture2D" stays out of the
// common part (an ES 2.0 device without vertex textures refuses it).
#define QUELT_GLSL_COMMON                                                                                              \
    "#if __VERSION__ >= 130\n"                                                                                         \
    "#define QUELT_ATTRIBUTE in\n"                                                                                     \
    "#define QUELT_VARYING_OUT out\n"                                                                                  \
    "#define QUELT_VARYING_IN in\n"                                                                                    \
    "#else\n"                                                                                                          \
    "#define QUELT_ATTRIBUTE attribute\n"                                                                              \
    "#define QUELT_VARYING_OUT varying\n"                                                                              \
    "#define QUELT_VARYING_IN varying\n"                                                                               \
    "#endif\n"
#define QUELT_GLSL_FRAGMENT_PRELUDE                                                                                    \
    "#if defined(GL_ES) && __VERSION__ >= 300\n"                                                                       \
    "precision highp float;\n"                                                                                         \
    "precision highp sampler2D;\n"                                                                                     \
    "precision highp samplerCube;\n"                                                                                   \
    "#elif defined(GL_ES)\n"                                                                                           \
    "precision mediump float;\n"                                                                                       \
    "#endif\n"                                                                                                         \
    "#if __VERSION__ >= 130\n"                                                                                         \
    "out vec4 quelt_FragColor;\n"                                                                                      \
    "#define QUELT_FRAG_COLOR quelt_FragColor\n"                                                                       \
    "#define QUELT_SAMPLE_2D texture\n"                                                                                \
    "#else\n"                                                                                                          \
    "#define QUELT_FRAG_COLOR gl_FragColor\n"                                                                          \
    "#define QUELT_SAMPLE_2D texture2D\n"                                                                              \
    "#endif\n"

// The lit passes light per pixel: the vertex stage hands on the world
// position and normal, and the realtime lightmap's coordinates: a UV set
// (declared by the first argument, named by the second) through
// "quelt_DynamicLightmapST". Renderers take the third UV set; the
// terrain's patches their first, which spans the terrain.
#define QUELT_GLSL_LIT_VERTEX_UV(declaration, realtimeUV)                                                              \
    QUELT_GLSL_COMMON "#ifdef VERTEX\n"                                                                                \
                      "QUELT_ATTRIBUTE vec4 _glesVertex;\n"                                                            \
                      "QUELT_ATTRIBUTE vec3 _glesNormal;\n"                                                            \
                      "QUELT_ATTRIBUTE vec4 _glesMultiTexCoord0;\n" declaration "uniform mat4 glstate_matrix_mvp;\n"   \
                      "uniform mat4 _Object2World;\n"                                                                  \
                      "uniform vec4 quelt_DynamicLightmapST;\n"                                                        \
                      "QUELT_VARYING_OUT vec2 xlv_TEXCOORD0;\n"                                                        \
                      "QUELT_VARYING_OUT vec3 xlv_TEXCOORD1;\n"                                                        \
                      "QUELT_VARYING_OUT vec3 xlv_TEXCOORD2;\n"                                                        \
                      "QUELT_VARYING_OUT vec2 xlv_TEXCOORD3;\n"                                                        \
                      "void main()\n"                                                                                  \
                      "{\n"                                                                                            \
                      "    gl_Position = glstate_matrix_mvp * _glesVertex;\n"                                          \
                      "    xlv_TEXCOORD0 = _glesMultiTexCoord0.xy;\n"                                                  \
                      "    xlv_TEXCOORD1 = (_Object2World * _glesVertex).xyz;\n"                                       \
                      "    xlv_TEXCOORD2 = (_Object2World * vec4(_glesNormal, 0.0)).xyz;\n"                            \
                      "    xlv_TEXCOORD3 = " realtimeUV                                                                \
                      ".xy * quelt_DynamicLightmapST.xy + quelt_DynamicLightmapST.zw;\n"                               \
                      "}\n"                                                                                            \
                      "#endif\n"
#define QUELT_GLSL_LIT_VERTEX                                                                                          \
    QUELT_GLSL_LIT_VERTEX_UV("QUELT_ATTRIBUTE vec4 _glesMultiTexCoord2;\n", "_glesMultiTexCoord2")
#define QUELT_GLSL_TERRAIN_LIT_VERTEX QUELT_GLSL_LIT_VERTEX_UV("", "_glesMultiTexCoord0")

// The indirect light the engine sets per object for the base passes: the
// spherical harmonics of "quelt_SHAr" ... "quelt_SHC" (the ambient probe,
// or the light probes blended at the object, plus the lights folded into
// them) at the normal, and with "DYNAMICLIGHTMAP_ON" the realtime GI
// lightmap "quelt_DynamicLightmap" at "xlv_TEXCOORD3", RGBM-decoded by
// "quelt_DynamicLightmap_HDR" (x times alpha to the power y, times the
// colour). Needs the fragment prelude.
#define QUELT_GLSL_LIT_INDIRECT                                                                                        \
    "uniform vec4 quelt_SHAr;\n"                                                                                       \
    "uniform vec4 quelt_SHAg;\n"                                                                                       \
    "uniform vec4 quelt_SHAb;\n"                                                                                       \
    "uniform vec4 quelt_SHBr;\n"                                                                                       \
    "uniform vec4 quelt_SHBg;\n"                                                                                       \
    "uniform vec4 quelt_SHBb;\n"                                                                                       \
    "uniform vec4 quelt_SHC;\n"                                                                                        \
    "#ifdef DYNAMICLIGHTMAP_ON\n"                                                                                      \
    "uniform sampler2D quelt_DynamicLightmap;\n"                                                                       \
    "uniform vec4 quelt_DynamicLightmap_HDR;\n"                                                                        \
    "#endif\n"                                                                                                         \
    "QUELT_VARYING_IN vec2 xlv_TEXCOORD3;\n"                                                                           \
    "vec3 QueltIndirect(vec3 n)\n"                                                                                     \
    "{\n"                                                                                                              \
    "    vec4 n1 = vec4(n, 1.0);\n"                                                                                    \
    "    vec4 q = n.xyzz * n.yzzx;\n"                                                                                  \
    "    vec3 sh = vec3(dot(quelt_SHAr, n1), dot(quelt_SHAg, n1), dot(quelt_SHAb, n1)) +\n"                            \
    "              vec3(dot(quelt_SHBr, q), dot(quelt_SHBg, q), dot(quelt_SHBb, q)) +\n"                               \
    "              quelt_SHC.rgb * (n.x * n.x - n.y * n.y);\n"                                                         \
    "    vec3 light = max(sh, vec3(0.0));\n"                                                                           \
    "#ifdef DYNAMICLIGHTMAP_ON\n"                                                                                      \
    "    vec4 gi = QUELT_SAMPLE_2D(quelt_DynamicLightmap, xlv_TEXCOORD3);\n"                                           \
    "    light += quelt_DynamicLightmap_HDR.x * pow(gi.a, quelt_DynamicLightmap_HDR.y) * gi.rgb;\n"                    \
    "#endif\n"                                                                                                         \
    "    return light;\n"                                                                                              \
    "}\n"

// The light's shadow at a world position: 1 lit, down to the strength
// (1 - "_LightShadowData".x) in shadow, faded out by the distance from the
// fade centre. "SHADOWS_SCREEN" without "SHADOWS_NATIVE" reads the
// screen-space mask, which holds all of that already; otherwise the map is
// looked up through "_World2Shadow" (divided by w for a spot light), as a
// comparison sampler where the maps are native, else by comparing the depth
// it holds. "SHADOWS_SOFT" averages four taps half a texel apart.
#define QUELT_GLSL_LIT_SHADOW                                                                                          \
    "#if defined(SHADOWS_SCREEN) || defined(SHADOWS_DEPTH)\n"                                                          \
    "uniform mat4 _World2Shadow;\n"                                                                                    \
    "uniform vec4 _LightShadowData;\n"                                                                                 \
    "uniform vec4 quelt_ShadowFadeCenterAndType;\n"                                                                    \
    "#if defined(SHADOWS_SCREEN) && !defined(SHADOWS_NATIVE)\n"                                                        \
    "uniform sampler2D _ShadowMapTexture;\n"                                                                           \
    "#ifndef QUELT_SCREEN_PARAMS_DECLARED\n"                                                                           \
    "uniform vec4 _ScreenParams;\n"                                                                                    \
    "#endif\n"                                                                                                         \
    "float QueltShadow(vec3 world)\n"                                                                                  \
    "{\n"                                                                                                              \
    "    return QUELT_SAMPLE_2D(_ShadowMapTexture, gl_FragCoord.xy / _ScreenParams.xy).r;\n"                           \
    "}\n"                                                                                                              \
    "#else\n"                                                                                                          \
    "#if defined(SHADOWS_NATIVE) && __VERSION__ >= 130\n"                                                              \
    "#ifdef GL_ES\n"                                                                                                   \
    "precision highp sampler2DShadow;\n"                                                                               \
    "#endif\n"                                                                                                         \
    "uniform sampler2DShadow _ShadowMapTexture;\n"                                                                     \
    "float QueltShadowTap(vec3 c)\n"                                                                                   \
    "{\n"                                                                                                              \
    "    return texture(_ShadowMapTexture, c);\n"                                                                      \
    "}\n"                                                                                                              \
    "#else\n"                                                                                                          \
    "uniform sampler2D _ShadowMapTexture;\n"                                                                           \
    "float QueltShadowTap(vec3 c)\n"                                                                                   \
    "{\n"                                                                                                              \
    "    return QUELT_SAMPLE_2D(_ShadowMapTexture, c.xy).r < c.z ? 0.0 : 1.0;\n"                                       \
    "}\n"                                                                                                              \
    "#endif\n"                                                                                                         \
    "#ifdef SHADOWS_SOFT\n"                                                                                            \
    "uniform vec4 _ShadowOffsets0;\n"                                                                                  \
    "uniform vec4 _ShadowOffsets1;\n"                                                                                  \
    "uniform vec4 _ShadowOffsets2;\n"                                                                                  \
    "uniform vec4 _ShadowOffsets3;\n"                                                                                  \
    "#endif\n"                                                                                                         \
    "float QueltShadow(vec3 world)\n"                                                                                  \
    "{\n"                                                                                                              \
    "    vec4 c = _World2Shadow * vec4(world, 1.0);\n"                                                                 \
    "    vec3 p = c.xyz / c.w;\n"                                                                                      \
    "#ifdef SHADOWS_SOFT\n"                                                                                            \
    "    float lit = 0.25 * (QueltShadowTap(p + vec3(_ShadowOffsets0.xy, 0.0)) +\n"                                    \
    "                        QueltShadowTap(p + vec3(_ShadowOffsets1.xy, 0.0)) +\n"                                    \
    "                        QueltShadowTap(p + vec3(_ShadowOffsets2.xy, 0.0)) +\n"                                    \
    "                        QueltShadowTap(p + vec3(_ShadowOffsets3.xy, 0.0)));\n"                                    \
    "#else\n"                                                                                                          \
    "    float lit = QueltShadowTap(p);\n"                                                                             \
    "#endif\n"                                                                                                         \
    "    float fade = clamp(distance(world, quelt_ShadowFadeCenterAndType.xyz) * _LightShadowData.z +\n"               \
    "                       _LightShadowData.w, 0.0, 1.0);\n"                                                          \
    "    return min(mix(_LightShadowData.x, 1.0, lit) + fade, 1.0);\n"                                                 \
    "}\n"                                                                                                              \
    "#endif\n"                                                                                                         \
    "#elif defined(SHADOWS_CUBE)\n"                                                                                    \
    "uniform samplerCube _ShadowMapTexture;\n"                                                                         \
    "uniform vec4 _LightPositionRange;\n"                                                                              \
    "uniform vec4 _LightShadowData;\n"                                                                                 \
    "float QueltShadow(vec3 world)\n"                                                                                  \
    "{\n"                                                                                                              \
    "    vec3 v = world - _LightPositionRange.xyz;\n"                                                                  \
    "#if __VERSION__ >= 130\n"                                                                                         \
    "    float stored = texture(_ShadowMapTexture, v).r;\n"                                                            \
    "#else\n"                                                                                                          \
    "    float stored = textureCube(_ShadowMapTexture, v).r;\n"                                                        \
    "#endif\n"                                                                                                         \
    "    float lit = stored < length(v) * _LightPositionRange.w ? 0.0 : 1.0;\n"                                        \
    "    return mix(_LightShadowData.x, 1.0, lit);\n"                                                                  \
    "}\n"                                                                                                              \
    "#else\n"                                                                                                          \
    "float QueltShadow(vec3 world)\n"                                                                                  \
    "{\n"                                                                                                              \
    "    return 1.0;\n"                                                                                                \
    "}\n"                                                                                                              \
    "#endif\n"

// One GLSL program of a shader with the keyword sets it is compiled for
// (each a space-separated list; "" for none).
struct TeamMadeProgram
{
    const char* glsl;
    const char* const* keywordSets;
    size_t setCount;
};

struct TeamMadeShader
{
    const char* fileName;
    const char* text;
    // The one GLSL program every pass of the shader runs, or null when the
    // passes name theirs ("@0@" for the first of the programs).
    const char* glsl;
    const TeamMadeProgram* programs = nullptr;
    size_t programCount = 0;
    // The team-made shaders (by file) its text names as dependencies, which
    // a stored shader finds through its dependency list.
    const char* const* dependencyFiles = nullptr;
    size_t dependencyCount = 0;
};

// The terrain's shaders (TerrainShaderWriter.cpp): its splat passes, base
// maps and tree billboards.
const TeamMadeShader* TerrainTeamMadeShaders(size_t& count);
// The terrain's splat programs of each material type, of its first pass
// and of its forward-add passes, which have Direct3D programs
// (TeamMadeD3D12Programs.cpp).
extern const char kTerrainSplatDiffuseGLSL[];
extern const char kTerrainSplatDiffuseAddedGLSL[];
extern const char kTerrainSplatSpecularGLSL[];
extern const char kTerrainSplatSpecularAddedGLSL[];
extern const char kTerrainSplatStandardGLSL[];
extern const char kTerrainSplatStandardAddedGLSL[];
// The specular terrain's base map program (TeamMadeD3D12Programs.cpp has its
// Direct3D programs).
extern const char kTerrainSpecularBaseGLSL[];
// The far trees' and the detail objects' (billboards, meshes) programs.
extern const char kTerrainBillboardTreeGLSL[];
extern const char kTerrainDetailBillboardGLSL[];
extern const char kTerrainDetailMeshGLSL[];

// The lit shader's shadow caster program (depth only, with the light's
// biases), for other opaque shaders' caster passes.
extern const TeamMadeProgram kTeamMadeShadowCasterProgram;

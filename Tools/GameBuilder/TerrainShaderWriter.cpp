// The terrain's team-made shaders: the splat passes of its three material
// types, the specular type's base map, the tree billboards and the detail
// objects.
#include "Tools/GameBuilder/ShaderWriter.h"
#include "Tools/GameBuilder/TeamMadeShaderParts.h"

#include <iterator>

namespace
{
// A splat pass blends the four layers of its pass by the control map's
// channels and lights the result with the main directional light (and its
// shadow) and the ambient colour. Every layer's share is lit on its own and
// scaled by its weight, so passes of further layers, added on top, sum to
// the terrain lit as a whole. QUELT_TERRAIN_ADDED_LIGHT makes the program of
// the forward-add passes: one more light, attenuated as the lit shader's add
// pass does it, without the ambient colour. "_TERRAIN_NORMAL_MAP" bends the
// normal by the
// layers' normal maps, in a tangent space along the terrain's x (u) and z
// (v) axes. The material types differ in what a layer reflects:
// QUELT_TERRAIN_SPECULAR adds a Blinn-Phong highlight of "_SpecColor" and
// "_Shininess" masked by the layer's alpha, QUELT_TERRAIN_STANDARD a
// metallic workflow with each layer's "_Metallic" and "_Smoothness".
// The first pass's indirect light (the probe term and the realtime GI
// lightmap, QUELT_GLSL_LIT_INDIRECT); the added passes have none.
#define QUELT_TERRAIN_INDIRECT "#ifndef QUELT_TERRAIN_ADDED_LIGHT\n" QUELT_GLSL_LIT_INDIRECT "#endif\n"
// The colour is the sum of four QueltTerrainLayer calls, one per channel of the control sample:
// red weighs _Splat0, alpha weighs _Splat3. Weights scale the finished lit colour and are not
// normalised here, so r = 0.7 and g = 0.3 make a complete pass, while r = 0.7 alone leaves 0.3 for
// an add pass. The normal maps are sampled with their layer's _Splat tiling, which keeps relief
// and colour aligned. QueltTerrainNormal takes the normal's share out of the x axis to get the
// tangent: flat ground, normal (0, 1, 0), gives t = (1, 0, 0) and b = (0, 0, 1).
#define QUELT_TERRAIN_SPLAT_FRAGMENT                                                                                   \
    "#ifdef FRAGMENT\n" QUELT_GLSL_FRAGMENT_PRELUDE QUELT_GLSL_LIT_SHADOW QUELT_TERRAIN_INDIRECT                       \
    "uniform sampler2D _Control;\n"                                                                                    \
    "uniform vec4 _Control_ST;\n"                                                                                      \
    "uniform sampler2D _Splat0;\n"                                                                                     \
    "uniform sampler2D _Splat1;\n"                                                                                     \
    "uniform sampler2D _Splat2;\n"                                                                                     \
    "uniform sampler2D _Splat3;\n"                                                                                     \
    "uniform vec4 _Splat0_ST;\n"                                                                                       \
    "uniform vec4 _Splat1_ST;\n"                                                                                       \
    "uniform vec4 _Splat2_ST;\n"                                                                                       \
    "uniform vec4 _Splat3_ST;\n"                                                                                       \
    "#ifdef _TERRAIN_NORMAL_MAP\n"                                                                                     \
    "uniform sampler2D _Normal0;\n"                                                                                    \
    "uniform sampler2D _Normal1;\n"                                                                                    \
    "uniform sampler2D _Normal2;\n"                                                                                    \
    "uniform sampler2D _Normal3;\n"                                                                                    \
    "#endif\n"                                                                                                         \
    "#ifdef QUELT_TERRAIN_SPECULAR\n"                                                                                  \
    "uniform vec4 _SpecColor;\n"                                                                                       \
    "uniform float _Shininess;\n"                                                                                      \
    "#endif\n"                                                                                                         \
    "#ifdef QUELT_TERRAIN_STANDARD\n"                                                                                  \
    "uniform float _Metallic0;\n"                                                                                      \
    "uniform float _Metallic1;\n"                                                                                      \
    "uniform float _Metallic2;\n"                                                                                      \
    "uniform float _Metallic3;\n"                                                                                      \
    "uniform float _Smoothness0;\n"                                                                                    \
    "uniform float _Smoothness1;\n"                                                                                    \
    "uniform float _Smoothness2;\n"                                                                                    \
    "uniform float _Smoothness3;\n"                                                                                    \
    "#endif\n"                                                                                                         \
    "#if defined(QUELT_TERRAIN_SPECULAR) || defined(QUELT_TERRAIN_STANDARD)\n"                                         \
    "uniform vec4 _WorldSpaceCameraPos;\n"                                                                             \
    "#endif\n"                                                                                                         \
    "uniform vec4 _WorldSpaceLightPos0;\n"                                                                             \
    "uniform vec4 _LightColor0;\n"                                                                                     \
    "#ifdef QUELT_TERRAIN_ADDED_LIGHT\n"                                                                               \
    "uniform mat4 _LightMatrix0;\n"                                                                                    \
    "#else\n"                                                                                                          \
    "uniform vec4 glstate_lightmodel_ambient;\n"                                                                       \
    "#endif\n"                                                                                                         \
    "QUELT_VARYING_IN vec2 xlv_TEXCOORD0;\n"                                                                           \
    "QUELT_VARYING_IN vec3 xlv_TEXCOORD1;\n"                                                                           \
    "QUELT_VARYING_IN vec3 xlv_TEXCOORD2;\n"                                                                           \
    "vec3 QueltTerrainNormal(vec3 normal, vec4 encoded)\n"                                                             \
    "{\n"                                                                                                              \
    "    vec3 t = normalize(vec3(1.0, 0.0, 0.0) - normal * normal.x);\n"                                               \
    "    vec3 b = cross(t, normal);\n"                                                                                 \
    "    vec3 n = encoded.xyz * 2.0 - 1.0;\n"                                                                          \
    "    return normalize(t * n.x + b * n.y + normal * n.z);\n"                                                        \
    "}\n"                                                                                                              \
    "vec3 QueltTerrainLayer(float weight, vec4 albedo, vec3 normal, float metallic, float smoothness, vec3 toLight,\n" \
    "                       vec3 light, vec3 ambient)\n"                                                               \
    "{\n"                                                                                                              \
    "    float diffuse = max(dot(normal, toLight), 0.0);\n"                                                            \
    "    vec3 direct = light * diffuse;\n"                                                                             \
    "#if defined(QUELT_TERRAIN_STANDARD)\n"                                                                            \
    "    vec3 reflected = mix(vec3(0.04), albedo.rgb, metallic);\n"                                                    \
    "    vec3 lit = albedo.rgb * (1.0 - metallic) * (ambient + direct);\n"                                             \
    "    vec3 h = normalize(toLight + normalize(_WorldSpaceCameraPos.xyz - xlv_TEXCOORD1));\n"                         \
    "    float power = exp2(10.0 * smoothness * albedo.a + 1.0);\n"                                                    \
    "    lit += reflected * direct * (pow(max(dot(normal, h), 0.0), power) * (power + 2.0) * 0.125);\n"                \
    "#elif defined(QUELT_TERRAIN_SPECULAR)\n"                                                                          \
    "    vec3 lit = albedo.rgb * (ambient + direct);\n"                                                                \
    "    vec3 h = normalize(toLight + normalize(_WorldSpaceCameraPos.xyz - xlv_TEXCOORD1));\n"                         \
    "    float highlight = pow(max(dot(normal, h), 0.0), max(_Shininess, 0.0078125) * 128.0) * albedo.a;\n"            \
    "    lit += _SpecColor.rgb * light * highlight;\n"                                                                 \
    "#else\n"                                                                                                          \
    "    vec3 lit = albedo.rgb * (ambient + direct);\n"                                                                \
    "#endif\n"                                                                                                         \
    "    return lit * weight;\n"                                                                                       \
    "}\n"                                                                                                              \
    "void main()\n"                                                                                                    \
    "{\n"                                                                                                              \
    "    vec2 uv = xlv_TEXCOORD0;\n"                                                                                   \
    "    vec4 w = QUELT_SAMPLE_2D(_Control, uv * _Control_ST.xy + _Control_ST.zw);\n"                                  \
    "    vec4 s0 = QUELT_SAMPLE_2D(_Splat0, uv * _Splat0_ST.xy + _Splat0_ST.zw);\n"                                    \
    "    vec4 s1 = QUELT_SAMPLE_2D(_Splat1, uv * _Splat1_ST.xy + _Splat1_ST.zw);\n"                                    \
    "    vec4 s2 = QUELT_SAMPLE_2D(_Splat2, uv * _Splat2_ST.xy + _Splat2_ST.zw);\n"                                    \
    "    vec4 s3 = QUELT_SAMPLE_2D(_Splat3, uv * _Splat3_ST.xy + _Splat3_ST.zw);\n"                                    \
    "    vec3 normal = normalize(xlv_TEXCOORD2);\n"                                                                    \
    "    vec3 n0 = normal;\n"                                                                                          \
    "    vec3 n1 = normal;\n"                                                                                          \
    "    vec3 n2 = normal;\n"                                                                                          \
    "    vec3 n3 = normal;\n"                                                                                          \
    "#ifdef _TERRAIN_NORMAL_MAP\n"                                                                                     \
    "    n0 = QueltTerrainNormal(normal, QUELT_SAMPLE_2D(_Normal0, uv * _Splat0_ST.xy + _Splat0_ST.zw));\n"            \
    "    n1 = QueltTerrainNormal(normal, QUELT_SAMPLE_2D(_Normal1, uv * _Splat1_ST.xy + _Splat1_ST.zw));\n"            \
    "    n2 = QueltTerrainNormal(normal, QUELT_SAMPLE_2D(_Normal2, uv * _Splat2_ST.xy + _Splat2_ST.zw));\n"            \
    "    n3 = QueltTerrainNormal(normal, QUELT_SAMPLE_2D(_Normal3, uv * _Splat3_ST.xy + _Splat3_ST.zw));\n"            \
    "#endif\n"                                                                                                         \
    "#ifdef QUELT_TERRAIN_STANDARD\n"                                                                                  \
    "    vec4 metallic = vec4(_Metallic0, _Metallic1, _Metallic2, _Metallic3);\n"                                      \
    "    vec4 smoothness = vec4(_Smoothness0, _Smoothness1, _Smoothness2, _Smoothness3);\n"                            \
    "#else\n"                                                                                                          \
    "    vec4 metallic = vec4(0.0);\n"                                                                                 \
    "    vec4 smoothness = vec4(0.0);\n"                                                                               \
    "#endif\n"                                                                                                         \
    "    vec3 world = xlv_TEXCOORD1;\n"                                                                                \
    "#ifdef QUELT_TERRAIN_ADDED_LIGHT\n"                                                                               \
    "    vec3 toLight = normalize(_WorldSpaceLightPos0.xyz - world * _WorldSpaceLightPos0.w);\n"                       \
    "    float atten = 1.0;\n"                                                                                         \
    "    if (_WorldSpaceLightPos0.w != 0.0)\n"                                                                         \
    "    {\n"                                                                                                          \
    "        vec4 l = _LightMatrix0 * vec4(world, 1.0);\n"                                                             \
    "        float q = dot(l.xyz, l.xyz);\n"                                                                           \
    "        atten = q < 1.0 ? 1.0 / (1.0 + 25.0 * q) : 0.0;\n"                                                        \
    "#ifdef SPOT\n"                                                                                                    \
    "        float r = l.w > 0.0 ? 2.0 * length(l.xy / l.w) : 2.0;\n"                                                  \
    "        atten *= clamp((1.0 - r) * 4.0, 0.0, 1.0);\n"                                                             \
    "#endif\n"                                                                                                         \
    "    }\n"                                                                                                          \
    "    vec3 ambient = vec3(0.0);\n"                                                                                  \
    "#else\n"                                                                                                          \
    "    vec3 toLight = normalize(_WorldSpaceLightPos0.xyz);\n"                                                        \
    "    float atten = 1.0;\n"                                                                                         \
    "    vec3 ambient = glstate_lightmodel_ambient.rgb + QueltIndirect(normal);\n"                                     \
    "#endif\n"                                                                                                         \
    "    vec3 light = _LightColor0.rgb * (atten * QueltShadow(world));\n"                                              \
    "    vec3 color = QueltTerrainLayer(w.r, s0, n0, metallic.x, smoothness.x, toLight, light, ambient) +\n"           \
    "                 QueltTerrainLayer(w.g, s1, n1, metallic.y, smoothness.y, toLight, light, ambient) +\n"           \
    "                 QueltTerrainLayer(w.b, s2, n2, metallic.z, smoothness.z, toLight, light, ambient) +\n"           \
    "                 QueltTerrainLayer(w.a, s3, n3, metallic.w, smoothness.w, toLight, light, ambient);\n"            \
    "    QUELT_FRAG_COLOR = vec4(color, 1.0);\n"                                                                       \
    "}\n"                                                                                                              \
    "#endif\n"

} // namespace

// The patches' first UV set spans the terrain: the realtime lightmap's too.
const char kTerrainSplatDiffuseGLSL[] = QUELT_GLSL_TERRAIN_LIT_VERTEX QUELT_TERRAIN_SPLAT_FRAGMENT;
// The define has to lead the text, because GLSL resolves each #ifdef in reading order. The
// highlight's exponent is _Shininess times 128, so 0.078125 gives 10 and 1 gives 128. The floor of
// 0.0078125 keeps it at 1 or more, since pow(0, 0) is undefined in GLSL and the dot product is
// clamped to 0 for surfaces turned away. The highlight is scaled by the light with its shadow
// already in it, but not by the diffuse term.
const char kTerrainSplatSpecularGLSL[] =
    "#define QUELT_TERRAIN_SPECULAR\n" QUELT_GLSL_TERRAIN_LIT_VERTEX QUELT_TERRAIN_SPLAT_FRAGMENT;
// Metallic 0 reflects a grey of 0.04 and keeps the full diffuse colour; metallic 1 reflects the
// albedo itself and has no diffuse or ambient share left. The layer's alpha scales its smoothness
// before the exponent is taken. Smoothness times alpha of 0 gives a power of 2 and a peak factor
// of (2 + 2) / 8 = 0.5; a product of 1 gives a power of 2048 and a factor of 256.25. The factor
// grows with the power, so a narrower highlight is also a brighter one.
const char kTerrainSplatStandardGLSL[] =
    "#define QUELT_TERRAIN_STANDARD\n" QUELT_GLSL_TERRAIN_LIT_VERTEX QUELT_TERRAIN_SPLAT_FRAGMENT;
// Switches the shared fragment text to one further light: the indirect part drops out,
// _LightMatrix0 takes the place of the ambient uniform and the ambient term becomes zero. Were
// ambient kept, a terrain reached by three added lights would receive it four times. The macro
// serves the three programs below and is undefined after them.
#define QUELT_TERRAIN_ADDED "#define QUELT_TERRAIN_ADDED_LIGHT\n"
// _WorldSpaceLightPos0.w chooses the kind of light: at 0 its xyz is already a direction and atten
// stays 1, otherwise xyz is a position. _LightMatrix0 scales distance so that the light's range
// ends at 1: half way out q = 0.25 and atten is 1 / 7.25, about 0.14, and from q = 1 on it is 0.
// For SPOT, r is 0 on the axis and 1 at the cone's edge; the light is full up to r = 0.75 and
// fades to 0 at 1. Points behind the light (l.w not positive) get r = 2, hence no light.
const char kTerrainSplatDiffuseAddedGLSL[] =
    QUELT_TERRAIN_ADDED QUELT_GLSL_TERRAIN_LIT_VERTEX QUELT_TERRAIN_SPLAT_FRAGMENT;
// Both defines must come before the shared text, though their order between themselves does not
// matter. The highlight is multiplied by the same attenuated and shadowed light as the diffuse
// part, so both end together at the light's range and inside its shadow.
const char kTerrainSplatSpecularAddedGLSL[] =
    QUELT_TERRAIN_ADDED "#define QUELT_TERRAIN_SPECULAR\n" QUELT_GLSL_TERRAIN_LIT_VERTEX QUELT_TERRAIN_SPLAT_FRAGMENT;
// With the ambient term at zero, a layer of metallic 1 adds nothing here but its highlight, since
// its diffuse share is multiplied by 1 - metallic. The highlight is built on the direct light, so
// it also vanishes where the surface faces away from the added light.
const char kTerrainSplatStandardAddedGLSL[] =
    QUELT_TERRAIN_ADDED "#define QUELT_TERRAIN_STANDARD\n" QUELT_GLSL_TERRAIN_LIT_VERTEX QUELT_TERRAIN_SPLAT_FRAGMENT;
#undef QUELT_TERRAIN_ADDED

namespace
{

// What the forward loop sets for the main directional light's shadow, each
// with and without the normal maps a pass's layers may bring.
const char* const kTerrainSplatKeywords[] = {
    "",
    "SHADOWS_SCREEN SHADOWS_NATIVE",
    "SHADOWS_SCREEN SHADOWS_NATIVE SHADOWS_SOFT",
    "SHADOWS_SCREEN",
    "_TERRAIN_NORMAL_MAP",
    "_TERRAIN_NORMAL_MAP SHADOWS_SCREEN SHADOWS_NATIVE",
    "_TERRAIN_NORMAL_MAP SHADOWS_SCREEN SHADOWS_NATIVE SHADOWS_SOFT",
    "_TERRAIN_NORMAL_MAP SHADOWS_SCREEN",
    // A terrain with a realtime GI lightmap.
    "DYNAMICLIGHTMAP_ON",
    "SHADOWS_SCREEN SHADOWS_NATIVE DYNAMICLIGHTMAP_ON",
    "SHADOWS_SCREEN SHADOWS_NATIVE SHADOWS_SOFT DYNAMICLIGHTMAP_ON",
    "SHADOWS_SCREEN DYNAMICLIGHTMAP_ON",
    "_TERRAIN_NORMAL_MAP DYNAMICLIGHTMAP_ON",
    "_TERRAIN_NORMAL_MAP SHADOWS_SCREEN SHADOWS_NATIVE DYNAMICLIGHTMAP_ON",
    "_TERRAIN_NORMAL_MAP SHADOWS_SCREEN SHADOWS_NATIVE SHADOWS_SOFT DYNAMICLIGHTMAP_ON",
    "_TERRAIN_NORMAL_MAP SHADOWS_SCREEN DYNAMICLIGHTMAP_ON",
};

// What the loop sets for an added light (a spot light's cone, each way its
// shadow arrives), each with and without the normal maps.
const char* const kTerrainSplatAddedKeywords[] = {
    "",
    "SPOT",
    "SPOT SHADOWS_DEPTH SHADOWS_NATIVE",
    "SPOT SHADOWS_DEPTH SHADOWS_NATIVE SHADOWS_SOFT",
    "SPOT SHADOWS_DEPTH",
    "SPOT SHADOWS_DEPTH SHADOWS_SOFT",
    "DIRECTIONAL SHADOWS_SCREEN SHADOWS_NATIVE",
    "DIRECTIONAL SHADOWS_SCREEN",
    "POINT SHADOWS_CUBE",
    "_TERRAIN_NORMAL_MAP",
    "_TERRAIN_NORMAL_MAP SPOT",
    "_TERRAIN_NORMAL_MAP SPOT SHADOWS_DEPTH SHADOWS_NATIVE",
    "_TERRAIN_NORMAL_MAP SPOT SHADOWS_DEPTH SHADOWS_NATIVE SHADOWS_SOFT",
    "_TERRAIN_NORMAL_MAP SPOT SHADOWS_DEPTH",
    "_TERRAIN_NORMAL_MAP SPOT SHADOWS_DEPTH SHADOWS_SOFT",
    "_TERRAIN_NORMAL_MAP DIRECTIONAL SHADOWS_SCREEN SHADOWS_NATIVE",
    "_TERRAIN_NORMAL_MAP DIRECTIONAL SHADOWS_SCREEN",
    "_TERRAIN_NORMAL_MAP POINT SHADOWS_CUBE",
};

// Shared by first and add passes of all three material types, so the two shaders of a pair declare
// the same splat properties. The names must equal the uniforms in QUELT_TERRAIN_SPLAT_FRAGMENT,
// and the letter in each label is the control channel that weighs the layer. The "bump" default is
// a flat normal map: its (0.5, 0.5, 1) decodes to (0, 0, 1) in QueltTerrainNormal, which returns
// the surface normal unchanged, so a layer without a normal map can sit beside one that has it.
#define QUELT_TERRAIN_SPLAT_PROPERTIES                                                                                 \
    "  _Control (\"Control (RGBA)\", 2D) = \"red\" {}\n"                                                               \
    "  _Splat3 (\"Layer 3 (A)\", 2D) = \"white\" {}\n"                                                                 \
    "  _Splat2 (\"Layer 2 (B)\", 2D) = \"white\" {}\n"                                                                 \
    "  _Splat1 (\"Layer 1 (G)\", 2D) = \"white\" {}\n"                                                                 \
    "  _Splat0 (\"Layer 0 (R)\", 2D) = \"white\" {}\n"                                                                 \
    "  _Normal3 (\"Normal 3 (A)\", 2D) = \"bump\" {}\n"                                                                \
    "  _Normal2 (\"Normal 2 (B)\", 2D) = \"bump\" {}\n"                                                                \
    "  _Normal1 (\"Normal 1 (G)\", 2D) = \"bump\" {}\n"                                                                \
    "  _Normal0 (\"Normal 0 (R)\", 2D) = \"bump\" {}\n"                                                                \
    "  _MainTex (\"BaseMap (RGB)\", 2D) = \"white\" {}\n"                                                              \
    "  _Color (\"Main Color\", Color) = (1,1,1,1)\n"
// Used by the specular first pass, its add pass and its base map shader, so near and distant
// patches offer the same highlight settings. The default of 0.078125 becomes an exponent of 10 in
// the fragment code, the range's lower end of 0.03 one of 3.84 and its upper end one of 128: a
// larger value makes a smaller, sharper highlight.
#define QUELT_TERRAIN_SPECULAR_PROPERTIES                                                                              \
    "  _SpecColor (\"Specular Color\", Color) = (0.5, 0.5, 0.5, 1)\n"                                                  \
    "  _Shininess (\"Shininess\", Range (0.03, 1)) = 0.078125\n"
// One pair of values for each layer of a pass, gathered in main into two vec4s whose x, y, z and w
// go with the control map's r, g, b and a. With the defaults, metallic 0 and smoothness 1, a layer
// is non-metallic and its texture's alpha alone decides how smooth it is, because the fragment
// code multiplies smoothness by that alpha.
#define QUELT_TERRAIN_STANDARD_PROPERTIES                                                                              \
    "  _Metallic0 (\"Metallic 0\", Range(0.0, 1.0)) = 0.0\n"                                                           \
    "  _Metallic1 (\"Metallic 1\", Range(0.0, 1.0)) = 0.0\n"                                                           \
    "  _Metallic2 (\"Metallic 2\", Range(0.0, 1.0)) = 0.0\n"                                                           \
    "  _Metallic3 (\"Metallic 3\", Range(0.0, 1.0)) = 0.0\n"                                                           \
    "  _Smoothness0 (\"Smoothness 0\", Range(0.0, 1.0)) = 1.0\n"                                                       \
    "  _Smoothness1 (\"Smoothness 1\", Range(0.0, 1.0)) = 1.0\n"                                                       \
    "  _Smoothness2 (\"Smoothness 2\", Range(0.0, 1.0)) = 1.0\n"                                                       \
    "  _Smoothness3 (\"Smoothness 3\", Range(0.0, 1.0)) = 1.0\n"

// The first pass draws the terrain opaque, adds each further light and
// casts its shadow; each add pass, one queue later, adds the light of four
// more layers on top.
#define QUELT_TERRAIN_ADDED_LIGHT_PASS(program)                                                                        \
    "  pass { tags { \"LightMode\" = \"ForwardAdd\" } zwrite off ztest lequal blend one one colormask "                \
    "RGB " QUELT_LIT_PROGRAMS(program) "}\n"
// The marks @0@, @1@ and @2@ are numbered as the entries of the shader's program array: the base
// splat program, the added light program and the shadow caster. A shader using this subshader
// therefore needs exactly those three, in that order. The first pass sets no blend or depth state
// of its own and so writes depth, which the ForwardAdd pass and the add pass shaders rely on when
// they test with lequal and write none.
#define QUELT_TERRAIN_FIRST_PASS_SUBSHADER                                                                             \
    "subshader { tags { \"Queue\" = \"Geometry-100\" \"RenderType\" = \"Opaque\" }\n"                                  \
    "  pass { tags { \"LightMode\" = \"ForwardBase\" } " QUELT_LIT_PROGRAMS(                                           \
        "@0@") "}\n" QUELT_TERRAIN_ADDED_LIGHT_PASS("@1@") "  pass { tags { \"LightMode\" = \"ShadowCaster\" "         \
                                                           "} " QUELT_LIT_PROGRAMS("@2@") "}\n"                        \
                                                                                          "}\n"
// Even the ForwardBase pass blends one to one here, because the first pass has already filled the
// pixels: with six layers, four are drawn by the first pass and the last two are added by this
// one. Queue Geometry-99 must stay behind the first pass's Geometry-100; drawn earlier, the sum
// would be overwritten by the opaque pass. The colour mask leaves the target's alpha as the first
// pass wrote it. There is no ShadowCaster pass, as the first pass casts the shadow of the same
// ground, so the marks end at @1@.
#define QUELT_TERRAIN_ADD_PASS_SUBSHADER                                                                               \
    "subshader { tags { \"Queue\" = \"Geometry-99\" \"IgnoreProjector\" = \"True\" \"RenderType\" = \"Opaque\" }\n"    \
    "  pass { tags { \"LightMode\" = \"ForwardBase\" } zwrite off ztest lequal blend one one colormask "               \
    "RGB " QUELT_LIT_PROGRAMS("@0@") "}\n" QUELT_TERRAIN_ADDED_LIGHT_PASS("@1@") "}\n"

// The two dependency lines refer to other shaders by their declared names, so renaming the add
// pass shader below means changing the string here too. The same two shaders are listed by file
// name in kTerrainStandardDependencies, and both lists have to agree. The base map shader is the
// plain "Diffuse" one, so patches drawn with it show neither the metallic nor the smoothness
// values. With the fallback off, no other shader stands in for this one.
const char kTerrainStandardShader[] =
    "shader \"Nature/Terrain/Standard\" {\n"
    "properties {\n" QUELT_TERRAIN_SPLAT_PROPERTIES QUELT_TERRAIN_STANDARD_PROPERTIES "}\n"
    "dependency \"AddPassShader\" = \"Hidden/TerrainEngine/Splatmap/Standard-AddPass\"\n"
    "dependency \"BaseMapShader\" = \"Diffuse\"\n" QUELT_TERRAIN_FIRST_PASS_SUBSHADER "fallback off\n"
    "}\n";
// The name on the first line must match the AddPassShader dependency of "Nature/Terrain/Standard"
// letter for letter. It declares the same properties as that shader, so metallic and smoothness
// are set for layers five to eight under the names used for one to four. It names no dependencies
// of its own.
const char kTerrainStandardAddPassShader[] =
    "shader \"Hidden/TerrainEngine/Splatmap/Standard-AddPass\" {\n"
    "properties {\n" QUELT_TERRAIN_SPLAT_PROPERTIES QUELT_TERRAIN_STANDARD_PROPERTIES
    "}\n" QUELT_TERRAIN_ADD_PASS_SUBSHADER "fallback off\n"
    "}\n";
// Adds no properties to the shared splat set: with neither the specular nor the standard define in
// its programs, QueltTerrainLayer reduces to albedo times ambient plus direct light. Its base map
// shader, "Diffuse", is also the one the standard type names.
const char kTerrainDiffuseShader[] =
    "shader \"Nature/Terrain/Diffuse\" {\n"
    "properties {\n" QUELT_TERRAIN_SPLAT_PROPERTIES "}\n"
    "dependency \"AddPassShader\" = \"Hidden/TerrainEngine/Splatmap/Diffuse-AddPass\"\n"
    "dependency \"BaseMapShader\" = \"Diffuse\"\n" QUELT_TERRAIN_FIRST_PASS_SUBSHADER "fallback off\n"
    "}\n";
// Repeats the splat properties of "Nature/Terrain/Diffuse", whose AddPassShader dependency must
// carry this exact name. Its subshader holds two marked programs, matching the two entries of
// kTerrainDiffuseAddPrograms.
const char kTerrainDiffuseAddPassShader[] =
    "shader \"Hidden/TerrainEngine/Splatmap/Diffuse-AddPass\" {\n"
    "properties {\n" QUELT_TERRAIN_SPLAT_PROPERTIES "}\n" QUELT_TERRAIN_ADD_PASS_SUBSHADER "fallback off\n"
    "}\n";
// Of the three first pass shaders this is the one with a base map shader of its own, since the
// plain "Diffuse" would lose _SpecColor and _Shininess and the highlight would stop where the base
// map takes over. Both dependency names are declared by shaders further down and must be kept
// equal to them.
const char kTerrainSpecularShader[] =
    "shader \"Nature/Terrain/Specular\" {\n"
    "properties {\n" QUELT_TERRAIN_SPLAT_PROPERTIES QUELT_TERRAIN_SPECULAR_PROPERTIES "}\n"
    "dependency \"AddPassShader\" = \"Hidden/TerrainEngine/Splatmap/Specular-AddPass\"\n"
    "dependency \"BaseMapShader\" = "
    "\"Hidden/TerrainEngine/Splatmap/Specular-Base\"\n" QUELT_TERRAIN_FIRST_PASS_SUBSHADER "fallback off\n"
    "}\n";
// Takes the specular properties along with the splat ones, because the highlight is computed for
// each layer: without the same _SpecColor and _Shininess the layers of this pass would shine
// differently from the first four. The name must match the dependency in
// "Nature/Terrain/Specular".
const char kTerrainSpecularAddPassShader[] =
    "shader \"Hidden/TerrainEngine/Splatmap/Specular-AddPass\" {\n"
    "properties {\n" QUELT_TERRAIN_SPLAT_PROPERTIES QUELT_TERRAIN_SPECULAR_PROPERTIES
    "}\n" QUELT_TERRAIN_ADD_PASS_SUBSHADER "fallback off\n"
    "}\n";

// The specular type's distant patches: the base map (its alpha the gloss)
// lit like one splat layer with the terrain's highlight.
const char kTerrainSpecularBaseShader[] =
    "shader \"Hidden/TerrainEngine/Splatmap/Specular-Base\" {\n"
    "properties {\n"
    "  _Color (\"Main Color\", Color) = (1,1,1,1)\n"
    "  _MainTex (\"Base (RGB) Gloss (A)\", 2D) = \"white\" {}\n"
    "  _SpecularTex (\"Specular\", 2D) = \"white\" {}\n" QUELT_TERRAIN_SPECULAR_PROPERTIES "}\n"
    "subshader { tags { \"Queue\" = \"Geometry-100\" \"RenderType\" = \"Opaque\" }\n"
    "  pass { tags { \"LightMode\" = \"ForwardBase\" } " QUELT_LIT_PROGRAMS(
        "@0@") "}\n"
               "  pass { tags { \"LightMode\" = \"ShadowCaster\" } " QUELT_LIT_PROGRAMS("@1@") "}\n"
                                                                                               "}\n"
                                                                                               "fallback off\n"
                                                                                               "}\n";

} // namespace

// Uses the same half vector, exponent and floor as the specular branch of QueltTerrainLayer, so a
// change to either highlight has to be made in both or the seam between near and distant patches
// shows. In place of the layer weights there is one texture, tinted by _Color; the tint touches
// the ambient and diffuse part but not the highlight. The shadow factor is applied twice on
// purpose, once in direct and once to the highlight, because the two are separate terms: in full
// shadow only albedo times ambient remains. The main light is taken as directional, with no
// attenuation.
const char kTerrainSpecularBaseGLSL[] = QUELT_GLSL_LIT_VERTEX
    "#ifdef FRAGMENT\n" QUELT_GLSL_FRAGMENT_PRELUDE QUELT_GLSL_LIT_SHADOW "uniform sampler2D _MainTex;\n"
    "uniform vec4 _MainTex_ST;\n"
    "uniform vec4 _Color;\n"
    "uniform vec4 _SpecColor;\n"
    "uniform float _Shininess;\n"
    "uniform vec4 _WorldSpaceCameraPos;\n"
    "uniform vec4 _WorldSpaceLightPos0;\n"
    "uniform vec4 _LightColor0;\n"
    "uniform vec4 glstate_lightmodel_ambient;\n"
    "QUELT_VARYING_IN vec2 xlv_TEXCOORD0;\n"
    "QUELT_VARYING_IN vec3 xlv_TEXCOORD1;\n"
    "QUELT_VARYING_IN vec3 xlv_TEXCOORD2;\n"
    "void main()\n"
    "{\n"
    "    vec4 albedo = QUELT_SAMPLE_2D(_MainTex, xlv_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw);\n"
    "    vec3 normal = normalize(xlv_TEXCOORD2);\n"
    "    vec3 toLight = normalize(_WorldSpaceLightPos0.xyz);\n"
    "    float shadow = QueltShadow(xlv_TEXCOORD1);\n"
    "    vec3 direct = _LightColor0.rgb * (max(dot(normal, toLight), 0.0) * shadow);\n"
    "    vec3 h = normalize(toLight + normalize(_WorldSpaceCameraPos.xyz - xlv_TEXCOORD1));\n"
    "    float highlight = pow(max(dot(normal, h), 0.0), max(_Shininess, 0.0078125) * 128.0) * albedo.a;\n"
    "    vec3 color = albedo.rgb * _Color.rgb * (glstate_lightmodel_ambient.rgb + direct) +\n"
    "                 _SpecColor.rgb * _LightColor0.rgb * (highlight * shadow);\n"
    "    QUELT_FRAG_COLOR = vec4(color, 1.0);\n"
    "}\n"
    "#endif\n";

namespace
{
// Far trees: one quad per tree whose four corners all sit at the tree's
// position; UV1 carries each corner's offset along the billboard camera's
// right and up axes, UV0 its atlas column (x) and which edge it is (the
// sign of y: bottom or top). Trees beyond the tree distance
// ("_TreeBillboardDistances".x, squared) are not drawn, so their quads
// collapse to nothing. The atlas image, cut out at half alpha, is tinted by
// the tree's colour.
const char kTerrainBillboardTreeShader[] =
    "shader \"Hidden/TerrainEngine/BillboardTree\" {\n"
    "properties { _MainTex (\"Base (RGB) Alpha (A)\", 2D) = \"white\" {} }\n"
    "subshader { tags { \"Queue\" = \"Transparent-100\" \"IgnoreProjector\" = \"True\" "
    "\"RenderType\" = \"TreeBillboard\" }\n"
    "  pass { cull off " QUELT_LIT_PROGRAMS("@0@") "}\n"
                                                   "}\n"
                                                   "fallback off\n"
                                                   "}\n";

} // namespace

const char kTerrainBillboardTreeGLSL[] =
    QUELT_GLSL_COMMON "#ifdef VERTEX\n"
                      "QUELT_ATTRIBUTE vec4 _glesVertex;\n"
                      "QUELT_ATTRIBUTE vec4 _glesColor;\n"
                      "QUELT_ATTRIBUTE vec4 _glesMultiTexCoord0;\n"
                      "QUELT_ATTRIBUTE vec4 _glesMultiTexCoord1;\n"
                      "uniform mat4 glstate_matrix_mvp;\n"
                      "uniform vec4 _TreeBillboardCameraRight;\n"
                      "uniform vec4 _TreeBillboardCameraUp;\n"
                      "uniform vec4 _TreeBillboardCameraPos;\n"
                      "uniform vec4 _TreeBillboardDistances;\n"
                      "QUELT_VARYING_OUT vec2 xlv_TEXCOORD0;\n"
                      "QUELT_VARYING_OUT vec4 xlv_COLOR;\n"
                      "void main()\n"
                      "{\n"
                      "    vec3 position = _glesVertex.xyz;\n"
                      "    vec3 fromCamera = position - _TreeBillboardCameraPos.xyz;\n"
                      "    float shown = dot(fromCamera, fromCamera) > _TreeBillboardDistances.x ? 0.0 : 1.0;\n"
                      "    vec3 offset = _TreeBillboardCameraRight.xyz * _glesMultiTexCoord1.x +\n"
                      "                  _TreeBillboardCameraUp.xyz * _glesMultiTexCoord1.y;\n"
                      "    gl_Position = glstate_matrix_mvp * vec4(position + offset * shown, 1.0);\n"
                      "    xlv_TEXCOORD0 = vec2(_glesMultiTexCoord0.x, _glesMultiTexCoord0.y > 0.0 ? 1.0 : 0.0);\n"
                      "    xlv_COLOR = _glesColor;\n"
                      "}\n"
                      "#endif\n"
                      "#ifdef FRAGMENT\n" QUELT_GLSL_FRAGMENT_PRELUDE "uniform sampler2D _MainTex;\n"
                      "QUELT_VARYING_IN vec2 xlv_TEXCOORD0;\n"
                      "QUELT_VARYING_IN vec4 xlv_COLOR;\n"
                      "void main()\n"
                      "{\n"
                      "    vec4 c = QUELT_SAMPLE_2D(_MainTex, xlv_TEXCOORD0);\n"
                      "    if (c.a < 0.5)\n"
                      "        discard;\n"
                      "    QUELT_FRAG_COLOR = vec4(c.rgb * xlv_COLOR.rgb, 1.0);\n"
                      "}\n"
                      "#endif\n";

namespace
{
// The detail objects' shaders, one per render mode. Patch meshes are in the
// terrain's space, as is "_CameraPosition" (the camera from the terrain's
// corner): fragments farther than the detail distance ("_maxDistanceSqr")
// are dropped, so no grass shows past it whatever patch it belongs to. The
// atlas image, cut out at "_Cutoff", is tinted by the vertex colour, unlit.
// Billboards move each corner of the quad along the camera's right and up
// axes by the tangent's x and y; the waving modes sway the tops (vertex
// alpha) by "_WaveAndDistance" (time, speed, amount).
#define QUELT_DETAIL_SHADER(name)                                                                                      \
    "shader \"" name "\" {\n"                                                                                          \
    "properties { _MainTex (\"Base (RGB) Alpha (A)\", 2D) = \"white\" {} _Cutoff (\"Cutoff\", float) = 0.375 }\n"      \
    "subshader { tags { \"Queue\" = \"Geometry+200\" \"IgnoreProjector\" = \"True\" \"RenderType\" = \"Grass\" }\n"    \
    "  pass { cull off " QUELT_LIT_PROGRAMS("@0@") "}\n"                                                               \
                                                   "}\n"                                                               \
                                                   "fallback off\n"                                                    \
                                                   "}\n"
#define QUELT_DETAIL_GLSL(defines)                                                                                     \
    QUELT_GLSL_COMMON defines                                                                                          \
        "#ifdef VERTEX\n"                                                                                              \
        "QUELT_ATTRIBUTE vec4 _glesVertex;\n"                                                                          \
        "QUELT_ATTRIBUTE vec4 _glesColor;\n"                                                                           \
        "QUELT_ATTRIBUTE vec4 _glesMultiTexCoord0;\n"                                                                  \
        "#ifdef QUELT_DETAIL_BILLBOARD\n"                                                                              \
        "QUELT_ATTRIBUTE vec4 _glesTANGENT;\n"                                                                         \
        "uniform vec4 _CameraRight;\n"                                                                                 \
        "uniform vec4 _CameraUp;\n"                                                                                    \
        "#endif\n"                                                                                                     \
        "uniform mat4 glstate_matrix_mvp;\n"                                                                           \
        "uniform vec4 _CameraPosition;\n"                                                                              \
        "uniform vec4 _WaveAndDistance;\n"                                                                             \
        "QUELT_VARYING_OUT vec2 xlv_TEXCOORD0;\n"                                                                      \
        "QUELT_VARYING_OUT vec4 xlv_COLOR;\n"                                                                          \
        "QUELT_VARYING_OUT float xlv_DISTANCE;\n"                                                                      \
        "void main()\n"                                                                                                \
        "{\n"                                                                                                          \
        "    vec3 position = _glesVertex.xyz;\n"                                                                       \
        "    vec3 fromCamera = position - _CameraPosition.xyz;\n"                                                      \
        "    xlv_DISTANCE = dot(fromCamera, fromCamera);\n"                                                            \
        "#ifdef QUELT_DETAIL_BILLBOARD\n"                                                                              \
        "    position += _CameraRight.xyz * _glesTANGENT.x + _CameraUp.xyz * _glesTANGENT.y;\n"                        \
        "#endif\n"                                                                                                     \
        "    float sway = sin(_WaveAndDistance.x * 10.0 + position.x * 0.7 + position.z * 0.3);\n"                     \
        "    position.xz += vec2(sway, sway * 0.5) * (_WaveAndDistance.z * 0.05 * _glesColor.a);\n"                    \
        "    gl_Position = glstate_matrix_mvp * vec4(position, 1.0);\n"                                                \
        "    xlv_TEXCOORD0 = _glesMultiTexCoord0.xy;\n"                                                                \
        "    xlv_COLOR = _glesColor;\n"                                                                                \
        "}\n"                                                                                                          \
        "#endif\n"                                                                                                     \
        "#ifdef FRAGMENT\n" QUELT_GLSL_FRAGMENT_PRELUDE "uniform sampler2D _MainTex;\n"                                \
        "uniform float _Cutoff;\n"                                                                                     \
        "uniform float _maxDistanceSqr;\n"                                                                             \
        "QUELT_VARYING_IN vec2 xlv_TEXCOORD0;\n"                                                                       \
        "QUELT_VARYING_IN vec4 xlv_COLOR;\n"                                                                           \
        "QUELT_VARYING_IN float xlv_DISTANCE;\n"                                                                       \
        "void main()\n"                                                                                                \
        "{\n"                                                                                                          \
        "    vec4 c = QUELT_SAMPLE_2D(_MainTex, xlv_TEXCOORD0);\n"                                                     \
        "    if (c.a < _Cutoff || xlv_DISTANCE > _maxDistanceSqr)\n"                                                   \
        "        discard;\n"                                                                                           \
        "    QUELT_FRAG_COLOR = vec4(c.rgb * xlv_COLOR.rgb, 1.0);\n"                                                   \
        "}\n"                                                                                                          \
        "#endif\n"
// The three detail shaders share one text and differ in name; what sets this one apart is its
// program, which is compiled with QUELT_DETAIL_BILLBOARD and so reads the tangent and the camera's
// axes. Culling is off in all three, so a blade is visible from both sides.
const char kTerrainDetailBillboardShader[] =
    QUELT_DETAIL_SHADER("Hidden/TerrainEngine/Details/BillboardWavingDoublePass");
// Runs the same program as the waving shader below, kTerrainDetailMeshPrograms. The sway code is
// therefore present here as well, and a mesh stands still under this shader when its vertex alpha,
// or the wave amount, is 0.
const char kTerrainDetailVertexLitShader[] = QUELT_DETAIL_SHADER("Hidden/TerrainEngine/Details/Vertexlit");
// Kept as a shader of its own name although its text and program equal those of the "Vertexlit"
// one: how far a mesh bends is decided by its vertex alpha and not by the shader. A change to the
// mesh program reaches both.
const char kTerrainDetailWavingShader[] = QUELT_DETAIL_SHADER("Hidden/TerrainEngine/Details/WavingDoublePass");
} // namespace

// With the define, each corner is moved by the tangent's x along _CameraRight and by its y along
// _CameraUp before the sway is added. A tangent of (0.5, 1) puts the corner half a unit to the
// right and one unit up as the camera sees it. Meshes drawn with this program must carry tangents
// in that form.
const char kTerrainDetailBillboardGLSL[] = QUELT_DETAIL_GLSL("#define QUELT_DETAIL_BILLBOARD 1\n");
// Leaves QUELT_DETAIL_BILLBOARD undefined, so neither the tangent attribute nor the camera axes
// are declared and the vertices stay where the mesh has them, apart from the sway. Both the
// "Vertexlit" and the "WavingDoublePass" shader use this source.
const char kTerrainDetailMeshGLSL[] = QUELT_DETAIL_GLSL("");

namespace
{
#undef QUELT_DETAIL_GLSL
#undef QUELT_DETAIL_SHADER

// A single entry, so the tree billboards and the detail objects get one variant each. The entry is
// needed even though these programs test no keywords: the count that goes with the list comes from
// std::size and has to be at least one for a variant to exist.
const char* const kTerrainNoKeywords[] = {""};

// Pairs a splat source with the keyword sets of added lights, 18 of them: nine light and shadow
// cases, each with and without normal maps. std::size follows the table, so a set added there
// reaches all three material types. Only a source built with QUELT_TERRAIN_ADDED_LIGHT belongs
// here, as the SPOT test sits inside that branch of the text.
#define QUELT_TERRAIN_ADDED_PROGRAM(glsl)                                                                              \
    {                                                                                                                  \
        glsl, kTerrainSplatAddedKeywords, std::size(kTerrainSplatAddedKeywords)                                        \
    }
// Pairs a splat source with the main light's 16 keyword sets: four shadow cases, each with or
// without normal maps and with or without the realtime lightmap. The source must be one without
// QUELT_TERRAIN_ADDED_LIGHT, which would remove the ambient and indirect terms that the
// ForwardBase pass contributes.
#define QUELT_TERRAIN_BASE_PROGRAM(glsl)                                                                               \
    {                                                                                                                  \
        glsl, kTerrainSplatKeywords, std::size(kTerrainSplatKeywords)                                                  \
    }
// The position in the array is the number in the shader text's marks: 0 is the ForwardBase
// program, 1 the ForwardAdd one and 2 the shadow caster. Swapping two entries would still compile
// but put the wrong program into each pass.
const TeamMadeProgram kTerrainStandardPrograms[] = {QUELT_TERRAIN_BASE_PROGRAM(kTerrainSplatStandardGLSL),
                                                    QUELT_TERRAIN_ADDED_PROGRAM(kTerrainSplatStandardAddedGLSL),
                                                    kTeamMadeShadowCasterProgram};
// Holds the same two splat programs as the first pass, since an add pass computes its four layers
// in the same way and differs only in blend and depth state, which the subshader sets. The shadow
// caster is left out because QUELT_TERRAIN_ADD_PASS_SUBSHADER has no third mark.
const TeamMadeProgram kTerrainStandardAddPrograms[] = {QUELT_TERRAIN_BASE_PROGRAM(kTerrainSplatStandardGLSL),
                                                       QUELT_TERRAIN_ADDED_PROGRAM(kTerrainSplatStandardAddedGLSL)};
// Follows the order that QUELT_TERRAIN_FIRST_PASS_SUBSHADER expects. Both splat sources are the
// ones without a material define, so an added light contributes its diffuse part alone.
const TeamMadeProgram kTerrainDiffusePrograms[] = {QUELT_TERRAIN_BASE_PROGRAM(kTerrainSplatDiffuseGLSL),
                                                   QUELT_TERRAIN_ADDED_PROGRAM(kTerrainSplatDiffuseAddedGLSL),
                                                   kTeamMadeShadowCasterProgram};
// Entries 0 and 1 answer the two marks of the add pass subshader. Entry 0 keeps the ambient term:
// it is weighted per layer, so the share of layers five to eight is missing from the first pass
// and has to be brought in here.
const TeamMadeProgram kTerrainDiffuseAddPrograms[] = {QUELT_TERRAIN_BASE_PROGRAM(kTerrainSplatDiffuseGLSL),
                                                      QUELT_TERRAIN_ADDED_PROGRAM(kTerrainSplatDiffuseAddedGLSL)};
// The base and the added source must both be specular ones; with a diffuse source at index 1 the
// further lights would lose their highlight while the main light kept it.
const TeamMadeProgram kTerrainSpecularPrograms[] = {QUELT_TERRAIN_BASE_PROGRAM(kTerrainSplatSpecularGLSL),
                                                    QUELT_TERRAIN_ADDED_PROGRAM(kTerrainSplatSpecularAddedGLSL),
                                                    kTeamMadeShadowCasterProgram};
// The highlight is weighted like the rest of a layer's light, so each pass adds its own layers'
// part of it and the passes sum to one highlight and not to several.
const TeamMadeProgram kTerrainSpecularAddPrograms[] = {QUELT_TERRAIN_BASE_PROGRAM(kTerrainSplatSpecularGLSL),
                                                       QUELT_TERRAIN_ADDED_PROGRAM(kTerrainSplatSpecularAddedGLSL)};
#undef QUELT_TERRAIN_BASE_PROGRAM
#undef QUELT_TERRAIN_ADDED_PROGRAM
// The literal 4 takes the head of kTerrainSplatKeywords: no shadow, and the three ways a screen
// shadow arrives. Those four must stay first in that table, because a set inserted among them
// would push a shadow variant out of this shader. The later sets would bring nothing here, as the
// base map source tests neither _TERRAIN_NORMAL_MAP nor the realtime lightmap. This shader has no
// ForwardAdd pass, so its shadow caster is program 1 and answers @1@, not @2@.
const TeamMadeProgram kTerrainSpecularBasePrograms[] = {
    {kTerrainSpecularBaseGLSL, kTerrainSplatKeywords, 4}, // the shadow variants alone
    kTeamMadeShadowCasterProgram};
// One program for the shader's one pass, @0@. There are no shadow keywords, as the billboards take
// their colour from the atlas and the tree's tint and are not lit.
const TeamMadeProgram kTerrainBillboardTreePrograms[] = {
    {kTerrainBillboardTreeGLSL, kTerrainNoKeywords, std::size(kTerrainNoKeywords)}};
// The one difference from the mesh programs is the source with the billboard define; the pass is
// unlit, so a single variant is enough.
const TeamMadeProgram kTerrainDetailBillboardPrograms[] = {
    {kTerrainDetailBillboardGLSL, kTerrainNoKeywords, std::size(kTerrainNoKeywords)}};
// Shared by two entries of kTerrainShaders, the "Vertexlit" and the waving detail shader, which is
// why there are three detail shaders but two detail program arrays.
const TeamMadeProgram kTerrainDetailMeshPrograms[] = {
    {kTerrainDetailMeshGLSL, kTerrainNoKeywords, std::size(kTerrainNoKeywords)}};

// A first pass names its add pass and base map shaders.
const char* const kTerrainStandardDependencies[] = {kTerrainStandardAddPassShaderFileName,
                                                    kLegacyDiffuseShaderFileName};
// Lists the same shaders, in the same order, as the dependency lines in kTerrainDiffuseShader: the
// add pass first and then the base map. The text names them by shader name and this array by file
// name, so a changed dependency has to be edited in both places.
const char* const kTerrainDiffuseDependencies[] = {kTerrainDiffuseAddPassShaderFileName, kLegacyDiffuseShaderFileName};
// Here both dependencies are terrain shaders from kTerrainShaders itself, whereas the standard and
// diffuse types take the legacy diffuse shader as their base map.
const char* const kTerrainSpecularDependencies[] = {kTerrainSpecularAddPassShaderFileName,
                                                    kTerrainSpecularBaseShaderFileName};

// For shaders that name no others: the dependency fields are left out of the braces and take their
// defaults. The programs argument must be the array itself and not a pointer to it, since
// std::size takes the length from the array's type and would not compile otherwise.
#define QUELT_TERRAIN_SHADER(file, text, programs)                                                                     \
    {                                                                                                                  \
        file, text, nullptr, programs, std::size(programs)                                                             \
    }
// The form for shaders whose text has dependency lines. Both arrays are measured by std::size, so
// adding a program or a dependency needs no count to be changed. Using the shorter macro for a
// first pass would still compile, but the entry would then carry no dependency list.
#define QUELT_TERRAIN_FIRST_PASS(file, text, programs, dependencies)                                                   \
    {                                                                                                                  \
        file, text, nullptr, programs, std::size(programs), dependencies, std::size(dependencies)                      \
    }
// Each entry ties together a file name, the shader text and the programs that fill the text's
// marks, so the three must belong to the same shader; nothing in the types would catch a mixed
// pair such as the standard text with the diffuse programs. Add pass and base map files named in
// the dependency arrays have their own entries here, except the legacy diffuse shader, which is
// not part of this table. A new terrain shader is added by one more entry, and the count handed
// out below follows.
const TeamMadeShader kTerrainShaders[] = {
    QUELT_TERRAIN_FIRST_PASS(kTerrainStandardShaderFileName, kTerrainStandardShader, kTerrainStandardPrograms,
                             kTerrainStandardDependencies),
    QUELT_TERRAIN_SHADER(kTerrainStandardAddPassShaderFileName, kTerrainStandardAddPassShader,
                         kTerrainStandardAddPrograms),
    QUELT_TERRAIN_FIRST_PASS(kTerrainDiffuseShaderFileName, kTerrainDiffuseShader, kTerrainDiffusePrograms,
                             kTerrainDiffuseDependencies),
    QUELT_TERRAIN_SHADER(kTerrainDiffuseAddPassShaderFileName, kTerrainDiffuseAddPassShader,
                         kTerrainDiffuseAddPrograms),
    QUELT_TERRAIN_FIRST_PASS(kTerrainSpecularShaderFileName, kTerrainSpecularShader, kTerrainSpecularPrograms,
                             kTerrainSpecularDependencies),
    QUELT_TERRAIN_SHADER(kTerrainSpecularAddPassShaderFileName, kTerrainSpecularAddPassShader,
                         kTerrainSpecularAddPrograms),
    QUELT_TERRAIN_SHADER(kTerrainSpecularBaseShaderFileName, kTerrainSpecularBaseShader, kTerrainSpecularBasePrograms),
    QUELT_TERRAIN_SHADER(kTerrainBillboardTreeShaderFileName, kTerrainBillboardTreeShader,
                         kTerrainBillboardTreePrograms),
    QUELT_TERRAIN_SHADER(kTerrainDetailBillboardShaderFileName, kTerrainDetailBillboardShader,
                         kTerrainDetailBillboardPrograms),
    QUELT_TERRAIN_SHADER(kTerrainDetailVertexLitShaderFileName, kTerrainDetailVertexLitShader,
                         kTerrainDetailMeshPrograms),
    QUELT_TERRAIN_SHADER(kTerrainDetailWavingShaderFileName, kTerrainDetailWavingShader, kTerrainDetailMeshPrograms),
};
#undef QUELT_TERRAIN_FIRST_PASS
#undef QUELT_TERRAIN_SHADER
} // namespace

// The one way to the table from outside, as kTerrainShaders has internal linkage. The entries are
// constant and live as long as the program, so the caller reads them through the pointer and never
// frees them.
const TeamMadeShader* TerrainTeamMadeShaders(size_t& count)
{
    // Overwrites whatever the caller had in count, so totals over several tables must be summed by
    // the caller. The value is the number of entries, 11 with the table above, and not a size in
    // bytes.
    count = std::size(kTerrainShaders);
    // The array decays to a pointer here and loses its length, which is why the count has to go
    // out separately; valid indices run from 0 to count - 1.
    return kTerrainShaders;
}

#include "Tools/GameBuilder/ShaderWriter.h"

#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/TeamMadeShaderParts.h"
#include "Tools/GameBuilder/DxbcAssembler.h"
#include "Tools/GameBuilder/DxbcPrograms.h"
#include "Tools/GameBuilder/ShaderModel3Assembler.h"
#include "Tools/GameBuilder/ShaderModel3DeferredPrograms.h"
#include "Tools/GameBuilder/ShaderModel3Programs.h"
#include "Tools/GameBuilder/ScriptCompileCache.h"

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Shaders/ShaderLang/SubProgramRecord.h"

#include <lz4.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <string>

namespace
{
// Shader language keywords match in any case: the team writes them in lower
// case, so the built-in shaders exercise that too.
const char kErrorShader[] = "shader \"Hidden/InternalErrorShader\" {\n"
                            "subshader { tags { \"RenderType\" = \"Opaque\" }\n"
                            "  pass { " QUELT_BUILTIN_PROGRAMS "}\n"
                            "}\n"
                            "}\n";

// Pass i clears what the bits of i ask: 1 colour, 2 depth, 4 stencil.
#define QUELT_CLEAR_STATE "ztest always cull off "
#define QUELT_CLEAR_STENCIL "stencil { ref 0 comp always pass replace } "
const char kClearShader[] =
    "shader \"Hidden/Internal-Clear\" {\n"
    "subshader { tags { \"Queue\" = \"Overlay\" }\n"
    "  pass { " QUELT_CLEAR_STATE "colormask 0 zwrite off " QUELT_BUILTIN_PROGRAMS "}\n"
    "  pass { " QUELT_CLEAR_STATE "colormask RGBA zwrite off " QUELT_BUILTIN_PROGRAMS "}\n"
    "  pass { " QUELT_CLEAR_STATE "colormask 0 zwrite on " QUELT_BUILTIN_PROGRAMS "}\n"
    "  pass { " QUELT_CLEAR_STATE "colormask RGBA zwrite on " QUELT_BUILTIN_PROGRAMS "}\n"
    "  pass { " QUELT_CLEAR_STATE "colormask 0 zwrite off " QUELT_CLEAR_STENCIL QUELT_BUILTIN_PROGRAMS "}\n"
    "  pass { " QUELT_CLEAR_STATE "colormask RGBA zwrite off " QUELT_CLEAR_STENCIL QUELT_BUILTIN_PROGRAMS "}\n"
    "  pass { " QUELT_CLEAR_STATE "colormask 0 zwrite on " QUELT_CLEAR_STENCIL QUELT_BUILTIN_PROGRAMS "}\n"
    "  pass { " QUELT_CLEAR_STATE "colormask RGBA zwrite on " QUELT_CLEAR_STENCIL QUELT_BUILTIN_PROGRAMS "}\n"
    "}\n"
    "}\n";

const char kBlitCopyShader[] = "shader \"Hidden/BlitCopy\" {\n"
                               "properties { _MainTex (\"Texture\", 2D) = \"white\" {} }\n"
                               "subshader {\n"
                               "  pass { ztest always zwrite off cull off " QUELT_BUILTIN_PROGRAMS "}\n"
                               "}\n"
                               "fallback off\n"
                               "}\n";

const char kInvertShader[] = "shader \"Quelt/Invert\" {\n"
                             "properties { _MainTex (\"Texture\", 2D) = \"white\" {} }\n"
                             "subshader {\n"
                             "  pass { ztest always zwrite off cull off " QUELT_BUILTIN_PROGRAMS "}\n"
                             "}\n"
                             "fallback off\n"
                             "}\n";

const char kTintLowerHalfShader[] = "shader \"Quelt/TintLowerHalf\" {\n"
                                    "properties {\n"
                                    "  _MainTex (\"Texture\", 2D) = \"white\" {}\n"
                                    "  _Tint (\"Tint\", Color) = (1,1,1,1)\n"
                                    "}\n"
                                    "subshader {\n"
                                    "  pass { ztest always zwrite off cull off " QUELT_BUILTIN_PROGRAMS "}\n"
                                    "}\n"
                                    "fallback off\n"
                                    "}\n";

const char kColorShader[] = "shader \"Quelt/Color\" {\n"
                            "properties { _Color (\"Color\", Color) = (1,1,1,1) }\n"
                            "subshader { tags { \"RenderType\" = \"Opaque\" }\n"
                            "  pass { " QUELT_BUILTIN_PROGRAMS "}\n"
                            "}\n"
                            "fallback off\n"
                            "}\n";

const char kLitShader[] =
    "shader \"Quelt/Lit\" {\n"
    "properties {\n"
    "  _Color (\"Color\", Color) = (1,1,1,1)\n"
    "  _MainTex (\"Albedo\", 2D) = \"white\" {}\n"
    "}\n"
    "subshader { tags { \"RenderType\" = \"Opaque\" }\n"
    "  pass { tags { \"LightMode\" = \"ForwardBase\" } " QUELT_LIT_PROGRAMS(
        "@0@") "}\n"
               "  pass { tags { \"LightMode\" = \"ForwardAdd\" } zwrite off blend one one " QUELT_LIT_PROGRAMS(
                   "@1@") "}\n"
                          "  pass { tags { \"LightMode\" = \"ShadowCaster\" } " QUELT_LIT_PROGRAMS(
                              "@2@") "}\n"
                                     "  pass { tags { \"LightMode\" = \"Meta\" } cull off " QUELT_LIT_PROGRAMS(
                                         "@3@") "}\n"
                                                "}\n"
                                                "fallback off\n"
                                                "}\n";

// The plain diffuse shader the terrain's base map and its fallbacks ask for
// ("Diffuse" maps to it): the lit programs under that name.
const char kLegacyDiffuseShader[] =
    "shader \"Legacy Shaders/Diffuse\" {\n"
    "properties {\n"
    "  _Color (\"Main Color\", Color) = (1,1,1,1)\n"
    "  _MainTex (\"Base (RGB)\", 2D) = \"white\" {}\n"
    "}\n"
    "subshader { tags { \"RenderType\" = \"Opaque\" }\n"
    "  pass { tags { \"LightMode\" = \"ForwardBase\" } " QUELT_LIT_PROGRAMS(
        "@0@") "}\n"
               "  pass { tags { \"LightMode\" = \"ForwardAdd\" } zwrite off blend one one " QUELT_LIT_PROGRAMS(
                   "@1@") "}\n"
                          "  pass { tags { \"LightMode\" = \"ShadowCaster\" } " QUELT_LIT_PROGRAMS(
                              "@2@") "}\n"
                                     "  pass { tags { \"LightMode\" = \"Meta\" } cull off " QUELT_LIT_PROGRAMS(
                                         "@3@") "}\n"
                                                "}\n"
                                                "fallback off\n"
                                                "}\n";

// Vertex colours alone, as immediate-mode lines, line and trail renderers
// and meshes with colours want them: no lighting, both faces, blended over
// what is behind by their alpha. Drawn after the opaque objects, tested
// against their depth but writing none, so a line in front of the ground
// shows and one behind it does not.
const char kVertexColorShader[] =
    "shader \"Quelt/VertexColor\" {\n"
    "subshader { tags { \"Queue\" = \"Transparent\" \"RenderType\" = \"Transparent\" }\n"
    "  pass { zwrite off cull off blend srcalpha oneminussrcalpha " QUELT_BUILTIN_PROGRAMS "}\n"
    "}\n"
    "fallback off\n"
    "}\n";

const char kErrorGLSL[] = QUELT_GLSL_COMMON "#ifdef VERTEX\n"
                                            "QUELT_ATTRIBUTE vec4 _glesVertex;\n"
                                            "uniform mat4 glstate_matrix_mvp;\n"
                                            "void main()\n"
                                            "{\n"
                                            "    gl_Position = glstate_matrix_mvp * _glesVertex;\n"
                                            "}\n"
                                            "#endif\n"
                                            "#ifdef FRAGMENT\n" QUELT_GLSL_FRAGMENT_PRELUDE "void main()\n"
                                            "{\n"
                                            "    QUELT_FRAG_COLOR = vec4(1.0, 0.0, 1.0, 1.0);\n"
                                            "}\n"
                                            "#endif\n";

// The clear quad carries its colour in its vertices.
const char kClearGLSL[] =
    QUELT_GLSL_COMMON "#ifdef VERTEX\n"
                      "QUELT_ATTRIBUTE vec4 _glesVertex;\n"
                      "QUELT_ATTRIBUTE vec4 _glesColor;\n"
                      "uniform mat4 glstate_matrix_mvp;\n"
                      "QUELT_VARYING_OUT vec4 xlv_COLOR;\n"
                      "void main()\n"
                      "{\n"
                      "    gl_Position = glstate_matrix_mvp * _glesVertex;\n"
                      "    xlv_COLOR = _glesColor;\n"
                      "}\n"
                      "#endif\n"
                      "#ifdef FRAGMENT\n" QUELT_GLSL_FRAGMENT_PRELUDE "QUELT_VARYING_IN vec4 xlv_COLOR;\n"
                      "void main()\n"
                      "{\n"
                      "    QUELT_FRAG_COLOR = xlv_COLOR;\n"
                      "}\n"
                      "#endif\n";

const char kBlitCopyGLSL[] =
    QUELT_GLSL_COMMON "#ifdef VERTEX\n"
                      "QUELT_ATTRIBUTE vec4 _glesVertex;\n"
                      "QUELT_ATTRIBUTE vec4 _glesMultiTexCoord0;\n"
                      "uniform mat4 glstate_matrix_mvp;\n"
                      "QUELT_VARYING_OUT vec2 xlv_TEXCOORD0;\n"
                      "void main()\n"
                      "{\n"
                      "    gl_Position = glstate_matrix_mvp * _glesVertex;\n"
                      "    xlv_TEXCOORD0 = _glesMultiTexCoord0.xy;\n"
                      "}\n"
                      "#endif\n"
                      "#ifdef FRAGMENT\n" QUELT_GLSL_FRAGMENT_PRELUDE "uniform sampler2D _MainTex;\n"
                      "QUELT_VARYING_IN vec2 xlv_TEXCOORD0;\n"
                      "void main()\n"
                      "{\n"
                      "    QUELT_FRAG_COLOR = QUELT_SAMPLE_2D(_MainTex, xlv_TEXCOORD0);\n"
                      "}\n"
                      "#endif\n";

const char kInvertGLSL[] =
    QUELT_GLSL_COMMON "#ifdef VERTEX\n"
                      "QUELT_ATTRIBUTE vec4 _glesVertex;\n"
                      "QUELT_ATTRIBUTE vec4 _glesMultiTexCoord0;\n"
                      "uniform mat4 glstate_matrix_mvp;\n"
                      "QUELT_VARYING_OUT vec2 xlv_TEXCOORD0;\n"
                      "void main()\n"
                      "{\n"
                      "    gl_Position = glstate_matrix_mvp * _glesVertex;\n"
                      "    xlv_TEXCOORD0 = _glesMultiTexCoord0.xy;\n"
                      "}\n"
                      "#endif\n"
                      "#ifdef FRAGMENT\n" QUELT_GLSL_FRAGMENT_PRELUDE "uniform sampler2D _MainTex;\n"
                      "QUELT_VARYING_IN vec2 xlv_TEXCOORD0;\n"
                      "void main()\n"
                      "{\n"
                      "    vec4 c = QUELT_SAMPLE_2D(_MainTex, xlv_TEXCOORD0);\n"
                      "    QUELT_FRAG_COLOR = vec4(1.0 - c.rgb, c.a);\n"
                      "}\n"
                      "#endif\n";

// The upper half of the target keeps what it has: those fragments go.
const char kTintLowerHalfGLSL[] =
    QUELT_GLSL_COMMON "#ifdef VERTEX\n"
                      "QUELT_ATTRIBUTE vec4 _glesVertex;\n"
                      "QUELT_ATTRIBUTE vec4 _glesMultiTexCoord0;\n"
                      "uniform mat4 glstate_matrix_mvp;\n"
                      "QUELT_VARYING_OUT vec2 xlv_TEXCOORD0;\n"
                      "void main()\n"
                      "{\n"
                      "    gl_Position = glstate_matrix_mvp * _glesVertex;\n"
                      "    xlv_TEXCOORD0 = _glesMultiTexCoord0.xy;\n"
                      "}\n"
                      "#endif\n"
                      "#ifdef FRAGMENT\n" QUELT_GLSL_FRAGMENT_PRELUDE "uniform sampler2D _MainTex;\n"
                      "uniform vec4 _Tint;\n"
                      "QUELT_VARYING_IN vec2 xlv_TEXCOORD0;\n"
                      "void main()\n"
                      "{\n"
                      "    if (xlv_TEXCOORD0.y >= 0.5)\n"
                      "        discard;\n"
                      "    QUELT_FRAG_COLOR = QUELT_SAMPLE_2D(_MainTex, xlv_TEXCOORD0) * _Tint;\n"
                      "}\n"
                      "#endif\n";

const char kColorGLSL[] = QUELT_GLSL_COMMON "#ifdef VERTEX\n"
                                            "QUELT_ATTRIBUTE vec4 _glesVertex;\n"
                                            "uniform mat4 glstate_matrix_mvp;\n"
                                            "void main()\n"
                                            "{\n"
                                            "    gl_Position = glstate_matrix_mvp * _glesVertex;\n"
                                            "}\n"
                                            "#endif\n"
                                            "#ifdef FRAGMENT\n" QUELT_GLSL_FRAGMENT_PRELUDE "uniform vec4 _Color;\n"
                                            "void main()\n"
                                            "{\n"
                                            "    QUELT_FRAG_COLOR = _Color;\n"
                                            "}\n"
                                            "#endif\n";

#define QUELT_GLSL_LIT_FRAGMENT_INPUTS                                                                                 \
    "uniform sampler2D _MainTex;\n"                                                                                    \
    "uniform vec4 _Color;\n"                                                                                           \
    "uniform vec4 _WorldSpaceLightPos0;\n"                                                                             \
    "uniform vec4 _LightColor0;\n"                                                                                     \
    "QUELT_VARYING_IN vec2 xlv_TEXCOORD0;\n"                                                                           \
    "QUELT_VARYING_IN vec3 xlv_TEXCOORD1;\n"                                                                           \
    "QUELT_VARYING_IN vec3 xlv_TEXCOORD2;\n"

// The forward base pass: the main directional light (its direction in
// "_WorldSpaceLightPos0") with its shadow, the ambient colour and the
// indirect light (light probes or the ambient probe, the realtime GI
// lightmap), over the albedo texture tinted by "_Color".
const char kLitGLSL[] =
    QUELT_GLSL_LIT_VERTEX "#ifdef FRAGMENT\n" QUELT_GLSL_FRAGMENT_PRELUDE QUELT_GLSL_LIT_FRAGMENT_INPUTS
        QUELT_GLSL_LIT_SHADOW QUELT_GLSL_LIT_INDIRECT "uniform vec4 glstate_lightmodel_ambient;\n"
                          "void main()\n"
                          "{\n"
                          "    vec4 albedo = QUELT_SAMPLE_2D(_MainTex, xlv_TEXCOORD0) * _Color;\n"
                          "    vec3 normal = normalize(xlv_TEXCOORD2);\n"
                          "    float diffuse = max(dot(normal, normalize(_WorldSpaceLightPos0.xyz)), 0.0);\n"
                          "    vec3 light = glstate_lightmodel_ambient.rgb + QueltIndirect(normal) +\n"
                          "                 _LightColor0.rgb * (diffuse * QueltShadow(xlv_TEXCOORD1));\n"
                          "    QUELT_FRAG_COLOR = vec4(albedo.rgb * light, albedo.a);\n"
                          "}\n"
                          "#endif\n";

// The forward add pass: one more light, added. A local light ("w" of
// "_WorldSpaceLightPos0" is 1) falls off as 1 / (1 + 25 d^2 / range^2) and
// ends at its range ("_LightMatrix0" scales its space by 1 / range); a spot
// light's cone ("_LightMatrix0" projects its edge onto radius 0.5) fades out
// over the outer quarter of its radius.
const char kLitAddGLSL[] = QUELT_GLSL_LIT_VERTEX
    "#ifdef FRAGMENT\n" QUELT_GLSL_FRAGMENT_PRELUDE QUELT_GLSL_LIT_FRAGMENT_INPUTS QUELT_GLSL_LIT_SHADOW
    "uniform mat4 _LightMatrix0;\n"
    "void main()\n"
    "{\n"
    "    vec4 albedo = QUELT_SAMPLE_2D(_MainTex, xlv_TEXCOORD0) * _Color;\n"
    "    vec3 normal = normalize(xlv_TEXCOORD2);\n"
    "    vec3 world = xlv_TEXCOORD1;\n"
    "    vec3 toLight = _WorldSpaceLightPos0.xyz - world * _WorldSpaceLightPos0.w;\n"
    "    float atten = 1.0;\n"
    "    if (_WorldSpaceLightPos0.w != 0.0)\n"
    "    {\n"
    "        vec4 l = _LightMatrix0 * vec4(world, 1.0);\n"
    "        float q = dot(l.xyz, l.xyz);\n"
    "        atten = q < 1.0 ? 1.0 / (1.0 + 25.0 * q) : 0.0;\n"
    "#ifdef SPOT\n"
    "        float r = l.w > 0.0 ? 2.0 * length(l.xy / l.w) : 2.0;\n"
    "        atten *= clamp((1.0 - r) * 4.0, 0.0, 1.0);\n"
    "#endif\n"
    "    }\n"
    "    float diffuse = max(dot(normal, normalize(toLight)), 0.0);\n"
    "    QUELT_FRAG_COLOR = vec4(albedo.rgb * _LightColor0.rgb * (diffuse * atten * QueltShadow(world)), 0.0);\n"
    "}\n"
    "#endif\n";

// The shadow caster pass writes depth only. A directional light's casters
// move inwards along their normals by the normal bias ("z" of
// "quelt_LightShadowBias", scaled by the sine of the light's angle) and back
// by the depth bias in clip units ("x"), and those in front of the map's
// near plane are flattened onto it (they still cast); a spot light's ("y"
// is 0) move away from the light by the bias in world units. A point
// light's cube map ("SHADOWS_CUBE") keeps each caster's distance from the
// light plus the bias, over the range ("_LightPositionRange"). Without a
// bias (the camera's depth pass) the clip position is the lit vertex
// program's own product, bit for bit: the deferred loop draws forward-only
// objects' depth with this pass, and their forward passes then test
// LessEqual against it.
const char kLitCasterGLSL[] = QUELT_GLSL_COMMON
    "#ifdef VERTEX\n"
    "QUELT_ATTRIBUTE vec4 _glesVertex;\n"
    "QUELT_ATTRIBUTE vec3 _glesNormal;\n"
    "uniform mat4 glstate_matrix_mvp;\n"
    "uniform mat4 _Object2World;\n"
    "uniform mat4 _World2Object;\n"
    "uniform vec4 _WorldSpaceLightPos0;\n"
    "uniform vec4 quelt_LightShadowBias;\n"
    "#ifdef SHADOWS_CUBE\n"
    "QUELT_VARYING_OUT vec3 xlv_TEXCOORD0;\n"
    "QUELT_VARYING_OUT float xlv_TEXCOORD1;\n"
    "#endif\n"
    "void main()\n"
    "{\n"
    "    vec4 world = _Object2World * _glesVertex;\n"
    "#ifdef SHADOWS_CUBE\n"
    "    xlv_TEXCOORD0 = world.xyz;\n"
    "    xlv_TEXCOORD1 = quelt_LightShadowBias.x;\n"
    "    gl_Position = glstate_matrix_mvp * _glesVertex;\n"
    "#else\n"
    "    vec3 normal = normalize((_Object2World * vec4(_glesNormal, 0.0)).xyz);\n"
    "    if (quelt_LightShadowBias.y != 0.0)\n"
    "    {\n"
    "        float nl = dot(normal, normalize(_WorldSpaceLightPos0.xyz));\n"
    "        world.xyz -= normal * (quelt_LightShadowBias.z * sqrt(max(1.0 - nl * nl, 0.0)));\n"
    "    }\n"
    "    else if (quelt_LightShadowBias.x != 0.0)\n"
    "        world.xyz += normalize(world.xyz - _WorldSpaceLightPos0.xyz) * quelt_LightShadowBias.x;\n"
    "    vec4 clip = glstate_matrix_mvp * _glesVertex;\n"
    "    if (quelt_LightShadowBias.x != 0.0 || quelt_LightShadowBias.y != 0.0)\n"
    "        clip = glstate_matrix_mvp * (_World2Object * world);\n"
    "    if (quelt_LightShadowBias.y != 0.0)\n"
    "        clip.z = max(clip.z + quelt_LightShadowBias.x, -clip.w);\n"
    "    gl_Position = clip;\n"
    "#endif\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n" QUELT_GLSL_FRAGMENT_PRELUDE "#ifdef SHADOWS_CUBE\n"
    "uniform vec4 _LightPositionRange;\n"
    "QUELT_VARYING_IN vec3 xlv_TEXCOORD0;\n"
    "QUELT_VARYING_IN float xlv_TEXCOORD1;\n"
    "#endif\n"
    "void main()\n"
    "{\n"
    "#ifdef SHADOWS_CUBE\n"
    "    float d = (length(xlv_TEXCOORD0 - _LightPositionRange.xyz) + xlv_TEXCOORD1) *\n"
    "              _LightPositionRange.w;\n"
    "    QUELT_FRAG_COLOR = vec4(d);\n"
    "#else\n"
    "    QUELT_FRAG_COLOR = vec4(0.0);\n"
    "#endif\n"
    "}\n"
    "#endif\n";

// The keyword sets of each lit program, each a space-separated list: what
// the forward loop sets for a main directional light and for an added
// light, with and without native or soft shadows (a point light's cube map
// takes one tap). The first of each has no keywords: without shadows the
// loop asks for "SHADOWS_OFF".
const char* const kLitBaseKeywords[] = {
    "",
    "SHADOWS_SCREEN SHADOWS_NATIVE",
    "SHADOWS_SCREEN SHADOWS_NATIVE SHADOWS_SOFT",
    "SHADOWS_SCREEN",
    // A renderer with a realtime GI lightmap.
    "DYNAMICLIGHTMAP_ON",
    "SHADOWS_SCREEN SHADOWS_NATIVE DYNAMICLIGHTMAP_ON",
    "SHADOWS_SCREEN SHADOWS_NATIVE SHADOWS_SOFT DYNAMICLIGHTMAP_ON",
    "SHADOWS_SCREEN DYNAMICLIGHTMAP_ON",
};
const char* const kLitAddKeywords[] = {
    "",
    "SPOT",
    "SPOT SHADOWS_DEPTH SHADOWS_NATIVE",
    "SPOT SHADOWS_DEPTH SHADOWS_NATIVE SHADOWS_SOFT",
    "SPOT SHADOWS_DEPTH",
    "SPOT SHADOWS_DEPTH SHADOWS_SOFT",
    "DIRECTIONAL SHADOWS_SCREEN SHADOWS_NATIVE",
    "DIRECTIONAL SHADOWS_SCREEN",
    "POINT SHADOWS_CUBE",
};
const char* const kLitCasterKeywords[] = {"", "SHADOWS_CUBE"};

// View-space normal and linear depth packed into 8-bit channels: the normal
// by stereographic projection into xy, the depth (0 at the eye, 1 at the far
// plane) split over zw.
const char kDepthNormalsShader[] = "shader \"Hidden/Camera-DepthNormalTexture\" {\n"
                                   "subshader { tags { \"RenderType\" = \"Opaque\" }\n"
                                   "  pass { " QUELT_BUILTIN_PROGRAMS "}\n"
                                   "}\n"
                                   "fallback off\n"
                                   "}\n";

// The directional light's shadow, evaluated per pixel of the camera into a
// mask: the quad's normal is the camera-space ray to the far plane (+z
// forward, the space "_CameraToWorld" takes), the
// camera depth texture places the pixel along it, the world-to-shadow
// matrix finds it in the map. The second sub-shader is the soft variant the
// loops pick by its "ShadowmapFilter" tag.
#define QUELT_COLLECT_PASS                                                                                             \
    "pass { ztest always zwrite off cull off program \"vp\" { " QUELT_BUILTIN_VERTEX                                   \
    "@0@} program \"fp\" { " QUELT_BUILTIN_FRAGMENT "@0@} }\n"
const char kCollectShadowsShader[] = "shader \"Hidden/Internal-PrePassCollectShadows\" {\n"
                                     "properties { _ShadowMapTexture (\"\", any) = \"\" {} }\n"
                                     "subshader { " QUELT_COLLECT_PASS "}\n"
                                     "subshader { tags { \"ShadowmapFilter\" = \"PCF_5x5\" } " QUELT_COLLECT_PASS "}\n"
                                     "fallback off\n"
                                     "}\n";

// The cube shaders draw one face quad whose texture coordinate is the cube
// direction through the pixel.
#define QUELT_CUBE_PASS "pass { ztest always zwrite off cull off " QUELT_BUILTIN_PROGRAMS "}\n"
const char kCubeBlendShader[] = "shader \"Hidden/CubeBlend\" {\n"
                                "properties {\n"
                                "  _TexA (\"Cubemap\", Cube) = \"grey\" {}\n"
                                "  _TexB (\"Cubemap\", Cube) = \"grey\" {}\n"
                                "  _value (\"Value\", Range(0, 1)) = 0.5\n"
                                "}\n"
                                "subshader { " QUELT_CUBE_PASS "}\n"
                                "fallback off\n"
                                "}\n";
const char kCubeCopyShader[] = "shader \"Hidden/CubeCopy\" {\n"
                               "properties { _MainTex (\"Main\", Cube) = \"grey\" {} }\n"
                               "subshader { " QUELT_CUBE_PASS "}\n"
                               "fallback off\n"
                               "}\n";
const char kCubeBlurShader[] = "shader \"Hidden/CubeBlur\" {\n"
                               "properties { _MainTex (\"Main\", Cube) = \"grey\" {} }\n"
                               "subshader { " QUELT_CUBE_PASS "}\n"
                               "fallback off\n"
                               "}\n";

const char kDepthNormalsGLSL[] =
    QUELT_GLSL_COMMON "#ifdef VERTEX\n"
                      "QUELT_ATTRIBUTE vec4 _glesVertex;\n"
                      "QUELT_ATTRIBUTE vec3 _glesNormal;\n"
                      "uniform mat4 glstate_matrix_mvp;\n"
                      "uniform mat4 glstate_matrix_modelview0;\n"
                      "uniform mat4 glstate_matrix_invtrans_modelview0;\n"
                      "uniform vec4 _ProjectionParams;\n"
                      "QUELT_VARYING_OUT vec4 xlv_TEXCOORD0;\n"
                      "void main()\n"
                      "{\n"
                      "    gl_Position = glstate_matrix_mvp * _glesVertex;\n"
                      "    xlv_TEXCOORD0.xyz = normalize(mat3(glstate_matrix_invtrans_modelview0) * _glesNormal);\n"
                      "    xlv_TEXCOORD0.w = -(glstate_matrix_modelview0 * _glesVertex).z * _ProjectionParams.w;\n"
                      "}\n"
                      "#endif\n"
                      "#ifdef FRAGMENT\n" QUELT_GLSL_FRAGMENT_PRELUDE "QUELT_VARYING_IN vec4 xlv_TEXCOORD0;\n"
                      "void main()\n"
                      "{\n"
                      "    vec3 n = normalize(xlv_TEXCOORD0.xyz);\n"
                      "    vec2 normal = n.xy / (n.z + 1.0) / 1.7777 * 0.5 + 0.5;\n"
                      "    vec2 depth = fract(vec2(1.0, 255.0) * clamp(xlv_TEXCOORD0.w, 0.0, 0.999));\n"
                      "    depth.x -= depth.y / 255.0;\n"
                      "    QUELT_FRAG_COLOR = vec4(normal, depth);\n"
                      "}\n"
                      "#endif\n";

// The deferred shading loop's depth-normals texture from its G-buffer: the
// world normal of target 2 turned into view space and the depth texture's
// linear depth (0 at the eye, 1 at the far plane), packed as the
// depth-normals pass packs them. Background pixels keep the clear.
const char kCombineDepthNormalsShader[] = "shader \"Hidden/Internal-CombineDepthNormals\" {\n"
                                          "subshader {\n"
                                          "  pass { ztest always zwrite off cull off " QUELT_BUILTIN_PROGRAMS "}\n"
                                          "}\n"
                                          "fallback off\n"
                                          "}\n";

const char kCombineDepthNormalsGLSL[] =
    QUELT_GLSL_COMMON "#ifdef VERTEX\n"
                      "QUELT_ATTRIBUTE vec4 _glesVertex;\n"
                      "QUELT_ATTRIBUTE vec4 _glesMultiTexCoord0;\n"
                      "uniform mat4 glstate_matrix_mvp;\n"
                      "QUELT_VARYING_OUT vec2 xlv_TEXCOORD0;\n"
                      "void main()\n"
                      "{\n"
                      "    gl_Position = glstate_matrix_mvp * _glesVertex;\n"
                      "    xlv_TEXCOORD0 = _glesMultiTexCoord0.xy;\n"
                      "}\n"
                      "#endif\n"
                      "#ifdef FRAGMENT\n" QUELT_GLSL_FRAGMENT_PRELUDE "uniform sampler2D _CameraDepthTexture;\n"
                      "uniform sampler2D _CameraNormalsTexture;\n"
                      "uniform vec4 _ZBufferParams;\n"
                      "uniform mat4 _WorldToCamera;\n"
                      "QUELT_VARYING_IN vec2 xlv_TEXCOORD0;\n"
                      "void main()\n"
                      "{\n"
                      "    float z = QUELT_SAMPLE_2D(_CameraDepthTexture, xlv_TEXCOORD0).r;\n"
                      "    if (z >= 1.0)\n"
                      "        discard;\n"
                      "    float linear01 = 1.0 / (_ZBufferParams.x * z + _ZBufferParams.y);\n"
                      "    vec3 world = QUELT_SAMPLE_2D(_CameraNormalsTexture, xlv_TEXCOORD0).xyz * 2.0 - 1.0;\n"
                      "    vec3 n = normalize(mat3(_WorldToCamera) * world);\n"
                      "    n.z = -n.z;\n"
                      "    vec2 normal = n.xy / (n.z + 1.0) / 1.7777 * 0.5 + 0.5;\n"
                      "    vec2 depth = fract(vec2(1.0, 255.0) * clamp(linear01, 0.0, 0.999));\n"
                      "    depth.x -= depth.y / 255.0;\n"
                      "    QUELT_FRAG_COLOR = vec4(normal, depth);\n"
                      "}\n"
                      "#endif\n";

// The cube vertex stage: the face quad's direction passes through. ES 2.0
// fragments have no explicit level lookup without an extension: they read
// the level the hardware picks.
#define QUELT_GLSL_CUBE_VERTEX                                                                                         \
    QUELT_GLSL_COMMON "#ifdef VERTEX\n"                                                                                \
                      "QUELT_ATTRIBUTE vec4 _glesVertex;\n"                                                            \
                      "QUELT_ATTRIBUTE vec4 _glesMultiTexCoord0;\n"                                                    \
                      "uniform mat4 glstate_matrix_mvp;\n"                                                             \
                      "QUELT_VARYING_OUT vec3 xlv_TEXCOORD0;\n"                                                        \
                      "void main()\n"                                                                                  \
                      "{\n"                                                                                            \
                      "    gl_Position = glstate_matrix_mvp * _glesVertex;\n"                                          \
                      "    xlv_TEXCOORD0 = _glesMultiTexCoord0.xyz;\n"                                                 \
                      "}\n"                                                                                            \
                      "#endif\n"
#define QUELT_GLSL_CUBE_FRAGMENT_PRELUDE                                                                               \
    "#ifdef FRAGMENT\n" QUELT_GLSL_FRAGMENT_PRELUDE "#if __VERSION__ >= 130\n"                                         \
    "#define QUELT_SAMPLE_CUBE_LOD(t, d, l) textureLod(t, d, l)\n"                                                     \
    "#else\n"                                                                                                          \
    "#define QUELT_SAMPLE_CUBE_LOD(t, d, l) textureCube(t, d)\n"                                                       \
    "#endif\n"                                                                                                         \
    "QUELT_VARYING_IN vec3 xlv_TEXCOORD0;\n"                                                                           \
    "uniform float _Level;\n"

const char kCubeBlendGLSL[] = QUELT_GLSL_CUBE_VERTEX QUELT_GLSL_CUBE_FRAGMENT_PRELUDE
    "uniform samplerCube _TexA;\n"
    "uniform samplerCube _TexB;\n"
    "uniform float _value;\n"
    "void main()\n"
    "{\n"
    "    vec4 a = QUELT_SAMPLE_CUBE_LOD(_TexA, xlv_TEXCOORD0, _Level);\n"
    "    vec4 b = QUELT_SAMPLE_CUBE_LOD(_TexB, xlv_TEXCOORD0, _Level);\n"
    "    QUELT_FRAG_COLOR = mix(b, a, _value);\n"
    "}\n"
    "#endif\n";

const char kCubeCopyGLSL[] = QUELT_GLSL_CUBE_VERTEX QUELT_GLSL_CUBE_FRAGMENT_PRELUDE
    "uniform samplerCube _MainTex;\n"
    "void main()\n"
    "{\n"
    "    QUELT_FRAG_COLOR = QUELT_SAMPLE_CUBE_LOD(_MainTex, xlv_TEXCOORD0, _Level);\n"
    "}\n"
    "#endif\n";

// A 5 x 5 tent over the face plane around the direction, "_Radius" texels of
// "_Texel" apart (scaled by "_Scale"), from the level above.
const char kCubeBlurGLSL[] = QUELT_GLSL_CUBE_VERTEX QUELT_GLSL_CUBE_FRAGMENT_PRELUDE
    "uniform samplerCube _MainTex;\n"
    "uniform float _Texel;\n"
    "uniform float _Scale;\n"
    "uniform float _Radius;\n"
    "void main()\n"
    "{\n"
    "    vec3 d = normalize(xlv_TEXCOORD0);\n"
    "    vec3 a = abs(d);\n"
    "    vec3 side = a.x > a.z ? vec3(0.0, 0.0, 1.0) : vec3(1.0, 0.0, 0.0);\n"
    "    vec3 u = normalize(cross(side, d));\n"
    "    vec3 v = cross(d, u);\n"
    "    float spacing = _Texel * _Scale * _Radius * 0.5;\n"
    "    vec4 sum = vec4(0.0);\n"
    "    float weights = 0.0;\n"
    "    for (int i = -2; i <= 2; ++i)\n"
    "    {\n"
    "        for (int j = -2; j <= 2; ++j)\n"
    "        {\n"
    "            float w = (3.0 - abs(float(i))) * (3.0 - abs(float(j)));\n"
    "            vec3 s = d + (float(i) * u + float(j) * v) * spacing;\n"
    "            sum += QUELT_SAMPLE_CUBE_LOD(_MainTex, s, _Level) * w;\n"
    "            weights += w;\n"
    "        }\n"
    "    }\n"
    "    QUELT_FRAG_COLOR = sum / weights;\n"
    "}\n"
    "#endif\n";

// Lit (1) where the map's depth reaches past the pixel, else the shadow's
// strength (1 - "_LightShadowData".x); faded out towards the shadow distance.
const char kCollectShadowsGLSL[] =
    QUELT_GLSL_COMMON "#ifdef VERTEX\n"
                      "QUELT_ATTRIBUTE vec4 _glesVertex;\n"
                      "QUELT_ATTRIBUTE vec3 _glesNormal;\n"
                      "QUELT_ATTRIBUTE vec4 _glesMultiTexCoord0;\n"
                      "uniform mat4 glstate_matrix_mvp;\n"
                      "QUELT_VARYING_OUT vec2 xlv_TEXCOORD0;\n"
                      "QUELT_VARYING_OUT vec3 xlv_TEXCOORD1;\n"
                      "void main()\n"
                      "{\n"
                      "    gl_Position = glstate_matrix_mvp * _glesVertex;\n"
                      "    xlv_TEXCOORD0 = _glesMultiTexCoord0.xy;\n"
                      "    xlv_TEXCOORD1 = _glesNormal;\n"
                      "}\n"
                      "#endif\n"
                      "#ifdef FRAGMENT\n" QUELT_GLSL_FRAGMENT_PRELUDE "uniform sampler2D _CameraDepthTexture;\n"
                      "#if defined(SHADOWS_NATIVE) && __VERSION__ >= 130\n"
                      "#ifdef GL_ES\n"
                      "precision highp sampler2DShadow;\n"
                      "#endif\n"
                      "uniform sampler2DShadow _ShadowMapTexture;\n"
                      "#define QUELT_SHADOW_LIT(c) texture(_ShadowMapTexture, (c).xyz)\n"
                      "#else\n"
                      "uniform sampler2D _ShadowMapTexture;\n"
                      "#define QUELT_SHADOW_LIT(c) (QUELT_SAMPLE_2D(_ShadowMapTexture, (c).xy).r < (c).z ? 0.0 : 1.0)\n"
                      "#endif\n"
                      "uniform vec4 _ZBufferParams;\n"
                      "uniform mat4 _CameraToWorld;\n"
                      "uniform mat4 _World2Shadow;\n"
                      "uniform vec4 _LightShadowData;\n"
                      "#ifndef SHADOWS_SINGLE_CASCADE\n"
                      "uniform mat4 _World2Shadow1;\n"
                      "uniform mat4 _World2Shadow2;\n"
                      "uniform mat4 _World2Shadow3;\n"
                      "#ifdef SHADOWS_SPLIT_SPHERES\n"
                      "uniform vec4 quelt_ShadowSplitSpheres0;\n"
                      "uniform vec4 quelt_ShadowSplitSpheres1;\n"
                      "uniform vec4 quelt_ShadowSplitSpheres2;\n"
                      "uniform vec4 quelt_ShadowSplitSpheres3;\n"
                      "uniform vec4 quelt_ShadowSplitSqRadii;\n"
                      "#else\n"
                      "uniform vec4 _LightSplitsNear;\n"
                      "uniform vec4 _LightSplitsFar;\n"
                      "#endif\n"
                      "#endif\n"
                      "QUELT_VARYING_IN vec2 xlv_TEXCOORD0;\n"
                      "QUELT_VARYING_IN vec3 xlv_TEXCOORD1;\n"
                      "void main()\n"
                      "{\n"
                      "    float depth = QUELT_SAMPLE_2D(_CameraDepthTexture, xlv_TEXCOORD0).r;\n"
                      "    float linear01 = 1.0 / (_ZBufferParams.x * depth + _ZBufferParams.y);\n"
                      "    vec3 view = xlv_TEXCOORD1 * linear01;\n"
                      "    vec4 world = _CameraToWorld * vec4(view, 1.0);\n"
                      "#ifdef SHADOWS_SINGLE_CASCADE\n"
                      "    vec4 coord = _World2Shadow * world;\n"
                      "#else\n"
                      "#ifdef SHADOWS_SPLIT_SPHERES\n"
                      "    vec3 p = world.xyz;\n"
                      "    vec4 d = vec4(dot(p - quelt_ShadowSplitSpheres0.xyz, p - quelt_ShadowSplitSpheres0.xyz),\n"
                      "                  dot(p - quelt_ShadowSplitSpheres1.xyz, p - quelt_ShadowSplitSpheres1.xyz),\n"
                      "                  dot(p - quelt_ShadowSplitSpheres2.xyz, p - quelt_ShadowSplitSpheres2.xyz),\n"
                      "                  dot(p - quelt_ShadowSplitSpheres3.xyz, p - quelt_ShadowSplitSpheres3.xyz));\n"
                      "    vec4 weights = vec4(lessThan(d, quelt_ShadowSplitSqRadii));\n"
                      "    weights.yzw = clamp(weights.yzw - weights.xyz, 0.0, 1.0);\n"
                      "#else\n"
                      "    vec4 weights = vec4(greaterThanEqual(view.zzzz, _LightSplitsNear)) *\n"
                      "                   vec4(lessThan(view.zzzz, _LightSplitsFar));\n"
                      "#endif\n"
                      "    vec4 coord = (_World2Shadow * world) * weights.x + (_World2Shadow1 * world) * weights.y +\n"
                      "                 (_World2Shadow2 * world) * weights.z + (_World2Shadow3 * world) * weights.w;\n"
                      "#endif\n"
                      "    float lit = mix(_LightShadowData.x, 1.0, QUELT_SHADOW_LIT(coord));\n"
                      "    float fade = clamp(view.z * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);\n"
                      "    QUELT_FRAG_COLOR = vec4(min(lit + fade, 1.0));\n"
                      "}\n"
                      "#endif\n";

// Sprites: the texture tinted by the vertex colour, blended over what is
// behind by its alpha, both faces, no depth writes (sprites are mirrored by
// negative scales and sorted back to front).
const char kSpritesDefaultShader[] =
    "shader \"Sprites/Default\" {\n"
    "properties {\n"
    "  _MainTex (\"Sprite Texture\", 2D) = \"white\" {}\n"
    "  _Color (\"Tint\", Color) = (1,1,1,1)\n"
    "}\n"
    "subshader { tags { \"Queue\" = \"Transparent\" \"RenderType\" = \"Transparent\" }\n"
    "  pass { cull off zwrite off blend srcalpha oneminussrcalpha " QUELT_LIT_PROGRAMS(
        QUELT_GLSL_RECORDS) "}\n"
                            "}\n"
                            "fallback off\n"
                            "}\n";

const char kSpritesDefaultGLSL[] =
    QUELT_GLSL_COMMON "#ifdef VERTEX\n"
                      "QUELT_ATTRIBUTE vec4 _glesVertex;\n"
                      "QUELT_ATTRIBUTE vec4 _glesColor;\n"
                      "QUELT_ATTRIBUTE vec4 _glesMultiTexCoord0;\n"
                      "uniform mat4 glstate_matrix_mvp;\n"
                      "uniform vec4 _Color;\n"
                      "QUELT_VARYING_OUT vec4 xlv_COLOR;\n"
                      "QUELT_VARYING_OUT vec2 xlv_TEXCOORD0;\n"
                      "void main()\n"
                      "{\n"
                      "    gl_Position = glstate_matrix_mvp * _glesVertex;\n"
                      "    xlv_COLOR = _glesColor * _Color;\n"
                      "    xlv_TEXCOORD0 = _glesMultiTexCoord0.xy;\n"
                      "}\n"
                      "#endif\n"
                      "#ifdef FRAGMENT\n" QUELT_GLSL_FRAGMENT_PRELUDE "uniform sampler2D _MainTex;\n"
                      "QUELT_VARYING_IN vec4 xlv_COLOR;\n"
                      "QUELT_VARYING_IN vec2 xlv_TEXCOORD0;\n"
                      "void main()\n"
                      "{\n"
                      "    QUELT_FRAG_COLOR = QUELT_SAMPLE_2D(_MainTex, xlv_TEXCOORD0) * xlv_COLOR;\n"
                      "}\n"
                      "#endif\n";

// The canvas UI's default: the vertex colour times the texture plus
// "_TextureSampleAdd" (white for alpha-only textures), cut to "_ClipRect"
// in canvas space, blended over what is behind by its alpha; the depth test
// comes from the global the canvases set ("always" for overlays).
const char kUIDefaultShader[] =
    "shader \"UI/Default\" {\n"
    "properties {\n"
    "  _MainTex (\"Sprite Texture\", 2D) = \"white\" {}\n"
    "  _Color (\"Tint\", Color) = (1,1,1,1)\n"
    "}\n"
    "subshader { tags { \"Queue\" = \"Transparent\" \"RenderType\" = \"Transparent\" }\n"
    "  pass { cull off zwrite off ztest [quelt_GUIZTestMode] blend srcalpha oneminussrcalpha " QUELT_BUILTIN_PROGRAMS
    "}\n"
    "}\n"
    "fallback off\n"
    "}\n";

const char kUIDefaultGLSL[] =
    QUELT_GLSL_COMMON "#ifdef VERTEX\n"
                      "QUELT_ATTRIBUTE vec4 _glesVertex;\n"
                      "QUELT_ATTRIBUTE vec4 _glesColor;\n"
                      "QUELT_ATTRIBUTE vec4 _glesMultiTexCoord0;\n"
                      "uniform mat4 glstate_matrix_mvp;\n"
                      "uniform vec4 _Color;\n"
                      "QUELT_VARYING_OUT vec4 xlv_COLOR;\n"
                      "QUELT_VARYING_OUT vec2 xlv_TEXCOORD0;\n"
                      "QUELT_VARYING_OUT vec4 xlv_POSITION;\n"
                      "void main()\n"
                      "{\n"
                      "    gl_Position = glstate_matrix_mvp * _glesVertex;\n"
                      "    xlv_COLOR = _glesColor * _Color;\n"
                      "    xlv_TEXCOORD0 = _glesMultiTexCoord0.xy;\n"
                      "    xlv_POSITION = _glesVertex;\n"
                      "}\n"
                      "#endif\n"
                      "#ifdef FRAGMENT\n" QUELT_GLSL_FRAGMENT_PRELUDE "uniform sampler2D _MainTex;\n"
                      "uniform vec4 _TextureSampleAdd;\n"
                      "uniform vec4 _ClipRect;\n"
                      "QUELT_VARYING_IN vec4 xlv_COLOR;\n"
                      "QUELT_VARYING_IN vec2 xlv_TEXCOORD0;\n"
                      "QUELT_VARYING_IN vec4 xlv_POSITION;\n"
                      "void main()\n"
                      "{\n"
                      "    vec4 color = (QUELT_SAMPLE_2D(_MainTex, xlv_TEXCOORD0) + _TextureSampleAdd) * xlv_COLOR;\n"
                      "    vec2 inside = step(_ClipRect.xy, xlv_POSITION.xy) * step(xlv_POSITION.xy, _ClipRect.zw);\n"
                      "    color.a *= inside.x * inside.y;\n"
                      "    QUELT_FRAG_COLOR = color;\n"
                      "}\n"
                      "#endif\n";

// Halos: the strip's vertex colour times a falloff to nothing at the ring,
// added over the image; the strip comes in view space.
const char kHaloShader[] = "shader \"Hidden/Internal-Halo\" {\n"
                           "subshader { tags { \"Queue\" = \"Transparent\" }\n"
                           "  pass { zwrite off cull off blend one one " QUELT_BUILTIN_PROGRAMS "}\n"
                           "}\n"
                           "fallback off\n"
                           "}\n";
// Lens flares: "_FlareTexture" times the vertex colour, added over
// everything in front of the camera. The texture is a global value of each
// draw, so the shader declares no property that the material would hold.
const char kFlareShader[] = "shader \"Hidden/Internal-Flare\" {\n"
                            "subshader { tags { \"Queue\" = \"Overlay\" }\n"
                            "  pass { ztest always zwrite off cull off blend one one " QUELT_BUILTIN_PROGRAMS "}\n"
                            "}\n"
                            "fallback off\n"
                            "}\n";
// A projector's texture ("_ShadowTex") through "_Projector", multiplied
// over what the renderers drew, and only in front of the projector and
// inside its square.
const char kProjectorShader[] = "shader \"Quelt/Projector\" {\n"
                                "properties { _ShadowTex (\"Cookie\", 2D) = \"white\" {} }\n"
                                "subshader { tags { \"Queue\" = \"Transparent\" }\n"
                                "  pass { zwrite off offset -1, -1 blend dstcolor zero " QUELT_BUILTIN_PROGRAMS "}\n"
                                "}\n"
                                "fallback off\n"
                                "}\n";

const char kHaloGLSL[] =
    QUELT_GLSL_COMMON "#ifdef VERTEX\n"
                      "QUELT_ATTRIBUTE vec4 _glesVertex;\n"
                      "QUELT_ATTRIBUTE vec4 _glesColor;\n"
                      "QUELT_ATTRIBUTE vec4 _glesMultiTexCoord0;\n"
                      "uniform mat4 glstate_matrix_mvp;\n"
                      "QUELT_VARYING_OUT vec4 xlv_COLOR;\n"
                      "QUELT_VARYING_OUT vec2 xlv_TEXCOORD0;\n"
                      "void main()\n"
                      "{\n"
                      "    gl_Position = glstate_matrix_mvp * _glesVertex;\n"
                      "    xlv_COLOR = _glesColor;\n"
                      "    xlv_TEXCOORD0 = _glesMultiTexCoord0.xy;\n"
                      "}\n"
                      "#endif\n"
                      "#ifdef FRAGMENT\n" QUELT_GLSL_FRAGMENT_PRELUDE "QUELT_VARYING_IN vec4 xlv_COLOR;\n"
                      "QUELT_VARYING_IN vec2 xlv_TEXCOORD0;\n"
                      "void main()\n"
                      "{\n"
                      "    float f = clamp(1.0 - 2.0 * length(xlv_TEXCOORD0 - vec2(0.5)), 0.0, 1.0);\n"
                      "    QUELT_FRAG_COLOR = xlv_COLOR * f;\n"
                      "}\n"
                      "#endif\n";

const char kFlareGLSL[] =
    QUELT_GLSL_COMMON "#ifdef VERTEX\n"
                      "QUELT_ATTRIBUTE vec4 _glesVertex;\n"
                      "QUELT_ATTRIBUTE vec4 _glesColor;\n"
                      "QUELT_ATTRIBUTE vec4 _glesMultiTexCoord0;\n"
                      "uniform mat4 glstate_matrix_mvp;\n"
                      "QUELT_VARYING_OUT vec4 xlv_COLOR;\n"
                      "QUELT_VARYING_OUT vec2 xlv_TEXCOORD0;\n"
                      "void main()\n"
                      "{\n"
                      "    gl_Position = glstate_matrix_mvp * _glesVertex;\n"
                      "    xlv_COLOR = _glesColor;\n"
                      "    xlv_TEXCOORD0 = _glesMultiTexCoord0.xy;\n"
                      "}\n"
                      "#endif\n"
                      "#ifdef FRAGMENT\n" QUELT_GLSL_FRAGMENT_PRELUDE "uniform sampler2D _FlareTexture;\n"
                      "QUELT_VARYING_IN vec4 xlv_COLOR;\n"
                      "QUELT_VARYING_IN vec2 xlv_TEXCOORD0;\n"
                      "void main()\n"
                      "{\n"
                      "    QUELT_FRAG_COLOR = QUELT_SAMPLE_2D(_FlareTexture, xlv_TEXCOORD0) * xlv_COLOR;\n"
                      "}\n"
                      "#endif\n";

const char kProjectorGLSL[] = QUELT_GLSL_COMMON
    "#ifdef VERTEX\n"
    "QUELT_ATTRIBUTE vec4 _glesVertex;\n"
    "uniform mat4 glstate_matrix_mvp;\n"
    "uniform mat4 _Projector;\n"
    "uniform mat4 _ProjectorClip;\n"
    "QUELT_VARYING_OUT vec4 xlv_TEXCOORD0;\n"
    "QUELT_VARYING_OUT float xlv_TEXCOORD1;\n"
    "void main()\n"
    "{\n"
    "    gl_Position = glstate_matrix_mvp * _glesVertex;\n"
    "    xlv_TEXCOORD0 = _Projector * _glesVertex;\n"
    "    xlv_TEXCOORD1 = (_ProjectorClip * _glesVertex).x;\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n" QUELT_GLSL_FRAGMENT_PRELUDE "uniform sampler2D _ShadowTex;\n"
    "QUELT_VARYING_IN vec4 xlv_TEXCOORD0;\n"
    "QUELT_VARYING_IN float xlv_TEXCOORD1;\n"
    "void main()\n"
    "{\n"
    "    vec2 uv = xlv_TEXCOORD0.xy / xlv_TEXCOORD0.w;\n"
    "    bool inside = xlv_TEXCOORD0.w > 0.0 && all(greaterThanEqual(uv, vec2(0.0))) &&\n"
    "                  all(lessThanEqual(uv, vec2(1.0))) && xlv_TEXCOORD1 >= 0.0 && xlv_TEXCOORD1 <= 1.0;\n"
    "    QUELT_FRAG_COLOR = inside ? QUELT_SAMPLE_2D(_ShadowTex, uv) : vec4(1.0);\n"
    "}\n"
    "#endif\n";
// Screen-space GUI textures: the texture times the vertex colour, blended
// over what is there, with no depth test.
const char kGUITextureShader[] =
    "shader \"Hidden/Internal-GUITexture\" {\n"
    "properties { _MainTex (\"Texture\", 2D) = \"white\" {} }\n"
    "subshader { tags { \"Queue\" = \"Overlay\" }\n"
    "  pass { ztest always zwrite off cull off blend srcalpha oneminussrcalpha " QUELT_BUILTIN_PROGRAMS "}\n"
    "}\n"
    "fallback off\n"
    "}\n";

const char kGUITextureGLSL[] =
    QUELT_GLSL_COMMON "#ifdef VERTEX\n"
                      "QUELT_ATTRIBUTE vec4 _glesVertex;\n"
                      "QUELT_ATTRIBUTE vec4 _glesColor;\n"
                      "QUELT_ATTRIBUTE vec4 _glesMultiTexCoord0;\n"
                      "uniform mat4 glstate_matrix_mvp;\n"
                      "QUELT_VARYING_OUT vec4 xlv_COLOR;\n"
                      "QUELT_VARYING_OUT vec2 xlv_TEXCOORD0;\n"
                      "void main()\n"
                      "{\n"
                      "    gl_Position = glstate_matrix_mvp * _glesVertex;\n"
                      "    xlv_COLOR = _glesColor;\n"
                      "    xlv_TEXCOORD0 = _glesMultiTexCoord0.xy;\n"
                      "}\n"
                      "#endif\n"
                      "#ifdef FRAGMENT\n" QUELT_GLSL_FRAGMENT_PRELUDE "uniform sampler2D _MainTex;\n"
                      "QUELT_VARYING_IN vec4 xlv_COLOR;\n"
                      "QUELT_VARYING_IN vec2 xlv_TEXCOORD0;\n"
                      "void main()\n"
                      "{\n"
                      "    QUELT_FRAG_COLOR = QUELT_SAMPLE_2D(_MainTex, xlv_TEXCOORD0) * xlv_COLOR;\n"
                      "}\n"
                      "#endif\n";
// The immediate-mode GUI's textures and text, cut off where the GUI clip
// texture (16 x 16, transparent border) is transparent: the clip matrix maps
// a vertex's GUI position into that texture.
#define QUELT_GUI_CLIP_VERTEX                                                                                          \
    "#ifdef VERTEX\n"                                                                                                  \
    "QUELT_ATTRIBUTE vec4 _glesVertex;\n"                                                                              \
    "QUELT_ATTRIBUTE vec4 _glesColor;\n"                                                                               \
    "QUELT_ATTRIBUTE vec4 _glesMultiTexCoord0;\n"                                                                      \
    "uniform mat4 glstate_matrix_mvp;\n"                                                                               \
    "uniform mat4 _GUIClipTextureMatrix;\n"                                                                            \
    "QUELT_VARYING_OUT vec4 xlv_COLOR;\n"                                                                              \
    "QUELT_VARYING_OUT vec2 xlv_TEXCOORD0;\n"                                                                          \
    "QUELT_VARYING_OUT vec2 xlv_TEXCOORD1;\n"                                                                          \
    "void main()\n"                                                                                                    \
    "{\n"                                                                                                              \
    "    gl_Position = glstate_matrix_mvp * _glesVertex;\n"                                                            \
    "    xlv_COLOR = _glesColor;\n"                                                                                    \
    "    xlv_TEXCOORD0 = _glesMultiTexCoord0.xy;\n"                                                                    \
    "    xlv_TEXCOORD1 = (_GUIClipTextureMatrix * _glesVertex).xy;\n"                                                  \
    "}\n"                                                                                                              \
    "#endif\n"
#define QUELT_GUI_SHADER(name)                                                                                         \
    "shader \"Hidden/" name "\" {\n"                                                                                   \
    "properties { _MainTex (\"Texture\", 2D) = \"white\" {} }\n"                                                       \
    "subshader { tags { \"Queue\" = \"Overlay\" }\n"                                                                   \
    "  pass { ztest always zwrite off cull off blend srcalpha oneminussrcalpha " QUELT_BUILTIN_PROGRAMS "}\n"          \
    "}\n"                                                                                                              \
    "fallback off\n"                                                                                                   \
    "}\n"
const char kGUITextureClipShader[] = QUELT_GUI_SHADER("Internal-GUITextureClip");
const char kGUITextureClipGLSL[] = QUELT_GLSL_COMMON QUELT_GUI_CLIP_VERTEX
    "#ifdef FRAGMENT\n" QUELT_GLSL_FRAGMENT_PRELUDE "uniform sampler2D _MainTex;\n"
    "uniform sampler2D _GUIClipTexture;\n"
    "QUELT_VARYING_IN vec4 xlv_COLOR;\n"
    "QUELT_VARYING_IN vec2 xlv_TEXCOORD0;\n"
    "QUELT_VARYING_IN vec2 xlv_TEXCOORD1;\n"
    "void main()\n"
    "{\n"
    "    vec4 c = QUELT_SAMPLE_2D(_MainTex, xlv_TEXCOORD0) * xlv_COLOR;\n"
    "    c.a *= QUELT_SAMPLE_2D(_GUIClipTexture, xlv_TEXCOORD1).a;\n"
    "    QUELT_FRAG_COLOR = c;\n"
    "}\n"
    "#endif\n";
const char kGUITextureClipTextShader[] = QUELT_GUI_SHADER("Internal-GUITextureClipText");
const char kGUITextureClipTextGLSL[] = QUELT_GLSL_COMMON QUELT_GUI_CLIP_VERTEX
    "#ifdef FRAGMENT\n" QUELT_GLSL_FRAGMENT_PRELUDE "uniform sampler2D _MainTex;\n"
    "uniform sampler2D _GUIClipTexture;\n"
    "QUELT_VARYING_IN vec4 xlv_COLOR;\n"
    "QUELT_VARYING_IN vec2 xlv_TEXCOORD0;\n"
    "QUELT_VARYING_IN vec2 xlv_TEXCOORD1;\n"
    "void main()\n"
    "{\n"
    "    float coverage = QUELT_SAMPLE_2D(_MainTex, xlv_TEXCOORD0).a;\n"
    "    float inside = QUELT_SAMPLE_2D(_GUIClipTexture, xlv_TEXCOORD1).a;\n"
    "    QUELT_FRAG_COLOR = vec4(xlv_COLOR.rgb, xlv_COLOR.a * coverage * inside);\n"
    "}\n"
    "#endif\n";
// Unclipped: the texture times the vertex colour.
const char kGUITextureBlitShader[] = QUELT_GUI_SHADER("Internal-GUITextureBlit");
#undef QUELT_GUI_SHADER
#undef QUELT_GUI_CLIP_VERTEX
// Text from a font texture: the vertex colour, its alpha times the glyph's
// coverage (the texture's alpha), blended over what is there.
const char kFontShader[] = "shader \"GUI/Text Shader\" {\n"
                           "properties { _MainTex (\"Font Texture\", 2D) = \"white\" {} }\n"
                           "subshader { tags { \"Queue\" = \"Transparent\" }\n"
                           "  pass { zwrite off cull off blend srcalpha oneminussrcalpha " QUELT_BUILTIN_PROGRAMS "}\n"
                           "}\n"
                           "fallback off\n"
                           "}\n";

const char kFontGLSL[] =
    QUELT_GLSL_COMMON "#ifdef VERTEX\n"
                      "QUELT_ATTRIBUTE vec4 _glesVertex;\n"
                      "QUELT_ATTRIBUTE vec4 _glesColor;\n"
                      "QUELT_ATTRIBUTE vec4 _glesMultiTexCoord0;\n"
                      "uniform mat4 glstate_matrix_mvp;\n"
                      "QUELT_VARYING_OUT vec4 xlv_COLOR;\n"
                      "QUELT_VARYING_OUT vec2 xlv_TEXCOORD0;\n"
                      "void main()\n"
                      "{\n"
                      "    gl_Position = glstate_matrix_mvp * _glesVertex;\n"
                      "    xlv_COLOR = _glesColor;\n"
                      "    xlv_TEXCOORD0 = _glesMultiTexCoord0.xy;\n"
                      "}\n"
                      "#endif\n"
                      "#ifdef FRAGMENT\n" QUELT_GLSL_FRAGMENT_PRELUDE "uniform sampler2D _MainTex;\n"
                      "QUELT_VARYING_IN vec4 xlv_COLOR;\n"
                      "QUELT_VARYING_IN vec2 xlv_TEXCOORD0;\n"
                      "void main()\n"
                      "{\n"
                      "    float coverage = QUELT_SAMPLE_2D(_MainTex, xlv_TEXCOORD0).a;\n"
                      "    QUELT_FRAG_COLOR = vec4(xlv_COLOR.rgb, xlv_COLOR.a * coverage);\n"
                      "}\n"
                      "#endif\n";
// The collector's variants: native maps or not, one cascade (under either
// fit), cascades by split spheres (stable fit) or by view distance.
const char* const kCollectShadowsKeywords[] = {
    "SHADOWS_SINGLE_CASCADE",
    "SHADOWS_SINGLE_CASCADE SHADOWS_NATIVE",
    "SHADOWS_SINGLE_CASCADE SHADOWS_SPLIT_SPHERES",
    "SHADOWS_SINGLE_CASCADE SHADOWS_SPLIT_SPHERES SHADOWS_NATIVE",
    "SHADOWS_SPLIT_SPHERES",
    "SHADOWS_SPLIT_SPHERES SHADOWS_NATIVE",
    "",
    "SHADOWS_NATIVE",
};

// A GLSL program of a team-made shader and the keyword sets it is compiled
// for.
// The lit shader for the deferred shading path: the forward passes of
// "Quelt/Lit" and a G-buffer pass that writes the albedo, the specular
// colour "_SpecColor" (black unless a material sets it; the deferred
// reflections scale the probe's cube by it), the world normal and, into the
// lighting buffer, the ambient light (at the forward pass's half strength)
// encoded for the multiplying lights of the 8-bit path as 2^-light.
const char kLitDeferredShader[] =
    "shader \"Quelt/LitDeferred\" {\n"
    "properties {\n"
    "  _Color (\"Color\", Color) = (1,1,1,1)\n"
    "  _MainTex (\"Albedo\", 2D) = \"white\" {}\n"
    "  _SpecColor (\"Specular\", Color) = (0,0,0,0)\n"
    "}\n"
    "subshader { tags { \"RenderType\" = \"Opaque\" }\n"
    "  pass { tags { \"LightMode\" = \"ForwardBase\" } " QUELT_LIT_PROGRAMS(
        "@0@") "}\n"
               "  pass { tags { \"LightMode\" = \"ForwardAdd\" } zwrite off blend one one " QUELT_LIT_PROGRAMS(
                   "@1@") "}\n"
                          "  pass { tags { \"LightMode\" = \"Deferred\" } " QUELT_LIT_PROGRAMS(
                              "@2@") "}\n"
                                     "  pass { tags { \"LightMode\" = \"PrePassBase\" } " QUELT_LIT_PROGRAMS(
                                         "@3@") "}\n"
                                                "  pass { tags { \"LightMode\" = \"PrePassFinal\" "
                                                "} " QUELT_LIT_PROGRAMS(
                                                    "@4@") "}\n"
                                                           "  pass { tags { \"LightMode\" = \"ShadowCaster\" "
                                                           "} " QUELT_LIT_PROGRAMS("@5@") "}\n"
                                                                                          "}\n"
                                                                                          "fallback off\n"
                                                                                          "}\n";

#define QUELT_GLSL_MRT_PRELUDE                                                                                         \
    "#ifdef GL_ES\n"                                                                                                   \
    "precision mediump float;\n"                                                                                       \
    "#endif\n"                                                                                                         \
    "#if __VERSION__ >= 130\n"                                                                                         \
    "out vec4 quelt_FragData[4];\n"                                                                                    \
    "#define QUELT_FRAG_DATA(i) quelt_FragData[i]\n"                                                                   \
    "#define QUELT_SAMPLE_2D texture\n"                                                                                \
    "#else\n"                                                                                                          \
    "#define QUELT_FRAG_DATA(i) gl_FragData[i]\n"                                                                      \
    "#define QUELT_SAMPLE_2D texture2D\n"                                                                              \
    "#endif\n"

const char kLitGBufferGLSL[] = QUELT_GLSL_LIT_VERTEX
    "#ifdef FRAGMENT\n" QUELT_GLSL_MRT_PRELUDE QUELT_GLSL_LIT_INDIRECT "uniform sampler2D _MainTex;\n"
    "uniform vec4 _Color;\n"
    "uniform vec4 quelt_Ambient;\n"
    "uniform vec4 _SpecColor;\n"
    "QUELT_VARYING_IN vec2 xlv_TEXCOORD0;\n"
    "QUELT_VARYING_IN vec3 xlv_TEXCOORD1;\n"
    "QUELT_VARYING_IN vec3 xlv_TEXCOORD2;\n"
    "void main()\n"
    "{\n"
    "    vec4 albedo = QUELT_SAMPLE_2D(_MainTex, xlv_TEXCOORD0) * _Color;\n"
    "    QUELT_FRAG_DATA(0) = vec4(albedo.rgb, 1.0);\n"
    "    QUELT_FRAG_DATA(1) = _SpecColor;\n"
    "    QUELT_FRAG_DATA(2) = vec4(normalize(xlv_TEXCOORD2) * 0.5 + 0.5, 1.0);\n"
    "    vec3 ambient = quelt_Ambient.rgb * 0.5 + QueltIndirect(normalize(xlv_TEXCOORD2));\n"
    "    QUELT_FRAG_DATA(3) = vec4(exp2(-albedo.rgb * ambient), 1.0);\n"
    "}\n"
    "#endif\n";

// The deferred shading material. Pass 0 draws one light over the pixels
// the stencil leaves it: the world position from the depth texture, the
// albedo and normal from the G-buffer, the forward add pass's falloff
// (1 / (1 + 25 d^2 / range^2) to the range, the spot's cone fading over the
// outer quarter of "_LightMatrix0"'s cookie square), written as 2^-light for
// the multiplying blend. Pass 1 decodes the lighting buffer into the camera
// target where objects were drawn (stencil bit 7).
const char kDeferredShadingShader[] =
    "shader \"Hidden/Internal-DeferredShading\" {\n"
    "properties { _LightTexture0 (\"\", any) = \"\" {} _LightTextureB0 (\"\", 2D) = \"\" {} "
    "_SrcBlend (\"\", Float) = 1 _DstBlend (\"\", Float) = 1 }\n"
    "subshader {\n"
    "  pass { zwrite off blend [_SrcBlend] [_DstBlend] program \"vp\" { " QUELT_BUILTIN_VERTEX
    "@0@} program \"fp\" { " QUELT_BUILTIN_FRAGMENT "@0@} }\n"
    "  pass { ztest always zwrite off cull off stencil { ref 128 readmask 128 comp equal } program \"vp\" "
    "{ " QUELT_BUILTIN_VERTEX "@1@} program \"fp\" { " QUELT_BUILTIN_FRAGMENT "@1@} }\n"
    "}\n"
    "fallback off\n"
    "}\n";

const char kDeferredLightGLSL[] =
    QUELT_GLSL_COMMON "#ifdef VERTEX\n"
                      "QUELT_ATTRIBUTE vec4 _glesVertex;\n"
                      "uniform mat4 glstate_matrix_mvp;\n"
                      "void main()\n"
                      "{\n"
                      "    gl_Position = glstate_matrix_mvp * _glesVertex;\n"
                      "}\n"
                      "#endif\n"
                      "#ifdef FRAGMENT\n" QUELT_GLSL_FRAGMENT_PRELUDE "uniform sampler2D _CameraDepthTexture;\n"
                      "uniform sampler2D _CameraGBufferTexture0;\n"
                      "uniform sampler2D _CameraGBufferTexture2;\n"
                      "uniform vec4 _ScreenParams;\n"
                      "uniform mat4 _CameraToWorld;\n"
                      "uniform mat4 quelt_CameraInvProjection;\n"
                      "uniform mat4 _LightMatrix0;\n"
                      "uniform vec4 _LightPos;\n"
                      "uniform vec4 _LightDir;\n"
                      "uniform vec4 _LightColor;\n"
                      "#define QUELT_SCREEN_PARAMS_DECLARED\n" QUELT_GLSL_LIT_SHADOW "void main()\n"
                      "{\n"
                      "    vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;\n"
                      "    float z = QUELT_SAMPLE_2D(_CameraDepthTexture, uv).r;\n"
                      "    vec4 view = quelt_CameraInvProjection * vec4(uv * 2.0 - 1.0, z * 2.0 - 1.0, 1.0);\n"
                      "    vec3 eye = view.xyz / view.w;\n"
                      "    vec3 world = (_CameraToWorld * vec4(eye.xy, -eye.z, 1.0)).xyz;\n"
                      "    vec3 albedo = QUELT_SAMPLE_2D(_CameraGBufferTexture0, uv).rgb;\n"
                      "    vec3 normal = normalize(QUELT_SAMPLE_2D(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0);\n"
                      "#ifdef DIRECTIONAL\n"
                      "    vec3 toLight = -_LightDir.xyz;\n"
                      "    float atten = 1.0;\n"
                      "#else\n"
                      "    vec3 v = world - _LightPos.xyz;\n"
                      "    float q = dot(v, v) * _LightPos.w;\n"
                      "    float atten = q < 1.0 ? 1.0 / (1.0 + 25.0 * q) : 0.0;\n"
                      "    vec3 toLight = -v;\n"
                      "#ifdef SPOT\n"
                      "    vec4 l = _LightMatrix0 * vec4(world, 1.0);\n"
                      "    float r = dot(v, _LightDir.xyz) > 0.0 ? 2.0 * length(l.xy / l.w - 0.5) : 2.0;\n"
                      "    atten *= clamp((1.0 - r) * 4.0, 0.0, 1.0);\n"
                      "#endif\n"
                      "#endif\n"
                      "    float diffuse = max(dot(normal, normalize(toLight)), 0.0);\n"
                      "    float lit = diffuse * atten * QueltShadow(world);\n"
                      "    QUELT_FRAG_COLOR = vec4(exp2(-albedo * _LightColor.rgb * lit), 1.0);\n"
                      "}\n"
                      "#endif\n";

const char kDeferredFinalGLSL[] = QUELT_GLSL_COMMON
    "#ifdef VERTEX\n"
    "QUELT_ATTRIBUTE vec4 _glesVertex;\n"
    "QUELT_ATTRIBUTE vec4 _glesMultiTexCoord0;\n"
    "uniform mat4 glstate_matrix_mvp;\n"
    "QUELT_VARYING_OUT vec2 xlv_TEXCOORD0;\n"
    "void main()\n"
    "{\n"
    "    gl_Position = glstate_matrix_mvp * _glesVertex;\n"
    "    xlv_TEXCOORD0 = _glesMultiTexCoord0.xy;\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n" QUELT_GLSL_FRAGMENT_PRELUDE "uniform sampler2D _LightBuffer;\n"
    "QUELT_VARYING_IN vec2 xlv_TEXCOORD0;\n"
    "void main()\n"
    "{\n"
    "    vec3 light = -log2(max(QUELT_SAMPLE_2D(_LightBuffer, xlv_TEXCOORD0).rgb, vec3(1.0 / 1024.0)));\n"
    "    QUELT_FRAG_COLOR = vec4(light, 1.0);\n"
    "}\n"
    "#endif\n";

// The legacy deferred lighting path's passes of the lit shader: the base
// pass writes the world normal, the final pass lights the albedo with the
// ambient and the light buffer's 2^-light at the pixel (for an HDR camera,
// "QUELT_HDR_ON", the light buffer holds the light itself, added up).
const char kLitPrePassBaseGLSL[] =
    QUELT_GLSL_LIT_VERTEX "#ifdef FRAGMENT\n" QUELT_GLSL_FRAGMENT_PRELUDE "QUELT_VARYING_IN vec3 xlv_TEXCOORD2;\n"
                          "void main()\n"
                          "{\n"
                          "    QUELT_FRAG_COLOR = vec4(normalize(xlv_TEXCOORD2) * 0.5 + 0.5, 0.0);\n"
                          "}\n"
                          "#endif\n";

const char kLitPrePassFinalGLSL[] = QUELT_GLSL_LIT_VERTEX
    "#ifdef FRAGMENT\n" QUELT_GLSL_FRAGMENT_PRELUDE QUELT_GLSL_LIT_INDIRECT "uniform sampler2D _MainTex;\n"
    "uniform sampler2D _LightBuffer;\n"
    "uniform vec4 _Color;\n"
    "uniform vec4 quelt_Ambient;\n"
    "uniform vec4 _ScreenParams;\n"
    "QUELT_VARYING_IN vec2 xlv_TEXCOORD0;\n"
    "QUELT_VARYING_IN vec3 xlv_TEXCOORD2;\n"
    "void main()\n"
    "{\n"
    "    vec4 albedo = QUELT_SAMPLE_2D(_MainTex, xlv_TEXCOORD0) * _Color;\n"
    "    vec3 encoded = QUELT_SAMPLE_2D(_LightBuffer, gl_FragCoord.xy / _ScreenParams.xy).rgb;\n"
    "#ifdef QUELT_HDR_ON\n"
    "    vec3 light = encoded;\n"
    "#else\n"
    "    vec3 light = -log2(max(encoded, vec3(1.0 / 1024.0)));\n"
    "#endif\n"
    "    light += QueltIndirect(normalize(xlv_TEXCOORD2));\n"
    "    QUELT_FRAG_COLOR = vec4(albedo.rgb * (quelt_Ambient.rgb * 0.5 + light), albedo.a);\n"
    "}\n"
    "#endif\n";

// The legacy lighting material: one light into the light buffer from the
// normals texture and the depth, 2^-light multiplied in (pass 0) or the
// light added (pass 1, the HDR buffer).
#define QUELT_GLSL_PREPASS_LIGHT(output)                                                                               \
    QUELT_GLSL_COMMON "#ifdef VERTEX\n"                                                                                \
                      "QUELT_ATTRIBUTE vec4 _glesVertex;\n"                                                            \
                      "uniform mat4 glstate_matrix_mvp;\n"                                                             \
                      "void main()\n"                                                                                  \
                      "{\n"                                                                                            \
                      "    gl_Position = glstate_matrix_mvp * _glesVertex;\n"                                          \
                      "}\n"                                                                                            \
                      "#endif\n"                                                                                       \
                      "#ifdef FRAGMENT\n" QUELT_GLSL_FRAGMENT_PRELUDE "uniform sampler2D _CameraDepthTexture;\n"       \
                      "uniform sampler2D _CameraNormalsTexture;\n"                                                     \
                      "uniform vec4 _ScreenParams;\n"                                                                  \
                      "uniform mat4 _CameraToWorld;\n"                                                                 \
                      "uniform mat4 quelt_CameraInvProjection;\n"                                                      \
                      "uniform mat4 _LightMatrix0;\n"                                                                  \
                      "uniform vec4 _LightPos;\n"                                                                      \
                      "uniform vec4 _LightDir;\n"                                                                      \
                      "uniform vec4 _LightColor;\n"                                                                    \
                      "#define QUELT_SCREEN_PARAMS_DECLARED\n" QUELT_GLSL_LIT_SHADOW "void main()\n"                   \
                      "{\n"                                                                                            \
                      "    vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;\n"                                            \
                      "    float z = QUELT_SAMPLE_2D(_CameraDepthTexture, uv).r;\n"                                    \
                      "    vec4 view = quelt_CameraInvProjection * vec4(uv * 2.0 - 1.0, z * 2.0 - 1.0, 1.0);\n"        \
                      "    vec3 eye = view.xyz / view.w;\n"                                                            \
                      "    vec3 world = (_CameraToWorld * vec4(eye.xy, -eye.z, 1.0)).xyz;\n"                           \
                      "    vec3 normal = normalize(QUELT_SAMPLE_2D(_CameraNormalsTexture, uv).xyz * 2.0 - 1.0);\n"     \
                      "#ifdef DIRECTIONAL\n"                                                                           \
                      "    vec3 toLight = -_LightDir.xyz;\n"                                                           \
                      "    float atten = 1.0;\n"                                                                       \
                      "#else\n"                                                                                        \
                      "    vec3 v = world - _LightPos.xyz;\n"                                                          \
                      "    float q = dot(v, v) * _LightPos.w;\n"                                                       \
                      "    float atten = q < 1.0 ? 1.0 / (1.0 + 25.0 * q) : 0.0;\n"                                    \
                      "    vec3 toLight = -v;\n"                                                                       \
                      "#ifdef SPOT\n"                                                                                  \
                      "    vec4 l = _LightMatrix0 * vec4(world, 1.0);\n"                                               \
                      "    float r = dot(v, _LightDir.xyz) > 0.0 ? 2.0 * length(l.xy / l.w - 0.5) : 2.0;\n"            \
                      "    atten *= clamp((1.0 - r) * 4.0, 0.0, 1.0);\n"                                               \
                      "#endif\n"                                                                                       \
                      "#endif\n"                                                                                       \
                      "    vec3 light = _LightColor.rgb * (max(dot(normal, normalize(toLight)), 0.0) * atten * "       \
                      "QueltShadow(world));\n"                                                                         \
                      "    QUELT_FRAG_COLOR = " output ";\n"                                                           \
                      "}\n"                                                                                            \
                      "#endif\n"
const char kPrePassLightGLSL[] = QUELT_GLSL_PREPASS_LIGHT("vec4(exp2(-light), 1.0)");
const char kPrePassLightHDRGLSL[] = QUELT_GLSL_PREPASS_LIGHT("vec4(light, 0.0)");

const char kPrePassLightingShader[] =
    "shader \"Hidden/Internal-PrePassLighting\" {\n"
    "properties { _LightTexture0 (\"\", any) = \"\" {} _LightTextureB0 (\"\", 2D) = \"\" {} }\n"
    "subshader {\n"
    "  pass { zwrite off blend dstcolor zero program \"vp\" { " QUELT_BUILTIN_VERTEX
    "@0@} program \"fp\" { " QUELT_BUILTIN_FRAGMENT "@0@} }\n"
    "  pass { zwrite off blend one one program \"vp\" { " QUELT_BUILTIN_VERTEX
    "@1@} program \"fp\" { " QUELT_BUILTIN_FRAGMENT "@1@} }\n"
    "}\n"
    "fallback off\n"
    "}\n";

// The deferred reflections material. Pass 0 writes a probe's reflection
// (or the default one) where the G-buffer's specular colour asks for it:
// the probe's cube along the view ray reflected about the normal, times the
// specular colour, its alpha the box's blend weight. Pass 1 adds the
// reflection buffer into the lighting buffer, as 2^-reflection for the
// multiplying blend of the 8-bit path.
const char kDeferredReflectionsShader[] =
    "shader \"Hidden/Internal-DeferredReflections\" {\n"
    "properties { _SrcBlend (\"\", Float) = 1 _DstBlend (\"\", Float) = 0 }\n"
    "subshader {\n"
    "  pass { zwrite off blend [_SrcBlend] [_DstBlend] program \"vp\" { " QUELT_BUILTIN_VERTEX
    "@0@} program \"fp\" { " QUELT_BUILTIN_FRAGMENT "@0@} }\n"
    "  pass { zwrite off ztest always blend [_SrcBlend] [_DstBlend] program \"vp\" { " QUELT_BUILTIN_VERTEX
    "@1@} program \"fp\" { " QUELT_BUILTIN_FRAGMENT "@1@} }\n"
    "}\n"
    "fallback off\n"
    "}\n";

#define QUELT_GLSL_SCREEN_VERTEX                                                                                       \
    QUELT_GLSL_COMMON "#ifdef VERTEX\n"                                                                                \
                      "QUELT_ATTRIBUTE vec4 _glesVertex;\n"                                                            \
                      "uniform mat4 glstate_matrix_mvp;\n"                                                             \
                      "void main()\n"                                                                                  \
                      "{\n"                                                                                            \
                      "    gl_Position = glstate_matrix_mvp * _glesVertex;\n"                                          \
                      "}\n"                                                                                            \
                      "#endif\n"

const char kDeferredReflectionGLSL[] = QUELT_GLSL_SCREEN_VERTEX
    "#ifdef FRAGMENT\n" QUELT_GLSL_FRAGMENT_PRELUDE "uniform sampler2D _CameraDepthTexture;\n"
    "uniform sampler2D _CameraGBufferTexture1;\n"
    "uniform sampler2D _CameraGBufferTexture2;\n"
    "uniform samplerCube quelt_SpecCube0;\n"
    "uniform vec4 quelt_SpecCube0_BoxMin;\n"
    "uniform vec4 quelt_SpecCube0_BoxMax;\n"
    "uniform vec4 quelt_SpecCube1_ProbePosition;\n"
    "uniform vec4 _ScreenParams;\n"
    "uniform vec4 _WorldSpaceCameraPos;\n"
    "uniform mat4 _CameraToWorld;\n"
    "uniform mat4 quelt_CameraInvProjection;\n"
    "void main()\n"
    "{\n"
    "    vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;\n"
    "    float z = QUELT_SAMPLE_2D(_CameraDepthTexture, uv).r;\n"
    "    vec4 view = quelt_CameraInvProjection * vec4(uv * 2.0 - 1.0, z * 2.0 - 1.0, 1.0);\n"
    "    vec3 eye = view.xyz / view.w;\n"
    "    vec3 world = (_CameraToWorld * vec4(eye.xy, -eye.z, 1.0)).xyz;\n"
    "    vec3 normal = normalize(QUELT_SAMPLE_2D(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0);\n"
    "    vec3 specular = QUELT_SAMPLE_2D(_CameraGBufferTexture1, uv).rgb;\n"
    "    vec3 ray = reflect(normalize(world - _WorldSpaceCameraPos.xyz), normal);\n"
    "#if __VERSION__ >= 130\n"
    "    vec3 cube = texture(quelt_SpecCube0, ray).rgb;\n"
    "#else\n"
    "    vec3 cube = textureCube(quelt_SpecCube0, ray).rgb;\n"
    "#endif\n"
    "    vec3 outside = max(max(quelt_SpecCube0_BoxMin.xyz - world, world - "
    "quelt_SpecCube0_BoxMax.xyz), vec3(0.0));\n"
    "    float weight = clamp(1.0 - length(outside) / quelt_SpecCube1_ProbePosition.w, 0.0, 1.0);\n"
    "    QUELT_FRAG_COLOR = vec4(cube * specular, weight);\n"
    "}\n"
    "#endif\n";

const char kDeferredReflectionCompositeGLSL[] = QUELT_GLSL_SCREEN_VERTEX
    "#ifdef FRAGMENT\n" QUELT_GLSL_FRAGMENT_PRELUDE "uniform sampler2D _CameraReflectionsTexture;\n"
    "uniform vec4 _ScreenParams;\n"
    "void main()\n"
    "{\n"
    "    vec3 reflection = QUELT_SAMPLE_2D(_CameraReflectionsTexture, gl_FragCoord.xy / "
    "_ScreenParams.xy).rgb;\n"
    "    QUELT_FRAG_COLOR = vec4(exp2(-reflection), 1.0);\n"
    "}\n"
    "#endif\n";

// The meta pass the realtime GI draws a system's albedo with: the mesh laid
// out by its static ("x" of "quelt_MetaVertexControl": the second UV set)
// or realtime lightmap UVs ("y": the third set), through that lightmap's
// scale and offset; the albedo ("x" of "quelt_MetaFragmentControl") is the
// texture tinted by "_Color", raised to "quelt_OneOverOutputBoost" and kept
// below "quelt_MaxOutputValue"; the shader emits nothing, so its emission
// ("y") is black.
const char kLitMetaGLSL[] =
    QUELT_GLSL_COMMON "#ifdef VERTEX\n"
                      "QUELT_ATTRIBUTE vec4 _glesVertex;\n"
                      "QUELT_ATTRIBUTE vec4 _glesMultiTexCoord0;\n"
                      "QUELT_ATTRIBUTE vec4 _glesMultiTexCoord1;\n"
                      "QUELT_ATTRIBUTE vec4 _glesMultiTexCoord2;\n"
                      "uniform mat4 glstate_matrix_mvp;\n"
                      "uniform vec4 quelt_LightmapST;\n"
                      "uniform vec4 quelt_DynamicLightmapST;\n"
                      "uniform vec4 quelt_MetaVertexControl;\n"
                      "QUELT_VARYING_OUT vec2 xlv_TEXCOORD0;\n"
                      "void main()\n"
                      "{\n"
                      "    vec2 position = _glesVertex.xy;\n"
                      "    if (quelt_MetaVertexControl.x > 0.0)\n"
                      "        position = _glesMultiTexCoord1.xy * quelt_LightmapST.xy + quelt_LightmapST.zw;\n"
                      "    if (quelt_MetaVertexControl.y > 0.0)\n"
                      "        position = _glesMultiTexCoord2.xy * quelt_DynamicLightmapST.xy + "
                      "quelt_DynamicLightmapST.zw;\n"
                      "    gl_Position = glstate_matrix_mvp * vec4(position, 0.0, 1.0);\n"
                      "    xlv_TEXCOORD0 = _glesMultiTexCoord0.xy;\n"
                      "}\n"
                      "#endif\n"
                      "#ifdef FRAGMENT\n" QUELT_GLSL_FRAGMENT_PRELUDE "uniform sampler2D _MainTex;\n"
                      "uniform vec4 _Color;\n"
                      "uniform vec4 quelt_MetaFragmentControl;\n"
                      "uniform float quelt_OneOverOutputBoost;\n"
                      "uniform float quelt_MaxOutputValue;\n"
                      "QUELT_VARYING_IN vec2 xlv_TEXCOORD0;\n"
                      "void main()\n"
                      "{\n"
                      "    vec4 result = vec4(0.0, 0.0, 0.0, 1.0);\n"
                      "    if (quelt_MetaFragmentControl.x > 0.0)\n"
                      "    {\n"
                      "        vec3 albedo = (QUELT_SAMPLE_2D(_MainTex, xlv_TEXCOORD0) * _Color).rgb;\n"
                      "        albedo = pow(max(albedo, vec3(0.0)), vec3(clamp(quelt_OneOverOutputBoost, 0.0, 1.0)));\n"
                      "        result = vec4(clamp(albedo, vec3(0.0), vec3(quelt_MaxOutputValue)), 1.0);\n"
                      "    }\n"
                      "    QUELT_FRAG_COLOR = result;\n"
                      "}\n"
                      "#endif\n";

const char* const kNoKeywords[] = {""};
const char* const kRealtimeLightmapKeywords[] = {"", "DYNAMICLIGHTMAP_ON"};
const char* const kHDRRealtimeLightmapKeywords[] = {"", "QUELT_HDR_ON", "DYNAMICLIGHTMAP_ON",
                                                    "QUELT_HDR_ON DYNAMICLIGHTMAP_ON"};
// Per light type, its variants without shadows and with each way its
// shadow reaches the light pass: a directional light's screen-space mask
// or its map, a spot light's map (native or not, soft or not), a point
// light's cube map.
const char* const kDeferredLightKeywords[] = {
    "DIRECTIONAL",
    "DIRECTIONAL SHADOWS_SCREEN",
    "DIRECTIONAL SHADOWS_DEPTH",
    "DIRECTIONAL SHADOWS_DEPTH SHADOWS_NATIVE",
    "DIRECTIONAL SHADOWS_DEPTH SHADOWS_SOFT",
    "DIRECTIONAL SHADOWS_DEPTH SHADOWS_NATIVE SHADOWS_SOFT",
    "SPOT",
    "SPOT SHADOWS_DEPTH",
    "SPOT SHADOWS_DEPTH SHADOWS_NATIVE",
    "SPOT SHADOWS_DEPTH SHADOWS_SOFT",
    "SPOT SHADOWS_DEPTH SHADOWS_NATIVE SHADOWS_SOFT",
    "POINT",
    "POINT SHADOWS_CUBE",
};

const TeamMadeProgram kLitPrograms[] = {
    {kLitGLSL, kLitBaseKeywords, std::size(kLitBaseKeywords)},
    {kLitAddGLSL, kLitAddKeywords, std::size(kLitAddKeywords)},
    {kLitCasterGLSL, kLitCasterKeywords, std::size(kLitCasterKeywords)},
    {kLitMetaGLSL, kNoKeywords, std::size(kNoKeywords)},
};
const TeamMadeProgram kLitDeferredPrograms[] = {
    {kLitGLSL, kLitBaseKeywords, std::size(kLitBaseKeywords)},
    {kLitAddGLSL, kLitAddKeywords, std::size(kLitAddKeywords)},
    {kLitGBufferGLSL, kRealtimeLightmapKeywords, std::size(kRealtimeLightmapKeywords)},
    {kLitPrePassBaseGLSL, kNoKeywords, std::size(kNoKeywords)},
    {kLitPrePassFinalGLSL, kHDRRealtimeLightmapKeywords, std::size(kHDRRealtimeLightmapKeywords)},
    {kLitCasterGLSL, kLitCasterKeywords, std::size(kLitCasterKeywords)},
};
const TeamMadeProgram kDeferredReflectionsPrograms[] = {
    {kDeferredReflectionGLSL, kNoKeywords, std::size(kNoKeywords)},
    {kDeferredReflectionCompositeGLSL, kNoKeywords, std::size(kNoKeywords)},
};
const TeamMadeProgram kPrePassLightingPrograms[] = {
    {kPrePassLightGLSL, kDeferredLightKeywords, std::size(kDeferredLightKeywords)},
    {kPrePassLightHDRGLSL, kDeferredLightKeywords, std::size(kDeferredLightKeywords)},
};
const TeamMadeProgram kDeferredShadingPrograms[] = {
    {kDeferredLightGLSL, kDeferredLightKeywords, std::size(kDeferredLightKeywords)},
    {kDeferredFinalGLSL, kNoKeywords, std::size(kNoKeywords)},
};
const TeamMadeProgram kCollectShadowsPrograms[] = {
    {kCollectShadowsGLSL, kCollectShadowsKeywords, std::size(kCollectShadowsKeywords)},
};

// Billboards in one fixed orange (1, 0.5, 0): each outline vertex placed
// about the billboard's centre along the camera's billboard tangent and the up axis, by the
// asset's size and the renderer's scales; in object space, which for the
// batched draws is world space (their world matrix is the identity).
const char kBillboardColorShader[] = "shader \"Quelt/BillboardColor\" {\n"
                                     "subshader {\n"
                                     "  pass { cull off " QUELT_BUILTIN_PROGRAMS "}\n"
                                     "}\n"
                                     "fallback off\n"
                                     "}\n";

const char kBillboardColorGLSL[] = QUELT_GLSL_COMMON
    "#ifdef VERTEX\n"
    "QUELT_ATTRIBUTE vec4 _glesVertex;\n"
    "QUELT_ATTRIBUTE vec4 _glesMultiTexCoord0;\n"
    "QUELT_ATTRIBUTE vec4 _glesMultiTexCoord1;\n"
    "uniform mat4 glstate_matrix_mvp;\n"
    "uniform vec4 quelt_BillboardTangent;\n"
    "uniform vec4 quelt_BillboardSize;\n"
    "void main()\n"
    "{\n"
    "    vec2 outline = _glesMultiTexCoord0.xy;\n"
    "    vec4 scales = _glesMultiTexCoord1;\n"
    "    vec3 offset = quelt_BillboardTangent.xyz * ((outline.x - 0.5) * quelt_BillboardSize.x * scales.x)\n"
    "                + vec3(0.0, 1.0, 0.0) * ((outline.y * quelt_BillboardSize.y + quelt_BillboardSize.z) * "
    "scales.y);\n"
    "    gl_Position = glstate_matrix_mvp * vec4(_glesVertex.xyz + offset, 1.0);\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n" QUELT_GLSL_FRAGMENT_PRELUDE "void main()\n"
    "{\n"
    "    QUELT_FRAG_COLOR = vec4(1.0, 0.5, 0.0, 1.0);\n"
    "}\n"
    "#endif\n";

// A tree's wind as its colour: "_ST_WindVector" written out, its strength
// (the alpha) scaling the direction as it is blended in, so a picture shows
// both; the tree's first material must ask for wind ("_WindQuality").
const char kWindVectorShader[] = "shader \"Quelt/WindVector\" {\n"
                                 "properties { _WindQuality (\"Wind Quality\", Float) = 1 }\n"
                                 "subshader { tags { \"RenderType\" = \"Opaque\" }\n"
                                 "  pass { blend srcalpha zero " QUELT_BUILTIN_PROGRAMS "}\n"
                                 "}\n"
                                 "fallback off\n"
                                 "}\n";

const char kWindVectorGLSL[] =
    QUELT_GLSL_COMMON "#ifdef VERTEX\n"
                      "QUELT_ATTRIBUTE vec4 _glesVertex;\n"
                      "uniform mat4 glstate_matrix_mvp;\n"
                      "void main()\n"
                      "{\n"
                      "    gl_Position = glstate_matrix_mvp * _glesVertex;\n"
                      "}\n"
                      "#endif\n"
                      "#ifdef FRAGMENT\n" QUELT_GLSL_FRAGMENT_PRELUDE "uniform vec4 _ST_WindVector;\n"
                      "void main()\n"
                      "{\n"
                      "    QUELT_FRAG_COLOR = _ST_WindVector;\n"
                      "}\n"
                      "#endif\n";

// A tree swaying in its wind, in one colour ("_Color"); its first material
// asks for wind ("_WindQuality"). The wind moves a vertex along the wind's
// direction ("_ST_WindVector"), by its height above the tree's base scaled
// by the global height ("z" of "_ST_WindGlobal") to the power of the height
// exponent ("w"), times the global distance ("y") swinging with the global
// phase ("x") between none and all of it, plus the first branch level's
// distance swinging with its phase ("_ST_WindBranch" y and x) both ways, so
// the base stays where it is and the crown sways as the phases grow.
const char kTreeSwayShader[] = "shader \"Quelt/TreeSway\" {\n"
                               "properties { _Color (\"Color\", Color) = (1,1,1,1) "
                               "_WindQuality (\"Wind Quality\", Float) = 1 }\n"
                               "subshader { tags { \"RenderType\" = \"Opaque\" }\n"
                               "  pass { " QUELT_BUILTIN_PROGRAMS "}\n"
                               "}\n"
                               "fallback off\n"
                               "}\n";

const char kTreeSwayGLSL[] =
    QUELT_GLSL_COMMON "#ifdef VERTEX\n"
                      "QUELT_ATTRIBUTE vec4 _glesVertex;\n"
                      "uniform mat4 glstate_matrix_mvp;\n"
                      "uniform mat4 _World2Object;\n"
                      "uniform vec4 _ST_WindVector;\n"
                      "uniform vec4 _ST_WindGlobal;\n"
                      "uniform vec4 _ST_WindBranch;\n"
                      "void main()\n"
                      "{\n"
                      "    float h = max(_glesVertex.y, 0.0) * _ST_WindGlobal.z;\n"
                      "    float bend = h > 0.0 ? pow(h, _ST_WindGlobal.w) : 0.0;\n"
                      "    float sway = _ST_WindGlobal.y * (0.5 + 0.5 * sin(_ST_WindGlobal.x)) +\n"
                      "                 _ST_WindBranch.y * sin(_ST_WindBranch.x);\n"
                      "    vec3 offset = _ST_WindVector.xyz * (sway * bend);\n"
                      "    vec4 position = vec4(_glesVertex.xyz + (_World2Object * vec4(offset, 0.0)).xyz, 1.0);\n"
                      "    gl_Position = glstate_matrix_mvp * position;\n"
                      "}\n"
                      "#endif\n"
                      "#ifdef FRAGMENT\n" QUELT_GLSL_FRAGMENT_PRELUDE "uniform vec4 _Color;\n"
                      "void main()\n"
                      "{\n"
                      "    QUELT_FRAG_COLOR = _Color;\n"
                      "}\n"
                      "#endif\n";

// A terrain's mesh tree in one colour ("_Color"), scaled by its instance's
// scale ("_TreeInstanceScale") and bent by the rotation the terrain gives
// each tree from its wind zones and its prototype's bend factor
// ("_TerrainEngineBendTree", about the tree's base).
const char kTerrainTreeSwayShader[] = "shader \"Quelt/TerrainTreeSway\" {\n"
                                      "properties { _Color (\"Color\", Color) = (1,1,1,1) }\n"
                                      "subshader { tags { \"RenderType\" = \"Opaque\" }\n"
                                      "  pass { " QUELT_BUILTIN_PROGRAMS "}\n"
                                      "}\n"
                                      "fallback off\n"
                                      "}\n";

const char kTerrainTreeSwayGLSL[] =
    QUELT_GLSL_COMMON "#ifdef VERTEX\n"
                      "QUELT_ATTRIBUTE vec4 _glesVertex;\n"
                      "uniform mat4 glstate_matrix_mvp;\n"
                      "uniform mat4 _TerrainEngineBendTree;\n"
                      "uniform vec4 _TreeInstanceScale;\n"
                      "void main()\n"
                      "{\n"
                      "    vec3 scaled = _glesVertex.xyz * _TreeInstanceScale.xyz;\n"
                      "    vec3 bent = (_TerrainEngineBendTree * vec4(scaled, 0.0)).xyz;\n"
                      "    gl_Position = glstate_matrix_mvp * vec4(bent, 1.0);\n"
                      "}\n"
                      "#endif\n"
                      "#ifdef FRAGMENT\n" QUELT_GLSL_FRAGMENT_PRELUDE "uniform vec4 _Color;\n"
                      "void main()\n"
                      "{\n"
                      "    QUELT_FRAG_COLOR = _Color;\n"
                      "}\n"
                      "#endif\n";

// The GI debug view's shaders, found by name: a plain "_Color" (the frame
// round the corner texture, the outline of the selected bounds), the
// texture drawn over the unit quad with the decoding its type asks, and the
// mesh's second UV set as positions in the corner, for its lightmap layout
// in wireframe.
const char kUnlitColorShader[] = "shader \"Unlit/Color\" {\n"
                                 "properties { _Color (\"Main Color\", Color) = (1,1,1,1) }\n"
                                 "subshader { tags { \"RenderType\" = \"Opaque\" }\n"
                                 "  pass { cull off " QUELT_BUILTIN_PROGRAMS "}\n"
                                 "}\n"
                                 "fallback off\n"
                                 "}\n";

const char kGIDebugTextureUVShader[] = "shader \"Hidden/GIDebug/TextureUV\" {\n"
                                       "properties {\n"
                                       "  _MainTex (\"Texture\", 2D) = \"white\" {}\n"
                                       "  _StaticUV1 (\"Static UV1\", Float) = 0\n"
                                       "  _Decode_HDR (\"HDR decoding\", Vector) = (-1,1,0,0)\n"
                                       "  _ConvertToLinearSpace (\"Convert to linear space\", Float) = 0\n"
                                       "}\n"
                                       "subshader { tags { \"RenderType\" = \"Opaque\" }\n"
                                       "  pass { ztest always zwrite off cull off " QUELT_BUILTIN_PROGRAMS "}\n"
                                       "}\n"
                                       "fallback off\n"
                                       "}\n";

// The quad's texture coordinate through the static or the realtime
// lightmap's scale and offset ("_StaticUV1" picks); a first "_Decode_HDR"
// of 0 or more decodes RGBM (x times alpha to the power y, times the
// colour), and "_ConvertToLinearSpace" turns gamma colours linear.
const char kGIDebugTextureUVGLSL[] =
    QUELT_GLSL_COMMON "#ifdef VERTEX\n"
                      "QUELT_ATTRIBUTE vec4 _glesVertex;\n"
                      "QUELT_ATTRIBUTE vec4 _glesMultiTexCoord0;\n"
                      "uniform mat4 glstate_matrix_mvp;\n"
                      "uniform vec4 quelt_LightmapST;\n"
                      "uniform vec4 quelt_DynamicLightmapST;\n"
                      "uniform float _StaticUV1;\n"
                      "QUELT_VARYING_OUT vec2 xlv_TEXCOORD0;\n"
                      "void main()\n"
                      "{\n"
                      "    gl_Position = glstate_matrix_mvp * _glesVertex;\n"
                      "    vec4 st = _StaticUV1 > 0.5 ? quelt_LightmapST : quelt_DynamicLightmapST;\n"
                      "    xlv_TEXCOORD0 = _glesMultiTexCoord0.xy * st.xy + st.zw;\n"
                      "}\n"
                      "#endif\n"
                      "#ifdef FRAGMENT\n" QUELT_GLSL_FRAGMENT_PRELUDE "uniform sampler2D _MainTex;\n"
                      "uniform vec4 _Decode_HDR;\n"
                      "uniform float _ConvertToLinearSpace;\n"
                      "QUELT_VARYING_IN vec2 xlv_TEXCOORD0;\n"
                      "void main()\n"
                      "{\n"
                      "    vec4 c = QUELT_SAMPLE_2D(_MainTex, xlv_TEXCOORD0);\n"
                      "    if (_Decode_HDR.x >= 0.0)\n"
                      "        c = vec4(_Decode_HDR.x * pow(c.a, _Decode_HDR.y) * c.rgb, 1.0);\n"
                      "    if (_ConvertToLinearSpace > 0.5)\n"
                      "        c.rgb = c.rgb * (c.rgb * (c.rgb * 0.305306011 + 0.682171111) + 0.012522878);\n"
                      "    QUELT_FRAG_COLOR = c;\n"
                      "}\n"
                      "#endif\n";

const char kGIDebugUV1sAsPositionsShader[] =
    "shader \"Hidden/GIDebug/UV1sAsPositions\" {\n"
    "properties {\n"
    "  _Color (\"Color\", Color) = (1,1,1,1)\n"
    "  _StaticUV1 (\"Static UV1\", Float) = 0\n"
    "}\n"
    "subshader { tags { \"Queue\" = \"Overlay\" }\n"
    "  pass { ztest always zwrite off cull off blend srcalpha oneminussrcalpha " QUELT_BUILTIN_PROGRAMS "}\n"
    "}\n"
    "fallback off\n"
    "}\n";

// The second UV set through the lightmap's scale and offset is the
// position in the unit square the caller's projection maps.
const char kGIDebugUV1sAsPositionsGLSL[] =
    QUELT_GLSL_COMMON "#ifdef VERTEX\n"
                      "QUELT_ATTRIBUTE vec4 _glesMultiTexCoord1;\n"
                      "uniform mat4 glstate_matrix_mvp;\n"
                      "uniform vec4 quelt_LightmapST;\n"
                      "uniform vec4 quelt_DynamicLightmapST;\n"
                      "uniform float _StaticUV1;\n"
                      "void main()\n"
                      "{\n"
                      "    vec4 st = _StaticUV1 > 0.5 ? quelt_LightmapST : quelt_DynamicLightmapST;\n"
                      "    gl_Position = glstate_matrix_mvp * vec4(_glesMultiTexCoord1.xy * st.xy + st.zw, 0.0, 1.0);\n"
                      "}\n"
                      "#endif\n"
                      "#ifdef FRAGMENT\n" QUELT_GLSL_FRAGMENT_PRELUDE "uniform vec4 _Color;\n"
                      "void main()\n"
                      "{\n"
                      "    QUELT_FRAG_COLOR = _Color;\n"
                      "}\n"
                      "#endif\n";

const TeamMadeShader kTeamMadeShaders[] = {
    {"Internal-ErrorShader.shader", kErrorShader, kErrorGLSL},
    {"Internal-Clear.shader", kClearShader, kClearGLSL},
    {"Internal-BlitCopy.shader", kBlitCopyShader, kBlitCopyGLSL},
    {kLitShaderFileName, kLitShader, nullptr, kLitPrograms, std::size(kLitPrograms)},
    // The clear quad's program: it passes the vertex colour through.
    {kVertexColorShaderFileName, kVertexColorShader, kClearGLSL},
    {"Camera-DepthNormalTexture.shader", kDepthNormalsShader, kDepthNormalsGLSL},
    {"Internal-PrePassCollectShadows.shader", kCollectShadowsShader, nullptr, kCollectShadowsPrograms,
     std::size(kCollectShadowsPrograms)},
    {kCubeBlendShaderFileName, kCubeBlendShader, kCubeBlendGLSL},
    {kCubeCopyShaderFileName, kCubeCopyShader, kCubeCopyGLSL},
    {kCubeBlurShaderFileName, kCubeBlurShader, kCubeBlurGLSL},
    {kSpritesDefaultShaderFileName, kSpritesDefaultShader, kSpritesDefaultGLSL},
    {kUIDefaultShaderFileName, kUIDefaultShader, kUIDefaultGLSL},
    {kHaloShaderFileName, kHaloShader, kHaloGLSL},
    {kFlareShaderFileName, kFlareShader, kFlareGLSL},
    {kProjectorShaderFileName, kProjectorShader, kProjectorGLSL},
    {kInvertShaderFileName, kInvertShader, kInvertGLSL},
    {"Internal-GUITexture.shader", kGUITextureShader, kGUITextureGLSL},
    {"Font.shader", kFontShader, kFontGLSL},
    {"Internal-GUITextureClip.shader", kGUITextureClipShader, kGUITextureClipGLSL},
    {"Internal-GUITextureClipText.shader", kGUITextureClipTextShader, kGUITextureClipTextGLSL},
    {"Internal-GUITextureBlit.shader", kGUITextureBlitShader, kGUITextureGLSL},
    {kTintLowerHalfShaderFileName, kTintLowerHalfShader, kTintLowerHalfGLSL},
    {kColorShaderFileName, kColorShader, kColorGLSL},
    {kBillboardColorShaderFileName, kBillboardColorShader, kBillboardColorGLSL},
    {kWindVectorShaderFileName, kWindVectorShader, kWindVectorGLSL},
    {kTreeSwayShaderFileName, kTreeSwayShader, kTreeSwayGLSL},
    {kTerrainTreeSwayShaderFileName, kTerrainTreeSwayShader, kTerrainTreeSwayGLSL},
    {"Internal-CombineDepthNormals.shader", kCombineDepthNormalsShader, kCombineDepthNormalsGLSL},
    {kLitDeferredShaderFileName, kLitDeferredShader, nullptr, kLitDeferredPrograms, std::size(kLitDeferredPrograms)},
    {kDeferredShadingShaderFileName, kDeferredShadingShader, nullptr, kDeferredShadingPrograms,
     std::size(kDeferredShadingPrograms)},
    {kPrePassLightingShaderFileName, kPrePassLightingShader, nullptr, kPrePassLightingPrograms,
     std::size(kPrePassLightingPrograms)},
    {kDeferredReflectionsShaderFileName, kDeferredReflectionsShader, nullptr, kDeferredReflectionsPrograms,
     std::size(kDeferredReflectionsPrograms)},
    {kLegacyDiffuseShaderFileName, kLegacyDiffuseShader, nullptr, kLitPrograms, std::size(kLitPrograms)},
    {kUnlitColorShaderFileName, kUnlitColorShader, kColorGLSL},
    {kGIDebugTextureUVShaderFileName, kGIDebugTextureUVShader, kGIDebugTextureUVGLSL},
    {kGIDebugUV1sAsPositionsShaderFileName, kGIDebugUV1sAsPositionsShader, kGIDebugUV1sAsPositionsGLSL},
};

// One compiled variant: the program's text after the defines of its keywords,
// and the Direct3D pair that runs it, where one is written.
struct TeamMadeVariant
{
    int program = 0;
    std::vector<std::string> keywords;
    std::string glsl;
    const TeamMadeD3D12Pair* d3d12 = nullptr;
    const TeamMadeD3D9Pair* d3d9 = nullptr;
};

// The Direct3D programs the team has written, by the GLSL program and the
// keyword set they stand for.
const TeamMadeD3D12Stage kLitVertexStage = {kShaderGpuProgramDX11VertexSM50,
                                            kDxbcLitVertexProgram,
                                            0,
                                            128,
                                            {{"glstate_matrix_mvp", 0, true}, {"_Object2World", 64, true}},
                                            nullptr,
                                            // Position, normal and first texture coordinate.
                                            {{0, 0}, {1, 2}, {3, 4}}};
const TeamMadeD3D12Stage kLitBasePixelStage = {kShaderGpuProgramDX11PixelSM50,
                                               kDxbcLitBasePixelProgram,
                                               0,
                                               64,
                                               {{"_Color", 0, false},
                                                {"_WorldSpaceLightPos0", 16, false},
                                                {"_LightColor0", 32, false},
                                                {"glstate_lightmodel_ambient", 48, false}},
                                               "_MainTex",
                                               {}};
const TeamMadeD3D12Pair kLitBasePair = {&kLitVertexStage, &kLitBasePixelStage};
// The lit shader's shadow caster pass for directional and spot lights.
const TeamMadeD3D12Stage kLitCasterVertexStage = {kShaderGpuProgramDX11VertexSM50,
                                                  kDxbcLitCasterVertexProgram,
                                                  0,
                                                  224,
                                                  {{"glstate_matrix_mvp", 0, true},
                                                   {"_Object2World", 64, true},
                                                   {"_World2Object", 128, true},
                                                   {"_WorldSpaceLightPos0", 192, false},
                                                   {"quelt_LightShadowBias", 208, false}},
                                                  nullptr,
                                                  {{0, 0}, {1, 2}}};
const TeamMadeD3D12Stage kLitCasterPixelStage = {
    kShaderGpuProgramDX11PixelSM50, kDxbcZeroPixelProgram, -1, 0, {}, nullptr, {}};
const TeamMadeD3D12Pair kLitCasterPair = {&kLitCasterVertexStage, &kLitCasterPixelStage};
// The lit shader's forward add pass for one point or directional light.
const TeamMadeD3D12Stage kLitAddPixelStage = {kShaderGpuProgramDX11PixelSM50,
                                              kDxbcLitAddPixelProgram,
                                              0,
                                              112,
                                              {{"_Color", 0, false},
                                               {"_WorldSpaceLightPos0", 16, false},
                                               {"_LightColor0", 32, false},
                                               {"_LightMatrix0", 48, true}},
                                              "_MainTex",
                                              {}};
const TeamMadeD3D12Pair kLitAddPair = {&kLitVertexStage, &kLitAddPixelStage};
const char* const kShadowOffsetNames[4] = {"_ShadowOffsets0", "_ShadowOffsets1", "_ShadowOffsets2", "_ShadowOffsets3"};
// The parameters of a light's shadow from its map, from the offset on.
std::vector<TeamMadeD3D12Parameter> MapShadowParameters(int offset, bool soft, std::vector<TeamMadeD3D12Parameter> head)
{
    head.push_back({"_World2Shadow", offset, true});
    head.push_back({"_LightShadowData", offset + 64, false});
    head.push_back({"quelt_ShadowFadeCenterAndType", offset + 80, false});
    if (soft)
        for (int tap = 0; tap < 4; ++tap)
            head.push_back({kShadowOffsetNames[tap], offset + 96 + 16 * tap, false});
    return head;
}
const std::vector<TeamMadeD3D12Parameter> kLitBaseParameters = {{"_Color", 0, false},
                                                                {"_WorldSpaceLightPos0", 16, false},
                                                                {"_LightColor0", 32, false},
                                                                {"glstate_lightmodel_ambient", 48, false}};
const std::vector<TeamMadeD3D12Parameter> kLitAddParameters = {{"_Color", 0, false},
                                                               {"_WorldSpaceLightPos0", 16, false},
                                                               {"_LightColor0", 32, false},
                                                               {"_LightMatrix0", 48, true}};
// The base pass with a directional light's shadow from its map, hard and
// soft.
const std::string kLitBaseShadowSources[2] = {DxbcLitBaseShadowPixelProgram(false),
                                              DxbcLitBaseShadowPixelProgram(true)};
const TeamMadeD3D12Stage kLitBaseShadowPixelStages[2] = {
    {kShaderGpuProgramDX11PixelSM50,
     kLitBaseShadowSources[0].c_str(),
     0,
     160,
     MapShadowParameters(64, false, kLitBaseParameters),
     "_MainTex",
     {},
     "_ShadowMapTexture"},
    {kShaderGpuProgramDX11PixelSM50,
     kLitBaseShadowSources[1].c_str(),
     0,
     224,
     MapShadowParameters(64, true, kLitBaseParameters),
     "_MainTex",
     {},
     "_ShadowMapTexture"},
};
const TeamMadeD3D12Pair kLitBaseShadowPairs[2] = {{&kLitVertexStage, &kLitBaseShadowPixelStages[0]},
                                                  {&kLitVertexStage, &kLitBaseShadowPixelStages[1]}};
// The parameters of a directional light's shadow from the screen-space
// mask, from the offset on: the target's size and whether it is upright.
std::vector<TeamMadeD3D12Parameter> ScreenShadowParameters(int offset, std::vector<TeamMadeD3D12Parameter> head)
{
    head.push_back({"_ScreenParams", offset, false});
    head.push_back({"_ProjectionParams", offset + 16, false});
    return head;
}
// The base and add passes with a directional light's shadow from the mask.
const std::string kLitBaseScreenShadowSource = DxbcLitBaseScreenShadowPixelProgram();
const std::string kLitAddScreenShadowSource = DxbcLitAddPixelProgram(false, 3);
const TeamMadeD3D12Stage kLitScreenShadowPixelStages[2] = {
    {kShaderGpuProgramDX11PixelSM50,
     kLitBaseScreenShadowSource.c_str(),
     0,
     96,
     ScreenShadowParameters(64, kLitBaseParameters),
     "_MainTex",
     {},
     "_ShadowMapTexture"},
    {kShaderGpuProgramDX11PixelSM50,
     kLitAddScreenShadowSource.c_str(),
     0,
     144,
     ScreenShadowParameters(112, kLitAddParameters),
     "_MainTex",
     {},
     "_ShadowMapTexture"},
};
const TeamMadeD3D12Pair kLitScreenShadowPairs[2] = {{&kLitVertexStage, &kLitScreenShadowPixelStages[0]},
                                                    {&kLitVertexStage, &kLitScreenShadowPixelStages[1]}};
// The add pass with a point light's shadow from its cube map.
const std::string kLitAddCubeShadowSource = DxbcLitAddPixelProgram(false, 4);
std::vector<TeamMadeD3D12Parameter> CubeShadowParameters(int offset, std::vector<TeamMadeD3D12Parameter> head)
{
    head.push_back({"_LightPositionRange", offset, false});
    head.push_back({"_LightShadowData", offset + 16, false});
    return head;
}
const TeamMadeD3D12Stage kLitAddCubeShadowPixelStage = {kShaderGpuProgramDX11PixelSM50,
                                                        kLitAddCubeShadowSource.c_str(),
                                                        0,
                                                        144,
                                                        CubeShadowParameters(112, kLitAddParameters),
                                                        "_MainTex",
                                                        {},
                                                        "_ShadowMapTexture",
                                                        2,
                                                        4};
const TeamMadeD3D12Pair kLitAddCubeShadowPair = {&kLitVertexStage, &kLitAddCubeShadowPixelStage};
// The add pass with a spot light's shadow from a map read without
// comparison samplers (the depth compared in the program), hard and soft.
const std::string kLitAddDepthShadowSources[2] = {DxbcLitAddPixelProgram(true, 5), DxbcLitAddPixelProgram(true, 6)};
const TeamMadeD3D12Stage kLitAddDepthShadowPixelStages[2] = {
    {kShaderGpuProgramDX11PixelSM50,
     kLitAddDepthShadowSources[0].c_str(),
     0,
     208,
     MapShadowParameters(112, false, kLitAddParameters),
     "_MainTex",
     {},
     "_ShadowMapTexture"},
    {kShaderGpuProgramDX11PixelSM50,
     kLitAddDepthShadowSources[1].c_str(),
     0,
     272,
     MapShadowParameters(112, true, kLitAddParameters),
     "_MainTex",
     {},
     "_ShadowMapTexture"},
};
const TeamMadeD3D12Pair kLitAddDepthShadowPairs[2] = {{&kLitVertexStage, &kLitAddDepthShadowPixelStages[0]},
                                                      {&kLitVertexStage, &kLitAddDepthShadowPixelStages[1]}};
// The add pass for a spot light without a shadow, then with its map's (hard,
// soft), then a directional light's with its map's.
const std::string kLitAddSources[4] = {DxbcLitAddPixelProgram(true, 0), DxbcLitAddPixelProgram(true, 1),
                                       DxbcLitAddPixelProgram(true, 2), DxbcLitAddPixelProgram(false, 1)};
const TeamMadeD3D12Stage kLitAddPixelStages[4] = {
    {kShaderGpuProgramDX11PixelSM50, kLitAddSources[0].c_str(), 0, 112, kLitAddParameters, "_MainTex", {}},
    {kShaderGpuProgramDX11PixelSM50,
     kLitAddSources[1].c_str(),
     0,
     208,
     MapShadowParameters(112, false, kLitAddParameters),
     "_MainTex",
     {},
     "_ShadowMapTexture"},
    {kShaderGpuProgramDX11PixelSM50,
     kLitAddSources[2].c_str(),
     0,
     272,
     MapShadowParameters(112, true, kLitAddParameters),
     "_MainTex",
     {},
     "_ShadowMapTexture"},
    {kShaderGpuProgramDX11PixelSM50,
     kLitAddSources[3].c_str(),
     0,
     208,
     MapShadowParameters(112, false, kLitAddParameters),
     "_MainTex",
     {},
     "_ShadowMapTexture"},
};
const TeamMadeD3D12Pair kLitAddPairs[4] = {{&kLitVertexStage, &kLitAddPixelStages[0]},
                                           {&kLitVertexStage, &kLitAddPixelStages[1]},
                                           {&kLitVertexStage, &kLitAddPixelStages[2]},
                                           {&kLitVertexStage, &kLitAddPixelStages[3]}};
// The deferred lit shader's G-buffer pass and the legacy deferred lighting
// path's base and final passes (the final one for 8-bit and HDR light
// buffers).
const TeamMadeD3D12Stage kLitGBufferPixelStage = {
    kShaderGpuProgramDX11PixelSM50,
    kDxbcLitGBufferPixelProgram,
    0,
    48,
    {{"_Color", 0, false}, {"quelt_Ambient", 16, false}, {"_SpecColor", 32, false}},
    "_MainTex",
    {}};
const TeamMadeD3D12Pair kLitGBufferPair = {&kLitVertexStage, &kLitGBufferPixelStage};
const TeamMadeD3D12Stage kLitPrePassBasePixelStage = {
    kShaderGpuProgramDX11PixelSM50, kDxbcLitPrePassBasePixelProgram, -1, 0, {}, nullptr, {}};
const TeamMadeD3D12Pair kLitPrePassBasePair = {&kLitVertexStage, &kLitPrePassBasePixelStage};
const std::string kLitPrePassFinalSources[2] = {DxbcLitPrePassFinalPixelProgram(false),
                                                DxbcLitPrePassFinalPixelProgram(true)};
const std::vector<TeamMadeD3D12Parameter> kLitPrePassFinalParameters = {
    {"_Color", 0, false}, {"quelt_Ambient", 16, false}, {"_ScreenParams", 32, false}};
const TeamMadeD3D12Stage kLitPrePassFinalPixelStages[2] = {
    {kShaderGpuProgramDX11PixelSM50,
     kLitPrePassFinalSources[0].c_str(),
     0,
     48,
     kLitPrePassFinalParameters,
     "_MainTex",
     {},
     "_LightBuffer"},
    {kShaderGpuProgramDX11PixelSM50,
     kLitPrePassFinalSources[1].c_str(),
     0,
     48,
     kLitPrePassFinalParameters,
     "_MainTex",
     {},
     "_LightBuffer"},
};
const TeamMadeD3D12Pair kLitPrePassFinalPairs[2] = {{&kLitVertexStage, &kLitPrePassFinalPixelStages[0]},
                                                    {&kLitVertexStage, &kLitPrePassFinalPixelStages[1]}};
// The screen-space shadow collector with native maps: one map, cascades by
// split spheres or by split planes.
const std::string kCollectShadowsPixelSources[3] = {DxbcCollectShadowsPixelProgram(DxbcShadowCascades::kSingle),
                                                    DxbcCollectShadowsPixelProgram(DxbcShadowCascades::kSplitSpheres),
                                                    DxbcCollectShadowsPixelProgram(DxbcShadowCascades::kSplitPlanes)};
const std::vector<TeamMadeD3D12Parameter> kCollectShadowsParameters = {{"_ZBufferParams", 0, false},
                                                                       {"_CameraToWorld", 16, true},
                                                                       {"_World2Shadow", 80, true},
                                                                       {"_LightShadowData", 144, false}};
std::vector<TeamMadeD3D12Parameter> CollectCascadeParameters(bool spheres)
{
    std::vector<TeamMadeD3D12Parameter> parameters = kCollectShadowsParameters;
    parameters.push_back({"_World2Shadow1", 160, true});
    parameters.push_back({"_World2Shadow2", 224, true});
    parameters.push_back({"_World2Shadow3", 288, true});
    if (spheres)
    {
        static const char* const kSpheres[4] = {"quelt_ShadowSplitSpheres0", "quelt_ShadowSplitSpheres1",
                                                "quelt_ShadowSplitSpheres2", "quelt_ShadowSplitSpheres3"};
        for (int sphere = 0; sphere < 4; ++sphere)
            parameters.push_back({kSpheres[sphere], 352 + 16 * sphere, false});
        parameters.push_back({"quelt_ShadowSplitSqRadii", 416, false});
    }
    else
    {
        parameters.push_back({"_LightSplitsNear", 352, false});
        parameters.push_back({"_LightSplitsFar", 368, false});
    }
    return parameters;
}
const TeamMadeD3D12Stage kCollectShadowsVertexStage = {kShaderGpuProgramDX11VertexSM50,
                                                       kDxbcCollectShadowsVertexProgram,
                                                       0,
                                                       64,
                                                       {{"glstate_matrix_mvp", 0, true}},
                                                       nullptr,
                                                       {{0, 0}, {1, 2}, {3, 4}}};
const TeamMadeD3D12Stage kCollectShadowsPixelStages[3] = {
    {kShaderGpuProgramDX11PixelSM50,
     kCollectShadowsPixelSources[0].c_str(),
     0,
     160,
     kCollectShadowsParameters,
     "_CameraDepthTexture",
     {},
     "_ShadowMapTexture"},
    {kShaderGpuProgramDX11PixelSM50,
     kCollectShadowsPixelSources[1].c_str(),
     0,
     432,
     CollectCascadeParameters(true),
     "_CameraDepthTexture",
     {},
     "_ShadowMapTexture"},
    {kShaderGpuProgramDX11PixelSM50,
     kCollectShadowsPixelSources[2].c_str(),
     0,
     384,
     CollectCascadeParameters(false),
     "_CameraDepthTexture",
     {},
     "_ShadowMapTexture"},
};
const TeamMadeD3D12Pair kCollectShadowsPairs[3] = {{&kCollectShadowsVertexStage, &kCollectShadowsPixelStages[0]},
                                                   {&kCollectShadowsVertexStage, &kCollectShadowsPixelStages[1]},
                                                   {&kCollectShadowsVertexStage, &kCollectShadowsPixelStages[2]}};
// The collector without native maps (the depth read and compared), in the
// same three forms.
const std::string kCollectDepthShadowsPixelSources[3] = {
    DxbcCollectShadowsPixelProgram(DxbcShadowCascades::kSingle, false),
    DxbcCollectShadowsPixelProgram(DxbcShadowCascades::kSplitSpheres, false),
    DxbcCollectShadowsPixelProgram(DxbcShadowCascades::kSplitPlanes, false)};
const TeamMadeD3D12Stage kCollectDepthShadowsPixelStages[3] = {
    {kShaderGpuProgramDX11PixelSM50,
     kCollectDepthShadowsPixelSources[0].c_str(),
     0,
     160,
     kCollectShadowsParameters,
     "_CameraDepthTexture",
     {},
     "_ShadowMapTexture"},
    {kShaderGpuProgramDX11PixelSM50,
     kCollectDepthShadowsPixelSources[1].c_str(),
     0,
     432,
     CollectCascadeParameters(true),
     "_CameraDepthTexture",
     {},
     "_ShadowMapTexture"},
    {kShaderGpuProgramDX11PixelSM50,
     kCollectDepthShadowsPixelSources[2].c_str(),
     0,
     384,
     CollectCascadeParameters(false),
     "_CameraDepthTexture",
     {},
     "_ShadowMapTexture"},
};
const TeamMadeD3D12Pair kCollectDepthShadowsPairs[3] = {
    {&kCollectShadowsVertexStage, &kCollectDepthShadowsPixelStages[0]},
    {&kCollectShadowsVertexStage, &kCollectDepthShadowsPixelStages[1]},
    {&kCollectShadowsVertexStage, &kCollectDepthShadowsPixelStages[2]}};
// The terrain's splat passes: the first pass's program for each way the
// main light's shadow arrives, the add passes' for each added light, as the
// forward loop sets their keywords, each with and without the layers'
// normal maps, for each material type.
struct TerrainSplatVariant
{
    bool added;
    const char* keywords;
    bool spot;
    int shadow; // as DxbcTerrainSplatPixelProgram numbers them
};
const TerrainSplatVariant kTerrainSplatVariants[] = {
    {false, "", false, 0},
    {false, "SHADOWS_SCREEN SHADOWS_NATIVE", false, 1},
    {false, "SHADOWS_SCREEN SHADOWS_NATIVE SHADOWS_SOFT", false, 2},
    {false, "SHADOWS_SCREEN", false, 3},
    {true, "", false, 0},
    {true, "SPOT", true, 0},
    {true, "SPOT SHADOWS_DEPTH SHADOWS_NATIVE", true, 1},
    {true, "SPOT SHADOWS_DEPTH SHADOWS_NATIVE SHADOWS_SOFT", true, 2},
    {true, "SPOT SHADOWS_DEPTH", true, 5},
    {true, "SPOT SHADOWS_DEPTH SHADOWS_SOFT", true, 6},
    {true, "DIRECTIONAL SHADOWS_SCREEN SHADOWS_NATIVE", false, 1},
    {true, "DIRECTIONAL SHADOWS_SCREEN", false, 3},
    {true, "POINT SHADOWS_CUBE", false, 4},
};
constexpr size_t kTerrainSplatVariantCount = std::size(kTerrainSplatVariants);
constexpr DxbcTerrainType kTerrainTypes[3] = {DxbcTerrainType::kDiffuse, DxbcTerrainType::kSpecular,
                                              DxbcTerrainType::kStandard};
// The GLSL of each type's first and add passes.
const char* TerrainSplatGLSL(size_t type, bool added)
{
    static const char* const kGLSL[3][2] = {{kTerrainSplatDiffuseGLSL, kTerrainSplatDiffuseAddedGLSL},
                                            {kTerrainSplatSpecularGLSL, kTerrainSplatSpecularAddedGLSL},
                                            {kTerrainSplatStandardGLSL, kTerrainSplatStandardAddedGLSL}};
    return kGLSL[type][added ? 1 : 0];
}
// The pass's own parameters, the material type's, then its shadow's.
std::vector<TeamMadeD3D12Parameter> TerrainSplatParameters(DxbcTerrainType type, const TerrainSplatVariant& variant,
                                                           int* size)
{
    std::vector<TeamMadeD3D12Parameter> head = {{"_Control_ST", 0, false},  {"_Splat0_ST", 16, false},
                                                {"_Splat1_ST", 32, false},  {"_Splat2_ST", 48, false},
                                                {"_Splat3_ST", 64, false},  {"_WorldSpaceLightPos0", 80, false},
                                                {"_LightColor0", 96, false}};
    if (variant.added)
        head.push_back({"_LightMatrix0", 112, true});
    else
        head.push_back({"glstate_lightmodel_ambient", 112, false});
    const int own = variant.added ? 176 : 128;
    if (type != DxbcTerrainType::kDiffuse)
        head.push_back({"_WorldSpaceCameraPos", own, false});
    if (type == DxbcTerrainType::kSpecular)
    {
        head.push_back({"_SpecColor", own + 16, false});
        head.push_back({"_Shininess", own + 32, false, true});
    }
    if (type == DxbcTerrainType::kStandard)
    {
        static const char* const kMetallic[4] = {"_Metallic0", "_Metallic1", "_Metallic2", "_Metallic3"};
        static const char* const kSmoothness[4] = {"_Smoothness0", "_Smoothness1", "_Smoothness2", "_Smoothness3"};
        for (int layer = 0; layer < 4; ++layer)
            head.push_back({kMetallic[layer], own + 16 + 16 * layer, false, true});
        for (int layer = 0; layer < 4; ++layer)
            head.push_back({kSmoothness[layer], own + 80 + 16 * layer, false, true});
    }
    const int offset = 16 * DxbcTerrainSplatRegisters(type, variant.added);
    static const int kShadowBytes[7] = {0, 96, 160, 32, 32, 96, 160};
    *size = offset + kShadowBytes[variant.shadow];
    // The renderer keeps one buffer per name and size: one of the lit
    // vertex program's size would share its values.
    if (*size == kLitVertexStage.bufferSize)
        *size += 16;
    switch (variant.shadow)
    {
    case 1:
    case 5:
        return MapShadowParameters(offset, false, head);
    case 2:
    case 6:
        return MapShadowParameters(offset, true, head);
    case 3:
        return ScreenShadowParameters(offset, head);
    case 4:
        return CubeShadowParameters(offset, head);
    default:
        return head;
    }
}
// Stage i: type i / (2 x variants), normal maps (i / variants) % 2, variant
// i % variants.
constexpr size_t kTerrainSplatStageCount = 3 * 2 * kTerrainSplatVariantCount;
const std::vector<std::string> kTerrainSplatSources = []
{
    std::vector<std::string> sources;
    for (size_t i = 0; i < kTerrainSplatStageCount; ++i)
    {
        const TerrainSplatVariant& variant = kTerrainSplatVariants[i % kTerrainSplatVariantCount];
        sources.push_back(DxbcTerrainSplatPixelProgram(kTerrainTypes[i / (2 * kTerrainSplatVariantCount)],
                                                       variant.added, (i / kTerrainSplatVariantCount) % 2 == 1,
                                                       variant.spot, variant.shadow));
    }
    return sources;
}();
const std::vector<TeamMadeD3D12Stage> kTerrainSplatPixelStages = []
{
    std::vector<TeamMadeD3D12Stage> stages;
    for (size_t i = 0; i < kTerrainSplatStageCount; ++i)
    {
        const TerrainSplatVariant& variant = kTerrainSplatVariants[i % kTerrainSplatVariantCount];
        const bool normalMaps = (i / kTerrainSplatVariantCount) % 2 == 1;
        int size = 0;
        std::vector<TeamMadeD3D12Parameter> parameters =
            TerrainSplatParameters(kTerrainTypes[i / (2 * kTerrainSplatVariantCount)], variant, &size);
        std::vector<const char*> layers = {"_Splat0", "_Splat1", "_Splat2", "_Splat3"};
        if (normalMaps)
            layers.insert(layers.end(), {"_Normal0", "_Normal1", "_Normal2", "_Normal3"});
        stages.push_back({kShaderGpuProgramDX11PixelSM50,
                          kTerrainSplatSources[i].c_str(),
                          0,
                          size,
                          parameters,
                          "_Control",
                          {},
                          variant.shadow != 0 ? "_ShadowMapTexture" : nullptr,
                          2,
                          variant.shadow == 4 ? 4 : 2,
                          layers});
    }
    return stages;
}();
const std::vector<TeamMadeD3D12Pair> kTerrainSplatPairs = []
{
    std::vector<TeamMadeD3D12Pair> pairs;
    for (const TeamMadeD3D12Stage& stage : kTerrainSplatPixelStages)
        pairs.push_back({&kLitVertexStage, &stage});
    return pairs;
}();
// The specular terrain's base map pass for each way the main light's shadow
// arrives.
const std::string kTerrainSpecularBaseSources[4] = {
    DxbcTerrainSpecularBasePixelProgram(0), DxbcTerrainSpecularBasePixelProgram(1),
    DxbcTerrainSpecularBasePixelProgram(2), DxbcTerrainSpecularBasePixelProgram(3)};
const std::vector<TeamMadeD3D12Parameter> kTerrainSpecularBaseParameters = {
    {"_MainTex_ST", 0, false},           {"_Color", 16, false},
    {"_SpecColor", 32, false},           {"_Shininess", 48, false, true},
    {"_WorldSpaceCameraPos", 64, false}, {"_WorldSpaceLightPos0", 80, false},
    {"_LightColor0", 96, false},         {"glstate_lightmodel_ambient", 112, false}};
const TeamMadeD3D12Stage kTerrainSpecularBasePixelStages[4] = {
    // 144 bytes, not the 128 it reads: a buffer of the vertex program's size
    // would share its values.
    {kShaderGpuProgramDX11PixelSM50,
     kTerrainSpecularBaseSources[0].c_str(),
     0,
     144,
     kTerrainSpecularBaseParameters,
     "_MainTex",
     {}},
    {kShaderGpuProgramDX11PixelSM50,
     kTerrainSpecularBaseSources[1].c_str(),
     0,
     224,
     MapShadowParameters(128, false, kTerrainSpecularBaseParameters),
     "_MainTex",
     {},
     "_ShadowMapTexture"},
    {kShaderGpuProgramDX11PixelSM50,
     kTerrainSpecularBaseSources[2].c_str(),
     0,
     288,
     MapShadowParameters(128, true, kTerrainSpecularBaseParameters),
     "_MainTex",
     {},
     "_ShadowMapTexture"},
    {kShaderGpuProgramDX11PixelSM50,
     kTerrainSpecularBaseSources[3].c_str(),
     0,
     160,
     ScreenShadowParameters(128, kTerrainSpecularBaseParameters),
     "_MainTex",
     {},
     "_ShadowMapTexture"},
};
const TeamMadeD3D12Pair kTerrainSpecularBasePairs[4] = {{&kLitVertexStage, &kTerrainSpecularBasePixelStages[0]},
                                                        {&kLitVertexStage, &kTerrainSpecularBasePixelStages[1]},
                                                        {&kLitVertexStage, &kTerrainSpecularBasePixelStages[2]},
                                                        {&kLitVertexStage, &kTerrainSpecularBasePixelStages[3]}};
// The terrain's far trees and its detail objects.
const TeamMadeD3D12Stage kTerrainBillboardTreeVertexStage = {kShaderGpuProgramDX11VertexSM50,
                                                             kDxbcTerrainBillboardTreeVertexProgram,
                                                             0,
                                                             128,
                                                             {{"glstate_matrix_mvp", 0, true},
                                                              {"_TreeBillboardCameraRight", 64, false},
                                                              {"_TreeBillboardCameraUp", 80, false},
                                                              {"_TreeBillboardCameraPos", 96, false},
                                                              {"_TreeBillboardDistances", 112, false}},
                                                             nullptr,
                                                             {{0, 0}, {2, 1}, {3, 4}, {4, 5}}};
const TeamMadeD3D12Stage kTerrainBillboardTreePixelStage = {
    kShaderGpuProgramDX11PixelSM50, kDxbcTerrainBillboardTreePixelProgram, -1, 0, {}, "_MainTex", {}};
const TeamMadeD3D12Pair kTerrainBillboardTreePair = {&kTerrainBillboardTreeVertexStage,
                                                     &kTerrainBillboardTreePixelStage};
const std::string kTerrainDetailVertexSources[2] = {DxbcTerrainDetailVertexProgram(false),
                                                    DxbcTerrainDetailVertexProgram(true)};
const TeamMadeD3D12Stage kTerrainDetailVertexStages[2] = {
    {kShaderGpuProgramDX11VertexSM50,
     kTerrainDetailVertexSources[0].c_str(),
     0,
     96,
     {{"glstate_matrix_mvp", 0, true}, {"_CameraPosition", 64, false}, {"_WaveAndDistance", 80, false}},
     nullptr,
     {{0, 0}, {2, 1}, {3, 4}}},
    {kShaderGpuProgramDX11VertexSM50,
     kTerrainDetailVertexSources[1].c_str(),
     0,
     128,
     {{"glstate_matrix_mvp", 0, true},
      {"_CameraPosition", 64, false},
      {"_WaveAndDistance", 80, false},
      {"_CameraRight", 96, false},
      {"_CameraUp", 112, false}},
     nullptr,
     // The tangent at an input of its own.
     {{0, 0}, {2, 1}, {3, 4}, {7, 6}}},
};
const TeamMadeD3D12Stage kTerrainDetailPixelStage = {
    kShaderGpuProgramDX11PixelSM50,
    kDxbcTerrainDetailPixelProgram,
    0,
    32,
    {{"_Cutoff", 0, false, true}, {"_maxDistanceSqr", 16, false, true}},
    "_MainTex",
    {}};
const TeamMadeD3D12Pair kTerrainDetailPairs[2] = {{&kTerrainDetailVertexStages[0], &kTerrainDetailPixelStage},
                                                  {&kTerrainDetailVertexStages[1], &kTerrainDetailPixelStage}};
// The pair of a terrain splat program's keyword set; null for another.
const TeamMadeD3D12Pair* FindTerrainSplatPair(const char* glsl, const std::string& set)
{
    const std::string normalMap = "_TERRAIN_NORMAL_MAP";
    const bool normalMaps = set.compare(0, normalMap.size(), normalMap) == 0;
    std::string rest = normalMaps ? set.substr(normalMap.size()) : set;
    if (!rest.empty() && rest[0] == ' ')
        rest.erase(0, 1);
    for (size_t type = 0; type < 3; ++type)
        for (bool added : {false, true})
        {
            if (glsl != TerrainSplatGLSL(type, added))
                continue;
            for (size_t v = 0; v < kTerrainSplatVariantCount; ++v)
                if (kTerrainSplatVariants[v].added == added && rest == kTerrainSplatVariants[v].keywords)
                    return &kTerrainSplatPairs[(2 * type + (normalMaps ? 1 : 0)) * kTerrainSplatVariantCount + v];
        }
    return nullptr;
}
// The caster of a point light's cube map: the distance from the light.
const TeamMadeD3D12Stage kLitCubeCasterVertexStage = {
    kShaderGpuProgramDX11VertexSM50,
    kDxbcLitCubeCasterVertexProgram,
    0,
    144,
    {{"glstate_matrix_mvp", 0, true}, {"_Object2World", 64, true}, {"quelt_LightShadowBias", 128, false}},
    nullptr,
    {{0, 0}}};
const TeamMadeD3D12Stage kLitCubeCasterPixelStage = {kShaderGpuProgramDX11PixelSM50,
                                                     kDxbcLitCubeCasterPixelProgram,
                                                     0,
                                                     16,
                                                     {{"_LightPositionRange", 0, false}},
                                                     nullptr,
                                                     {}};
const TeamMadeD3D12Pair kLitCubeCasterPair = {&kLitCubeCasterVertexStage, &kLitCubeCasterPixelStage};
// The meta pass: the albedo in the lightmap's space.
const TeamMadeD3D12Stage kLitMetaVertexStage = {kShaderGpuProgramDX11VertexSM50,
                                                kDxbcLitMetaVertexProgram,
                                                0,
                                                112,
                                                {{"glstate_matrix_mvp", 0, true},
                                                 {"quelt_LightmapST", 64, false},
                                                 {"quelt_DynamicLightmapST", 80, false},
                                                 {"quelt_MetaVertexControl", 96, false}},
                                                nullptr,
                                                // Position and the first three texture coordinates.
                                                {{0, 0}, {3, 4}, {4, 5}, {5, 6}}};
const TeamMadeD3D12Stage kLitMetaPixelStage = {kShaderGpuProgramDX11PixelSM50,
                                               kDxbcLitMetaPixelProgram,
                                               0,
                                               64,
                                               {{"_Color", 0, false},
                                                {"quelt_MetaFragmentControl", 16, false},
                                                {"quelt_OneOverOutputBoost", 32, false, true},
                                                {"quelt_MaxOutputValue", 48, false, true}},
                                               "_MainTex",
                                               {}};
const TeamMadeD3D12Pair kLitMetaPair = {&kLitMetaVertexStage, &kLitMetaPixelStage};
// The vertex-colour shader: position and colour in, the colour written.
const TeamMadeD3D12Stage kVertexColorVertexStage = {kShaderGpuProgramDX11VertexSM50,
                                                    kDxbcVertexColorMvpVertexProgram,
                                                    0,
                                                    64,
                                                    {{"glstate_matrix_mvp", 0, true}},
                                                    nullptr,
                                                    {{0, 0}, {2, 1}}};
const TeamMadeD3D12Stage kVertexColorPixelStage = {
    kShaderGpuProgramDX11PixelSM50, kDxbcVertexColorPixelProgram, -1, 0, {}, nullptr, {}};
const TeamMadeD3D12Pair kVertexColorPair = {&kVertexColorVertexStage, &kVertexColorPixelStage};
// The blit copy: position and first texture coordinate in, _MainTex copied.
const TeamMadeD3D12Stage kBlitCopyVertexStage = {kShaderGpuProgramDX11VertexSM50,
                                                 kDxbcMvpTexcoordVertexProgram,
                                                 0,
                                                 64,
                                                 {{"glstate_matrix_mvp", 0, true}},
                                                 nullptr,
                                                 {{0, 0}, {3, 4}}};
const TeamMadeD3D12Stage kBlitCopyPixelStage = {
    kShaderGpuProgramDX11PixelSM50, kDxbcBlitPixelProgram, -1, 0, {}, "_MainTex", {}};
const TeamMadeD3D12Pair kBlitCopyPair = {&kBlitCopyVertexStage, &kBlitCopyPixelStage};
// The error shader: the position alone, magenta.
const TeamMadeD3D12Stage kErrorVertexStage = {kShaderGpuProgramDX11VertexSM50,
                                              kDxbcMvpVertexProgram,
                                              0,
                                              64,
                                              {{"glstate_matrix_mvp", 0, true}},
                                              nullptr,
                                              {{0, 0}}};
const TeamMadeD3D12Stage kErrorPixelStage = {
    kShaderGpuProgramDX11PixelSM50, kDxbcMagentaPixelProgram, -1, 0, {}, nullptr, {}};
const TeamMadeD3D12Pair kErrorPair = {&kErrorVertexStage, &kErrorPixelStage};
// The colour shaders: the position alone, _Color.
const TeamMadeD3D12Stage kColorPixelStage = {
    kShaderGpuProgramDX11PixelSM50, kDxbcColorPixelProgram, 0, 16, {{"_Color", 0, false}}, nullptr, {}};
const TeamMadeD3D12Pair kColorPair = {&kErrorVertexStage, &kColorPixelStage};
// The invert shader: the blit copy's inputs, _MainTex turned over.
const TeamMadeD3D12Stage kInvertPixelStage = {
    kShaderGpuProgramDX11PixelSM50, kDxbcInvertPixelProgram, -1, 0, {}, "_MainTex", {}};
const TeamMadeD3D12Pair kInvertPair = {&kBlitCopyVertexStage, &kInvertPixelStage};

// The textured, vertex-coloured shaders: the GUI textures', the font's and
// the sprites' (tinted by _Color).
const std::string kColorTexcoordVertexSources[2] = {DxbcColorTexcoordVertexProgram(false),
                                                    DxbcColorTexcoordVertexProgram(true)};
const std::string kColorTexturePixelSources[2] = {DxbcColorTexturePixelProgram(false),
                                                  DxbcColorTexturePixelProgram(true)};
const TeamMadeD3D12Stage kColorTexcoordVertexStage = {kShaderGpuProgramDX11VertexSM50,
                                                      kColorTexcoordVertexSources[0].c_str(),
                                                      0,
                                                      64,
                                                      {{"glstate_matrix_mvp", 0, true}},
                                                      nullptr,
                                                      {{0, 0}, {2, 1}, {3, 4}}};
const TeamMadeD3D12Stage kTintedColorTexcoordVertexStage = {kShaderGpuProgramDX11VertexSM50,
                                                            kColorTexcoordVertexSources[1].c_str(),
                                                            0,
                                                            80,
                                                            {{"glstate_matrix_mvp", 0, true}, {"_Color", 64, false}},
                                                            nullptr,
                                                            {{0, 0}, {2, 1}, {3, 4}}};
const TeamMadeD3D12Stage kColorTexturePixelStage = {
    kShaderGpuProgramDX11PixelSM50, kColorTexturePixelSources[0].c_str(), -1, 0, {}, "_MainTex", {}};
const TeamMadeD3D12Stage kTextPixelStage = {
    kShaderGpuProgramDX11PixelSM50, kColorTexturePixelSources[1].c_str(), -1, 0, {}, "_MainTex", {}};
const TeamMadeD3D12Pair kGUITexturePair = {&kColorTexcoordVertexStage, &kColorTexturePixelStage};
const TeamMadeD3D12Pair kFontPair = {&kColorTexcoordVertexStage, &kTextPixelStage};
const TeamMadeD3D12Pair kSpritePair = {&kTintedColorTexcoordVertexStage, &kColorTexturePixelStage};
// Flares: the GUI texture's programs over _FlareTexture; halos: the vertex
// colour fading out to the ring.
const TeamMadeD3D12Stage kFlarePixelStage = {
    kShaderGpuProgramDX11PixelSM50, kColorTexturePixelSources[0].c_str(), -1, 0, {}, "_FlareTexture", {}};
const TeamMadeD3D12Pair kFlarePair = {&kColorTexcoordVertexStage, &kFlarePixelStage};
const TeamMadeD3D12Stage kHaloPixelStage = {
    kShaderGpuProgramDX11PixelSM50, kDxbcHaloPixelProgram, -1, 0, {}, nullptr, {}};
const TeamMadeD3D12Pair kHaloPair = {&kColorTexcoordVertexStage, &kHaloPixelStage};
// The GUI's clipped textures and text: their alpha cut by the clip texture.
const std::string kGUIClipPixelSources[2] = {DxbcGUIClipPixelProgram(false), DxbcGUIClipPixelProgram(true)};
const TeamMadeD3D12Stage kGUIClipVertexStage = {kShaderGpuProgramDX11VertexSM50,
                                                kDxbcGUIClipVertexProgram,
                                                0,
                                                128,
                                                {{"glstate_matrix_mvp", 0, true}, {"_GUIClipTextureMatrix", 64, true}},
                                                nullptr,
                                                {{0, 0}, {2, 1}, {3, 4}}};
const TeamMadeD3D12Stage kGUIClipPixelStages[2] = {
    {kShaderGpuProgramDX11PixelSM50, kGUIClipPixelSources[0].c_str(), -1, 0, {}, "_MainTex", {}, "_GUIClipTexture"},
    {kShaderGpuProgramDX11PixelSM50, kGUIClipPixelSources[1].c_str(), -1, 0, {}, "_MainTex", {}, "_GUIClipTexture"},
};
const TeamMadeD3D12Pair kGUIClipPairs[2] = {{&kGUIClipVertexStage, &kGUIClipPixelStages[0]},
                                            {&kGUIClipVertexStage, &kGUIClipPixelStages[1]}};
// The canvas UI's default: the sprites' inputs, cut to _ClipRect.
const TeamMadeD3D12Stage kUIDefaultVertexStage = {kShaderGpuProgramDX11VertexSM50,
                                                  kDxbcUIDefaultVertexProgram,
                                                  0,
                                                  80,
                                                  {{"glstate_matrix_mvp", 0, true}, {"_Color", 64, false}},
                                                  nullptr,
                                                  {{0, 0}, {2, 1}, {3, 4}}};
const TeamMadeD3D12Stage kUIDefaultPixelStage = {kShaderGpuProgramDX11PixelSM50,
                                                 kDxbcUIDefaultPixelProgram,
                                                 0,
                                                 32,
                                                 {{"_TextureSampleAdd", 0, false}, {"_ClipRect", 16, false}},
                                                 "_MainTex",
                                                 {}};
const TeamMadeD3D12Pair kUIDefaultPair = {&kUIDefaultVertexStage, &kUIDefaultPixelStage};

// The billboards' orange: the outline corners placed about their centres.
const TeamMadeD3D12Stage kBillboardColorVertexStage = {
    kShaderGpuProgramDX11VertexSM50,
    kDxbcBillboardColorVertexProgram,
    0,
    96,
    {{"glstate_matrix_mvp", 0, true}, {"quelt_BillboardTangent", 64, false}, {"quelt_BillboardSize", 80, false}},
    nullptr,
    {{0, 0}, {3, 4}, {4, 5}}};
const TeamMadeD3D12Stage kOrangePixelStage = {
    kShaderGpuProgramDX11PixelSM50, kDxbcOrangePixelProgram, -1, 0, {}, nullptr, {}};
const TeamMadeD3D12Pair kBillboardColorPair = {&kBillboardColorVertexStage, &kOrangePixelStage};
// The wind vector: the colour shaders' programs over _ST_WindVector.
const TeamMadeD3D12Stage kWindVectorPixelStage = {
    kShaderGpuProgramDX11PixelSM50, kDxbcColorPixelProgram, 0, 16, {{"_ST_WindVector", 0, false}}, nullptr, {}};
const TeamMadeD3D12Pair kWindVectorPair = {&kErrorVertexStage, &kWindVectorPixelStage};
// The GI debug view's texture and its layout of the second UV set.
const TeamMadeD3D12Stage kGIDebugTextureUVVertexStage = {kShaderGpuProgramDX11VertexSM50,
                                                         kDxbcGIDebugTextureUVVertexProgram,
                                                         0,
                                                         112,
                                                         {{"glstate_matrix_mvp", 0, true},
                                                          {"quelt_LightmapST", 64, false},
                                                          {"quelt_DynamicLightmapST", 80, false},
                                                          {"_StaticUV1", 96, false, true}},
                                                         nullptr,
                                                         {{0, 0}, {3, 4}}};
const TeamMadeD3D12Stage kGIDebugTextureUVPixelStage = {
    kShaderGpuProgramDX11PixelSM50,
    kDxbcGIDebugTextureUVPixelProgram,
    0,
    32,
    {{"_Decode_HDR", 0, false}, {"_ConvertToLinearSpace", 16, false, true}},
    "_MainTex",
    {}};
const TeamMadeD3D12Pair kGIDebugTextureUVPair = {&kGIDebugTextureUVVertexStage, &kGIDebugTextureUVPixelStage};
const TeamMadeD3D12Stage kGIDebugUV1sVertexStage = {kShaderGpuProgramDX11VertexSM50,
                                                    kDxbcGIDebugUV1sVertexProgram,
                                                    0,
                                                    112,
                                                    {{"glstate_matrix_mvp", 0, true},
                                                     {"quelt_LightmapST", 64, false},
                                                     {"quelt_DynamicLightmapST", 80, false},
                                                     {"_StaticUV1", 96, false, true}},
                                                    nullptr,
                                                    {{4, 5}}};
const TeamMadeD3D12Pair kGIDebugUV1sPair = {&kGIDebugUV1sVertexStage, &kColorPixelStage};
// The projector: its texture where the position falls inside its square.
const TeamMadeD3D12Stage kProjectorVertexStage = {
    kShaderGpuProgramDX11VertexSM50,
    kDxbcProjectorVertexProgram,
    0,
    192,
    {{"glstate_matrix_mvp", 0, true}, {"_Projector", 64, true}, {"_ProjectorClip", 128, true}},
    nullptr,
    {{0, 0}}};
const TeamMadeD3D12Stage kProjectorPixelStage = {
    kShaderGpuProgramDX11PixelSM50, kDxbcProjectorPixelProgram, -1, 0, {}, "_ShadowTex", {}};
const TeamMadeD3D12Pair kProjectorPair = {&kProjectorVertexStage, &kProjectorPixelStage};
// The lower-half tint: the blit copy's inputs, the upper half discarded.
const TeamMadeD3D12Stage kTintLowerHalfPixelStage = {kShaderGpuProgramDX11PixelSM50,
                                                     kDxbcTintLowerHalfPixelProgram,
                                                     0,
                                                     32,
                                                     {{"_Tint", 0, false}, {"_MainTex_TexelSize", 16, false}},
                                                     "_MainTex",
                                                     {}};
const TeamMadeD3D12Pair kTintLowerHalfPair = {&kBlitCopyVertexStage, &kTintLowerHalfPixelStage};

// The depth-normals pass and the depth-normals texture combined from the
// deferred G-buffer.
const std::string kDepthNormalsPixelSource = DxbcDepthNormalsPixelProgram();
const std::string kCombineDepthNormalsPixelSource = DxbcCombineDepthNormalsPixelProgram();
const TeamMadeD3D12Stage kDepthNormalsVertexStage = {kShaderGpuProgramDX11VertexSM50,
                                                     kDxbcDepthNormalsVertexProgram,
                                                     0,
                                                     208,
                                                     {{"glstate_matrix_mvp", 0, true},
                                                      {"glstate_matrix_modelview0", 64, true},
                                                      {"glstate_matrix_invtrans_modelview0", 128, true},
                                                      {"_ProjectionParams", 192, false}},
                                                     nullptr,
                                                     {{0, 0}, {1, 2}}};
const TeamMadeD3D12Stage kDepthNormalsPixelStage = {
    kShaderGpuProgramDX11PixelSM50, kDepthNormalsPixelSource.c_str(), -1, 0, {}, nullptr, {}};
const TeamMadeD3D12Pair kDepthNormalsPair = {&kDepthNormalsVertexStage, &kDepthNormalsPixelStage};
const TeamMadeD3D12Stage kCombineDepthNormalsPixelStage = {kShaderGpuProgramDX11PixelSM50,
                                                           kCombineDepthNormalsPixelSource.c_str(),
                                                           0,
                                                           80,
                                                           {{"_ZBufferParams", 0, false}, {"_WorldToCamera", 16, true}},
                                                           "_CameraDepthTexture",
                                                           {},
                                                           "_CameraNormalsTexture"};
const TeamMadeD3D12Pair kCombineDepthNormalsPair = {&kBlitCopyVertexStage, &kCombineDepthNormalsPixelStage};

// The cube shaders: the face's direction into one cube or two at _Level.
const std::string kCubeBlurPixelSource = DxbcCubeBlurPixelProgram();
const TeamMadeD3D12Stage kCubeFaceVertexStage = {kShaderGpuProgramDX11VertexSM50,
                                                 kDxbcCubeFaceVertexProgram,
                                                 0,
                                                 64,
                                                 {{"glstate_matrix_mvp", 0, true}},
                                                 nullptr,
                                                 {{0, 0}, {3, 4}}};
const TeamMadeD3D12Stage kCubeCopyPixelStage = {kShaderGpuProgramDX11PixelSM50,
                                                kDxbcCubeCopyPixelProgram,
                                                0,
                                                16,
                                                {{"_Level", 0, false, true}},
                                                "_MainTex",
                                                {},
                                                nullptr,
                                                4};
const TeamMadeD3D12Pair kCubeCopyPair = {&kCubeFaceVertexStage, &kCubeCopyPixelStage};
const TeamMadeD3D12Stage kCubeBlendPixelStage = {kShaderGpuProgramDX11PixelSM50,
                                                 kDxbcCubeBlendPixelProgram,
                                                 0,
                                                 32,
                                                 {{"_Level", 0, false, true}, {"_value", 16, false, true}},
                                                 "_TexA",
                                                 {},
                                                 "_TexB",
                                                 4,
                                                 4};
const TeamMadeD3D12Pair kCubeBlendPair = {&kCubeFaceVertexStage, &kCubeBlendPixelStage};
// 80 bytes, not the 64 it reads: a buffer of the vertex program's size
// would share its values (the renderer keeps one per name and size).
const TeamMadeD3D12Stage kCubeBlurPixelStage = {kShaderGpuProgramDX11PixelSM50,
                                                kCubeBlurPixelSource.c_str(),
                                                0,
                                                80,
                                                {{"_Level", 0, false, true},
                                                 {"_Texel", 16, false, true},
                                                 {"_Scale", 32, false, true},
                                                 {"_Radius", 48, false, true}},
                                                "_MainTex",
                                                {},
                                                nullptr,
                                                4};
const TeamMadeD3D12Pair kCubeBlurPair = {&kCubeFaceVertexStage, &kCubeBlurPixelStage};

// The pair of a team-made shader with one program and no keywords.
const TeamMadeD3D12Pair* FindSingleProgramD3D12Pair(const char* fileName)
{
    // The clear quad's program is the vertex-colour one.
    if (std::strcmp(fileName, kVertexColorShaderFileName) == 0 || std::strcmp(fileName, "Internal-Clear.shader") == 0)
        return &kVertexColorPair;
    if (std::strcmp(fileName, kColorShaderFileName) == 0 || std::strcmp(fileName, kUnlitColorShaderFileName) == 0)
        return &kColorPair;
    if (std::strcmp(fileName, kInvertShaderFileName) == 0)
        return &kInvertPair;
    if (std::strcmp(fileName, "Internal-GUITexture.shader") == 0 ||
        std::strcmp(fileName, "Internal-GUITextureBlit.shader") == 0)
        return &kGUITexturePair;
    if (std::strcmp(fileName, "Font.shader") == 0)
        return &kFontPair;
    if (std::strcmp(fileName, kFlareShaderFileName) == 0)
        return &kFlarePair;
    if (std::strcmp(fileName, kHaloShaderFileName) == 0)
        return &kHaloPair;
    if (std::strcmp(fileName, "Internal-GUITextureClip.shader") == 0)
        return &kGUIClipPairs[0];
    if (std::strcmp(fileName, "Internal-GUITextureClipText.shader") == 0)
        return &kGUIClipPairs[1];
    if (std::strcmp(fileName, kSpritesDefaultShaderFileName) == 0)
        return &kSpritePair;
    if (std::strcmp(fileName, kUIDefaultShaderFileName) == 0)
        return &kUIDefaultPair;
    if (std::strcmp(fileName, "Internal-BlitCopy.shader") == 0)
        return &kBlitCopyPair;
    if (std::strcmp(fileName, "Camera-DepthNormalTexture.shader") == 0)
        return &kDepthNormalsPair;
    if (std::strcmp(fileName, "Internal-CombineDepthNormals.shader") == 0)
        return &kCombineDepthNormalsPair;
    if (std::strcmp(fileName, kCubeCopyShaderFileName) == 0)
        return &kCubeCopyPair;
    if (std::strcmp(fileName, kCubeBlendShaderFileName) == 0)
        return &kCubeBlendPair;
    if (std::strcmp(fileName, kCubeBlurShaderFileName) == 0)
        return &kCubeBlurPair;
    if (std::strcmp(fileName, kBillboardColorShaderFileName) == 0)
        return &kBillboardColorPair;
    if (std::strcmp(fileName, kWindVectorShaderFileName) == 0)
        return &kWindVectorPair;
    if (std::strcmp(fileName, kGIDebugTextureUVShaderFileName) == 0)
        return &kGIDebugTextureUVPair;
    if (std::strcmp(fileName, kGIDebugUV1sAsPositionsShaderFileName) == 0)
        return &kGIDebugUV1sPair;
    if (std::strcmp(fileName, kProjectorShaderFileName) == 0)
        return &kProjectorPair;
    if (std::strcmp(fileName, kTintLowerHalfShaderFileName) == 0)
        return &kTintLowerHalfPair;
    if (std::strcmp(fileName, "Internal-ErrorShader.shader") == 0)
        return &kErrorPair;
    return nullptr;
}

// The deferred paths' light passes, per keyword set of
// kDeferredLightKeywords and kind (0 the deferred shading path's, 1 and 2
// the legacy path's into 8-bit and HDR light buffers), over the position
// alone; and the deferred shading path's last pass.
struct DeferredLightPairs
{
    std::vector<std::string> sources;
    std::vector<TeamMadeD3D12Stage> stages;
    std::vector<TeamMadeD3D12Pair> pairs;
};
// The light type (0 directional, 1 spot, 2 point) and shadow of
// DxbcDeferredLightPixelProgram for a keyword set.
std::pair<int, int> DeferredLightVariant(const std::string& set)
{
    const auto has = [&set](const char* keyword) { return set.find(keyword) != std::string::npos; };
    const int light = has("DIRECTIONAL") ? 0 : has("SPOT") ? 1 : 2;
    int shadow = 0;
    if (has("SHADOWS_SCREEN"))
        shadow = 1;
    else if (has("SHADOWS_CUBE"))
        shadow = 6;
    else if (has("SHADOWS_DEPTH"))
        shadow = (has("SHADOWS_NATIVE") ? 2 : 4) + (has("SHADOWS_SOFT") ? 1 : 0);
    return {light, shadow};
}
const DeferredLightPairs& AllDeferredLightPairs()
{
    static const DeferredLightPairs built = []
    {
        DeferredLightPairs all;
        const size_t count = std::size(kDeferredLightKeywords);
        all.sources.reserve(3 * count);
        all.stages.reserve(3 * count);
        all.pairs.reserve(3 * count);
        for (int kind = 0; kind < 3; ++kind)
            for (const char* set : kDeferredLightKeywords)
            {
                const auto [light, shadow] = DeferredLightVariant(set);
                all.sources.push_back(DxbcDeferredLightPixelProgram(light, shadow, kind));
                std::vector<TeamMadeD3D12Parameter> parameters = {{"_ScreenParams", 0, false},
                                                                  {"_CameraToWorld", 16, true},
                                                                  {"quelt_CameraInvProjection", 80, true},
                                                                  {"_LightMatrix0", 144, true},
                                                                  {"_LightPos", 208, false},
                                                                  {"_LightDir", 224, false},
                                                                  {"_LightColor", 240, false},
                                                                  {"_ProjectionParams", 256, false}};
                if (shadow == 6)
                    parameters = CubeShadowParameters(272, parameters);
                else if (shadow >= 2)
                    parameters = MapShadowParameters(272, shadow == 3 || shadow == 5, parameters);
                TeamMadeD3D12Stage stage = {
                    kShaderGpuProgramDX11PixelSM50, nullptr, 0, 16 * DxbcDeferredLightRegisters(shadow), parameters,
                    "_CameraDepthTexture",          {}};
                if (shadow != 0)
                    stage.secondTexture = "_ShadowMapTexture";
                if (shadow == 6)
                    stage.secondTextureDimension = 4;
                if (kind == 0)
                    stage.moreTextures = {"_CameraGBufferTexture2", "_CameraGBufferTexture0"};
                else
                    stage.moreTextures = {"_CameraNormalsTexture"};
                all.stages.push_back(stage);
            }
        for (size_t i = 0; i < all.stages.size(); ++i)
        {
            all.stages[i].source = all.sources[i].c_str();
            all.pairs.push_back({&kErrorVertexStage, &all.stages[i]});
        }
        return all;
    }();
    return built;
}
const TeamMadeD3D12Pair* FindDeferredLightPair(const char* glsl, const std::string& set)
{
    const int kind = glsl == kDeferredLightGLSL     ? 0
                     : glsl == kPrePassLightGLSL    ? 1
                     : glsl == kPrePassLightHDRGLSL ? 2
                                                    : -1;
    if (kind < 0)
        return nullptr;
    for (size_t k = 0; k < std::size(kDeferredLightKeywords); ++k)
        if (set == kDeferredLightKeywords[k])
            return &AllDeferredLightPairs().pairs[size_t(kind) * std::size(kDeferredLightKeywords) + k];
    return nullptr;
}
const TeamMadeD3D12Stage kDeferredFinalPixelStage = {
    kShaderGpuProgramDX11PixelSM50, kDxbcDeferredFinalPixelProgram, -1, 0, {}, "_LightBuffer", {}};
const TeamMadeD3D12Pair kDeferredFinalPair = {&kBlitCopyVertexStage, &kDeferredFinalPixelStage};

// The deferred reflections' probe and composite passes, over the position
// alone.
const std::string kDeferredReflectionSource = DxbcDeferredReflectionPixelProgram();
const TeamMadeD3D12Stage kDeferredReflectionPixelStage = {kShaderGpuProgramDX11PixelSM50,
                                                          kDeferredReflectionSource.c_str(),
                                                          0,
                                                          224,
                                                          {{"_ScreenParams", 0, false},
                                                           {"_CameraToWorld", 16, true},
                                                           {"quelt_CameraInvProjection", 80, true},
                                                           {"_ProjectionParams", 144, false},
                                                           {"_WorldSpaceCameraPos", 160, false},
                                                           {"quelt_SpecCube0_BoxMin", 176, false},
                                                           {"quelt_SpecCube0_BoxMax", 192, false},
                                                           {"quelt_SpecCube1_ProbePosition", 208, false}},
                                                          "_CameraDepthTexture",
                                                          {},
                                                          "quelt_SpecCube0",
                                                          2,
                                                          4,
                                                          {"_CameraGBufferTexture2", "_CameraGBufferTexture1"}};
const TeamMadeD3D12Pair kDeferredReflectionPair = {&kErrorVertexStage, &kDeferredReflectionPixelStage};
const TeamMadeD3D12Stage kDeferredReflectionCompositePixelStage = {
    kShaderGpuProgramDX11PixelSM50,
    kDxbcDeferredReflectionCompositePixelProgram,
    0,
    32,
    {{"_ScreenParams", 0, false}, {"_ProjectionParams", 16, false}},
    "_CameraReflectionsTexture",
    {}};
const TeamMadeD3D12Pair kDeferredReflectionCompositePair = {&kErrorVertexStage,
                                                            &kDeferredReflectionCompositePixelStage};

const TeamMadeD3D12Pair* FindD3D12Pair(const char* glsl, const std::vector<std::string>& keywords)
{
    std::string set;
    for (const std::string& keyword : keywords)
        set += (set.empty() ? "" : " ") + keyword;
    const struct
    {
        const char* glsl;
        const char* keywords;
        const TeamMadeD3D12Pair* pair;
    } kPairs[] = {
        {kLitGLSL, "", &kLitBasePair},
        {kLitGLSL, "SHADOWS_SCREEN SHADOWS_NATIVE", &kLitBaseShadowPairs[0]},
        {kLitGLSL, "SHADOWS_SCREEN SHADOWS_NATIVE SHADOWS_SOFT", &kLitBaseShadowPairs[1]},
        {kLitGLSL, "SHADOWS_SCREEN", &kLitScreenShadowPairs[0]},
        {kLitAddGLSL, "", &kLitAddPair},
        {kLitAddGLSL, "SPOT", &kLitAddPairs[0]},
        {kLitAddGLSL, "SPOT SHADOWS_DEPTH SHADOWS_NATIVE", &kLitAddPairs[1]},
        {kLitAddGLSL, "SPOT SHADOWS_DEPTH SHADOWS_NATIVE SHADOWS_SOFT", &kLitAddPairs[2]},
        {kLitAddGLSL, "DIRECTIONAL SHADOWS_SCREEN SHADOWS_NATIVE", &kLitAddPairs[3]},
        {kLitAddGLSL, "DIRECTIONAL SHADOWS_SCREEN", &kLitScreenShadowPairs[1]},
        {kLitAddGLSL, "POINT SHADOWS_CUBE", &kLitAddCubeShadowPair},
        {kLitAddGLSL, "SPOT SHADOWS_DEPTH", &kLitAddDepthShadowPairs[0]},
        {kLitAddGLSL, "SPOT SHADOWS_DEPTH SHADOWS_SOFT", &kLitAddDepthShadowPairs[1]},
        {kLitCasterGLSL, "", &kLitCasterPair},
        {kLitCasterGLSL, "SHADOWS_CUBE", &kLitCubeCasterPair},
        {kLitMetaGLSL, "", &kLitMetaPair},
        {kLitGBufferGLSL, "", &kLitGBufferPair},
        {kLitPrePassBaseGLSL, "", &kLitPrePassBasePair},
        {kLitPrePassFinalGLSL, "", &kLitPrePassFinalPairs[0]},
        {kLitPrePassFinalGLSL, "QUELT_HDR_ON", &kLitPrePassFinalPairs[1]},
        {kDeferredFinalGLSL, "", &kDeferredFinalPair},
        {kDeferredReflectionGLSL, "", &kDeferredReflectionPair},
        {kDeferredReflectionCompositeGLSL, "", &kDeferredReflectionCompositePair},
        {kCollectShadowsGLSL, "SHADOWS_SINGLE_CASCADE SHADOWS_NATIVE", &kCollectShadowsPairs[0]},
        {kCollectShadowsGLSL, "SHADOWS_SINGLE_CASCADE SHADOWS_SPLIT_SPHERES SHADOWS_NATIVE", &kCollectShadowsPairs[0]},
        {kCollectShadowsGLSL, "SHADOWS_SPLIT_SPHERES SHADOWS_NATIVE", &kCollectShadowsPairs[1]},
        {kCollectShadowsGLSL, "SHADOWS_NATIVE", &kCollectShadowsPairs[2]},
        {kCollectShadowsGLSL, "SHADOWS_SINGLE_CASCADE", &kCollectDepthShadowsPairs[0]},
        {kCollectShadowsGLSL, "SHADOWS_SINGLE_CASCADE SHADOWS_SPLIT_SPHERES", &kCollectDepthShadowsPairs[0]},
        {kCollectShadowsGLSL, "SHADOWS_SPLIT_SPHERES", &kCollectDepthShadowsPairs[1]},
        {kCollectShadowsGLSL, "", &kCollectDepthShadowsPairs[2]},
        {kTerrainSpecularBaseGLSL, "", &kTerrainSpecularBasePairs[0]},
        {kTerrainBillboardTreeGLSL, "", &kTerrainBillboardTreePair},
        {kTerrainDetailMeshGLSL, "", &kTerrainDetailPairs[0]},
        {kTerrainDetailBillboardGLSL, "", &kTerrainDetailPairs[1]},
        {kTerrainSpecularBaseGLSL, "SHADOWS_SCREEN SHADOWS_NATIVE", &kTerrainSpecularBasePairs[1]},
        {kTerrainSpecularBaseGLSL, "SHADOWS_SCREEN SHADOWS_NATIVE SHADOWS_SOFT", &kTerrainSpecularBasePairs[2]},
        {kTerrainSpecularBaseGLSL, "SHADOWS_SCREEN", &kTerrainSpecularBasePairs[3]},
    };
    for (const auto& entry : kPairs)
        if (glsl == entry.glsl && set == entry.keywords)
            return entry.pair;
    if (const TeamMadeD3D12Pair* light = FindDeferredLightPair(glsl, set))
        return light;
    // The terrain's splat passes (the vertex stage is the lit one).
    return FindTerrainSplatPair(glsl, set);
}

// The Direct3D 9 programs the team has written: each stage's registers
// (matrices one a row) and the channels of its vertex inputs.
const TeamMadeD3D9Stage kD3D9MvpTexcoordVertexStage = {kShaderGpuProgramDX9VertexSM30,
                                                       kShaderModel3MvpTexcoordVertexProgram,
                                                       {{"glstate_matrix_mvp", 0, true}},
                                                       nullptr,
                                                       {{0, 0}, {3, 4}}};
const TeamMadeD3D9Stage kD3D9BlitPixelStage = {
    kShaderGpuProgramDX9PixelSM30, kShaderModel3BlitPixelProgram, {}, "_MainTex", {}};
const TeamMadeD3D9Pair kD3D9BlitCopyPair = {&kD3D9MvpTexcoordVertexStage, &kD3D9BlitPixelStage};
const TeamMadeD3D9Stage kD3D9InvertPixelStage = {
    kShaderGpuProgramDX9PixelSM30, kShaderModel3InvertPixelProgram, {}, "_MainTex", {}};
const TeamMadeD3D9Pair kD3D9InvertPair = {&kD3D9MvpTexcoordVertexStage, &kD3D9InvertPixelStage};
const TeamMadeD3D9Stage kD3D9VertexColorVertexStage = {kShaderGpuProgramDX9VertexSM30,
                                                       kShaderModel3VertexColorVertexProgram,
                                                       {{"glstate_matrix_mvp", 0, true}},
                                                       nullptr,
                                                       {{0, 0}, {2, 1}}};
const TeamMadeD3D9Stage kD3D9VertexColorPixelStage = {
    kShaderGpuProgramDX9PixelSM30, kShaderModel3VertexColorPixelProgram, {}, nullptr, {}};
const TeamMadeD3D9Pair kD3D9VertexColorPair = {&kD3D9VertexColorVertexStage, &kD3D9VertexColorPixelStage};
const TeamMadeD3D9Stage kD3D9MvpVertexStage = {kShaderGpuProgramDX9VertexSM30,
                                               kShaderModel3MvpVertexProgram,
                                               {{"glstate_matrix_mvp", 0, true}},
                                               nullptr,
                                               {{0, 0}}};
const TeamMadeD3D9Stage kD3D9MagentaPixelStage = {
    kShaderGpuProgramDX9PixelSM30, kShaderModel3MagentaPixelProgram, {}, nullptr, {}};
const TeamMadeD3D9Pair kD3D9ErrorPair = {&kD3D9MvpVertexStage, &kD3D9MagentaPixelStage};
const TeamMadeD3D9Stage kD3D9ColorPixelStage = {
    kShaderGpuProgramDX9PixelSM30, kShaderModel3ColorPixelProgram, {{"_Color", 0, false}}, nullptr, {}};
const TeamMadeD3D9Pair kD3D9ColorPair = {&kD3D9MvpVertexStage, &kD3D9ColorPixelStage};
const TeamMadeD3D9Stage kD3D9TintLowerHalfPixelStage = {kShaderGpuProgramDX9PixelSM30,
                                                        kShaderModel3TintLowerHalfPixelProgram,
                                                        {{"_Tint", 0, false}, {"_MainTex_TexelSize", 1, false}},
                                                        "_MainTex",
                                                        {}};
const TeamMadeD3D9Pair kD3D9TintLowerHalfPair = {&kD3D9MvpTexcoordVertexStage, &kD3D9TintLowerHalfPixelStage};
const TeamMadeD3D9Stage kD3D9LitVertexStage = {kShaderGpuProgramDX9VertexSM30,
                                               kShaderModel3LitVertexProgram,
                                               {{"glstate_matrix_mvp", 0, true}, {"_Object2World", 4, true}},
                                               nullptr,
                                               {{0, 0}, {1, 2}, {3, 4}}};
const TeamMadeD3D9Stage kD3D9LitBasePixelStage = {kShaderGpuProgramDX9PixelSM30,
                                                  kShaderModel3LitBasePixelProgram,
                                                  {{"_Color", 0, false},
                                                   {"_WorldSpaceLightPos0", 1, false},
                                                   {"_LightColor0", 2, false},
                                                   {"glstate_lightmodel_ambient", 3, false}},
                                                  "_MainTex",
                                                  {}};
const TeamMadeD3D9Pair kD3D9LitBasePair = {&kD3D9LitVertexStage, &kD3D9LitBasePixelStage};
const TeamMadeD3D9Stage kD3D9LitAddPixelStage = {
    kShaderGpuProgramDX9PixelSM30,
    kShaderModel3LitAddPixelProgram,
    {{"_Color", 0, false}, {"_WorldSpaceLightPos0", 1, false}, {"_LightColor0", 2, false}, {"_LightMatrix0", 3, true}},
    "_MainTex",
    {}};
const TeamMadeD3D9Pair kD3D9LitAddPair = {&kD3D9LitVertexStage, &kD3D9LitAddPixelStage};
const TeamMadeD3D9Stage kD3D9LitCasterVertexStage = {kShaderGpuProgramDX9VertexSM30,
                                                     kShaderModel3LitCasterVertexProgram,
                                                     {{"glstate_matrix_mvp", 0, true},
                                                      {"_Object2World", 4, true},
                                                      {"_World2Object", 8, true},
                                                      {"_WorldSpaceLightPos0", 12, false},
                                                      {"quelt_LightShadowBias", 13, false}},
                                                     nullptr,
                                                     {{0, 0}, {1, 2}}};
const TeamMadeD3D9Stage kD3D9ZeroPixelStage = {
    kShaderGpuProgramDX9PixelSM30, kShaderModel3ZeroPixelProgram, {}, nullptr, {}};
const TeamMadeD3D9Pair kD3D9LitCasterPair = {&kD3D9LitCasterVertexStage, &kD3D9ZeroPixelStage};
// The caster for a point light's cube map of distances.
const TeamMadeD3D9Stage kD3D9LitCubeCasterVertexStage = {
    kShaderGpuProgramDX9VertexSM30,
    kShaderModel3LitCubeCasterVertexProgram,
    {{"glstate_matrix_mvp", 0, true}, {"_Object2World", 4, true}, {"quelt_LightShadowBias", 8, false}},
    nullptr,
    {{0, 0}}};
const TeamMadeD3D9Stage kD3D9LitCubeCasterPixelStage = {kShaderGpuProgramDX9PixelSM30,
                                                        kShaderModel3LitCubeCasterPixelProgram,
                                                        {{"_LightPositionRange", 0, false}},
                                                        nullptr,
                                                        {}};
const TeamMadeD3D9Pair kD3D9LitCubeCasterPair = {&kD3D9LitCubeCasterVertexStage, &kD3D9LitCubeCasterPixelStage};
// The parameters of a light's shadow from its map at their registers from
// `base` on (the soft shadow's four offsets after them).
std::vector<TeamMadeD3D9Parameter> D3D9MapShadowParameters(int base, bool soft, std::vector<TeamMadeD3D9Parameter> head)
{
    head.push_back({"_World2Shadow", base, true});
    head.push_back({"_LightShadowData", base + 4, false});
    head.push_back({"quelt_ShadowFadeCenterAndType", base + 5, false});
    if (soft)
        for (int tap = 0; tap < 4; ++tap)
            head.push_back({kShadowOffsetNames[tap], base + 6 + tap, false});
    return head;
}
const std::vector<TeamMadeD3D9Parameter> kD3D9LitBaseParameters = {{"_Color", 0, false},
                                                                   {"_WorldSpaceLightPos0", 1, false},
                                                                   {"_LightColor0", 2, false},
                                                                   {"glstate_lightmodel_ambient", 3, false}};
const std::vector<TeamMadeD3D9Parameter> kD3D9LitAddParameters = {
    {"_Color", 0, false}, {"_WorldSpaceLightPos0", 1, false}, {"_LightColor0", 2, false}, {"_LightMatrix0", 3, true}};
// The parameters of a directional light's shadow from the screen-space
// mask at `base` on: the target's size and whether it is upright.
std::vector<TeamMadeD3D9Parameter> D3D9ScreenShadowParameters(int base, std::vector<TeamMadeD3D9Parameter> head)
{
    head.push_back({"_ScreenParams", base, false});
    head.push_back({"_ProjectionParams", base + 1, false});
    return head;
}
// The base pass with a directional light's shadow from its map, hard and
// soft, and from the screen-space mask.
const std::string kD3D9LitBaseShadowSources[3] = {ShaderModel3LitBaseShadowPixelProgram(1),
                                                  ShaderModel3LitBaseShadowPixelProgram(2),
                                                  ShaderModel3LitBaseShadowPixelProgram(3)};
const TeamMadeD3D9Stage kD3D9LitBaseShadowPixelStages[3] = {
    {kShaderGpuProgramDX9PixelSM30,
     kD3D9LitBaseShadowSources[0].c_str(),
     D3D9MapShadowParameters(4, false, kD3D9LitBaseParameters),
     "_MainTex",
     {},
     "_ShadowMapTexture"},
    {kShaderGpuProgramDX9PixelSM30,
     kD3D9LitBaseShadowSources[1].c_str(),
     D3D9MapShadowParameters(4, true, kD3D9LitBaseParameters),
     "_MainTex",
     {},
     "_ShadowMapTexture"},
    {kShaderGpuProgramDX9PixelSM30,
     kD3D9LitBaseShadowSources[2].c_str(),
     D3D9ScreenShadowParameters(4, kD3D9LitBaseParameters),
     "_MainTex",
     {},
     "_ShadowMapTexture"},
};
const TeamMadeD3D9Pair kD3D9LitBaseShadowPairs[3] = {{&kD3D9LitVertexStage, &kD3D9LitBaseShadowPixelStages[0]},
                                                     {&kD3D9LitVertexStage, &kD3D9LitBaseShadowPixelStages[1]},
                                                     {&kD3D9LitVertexStage, &kD3D9LitBaseShadowPixelStages[2]}};
// The screen-space shadow collector with native maps: one map, cascades by
// split spheres or by split planes.
const std::string kD3D9CollectShadowsPixelSources[3] = {ShaderModel3CollectShadowsPixelProgram(0),
                                                        ShaderModel3CollectShadowsPixelProgram(1),
                                                        ShaderModel3CollectShadowsPixelProgram(2)};
std::vector<TeamMadeD3D9Parameter> D3D9CollectShadowsParameters(int cascades)
{
    std::vector<TeamMadeD3D9Parameter> parameters = {{"_ZBufferParams", 0, false},
                                                     {"_CameraToWorld", 1, true},
                                                     {"_World2Shadow", 5, true},
                                                     {"_LightShadowData", 9, false}};
    if (cascades == 0)
        return parameters;
    parameters.push_back({"_World2Shadow1", 10, true});
    parameters.push_back({"_World2Shadow2", 14, true});
    parameters.push_back({"_World2Shadow3", 18, true});
    if (cascades == 1)
    {
        static const char* const kSpheres[4] = {"quelt_ShadowSplitSpheres0", "quelt_ShadowSplitSpheres1",
                                                "quelt_ShadowSplitSpheres2", "quelt_ShadowSplitSpheres3"};
        for (int sphere = 0; sphere < 4; ++sphere)
            parameters.push_back({kSpheres[sphere], 22 + sphere, false});
        parameters.push_back({"quelt_ShadowSplitSqRadii", 26, false});
    }
    else
    {
        parameters.push_back({"_LightSplitsNear", 22, false});
        parameters.push_back({"_LightSplitsFar", 23, false});
    }
    return parameters;
}
const TeamMadeD3D9Stage kD3D9CollectShadowsVertexStage = {kShaderGpuProgramDX9VertexSM30,
                                                          kShaderModel3CollectShadowsVertexProgram,
                                                          {{"glstate_matrix_mvp", 0, true}},
                                                          nullptr,
                                                          {{0, 0}, {1, 2}, {3, 4}}};
const TeamMadeD3D9Stage kD3D9CollectShadowsPixelStages[3] = {
    {kShaderGpuProgramDX9PixelSM30,
     kD3D9CollectShadowsPixelSources[0].c_str(),
     D3D9CollectShadowsParameters(0),
     "_CameraDepthTexture",
     {},
     "_ShadowMapTexture"},
    {kShaderGpuProgramDX9PixelSM30,
     kD3D9CollectShadowsPixelSources[1].c_str(),
     D3D9CollectShadowsParameters(1),
     "_CameraDepthTexture",
     {},
     "_ShadowMapTexture"},
    {kShaderGpuProgramDX9PixelSM30,
     kD3D9CollectShadowsPixelSources[2].c_str(),
     D3D9CollectShadowsParameters(2),
     "_CameraDepthTexture",
     {},
     "_ShadowMapTexture"},
};
const TeamMadeD3D9Pair kD3D9CollectShadowsPairs[3] = {
    {&kD3D9CollectShadowsVertexStage, &kD3D9CollectShadowsPixelStages[0]},
    {&kD3D9CollectShadowsVertexStage, &kD3D9CollectShadowsPixelStages[1]},
    {&kD3D9CollectShadowsVertexStage, &kD3D9CollectShadowsPixelStages[2]}};
// The add pass for a spot light without a shadow and with its map's (hard,
// soft), a directional light's with its map's, and a point light's with its
// cube map's.
const std::string kD3D9LitAddSources[6] = {
    ShaderModel3LitAddPixelProgram(true, 0),  ShaderModel3LitAddPixelProgram(true, 1),
    ShaderModel3LitAddPixelProgram(true, 2),  ShaderModel3LitAddPixelProgram(false, 1),
    ShaderModel3LitAddPixelProgram(false, 4), ShaderModel3LitAddPixelProgram(false, 3)};
const TeamMadeD3D9Stage kD3D9LitAddPixelStages[6] = {
    {kShaderGpuProgramDX9PixelSM30, kD3D9LitAddSources[0].c_str(), kD3D9LitAddParameters, "_MainTex", {}},
    {kShaderGpuProgramDX9PixelSM30,
     kD3D9LitAddSources[1].c_str(),
     D3D9MapShadowParameters(7, false, kD3D9LitAddParameters),
     "_MainTex",
     {},
     "_ShadowMapTexture"},
    {kShaderGpuProgramDX9PixelSM30,
     kD3D9LitAddSources[2].c_str(),
     D3D9MapShadowParameters(7, true, kD3D9LitAddParameters),
     "_MainTex",
     {},
     "_ShadowMapTexture"},
    {kShaderGpuProgramDX9PixelSM30,
     kD3D9LitAddSources[3].c_str(),
     D3D9MapShadowParameters(7, false, kD3D9LitAddParameters),
     "_MainTex",
     {},
     "_ShadowMapTexture"},
    {kShaderGpuProgramDX9PixelSM30,
     kD3D9LitAddSources[4].c_str(),
     []
     {
         std::vector<TeamMadeD3D9Parameter> parameters = kD3D9LitAddParameters;
         parameters.push_back({"_LightPositionRange", 7, false});
         parameters.push_back({"_LightShadowData", 8, false});
         return parameters;
     }(),
     "_MainTex",
     {},
     "_ShadowMapTexture",
     4},
    {kShaderGpuProgramDX9PixelSM30,
     kD3D9LitAddSources[5].c_str(),
     D3D9ScreenShadowParameters(7, kD3D9LitAddParameters),
     "_MainTex",
     {},
     "_ShadowMapTexture"},
};
const TeamMadeD3D9Pair kD3D9LitAddPairs[6] = {
    {&kD3D9LitVertexStage, &kD3D9LitAddPixelStages[0]}, {&kD3D9LitVertexStage, &kD3D9LitAddPixelStages[1]},
    {&kD3D9LitVertexStage, &kD3D9LitAddPixelStages[2]}, {&kD3D9LitVertexStage, &kD3D9LitAddPixelStages[3]},
    {&kD3D9LitVertexStage, &kD3D9LitAddPixelStages[4]}, {&kD3D9LitVertexStage, &kD3D9LitAddPixelStages[5]}};
// The meta pass: the albedo in the lightmap's space.
const TeamMadeD3D9Stage kD3D9LitMetaVertexStage = {kShaderGpuProgramDX9VertexSM30,
                                                   kShaderModel3LitMetaVertexProgram,
                                                   {{"glstate_matrix_mvp", 0, true},
                                                    {"quelt_LightmapST", 4, false},
                                                    {"quelt_DynamicLightmapST", 5, false},
                                                    {"quelt_MetaVertexControl", 6, false}},
                                                   nullptr,
                                                   // Position and the first three texture coordinates.
                                                   {{0, 0}, {3, 4}, {4, 5}, {5, 6}}};
const TeamMadeD3D9Stage kD3D9LitMetaPixelStage = {kShaderGpuProgramDX9PixelSM30,
                                                  kShaderModel3LitMetaPixelProgram,
                                                  {{"_Color", 0, false},
                                                   {"quelt_MetaFragmentControl", 1, false},
                                                   {"quelt_OneOverOutputBoost", 2, false, true},
                                                   {"quelt_MaxOutputValue", 3, false, true}},
                                                  "_MainTex",
                                                  {}};
const TeamMadeD3D9Pair kD3D9LitMetaPair = {&kD3D9LitMetaVertexStage, &kD3D9LitMetaPixelStage};

const TeamMadeD3D9Stage kD3D9ColorTexcoordVertexStage = {kShaderGpuProgramDX9VertexSM30,
                                                         kShaderModel3ColorTexcoordVertexProgram,
                                                         {{"glstate_matrix_mvp", 0, true}},
                                                         nullptr,
                                                         {{0, 0}, {2, 1}, {3, 4}}};
const TeamMadeD3D9Stage kD3D9TintedColorTexcoordVertexStage = {kShaderGpuProgramDX9VertexSM30,
                                                               kShaderModel3TintedColorTexcoordVertexProgram,
                                                               {{"glstate_matrix_mvp", 0, true}, {"_Color", 4, false}},
                                                               nullptr,
                                                               {{0, 0}, {2, 1}, {3, 4}}};
const TeamMadeD3D9Stage kD3D9ColorTexturePixelStage = {
    kShaderGpuProgramDX9PixelSM30, kShaderModel3ColorTexturePixelProgram, {}, "_MainTex", {}};
const TeamMadeD3D9Stage kD3D9FlarePixelStage = {
    kShaderGpuProgramDX9PixelSM30, kShaderModel3ColorTexturePixelProgram, {}, "_FlareTexture", {}};
const TeamMadeD3D9Stage kD3D9TextPixelStage = {
    kShaderGpuProgramDX9PixelSM30, kShaderModel3TextPixelProgram, {}, "_MainTex", {}};
const TeamMadeD3D9Pair kD3D9GUITexturePair = {&kD3D9ColorTexcoordVertexStage, &kD3D9ColorTexturePixelStage};
const TeamMadeD3D9Stage kD3D9HaloPixelStage = {
    kShaderGpuProgramDX9PixelSM30, kShaderModel3HaloPixelProgram, {}, nullptr, {}};
const TeamMadeD3D9Pair kD3D9HaloPair = {&kD3D9ColorTexcoordVertexStage, &kD3D9HaloPixelStage};
const TeamMadeD3D9Stage kD3D9GUIClipVertexStage = {
    kShaderGpuProgramDX9VertexSM30,
    kShaderModel3GUIClipVertexProgram,
    {{"glstate_matrix_mvp", 0, true}, {"_GUIClipTextureMatrix", 4, true}},
    nullptr,
    {{0, 0}, {2, 1}, {3, 4}}};
const std::string kD3D9GUIClipPixelSources[2] = {ShaderModel3GUIClipPixelProgram(false),
                                                 ShaderModel3GUIClipPixelProgram(true)};
const TeamMadeD3D9Stage kD3D9GUIClipPixelStages[2] = {
    {kShaderGpuProgramDX9PixelSM30, kD3D9GUIClipPixelSources[0].c_str(), {}, "_MainTex", {}, "_GUIClipTexture"},
    {kShaderGpuProgramDX9PixelSM30, kD3D9GUIClipPixelSources[1].c_str(), {}, "_MainTex", {}, "_GUIClipTexture"},
};
const TeamMadeD3D9Pair kD3D9GUIClipPairs[2] = {{&kD3D9GUIClipVertexStage, &kD3D9GUIClipPixelStages[0]},
                                               {&kD3D9GUIClipVertexStage, &kD3D9GUIClipPixelStages[1]}};
const TeamMadeD3D9Stage kD3D9UIDefaultVertexStage = {kShaderGpuProgramDX9VertexSM30,
                                                     kShaderModel3UIDefaultVertexProgram,
                                                     {{"glstate_matrix_mvp", 0, true}, {"_Color", 4, false}},
                                                     nullptr,
                                                     {{0, 0}, {2, 1}, {3, 4}}};
const TeamMadeD3D9Stage kD3D9UIDefaultPixelStage = {kShaderGpuProgramDX9PixelSM30,
                                                    kShaderModel3UIDefaultPixelProgram,
                                                    {{"_TextureSampleAdd", 0, false}, {"_ClipRect", 1, false}},
                                                    "_MainTex",
                                                    {}};
const TeamMadeD3D9Pair kD3D9UIDefaultPair = {&kD3D9UIDefaultVertexStage, &kD3D9UIDefaultPixelStage};
const TeamMadeD3D9Pair kD3D9FontPair = {&kD3D9ColorTexcoordVertexStage, &kD3D9TextPixelStage};
const TeamMadeD3D9Pair kD3D9FlarePair = {&kD3D9ColorTexcoordVertexStage, &kD3D9FlarePixelStage};
const TeamMadeD3D9Pair kD3D9SpritePair = {&kD3D9TintedColorTexcoordVertexStage, &kD3D9ColorTexturePixelStage};

// The depth-normals texture the deferred shading path combines from its
// G-buffer.
const TeamMadeD3D9Stage kD3D9CombineDepthNormalsPixelStage = {
    kShaderGpuProgramDX9PixelSM30,
    kShaderModel3CombineDepthNormalsPixelProgram,
    {{"_ZBufferParams", 0, false}, {"_WorldToCamera", 1, true}},
    "_CameraDepthTexture",
    {},
    "_CameraNormalsTexture"};
const TeamMadeD3D9Pair kD3D9CombineDepthNormalsPair = {&kD3D9MvpTexcoordVertexStage,
                                                       &kD3D9CombineDepthNormalsPixelStage};

// The Direct3D 9 pair of a team-made shader with one program and no
// keywords.
const TeamMadeD3D9Pair* FindSingleProgramD3D9Pair(const char* fileName)
{
    if (std::strcmp(fileName, kVertexColorShaderFileName) == 0 || std::strcmp(fileName, "Internal-Clear.shader") == 0)
        return &kD3D9VertexColorPair;
    if (std::strcmp(fileName, kColorShaderFileName) == 0 || std::strcmp(fileName, kUnlitColorShaderFileName) == 0)
        return &kD3D9ColorPair;
    if (std::strcmp(fileName, kInvertShaderFileName) == 0)
        return &kD3D9InvertPair;
    if (std::strcmp(fileName, kTintLowerHalfShaderFileName) == 0)
        return &kD3D9TintLowerHalfPair;
    if (std::strcmp(fileName, "Internal-BlitCopy.shader") == 0)
        return &kD3D9BlitCopyPair;
    if (std::strcmp(fileName, "Internal-ErrorShader.shader") == 0)
        return &kD3D9ErrorPair;
    if (std::strcmp(fileName, "Internal-GUITexture.shader") == 0 ||
        std::strcmp(fileName, "Internal-GUITextureBlit.shader") == 0)
        return &kD3D9GUITexturePair;
    if (std::strcmp(fileName, "Font.shader") == 0)
        return &kD3D9FontPair;
    if (std::strcmp(fileName, kFlareShaderFileName) == 0)
        return &kD3D9FlarePair;
    if (std::strcmp(fileName, kSpritesDefaultShaderFileName) == 0)
        return &kD3D9SpritePair;
    if (std::strcmp(fileName, kHaloShaderFileName) == 0)
        return &kD3D9HaloPair;
    if (std::strcmp(fileName, "Internal-GUITextureClip.shader") == 0)
        return &kD3D9GUIClipPairs[0];
    if (std::strcmp(fileName, "Internal-GUITextureClipText.shader") == 0)
        return &kD3D9GUIClipPairs[1];
    if (std::strcmp(fileName, kUIDefaultShaderFileName) == 0)
        return &kD3D9UIDefaultPair;
    if (std::strcmp(fileName, "Internal-CombineDepthNormals.shader") == 0)
        return &kD3D9CombineDepthNormalsPair;
    return nullptr;
}

// The diffuse, specular and standard terrains' splat passes, one for each
// of kTerrainSplatVariants without and with the layers' normal maps (stage
// i: diffuse, specular, standard by i / (2 x variants), normal maps by
// (i / variants) % 2, variant i % variants): the control map at s0, the
// light's shadow map at s1, the layers at s2..s5, their normal maps at
// s6..s9; then the specular type's base map for each way the main light's
// shadow arrives.
const std::vector<std::string> kD3D9TerrainSources = []
{
    std::vector<std::string> sources;
    for (int kind : {0, 1, 3})
        for (int normalMaps = 0; normalMaps < 2; ++normalMaps)
            for (const TerrainSplatVariant& variant : kTerrainSplatVariants)
                sources.push_back(ShaderModel3TerrainPixelProgram(kind, variant.added, variant.spot, variant.shadow,
                                                                  normalMaps == 1));
    for (int shadow = 0; shadow < 4; ++shadow)
        sources.push_back(ShaderModel3TerrainPixelProgram(2, false, false, shadow));
    return sources;
}();
std::vector<TeamMadeD3D9Parameter> D3D9TerrainShadowParameters(int shadow, int base,
                                                               std::vector<TeamMadeD3D9Parameter> head)
{
    switch (shadow)
    {
    case 1:
    case 5:
        return D3D9MapShadowParameters(base, false, head);
    case 2:
    case 6:
        return D3D9MapShadowParameters(base, true, head);
    case 3:
        return D3D9ScreenShadowParameters(base, head);
    case 4:
        head.push_back({"_LightPositionRange", base, false});
        head.push_back({"_LightShadowData", base + 1, false});
        return head;
    default:
        return head;
    }
}
const std::vector<TeamMadeD3D9Stage> kD3D9TerrainPixelStages = []
{
    std::vector<TeamMadeD3D9Stage> stages;
    for (size_t i = 0; i < 6 * kTerrainSplatVariantCount; ++i)
    {
        const size_t kind = i / (2 * kTerrainSplatVariantCount);
        const bool specular = kind == 1, standard = kind == 2;
        const bool normalMaps = (i / kTerrainSplatVariantCount) % 2 == 1;
        std::vector<const char*> layers = {"_Splat0", "_Splat1", "_Splat2", "_Splat3"};
        if (normalMaps)
            layers.insert(layers.end(), {"_Normal0", "_Normal1", "_Normal2", "_Normal3"});
        const TerrainSplatVariant& variant = kTerrainSplatVariants[i % kTerrainSplatVariantCount];
        std::vector<TeamMadeD3D9Parameter> head = {{"_Control_ST", 0, false}, {"_Splat0_ST", 1, false},
                                                   {"_Splat1_ST", 2, false},  {"_Splat2_ST", 3, false},
                                                   {"_Splat3_ST", 4, false},  {"_WorldSpaceLightPos0", 5, false},
                                                   {"_LightColor0", 6, false}};
        if (variant.added)
            head.push_back({"_LightMatrix0", 7, true});
        else
            head.push_back({"glstate_lightmodel_ambient", 7, false});
        const int own = variant.added ? 11 : 8;
        if (specular || standard)
            head.push_back({"_WorldSpaceCameraPos", own, false});
        if (specular)
        {
            head.push_back({"_SpecColor", own + 1, false});
            head.push_back({"_Shininess", own + 2, false, true});
        }
        if (standard)
        {
            static const char* const kMetallic[4] = {"_Metallic0", "_Metallic1", "_Metallic2", "_Metallic3"};
            static const char* const kSmoothness[4] = {"_Smoothness0", "_Smoothness1", "_Smoothness2", "_Smoothness3"};
            for (int layer = 0; layer < 4; ++layer)
                head.push_back({kMetallic[layer], own + 1 + layer, false, true});
            for (int layer = 0; layer < 4; ++layer)
                head.push_back({kSmoothness[layer], own + 5 + layer, false, true});
        }
        stages.push_back(
            {kShaderGpuProgramDX9PixelSM30,
             kD3D9TerrainSources[i].c_str(),
             D3D9TerrainShadowParameters(variant.shadow, !specular && !standard && !variant.added ? 8 : 22, head),
             "_Control",
             {},
             variant.shadow != 0 ? "_ShadowMapTexture" : nullptr,
             variant.shadow == 4 ? 4 : 2,
             layers});
    }
    for (int shadow = 0; shadow < 4; ++shadow)
        stages.push_back({kShaderGpuProgramDX9PixelSM30,
                          kD3D9TerrainSources[6 * kTerrainSplatVariantCount + size_t(shadow)].c_str(),
                          D3D9TerrainShadowParameters(shadow, 22,
                                                      {{"_MainTex_ST", 0, false},
                                                       {"_Color", 1, false},
                                                       {"_SpecColor", 2, false},
                                                       {"_Shininess", 3, false, true},
                                                       {"_WorldSpaceCameraPos", 4, false},
                                                       {"_WorldSpaceLightPos0", 5, false},
                                                       {"_LightColor0", 6, false},
                                                       {"glstate_lightmodel_ambient", 7, false}}),
                          "_MainTex",
                          {},
                          shadow != 0 ? "_ShadowMapTexture" : nullptr});
    return stages;
}();
const std::vector<TeamMadeD3D9Pair> kD3D9TerrainPairs = []
{
    std::vector<TeamMadeD3D9Pair> pairs;
    for (const TeamMadeD3D9Stage& stage : kD3D9TerrainPixelStages)
        pairs.push_back({&kD3D9LitVertexStage, &stage});
    return pairs;
}();
// The terrain's far trees and its detail objects (meshes and billboards).
const TeamMadeD3D9Stage kD3D9TerrainBillboardTreeVertexStage = {kShaderGpuProgramDX9VertexSM30,
                                                                kShaderModel3TerrainBillboardTreeVertexProgram,
                                                                {{"glstate_matrix_mvp", 0, true},
                                                                 {"_TreeBillboardCameraRight", 4, false},
                                                                 {"_TreeBillboardCameraUp", 5, false},
                                                                 {"_TreeBillboardCameraPos", 6, false},
                                                                 {"_TreeBillboardDistances", 7, false}},
                                                                nullptr,
                                                                {{0, 0}, {2, 1}, {3, 4}, {4, 5}}};
const TeamMadeD3D9Stage kD3D9TerrainBillboardTreePixelStage = {
    kShaderGpuProgramDX9PixelSM30, kShaderModel3TerrainBillboardTreePixelProgram, {}, "_MainTex", {}};
const TeamMadeD3D9Pair kD3D9TerrainBillboardTreePair = {&kD3D9TerrainBillboardTreeVertexStage,
                                                        &kD3D9TerrainBillboardTreePixelStage};
const std::string kD3D9TerrainDetailVertexSources[2] = {ShaderModel3TerrainDetailVertexProgram(false),
                                                        ShaderModel3TerrainDetailVertexProgram(true)};
const TeamMadeD3D9Stage kD3D9TerrainDetailVertexStages[2] = {
    {kShaderGpuProgramDX9VertexSM30,
     kD3D9TerrainDetailVertexSources[0].c_str(),
     {{"glstate_matrix_mvp", 0, true}, {"_CameraPosition", 4, false}, {"_WaveAndDistance", 5, false}},
     nullptr,
     {{0, 0}, {2, 1}, {3, 4}}},
    {kShaderGpuProgramDX9VertexSM30,
     kD3D9TerrainDetailVertexSources[1].c_str(),
     {{"glstate_matrix_mvp", 0, true},
      {"_CameraPosition", 4, false},
      {"_WaveAndDistance", 5, false},
      {"_CameraRight", 6, false},
      {"_CameraUp", 7, false}},
     nullptr,
     {{0, 0}, {2, 1}, {3, 4}, {7, 6}}},
};
const TeamMadeD3D9Stage kD3D9TerrainDetailPixelStage = {
    kShaderGpuProgramDX9PixelSM30,
    kShaderModel3TerrainDetailPixelProgram,
    {{"_Cutoff", 0, false, true}, {"_maxDistanceSqr", 1, false, true}},
    "_MainTex",
    {}};
const TeamMadeD3D9Pair kD3D9TerrainDetailPairs[2] = {
    {&kD3D9TerrainDetailVertexStages[0], &kD3D9TerrainDetailPixelStage},
    {&kD3D9TerrainDetailVertexStages[1], &kD3D9TerrainDetailPixelStage}};
const TeamMadeD3D9Pair* FindD3D9TerrainSplatPair(const char* glsl, const std::string& set)
{
    static const char* const kGLSL[3][2] = {{kTerrainSplatDiffuseGLSL, kTerrainSplatDiffuseAddedGLSL},
                                            {kTerrainSplatSpecularGLSL, kTerrainSplatSpecularAddedGLSL},
                                            {kTerrainSplatStandardGLSL, kTerrainSplatStandardAddedGLSL}};
    for (size_t kind = 0; kind < 3; ++kind)
        for (int added = 0; added < 2; ++added)
        {
            if (glsl != kGLSL[kind][added])
                continue;
            // The normal maps' keyword leads the set.
            const std::string normalMapped = "_TERRAIN_NORMAL_MAP";
            const bool normalMaps = set.compare(0, normalMapped.size(), normalMapped) == 0;
            const std::string rest = !normalMaps                         ? set
                                     : set.size() == normalMapped.size() ? ""
                                                                         : set.substr(normalMapped.size() + 1);
            for (size_t v = 0; v < kTerrainSplatVariantCount; ++v)
                if (kTerrainSplatVariants[v].added == (added == 1) && rest == kTerrainSplatVariants[v].keywords)
                    return &kD3D9TerrainPairs[(2 * kind + (normalMaps ? 1 : 0)) * kTerrainSplatVariantCount + v];
        }
    if (glsl == kTerrainSpecularBaseGLSL)
        for (size_t v = 0; v < 4; ++v)
            if (set == kTerrainSplatVariants[v].keywords)
                return &kD3D9TerrainPairs[6 * kTerrainSplatVariantCount + v];
    return nullptr;
}

// The deferred paths on Direct3D 9: the lit shader's G-buffer pass and the
// legacy path's base and final passes over the lit vertex program; the
// light passes over the position alone, per keyword set that Direct3D 9
// reaches (its shadow maps are compared by the device, so the light passes
// read them as native maps) and kind (0 the deferred shading path's, 1 and
// 2 the legacy path's into 8-bit and HDR light buffers); the deferred
// shading path's last pass; the deferred reflections' passes.
const TeamMadeD3D9Stage kD3D9LitGBufferPixelStage = {
    kShaderGpuProgramDX9PixelSM30,
    kShaderModel3LitGBufferPixelProgram,
    {{"_Color", 0, false}, {"quelt_Ambient", 1, false}, {"_SpecColor", 2, false}},
    "_MainTex",
    {}};
const TeamMadeD3D9Pair kD3D9LitGBufferPair = {&kD3D9LitVertexStage, &kD3D9LitGBufferPixelStage};
const TeamMadeD3D9Stage kD3D9LitPrePassBasePixelStage = {
    kShaderGpuProgramDX9PixelSM30, kShaderModel3LitPrePassBasePixelProgram, {}, nullptr, {}};
const TeamMadeD3D9Pair kD3D9LitPrePassBasePair = {&kD3D9LitVertexStage, &kD3D9LitPrePassBasePixelStage};
const std::string kD3D9LitPrePassFinalSources[2] = {ShaderModel3LitPrePassFinalPixelProgram(false),
                                                    ShaderModel3LitPrePassFinalPixelProgram(true)};
const TeamMadeD3D9Stage kD3D9LitPrePassFinalPixelStages[2] = {
    {kShaderGpuProgramDX9PixelSM30,
     kD3D9LitPrePassFinalSources[0].c_str(),
     {{"_Color", 0, false}, {"quelt_Ambient", 1, false}, {"_ScreenParams", 2, false}},
     "_MainTex",
     {},
     "_LightBuffer"},
    {kShaderGpuProgramDX9PixelSM30,
     kD3D9LitPrePassFinalSources[1].c_str(),
     {{"_Color", 0, false}, {"quelt_Ambient", 1, false}, {"_ScreenParams", 2, false}},
     "_MainTex",
     {},
     "_LightBuffer"}};
const TeamMadeD3D9Pair kD3D9LitPrePassFinalPairs[2] = {{&kD3D9LitVertexStage, &kD3D9LitPrePassFinalPixelStages[0]},
                                                       {&kD3D9LitVertexStage, &kD3D9LitPrePassFinalPixelStages[1]}};
const char* const kD3D9DeferredLightKeywords[] = {
    "DIRECTIONAL",
    "DIRECTIONAL SHADOWS_SCREEN",
    "DIRECTIONAL SHADOWS_DEPTH SHADOWS_NATIVE",
    "DIRECTIONAL SHADOWS_DEPTH SHADOWS_NATIVE SHADOWS_SOFT",
    "SPOT",
    "SPOT SHADOWS_DEPTH SHADOWS_NATIVE",
    "SPOT SHADOWS_DEPTH SHADOWS_NATIVE SHADOWS_SOFT",
    "POINT",
    "POINT SHADOWS_CUBE",
};
struct D3D9DeferredLightPairs
{
    std::vector<std::string> sources;
    std::vector<TeamMadeD3D9Stage> stages;
    std::vector<TeamMadeD3D9Pair> pairs;
};
const D3D9DeferredLightPairs& AllD3D9DeferredLightPairs()
{
    static const D3D9DeferredLightPairs built = []
    {
        D3D9DeferredLightPairs all;
        const size_t count = std::size(kD3D9DeferredLightKeywords);
        all.sources.reserve(3 * count);
        all.stages.reserve(3 * count);
        all.pairs.reserve(3 * count);
        for (int kind = 0; kind < 3; ++kind)
            for (const char* set : kD3D9DeferredLightKeywords)
            {
                const auto [light, shadow] = DeferredLightVariant(set);
                all.sources.push_back(ShaderModel3DeferredLightPixelProgram(light, shadow, kind));
                std::vector<TeamMadeD3D9Parameter> parameters = {{"_ScreenParams", 0, false},
                                                                 {"_CameraToWorld", 1, true},
                                                                 {"quelt_CameraInvProjection", 5, true},
                                                                 {"_LightMatrix0", 9, true},
                                                                 {"_LightPos", 13, false},
                                                                 {"_LightDir", 14, false},
                                                                 {"_LightColor", 15, false},
                                                                 {"_ProjectionParams", 16, false}};
                const int base = kShaderModel3DeferredLightShadowBase;
                if (shadow == 6)
                {
                    parameters.push_back({"_LightPositionRange", base, false});
                    parameters.push_back({"_LightShadowData", base + 1, false});
                }
                else if (shadow >= 2)
                    parameters = D3D9MapShadowParameters(base, shadow == 3, parameters);
                TeamMadeD3D9Stage stage = {
                    kShaderGpuProgramDX9PixelSM30, nullptr, parameters, "_CameraDepthTexture", {}};
                if (shadow != 0)
                    stage.secondTexture = "_ShadowMapTexture";
                if (shadow == 6)
                    stage.secondTextureDimension = 4;
                if (kind == 0)
                    stage.moreTextures = {"_CameraGBufferTexture2", "_CameraGBufferTexture0"};
                else
                    stage.moreTextures = {"_CameraNormalsTexture"};
                all.stages.push_back(stage);
            }
        for (size_t i = 0; i < all.stages.size(); ++i)
        {
            all.stages[i].source = all.sources[i].c_str();
            all.pairs.push_back({&kD3D9MvpVertexStage, &all.stages[i]});
        }
        return all;
    }();
    return built;
}
const TeamMadeD3D9Stage kD3D9DeferredFinalPixelStage = {
    kShaderGpuProgramDX9PixelSM30, kShaderModel3DeferredFinalPixelProgram, {}, "_LightBuffer", {}};
const TeamMadeD3D9Pair kD3D9DeferredFinalPair = {&kD3D9MvpTexcoordVertexStage, &kD3D9DeferredFinalPixelStage};
const std::string kD3D9DeferredReflectionSource = ShaderModel3DeferredReflectionPixelProgram();
const TeamMadeD3D9Stage kD3D9DeferredReflectionPixelStage = {kShaderGpuProgramDX9PixelSM30,
                                                             kD3D9DeferredReflectionSource.c_str(),
                                                             {{"_ScreenParams", 0, false},
                                                              {"_CameraToWorld", 1, true},
                                                              {"quelt_CameraInvProjection", 5, true},
                                                              {"_ProjectionParams", 9, false},
                                                              {"_WorldSpaceCameraPos", 10, false},
                                                              {"quelt_SpecCube0_BoxMin", 11, false},
                                                              {"quelt_SpecCube0_BoxMax", 12, false},
                                                              {"quelt_SpecCube1_ProbePosition", 13, false}},
                                                             "_CameraDepthTexture",
                                                             {},
                                                             "quelt_SpecCube0",
                                                             4,
                                                             {"_CameraGBufferTexture2", "_CameraGBufferTexture1"}};
const TeamMadeD3D9Pair kD3D9DeferredReflectionPair = {&kD3D9MvpVertexStage, &kD3D9DeferredReflectionPixelStage};
const TeamMadeD3D9Stage kD3D9DeferredReflectionCompositePixelStage = {
    kShaderGpuProgramDX9PixelSM30,
    kShaderModel3DeferredReflectionCompositePixelProgram,
    {{"_ScreenParams", 0, false}, {"_ProjectionParams", 1, false}},
    "_CameraReflectionsTexture",
    {}};
const TeamMadeD3D9Pair kD3D9DeferredReflectionCompositePair = {&kD3D9MvpVertexStage,
                                                               &kD3D9DeferredReflectionCompositePixelStage};
const TeamMadeD3D9Pair* FindD3D9DeferredPair(const char* glsl, const std::string& set)
{
    if (glsl == kLitGBufferGLSL && set.empty())
        return &kD3D9LitGBufferPair;
    if (glsl == kLitPrePassBaseGLSL && set.empty())
        return &kD3D9LitPrePassBasePair;
    if (glsl == kLitPrePassFinalGLSL && (set.empty() || set == "QUELT_HDR_ON"))
        return &kD3D9LitPrePassFinalPairs[set.empty() ? 0 : 1];
    if (glsl == kDeferredFinalGLSL && set.empty())
        return &kD3D9DeferredFinalPair;
    if (glsl == kDeferredReflectionGLSL && set.empty())
        return &kD3D9DeferredReflectionPair;
    if (glsl == kDeferredReflectionCompositeGLSL && set.empty())
        return &kD3D9DeferredReflectionCompositePair;
    const int kind = glsl == kDeferredLightGLSL     ? 0
                     : glsl == kPrePassLightGLSL    ? 1
                     : glsl == kPrePassLightHDRGLSL ? 2
                                                    : -1;
    if (kind < 0)
        return nullptr;
    for (size_t k = 0; k < std::size(kD3D9DeferredLightKeywords); ++k)
        if (set == kD3D9DeferredLightKeywords[k])
            return &AllD3D9DeferredLightPairs().pairs[size_t(kind) * std::size(kD3D9DeferredLightKeywords) + k];
    return nullptr;
}

// The lit shader's base and add passes without shadows and with a light's
// shadow from its map (Direct3D 9 has native shadow maps: the device
// compares a depth texture), the screen-space mask or a point light's cube
// map, its casters and its meta pass, and the screen-space shadow collector
// with native maps.
const TeamMadeD3D9Pair* FindD3D9Pair(const char* glsl, const std::vector<std::string>& keywords)
{
    std::string set;
    for (const std::string& keyword : keywords)
        set += (set.empty() ? "" : " ") + keyword;
    const struct
    {
        const char* glsl;
        const char* keywords;
        const TeamMadeD3D9Pair* pair;
    } kPairs[] = {
        {kLitGLSL, "", &kD3D9LitBasePair},
        {kLitGLSL, "SHADOWS_SCREEN SHADOWS_NATIVE", &kD3D9LitBaseShadowPairs[0]},
        {kLitGLSL, "SHADOWS_SCREEN SHADOWS_NATIVE SHADOWS_SOFT", &kD3D9LitBaseShadowPairs[1]},
        {kLitGLSL, "SHADOWS_SCREEN", &kD3D9LitBaseShadowPairs[2]},
        {kLitAddGLSL, "", &kD3D9LitAddPair},
        {kLitAddGLSL, "SPOT", &kD3D9LitAddPairs[0]},
        {kLitAddGLSL, "SPOT SHADOWS_DEPTH SHADOWS_NATIVE", &kD3D9LitAddPairs[1]},
        {kLitAddGLSL, "SPOT SHADOWS_DEPTH SHADOWS_NATIVE SHADOWS_SOFT", &kD3D9LitAddPairs[2]},
        {kLitAddGLSL, "DIRECTIONAL SHADOWS_SCREEN SHADOWS_NATIVE", &kD3D9LitAddPairs[3]},
        {kLitAddGLSL, "POINT SHADOWS_CUBE", &kD3D9LitAddPairs[4]},
        {kLitAddGLSL, "DIRECTIONAL SHADOWS_SCREEN", &kD3D9LitAddPairs[5]},
        {kLitCasterGLSL, "", &kD3D9LitCasterPair},
        {kLitCasterGLSL, "SHADOWS_CUBE", &kD3D9LitCubeCasterPair},
        {kLitMetaGLSL, "", &kD3D9LitMetaPair},
        {kCollectShadowsGLSL, "SHADOWS_SINGLE_CASCADE SHADOWS_NATIVE", &kD3D9CollectShadowsPairs[0]},
        {kCollectShadowsGLSL, "SHADOWS_SINGLE_CASCADE SHADOWS_SPLIT_SPHERES SHADOWS_NATIVE",
         &kD3D9CollectShadowsPairs[0]},
        {kCollectShadowsGLSL, "SHADOWS_SPLIT_SPHERES SHADOWS_NATIVE", &kD3D9CollectShadowsPairs[1]},
        {kCollectShadowsGLSL, "SHADOWS_NATIVE", &kD3D9CollectShadowsPairs[2]},
        {kTerrainBillboardTreeGLSL, "", &kD3D9TerrainBillboardTreePair},
        {kTerrainDetailMeshGLSL, "", &kD3D9TerrainDetailPairs[0]},
        {kTerrainDetailBillboardGLSL, "", &kD3D9TerrainDetailPairs[1]},
    };
    for (const auto& entry : kPairs)
        if (glsl == entry.glsl && set == entry.keywords)
            return entry.pair;
    if (const TeamMadeD3D9Pair* deferred = FindD3D9DeferredPair(glsl, set))
        return deferred;
    return FindD3D9TerrainSplatPair(glsl, set);
}

// A team-made shader as stored: its text with the record references filled
// in, and its variants in the order of their records (each one record per
// GLSL version).
struct BuiltTeamMadeShader
{
    const TeamMadeShader* source = nullptr;
    std::string text;
    std::vector<TeamMadeVariant> variants;
};

std::vector<std::string> SplitKeywords(const char* list)
{
    std::vector<std::string> words;
    std::string word;
    for (const char* c = list;; ++c)
    {
        if (*c == ' ' || *c == 0)
        {
            if (!word.empty())
                words.push_back(word);
            word.clear();
            if (*c == 0)
                break;
        }
        else
            word += *c;
    }
    return words;
}

// The Direct3D sub-programs go first in their program block: a renderer that
// keeps every named sub-program takes the first of equal keyword matches,
// and the built-in one follows.
void InsertAtProgramStart(std::string& text, size_t marker, const std::string& vertex, const std::string& fragment)
{
    const size_t vp = text.rfind("program \"vp\" ", marker), fp = text.rfind("program \"fp\" ", marker);
    if (vp == std::string::npos && fp == std::string::npos)
        return;
    const bool isVertex = fp == std::string::npos || (vp != std::string::npos && vp > fp);
    const size_t program = isVertex ? vp : fp;
    const std::string& insert = isVertex ? vertex : fragment;
    const size_t open = text.find("{ ", program);
    if (insert.empty() || open == std::string::npos || open > marker)
        return;
    text.insert(open + 2, insert);
}

BuiltTeamMadeShader BuildTeamMadeShader(const TeamMadeShader& shader)
{
    BuiltTeamMadeShader built;
    built.source = &shader;
    built.text = shader.text;
    if (shader.programs == nullptr)
    {
        TeamMadeVariant variant{0,
                                {},
                                shader.glsl,
                                FindSingleProgramD3D12Pair(shader.fileName),
                                FindSingleProgramD3D9Pair(shader.fileName)};
        if (variant.d3d12 != nullptr || variant.d3d9 != nullptr)
        {
            // Its Direct3D records follow the GLSL ones: Direct3D 9's, then
            // the others'. In the text the Direct3D 11 ones come first, for
            // the renderer that keeps every sub-program.
            std::string vertex, pixel;
            const int d3d9Record = kGLSLVersionCount;
            const int d3d12Record = d3d9Record + (variant.d3d9 != nullptr ? 2 : 0);
            if (variant.d3d12 != nullptr)
            {
                vertex += "subprogram \"d3d11\" { gpuprogramindex " + std::to_string(d3d12Record) + " } ";
                pixel += "subprogram \"d3d11\" { gpuprogramindex " + std::to_string(d3d12Record + 1) + " } ";
            }
            if (variant.d3d9 != nullptr)
            {
                vertex += "subprogram \"d3d9\" { gpuprogramindex " + std::to_string(d3d9Record) + " } ";
                pixel += "subprogram \"d3d9\" { gpuprogramindex " + std::to_string(d3d9Record + 1) + " } ";
            }
            for (const char* block : {"program \"vp\" { ", "program \"fp\" { "})
            {
                const std::string open = block;
                const std::string& insert = open[9] == 'v' ? vertex : pixel;
                for (size_t at = built.text.find(open); at != std::string::npos; at = built.text.find(open, at))
                {
                    built.text.insert(at + open.size(), insert);
                    at += open.size() + insert.size();
                }
            }
        }
        built.variants.push_back(std::move(variant));
        return built;
    }
    size_t variantCount = 0, d3d9Count = 0;
    for (size_t p = 0; p < shader.programCount; ++p)
    {
        variantCount += shader.programs[p].setCount;
        for (size_t k = 0; k < shader.programs[p].setCount; ++k)
            d3d9Count +=
                FindD3D9Pair(shader.programs[p].glsl, SplitKeywords(shader.programs[p].keywordSets[k])) != nullptr ? 1
                                                                                                                   : 0;
    }
    // The Direct3D records follow every GLSL record, two per pair: Direct3D
    // 9's first.
    int record = 0;
    int d3d9Record = int(variantCount) * kGLSLVersionCount;
    int d3d12Record = d3d9Record + 2 * int(d3d9Count);
    for (size_t p = 0; p < shader.programCount; ++p)
    {
        const TeamMadeProgram& program = shader.programs[p];
        std::string subPrograms, d3d12Vertex, d3d12Pixel, d3d9Vertex, d3d9Pixel;
        for (size_t k = 0; k < program.setCount; ++k)
        {
            TeamMadeVariant variant;
            variant.program = int(p);
            variant.keywords = SplitKeywords(program.keywordSets[k]);
            std::string keywordBlock;
            for (const std::string& keyword : variant.keywords)
            {
                variant.glsl += "#define " + keyword + "\n";
                keywordBlock += "\"" + keyword + "\" ";
            }
            variant.glsl += program.glsl;
            if (!keywordBlock.empty())
                keywordBlock = "keywords { " + keywordBlock + "} ";
            for (const char* api : {"glcore", "gles", "gles3", "opengl"})
                subPrograms += std::string("subprogram \"") + api + "\" { " + keywordBlock + "gpuprogramindex " +
                               std::to_string(record++) + " } ";
            variant.d3d9 = FindD3D9Pair(program.glsl, variant.keywords);
            if (variant.d3d9 != nullptr)
            {
                d3d9Vertex +=
                    "subprogram \"d3d9\" { " + keywordBlock + "gpuprogramindex " + std::to_string(d3d9Record++) + " } ";
                d3d9Pixel +=
                    "subprogram \"d3d9\" { " + keywordBlock + "gpuprogramindex " + std::to_string(d3d9Record++) + " } ";
            }
            variant.d3d12 = FindD3D12Pair(program.glsl, variant.keywords);
            if (variant.d3d12 != nullptr)
            {
                d3d12Vertex += "subprogram \"d3d11\" { " + keywordBlock + "gpuprogramindex " +
                               std::to_string(d3d12Record++) + " } ";
                d3d12Pixel += "subprogram \"d3d11\" { " + keywordBlock + "gpuprogramindex " +
                              std::to_string(d3d12Record++) + " } ";
            }
            built.variants.push_back(std::move(variant));
        }
        const std::string marker = "@" + std::to_string(p) + "@";
        for (size_t at = built.text.find(marker); at != std::string::npos; at = built.text.find(marker, at))
        {
            const size_t before = built.text.size();
            // The Direct3D 11 sub-programs first, for the renderer that keeps
            // every one.
            InsertAtProgramStart(built.text, at, d3d12Vertex + d3d9Vertex, d3d12Pixel + d3d9Pixel);
            at += built.text.size() - before;
            built.text.replace(at, marker.size(), subPrograms);
            at += subPrograms.size();
        }
    }
    return built;
}

// Every team-made shader, the terrain's after the others.
const std::vector<BuiltTeamMadeShader>& AllTeamMadeShaders()
{
    static const std::vector<BuiltTeamMadeShader> built = []
    {
        std::vector<BuiltTeamMadeShader> all;
        for (const TeamMadeShader& shader : kTeamMadeShaders)
            all.push_back(BuildTeamMadeShader(shader));
        size_t terrainCount = 0;
        const TeamMadeShader* terrain = TerrainTeamMadeShaders(terrainCount);
        for (size_t i = 0; i < terrainCount; ++i)
            all.push_back(BuildTeamMadeShader(terrain[i]));
        return all;
    }();
    return built;
}

const BuiltTeamMadeShader* FindTeamMadeShader(const char* fileName)
{
    if (fileName == nullptr)
        return nullptr;
    for (const BuiltTeamMadeShader& shader : AllTeamMadeShaders())
        if (std::strcmp(shader.source->fileName, fileName) == 0)
            return &shader;
    return nullptr;
}

void AppendU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

void AppendString(std::vector<uint8_t>& out, const std::string& text)
{
    AppendU32(out, uint32_t(text.size()));
    out.insert(out.end(), text.begin(), text.end());
    while (out.size() % 4 != 0)
        out.push_back(0);
}
} // namespace

const TeamMadeProgram kTeamMadeShadowCasterProgram = {kLitCasterGLSL, kLitCasterKeywords,
                                                      std::size(kLitCasterKeywords)};

const char* TeamMadeShaderText(const char* fileName)
{
    const BuiltTeamMadeShader* shader = FindTeamMadeShader(fileName);
    return shader != nullptr ? shader->text.c_str() : nullptr;
}

const GLSLVersionLine kGLSLVersions[kGLSLVersionCount] = {
    {kShaderGpuProgramGLCore32, "#version 150\n"},
    {kShaderGpuProgramGLES, "#version 100\n"},
    {kShaderGpuProgramGLES3, "#version 300 es\n"},
    // The legacy device binds a vertex input by the channel its name
    // spells.
    {kShaderGpuProgramGLLegacy, "#version 120\n"
                                "#define _glesVertex Vertex\n#define _glesColor Color\n#define _glesNormal Normal\n"
                                "#define _glesMultiTexCoord0 TexCoord\n#define _glesMultiTexCoord1 TexCoord1\n"
                                "#define _glesTANGENT Tangent\n"},
};

std::vector<TeamMadeGLSLProgram> TeamMadeGLSLPrograms()
{
    std::vector<TeamMadeGLSLProgram> programs;
    for (const BuiltTeamMadeShader& shader : AllTeamMadeShaders())
        for (const TeamMadeVariant& variant : shader.variants)
            programs.push_back({shader.source->fileName, variant.glsl.c_str(), variant.program, &variant.keywords});
    return programs;
}

std::vector<uint8_t> WriteGLSLSubProgramRecord(int programType, const std::string& code,
                                               const std::vector<std::string>& keywords)
{
    std::vector<uint8_t> record;
    AppendU32(record, kSubProgramRecordMagic);
    AppendU32(record, uint32_t(programType));
    for (int i = 0; i < 3; ++i)
        AppendU32(record, 0);
    AppendU32(record, uint32_t(keywords.size()));
    for (const std::string& keyword : keywords)
        AppendString(record, keyword);
    AppendU32(record, uint32_t(code.size()));
    record.insert(record.end(), code.begin(), code.end());
    while (record.size() % 4 != 0)
        record.push_back(0);
    // The device binds the vertex inputs and reflects the parameters from
    // the text itself: no channels, groups or resources here.
    for (int i = 0; i < 4; ++i)
        AppendU32(record, 0);
    return record;
}

static std::vector<uint8_t> D3D12ProgramBlob(const TeamMadeD3D12Stage& stage)
{
    std::vector<uint8_t> container;
    std::string error;
    if (!AssembleDxbc("team-made", stage.source, &container, &error))
        return {};
    // The slots run to the last texture's.
    const uint8_t textures = uint8_t(!stage.moreTextures.empty()      ? 2 + stage.moreTextures.size()
                                     : stage.secondTexture != nullptr ? 2
                                     : stage.texture != nullptr       ? 1
                                                                      : 0);
    // The resource counts: views, constant buffers, samplers, others.
    std::vector<uint8_t> blob = {1, textures, uint8_t(stage.bufferSlot + 1), textures, 0};
    blob.insert(blob.end(), container.begin(), container.end());
    return blob;
}

std::vector<uint8_t> WriteD3D12SubProgramRecord(const TeamMadeD3D12Stage& stage,
                                                const std::vector<std::string>& keywords)
{
    const std::vector<uint8_t> blob = D3D12ProgramBlob(stage);
    if (blob.empty())
        return {};
    std::vector<uint8_t> record;
    AppendU32(record, kSubProgramRecordMagic);
    AppendU32(record, uint32_t(stage.programType));
    for (int i = 0; i < 3; ++i)
        AppendU32(record, 0);
    AppendU32(record, uint32_t(keywords.size()));
    for (const std::string& keyword : keywords)
        AppendString(record, keyword);
    AppendU32(record, uint32_t(blob.size()));
    record.insert(record.end(), blob.begin(), blob.end());
    while (record.size() % 4 != 0)
        record.push_back(0);
    AppendU32(record, 0);
    AppendU32(record, uint32_t(stage.bindings.size()));
    for (const std::pair<int, int>& binding : stage.bindings)
    {
        AppendU32(record, uint32_t(binding.first));
        AppendU32(record, uint32_t(binding.second));
    }
    // Group 0 (nothing outside constant buffers), then the one buffer.
    const bool buffer = stage.bufferSlot >= 0;
    AppendU32(record, buffer ? 2 : 1);
    AppendString(record, "");
    AppendU32(record, 0);
    AppendU32(record, 0);
    if (buffer)
    {
        AppendString(record, kTeamMadeD3D12BufferName);
        AppendU32(record, uint32_t(stage.bufferSize));
        AppendU32(record, uint32_t(stage.parameters.size()));
        for (const TeamMadeD3D12Parameter& parameter : stage.parameters)
        {
            AppendString(record, parameter.name);
            AppendU32(record, 0); // float
            // Rows and columns: a float is one of each.
            AppendU32(record, parameter.scalar ? 1 : 4);
            AppendU32(record, parameter.scalar ? 1 : 4);
            AppendU32(record, parameter.matrix ? 1 : 0);
            AppendU32(record, 0);
            AppendU32(record, uint32_t(parameter.offset));
        }
    }
    AppendU32(record, uint32_t((buffer ? 1 : 0) + (stage.texture != nullptr ? 1 : 0) +
                               (stage.secondTexture != nullptr ? 1 : 0) + stage.moreTextures.size()));
    if (buffer)
    {
        AppendString(record, kTeamMadeD3D12BufferName);
        AppendU32(record, kRecordResourceConstantBufferBinding);
        AppendU32(record, uint32_t(stage.bufferSlot));
        AppendU32(record, 0);
    }
    if (stage.texture != nullptr)
    {
        AppendString(record, stage.texture);
        AppendU32(record, kRecordResourceTexture);
        AppendU32(record, 0);
        AppendU32(record, (0u << 8) | uint32_t(stage.textureDimension)); // sampler 0
    }
    if (stage.secondTexture != nullptr)
    {
        AppendString(record, stage.secondTexture);
        AppendU32(record, kRecordResourceTexture);
        AppendU32(record, 1);
        AppendU32(record, (1u << 8) | uint32_t(stage.secondTextureDimension)); // sampler 1
    }
    for (size_t i = 0; i < stage.moreTextures.size(); ++i)
    {
        const uint32_t slot = uint32_t(2 + i);
        AppendString(record, stage.moreTextures[i]);
        AppendU32(record, kRecordResourceTexture);
        AppendU32(record, slot);
        AppendU32(record, (slot << 8) | 2u); // its own sampler, 2D
    }
    return record;
}

namespace
{
// A team-made shader's records, assembled from its fixed sources.
std::vector<std::vector<uint8_t>> AssembleTeamMadeShaderRecords(const BuiltTeamMadeShader* shader)
{
    std::vector<std::vector<uint8_t>> records;
    for (const TeamMadeVariant& variant : shader->variants)
        for (const GLSLVersionLine& version : kGLSLVersions)
            records.push_back(WriteGLSLSubProgramRecord(version.programType, std::string(version.line) + variant.glsl,
                                                        variant.keywords));
    for (const TeamMadeVariant& variant : shader->variants)
        if (variant.d3d9 != nullptr)
        {
            records.push_back(WriteD3D9SubProgramRecord(*variant.d3d9->vertex, variant.keywords));
            records.push_back(WriteD3D9SubProgramRecord(*variant.d3d9->pixel, variant.keywords));
        }
    for (const TeamMadeVariant& variant : shader->variants)
        if (variant.d3d12 != nullptr)
        {
            records.push_back(WriteD3D12SubProgramRecord(*variant.d3d12->vertex, variant.keywords));
            records.push_back(WriteD3D12SubProgramRecord(*variant.d3d12->pixel, variant.keywords));
        }
    return records;
}

// A list of records as one entry's bytes: the count, then each record's
// size and bytes.
std::string PackRecordList(const std::vector<std::vector<uint8_t>>& records)
{
    std::vector<uint8_t> bytes;
    AppendU32(bytes, uint32_t(records.size()));
    for (const std::vector<uint8_t>& record : records)
    {
        AppendU32(bytes, uint32_t(record.size()));
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    return std::string(bytes.begin(), bytes.end());
}

bool UnpackRecordList(const std::string& bytes, std::vector<std::vector<uint8_t>>* records)
{
    size_t at = 0;
    auto next = [&](uint32_t* value)
    {
        if (bytes.size() - at < 4)
            return false;
        *value = 0;
        for (int i = 0; i < 4; ++i)
            *value |= uint32_t(uint8_t(bytes[at + size_t(i)])) << (8 * i);
        at += 4;
        return true;
    };
    uint32_t count = 0;
    if (!next(&count))
        return false;
    records->clear();
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t size = 0;
        if (!next(&size) || bytes.size() - at < size)
            return false;
        records->emplace_back(bytes.begin() + ptrdiff_t(at), bytes.begin() + ptrdiff_t(at + size));
        at += size;
    }
    return at == bytes.size();
}
} // namespace

std::vector<std::vector<uint8_t>> TeamMadeShaderRecordsThroughCache(const char* fileName,
                                                                    const std::string& cacheFolder)
{
    const BuiltTeamMadeShader* shader = FindTeamMadeShader(fileName);
    if (shader == nullptr)
        return {};
    const std::string key = cacheFolder.empty() ? std::string() : BuiltInCompileKey("team-made shader", {fileName});
    CachedScriptCompile entry;
    std::vector<std::vector<uint8_t>> records;
    if (!key.empty() && LoadCachedScriptCompile(cacheFolder, key, &entry) && UnpackRecordList(entry.assembly, &records))
        return records;
    records = AssembleTeamMadeShaderRecords(shader);
    if (!key.empty())
        StoreCachedScriptCompile(cacheFolder, key, PackRecordList(records), {});
    return records;
}

std::vector<std::vector<uint8_t>> TeamMadeShaderRecords(const char* fileName)
{
    const BuiltTeamMadeShader* shader = FindTeamMadeShader(fileName);
    if (shader == nullptr)
        return {};
    // The sources are fixed: each shader is assembled once a process, not
    // for every game a process builds, and with the builder's compile cache
    // once a build of the builder, not for every game the tests build.
    static std::mutex mutex;
    static std::map<const BuiltTeamMadeShader*, std::vector<std::vector<uint8_t>>> assembled;
    const std::lock_guard<std::mutex> lock(mutex);
    auto found = assembled.find(shader);
    if (found == assembled.end())
    {
        const char* cacheFolder = std::getenv("QUELT_SCRIPT_COMPILE_CACHE");
        found = assembled.emplace(shader, TeamMadeShaderRecordsThroughCache(fileName, cacheFolder ? cacheFolder : ""))
                    .first;
    }
    return found->second;
}

std::vector<TeamMadeD3D12Variant> TeamMadeD3D12Variants(const char* fileName)
{
    std::vector<TeamMadeD3D12Variant> variants;
    const BuiltTeamMadeShader* shader = FindTeamMadeShader(fileName);
    if (shader == nullptr)
        return variants;
    for (const TeamMadeVariant& variant : shader->variants)
        if (variant.d3d12 != nullptr)
            variants.push_back({variant.program, &variant.keywords, variant.d3d12});
    return variants;
}

std::vector<TeamMadeD3D9Variant> TeamMadeD3D9Variants(const char* fileName)
{
    std::vector<TeamMadeD3D9Variant> variants;
    const BuiltTeamMadeShader* shader = FindTeamMadeShader(fileName);
    if (shader == nullptr)
        return variants;
    for (const TeamMadeVariant& variant : shader->variants)
        if (variant.d3d9 != nullptr)
            variants.push_back({variant.program, &variant.keywords, variant.d3d9});
    return variants;
}

std::vector<uint8_t> WriteD3D9SubProgramRecord(const TeamMadeD3D9Stage& stage, const std::vector<std::string>& keywords)
{
    std::vector<uint32_t> tokens;
    std::string error;
    if (!AssembleShaderModel3("team-made", stage.source, &tokens, &error))
        return {};
    std::vector<uint8_t> record;
    AppendU32(record, kSubProgramRecordMagic);
    AppendU32(record, uint32_t(stage.programType));
    for (int i = 0; i < 3; ++i)
        AppendU32(record, 0);
    AppendU32(record, uint32_t(keywords.size()));
    for (const std::string& keyword : keywords)
        AppendString(record, keyword);
    // The code: the token stream as the device takes it.
    AppendU32(record, uint32_t(tokens.size() * 4));
    for (uint32_t token : tokens)
        AppendU32(record, token);
    AppendU32(record, 0);
    AppendU32(record, uint32_t(stage.bindings.size()));
    for (const std::pair<int, int>& binding : stage.bindings)
    {
        AppendU32(record, uint32_t(binding.first));
        AppendU32(record, uint32_t(binding.second));
    }
    // Group 0 alone: the parameters by register, no constant buffers.
    AppendU32(record, 1);
    AppendString(record, "");
    AppendU32(record, 0);
    AppendU32(record, uint32_t(stage.parameters.size()));
    for (const TeamMadeD3D9Parameter& parameter : stage.parameters)
    {
        AppendString(record, parameter.name);
        AppendU32(record, 0); // float
        // Rows and columns: a float is one of each.
        AppendU32(record, parameter.matrix ? 4 : 1);
        AppendU32(record, parameter.scalar ? 1 : 4);
        AppendU32(record, parameter.matrix ? 1 : 0);
        AppendU32(record, 0);
        AppendU32(record, uint32_t(parameter.reg));
    }
    AppendU32(record, uint32_t((stage.texture != nullptr ? 1 : 0) + (stage.secondTexture != nullptr ? 1 : 0) +
                               stage.moreTextures.size()));
    if (stage.texture != nullptr)
    {
        AppendString(record, stage.texture);
        AppendU32(record, kRecordResourceTexture);
        AppendU32(record, 0);
        AppendU32(record, (0u << 8) | 2u); // sampler 0, 2D
    }
    if (stage.secondTexture != nullptr)
    {
        AppendString(record, stage.secondTexture);
        AppendU32(record, kRecordResourceTexture);
        AppendU32(record, 1);
        AppendU32(record, (1u << 8) | uint32_t(stage.secondTextureDimension)); // sampler 1
    }
    for (size_t t = 0; t < stage.moreTextures.size(); ++t)
    {
        const uint32_t sampler = uint32_t(2 + t);
        AppendString(record, stage.moreTextures[t]);
        AppendU32(record, kRecordResourceTexture);
        AppendU32(record, sampler);
        AppendU32(record, (sampler << 8) | 2u); // 2D
    }
    return record;
}

std::vector<const char*> TeamMadeShaderDependencies(const char* fileName)
{
    const BuiltTeamMadeShader* shader = FindTeamMadeShader(fileName);
    if (shader == nullptr || shader->source->dependencyFiles == nullptr)
        return {};
    return std::vector<const char*>(shader->source->dependencyFiles,
                                    shader->source->dependencyFiles + shader->source->dependencyCount);
}

Shader* CreateTeamMadeShaderAsset(GameBuilder& builder, const char* fileName)
{
    const BuiltTeamMadeShader* shader = FindTeamMadeShader(fileName);
    if (shader == nullptr)
        return nullptr;
    return &CreateShaderAsset(builder, shader->text.c_str(), TeamMadeShaderRecords(fileName));
}

std::vector<uint8_t> PackSubProgramRecords(const std::vector<std::vector<uint8_t>>& records)
{
    std::vector<uint8_t> blob;
    AppendU32(blob, uint32_t(records.size()));
    uint32_t offset = uint32_t(4 + 8 * records.size());
    for (const std::vector<uint8_t>& record : records)
    {
        AppendU32(blob, offset);
        AppendU32(blob, uint32_t(record.size()));
        offset += uint32_t(record.size());
    }
    for (const std::vector<uint8_t>& record : records)
        blob.insert(blob.end(), record.begin(), record.end());
    return blob;
}

Shader& CreateShaderAsset(GameBuilder& builder, const QueltStr& text, const std::vector<std::vector<uint8_t>>& records)
{
    Shader& shader = builder.CreateObject<Shader>();
    if (!records.empty())
    {
        const std::vector<uint8_t> blob = PackSubProgramRecords(records);
        std::vector<uint8_t> packed(size_t(LZ4_compressBound(int(blob.size()))));
        const int packedSize =
            LZ4_compress_default(reinterpret_cast<const char*>(blob.data()), reinterpret_cast<char*>(packed.data()),
                                 int(blob.size()), int(packed.size()));
        packed.resize(size_t(packedSize > 0 ? packedSize : 0));
        shader.SetStoredSubProgramBlob(uint32_t(blob.size()), packed);
    }
    shader.SetScriptForStorage(text);
    return shader;
}

void AddShadersToNameMap(ScriptMapper& mapper, const std::vector<Object*>& objects)
{
    for (Object* object : objects)
        if (Shader* shader = dynamic_cast<Shader*>(object))
            mapper.AddShader(*shader);
}

#include "Tools/GameBuilder/ShaderWriter.h"

#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Tools/GameBuilder/GameBuilder.h"

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Shaders/ShaderLang/SubProgramRecord.h"

#include <lz4.h>

#include <cstring>

namespace
{
// Programs any renderer but the GLSL ones runs: a vertex program that takes
// the position and the first texture coordinate, and a fragment program.
#define QUELT_BUILTIN_APIS "\"d3d9 d3d11 d3d11_9x opengl\" "
#define QUELT_BUILTIN_VERTEX                                                                                           \
    "subprogram " QUELT_BUILTIN_APIS "{ \"builtin vertex\" bind \"vertex\" vertex bind \"texcoord\" texcoord0 } "
#define QUELT_BUILTIN_FRAGMENT "subprogram " QUELT_BUILTIN_APIS "{ \"builtin fragment\" } "
// The GLSL renderers take the shader's records 0 to 2, one per program type
// (see kGLSLVersions). "gles" also matches "gles3", so the ES 2.0 record
// comes before the ES 3 one: an ES 2.0 device drops the ES 3 record as a type
// it can not make, an ES 3 device takes the ES 2.0 text it runs as well.
// A record holds both stages; it fills the fragment slot too, since a pass
// without a fragment program is unsupported (the device binds the vertex
// slot's program).
#define QUELT_GLSL_RECORDS                                                                                             \
    "subprogram \"glcore\" { gpuprogramindex 0 } subprogram \"gles\" { gpuprogramindex 1 } "                          \
    "subprogram \"gles3\" { gpuprogramindex 2 } "
#define QUELT_BUILTIN_PROGRAMS                                                                                         \
    "program \"vp\" { " QUELT_BUILTIN_VERTEX QUELT_GLSL_RECORDS "} program \"fp\" { " QUELT_BUILTIN_FRAGMENT           \
    QUELT_GLSL_RECORDS "} "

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

// The lit pass samples the albedo on every renderer: its fragment program
// names the texture for the renderers that take the built-in programs too.
#define QUELT_LIT_PROGRAMS                                                                                             \
    "program \"vp\" { " QUELT_BUILTIN_VERTEX QUELT_GLSL_RECORDS "} program \"fp\" { subprogram " QUELT_BUILTIN_APIS    \
    "{ \"builtin fragment\" settexture 0 [_MainTex] 2D 0 } " QUELT_GLSL_RECORDS "} "
const char kLitShader[] = "shader \"Quelt/Lit\" {\n"
                          "properties {\n"
                          "  _Color (\"Color\", Color) = (1,1,1,1)\n"
                          "  _MainTex (\"Albedo\", 2D) = \"white\" {}\n"
                          "}\n"
                          "subshader { tags { \"RenderType\" = \"Opaque\" }\n"
                          "  pass { tags { \"LightMode\" = \"ForwardBase\" } " QUELT_LIT_PROGRAMS "}\n"
                          "  pass { tags { \"LightMode\" = \"ShadowCaster\" } " QUELT_LIT_PROGRAMS "}\n"
                          "}\n"
                          "fallback off\n"
                          "}\n";

// Vertex colours alone, as immediate-mode lines and meshes with colours
// want them: no lighting, no depth writes, both faces.
const char kVertexColorShader[] = "shader \"Quelt/VertexColor\" {\n"
                                  "subshader { tags { \"RenderType\" = \"Transparent\" }\n"
                                  "  pass { zwrite off cull off " QUELT_BUILTIN_PROGRAMS "}\n"
                                  "}\n"
                                  "fallback off\n"
                                  "}\n";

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
    "#ifdef GL_ES\n"                                                                                                   \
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
const char kClearGLSL[] = QUELT_GLSL_COMMON "#ifdef VERTEX\n"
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
                                            "#ifdef FRAGMENT\n" QUELT_GLSL_FRAGMENT_PRELUDE
                                            "QUELT_VARYING_IN vec4 xlv_COLOR;\n"
                                            "void main()\n"
                                            "{\n"
                                            "    QUELT_FRAG_COLOR = xlv_COLOR;\n"
                                            "}\n"
                                            "#endif\n";

const char kBlitCopyGLSL[] = QUELT_GLSL_COMMON "#ifdef VERTEX\n"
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
                                               "#ifdef FRAGMENT\n" QUELT_GLSL_FRAGMENT_PRELUDE
                                               "uniform sampler2D _MainTex;\n"
                                               "QUELT_VARYING_IN vec2 xlv_TEXCOORD0;\n"
                                               "void main()\n"
                                               "{\n"
                                               "    QUELT_FRAG_COLOR = QUELT_SAMPLE_2D(_MainTex, xlv_TEXCOORD0);\n"
                                               "}\n"
                                               "#endif\n";

const char kInvertGLSL[] = QUELT_GLSL_COMMON "#ifdef VERTEX\n"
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
                                             "#ifdef FRAGMENT\n" QUELT_GLSL_FRAGMENT_PRELUDE
                                             "uniform sampler2D _MainTex;\n"
                                             "QUELT_VARYING_IN vec2 xlv_TEXCOORD0;\n"
                                             "void main()\n"
                                             "{\n"
                                             "    vec4 c = QUELT_SAMPLE_2D(_MainTex, xlv_TEXCOORD0);\n"
                                             "    QUELT_FRAG_COLOR = vec4(1.0 - c.rgb, c.a);\n"
                                             "}\n"
                                             "#endif\n";

// One directional light from the forward base pass (its direction in
// "_WorldSpaceLightPos0") with the ambient colour, over the albedo texture
// tinted by "_Color".
const char kLitGLSL[] =
    QUELT_GLSL_COMMON "#ifdef VERTEX\n"
                      "QUELT_ATTRIBUTE vec4 _glesVertex;\n"
                      "QUELT_ATTRIBUTE vec3 _glesNormal;\n"
                      "QUELT_ATTRIBUTE vec4 _glesMultiTexCoord0;\n"
                      "uniform mat4 glstate_matrix_mvp;\n"
                      "uniform mat4 _Object2World;\n"
                      "uniform vec4 _WorldSpaceLightPos0;\n"
                      "uniform vec4 _LightColor0;\n"
                      "uniform vec4 glstate_lightmodel_ambient;\n"
                      "QUELT_VARYING_OUT vec2 xlv_TEXCOORD0;\n"
                      "QUELT_VARYING_OUT vec3 xlv_COLOR0;\n"
                      "void main()\n"
                      "{\n"
                      "    gl_Position = glstate_matrix_mvp * _glesVertex;\n"
                      "    vec3 normal = normalize((_Object2World * vec4(_glesNormal, 0.0)).xyz);\n"
                      "    float diffuse = max(dot(normal, normalize(_WorldSpaceLightPos0.xyz)), 0.0);\n"
                      "    xlv_COLOR0 = glstate_lightmodel_ambient.rgb + _LightColor0.rgb * diffuse;\n"
                      "    xlv_TEXCOORD0 = _glesMultiTexCoord0.xy;\n"
                      "}\n"
                      "#endif\n"
                      "#ifdef FRAGMENT\n" QUELT_GLSL_FRAGMENT_PRELUDE "uniform sampler2D _MainTex;\n"
                      "uniform vec4 _Color;\n"
                      "QUELT_VARYING_IN vec2 xlv_TEXCOORD0;\n"
                      "QUELT_VARYING_IN vec3 xlv_COLOR0;\n"
                      "void main()\n"
                      "{\n"
                      "    vec4 albedo = QUELT_SAMPLE_2D(_MainTex, xlv_TEXCOORD0) * _Color;\n"
                      "    QUELT_FRAG_COLOR = vec4(albedo.rgb * xlv_COLOR0, albedo.a);\n"
                      "}\n"
                      "#endif\n";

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
// mask: the quad's normal is the camera-space ray to the far plane, the
// camera depth texture places the pixel along it, the world-to-shadow
// matrix finds it in the map. The second sub-shader is the soft variant the
// loops pick by its "ShadowmapFilter" tag.
#define QUELT_COLLECT_PASS "pass { ztest always zwrite off cull off " QUELT_BUILTIN_PROGRAMS "}\n"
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
    "#define QUELT_SAMPLE_CUBE_LOD(t, d, l) textureLod(t, d, l)\n"                                                    \
    "#else\n"                                                                                                          \
    "#define QUELT_SAMPLE_CUBE_LOD(t, d, l) textureCube(t, d)\n"                                                      \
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
                      "uniform sampler2D _ShadowMapTexture;\n"
                      "uniform vec4 _ZBufferParams;\n"
                      "uniform mat4 _CameraToWorld;\n"
                      "uniform mat4 _World2Shadow;\n"
                      "uniform vec4 _LightShadowData;\n"
                      "QUELT_VARYING_IN vec2 xlv_TEXCOORD0;\n"
                      "QUELT_VARYING_IN vec3 xlv_TEXCOORD1;\n"
                      "void main()\n"
                      "{\n"
                      "    float depth = QUELT_SAMPLE_2D(_CameraDepthTexture, xlv_TEXCOORD0).r;\n"
                      "    float linear01 = 1.0 / (_ZBufferParams.x * depth + _ZBufferParams.y);\n"
                      "    vec3 view = xlv_TEXCOORD1 * linear01;\n"
                      "    vec4 world = _CameraToWorld * vec4(view.xy, -view.z, 1.0);\n"
                      "    vec4 coord = _World2Shadow * world;\n"
                      "    float stored = QUELT_SAMPLE_2D(_ShadowMapTexture, coord.xy).r;\n"
                      "    float lit = stored < coord.z ? _LightShadowData.x : 1.0;\n"
                      "    float fade = clamp(view.z * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);\n"
                      "    QUELT_FRAG_COLOR = vec4(min(lit + fade, 1.0));\n"
                      "}\n"
                      "#endif\n";

// Sprites: the texture tinted by the vertex colour, blended over what is
// behind by its alpha, both faces, no depth writes (sprites are mirrored by
// negative scales and sorted back to front).
const char kSpritesDefaultShader[] = "shader \"Sprites/Default\" {\n"
                                     "properties {\n"
                                     "  _MainTex (\"Sprite Texture\", 2D) = \"white\" {}\n"
                                     "  _Color (\"Tint\", Color) = (1,1,1,1)\n"
                                     "}\n"
                                     "subshader { tags { \"Queue\" = \"Transparent\" \"RenderType\" = \"Transparent\" }\n"
                                     "  pass { cull off zwrite off blend srcalpha oneminussrcalpha " QUELT_LIT_PROGRAMS "}\n"
                                     "}\n"
                                     "fallback off\n"
                                     "}\n";

const char kSpritesDefaultGLSL[] = QUELT_GLSL_COMMON "#ifdef VERTEX\n"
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
                                                     "#ifdef FRAGMENT\n" QUELT_GLSL_FRAGMENT_PRELUDE
                                                     "uniform sampler2D _MainTex;\n"
                                                     "QUELT_VARYING_IN vec4 xlv_COLOR;\n"
                                                     "QUELT_VARYING_IN vec2 xlv_TEXCOORD0;\n"
                                                     "void main()\n"
                                                     "{\n"
                                                     "    QUELT_FRAG_COLOR = QUELT_SAMPLE_2D(_MainTex, xlv_TEXCOORD0) * xlv_COLOR;\n"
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

const char kHaloGLSL[] = QUELT_GLSL_COMMON "#ifdef VERTEX\n"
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
                                           "#ifdef FRAGMENT\n" QUELT_GLSL_FRAGMENT_PRELUDE
                                           "QUELT_VARYING_IN vec4 xlv_COLOR;\n"
                                           "QUELT_VARYING_IN vec2 xlv_TEXCOORD0;\n"
                                           "void main()\n"
                                           "{\n"
                                           "    float f = clamp(1.0 - 2.0 * length(xlv_TEXCOORD0 - vec2(0.5)), 0.0, 1.0);\n"
                                           "    QUELT_FRAG_COLOR = xlv_COLOR * f;\n"
                                           "}\n"
                                           "#endif\n";

const char kFlareGLSL[] = QUELT_GLSL_COMMON "#ifdef VERTEX\n"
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
                                            "#ifdef FRAGMENT\n" QUELT_GLSL_FRAGMENT_PRELUDE
                                            "uniform sampler2D _FlareTexture;\n"
                                            "QUELT_VARYING_IN vec4 xlv_COLOR;\n"
                                            "QUELT_VARYING_IN vec2 xlv_TEXCOORD0;\n"
                                            "void main()\n"
                                            "{\n"
                                            "    QUELT_FRAG_COLOR = QUELT_SAMPLE_2D(_FlareTexture, xlv_TEXCOORD0) * xlv_COLOR;\n"
                                            "}\n"
                                            "#endif\n";

const char kProjectorGLSL[] =
    QUELT_GLSL_COMMON "#ifdef VERTEX\n"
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
const char kGUITextureShader[] = "shader \"Hidden/Internal-GUITexture\" {\n"
                                 "properties { _MainTex (\"Texture\", 2D) = \"white\" {} }\n"
                                 "subshader { tags { \"Queue\" = \"Overlay\" }\n"
                                 "  pass { ztest always zwrite off cull off blend srcalpha oneminussrcalpha "
                                 QUELT_BUILTIN_PROGRAMS "}\n"
                                 "}\n"
                                 "fallback off\n"
                                 "}\n";

const char kGUITextureGLSL[] = QUELT_GLSL_COMMON "#ifdef VERTEX\n"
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
                                                 "#ifdef FRAGMENT\n" QUELT_GLSL_FRAGMENT_PRELUDE
                                                 "uniform sampler2D _MainTex;\n"
                                                 "QUELT_VARYING_IN vec4 xlv_COLOR;\n"
                                                 "QUELT_VARYING_IN vec2 xlv_TEXCOORD0;\n"
                                                 "void main()\n"
                                                 "{\n"
                                                 "    QUELT_FRAG_COLOR = QUELT_SAMPLE_2D(_MainTex, xlv_TEXCOORD0) * xlv_COLOR;\n"
                                                 "}\n"
                                                 "#endif\n";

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

const char kBillboardColorGLSL[] = QUELT_GLSL_COMMON "#ifdef VERTEX\n"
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
                                                     "                + vec3(0.0, 1.0, 0.0) * ((outline.y * quelt_BillboardSize.y + quelt_BillboardSize.z) * scales.y);\n"
                                                     "    gl_Position = glstate_matrix_mvp * vec4(_glesVertex.xyz + offset, 1.0);\n"
                                                     "}\n"
                                                     "#endif\n"
                                                     "#ifdef FRAGMENT\n" QUELT_GLSL_FRAGMENT_PRELUDE
                                                     "void main()\n"
                                                     "{\n"
                                                     "    QUELT_FRAG_COLOR = vec4(1.0, 0.5, 0.0, 1.0);\n"
                                                     "}\n"
                                                     "#endif\n";

struct TeamMadeShader
{
    const char* fileName;
    const char* text;
    // The one GLSL program every pass of the shader runs.
    const char* glsl;
};
const TeamMadeShader kTeamMadeShaders[] = {
    {"Internal-ErrorShader.shader", kErrorShader, kErrorGLSL},
    {"Internal-Clear.shader", kClearShader, kClearGLSL},
    {"Internal-BlitCopy.shader", kBlitCopyShader, kBlitCopyGLSL},
    {kLitShaderFileName, kLitShader, kLitGLSL},
    // The clear quad's program: it passes the vertex colour through.
    {kVertexColorShaderFileName, kVertexColorShader, kClearGLSL},
    {"Camera-DepthNormalTexture.shader", kDepthNormalsShader, kDepthNormalsGLSL},
    {"Internal-PrePassCollectShadows.shader", kCollectShadowsShader, kCollectShadowsGLSL},
    {kCubeBlendShaderFileName, kCubeBlendShader, kCubeBlendGLSL},
    {kCubeCopyShaderFileName, kCubeCopyShader, kCubeCopyGLSL},
    {kCubeBlurShaderFileName, kCubeBlurShader, kCubeBlurGLSL},
    {kSpritesDefaultShaderFileName, kSpritesDefaultShader, kSpritesDefaultGLSL},
    {kHaloShaderFileName, kHaloShader, kHaloGLSL},
    {kFlareShaderFileName, kFlareShader, kFlareGLSL},
    {kProjectorShaderFileName, kProjectorShader, kProjectorGLSL},
    {kInvertShaderFileName, kInvertShader, kInvertGLSL},
    {"Internal-GUITexture.shader", kGUITextureShader, kGUITextureGLSL},
    {kBillboardColorShaderFileName, kBillboardColorShader, kBillboardColorGLSL},
};

const TeamMadeShader* FindTeamMadeShader(const char* fileName)
{
    for (const TeamMadeShader& shader : kTeamMadeShaders)
        if (std::strcmp(shader.fileName, fileName) == 0)
            return &shader;
    return nullptr;
}

void AppendU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}
} // namespace

const char* TeamMadeShaderText(const char* fileName)
{
    const TeamMadeShader* shader = FindTeamMadeShader(fileName);
    return shader != nullptr ? shader->text : nullptr;
}

const GLSLVersionLine kGLSLVersions[kGLSLVersionCount] = {
    {kShaderGpuProgramGLCore32, "#version 150\n"},
    {kShaderGpuProgramGLES, "#version 100\n"},
    {kShaderGpuProgramGLES3, "#version 300 es\n"},
};

std::vector<TeamMadeGLSLProgram> TeamMadeGLSLPrograms()
{
    std::vector<TeamMadeGLSLProgram> programs;
    for (const TeamMadeShader& shader : kTeamMadeShaders)
        programs.push_back({shader.fileName, shader.glsl});
    return programs;
}

std::vector<uint8_t> WriteGLSLSubProgramRecord(int programType, const std::string& code)
{
    std::vector<uint8_t> record;
    AppendU32(record, kSubProgramRecordMagic);
    AppendU32(record, uint32_t(programType));
    for (int i = 0; i < 3; ++i)
        AppendU32(record, 0);
    AppendU32(record, 0); // keywords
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

std::vector<std::vector<uint8_t>> TeamMadeShaderRecords(const char* fileName)
{
    std::vector<std::vector<uint8_t>> records;
    const TeamMadeShader* shader = FindTeamMadeShader(fileName);
    if (shader == nullptr)
        return records;
    for (const GLSLVersionLine& version : kGLSLVersions)
        records.push_back(WriteGLSLSubProgramRecord(version.programType, std::string(version.line) + shader->glsl));
    return records;
}

Shader* CreateTeamMadeShaderAsset(GameBuilder& builder, const char* fileName)
{
    const TeamMadeShader* shader = FindTeamMadeShader(fileName);
    if (shader == nullptr)
        return nullptr;
    return &CreateShaderAsset(builder, shader->text, TeamMadeShaderRecords(fileName));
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
        const int packedSize = LZ4_compress_default(reinterpret_cast<const char*>(blob.data()),
                                                    reinterpret_cast<char*>(packed.data()), int(blob.size()),
                                                    int(packed.size()));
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

// The team-made built-in shaders: their texts, their GLSL programs with the
// keyword sets each is compiled for, and the table of them by file.

#include "Tools/GameBuilder/TeamMadeShaderTables.h"

#include <iterator>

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
    "  _SpecColor (\"Specular\", Color) = (0,0,0,0)\n"
    "  _Glossiness (\"Smoothness\", Range(0,1)) = 0\n"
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

const char kErrorGLSL[] = QUELT_GLSL_COMMON R"(#ifdef VERTEX
QUELT_ATTRIBUTE vec4 _glesVertex;
uniform mat4 glstate_matrix_mvp;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
}
#endif
#ifdef FRAGMENT
)" QUELT_GLSL_FRAGMENT_PRELUDE R"(void main()
{
    QUELT_FRAG_COLOR = vec4(1.0, 0.0, 1.0, 1.0);
}
#endif
)";

// The clear quad carries its colour in its vertices.
const char kClearGLSL[] = QUELT_GLSL_COMMON R"(#ifdef VERTEX
QUELT_ATTRIBUTE vec4 _glesVertex;
QUELT_ATTRIBUTE vec4 _glesColor;
uniform mat4 glstate_matrix_mvp;
QUELT_VARYING_OUT vec4 xlv_COLOR;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    xlv_COLOR = _glesColor;
}
#endif
#ifdef FRAGMENT
)" QUELT_GLSL_FRAGMENT_PRELUDE R"(QUELT_VARYING_IN vec4 xlv_COLOR;
void main()
{
    QUELT_FRAG_COLOR = xlv_COLOR;
}
#endif
)";

const char kBlitCopyGLSL[] = QUELT_GLSL_COMMON R"(#ifdef VERTEX
QUELT_ATTRIBUTE vec4 _glesVertex;
QUELT_ATTRIBUTE vec4 _glesMultiTexCoord0;
uniform mat4 glstate_matrix_mvp;
QUELT_VARYING_OUT vec2 xlv_TEXCOORD0;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    xlv_TEXCOORD0 = _glesMultiTexCoord0.xy;
}
#endif
#ifdef FRAGMENT
)" QUELT_GLSL_FRAGMENT_PRELUDE R"(uniform sampler2D _MainTex;
QUELT_VARYING_IN vec2 xlv_TEXCOORD0;
void main()
{
    QUELT_FRAG_COLOR = QUELT_SAMPLE_2D(_MainTex, xlv_TEXCOORD0);
}
#endif
)";

const char kInvertGLSL[] = QUELT_GLSL_COMMON R"(#ifdef VERTEX
QUELT_ATTRIBUTE vec4 _glesVertex;
QUELT_ATTRIBUTE vec4 _glesMultiTexCoord0;
uniform mat4 glstate_matrix_mvp;
QUELT_VARYING_OUT vec2 xlv_TEXCOORD0;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    xlv_TEXCOORD0 = _glesMultiTexCoord0.xy;
}
#endif
#ifdef FRAGMENT
)" QUELT_GLSL_FRAGMENT_PRELUDE R"(uniform sampler2D _MainTex;
QUELT_VARYING_IN vec2 xlv_TEXCOORD0;
void main()
{
    vec4 c = QUELT_SAMPLE_2D(_MainTex, xlv_TEXCOORD0);
    QUELT_FRAG_COLOR = vec4(1.0 - c.rgb, c.a);
}
#endif
)";

// The upper half of the target keeps what it has: those fragments go.
const char kTintLowerHalfGLSL[] = QUELT_GLSL_COMMON R"(#ifdef VERTEX
QUELT_ATTRIBUTE vec4 _glesVertex;
QUELT_ATTRIBUTE vec4 _glesMultiTexCoord0;
uniform mat4 glstate_matrix_mvp;
QUELT_VARYING_OUT vec2 xlv_TEXCOORD0;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    xlv_TEXCOORD0 = _glesMultiTexCoord0.xy;
}
#endif
#ifdef FRAGMENT
)" QUELT_GLSL_FRAGMENT_PRELUDE R"(uniform sampler2D _MainTex;
uniform vec4 _Tint;
QUELT_VARYING_IN vec2 xlv_TEXCOORD0;
void main()
{
    if (xlv_TEXCOORD0.y >= 0.5)
        discard;
    QUELT_FRAG_COLOR = QUELT_SAMPLE_2D(_MainTex, xlv_TEXCOORD0) * _Tint;
}
#endif
)";

const char kColorGLSL[] = QUELT_GLSL_COMMON R"(#ifdef VERTEX
QUELT_ATTRIBUTE vec4 _glesVertex;
uniform mat4 glstate_matrix_mvp;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
}
#endif
#ifdef FRAGMENT
)" QUELT_GLSL_FRAGMENT_PRELUDE R"(uniform vec4 _Color;
void main()
{
    QUELT_FRAG_COLOR = _Color;
}
#endif
)";

#define QUELT_GLSL_LIT_FRAGMENT_INPUTS                                                                                 \
    "uniform sampler2D _MainTex;\n"                                                                                    \
    "uniform vec4 _Color;\n"                                                                                           \
    "uniform vec4 _WorldSpaceLightPos0;\n"                                                                             \
    "uniform vec4 _LightColor0;\n"                                                                                     \
    "QUELT_VARYING_IN vec2 xlv_TEXCOORD0;\n"                                                                           \
    "QUELT_VARYING_IN vec3 xlv_TEXCOORD1;\n"                                                                           \
    "QUELT_VARYING_IN vec3 xlv_TEXCOORD2;\n"

// The render settings' fog over a lit pass's colour, by the distance from
// the camera ("_WorldSpaceCameraPos") to the world position: linear
// ("FOG_LINEAR") as d * z + w of "quelt_FogParams", exponential
// ("FOG_EXP") as 2^-(d * y), exponential squared ("FOG_EXP2") as
// 2^-((d * x)^2), each clamped to 0..1, the share of the pass's own colour
// against "quelt_FogColor" (black for the add passes, which add light).
#define QUELT_GLSL_LIT_FOG                                                                                             \
    "#if defined(FOG_LINEAR) || defined(FOG_EXP) || defined(FOG_EXP2)\n"                                               \
    "uniform vec4 quelt_FogColor;\n"                                                                                   \
    "uniform vec4 quelt_FogParams;\n"                                                                                  \
    "uniform vec4 _WorldSpaceCameraPos;\n"                                                                             \
    "float QueltFog(vec3 world)\n"                                                                                     \
    "{\n"                                                                                                              \
    "    float d = length(world - _WorldSpaceCameraPos.xyz);\n"                                                        \
    "#if defined(FOG_LINEAR)\n"                                                                                        \
    "    float f = d * quelt_FogParams.z + quelt_FogParams.w;\n"                                                       \
    "#elif defined(FOG_EXP)\n"                                                                                         \
    "    float f = exp2(-(d * quelt_FogParams.y));\n"                                                                  \
    "#else\n"                                                                                                          \
    "    float t = d * quelt_FogParams.x;\n"                                                                           \
    "    float f = exp2(-(t * t));\n"                                                                                  \
    "#endif\n"                                                                                                         \
    "    return clamp(f, 0.0, 1.0);\n"                                                                                 \
    "}\n"                                                                                                              \
    "#define QUELT_FOGGED(c, world) mix(quelt_FogColor.rgb, c, QueltFog(world))\n"                                     \
    "#define QUELT_FOGGED_ADDED(c, world) ((c) * QueltFog(world))\n"                                                   \
    "#else\n"                                                                                                          \
    "#define QUELT_FOGGED(c, world) (c)\n"                                                                             \
    "#define QUELT_FOGGED_ADDED(c, world) (c)\n"                                                                       \
    "#endif\n"

// A reflection probe's cube at a world position along the view ray
// reflected about the normal: with the box projection flag ("w" of
// "quelt_SpecCube0_ProbePosition") the ray is taken from where it leaves
// the probe's box ("quelt_SpecCube0_BoxMin", "quelt_SpecCube0_BoxMax"),
// seen from the probe's position, so a box-projected probe shows near
// things where they stand; without it, from the probe's centre as if
// everything were far away. The texel is decoded by the cube's HDR values
// (x times alpha, moved towards 1 by 1 - w, to the power y). Needs the
// camera position declared.
#define QUELT_GLSL_PROBE_SAMPLE                                                                                        \
    "#if __VERSION__ >= 130\n"                                                                                         \
    "#define QUELT_SAMPLE_CUBE texture\n"                                                                              \
    "#else\n"                                                                                                          \
    "#define QUELT_SAMPLE_CUBE textureCube\n"                                                                          \
    "#endif\n"                                                                                                         \
    "vec3 QueltBoxProjected(vec3 ray, vec3 world, vec4 probe, vec3 boxMin, vec3 boxMax)\n"                             \
    "{\n"                                                                                                              \
    "    if (probe.w <= 0.0)\n"                                                                                        \
    "        return ray;\n"                                                                                            \
    "    vec3 dir = normalize(ray);\n"                                                                                 \
    "    vec3 toMax = (boxMax - world) / dir;\n"                                                                       \
    "    vec3 toMin = (boxMin - world) / dir;\n"                                                                       \
    "    vec3 far = vec3(dir.x > 0.0 ? toMax.x : toMin.x, dir.y > 0.0 ? toMax.y : toMin.y,\n"                          \
    "                    dir.z > 0.0 ? toMax.z : toMin.z);\n"                                                          \
    "    float t = min(min(far.x, far.y), far.z);\n"                                                                   \
    "    return world + dir * t - probe.xyz;\n"                                                                        \
    "}\n"                                                                                                              \
    "vec3 QueltDecodeHDR(vec4 texel, vec4 decode)\n"                                                                   \
    "{\n"                                                                                                              \
    "    float alpha = decode.w * (texel.a - 1.0) + 1.0;\n"                                                            \
    "    return texel.rgb * (decode.x * pow(max(alpha, 0.0), decode.y));\n"                                            \
    "}\n"

// The forward base pass's reflection: the object's probe (slot 0) blended
// with slot 1 by slot 0's weight ("w" of "quelt_SpecCube0_BoxMin"; with no
// probe both slots hold the default reflection, the skybox's or the custom
// cube), times the material's reflectance: its specular colour
// "_SpecColor", at least its smoothness "_Glossiness" in grey. Both are
// black by default, so a material that sets neither reflects nothing.
#define QUELT_GLSL_LIT_REFLECTION                                                                                      \
    "#if !(defined(FOG_LINEAR) || defined(FOG_EXP) || defined(FOG_EXP2))\n"                                            \
    "uniform vec4 _WorldSpaceCameraPos;\n"                                                                             \
    "#endif\n"                                                                                                         \
    "uniform samplerCube quelt_SpecCube0;\n"                                                                           \
    "uniform samplerCube quelt_SpecCube1;\n"                                                                           \
    "uniform vec4 quelt_SpecCube0_HDR;\n"                                                                              \
    "uniform vec4 quelt_SpecCube0_BoxMin;\n"                                                                           \
    "uniform vec4 quelt_SpecCube0_BoxMax;\n"                                                                           \
    "uniform vec4 quelt_SpecCube0_ProbePosition;\n"                                                                    \
    "uniform vec4 quelt_SpecCube1_HDR;\n"                                                                              \
    "uniform vec4 quelt_SpecCube1_BoxMin;\n"                                                                           \
    "uniform vec4 quelt_SpecCube1_BoxMax;\n"                                                                           \
    "uniform vec4 quelt_SpecCube1_ProbePosition;\n"                                                                    \
    "uniform vec4 _SpecColor;\n"                                                                                       \
    "uniform float _Glossiness;\n" QUELT_GLSL_PROBE_SAMPLE "vec3 QueltReflection(vec3 world, vec3 normal)\n"           \
    "{\n"                                                                                                              \
    "    vec3 reflectance = max(_SpecColor.rgb, vec3(_Glossiness));\n"                                                 \
    "    if (max(max(reflectance.r, reflectance.g), reflectance.b) <= 0.0)\n"                                          \
    "        return vec3(0.0);\n"                                                                                      \
    "    vec3 ray = reflect(world - _WorldSpaceCameraPos.xyz, normal);\n"                                              \
    "    vec3 ray0 = QueltBoxProjected(ray, world, quelt_SpecCube0_ProbePosition, quelt_SpecCube0_BoxMin.xyz,\n"       \
    "                                  quelt_SpecCube0_BoxMax.xyz);\n"                                                 \
    "    vec3 ray1 = QueltBoxProjected(ray, world, quelt_SpecCube1_ProbePosition, quelt_SpecCube1_BoxMin.xyz,\n"       \
    "                                  quelt_SpecCube1_BoxMax.xyz);\n"                                                 \
    "    vec3 probe0 = QueltDecodeHDR(QUELT_SAMPLE_CUBE(quelt_SpecCube0, ray0), quelt_SpecCube0_HDR);\n"               \
    "    vec3 probe1 = QueltDecodeHDR(QUELT_SAMPLE_CUBE(quelt_SpecCube1, ray1), quelt_SpecCube1_HDR);\n"               \
    "    return mix(probe1, probe0, clamp(quelt_SpecCube0_BoxMin.w, 0.0, 1.0)) * reflectance;\n"                       \
    "}\n"

} // namespace

// The forward base pass: the main directional light (its direction in
// "_WorldSpaceLightPos0") with its shadow, the ambient colour and the
// indirect light (light probes or the ambient probe, the realtime GI
// lightmap), over the albedo texture tinted by "_Color".
const char kLitGLSL[] =
    QUELT_GLSL_LIT_VERTEX "#ifdef FRAGMENT\n" QUELT_GLSL_FRAGMENT_PRELUDE QUELT_GLSL_LIT_FRAGMENT_INPUTS
        QUELT_GLSL_LIT_SHADOW QUELT_GLSL_LIT_INDIRECT QUELT_GLSL_LIT_FOG QUELT_GLSL_LIT_REFLECTION
                          R"(uniform vec4 glstate_lightmodel_ambient;
void main()
{
    vec4 albedo = QUELT_SAMPLE_2D(_MainTex, xlv_TEXCOORD0) * _Color;
    vec3 normal = normalize(xlv_TEXCOORD2);
    float diffuse = max(dot(normal, normalize(_WorldSpaceLightPos0.xyz)), 0.0);
    vec3 light = glstate_lightmodel_ambient.rgb + QueltIndirect(normal) +
                 _LightColor0.rgb * (diffuse * QueltShadow(xlv_TEXCOORD1));
    vec3 lit = albedo.rgb * light + QueltReflection(xlv_TEXCOORD1, normal);
    QUELT_FRAG_COLOR = vec4(QUELT_FOGGED(lit, xlv_TEXCOORD1), albedo.a);
}
#endif
)";

// The forward add pass: one more light, added. A local light ("w" of
// "_WorldSpaceLightPos0" is 1) falls off as 1 / (1 + 25 d^2 / range^2) and
// ends at its range ("_LightMatrix0" scales its space by 1 / range); a spot
// light is shaped by its cookie ("_LightTexture0", the default soft disc
// when it has none of its own): the alpha where "_LightMatrix0" projects
// the position (its cone's edge onto radius 0.5 about the centre), nothing
// behind the light.
const char kLitAddGLSL[] =
    QUELT_GLSL_LIT_VERTEX "#ifdef FRAGMENT\n" QUELT_GLSL_FRAGMENT_PRELUDE QUELT_GLSL_LIT_FRAGMENT_INPUTS
        QUELT_GLSL_LIT_SHADOW QUELT_GLSL_LIT_FOG
                          R"(uniform mat4 _LightMatrix0;
#ifdef SPOT
uniform sampler2D _LightTexture0;
#endif
void main()
{
    vec4 albedo = QUELT_SAMPLE_2D(_MainTex, xlv_TEXCOORD0) * _Color;
    vec3 normal = normalize(xlv_TEXCOORD2);
    vec3 world = xlv_TEXCOORD1;
    vec3 toLight = _WorldSpaceLightPos0.xyz - world * _WorldSpaceLightPos0.w;
    float atten = 1.0;
    if (_WorldSpaceLightPos0.w != 0.0)
    {
        vec4 l = _LightMatrix0 * vec4(world, 1.0);
        float q = dot(l.xyz, l.xyz);
        atten = q < 1.0 ? 1.0 / (1.0 + 25.0 * q) : 0.0;
#ifdef SPOT
        // Sampled outside the branch below: the cookie's mip level needs
        // the neighbours' coordinates.
        float cookie = QUELT_SAMPLE_2D(_LightTexture0, l.xy / l.w + 0.5).a;
        atten *= l.w > 0.0 ? cookie : 0.0;
#endif
    }
    float diffuse = max(dot(normal, normalize(toLight)), 0.0);
    QUELT_FRAG_COLOR =
        vec4(QUELT_FOGGED_ADDED(albedo.rgb * _LightColor0.rgb * (diffuse * atten * QueltShadow(world)), world), 0.0);
}
#endif
)";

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
const char kLitCasterGLSL[] = QUELT_GLSL_COMMON R"(#ifdef VERTEX
QUELT_ATTRIBUTE vec4 _glesVertex;
QUELT_ATTRIBUTE vec3 _glesNormal;
uniform mat4 glstate_matrix_mvp;
uniform mat4 _Object2World;
uniform mat4 _World2Object;
uniform vec4 _WorldSpaceLightPos0;
uniform vec4 quelt_LightShadowBias;
#ifdef SHADOWS_CUBE
QUELT_VARYING_OUT vec3 xlv_TEXCOORD0;
QUELT_VARYING_OUT float xlv_TEXCOORD1;
#endif
void main()
{
    vec4 world = _Object2World * _glesVertex;
#ifdef SHADOWS_CUBE
    xlv_TEXCOORD0 = world.xyz;
    xlv_TEXCOORD1 = quelt_LightShadowBias.x;
    gl_Position = glstate_matrix_mvp * _glesVertex;
#else
    vec3 normal = normalize((_Object2World * vec4(_glesNormal, 0.0)).xyz);
    if (quelt_LightShadowBias.y != 0.0)
    {
        float nl = dot(normal, normalize(_WorldSpaceLightPos0.xyz));
        world.xyz -= normal * (quelt_LightShadowBias.z * sqrt(max(1.0 - nl * nl, 0.0)));
    }
    else if (quelt_LightShadowBias.x != 0.0)
        world.xyz += normalize(world.xyz - _WorldSpaceLightPos0.xyz) * quelt_LightShadowBias.x;
    vec4 clip = glstate_matrix_mvp * _glesVertex;
    if (quelt_LightShadowBias.x != 0.0 || quelt_LightShadowBias.y != 0.0)
        clip = glstate_matrix_mvp * (_World2Object * world);
    if (quelt_LightShadowBias.y != 0.0)
        clip.z = max(clip.z + quelt_LightShadowBias.x, -clip.w);
    gl_Position = clip;
#endif
}
#endif
#ifdef FRAGMENT
)" QUELT_GLSL_FRAGMENT_PRELUDE R"(#ifdef SHADOWS_CUBE
uniform vec4 _LightPositionRange;
QUELT_VARYING_IN vec3 xlv_TEXCOORD0;
QUELT_VARYING_IN float xlv_TEXCOORD1;
#endif
void main()
{
#ifdef SHADOWS_CUBE
    float d = (length(xlv_TEXCOORD0 - _LightPositionRange.xyz) + xlv_TEXCOORD1) *
              _LightPositionRange.w;
    QUELT_FRAG_COLOR = vec4(d);
#else
    QUELT_FRAG_COLOR = vec4(0.0);
#endif
}
#endif
)";

namespace
{

// The keyword sets of each lit program, each a space-separated list: what
// the forward loop sets for a main directional light and for an added
// light, with and without native or soft shadows (a point light's cube map
// takes one tap), each without fog and with each of the render settings'
// fog modes. The first of each has no keywords: without shadows the loop
// asks for "SHADOWS_OFF".
#define QUELT_WITH_FOG(set) set, set " FOG_LINEAR", set " FOG_EXP", set " FOG_EXP2"
const char* const kLitBaseKeywords[] = {
    QUELT_WITH_FOG(""),
    QUELT_WITH_FOG("SHADOWS_SCREEN SHADOWS_NATIVE"),
    QUELT_WITH_FOG("SHADOWS_SCREEN SHADOWS_NATIVE SHADOWS_SOFT"),
    QUELT_WITH_FOG("SHADOWS_SCREEN"),
    // A renderer with a realtime GI lightmap.
    QUELT_WITH_FOG("DYNAMICLIGHTMAP_ON"),
    QUELT_WITH_FOG("SHADOWS_SCREEN SHADOWS_NATIVE DYNAMICLIGHTMAP_ON"),
    QUELT_WITH_FOG("SHADOWS_SCREEN SHADOWS_NATIVE SHADOWS_SOFT DYNAMICLIGHTMAP_ON"),
    QUELT_WITH_FOG("SHADOWS_SCREEN DYNAMICLIGHTMAP_ON"),
};
const char* const kLitAddKeywords[] = {
    QUELT_WITH_FOG(""),
    QUELT_WITH_FOG("SPOT"),
    QUELT_WITH_FOG("SPOT SHADOWS_DEPTH SHADOWS_NATIVE"),
    QUELT_WITH_FOG("SPOT SHADOWS_DEPTH SHADOWS_NATIVE SHADOWS_SOFT"),
    QUELT_WITH_FOG("SPOT SHADOWS_DEPTH"),
    QUELT_WITH_FOG("SPOT SHADOWS_DEPTH SHADOWS_SOFT"),
    QUELT_WITH_FOG("DIRECTIONAL SHADOWS_SCREEN SHADOWS_NATIVE"),
    QUELT_WITH_FOG("DIRECTIONAL SHADOWS_SCREEN"),
    QUELT_WITH_FOG("POINT SHADOWS_CUBE"),
};
#undef QUELT_WITH_FOG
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

const char kDepthNormalsGLSL[] = QUELT_GLSL_COMMON R"(#ifdef VERTEX
QUELT_ATTRIBUTE vec4 _glesVertex;
QUELT_ATTRIBUTE vec3 _glesNormal;
uniform mat4 glstate_matrix_mvp;
uniform mat4 glstate_matrix_modelview0;
uniform mat4 glstate_matrix_invtrans_modelview0;
uniform vec4 _ProjectionParams;
QUELT_VARYING_OUT vec4 xlv_TEXCOORD0;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    xlv_TEXCOORD0.xyz = normalize(mat3(glstate_matrix_invtrans_modelview0) * _glesNormal);
    xlv_TEXCOORD0.w = -(glstate_matrix_modelview0 * _glesVertex).z * _ProjectionParams.w;
}
#endif
#ifdef FRAGMENT
)" QUELT_GLSL_FRAGMENT_PRELUDE R"(QUELT_VARYING_IN vec4 xlv_TEXCOORD0;
void main()
{
    vec3 n = normalize(xlv_TEXCOORD0.xyz);
    vec2 normal = n.xy / (n.z + 1.0) / 1.7777 * 0.5 + 0.5;
    vec2 depth = fract(vec2(1.0, 255.0) * clamp(xlv_TEXCOORD0.w, 0.0, 0.999));
    depth.x -= depth.y / 255.0;
    QUELT_FRAG_COLOR = vec4(normal, depth);
}
#endif
)";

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

const char kCombineDepthNormalsGLSL[] = QUELT_GLSL_COMMON R"(#ifdef VERTEX
QUELT_ATTRIBUTE vec4 _glesVertex;
QUELT_ATTRIBUTE vec4 _glesMultiTexCoord0;
uniform mat4 glstate_matrix_mvp;
QUELT_VARYING_OUT vec2 xlv_TEXCOORD0;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    xlv_TEXCOORD0 = _glesMultiTexCoord0.xy;
}
#endif
#ifdef FRAGMENT
)" QUELT_GLSL_FRAGMENT_PRELUDE R"(uniform sampler2D _CameraDepthTexture;
uniform sampler2D _CameraNormalsTexture;
uniform vec4 _ZBufferParams;
uniform mat4 _WorldToCamera;
QUELT_VARYING_IN vec2 xlv_TEXCOORD0;
void main()
{
    float z = QUELT_SAMPLE_2D(_CameraDepthTexture, xlv_TEXCOORD0).r;
    if (z >= 1.0)
        discard;
    float linear01 = 1.0 / (_ZBufferParams.x * z + _ZBufferParams.y);
    vec3 world = QUELT_SAMPLE_2D(_CameraNormalsTexture, xlv_TEXCOORD0).xyz * 2.0 - 1.0;
    vec3 n = normalize(mat3(_WorldToCamera) * world);
    n.z = -n.z;
    vec2 normal = n.xy / (n.z + 1.0) / 1.7777 * 0.5 + 0.5;
    vec2 depth = fract(vec2(1.0, 255.0) * clamp(linear01, 0.0, 0.999));
    depth.x -= depth.y / 255.0;
    QUELT_FRAG_COLOR = vec4(normal, depth);
}
#endif
)";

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

const char kCubeBlendGLSL[] = QUELT_GLSL_CUBE_VERTEX QUELT_GLSL_CUBE_FRAGMENT_PRELUDE R"(uniform samplerCube _TexA;
uniform samplerCube _TexB;
uniform float _value;
void main()
{
    vec4 a = QUELT_SAMPLE_CUBE_LOD(_TexA, xlv_TEXCOORD0, _Level);
    vec4 b = QUELT_SAMPLE_CUBE_LOD(_TexB, xlv_TEXCOORD0, _Level);
    QUELT_FRAG_COLOR = mix(b, a, _value);
}
#endif
)";

const char kCubeCopyGLSL[] = QUELT_GLSL_CUBE_VERTEX QUELT_GLSL_CUBE_FRAGMENT_PRELUDE R"(uniform samplerCube _MainTex;
void main()
{
    QUELT_FRAG_COLOR = QUELT_SAMPLE_CUBE_LOD(_MainTex, xlv_TEXCOORD0, _Level);
}
#endif
)";

// A 5 x 5 tent over the face plane around the direction, "_Radius" texels of
// "_Texel" apart (scaled by "_Scale"), from the level above.
const char kCubeBlurGLSL[] = QUELT_GLSL_CUBE_VERTEX QUELT_GLSL_CUBE_FRAGMENT_PRELUDE R"(uniform samplerCube _MainTex;
uniform float _Texel;
uniform float _Scale;
uniform float _Radius;
void main()
{
    vec3 d = normalize(xlv_TEXCOORD0);
    vec3 a = abs(d);
    vec3 side = a.x > a.z ? vec3(0.0, 0.0, 1.0) : vec3(1.0, 0.0, 0.0);
    vec3 u = normalize(cross(side, d));
    vec3 v = cross(d, u);
    float spacing = _Texel * _Scale * _Radius * 0.5;
    vec4 sum = vec4(0.0);
    float weights = 0.0;
    for (int i = -2; i <= 2; ++i)
    {
        for (int j = -2; j <= 2; ++j)
        {
            float w = (3.0 - abs(float(i))) * (3.0 - abs(float(j)));
            vec3 s = d + (float(i) * u + float(j) * v) * spacing;
            sum += QUELT_SAMPLE_CUBE_LOD(_MainTex, s, _Level) * w;
            weights += w;
        }
    }
    QUELT_FRAG_COLOR = sum / weights;
}
#endif
)";

} // namespace

// Lit (1) where the map's depth reaches past the pixel, else the shadow's
// strength (1 - "_LightShadowData".x); faded out towards the shadow distance.
const char kCollectShadowsGLSL[] = QUELT_GLSL_COMMON R"(#ifdef VERTEX
QUELT_ATTRIBUTE vec4 _glesVertex;
QUELT_ATTRIBUTE vec3 _glesNormal;
QUELT_ATTRIBUTE vec4 _glesMultiTexCoord0;
uniform mat4 glstate_matrix_mvp;
QUELT_VARYING_OUT vec2 xlv_TEXCOORD0;
QUELT_VARYING_OUT vec3 xlv_TEXCOORD1;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    xlv_TEXCOORD0 = _glesMultiTexCoord0.xy;
    xlv_TEXCOORD1 = _glesNormal;
}
#endif
#ifdef FRAGMENT
)" QUELT_GLSL_FRAGMENT_PRELUDE R"(uniform sampler2D _CameraDepthTexture;
#if defined(SHADOWS_NATIVE) && __VERSION__ >= 130
#ifdef GL_ES
precision highp sampler2DShadow;
#endif
uniform sampler2DShadow _ShadowMapTexture;
#define QUELT_SHADOW_LIT(c) texture(_ShadowMapTexture, (c).xyz)
#else
uniform sampler2D _ShadowMapTexture;
#define QUELT_SHADOW_LIT(c) (QUELT_SAMPLE_2D(_ShadowMapTexture, (c).xy).r < (c).z ? 0.0 : 1.0)
#endif
uniform vec4 _ZBufferParams;
uniform mat4 _CameraToWorld;
uniform mat4 _World2Shadow;
uniform vec4 _LightShadowData;
#ifndef SHADOWS_SINGLE_CASCADE
uniform mat4 _World2Shadow1;
uniform mat4 _World2Shadow2;
uniform mat4 _World2Shadow3;
#ifdef SHADOWS_SPLIT_SPHERES
uniform vec4 quelt_ShadowSplitSpheres0;
uniform vec4 quelt_ShadowSplitSpheres1;
uniform vec4 quelt_ShadowSplitSpheres2;
uniform vec4 quelt_ShadowSplitSpheres3;
uniform vec4 quelt_ShadowSplitSqRadii;
#else
uniform vec4 _LightSplitsNear;
uniform vec4 _LightSplitsFar;
#endif
#endif
QUELT_VARYING_IN vec2 xlv_TEXCOORD0;
QUELT_VARYING_IN vec3 xlv_TEXCOORD1;
void main()
{
    float depth = QUELT_SAMPLE_2D(_CameraDepthTexture, xlv_TEXCOORD0).r;
    float linear01 = 1.0 / (_ZBufferParams.x * depth + _ZBufferParams.y);
    vec3 view = xlv_TEXCOORD1 * linear01;
    vec4 world = _CameraToWorld * vec4(view, 1.0);
#ifdef SHADOWS_SINGLE_CASCADE
    vec4 coord = _World2Shadow * world;
#else
#ifdef SHADOWS_SPLIT_SPHERES
    vec3 p = world.xyz;
    vec4 d = vec4(dot(p - quelt_ShadowSplitSpheres0.xyz, p - quelt_ShadowSplitSpheres0.xyz),
                  dot(p - quelt_ShadowSplitSpheres1.xyz, p - quelt_ShadowSplitSpheres1.xyz),
                  dot(p - quelt_ShadowSplitSpheres2.xyz, p - quelt_ShadowSplitSpheres2.xyz),
                  dot(p - quelt_ShadowSplitSpheres3.xyz, p - quelt_ShadowSplitSpheres3.xyz));
    vec4 weights = vec4(lessThan(d, quelt_ShadowSplitSqRadii));
    weights.yzw = clamp(weights.yzw - weights.xyz, 0.0, 1.0);
#else
    vec4 weights = vec4(greaterThanEqual(view.zzzz, _LightSplitsNear)) *
                   vec4(lessThan(view.zzzz, _LightSplitsFar));
#endif
    vec4 coord = (_World2Shadow * world) * weights.x + (_World2Shadow1 * world) * weights.y +
                 (_World2Shadow2 * world) * weights.z + (_World2Shadow3 * world) * weights.w;
#endif
    float lit = mix(_LightShadowData.x, 1.0, QUELT_SHADOW_LIT(coord));
    float fade = clamp(view.z * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
    QUELT_FRAG_COLOR = vec4(min(lit + fade, 1.0));
}
#endif
)";

namespace
{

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

const char kSpritesDefaultGLSL[] = QUELT_GLSL_COMMON R"(#ifdef VERTEX
QUELT_ATTRIBUTE vec4 _glesVertex;
QUELT_ATTRIBUTE vec4 _glesColor;
QUELT_ATTRIBUTE vec4 _glesMultiTexCoord0;
uniform mat4 glstate_matrix_mvp;
uniform vec4 _Color;
QUELT_VARYING_OUT vec4 xlv_COLOR;
QUELT_VARYING_OUT vec2 xlv_TEXCOORD0;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    xlv_COLOR = _glesColor * _Color;
    xlv_TEXCOORD0 = _glesMultiTexCoord0.xy;
}
#endif
#ifdef FRAGMENT
)" QUELT_GLSL_FRAGMENT_PRELUDE R"(uniform sampler2D _MainTex;
QUELT_VARYING_IN vec4 xlv_COLOR;
QUELT_VARYING_IN vec2 xlv_TEXCOORD0;
void main()
{
    QUELT_FRAG_COLOR = QUELT_SAMPLE_2D(_MainTex, xlv_TEXCOORD0) * xlv_COLOR;
}
#endif
)";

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

const char kUIDefaultGLSL[] = QUELT_GLSL_COMMON R"(#ifdef VERTEX
QUELT_ATTRIBUTE vec4 _glesVertex;
QUELT_ATTRIBUTE vec4 _glesColor;
QUELT_ATTRIBUTE vec4 _glesMultiTexCoord0;
uniform mat4 glstate_matrix_mvp;
uniform vec4 _Color;
QUELT_VARYING_OUT vec4 xlv_COLOR;
QUELT_VARYING_OUT vec2 xlv_TEXCOORD0;
QUELT_VARYING_OUT vec4 xlv_POSITION;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    xlv_COLOR = _glesColor * _Color;
    xlv_TEXCOORD0 = _glesMultiTexCoord0.xy;
    xlv_POSITION = _glesVertex;
}
#endif
#ifdef FRAGMENT
)" QUELT_GLSL_FRAGMENT_PRELUDE R"(uniform sampler2D _MainTex;
uniform vec4 _TextureSampleAdd;
uniform vec4 _ClipRect;
QUELT_VARYING_IN vec4 xlv_COLOR;
QUELT_VARYING_IN vec2 xlv_TEXCOORD0;
QUELT_VARYING_IN vec4 xlv_POSITION;
void main()
{
    vec4 color = (QUELT_SAMPLE_2D(_MainTex, xlv_TEXCOORD0) + _TextureSampleAdd) * xlv_COLOR;
    vec2 inside = step(_ClipRect.xy, xlv_POSITION.xy) * step(xlv_POSITION.xy, _ClipRect.zw);
    color.a *= inside.x * inside.y;
    QUELT_FRAG_COLOR = color;
}
#endif
)";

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

const char kHaloGLSL[] = QUELT_GLSL_COMMON R"(#ifdef VERTEX
QUELT_ATTRIBUTE vec4 _glesVertex;
QUELT_ATTRIBUTE vec4 _glesColor;
QUELT_ATTRIBUTE vec4 _glesMultiTexCoord0;
uniform mat4 glstate_matrix_mvp;
QUELT_VARYING_OUT vec4 xlv_COLOR;
QUELT_VARYING_OUT vec2 xlv_TEXCOORD0;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    xlv_COLOR = _glesColor;
    xlv_TEXCOORD0 = _glesMultiTexCoord0.xy;
}
#endif
#ifdef FRAGMENT
)" QUELT_GLSL_FRAGMENT_PRELUDE R"(QUELT_VARYING_IN vec4 xlv_COLOR;
QUELT_VARYING_IN vec2 xlv_TEXCOORD0;
void main()
{
    float f = clamp(1.0 - 2.0 * length(xlv_TEXCOORD0 - vec2(0.5)), 0.0, 1.0);
    QUELT_FRAG_COLOR = xlv_COLOR * f;
}
#endif
)";

const char kFlareGLSL[] = QUELT_GLSL_COMMON R"(#ifdef VERTEX
QUELT_ATTRIBUTE vec4 _glesVertex;
QUELT_ATTRIBUTE vec4 _glesColor;
QUELT_ATTRIBUTE vec4 _glesMultiTexCoord0;
uniform mat4 glstate_matrix_mvp;
QUELT_VARYING_OUT vec4 xlv_COLOR;
QUELT_VARYING_OUT vec2 xlv_TEXCOORD0;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    xlv_COLOR = _glesColor;
    xlv_TEXCOORD0 = _glesMultiTexCoord0.xy;
}
#endif
#ifdef FRAGMENT
)" QUELT_GLSL_FRAGMENT_PRELUDE R"(uniform sampler2D _FlareTexture;
QUELT_VARYING_IN vec4 xlv_COLOR;
QUELT_VARYING_IN vec2 xlv_TEXCOORD0;
void main()
{
    QUELT_FRAG_COLOR = QUELT_SAMPLE_2D(_FlareTexture, xlv_TEXCOORD0) * xlv_COLOR;
}
#endif
)";

const char kProjectorGLSL[] = QUELT_GLSL_COMMON R"(#ifdef VERTEX
QUELT_ATTRIBUTE vec4 _glesVertex;
uniform mat4 glstate_matrix_mvp;
uniform mat4 _Projector;
uniform mat4 _ProjectorClip;
QUELT_VARYING_OUT vec4 xlv_TEXCOORD0;
QUELT_VARYING_OUT float xlv_TEXCOORD1;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    xlv_TEXCOORD0 = _Projector * _glesVertex;
    xlv_TEXCOORD1 = (_ProjectorClip * _glesVertex).x;
}
#endif
#ifdef FRAGMENT
)" QUELT_GLSL_FRAGMENT_PRELUDE R"(uniform sampler2D _ShadowTex;
QUELT_VARYING_IN vec4 xlv_TEXCOORD0;
QUELT_VARYING_IN float xlv_TEXCOORD1;
void main()
{
    vec2 uv = xlv_TEXCOORD0.xy / xlv_TEXCOORD0.w;
    bool inside = xlv_TEXCOORD0.w > 0.0 && all(greaterThanEqual(uv, vec2(0.0))) &&
                  all(lessThanEqual(uv, vec2(1.0))) && xlv_TEXCOORD1 >= 0.0 && xlv_TEXCOORD1 <= 1.0;
    QUELT_FRAG_COLOR = inside ? QUELT_SAMPLE_2D(_ShadowTex, uv) : vec4(1.0);
}
#endif
)";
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

const char kGUITextureGLSL[] = QUELT_GLSL_COMMON R"(#ifdef VERTEX
QUELT_ATTRIBUTE vec4 _glesVertex;
QUELT_ATTRIBUTE vec4 _glesColor;
QUELT_ATTRIBUTE vec4 _glesMultiTexCoord0;
uniform mat4 glstate_matrix_mvp;
QUELT_VARYING_OUT vec4 xlv_COLOR;
QUELT_VARYING_OUT vec2 xlv_TEXCOORD0;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    xlv_COLOR = _glesColor;
    xlv_TEXCOORD0 = _glesMultiTexCoord0.xy;
}
#endif
#ifdef FRAGMENT
)" QUELT_GLSL_FRAGMENT_PRELUDE R"(uniform sampler2D _MainTex;
QUELT_VARYING_IN vec4 xlv_COLOR;
QUELT_VARYING_IN vec2 xlv_TEXCOORD0;
void main()
{
    QUELT_FRAG_COLOR = QUELT_SAMPLE_2D(_MainTex, xlv_TEXCOORD0) * xlv_COLOR;
}
#endif
)";
// The immediate-mode GUI's textures and text, cut off where the GUI clip
// texture (16 x 16, transparent border) is transparent: the clip matrix maps
// a vertex's GUI position into that texture. Text meshes are laid out from
// their own origin and placed by the view matrix, so the GUI position is the
// model-view one.
#define QUELT_GUI_CLIP_VERTEX                                                                                          \
    "#ifdef VERTEX\n"                                                                                                  \
    "QUELT_ATTRIBUTE vec4 _glesVertex;\n"                                                                              \
    "QUELT_ATTRIBUTE vec4 _glesColor;\n"                                                                               \
    "QUELT_ATTRIBUTE vec4 _glesMultiTexCoord0;\n"                                                                      \
    "uniform mat4 glstate_matrix_mvp;\n"                                                                               \
    "uniform mat4 glstate_matrix_modelview0;\n"                                                                        \
    "uniform mat4 _GUIClipTextureMatrix;\n"                                                                            \
    "QUELT_VARYING_OUT vec4 xlv_COLOR;\n"                                                                              \
    "QUELT_VARYING_OUT vec2 xlv_TEXCOORD0;\n"                                                                          \
    "QUELT_VARYING_OUT vec2 xlv_TEXCOORD1;\n"                                                                          \
    "void main()\n"                                                                                                    \
    "{\n"                                                                                                              \
    "    gl_Position = glstate_matrix_mvp * _glesVertex;\n"                                                            \
    "    xlv_COLOR = _glesColor;\n"                                                                                    \
    "    xlv_TEXCOORD0 = _glesMultiTexCoord0.xy;\n"                                                                    \
    "    xlv_TEXCOORD1 = (_GUIClipTextureMatrix * (glstate_matrix_modelview0 * _glesVertex)).xy;\n"                    \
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
    "#ifdef FRAGMENT\n" QUELT_GLSL_FRAGMENT_PRELUDE R"(uniform sampler2D _MainTex;
uniform sampler2D _GUIClipTexture;
QUELT_VARYING_IN vec4 xlv_COLOR;
QUELT_VARYING_IN vec2 xlv_TEXCOORD0;
QUELT_VARYING_IN vec2 xlv_TEXCOORD1;
void main()
{
    vec4 c = QUELT_SAMPLE_2D(_MainTex, xlv_TEXCOORD0) * xlv_COLOR;
    c.a *= QUELT_SAMPLE_2D(_GUIClipTexture, xlv_TEXCOORD1).a;
    QUELT_FRAG_COLOR = c;
}
#endif
)";
const char kGUITextureClipTextShader[] = QUELT_GUI_SHADER("Internal-GUITextureClipText");
const char kGUITextureClipTextGLSL[] = QUELT_GLSL_COMMON QUELT_GUI_CLIP_VERTEX
    "#ifdef FRAGMENT\n" QUELT_GLSL_FRAGMENT_PRELUDE R"(uniform sampler2D _MainTex;
uniform sampler2D _GUIClipTexture;
QUELT_VARYING_IN vec4 xlv_COLOR;
QUELT_VARYING_IN vec2 xlv_TEXCOORD0;
QUELT_VARYING_IN vec2 xlv_TEXCOORD1;
void main()
{
    float coverage = QUELT_SAMPLE_2D(_MainTex, xlv_TEXCOORD0).a;
    float inside = QUELT_SAMPLE_2D(_GUIClipTexture, xlv_TEXCOORD1).a;
    QUELT_FRAG_COLOR = vec4(xlv_COLOR.rgb, xlv_COLOR.a * coverage * inside);
}
#endif
)";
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

const char kFontGLSL[] = QUELT_GLSL_COMMON R"(#ifdef VERTEX
QUELT_ATTRIBUTE vec4 _glesVertex;
QUELT_ATTRIBUTE vec4 _glesColor;
QUELT_ATTRIBUTE vec4 _glesMultiTexCoord0;
uniform mat4 glstate_matrix_mvp;
QUELT_VARYING_OUT vec4 xlv_COLOR;
QUELT_VARYING_OUT vec2 xlv_TEXCOORD0;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    xlv_COLOR = _glesColor;
    xlv_TEXCOORD0 = _glesMultiTexCoord0.xy;
}
#endif
#ifdef FRAGMENT
)" QUELT_GLSL_FRAGMENT_PRELUDE R"(uniform sampler2D _MainTex;
QUELT_VARYING_IN vec4 xlv_COLOR;
QUELT_VARYING_IN vec2 xlv_TEXCOORD0;
void main()
{
    float coverage = QUELT_SAMPLE_2D(_MainTex, xlv_TEXCOORD0).a;
    QUELT_FRAG_COLOR = vec4(xlv_COLOR.rgb, xlv_COLOR.a * coverage);
}
#endif
)";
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
// colour "_SpecColor", at least the smoothness "_Glossiness" in grey (black
// unless a material sets them; the deferred reflections scale the probe's
// cube by it, as the forward base pass does), the world normal and, into the
// lighting buffer, the ambient light (at the forward pass's half strength)
// encoded for the multiplying lights of the 8-bit path as 2^-light.
const char kLitDeferredShader[] =
    "shader \"Quelt/LitDeferred\" {\n"
    "properties {\n"
    "  _Color (\"Color\", Color) = (1,1,1,1)\n"
    "  _MainTex (\"Albedo\", 2D) = \"white\" {}\n"
    "  _SpecColor (\"Specular\", Color) = (0,0,0,0)\n"
    "  _Glossiness (\"Smoothness\", Range(0,1)) = 0\n"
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

} // namespace

const char kLitGBufferGLSL[] = QUELT_GLSL_LIT_VERTEX "#ifdef FRAGMENT\n" QUELT_GLSL_MRT_PRELUDE QUELT_GLSL_LIT_INDIRECT
                                                     R"(uniform sampler2D _MainTex;
uniform vec4 _Color;
uniform vec4 quelt_Ambient;
uniform vec4 _SpecColor;
uniform float _Glossiness;
QUELT_VARYING_IN vec2 xlv_TEXCOORD0;
QUELT_VARYING_IN vec3 xlv_TEXCOORD1;
QUELT_VARYING_IN vec3 xlv_TEXCOORD2;
void main()
{
    vec4 albedo = QUELT_SAMPLE_2D(_MainTex, xlv_TEXCOORD0) * _Color;
    QUELT_FRAG_DATA(0) = vec4(albedo.rgb, 1.0);
    QUELT_FRAG_DATA(1) = vec4(max(_SpecColor.rgb, vec3(_Glossiness)), _SpecColor.a);
    QUELT_FRAG_DATA(2) = vec4(normalize(xlv_TEXCOORD2) * 0.5 + 0.5, 1.0);
    vec3 ambient = quelt_Ambient.rgb * 0.5 + QueltIndirect(normalize(xlv_TEXCOORD2));
    QUELT_FRAG_DATA(3) = vec4(exp2(-albedo.rgb * ambient), 1.0);
}
#endif
)";

namespace
{

// The deferred shading material. Pass 0 draws one light over the pixels
// the stencil leaves it: the world position from the depth texture, the
// albedo and normal from the G-buffer, the forward add pass's falloff
// (1 / (1 + 25 d^2 / range^2) to the range, a spot's times its cookie's
// alpha where "_LightMatrix0" projects the position), written as 2^-light for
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

} // namespace

const char kDeferredLightGLSL[] = QUELT_GLSL_COMMON R"(#ifdef VERTEX
QUELT_ATTRIBUTE vec4 _glesVertex;
uniform mat4 glstate_matrix_mvp;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
}
#endif
#ifdef FRAGMENT
)" QUELT_GLSL_FRAGMENT_PRELUDE R"(uniform sampler2D _CameraDepthTexture;
uniform sampler2D _CameraGBufferTexture0;
uniform sampler2D _CameraGBufferTexture2;
uniform vec4 _ScreenParams;
uniform mat4 _CameraToWorld;
uniform mat4 quelt_CameraInvProjection;
uniform mat4 _LightMatrix0;
uniform vec4 _LightPos;
uniform vec4 _LightDir;
uniform vec4 _LightColor;
#ifdef SPOT
uniform sampler2D _LightTexture0;
#endif
#define QUELT_SCREEN_PARAMS_DECLARED
)" QUELT_GLSL_LIT_SHADOW R"(void main()
{
    vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;
    float z = QUELT_SAMPLE_2D(_CameraDepthTexture, uv).r;
    vec4 view = quelt_CameraInvProjection * vec4(uv * 2.0 - 1.0, z * 2.0 - 1.0, 1.0);
    vec3 eye = view.xyz / view.w;
    vec3 world = (_CameraToWorld * vec4(eye.xy, -eye.z, 1.0)).xyz;
    vec3 albedo = QUELT_SAMPLE_2D(_CameraGBufferTexture0, uv).rgb;
    vec3 normal = normalize(QUELT_SAMPLE_2D(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0);
#ifdef DIRECTIONAL
    vec3 toLight = -_LightDir.xyz;
    float atten = 1.0;
#else
    vec3 v = world - _LightPos.xyz;
    float q = dot(v, v) * _LightPos.w;
    float atten = q < 1.0 ? 1.0 / (1.0 + 25.0 * q) : 0.0;
    vec3 toLight = -v;
#ifdef SPOT
    vec4 l = _LightMatrix0 * vec4(world, 1.0);
    float cookie = QUELT_SAMPLE_2D(_LightTexture0, l.xy / l.w).a;
    atten *= dot(v, _LightDir.xyz) > 0.0 ? cookie : 0.0;
#endif
#endif
    float diffuse = max(dot(normal, normalize(toLight)), 0.0);
    float lit = diffuse * atten * QueltShadow(world);
    QUELT_FRAG_COLOR = vec4(exp2(-albedo * _LightColor.rgb * lit), 1.0);
}
#endif
)";

const char kDeferredFinalGLSL[] = QUELT_GLSL_COMMON R"(#ifdef VERTEX
QUELT_ATTRIBUTE vec4 _glesVertex;
QUELT_ATTRIBUTE vec4 _glesMultiTexCoord0;
uniform mat4 glstate_matrix_mvp;
QUELT_VARYING_OUT vec2 xlv_TEXCOORD0;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    xlv_TEXCOORD0 = _glesMultiTexCoord0.xy;
}
#endif
#ifdef FRAGMENT
)" QUELT_GLSL_FRAGMENT_PRELUDE R"(uniform sampler2D _LightBuffer;
QUELT_VARYING_IN vec2 xlv_TEXCOORD0;
void main()
{
    vec3 light = -log2(max(QUELT_SAMPLE_2D(_LightBuffer, xlv_TEXCOORD0).rgb, vec3(1.0 / 1024.0)));
    QUELT_FRAG_COLOR = vec4(light, 1.0);
}
#endif
)";

// The legacy deferred lighting path's passes of the lit shader: the base
// pass writes the world normal, the final pass lights the albedo with the
// ambient and the light buffer's 2^-light at the pixel (for an HDR camera,
// "QUELT_HDR_ON", the light buffer holds the light itself, added up).
const char kLitPrePassBaseGLSL[] =
    QUELT_GLSL_LIT_VERTEX "#ifdef FRAGMENT\n" QUELT_GLSL_FRAGMENT_PRELUDE R"(QUELT_VARYING_IN vec3 xlv_TEXCOORD2;
void main()
{
    QUELT_FRAG_COLOR = vec4(normalize(xlv_TEXCOORD2) * 0.5 + 0.5, 0.0);
}
#endif
)";

const char kLitPrePassFinalGLSL[] = QUELT_GLSL_LIT_VERTEX
    "#ifdef FRAGMENT\n" QUELT_GLSL_FRAGMENT_PRELUDE QUELT_GLSL_LIT_INDIRECT R"(uniform sampler2D _MainTex;
uniform sampler2D _LightBuffer;
uniform vec4 _Color;
uniform vec4 quelt_Ambient;
uniform vec4 _ScreenParams;
QUELT_VARYING_IN vec2 xlv_TEXCOORD0;
QUELT_VARYING_IN vec3 xlv_TEXCOORD2;
void main()
{
    vec4 albedo = QUELT_SAMPLE_2D(_MainTex, xlv_TEXCOORD0) * _Color;
    vec3 encoded = QUELT_SAMPLE_2D(_LightBuffer, gl_FragCoord.xy / _ScreenParams.xy).rgb;
#ifdef QUELT_HDR_ON
    vec3 light = encoded;
#else
    vec3 light = -log2(max(encoded, vec3(1.0 / 1024.0)));
#endif
    light += QueltIndirect(normalize(xlv_TEXCOORD2));
    QUELT_FRAG_COLOR = vec4(albedo.rgb * (quelt_Ambient.rgb * 0.5 + light), albedo.a);
}
#endif
)";

namespace
{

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
                      "#ifdef SPOT\n"                                                                                  \
                      "uniform sampler2D _LightTexture0;\n"                                                            \
                      "#endif\n"                                                                                       \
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
                      "    float cookie = QUELT_SAMPLE_2D(_LightTexture0, l.xy / l.w).a;\n"                            \
                      "    atten *= dot(v, _LightDir.xyz) > 0.0 ? cookie : 0.0;\n"                                     \
                      "#endif\n"                                                                                       \
                      "#endif\n"                                                                                       \
                      "    vec3 light = _LightColor.rgb * (max(dot(normal, normalize(toLight)), 0.0) * atten * "       \
                      "QueltShadow(world));\n"                                                                         \
                      "    QUELT_FRAG_COLOR = " output ";\n"                                                           \
                      "}\n"                                                                                            \
                      "#endif\n"
} // namespace

const char kPrePassLightGLSL[] = QUELT_GLSL_PREPASS_LIGHT("vec4(exp2(-light), 1.0)");

const char kPrePassLightHDRGLSL[] = QUELT_GLSL_PREPASS_LIGHT("vec4(light, 0.0)");

namespace
{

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

} // namespace

const char kDeferredReflectionGLSL[] =
    QUELT_GLSL_SCREEN_VERTEX "#ifdef FRAGMENT\n" QUELT_GLSL_FRAGMENT_PRELUDE R"(uniform sampler2D _CameraDepthTexture;
uniform sampler2D _CameraGBufferTexture1;
uniform sampler2D _CameraGBufferTexture2;
uniform samplerCube quelt_SpecCube0;
uniform vec4 quelt_SpecCube0_HDR;
uniform vec4 quelt_SpecCube0_BoxMin;
uniform vec4 quelt_SpecCube0_BoxMax;
uniform vec4 quelt_SpecCube0_ProbePosition;
uniform vec4 quelt_SpecCube1_ProbePosition;
uniform vec4 _ScreenParams;
uniform vec4 _WorldSpaceCameraPos;
uniform mat4 _CameraToWorld;
uniform mat4 quelt_CameraInvProjection;
)" QUELT_GLSL_PROBE_SAMPLE R"(void main()
{
    vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;
    float z = QUELT_SAMPLE_2D(_CameraDepthTexture, uv).r;
    vec4 view = quelt_CameraInvProjection * vec4(uv * 2.0 - 1.0, z * 2.0 - 1.0, 1.0);
    vec3 eye = view.xyz / view.w;
    vec3 world = (_CameraToWorld * vec4(eye.xy, -eye.z, 1.0)).xyz;
    vec3 normal = normalize(QUELT_SAMPLE_2D(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0);
    vec3 specular = QUELT_SAMPLE_2D(_CameraGBufferTexture1, uv).rgb;
    vec3 ray = reflect(normalize(world - _WorldSpaceCameraPos.xyz), normal);
    ray = QueltBoxProjected(ray, world, quelt_SpecCube0_ProbePosition, quelt_SpecCube0_BoxMin.xyz,
                            quelt_SpecCube0_BoxMax.xyz);
    vec3 cube = QueltDecodeHDR(QUELT_SAMPLE_CUBE(quelt_SpecCube0, ray), quelt_SpecCube0_HDR);
    vec3 outside = max(max(quelt_SpecCube0_BoxMin.xyz - world, world - quelt_SpecCube0_BoxMax.xyz), vec3(0.0));
    float weight = clamp(1.0 - length(outside) / quelt_SpecCube1_ProbePosition.w, 0.0, 1.0);
    QUELT_FRAG_COLOR = vec4(cube * specular, weight);
}
#endif
)";

const char kDeferredReflectionCompositeGLSL[] = QUELT_GLSL_SCREEN_VERTEX "#ifdef FRAGMENT\n" QUELT_GLSL_FRAGMENT_PRELUDE
                                                                         R"(uniform sampler2D _CameraReflectionsTexture;
uniform vec4 _ScreenParams;
void main()
{
    vec3 reflection = QUELT_SAMPLE_2D(_CameraReflectionsTexture, gl_FragCoord.xy / _ScreenParams.xy).rgb;
    QUELT_FRAG_COLOR = vec4(exp2(-reflection), 1.0);
}
#endif
)";

// The meta pass the realtime GI draws a system's albedo with: the mesh laid
// out by its static ("x" of "quelt_MetaVertexControl": the second UV set)
// or realtime lightmap UVs ("y": the third set), through that lightmap's
// scale and offset; the albedo ("x" of "quelt_MetaFragmentControl") is the
// texture tinted by "_Color", raised to "quelt_OneOverOutputBoost" and kept
// below "quelt_MaxOutputValue"; the shader emits nothing, so its emission
// ("y") is black.
const char kLitMetaGLSL[] = QUELT_GLSL_COMMON R"(#ifdef VERTEX
QUELT_ATTRIBUTE vec4 _glesVertex;
QUELT_ATTRIBUTE vec4 _glesMultiTexCoord0;
QUELT_ATTRIBUTE vec4 _glesMultiTexCoord1;
QUELT_ATTRIBUTE vec4 _glesMultiTexCoord2;
uniform mat4 glstate_matrix_mvp;
uniform vec4 quelt_LightmapST;
uniform vec4 quelt_DynamicLightmapST;
uniform vec4 quelt_MetaVertexControl;
QUELT_VARYING_OUT vec2 xlv_TEXCOORD0;
void main()
{
    vec2 position = _glesVertex.xy;
    if (quelt_MetaVertexControl.x > 0.0)
        position = _glesMultiTexCoord1.xy * quelt_LightmapST.xy + quelt_LightmapST.zw;
    if (quelt_MetaVertexControl.y > 0.0)
        position = _glesMultiTexCoord2.xy * quelt_DynamicLightmapST.xy + quelt_DynamicLightmapST.zw;
    gl_Position = glstate_matrix_mvp * vec4(position, 0.0, 1.0);
    xlv_TEXCOORD0 = _glesMultiTexCoord0.xy;
}
#endif
#ifdef FRAGMENT
)" QUELT_GLSL_FRAGMENT_PRELUDE R"(uniform sampler2D _MainTex;
uniform vec4 _Color;
uniform vec4 quelt_MetaFragmentControl;
uniform float quelt_OneOverOutputBoost;
uniform float quelt_MaxOutputValue;
QUELT_VARYING_IN vec2 xlv_TEXCOORD0;
void main()
{
    vec4 result = vec4(0.0, 0.0, 0.0, 1.0);
    if (quelt_MetaFragmentControl.x > 0.0)
    {
        vec3 albedo = (QUELT_SAMPLE_2D(_MainTex, xlv_TEXCOORD0) * _Color).rgb;
        albedo = pow(max(albedo, vec3(0.0)), vec3(clamp(quelt_OneOverOutputBoost, 0.0, 1.0)));
        result = vec4(clamp(albedo, vec3(0.0), vec3(quelt_MaxOutputValue)), 1.0);
    }
    QUELT_FRAG_COLOR = result;
}
#endif
)";

namespace
{

const char* const kNoKeywords[] = {""};
const char* const kRealtimeLightmapKeywords[] = {"", "DYNAMICLIGHTMAP_ON"};
const char* const kHDRRealtimeLightmapKeywords[] = {"", "QUELT_HDR_ON", "DYNAMICLIGHTMAP_ON",
                                                    "QUELT_HDR_ON DYNAMICLIGHTMAP_ON"};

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

const char kBillboardColorGLSL[] = QUELT_GLSL_COMMON R"(#ifdef VERTEX
QUELT_ATTRIBUTE vec4 _glesVertex;
QUELT_ATTRIBUTE vec4 _glesMultiTexCoord0;
QUELT_ATTRIBUTE vec4 _glesMultiTexCoord1;
uniform mat4 glstate_matrix_mvp;
uniform vec4 quelt_BillboardTangent;
uniform vec4 quelt_BillboardSize;
void main()
{
    vec2 outline = _glesMultiTexCoord0.xy;
    vec4 scales = _glesMultiTexCoord1;
    vec3 offset = quelt_BillboardTangent.xyz * ((outline.x - 0.5) * quelt_BillboardSize.x * scales.x)
                + vec3(0.0, 1.0, 0.0) * ((outline.y * quelt_BillboardSize.y + quelt_BillboardSize.z) * scales.y);
    gl_Position = glstate_matrix_mvp * vec4(_glesVertex.xyz + offset, 1.0);
}
#endif
#ifdef FRAGMENT
)" QUELT_GLSL_FRAGMENT_PRELUDE R"(void main()
{
    QUELT_FRAG_COLOR = vec4(1.0, 0.5, 0.0, 1.0);
}
#endif
)";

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

const char kWindVectorGLSL[] = QUELT_GLSL_COMMON R"(#ifdef VERTEX
QUELT_ATTRIBUTE vec4 _glesVertex;
uniform mat4 glstate_matrix_mvp;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
}
#endif
#ifdef FRAGMENT
)" QUELT_GLSL_FRAGMENT_PRELUDE R"(uniform vec4 _ST_WindVector;
void main()
{
    QUELT_FRAG_COLOR = _ST_WindVector;
}
#endif
)";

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

const char kTreeSwayGLSL[] = QUELT_GLSL_COMMON R"(#ifdef VERTEX
QUELT_ATTRIBUTE vec4 _glesVertex;
uniform mat4 glstate_matrix_mvp;
uniform mat4 _World2Object;
uniform vec4 _ST_WindVector;
uniform vec4 _ST_WindGlobal;
uniform vec4 _ST_WindBranch;
void main()
{
    float h = max(_glesVertex.y, 0.0) * _ST_WindGlobal.z;
    float bend = h > 0.0 ? pow(h, _ST_WindGlobal.w) : 0.0;
    float sway = _ST_WindGlobal.y * (0.5 + 0.5 * sin(_ST_WindGlobal.x)) +
                 _ST_WindBranch.y * sin(_ST_WindBranch.x);
    vec3 offset = _ST_WindVector.xyz * (sway * bend);
    vec4 position = vec4(_glesVertex.xyz + (_World2Object * vec4(offset, 0.0)).xyz, 1.0);
    gl_Position = glstate_matrix_mvp * position;
}
#endif
#ifdef FRAGMENT
)" QUELT_GLSL_FRAGMENT_PRELUDE R"(uniform vec4 _Color;
void main()
{
    QUELT_FRAG_COLOR = _Color;
}
#endif
)";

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

const char kTerrainTreeSwayGLSL[] = QUELT_GLSL_COMMON R"(#ifdef VERTEX
QUELT_ATTRIBUTE vec4 _glesVertex;
uniform mat4 glstate_matrix_mvp;
uniform mat4 _TerrainEngineBendTree;
uniform vec4 _TreeInstanceScale;
void main()
{
    vec3 scaled = _glesVertex.xyz * _TreeInstanceScale.xyz;
    vec3 bent = (_TerrainEngineBendTree * vec4(scaled, 0.0)).xyz;
    gl_Position = glstate_matrix_mvp * vec4(bent, 1.0);
}
#endif
#ifdef FRAGMENT
)" QUELT_GLSL_FRAGMENT_PRELUDE R"(uniform vec4 _Color;
void main()
{
    QUELT_FRAG_COLOR = _Color;
}
#endif
)";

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
const char kGIDebugTextureUVGLSL[] = QUELT_GLSL_COMMON R"(#ifdef VERTEX
QUELT_ATTRIBUTE vec4 _glesVertex;
QUELT_ATTRIBUTE vec4 _glesMultiTexCoord0;
uniform mat4 glstate_matrix_mvp;
uniform vec4 quelt_LightmapST;
uniform vec4 quelt_DynamicLightmapST;
uniform float _StaticUV1;
QUELT_VARYING_OUT vec2 xlv_TEXCOORD0;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    vec4 st = _StaticUV1 > 0.5 ? quelt_LightmapST : quelt_DynamicLightmapST;
    xlv_TEXCOORD0 = _glesMultiTexCoord0.xy * st.xy + st.zw;
}
#endif
#ifdef FRAGMENT
)" QUELT_GLSL_FRAGMENT_PRELUDE R"(uniform sampler2D _MainTex;
uniform vec4 _Decode_HDR;
uniform float _ConvertToLinearSpace;
QUELT_VARYING_IN vec2 xlv_TEXCOORD0;
void main()
{
    vec4 c = QUELT_SAMPLE_2D(_MainTex, xlv_TEXCOORD0);
    if (_Decode_HDR.x >= 0.0)
        c = vec4(_Decode_HDR.x * pow(c.a, _Decode_HDR.y) * c.rgb, 1.0);
    if (_ConvertToLinearSpace > 0.5)
        c.rgb = c.rgb * (c.rgb * (c.rgb * 0.305306011 + 0.682171111) + 0.012522878);
    QUELT_FRAG_COLOR = c;
}
#endif
)";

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
const char kGIDebugUV1sAsPositionsGLSL[] = QUELT_GLSL_COMMON R"(#ifdef VERTEX
QUELT_ATTRIBUTE vec4 _glesMultiTexCoord1;
uniform mat4 glstate_matrix_mvp;
uniform vec4 quelt_LightmapST;
uniform vec4 quelt_DynamicLightmapST;
uniform float _StaticUV1;
void main()
{
    vec4 st = _StaticUV1 > 0.5 ? quelt_LightmapST : quelt_DynamicLightmapST;
    gl_Position = glstate_matrix_mvp * vec4(_glesMultiTexCoord1.xy * st.xy + st.zw, 0.0, 1.0);
}
#endif
#ifdef FRAGMENT
)" QUELT_GLSL_FRAGMENT_PRELUDE R"(uniform vec4 _Color;
void main()
{
    QUELT_FRAG_COLOR = _Color;
}
#endif
)";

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
} // namespace

const TeamMadeShader* TeamMadeShaders(size_t& count)
{
    count = std::size(kTeamMadeShaders);
    return kTeamMadeShaders;
}

const TeamMadeProgram kTeamMadeShadowCasterProgram = {kLitCasterGLSL, kLitCasterKeywords,
                                                      std::size(kLitCasterKeywords)};

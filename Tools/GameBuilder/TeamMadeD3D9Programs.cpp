// The team-made shaders' Direct3D 9 programs: each stage's shader model 3
// text, registers and textures, by the GLSL program and keyword set they
// stand for.

#include "Tools/GameBuilder/ShaderModel3DeferredPrograms.h"
#include "Tools/DxbcAssembler/ShaderModel3Programs.h"
#include "Tools/GameBuilder/TeamMadeShaderTables.h"

#include "Runtime/GfxDevice/GpuProgram.h"

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// The Direct3D 9 programs the team has written: each stage's registers
// (matrices one a row) and the channels of its vertex inputs.
const TeamMadeD3D9Stage kD3D9MvpTexcoordVertexStage = {kShaderGpuProgramDX9VertexSM30,
                                                       kShaderModel3MvpTexcoordVertexProgram,
                                                       {{"glstate_matrix_mvp", 0, true}},
                                                       nullptr,
                                                       {{0, 0}, {3, 4}}};
// A pixel stage leaves its last list empty, because that list describes vertex inputs. The name
// after the registers is the texture of sampler 0; nullptr in its place, as in the vertex colour
// stage below, means the stage binds no texture there.
const TeamMadeD3D9Stage kD3D9BlitPixelStage = {
    kShaderGpuProgramDX9PixelSM30, kShaderModel3BlitPixelProgram, {}, "_MainTex", {}};
// A pair keeps the addresses of its two stages, not copies, so one stage can serve several pairs.
// kD3D9MvpTexcoordVertexStage also stands in the invert, lower half tint, depth-normals combine
// and deferred final pairs, and a change to its registers or inputs reaches them too.
const TeamMadeD3D9Pair kD3D9BlitCopyPair = {&kD3D9MvpTexcoordVertexStage, &kD3D9BlitPixelStage};
const TeamMadeD3D9Stage kD3D9InvertPixelStage = {
    kShaderGpuProgramDX9PixelSM30, kShaderModel3InvertPixelProgram, {}, "_MainTex", {}};
const TeamMadeD3D9Pair kD3D9InvertPair = {&kD3D9MvpTexcoordVertexStage, &kD3D9InvertPixelStage};
// The channel pair {2, 1} brings in the vertex colour, where the texture coordinate stage above
// has {3, 4}. The same pairs recur further down, so {0, 0}, {2, 1}, {3, 4} reads as position,
// colour and first texture coordinate.
const TeamMadeD3D9Stage kD3D9VertexColorVertexStage = {kShaderGpuProgramDX9VertexSM30,
                                                       kShaderModel3VertexColorVertexProgram,
                                                       {{"glstate_matrix_mvp", 0, true}},
                                                       nullptr,
                                                       {{0, 0}, {2, 1}}};
const TeamMadeD3D9Stage kD3D9VertexColorPixelStage = {
    kShaderGpuProgramDX9PixelSM30, kShaderModel3VertexColorPixelProgram, {}, nullptr, {}};
const TeamMadeD3D9Pair kD3D9VertexColorPair = {&kD3D9VertexColorVertexStage, &kD3D9VertexColorPixelStage};
// Takes the position alone. Besides the error and colour pairs, it serves the wind vector, the
// deferred reflections and every deferred light pass. The reflection and light stages carry
// _ScreenParams among their own registers and get no texture coordinate input here.
const TeamMadeD3D9Stage kD3D9MvpVertexStage = {kShaderGpuProgramDX9VertexSM30,
                                               kShaderModel3MvpVertexProgram,
                                               {{"glstate_matrix_mvp", 0, true}},
                                               nullptr,
                                               {{0, 0}}};
const TeamMadeD3D9Stage kD3D9MagentaPixelStage = {
    kShaderGpuProgramDX9PixelSM30, kShaderModel3MagentaPixelProgram, {}, nullptr, {}};
const TeamMadeD3D9Pair kD3D9ErrorPair = {&kD3D9MvpVertexStage, &kD3D9MagentaPixelStage};
// Shared well beyond the colour pair: the two tree sway pairs and the GI debug view's UV pair also
// end in this stage, so its one register, _Color at c0, has to be set for them as well.
const TeamMadeD3D9Stage kD3D9ColorPixelStage = {
    kShaderGpuProgramDX9PixelSM30, kShaderModel3ColorPixelProgram, {{"_Color", 0, false}}, nullptr, {}};
const TeamMadeD3D9Pair kD3D9ColorPair = {&kD3D9MvpVertexStage, &kD3D9ColorPixelStage};
const TeamMadeD3D9Stage kD3D9TintLowerHalfPixelStage = {kShaderGpuProgramDX9PixelSM30,
                                                        kShaderModel3TintLowerHalfPixelProgram,
                                                        {{"_Tint", 0, false}, {"_MainTex_TexelSize", 1, false}},
                                                        "_MainTex",
                                                        {}};
const TeamMadeD3D9Pair kD3D9TintLowerHalfPair = {&kD3D9MvpTexcoordVertexStage, &kD3D9TintLowerHalfPixelStage};
// A matrix takes four registers, one a row, so the two here fill c0..c7 and c8 is the next one
// free; the realtime lightmap's vertex stage uses it. The G-buffer, legacy deferred and terrain
// pairs run this stage too, so their pixel programs depend on what it hands on.
const TeamMadeD3D9Stage kD3D9LitVertexStage = {kShaderGpuProgramDX9VertexSM30,
                                               kShaderModel3LitVertexProgram,
                                               {{"glstate_matrix_mvp", 0, true}, {"_Object2World", 4, true}},
                                               nullptr,
                                               {{0, 0}, {1, 2}, {3, 4}}};
// These four parameters fill c0..c3, and kD3D9LitBaseParameters repeats them for the shadow
// variants, which append their own from c4 on. A parameter added in one list has to be added in
// the other, and the shadow's base moved with it.
const TeamMadeD3D9Stage kD3D9LitBasePixelStage = {kShaderGpuProgramDX9PixelSM30,
                                                  kShaderModel3LitBasePixelProgram,
                                                  {{"_Color", 0, false},
                                                   {"_WorldSpaceLightPos0", 1, false},
                                                   {"_LightColor0", 2, false},
                                                   {"glstate_lightmodel_ambient", 3, false}},
                                                  "_MainTex",
                                                  {}};
// The matrix _LightMatrix0 fills c3..c6, which makes c7 the first free register. The shadow
// variants of the add pass start there.
const TeamMadeD3D9Stage kD3D9LitAddPixelStage = {
    kShaderGpuProgramDX9PixelSM30,
    kShaderModel3LitAddPixelProgram,
    {{"_Color", 0, false}, {"_WorldSpaceLightPos0", 1, false}, {"_LightColor0", 2, false}, {"_LightMatrix0", 3, true}},
    "_MainTex",
    {}};
const TeamMadeD3D9Pair kD3D9LitAddPair = {&kD3D9LitVertexStage, &kD3D9LitAddPixelStage};
// Three matrices take c0..c11, so the two vectors follow at c12 and c13. Leaving out or inserting
// a matrix would shift each register after it by four, and the program text has to follow.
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
// Unlike the map caster, whose pixel stage has no parameters, this one needs _LightPositionRange,
// since the cube map holds distances from the light. The receiving passes list the same parameter
// beside their cube map.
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
    // The matrix covers base..base + 3, so the vectors resume at base + 4. With base 4 the rows
    // are c4..c7, _LightShadowData is c8 and the fade parameter c9.
    head.push_back({"_World2Shadow", base, true});
    head.push_back({"_LightShadowData", base + 4, false});
    head.push_back({"quelt_ShadowFadeCenterAndType", base + 5, false});
    // The soft shadow's offsets extend the hard shadow's layout without moving it. With base 7
    // they land on c13..c16, so a soft shadow needs ten registers from its base and a hard one
    // six.
    if (soft)
        for (int tap = 0; tap < 4; ++tap)
            head.push_back({kShadowOffsetNames[tap], base + 6 + tap, false});
    // `head` came in by value, so the caller's list, often a shared constant such as
    // kD3D9LitBaseParameters, stays as it was and can be extended again for the next variant.
    return head;
}
// Has to stand above the stages built from it: objects at namespace scope in one source file are
// initialized in the order of their definitions, and a stage defined earlier would copy a vector
// that does not exist yet.
const std::vector<TeamMadeD3D9Parameter> kD3D9LitBaseParameters = {{"_Color", 0, false},
                                                                   {"_WorldSpaceLightPos0", 1, false},
                                                                   {"_LightColor0", 2, false},
                                                                   {"glstate_lightmodel_ambient", 3, false}};
// Ends with the matrix's rows at c3..c6. The add pass stages therefore hand 7 as the base to the
// functions that append shadow parameters, just as the base pass hands them 4.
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
// Each stage keeps the bare pointer from c_str(), so the strings must be built before this array
// and live as long as it does. Index 0 is the hard shadow, 1 the soft and 2 the mask, one less
// than the number each program was made with. The mask's stage needs two registers, c4 and c5, in
// place of a shadow matrix.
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
// The lit passes' indirect light, as QUELT_GLSL_LIT_INDIRECT computes it:
// the harmonics quelt_SHAr ... quelt_SHC (c24..c30) at the normalized
// normal of TEXCOORD 2 (declared as v2 where the program has none), clamped
// at 0, and with a realtime lightmap quelt_DynamicLightmap (s2) at TEXCOORD
// 3 (v3) decoded by quelt_DynamicLightmap_HDR (c31), into r11.xyz where the
// program's last `at` stands, which becomes `use`. Temporaries r10..r14;
// c32 holds 0 and 1.
std::string ShaderModel3WithIndirectAt(const std::string& program, bool realtime, const std::string& at,
                                       const std::string& use)
{
    // The program is edited as text, so exact lines serve as anchors. If the albedo's texld or the
    // declaration of s0 is not there character for character, the result is an empty string and
    // not a half-edited program. Rewording those lines in a source program therefore breaks its
    // indirect variant.
    std::string text = program;
    const size_t first = text.find("texld r0, v0, s0\n");
    if (first == std::string::npos || text.find("dcl_2d s0\n") == std::string::npos)
        return {};
    const std::string normalDeclaration = "dcl_texcoord2 ";
    // A program that already takes TEXCOORD 2 keeps its own register for it; declaring it twice
    // would clash. The new declaration goes ahead of the sampler's, which the check above has
    // shown to be present.
    if (text.find(normalDeclaration) == std::string::npos)
        text.insert(text.find("dcl_2d s0\n"), "dcl_texcoord2 v2.xyz\n");
    // Reads the register's name between the declaration and its write mask: "dcl_texcoord2 v2.xyz"
    // yields "v2". The rest of the edit uses that name, so a program may hold its normal in
    // another input register.
    const size_t start = text.find(normalDeclaration) + normalDeclaration.size();
    const std::string normal = text.substr(start, text.find('.', start) - start);
    // Searched after the declaration may have been inserted, since that insertion moves the text
    // behind it. The last match is taken, so an equal line earlier in the program stays untouched.
    const size_t where = text.rfind(at);
    if (where == std::string::npos)
        return {};
    // The first three dp4 give the constant and linear terms, w being 1, and r12 holds the
    // products xy, yz, zz and zx for the next three. The last term is weighted by x² - y². For the
    // normal (0, 1, 0) the products are all 0 and the weight is -1, so red comes to c24.y + c24.w
    // - c30.x. The clamp then removes negative light.
    std::string indirect = "nrm r10.xyz, " + normal +
                           "\nmov r10.w, c32.y\ndp4 r11.x, c24, r10\ndp4 r11.y, c25, r10\ndp4 r11.z, c26, r10\n"
                           "mul r12, r10.xyzz, r10.yzzx\ndp4 r13.x, c27, r12\ndp4 r13.y, c28, r12\n"
                           "dp4 r13.z, c29, r12\nadd r11.xyz, r11, r13\nmul r12.x, r10.x, r10.x\n"
                           "mad r12.x, r10.y, -r10.y, r12.x\nmad r11.xyz, c30, r12.x, r11\nmax r11.xyz, r11, c32.x\n";
    // Added after the clamp, so a negative sum of the harmonics cannot eat into the lightmap. The
    // texel's alpha, raised to c31.y and scaled by c31.x, multiplies its colour: with c31.x 4,
    // c31.y 2 and an alpha of 0.5 the factor is 0.25 x 4 = 1.
    if (realtime)
        indirect += "texld r14, v3, s2\npow r14.w, r14.w, c31.y\nmul r14.w, r14.w, c31.x\n"
                    "mad r11.xyz, r14, r14.w, r11\n";
    // Replaced before the insertions below, which go in further up the text: an insertion made
    // first would shift the program and leave `where` pointing at the wrong place.
    text.replace(where, at.size(), indirect + use);
    // The constants go directly ahead of the first texture read. The position is searched again
    // because the possible TEXCOORD 2 declaration may have moved it since the check at the top.
    text.insert(text.find("texld r0, v0, s0\n"), "def c32, 0, 1, 0, 0\n");
    if (realtime)
    {
        // Both insertions look for the anchor afresh, since the first moves it. TEXCOORD 3 is
        // declared ahead of s0 and s2 behind it; s1 is passed over because the shadowed passes
        // have their shadow map there.
        text.insert(text.find("dcl_2d s0\n"), "dcl_texcoord3 v3.xy\n");
        text.insert(text.find("dcl_2d s0\n") + std::strlen("dcl_2d s0\n"), "dcl_2d s2\n");
    }
    return text;
}
// A base pass: the light (r1.xyz) takes the indirect light before it meets
// the albedo.
std::string ShaderModel3LitWithIndirect(const std::string& program, bool realtime)
{
    // The old line is put back after the added one, so the indirect light joins r1 first and the
    // product with the albedo then covers both. Written the other way round, the indirect light
    // would be missing from r0.
    const std::string light = "mul r0.xyz, r0, r1\n";
    return ShaderModel3WithIndirectAt(program, realtime, light, "add r1.xyz, r1, r11\n" + light);
}
// The lit vertex program that also hands on TEXCOORD 2 through
// quelt_DynamicLightmapST (c8) as TEXCOORD 3.
const char* const kShaderModel3LitRealtimeVertexProgram = R"(vs_3_0
dcl_position v0
dcl_normal v1
dcl_texcoord0 v2
dcl_texcoord2 v3
dcl_position o0
dcl_texcoord0 o1.xy
dcl_texcoord1 o2.xyz
dcl_texcoord2 o3.xyz
dcl_texcoord3 o4.xy
def c9, 1, 0, 0, 0
mov r0.xyz, v0
mov r0.w, c9.x
m4x4 o0, r0, c0
mov o1.xy, v2
m4x3 o2.xyz, r0, c4
m3x3 o3.xyz, v1, c4
mad o4.xy, v3, c8, c8.zwzw
)";
// The program's inputs v0..v3 are position, normal and the texture coordinates 0 and 2, and the
// four channel pairs stand in that order. c8 scales and offsets the lightmap coordinate: with
// (0.5, 0.5, 0.25, 0) the point (1, 1) becomes (0.75, 0.5). c9 belongs to the program's own def,
// so a further parameter cannot take it.
const TeamMadeD3D9Stage kD3D9LitRealtimeVertexStage = {
    kShaderGpuProgramDX9VertexSM30,
    kShaderModel3LitRealtimeVertexProgram,
    {{"glstate_matrix_mvp", 0, true}, {"_Object2World", 4, true}, {"quelt_DynamicLightmapST", 8, false}},
    nullptr,
    {{0, 0}, {1, 2}, {3, 4}, {5, 6}}};
// The order is part of the register layout: name k goes to c24 + k in the lit passes and to c43 +
// k in the terrain's. The program text writes red, green and blue from consecutive registers, so
// swapping two names would swap colour channels.
const char* const kD3D9IndirectNames[7] = {"quelt_SHAr", "quelt_SHAg", "quelt_SHAb", "quelt_SHBr",
                                           "quelt_SHBg", "quelt_SHBb", "quelt_SHC"};
// Without shadows, a shadow map hard and soft, the screen-space mask; each
// without and with the realtime lightmap.
std::string g_D3D9LitIndirectSources[8];
// Each stage is a copy of a plain base pass with a rewritten source. The strings live in the array
// above, whose elements do not move, so the pointers taken here hold. That array has to stay
// defined ahead of this vector, whose initializer fills it.
const std::vector<TeamMadeD3D9Stage> kD3D9LitIndirectPixelStages = []
{
    const TeamMadeD3D9Stage* bases[4] = {&kD3D9LitBasePixelStage, &kD3D9LitBaseShadowPixelStages[0],
                                         &kD3D9LitBaseShadowPixelStages[1], &kD3D9LitBaseShadowPixelStages[2]};
    std::vector<TeamMadeD3D9Stage> stages;
    // The index carries both choices: i % 4 picks the shadow and i >= 4 the realtime lightmap.
    // Index 6 is the soft shadow map (6 % 4 = 2) with the lightmap. FindD3D9Pair names these
    // indices directly, so the order must not change alone.
    for (size_t i = 0; i < 8; ++i)
    {
        const bool realtime = i >= 4;
        TeamMadeD3D9Stage stage = *bases[i % 4];
        // Built from the base's source while `stage` still points at it; the next line then
        // replaces that pointer with the new text.
        g_D3D9LitIndirectSources[i] = ShaderModel3LitWithIndirect(stage.source, realtime);
        stage.source = g_D3D9LitIndirectSources[i].c_str();
        // c24..c30 lie clear of the base pass's registers, whose highest use is the soft shadow's
        // last offset at c13. c31 and c32 follow for the lightmap's decoding and the added
        // constants.
        for (int k = 0; k < 7; ++k)
            stage.parameters.push_back({kD3D9IndirectNames[k], 24 + k, false});
        if (realtime)
        {
            // Goes with the lines the realtime variant adds to the program: c31 decodes the texel,
            // and the texture takes sampler 2, the first one after the two named texture fields.
            stage.parameters.push_back({"quelt_DynamicLightmap_HDR", 31, false});
            stage.moreTextures = {"quelt_DynamicLightmap"};
        }
        stages.push_back(stage);
    }
    return stages;
}();
// The realtime programs read TEXCOORD 3, which kD3D9LitRealtimeVertexStage writes, so indices 4 to
// 7 need that vertex stage. The pairs point into the stage vector, which is complete and const by
// now, so its elements keep their addresses.
const std::vector<TeamMadeD3D9Pair> kD3D9LitIndirectPairs = []
{
    std::vector<TeamMadeD3D9Pair> pairs;
    for (size_t i = 0; i < 8; ++i)
        pairs.push_back(
            {i >= 4 ? &kD3D9LitRealtimeVertexStage : &kD3D9LitVertexStage, &kD3D9LitIndirectPixelStages[i]});
    return pairs;
}();
// The screen-space shadow collector with native maps: one map, cascades by
// split spheres or by split planes.
const std::string kD3D9CollectShadowsPixelSources[3] = {ShaderModel3CollectShadowsPixelProgram(0),
                                                        ShaderModel3CollectShadowsPixelProgram(1),
                                                        ShaderModel3CollectShadowsPixelProgram(2)};
std::vector<TeamMadeD3D9Parameter> D3D9CollectShadowsParameters(int cascades)
{
    // `cascades` is a mode and not a count: 0 is one map, 1 four cascades by spheres, and other
    // values four cascades by planes. The common part fills c0..c9, with the camera matrix at
    // c1..c4 and the first shadow matrix at c5..c8.
    std::vector<TeamMadeD3D9Parameter> parameters = {{"_ZBufferParams", 0, false},
                                                     {"_CameraToWorld", 1, true},
                                                     {"_World2Shadow", 5, true},
                                                     {"_LightShadowData", 9, false}};
    if (cascades == 0)
        return parameters;
    // The further cascades' matrices take c10..c13, c14..c17 and c18..c21, so both ways of
    // splitting begin at c22. The spheres use c22..c25 with their squared radii at c26, while the
    // planes need c22 and c23.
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
// Index i has source i and parameters for mode i, and the three must stay in step, since each
// program reads the registers of its own mode. The depth texture is sampler 0 and the shadow map
// sampler 1.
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
// All three share one vertex stage; only the pixel side depends on how the cascades are split.
// FindD3D9Pair uses pair 0 for both single cascade sets, because with one map there is nothing to
// choose between spheres and planes.
const TeamMadeD3D9Pair kD3D9CollectShadowsPairs[3] = {
    {&kD3D9CollectShadowsVertexStage, &kD3D9CollectShadowsPixelStages[0]},
    {&kD3D9CollectShadowsVertexStage, &kD3D9CollectShadowsPixelStages[1]},
    {&kD3D9CollectShadowsVertexStage, &kD3D9CollectShadowsPixelStages[2]}};
// The add pass for a spot light without a shadow and with its map's (hard,
// soft; the cookie at sampler 2), a directional light's with its map's, and
// a point light's with its cube map's.
const std::string kD3D9LitAddSources[6] = {
    ShaderModel3LitAddPixelProgram(true, 0),  ShaderModel3LitAddPixelProgram(true, 1),
    ShaderModel3LitAddPixelProgram(true, 2),  ShaderModel3LitAddPixelProgram(false, 1),
    ShaderModel3LitAddPixelProgram(false, 4), ShaderModel3LitAddPixelProgram(false, 3)};
// The order is spot without a shadow, spot hard, spot soft, directional from its map, point from
// its cube map, directional from the mask. The last two were made with shadow numbers 4 and 3, so
// an index here is not a shadow number. The unshadowed spot light names nullptr and 2 for the
// second texture so that its cookie still lands on sampler 2.
const TeamMadeD3D9Stage kD3D9LitAddPixelStages[6] = {
    {kShaderGpuProgramDX9PixelSM30,
     kD3D9LitAddSources[0].c_str(),
     kD3D9LitAddParameters,
     "_MainTex",
     {},
     nullptr,
     2,
     {"_LightTexture0"}},
    {kShaderGpuProgramDX9PixelSM30,
     kD3D9LitAddSources[1].c_str(),
     D3D9MapShadowParameters(7, false, kD3D9LitAddParameters),
     "_MainTex",
     {},
     "_ShadowMapTexture",
     2,
     {"_LightTexture0"}},
    {kShaderGpuProgramDX9PixelSM30,
     kD3D9LitAddSources[2].c_str(),
     D3D9MapShadowParameters(7, true, kD3D9LitAddParameters),
     "_MainTex",
     {},
     "_ShadowMapTexture",
     2,
     {"_LightTexture0"}},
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
         // A cube map is looked up by direction and needs no shadow matrix, so two vectors at c7
         // and c8 replace the map's six or ten registers. The 4 at the stage's end marks the
         // second texture as a cube, where the flat maps have 2.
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
// Pair i holds pixel stage i, and the lookup table refers to these positions by number. The vertex
// stage is the one the base pass uses without a realtime lightmap.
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
// The vectors and the single values take one register each, c0..c3. The values that are single
// numbers set a fourth field, which the vectors leave at its default.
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
// The same inputs as the untinted stage, plus _Color at c4, right after the matrix's four rows.
// The sprite pair uses it before the same pixel stage as the GUI texture, so the sprite's tint
// comes in on the vertex side.
const TeamMadeD3D9Stage kD3D9TintedColorTexcoordVertexStage = {kShaderGpuProgramDX9VertexSM30,
                                                               kShaderModel3TintedColorTexcoordVertexProgram,
                                                               {{"glstate_matrix_mvp", 0, true}, {"_Color", 4, false}},
                                                               nullptr,
                                                               {{0, 0}, {2, 1}, {3, 4}}};
const TeamMadeD3D9Stage kD3D9ColorTexturePixelStage = {
    kShaderGpuProgramDX9PixelSM30, kShaderModel3ColorTexturePixelProgram, {}, "_MainTex", {}};
// The same program as the GUI texture's stage. It is a stage of its own because the texture's name
// belongs to the stage, and a flare calls its texture _FlareTexture.
const TeamMadeD3D9Stage kD3D9FlarePixelStage = {
    kShaderGpuProgramDX9PixelSM30, kShaderModel3ColorTexturePixelProgram, {}, "_FlareTexture", {}};
const TeamMadeD3D9Stage kD3D9TextPixelStage = {
    kShaderGpuProgramDX9PixelSM30, kShaderModel3TextPixelProgram, {}, "_MainTex", {}};
const TeamMadeD3D9Pair kD3D9GUITexturePair = {&kD3D9ColorTexcoordVertexStage, &kD3D9ColorTexturePixelStage};
const TeamMadeD3D9Stage kD3D9HaloPixelStage = {
    kShaderGpuProgramDX9PixelSM30, kShaderModel3HaloPixelProgram, {}, nullptr, {}};
const TeamMadeD3D9Pair kD3D9HaloPair = {&kD3D9ColorTexcoordVertexStage, &kD3D9HaloPixelStage};
// Three matrices at c0, c4 and c8 fill c0..c11. The clip pairs differ in their pixel stages alone,
// so both depend on this layout.
const TeamMadeD3D9Stage kD3D9GUIClipVertexStage = {
    kShaderGpuProgramDX9VertexSM30,
    kShaderModel3GUIClipVertexProgram,
    {{"glstate_matrix_mvp", 0, true}, {"_GUIClipTextureMatrix", 4, true}, {"glstate_matrix_modelview0", 8, true}},
    nullptr,
    {{0, 0}, {2, 1}, {3, 4}}};
const std::string kD3D9GUIClipPixelSources[2] = {ShaderModel3GUIClipPixelProgram(false),
                                                 ShaderModel3GUIClipPixelProgram(true)};
// Stage 0 is made with false and stage 1 with true; FindSingleProgramD3D9Pair returns the first
// for the clipped texture shader and the second for the clipped text shader. The clip texture is
// sampler 1 in both.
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
// The wind vector: the colour shader's programs over _ST_WindVector.
const TeamMadeD3D9Stage kD3D9WindVectorPixelStage = {
    kShaderGpuProgramDX9PixelSM30, kShaderModel3ColorPixelProgram, {{"_ST_WindVector", 0, false}}, nullptr, {}};
// Shares the program text of the colour shader but not its stage, because the value at c0 is
// looked up under another name.
const TeamMadeD3D9Pair kD3D9WindVectorPair = {&kD3D9MvpVertexStage, &kD3D9WindVectorPixelStage};
// The GI debug view's texture and its layout of the second UV set.
const TeamMadeD3D9Stage kD3D9GIDebugTextureUVVertexStage = {kShaderGpuProgramDX9VertexSM30,
                                                            kShaderModel3GIDebugTextureUVVertexProgram,
                                                            {{"glstate_matrix_mvp", 0, true},
                                                             {"quelt_LightmapST", 4, false},
                                                             {"quelt_DynamicLightmapST", 5, false},
                                                             {"_StaticUV1", 6, false, true}},
                                                            nullptr,
                                                            {{0, 0}, {3, 4}}};
const TeamMadeD3D9Stage kD3D9GIDebugTextureUVPixelStage = {
    kShaderGpuProgramDX9PixelSM30,
    kShaderModel3GIDebugTextureUVPixelProgram,
    {{"_Decode_HDR", 0, false}, {"_ConvertToLinearSpace", 1, false, true}},
    "_MainTex",
    {}};
const TeamMadeD3D9Pair kD3D9GIDebugTextureUVPair = {&kD3D9GIDebugTextureUVVertexStage,
                                                    &kD3D9GIDebugTextureUVPixelStage};
// The second texture coordinate, {4, 5}, is the sole vertex input: this view lays the mesh out by
// its lightmap coordinates, so the mesh's position is not read. The registers match those of the
// texture view above.
const TeamMadeD3D9Stage kD3D9GIDebugUV1sVertexStage = {kShaderGpuProgramDX9VertexSM30,
                                                       kShaderModel3GIDebugUV1sVertexProgram,
                                                       {{"glstate_matrix_mvp", 0, true},
                                                        {"quelt_LightmapST", 4, false},
                                                        {"quelt_DynamicLightmapST", 5, false},
                                                        {"_StaticUV1", 6, false, true}},
                                                       nullptr,
                                                       {{4, 5}}};
const TeamMadeD3D9Pair kD3D9GIDebugUV1sPair = {&kD3D9GIDebugUV1sVertexStage, &kD3D9ColorPixelStage};
// The projector: its texture where the position falls inside its square.
const TeamMadeD3D9Stage kD3D9ProjectorVertexStage = {
    kShaderGpuProgramDX9VertexSM30,
    kShaderModel3ProjectorVertexProgram,
    {{"glstate_matrix_mvp", 0, true}, {"_Projector", 4, true}, {"_ProjectorClip", 8, true}},
    nullptr,
    {{0, 0}}};
// Has no parameters: the two projector matrices belong to the vertex stage, at c4..c7 and c8..c11,
// so the pixel side works from interpolated values and its texture.
const TeamMadeD3D9Stage kD3D9ProjectorPixelStage = {
    kShaderGpuProgramDX9PixelSM30, kShaderModel3ProjectorPixelProgram, {}, "_ShadowTex", {}};
const TeamMadeD3D9Pair kD3D9ProjectorPair = {&kD3D9ProjectorVertexStage, &kD3D9ProjectorPixelStage};

const TeamMadeD3D9Pair kD3D9CombineDepthNormalsPair = {&kD3D9MvpTexcoordVertexStage,
                                                       &kD3D9CombineDepthNormalsPixelStage};

// The depth-normals pass.
const TeamMadeD3D9Stage kD3D9DepthNormalsVertexStage = {kShaderGpuProgramDX9VertexSM30,
                                                        kShaderModel3DepthNormalsVertexProgram,
                                                        {{"glstate_matrix_mvp", 0, true},
                                                         {"glstate_matrix_modelview0", 4, true},
                                                         {"glstate_matrix_invtrans_modelview0", 8, true},
                                                         {"_ProjectionParams", 12, false}},
                                                        nullptr,
                                                        {{0, 0}, {1, 2}}};
const TeamMadeD3D9Stage kD3D9DepthNormalsPixelStage = {
    kShaderGpuProgramDX9PixelSM30, kShaderModel3DepthNormalsPixelProgram, {}, nullptr, {}};
const TeamMadeD3D9Pair kD3D9DepthNormalsPair = {&kD3D9DepthNormalsVertexStage, &kD3D9DepthNormalsPixelStage};

// The cube shaders: the face's direction into one cube or two at _Level.
const TeamMadeD3D9Stage kD3D9CubeFaceVertexStage = {kShaderGpuProgramDX9VertexSM30,
                                                    kShaderModel3CubeFaceVertexProgram,
                                                    {{"glstate_matrix_mvp", 0, true}},
                                                    nullptr,
                                                    {{0, 0}, {3, 4}}};
// The last 4 marks the first texture as a cube. The fields are filled by position, so the nullptr,
// 2 and empty list ahead of it are there to reach that place, and leaving one out would put the 4
// in the wrong field.
const TeamMadeD3D9Stage kD3D9CubeCopyPixelStage = {kShaderGpuProgramDX9PixelSM30,
                                                   kShaderModel3CubeCopyPixelProgram,
                                                   {{"_Level", 0, false, true}},
                                                   "_MainTex",
                                                   {},
                                                   nullptr,
                                                   2,
                                                   {},
                                                   4};
const TeamMadeD3D9Pair kD3D9CubeCopyPair = {&kD3D9CubeFaceVertexStage, &kD3D9CubeCopyPixelStage};
// Two cubes, so both dimension fields are 4: one directly after _TexB for the second texture and
// one at the end for _TexA.
const TeamMadeD3D9Stage kD3D9CubeBlendPixelStage = {kShaderGpuProgramDX9PixelSM30,
                                                    kShaderModel3CubeBlendPixelProgram,
                                                    {{"_Level", 0, false, true}, {"_value", 1, false, true}},
                                                    "_TexA",
                                                    {},
                                                    "_TexB",
                                                    4,
                                                    {},
                                                    4};
const TeamMadeD3D9Pair kD3D9CubeBlendPair = {&kD3D9CubeFaceVertexStage, &kD3D9CubeBlendPixelStage};
// This program comes from a function and not a constant, so a named string has to own its text.
// Calling c_str() on the returned temporary inside the stage would leave a pointer to freed
// memory.
const std::string kD3D9CubeBlurPixelSource = ShaderModel3CubeBlurPixelProgram();
const TeamMadeD3D9Stage kD3D9CubeBlurPixelStage = {
    kShaderGpuProgramDX9PixelSM30,
    kD3D9CubeBlurPixelSource.c_str(),
    {{"_Level", 0, false, true}, {"_Texel", 1, false, true}, {"_Scale", 2, false, true}, {"_Radius", 3, false, true}},
    "_MainTex",
    {},
    nullptr,
    2,
    {},
    4};
const TeamMadeD3D9Pair kD3D9CubeBlurPair = {&kD3D9CubeFaceVertexStage, &kD3D9CubeBlurPixelStage};

// The billboards' orange: the outline corners placed about their centres.
const TeamMadeD3D9Stage kD3D9BillboardColorVertexStage = {
    kShaderGpuProgramDX9VertexSM30,
    kShaderModel3BillboardColorVertexProgram,
    {{"glstate_matrix_mvp", 0, true}, {"quelt_BillboardTangent", 4, false}, {"quelt_BillboardSize", 5, false}},
    nullptr,
    {{0, 0}, {3, 4}, {4, 5}}};
// The colour is part of the program, so there are no parameters. The vertex stage's tangent and
// size at c4 and c5 place the corners.
const TeamMadeD3D9Stage kD3D9OrangePixelStage = {
    kShaderGpuProgramDX9PixelSM30, kShaderModel3OrangePixelProgram, {}, nullptr, {}};
const TeamMadeD3D9Pair kD3D9BillboardColorPair = {&kD3D9BillboardColorVertexStage, &kD3D9OrangePixelStage};

// The trees swaying in their wind and the terrain's bent mesh trees: their
// own vertex programs before the colour shaders' pixel program.
const TeamMadeD3D9Stage kD3D9TreeSwayVertexStage = {kShaderGpuProgramDX9VertexSM30,
                                                    kShaderModel3TreeSwayVertexProgram,
                                                    {{"glstate_matrix_mvp", 0, true},
                                                     {"_World2Object", 4, true},
                                                     {"_ST_WindVector", 8, false},
                                                     {"_ST_WindGlobal", 9, false},
                                                     {"_ST_WindBranch", 10, false}},
                                                    nullptr,
                                                    {{0, 0}}};
// The swaying happens in the vertex stage alone, which is why the plain colour pixel stage can be
// reused. The wind's three vectors follow the two matrices, at c8..c10.
const TeamMadeD3D9Pair kD3D9TreeSwayPair = {&kD3D9TreeSwayVertexStage, &kD3D9ColorPixelStage};
const TeamMadeD3D9Stage kD3D9TerrainTreeSwayVertexStage = {
    kShaderGpuProgramDX9VertexSM30,
    kShaderModel3TerrainTreeSwayVertexProgram,
    {{"glstate_matrix_mvp", 0, true}, {"_TerrainEngineBendTree", 4, true}, {"_TreeInstanceScale", 8, false}},
    nullptr,
    {{0, 0}}};
const TeamMadeD3D9Pair kD3D9TerrainTreeSwayPair = {&kD3D9TerrainTreeSwayVertexStage, &kD3D9ColorPixelStage};

} // namespace

// The Direct3D 9 pair of a team-made shader with one program and no
// keywords.
const TeamMadeD3D9Pair* FindSingleProgramD3D9Pair(const char* fileName)
{
    // Names are compared by content, as strcmp does, with upper and lower case distinct, and
    // `fileName` must not be null. Several file names may share a pair, as here, where the clear
    // shader draws with the vertex colour programs.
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
    // The two clip shaders differ by the index alone, which picks the pixel program made without
    // or with the text variant.
    if (std::strcmp(fileName, "Internal-GUITextureClip.shader") == 0)
        return &kD3D9GUIClipPairs[0];
    if (std::strcmp(fileName, "Internal-GUITextureClipText.shader") == 0)
        return &kD3D9GUIClipPairs[1];
    if (std::strcmp(fileName, kUIDefaultShaderFileName) == 0)
        return &kD3D9UIDefaultPair;
    if (std::strcmp(fileName, "Internal-CombineDepthNormals.shader") == 0)
        return &kD3D9CombineDepthNormalsPair;
    if (std::strcmp(fileName, kProjectorShaderFileName) == 0)
        return &kD3D9ProjectorPair;
    if (std::strcmp(fileName, kWindVectorShaderFileName) == 0)
        return &kD3D9WindVectorPair;
    if (std::strcmp(fileName, "Camera-DepthNormalTexture.shader") == 0)
        return &kD3D9DepthNormalsPair;
    if (std::strcmp(fileName, kCubeCopyShaderFileName) == 0)
        return &kD3D9CubeCopyPair;
    if (std::strcmp(fileName, kCubeBlendShaderFileName) == 0)
        return &kD3D9CubeBlendPair;
    if (std::strcmp(fileName, kCubeBlurShaderFileName) == 0)
        return &kD3D9CubeBlurPair;
    if (std::strcmp(fileName, kBillboardColorShaderFileName) == 0)
        return &kD3D9BillboardColorPair;
    if (std::strcmp(fileName, kTreeSwayShaderFileName) == 0)
        return &kD3D9TreeSwayPair;
    if (std::strcmp(fileName, kTerrainTreeSwayShaderFileName) == 0)
        return &kD3D9TerrainTreeSwayPair;
    if (std::strcmp(fileName, kGIDebugTextureUVShaderFileName) == 0)
        return &kD3D9GIDebugTextureUVPair;
    if (std::strcmp(fileName, kGIDebugUV1sAsPositionsShaderFileName) == 0)
        return &kD3D9GIDebugUV1sPair;
    // Reached by a file name that matches none of the above, so a caller has to be ready for
    // nullptr.
    return nullptr;
}

namespace
{

// The first splat passes' indirect light, as QUELT_GLSL_LIT_INDIRECT
// computes it: the harmonics quelt_SHAr ... quelt_SHC (c43..c49) at the
// normalized normal (r11), clamped at 0, and with a realtime lightmap
// quelt_DynamicLightmap (the sampler after the layers) at TEXCOORD 0
// through quelt_DynamicLightmapST (c51) decoded by
// quelt_DynamicLightmap_HDR (c50), added to the ambient colour (c7) in r24,
// which every use of the ambient then reads. Temporaries r24..r28.
std::string ShaderModel3TerrainWithIndirect(const std::string& program, bool realtime, bool normalMaps)
{
    // Works on the text as the lit version does, with the normal's nrm line and the shadow
    // definitions as anchors; if either is missing the result is empty. The registers differ
    // because the terrain's own parameters reach further up than the lit pass's.
    std::string text = program;
    const std::string normal = "nrm r11.xyz, v2\n";
    const size_t at = text.find(normal);
    const size_t definitions = text.find(kShaderModel3LitShadowDefinitions);
    if (at == std::string::npos || definitions == std::string::npos)
        return {};
    // Samplers 2..5 hold the layers and, with normal maps, 6..9 hold those, so the lightmap takes
    // the next one. D3D9TerrainSplatPixelStage appends its name last to the texture list, which
    // gives the same number.
    const std::string sampler = normalMaps ? "s10" : "s6";
    std::string indirect = "mov r28.xyz, r11\nmov r28.w, c20.x\ndp4 r25.x, c43, r28\ndp4 r25.y, c44, r28\n"
                           "dp4 r25.z, c45, r28\nmul r26, r28.xyzz, r28.yzzx\ndp4 r27.x, c46, r26\n"
                           "dp4 r27.y, c47, r26\ndp4 r27.z, c48, r26\nadd r25.xyz, r25, r27\nmul r26.x, r28.x, r28.x\n"
                           "mad r26.x, r28.y, -r28.y, r26.x\nmad r25.xyz, c49, r26.x, r25\nmax r25.xyz, r25, c20.z\n";
    // No extra TEXCOORD is needed: c51 scales and offsets the terrain's first coordinate here in
    // the pixel program. That lets the realtime variants keep the ordinary lit vertex stage.
    if (realtime)
        indirect += "mad r26.xy, v0, c51, c51.zw\ntexld r26, r26, " + sampler +
                    "\npow r26.w, r26.w, c50.y\nmul r26.w, r26.w, c50.x\nmad r25.xyz, r26, r26.w, r25\n";
    // A constant register cannot be written, so the sum of ambient and indirect light goes into
    // r24, and the later reads of c7 are then turned to it.
    indirect += "mov r24, c7\nadd r24.xyz, r24, r25\n";
    // Goes in directly behind the nrm line, because the harmonics need r11 already normalized.
    // This later place is edited before the definitions' one, so `definitions` is still right when
    // the sampler's declaration is inserted.
    text.insert(at + normal.size(), indirect);
    if (realtime)
        text.insert(definitions, "dcl_2d " + sampler + "\n");
    // The ambient's uses: per layer, or once for the blended layers.
    size_t uses = 0;
    // Both lines end in "c7\n", so the last three characters back is where the register starts. In
    // the first, 19 characters long, that is offset 16. The inserted "mov r24, c7" matches neither
    // line and keeps reading the real ambient colour.
    for (const std::string& use : {std::string("add r5.xyz, r4, c7\n"), std::string("mad r2.xyz, c6, r2.x, c7\n")})
        for (size_t found = text.find(use); found != std::string::npos; found = text.find(use, found))
        {
            text.replace(found + use.size() - 3, 2, "r24");
            found += use.size();
            ++uses;
        }
    // With no use replaced, the indirect light would be computed and then ignored, so the function
    // reports failure with an empty string, as it does for a missing anchor.
    return uses == 0 ? std::string() : text;
}
// The diffuse, specular and standard terrains' splat passes, one for each
// of kTerrainSplatVariants without and with the layers' normal maps (stage
// i: diffuse, specular, standard by i / (2 x variants), normal maps by
// (i / variants) % 2, variant i % variants): the control map at s0, the
// light's shadow map at s1, the layers at s2..s5, their normal maps at
// s6..s9; the first passes take the indirect light. Then the specular
// type's base map for each way the main light's shadow arrives; then the
// first passes again with the realtime lightmap (at s6, or s10 after the
// normal maps), by type, normal maps and first pass variant.
constexpr size_t kD3D9TerrainFirstPassCount = 4;
// The index where the realtime variants begin: six groups of splat variants (three types, each
// without and with normal maps) and then the four base map programs. FindD3D9TerrainSplatPair
// computes its last group of indices from it.
constexpr size_t kD3D9TerrainRealtimeStart = 6 * kTerrainSplatVariantCount + 4;
const std::vector<std::string> kD3D9TerrainSources = []
{
    // Three runs are pushed in a fixed order: splat passes, base maps, realtime first passes. The
    // stage and pair vectors repeat that order, and the lookup goes by index, so a new program in
    // the middle would shift what comes after it.
    std::vector<std::string> sources;
    // The program generator's numbers are 0 diffuse, 1 specular and 3 standard; 2 is the specular
    // base map, made separately below. The indices count the types as 0, 1, 2, so the generator's
    // 3 is type 2 in D3D9TerrainSplatPixelStage.
    for (int kind : {0, 1, 3})
        for (int normalMaps = 0; normalMaps < 2; ++normalMaps)
            for (const TerrainSplatVariant& variant : kTerrainSplatVariants)
            {
                std::string source =
                    ShaderModel3TerrainPixelProgram(kind, variant.added, variant.spot, variant.shadow, normalMaps == 1);
                // An added pass puts one more light on top of a first pass, so it is left without
                // indirect light; otherwise that light would be counted once more for each pass.
                sources.push_back(variant.added ? source
                                                : ShaderModel3TerrainWithIndirect(source, false, normalMaps == 1));
            }
    for (int shadow = 0; shadow < 4; ++shadow)
        sources.push_back(ShaderModel3TerrainPixelProgram(2, false, false, shadow));
    // Relies on the first four entries of kTerrainSplatVariants being the first passes, as it
    // takes their shadow numbers and passes false for both `added` and `spot`. Each of the six
    // groups has four programs here, 24 in all.
    for (int kind : {0, 1, 3})
        for (int normalMaps = 0; normalMaps < 2; ++normalMaps)
            for (size_t v = 0; v < kD3D9TerrainFirstPassCount; ++v)
                sources.push_back(ShaderModel3TerrainWithIndirect(
                    ShaderModel3TerrainPixelProgram(kind, false, false, kTerrainSplatVariants[v].shadow,
                                                    normalMaps == 1),
                    true, normalMaps == 1));
    return sources;
}();
std::vector<TeamMadeD3D9Parameter> D3D9TerrainShadowParameters(int shadow, int base,
                                                               std::vector<TeamMadeD3D9Parameter> head)
{
    // 1 and 5 are hard shadow maps, 2 and 6 soft ones, 3 is the screen mask and 4 a point light's
    // cube map. Other numbers, 0 among them, add nothing. With base 22, a soft map fills c22..c31
    // and the cube map c22 and c23.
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
// Stage i as kD3D9TerrainSources numbers the splat passes, its first pass
// with the realtime lightmap where `realtime`.
TeamMadeD3D9Stage D3D9TerrainSplatPixelStage(size_t i, const char* source, bool realtime)
{
    // Undoes the index arithmetic. With N variants, i = 3 x N + 2 gives type 1, specular; (3 % 2)
    // = 1, so with normal maps; and variant 2. The order is the one in which kD3D9TerrainSources
    // pushes its splat passes.
    const size_t kind = i / (2 * kTerrainSplatVariantCount);
    const bool specular = kind == 1, standard = kind == 2;
    const bool normalMaps = (i / kTerrainSplatVariantCount) % 2 == 1;
    // These follow the two named textures, so their position here sets their sampler: the first is
    // s2, and the normal maps begin at s6.
    std::vector<const char*> layers = {"_Splat0", "_Splat1", "_Splat2", "_Splat3"};
    if (normalMaps)
        layers.insert(layers.end(), {"_Normal0", "_Normal1", "_Normal2", "_Normal3"});
    const TerrainSplatVariant& variant = kTerrainSplatVariants[i % kTerrainSplatVariantCount];
    std::vector<TeamMadeD3D9Parameter> head = {{"_Control_ST", 0, false}, {"_Splat0_ST", 1, false},
                                               {"_Splat1_ST", 2, false},  {"_Splat2_ST", 3, false},
                                               {"_Splat3_ST", 4, false},  {"_WorldSpaceLightPos0", 5, false},
                                               {"_LightColor0", 6, false}};
    // c7 has two uses: an added pass has the light's matrix there, filling c7..c10, and a first
    // pass the ambient colour in one register. The indirect light's rewriting replaces reads of c7
    // and so suits first passes alone.
    if (variant.added)
        head.push_back({"_LightMatrix0", 7, true});
    else
        head.push_back({"glstate_lightmodel_ambient", 7, false});
    // The first register after what c7 holds: 7 + 4 = 11 behind the matrix, 7 + 1 = 8 behind the
    // ambient colour. The type's own parameters are counted from it.
    const int own = variant.added ? 11 : 8;
    if (specular || standard)
        head.push_back({"_WorldSpaceCameraPos", own, false});
    if (specular)
    {
        head.push_back({"_SpecColor", own + 1, false});
        head.push_back({"_Shininess", own + 2, false, true});
    }
    // Uses the most registers: the camera position at `own`, four metallic and four smoothness
    // values after it. That is c8..c16 in a first pass and c11..c19 in an added one, short of c20,
    // from which the program reads constants.
    if (standard)
    {
        static const char* const kMetallic[4] = {"_Metallic0", "_Metallic1", "_Metallic2", "_Metallic3"};
        static const char* const kSmoothness[4] = {"_Smoothness0", "_Smoothness1", "_Smoothness2", "_Smoothness3"};
        for (int layer = 0; layer < 4; ++layer)
            head.push_back({kMetallic[layer], own + 1 + layer, false, true});
        for (int layer = 0; layer < 4; ++layer)
            head.push_back({kSmoothness[layer], own + 5 + layer, false, true});
    }
    // A diffuse first pass has no parameters of its own, so its shadow begins at c8, directly
    // after the ambient colour. The others begin at c22, past the standard type's last register
    // and c20. A soft shadow from c22 ends at c31, well before the harmonics at c43.
    std::vector<TeamMadeD3D9Parameter> parameters =
        D3D9TerrainShadowParameters(variant.shadow, !specular && !standard && !variant.added ? 8 : 22, head);
    // The condition matches the one under which the source was rewritten: first passes read
    // c43..c49 and added ones do not.
    if (!variant.added)
        for (int k = 0; k < 7; ++k)
            parameters.push_back({kD3D9IndirectNames[k], 43 + k, false});
    // Matches the lines added for the realtime lightmap: c50 decodes the texel and c51 places it.
    // The texture is appended last so that it follows the layers and, where present, their normal
    // maps.
    if (realtime)
    {
        parameters.push_back({"quelt_DynamicLightmap_HDR", 50, false});
        parameters.push_back({"quelt_DynamicLightmapST", 51, false});
        layers.push_back("quelt_DynamicLightmap");
    }
    // The layers keep their samplers from s2 on even without a shadow, when the second texture is
    // nullptr. The dimension is 4 for shadow 4, the cube map, and 2 otherwise.
    return {kShaderGpuProgramDX9PixelSM30,
            source,
            parameters,
            "_Control",
            {},
            variant.shadow != 0 ? "_ShadowMapTexture" : nullptr,
            variant.shadow == 4 ? 4 : 2,
            layers};
}
const std::vector<TeamMadeD3D9Stage> kD3D9TerrainPixelStages = []
{
    std::vector<TeamMadeD3D9Stage> stages;
    // Stage i takes source i, so the two vectors must be built in the same order. The sources are
    // complete and const by this point, which keeps the c_str() pointers good.
    for (size_t i = 0; i < 6 * kTerrainSplatVariantCount; ++i)
        stages.push_back(D3D9TerrainSplatPixelStage(i, kD3D9TerrainSources[i].c_str(), false));
    // The specular base map uses c0..c7 for itself and puts its shadow at c22. Its four programs
    // are the shadow numbers 0 to 3, none, hard, soft and mask, so the second texture is a flat
    // map when there is one.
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
    // The realtime programs come in groups of four while the splat index counts groups of all
    // variants, so r has to be translated. For r = 13 the group is 13 / 4 = 3 and the variant 13 %
    // 4 = 1: the specular type with normal maps, its second first pass.
    for (size_t r = 0; r < 6 * kD3D9TerrainFirstPassCount; ++r)
    {
        // Type and normal maps by r / first passes, the variant r % first passes.
        const size_t i = (r / kD3D9TerrainFirstPassCount) * kTerrainSplatVariantCount + r % kD3D9TerrainFirstPassCount;
        stages.push_back(
            D3D9TerrainSplatPixelStage(i, kD3D9TerrainSources[kD3D9TerrainRealtimeStart + r].c_str(), true));
    }
    return stages;
}();
// One pair for each stage, in the same order, so an index for the sources fits here too. The
// address of an element is kept, which is sound because the stage vector does not change after its
// initializer.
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
// This pair and the two detail pairs below bring their own vertex stages, while the splat passes
// run on the lit one.
const TeamMadeD3D9Pair kD3D9TerrainBillboardTreePair = {&kD3D9TerrainBillboardTreeVertexStage,
                                                        &kD3D9TerrainBillboardTreePixelStage};
const std::string kD3D9TerrainDetailVertexSources[2] = {ShaderModel3TerrainDetailVertexProgram(false),
                                                        ShaderModel3TerrainDetailVertexProgram(true)};
// Stage 0 is for meshes and stage 1 for billboards. The billboards also need the camera's right
// and up axes, at c6 and c7, and one more vertex input, {7, 6}, to build their quads.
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
// Both kinds of detail end in this stage, so its cutoff and squared distance limit apply to meshes
// and billboards alike.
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
    // Rows are the types and columns first and added pass, in the order the index arithmetic
    // expects. The comparison below is by pointer, so callers have to pass these very constants
    // and not a copy of the text.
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
            // The name must stand at the very front of the set to be found. When it is the whole
            // set, nothing is left; otherwise the keyword and the space after it are cut off, and
            // the rest is compared with the variants' keywords.
            const bool normalMaps = set.compare(0, normalMapped.size(), normalMapped) == 0;
            std::string rest = !normalMaps                         ? set
                               : set.size() == normalMapped.size() ? ""
                                                                   : set.substr(normalMapped.size() + 1);
            // The realtime lightmap's keyword ends a first pass's set.
            const std::string realtimeKeyword = "DYNAMICLIGHTMAP_ON";
            // The size is checked first, since a shorter string would make the start position wrap
            // around. "_TERRAIN_NORMAL_MAP DYNAMICLIGHTMAP_ON" has already lost its front here,
            // leaves an empty `rest` after the cut, and so finds the first pass without keywords.
            const bool realtime =
                rest.size() >= realtimeKeyword.size() &&
                rest.compare(rest.size() - realtimeKeyword.size(), realtimeKeyword.size(), realtimeKeyword) == 0;
            if (realtime)
            {
                // Cuts the keyword and then the space that joined it to the one before, as the
                // variants' keywords end without a space.
                rest.erase(rest.size() - realtimeKeyword.size());
                if (!rest.empty() && rest.back() == ' ')
                    rest.pop_back();
                // Added passes have no realtime lightmap variants, so such a set finds no splat
                // pair.
                if (added == 1)
                    continue;
            }
            // The same group number as in kD3D9TerrainSources: specular (1) with normal maps is 2
            // x 1 + 1 = 3. It is multiplied by the variant count for the ordinary passes and by
            // four for the realtime ones.
            const size_t group = 2 * kind + (normalMaps ? 1 : 0);
            for (size_t v = 0; v < kTerrainSplatVariantCount; ++v)
                if (kTerrainSplatVariants[v].added == (added == 1) && rest == kTerrainSplatVariants[v].keywords)
                {
                    if (!realtime)
                        return &kD3D9TerrainPairs[group * kTerrainSplatVariantCount + v];
                    // The realtime part holds the first four variants of each group alone, so a
                    // later match must not be used as an index into it.
                    if (v < kD3D9TerrainFirstPassCount)
                        return &kD3D9TerrainPairs[kD3D9TerrainRealtimeStart + group * kD3D9TerrainFirstPassCount + v];
                }
        }
    // The base map programs were made with shadow numbers 0 to 3 but are found here by the
    // keywords of variants 0 to 3. The first four variants therefore have to stay in the order
    // none, hard map, soft map, mask.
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
    {{"_Color", 0, false}, {"quelt_Ambient", 1, false}, {"_SpecColor", 2, false}, {"_Glossiness", 3, false, true}},
    "_MainTex",
    {}};
const TeamMadeD3D9Stage kD3D9LitPrePassBasePixelStage = {
    kShaderGpuProgramDX9PixelSM30, kShaderModel3LitPrePassBasePixelProgram, {}, nullptr, {}};
const TeamMadeD3D9Pair kD3D9LitPrePassBasePair = {&kD3D9LitVertexStage, &kD3D9LitPrePassBasePixelStage};
const std::string kD3D9LitPrePassFinalSources[2] = {ShaderModel3LitPrePassFinalPixelProgram(false),
                                                    ShaderModel3LitPrePassFinalPixelProgram(true)};
// Index 0 is for the 8-bit light buffer and 1 for the HDR one. The parameters are the same; the
// programs differ in how they read _LightBuffer at sampler 1. _ScreenParams sits at c2.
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
// With the indirect light: the G-buffer pass's ambient (half quelt_Ambient
// plus it, times the albedo) and the final pass's light beside the light
// buffer's, each without and with a realtime lightmap (the final pass for
// the 8-bit and the HDR light buffer).
const std::string kD3D9LitDeferredIndirectSources[6] = {
    ShaderModel3WithIndirectAt(kShaderModel3LitGBufferPixelProgram, false, "mul r2.xyz, r0, c1\nmul r2.xyz, r2, c4.z\n",
                               "mad r11.xyz, c1, c4.y, r11\nmul r2.xyz, r0, r11\nmul r2.xyz, r2, -c32.y\n"),
    ShaderModel3WithIndirectAt(kShaderModel3LitGBufferPixelProgram, true, "mul r2.xyz, r0, c1\nmul r2.xyz, r2, c4.z\n",
                               "mad r11.xyz, c1, c4.y, r11\nmul r2.xyz, r0, r11\nmul r2.xyz, r2, -c32.y\n"),
    ShaderModel3WithIndirectAt(kD3D9LitPrePassFinalSources[0], false, "mad r1.xyz, c1, c4.x, r1\n",
                               "add r1.xyz, r1, r11\nmad r1.xyz, c1, c4.x, r1\n"),
    ShaderModel3WithIndirectAt(kD3D9LitPrePassFinalSources[1], false, "mad r1.xyz, c1, c4.x, r1\n",
                               "add r1.xyz, r1, r11\nmad r1.xyz, c1, c4.x, r1\n"),
    ShaderModel3WithIndirectAt(kD3D9LitPrePassFinalSources[0], true, "mad r1.xyz, c1, c4.x, r1\n",
                               "add r1.xyz, r1, r11\nmad r1.xyz, c1, c4.x, r1\n"),
    ShaderModel3WithIndirectAt(kD3D9LitPrePassFinalSources[1], true, "mad r1.xyz, c1, c4.x, r1\n",
                               "add r1.xyz, r1, r11\nmad r1.xyz, c1, c4.x, r1\n")};
// Copies the base stage and gives it the rewritten program with the registers that program reads.
// `source` is taken by reference and only its pointer is kept, so it must be a string that
// outlives the stage; a temporary would leave the pointer dangling.
TeamMadeD3D9Stage D3D9WithIndirect(const TeamMadeD3D9Stage& base, bool realtime, const std::string& source)
{
    TeamMadeD3D9Stage stage = base;
    stage.source = source.c_str();
    for (int k = 0; k < 7; ++k)
        stage.parameters.push_back({kD3D9IndirectNames[k], 24 + k, false});
    if (realtime)
    {
        stage.parameters.push_back({"quelt_DynamicLightmap_HDR", 31, false});
        stage.moreTextures = {"quelt_DynamicLightmap"};
    }
    return stage;
}
// The order matches the sources: G-buffer without and with the lightmap, then the final pass as
// 8-bit, HDR, 8-bit with lightmap, HDR with lightmap. The G-buffer text ends with a factor of -1:
// albedo 0.5, half ambient 0.2 and indirect 0.3 give 0.5 x 0.5 = 0.25, stored as -0.25.
const TeamMadeD3D9Stage kD3D9LitDeferredIndirectStages[6] = {
    D3D9WithIndirect(kD3D9LitGBufferPixelStage, false, kD3D9LitDeferredIndirectSources[0]),
    D3D9WithIndirect(kD3D9LitGBufferPixelStage, true, kD3D9LitDeferredIndirectSources[1]),
    D3D9WithIndirect(kD3D9LitPrePassFinalPixelStages[0], false, kD3D9LitDeferredIndirectSources[2]),
    D3D9WithIndirect(kD3D9LitPrePassFinalPixelStages[1], false, kD3D9LitDeferredIndirectSources[3]),
    D3D9WithIndirect(kD3D9LitPrePassFinalPixelStages[0], true, kD3D9LitDeferredIndirectSources[4]),
    D3D9WithIndirect(kD3D9LitPrePassFinalPixelStages[1], true, kD3D9LitDeferredIndirectSources[5])};
// Indices 1, 4 and 5 have the realtime lightmap and so need the vertex stage that writes TEXCOORD
// 3. FindD3D9DeferredPair counts on this order.
const TeamMadeD3D9Pair kD3D9LitDeferredIndirectPairs[6] = {
    {&kD3D9LitVertexStage, &kD3D9LitDeferredIndirectStages[0]},
    {&kD3D9LitRealtimeVertexStage, &kD3D9LitDeferredIndirectStages[1]},
    {&kD3D9LitVertexStage, &kD3D9LitDeferredIndirectStages[2]},
    {&kD3D9LitVertexStage, &kD3D9LitDeferredIndirectStages[3]},
    {&kD3D9LitRealtimeVertexStage, &kD3D9LitDeferredIndirectStages[4]},
    {&kD3D9LitRealtimeVertexStage, &kD3D9LitDeferredIndirectStages[5]}};
// A set's place in this list is its index within each kind's nine pairs, and the sets are compared
// as whole strings, so the keywords must stand in the order in which callers join them.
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
// Keeps the texts, the stages pointing at them and the pairs pointing at the stages together, so
// that they live equally long. Copying it would leave the copy's pointers aimed at the original's
// elements.
struct D3D9DeferredLightPairs
{
    std::vector<std::string> sources;
    std::vector<TeamMadeD3D9Stage> stages;
    std::vector<TeamMadeD3D9Pair> pairs;
};
// Built on the first call and kept from then on, as a function's static object is initialized
// once, also when several threads arrive together. The returned reference and the addresses inside
// it stay good for the rest of the run.
const D3D9DeferredLightPairs& AllD3D9DeferredLightPairs()
{
    static const D3D9DeferredLightPairs built = []
    {
        D3D9DeferredLightPairs all;
        const size_t count = std::size(kD3D9DeferredLightKeywords);
        // Room for three kinds times nine sets, 27 of each, so the vectors do not grow while they
        // are filled.
        all.sources.reserve(3 * count);
        all.stages.reserve(3 * count);
        all.pairs.reserve(3 * count);
        for (int kind = 0; kind < 3; ++kind)
            for (const char* set : kD3D9DeferredLightKeywords)
            {
                // Turns the keyword set into a light and a shadow number, which choose the program
                // here and the parameters and textures below.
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
                // The parameters above end at c16: three matrices at c1..c12 and vectors at c0 and
                // c13..c16. The shadow's start comes from a shared constant, so the register
                // numbers here and in the program text cannot drift apart.
                const int base = kShaderModel3DeferredLightShadowBase;
                // 6 is the cube map, which needs two vectors, and the other numbers from 2 on are
                // maps with a matrix, 3 being the soft one. Number 1 adds nothing: the two
                // parameters D3D9ScreenShadowParameters would append are in the list already.
                if (shadow == 6)
                {
                    parameters.push_back({"_LightPositionRange", base, false});
                    parameters.push_back({"_LightShadowData", base + 1, false});
                }
                else if (shadow >= 2)
                    parameters = D3D9MapShadowParameters(base, shadow == 3, parameters);
                // The source stays null for now, since the pointer is set once all the texts are
                // in place.
                TeamMadeD3D9Stage stage = {
                    kShaderGpuProgramDX9PixelSM30, nullptr, parameters, "_CameraDepthTexture", {}};
                if (shadow != 0)
                    stage.secondTexture = "_ShadowMapTexture";
                if (shadow == 6)
                    stage.secondTextureDimension = 4;
                // These begin at sampler 2, so the cookie's sampler depends on the kind: s4 behind
                // the deferred path's two G-buffer textures, s3 behind the legacy path's normals.
                // The cookie has to be appended last for that to hold.
                if (kind == 0)
                    stage.moreTextures = {"_CameraGBufferTexture2", "_CameraGBufferTexture0"};
                else
                    stage.moreTextures = {"_CameraNormalsTexture"};
                if (light == 1)
                    stage.moreTextures.push_back("_LightTexture0");
                all.stages.push_back(stage);
            }
        // Pointers are taken after the last push, when the texts and stages have reached their
        // final places. Handing the finished object out moves the vectors at most, and a moved
        // vector keeps its elements where they are.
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
                                                              {"quelt_SpecCube1_ProbePosition", 13, false},
                                                              {"quelt_SpecCube0_ProbePosition", 14, false},
                                                              {"quelt_SpecCube0_HDR", 15, false}},
                                                             "_CameraDepthTexture",
                                                             {},
                                                             "quelt_SpecCube0",
                                                             4,
                                                             {"_CameraGBufferTexture2", "_CameraGBufferTexture1"}};
// Draws with the position alone, as the light passes do. Its probe cube is the second texture,
// with dimension 4, and the two G-buffer textures follow at samplers 2 and 3.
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
    // The set is empty or the lightmap's keyword by the time the index is chosen, so one test
    // picks pair 0 or 1. As for the terrain, the GLSL text is recognized by its address.
    if (glsl == kLitGBufferGLSL && (set.empty() || set == "DYNAMICLIGHTMAP_ON"))
        return &kD3D9LitDeferredIndirectPairs[set.empty() ? 0 : 1];
    if (glsl == kLitPrePassBaseGLSL && set.empty())
        return &kD3D9LitPrePassBasePair;
    if (glsl == kLitPrePassFinalGLSL)
    {
        // The order mirrors pairs 2 to 5: 8-bit, HDR, then both with the lightmap. "QUELT_HDR_ON
        // DYNAMICLIGHTMAP_ON" is entry 3 and gives pair 5.
        const char* const kSets[4] = {"", "QUELT_HDR_ON", "DYNAMICLIGHTMAP_ON", "QUELT_HDR_ON DYNAMICLIGHTMAP_ON"};
        for (int i = 0; i < 4; ++i)
            if (set == kSets[i])
                return &kD3D9LitDeferredIndirectPairs[2 + i];
    }
    if (glsl == kDeferredFinalGLSL && set.empty())
        return &kD3D9DeferredFinalPair;
    if (glsl == kDeferredReflectionGLSL && set.empty())
        return &kD3D9DeferredReflectionPair;
    if (glsl == kDeferredReflectionCompositeGLSL && set.empty())
        return &kD3D9DeferredReflectionCompositePair;
    // The kind is the one the light programs were made with, and -1 stands for a text that is no
    // light pass. Turning -1 into size_t for the index below would give a huge number, so it is
    // sent back first.
    const int kind = glsl == kDeferredLightGLSL     ? 0
                     : glsl == kPrePassLightGLSL    ? 1
                     : glsl == kPrePassLightHDRGLSL ? 2
                                                    : -1;
    if (kind < 0)
        return nullptr;
    // Pairs are stored by kind and then by set. "SPOT" is entry 4, so in the legacy path's 8-bit
    // kind it is pair 1 x 9 + 4 = 13. The pairs are built here on the first match and not before.
    for (size_t k = 0; k < std::size(kD3D9DeferredLightKeywords); ++k)
        if (set == kD3D9DeferredLightKeywords[k])
            return &AllD3D9DeferredLightPairs().pairs[size_t(kind) * std::size(kD3D9DeferredLightKeywords) + k];
    return nullptr;
}

} // namespace

// The lit shader's base and add passes without shadows and with a light's
// shadow from its map (Direct3D 9 has native shadow maps: the device
// compares a depth texture), the screen-space mask or a point light's cube
// map, its casters and its meta pass, and the screen-space shadow collector
// with native maps.
const TeamMadeD3D9Pair* FindD3D9Pair(const char* glsl, const std::vector<std::string>& keywords)
{
    // The lit passes' fog variants are their plain ones with the fog laid on.
    std::vector<std::string> plain = keywords;
    // The fog keyword is taken out of `plain`, and the same function is called again for what
    // remains, so a fogged variant needs no entry of its own in the table. Fog on a program other
    // than the two lit passes gives nullptr.
    if (const int fog = SplitFogKeyword(plain))
        return glsl == kLitGLSL || glsl == kLitAddGLSL
                   ? FoggedD3D9Pair(FindD3D9Pair(glsl, plain), fog, glsl == kLitAddGLSL)
                   : nullptr;
    // Joins the keywords with single spaces, in the order given; {"SPOT", "SHADOWS_DEPTH"} becomes
    // "SPOT SHADOWS_DEPTH". Nothing is sorted, so the same keywords in another order match no
    // entry.
    std::string set;
    for (const std::string& keyword : keywords)
        set += (set.empty() ? "" : " ") + keyword;
    // SHADOWS_SCREEN alone means the screen-space mask, and with SHADOWS_NATIVE the light's own
    // map read directly. That is why the two sets lead to different pairs in both the base and the
    // add pass.
    const struct
    {
        const char* glsl;
        const char* keywords;
        const TeamMadeD3D9Pair* pair;
    } kPairs[] = {
        {kLitGLSL, "", &kD3D9LitIndirectPairs[0]},
        {kLitGLSL, "SHADOWS_SCREEN SHADOWS_NATIVE", &kD3D9LitIndirectPairs[1]},
        {kLitGLSL, "SHADOWS_SCREEN SHADOWS_NATIVE SHADOWS_SOFT", &kD3D9LitIndirectPairs[2]},
        {kLitGLSL, "SHADOWS_SCREEN", &kD3D9LitIndirectPairs[3]},
        {kLitGLSL, "DYNAMICLIGHTMAP_ON", &kD3D9LitIndirectPairs[4]},
        {kLitGLSL, "SHADOWS_SCREEN SHADOWS_NATIVE DYNAMICLIGHTMAP_ON", &kD3D9LitIndirectPairs[5]},
        {kLitGLSL, "SHADOWS_SCREEN SHADOWS_NATIVE SHADOWS_SOFT DYNAMICLIGHTMAP_ON", &kD3D9LitIndirectPairs[6]},
        {kLitGLSL, "SHADOWS_SCREEN DYNAMICLIGHTMAP_ON", &kD3D9LitIndirectPairs[7]},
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
    // The base pass goes through ReflectedD3D9Pair on its way out, while the other programs are
    // returned as they stand. Since a fogged lookup comes through here as well, its fog is laid
    // over the result of that step.
    for (const auto& entry : kPairs)
        if (glsl == entry.glsl && set == entry.keywords)
            return glsl == kLitGLSL ? ReflectedD3D9Pair(entry.pair) : entry.pair;
    // Asked before the terrain lookup, which has the last word: when it finds nothing either, its
    // nullptr is the answer for the whole search.
    if (const TeamMadeD3D9Pair* deferred = FindD3D9DeferredPair(glsl, set))
        return deferred;
    return FindD3D9TerrainSplatPair(glsl, set);
}

// The team-made shaders' Direct3D 11 and 12 programs: each stage's assembler
// text, constant buffer and textures, by the GLSL program and keyword set
// they stand for.

#include "Tools/DxbcAssembler/DxbcPrograms.h"
#include "Tools/GameBuilder/TeamMadeShaderTables.h"

#include "Runtime/GfxDevice/GpuProgram.h"

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace
{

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
// Four registers of 16 bytes make the 64 byte buffer. WithIndirect appends at bufferSize, so this
// size must stay the true end of the parameters, and the offsets must agree with the registers the
// assembler text reads. kLitBaseParameters repeats the same list for the shadowed base stages, so
// a change here belongs there too.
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
// With no parameters the stage takes -1 and a size of 0, the form used here for stages without a
// constant buffer. It has no texture either, so the caster's inputs are confined to the vertex
// stage.
const TeamMadeD3D12Stage kLitCasterPixelStage = {
    kShaderGpuProgramDX11PixelSM50, kDxbcZeroPixelProgram, -1, 0, {}, nullptr, {}};
// A pair holds the addresses of its stages, not copies. The stages therefore have to be objects
// that live as long as the pair and do not move, which is why they are named constants at
// namespace scope.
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
// The lit vertex stage serves the add pass too, so its outputs must keep matching what both the
// base and the add pixel programs take in. A change to that vertex program touches the terrain and
// legacy deferred pairs as well.
const TeamMadeD3D12Pair kLitAddPair = {&kLitVertexStage, &kLitAddPixelStage};
// Indexed by tap in MapShadowParameters, where each name gets the next 16 byte register.
const char* const kShadowOffsetNames[4] = {"_ShadowOffsets0", "_ShadowOffsets1", "_ShadowOffsets2", "_ShadowOffsets3"};
// The parameters of a light's shadow from its map, from the offset on.
std::vector<TeamMadeD3D12Parameter> MapShadowParameters(int offset, bool soft, std::vector<TeamMadeD3D12Parameter> head)
{
    // The list arrives by value, so the shared base lists stay as they are and the shadow's
    // entries go on the end of a copy. A hard shadow takes 96 bytes and a soft one 160. From
    // offset 64, the matrix is at 64, the shadow data at 128 and the fade centre at 144, ending at
    // 160; the four soft offsets then sit at 160, 176, 192 and 208, ending at 224. Callers write
    // the resulting size by hand, so both must change together.
    head.push_back({"_World2Shadow", offset, true});
    head.push_back({"_LightShadowData", offset + 64, false});
    head.push_back({"quelt_ShadowFadeCenterAndType", offset + 80, false});
    if (soft)
        for (int tap = 0; tap < 4; ++tap)
            head.push_back({kShadowOffsetNames[tap], offset + 96 + 16 * tap, false});
    return head;
}
// The first 64 bytes of the shadowed base programs' buffers. It must be defined above the stages
// that copy it, because objects in one source file are initialised in order of definition and a
// later list would still be empty when read.
const std::vector<TeamMadeD3D12Parameter> kLitBaseParameters = {{"_Color", 0, false},
                                                                {"_WorldSpaceLightPos0", 16, false},
                                                                {"_LightColor0", 32, false},
                                                                {"glstate_lightmodel_ambient", 48, false}};
// The add pass's own registers: three vectors, then a 64 byte matrix at 48, so a shadow's
// parameters begin at 112.
const std::vector<TeamMadeD3D12Parameter> kLitAddParameters = {{"_Color", 0, false},
                                                               {"_WorldSpaceLightPos0", 16, false},
                                                               {"_LightColor0", 32, false},
                                                               {"_LightMatrix0", 48, true}};
// The base pass with a directional light's shadow from its map, hard and
// soft.
const std::string kLitBaseShadowSources[2] = {DxbcLitBaseShadowPixelProgram(false),
                                              DxbcLitBaseShadowPixelProgram(true)};
// The sizes follow from the list: 64 + 96 = 160 for the hard shadow and 64 + 160 = 224 for the
// soft one. Each stage keeps a pointer into its string in kLitBaseShadowSources, so those strings
// must be built first and left unchanged afterwards.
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
// The parameters of a directional light's shadow from the screen-space
// mask, from the offset on: the target's size and whether it is upright.
std::vector<TeamMadeD3D12Parameter> ScreenShadowParameters(int offset, std::vector<TeamMadeD3D12Parameter> head)
{
    // Two registers, 32 bytes in total, which is what the stages using this add to their own size.
    head.push_back({"_ScreenParams", offset, false});
    head.push_back({"_ProjectionParams", offset + 16, false});
    return head;
}
// The base and add passes with a directional light's shadow from the mask.
const std::string kLitBaseScreenShadowSource = DxbcLitBaseScreenShadowPixelProgram();
// The first argument picks the spot light form and the second the shadow: 0 none, 1 and 2 a map
// hard and soft, 3 the screen-space mask, 4 a cube map, 5 and 6 a map compared in the program,
// hard and soft. The number must fit the parameter list given to the stage, as 3 goes with
// ScreenShadowParameters.
const std::string kLitAddScreenShadowSource = DxbcLitAddPixelProgram(false, 3);
// The base form ends at 64 + 32 = 96 bytes and the add form at 112 + 32 = 144. The mask is bound
// under the same name as a shadow map, so the program text decides how it is read.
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
// The lookup takes the second entry for an add pass with a directional light's mask. The base pass
// with the mask is reached through kLitIndirectPairs[3], whose stage is derived from the first of
// the pixel stages named here.
const TeamMadeD3D12Pair kLitScreenShadowPairs[2] = {{&kLitVertexStage, &kLitScreenShadowPixelStages[0]},
                                                    {&kLitVertexStage, &kLitScreenShadowPixelStages[1]}};
// The base passes' indirect light: the harmonics after each pass's own
// registers, and with a realtime lightmap its decode values after them, the
// lightmap at t2 and the coordinates from the third UV set.
const TeamMadeD3D12Stage kLitRealtimeVertexStage = []
{
    // Static, because the stage keeps a pointer to this text after the lambda has returned; a
    // plain local would leave it dangling.
    static const std::string source = DxbcLitRealtimeVertexProgram();
    // Starting from a copy keeps the plain lit stage's 128 bytes and three inputs unchanged. The
    // lightmap's scale and offset go into the next register, at 128, which brings the buffer to
    // 144.
    TeamMadeD3D12Stage stage = kLitVertexStage;
    stage.source = source.c_str();
    stage.bufferSize = 144;
    stage.parameters.push_back({"quelt_DynamicLightmapST", 128, false});
    // And the third texture coordinate.
    stage.bindings.push_back({5, 6});
    return stage;
}();
// The position in this array decides the register: name i is placed 16 * i bytes after the start
// of the indirect block, so quelt_SHC is 96 bytes in. Reordering the names would feed the programs
// the wrong coefficients.
const char* const kIndirectNames[7] = {"quelt_SHAr", "quelt_SHAg", "quelt_SHAb", "quelt_SHBr",
                                       "quelt_SHBg", "quelt_SHBb", "quelt_SHC"};
// The stage with its program's text in source (kept by the caller), the
// indirect light's parameters after the stage's own and its lightmap.
TeamMadeD3D12Stage WithIndirect(const TeamMadeD3D12Stage& base, bool realtime, const std::string& source)
{
    // The base stage is copied and its program, buffer size and parameters are adjusted. The
    // source string must outlive the result, since the stage stores a pointer to its characters.
    TeamMadeD3D12Stage stage = base;
    stage.source = source.c_str();
    // The new block starts where the base stage's buffer ends. For the soft shadow base of 224
    // bytes, the harmonics run from 224 to 336, the decode values sit at 336 and the buffer ends
    // at 352.
    const int offset = base.bufferSize;
    for (int i = 0; i < 7; ++i)
        stage.parameters.push_back({kIndirectNames[i], offset + 16 * i, false});
    if (realtime)
    {
        // This register comes straight after the seven harmonics, 7 * 16 = 112 bytes in.
        stage.parameters.push_back({"quelt_DynamicLightmap_HDR", offset + 112, false});
        // The list is replaced, not extended. That loses nothing for the bases passed here, which
        // have no further textures, but a base with a cookie texture would lose it.
        stage.moreTextures = {"quelt_DynamicLightmap"};
    }
    // Eight registers are added with or without the lightmap, so the size does not depend on
    // realtime; without it, the last register has no parameter naming it.
    stage.bufferSize = offset + 128;
    return stage;
}
// Without shadows, a shadow map hard and soft, the screen-space mask; each
// without and with the realtime lightmap.
constexpr size_t kLitIndirectCount = 8;
// Filled by the initialiser of kLitIndirectPixelStages, which is why it is not const and has to be
// defined above it. Once filled, the strings must not change, as the stages point into them.
std::string g_LitIndirectSources[kLitIndirectCount];
const std::vector<TeamMadeD3D12Stage> kLitIndirectPixelStages = []
{
    // The order sets the index used by the lookup: no shadow, hard map, soft map, screen mask. The
    // same four repeat from index 4 with the realtime lightmap, so 6 is 6 % 4 = 2, the soft map,
    // with the lightmap.
    const TeamMadeD3D12Stage* bases[4] = {&kLitBasePixelStage, &kLitBaseShadowPixelStages[0],
                                          &kLitBaseShadowPixelStages[1], &kLitScreenShadowPixelStages[0]};
    std::vector<TeamMadeD3D12Stage> stages;
    for (size_t i = 0; i < kLitIndirectCount; ++i)
    {
        // The text must be stored before WithIndirect runs, because that takes its character
        // pointer. The new program is made from the base stage's own text, so an edit to a base
        // program carries through to its indirect forms.
        g_LitIndirectSources[i] = DxbcLitWithIndirect(bases[i % 4]->source, i >= 4);
        stages.push_back(WithIndirect(*bases[i % 4], i >= 4, g_LitIndirectSources[i]));
    }
    return stages;
}();
const std::vector<TeamMadeD3D12Pair> kLitIndirectPairs = []
{
    // Entries from 4 on need the vertex stage that passes the third UV set along; the first four
    // keep the plain one. The addresses point into a const vector that is already complete, so
    // they stay valid.
    std::vector<TeamMadeD3D12Pair> pairs;
    for (size_t i = 0; i < kLitIndirectCount; ++i)
        pairs.push_back({i >= 4 ? &kLitRealtimeVertexStage : &kLitVertexStage, &kLitIndirectPixelStages[i]});
    return pairs;
}();
// The add pass with a point light's shadow from its cube map.
const std::string kLitAddCubeShadowSource = DxbcLitAddPixelProgram(false, 4);
// Two registers, 32 bytes. From the add pass's 112 they lie at 112 and 128, and the buffer ends at
// 144. Unlike a flat map's shadow, this one has no world-to-shadow matrix.
std::vector<TeamMadeD3D12Parameter> CubeShadowParameters(int offset, std::vector<TeamMadeD3D12Parameter> head)
{
    head.push_back({"_LightPositionRange", offset, false});
    head.push_back({"_LightShadowData", offset + 16, false});
    return head;
}
// The last two numbers are the dimensions of the main and second textures: 2 for the flat _MainTex
// and 4 for the cube shadow map. They have to be written out, because the second texture is
// treated as flat elsewhere when its dimension is omitted.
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
// Chosen for the keyword set POINT SHADOWS_CUBE; a point light without a shadow goes to
// kLitAddPair through the empty set.
const TeamMadeD3D12Pair kLitAddCubeShadowPair = {&kLitVertexStage, &kLitAddCubeShadowPixelStage};
// The add pass with a spot light's shadow from a map read without
// comparison samplers (the depth compared in the program), hard and soft.
const std::string kLitAddDepthShadowSources[2] = {DxbcLitAddPixelProgram(true, 5), DxbcLitAddPixelProgram(true, 6)};
// The buffers are the same as those of the spot light stages with comparison samplers, 112 + 96 =
// 208 and 112 + 160 = 272 bytes, because the difference lies in how the program reads the map. The
// cookie goes in the list of further textures, after _MainTex and the shadow map.
const TeamMadeD3D12Stage kLitAddDepthShadowPixelStages[2] = {
    {kShaderGpuProgramDX11PixelSM50,
     kLitAddDepthShadowSources[0].c_str(),
     0,
     208,
     MapShadowParameters(112, false, kLitAddParameters),
     "_MainTex",
     {},
     "_ShadowMapTexture",
     2,
     2,
     {"_LightTexture0"}},
    {kShaderGpuProgramDX11PixelSM50,
     kLitAddDepthShadowSources[1].c_str(),
     0,
     272,
     MapShadowParameters(112, true, kLitAddParameters),
     "_MainTex",
     {},
     "_ShadowMapTexture",
     2,
     2,
     {"_LightTexture0"}},
};
// Picked for a spot light's SHADOWS_DEPTH set when SHADOWS_NATIVE is absent, with SHADOWS_SOFT
// choosing the second entry.
const TeamMadeD3D12Pair kLitAddDepthShadowPairs[2] = {{&kLitVertexStage, &kLitAddDepthShadowPixelStages[0]},
                                                      {&kLitVertexStage, &kLitAddDepthShadowPixelStages[1]}};
// The add pass for a spot light without a shadow, then with its map's (hard,
// soft), then a directional light's with its map's. A spot light's cookie
// is the last texture.
const std::string kLitAddSources[4] = {DxbcLitAddPixelProgram(true, 0), DxbcLitAddPixelProgram(true, 1),
                                       DxbcLitAddPixelProgram(true, 2), DxbcLitAddPixelProgram(false, 1)};
// The first stage passes null for the second texture but still gives both dimensions, since the
// cookie's list follows them in the initialiser. The last stage is directional and has no cookie,
// so its initialiser stops at the shadow map.
const TeamMadeD3D12Stage kLitAddPixelStages[4] = {
    {kShaderGpuProgramDX11PixelSM50,
     kLitAddSources[0].c_str(),
     0,
     112,
     kLitAddParameters,
     "_MainTex",
     {},
     nullptr,
     2,
     2,
     {"_LightTexture0"}},
    {kShaderGpuProgramDX11PixelSM50,
     kLitAddSources[1].c_str(),
     0,
     208,
     MapShadowParameters(112, false, kLitAddParameters),
     "_MainTex",
     {},
     "_ShadowMapTexture",
     2,
     2,
     {"_LightTexture0"}},
    {kShaderGpuProgramDX11PixelSM50,
     kLitAddSources[2].c_str(),
     0,
     272,
     MapShadowParameters(112, true, kLitAddParameters),
     "_MainTex",
     {},
     "_ShadowMapTexture",
     2,
     2,
     {"_LightTexture0"}},
    {kShaderGpuProgramDX11PixelSM50,
     kLitAddSources[3].c_str(),
     0,
     208,
     MapShadowParameters(112, false, kLitAddParameters),
     "_MainTex",
     {},
     "_ShadowMapTexture"},
};
// The order must stay in step with kLitAddSources and kLitAddPixelStages, since FindD3D12Pair
// picks by number: 0 to 2 are the spot light plain, hard and soft, and 3 is the directional light
// with a hard map.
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
    64,
    {{"_Color", 0, false}, {"quelt_Ambient", 16, false}, {"_SpecColor", 32, false}, {"_Glossiness", 48, false, true}},
    "_MainTex",
    {}};
// Neither constants nor a texture: what this pass writes comes from the vertex stage's outputs and
// the program text.
const TeamMadeD3D12Stage kLitPrePassBasePixelStage = {
    kShaderGpuProgramDX11PixelSM50, kDxbcLitPrePassBasePixelProgram, -1, 0, {}, nullptr, {}};
// The object's transform still comes from the lit vertex stage, so the pass covers the same
// geometry as the final pass that follows it in this path.
const TeamMadeD3D12Pair kLitPrePassBasePair = {&kLitVertexStage, &kLitPrePassBasePixelStage};
// Index 0 is for the 8-bit light buffer and index 1 for the HDR one. The stages below and the
// indirect forms keep that order.
const std::string kLitPrePassFinalSources[2] = {DxbcLitPrePassFinalPixelProgram(false),
                                                DxbcLitPrePassFinalPixelProgram(true)};
// Shared by both final stages: three registers, 48 bytes. The indirect block added later therefore
// starts at 48.
const std::vector<TeamMadeD3D12Parameter> kLitPrePassFinalParameters = {
    {"_Color", 0, false}, {"quelt_Ambient", 16, false}, {"_ScreenParams", 32, false}};
// The two entries differ in program text alone, because the kind of light buffer changes how
// _LightBuffer is decoded and not which parameters are needed.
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
// With the indirect light: the G-buffer pass without and with a realtime
// lightmap, the final pass for each light buffer (8-bit, HDR) without and
// with one.
const std::string kLitDeferredIndirectSources[6] = {DxbcLitGBufferWithIndirect(false),
                                                    DxbcLitGBufferWithIndirect(true),
                                                    DxbcLitPrePassFinalWithIndirect(false, false),
                                                    DxbcLitPrePassFinalWithIndirect(true, false),
                                                    DxbcLitPrePassFinalWithIndirect(false, true),
                                                    DxbcLitPrePassFinalWithIndirect(true, true)};
// The order must match kLitDeferredIndirectSources line by line, or a stage would carry another
// program's text. The G-buffer stages grow from 64 to 192 bytes and the final ones from 48 to 176.
// Within the final stages the light buffer varies fastest: 2 and 3 are 8-bit and HDR without the
// lightmap, 4 and 5 the same with it.
const TeamMadeD3D12Stage kLitDeferredIndirectStages[6] = {
    WithIndirect(kLitGBufferPixelStage, false, kLitDeferredIndirectSources[0]),
    WithIndirect(kLitGBufferPixelStage, true, kLitDeferredIndirectSources[1]),
    WithIndirect(kLitPrePassFinalPixelStages[0], false, kLitDeferredIndirectSources[2]),
    WithIndirect(kLitPrePassFinalPixelStages[1], false, kLitDeferredIndirectSources[3]),
    WithIndirect(kLitPrePassFinalPixelStages[0], true, kLitDeferredIndirectSources[4]),
    WithIndirect(kLitPrePassFinalPixelStages[1], true, kLitDeferredIndirectSources[5])};
// Entries 1, 4 and 5 are the ones with the realtime lightmap, so they take the vertex stage that
// supplies the third UV set. Pairing one of them with the plain vertex stage would leave the pixel
// program without its lightmap coordinates.
const TeamMadeD3D12Pair kLitDeferredIndirectPairs[6] = {{&kLitVertexStage, &kLitDeferredIndirectStages[0]},
                                                        {&kLitRealtimeVertexStage, &kLitDeferredIndirectStages[1]},
                                                        {&kLitVertexStage, &kLitDeferredIndirectStages[2]},
                                                        {&kLitVertexStage, &kLitDeferredIndirectStages[3]},
                                                        {&kLitRealtimeVertexStage, &kLitDeferredIndirectStages[4]},
                                                        {&kLitRealtimeVertexStage, &kLitDeferredIndirectStages[5]}};
// The screen-space shadow collector with native maps: one map, cascades by
// split spheres or by split planes.
const std::string kCollectShadowsPixelSources[3] = {DxbcCollectShadowsPixelProgram(DxbcShadowCascades::kSingle),
                                                    DxbcCollectShadowsPixelProgram(DxbcShadowCascades::kSplitSpheres),
                                                    DxbcCollectShadowsPixelProgram(DxbcShadowCascades::kSplitPlanes)};
// The single-map layout: a vector at 0, matrices at 16 and 80, and the shadow data at 144, for 160
// bytes. The cascade forms keep this part and add to it, so an insertion here would shift the
// offsets written in CollectCascadeParameters.
const std::vector<TeamMadeD3D12Parameter> kCollectShadowsParameters = {{"_ZBufferParams", 0, false},
                                                                       {"_CameraToWorld", 16, true},
                                                                       {"_World2Shadow", 80, true},
                                                                       {"_LightShadowData", 144, false}};
std::vector<TeamMadeD3D12Parameter> CollectCascadeParameters(bool spheres)
{
    // The first cascade's matrix is already in the shared list at 80, so the four matrices are not
    // contiguous: the shadow data at 144 separates it from the other three at 160, 224 and 288.
    std::vector<TeamMadeD3D12Parameter> parameters = kCollectShadowsParameters;
    parameters.push_back({"_World2Shadow1", 160, true});
    parameters.push_back({"_World2Shadow2", 224, true});
    parameters.push_back({"_World2Shadow3", 288, true});
    if (spheres)
    {
        // Four spheres fill 352 to 416, and the squared radii take the last register, so the
        // buffer ends at 432.
        static const char* const kSpheres[4] = {"quelt_ShadowSplitSpheres0", "quelt_ShadowSplitSpheres1",
                                                "quelt_ShadowSplitSpheres2", "quelt_ShadowSplitSpheres3"};
        for (int sphere = 0; sphere < 4; ++sphere)
            parameters.push_back({kSpheres[sphere], 352 + 16 * sphere, false});
        parameters.push_back({"quelt_ShadowSplitSqRadii", 416, false});
    }
    else
    {
        // Near and far split distances take one register apiece from 352, ending the buffer at
        // 384. The spheres and the planes use the same offsets for different data, so this list
        // must go with the kSplitPlanes program.
        parameters.push_back({"_LightSplitsNear", 352, false});
        parameters.push_back({"_LightSplitsFar", 368, false});
    }
    return parameters;
}
// One vertex stage serves the native and the non-native collector in their three forms, so the six
// pixel programs must agree on its outputs. Its inputs are the position, the normal and the first
// texture coordinate, under the same binding numbers as the lit vertex stage.
const TeamMadeD3D12Stage kCollectShadowsVertexStage = {kShaderGpuProgramDX11VertexSM50,
                                                       kDxbcCollectShadowsVertexProgram,
                                                       0,
                                                       64,
                                                       {{"glstate_matrix_mvp", 0, true}},
                                                       nullptr,
                                                       {{0, 0}, {1, 2}, {3, 4}}};
// The sizes of 160, 432 and 384 bytes are the ends of the three layouts: one map, split spheres,
// split planes. Here the main texture is the camera's depth and the second is the shadow map.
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
// A single cascade uses entry 0 even when the split spheres keyword is also set, since one map
// needs no choice of cascade. With neither keyword the lookup takes entry 2, the split planes.
const TeamMadeD3D12Pair kCollectShadowsPairs[3] = {{&kCollectShadowsVertexStage, &kCollectShadowsPixelStages[0]},
                                                   {&kCollectShadowsVertexStage, &kCollectShadowsPixelStages[1]},
                                                   {&kCollectShadowsVertexStage, &kCollectShadowsPixelStages[2]}};
// The collector without native maps (the depth read and compared), in the
// same three forms.
const std::string kCollectDepthShadowsPixelSources[3] = {
    DxbcCollectShadowsPixelProgram(DxbcShadowCascades::kSingle, false),
    DxbcCollectShadowsPixelProgram(DxbcShadowCascades::kSplitSpheres, false),
    DxbcCollectShadowsPixelProgram(DxbcShadowCascades::kSplitPlanes, false)};
// Parameters, sizes and textures repeat those of kCollectShadowsPixelStages, because the layout
// does not depend on how the depth is compared. A change to one table's layout must be made in the
// other.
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
// The lookup uses these when SHADOWS_NATIVE is missing from the set, with the same order of forms
// as kCollectShadowsPairs.
const TeamMadeD3D12Pair kCollectDepthShadowsPairs[3] = {
    {&kCollectShadowsVertexStage, &kCollectDepthShadowsPixelStages[0]},
    {&kCollectShadowsVertexStage, &kCollectDepthShadowsPixelStages[1]},
    {&kCollectShadowsVertexStage, &kCollectDepthShadowsPixelStages[2]}};
// The terrain's splat passes: the first pass's program for each way the
// main light's shadow arrives, the add passes' for each added light, as the
// forward loop sets their keywords, each with and without the layers'
// normal maps, for each material type.
constexpr DxbcTerrainType kTerrainTypes[3] = {DxbcTerrainType::kDiffuse, DxbcTerrainType::kSpecular,
                                              DxbcTerrainType::kStandard};
// The GLSL of each type's first and add passes.
const char* TerrainSplatGLSL(size_t type, bool added)
{
    // The returned pointer is an identity as well as text: FindTerrainSplatPair compares it by
    // address with the program it is asked about. The rows follow the order of kTerrainTypes, and
    // type must be below 3.
    static const char* const kGLSL[3][2] = {{kTerrainSplatDiffuseGLSL, kTerrainSplatDiffuseAddedGLSL},
                                            {kTerrainSplatSpecularGLSL, kTerrainSplatSpecularAddedGLSL},
                                            {kTerrainSplatStandardGLSL, kTerrainSplatStandardAddedGLSL}};
    return kGLSL[type][added ? 1 : 0];
}
// The pass's own parameters, the material type's, then its shadow's.
std::vector<TeamMadeD3D12Parameter> TerrainSplatParameters(DxbcTerrainType type, const TerrainSplatVariant& variant,
                                                           int* size)
{
    // Registers common to both passes: seven vectors, ending at 112. What follows depends on the
    // pass, then on the material type, then on the shadow, so each later offset is worked out from
    // the one before.
    std::vector<TeamMadeD3D12Parameter> head = {{"_Control_ST", 0, false},  {"_Splat0_ST", 16, false},
                                                {"_Splat1_ST", 32, false},  {"_Splat2_ST", 48, false},
                                                {"_Splat3_ST", 64, false},  {"_WorldSpaceLightPos0", 80, false},
                                                {"_LightColor0", 96, false}};
    // An added light needs its 64 byte matrix where the first pass needs one ambient vector. That
    // is why the material's own values start at 176 in an add pass and at 128 in a first pass.
    if (variant.added)
        head.push_back({"_LightMatrix0", 112, true});
    else
        head.push_back({"glstate_lightmodel_ambient", 112, false});
    const int own = variant.added ? 176 : 128;
    // The camera position is for the two types with a specular term; the diffuse type adds nothing
    // of its own.
    if (type != DxbcTerrainType::kDiffuse)
        head.push_back({"_WorldSpaceCameraPos", own, false});
    // In a first pass these lie at 144 and 160, after the camera position at 128.
    if (type == DxbcTerrainType::kSpecular)
    {
        head.push_back({"_SpecColor", own + 16, false});
        head.push_back({"_Shininess", own + 32, false, true});
    }
    if (type == DxbcTerrainType::kStandard)
    {
        static const char* const kMetallic[4] = {"_Metallic0", "_Metallic1", "_Metallic2", "_Metallic3"};
        static const char* const kSmoothness[4] = {"_Smoothness0", "_Smoothness1", "_Smoothness2", "_Smoothness3"};
        // One register per layer, although the entries are marked as single values. In a first
        // pass the metallic values lie at 144, 160, 176 and 192 and the smoothness values at 208
        // to 256, ending at 272.
        for (int layer = 0; layer < 4; ++layer)
            head.push_back({kMetallic[layer], own + 16 + 16 * layer, false, true});
        for (int layer = 0; layer < 4; ++layer)
            head.push_back({kSmoothness[layer], own + 80 + 16 * layer, false, true});
    }
    // The register count comes from the code that assembles the program, so the shadow's
    // parameters start where the program expects them. The offsets written above must fit within
    // that count.
    const int offset = 16 * DxbcTerrainSplatRegisters(type, variant.added);
    // Indexed by the variant's shadow number: none, map hard and soft, screen mask, cube map, then
    // the depth map hard and soft. The values are the byte counts that the three helper functions
    // append, so they must change along with those functions.
    static const int kShadowBytes[7] = {0, 96, 160, 32, 32, 96, 160};
    *size = offset + kShadowBytes[variant.shadow];
    switch (variant.shadow)
    {
    // A map with comparison samplers and one compared in the program need the same parameters, so
    // 1 goes with 5 and 2 with 6. A shadow number of 0 falls to the default and adds nothing.
    case 1:
    case 5:
        head = MapShadowParameters(offset, false, head);
        break;
    case 2:
    case 6:
        head = MapShadowParameters(offset, true, head);
        break;
    case 3:
        head = ScreenShadowParameters(offset, head);
        break;
    case 4:
        head = CubeShadowParameters(offset, head);
        break;
    default:
        break;
    }
    // The first pass's indirect light: the harmonics, the realtime
    // lightmap's decode values and its scale and offset.
    if (!variant.added)
    {
        // The block begins at the size reached so far, after the shadow, and *size is raised only
        // once its entries are placed. Harmonics take 112 bytes, the decode values sit at 112 and
        // the scale and offset at 128, for 144 bytes. The scale and offset are given to the pixel
        // stage because the terrain pairs use the plain lit vertex stage, which lacks them.
        for (int i = 0; i < 7; ++i)
            head.push_back({kIndirectNames[i], *size + 16 * i, false});
        head.push_back({"quelt_DynamicLightmap_HDR", *size + 112, false});
        head.push_back({"quelt_DynamicLightmapST", *size + 128, false});
        *size += 144;
    }
    // The renderer keeps one buffer per name and size: one of the lit
    // vertex program's size would share its values.
    if (*size == kLitVertexStage.bufferSize)
        *size += 16;
    return head;
}
// Stage i: type i / (2 x variants), normal maps (i / variants) % 2, variant
// i % variants.
// Then the same again with the realtime lightmap (used for the first
// passes only).
constexpr size_t kTerrainSplatStageCount = 3 * 2 * kTerrainSplatVariantCount;
// The texts are finished before kTerrainSplatPixelStages is initialised, which matters because
// that vector takes pointers into them. Adding strings later could move them and break those
// pointers.
const std::vector<std::string> kTerrainSplatSources = []
{
    std::vector<std::string> sources;
    for (size_t i = 0; i < 2 * kTerrainSplatStageCount; ++i)
    {
        // Folding the index makes both halves decode alike. With V variants a half has 6V entries,
        // so i = 9V gives k = 3V: type 3V / 2V = 1 (specular), normal maps 3 % 2 = 1 (on), variant
        // 0, with the realtime lightmap because 9V is at least 6V.
        const size_t k = i % kTerrainSplatStageCount;
        const TerrainSplatVariant& variant = kTerrainSplatVariants[k % kTerrainSplatVariantCount];
        sources.push_back(DxbcTerrainSplatPixelProgram(kTerrainTypes[k / (2 * kTerrainSplatVariantCount)],
                                                       variant.added, (k / kTerrainSplatVariantCount) % 2 == 1,
                                                       variant.spot, variant.shadow, i >= kTerrainSplatStageCount));
    }
    return sources;
}();
const std::vector<TeamMadeD3D12Stage> kTerrainSplatPixelStages = []
{
    std::vector<TeamMadeD3D12Stage> stages;
    for (size_t n = 0; n < 2 * kTerrainSplatStageCount; ++n)
    {
        // The decoding must be the same as in kTerrainSplatSources, since stage n takes text n. If
        // the two drifted apart, a program would be given another variant's buffer layout.
        const size_t i = n % kTerrainSplatStageCount;
        const bool realtime = n >= kTerrainSplatStageCount;
        const TerrainSplatVariant& variant = kTerrainSplatVariants[i % kTerrainSplatVariantCount];
        const bool normalMaps = (i / kTerrainSplatVariantCount) % 2 == 1;
        // TerrainSplatParameters fills this in with the full buffer size, padding included. It is
        // zero only until that call.
        int size = 0;
        std::vector<TeamMadeD3D12Parameter> parameters =
            TerrainSplatParameters(kTerrainTypes[i / (2 * kTerrainSplatVariantCount)], variant, &size);
        // The order of this list is the order of the textures after the control map and the shadow
        // map. The normal maps follow the four layers and the lightmap goes last, so it is the
        // fifth entry without normal maps and the ninth with them.
        std::vector<const char*> layers = {"_Splat0", "_Splat1", "_Splat2", "_Splat3"};
        if (normalMaps)
            layers.insert(layers.end(), {"_Normal0", "_Normal1", "_Normal2", "_Normal3"});
        // An add pass in the realtime half gets no lightmap texture; FindTerrainSplatPair refuses
        // that combination, and the entry keeps the numbering regular.
        if (realtime && !variant.added)
            layers.push_back("quelt_DynamicLightmap");
        // The shadow number also decides the second texture: 0 leaves it null, and 4 gives it the
        // cube dimension where the others are flat.
        stages.push_back({kShaderGpuProgramDX11PixelSM50,
                          kTerrainSplatSources[n].c_str(),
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
    // Pair n belongs to stage n, so the index worked out in FindTerrainSplatPair is valid for
    // both. The loop must bind by reference: the address of a copy would be dead after the
    // iteration.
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
// Eight registers, 128 bytes, so a shadow's parameters start at 128 in the three shadowed stages.
const std::vector<TeamMadeD3D12Parameter> kTerrainSpecularBaseParameters = {
    {"_MainTex_ST", 0, false},           {"_Color", 16, false},
    {"_SpecColor", 32, false},           {"_Shininess", 48, false, true},
    {"_WorldSpaceCameraPos", 64, false}, {"_WorldSpaceLightPos0", 80, false},
    {"_LightColor0", 96, false},         {"glstate_lightmodel_ambient", 112, false}};
// The shadowed stages end at 128 + 96 = 224, 128 + 160 = 288 and 128 + 32 = 160 bytes, in the
// order hard map, soft map, screen mask.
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
// The index is the shadow number given to DxbcTerrainSpecularBasePixelProgram, and the lookup maps
// the keyword sets to it: the empty set to 0, the native sets to 1 and 2, and SHADOWS_SCREEN alone
// to 3.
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
// The texture is its sole resource. The camera vectors and distances are used in the vertex stage,
// so no constants are needed here.
const TeamMadeD3D12Stage kTerrainBillboardTreePixelStage = {
    kShaderGpuProgramDX11PixelSM50, kDxbcTerrainBillboardTreePixelProgram, -1, 0, {}, "_MainTex", {}};
// Both stages are specific to the far trees; the lit vertex stage would not do, since these take a
// colour and two texture coordinates and no normal.
const TeamMadeD3D12Pair kTerrainBillboardTreePair = {&kTerrainBillboardTreeVertexStage,
                                                     &kTerrainBillboardTreePixelStage};
// The flag chooses the camera-facing form: false is for the detail meshes and true for the
// billboards, as the lookup's two detail entries show.
const std::string kTerrainDetailVertexSources[2] = {DxbcTerrainDetailVertexProgram(false),
                                                    DxbcTerrainDetailVertexProgram(true)};
// Both forms share the first 96 bytes. The billboard form adds the camera's right and up vectors
// at 96 and 112, reaching 128 bytes, and one more vertex input.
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
// Shared by both detail vertex stages, so their outputs must agree. Each of the two values has a
// register to itself, which makes 32 bytes.
const TeamMadeD3D12Stage kTerrainDetailPixelStage = {
    kShaderGpuProgramDX11PixelSM50,
    kDxbcTerrainDetailPixelProgram,
    0,
    32,
    {{"_Cutoff", 0, false, true}, {"_maxDistanceSqr", 16, false, true}},
    "_MainTex",
    {}};
// Entry 0 answers for kTerrainDetailMeshGLSL and entry 1 for kTerrainDetailBillboardGLSL. Two GLSL
// programs tell them apart, not a keyword.
const TeamMadeD3D12Pair kTerrainDetailPairs[2] = {{&kTerrainDetailVertexStages[0], &kTerrainDetailPixelStage},
                                                  {&kTerrainDetailVertexStages[1], &kTerrainDetailPixelStage}};
// The pair of a terrain splat program's keyword set; null for another.
const TeamMadeD3D12Pair* FindTerrainSplatPair(const char* glsl, const std::string& set)
{
    // The set is taken apart from both ends: the normal map keyword is expected first and the
    // lightmap keyword last, and what remains must equal a variant's keywords exactly. For
    // "_TERRAIN_NORMAL_MAP SHADOWS_SCREEN DYNAMICLIGHTMAP_ON" the remainder is "SHADOWS_SCREEN".
    // The same keywords in another order would find nothing.
    const std::string normalMap = "_TERRAIN_NORMAL_MAP";
    const bool normalMaps = set.compare(0, normalMap.size(), normalMap) == 0;
    std::string rest = normalMaps ? set.substr(normalMap.size()) : set;
    if (!rest.empty() && rest[0] == ' ')
        rest.erase(0, 1);
    // A first pass with a realtime lightmap: its own stages, after the rest.
    const std::string realtimeKeyword = "DYNAMICLIGHTMAP_ON";
    // The length is tested first, because a shorter remainder would make the subtraction wrap
    // around and compare throw for a position past the end.
    const bool realtime =
        rest.size() >= realtimeKeyword.size() &&
        rest.compare(rest.size() - realtimeKeyword.size(), realtimeKeyword.size(), realtimeKeyword) == 0;
    if (realtime)
    {
        // The keyword goes first and then the space that separated it from the rest; a space left
        // behind would stop the remainder from equalling a variant's keywords. A remainder made of
        // the keyword alone becomes empty.
        rest.erase(rest.size() - realtimeKeyword.size());
        if (!rest.empty() && rest.back() == ' ')
            rest.pop_back();
    }
    // The GLSL is recognised by address, not by content, so callers have to pass the table's own
    // pointer. An equal copy of the text would end in null.
    for (size_t type = 0; type < 3; ++type)
        for (bool added : {false, true})
        {
            if (glsl != TerrainSplatGLSL(type, added))
                continue;
            // The variant must belong to the pass being asked for, because first and add variants
            // share one table. The index undoes the stage numbering: specular with normal maps,
            // realtime and variant 0 gives 6V + (2 * 1 + 1) * V = 9V for V variants. An add pass
            // with the lightmap keyword falls through to null.
            for (size_t v = 0; v < kTerrainSplatVariantCount; ++v)
                if (kTerrainSplatVariants[v].added == added && rest == kTerrainSplatVariants[v].keywords &&
                    !(realtime && added))
                    return &kTerrainSplatPairs[(realtime ? kTerrainSplatStageCount : 0) +
                                               (2 * type + (normalMaps ? 1 : 0)) * kTerrainSplatVariantCount + v];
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
// The receiving passes get _LightPositionRange too, through CubeShadowParameters, so what is
// written here and what they compare against rest on the same light values.
const TeamMadeD3D12Stage kLitCubeCasterPixelStage = {kShaderGpuProgramDX11PixelSM50,
                                                     kDxbcLitCubeCasterPixelProgram,
                                                     0,
                                                     16,
                                                     {{"_LightPositionRange", 0, false}},
                                                     nullptr,
                                                     {}};
// Chosen for the caster program with SHADOWS_CUBE. Without that keyword kLitCasterPair is used,
// which has the object's inverse matrix and the normal as well.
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
// Four registers, 64 bytes. The last two hold single values but still take 16 bytes apiece, as the
// other scalar parameters in these tables do.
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
// The vertex stage places the object by its lightmap coordinates and so needs UV sets the plain
// lit stage does not read; that is why this pass has a vertex stage of its own.
const TeamMadeD3D12Pair kLitMetaPair = {&kLitMetaVertexStage, &kLitMetaPixelStage};
// The vertex-colour shader: position and colour in, the colour written.
const TeamMadeD3D12Stage kVertexColorVertexStage = {kShaderGpuProgramDX11VertexSM50,
                                                    kDxbcVertexColorMvpVertexProgram,
                                                    0,
                                                    64,
                                                    {{"glstate_matrix_mvp", 0, true}},
                                                    nullptr,
                                                    {{0, 0}, {2, 1}}};
// The interpolated colour is the pixel program's input, so it needs neither constants nor a
// texture.
const TeamMadeD3D12Stage kVertexColorPixelStage = {
    kShaderGpuProgramDX11PixelSM50, kDxbcVertexColorPixelProgram, -1, 0, {}, nullptr, {}};
// The clear quad's shader uses this pair as well as the vertex-colour shader, so a change here
// affects both.
const TeamMadeD3D12Pair kVertexColorPair = {&kVertexColorVertexStage, &kVertexColorPixelStage};
// The blit copy: position and first texture coordinate in, _MainTex copied.
const TeamMadeD3D12Stage kBlitCopyVertexStage = {kShaderGpuProgramDX11VertexSM50,
                                                 kDxbcMvpTexcoordVertexProgram,
                                                 0,
                                                 64,
                                                 {{"glstate_matrix_mvp", 0, true}},
                                                 nullptr,
                                                 {{0, 0}, {3, 4}}};
// The texture is named _MainTex, so the source of the copy must be set under that name.
const TeamMadeD3D12Stage kBlitCopyPixelStage = {
    kShaderGpuProgramDX11PixelSM50, kDxbcBlitPixelProgram, -1, 0, {}, "_MainTex", {}};
// Its vertex stage is reused by the invert, lower-half tint, combined depth-normals and final
// deferred pairs. Their pixel programs therefore depend on its outputs staying a position and one
// texture coordinate.
const TeamMadeD3D12Pair kBlitCopyPair = {&kBlitCopyVertexStage, &kBlitCopyPixelStage};
// The error shader: the position alone, magenta.
const TeamMadeD3D12Stage kErrorVertexStage = {kShaderGpuProgramDX11VertexSM50,
                                              kDxbcMvpVertexProgram,
                                              0,
                                              64,
                                              {{"glstate_matrix_mvp", 0, true}},
                                              nullptr,
                                              {{0, 0}}};
// The colour is fixed in the program text, so the pass draws even when a material supplies no
// properties.
const TeamMadeD3D12Stage kErrorPixelStage = {
    kShaderGpuProgramDX11PixelSM50, kDxbcMagentaPixelProgram, -1, 0, {}, nullptr, {}};
// The position-only vertex stage here also serves the colour, wind vector, deferred light and
// deferred reflection pairs, so it must not gain an input that their meshes may lack.
const TeamMadeD3D12Pair kErrorPair = {&kErrorVertexStage, &kErrorPixelStage};
// The colour shaders: the position alone, _Color.
const TeamMadeD3D12Stage kColorPixelStage = {
    kShaderGpuProgramDX11PixelSM50, kDxbcColorPixelProgram, 0, 16, {{"_Color", 0, false}}, nullptr, {}};
// Used for both the vertex-less colour shader and the unlit colour shader in the file name lookup.
// The colour is a pixel stage constant here, where the sprites take theirs in the vertex stage.
const TeamMadeD3D12Pair kColorPair = {&kErrorVertexStage, &kColorPixelStage};
// The invert shader: the blit copy's inputs, _MainTex turned over.
const TeamMadeD3D12Stage kInvertPixelStage = {
    kShaderGpuProgramDX11PixelSM50, kDxbcInvertPixelProgram, -1, 0, {}, "_MainTex", {}};
// Only the pixel program separates this from the blit copy; inputs, constants and texture name are
// the same.
const TeamMadeD3D12Pair kInvertPair = {&kBlitCopyVertexStage, &kInvertPixelStage};

// The textured, vertex-coloured shaders: the GUI textures', the font's and
// the sprites' (tinted by _Color).
const std::string kColorTexcoordVertexSources[2] = {DxbcColorTexcoordVertexProgram(false),
                                                    DxbcColorTexcoordVertexProgram(true)};
// Index 0 is the texture form, used for GUI textures, sprites and flares, and index 1 is the text
// form. The strings have to precede the stages below, which take pointers into them.
const std::string kColorTexturePixelSources[2] = {DxbcColorTexturePixelProgram(false),
                                                  DxbcColorTexturePixelProgram(true)};
// Position, vertex colour and first texture coordinate. The tinted form below reads the same
// inputs and differs by one extra register.
const TeamMadeD3D12Stage kColorTexcoordVertexStage = {kShaderGpuProgramDX11VertexSM50,
                                                      kColorTexcoordVertexSources[0].c_str(),
                                                      0,
                                                      64,
                                                      {{"glstate_matrix_mvp", 0, true}},
                                                      nullptr,
                                                      {{0, 0}, {2, 1}, {3, 4}}};
// The tint is applied in the vertex stage, from the register at 64 after the matrix. The pixel
// stage can then be the one used for untinted GUI textures.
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
// These three pairs combine two vertex stages with two pixel stages: textures are untinted, text
// swaps the pixel program and sprites swap the vertex stage. Changing any of the four stages can
// therefore affect more than one shader.
const TeamMadeD3D12Pair kGUITexturePair = {&kColorTexcoordVertexStage, &kColorTexturePixelStage};
const TeamMadeD3D12Pair kFontPair = {&kColorTexcoordVertexStage, &kTextPixelStage};
const TeamMadeD3D12Pair kSpritePair = {&kTintedColorTexcoordVertexStage, &kColorTexturePixelStage};
// Flares: the GUI texture's programs over _FlareTexture; halos: the vertex
// colour fading out to the ring.
const TeamMadeD3D12Stage kFlarePixelStage = {
    kShaderGpuProgramDX11PixelSM50, kColorTexturePixelSources[0].c_str(), -1, 0, {}, "_FlareTexture", {}};
// The texture's name is the sole difference from the GUI texture's pixel stage, which is why a
// separate stage exists for the same program text.
const TeamMadeD3D12Pair kFlarePair = {&kColorTexcoordVertexStage, &kFlarePixelStage};
const TeamMadeD3D12Stage kHaloPixelStage = {
    kShaderGpuProgramDX11PixelSM50, kDxbcHaloPixelProgram, -1, 0, {}, nullptr, {}};
// The halo program samples no texture, but it takes the texture coordinate from the shared vertex
// stage as well as the colour.
const TeamMadeD3D12Pair kHaloPair = {&kColorTexcoordVertexStage, &kHaloPixelStage};
// The GUI's clipped textures and text: their alpha cut by the clip texture.
const std::string kGUIClipPixelSources[2] = {DxbcGUIClipPixelProgram(false), DxbcGUIClipPixelProgram(true)};
// Three matrices of 64 bytes fill 192. The model-view matrix and the clip texture's matrix are
// there so that the clip texture's coordinates can be worked out per vertex.
const TeamMadeD3D12Stage kGUIClipVertexStage = {
    kShaderGpuProgramDX11VertexSM50,
    kDxbcGUIClipVertexProgram,
    0,
    192,
    {{"glstate_matrix_mvp", 0, true}, {"_GUIClipTextureMatrix", 64, true}, {"glstate_matrix_modelview0", 128, true}},
    nullptr,
    {{0, 0}, {2, 1}, {3, 4}}};
// The clip texture is the second texture in both forms; the first is the image or the font's
// texture.
const TeamMadeD3D12Stage kGUIClipPixelStages[2] = {
    {kShaderGpuProgramDX11PixelSM50, kGUIClipPixelSources[0].c_str(), -1, 0, {}, "_MainTex", {}, "_GUIClipTexture"},
    {kShaderGpuProgramDX11PixelSM50, kGUIClipPixelSources[1].c_str(), -1, 0, {}, "_MainTex", {}, "_GUIClipTexture"},
};
// Entry 0 is for textures and entry 1 for text, matching the flag used to build the two programs.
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
// The clip rectangle is a pixel stage constant because the cut is decided for each pixel.
// _TextureSampleAdd sits in the register before it, making 32 bytes.
const TeamMadeD3D12Stage kUIDefaultPixelStage = {kShaderGpuProgramDX11PixelSM50,
                                                 kDxbcUIDefaultPixelProgram,
                                                 0,
                                                 32,
                                                 {{"_TextureSampleAdd", 0, false}, {"_ClipRect", 16, false}},
                                                 "_MainTex",
                                                 {}};
// Its vertex stage has the same layout as the tinted sprite stage but a program of its own, since
// the pixel stage also has to know where the pixel lies for the clip rectangle.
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
// The colour comes from the program text, so the constants set for this shader are those of the
// vertex stage: the matrix, the tangent and the size.
const TeamMadeD3D12Pair kBillboardColorPair = {&kBillboardColorVertexStage, &kOrangePixelStage};
// The trees swaying in their wind and the terrain's bent mesh trees: their
// own vertex programs before the colour shaders' pixel program.
const TeamMadeD3D12Stage kTreeSwayVertexStage = {kShaderGpuProgramDX11VertexSM50,
                                                 kDxbcTreeSwayVertexProgram,
                                                 0,
                                                 176,
                                                 {{"glstate_matrix_mvp", 0, true},
                                                  {"_World2Object", 64, true},
                                                  {"_ST_WindVector", 128, false},
                                                  {"_ST_WindGlobal", 144, false},
                                                  {"_ST_WindBranch", 160, false}},
                                                 nullptr,
                                                 {{0, 0}}};
// The pixel stage is shared with the colour shaders, so _Color must be set for the sway to be
// visible in the intended colour.
const TeamMadeD3D12Pair kTreeSwayPair = {&kTreeSwayVertexStage, &kColorPixelStage};
// Two matrices and one vector make 144 bytes. The bending matrix and the instance's scale arrive
// per draw as parameters, so the mesh supplies its position alone.
const TeamMadeD3D12Stage kTerrainTreeSwayVertexStage = {
    kShaderGpuProgramDX11VertexSM50,
    kDxbcTerrainTreeSwayVertexProgram,
    0,
    144,
    {{"glstate_matrix_mvp", 0, true}, {"_TerrainEngineBendTree", 64, true}, {"_TreeInstanceScale", 128, false}},
    nullptr,
    {{0, 0}}};
const TeamMadeD3D12Pair kTerrainTreeSwayPair = {&kTerrainTreeSwayVertexStage, &kColorPixelStage};
// The wind vector: the colour shaders' programs over _ST_WindVector.
const TeamMadeD3D12Stage kWindVectorPixelStage = {
    kShaderGpuProgramDX11PixelSM50, kDxbcColorPixelProgram, 0, 16, {{"_ST_WindVector", 0, false}}, nullptr, {}};
// The register at offset 0 is the one the colour program reads, so binding _ST_WindVector there
// shows the vector as a colour without a new program.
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
// The decode values take the first register and the single flag the second, 32 bytes together.
const TeamMadeD3D12Stage kGIDebugTextureUVPixelStage = {
    kShaderGpuProgramDX11PixelSM50,
    kDxbcGIDebugTextureUVPixelProgram,
    0,
    32,
    {{"_Decode_HDR", 0, false}, {"_ConvertToLinearSpace", 16, false, true}},
    "_MainTex",
    {}};
// The vertex stage reads the first texture coordinate as well as the position; the UV layout pair
// below needs the second set instead.
const TeamMadeD3D12Pair kGIDebugTextureUVPair = {&kGIDebugTextureUVVertexStage, &kGIDebugTextureUVPixelStage};
// The single input is the second texture coordinate, with no position: the mesh is drawn laid out
// in UV space. A mesh without a second UV set has nothing to place it by.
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
// The layout is drawn in _Color, through the colour shaders' pixel stage.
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
// The test against the square uses coordinates made in the vertex stage from the two projector
// matrices, so no constants are needed in this stage.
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
// The texel size shares the pixel buffer with the tint, at offset 16; the blit copy's vertex stage
// supplies the coordinates.
const TeamMadeD3D12Pair kTintLowerHalfPair = {&kBlitCopyVertexStage, &kTintLowerHalfPixelStage};

// The depth-normals pass and the depth-normals texture combined from the
// deferred G-buffer.
const std::string kDepthNormalsPixelSource = DxbcDepthNormalsPixelProgram();
// Both texts are generated when the program starts and kept here because the stages below store
// pointers into them.
const std::string kCombineDepthNormalsPixelSource = DxbcCombineDepthNormalsPixelProgram();
// Three matrices fill 192 bytes and the projection parameters end the buffer at 208. The normal
// goes through the inverse transpose of the model-view matrix, as it must to stay perpendicular to
// the surface under uneven scaling.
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
// Drawn per object, with the mesh's own normals, in contrast to the combining pair, which works
// from textures already filled by the deferred path.
const TeamMadeD3D12Pair kDepthNormalsPair = {&kDepthNormalsVertexStage, &kDepthNormalsPixelStage};
// The matrix follows the first vector, at 16, so the buffer ends at 80 bytes and differs in size
// from the vertex stage's 64. Depth is the main texture and the world normals are the second.
const TeamMadeD3D12Stage kCombineDepthNormalsPixelStage = {kShaderGpuProgramDX11PixelSM50,
                                                           kCombineDepthNormalsPixelSource.c_str(),
                                                           0,
                                                           80,
                                                           {{"_ZBufferParams", 0, false}, {"_WorldToCamera", 16, true}},
                                                           "_CameraDepthTexture",
                                                           {},
                                                           "_CameraNormalsTexture"};
// A full-screen style pass: the blit copy's vertex stage is enough, since depth and normals come
// from textures.
const TeamMadeD3D12Pair kCombineDepthNormalsPair = {&kBlitCopyVertexStage, &kCombineDepthNormalsPixelStage};

// The cube shaders: the face's direction into one cube or two at _Level.
const std::string kCubeBlurPixelSource = DxbcCubeBlurPixelProgram();
// Shared by the copy, blend and blur pairs, whose pixel programs take the direction it passes on.
const TeamMadeD3D12Stage kCubeFaceVertexStage = {kShaderGpuProgramDX11VertexSM50,
                                                 kDxbcCubeFaceVertexProgram,
                                                 0,
                                                 64,
                                                 {{"glstate_matrix_mvp", 0, true}},
                                                 nullptr,
                                                 {{0, 0}, {3, 4}}};
// The null stands for the absent second texture, and the 4 after it marks the main texture as a
// cube. Leaving the 4 out would describe _MainTex as a flat texture, which the program does not
// sample.
const TeamMadeD3D12Stage kCubeCopyPixelStage = {kShaderGpuProgramDX11PixelSM50,
                                                kDxbcCubeCopyPixelProgram,
                                                0,
                                                16,
                                                {{"_Level", 0, false, true}},
                                                "_MainTex",
                                                {},
                                                nullptr,
                                                4};
// _Level chooses the mip of the source to copy from, so a caller sets it again for each level it
// fills.
const TeamMadeD3D12Pair kCubeCopyPair = {&kCubeFaceVertexStage, &kCubeCopyPixelStage};
// Both dimensions are 4 because both textures are cubes. _TexA and _TexB take the places that
// _MainTex and a shadow map have in other stages.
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
// Two pixel registers, 32 bytes, hold the level and the blend value; nothing besides the second
// cube and that value separates it from the copy.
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
// The blur needs its own pixel text and four values, but the geometry is that of the copy, so the
// same face vertex stage is used.
const TeamMadeD3D12Pair kCubeBlurPair = {&kCubeFaceVertexStage, &kCubeBlurPixelStage};

} // namespace

// The pair of a team-made shader with one program and no keywords.
const TeamMadeD3D12Pair* FindSingleProgramD3D12Pair(const char* fileName)
{
    // The clear quad's program is the vertex-colour one.
    if (std::strcmp(fileName, kVertexColorShaderFileName) == 0 || std::strcmp(fileName, "Internal-Clear.shader") == 0)
        return &kVertexColorPair;
    // File names are compared by content here, so a caller may pass any string with the right
    // characters. The search by GLSL program in FindD3D12Pair works by address instead.
    if (std::strcmp(fileName, kColorShaderFileName) == 0 || std::strcmp(fileName, kUnlitColorShaderFileName) == 0)
        return &kColorPair;
    if (std::strcmp(fileName, kInvertShaderFileName) == 0)
        return &kInvertPair;
    // The blit form of the GUI texture shader shares the pair, since the programs themselves are
    // the same for both files.
    if (std::strcmp(fileName, "Internal-GUITexture.shader") == 0 ||
        std::strcmp(fileName, "Internal-GUITextureBlit.shader") == 0)
        return &kGUITexturePair;
    if (std::strcmp(fileName, "Font.shader") == 0)
        return &kFontPair;
    if (std::strcmp(fileName, kFlareShaderFileName) == 0)
        return &kFlarePair;
    if (std::strcmp(fileName, kHaloShaderFileName) == 0)
        return &kHaloPair;
    // The two clip shaders share a vertex stage and differ in the pixel program, so the file name
    // chooses the array entry.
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
    if (std::strcmp(fileName, kTreeSwayShaderFileName) == 0)
        return &kTreeSwayPair;
    if (std::strcmp(fileName, kTerrainTreeSwayShaderFileName) == 0)
        return &kTerrainTreeSwayPair;
    // The two GI debug shaders have separate pairs because one reads the position and the first UV
    // set while the other reads the second UV set alone.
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
    // Null means that no pair is listed for this file name, so callers have to test the result
    // before using it.
    return nullptr;
}

namespace
{

// The deferred paths' light passes, per keyword set of
// kDeferredLightKeywords and kind (0 the deferred shading path's, 1 and 2
// the legacy path's into 8-bit and HDR light buffers), over the position
// alone; and the deferred shading path's last pass.
struct DeferredLightPairs
{
    // The three vectors form a chain: pairs hold addresses of stages, and stages hold character
    // pointers into sources. Index i means the same variant in all three. Moving the struct keeps
    // the elements where they are, but a copy would still point into the original.
    std::vector<std::string> sources;
    std::vector<TeamMadeD3D12Stage> stages;
    std::vector<TeamMadeD3D12Pair> pairs;
};
// The light type (0 directional, 1 spot, 2 point) and shadow of
// DxbcDeferredLightPixelProgram for a keyword set.
std::pair<int, int> DeferredLightVariant(const std::string& set)
{
    // Keywords are found as substrings, so their order within the set does not matter here, unlike
    // in the lookups that compare whole sets.
    const auto has = [&set](const char* keyword) { return set.find(keyword) != std::string::npos; };
    // A set that names neither a directional nor a spot light counts as a point light.
    const int light = has("DIRECTIONAL") ? 0 : has("SPOT") ? 1 : 2;
    // The numbers are not those of DxbcLitAddPixelProgram: 1 is the screen mask, 2 and 3 a native
    // map hard and soft, 4 and 5 the same compared in the program, and 6 a cube map. SPOT
    // SHADOWS_DEPTH SHADOWS_SOFT gives light 1 and shadow 4 + 1 = 5.
    int shadow = 0;
    if (has("SHADOWS_SCREEN"))
        shadow = 1;
    else if (has("SHADOWS_CUBE"))
        shadow = 6;
    else if (has("SHADOWS_DEPTH"))
        shadow = (has("SHADOWS_NATIVE") ? 2 : 4) + (has("SHADOWS_SOFT") ? 1 : 0);
    return {light, shadow};
}
// The table is built on the first call and kept from then on; the language guarantees a single
// initialisation even if threads arrive together. Building goes in two steps, first the texts and
// stages, then the pointers between them.
const DeferredLightPairs& AllDeferredLightPairs()
{
    static const DeferredLightPairs built = []
    {
        DeferredLightPairs all;
        const size_t count = std::size(kDeferredLightKeywords);
        // The final count is known, three kinds for each keyword set, so reserving it keeps
        // elements from moving while the vectors fill. That matters most for pairs and stages,
        // whose addresses and texts are linked below.
        all.sources.reserve(3 * count);
        all.stages.reserve(3 * count);
        all.pairs.reserve(3 * count);
        // The kind is the outer loop, which fixes the index as kind * count + k.
        // FindDeferredLightPair computes the same expression, so swapping the loops would return
        // the wrong programs.
        for (int kind = 0; kind < 3; ++kind)
            for (const char* set : kDeferredLightKeywords)
            {
                const auto [light, shadow] = DeferredLightVariant(set);
                all.sources.push_back(DxbcDeferredLightPixelProgram(light, shadow, kind));
                // The common part: one vector, three matrices at 16, 80 and 144, then four vectors
                // from 208, ending at 272. That end is the offset where the shadow's parameters
                // are added.
                std::vector<TeamMadeD3D12Parameter> parameters = {{"_ScreenParams", 0, false},
                                                                  {"_CameraToWorld", 16, true},
                                                                  {"quelt_CameraInvProjection", 80, true},
                                                                  {"_LightMatrix0", 144, true},
                                                                  {"_LightPos", 208, false},
                                                                  {"_LightDir", 224, false},
                                                                  {"_LightColor", 240, false},
                                                                  {"_ProjectionParams", 256, false}};
                // Cube maps are tested first because 6 is also at least 2. The screen mask, 1,
                // adds nothing: what it needs, the screen and projection parameters, is already in
                // the common part. Of the flat maps, 3 and 5 are the soft ones.
                if (shadow == 6)
                    parameters = CubeShadowParameters(272, parameters);
                else if (shadow >= 2)
                    parameters = MapShadowParameters(272, shadow == 3 || shadow == 5, parameters);
                // The source stays null until the second loop. The size comes from the assembler's
                // own register count, so it follows the program for each shadow form.
                TeamMadeD3D12Stage stage = {
                    kShaderGpuProgramDX11PixelSM50, nullptr, 0, 16 * DxbcDeferredLightRegisters(shadow), parameters,
                    "_CameraDepthTexture",          {}};
                // Without a shadow the second texture stays unset, and a cube shadow changes its
                // dimension from the default to 4.
                if (shadow != 0)
                    stage.secondTexture = "_ShadowMapTexture";
                if (shadow == 6)
                    stage.secondTextureDimension = 4;
                // The deferred shading path lights from two G-buffer textures, while the legacy
                // path has just the normals at this point and applies the surface's colour in its
                // final pass.
                if (kind == 0)
                    stage.moreTextures = {"_CameraGBufferTexture2", "_CameraGBufferTexture0"};
                else
                    stage.moreTextures = {"_CameraNormalsTexture"};
                // The spot light's cookie is added last, so its place depends on the kind: third
                // after two G-buffer textures, second after the normals.
                if (light == 1)
                    stage.moreTextures.push_back("_LightTexture0");
                all.stages.push_back(stage);
            }
        for (size_t i = 0; i < all.stages.size(); ++i)
        {
            // Pointers are taken once the vectors have stopped growing. Returning the struct hands
            // over the vectors' storage, or builds it in place, so these pointers remain good in
            // the static object.
            all.stages[i].source = all.sources[i].c_str();
            all.pairs.push_back({&kErrorVertexStage, &all.stages[i]});
        }
        return all;
    }();
    return built;
}
const TeamMadeD3D12Pair* FindDeferredLightPair(const char* glsl, const std::string& set)
{
    // The program is recognised by address and turned into the kind used for building: 0 deferred
    // shading, 1 the legacy path at 8 bits, 2 the legacy path with HDR. Another program gives -1
    // and the function returns null.
    const int kind = glsl == kDeferredLightGLSL     ? 0
                     : glsl == kPrePassLightGLSL    ? 1
                     : glsl == kPrePassLightHDRGLSL ? 2
                                                    : -1;
    if (kind < 0)
        return nullptr;
    // The set must equal a listed one exactly, order included. The table is asked for after a
    // match, so a lookup that fails here does not trigger the building of the programs.
    for (size_t k = 0; k < std::size(kDeferredLightKeywords); ++k)
        if (set == kDeferredLightKeywords[k])
            return &AllDeferredLightPairs().pairs[size_t(kind) * std::size(kDeferredLightKeywords) + k];
    return nullptr;
}
// The light buffer is the main texture and there are no constants, so the pass depends on the
// light passes having filled that buffer.
const TeamMadeD3D12Stage kDeferredFinalPixelStage = {
    kShaderGpuProgramDX11PixelSM50, kDxbcDeferredFinalPixelProgram, -1, 0, {}, "_LightBuffer", {}};
// The blit copy's vertex stage supplies the texture coordinate, which the light passes'
// position-only stage does not.
const TeamMadeD3D12Pair kDeferredFinalPair = {&kBlitCopyVertexStage, &kDeferredFinalPixelStage};

// The deferred reflections' probe and composite passes, over the position
// alone.
const std::string kDeferredReflectionSource = DxbcDeferredReflectionPixelProgram();
// Two matrices and eight vectors fill 256 bytes. Depth is the main texture; the probe's cube is
// the second, hence the dimensions 2 and 4, and the two G-buffer textures follow. Note that the
// probe positions are listed with probe 1 at 208 before probe 0 at 224.
const TeamMadeD3D12Stage kDeferredReflectionPixelStage = {kShaderGpuProgramDX11PixelSM50,
                                                          kDeferredReflectionSource.c_str(),
                                                          0,
                                                          256,
                                                          {{"_ScreenParams", 0, false},
                                                           {"_CameraToWorld", 16, true},
                                                           {"quelt_CameraInvProjection", 80, true},
                                                           {"_ProjectionParams", 144, false},
                                                           {"_WorldSpaceCameraPos", 160, false},
                                                           {"quelt_SpecCube0_BoxMin", 176, false},
                                                           {"quelt_SpecCube0_BoxMax", 192, false},
                                                           {"quelt_SpecCube1_ProbePosition", 208, false},
                                                           {"quelt_SpecCube0_ProbePosition", 224, false},
                                                           {"quelt_SpecCube0_HDR", 240, false}},
                                                          "_CameraDepthTexture",
                                                          {},
                                                          "quelt_SpecCube0",
                                                          2,
                                                          4,
                                                          {"_CameraGBufferTexture2", "_CameraGBufferTexture1"}};
// The vertex stage passes the position alone, so the pixel program finds its place on the screen
// from _ScreenParams and the pixel's own position.
const TeamMadeD3D12Pair kDeferredReflectionPair = {&kErrorVertexStage, &kDeferredReflectionPixelStage};
// The reflections gathered by the probe pass are read back under _CameraReflectionsTexture, so
// that pass has to come first. Two registers, 32 bytes, are enough to find the pixel's place in
// the texture.
const TeamMadeD3D12Stage kDeferredReflectionCompositePixelStage = {
    kShaderGpuProgramDX11PixelSM50,
    kDxbcDeferredReflectionCompositePixelProgram,
    0,
    32,
    {{"_ScreenParams", 0, false}, {"_ProjectionParams", 16, false}},
    "_CameraReflectionsTexture",
    {}};
// Shares the position-only vertex stage with the probe pass and the deferred lights.
const TeamMadeD3D12Pair kDeferredReflectionCompositePair = {&kErrorVertexStage,
                                                            &kDeferredReflectionCompositePixelStage};

} // namespace

// Finds the programs for a GLSL program and keyword set in stages: fog is split off first, then
// the fixed table is searched, then the deferred lights, then the terrain's splat passes. The GLSL
// is compared by address, so callers must pass the shared constants. A combination that none of
// these knows gives null.
const TeamMadeD3D12Pair* FindD3D12Pair(const char* glsl, const std::vector<std::string>& keywords)
{
    // The lit passes' fog variants are their plain ones with the fog laid on.
    std::vector<std::string> plain = keywords;
    // The recursive call looks up the same program without its fog keyword, and ends because
    // SplitFogKeyword has to take that keyword out of the copy. The inner result, null included,
    // goes to FoggedD3D12Pair. Fog on a program other than the lit base and add passes gives null.
    if (const int fog = SplitFogKeyword(plain))
        return glsl == kLitGLSL || glsl == kLitAddGLSL
                   ? FoggedD3D12Pair(FindD3D12Pair(glsl, plain), fog, glsl == kLitAddGLSL)
                   : nullptr;
    // The keywords are joined by single spaces in the caller's order, and the table's strings rely
    // on that order: SPOT then SHADOWS_DEPTH matches, while the reverse gives a different string
    // and finds nothing.
    std::string set;
    for (const std::string& keyword : keywords)
        set += (set.empty() ? "" : " ") + keyword;
    // Several sets may lead to one pair, as a single cascade does with or without split spheres. A
    // lit base pass under SHADOWS_SCREEN with SHADOWS_NATIVE reads the light's map directly, and
    // without SHADOWS_NATIVE it reads the screen mask.
    const struct
    {
        const char* glsl;
        const char* keywords;
        const TeamMadeD3D12Pair* pair;
    } kPairs[] = {
        {kLitGLSL, "", &kLitIndirectPairs[0]},
        {kLitGLSL, "SHADOWS_SCREEN SHADOWS_NATIVE", &kLitIndirectPairs[1]},
        {kLitGLSL, "SHADOWS_SCREEN SHADOWS_NATIVE SHADOWS_SOFT", &kLitIndirectPairs[2]},
        {kLitGLSL, "SHADOWS_SCREEN", &kLitIndirectPairs[3]},
        {kLitGLSL, "DYNAMICLIGHTMAP_ON", &kLitIndirectPairs[4]},
        {kLitGLSL, "SHADOWS_SCREEN SHADOWS_NATIVE DYNAMICLIGHTMAP_ON", &kLitIndirectPairs[5]},
        {kLitGLSL, "SHADOWS_SCREEN SHADOWS_NATIVE SHADOWS_SOFT DYNAMICLIGHTMAP_ON", &kLitIndirectPairs[6]},
        {kLitGLSL, "SHADOWS_SCREEN DYNAMICLIGHTMAP_ON", &kLitIndirectPairs[7]},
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
        {kLitGBufferGLSL, "", &kLitDeferredIndirectPairs[0]},
        {kLitGBufferGLSL, "DYNAMICLIGHTMAP_ON", &kLitDeferredIndirectPairs[1]},
        {kLitPrePassBaseGLSL, "", &kLitPrePassBasePair},
        {kLitPrePassFinalGLSL, "", &kLitDeferredIndirectPairs[2]},
        {kLitPrePassFinalGLSL, "QUELT_HDR_ON", &kLitDeferredIndirectPairs[3]},
        {kLitPrePassFinalGLSL, "DYNAMICLIGHTMAP_ON", &kLitDeferredIndirectPairs[4]},
        {kLitPrePassFinalGLSL, "QUELT_HDR_ON DYNAMICLIGHTMAP_ON", &kLitDeferredIndirectPairs[5]},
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
    // Both the program and the whole set must match, so an unexpected extra keyword makes an entry
    // miss instead of being ignored. The lit base pass's pair goes through ReflectedD3D12Pair on
    // the way out, and since the fog branch calls this function again, its fogged form starts from
    // that reflected pair too.
    for (const auto& entry : kPairs)
        if (glsl == entry.glsl && set == entry.keywords)
            return glsl == kLitGLSL ? ReflectedD3D12Pair(entry.pair) : entry.pair;
    // The deferred lights are asked after the table because their pairs are built on demand. Null
    // here means the program or set is not theirs, and the search moves on to the terrain.
    if (const TeamMadeD3D12Pair* light = FindDeferredLightPair(glsl, set))
        return light;
    // The terrain's splat passes (the vertex stage is the lit one).
    return FindTerrainSplatPair(glsl, set);
}

#pragma once
// Shader assets as the builder writes them: the team's own built-in shader
// texts, and shaders whose compiled sub-program records travel in the
// stored blob, packed with liblz4's block compressor. Main thread; the
// engine must be started.

#include "Runtime/Core/Utilities/QueltStr.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class GameBuilder;
class Object;
class ScriptMapper;
class Shader;

// The text of a built-in shader the team wrote, by its resource file name;
// null for one it has not written.
const char* TeamMadeShaderText(const char* fileName);

// The lit shader ("Quelt/Lit": a directional main light and ambient, added
// lights, their shadows, "_MainTex" tinted by "_Color", and a meta pass
// giving the realtime GI that albedo) that games' materials use; not a
// built-in resource.
constexpr const char kLitShaderFileName[] = "Quelt-Lit.shader";
// The sprite renderer's default: its material "Sprites-Default.mat" uses it.
constexpr const char kSpritesDefaultShaderFileName[] = "Sprites-Default.shader";
// The unlit vertex-colour shader ("Quelt/VertexColor") for immediate-mode
// lines and coloured meshes; not a built-in resource either.
constexpr const char kVertexColorShaderFileName[] = "Quelt-VertexColor.shader";
// The invert image effect ("Quelt/Invert": one minus "_MainTex", alpha kept)
// that games' image-effect materials use.
constexpr const char kInvertShaderFileName[] = "Quelt-Invert.shader";
// The lower half of "_MainTex" tinted by "_Tint" ("Quelt/TintLowerHalf"; the
// upper half is left as it was), and a flat "_Color" with depth
// ("Quelt/Color"): a command buffer's blit and its second material.
constexpr const char kTintLowerHalfShaderFileName[] = "Quelt-TintLowerHalf.shader";
constexpr const char kColorShaderFileName[] = "Quelt-Color.shader";
constexpr const char kBillboardColorShaderFileName[] = "Quelt-BillboardColor.shader";
// A tree's "_ST_WindVector" as its colour ("Quelt/WindVector").
constexpr const char kWindVectorShaderFileName[] = "Quelt-WindVector.shader";
// Trees bent by their wind: a tree with a wind asset by its wind values, a
// terrain's mesh tree by the terrain's bend matrix.
constexpr const char kTreeSwayShaderFileName[] = "Quelt-TreeSway.shader";
constexpr const char kTerrainTreeSwayShaderFileName[] = "Quelt-TerrainTreeSway.shader";
// The lit shader with a G-buffer pass ("Quelt/LitDeferred") and the
// deferred shading material's shader ("Hidden/Internal-DeferredShading",
// the graphics settings' deferred shader of games that draw deferred).
constexpr const char kLitDeferredShaderFileName[] = "Quelt-LitDeferred.shader";
constexpr const char kDeferredShadingShaderFileName[] = "Internal-DeferredShading.shader";
// The legacy deferred lighting material's ("Hidden/Internal-PrePassLighting").
constexpr const char kPrePassLightingShaderFileName[] = "Internal-PrePassLighting.shader";
// The deferred reflections material's ("Hidden/Internal-DeferredReflections").
constexpr const char kDeferredReflectionsShaderFileName[] = "Internal-DeferredReflections.shader";

// The cubemap blending and filtering shaders: found by their names in the
// name map, they have no row in the built-in table and travel in the extra
// resources file.
constexpr const char kCubeBlendShaderFileName[] = "CubeBlend.shader";
constexpr const char kCubeCopyShaderFileName[] = "CubeCopy.shader";
constexpr const char kCubeBlurShaderFileName[] = "CubeBlur.shader";
// The canvases' default material's shader ("UI/Default"), found by name.
constexpr const char kUIDefaultShaderFileName[] = "UI-Default.shader";
// The terrain's shaders, found by name too: per material type a first pass
// ("Nature/Terrain/Standard", "Nature/Terrain/Diffuse",
// "Nature/Terrain/Specular"), the add pass drawn over it for every further
// four splat layers ("Hidden/TerrainEngine/Splatmap/<type>-AddPass"), the
// specular type's base map ("Hidden/TerrainEngine/Splatmap/Specular-Base"),
// the plain diffuse shader the other types' base maps and every fallback
// use ("Legacy Shaders/Diffuse", the current name of "Diffuse"), and the
// tree billboards' ("Hidden/TerrainEngine/BillboardTree").
constexpr const char kTerrainStandardShaderFileName[] = "Terrain-Standard.shader";
constexpr const char kTerrainStandardAddPassShaderFileName[] = "Terrain-Standard-AddPass.shader";
constexpr const char kTerrainDiffuseShaderFileName[] = "Terrain-Diffuse.shader";
constexpr const char kTerrainDiffuseAddPassShaderFileName[] = "Terrain-Diffuse-AddPass.shader";
constexpr const char kTerrainSpecularShaderFileName[] = "Terrain-Specular.shader";
constexpr const char kTerrainSpecularAddPassShaderFileName[] = "Terrain-Specular-AddPass.shader";
constexpr const char kTerrainSpecularBaseShaderFileName[] = "Terrain-Specular-Base.shader";
constexpr const char kLegacyDiffuseShaderFileName[] = "Legacy-Diffuse.shader";
constexpr const char kTerrainBillboardTreeShaderFileName[] = "Terrain-BillboardTree.shader";
// The detail objects', one per render mode
// ("Hidden/TerrainEngine/Details/BillboardWavingDoublePass", ".../Vertexlit",
// ".../WavingDoublePass").
constexpr const char kTerrainDetailBillboardShaderFileName[] = "Terrain-Details-Billboard.shader";
constexpr const char kTerrainDetailVertexLitShaderFileName[] = "Terrain-Details-VertexLit.shader";
constexpr const char kTerrainDetailWavingShaderFileName[] = "Terrain-Details-Waving.shader";
// The GI debug view's, found by name: "Unlit/Color", "Hidden/GIDebug/TextureUV"
// and "Hidden/GIDebug/UV1sAsPositions".
constexpr const char kUnlitColorShaderFileName[] = "Unlit-Color.shader";
constexpr const char kGIDebugTextureUVShaderFileName[] = "GIDebug-TextureUV.shader";
constexpr const char kGIDebugUV1sAsPositionsShaderFileName[] = "GIDebug-UV1sAsPositions.shader";
constexpr const char* const kExtraTeamMadeShaderFiles[] = {kCubeBlendShaderFileName,
                                                           kCubeCopyShaderFileName,
                                                           kCubeBlurShaderFileName,
                                                           kUIDefaultShaderFileName,
                                                           kTerrainStandardShaderFileName,
                                                           kTerrainStandardAddPassShaderFileName,
                                                           kTerrainDiffuseShaderFileName,
                                                           kTerrainDiffuseAddPassShaderFileName,
                                                           kTerrainSpecularShaderFileName,
                                                           kTerrainSpecularAddPassShaderFileName,
                                                           kTerrainSpecularBaseShaderFileName,
                                                           kLegacyDiffuseShaderFileName,
                                                           kTerrainBillboardTreeShaderFileName,
                                                           kTerrainDetailBillboardShaderFileName,
                                                           kTerrainDetailVertexLitShaderFileName,
                                                           kTerrainDetailWavingShaderFileName,
                                                           kUnlitColorShaderFileName,
                                                           kGIDebugTextureUVShaderFileName,
                                                           kGIDebugUV1sAsPositionsShaderFileName};
// The halo and flare shaders: rows of the built-in table.
constexpr const char kHaloShaderFileName[] = "Internal-Halo.shader";
constexpr const char kFlareShaderFileName[] = "Internal-Flare.shader";
// A projector material's shader ("Quelt/Projector": "_ShadowTex" through
// "_Projector", multiplied over the image); not a built-in resource.
constexpr const char kProjectorShaderFileName[] = "Quelt-Projector.shader";

// A team-made shader's GLSL program: the common text with its "VERTEX" and
// "FRAGMENT" blocks, without a version line; one per keyword variant, whose
// text starts with a define of each of its keywords. A shader whose passes
// run different programs numbers them from 0.
struct TeamMadeGLSLProgram
{
    const char* fileName;
    const char* text;
    int program;
    const std::vector<std::string>* keywords;
};
std::vector<TeamMadeGLSLProgram> TeamMadeGLSLPrograms();

// The GLSL records every team-made shader stores, in this order for each of
// its variants (its text refers to them by index): the program type and the
// line its text gets.
struct GLSLVersionLine
{
    int programType;
    const char* line;
};
constexpr int kGLSLVersionCount = 4;
extern const GLSLVersionLine kGLSLVersions[kGLSLVersionCount];

// A compiled sub-program record holding a GLSL text of the program type,
// compiled for the keywords.
std::vector<uint8_t> WriteGLSLSubProgramRecord(int programType, const std::string& code,
                                               const std::vector<std::string>& keywords = {});
// The records a team-made shader's text refers to; empty for another name.
// Assembled once a process, or taken from the builder's compile cache
// (QUELT_SCRIPT_COMPILE_CACHE) when it holds this build's.
std::vector<std::vector<uint8_t>> TeamMadeShaderRecords(const char* fileName);
// The same records, taken from the cache folder when it holds this build's
// and else assembled and kept there (no folder: assembled).
std::vector<std::vector<uint8_t>> TeamMadeShaderRecordsThroughCache(const char* fileName,
                                                                    const std::string& cacheFolder);
// A team-made Direct3D program stage: its program type, its assembler text,
// the size of its one constant buffer ("$Globals", slot 0; slot -1 none) with the
// parameters at their byte offsets (float vectors or 4 x 4 matrices), and
// the 2D texture it samples through t0 and s0, if any.
constexpr const char kTeamMadeD3D12BufferName[] = "$Globals";
struct TeamMadeD3D12Parameter
{
    const char* name;
    int offset;
    bool matrix;
    // A float (the GLSL's "uniform float"): the renderer fills it from the
    // float property of its name, a vector from the vector property.
    bool scalar = false;
};
struct TeamMadeD3D12Stage
{
    int programType;
    const char* source;
    int bufferSlot;
    int bufferSize;
    std::vector<TeamMadeD3D12Parameter> parameters;
    const char* texture;
    // A vertex stage's channel-to-input bindings.
    std::vector<std::pair<int, int>> bindings;
    // A second texture, at t1 and sampler s1: a light's shadow map (which
    // the program reads through a comparison sampler) or the GUI's clip
    // texture.
    const char* secondTexture = nullptr;
    // The dimensions the program declares its textures with (2 a 2D
    // texture, 4 a cube): the renderer binds only a texture of that
    // dimension.
    int textureDimension = 2;
    int secondTextureDimension = 2;
    // Further textures at t2, t3, ... and samplers s2, s3, ... (slot 1
    // stays empty without a second texture), 2D unless their dimension
    // here says otherwise (4 a cube).
    std::vector<const char*> moreTextures = {};
    std::vector<int> moreTextureDimensions = {};
};
struct TeamMadeD3D12Pair
{
    const TeamMadeD3D12Stage* vertex;
    const TeamMadeD3D12Stage* pixel;
};
// The variants of a team-made shader that have Direct3D 11 and 12
// programs, in the order of their records: two each (vertex, then pixel),
// last, after the GLSL and Direct3D 9 records.
struct TeamMadeD3D12Variant
{
    int program;
    const std::vector<std::string>* keywords;
    const TeamMadeD3D12Pair* pair;
};
std::vector<TeamMadeD3D12Variant> TeamMadeD3D12Variants(const char* fileName);
// A compiled sub-program record of the stage's assembled container with its
// 5-byte prefix of resource counts, its vertex inputs, constant buffer and
// texture; empty when the text does not assemble.
std::vector<uint8_t> WriteD3D12SubProgramRecord(const TeamMadeD3D12Stage& stage,
                                                const std::vector<std::string>& keywords = {});
// A team-made Direct3D 9 program stage: its program type (10 vertex, 12
// pixel), its shader model 3 text, its parameters at their float registers
// (vectors, or matrices of four rows), the 2D texture it samples through s0,
// if any, a vertex stage's channel-to-input bindings, and a second texture
// through s1 (a light's shadow map: a 2D depth texture the device compares,
// or a point light's cube of distances) of its dimension (2 2D, 4 cube),
// then more 2D textures through s2, s3 and on (the terrain's layers).
struct TeamMadeD3D9Parameter
{
    const char* name;
    int reg;
    bool matrix;
    // A float, filled from the float property of its name.
    bool scalar = false;
};
struct TeamMadeD3D9Stage
{
    int programType;
    const char* source;
    std::vector<TeamMadeD3D9Parameter> parameters;
    const char* texture;
    std::vector<std::pair<int, int>> bindings;
    const char* secondTexture = nullptr;
    int secondTextureDimension = 2;
    std::vector<const char*> moreTextures = {};
    // The first texture's dimension (2 a 2D texture, 4 a cube).
    int textureDimension = 2;
    // Their dimensions where not 2D (4 a cube).
    std::vector<int> moreTextureDimensions = {};
};
struct TeamMadeD3D9Pair
{
    const TeamMadeD3D9Stage* vertex;
    const TeamMadeD3D9Stage* pixel;
};
// The variants of a team-made shader that have Direct3D 9 programs, in the
// order of their records: two each (vertex, then pixel), after all the GLSL
// records and before the other Direct3D ones.
struct TeamMadeD3D9Variant
{
    int program;
    const std::vector<std::string>* keywords;
    const TeamMadeD3D9Pair* pair;
};
std::vector<TeamMadeD3D9Variant> TeamMadeD3D9Variants(const char* fileName);
// A compiled sub-program record of the stage's assembled token stream, its
// vertex inputs, its parameters (group 0, by register) and its textures
// (samplers 0 and 1, then 2 on); empty when the text does not assemble.
std::vector<uint8_t> WriteD3D9SubProgramRecord(const TeamMadeD3D9Stage& stage,
                                               const std::vector<std::string>& keywords = {});
// The team-made shaders (by file) a team-made shader's text names as its
// dependencies; empty for none or another name.
std::vector<const char*> TeamMadeShaderDependencies(const char* fileName);
// A new shader asset of a team-made shader with its records; null for a
// name the team has not written.
Shader* CreateTeamMadeShaderAsset(GameBuilder& builder, const char* fileName);

// The unpacked blob of these records: the count, then each record's offset
// and size, then the records.
std::vector<uint8_t> PackSubProgramRecords(const std::vector<std::vector<uint8_t>>& records);

// A new shader of the text, named as the text declares, whose stored blob
// holds the records; the player parses it when it loads.
Shader& CreateShaderAsset(GameBuilder& builder, const QueltStr& text,
                          const std::vector<std::vector<uint8_t>>& records = {});

// Names every shader among the objects in the name map.
void AddShadersToNameMap(ScriptMapper& mapper, const std::vector<Object*>& objects);

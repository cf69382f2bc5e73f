#pragma once
// What the files of the team-made shaders share: the GLSL programs that
// have Direct3D programs and the table of shaders (TeamMadeShaderTexts.cpp),
// the Direct3D 11 and 12 programs (TeamMadeD3D12Programs.cpp) and the
// Direct3D 9 ones (TeamMadeD3D9Programs.cpp) by GLSL program and keyword
// set. For the builder's shader writers only.

#include "Tools/GameBuilder/ShaderWriter.h"
#include "Tools/GameBuilder/TeamMadeShaderParts.h"

#include <cstddef>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

// The team-made shaders but the terrain's.
const TeamMadeShader* TeamMadeShaders(size_t& count);

// The GLSL programs the Direct3D programs stand for.
extern const char kCollectShadowsGLSL[];
extern const char kDeferredFinalGLSL[];
extern const char kDeferredLightGLSL[];
extern const char kDeferredReflectionCompositeGLSL[];
extern const char kDeferredReflectionGLSL[];
extern const char kLitAddGLSL[];
extern const char kLitCasterGLSL[];
extern const char kLitGBufferGLSL[];
extern const char kLitGLSL[];
extern const char kLitMetaGLSL[];
extern const char kLitPrePassBaseGLSL[];
extern const char kLitPrePassFinalGLSL[];
extern const char kPrePassLightGLSL[];
extern const char kPrePassLightHDRGLSL[];

// Per light type, its variants without shadows and with each way its
// shadow reaches the light pass: a directional light's screen-space mask
// or its map, a spot light's map (native or not, soft or not), a point
// light's cube map.
inline const char* const kDeferredLightKeywords[] = {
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

// The terrain's splat passes: the first pass's program for each way the
// main light's shadow arrives, the add passes' for each added light, as the
// forward loop sets their keywords.
struct TerrainSplatVariant
{
    bool added;
    const char* keywords;
    bool spot;
    int shadow; // as DxbcTerrainSplatPixelProgram numbers them
};
inline constexpr TerrainSplatVariant kTerrainSplatVariants[] = {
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
inline constexpr size_t kTerrainSplatVariantCount = std::size(kTerrainSplatVariants);

// The names of a soft shadow's four tap offsets.
extern const char* const kShadowOffsetNames[4];

// The light type (0 directional, 1 spot, 2 point) and shadow of
// DxbcDeferredLightPixelProgram for a keyword set.
std::pair<int, int> DeferredLightVariant(const std::string& set);

// The Direct3D 11 and 12 pair of a team-made shader with one program and no
// keywords, and of a GLSL program's keyword set; null where none is written.
const TeamMadeD3D12Pair* FindSingleProgramD3D12Pair(const char* fileName);
const TeamMadeD3D12Pair* FindD3D12Pair(const char* glsl, const std::vector<std::string>& keywords);
// The same for Direct3D 9.
const TeamMadeD3D9Pair* FindSingleProgramD3D9Pair(const char* fileName);
const TeamMadeD3D9Pair* FindD3D9Pair(const char* glsl, const std::vector<std::string>& keywords);

// Takes the fog keyword ("FOG_LINEAR", "FOG_EXP", "FOG_EXP2") out of a
// keyword set and gives its mode (1, 2, 3), 0 for none.
int SplitFogKeyword(std::vector<std::string>& keywords);
// A lit pass's pair with the fog of that mode over its colour (`added`: an
// add pass, fogged towards black); the pair itself for mode 0, null where
// the program can not take it.
const TeamMadeD3D12Pair* FoggedD3D12Pair(const TeamMadeD3D12Pair* plain, int mode, bool added);
const TeamMadeD3D9Pair* FoggedD3D9Pair(const TeamMadeD3D9Pair* plain, int mode, bool added);
// A lit base pass's pair with the reflection probes' reflection added to its
// colour, as the GLSL base pass adds it; null where the program can not
// take it.
const TeamMadeD3D12Pair* ReflectedD3D12Pair(const TeamMadeD3D12Pair* plain);
const TeamMadeD3D9Pair* ReflectedD3D9Pair(const TeamMadeD3D9Pair* plain);

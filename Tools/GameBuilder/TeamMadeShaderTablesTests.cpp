// Every team-made shader, program and keyword set through the Direct3D
// tables: each has its Direct3D 11 and 12 pair and its Direct3D 9 pair, and
// every stage of them assembles. A shader or set without a program draws as
// the error shader on that renderer (or not at all), so the list is the
// shaders' table itself, not a copy of it.

#include "Tools/DxbcAssembler/DxbcAssembler.h"
#include "Tools/DxbcAssembler/ShaderModel3Assembler.h"
#include "Tools/GameBuilder/TeamMadeShaderTables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Cuts a keyword set at its spaces into the word list the pair lookups take. The terminating zero
// counts as a separator too, so the last word is stored before the return: "SPOT SHADOWS_DEPTH"
// gives two words. Repeated spaces add no empty words, and "" gives an empty list, the variant
// without keywords.
std::vector<std::string> Split(const char* set)
{
    std::vector<std::string> words;
    std::string word;
    for (const char* c = set;; ++c)
    {
        if (*c == ' ' || *c == 0)
        {
            if (!word.empty())
                words.push_back(word);
            word.clear();
            // Tested only after the word has been stored; returning earlier would lose the set's
            // last keyword.
            if (*c == 0)
                return words;
        }
        else
            word += *c;
    }
}

// Matches whole words by content, so a keyword that is only the beginning of a longer one does not
// count.
bool Has(const std::vector<std::string>& words, const char* keyword)
{
    for (const std::string& word : words)
        if (word == keyword)
            return true;
    return false;
}

// The sets a renderer never asks for: Direct3D 9 samples its shadow maps
// natively (the device compares a depth texture), so its loops never set
// SHADOWS_DEPTH or SHADOWS_SCREEN without SHADOWS_NATIVE for a map; only
// the screen-space mask comes without it.
bool D3D9NeverAsks(const char* glsl, const std::vector<std::string>& words)
{
    // The program is recognised by the address of its text, which works because the shader table
    // holds that same array. "SPOT SHADOWS_DEPTH" is left out, while "SHADOWS_SCREEN" is still
    // checked; of the shadow collector's eight sets, the four without SHADOWS_NATIVE are left out.
    return (Has(words, "SHADOWS_DEPTH") || glsl == kCollectShadowsGLSL) && !Has(words, "SHADOWS_NATIVE");
}

// Gathers pointers into the two tables, the general one and the terrain's, so an entry added to
// either is tested without a change here.
std::vector<const TeamMadeShader*> AllShaders()
{
    std::vector<const TeamMadeShader*> all;
    size_t count = 0;
    const TeamMadeShader* shaders = TeamMadeShaders(count);
    for (size_t i = 0; i < count; ++i)
        all.push_back(&shaders[i]);
    // Overwrites count, so the loop over the first table has to be finished by now.
    const TeamMadeShader* terrain = TerrainTeamMadeShaders(count);
    for (size_t i = 0; i < count; ++i)
        all.push_back(&terrain[i]);
    return all;
}

// Gives an empty string when both stages assemble, else the reasons. A missing pair is reported
// rather than dereferenced, and a failing vertex stage does not stop the pixel stage from being
// tried, so one run shows both errors.
std::string D3D12Fault(const TeamMadeD3D12Pair* pair, const std::string& name)
{
    if (pair == nullptr)
        return "no Direct3D 11 and 12 pair";
    std::string fault;
    for (const TeamMadeD3D12Stage* stage : {pair->vertex, pair->pixel})
    {
        std::vector<uint8_t> container;
        std::string error;
        // The assembled bytes are dropped; only success matters. The "; " is added even to an
        // empty error text, so a failure can not pass for success.
        if (!AssembleDxbc(name, stage->source, &container, &error))
            fault += error + "; ";
    }
    return fault;
}

// Keeps the same contract as D3D12Fault, empty for success, so the callers can treat both results
// alike.
std::string D3D9Fault(const TeamMadeD3D9Pair* pair, const std::string& name)
{
    if (pair == nullptr)
        return "no Direct3D 9 pair";
    std::string fault;
    for (const TeamMadeD3D9Stage* stage : {pair->vertex, pair->pixel})
    {
        std::vector<uint32_t> tokens;
        std::string error;
        if (!AssembleShaderModel3(name, stage->source, &tokens, &error))
            fault += error + "; ";
    }
    return fault;
}
} // namespace

// Collects every fault in one string and compares it at the end, so one broken variant does not
// hide the others.
TEST(TeamMadeShaderTables, EveryShaderProgramAndKeywordSetHasAssembledDirect3DProgramsOnEachRenderer)
{
    std::string faults;
    size_t checked = 0;
    for (const TeamMadeShader* shader : AllShaders())
    {
        // A shader without a program list has one program and no keywords; its pairs are looked up
        // by file name instead of by GLSL text and keyword set.
        if (shader->programCount == 0)
        {
            const std::string name = shader->fileName;
            for (const std::string& fault : {D3D12Fault(FindSingleProgramD3D12Pair(shader->fileName), name),
                                             D3D9Fault(FindSingleProgramD3D9Pair(shader->fileName), name)})
                if (!fault.empty())
                    faults += name + ": " + fault + "\n";
            ++checked;
            continue;
        }
        for (size_t p = 0; p < shader->programCount; ++p)
            for (size_t k = 0; k < shader->programs[p].setCount; ++k)
            {
                const char* set = shader->programs[p].keywordSets[k];
                const std::vector<std::string> words = Split(set);
                // The program's index is part of the name because a shader's programs can share a
                // set: each of the four programs of "Quelt/Lit" has "".
                const std::string name =
                    std::string(shader->fileName) + " program " + std::to_string(p) + " \"" + set + "\"";
                const char* glsl = shader->programs[p].glsl;
                std::string fault = D3D12Fault(FindD3D12Pair(glsl, words), name);
                if (!D3D9NeverAsks(glsl, words))
                    fault += D3D9Fault(FindD3D9Pair(glsl, words), name);
                if (!fault.empty())
                    faults += name + ": " + fault + "\n";
                // Counts the set even where the Direct3D 9 half was left out.
                ++checked;
            }
    }
    // Guards against a pass over empty or shrunken tables, which would give no faults either. The
    // three lit shaders alone bring 71 + 77 + 71 = 219 sets.
    EXPECT_GT(checked, 200u);
    EXPECT_EQ(faults, "");
}

// The fog keywords of the render settings select a variant of every lit
// pass on each renderer, distinct from the one without fog, whose pixel
// stage reads the fog's values.
TEST(TeamMadeShaderTables, TheLitPassesFogVariantsReadTheFogValues)
{
    size_t count = 0;
    const TeamMadeShader* shaders = TeamMadeShaders(count);
    const TeamMadeShader* lit = nullptr;
    for (size_t i = 0; i < count; ++i)
        if (std::strcmp(shaders[i].fileName, kLitShaderFileName) == 0)
            lit = &shaders[i];
    ASSERT_NE(lit, nullptr);
    for (const char* glsl : {kLitGLSL, kLitAddGLSL})
        for (const char* plain : {"", "SPOT", "SHADOWS_SCREEN SHADOWS_NATIVE", "POINT SHADOWS_CUBE"})
        {
            std::vector<std::string> words = Split(plain);
            const TeamMadeD3D12Pair* unfogged = FindD3D12Pair(glsl, words);
            const TeamMadeD3D9Pair* unfogged9 = FindD3D9Pair(glsl, words);
            // The keyword tables give the base program only "" and the SHADOWS_SCREEN set of these
            // four, and the add program the other three. A listed set that lacks a pair is
            // reported by the test above.
            if (unfogged == nullptr || unfogged9 == nullptr)
                continue; // a set the pass does not have
            // Untyped pointers let one set hold both renderers' pairs. It starts with the two
            // unfogged ones and grows by two per fog mode, to 2 + 3 * 2 = 8 if all are distinct.
            std::set<const void*> seen = {unfogged, unfogged9};
            for (const char* fog : {"FOG_LINEAR", "FOG_EXP", "FOG_EXP2"})
            {
                SCOPED_TRACE(std::string(plain) + " " + fog);
                // A fresh copy for each mode, so that the fog keywords do not pile up.
                std::vector<std::string> fogged = words;
                fogged.push_back(fog);
                const TeamMadeD3D12Pair* pair = FindD3D12Pair(glsl, fogged);
                const TeamMadeD3D9Pair* pair9 = FindD3D9Pair(glsl, fogged);
                ASSERT_NE(pair, nullptr);
                ASSERT_NE(pair9, nullptr);
                // An insert reports false for a pointer already held, which catches a fog mode
                // that falls back to the plain pair or shares another mode's.
                EXPECT_TRUE(seen.insert(pair).second && seen.insert(pair9).second) << "a variant of its own";
                for (const char* value : {"quelt_FogColor", "quelt_FogParams", "_WorldSpaceCameraPos"})
                {
                    bool in12 = false, in9 = false;
                    for (const TeamMadeD3D12Parameter& parameter : pair->pixel->parameters)
                        in12 = in12 || std::strcmp(parameter.name, value) == 0;
                    for (const TeamMadeD3D9Parameter& parameter : pair9->pixel->parameters)
                        in9 = in9 || std::strcmp(parameter.name, value) == 0;
                    EXPECT_TRUE(in12 && in9) << value;
                }
            }
        }
}

// Every base pass variant (with shadows, a realtime lightmap, fog) on each
// renderer reads the probes' values and samples both probe cubes as cubes,
// last among its textures; the add passes reflect nothing.
TEST(TeamMadeShaderTables, TheLitBasePassesReadTheReflectionProbes)
{
    const char* const values[] = {"_WorldSpaceCameraPos",
                                  "_SpecColor",
                                  "_Glossiness",
                                  "quelt_SpecCube0_HDR",
                                  "quelt_SpecCube0_BoxMin",
                                  "quelt_SpecCube0_BoxMax",
                                  "quelt_SpecCube0_ProbePosition",
                                  "quelt_SpecCube1_HDR",
                                  "quelt_SpecCube1_BoxMin",
                                  "quelt_SpecCube1_BoxMax",
                                  "quelt_SpecCube1_ProbePosition"};
    const struct
    {
        const char* glsl;
        const char* keywords;
        // Turns the expectations below round: each value once and the cubes present, or none of
        // them.
        bool reflects;
    } cases[] = {
        {kLitGLSL, "", true},
        {kLitGLSL, "SHADOWS_SCREEN SHADOWS_NATIVE SHADOWS_SOFT", true},
        {kLitGLSL, "SHADOWS_SCREEN DYNAMICLIGHTMAP_ON", true},
        {kLitGLSL, "DYNAMICLIGHTMAP_ON FOG_EXP2", true},
        {kLitGLSL, "SHADOWS_SCREEN FOG_LINEAR", true},
        {kLitAddGLSL, "", false},
        {kLitAddGLSL, "SPOT SHADOWS_DEPTH SHADOWS_NATIVE FOG_EXP", false},
    };
    const auto named = [](const std::vector<const char*>& textures, const char* name)
    {
        for (const char* texture : textures)
            if (std::strcmp(texture, name) == 0)
                return true;
        return false;
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.keywords);
        const TeamMadeD3D12Pair* pair = FindD3D12Pair(c.glsl, Split(c.keywords));
        const TeamMadeD3D9Pair* pair9 = FindD3D9Pair(c.glsl, Split(c.keywords));
        ASSERT_NE(pair, nullptr);
        ASSERT_NE(pair9, nullptr);
        for (const char* value : values)
        {
            // Once each: the fog reads the reflection's camera position.
            int in12 = 0, in9 = 0;
            for (const TeamMadeD3D12Parameter& parameter : pair->pixel->parameters)
                in12 += std::strcmp(parameter.name, value) == 0 ? 1 : 0;
            for (const TeamMadeD3D9Parameter& parameter : pair9->pixel->parameters)
                in9 += std::strcmp(parameter.name, value) == 0 ? 1 : 0;
            // An add pass reads the camera position with fog but has no need of it without, so no
            // single count fits both add cases.
            if (!c.reflects && std::strcmp(value, "_WorldSpaceCameraPos") == 0)
                continue; // the fog's own
            EXPECT_EQ(in12, c.reflects ? 1 : 0) << value;
            EXPECT_EQ(in9, c.reflects ? 1 : 0) << value;
        }
        EXPECT_EQ(named(pair->pixel->moreTextures, "quelt_SpecCube0"), c.reflects);
        EXPECT_EQ(named(pair9->pixel->moreTextures, "quelt_SpecCube1"), c.reflects);
        if (!c.reflects)
            continue;
        // Runs the same checks on both renderers, over copies of their texture lists and the
        // dimensions that go with them by index.
        for (const auto& [textures, dimensions] :
             {std::make_pair(pair->pixel->moreTextures, pair->pixel->moreTextureDimensions),
              std::make_pair(pair9->pixel->moreTextures, pair9->pixel->moreTextureDimensions)})
        {
            // Has to stop the test here: the sizes are unsigned, so with fewer than two textures
            // the size - 2 below would wrap round to a huge index.
            ASSERT_GE(textures.size(), 2u);
            ASSERT_EQ(dimensions.size(), textures.size());
            EXPECT_STREQ(textures[textures.size() - 2], "quelt_SpecCube0");
            EXPECT_STREQ(textures.back(), "quelt_SpecCube1");
            EXPECT_EQ(dimensions[dimensions.size() - 2], 4);
            EXPECT_EQ(dimensions.back(), 4);
        }
    }
}

// The lit passes' fog variants on the Direct3D renderers: each is the
// variant without fog with the render settings' fog laid over its colour
// at the end, as the GLSL programs' QUELT_GLSL_LIT_FOG does it, so every
// shadow and light combination gets its three fog modes from one place.

#include "Tools/GameBuilder/TeamMadeProgramText.h"
#include "Tools/GameBuilder/TeamMadeShaderTables.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

namespace
{
using namespace team_made_program_text;

const char* const kFogKeywords[3] = {"FOG_LINEAR", "FOG_EXP", "FOG_EXP2"};

// The fog factor of the distance in `d`.x into `d`.y, as the mode asks,
// clamped to 0..1; `params` is "quelt_FogParams".
std::string DxbcFogFactor(int mode, const std::string& d, const std::string& params)
{
    if (mode == 1)
        return "mad_sat " + d + ".y, " + d + ".x, " + params + ".z, " + params + ".w\n";
    if (mode == 2)
        return "mul " + d + ".y, " + d + ".x, -" + params + ".y\nexp_sat " + d + ".y, " + d + ".y\n";
    return "mul " + d + ".y, " + d + ".x, " + params + ".x\nmul " + d + ".y, " + d + ".y, " + d + ".y\nexp_sat " + d +
           ".y, -" + d + ".y\n";
}

struct FoggedD3D12
{
    std::string source;
    TeamMadeD3D12Stage pixel;
    TeamMadeD3D12Pair pair;
};
struct FoggedD3D9
{
    std::string source;
    TeamMadeD3D9Stage pixel;
    TeamMadeD3D9Pair pair;
};

std::mutex gFoggedLock;
} // namespace

int SplitFogKeyword(std::vector<std::string>& keywords)
{
    for (size_t i = 0; i < keywords.size(); ++i)
        for (int mode = 0; mode < 3; ++mode)
            if (keywords[i] == kFogKeywords[mode])
            {
                keywords.erase(keywords.begin() + std::ptrdiff_t(i));
                return mode + 1;
            }
    return 0;
}

// The pixel program's colour (what it writes to o0.xyz) goes through r15
// and is fogged into o0.xyz before it returns; the fog's values follow the
// stage's constant buffer. The world position is TEXCOORD 1 (v2).
const TeamMadeD3D12Pair* FoggedD3D12Pair(const TeamMadeD3D12Pair* plain, int mode, bool added)
{
    if (plain == nullptr || mode == 0 || plain->pixel->bufferSlot != 0)
        return plain;
    static std::map<std::tuple<const TeamMadeD3D12Pair*, int, bool>, std::unique_ptr<FoggedD3D12>> made;
    std::lock_guard<std::mutex> lock(gFoggedLock);
    std::unique_ptr<FoggedD3D12>& fogged = made[{plain, mode, added}];
    if (fogged != nullptr)
        return &fogged->pair;
    std::string text = plain->pixel->source;
    const int registers = plain->pixel->bufferSize / 16;
    const std::string buffer = "dcl_constantbuffer cb0[" + std::to_string(registers) + "]";
    const size_t declared = text.find(buffer);
    const size_t last = text.rfind("ret\n");
    if (declared == std::string::npos || last == std::string::npos || text.find("o0.xyz,") == std::string::npos)
        return nullptr;
    text.replace(declared, buffer.size(), "dcl_constantbuffer cb0[" + std::to_string(registers + 3) + "]");
    text = std::regex_replace(text, std::regex("dcl_temps ([0-9]+)"), "dcl_temps 16");
    text = std::regex_replace(text, std::regex("(\n[a-z_]+ )o0\\.xyz,"), "$1r15.xyz,");
    if (text.find("dcl_input_ps linear v2.xyz\n") == std::string::npos)
        text.insert(text.find("dcl_output o0"), "dcl_input_ps linear v2.xyz\n");
    const std::string color = "cb0[" + std::to_string(registers) + "]";
    const std::string params = "cb0[" + std::to_string(registers + 1) + "]";
    // A stage that reads the camera's position already (the reflecting base
    // passes) keeps it where it is: one name, one place.
    int cameraOffset = registers * 16 + 32;
    for (const TeamMadeD3D12Parameter& parameter : plain->pixel->parameters)
        if (std::strcmp(parameter.name, "_WorldSpaceCameraPos") == 0)
            cameraOffset = parameter.offset;
    const std::string camera = "cb0[" + std::to_string(cameraOffset / 16) + "]";
    std::string fog = "add r14.xyz, v2.xyzx, -" + camera + ".xyzx\ndp3 r14.x, r14.xyzx, r14.xyzx\nsqrt r14.x, r14.x\n" +
                      DxbcFogFactor(mode, "r14", params);
    if (added)
        fog += "mul o0.xyz, r15.xyzx, r14.yyyy\n";
    else
        fog += "add r15.xyz, r15.xyzx, -" + color + ".xyzx\nmad o0.xyz, r15.xyzx, r14.yyyy, " + color + ".xyzx\n";
    text.insert(text.rfind("ret\n"), fog);
    fogged = std::make_unique<FoggedD3D12>();
    fogged->source = std::move(text);
    fogged->pixel = *plain->pixel;
    fogged->pixel.source = fogged->source.c_str();
    fogged->pixel.bufferSize += 48;
    fogged->pixel.parameters.push_back({"quelt_FogColor", registers * 16, false});
    fogged->pixel.parameters.push_back({"quelt_FogParams", registers * 16 + 16, false});
    if (cameraOffset == registers * 16 + 32)
        fogged->pixel.parameters.push_back({"_WorldSpaceCameraPos", cameraOffset, false});
    fogged->pair = {plain->vertex, &fogged->pixel};
    return &fogged->pair;
}

// The same for shader model 3: the colour the program moves into oC0 is
// fogged first, its values in the registers after every one it uses; the
// world position is the lit vertex stage's third texture coordinate set.
const TeamMadeD3D9Pair* FoggedD3D9Pair(const TeamMadeD3D9Pair* plain, int mode, bool added)
{
    if (plain == nullptr || mode == 0)
        return plain;
    static std::map<std::tuple<const TeamMadeD3D9Pair*, int, bool>, std::unique_ptr<FoggedD3D9>> made;
    std::lock_guard<std::mutex> lock(gFoggedLock);
    std::unique_ptr<FoggedD3D9>& fogged = made[{plain, mode, added}];
    if (fogged != nullptr)
        return &fogged->pair;
    std::string text = plain->pixel->source;
    std::smatch written;
    const std::regex out("\nmov oC0, (r[0-9]+)\n");
    if (!std::regex_search(text, written, out))
        return nullptr;
    const std::string colorRegister = written[1].str();
    const int first = FirstFreeConstant(text, *plain->pixel);
    const int temp = HighestRegister(text, "\\br([0-9]+)\\b") + 1;
    std::string world;
    std::smatch input;
    if (std::regex_search(text, input, std::regex("dcl_texcoord1 (v[0-9]+)")))
        world = input[1].str();
    else
    {
        world = "v" + std::to_string(HighestRegister(text, "\\bv([0-9]+)\\b") + 1);
        text.insert(text.find("\ndcl_") + 1, "dcl_texcoord1 " + world + ".xyz\n");
    }
    const std::string c = "c" + std::to_string(first);
    const std::string params = "c" + std::to_string(first + 1);
    int cameraRegister = first + 2;
    for (const TeamMadeD3D9Parameter& parameter : plain->pixel->parameters)
        if (std::strcmp(parameter.name, "_WorldSpaceCameraPos") == 0)
            cameraRegister = parameter.reg;
    const std::string camera = "c" + std::to_string(cameraRegister);
    const std::string r = "r" + std::to_string(temp);
    std::string fog = "add " + r + ".xyz, " + world + ", -" + camera + "\ndp3 " + r + ".x, " + r + ", " + r + "\nrsq " +
                      r + ".x, " + r + ".x\nrcp " + r + ".x, " + r + ".x\n";
    if (mode == 1)
        fog += "mad_sat " + r + ".y, " + r + ".x, " + params + ".z, " + params + ".w\n";
    else if (mode == 2)
        fog += "mul " + r + ".y, " + r + ".x, -" + params + ".y\nexp_sat " + r + ".y, " + r + ".y\n";
    else
        fog += "mul " + r + ".y, " + r + ".x, " + params + ".x\nmul " + r + ".y, " + r + ".y, " + r + ".y\nexp_sat " +
               r + ".y, -" + r + ".y\n";
    if (added)
        fog += "mul " + colorRegister + ".xyz, " + colorRegister + ", " + r + ".y\n";
    else
        fog += "lrp " + colorRegister + ".xyz, " + r + ".y, " + colorRegister + ", " + c + "\n";
    // The declaration above may have moved the write.
    std::regex_search(text, written, out);
    text.insert(size_t(written.position(0)) + 1, fog);
    fogged = std::make_unique<FoggedD3D9>();
    fogged->source = std::move(text);
    fogged->pixel = *plain->pixel;
    fogged->pixel.source = fogged->source.c_str();
    fogged->pixel.parameters.push_back({"quelt_FogColor", first, false});
    fogged->pixel.parameters.push_back({"quelt_FogParams", first + 1, false});
    if (cameraRegister == first + 2)
        fogged->pixel.parameters.push_back({"_WorldSpaceCameraPos", cameraRegister, false});
    fogged->pair = {plain->vertex, &fogged->pixel};
    return &fogged->pair;
}

// The lit base pass's reflection on the Direct3D renderers: each base
// program with the reflection probes' reflection added to its colour at the
// end, as the GLSL base pass's QueltReflection computes it (the two probe
// slots, box-projected where their flag is set, decoded by their HDR
// values, blended by slot 0's weight, times the material's reflectance), so
// every shadow and lightmap combination gets it from one place.

#include "Tools/GameBuilder/TeamMadeProgramText.h"
#include "Tools/GameBuilder/TeamMadeShaderTables.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

namespace
{
using namespace team_made_program_text;

// The values the reflection reads, in their order after the program's own.
const char* const kReflectionNames[11] = {"_WorldSpaceCameraPos",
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
// Each value is both an index into kReflectionNames and an offset from the first register added to
// a program, so the two lists must keep the same order and length. The D3D9 path also takes the
// register at offset kValueCount, 11 past the first, for its literal constants.
enum
{
    kCamera,
    kSpecColor,
    kGlossiness,
    kHDR0,
    kBoxMin0,
    kBoxMax0,
    kPosition0,
    kHDR1,
    kBoxMin1,
    kBoxMax1,
    kPosition1,
    kValueCount
};

// Owns one patched program. The pair points at the pixel stage beside it, and that stage's source
// points into the string, so a built object must stay at its address; the cache keeps it behind a
// unique_ptr and hands out only the pair.
struct ReflectedD3D12
{
    std::string source;
    TeamMadeD3D12Stage pixel;
    TeamMadeD3D12Pair pair;
};
// Holds itself together by inner pointers as ReflectedD3D12 does, and so must not be copied or
// moved once filled.
struct ReflectedD3D9
{
    std::string source;
    TeamMadeD3D9Stage pixel;
    TeamMadeD3D9Pair pair;
};

// Guards the caches of both functions below. It is held for the whole build, so two threads asking
// for the same pair get one patched program.
std::mutex gReflectedLock;

// One probe slot's decoded texel along the unit ray in r14 from the world
// position in v2, into `out`.xyz: r11, r13 and r15 are scratch.
std::string DxbcProbeSlot(const std::string& hdr, const std::string& boxMin, const std::string& boxMax,
                          const std::string& position, int slot, const std::string& out)
{
    const std::string t = std::to_string(slot);
    // The box step divides the distance to the max or min face, chosen by the ray's sign, per axis
    // and takes the nearest: at x 1 with a max face at 5 and ray x 0.5, that axis gives 8. The hit
    // point less the probe position is the lookup direction, or the plain ray where position.w is
    // not above 0. The texel is scaled by hdr.x * max(hdr.w * (alpha - 1) + 1, 0) ^ hdr.y, so
    // hdr.w 0 ignores alpha.
    return "add r13.xyz, " + boxMax + ".xyzx, -v2.xyzx\ndiv r13.xyz, r13.xyzx, r14.xyzx\n" + "add r15.xyz, " + boxMin +
           ".xyzx, -v2.xyzx\ndiv r15.xyz, r15.xyzx, r14.xyzx\n"
           "lt r11.xyz, l(0.0, 0.0, 0.0, 0.0), r14.xyzx\nmovc r13.xyz, r11.xyzx, r13.xyzx, r15.xyzx\n"
           "min r13.x, r13.x, r13.y\nmin r13.x, r13.x, r13.z\nmad r13.xyz, r14.xyzx, r13.xxxx, v2.xyzx\n"
           "add r13.xyz, r13.xyzx, -" +
           position + ".xyzx\nlt r11.x, l(0.0, 0.0, 0.0, 0.0), " + position +
           ".w\nmovc r13.xyz, r11.xxxx, r13.xyzx, r14.xyzx\n"
           "sample r13.xyzw, r13.xyzx, t" +
           t + ".xyzw, s" + t +
           "\n"
           "add r11.w, r13.w, l(-1.0, -1.0, -1.0, -1.0)\nmad r11.w, " +
           hdr +
           ".w, r11.w, l(1.0, 1.0, 1.0, 1.0)\nmax r11.w, r11.w, l(0.0, 0.0, 0.0, 0.0)\nlog r11.w, r11.w\nmul r11.w, "
           "r11.w, " +
           hdr + ".y\nexp r11.w, r11.w\nmul r11.w, r11.w, " + hdr + ".x\nmul " + out + ".xyz, r13.xyzx, r11.wwww\n";
}
} // namespace

// The pixel program's colour (what it writes to o0.xyz) goes through r12
// and takes the reflection before it returns; the values follow the stage's
// constant buffer, the two cubes the last of its textures. The world
// position is TEXCOORD 1 (v2), the normal TEXCOORD 2 (v3).
const TeamMadeD3D12Pair* ReflectedD3D12Pair(const TeamMadeD3D12Pair* plain)
{
    // The added values are read from cb0, so a stage whose buffer sits in another slot is handed
    // back unchanged. That differs from the null returned further down, which means the text could
    // not be patched.
    if (plain == nullptr || plain->pixel->bufferSlot != 0)
        return plain;
    // Keyed by the plain pair's address, and entries are never erased, so returned pointers stay
    // valid while the program runs. A text that can not be patched leaves a null entry and is
    // tried again at the next call.
    static std::map<const TeamMadeD3D12Pair*, std::unique_ptr<ReflectedD3D12>> made;
    std::lock_guard<std::mutex> lock(gReflectedLock);
    std::unique_ptr<ReflectedD3D12>& reflected = made[plain];
    if (reflected != nullptr)
        return &reflected->pair;
    std::string text = plain->pixel->source;
    // The buffer size is in bytes and a register holds 16: 96 bytes are 6 registers, the added
    // values take cb0[6] to cb0[16], and the declaration grows to cb0[17].
    const int registers = plain->pixel->bufferSize / 16;
    const std::string buffer = "dcl_constantbuffer cb0[" + std::to_string(registers) + "]";
    const size_t declared = text.find(buffer);
    // The edits below anchor on these strings, so they are all checked before the first change.
    if (declared == std::string::npos || text.rfind("ret\n") == std::string::npos ||
        text.find("o0.xyz,") == std::string::npos || text.find("dcl_input_ps") == std::string::npos)
        return nullptr;
    text.replace(declared, buffer.size(), "dcl_constantbuffer cb0[" + std::to_string(registers + kValueCount) + "]");
    // The added code names r9 to r15 outright, hence sixteen temporaries. r12 carries the colour
    // from the program's own write to the end, so nothing in between may use it.
    text = std::regex_replace(text, std::regex("dcl_temps ([0-9]+)"), "dcl_temps 16");
    // Turns "mov o0.xyz, r0.xyzx" into "mov r12.xyz, r0.xyzx". Writes to o0.w do not match, so
    // alpha still goes straight to the output.
    text = std::regex_replace(text, std::regex("(\n[a-z_]+ )o0\\.xyz,"), "$1r12.xyz,");
    // Two slots come ahead of moreTextures: with three more textures the cubes are t5 and t6. This
    // must agree with the order in which the cubes are appended to moreTextures below.
    const int first = 2 + int(plain->pixel->moreTextures.size());
    const std::string cube0 = std::to_string(first);
    const std::string cube1 = std::to_string(first + 1);
    text.insert(text.find("dcl_input_ps"), "dcl_sampler s" + cube0 + "\ndcl_sampler s" + cube1 +
                                               "\ndcl_resource_texturecube t" + cube0 + "\ndcl_resource_texturecube t" +
                                               cube1 + "\n");
    // Inputs the program already declares are left alone. Each missing one goes directly before
    // the output declaration, so v2 ends up ahead of v3.
    for (const char* input : {"dcl_input_ps linear v2.xyz\n", "dcl_input_ps linear v3.xyz\n"})
        if (text.find(input) == std::string::npos)
            text.insert(text.find("dcl_output o0"), input);
    const auto cb = [registers](int value) { return "cb0[" + std::to_string(registers + value) + "]"; };
    // The view ray reflected about the normal, made a unit vector, in r14.
    std::string reflection = "dp3 r13.w, v3.xyzx, v3.xyzx\nrsq r13.w, r13.wwww\nmul r13.xyz, v3.xyzx, r13.wwww\n"
                             "add r14.xyz, v2.xyzx, -" +
                             cb(kCamera) +
                             ".xyzx\ndp3 r14.w, r13.xyzx, r14.xyzx\nadd r14.w, r14.w, r14.w\n"
                             "mad r14.xyz, r13.xyzx, -r14.wwww, r14.xyzx\n"
                             "dp3 r14.w, r14.xyzx, r14.xyzx\nrsq r14.w, r14.wwww\nmul r14.xyz, r14.xyzx, r14.wwww\n";
    // Slot 0 lands in r10 and slot 1 in r9, both outside the helper's scratch registers, so the
    // second call keeps the first result and the ray in r14.
    reflection += DxbcProbeSlot(cb(kHDR0), cb(kBoxMin0), cb(kBoxMax0), cb(kPosition0), first, "r10");
    reflection += DxbcProbeSlot(cb(kHDR1), cb(kBoxMin1), cb(kBoxMax1), cb(kPosition1), first + 1, "r9");
    // The weight in BoxMin0.w is clamped to 0..1: 0.25 gives a quarter of slot 0 and three
    // quarters of slot 1. The reflectance is the larger of specular colour and glossiness per
    // channel. r11 is reused for it only after the blend has read the weight.
    reflection += "mov_sat r11.x, " + cb(kBoxMin0) +
                  ".w\nadd r10.xyz, r10.xyzx, -r9.xyzx\nmad r10.xyz, r10.xyzx, r11.xxxx, r9.xyzx\n"
                  "max r11.xyz, " +
                  cb(kSpecColor) + ".xyzx, " + cb(kGlossiness) +
                  ".xxxx\nmul r10.xyz, r10.xyzx, r11.xyzx\nadd o0.xyz, r12.xyzx, r10.xyzx\n";
    text.insert(text.rfind("ret\n"), reflection);
    reflected = std::make_unique<ReflectedD3D12>();
    reflected->source = std::move(text);
    reflected->pixel = *plain->pixel;
    // Taken after the move into the owned string; the copied stage still pointed at the plain text
    // until here.
    reflected->pixel.source = reflected->source.c_str();
    reflected->pixel.bufferSize += 16 * kValueCount;
    // Offsets are in bytes: after 6 registers of the program's own, the glossiness (value 2) is at
    // 128. Its last flag differs because the code reads it as a single number.
    for (int value = 0; value < kValueCount; ++value)
        reflected->pixel.parameters.push_back(
            {kReflectionNames[value], (registers + value) * 16, false, value == kGlossiness});
    // Fills in a dimension for every texture the program already had, so that the two cube entries
    // pushed next line up with their names.
    reflected->pixel.moreTextureDimensions.resize(plain->pixel->moreTextures.size(), 2);
    for (const char* cube : {"quelt_SpecCube0", "quelt_SpecCube1"})
    {
        reflected->pixel.moreTextures.push_back(cube);
        reflected->pixel.moreTextureDimensions.push_back(4);
    }
    reflected->pair = {plain->vertex, &reflected->pixel};
    return &reflected->pair;
}

// The same for shader model 3: the colour the program moves into oC0 takes
// the reflection first, its values in the registers after every one it
// uses, the cubes through the samplers after its others.
const TeamMadeD3D9Pair* ReflectedD3D9Pair(const TeamMadeD3D9Pair* plain)
{
    if (plain == nullptr)
        return plain;
    static std::map<const TeamMadeD3D9Pair*, std::unique_ptr<ReflectedD3D9>> made;
    std::lock_guard<std::mutex> lock(gReflectedLock);
    std::unique_ptr<ReflectedD3D9>& reflected = made[plain];
    if (reflected != nullptr)
        return &reflected->pair;
    std::string text = plain->pixel->source;
    std::smatch written;
    // Matches only a whole-line move of a full temporary, which gives the reflection a register it
    // can add to before the output is written.
    const std::regex out("\nmov oC0, (r[0-9]+)\n");
    if (!std::regex_search(text, written, out) || text.find("dcl_2d s0\n") == std::string::npos ||
        text.find("texld r0, v0, s0\n") == std::string::npos)
        return nullptr;
    // Copied out because the match refers into the text, and the insertions below invalidate it.
    const std::string color = written[1].str();
    // Parameters count as well as the text, since a matrix may be named there by its first
    // register alone: one at c4 reaches c7, making c8 the first free.
    const int first = FirstFreeConstant(text, *plain->pixel);
    const int temp = HighestRegister(text, "\\br([0-9]+)\\b") + 1;
    // Finds the input register the program gave this semantic, or declares the next free one. It
    // edits the text in place, so the second call sees the first one's register and does not take
    // it again.
    const auto input = [&text](const char* declaration)
    {
        std::smatch found;
        if (std::regex_search(text, found, std::regex(std::string(declaration) + " (v[0-9]+)")))
            return found[1].str();
        const std::string v = "v" + std::to_string(HighestRegister(text, "\\bv([0-9]+)\\b") + 1);
        text.insert(text.find("\ndcl_") + 1, std::string(declaration) + " " + v + ".xyz\n");
        return v;
    };
    const std::string world = input("dcl_texcoord1");
    const std::string normal = input("dcl_texcoord2");
    const int sampler = 2 + int(plain->pixel->moreTextures.size());
    text.insert(text.find("dcl_2d s0\n") + std::string("dcl_2d s0\n").size(),
                "dcl_cube s" + std::to_string(sampler) + "\ndcl_cube s" + std::to_string(sampler + 1) + "\n");
    const auto c = [first](int value) { return "c" + std::to_string(first + value); };
    // Shader model 3 arithmetic takes no immediate numbers, so 1, 0 and -1 are read as .x, .y and
    // .z of this register. It follows the eleven values and is not listed as a parameter, being
    // defined in the text.
    const std::string one = c(kValueCount); // 1, 0, -1
    text.insert(text.find("texld r0, v0, s0\n"), "def " + one + ", 1, 0, -1, 0\n");
    const auto r = [temp](int k) { return "r" + std::to_string(temp + k); };
    const std::string n = r(0), ray = r(1), a = r(2), b = r(3), d = r(4), probe0 = r(5), probe1 = r(6);
    // Subtracts twice the projection on the normal from the view ray: with normal (0, 1, 0) and
    // ray (1, -1, 0) the dot is -1, giving (1, 1, 0) before normalizing.
    std::string reflection = "nrm " + n + ".xyz, " + normal + "\nadd " + ray + ".xyz, " + world + ", -" + c(kCamera) +
                             "\ndp3 " + ray + ".w, " + n + ", " + ray + "\nadd " + ray + ".w, " + ray + ".w, " + ray +
                             ".w\nmad " + ray + ".xyz, " + n + ", -" + ray + ".w, " + ray + "\nnrm " + n + ".xyz, " +
                             ray + "\n";
    // n now holds the unit ray.
    const auto slot = [&](int hdr, int boxMin, int boxMax, int position, int s, const std::string& into)
    {
        // Same steps as DxbcProbeSlot. cmp takes its second operand where the first is at least 0,
        // so the negated tests pick the min face for a ray component of 0 or less and the plain
        // ray for a position.w of 0 or less. rcp works on one component, hence three of them.
        return "add " + a + ".xyz, " + c(boxMax) + ", -" + world + "\nadd " + b + ".xyz, " + c(boxMin) + ", -" + world +
               "\nrcp " + d + ".x, " + n + ".x\nrcp " + d + ".y, " + n + ".y\nrcp " + d + ".z, " + n + ".z\nmul " + a +
               ".xyz, " + a + ", " + d + "\nmul " + b + ".xyz, " + b + ", " + d + "\ncmp " + a + ".xyz, -" + n + ", " +
               b + ", " + a + "\nmin " + a + ".x, " + a + ".x, " + a + ".y\nmin " + a + ".x, " + a + ".x, " + a +
               ".z\nmad " + a + ".xyz, " + n + ", " + a + ".x, " + world + "\nadd " + a + ".xyz, " + a + ", -" +
               c(position) + "\ncmp " + a + ".xyz, -" + c(position) + ".w, " + n + ", " + a + "\ntexld " + a + ", " +
               a + ", s" + std::to_string(s) + "\nadd " + d + ".w, " + a + ".w, " + one + ".z\nmad " + d + ".w, " +
               c(hdr) + ".w, " + d + ".w, " + one + ".x\nmax " + d + ".w, " + d + ".w, " + one + ".y\npow " + d +
               ".w, " + d + ".w, " + c(hdr) + ".y\nmul " + d + ".w, " + d + ".w, " + c(hdr) + ".x\nmul " + into +
               ".xyz, " + a + ", " + d + ".w\n";
    };
    reflection += slot(kHDR0, kBoxMin0, kBoxMax0, kPosition0, sampler, probe0);
    reflection += slot(kHDR1, kBoxMin1, kBoxMax1, kPosition1, sampler + 1, probe1);
    // lrp weights probe0 by d.x, after which d is free for the reflectance. Only the colour's xyz
    // changes, so its alpha reaches oC0 as it was.
    reflection += "mov_sat " + d + ".x, " + c(kBoxMin0) + ".w\nlrp " + probe0 + ".xyz, " + d + ".x, " + probe0 + ", " +
                  probe1 + "\nmax " + d + ".xyz, " + c(kSpecColor) + ", " + c(kGlossiness) + ".x\nmul " + probe0 +
                  ".xyz, " + probe0 + ", " + d + "\nadd " + color + ".xyz, " + color + ", " + probe0 + "\n";
    // The declarations above moved the write.
    std::regex_search(text, written, out);
    // The match begins at the newline before the mov; adding 1 puts the reflection at the start of
    // that line.
    text.insert(size_t(written.position(0)) + 1, reflection);
    reflected = std::make_unique<ReflectedD3D9>();
    reflected->source = std::move(text);
    reflected->pixel = *plain->pixel;
    reflected->pixel.source = reflected->source.c_str();
    // Here the position is a constant register number, not a byte offset as in the D3D12 stage.
    for (int value = 0; value < kValueCount; ++value)
        reflected->pixel.parameters.push_back({kReflectionNames[value], first + value, false, value == kGlossiness});
    reflected->pixel.moreTextureDimensions.resize(plain->pixel->moreTextures.size(), 2);
    for (const char* cube : {"quelt_SpecCube0", "quelt_SpecCube1"})
    {
        reflected->pixel.moreTextures.push_back(cube);
        reflected->pixel.moreTextureDimensions.push_back(4);
    }
    reflected->pair = {plain->vertex, &reflected->pixel};
    return &reflected->pair;
}

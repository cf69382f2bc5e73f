#include "Runtime/GfxDevice/D3D12/D3D12ProgramDeclarations.h"

#include "Tools/DxbcAssembler/DxbcAssembler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <string>
#include <vector>

namespace d3d12_program_declarations_tests
{
std::vector<uint8_t> Assemble(const std::string& source)
{
    std::vector<uint8_t> container;
    std::string error;
    EXPECT_TRUE(AssembleDxbc("declarations", source, &container, &error)) << error;
    return container;
}

const char* const kEveryKind = R"(cs_5_0
dcl_resource_texturecube t0
dcl_resource_texture2darray t1
dcl_resource_raw t2
dcl_resource_structured t3, 4
dcl_resource_buffer t4, float
dcl_resource_texture2d t5
dcl_resource_texture2d t31
dcl_uav_structured u0, 4
dcl_thread_group 1, 1, 1
ret
)";

// Each register's kind from its declaration; a random-write view, a
// sampler or a constant buffer is no texture register.
TEST(D3D12ProgramDeclarations, EachTextureRegisterTakesTheKindItIsDeclared)
{
    const std::vector<uint8_t> code = Assemble(kEveryKind);
    D3D12DeclaredViews views;
    ASSERT_TRUE(ReadD3D12DeclaredViews(code.data(), code.size(), &views));
    EXPECT_EQ(views.cubes, 1u << 0);
    EXPECT_EQ(views.texture2DArray, 1u << 1);
    EXPECT_EQ(views.buffers, (1u << 2) | (1u << 3) | (1u << 4));
    EXPECT_EQ(views.floatBuffers, 1u << 4) << "the typed buffer of floats";
    EXPECT_EQ(views.texture2D, (1u << 5) | (1u << 31));

    const std::vector<uint8_t> pixel = Assemble("ps_5_0\noutput SV_Target 0 o0 xyzw\ndcl_sampler s0, mode_comparison\n"
                                                "dcl_constantbuffer cb0[1]\ndcl_output o0.xyzw\n"
                                                "mov o0.xyzw, l(0.0, 0.0, 0.0, 0.0)\nret\n");
    ASSERT_TRUE(ReadD3D12DeclaredViews(pixel.data(), pixel.size(), &views));
    EXPECT_EQ(views.cubes | views.texture2D | views.texture2DArray | views.buffers, 0u);
}

// Bytes from a game file that are no program, or a program cut short or
// with a chunk or instruction length past its end: refused with nothing
// declared, never read past the bytes given.
TEST(D3D12ProgramDeclarations, ContainersAndProgramsPastTheirBytesAreRefused)
{
    const std::vector<uint8_t> good = Assemble(kEveryKind);
    ASSERT_GT(good.size(), 64u);
    // The program chunk: its offset and the offsets of its length words.
    uint32_t chunk = 0;
    for (uint32_t c = 0; c < good[28]; ++c)
    {
        uint32_t offset;
        std::memcpy(&offset, &good[32 + 4 * c], 4);
        if (std::memcmp(&good[offset], "SHEX", 4) == 0 || std::memcmp(&good[offset], "SHDR", 4) == 0)
            chunk = offset;
    }
    ASSERT_NE(chunk, 0u);
    // The program with words replaced: (byte offset, value) pairs.
    auto patched = [&](std::initializer_list<std::pair<size_t, uint32_t>> words)
    {
        std::vector<uint8_t> bytes = good;
        for (const auto& word : words)
            std::memcpy(&bytes[word.first], &word.second, 4);
        return bytes;
    };
    // The chunk's byte length, then the program's version and word count,
    // then its first instruction (the cube's declaration).
    const size_t length = chunk + 4, words = chunk + 12, first = chunk + 16;
    const uint32_t cube = 0x58u | (6u << 11);
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t size;
    } cases[] = {
        {"no container", std::vector<uint8_t>(64, 0x41), 64},
        {"shorter than a header", good, 31},
        {"cut inside the program", good, good.size() - 8},
        {"a total past the bytes", patched({{24, uint32_t(good.size() + 4)}}), good.size()},
        {"too many chunks", patched({{28, 0x40000000u}}), good.size()},
        {"a chunk offset past the end", patched({{32, uint32_t(good.size())}}), good.size()},
        {"a chunk length past the end", patched({{length, 0xFFFFFFF0u}}), good.size()},
        {"a program length past its chunk", patched({{words, 0x10000u}}), good.size()},
        {"an instruction of no length", patched({{first, cube}}), good.size()},
        {"an instruction past the program", patched({{first, cube | (0x7Fu << 24)}}), good.size()},
        {"custom data past the program", patched({{first, 0x35u}, {first + 4, 0x7FFFFFFFu}}), good.size()},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Exactly the bytes given, so that a read past them is seen by the
        // address sanitizer.
        const std::vector<uint8_t> exact(c.bytes.begin(), c.bytes.begin() + std::min(c.size, c.bytes.size()));
        D3D12DeclaredViews views;
        views.cubes = 5;
        EXPECT_FALSE(ReadD3D12DeclaredViews(exact.data(), exact.size(), &views));
        EXPECT_EQ(views.cubes | views.texture2D | views.texture2DArray | views.buffers, 0u);
    }
    D3D12DeclaredViews views;
    EXPECT_FALSE(ReadD3D12DeclaredViews(nullptr, 100, &views));
}
} // namespace d3d12_program_declarations_tests

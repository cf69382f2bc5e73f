/*
 * Builds a small valid DXBC container in memory, then damages or shortens it to pin down when
 * CreateD3D12GpuProgram keeps code. Both ways of giving the length are covered, because a length
 * of 0 takes a separate path through the factory. Refusals are checked through the text printed to
 * stdout as well as through the program's state, so rewording a message in the factory or the
 * container check breaks these tests.
 */
#include "Runtime/GfxDevice/D3D12/D3D12GpuProgram.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/DXBCContainer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace d3d12_gpu_program_tests
{
// The factory allocates with QUELT_NEW under kMemGfxDevice, so the default delete of unique_ptr
// would not match it.
struct ProgramDeleter
{
    void operator()(D3D12GpuProgram* program) const { QUELT_DELETE(program, kMemGfxDevice); }
};
using ProgramPtr = std::unique_ptr<D3D12GpuProgram, ProgramDeleter>;

// Writes little-endian whatever the host's byte order: 200 becomes C8 00 00 00.
void PutWord(uint8_t* p, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(value >> (8 * i));
}

// A chunk is a tag word, a size word that counts the data only, then filler. 12 bytes of data make
// a 20-byte chunk.
std::vector<uint8_t> Chunk(uint32_t tag, size_t dataSize)
{
    std::vector<uint8_t> chunk(8 + dataSize, 0x5A);
    PutWord(chunk.data(), tag);
    PutWord(chunk.data() + 4, uint32_t(dataSize));
    return chunk;
}

// The program blob: 1, four counts, then a container of an input signature
// (12 bytes of data) and a program chunk (20), 88 bytes in all: the offset
// table at 32, the signature at 40, the program at 60.
std::vector<uint8_t> GoodBlob()
{
    const std::vector<uint8_t> signature = Chunk(DXBCTag('I', 'S', 'G', 'N'), 12);
    const std::vector<uint8_t> program = Chunk(DXBCTag('S', 'H', 'E', 'X'), 20);
    // These point into the two vectors above, which must stay alive and unresized until the
    // container is built.
    const DXBCChunkHeader* chunks[] = {reinterpret_cast<const DXBCChunkHeader*>(signature.data()),
                                       reinterpret_cast<const DXBCChunkHeader*>(program.data())};
    dynamic_array<uint8_t> container;
    BuildDXBCContainerInArray(chunks, 2, container);
    // The marker, then one shader resource view, one constant buffer, one sampler and no others.
    std::vector<uint8_t> blob = {1, 1, 1, 1, 0};
    blob.insert(blob.end(), container.begin(), container.end());
    return blob;
}

constexpr size_t kBlobHeader = 5;
// 32 header bytes, two 4-byte offsets, a 20-byte signature chunk and a 28-byte program chunk: 32 +
// 8 + 20 + 28 = 88.
constexpr size_t kContainerSize = 88;

TEST(D3D12GpuProgramContainers, AWholeContainerKeepsItsCodeWithOrWithoutTheCallersLength)
{
    std::vector<uint8_t> blob = GoodBlob();
    ASSERT_EQ(blob.size(), kBlobHeader + kContainerSize);
    // Bytes behind the container: with no length given, only the container's
    // own size is taken.
    blob.resize(blob.size() + 16, 0xEE);
    // 93 takes the caller's word; 0 makes the factory read 88 from the container and add 5. Both
    // have to end in the same code.
    for (size_t length : {kBlobHeader + kContainerSize, size_t(0)})
    {
        SCOPED_TRACE(length);
        ProgramPtr program(CreateD3D12GpuProgram(16, blob.data(), length, 3));
        ASSERT_NE(program, nullptr);
        ASSERT_TRUE(program->HasCode());
        EXPECT_EQ(program->Code()->length, kContainerSize);
        EXPECT_EQ(std::memcmp(program->Code()->code, blob.data() + kBlobHeader, kContainerSize), 0);
    }
}

// Each case changes one word of an otherwise valid container. The size word at 24 is left alone,
// so with length 0 the factory still works out 93 and reaches the same check.
TEST(D3D12GpuProgramContainers, BrokenContainersKeepNoCodeAndSayWhyWithOrWithoutTheCallersLength)
{
    const struct
    {
        const char* what;
        // Relative to the container, not the blob. The words used are the version at 20, the chunk
        // count at 28, the two offsets at 32 and 36, and the program chunk's tag at 60 and size at
        // 64.
        size_t at; // container word to overwrite
        // The huge chunk count guards against 32-bit arithmetic: 0x7FFFFFFF offsets of 4 bytes
        // would wrap to 0xFFFFFFFC, and adding the 32-byte header would wrap again to a
        // harmless-looking 28.
        uint32_t value;
        const char* error;
    } cases[] = {
        {"zeroed magic", 0, 0, "no DXBC magic"},
        {"version word", 20, 2, "DXBC version word is not 1"},
        {"2^31-1 chunks", 28, 0x7FFFFFFF, "DXBC chunk offsets past the container"},
        {"no chunks", 28, 0, "DXBC container without a program chunk"},
        {"chunk offset past the end", 36, 200, "DXBC chunk offset outside the container"},
        {"chunk offset into the table", 32, 36, "DXBC chunk offset outside the container"},
        {"chunk size past the end", 64, 1000, "DXBC chunk size past the container"},
        {"no program chunk", 60, DXBCTag('S', 'H', 'E', 'Y'), "DXBC container without a program chunk"},
    };
    for (const auto& c : cases)
    {
        for (bool lengthGiven : {true, false})
        {
            SCOPED_TRACE(std::string(c.what) + (lengthGiven ? ", length given" : ", length 0"));
            // Built afresh on each pass so that no earlier damage carries over.
            std::vector<uint8_t> blob = GoodBlob();
            PutWord(blob.data() + kBlobHeader + c.at, c.value);
            testing::internal::CaptureStdout();
            ProgramPtr program(CreateD3D12GpuProgram(16, blob.data(), lengthGiven ? blob.size() : 0, 3));
            const std::string printed = testing::internal::GetCapturedStdout();
            ASSERT_NE(program, nullptr);
            EXPECT_FALSE(program->HasCode());
            EXPECT_EQ(program->Code()->length, 0u);
            // With length 0 the zeroed magic is refused by the factory itself, with a given length
            // by the container check; both print this prefix and wording.
            EXPECT_NE(printed.find(std::string("d3d12: shader bytecode refused: ") + c.error), std::string::npos)
                << printed;
        }
    }
}

// The blob stays whole and only the stated length shrinks. Container sizes 1 and 31 cannot hold a
// header and go to the container check; 32 and 87 can, and fail the factory's own comparison with
// the 88 in the size word.
TEST(D3D12GpuProgramContainers, BytesShorterThanAHeaderOrThanTheContainerKeepNoCode)
{
    const std::vector<uint8_t> blob = GoodBlob();
    const struct
    {
        size_t length;
        const char* printed;
    } cases[] = {
        {kBlobHeader + 1, "shorter than a DXBC header"},
        {kBlobHeader + 31, "shorter than a DXBC header"},
        {kBlobHeader + 32, "shorter than its container says"},
        {blob.size() - 1, "shorter than its container says"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.length);
        testing::internal::CaptureStdout();
        ProgramPtr program(CreateD3D12GpuProgram(16, blob.data(), c.length, 3));
        const std::string printed = testing::internal::GetCapturedStdout();
        ASSERT_NE(program, nullptr);
        EXPECT_FALSE(program->HasCode());
        EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
    }
}
} // namespace d3d12_gpu_program_tests

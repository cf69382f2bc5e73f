/*
 * Runs the shader programs without a Direct3D device: small DXBC containers are built in memory,
 * wrapped as program data and passed to the creation functions with a recording device API in
 * place of the real one. The tests then compare the recorded stages, bytes, names and reference
 * counts, and the logged messages, with what each program type and device level should give. The
 * level-9 patch is also called directly on hand-written token streams. Parameter application is
 * checked the same way, through a binding target that turns its calls into text lines whose order
 * matters.
 */
#include "Runtime/GfxDevice/D3D/D3D11/D3D11ShaderPrograms.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/DXBCContainer.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/GfxDeviceForShaderTests.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/ShaderLang/FastPropertyNameForTests.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Named: its helpers share a unity batch with the container tests.
namespace d3d11programtest
{
// The log and the console lines while it lives.
class Logged
{
public:
    // gtest allows one stdout capture at a time, so two of these must not be alive together.
    Logged() { ::testing::internal::CaptureStdout(); }
    // Ends the capture even when no test asked for the text; a capture left open would make the
    // next one abort.
    ~Logged() { Console(); }
    // The log is searched first, and the console capture ends at the first text not found there.
    // Console lines printed after that are missed, so the code under test must run before the
    // first query.
    bool Contains(const std::string& text) { return m_Log.Contains(text) || Console().find(text) != std::string::npos; }

private:
    const std::string& Console()
    {
        // GetCapturedStdout may be called once per capture, so the text is kept and later queries
        // search the same copy.
        if (!m_Taken)
        {
            m_Text = ::testing::internal::GetCapturedStdout();
            m_Taken = true;
        }
        return m_Text;
    }
    LogCapture m_Log;
    std::string m_Text;
    bool m_Taken = false;
};

struct FakeShader
{
    int stage;
    // Starts at the one reference a created object has. Release merely counts down, so 0 means
    // released once and -1 would show a second release.
    int refs = 1;
    std::string name;
};

// Records each creation with its bytes; answers `result` (failures make no
// object).
class RecordingShaderApi : public D3D11ShaderApi
{
public:
    struct Creation
    {
        int stage;
        std::vector<uint8_t> bytes;
    };
    // An HRESULT: negative means failure, as with 0x80070057 cast to int32_t.
    int32_t result = 0;
    std::vector<Creation> creations;
    std::vector<std::vector<uint8_t>> interned;
    // Owns the fakes until the API object goes, so counts and names can be read after a program is
    // destroyed; the pointers also stay valid while the vector grows.
    std::vector<std::unique_ptr<FakeShader>> shaders;
    // Only its address matters: it stands for a non-null input signature.
    int signatureToken = 0;

    int32_t CreateShader(int stage, const void* bytecode, size_t size, D3D11Object** shader) override
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(bytecode);
        creations.push_back({stage, std::vector<uint8_t>(bytes, bytes + size)});
        // The attempt is recorded before this return, and *shader is left unwritten, so the null
        // the program holds must come from its own code.
        if (result < 0)
            return result;
        shaders.push_back(std::make_unique<FakeShader>(FakeShader{stage, 1, {}}));
        *shader = reinterpret_cast<D3D11Object*>(shaders.back().get());
        return result;
    }
    void Release(D3D11Object* object) override { --reinterpret_cast<FakeShader*>(object)->refs; }
    void SetDebugName(D3D11Object* object, const char* name) override
    {
        reinterpret_cast<FakeShader*>(object)->name = name;
    }
    const void* InternInputSignature(const uint8_t* bytecode, size_t size) override
    {
        interned.emplace_back(bytecode, bytecode + size);
        return &signatureToken;
    }
};

void PutWord(std::vector<uint8_t>& bytes, uint32_t value)
{
    // Lowest byte first, as DXBC stores its words: 0x10050 becomes 50 00 01 00.
    for (int i = 0; i < 4; ++i)
        bytes.push_back(uint8_t(value >> (8 * i)));
}

std::vector<uint8_t> Chunk(uint32_t tag, const std::vector<uint32_t>& words)
{
    std::vector<uint8_t> chunk;
    PutWord(chunk, tag);
    // The size field counts the data in bytes without the tag and itself, so two words give 8 in a
    // chunk of 16 bytes.
    PutWord(chunk, uint32_t(words.size() * 4));
    for (uint32_t w : words)
        PutWord(chunk, w);
    return chunk;
}

std::vector<uint8_t> Container(const std::vector<std::vector<uint8_t>>& chunks)
{
    std::vector<const DXBCChunkHeader*> headers;
    // The headers point into the caller's chunks, which must stay alive and unchanged until the
    // container is built. The cast relies on a chunk starting with its tag and size.
    for (const auto& c : chunks)
        headers.push_back(reinterpret_cast<const DXBCChunkHeader*>(c.data()));
    dynamic_array<uint8_t> built;
    BuildDXBCContainerInArray(headers.data(), headers.size(), built);
    return std::vector<uint8_t>(built.begin(), built.end());
}

// Program data: the header byte (and four more when it is not 0), then the
// bytecode.
std::vector<uint8_t> ProgramData(const std::vector<uint8_t>& bytecode, uint8_t first = 0)
{
    // The bytecode starts at byte 1 when `first` is 0 and at byte 5 otherwise. The values 1 to 4
    // are filler that must not reach the shader.
    std::vector<uint8_t> data = {first};
    if (first != 0)
        data.insert(data.end(), {1, 2, 3, 4});
    data.insert(data.end(), bytecode.begin(), bytecode.end());
    return data;
}

const std::vector<uint8_t>& SmallShader()
{
    // Comes to 72 bytes: a 32-byte header, two 4-byte chunk offsets and two 16-byte chunks. The
    // cases that cut or change it work on copies, as the tests share this one.
    static const std::vector<uint8_t> bytes =
        Container({Chunk(DXBCTag('I', 'S', 'G', 'N'), {0, 8}), Chunk(DXBCTag('S', 'H', 'E', 'X'), {0x10050, 2})});
    return bytes;
}

// `level` is an ordinal, not a version number: in these tests 0 to 2 run the level-9 types 13 and
// 14, 3 and 4 the shader model 4 types, and 5 is the first with compute programs.
GraphicsCaps Caps(int level, bool adreno = false)
{
    GraphicsCaps caps;
    caps.d3d11FeatureLevel = level;
    caps.adreno3xxLevel9Patch = adreno;
    return caps;
}

void Destroy(ShaderProgramD3D11* program)
{
    // The label must be the one CreateGpuProgramD3D11 allocates under.
    QUELT_DELETE(program, kMemGfxDevice);
}

TEST(D3D11ShaderProgramsTest, EachTypeMakesItsStageOnItsDeviceLevelsOnly)
{
    // Level-9 types are refused from level 3 up, and the later types below it. So type 13 is made
    // at level 0 and refused at 3, while type 16 is made at 5 and refused at 2.
    const struct
    {
        int type;
        int level;
        int stage; // 0: refused
        int programLevel;
    } cases[] = {
        {13, 0, kD3D11StageVertex, 0},
        {14, 2, kD3D11StagePixel, 0},
        {13, 3, 0, 0},
        {14, 5, 0, 0},
        {15, 3, kD3D11StageVertex, 4},
        {16, 5, kD3D11StageVertex, 7},
        {16, 2, 0, 0},
        {17, 4, kD3D11StagePixel, 4},
        {18, 5, kD3D11StagePixel, 7},
        {19, 3, kD3D11StageGeometry, 4},
        {20, 5, kD3D11StageGeometry, 7},
        {21, 5, kD3D11StageHull, 7},
        {22, 5, kD3D11StageDomain, 7},
        {21, 2, 0, 0},
    };
    const std::vector<uint8_t> data = ProgramData(SmallShader());
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " level " << c.level);
        RecordingShaderApi api;
        Logged log;
        ShaderProgramD3D11* program = CreateGpuProgramD3D11(c.type, data.data(), data.size(), Caps(c.level), api);
        ASSERT_NE(program, nullptr);
        // A refused program still has its type's stage, because the class is chosen before the
        // bytecode is prepared. The expected value therefore comes from the type and not from
        // c.stage, which is 0 there.
        EXPECT_EQ(program->Stage(), D3D11StageOfProgramType(c.type));
        EXPECT_EQ(program->GetProgramType(), c.type);
        if (c.stage == 0)
        {
            EXPECT_TRUE(log.Contains("Unsupported shader type " + std::to_string(c.type) + " found"));
            // The refusal must come before any device call.
            EXPECT_TRUE(api.creations.empty());
            EXPECT_FALSE(program->IsSupported());
            EXPECT_EQ(program->Shader(), nullptr);
        }
        else
        {
            ASSERT_EQ(api.creations.size(), 1u);
            EXPECT_EQ(api.creations[0].stage, c.stage);
            EXPECT_EQ(api.creations[0].bytes, SmallShader());
            EXPECT_TRUE(program->IsSupported());
            EXPECT_EQ(program->ProgramLevel(), c.programLevel);
            // Only vertex programs intern their input signature.
            EXPECT_EQ(api.interned.size(), c.stage == kD3D11StageVertex ? 1u : 0u);
        }
        Destroy(program);
        // Destroying the program has to give back its single reference. For refused types the list
        // is empty.
        for (const auto& shader : api.shaders)
            EXPECT_EQ(shader->refs, 0);
    }
    // Types of other devices have no stage here.
    RecordingShaderApi api;
    Logged log;
    // Unlike a refused level, a type without a stage gives no program object at all, so there is
    // nothing to destroy.
    EXPECT_EQ(CreateGpuProgramD3D11(9, data.data(), data.size(), Caps(5), api), nullptr);
    EXPECT_TRUE(log.Contains("Unsupported shader type 9 found"));
}

TEST(D3D11ShaderProgramsTest, BytecodeStartsAfterTheHeaderAndShadersAreNamedAfterTheDataLength)
{
    for (uint8_t first : {uint8_t(0), uint8_t(1), uint8_t(7)})
    {
        SCOPED_TRACE(int(first));
        const std::vector<uint8_t> data = ProgramData(SmallShader(), first);
        const struct
        {
            int type;
            const char* prefix;
        } stages[] = {{16, "VS"}, {18, "PS"}, {20, "GS"}, {21, "HS"}, {22, "DS"}};
        for (const auto& s : stages)
        {
            RecordingShaderApi api;
            ShaderProgramD3D11* program = CreateGpuProgramD3D11(s.type, data.data(), data.size(), Caps(5), api);
            ASSERT_EQ(api.creations.size(), 1u);
            EXPECT_EQ(api.creations[0].bytes, SmallShader());
            // The number in the name is the length of the whole program data, header included:
            // with the 72-byte shader it is VS-73 for a first byte of 0 and VS-77 for the others.
            EXPECT_EQ(reinterpret_cast<FakeShader*>(program->Shader())->name,
                      std::string(s.prefix) + "-" + std::to_string(data.size()));
            Destroy(program);
        }
        // Without a length the container's header gives it.
        RecordingShaderApi api;
        // Size 0 asks for the length in the container's own header, so the bytes handed to the
        // device must again end exactly where the shader does.
        ShaderProgramD3D11* program = CreateGpuProgramD3D11(18, data.data(), 0, Caps(5), api);
        ASSERT_EQ(api.creations.size(), 1u);
        EXPECT_EQ(api.creations[0].bytes, SmallShader());
        Destroy(program);
    }
}

TEST(D3D11ShaderProgramsTest, FailedCreationAndBadProgramDataLeaveAnUnsupportedProgramWithoutShader)
{
    {
        RecordingShaderApi api;
        api.result = int32_t(0x80070057);
        Logged log;
        const std::vector<uint8_t> data = ProgramData(SmallShader());
        // All five programs are made before the log is queried, since the first query may end the
        // console capture.
        for (int type : {16, 18, 20, 21, 22})
        {
            ShaderProgramD3D11* program = CreateGpuProgramD3D11(type, data.data(), data.size(), Caps(5), api);
            EXPECT_FALSE(program->IsSupported());
            EXPECT_TRUE(program->CreationFailed());
            EXPECT_EQ(program->Shader(), nullptr);
            Destroy(program);
        }
        for (const char* stage : {"vertex", "pixel", "geometry", "hull", "domain"})
            EXPECT_TRUE(log.Contains(std::string("D3D shader create error for ") + stage + " shader [0x80070057]"))
                << stage;
    }
    std::vector<uint8_t> cut = SmallShader();
    // The header still states the full size, one byte more than is there.
    cut.pop_back();
    std::vector<uint8_t> forgedOffset = SmallShader();
    // Byte 32 is the low byte of the first chunk offset. Changing it turns 40 into 240, well past
    // the 72 bytes of the container.
    forgedOffset[32] = 0xF0;
    // "header cut" starts with a non-zero byte, so five header bytes are expected and three are
    // present. "no container" has a complete one-byte header, but the 8 bytes behind it are fewer
    // than the 32 of a DXBC header.
    const struct
    {
        const char* what;
        std::vector<uint8_t> data;
        const char* message;
    } cases[] = {
        {"empty", {}, "has no bytecode"},
        {"header cut", {5, 1, 2}, "has no bytecode"},
        {"no container", ProgramData({1, 2, 3, 4, 5, 6, 7, 8}), "shorter than a DXBC header"},
        {"container cut", ProgramData(cut), "DXBC total size outside the data"},
        {"chunk offset forged", ProgramData(forgedOffset), "DXBC chunk offset outside the container"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        RecordingShaderApi api;
        Logged log;
        ShaderProgramD3D11* program =
            CreateGpuProgramD3D11(16, c.data.empty() ? nullptr : c.data.data(), c.data.size(), Caps(5), api);
        EXPECT_FALSE(program->IsSupported());
        EXPECT_TRUE(api.creations.empty());
        // Bytecode that failed validation must not reach the signature interner either.
        EXPECT_TRUE(api.interned.empty());
        EXPECT_TRUE(log.Contains(c.message));
        Destroy(program);
    }
}

// A Direct3D 9 token stream in an "Aon9" chunk: the chunk's sixth word (its
// data's fourth) holds the stream's offset less 12 from the chunk's start.
constexpr uint32_t kPP = 1u << 21;
std::vector<uint32_t> Level9Chunk(std::vector<uint32_t> stream, uint32_t offset = 12)
{
    // With the 8 bytes of tag and size, these four words put the stream 24 bytes from the chunk's
    // start, which is what the default offset means: 12 + 12 = 24.
    std::vector<uint32_t> words = {0x200, uint32_t(stream.size() * 4), 0, offset};
    words.insert(words.end(), stream.begin(), stream.end());
    return words;
}

const std::vector<uint32_t>& Level9Stream()
{
    // An instruction token has its opcode in the low 16 bits and the number of tokens after it in
    // bits 24 to 27, so 0x02000001 is a mov with two more. A comment keeps its length from bit 16
    // up: 0x0002FFFE skips two words. Changing a length here moves everything the walk reads after
    // it.
    static const std::vector<uint32_t> stream = {
        0xFFFE0200, // version: vs_2_0
        0x0200001F,
        0x80000000,
        0x900F0000 | kPP, // dcl: its register loses the modifier
        0x02000001,
        0x800F0000 | kPP,
        0x90E40000 | kPP, // mov: its result only
        0x0002FFFE,
        kPP,
        kPP, // a comment, untouched
        0x01000029,
        0x00000000 | kPP, // a skipped opcode (41)
        0x0100001F,
        0x80000000 | kPP, // a declaration of another length, untouched
        0x03000002,
        0x800F0001 | kPP,
        0x90E40000,
        0x90E40001, // add
        0x01000006,
        0x800F0000 | kPP, // one token: length 1, untouched
        0x0000FFFF,       // end
        0x02000001,
        0x800F0000 | kPP,
        0x90E40000, // past the end, untouched
    };
    return stream;
}

TEST(D3D11ShaderProgramsTest, Level9PatchClearsResultModifiersAndKeepsAValidChecksum)
{
    // The SHDR chunk carries the same bit in its words, to show that the patch stays within the
    // "Aon9" chunk.
    const std::vector<uint8_t> original = Container({Chunk(DXBCTag('S', 'H', 'D', 'R'), {0x10040, kPP, kPP}),
                                                     Chunk(DXBCTag('A', 'o', 'n', '9'), Level9Chunk(Level9Stream()))});
    ASSERT_TRUE(DXBCChecksumMatches(original.data(), original.size()));
    std::vector<uint32_t> expectedStream = Level9Stream();
    // Indices into Level9Stream of the result tokens of dcl, mov and add. The other words with the
    // bit set, such as the mov's source at 6, must keep it.
    for (size_t i : {3, 5, 15})
        expectedStream[i] &= ~kPP;
    // Built afresh from the expected words, so comparing whole containers also compares the
    // checksum.
    const std::vector<uint8_t> expected = Container({Chunk(DXBCTag('S', 'H', 'D', 'R'), {0x10040, kPP, kPP}),
                                                     Chunk(DXBCTag('A', 'o', 'n', '9'), Level9Chunk(expectedStream))});

    std::vector<uint8_t> bytes = original;
    EXPECT_EQ(PatchLevel9ShaderForAdreno(bytes.data(), bytes.size()), kD3D11Level9Patched);
    EXPECT_EQ(bytes, expected);
    EXPECT_TRUE(DXBCChecksumMatches(bytes.data(), bytes.size()));
    // Bytes 4 to 19 hold the checksum. It has to differ from the original's, or the match above
    // would say nothing about it being stored again.
    EXPECT_NE(std::memcmp(bytes.data() + 4, original.data() + 4, 16), 0);
    // Patched once, nothing is left to clear.
    EXPECT_EQ(PatchLevel9ShaderForAdreno(bytes.data(), bytes.size()), kD3D11Level9Unchanged);
    EXPECT_EQ(bytes, expected);

    // Through program creation: only level-9 types on Adreno 3xx devices.
    const std::vector<uint8_t> data = ProgramData(original, 1);
    // Both conditions are needed: type 13 without the Adreno flag, and type 15 with it, reach the
    // device with their bytes unchanged.
    const struct
    {
        int type;
        int level;
        bool adreno;
        const std::vector<uint8_t>* created;
    } cases[] = {
        {13, 2, true, &expected},
        {14, 0, true, &expected},
        {13, 2, false, &original},
        {15, 5, true, &original},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.adreno);
        RecordingShaderApi api;
        ShaderProgramD3D11* program =
            CreateGpuProgramD3D11(c.type, data.data(), data.size(), Caps(c.level, c.adreno), api);
        ASSERT_EQ(api.creations.size(), 1u);
        EXPECT_EQ(api.creations[0].bytes, *c.created);
        Destroy(program);
    }
}

TEST(D3D11ShaderProgramsTest, Level9PatchRefusesStreamsLeavingTheChunkAndWritesNothing)
{
    // The length nibble says five tokens follow, but the stream has two left.
    std::vector<uint32_t> longInstruction = {0xFFFE0200, 0x0500001F, 0x80000000, 0x900F0000 | kPP};
    // The mov in front is valid and has a modifier to clear; the comment after it claims nine
    // words and has one. The unchanged bytes show that the earlier instruction is not written when
    // a later one is refused.
    std::vector<uint32_t> longComment = {0xFFFE0200, 0x02000001, 0x800F0000 | kPP, 0x90E40000, 0x0009FFFE, 0};
    // In "offset wrapping", 0xFFFFFFF8 + 12 overflows 32 bits to 4, which looks like a place
    // inside the chunk. The bounds check must not be misled by that sum.
    const struct
    {
        const char* what;
        std::vector<uint32_t> chunk;
        D3D11Level9PatchResult result;
    } cases[] = {
        {"offset past the chunk", Level9Chunk(Level9Stream(), 0x10000), kD3D11Level9Malformed},
        {"offset wrapping", Level9Chunk(Level9Stream(), 0xFFFFFFF8), kD3D11Level9Malformed},
        {"instruction past the end", Level9Chunk(longInstruction), kD3D11Level9Malformed},
        {"comment past the end", Level9Chunk(longComment), kD3D11Level9Malformed},
        {"chunk under 20 bytes", {0x200, 0, 0, 12}, kD3D11Level9Unchanged},
        {"stream at the chunk's end", Level9Chunk({}, 12), kD3D11Level9Unchanged},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> original = Container({Chunk(DXBCTag('A', 'o', 'n', '9'), c.chunk)});
        std::vector<uint8_t> bytes = original;
        EXPECT_EQ(PatchLevel9ShaderForAdreno(bytes.data(), bytes.size()), c.result);
        EXPECT_EQ(bytes, original);
        // The unchanged results are no error, so only refused streams go on to check that creation
        // stops before the device.
        if (c.result != kD3D11Level9Malformed)
            continue;
        RecordingShaderApi api;
        Logged log;
        const std::vector<uint8_t> data = ProgramData(original);
        // A level-9 type, level 1 and the Adreno flag together make creation run the patch.
        ShaderProgramD3D11* program = CreateGpuProgramD3D11(13, data.data(), data.size(), Caps(1, true), api);
        EXPECT_FALSE(program->IsSupported());
        EXPECT_TRUE(api.creations.empty());
        EXPECT_TRUE(log.Contains("level-9 shader bytecode refused"));
        Destroy(program);
    }
    // A container without the chunk, and bytes that are no container.
    std::vector<uint8_t> plain = SmallShader();
    EXPECT_EQ(PatchLevel9ShaderForAdreno(plain.data(), plain.size()), kD3D11Level9Unchanged);
    // 20 bytes cannot hold the 32-byte container header, so the patch refuses them before looking
    // for chunks.
    EXPECT_EQ(PatchLevel9ShaderForAdreno(plain.data(), 20), kD3D11Level9Malformed);
}

// What application writes, as text lines.
class RecordingTarget : public D3D11ProgramBindingTarget
{
public:
    std::vector<std::string> calls;
    std::vector<std::vector<uint8_t>> values;
    // The index answered for each buffer lookup; it comes back as the first number of the "value"
    // lines. -1 plays a missing buffer.
    int bufferIndex = 3;

    void ResetConstantBufferBindings(int stage) override { calls.push_back("reset " + std::to_string(stage)); }
    int FindAndBindConstantBuffer(int nameID, int stage, int size, int bindPoint) override
    {
        calls.push_back("bind " + std::to_string(nameID) + " " + std::to_string(stage) + " " + std::to_string(size) +
                        " " + std::to_string(bindPoint));
        return bufferIndex;
    }
    void SetConstantBufferValue(int index, int offset, const void* data, int bytes) override
    {
        calls.push_back("value " + std::to_string(index) + " " + std::to_string(offset) + " " + std::to_string(bytes));
        const uint8_t* p = static_cast<const uint8_t*>(data);
        // Copied at once, because the caller's data need not outlive the call.
        values.emplace_back(p, p + bytes);
    }
    void SetTextures(int stage, int count, const GfxTextureBinding* textures) override
    {
        // Reads the first binding whatever the count, so a call with no textures must not arrive
        // here.
        calls.push_back("textures " + std::to_string(stage) + " " + std::to_string(count) + " " +
                        std::to_string(textures[0].textureUnit) + " " + std::to_string(int(textures[0].texture)));
    }
    void SetStageComputeBuffer(int stage, int slot, uint32_t bufferID) override
    {
        calls.push_back("buffer " + std::to_string(stage) + " " + std::to_string(slot) + " " +
                        std::to_string(bufferID));
    }
    void SetVertexInputSignature(const void* signature) override
    {
        calls.push_back(signature != nullptr ? "signature" : "no signature");
    }
};

template <typename T> std::vector<uint8_t> Bytes(const T& value)
{
    std::vector<uint8_t> bytes(sizeof(T));
    // A raw copy of the object, so T must be trivially copyable.
    std::memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}

// Parameters ask the main device how buffer parameters are listed.
class D3D11ShaderProgramApplyTest : public FreshPropertyNameRegistryTest
{
protected:
    ShaderTestGfxDevice m_Device{kGfxRendererD3D11};
    // Declared after m_Device, which it refers to, so it is destroyed first.
    ScopedMainGfxDevice m_Main{m_Device};
};

TEST_F(D3D11ShaderProgramApplyTest, ValuesTexturesAndBuffersGoWhereTheParametersSay)
{
    ShaderLang::InitPropertyNameRegistry();
    GpuProgramParameters params;
    // The size 96 and bind point 2 return in the expected "bind" line.
    const int cb = params.AddConstantBuffer("Globals", 96, 2);
    params.AddVectorParam("_Color", 0, kShaderParamFloat, 4, cb, nullptr);
    params.AddVectorParam("_Counts", 16, kShaderParamInt, 2, cb, nullptr);
    params.AddMatrixParam("_Frame", 32, kShaderParamFloat, 4, 4, cb, nullptr);
    params.AddVectorParam("_Past", 88, kShaderParamFloat, 4, cb, nullptr); // 16 bytes at 88 do not fit in 96
    params.AddBufferParam(5, "_Data", 0, 0, nullptr);
    params.MakeReady();
    // The stream names a value by its position in this list, so positions are looked up after
    // MakeReady instead of being assumed from the order of the Add calls.
    const auto& list = params.GetConstantBuffers()[0].valueParameters;
    auto indexOf = [&](const char* name)
    {
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].name.index == ShaderLang::FastPropertyName(name).index)
                return int32_t(i);
        return int32_t(-1);
    };
    std::vector<uint8_t> stream;
    auto put = [&](const std::vector<uint8_t>& bytes) { stream.insert(stream.end(), bytes.begin(), bytes.end()); };
    // The stream's order is fixed: values outside buffers up to a -1, then for the buffer pairs of
    // index and value up to another -1, then the texture count with its bindings, then pairs of
    // buffer parameter index and buffer ID up to a last -1.
    put(Bytes(int32_t(-1))); // nothing outside buffers
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    // An int vector of two still takes four floats in the stream. Two are converted, dropping the
    // fraction: 2.7 becomes 2 and -3.9 becomes -3, written as 8 bytes; 8 and 9 are passed over.
    const float counts[4] = {2.7f, -3.9f, 8.0f, 9.0f};
    float frame[16];
    for (int i = 0; i < 16; ++i)
        frame[i] = float(i) + 0.5f;
    put(Bytes(indexOf("_Counts")));
    put(Bytes(counts));
    put(Bytes(indexOf("_Color")));
    put(Bytes(color));
    put(Bytes(indexOf("_Frame")));
    put(Bytes(frame));
    put(Bytes(indexOf("_Past")));
    put(Bytes(color));
    put(Bytes(int32_t(-1)));
    put(Bytes(int32_t(1)));
    GfxTextureBinding texture = {4, 4, TextureID(61)};
    put(Bytes(texture));
    // Index 0 is the single buffer parameter, "_Data". Its slot 5 comes from the parameters and
    // its ID 77 from the stream.
    put(Bytes(int32_t(0)));
    put(Bytes(int32_t(77)));
    put(Bytes(int32_t(-1)));

    RecordingShaderApi api;
    const std::vector<uint8_t> data = ProgramData(SmallShader());
    for (int type : {16, 18})
    {
        SCOPED_TRACE(type);
        ShaderProgramD3D11* program = CreateGpuProgramD3D11(type, data.data(), data.size(), Caps(5), api);
        const std::string stage = std::to_string(program->Stage());
        RecordingTarget target;
        EXPECT_EQ(program->ApplyGpuProgram(params, stream.data(), stream.size(), target), -1);
        std::vector<std::string> expected = {
            "reset " + stage,
            "bind " + std::to_string(ShaderLang::FastPropertyName("Globals").index) + " " + stage + " 96 2",
            "value 3 16 8",
            "value 3 0 16",
            "value 3 32 64",
            "textures " + stage + " 1 4 61",
            "buffer " + stage + " 5 77",
        };
        // Vertex programs record their signature before anything else is bound.
        if (type == 16)
            expected.insert(expected.begin(), "signature");
        EXPECT_EQ(target.calls, expected);
        // Three of the four values in the stream: "_Past" is left out.
        ASSERT_EQ(target.values.size(), 3u);
        EXPECT_EQ(target.values[0], Bytes(std::array<int32_t, 2>{2, -3}));
        EXPECT_EQ(target.values[1], Bytes(color));
        EXPECT_EQ(target.values[2], Bytes(frame));

        // A stream cut anywhere is read no further than its end.
        for (size_t cut : {size_t(0), size_t(3), size_t(30), stream.size() - 40, stream.size() - 5})
        {
            RecordingTarget partial;
            // An exact-size copy, so reading beyond the cut would leave the allocation. A cut at
            // 30 falls two bytes into the colour: 4 for the first -1, 20 for "_Counts" and 4 for
            // the index come before it.
            std::vector<uint8_t> head(stream.begin(), stream.begin() + cut);
            EXPECT_EQ(program->ApplyGpuProgram(params, head.data(), head.size(), partial), -1);
            EXPECT_LE(partial.values.size(), 3u);
        }
        // Without a buffer of its layout, no value is written.
        RecordingTarget unbound;
        // The lookup now fails, and its -1 must not be used as an index to write to.
        unbound.bufferIndex = -1;
        program->ApplyGpuProgram(params, stream.data(), stream.size(), unbound);
        EXPECT_TRUE(unbound.values.empty());
        Destroy(program);
    }
}

TEST(D3D11ShaderProgramsTest, ComputeProgramsFromFeatureLevel11Only)
{
    RecordingShaderApi api;
    // Level 4 is turned away without a device call.
    EXPECT_EQ(CreateComputeProgramD3D11(SmallShader().data(), SmallShader().size(), Caps(4), api), nullptr);
    EXPECT_TRUE(api.creations.empty());
    {
        Logged log;
        // The header still gives the full size, so the container is refused before creation.
        std::vector<uint8_t> cut(SmallShader().begin(), SmallShader().end() - 4);
        EXPECT_EQ(CreateComputeProgramD3D11(cut.data(), cut.size(), Caps(5), api), nullptr);
        EXPECT_TRUE(log.Contains("compute shader bytecode refused"));
        EXPECT_TRUE(api.creations.empty());
    }
    D3D11Object* shader = CreateComputeProgramD3D11(SmallShader().data(), SmallShader().size(), Caps(5), api);
    ASSERT_NE(shader, nullptr);
    ASSERT_EQ(api.creations.size(), 1u);
    EXPECT_EQ(api.creations[0].stage, kD3D11StageCompute);
    // Taken before the destruction, which nulls `shader`; the fake itself lives on in the API
    // object, so its count can still be read.
    FakeShader* fake = reinterpret_cast<FakeShader*>(shader);
    EXPECT_EQ(fake->name, "ComputeShader-" + std::to_string(SmallShader().size()));
    DestroyComputeProgramD3D11(shader, api);
    EXPECT_EQ(shader, nullptr);
    EXPECT_EQ(fake->refs, 0);
}
} // namespace d3d11programtest

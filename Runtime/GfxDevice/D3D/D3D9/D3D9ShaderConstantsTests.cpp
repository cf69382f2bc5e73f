/*
 * Checks the constant cache, the value stream walk, the token stream measuring and the creation of
 * programs without a device. A RecordingSink stands where the device would be, so the tests count
 * calls and compare the floats that would have gone out. Values pass from SetVector, SetRegisters
 * or a hand-built stream into a cache and reach the sink at the flush, except integers and
 * booleans, which arrive during the walk. Refusals are read from the log, the error string or the
 * captured standard output.
 */
#include "Runtime/GfxDevice/D3D/D3D9/D3D9ShaderConstants.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"

#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Keeps every call in order. The values are copied because the float pointer leads into the cache,
// which later sets overwrite, and integers and booleans are turned into floats so that one record
// fits all three kinds.
struct RecordingSink : D3D9ConstantSink
{
    struct Call
    {
        std::string kind;
        int stage;
        UINT first;
        std::vector<float> values;
    };
    void SetFloats(int stage, UINT first, const float* values, UINT count) override
    {
        // `count` is in registers, hence four floats for each.
        calls.push_back({"F", stage, first, std::vector<float>(values, values + count * 4)});
    }
    void SetInts(int stage, UINT reg, const int values[4]) override
    {
        calls.push_back({"I", stage, reg, {float(values[0]), float(values[1]), float(values[2]), float(values[3])}});
    }
    void SetBool(int stage, UINT reg, BOOL value) override { calls.push_back({"B", stage, reg, {float(value)}}); }
    std::vector<Call> calls;
};

// Fills four floats counting up from `base`, so 40 gives 40, 41, 42, 43.
void Vector(float* out, float base)
{
    for (int i = 0; i < 4; ++i)
        out[i] = base + float(i);
}

TEST(D3D9ShaderConstantsTest, ChangedRegistersGoOutInOneCallPerContiguousRun)
{
    struct Case
    {
        const char* name;
        std::vector<int> order;
        std::vector<std::pair<UINT, UINT>> calls; // first, count
    };
    // A register joins the last run only when it equals that run's end. After 6, register 4 opens
    // a new run and 5 joins it, so 6, 4, 5 needs two calls although the three registers touch.
    // Setting 4 twice adds nothing, as it is already waiting.
    const Case cases[] = {
        {"4, 5, 6", {4, 5, 6}, {{4, 3}}},
        {"6 then 4", {6, 4}, {{6, 1}, {4, 1}}},
        {"6, 4, 5", {6, 4, 5}, {{6, 1}, {4, 2}}},
        {"4 twice", {4, 4}, {{4, 1}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new cache for each case, since states left by an earlier one would change which
        // registers are queued.
        ShaderConstantCacheD3D9 cache;
        RecordingSink sink;
        for (size_t i = 0; i < c.order.size(); ++i)
        {
            float v[4];
            // The value depends on the register and on the position in the order, so the two
            // writes to register 4 start at 40 and at 41 and can be told apart.
            Vector(v, float(c.order[i] * 10 + i));
            ASSERT_TRUE(cache.SetVector(c.order[i], v));
        }
        FlushD3D9Constants(cache, 1, sink);
        ASSERT_EQ(sink.calls.size(), c.calls.size());
        for (size_t i = 0; i < c.calls.size(); ++i)
        {
            EXPECT_EQ(sink.calls[i].first, c.calls[i].first);
            EXPECT_EQ(sink.calls[i].values.size(), c.calls[i].second * 4);
        }
        // The last value written wins.
        for (size_t i = 0; i < c.order.size(); ++i)
            EXPECT_EQ(cache.GetState(c.order[i]), ShaderConstantCacheD3D9::kUploaded);
        // For "4 twice" this is 4 * 10 + 2 - 1 = 41, the start of the second write.
        float last[4];
        Vector(last, float(c.order.back() * 10 + c.order.size() - 1));
        EXPECT_EQ(std::memcmp(cache.GetValues(c.order.back()), last, 16), 0);
    }
}

TEST(D3D9ShaderConstantsTest, UnchangedValuesAreSkippedUntilTheCacheIsInvalidated)
{
    ShaderConstantCacheD3D9 cache;
    RecordingSink sink;
    float v[4];
    Vector(v, 1.5f);
    cache.SetVector(9, v);
    FlushD3D9Constants(cache, 2, sink);
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(sink.calls[0].stage, 2);
    // Same values: nothing; another value: sent.
    cache.SetVector(9, v);
    FlushD3D9Constants(cache, 2, sink);
    EXPECT_EQ(sink.calls.size(), 1u);
    // Only the last component differs, so the comparison has to cover all 16 bytes to notice it.
    v[3] = -7.0f;
    cache.SetVector(9, v);
    FlushD3D9Constants(cache, 2, sink);
    ASSERT_EQ(sink.calls.size(), 2u);
    EXPECT_EQ(sink.calls[1].values[3], -7.0f);
    // After invalidation every register goes out again.
    cache.Invalidate();
    cache.SetVector(9, v);
    FlushD3D9Constants(cache, 2, sink);
    EXPECT_EQ(sink.calls.size(), 3u);

    // A run of four registers whose registers all wait adds no second run.
    float rows[16];
    for (int i = 0; i < 16; ++i)
        rows[i] = float(i);
    ASSERT_TRUE(cache.SetRegisters(20, rows, 4));
    // Element 5 is component 1 of register 21. The block is still waiting, so the second call must
    // replace the stored value without queueing another run.
    rows[5] = 99.0f;
    ASSERT_TRUE(cache.SetRegisters(20, rows, 4));
    EXPECT_EQ(cache.GetRunCount(), 1u);
    sink.calls.clear();
    // The stage is passed through to the sink and the cache does not know it, so the cache used
    // for stage 2 above can be flushed as stage 1.
    FlushD3D9Constants(cache, 1, sink);
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(sink.calls[0].first, 20u);
    // Sixteen floats with 99 among them: the flush sends what is stored at that moment, not what
    // was there when the run was added.
    EXPECT_EQ(sink.calls[0].values, std::vector<float>(rows, rows + 16));
}

TEST(D3D9ShaderConstantsTest, RegistersAndRowsPastTheFileAreRefusedWithAMessage)
{
    ShaderConstantCacheD3D9 cache;
    float rows[16] = {};
    struct Case
    {
        int reg, rows;
        bool accepted;
    };
    // The edges of 0..255: 252 with 4 rows ends exactly at 256, 253 with 4 passes it by one. Zero
    // rows are refused as well, and 1 << 30 stands for a register far outside.
    const Case cases[] = {{255, 1, true}, {252, 4, true}, {253, 4, false},    {256, 1, false},
                          {-1, 1, false}, {0, 0, false},  {1 << 30, 4, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.reg);
        // Captured anew for each case, so a message from an earlier refusal cannot count for this
        // one.
        LogCapture log;
        EXPECT_EQ(cache.SetRegisters(c.reg, rows, c.rows), c.accepted);
        EXPECT_EQ(log.Contains("D3D9: shader constant register " + std::to_string(c.reg)), !c.accepted);
    }
}

TEST(D3D9ShaderConstantsTest, AValueStreamTransposesMatricesAndSendsIntegersAndBooleansAtOnce)
{
    GpuProgramParameters params;
    // The registers are 3, 10, 2, 5 and 254. The last is a matrix of 4 rows, which would end at
    // 258 and has to be refused without stopping the walk.
    params.AddVectorParam("d3d9_vec", 3, kShaderParamFloat, 4, -1, nullptr);
    params.AddMatrixParam("d3d9_mat", 10, kShaderParamFloat, 3, 4, -1, nullptr);
    params.AddVectorParam("d3d9_int", 2, kShaderParamInt, 4, -1, nullptr);
    params.AddVectorParam("d3d9_bool", 5, kShaderParamBool, 1, -1, nullptr);
    params.AddMatrixParam("d3d9_far", 254, kShaderParamFloat, 4, 4, -1, nullptr);
    params.MakeReady();
    const auto& list = params.GetValueParams();
    ASSERT_EQ(list.size(), 5u);
    std::vector<uint8_t> stream;
    auto write = [&](const void* data, size_t bytes)
    {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        stream.insert(stream.end(), p, p + bytes);
    };
    // The stream's index is the position in the list, not the register. Sizes are taken from the
    // list's own entries, so the test does not depend on the order MakeReady leaves them in.
    for (size_t i = 0; i < list.size(); ++i)
    {
        const int32_t index = int32_t(i);
        write(&index, 4);
        float values[16];
        for (int k = 0; k < 16; ++k)
            values[k] = float(k) + 0.75f;
        // The matrix of three rows also takes the full 64 bytes.
        write(values, list[i].isMatrix ? 64 : 16);
    }
    const int32_t end = -1;
    // Three vectors of 4 + 16 bytes and two matrices of 4 + 64 make 196 bytes; the two end marks
    // bring the stream to 204.
    write(&end, 4);
    write(&end, 4); // what follows: not read

    ShaderConstantCacheD3D9 cache;
    RecordingSink sink;
    LogCapture log;
    const uint8_t* after = ApplyD3D9ValueStream(params, stream.data(), stream.size(), 1, cache, sink);
    // The walk stops right after the first end mark, at byte 200, and leaves the second for
    // whoever reads on.
    EXPECT_EQ(after, stream.data() + stream.size() - 4);
    // 254 with 4 rows passes the file.
    EXPECT_TRUE(log.Contains("register 254 with 4 rows"));
    // Integers truncated, the boolean's first value, both at once.
    ASSERT_EQ(sink.calls.size(), 2u);
    // The calls come in list order, so each is recognised by its kind and not by its place.
    for (const RecordingSink::Call& call : sink.calls)
    {
        if (call.kind == "I")
        {
            EXPECT_EQ(call.first, 2u);
            // 0.75, 1.75, 2.75 and 3.75 cut toward zero.
            EXPECT_EQ(call.values, (std::vector<float>{0, 1, 2, 3}));
        }
        else
        {
            EXPECT_EQ(call.kind, "B");
            EXPECT_EQ(call.first, 5u);
            EXPECT_EQ(call.values, (std::vector<float>{0}));
        }
    }
    sink.calls.clear();
    FlushD3D9Constants(cache, 1, sink);
    // Register 3 and the matrix's three rows 10..12.
    ASSERT_EQ(sink.calls.size(), 2u);
    // Registers 3 and 10 do not touch, so they form two runs whose order follows the list; the
    // first register tells them apart. The refused matrix at 254 left no run.
    std::vector<float> vec, mat;
    for (const RecordingSink::Call& call : sink.calls)
        (call.first == 3 ? vec : mat) = call.values;
    EXPECT_EQ(vec, (std::vector<float>{0.75f, 1.75f, 2.75f, 3.75f}));
    ASSERT_EQ(mat.size(), 12u);
    // Row r of the registers is column-major element (column c, row r) = c * 4 + r.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(mat[r * 4 + c], float(c * 4 + r) + 0.75f) << r << "," << c;

    // A stream that ends inside a value, or names a parameter past the list.
    EXPECT_EQ(ApplyD3D9ValueStream(params, stream.data(), 10, 1, cache, sink), nullptr);
    // Index 7 is past a list of five and is refused before its value is read. The 10 bytes above
    // hold an index and 6 bytes of a value that needs at least 16.
    const int32_t bad[] = {7, 0, 0, 0, 0, -1};
    EXPECT_EQ(ApplyD3D9ValueStream(params, reinterpret_cast<const uint8_t*>(bad), sizeof(bad), 1, cache, sink),
              nullptr);
}

// Lays the tokens out in the machine's own byte order, the order in which the measuring reads them
// back.
std::vector<uint8_t> Tokens(const std::vector<uint32_t>& tokens)
{
    std::vector<uint8_t> bytes(tokens.size() * 4);
    std::memcpy(bytes.data(), tokens.data(), bytes.size());
    return bytes;
}

TEST(D3D9ShaderConstantsTest, TokenStreamsAreMeasuredToTheirEndTokenAndTruncatedOnesRefused)
{
    // vs_3_0: a comment of two tokens, "mov o0, v0" (length 2), end, then padding.
    const std::vector<uint32_t> vs = {0xFFFE0300u, 0x0002FFFEu, 0x0000FFFFu, 0x1234u, 0x02000001u,
                                      0xE00F0000u, 0x90E40000u, 0x0000FFFFu, 0xABCDu};
    struct Case
    {
        const char* name;
        std::vector<uint32_t> tokens;
        size_t cut; // bytes given; 0: all
        bool vertex;
        size_t measured;
        const char* error;
    };
    // In the whole stream the comment at token 1 skips to 4, the instruction there skips to 7, and
    // the end token at 7 gives 8 * 4 = 32 bytes, without the padding. Cut at 22 bytes, 5 whole
    // tokens remain and the instruction's 2 do not fit; cut at 28, the walk runs out exactly where
    // the end token would be. The overlong comment claims 0x7FFF tokens where 1 is left.
    const Case cases[] = {
        {"whole, past a comment holding the end token's value", vs, 0, true, 32, ""},
        {"cut inside the instruction", vs, 22, true, 0, "truncated token stream (22 bytes"},
        {"cut before the end token", vs, 28, true, 0, "truncated"},
        {"pixel stream as vertex", {0xFFFF0300u, 0x0000FFFFu}, 0, true, 0, "not a vs_3_0"},
        {"pixel stream", {0xFFFF0300u, 0x0000FFFFu}, 0, false, 8, ""},
        {"shader model 2", {0xFFFE0200u, 0x0000FFFFu}, 0, true, 0, "not a vs_3_0"},
        {"one token", {0xFFFE0300u}, 0, true, 0, "not a vs_3_0"},
        {"a comment running past the end", {0xFFFE0300u, 0x7FFFFFFEu, 0x0000FFFFu}, 0, true, 0, "truncated"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = Tokens(c.tokens);
        std::string error;
        EXPECT_EQ(MeasureD3D9TokenStream(bytes.data(), c.cut != 0 ? c.cut : bytes.size(), c.vertex, error), c.measured);
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST(D3D9ShaderConstantsTest, ProgramsBelowShaderLevel30AndBadStreamsAreNotSupported)
{
    // The shortest stream the measuring accepts: a version token and an end token.
    const std::vector<uint8_t> vs = Tokens({0xFFFE0300u, 0x0000FFFFu});
    // Level 20: refused before any Direct3D call (no device needed).
    GpuProgramD3D9* low = CreateGpuProgramD3D9(kD3D9ProgramTypeVertex30, vs.data(), vs.size(), 20, nullptr);
    EXPECT_FALSE(low->IsSupported());
    EXPECT_EQ(low->GetStage(), 1);
    EXPECT_EQ(low->GetLevel(), 2);
    EXPECT_EQ(low->GetVertexShader(), nullptr);
    // Even a refused program is an object the caller owns; it goes back with the label it was
    // allocated under.
    QUELT_DELETE(low, kMemGfxDevice);
    // The instruction asks for 2 more tokens and has 1, so the stream is refused in the measuring
    // and the null device does not matter.
    const std::vector<uint8_t> cut = Tokens({0xFFFF0300u, 0x02000001u, 0x800F0800u});
    GpuProgramD3D9* bad = CreateGpuProgramD3D9(kD3D9ProgramTypePixel30, cut.data(), cut.size(), 30, nullptr);
    EXPECT_FALSE(bad->IsSupported());
    EXPECT_EQ(bad->GetStage(), 2);
    // A type of another back-end gives null rather than an unsupported program, so there is
    // nothing to delete.
    EXPECT_EQ(CreateGpuProgramD3D9(kShaderGpuProgramDX11VertexSM50, vs.data(), vs.size(), 30, nullptr), nullptr);
    QUELT_DELETE(bad, kMemGfxDevice);
}

// A program of another back-end says which shader and pass brought it, so
// that the game's missing Direct3D 9 program can be found.
TEST(D3D9ShaderConstantsTest, AProgramOfAnotherTypeNamesItsShaderAndPass)
{
    // The stream is a well-formed vertex program, which leaves the type as the one reason for the
    // refusal.
    const std::vector<uint8_t> code = Tokens({0xFFFE0300u, 0x0000FFFFu});
    struct Case
    {
        const char* shader;
        const char* pass;
        const char* message;
    };
    // An empty pass name is left out of the message, and without a shader name the whole bracket
    // is.
    const Case cases[] = {
        {"Quelt/Lit", "FORWARDBASE",
         "D3D9: program type 0 is not a Direct3D 9 program (shader \"Quelt/Lit\", pass \"FORWARDBASE\")\n"},
        {"Quelt/Lit", "", "D3D9: program type 0 is not a Direct3D 9 program (shader \"Quelt/Lit\")\n"},
        {nullptr, nullptr, "D3D9: program type 0 is not a Direct3D 9 program\n"},
    };
    for (const Case& c : cases)
    {
        // The console's lines go to the standard output.
        testing::internal::CaptureStdout();
        EXPECT_EQ(CreateGpuProgramD3D9(0, code.data(), code.size(), 30, nullptr, c.shader, c.pass), nullptr);
        // Reading the output also ends the capture, so the next case can start its own.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
    }
}
} // namespace

/*
 * Checks the kit at three levels: package bytes and formulas on their own, a whole engine
 * generation, and the linker. Nearly everything starts from WoodPackage, whose UIDs, sizes and
 * values the expected numbers are worked out from. Engine tests hand the written package straight
 * to substanceHandleInit, and OnOutput collects the delivered textures in the Generation that was
 * given to CreateContext as its user pointer. Linker tests read the linked bytes back with
 * ReadPackage and look at the result as a Package. Delivered pixels come from TestMalloc and are
 * freed by the test that receives them.
 */
#include "Compat/Substance/SubstanceKit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>

namespace SubstanceKitTesting
{
using namespace SubstanceKit;

// Input UID 7 sits at index 0 and UID 8 at index 1; output 100 is a 4 x 2 gradient scaled by input
// 7, output 101 a 2 x 2 fill coloured by input 8. The byte offsets, indices, pixel values and
// renamed UIDs expected further down depend on these numbers and on this order.
Package WoodPackage()
{
    Package p;
    PackageInput scale;
    scale.uid = 7;
    scale.type = 0;
    scale.value[0] = 0.5f;
    PackageInput tint;
    tint.uid = 8;
    tint.type = 3;
    tint.value[0] = 1.0f;
    tint.value[3] = 1.0f;
    p.inputs = {scale, tint};
    PackageOutput gradient;
    gradient.uid = 100;
    gradient.width = 4;
    gradient.height = 2;
    gradient.formula = kFormulaGradient;
    gradient.sourceInput = 7;
    PackageOutput fill;
    fill.uid = 101;
    fill.width = 2;
    fill.height = 2;
    fill.formula = kFormulaFill;
    fill.sourceInput = 8;
    p.outputs = {gradient, fill};
    return p;
}

TEST(SubstanceKitPackage, RoundTripsAndRefusesDamagedBytes)
{
    const std::vector<uint8_t> bytes = WritePackage(WoodPackage());
    Package back;
    ASSERT_TRUE(ReadPackage(bytes.data(), bytes.size(), back));
    EXPECT_EQ(back.outputs.size(), 2u);
    EXPECT_EQ(back.outputs[0].sourceInput, 7u);
    EXPECT_EQ(back.inputs[1].value[3], 1.0f);
    // Every proper prefix has to be refused, from the empty one to the one lacking just the last
    // byte.
    for (size_t cut = 0; cut < bytes.size(); ++cut)
        EXPECT_FALSE(ReadPackage(bytes.data(), cut, back)) << cut;
    // Offsets follow the written layout: magic at 0, input count at 4, inputs from 8 at 24 bytes
    // each (UID, type, four floats). The first input's type is thus at 12, the output count at 8 +
    // 48 = 56, and the first output at 60, with its width after the four byte UID at 64.
    const struct
    {
        const char* what;
        size_t offset;
        uint32_t value;
    } damage[] = {
        {"magic", 0, 0x12345678},
        {"huge input count", 4, 0x7FFFFFFF},
        {"input type", 12, 11},
        {"huge output count", 8 + 2 * 24, 0xFFFFFFFF},
        {"zero width", 8 + 2 * 24 + 4 + 4, 0},
    };
    for (const auto& d : damage)
    {
        std::vector<uint8_t> bad = bytes;
        // The width is a 16 bit field, so only two bytes are overwritten there; four would zero
        // the height as well and the case would no longer test the width alone.
        std::memcpy(&bad[d.offset], &d.value, d.offset == 8 + 2 * 24 + 4 + 4 ? 2 : 4);
        EXPECT_FALSE(ReadPackage(bad.data(), bad.size(), back)) << d.what;
    }
    std::vector<uint8_t> longer = bytes;
    // A surplus byte is refused too: the contents must account for the exact length.
    longer.push_back(0);
    EXPECT_FALSE(ReadPackage(longer.data(), longer.size(), back));
    EXPECT_FALSE(ReadPackage(nullptr, 0, back));
}

TEST(SubstanceKitPackage, FormulasGiveTheirPixels)
{
    const Package p = WoodPackage();
    const std::vector<uint8_t> gradient = ComputeOutput(p.outputs[0], p, p.inputs, nullptr);
    ASSERT_EQ(gradient.size(), 4u * 2 * 4);
    // Texel (3, 1): red 1 * 0.5, green 1 * 0.5.
    EXPECT_EQ(gradient[(1 * 4 + 3) * 4 + 0], 128);
    // Row 1 is the last of two and column 3 the last of four, so both ramps reach 1 and the scale
    // 0.5 gives 127.5, rounded up to 128.
    EXPECT_EQ(gradient[(1 * 4 + 3) * 4 + 1], 128);
    EXPECT_EQ(gradient[(0 * 4 + 0) * 4 + 3], 255);
    const std::vector<uint8_t> fill = ComputeOutput(p.outputs[1], p, p.inputs, nullptr);
    EXPECT_EQ(fill[0], 255);
    EXPECT_EQ(fill[1], 0);
    EXPECT_EQ(fill[3], 255);
    PackageOutput checker;
    checker.width = checker.height = 4;
    checker.formula = kFormulaChecker;
    checker.parameter[0] = 2;
    checker.parameter[1] = 1.0f;
    checker.parameter[2] = 0.0f;
    // With squares of 2 texels, x = 1 gives 0 + 0, even and light; x = 2 gives 1 + 0, odd and
    // dark; (2, 2) gives 1 + 1, even and light again.
    const std::vector<uint8_t> squares = ComputeOutput(checker, p, p.inputs, nullptr);
    EXPECT_EQ(squares[(0 * 4 + 1) * 4], 255);
    EXPECT_EQ(squares[(0 * 4 + 2) * 4], 0);
    EXPECT_EQ(squares[(2 * 4 + 2) * 4], 255);
}

// The engine's side: what one generation calls, in order, and the pixels.
struct Generation
{
    std::vector<uint32_t> arrived;
    // Entry i holds the texture of the UID at arrived[i]. TextureBuffer does not free its pixels,
    // so whoever reads the list has to.
    std::vector<TextureBuffer> buffers;
};

void* TestMalloc(size_t size, size_t)
{
    return std::malloc(size);
}
void TestFree(void* p)
{
    std::free(p);
}
// The callback gets an index while GetOutputTexture wants a UID, so the description is fetched
// first to translate. A failed ASSERT leaves only this function, before either list grows, which
// keeps the two lists the same length.
void OnOutput(Handle* handle, uint32_t index, void* user)
{
    Generation& g = *static_cast<Generation*>(user);
    OutputDesc desc;
    ASSERT_EQ(GetOutputDesc(handle, index, &desc), 0);
    TextureBuffer buffer;
    ASSERT_EQ(GetOutputTexture(handle, 2, desc.uid, 1, &buffer), 0);
    g.arrived.push_back(desc.uid);
    g.buffers.push_back(buffer);
}

TEST(SubstanceKitEngine, AGenerationCallsInOrderAndDeliversEachPushedOutput)
{
    const std::vector<uint8_t> bytes = WritePackage(WoodPackage());
    Generation g;
    // Recording starts after the package is written and on the main thread, so CreateContext is
    // the first recorded call and the worker's calls count as coming from another thread.
    StartRecordingCalls();
    Context* context = nullptr;
    ASSERT_EQ(CreateContext(&context, &g, 65540, 0), 0);
    SetContextCallback(context, kCallbackOutputComputed, reinterpret_cast<void*>(&OnOutput));
    SetContextCallback(context, kCallbackMalloc, reinterpret_cast<void*>(&TestMalloc));
    SetContextCallback(context, kCallbackFree, reinterpret_cast<void*>(&TestFree));
    Handle* handle = nullptr;
    // The engine's calls from another thread, as the processing thread makes them.
    std::thread worker(
        [&]
        {
            // A failed ASSERT in here returns from the lambda only, so the worker still ends and
            // can be joined.
            ASSERT_EQ(substanceHandleInit(&handle, context, bytes.data(), bytes.size(), nullptr), 0);
            InputDesc desc;
            EXPECT_EQ(GetInputDesc(handle, 1, &desc), 0);
            EXPECT_EQ(desc.uid, 8u);
            // The package has two inputs, so index 2 is the first one past the end.
            EXPECT_NE(GetInputDesc(handle, 2, &desc), 0);
            uint8_t resources[112] = {};
            EXPECT_EQ(SetMemoryBudget(handle, 0, resources, nullptr, 0), 0);
            const float scale = 1.0f;
            EXPECT_EQ(PushInputValue(handle, 0, 0, 0, &scale, nullptr), 0);
            // Input 0 is of type 0, so a value announced as type 3 is refused and the scale pushed
            // just before stays in force.
            EXPECT_NE(PushInputValue(handle, 0, 0, 3, &scale, nullptr), 0);
            const uint32_t wanted[1] = {100};
            // Only output 100 is asked for; output 101 must not arrive, which the single entry
            // expected in arrived checks.
            EXPECT_EQ(PushOutputs(handle, 2, wanted, 1, nullptr), 0);
            EXPECT_EQ(StartComputation(handle, 0), 0);
            EXPECT_EQ(FlushPending(handle), 0);
        });
    worker.join();
    ReleaseHandle(handle);
    ReleaseContext(context);
    const std::vector<RecordedCall> calls = StopRecordingCalls();
    std::vector<std::string> names;
    for (const RecordedCall& call : calls)
        names.push_back(call.name);
    // Refused calls are recorded like successful ones, hence GetInputDesc and PushInputValue twice
    // each. GetOutputDesc and GetOutputTexture stand between StartComputation and FlushPending
    // because the output callback runs inside StartComputation, before it returns.
    EXPECT_EQ(names, (std::vector<std::string>{"CreateContext", "SetContextCallback", "SetContextCallback",
                                               "SetContextCallback", "substanceHandleInit", "GetInputDesc",
                                               "GetInputDesc", "SetMemoryBudget", "PushInputValue", "PushInputValue",
                                               "PushOutputs", "StartComputation", "GetOutputDesc", "GetOutputTexture",
                                               "FlushPending", "ReleaseHandle", "ReleaseContext"}));
    EXPECT_TRUE(calls.front().onRecordingThread);
    // Entry 4 is substanceHandleInit and entry 11 StartComputation, both made by the worker.
    EXPECT_FALSE(calls[4].onRecordingThread);
    EXPECT_FALSE(calls[11].onRecordingThread);
    ASSERT_EQ(g.arrived, std::vector<uint32_t>{100});
    // The pushed scale 1: texel (3, 1) is full red and green.
    EXPECT_EQ(g.buffers[0].pixels[(1 * 4 + 3) * 4 + 0], 255);
    EXPECT_EQ(g.buffers[0].width, 4);
    // The pixels outlive the handle and the context, both released above, and have to be freed
    // here.
    for (TextureBuffer& b : g.buffers)
        std::free(b.pixels);
}

struct Collisions
{
    // Pairs of old and new UID, in the order the linker reports them.
    std::vector<std::pair<uint32_t, uint32_t>> renamed;
};
void OnCollision(int, uint32_t oldUID, uint32_t newUID, void* user)
{
    static_cast<Collisions*>(user)->renamed.emplace_back(oldUID, newUID);
}

// One output of a package through a whole generation, as the kit delivers it.
TextureBuffer Deliver(const PackageOutput& output)
{
    // Only the outputs are replaced; the inputs stay, so an output may still name UID 7 or 8 as
    // its source.
    Package p = WoodPackage();
    p.outputs = {output};
    const std::vector<uint8_t> bytes = WritePackage(p);
    Generation g;
    Context* context = nullptr;
    // EXPECT is used throughout because ASSERT returns without a value, which a function returning
    // a TextureBuffer cannot do.
    EXPECT_EQ(CreateContext(&context, &g, 65540, 0), 0);
    SetContextCallback(context, kCallbackOutputComputed, reinterpret_cast<void*>(&OnOutput));
    SetContextCallback(context, kCallbackMalloc, reinterpret_cast<void*>(&TestMalloc));
    SetContextCallback(context, kCallbackFree, reinterpret_cast<void*>(&TestFree));
    Handle* handle = nullptr;
    EXPECT_EQ(substanceHandleInit(&handle, context, bytes.data(), bytes.size(), nullptr), 0);
    EXPECT_EQ(PushOutputs(handle, 2, &output.uid, 1, nullptr), 0);
    EXPECT_EQ(StartComputation(handle, 0), 0);
    ReleaseHandle(handle);
    ReleaseContext(context);
    EXPECT_EQ(g.buffers.size(), 1u);
    // The copy carries the raw pixel pointer, which the caller must free. When nothing was
    // delivered the pointer is null, and std::free accepts that.
    return g.buffers.empty() ? TextureBuffer() : g.buffers[0];
}

TEST(SubstanceKitEngine, AnOutputAskingForMipmapsGetsItsChainInItsFormat)
{
    struct Case
    {
        // Sides halve, rounding down but not below 1: 5 x 3, 2 x 1, 1 x 1 makes 15 + 2 + 1 = 18
        // texels or 72 bytes. Block formats need a whole 4 x 4 block even for a smaller level: 8 x
        // 4 takes two blocks and 4 x 2, 2 x 1 and 1 x 1 one each, so DXT1 has 16 + 24 = 40 bytes.
        const char* what;
        uint16_t width, height;
        uint8_t formatCode, mipCount;
        int levels;
        size_t bytes;
    } cases[] = {
        {"one level", 5, 3, 0, 1, 1, 5 * 3 * 4},
        {"full chain of 5 x 3", 5, 3, 0, 0, 3, (5 * 3 + 2 * 1 + 1) * 4},
        {"two levels asked", 5, 3, 0, 2, 2, (5 * 3 + 2 * 1) * 4},
        {"more than the chain", 4, 2, 0, 9, 3, (4 * 2 + 2 * 1 + 1) * 4},
        {"DXT1 chain, a block per small level", 8, 4, kFormatDXT1, 0, 4, 2 * 8 + 3 * 8},
        {"DXT5 chain", 8, 4, kFormatDXT5, 0, 4, 2 * 16 + 3 * 16},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        PackageOutput output;
        output.uid = 100;
        output.width = c.width;
        output.height = c.height;
        output.formula = kFormulaGradient;
        output.sourceInput = 7;
        output.formatCode = c.formatCode;
        output.mipCount = c.mipCount;
        const TextureBuffer buffer = Deliver(output);
        EXPECT_EQ(buffer.mipCount, c.levels);
        EXPECT_EQ(buffer.size, c.bytes);
        EXPECT_EQ(buffer.width, c.width);
        EXPECT_EQ(buffer.height, c.height);
        EXPECT_EQ(buffer.pixelFormat, c.formatCode);
        // Only uncompressed chains of the 5 x 3 output can be compared texel by texel; the null
        // check keeps a failed delivery from being read.
        if (c.formatCode == 0 && c.width == 5 && c.levels >= 2 && buffer.pixels != nullptr)
        {
            // Level 1 texel (1, 0): the mean of level 0 texels (2..3, 0..1).
            const Package p = WoodPackage();
            const std::vector<uint8_t> top = ComputeOutput(output, p, p.inputs, nullptr);
            for (int ch = 0; ch < 4; ++ch)
            {
                const int sum = top[(0 * 5 + 2) * 4 + ch] + top[(0 * 5 + 3) * 4 + ch] + top[(1 * 5 + 2) * 4 + ch] +
                                top[(1 * 5 + 3) * 4 + ch];
                // Level 1 starts after the 60 bytes of level 0, and texel 1 lies 4 bytes further.
                // Adding 2 before dividing rounds to nearest: red is 64 and 96 in both rows, so
                // (320 + 2) / 4 gives 80.
                EXPECT_EQ(buffer.pixels[5 * 3 * 4 + 1 * 4 + ch], (sum + 2) / 4) << "channel " << ch;
            }
        }
        std::free(buffer.pixels);
    }
}

// A shuffle's mip count reaches the linked output.
TEST(SubstanceKitLinker, AShuffledOutputKeepsItsMipCount)
{
    const std::vector<uint8_t> assembly = WritePackage(WoodPackage());
    LinkerContext* context = nullptr;
    ASSERT_EQ(CreateLinkerContext(&context, 65537, 19), 0);
    LinkerHandle* linker = nullptr;
    ASSERT_EQ(CreateLinkerHandle(&linker, context), 0);
    ASSERT_EQ(substanceLinkerHandlePushAssemblyMemory(linker, assembly.data(), assembly.size()), 0);
    // Zeroed apart from the red entry's source, which alone decides what output the new one is
    // computed like.
    ShuffleRecord record = {};
    record.channels[0].sourceUID = 100;
    uint32_t shuffled = 0;
    ASSERT_EQ(ShuffleOutput(linker, &shuffled, kFormatDXT5, 0, 2, &record), 0);
    ASSERT_EQ(substanceLinkerHandleSelectOutputs(linker, 1, shuffled), 0);
    const uint8_t* linked = nullptr;
    size_t size = 0;
    ASSERT_EQ(substanceLinkerHandleLink(linker, &linked, &size), 0);
    Package package;
    // ReadPackage fills a Package with its own vectors, so the handle that owns the linked bytes
    // can be destroyed right afterwards.
    ASSERT_TRUE(ReadPackage(linked, size, package));
    DestroyLinkerHandle(linker);
    ReleaseLinkerContext(context);
    bool found = false;
    for (const PackageOutput& output : package.outputs)
        if (output.uid == shuffled)
        {
            found = true;
            EXPECT_EQ(output.mipCount, 0);
            EXPECT_EQ(output.formatCode, kFormatDXT5);
        }
    EXPECT_TRUE(found);
}

TEST(SubstanceKitLinker, MergesAssembliesRenamesClashesAndLinksTheSelection)
{
    const std::vector<uint8_t> bytes = WritePackage(WoodPackage());
    Collisions collisions;
    LinkerContext* context = nullptr;
    ASSERT_EQ(CreateLinkerContext(&context, 65537, 19), 0);
    // The linker gets a plain pointer to collisions, which is declared before the context and so
    // outlives it. It is set before the pushes because renaming is reported while an assembly is
    // pushed.
    SetLinkerCallback(context, 4, reinterpret_cast<void*>(&OnCollision), &collisions);
    LinkerHandle* handle = nullptr;
    ASSERT_EQ(CreateLinkerHandle(&handle, context), 0);
    ASSERT_EQ(substanceLinkerHandlePushAssemblyMemory(handle, bytes.data(), bytes.size()), 0);
    ASSERT_EQ(substanceLinkerHandlePushAssemblyMemory(handle, bytes.data(), bytes.size()), 0);
    // The first assembly keeps 100 and 101; the second, with the same UIDs, gets the next free
    // ones, 102 and 103. The inputs clash as well, but no pair for them is expected.
    EXPECT_EQ(collisions.renamed, (std::vector<std::pair<uint32_t, uint32_t>>{{100, 102}, {101, 103}}));
    EXPECT_NE(substanceLinkerHandlePushAssemblyMemory(handle, bytes.data(), bytes.size() - 1), 0);
    // The integer 3 is meant for the input of UID 7, a float input, and is expected as 3.0 in the
    // linked package.
    const int32_t seven[4] = {3, 0, 0, 0};
    EXPECT_EQ(SetConstantInputValue(handle, 7, seven), 0);
    EXPECT_NE(SetConstantInputValue(handle, 99, seven), 0);
    // The selection is cleared first, so that of the four merged outputs only 103, the second
    // assembly's fill, is linked.
    substanceLinkerHandleSelectOutputs(handle, 2, 0);
    substanceLinkerHandleSelectOutputs(handle, 1, 103);
    const uint8_t* linked = nullptr;
    size_t size = 0;
    ASSERT_EQ(substanceLinkerHandleLink(handle, &linked, &size), 0);
    Package result;
    ASSERT_TRUE(ReadPackage(linked, size, result));
    ASSERT_EQ(result.outputs.size(), 1u);
    EXPECT_EQ(result.outputs[0].uid, 103u);
    EXPECT_EQ(result.inputs[0].value[0], 3.0f);
    DestroyLinkerHandle(handle);
    ReleaseLinkerContext(context);
}
} // namespace SubstanceKitTesting

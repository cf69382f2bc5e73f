#include "Compat/Substance/SubstanceKit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>

namespace SubstanceKitTesting
{
using namespace SubstanceKit;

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
    for (size_t cut = 0; cut < bytes.size(); ++cut)
        EXPECT_FALSE(ReadPackage(bytes.data(), cut, back)) << cut;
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
        std::memcpy(&bad[d.offset], &d.value, d.offset == 8 + 2 * 24 + 4 + 4 ? 2 : 4);
        EXPECT_FALSE(ReadPackage(bad.data(), bad.size(), back)) << d.what;
    }
    std::vector<uint8_t> longer = bytes;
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
    const std::vector<uint8_t> squares = ComputeOutput(checker, p, p.inputs, nullptr);
    EXPECT_EQ(squares[(0 * 4 + 1) * 4], 255);
    EXPECT_EQ(squares[(0 * 4 + 2) * 4], 0);
    EXPECT_EQ(squares[(2 * 4 + 2) * 4], 255);
}

// The engine's side: what one generation calls, in order, and the pixels.
struct Generation
{
    std::vector<uint32_t> arrived;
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
            ASSERT_EQ(substanceHandleInit(&handle, context, bytes.data(), bytes.size(), nullptr), 0);
            InputDesc desc;
            EXPECT_EQ(GetInputDesc(handle, 1, &desc), 0);
            EXPECT_EQ(desc.uid, 8u);
            EXPECT_NE(GetInputDesc(handle, 2, &desc), 0);
            uint8_t resources[112] = {};
            EXPECT_EQ(SetMemoryBudget(handle, 0, resources, nullptr, 0), 0);
            const float scale = 1.0f;
            EXPECT_EQ(PushInputValue(handle, 0, 0, 0, &scale, nullptr), 0);
            EXPECT_NE(PushInputValue(handle, 0, 0, 3, &scale, nullptr), 0);
            const uint32_t wanted[1] = {100};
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
    EXPECT_EQ(names, (std::vector<std::string>{"CreateContext", "SetContextCallback", "SetContextCallback",
                                               "SetContextCallback", "substanceHandleInit", "GetInputDesc",
                                               "GetInputDesc", "SetMemoryBudget", "PushInputValue", "PushInputValue",
                                               "PushOutputs", "StartComputation", "GetOutputDesc", "GetOutputTexture",
                                               "FlushPending", "ReleaseHandle", "ReleaseContext"}));
    EXPECT_TRUE(calls.front().onRecordingThread);
    EXPECT_FALSE(calls[4].onRecordingThread);
    EXPECT_FALSE(calls[11].onRecordingThread);
    ASSERT_EQ(g.arrived, std::vector<uint32_t>{100});
    // The pushed scale 1: texel (3, 1) is full red and green.
    EXPECT_EQ(g.buffers[0].pixels[(1 * 4 + 3) * 4 + 0], 255);
    EXPECT_EQ(g.buffers[0].width, 4);
    for (TextureBuffer& b : g.buffers)
        std::free(b.pixels);
}

struct Collisions
{
    std::vector<std::pair<uint32_t, uint32_t>> renamed;
};
void OnCollision(int, uint32_t oldUID, uint32_t newUID, void* user)
{
    static_cast<Collisions*>(user)->renamed.emplace_back(oldUID, newUID);
}

TEST(SubstanceKitLinker, MergesAssembliesRenamesClashesAndLinksTheSelection)
{
    const std::vector<uint8_t> bytes = WritePackage(WoodPackage());
    Collisions collisions;
    LinkerContext* context = nullptr;
    ASSERT_EQ(CreateLinkerContext(&context, 65537, 19), 0);
    SetLinkerCallback(context, 4, reinterpret_cast<void*>(&OnCollision), &collisions);
    LinkerHandle* handle = nullptr;
    ASSERT_EQ(CreateLinkerHandle(&handle, context), 0);
    ASSERT_EQ(substanceLinkerHandlePushAssemblyMemory(handle, bytes.data(), bytes.size()), 0);
    ASSERT_EQ(substanceLinkerHandlePushAssemblyMemory(handle, bytes.data(), bytes.size()), 0);
    EXPECT_EQ(collisions.renamed, (std::vector<std::pair<uint32_t, uint32_t>>{{100, 102}, {101, 103}}));
    EXPECT_NE(substanceLinkerHandlePushAssemblyMemory(handle, bytes.data(), bytes.size() - 1), 0);
    const int32_t seven[4] = {3, 0, 0, 0};
    EXPECT_EQ(SetConstantInputValue(handle, 7, seven), 0);
    EXPECT_NE(SetConstantInputValue(handle, 99, seven), 0);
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

/*
 * Feeds hand-built value streams to ApplyD3D12GpuProgram and looks at the bytes and bindings that
 * result. The fixture declares one constant buffer, backs it with a 96-byte record and lets LookUp
 * stand for the device's table of records. Since the function returns -1 on every path, its result
 * cannot tell success from failure, so the checks that matter are those on the record's bytes, its
 * dirty flag and the bindings.
 */
#include "Runtime/GfxDevice/D3D12/D3D12ProgramParameters.h"

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/GfxDevice/GfxDeviceStub.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/GpuProgramParameters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace d3d12_program_parameters_tests
{
// The user pointer given to LookUp: one record and the name and size it answers to. The 0xEE fill
// makes untouched bytes visible.
struct Records
{
    std::vector<uint8_t> bytes = std::vector<uint8_t>(96, 0xEE);
    D3D12ConstantBufferRecord record;
    int nameID = -1;
    int size = 0;
};
D3D12ConstantBufferRecord* LookUp(void* user, int nameID, int size)
{
    Records* records = static_cast<Records*>(user);
    // Both name and size must match, so a test can make the buffer "not made" by changing nameID.
    return nameID == records->nameID && size == records->size ? &records->record : nullptr;
}

// One constant buffer of 96 bytes: a float vector of 3 at 0, an integer
// vector of 2 at 16, a matrix at 32.
class D3D12ProgramParametersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The matrix covers bytes 32 to 95 and so ends exactly at the buffer's end. Bytes 12 to 15
        // and 24 to 31 belong to no parameter and must keep their fill.
        const int buffer = m_Params.AddConstantBuffer("ParamsCB", 96, 0);
        m_Params.AddVectorParam("_Tint", 0, kShaderParamFloat, 3, buffer, nullptr);
        m_Params.AddVectorParam("_Steps", 16, kShaderParamInt, 2, buffer, nullptr);
        m_Params.AddMatrixParam("_Shape", 32, kShaderParamFloat, 4, 4, buffer, nullptr);
        m_Params.MakeReady();
        m_Records.nameID = m_Params.GetConstantBuffers()[0].name.index;
        m_Records.size = 96;
        // The record points into m_Records.bytes, so that vector must not be resized afterwards.
        m_Records.record.data = m_Records.bytes.data();
        m_Records.record.size = 96;
        m_Records.record.dirty = false;
    }
    // The stream PrepareValues writes, with these values by name.
    GpuProgramValueStream Stream(const float* tint, const float* steps, const Matrix4x4f& shape, int listEnd = -1)
    {
        GpuProgramValueStream stream;
        stream.WriteInt(-1); // nothing outside the buffer
        const auto& list = m_Params.GetConstantBuffers()[0].valueParameters;
        for (size_t i = 0; i < list.size(); ++i)
        {
            stream.WriteInt(int32_t(i));
            // The vector is picked by its offset, not its place in the list, so the stream is
            // right in whatever order the list holds the parameters.
            if (list[i].isMatrix)
                stream.WriteBytes(shape.GetPtr(), 64);
            else
                stream.WriteBytes(list[i].index == 0 ? tint : steps, 16);
        }
        stream.WriteInt(listEnd);
        stream.WriteInt(0); // no textures
        stream.WriteInt(-1);
        return stream;
    }

    GpuProgramParameters m_Params;
    Records m_Records;
};

TEST_F(D3D12ProgramParametersTest, ValuesLandAtTheirOffsetsIntegersTruncated)
{
    // The fourth component has no column to go to; byte 12 would change if it were written.
    const float tint[4] = {0.25f, 0.5f, 0.75f, 9.0f};
    // 1.9 and -1.9 tell truncation from the other roundings: rounding down would give -2 for the
    // second, rounding to nearest 2 and -2.
    const float steps[4] = {1.9f, -1.9f, 7.0f, 7.0f};
    Matrix4x4f shape;
    for (int i = 0; i < 16; ++i)
        shape.m_Data[i] = float(i);
    const GpuProgramValueStream stream = Stream(tint, steps, shape);
    EXPECT_EQ(ApplyD3D12GpuProgram(m_Params, stream.data(), stream.size(), &LookUp, &m_Records, nullptr), -1);
    EXPECT_TRUE(m_Records.record.dirty);
    float floats[3];
    std::memcpy(floats, m_Records.bytes.data(), 12);
    EXPECT_EQ(floats[0], 0.25f);
    EXPECT_EQ(floats[2], 0.75f);
    EXPECT_EQ(m_Records.bytes[12], 0xEE) << "three columns write twelve bytes";
    int32_t ints[2];
    std::memcpy(ints, m_Records.bytes.data() + 16, 8);
    EXPECT_EQ(ints[0], 1);
    EXPECT_EQ(ints[1], -1);
    EXPECT_EQ(m_Records.bytes[24], 0xEE) << "two columns write eight bytes";
    // The matrix must arrive byte for byte, neither transposed nor converted.
    EXPECT_EQ(std::memcmp(m_Records.bytes.data() + 32, shape.GetPtr(), 64), 0);
}

TEST_F(D3D12ProgramParametersTest, TexturesAndBuffersAfterTheValuesAreHandedBack)
{
    // Buffer parameters are laid out by the main device's kind.
    GfxDeviceStub device(kGfxRendererD3D12);
    // The stub is a local, so the device set before it is put back once the parameters are laid
    // out.
    const bool hadDevice = IsGfxDeviceCreated();
    GfxDevice* previous = hadDevice ? &GetGfxDevice() : nullptr;
    SetGfxDevice(&device);
    GpuProgramParameters params;
    params.AddBufferParam(5, "_Points", 0, 0, nullptr);
    params.MakeReady();
    SetGfxDevice(previous);
    GpuProgramValueStream stream;
    // These parameters have no constant buffer, so the texture count follows the first -1
    // directly.
    stream.WriteInt(-1);
    stream.WriteInt(2);
    const GfxTextureBinding textures[2] = {{0, 0, 11}, {3, 1, 12}};
    stream.WriteBytes(textures, sizeof(textures));
    // One pair: parameter index 0, buffer id 77.
    stream.WriteInt(0);
    stream.WriteInt(77);
    stream.WriteInt(-1);
    D3D12AppliedBindings bindings;
    ApplyD3D12GpuProgram(params, stream.data(), stream.size(), &LookUp, &m_Records, &bindings);
    ASSERT_EQ(bindings.textureCount, 2);
    EXPECT_EQ(bindings.textures[1].texture, 12u);
    ASSERT_EQ(bindings.buffers.size(), 1u);
    // The slot comes from the declared parameter; the stream carries only the parameter's index.
    EXPECT_EQ(bindings.buffers[0].slot, params.GetBufferParams()[0].index);
    EXPECT_EQ(bindings.buffers[0].id, 77u);
    // A texture count past the stream's end binds nothing.
    GpuProgramValueStream cut;
    // Three bindings are announced and two supplied, so the size check fails before the bindings
    // are touched.
    cut.WriteInt(-1);
    cut.WriteInt(3);
    cut.WriteBytes(textures, sizeof(textures));
    D3D12AppliedBindings none;
    ApplyD3D12GpuProgram(params, cut.data(), cut.size(), &LookUp, &m_Records, &none);
    EXPECT_EQ(none.textureCount, 0);
}

TEST_F(D3D12ProgramParametersTest, AStreamCutShortOrABufferNotMadeWritesNothingPastItsEnd)
{
    const float tint[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const float steps[4] = {2.0f, 2.0f, 2.0f, 2.0f};
    const GpuProgramValueStream stream = Stream(tint, steps, Matrix4x4f::identity);
    // Every cut: the reader stops, the record keeps what came before.
    for (size_t cut = 0; cut < stream.size(); ++cut)
    {
        // A vector of exactly `cut` bytes, from none up to one short of the whole, so a read past
        // the cut leaves the allocation's contents.
        std::vector<uint8_t> shortened(stream.data(), stream.data() + cut);
        EXPECT_EQ(ApplyD3D12GpuProgram(m_Params, shortened.data(), shortened.size(), &LookUp, &m_Records, nullptr), -1);
    }
    // A parameter index past its list ends the reading too.
    GpuProgramValueStream bad;
    // The buffer's list has three parameters; index 57 must stop the reader before it looks for a
    // value.
    bad.WriteInt(-1);
    bad.WriteInt(57);
    EXPECT_EQ(ApplyD3D12GpuProgram(m_Params, bad.data(), bad.size(), &LookUp, &m_Records, nullptr), -1);
    // No record of that name and size: nothing is written anywhere.
    m_Records.nameID = -7;
    // The cuts above have written into the record, so the fill is renewed before checking that
    // nothing is written.
    std::fill(m_Records.bytes.begin(), m_Records.bytes.end(), 0xEE);
    m_Records.record.dirty = false;
    EXPECT_EQ(ApplyD3D12GpuProgram(m_Params, stream.data(), stream.size(), &LookUp, &m_Records, nullptr), -1);
    EXPECT_FALSE(m_Records.record.dirty);
    EXPECT_EQ(m_Records.bytes, std::vector<uint8_t>(96, 0xEE));
}
} // namespace d3d12_program_parameters_tests

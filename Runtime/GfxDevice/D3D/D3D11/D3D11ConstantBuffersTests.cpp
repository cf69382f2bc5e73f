#include "Runtime/GfxDevice/D3D/D3D11/D3D11ConstantBuffers.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11ShaderBinding.h"

#include "Runtime/GfxDevice/D3D/D3D11/D3D11PipelineRecordingForTests.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11StoreFixtureForTests.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace d3d11_constant_buffers_tests
{
using namespace d3d11pipe;
using namespace d3d11test;

class D3D11ConstantBuffersTest : public ::testing::Test
{
protected:
    // Maps of one buffer so far.
    size_t MapsOf(int index)
    {
        size_t n = 0;
        for (const auto& m : api.maps)
            n += m.first == Pipe(buffers.GetBuffer(index));
        return n;
    }
    std::vector<uint8_t> Gpu(int index)
    {
        const std::vector<uint8_t>& b = Pipe(buffers.GetBuffer(index))->bytes;
        return std::vector<uint8_t>(b.begin(), b.begin() + buffers.GetShadow(index).size());
    }

    RecordingPipelineApi api;
    ConstantBuffersD3D11 buffers{api};
};

TEST_F(D3D11ConstantBuffersTest, LayoutsAreKeyedByNameAndSize)
{
    buffers.RegisterBuffer(7, 64);
    buffers.RegisterBuffer(7, 64);
    buffers.RegisterBuffer(7, 80);
    ASSERT_EQ(buffers.GetCount(), 2);
    EXPECT_EQ(buffers.FindIndex(ConstantBuffersD3D11::Key(7, 80)), 1);
    const PipeObject& o = *Pipe(buffers.GetBuffer(0));
    EXPECT_EQ(o.buffer.usage, kUsageDynamic);
    EXPECT_EQ(o.buffer.bindFlags, kBindConstantBuffer);
    EXPECT_EQ(o.buffer.cpuAccess, kCpuAccessWrite);
    EXPECT_EQ(o.name, "ConstantBuffer-7-64");
    EXPECT_TRUE(buffers.IsDirty(0));
    // Sizes the key cannot hold, and none, are refused; odd sizes get whole
    // registers on the device but keep their own shadow size.
    ConsoleCapture console;
    buffers.RegisterBuffer(8, 65536);
    buffers.RegisterBuffer(8, 0);
    EXPECT_EQ(buffers.GetCount(), 2);
    EXPECT_NE(console.Text().find("d3d11: constant buffer 8 of size 65536 refused"), std::string::npos);
    buffers.RegisterBuffer(9, 20);
    EXPECT_EQ(Pipe(buffers.GetBuffer(2))->buffer.byteWidth, 32u);
    EXPECT_EQ(buffers.GetShadow(2).size(), 20u);
}

TEST_F(D3D11ConstantBuffersTest, UnchangedValuesAreNotUploadedAndSlotsAreBoundOnChange)
{
    buffers.RegisterBuffer(1, 32);
    buffers.RegisterBuffer(2, 16);
    EXPECT_EQ(buffers.FindAndBindBuffer(1, 1, 0, 32), 0);
    EXPECT_EQ(buffers.FindAndBindBuffer(1, 2, 3, 32), 0);
    EXPECT_EQ(buffers.FindAndBindBuffer(5, 1, 1, 32), -1);
    const float a[4] = {1, 2, 3, 4};
    buffers.SetValue(0, 16, a, 16);
    buffers.UploadAndBind();
    EXPECT_EQ(MapsOf(0), 1u);
    EXPECT_EQ(api.maps[0].second, kMapWriteDiscard);
    std::vector<uint8_t> expected(32, 0);
    std::memcpy(expected.data() + 16, a, 16);
    EXPECT_EQ(Gpu(0), expected);
    // Buffer 1 is used by no stage: neither uploaded nor bound.
    EXPECT_EQ(MapsOf(1), 0u);
    ASSERT_EQ(api.constantBufferSets.size(), 2u);
    EXPECT_EQ(api.constantBufferSets[0].stage, 1);
    EXPECT_EQ(api.constantBufferSets[0].slot, 0);
    EXPECT_EQ(api.constantBufferSets[1].stage, 2);
    EXPECT_EQ(api.constantBufferSets[1].slot, 3);

    // The same values again (the 16-byte and the 4-byte compare): clean, no
    // upload, no binding.
    buffers.SetValue(0, 16, a, 16);
    buffers.SetValue(0, 20, &a[1], 4);
    EXPECT_FALSE(buffers.IsDirty(0));
    buffers.UploadAndBind();
    EXPECT_EQ(MapsOf(0), 1u);
    EXPECT_EQ(api.constantBufferSets.size(), 2u);

    // One changed float: one upload of the whole copy.
    const float b = 9;
    buffers.SetValueByKey(ConstantBuffersD3D11::Key(1, 32), 0, &b, 4);
    buffers.UploadAndBind();
    EXPECT_EQ(MapsOf(0), 2u);
    std::memcpy(expected.data(), &b, 4);
    EXPECT_EQ(Gpu(0), expected);

    // Unbinding a stage, then forgetting what the context holds.
    buffers.ResetBindings(2);
    buffers.ForgetBindings();
    buffers.UploadAndBind();
    ASSERT_EQ(api.constantBufferSets.size(), 3u);
    EXPECT_EQ(api.constantBufferSets[2].stage, 1);

    // Values past the end are refused, the copy unchanged.
    ConsoleCapture console;
    buffers.SetValue(0, 24, a, 16);
    buffers.SetValue(0, -4, a, 4);
    buffers.SetValue(7, 0, a, 4);
    EXPECT_FALSE(buffers.IsDirty(0));
    EXPECT_NE(console.Text().find("d3d11: constant buffer value of 16 bytes at 24 is past its size 32"),
              std::string::npos);
    // Slots the table cannot hold.
    EXPECT_EQ(buffers.FindAndBindBuffer(1, 1, 16, 32), 0);
    EXPECT_EQ(buffers.FindAndBindBuffer(1, 6, 0, 32), 0);
    buffers.UploadAndBind();
    EXPECT_EQ(api.constantBufferSets.size(), 3u);

    buffers.Clear();
    EXPECT_TRUE(api.Live("buffer").empty());
}

TEST_F(D3D11ConstantBuffersTest, AFailedMapKeepsTheBufferDirtyAndTheNextDrawUploadsIt)
{
    buffers.RegisterBuffer(1, 16);
    buffers.FindAndBindBuffer(1, 1, 0, 16);
    const float v[4] = {5, 6, 7, 8};
    buffers.SetValue(0, 0, v, 16);
    ConsoleCapture console;
    api.failMaps = 1;
    buffers.UploadAndBind();
    EXPECT_TRUE(buffers.IsDirty(0));
    EXPECT_NE(console.Text().find("d3d11: failed to lock constant buffer"), std::string::npos);
    EXPECT_NE(console.Text().find("of size 16 [0x80070057]."), std::string::npos);
    // Bound all the same, with its old contents.
    EXPECT_EQ(api.constantBufferSets.size(), 1u);

    buffers.UploadAndBind();
    EXPECT_FALSE(buffers.IsDirty(0));
    EXPECT_EQ(MapsOf(0), 2u);
    std::vector<uint8_t> expected(16);
    std::memcpy(expected.data(), v, 16);
    EXPECT_EQ(Gpu(0), expected);

    // A buffer whose creation failed is kept dirty and never mapped.
    api.failCreates = 1;
    buffers.RegisterBuffer(2, 16);
    buffers.FindAndBindBuffer(2, 1, 1, 16);
    buffers.UploadAndBind();
    EXPECT_EQ(buffers.GetBuffer(1), nullptr);
    EXPECT_TRUE(buffers.IsDirty(1));
    EXPECT_EQ(api.maps.size(), 2u);
}

class D3D11DrawSetupTest : public D3D11ConstantBuffersTest
{
protected:
    void SetUp() override
    {
        buffers.RegisterBuffer(1, 256); // vertex program's
        buffers.RegisterBuffer(2, 128); // fragment program's
        buffers.FindAndBindBuffer(1, 1, 0, 256);
        buffers.FindAndBindBuffer(2, 2, 0, 128);
        vs.shader = reinterpret_cast<D3D11Object*>(&shaderObjects[0]);
        ps.shader = reinterpret_cast<D3D11Object*>(&shaderObjects[1]);
        gs.shader = reinterpret_cast<D3D11Object*>(&shaderObjects[2]);
    }
    Matrix4x4f Read(int index, int offset)
    {
        Matrix4x4f m;
        std::memcpy(m.GetPtr(), Pipe(buffers.GetBuffer(index))->bytes.data() + offset, 64);
        return m;
    }
    static void ExpectNear(const Matrix4x4f& a, const Matrix4x4f& b)
    {
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(a[i], b[i], 1e-5f) << i;
    }
    static Matrix4x4f Scaled(float s, float x, float y, float z)
    {
        Matrix4x4f m = Matrix4x4f::identity;
        m[0] = m[5] = m[10] = s;
        m[12] = x;
        m[13] = y;
        m[14] = z;
        return m;
    }

    RenderStatesD3D11 states{api, D3D11StateCaps()};
    ShaderBindingD3D11 binding{api, buffers, states};
    int shaderObjects[3] = {};
    D3D11StageProgram vs, ps, gs;
};

TEST_F(D3D11DrawSetupTest, MatricesAreComputedOnceAndWrittenWhereTheProgramsReadThem)
{
    // World: scale 2 then move by (1, 2, 3); view: move by (0, 0, -10);
    // projection: scale x and y by 3.
    const Matrix4x4f world = Scaled(2, 1, 2, 3), view = Scaled(1, 0, 0, -10);
    Matrix4x4f projection = Matrix4x4f::identity;
    projection[0] = projection[5] = 3;
    binding.SetWorldMatrix(world);
    binding.SetViewMatrix(view);
    binding.SetProjectionMatrix(projection);

    const uint32_t vsKey = ConstantBuffersD3D11::Key(1, 256), psKey = ConstantBuffersD3D11::Key(2, 128);
    vs.matrices[kD3D11MatrixMVP] = {0, vsKey};
    vs.matrices[kD3D11MatrixModelView] = {64, vsKey};
    // The inverse world only in the fragment stage.
    ps.matrices[kD3D11MatrixWorldInverse] = {64, psKey};
    binding.SetStageProgram(1, &vs);
    binding.SetStageProgram(2, &ps);
    binding.BeforeDrawCall();
    EXPECT_EQ(binding.GetComputedMatrixCount(), 3);

    // Worked by hand: world-view = scale 2, move (1, 2, -7); mvp scales
    // rows x and y of that by 3; the inverse world scales by 1/2 and moves
    // by (-0.5, -1, -1.5).
    ExpectNear(Read(0, 64), Scaled(2, 1, 2, -7));
    Matrix4x4f mvp = Scaled(2, 3, 6, -7);
    mvp[0] = mvp[5] = 6;
    ExpectNear(Read(0, 0), mvp);
    ExpectNear(Read(1, 64), Scaled(0.5f, -0.5f, -1, -1.5f));
    // Nothing of it in the vertex buffer's inverse place (128), nothing of
    // the mvp in the fragment buffer.
    std::vector<uint8_t> zero(64, 0);
    EXPECT_EQ(std::memcmp(Pipe(buffers.GetBuffer(0))->bytes.data() + 128, zero.data(), 64), 0);
    EXPECT_EQ(std::memcmp(Pipe(buffers.GetBuffer(1))->bytes.data(), zero.data(), 64), 0);

    // The transposes: worked from the world-view above.
    vs.matrices[kD3D11MatrixModelViewTranspose] = {128, vsKey};
    vs.matrices[kD3D11MatrixModelViewInvTrans] = {192, vsKey};
    binding.BeforeDrawCall();
    Matrix4x4f transposed = Scaled(2, 0, 0, 0);
    transposed[3] = 1;
    transposed[7] = 2;
    transposed[11] = -7;
    ExpectNear(Read(0, 128), transposed);
    Matrix4x4f invTrans = Scaled(0.5f, 0, 0, 0);
    invTrans[3] = -0.5f;
    invTrans[7] = -1;
    invTrans[11] = 3.5f;
    ExpectNear(Read(0, 192), invTrans);

    // A draw with nothing changed uploads nothing.
    const size_t maps = api.maps.size();
    binding.BeforeDrawCall();
    EXPECT_EQ(api.maps.size(), maps);
    // A moved object uploads both buffers once each.
    binding.SetWorldMatrix(Scaled(2, 4, 2, 3));
    binding.BeforeDrawCall();
    EXPECT_EQ(api.maps.size(), maps + 2);
}

TEST_F(D3D11DrawSetupTest, ShadersAreSetOnlyWhenTheyChange)
{
    binding.SetStageProgram(1, &vs);
    binding.SetStageProgram(2, &ps);
    binding.SetStageProgram(3, &gs);
    binding.BeforeDrawCall();
    ASSERT_EQ(api.shaderSets.size(), 3u);
    EXPECT_TRUE(binding.IsShaderActive(3));
    binding.BeforeDrawCall();
    EXPECT_EQ(api.shaderSets.size(), 3u);

    // Unbinding the geometry program: one null set, once.
    binding.SetStageProgram(3, nullptr);
    binding.BeforeDrawCall();
    binding.BeforeDrawCall();
    ASSERT_EQ(api.shaderSets.size(), 4u);
    EXPECT_EQ(api.shaderSets[3].first, 3);
    EXPECT_EQ(api.shaderSets[3].second, nullptr);
    EXPECT_FALSE(binding.IsShaderActive(3));

    // A destroyed program leaves every stage it was bound to.
    binding.SetStageProgram(4, &ps);
    binding.ForgetProgram(&ps);
    EXPECT_FALSE(binding.IsShaderActive(2));
    EXPECT_FALSE(binding.IsShaderActive(4));

    // Invalidation nulls all five stages and binds everything again.
    binding.SetStageProgram(2, &ps);
    binding.Invalidate();
    const size_t sets = api.shaderSets.size();
    const size_t cbSets = api.constantBufferSets.size();
    binding.BeforeDrawCall();
    EXPECT_EQ(api.shaderSets.size(), sets + 2);
    EXPECT_EQ(api.constantBufferSets.size(), cbSets + 2);

    // The draw applies the pending raster state too.
    states.SetRasterState(states.CreateRasterState(GfxRasterState()));
    binding.BeforeDrawCall();
    EXPECT_EQ(api.rasterSets.size(), 1u);
}
} // namespace d3d11_constant_buffers_tests

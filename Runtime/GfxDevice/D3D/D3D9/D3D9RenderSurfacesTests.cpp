/*
 * Drives the D3D9 render surface functions through a live device and compares the recorded state
 * with what the device reports. The fixture turns on the caps these paths need and builds a back
 * buffer of proxy and real records; a test then creates surfaces from small records, binds them,
 * and reads formats, bound targets or pixels back. Creation has to precede binding, and a surface
 * is destroyed while the device still exists. The state, the texture store and the caps are shared
 * with the back-end, so the tests unbind what they bound and the fixture puts the caps back.
 */
#include "Runtime/GfxDevice/D3D/D3D9/D3D9RenderSurfaces.h"

#include "Runtime/GfxDevice/D3D/D3D9/D3D9BackBufferFixtureForTests.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9Enumeration.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9GraphicsCaps.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9Readback.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Tests/Support/LogCapture.h"
#include "Tools/DxbcAssembler/DxbcAssembler.h"
#include "Tools/DxbcAssembler/DxbcPrograms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class D3D9RenderSurfacesTest : public D3D9BackBufferTest
{
protected:
    // Calls the device fixture's SetUp by name, then saves and changes the caps before
    // MakeBackBufferRecords, so the records are made under the changed caps. Without a device it
    // returns early, with nothing saved and no records made.
    void SetUp() override
    {
        D3D9BackEndDeviceTest::SetUp();
        if (m_Device == nullptr)
            return;
        m_SavedCaps = GetGraphicsCaps();
        m_SavedD3D9 = GetGraphicsCapsD3D9();
        GetGraphicsCaps().hasRenderToTexture = true;
        // Format 0 is the render-texture format the tests create successfully; creation is refused
        // for a format whose entry is off.
        GetGraphicsCaps().supportsRenderTextureFormat[0] = true;
        // INTZ on and NULL off select the branches checked below: sampled depth becomes an INTZ
        // texture, and a depth-only colour target gets a real dummy surface.
        GetGraphicsCapsD3D9().hasINTZ = true;
        GetGraphicsCapsD3D9().hasNULL = false;
        MakeBackBufferRecords();
    }
    void TearDown() override
    {
        // After an early return in SetUp the saved caps were never filled in, so they must not be
        // copied over the live ones.
        if (m_Made)
        {
            // The records go while the device is still alive; the device fixture's TearDown comes
            // last.
            ReleaseBackBufferRecords();
            GetGraphicsCaps() = m_SavedCaps;
            GetGraphicsCapsD3D9() = m_SavedD3D9;
        }
        D3D9BackEndDeviceTest::TearDown();
    }
    // Builds a square, single-sample record that is not a back buffer. It creates no Direct3D
    // object; the Create functions fill in texture and surface. An ID of 0 is used for surfaces
    // that will not be sampled, and a nonzero ID for those looked up as textures.
    static RenderSurfaceD3D9Record Record(TextureID id, int width, int dim, bool color, uint32_t flags = 0)
    {
        RenderSurfaceD3D9Record r;
        r.textureID = id;
        r.width = width;
        r.height = width;
        r.depth = 1;
        r.samples = 1;
        r.flags = flags;
        r.dim = dim;
        r.colorSurface = color;
        r.backBuffer = 0;
        return r;
    }

    // Copies of the process-wide caps, which the accessors hand out by reference; without them the
    // changes in SetUp would leak into later tests.
    GraphicsCaps m_SavedCaps;
    GraphicsCapsD3D9 m_SavedD3D9;
};

// Checks both sides of the proxy translation: the device holds the real surface while the state
// keeps pointing at the proxies, so comparing a new request with the state works on the records
// the engine passes.
TEST_F(D3D9RenderSurfacesTest, BindsTheRealBackBufferBehindItsProxiesAndSkipsTheSameSetUnlessForced)
{
    EXPECT_TRUE(BindBackBuffer());
    EXPECT_EQ(BoundTarget(), m_RealColor.surface);
    EXPECT_EQ(m_State.color[0], &m_ColorProxy);
    EXPECT_EQ(m_State.depth, &m_DepthProxy);
    EXPECT_TRUE(m_State.depthSurfaceBound);
    EXPECT_EQ(m_State.boundDepthFormat, D3DFMT_D24S8);
    // The same set again without the force flag is skipped, which shows as false; the forced call
    // below sends the identical set and returns true.
    EXPECT_FALSE(BindBackBuffer());
    RenderSurfaceD3D9Record* colors[] = {&m_ColorProxy};
    EXPECT_TRUE(SetD3D9RenderTargets(m_Device, m_Store, m_State, colors, 1, &m_DepthProxy, 0, -1,
                                     kD3D9TargetsForceRebind, false));

    // A render texture without depth: the flag goes down.
    RenderSurfaceD3D9Record target = Record(7, 8, kTexDim2D, true);
    ASSERT_TRUE(CreateD3D9ColorSurface(m_Device, m_Store, target, 0));
    ASSERT_NE(target.texture, nullptr);
    // Creation registers the texture under the record's ID 7, which is how sampling code finds it.
    EXPECT_EQ(GetD3D9NativeTexturePointer(7), target.texture);
    RenderSurfaceD3D9Record* own[] = {&target};
    EXPECT_TRUE(SetD3D9RenderTargets(m_Device, m_Store, m_State, own, 1, nullptr, 0, 0, 0, false));
    EXPECT_EQ(BoundTarget(), target.surface);
    EXPECT_FALSE(m_State.depthSurfaceBound);
    // With no depth surface the remembered format is reset too, so the D24S8 of the back buffer
    // does not linger.
    EXPECT_EQ(m_State.boundDepthFormat, D3DFMT_UNKNOWN);
    // Back to the back buffer: the real surfaces again, the proxies in the state.
    EXPECT_TRUE(BindBackBuffer());
    EXPECT_EQ(BoundTarget(), m_RealColor.surface);
    // The back buffer is already bound here, so this takes the quiet path with no switch of
    // targets; afterwards ID 7 resolves to nothing.
    DestroyD3D9RenderSurface(m_Device, m_Store, m_State, target);
    EXPECT_EQ(QueryTextureResource(7), nullptr);
}

// A texture must not be sampled and rendered to at once, so binding it as a target has to clear
// the sampler on the device and the cached binding alike.
TEST_F(D3D9RenderSurfacesTest, CubeFacesAreClampedAndSampledTexturesUnboundBeforeTheyBecomeTargets)
{
    RenderSurfaceD3D9Record cube = Record(8, 4, kTexDimCube, true);
    ASSERT_TRUE(CreateD3D9ColorSurface(m_Device, m_Store, cube, 0));
    ASSERT_NE(cube.texture, nullptr);
    // A cube record keeps only its texture after creation; which face's surface is used depends on
    // the face passed when binding.
    EXPECT_EQ(cube.surface, nullptr);
    // Sampled at pixel sampler 2.
    struct DeviceSink : D3D9SamplerSink
    {
        // Borrowed pointer with no initial value: it has to be set before the sink is first used.
        IDirect3DDevice9* device;
        void SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override { device->SetTexture(stage, texture); }
        void SetSamplerState(DWORD stage, DWORD state, DWORD value) override
        {
            device->SetSamplerState(stage, state, value);
        }
    } sink;
    sink.device = m_Device;
    // The final 8 is the cube's texture ID, which ties this sampler binding to the record created
    // above.
    const GfxTextureBinding binding[] = {{2, 2, 8}};
    m_Bindings.SetTextures(2, 1, binding, false, sink);
    IDirect3DBaseTexture9* sampled = nullptr;
    m_Device->GetTexture(2, &sampled);
    ASSERT_EQ(sampled, cube.texture);
    // GetTexture adds a reference, which has to be given back or the cube would outlive its
    // destruction. The later query returns null and needs no release.
    sampled->Release();

    RenderSurfaceD3D9Record* colors[] = {&cube};
    ASSERT_TRUE(SetD3D9RenderTargets(m_Device, m_Store, m_State, colors, 1, nullptr, 0, 7, 0, false));
    m_Device->GetTexture(2, &sampled);
    EXPECT_EQ(sampled, nullptr);
    // The cache must forget the texture as well; if it still listed the cube, a later request for
    // it could be skipped as already bound.
    EXPECT_EQ(m_Bindings.GetBound(2, 2), D3D9TextureBindings::kUnknown);
    // Face 7 binds face 5 (-Z): a fill of the bound target lands there.
    ASSERT_EQ(m_Device->ColorFill(BoundTarget(), nullptr, 0xFF123456u), D3D_OK);
    IDirect3DCubeTexture9* texture = static_cast<IDirect3DCubeTexture9*>(cube.texture);
    IDirect3DSurface9* face5 = nullptr;
    ASSERT_EQ(texture->GetCubeMapSurface(5, 0, &face5), D3D_OK);
    IDirect3DSurface9* copy = nullptr;
    // GetRenderTargetData needs a system-memory surface of the same size and format as its source,
    // hence 4 by 4 in A8R8G8B8.
    ASSERT_EQ(m_Device->CreateOffscreenPlainSurface(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr), D3D_OK);
    ASSERT_EQ(m_Device->GetRenderTargetData(face5, copy), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(*static_cast<const uint32_t*>(locked.pBits), 0xFF123456u);
    copy->UnlockRect();
    copy->Release();
    face5->Release();

    // Destroying the bound target warns and leaves the back buffer bound.
    LogCapture log;
    // The cube is still bound on purpose, to reach the branch that binds the back buffer before
    // the objects are released.
    DestroyD3D9RenderSurface(m_Device, m_Store, m_State, cube);
    EXPECT_TRUE(log.Contains("RenderTexture warning: Destroying active render texture. Switching to main context."));
    EXPECT_EQ(BoundTarget(), m_RealColor.surface);
    EXPECT_EQ(m_State.color[0], &m_ColorProxy);
}

// Walks through the choices made at creation, then binds the results, so one set of records serves
// the format, colour-write, RESZ and resolve checks.
TEST_F(D3D9RenderSurfacesTest, DepthTexturesDummyColourSurfacesAndResolveChecks)
{
    // A sampled depth texture is INTZ; a plain one a D24S8 surface; kind 0 none.
    RenderSurfaceD3D9Record depthTexture = Record(9, 8, kTexDim2D, false);
    ASSERT_TRUE(CreateD3D9DepthSurface(m_Device, m_Store, depthTexture, 2));
    D3DSURFACE_DESC desc{};
    ASSERT_NE(depthTexture.surface, nullptr);
    depthTexture.surface->GetDesc(&desc);
    EXPECT_EQ(desc.Format, D3DFMT_INTZ);
    EXPECT_EQ(GetD3D9NativeTexturePointer(9), depthTexture.texture);
    // Differs from depthTexture only in its ID of 0, and that alone turns the INTZ texture into a
    // plain depth-stencil surface.
    RenderSurfaceD3D9Record plainDepth = Record(0, 8, kTexDim2D, false);
    ASSERT_TRUE(CreateD3D9DepthSurface(m_Device, m_Store, plainDepth, 2));
    plainDepth.surface->GetDesc(&desc);
    EXPECT_EQ(desc.Format, D3DFMT_D24S8);
    RenderSurfaceD3D9Record none = Record(0, 8, kTexDim2D, false);
    // Kind 0 counts as success with a null surface, so a true result does not by itself mean that
    // a surface exists.
    EXPECT_TRUE(CreateD3D9DepthSurface(m_Device, m_Store, none, 0));
    EXPECT_EQ(none.surface, nullptr);

    // A depth-only target without "NULL": an A8R8G8B8 dummy, colour writes off.
    RenderSurfaceD3D9Record dummy = Record(0, 8, kTexDim2D, true, kD3D9SurfaceDepthOnlyColor);
    ASSERT_TRUE(CreateD3D9ColorSurface(m_Device, m_Store, dummy, 0));
    dummy.surface->GetDesc(&desc);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    RenderSurfaceD3D9Record* colors[] = {&dummy};
    ASSERT_TRUE(SetD3D9RenderTargets(m_Device, m_Store, m_State, colors, 1, &depthTexture, 0, 0, 0, false));
    // The dummy exists because a colour target has to be bound alongside the depth; its contents
    // are not wanted, so colour writes are reported as disallowed until the back buffer returns.
    EXPECT_FALSE(IsD3D9ColorWriteAllowed(m_State));
    EXPECT_EQ(m_State.boundDepthFormat, D3DFMT_INTZ);
    BindBackBuffer();
    EXPECT_TRUE(IsD3D9ColorWriteAllowed(m_State));

    // The RESZ resolve: the depth texture at pixel sampler 0, the point
    // size left at the resolve code.
    struct DeviceSink : D3D9SamplerSink
    {
        IDirect3DDevice9* device;
        void SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override { device->SetTexture(stage, texture); }
        void SetSamplerState(DWORD stage, DWORD state, DWORD value) override
        {
            device->SetSamplerState(stage, state, value);
        }
    } sink;
    sink.device = m_Device;
    ResolveD3D9DepthIntoTexture(m_Device, m_Store, sink, false, depthTexture);
    DWORD pointSize = 0;
    ASSERT_EQ(m_Device->GetRenderState(D3DRS_POINTSIZE, &pointSize), D3D_OK);
    // The resolve leaves this code in D3DRS_POINTSIZE, so code that draws points afterwards has to
    // set its own size.
    EXPECT_EQ(pointSize, 0x7FA05000u);
    IDirect3DBaseTexture9* sampled = nullptr;
    m_Device->GetTexture(0, &sampled);
    EXPECT_EQ(sampled, depthTexture.texture);
    if (sampled != nullptr)
        sampled->Release();
    // The sampler still references the depth texture after the resolve; clearing it lets the
    // destruction at the end drop the texture.
    m_Device->SetTexture(0, nullptr);
    TakeD3D9DebugLogForTests();

    // Unsupported formats and dimensions are refused.
    RenderSurfaceD3D9Record volume = Record(10, 4, kTexDim3D, true);
    {
        LogCapture log;
        EXPECT_FALSE(CreateD3D9ColorSurface(m_Device, m_Store, volume, 0));
        EXPECT_TRUE(log.Contains("D3D9 only supports 2D or CUBE textures"));
        EXPECT_FALSE(CreateD3D9ColorSurface(m_Device, m_Store, volume, 2));
    }

    // Resolves: a 2D surface into a cube one is refused; equal ones copy.
    RenderSurfaceD3D9Record a = Record(0, 8, kTexDim2D, true);
    RenderSurfaceD3D9Record b = Record(0, 8, kTexDim2D, true);
    ASSERT_TRUE(CreateD3D9ColorSurface(m_Device, m_Store, a, 0));
    ASSERT_TRUE(CreateD3D9ColorSurface(m_Device, m_Store, b, 0));
    // Copies of b that share its surface pointer without owning a reference. They exist only to
    // fail one check each, and must stay out of the destroy loop or the surface would be released
    // more than once.
    RenderSurfaceD3D9Record cubeLike = b;
    cubeLike.dim = kTexDimCube;
    RenderSurfaceD3D9Record small = b;
    small.width = 4;
    struct Case
    {
        const RenderSurfaceD3D9Record* destination;
        const char* message;
    };
    // Each destination passes the checks before the one it is meant to fail: cubeLike keeps b's
    // size, small keeps its 2D type with a width of 4 against 8, and plainDepth matches in both
    // but is not a colour surface.
    const Case cases[] = {{&cubeLike, "RenderTexture: Resolving surfaces of different types."},
                          {&small, "RenderTexture: Resolving surfaces of different sizes."},
                          {&plainDepth, "RenderTexture: Resolving non-color surfaces."},
                          {&none, "RenderTexture: Resolving non-color surfaces."}};
    for (const Case& c : cases)
    {
        // A new capture per case, so a message logged by an earlier case cannot satisfy this one.
        LogCapture log;
        EXPECT_FALSE(ResolveD3D9ColorSurface(m_Device, a, *c.destination));
        EXPECT_TRUE(log.Contains(c.message)) << c.message;
    }
    ASSERT_EQ(m_Device->ColorFill(a.surface, nullptr, 0xFF00FF00u), D3D_OK);
    // Only the return value is checked here; the multisample test below reads resolved pixels
    // back.
    EXPECT_TRUE(ResolveD3D9ColorSurface(m_Device, a, b));

    for (RenderSurfaceD3D9Record* r : {&depthTexture, &plainDepth, &dummy, &a, &b})
        DestroyD3D9RenderSurface(m_Device, m_Store, m_State, *r);
}
} // namespace

// A render texture of four samples: a triangle drawn into it through the
// stand-in, resolved by the back-end into a one-sample surface and read by
// the screenshot path, which resolves the bound target first. Pixels wholly
// inside or outside keep their colour; the pixels the edge x - y = 0.8
// (pixel units, Direct3D 9 centres) crosses cover two of their four samples
// (the standard positions) and take the average.
TEST_F(D3D9RenderSurfacesTest, AMultisampledTargetResolvesIntoTheAverageOfItsSamples)
{
    // The sample type comes from the stand-in's adapter, through the enumeration.
    ASSERT_TRUE(InitializeD3D(D3DDEVTYPE_HAL));
    RenderSurfaceD3D9Record samples = Record(0, 16, kTexDim2D, true);
    // Record sets one sample; this has to change before creation, which picks the multisample type
    // from it.
    samples.samples = 4;
    ASSERT_TRUE(CreateD3D9ColorSurface(m_Device, m_Store, samples, 0)) << TakeD3D9DebugLogForTests();
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(samples.surface->GetDesc(&desc), D3D_OK);
    ASSERT_EQ(desc.MultiSampleType, D3DMULTISAMPLE_TYPE(4));
    // Same size and type as the source but one sample, as the resolve checks require and so that
    // the result can be read back.
    RenderSurfaceD3D9Record single = Record(0, 16, kTexDim2D, true);
    ASSERT_TRUE(CreateD3D9ColorSurface(m_Device, m_Store, single, 0));

    RenderSurfaceD3D9Record* colors[] = {&samples};
    ASSERT_TRUE(SetD3D9RenderTargets(m_Device, m_Store, m_State, colors, 1, nullptr, 0, -1, 0, false));
    std::vector<uint8_t> vs, ps;
    std::string error;
    ASSERT_TRUE(AssembleDxbc("vertex colour", kDxbcVertexColorVertexProgram, &vs, &error)) << error;
    ASSERT_TRUE(AssembleDxbc("vertex colour", kDxbcVertexColorPixelProgram, &ps, &error)) << error;
    IDirect3DVertexShader9* vertex = nullptr;
    IDirect3DPixelShader9* pixel = nullptr;
    IDirect3DVertexDeclaration9* declaration = nullptr;
    ASSERT_EQ(m_Device->CreateVertexShaderOfSize(vs.data(), vs.size(), &vertex), D3D_OK);
    ASSERT_EQ(m_Device->CreatePixelShaderOfSize(ps.data(), ps.size(), &pixel), D3D_OK);
    // Position at byte 0 and colour at byte 16 give 32 bytes per vertex, matching the eight floats
    // of a row in vertices.
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                                          {0, 16, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
                                          D3DDECL_END()};
    ASSERT_EQ(m_Device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
    m_Device->SetVertexShader(vertex);
    m_Device->SetPixelShader(pixel);
    m_Device->SetVertexDeclaration(declaration);
    // Culling off makes the triangle's winding irrelevant; depth testing is off because no depth
    // surface is bound.
    m_Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    m_Device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    // Red (R, G, B, A as floats) below x + y = 0.1 in clip space on blue.
    const float vertices[3][8] = {
        {-1, -1, 0.5f, 1, 1, 0, 0, 1}, {-1, 1.1f, 0.5f, 1, 1, 0, 0, 1}, {1.1f, -1, 0.5f, 1, 1, 0, 0, 1}};
    ASSERT_EQ(m_Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0), D3D_OK);
    ASSERT_EQ(m_Device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices, sizeof(vertices[0])), D3D_OK)
        << TakeD3D9DebugLogForTests();

    // The screenshot of the bound target: RGBA, bottom row first.
    std::vector<uint8_t> shot(16 * 16 * 4);
    // Has to run while the four-sample surface is still the bound target, since the screenshot
    // reads whatever is bound.
    ASSERT_TRUE(CaptureD3D9Screenshot(m_Device, 0, 0, 16, 16, shot.data()));
    ASSERT_TRUE(ResolveD3D9ColorSurface(m_Device, samples, single));
    IDirect3DSurface9* copy = nullptr;
    ASSERT_EQ(m_Device->CreateOffscreenPlainSurface(16, 16, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr),
              D3D_OK);
    // GetRenderTargetData does not accept a multisampled source, so the one-sample copy is read.
    ASSERT_EQ(m_Device->GetRenderTargetData(single.surface, copy), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    int halves = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 1; x < 16; ++x) // column 0 lies on the view volume's edge
        {
            // A8R8G8B8 lies in memory as B, G, R, A, and rows are Pitch bytes apart, which may be
            // more than 16 * 4.
            const uint8_t* bgra = static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4;
            // Pixel (4, 4) is wholly red; (5, 4) has two red and two blue samples, so red is 255 /
            // 2, about 128, and blue 127; (6, 4) is wholly blue. The tolerance of 1 absorbs the
            // rounding.
            const int red = x - y <= 0 ? 255 : x - y == 1 ? 128 : 0;
            const int blue = 255 - red;
            SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
            EXPECT_NEAR(bgra[2], red, 1);
            EXPECT_NEAR(bgra[0], blue, 1);
            halves += x - y == 1;
            // The screenshot starts at the bottom row: pixel (1, 0) of the locked surface is at
            // (15 * 16 + 1) * 4 = 964. Its red and blue are swapped relative to the surface.
            const uint8_t* rgba = &shot[size_t((15 - y) * 16 + x) * 4];
            EXPECT_EQ(rgba[0], bgra[2]);
            EXPECT_EQ(rgba[1], bgra[1]);
            EXPECT_EQ(rgba[2], bgra[0]);
        }
    // x - y == 1 holds for x from 1 to 15 with y from 0 to 14, one pixel per column, which proves
    // that the averaged branch was reached.
    EXPECT_EQ(halves, 15);
    copy->UnlockRect();
    copy->Release();
    m_Device->SetVertexShader(nullptr);
    m_Device->SetPixelShader(nullptr);
    m_Device->SetVertexDeclaration(nullptr);
    vertex->Release();
    pixel->Release();
    declaration->Release();
    // Unbinds the multisampled target first, so destroying it does not have to switch targets
    // itself.
    BindBackBuffer();
    DestroyD3D9RenderSurface(m_Device, m_Store, m_State, samples);
    DestroyD3D9RenderSurface(m_Device, m_Store, m_State, single);
    // Pairs with InitializeD3D at the top, after the surfaces created under it are gone.
    CleanupD3D();
}

/*
 * Checks the camera's stored form, its validation and the state it caches. The storage tests
 * compare a record laid out by hand with what the camera reads and writes in both byte orders,
 * then look at the type tree, an older layout and records cut short. The others change settings
 * through the setters and watch for values being repaired, for implicit flags that turn explicit
 * and back, and for a cached projection that must follow. Tests that need a Transform use
 * MakeCameraObject.
 */
#include "Runtime/Rendering/Camera.h"

#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Rendering/CameraForTests.h"
#include "Runtime/Rendering/ShadowMapCache.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class CameraTest : public CameraTestBase
{
protected:
    // The function-local static runs InitializeClass once for the process, however many tests use
    // the fixture.
    void SetUp() override
    {
        CameraTestBase::SetUp();
        // The class start-up the player runs: the old field name's conversion.
        static const bool initialized = (Camera::InitializeClass(), true);
        (void)initialized;
    }
};

// A camera's stored form laid out by hand from the field table.
struct CameraFields
{
    // Many values differ from those of a reset camera, such as clear flags 2 against 1, far plane
    // 200 against 1000 and eye 2 against 3, so a field skipped in reading shows up.
    uint32_t clearFlags = 2;
    float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    float rect[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    float nearClip = 0.5f, farClip = 200.0f, fov = 45.0f;
    bool orthographic = true;
    float orthoSize = 7.0f, depth = -3.0f;
    uint32_t mask = 0x00FF00F0u;
    int32_t path = 3;
    int32_t display = 1;
    uint32_t eye = 2;
    bool hdr = true, occlusion = false;
    float convergence = 12.0f, separation = 0.05f;
    bool mirror = true;
};

// Written without the camera's own transfer code, so a change of field order, width or padding
// there shows as a byte difference. The order of the calls is the format: moving one shifts what
// follows.
std::vector<uint8_t> CameraBytes(const CameraFields& f, bool big)
{
    StoredBytes b(big);
    // Behaviour: "m_GameObject" (no game object), "m_Enabled", aligned.
    b.I32(0);
    // Second part of the pointer: a 32-bit number and then a 64-bit one, both 0 for no object, 12
    // bytes together.
    b.I64(0);
    b.Byte(1);
    b.Align();
    b.U32(f.clearFlags);
    for (float c : f.color)
        b.F32(c);
    for (float r : f.rect)
        b.F32(r);
    b.F32(f.nearClip);
    b.F32(f.farClip);
    b.F32(f.fov);
    b.Byte(f.orthographic);
    b.Align();
    b.F32(f.orthoSize);
    b.F32(f.depth);
    b.U32(f.mask);
    b.I32(f.path);
    b.I32(0); // target texture: none
    b.I64(0);
    b.I32(f.display);
    b.U32(f.eye);
    // The two flags lie side by side, with one alignment after the pair instead of one after each.
    b.Byte(f.hdr);
    b.Byte(f.occlusion);
    b.Align();
    b.F32(f.convergence);
    b.F32(f.separation);
    b.Byte(f.mirror);
    return b.data;
}

// Reads values back through the getters, with green as a sample of the colour. What isn't read
// here is covered by the byte comparison once the camera is written again.
void ExpectFields(const Camera& c, const CameraFields& f)
{
    EXPECT_EQ(c.GetClearFlags(), f.clearFlags);
    EXPECT_EQ(c.GetBackgroundColor().g, f.color[1]);
    EXPECT_EQ(c.GetNormalizedViewportRect(), RectT<float>(f.rect[0], f.rect[1], f.rect[2], f.rect[3]));
    EXPECT_EQ(c.GetNear(), f.nearClip);
    EXPECT_EQ(c.GetFar(), f.farClip);
    EXPECT_EQ(c.GetOrthographic(), f.orthographic);
    EXPECT_EQ(c.GetOrthographicSize(), f.orthoSize);
    EXPECT_EQ(c.GetDepth(), f.depth);
    EXPECT_EQ(c.GetCullingMask(), f.mask);
    EXPECT_EQ(c.GetRenderingPath(), f.path);
    EXPECT_EQ(c.GetTargetDisplay(), f.display);
    EXPECT_EQ(c.GetTargetEye(), f.eye);
    EXPECT_EQ(c.GetHDR(), f.hdr);
    EXPECT_EQ(c.GetUseOcclusionCulling(), f.occlusion);
    EXPECT_EQ(c.GetStereoConvergence(), f.convergence);
    EXPECT_EQ(c.GetStereoSeparation(), f.separation);
    EXPECT_EQ(c.GetStereoMirrorMode(), f.mirror);
}

// Looks at direct children and returns the first with that name; a nested field takes a second
// call, as with m_Bits inside the mask. A missing name fails the test and gives a null iterator.
TypeTreeIterator Child(TypeTreeIterator parent, const char* name)
{
    for (TypeTreeIterator it = parent.FirstChild(); !it.IsNull(); it = it.Next())
        if (std::string(it.Name()) == name)
            return it;
    ADD_FAILURE() << "no field " << name;
    return TypeTreeIterator();
}

// Old layout: the orthographic flag under its old name and a version-1 mask.
struct OldBitField
{
    uint32_t m_Bits = 0;
    static const char* GetTypeString() { return "BitField"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class T> void Transfer(T& transfer)
    {
        // Marks the mask's node in the tree as version 1, which lets the reader tell this mask
        // from the current version 2.
        transfer.SetVersion(1);
        transfer.Transfer(m_Bits, "m_Bits");
    }
};

struct OldCamera
{
    uint8_t enabled = 1;
    bool ortho = true;
    OldBitField mask;
    static const char* GetTypeString() { return "Camera"; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
        // Found by the reader through the name conversion that the fixture's SetUp registers.
        transfer.Transfer(ortho, "is ortho graphic");
        transfer.Align();
        transfer.Transfer(mask, "m_CullingMask");
    }
};
} // namespace

TEST_F(CameraTest, ANewComponentHasTheDocumentedDefaults)
{
    Camera* c = Make<Camera>();
    c->Reset();
    EXPECT_EQ(c->GetClearFlags(), 1u);
    EXPECT_FLOAT_EQ(c->GetBackgroundColor().r, 49.0f / 255.0f);
    EXPECT_FLOAT_EQ(c->GetBackgroundColor().a, 5.0f / 255.0f);
    EXPECT_FLOAT_EQ(c->GetNear(), 0.3f);
    EXPECT_EQ(c->GetFar(), 1000.0f);
    EXPECT_EQ(c->GetFov(), 60.0f);
    EXPECT_EQ(c->GetOrthographicSize(), 5.0f);
    EXPECT_EQ(c->GetNormalizedViewportRect(), RectT<float>(0, 0, 1, 1));
    EXPECT_EQ(c->GetCullingMask(), 0xFFFFFFFFu);
    EXPECT_EQ(c->GetEventMask(), 0xFFFFFFFFu);
    EXPECT_EQ(c->GetTargetEye(), 3u);
    EXPECT_FLOAT_EQ(c->GetStereoSeparation(), 0.022f);
    EXPECT_EQ(c->GetStereoConvergence(), 10.0f);
    EXPECT_TRUE(c->GetUseOcclusionCulling());
    EXPECT_FALSE(c->GetHDR());
    EXPECT_EQ(c->GetRenderingPath(), -1);
    EXPECT_EQ(c->GetTargetTexture(), nullptr);
}

TEST_F(CameraTest, StoredBytesFollowTheFieldTableInBothByteOrders)
{
    const CameraFields fields;
    for (bool big : {false, true})
    {
        SCOPED_TRACE(big ? "swapped" : "native");
        const std::vector<uint8_t> expected = CameraBytes(fields, big);
        Camera* read = Make<Camera>();
        if (big)
            ReadObjectBytes<true>(expected, *read);
        else
            ReadObjectBytes<false>(expected, *read);
        ExpectFields(*read, fields);
        // Writing back what was just read must give the same bytes, padding included, in the same
        // byte order.
        const std::vector<uint8_t> written = big ? WriteObjectBytes<true>(*read) : WriteObjectBytes<false>(*read);
        EXPECT_EQ(written, expected);
    }
}

TEST_F(CameraTest, TheTypeTreeCarriesTheTablesFlagsAndAlignment)
{
    Camera* c = Make<Camera>();
    TypeTree tree;
    BuildObjectTypeTree(*c, tree, 0);
    const TypeTreeIterator root = tree.Root();
    EXPECT_STREQ(root.Type(), "Camera");
    EXPECT_EQ(root.GetNode().m_Version, 2);
    EXPECT_EQ(Child(root, "m_ClearFlags").GetNode().m_MetaFlag, 0x800u);
    const TypeTreeIterator color = Child(root, "m_BackGroundColor");
    EXPECT_STREQ(color.Type(), "ColorRGBA");
    EXPECT_EQ(color.GetNode().m_MetaFlag, 0x800u | 0x200000u);
    EXPECT_EQ(Child(root, "field of view").GetNode().m_MetaFlag, 0x800u);
    const TypeTreeIterator rect = Child(root, "m_NormalizedViewPortRect");
    EXPECT_STREQ(rect.Type(), "Rectf");
    EXPECT_EQ(rect.GetNode().m_Version, 2);
    const TypeTreeIterator mask = Child(root, "m_CullingMask");
    EXPECT_STREQ(mask.Type(), "BitField");
    EXPECT_EQ(mask.GetNode().m_Version, 2);
    EXPECT_EQ(Child(mask, "m_Bits").GetNode().m_MetaFlag, 0x400001u);
    EXPECT_STREQ(Child(root, "m_TargetTexture").Type(), "PPtr<RenderTexture>");
    // The flag sits on the field before the padding, in step with the Align calls in CameraBytes:
    // present on orthographic and occlusion culling, absent on HDR, which its neighbour follows
    // directly, and on the last field.
    EXPECT_NE(Child(root, "orthographic").GetNode().m_MetaFlag & kAlignAfterFlag, 0u);
    EXPECT_NE(Child(root, "m_OcclusionCulling").GetNode().m_MetaFlag & kAlignAfterFlag, 0u);
    EXPECT_EQ(Child(root, "m_StereoMirrorMode").GetNode().m_MetaFlag & kAlignAfterFlag, 0u);
    EXPECT_EQ(Child(root, "m_HDR").GetNode().m_MetaFlag & kAlignAfterFlag, 0u);
}

TEST_F(CameraTest, AnOldTreeReadsTheOldOrthographicNameAndWidensTheVersionOneMask)
{
    // Bit 5 of the old mask decides: 0x21 has it, so the upper 16 bits are filled and 0xFFFF0021
    // comes out; 0x01 lacks it and stays 0x01.
    for (uint32_t bits : {0x21u, 0x01u})
    {
        OldCamera old;
        old.mask.m_Bits = bits;
        TypeTree tree;
        std::vector<uint8_t> bytes;
        BuildStoredForm(old, tree, bytes);
        Camera* c = Make<Camera>();
        // Gives the fields that the old tree lacks a known value, which the far plane check below
        // relies on.
        c->Reset();
        const TolerantReadResult result = ReadObjectBytesTolerantly(tree, bytes, *c, &GetAllowNameConversions());
        EXPECT_FALSE(result.corrupted);
        EXPECT_TRUE(c->GetOrthographic());
        EXPECT_EQ(c->GetCullingMask(), (bits & 0x20u) ? (bits | 0xFFFF0000u) : bits);
        EXPECT_EQ(c->GetFar(), 1000.0f) << "fields the tree lacks keep their values";
    }
}

TEST_F(CameraTest, ATruncatedRecordRunsOutOfBytesWithoutCrashing)
{
    const std::vector<uint8_t> whole = CameraBytes(CameraFields(), false);
    // The cuts fall before the first byte, inside the game object pointer, after the first float
    // of the viewport rectangle (bytes 36 to 39), and just before the final mirror byte.
    for (size_t cut : {size_t(0), size_t(10), size_t(40), whole.size() - 1})
    {
        Camera* c = Make<Camera>();
        EXPECT_TRUE(ReadObjectBytesMayEnd(std::vector<uint8_t>(whole.begin(), whole.begin() + long(cut)), *c)) << cut;
    }
}

TEST_F(CameraTest, CheckConsistencyRepairsClipPlanesAndThePath)
{
    // A perspective near plane is raised to at least 0.01 and the far plane to at least 0.01
    // beyond it: 0 and 0.005 become 0.01 and 0.02. An orthographic near plane may be negative, so
    // -1 stays, while 5 and 5 become 5 and 5.01. Paths are brought into -1 to 3: 7 gives 3 and -5
    // gives -1.
    struct Case
    {
        bool ortho;
        float nearIn, farIn;
        int pathIn;
        float nearOut, farOut;
        int pathOut;
    } cases[] = {
        {false, 0.0f, 0.005f, 7, 0.01f, 0.02f, 3},
        {false, -1.0f, 100.0f, 99, 0.01f, 100.0f, 3},
        {true, -1.0f, 100.0f, -5, -1.0f, 100.0f, -1},
        {true, 5.0f, 5.0f, 2, 5.0f, 5.01f, 2},
    };
    for (const Case& k : cases)
    {
        Camera* c = Make<Camera>();
        c->Reset();
        c->SetOrthographic(k.ortho);
        c->SetNear(k.nearIn);
        c->SetFar(k.farIn);
        c->SetRenderingPath(k.pathIn);
        c->CheckConsistency();
        EXPECT_FLOAT_EQ(c->GetNear(), k.nearOut);
        EXPECT_FLOAT_EQ(c->GetFar(), k.farOut);
        EXPECT_EQ(c->GetRenderingPath(), k.pathOut);
    }
}

TEST_F(CameraTest, IsValidToRenderNeedsAVisibleViewportAndAUsableProjection)
{
    // Rectangles are x, y, width, height: x 1 starts at the right edge, and x -1 with width 1 ends
    // at the left one, so neither is visible. The far plane must lie beyond the near one, and a
    // perspective near plane above 0, while an orthographic -5 to 10 passes. A size of 0 fails in
    // orthographic mode, a field of view of 0 in perspective.
    struct Case
    {
        RectT<float> viewport;
        bool ortho;
        float nearClip, farClip, size, fov;
        bool valid;
    } cases[] = {
        {{0, 0, 1, 1}, false, 0.3f, 1000, 5, 60, true},
        {{1, 0, 0.5f, 1}, false, 0.3f, 1000, 5, 60, false},
        {{0, 0, 0.000005f, 1}, false, 0.3f, 1000, 5, 60, false},
        {{0, 0, 0, 1}, false, 0.3f, 1000, 5, 60, false},
        {{-1, 0, 1, 1}, false, 0.3f, 1000, 5, 60, false},
        {{0, 0, 1, 1}, false, 10, 10, 5, 60, false},
        {{0, 0, 1, 1}, false, 0, 10, 5, 60, false},
        {{0, 0, 1, 1}, true, -5, 10, 5, 60, true},
        {{0, 0, 1, 1}, true, 0.3f, 10, 0, 60, false},
        {{0, 0, 1, 1}, false, 0.3f, 10, 5, 0, false},
    };
    for (const Case& k : cases)
    {
        Camera* c = Make<Camera>();
        c->Reset();
        c->SetNormalizedViewportRect(k.viewport);
        c->SetOrthographic(k.ortho);
        c->SetNear(k.nearClip);
        c->SetFar(k.farClip);
        c->SetOrthographicSize(k.size);
        c->SetFov(k.fov);
        EXPECT_EQ(c->IsValidToRender(), k.valid) << k.viewport.x << " " << k.nearClip;
    }
}

TEST_F(CameraTest, AnObliqueProjectionLeavesTheSkyboxProjectionImplicit)
{
    Camera* c = Make<Camera>();
    Matrix4x4f plain;
    plain.SetPerspective(50.0f, 1.5f, 1.0f, 100.0f);
    c->SetProjectionMatrix(plain);
    EXPECT_FALSE(c->IsImplicitSkyboxProjectionMatrix());
    c->ResetProjectionMatrix();
    Matrix4x4f oblique = plain;
    // A plain perspective matrix has 0 in this cell. A value there tilts the near plane, and the
    // skybox then keeps its implicit projection.
    oblique.Get(2, 1) = 0.25f;
    c->SetProjectionMatrix(oblique);
    EXPECT_FALSE(c->IsImplicitProjectionMatrix());
    EXPECT_TRUE(c->IsImplicitSkyboxProjectionMatrix());
}

TEST_F(CameraTest, SettersInvalidateTheCachedProjection)
{
    Camera* c = Make<Camera>();
    c->Reset();
    // This read fills the cache; without it, a setter that failed to mark the cache stale could
    // still pass.
    const Matrix4x4f before = c->GetWorldToClipMatrix();
    c->SetFov(30.0f);
    EXPECT_FALSE(c->IsImplicitFieldOfView());
    // Cell (1, 1) of the projection is 1 / tan(half the field of view): about 1.73 at 60 degrees
    // and 3.73 at 30.
    EXPECT_NE(c->GetWorldToClipMatrix().Get(1, 1), before.Get(1, 1));
    c->SetAspect(2.0f);
    EXPECT_FALSE(c->IsImplicitAspect());
    Matrix4x4f expected;
    expected.SetPerspective(30.0f, 2.0f, 0.3f, 1000.0f);
    EXPECT_EQ(c->GetProjectionMatrix().Get(0, 0), expected.Get(0, 0));
    c->ResetFieldOfView();
    EXPECT_TRUE(c->IsImplicitFieldOfView());
    EXPECT_EQ(c->GetFov(), 60.0f);
}

TEST_F(CameraTest, BuiltinRenderTexturesOutsideTheLoopsSlotsAreNull)
{
    Camera* c = Make<Camera>();
    // Covers both ends: -1 lies just below slot 0 and 15 just past slot 14, and the far values
    // would take an unchecked index well outside.
    for (int type : {-1000, -1, 15, 16, 1 << 30})
        EXPECT_EQ(c->GetBuiltinRenderTexture(type), nullptr) << type;
}

TEST_F(CameraTest, ATargetDisplayThisMachineLacksDisablesTheCameraWhenEnabled)
{
    // Two displays give indices 0 and 1, so 2 is one past the end. The check comes with
    // SetEnabled(true): it leaves the camera off for 2, and the same call succeeds once the
    // display is 1.
    m_Screen.displays = {{800, 600}, {640, 480}};
    Camera* c = MakeCameraObject(0.0f, false);
    c->SetTargetDisplay(2);
    c->SetEnabled(true);
    EXPECT_FALSE(c->GetEnabled());
    c->SetTargetDisplay(1);
    c->SetEnabled(true);
    EXPECT_TRUE(c->GetEnabled());
}

TEST_F(CameraTest, CopyFromTakesTheSettingsAndTheTransform)
{
    Camera* a = MakeCameraObject();
    Camera* b = MakeCameraObject();
    // This also makes the field of view explicit, and the copy must take that flag along with the
    // value.
    a->SetFov(33.0f);
    a->SetNormalizedViewportRect(RectT<float>(0.1f, 0.1f, 0.5f, 0.5f));
    a->GetComponent<Transform>().SetPosition(Vector3f(1, 2, 3));
    b->CopyFrom(*a);
    EXPECT_EQ(b->GetFov(), 33.0f);
    EXPECT_FALSE(b->IsImplicitFieldOfView());
    EXPECT_EQ(b->GetNormalizedViewportRect(), a->GetNormalizedViewportRect());
    EXPECT_EQ(b->GetPosition(), Vector3f(1, 2, 3));
}

TEST_F(CameraTest, SavedMatricesAndTemporarySettingsComeBackWithTheirImplicitFlags)
{
    Camera* c = MakeCameraObject();
    Matrix4x4f view, projection;
    // A pure translation leaves the view's first column a unit vector, so cell (0, 0) of
    // projection times view equals the projection's own, as a check below relies on.
    view.SetTranslate(Vector3f(0, 0, -5));
    projection.SetPerspective(40.0f, 2.0f, 1.0f, 50.0f);
    c->SetWorldToCameraMatrix(view);
    c->SetProjectionMatrix(projection);
    Camera::MatrixState saved;
    c->SaveMatrixState(saved);
    c->ResetWorldToCameraMatrix();
    c->ResetProjectionMatrix();
    // Reading the product here caches it for the implicit matrices, so the restore must drop that
    // copy to pass.
    const float implicitCell = c->GetWorldToClipMatrix().Get(0, 0);
    c->RestoreMatrixState(saved);
    EXPECT_FALSE(c->IsImplicitWorldToCameraMatrix());
    EXPECT_FALSE(c->IsImplicitProjectionMatrix());
    EXPECT_FALSE(c->IsImplicitSkyboxProjectionMatrix());
    EXPECT_EQ(c->GetProjectionMatrix().Get(0, 0), projection.Get(0, 0));
    EXPECT_NE(c->GetWorldToClipMatrix().Get(0, 0), implicitCell) << "the cached product is rebuilt";
    EXPECT_EQ(c->GetWorldToClipMatrix().Get(0, 0), projection.Get(0, 0));

    // An explicit projection would not follow the field of view and aspect, so it is made implicit
    // before the settings are saved.
    c->ResetProjectionMatrix();
    CameraTemporarySettings settings;
    c->GetTemporarySettings(settings);
    const float before = c->GetProjectionMatrix().Get(1, 1);
    c->SetFov(20.0f);
    c->SetAspect(3.0f);
    c->SetRenderingPath(3);
    EXPECT_NE(c->GetProjectionMatrix().Get(1, 1), before);
    c->SetTemporarySettings(settings);
    EXPECT_TRUE(c->IsImplicitFieldOfView());
    EXPECT_TRUE(c->IsImplicitAspect());
    EXPECT_EQ(c->GetRenderingPath(), -1);
    EXPECT_EQ(c->GetProjectionMatrix().Get(1, 1), before) << "the projection is marked dirty";
}

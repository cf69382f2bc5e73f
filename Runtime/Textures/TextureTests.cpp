/*
 * Checks the behaviour that texture classes share: when sampler settings reach the device, how
 * anisotropy is limited, how ids and reference counts are kept, and how the texture limit and
 * colour space act. The tests count calls on a recording device, clearing them just before the
 * step under test. Several of the values they change are process-wide, so they are put back at the
 * end of a test or in the fixture's teardown.
 */
#include "Runtime/Textures/Texture.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/ActiveColorSpaceForTests.h"
#include "Runtime/Textures/TextureDeviceForTests.h"
#include "Tests/Support/LogCapture.h"

#include <cmath>
#include <functional>

namespace
{
class TextureBaseTest : public TextureDeviceTest
{
protected:
    // The anisotropy mode and its limits outlive a texture, so they are reset before the base
    // class tears down; a forced mode left behind would change the results of later tests.
    void TearDown() override
    {
        Texture::SetAnisoLimit(Texture::kAnisoPerTexture);
        Texture::SetGlobalAnisoLimits(-1, -1);
        TextureDeviceTest::TearDown();
    }
    int ParamsCalls() { return Device().CountCalls("SetTextureParams"); }
    std::string LastParams() { return Device().CallTexts("SetTextureParams").back(); }
};
} // namespace

TEST_F(TextureBaseTest, SettersReapplyOnlyWhenTheValueChanges)
{
    Texture2D* texture = MakeTexture(4, 4, kTexFormatRGBA32);
    struct Case
    {
        const char* name;
        std::function<void(Texture&)> same;
        std::function<void(Texture&)> differs;
    };
    // The first value of a row is what the texture already holds (bilinear 1, repeat 0, anisotropy
    // 1, bias 0), the second is a real change.
    const Case cases[] = {
        {"filter", [](Texture& t) { t.SetFilterMode(1); }, [](Texture& t) { t.SetFilterMode(2); }},
        {"wrap", [](Texture& t) { t.SetWrapMode(0); }, [](Texture& t) { t.SetWrapMode(1); }},
        {"aniso", [](Texture& t) { t.SetAnisoLevel(1); }, [](Texture& t) { t.SetAnisoLevel(4); }},
        {"bias", [](Texture& t) { t.SetMipMapBias(0.0f); }, [](Texture& t) { t.SetMipMapBias(0.5f); }},
        {"usage", [](Texture& t) { t.SetUsageMode(0); }, [](Texture& t) { t.SetUsageMode(2); }},
        {"colour space", [](Texture& t) { t.SetStoredColorSpace(0); }, [](Texture& t) { t.SetStoredColorSpace(1); }},
    };
    for (const Case& c : cases)
    {
        // Cleared once per row, so the count runs on from 0 after the equal value to 1 after the
        // changed one.
        Device().ClearCalls();
        c.same(*texture);
        EXPECT_EQ(ParamsCalls(), 0) << c.name;
        c.differs(*texture);
        EXPECT_EQ(ParamsCalls(), 1) << c.name;
    }
    Device().ClearCalls();
    // NaN compares unequal to itself, so an equality test lets the second call through as well and
    // two calls are counted.
    texture->SetMipMapBias(NAN);
    texture->SetMipMapBias(NAN);
    EXPECT_EQ(ParamsCalls(), 2) << "a NaN bias never equals the stored one";
}

TEST_F(TextureBaseTest, EffectiveAnisotropyFollowsTheModeAndTheLimits)
{
    Texture2D* bilinear = MakeTexture(4, 4, kTexFormatRGBA32);
    Texture2D* point = MakeTexture(4, 4, kTexFormatRGBA32);
    point->SetFilterMode(kTexFilterNearest);
    bilinear->SetAnisoLevel(1);
    // Passing -1 for both asks for the default limits, read back below as 9 and 16.
    Texture::SetGlobalAnisoLimits(-1, -1);
    int minimum = 0, maximum = 0;
    Texture::GetGlobalAnisoLimits(minimum, maximum);
    EXPECT_EQ(minimum, 9);
    EXPECT_EQ(maximum, 16);
    Texture::SetAnisoLimit(Texture::kAnisoForceOn);
    // The request of 1 lies below the forced minimum of 9 and is raised to it; point filtering
    // returns 1 before the limits are looked at.
    EXPECT_EQ(bilinear->GetSettings().GetEffectiveAniso(), 9);
    EXPECT_EQ(point->GetSettings().GetEffectiveAniso(), 1);
    bilinear->SetAnisoLevel(12);
    Texture::SetAnisoLimit(Texture::kAnisoDisable);
    EXPECT_EQ(bilinear->GetSettings().GetEffectiveAniso(), 1) << "mode 0 turns anisotropy off everywhere";
    Device().ClearCalls();
    Texture::SetAnisoLimit(Texture::kAnisoPerTexture);
    // The request of 12 is kept in the texture while the mode is off, so it takes effect again
    // unchanged.
    EXPECT_EQ(bilinear->GetSettings().GetEffectiveAniso(), 12);
    // Two textures were made here; the lower bound leaves room for others that may be alive.
    EXPECT_GE(ParamsCalls(), 2) << "every live texture is re-applied";
    Device().ClearCalls();
    Texture::SetAnisoLimit(Texture::kAnisoPerTexture);
    EXPECT_EQ(ParamsCalls(), 0) << "the same mode does nothing";
}

// On a driver whose anisotropic footprints are unbounded, nothing is
// sampled anisotropically: not a texture's own level, not the forced one.
TEST_F(TextureBaseTest, NoAnisotropyWhereTheDriversFootprintsAreUnbounded)
{
    Texture2D* texture = MakeTexture(4, 4, kTexFormatRGBA32);
    texture->SetAnisoLevel(12);
    GraphicsCaps& caps = GetGraphicsCaps();
    // The capabilities are one shared object, so the flag is saved and put back before the test
    // ends.
    const bool saved = caps.anisotropicFootprintUnbounded;
    caps.anisotropicFootprintUnbounded = true;
    for (const Texture::AnisotropicFiltering mode : {Texture::kAnisoPerTexture, Texture::kAnisoForceOn})
    {
        Texture::SetAnisoLimit(mode);
        EXPECT_EQ(texture->GetSettings().GetEffectiveAniso(), 1) << "mode " << int(mode);
    }
    caps.anisotropicFootprintUnbounded = false;
    // The forced mode is still set here, but 12 already lies between its limits 9 and 16 and
    // passes through unclamped.
    EXPECT_EQ(texture->GetSettings().GetEffectiveAniso(), 12) << "the texture's own once the driver bounds them";
    caps.anisotropicFootprintUnbounded = saved;
    Texture::SetAnisoLimit(Texture::kAnisoPerTexture);
}

TEST_F(TextureBaseTest, AnisoLimitsOutOfRangeAreLoggedAndKept)
{
    LogCapture log;
    // Both values sit just outside the accepted range of 1 to 16, so each triggers its own
    // message.
    TextureSettings::SetAnisoLimits(0, 17);
    int minimum = 0, maximum = 0;
    TextureSettings::GetAnisoLimits(minimum, maximum);
    EXPECT_EQ(minimum, 0);
    EXPECT_EQ(maximum, 17);
    EXPECT_TRUE(log.Contains("gUserMinAniso < 1"));
    EXPECT_TRUE(log.Contains("gUserMaxAniso > 16"));
    // Puts the limits back to the values the two globals start with.
    TextureSettings::SetAnisoLimits(1, 16);
}

TEST_F(TextureBaseTest, CheckConsistencyClampsFilterAndWrap)
{
    Texture2D* texture = MakeTexture(4, 4, kTexFormatRGBA32);
    const struct
    {
        int filter, wrap, wantFilter, wantWrap;
    } cases[] = {{5, 7, 2, 1}, {-3, -1, 0, 0}, {1, 1, 1, 1}};
    for (const auto& c : cases)
    {
        // Written straight into the settings, past the setters, as loaded data would be. Filter 5
        // becomes 2 and -3 becomes 0; wrap 7 becomes 1 and -1 becomes 0.
        texture->GetSettings().m_FilterMode = c.filter;
        texture->GetSettings().m_WrapMode = c.wrap;
        texture->CheckConsistency();
        EXPECT_EQ(texture->GetFilterMode(), c.wantFilter);
        EXPECT_EQ(texture->GetWrapMode(), c.wantWrap);
    }
}

TEST_F(TextureBaseTest, IdMapKeepsTheFirstEntryAndForgetsErasedOnes)
{
    Texture2D* first = MakeTexture(4, 4, kTexFormatRGBA32);
    Texture2D* second = MakeTexture(4, 4, kTexFormatRGBA32);
    const TextureID id = 0x7FFF0001u;
    EXPECT_EQ(Texture::FindTextureByID(id), nullptr);
    Texture::TextureIDMapInsert(id, first);
    Texture::TextureIDMapInsert(id, second);
    EXPECT_EQ(Texture::FindTextureByID(id), first);
    // One erase is enough although two inserts were made, because the second insert stored
    // nothing.
    Texture::TextureIDMapErase(id);
    EXPECT_EQ(Texture::FindTextureByID(id), nullptr);
}

TEST_F(TextureBaseTest, ReleaseDestroysOnlyWhenTheCountWasOne)
{
    Texture2D* texture = Make<Texture2D>();
    // Taken off the fixture's list because Release destroys the object below, and the fixture must
    // not destroy it again. The id is read beforehand since the pointer dangles afterwards.
    m_Objects.pop_back();
    const int id = texture->GetInstanceID();
    texture->Retain();
    texture->Release();
    EXPECT_EQ(Object::IDToPointer(id), nullptr);

    Texture2D* other = MakeTexture(4, 4, kTexFormatRGBA32);
    // The count goes from 0 to -1 here; it was not 1, so the object stays alive.
    other->Release();
    EXPECT_EQ(other->GetRefCount(), -1);
    EXPECT_EQ(Object::IDToPointer(other->GetInstanceID()), other);
}

TEST_F(TextureBaseTest, MasterTextureLimitOfTheSameValueReloadsNothing)
{
    MakeTexture(16, 16, kTexFormatRGBA32, kTextureInitMipMap)->Apply(false, false);
    Device().ClearCalls();
    Texture::SetMasterTextureLimit(0, true);
    EXPECT_EQ(Device().CountCalls("UploadTexture2D"), 0);
    // A 16 x 16 texture can lose one level, since 16 >> 1 is 8 and the upload accepts 8; the
    // changed limit therefore causes one new upload.
    Texture::SetMasterTextureLimit(1, true);
    EXPECT_EQ(Device().CountCalls("UploadTexture2D"), 1);
    Texture::SetMasterTextureLimit(0, false);
}

TEST_F(TextureBaseTest, ActiveColorSpaceIsLinearOnlyInALinearProject)
{
    Texture2D* texture = MakeTexture(4, 4, kTexFormatRGBA32);
    texture->SetStoredColorSpaceNoDirtyNoApply(1);
    {
        // The inner scope ends before the linear override begins, so the two overrides do not
        // overlap.
        ScopedActiveColorSpace gamma(kGammaColorSpace);
        EXPECT_EQ(texture->GetActiveTextureColorSpace(), 0);
    }
    ScopedActiveColorSpace linear(kLinearColorSpace);
    EXPECT_EQ(texture->GetActiveTextureColorSpace(), 1);
}

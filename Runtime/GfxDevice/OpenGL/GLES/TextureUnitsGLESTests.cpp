/*
 * Checks the texture unit code against a real GL context by asking GL what is bound, not by
 * trusting the device's records alone. The fixture's helpers select a unit and then query it, so
 * they change the active unit as they read. The tests cover sampler sharing, rebinding after a
 * state reset or a bind made behind the device's back, and the patch size of tessellation
 * programs.
 */
#include "Runtime/GfxDevice/OpenGL/GLES/TextureUnitsGLES.h"

#include "Runtime/GfxDevice/OpenGL/GLES/RenderTargetsGLESForTests.h"

namespace
{
class TextureUnitsGLESTest : public RenderTargetsGLESTest
{
protected:
    GLint Query(GLenum name)
    {
        // Starts at -1 so that a failed query cannot pass for 0, which means nothing is bound.
        GLint value = -1;
        m_GL->glGetIntegerv(name, &value);
        return value;
    }
    GLint SamplerOn(int unit)
    {
        // Binding queries answer for the active unit, so the unit has to be selected first.
        m_GL->SetActiveTextureUnit(unit);
        return Query(GL_SAMPLER_BINDING);
    }
    GLint SamplerParameter(GLint sampler, GLenum name)
    {
        GLint value = -1;
        GLEntry<void (*)(GLuint, GLenum, GLint*)>("glGetSamplerParameteriv")(GLuint(sampler), name, &value);
        return value;
    }
    GLint TextureOn(int unit)
    {
        m_GL->SetActiveTextureUnit(unit);
        return Query(GL_TEXTURE_BINDING_2D);
    }
};
} // namespace

TEST_F(TextureUnitsGLESTest, EachSamplerKindBindsItsOwnSamplerMadeOnce)
{
    ASSERT_TRUE(MakeCoreDevice());
    const GLuint texture = TextureName(MakeTexture(GL_RGBA8, 4, 4));
    const struct
    {
        int kind;
        GLint filter, wrap;
    } cases[] = {
        {kSamplerPointClamp, GL_NEAREST, GL_CLAMP_TO_EDGE},
        {kSamplerBilinearClamp, GL_LINEAR, GL_CLAMP_TO_EDGE},
        {kSamplerPointRepeat, GL_NEAREST, GL_REPEAT},
        {kSamplerBilinearRepeat, GL_LINEAR, GL_REPEAT},
    };
    for (const auto& c : cases)
    {
        // Kinds 0 to 3 land on units 5 to 8, which leaves unit 20 free for the sharing check.
        const int unit = 5 + c.kind;
        m_Device->SetTexture(texture, kTexDim2D, unit, c.kind);
        const GLint sampler = SamplerOn(unit);
        ASSERT_NE(sampler, 0) << c.kind;
        EXPECT_EQ(GLuint(sampler), m_Device->GetTextureUnits().samplers[c.kind]);
        EXPECT_EQ(TextureOn(unit), GLint(texture)) << c.kind;
        EXPECT_EQ(SamplerParameter(sampler, GL_TEXTURE_MIN_FILTER), c.filter) << c.kind;
        EXPECT_EQ(SamplerParameter(sampler, GL_TEXTURE_MAG_FILTER), c.filter) << c.kind;
        EXPECT_EQ(SamplerParameter(sampler, GL_TEXTURE_WRAP_T), c.wrap) << c.kind;

        // The same kind on another unit shares the object.
        m_Device->SetTexture(texture, kTexDim2D, 20, c.kind);
        EXPECT_EQ(SamplerOn(20), sampler) << c.kind;
    }
    // The highest unit touched is 20, so the mark is 20 + 1.
    EXPECT_EQ(m_Device->GetTextureUnits().unitsInUse, 21);
    m_Device->SetTexture(texture, kTexDim2D, 20, kSamplerNone);
    EXPECT_EQ(SamplerOn(20), 0) << "no kind: the texture's own state";
}

TEST_F(TextureUnitsGLESTest, BindingsHoldAfterResetsAndOtherBinders)
{
    ASSERT_TRUE(MakeCoreDevice());
    const TextureID first = MakeTexture(GL_RGBA8, 4, 4), second = MakeTexture(GL_RGBA8, 4, 4);
    m_Device->SetTexture(TextureName(first), kTexDim2D, 0, kSamplerBilinearClamp);
    const GLint sampler = SamplerOn(0);

    // The state reset unbinds samplers: the same kind afterwards binds again.
    m_Device->InvalidateState();
    EXPECT_EQ(SamplerOn(0), 0);
    EXPECT_EQ(m_Device->GetTextureUnits().unitsInUse, 0);
    m_Device->SetTexture(TextureName(first), kTexDim2D, 0, kSamplerBilinearClamp);
    // Getting the same name back shows that the reset kept the sampler object and did not make
    // another.
    EXPECT_EQ(SamplerOn(0), sampler);

    // Uploads bind through the function table alone; the device's own
    // binding of the first texture still reaches GL.
    m_GL->SetActiveTextureUnit(0);
    // From here the device's record names the first texture while GL holds the second, so skipping
    // the bind on the strength of the record would fail the check below.
    m_GL->BindTexture(TextureName(second), kTexDim2D);
    const GfxTextureBinding binding = {0, 0, first};
    m_Device->SetTextures(kGfxStageFragment, 1, &binding);
    EXPECT_EQ(TextureOn(0), GLint(TextureName(first)));
}

TEST_F(TextureUnitsGLESTest, ATessellationProgramSetsItsPatchSize)
{
    ASSERT_TRUE(MakeCoreDevice());
    if (!GetGraphicsCaps().gl.hasTessellation)
        GTEST_SKIP() << "no tessellation on this driver";
    m_Device->SetProgram(0, true, 3);
    EXPECT_EQ(Query(GL_PATCH_VERTICES), 3);
    // Passes 4, unlike the 3 already set, so that a wrongly applied patch size would show.
    m_Device->SetProgram(0, false, 4);
    EXPECT_EQ(Query(GL_PATCH_VERTICES), 3) << "only a tessellation program sets it";
}

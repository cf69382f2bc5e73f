#include "Runtime/GfxDevice/OpenGL/ContextGLForTests.h"
#include "Runtime/GfxDevice/OpenGL/GLES/EnumMapGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GLEntryPointsGLES.h"

#include <cstring>
#include <set>
#include <string>

namespace
{
// A driver that exports exactly the names in gExported; each resolves to
// the address of its own name in the set, so a test can tell which won.
std::set<std::string> gExported;
void* FakeResolve(const char* name)
{
    auto found = gExported.find(name);
    return found == gExported.end() ? nullptr : const_cast<std::string*>(&*found);
}
std::string ResolvedName(const void* entry)
{
    return entry ? *static_cast<const std::string*>(entry) : std::string("(null)");
}
} // namespace

TEST(GLEntryPointsGLES, ExtensionVariantsFillOnlyMissingCoreNames)
{
    struct Case
    {
        std::set<std::string> exported;
        std::string patch, multisample;
    } cases[] = {
        {{"glPatchParameteri", "glPatchParameteriOES", "glRenderbufferStorageMultisample"},
         "glPatchParameteri", "glRenderbufferStorageMultisample"},
        {{"glPatchParameteriOES", "glPatchParameteriEXT", "glRenderbufferStorageMultisample",
          "glRenderbufferStorageMultisampleEXT"},
         "glPatchParameteriOES", "glRenderbufferStorageMultisampleEXT"},
        {{"glPatchParameteriEXT", "glRenderbufferStorageMultisampleIMG", "glRenderbufferStorageMultisampleNV"},
         "glPatchParameteriEXT", "glRenderbufferStorageMultisampleIMG"},
        {{}, "(null)", "(null)"},
    };
    for (const Case& c : cases)
    {
        gExported = c.exported;
        GLFunctionsGLES functions;
        LoadGLEntryPoints(functions, kGfxLevelES31AEP, &FakeResolve);
        EXPECT_EQ(ResolvedName(reinterpret_cast<void*>(functions.glPatchParameteri)), c.patch);
        EXPECT_EQ(ResolvedName(reinterpret_cast<void*>(functions.glRenderbufferStorageMultisample)), c.multisample);
        EXPECT_EQ(functions.glDrawArrays, nullptr) << "an entry the driver lacks stays null";
    }
    gExported.clear();
}

TEST(EnumMapGLES, TablesFollowTheCapsAndTheLevel)
{
    GraphicsCaps caps;
    caps.has3DTextures = false;
    EnumMapGLES map;
    BuildEnumMapGLES(map, caps, kGfxLevelES2);
    EXPECT_EQ(GetTextureTargetGLES(map, kTexDim3D), kGLNoEquivalent);
    EXPECT_EQ(GetTextureTargetGLES(map, kTexDim2D), uint32_t(GL_TEXTURE_2D));
    EXPECT_EQ(GetTextureTargetGLES(map, 99), kGLNoEquivalent);

    caps.has3DTextures = true;
    BuildEnumMapGLES(map, caps, kGfxLevelCore45);
    EXPECT_EQ(GetTextureTargetGLES(map, kTexDim3D), uint32_t(GL_TEXTURE_3D)) << "rebuilt per activation";
    EXPECT_EQ(map.textureFormat[6], 0) << "a format with no row";
    EXPECT_EQ(kCompareFunctionGLES[0], uint32_t(GL_ALWAYS));
}

TEST(EnumMapGLES, SRGBCompanionsPairLinearRows)
{
    const struct
    {
        int row, srgb;
    } cases[] = {{0, 0}, {1, 2}, {2, 2}, {11, 11}, {33, 34}, {34, 34}, {72, 72}, {73, 73}};
    for (const auto& c : cases)
        EXPECT_EQ(GetSRGBFormatGLES(c.row), c.srgb) << "row " << c.row;
}

TEST(GLEntryPointsGLES, FramebufferStatusesHaveNames)
{
    EXPECT_STREQ(GetFramebufferStatusNameGL(GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT), "INCOMPLETE_ATTACHMENT");
    EXPECT_NE(GetFramebufferStatusNameGL(0x1234), nullptr) << "an unknown status still prints";
}

using GLFunctionsGLESTest = ContextGLTest;

TEST_F(GLFunctionsGLESTest, ResetStateReachesTheDriverAndCacheTracksIt)
{
    SKIP_WITHOUT_GL();
    ASSERT_EQ(CreateMasterGraphicsContext(kGfxLevelCore45), kGfxLevelCore45);
    GLFunctionsGLES functions;
    functions.Activate(GLContextDefaultsGLES(), kGfxLevelCore45);
    EXPECT_FALSE(functions.IsCacheValid());
    functions.ResetStateCache(GLContextDefaultsGLES());
    ASSERT_TRUE(functions.IsCacheValid());

    EXPECT_FALSE(functions.IsEnabled(kGLCapDepthTest));
    EXPECT_EQ(functions.glIsEnabled(GL_DEPTH_TEST), GL_FALSE);
    functions.Enable(kGLCapDepthTest);
    EXPECT_TRUE(functions.IsEnabled(kGLCapDepthTest));
    EXPECT_EQ(functions.glIsEnabled(GL_DEPTH_TEST), GL_TRUE);

    GLuint texture = 0;
    functions.glGenTextures(1, &texture);
    functions.SetActiveTextureUnit(0);
    functions.BindTexture(texture, kTexDim2D);
    EXPECT_EQ(functions.GetInteger(GL_TEXTURE_BINDING_2D), GLint(texture));
    functions.glDeleteTextures(1, &texture);
}

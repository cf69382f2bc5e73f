/*
 * Checks the GL function table in two ways. The entry point tests need no context: a fake resolver
 * hands out addresses of strings, and the loaded pointers are read back as names. The fixture
 * tests create a real context, activate a table on it and compare what the table reports with what
 * the driver answers. Some of them swap single table entries for functions that count calls or
 * return a chosen extension string. Those functions work through globals, so the driver's pointer
 * must be saved before the swap and is put back at the end.
 */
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
// The returned pointer is the address of a set node's string, which stays put until gExported is
// assigned or cleared. The const_cast only fits the resolver's signature; nothing writes through
// it.
void* FakeResolve(const char* name)
{
    auto found = gExported.find(name);
    return found == gExported.end() ? nullptr : const_cast<std::string*>(&*found);
}
// Works only for pointers that came from FakeResolve, since it reads the address as a std::string.
// Null becomes "(null)", so a missing entry can be compared like any other name.
std::string ResolvedName(const void* entry)
{
    return entry ? *static_cast<const std::string*>(entry) : std::string("(null)");
}
} // namespace

// The cases fix the order of preference. A core name beats its variants, and OES beats EXT for
// glPatchParameteri. For glRenderbufferStorageMultisample the plain name wins when it is the only
// one exported, but EXT wins over it when both are there, and IMG wins over NV.
TEST(GLEntryPointsGLES, ExtensionVariantsFillOnlyMissingCoreNames)
{
    struct Case
    {
        std::set<std::string> exported;
        std::string patch, multisample;
    } cases[] = {
        {{"glPatchParameteri", "glPatchParameteriOES", "glRenderbufferStorageMultisample"},
         "glPatchParameteri",
         "glRenderbufferStorageMultisample"},
        {{"glPatchParameteriOES", "glPatchParameteriEXT", "glRenderbufferStorageMultisample",
          "glRenderbufferStorageMultisampleEXT"},
         "glPatchParameteriOES",
         "glRenderbufferStorageMultisampleEXT"},
        {{"glPatchParameteriEXT", "glRenderbufferStorageMultisampleIMG", "glRenderbufferStorageMultisampleNV"},
         "glPatchParameteriEXT",
         "glRenderbufferStorageMultisampleIMG"},
        {{}, "(null)", "(null)"},
    };
    for (const Case& c : cases)
    {
        // Assigned before loading, because a new assignment frees the strings that earlier entries
        // point to.
        gExported = c.exported;
        // A new table for each case, so an entry filled by the previous case cannot hide one that
        // stays missing now.
        GLFunctionsGLES functions;
        LoadGLEntryPoints(functions, kGfxLevelES31AEP, &FakeResolve);
        EXPECT_EQ(ResolvedName(reinterpret_cast<void*>(functions.glPatchParameteri)), c.patch);
        EXPECT_EQ(ResolvedName(reinterpret_cast<void*>(functions.glRenderbufferStorageMultisample)), c.multisample);
        EXPECT_EQ(functions.glDrawArrays, nullptr) << "an entry the driver lacks stays null";
    }
    gExported.clear();
}

TEST(GLEntryPointsGLES, FramebufferStatusesHaveNames)
{
    // The name comes back without its GL_FRAMEBUFFER_ prefix.
    EXPECT_STREQ(GetFramebufferStatusNameGL(GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT), "INCOMPLETE_ATTACHMENT");
    EXPECT_NE(GetFramebufferStatusNameGL(0x1234), nullptr) << "an unknown status still prints";
}

using GLFunctionsGLESTest = ContextGLTest;

// Reads each state twice, once through the wrapper and once from the driver, so a cache that
// changed without the GL call, or the reverse, would show.
TEST_F(GLFunctionsGLESTest, ResetStateReachesTheDriverAndCacheTracksIt)
{
    SKIP_WITHOUT_GL();
    ASSERT_EQ(CreateMasterGraphicsContext(kGfxLevelCore45), kGfxLevelCore45);
    GLFunctionsGLES functions;
    functions.Activate(GLContextDefaultsGLES(), kGfxLevelCore45);
    // Activation loads the table but leaves the cache invalid; only ResetStateCache makes it
    // valid.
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

namespace
{
// Counting wrappers over the table's entries, forwarding to the driver.
PFNGLBINDTEXTUREPROC gDriverBindTexture;
PFNGLENABLEPROC gDriverEnable;
int gBindTextureCalls;
int gEnableCalls;
// The signature and APIENTRY must match the driver's entry, since this function's address is
// stored in the table in its place.
void APIENTRY CountingBindTexture(GLenum target, GLuint name)
{
    ++gBindTextureCalls;
    gDriverBindTexture(target, name);
}
void APIENTRY CountingEnable(GLenum capability)
{
    ++gEnableCalls;
    gDriverEnable(capability);
}

// An extension string of our own on OpenGL ES 2.0.
PFNGLGETSTRINGPROC gDriverGetString;
const char* gExtensionString;
// Only GL_EXTENSIONS is answered from gExtensionString; other names still go to the driver, so
// version queries keep working.
const GLubyte* APIENTRY FakeExtensionString(GLenum name)
{
    return name == GL_EXTENSIONS ? reinterpret_cast<const GLubyte*>(gExtensionString) : gDriverGetString(name);
}
} // namespace

// Runs the same pair of equal calls with the cache invalid and then valid, and counts how many get
// through to the driver.
TEST_F(GLFunctionsGLESTest, EqualBindsReachTheDriverOnceOnlyWhileTheCacheIsValid)
{
    SKIP_WITHOUT_GL();
    ASSERT_EQ(CreateMasterGraphicsContext(kGfxLevelCore45), kGfxLevelCore45);
    GLFunctionsGLES functions;
    functions.Activate(GLContextDefaultsGLES(), kGfxLevelCore45);
    GLuint texture = 0;
    functions.glGenTextures(1, &texture);
    // Saved before the table is changed. Taken afterwards, the pointers would be the counting
    // functions themselves, and each would call itself without end.
    gDriverBindTexture = functions.glBindTexture;
    gDriverEnable = functions.glEnable;
    functions.glBindTexture = &CountingBindTexture;
    functions.glEnable = &CountingEnable;

    // Expected driver calls for two equal passes. With no reset the cache is invalid and both
    // passes go through, giving 2 and 2. After the reset the first pass changes state and the
    // second is dropped, giving 1 and 1.
    struct Step
    {
        bool reset;
        int binds, enables;
    } steps[] = {{false, 2, 2}, {true, 1, 1}};
    for (const Step& step : steps)
    {
        if (step.reset)
            functions.ResetStateCache(GLContextDefaultsGLES());
        // Zeroed after the reset, so that binds and enables made by ResetStateCache itself are not
        // counted.
        gBindTextureCalls = gEnableCalls = 0;
        for (int i = 0; i < 2; ++i)
        {
            functions.SetActiveTextureUnit(0);
            functions.BindTexture(texture, kTexDim2D);
            functions.Enable(kGLCapDepthTest);
        }
        EXPECT_EQ(gBindTextureCalls, step.binds) << "cache valid: " << step.reset;
        EXPECT_EQ(gEnableCalls, step.enables) << "cache valid: " << step.reset;
    }
    // A different dimension of the same name is a different binding.
    gBindTextureCalls = 0;
    functions.BindTexture(0, kTexDimCube);
    EXPECT_EQ(gBindTextureCalls, 1);
    // The driver's own entries go back before the texture is deleted and the test ends.
    functions.glBindTexture = gDriverBindTexture;
    functions.glEnable = gDriverEnable;
    functions.glDeleteTextures(1, &texture);
}

// Sets state through raw entries, which the cache does not see, and then expects the reset to
// write its defaults anyway. A reset that compared with remembered values and skipped equal ones
// would fail here.
TEST_F(GLFunctionsGLESTest, ResetPutsTheEngineDefaultsIntoTheContext)
{
    SKIP_WITHOUT_GL();
    ASSERT_EQ(CreateMasterGraphicsContext(kGfxLevelCore45), kGfxLevelCore45);
    GLFunctionsGLES functions;
    functions.Activate(GLContextDefaultsGLES(), kGfxLevelCore45);
    GLuint texture = 0;
    functions.glGenTextures(1, &texture);

    // State the engine's defaults differ from, set behind the cache's back.
    functions.glEnable(GL_DEPTH_TEST);
    functions.glEnable(GL_BLEND);
    functions.glEnable(GL_SCISSOR_TEST);
    functions.glDisable(GL_DITHER);
    functions.glDisable(GL_CULL_FACE);
    functions.glCullFace(GL_FRONT);
    functions.glFrontFace(GL_CCW);
    functions.glDepthFunc(GL_LESS);
    functions.glDepthMask(GL_TRUE);
    functions.glStencilMask(0x0F);
    functions.glActiveTexture(GL_TEXTURE3);
    functions.glBindTexture(GL_TEXTURE_2D, texture);
    functions.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    functions.glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
    functions.glPixelStorei(GL_UNPACK_ROW_LENGTH, 16);

    functions.ResetStateCache(GLContextDefaultsGLES());

    // Read back from the driver. For example, the stencil write mask was set to 0x0F above and
    // must return as 255, and the unpack alignment must go from 8 to 1.
    const struct
    {
        GLenum name;
        GLint expected;
    } values[] = {
        {GL_DEPTH_FUNC, GL_NEVER},
        {GL_DEPTH_WRITEMASK, GL_FALSE},
        {GL_CULL_FACE_MODE, GL_BACK},
        {GL_FRONT_FACE, GL_CW},
        {GL_STENCIL_WRITEMASK, 255},
        {GL_STENCIL_FUNC, GL_ALWAYS},
        {GL_STENCIL_BACK_FUNC, GL_ALWAYS},
        {GL_STENCIL_VALUE_MASK, 255},
        {GL_STENCIL_FAIL, GL_KEEP},
        {GL_BLEND_SRC_RGB, GL_ONE},
        {GL_BLEND_DST_ALPHA, GL_ZERO},
        {GL_BLEND_EQUATION_RGB, GL_FUNC_ADD},
        {GL_ACTIVE_TEXTURE, GL_TEXTURE0},
        {GL_CURRENT_PROGRAM, 0},
        {GL_PACK_ALIGNMENT, 1},
        {GL_UNPACK_ALIGNMENT, 1},
        {GL_UNPACK_ROW_LENGTH, 0},
        {GL_DRAW_FRAMEBUFFER_BINDING, 0},
        {GL_READ_FRAMEBUFFER_BINDING, 0},
        {GL_ARRAY_BUFFER_BINDING, 0},
        {GL_POLYGON_MODE, GL_FILL},
    };
    for (const auto& value : values)
        EXPECT_EQ(functions.GetInteger(value.name), value.expected) << std::hex << "0x" << value.name;

    const struct
    {
        GLenum capability;
        GLboolean enabled;
    } capabilities[] = {
        {GL_DEPTH_TEST, GL_FALSE},
        {GL_BLEND, GL_FALSE},
        {GL_STENCIL_TEST, GL_FALSE},
        {GL_SCISSOR_TEST, GL_FALSE},
        {GL_POLYGON_OFFSET_FILL, GL_FALSE},
        {GL_POLYGON_OFFSET_LINE, GL_FALSE},
        {GL_FRAMEBUFFER_SRGB, GL_FALSE},
        {GL_DITHER, GL_TRUE},
        {GL_CULL_FACE, GL_TRUE},
        {GL_MULTISAMPLE, GL_TRUE},
        {GL_TEXTURE_CUBE_MAP_SEAMLESS, GL_TRUE},
    };
    for (const auto& capability : capabilities)
        EXPECT_EQ(functions.glIsEnabled(capability.capability), capability.enabled)
            << std::hex << "0x" << capability.capability;

    // Every unit was cleared, not only the one left active.
    functions.glActiveTexture(GL_TEXTURE3);
    // The texture was bound on unit 3 above, while the reset leaves unit 0 active, so this reads a
    // unit other than the current one.
    EXPECT_EQ(functions.GetInteger(GL_TEXTURE_BINDING_2D), 0);
    functions.glActiveTexture(GL_TEXTURE0);
    functions.glDeleteTextures(1, &texture);
}

// Activates once normally, to prove that the driver does have the extension, and once with the
// argument. Without the first half the second could pass on a driver that lacks it.
TEST_F(GLFunctionsGLESTest, NoExtensionsAnswersEveryQueryNoAndKeepsGatedCapsOff)
{
    SKIP_WITHOUT_GL();
    ASSERT_EQ(CreateMasterGraphicsContext(kGfxLevelES3), kGfxLevelES3);
    {
        GLFunctionsGLES functions;
        functions.Activate(GLContextDefaultsGLES(), kGfxLevelES3);
        ASSERT_TRUE(functions.HasExtension("GL_EXT_texture_format_BGRA8888"));
        EXPECT_FALSE(functions.HasExtension("GL_EXT_texture_format_BGRA")) << "names compare whole";
        EXPECT_FALSE(GetGraphicsCaps().gl.extensions.empty());
    }
    // Set before the second table is activated, and a new table is used so that no extension list
    // is carried over from the first.
    SetArguments({"-no-extensions"});
    GLFunctionsGLES functions;
    functions.Activate(GLContextDefaultsGLES(), kGfxLevelES3);
    for (const char* name : {"GL_EXT_texture_format_BGRA8888", "GL_KHR_debug", "GL_OES_texture_3D"})
        EXPECT_FALSE(functions.HasExtension(name)) << name;
    const GraphicsCapsGL& gl = GetGraphicsCaps().gl;
    EXPECT_FALSE(gl.hasSRGBDXT);
    EXPECT_FALSE(gl.hasIndirectParameters);
    EXPECT_FALSE(gl.hasSRGBWriteControl) << "an ES level has it only by extension";
    EXPECT_TRUE(gl.extensions.empty());
    // What the version gives stays.
    EXPECT_TRUE(gl.hasTextureStorage);
}

// OpenGL ES 2.0 gives its extensions as one string separated by spaces, so a plain substring
// search would accept a prefix of a longer name.
TEST_F(GLFunctionsGLESTest, OpenGLES2FindsAnExtensionOnlyAsAWholeWord)
{
    SKIP_WITHOUT_GL();
    ASSERT_EQ(CreateMasterGraphicsContext(kGfxLevelES2), kGfxLevelES2);
    GLFunctionsGLES functions;
    functions.Activate(GLContextDefaultsGLES(), kGfxLevelES2);
    gDriverGetString = functions.glGetString;
    functions.glGetString = &FakeExtensionString;
    // The second case matters most: the first hit for GL_OES_texture_3D lies inside
    // GL_OES_texture_3D_extra, and the search must go on to the whole word after it. The others
    // cover a match at the start, a trailing space, a bare prefix and an empty list.
    const struct
    {
        const char* extensions;
        const char* name;
        bool found;
    } cases[] = {
        {"GL_OES_texture_3D_extra GL_EXT_debug_label", "GL_OES_texture_3D", false},
        {"GL_OES_texture_3D_extra GL_OES_texture_3D", "GL_OES_texture_3D", true},
        {"GL_OES_texture_3D GL_EXT_debug_label", "GL_OES_texture_3D", true},
        {"GL_EXT_debug_label ", "GL_EXT_debug_label", true},
        {"GL_EXT_debug_label", "GL_EXT_debug", false},
        {"", "GL_EXT_debug_label", false},
    };
    for (const auto& c : cases)
    {
        // Changed between queries on the same table, so the test also depends on HasExtension
        // reading the string anew each time.
        gExtensionString = c.extensions;
        EXPECT_EQ(functions.HasExtension(c.name), c.found) << '"' << c.extensions << "\" / " << c.name;
    }
    gExtensionString = "GL_A GL_B";
    EXPECT_EQ(functions.GetExtensionList(), "GL_A GL_B") << "the whole string on OpenGL ES 2.0";
    functions.glGetString = gDriverGetString;
}

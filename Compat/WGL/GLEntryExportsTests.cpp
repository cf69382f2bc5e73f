/*
 * Runs IsGLEntryExported over a table of entry names, each with an API and a set of extensions,
 * and compares the answer with the one expected. No GL context or display is made: the three
 * arguments are the whole input.
 */
#include "Compat/WGL/GLEntryExports.h"

#include <gtest/gtest.h>

TEST(GLEntryExports, NamesFollowTheContextsAPIAndExtensions)
{
    // Rows for one name differ in the API or the extension set, so a failure points at the rule
    // that broke. For example glDebugMessageCallbackKHR with GL_KHR_debug is exported on OpenGL ES
    // but not on desktop, where that extension's functions have no suffix.
    const struct
    {
        const char* name;
        bool es;
        std::set<std::string> extensions;
        bool exported;
    } cases[] = {
        {"glDrawArrays", false, {}, true},
        {"glDrawArrays", true, {}, true},
        // Desktop core names an OpenGL ES context lacks.
        {"glPolygonMode", true, {}, false},
        {"glPolygonMode", false, {}, true},
        {"glCreateTextures", true, {}, false},
        {"glCreateProgram", true, {}, true},
        {"glTextureStorage2D", true, {}, false},
        {"glTexStorage2D", true, {}, true},
        {"glMapBuffer", true, {}, false},
        {"glMapBufferRange", true, {}, true},
        {"glBlendBarrier", false, {}, false},
        {"glBlendBarrier", true, {}, true},
        // Extension entries need their extension.
        {"glPatchParameteriOES", false, {}, false},
        {"glPatchParameteriOES", true, {"GL_OES_tessellation_shader"}, true},
        {"glPatchParameteriEXT", true, {"GL_OES_tessellation_shader"}, false},
        {"glDebugMessageCallbackARB", false, {"GL_ARB_debug_output"}, true},
        {"glDebugMessageCallbackARB", false, {"GL_KHR_debug"}, false},
        {"glDebugMessageCallbackKHR", true, {"GL_KHR_debug"}, true},
        {"glDebugMessageCallbackKHR", false, {"GL_KHR_debug"}, false},
        {"glRenderbufferStorageMultisampleEXT", true, {"GL_EXT_framebuffer_multisample"}, true},
        {"glRenderbufferStorageMultisampleEXT", true, {"GL_EXT_multisampled_render_to_texture"}, true},
        {"glRenderbufferStorageMultisampleEXT", true, {"GL_EXT_texture_storage"}, false},
        {"glTextureStorage2DEXT", false, {}, false},
        {"glTextureStorage2DEXT", false, {"GL_EXT_direct_state_access"}, true},
        {"glNamedBufferStorageEXT", false, {"GL_EXT_direct_state_access"}, true},
        {"glTexStorage2DEXT", true, {"GL_EXT_texture_storage"}, true},
        // Otherwise an extension of the vendor will do.
        {"glFooBarNV", false, {"GL_NV_foo"}, true},
        {"glFooBarNV", false, {"GL_EXT_foo", "GL_NVX_foo"}, false},
        {"wglSwapIntervalEXT", false, {"GL_EXT_foo"}, false},
        {"", false, {}, false},
    };
    // EXPECT rather than ASSERT, so one wrong row does not hide those after it. The message gives
    // the name and the API; the extensions have to be looked up in the table.
    for (const auto& c : cases)
        EXPECT_EQ(IsGLEntryExported(c.name, c.es, c.extensions), c.exported)
            << c.name << (c.es ? " on OpenGL ES" : " on desktop");
    // A null name has to give false without being read as a string; the table's last row covers
    // the empty name.
    EXPECT_FALSE(IsGLEntryExported(nullptr, false, {}));
}

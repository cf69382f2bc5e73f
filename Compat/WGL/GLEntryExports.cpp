/*
 * Decides whether a GL entry point name counts as exported, given the API flavour and the
 * extensions present. Names without a vendor suffix are treated as core names and accepted unless
 * a list rules them out for desktop or ES. Suffixed names are looked up in a table of name
 * prefixes, where the first matching row decides by its extensions. Suffixed names that no row
 * matches need just one extension from the same vendor.
 */
#include "Compat/WGL/GLEntryExports.h"

#include <cstring>

namespace
{
const char* const kVendors[] = {"ARB", "EXT",   "OES",  "KHR",   "NV",   "IMG",
                                "AMD", "APPLE", "QCOM", "INTEL", "MESA", "ANGLE"};

// The vendor suffix of an extension entry's name, or null for a core name.
const char* VendorSuffix(const char* name)
{
    const size_t length = std::strlen(name);
    for (const char* suffix : kVendors)
    {
        // At least one character must stand between "gl" and the suffix, hence n + 2: "glARB" has
        // length 5, not above 3 + 2, and counts as a core name. For "glTexStorage2DEXT" the
        // compare starts at 17 - 3 = 14 and finds "EXT".
        const size_t n = std::strlen(suffix);
        if (length > n + 2 && std::strcmp(name + length - n, suffix) == 0)
            return suffix;
    }
    return nullptr;
}

// A name shorter than the prefix does not match, because strncmp meets its terminator first.
bool StartsWith(const char* name, const char* prefix)
{
    return std::strncmp(name, prefix, std::strlen(prefix)) == 0;
}

// Extension entries by the start of their name and their suffix, with the
// extensions that bring them (any one will do).
struct VendorEntries
{
    // Compared as a prefix so that one row covers a family: "glTexStorage" takes in the 1D, 2D and
    // 3D forms.
    const char* prefix;
    const char* suffix;
    // A row with one extension leaves the second slot null, which the lookup skips.
    const char* extensions[2];
    // True refuses the suffixed name on desktop, even when the extension is present.
    bool esOnly;
};
// The first row whose prefix and suffix both fit decides, so a longer prefix has to stand before a
// shorter one that also covers it. "glTexturePageCommitment" EXT accepts either of two extensions;
// behind "glTexture" EXT it would not be reached, and GL_EXT_sparse_texture alone would no longer
// be enough.
const VendorEntries kVendorEntries[] = {
    {"glPatchParameter", "OES", {"GL_OES_tessellation_shader", nullptr}, false},
    {"glPatchParameter", "EXT", {"GL_EXT_tessellation_shader", nullptr}, false},
    // KHR_debug names carry the suffix only on OpenGL ES.
    {"glDebugMessage", "KHR", {"GL_KHR_debug", nullptr}, true},
    {"glObjectLabel", "KHR", {"GL_KHR_debug", nullptr}, true},
    {"glGetObjectLabel", "KHR", {"GL_KHR_debug", nullptr}, true},
    {"glPushDebugGroup", "KHR", {"GL_KHR_debug", nullptr}, true},
    {"glPopDebugGroup", "KHR", {"GL_KHR_debug", nullptr}, true},
    {"glBlendBarrier", "KHR", {"GL_KHR_blend_equation_advanced", nullptr}, false},
    {"glDebugMessage", "ARB", {"GL_ARB_debug_output", nullptr}, false},
    {"glLabelObject", "EXT", {"GL_EXT_debug_label", nullptr}, false},
    {"glGetObjectLabel", "EXT", {"GL_EXT_debug_label", nullptr}, false},
    {"glPushGroupMarker", "EXT", {"GL_EXT_debug_marker", nullptr}, false},
    {"glPopGroupMarker", "EXT", {"GL_EXT_debug_marker", nullptr}, false},
    {"glInsertEventMarker", "EXT", {"GL_EXT_debug_marker", nullptr}, false},
    {"glRenderbufferStorageMultisample",
     "EXT",
     {"GL_EXT_multisampled_render_to_texture", "GL_EXT_framebuffer_multisample"},
     false},
    {"glFramebufferTexture2DMultisample", "EXT", {"GL_EXT_multisampled_render_to_texture", nullptr}, false},
    {"glBindVertexArray", "OES", {"GL_OES_vertex_array_object", nullptr}, false},
    {"glGenVertexArrays", "OES", {"GL_OES_vertex_array_object", nullptr}, false},
    {"glDeleteVertexArrays", "OES", {"GL_OES_vertex_array_object", nullptr}, false},
    {"glIsVertexArray", "OES", {"GL_OES_vertex_array_object", nullptr}, false},
    {"glMapBuffer", "OES", {"GL_OES_mapbuffer", nullptr}, false},
    {"glUnmapBuffer", "OES", {"GL_OES_mapbuffer", nullptr}, false},
    {"glMapBufferRange", "EXT", {"GL_EXT_map_buffer_range", nullptr}, false},
    {"glFlushMappedBufferRange", "EXT", {"GL_EXT_map_buffer_range", nullptr}, false},
    {"glUnmapBuffer", "EXT", {"GL_EXT_map_buffer_range", nullptr}, false},
    {"glTexStorage", "EXT", {"GL_EXT_texture_storage", nullptr}, false},
    {"glTexImage3D", "OES", {"GL_OES_texture_3D", nullptr}, false},
    {"glTexSubImage3D", "OES", {"GL_OES_texture_3D", nullptr}, false},
    {"glDrawElements", "OES", {"GL_OES_draw_elements_base_vertex", nullptr}, false},
    {"glDrawElements", "EXT", {"GL_EXT_draw_elements_base_vertex", nullptr}, false},
    {"glDrawBuffers", "EXT", {"GL_EXT_draw_buffers", nullptr}, false},
    {"glBufferStorage", "EXT", {"GL_EXT_buffer_storage", nullptr}, false},
    {"glTexPageCommitment", "ARB", {"GL_ARB_sparse_texture", nullptr}, false},
    {"glTexPageCommitment", "EXT", {"GL_EXT_sparse_texture", nullptr}, false},
    {"glTexturePageCommitment", "ARB", {"GL_ARB_sparse_texture", nullptr}, false},
    {"glTexturePageCommitment", "EXT", {"GL_EXT_sparse_texture", "GL_EXT_direct_state_access"}, false},
    {"glProgramBinary", "OES", {"GL_OES_get_program_binary", nullptr}, false},
    {"glGetProgramBinary", "OES", {"GL_OES_get_program_binary", nullptr}, false},
    {"glDiscardFramebuffer", "EXT", {"GL_EXT_discard_framebuffer", nullptr}, false},
    {"glQueryCounter", "EXT", {"GL_EXT_disjoint_timer_query", nullptr}, false},
    {"glGetQueryObjectui64v", "EXT", {"GL_EXT_disjoint_timer_query", nullptr}, false},
    {"glGenQueries", "EXT", {"GL_EXT_occlusion_query_boolean", "GL_EXT_disjoint_timer_query"}, false},
    {"glDeleteQueries", "EXT", {"GL_EXT_occlusion_query_boolean", "GL_EXT_disjoint_timer_query"}, false},
    {"glBeginQuery", "EXT", {"GL_EXT_occlusion_query_boolean", "GL_EXT_disjoint_timer_query"}, false},
    {"glEndQuery", "EXT", {"GL_EXT_occlusion_query_boolean", "GL_EXT_disjoint_timer_query"}, false},
    {"glGetQueryObjectuiv", "EXT", {"GL_EXT_occlusion_query_boolean", "GL_EXT_disjoint_timer_query"}, false},
    // The EXT direct-state-access forms.
    {"glTexture", "EXT", {"GL_EXT_direct_state_access", nullptr}, false},
    {"glCompressedTexture", "EXT", {"GL_EXT_direct_state_access", nullptr}, false},
    {"glCopyTexture", "EXT", {"GL_EXT_direct_state_access", nullptr}, false},
    {"glGenerateTextureMipmap", "EXT", {"GL_EXT_direct_state_access", nullptr}, false},
    {"glGetTexture", "EXT", {"GL_EXT_direct_state_access", nullptr}, false},
    {"glGetCompressedTextureImage", "EXT", {"GL_EXT_direct_state_access", nullptr}, false},
    {"glNamed", "EXT", {"GL_EXT_direct_state_access", nullptr}, false},
    {"glCheckNamed", "EXT", {"GL_EXT_direct_state_access", nullptr}, false},
    {"glGetNamed", "EXT", {"GL_EXT_direct_state_access", nullptr}, false},
    {"glMapNamed", "EXT", {"GL_EXT_direct_state_access", nullptr}, false},
    {"glUnmapNamed", "EXT", {"GL_EXT_direct_state_access", nullptr}, false},
    {"glFlushMappedNamed", "EXT", {"GL_EXT_direct_state_access", nullptr}, false},
};

// Core names of desktop OpenGL that OpenGL ES 3.2 lacks: the 4.5 direct
// state access set and the desktop-only calls.
const char* const kDesktopOnlyPrefixes[] = {
    "glCreateTextures",
    "glCreateBuffers",
    "glCreateFramebuffers",
    "glCreateRenderbuffers",
    "glCreateVertexArrays",
    "glCreateProgramPipelines",
    "glCreateQueries",
    "glCreateSamplers",
    "glCreateTransformFeedbacks",
    "glBindTextureUnit",
    "glTextureStorage",
    "glTextureSubImage",
    "glTextureBuffer",
    "glTextureParameter",
    "glCompressedTextureSubImage",
    "glCopyTextureSubImage",
    "glGenerateTextureMipmap",
    "glGetCompressedTextureImage",
    "glGetTextureImage",
    "glGetTextureLevelParameter",
    "glGetTextureParameter",
    "glBlitNamedFramebuffer",
    "glClearNamedFramebuffer",
    "glCheckNamedFramebufferStatus",
    "glGetNamedFramebuffer",
    "glInvalidateNamedFramebuffer",
    "glNamedFramebuffer",
    "glClearNamedBuffer",
    "glNamedBuffer",
    "glCopyNamedBufferSubData",
    "glFlushMappedNamedBufferRange",
    "glMapNamedBuffer",
    "glUnmapNamedBuffer",
    "glGetNamedBuffer",
    "glNamedRenderbuffer",
    "glGetNamedRenderbuffer",
    "glTransformFeedbackBuffer",
    "glGetTransformFeedbacki",
    "glGetTransformFeedbackiv",
    "glDisableVertexArrayAttrib",
    "glEnableVertexArrayAttrib",
    "glGetVertexArray",
    "glVertexArray",
};
// Compared whole, because as prefixes these would also rule out ES names: "glMapBuffer" would take
// glMapBufferRange with it, "glDrawBuffer" glDrawBuffers and "glClearDepth" glClearDepthf.
const char* const kDesktopOnlyNames[] = {
    "glQueryCounter", "glGetQueryObjectui64v", "glDrawBuffer",         "glPolygonMode",
    "glClearDepth",   "glClearBufferData",     "glClearBufferSubData", "glVertexAttribLPointer",
    "glTexImage1D",   "glTexSubImage1D",       "glGetTexImage",        "glMapBuffer",
};
// Core names of OpenGL ES 3.2 that desktop OpenGL 4.5 lacks.
const char* const kESOnlyNames[] = {"glBlendBarrier", "glPrimitiveBoundingBox"};
} // namespace

// `es` selects the OpenGL ES rules, otherwise the desktop ones apply. The answer comes from the
// name and `extensions` alone, without asking a driver, so an unknown unsuffixed name such as
// "glFoo" is accepted.
bool IsGLEntryExported(const char* name, bool es, const std::set<std::string>& extensions)
{
    if (name == nullptr || !StartsWith(name, "gl"))
        return false;
    const char* suffix = VendorSuffix(name);
    if (suffix == nullptr)
    {
        if (es)
        {
            for (const char* desktop : kDesktopOnlyNames)
                if (std::strcmp(name, desktop) == 0)
                    return false;
            // One entry rules out a family: "glTextureStorage" covers glTextureStorage2D and
            // glTextureStorage3D alike. Entries must stay long enough to spare ES names;
            // "glCreate" alone would also take glCreateShader.
            for (const char* prefix : kDesktopOnlyPrefixes)
                if (StartsWith(name, prefix))
                    return false;
            return true;
        }
        // This refuses only the unsuffixed forms on desktop; glBlendBarrierKHR has a suffix and is
        // settled by the table.
        for (const char* esName : kESOnlyNames)
            if (std::strcmp(name, esName) == 0)
                return false;
        return true;
    }
    for (const VendorEntries& entry : kVendorEntries)
    {
        if (std::strcmp(suffix, entry.suffix) != 0 || !StartsWith(name, entry.prefix))
            continue;
        // glObjectLabelKHR ends here on desktop even with GL_KHR_debug present, because desktop
        // has the plain glObjectLabel instead.
        if (entry.esOnly && !es)
            return false;
        for (const char* extension : entry.extensions)
            if (extension && extensions.count(extension))
                return true;
        // A listed entry without its extension stops here. Going on would let an unrelated
        // extension of the same vendor accept it: glMapBufferOES would pass with only
        // GL_OES_texture_3D present.
        return false;
    }
    // Otherwise some extension of the vendor must be there.
    const std::string vendor = std::string("GL_") + suffix + "_";
    // The set is sorted, so names that start with `vendor` stand together and lower_bound finds
    // the first of them. With GL_EXT_debug_label and GL_NV_fence_sync present, "GL_NV_" lands on
    // the second and matches; "GL_MESA_" lands there too, and the compare says no.
    auto at = extensions.lower_bound(vendor);
    // The end test must precede the dereference; it covers an empty set and a vendor that sorts
    // after the last extension.
    return at != extensions.end() && at->compare(0, vendor.size(), vendor) == 0;
}

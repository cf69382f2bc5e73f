/*
 * Fills the GL function table by name and answers small questions about framebuffer statuses and
 * format rows. LoadGLEntryPoints first loads the plain names, then offers suffixed extension names
 * to entries that are still null, so for those the order of calls is the order of preference. Its
 * last part asks the context which extensions it lists, which works only once the query entries
 * are loaded. The format predicates don't take a table: they read the one that gCurrentGLFunctions
 * points to and answer false when there is none.
 */
#include "Runtime/GfxDevice/OpenGL/GLES/GLEntryPointsGLES.h"

#include "Runtime/GfxDevice/OpenGL/GLES/EnumMapGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLProcAddress.h"

namespace
{
// Binds one resolver to the two ways of filling an entry. The pointer type is deduced from the
// field, so the cast is only as right as the match between the field's signature and the name
// passed in.
struct Loader
{
    GLProcAddressFunc resolve;

    // Overwrites whatever the entry held, even with null when the name doesn't resolve, which is
    // what lets a Fallback after it take effect.
    template <class T> void Load(T& entry, const char* name) { entry = reinterpret_cast<T>(resolve(name)); }
    // Only while the entry is still empty.
    template <class T> void Fallback(T& entry, const char* name)
    {
        // The entry is read before it is written, so it must already hold null or a valid pointer.
        // The first name that resolves wins and later ones aren't looked up.
        if (entry == nullptr)
            Load(entry, name);
    }
};

// Bounds-checked access to the format map of the current table. Null means that no table is
// current or that row lies outside 0 to kGLESFormatCount - 1, so callers must test the result. The
// row belongs to the table and must not outlive it.
const FormatDescGLES* CurrentRow(int row)
{
    if (gCurrentGLFunctions == nullptr || row < 0 || row >= kGLESFormatCount)
        return nullptr;
    return &gCurrentGLFunctions->GetEnumMap().format[row];
}
} // namespace

// A null resolve selects GetGLProcAddress. The level matters only for the debug entries; the rest
// is tried at every level, so a non-null entry alone doesn't show that the context supports the
// function.
void LoadGLEntryPoints(GLFunctionsGLES& f, GfxDeviceLevelGL level, GLProcAddressFunc resolve)
{
    Loader l{resolve ? resolve : &GetGLProcAddress};
// The field name doubles as the string to look up, so a name in the entry lists must match the
// driver's export exactly.
#define QUELT_GL_LOAD_ENTRY(type, name) l.Load(f.name, #name);
    QUELT_GL_ENTRIES_ES2(QUELT_GL_LOAD_ENTRY)
    QUELT_GL_ENTRIES_ES3(QUELT_GL_LOAD_ENTRY)

    l.Load(f.glPatchParameteri, "glPatchParameteri");
    // Core name first, then OES, then EXT: a driver that exports only the EXT name reaches it
    // after two failed lookups.
    l.Fallback(f.glPatchParameteri, "glPatchParameteriOES");
    l.Fallback(f.glPatchParameteri, "glPatchParameteriEXT");
    l.Load(f.glPatchParameterfv, "glPatchParameterfv");
    l.Fallback(f.glPatchParameterfv, "glPatchParameterfvOES");
    l.Fallback(f.glPatchParameterfv, "glPatchParameterfvEXT");

    QUELT_GL_ENTRIES_DSA(QUELT_GL_LOAD_ENTRY)
    // GL_EXT_direct_state_access, each for its own entry.
    l.Fallback(f.glTextureStorage1D, "glTextureStorage1DEXT");
    l.Fallback(f.glTextureStorage2D, "glTextureStorage2DEXT");
    l.Fallback(f.glTextureStorage2DMultisample, "glTextureStorage2DMultisampleEXT");
    l.Fallback(f.glTextureStorage3D, "glTextureStorage3DEXT");
    l.Fallback(f.glTextureStorage3DMultisample, "glTextureStorage3DMultisampleEXT");
    l.Fallback(f.glTextureSubImage1D, "glTextureSubImage1DEXT");
    l.Fallback(f.glTextureSubImage2D, "glTextureSubImage2DEXT");
    l.Fallback(f.glTextureSubImage3D, "glTextureSubImage3DEXT");
    l.Fallback(f.glTextureBuffer, "glTextureBufferEXT");
    l.Fallback(f.glTextureBufferRange, "glTextureBufferRangeEXT");
    l.Fallback(f.glTextureParameteri, "glTextureParameteriEXT");
    l.Fallback(f.glTextureParameteriiv, "glTextureParameteriiEXT");
    l.Fallback(f.glTextureParameteriuiv, "glTextureParameteriuiEXT");
    l.Fallback(f.glTextureParameterf, "glTextureParameterfEXT");
    l.Fallback(f.glTextureParameterfv, "glTextureParameterfvEXT");
    l.Fallback(f.glTextureParameteriv, "glTextureParameterivEXT");
    l.Fallback(f.glCompressedTextureSubImage1D, "glCompressedTextureSubImage1DEXT");
    l.Fallback(f.glCompressedTextureSubImage2D, "glCompressedTextureSubImage2DEXT");
    l.Fallback(f.glCompressedTextureSubImage3D, "glCompressedTextureSubImage3DEXT");
    l.Fallback(f.glCopyTextureSubImage1D, "glCopyTextureSubImage1DEXT");
    l.Fallback(f.glCopyTextureSubImage2D, "glCopyTextureSubImage2DEXT");
    l.Fallback(f.glCopyTextureSubImage3D, "glCopyTextureSubImage3DEXT");
    l.Fallback(f.glGenerateTextureMipmap, "glGenerateTextureMipmapEXT");
    l.Fallback(f.glGetCompressedTextureImage, "glGetCompressedTextureImageEXT");
    l.Fallback(f.glGetTextureImage, "glGetTextureImageEXT");
    l.Fallback(f.glGetTextureLevelParameterfv, "glGetTextureLevelParameterfvEXT");
    l.Fallback(f.glGetTextureLevelParameteriv, "glGetTextureLevelParameterivEXT");
    l.Fallback(f.glGetTextureLevelParameteriiv, "glGetTextureLevelParameteriivEXT");
    l.Fallback(f.glGetTextureLevelParameteriuiv, "glGetTextureLevelParameteriuivEXT");
    l.Fallback(f.glGetTextureParameterfv, "glGetTextureParameterfvEXT");
    l.Fallback(f.glGetTextureParameteriv, "glGetTextureParameterivEXT");

    l.Fallback(f.glTexturePageCommitment, "glTexturePageCommitmentARB");
    l.Fallback(f.glTexturePageCommitment, "glTexturePageCommitmentEXT");

    l.Fallback(f.glNamedBufferStorage, "glNamedBufferStorage");
    l.Fallback(f.glNamedBufferStorage, "glNamedBufferStorageEXT");
    l.Fallback(f.glNamedBufferData, "glNamedBufferDataEXT");
    l.Fallback(f.glNamedBufferSubData, "glNamedBufferSubDataEXT");
    l.Fallback(f.glFlushMappedNamedBufferRange, "glFlushMappedNamedBufferRangeEXT");
    l.Fallback(f.glMapNamedBufferRange, "glMapNamedBufferRangeEXT");
    l.Fallback(f.glUnmapNamedBuffer, "glUnmapNamedBufferEXT");
    l.Fallback(f.glCheckNamedFramebufferStatus, "glCheckNamedFramebufferStatusEXT");
    l.Fallback(f.glGetNamedFramebufferParameteriv, "glGetNamedFramebufferParameterivEXT");
    l.Fallback(f.glGetNamedFramebufferAttachmentParameteriv, "glGetNamedFramebufferAttachmentParameterivEXT");
    l.Fallback(f.glNamedRenderbufferStorage, "glNamedRenderbufferStorageEXT");
    l.Fallback(f.glNamedRenderbufferStorageMultisample, "glNamedRenderbufferStorageMultisampleEXT");

    QUELT_GL_ENTRIES_DESKTOP(QUELT_GL_LOAD_ENTRY)
#undef QUELT_GL_LOAD_ENTRY
    // 64-bit attributes, which the attribute set-up of kind 3 calls.
    l.Load(f.glVertexAttribLPointer, "glVertexAttribLPointer");

    l.Load(f.glBufferStorage, "glBufferStorage");
    // On OpenGL ES this function comes from an extension and carries the EXT suffix.
    l.Fallback(f.glBufferStorage, "glBufferStorageEXT");

    // The EXT multisample renderbuffer entry wins wherever it is exported.
    if (void* multisample = l.resolve("glRenderbufferStorageMultisampleEXT"))
        f.glRenderbufferStorageMultisample = reinterpret_cast<PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC>(multisample);
    // The renderbuffer entry now holds the EXT function if exported, otherwise whatever was loaded
    // earlier; the IMG, APPLE and NV names count only if it is still null. The texture entry also
    // takes EXT before IMG, so a driver exporting both families gets the EXT pair rather than a
    // mix.
    l.Fallback(f.glFramebufferTexture2DMultisample, "glFramebufferTexture2DMultisampleEXT");
    l.Fallback(f.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleIMG");
    l.Fallback(f.glFramebufferTexture2DMultisample, "glFramebufferTexture2DMultisampleIMG");
    l.Fallback(f.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleAPPLE");
    l.Fallback(f.glResolveMultisampleFramebufferAPPLE, "glResolveMultisampleFramebufferAPPLE");
    l.Fallback(f.glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleNV");

    // KHR_debug functions carry the KHR suffix on OpenGL ES but have plain names on desktop, hence
    // the split by level. A level outside both ranges gets neither set of lookups.
    if (level >= kGfxLevelES2 && level <= kGfxLevelES31AEP)
    {
        l.Fallback(f.glDebugMessageControl, "glDebugMessageControlKHR");
        l.Fallback(f.glDebugMessageCallback, "glDebugMessageCallbackKHR");
        l.Fallback(f.glDebugMessageInsert, "glDebugMessageInsertKHR");
        l.Fallback(f.glObjectLabel, "glObjectLabelKHR");
        l.Fallback(f.glGetObjectLabel, "glGetObjectLabelKHR");
        l.Fallback(f.glPushDebugGroup, "glPushDebugGroupKHR");
        l.Fallback(f.glPopDebugGroup, "glPopDebugGroupKHR");
    }
    else if (level >= kGfxLevelCore32 && level <= kGfxLevelCore45)
    {
        l.Fallback(f.glDebugMessageControl, "glDebugMessageControl");
        l.Fallback(f.glDebugMessageCallback, "glDebugMessageCallback");
        l.Fallback(f.glDebugMessageInsert, "glDebugMessageInsert");
        l.Fallback(f.glObjectLabel, "glObjectLabel");
        l.Fallback(f.glGetObjectLabel, "glGetObjectLabel");
        l.Fallback(f.glPushDebugGroup, "glPushDebugGroup");
        l.Fallback(f.glPopDebugGroup, "glPopDebugGroup");
    }
    // Last choice for the three message functions, at any level. The ARB extension has no labels
    // or groups, which is why FillGLCapsGLES accepts it for hasDebugOutput but not for
    // useKHRDebugLabels.
    l.Fallback(f.glDebugMessageControl, "glDebugMessageControlARB");
    l.Fallback(f.glDebugMessageCallback, "glDebugMessageCallbackARB");
    l.Fallback(f.glDebugMessageInsert, "glDebugMessageInsertARB");

    l.Fallback(f.glPushGroupMarkerEXT, "glPushGroupMarkerEXT");
    l.Fallback(f.glPopGroupMarkerEXT, "glPopGroupMarkerEXT");
    // FillGLCapsGLES checks this entry together with GL_EXT_debug_label when the KHR label path
    // isn't available.
    l.Fallback(f.glLabelObjectEXT, "glLabelObjectEXT");
    l.Fallback(f.glGetObjectLabelEXT, "glGetObjectLabelEXT");
    // Query functions keep their core version if one resolved. The EXT names fill the gaps, and
    // the NV names further down are left for the counter and the 64-bit result.
    l.Fallback(f.glGenQueries, "glGenQueriesEXT");
    l.Fallback(f.glDeleteQueries, "glDeleteQueriesEXT");
    l.Fallback(f.glBeginQuery, "glBeginQueryEXT");
    l.Fallback(f.glEndQuery, "glEndQueryEXT");
    l.Fallback(f.glQueryCounter, "glQueryCounterEXT");
    l.Fallback(f.glGetQueryObjectui64v, "glGetQueryObjectui64vEXT");
    l.Fallback(f.glGetQueryObjectuiv, "glGetQueryObjectuivEXT");
    l.Fallback(f.glQueryCounter, "glQueryCounterNV");
    l.Fallback(f.glGetQueryObjectui64v, "glGetQueryObjectui64vNV");

    // Fallbacks of the extensions the context lists.
    if (f.HasExtension("GL_OES_texture_3D"))
    {
        l.Fallback(f.glTexImage3D, "glTexImage3DOES");
        l.Fallback(f.glTexSubImage3D, "glTexSubImage3DOES");
    }
    // A resolver may return a non-null pointer for a function the context doesn't support, so the
    // names in these blocks are tried only when the extension is listed. Entries that are already
    // filled stay as they are.
    if (f.HasExtension("GL_OES_vertex_array_object"))
    {
        l.Fallback(f.glBindVertexArray, "glBindVertexArrayOES");
        l.Fallback(f.glDeleteVertexArrays, "glDeleteVertexArraysOES");
        l.Fallback(f.glGenVertexArrays, "glGenVertexArraysOES");
    }
    if (f.HasExtension("GL_EXT_disjoint_timer_query"))
        l.Fallback(f.glGenQueries, "glGenQueriesEXT");
    // EXT goes before NV. The choice follows the extension list and not the lookup, so with both
    // listed the NV name isn't tried.
    if (f.HasExtension("GL_EXT_draw_buffers"))
        l.Fallback(f.glDrawBuffers, "glDrawBuffersEXT");
    else if (f.HasExtension("GL_NV_draw_buffers"))
        l.Fallback(f.glDrawBuffers, "glDrawBuffersNV");
    if (f.HasExtension("GL_NV_read_buffer"))
        l.Fallback(f.glReadBuffer, "glReadBufferNV");
    if (f.HasExtension("GL_NV_framebuffer_blit"))
        l.Fallback(f.glBlitFramebuffer, "glBlitFramebufferNV");
    // The discard function takes the same target, count and attachment list as
    // glInvalidateFramebuffer, so it can stand in for it under the same entry.
    if (f.HasExtension("GL_EXT_discard_framebuffer"))
        l.Fallback(f.glInvalidateFramebuffer, "glDiscardFramebufferEXT");
    if (f.HasExtension("GL_EXT_map_buffer_range"))
    {
        l.Fallback(f.glMapBufferRange, "glMapBufferRangeEXT");
        l.Fallback(f.glFlushMappedBufferRange, "glFlushMappedBufferRangeEXT");
        // GL_EXT_map_buffer_range adds no unmap function of its own and relies on the OES one, so
        // that name is tried first.
        l.Fallback(f.glUnmapBuffer, "glUnmapBufferOES");
        l.Fallback(f.glUnmapBuffer, "glUnmapBufferEXT");
    }
    if (f.HasExtension("GL_OES_map_buffer"))
    {
        l.Fallback(f.glMapBuffer, "glMapBufferOES");
        l.Fallback(f.glUnmapBuffer, "glUnmapBufferOES");
    }
    if (f.HasExtension("GL_OES_get_program_binary"))
    {
        l.Fallback(f.glGetProgramBinary, "glGetProgramBinaryOES");
        l.Fallback(f.glProgramBinary, "glProgramBinaryOES");
    }
    if (f.HasExtension("GL_OES_draw_elements_base_vertex"))
    {
        // Either extension satisfies hasDrawBaseVertex in FillGLCapsGLES, so both spellings must
        // end up in the same two entries. OES is preferred when both are listed.
        l.Fallback(f.glDrawElementsBaseVertex, "glDrawElementsBaseVertexOES");
        l.Fallback(f.glDrawElementsInstancedBaseVertex, "glDrawElementsInstancedBaseVertexOES");
    }
    else if (f.HasExtension("GL_EXT_draw_elements_base_vertex"))
    {
        l.Fallback(f.glDrawElementsBaseVertex, "glDrawElementsBaseVertexEXT");
        l.Fallback(f.glDrawElementsInstancedBaseVertex, "glDrawElementsInstancedBaseVertexEXT");
    }
    // As with the draw buffers, the listed extension picks the name: ARB first, EXT only when ARB
    // isn't listed.
    if (f.HasExtension("GL_ARB_sparse_texture"))
        l.Fallback(f.glTexPageCommitment, "glTexPageCommitmentARB");
    else if (f.HasExtension("GL_EXT_sparse_texture"))
        l.Fallback(f.glTexPageCommitment, "glTexPageCommitmentEXT");
    if (f.HasExtension("GL_EXT_texture_storage"))
    {
        // FillGLCapsGLES sets hasTextureStorage from this extension too, and on a context without
        // the core functions these names provide the 2D and 3D entries.
        l.Fallback(f.glTexStorage2D, "glTexStorage2DEXT");
        l.Fallback(f.glTexStorage3D, "glTexStorage3DEXT");
    }
    // The barrier belongs to the non-coherent form of advanced blending. KHR and NV share one
    // entry, so callers needn't know which extension supplied it.
    if (f.HasExtension("GL_KHR_blend_equation_advanced"))
        l.Fallback(f.glBlendBarrier, "glBlendBarrierKHR");
    else if (f.HasExtension("GL_NV_blend_equation_advanced"))
        l.Fallback(f.glBlendBarrier, "glBlendBarrierNV");
}

// Returns string literals, so the caller must not free them and may keep the pointer.
const char* GetFramebufferStatusNameGL(GLenum status)
{
    switch (status)
    {
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT:
        return "INCOMPLETE_ATTACHMENT";
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT:
        return "INCOMPLETE_MISSING_ATTACHMENT";
    case GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT:
        return "INCOMPLETE_DIMENSIONS";
    case GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT:
        return "INCOMPLETE_FORMATS";
    case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER:
        return "INCOMPLETE_DRAW_BUFFER";
    case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER:
        return "INCOMPLETE_READ_BUFFER";
    case GL_FRAMEBUFFER_UNSUPPORTED:
        return "UNSUPPORTED";
    case GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE:
        return "GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE";
    // GL_FRAMEBUFFER_COMPLETE lands here as well, so the result makes sense only for a status that
    // has already failed the completeness check.
    default:
        return "unknown error";
    }
}

bool IsStencilFormatGLES(int row)
{
    const FormatDescGLES* desc = CurrentRow(row);
    const uint32_t both = kFormatFlagDepth | kFormatFlagStencil;
    // Comparing with the whole mask requires both bits. A depth-only row leaves just
    // kFormatFlagDepth after masking and gives false, as does an invalid row.
    return desc != nullptr && (desc->flags & both) == both;
}

bool IsFloatFormatGLES(int row)
{
    const FormatDescGLES* desc = CurrentRow(row);
    // Here one of the two bits is enough, so 16-bit and 32-bit float rows both pass.
    return desc != nullptr && (desc->flags & (kFormatFlagFloat32 | kFormatFlagFloat16)) != 0;
}

bool IsIntegerFormatGLES(int row)
{
    const FormatDescGLES* desc = CurrentRow(row);
    return desc != nullptr && (desc->flags & kFormatFlagInteger) != 0;
}

// Works from its arguments alone: the caller supplies the row's flags, and no current table is
// needed. The row isn't range-checked.
int GetFormatMinMipSizeGLES(int dimension, int row, uint32_t rowFlags)
{
    // These row numbers are tied to the order of the format table; moving the PVRTC rows means
    // changing them here as well. rowFlags has no influence in this range.
    if (row >= 39 && row <= 46)
    {
        // PVRTC: 4 bits per pixel allow 8 on 2D textures.
        const bool fourBits = row == 41 || row == 42 || row == 45 || row == 46;
        // Row 41 gives 8 as a 2D texture and 16 for another dimension, while row 39 gives 16 in
        // both cases.
        return fourBits && dimension == kTexDim2D ? 8 : 16;
    }
    // For a row whose chain ends at 4, a 64-pixel edge goes 64, 32, 16, 8, 4 and stops; without
    // the flag it continues down to 1.
    return (rowFlags & kFormatFlagMipChainEndsAt4) ? 4 : 1;
}

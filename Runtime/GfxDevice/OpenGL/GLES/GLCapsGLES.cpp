/*
 * Turns what a GL context reports into the capability flags and limits that other code branches
 * on. FillGLCapsGLES parses the version string first, then derives the flags from the table's
 * level, the parsed version and the extension list. The numeric limits come last, because some are
 * queried only when a flag set just before allows it. The function table must be loaded
 * beforehand: it answers the string and integer queries, and the debug flags also test its entries
 * for null.
 */
#include "Runtime/GfxDevice/OpenGL/GLES/GLCapsGLES.h"

#include "Runtime/Core/Logging/CommandLine.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GLFunctionsGLES.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
// "OpenGL ES 3.2 Mesa ..." or "4.5 (Core Profile) Mesa ...".
void ParseVersion(const char* text, int& major, int& minor)
{
    // Null text, or text without two numbers joined by a dot, ends as 0.0, and then no version
    // test in FillGLCapsGLES passes.
    major = minor = 0;
    if (text == nullptr)
        return;
    const char* at = text;
    while (*at && (*at < '0' || *at > '9'))
        ++at;
    // A failed scan may already have stored the major number, so both are cleared again.
    if (std::sscanf(at, "%d.%d", &major, &minor) != 2)
        major = minor = 0;
}

int Clamp(int value, int limit)
{
    // With a limit of 32, a reported 192 becomes 32 and a negative answer becomes 0.
    return std::max(0, std::min(value, limit));
}
} // namespace

void FillGLCapsGLES(GLFunctionsGLES& f, GraphicsCaps& caps)
{
    const GfxDeviceLevelGL level = f.GetLevel();
    ParseVersion(f.GetString(2), caps.glMajorVersion, caps.glMinorVersion);
    // 4.5 becomes 45 and 3.1 becomes 31, so one comparison covers both parts as long as the minor
    // number stays below 10.
    const int version = caps.glMajorVersion * 10 + caps.glMinorVersion;
    // The family has to be known beside the number, since 32 means different features on ES 3.2
    // and on core 3.2. These tests rely on the order of the level enumerators.
    const bool desktop = level >= kGfxLevelCore32;
    const bool es3 = level >= kGfxLevelES3 && level <= kGfxLevelES31AEP;
    const bool es = !desktop;
    auto has = [&f](const char* name) { return f.HasExtension(name); };

    GraphicsCapsGL& gl = caps.gl;
    // Back to defaults, so that values assigned only on some paths, such as textureSwizzleMode or
    // the binding counts, keep nothing from an earlier fill. The version lives in caps itself and
    // survives.
    gl = GraphicsCapsGL();
    // Without extensions the list is empty too.
    if (!HasARGV("no-extensions"))
        gl.extensions = f.GetExtensionList().c_str();
    const char* vendor = f.GetString(0);
    const char* renderer = f.GetString(1);
    gl.isNVIDIA = (vendor && std::strstr(vendor, "NVIDIA")) || (renderer && std::strstr(renderer, "NVIDIA"));

    gl.hasDebugKHR = (desktop ? version >= 43 : version >= 32) || has("GL_KHR_debug");
    // Advertised support is not enough here: the entry must have resolved too. The marker and
    // label flags add the same null test for their own entries.
    gl.hasDebugOutput = f.glDebugMessageCallback != nullptr && (gl.hasDebugKHR || has("GL_ARB_debug_output"));
    gl.hasDebugMarker = gl.hasDebugOutput && f.glDebugMessageInsert != nullptr;
    gl.useKHRDebugLabels = gl.hasDebugKHR && f.glObjectLabel != nullptr;
    gl.hasDebugLabel = gl.useKHRDebugLabels || (has("GL_EXT_debug_label") && f.glLabelObjectEXT != nullptr);
    gl.ignoreClearMessage131222 = gl.isNVIDIA;

    // The level decides, not the reported version: a 4.5 context run at a lower level needs the
    // extension to get this flag.
    gl.hasDirectStateAccess = level == kGfxLevelCore45 || has("GL_ARB_direct_state_access");
    gl.hasSeparateDrawReadFramebuffer = desktop || es3 || has("GL_NV_framebuffer_blit");
    gl.hasTextureSRGB = desktop || es3 || has("GL_EXT_sRGB");
    gl.hasTextureSRGBS3TC = has("GL_EXT_texture_sRGB") || has("GL_NV_sRGB_formats") ||
                            has("GL_EXT_texture_compression_s3tc_srgb");
    gl.hasTextureSRGBPVRTC = has("GL_EXT_pvrtc_sRGB");
    gl.hasFramebufferSRGBWriteControl = desktop || has("GL_EXT_sRGB_write_control");
    gl.hasTextureStorage = (desktop && version >= 42) || es3 || has("GL_ARB_texture_storage") ||
                           has("GL_EXT_texture_storage");
    // Mode 2 is preferred wherever swizzling is available. Mode 1 is chosen only without it, when
    // a BGRA8888 extension is listed; otherwise the default stays.
    if ((desktop && version >= 33) || es3 || has("GL_ARB_texture_swizzle"))
        gl.textureSwizzleMode = 2;
    else if (has("GL_EXT_texture_format_BGRA8888") || has("GL_APPLE_texture_format_BGRA8888"))
        gl.textureSwizzleMode = 1;
    gl.hasDepth24 = desktop || es3 || has("GL_OES_depth24");
    gl.hasNonLinearDepth = has("GL_NV_depth_nonlinear");
    gl.hasMultisampleRenderbuffer = desktop || es3 || has("GL_EXT_multisampled_render_to_texture") ||
                                    has("GL_IMG_multisampled_render_to_texture") ||
                                    has("GL_APPLE_framebuffer_multisample") || has("GL_NV_framebuffer_multisample");
    gl.hasCoverageSampling = has("GL_NV_coverage_sample");
    gl.hasSeamlessCubemap = desktop;
    gl.hasPolygonMode = desktop;
    gl.hasSamplerObjects = (desktop && version >= 33) || es3 || has("GL_ARB_sampler_objects");
    gl.hasVertexArrayObject = desktop || es3 || has("GL_OES_vertex_array_object");
    gl.hasDrawBaseVertex = desktop || (es && version >= 32) || has("GL_OES_draw_elements_base_vertex") ||
                           has("GL_EXT_draw_elements_base_vertex");
    gl.hasClearDepthf = es || version >= 41 || has("GL_ARB_ES2_compatibility");
    gl.hasUniformBuffers = desktop || es3;
    gl.hasTransformFeedbackBuffers = desktop || es3;
    // Compared per family: 31 passes on ES but fails on desktop, where 40 is needed.
    gl.hasIndirectDraw = desktop ? version >= 40 : version >= 31;
    gl.hasParameterBuffer = has("GL_ARB_indirect_parameters");
    gl.hasQueryBuffer = (desktop && version >= 44) || has("GL_ARB_query_buffer_object");
    gl.hasCopyBuffer = desktop || es3;
    caps.has3DTextures = desktop || es3 || has("GL_OES_texture_3D");
    caps.hasPackedDepthStencil = desktop || es3 || has("GL_OES_packed_depth_stencil");
    caps.hasInstancing = desktop || es3 || has("GL_EXT_instanced_arrays") || has("GL_EXT_draw_instanced");
    caps.hasComputeShaders = desktop ? version >= 43 : version >= 31;
    caps.hasStencil = true;
    caps.hasTwoSidedStencil = true;

    gl.maxTextureUnits = Clamp(f.GetInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS), 32);
    gl.maxVertexAttributes = Clamp(f.GetInteger(GL_MAX_VERTEX_ATTRIBS), 32);
    // Contexts that don't know an enum answer it with a GL error, so the counts below are asked
    // for only behind their flags and otherwise keep their defaults.
    if (gl.hasUniformBuffers)
        gl.maxUniformBufferBindings = Clamp(f.GetInteger(GL_MAX_UNIFORM_BUFFER_BINDINGS), 64);
    if (gl.hasTransformFeedbackBuffers)
        gl.maxTransformFeedbackBufferBindings =
            Clamp(f.GetInteger(desktop && version >= 40 ? GL_MAX_TRANSFORM_FEEDBACK_BUFFERS
                                                        : GL_MAX_TRANSFORM_FEEDBACK_SEPARATE_ATTRIBS),
                  4);
    if (caps.hasComputeShaders)
    {
        gl.maxShaderStorageBufferBindings = Clamp(f.GetInteger(GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS), 24);
        gl.maxAtomicCounterBufferBindings = Clamp(f.GetInteger(GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS), 8);
    }
    caps.maxTexUnits = gl.maxTextureUnits;
}

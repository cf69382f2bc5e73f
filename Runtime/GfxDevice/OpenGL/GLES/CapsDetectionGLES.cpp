/*
 * Fills the capability record from a live GL context. DetectCaps reads the version, strings,
 * limits and extension names through the function table and turns them into flags and numbers;
 * ProbeRenderTextureFormats then tries colour formats on a small framebuffer. DetectCaps has to
 * run first, because the probe reads the level, the flag for ignored extensions, the texture
 * storage flag and the depth texture flag it stores. Order matters within DetectCaps too: the
 * level is settled before the flags, and many later flags are built from earlier ones.
 */
#include "Runtime/GfxDevice/OpenGL/GLES/CapsDetectionGLES.h"

#include "Runtime/Core/Logging/CommandLine.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/OpenGL/ContextGL.h"
#include "Runtime/GfxDevice/OpenGL/GLES/EnumMapGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GLFunctionsGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/ProgramBinaryCacheGLES.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// A null text counts as not containing the part, so a driver that returns no renderer or vendor
// string just leaves the GPU flags false. The match is case-sensitive and finds the part anywhere
// in the text.
bool Contains(const char* text, const char* part)
{
    return text != nullptr && std::strstr(text, part) != nullptr;
}

// Runs of blanks give no empty words and a null text gives an empty list, so callers need to check
// just the size.
std::vector<std::string> SplitAtBlanks(const char* text)
{
    std::vector<std::string> words;
    std::string word;
    for (const char* at = text ? text : ""; *at; ++at)
    {
        if (*at == ' ')
        {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        }
        else
            word += *at;
    }
    // The last word has no blank after it, so it is added here.
    if (!word.empty())
        words.push_back(word);
    return words;
}

int ShaderCapsOfLevel(int level)
{
    switch (level)
    {
    case kGfxLevelES2:
        return 30;
    case kGfxLevelES3:
        return 40;
    case kGfxLevelES31:
    case kGfxLevelES31AEP:
        return 50;
    case kGfxLevelCore32:
    case kGfxLevelCore33:
    case kGfxLevelCore40:
        return 40;
    case kGfxLevelCore41:
    case kGfxLevelCore42:
        return 41;
    case kGfxLevelCore43:
    case kGfxLevelCore44:
    case kGfxLevelCore45:
        return 50;
    // An unknown level gets the same value as ES2, the lowest in the table.
    default:
        return 30;
    }
}
} // namespace

// The highest core level a context of this version can run. A major version of 3 gives Core32 or
// Core33. For 4.x the minor is added to kGfxLevelCore40, which needs the 4.x levels to have
// consecutive values, and 4.6 is held at kGfxLevelCore45. Another major version sets no lower
// limit.
GfxDeviceLevelGL GetCoreLevelCeilingGLES(int major, int minor)
{
    if (major == 3)
        return minor >= 3 ? kGfxLevelCore33 : kGfxLevelCore32;
    if (major == 4)
        return GfxDeviceLevelGL(std::min(int(kGfxLevelCore40) + minor, int(kGfxLevelCore45)));
    return kGfxLevelCore45;
}

// The level goes in as the requested one and comes out as the one in use, possibly lower. The
// context must be current, since nearly every value is asked from the driver.
void DetectCaps(GLFunctionsGLES& f, GraphicsCaps& caps, GfxDeviceLevelGL& level)
{
    GLCaps& gl = caps.gl;
    // ES2 has no GL_MAJOR_VERSION query, so 2.0 is assumed there and the driver isn't asked.
    int major = 2, minor = 0;
    if (level != kGfxLevelES2)
    {
        major = f.GetInteger(GL_MAJOR_VERSION);
        minor = f.GetInteger(GL_MINOR_VERSION);
    }
    // Core levels alone are lowered: a request for kGfxLevelCore45 on a 4.1 context becomes
    // kGfxLevelCore40 + 1. ES levels stay as requested.
    if (level >= kGfxLevelCore32)
        level = GfxDeviceLevelGL(std::min(int(level), int(GetCoreLevelCeilingGLES(major, minor))));
    f.SetLevel(level);
    caps.glLevel = level;
    // One pass fills the whole GL part: nothing of an earlier activation
    // stays.
    gl = GLCaps();
    // These must follow the reset above, which would wipe them.
    gl.apiLevel = level;
    gl.majorVersion = major;
    gl.minorVersion = minor;
    caps.glMajorVersion = major;
    caps.glMinorVersion = minor;

    const int L = level;
    const bool es = L >= kGfxLevelES2 && L <= kGfxLevelES31AEP;
    const bool core = L >= kGfxLevelCore32 && L <= kGfxLevelCore45;
    const bool es2 = L == kGfxLevelES2;
    const bool es3 = L >= kGfxLevelES3 && L <= kGfxLevelES31AEP;
    const bool aep = L == kGfxLevelES31AEP;
    const bool es31 = L == kGfxLevelES31 || aep;
    // Both bounds are included and refer to the numeric values of GfxDeviceLevelGL. Renumbering
    // that enum would silently change each test written with between.
    auto between = [L](int low, int high) { return L >= low && L <= high; };

    // With this switch ext answers false for every name, so features rest on the level, apart from
    // those asked through has.
    gl.extensionsIgnored = HasARGV("force-clamped");
    const bool ignored = gl.extensionsIgnored;
    // "has" tests a name whatever the command line; "ext" only counts when
    // extensions are not ignored.
    auto has = [&f](const char* name) { return f.HasExtension(name); };
    // One call with several names means "at least one of them"; features that need several
    // extensions at once join separate calls with &&.
    auto ext = [&f, ignored](std::initializer_list<const char*> names)
    {
        if (ignored)
            return false;
        for (const char* name : names)
            if (f.HasExtension(name))
                return true;
        return false;
    };

    // Identification.
    const char* vendor = f.GetString(0);
    const char* renderer = f.GetString(1);
    const char* version = f.GetString(2);
    // The driver may return null; the record then holds an empty string, which is also what the
    // log lines below print.
    caps.vendorString = vendor ? vendor : "";
    caps.rendererString = renderer ? renderer : "";
    caps.driverVersionString = version ? version : "";
    caps.driverLibraryString = "n/a";
    const std::vector<std::string> words = SplitAtBlanks(version);
    gl.esMajorVersion = 0;
    // An ES driver reports "OpenGL ES", the version and then its own text. "OpenGL ES 3.2 v1"
    // splits into four words: atoi reads 3 from "3.2", and "v1" becomes the driver library string.
    // Other version strings leave 0 and "n/a".
    if (words.size() >= 3 && words[0] == "OpenGL" && words[1] == "ES")
    {
        gl.esMajorVersion = std::atoi(words[2].c_str());
        if (words.size() >= 4)
            caps.driverLibraryString = words[3].c_str();
    }
    const std::string versionText = version ? version : "";
    // Gives both kinds of context the same prefix: "4.5 Core" becomes "OpenGL 4.5 Core", while
    // "OpenGL ES 3.2" is kept as it is.
    caps.fixedVersionString =
        (!words.empty() && words[0] == "OpenGL") ? versionText.c_str() : ("OpenGL " + versionText).c_str();
    // These flags steer the exceptions further down, so they must be set before the features are
    // decided. They come from the renderer string, except isNVIDIA, which comes from the vendor
    // string.
    gl.isPowerVR = Contains(renderer, "PowerVR");
    gl.isMali = Contains(renderer, "Mali");
    gl.isAdreno = Contains(renderer, "Adreno");
    gl.isTegra = Contains(renderer, "Tegra");
    gl.isIntel = Contains(renderer, "Intel");
    gl.isAMD = Contains(renderer, "AMD") || Contains(renderer, "ATI");
    gl.isVivante = Contains(renderer, "Vivante");
    gl.isNVIDIA = Contains(vendor, "NVIDIA");
    printf_console("Renderer: %s\n", caps.rendererString.c_str());
    printf_console("Vendor:   %s\n", caps.vendorString.c_str());
    printf_console("Version:  %s\n", caps.driverVersionString.c_str());
    printf_console("GLES:     %d\n", gl.esMajorVersion);
    std::string driver;
    if (QueryDisplayDriverLine(driver))
        printf_console("%s\n", driver.c_str());
    const std::string extensions = f.GetExtensionList();
    // An empty list is logged but doesn't stop detection; features that come with the level are
    // still found.
    if (extensions.empty())
        printf_console("glGetString(GL_EXTENSIONS) - failure\n");
    else
        printf_console("%s\n", extensions.c_str());

    const bool ver32 = major * 10 + minor >= 32;
    // Packs the version into one number for comparison: 4.3 becomes 43 and 3.2 becomes 32. This
    // relies on minor versions below 10.
    const int versionNumber = major * 10 + minor;

    // Debug output and labels, which the function layer reads: the KHR
    // interface is core from 4.3 and ES 3.2. Without extensions the list is
    // empty too.
    if (!HasARGV("no-extensions"))
        gl.extensions = extensions.c_str();
    gl.hasDebugKHR = (core ? versionNumber >= 43 : versionNumber >= 32) || has("GL_KHR_debug");
    // Needs the entry point as well as the interface, since either may be there without the other.
    gl.hasDebugOutput = f.glDebugMessageCallback != nullptr && (gl.hasDebugKHR || has("GL_ARB_debug_output"));
    // Built on hasDebugOutput, so it has to come after it. InsertDebugMarkerGLES does nothing when
    // this is false.
    gl.hasDebugMarker = gl.hasDebugOutput && f.glDebugMessageInsert != nullptr;
    gl.useKHRDebugLabels = gl.hasDebugKHR && f.glObjectLabel != nullptr;
    // DebugCallbackGLES reads this flag and drops the message when it arrives during glClear.
    gl.ignoreClearMessage131222 = gl.isNVIDIA;
    // The paths of the function layer and the format table.
    gl.hasSeparateDrawReadFramebuffer = core || es3 || has("GL_NV_framebuffer_blit");
    gl.hasMultisampleRenderbuffer = core || es3 || has("GL_EXT_multisampled_render_to_texture") ||
                                    has("GL_IMG_multisampled_render_to_texture") ||
                                    has("GL_APPLE_framebuffer_multisample") || has("GL_NV_framebuffer_multisample");
    gl.hasSeamlessCubemap = core;
    gl.hasPolygonMode = core;

    // Shared features the GL part reads.
    const bool msaaRT = !(gl.isIntel && !ver32) &&
                        (core || es3 ||
                         ext({"GL_EXT_multisampled_render_to_texture", "GL_IMG_multisampled_render_to_texture",
                              "GL_ARB_framebuffer_object", "GL_APPLE_framebuffer_multisample"}) ||
                         (ext({"GL_NV_framebuffer_multisample"}) && ext({"GL_NV_framebuffer_blit"})));
    // Narrower than msaaRT: just the two extensions whose textures the driver resolves by itself
    // count here, and no level implies it.
    const bool msaaAutoResolve =
        ext({"GL_EXT_multisampled_render_to_texture", "GL_IMG_multisampled_render_to_texture"});
    // Set this early, although it is a shared flag, because the storage buffer limits below depend
    // on it. Below the levels that include compute, all three extensions are needed together.
    caps.hasComputeShaders = between(11, 13) || between(3, 4) ||
                             (ext({"GL_ARB_compute_shader"}) && ext({"GL_ARB_shader_image_load_store"}) &&
                              ext({"GL_ARB_shader_storage_buffer_object"}));
    const bool compute = caps.hasComputeShaders;

    // The GL part.
    gl.maxVertexAttribs = std::min(f.GetInteger(GL_MAX_VERTEX_ATTRIBS), 11);
    // One sample stands for no multisampling. The limit is asked only where multisampling exists,
    // and the IMG extension has a query name of its own for it.
    gl.maxSamples = 1;
    if (msaaRT || msaaAutoResolve)
        gl.maxSamples =
            f.GetInteger(ext({"GL_IMG_multisampled_render_to_texture"}) ? GL_MAX_SAMPLES_IMG : GL_MAX_SAMPLES);
    gl.hasVertexTextureFetch = f.GetInteger(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS) > 0;
    gl.hasUniformBuffers = core || es3 || ext({"GL_ARB_uniform_buffer_object"});
    // The limits stay 0 without uniform buffers, and the driver isn't asked for values it doesn't
    // know, which would raise a GL error.
    gl.maxUniformBufferBindings = gl.maxUniformBlockSize = 0;
    if (gl.hasUniformBuffers)
    {
        gl.maxUniformBufferBindings = std::min(f.GetInteger(GL_MAX_UNIFORM_BUFFER_BINDINGS), 64);
        gl.maxUniformBlockSize = f.GetInteger(GL_MAX_UNIFORM_BLOCK_SIZE);
    }
    // The same pattern for compute: 0 without it, otherwise the driver's limits cut to 24 and 8.
    gl.maxStorageBufferBindings = gl.maxAtomicCounterBufferBindings = 0;
    if (compute)
    {
        gl.maxStorageBufferBindings = std::min(f.GetInteger(GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS), 24);
        gl.maxAtomicCounterBufferBindings = std::min(f.GetInteger(GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS), 8);
    }
    // ES2 counts vectors of four, the other levels single components. Multiplying by 4 gives one
    // unit: 128 vectors become 512 components.
    gl.maxVertexUniformComponents =
        es2 ? 4 * f.GetInteger(GL_MAX_VERTEX_UNIFORM_VECTORS) : f.GetInteger(GL_MAX_VERTEX_UNIFORM_COMPONENTS);
    // 0 means no transform feedback, which also turns GPU skinning off below. The higher core
    // levels take the driver's buffer count, at most 4; ES3 and the levels just below those get 1.
    if (es2)
        gl.transformFeedbackLevel = 0;
    else if (between(8, 13))
        gl.transformFeedbackLevel = std::min(f.GetInteger(GL_MAX_TRANSFORM_FEEDBACK_BUFFERS), 4);
    else if (between(6, 7) || es3)
        gl.transformFeedbackLevel = 1;
    else
        gl.transformFeedbackLevel = 0;
    gl.defaultColorFormat = 0;
    if (!core)
    {
        // Only an exact 5, 6 and 5 bit framebuffer changes the value; other sizes keep 0, and core
        // contexts aren't asked.
        const GLFunctionsGLES::FramebufferBits bits = f.QueryFramebufferBits();
        if (bits.red == 5 && bits.green == 6 && bits.blue == 5)
            gl.defaultColorFormat = 4;
    }
    gl.bufferCopyMode = (core || es3 || ext({"GL_ARB_copy_buffer"})) ? 2 : 1;
    gl.hasSRGBTextures = core || es3 || ext({"GL_EXT_sRGB", "GL_EXT_texture_sRGB"});
    gl.hasSRGBDecode = ext({"GL_EXT_texture_sRGB_decode"});
    gl.hasSRGBDXT = (core && ext({"GL_EXT_texture_compression_s3tc", "WEBGL_compressed_texture_s3tc",
                                  "WEBKIT_WEBGL_compressed_texture_s3tc"})) ||
                    has("GL_NV_sRGB_formats");
    gl.hasSRGBPVRTC = es && has("GL_EXT_pvrtc_sRGB");
    gl.hasES3Compatibility = core && has("GL_ARB_ES3_compatibility");
    gl.hasES31Compatibility = core && has("GL_ARB_ES3_1_compatibility");
    // Stays false on two kinds of renderer whatever they report.
    gl.hasProgramBinary = false;
    if (!Contains(renderer, "Immersion") && !gl.isVivante)
    {
        const bool levelAllows = between(2, 4) || between(9, 13) ||
                                 (!ignored && has("GL_OES_get_program_binary") && has("GL_ARB_get_program_binary"));
        // A driver can offer the interface and still list no formats, in which case nothing could
        // be saved. The query comes second, so it runs only where the level or the extensions
        // allow it.
        gl.hasProgramBinary = levelAllows && f.GetInteger(GL_NUM_PROGRAM_BINARY_FORMATS) > 0;
    }
    // The cache is prepared only when binaries can be used and a base folder has been set.
    if (gl.hasProgramBinary && !GetProgramBinaryCacheBaseGLES().empty())
        PrepareProgramBinaryCacheGLES(GetProgramBinaryCacheBaseGLES());
    // On the AEP level the extension names count even when extensions are ignored. Tessellation
    // and advanced blending below follow the same rule.
    gl.hasGeometryShaders =
        core || ((!ignored || aep) &&
                 (has("GL_ARB_geometry_shader4") || has("GL_OES_geometry_shader") || has("GL_EXT_geometry_shader")));
    gl.hasTessellation =
        between(8, 13) ||
        ((!ignored || aep) &&
         (has("GL_ARB_tessellation_shader") || has("GL_OES_tessellation_shader") || has("GL_EXT_tessellation_shader")));
    gl.useUniformBufferForSkinning = gl.hasUniformBuffers && !gl.isAdreno;
    // Labels also through the KHR interface.
    gl.hasDebugLabel = gl.useKHRDebugLabels || (has("GL_EXT_debug_label") && f.glLabelObjectEXT != nullptr);
    gl.hasFramebufferBlit = core || es3 || (ext({"GL_NV_framebuffer_blit"}) && ext({"GL_NV_read_buffer"})) ||
                            ext({"GL_ARB_framebuffer_blit"});
    gl.hasMultisampleBlit = gl.hasFramebufferBlit || has("GL_APPLE_framebuffer_multisample");
    gl.hasMultisampleBlitScaled = ext({"GL_EXT_framebuffer_multisample_blit_scaled"});
    gl.hasSRGBWriteControl = gl.isIntel || core || ext({"GL_EXT_sRGB_write_control", "GL_ARB_framebuffer_sRGB"});
    gl.hasInvalidateFramebuffer =
        between(11, 13) || es3 || ext({"GL_ARB_invalidate_subdata", "GL_EXT_discard_framebuffer"});
    // ES2 needs either the WebGL extension or both NV ones, as one of those gives the draw buffers
    // and the other the attachments to draw to.
    gl.hasDrawBuffers =
        core || es3 ||
        (es2 && (has("WEBGL_draw_buffers") || (has("GL_NV_draw_buffers") && has("GL_NV_fbo_color_attachments"))));
    // On desktop GL a draw buffer that names a missing attachment makes the framebuffer
    // incomplete, unless ES2 compatibility lifts that rule. Renderers with isIntel or isAMD keep
    // the flag even with the extension, and so does every core context when extensions are
    // ignored.
    gl.needsDrawBufferNone = core && (!ext({"GL_ARB_ES2_compatibility"}) || gl.isIntel || gl.isAMD);
    gl.hasDepth24 = es2 ? has("GL_OES_depth24") : true;
    // The first match wins: kGfxLevelCore32 stops at 1 even if a swizzle extension is listed. The
    // texture formats below read the result, some needing exactly 2 and one just a value other
    // than 0.
    if (between(2, 4) || between(7, 13))
        gl.textureSwizzleLevel = 2;
    else if (L == kGfxLevelCore32)
        gl.textureSwizzleLevel = 1;
    else if (ext({"GL_ARB_texture_swizzle", "GL_EXT_texture_swizzle"}))
        gl.textureSwizzleLevel = 2;
    else if (ext({"GL_APPLE_texture_format_BGRA8888", "GL_EXT_texture_format_BGRA8888",
                  "GL_IMG_texture_format_BGRA8888"}))
        gl.textureSwizzleLevel = 1;
    else
        gl.textureSwizzleLevel = 0;
    // Comes before the level test, so that isAMD with a version below 4 is refused even where the
    // level would allow storage. In the last branch GL_EXT_texture_storage isn't enough on an ES2
    // level whose version string says 2 or less, unless GL_APPLE_texture_max_level is there too.
    // The probe picks its upload call by this flag.
    if (gl.isAMD && major < 4)
        gl.hasTextureStorage = false;
    else if (between(10, 13) || es3)
        gl.hasTextureStorage = true;
    else
        gl.hasTextureStorage =
            ext({"GL_ARB_texture_storage"}) ||
            (ext({"GL_EXT_texture_storage"}) && !(es2 && !has("GL_APPLE_texture_max_level") && gl.esMajorVersion <= 2));
    gl.isESProfile = !core;
    gl.hasHalfFloatLinearFilter = !es2 || has("GL_OES_texture_half_float_linear") || has("GL_ARB_texture_float");
    gl.hasFloatLinearFilter = core || has("GL_OES_texture_float_linear") || has("GL_ARB_texture_float");
    gl.hasMultisampleTextures = core || between(3, 4) || ext({"GL_ARB_texture_multisample"});
    gl.isAboveES2 = !es2;
    gl.hasDesktopContext = core || HasARGV("force-desktop-glcontext");
    gl.hasStencilTexturing = between(11, 13) || between(3, 4) || ext({"GL_ARB_stencil_texturing"});
    gl.hasSamplerObjects = between(7, 13) || es3 || ext({"GL_ARB_sampler_objects"});
    gl.hasMapBufferRange = core || es3 || ext({"GL_EXT_map_buffer_range", "GL_ARB_map_buffer_range"});
    gl.hasCopyBuffer = core || es3 || ext({"GL_ARB_copy_buffer"});
    gl.hasVertexArrayObjects =
        core || between(3, 4) || has("GL_ARB_vertex_array_object") || has("GL_OES_vertex_array_object");
    gl.hasIndirectParameters = ext({"GL_ARB_indirect_parameters"});
    gl.hasQueryBuffer = between(12, 13) || ext({"GL_ARB_query_buffer_object", "GL_AMD_query_buffer_object"});
    gl.hasClearBuffer = between(12, 13) || ext({"GL_ARB_clear_buffer_object"});
    gl.hasDrawIndirect = between(8, 13) || between(3, 4) || ext({"GL_ARB_draw_indirect"});
    gl.hasBaseVertex = core || ext({"GL_EXT_draw_elements_base_vertex", "GL_OES_draw_elements_base_vertex",
                                    "GL_ARB_draw_elements_base_vertex"});
    gl.hasPackedDepthStencil =
        core || es3 || (es2 && (has("GL_OES_packed_depth_stencil") || has("GL_EXT_packed_depth_stencil")));
    // True from 4.5 on, as 45 is above 44, and with isAMD alone. It is separate from
    // hasDirectStateAccess, which can be true at the same time.
    gl.avoidDirectStateAccess = major * 10 + minor > 44 && gl.isAMD;
    gl.hasDirectStateAccess = L == kGfxLevelCore45 || ext({"GL_ARB_direct_state_access"});
    // False in one case: an ES2 level on a renderer that is neither isTegra nor isAdreno.
    gl.hasHighpFragment = !(es2 && !gl.isTegra && !gl.isAdreno);
    gl.hasShaderTextureLod = es2 ? has("GL_EXT_shader_texture_lod") : true;
    gl.maliBufferPath = gl.isMali;
    gl.isCoreProfile = core;
    gl.hasES2Compatibility = between(9, 13) || es || ext({"GL_ARB_ES2_compatibility"});
    // ES levels have it throughout. Core levels have it by level or by extension, but not with
    // isIntel.
    gl.hasImplementationReadFormat =
        es || (between(9, 13) ? !gl.isIntel : (ext({"GL_ARB_ES2_compatibility"}) && !gl.isIntel));
    gl.hasNVDepthNonlinear = ext({"GL_NV_depth_nonlinear"});
    gl.hasNVCoverageSample = ext({"GL_NV_coverage_sample"});
    gl.hasRenderToMipLevels = true;
    gl.adrenoFramebufferPath = gl.isAdreno;
    gl.tiledFramebufferPath = gl.isPowerVR || gl.isMali;

    // The shared record.
    caps.vendorID = 0;
    caps.shaderCaps = ShaderCapsOfLevel(L);
    caps.videoMemoryMB = float(QueryVideoMemoryMB());
    // One figure serves three fields. It is cut to 32, so a driver that reports 192 combined units
    // gives 32.
    const int units = std::min(f.GetInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS), 32);
    caps.maxTexUnits = caps.maxTexCoords = caps.maxTexImageUnits = units;
    caps.maxTextureSize = f.GetInteger(GL_MAX_TEXTURE_SIZE);
    caps.maxCubeMapSize = f.GetInteger(GL_MAX_CUBE_MAP_TEXTURE_SIZE);
    caps.maxRenderTextureSize = f.GetInteger(GL_MAX_RENDERBUFFER_SIZE);
    // Without the extension the level is 1, meaning no anisotropy, and the driver isn't asked. The
    // filter flag below follows from this value.
    caps.maxAnisoLevel = ext({"GL_EXT_texture_filter_anisotropic", "WEBKIT_EXT_texture_filter_anisotropic"})
                             ? f.GetInteger(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT)
                             : 1;
    caps.hasAnisoFilter = caps.maxAnisoLevel > 1;
    // Kept between 1 and 8: a driver that reports 0 attachments still gives one target, and
    // without draw buffers there is one whatever the driver reports.
    caps.maxMRTs = gl.hasDrawBuffers ? std::max(1, std::min(f.GetInteger(GL_MAX_COLOR_ATTACHMENTS), 8)) : 1;
    caps.hasStereoscopic3D = core && f.GetInteger(GL_STEREO) == 1;
    caps.hasMultiSample = msaaRT;
    caps.hasMultiSampleAutoResolve = msaaAutoResolve;
    caps.has3DTextures = es2 ? has("GL_OES_texture_3D") : true;
    // Reads the 3D texture flag from the line above, so the two must stay in this order.
    caps.hasRenderTo3D = caps.has3DTextures && compute;
    caps.npotTextures = caps.npotRenderTextures =
        (core || es3 || ext({"GL_OES_texture_npot", "GL_ARB_texture_non_power_of_two"})) ? 2 : 1;
    caps.hasInstancing = core || es3 || ext({"GL_NV_draw_instanced", "GL_EXT_draw_instanced", "GL_ARB_draw_instanced"});
    caps.hasSparseTextures = ext({"GL_ARB_sparse_texture", "GL_EXT_sparse_texture"}) ? 1 : 0;
    caps.hasHalfFloatVertexChannels = core || es3 || ext({"GL_OES_vertex_half_float"});
    caps.hasRenderToTexture = caps.hasRenderToCubemap = caps.hasStencil = caps.hasRawShadowDepth = true;
    // Textures and framebuffers both start at the bottom row in GL, and the
    // device draws render textures with the projection as given: nothing
    // rendered into a texture is upside down, nor is its read-back.
    caps.usesBottomUpTexcoords = true;
    // The further flag set everywhere: both faces take their own stencil.
    caps.hasTwoSidedStencil = true;
    const bool depthTextures = !es2 || has("GL_OES_depth_texture") || has("GL_GOOGLE_depth_texture") ||
                               has("WEBGL_depth_texture") || has("GL_WEBGL_depth_texture") ||
                               has("GL_ARB_depth_texture");
    // On ES2 a renderer without isAdreno is taken to support depth cubemaps; one with it has to
    // list the extension.
    const bool depthCube = core || es3 || (es2 && !gl.isAdreno) || (es2 && has("GL_OES_depth_texture_cube_map"));
    caps.hasNativeDepthTexture = depthTextures;
    caps.hasPackedDepthStencil = gl.hasPackedDepthStencil;
    // Needs all three parts: depth textures, depth cubemaps and packed depth and stencil.
    // hasShadows below asks for less, as either comparison samplers or depth textures will do.
    caps.hasNativeShadowMap = depthTextures && depthCube && gl.hasPackedDepthStencil;
    caps.hasNativeDepthCubemap = depthCube;
    caps.hasShadowComparisonSamplers = es2 ? has("GL_EXT_shadow_samplers") : true;
    caps.hasShadows = caps.hasShadowComparisonSamplers || depthTextures;
    // Reading and writing are separate features, so the write side tested here is joined with
    // hasSRGBTextures from above.
    caps.hasSRGBReadWrite = (core || es3 || ext({"GL_EXT_sRGB", "GL_ARB_framebuffer_sRGB"})) && gl.hasSRGBTextures;
    caps.hasGPUSkinning = gl.transformFeedbackLevel > 0;
    caps.hasTimerQuery = between(7, 13) || ext({"GL_ARB_timer_query", "GL_NV_timer_query",
                                                "GL_EXT_disjoint_timer_query", "GL_INTEL_timer_query"});
    caps.hasTiledGPU = gl.isPowerVR || gl.isAdreno || gl.isMali || gl.isVivante;
    caps.hasHiddenSurfaceRemovalGPU = gl.isPowerVR;
    caps.hasMipMapGeneration = true;
    caps.usesOpenGLES = es;
    caps.usesOpenGLCore = core;
    caps.deviceFeatureMask = 134;
    caps.hasMipMaxLevel = es2 ? has("GL_APPLE_texture_max_level") : true;
    caps.hasMipLevelBias = core;
    caps.hasSeparateAlphaBlend = caps.hasBlendSub = caps.hasBlendSquare = true;
    caps.hasBlendMinMax = es2 ? has("GL_EXT_blend_minmax") : true;
    caps.hasBlendAdvanced =
        ((!ignored || aep) && (has("GL_KHR_blend_equation_advanced") || has("GL_NV_blend_equation_advanced")));
    caps.hasBlendAdvancedCoherent =
        ext({"GL_KHR_blend_equation_advanced_coherent", "GL_NV_blend_equation_advanced_coherent"});
    caps.hasMipMappedRenderTextures = true;
    caps.glCoreRunsES3Programs = gl.hasES3Compatibility;
    caps.glCoreRunsES31Programs = gl.hasES31Compatibility;

    // Texture formats.
    bool* tf = caps.supportsTextureFormat;
    const bool rg = core || es3 || ext({"GL_EXT_texture_rg", "GL_ARB_texture_rg"});
    const bool floatTex = core || es3 || ext({"GL_OES_texture_float", "GL_ARB_texture_float"});
    const bool halfTex = core || es3 || ext({"GL_OES_texture_half_float", "GL_ARB_texture_float"});
    const bool s3tc = ext(
        {"GL_EXT_texture_compression_s3tc", "WEBGL_compressed_texture_s3tc", "WEBKIT_WEBGL_compressed_texture_s3tc"});
    tf[2] = tf[5] = tf[6] = false;
    tf[7] = true;
    tf[8] = core;
    // Needs swizzle level 2 exactly, while format 14 accepts 1 as well; textureSwizzleLevel must
    // therefore be settled before this table.
    tf[9] = (es ? ext({"GL_EXT_texture_norm16"}) : true) && gl.textureSwizzleLevel == 2;
    // s3tc brings formats 10 to 12 together, but a driver may offer them one by one through the
    // narrower extensions.
    tf[10] = s3tc || ext({"GL_EXT_texture_compression_dxt1", "GL_ANGLE_texture_compression_dxt1"});
    tf[11] = s3tc || ext({"GL_CHROMIUM_texture_compression_dxt3", "GL_ANGLE_texture_compression_dxt3"});
    tf[12] = s3tc || ext({"GL_CHROMIUM_texture_compression_dxt5", "GL_ANGLE_texture_compression_dxt5"});
    tf[14] = gl.textureSwizzleLevel != 0;
    // Formats 15 and 16 need the rg textures as well as half floats, format 17 half floats alone.
    // Formats 18 to 20 repeat this with full floats.
    tf[15] = tf[16] = rg && halfTex;
    tf[17] = halfTex;
    tf[18] = tf[19] = rg && floatTex;
    tf[20] = floatTex;
    const bool pvrtc = ext({"GL_IMG_texture_compression_pvrtc", "WEBGL_compressed_texture_pvrtc"});
    for (int format = 30; format <= 33; ++format)
        tf[format] = pvrtc;
    const bool etc2 =
        gl.isAMD || between(11, 13) || es3 || ext({"GL_ARB_ES3_compatibility", "WEBGL_compressed_texture_es3"});
    // An ETC2 decoder also reads ETC1 data, so format 34 follows from etc2 even when no ETC1
    // extension is listed.
    tf[34] = etc2 || ext({"GL_OES_compressed_ETC1_RGB8_texture", "WEBGL_compressed_texture_etc1"});
    tf[35] = tf[36] =
        ext({"GL_AMD_compressed_ATC_texture", "GL_ATI_texture_compression_atitc", "WEBGL_compressed_texture_atc"});
    for (int format = 41; format <= 47; ++format)
        tf[format] = etc2;
    // When extensions are ignored the names still count on the AEP level, but on no other.
    const bool astc =
        ignored ? aep && (has("GL_KHR_texture_compression_astc_ldr") || has("WEBGL_compressed_texture_astc_ldr"))
                : (has("GL_KHR_texture_compression_astc_ldr") || has("WEBGL_compressed_texture_astc_ldr"));
    for (int format = 48; format <= 59; ++format)
        tf[format] = astc;
    // Takes s3tc alone, so it can be false while formats 10 to 12 are supported through the
    // narrower extensions.
    caps.hasDXTCompression = s3tc;

    // Random-write targets: none without compute.
    bool* rw = caps.supportsRandomWriteRenderTextureFormat;
    // The reset of the GL part doesn't reach this shared table, so it is cleared here; otherwise
    // entries set by an earlier activation would remain when compute is missing.
    for (int format = 0; format < kGraphicsCapsRenderTextureFormatCount; ++format)
        rw[format] = false;
    if (compute)
    {
        for (int format : {0, 2, 11, 14, 17, 19})
            rw[format] = true;
        // Core contexts add these formats to the ones shared with ES.
        if (core)
            for (int format : {8, 12, 13, 15, 16, 18})
                rw[format] = true;
    }
    (void)es31;
    level = GfxDeviceLevelGL(L);
}

// Decides which render texture formats work, by extension rules first and then by trying them on
// the driver. It calls the raw entry points and leaves the 2D texture and framebuffer bindings at
// 0, whatever was bound before, so callers can't rely on earlier bindings.
void ProbeRenderTextureFormats(GLFunctionsGLES& f, GraphicsCaps& caps)
{
    const GLCaps& gl = caps.gl;
    const int L = gl.apiLevel;
    const bool core = L >= kGfxLevelCore32;
    const bool es2 = L == kGfxLevelES2;
    const bool es3 = L >= kGfxLevelES3 && L <= kGfxLevelES31AEP;
    const bool ignored = gl.extensionsIgnored;
    // The same rule as in DetectCaps, repeated because it depends on the stored flag for ignored
    // extensions.
    auto ext = [&f, ignored](std::initializer_list<const char*> names)
    {
        if (ignored)
            return false;
        for (const char* name : names)
            if (f.HasExtension(name))
                return true;
        return false;
    };
    const EnumMapGLES& map = f.GetEnumMap();
    // Makes a 16 by 16 texture of the format, attaches it to a new framebuffer and reports whether
    // the driver calls that complete.
    auto probe = [&](int format)
    {
        const int row = map.renderTextureFormat[format];
        // A format without a valid row in the map is unsupported. This check also keeps the index
        // into map.format within the table.
        if (row < 0 || row >= kGLESFormatCount || f.glGenTextures == nullptr || f.glGenFramebuffers == nullptr)
            return false;
        const FormatDescGLES& desc = map.format[row];
        GLuint texture = 0, framebuffer = 0;
        f.glGenTextures(1, &texture);
        f.glBindTexture(GL_TEXTURE_2D, texture);
        // Without texture storage ES2 needs special care: its glTexImage2D wants the internal
        // format to equal the external one, so the external format is passed twice.
        if (gl.hasTextureStorage && f.glTexStorage2D)
            f.glTexStorage2D(GL_TEXTURE_2D, 1, desc.internalFormat, 16, 16);
        else
            f.glTexImage2D(GL_TEXTURE_2D, 0, es2 ? desc.externalFormat : desc.internalFormat, 16, 16, 0,
                           desc.externalFormat, desc.type, nullptr);
        f.glGenFramebuffers(1, &framebuffer);
        f.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        f.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        // The answer is kept until the objects are unbound and deleted, so an unsupported format
        // leaves nothing behind either.
        const bool complete = f.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        f.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        f.glBindTexture(GL_TEXTURE_2D, 0);
        f.glDeleteFramebuffers(1, &framebuffer);
        f.glDeleteTextures(1, &texture);
        return complete;
    };
    const bool rg = core || es3 || ext({"GL_EXT_texture_rg", "GL_ARB_texture_rg"});
    // These flags stand to the left of probe in the && chains below, so a format that is ruled out
    // by extension creates no GL objects.
    const bool floatCB =
        core || es3 || ext({"GL_EXT_color_buffer_float", "GL_ARB_texture_float", "WEBGL_color_buffer_float"});
    const bool halfCB = core || es3 || ext({"GL_EXT_color_buffer_half_float", "GL_ARB_texture_float"});
    bool* rt = caps.supportsRenderTextureFormat;
    rt[0] = true;
    rt[1] = caps.hasNativeDepthTexture;
    // Asks the table directly and not through ext, so the name counts even when extensions are
    // ignored.
    rt[3] = es2 ? f.HasExtension("GL_EXT_shadow_samplers") : true;
    rt[4] = probe(4);
    rt[5] = probe(5);
    rt[6] = probe(6);
    // On ES2 the packed type needs its extension before the probe may try it; the other levels go
    // straight to the probe.
    rt[8] = (es2 ? ext({"GL_EXT_texture_type_2_10_10_10_REV"}) : true) && probe(8);
    rt[10] = false;
    rt[11] = floatCB && probe(11);
    rt[12] = rg && floatCB && probe(12);
    rt[14] = rg && floatCB && probe(14);
    rt[13] = rg && halfCB && probe(13);
    rt[15] = rg && halfCB && probe(15);
    rt[2] = halfCB && probe(2);
    // Rests on the rg test alone, without a probe.
    rt[16] = rg;
    // ES2 is refused before the probe; on the other levels the driver's answer decides.
    for (int format = 17; format <= 19; ++format)
        rt[format] = !es2 && probe(format);
}

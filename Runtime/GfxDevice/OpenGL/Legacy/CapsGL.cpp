/*
 * Turns what an OpenGL driver says about itself into the capability fields of GraphicsCaps and one
 * process-wide LegacyFeaturesGL. Filling starts with the version and the name strings, goes on to
 * extensions and limits, and ends with the workarounds, which take back some of what was granted;
 * later steps read fields set by earlier ones, so the order matters. Driver questions about
 * strings, limits and flags go through GLQueriesGL, so another implementation can stand in for the
 * current context. Versions are compared as major times ten plus minor, 14 being 1.4. An
 * environment variable turns the workarounds off.
 */
#include <GL/glew.h>

#include "Runtime/GfxDevice/OpenGL/Legacy/CapsGL.h"

#include "Compat/Win32/Win32Monitors.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/OpenGL/ContextGL.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

namespace
{
// Needs a GL context current on the calling thread, and holds no state of its own.
class CurrentContextQueries : public GLQueriesGL
{
public:
    const char* GetString(unsigned name) override { return reinterpret_cast<const char*>(glGetString(GLenum(name))); }
    bool GetIntegers(unsigned name, int* values, int count) override
    {
        // The 16 spare entries take up values beyond count, as glGetIntegerv writes as many as the
        // name has, whatever the caller expected. The odd fill value shows afterwards whether the
        // driver wrote anything.
        std::vector<GLint> read(size_t(std::max(count, 1)) + 16, -12345);
        // Errors left by earlier calls are drained first, so that the check after the query sees
        // only its own.
        while (glGetError() != GL_NO_ERROR)
        {
        }
        glGetIntegerv(GLenum(name), read.data());
        // On failure the caller's values stay untouched, which lets QueryInt hand back its
        // fallback.
        if (glGetError() != GL_NO_ERROR || read[0] == -12345)
            return false;
        for (int i = 0; i < count; ++i)
            values[i] = read[size_t(i)];
        return true;
    }
    bool GetBoolean(unsigned name) override
    {
        // A query that fails leaves this as it is, so the answer is then false.
        GLboolean value = GL_FALSE;
        glGetBooleanv(GLenum(name), &value);
        return value == GL_TRUE;
    }
};

bool WorkaroundsDisabled()
{
    // Only "yes", in any case, counts; "1" or "true" leaves the workarounds on.
    const char* value = std::getenv("QUELT_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS");
    return value != nullptr && strcasecmp(value, "yes") == 0;
}

int QueryInt(GLQueriesGL& queries, unsigned name, int fallback)
{
    int value = fallback;
    return queries.GetIntegers(name, &value, 1) ? value : fallback;
}

// The extension name alone is not enough: the driver must also list the three formats looked for
// below among its compressed ones.
bool HasS3TCCompressedFormats(GLQueriesGL& queries, const char* extensions)
{
    if (!HasGLExtension(extensions, "GL_EXT_texture_compression_s3tc"))
        return false;
    const int count = QueryInt(queries, GL_NUM_COMPRESSED_TEXTURE_FORMATS, 0);
    // Checked before the count sizes the vector, so an absurd or negative answer cannot ask for a
    // huge allocation.
    if (count <= 0 || count > 4096)
        return false;
    std::vector<int> formats(size_t(count), 0);
    if (!queries.GetIntegers(GL_COMPRESSED_TEXTURE_FORMATS, formats.data(), count))
        return false;
    auto listed = [&formats](int format) { return std::find(formats.begin(), formats.end(), format) != formats.end(); };
    return listed(GL_COMPRESSED_RGB_S3TC_DXT1_EXT) && listed(GL_COMPRESSED_RGBA_S3TC_DXT3_EXT) &&
           listed(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT);
}

// The PCI ids of the primary display from its device id string.
void GetPrimaryDisplayDeviceIDs(uint32_t& vendor, uint32_t& device)
{
    // Both stay 0 when there is no primary display or its id lacks the tag.
    vendor = device = 0;
    DISPLAY_DEVICEA display = {};
    display.cb = sizeof(display);
    for (DWORD index = 0; EnumDisplayDevicesA(nullptr, index, &display, 0); ++index)
    {
        if ((display.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE) == 0)
            continue;
        unsigned value = 0;
        // Hexadecimal, read up to the first character that is no hex digit: "VEN_1234&DEV_00AB"
        // gives 0x1234 and 0xAB.
        if (const char* at = std::strstr(display.DeviceID, "VEN_"))
            if (std::sscanf(at, "VEN_%x", &value) == 1)
                vendor = value;
        if (const char* at = std::strstr(display.DeviceID, "DEV_"))
            if (std::sscanf(at, "DEV_%x", &value) == 1)
                device = value;
        return;
    }
}

// Reads caps.gl.isAMD, so the vendor flags must be set before the call. An extension string that
// is empty turns off whatever rests on an extension alone, while the version tests still apply.
void FillCapabilities(GraphicsCaps& caps, GLQueriesGL& queries, const char* ext, int version)
{
    LegacyFeaturesGL& features = GetLegacyFeaturesGL();
    caps.hasHalfFloatVertexChannels = HasGLExtension(ext, "GL_ARB_half_float_vertex");
    features.hasSeamlessCubeMap = caps.gl.hasSeamlessCubemap = HasGLExtension(ext, "GL_ARB_seamless_cube_map");
    caps.maxTextureSize = caps.maxRenderTextureSize = QueryInt(queries, GL_MAX_TEXTURE_SIZE, 0);
    caps.maxCubeMapSize = QueryInt(queries, GL_MAX_CUBE_MAP_TEXTURE_SIZE, 0);
    caps.hasBlendSquare = HasGLExtension(ext, "GL_NV_blend_square");
    caps.hasSeparateAlphaBlend = HasGLExtension(ext, "GL_EXT_blend_func_separate");
    // Where colour and alpha can have separate blend factors, separate equations are asked for as
    // well. A driver with blend_subtract and blend_func_separate but no blend_equation_separate
    // therefore gets hasBlendSub false; without blend_func_separate the last extension is not
    // needed.
    const bool separateEquation = !caps.hasSeparateAlphaBlend || HasGLExtension(ext, "GL_EXT_blend_equation_separate");
    caps.hasBlendSub = HasGLExtension(ext, "GL_EXT_blend_subtract") && separateEquation;
    caps.hasBlendMinMax = HasGLExtension(ext, "GL_EXT_blend_minmax") && separateEquation;
    // The fallback is 0, so a failed query reports no attributes, whereas the texture units on the
    // next line never go below 1.
    features.maxVertexAttribs = caps.gl.maxVertexAttribs = std::min(QueryInt(queries, GL_MAX_VERTEX_ATTRIBS, 0), 16);
    caps.maxTexUnits = std::clamp(QueryInt(queries, GL_MAX_TEXTURE_UNITS, 1), 1, 32);
    // RGBM textures stay encoded (with three units or more): the programs
    // decode them as the lightmap decode values say.
    caps.hasFeature9 = true;
    caps.maxTexImageUnits = std::min(QueryInt(queries, GL_MAX_TEXTURE_IMAGE_UNITS, 0), 32);
    caps.maxTexCoords = std::min(QueryInt(queries, GL_MAX_TEXTURE_COORDS, 0), 8);
    caps.hasAnisoFilter = HasGLExtension(ext, "GL_EXT_texture_filter_anisotropic");
    caps.maxAnisoLevel = caps.hasAnisoFilter ? QueryInt(queries, GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, 1) : 1;
    caps.hasMipLevelBias = version >= 14;
    caps.hasDXTCompression = HasS3TCCompressedFormats(queries, ext);
    features.hasMapBufferRange = caps.gl.hasMapBufferRange = HasGLExtension(ext, "GL_ARB_map_buffer_range");
    features.hasInvalidateSubdata = HasGLExtension(ext, "GL_ARB_invalidate_subdata");
    caps.has3DTextures = HasGLExtension(ext, "GL_EXT_texture3D") || version >= 12;
    caps.npotTextures = caps.npotRenderTextures = HasGLExtension(ext, "GL_ARB_texture_non_power_of_two") ? 2 : 0;
    caps.hasTimerQuery = false;
    caps.hasMultiSampleRenderTextures =
        HasGLExtension(ext, "GL_ARB_multisample") && HasGLExtension(ext, "GL_EXT_framebuffer_multisample");
    // The limit is asked for only when multisampled render textures are available, and is 1 at
    // least, so code may use it as a sample count without testing for 0.
    features.maxSamples = caps.gl.maxSamples =
        caps.hasMultiSampleRenderTextures ? std::max(QueryInt(queries, GL_MAX_SAMPLES_EXT, 1), 1) : 1;
    caps.hasMultiSample = caps.hasMultiSampleRenderTextures;
    caps.hasSRGBReadWrite =
        HasGLExtension(ext, "GL_EXT_texture_sRGB") && HasGLExtension(ext, "GL_EXT_framebuffer_sRGB");
    caps.hasRenderToTexture = caps.hasShadows = HasGLExtension(ext, "GL_EXT_framebuffer_object");
    caps.hasPackedDepthStencil = caps.gl.hasPackedDepthStencil = HasGLExtension(ext, "GL_EXT_packed_depth_stencil");
    features.hasDrawBuffers = HasGLExtension(ext, "GL_ARB_draw_buffers");
    caps.maxMRTs = features.hasDrawBuffers ? std::clamp(QueryInt(queries, GL_MAX_DRAW_BUFFERS, 1), 1, 8) : 1;
    features.hasFramebufferBlit = caps.gl.hasFramebufferBlit = HasGLExtension(ext, "GL_EXT_framebuffer_blit");
    features.filterUniformValues = caps.gl.isAMD;
    caps.hasMipMappedRenderTextures = version >= 14 || HasGLExtension(ext, "GL_SGIS_generate_mipmap");
    caps.hasSparseTextures = HasGLExtension(ext, "GL_ARB_texture_storage") &&
                                     HasGLExtension(ext, "GL_ARB_sparse_texture") &&
                                     HasGLExtension(ext, "GL_ARB_internalformat_query")
                                 ? 1
                                 : 0;
    const bool depthTextures = HasGLExtension(ext, "GL_ARB_depth_texture");

    const bool floatTextures = version >= 30 || HasGLExtension(ext, "GL_ARB_texture_float");
    features.hasFloatTextures = floatTextures;
    const bool rg = HasGLExtension(ext, "GL_ARB_texture_rg");
    // Everything is granted first and the float formats are then narrowed by the two loops below;
    // run in another order, this loop would undo them.
    for (int format = 0; format <= 21; ++format)
        caps.supportsTextureFormat[format] = true;
    for (int format : {6, 17, 20})
        caps.supportsTextureFormat[format] = floatTextures;
    // These need both float and one- or two-channel textures. With version 30 but no
    // GL_ARB_texture_rg, 6, 17 and 20 stay on and these four go off.
    for (int format : {15, 16, 18, 19})
        caps.supportsTextureFormat[format] = floatTextures && rg;

    const bool rt = caps.hasRenderToTexture;
    const bool half = rt && floatTextures && HasGLExtension(ext, "GL_ARB_half_float_pixel");
    const bool floatColor =
        rt && floatTextures &&
        (HasGLExtension(ext, "GL_ARB_color_buffer_float") || HasGLExtension(ext, "GL_APPLE_float_pixels"));
    bool* rtFormats = caps.supportsRenderTextureFormat;
    // Starts from nothing, so an index not set below, such as 9, stays unsupported.
    std::fill(rtFormats, rtFormats + kGraphicsCapsRenderTextureFormatCount, false);
    rtFormats[0] = rtFormats[7] = rt;
    // Rests on depth textures alone, not on framebuffer objects, unlike the colour formats around
    // it.
    rtFormats[1] = rtFormats[3] = depthTextures;
    rtFormats[4] = rtFormats[5] = rtFormats[6] = rt;
    rtFormats[8] = true;
    rtFormats[10] = false;
    rtFormats[2] = half;
    rtFormats[11] = floatColor;
    // Both conditions already include framebuffer objects and float textures. With those and
    // GL_ARB_texture_rg, but neither a half-float nor a float colour extension, 16 is on while 2
    // and 11 to 15 are off.
    rtFormats[12] = rtFormats[14] = floatColor && rg;
    rtFormats[13] = rtFormats[15] = half && rg;
    rtFormats[16] = rt && rg;

    // Whatever the driver.
    caps.hasClearLimitedToViewport = false;
    caps.reversedVertexColorByteOrder = false;
    caps.hasRenderTargetArrayIndependentBitDepths = true;
    caps.hasStencil = true;
    caps.hasTwoSidedStencil = true;
    caps.hasNativeDepthTexture = true;
    caps.hasRawShadowDepth = true;
    caps.usesBottomUpTexcoords = true;
}
} // namespace

GLQueriesGL& GetCurrentContextQueriesGL()
{
    static CurrentContextQueries queries;
    return queries;
}

// One instance for the process, handed out by reference: FillGraphicsCapsGL resets it and
// FillCapabilities and ApplyGLDriverWorkarounds write into it, so a reference kept by a caller
// sees the new values after a refill.
LegacyFeaturesGL& GetLegacyFeaturesGL()
{
    static LegacyFeaturesGL features;
    return features;
}

bool HasGLExtension(const char* extensions, const char* name)
{
    return extensions != nullptr && name != nullptr && std::strstr(extensions, name) != nullptr;
}

// "3.1.0 Build" gives 3 and 1 and returns 31. Only one digit of the minor number is read, which
// keeps the result in order: "2.10" gives 21, not 30. Null, or text that does not start with a
// digit, gives 0. Either out pointer may be null.
int ParseGLVersionNumber(const char* version, int* outMajor, int* outMinor)
{
    int major = 0, minor = 0;
    if (version != nullptr)
    {
        const char* c = version;
        while (*c >= '0' && *c <= '9')
            major = major * 10 + (*c++ - '0');
        if (*c == '.' && c[1] >= '0' && c[1] <= '9')
            minor = c[1] - '0';
    }
    if (outMajor)
        *outMajor = major;
    if (outMinor)
        *outMinor = minor;
    return major * 10 + minor;
}

void FillGraphicsCapsGL(GraphicsCaps& caps, GLQueriesGL& queries)
{
    // Features from an earlier context must not survive into this one.
    GetLegacyFeaturesGL() = LegacyFeaturesGL();
    const char* versionText = queries.GetString(GL_VERSION);
    if (versionText == nullptr)
        versionText = "";
    int major = 0, minor = 0;
    int version = ParseGLVersionNumber(versionText, &major, &minor);

    const char* renderer = queries.GetString(GL_RENDERER);
    const char* vendor = queries.GetString(GL_VENDOR);
    caps.rendererString = renderer ? renderer : "";
    caps.vendorString = vendor ? vendor : "";
    caps.driverVersionString = versionText;
    // These point into the strings held by caps, so those must not be assigned again while r and v
    // are in use.
    const char* r = caps.rendererString.c_str();
    const char* v = caps.vendorString.c_str();
    caps.gl.isNVIDIA = std::strstr(v, "NVIDIA") || std::strstr(v, "Nvidia");
    caps.gl.isAMD =
        std::strstr(v, "ATI") || std::strstr(v, "Advanced Micro Devices") || std::strstr(v, "X.Org R300 Project");
    caps.gl.isIntel = std::strstr(v, "INTEL") || std::strstr(v, "Intel") || std::strstr(r, "Intel");

    if (!WorkaroundsDisabled())
    {
        // A listed renderer that claims 2.0 or later is handled as 1.1. All three numbers change
        // together, so the version tests in FillCapabilities, the shader level and the displayed
        // version agree.
        if (std::strncmp(v, "SiS", 3) == 0 && (std::strstr(r, "Compatible VGA") || std::strstr(r, "630/730")) &&
            version >= 20)
        {
            printf_console("GL: Wrong GL version reported, treating as GL 1.1\n");
            major = 1;
            minor = 1;
            version = 11;
        }
    }
    else
        printf_console("GL: disabling graphics workarounds\n");

    caps.legacyOpenGLVersion = version;
    caps.glMajorVersion = major;
    caps.glMinorVersion = minor;
    caps.glLevel = kGfxLevelLegacyDesktop;
    caps.gl.apiLevel = kGfxLevelLegacyDesktop;
    caps.gl.majorVersion = major;
    caps.gl.minorVersion = minor;
    char display[200];
    // The bracket keeps the driver's own text even when the numbers were overridden, so the log
    // shows both. Text too long for the array is cut off.
    std::snprintf(display, sizeof(display), "OpenGL %d.%d [%s]", major, minor, versionText);
    caps.fixedVersionString = display;

    GetPrimaryDisplayDeviceIDs(caps.vendorID, caps.rendererID);
    std::string driver;
    const bool haveDriver = QueryDisplayDriverLine(driver);
    caps.driverLibraryString = haveDriver ? driver.c_str() : "n/a";

    printf_console("OpenGL:\n");
    printf_console("    Version:  %s\n", caps.fixedVersionString.c_str());
    printf_console("    Renderer: %s\n", caps.rendererString.c_str());
    printf_console("    Vendor:   %s\n", caps.vendorString.c_str());
    if (haveDriver)
        printf_console("    Driver:   %s\n", caps.driverLibraryString.c_str());
    // Has to be known before ApplyGLDriverWorkarounds, which may raise it.
    caps.videoMemoryMB = float(QueryVideoMemoryMB());
    const char* extensions = queries.GetString(GL_EXTENSIONS);
    // GL gives null here on error and in core profiles, which have no single extension string.
    if (extensions == nullptr)
        extensions = "";
    printf_console("    VRAM:     %.0f MB (via %s)\n", double(caps.videoMemoryMB), "shell");
    printf_console("    Extensions: %s\n", extensions);

    FillCapabilities(caps, queries, extensions, version);
    // Must follow FillCapabilities, which would otherwise set again what this takes away.
    ApplyGLDriverWorkarounds(caps);
    caps.shaderCaps = version >= 20 ? 30 : 20;
    // Only ever set, not cleared: without stereo the field keeps the value the caller passed in.
    if (queries.GetBoolean(GL_STEREO))
        caps.hasStereoscopic3D = true;
}

// Works on caps that are already filled, reading the vendor flag, version, renderer and memory
// size. The flags are cleared before the early return, so with workarounds disabled none is left
// on from before.
void ApplyGLDriverWorkarounds(GraphicsCaps& caps)
{
    LegacyFeaturesGL& features = GetLegacyFeaturesGL();
    features.depthOnlyNeedsColorBuffer = false;
    std::fill(std::begin(features.workaroundFlags), std::end(features.workaroundFlags), false);
    if (WorkaroundsDisabled())
    {
        printf_console("GL: disabling graphics workarounds\n");
        return;
    }
    features.depthOnlyNeedsColorBuffer = true;
    // 3.0 (30) still falls under this, 3.1 (31) no longer does.
    if (caps.gl.isIntel && caps.legacyOpenGLVersion < 31)
    {
        const char* renderer = caps.rendererString.c_str();
        // The named renderers lose rendering to textures altogether, so every field that builds on
        // it is withdrawn too: shadows, mipmapped targets, all target formats and more than one
        // target.
        if ((std::strstr(renderer, "965/963") || std::strstr(renderer, "Broadwater")) && caps.hasRenderToTexture)
        {
            printf_console("GL: Disabling render to texture on Intel card (buggy)\n");
            caps.hasRenderToTexture = false;
            caps.hasShadows = false;
            caps.hasMipMappedRenderTextures = false;
            std::fill(caps.supportsRenderTextureFormat,
                      caps.supportsRenderTextureFormat + kGraphicsCapsRenderTextureFormatCount, false);
            caps.maxMRTs = 1;
        }
        printf_console("GL: disabling shadows on Intel 9xx (buggy)\n");
        // Applies to the whole branch: the other renderers keep render textures, but without the
        // depth format and shadows.
        caps.supportsRenderTextureFormat[kGraphicsCapsDepthRenderTextureFormat] = false;
        caps.hasShadows = false;
        caps.hasMipMappedRenderTextures = false;
    }
    printf_console("GL: Detected %.0f MB VRAM\n", double(caps.videoMemoryMB));
    // A figure of 0 or 16 becomes 32, and 32 itself stays. The line above has already logged the
    // reported size.
    if (caps.videoMemoryMB < 32.0f)
    {
        printf_console("GL: VRAM amount suspiciously low (less than 32MB for fragment program card)\n");
        caps.videoMemoryMB = 32.0f;
    }
}

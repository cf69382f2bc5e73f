#pragma once
// BlitterGLES: copies a texture region into the bound render target with
// its own small program, one triangle over the viewport, where a
// framebuffer blit cannot scale or convert. One per context, owned by its
// FramebufferManagerGLES. A program that fails to compile or link is not
// used: blits then report and draw nothing. Device thread only.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GLIncludesGLES.h"

#include <string>

class GfxDeviceGLES;
class GLFunctionsGLES;
struct DeviceDepthState;
struct DeviceStencilState;
struct DeviceBlendState;
struct DeviceRasterState;

enum BlitterOutputGLES
{
    // Alpha written as 1.
    kBlitterOutputOpaque = 0,
    kBlitterOutputKeepAlpha = 1,
};

enum BlitterConversionGLES
{
    kBlitterConversionNone = 0,
    kBlitterConversionLinearToSRGB = 1,
};

struct BlitterUVGLES
{
    float offsetU, offsetV, scaleU, scaleV;
};

class BlitterGLES
{
public:
    ~BlitterGLES();
    // True when the program exists; nothing happens when it already does.
    // A failed attempt is not repeated until Release.
    bool Create(GfxDeviceGLES& device, int outputKind, int conversion);
    // False, drawing nothing, without a program.
    bool Draw(GfxDeviceGLES& device, TextureID texture, const BlitterUVGLES& uv);
    // The region of the source into the destination rectangle of the bound
    // target; viewport and scissor are restored after.
    bool Blit(GfxDeviceGLES& device, int sourceWidth, int sourceHeight, TextureID texture, int x, int y, int width,
              int height, int destX, int destY, int destWidth, int destHeight);
    void Release(GLFunctionsGLES& gl);
    // Clears the record without GL calls: the context its names belong to
    // is gone.
    void Forget() { *this = BlitterGLES(); }
    bool IsReady() const { return m_Program != 0; }
    GLuint GetProgram() const { return m_Program; }

    static BlitterUVGLES RegionUV(int sourceWidth, int sourceHeight, int x, int y, int width, int height);
    // The two sources for a GL level, output kind and conversion.
    static std::string VertexSource(int level);
    static std::string FragmentSource(int level, int outputKind, int conversion);

private:
    GLuint m_Program = 0;
    GLuint m_VertexBuffer = 0;
    GLuint m_IndexBuffer = 0;
    GLint m_TexLocation = -1;
    GLint m_UVLocation = -1;
    bool m_Failed = false;
    const DeviceDepthState* m_Depth = nullptr;
    const DeviceStencilState* m_Stencil = nullptr;
    const DeviceBlendState* m_Blend = nullptr;
    const DeviceRasterState* m_Raster = nullptr;
};

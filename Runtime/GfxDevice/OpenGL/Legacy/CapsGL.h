#pragma once
// The capabilities of the legacy OpenGL device: filled once from the GL
// strings, limits and extension list of the master context, then the
// switches for drivers known to fail. The queries go through an interface so
// that the rules can be checked against a driver that is not there. Main
// thread (or the thread that owns the device), at device creation.

#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <string>

// What the capability pass asks of the driver.
class GLQueriesGL
{
public:
    virtual ~GLQueriesGL() {}
    // Null when the driver has no such string.
    virtual const char* GetString(unsigned name) = 0;
    // Fills up to count values; false when the driver does not answer.
    virtual bool GetIntegers(unsigned name, int* values, int count) = 0;
    virtual bool GetBoolean(unsigned name) = 0;
};

// The driver of the current context (through GLEW's entry points).
GLQueriesGL& GetCurrentContextQueriesGL();

// What the legacy device reads besides the shared record: features the
// record has no field for.
struct LegacyFeaturesGL
{
    bool hasMapBufferRange = false;
    bool hasInvalidateSubdata = false;
    bool hasFramebufferBlit = false;
    bool hasFloatTextures = false;
    bool hasDrawBuffers = false;
    bool hasSeamlessCubeMap = false;
    // Uniform and matrix uploads skip values the program already holds
    // (AMD drivers only).
    bool filterUniformValues = false;
    int maxSamples = 1;
    int maxVertexAttribs = 0;
    // The workaround pass clears all four; only the first is ever set here.
    bool depthOnlyNeedsColorBuffer = false;
    bool workaroundFlags[3] = {false, false, false};
};
LegacyFeaturesGL& GetLegacyFeaturesGL();

// Substring search in the extension string, as the drivers of this era
// expect to be asked.
bool HasGLExtension(const char* extensions, const char* name);

// major * 10 + minor of a GL_VERSION text: digits up to '.', then the one
// digit after it; any other character ends the parse.
int ParseGLVersionNumber(const char* version, int* major, int* minor);

void FillGraphicsCapsGL(GraphicsCaps& caps, GLQueriesGL& queries);
void ApplyGLDriverWorkarounds(GraphicsCaps& caps);

#pragma once
// What the OpenGL / OpenGL ES device can do on the context just made: the
// final level (a driver older than the request lowers it), the driver's
// identification on the console, the GL part of the caps record and the
// shared caps fields this device sets, then the render-texture formats the
// driver can really render to. Run once per activation, on the device's
// thread, with the context current.

#include "Runtime/GfxDevice/GraphicsCaps.h"

class GLFunctionsGLES;

// The table's level is the request; level receives the final one, which
// the table and the caps record also take.
void DetectCaps(GLFunctionsGLES& functions, GraphicsCaps& caps, GfxDeviceLevelGL& level);
// Needs the format table of the final level.
void ProbeRenderTextureFormats(GLFunctionsGLES& functions, GraphicsCaps& caps);
// The ceiling a driver of this version puts on a core request.
GfxDeviceLevelGL GetCoreLevelCeilingGLES(int major, int minor);

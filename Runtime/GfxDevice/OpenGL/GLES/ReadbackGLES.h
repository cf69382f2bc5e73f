#pragma once
// Copies out of the bound render target of the OpenGL / OpenGL ES device:
// resolves of multisampled surfaces, grabs into a render texture and pixel
// read-backs into an image. Every call restores the framebuffer bindings it
// changed. Device thread.

#include "Runtime/GfxDevice/OpenGL/GLES/RenderSurfaceGLES.h"

class BarrierTrackerGLES;
class FramebufferManagerGLES;
class ImageReference;

// What is read: the framebuffer bound for drawing and its first colour
// surface (the back buffer's for the default framebuffer).
struct ReadSourceGLES
{
    GLuint framebuffer = 0;
    RenderSurfaceGLES* surface = nullptr;
};

// Whether a copy from the source (into the destination, which may be null)
// must resolve samples first.
bool NeedsResolveGLES(GLFunctionsGLES& gl, const ReadSourceGLES& source, const RenderSurfaceGLES* destination);
// Whether glCopyTexSubImage2D converts between the two format rows.
bool CanCopyTexSubImageGLES(const GLFunctionsGLES& gl, int sourceRow, int destinationRow);

// The destination framebuffers come from the context's manager. With a
// barrier tracker, each copy first waits for shader writes to the surfaces
// it reads or writes.
void ResolveColorSurfaceGLES(GLFunctionsGLES& gl, FramebufferManagerGLES& framebuffers, RenderSurfaceGLES* source,
                             RenderSurfaceGLES* destination, BarrierTrackerGLES* barriers = nullptr);
void ResolveDepthIntoTextureGLES(GLFunctionsGLES& gl, FramebufferManagerGLES& framebuffers, GLuint currentFramebuffer,
                                 RenderSurfaceGLES* depth, BarrierTrackerGLES* barriers = nullptr);
void GrabIntoRenderTextureGLES(GLFunctionsGLES& gl, FramebufferManagerGLES& framebuffers, const ReadSourceGLES& source,
                               RenderSurfaceGLES* destination, int x, int y, int width, int height,
                               BarrierTrackerGLES* barriers = nullptr);
// Reads (x, y, width, height) into the image at (destX, destY). False for
// image formats it cannot take and for a rectangle that does not fit the
// image; the image is then unchanged.
bool ReadbackImageGLES(GLFunctionsGLES& gl, const ReadSourceGLES& source, ImageReference& image, int x, int y,
                       int width, int height, int destX, int destY, BarrierTrackerGLES* barriers = nullptr);

#pragma once
// The reference frame: the demo scene drawn with bare OpenGL 3.2 Core over
// Mesa's EGL, none of the engine's rendering code in between. It draws off
// screen into a framebuffer object (read back as an image), into a pbuffer
// it presents to (the frame benchmark), or into an X11 window. One thread:
// the one that made it.

#include "Tests/FirstFrame/DemoReferenceScene.h"
#include "Tests/Support/Pictures/PictureImage.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// 8-bit RGBA, top row first, as the screen shows it.
using ReferenceImage = PictureImage;

class ReferenceFrameGL
{
public:
    enum class Target
    {
        kOffscreen, // a framebuffer object on a surfaceless context
        kPbuffer,   // the surface of a pbuffer, presented with a swap
        kWindow,    // the surface of an X11 window (display from $DISPLAY)
    };
    ReferenceFrameGL();
    ~ReferenceFrameGL();
    ReferenceFrameGL(const ReferenceFrameGL&) = delete;
    ReferenceFrameGL& operator=(const ReferenceFrameGL&) = delete;

    // False with the reason (no EGL, no GL 3.2 Core, no display, a shader
    // that does not build).
    bool Create(const DemoReferenceScene& scene, Target target, int width, int height, std::string* error);

    // Clears and draws the cube; a window or pbuffer is presented.
    void DrawFrame();
    // Clears and draws the cube once at each position (a translation of the
    // demo's cube, one draw each with its own matrices); presented as above.
    void DrawCubes(const std::vector<std::array<float, 3>>& positions);
    // Waits for the frame and reads it back.
    ReferenceImage ReadFrame();
    // Drains the window's events; false once it was closed.
    bool PumpWindow();

private:
    struct State;
    std::unique_ptr<State> m_State;
};

// Draws one frame of the demo scene off screen, sampled as the player samples
// it: the reference image of that size.
bool RenderDemoReferenceImage(int width, int height, ReferenceImage& image, std::string* error);

// Writes the image as a PNG (through stb_image_write).
bool WriteReferencePng(const std::string& path, const ReferenceImage& image);

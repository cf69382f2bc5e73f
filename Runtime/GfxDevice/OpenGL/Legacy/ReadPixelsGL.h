#pragma once
// Pixel reads of the legacy OpenGL device (screenshots and image read-back)
// and its texture format table. A read from a framebuffer that cannot be
// read directly (the off-screen framebuffer standing for the window, or a
// multisampled one) is first blitted into a temporary texture. Used by the
// thread that owns the device.

#include <cstddef>
#include <cstdint>

// One row of the texture format table, by texture format.
struct TextureFormatGL
{
    unsigned internalFormat;
    unsigned internalFormatSRGB;
    unsigned externalFormat; // 0 for compressed formats
    unsigned type;
};
// Null for formats without a row.
const TextureFormatGL* GetTextureFormatGL(int format);

// Reads the rectangle of the bound framebuffer into destination (rows bottom
// first, as GL gives them, with the pack state the caller set; float and
// half-float reads through a float temporary). mainFramebuffer is the name that stands for the
// window (0 for the window's own). False, with the error logged and the
// bindings as they were, when the read cannot be made.
bool ReadPixelsGL(int x, int y, int width, int height, unsigned format, unsigned type, void* destination,
                  unsigned mainFramebuffer);

// Clears the errors earlier calls left, so the next check sees only its own.
void DrainErrorsGL();

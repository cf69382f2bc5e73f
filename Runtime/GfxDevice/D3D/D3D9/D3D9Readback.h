#pragma once
// The Direct3D 9 back-end's reads of render target 0: screenshots, pixel
// reads into images and grabs into render textures. Engine rectangles start
// at the bottom left, Direct3D surfaces at the top, so every read flips. A
// multisampled target is resolved into a temporary one first, then copied
// into a system-memory surface (GetRenderTargetData) and locked read-only.
// The device operations CaptureScreenshot, ReadbackImage and
// GrabIntoRenderTexture forward here. The thread that owns the graphics
// device.

#include "Compat/D3D9/D3D9Device.h"
#include "Runtime/Textures/Image.h"

#include <cstdint>

// The Direct3D rectangle of an engine read of a target `targetHeight` high:
// (x, H - y - height, x + width, H - y).
RECT D3D9ReadRect(int x, int y, int width, int height, int targetHeight);
// The read lies inside the target; otherwise "Trying to read pixel out of
// bounds, reading (x, y, w, h) from (W, H)" is logged and false returned.
bool CheckD3D9ReadBounds(int x, int y, int width, int height, int targetWidth, int targetHeight);

// Locked rows of a target format into RGBA32 pixels, rows from the bottom
// up (the first locked row is the last output row): A8R8G8B8 as stored,
// X8R8G8B8 and X1R5G5B5 with alpha 255 (their fourth byte and top bit are
// undefined), R5G6B5 with alpha 255, A1R5G5B5 with alpha 0x80 or 0; channels
// shifted to the top of their bytes. False for other formats.
bool ConvertD3D9ScreenshotRows(D3DFORMAT format, const uint8_t* bits, int pitch, int width, int height, uint8_t* out);
// Locked rows of a target format into `image` at (destinationX,
// destinationY), written from row destinationY + height - 1 downwards. False,
// writing nothing, for a combination it cannot convert (the 8-bit and 16-bit
// targets into ARGB32 or RGB24, the half and float targets into ARGBFloat,
// RGBAFloat or RGBAHalf) or a rectangle outside the image.
bool ConvertD3D9ReadbackRows(D3DFORMAT format, const uint8_t* bits, int pitch, int width, int height,
                             ImageReference& image, int destinationX, int destinationY);

// CaptureScreenshot: width x height RGBA32 pixels of render target 0 into
// `out`, bottom row first.
bool CaptureD3D9Screenshot(IDirect3DDevice9* device, int x, int y, int width, int height, uint8_t* out);
// ReadbackImage: the rectangle of render target 0 into the image.
bool ReadbackD3D9Image(IDirect3DDevice9* device, ImageReference& image, int x, int y, int width, int height,
                       int destinationX, int destinationY);
// GrabIntoRenderTexture: the rectangle of render target 0 stretched into the
// whole level 0 of `destination` (the render texture's texture record; null
// does nothing).
void GrabD3D9IntoTexture(IDirect3DDevice9* device, IDirect3DBaseTexture9* destination, int x, int y, int width,
                         int height);

#pragma once
// A new texture from PNG or JPEG bytes, for downloads. May be called from
// any thread: the decoding runs on the caller's thread, the instance ID,
// upload and awake run as a main-thread job that the call waits for (so the
// main thread must be running its jobs, as the player loop does each frame).

#include <cstddef>

class Texture2D;

// Null when the bytes do not decode; the texture otherwise.
Texture2D* CreateTextureFromImageData(const void* data, size_t size, bool markNonReadable);

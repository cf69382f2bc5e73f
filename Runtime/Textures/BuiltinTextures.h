#pragma once
// The small textures the engine makes for itself once the device exists:
// constant colours, the normal-map neutral, attenuation, halo, random
// rotations, the specular lookup, dither masks and a default texture per
// dimension, bound to the device's built-in texture slots. Main thread.

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class Texture2D;
class Cubemap;

// The whole set-up; a second call does nothing.
void InitializeBuiltinTextures();
// Tests: destroys the textures and allows the set-up to run again.
void CleanupBuiltinTexturesForTests();

// The texture a texture property of that dimension falls back to.
TextureID GetDefaultTextureID(int dimension);
const BuiltinTexEntry& GetDefaultTextureBinding(int dimension);

// Null before InitializeBuiltinTextures and after the cleanup; the ids are
// then kNoTextureID.
Texture2D* GetWhiteTexture();
Texture2D* GetBlackTexture();
Texture2D* GetAttenuationTexture();
Texture2D* GetHaloTexture();
Cubemap* GetBlackCubeTexture();
TextureID GetBlackTextureID();
TextureID GetBlackCubeTextureID();

#pragma once
// The Direct3D 9 back-end's texture uploads and texture IDs over a device:
// 2D, cube and volume uploads into D3DPOOL_MANAGED textures (usage 0), sub-
// rectangles, deletion, plug-in textures and the records render textures
// register. Records come from the pool and live in the texture ID map; an
// upload of another size, format or level count under an ID makes a new
// texture instead of writing into the old levels. Data is checked against
// each locked level: a short source or a lock too small is refused with a
// message and nothing is written past either. The device operations
// UploadTexture2D, UploadTextureSubData2D, UploadTextureCube,
// UploadTexture3D, DeleteTexture, RegisterNativeTexture,
// UnregisterNativeTexture and GetNativeTexturePointer forward here. The
// thread that owns the graphics device.

#include "Compat/D3D9/D3D9Device.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9TextureBindings.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9TextureRecords.h"

#include <cstddef>
#include <cstdint>

// What the uploads work on: the device (null: nothing happens), the record
// pool and the sampler cache; capabilities come from GetGraphicsCapsD3D9()
// and GetGraphicsCaps().
struct D3D9TextureStore
{
    IDirect3DDevice9* device;
    TextureRecordPoolD3D9& pool;
    D3D9TextureBindings& bindings;
};

// Dimension 2 only ("Incorrect texture dimension!" otherwise); DXT goes up
// as DXT where the device has it and colour space is not 2, else decoded to
// 32 bits; a usage mode other than 0 forces 32 bits.
void UploadD3D9Texture2D(D3D9TextureStore& store, TextureID id, int dimension, const uint8_t* data, size_t dataSize,
                         int width, int height, int format, int mipCount, int usageMode, int colorSpace);
// Six faces of `faceDataSize` bytes each, +X, -X, +Y, -Y, +Z, -Z.
void UploadD3D9TextureCube(D3D9TextureStore& store, TextureID id, const uint8_t* data, size_t dataSize,
                           size_t faceDataSize, int size, int format, int mipCount, int colorSpace);
void UploadD3D9Texture3D(D3D9TextureStore& store, TextureID id, const uint8_t* data, size_t dataSize, int width,
                         int height, int depth, int format, int mipCount);
// A rectangle of one level of an ID's 2D texture; nothing for an ID without
// a texture, a level other than 0 on devices without mip-maps, or a
// rectangle outside the level (with a message).
void UploadD3D9TextureSubData2D(D3D9TextureStore& store, TextureID id, const uint8_t* data, size_t dataSize,
                                int mipLevel, int x, int y, int width, int height, int format);
// Releases the texture, forgets the ID's samplers, frees its record.
void DeleteD3D9Texture(D3D9TextureStore& store, TextureID id);

// A plug-in's texture under an ID: the record holds a reference of its own
// (released when the ID is unregistered or deleted).
void RegisterD3D9NativeTexture(D3D9TextureStore& store, TextureID id, IDirect3DBaseTexture9* texture);
void UnregisterD3D9NativeTexture(D3D9TextureStore& store, TextureID id);
// The ID's texture, or null.
IDirect3DBaseTexture9* GetD3D9NativeTexturePointer(TextureID id);

// Render textures: the texture goes under the ID without a reference (the
// render surface owns it); unregistering frees the record only.
TextureRecordD3D9* RegisterD3D9Texture(D3D9TextureStore& store, TextureID id, IDirect3DBaseTexture9* texture);
void UnregisterD3D9Texture(D3D9TextureStore& store, TextureID id);

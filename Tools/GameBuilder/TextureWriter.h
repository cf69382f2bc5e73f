#pragma once
// Textures the game builder writes from images (PNG files decoded into
// RGBA, top row first): 2D textures, cube maps from six faces and volume
// textures from their slices, in an uncompressed format or as DXT1/DXT5,
// with or without a mip chain. The stored rows lie bottom row first, as the
// player keeps them; mip levels are scaled from level 0 in RGBA and then
// converted or compressed level by level. A 2D texture or cube map may keep
// its pixels in a resource file beside the serialized file that holds it
// ("m_StreamData"), which the player streams to the device. The objects are
// the builder's. Main thread; failures return null or false with the reason.

#include "Runtime/Textures/TextureFormat.h"
#include "Tools/GameBuilder/PngImageFile.h"

#include <string>
#include <vector>

class Cubemap;
class GameBuilder;
class Texture2D;
class Texture3D;

// The formats images are written in, by their names ("RGBA32", "DXT5");
// kTexFormatNone for a name not among them.
TextureFormat TextureWriterFormatFromName(const std::string& name);
// The names, comma-separated, for messages.
std::string TextureWriterFormatNames();

// The bytes of one image chain in the format: `levels` levels of the image's
// size, level after level, within `size` bytes.
bool EncodeTextureImageChain(const RgbaImage& image, TextureFormat format, int levels, uint8_t* out, size_t size,
                             std::string* error);

Texture2D* CreateTexture2DFromImage(GameBuilder& builder, const RgbaImage& image, TextureFormat format, bool mipMaps,
                                    std::string* error);
// Faces in the order +X, -X, +Y, -Y, +Z, -Z: square, of one power-of-two size.
Cubemap* CreateCubemapFromImages(GameBuilder& builder, const std::vector<RgbaImage>& faces, TextureFormat format,
                                 bool mipMaps, std::string* error);
// Slices from the front (depth 0), all of one size; uncompressed formats.
Texture3D* CreateTexture3DFromImages(GameBuilder& builder, const std::vector<RgbaImage>& slices, TextureFormat format,
                                     bool mipMaps, std::string* error);

// The resource file of a serialized file: "<file>.resS".
std::string TextureResourceFileName(const std::string& holdingFile);
// Moves the texture's pixels into the resource file of holdingFile: the
// object keeps its sizes and format and stores where the bytes lie; it is
// no longer readable, since the player never reads them into the object.
bool StreamTexturePixels(GameBuilder& builder, Texture2D& texture, const char* holdingFile, std::string* error);

/*
 * Keeps the weights of a terrain's texture layers in alphamaps, four layers to a texture with one
 * colour channel each, and bakes them into two textures: a base map that blends the tiled layer
 * textures, and a smaller map of their specular or metallic values. Changes of resolution or
 * layers bake at once, while weight writes and the material flags only set m_BasemapDirty for
 * RecalculateBasemapIfDirty. A bake reads the weights as bytes, walks the layer textures in fixed
 * point and clears the flag when it completes. A bake on the loading thread leaves its textures
 * without an instance ID, and the getters hide them until AwakeFromLoad publishes them on the main
 * thread.
 */
#include "Runtime/Terrain/SplatDatabase.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/ActiveColorSpace.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Runtime/Textures/TextureSettings.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
int ClampResolution(int r)
{
    return std::clamp(r, SplatDatabase::kMinResolution, SplatDatabase::kMaxResolution);
}

// A texture made here: found through the thread-safe lookup on the loading
// thread, the plain one on the main thread.
Texture2D* FindTexture(const PPtr<Texture2D>& ref, bool threaded)
{
    // A reference that resolves to an object of another class counts as missing, since callers use
    // the result as a Texture2D.
    Object* object = threaded ? Object::IDToPointerThreadSafe(ref.GetInstanceID()) : ref.Get();
    return object != nullptr && object->GetClassID() == ClassID(Texture2D) ? static_cast<Texture2D*>(object) : nullptr;
}

Texture2D* NewTexture(bool threaded)
{
    if (!threaded)
        return static_cast<Texture2D*>(Object::Produce(ClassID(Texture2D), 0, kMemTexture, kCreateObjectDefault));
    // Away from the main thread: no instance ID until the main thread gives one.
    const Object::RTTI* rtti = Object::ClassIDToRTTI(ClassID(Texture2D));
    // Null when the class has no RTTI; EnsureTexture then returns false and the bake stops with an
    // error.
    return rtti ? static_cast<Texture2D*>(rtti->factory(kMemTexture, kCreateObjectFromNonMainThread)) : nullptr;
}

// Makes the texture L x L of the format with mips, making or resizing it;
// false when that fails.
bool EnsureTexture(Texture2D*& texture, int size, bool threaded)
{
    // The parameter is a reference to the member, so a texture whose InitTexture fails stays
    // stored: the next call takes the resize path and DestroyBasemaps can still free it.
    if (texture == nullptr)
    {
        texture = NewTexture(threaded);
        if (texture == nullptr)
            return false;
        texture->Reset();
        return texture->InitTexture(size, size, kTexFormatRGBA32, kTextureInitMipMap, 1, -1);
    }
    // A texture that already fits is reused with its old pixels, which the bake overwrites later.
    // Resizing in place keeps the same object, so its instance ID survives a new bake.
    if (texture->GetDataWidth() != size || texture->GetDataHeight() != size ||
        texture->GetTextureFormat() != kTexFormatRGBA32 || texture->CountMipmaps() <= 1)
        return texture->ResizeWithFormat(size, size, kTexFormatRGBA32, kTextureInitMipMap);
    return true;
}

// Main thread only, because it may assign an instance ID. That ID is what GetBasemap and
// GetSpecularMetallicBasemap test, so it is given only once pixels and mips are complete.
void Publish(Texture2D& texture)
{
    if (texture.GetInstanceID() == 0)
        Object::AllocateAndAssignInstanceID(&texture);
    texture.SetHideFlags(kHideAndDontSave);
    texture.SetWrapMode(kTexWrapClamp);
    texture.AwakeFromLoad(kAwakeCreatedFromCode);
}

// One layer's texture at the chosen mip, with its read position in 16.16 fixed point. The masks
// make the texture repeat: a width of 128 gives maskU 0x7FFFFF, so stepping past texel 127 comes
// back to 0. u restarts on each output row, v runs on down the map. The zero defaults let a
// missing layer read its single texel at every pixel.
struct LayerSampler
{
    dynamic_array<ColorRGBA32> texels = dynamic_array<ColorRGBA32>(kMemTempAlloc);
    int w = 1;
    uint32_t maskU = 0, maskV = 0, stepU = 0, stepV = 0, rowStartU = 0, u = 0, v = 0, row = 0;
};

// 16.16 steps from tile counts that a zero tile size makes infinite: kept
// within int32 (NaN is 0) so that the conversion is defined.
int32_t Fixed(double value)
{
    if (std::isnan(value))
        return 0;
    return int32_t(std::clamp(std::trunc(value), double(INT32_MIN), double(INT32_MAX)));
}
} // namespace

// The two baked textures are held by raw pointers that this does not free; DestroyBasemaps does,
// and has to run before.
SplatDatabase::~SplatDatabase() = default;

// The instance ID that log messages are attached to, 0 without an owner.
int SplatDatabase::OwnerID() const
{
    return m_Owner ? m_Owner->GetInstanceID() : 0;
}

// Null for an index out of range, and also for a reference that does not resolve.
Texture2D* SplatDatabase::GetAlphamapTexture(int index) const
{
    if (index < 0 || index >= int(m_AlphaTextures.size()))
        return nullptr;
    return m_AlphaTextures[size_t(index)].Get();
}

// Full red gives the first layer of this texture the weight 1 and the other three 0. It is meant
// for alphamap 0 only: with it on a second texture the weights of a pixel would add up to 2.
void SplatDatabase::FillAlphamap(Texture2D& texture, bool firstLayerFull)
{
    const int r = texture.GetDataWidth();
    dynamic_array<ColorRGBA32> fill(kMemTempAlloc);
    fill.resize_initialized(size_t(r) * size_t(texture.GetDataHeight()),
                            firstLayerFull ? ColorRGBA32(255, 0, 0, 0) : ColorRGBA32(0, 0, 0, 0));
    texture.SetPixels32(0, fill.data(), int(fill.size()));
    texture.UpdateImageData();
}

// Gives the texture its pixels before AwakeFromLoad. The number only goes into the name; the place
// in m_AlphaTextures decides which layers the texture holds.
Texture2D* SplatDatabase::MakeAlphamap(int number, bool firstLayerFull)
{
    Texture2D* texture =
        static_cast<Texture2D*>(Object::Produce(ClassID(Texture2D), 0, kMemTexture, kCreateObjectDefault));
    texture->Reset();
    char name[32];
    std::snprintf(name, sizeof(name), "SplatAlpha %u", unsigned(number));
    texture->SetName(name);
    texture->InitTexture(m_AlphamapResolution, m_AlphamapResolution, kTexFormatARGB32, kTextureInitMipMap, 1, -1);
    texture->SetWrapMode(kTexWrapClamp);
    FillAlphamap(*texture, firstLayerFull);
    texture->SetHideFlags(kHideAndDontSave);
    texture->AwakeFromLoad(kAwakeCreatedFromCode);
    return texture;
}

// Writes the weights pixel by pixel with the layers innermost, so out needs width * height *
// layers floats. With 5 layers, pixel 2 of layer 4 comes from red of texture 1 and lands at 2 * 5
// + 4 + 0 = 14. An empty block or no layers leaves out untouched.
void SplatDatabase::GetAlphamaps(int x, int y, int width, int height, float* out) const
{
    const int layers = GetDepth();
    if (width <= 0 || height <= 0 || layers == 0)
        return;
    dynamic_array<ColorRGBAf> block(kMemTempAlloc);
    block.resize_initialized(size_t(width) * size_t(height), ColorRGBAf(0, 0, 0, 0));
    for (size_t k = 0; k < m_AlphaTextures.size(); ++k)
    {
        Texture2D* texture = m_AlphaTextures[k].Get();
        // Cleared for each texture, so that a null one yields zeros and not the weights of the
        // texture before it.
        std::fill(block.begin(), block.end(), ColorRGBAf(0, 0, 0, 0));
        if (texture == nullptr)
        {
            char message[64];
            std::snprintf(message, sizeof(message), "splatdatabase alphamap %d is null", int(k));
            ErrorStringObject(message, OwnerID());
        }
        else
            texture->GetPixels(x, y, width, height, 0, block.data());
        // The last texture may be partly used: with 5 layers, texture 1 supplies red only.
        for (int c = 0; c < 4 && int(k) * 4 + c < layers; ++c)
            for (size_t p = 0; p < block.size(); ++p)
            {
                const ColorRGBAf& color = block[p];
                const float channel = c == 0 ? color.r : c == 1 ? color.g : c == 2 ? color.b : color.a;
                out[p * size_t(layers) + k * 4 + size_t(c)] = channel;
            }
    }
}

// Takes the layout GetAlphamaps writes. The weights are stored as given, without normalising, so
// the caller has to make those of a pixel add up to 1; the packed sums of the bake depend on it.
void SplatDatabase::SetAlphamaps(int x, int y, int width, int height, const float* in)
{
    const int layers = GetDepth();
    if (width <= 0 || height <= 0 || layers == 0)
        return;
    dynamic_array<ColorRGBAf> block(kMemTempAlloc);
    block.resize_initialized(size_t(width) * size_t(height), ColorRGBAf(0, 0, 0, 0));
    for (size_t k = 0; k < m_AlphaTextures.size(); ++k)
    {
        Texture2D* texture = m_AlphaTextures[k].Get();
        if (texture == nullptr)
        {
            char message[64];
            std::snprintf(message, sizeof(message), "splatdatabase alphamap %d is null", int(k));
            ErrorStringObject(message, OwnerID());
            // Only this texture's four layers are lost; the others are still written.
            continue;
        }
        for (size_t p = 0; p < block.size(); ++p)
        {
            float channel[4] = {0, 0, 0, 0};
            // Channels beyond the last layer are written as 0, so a layer added there later starts
            // without weight.
            for (int c = 0; c < 4 && int(k) * 4 + c < layers; ++c)
                channel[c] = in[p * size_t(layers) + k * 4 + size_t(c)];
            block[p] = ColorRGBAf(channel[0], channel[1], channel[2], channel[3]);
        }
        texture->SetPixels(x, y, width, height, int(block.size()), block.data(), 0);
        texture->UpdateImageData();
    }
    // The bake is left to RecalculateBasemapIfDirty, so a run of writes costs one bake.
    m_BasemapDirty = true;
}

// Discards the painted weights: each alphamap is resized and refilled, which leaves the first
// layer covering the whole terrain.
void SplatDatabase::SetAlphamapResolution(int resolution)
{
    m_AlphamapResolution = ClampResolution(resolution);
    for (size_t k = 0; k < m_AlphaTextures.size(); ++k)
        if (Texture2D* texture = m_AlphaTextures[k].Get())
        {
            texture->ResizeWithFormat(m_AlphamapResolution, m_AlphamapResolution, kTexFormatARGB32, kTextureInitMipMap);
            FillAlphamap(*texture, k == 0);
        }
    RecalculateBasemap(false);
}

// Also decides the size of the specular/metallic map, whose side is at most a quarter of this one.
void SplatDatabase::SetBaseMapResolution(int resolution)
{
    m_BaseMapResolution = ClampResolution(resolution);
    RecalculateBasemap(false);
}

// Fits the number of alphamaps to the layers, rounded up to groups of four: 4 layers need 1, 5
// need 2, none need 0. Kept textures are not repainted, so weights belong to a position in the
// list: reordering the prototypes gives a layer the weights of its new place.
void SplatDatabase::SetSplatPrototypes(const std::vector<SplatPrototype>& prototypes)
{
    const size_t wanted = (prototypes.size() + 3) / 4;
    // Taken before the loop adds anything. Only a database that had no alphamaps gets a full first
    // layer; textures added to existing ones start at zero and leave the sums unchanged.
    const bool wasEmpty = m_AlphaTextures.empty();
    while (m_AlphaTextures.size() < wanted)
    {
        const bool first = wasEmpty && m_AlphaTextures.empty();
        m_AlphaTextures.push_back(PPtr<Texture2D>(MakeAlphamap(int(m_AlphaTextures.size()), first)));
    }
    while (m_AlphaTextures.size() > wanted)
    {
        if (Texture2D* texture = m_AlphaTextures.back().Get())
            DestroySingleObject(texture);
        m_AlphaTextures.pop_back();
    }
    // Set before the bake, which reads the tile sizes and textures from m_Splats.
    m_Splats = prototypes;
    RecalculateBasemap(false);
}

// The flag selects what the specular/metallic map holds, so only a real change calls for a new
// bake.
void SplatDatabase::SetMaterialRequiresMetallic(bool value)
{
    if (value != m_MaterialRequiresMetallic)
        m_BasemapDirty = true;
    m_MaterialRequiresMetallic = value;
}

// The flag decides whether a layer texture without alpha gets the prototype's smoothness as its
// alpha in the base map.
void SplatDatabase::SetMaterialRequiresSmoothness(bool value)
{
    if (value != m_MaterialRequiresSmoothness)
        m_BasemapDirty = true;
    m_MaterialRequiresSmoothness = value;
}

// A bake that fails returns before clearing the flag, so the next call here tries again.
void SplatDatabase::RecalculateBasemapIfDirty()
{
    if (m_BasemapDirty)
        RecalculateBasemap(false);
}

// Bakes again when the active colour space differs from that of the last bake, since blending
// depends on it. It does not look at m_BasemapDirty: after edits, RecalculateBasemapIfDirty has to
// run first. Null while the texture is unpublished.
Texture2D* SplatDatabase::GetBasemap()
{
    if (GetActiveColorSpace() != m_ColorSpace)
        RecalculateBasemap(false);
    return m_BaseMap != nullptr && m_BaseMap->GetInstanceID() != 0 ? m_BaseMap : nullptr;
}

// Never bakes; a change of colour space reaches this map through GetBasemap.
Texture2D* SplatDatabase::GetSpecularMetallicBasemap() const
{
    return m_SpecularMetallicBaseMap != nullptr && m_SpecularMetallicBaseMap->GetInstanceID() != 0
               ? m_SpecularMetallicBaseMap
               : nullptr;
}

// Main thread only, because of the IDs. The pointers become null, so the next bake makes new
// textures.
void SplatDatabase::DestroyBasemaps()
{
    for (Texture2D** texture : {&m_BaseMap, &m_SpecularMetallicBaseMap})
    {
        if (*texture != nullptr)
        {
            // One made on the loading thread has no ID yet.
            if ((*texture)->GetInstanceID() == 0)
                Object::AllocateAndAssignInstanceID(*texture);
            DestroySingleObject(*texture);
        }
        *texture = nullptr;
    }
}

// Fills weights with resolution * resolution * layers bytes, layers innermost. The first pass
// settles the resolution and reports mismatches, the second copies. It runs on either thread,
// hence the thread-safe lookups. Layers of an unusable alphamap keep weight 0.
void SplatDatabase::GetSplatWeights(dynamic_array<uint8_t>& weights) const
{
    const int layers = GetDepth();
    // The alphamaps' validity first, so that a size mismatch names itself.
    int resolution = m_AlphamapResolution;
    for (size_t k = 0; k < m_AlphaTextures.size(); ++k)
    {
        Object* object = Object::IDToPointerThreadSafe(m_AlphaTextures[k].GetInstanceID());
        char message[160];
        if (object == nullptr || object->GetClassID() != ClassID(Texture2D))
        {
            std::snprintf(message, sizeof(message), "splatdatabase alphamap %d is null", int(k));
            ErrorStringObject(message, OwnerID());
            continue;
        }
        const int width = static_cast<Texture2D*>(object)->GetDataWidth();
        // The first alphamap overrules the stored setting, and later ones are compared with its
        // size. Should clamping alter that size, the second pass rejects the texture, as its width
        // no longer matches.
        if (k == 0 && width != resolution)
        {
            std::snprintf(message, sizeof(message),
                          "splatdatabase alphamap %d texture size doesn't match alphamap resolution setting: please "
                          "resave the terrain asset.",
                          0);
            WarningStringObject(message, OwnerID());
            resolution = ClampResolution(width);
            // Written back although the method is const: RecalculateBasemap reads the member after
            // this call and needs the resolution the weights are laid out by.
            const_cast<SplatDatabase*>(this)->m_AlphamapResolution = resolution;
        }
        else if (k > 0 && width != resolution)
        {
            std::snprintf(message, sizeof(message),
                          "splatdatabase alphamap %d texture size doesn't match to other alphamap textures.", int(k));
            ErrorStringObject(message, OwnerID());
        }
    }
    weights.clear();
    weights.resize_initialized(size_t(resolution) * size_t(resolution) * size_t(layers), 0);
    dynamic_array<ColorRGBA32> texels(kMemTempAlloc);
    for (size_t k = 0; k < m_AlphaTextures.size(); ++k)
    {
        Object* object = Object::IDToPointerThreadSafe(m_AlphaTextures[k].GetInstanceID());
        Texture2D* texture =
            object && object->GetClassID() == ClassID(Texture2D) ? static_cast<Texture2D*>(object) : nullptr;
        // The height is checked only here. A texture of another size would not line up with the
        // weights array.
        if (texture == nullptr || texture->GetDataWidth() != resolution || texture->GetDataHeight() != resolution)
        {
            char message[64];
            std::snprintf(message, sizeof(message), "splatdatabase alphamap %d is invalid", int(k));
            ErrorStringObject(message, OwnerID());
            continue;
        }
        texels.resize_uninitialized(size_t(resolution) * size_t(resolution));
        if (!texture->GetPixels32(0, texels.data(), int(texels.size())))
            continue;
        for (size_t p = 0; p < texels.size(); ++p)
        {
            const uint8_t bytes[4] = {texels[p].r, texels[p].g, texels[p].b, texels[p].a};
            for (int c = 0; c < 4 && int(k) * 4 + c < layers; ++c)
                weights[p * size_t(layers) + k * 4 + size_t(c)] = bytes[c];
        }
    }
}

// The weights come first, then the texture sizes, one sampler per layer, the blended base map, the
// specular/metallic map, and last the mips and publishing. With threaded set it must not assign
// IDs, so it uses the thread-safe lookup and skips Publish.
void SplatDatabase::RecalculateBasemap(bool threaded)
{
    const int layers = GetDepth();
    if (threaded)
    {
        // On the loading thread a missing texture ends the bake without a message. On a first load
        // m_BaseMap is then still null, which makes AwakeFromLoad bake on the main thread.
        for (const SplatPrototype& splat : m_Splats)
            if (FindTexture(splat.texture, true) == nullptr)
                return;
        for (const PPtr<Texture2D>& alpha : m_AlphaTextures)
            if (FindTexture(alpha, true) == nullptr)
                return;
    }
    const int L = m_BaseMapResolution;
    // The alphamap resolution may change while its weights are read.
    dynamic_array<uint8_t> weights(kMemTempAlloc);
    GetSplatWeights(weights);
    const int R = m_AlphamapResolution;
    // A quarter of the base map, but no finer than the alphamaps: L 512 with R 512 gives 128, with
    // R 64 gives 64.
    const int N = std::max(1, std::min(R, L / 4));
    if (!EnsureTexture(m_BaseMap, L, threaded) || !EnsureTexture(m_SpecularMetallicBaseMap, N, threaded))
    {
        ErrorStringObject("Unable to create base map", OwnerID());
        return;
    }
    const Vector3f size = m_Owner ? m_Owner->GetHeightmap().GetSize() : Vector3f(1, 1, 1);
    std::vector<LayerSampler> samplers(static_cast<size_t>(layers));
    bool anySRGB = false;
    for (int i = 0; i < layers; ++i)
    {
        const SplatPrototype& splat = m_Splats[size_t(i)];
        LayerSampler& s = samplers[size_t(i)];
        Texture2D* texture = FindTexture(splat.texture, threaded);
        bool ok = false;
        if (texture != nullptr)
        {
            // Tiles across the terrain, and the offset in tiles: a size of 1000 with tiles of 10
            // and an offset of 5 gives tx 100 and ox 0.5. A terrain size of 0 makes ox NaN, which
            // Fixed turns into 0.
            const float tx = size.x / splat.tileSize.x, tz = size.z / splat.tileSize.y;
            const float ox = splat.tileOffset.x / size.x * tx, oz = splat.tileOffset.y / size.z * tz;
            const int W = texture->GetDataWidth(), H = texture->GetDataHeight();
            // At least one pixel per tile, and no logarithm of 0.
            auto tilePixels = [L](float tiles)
            {
                const float per = float(L) / tiles;
                return std::isfinite(per) ? std::max(1, int(std::trunc(per))) : 1;
            };
            // Texels of the full texture per base map pixel that one tile covers. A 1024 x 1024
            // texture tiled 8 times each way over L 512 has 64 x 64 pixels per tile, so a is
            // 1048576 / 4096 = 256.
            const int64_t a =
                std::max<int64_t>(1, (int64_t(W) * H) / (int64_t(tilePixels(tx)) * int64_t(tilePixels(tz))));
            // Half the base-2 logarithm, as each mip has a quarter of the texels. The constant is
            // slightly above ln 2, so an exact 256 gives 3.9999999 and mip 3; another constant
            // would change which mip is baked.
            int mip = int(std::trunc(0.5 * std::log(double(a)) / 0.6931472));
            mip = std::clamp(mip, 0, std::max(0, texture->CountMipmaps() - 1));
            const int w = std::max(W >> mip, 1), h = std::max(H >> mip, 1);
            s.texels.resize_initialized(size_t(w) * size_t(h), ColorRGBA32(0, 0, 0, 0));
            if (!texture->GetPixels32(mip, s.texels.data(), int(s.texels.size())))
                ErrorStringObject("Failed to get pixels of splat texture", OwnerID());
            // The base map's alpha carries smoothness. Textures with their own alpha keep it;
            // others get the prototype's value, 0.5 becoming 127.
            if (m_MaterialRequiresSmoothness && !HasAlphaTextureFormat(texture->GetTextureFormat()))
                for (ColorRGBA32& t : s.texels)
                    t.a = uint8_t(std::trunc(std::clamp(splat.smoothness, 0.0f, 1.0f) * 255));
            s.w = w;
            s.maskU = (uint32_t(w) << 16) - 1;
            s.maskV = (uint32_t(h) << 16) - 1;
            // Texels to advance per base map pixel: 128 texels, 8 tiles and L 512 give 2.0, stored
            // as 131072. Negative values wrap as unsigned, and the mask brings them back into a
            // power-of-two texture: an offset of -64 texels in 128 reads from 64.
            s.stepU = uint32_t(Fixed(double(w) * tx / L * 65536));
            s.stepV = uint32_t(Fixed(double(h) * tz / L * 65536));
            s.rowStartU = uint32_t(Fixed(double(w) * ox * 65536));
            // Half a step in, so that samples fall on pixel centres.
            s.v = (uint32_t(int32_t(s.stepV) / 2) + uint32_t(Fixed(double(h) * oz * 65536))) & s.maskV;
            anySRGB = anySRGB || texture->GetStoredColorSpace() == 1;
            ok = true;
        }
        if (!ok)
        {
            char message[64];
            std::snprintf(message, sizeof(message), "TerrainData is missing splat texture %d.", i);
            ErrorStringObject(message, OwnerID());
            // A missing layer blends as plain white, so its weight still counts in the sum.
            s.texels.resize_initialized(1, ColorRGBA32(255, 255, 255, 255));
            s.w = 1;
        }
    }
    m_BaseMap->SetStoredColorSpaceNoDirtyNoApply(anySRGB ? 1 : 0);
    // Blending in linear space squares the channels and takes the root afterwards, an
    // approximation of the sRGB curve. White and black at weights 128 and 127 give 180 this way,
    // 127 in the packed path.
    const bool linear = anySRGB && GetActiveColorSpace() == kLinearColorSpace;

    dynamic_array<ColorRGBA32> pixels(kMemTempAlloc);
    // Without layers the base map stays white.
    pixels.resize_initialized(size_t(L) * size_t(L), ColorRGBA32(255, 255, 255, 255));
    if (layers > 0)
    {
        // Alphamap texels per base map pixel in 16.16: R 512 and L 1024 give 0x8000, so pixel 3
        // reads texel 1. Rounding down keeps (L - 1) * q below R << 16, so the index needs no
        // clamp.
        const uint32_t q = uint32_t((int64_t(R) << 16) / L);
        for (int y = 0; y < L; ++y)
        {
            for (LayerSampler& s : samplers)
            {
                s.u = ((s.stepU / 2) + s.rowStartU) & s.maskU;
                s.row = (s.v >> 16) * uint32_t(s.w);
            }
            const size_t alphaRow = size_t((uint64_t(y) * q) >> 16) * size_t(R);
            for (int x = 0; x < L; ++x)
            {
                const size_t texel = (alphaRow + size_t((uint64_t(x) * q) >> 16)) * size_t(layers);
                float sum[4] = {0, 0, 0, 0};
                // Four 8-bit sums in one word. Nothing carries into the next channel as long as
                // the weights of a pixel add up to about 255. The shift divides by 256, so a white
                // layer at full weight gives 254.
                uint32_t packed = 0;
                for (int i = 0; i < layers; ++i)
                {
                    LayerSampler& s = samplers[size_t(i)];
                    const ColorRGBA32 c = s.texels[std::min(size_t(s.row + (s.u >> 16)), s.texels.size() - 1)];
                    // Advances whatever the weight is, or the layer's pattern would shift behind
                    // pixels where it is absent.
                    s.u = (s.u + s.stepU) & s.maskU;
                    const uint32_t wt = weights[texel + size_t(i)];
                    if (linear)
                    {
                        const float fw = float(wt) / 255.0f;
                        const uint8_t ch[4] = {c.r, c.g, c.b, c.a};
                        for (int k = 0; k < 4; ++k)
                        {
                            const float f = float(ch[k]) / 255.0f;
                            sum[k] += f * f * fw;
                        }
                    }
                    else
                        packed += ((uint32_t(c.r) * wt) >> 8) | (((uint32_t(c.g) * wt) >> 8) << 8) |
                                  (((uint32_t(c.b) * wt) >> 8) << 16) | (((uint32_t(c.a) * wt) >> 8) << 24);
                }
                ColorRGBA32& out = pixels[size_t(y) * size_t(L) + size_t(x)];
                if (linear)
                    out = ColorRGBA32(
                        uint8_t(std::trunc(255 * std::sqrt(sum[0]))), uint8_t(std::trunc(255 * std::sqrt(sum[1]))),
                        uint8_t(std::trunc(255 * std::sqrt(sum[2]))), uint8_t(std::trunc(255 * std::sqrt(sum[3]))));
                else
                    out = ColorRGBA32(uint8_t(packed), uint8_t(packed >> 8), uint8_t(packed >> 16),
                                      uint8_t(packed >> 24));
            }
            // Once per output row, after its pixels: s.row is derived from v at the start of the
            // next one.
            for (LayerSampler& s : samplers)
                s.v = (s.v + s.stepV) & s.maskV;
        }
    }
    m_BaseMap->SetPixels32(0, pixels.data(), int(pixels.size()));

    // Specular/metallic: one colour per layer, weighted the same way.
    std::vector<ColorRGBA32> layerColors(static_cast<size_t>(layers));
    for (int i = 0; i < layers; ++i)
    {
        const Vector4f& sm = m_Splats[size_t(i)].specularMetallic;
        const float m = sm.w;
        // With the metallic flag the w component fills all three channels; otherwise x, y and z
        // are the specular colour. These round to nearest, 0.5 becoming 128, where the smoothness
        // above truncates.
        const float rgb[3] = {m_MaterialRequiresMetallic ? m : sm.x, m_MaterialRequiresMetallic ? m : sm.y,
                              m_MaterialRequiresMetallic ? m : sm.z};
        uint8_t b[3];
        for (int k = 0; k < 3; ++k)
            b[k] = uint8_t(std::trunc(std::clamp(rgb[k], 0.0f, 1.0f) * 255 + 0.5f));
        layerColors[size_t(i)] = ColorRGBA32(b[0], b[1], b[2], 255);
    }
    dynamic_array<ColorRGBA32> spec(kMemTempAlloc);
    spec.resize_initialized(size_t(N) * size_t(N), ColorRGBA32(0, 0, 0, 0));
    // N is at most R, so this steps one alphamap texel or more; texels in between are skipped, not
    // averaged.
    const uint32_t q2 = uint32_t((int64_t(R) << 16) / N);
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x)
        {
            const size_t texel =
                (size_t((uint64_t(y) * q2) >> 16) * size_t(R) + size_t((uint64_t(x) * q2) >> 16)) * size_t(layers);
            uint32_t packed = 0;
            for (int i = 0; i < layers; ++i)
            {
                const ColorRGBA32 c = layerColors[size_t(i)];
                const uint32_t wt = weights[texel + size_t(i)];
                packed += ((uint32_t(c.r) * wt) >> 8) | (((uint32_t(c.g) * wt) >> 8) << 8) |
                          (((uint32_t(c.b) * wt) >> 8) << 16) | (((uint32_t(c.a) * wt) >> 8) << 24);
            }
            spec[size_t(y) * size_t(N) + size_t(x)] =
                ColorRGBA32(uint8_t(packed), uint8_t(packed >> 8), uint8_t(packed >> 16), uint8_t(packed >> 24));
        }
    m_SpecularMetallicBaseMap->SetPixels32(0, spec.data(), int(spec.size()));
    // After level 0 is written, since the smaller mips are made from it.
    m_BaseMap->RebuildMipMap();
    m_SpecularMetallicBaseMap->RebuildMipMap();
    if (!threaded)
    {
        Publish(*m_BaseMap);
        Publish(*m_SpecularMetallicBaseMap);
    }
    // Reached only by a completed bake; the early returns leave the dirty flag and the recorded
    // colour space as they were.
    m_ColorSpace = GetActiveColorSpace();
    m_BasemapDirty = false;
}

// Runs on the main thread after loading. It replaces alphamaps that do not resolve, the first with
// a full first layer and the others empty, and then either bakes or publishes what the loading
// thread baked.
void SplatDatabase::AwakeFromLoad()
{
    const size_t wanted = (m_Splats.size() + 3) / 4;
    for (size_t k = 0; k < wanted; ++k)
    {
        if (k >= m_AlphaTextures.size())
            m_AlphaTextures.push_back(PPtr<Texture2D>());
        if (m_AlphaTextures[k].Get() == nullptr)
        {
            m_AlphaTextures[k] = MakeAlphamap(int(k), k == 0);
            m_BasemapDirty = true;
        }
    }
    // An ID on the base map means it was published before this load and may show older data, so it
    // is baked again. Only a pair made on the loading thread, still without an ID, can be
    // published as it is.
    if (m_BaseMap == nullptr || m_BaseMap->GetInstanceID() != 0 || m_SpecularMetallicBaseMap == nullptr)
        RecalculateBasemap(false);
    else
    {
        Publish(*m_BaseMap);
        Publish(*m_SpecularMetallicBaseMap);
    }
}

// Layer i is read from texture i / 4, channel i % 4, so the counts must agree: 5 layers need
// exactly 2 alphamaps. Otherwise both lists are emptied, the settings return to defaults and the
// result is false.
bool SplatDatabase::ValidateAfterRead()
{
    // Clamped even when the counts agree: the bake sizes its buffers by these values and divides
    // by the base map's.
    m_AlphamapResolution = ClampResolution(m_AlphamapResolution);
    m_BaseMapResolution = ClampResolution(m_BaseMapResolution);
    if (m_AlphaTextures.size() == (m_Splats.size() + 3) / 4)
        return true;
    char message[160];
    std::snprintf(message, sizeof(message), "TerrainData: stored splat database dropped (%d alphamaps for %d layers)",
                  int(m_AlphaTextures.size()), int(m_Splats.size()));
    ErrorStringObject(message, OwnerID());
    m_Splats.clear();
    m_AlphaTextures.clear();
    m_AlphamapResolution = 512;
    m_BaseMapResolution = 512;
    m_ColorSpace = -1;
    m_MaterialRequiresMetallic = true;
    m_MaterialRequiresSmoothness = true;
    m_BasemapDirty = true;
    return false;
}

/*
 * Turns texture data into Direct3D 9 textures filed under texture IDs. An upload first settles the
 * device format and whether the data must be decoded, then finds or makes the ID's record, creates
 * a texture if the old one does not fit, and locks, writes and unlocks each level in turn. The
 * record in the texture ID map is the shared state: it holds the texture pointer and the shape
 * that the next upload is compared with. Whenever the texture under an ID changes, the sampler
 * cache is told to forget that ID. Uploaded and plug-in textures hold a reference in their record,
 * render textures do not, so the two kinds are taken down by different functions.
 */
#include "Runtime/GfxDevice/D3D/D3D9/D3D9TextureUpload.h"

#include "Compat/D3D9/D3D9Caps.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9Enumeration.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/CompressedTextures/CompressedTextureUpload.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Textures/TextureFormat.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// A range test, so it relies on the DXT constants lying next to each other in the texture format
// numbering.
bool IsDXT(int format)
{
    return format >= kTexFormatDXT1 && format <= kTexFormatDXT5;
}

// Asks about the device format, where IsDXT asks about the source format; PlanUpload compares the
// two to see whether DXT data would land in a DXT texture.
bool IsBlockFormat(D3DFORMAT format)
{
    return format == D3DFMT_DXT1 || format == D3DFMT_DXT3 || format == D3DFMT_DXT5;
}

const char* ErrorText(HRESULT hr)
{
    return GetD3D9ErrorString(hr);
}

// What an upload of a format becomes on this device: the entry, whether the
// data is decoded on the processor first, and the usage mode and colour
// space the level writes apply.
struct UploadPlan
{
    D3D9TextureFormatEntry entry;
    // When set, entry describes RGBA32 and no longer the source format, and WriteLevel decodes
    // before it writes.
    bool decompress;
    int usageMode;
    int colorSpace;
};

UploadPlan PlanUpload(int format, int usageMode, int colorSpace)
{
    UploadPlan plan;
    bool asDXT = false;
    plan.usageMode = usageMode;
    plan.colorSpace = colorSpace;
    ClassifyCompressedTextureFormat(format, plan.usageMode, colorSpace, GetGraphicsCaps(), asDXT, plan.decompress);
    // Taken from the plan after the classification has had it, not from the caller's argument. Any
    // mode other than 0 asks the lookup for a 32-bit format.
    const bool force32 = plan.usageMode != 0;
    // Decoded data reaches the level writer as RGBA32, so the entry must be the one for RGBA32.
    // DXT1 on a device without DXT thus gets an A8R8G8B8 texture.
    plan.entry = GetD3D9TextureFormatEntry(plan.decompress ? int(kTexFormatRGBA32) : format, force32);
    // A DXT format the lookup does not keep (one of the three refused) is
    // decoded rather than blitted as though it were pixels.
    if (IsDXT(format) && !plan.decompress && !IsBlockFormat(plan.entry.format))
    {
        plan.decompress = true;
        plan.entry = GetD3D9TextureFormatEntry(kTexFormatRGBA32, force32);
    }
    // Only the device format is replaced, by the luminance format the device's capabilities allow;
    // the layout from the lookup stays. A forced 32-bit upload keeps its 32-bit format.
    if (format == kTexFormatR16 && !force32)
        plan.entry.format = D3D9LuminanceFormat(GetGraphicsCapsD3D9());
    return plan;
}

// One source level into a locked level; a block format decoded to RGBA32
// first (and RGBM-decoded) when the plan says so. False (with a message)
// when it cannot be written.
bool WriteLevel(const uint8_t* data, size_t available, int width, int height, int format, const UploadPlan& plan,
                bool decompress, uint8_t* bits, int pitch, int lockedRows)
{
    // The row count is in rows of the lock, which for DXT are rows of blocks; LockedRows works it
    // out for the callers.
    D3D9LockedLevel locked{bits, pitch, lockedRows, plan.entry.format, plan.entry.layout};
    if (!decompress)
        return WriteD3D9TextureLevel({data, available, width, height, format, plan.usageMode, plan.colorSpace}, locked);
    const int64_t needed = CalculateImageSize(width, height, TextureFormat(format));
    std::vector<uint8_t> decoded;
    int rowBytes = 0;
    // This text is the reason given when the size check fails. The decoder runs only after that
    // check has passed, and gets the string to put its own reason in.
    std::string error = "the level needs " + std::to_string(needed) + " bytes";
    if (needed <= 0 || uint64_t(needed) > available ||
        !DecompressTextureImageForUpload(width, height, format, data, available, decoded, rowBytes, plan.usageMode,
                                         &error))
    {
        char message[320];
        std::snprintf(message, sizeof(message), "d3d: cannot decode a %dx%d level of texture format %d (%zu bytes): %s",
                      width, height, format, available, error.c_str());
        ErrorString(message);
        return false;
    }
    // The decoded rows are at least 4 pixels apart: packed to the level's width.
    const size_t stride = size_t(std::max(width, 4)) * 4;
    // The level writer is given no row stride, so the padding has to go first. For a 2 x 1 level
    // each decoded row takes 16 bytes, of which the first 8 are kept.
    std::vector<uint8_t> packed(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        std::memcpy(&packed[size_t(y) * width * 4], &decoded[size_t(y) * stride], size_t(width) * 4);
    // Usage mode is left out on purpose: the decoder has already applied it, and passing it again
    // would decode RGBM twice.
    return WriteD3D9TextureLevel({packed.data(), packed.size(), width, height, kTexFormatRGBA32}, locked);
}

// A locked DXT level is laid out in rows of 4 x 4 blocks, rounded up: height 5 gives (5 + 3) / 4 =
// 2 rows and height 1 gives 1.
int LockedRows(D3DFORMAT format, int height)
{
    return IsBlockFormat(format) ? (height + 3) / 4 : height;
}

// The map returns an untyped pointer. The cast holds because every UpdateTexture call here stores
// a TextureRecordD3D9.
TextureRecordD3D9* FindRecord(TextureID id)
{
    return static_cast<TextureRecordD3D9*>(QueryTextureResource(id));
}

// The ID's record, made when it has none; a texture of another shape is
// released (and the ID's samplers forgotten) so that a new one is made.
// Null when the record exists with a failed creation's null texture.
// The record's texture as the interface `iid` names (a reference the caller
// releases), or null when it is none or of another kind.
template <class T> T* TextureAs(IDirect3DBaseTexture9* texture, REFIID iid)
{
    // A successful QueryInterface adds a reference, which passes to the caller. T has to be the
    // interface that iid names or a base of it, since the result is cast from void without a
    // further check.
    void* typed = nullptr;
    if (texture == nullptr || FAILED(texture->QueryInterface(iid, &typed)))
        return nullptr;
    return static_cast<T*>(typed);
}

// IUnknown serves as the type because every COM interface derives from it and only Release is
// called. That Release gives back the reference from the query, so the texture's count ends as it
// was.
bool IsKind(IDirect3DBaseTexture9* texture, REFIID iid)
{
    IUnknown* typed = TextureAs<IUnknown>(texture, iid);
    if (typed == nullptr)
        return false;
    typed->Release();
    return true;
}

// Decides between three outcomes. An ID without a record gets an empty one and create is set. A
// texture that fits is kept, with create false. One that does not fit is released, but its record
// stays, so pointers to the record remain good. When create is set the caller has to make a
// texture and store it with RememberShape, because the record holds null until then.
TextureRecordD3D9* PrepareRecord(D3D9TextureStore& store, TextureID id, REFIID kind, int width, int height, int depth,
                                 D3DFORMAT format, int levels, bool& create)
{
    TextureRecordD3D9* record = FindRecord(id);
    create = false;
    if (record == nullptr)
    {
        record = store.pool.Allocate();
        TextureIdMap::UpdateTexture(id, record);
        create = true;
        return record;
    }
    // A creation that failed is not tried again by later uploads; the ID has to be deleted or
    // given a registered texture first.
    if (record->texture == nullptr)
        return nullptr;
    // Shape alone does not tell the kinds apart: a 4 x 4 2D texture and a cube of edge 4 are both
    // recorded as 4, 4, 1. The callers cast the pointer to their own interface without a check, so
    // the kind is settled here.
    if (D3D9TextureNeedsRecreate(*record, width, height, depth, format, levels) || !IsKind(record->texture, kind))
    {
        record->texture->Release();
        record->texture = nullptr;
        // The ID stays the same while its texture changes, so what the cache holds for the ID
        // would describe the released texture.
        store.bindings.Forget(id);
        create = true;
    }
    return record;
}

// Only stores: it neither adds a reference to the new texture nor releases the old one. Each
// caller settles both according to who owns the texture.
void RememberShape(TextureRecordD3D9& record, IDirect3DBaseTexture9* texture, int width, int height, int depth,
                   D3DFORMAT format, int levels)
{
    record.texture = texture;
    record.width = width;
    record.height = height;
    record.depth = depth;
    record.format = format;
    record.levels = levels;
}

// Needing exactly as many bytes as there are passes; the message is written only on a shortfall.
bool CheckSize(size_t dataSize, size_t needed, const char* what, TextureID id)
{
    if (needed <= dataSize)
        return true;
    char message[128];
    std::snprintf(message, sizeof(message), "d3d: %s %u has %zu bytes of data, needs %zu", what, unsigned(id), dataSize,
                  needed);
    ErrorString(message);
    return false;
}
} // namespace

void UploadD3D9Texture2D(D3D9TextureStore& store, TextureID id, int dimension, const uint8_t* data, size_t dataSize,
                         int width, int height, int format, int mipCount, int usageMode, int colorSpace)
{
    // Comes before any record is made, so a refused dimension leaves the ID as it was.
    if (dimension != kTexDim2D)
    {
        ErrorString("Incorrect texture dimension!");
        return;
    }
    if (width <= 0 || height <= 0 || store.device == nullptr || data == nullptr)
        return;
    const UploadPlan plan = PlanUpload(format, usageMode, colorSpace);
    const bool hasMips = (GetGraphicsCapsD3D9().d3d.TextureCaps & D3DPTEXTURECAPS_MIPMAP) != 0;
    // This one list sets the level count for creation, for the shape comparison and for the write
    // loop, so the loop cannot lock a level the texture lacks.
    const std::vector<D3D9LevelSize> levels = D3D9MipLevelSizes(width, height, mipCount, hasMips);
    bool create = false;
    TextureRecordD3D9* record = PrepareRecord(store, id, IID_IDirect3DTexture9, width, height, 1, plan.entry.format,
                                              int(levels.size()), create);
    if (record == nullptr)
        return;
    if (create)
    {
        IDirect3DTexture9* texture = nullptr;
        // Managed textures can be locked level by level, as the loop below does, and the runtime
        // restores them after a device reset.
        const HRESULT hr = store.device->CreateTexture(UINT(width), UINT(height), UINT(levels.size()), 0,
                                                       plan.entry.format, D3DPOOL_MANAGED, &texture, nullptr);
        if (FAILED(hr))
        {
            printf_console("d3d: failed to create 2D texture id=%i w=%i h=%i mips=%i d3dfmt=%i [%s]\n", int(id), width,
                           height, int(levels.size()), int(plan.entry.format), ErrorText(hr));
            texture = nullptr;
        }
        // Also runs after a failure: the null stored here makes later uploads under the ID stop
        // early in PrepareRecord.
        RememberShape(*record, texture, width, height, 1, plan.entry.format, int(levels.size()));
    }
    if (record->texture == nullptr)
        return;
    IDirect3DTexture9* texture = static_cast<IDirect3DTexture9*>(record->texture); // its kind was checked
    size_t offset = 0;
    for (size_t level = 0; level < levels.size(); ++level)
    {
        const D3D9LevelSize size = levels[level];
        D3DLOCKED_RECT locked{};
        const HRESULT hr = texture->LockRect(UINT(level), &locked, nullptr, 0);
        if (FAILED(hr) || locked.pBits == nullptr)
        {
            printf_console("d3d: failed to lock level %i of texture %i [%s]\n", int(level), int(id), ErrorText(hr));
            return;
        }
        // The comparison keeps the unsigned subtraction from wrapping to a huge size. With 60
        // bytes for a 5 x 3 RGBA32 texture of three levels, level 0 uses all 60 and level 1 is
        // offered 0, which the writer refuses.
        const size_t available = offset <= dataSize ? dataSize - offset : 0;
        const bool written =
            WriteLevel(data + offset, available, size.width, size.height, format, plan, plan.decompress,
                       static_cast<uint8_t*>(locked.pBits), locked.Pitch, LockedRows(plan.entry.format, size.height));
        // Unlocks before looking at the result, so that a refused level is not left locked. Levels
        // written before it keep their new contents.
        texture->UnlockRect(UINT(level));
        if (!written)
            return;
        // Steps by the size in the source format, not in the texture's: a 4 x 4 DXT1 level moves
        // on 8 bytes even when it was decoded to 64.
        offset += size_t(CalculateImageSize(size.width, size.height, TextureFormat(format)));
    }
}

void UploadD3D9TextureCube(D3D9TextureStore& store, TextureID id, const uint8_t* data, size_t dataSize,
                           size_t faceDataSize, int size, int format, int mipCount, int colorSpace)
{
    // The size check stands last, so its message appears only for an otherwise usable call, and
    // before PrepareRecord, so short data makes no record.
    if (store.device == nullptr || data == nullptr || size <= 0 ||
        !CheckSize(dataSize, faceDataSize * 6, "cubemap", id))
        return;
    // Cube uploads take no usage mode: 0 means no RGBM handling and no forced 32-bit format.
    const UploadPlan plan = PlanUpload(format, 0, colorSpace);
    const bool hasMips = (GetGraphicsCapsD3D9().d3d.TextureCaps & D3DPTEXTURECAPS_MIPCUBEMAP) != 0;
    const std::vector<D3D9LevelSize> levels = D3D9MipLevelSizes(size, size, mipCount, hasMips);
    bool create = false;
    TextureRecordD3D9* record = PrepareRecord(store, id, IID_IDirect3DCubeTexture9, size, size, 1, plan.entry.format,
                                              int(levels.size()), create);
    if (record == nullptr)
        return;
    if (create)
    {
        IDirect3DCubeTexture9* texture = nullptr;
        const HRESULT hr = store.device->CreateCubeTexture(UINT(size), UINT(levels.size()), 0, plan.entry.format,
                                                           D3DPOOL_MANAGED, &texture, nullptr);
        if (FAILED(hr))
        {
            printf_console("d3d: failed to create cubemap id=%i size=%i mips=%i d3dfmt=%i [%s]\n", int(id), size,
                           int(levels.size()), int(plan.entry.format), ErrorText(hr));
            texture = nullptr;
        }
        RememberShape(*record, texture, size, size, 1, plan.entry.format, int(levels.size()));
    }
    if (record->texture == nullptr)
        return;
    IDirect3DCubeTexture9* texture = static_cast<IDirect3DCubeTexture9*>(record->texture); // its kind was checked
    for (UINT face = 0; face < 6; ++face)
    {
        // Faces lie faceDataSize bytes apart whatever their levels use up, so the offset starts
        // again at 0 for each. With 16-byte faces, face 5 begins at byte 80.
        const uint8_t* faceData = data + face * faceDataSize;
        size_t offset = 0;
        for (size_t level = 0; level < levels.size(); ++level)
        {
            const D3D9LevelSize edge = levels[level];
            D3DLOCKED_RECT locked{};
            const HRESULT hr = texture->LockRect(face, UINT(level), &locked, nullptr, 0);
            if (FAILED(hr) || locked.pBits == nullptr)
            {
                printf_console("d3d: failed to lock level %i of face %i of cubemap %i [%s]\n", int(level), int(face),
                               int(id), ErrorText(hr));
                return;
            }
            // Measured against the face, not the whole data, so a level that overruns its face is
            // refused instead of taking bytes from the next one.
            const size_t available = offset <= faceDataSize ? faceDataSize - offset : 0;
            const bool written = WriteLevel(faceData + offset, available, edge.width, edge.height, format, plan,
                                            plan.decompress, static_cast<uint8_t*>(locked.pBits), locked.Pitch,
                                            LockedRows(plan.entry.format, edge.height));
            texture->UnlockRect(face, UINT(level));
            if (!written)
                return;
            offset += size_t(CalculateImageSize(edge.width, edge.height, TextureFormat(format)));
        }
    }
}

void UploadD3D9Texture3D(D3D9TextureStore& store, TextureID id, const uint8_t* data, size_t dataSize, int width,
                         int height, int depth, int format, int mipCount)
{
    if (store.device == nullptr || data == nullptr || !GetGraphicsCaps().has3DTextures || width <= 0 || height <= 0 ||
        depth <= 0)
        return;
    // The slice loop writes without decoding, so compressed data has no way into a volume and is
    // turned away before a record is made.
    if (IsCompressedTextureFormat(TextureFormat(format)))
    {
        ErrorString("d3d: volume textures take no compressed formats");
        return;
    }
    D3D9TextureFormatEntry entry = GetD3D9TextureFormatEntry(format, false);
    // The same replacement as in PlanUpload, which volumes bypass because they have no usage mode,
    // colour space or decoding.
    if (format == kTexFormatR16)
        entry.format = D3D9LuminanceFormat(GetGraphicsCapsD3D9());
    const bool hasMips = (GetGraphicsCapsD3D9().d3d.TextureCaps & D3DPTEXTURECAPS_VOLUMEMAP) != 0;
    // A mipCount of 0 or less still gives one level.
    const int levels = hasMips ? std::max(1, mipCount) : 1;
    bool create = false;
    TextureRecordD3D9* record =
        PrepareRecord(store, id, IID_IDirect3DVolumeTexture9, width, height, depth, entry.format, levels, create);
    if (record == nullptr)
        return;
    if (create)
    {
        IDirect3DVolumeTexture9* texture = nullptr;
        const HRESULT hr = store.device->CreateVolumeTexture(UINT(width), UINT(height), UINT(depth), UINT(levels), 0,
                                                             entry.format, D3DPOOL_MANAGED, &texture, nullptr);
        if (FAILED(hr))
        {
            printf_console("d3d: failed to create 3D texture id=%i w=%i h=%i d=%i mips=%i d3dfmt=%i [%s]\n", int(id),
                           width, height, depth, levels, int(entry.format), ErrorText(hr));
            texture = nullptr;
        }
        RememberShape(*record, texture, width, height, depth, entry.format, levels);
    }
    if (record->texture == nullptr)
        return;
    IDirect3DVolumeTexture9* texture = static_cast<IDirect3DVolumeTexture9*>(record->texture); // its kind was checked
    size_t offset = 0;
    int w = width, h = height, d = depth;
    for (int level = 0; level < levels; ++level)
    {
        D3DLOCKED_BOX locked{};
        const HRESULT hr = texture->LockBox(UINT(level), &locked, nullptr, 0);
        if (FAILED(hr) || locked.pBits == nullptr)
        {
            printf_console("d3d: failed to lock level %i of 3D texture %i [%s]\n", level, int(id), ErrorText(hr));
            return;
        }
        // Size of one source slice; the slices of a level, and then the levels, follow each other
        // without gaps. In a 2 x 2 x 2 volume of alpha bytes a slice is 4 bytes, so slice 1 starts
        // at byte 4.
        const size_t slice = size_t(CalculateImageSize(w, h, TextureFormat(format)));
        for (int z = 0; z < d; ++z)
        {
            const size_t available = offset <= dataSize ? dataSize - offset : 0;
            // In the lock, slices are SlicePitch bytes apart, which may be more than the rows of a
            // slice take up, so each slice is placed by its own multiple of it.
            if (!WriteLevel(data + offset, available, w, h, format, {entry, false, 0, 0}, false,
                            static_cast<uint8_t*>(locked.pBits) + int64_t(z) * locked.SlicePitch, locked.RowPitch, h))
            {
                texture->UnlockBox(UINT(level));
                return;
            }
            offset += slice;
        }
        texture->UnlockBox(UINT(level));
        // Each dimension halves by itself and stops at 1: 4 x 2 x 1 goes to 2 x 1 x 1 and then 1 x
        // 1 x 1.
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
        d = std::max(1, d / 2);
    }
}

void UploadD3D9TextureSubData2D(D3D9TextureStore& store, TextureID id, const uint8_t* data, size_t dataSize,
                                int mipLevel, int x, int y, int width, int height, int format)
{
    if (store.device == nullptr || data == nullptr)
        return;
    // Returns without a message, unlike the bounds check further down, because such a device has
    // no other level to fill.
    if (mipLevel != 0 && (GetGraphicsCapsD3D9().d3d.TextureCaps & D3DPTEXTURECAPS_MIPMAP) == 0)
        return;
    TextureRecordD3D9* record = FindRecord(id);
    if (record == nullptr || record->texture == nullptr || !IsKind(record->texture, IID_IDirect3DTexture9))
        return;
    IDirect3DTexture9* texture = static_cast<IDirect3DTexture9*>(record->texture);
    D3DSURFACE_DESC desc{};
    // The negative level is ruled out before the cast to UINT, and the sums are made in 64 bits so
    // that a large x plus width cannot overflow. On a level 4 wide, x 3 with width 2 reaches 5 and
    // is refused.
    if (mipLevel < 0 || FAILED(texture->GetLevelDesc(UINT(mipLevel), &desc)) || width <= 0 || height <= 0 || x < 0 ||
        y < 0 || int64_t(x) + width > desc.Width || int64_t(y) + height > desc.Height)
    {
        char message[160];
        std::snprintf(message, sizeof(message),
                      "d3d: sub level rectangle (%d, %d, %d, %d) of level %d is outside texture %u", x, y, width,
                      height, mipLevel, unsigned(id));
        ErrorString(message);
        return;
    }
    // Right and bottom are exclusive. The lock then returns the address of the rectangle's first
    // pixel, so the data is written from there with the pitch of the level.
    const RECT rect = {x, y, x + width, y + height};
    D3DLOCKED_RECT locked{};
    const HRESULT hr = texture->LockRect(UINT(mipLevel), &locked, &rect, 0);
    if (FAILED(hr) || locked.pBits == nullptr)
    {
        printf_console("d3d: failed to lock sub level %i of texture %i [%s]\n", mipLevel, int(id), ErrorText(hr));
        return;
    }
    // The device format is the one the texture was made with, while the layout follows the format
    // of the incoming data.
    const D3D9TextureFormatEntry entry{record->format, GetD3D9TextureFormatEntry(format, false).layout};
    WriteLevel(data, dataSize, width, height, format, {entry, false, 0, 0}, false, static_cast<uint8_t*>(locked.pBits),
               locked.Pitch, LockedRows(record->format, height));
    // Due whether or not the write was refused, so the result of WriteLevel is not looked at.
    texture->UnlockRect(UINT(mipLevel));
}

// The release has to come before the record is freed, because the pool keeps its free-list link in
// a free record's first byte, where the texture pointer lies. This is for records that hold a
// reference; an ID from RegisterD3D9Texture goes through UnregisterD3D9Texture instead.
void DeleteD3D9Texture(D3D9TextureStore& store, TextureID id)
{
    TextureRecordD3D9* record = FindRecord(id);
    if (record == nullptr)
        return;
    if (record->texture != nullptr)
        record->texture->Release();
    store.bindings.Forget(id);
    store.pool.Free(record);
    TextureIdMap::RemoveTexture(id);
}

void RegisterD3D9NativeTexture(D3D9TextureStore& store, TextureID id, IDirect3DBaseTexture9* texture)
{
    TextureRecordD3D9* record = FindRecord(id);
    if (record == nullptr)
    {
        record = store.pool.Allocate();
        TextureIdMap::UpdateTexture(id, record);
    }
    // The new reference is taken before the old one is dropped, so registering the same texture
    // again cannot bring its count to zero in between.
    if (texture != nullptr)
        texture->AddRef();
    if (record->texture != nullptr)
        record->texture->Release();
    // Its shape is unknown: an upload under the ID makes a texture of its own.
    RememberShape(*record, texture, 0, 0, 0, D3DFMT_UNKNOWN, 0);
    store.bindings.Forget(id);
}

void UnregisterD3D9NativeTexture(D3D9TextureStore& store, TextureID id)
{
    DeleteD3D9Texture(store, id);
}

// Adds no reference: the pointer is good only while the record keeps its texture, so a caller that
// holds on to it needs an AddRef of its own.
IDirect3DBaseTexture9* GetD3D9NativeTexturePointer(TextureID id)
{
    const TextureRecordD3D9* record = FindRecord(id);
    return record != nullptr ? record->texture : nullptr;
}

// The record only borrows the pointer, so the ID has to be unregistered before the owner lets the
// texture go. The zero shape matches no upload, as uploads require positive sizes.
TextureRecordD3D9* RegisterD3D9Texture(D3D9TextureStore& store, TextureID id, IDirect3DBaseTexture9* texture)
{
    TextureRecordD3D9* record = FindRecord(id);
    if (record == nullptr)
    {
        record = store.pool.Allocate();
        TextureIdMap::UpdateTexture(id, record);
    }
    RememberShape(*record, texture, 0, 0, 0, D3DFMT_UNKNOWN, 0);
    store.bindings.Forget(id);
    return record;
}

// Differs from DeleteD3D9Texture in making no Release: the record never had a reference, and one
// taken here would be the owner's.
void UnregisterD3D9Texture(D3D9TextureStore& store, TextureID id)
{
    TextureRecordD3D9* record = FindRecord(id);
    if (record == nullptr)
        return;
    store.bindings.Forget(id);
    store.pool.Free(record);
    TextureIdMap::RemoveTexture(id);
}

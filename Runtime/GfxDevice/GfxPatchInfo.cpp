/*
 * Looks up the current value behind each recorded patch and puts it into the recorded bytes, by
 * one of two routes. WritePatchValues and ReadPatchValues carry the values through a ring buffer,
 * while ApplyPatchValues writes them in place; both routes take them from LookUpValue, so they
 * give the same bytes. The stream holds bare values without counts or locations. Writer and reader
 * work out each block's size from their patch lists, so both need the same patches in the same
 * order.
 */
#include "Runtime/GfxDevice/GfxPatchInfo.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Core/Threads/CrossThreadRingBuffer.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/ShaderLang/ShaderParameterValues.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cstring>

namespace
{
const uint32_t kNameKindMask = 0xC0000000u;

// A built-in name: bit 30 or 31 set, but not -1 (no name).
bool IsBuiltinName(int32_t nameID)
{
    // -1 has both kind bits set, so without the first test "no name" would pass for a built-in.
    return nameID != -1 && (uint32_t(nameID) & kNameKindMask) != 0;
}

// Means something only when IsBuiltinName holds. The result is never negative because bit 31 is
// masked off, so callers check only the upper bound.
int BuiltinNumber(int32_t nameID)
{
    return int(uint32_t(nameID) & ~kNameKindMask);
}

// The value of that type in the sheet: at the stored offset while it still
// lies inside the sheet's values, else found by name; null when neither.
// Offsets stay valid as properties are added (values never move), so the
// offset is the fast path and the name the safe one after a clear.
const uint8_t* FindSheetValue(const ShaderPropertySheet* sheet, const GfxPatch& patch, ShaderPropertyType type,
                              size_t size)
{
    // No sheet counts as "not found", which leaves the caller's default in place.
    if (sheet == nullptr)
        return nullptr;
    // The sign is tested before the cast, since a negative offset would turn into a huge size_t.
    // The whole value must fit: a vector at offset 8 needs a buffer of at least 24 bytes. The type
    // is not compared on this path, only on the search by name.
    if (patch.sheetOffset >= 0 && size_t(patch.sheetOffset) + size <= sheet->GetValueBufferSize())
        return &sheet->GetValueAt<uint8_t>(patch.sheetOffset);
    if (IsBuiltinName(patch.nameID) || patch.nameID == -1)
        return nullptr;
    ShaderLang::FastPropertyName name;
    name.index = patch.nameID;
    const int offset = sheet->FindPropertyOffset(name, type);
    return offset >= 0 ? &sheet->GetValueAt<uint8_t>(offset) : nullptr;
}
} // namespace

size_t GfxPatchInfo::GetTotalPatchCount() const
{
    size_t count = 0;
    for (const dynamic_array<GfxPatch>& list : patches)
        count += list.size();
    return count;
}

bool GfxPatchInfo::FitsInside(size_t recordedSize) const
{
    // Written as a subtraction so that a huge 64-bit location cannot wrap around, which is why
    // location > recordedSize has to be tested first. A buffer patch at 108 fits 112 bytes (4
    // left) but not 111 (3 left).
    for (int kind = 0; kind < kGfxPatchKindCount; ++kind)
        for (const GfxPatch& patch : patches[kind])
            if (patch.location > recordedSize || recordedSize - patch.location < kGfxPatchValueSize[kind])
                return false;
    return true;
}

// Every kind starts from a default, replaces it if a value is found, and then copies its full size
// to out, so out never keeps old bytes for a valid kind. The copies use memcpy because out may be
// any byte position in a recording, with no alignment promised.
void GfxPatchInfo::LookUpValue(GfxPatchKind kind, const GfxPatch& patch, const ShaderPropertySheet* sheet,
                               const BuiltinShaderParamValues& builtins, void* out)
{
    const bool builtin = IsBuiltinName(patch.nameID);
    const int number = BuiltinNumber(patch.nameID);
    switch (kind)
    {
    case kGfxPatchFloat:
    {
        float value = 0.0f;
        if (builtin)
        {
            // A built-in float has no table of its own: it is the x of the built-in vector with
            // that number. A number past the table keeps the 0.
            if (number < kShaderVecBuiltinCount)
                value = builtins.vectors[number].x;
        }
        else if (const uint8_t* p = FindSheetValue(sheet, patch, kShaderPropFloat, 4))
            std::memcpy(&value, p, 4);
        std::memcpy(out, &value, 4);
        break;
    }
    case kGfxPatchVector:
    {
        Vector4f value(0.0f, 0.0f, 0.0f, 0.0f);
        if (builtin)
        {
            if (number < kShaderVecBuiltinCount)
                value = builtins.vectors[number];
        }
        else if (const uint8_t* p = FindSheetValue(sheet, patch, kShaderPropVector, 16))
            std::memcpy(&value, p, 16);
        std::memcpy(out, value.GetPtr(), 16);
        break;
    }
    case kGfxPatchMatrix:
    {
        // Identity, not zeros, is what a missing matrix or an out-of-range built-in number gives.
        Matrix4x4f value = Matrix4x4f::identity;
        if (builtin)
        {
            if (number < kShaderMatBuiltinCount)
                value = builtins.matrices[number];
        }
        else if (const uint8_t* p = FindSheetValue(sheet, patch, kShaderPropMatrix, 64))
            std::memcpy(value.GetPtr(), p, 64);
        std::memcpy(out, value.GetPtr(), 64);
        break;
    }
    case kGfxPatchTexture:
    {
        // Textures are never searched by name: a negative offset binds none.
        GfxTextureBinding binding = {0, 0, TextureID()};
        // Stays null when nothing is bound. For a sheet texture the whole ShaderPropertyTexture
        // must lie inside the values, not just its binding.
        const BuiltinTexEntry* entry = nullptr;
        if (builtin)
            entry = number < kShaderTexBuiltinCount ? &builtins.textures[number] : nullptr;
        else if (sheet != nullptr && patch.sheetOffset >= 0 &&
                 size_t(patch.sheetOffset) + sizeof(ShaderPropertyTexture) <= sheet->GetValueBufferSize())
            entry = &sheet->GetValueAt<ShaderPropertyTexture>(patch.sheetOffset).binding;
        // The units come from the patch and the texture from the entry. Without an entry the units
        // stay 0 as well, whatever the patch says.
        if (entry != nullptr)
            binding = ShaderLang::MakeTextureBinding(*entry, patch.textureUnit, patch.samplerUnit);
        std::memcpy(out, &binding, 12);
        break;
    }
    case kGfxPatchBuffer:
    {
        int32_t value = 0;
        // There is no built-in table for buffers, so a built-in name gives 0.
        if (!builtin)
            if (const uint8_t* p = FindSheetValue(sheet, patch, kShaderPropBuffer, 4))
                std::memcpy(&value, p, 4);
        std::memcpy(out, &value, 4);
        break;
    }
    default:
        break;
    }
}

void GfxPatchInfo::WritePatchValues(CrossThreadRingBuffer& stream, const ShaderPropertySheet* sheet,
                                    const BuiltinShaderParamValues& builtins) const
{
    for (int kind = 0; kind < kGfxPatchKindCount; ++kind)
    {
        const dynamic_array<GfxPatch>& list = patches[kind];
        if (list.empty())
            continue;
        const uint32_t size = kGfxPatchValueSize[kind];
        // One block per kind, aligned to 4: three vector patches take 48 bytes. ReadPatchValues
        // asks for the same size and alignment, so a change here must be made there too.
        uint8_t* write = static_cast<uint8_t*>(stream.GetWritePointer(uint32_t(list.size()) * size, 4));
        if (write == nullptr)
            continue;
        for (const GfxPatch& patch : list)
        {
            LookUpValue(GfxPatchKind(kind), patch, sheet, builtins, write);
            write += size;
        }
    }
}

bool GfxPatchInfo::ReadPatchValues(CrossThreadRingBuffer& stream, uint8_t* recorded, size_t recordedSize) const
{
    bool complete = true;
    for (int kind = 0; kind < kGfxPatchKindCount; ++kind)
    {
        const dynamic_array<GfxPatch>& list = patches[kind];
        if (list.empty())
            continue;
        const uint32_t size = kGfxPatchValueSize[kind];
        const uint8_t* read = static_cast<const uint8_t*>(stream.GetReadPointer(uint32_t(list.size()) * size, 4));
        if (read == nullptr)
        {
            // Later kinds are still tried, so a false result can come with some values already
            // copied.
            complete = false;
            continue;
        }
        // Tested only after GetReadPointer, so the block is consumed and the stream stands at the
        // next kind.
        if (recorded == nullptr)
            continue;
        for (const GfxPatch& patch : list)
        {
            // A patch outside the recording is skipped, but read still moves on below; otherwise
            // each later patch would get its neighbour's value.
            if (patch.location <= recordedSize && recordedSize - patch.location >= size)
                std::memcpy(recorded + patch.location, read, size);
            read += size;
        }
    }
    return complete;
}

void GfxPatchInfo::ApplyPatchValues(uint8_t* recorded, size_t recordedSize, const ShaderPropertySheet* sheet,
                                    const BuiltinShaderParamValues& builtins) const
{
    // The fit is checked before the lookup because LookUpValue writes the whole value straight to
    // the location and knows nothing of the recording's end.
    for (int kind = 0; kind < kGfxPatchKindCount; ++kind)
        for (const GfxPatch& patch : patches[kind])
            if (patch.location <= recordedSize && recordedSize - patch.location >= kGfxPatchValueSize[kind])
                LookUpValue(GfxPatchKind(kind), patch, sheet, builtins, recorded + patch.location);
}

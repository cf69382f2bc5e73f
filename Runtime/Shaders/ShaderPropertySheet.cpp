/*
 * Fills, searches, blends, hashes and serialises a table of shader values held in parallel arrays
 * of names, offsets and flags over one byte buffer. A setter looks up its entry by name and kind,
 * appends one if there is none, and writes through the byte offset it gets back. Appending can
 * move the buffer, so methods here pass offsets around and look the value up again after anything
 * that may add. The section bounds, name masks and offset index all describe the same arrays and
 * have to change together, or lookups miss entries that exist. The content hash is separate: it
 * goes stale on writes until a hash method runs again, and flattening stores it as it stands.
 */
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include "Runtime/Core/Math/SRGBCurves.h"
#include "Runtime/Core/Utilities/MurmurHash.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Shaders/ActiveColorSpaceValues.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TextureFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using ShaderLang::FastPropertyName;

namespace
{
// Bytes per value, indexed by ShaderPropertyType; the texture entry is 28. The setters for floats,
// vectors, matrices and buffers pass the same sizes as literals, so a changed size has to change
// in both places.
const int kValueSizes[kShaderPropTypeCount] = {4, 16, 64, int(sizeof(ShaderPropertyTexture)), 4};
// Start value of the hash chain. Changing it changes the hash of every non-empty sheet, so hashes
// stored earlier, such as those in flattened blocks, would no longer match.
const uint32_t kSheetHashSeed = 0x9747b28cu;
const Vector4f kDefaultScaleOffset(1.0f, 1.0f, 0.0f, 0.0f);
const Vector4f kDefaultTexelSize(1.0f, 1.0f, 1.0f, 1.0f);

// The "_HDR" decode values of a texture usage mode; colorSpace non-zero
// means the texture is sampled with sRGB decoding.
Vector4f TextureHDRDecodeValues(TextureUsageMode usage, TextureColorSpace colorSpace)
{
    return GetTextureHDRDecodeValues(usage, colorSpace != 0);
}

Vector4f ColorToVector(const ColorRGBAf& c)
{
    return Vector4f(c.r, c.g, c.b, c.a);
}

ColorRGBAf VectorToColor(const Vector4f& v)
{
    return ColorRGBAf(v.x, v.y, v.z, v.w);
}

// Grows to the larger of twice the capacity and the needed size.
template <class T> void InsertAt(dynamic_array<T>& array, size_t index, T value)
{
    // An array that views an outside block takes this path even with room to spare, so that the
    // insert works on memory the sheet owns. An empty array has capacity 0, where doubling gives
    // nothing; size + 1 then reserves the first element.
    if (array.size() == array.capacity() || !array.owns_data())
        array.reserve(std::max(array.capacity() * 2, array.size() + 1));
    array.insert(array.begin() + index, value);
}

FastPropertyName CompanionName(FastPropertyName textureName, const char* suffix)
{
    // For example "_MainTex" with "_ST" gives the property "_MainTex_ST".
    QueltStr name(textureName.GetName());
    name += suffix;
    return FastPropertyName(name.c_str());
}

bool NearlyEqual(float a, float b)
{
    // The tolerance is absolute, which suits comparisons with 0 and 1. A NaN compares false and so
    // is never taken as near.
    return std::fabs(a - b) <= 1e-6f;
}
} // namespace

ShaderPropertySheet::ShaderPropertySheet(MemLabelIdentifier label)
    : m_Names(label), m_Offsets(label), m_Flags(label), m_Values(label), m_OffsetIndex(label)
{
}

ShaderPropertySheet::ShaderPropertySheet(MemLabelIdentifier label, const ShaderPropertySheet& source)
    : m_IndexMask(source.m_IndexMask), m_IndexShift(source.m_IndexShift), m_Names(label), m_Offsets(label),
      m_Flags(label), m_Values(label), m_OffsetIndex(label), m_Hash(source.m_Hash)
{
    // The index can be copied as it is: it maps names to value offsets, and the value bytes are
    // copied in the same order. The reference count is not copied; the new sheet starts with its
    // own count of 1.
    m_OffsetIndex.assign(source.m_OffsetIndex.begin(), source.m_OffsetIndex.end());
    std::copy(source.m_Bounds, source.m_Bounds + kShaderPropTypeCount + 1, m_Bounds);
    m_Names.assign(source.m_Names.begin(), source.m_Names.end());
    m_Offsets.assign(source.m_Offsets.begin(), source.m_Offsets.end());
    m_Flags.assign(source.m_Flags.begin(), source.m_Flags.end());
    m_Values.assign(source.m_Values.begin(), source.m_Values.end());
    std::copy(source.m_NameMasks, source.m_NameMasks + kShaderPropTypeCount, m_NameMasks);
    // An attached view has none of its own.
    if (m_IndexShift == 0 && GetPropertyCount() > kIndexedPropertyCount)
        RebuildOffsetIndex();
}

ShaderPropertySheet::~ShaderPropertySheet() {}

void ShaderPropertySheet::RebuildNameMasks()
{
    // Needed when the name array is replaced without its masks, as in AttachFlattened. A bit
    // missing here makes both find methods report the name as absent without looking at the array.
    for (int type = 0; type < kShaderPropTypeCount; ++type)
    {
        uint64_t mask = 0;
        for (int i = m_Bounds[type]; i < m_Bounds[type + 1]; ++i)
            mask |= NameMaskBit(m_Names[size_t(i)]);
        m_NameMasks[type] = mask;
    }
}

void ShaderPropertySheet::IndexOffset(int32_t name, ShaderPropertyType type, int offset)
{
    OffsetIndexEntry* entries = m_OffsetIndex.data();
    // Requires a built index (shift not 0). The probe ends because at most half the slots are
    // taken, so an empty one is always reached.
    for (uint32_t slot = IndexSlot(uint32_t(name) * kNameSpread, type);; slot = (slot + 1) & m_IndexMask)
    {
        OffsetIndexEntry& entry = entries[slot];
        if (entry.offsetAndType < 0)
        {
            // Packs offset and type into one number: offset 64 of a vector (type 1) becomes 513,
            // and 513 >> 3 gives 64, 513 & 7 gives 1. An empty slot's -1 has low bits 7, which
            // match no type, so a lookup cannot mistake it for a hit even for name id 0. The
            // packing holds offsets below 2^28.
            entry = OffsetIndexEntry{name, int32_t(offset) * 8 + int32_t(type)};
            return;
        }
        if (entry.name == name && (entry.offsetAndType & 7) == type)
            return;
    }
}

void ShaderPropertySheet::RebuildOffsetIndex()
{
    const int count = GetPropertyCount();
    if (count <= kIndexedPropertyCount)
    {
        // A shift of 0 is the signal that makes FindPropertyOffset search the names instead of
        // probing.
        m_OffsetIndex.clear();
        m_IndexMask = 0;
        m_IndexShift = 0;
        return;
    }
    // At least 32 slots, then doubled until twice the count fits. With 9 properties, 18 fits in
    // 32: mask 31, shift 27. With 17 properties, 34 does not, so there are 64 slots: mask 63,
    // shift 26.
    uint32_t bits = 5;
    while ((uint32_t(1) << bits) < uint32_t(count) * 2)
        ++bits;
    // Emptied first so that the resize treats each slot as new and fills it with the empty marker;
    // old entries would otherwise survive in slots that no longer suit the new shift.
    m_OffsetIndex.clear();
    m_OffsetIndex.resize_initialized(size_t(1) << bits, OffsetIndexEntry{0, -1});
    m_IndexMask = (uint32_t(1) << bits) - 1;
    m_IndexShift = 32 - bits;
    // Section by section in array order, so that a repeated name keeps its
    // first entry.
    for (int type = 0; type < kShaderPropTypeCount; ++type)
        for (int i = m_Bounds[type]; i < m_Bounds[type + 1]; ++i)
            IndexOffset(m_Names[size_t(i)], ShaderPropertyType(type), m_Offsets[size_t(i)]);
}

void ShaderPropertySheet::Release()
{
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // The acquire-release order makes writes done by other threads before their release visible to
    // the thread that deletes.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        QUELT_DELETE(this, GetMemoryLabel());
}

void ShaderPropertySheet::CopyFrom(const ShaderPropertySheet& source)
{
    // Assigning an array from its own range would read elements while replacing them.
    if (&source == this)
        return;
    // This sheet keeps its own memory label and reference count; the contents, lookup data and
    // hash are replaced.
    std::copy(source.m_Bounds, source.m_Bounds + kShaderPropTypeCount + 1, m_Bounds);
    m_Names.assign(source.m_Names.begin(), source.m_Names.end());
    m_Offsets.assign(source.m_Offsets.begin(), source.m_Offsets.end());
    m_Flags.assign(source.m_Flags.begin(), source.m_Flags.end());
    m_Values.assign(source.m_Values.begin(), source.m_Values.end());
    std::copy(source.m_NameMasks, source.m_NameMasks + kShaderPropTypeCount, m_NameMasks);
    m_OffsetIndex.assign(source.m_OffsetIndex.begin(), source.m_OffsetIndex.end());
    m_IndexMask = source.m_IndexMask;
    m_IndexShift = source.m_IndexShift;
    // An attached view has none of its own.
    if (m_IndexShift == 0 && GetPropertyCount() > kIndexedPropertyCount)
        RebuildOffsetIndex();
    // Taken over without recomputing: if the source was changed after its last hash, the copy
    // carries the same stale value.
    m_Hash = source.m_Hash;
}

void ShaderPropertySheet::Clear(bool keepMemory)
{
    // After this, offsets handed out earlier are void, as are the companion offsets inside any
    // texture value a caller has kept. The zeroed masks make each lookup return -1 at its first
    // test, before the arrays are touched.
    std::fill(m_Bounds, m_Bounds + kShaderPropTypeCount + 1, 0);
    std::fill(m_NameMasks, m_NameMasks + kShaderPropTypeCount, 0);
    m_IndexMask = 0;
    m_IndexShift = 0;
    if (keepMemory)
    {
        m_Names.clear();
        m_Offsets.clear();
        m_Flags.clear();
        m_Values.clear();
        m_OffsetIndex.clear();
    }
    else
    {
        m_Names.clear_dealloc();
        m_Offsets.clear_dealloc();
        m_Flags.clear_dealloc();
        m_Values.clear_dealloc();
        m_OffsetIndex.clear_dealloc();
    }
    m_Hash = 0;
}

void ShaderPropertySheet::ReserveProperties(size_t count)
{
    // The count is a total, not an addition to what is there. The offset index is not reserved; it
    // is sized when it is built.
    m_Names.reserve(count);
    m_Offsets.reserve(count);
    m_Flags.reserve(count);
}

void ShaderPropertySheet::ReserveProperties(size_t count, size_t valueBytes)
{
    // A texture with its companions needs four entries and 76 value bytes: three vectors of 16 and
    // the texture value of 28.
    ReserveProperties(count);
    m_Values.reserve(valueBytes);
}

FastPropertyName ShaderPropertySheet::GetName(int index) const
{
    // Rebuilt from the stored id alone, with no string lookup. The index is an entry index in [0,
    // GetPropertyCount()), and it can shift when a property is added to the same or an earlier
    // section.
    FastPropertyName name;
    name.index = m_Names[size_t(index)];
    return name;
}

bool ShaderPropertySheet::HasProperty(FastPropertyName name) const
{
    // Looks through all sections at once, so a name counts whatever its kind. It is a plain scan
    // that uses neither the masks nor the index.
    return std::find(m_Names.begin(), m_Names.end(), name.index) != m_Names.end();
}

float ShaderPropertySheet::GetFloatByIndex(int index) const
{
    // Reverses what SetFloat stored, provided the active colour space is the same at both calls.
    // Code that needs the value as the GPU receives it reads GetValueAt instead.
    const float value = GetValueAt<float>(m_Offsets[size_t(index)]);
    if ((m_Flags[size_t(index)] & kShaderPropFlagGamma) != 0 && IsActiveColorSpaceLinear())
        return LinearToGammaValue(value);
    return value;
}

Vector4f ShaderPropertySheet::GetVectorByIndex(int index) const
{
    const Vector4f& value = GetValueAt<Vector4f>(m_Offsets[size_t(index)]);
    if ((m_Flags[size_t(index)] & kShaderPropFlagGamma) != 0)
        return ColorToVector(LinearToGammaColorIfLinear(VectorToColor(value)));
    return value;
}

int ShaderPropertySheet::AddProperty(FastPropertyName name, ShaderPropertyType type, int valueSize, uint8_t flags)
{
    // The new entry goes to the end of its section, and the bounds after it move up by one. With
    // bounds {0, 2, 3, 3, 3, 3}, adding a vector (type 1) inserts at index 3 and leaves {0, 2, 4,
    // 4, 4, 4}. Entries of later sections change index, but no entry changes its value offset.
    // Nothing here looks for a duplicate: a second entry of the same name and type would be
    // shadowed by the first, so callers search beforehand.
    const size_t insertAt = size_t(m_Bounds[type + 1]);
    for (int k = type + 1; k <= kShaderPropTypeCount; ++k)
        ++m_Bounds[k];
    // Values are appended in order of adding, whatever their type, so the new value starts at the
    // current end of the buffer. All value sizes are multiples of 4, which keeps each offset
    // aligned for floats and ids.
    const int offset = int(m_Values.size());
    InsertAt(m_Names, insertAt, name.index);
    // Has to be set with the insert, otherwise the find methods would deny the new name and the
    // next setter would add it again.
    m_NameMasks[type] |= NameMaskBit(name.index);
    InsertAt(m_Offsets, insertAt, int32_t(offset));
    InsertAt(m_Flags, insertAt, flags);
    // Grown by doubling, as the name lists: a sheet filled property by
    // property every frame (a renderer's light probes, its reflection
    // probes) would otherwise move all its values at every add.
    const size_t needed = m_Values.size() + size_t(valueSize);
    if (needed > m_Values.capacity() || !m_Values.owns_data())
        m_Values.reserve(std::max(needed, m_Values.capacity() * 2));
    m_Values.resize_initialized(needed, 0);
    const int count = GetPropertyCount();
    // One slot is filled while the table stays at most half full; otherwise it is rebuilt. The
    // ninth property builds 32 slots, those up to the sixteenth go in singly, and the seventeenth
    // (34 > 32) rebuilds to 64. A sheet that had been an attached view has no index yet, so its
    // first add builds one if it then holds more than 8 properties.
    if (m_IndexShift != 0 && uint32_t(count) * 2 <= uint32_t(m_OffsetIndex.size()))
        IndexOffset(name.index, type, offset);
    else if (count > kIndexedPropertyCount)
        RebuildOffsetIndex();
    return offset;
}

int ShaderPropertySheet::FindOrAdd(FastPropertyName name, ShaderPropertyType type, int valueSize, uint8_t addFlags,
                                   uint8_t* outFlags)
{
    // Searches for the entry index rather than the offset, because the flags are stored by index.
    const int index = FindPropertyIndex(name, type);
    if (index < 0)
    {
        if (outFlags != nullptr)
            *outFlags = addFlags;
        return AddProperty(name, type, valueSize, addFlags);
    }
    // Flags are only added, never removed. The caller gets the combined set through outFlags and
    // must decide by that, not by the flags it passed.
    m_Flags[size_t(index)] |= addFlags;
    if (outFlags != nullptr)
        *outFlags = m_Flags[size_t(index)];
    return m_Offsets[size_t(index)];
}

void ShaderPropertySheet::SetFloat(FastPropertyName name, float value, bool gamma)
{
    uint8_t flags;
    const int offset = FindOrAdd(name, kShaderPropFloat, 4, gamma ? kShaderPropFlagGamma : 0, &flags);
    // The entry's flags decide, not the argument: once a name was set with gamma true, a later
    // SetFloat(name, 0.5f) is still converted.
    ValueAt<float>(offset) = (flags & kShaderPropFlagGamma) != 0 ? GammaToActiveColorSpace(value) : value;
}

void ShaderPropertySheet::SetVector(FastPropertyName name, const Vector4f& value, bool color)
{
    uint8_t flags;
    // The offset is fetched in a statement of its own, since adding the entry can move the buffer
    // that ValueAt points into.
    const int offset = FindOrAdd(name, kShaderPropVector, 16, color ? kShaderPropFlagGamma : 0, &flags);
    ValueAt<Vector4f>(offset) =
        (flags & kShaderPropFlagGamma) != 0 ? ColorToVector(GammaToActiveColorSpace(VectorToColor(value))) : value;
}

void ShaderPropertySheet::SetVectorComponent(FastPropertyName name, int component, float value,
                                             const Vector4f& defaultColor, bool color)
{
    const uint8_t addFlags = color ? kShaderPropFlagGamma : 0;
    int index = FindPropertyIndex(name, kShaderPropVector);
    if (index < 0)
    {
        // A new entry gets the whole default colour first, so the three components not being set
        // hold sensible values instead of zeros.
        const int offset = AddProperty(name, kShaderPropVector, 16, addFlags);
        ValueAt<Vector4f>(offset) =
            color ? ColorToVector(GammaToActiveColorSpace(VectorToColor(defaultColor))) : defaultColor;
        // AddProperty returns a value offset, but the flags below need the entry index.
        index = FindPropertyIndex(name, kShaderPropVector);
    }
    m_Flags[size_t(index)] |= addFlags;
    const bool gamma = (m_Flags[size_t(index)] & kShaderPropFlagGamma) != 0;
    // The component must be 0 to 3. Only that one is written; the other three stay as stored.
    ValueAt<Vector4f>(m_Offsets[size_t(index)])[component] = gamma ? GammaToActiveColorSpace(value) : value;
}

void ShaderPropertySheet::SetMatrix(FastPropertyName name, const Matrix4x4f& value)
{
    const int offset = FindOrAdd(name, kShaderPropMatrix, 64, 0, nullptr);
    // Sixteen floats, in the element order that GetPtr exposes.
    std::memcpy(m_Values.data() + offset, value.GetPtr(), 64);
}

void ShaderPropertySheet::SetBuffer(FastPropertyName name, ComputeBufferID buffer)
{
    const int offset = FindOrAdd(name, kShaderPropBuffer, 4, 0, nullptr);
    ValueAt<ComputeBufferID>(offset) = buffer;
}

int ShaderPropertySheet::FindOrAddTextureWithCompanions(FastPropertyName name)
{
    // A texture found here may still lack companions, as after SetTextureFromID; CompanionOffset
    // adds them when a writer needs them.
    const int offset = FindPropertyOffset(name, kShaderPropTexture);
    return offset >= 0 ? offset : AddTextureWithCompanions(name, nullptr);
}

void ShaderPropertySheet::SetTexture(FastPropertyName name, const Texture* texture)
{
    UpdateTextureValue(FindOrAddTextureWithCompanions(name), name, texture, true);
}

void ShaderPropertySheet::SetTextureWithPlacement(FastPropertyName name, const Texture* texture, const Vector2f& scale,
                                                  const Vector2f& offset)
{
    const int value = FindOrAddTextureWithCompanions(name);
    // This may append companion vectors and move the buffer, yet the offset in value still holds
    // for the next call because existing values keep their place.
    UpdateTextureValue(value, name, texture, true);
    WriteTextureScaleOffset(value, name, scale, offset);
}

void ShaderPropertySheet::SetTextureWithPlacementUnscaled(FastPropertyName name, const Texture* texture,
                                                          const Vector2f& scale, const Vector2f& offset)
{
    const int value = FindOrAddTextureWithCompanions(name);
    UpdateTextureValue(value, name, texture, false);
    WriteTextureScaleOffset(value, name, scale, offset);
}

void ShaderPropertySheet::SetTextureFromID(FastPropertyName name, TextureID texture, TextureDimension dimension)
{
    int offset = FindPropertyOffset(name, kShaderPropTexture);
    if (offset < 0)
    {
        offset = AddProperty(name, kShaderPropTexture, kValueSizes[kShaderPropTexture], 0);
        // AddProperty leaves zeros, and 0 is a valid value offset. Without the explicit -1, the
        // texture would claim the first value in the buffer as its companion. The -1 inside the
        // binding means no default texture.
        ValueAt<ShaderPropertyTexture>(offset) =
            ShaderPropertyTexture{{kNoTextureID, kTexDimNone, kTexDimAny, -1}, -1, -1, -1};
    }
    AssignTexturePropertyChecked(ValueAt<ShaderPropertyTexture>(offset).binding, texture, dimension, name.GetName());
}

void ShaderPropertySheet::SetTextureFromIDWithSize(FastPropertyName name, TextureID texture, int width, int height,
                                                   float texelWidth, float texelHeight)
{
    const int offset = FindOrAddTextureWithCompanions(name);
    Vector4f texelSize = kDefaultTexelSize;
    // With no texture the sizes passed in are ignored and the texel size goes back to (1, 1, 1,
    // 1). The expected dimension and default texture name in the binding stay as they were.
    if (texture == kNoTextureID)
    {
        BuiltinTexEntry& binding = ValueAt<ShaderPropertyTexture>(offset).binding;
        binding.textureID = kNoTextureID;
        binding.texDim = kTexDimNone;
    }
    else
    {
        AssignTexturePropertyChecked(ValueAt<ShaderPropertyTexture>(offset).binding, texture, kTexDim2D,
                                     name.GetName());
        // Laid out as (texel width, texel height, width, height).
        texelSize = Vector4f(texelWidth, texelHeight, float(width), float(height));
    }
    const int texelOffset = CompanionOffset(offset, name, &ShaderPropertyTexture::texelSizeValue, "_TexelSize");
    ValueAt<Vector4f>(texelOffset) = texelSize;
    const int hdrOffset = CompanionOffset(offset, name, &ShaderPropertyTexture::hdrValue, "_HDR");
    // With only an id there is no usage mode to ask for, so this stores the same decode values as
    // for an unassigned texture.
    ValueAt<Vector4f>(hdrOffset) = TextureHDRDecodeValues(0, 0);
}

void ShaderPropertySheet::SetTextureValue(FastPropertyName name, const ShaderPropertyTexture& value)
{
    // Replaces all 28 bytes, companion offsets included. Those offsets refer to this sheet's
    // buffer, so the value must have been read from this sheet since it was last cleared.
    ValueAt<ShaderPropertyTexture>(FindOrAddTextureWithCompanions(name)) = value;
}

void ShaderPropertySheet::SetTextureScaleOffset(FastPropertyName name, const Vector2f& scale, const Vector2f& offset)
{
    WriteTextureScaleOffset(FindOrAddTextureWithCompanions(name), name, scale, offset);
}

void ShaderPropertySheet::SetTextureScaleOffsetComponent(FastPropertyName name, int component, float value)
{
    const int offset = FindOrAddTextureWithCompanions(name);
    const int scaleOffset = GetValueAt<ShaderPropertyTexture>(offset).scaleOffsetValue;
    // Components 0 and 1 are the scale, 2 and 3 the offset. Without an "_ST" vector the start is
    // (1, 1, 0, 0), so setting component 2 to 0.5 gives (1, 1, 0.5, 0). The current vector is
    // taken by value because the write below may add the companion and move the buffer.
    Vector4f current = scaleOffset >= 0 ? GetValueAt<Vector4f>(scaleOffset) : kDefaultScaleOffset;
    current[component] = value;
    WriteTextureScaleOffset(offset, name, Vector2f(current.x, current.y), Vector2f(current.z, current.w));
}

int ShaderPropertySheet::AddCompanionVector(FastPropertyName textureName, const char* suffix)
{
    const FastPropertyName companion = CompanionName(textureName, suffix);
    // A plain vector already set under this name is reused: it gains the companion flag and keeps
    // its value until the caller overwrites it.
    return FindOrAdd(companion, kShaderPropVector, 16, kShaderPropFlagTextureCompanion, nullptr);
}

int ShaderPropertySheet::AddTextureWithCompanions(FastPropertyName name,
                                                  const ShaderPropertyTextureDefault* description)
{
    // Assembled in a local variable because each companion added may move the buffer. In an empty
    // sheet "_ST" lands at 0, "_TexelSize" at 16, "_HDR" at 32 and the texture value at 48. This
    // order shapes the offsets and therefore the layout hash. The texture must not exist yet,
    // since AddProperty would append a second entry that lookups never reach.
    ShaderPropertyTexture value;
    value.binding.textureID = kNoTextureID;
    value.binding.texDim = kTexDimNone;
    value.binding.assignedDim = description != nullptr ? description->expectedDimension : kTexDimAny;
    value.binding.value = description != nullptr ? description->defaultTexture.index : -1;
    value.scaleOffsetValue = AddCompanionVector(name, "_ST");
    // Also overwrites a vector of that name that was set before the texture was added; the same
    // goes for the other two companions.
    ValueAt<Vector4f>(value.scaleOffsetValue) = kDefaultScaleOffset;
    value.texelSizeValue = AddCompanionVector(name, "_TexelSize");
    ValueAt<Vector4f>(value.texelSizeValue) = kDefaultTexelSize;
    value.hdrValue = AddCompanionVector(name, "_HDR");
    ValueAt<Vector4f>(value.hdrValue) = TextureHDRDecodeValues(0, 0);
    const int offset = AddProperty(name, kShaderPropTexture, kValueSizes[kShaderPropTexture], 0);
    ValueAt<ShaderPropertyTexture>(offset) = value;
    return offset;
}

int ShaderPropertySheet::CompanionOffset(int textureValueOffset, FastPropertyName name,
                                         int32_t ShaderPropertyTexture::*field, const char* suffix)
{
    // Offset 0 is a valid companion, so the test below is for a negative value. A linked companion
    // is returned without building its name.
    const int existing = GetValueAt<ShaderPropertyTexture>(textureValueOffset).*field;
    if (existing >= 0)
        return existing;
    // Adding moves the value buffer: the texture value is found again by offset.
    const int added = AddCompanionVector(name, suffix);
    ValueAt<ShaderPropertyTexture>(textureValueOffset).*field = added;
    return added;
}

void ShaderPropertySheet::UpdateTextureValue(int textureValueOffset, FastPropertyName name, const Texture* texture,
                                             bool deviceSize)
{
    Vector4f texelSize = kDefaultTexelSize;
    Vector4f hdr = TextureHDRDecodeValues(0, 0);
    // This reference is valid only until the first CompanionOffset call below, which may move the
    // buffer; everything going into the binding is therefore written before that.
    BuiltinTexEntry& binding = ValueAt<ShaderPropertyTexture>(textureValueOffset).binding;
    if (texture != nullptr)
    {
        const TextureID id = deviceSize ? texture->GetTextureID() : texture->GetUnscaledTextureID();
        AssignTexturePropertyChecked(binding, id, texture->GetDimension(), name.GetName());
        const int width = deviceSize ? texture->GetGLWidth() : texture->GetDataWidth();
        const int height = deviceSize ? texture->GetGLHeight() : texture->GetDataHeight();
        // The texel size comes from the same getters in both modes; deviceSize changes the id and
        // the width and height.
        texelSize = Vector4f(texture->GetTexelSizeX(), texture->GetTexelSizeY(), float(width), float(height));
        hdr = TextureHDRDecodeValues(texture->GetUsageMode(), texture->GetActiveTextureColorSpace());
    }
    else
    {
        // The expected dimension and the default texture name are left in place, so the property
        // remains usable as unassigned.
        binding.textureID = kNoTextureID;
        binding.texDim = kTexDimNone;
    }
    const int texelOffset =
        CompanionOffset(textureValueOffset, name, &ShaderPropertyTexture::texelSizeValue, "_TexelSize");
    ValueAt<Vector4f>(texelOffset) = texelSize;
    const int hdrOffset = CompanionOffset(textureValueOffset, name, &ShaderPropertyTexture::hdrValue, "_HDR");
    ValueAt<Vector4f>(hdrOffset) = hdr;
}

void ShaderPropertySheet::WriteTextureScaleOffset(int textureValueOffset, FastPropertyName name, const Vector2f& scale,
                                                  const Vector2f& offset)
{
    Vector4f value(scale.x, scale.y, offset.x, offset.y);
    // Both components have to be near 1: (1.0000005, 1) becomes (1, 1), while (1.0000005, 2) stays
    // as given. The hash covers raw bytes, so snapping lets placements that differ by rounding
    // hash alike; an offset of -0 also becomes plain 0.
    if (NearlyEqual(value.x, 1.0f) && NearlyEqual(value.y, 1.0f))
        value.x = value.y = 1.0f;
    if (NearlyEqual(value.z, 0.0f) && NearlyEqual(value.w, 0.0f))
        value.z = value.w = 0.0f;
    const int stOffset = CompanionOffset(textureValueOffset, name, &ShaderPropertyTexture::scaleOffsetValue, "_ST");
    ValueAt<Vector4f>(stOffset) = value;
}

uint32_t ShaderPropertySheet::ComputeHash()
{
    if (GetPropertyCount() == 0)
    {
        m_Hash = 0;
        return m_Hash;
    }
    return ComputeHashFromLayout(ComputeLayoutHash());
}

uint32_t ShaderPropertySheet::ComputeLayoutHash() const
{
    const size_t count = size_t(GetPropertyCount());
    // Each hash seeds the next, so names, offsets and flags all count. Because offsets follow the
    // order of adding, two sheets with equal values set in a different order generally hash
    // differently.
    uint32_t hash = MurmurHash2A(m_Names.data(), count * 4, kSheetHashSeed);
    hash = MurmurHash2A(m_Offsets.data(), count * 4, hash);
    return MurmurHash2A(m_Flags.data(), count, hash);
}

uint32_t ShaderPropertySheet::ComputeHashFromLayout(uint32_t layoutHash)
{
    // The layout hash must come from a sheet with the same names, offsets and flags. An empty
    // sheet yields 0 whatever is passed.
    m_Hash = GetPropertyCount() == 0 ? 0 : MurmurHash2A(m_Values.data(), m_Values.size(), layoutHash);
    return m_Hash;
}

void ShaderPropertySheet::LerpProperties(ShaderPropertySheet& destination, const ShaderPropertySheet& a,
                                         const ShaderPropertySheet& b, float t)
{
    const bool linear = IsActiveColorSpaceLinear();
    // Walks the entries of a: a name found only in b is skipped, and other entries of destination
    // are left alone. With t = 0.25, a value of 2 in a and 6 in b gives 3; if b lacks the name,
    // 1.5.
    for (int i = a.GetTypeBegin(kShaderPropFloat); i < a.GetTypeEnd(kShaderPropFloat); ++i)
    {
        const FastPropertyName name = a.GetName(i);
        const bool gamma = (a.GetFlags(i) & kShaderPropFlagGamma) != 0;
        const int otherOffset = b.FindPropertyOffset(name, kShaderPropFloat);
        const float from = a.GetValueAt<float>(a.GetValueOffset(i));
        const float to = otherOffset >= 0 ? b.GetValueAt<float>(otherOffset) : 0.0f;
        float result = (1.0f - t) * from + t * to;
        // Blended as the GPU sees the values; the setter converts back.
        if (gamma && linear)
            result = LinearToGammaValue(result);
        destination.SetFloat(name, result, gamma);
    }
    // Texture companions such as "_ST" live in this section too and are blended like other
    // vectors; their companion flag is not passed on to destination.
    for (int i = a.GetTypeBegin(kShaderPropVector); i < a.GetTypeEnd(kShaderPropVector); ++i)
    {
        const FastPropertyName name = a.GetName(i);
        const bool gamma = (a.GetFlags(i) & kShaderPropFlagGamma) != 0;
        const int otherOffset = b.FindPropertyOffset(name, kShaderPropVector);
        const Vector4f from = a.GetValueAt<Vector4f>(a.GetValueOffset(i));
        const Vector4f to = otherOffset >= 0 ? b.GetValueAt<Vector4f>(otherOffset) : Vector4f();
        Vector4f result;
        for (int c = 0; c < 4; ++c)
            result[c] = (1.0f - t) * from[c] + t * to[c];
        if (gamma && linear)
            result = ColorToVector(LinearToGammaColor(VectorToColor(result)));
        destination.SetVector(name, result, gamma);
    }
}

namespace
{
size_t PaddedFlagBytes(size_t count)
{
    // Rounds up to a multiple of 4: 5 flags take 8 bytes, 8 flags take 8. The values that follow
    // thus stay aligned for reading in place.
    return (count + 3) & ~size_t(3);
}

// An empty sheet's arrays have no storage, and memcpy must not see their null.
uint8_t* AppendBytes(uint8_t* out, const void* source, size_t size)
{
    if (size != 0)
        std::memcpy(out, source, size);
    return out + size;
}
} // namespace

size_t ShaderPropertySheet::GetFlattenedSize() const
{
    const size_t count = size_t(GetPropertyCount());
    // The 28 is six section bounds (24 bytes) plus the hash (4). Five properties with 40 value
    // bytes take 40 + 8 + 40 + 28 = 116.
    return 8 * count + PaddedFlagBytes(count) + m_Values.size() + 28;
}

void ShaderPropertySheet::Flatten(uint8_t* buffer) const
{
    const size_t count = size_t(GetPropertyCount());
    // The buffer must hold GetFlattenedSize() bytes, and the order of the parts must match
    // AttachFlattened. Name masks and the offset index are left out, as they follow from the
    // names.
    uint8_t* out = AppendBytes(buffer, m_Bounds, sizeof(m_Bounds));
    out = AppendBytes(out, m_Names.data(), 4 * count);
    out = AppendBytes(out, m_Offsets.data(), 4 * count);
    out = AppendBytes(out, m_Flags.data(), count);
    // The padding is zeroed so that equal sheets flatten to equal bytes.
    std::memset(out, 0, PaddedFlagBytes(count) - count);
    out += PaddedFlagBytes(count) - count;
    out = AppendBytes(out, m_Values.data(), m_Values.size());
    // The stored hash is written, not a fresh one, so ComputeHash has to run before this if values
    // were set since.
    AppendBytes(out, &m_Hash, 4);
}

void ShaderPropertySheet::AttachFlattened(const uint8_t* block, size_t size)
{
    // Comes first because it zeroes the bounds and hash read next. It also drops any old offset
    // index, whose offsets would not fit the block.
    Clear(false);
    std::memcpy(m_Bounds, block, sizeof(m_Bounds));
    // The hash is the last four bytes, so size must be exactly the size that was flattened.
    std::memcpy(&m_Hash, block + size - 4, 4);
    const size_t count = size_t(GetPropertyCount());
    // Read-only views: the arrays never write through them (any change copies
    // into memory of their own first).
    uint8_t* bytes = const_cast<uint8_t*>(block);
    // The count comes from the bounds just copied. For the 116-byte block of five properties,
    // names start at 24, offsets at 44, flags at 64 and values at 72, leaving 112 - 72 = 40 value
    // bytes. The block must be aligned to 4, since names and offsets are read in place as 32-bit
    // integers.
    const size_t namesAt = sizeof(m_Bounds);
    const size_t offsetsAt = namesAt + 4 * count;
    const size_t flagsAt = offsetsAt + 4 * count;
    const size_t valuesAt = flagsAt + PaddedFlagBytes(count);
    m_Names.assign_external(reinterpret_cast<int32_t*>(bytes + namesAt), count);
    m_Offsets.assign_external(reinterpret_cast<int32_t*>(bytes + offsetsAt), count);
    m_Flags.assign_external(bytes + flagsAt, count);
    m_Values.assign_external(bytes + valuesAt, (size - 4) - valuesAt);
    // Must follow the attaching of the names it reads. Clear zeroed the masks, and with zero masks
    // every find would return -1.
    RebuildNameMasks();
}

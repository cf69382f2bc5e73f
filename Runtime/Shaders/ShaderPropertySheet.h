#pragma once
// ShaderPropertySheet: the one container of shader property values (a
// material's properties, a shader's defaults, a renderer's per-object values,
// the global properties). Values are kept in five sections by kind (floats,
// vectors, matrices, textures, buffers), each section a list of names with
// byte offsets into one value buffer. Values are only ever appended, so an
// offset stays valid until Clear. A sheet of more than a few properties also
// keeps an index from (name, kind) to value offset, which every add, copy and
// clear keeps exact; an attached view has none and searches. Colours and gamma floats are stored as the
// GPU receives them (linear in a linear-space project) and read back as set.
//
// No lock; only the reference count is atomic. A sheet that other threads
// may read (count above 1, or a flattened view) is never written: writers
// copy first.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Shaders/ShaderLang/FastPropertyName.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

class Texture;

enum ShaderPropertyType
{
    kShaderPropFloat = 0,
    kShaderPropVector = 1,
    kShaderPropMatrix = 2,
    kShaderPropTexture = 3,
    kShaderPropBuffer = 4,
    kShaderPropTypeCount = 5,
};

enum ShaderPropertyFlags
{
    // A colour, or a float declared as gamma: stored in the active colour space.
    kShaderPropFlagGamma = 1,
    // The "_ST", "_TexelSize" or "_HDR" vector of a texture.
    kShaderPropFlagTextureCompanion = 2,
};

// A texture property's value (28 bytes): the binding (texture id, dimension
// of the assigned texture, dimension the property expects, name id of its
// default texture), then the value offsets of its three companions (-1 for
// none).
struct ShaderPropertyTexture
{
    BuiltinTexEntry binding;
    int32_t scaleOffsetValue;
    int32_t texelSizeValue;
    int32_t hdrValue;
};
static_assert(sizeof(ShaderPropertyTexture) == 28, "seven 32-bit values");

// What a shader declares for a texture property.
struct ShaderPropertyTextureDefault
{
    ShaderLang::FastPropertyName defaultTexture;
    TextureDimension expectedDimension;
};

class ShaderPropertySheet
{
public:
    explicit ShaderPropertySheet(MemLabelIdentifier label);
    // A copy whose arrays have exactly the source's sizes, under the label.
    ShaderPropertySheet(MemLabelIdentifier label, const ShaderPropertySheet& source);
    virtual ~ShaderPropertySheet();
    ShaderPropertySheet(const ShaderPropertySheet&) = delete;
    ShaderPropertySheet& operator=(const ShaderPropertySheet&) = delete;

    // Shared sheets are made with QUELT_NEW under their own label; the last
    // release deletes them. Any thread.
    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }
    MemLabelIdentifier GetMemoryLabel() const { return m_Names.get_memory_label(); }

    void CopyFrom(const ShaderPropertySheet& source);
    // Without keepMemory the owned arrays are freed.
    void Clear(bool keepMemory);
    void ReserveProperties(size_t count);
    // Room for count properties and valueBytes of their values.
    void ReserveProperties(size_t count, size_t valueBytes);

    // Entries of type t have indices [GetTypeBegin(t), GetTypeEnd(t)).
    int GetTypeBegin(ShaderPropertyType type) const { return m_Bounds[type]; }
    int GetTypeEnd(ShaderPropertyType type) const { return m_Bounds[type + 1]; }
    int GetPropertyCount() const { return m_Bounds[kShaderPropTypeCount]; }
    ShaderLang::FastPropertyName GetName(int index) const;
    int GetValueOffset(int index) const { return m_Offsets[size_t(index)]; }
    uint8_t GetFlags(int index) const { return m_Flags[size_t(index)]; }
    bool IsEmpty() const { return GetPropertyCount() == 0; }

    // The first entry of that name in the type's section, or -1. A name
    // whose bit is not in the section's name mask is absent without a
    // search; otherwise four names are compared at a time, so the search
    // takes one branch per four entries.
    __attribute__((always_inline)) int FindPropertyIndex(ShaderLang::FastPropertyName name,
                                                         ShaderPropertyType type) const
    {
        if ((m_NameMasks[type] & NameMaskBit(name.index)) == 0)
            return -1;
        const int32_t* names = m_Names.data();
        int i = m_Bounds[type];
        const int end = m_Bounds[type + 1];
#if defined(__SSE2__)
        typedef int32_t Int4 __attribute__((vector_size(16)));
        typedef float Float4 __attribute__((vector_size(16)));
        const Int4 key = {name.index, name.index, name.index, name.index};
        for (; i + 4 <= end; i += 4)
        {
            Int4 four;
            std::memcpy(&four, names + i, sizeof(four));
            const int hits = __builtin_ia32_movmskps(reinterpret_cast<Float4>(four == key));
            if (hits != 0)
                return i + __builtin_ctz(unsigned(hits));
        }
#endif
        for (; i < end; ++i)
            if (names[i] == name.index)
                return i;
        return -1;
    }
    // Its value offset, or -1. Every parameter of every draw looks its value
    // up here: past the name mask (a program's globals miss the material's
    // sheet there), a sheet of more than kIndexedPropertyCount properties
    // answers from its offset index, one probe mostly, instead of searching.
    __attribute__((always_inline)) int FindPropertyOffset(ShaderLang::FastPropertyName name,
                                                          ShaderPropertyType type) const
    {
        const uint32_t spread = uint32_t(name.index) * kNameSpread;
        if ((m_NameMasks[type] & (uint64_t(1) << (spread >> 26))) == 0)
            return -1;
        if (m_IndexShift != 0)
        {
            const OffsetIndexEntry* entries = m_OffsetIndex.data();
            for (uint32_t slot = IndexSlot(spread, type);; slot = (slot + 1) & m_IndexMask)
            {
                const OffsetIndexEntry entry = entries[slot];
                if (entry.name == name.index && (entry.offsetAndType & 7) == type)
                    return entry.offsetAndType >> 3;
                if (entry.offsetAndType < 0)
                    return -1;
            }
        }
        const int index = FindPropertyIndex(name, type);
        return index < 0 ? -1 : m_Offsets.data()[index];
    }
    bool HasProperty(ShaderLang::FastPropertyName name) const;
    // The stored bytes at a value offset.
    template <class T> const T& GetValueAt(int offset) const
    {
        return *reinterpret_cast<const T*>(m_Values.data() + offset);
    }
    size_t GetValueBufferSize() const
    {
        return m_Values.size();
    }
    // For a writer that laid the sheet out itself and refills its values in
    // place; valid until a property is added.
    uint8_t* GetValueBufferForWriting()
    {
        return m_Values.data();
    }

    // The value as it was set: gamma entries converted back in linear space.
    float GetFloatByIndex(int index) const;
    Vector4f GetVectorByIndex(int index) const;

    // Each adds the entry when missing. A gamma or colour flag marks the
    // entry for good; marked entries store the active colour space's value.
    void SetFloat(ShaderLang::FastPropertyName name, float value, bool gamma = false);
    void SetVector(ShaderLang::FastPropertyName name, const Vector4f& value, bool color = false);
    // A missing entry starts as the default colour; then one component.
    void SetVectorComponent(ShaderLang::FastPropertyName name, int component, float value, const Vector4f& defaultColor,
                            bool color);
    void SetMatrix(ShaderLang::FastPropertyName name, const Matrix4x4f& value);
    void SetBuffer(ShaderLang::FastPropertyName name, ComputeBufferID buffer);
    // The texture's device id and size; null assigns none.
    void SetTexture(ShaderLang::FastPropertyName name, const Texture* texture);
    void SetTextureWithPlacement(ShaderLang::FastPropertyName name, const Texture* texture, const Vector2f& scale,
                                 const Vector2f& offset);
    // As SetTextureWithPlacement with the unscaled id and the data size.
    void SetTextureWithPlacementUnscaled(ShaderLang::FastPropertyName name, const Texture* texture,
                                         const Vector2f& scale, const Vector2f& offset);
    // A missing name gets a bare value without companions.
    void SetTextureFromID(ShaderLang::FastPropertyName name, TextureID texture, TextureDimension dimension);
    void SetTextureFromIDWithSize(ShaderLang::FastPropertyName name, TextureID texture, int width, int height,
                                  float texelWidth, float texelHeight);
    // Restores a value read earlier from this sheet, verbatim.
    void SetTextureValue(ShaderLang::FastPropertyName name, const ShaderPropertyTexture& value);
    void SetTextureScaleOffset(ShaderLang::FastPropertyName name, const Vector2f& scale, const Vector2f& offset);
    void SetTextureScaleOffsetComponent(ShaderLang::FastPropertyName name, int component, float value);

    // Appends an entry at the end of its type's section with zeroed value
    // bytes; returns the value's offset.
    int AddProperty(ShaderLang::FastPropertyName name, ShaderPropertyType type, int valueSize, uint8_t flags);
    // The vector named name + suffix, marked as a companion (added when
    // missing); returns its offset.
    int AddCompanionVector(ShaderLang::FastPropertyName textureName, const char* suffix);
    // "_ST", "_TexelSize" and "_HDR" first, then the texture value; returns
    // the texture value's offset.
    int AddTextureWithCompanions(ShaderLang::FastPropertyName name, const ShaderPropertyTextureDefault* description);
    // Writes the texture (or none) into the value at that offset, with its
    // "_TexelSize" and "_HDR" companions (made when missing); deviceSize picks
    // the device id and size over the unscaled id and the data size.
    void UpdateTextureValue(int textureValueOffset, ShaderLang::FastPropertyName name, const Texture* texture,
                            bool deviceSize);
    // Scale within 1e-6 of (1, 1) and offset within 1e-6 of (0, 0) snap to
    // them; the "_ST" companion is made when missing.
    void WriteTextureScaleOffset(int textureValueOffset, ShaderLang::FastPropertyName name, const Vector2f& scale,
                                 const Vector2f& offset);

    // Stores and returns the content hash (0 for an empty sheet). Setters do
    // not update it.
    uint32_t ComputeHash();
    // ComputeHash in two steps, for a writer that lays many sheets out alike:
    // the hash of the names, offsets and flags, and the content hash that
    // goes on from it over the values.
    uint32_t ComputeLayoutHash() const;
    uint32_t ComputeHashFromLayout(uint32_t layoutHash);
    // Stores a hash the caller took earlier with ComputeHashFromLayout from
    // the same layout hash over the same value bytes.
    void SetHashFromEqualValues(uint32_t hash)
    {
        m_Hash = hash;
    }
    uint32_t GetHash() const
    {
        return m_Hash;
    }

    // Floats and vectors of a, each blended with b's value of that name (0
    // when b has none), set on destination; t in [0, 1].
    static void LerpProperties(ShaderPropertySheet& destination, const ShaderPropertySheet& a,
                               const ShaderPropertySheet& b, float t);

    // One block: bounds, names, offsets, flags (padded to 4), values, hash.
    size_t GetFlattenedSize() const;
    void Flatten(uint8_t* buffer) const;
    // Views the block without copying; the block must outlive the view, and
    // the view is not written.
    void AttachFlattened(const uint8_t* block, size_t size);

private:
    template <class T> T& ValueAt(int offset)
    {
        return *reinterpret_cast<T*>(m_Values.data() + offset);
    }
    // The entry's offset, adding it (with the flags) when missing; an
    // existing entry gains the flags.
    int FindOrAdd(ShaderLang::FastPropertyName name, ShaderPropertyType type, int valueSize, uint8_t addFlags,
                  uint8_t* outFlags);
    int FindOrAddTextureWithCompanions(ShaderLang::FastPropertyName name);
    // The companion's offset, added and linked into the texture value when it
    // has none.
    int CompanionOffset(int textureValueOffset, ShaderLang::FastPropertyName name,
                        int32_t ShaderPropertyTexture::*field, const char* suffix);

    // Interned names are numbered in order: a multiplicative hash spreads
    // them, its top bits picking the mask bit and the index slot.
    static constexpr uint32_t kNameSpread = 0x9E3779B1u;
    // One of 64 bits per name.
    static uint64_t NameMaskBit(int32_t nameIndex)
    {
        return uint64_t(1) << ((uint32_t(nameIndex) * kNameSpread) >> 26);
    }
    // The masks of the names as the arrays hold them.
    void RebuildNameMasks();

    // Up to this many properties the search is as quick as the index.
    static constexpr int kIndexedPropertyCount = 8;
    // The value offset of a (name, type): offset * 8 + type, -1 in an empty
    // slot. Open addressing with linear probing, at most half full.
    struct OffsetIndexEntry
    {
        int32_t name;
        int32_t offsetAndType;
    };
    uint32_t IndexSlot(uint32_t spread, ShaderPropertyType type) const
    {
        return (spread + uint32_t(type) * 0x5BD1E995u) >> m_IndexShift;
    }
    // Adds the entry unless its (name, type) has one: the first entry of a
    // name in a section is the one found.
    void IndexOffset(int32_t name, ShaderPropertyType type, int offset);
    // Sized for the properties the arrays hold (none up to the count above),
    // filled from them.
    void RebuildOffsetIndex();

    std::atomic<int> m_RefCount{1};
    int32_t m_Bounds[kShaderPropTypeCount + 1] = {};
    // Per section, the bits of every name it holds: a clear bit means absent.
    uint64_t m_NameMasks[kShaderPropTypeCount] = {};
    // The offset index's slot count - 1, and 32 - log2 of the count.
    uint32_t m_IndexMask = 0;
    uint32_t m_IndexShift = 0;
    dynamic_array<int32_t> m_Names;
    dynamic_array<int32_t> m_Offsets;
    dynamic_array<uint8_t> m_Flags;
    dynamic_array<uint8_t> m_Values;
    // Empty, with a shift of 0, when the sheet searches instead.
    dynamic_array<OffsetIndexEntry> m_OffsetIndex;
    uint32_t m_Hash = 0;
};

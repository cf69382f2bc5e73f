/*
 * Finds the value a shader parameter should bind, and records in outSource where it came from.
 * Buffers are looked up in two property sheets, first before second. Textures with a built-in name
 * read the built-in table, while other names search the sheets; both end at a default binding for
 * the dimension. MakeTextureBinding then turns the chosen entry into a device binding.
 */
#include "Runtime/Shaders/ShaderLang/ShaderParameterValues.h"

#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
DefaultTextureBindingFunction gDefaultTextureBinding = nullptr;

// A built-in name of the kind the lookup reads, with its number; a built-in
// name of another kind has no value of this kind (its number could lie
// beyond this kind's table).
bool IsBuiltinOfKind(ShaderLang::FastPropertyName name, uint32_t kind)
{
    return name.IsBuiltin() && name.Kind() == kind;
}

// An entry fits when it has a texture and the wanted dimension is either the same or kTexDimAny.
bool Fits(const BuiltinTexEntry& entry, int dimension)
{
    return entry.textureID != kNoTextureID && (dimension == kTexDimAny || entry.texDim == dimension);
}
} // namespace

namespace ShaderLang
{
ComputeBufferID GetBufferValueForParameter(FastPropertyName name, const ShaderPropertySheet* first,
                                           const ShaderPropertySheet* second, ShaderParamSource& outSource)
{
    if (!name.IsValid())
    {
        outSource = ShaderParamSource{kParamWithoutName, -1};
        return kNoComputeBufferID;
    }
    // Array order is precedence: the second sheet is read only when the first is null, lacks the
    // property or stores no buffer.
    const ShaderPropertySheet* sheets[2] = {first, second};
    for (int s = 0; s < 2; ++s)
    {
        if (sheets[s] == nullptr)
            continue;
        const int offset = sheets[s]->FindPropertyOffset(name, kShaderPropBuffer);
        // A stored 0 (no buffer) lets the global value through.
        if (offset >= 0 && sheets[s]->GetValueAt<ComputeBufferID>(offset) != kNoComputeBufferID)
        {
            outSource = ShaderParamSource{s == 0 ? kParamFromFirstSheet : kParamFromSecondSheet, offset};
            return sheets[s]->GetValueAt<ComputeBufferID>(offset);
        }
    }
    // No sheet had a buffer; the offset of -1 marks that there is no place in a sheet to read
    // again.
    outSource = ShaderParamSource{kParamFromDefault, -1};
    return kNoComputeBufferID;
}

const BuiltinTexEntry* GetBuiltinTextureEntry(const BuiltinShaderParamValues& builtins, int number, int dimension)
{
    // The number indexes the table directly, so it is checked at both ends before use.
    if (number < 0 || number >= kShaderTexBuiltinCount)
        return nullptr;
    const BuiltinTexEntry& entry = builtins.textures[number];
    // With kTexDimAny the entry is returned even if it has no texture, and MakeTextureBinding
    // fills one in later. With a specific dimension, a missing texture or another dimension gives
    // null, and the caller falls back.
    return dimension == kTexDimAny || (entry.textureID != kNoTextureID && entry.texDim == dimension) ? &entry : nullptr;
}

// The result is never null, but it points at an entry held by a sheet, the built-in table or the
// default binding, not at a copy, so it should not be kept past changes to them.
const BuiltinTexEntry* GetTextureValueForParameter(FastPropertyName name, int dimension,
                                                   const ShaderPropertySheet* first, const ShaderPropertySheet* second,
                                                   const BuiltinShaderParamValues& builtins,
                                                   ShaderParamSource& outSource)
{
    // Every texture parameter gets a binding: one left out would keep
    // whatever the previous draw bound in its slot.
    if (!name.IsValid())
    {
        outSource = ShaderParamSource{kParamWithoutName, -1};
        return &DefaultTextureBindingFor(dimension);
    }
    if (name.IsBuiltin())
    {
        // A built-in name of another kind skips the table and takes the default below; the sheets
        // are not searched for built-in names.
        if (IsBuiltinOfKind(name, kPropertyNameBuiltinTexture))
        {
            const BuiltinTexEntry* entry = GetBuiltinTextureEntry(builtins, name.Number(), dimension);
            if (entry != nullptr)
            {
                outSource = ShaderParamSource{kParamFromBuiltin, name.Number()};
                return entry;
            }
        }
        // A built-in entry without a texture of this dimension: the default.
        outSource = ShaderParamSource{kParamFromDefault, -1};
        return &DefaultTextureBindingFor(dimension);
    }
    const ShaderPropertySheet* sheets[2] = {first, second};
    for (int s = 0; s < 2; ++s)
    {
        if (sheets[s] == nullptr)
            continue;
        const int offset = sheets[s]->FindPropertyOffset(name, kShaderPropTexture);
        if (offset < 0)
            continue;
        const ShaderPropertyTexture& value = sheets[s]->GetValueAt<ShaderPropertyTexture>(offset);
        // Takes the sheet's own texture only if it matches. A 3D texture stored for a 2D parameter
        // is passed over, and the declared default is tried instead.
        if (Fits(value.binding, dimension))
        {
            outSource = ShaderParamSource{s == 0 ? kParamFromFirstSheet : kParamFromSecondSheet, offset};
            return &value.binding;
        }
        // The property's declared default ("white", "bump", ...) stands in.
        FastPropertyName defaultTexture;
        // binding.value is read as a property name index. This happens inside the loop, so a
        // usable default declared in the first sheet wins over a real texture in the second.
        // Without one, the search goes on to the next sheet.
        defaultTexture.index = value.binding.value;
        if (IsBuiltinOfKind(defaultTexture, kPropertyNameBuiltinTexture))
        {
            if (const BuiltinTexEntry* entry = GetBuiltinTextureEntry(builtins, defaultTexture.Number(), dimension))
            {
                // The source names the built-in number rather than the sheet offset, because the
                // value comes from that table.
                outSource = ShaderParamSource{kParamFromBuiltin, defaultTexture.Number()};
                return entry;
            }
        }
    }
    outSource = ShaderParamSource{kParamFromDefault, -1};
    return &DefaultTextureBindingFor(dimension);
}

GfxTextureBinding MakeTextureBinding(const BuiltinTexEntry& entry, int registerIndex, int samplerIndex)
{
    // An entry without a texture is replaced by the default for the entry's own dimension, not the
    // one the shader asked for, which is not known here.
    const TextureID texture =
        entry.textureID != kNoTextureID ? entry.textureID : DefaultTextureBindingFor(entry.texDim).textureID;
    return GfxTextureBinding{registerIndex, samplerIndex, texture};
}
} // namespace ShaderLang

void SetDefaultTextureBindingFunction(DefaultTextureBindingFunction function)
{
    // Passing null goes back to the fixed table of entries without textures.
    gDefaultTextureBinding = function;
}

const BuiltinTexEntry& DefaultTextureBindingFor(int dimension)
{
    static const BuiltinTexEntry kNone[kTexDimAny + 1] = {
        {kNoTextureID, 0, kTexDimAny, -1}, {kNoTextureID, 1, kTexDimAny, -1}, {kNoTextureID, 2, kTexDimAny, -1},
        {kNoTextureID, 3, kTexDimAny, -1}, {kNoTextureID, 4, kTexDimAny, -1}, {kNoTextureID, 5, kTexDimAny, -1},
    };
    // Clamped before either path, so an installed function sees only 0 to kTexDimAny and the table
    // is never indexed outside its rows. Both -1 and kTexDimAny + 1 become kTexDimNone.
    if (dimension < 0 || dimension > kTexDimAny)
        dimension = kTexDimNone;
    return gDefaultTextureBinding != nullptr ? gDefaultTextureBinding(dimension) : kNone[dimension];
}

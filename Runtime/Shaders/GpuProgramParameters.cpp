/*
 * Collects the parameters a device program reads, then turns them into a byte stream of current
 * values. The Add methods fill the lists and mark them dirty where sorting matters; MakeReady
 * sorts the value lists by name id and builds the index that FindParam searches. PrepareValues and
 * PrepareOverridingValues call MakeReady first, because the stream names a value by its position
 * in the sorted list, not by its register. Whoever walks a stream must therefore use the same
 * lists, in the same order. ApplyTextureBindings consumes the texture section, and
 * PackStageParameters puts several stages into one stream.
 */
#include "Runtime/Shaders/GpuProgramParameters.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxPatchInfo.h"
#include "Runtime/Shaders/ShaderLang/ShaderParameterValues.h"
#include "Runtime/Shaders/ShaderLang/ShaderProgram.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>

using ShaderLang::FastPropertyName;
using ShaderLang::ShaderParamSource;

namespace
{
void RememberName(FastPropertyName name, PropertyNamesSet* names)
{
    // The set holds a name once, however many parameters or programs read it.
    if (names != nullptr && name.IsValid() && !name.IsBuiltin())
        names->insert(name.index);
}

// Decides whether a buffer parameter's place in the list is its buffer index or just the order it
// was added in.
bool IsIndexedBufferRenderer(int renderer)
{
    return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x ||
           renderer == kGfxRendererOpenGLCore;
}

// Patches are kept for every value a recorded stream must refresh: those of
// the global sheet, the built-in block and the defaults.
bool IsPatched(const ShaderParamSource& source)
{
    return source.origin == ShaderLang::kParamFromSecondSheet || source.origin == ShaderLang::kParamFromBuiltin ||
           source.origin == ShaderLang::kParamFromDefault;
}

// Notes where in the stream a value was written, so that it can be refreshed there later. Both
// units stay 0 for the values and buffers that come through here; PrepareValues adds texture
// patches itself, since their name id may differ from the parameter's.
void AddPatch(GfxPatchInfo* patches, GfxPatchKind kind, FastPropertyName name, const ShaderParamSource& source,
              size_t location, int textureUnit = 0, int samplerUnit = 0)
{
    if (patches != nullptr && IsPatched(source))
        patches->Add(kind, GfxPatch{source.offset, name.index, location, textureUnit, samplerUnit});
}

// Stable, so parameters with the same name id keep the order they were added in.
template <class T> void SortByName(dynamic_array<T>& list)
{
    std::stable_sort(list.begin(), list.end(), [](const T& a, const T& b) { return a.name.index < b.name.index; });
}
} // namespace

// The number returned is what the other Add methods take as constantBuffer. The state stays as it
// is, since an empty buffer adds nothing to the name index; it still gets a list of its own in the
// stream, holding just the end mark.
int GpuProgramParameters::AddConstantBuffer(const char* name, int size, int bindIndex)
{
    ConstantBuffer buffer;
    buffer.name.Init(name);
    buffer.size = size;
    buffer.bindIndex = bindIndex;
    m_ConstantBuffers.push_back(std::move(buffer));
    return int(m_ConstantBuffers.size()) - 1;
}

GpuProgramParameters::ValueParameterArray& GpuProgramParameters::ListFor(int constantBuffer)
{
    // A number that is not negative must come from AddConstantBuffer; it is used as an index
    // unchecked.
    return constantBuffer < 0 ? m_ValueParams : m_ConstantBuffers[size_t(constantBuffer)].valueParameters;
}

void GpuProgramParameters::AddValueParam(const char* name, int index, ShaderParamType type, int rows, int columns,
                                         int arraySize, bool isMatrix, int constantBuffer, PropertyNamesSet* names)
{
    ValueParameter param;
    param.name.Init(name);
    param.index = index;
    param.arraySize = arraySize;
    param.type = type;
    param.rows = uint8_t(rows);
    param.columns = uint8_t(columns);
    param.isMatrix = isMatrix ? 1 : 0;
    ListFor(constantBuffer).push_back(param);
    // The new entry sits at the end, out of order, until the next MakeReady. Sorting can shift the
    // positions of the others, so a stream written before no longer matches the lists.
    m_State = kStateDirty;
    RememberName(param.name, names);
}

void GpuProgramParameters::AddVectorParam(const char* name, int index, ShaderParamType type, int columns,
                                          int constantBuffer, PropertyNamesSet* names, int arraySize)
{
    AddValueParam(name, index, type, 1, columns, arraySize, false, constantBuffer, names);
}

void GpuProgramParameters::AddMatrixParam(const char* name, int index, ShaderParamType type, int rows, int columns,
                                          int constantBuffer, PropertyNamesSet* names)
{
    int perDraw;
    // A per-draw matrix goes into its table entry and leaves by the early return: it is in no
    // value list, name index or name set, so PrepareValues writes nothing for it. A second one of
    // the same kind overwrites the first.
    if (IsBuiltinPerDrawMatrixParam(name, perDraw))
    {
        PerDrawMatrix& entry = m_PerDrawMatrices[perDraw];
        entry.index = index;
        entry.rows = uint16_t(rows);
        entry.columns = uint16_t(columns);
        entry.constantBufferInfo = 0;
        if (constantBuffer >= 0)
        {
            const ConstantBuffer& buffer = m_ConstantBuffers[size_t(constantBuffer)];
            // Size and name id share one word: a buffer of 256 bytes whose name id is 0x12 gives
            // 0x01000012.
            entry.constantBufferInfo = uint32_t(buffer.size) << 16 | (uint32_t(buffer.name.index) & 0xFFFFu);
        }
        return;
    }
    AddValueParam(name, index, type, rows, columns, 1, true, constantBuffer, names);
}

// Textures are not sorted and not put in the name index: FindParam does not find them, and the
// stream lists them in the order they were added.
void GpuProgramParameters::AddTextureParam(const char* name, int index, int samplerIndex, TextureDimension dimension,
                                           PropertyNamesSet* names)
{
    TextureParameter param;
    param.name.Init(name);
    param.index = index;
    param.samplerIndex = samplerIndex;
    param.dimension = dimension;
    m_TextureParams.push_back(param);
    m_State = kStateDirty;
    RememberName(param.name, names);
}

void GpuProgramParameters::AddBufferParam(int index, const char* name, int value0, int value1, PropertyNamesSet* names)
{
    BufferParameter param;
    param.name.Init(name);
    param.index = index;
    param.backendValues[0] = value0;
    param.backendValues[1] = value1;
    // Asks the current main device, so that device must be set before buffer parameters are added.
    if (IsIndexedBufferRenderer(GetGfxDevice().GetRenderer()))
    {
        // The index comes from the shader's data: it sizes the list.
        if (index < 0 || index > kMaxBufferIndex)
        {
            ErrorString(Format("Buffer parameter '%s' has index %d, outside 0 to %d; it is ignored.", name, index,
                               kMaxBufferIndex)
                            .c_str());
            // Leaves before the name is remembered, so a refused parameter has no trace in the set
            // either.
            return;
        }
        // Index 3 on an empty list grows it to 4 entries, with 0 to 2 as fillers that have a
        // default name and -1 as back-end values. A later index 1 replaces its filler, and a
        // repeated index replaces the earlier parameter.
        if (size_t(index) >= m_BufferParams.size())
        {
            FastPropertyName none;
            m_BufferParams.resize_initialized(size_t(index) + 1, BufferParameter{none, 0, {-1, -1}});
        }
        m_BufferParams[size_t(index)] = param;
    }
    else
        m_BufferParams.push_back(param);
    RememberName(param.name, names);
}

void GpuProgramParameters::MakeReady()
{
    // Nothing to do when no value or texture parameter was added, or none since the last call.
    if (m_State != kStateDirty)
        return;
    m_NameIndex.clear();
    auto indexList = [this](ValueParameterArray& list, int constantBuffer)
    {
        // The list must be sorted before its entries are indexed, since they store positions in
        // it. With ids 7 and 3 outside and 5 in buffer 0, the entries (id, position, buffer + 1)
        // are (3,0,0), (7,1,0), (5,0,1); the final sort orders them 3, 5, 7.
        SortByName(list);
        for (size_t i = 0; i < list.size(); ++i)
            m_NameIndex.push_back(NameIndexEntry{list[i].name.index, int16_t(i), int16_t(constantBuffer + 1)});
    };
    indexList(m_ValueParams, -1);
    for (size_t cb = 0; cb < m_ConstantBuffers.size(); ++cb)
        indexList(m_ConstantBuffers[cb].valueParameters, int(cb));
    // The outside list was indexed first and the sort is stable, so a name found both outside and
    // in a buffer resolves to the outside parameter.
    std::stable_sort(m_NameIndex.begin(), m_NameIndex.end(),
                     [](const NameIndexEntry& a, const NameIndexEntry& b) { return a.nameID < b.nameID; });
    m_State = kStateReady;
}

// Being const, it cannot bring the index up to date: MakeReady must have run since the last value
// parameter was added. The pointer leads into the list itself, so adding parameters or sorting
// again can invalidate it.
const GpuProgramParameters::ValueParameter* GpuProgramParameters::FindParam(FastPropertyName name,
                                                                            int* outConstantBuffer) const
{
    const NameIndexEntry* found =
        std::lower_bound(m_NameIndex.begin(), m_NameIndex.end(), name.index,
                         [](const NameIndexEntry& entry, int id) { return entry.nameID < id; });
    // The bisection stops at the first id not below the wanted one, which may be a different name.
    if (found == m_NameIndex.end() || found->nameID != name.index)
        return nullptr;
    // Undoes the + 1 of the index, giving -1 for a parameter outside buffers. The output is left
    // untouched when the name is not found.
    if (outConstantBuffer != nullptr)
        *outConstantBuffer = found->constantBuffer - 1;
    const ValueParameterArray& list = found->constantBuffer == 0
                                          ? m_ValueParams
                                          : m_ConstantBuffers[size_t(found->constantBuffer - 1)].valueParameters;
    return &list[size_t(found->parameterIndex)];
}

void GpuProgramParameters::WriteValueList(const ValueParameterArray& list, const ShaderPropertySheet* first,
                                          const ShaderPropertySheet* second, const BuiltinShaderParamValues& builtins,
                                          GpuProgramValueStream& out, GfxPatchInfo* patches) const
{
    // The whole list at once, written through one pointer: room for a
    // matrix each, the rest dropped at the end.
    const size_t start = out.size();
    // The estimate covers the worst case, 4 bytes of index and 64 of value per parameter plus the
    // end mark, so the stream does not move while the loop writes through the pointer.
    uint8_t* const begin = out.Append(4 + list.size() * (4 + 64));
    uint8_t* write = begin;
    for (size_t i = 0; i < list.size(); ++i)
    {
        const ValueParameter& param = list[i];
        const int32_t index = int32_t(i);
        std::memcpy(write, &index, 4);
        write += 4;
        // Taken after the index was written, so a patch points at the value itself, as an offset
        // from the start of the whole stream.
        const size_t location = start + size_t(write - begin);
        ShaderParamSource source;
        // An array takes the matrix path whatever its columns are, so it occupies 64 bytes. A
        // reader must make the same choice to find the next index.
        if (param.isMatrix || param.arraySize > 1)
        {
            const Matrix4x4f& value =
                ShaderLang::GetMatrixValueForParameter(param.name, first, second, builtins, source);
            std::memcpy(write, value.GetPtr(), 64);
            write += 64;
            AddPatch(patches, kGfxPatchMatrix, param.name, source, location);
        }
        else if (param.columns == 1)
        {
            // A single float is padded to 16 bytes, the same size as a vector.
            const float padded[4] = {ShaderLang::GetFloatValueForParameter(param.name, first, second, builtins, source),
                                     0.0f, 0.0f, 0.0f};
            std::memcpy(write, padded, 16);
            write += 16;
            AddPatch(patches, kGfxPatchFloat, param.name, source, location);
        }
        else
        {
            const Vector4f& value = ShaderLang::GetVectorValueForParameter(param.name, first, second, builtins, source);
            std::memcpy(write, value.GetPtr(), 16);
            write += 16;
            AddPatch(patches, kGfxPatchVector, param.name, source, location);
        }
    }
    const int32_t end = -1;
    std::memcpy(write, &end, 4);
    // For one float and one matrix, 140 bytes were reserved and 20 + 68 + 4 = 92 are used; the
    // other 48 are dropped here.
    out.Truncate(start + size_t(write + 4 - begin));
}

// Appends to whatever the stream already holds. A program without any parameters still gets 12
// bytes: -1 for the empty value list, a texture count of 0 and -1 for the buffers.
void GpuProgramParameters::PrepareValues(const ShaderPropertySheet* first, const ShaderPropertySheet* second,
                                         GpuProgramValueStream& out, GfxPatchInfo* patches, bool* outMissingTextures)
{
    MakeReady();
    const BuiltinShaderParamValues& builtins = GetGfxDevice().GetBuiltinParamValues();
    WriteValueList(m_ValueParams, first, second, builtins, out, patches);
    for (const ConstantBuffer& buffer : m_ConstantBuffers)
        WriteValueList(buffer.valueParameters, first, second, builtins, out, patches);

    // The count goes before the bindings but is known after them, so a 0 is written now and
    // replaced later. The place is kept as an offset because the stream may move as it grows.
    const size_t countAt = out.size();
    out.WriteInt(0);
    int32_t count = 0;
    for (const TextureParameter& param : m_TextureParams)
    {
        ShaderParamSource source;
        const BuiltinTexEntry* entry =
            ShaderLang::GetTextureValueForParameter(param.name, param.dimension, first, second, builtins, source);
        const size_t location = out.size();
        const GfxTextureBinding binding = ShaderLang::MakeTextureBinding(*entry, param.index, param.samplerIndex);
        out.WriteBytes(&binding, sizeof(binding));
        ++count;
        // A texture that fell back to its default is reported through the flag and gets no patch,
        // unlike a value taken from a default.
        if (source.origin == ShaderLang::kParamFromDefault)
        {
            if (outMissingTextures != nullptr)
                *outMissingTextures = true;
        }
        else if (patches != nullptr && source.origin != ShaderLang::kParamFromFirstSheet &&
                 source.origin != ShaderLang::kParamWithoutName)
        {
            // A built-in entry is named by its built-in id, also when it was
            // reached through a property's default texture.
            const int nameID = source.origin == ShaderLang::kParamFromBuiltin
                                   ? int(ShaderLang::kPropertyNameBuiltinTexture | uint32_t(source.offset))
                                   : param.name.index;
            // The location is the start of the whole binding, and both units go along so that the
            // binding can be rebuilt for the same slots.
            patches->Add(kGfxPatchTexture, GfxPatch{source.offset, nameID, location, param.index, param.samplerIndex});
        }
    }
    if (count != 0)
        out.WriteIntAt(countAt, count);

    // The number written is the position in the list. On the OpenGL renderers that is the buffer
    // index, and fillers are written like the rest.
    for (size_t i = 0; i < m_BufferParams.size(); ++i)
    {
        const BufferParameter& param = m_BufferParams[i];
        out.WriteInt(int32_t(i));
        const size_t location = out.size();
        ShaderParamSource source;
        const ComputeBufferID buffer = ShaderLang::GetBufferValueForParameter(param.name, first, second, source);
        out.WriteInt(int32_t(buffer));
        AddPatch(patches, kGfxPatchBuffer, param.name, source, location);
    }
    out.WriteInt(-1);
}

void GpuProgramParameters::PrepareOverridingValues(const ShaderPropertySheet& sheet, GpuProgramValueStream& out)
{
    MakeReady();
    auto writeList = [&sheet, &out](const ValueParameterArray& list)
    {
        for (size_t i = 0; i < list.size(); ++i)
        {
            const ValueParameter& param = list[i];
            const bool matrix = param.isMatrix || param.arraySize > 1;
            // Has to sort parameters into matrix, float and vector as WriteValueList does, so that
            // both streams have the same value sizes.
            const ShaderPropertyType type =
                matrix ? kShaderPropMatrix : (param.columns == 1 ? kShaderPropFloat : kShaderPropVector);
            // The lookup is by name and type together; a parameter the sheet lacks is left out, so
            // the indices in this stream can have gaps.
            const int offset = sheet.FindPropertyOffset(param.name, type);
            if (offset < 0)
                continue;
            out.WriteInt(int32_t(i));
            if (type == kShaderPropFloat)
            {
                const float padded[4] = {sheet.GetValueAt<float>(offset), 0.0f, 0.0f, 0.0f};
                out.WriteBytes(padded, 16);
            }
            else
                out.WriteBytes(&sheet.GetValueAt<uint8_t>(offset), matrix ? 64 : 16);
        }
        // Written even when nothing matched, which keeps one end mark per list and lets a reader
        // tell where each buffer's list begins.
        out.WriteInt(-1);
    };
    writeList(m_ValueParams);
    for (const ConstantBuffer& buffer : m_ConstantBuffers)
        writeList(buffer.valueParameters);

    const size_t countAt = out.size();
    out.WriteInt(0);
    int32_t count = 0;
    for (const TextureParameter& param : m_TextureParams)
    {
        const int offset = sheet.FindPropertyOffset(param.name, kShaderPropTexture);
        if (offset < 0)
            continue;
        const BuiltinTexEntry& entry = sheet.GetValueAt<ShaderPropertyTexture>(offset).binding;
        // An entry without a texture, or with one of another dimension than the program declares,
        // counts as not held by the sheet. A parameter of any dimension takes whatever texture is
        // there.
        if (entry.textureID == kNoTextureID || (param.dimension != kTexDimAny && entry.texDim != param.dimension))
            continue;
        const GfxTextureBinding binding = ShaderLang::MakeTextureBinding(entry, param.index, param.samplerIndex);
        out.WriteBytes(&binding, sizeof(binding));
        ++count;
    }
    if (count != 0)
        out.WriteIntAt(countAt, count);
    // Stands where PrepareValues puts the buffer pairs, so that section reads as an empty list.
    out.WriteInt(-1);
}

void PackStageParameters(ShaderLang::SubProgram* const* stages, const ShaderPropertySheet* first,
                         const ShaderPropertySheet* second, GpuProgramValueStream& out, GpuProgram** outPrograms,
                         const GpuProgramParameters** outParams, const uint8_t** outValues)
{
    // Offsets until the end: the stream may move while it grows.
    size_t starts[kGfxStageCount];
    for (int stage = 0; stage < kGfxStageCount; ++stage)
    {
        outPrograms[stage] = nullptr;
        outParams[stage] = nullptr;
        outValues[stage] = nullptr;
        ShaderLang::SubProgram* subProgram = stages[stage];
        if (subProgram == nullptr)
            continue;
        GpuProgramParameters& params = subProgram->GetParameters();
        params.MakeReady();
        // Stages follow each other in the stream: if one starts at 0 and takes 92 bytes, the next
        // one starts at 92.
        starts[stage] = out.size();
        params.PrepareValues(first, second, out, nullptr, nullptr);
        outPrograms[stage] = subProgram->GetGpuProgram();
        outParams[stage] = &params;
    }
    // Pointers are formed once the last stage is written. They hold until the stream is next
    // written to, so the caller must keep it unchanged while they are in use.
    for (int stage = 0; stage < kGfxStageCount; ++stage)
        if (outParams[stage] != nullptr)
            outValues[stage] = out.data() + starts[stage];
}

// The position must be at the texture count, past the end marks of all value lists.
const uint8_t* ApplyTextureBindings(GfxDevice& device, int stage, const uint8_t* position)
{
    int32_t count;
    std::memcpy(&count, position, 4);
    position += 4;
    if (count != 0)
        device.SetTextures(stage, count, reinterpret_cast<const GfxTextureBinding*>(position));
    // With a count of 0 this is just past the count, and the device was not called, so its
    // textures stay as they were.
    return position + size_t(count) * sizeof(GfxTextureBinding);
}

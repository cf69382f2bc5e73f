/*
 * Picks the stored variant that fits the running renderer, builds its programs and constant
 * buffers, takes values by name and dispatches kernels. CreateGpuPrograms fills m_Kernels, the
 * constant buffer tables and m_ConstantData; the setters change these and Dispatch hands them to
 * the device. m_Kernels[i] belongs to variant.kernels[i], and their resource slots match by
 * position. m_DirtyMask carries one bit per constant buffer from SetValueParam to Dispatch.
 * DestroyGpuPrograms has to run before FreeRuntimeData, which drops the kernel handles and the
 * buffer count that it needs.
 */
#include "Runtime/Shaders/ComputeShader.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

QUELT_REGISTER_CORE_CLASS(ComputeShader, nullptr, nullptr, nullptr);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(ComputeShader)

namespace
{
// These renderers choose a variant by level as well, and take their constant buffers from the
// programs instead of the stored data.
bool IsGLFamilyRenderer(int renderer)
{
    return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x ||
           renderer == kGfxRendererOpenGLCore;
}

// Turns text into a name with an index; the lookups in this class compare the indexes, not the
// text.
ComputeShaderName NameOf(const std::string& text)
{
    ComputeShaderName name;
    name.name.Init(text.c_str());
    return name;
}

ComputeShaderResource ResourceOf(const std::string& text, int bindPoint)
{
    ComputeShaderResource resource;
    resource.name = NameOf(text);
    resource.generatedName = resource.name;
    resource.bindPoint = bindPoint;
    return resource;
}

// The device's reading of a program, in the stored form.
void FillKernelFromDevice(const ComputeProgramKernel& found, ComputeShaderKernel& kernel)
{
    // The lists are emptied first, so the device's answer replaces what was stored instead of
    // adding to it. The built-in samplers are left as they are.
    kernel.cbs.clear();
    kernel.textures.clear();
    kernel.inBuffers.clear();
    kernel.outBuffers.clear();
    for (const ComputeNamedBinding& cb : found.constantBuffers)
        kernel.cbs.push_back(ResourceOf(cb.name, cb.binding));
    for (const ComputeTextureBinding& texture : found.textures)
        kernel.textures.push_back(ResourceOf(texture.name, texture.binding));
    // Storage buffers may be read and written: they are random-write slots.
    for (const ComputeBufferBinding& buffer : found.buffers)
        kernel.outBuffers.push_back(ResourceOf(buffer.name, buffer.binding));
    // Images follow the buffers in the same list. Whether a slot is used as a buffer or as an
    // image is settled later by SetBufferParam or SetTextureParam.
    for (const ComputeNamedBinding& image : found.images)
        kernel.outBuffers.push_back(ResourceOf(image.name, image.binding));
}

void ResetBindings(ComputeKernelBindings& k)
{
    k.program = ComputeProgramHandle();
    // -1 marks a constant buffer that the kernel does not use; Dispatch tests for it before it
    // clears a dirty bit.
    std::fill(std::begin(k.cbBindPoints), std::end(k.cbBindPoints), -1);
    std::fill(std::begin(k.textureBindPoints), std::end(k.textureBindPoints), -1);
    std::fill(std::begin(k.textureIDs), std::end(k.textureIDs), 0u);
    std::fill(std::begin(k.textureDims), std::end(k.textureDims), 2);
    std::fill(std::begin(k.samplers), std::end(k.samplers), 0);
    std::fill(std::begin(k.inBindPoints), std::end(k.inBindPoints), -1);
    std::fill(std::begin(k.inCounters), std::end(k.inCounters), ComputeShaderCounter());
    std::fill(std::begin(k.inBufferIDs), std::end(k.inBufferIDs), 0u);
    // The same -1 in unsigned form, because these bind points also carry kComputeResourceImageBit.
    std::fill(std::begin(k.outBindPoints), std::end(k.outBindPoints), 0xFFFFFFFFu);
    std::fill(std::begin(k.outCounters), std::end(k.outCounters), ComputeShaderCounter());
    std::fill(std::begin(k.outBufferIDs), std::end(k.outBufferIDs), 0u);
    std::fill(std::begin(k.outTextureIDs), std::end(k.outTextureIDs), 0u);
    std::fill(std::begin(k.outTextureDims), std::end(k.outTextureDims), 2);
    k.looseUniforms.clear();
}
} // namespace

ComputeShader::ComputeShader(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

ComputeShader::~ComputeShader()
{
    // Frees memory only. The GPU objects have to be gone by now, which is the work of
    // MainThreadCleanup.
    FreeRuntimeData();
}

void ComputeShader::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // A repeated load must give up the old programs first: FreeRuntimeData clears the kernels that
    // hold their handles, and nothing could destroy them afterwards.
    DestroyGpuPrograms();
    FreeRuntimeData();
    CreateGpuPrograms();
}

void ComputeShader::MainThreadCleanup()
{
    // Done before the base class cleans up, and while the kernels still hold their handles.
    DestroyGpuPrograms();
    Super::MainThreadCleanup();
}

// For the OpenGL renderers an exact level wins, then the highest lower level of the same family.
// On level 9 with variants for 7, 8 and 11, the one for 8 is chosen. Other renderers take the
// first variant with their number. The setters and Dispatch call this again and rely on getting
// the variant that CreateGpuPrograms used.
ComputeShaderVariant& ComputeShader::SelectVariant()
{
    const int renderer = IsGfxDeviceCreated() ? int(GetGfxDevice().GetRenderer()) : int(kGfxRendererNull);
    int level = 0;
    if (IsGLFamilyRenderer(renderer))
    {
        level = int(GetGraphicsCaps().glLevel);
        const bool es = level >= 1 && level <= 4;
        // Levels 1 to 4 form one family and 6 to 13 the other; a variant never serves a device of
        // the other family.
        const int low = es ? 1 : 6, high = es ? 4 : 13;
        for (ComputeShaderVariant& variant : m_Variants)
            if (variant.targetRenderer == renderer && variant.targetLevel == level)
                return variant;
        ComputeShaderVariant* best = nullptr;
        for (ComputeShaderVariant& variant : m_Variants)
            if (variant.targetRenderer == renderer && variant.targetLevel >= low && variant.targetLevel <= high &&
                variant.targetLevel < level && (best == nullptr || variant.targetLevel > best->targetLevel))
                best = &variant;
        if (best != nullptr)
            return *best;
    }
    else
        for (ComputeShaderVariant& variant : m_Variants)
            if (variant.targetRenderer == renderer)
                return variant;
    // With no match an empty variant is appended, so callers always get a reference and the next
    // call finds this entry. It has no kernels, so FindKernel returns -1. Appending may move the
    // vector, which ends earlier references into it.
    ComputeShaderVariant empty;
    empty.targetRenderer = renderer;
    empty.targetLevel = level;
    m_Variants.push_back(empty);
    return m_Variants.back();
}

// Later code indexes fixed-size tables by these counts without testing them again, so a variant
// that breaks a limit must be refused here. If several limits are broken, the message names the
// one found last.
bool ComputeShader::CheckVariant(const ComputeShaderVariant& variant) const
{
    const char* problem = nullptr;
    // Summed in 64 bits so that many large buffers cannot wrap below the limit.
    int64_t total = 0;
    if (variant.constantBuffers.size() > size_t(kComputeMaxConstantBuffers))
        problem = "more than 16 constant buffers";
    for (const ComputeShaderCB& cb : variant.constantBuffers)
    {
        if (cb.byteSize < 0)
            problem = "a constant buffer of negative size";
        // A negative size counts as 0, so it cannot cancel out the size of another buffer.
        total += std::max(cb.byteSize, 0);
        // Only the lower bound is tested here; whether a value fits its buffer is tested in
        // SetValueParam, where its size is known.
        for (const ComputeShaderParam& param : cb.params)
            if (param.offset < 0)
                problem = "a value at a negative offset";
    }
    if (total > kComputeMaxConstantBytes)
        problem = "constant buffers larger than 16 MB";
    for (const ComputeShaderKernel& kernel : variant.kernels)
        if (kernel.cbs.size() > size_t(kComputeMaxConstantBuffers) ||
            kernel.textures.size() > size_t(kComputeMaxBindings) ||
            kernel.builtinSamplers.size() > size_t(kComputeMaxBindings) ||
            kernel.inBuffers.size() > size_t(kComputeMaxBindings) ||
            kernel.outBuffers.size() > size_t(kComputeMaxBindings))
            problem = "a kernel with more than 16 bindings of a kind";
    if (problem == nullptr)
        return true;
    char message[256];
    std::snprintf(message, sizeof(message), "Compute shader '%s' has %s; its kernels are not loaded", GetName(),
                  problem);
    ErrorStringObject(message, GetInstanceID());
    return false;
}

// Checks the stored variant, creates a program per kernel, takes over what the device reports,
// checks again, and then flattens everything into the tables that Dispatch reads. Its caller must
// have released the previous programs and runtime data.
void ComputeShader::CreateGpuPrograms()
{
    ComputeShaderVariant& variant = SelectVariant();
    const int renderer = variant.targetRenderer;
    // Runs before anything is created, so a refusal here leaves nothing to undo.
    m_Usable = CheckVariant(variant);
    if (!m_Usable)
        return;
    GfxDevice* device = IsGfxDeviceCreated() ? &GetGfxDevice() : nullptr;
    // The OpenGL devices read the constant buffers from the programs.
    if (IsGLFamilyRenderer(renderer))
        variant.constantBuffers.clear();
    m_Kernels.resize(variant.kernels.size());
    ComputeConstantBufferList deviceBuffers;
    for (size_t i = 0; i < variant.kernels.size(); ++i)
    {
        ComputeShaderKernel& kernel = variant.kernels[i];
        ComputeKernelBindings& k = m_Kernels[i];
        ResetBindings(k);
        // A kernel without code, or one whose program fails, keeps an invalid handle but also its
        // place in m_Kernels, so the indexes still match the variant.
        if (device != nullptr && !kernel.code.empty())
            k.program = device->CreateComputeProgram(kernel.code.data(), kernel.code.size());
        if (device != nullptr && k.program.IsValid())
        {
            ComputeProgramKernel found;
            device->ResolveComputeProgramResources(k.program, found, &deviceBuffers, &k.looseUniforms,
                                                   variant.resourcesResolved);
            // Only an OpenGL variant that is not yet resolved takes its resource lists from the
            // program; otherwise the stored lists stand.
            if (!variant.resourcesResolved && IsGLFamilyRenderer(renderer))
                FillKernelFromDevice(found, kernel);
        }
    }
    for (const ComputeConstantBuffer& found : deviceBuffers)
    {
        ComputeShaderCB cb;
        cb.name = NameOf(found.name);
        cb.byteSize = found.byteSize;
        for (const ComputeParameter& p : found.params)
        {
            ComputeShaderParam param;
            param.name = NameOf(p.name);
            param.type = p.type;
            param.offset = p.offset;
            param.arraySize = p.arraySize;
            param.rowCount = p.rowCount;
            param.colCount = p.columnCount;
            cb.params.push_back(param);
        }
        // For other renderers the stored constant buffers stay in force and the list read from the
        // device is dropped.
        if (IsGLFamilyRenderer(renderer))
            variant.constantBuffers.push_back(cb);
    }
    // What the device read must fit as much as what was stored.
    if (!CheckVariant(variant))
    {
        // The programs go first, while m_Kernels still holds their handles. No constant buffers
        // have been created at this point, and the count is still 0 from the FreeRuntimeData call
        // in AwakeFromLoad.
        DestroyGpuPrograms();
        FreeRuntimeData();
        m_Usable = false;
        return;
    }
    for (size_t i = 0; i < variant.kernels.size(); ++i)
    {
        const ComputeShaderKernel& kernel = variant.kernels[i];
        ComputeKernelBindings& k = m_Kernels[i];
        // cbBindPoints is indexed by the buffer's place in the variant, not in the kernel. If a
        // kernel uses only the second of two buffers, at bind point 0, the table starts with -1,
        // 0.
        for (const ComputeShaderResource& cb : kernel.cbs)
            for (size_t b = 0; b < variant.constantBuffers.size(); ++b)
                if (variant.constantBuffers[b].name.name.index == cb.name.name.index)
                {
                    k.cbBindPoints[b] = cb.bindPoint;
                    break;
                }
        for (size_t t = 0; t < kernel.textures.size(); ++t)
            k.textureBindPoints[t] = kernel.textures[t].bindPoint;
        // Packs the sampler into the upper 16 bits and the bind point into the lower: sampler 3 at
        // bind point 2 gives 0x00030002.
        for (size_t s = 0; s < kernel.builtinSamplers.size(); ++s)
            k.samplers[s] = int32_t((uint32_t(kernel.builtinSamplers[s].sampler) << 16) |
                                    (uint32_t(kernel.builtinSamplers[s].bindPoint) & 0xFFFFu));
        for (size_t b = 0; b < kernel.inBuffers.size(); ++b)
        {
            k.inBindPoints[b] = kernel.inBuffers[b].bindPoint;
            k.inCounters[b] = kernel.inBuffers[b].counter;
        }
        for (size_t b = 0; b < kernel.outBuffers.size(); ++b)
        {
            // Every output slot starts as a buffer; SetTextureParam sets the image bit when a
            // texture is assigned.
            k.outBindPoints[b] = uint32_t(kernel.outBuffers[b].bindPoint) & ~kComputeResourceImageBit;
            k.outCounters[b] = kernel.outBuffers[b].counter;
        }
    }
    m_ConstantBufferCount = int(variant.constantBuffers.size());
    uint32_t total = 0;
    m_DirtyMask = 0;
    // Lays the buffers end to end in m_ConstantData. Sizes of 64, 16 and 32 get the offsets 0, 64
    // and 80, with a total of 112. CheckVariant has bounded the sum, so it fits 32 bits.
    for (int b = 0; b < m_ConstantBufferCount; ++b)
    {
        m_CBSizes[b] = uint32_t(variant.constantBuffers[size_t(b)].byteSize);
        m_CBOffsets[b] = total;
        total += m_CBSizes[b];
    }
    m_ConstantData.assign(total, 0);
    if (device != nullptr && m_ConstantBufferCount > 0)
        device->CreateComputeConstantBuffers(m_ConstantBufferCount, m_CBSizes, m_CBHandles);
}

// Leaves the kernel list and the constant buffer count in place; FreeRuntimeData clears those
// afterwards.
void ComputeShader::DestroyGpuPrograms()
{
    if (!IsGfxDeviceCreated())
        return;
    GfxDevice& device = GetGfxDevice();
    for (ComputeKernelBindings& k : m_Kernels)
    {
        if (k.program.IsValid())
            device.DestroyComputeProgram(k.program);
        // A reset handle is no longer valid, so another call does not destroy the same program
        // twice.
        k.program = ComputeProgramHandle();
        k.looseUniforms.clear();
    }
    if (m_ConstantBufferCount > 0)
        device.DestroyComputeConstantBuffers(m_ConstantBufferCount, m_CBHandles);
    std::fill(std::begin(m_CBHandles), std::end(m_CBHandles), 0u);
}

void ComputeShader::FreeRuntimeData()
{
    m_Kernels.clear();
    // Swapping with an empty vector gives the memory back, which clear would not have to do.
    std::vector<uint8_t>().swap(m_ConstantData);
    m_ConstantBufferCount = 0;
    m_DirtyMask = 0;
    std::fill(std::begin(m_CBSizes), std::end(m_CBSizes), 0u);
    std::fill(std::begin(m_CBOffsets), std::end(m_CBOffsets), 0u);
}

// The result is the kernel index that the setters and Dispatch take. Of several kernels with the
// same name the first is returned.
int ComputeShader::FindKernel(ShaderLang::FastPropertyName name)
{
    const ComputeShaderVariant& variant = SelectVariant();
    // A refused variant still lists its kernels, so without this test a name could be found for a
    // kernel that was never loaded.
    if (!m_Usable)
        return -1;
    for (size_t i = 0; i < variant.kernels.size(); ++i)
        if (variant.kernels[i].name.name.index == name.index)
            return int(i);
    return -1;
}

// Looks in the constant buffers first and in the loose uniforms of the programs only if no buffer
// has the name. The first match ends the search, even when the value is then dropped for not
// fitting.
void ComputeShader::SetValueParam(ShaderLang::FastPropertyName name, size_t byteSize, const void* value)
{
    const ComputeShaderVariant& variant = SelectVariant();
    if (!m_Usable || value == nullptr)
        return;
    for (int b = 0; b < m_ConstantBufferCount && b < int(variant.constantBuffers.size()); ++b)
        for (const ComputeShaderParam& param : variant.constantBuffers[size_t(b)].params)
        {
            if (param.name.name.index != name.index)
                continue;
            // A value that does not lie wholly inside its buffer is dropped.
            const int64_t size = variant.constantBuffers[size_t(b)].byteSize;
            // In a buffer of 64 bytes, 16 bytes at offset 48 just fit, while 20 bytes would end at
            // 68 and are dropped.
            if (param.offset >= 0 && param.offset < size && int64_t(param.offset) + int64_t(byteSize) <= size)
            {
                // The value stays in m_ConstantData; this bit tells the next Dispatch that buffer
                // b has changed.
                m_DirtyMask |= 1u << b;
                std::memcpy(m_ConstantData.data() + m_CBOffsets[b] + uint32_t(param.offset), value, byteSize);
            }
            return;
        }
    if (!IsGfxDeviceCreated())
        return;
    // Loose uniforms go straight to the device and are not kept here. Each kernel has its own
    // program, so every one that knows the name is given the value.
    for (ComputeKernelBindings& k : m_Kernels)
        for (const ComputeParameter& uniform : k.looseUniforms)
            if (ShaderLang::FastPropertyName(uniform.name.c_str()).index == name.index)
                GetGfxDevice().SetComputeUniform(k.program, uniform, byteSize, value);
}

void ComputeShader::SetTextureParam(int kernel, ShaderLang::FastPropertyName name, TextureID texture, int dimension)
{
    const ComputeShaderVariant& variant = SelectVariant();
    // An index out of range is ignored, including the -1 of a failed FindKernel.
    if (kernel < 0 || kernel >= GetKernelCount())
        return;
    const ComputeShaderKernel& stored = variant.kernels[size_t(kernel)];
    ComputeKernelBindings& k = m_Kernels[size_t(kernel)];
    // Every sampled slot with this name gets the texture, whereas the output search below stops at
    // its first match. A name found in both lists is set in both.
    for (size_t t = 0; t < stored.textures.size(); ++t)
        if (stored.textures[t].name.name.index == name.index)
        {
            k.textureIDs[t] = texture;
            k.textureDims[t] = dimension;
        }
    for (size_t b = 0; b < stored.outBuffers.size(); ++b)
        if (stored.outBuffers[b].name.name.index == name.index)
        {
            k.outTextureIDs[b] = texture;
            k.outTextureDims[b] = dimension;
            // Makes Dispatch take the texture id of this slot instead of the buffer id.
            k.outBindPoints[b] |= kComputeResourceImageBit;
            break;
        }
}

void ComputeShader::SetBufferParam(int kernel, ShaderLang::FastPropertyName name, ComputeBufferID buffer)
{
    const ComputeShaderVariant& variant = SelectVariant();
    if (kernel < 0 || kernel >= GetKernelCount())
        return;
    const ComputeShaderKernel& stored = variant.kernels[size_t(kernel)];
    ComputeKernelBindings& k = m_Kernels[size_t(kernel)];
    for (size_t b = 0; b < stored.inBuffers.size(); ++b)
        if (stored.inBuffers[b].name.name.index == name.index)
        {
            k.inBufferIDs[b] = buffer;
            break;
        }
    for (size_t b = 0; b < stored.outBuffers.size(); ++b)
        if (stored.outBuffers[b].name.name.index == name.index)
        {
            k.outBufferIDs[b] = buffer;
            // Turns the slot back into a buffer after an earlier SetTextureParam. Both ids are
            // kept, and the call made last decides which one is used.
            k.outBindPoints[b] &= ~kComputeResourceImageBit;
            break;
        }
}

void ComputeShader::Dispatch(int kernel, int x, int y, int z)
{
    if (!GetGraphicsCaps().hasComputeShaders)
    {
        ErrorString("Platform does not support compute shaders");
        return;
    }
    const ComputeShaderVariant& variant = SelectVariant();
    // As an unsigned number a negative index becomes very large, so one comparison refuses both
    // ends of the range.
    if (unsigned(kernel) >= unsigned(GetKernelCount()) || !IsGfxDeviceCreated())
        return;
    GfxDevice& device = GetGfxDevice();
    const ComputeShaderKernel& stored = variant.kernels[size_t(kernel)];
    const ComputeKernelBindings& k = m_Kernels[size_t(kernel)];
    // The constants must reach the device before the dispatch; the bind points are those of this
    // kernel, so buffers it does not use are passed as -1.
    device.UpdateComputeConstantBuffers(m_ConstantBufferCount, m_CBHandles, m_DirtyMask, m_ConstantData.size(),
                                        m_ConstantData.data(), m_CBSizes, m_CBOffsets, k.cbBindPoints);
    // The device's packed form of the tables, on the stack.
    ComputeTextureResource textures[kComputeMaxBindings];
    // CheckVariant has limited each list of a kernel to kComputeMaxBindings, so the counts below
    // fit these arrays.
    ComputeBufferResource inputs[kComputeMaxBindings];
    ComputeBufferResource outputs[kComputeMaxBindings];
    const int textureCount = int(stored.textures.size());
    const int samplerCount = int(stored.builtinSamplers.size());
    const int inputCount = int(stored.inBuffers.size());
    const int outputCount = int(stored.outBuffers.size());
    for (int t = 0; t < textureCount; ++t)
        textures[t] = ComputeTextureResource{k.textureIDs[t], k.textureBindPoints[t], -1};
    for (int b = 0; b < inputCount; ++b)
        inputs[b] = ComputeBufferResource{k.inBufferIDs[b], uint32_t(k.inBindPoints[b]), k.inCounters[b].bindpoint,
                                          k.inCounters[b].offset};
    for (int b = 0; b < outputCount; ++b)
    {
        // The image bit picks which of the two ids is sent, and it stays in the bind point that
        // goes to the device.
        const bool image = (k.outBindPoints[b] & kComputeResourceImageBit) != 0;
        outputs[b] = ComputeBufferResource{image ? k.outTextureIDs[b] : k.outBufferIDs[b], k.outBindPoints[b],
                                           k.outCounters[b].bindpoint, k.outCounters[b].offset};
    }
    device.UpdateComputeResources(textureCount, textures, samplerCount, k.samplers, inputCount, inputs, outputCount,
                                  outputs);
    device.DispatchComputeProgram(k.program, x, y, z);
    // Only buffers bound by this kernel become clean. With buffers 0 and 1 changed (mask 3) and a
    // kernel that binds only 0, the mask becomes 2, so buffer 1 is still marked when a kernel that
    // uses it runs.
    for (int b = 0; b < m_ConstantBufferCount; ++b)
        if (k.cbBindPoints[b] >= 0)
            m_DirtyMask &= ~(1u << b);
}

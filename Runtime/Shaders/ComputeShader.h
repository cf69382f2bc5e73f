#pragma once
// ComputeShader (class 72): the asset of general-purpose GPU programs. It
// holds compiled code for several back-ends ("variants"), each with named
// kernels and the constant buffers they share. Awakening picks the variant
// for the running device, makes one device program per kernel and the
// device constant buffers, and fills a fixed-size binding table per kernel;
// scripts then find kernels, set values, textures and buffers by name and
// dispatch. Main thread; a threaded device records the calls.
//
// Stored tables are checked before use: a variant or kernel listing more
// than 16 entries of a kind, a negative size or offset, or constant buffers
// adding up past 16 MB leave the shader without kernels, with a message.

#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/GfxDevice/ComputeProgramResources.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"
#include "Runtime/Shaders/ShaderLang/FastPropertyName.h"

#include <cstdint>
#include <vector>

const int kComputeMaxBindings = 16;
const int kComputeMaxConstantBuffers = 16;
// The largest CPU block of constant data a shader may ask for.
const int64_t kComputeMaxConstantBytes = 16 << 20;

// A property name stored as its text; reading interns it.
struct ComputeShaderName
{
    ShaderLang::FastPropertyName name;

    static const char* GetTypeString() { return "FastPropertyName"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        QueltStr text;
        if (!transfer.IsReading())
            text = name.IsValid() ? name.GetName() : "";
        transfer.Transfer(text, "name");
        transfer.Align();
        if (transfer.IsReading())
            name.Init(text.c_str());
    }
};

struct ComputeShaderCounter
{
    int32_t bindpoint = -1;
    int32_t offset = -1;
    static const char* GetTypeString() { return "ComputeBufferCounter"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(bindpoint);
        TRANSFER(offset);
    }
};

struct ComputeShaderResource
{
    ComputeShaderName name;
    ComputeShaderName generatedName;
    int32_t bindPoint = -1;
    ComputeShaderCounter counter;
    static const char* GetTypeString() { return "ComputeShaderResource"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(name);
        TRANSFER(generatedName);
        TRANSFER(bindPoint);
        TRANSFER(counter);
    }
};

struct ComputeShaderBuiltinSampler
{
    int32_t sampler = 0;
    int32_t bindPoint = 0;
    static const char* GetTypeString() { return "ComputeShaderBuiltinSampler"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(sampler);
        TRANSFER(bindPoint);
    }
};

struct ComputeShaderParam
{
    ComputeShaderName name;
    int32_t type = 0;
    int32_t offset = 0;
    int32_t arraySize = 0;
    int32_t rowCount = 1;
    int32_t colCount = 1;
    static const char* GetTypeString() { return "ComputeShaderParam"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(name);
        TRANSFER(type);
        TRANSFER(offset);
        TRANSFER(arraySize);
        TRANSFER(rowCount);
        TRANSFER(colCount);
    }
};

struct ComputeShaderCB
{
    ComputeShaderName name;
    int32_t byteSize = 0;
    std::vector<ComputeShaderParam> params;
    static const char* GetTypeString() { return "ComputeShaderCB"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(name);
        TRANSFER(byteSize);
        TRANSFER(params);
    }
};

struct ComputeShaderKernel
{
    ComputeShaderName name;
    std::vector<ComputeShaderResource> cbs;
    std::vector<ComputeShaderResource> textures;
    std::vector<ComputeShaderBuiltinSampler> builtinSamplers;
    std::vector<ComputeShaderResource> inBuffers;
    std::vector<ComputeShaderResource> outBuffers;
    std::vector<uint8_t> code;
    static const char* GetTypeString() { return "ComputeShaderKernel"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(name);
        TRANSFER(cbs);
        TRANSFER(textures);
        TRANSFER(builtinSamplers);
        TRANSFER(inBuffers);
        TRANSFER(outBuffers);
        TRANSFER(code);
        transfer.Align();
    }
};

struct ComputeShaderVariant
{
    int32_t targetRenderer = 0;
    int32_t targetLevel = 0;
    std::vector<ComputeShaderKernel> kernels;
    std::vector<ComputeShaderCB> constantBuffers;
    bool resourcesResolved = false;
    static const char* GetTypeString() { return "ComputeShaderVariant"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(targetRenderer);
        TRANSFER(targetLevel);
        TRANSFER(kernels);
        TRANSFER(constantBuffers);
        TRANSFER(resourcesResolved);
        transfer.Align();
    }
};

// One kernel's fixed tables; entry l of a kind is the l-th of the kernel's
// list of that kind.
struct ComputeKernelBindings
{
    ComputeProgramHandle program;
    int32_t cbBindPoints[kComputeMaxConstantBuffers];
    int32_t textureBindPoints[kComputeMaxBindings];
    uint32_t textureIDs[kComputeMaxBindings];
    int32_t textureDims[kComputeMaxBindings];
    int32_t samplers[kComputeMaxBindings];
    int32_t inBindPoints[kComputeMaxBindings];
    ComputeShaderCounter inCounters[kComputeMaxBindings];
    ComputeBufferID inBufferIDs[kComputeMaxBindings];
    // Bit 31 set: the slot holds a texture.
    uint32_t outBindPoints[kComputeMaxBindings];
    ComputeShaderCounter outCounters[kComputeMaxBindings];
    ComputeBufferID outBufferIDs[kComputeMaxBindings];
    uint32_t outTextureIDs[kComputeMaxBindings];
    int32_t outTextureDims[kComputeMaxBindings];
    ComputeParameterList looseUniforms;
};

class ComputeShader : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(ComputeShader, NamedObject, ClassID(ComputeShader), "ComputeShader")
public:
    ComputeShader(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ComputeShader() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    std::vector<ComputeShaderVariant>& GetVariants() { return m_Variants; }
    // The variant for the running device; an empty one is appended when
    // none fits.
    ComputeShaderVariant& SelectVariant();
    void CreateGpuPrograms();
    void DestroyGpuPrograms();
    void FreeRuntimeData();

    int GetKernelCount() const { return int(m_Kernels.size()); }
    const ComputeKernelBindings& GetKernelBindings(int kernel) const { return m_Kernels[size_t(kernel)]; }
    uint32_t GetDirtyMask() const { return m_DirtyMask; }
    const std::vector<uint8_t>& GetConstantData() const { return m_ConstantData; }

    int FindKernel(ShaderLang::FastPropertyName name);
    void SetValueParam(ShaderLang::FastPropertyName name, size_t byteSize, const void* value);
    void SetTextureParam(int kernel, ShaderLang::FastPropertyName name, TextureID texture, int dimension);
    void SetBufferParam(int kernel, ShaderLang::FastPropertyName name, ComputeBufferID buffer);
    void Dispatch(int kernel, int x, int y, int z);

private:
    // Whether the variant's tables fit the fixed tables and its sizes and
    // offsets are sane; logs what does not.
    bool CheckVariant(const ComputeShaderVariant& variant) const;

    std::vector<ComputeShaderVariant> m_Variants;
    // Runtime state of the selected variant.
    std::vector<ComputeKernelBindings> m_Kernels;
    int m_ConstantBufferCount = 0;
    uint32_t m_CBSizes[kComputeMaxConstantBuffers] = {};
    uint32_t m_CBOffsets[kComputeMaxConstantBuffers] = {};
    ComputeConstantBufferID m_CBHandles[kComputeMaxConstantBuffers] = {};
    std::vector<uint8_t> m_ConstantData;
    uint32_t m_DirtyMask = 0;
    // Whether the selected variant passed its checks.
    bool m_Usable = false;
};

template <class TransferFunction> void ComputeShader::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Variants, "variants");
}

// Feeds arbitrary bytes to a compute shader as its stored form: the first
// byte picks the reader (0 native, 1 byte-swapping, 2 tolerant over the
// shader's own type tree), the rest is the object. What was read is then
// used the way scripts use it: awakened, its kernels looked up by their own
// names and by absent ones, values, textures and buffers set under every
// stored name, dispatched, and written back.
#include "Runtime/Serialization/MemorySerialization.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Tests/Support/ObjectFuzzing.h"

#include <cstdint>

namespace
{
void Use(ComputeShader& shader)
{
    shader.AwakeFromLoad(kAwakeCreatedFromCode);
    const uint8_t value[64] = {};
    const int kernels = shader.GetKernelCount();
    for (const ComputeShaderVariant& variant : std::vector<ComputeShaderVariant>(shader.GetVariants()))
    {
        for (const ComputeShaderCB& cb : variant.constantBuffers)
            for (const ComputeShaderParam& param : cb.params)
                for (size_t size : {size_t(0), size_t(4), size_t(16), size_t(64)})
                    shader.SetValueParam(param.name.name, size, value);
        for (const ComputeShaderKernel& kernel : variant.kernels)
        {
            const int index = shader.FindKernel(kernel.name.name);
            for (const ComputeShaderResource& r : kernel.outBuffers)
            {
                shader.SetTextureParam(index, r.name.name, 1, 2);
                shader.SetBufferParam(index, r.name.name, 2);
            }
            for (const ComputeShaderResource& r : kernel.inBuffers)
                shader.SetBufferParam(index, r.name.name, 3);
        }
    }
    for (int k : {-1, 0, 1, kernels, 1 << 30})
        shader.Dispatch(k, 1, 1, 1);
    (void)shader.FindKernel(ShaderLang::FastPropertyName("NoSuchKernel"));
    dynamic_array<uint8_t> again(kMemTempAlloc);
    WriteObjectToBuffer(shader, again, 0);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::SetUpObjectProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::ReadAndUseObject<ComputeShader>(data, size, Use);
    return 0;
}

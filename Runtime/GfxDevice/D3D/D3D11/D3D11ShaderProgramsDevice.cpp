// The shader programs' calls over the process's Direct3D 11 device.

#include "Compat/D3D11/D3D11.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Initialize.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11ShaderPrograms.h"

namespace
{
// Null until SetD3D11InputSignatureInterner runs. It is read at each interning, so a new function
// serves the vertex programs made after it is set.
D3D11InputSignatureInterner g_Interner = nullptr;

ID3D11DeviceChild* Child(D3D11Object* object)
{
    // Made stored the pointer as an ID3D11DeviceChild, so this cast must go back to that same base
    // and not straight to a stage's own interface.
    return reinterpret_cast<ID3D11DeviceChild*>(object);
}

// Takes the made shader's address, not its value: the creation call beside
// it in one argument list may run after a copy of the value was taken.
template <typename T> int32_t Made(HRESULT hr, T* const* shader, D3D11Object** out)
{
    *out = SUCCEEDED(hr) ? reinterpret_cast<D3D11Object*>(static_cast<ID3D11DeviceChild*>(*shader)) : nullptr;
    return int32_t(hr);
}

class DeviceShaderApi final : public D3D11ShaderApi
{
public:
    int32_t CreateShader(int stage, const void* bytecode, size_t size, D3D11Object** shader) override
    {
        *shader = nullptr;
        ID3D11Device* device = GetD3D11Device();
        // With no device the creation fails like any other: E_FAIL is 0x80004005, the code a
        // caller then finds in the log line, and the output stays null.
        if (device == nullptr)
            return int32_t(E_FAIL);
        switch (stage)
        {
        case kD3D11StageVertex:
        {
            ID3D11VertexShader* made = nullptr;
            return Made(device->CreateVertexShader(bytecode, size, nullptr, &made), &made, shader);
        }
        case kD3D11StagePixel:
        {
            ID3D11PixelShader* made = nullptr;
            return Made(device->CreatePixelShader(bytecode, size, nullptr, &made), &made, shader);
        }
        case kD3D11StageGeometry:
        {
            ID3D11GeometryShader* made = nullptr;
            return Made(device->CreateGeometryShader(bytecode, size, nullptr, &made), &made, shader);
        }
        case kD3D11StageHull:
        {
            ID3D11HullShader* made = nullptr;
            return Made(device->CreateHullShader(bytecode, size, nullptr, &made), &made, shader);
        }
        case kD3D11StageDomain:
        {
            ID3D11DomainShader* made = nullptr;
            return Made(device->CreateDomainShader(bytecode, size, nullptr, &made), &made, shader);
        }
        case kD3D11StageCompute:
        {
            ID3D11ComputeShader* made = nullptr;
            return Made(device->CreateComputeShader(bytecode, size, nullptr, &made), &made, shader);
        }
        // Stage 0, which D3D11StageOfProgramType gives for a type without a stage, ends here with
        // the output already null.
        default:
            return int32_t(E_INVALIDARG);
        }
    }

    void Release(D3D11Object* object) override
    {
        // A null object is accepted, so a shader that was never made needs no check by the caller.
        if (object != nullptr)
            Child(object)->Release();
    }

    void SetDebugName(D3D11Object* object, const char* name) override { SetD3D11DebugName(Child(object), name); }

    const void* InternInputSignature(const uint8_t* bytecode, size_t size) override
    {
        return g_Interner != nullptr ? g_Interner(bytecode, size) : nullptr;
    }
};
} // namespace

D3D11ShaderApi& GetD3D11DeviceShaderApi()
{
    // Built on the first call and shared from then on. It keeps no device pointer: CreateShader
    // asks for the device each time, so the reference may be taken before the device exists and
    // used again after it is made.
    static DeviceShaderApi api;
    return api;
}

void SetD3D11InputSignatureInterner(D3D11InputSignatureInterner interner)
{
    g_Interner = interner;
}

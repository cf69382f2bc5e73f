#include "Runtime/Shaders/ShaderWarmup.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLang/RuntimeShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <chrono>

void WarmupAllShaders()
{
    if (!IsGfxDeviceCreated())
        return;
    GfxDevice& device = GetGfxDevice();
    const bool began = !device.IsInsideFrame();
    if (began)
    {
        if (!device.IsValidState())
            return;
        device.BeginFrame();
        if (!device.IsInsideFrame())
            return;
    }
    const auto start = std::chrono::steady_clock::now();
    int shaders = 0;
    int combinations = 0;
    if (device.GetRenderer() != kGfxRendererNull)
    {
        ShaderPassContext& context = g_SharedPassContext != nullptr ? *g_SharedPassContext : CreateSharedPassContext();
        dynamic_array<Object*> found(kMemTempAlloc);
        Object::FindObjectsOfType(ClassID(Shader), found, false);
        for (Object* object : found)
        {
            Shader& shader = static_cast<Shader&>(*object);
            ShaderLang::RuntimeShader* runtime = shader.GetRuntimeShader();
            if (runtime == nullptr || !shader.IsSupported())
                continue;
            // A material of its own draws each pass with the shader's
            // defaults; it goes before anyone can see it.
            Quelt::Material* material = Quelt::Material::CreateMaterial(shader, kHideInHierarchy | kDontSaveInEditor | kDontSaveInBuild | kHideInInspector);
            if (material == nullptr)
                continue;
            ++shaders;
            for (int sub = 0; sub < runtime->GetSubShaderCount(); ++sub)
                for (int pass = 0; pass < runtime->GetSubShader(sub).GetPassCount(); ++pass)
                {
                    const ChannelAssigns* channels = material->SetPassSlow(pass, context, sub, false);
                    if (channels == nullptr)
                        continue;
                    device.ImmediateBegin(kPrimitiveTriangles, channels);
                    device.ImmediateVertex(0.0f, 0.0f, 0.1f);
                    device.ImmediateVertex(0.0f, 0.1f, 0.1f);
                    device.ImmediateVertex(0.1f, 0.1f, 0.1f);
                    device.ImmediateEnd();
                    ++combinations;
                }
            DestroySingleObject(material);
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    printf_console("Shader warmup: %i shaders %i combinations %.3fs\n", shaders, combinations, seconds);
    if (began)
        device.EndFrame();
}

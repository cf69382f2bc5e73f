/*
 * Draws a tiny triangle for the program variants of loaded shaders, so that the device meets them
 * ahead of real use. Control runs from the frame and renderer checks to each shader with a runtime
 * form, then through a temporary material to its subshaders and passes, and ends at one draw
 * attempt per variant. One state object serves the whole run and remembers the passes and programs
 * already handled, so those shared between shaders are not repeated. A variant is chosen through
 * the keyword set in the shared pass context, which is put back after a shader is done.
 */
#include "Runtime/Shaders/ShaderWarmup.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLang/RuntimeShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include "Runtime/Shaders/ShaderLang/ShaderPass.h"
#include "Runtime/Shaders/ShaderLang/ShaderProgram.h"
#include "Runtime/Objects/DestroyObject.h"

#include <chrono>
#include <set>

namespace
{
// Both sets hold plain addresses, which mean something only while the shaders stay loaded, so the
// state is built for one run and dropped at its end.
struct WarmupState
{
    GfxDevice& device;
    ShaderPassContext& context;
    std::set<const ShaderLang::Pass*> passesDone;
    std::set<const ShaderLang::Program*> programsDone;
};

void DrawWarmupTriangle(GfxDevice& device, const ChannelAssigns* channels)
{
    device.ImmediateBegin(kPrimitiveTriangles, channels);
    device.ImmediateVertex(0.0f, 0.0f, 0.1f);
    device.ImmediateVertex(0.0f, 0.1f, 0.1f);
    device.ImmediateVertex(0.1f, 0.1f, 0.1f);
    device.ImmediateEnd();
}

// The combinations one pass adds: each variant of the program stage with the
// more variants, once per pass and once per program over the whole run.
int WarmupPass(WarmupState& state, Quelt::Material& material, int subShader, int passIndex, ShaderLang::Pass& pass)
{
    // The kind is tested first, so a pass of another kind never enters the set. The second value
    // of insert is false when the pass was met before.
    if (pass.GetKind() != ShaderLang::kPassKindNormal || !state.passesDone.insert(&pass).second)
        return 0;
    const ShaderLang::Program* vertex = pass.GetProgram(ShaderLang::kProgramSlotVertex);
    const ShaderLang::Program* fragment = pass.GetProgram(ShaderLang::kProgramSlotFragment);
    const int vertexVariants = vertex != nullptr ? vertex->GetVariantCount() : 0;
    const int fragmentVariants = fragment != nullptr ? fragment->GetVariantCount() : 0;
    // A missing program counts as zero variants, and a tie goes to the fragment program: 8 vertex
    // and 3 fragment variants pick the vertex program, 4 and 4 pick the fragment one.
    const ShaderLang::Program* program = vertexVariants > fragmentVariants ? vertex : fragment;
    if (program == nullptr)
        return 1;
    if (!state.programsDone.insert(program).second)
        return 0;
    int count = 0;
    for (int v = 0; v < program->GetVariantCount(); ++v)
    {
        // The context handed to SetPassSlow carries the keywords, so they must be in place before
        // the call. When it returns null nothing is drawn, yet the variant is still counted.
        state.context.keywords = program->GetVariant(v)->GetKeywords();
        if (const ChannelAssigns* channels = material.SetPassSlow(passIndex, state.context, subShader, false))
            DrawWarmupTriangle(state.device, channels);
        ++count;
    }
    return count;
}

int WarmupShaderPasses(WarmupState& state, Shader& shader, ShaderLang::RuntimeShader& runtime)
{
    // A material of its own applies each pass with the shader's defaults;
    // it goes before anyone can see it.
    Quelt::Material* material = Quelt::Material::CreateMaterial(shader, kHideInHierarchy | kDontSaveInEditor |
                                                                            kDontSaveInBuild | kHideInInspector);
    if (material == nullptr)
        return 0;
    // The context outlives this call and its keywords are overwritten for each variant, so a copy
    // is kept and written back after the loops.
    const ShaderKeywordSet saved = state.context.keywords;
    int count = 0;
    for (int sub = 0; sub < runtime.GetSubShaderCount(); ++sub)
        for (int pass = 0; pass < runtime.GetSubShader(sub).GetPassCount(); ++pass)
            count += WarmupPass(state, *material, sub, pass, *runtime.GetSubShader(sub).GetPass(pass));
    state.context.keywords = saved;
    DestroySingleObject(material);
    return count;
}
} // namespace

void WarmupAllShaders()
{
    if (!IsGfxDeviceCreated())
        return;
    GfxDevice& device = GetGfxDevice();
    // Remembers who owns the frame: one that the caller already had open is used and left open.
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
        WarmupState state{device, context, {}, {}};
        dynamic_array<Object*> found(kMemTempAlloc);
        // The list is gathered before the loop, so the temporary materials made inside it do not
        // disturb the walk.
        Object::FindObjectsOfType(ClassID(Shader), found, false);
        for (Object* object : found)
        {
            Shader& shader = static_cast<Shader&>(*object);
            ShaderLang::RuntimeShader* runtime = shader.GetRuntimeShader();
            if (runtime == nullptr)
                continue;
            combinations += WarmupShaderPasses(state, shader, *runtime);
            ++shaders;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // On the null renderer both counts are still 0 here, and the line is printed all the same.
    printf_console("Shader warmup: %i shaders %i combinations %.3fs\n", shaders, combinations, seconds);
    if (began)
        device.EndFrame();
}

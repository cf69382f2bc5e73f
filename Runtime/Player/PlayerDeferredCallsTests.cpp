// The calls that the player loop and the start-up leave out because the
// module that provides them is not built yet, one row each. A row fails as
// soon as its module lands (its folder appears, or a header declares the
// call), so that the call is wired and the row removed, never forgotten.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

struct DeferredCall
{
    const char* where;  // the step that leaves the call out
    const char* call;   // what it would call
    const char* module; // who provides it
    // The module exists once this folder does (relative to the sources)...
    const char* moduleFolder;
    // ...or once a header below searchFolder declares this name.
    const char* declaredName;
    const char* searchFolder;
};

const DeferredCall kDeferredCalls[] = {
    // The Direct3D 11 factory makes the device and fills the capabilities,
    // then refuses: the device object that draws comes with the pipeline.
    {"CreateGfxDeviceD3D11", "constructing the Direct3D 11 device object instead of refusing",
     "Direct3D 11 device object", nullptr, "GfxDeviceD3D11", "Runtime/GfxDevice/D3D"},
    // Vertex programs made through the device's shader calls keep no input
    // signature until the device object, which owns the vertex declaration
    // cache, installs the cache's interner.
    {"GetD3D11DeviceShaderApi's InternInputSignature",
     "SetD3D11InputSignatureInterner with the cache's InternInputSignature", "Direct3D 11 device object", nullptr,
     "GfxDeviceD3D11", "Runtime/GfxDevice/D3D"},
    // The head-mounted device's frame end waits on the Direct3D 11
    // immediate context's event query and flushes it, and its graphics
    // start compares the headset's adapter with the device's: both need the
    // Direct3D 11 device.
    {"VRDeviceOculus::RenderThreadEndFrame", "the Direct3D 11 immediate context's flush and bounded event-query wait",
     "Direct3D 11 back-end", nullptr, "GfxDeviceD3D11", "Runtime/GfxDevice/D3D"},
    {"VRDeviceOculus::OnGraphicsInitialized", "the comparison of the headset's adapter with the Direct3D 11 device's",
     "Direct3D 11 back-end", nullptr, "GfxDeviceD3D11", "Runtime/GfxDevice/D3D"},
    // The Direct3D 11 texture store, render surfaces and target binding wait
    // for the device object that routes the device's texture, surface and
    // target operations to them (uploads, DeleteTexture, SetTextureParams,
    // RegisterNativeTexture, UpdateExternalTextureFromNative, sparse
    // textures, CreateColorSurfacePlatform, SetRenderTargets, random-write
    // targets), and for its unbinding of a texture from every shader stage.
    {"TextureStoreD3D11 and ActiveRenderTargetsD3D11", "the device operations over the store and the targets",
     "Direct3D 11 device object", nullptr, "GfxDeviceD3D11", "Runtime/GfxDevice/D3D"},
    {"ActiveRenderTargetsD3D11's unbind callback, before binding and destroying surfaces", "UnbindD3D11Texture",
     "Direct3D 11 texture operations of the device", nullptr, "UnbindD3D11Texture", "Runtime/GfxDevice/D3D"},
    // The Direct3D 11 state objects, buffers, input layouts, constant
    // buffers and per-draw set-up wait for the device object that routes the
    // state, buffer and draw operations to them (CreateBlendState to
    // SetRasterState, UpdateBuffer, BeginBufferWrite, RegisterConstantBuffer,
    // SetShadersThreadable, BeforeDrawCall), and for the programs that fill
    // the constant buffers and intern their input signatures.
    {"RenderStatesD3D11, GfxBufferD3D11, VertexDeclarationCacheD3D11, ConstantBuffersD3D11 and ShaderBindingD3D11",
     "the device's state, buffer, constant-buffer and draw operations over them", "Direct3D 11 device object", nullptr,
     "GfxDeviceD3D11", "Runtime/GfxDevice/D3D"},
    // The programs write their values through a binding target that the
    // device object gives them over its constant buffers, textures and
    // compute buffers.
    {"ConstantBuffersD3D11 and VertexDeclarationCacheD3D11::InternInputSignature",
     "ShaderProgramD3D11::ApplyGpuProgram writing program values and vertex shader creation interning signatures",
     "Direct3D 11 device object", nullptr, "GfxDeviceD3D11", "Runtime/GfxDevice/D3D"},
    // GPU skinning through stream output waits for the device object that
    // owns the skinning object and forwards the skinning operations to it.
    {"StreamOutSkinningD3D11, GpuSkinningInfoD3D11 and SkinOnGPUD3D11",
     "the device's CreateGpuSkinningInfo, DeleteGpuSkinningInfo, UpdateSkinPoseBuffer and SkinOnGPU over them",
     "Direct3D 11 device object", nullptr, "GfxDeviceD3D11", "Runtime/GfxDevice/D3D"},
    // Screenshots, readback, grabs and the frame's present wait for the
    // device object that forwards CaptureScreenshot, ReadbackImage,
    // GrabIntoRenderTexture and PresentFrame to them and is the internal
    // blit's host (its states, bindings, sampler and scissor).
    {"CaptureD3D11Screenshot, ReadbackD3D11Image, GrabD3D11IntoTexture and PresentD3D11Frame",
     "the device's readback, grab and present operations, the device as D3D11BlitHost", "Direct3D 11 device object",
     nullptr, "GfxDeviceD3D11", "Runtime/GfxDevice/D3D"},
    // The compute programs and buffers wait for the device object that
    // forwards the compute operations, the stage binding of a compute buffer
    // and the indirect draw's argument lookup to them.
    {"D3D11Compute", "the device's compute operations, SetStageComputeBuffer and DrawNullGeometryIndirect over it",
     "Direct3D 11 device object", nullptr, "GfxDeviceD3D11", "Runtime/GfxDevice/D3D"},
};

std::string ReadHeaderText(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

bool IsIdentifierCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The first header below the folder that names the identifier as a whole
// word; empty when none does. The headers are read once per folder.
std::string FindDeclaringHeader(const fs::path& folder, const std::string& name)
{
    static std::map<std::string, std::vector<std::pair<std::string, std::string>>> headersByFolder;
    auto& headers = headersByFolder[folder.string()];
    if (headers.empty())
    {
        std::error_code error;
        for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
            if (it->is_regular_file() && it->path().extension() == ".h")
                headers.emplace_back(it->path().string(), ReadHeaderText(it->path()));
    }
    for (const auto& [path, text] : headers)
    {
        for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1))
        {
            const size_t after = at + name.size();
            if ((at == 0 || !IsIdentifierCharacter(text[at - 1])) &&
                (after == text.size() || !IsIdentifierCharacter(text[after])))
                return path;
        }
    }
    return std::string();
}

const fs::path kDeferredCallSources = QUELT_SOURCE_DIR;
} // namespace

TEST(PlayerDeferredCalls, NoDeferredCallHasItsModuleYet)
{
    ASSERT_TRUE(fs::is_directory(kDeferredCallSources / "Runtime/Player")) << kDeferredCallSources;
    for (const DeferredCall& row : kDeferredCalls)
    {
        SCOPED_TRACE(std::string(row.where) + ": " + row.call);
        ASSERT_TRUE(row.moduleFolder != nullptr || row.declaredName != nullptr);
        if (row.moduleFolder != nullptr)
        {
            EXPECT_FALSE(fs::exists(kDeferredCallSources / row.moduleFolder))
                << "the " << row.module << " module exists now (" << row.moduleFolder << "): call " << row.call
                << " from " << row.where << " and remove this row";
        }
        if (row.declaredName != nullptr)
        {
            const std::string header = FindDeclaringHeader(kDeferredCallSources / row.searchFolder, row.declaredName);
            EXPECT_TRUE(header.empty()) << header << " declares " << row.declaredName << ": call " << row.call
                                        << " from " << row.where << " and remove this row";
        }
    }
}

// The search would see a call that is wired: names the player does call are
// found in their headers.
TEST(PlayerDeferredCalls, TheSearchFindsDeclaredCalls)
{
    for (const char* name : {"DrawSoftwareCursor", "CheckGPUSupported", "SetupScreenFromPreferences"})
        EXPECT_FALSE(FindDeclaringHeader(kDeferredCallSources / "Runtime", name).empty()) << name;
    EXPECT_TRUE(FindDeclaringHeader(kDeferredCallSources / "Runtime", "DrawSoftwareCursorX").empty());
}

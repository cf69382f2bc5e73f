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
    {"PlayerLoop, frame timing", "the cluster renderer's two frame-sync queries", "cluster rendering",
     "Runtime/VR", nullptr, nullptr},
    {"PlayerLoop, web downloads", "UpdateWWWDownloads", "web requests", "Runtime/Web", "UpdateWWWDownloads",
     "Runtime"},
    {"PlayerLoop, fixed steps", "the audio module's fixed update", "audio", "Runtime/Audio", nullptr, nullptr},
    {"PlayerLoop, after the canvases", "the audio module's update", "audio", "Runtime/Audio", nullptr, nullptr},
    {"PlayerLoop, before rendering", "the audio module's pre-render update", "audio", "Runtime/Audio", nullptr,
     nullptr},
    {"PlayerLoop, procedural materials", "SubstanceSystem::Update", "procedural materials",
     "Runtime/ProceduralMaterials", "SubstanceSystem", "Runtime"},
    {"PlayerLoop, particle jobs", "IParticleSystem::SyncJobs", "particle systems", "Runtime/Particles", "SyncJobs",
     "Runtime"},
    {"PlayerLoop, skinning", "SkinnedMeshRenderer::UpdateAllSkinnedMeshes", "skinned meshes", nullptr,
     "UpdateAllSkinnedMeshes", "Runtime"},
    {"PlayerLoop, end of frame", "WritePendingScreenshot", "screenshots", nullptr, "WritePendingScreenshot",
     "Runtime"},
    {"ApplyPauseToAudio", "the audio module's pause and resume", "audio", "Runtime/Audio", nullptr, nullptr},
    {"SetPlayerPause and SetRunInBackground", "the VR device's pause notification", "VR", "Runtime/VR", nullptr,
     nullptr},
    {"RequestPlayerQuit", "the audio module's stop", "audio", "Runtime/Audio", nullptr, nullptr},
    {"StartHardwareStatsReport and ReleaseHardwareStatsRequest", "the hardware statistics report",
     "web services", "Runtime/Web", nullptr, nullptr},
    {"BeginFirstLevel", "the VR device's own start-up scene", "VR", "Runtime/VR", nullptr, nullptr},
    {"Resources.Load and Resources.LoadAll", "SubstanceSystem::WaitForAll", "procedural materials",
     "Runtime/ProceduralMaterials", "WaitForAll", "Runtime"},
    {"Application.set_runInBackground", "the VR device's active check", "VR", "Runtime/VR", nullptr, nullptr},
    // Script behaviours reach the camera's image-effect chain through their
    // render hooks, which the player installs once the camera has the chain.
    {"MonoBehaviour::EnableFilters and RemoveFromManager (OnRenderImage)",
     "Camera::AddImageFilter and Camera::RemoveImageFilter", "the camera's image-effect chain", nullptr,
     "AddImageFilter", "Runtime/Rendering"},
    // The script API leaves these members out (no managed declaration, no
    // name-list row) until skinning and mesh combining exist natively.
    {"SkinnedMeshRenderer script members (bones, rootBone, quality, sharedMesh, updateWhenOffscreen, localBounds, "
     "BakeMesh, blend-shape weights)",
     "SkinnedMeshRenderer::SetBones, SetMesh, BakeMesh, GetSkinnedMeshLocalAABB and SetBlendShapeWeight",
     "skinned meshes", nullptr, "SkinnedMeshRenderer", "Runtime"},
    {"Mesh.CombineMeshes and CombineInstance", "CombineMeshes over CombineInstanceRecord", "mesh combining",
     nullptr, "CombineMeshes", "Runtime"},
    {"StaticBatchingUtility.InternalCombineVertices and InternalCombineIndices",
     "CombineMeshVertices and CombineMeshIndices", "mesh combining", nullptr, "CombineMeshVertices", "Runtime"},
    // Script calls left out of the engine assembly until their module lands.
    {"Graphics.Blit", "BlitCopyTexture", "blits", nullptr, "BlitCopyTexture", "Runtime"},
    {"Graphics.Internal_BlitMaterial", "BlitWithMaterial", "blits", nullptr, "BlitWithMaterial", "Runtime"},
    {"Graphics.Internal_BlitMultiTap", "BlitMultiTap", "blits", nullptr, "BlitMultiTap", "Runtime"},
    {"Graphics.ExecuteCommandBuffer", "ExecuteCommandBuffer and ReleaseCommandBufferTemporaries", "command buffers",
     nullptr, "ReleaseCommandBufferTemporaries", "Runtime"},
    {"Graphics.DrawProceduralIndirect", "DrawUtil::DrawProceduralIndirect with the compute buffer's ID",
     "command buffers (compute buffers)", nullptr, "ComputeBuffer", "Runtime"},
    {"Graphics.Internal_SetRandomWriteTargetBuffer", "SetRandomWriteTargetBuffer with the compute buffer's ID",
     "command buffers (compute buffers)", nullptr, "ComputeBuffer", "Runtime"},
    // A light's per-event command buffer lists hold native command buffers.
    {"Light.AddCommandBuffer", "Light::AddCommandBuffer", "command buffers", nullptr, "RenderingCommandBuffer",
     "Runtime"},
    {"Light.RemoveCommandBuffer", "Light::RemoveCommandBuffer", "command buffers", nullptr, "RenderingCommandBuffer",
     "Runtime"},
    {"Light.RemoveCommandBuffers", "Light::RemoveCommandBuffers", "command buffers", nullptr, "RenderingCommandBuffer",
     "Runtime"},
    {"Light.RemoveAllCommandBuffers", "Light::RemoveAllCommandBuffers", "command buffers", nullptr, "RenderingCommandBuffer",
     "Runtime"},
    {"Light.GetCommandBuffers", "Light::GetCommandBuffers", "command buffers", nullptr, "RenderingCommandBuffer",
     "Runtime"},
    {"Light.commandBufferCount", "Light::GetCommandBufferCount", "command buffers", nullptr, "RenderingCommandBuffer",
     "Runtime"},
    // The texture bindings answer as if nothing decoded, encoded or packed
    // until the image file and atlas code exists.
    {"Texture2D.LoadImage", "Texture2D::LoadEncodedImage", "PNG/JPEG image files", nullptr, "LoadEncodedImage",
     "Runtime"},
    {"Texture2D.EncodeToPNG", "the PNG encoder installed with SetImageFileEncoders", "PNG/JPEG image files", nullptr,
     "InstallImageFileEncoders", "Runtime"},
    {"Texture2D.EncodeToJPG", "the JPEG encoder installed with SetImageFileEncoders", "PNG/JPEG image files",
     nullptr, "InstallImageFileEncoders", "Runtime"},
    {"Texture2D.PackTextures", "PackTextureAtlasSimple", "texture atlas packing", nullptr, "PackTextureAtlasSimple",
     "Runtime"},
    // The screen's switch reaches the Direct3D swap chains through the
    // switch table the back-ends install.
    {"WinScreenSetup::SwitchResolution and ResizeFromWindow", "the Direct3D 9 and 11 mode switches and resize",
     "Direct3D 9 and 11 back-ends", "Runtime/GfxDevice/D3D", nullptr, nullptr},
    {"WinScreenSetup::SwitchResolution and ResizeFromWindow", "the Direct3D 12 mode switch and resize",
     "Direct3D 12 back-end", "Runtime/GfxDevice/D3D12", nullptr, nullptr},
    // Script-made variant collections have no native object yet, so their
    // calls raise the null reference.
    {"ShaderVariantCollection.Internal_Create and the collection's calls",
     "the native ShaderVariantCollection (variant sets, WarmUp)", "command buffers", nullptr,
     "ShaderVariantCollection", "Runtime/Shaders"},
    {"Camera.AddCommandBuffer", "RenderEventsContext::AddCommandBuffer", "command buffers", nullptr,
     "RenderEventsContext", "Runtime"},
    {"Camera.RemoveCommandBuffer", "RenderEventsContext::RemoveCommandBuffer", "command buffers", nullptr,
     "RenderEventsContext", "Runtime"},
    {"Camera.RemoveCommandBuffers", "RenderEventsContext::RemoveCommandBuffers", "command buffers", nullptr,
     "RenderEventsContext", "Runtime"},
    {"Camera.RemoveAllCommandBuffers", "RenderEventsContext::RemoveAllCommandBuffers", "command buffers", nullptr,
     "RenderEventsContext", "Runtime"},
    {"Camera.commandBufferCount", "RenderEventsContext::GetTotalCommandBufferCount", "command buffers", nullptr,
     "RenderEventsContext", "Runtime"},
    {"Camera.GetCommandBuffers", "RenderEventsContext::GetCommandBuffers", "command buffers", nullptr,
     "RenderEventsContext", "Runtime"},
    {"Shader.SetGlobalBuffer", "ShaderPropertySheet::SetComputeBuffer with a ComputeBuffer's device buffer",
     "compute buffers", nullptr, "ComputeBuffer", "Runtime"},
    {"Material.SetBuffer", "Material::SetComputeBuffer with a ComputeBuffer's device buffer", "compute buffers",
     nullptr, "ComputeBuffer", "Runtime"},
    // The ray queries answer null until a physics module installs its
    // interface (SetRaycastInterface, SetIPhysics2D) with the operation.
    {"Camera.RaycastTry", "IRaycast::RaycastForGameObject", "3D physics", "Runtime/Physics", nullptr, nullptr},
    {"Camera.RaycastTry2D", "IPhysics2D::RaycastForGameObject2D", "2D physics", "Runtime/Physics2D", nullptr,
     nullptr},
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

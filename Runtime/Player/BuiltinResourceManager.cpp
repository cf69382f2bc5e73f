#include "Runtime/Player/BuiltinResourceManager.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StaticInitCleanup.h"
#include "Runtime/Objects/ClassIDType.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/PersistentManagerInterface.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace
{
const BuiltinResourceRow kDefaultResources[] = {
    {17, "Internal-ErrorShader.shader", ClassID(Shader)},
    {62, "Camera-DepthNormalTexture.shader", ClassID(Shader)},
    {64, "Internal-PrePassCollectShadows.shader", ClassID(Shader)},
    {65, "Internal-CombineDepthNormals.shader", ClassID(Shader)},
    {66, "Internal-BlitCopy.shader", ClassID(Shader)},
    {68, "Internal-Clear.shader", ClassID(Shader)},
    {69, "Internal-Colored.shader", ClassID(Shader)},
    {102, "Internal-Flare.shader", ClassID(Shader)},
    {105, "Internal-Halo.shader", ClassID(Shader)},
    {10001, "Soft.psd", ClassID(Texture2D)},
    {9000, "Internal-GUITextureClip.shader", ClassID(Shader)},
    {9001, "Internal-GUITextureClipText.shader", ClassID(Shader)},
    {9002, "Internal-GUITexture.shader", ClassID(Shader)},
    {9003, "Internal-GUITextureBlit.shader", ClassID(Shader)},
    {10100, "Arial.ttf", ClassID(Material)},
    {10101, "Font.shader", ClassID(Shader)},
    {10102, "Arial.ttf", ClassID(Font)},
    {10103, "Arial.ttf", ClassID(Texture2D)},
    {10202, "Cube.fbx", ClassID(Mesh)},
    {10206, "New-Cylinder.fbx", ClassID(Mesh)},
    {10207, "New-Sphere.fbx", ClassID(Mesh)},
    {10208, "New-Capsule.fbx", ClassID(Mesh)},
    {10209, "New-Plane.fbx", ClassID(Mesh)},
    {10210, "Quad.fbx", ClassID(Mesh)},
    {10211, "icosphere.fbx", ClassID(Mesh)},
    {10212, "icosahedron.fbx", ClassID(Mesh)},
    {10213, "pyramid.fbx", ClassID(Mesh)},
    {10200, "Sphere.fbx", ClassID(Mesh)},
    {10203, "Cylinder.fbx", ClassID(Mesh)},
    {10204, "Plane.fbx", ClassID(Mesh)},
    {10205, "Capsule.fbx", ClassID(Mesh)},
    {10401, "EscToExit_back.png", ClassID(Texture2D)},
    {10402, "EscToExit_text.png", ClassID(Texture2D)},
    {10411, "WarningSign.psd", ClassID(Texture2D)},
    {10403, "QueltSplash-cube.png", ClassID(Texture2D)},
    {10404, "QueltSplash-text.png", ClassID(Texture2D)},
    {10753, "Sprites-Default.shader", ClassID(Shader)},
    {10754, "Sprites-Default.mat", ClassID(Material)},
    {11000, "GameSkin/GameSkin.guiskin", ClassID(MonoBehaviour)},
    {11001, "GameSkin/box.png", ClassID(Texture2D)},
    {11002, "GameSkin/button active.png", ClassID(Texture2D)},
    {11003, "GameSkin/button hover.png", ClassID(Texture2D)},
    {11004, "GameSkin/button on hover.png", ClassID(Texture2D)},
    {11005, "GameSkin/button on.png", ClassID(Texture2D)},
    {11006, "GameSkin/button.png", ClassID(Texture2D)},
    {11007, "GameSkin/horizontal scrollbar thumb.png", ClassID(Texture2D)},
    {11008, "GameSkin/horizontal scrollbar.png", ClassID(Texture2D)},
    {11009, "GameSkin/horizontalslider.png", ClassID(Texture2D)},
    {11010, "GameSkin/slider thumb active.png", ClassID(Texture2D)},
    {11011, "GameSkin/slider thumb.png", ClassID(Texture2D)},
    {11012, "GameSkin/slidert humb hover.png", ClassID(Texture2D)},
    {11013, "GameSkin/toggle active.png", ClassID(Texture2D)},
    {11014, "GameSkin/toggle hover.png", ClassID(Texture2D)},
    {11015, "GameSkin/toggle on hover.png", ClassID(Texture2D)},
    {11016, "GameSkin/toggle on.png", ClassID(Texture2D)},
    {11017, "GameSkin/toggle on active.png", ClassID(Texture2D)},
    {11018, "GameSkin/toggle.png", ClassID(Texture2D)},
    {11019, "GameSkin/vertical scrollbar thumb.png", ClassID(Texture2D)},
    {11020, "GameSkin/vertical scrollbar.png", ClassID(Texture2D)},
    {11021, "GameSkin/verticalslider.png", ClassID(Texture2D)},
    {11022, "GameSkin/window on.png", ClassID(Texture2D)},
    {11023, "GameSkin/window.png", ClassID(Texture2D)},
    {11024, "GameSkin/textfield.png", ClassID(Texture2D)},
    {11025, "GameSkin/textfield on.png", ClassID(Texture2D)},
    {11026, "GameSkin/textfield hover.png", ClassID(Texture2D)},
    {11998, "DeveloperConsole", ClassID(MonoScript)},
    {11999, "UserAuthorizationDialog", ClassID(MonoScript)},
    {12001, "GUISkin", ClassID(MonoScript)},
};
static_assert(std::size(kDefaultResources) == 68, "the built-in table has 68 rows");

// Served before the table is registered (the splash and error paths need
// them early); compared exactly.
const char* const kEarlyResourceNames[] = {
    "Internal-Halo.shader", "Internal-GUITexture.shader", "Soft.psd",
    "UI/UI-Default.shader", "UI/UI-DefaultFont.shader",   "Normal-Diffuse.shader",
};

// By name as unsigned bytes, then by class ID.
bool IsLess(const char* nameA, int classA, const char* nameB, int classB)
{
    const int order = std::strcmp(nameA, nameB);
    return order != 0 ? order < 0 : classA < classB;
}

BuiltinResourceManager* gBuiltinResourceManager = nullptr;

void CreateBuiltinResourceManager(void*)
{
    gBuiltinResourceManager = QUELT_NEW(BuiltinResourceManager, kMemResource)();
}

void DestroyBuiltinResourceManager(void*)
{
    QUELT_DELETE(gBuiltinResourceManager, kMemResource);
    gBuiltinResourceManager = nullptr;
}

StaticInitCleanupRegistrar gBuiltinResourceManagerRegistrar(&CreateBuiltinResourceManager,
                                                            &DestroyBuiltinResourceManager, 0);
} // namespace

BuiltinResourceManager::BuiltinResourceManager() : m_AllResourcesAllowed(false) {}

const BuiltinResourceRow* BuiltinResourceManager::GetDefaultTable(size_t& count)
{
    count = std::size(kDefaultResources);
    return kDefaultResources;
}

Object* BuiltinResourceManager::GetResource(int classID, const char* name)
{
    if (!m_AllResourcesAllowed)
    {
        const bool early = std::any_of(std::begin(kEarlyResourceNames), std::end(kEarlyResourceNames),
                                       [name](const char* early) { return std::strcmp(early, name) == 0; });
        if (!early)
            return nullptr;
    }
    Object* object = PPtrBase::Dereference(GetResourceInstanceID(classID, name));
    if (object != nullptr && Object::IsDerivedFromClassID(object->GetClassID(), classID))
        return object;
    ErrorString((QueltStr("The resource ") + name + " could not be loaded from the resource file!").c_str());
    return nullptr;
}

int BuiltinResourceManager::GetResourceInstanceID(int classID, const char* name) const
{
    auto it = std::lower_bound(m_Resources.begin(), m_Resources.end(), 0,
                               [classID, name](const Resource& row, int)
                               { return IsLess(row.name, row.classID, name, classID); });
    if (it == m_Resources.end() || it->classID != classID || std::strcmp(it->name, name) != 0)
        return 0;
    return it->instanceID;
}

int BuiltinResourceManager::RegisterResource(int64_t localIdentifier, const char* name, int classID)
{
    const int instanceID = GetPersistentManager().LookupInstanceID(m_ResourcePath, localIdentifier);
    m_Resources.push_back(Resource{name, classID, localIdentifier, instanceID});
    return instanceID;
}

void BuiltinResourceManager::RegisterDefaultResources()
{
    m_ResourcePath = kResourcePath;
    m_AllResourcesAllowed = true;
    for (const BuiltinResourceRow& row : kDefaultResources)
        RegisterResource(row.localIdentifier, row.name, row.classID);
    SortResources();
}

void BuiltinResourceManager::SortResources()
{
    std::sort(m_Resources.begin(), m_Resources.end(),
              [](const Resource& a, const Resource& b) { return IsLess(a.name, a.classID, b.name, b.classID); });
}

void BuiltinResourceManager::DestroyAllResources()
{
    for (const Resource& row : m_Resources)
        if (Object* object = Object::IDToPointer(row.instanceID))
            DestroySingleObject(object);
    m_Resources.clear();
}

BuiltinResourceManager* GetBuiltinResourceManager()
{
    return gBuiltinResourceManager;
}

void InitializeBuiltinResources()
{
    GetBuiltinResourceManager()->RegisterDefaultResources();
}

#include "Tools/GameBuilder/BuiltinResourceFiles.h"

#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Meshes/Mesh.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/GUISkinAsset.h"
#include "Tools/GameBuilder/MeshWriter.h"
#include "Tools/GameBuilder/ShaderWriter.h"
#include "Tools/GameBuilder/TextureWriter.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace
{
// The team's image for every built-in texture: a white disc whose alpha
// falls off to its edge (what a soft particle wants). A texture without
// pixels would be refused, with an error, whenever the player loads it.
RgbaImage MakeSoftDiscImage()
{
    const int side = 32;
    RgbaImage image;
    image.width = image.height = side;
    image.pixels.resize(size_t(side) * side * 4);
    const float centre = 0.5f * float(side - 1);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
        {
            const float distance = std::hypot(float(x) - centre, float(y) - centre) / (0.5f * float(side));
            const float alpha = std::clamp(1.0f - distance, 0.0f, 1.0f);
            uint8_t* pixel = &image.pixels[(size_t(y) * side + x) * 4];
            pixel[0] = pixel[1] = pixel[2] = 255;
            pixel[3] = uint8_t(std::lround(alpha * alpha * 255.0f));
        }
    return image;
}
// The default font's file: Debian's DejaVu Sans (fonts-dejavu-core).
const char kBuiltinFontDataPath[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const int kBuiltinFontSize = 16;

// "Arial.ttf": a dynamic font over the DejaVu file, drawing into its texture
// through its material with the team's font shader.
void FillBuiltinFont(Font& font, Texture2D* texture, Quelt::Material* material, Shader* shader)
{
    font.Reset();
    font.m_ConvertCase = kDynamicFontConvertCase;
    font.m_FontSize = kBuiltinFontSize;
    font.m_FontNames = {"Arial"};
    std::ifstream in(kBuiltinFontDataPath, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    font.m_FontData.assign(bytes.data(), bytes.data() + bytes.size());
    font.m_Texture = PPtr<Texture>(texture != nullptr ? texture->GetInstanceID() : 0);
    font.m_DefaultMaterial = material;
    if (material != nullptr)
    {
        if (shader != nullptr)
            material->SetShader(shader);
        // Stored with the material, whether or not the shader is parsed here.
        material->GetSavedProperties().m_TexEnvs[ShaderLang::FastPropertyName("_MainTex")].m_Texture = texture;
        material->SetTexture(ShaderLang::FastPropertyName("_MainTex"), texture);
    }
}
} // namespace

std::vector<Object*> PlaceBuiltinResourceFiles(GameBuilder& builder)
{
    // Registering the options gives each file its entry even when no object
    // goes in: the player opens both files whether or not they hold any.
    builder.SetFileOptions(BuiltinResourceManager::kDefaultResourcesFile, SerializedFileWriteOptions());
    builder.SetFileOptions(BuiltinResourceManager::kExtraResourcesFile, SerializedFileWriteOptions());

    std::vector<Object*> placed;
    // The built-in sprite material draws with the team's sprite shader,
    // placed before it in the table.
    Object* spritesShader = nullptr;
    Font* builtinFont = nullptr;
    Texture2D* fontTexture = nullptr;
    Quelt::Material* fontMaterial = nullptr;
    Shader* fontShader = nullptr;
    size_t count = 0;
    const BuiltinResourceRow* table = BuiltinResourceManager::GetDefaultTable(count);
    for (size_t i = 0; i < count; ++i)
    {
        const Object::RTTI* rtti = Object::ClassIDToRTTI(table[i].classID);
        if (rtti == nullptr || rtti->isAbstract)
            continue;
        // Of the built-in shaders only those the team wrote go in.
        const char* shaderText = nullptr;
        if (table[i].classID == ClassID(Shader) && (shaderText = TeamMadeShaderText(table[i].name)) == nullptr)
            continue;
        MeshGeometry primitive;
        Object* object = nullptr;
        if (shaderText != nullptr)
            object = CreateTeamMadeShaderAsset(builder, table[i].name);
        else if (table[i].classID == ClassID(Mesh))
        {
            // A mesh row without a shape is left out: a description naming
            // it is refused with its path, where an empty mesh drew nothing.
            if (!MakeBuiltinMeshGeometry(table[i].name, primitive))
                continue;
            object = &CreateMesh(builder, table[i].name, primitive);
        }
        else if (table[i].classID == ClassID(Texture2D))
        {
            std::string error;
            RgbaImage skinImage;
            const bool skinTexture = MakeGUISkinImage(table[i].name, skinImage);
            // The default spot cookie clamps (a repeated disc would light
            // every tile beyond the cone) and has no mip chain (its coarse
            // levels would flatten the disc where a light's cone is small
            // on screen).
            const bool cookie = std::string(table[i].name) == "Soft.psd";
            Texture2D* texture = CreateTexture2DFromImage(builder, skinTexture ? skinImage : MakeSoftDiscImage(),
                                                          kTexFormatRGBA32, !cookie, &error);
            if (texture != nullptr && cookie)
                texture->GetSettings().m_WrapMode = kTexWrapClamp;
            object = texture;
        }
        else
            object = builder.CreateObject(table[i].classID);
        if (object == nullptr)
            continue;
        if (shaderText != nullptr && std::string(table[i].name) == kSpritesDefaultShaderFileName)
            spritesShader = object;
        if (table[i].classID == ClassID(Material) && std::string(table[i].name) == "Sprites-Default.mat" &&
            spritesShader != nullptr)
            static_cast<Quelt::Material*>(object)->SetShader(static_cast<Shader*>(spritesShader));
        if (std::string(table[i].name) == "Arial.ttf")
        {
            if (table[i].classID == ClassID(Font))
                builtinFont = static_cast<Font*>(object);
            else if (table[i].classID == ClassID(Texture2D))
                fontTexture = static_cast<Texture2D*>(object);
            else if (table[i].classID == ClassID(Material))
                fontMaterial = static_cast<Quelt::Material*>(object);
        }
        if (shaderText != nullptr && std::string(table[i].name) == "Font.shader")
            fontShader = static_cast<Shader*>(object);
        object->SetName(table[i].name);
        if (builder.Place(BuiltinResourceManager::kDefaultResourcesFile, *object, table[i].localIdentifier) != 0)
            placed.push_back(object);
    }
    if (builtinFont != nullptr)
        FillBuiltinFont(*builtinFont, fontTexture, fontMaterial, fontShader);
    // The shaders asked for by name alone go in the extra file.
    std::map<std::string, Shader*> extraShaders;
    for (const char* fileName : kExtraTeamMadeShaderFiles)
    {
        Shader* shader = CreateTeamMadeShaderAsset(builder, fileName);
        if (shader == nullptr)
            continue;
        shader->SetName(fileName);
        if (builder.Place(BuiltinResourceManager::kExtraResourcesFile, *shader) != 0)
        {
            placed.push_back(shader);
            extraShaders[fileName] = shader;
        }
    }
    // A stored shader finds the shaders its text depends on in its list.
    for (const auto& [fileName, shader] : extraShaders)
        for (const char* dependency : TeamMadeShaderDependencies(fileName.c_str()))
        {
            const auto found = extraShaders.find(dependency);
            if (found != extraShaders.end())
                shader->GetDependencies().push_back(found->second->GetInstanceID());
        }
    return placed;
}

QueltStr StoredPathNameOfFile(const QueltStr& fileName)
{
    // Spelt as the player's own references spell it; lookups ignore ASCII case.
    if (StrICmp(fileName.c_str(), BuiltinResourceManager::kDefaultResourcesFile) != 0)
        return fileName;
    QueltStr path(BuiltinResourceManager::kResourcePath);
    for (char& c : path)
        c = ToLowerAscii(c);
    return path;
}

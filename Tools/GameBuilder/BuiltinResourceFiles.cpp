#include "Tools/GameBuilder/BuiltinResourceFiles.h"

#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Meshes/Mesh.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/MeshWriter.h"
#include "Tools/GameBuilder/ShaderWriter.h"

std::vector<Object*> PlaceBuiltinResourceFiles(GameBuilder& builder)
{
    // Registering the options gives each file its entry even when no object
    // goes in: the player opens both files whether or not they hold any.
    builder.SetFileOptions(BuiltinResourceManager::kDefaultResourcesFile, SerializedFileWriteOptions());
    builder.SetFileOptions(BuiltinResourceManager::kExtraResourcesFile, SerializedFileWriteOptions());

    std::vector<Object*> placed;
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
        else if (table[i].classID == ClassID(Mesh) && MakeBuiltinMeshGeometry(table[i].name, primitive))
            object = &CreateMesh(builder, table[i].name, primitive);
        else
            object = builder.CreateObject(table[i].classID);
        if (object == nullptr)
            continue;
        object->SetName(table[i].name);
        if (builder.Place(BuiltinResourceManager::kDefaultResourcesFile, *object, table[i].localIdentifier) != 0)
            placed.push_back(object);
    }
    // The shaders asked for by name alone go in the extra file.
    for (const char* fileName : kExtraTeamMadeShaderFiles)
    {
        Shader* shader = CreateTeamMadeShaderAsset(builder, fileName);
        if (shader == nullptr)
            continue;
        shader->SetName(fileName);
        if (builder.Place(BuiltinResourceManager::kExtraResourcesFile, *shader) != 0)
            placed.push_back(shader);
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

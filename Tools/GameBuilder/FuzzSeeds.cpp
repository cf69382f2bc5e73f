#include "Tools/GameBuilder/FuzzSeeds.h"

#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryWrite.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/LightWriter.h"
#include "Tools/GameBuilder/MeshWriter.h"
#include "Tools/GameBuilder/OutputFolder.h"

#include <algorithm>
#include <cstring>

std::vector<ClassSeedFile> ListClassSeedFiles()
{
    dynamic_array<ClassIDType> classes(kMemTempAlloc);
    Object::FindAllDerivedClasses(ClassID(Object), classes, true);
    std::vector<int> ids(classes.begin(), classes.end());
    std::sort(ids.begin(), ids.end());
    std::vector<ClassSeedFile> seeds;
    for (int classID : ids)
    {
        const Object::RTTI* rtti = Object::ClassIDToRTTI(classID);
        if (rtti == nullptr || rtti->factory == nullptr)
            continue;
        const std::string name = std::string("class-") + Object::ClassIDToString(classID);
        seeds.push_back({name + ".assets", classID, true});
        seeds.push_back({name + "-no-trees.assets", classID, false});
    }
    return seeds;
}

bool WriteClassSeedFiles(const char* folder, QueltStr* error)
{
    GameBuilder builder;
    for (const ClassSeedFile& seed : ListClassSeedFiles())
    {
        Object* object = builder.CreateObject(seed.classID);
        if (object == nullptr)
            continue;
        SerializedFileWriteOptions options;
        options.typeTrees = seed.typeTrees;
        builder.SetFileOptions(seed.fileName.c_str(), options);
        builder.Place(seed.fileName.c_str(), *object);
    }
    return builder.WriteDataFolder(folder, error);
}

namespace
{
template <class Writer> void WriteStored(Object& object, dynamic_array<uint8_t>& bytes)
{
    MemoryCacheWriter backEnd(bytes);
    Writer writer;
    writer.Init(0, BuildTargetSelection::NoTarget()).StartWriting(backEnd);
    object.VirtualRedirectTransfer(writer);
    writer.GetCachedWriter().FinishWriting();
}
// A byte that picks the reader, then the object's stored form in its order.
bool WriteReaderSeed(OutputFolder& output, const std::string& name, Object& object, uint8_t reader,
                     QueltStr* error)
{
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    if (reader == 1)
        WriteStored<StreamedBinaryWrite<true>>(object, stored);
    else
        WriteStored<StreamedBinaryWrite<false>>(object, stored);
    std::vector<uint8_t> bytes(stored.size() + 1);
    bytes[0] = reader;
    if (!stored.empty())
        std::memcpy(bytes.data() + 1, stored.data(), stored.size());
    std::string reason;
    if (output.WriteFile(name, bytes.data(), bytes.size(), &reason))
        return true;
    if (error != nullptr)
        *error = reason.c_str();
    return false;
}
} // namespace

std::vector<MeshSeedFile> ListMeshSeedFiles()
{
    static const char* const kReaders[3] = {"native", "swapped", "tolerant"};
    std::vector<MeshSeedFile> seeds;
    for (int kind = 0; kind < kMeshKindCount; ++kind)
        for (uint8_t level = 0; level <= 3; ++level)
            for (uint8_t reader = 0; reader < 3; ++reader)
                seeds.push_back({std::string("mesh-") + GetMeshKindName(MeshKind(kind)) + "-" +
                                     std::to_string(level) + "-" + kReaders[reader],
                                 MeshKind(kind), level, reader});
    return seeds;
}

bool WriteMeshSeedFiles(const char* folder, QueltStr* error)
{
    OutputFolder output;
    std::string reason;
    if (!output.Open(folder, &reason))
    {
        if (error != nullptr)
            *error = reason.c_str();
        return false;
    }
    GameBuilder builder;
    for (const MeshSeedFile& seed : ListMeshSeedFiles())
    {
        Mesh& mesh = CreateMeshOfKind(builder, seed.kind, seed.compression);
        if (!WriteReaderSeed(output, seed.fileName, mesh, seed.reader, error))
            return false;
    }
    return true;
}

std::vector<LightProbesSeedFile> ListLightProbesSeedFiles()
{
    static const char* const kReaders[3] = {"native", "swapped", "tolerant"};
    std::vector<LightProbesSeedFile> seeds;
    for (int side : {2, 3})
        for (uint8_t reader = 0; reader < 3; ++reader)
            seeds.push_back({std::string("light-probes-") + std::to_string(side) + "-" + kReaders[reader], side,
                             reader});
    return seeds;
}

bool WriteLightProbesSeedFiles(const char* folder, QueltStr* error)
{
    OutputFolder output;
    std::string reason;
    if (!output.Open(folder, &reason))
    {
        if (error != nullptr)
            *error = reason.c_str();
        return false;
    }
    GameBuilder builder;
    for (const LightProbesSeedFile& seed : ListLightProbesSeedFiles())
    {
        LightProbes& probes = CreateLatticeLightProbes(builder, seed.side);
        if (!WriteReaderSeed(output, seed.fileName, probes, seed.reader, error))
            return false;
    }
    return true;
}

#include "Tools/GameBuilder/FuzzSeeds.h"

#include "Compat/Umbra/OcclusionData.h"
#include "Runtime/Animator/Avatar.h"
#include "Runtime/Lighting/Billboard/BillboardAsset.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryWrite.h"
#include "Tools/GameBuilder/AvatarDescription.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/LightWriter.h"
#include "Tools/GameBuilder/MeshWriter.h"
#include "Tools/GameBuilder/OutputFolder.h"

#include <algorithm>
#include <cstdlib>
#include <cmath>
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
// The first byte of a reader seed picks the reader, in this order.
const char* const kReaderNames[3] = {"native", "swapped", "tolerant"};

bool HandBack(const std::string& reason, QueltStr* error)
{
    if (error != nullptr)
        *error = reason.c_str();
    return false;
}

bool OpenSeedFolder(OutputFolder& output, const char* folder, QueltStr* error)
{
    std::string reason;
    return output.Open(folder, &reason) || HandBack(reason, error);
}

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
    return output.WriteFile(name, bytes.data(), bytes.size(), &reason) || HandBack(reason, error);
}
} // namespace

std::vector<MeshSeedFile> ListMeshSeedFiles()
{
    std::vector<MeshSeedFile> seeds;
    for (int kind = 0; kind < kMeshKindCount; ++kind)
        for (uint8_t level = 0; level <= 3; ++level)
            for (uint8_t reader = 0; reader < 3; ++reader)
                seeds.push_back({std::string("mesh-") + GetMeshKindName(MeshKind(kind)) + "-" +
                                     std::to_string(level) + "-" + kReaderNames[reader],
                                 MeshKind(kind), level, reader});
    return seeds;
}

bool WriteMeshSeedFiles(const char* folder, QueltStr* error)
{
    OutputFolder output;
    if (!OpenSeedFolder(output, folder, error))
        return false;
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
    std::vector<LightProbesSeedFile> seeds;
    for (int side : {2, 3})
        for (uint8_t reader = 0; reader < 3; ++reader)
            seeds.push_back({std::string("light-probes-") + std::to_string(side) + "-" + kReaderNames[reader], side,
                             reader});
    return seeds;
}

bool WriteLightProbesSeedFiles(const char* folder, QueltStr* error)
{
    OutputFolder output;
    if (!OpenSeedFolder(output, folder, error))
        return false;
    GameBuilder builder;
    for (const LightProbesSeedFile& seed : ListLightProbesSeedFiles())
    {
        LightProbes& probes = CreateLatticeLightProbes(builder, seed.side);
        if (!WriteReaderSeed(output, seed.fileName, probes, seed.reader, error))
            return false;
    }
    return true;
}

std::vector<BillboardSeedFile> ListBillboardSeedFiles()
{
    std::vector<BillboardSeedFile> seeds;
    for (int sides : {4, 6})
        for (uint8_t reader = 0; reader < 3; ++reader)
            seeds.push_back({std::string("billboard-") + (sides == 4 ? "quad" : "hexagon") + "-" + kReaderNames[reader],
                             sides, reader});
    return seeds;
}

bool WriteBillboardSeedFiles(const char* folder, QueltStr* error)
{
    OutputFolder output;
    if (!OpenSeedFolder(output, folder, error))
        return false;
    GameBuilder builder;
    for (const BillboardSeedFile& seed : ListBillboardSeedFiles())
    {
        BillboardAsset& asset = builder.CreateObject<BillboardAsset>();
        asset.SetWidth(2.0f);
        asset.SetHeight(3.0f);
        asset.SetBottom(-0.5f);
        // A fan around the centre of the outline.
        std::vector<Vector2f> outline{Vector2f(0.5f, 0.5f)};
        std::vector<uint16_t> indices;
        for (int i = 0; i < seed.sides; ++i)
        {
            const float a = 6.2831855f * float(i) / float(seed.sides);
            outline.push_back(Vector2f(0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)));
            indices.insert(indices.end(), {0, uint16_t(1 + i), uint16_t(1 + (i + 1) % seed.sides)});
        }
        asset.SetGeometry(outline.data(), int(outline.size()), indices.data(), int(indices.size()));
        std::vector<Vector4f> rects;
        for (int i = 0; i < (seed.sides == 4 ? 1 : 8); ++i)
            rects.push_back(Vector4f(float(i) / 8.0f, 0, 0.125f, i % 2 == 0 ? 1.0f : -1.0f));
        asset.SetImageTexCoords(rects.data(), int(rects.size()));
        if (!WriteReaderSeed(output, seed.fileName, asset, seed.reader, error))
            return false;
    }
    return true;
}

namespace
{
OcclusionData::Box SeedBox(float x0, float x1)
{
    OcclusionData::Box box;
    box.min[0] = x0, box.max[0] = x1;
    box.min[1] = box.min[2] = -1;
    box.max[1] = box.max[2] = 1;
    return box;
}

// rooms along x, objects spread over them, each room seeing its own
// objects and its neighbours'.
OcclusionData::Description SeedRooms(int rooms, int objects)
{
    OcclusionData::Description d;
    for (int i = 0; i < objects; ++i)
    {
        OcclusionData::Object object;
        object.userID = i;
        object.box = SeedBox(float(i) * 3.0f, float(i) * 3.0f + 1.0f);
        d.objects.push_back(object);
    }
    for (int r = 0; r < rooms; ++r)
    {
        OcclusionData::Cell cell;
        cell.box = SeedBox(10.0f * float(r), 10.0f * float(r + 1));
        for (int i = 0; i < objects; ++i)
            if (std::abs(i * 3 / 10 - r) <= 1)
                cell.visibleObjects.push_back(uint32_t(i));
        d.cells.push_back(cell);
    }
    for (int p = 0; p + 1 < rooms; ++p)
    {
        OcclusionData::Portal portal;
        portal.userID = objects + p;
        portal.cellA = uint32_t(p);
        portal.cellB = uint32_t(p + 1);
        portal.box = SeedBox(10.0f * float(p + 1) - 0.5f, 10.0f * float(p + 1) + 0.5f);
        d.portals.push_back(portal);
    }
    return d;
}
} // namespace

std::vector<OcclusionSeedFile> ListOcclusionSeedFiles()
{
    std::vector<OcclusionSeedFile> seeds;
    seeds.push_back({"occlusion-empty", OcclusionData::Write(OcclusionData::Description())});
    seeds.push_back({"occlusion-objects-only", OcclusionData::Write(SeedRooms(0, 4))});
    seeds.push_back({"occlusion-one-room", OcclusionData::Write(SeedRooms(1, 3))});
    seeds.push_back({"occlusion-three-rooms", OcclusionData::Write(SeedRooms(3, 9))});
    seeds.push_back({"occlusion-six-rooms", OcclusionData::Write(SeedRooms(6, 20))});
    std::vector<uint8_t> deprecated = OcclusionData::Write(SeedRooms(2, 2));
    std::memcpy(deprecated.data(), &OcclusionData::kDeprecatedMagic, 4);
    seeds.push_back({"occlusion-deprecated", deprecated});
    return seeds;
}

bool WriteOcclusionSeedFiles(const char* folder, QueltStr* error)
{
    OutputFolder output;
    if (!OpenSeedFolder(output, folder, error))
        return false;
    std::string reason;
    for (const OcclusionSeedFile& seed : ListOcclusionSeedFiles())
        if (!output.WriteFile(seed.fileName, seed.bytes.data(), seed.bytes.size(), &reason))
            return HandBack(reason, error);
    return true;
}

namespace
{
// The player never writes an avatar in the other byte order; its seed is
// the same fields through the swapping writer.
void WriteSwappedAvatar(Avatar& avatar, dynamic_array<uint8_t>& bytes)
{
    MemoryCacheWriter backEnd(bytes);
    StreamedBinaryWrite<true> writer;
    writer.Init(0, BuildTargetSelection::NoTarget()).StartWriting(backEnd);
    QueltStr name(avatar.GetName());
    writer.Transfer(name, "m_Name");
    uint32_t size = avatar.GetAvatarSize();
    writer.Transfer(size, "m_AvatarSize");
    animator::AvatarConstant empty;
    animator::AvatarConstant* constant = avatar.GetAvatarConstant();
    writer.Transfer(constant != nullptr ? *constant : empty, "m_Avatar");
    Avatar::TOSMap tos = avatar.GetTOS();
    writer.Transfer(tos, "m_TOS");
    writer.GetCachedWriter().FinishWriting();
}
} // namespace

std::vector<AvatarSeedFile> ListAvatarSeedFiles()
{
    std::vector<AvatarSeedFile> seeds;
    for (bool chain : {false, true})
        for (uint8_t reader = 0; reader < 3; ++reader)
            seeds.push_back({std::string("avatar-") + (chain ? "chain" : "empty") + "-" + kReaderNames[reader], chain,
                             reader});
    return seeds;
}

bool WriteAvatarSeedFiles(const char* folder, QueltStr* error)
{
    OutputFolder output;
    if (!OpenSeedFolder(output, folder, error))
        return false;
    GameBuilder builder;
    for (const AvatarSeedFile& seed : ListAvatarSeedFiles())
    {
        Avatar& avatar = seed.chain ? WriteGenericAvatar(builder, {"", "Hips", "Hips/Spine", "Hips/Spine/Chest",
                                                                   "Hips/LeftLeg"},
                                                         1)
                                    : builder.CreateObject<Avatar>();
        avatar.SetName("Rig");
        if (seed.reader != 1)
        {
            if (!WriteReaderSeed(output, seed.fileName, avatar, seed.reader, error))
                return false;
            continue;
        }
        dynamic_array<uint8_t> stored(kMemTempAlloc);
        WriteSwappedAvatar(avatar, stored);
        std::vector<uint8_t> bytes(stored.size() + 1);
        bytes[0] = 1;
        std::memcpy(bytes.data() + 1, stored.data(), stored.size());
        std::string reason;
        if (!output.WriteFile(seed.fileName, bytes.data(), bytes.size(), &reason))
            return HandBack(reason, error);
    }
    return true;
}

/*
 * Creates engine objects, assigns them to named files under local identifiers, and serializes
 * those files to memory or into a folder. Each file's table leads from identifier to instance ID,
 * and the placements lead back from instance ID to file and identifier. References between objects
 * are resolved through the placements while a file is written, so everything must be placed before
 * the first write. Raw resource data takes a separate path: it is appended to byte buffers that go
 * out after the serialized files.
 */
#include "Tools/GameBuilder/GameBuilder.h"

#include "Runtime/Core/Utilities/EngineVersion.h"
#include "Runtime/Mono/MonoManagerAssemblyNames.h"

#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Serialization/PreloadData.h"
#include "Tools/GameBuilder/BuiltinResourceFiles.h"
#include "Tools/GameBuilder/OutputFolder.h"

#include <cstdio>
#include <iterator>

namespace
{
// Callers may pass null when they do not want the reason.
void SetError(QueltStr* error, const QueltStr& text)
{
    if (error)
        *error = text;
}
} // namespace

QueltStr GameBuilder::SceneFileName(int index)
{
    // The longest int takes 11 characters with its sign, so the name needs at most 17 bytes with
    // the terminating zero.
    char name[32];
    std::snprintf(name, sizeof(name), "level%d", index);
    return QueltStr(name);
}

QueltStr GameBuilder::SharedAssetsFileName(int index)
{
    char name[48];
    std::snprintf(name, sizeof(name), "sharedassets%d.assets", index);
    return QueltStr(name);
}

GameBuilder::GameBuilder() = default;

// The list holds instance IDs and not pointers, so an object that has been destroyed in the
// meantime, on its own or along with its root, is looked up as null and skipped.
GameBuilder::~GameBuilder()
{
    // Newest first; a game object takes its components and children along,
    // so only what is still alive is destroyed. Other objects go one by one
    // (the high-level path refuses asset bundles).
    for (auto it = m_Created.rbegin(); it != m_Created.rend(); ++it)
        if (Object* object = Object::IDToPointer(*it))
        {
            if (object->IsDerivedFrom(ClassID(GameObject)) || object->IsDerivedFrom(ClassID(Component)))
                DestroyObjectHighLevel(object, true);
            else
                DestroySingleObject(object);
        }
}

// The builder destroys the result in its destructor. It is recorded only after the reset and the
// awake call; when the class cannot be produced, null is returned and nothing is recorded.
Object* GameBuilder::CreateObject(int classID)
{
    Object* object = Object::Produce(classID, 0, kMemBaseObject, kCreateObjectDefault);
    if (object == nullptr)
        return nullptr;
    object->Reset();
    object->AwakeFromLoad(kAwakeCreatedFromCode);
    m_Created.push_back(object->GetInstanceID());
    return object;
}

Quelt::GameObject& GameBuilder::CreateGameObject(const char* name, Quelt::GameObject* parent)
{
    Quelt::GameObject& go = ::CreateGameObject(name);
    if (parent)
        go.QueryComponentTransform()->SetParent(parent->QueryComponentTransform(), Transform::kSetParentKeepLocal);
    else
        m_Created.push_back(go.GetInstanceID()); // children go with their root
    return go;
}

// Indexing creates the entry, so even setting options or asking for preload data under a new name
// adds that file to the ones listed and written.
GameBuilder::FileEntry& GameBuilder::GetFile(const char* fileName)
{
    return m_Files[QueltStr(fileName)];
}

// Returns the identifier used, or 0 when the object is already placed or the wanted identifier is
// taken; neither case moves or replaces anything. Passing 0 asks for the next free identifier, so
// 0 can never be a real one.
int64_t GameBuilder::Place(const char* fileName, Object& object, int64_t localIdentifier)
{
    // One place per object, across all files: a reference to it must resolve to a single file and
    // identifier.
    if (m_Placements.count(object.GetInstanceID()))
        return 0;
    FileEntry& file = GetFile(fileName);
    if (localIdentifier == 0)
    {
        while (file.objects.count(file.nextIdentifier))
            ++file.nextIdentifier;
        localIdentifier = file.nextIdentifier;
    }
    if (file.objects.count(localIdentifier))
        return 0;
    file.objects[localIdentifier] = object.GetInstanceID();
    // Automatic numbering continues after the highest identifier used: with 2 as the next, placing
    // at 5 makes the next 6, and 3 and 4 are used only if asked for.
    if (localIdentifier >= file.nextIdentifier)
        file.nextIdentifier = localIdentifier + 1;
    m_Placements[object.GetInstanceID()] = Placement{QueltStr(fileName), localIdentifier};
    return localIdentifier;
}

void GameBuilder::PlaceHierarchy(const char* fileName, Quelt::GameObject& root)
{
    // Pre-order with a stack of its own: scenes may nest deeper than the
    // thread's stack. Children are pushed last first so that the first child
    // is placed first.
    std::vector<Quelt::GameObject*> stack{&root};
    while (!stack.empty())
    {
        Quelt::GameObject& go = *stack.back();
        stack.pop_back();
        // A game object comes before its components, and both before its children. The results are
        // ignored: an object placed earlier, perhaps in another file, stays there, and its
        // children are still visited.
        Place(fileName, go);
        for (int i = 0; i < go.GetComponentCount(); ++i)
            Place(fileName, go.GetComponentAtIndex(i));
        if (Transform* transform = go.QueryComponentTransform())
            for (int i = transform->GetChildrenCount() - 1; i >= 0; --i)
                stack.push_back(&transform->GetChild(i).GetGameObject());
    }
}

// False for a slot out of range, a slot already filled, or a manager that already has a place.
bool GameBuilder::SetGlobalManager(int slot, Object& manager)
{
    if (slot < 0 || slot >= ManagerContext::kGlobalManagerCount)
        return false;
    // Slot 0 goes to identifier 1, because a 0 would make the placement choose a number of its
    // own.
    return Place(kGlobalManagersFile, manager, slot + 1) == slot + 1;
}

std::vector<int32_t> GameBuilder::GraphicsAPIsFor(bool meantToBeSeen)
{
    // A game meant to be seen still starts where no GL context can be made.
    if (meantToBeSeen)
        return {int32_t(kGfxRendererOpenGLCore), int32_t(kGfxRendererNull)};
    return {int32_t(kGfxRendererNull)};
}

// The result is indexed by slot, with null where no manager was made. The product name and the
// wish to be seen are read during this call, so they must be set before it.
std::vector<Object*> GameBuilder::CreateGlobalManagers()
{
    std::vector<Object*> managers(ManagerContext::kGlobalManagerCount, nullptr);
    const ManagerContext& context = GetManagerContext();
    for (int slot = 0; slot < ManagerContext::kGlobalManagerCount; ++slot)
    {
        const int classID = context.m_ManagerClassIDs[slot];
        // A negative class ID marks a slot without a manager; the slot keeps its number and stays
        // null in the result.
        if (classID < 0)
            continue;
        const Object::RTTI* rtti = Object::ClassIDToRTTI(classID);
        if (rtti == nullptr || rtti->isAbstract)
            continue;
        if (Object* manager = CreateObject(classID))
        {
            // The engine assembly is the only one a built game ships so far.
            if (classID == ClassID(MonoManager))
                SetScriptingManagerAssemblyNames(*manager, {"QueltEngine.dll", ""});
            if (classID == ClassID(PlayerSettings))
            {
                // The names key the game's preferences and per-user folders.
                PlayerSettings& settings = *static_cast<PlayerSettings*>(manager);
                settings.companyName = kCompanyName;
                settings.productName = m_ProductName;
                settings.usePlayerLog = true;
                // Built games start without the launcher dialog, as an
                // unattended run needs; a description may ask for it.
                settings.SetDisplayResolutionDialog(0);
            }
            if (classID == ClassID(BuildSettings))
            {
                // The data is this player's: scripts and the focus messages
                // follow the version the build settings name.
                BuildSettings& settings = *static_cast<BuildSettings*>(manager);
                settings.SetGraphicsAPIs(GraphicsAPIsFor(m_MeantToBeSeen));
                settings.SetVersion(kQueltEngineVersion);
            }
            SetGlobalManager(slot, *manager);
            managers[slot] = manager;
        }
    }
    return managers;
}

// Preload data lives at identifier 1, so ask for it before anything else can take that number in
// the file. Later calls find the same object again by its class. In the global managers file,
// identifier 1 belongs to slot 0.
PreloadData& GameBuilder::GetPreloadData(const char* fileName)
{
    FileEntry& file = GetFile(fileName);
    auto it = file.objects.find(1);
    if (it != file.objects.end())
        if (Object* existing = Object::IDToPointer(it->second))
            if (existing->GetClassID() == ClassID(PreloadData))
                return *static_cast<PreloadData*>(existing);
    PreloadData& preload = CreateObject<PreloadData>();
    Place(fileName, preload, 1);
    return preload;
}

// Options are read when the file is written, so they may be set before or after objects are
// placed; the last call wins.
void GameBuilder::SetFileOptions(const char* fileName, const SerializedFileWriteOptions& options)
{
    GetFile(fileName).options = options;
}

// Both outputs are left as they were when the object has no place.
bool GameBuilder::FindPlacement(int instanceID, QueltStr& fileName, int64_t& localIdentifier) const
{
    auto it = m_Placements.find(instanceID);
    if (it == m_Placements.end())
        return false;
    fileName = it->second.fileName;
    localIdentifier = it->second.localIdentifier;
    return true;
}

std::vector<QueltStr> GameBuilder::GetFileNames() const
{
    std::vector<QueltStr> names;
    for (const auto& entry : m_Files)
        names.push_back(entry.first);
    return names;
}

bool GameBuilder::WriteFile(const char* fileName, const char* folder, QueltStr* error)
{
    OutputFolder output;
    std::string reason;
    if (!output.Open(folder, &reason))
    {
        SetError(error, reason.c_str());
        return false;
    }
    return WriteFileInto(fileName, output, error);
}

bool GameBuilder::WriteFileToBuffer(const char* fileName, dynamic_array<uint8_t>& bytes, QueltStr* error)
{
    // A plain lookup, unlike the one used for placing, so that a mistyped name is reported and
    // does not become an empty file.
    auto it = m_Files.find(QueltStr(fileName));
    if (it == m_Files.end())
    {
        SetError(error, QueltStr("no file named '") + fileName + "'");
        return false;
    }
    // The player resolves the stored path names relative to its data folder,
    // so they are the file names as placed.
    SerializedFileWriter writer(fileName, it->second.options);
    for (const auto& [localIdentifier, instanceID] : it->second.objects)
    {
        Object* object = Object::IDToPointer(instanceID);
        // The table keeps only an instance ID, so an object destroyed since its placement is
        // noticed here. The whole file fails, as other objects may still refer to its identifier.
        if (object == nullptr)
        {
            SetError(error, QueltStr("an object placed in '") + fileName + "' no longer exists");
            return false;
        }
        writer.AddObject(localIdentifier, *object);
    }
    // The resolver keeps the file name's pointer and this builder, not copies. Both must stay
    // valid until the buffer is written below.
    writer.SetReferenceResolver(
        [this, fileName](int instanceID, QueltStr& path, int64_t& localIdentifier)
        {
            // An object that was created but never placed has no file to point to, so its
            // reference stays unresolved.
            if (!FindPlacement(instanceID, path, localIdentifier))
                return false;
            // A file refers to itself by its own name.
            if (path != fileName)
                path = StoredPathNameOfFile(path);
            return true;
        });
    QueltStr reason;
    if (!writer.WriteToBuffer(bytes, &reason))
    {
        SetError(error, QueltStr("'") + fileName + "': " + reason);
        return false;
    }
    return true;
}

bool GameBuilder::WriteFileInto(const char* fileName, OutputFolder& output, QueltStr* error)
{
    // The file is serialized in memory first, so that a missing object or a writer error leaves
    // the output folder untouched.
    dynamic_array<uint8_t> bytes(kMemSerialization);
    if (!WriteFileToBuffer(fileName, bytes, error))
        return false;
    // Nothing is written through a link planted in the folder.
    std::string written;
    if (!output.WriteFile(fileName, bytes.data(), bytes.size(), &written))
    {
        SetError(error, written.c_str());
        return false;
    }
    return true;
}

// Stops at the first failure and removes nothing, so files written before it stay in the folder.
bool GameBuilder::WriteDataFolder(const char* folder, QueltStr* error)
{
    OutputFolder output;
    std::string reason;
    if (!output.Open(folder, &reason))
    {
        SetError(error, reason.c_str());
        return false;
    }
    for (const auto& entry : m_Files)
    {
        // A bundle's file lives in its archive, which its BundleBuilder writes.
        if (entry.first.compare(0, 8, "archive:") == 0)
            continue;
        if (!WriteFileInto(entry.first.c_str(), output, error))
            return false;
    }
    // These bytes go out exactly as they were appended, under the names they were appended to.
    for (const auto& [name, bytes] : m_ResourceFiles)
    {
        std::string written;
        if (!output.WriteFile(name.c_str(), bytes.data(), bytes.size(), &written))
        {
            SetError(error, written.c_str());
            return false;
        }
    }
    return true;
}

std::string GameBuilder::ResourceFileName(const std::string& holdingFile, ResourceFileKind kind)
{
    // Indexed by the kind, so the order must follow the enum; the assertion checks only the count.
    // The suffix is added to the whole name: "sharedassets0.assets" gives
    // "sharedassets0.assets.resS".
    static const char* const kSuffixes[] = {".resS", ".resource"};
    static_assert(std::size(kSuffixes) == kResourceFileKindCount, "a suffix for every kind of resource file");
    return holdingFile + kSuffixes[kind];
}

// The offset is set only on success. The bytes must not point into the same file's stored data,
// because growing the buffer can move it.
bool GameBuilder::AppendResourceData(const char* fileName, const void* bytes, size_t size, uint32_t& offset)
{
    std::vector<uint8_t>& file = m_ResourceFiles[QueltStr(fileName)];
    // Rounds the start up to a multiple of 16: after 20 bytes the next block starts at 32, and an
    // empty file starts at 0.
    const uint64_t start = (uint64_t(file.size()) + 15) & ~uint64_t(15);
    // The end of the block is tested in 64 bits, not just its start, so that every position in the
    // file still fits the 32-bit offset.
    if (start + size > 0xFFFFFFFFu)
        return false;
    // Fills the gap up to the aligned start with zeros, 12 of them in the case of 20 bytes, so
    // that the insertion lands exactly at the reported offset.
    file.resize(size_t(start), 0);
    const uint8_t* first = static_cast<const uint8_t*>(bytes);
    file.insert(file.end(), first, first + size);
    offset = uint32_t(start);
    return true;
}

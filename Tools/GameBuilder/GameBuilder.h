#pragma once
// Builds a game's data folder: objects made through the engine's object
// model are placed in named serialized files under local identifiers, the
// global managers in their slots of "globalgamemanagers", a PreloadData at
// identifier 1 of each assets file, and every file is written with
// SerializedFileWriter. References between objects are stored as the file
// index and identifier of wherever the target was placed. Owns the objects
// it created itself and destroys them with itself. Main thread only.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Tools/GameBuilder/SerializedFileWriter.h"

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

class Object;
class OutputFolder;
class PreloadData;
class Transform;
namespace Quelt
{
class GameObject;
}

class GameBuilder
{
public:
    static constexpr const char* kGlobalManagersFile = "globalgamemanagers";
    static constexpr const char* kGlobalManagersAssetsFile = "globalgamemanagers.assets";
    // The player settings' names of the games the builder makes; a game
    // from a description is named after it (SetProductName).
    static constexpr const char* kCompanyName = "Quelt Examples";
    static constexpr const char* kProductName = "Quelt Game";
    static QueltStr SceneFileName(int index);        // "level<index>"
    static QueltStr SharedAssetsFileName(int index); // "sharedassets<index>.assets"
    // The resource files kept beside a serialized file, by what they hold:
    // "<file>.resS" a texture's pixels, "<file>.resource" sound banks. Every
    // writer names its file through ResourceFileName, and the build command
    // knows a data folder's files by the same table.
    enum ResourceFileKind
    {
        kTexturePixels,
        kSoundBanks,
        kResourceFileKindCount
    };
    static std::string ResourceFileName(const std::string& holdingFile, ResourceFileKind kind);

    GameBuilder();
    ~GameBuilder();
    GameBuilder(const GameBuilder&) = delete;
    GameBuilder& operator=(const GameBuilder&) = delete;

    // A new object of the class, reset and awake as if created from code;
    // owned by the builder. Null for an unknown or abstract class.
    Object* CreateObject(int classID);
    template <class T> T& CreateObject() { return *static_cast<T*>(CreateObject(T::GetClassIDStatic())); }
    // An active game object with a Transform, under parent when given.
    Quelt::GameObject& CreateGameObject(const char* name, Quelt::GameObject* parent = nullptr);

    // Places an object in a file; localIdentifier 0 takes the file's next
    // free one (1, 2, 3, ... in order of placement). Returns the identifier,
    // or 0 when the object is placed already or the identifier is taken.
    int64_t Place(const char* fileName, Object& object, int64_t localIdentifier = 0);
    // The game object, its components and, through the transforms, every
    // descendant with its components, in pre-order.
    void PlaceHierarchy(const char* fileName, Quelt::GameObject& root);
    // Manager-context slot s is object s + 1 of "globalgamemanagers".
    bool SetGlobalManager(int slot, Object& manager);
    // Every global manager whose class this player has, created and set in
    // its slot, as a built game carries them; by slot, null where none. The
    // player settings carry the builder's company and product names and
    // write the player log; the build settings list the graphics APIs of
    // the game's kind (SetMeantToBeSeen).
    std::vector<Object*> CreateGlobalManagers();
    // Games are meant for batch runs unless told otherwise: their build
    // settings list the null device. A game meant to be seen lists OpenGL
    // Core, then the null device. Set before CreateGlobalManagers.
    void SetMeantToBeSeen(bool seen) { m_MeantToBeSeen = seen; }
    // The product name the player settings get (kProductName unless set):
    // it keys the game's preferences and per-user folders, so two games
    // with two names never share them. Set before CreateGlobalManagers.
    void SetProductName(const QueltStr& name) { m_ProductName = name; }
    static std::vector<int32_t> GraphicsAPIsFor(bool meantToBeSeen);
    // The file's PreloadData at identifier 1, created on first use.
    PreloadData& GetPreloadData(const char* fileName);

    // Bytes kept beside the serialized files (textures' "m_StreamData"):
    // appended to the named resource file, which is written with the other
    // files, each start aligned to 16 bytes. False when the file would pass
    // the 32-bit offsets that point into it.
    bool AppendResourceData(const char* fileName, const void* bytes, size_t size, uint32_t& offset);

    void SetFileOptions(const char* fileName, const SerializedFileWriteOptions& options);
    bool FindPlacement(int instanceID, QueltStr& fileName, int64_t& localIdentifier) const;
    std::vector<QueltStr> GetFileNames() const;

    // Writes one file, or every file, into folder (created when missing).
    // Nothing is written through a symbolic link inside the folder: a file
    // whose place holds one is refused, and a failed file leaves none.
    bool WriteFile(const char* fileName, const char* folder, QueltStr* error = nullptr);
    bool WriteDataFolder(const char* folder, QueltStr* error = nullptr);
    // The bytes of one file as it would be written (a bundle packs them).
    bool WriteFileToBuffer(const char* fileName, dynamic_array<uint8_t>& bytes, QueltStr* error = nullptr);

private:
    struct FileEntry
    {
        SerializedFileWriteOptions options;
        std::map<int64_t, int> objects; // local identifier -> instance ID
        int64_t nextIdentifier = 1;
    };
    struct Placement
    {
        QueltStr fileName;
        int64_t localIdentifier;
    };

    FileEntry& GetFile(const char* fileName);
    bool WriteFileInto(const char* fileName, OutputFolder& output, QueltStr* error);

    std::map<QueltStr, FileEntry> m_Files;
    std::map<QueltStr, std::vector<uint8_t>> m_ResourceFiles;
    std::unordered_map<int, Placement> m_Placements;
    std::vector<int> m_Created;
    bool m_MeantToBeSeen = false;
    QueltStr m_ProductName = kProductName;
};

// A described game whose built files get one reference changed to name an
// object of another class, each played by the player: the reference reads as
// null with one error naming the file, the object and the field, and the game
// plays its frames.
#include "Runtime/Storage/FileSystem/TestFolderForTests.h"
#include "Tools/GameBuilder/CommandRunForTests.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <signal.h>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Builds a small game once, then for each row of a table changes one stored reference in a copy of
// its level0 and runs the player on that copy. The builder's dump tells where objects lie and
// which index each external file has, StoredReference makes the bytes to look for and to write,
// and PlayCopy returns the exit code and the log. This description has to contain every class that
// a row names, in the file the row gives. The built folder itself stays unchanged, so the rows do
// not depend on each other.
const char* kDescription = R"({
  "scenes": [{"name": "Main", "objects": [
    {"name": "Floor", "components": [
      {"class": "MeshFilter", "fields": {"m_Mesh": {"asset": "Block"}}},
      {"class": "MeshRenderer", "fields": {"m_Materials": [{"asset": "Paint"}]}},
      {"class": "MeshCollider", "fields": {"m_Mesh": {"asset": "Block"}}}]},
    {"name": "Hero", "components": [{"class": "Animator", "fields": {"m_Controller": {"asset": "Moves"}}}]},
    {"name": "Card", "components": [
      {"class": "SpriteRenderer", "fields": {"m_Sprite": {"asset": "Card"}, "m_Materials": [{"asset": "Paint"}]}}]},
    {"name": "Speaker", "components": [
      {"class": "AudioSource", "fields": {"m_audioClip": {"asset": "Tone"}, "m_PlayOnAwake": true}}]},
    {"name": "Idle", "components": [{"class": "Idler"}]},
    {"name": "Game", "components": [{"class": "FramePlayed"}]}]}],
  "scripts": ["Idler.cs", "FramePlayed.cs"],
  "assets": [
    {"name": "Paint", "class": "Material", "fields": {"m_Shader": {"asset": "Hidden/InternalErrorShader"}}},
    {"name": "Block", "class": "Mesh", "vertices": [[0, 0, 0], [1, 0, 0], [0, 1, 0], [0, 0, 1]],
     "triangles": [0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3]},
    {"name": "Sheet", "class": "Texture2D", "image": "Sheet.png"},
    {"name": "Card", "class": "Sprite", "texture": "Sheet", "rect": [0, 0, 32, 32], "meshType": "fullRect"},
    {"name": "Idle", "class": "AnimationClip", "curves": []},
    {"name": "Moves", "class": "AnimatorController",
     "layers": [{"name": "Base Layer", "states": [{"name": "Idle", "clip": "Idle"}]}]},
    {"name": "Tone", "class": "AudioClip", "file": "tone.wav", "loadType": "DecompressOnLoad"}]
})";

// Quitting in the second frame gives a played game a definite end: the line for frame 2 is logged
// once and the process exits by itself. A game that never gets there runs into PlayCopy's
// deadline.
const char* kScript = R"(using QueltEngine;

public class FramePlayed : MonoBehaviour
{
    int frames;

    void Update()
    {
        frames++;
        Debug.Log("FramePlayed frame " + frames);
        if (frames == 2)
            Application.Quit();
    }
}
)";

// A script whose component is first in the scene: the one whose script
// reference the table changes, so that the quitting script still runs.
const char* kIdler = R"(using QueltEngine;

public class Idler : MonoBehaviour
{
}
)";

// A second of 16-bit mono silence at 8 kHz.
void WriteSilentWav(const std::string& path)
{
    const uint32_t samples = 8000;
    std::string bytes = "RIFF";
    // Appends the number's bytes as they lie in memory. WAV fields are little-endian, so this
    // holds on little-endian machines.
    auto u32 = [&](uint32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { bytes.append(reinterpret_cast<const char*>(&v), 2); };
    // The size of all that follows this field: 4 bytes of "WAVE", 24 of format chunk, 8 of data
    // chunk header and 16000 of samples make 16036.
    u32(36 + samples * 2);
    bytes += "WAVEfmt ";
    // The length of the format fields that follow: 2 + 2 + 4 + 4 + 2 + 2 bytes.
    u32(16);
    // Format 1 is uncompressed PCM; the next 1 is the number of channels.
    u16(1);
    u16(1);
    u32(8000);
    // Bytes per second: 8000 samples of 2 bytes each. The next field is the size of one sample
    // frame, also 2 bytes.
    u32(16000);
    u16(2);
    u16(16);
    bytes += "data";
    u32(samples * 2);
    bytes.append(samples * 2, '\0');
    TestFolder::WriteText(path, bytes);
}

struct StoredObject
{
    int64_t pathID;
    int classID;
    std::string className;
    // Counted from the start of the whole file; the test uses it directly as a position in the
    // bytes of level0.
    uint64_t start;
    uint64_t size;
};

// The object table and the externals of a serialized file, as the builder's
// dump prints them.
struct StoredFile
{
    std::vector<StoredObject> objects;
    // The index is what a stored reference carries as its file ID; 0 is not listed here, since it
    // means the file that holds the reference.
    std::map<std::string, int> externals; // file name -> file index
};

StoredFile ReadStoredFile(const TestFolder& folder, const std::string& path)
{
    StoredFile file;
    const CommandRun dump = RunBuilderProgram(folder, {"dump", path});
    // Not fatal: after a failed dump the tables stay empty, and the test stops later, when it
    // finds no object of a class it needs.
    EXPECT_EQ(dump.code, 0) << dump.err;
    const std::regex object(R"re(Object (-?\d+): class ID (\d+) \((\w+)\), byte start (\d+), byte size (\d+))re");
    // The raw string needs its own delimiter, because the pattern contains a closing bracket
    // followed by a quote, which would end a plain one.
    const std::regex external(R"re(\[(\d+)\] path "([^"]*)")re");
    // The iterators refer to the text and the pattern without copying them, so both are named
    // locals that outlive the loops.
    for (std::sregex_iterator it(dump.out.begin(), dump.out.end(), object), end; it != end; ++it)
        file.objects.push_back(
            {std::stoll((*it)[1]), std::stoi((*it)[2]), (*it)[3], std::stoull((*it)[4]), std::stoull((*it)[5])});
    // A line with [2] path "resources.assets" becomes the entry resources.assets -> 2.
    for (std::sregex_iterator it(dump.out.begin(), dump.out.end(), external), end; it != end; ++it)
        file.externals[(*it)[2]] = std::stoi((*it)[1]);
    return file;
}

// Twelve bytes without padding: the file ID in the first 4 and the path ID in the next 8, in the
// machine's byte order. On a little-endian machine file 0 and path ID 5 give four zeros, 05 and
// seven zeros. The search and the replacement both use this form.
std::string StoredReference(int32_t fileID, int64_t pathID)
{
    std::string bytes(12, '\0');
    std::memcpy(&bytes[0], &fileID, 4);
    std::memcpy(&bytes[4], &pathID, 8);
    return bytes;
}

// The player beside a copy of the game's data folder, run in batch mode with
// its known folders inside the run's folder; at most a minute.
CommandRun PlayCopy(const std::string& run, std::string& log)
{
    CommandRun result;
    // Three steps up from the builder program: from out/a/b/program to out, and from there to
    // out/Player/QueltPlayer.
    const std::string player =
        std::filesystem::path(QUELT_GAMEBUILDER_PROGRAM).parent_path().parent_path().parent_path() / "Player" /
        "QueltPlayer";
    // The caller must already have put the data folder into run as QueltPlayer_Data; the player is
    // copied so that the two lie side by side.
    std::filesystem::copy_file(player, run + "/QueltPlayer");
    std::filesystem::permissions(run + "/QueltPlayer", std::filesystem::perms::owner_all);
    for (const char* known : {"config", "data", "cache", "tmp"})
        std::filesystem::create_directories(run + "/home/" + known);
    std::vector<std::string> environment = {"XDG_CONFIG_HOME=" + run + "/home/config",
                                            "XDG_DATA_HOME=" + run + "/home/data",
                                            "XDG_CACHE_HOME=" + run + "/home/cache", "TMPDIR=" + run + "/home/tmp"};
    // Inherited variables that would compete with the ones set above are left out, so no name
    // appears twice and the player does not use the user's own folders.
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (std::strncmp(*entry, "XDG_", 4) != 0 && std::strncmp(*entry, "TMPDIR=", 7) != 0)
            environment.push_back(*entry);
    // The pointers lead into the strings of environment, so they are taken only once that vector
    // has stopped growing; another push_back could move the strings.
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = run + "/QueltPlayer";
    std::string batch = "-batchmode";
    std::string logFlag = "-logfile";
    std::string logPath = run + "/player.log";
    char* argv[] = {program.data(), batch.data(), logFlag.data(), logPath.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = run + "/player.out";
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    pid_t pid = 0;
    // Failure comes back as the return value and not through errno. The program is given by its
    // path, so PATH is not searched.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return result;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // With WNOHANG the call returns 0 as long as the player runs, and its process ID once it has
    // ended and been reaped.
    while (waitpid(pid, &status, WNOHANG) == 0)
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            kill(pid, SIGKILL);
            // Waits without WNOHANG, so the killed process is reaped and status is filled in
            // before it is read below.
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // A player ended by a signal gets 128 plus the signal's number, 137 after the SIGKILL above,
    // and so can never pass for a clean exit with 0.
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    log = TestFolder::ReadText(logPath);
    return result;
}

// Counts occurrences that do not overlap, wherever they stand in a line: "aa" is found twice in
// "aaaa". The part must not be empty, or the search would not move forward.
size_t CountLines(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// Goes by a capital first letter, as class names have: "an AnimationClip" but "a Mesh".
std::string Article(const char* className)
{
    return std::strchr("AEIOU", className[0]) != nullptr ? "an " : "a ";
}

// targetClass and fieldClass can differ: the Animator's field is declared as
// RuntimeAnimatorController, while the object built for it is an AnimatorController. The first is
// needed to find the reference, the second to check the error's text.
struct WrongClassRow
{
    const char* holder;      // the class of the object in level0 that holds the reference
    const char* field;       // its field, as the error names it
    const char* holderName;  // the object's name in the error
    const char* targetClass; // the class the field names when built
    const char* fieldClass;  // the field's own class, as the error names it
    const char* targetFile;  // where its objects are
    const char* wrongClass;  // what the changed reference names instead, in the same file
};

class WrongClassReferencePlayTest : public ::testing::Test
{
protected:
    TestFolder m_Folder;
};
} // namespace

TEST_F(WrongClassReferencePlayTest, EachTypedReferenceNamingAnotherClassReadsAsNullWithOneErrorAndTheGamePlays)
{
    const std::string source = m_Folder / "Source";
    std::filesystem::create_directories(source);
    TestFolder::WriteText(source + "/Game.json", kDescription);
    TestFolder::WriteText(source + "/FramePlayed.cs", kScript);
    TestFolder::WriteText(source + "/Idler.cs", kIdler);
    WriteSilentWav(source + "/tone.wav");
    std::filesystem::copy_file(std::string(QUELT_SOURCE_DIR) + "/Tools/GameBuilder/TestGames/Sprites/Sheet.png",
                               source + "/Sheet.png");
    const std::string built = m_Folder / "Built";
    const CommandRun build = RunBuilderProgram(m_Folder, {"build", source + "/Game.json", built});
    ASSERT_EQ(build.code, 0) << build.out << build.err;

    const StoredFile level = ReadStoredFile(m_Folder, built + "/level0");
    // Keeps the dumps by file name, so the builder dumps each file once however many rows use it.
    std::map<std::string, StoredFile> files = {{"level0", level}};

    // When m_GameObject itself is changed, the component has lost the object that gives it its
    // name. Those two rows therefore expect the class name in its place.
    const WrongClassRow rows[] = {
        {"MeshCollider", "m_GameObject", "MeshCollider", "GameObject", "GameObject", "level0", "Transform"},
        {"MeshCollider", "m_Mesh", "Floor", "Mesh", "Mesh", "resources.assets", "Material"},
        {"MeshFilter", "m_Mesh", "Floor", "Mesh", "Mesh", "resources.assets", "Texture2D"},
        {"MeshRenderer", "m_Materials[0]", "Floor", "Material", "Material", "resources.assets", "Mesh"},
        {"SpriteRenderer", "m_Sprite", "Card", "Sprite", "Sprite", "resources.assets", "Texture2D"},
        {"SpriteRenderer", "m_Materials[0]", "Card", "Material", "Material", "resources.assets", "Sprite"},
        {"Animator", "m_Controller", "Hero", "AnimatorController", "RuntimeAnimatorController", "resources.assets",
         "AnimationClip"},
        {"AudioSource", "m_audioClip", "Speaker", "AudioClip", "AudioClip", "resources.assets", "AnimatorController"},
        {"Transform", "m_GameObject", "Transform", "GameObject", "GameObject", "level0", "MeshFilter"},
        {"MonoBehaviour", "m_Script", "Idle", "MonoScript", "MonoScript", "globalgamemanagers.assets", "PreloadData"},
    };
    for (const WrongClassRow& row : rows)
    {
        SCOPED_TRACE(std::string(row.holder) + "." + row.field + " naming a " + row.wrongClass);
        if (files.count(row.targetFile) == 0)
            files[row.targetFile] = ReadStoredFile(m_Folder, built + "/" + row.targetFile);
        const StoredFile& targets = files[row.targetFile];
        // A reference within level0 has file ID 0. For other files the index comes from the
        // externals of level0, and at() throws if level0 does not list the file.
        const int32_t fileID = std::string(row.targetFile) == "level0" ? 0 : level.externals.at(row.targetFile);
        const StoredObject* wrong = nullptr;
        for (const StoredObject& object : targets.objects)
            if (object.className == row.wrongClass && wrong == nullptr)
                wrong = &object;
        ASSERT_NE(wrong, nullptr) << "no " << row.wrongClass << " in " << row.targetFile;

        // One changed word: the first holder whose bytes name an object of
        // the target class names the wrong one instead.
        std::string bytes = TestFolder::ReadText(built + "/level0");
        bool changed = false;
        for (const StoredObject& holder : level.objects)
        {
            // Once a reference has been changed the remaining holders are skipped, so that the run
            // can expect exactly one error.
            if (holder.className != row.holder || changed)
                continue;
            for (const StoredObject& target : targets.objects)
            {
                if (target.className != row.targetClass)
                    continue;
                const size_t at = bytes.find(StoredReference(fileID, target.pathID), holder.start);
                // The search starts at the holder but may run on into later objects, so the whole
                // match must end inside the holder. With start 1000 and size 60 a match at 1048
                // still counts, one at 1049 does not.
                if (at == std::string::npos || at + 12 > holder.start + holder.size)
                    continue;
                // Twelve bytes replace twelve, so nothing in the file moves and the starts and
                // sizes in its object table stay right.
                bytes.replace(at, 12, StoredReference(fileID, wrong->pathID));
                changed = true;
                break;
            }
        }
        ASSERT_TRUE(changed) << "no " << row.holder << " names a " << row.targetClass;

        // Holder and wrong class together must differ from row to row, since copying the game into
        // a folder that already holds it would throw.
        const std::string run = m_Folder / (std::string(row.holder) + "-" + row.wrongClass);
        std::filesystem::create_directories(run);
        std::filesystem::copy(built, run + "/QueltPlayer_Data", std::filesystem::copy_options::recursive);
        TestFolder::WriteText(run + "/QueltPlayer_Data/level0", bytes);
        std::string log;
        const CommandRun played = PlayCopy(run, log);

        EXPECT_EQ(played.code, 0) << log;
        EXPECT_EQ(CountLines(log, "FramePlayed frame 2"), 1u) << log;
        const std::string error = std::string("The ") + row.holder + " '" + row.holderName + "' (path ID ";
        // The text is checked in two parts because the path ID between them is left open. For the
        // MeshFilter row this part ends in "to a Texture2D where a Mesh belongs: the reference
        // reads as null."
        const std::string place = std::string(") in 'level0' refers from ") + row.field + " to " +
                                  Article(row.wrongClass) + row.wrongClass + " where " + Article(row.fieldClass) +
                                  row.fieldClass + " belongs: the reference reads as null.";
        // Counts errors of this kind for whatever object, so a second reference reading as null
        // fails the row; the two checks below show that the one error is the expected one.
        EXPECT_EQ(CountLines(log, " belongs: the reference reads as null."), 1u) << log;
        EXPECT_EQ(CountLines(log, error), 1u) << log;
        EXPECT_EQ(CountLines(log, place), 1u) << log;
    }
}

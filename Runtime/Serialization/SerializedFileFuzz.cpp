// Feeds arbitrary bytes to the serialized file reader as a file on disk:
// opens it, and when it opens, produces every object of a registered class
// and reads it through the reader the file's type records choose.
#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Utilities/StaticInitCleanup.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Storage/Async/AsyncReadManager.h"
#include "Runtime/Storage/FileSystem/FileSystem.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
char gFolder[] = "/tmp/quelt-sffuzz-XXXXXX";
const char kInputName[] = "/input.assets";

// Runs after the static strings are gone, so it uses the plain buffer.
void RemoveInputFolder()
{
    char path[sizeof(gFolder) + sizeof(kInputName)];
    snprintf(path, sizeof(path), "%s%s", gFolder, kInputName);
    unlink(path);
    rmdir(gFolder);
}

// As the player's start-up: main thread memory, the start-up registry, the
// classes, the file system and the read thread. Once per process.
const std::string& SetUpProcess()
{
    static const std::string path = []
    {
        InitializeMainThreadMemory();
        ExecuteStaticInitCallbacks();
        RegisterAllClassCallbacks();
        Object::InitializeAllClasses();
        if (!IsFileSystemCreated())
            CreateFileSystem();
        CreateAsyncReadManager();
        if (mkdtemp(gFolder) == nullptr)
            abort();
        atexit(RemoveInputFolder);
        return std::string(gFolder) + kInputName;
    }();
    return path;
}

// Keeps one input from producing thousands of objects.
constexpr size_t kMaxObjectsRead = 64;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = SetUpProcess();
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr)
        abort();
    if (size > 0 && fwrite(data, 1, size, f) != size)
        abort();
    fclose(f);

    SerializedFile* file = CreateSerializedFile();
    if (file->InitializeRead(path.c_str(), nullptr, 7168, 2, 0, 0, -1) == kSerializedFileReadOK)
    {
        (void)file->GetHighestID();
        size_t read = 0;
        for (size_t i = 0; i < file->GetObjects().size() && read < kMaxObjectsRead; ++i)
        {
            const int64_t id = file->GetObjects()[i].localIdentifierInFile;
            int classID = 0;
            LocalSerializedObjectIdentifier script;
            MemLabelIdentifier label = kMemBaseObject;
            if (!file->HasObject(id) || !file->GetProduceData(id, classID, script, label))
                continue;
            const Object::RTTI* rtti = Object::ClassIDToRTTI(classID);
            if (rtti == nullptr || rtti->factory == nullptr || rtti->isAbstract)
                continue;
            Object* object = Object::Produce(classID, 0, label, kCreateObjectDefault);
            if (object == nullptr)
                continue;
            TypeTree* oldType = nullptr;
            bool changed = false;
            file->ReadObject(id, kCreateObjectDefault, true, &oldType, &changed, *object);
            DestroySingleObject(object);
            ++read;
        }
    }
    file->Release();
    return 0;
}

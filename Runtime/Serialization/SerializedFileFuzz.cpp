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
#include "Tests/Support/FuzzInputFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace
{
bool gLastInputOpened = false;

// As the player's start-up: main thread memory, the start-up registry, the
// classes, the file system and the read thread. Once per process.
const char* SetUpProcess()
{
    static const char* path = []
    {
        InitializeMainThreadMemory();
        ExecuteStaticInitCallbacks();
        RegisterAllClassCallbacks();
        Object::InitializeAllClasses();
        if (!IsFileSystemCreated())
            CreateFileSystem();
        CreateAsyncReadManager();
        return fuzzing::MakeInputFile("quelt-sffuzz", "input.assets");
    }();
    return path;
}

// Keeps one input from producing thousands of objects.
constexpr size_t kMaxObjectsRead = 64;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetUpProcess();
    return 0;
}

// For the regression runner: whether the last input opened as a serialized file.
extern "C" int QueltFuzzLastInputOpened()
{
    return gLastInputOpened ? 1 : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* path = SetUpProcess();
    fuzzing::WriteInputFile(path, data, size);

    SerializedFile* file = CreateSerializedFile();
    gLastInputOpened = file->InitializeRead(path, nullptr, 7168, 2, 0, 0, -1) == kSerializedFileReadOK;
    if (gLastInputOpened)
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
    unlink(path);
    return 0;
}

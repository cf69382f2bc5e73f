#pragma once
// What the object model asks of the persistent manager, the loader of
// objects from serialized files. The serialization layer installs the real
// one; until then a null manager answers that nothing is stored. Every
// operation may be called from any thread unless it says otherwise; the
// implementation takes its own lock before the object lock, never after.

#include "Runtime/Core/Utilities/QueltStr.h"

#include <cstdint>

class Object;

// {local serialized file index, local identifier in that file}; {0, 0} is none.
struct LocalSerializedObjectIdentifier
{
    int32_t localSerializedFileIndex = 0;
    int64_t localIdentifierInFile = 0;
};

class IPersistentManager
{
public:
    virtual ~IPersistentManager() {}

    // The object of a positive ID, read from its file when not loaded.
    virtual Object* ReadObject(int instanceID) = 0;
    virtual Object* FindOrLoadObjectThreadSafe(int instanceID) = 0;
    // From the table of objects being loaded, once their load produced them.
    virtual Object* FindPartiallyLoadedObject(int instanceID) = 0;
    // The ID names a stored object of a registered, non-abstract class.
    virtual bool IsStoredObjectAvailable(int instanceID) = 0;
    // The class the file of a positive ID stores for it; -1 when no file does.
    virtual int GetStoredClassID(int) { return -1; }
    virtual void DetachObjectFromFile(int instanceID, bool removeFromFile) = 0;
    virtual void InstanceIDToLocalIdentifier(int instanceID, LocalSerializedObjectIdentifier& out) = 0;
    virtual void LocalIdentifierToInstanceID(const LocalSerializedObjectIdentifier& identifier, int& outInstanceID) = 0;
    virtual int LookupInstanceID(const QueltStr& path, int64_t localIdentifier) = 0;
    virtual void LoadObjects(const int* instanceIDs, int count) = 0;
    // 0 on success.
    virtual int LoadFileCompletely(const QueltStr& path) = 0;
    // Raises the file-object IDs to 10000 and calls Object::DoneLoadingManagers.
    virtual void DoneLoadingManagers() = 0;
    // While on, every object a read awakens gets its CheckConsistency first
    // (the global managers are read so). Main thread; returns the previous
    // setting.
    virtual bool SetCheckConsistencyBeforeAwake(bool check) = 0;
};

// Knows no files: every read yields null, nothing is available.
class NullPersistentManager : public IPersistentManager
{
public:
    Object* ReadObject(int) override { return nullptr; }
    Object* FindOrLoadObjectThreadSafe(int instanceID) override;
    Object* FindPartiallyLoadedObject(int) override { return nullptr; }
    bool IsStoredObjectAvailable(int) override { return false; }
    void DetachObjectFromFile(int instanceID, bool removeFromFile) override;
    void InstanceIDToLocalIdentifier(int, LocalSerializedObjectIdentifier& out) override { out = {}; }
    void LocalIdentifierToInstanceID(const LocalSerializedObjectIdentifier&, int& outInstanceID) override
    {
        outInstanceID = 0;
    }
    int LookupInstanceID(const QueltStr&, int64_t) override { return 0; }
    void LoadObjects(const int*, int) override {}
    int LoadFileCompletely(const QueltStr&) override { return 1; }
    void DoneLoadingManagers() override;
    bool SetCheckConsistencyBeforeAwake(bool check) override;

private:
    bool m_CheckConsistencyBeforeAwake = false;
};

// Never null: the installed manager or the null one.
IPersistentManager& GetPersistentManager();
// Null puts the null manager back. Main thread, while no load runs.
void SetPersistentManager(IPersistentManager* manager);

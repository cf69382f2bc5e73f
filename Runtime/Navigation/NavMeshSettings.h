#pragma once
// NavMeshSettings (class 196): the per-scene manager that names the scene's
// baked navigation data. Its class set-up creates the navigation manager and
// the scene callbacks that load a scene's data before the scene's objects
// awake, release it when the scene unloads and keep loaded data alive
// through unused-asset collection. NavMeshAreas (class 126): the project's
// 32 navigation areas with their names and costs. Main thread.

#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtrSerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"

#include <vector>

class AwakeFromLoadQueue;

class NavMeshSettings : public LevelGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(NavMeshSettings, LevelGameManager, ClassID(NavMeshSettings), "NavMeshSettings")
public:
    NavMeshSettings(MemLabelIdentifier label, ObjectCreationMode mode);
    ~NavMeshSettings() override;

    static void InitializeClass();
    static void CleanupClass();

    bool ShouldWriteForBuild() const override;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.SetVersion(2);
        TRANSFER(m_NavMeshData);
    }

    NavMeshData* GetNavMeshData() const { return m_NavMeshData; }
    void SetNavMeshData(NavMeshData* data) { m_NavMeshData = data; }

private:
    PPtr<NavMeshData> m_NavMeshData;
};

// The scene callbacks, exposed for the tests.
void NavMeshSettingsSceneLoaded(const int sceneHandle, AwakeFromLoadQueue& objects, int loadingMode);
void NavMeshSettingsSceneUnloaded(const int sceneHandle);

struct NavMeshAreaData
{
    QueltStr name;
    float cost = 1.0f;
    static const char* GetTypeString() { return "NavMeshAreaData"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(name);
        TRANSFER(cost);
    }
};

class NavMeshAreas : public GlobalGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(NavMeshAreas, GlobalGameManager, ClassID(NavMeshAreas), "NavMeshAreas")
public:
    static constexpr int kAreaCount = 32;

    NavMeshAreas(MemLabelIdentifier label, ObjectCreationMode mode);
    ~NavMeshAreas() override;
    void Reset() override;
    bool ShouldWriteForBuild() const override { return true; }

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    float GetAreaCost(int index) const;
    void SetAreaCost(int index, float cost);
    int GetAreaFromName(const QueltStr& name) const;
    const QueltStr& GetAreaName(int index) const { return m_Areas[index].name; }
    void SetAreaName(int index, const char* name) { m_Areas[index].name = name; }
    const float* GetCosts(float* out) const;

private:
    NavMeshAreaData m_Areas[kAreaCount];
};

// The loaded table, or null.
NavMeshAreas* GetNavMeshAreasPtr();

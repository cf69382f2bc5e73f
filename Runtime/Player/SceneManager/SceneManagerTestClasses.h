#pragma once
// For tests of scenes: a stand-in for the per-scene "RenderSettings" manager
// (its own class ID 104; the real class is not part of this player yet) so
// that level-manager adoption has a registered class to work with. Include
// it from exactly one source file of a test executable: the class is
// registered from here.

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"

class SceneTestRenderSettings : public LevelGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(SceneTestRenderSettings, LevelGameManager, ClassIDType(104), "RenderSettings")
    SceneTestRenderSettings(MemLabelIdentifier label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}
    QUELT_DECLARE_OBJECT_SERIALIZE()

    template <class TransferFunction> void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }
};

QUELT_REGISTER_CORE_CLASS(SceneTestRenderSettings, nullptr, nullptr, nullptr);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(SceneTestRenderSettings)

#pragma once
// The bases of the engine's settings and service objects: GameManager, and
// below it the once-per-project GlobalGameManager and the once-per-scene
// LevelGameManager. A manager is reached through its slot of the manager
// context and leaves every slot that holds it when it is cleaned up. Main
// thread, as Object.

#include "Runtime/Objects/Object.h"

class GameManager : public Object
{
    QUELT_DECLARE_ABSTRACT_OBJECT_CLASS(GameManager, Object, ClassID(GameManager), "GameManager")

    GameManager(MemLabelIdentifier label, ObjectCreationMode mode) : Object(label, mode) {}
    ~GameManager() override = default;

    // Clears every context slot that points at this manager; derived managers
    // call it from their own clean-up.
    void MainThreadCleanup() override;

    virtual bool ShouldWriteForBuild() const { return true; }
    virtual void NetworkOnApplicationQuit() {}
    virtual void NetworkUpdate() {}
};

// Transfers no fields of its own for any transfer kind.
class LevelGameManager : public GameManager
{
    QUELT_DECLARE_ABSTRACT_OBJECT_CLASS(LevelGameManager, GameManager, ClassID(LevelGameManager), "LevelGameManager")

    LevelGameManager(MemLabelIdentifier label, ObjectCreationMode mode) : GameManager(label, mode) {}
    ~LevelGameManager() override = default;

    // The class name of the object's class ("RenderSettings", ...).
    const char* GetName() const override { return GetClassName(); }

    template <class TransferFunction> void Transfer(TransferFunction&) {}
};

// Transfers no fields of its own for any transfer kind.
class GlobalGameManager : public GameManager
{
    QUELT_DECLARE_ABSTRACT_OBJECT_CLASS(GlobalGameManager, GameManager, ClassID(GlobalGameManager), "GlobalGameManager")

    GlobalGameManager(MemLabelIdentifier label, ObjectCreationMode mode) : GameManager(label, mode) {}
    ~GlobalGameManager() override = default;

    // The class name of the object's class ("TimeManager", ...).
    const char* GetName() const override { return GetClassName(); }

    template <class TransferFunction> void Transfer(TransferFunction&) {}
};

#pragma once
// GraphicsSettings: the project's graphics settings manager (manager-context
// slot 6). Only its place among the global managers exists so far: it
// stores no fields, so a game's file loads it whatever it holds (the safe
// reader skips fields it does not know). Main thread.

#include "Runtime/Objects/GameManager.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"

class GraphicsSettings : public GlobalGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(GraphicsSettings, GlobalGameManager, ClassID(GraphicsSettings), "GraphicsSettings")

    GraphicsSettings(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

    // The shaders the settings reference; none yet.
    void LoadShaders() {}

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }
};

// Null before the global managers are loaded.
GraphicsSettings* GetGraphicsSettingsPtr();

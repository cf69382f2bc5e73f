#include "Tools/GameBuilder/GameBuilderStartUp.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Rendering/IUmbra.h"
#include "Runtime/Rendering/OcclusionCullingModule.h"

void StartEngineForGameBuilder()
{
    static const bool started = []
    {
        RegisterAllClassCallbacks();
        Object::InitializeAllClasses();
        Quelt::GameObject::InitializeMessageIdentifiers();
        InitializeManagerContext();
        Object::CallInitializeClass();
        Object::CallPostInitializeClass();
        Quelt::GameObject::InitializeMessageHandlers();
        // Baked occlusion data is kept as the runtime's tome, so the builder
        // needs the occlusion runtime the player sets up with its modules.
        if (GetIUmbra() == nullptr)
            SetIUmbra(CreateOcclusionModule());
        return true;
    }();
    (void)started;
}

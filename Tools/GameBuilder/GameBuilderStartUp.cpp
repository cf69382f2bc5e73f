#include "Tools/GameBuilder/GameBuilderStartUp.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Object.h"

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
        return true;
    }();
    (void)started;
}

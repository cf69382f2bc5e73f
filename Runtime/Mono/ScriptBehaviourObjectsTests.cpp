// The object-model half of the script behaviour fixture, kept apart: the
// component rules' header names its own script class type.
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/GameObject.h"

Quelt::GameObject& CreateGameObjectForScriptTests(const char* name)
{
    return CreateGameObject(name);
}

Quelt::Component* AddComponentForScriptTests(Quelt::GameObject& gameObject, int classID)
{
    return AddComponentWithRequirements(gameObject, classID, nullptr, nullptr);
}

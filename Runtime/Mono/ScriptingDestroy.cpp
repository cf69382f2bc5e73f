/*
 * Carries out the destroy requests that scripts make and hands the deletion itself to the object
 * model. The delayed form starts from an instance ID, so a request for an object that no longer
 * exists ends quietly; the other two take a pointer. Without a positive delay, behaviours are
 * switched off before the destruction is queued, because the object lives on until the queue runs.
 */
#include "Runtime/Mono/ScriptingDestroy.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
// The count is read again on each pass, so the index stays in range if the component list changes
// while a behaviour is being disabled.
void DisableBehavioursOf(Quelt::GameObject& gameObject)
{
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Quelt::Component* component = gameObject.GetComponentPtrAtIndex(i);
        if (component && component->IsDerivedFrom(ClassID(Behaviour)))
            static_cast<Behaviour*>(component)->SetEnabled(false);
    }
}
} // namespace

void DestroyObjectFromScripting(int instanceID, float delay)
{
    if (!Quelt::GameObject::IsWorldPlaying())
    {
        ErrorString("Destroy may not be called from edit mode! Use DestroyImmediate instead.\nAlso think twice if you "
                    "really want to destroy something in edit mode. Since this will destroy objects permanently.");
        return;
    }
    Object* object = PPtrBase::Dereference(instanceID);
    if (!object)
        return;
    // NaN compares false here and so is treated like a positive delay.
    if (delay <= 0.0f)
    {
        if (object->IsDerivedFrom(ClassID(Behaviour)))
            static_cast<Behaviour*>(object)->SetEnabled(false);
        else if (object->IsDerivedFrom(ClassID(GameObject)))
        {
            Quelt::GameObject& gameObject = static_cast<Quelt::GameObject&>(*object);
            DisableBehavioursOf(gameObject);
            // The walk does not recurse: with Root > Child > Grandchild, the grandchild's
            // behaviours stay enabled until the deletion reaches them.
            if (Transform* transform = gameObject.QueryComponentTransform())
                for (int i = 0; i < transform->GetChildrenCount(); ++i)
                    if (Quelt::GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                        DisableBehavioursOf(*child);
        }
    }
    DestroyObjectDelayed(object, delay);
}

void DestroyObjectImmediateFromScripting(Object* object, bool)
{
    DestroyObjectHighLevel(object, false);
}

void UnloadAssetFromScripting(Object* object)
{
    if (!object)
        return;
    // Persistence alone is not enough: a game object or component stored in an asset file is
    // persistent too and is still refused.
    const bool asset = object->IsPersistent() && !object->IsDerivedFrom(ClassID(GameObject)) &&
                       !object->IsDerivedFrom(ClassID(Component)) && !object->IsDerivedFrom(ClassID(AssetBundle));
    if (!asset)
    {
        ErrorString("UnloadAsset may only be used on individual assets and can not be used on GameObject's / "
                    "Components or AssetBundles");
        return;
    }
    DestroySingleObject(object);
}

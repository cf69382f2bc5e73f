#pragma once
// GUILayer (class 92): on a camera's game object, draws the registered GUI
// elements for that camera, lower local z first, and answers which element
// lies under a screen point. Main thread only.

#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"

class Camera;
class GUIElement;

class GUILayer : public Behaviour
{
    QUELT_DECLARE_OBJECT_CLASS(GUILayer, Behaviour, ClassID(GUILayer), "GUILayer")
public:
    GUILayer(MemLabelIdentifier label, ObjectCreationMode mode);

    void AddToManager() override {}
    void RemoveFromManager() override {}

    // The element under the screen position (pixels, y up), or null.
    GUIElement* HitTest(const Vector3f& screenPosition);
    void RenderGUILayer();

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }
};

// The camera's hook: draws an enabled GUI layer of the camera's game object.
void RenderCameraGUILayer(Camera& camera);

/*
 * Draws the registered GUI elements for one camera and finds the topmost one under a point. Both
 * paths walk the IDs in the process-wide registry, resolve them to live elements and filter by the
 * camera's culling mask, with local z as depth. Only RenderGUILayer applies the pending adds and
 * removes; HitTest sees the set as it was last applied. RenderCameraGUILayer is the way in from a
 * camera.
 */
#include "Runtime/Lighting/GUIElements/GUILayer.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/GUIElements/GUIElement.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/RenderScreen.h"

#include <algorithm>
#include <limits>
#include <vector>

QUELT_REGISTER_CORE_CLASS(GUILayer, nullptr, nullptr, nullptr);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(GUILayer)

namespace
{
// The registry holds IDs, not pointers, so an ID whose object is gone, or is of another class,
// gives null and callers skip it.
GUIElement* ResolveElement(int id)
{
    Object* object = Object::IDToPointer(id);
    return object != nullptr && object->IsDerivedFrom(int(ClassID(GUIElement))) ? static_cast<GUIElement*>(object)
                                                                                : nullptr;
}

// Depth is the transform's own local z, so a parent's position has no effect on it. An element
// without a transform counts as 0.
float LocalZ(const GUIElement& element)
{
    const Transform* t = element.GetGameObjectPtr() != nullptr ? element.QueryComponent<Transform>() : nullptr;
    return t != nullptr ? t->GetLocalPosition().z : 0.0f;
}

uint32_t LayerBit(const GUIElement& element)
{
    // An element without a game object counts as being on layer 0.
    return element.GetGameObjectPtr() != nullptr ? element.GetGameObject().GetLayerMask() : 1u;
}
} // namespace

GUILayer::GUILayer(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}

GUIElement* GUILayer::HitTest(const Vector3f& screenPosition)
{
    Camera* camera = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponentExactType<Camera>() : nullptr;
    if (camera == nullptr)
        return nullptr;
    const Vector3f v = camera->ScreenToViewportPoint(Vector3f(screenPosition.x, screenPosition.y, camera->GetNear()));
    // The test is written as a negated "inside", so NaN coordinates are rejected too. 0 is inside
    // and 1 is outside.
    if (!(v.x >= 0.0f && v.x < 1.0f && v.y >= 0.0f && v.y < 1.0f))
        return nullptr;
    const Rectf cameraRect = camera->GetCameraRect(true);
    const IRenderScreen& screen = GetRenderScreen();
    // The viewport fraction is scaled to the whole screen's size: 0.5 on a 640 pixel wide screen
    // gives 320.
    const Vector2f p(v.x * float(screen.GetWidth()), v.y * float(screen.GetHeight()));
    // Layer 2 is removed for hit tests only; RenderGUILayer still draws it if the camera's mask
    // includes it.
    const uint32_t mask = camera->GetCullingMask() & ~(1u << 2);
    GUIElement* best = nullptr;
    // Starting below every finite depth lets the first element hit win, however negative its z is.
    float bestZ = -std::numeric_limits<float>::infinity();
    for (int id : GetGUIElementRegistry().GetElements())
    {
        GUIElement* element = ResolveElement(id);
        if (element == nullptr || (LayerBit(*element) & mask) == 0)
            continue;
        // At equal depth the element drawn last (the higher ID) is on top.
        const float z = LocalZ(*element);
        if (element->HitTest(p, cameraRect) && z >= bestZ)
        {
            best = element;
            bestZ = z;
        }
    }
    return best;
}

void GUILayer::RenderGUILayer()
{
    GUIElementRegistry& registry = GetGUIElementRegistry();
    // This runs before the early returns, so the queue is emptied even when there is no camera to
    // draw for.
    registry.ApplyPending();
    if (registry.GetElements().empty())
        return;
    std::vector<GUIElement*> elements;
    for (int id : registry.GetElements())
        if (GUIElement* element = ResolveElement(id))
            elements.push_back(element);
    // The elements arrive in ascending ID order from the set, and a stable sort keeps that order
    // at equal z. HitTest relies on it when it lets the later element win a tie.
    std::stable_sort(elements.begin(), elements.end(),
                     [](const GUIElement* a, const GUIElement* b) { return LocalZ(*a) < LocalZ(*b); });
    Camera* camera = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponentExactType<Camera>() : nullptr;
    if (camera == nullptr)
        return;
    const uint32_t mask = camera->GetCullingMask();
    const Rectf cameraRect = camera->GetCameraRect(true);
    GfxDevice& device = GetGfxDevice();
    const bool sRGBWrite = device.GetSRGBWrite();
    // Elements draw with sRGB writing off; the previous state is put back after the loop for
    // whatever draws next.
    device.SetSRGBWrite(false);
    for (GUIElement* element : elements)
        if ((LayerBit(*element) & mask) != 0)
            element->RenderGUIElement(cameraRect);
    device.SetSRGBWrite(sRGBWrite);
}

void RenderCameraGUILayer(Camera& camera)
{
    if (camera.GetGameObjectPtr() == nullptr)
        return;
    GUILayer* layer = camera.GetGameObject().QueryComponent<GUILayer>();
    if (layer != nullptr && layer->GetEnabled())
        layer->RenderGUILayer();
}

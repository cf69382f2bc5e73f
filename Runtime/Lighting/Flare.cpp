/*
 * Lens flare components mirror their state into the flare manager, which knows each one by a
 * handle. A LensFlare gets its handle when it is added to the manager; from then on every setter,
 * transform change and suitable reload sends the complete state again through UpdateFlare. While
 * the handle is -1 those calls only change fields. The Flare asset supplies the elements, texture
 * and layout, and a FlareLayer registers the camera beside it. A separate function turns a layout
 * and image index into a texture rectangle.
 */
#include "Runtime/Lighting/Flare.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Lighting/FlareManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Textures/Texture.h"

QUELT_REGISTER_CORE_CLASS(Flare, nullptr, nullptr, nullptr);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(Flare)
QUELT_REGISTER_CORE_CLASS(LensFlare, &LensFlare::InitializeClass, nullptr, nullptr);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(LensFlare)
QUELT_REGISTER_CORE_CLASS(FlareLayer, nullptr, nullptr, nullptr);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(FlareLayer)

bool GetFlareImageUVRect(int layout, uint32_t imageIndex, const Vector2f& h, Vector2f& uvMin, Vector2f& uvMax)
{
    // The outputs are written only on success, so a caller must not use them after false.
    float u0, v0, u1, v1;
    bool insetMin = true;
    // Widened to a signed type so that an index above the int32 range stays positive and the
    // subtractions below are signed.
    const int64_t i = int64_t(imageIndex);
    switch (layout)
    {
    case kFlareLayoutLargeFourSmall:
        if (i == 0)
        {
            u0 = 0, u1 = 1, v0 = 0, v1 = 0.5f;
        }
        else
        {
            // Images 1 to 4 fill the half from v = 0.5 in two columns. Image 4 has column 1, row
            // 1: u 0.5 to 1, v 0.75 to 1.
            const int64_t col = (i - 1) & 1, row = (i - 1) >> 1;
            u0 = 0.5f * float(col), u1 = u0 + 0.5f;
            v0 = 0.5f + 0.25f * float(row), v1 = 0.75f + 0.25f * float(row);
        }
        break;
    case kFlareLayoutLargeTwoMediumEightSmall:
        if (i <= 2)
        {
            // For images 0 to 2 the minimum corner stays on the cell edge; h is taken off the
            // maximum corner only.
            insetMin = false;
            if (i == 0)
                u0 = 0, u1 = 1, v0 = 0, v1 = 0.5f;
            else
                u0 = 0, u1 = 0.5f, v0 = i == 1 ? 0.5f : 0.75f, v1 = v0 + 0.25f;
        }
        else
        {
            // Images 3 to 10 fill the quarter from (0.5, 0.5) in two columns of four. Image 10 has
            // column 1, row 3: u 0.75 to 1, v 0.875 to 1.
            const int64_t col = (i - 3) & 1, row = (i - 3) >> 1;
            u0 = 0.5f + 0.25f * float(col), u1 = u0 + 0.25f;
            v0 = 0.5f + 0.125f * float(row), v1 = v0 + 0.125f;
        }
        break;
    case kFlareLayoutSingle:
    case kFlareLayoutGrid2x2:
    case kFlareLayoutGrid3x3:
    case kFlareLayoutGrid4x4:
    {
        // Cells per side are derived from the enum value, so renumbering these layouts changes
        // their grids. With c = 3, image 5 is column 2, row 1: u 2/3 to 1, v 1/3 to 2/3. Indices
        // must stay below c * c to remain inside the texture.
        const int64_t c = layout - 1;
        const int64_t col = i % c, row = i / c;
        u0 = float(col) / float(c), u1 = float(col + 1) / float(c);
        v0 = float(row) / float(c), v1 = float(row + 1) / float(c);
        break;
    }
    default:
        // Stored data outside the table: no rectangle, and no division by
        // a cell count of zero or less.
        return false;
    }
    uvMin = insetMin ? Vector2f(u0 + h.x, v0 + h.y) : Vector2f(u0, v0);
    uvMax = Vector2f(u1 - h.x, v1 - h.y);
    return true;
}

// --- Flare ---

Flare::Flare(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}

void Flare::Reset()
{
    Super::Reset();
    FlareElement element;
    element.m_ImageIndex = 0;
    element.m_Position = 0;
    element.m_Size = 0.5f;
    element.m_Color = ColorRGBAf(1, 1, 1, 0);
    element.m_UseLightColor = true;
    element.m_Rotate = false;
    element.m_Zoom = true;
    element.m_Fade = true;
    // Cleared first, so resetting a flare that already has elements still leaves exactly one.
    m_Elements.clear();
    m_Elements.push_back(element);
    m_TextureLayout = 0;
    m_UseFog = true;
}

void Flare::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Only reports the value and leaves it as loaded. GetFlareImageUVRect refuses such a layout
    // again when asked for a rectangle.
    if (m_TextureLayout < 0 || m_TextureLayout >= kFlareLayoutCount)
        DebugStringToFile(Format("Flare texture layout %d is out of range (0 to %d); the flare is not drawn.",
                                 int(m_TextureLayout), kFlareLayoutCount - 1)
                              .c_str(),
                          0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
}

Texture* Flare::GetTexture() const
{
    // The stored ID may lead to nothing or to an object of another class, so the class is checked
    // before the cast; both cases give null.
    Object* object = PPtrBase::Dereference(m_FlareTexture.GetInstanceID());
    return object != nullptr && object->IsDerivedFrom(ClassID(Texture)) ? static_cast<Texture*>(object) : nullptr;
}

// --- LensFlare ---

LensFlare::LensFlare(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}

void LensFlare::InitializeClass()
{
    Quelt::GameObject::RegisterMessageHandler(ClassID(LensFlare), kTransformChanged,
                                              &LensFlare::TransformChangedHandler, kMessageParameterInt);
}

void LensFlare::TransformChangedHandler(Object* receiver, int, MessageData&)
{
    LensFlare* flare = static_cast<LensFlare*>(receiver);
    if (flare->m_Handle != -1)
        flare->UpdateFlare();
}

void LensFlare::Reset()
{
    Super::Reset();
    m_Color = ColorRGBAf(1, 1, 1, 0);
    m_Brightness = 1.0f;
    m_FadeSpeed = 3.0f;
    // Bits 1 and 2 are set, so layers 1 and 2 are ignored by default.
    m_IgnoreLayers.m_Bits = 6;
    m_Directional = false;
}

Flare* LensFlare::GetFlare() const
{
    Object* object = PPtrBase::Dereference(m_Flare.GetInstanceID());
    return object != nullptr && object->IsDerivedFrom(ClassID(Flare)) ? static_cast<Flare*>(object) : nullptr;
}

void LensFlare::UpdateFlare()
{
    // Setters may run while the component is not in the manager. The fields keep their values and
    // AddToManager sends them later.
    if (m_Handle == -1)
        return;
    const Transform* transform = QueryComponent<Transform>();
    Vector3f source(0, 0, 0);
    // For a directional flare this is the local forward axis turned by the transform, otherwise
    // the position. The manager needs m_Directional beside it to tell the two apart.
    if (transform != nullptr)
        source = m_Directional ? transform->TransformDirection(Vector3f(0, 0, 1)) : transform->GetPosition();
    const Flare* flare = GetFlare();
    const Quelt::GameObject* owner = GetGameObjectPtr();
    // The flare goes over as an instance ID, 0 when it is missing or of another class. The layer
    // becomes a single bit, layer 8 giving 256; the mask with 31 keeps the shift within 32 bits,
    // and without an owner bit 0 is used.
    GetFlareManager().UpdateFlare(m_Handle, flare != nullptr ? flare->GetInstanceID() : 0, source, m_Directional,
                                  m_Brightness, m_Color, m_FadeSpeed,
                                  owner != nullptr ? 1u << (owner->GetLayer() & 31) : 1u, m_IgnoreLayers.m_Bits);
}

void LensFlare::SetFlare(Flare* flare)
{
    m_Flare.SetInstanceID(flare != nullptr ? flare->GetInstanceID() : 0);
    UpdateFlare();
}

void LensFlare::SetBrightness(float brightness)
{
    m_Brightness = brightness;
    UpdateFlare();
}

void LensFlare::SetFadeSpeed(float speed)
{
    m_FadeSpeed = speed;
    UpdateFlare();
}

void LensFlare::SetColor(const ColorRGBAf& color)
{
    m_Color = color;
    UpdateFlare();
}

void LensFlare::SetDirectional(bool directional)
{
    m_Directional = directional;
    UpdateFlare();
}

void LensFlare::SetIgnoreLayers(uint32_t layers)
{
    m_IgnoreLayers.m_Bits = layers;
    UpdateFlare();
}

void LensFlare::AddToManager()
{
    // The handle has to be stored first, since UpdateFlare returns at once while it is -1.
    m_Handle = GetFlareManager().AddFlare();
    UpdateFlare();
}

void LensFlare::RemoveFromManager()
{
    GetFlareManager().RemoveFlare(m_Handle);
    // Cleared after the manager has used it. From here on setters and transform messages no longer
    // reach the manager with a released handle.
    m_Handle = -1;
}

void LensFlare::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Sends the loaded values again only if the component is registered and the lowest bit of the
    // mode is clear.
    if ((int(mode) & 1) == 0 && m_Handle != -1)
        UpdateFlare();
}

// --- FlareLayer ---

void FlareLayer::AddToManager()
{
    const Camera* camera = QueryComponent<Camera>();
    // Cameras are registered by instance ID, with 0 standing for a missing Camera component.
    GetFlareManager().AddCamera(camera != nullptr ? camera->GetInstanceID() : 0);
}

void FlareLayer::RemoveFromManager()
{
    // The camera is looked up again here; the layer keeps no ID from AddToManager.
    const Camera* camera = QueryComponent<Camera>();
    GetFlareManager().RemoveCamera(camera != nullptr ? camera->GetInstanceID() : 0);
}

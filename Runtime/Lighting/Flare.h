/*
 * Holds and stores the data for flare drawing, while the drawing itself is done by FlareManager. A
 * Flare is plain data that RenderFlares finds by instance ID and copies from at draw time. A
 * LensFlare refers to one through a PPtr and, while enabled, holds a slot of the manager in
 * m_Handle, where its settings and transform are recorded. Transfer sets the stored form by field
 * order and name; in Flare and LensFlare a PPtr remap pass visits just the reference.
 */
#pragma once
// Lens flares: the Flare asset (class 121: a texture holding the sprite
// images, their layout and the list of elements), the LensFlare component
// (class 123: a flare at its game object, or infinitely far along its
// forward axis) and the FlareLayer (class 124: a camera draws flares only
// while its game object has an enabled one). Main thread.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Utilities/BitField.h"
#include "Runtime/Lighting/LightingReferences.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtrSerializeTraits.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"
#include "Runtime/Core/Utilities/TransferMetaFlags.h"

class Texture;

// Supplies the type string of the stored reference, so the PPtr is written as a texture while this
// header needs no more than a forward declaration.
struct FlareTextureReference
{
    static const char* GetPPtrTypeString() { return "PPtr<Texture>"; }
};

// One sprite of a flare. RenderFlares copies it by value into a FlareElementSlot, so the geometry
// jobs do not read the asset.
struct FlareElement
{
    uint32_t m_ImageIndex = 0;
    // Place on the line from the source (0) through the screen centre (1); 2 is the mirrored point
    // beyond the centre.
    float m_Position = 0.0f;
    // Half the quad's side is size x depth x 0.01, so size 10 at depth 10 gives 1.
    float m_Size = 0.0f;
    ColorRGBAf m_Color = ColorRGBAf(0, 0, 0, 0);
    bool m_UseLightColor = false;
    bool m_Rotate = false;
    // Multiplies the size by the brightness as well: at 0.1 the quad shrinks to a tenth.
    bool m_Zoom = false;
    // Read only with m_UseLightColor; without that the colour dims in any case.
    bool m_Fade = true;

    static const char* GetTypeString() { return "FlareElement"; }
    // An element holds no references, which is why Flare::Transfer can leave the list out of a
    // remap pass.
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ImageIndex, "m_ImageIndex", kSettingFieldFlag);
        transfer.Transfer(m_Position, "m_Position", kSettingFieldFlag);
        transfer.Transfer(m_Size, "m_Size", kSettingFieldFlag);
        transfer.Transfer(m_Color, "m_Color", kSettingFieldFlag);
        transfer.Transfer(m_UseLightColor, "m_UseLightColor");
        transfer.Transfer(m_Rotate, "m_Rotate");
        transfer.Transfer(m_Zoom, "m_Zoom");
        transfer.Transfer(m_Fade, "m_Fade");
    }
};

// The values are stored in m_TextureLayout, so renumbering them would change how existing assets
// look.
enum FlareTextureLayout
{
    kFlareLayoutLargeFourSmall = 0,
    // Image 0 is the large one, 1 and 2 are stacked in the left half, and the small ones start at
    // 3.
    kFlareLayoutLargeTwoMediumEightSmall = 1,
    kFlareLayoutSingle = 2,
    // Grid images count along the row first: in the 3x3 grid image 4 is column 1, row 1.
    kFlareLayoutGrid2x2 = 3,
    kFlareLayoutGrid3x3 = 4,
    kFlareLayoutGrid4x4 = 5,
    kFlareLayoutCount = 6
};

// The rectangle of an image of the layout, inset by the half texel h
// (layout 1's images 0 to 2 keep their lower corner). False, and nothing
// written, for a layout outside 0 to 5.
bool GetFlareImageUVRect(int layout, uint32_t imageIndex, const Vector2f& h, Vector2f& uvMin, Vector2f& uvMax);

class Flare : public NamedObject
{
    QUELT_DECLARE_SEALED_OBJECT_CLASS(Flare, NamedObject, ClassID(Flare), "Flare")

    Flare(MemLabelIdentifier label, ObjectCreationMode mode);

    void Reset() override;
    // A stored layout outside 0 to 5 is reported: such a flare draws nothing.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    const dynamic_array<FlareElement>& GetElements() const { return m_Elements; }
    dynamic_array<FlareElement>& GetElements() { return m_Elements; }
    int GetTextureLayout() const { return m_TextureLayout; }
    // Takes any value; RenderFlares passes over a flare whose layout is out of range.
    void SetTextureLayout(int layout) { m_TextureLayout = layout; }
    bool GetUseFog() const { return m_UseFog; }
    void SetUseFog(bool fog) { m_UseFog = fog; }
    int GetTextureInstanceID() const { return m_FlareTexture.GetInstanceID(); }
    void SetTextureInstanceID(int id) { m_FlareTexture.SetInstanceID(id); }
    // The texture when it resolves, else null.
    Texture* GetTexture() const;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        if (transfer.IsRemapPPtrTransfer())
        {
            transfer.Transfer(m_FlareTexture, "m_FlareTexture", kSettingFieldFlag);
            return;
        }
        transfer.Transfer(m_FlareTexture, "m_FlareTexture", kSettingFieldFlag);
        transfer.Transfer(m_TextureLayout, "m_TextureLayout", kSettingFieldFlag);
        transfer.Transfer(m_Elements, "m_Elements", kSettingFieldFlag);
        transfer.Transfer(m_UseFog, "m_UseFog");
    }

private:
    dynamic_array<FlareElement> m_Elements;
    PPtr<FlareTextureReference> m_FlareTexture;
    // An integer and not the enum, so that a stored value out of range survives for AwakeFromLoad
    // to report.
    int32_t m_TextureLayout = 0;
    bool m_UseFog = true;
};

class LensFlare : public Behaviour
{
    QUELT_DECLARE_OBJECT_CLASS(LensFlare, Behaviour, ClassID(LensFlare), "LensFlare")

    LensFlare(MemLabelIdentifier label, ObjectCreationMode mode);
    static void InitializeClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    Flare* GetFlare() const;
    void SetFlare(Flare* flare);
    int GetFlareInstanceID() const { return m_Flare.GetInstanceID(); }
    float GetBrightness() const { return m_Brightness; }
    void SetBrightness(float brightness);
    float GetFadeSpeed() const { return m_FadeSpeed; }
    void SetFadeSpeed(float speed);
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color);
    bool GetDirectional() const { return m_Directional; }
    void SetDirectional(bool directional);
    uint32_t GetIgnoreLayers() const { return m_IgnoreLayers.m_Bits; }
    void SetIgnoreLayers(uint32_t layers);
    // The slot index in the manager, -1 without one. Do not keep it across a disable: the slot may
    // go to another source.
    int GetHandle() const { return m_Handle; }
    // Writes the record; only while the component holds one.
    void UpdateFlare();

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        if (transfer.IsRemapPPtrTransfer())
        {
            transfer.Transfer(m_Flare, "m_Flare", kSettingFieldFlag);
            return;
        }
        transfer.Transfer(m_Flare, "m_Flare", kSettingFieldFlag);
        transfer.Transfer(m_Color, "m_Color", kSettingFieldFlag);
        transfer.Transfer(m_Brightness, "m_Brightness");
        transfer.Transfer(m_FadeSpeed, "m_FadeSpeed");
        transfer.Transfer(m_IgnoreLayers, "m_IgnoreLayers");
        transfer.Transfer(m_Directional, "m_Directional");
    }

private:
    // Static, so the component arrives as the receiver. The manager draws from its record, which
    // has to follow the transform.
    static void TransformChangedHandler(Object* receiver, int, MessageData&);

    PPtr<FlareReference> m_Flare;
    ColorRGBAf m_Color = ColorRGBAf(1, 1, 1, 0);
    float m_Brightness = 1.0f;
    // Brightness gained per second: at 3 a fade in takes a third of a second and a fade out, at
    // half the rate, two thirds.
    float m_FadeSpeed = 3.0f;
    // Layers the occlusion ray passes through; 6 sets bits 1 and 2.
    BitField m_IgnoreLayers = BitField(6);
    bool m_Directional = false;
    // Left out of Transfer, since a slot index means nothing outside the running manager.
    int32_t m_Handle = -1;
};

// Stores nothing beyond the base class; what counts is that it is present and enabled.
class FlareLayer : public Behaviour
{
    QUELT_DECLARE_OBJECT_CLASS(FlareLayer, Behaviour, ClassID(FlareLayer), "FlareLayer")

    FlareLayer(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    void AddToManager() override;
    void RemoveFromManager() override;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }
};

#pragma once
// Halo (class 122): a soft glowing disc around its game object, kept as a
// record in the halo manager while the component is enabled and active.
// HaloLayer (class 125): a behaviour with nothing of its own that halo
// drawing does not look for. Main thread.

#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Core/Utilities/TransferMetaFlags.h"

class Halo : public Behaviour
{
    QUELT_DECLARE_OBJECT_CLASS(Halo, Behaviour, ClassID(Halo), "Halo")

    Halo(MemLabelIdentifier label, ObjectCreationMode mode);
    static void InitializeClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    const ColorRGBA32& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBA32& color)
    {
        m_Color = color;
        UpdateHaloRecord();
    }
    float GetSize() const { return m_Size; }
    void SetSize(float size)
    {
        m_Size = size;
        UpdateHaloRecord();
    }
    int GetHandle() const { return m_Handle; }
    // Writes the transform's position, the colour, size and layer into the
    // record; nothing without one.
    void UpdateHaloRecord();

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Color, "m_Color", kSettingFieldFlag);
        transfer.Transfer(m_Size, "m_Size", kSettingFieldFlag);
    }

private:
    static void TransformChangedHandler(Object* receiver, int, MessageData&);

    ColorRGBA32 m_Color = ColorRGBA32(128, 128, 128, 255);
    float m_Size = 5.0f;
    int32_t m_Handle = 0;
};

class HaloLayer : public Behaviour
{
    QUELT_DECLARE_OBJECT_CLASS(HaloLayer, Behaviour, ClassID(HaloLayer), "HaloLayer")

    HaloLayer(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    void AddToManager() override {}
    void RemoveFromManager() override {}

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }
};

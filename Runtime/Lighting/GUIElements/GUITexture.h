/*
 * Keeps the serialised state of one screen-space texture: the texture reference, its colour, the
 * pixel inset and four border widths. Inset and borders are plain values written straight into
 * their fields, while the texture and colour setters are defined out of line. The property sheet
 * and the cached texture measures take no part in Transfer, so loaded data brings none of them.
 */
#pragma once
// GUITexture (class 131): a texture placed in normalised screen space by its
// transform (position and scale) plus a pixel inset, drawn as a nine-slice
// grid with its colour. Its property sheet carries the texture and the
// scale for textures held in a larger allocation. Main thread only.

#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Lighting/GUIElements/GUIElement.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/PPtrSerializeTraits.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Core/Utilities/TransferMetaFlags.h"

class ShaderPropertySheet;

class GUITexture : public GUIElement
{
    QUELT_DECLARE_SEALED_OBJECT_CLASS(GUITexture, GUIElement, ClassID(GUITexture), "GUITexture")
public:
    GUITexture(MemLabelIdentifier label, ObjectCreationMode mode);
    ~GUITexture() override;
    static void CleanupClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void RenderGUIElement(const Rectf& cameraRect) override;
    Rectf GetScreenRect(const Rectf& cameraRect) override;

    Texture* GetTexture() const;
    void SetTexture(Texture* texture);
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color);
    const Rectf& GetPixelInset() const { return m_PixelInset; }
    void SetPixelInset(const Rectf& inset) { m_PixelInset = inset; }
    // Takes the values as given, with no range check and no comparison with the texture's size.
    // The order is left, right, top, bottom: SetBorders(1, 2, 3, 4) makes the top border 3.
    void SetBorders(int left, int right, int top, int bottom)
    {
        m_LeftBorder = left;
        m_RightBorder = right;
        m_TopBorder = top;
        m_BottomBorder = bottom;
    }
    int GetLeftBorder() const { return m_LeftBorder; }
    int GetRightBorder() const { return m_RightBorder; }
    int GetTopBorder() const { return m_TopBorder; }
    int GetBottomBorder() const { return m_BottomBorder; }
    // The pointer starts out null, so a caller must be ready for null.
    const ShaderPropertySheet* GetProperties() const { return m_Properties; }
    void BuildPropertySheet();

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.SetVersion(1);
        // The quoted names identify the fields in named data, so renaming one cuts it off from
        // values already stored. Texture and colour carry the setting flag; the inset and borders
        // below do not.
        transfer.Transfer(m_Texture, "m_Texture", kSettingFieldFlag);
        transfer.Transfer(m_Color, "m_Color", kSettingFieldFlag);
        transfer.Transfer(m_PixelInset, "m_PixelInset");
        transfer.Transfer(m_LeftBorder, "m_LeftBorder");
        transfer.Transfer(m_RightBorder, "m_RightBorder");
        transfer.Transfer(m_TopBorder, "m_TopBorder");
        transfer.Transfer(m_BottomBorder, "m_BottomBorder");
    }

private:
    int EffectiveMipCut(const Texture& texture) const;
    void DrawElement(const Rectf& screen, Texture& texture);

    int m_LeftBorder = 0;
    int m_RightBorder = 0;
    int m_TopBorder = 0;
    int m_BottomBorder = 0;
    PPtr<Texture> m_Texture;
    ColorRGBAf m_Color = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f);
    Rectf m_PixelInset;
    ShaderPropertySheet* m_Properties = nullptr;
    // These three start at 0 and are absent from Transfer.
    int m_TextureWidth = 0;
    int m_TextureHeight = 0;
    int m_TextureMipCut = 0;
};

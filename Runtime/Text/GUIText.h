#pragma once
// GUIText (class 132): the legacy screen-space text. Each draw asks the text
// mesh cache for its laid-out text and draws the cached mesh with its
// material, placed by its transform's x and y in normalised screen space
// (or in whole pixels, with its pixel offset, under pixel correction). It
// keeps no derived state. Main thread only.

#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Lighting/GUIElements/GUIElement.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/PPtrSerializeTraits.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"
#include "Runtime/Core/Utilities/TransferMetaFlags.h"

#include <utility>

class Font;
class TextMeshGenerator;
namespace Quelt
{
class Material;
}

class GUIText : public GUIElement
{
    QUELT_DECLARE_OBJECT_CLASS(GUIText, GUIElement, ClassIDType(132), "GUIText")
public:
    GUIText(MemLabelIdentifier label, ObjectCreationMode mode);
    ~GUIText() override;

    void Reset() override;
    void RenderGUIElement(const Rectf& cameraRect) override;
    // In the camera's pixels, y up, from the text's bottom edge.
    Rectf GetScreenRect(const Rectf& cameraRect) override;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.SetVersion(3);
        transfer.Transfer(m_Text, "m_Text", kSettingFieldFlag);
        transfer.Align();
        transfer.Transfer(m_Anchor, "m_Anchor", kSettingFieldFlag);
        transfer.Transfer(m_Alignment, "m_Alignment", kSettingFieldFlag);
        transfer.Transfer(m_PixelOffset, "m_PixelOffset");
        transfer.Transfer(m_LineSpacing, "m_LineSpacing");
        transfer.Transfer(m_TabSize, "m_TabSize");
        transfer.Transfer(m_Font, "m_Font");
        transfer.Transfer(m_Material, "m_Material");
        transfer.Transfer(m_FontSize, "m_FontSize");
        transfer.Transfer(m_FontStyle, "m_FontStyle");
        transfer.Transfer(m_Color, "m_Color");
        transfer.Transfer(m_PixelCorrect, "m_PixelCorrect");
        transfer.Transfer(m_RichText, "m_RichText");
        transfer.Align();
    }

    Font* GetFont() const;
    // (null, null) when nothing can be drawn.
    std::pair<Font*, Quelt::Material*> GetFontAndMaterial() const;
    Quelt::Material* GetMaterial() const { return GetFontAndMaterial().second; }
    void SetMaterial(Quelt::Material* material);

    QueltStr m_Text;
    int16_t m_Alignment = 0;
    int16_t m_Anchor = 0;
    float m_LineSpacing = 1.0f;
    float m_TabSize = 4.0f;
    bool m_PixelCorrect = true;
    bool m_RichText = true;
    Vector2f m_PixelOffset;
    int32_t m_FontSize = 0;
    int32_t m_FontStyle = 0;
    ColorRGBA32 m_Color = ColorRGBA32(255, 255, 255, 255);
    PPtr<Font> m_Font;
    PPtr<Quelt::Material> m_Material;

private:
    TextMeshGenerator* Generator(Font& font) const;
    // The text's corner offset for the anchor and the alignment term.
    void Offsets(const TextMeshGenerator& generator, Vector2f& o, float& x) const;
};

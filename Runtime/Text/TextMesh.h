#pragma once
// TextMesh (class 102): a text shown in the world. It owns a private mesh,
// filled from the text mesh cache, scaled by character size x the font's
// pixel scale with the anchor point on the component's origin and y up,
// and hands that mesh to the MeshRenderer of its game object. Rebuilt by
// each changing setter, on awake in an active game object and after font
// texture rebuilds. Main thread only.

#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/PPtrSerializeTraits.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"

class Font;
class Mesh;

class TextMesh : public Quelt::Component
{
    QUELT_DECLARE_OBJECT_CLASS(TextMesh, Quelt::Component, ClassIDType(102), "TextMesh")
public:
    TextMesh(MemLabelIdentifier label, ObjectCreationMode mode);
    ~TextMesh() override;
    static void InitializeClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.SetVersion(3);
        transfer.Transfer(m_Text, "m_Text");
        transfer.Align();
        transfer.Transfer(m_OffsetZ, "m_OffsetZ");
        transfer.Transfer(m_CharacterSize, "m_CharacterSize");
        transfer.Transfer(m_LineSpacing, "m_LineSpacing");
        transfer.Transfer(m_Anchor, "m_Anchor");
        transfer.Transfer(m_Alignment, "m_Alignment");
        transfer.Transfer(m_TabSize, "m_TabSize");
        transfer.Transfer(m_FontSize, "m_FontSize");
        transfer.Transfer(m_FontStyle, "m_FontStyle");
        transfer.Transfer(m_RichText, "m_RichText");
        transfer.Align();
        transfer.Transfer(m_Font, "m_Font");
        transfer.Transfer(m_Color, "m_Color");
    }

    // Created on first use.
    Mesh* GetMesh();
    // m_Font, else the built-in default font; null without either.
    Font* GetFont() const;
    // m_Font as stored, resolved or not.
    PPtr<Font> GetFontReference() const { return m_Font; }
    void ApplyToMesh();
    void SetupMeshRenderer();

    const QueltStr& GetText() const { return m_Text; }
    void SetText(const QueltStr& text);
    void SetFont(PPtr<Font> font);
    int GetFontSize() const { return m_FontSize; }
    void SetFontSize(int size);
    int GetFontStyle() const { return m_FontStyle; }
    void SetFontStyle(int style);
    float GetOffsetZ() const { return m_OffsetZ; }
    void SetOffsetZ(float offset);
    int GetAlignment() const { return m_Alignment; }
    void SetAlignment(int alignment);
    int GetAnchor() const { return m_Anchor; }
    void SetAnchor(int anchor);
    float GetCharacterSize() const { return m_CharacterSize; }
    void SetCharacterSize(float size);
    float GetLineSpacing() const { return m_LineSpacing; }
    void SetLineSpacing(float spacing);
    float GetTabSize() const { return m_TabSize; }
    void SetTabSize(float size);
    bool GetRichText() const { return m_RichText; }
    void SetRichText(bool richText);
    ColorRGBA32 GetColor() const { return m_Color; }
    void SetColor(const ColorRGBA32& color);
    // How often the mesh was rebuilt (tests).
    int GetRebuildCount() const { return m_Rebuilds; }

private:
    QueltStr m_Text;
    PPtr<Font> m_Font;
    float m_OffsetZ = 0.0f;
    int16_t m_Alignment = 0;
    int16_t m_Anchor = 0;
    float m_CharacterSize = 1.0f;
    float m_LineSpacing = 1.0f;
    float m_TabSize = 4.0f;
    int32_t m_FontSize = 0;
    int32_t m_FontStyle = 0;
    ColorRGBA32 m_Color = ColorRGBA32(255, 255, 255, 255);
    bool m_RichText = true;
    Mesh* m_Mesh = nullptr;
    int m_MeshID = 0;
    int m_Rebuilds = 0;
};

// Rebuilds every loaded TextMesh (font texture rebuilds).
void ApplyToAllTextMeshes();

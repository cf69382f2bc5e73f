/*
 * Draws a text over a camera's rectangle and reports the pixel rectangle it covers. Both jobs
 * settle on a font and material, fetch the laid-out text from the generator, and turn its bounds
 * into a corner offset plus an alignment term. The placement is then worked out separately in
 * each, as a view matrix for drawing and as a rectangle for measuring. A change to the placement
 * arithmetic in one therefore has to be made in the other too, or the reported rectangle drifts
 * from what is drawn.
 */
#include "Runtime/Text/GUIText.h"

#include "Runtime/Core/Allocator/UTF16String.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/ProjectionServices.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextMeshGenerator.h"

#include <cmath>

QUELT_IMPLEMENT_OBJECT_SERIALIZE(GUIText)

namespace
{
// Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2.
float Round(float v)
{
    return std::floor(v + 0.5f);
}

Quelt::Material* Resolve(const PPtr<Quelt::Material>& material)
{
    return static_cast<Quelt::Material*>(PPtrBase::Dereference(material.GetInstanceID()));
}
} // namespace

GUIText::GUIText(MemLabelIdentifier label, ObjectCreationMode mode) : GUIElement(label, mode) {}

GUIText::~GUIText() = default;

void GUIText::Reset()
{
    Super::Reset();
    m_PixelCorrect = true;
    m_Alignment = 0;
    m_Anchor = 0;
    m_LineSpacing = 1.0f;
    m_TabSize = 4.0f;
    m_PixelOffset = Vector2f(0.0f, 0.0f);
}

Font* GUIText::GetFont() const
{
    // Looks at the font alone, so it can return a font even where GetFontAndMaterial gives up for
    // want of a material, and it logs nothing.
    if (Font* font = static_cast<Font*>(PPtrBase::Dereference(m_Font.GetInstanceID())))
        return font;
    return GetDefaultTextFont();
}

// The result is both or neither. The text's own material wins, then its font's default material,
// then the default font's.
std::pair<Font*, Quelt::Material*> GUIText::GetFontAndMaterial() const
{
    Font* font = static_cast<Font*>(PPtrBase::Dereference(m_Font.GetInstanceID()));
    Quelt::Material* material = Resolve(m_Material);
    if (font != nullptr && material == nullptr)
        material = Resolve(font->m_DefaultMaterial);
    if (font == nullptr || material == nullptr)
    {
        Font* fallback = GetDefaultTextFont();
        if (fallback == nullptr)
        {
            LogString("Couldn't load default font!");
            return {nullptr, nullptr};
        }
        // Needed even when only the font is missing: a default font without a material gives the
        // null pair although the text has a material of its own.
        Quelt::Material* fallbackMaterial = Resolve(fallback->m_DefaultMaterial);
        if (fallbackMaterial == nullptr)
        {
            LogString("Couldn't load default font material!");
            return {nullptr, nullptr};
        }
        // Each half is filled in on its own, so a font that resolved is kept when only the
        // material has to come from the default font.
        if (font == nullptr)
            font = fallback;
        if (material == nullptr)
            material = fallbackMaterial;
    }
    return {font, material};
}

void GUIText::SetMaterial(Quelt::Material* material)
{
    // Instance id 0 is the null reference; storing it brings the font's default material back into
    // use.
    m_Material = PPtr<Quelt::Material>(material != nullptr ? material->GetInstanceID() : 0);
}

TextMeshGenerator* GUIText::Generator(Font& font) const
{
    // This UTF-16 copy of the UTF-8 text is gone when the method returns, so the pointer passed
    // below is good for the call only.
    UTF16String text(m_Text.c_str());
    return TextMeshGenerator::Get(reinterpret_cast<const uint16_t*>(text.GetText()), text.GetLength(), &font, m_Anchor,
                                  m_Alignment, 0.0f, m_TabSize, m_LineSpacing, m_RichText, m_PixelCorrect, m_Color,
                                  1.0f, m_FontSize, m_FontStyle);
}

// For a 30 x 12 text anchored at its middle centre, o is (-15, 6). With alignment 1 the mesh runs
// from -15 to 15 around its own centre line, so x becomes -15 + 15 = 0. Drawing moves the mesh by
// x, while the rectangle starts at o.x, its left edge.
void GUIText::Offsets(const TextMeshGenerator& generator, Vector2f& o, float& x) const
{
    const float w = generator.GetBounds().width, h = generator.GetBounds().height;
    o = generator.GetTextOffset(Rectf(0.0f, 0.0f, -w, 2.0f * h));
    x = o.x;
    // Under pixel correction half an odd width is rounded, so 25 adds 13 and not 12.5, which keeps
    // the glyphs on whole pixels.
    if (m_Alignment == 1)
        x += m_PixelCorrect ? Round(w * 0.5f) : w * 0.5f;
    else if (m_Alignment == 2)
        x += w;
}

void GUIText::RenderGUIElement(const Rectf& cameraRect)
{
    if (m_Text.empty())
        return;
    const std::pair<Font*, Quelt::Material*> fm = GetFontAndMaterial();
    if (fm.first == nullptr || fm.second == nullptr)
        return;
    TextMeshGenerator* generator = Generator(*fm.first);
    Mesh* mesh = generator != nullptr ? generator->GetMesh() : nullptr;
    // Blanks, breaks and tags only: nothing to draw.
    if (mesh == nullptr || generator->GetCursorPositions().empty() || mesh->GetSubMeshCount() == 0 ||
        mesh->GetTotalIndexCount() == 0)
        return;

    GfxDevice& device = GetGfxDevice();
    // Has to be constructed before either branch below sets a matrix, and stays in scope until the
    // last pass is drawn.
    GfxDeviceMatrixState saved(device);
    Vector2f o;
    float x = 0.0f;
    Offsets(*generator, o, x);
    const Transform* t = GetGameObjectPtr() != nullptr ? QueryComponent<Transform>() : nullptr;
    const Vector3f p = t != nullptr ? t->GetPosition() : Vector3f(0, 0, 0);
    Matrix4x4f placement;
    if (!m_PixelCorrect)
    {
        const Vector3f s = t != nullptr ? t->GetWorldScaleLossy() : Vector3f(1, 1, 1);
        Matrix4x4f projection;
        // Zero to one on both axes, so the transform's x and y serve directly as fractions of the
        // camera.
        projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
        device.SetProjectionMatrix(projection);
        const float k = fm.first->m_PixelScale;
        // The mesh's y runs downwards from the top line, hence the negative Y. At scale 1 and
        // pixel scale 1, a layout pixel is 0.05 of the camera on each axis.
        const float X = s.x * k * 0.05f, Y = s.y * k * -0.05f;
        placement.SetTranslate(Vector3f(p.x + X * x, p.y - Y * o.y, 0.0f));
        placement.Scale(Vector3f(X, Y, 1.0f));
    }
    else
    {
        LoadPixelOrthoProjection(Rectf(0.0f, 0.0f, cameraRect.width, cameraRect.height), device, false, false);
        // The position and pixel offset are rounded as one sum: 0.5 of an 801 pixel wide camera is
        // 400.5 and lands on 401.
        placement.SetTranslate(Vector3f(Round(p.x * cameraRect.width + m_PixelOffset.x),
                                        Round(p.y * cameraRect.height + m_PixelOffset.y), 0.0f));
        // The flip comes before the last translation, which therefore happens in flipped space:
        // -o.y there moves the text up by o.y.
        placement.Scale(Vector3f(1.0f, -1.0f, 1.0f));
        placement.Translate(Vector3f(x, -o.y, 0.0f));
    }
    device.SetViewMatrix(placement);
    Quelt::Material& material = *fm.second;
    // A pass that yields no channels is skipped and the remaining ones are still drawn.
    for (int pass = 0; pass < material.GetPassCount(); ++pass)
        if (const ChannelAssigns* channels = material.SetPassSlow(pass, *g_SharedPassContext))
            DrawUtil::DrawTextMeshRaw(*channels, *mesh, 13);
}

Rectf GUIText::GetScreenRect(const Rectf& cameraRect)
{
    if (m_Text.empty())
        return Rectf(0, 0, 0, 0);
    const std::pair<Font*, Quelt::Material*> fm = GetFontAndMaterial();
    // Testing the font is enough, since the pair is null in both halves or in neither.
    if (fm.first == nullptr)
        return Rectf(0, 0, 0, 0);
    TextMeshGenerator* generator = Generator(*fm.first);
    if (generator == nullptr)
        return Rectf(0, 0, 0, 0);
    Vector2f o;
    float x = 0.0f;
    Offsets(*generator, o, x);
    const float w = generator->GetBounds().width, h = generator->GetBounds().height;
    const Transform* t = GetGameObjectPtr() != nullptr ? QueryComponent<Transform>() : nullptr;
    const Vector3f p = t != nullptr ? t->GetPosition() : Vector3f(0, 0, 0);
    // The camera's rectangle, as drawing uses, not the whole screen.
    const float W = cameraRect.width, H = cameraRect.height;
    Rectf r;
    if (!m_PixelCorrect)
    {
        const Vector3f s = t != nullptr ? t->GetWorldScaleLossy() : Vector3f(1, 1, 1);
        const float k = fm.first->m_PixelScale;
        const float X = s.x * k * 0.05f, Y = s.y * k * -0.05f;
        r = Rectf((p.x + X * o.x) * W, (p.y - Y * o.y) * H, X * w * W, Y * h * H);
    }
    else
        r = Rectf(o.x + Round(p.x * W + m_PixelOffset.x), o.y + Round(p.y * H + m_PixelOffset.y), w, -h);
    // The rectangle is built from its top edge with a negative height, then turned to start at its
    // bottom: y 306 and height -12 become 294 and 12.
    if (r.height < 0.0f)
    {
        r.height = -r.height;
        r.y -= r.height;
    }
    return r;
}

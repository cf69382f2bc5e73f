/*
 * Paints and measures IMGUI content, and runs the button and toggle controls on top of that. On
 * repaint a control's mouse, hot and keyboard state become flags, the flags pick one style state,
 * and the background and then the content are painted with it. On other events the control may
 * change the shared hot control and mark the event used. Painting goes through one replaceable
 * operations object and relies on a clip rectangle that has to be set before a draw and put back
 * after it was narrowed. Cursor positions come from the same mesh request as the drawn text, so
 * the two agree.
 */
#include "Runtime/IMGUI/GUIStyle.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/IMGUI/GUIMaterials.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderLang/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Lighting/GUIElements/DrawGUITexture.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Platform/Windows/Input/InputEvent.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Runtime/Text/TextRenderingModule.h"
#include "Runtime/Textures/Texture.h"

#include <algorithm>
#include <cmath>

namespace
{
// Rounds to the nearest whole pixel, with halves going up: 2.5 gives 3 and -2.5 gives -2.
float Snap(float v)
{
    return std::floor(v + 0.5f);
}

float Clamp01(float v)
{
    return std::min(std::max(v, 0.0f), 1.0f);
}

Texture* ResolveTexture(int32_t id)
{
    return id != 0 ? PPtr<Texture>(id).Get() : nullptr;
}

// Rectangles that do not meet give size 0, not a negative one: spans 0 to 10 and 20 to 30 give x
// 20 and width 0. DrawContent relies on that exact zero to leave early.
Rectf Intersect(const Rectf& a, const Rectf& b)
{
    const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    return Rectf(x0, y0, std::max(x1 - x0, 0.0f), std::max(y1 - y0, 0.0f));
}

ColorRGBA32 Pack(const ColorRGBAf& c)
{
    ColorRGBA32 out;
    out.SetFromColorRGBAf(c);
    return out;
}

// The device's drawing: the shared GUI texture material until the GUI clip
// shaders are served.
class DeviceDrawOperations final : public GUIDrawOperations
{
public:
    void DrawTexture(const Rectf& rect, int32_t texture, const RectOffset& b, ColorRGBA32 color) override
    {
        Texture* t = ResolveTexture(texture);
        if (t != nullptr)
            DrawGUITextureWithBorders(rect, t, b.m_Left, b.m_Right, b.m_Top, b.m_Bottom, color, GetGUIBlendMaterial());
    }
    // The text colour is in the mesh's vertex colours.
    void DrawText(const Rectf& textRect, TextMeshGenerator& generator, Font* font) override
    {
        Quelt::Material* material = GetGUITextMaterial();
        Mesh* mesh = generator.GetMesh();
        if (material == nullptr || mesh == nullptr || g_SharedPassContext == nullptr || !IsGfxDeviceCreated())
            return;
        material->EnsurePropertiesExist();
        material->UnshareMaterialData();
        static const ShaderLang::FastPropertyName color("_Color");
        static const ShaderLang::FastPropertyName mainTex("_MainTex");
        material->SetColor(color, ColorRGBAf(1, 1, 1, 1));
        if (font != nullptr)
            material->SetTexture(mainTex, font->GetTexture().Get());
        GfxDevice& device = GetGfxDevice();
        // The view matrix is replaced, not multiplied, by a shift to the text's place. Both
        // matrices are put back after the passes, so that later draws do not inherit the shift.
        const Matrix4x4f savedView = device.GetViewMatrix();
        const Matrix4x4f savedWorld = device.GetWorldMatrix();
        const Vector2f offset = generator.GetTextOffset(textRect);
        Matrix4x4f view;
        view.SetTranslate(Vector3f(offset.x, offset.y, 0.0f));
        device.SetViewMatrix(view);
        for (int pass = 0; pass < material->GetPassCount(); ++pass)
            if (const ChannelAssigns* channels = material->SetPassSlow(pass, *g_SharedPassContext))
                DrawUtil::DrawTextMeshRaw(*channels, *mesh, 13);
        device.SetViewMatrix(savedView);
        device.SetWorldMatrix(savedWorld);
    }
};

DeviceDrawOperations gDeviceDraw;
// Never null: it starts at the device's object, and SetGUIDrawOperations turns null into that same
// object. GetGUIDrawOperations dereferences it unchecked.
GUIDrawOperations* gDraw = &gDeviceDraw;
int32_t gScriptDefaultFont = 0;
int32_t gBuiltinDefaultFont = 0;
} // namespace

GUIDrawOperations& GetGUIDrawOperations()
{
    return *gDraw;
}

void SetGUIDrawOperations(GUIDrawOperations* operations)
{
    gDraw = operations != nullptr ? operations : &gDeviceDraw;
}

// Resolves the texture and does not just test the ID, so an ID that yields no texture counts as no
// background, and GetStyleState passes over that state.
bool GUIStyleState::HasBackground() const
{
    return ResolveTexture(m_Background) != nullptr;
}

void SetDefaultGUIFont(int32_t font)
{
    gScriptDefaultFont = font;
}

// Remembers the built-in font by ID after a successful lookup, and looks it up again when that ID
// no longer resolves. A failure is not remembered: each call tries and logs again and returns
// null, which callers have to handle.
Font* GetDefaultGUIFont()
{
    if (Font* f = gBuiltinDefaultFont != 0 ? PPtr<Font>(gBuiltinDefaultFont).Get() : nullptr)
        return f;
    BuiltinResourceManager* manager = GetBuiltinResourceManager();
    Object* font = manager != nullptr ? manager->GetResource(ClassID(Font), "Arial.ttf") : nullptr;
    if (font == nullptr)
    {
        LogString("Couldn't load default font or font material!");
        return nullptr;
    }
    gBuiltinDefaultFont = font->GetInstanceID();
    return static_cast<Font*>(font);
}

Font* GUIStyle::GetCurrentFont() const
{
    if (Font* f = m_Font != 0 ? PPtr<Font>(m_Font).Get() : nullptr)
        return f;
    if (Font* f = gScriptDefaultFont != 0 ? PPtr<Font>(gScriptDefaultFont).Get() : nullptr)
        return f;
    return GetDefaultGUIFont();
}

// Later tests override earlier ones, so active beats focus and focus beats hover. A state counts
// only if it has a background, even for its text colour: a hover state with just a text colour is
// passed over. When nothing fits, the result falls back to on-normal and then to normal.
const GUIStyleState& GUIStyle::GetStyleState(const GUIDisplayState& state, bool hover, bool active, bool on,
                                             bool focus) const
{
    // The on states must stand in the enum in the same order as the plain ones, with kNormal at 0,
    // because the same offsets are added to either base.
    const int base = on ? kOnNormal : kNormal;
    const GUIStyleState* candidate = nullptr;
    if (hover && GetState(base + kHover).HasBackground())
        candidate = &GetState(base + kHover);
    // Focus without a focused background borrows the hover look, even when the mouse is elsewhere.
    if (focus)
    {
        if (GetState(base + kFocused).HasBackground())
            candidate = &GetState(base + kFocused);
        else if (GetState(base + kHover).HasBackground())
            candidate = &GetState(base + kHover);
    }
    // Pressed also needs hover, so a held button loses the pressed look while the mouse is off it.
    if (active && hover && GetState(base + kActive).HasBackground())
        candidate = &GetState(base + kActive);
    if (!state.enabled)
        candidate = nullptr;
    if (on && (candidate == nullptr || !candidate->HasBackground()))
        candidate = &GetState(kOnNormal);
    if (candidate != nullptr && candidate->HasBackground())
        return *candidate;
    return GetState(kNormal);
}

void GUIStyle::Draw(GUIDisplayState& state, const Rectf& rect, const GUIContent& content, bool hover, bool active,
                    bool on, bool focus) const
{
    const float width = m_FixedWidth != 0.0f ? m_FixedWidth : rect.width;
    const float height = m_FixedHeight != 0.0f ? m_FixedHeight : rect.height;
    // The edges are rounded, not the width, so neighbours that share an edge still meet. With x
    // 0.4 and width 10.3 the edges become 0 and 11, and a control that starts at 10.7 begins at 11
    // too.
    const float x0 = Snap(rect.x), y0 = Snap(rect.y), x1 = Snap(rect.x + width), y1 = Snap(rect.y + height);
    // Only the vertical extent is tested, which drops the hidden rows of a long scrolled list
    // before their text is built. Controls outside to the left or right are left to the clip
    // rectangle.
    const Rectf& visible = state.clip.GetVisibleRect();
    if (y1 < visible.y || y0 > visible.y + visible.height)
        return;
    const Rectf drawn(x0, y0, x1 - x0, y1 - y0);
    // hoverAllowed is shared by the displays. Since GetStyleState wants hover for the active look,
    // clearing it turns off both.
    hover = hover && state.shared->hoverAllowed;
    const GUIStyleState& s = GetStyleState(state, hover, active, on, focus);
    DrawBackground(state, drawn, s);
    DrawContent(state, drawn, content, s);
}

void GUIStyle::DrawBackground(GUIDisplayState& state, const Rectf& rect, const GUIStyleState& s) const
{
    SetGUIClipTextureRect(state.clip.GetVisibleRect());
    if (!s.HasBackground())
        return;
    ColorRGBAf c = state.backgroundColor * state.color;
    if (!state.enabled)
        c.a *= 0.5f;
    // Overflow paints outside the control's rectangle without changing its layout or hit area.
    // With 2 left and 3 right, a width of 100 is drawn 105 wide, starting 2 further left.
    const Rectf r(rect.x - m_Overflow.m_Left, rect.y - m_Overflow.m_Top,
                  rect.width + m_Overflow.m_Left + m_Overflow.m_Right,
                  rect.height + m_Overflow.m_Top + m_Overflow.m_Bottom);
    GetGUIDrawOperations().DrawTexture(r, s.m_Background, m_Border, Pack(c));
}

GUIStyle::ContentRects GUIStyle::CalcContentRects(const Rectf& p, Vector2f& is, const Vector2f& ts, int position,
                                                  int alignment, const Vector2f& offset)
{
    ContentRects out{};
    float& iw = is.x;
    float& ih = is.y;
    const float tw = ts.x, th = ts.y;
    float s = 1.0f;
    switch (position)
    {
    case 0:
        if (iw > 0)
        {
            // The image gets the width the text leaves. Text wider than p makes the ratio
            // negative, the clamp turns it into 0, and the tests on iw further down then leave the
            // image out.
            s = Clamp01(std::min(p.height / ih, (p.width - tw) / iw));
            iw = Snap(iw * s);
            ih = Snap(ih * s);
        }
        out.width = iw + tw;
        out.height = std::max(th, ih);
        break;
    case 1:
        if (iw > 0)
        {
            s = Clamp01(std::min(p.width / iw, (p.height - th) / ih));
            iw = Snap(iw * s);
            ih = Snap(ih * s);
        }
        out.width = std::max(tw, iw);
        out.height = ih + th;
        break;
    case 2:
        if (iw > 0)
        {
            s = std::min(std::min(p.width / iw, p.height / ih), 1.0f);
            iw = Snap(iw * s);
            ih = Snap(ih * s);
        }
        out.width = iw;
        out.height = ih;
        break;
    case 3:
        out.width = tw;
        out.height = th;
        break;
    default:
        break;
    }
    // Alignment runs row by row from upper left to lower right: 5 is the right edge at half
    // height. Values outside 0 to 8 act like 0.
    static const float kFactors[9][2] = {{0, 0},    {0.5f, 0}, {1, 0},    {0, 0.5f}, {0.5f, 0.5f},
                                         {1, 0.5f}, {0, 1},    {0.5f, 1}, {1, 1}};
    const float ax = alignment >= 0 && alignment < 9 ? kFactors[alignment][0] : 0.0f;
    const float ay = alignment >= 0 && alignment < 9 ? kFactors[alignment][1] : 0.0f;
    const float x0 = Snap((p.width - out.width) * ax + p.x + offset.x);
    const float y0 = Snap((p.height - out.height) * ay + p.y + offset.y);
    switch (position)
    {
    case 0:
        if (iw > 0)
            out.image = Rectf(x0, (out.height - ih) * 0.5f + y0, iw, ih);
        // The gap of 1 beside an image is not part of out.width, so it neither shifts the block
        // nor counts in DrawContent's overflow test.
        if (tw > 0)
            out.text = Rectf(iw > 0 ? x0 + iw + 1 : x0, (out.height - th) * 0.5f + y0, tw, th);
        break;
    case 1:
        if (iw > 0)
            out.image = Rectf(Snap((out.width - iw) * 0.5f + x0), y0, iw, ih);
        if (tw > 0)
            out.text = Rectf(Snap((out.width - tw) * 0.5f + x0), y0 + ih, tw, th);
        break;
    case 2:
        if (iw > 0)
            out.image = Rectf(Snap((out.width - iw) * 0.5f + x0), y0, iw, ih);
        break;
    case 3:
        if (tw > 0)
            out.text = Rectf(x0, y0, tw, th);
        break;
    default:
        break;
    }
    return out;
}

// Asks the text operations for a mesh laid out for this style. The result is null without text
// operations, and for wrapped text in an image-only style, so each caller checks it. The callers
// here use the generator without freeing it.
TextMeshGenerator* GUIStyle::GetTextMesh(const GUIDisplayState& state, const Rectf& rect, const GUIContent& content,
                                         ColorRGBA32 color) const
{
    TextRenderingOperations* text = GetTextRenderingOperations();
    if (text == nullptr)
        return nullptr;
    const Rectf p = ContentRect(rect);
    float wrap = 0.0f;
    if (m_WordWrap)
    {
        if (m_ImagePosition == 2)
            return nullptr;
        wrap = p.width;
        Texture* image = ResolveTexture(content.image);
        if (m_ImagePosition == 0 && image != nullptr)
        {
            const float iw = float(image->GetDataWidth()), ih = float(image->GetDataHeight());
            // Wrapped text has to leave room for the image beside it. The text's width is not
            // known yet, so the image is scaled against the whole of p: for p 200 by 20 and an
            // image of 40 by 40 the scale is 0.5, and 180 remain for the text.
            wrap -= Snap(Clamp01(std::min(p.height / ih, p.width / iw)) * iw);
        }
    }
    return text->GetTextMeshGenerator(reinterpret_cast<const uint16_t*>(content.text.data()), int(content.text.size()),
                                      GetCurrentFont(), m_Alignment, 3, wrap, 16.0f, 1.0f, m_RichText, true, color,
                                      state.pixelsPerPoint, m_FontSize, m_FontStyle);
}

// Takes the normal state's text colour, since measuring has no drawn state to take one from. The
// rest of the request matches DrawContent's for the same rectangle.
TextMeshGenerator* GUIStyle::GetTextMeshForMeasure(const GUIDisplayState& state, const Rectf& rect,
                                                   const GUIContent& content) const
{
    ColorRGBAf c = GetState(kNormal).m_TextColor * state.contentColor * state.color;
    if (!state.enabled)
        c.a *= 0.5f;
    return GetTextMesh(state, rect, content, Pack(c));
}

void GUIStyle::DrawContent(GUIDisplayState& state, const Rectf& rect, const GUIContent& content,
                           const GUIStyleState& s) const
{
    ColorRGBAf imageColor = state.contentColor * state.color;
    ColorRGBAf textColor = imageColor * s.m_TextColor;
    if (!state.enabled)
    {
        imageColor.a *= 0.5f;
        textColor.a *= 0.5f;
    }
    TextMeshGenerator* generator = nullptr;
    Vector2f ts;
    if (m_ImagePosition != 2 && !content.text.empty())
    {
        generator = GetTextMesh(state, rect, content, Pack(textColor));
        if (generator != nullptr)
            ts = Vector2f(generator->GetBounds().width, generator->GetBounds().height);
    }
    Vector2f is;
    Texture* image = m_ImagePosition != 3 ? ResolveTexture(content.image) : nullptr;
    if (image != nullptr)
        is = Vector2f(float(image->GetDataWidth()), float(image->GetDataHeight()));
    const Rectf p = ContentRect(rect);
    const ContentRects rects = CalcContentRects(p, is, ts, m_ImagePosition, m_Alignment, m_ContentOffset);
    const Rectf& visible = state.clip.GetVisibleRect();
    const bool clipped = m_TextClipping == 1 && (p.width < rects.width || p.height < rects.height);
    if (clipped)
    {
        const Rectf moved(p.x + m_ClipOffset.x + m_ContentOffset.x, p.y + m_ClipOffset.y + m_ContentOffset.y, p.width,
                          p.height);
        const Rectf area = Intersect(moved, visible);
        // No restore is needed on this way out, because the clip rectangle has not been narrowed
        // yet.
        if (area.width == 0.0f || area.height == 0.0f)
            return;
        SetGUIClipTextureRect(area);
    }
    else
        SetGUIClipTextureRect(visible);
    if (rects.text.width != 0.0f && generator != nullptr)
        GetGUIDrawOperations().DrawText(rects.text, *generator, GetCurrentFont());
    if (rects.image.width != 0.0f)
        GetGUIDrawOperations().DrawTexture(rects.image, content.image, RectOffset(), Pack(imageColor));
    if (clipped)
        SetGUIClipTextureRect(visible);
}

void GUIStyle::DrawControl(GUIDisplayState& state, const Rectf& rect, const GUIContent& content, int id, bool on) const
{
    const InputEvent& e = state.GetEvent();
    // The right and lower edges are outside, so of two touching controls only one contains a mouse
    // on their border.
    const bool inside = e.m_MousePosition[0] >= rect.x && e.m_MousePosition[0] < rect.x + rect.width &&
                        e.m_MousePosition[1] >= rect.y && e.m_MousePosition[1] < rect.y + rect.height;
    bool hover = false;
    const int hot = state.shared->hotControl;
    if (inside && state.clip.GetEnabled())
    {
        state.mouseUsed = 1;
        // While a control is held, others do not light up as the mouse crosses them.
        hover = hot == id || hot == 0;
    }
    const bool active = hot == id && state.enabled && inside;
    const bool focus = state.keyboardControl == id && state.enabled && state.keyboardFocusActive;
    Draw(state, rect, content, hover, active, on, focus);
    if (!content.tooltip.empty())
    {
        if ((inside && state.clip.GetEnabled()) || active || hot == id)
            state.SetMouseTooltip(content.tooltip);
        if (focus)
            state.SetKeyboardTooltip(content.tooltip);
    }
}

// The spacing belongs to the font's own size and is scaled to the style's: 18 at size 16 becomes
// 36 for a style size of 32. A size of 0 on either side means no scaling, which also avoids a
// division by zero. Without a font the height is 0.
float GUIStyle::GetLineHeight() const
{
    Font* font = GetCurrentFont();
    if (font == nullptr)
        return 0.0f;
    if (m_FontSize != 0 && font->m_FontSize != 0)
        return float(std::min(m_FontSize, 500)) * font->m_LineSpacing / float(font->m_FontSize);
    return font->m_LineSpacing;
}

int GUIStyle::GetNumCharactersThatFitWithinWidth(const std::u16string& text, float width) const
{
    TextRenderingOperations* operations = GetTextRenderingOperations();
    Font* font = GetCurrentFont();
    if (operations == nullptr || font == nullptr)
        return 0;
    return operations->GetCharacterIndexAtOffset(
        *font, reinterpret_cast<const uint16_t*>(text.data()), int(text.size()),
        width - float(m_Padding.m_Left) - float(m_Padding.m_Right), m_FontSize, m_FontStyle);
}

// c limits the content before padding; an axis of 0 or less is unlimited. Only the image shrinks
// to meet a limit, so long text can still exceed it. With c 100 by 20, an image of 40 by 40 and
// text of 30 by 10 in position 0, the height decides, the image becomes 20 by 20 and the result is
// 50 by 20 plus padding.
Vector2f GUIStyle::CalcSize(const GUIDisplayState& state, const GUIContent& content, const Vector2f& c) const
{
    if (m_FixedWidth != 0.0f && m_FixedHeight != 0.0f)
        return Vector2f(m_FixedWidth, m_FixedHeight);
    const bool cw = c.x > 0.0f, ch = c.y > 0.0f;
    float tw = 0, th = 0, iw = 0, ih = 0;
    if (!content.text.empty() && m_ImagePosition != 2)
        if (TextMeshGenerator* g = GetTextMeshForMeasure(state, Rectf(), content))
        {
            tw = g->GetBounds().width;
            th = g->GetBounds().height;
        }
    Texture* image = ResolveTexture(content.image);
    if (image != nullptr && m_ImagePosition != 3)
    {
        iw = float(image->GetDataWidth());
        ih = float(image->GetDataHeight());
    }
    Vector2f size;
    switch (m_ImagePosition)
    {
    case 0:
        if (iw > 0)
        {
            bool widthLimited = false, heightLimited = false;
            if (ch && ih > c.y)
            {
                if (cw && tw + iw > c.x && c.x / iw <= c.y / ih)
                    widthLimited = true;
                else
                    heightLimited = true;
            }
            else if (cw && tw + iw > c.x)
                widthLimited = true;
            if (heightLimited)
            {
                // iw is computed first because it needs the old ih.
                iw = iw * c.y / ih;
                ih = c.y;
            }
            else if (widthLimited)
            {
                const float nw = c.x - tw;
                ih = ih * nw / iw;
                iw = nw;
            }
        }
        size = Vector2f(tw + iw, std::max(ih, th));
        break;
    case 1:
        if (ih > 0)
        {
            bool widthLimited = false, heightLimited = false;
            if (ch && th + ih > c.y)
            {
                if (cw && iw > c.x && c.x / iw <= c.y / ih)
                    widthLimited = true;
                else
                    heightLimited = true;
            }
            else if (cw && tw > c.x)
                widthLimited = true;
            if (heightLimited)
            {
                const float nh = c.y - th;
                iw = iw * nh / ih;
                ih = nh;
            }
            else if (widthLimited)
            {
                ih = ih * c.x / iw;
                iw = c.x;
            }
        }
        size = Vector2f(std::max(iw, tw), th + ih);
        break;
    case 2:
        size = Vector2f(iw, ih);
        break;
    case 3:
        size = Vector2f(tw, th);
        break;
    default:
        break;
    }
    // Empty content still takes one line, so an empty text field does not collapse. An image-only
    // style is exempt.
    if (content.text.empty() && image == nullptr && m_ImagePosition != 2)
        size.y = GetLineHeight();
    size.x += float(m_Padding.m_Left + m_Padding.m_Right);
    size.y += float(m_Padding.m_Top + m_Padding.m_Bottom);
    if (m_FixedWidth != 0.0f)
        size.x = m_FixedWidth;
    if (m_FixedHeight != 0.0f)
        size.y = m_FixedHeight;
    return size;
}

float GUIStyle::CalcHeight(const GUIDisplayState& state, const GUIContent& content, float width) const
{
    if (m_FixedHeight != 0.0f)
        return m_FixedHeight;
    Texture* image = ResolveTexture(content.image);
    const float ih = image != nullptr ? float(image->GetDataHeight()) : 0.0f;
    // Wrapping is what makes the height depend on the width. The 1000 matters only for the image
    // scale in GetTextMesh, where it sets the height limit for an image beside wrapped text.
    TextMeshGenerator* g = GetTextMeshForMeasure(state, Rectf(0, 0, width, 1000), content);
    const float th = g != nullptr ? g->GetBounds().height : 0.0f;
    float h = 0.0f;
    switch (m_ImagePosition)
    {
    case 0:
        h = std::max(ih, th);
        break;
    case 1:
        h = ih + th;
        break;
    case 2:
        h = ih;
        break;
    case 3:
        h = th;
        break;
    default:
        break;
    }
    return h + float(m_Padding.m_Top + m_Padding.m_Bottom);
}

// Without text operations and without a fixed width, both outputs keep what the caller put in, so
// they need values beforehand.
void GUIStyle::CalcMinMaxWidth(const GUIDisplayState& state, const GUIContent& content, float& minimum,
                               float& maximum) const
{
    if (m_FixedWidth != 0.0f)
    {
        minimum = maximum = m_FixedWidth;
        return;
    }
    TextRenderingOperations* text = GetTextRenderingOperations();
    if (text == nullptr)
        return;
    TextMeshGenerator* g =
        text->GetTextMeshGenerator(reinterpret_cast<const uint16_t*>(content.text.data()), int(content.text.size()),
                                   GetCurrentFont(), m_Alignment, 3, 0.0f, 16.0f, 1.0f, m_RichText, true,
                                   ColorRGBA32(255, 255, 255, 255), state.pixelsPerPoint, m_FontSize, m_FontStyle);
    const float t = g != nullptr ? g->GetBounds().width : 0.0f;
    maximum = t;
    // Wrapped text may shrink to 32, or to its own width if that is less: t 120 gives 32 to 120,
    // and t 20 gives 20 for both. An image 40 wide beside the first makes that 72 to 160.
    minimum = m_WordWrap ? std::min(t, 32.0f) : t;
    if (Texture* image = ResolveTexture(content.image))
    {
        const float iw = float(image->GetDataWidth());
        switch (m_ImagePosition)
        {
        case 0:
            minimum += iw;
            maximum += iw;
            break;
        case 1:
            minimum = std::max(minimum, iw);
            maximum = std::max(maximum, iw);
            break;
        case 2:
            minimum = maximum = iw;
            break;
        default:
            break;
        }
    }
    minimum += float(m_Padding.m_Left + m_Padding.m_Right);
    maximum += float(m_Padding.m_Left + m_Padding.m_Right);
}

// The result has the content and clip offsets added. GetCursorStringIndex subtracts the same two
// before its lookup, so a change to one must be made in both.
Vector2f GUIStyle::GetCursorPixelPosition(const GUIDisplayState& state, const Rectf& rect, const GUIContent& content,
                                          int index) const
{
    TextMeshGenerator* g = GetTextMeshForMeasure(state, rect, content);
    TextRenderingOperations* text = GetTextRenderingOperations();
    if (g == nullptr || text == nullptr)
        return Vector2f();
    const Vector2f p = text->GetCursorPosition(*g, ContentRect(rect), index);
    return Vector2f(p.x + m_ContentOffset.x + m_ClipOffset.x, p.y + m_ContentOffset.y + m_ClipOffset.y);
}

int GUIStyle::GetCursorStringIndex(const GUIDisplayState& state, const Rectf& rect, const GUIContent& content,
                                   const Vector2f& point) const
{
    TextMeshGenerator* g = GetTextMeshForMeasure(state, rect, content);
    TextRenderingOperations* text = GetTextRenderingOperations();
    if (g == nullptr || text == nullptr)
        return 0;
    const Vector2f p(point.x - m_ContentOffset.x - m_ClipOffset.x, point.y - m_ContentOffset.y - m_ClipOffset.y);
    return text->GetCursorIndex(*g, ContentRect(rect), p);
}

void GUIStyle::DrawCursor(GUIDisplayState& state, const Rectf& rect, const GUIContent& content, int index,
                          const ColorRGBAf& cursorColor) const
{
    if (!state.enabled)
        return;
    const Vector2f p = GetCursorPixelPosition(state, rect, content, index);
    // GetCursorPixelPosition added the clip offset, and it is taken off again here. The cursor
    // then moves with the content offset only, as the text placed by CalcContentRects does.
    GetGUIDrawOperations().DrawTexture(Rectf(p.x - m_ClipOffset.x, p.y - m_ClipOffset.y, 1, GetLineHeight()), 0,
                                       RectOffset(), Pack(cursorColor * state.color));
}

// Makes a caret when first equals last and a highlight otherwise; the two may come in either
// order. The text belongs on top, so DrawWithTextSelection calls this before DrawContent.
void GUIStyle::DrawTextSelection(GUIDisplayState& state, const Rectf& rect, const GUIContent& content, int first,
                                 int last, const ColorRGBAf& cursorColor, const ColorRGBAf& selectionColor) const
{
    if (!state.enabled)
        return;
    const Rectf& visible = state.clip.GetVisibleRect();
    SetGUIClipTextureRect(visible);
    Rectf area = ContentRect(rect);
    const bool clipped = m_TextClipping == 1;
    if (clipped)
    {
        const Rectf i = Intersect(area, visible);
        area = Rectf(i.x + m_ContentOffset.x + m_ClipOffset.x, i.y + m_ContentOffset.y + m_ClipOffset.y, i.width,
                     i.height);
        SetGUIClipTextureRect(area);
    }
    const float L = GetLineHeight();
    GUIDrawOperations& draw = GetGUIDrawOperations();
    auto cursorAt = [&](int index)
    {
        Vector2f p = GetCursorPixelPosition(state, rect, content, index);
        return Vector2f(p.x - m_ClipOffset.x, p.y - m_ClipOffset.y);
    };
    if (first == last)
    {
        Vector2f p = cursorAt(first);
        // At the end of a text that fills the rectangle, the caret would fall on the first column
        // outside, so it moves back by one.
        if (first == int(content.text.size()) && p.x >= rect.x + rect.width)
            p.x -= 1.0f;
        draw.DrawTexture(Rectf(p.x, p.y, 1, L), 0, RectOffset(), Pack(cursorColor * state.color));
    }
    else
    {
        const ColorRGBA32 c = Pack(selectionColor * state.color);
        const Vector2f a = cursorAt(std::min(first, last));
        const Vector2f b = cursorAt(std::max(first, last));
        // Equal y means one line. Otherwise there are three bands: the rest of the first line, the
        // full lines between, and the last line up to b. With L 16, an area from x 0 to 100, a at
        // 50, 0 and b at 30, 32, they are 50 by 16 at y 0, 100 by 16 at y 16, and 31 by 16 at y
        // 32. On adjacent lines the middle band has height 0.
        if (a.y == b.y)
            draw.DrawTexture(Rectf(a.x, a.y, b.x - a.x + 1, L), 0, RectOffset(), c);
        else
        {
            draw.DrawTexture(Rectf(a.x, a.y, area.x + area.width - a.x, L), 0, RectOffset(), c);
            draw.DrawTexture(Rectf(area.x, a.y + L, area.width, b.y - a.y - L), 0, RectOffset(), c);
            if (b.x != area.x)
                draw.DrawTexture(Rectf(area.x, b.y, b.x - area.x + 1, L), 0, RectOffset(), c);
        }
    }
    if (clipped)
        SetGUIClipTextureRect(visible);
}

void GUIStyle::DrawCompositionUnderline(GUIDisplayState& state, const Rectf& rect, const GUIContent& content, int first,
                                        int last, const GUIStyleState& styleState) const
{
    if (!state.enabled)
        return;
    const Rectf& visible = state.clip.GetVisibleRect();
    SetGUIClipTextureRect(visible);
    Rectf area = ContentRect(rect);
    const bool clipped = m_TextClipping == 1;
    if (clipped)
    {
        const Rectf i = Intersect(area, visible);
        area = Rectf(i.x + m_ContentOffset.x + m_ClipOffset.x, i.y + m_ContentOffset.y + m_ClipOffset.y, i.width,
                     i.height);
        SetGUIClipTextureRect(area);
    }
    const ColorRGBA32 c = Pack(styleState.m_TextColor * state.color * state.contentColor);
    const float L = GetLineHeight();
    // The bar is 3 percent of the line height but at least 1, and its lower edge sits at 95
    // percent: L 100 gives a bar 3 thick at 92, L 20 one 1 thick at 18.
    const float thickness = std::max(0.03f * L, 1.0f);
    const float below = 0.95f * L - thickness;
    const Vector2f a = GetCursorPixelPosition(state, rect, content, std::min(first, last)) - m_ClipOffset;
    const Vector2f b = GetCursorPixelPosition(state, rect, content, std::max(first, last));
    const float endX = b.x - m_ClipOffset.x;
    const float limit = b.y - m_ClipOffset.y - 0.01f;
    const float right = area.x + area.width;
    GUIDrawOperations& draw = GetGUIDrawOperations();
    float top = a.y;
    float start = a.x;
    if (limit > a.y)
    {
        draw.DrawTexture(Rectf(a.x, top + below, right - a.x + 1, thickness), 0, RectOffset(), c);
        top += std::ceil(L);
        for (; top < limit; top += std::ceil(L))
            draw.DrawTexture(Rectf(area.x, top + below, right - area.x + 1, thickness), 0, RectOffset(), c);
        start = area.x;
    }
    draw.DrawTexture(Rectf(start, top + below, endX - start + 1, thickness), 0, RectOffset(), c);
    if (clipped)
        SetGUIClipTextureRect(visible);
}

void GUIStyle::DrawWithTextSelection(GUIDisplayState& state, const Rectf& rect, const GUIContent& content, bool hover,
                                     bool active, bool on, bool focus, bool composition, int first, int last,
                                     const ColorRGBAf& cursorColor, const ColorRGBAf& selectionColor) const
{
    const float width = m_FixedWidth != 0.0f ? m_FixedWidth : rect.width;
    const float height = m_FixedHeight != 0.0f ? m_FixedHeight : rect.height;
    const Rectf drawn(Snap(rect.x), Snap(rect.y), Snap(width), Snap(height));
    const GUIStyleState& s = GetStyleState(state, hover, active, on, focus);
    DrawBackground(state, drawn, s);
    if (focus)
    {
        // An input method's text is underlined, with the cursor at its end.
        if (composition)
        {
            DrawCompositionUnderline(state, drawn, content, first, last, s);
            first = last;
        }
        DrawTextSelection(state, drawn, content, first, last, cursorColor, selectionColor);
    }
    DrawContent(state, drawn, content, s);
}

void GUILabel(GUIDisplayState& state, const Rectf& rect, const GUIContent& content, const GUIStyle& style)
{
    const InputEvent& e = state.GetEvent();
    // Labels take no control ID and react to repaint alone, so adding one does not move the IDs of
    // other controls.
    if (e.m_Type != InputEvent::kRepaint)
        return;
    style.Draw(state, rect, content, /*hover=*/false, /*active=*/false, /*on=*/false, /*focus=*/false);
    const Vector2f m(e.m_MousePosition[0], e.m_MousePosition[1]);
    const Rectf& v = state.clip.GetVisibleRect();
    auto in = [&](const Rectf& r) { return m.x >= r.x && m.x < r.x + r.width && m.y >= r.y && m.y < r.y + r.height; };
    if (!content.tooltip.empty() && in(rect) && in(v))
        state.SetMouseTooltip(content.tooltip);
}

namespace
{
bool Inside(const InputEvent& e, const Rectf& r)
{
    return e.m_MousePosition[0] >= r.x && e.m_MousePosition[0] < r.x + r.width && e.m_MousePosition[1] >= r.y &&
           e.m_MousePosition[1] < r.y + r.height;
}

// 0 nothing, 1 clicked (mouse or space).
int ButtonLogic(GUIDisplayState& state, const Rectf& rect, int id)
{
    InputEvent& e = state.GetEvent();
    int& hot = state.shared->hotControl;
    // The filtered type decides, not the event's own, so a disabled control reaches none of the
    // named cases. Setting the event's type to used afterwards keeps the controls that follow from
    // acting on it too.
    switch (state.GetEventTypeForControl(e, id))
    {
    case InputEvent::kMouseDown:
        if (Inside(e, rect))
        {
            hot = id;
            e.m_Type = InputEvent::kUsed;
        }
        return 0;
    case InputEvent::kMouseUp:
        if (hot == id)
        {
            // The hot control is given up in any case, but the click counts only inside, so
            // dragging off before letting go cancels it.
            hot = 0;
            e.m_Type = InputEvent::kUsed;
            if (Inside(e, rect))
            {
                state.changed = 1;
                return 1;
            }
        }
        return 0;
    case InputEvent::kMouseDrag:
        if (hot == id)
            e.m_Type = InputEvent::kUsed;
        return 0;
    case InputEvent::kKeyDown:
        // 32 is the space character. It works only for the control with the keyboard focus, and
        // clicks at once without waiting for a release.
        if (e.m_Character == 32 && state.keyboardControl == id)
        {
            e.m_Type = InputEvent::kUsed;
            state.changed = 1;
            return 1;
        }
        return 0;
    default:
        return 0;
    }
}
} // namespace

bool GUIButtonBehaviour(GUIDisplayState& state, const Rectf& rect, const GUIContent& content, const GUIStyle& style,
                        int id)
{
    if (state.GetEventTypeForControl(state.GetEvent(), id) == InputEvent::kRepaint)
    {
        style.DrawControl(state, rect, content, id, false);
        return false;
    }
    return ButtonLogic(state, rect, id) == 1;
}

bool GUIButton(GUIDisplayState& state, const Rectf& rect, const GUIContent& content, const GUIStyle& style)
{
    // Taken on every event, whatever its type: IDs are matched by the order of hints, so a call
    // skipped in one event could change the IDs of the controls after it.
    const int id = state.GetControlIDWithRect(kGUIButtonHint, 0, rect);
    return GUIButtonBehaviour(state, rect, content, style, id);
}

// The caller holds the value: the flipped one is returned only in the event of the click, and has
// to be passed back in next time. ButtonLogic sets the changed flag in that same event.
bool GUIToggleBehaviour(GUIDisplayState& state, const Rectf& rect, bool value, const GUIContent& content,
                        const GUIStyle& style, int id)
{
    if (state.GetEventTypeForControl(state.GetEvent(), id) == InputEvent::kRepaint)
    {
        style.DrawControl(state, rect, content, id, value);
        return value;
    }
    return ButtonLogic(state, rect, id) == 1 ? !value : value;
}

/*
 * Places a texture on the screen from its transform and pixel inset and draws it as a nine-slice
 * grid. Each element keeps its own property sheet holding the texture and its scale, which
 * BuildPropertySheet makes anew on loading and when the texture or colour is set. At draw time
 * RenderGUIElement first rebuilds the sheet if the texture's size or mip cut has changed, then
 * DrawElement copies it into the shared material.
 */
#include "Runtime/Lighting/GUIElements/GUITexture.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/GUIElements/DrawGUITexture.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/ProjectionServices.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>

// The class cleanup drops the shared material that elements have in common; an element's
// destructor releases only its own sheet.
QUELT_REGISTER_CORE_CLASS(GUITexture, nullptr, nullptr, &GUITexture::CleanupClass);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(GUITexture)

GUITexture::GUITexture(MemLabelIdentifier label, ObjectCreationMode mode)
    : GUIElement(label, mode), m_TextureMipCut(Texture::GetMasterTextureLimit())
{
}

GUITexture::~GUITexture()
{
    if (m_Properties != nullptr)
        m_Properties->Release();
}

void GUITexture::CleanupClass()
{
    CleanupGUITextureMaterial();
}

void GUITexture::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // The sheet is not among the values Reset restores; it is derived from the loaded texture
    // reference and so is built here.
    BuildPropertySheet();
}

void GUITexture::Reset()
{
    Super::Reset();
    m_LeftBorder = m_RightBorder = m_TopBorder = m_BottomBorder = 0;
    m_Color = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f);
    m_PixelInset = Rectf(0, 0, 0, 0);
}

Texture* GUITexture::GetTexture() const
{
    // A stored reference to an object of another class is no texture.
    Object* object = PPtrBase::Dereference(m_Texture.GetInstanceID());
    return object != nullptr && object->IsDerivedFrom(int(ClassID(Texture))) ? static_cast<Texture*>(object) : nullptr;
}

// The number of top mip levels left out for this texture, the same shift SetGUITextureProperties
// uses for the scale.
int GUITexture::EffectiveMipCut(const Texture& texture) const
{
    return texture.HasMipMap() ? Texture::GetMasterTextureLimit() : 0;
}

void GUITexture::SetTexture(Texture* texture)
{
    // The reference is stored first because BuildPropertySheet reads the texture back through
    // GetTexture.
    m_Texture = texture;
    if (texture != nullptr)
    {
        // These three values record what the sheet was built for, and RenderGUIElement compares
        // against them.
        m_TextureWidth = texture->GetDataWidth();
        m_TextureHeight = texture->GetDataHeight();
        m_TextureMipCut = EffectiveMipCut(*texture);
    }
    BuildPropertySheet();
}

void GUITexture::SetColor(const ColorRGBAf& color)
{
    m_Color = color;
    BuildPropertySheet();
}

void GUITexture::BuildPropertySheet()
{
    InitGUITextureMaterial();
    Texture* texture = GetTexture();
    // Without a texture the existing sheet is left as it is; RenderGUIElement also stops at a null
    // texture, so it is not drawn.
    if (texture == nullptr)
        return;
    if (m_Properties != nullptr)
        m_Properties->Release();
    Quelt::Material* material = GetGUITextureMaterial();
    Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    // The shader's default sheet brings its other properties along. Without a shader an empty
    // sheet still takes the texture and its scale.
    m_Properties = shader != nullptr ? shader->CreateDefaultPropertySheet(GetMemoryLabel())
                                     : QUELT_NEW(ShaderPropertySheet, GetMemoryLabel())(GetMemoryLabel());
    SetGUITextureProperties(*m_Properties, *texture);
}

// The transform gives the rectangle as fractions of the camera's size, and the inset is added in
// pixels. At position 0.5 and scale 1 on a width of 640, an inset with x = 10 and width = -20
// gives edges 10 and 630, so a width of 620. The origin of k is not used.
Rectf GUITexture::GetScreenRect(const Rectf& k)
{
    const Transform* t = GetGameObjectPtr() != nullptr ? QueryComponent<Transform>() : nullptr;
    const Vector3f p = t != nullptr ? t->GetPosition() : Vector3f(0, 0, 0);
    const Vector3f s = t != nullptr ? t->GetWorldScaleLossy() : Vector3f(1, 1, 1);
    Rectf r;
    r.x = (p.x - s.x / 2) * k.width + m_PixelInset.x;
    const float right = (p.x + s.x / 2) * k.width + m_PixelInset.x + m_PixelInset.width;
    r.width = right - r.x;
    r.y = (p.y - s.y / 2) * k.height + m_PixelInset.y;
    const float top = (p.y + s.y / 2) * k.height + m_PixelInset.y + m_PixelInset.height;
    r.height = top - r.y;
    return r;
}

void GUITexture::RenderGUIElement(const Rectf& k)
{
    Texture* texture = GetTexture();
    if (texture == nullptr)
        return;
    // A texture can change its size, and the global mip limit can move, without this element being
    // told. The stored scale would then be out of date.
    if (texture->GetDataWidth() != m_TextureWidth || texture->GetDataHeight() != m_TextureHeight ||
        EffectiveMipCut(*texture) != m_TextureMipCut)
    {
        m_TextureWidth = texture->GetDataWidth();
        m_TextureHeight = texture->GetDataHeight();
        m_TextureMipCut = EffectiveMipCut(*texture);
        BuildPropertySheet();
    }
    GfxDevice& device = GetGfxDevice();
    GfxDeviceMatrixState saved(device);
    // The projection starts at (0, 0), matching GetScreenRect, which leaves out the camera's
    // origin.
    LoadPixelOrthoProjection(Rectf(0, 0, k.width, k.height), device, true, false);
    DrawElement(GetScreenRect(k), *texture);
}

void GUITexture::DrawElement(const Rectf& screen, Texture& texture)
{
    // The material may not have existed when the sheet was built, so its creation is tried again
    // here.
    InitGUITextureMaterial();
    Quelt::Material* material = GetGUITextureMaterial();
    if (material == nullptr)
        return;
    // The shared material carries this element's sheet for its passes.
    if (m_Properties != nullptr)
        material->GetWritableProperties().CopyFrom(*m_Properties);
    else
        SetGUITextureProperties(material->GetWritableProperties(), texture);
    GUITextureGeometry g;
    g.screen = screen;
    g.textureWidth = texture.GetDataWidth();
    g.textureHeight = texture.GetDataHeight();
    g.left = m_LeftBorder;
    g.right = m_RightBorder;
    g.top = m_TopBorder;
    g.bottom = m_BottomBorder;
    g.color = ColorRGBA32(m_Color);
    // The rectangle from GetScreenRect has y up, so row 0 and the bottom border belong at
    // screen.y.
    g.rows = kGUIRowsYUp;
    // With this the element draws 16 vertices even when its four borders are zero.
    g.alwaysGrid = true;
    DrawGUITextureGeometry(g, material);
}

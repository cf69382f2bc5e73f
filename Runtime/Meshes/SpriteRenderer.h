#pragma once
// SpriteRenderer (class 212): draws one sprite on its game object, tinted
// and optionally mirrored on either axis. Its geometry is written anew each
// frame into the device's dynamic geometry: alone through Render, or many
// sprites at once through RenderMultiple, where jobs copy every sprite's
// mesh into one range drawn with one call. Main thread only; the batch jobs
// read only their records and the geometries they hold references to.

#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Meshes/Sprite.h"
#include "Runtime/Rendering/Renderer.h"

class SpriteRenderer : public Renderer
{
    QUELT_DECLARE_SEALED_OBJECT_CLASS(SpriteRenderer, Renderer, ClassIDType(212), "SpriteRenderer")
public:
    SpriteRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~SpriteRenderer() override;
    static void InitializeClass();
    static void CleanupClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void SmartReset() override;
    void UpdateLocalAABB() override;

    void Render(int materialIndex, const ChannelAssigns& channels) override;
    bool AllowsBatching() const override { return true; }
    void RenderMultiple(const RenderMultipleMeshData& batch, const ChannelAssigns& channels) override;
    void UpdateTransformInfo() override;

    void SetSprite(PPtr<Sprite> sprite);
    PPtr<Sprite> GetSprite() const { return m_Sprite; }
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color) { m_Color = color; }
    bool GetFlipX() const { return m_FlipX; }
    void SetFlipX(bool flip) { m_FlipX = flip; }
    bool GetFlipY() const { return m_FlipY; }
    void SetFlipY(bool flip) { m_FlipY = flip; }

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Sprite, "m_Sprite");
        transfer.Transfer(m_Color, "m_Color");
        transfer.Align();
        transfer.Transfer(m_FlipX, "m_FlipX");
        transfer.Transfer(m_FlipY, "m_FlipY");
        transfer.Align();
    }

private:
    void SetSpriteProperties(const Sprite& sprite);

    PPtr<Sprite> m_Sprite;
    ColorRGBAf m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    bool m_FlipX = false;
    bool m_FlipY = false;
};

// Position, colour and first texture coordinate always; normal and tangent
// when the shader reads them.
uint32_t GetSpriteChannelMask(const ChannelAssigns& channels);
// Linear in a linear colour space (the answer last computed on the main
// thread; any thread), 8-bit, red and blue exchanged where the
// device reads colours swizzled.
ColorRGBA32 GetSpriteVertexColor(const ColorRGBAf& color);

// Limits of one batch: 16-bit indices with a running base, 64 sprites per
// job, 128 jobs per batch.
const uint32_t kSpriteBatchMaxVertices = 32767;
const int kSpritesPerBatchJob = 64;
const int kSpriteBatchMaxJobs = 128;
// The default sprite material, or null before it is loaded.
Quelt::Material* GetDefaultSpriteMaterial();

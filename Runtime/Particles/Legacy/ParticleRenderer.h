#pragma once
// ParticleRenderer (class 26): draws the legacy particles of the emitter on
// its game object as CPU-built quads in the current camera's view space,
// one draw from the device's dynamic geometry. Main thread only.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Particles/Legacy/LegacyParticles.h"
#include "Runtime/Rendering/Renderer.h"

struct UVAnimation
{
    int xTile = 1;
    int yTile = 1;
    float cycles = 1.0f;
    static const char* GetTypeString() { return "UVAnimation"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return true; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(xTile, "x Tile");
        transfer.Transfer(yTile, "y Tile");
        transfer.Transfer(cycles, "cycles");
    }
};

struct ParticleVertex
{
    Vector3f position;
    Vector3f normal;
    ColorRGBA32 color;
    float uv[2];
};
static_assert(sizeof(ParticleVertex) == 36, "a legacy particle vertex is 36 bytes");

enum LegacyParticleRenderMode
{
    kLegacyBillboard = 0,
    kLegacyStretch = 1,
    kLegacySortedBillboard = 2,
    kLegacyStretchBack = 3,
    kLegacyHorizontalBillboard = 4,
    kLegacyVerticalBillboard = 5,
};

// Everything the quads of one draw depend on besides the particles.
struct LegacyQuadSettings
{
    int mode = 0;
    Matrix4x4f viewMatrix = Matrix4x4f::identity; // simulation space to view space
    Vector3f cameraVelocity = Vector3f(0, 0, 0);  // in simulation space
    Vector3f cameraForward = Vector3f(0, 0, 1);   // in world space
    float cameraVelocityScale = 0.0f;
    float lengthScale = 2.0f;
    float velocityScale = 0.0f;
    float sizeA = 0.0f, sizeB = 0.0f; // the size limit at depth z is a·z + b
    const Rectf* uvFrames = nullptr;
    int uvFrameCount = 0;
    int totalFrames = 0;
    bool swapRedBlue = false;
};

// Four vertices per particle into out; the particles' order is kept.
void BuildLegacyParticleQuads(const Particle* particles, size_t count, const LegacyQuadSettings& s,
                              ParticleVertex* out);
// The gnome sort of the sorted billboards: farthest first.
void SortLegacyParticlesByDepth(ParticleArray& particles, const Matrix4x4f& viewMatrix);

class ParticleRenderer : public Renderer
{
    QUELT_DECLARE_SEALED_OBJECT_CLASS(ParticleRenderer, Renderer, ClassIDType(26), "ParticleRenderer")
public:
    ParticleRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ParticleRenderer() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void UpdateRenderer() override;
    void UpdateTransformInfo() override;
    void Render(int subsetIndex, const ChannelAssigns& channels) override;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    void GenerateUVFrames();
    void SetUVAnimationXTile(int value);
    void SetUVAnimationYTile(int value);
    void SetUVAnimationCycles(float value);
    void SetUVFrames(const Rectf* frames, int count);
    int GetUVFrameCount() const { return int(m_UVFrames.size()); }
    const Rectf* GetUVFrames() const { return m_UVFrames.data(); }
    const UVAnimation& GetUVAnimation() const { return m_UVAnimation; }

    float cameraVelocityScale = 0.0f;
    int stretchParticles = 0;
    float lengthScale = 2.0f;
    float velocityScale = 0.0f;
    float maxParticleSize = 0.25f;

private:
    void ApplyDefaults();
    UVAnimation m_UVAnimation;
    dynamic_array<Rectf> m_UVFrames;
    // The padded particle bounds of the last refresh, in simulation space.
    AABB m_ParticleBox;
    bool m_HasParticleBox = false;
    bool m_ParticleBoxInWorld = true;
};

template <class TransferFunction> void ParticleRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(cameraVelocityScale, "m_CameraVelocityScale");
    transfer.Transfer(stretchParticles, "m_StretchParticles");
    transfer.Transfer(lengthScale, "m_LengthScale");
    transfer.Transfer(velocityScale, "m_VelocityScale");
    transfer.Transfer(maxParticleSize, "m_MaxParticleSize");
    // Before the sheet had rows it had only a frame count.
    if (transfer.IsOldVersion(1))
        transfer.Transfer(m_UVAnimation.xTile, "m_AnimatedTextureCount");
    else
        transfer.Transfer(m_UVAnimation, "UV Animation");
}

void RegisterParticleRendererClass();

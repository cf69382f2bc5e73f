// The realtime probe renders: scheduling, time slicing, the render-texture
// pool, the probe camera, the cube filtering and the final blend.

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Rotations.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/ReflectionProbeManager.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Objects/ActiveColorSpace.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CubeFaceDrawing.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture2D.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
const int kAllFaces = 63;
const int kFilterPoint = 0;
const int kFilterTrilinear = 2;
const float kFirstFaceDepth = 0.99998474f;

int CurrentFrame()
{
    const ReflectionProbeServices& s = GetReflectionProbeServices();
    return s.frameCount != nullptr ? s.frameCount() : 0;
}

int ReflectionBounces()
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    return std::clamp(settings != nullptr ? settings->GetReflectionBounces() : 1, 1, 5);
}

bool DeviceAllowsProbeMipMaps()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (IsGfxDeviceCreated() && GetGfxDevice().GetRenderer() == kGfxRendererOpenGLES20)
        return caps.hasMipMappedRenderTextures;
    return caps.shaderCaps > 20;
}

// The largest edge the probe settings offer: a damaged file asking for
// more would allocate gigabytes of cube faces.
const int kMaxProbeResolution = 2048;

// A probe whose resolution no texture of this device can have is refused
// when it is scheduled, so that no render of it starts.
bool CheckProbeResolution(const ReflectionProbe& probe)
{
    const int r = probe.GetResolution();
    const int limit = kMaxProbeResolution;
    if (r >= 2 && r <= limit && (r & (r - 1)) == 0)
        return true;
    ErrorStringObject(("Reflection probe resolution " + std::to_string(r) + " is not a power of two from 2 to " +
                       std::to_string(limit) + "; the probe is not rendered")
                          .c_str(),
                      probe.GetInstanceID());
    return false;
}

// Made once from the shader of that name and kept; null when the shader
// is missing.
Quelt::Material* SharedMaterial(int32_t& instanceID, const char* shaderName)
{
    if (Quelt::Material* kept = dynamic_cast<Quelt::Material*>(PPtrBase::Dereference(instanceID)))
        return kept;
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader(shaderName) : nullptr;
    if (shader == nullptr)
        return nullptr;
    Quelt::Material* material = Quelt::Material::CreateMaterial(*shader, kHideAndDontSave);
    instanceID = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

// Without a manager the blend material is kept here.
int32_t gBlendMaterial = 0;

void DrawFace(Quelt::Material& material, RenderTexture& destination, int face, int mipLevel, float& depth)
{
    const ReflectionProbeServices& s = GetReflectionProbeServices();
    if (s.drawFace != nullptr)
        s.drawFace(material, destination, face, mipLevel, depth);
    else
        RenderCubeFace(material, destination, face, mipLevel, depth);
    depth -= 1.0f / 65536.0f;
}

void DrawAllFaces(Quelt::Material& material, RenderTexture& destination, int mask, int mipLevel, float& depth,
                  int& lastFace)
{
    for (int face = 0; face < 6; ++face)
        if (mask & (1 << face))
        {
            DrawFace(material, destination, face, mipLevel, depth);
            lastFace = face;
        }
}
} // namespace

Hash128 ComputeReflectionProbePoolKey(uint64_t deviceState, int type, int resolution, bool hdr, int colorSpace)
{
    Hash128 h(0, 0);
    const int32_t t = type, r = resolution, c = colorSpace;
    const uint8_t hdrByte = hdr ? 1 : 0, sRGB = (colorSpace == 1 && !hdr) ? 1 : 0;
    SpookyHash128(&deviceState, sizeof(deviceState), h);
    SpookyHash128(&t, 4, h);
    SpookyHash128(&r, 4, h);
    SpookyHash128(&hdrByte, 1, h);
    SpookyHash128(&c, 4, h);
    SpookyHash128(&sRGB, 1, h);
    return h;
}

float ReflectionProbeConvolutionSourceLevel(int size, int level)
{
    if ((size >> level) == 1)
        return 7.0f;
    const double r = level / 6.0;
    const double s = std::pow(r, 1.9) * 2.0 * size;
    // Below the finest level the chain has nothing to offer.
    if (s < 1.0)
        return -1.0f;
    double e = 256.0;
    int exponent = 7;
    while (s < e)
    {
        e *= 0.5;
        --exponent;
    }
    return float(exponent + (s - e) / e);
}

// ---- The probe's side ----

int ReflectionProbe::RenderProbe(int targetTextureInstanceID, bool force)
{
    if (m_RenderPending && !force)
        return m_LastRequestedFrame;
    m_RenderPending = false;
    m_TargetTexture = targetTextureInstanceID;
    ReflectionProbeManager* manager = GetReflectionProbeManagerPtr();
    if (manager != nullptr)
        manager->ReleaseRenderTexturePair(*this);
    m_BorrowedPair = nullptr;
    if (m_TimeSlicingMode == kSliceNoTimeSlicing)
        RequestImmediateRender();
    else if (manager != nullptr)
        manager->ScheduleTimeSlicedRender(*this, m_TimeSlicingMode);
    m_LastRequestedFrame = CurrentFrame();
    return m_LastRequestedFrame;
}

void ReflectionProbe::RequestImmediateRender()
{
    ReflectionProbeManager* manager = GetReflectionProbeManagerPtr();
    if (m_Mode == kModeRealtime && manager != nullptr && manager->IsRegistered(*this))
        manager->ScheduleImmediateRender(*this);
}

RenderTexture* ReflectionProbe::CreateRenderTexture(bool mipmaps) const
{
    RenderTexture* texture =
        static_cast<RenderTexture*>(Object::Produce(ClassID(RenderTexture), 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    texture->SetName(GetName());
    texture->SetHideFlags(kHideAndDontSave);
    texture->SetWidth(m_Resolution);
    texture->SetHeight(m_Resolution);
    const bool device = IsGfxDeviceCreated();
    texture->SetColorFormat(device
                                ? (m_HDR ? GetGfxDevice().GetDefaultHDRRTFormat() : GetGfxDevice().GetDefaultRTFormat())
                                : (m_HDR ? kRTFormatARGBHalf : kRTFormatARGB32));
    texture->SetDepthFormat(kDepthFormatNone);
    texture->SetDimension(m_Type == kTypeCube ? kTexDimCube : kTexDim2D);
    texture->SetSRGBReadWrite(GetActiveColorSpace() == kLinearColorSpace && !m_HDR);
    texture->SetMipMap(mipmaps);
    texture->SetGenerateMips(false);
    if (mipmaps)
        texture->SetFilterMode(kFilterTrilinear);
    texture->SetAnisoLevel(0);
    texture->AwakeFromLoad(kAwakeCreatedFromCode);
    texture->Create();
    return texture;
}

bool ReflectionProbe::BlendCubemap(Texture* source, Texture* destination, float blend, RenderTexture& target)
{
    ReflectionProbeManager* manager = GetReflectionProbeManagerPtr();
    Quelt::Material* material =
        SharedMaterial(manager != nullptr ? manager->BlendMaterialInstanceID() : gBlendMaterial, "Hidden/CubeBlend");
    if (material == nullptr)
        return false;
    material->SetTexture(ShaderLang::FastPropertyName("_TexA"), source);
    material->SetTexture(ShaderLang::FastPropertyName("_TexB"), destination);
    material->SetFloat(ShaderLang::FastPropertyName("_value"), std::clamp(blend, 0.0f, 1.0f));
    if (GetReflectionProbeServices().drawFace == nullptr)
    {
        RenderCubeFaces(*material, kAllFaces, target);
        return true;
    }
    // Face by face through the installed draw, over the target's real levels.
    for (int m = 0; m < CountCubeFaceMipLevels(target); ++m)
    {
        material->SetFloat(ShaderLang::FastPropertyName("_Level"), float(m));
        for (int face = 0; face < kCubeFaceCount; ++face)
        {
            float depth = kCubeFaceQuadDepth;
            DrawFace(*material, target, face, m, depth);
        }
    }
    RenderTexture::SetActive(nullptr);
    return true;
}

// ---- Scheduling ----

void ReflectionProbeManager::ScheduleImmediateRender(ReflectionProbe& probe)
{
    for (const ReflectionProbeRenderStep& step : m_PendingImmediate)
        if (step.probe == &probe && step.kind == kProbeStepImmediate)
            return;
    if (!CheckProbeResolution(probe))
        return;
    probe.SetRenderPending(true);
    m_PendingImmediate.push_back(ReflectionProbeRenderStep{&probe, kAllFaces, kProbeStepImmediate});
}

void ReflectionProbeManager::ScheduleTimeSlicedRender(ReflectionProbe& probe, int timeSlicingMode)
{
    // An unregistered probe queues nothing and so must not stay pending:
    // nothing would ever finish its render.
    if (!IsRegistered(probe) || !CheckProbeResolution(probe))
    {
        probe.SetRenderPending(false);
        return;
    }
    if (timeSlicingMode == ReflectionProbe::kSliceIndividualFaces)
        for (int face = 0; face < 6; ++face)
            m_TimeSlicingQueue.push_back(ReflectionProbeRenderStep{&probe, 1 << face, kProbeStepRenderFaces});
    else
        m_TimeSlicingQueue.push_back(ReflectionProbeRenderStep{&probe, kAllFaces, kProbeStepRenderFaces});
    m_TimeSlicingQueue.push_back(ReflectionProbeRenderStep{&probe, kAllFaces, kProbeStepFilterFirst});
    m_TimeSlicingQueue.push_back(ReflectionProbeRenderStep{&probe, kAllFaces, kProbeStepFilterRestAndFinish});
    probe.SetRenderPending(true);
}

void ReflectionProbeManager::ScheduleEveryFrameProbes()
{
    for (ReflectionProbe* probe : m_Probes)
    {
        if (probe->GetRefreshMode() != ReflectionProbe::kRefreshEveryFrame ||
            probe->GetMode() != ReflectionProbe::kModeRealtime || probe->IsRenderPending())
            continue;
        probe->SetTargetTexture(0);
        ReleaseRenderTexturePair(*probe);
        if (probe->GetTimeSlicingMode() == ReflectionProbe::kSliceNoTimeSlicing)
            ScheduleImmediateRender(*probe);
        else
            ScheduleTimeSlicedRender(*probe, probe->GetTimeSlicingMode());
        probe->SetLastRequestedFrame(CurrentFrame());
    }
}

bool ReflectionProbeManager::Update()
{
    ScheduleEveryFrameProbes();
    RebuildTables();
    return ProcessRenders();
}

bool ReflectionProbeManager::ProcessRenders()
{
    const ReflectionProbeServices& s = GetReflectionProbeServices();
    m_RealtimeProbesEnabled = (s.realtimeProbesEnabled == nullptr || s.realtimeProbesEnabled()) ? 1 : 0;
    if (m_RealtimeProbesEnabled == 0)
        return false;
    // Taken out first: a step may schedule again.
    std::vector<ReflectionProbeRenderStep> immediate;
    immediate.swap(m_PendingImmediate);
    for (const ReflectionProbeRenderStep& step : immediate)
        ExecuteStep(step);
    if (m_TimeSlicingQueue.empty())
        return false;
    const ReflectionProbeRenderStep step = m_TimeSlicingQueue.front();
    m_TimeSlicingQueue.pop_front();
    ExecuteStep(step);
    return step.kind == kProbeStepFilterRestAndFinish;
}

void ReflectionProbeManager::ExecuteStep(const ReflectionProbeRenderStep& step)
{
    ReflectionProbe& probe = *step.probe;
    switch (step.kind)
    {
    case kProbeStepRenderFaces:
        RenderProbeFaces(probe, step.faceMask);
        break;
    case kProbeStepFilterFirst:
        AcquireRenderTexturePair(probe);
        FilterPair(probe, 1, 1, false);
        break;
    case kProbeStepFilterRestAndFinish:
        AcquireRenderTexturePair(probe);
        FilterPair(probe, 2, 1 << 30, true);
        FinishProbeRender(probe);
        break;
    case kProbeStepImmediate:
        for (int bounce = ReflectionBounces(); bounce > 0; --bounce)
        {
            RenderProbeFaces(probe, kAllFaces);
            FilterPair(probe, 1, 1, false);
            FilterPair(probe, 2, 1 << 30, true);
            FinishProbeRender(probe);
        }
        break;
    default:
        break;
    }
}

// ---- The pool and the camera ----

ReflectionProbeRenderTexturePair& ReflectionProbeManager::AcquireRenderTexturePair(ReflectionProbe& probe)
{
    if (ReflectionProbeRenderTexturePair* borrowed = probe.GetBorrowedPair())
        return *borrowed;
    const ReflectionProbeServices& s = GetReflectionProbeServices();
    const Hash128 key =
        ComputeReflectionProbePoolKey(s.deviceStateID != nullptr ? s.deviceStateID() : 0, probe.GetType(),
                                      probe.GetResolution(), probe.GetHDR(), GetActiveColorSpace());
    for (ReflectionProbeRenderTexturePair* pair : m_Pool)
        if (pair->free && pair->key == key)
        {
            pair->free = false;
            probe.SetBorrowedPair(pair);
            return *pair;
        }
    ReflectionProbeRenderTexturePair* pair = QUELT_NEW(ReflectionProbeRenderTexturePair, kMemRenderer)();
    pair->key = key;
    pair->free = false;
    const bool mips = DeviceAllowsProbeMipMaps();
    pair->a = probe.CreateRenderTexture(mips);
    pair->b = probe.CreateRenderTexture(mips);
    m_Pool.push_back(pair);
    probe.SetBorrowedPair(pair);
    return *pair;
}

void ReflectionProbeManager::ReleaseRenderTexturePair(ReflectionProbe& probe)
{
    if (ReflectionProbeRenderTexturePair* pair = probe.GetBorrowedPair())
        if (std::find(m_Pool.begin(), m_Pool.end(), pair) != m_Pool.end())
            pair->free = true;
    probe.SetBorrowedPair(nullptr);
}

Camera& ReflectionProbeManager::GetProbeCamera()
{
    if (Camera* kept = dynamic_cast<Camera*>(PPtrBase::Dereference(m_ProbeCamera)))
        return *kept;
    Quelt::GameObject& go =
        CreateGameObjectWithHideFlags("Reflection Probes Camera", true, kHideAndDontSave, "Camera", nullptr);
    Camera* camera = go.QueryComponent<Camera>();
    // Only ever rendered explicitly.
    camera->SetEnabled(false);
    m_ProbeCamera = camera->GetInstanceID();
    return *camera;
}

void ReflectionProbeManager::DestroyEngineObjectsForTests()
{
    for (ReflectionProbeRenderTexturePair* pair : m_Pool)
    {
        for (RenderTexture* texture : {pair->a, pair->b})
            if (texture != nullptr)
                DestroySingleObject(texture);
        pair->a = pair->b = nullptr;
    }
    if (Camera* camera = dynamic_cast<Camera*>(PPtrBase::Dereference(m_ProbeCamera)))
        DestroyObjectHighLevel(camera->GetGameObjectPtr());
    for (int32_t* id : {&m_BlurMaterial, &m_CopyMaterial, &m_BlendMaterial})
    {
        if (Object* material = PPtrBase::Dereference(*id))
            DestroySingleObject(material);
        *id = 0;
    }
    m_ProbeCamera = 0;
}

// ---- Rendering ----

void ReflectionProbeManager::PointTablesAtBlack()
{
    const Vector4f decode(1.0f, 0.01f, 0.0f, 0.0f);
    for (ReflectionProbe* probe : m_Probes)
    {
        const uint64_t index = probe->GetTableIndex();
        if (probe->GetType() == ReflectionProbe::kTypeCube && index < m_CubeData.size())
        {
            m_CubeData[index].textureID = GetBlackCubeTextureID();
            m_CubeData[index].hdrDecode = decode;
        }
        else if (probe->GetType() == ReflectionProbe::kTypeCard && index < m_CardData.size())
        {
            m_CardData[index].textureID = GetBlackTextureID();
            m_CardData[index].hdrDecode = decode;
        }
    }
    RecomputeDefaultBlendData();
}

void ReflectionProbeManager::RenderProbeFaces(ReflectionProbe& probe, int faceMask)
{
    const bool oneBounce = ReflectionBounces() == 1;
    if (oneBounce)
        PointTablesAtBlack();
    ReflectionProbeRenderTexturePair& pair = AcquireRenderTexturePair(probe);
    if (pair.a != nullptr)
    {
        if (probe.GetType() == ReflectionProbe::kTypeCube)
            RenderCubeFaces(probe, *pair.a, faceMask);
        else if (probe.GetType() == ReflectionProbe::kTypeCard)
            RenderCardPlane(probe, *pair.a);
    }
    if (oneBounce)
        RebuildTables();
}

void ReflectionProbeManager::SetCameraFromProbe(Camera& camera, const ReflectionProbe& probe)
{
    // Through 8-bit channels, as a stored colour would be.
    ColorRGBAf c = probe.GetBackgroundColor();
    auto quantise = [](float v) { return float(int(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f)) / 255.0f; };
    camera.SetBackgroundColor(ColorRGBAf(quantise(c.r), quantise(c.g), quantise(c.b), 1.0f));
    camera.SetNear(probe.GetNearClip());
    camera.SetFar(probe.GetFarClip());
    camera.SetClearFlags(int(probe.GetClearFlags()));
    camera.SetCullingMask(probe.GetCullingMask());
    camera.SetUseOcclusionCulling(probe.GetUseOcclusionCulling());
}

namespace
{
// Swaps the quality level's shadow distance for the probe's while it lives.
struct ScopedShadowDistance
{
    explicit ScopedShadowDistance(float distance)
    {
        const ReflectionProbeServices& s = GetReflectionProbeServices();
        if (s.getShadowDistance != nullptr && s.setShadowDistance != nullptr)
        {
            saved = s.getShadowDistance();
            restore = true;
            s.setShadowDistance(distance);
        }
    }
    ~ScopedShadowDistance()
    {
        if (restore)
            GetReflectionProbeServices().setShadowDistance(saved);
    }
    float saved = 0.0f;
    bool restore = false;
};
} // namespace

void ReflectionProbeManager::RenderCubeFaces(ReflectionProbe& probe, RenderTexture& target, int faceMask)
{
    target.DiscardContents(faceMask == kAllFaces, true);
    Camera& camera = GetProbeCamera();
    Transform& cameraTransform = *camera.GetGameObject().QueryComponentTransform();
    cameraTransform.SetRotation(Quaternionf::identity());
    camera.SetOrthographic(false);
    ++renderingNesting;
    const Transform* probeTransform = probe.QueryComponent<Transform>();
    cameraTransform.SetPosition(probeTransform != nullptr ? probeTransform->GetPosition() : Vector3f(0, 0, 0));
    {
        ScopedShadowDistance shadows(probe.GetShadowDistance());
        SetCameraFromProbe(camera, probe);
        camera.SetAspect(1.0f);
        const ReflectionProbeServices& s = GetReflectionProbeServices();
        if (s.renderToCubemap != nullptr)
            s.renderToCubemap(camera, target, faceMask);
        else
            camera.StandaloneRenderToCubemap(&target, faceMask);
    }
    --renderingNesting;
}

void ReflectionProbeManager::RenderCardPlane(ReflectionProbe& probe, RenderTexture& target)
{
    const Transform* probeTransform = probe.QueryComponent<Transform>();
    const Matrix4x4f m =
        probeTransform != nullptr ? probeTransform->GetLocalToWorldMatrixNoScale() : Matrix4x4f::identity;
    const Vector3f scale = probeTransform != nullptr ? probeTransform->GetWorldScaleLossy() : Vector3f(1, 1, 1);
    Camera& camera = GetProbeCamera();
    Transform& cameraTransform = *camera.GetGameObject().QueryComponentTransform();
    cameraTransform.SetPosition(m.GetPosition() + m.GetAxisZ() * probe.GetNearClip());
    Quaternionf rotation = Quaternionf::identity();
    LookRotationToQuaternion(-m.GetAxisZ(), -m.GetAxisY(), rotation);
    cameraTransform.SetRotation(rotation);
    ScopedShadowDistance shadows(probe.GetShadowDistance());
    SetCameraFromProbe(camera, probe);
    camera.SetNormalizedViewportRect(RectT<float>(0, 0, 1, 1));
    camera.SetOrthographic(true);
    const float size = std::max(scale.y, 0.01f);
    camera.SetOrthographicSize(size);
    camera.SetAspect(std::max(scale.x, 0.01f) / size);
    camera.SetTargetTexture(&target);
    camera.StandaloneRender(2, nullptr, QueltStr());
}

bool ReflectionProbeManager::FilterPair(ReflectionProbe& probe, int firstLevel, int lastLevel, bool finalPass)
{
    ReflectionProbeRenderTexturePair* pair = probe.GetBorrowedPair();
    if (pair == nullptr || pair->a == nullptr || pair->b == nullptr || !pair->a->GetMipMap())
        return false;
    Quelt::Material* blur = SharedMaterial(m_BlurMaterial, "Hidden/CubeBlur");
    Quelt::Material* copy = SharedMaterial(m_CopyMaterial, "Hidden/CubeCopy");
    if (blur == nullptr || copy == nullptr)
        return false;
    RenderTexture& a = *pair->a;
    RenderTexture& b = *pair->b;
    a.SetFilterMode(kFilterPoint);
    b.SetFilterMode(kFilterPoint);
    const ShaderLang::FastPropertyName texel("_Texel"), scaleName("_Scale"), radius("_Radius"), level("_Level"),
        mainTex("_MainTex");
    const int n = a.GetWidth();
    float depth = kFirstFaceDepth;
    int lastFace = -1;
    bool lastLevelInRange = false;
    for (int i = 1; (n >> i) > 0; ++i)
    {
        const bool inRange = firstLevel <= i && i <= lastLevel;
        if ((n >> i) == 1)
            lastLevelInRange = inRange;
        if (!inRange)
            continue;
        blur->SetFloat(texel, 1.0f / float(n >> i));
        blur->SetFloat(scaleName, 1.0f);
        blur->SetFloat(radius, 3.0f);
        blur->SetFloat(level, float(i - 1));
        const bool odd = (i & 1) != 0;
        blur->SetTexture(mainTex, odd ? &a : &b);
        DrawAllFaces(*blur, odd ? b : a, kAllFaces, i, depth, lastFace);
    }
    bool result = false;
    if (lastLevelInRange && finalPass)
    {
        copy->SetTexture(mainTex, &a);
        for (int j = 0; (n >> j) > 0; ++j)
            if (j < firstLevel || (j & 1) == 0)
            {
                copy->SetFloat(level, float(j));
                DrawAllFaces(*copy, b, kAllFaces, j, depth, lastFace);
            }
        b.SetFilterMode(kFilterTrilinear);
        copy->SetTexture(mainTex, &b);
        for (int w = 1; (n >> w) > 0; ++w)
        {
            copy->SetFloat(level, ReflectionProbeConvolutionSourceLevel(n, w));
            DrawAllFaces(*copy, a, kAllFaces, w, depth, lastFace);
        }
        result = (kAllFaces & 32) != 0;
    }
    else
    {
        copy->SetTexture(mainTex, &b);
        int lastCopiedLevel = -1;
        for (int i = 1; (n >> i) > 0; i += 2)
            if (firstLevel <= i && i <= lastLevel)
            {
                copy->SetFloat(level, float(i));
                DrawAllFaces(*copy, a, kAllFaces, i, depth, lastFace);
                lastCopiedLevel = i;
            }
        result = lastCopiedLevel >= 0 && (n >> lastCopiedLevel) == 1 && lastFace == 5;
    }
    RenderTexture::SetActive(nullptr);
    if (result)
        a.SetFilterMode(kFilterTrilinear);
    return result;
}

void ReflectionProbeManager::FinishProbeRender(ReflectionProbe& probe)
{
    ReflectionProbeRenderTexturePair& pair = AcquireRenderTexturePair(probe);
    RenderTexture* target = dynamic_cast<RenderTexture*>(PPtrBase::Dereference(probe.GetTargetTexture()));
    if (target != nullptr)
    {
        if (pair.a != nullptr)
            ReflectionProbe::BlendCubemap(pair.a, pair.a, 1.0f, *target);
        probe.DestroyRealtimeTexture();
    }
    else
    {
        if (probe.GetRealtimeTexture() == nullptr)
            probe.SetRealtimeTexture(probe.CreateRenderTexture(DeviceAllowsProbeMipMaps()));
        if (pair.a != nullptr)
            ReflectionProbe::BlendCubemap(pair.a, pair.a, 1.0f, *probe.GetRealtimeTexture());
        probe.SetRealtimeTextureValid(true);
    }
    probe.SetRenderPending(false);
    probe.SetLastFinishedFrame(CurrentFrame());
    UpdateProbeEntry(probe, probe.GetTableIndex());
    ReleaseRenderTexturePair(probe);
}

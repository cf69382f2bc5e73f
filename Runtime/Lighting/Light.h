#pragma once
// Light: the behaviour that puts a light source into the scene. Its settings
// live in a SharedLightData record that culling's active-light records share;
// every write first makes the record private, so a frame's records keep the
// values they were culled with. While enabled and active the light is linked
// into the light manager and keeps its halo and flare records up to date.
// Main thread only.

#include "Runtime/GfxDevice/RenderEventsContext.h"
#include "Runtime/Core/Containers/LinkedList.h"
#include "Runtime/Core/Utilities/BitField.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"
#include "Runtime/Objects/PPtrSerializeTraits.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Core/Utilities/TransferMetaFlags.h"

struct MessageData;
struct ShaderPassContext;
class ActiveLights;

// Runs the command buffers of the light that owns the record at one of its
// events; nothing for a record whose light is gone.
void InvokeLightRenderEvent(const SharedLightData& light, int event, ShaderPassContext& context);
// Hands back the temporaries of the command buffers of every light in the
// list, once a camera has finished with them.
void ReleaseLightCommandBufferTemporaries(const ActiveLights& lights);

// Old files stored half the intensity in gamma space: doubled, then through
// the sRGB curve in a linear colour space.
float LightIntensityFromOldVersion(float stored);

class Light : public Behaviour
{
    QUELT_DECLARE_OBJECT_CLASS(Light, Behaviour, ClassID(Light), "Light")

    Light(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Light() override;

    static void InitializeClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // The record; shared with active-light records until a write.
    const SharedLightData& GetLightData() const { return *m_LightData; }
    SharedLightData* GetSharedLightDataPtr() const { return m_LightData; }
    // Makes the record private before a write.
    void UnshareLightData();
    void Precalc();
    void SetupHalo();
    void SetupFlare();
    void TransformChanged();

    int GetType() const { return m_LightData->m_Type; }
    void SetType(int type);
    const ColorRGBAf& GetColor() const { return m_LightData->m_Color; }
    void SetColor(const ColorRGBAf& color);
    float GetIntensity() const { return m_LightData->m_Intensity; }
    void SetIntensity(float intensity);
    float GetRange() const { return m_LightData->m_Range; }
    void SetRange(float range);
    float GetSpotAngle() const { return m_LightData->m_SpotAngle; }
    void SetSpotAngle(float angle);
    float GetCookieSize() const { return m_LightData->m_CookieSize; }
    void SetCookieSize(float size);
    Texture* GetCookie() const { return m_LightData->GetCookie(); }
    void SetCookie(Texture* cookie);
    int GetFlareInstanceID() const { return m_LightData->m_Flare.GetInstanceID(); }
    void SetFlare(Object* flare);
    bool GetDrawHalo() const { return m_LightData->m_DrawHalo; }
    void SetDrawHalo(bool draw);
    int GetShadows() const { return m_LightData->m_Shadows.m_Type; }
    void SetShadows(int type);
    float GetShadowStrength() const { return m_LightData->m_Shadows.m_Strength; }
    void SetShadowStrength(float v);
    float GetShadowBias() const { return m_LightData->m_Shadows.m_Bias; }
    void SetShadowBias(float v);
    float GetShadowNormalBias() const { return m_LightData->m_Shadows.m_NormalBias; }
    void SetShadowNormalBias(float v);
    float GetShadowNearPlane() const { return m_LightData->m_Shadows.m_NearPlane; }
    void SetShadowNearPlane(float v);
    int GetRenderMode() const { return m_LightData->m_RenderMode; }
    void SetRenderMode(int mode);
    uint32_t GetCullingMask() const { return m_LightData->m_CullingMask; }
    void SetCullingMask(uint32_t mask);
    int GetLightmapping() const { return m_LightData->m_Lightmapping; }
    void SetLightmapping(int mode);
    bool GetActuallyLightmapped() const { return m_LightData->m_ActuallyLightmapped; }
    void SetActuallyLightmapped(bool baked);
    float GetBounceIntensity() const { return m_BounceIntensity; }
    void SetBounceIntensity(float v) { m_BounceIntensity = v; }

    int GetHaloHandle() const { return m_HaloHandle; }
    int GetFlareHandle() const { return m_FlareHandle; }
    bool IsInLightList() const { return m_ListNode.IsInList(); }
    ListNode<Light>& GetListNode() { return m_ListNode; }

    static void TransformChangedHandler(Object* receiver, int messageID, MessageData& data);

    // The command buffers of the light's four render events.
    RenderEventsContext& GetRenderEvents() { return m_RenderEvents; }

private:
    RenderEventsContext m_RenderEvents{kLightRenderEventCount};
    enum LightDataUpkeep
    {
        kNoUpkeep,
        kPrecalc,        // derived values
        kCheckAndPrecalc // consistency first, then derived values
    };
    // A setter's write: on a private copy of the record when jobs share it,
    // followed by the upkeep the field needs.
    template <class Write> void WriteLightData(Write write, LightDataUpkeep upkeep);

    bool IsEnabledAndActive() const;
    void UpdateMatricesFromTransform();

    ListNode<Light> m_ListNode;
    SharedLightData* m_LightData;
    float m_BounceIntensity = 1.0f;
    int32_t m_HaloHandle = 0;
    int32_t m_FlareHandle = -1;
};

template <class TransferFunction> void Light::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(6);
    // Reading and remapping write the record: it must be the light's alone.
    if (transfer.IsReading() || transfer.IsRemapPPtrTransfer())
        UnshareLightData();
    SharedLightData& d = *m_LightData;
    if (transfer.IsRemapPPtrTransfer())
    {
        transfer.Transfer(d.m_Cookie, "m_Cookie");
        transfer.Transfer(d.m_Flare, "m_Flare");
        return;
    }
    transfer.Transfer(d.m_Type, "m_Type", kSettingFieldFlag);
    transfer.Transfer(d.m_Color, "m_Color", kSettingFieldFlag);
    transfer.Transfer(d.m_Intensity, "m_Intensity");
    transfer.Transfer(d.m_Range, "m_Range", kSettingFieldFlag);
    transfer.Transfer(d.m_SpotAngle, "m_SpotAngle", kSettingFieldFlag);
    transfer.Transfer(d.m_CookieSize, "m_CookieSize");
    transfer.Transfer(d.m_Shadows, "m_Shadows");
    transfer.Transfer(d.m_Cookie, "m_Cookie");
    transfer.Transfer(d.m_DrawHalo, "m_DrawHalo", kSettingFieldFlag);
    transfer.Transfer(d.m_ActuallyLightmapped, "m_ActuallyLightmapped", kNotAnimatableFlag | kHideInEditorMask);
    transfer.Align();
    transfer.Transfer(d.m_Flare, "m_Flare");
    transfer.Transfer(d.m_RenderMode, "m_RenderMode");
    BitField mask(d.m_CullingMask);
    transfer.Transfer(mask, "m_CullingMask");
    d.m_CullingMask = mask.m_Bits;
    transfer.Transfer(d.m_Lightmapping, "m_Lightmapping");
    transfer.Transfer(m_BounceIntensity, "m_BounceIntensity");
    if (transfer.IsReadingBackwardsCompatible())
    {
        if (transfer.IsVersionSmallerOrEqual(2))
            d.m_CookieSize = d.m_SpotAngle * 2.0f;
        if (transfer.IsVersionSmallerOrEqual(5))
            d.m_Intensity = LightIntensityFromOldVersion(d.m_Intensity);
    }
}

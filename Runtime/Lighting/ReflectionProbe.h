/*
 * Declares the probe's stored settings, the state of its realtime rendering and the layout it is
 * saved in. Most setters only store a value; a change of mode, refresh mode or either assigned
 * texture also requests a render. Ranges are enforced in CheckConsistency and not in the setters,
 * so an out-of-range value stays until that runs. The realtime state is not saved; it is exposed
 * through plain accessors to the code that renders and registers probes.
 */
#pragma once
// ReflectionProbe: the behaviour that supplies a reflection cubemap (or, for
// a card probe, a planar 2D reflection) to the renderers near it: a baked
// texture, one the probe renders itself at run time, or one the author
// assigned. While enabled and active it is registered with the reflection
// probe manager, which blends probes per renderer. The probe owns its
// realtime result texture; a pool pair is only borrowed while a render runs.
// Main thread only.

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Core/Utilities/BitField.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"
#include "Runtime/Objects/PPtrSerializeTraits.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Textures/Texture.h"

// Only pointers and references to these two types appear here, so declaring them is enough and the
// header needs no further includes.
class RenderTexture;
struct ReflectionProbeRenderTexturePair;

// Old files stored the intensity in linear space.
float ReflectionProbeIntensityFromOldVersion(float stored);

// The probe's table index when it has no entry: the 32-bit pattern of -1.
const uint64_t kReflectionProbeNoEntry = 0xFFFFFFFFull;

// The settings are kept as plain integers, floats and flags with no initialisers and get their
// values from SetDefaults. The runtime fields after them are initialised where they are declared
// and are not touched by Reset's defaults.
class ReflectionProbe : public Behaviour
{
    QUELT_DECLARE_SEALED_OBJECT_CLASS(ReflectionProbe, Behaviour, ClassID(ReflectionProbe), "ReflectionProbe")

    enum Type
    {
        // The numbers of this enum and the three after it are what Transfer writes, so renumbering
        // them would change the meaning of saved probes.
        kTypeCube = 0,
        kTypeCard = 1
    };
    enum Mode
    {
        kModeBaked = 0,
        kModeRealtime = 1,
        kModeCustom = 2
    };
    enum RefreshMode
    {
        // Despite the name, loading also requests a render in the every-frame mode; only the
        // scripting mode is left out.
        kRefreshOnAwake = 0,
        kRefreshEveryFrame = 1,
        kRefreshViaScripting = 2
    };
    enum TimeSlicingMode
    {
        kSliceAllFacesAtOnce = 0,
        kSliceIndividualFaces = 1,
        kSliceNoTimeSlicing = 2
    };

    ReflectionProbe(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ReflectionProbe() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // ---- Stored settings ----
    int GetType() const { return m_Type; }
    // Stores the value only, without a render request or an update of the manager's entry, like
    // the other inline setters.
    void SetType(int type) { m_Type = type; }
    int GetMode() const { return m_Mode; }
    void SetMode(int mode);
    int GetRefreshMode() const { return m_RefreshMode; }
    void SetRefreshMode(int mode);
    int GetTimeSlicingMode() const { return m_TimeSlicingMode; }
    void SetTimeSlicingMode(int mode) { m_TimeSlicingMode = mode; }
    int GetResolution() const { return m_Resolution; }
    // Not clamped here: a resolution of 1 reads back as 1 until CheckConsistency raises it to 2.
    void SetResolution(int resolution) { m_Resolution = resolution; }
    // Has no setter; the value comes from the defaults or from loaded data. The same goes for the
    // dynamic objects flag below.
    int GetUpdateFrequency() const { return m_UpdateFrequency; }
    int GetImportance() const { return m_Importance; }
    void SetImportance(int importance) { m_Importance = importance; }
    const Vector3f& GetBoxSize() const { return m_BoxSize; }
    void SetBoxSize(const Vector3f& size) { m_BoxSize = size; }
    const Vector3f& GetBoxOffset() const { return m_BoxOffset; }
    void SetBoxOffset(const Vector3f& offset) { m_BoxOffset = offset; }
    float GetNearClip() const { return m_NearClip; }
    // Does not move the far plane. Code that sets both may do so in either order, since the gap
    // between them is restored only in CheckConsistency.
    void SetNearClip(float v) { m_NearClip = v; }
    float GetFarClip() const { return m_FarClip; }
    void SetFarClip(float v) { m_FarClip = v; }
    float GetShadowDistance() const { return m_ShadowDistance; }
    void SetShadowDistance(float v) { m_ShadowDistance = v; }
    uint32_t GetCullingMask() const { return m_CullingMask.m_Bits; }
    void SetCullingMask(uint32_t mask) { m_CullingMask.m_Bits = mask; }
    uint32_t GetClearFlags() const { return m_ClearFlags; }
    void SetClearFlags(uint32_t flags) { m_ClearFlags = flags; }
    const ColorRGBAf& GetBackgroundColor() const { return m_BackGroundColor; }
    void SetBackgroundColor(const ColorRGBAf& color) { m_BackGroundColor = color; }
    int GetBakedTextureInstanceID() const { return m_BakedTexture.GetInstanceID(); }
    // Null clears the reference. The probe refers to the texture by instance ID and does not own
    // it; the same holds for the custom texture.
    void SetBakedTexture(Texture* texture);
    int GetCustomBakedTextureInstanceID() const { return m_CustomBakedTexture.GetInstanceID(); }
    void SetCustomBakedTexture(Texture* texture);
    float GetIntensityMultiplier() const { return m_IntensityMultiplier; }
    void SetIntensityMultiplier(float v) { m_IntensityMultiplier = v; }
    float GetBlendDistance() const { return m_BlendDistance; }
    void SetBlendDistance(float v) { m_BlendDistance = v; }
    bool GetHDR() const { return m_HDR; }
    void SetHDR(bool hdr) { m_HDR = hdr; }
    bool GetBoxProjection() const { return m_BoxProjection; }
    void SetBoxProjection(bool on) { m_BoxProjection = on; }
    bool GetRenderDynamicObjects() const { return m_RenderDynamicObjects; }
    bool GetUseOcclusionCulling() const { return m_UseOcclusionCulling; }
    void SetUseOcclusionCulling(bool on) { m_UseOcclusionCulling = on; }

    // ---- What the probe provides ----
    // The instance ID of the texture in use by the mode; 0 when none.
    int GetTexture() const;
    // Centre = position + offset; extents = |size| / 2, unrotated, unscaled.
    AABB GetGlobalAABB() const;
    Vector3f GetBoxExtents() const;
    Vector3f GetBoxCenter() const;
    Vector4f GetHDRDecodeValues() const;

    // ---- Realtime rendering (the probe renderer's side) ----
    // Returns the render ID: the frame the render was requested in.
    int RenderProbe(int targetTextureInstanceID, bool force);
    void RequestImmediateRender();
    // Compares with >= because a later render also satisfies an earlier request. ID 120 counts as
    // finished once the last finished frame is 120, and still does when it is 125.
    bool IsFinishedRendering(int renderID) const { return m_LastFinishedFrame >= renderID; }
    // A texture for the probe's realtime results, created on the device.
    RenderTexture* CreateRenderTexture(bool mipmaps) const;
    // Blends two cube textures into every mip of all six faces of the target
    // with "Hidden/CubeBlend"; false when the shader is missing.
    static bool BlendCubemap(Texture* source, Texture* destination, float blend, RenderTexture& target);

    RenderTexture* GetRealtimeTexture() const { return m_RealtimeTexture; }
    // Only replaces the pointer. It neither destroys the previous texture nor changes the valid
    // flag, so a caller that replaces a texture has to call DestroyRealtimeTexture first and set
    // the flag itself.
    void SetRealtimeTexture(RenderTexture* texture) { m_RealtimeTexture = texture; }
    bool IsRealtimeTextureValid() const { return m_RealtimeTextureValid; }
    // Until this is true, GetTexture supplies the black cube for a realtime probe even if the
    // texture exists.
    void SetRealtimeTextureValid(bool valid) { m_RealtimeTextureValid = valid; }
    bool IsRenderPending() const { return m_RenderPending; }
    void SetRenderPending(bool pending) { m_RenderPending = pending; }
    ReflectionProbeRenderTexturePair* GetBorrowedPair() const { return m_BorrowedPair; }
    // Only records the loan; returning the pair is the manager's job, which RemoveFromManager asks
    // for before it clears this pointer.
    void SetBorrowedPair(ReflectionProbeRenderTexturePair* pair) { m_BorrowedPair = pair; }
    uint64_t GetTableIndex() const { return m_TableIndex; }
    void SetTableIndex(uint64_t index) { m_TableIndex = index; }
    // The index has 64 bits but the marker fills only the low 32. An index set from a 64-bit -1
    // would not match it and would pass for a real entry, so use the constant to mark a probe that
    // has none.
    bool HasTableEntry() const { return m_TableIndex != kReflectionProbeNoEntry; }
    int GetLastRequestedFrame() const { return m_LastRequestedFrame; }
    void SetLastRequestedFrame(int frame) { m_LastRequestedFrame = frame; }
    int GetLastFinishedFrame() const { return m_LastFinishedFrame; }
    void SetLastFinishedFrame(int frame) { m_LastFinishedFrame = frame; }
    int GetTargetTexture() const { return m_TargetTexture; }
    void SetTargetTexture(int instanceID) { m_TargetTexture = instanceID; }

    // Destroys the realtime result texture, if any.
    void DestroyRealtimeTexture();

private:
    // Called by the constructor and by Reset, so a new setting needs its default in one place
    // only.
    void SetDefaults();

    int32_t m_Type;
    int32_t m_Mode;
    int32_t m_RefreshMode;
    int32_t m_TimeSlicingMode;
    int32_t m_Resolution;
    int32_t m_UpdateFrequency;
    int32_t m_Importance;
    Vector3f m_BoxSize;
    Vector3f m_BoxOffset;
    float m_NearClip;
    float m_FarClip;
    float m_ShadowDistance;
    BitField m_CullingMask;
    uint32_t m_ClearFlags;
    ColorRGBAf m_BackGroundColor;
    PPtr<Texture> m_BakedTexture;
    PPtr<Texture> m_CustomBakedTexture;
    float m_IntensityMultiplier;
    float m_BlendDistance;
    bool m_HDR;
    bool m_BoxProjection;
    bool m_RenderDynamicObjects;
    bool m_UseOcclusionCulling;

    // Owned by the probe. It is freed through DestroyRealtimeTexture, which runs when the probe
    // leaves the manager; the destructor itself does nothing.
    RenderTexture* m_RealtimeTexture = nullptr;
    bool m_RealtimeTextureValid = false;
    bool m_RenderPending = false;
    // Borrowed, so the probe must not delete it.
    ReflectionProbeRenderTexturePair* m_BorrowedPair = nullptr;
    uint64_t m_TableIndex = kReflectionProbeNoEntry;
    int32_t m_LastRequestedFrame = -1;
    // Starts below the first requested frame of -1, so a probe that has never rendered does not
    // count as finished.
    int32_t m_LastFinishedFrame = -9999;
    // An instance ID, with 0 when no target is set.
    int32_t m_TargetTexture = 0;
};

template <class TransferFunction> void ReflectionProbe::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    // A remap pass only rewrites references to other objects. The two textures are the only ones
    // this class adds, so the plain values are skipped.
    if (transfer.IsRemapPPtrTransfer())
    {
        transfer.Transfer(m_CustomBakedTexture, "m_CustomBakedTexture");
        transfer.Transfer(m_BakedTexture, "m_BakedTexture");
        return;
    }
    // This order is the stored layout. The streamed form is read back by position, so fields must
    // not be moved, and a new one changes the format. The order differs from the members'
    // declaration in places, as with the culling mask, which follows the background colour.
    transfer.Transfer(m_Type, "m_Type");
    transfer.Transfer(m_Mode, "m_Mode");
    transfer.Transfer(m_RefreshMode, "m_RefreshMode");
    transfer.Transfer(m_TimeSlicingMode, "m_TimeSlicingMode");
    transfer.Transfer(m_Resolution, "m_Resolution");
    transfer.Transfer(m_UpdateFrequency, "m_UpdateFrequency");
    transfer.Transfer(m_Importance, "m_Importance");
    transfer.Transfer(m_BoxSize, "m_BoxSize");
    transfer.Transfer(m_BoxOffset, "m_BoxOffset");
    transfer.Transfer(m_NearClip, "m_NearClip");
    transfer.Transfer(m_FarClip, "m_FarClip");
    transfer.Transfer(m_ShadowDistance, "m_ShadowDistance");
    transfer.Transfer(m_ClearFlags, "m_ClearFlags");
    transfer.Transfer(m_BackGroundColor, "m_BackGroundColor");
    transfer.Transfer(m_CullingMask, "m_CullingMask");
    transfer.Transfer(m_IntensityMultiplier, "m_IntensityMultiplier");
    transfer.Transfer(m_BlendDistance, "m_BlendDistance");
    transfer.Transfer(m_HDR, "m_HDR");
    transfer.Transfer(m_BoxProjection, "m_BoxProjection");
    transfer.Transfer(m_RenderDynamicObjects, "m_RenderDynamicObjects");
    transfer.Transfer(m_UseOcclusionCulling, "m_UseOcclusionCulling");
    // Pads the stream after the four one-byte flags above, before the references. A flag added to
    // the group belongs before this call.
    transfer.Align();
    transfer.Transfer(m_CustomBakedTexture, "m_CustomBakedTexture");
    transfer.Transfer(m_BakedTexture, "m_BakedTexture");
    // Converts only when reading data of version 1 or older; newer data already holds the gamma
    // value and would be brightened a second time. It has to follow the transfer of the intensity,
    // since it works on the value just read: a stored 0.5 becomes about 0.735.
    if (transfer.IsReadingBackwardsCompatible() && transfer.IsVersionSmallerOrEqual(1))
        m_IntensityMultiplier = ReflectionProbeIntensityFromOldVersion(m_IntensityMultiplier);
}

#pragma once
// SpeedTreeWind: a tree asset's wind parameters (SParams with its branch
// levels and leaf groups, the branch anchor, the option switches) and the
// live wind that follows them: direction and strength easing towards a
// target, ten oscillator phases and the 60 shader values the tree shaders
// read. The stored part moves as 1376 unaligned bytes, every curve point a
// field of its own. Main thread only; no allocation.

#include "Runtime/Core/Math/Vector3f.h"

#include <cstdint>

const int kWindCurvePoints = 10;
const int kWindOscillators = 10;
const int kWindOptionCount = 28;
const int kWindShaderVectors = 15;
const int kWindShaderValues = kWindShaderVectors * 4;

// The array members whose points are stored as "<member>_<index>".
enum SpeedTreeWindArrayField
{
    kWindFieldGlobalDistance,
    kWindFieldGlobalDirectionAdherence,
    kWindFieldFrondRippleDistance,
    kWindFieldDistance,
    kWindFieldDirectionAdherence,
    kWindFieldWhip,
    kWindFieldRippleDistance,
    kWindFieldTumbleFlip,
    kWindFieldTumbleTwist,
    kWindFieldTumbleDirectionAdherence,
    kWindFieldTwitchThrow,
    kWindFieldOscillation0,
    kWindFieldCount = kWindFieldOscillation0 + kWindOscillators
};

// The stored name of point `index` of an array member (static text).
const char* SpeedTreeWindFieldName(SpeedTreeWindArrayField field, int index);
// The stored name of option `index` ("GLOBAL_WIND" ... "ROLLING").
const char* SpeedTreeWindOptionName(int index);

enum SpeedTreeWindOption
{
    kWindOptionGlobalWind = 0,
    kWindOptionBranchDirectional1 = 3,
    kWindOptionBranchDirectional2 = 9,
    kWindOptionRolling = 27
};

// The 15 shader vectors, in the order the shaders and the sheets keep them.
enum SpeedTreeWindShaderVector
{
    kWindVector,
    kWindGlobal,
    kWindBranch,
    kWindBranchTwitch,
    kWindBranchWhip,
    kWindBranchAnchor,
    kWindBranchAdherences,
    kWindTurbulences,
    kWindLeaf1Ripple,
    kWindLeaf1Tumble,
    kWindLeaf1Twitch,
    kWindLeaf2Ripple,
    kWindLeaf2Tumble,
    kWindLeaf2Twitch,
    kWindFrondRipple
};

// Where oscillator k's phase stands among the 60 shader values. Known here,
// so that a sheet's phases are stored at fixed places without a loop.
inline constexpr int kWindPhaseSlots[kWindOscillators] = {
    kWindGlobal * 4,          kWindBranch * 4,          kWindBranch * 4 + 2,  kWindLeaf1Ripple * 4,
    kWindLeaf1Tumble * 4,     kWindLeaf1Twitch * 4 + 2, kWindLeaf2Ripple * 4, kWindLeaf2Tumble * 4,
    kWindLeaf2Twitch * 4 + 2, kWindFrondRipple * 4};

template <class TransferFunction>
void TransferWindCurve(TransferFunction& transfer, float (&curve)[kWindCurvePoints], SpeedTreeWindArrayField field)
{
    for (int i = 0; i < kWindCurvePoints; ++i)
        transfer.Transfer(curve[i], SpeedTreeWindFieldName(field, i));
}

struct SBranchWindLevel
{
    float m_afDistance[kWindCurvePoints] = {};
    float m_afDirectionAdherence[kWindCurvePoints] = {};
    float m_afWhip[kWindCurvePoints] = {};
    float m_fTurbulence = 0.3f;
    float m_fTwitch = 0.75f;
    float m_fTwitchFreqScale = 0.3f;

    static const char* GetTypeString() { return "SBranchWindLevel"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferWindCurve(transfer, m_afDistance, kWindFieldDistance);
        TransferWindCurve(transfer, m_afDirectionAdherence, kWindFieldDirectionAdherence);
        TransferWindCurve(transfer, m_afWhip, kWindFieldWhip);
        transfer.Transfer(m_fTurbulence, "m_fTurbulence");
        transfer.Transfer(m_fTwitch, "m_fTwitch");
        transfer.Transfer(m_fTwitchFreqScale, "m_fTwitchFreqScale");
    }
};

struct SWindGroup
{
    float m_afRippleDistance[kWindCurvePoints] = {};
    float m_afTumbleFlip[kWindCurvePoints] = {};
    float m_afTumbleTwist[kWindCurvePoints] = {};
    float m_afTumbleDirectionAdherence[kWindCurvePoints] = {};
    float m_afTwitchThrow[kWindCurvePoints] = {};
    float m_fTwitchSharpness = 20.0f;
    float m_fRollMaxScale = 1.0f;
    float m_fRollMinScale = 1.0f;
    float m_fRollSpeed = 0.3f;
    float m_fRollSeparation = 0.005f;
    float m_fLeewardScalar = 1.0f;

    static const char* GetTypeString() { return "SWindGroup"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferWindCurve(transfer, m_afRippleDistance, kWindFieldRippleDistance);
        TransferWindCurve(transfer, m_afTumbleFlip, kWindFieldTumbleFlip);
        TransferWindCurve(transfer, m_afTumbleTwist, kWindFieldTumbleTwist);
        TransferWindCurve(transfer, m_afTumbleDirectionAdherence, kWindFieldTumbleDirectionAdherence);
        TransferWindCurve(transfer, m_afTwitchThrow, kWindFieldTwitchThrow);
        transfer.Transfer(m_fTwitchSharpness, "m_fTwitchSharpness");
        transfer.Transfer(m_fRollMaxScale, "m_fRollMaxScale");
        transfer.Transfer(m_fRollMinScale, "m_fRollMinScale");
        transfer.Transfer(m_fRollSpeed, "m_fRollSpeed");
        transfer.Transfer(m_fRollSeparation, "m_fRollSeparation");
        transfer.Transfer(m_fLeewardScalar, "m_fLeewardScalar");
    }
};

struct SParams
{
    float m_fStrengthResponse = 5.0f;
    float m_fDirectionResponse = 2.5f;
    float m_fAnchorOffset = 0.0f;
    float m_fAnchorDistanceScale = 1.0f;
    float m_afOscillation[kWindOscillators][kWindCurvePoints] = {};
    float m_fGlobalHeight = 50.0f;
    float m_fGlobalHeightExponent = 2.0f;
    float m_afGlobalDistance[kWindCurvePoints] = {};
    float m_afGlobalDirectionAdherence[kWindCurvePoints] = {};
    SBranchWindLevel BranchLevel1;
    SBranchWindLevel BranchLevel2;
    SWindGroup LeafGroup1;
    SWindGroup LeafGroup2;
    float m_afFrondRippleDistance[kWindCurvePoints] = {};
    float m_fFrondRippleTile = 10.0f;
    float m_fFrondRippleLightingScalar = 1.0f;
    float m_fRollingNoiseSize = 0.005f;
    float m_fRollingNoiseTwist = 9.0f;
    float m_fRollingNoiseTurbulence = 32.0f;
    float m_fRollingNoisePeriod = 0.4f;
    float m_fRollingNoiseSpeed = 0.05f;
    float m_fRollingBranchFieldMin = 0.5f;
    float m_fRollingBranchLightingAdjust = 0.5f;
    float m_fRollingBranchVerticalOffset = -0.5f;
    float m_fRollingLeafRippleMin = 0.5f;
    float m_fRollingLeafTumbleMin = 0.5f;
    float m_fGustFrequency = 0.0f;
    float m_fGustStrengthMin = 0.5f;
    float m_fGustStrengthMax = 1.0f;
    float m_fGustDurationMin = 1.0f;
    float m_fGustDurationMax = 4.0f;
    float m_fGustRiseScalar = 1.0f;
    float m_fGustFallScalar = 1.0f;

    static const char* GetTypeString() { return "SParams"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_fStrengthResponse, "m_fStrengthResponse");
        transfer.Transfer(m_fDirectionResponse, "m_fDirectionResponse");
        transfer.Transfer(m_fAnchorOffset, "m_fAnchorOffset");
        transfer.Transfer(m_fAnchorDistanceScale, "m_fAnchorDistanceScale");
        for (int k = 0; k < kWindOscillators; ++k)
            TransferWindCurve(transfer, m_afOscillation[k], SpeedTreeWindArrayField(kWindFieldOscillation0 + k));
        transfer.Transfer(m_fGlobalHeight, "m_fGlobalHeight");
        transfer.Transfer(m_fGlobalHeightExponent, "m_fGlobalHeightExponent");
        TransferWindCurve(transfer, m_afGlobalDistance, kWindFieldGlobalDistance);
        TransferWindCurve(transfer, m_afGlobalDirectionAdherence, kWindFieldGlobalDirectionAdherence);
        transfer.Transfer(BranchLevel1, "BranchLevel1");
        transfer.Transfer(BranchLevel2, "BranchLevel2");
        transfer.Transfer(LeafGroup1, "LeafGroup1");
        transfer.Transfer(LeafGroup2, "LeafGroup2");
        TransferWindCurve(transfer, m_afFrondRippleDistance, kWindFieldFrondRippleDistance);
        transfer.Transfer(m_fFrondRippleTile, "m_fFrondRippleTile");
        transfer.Transfer(m_fFrondRippleLightingScalar, "m_fFrondRippleLightingScalar");
        transfer.Transfer(m_fRollingNoiseSize, "m_fRollingNoiseSize");
        transfer.Transfer(m_fRollingNoiseTwist, "m_fRollingNoiseTwist");
        transfer.Transfer(m_fRollingNoiseTurbulence, "m_fRollingNoiseTurbulence");
        transfer.Transfer(m_fRollingNoisePeriod, "m_fRollingNoisePeriod");
        transfer.Transfer(m_fRollingNoiseSpeed, "m_fRollingNoiseSpeed");
        transfer.Transfer(m_fRollingBranchFieldMin, "m_fRollingBranchFieldMin");
        transfer.Transfer(m_fRollingBranchLightingAdjust, "m_fRollingBranchLightingAdjust");
        transfer.Transfer(m_fRollingBranchVerticalOffset, "m_fRollingBranchVerticalOffset");
        transfer.Transfer(m_fRollingLeafRippleMin, "m_fRollingLeafRippleMin");
        transfer.Transfer(m_fRollingLeafTumbleMin, "m_fRollingLeafTumbleMin");
        transfer.Transfer(m_fGustFrequency, "m_fGustFrequency");
        transfer.Transfer(m_fGustStrengthMin, "m_fGustStrengthMin");
        transfer.Transfer(m_fGustStrengthMax, "m_fGustStrengthMax");
        transfer.Transfer(m_fGustDurationMin, "m_fGustDurationMin");
        transfer.Transfer(m_fGustDurationMax, "m_fGustDurationMax");
        transfer.Transfer(m_fGustRiseScalar, "m_fGustRiseScalar");
        transfer.Transfer(m_fGustFallScalar, "m_fGustFallScalar");
    }
};

class SpeedTreeWind
{
public:
    SpeedTreeWind() = default;

    static const char* GetTypeString() { return "SpeedTreeWind"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    // The stored part only; the live state is never transferred.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_sParams, "m_sParams");
        transfer.Transfer(m_afBranchWindAnchor[0], "BranchWindAnchor0");
        transfer.Transfer(m_afBranchWindAnchor[1], "BranchWindAnchor1");
        transfer.Transfer(m_afBranchWindAnchor[2], "BranchWindAnchor2");
        transfer.Transfer(m_fMaxBranchLevel1Length, "m_fMaxBranchLevel1Length");
        for (int i = 0; i < kWindOptionCount; ++i)
            transfer.Transfer(m_abOptions[i], SpeedTreeWindOptionName(i));
    }

    SParams& GetParams() { return m_sParams; }
    const SParams& GetParams() const { return m_sParams; }
    bool GetOption(int option) const { return m_abOptions[option]; }
    void SetOption(int option, bool value) { m_abOptions[option] = value; }
    void SetBranchAnchor(const Vector3f& anchor);
    Vector3f GetBranchAnchor() const;
    float GetMaxBranchLevel1Length() const { return m_fMaxBranchLevel1Length; }
    void SetMaxBranchLevel1Length(float value) { m_fMaxBranchLevel1Length = value; }

    // Starts transitions towards a unit direction and a strength, anchored at
    // the last time; does not advance.
    void SetDirectionAndStrength(const Vector3f& direction, float strength);
    // Direction and strength from a vector's direction and length; a vector
    // of length 1e-6 or less keeps the target direction at strength 0.
    void SetFromWindVector(const Vector3f& wind);
    // Enabled: advances to `time` and writes the shader values; disabled:
    // writes the neutral block. Either way the last time becomes `time`.
    void Advance(bool enabled, double time);
    bool IsInTransition() const;
    void SetLastTime(double time) { m_dLastTime = time; }
    double GetLastTime() const { return m_dLastTime; }

    const float* GetShaderValues() const { return m_afShaderValues; }
    // Each writing of the shader values takes a new stamp from one count
    // shared by every block: two blocks of one stamp hold the same values
    // (a copy keeps its block's stamp), so the stamp stands for the values.
    uint64_t GetShaderValuesStamp() const { return m_uShaderValuesStamp; }
    // The stored part from another block; the live state stays.
    void CopyParameters(const SpeedTreeWind& other);
    // Adds the last advance's phase growth to ten floats of the caller.
    void AddPhaseDeltas(float* phases) const;

    float GetCurrentStrength() const { return m_fCurrentStrength; }
    const Vector3f& GetCurrentDirection() const { return m_vCurrentDirection; }
    float GetTargetStrength() const { return m_fTargetStrength; }
    const Vector3f& GetTargetDirection() const { return m_vTargetDirection; }
    const float* GetPhases() const { return m_afPhases; }
    double GetStrengthTransitionEnd() const { return m_dStrengthEnd; }
    double GetDirectionTransitionEnd() const { return m_dDirectionEnd; }

private:
    void WriteNeutralValues();

    // Stored part.
    SParams m_sParams;
    float m_afBranchWindAnchor[3] = {};
    float m_fMaxBranchLevel1Length = 0.0f;
    bool m_abOptions[kWindOptionCount] = {};

    // Live state.
    float m_fCurrentStrength = 0.0f;
    Vector3f m_vCurrentDirection = Vector3f(1, 0, 0);
    double m_dLastTime = -1.0;
    float m_fTargetStrength = 0.0f;
    double m_dStrengthStart = 0.0;
    double m_dStrengthEnd = 0.0;
    float m_fStrengthAtStart = 0.0f;
    Vector3f m_vTargetDirection = Vector3f(1, 0, 0);
    Vector3f m_vMiddleDirection = Vector3f(1, 0, 0);
    double m_dDirectionStart = 0.0;
    double m_dDirectionEnd = 0.0;
    Vector3f m_vDirectionAtStart = Vector3f(1, 0, 0);
    float m_afPhaseDeltas[kWindOscillators] = {};
    float m_afPhases[kWindOscillators] = {};
    float m_afShaderValues[kWindShaderValues] = {};
    // 0: the zeros every block starts with.
    uint64_t m_uShaderValuesStamp = 0;
};

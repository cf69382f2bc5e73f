/*
 * Drives RenderSettings from the outside and compares what comes out: the bytes written back, the
 * built-in shader vectors and keywords it pushes, and the default reflection it hands to the
 * reflection probe manager. Input is either a hand-built version 6 byte stream, a small struct
 * that mimics an older version and is read through its type tree, or plain setter calls. Shader
 * values, the manager slot, the skybox probe function and the lighting services are global, so
 * results depend on who pushed last. Tests that depend on a colour space hold a scoped override
 * while they set values and read them.
 */
#include "Runtime/Lighting/RenderSettings.h"

#include "Runtime/Core/Math/SRGBCurves.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Lighting/GlobalShaderState.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Lighting/ReflectionProbeManager.h"
#include "Runtime/Lighting/LightingServices.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/ProducedObjectsForTests.h"
#include "Runtime/Shaders/ActiveColorSpaceForTests.h"
#include "Runtime/Shaders/GfxDeviceForShaderTests.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The stored form of version 6, field by field.
struct StoredRenderSettings : StoredBytes
{
    explicit StoredRenderSettings(bool big) : StoredBytes(big) {}
    void Colour(float r, float g, float b, float a)
    {
        F32(r);
        F32(g);
        F32(b);
        F32(a);
    }
    // A reference is stored as a 32-bit id followed by a 64-bit zero. The id comes back as the
    // instance ID, so 41 below is what GetSkyboxMaterialInstanceID returns after a read.
    void Reference(int32_t id)
    {
        I32(id);
        I64(0);
    }
    // The calls must follow the order in which RenderSettings transfers its fields, because this
    // form carries no names: one value too many or too few shifts everything after it. The
    // reference ids 41 to 46 all differ, so two swapped references would show.
    void Fill()
    {
        Byte(1);
        // Pads out the one-byte fog flag; without it the colour and every later field would be
        // read from the wrong offset.
        Align();
        Colour(0.1f, 0.2f, 0.3f, 1.0f);
        I32(1);
        F32(0.02f);
        F32(5.0f);
        F32(80.0f);
        Colour(0.3f, 0.3f, 0.4f, 1.0f);
        Colour(0.2f, 0.2f, 0.2f, 1.0f);
        Colour(0.1f, 0.1f, 0.1f, 1.0f);
        F32(1.5f);
        I32(1);
        Align();
        Reference(41);
        F32(0.25f);
        F32(0.75f);
        F32(2.0f);
        Reference(42);
        Reference(43);
        I32(1);
        I32(256);
        I32(3);
        F32(0.5f);
        Reference(44);
        // Three channels of nine coefficients. Multiples of 0.125 are exact in a float, so the
        // last one, 26 * 0.125 = 3.25, survives the round trip unchanged.
        for (int i = 0; i < 27; ++i)
            F32(float(i) * 0.125f);
        Reference(45);
        Reference(46);
    }
};

// Older stored forms: only the fields the upgrade reads.
struct StoredRenderSettingsV1
{
    // The four channels differ, so a channel lost or swapped in the upgrade shows up.
    ColorRGBAf ambientLight = ColorRGBAf(0.2f, 0.3f, 0.4f, 1.0f);
    static const char* GetTypeString() { return "RenderSettings"; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(ambientLight, "m_AmbientLight");
    }
};
// Both intensities start at 0.5, a value the linear to gamma curve clearly moves (to about 0.735),
// so converted and untouched results can't be confused. The mode is overwritten for each case by
// the test.
struct StoredRenderSettingsV5
{
    int32_t mode = 3;
    float ambientIntensity = 0.5f, reflectionIntensity = 0.5f;
    static const char* GetTypeString() { return "RenderSettings"; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.SetVersion(5);
        transfer.Transfer(mode, "m_AmbientMode");
        transfer.Transfer(ambientIntensity, "m_AmbientIntensity");
        transfer.Transfer(reflectionIntensity, "m_ReflectionIntensity");
    }
};

Vector4f Builtin(const char* name)
{
    return GetBuiltinVectorByName(name);
}

// The tolerance is absolute. It leaves room for rounding in small values such as 0.012011224,
// while at 300 neighbouring floats are about 0.00003 apart, so there the match has to be exact.
void ExpectVector(const Vector4f& v, float x, float y, float z, float w, const char* what)
{
    EXPECT_NEAR(v.x, x, 1e-6f) << what;
    EXPECT_NEAR(v.y, y, 1e-6f) << what;
    EXPECT_NEAR(v.z, z, 1e-6f) << what;
    EXPECT_NEAR(v.w, w, 1e-6f) << what;
}

// Creates a pass context for each call instead of holding one, so a keyword switched between two
// checks is looked up afresh.
bool Keyword(const char* name)
{
    return IsKeywordEnabledByName(CreateSharedPassContext(), name);
}

class RenderSettingsTest : public ProducedObjectsTestBase
{
protected:
    void SetUp() override
    {
        ProducedObjectsTestBase::SetUp();
        RenderSettings::InitializeClass();
    }
    void TearDown() override
    {
        // Global state is put back before the base tears down, because a test may leave the
        // manager slot pointing at an object the fixture made. CleanupClass comes last, so the
        // class is still initialised while the base does its work.
        SetManagerInContext(ManagerContext::kRenderSettings, nullptr);
        SetSkyboxAmbientProbeFunction(nullptr);
        SetLightingServices(LightingServices());
        ProducedObjectsTestBase::TearDown();
        RenderSettings::CleanupClass();
    }
    // For tests that start from the defaults. The fog test, for one, relies on the linear range of
    // 0 to 300 this leaves behind.
    RenderSettings* MakeSettings()
    {
        RenderSettings* settings = Make<RenderSettings>();
        settings->Reset();
        return settings;
    }
    // Must be declared before m_MainDevice, which takes a reference to it: members are built in
    // declaration order and destroyed in reverse, so the device outlives its use as the main
    // device.
    ShaderTestGfxDevice m_Device;
    ScopedMainGfxDevice m_MainDevice{m_Device};
};
} // namespace

TEST_F(RenderSettingsTest, StoredBytesInBothByteOrders)
{
    for (bool big : {false, true})
    {
        SCOPED_TRACE(big ? "swapped" : "native");
        StoredRenderSettings stored(big);
        stored.Fill();
        // No Reset here: the stored form supplies a value for each field, and nothing but the read
        // should account for the results.
        RenderSettings* s = Make<RenderSettings>();
        if (big)
            ReadObjectBytes<true>(stored.data, *s);
        else
            ReadObjectBytes<false>(stored.data, *s);
        EXPECT_TRUE(s->GetUseFog());
        EXPECT_FLOAT_EQ(s->GetFogColor().g, 0.2f);
        EXPECT_EQ(s->GetFogMode(), 1);
        EXPECT_FLOAT_EQ(s->GetFogDensity(), 0.02f);
        EXPECT_FLOAT_EQ(s->GetLinearFogStart(), 5.0f);
        EXPECT_FLOAT_EQ(s->GetLinearFogEnd(), 80.0f);
        EXPECT_FLOAT_EQ(s->GetAmbientSkyColor().b, 0.4f);
        EXPECT_FLOAT_EQ(s->GetAmbientGroundColor().r, 0.1f);
        EXPECT_FLOAT_EQ(s->GetAmbientIntensity(), 1.5f);
        EXPECT_EQ(s->GetAmbientMode(), 1);
        EXPECT_EQ(s->GetSkyboxMaterialInstanceID(), 41);
        EXPECT_FLOAT_EQ(s->GetFlareFadeSpeed(), 2.0f);
        EXPECT_EQ(s->GetSpotCookieInstanceID(), 43);
        EXPECT_EQ(s->GetDefaultReflectionResolution(), 256);
        EXPECT_EQ(s->GetReflectionBounces(), 3);
        EXPECT_FLOAT_EQ(s->GetAmbientProbe()[26], 26 * 0.125f);
        EXPECT_EQ(s->GetSunInstanceID(), 46);
        // Comparing the whole buffer also covers the fields that have no getter check above, such
        // as references 42, 44 and 45, and shows that writing keeps the requested byte order.
        EXPECT_EQ(big ? WriteObjectBytes<true>(*s) : WriteObjectBytes<false>(*s), stored.data);
    }
}

TEST_F(RenderSettingsTest, TheTypeTreeListsTheFieldsInOrderAtVersionSix)
{
    RenderSettings* s = MakeSettings();
    TypeTree tree;
    BuildObjectTypeTree(*s, tree, 0);
    EXPECT_EQ(tree.Root().GetNode().m_Version, 6);
    std::vector<std::string> names;
    for (TypeTreeIterator it = tree.Root().FirstChild(); !it.IsNull(); it = it.Next())
        names.push_back(std::string(it.Name()) + ":" + it.Type());
    // One child for each stored field: the probe counts once although it holds 27 floats. This is
    // an ASSERT because the indexing below would run past the end of a shorter list.
    ASSERT_EQ(names.size(), 25u);
    EXPECT_EQ(names[0], "m_Fog:bool");
    EXPECT_EQ(names[11], "m_SkyboxMaterial:PPtr<Material>");
    EXPECT_EQ(names[22], "m_AmbientProbe:SphericalHarmonicsL2");
    EXPECT_EQ(names[24], "m_Sun:PPtr<Light>");
    // The tolerant reader over the current tree gives the same object back.
    StoredRenderSettings stored(false);
    stored.Fill();
    RenderSettings* copy = Make<RenderSettings>();
    EXPECT_FALSE(ReadObjectBytesTolerantly(tree, stored.data, *copy).corrupted);
    EXPECT_EQ(WriteObjectBytes(*copy), stored.data);
}

TEST_F(RenderSettingsTest, VersionOneAmbientLightReadsAsFlatWithThreeColours)
{
    StoredRenderSettingsV1 stored;
    TypeTree tree;
    std::vector<uint8_t> bytes;
    BuildStoredForm(stored, tree, bytes);
    // Starts from the defaults because the old form carries a single field; the mode and the three
    // colours checked below must then come from the upgrade.
    RenderSettings* s = MakeSettings();
    ReadObjectBytesTolerantly(tree, bytes, *s);
    EXPECT_EQ(s->GetAmbientMode(), RenderSettings::kAmbientModeFlat);
    // The one old colour is copied to sky, equator and ground alike, alpha included.
    for (const ColorRGBAf& c : {s->GetAmbientSkyColor(), s->GetAmbientEquatorColor(), s->GetAmbientGroundColor()})
    {
        EXPECT_FLOAT_EQ(c.r, 0.2f);
        EXPECT_FLOAT_EQ(c.g, 0.3f);
        EXPECT_FLOAT_EQ(c.b, 0.4f);
        EXPECT_FLOAT_EQ(c.a, 1.0f);
    }
}

TEST_F(RenderSettingsTest, VersionFiveIntensitiesMoveToGammaInLinearSpace)
{
    // Reflection intensity is converted in all three cases, whatever the colour space. Ambient
    // intensity is converted only when the space is linear and the stored mode is 3; changing
    // either one, as the second and third rows do, leaves it at 0.5.
    const struct
    {
        int colorSpace, mode;
        float ambient, reflection;
    } cases[] = {
        {kLinearColorSpace, 3, LinearToGammaValue(0.5f), LinearToGammaValue(0.5f)},
        {kLinearColorSpace, 1, 0.5f, LinearToGammaValue(0.5f)},
        {kGammaColorSpace, 3, 0.5f, LinearToGammaValue(0.5f)},
    };
    for (const auto& c : cases)
    {
        // Has to be in force before the read, since the upgrade looks at the active colour space
        // while it reads the old fields.
        ScopedActiveColorSpace space(c.colorSpace);
        StoredRenderSettingsV5 stored;
        stored.mode = c.mode;
        TypeTree tree;
        std::vector<uint8_t> bytes;
        BuildStoredForm(stored, tree, bytes);
        RenderSettings* s = MakeSettings();
        ReadObjectBytesTolerantly(tree, bytes, *s);
        EXPECT_FLOAT_EQ(s->GetAmbientIntensity(), c.ambient) << c.colorSpace << " " << c.mode;
        EXPECT_FLOAT_EQ(s->GetReflectionIntensity(), c.reflection) << c.colorSpace << " " << c.mode;
    }
}

TEST_F(RenderSettingsTest, ConsistencyClampsEachValue)
{
    RenderSettings* s = MakeSettings();
    // Bounces are held to 1 to 5. Resolution has a lower limit of 2, and 3 stays 3, so there is no
    // rounding to a power of two. Both are already clamped when the setter returns, without a call
    // to CheckConsistency.
    const struct
    {
        int input, expected;
    } bounces[] = {{0, 1}, {1, 1}, {5, 5}, {9, 5}}, resolutions[] = {{1, 2}, {2, 2}, {3, 3}, {2048, 2048}};
    for (const auto& c : bounces)
    {
        s->SetReflectionBounces(c.input);
        EXPECT_EQ(s->GetReflectionBounces(), c.expected) << c.input;
    }
    for (const auto& c : resolutions)
    {
        s->SetDefaultReflectionResolution(c.input);
        EXPECT_EQ(s->GetDefaultReflectionResolution(), c.expected) << c.input;
    }
    // The end lies before the start on purpose. CheckConsistency keeps the start and moves the end
    // to 0.01 past it, giving 50.01, while density 2 comes down to 1 and halo strength -1 comes up
    // to 0.
    s->SetLinearFogStart(50.0f);
    s->SetLinearFogEnd(20.0f);
    s->SetFogDensity(2.0f);
    s->SetHaloStrength(-1.0f);
    s->CheckConsistency();
    EXPECT_FLOAT_EQ(s->GetLinearFogEnd(), 50.01f);
    EXPECT_EQ(s->GetFogDensity(), 1.0f);
    EXPECT_EQ(s->GetHaloStrength(), 0.0f);
}

TEST_F(RenderSettingsTest, FogParametersAndKeywordsFollowTheMode)
{
    // With density 0.01, x is density / sqrt(ln 2) = 0.012011 and y is density / ln 2 = 0.014427.
    // In linear mode z is -1 / (end - start) = -1/300 and w is end / (end - start) = 1; the
    // exponential modes leave both at 0. With fog off the density and parameters are 0, the range
    // moves out to 10000 to 20000 and no keyword is on, even though the mode is still 1.
    const struct
    {
        const char* name;
        bool fog;
        int mode;
        float density, start, end;
        Vector4f params;
        const char* keyword;
    } cases[] = {
        {"off", false, 1, 0.0f, 10000.0f, 20000.0f, Vector4f(0, 0, 0, 0), nullptr},
        {"linear", true, 1, 0.01f, 0.0f, 300.0f, Vector4f(0.012011224f, 0.01442695f, -1.0f / 300.0f, 1.0f),
         "FOG_LINEAR"},
        {"exp", true, 2, 0.01f, 0.0f, 300.0f, Vector4f(0.012011224f, 0.01442695f, 0, 0), "FOG_EXP"},
        {"exp2", true, 3, 0.01f, 0.0f, 300.0f, Vector4f(0.012011224f, 0.01442695f, 0, 0), "FOG_EXP2"},
    };
    RenderSettings* s = MakeSettings();
    s->SetFogColor(ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f));
    s->SetFogDensity(0.01f);
    for (const auto& c : cases)
    {
        // Each setter pushes the fog state at once, so the built-ins read below already reflect
        // both calls.
        s->SetFogMode(c.mode);
        s->SetUseFog(c.fog);
        const Vector4f start = Builtin("quelt_FogStart"), end = Builtin("quelt_FogEnd");
        ExpectVector(start, c.start, c.start, c.start, c.start, c.name);
        ExpectVector(end, c.end, c.end, c.end, c.end, c.name);
        ExpectVector(Builtin("quelt_FogDensity"), c.density, c.density, c.density, c.density, c.name);
        ExpectVector(Builtin("quelt_FogParams"), c.params.x, c.params.y, c.params.z, c.params.w, c.name);
        // The colour is pushed with fog off as well, so the expectation is the same in all cases.
        ExpectVector(Builtin("quelt_FogColor"), 0.5f, 0.25f, 1.0f, 1.0f, c.name);
        // Checks all three keywords each time, so one left on by the previous case fails here.
        for (const char* keyword : {"FOG_LINEAR", "FOG_EXP", "FOG_EXP2"})
            EXPECT_EQ(Keyword(keyword), c.keyword != nullptr && std::string(keyword) == c.keyword)
                << c.name << " " << keyword;
    }
    // A linear range too short to divide by gives no linear terms.
    s->SetLinearFogEnd(0.00005f);
    // The table left the mode at 3, which has no linear terms anyway; going back to 1 makes the
    // zeros below the result of the short range, 0.00005 from a start of 0.
    s->SetFogMode(1);
    EXPECT_EQ(Builtin("quelt_FogParams").z, 0.0f);
    EXPECT_EQ(Builtin("quelt_FogParams").w, 0.0f);
    // In linear space the fog colour is linearised.
    ScopedActiveColorSpace linear(kLinearColorSpace);
    // Set again inside the linear scope, because conversion happens when the colour is pushed.
    // Only the colour channels are converted: 0.5 becomes about 0.214, while alpha stays 0.5.
    s->SetFogColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
    EXPECT_FLOAT_EQ(Builtin("quelt_FogColor").x, GammaToLinearValue(0.5f));
    EXPECT_FLOAT_EQ(Builtin("quelt_FogColor").w, 0.5f);
    // The squared density form is expected although the mode is 1 at this point: (0.01 * 10)
    // squared is 0.01, so the factor is 1 - exp(-0.01), about 0.00995.
    EXPECT_FLOAT_EQ(s->CalcFogFactor(10.0f), 1.0f - std::exp(-(0.01f * 0.01f * 100.0f)));
}

TEST_F(RenderSettingsTest, AmbientModesInBothColourSpaces)
{
    for (int space : {kGammaColorSpace, kLinearColorSpace})
    {
        SCOPED_TRACE(space);
        ScopedActiveColorSpace scope(space);
        RenderSettings* s = MakeSettings();
        s->SetAmbientSkyColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f));
        s->SetAmbientEquatorColor(ColorRGBAf(0.25f, 0.25f, 0.25f, 1.0f));
        s->SetAmbientGroundColor(ColorRGBAf(0.1f, 0.1f, 0.1f, 1.0f));
        s->SetAmbientMode(RenderSettings::kAmbientModeFlat);
        // The probe is linear whatever the colour space: constant terms only.
        const SphericalHarmonicsL2& flat = s->GetFinalAmbientProbe();
        for (int channel = 0; channel < 3; ++channel)
        {
            // The same expectation in both passes of the loop: gamma 0.5 becomes about 0.214 even
            // when the active space is gamma.
            EXPECT_FLOAT_EQ(flat.GetCoefficient(channel, 0), GammaToLinearValue(0.5f));
            for (int i = 1; i < 9; ++i)
                EXPECT_EQ(flat.GetCoefficient(channel, i), 0.0f);
        }
        s->SetupAmbient();
        // Unlike the probe, the pushed colours follow the active space: sky is 0.5 in gamma and
        // about 0.214 in linear. The glstate value is half of that, so 0.25 or about 0.107.
        const float sky = space == kLinearColorSpace ? GammaToLinearValue(0.5f) : 0.5f;
        EXPECT_FLOAT_EQ(Builtin("quelt_AmbientSky").x, sky);
        EXPECT_FLOAT_EQ(Builtin("glstate_lightmodel_ambient").x, sky * 0.5f);
        EXPECT_FLOAT_EQ(Builtin("quelt_AmbientGround").x, space == kLinearColorSpace ? GammaToLinearValue(0.1f) : 0.1f);

        // A gradient adds the up and down terms relative to the equator.
        s->SetAmbientMode(RenderSettings::kAmbientModeTrilight);
        // Built by hand as the equator colour everywhere plus one light from above and one from
        // below, each holding the difference from the equator. Here e is about 0.051, up about
        // 0.163 and down about -0.041; a ground darker than the equator therefore gives a negative
        // light.
        SphericalHarmonicsL2 expected;
        const float e = GammaToLinearValue(0.25f);
        expected.AddConstantTerm(ColorRGBAf(e, e, e, 1.0f));
        const float up = GammaToLinearValue(0.5f) - e, down = GammaToLinearValue(0.1f) - e;
        expected.AddDirectionalLight(Vector3f(0, 1, 0), ColorRGBAf(up, up, up, 0.0f));
        expected.AddDirectionalLight(Vector3f(0, -1, 0), ColorRGBAf(down, down, down, 0.0f));
        for (int i = 0; i < 27; ++i)
            EXPECT_FLOAT_EQ(s->GetFinalAmbientProbe()[i], expected[i]) << i;

        // Skybox mode without a material is flat; custom takes the stored probe.
        s->SetAmbientMode(RenderSettings::kAmbientModeSkybox);
        EXPECT_FLOAT_EQ(s->GetFinalAmbientProbe()[0], GammaToLinearValue(0.5f));
        EXPECT_EQ(s->GetFinalAmbientProbe()[1], 0.0f);
        SphericalHarmonicsL2 stored;
        // One coefficient outside the constant term is enough to tell the stored probe from any
        // flat result.
        stored[4] = 0.75f;
        s->SetAmbientProbe(stored);
        s->SetAmbientMode(RenderSettings::kAmbientModeCustom);
        EXPECT_TRUE(s->GetFinalAmbientProbe() == stored);
        // The setter takes an Object, so any object can stand for a material here; what matters is
        // that it isn't null. With one set, skybox mode returns the stored probe instead of
        // falling back to the flat sky colour.
        Object* material = Make<RenderSettings>();
        s->SetSkyboxMaterial(material);
        s->SetAmbientMode(RenderSettings::kAmbientModeSkybox);
        EXPECT_TRUE(s->GetFinalAmbientProbe() == stored);
    }
    ScopedActiveColorSpace gamma(kGammaColorSpace);
    RenderSettings* white = MakeSettings();
    white->SetAmbientSkyColor(ColorRGBAf(1, 1, 1, 1));
    // The fixed-function colour is half the sky colour, and alpha is halved too, so opaque white
    // gives 0.5 in both.
    const ColorRGBAf ff = white->GetFFAmbientDeviceColor();
    EXPECT_EQ(ff.r, 0.5f);
    EXPECT_EQ(ff.a, 0.5f);
}

TEST_F(RenderSettingsTest, SmallProbeChangesAndEqualIntensitiesAreIgnored)
{
    RenderSettings* s = MakeSettings();
    SphericalHarmonicsL2 probe;
    probe[3] = 1.0f;
    s->SetAmbientProbe(probe);
    SphericalHarmonicsL2 nudged = probe;
    // The step of 0.000005 is large enough to change a float near 1.0, so the stored value staying
    // at exactly 1.0 means the setter dropped the change, not that rounding hid it.
    nudged[3] += 0.000005f;
    s->SetAmbientProbe(nudged);
    EXPECT_EQ(s->GetAmbientProbe()[3], 1.0f);

    ReflectionProbeManager& probes = *GetReflectionProbeManagerPtr();
    // Counts are compared with this starting value because creating and resetting the settings may
    // already have pushed a reflection.
    const int before = probes.GetSetDefaultReflectionCount();
    s->SetReflectionIntensity(s->GetReflectionIntensity());
    EXPECT_EQ(probes.GetSetDefaultReflectionCount(), before);
    // NaN compares unequal to everything, itself included, so it never passes for an unchanged
    // value: both NaN calls push, the second one too.
    s->SetReflectionIntensity(std::nanf(""));
    EXPECT_EQ(probes.GetSetDefaultReflectionCount(), before + 1);
    s->SetReflectionIntensity(std::nanf(""));
    EXPECT_EQ(probes.GetSetDefaultReflectionCount(), before + 2);
}

TEST_F(RenderSettingsTest, ClearingTheSkyboxDropsTheGeneratedReflection)
{
    RenderSettings* s = MakeSettings();
    Cubemap* generated = Make<Cubemap>();
    Cubemap* custom = Make<Cubemap>();
    // Set first to show that it has no effect yet: in the mode Reset leaves, the generated cubemap
    // is the one handed to the manager.
    s->SetCustomReflection(custom);
    s->SetGeneratedSkyboxReflection(generated);
    ReflectionProbeManager& probes = *GetReflectionProbeManagerPtr();
    EXPECT_EQ(probes.GetDefaultReflectionInstanceID(), generated->GetInstanceID());
    // No material was assigned in this test, so it is the null argument itself that drops the
    // generated cubemap, not a change of material. An instance ID of 0 then stands for no
    // reflection.
    s->SetSkyboxMaterial(nullptr);
    EXPECT_EQ(s->GetGeneratedSkyboxReflection(), nullptr);
    EXPECT_EQ(probes.GetDefaultReflectionInstanceID(), 0);
    // The custom cubemap was kept all along, so switching the mode is enough to bring it into use.
    s->SetDefaultReflectionMode(RenderSettings::kDefaultReflectionModeCustom);
    EXPECT_EQ(probes.GetDefaultReflectionInstanceID(), custom->GetInstanceID());
    EXPECT_EQ(s->GetSun(), nullptr);
}

namespace
{
// The capture function is installed as a plain function pointer and can carry no state of its own,
// so its inputs and its call count live in globals that the test sets before use.
int gCaptures = 0;
bool gCaptureSucceeds = false;
float gCaptureValue = 0.0f;
// Fills the probe even when it reports failure, so a caller that let it write straight into the
// stored probe would be caught. Scaling by intensity shows which intensity the caller passed.
bool CaptureSkybox(Object&, SphericalHarmonicsL2& probe, float intensity)
{
    ++gCaptures;
    probe.SetZero();
    probe[0] = gCaptureValue * intensity;
    return gCaptureSucceeds;
}
} // namespace

TEST_F(RenderSettingsTest, AFailedSkyboxCaptureKeepsTheBakedProbe)
{
    SetSkyboxAmbientProbeFunction(&CaptureSkybox);
    RenderSettings* s = MakeSettings();
    SphericalHarmonicsL2 baked;
    baked[0] = 0.8f;
    // A second non-zero coefficient, which a successful capture has to clear; checking only the
    // first wouldn't tell a replaced probe from a partly updated one.
    baked[9] = 0.4f;
    s->SetAmbientProbe(baked);
    s->SetSkyboxMaterial(Make<RenderSettings>());
    gCaptures = 0;
    gCaptureSucceeds = false;
    gCaptureValue = 0.3f;
    s->CalculateAmbientProbeFromSkybox();
    EXPECT_EQ(gCaptures, 1);
    EXPECT_TRUE(s->GetAmbientProbe() == baked);
    gCaptureSucceeds = true;
    s->SetAmbientIntensity(2.0f);
    s->CalculateAmbientProbeFromSkybox();
    // Capture value 0.3 times ambient intensity 2.0. The final probe must follow in the same call,
    // as the check below shows.
    EXPECT_FLOAT_EQ(s->GetAmbientProbe()[0], 0.6f);
    EXPECT_EQ(s->GetAmbientProbe()[9], 0.0f);
    EXPECT_TRUE(s->GetFinalAmbientProbe() == s->GetAmbientProbe());
    // Trilight never captures.
    s->SetAmbientMode(RenderSettings::kAmbientModeTrilight);
    s->CalculateAmbientProbeFromSkybox();
    EXPECT_EQ(gCaptures, 2);
}

namespace
{
Texture2D* gSoft = nullptr;
// Answers for one class and name only, so a lookup with a different name or type gets null and the
// cookie check in the test below would fail.
Object* FindSoft(int classID, const char* name)
{
    return classID == ClassID(Texture2D) && std::string(name) == "Soft.psd" ? gSoft : nullptr;
}
} // namespace

TEST_F(RenderSettingsTest, TheActiveSceneChangePushesTheCurrentSettings)
{
    gSoft = Make<Texture2D>();
    LightingServices services;
    services.findBuiltinResource = &FindSoft;
    // Installed before Reset, since that is where the default spot cookie is looked up.
    SetLightingServices(services);
    RenderSettings* other = Make<RenderSettings>();
    other->Reset();
    EXPECT_EQ(other->GetSpotCookieInstanceID(), gSoft->GetInstanceID());
    // Pushes fog off to the global state, giving a known starting point: when FOG_LINEAR appears
    // later, it must come from the other settings object.
    other->SetUseFog(false);
    EXPECT_FALSE(Keyword("FOG_LINEAR"));
    // Reading applies nothing: linear fog and a dangling spot cookie.
    StoredRenderSettings stored(false);
    stored.Fill();
    RenderSettings* s = Make<RenderSettings>();
    ReadObjectBytes(stored.data, *s);
    EXPECT_FALSE(Keyword("FOG_LINEAR"));
    SetManagerInContext(ManagerContext::kRenderSettings, s);
    // The callback takes the settings from the manager slot, so s has to be put there first. The
    // push turns on the stored linear fog and swaps cookie id 43, which names no object, for the
    // default texture.
    GlobalCallbacks::Get().activeSceneChanged.Invoke(nullptr, nullptr);
    EXPECT_TRUE(Keyword("FOG_LINEAR"));
    EXPECT_EQ(s->GetSpotCookieInstanceID(), gSoft->GetInstanceID());
    // Awake with the default mode does the same, for the current settings only.
    other->SetUseFog(false);
    other->AwakeFromLoad(kAwakeDefault);
    EXPECT_FALSE(Keyword("FOG_LINEAR"));
    s->AwakeFromLoad(kAwakeDefault);
    EXPECT_TRUE(Keyword("FOG_LINEAR"));
}

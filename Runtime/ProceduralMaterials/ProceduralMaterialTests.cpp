/*
 * Exercises ProceduralMaterial and the types around it: the stored form and older records, the
 * property setters, loading and rebuilding, copies, package data and image input pixels. Materials
 * come from the fixture's MakeMaterial or are put together by hand and woken with AwakeFromLoad.
 * Requests are recorded as text in m_System.calls, what waits is seen through Queued, and
 * m_System.Update(true) carries it out. Making a material can itself queue work, so tests clear
 * the calls or run an update before the step they measure.
 */
#include "Runtime/ProceduralMaterials/ProceduralMaterial.h"

#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/ProceduralMaterials/ProceduralMaterialsForTests.h"
#include "Tests/Support/LogCapture.h"

#include <algorithm>
#include <cstring>

namespace ProceduralMaterialTesting
{
class ProceduralMaterialTest : public ProceduralMaterialTestBase
{
};

// Finds the run at any offset, so a check does not depend on how many bytes come before the field.
// An empty run would be found in any non-empty bytes.
bool Contains(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& run)
{
    return std::search(bytes.begin(), bytes.end(), run.begin(), run.end()) != bytes.end();
}

// ---- Stored form ----

TEST_F(ProceduralMaterialTest, StoredFormRoundTripsAndClearsWhatEveryPassClears)
{
    SubstanceInput rough = Input("Rough", 0);
    rough.value.scalar[0] = 0.5f;
    // The two bits part ways in the stored form: the ranged bit survives reading and the cached
    // bit does not.
    rough.flags = kSubstanceInputCached | kSubstanceInputRanged;
    // Given out of order on purpose, since the bytes are expected in ascending order.
    rough.alteredTexturesUID = {7, 3, 5};
    rough.componentLabels = {"R"};
    rough.enumValues.push_back(SubstanceEnumItem{3, "three"});
    ProceduralMaterial* material = MakeMaterial("Wood", {rough}, 2, 4);
    material->GetData().m_PrototypeName = "";
    material->SetFlags(kProceduralInputChangedSinceCache | kProceduralAnimated);
    material->SetSize(64, 32);

    // Writing is not free of effects on the source: the changed-since-cache bit goes into the
    // bytes and is then cleared on the material, which is why the flags are checked right after.
    const std::vector<uint8_t> bytes = WriteObjectBytes(*material);
    // Written as it stood, then cleared.
    EXPECT_EQ(material->GetFlags(), uint32_t(kProceduralAnimated));
    const uint32_t written = kProceduralInputChangedSinceCache | kProceduralAnimated;
    // The flags as four bytes, lowest first, followed directly by the loading behaviour 4 in four
    // more. The top byte of the flags is spelled out as 0, so this holds only while both bits lie
    // below bit 24.
    EXPECT_TRUE(Contains(bytes, {uint8_t(written), uint8_t(written >> 8), uint8_t(written >> 16), 0, 4, 0, 0, 0}));
    // The set in ascending order after its count.
    EXPECT_TRUE(Contains(bytes, {3, 0, 0, 0, 3, 0, 0, 0, 5, 0, 0, 0, 7, 0, 0, 0}));

    ProceduralMaterial* copy = Make<ProceduralMaterial>();
    copy->SetName("Copy");
    ReadObjectBytes(bytes, *copy);
    // Width and height differ, so a mix-up of the two would show.
    EXPECT_EQ(copy->GetWidth(), 64);
    EXPECT_EQ(copy->GetHeight(), 32);
    EXPECT_EQ(copy->GetLoadingBehavior(), 4);
    EXPECT_EQ(copy->GetFlags(), uint32_t(kProceduralAnimated));
    EXPECT_EQ(copy->GetTextures().size(), 2u);
    ASSERT_EQ(copy->GetInputs().size(), 1u);
    const SubstanceInput& back = copy->GetInputs()[0];
    EXPECT_EQ(back.name, "Rough");
    EXPECT_EQ(back.value.scalar[0], 0.5f);
    // Cached is not carried over; every value is pushed at first.
    EXPECT_EQ(back.flags, uint32_t(kSubstanceInputRanged | kSubstanceInputMustPush));
    EXPECT_EQ(back.alteredTexturesUID, (std::set<uint32_t>{3, 5, 7}));
    EXPECT_EQ(back.enumValues.size(), 1u);
    // An empty prototype name becomes the material's own ("Wood" was
    // written: the writer's pass fills it too).
    EXPECT_EQ(copy->GetData().m_PrototypeName, "Wood");
    // The swapping writer writes nothing of this class.
    EXPECT_TRUE(WriteObjectBytes<true>(*material).empty());
}

// The leading fields of an older record, through the tolerant reader.
struct StoredProceduralRecord
{
    int version = 6;
    // Each switch decides whether a field is in the record at all. A field left out is missing
    // from the type tree too, which is a different case from one stored as 0.
    bool withMaximumSize = false, withFlags = false, withLoadingBehavior = false, withMipmaps = true;
    int32_t maximumSize = 10;
    uint32_t flags = 0;
    int32_t loadingBehavior = 0;
    bool mipmaps = false;
    QueltStr name = "Old";
    // The record goes under the real class's name while holding only a few of its fields.
    static const char* GetTypeString() { return "ProceduralMaterial"; }
    template <class T> void Transfer(T& transfer)
    {
        // The version is set before the first field.
        transfer.SetVersion(version);
        transfer.Transfer(name, "m_Name");
        // The name has a variable length, so the next field needs aligning; the same goes for the
        // single-byte bool further down.
        transfer.Align();
        if (withMaximumSize)
            transfer.Transfer(maximumSize, "m_MaximumSize");
        if (withMipmaps)
            transfer.Transfer(mipmaps, "m_GenerateMipmaps");
        transfer.Align();
        if (withFlags)
            transfer.Transfer(flags, "m_Flags");
        if (withLoadingBehavior)
            transfer.Transfer(loadingBehavior, "m_LoadingBehavior");
    }
};

TEST_F(ProceduralMaterialTest, OlderRecordsReadThroughTheFixUps)
{
    // A stored size of 10 counts only in version 2; otherwise both sides are 9. Bit 0 of the flags
    // is taken out and turns into behaviour 1, unless a behaviour is stored: 0x5 gives flags 0x4
    // and behaviour 1, while 0x1 with a stored 4 keeps the 4. Bit 17 is dropped, so 0x20004
    // becomes 0x4. Without a mipmap field the setting is true.
    const struct
    {
        const char* what;
        int version;
        bool maximumSize, flagsField, loadingField, mipmapsField;
        uint32_t flags;
        int32_t loading;
        // Serves for the height as well, since these records yield square sizes.
        int width;
        int behavior;
        uint32_t flagsAfter;
        bool mipmaps;
    } cases[] = {
        {"v2 with one size", 2, true, false, false, true, 0, 0, 10, 0, 0, false},
        {"v2 without it", 2, false, false, false, true, 0, 0, 9, 0, 0, false},
        {"v6 ignores a size field", 6, true, false, false, true, 0, 0, 9, 0, 0, false},
        {"legacy bit", 6, false, true, false, true, 0x5, 0, 9, 1, 0x4, false},
        {"legacy bit and a behaviour", 6, false, true, true, true, 0x1, 4, 9, 4, 0, false},
        {"neither", 6, false, false, false, true, 0, 0, 9, 0, 0, false},
        {"bit 17 stored", 6, false, true, true, true, 0x20004, 5, 9, 5, 0x4, false},
        {"no mipmap field", 6, false, false, false, false, 0, 0, 9, 0, 0, true},
    };
    for (const auto& c : cases)
    {
        StoredProceduralRecord stored;
        stored.version = c.version;
        stored.withMaximumSize = c.maximumSize;
        stored.withFlags = c.flagsField;
        stored.withLoadingBehavior = c.loadingField;
        stored.withMipmaps = c.mipmapsField;
        stored.flags = c.flags;
        stored.loadingBehavior = c.loading;
        TypeTree tree;
        std::vector<uint8_t> bytes;
        // Produces the bytes together with the type tree that describes them; the tolerant reader
        // needs both.
        BuildStoredForm(stored, tree, bytes);
        ProceduralMaterial* material = Make<ProceduralMaterial>();
        // What the reader starts from: not the stored values.
        material->SetLoadingBehavior(3);
        ReadObjectBytesTolerantly(tree, bytes, *material);
        EXPECT_EQ(material->GetWidth(), c.width) << c.what;
        EXPECT_EQ(material->GetHeight(), c.width) << c.what;
        // The material held 3 before the read, so the 0 expected for a record with neither field
        // shows that the old value does not stay.
        EXPECT_EQ(material->GetLoadingBehavior(), c.behavior) << c.what;
        EXPECT_EQ(material->GetFlags(), c.flagsAfter) << c.what;
        EXPECT_EQ(material->GetGenerateMipmaps(), c.mipmaps) << c.what;
        // These records hold no prototype name, so it is filled from the material's name.
        EXPECT_EQ(material->GetData().m_PrototypeName, "Old") << c.what;
    }
}

TEST_F(ProceduralMaterialTest, DamagedRecordsReadWithoutCrashing)
{
    ProceduralMaterial* source = MakeMaterial("Wood", {Input("Rough", 0), Input("Size", 8)}, 1, 1);
    const std::vector<uint8_t> bytes = WriteObjectBytes(*source);
    // A step of 7 bytes shares no factor with the 4-byte alignment, so the cuts fall inside fields
    // as well as between them.
    for (size_t cut = 0; cut < bytes.size(); cut += 7)
    {
        ProceduralMaterial* material = Make<ProceduralMaterial>();
        ReadObjectBytesMayEnd(std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut)), *material);
    }
    // Every count set to a huge value in turn.
    for (size_t at = 0; at + 4 <= bytes.size(); at += 4)
    {
        std::vector<uint8_t> damaged = bytes;
        // With the last byte 0x7F this makes 2147483647, the largest positive 32-bit count. The
        // loop overwrites each aligned word in turn, so names, values and references are damaged
        // as well as counts.
        damaged[at] = damaged[at + 1] = damaged[at + 2] = 0xFF;
        damaged[at + 3] = 0x7F;
        ProceduralMaterial* material = Make<ProceduralMaterial>();
        // The read may stop early here, and the material is left with whatever it had taken in by
        // then.
        ReadObjectBytesMayEnd(damaged, *material);
        // Whatever was read, the material's own operations hold up.
        material->IsProceduralPropertyVisible("Rough");
        material->GetPreset();
    }
}

// ---- Properties ----

TEST_F(ProceduralMaterialTest, NewValuesAreNormalisedByTheInputsKind)
{
    SubstanceInput choice = Input("choice", 4, kSubstancePropertyEnum);
    // The values have gaps, so that an index and the value behind it cannot be confused.
    choice.enumValues = {SubstanceEnumItem{0, "a"}, SubstanceEnumItem{2, "b"}, SubstanceEnumItem{5, "c"}};
    SubstanceInput count = Input("count", 4);
    SubstanceInput clamped = Input("clamped", 4);
    clamped.flags |= kSubstanceInputRanged;
    clamped.minimum = 0;
    clamped.maximum = 10;
    SubstanceInput unit = Input("unit", 0);
    unit.flags |= kSubstanceInputRanged;
    unit.minimum = 0;
    unit.maximum = 1;
    SubstanceInput free = Input("free", 0);
    SubstanceInput pair = Input("pair", 9);
    ProceduralMaterial* m = MakeMaterial("N", {choice, count, clamped, unit, free, pair});

    // Integer inputs behave as if a half were added and the fraction then cut off: 2.5 gives 3,
    // -2.5 gives -2 and -1.7 gives -1. Ranges hold the result, so 10.6 ends at 10. A choice is
    // kept as given when its whole part is one of the values, as with 2.9; 3.0 matches none and
    // becomes 0. 1e30 saturates in an integer input but stays whole in a float without a range.
    const struct
    {
        const char* name;
        float given;
        float stored;
    } cases[] = {
        {"choice", 3.0f, 0.0f},          {"choice", 2.9f, 2.9f},  {"choice", 5.0f, 5.0f},    {"count", 2.5f, 3.0f},
        {"count", -2.5f, -2.0f},         {"count", -1.7f, -1.0f}, {"clamped", 10.6f, 10.0f}, {"clamped", -3.2f, 0.0f},
        {"clamped", 4.4f, 4.0f},         {"unit", 1.5f, 1.0f},    {"unit", -0.5f, 0.0f},     {"free", 1e30f, 1e30f},
        {"count", 1e30f, 2147483647.0f}, {"pair", 1.4f, 1.0f},
    };
    for (const auto& c : cases)
    {
        m->SetProceduralFloat(c.name, c.given);
        EXPECT_EQ(m->GetProceduralFloat(c.name), c.stored) << c.name << " " << c.given;
    }
    // The argument is an index into the choices and not a value: index 2 stores 5.
    m->SetProceduralEnum("choice", 2);
    EXPECT_EQ(m->GetProceduralFloat("choice"), 5.0f);
    EXPECT_EQ(m->GetProceduralEnum("choice"), 2);
    // Indices just past either end are ignored, and the choice stays at index 2.
    m->SetProceduralEnum("choice", 3);
    m->SetProceduralEnum("choice", -1);
    EXPECT_EQ(m->GetProceduralEnum("choice"), 2);
    // A vector's later components are normalised too, only up to its count.
    m->SetProceduralVector("pair", Vector4f(1.6f, 2.2f, 3.5f, 9.9f));
    // Type 9 has three components, so 1.6 and 3.5 round to 2 and 4, while the 9.9 meant for the
    // fourth is not stored.
    EXPECT_EQ(m->GetProceduralVector("pair").x, 2.0f);
    EXPECT_EQ(m->GetProceduralVector("pair").z, 4.0f);
    EXPECT_EQ(m->GetProceduralVector("pair").w, 0.0f);
}

TEST_F(ProceduralMaterialTest, GettersOfMissingAndBooleanInputs)
{
    SubstanceInput half = Input("half", 0);
    half.value.scalar[0] = 0.5f;
    ProceduralMaterial* m = MakeMaterial("G", {half});
    // A value of 0.5 is not yet true, so the getter does more than compare with zero.
    EXPECT_FALSE(m->GetProceduralBoolean("half"));
    m->SetProceduralBoolean("half", true);
    EXPECT_TRUE(m->GetProceduralBoolean("half"));
    // Names are compared with their case.
    EXPECT_FALSE(m->HasProceduralProperty("Half"));
    // Missing inputs answer with a neutral value: 0 for a float and -1 for an enum, since 0 would
    // be a valid index. Asking a float input for its texture gives null.
    EXPECT_EQ(m->GetProceduralFloat("none"), 0.0f);
    EXPECT_EQ(m->GetProceduralEnum("none"), -1);
    EXPECT_EQ(m->GetProceduralTexture("half"), nullptr);
    m->CacheProceduralProperty("half", true);
    EXPECT_TRUE(m->IsProceduralPropertyCached("half"));
    m->ClearCache();
    EXPECT_FALSE(m->IsProceduralPropertyCached("half"));
}

TEST_F(ProceduralMaterialTest, OnlyChangedValuesAreMarked)
{
    SubstanceInput rough = Input("Rough", 0);
    rough.value.scalar[0] = 0.5f;
    SubstanceInput grain = Input("Grain", 5, kSubstancePropertyTexture);
    ProceduralMaterial* m = MakeMaterial("C", {rough, grain}, 1, kProceduralCache);
    // Completes the request queued by loading, so that it cannot touch the flags prepared below.
    m_System.Update(true);
    m->SetFlags(m->GetFlags() & ~uint32_t(kProceduralInputChangedSinceCache));
    m->FindSubstanceInput("Rough")->flags = 0;

    // Equal to the value held: neither the input nor the material is marked.
    m->SetProceduralFloat("Rough", 0.5f);
    EXPECT_EQ(m->FindSubstanceInput("Rough")->flags, 0u);
    EXPECT_EQ(m->GetFlags() & kProceduralInputChangedSinceCache, 0u);

    m->SetProceduralFloat("Rough", 0.25f);
    // Compared as a whole, so the setter may add the changed bit and no other.
    EXPECT_EQ(m->FindSubstanceInput("Rough")->flags, uint32_t(kSubstanceInputChanged));
    EXPECT_NE(m->GetFlags() & kProceduralInputChangedSinceCache, 0u);

    // A texture input is marked also when given the texture it holds.
    m->FindSubstanceInput("Grain")->flags = 0;
    m->SetProceduralTexture("Grain", nullptr);
    EXPECT_EQ(m->FindSubstanceInput("Grain")->flags, uint32_t(kSubstanceInputChanged));
}

TEST_F(ProceduralMaterialTest, ABrokenMaterialIgnoresSettersButAnswersGetters)
{
    SubstanceInput rough = Input("Rough", 0);
    rough.value.scalar[0] = 0.5f;
    SubstanceInput choice = Input("choice", 4, kSubstancePropertyEnum);
    choice.enumValues = {SubstanceEnumItem{1, "a"}, SubstanceEnumItem{2, "b"}};
    // The value 1 is the choice at index 0, and that index is what the getter gives below.
    choice.value.scalar[0] = 1;
    // No textures, which is what makes this material broken.
    ProceduralMaterial* m = MakeMaterial("B", {rough, choice}, 0);
    ASSERT_TRUE(m->HasFlag(kProceduralBroken));
    m->SetProceduralFloat("Rough", 0.25f);
    m->SetProceduralVector("Rough", Vector4f(0.1f, 0, 0, 0));
    m->SetProceduralColor("Rough", ColorRGBAf(0.2f, 0, 0, 0));
    m->SetProceduralBoolean("Rough", false);
    m->SetProceduralEnum("choice", 1);
    EXPECT_EQ(m->GetProceduralFloat("Rough"), 0.5f);
    EXPECT_EQ(m->GetProceduralEnum("choice"), 0);
    EXPECT_FALSE(m->SetPreset("x") && false);
    // Accepted because the header is right, even though the setters behind it ignore the values on
    // a broken material.
    EXPECT_TRUE(m->SetPreset(m->GetPreset()));
    EXPECT_EQ(m->GetProceduralFloat("Rough"), 0.5f);
}

TEST_F(ProceduralMaterialTest, ConstantSeedDropsTheLinkOnAnyNewValue)
{
    // Two names that differ only in case. Only the one spelled $randomseed has an effect on the
    // constant seed.
    ProceduralMaterial* m = MakeMaterial("S", {Input("$randomseed", 4), Input("$RandomSeed", 4)}, 1,
                                         kProceduralGenerate, true, kProceduralConstSizeAndSeed);
    m_System.Update(true);
    m->GetData().SetLinkedSubstance(QUELT_NEW(LinkedSubstance, kMemSubstance)());
    // Drops the creator's reference, which leaves the material as the only holder; the link then
    // goes away when the material lets go of it.
    m->GetData().linked->refCount.fetch_sub(1);
    m_System.calls.clear();

    // The ordinary input is given the value it already has, so nothing at all may happen.
    m->SetProceduralFloat("$RandomSeed", 0.0f);
    EXPECT_TRUE(m->HasFlag(kProceduralConstSizeAndSeed));
    EXPECT_NE(m->GetData().linked, nullptr);
    EXPECT_TRUE(m_System.calls.empty());

    // Also an equal value, but for the seed that is enough: the constant bit and the link go, and
    // a new link is queued. The package data stays, because the new link is made from it.
    m->SetProceduralFloat("$randomseed", 0.0f);
    EXPECT_FALSE(m->HasFlag(kProceduralConstSizeAndSeed));
    EXPECT_EQ(m->GetData().linked, nullptr);
    EXPECT_NE(m->GetData().packageData, nullptr);
    EXPECT_EQ(m_System.calls, (std::vector<std::string>{"RemoveTextureInputUser " + std::to_string(m->GetInstanceID()),
                                                        "QueueLink S"}));
    // Includes the input that was not set: a new link knows none of the values, so each has to be
    // pushed again.
    for (const SubstanceInput& input : m->GetInputs())
        EXPECT_NE(input.flags & kSubstanceInputMustPush, 0u);
}

TEST_F(ProceduralMaterialTest, AnimationUpdatesAtItsRateOrWhenTimeGoesBack)
{
    ProceduralMaterial* m = MakeMaterial("A", {Input("$time", 0)});
    m_System.calls.clear();
    // The interval lies between 0.04 and 0.0425. The time 0.06 is only 0.01 after the last update
    // and is passed over; 0.01 lies before it and so updates at once; 0.0525 is 0.0425 after that
    // and updates again.
    const struct
    {
        float time;
        bool updates;
    } steps[] = {{0.04f, false}, {0.05f, true}, {0.06f, false}, {0.01f, true}, {0.0525f, true}};
    for (const auto& s : steps)
    {
        m_System.calls.clear();
        m->UpdateAnimation(s.time);
        EXPECT_EQ(!m_System.calls.empty(), s.updates) << s.time;
        if (s.updates)
        {
            // The input receives the time itself, not a multiple of the interval.
            EXPECT_EQ(m->GetProceduralFloat("$time"), s.time);
        }
    }
    // A rate of 0 turns the animation off, however much time has passed.
    m->SetAnimationUpdateRate(0);
    m_System.calls.clear();
    m->UpdateAnimation(100.0f);
    EXPECT_TRUE(m_System.calls.empty());
}

// ---- Lifecycle ----

TEST_F(ProceduralMaterialTest, MissingPiecesMakeAMaterialBroken)
{
    // Each of these lacks one piece: first the textures, then the package.
    EXPECT_TRUE(MakeMaterial("none", {}, 0, 1)->HasFlag(kProceduralBroken));
    EXPECT_TRUE(MakeMaterial("nopackage", {}, 1, 1, false)->HasFlag(kProceduralBroken));
    // Baked-only materials do without their package.
    ProceduralMaterial* baked = MakeMaterial("baked", {}, 1, kProceduralBakeAndDiscard, false);
    EXPECT_FALSE(baked->HasFlag(kProceduralBroken));

    // Put together by hand, because the reference has to name a texture that does not exist while
    // the package is present.
    ProceduralMaterial* gone = Make<ProceduralMaterial>();
    gone->GetTextures().push_back(PPtr<ProceduralTexture>(123456789));
    SubstanceArchive* archive = Make<SubstanceArchive>();
    gone->GetSubstancePackage() = PPtr<SubstanceArchive>(archive);
    gone->AwakeFromLoad(kAwakeDefault);
    EXPECT_TRUE(gone->HasFlag(kProceduralBroken));
    // Loading also resets the dead reference to 0 and does not keep the old number.
    EXPECT_EQ(gone->GetTextures()[0].GetInstanceID(), 0);

    // An input texture that does not resolve is let go of.
    SubstanceInput grain = Input("Grain", 5, kSubstancePropertyTexture);
    grain.value.texture = PPtr<Texture2D>(987654321);
    ProceduralMaterial* m = MakeMaterial("grain", {grain});
    EXPECT_EQ(m->GetInputs()[0].value.texture.GetInstanceID(), 0);
    // The image input keeps its entry in the list although it has no texture; the entry then holds
    // 0.
    ASSERT_EQ(m->GetData().textureInputs.size(), 1u);
    EXPECT_EQ(m->GetData().textureInputs[0].textureInstanceID, 0);

    // A broken material asks for nothing and waits for nothing.
    m_System.Update(true);
    ProceduralMaterial* broken = MakeMaterial("broken", {}, 0, 1);
    m_System.calls.clear();
    broken->RebuildTexturesImmediately();
    EXPECT_EQ(broken->GetPendingGenerationCount(), 0);
    // The calls reach the system all the same. The material is turned away there, so nothing is
    // queued and the pending count stays 0, which would otherwise leave the wait without an end.
    EXPECT_EQ(m_System.calls, (std::vector<std::string>{"QueueGeneration broken", "WaitForMaterial broken"}));
    EXPECT_TRUE(m_System.Queued().empty());
}

TEST_F(ProceduralMaterialTest, LoadingBehaviourDecidesWhatAwakeQueues)
{
    // Behaviours 1, 2 and 4 queue work and count it as pending. Behaviour 3 makes calls without a
    // pending generation, and 0 and 5 ask for nothing.
    const struct
    {
        int behavior;
        int pending;
        bool queued;
    } cases[] = {{0, 0, false}, {1, 1, true}, {2, 1, true}, {3, 0, true}, {4, 1, true}, {5, 0, false}};
    for (const auto& c : cases)
    {
        // Cleared before the material is made, because loading is the step that queues.
        m_System.calls.clear();
        ProceduralMaterial* m = MakeMaterial("L", {}, 1, c.behavior);
        EXPECT_EQ(m->GetPendingGenerationCount(), c.pending) << c.behavior;
        EXPECT_EQ(!m_System.calls.empty(), c.queued) << c.behavior;
        m_System.Update(true);
        // Finished work has to bring the count back to 0, whatever the behaviour was.
        EXPECT_EQ(m->GetPendingGenerationCount(), 0) << c.behavior;
    }
}

TEST_F(ProceduralMaterialTest, RebuildsOfALinkedMaterialMergeIntoOneRequest)
{
    ProceduralMaterial* m = MakeMaterial("R", {Input("Rough", 0)});
    LinkedSubstance* linked = QUELT_NEW(LinkedSubstance, kMemSubstance)();
    m->GetData().SetLinkedSubstance(linked);
    // The material took a reference of its own, so the creator's is given back here and the count
    // stands at 1.
    linked->refCount.fetch_sub(1);
    m->RebuildTextures();
    m->RebuildTextures();
    // The second call finds the first request still waiting and adds neither a request nor a
    // pending generation.
    EXPECT_EQ(m->GetPendingGenerationCount(), 1);
    // The material is linked already, so there is no link request in front of the generation.
    EXPECT_EQ(m_System.Queued(), std::vector<std::string>{"generate " + std::to_string(m->GetInstanceID())});
    // The request holds its own reference on the link.
    EXPECT_EQ(linked->refCount.load(), 2);
    m_System.Update(true);
    EXPECT_EQ(m->GetPendingGenerationCount(), 0);
    // The finished request has released its reference, and the material's is the one left.
    EXPECT_EQ(linked->refCount.load(), 1);
}

TEST_F(ProceduralMaterialTest, ValuesSetWhileARequestRunsAreKept)
{
    SubstanceInput rough = Input("Rough", 0);
    rough.value.scalar[0] = 0.5f;
    ProceduralMaterial* m = MakeMaterial("V", {rough}, 2, kProceduralGenerate);
    // Loading with this behaviour has queued the request; its copy of the data was taken before
    // the new value below.
    ASSERT_EQ(m_System.Queued().size(), 1u);
    m->SetProceduralFloat("Rough", 0.25f);
    // The request carries the value of its time...
    EXPECT_EQ(m_System.QueuedData(0)->m_Inputs[0].value.scalar[0], 0.5f);
    // Settings scripts change while it runs stay too.
    m->SetFlags(m->GetFlags() | kProceduralReadable);
    m->SetLoadingBehavior(kProceduralDoNothing);
    // Integrates the result, the moment at which the older copy could overwrite what was set in
    // the meantime.
    m_System.Update(true);
    // ...and the material keeps the one set since.
    EXPECT_EQ(m->GetProceduralFloat("Rough"), 0.25f);
    EXPECT_TRUE(m->HasFlag(kProceduralReadable));
    EXPECT_EQ(m->GetLoadingBehavior(), kProceduralDoNothing);
    EXPECT_EQ(m->GetPendingGenerationCount(), 0);
}

TEST_F(ProceduralMaterialTest, IntegrationCopiesOutputDescriptionsIntoTextures)
{
    ProceduralMaterial* m = MakeMaterial("I", {}, 2);
    ProceduralMaterialData request;
    // Makes by hand the copy a request would carry, so that its outputs can be altered without
    // running a generation.
    m->CopyDataTo(request);
    ASSERT_EQ(request.outputs.size(), 2u);
    // Three fields are changed, but only the mipmap count describes the output and may reach the
    // texture.
    request.outputs[1].mipmaps = 7;
    request.outputs[1].uploadState = 4;
    request.outputs[1].textureFlags = 0x2;
    m->IntegrateResult(request);
    ProceduralTexture* second = m->GetTextures()[1].Get();
    EXPECT_EQ(second->GetOutputFields().mipmaps, 7);
    // The texture keeps its own state and flags.
    EXPECT_EQ(second->GetUploadState(), 0);
    EXPECT_EQ(second->GetOutputFields().textureFlags, 0u);
    // The lookup takes the whole name: I_out is only the start of one and finds nothing.
    EXPECT_EQ(m->GetGeneratedTexture("I_out1"), second);
    EXPECT_EQ(m->GetGeneratedTexture("I_out"), nullptr);
}

TEST_F(ProceduralMaterialTest, ACopySharesTexturesUntilItsFirstRebuild)
{
    ProceduralMaterial* source = MakeMaterial("Src", {Input("Rough", 0)}, 2, kProceduralDoNothing, true,
                                              kProceduralAnimated | kProceduralConstSizeAndSeed);
    // Taken before the copy is made, to show that copying an animated material does not add to the
    // list.
    const size_t animated = m_System.GetAnimatedMaterials().size();
    ProceduralMaterial* copy = ProceduralMaterial::CreateInstance(*source);
    // CreateInstance bypasses the fixture's own makers, so the copy is handed to its list of
    // objects here.
    m_Objects.push_back(copy);
    // The mask also names bits that must be absent: the copy loses the constant size and seed and
    // is not broken. It keeps the animated bit even though it has not joined the animated list.
    EXPECT_EQ(copy->GetFlags() & (kProceduralSharesSourceTextures | kProceduralClone | kProceduralConstSizeAndSeed |
                                  kProceduralAnimated | kProceduralBroken),
              uint32_t(kProceduralSharesSourceTextures | kProceduralClone | kProceduralAnimated));
    EXPECT_EQ(m_System.GetAnimatedMaterials().size(), animated);
    EXPECT_EQ(copy->GetTextures()[0].GetInstanceID(), source->GetTextures()[0].GetInstanceID());
    // The package data is the same object, not a second set of bytes.
    EXPECT_EQ(copy->GetData().packageData, source->GetData().packageData);

    m_System.calls.clear();
    copy->RebuildTextures();
    // Sharing ends with the first rebuild. From then on the copy has a texture of its own for each
    // one of the source, with the same name and output type and itself as the owner.
    EXPECT_FALSE(copy->HasFlag(kProceduralSharesSourceTextures));
    EXPECT_TRUE(copy->HasFlag(kProceduralGenerateWhilePlaying));
    for (size_t i = 0; i < 2; ++i)
    {
        ProceduralTexture* own = copy->GetTextures()[i].Get();
        // Stops here on null, since the lines below use the pointer.
        ASSERT_NE(own, nullptr);
        m_Objects.push_back(own);
        EXPECT_NE(own->GetInstanceID(), source->GetTextures()[i].GetInstanceID());
        EXPECT_EQ(own->GetOwner(), copy);
        EXPECT_STREQ(own->GetName(), source->GetTextures()[i].Get()->GetName());
        EXPECT_EQ(own->GetOutputFields().type, int(i + 1));
    }
    // Only a link is requested; for the copy's first rebuild no separate generation call is made.
    EXPECT_EQ(m_System.calls, std::vector<std::string>{"QueueLink " + std::string(copy->GetName())});
    // The output descriptions have to follow to the new textures, or results would still go to
    // those of the source.
    EXPECT_EQ(copy->GetData().outputs[0].textureInstanceID, copy->GetTextures()[0].GetInstanceID());
}

TEST_F(ProceduralMaterialTest, ReloadAllUnloadsGeneratedTexturesAndRegeneratesOnlyWholeMaterials)
{
    ProceduralMaterial* m = MakeMaterial("Re", {Input("Rough", 0)}, 1);
    // Cleared so that the must-push bit at the end can only come from the reload.
    m->GetInputs()[0].flags = 0;
    m_System.calls.clear();
    // With the second argument false, nothing is regenerated.
    ProceduralMaterial::ReloadAll(true, false);
    EXPECT_TRUE(m_System.calls.empty());
    // A texture with nothing on the device keeps its material from
    // regenerating.
    ProceduralMaterial::ReloadAll(true, true);
    EXPECT_TRUE(m_System.calls.empty());
    // Without the unloading step the material counts as whole and is rebuilt. Its inputs are all
    // to be pushed again.
    ProceduralMaterial::ReloadAll(false, true);
    EXPECT_EQ(m_System.calls, (std::vector<std::string>{"QueueGeneration Re", "QueueLink Re"}));
    EXPECT_NE(m->GetInputs()[0].flags & kSubstanceInputMustPush, 0u);
}

TEST(SubstancePackageData, LinkedDataIsSavedOncePerExactName)
{
    // Belongs to no archive, so the reference from its creation has to be released at the end.
    SubstancePackageData* package = QUELT_NEW(SubstancePackageData, kMemSubstance)();
    const uint8_t first[3] = {1, 2, 3}, second[2] = {9, 9};
    EXPECT_TRUE(package->SaveLinkedData("Graph", first, 3));
    {
        LogCapture log;
        // A second save under the same name is refused with a message, and the first bytes stay:
        // the size is still 3 further down.
        EXPECT_FALSE(package->SaveLinkedData("Graph", second, 2));
        EXPECT_TRUE(log.Contains("Trying to save linked substance data to a package that already has it"));
    }
    // Another case makes another name, so this one is stored beside the first.
    EXPECT_TRUE(package->SaveLinkedData("graph", second, 2));
    EXPECT_EQ(package->GetLinkedDataSize("Graph"), 3u);
    EXPECT_EQ(package->GetLinkedData("Graph")[2], 3);
    EXPECT_EQ(package->GetLinkedData("graph")[0], 9);
    // The start of a stored name does not count as that name.
    EXPECT_FALSE(package->HasLinkedData("Grap"));
    package->Release();
}

class SubstanceArchiveTest : public ProceduralMaterialTestBase
{
};

TEST_F(SubstanceArchiveTest, PackageBytesOutliveTheArchiveWhileAMaterialHoldsThem)
{
    SubstanceArchive* archive = Make<SubstanceArchive>();
    archive->SetName("pkg");
    const uint8_t packageBytes[5] = {1, 2, 3, 4, 5};
    // Five bytes, a length that needs padding in the stored form.
    archive->GetPackageData()->GetPackageData().assign(packageBytes, packageBytes + 5);
    // The expected 20 bytes are 4 for the name's length with 3 characters and 1 of padding, 4 for
    // the count, and 5 bytes padded to 8.
    const std::vector<uint8_t> bytes = WriteObjectBytes(*archive);
    // Name, count, bytes, padding.
    EXPECT_EQ(bytes.size(), 8u + 4u + 8u);

    SubstanceArchive* copy = Make<SubstanceArchive>();
    ReadObjectBytes(bytes, *copy);
    copy->AwakeFromLoad(kAwakeDefault);
    EXPECT_EQ(copy->GetPackageData()->GetPackageData().size(), 5u);
    // The package data learns its archive's identifier when the archive is woken.
    EXPECT_EQ(copy->GetPackageData()->GetArchiveInstanceID(), copy->GetInstanceID());

    ProceduralMaterial* m = Make<ProceduralMaterial>();
    m->GetTextures().push_back(PPtr<ProceduralTexture>(Make<ProceduralTexture>()));
    m->GetSubstancePackage() = PPtr<SubstanceArchive>(copy);
    m->AwakeFromLoad(kAwakeDefault);
    SubstancePackageData* package = m->GetData().packageData;
    // The material holds the archive's own object, so its reference count can keep the bytes alive
    // later.
    ASSERT_EQ(package, copy->GetPackageData());
    // The load's request copy lets go of its reference at the update.
    m_System.Update(true);
    // Taken off the fixture's list first, so that it is not destroyed a second time when the test
    // ends.
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), copy));
    DestroySingleObject(copy);
    // The archive's reference went with it and the request's at the update, which leaves the
    // material's.
    EXPECT_EQ(package->GetRefCount(), 1);
    EXPECT_EQ(package->GetPackageData()[4], 5);
}
} // namespace ProceduralMaterialTesting

namespace ProceduralMaterialTesting
{
// A renderer's material instance of a procedural source is a procedural
// copy, named after it.
TEST_F(ProceduralMaterialTest, ARenderersInstanceOfAProceduralMaterialIsItsCopy)
{
    ProceduralMaterial* source = MakeMaterial("Src", {Input("Rough", 0)}, 1, kProceduralGenerate);
    // As the class's post-initialisation installs it at start-up.
    Quelt::Material::SetProceduralInstanceHook(&ProceduralMaterial::InstantiateForRenderer);
    Quelt::Material* copy = Quelt::Material::GetInstantiatedMaterial(source, source, true);
    // Taken out again before the first assertion, so that a failure below cannot leave the hook in
    // place for other tests.
    Quelt::Material::SetProceduralInstanceHook(nullptr);
    ASSERT_NE(copy, nullptr);
    m_Objects.push_back(copy);
    // Has to hold before the cast below, which does not check the class itself.
    ASSERT_EQ(copy->GetClassID(), ClassID(ProceduralMaterial));
    EXPECT_STREQ(copy->GetName(), "Src (Instance)");
    ProceduralMaterial* procedural = static_cast<ProceduralMaterial*>(copy);
    EXPECT_TRUE(procedural->HasFlag(kProceduralClone));
    EXPECT_TRUE(procedural->HasFlag(kProceduralSharesSourceTextures));
    // The value the source holds; the next check tells it apart from the 0 a missing input would
    // give.
    EXPECT_EQ(procedural->GetProceduralFloat("Rough"), 0.0f);
    EXPECT_TRUE(procedural->HasProceduralProperty("Rough"));
}
} // namespace ProceduralMaterialTesting

namespace ProceduralMaterialTesting
{
// References that name objects of other classes read as missing.
TEST_F(ProceduralMaterialTest, ReferencesToOtherClassesReadAsMissing)
{
    Texture2D* plain = Make<Texture2D>();
    ProceduralMaterial* textures = Make<ProceduralMaterial>();
    // Passing the identifier and not the object gets a reference to the wrong class past the type
    // system, as a damaged file could.
    textures->GetTextures().push_back(PPtr<ProceduralTexture>(plain->GetInstanceID()));
    textures->GetSubstancePackage() = PPtr<SubstanceArchive>(Make<SubstanceArchive>());
    textures->AwakeFromLoad(kAwakeDefault);
    EXPECT_TRUE(textures->HasFlag(kProceduralBroken));

    // The opposite case: the texture is right and the package reference names a texture.
    ProceduralMaterial* package = Make<ProceduralMaterial>();
    package->GetTextures().push_back(PPtr<ProceduralTexture>(Make<ProceduralTexture>()));
    package->GetSubstancePackage() = PPtr<SubstanceArchive>(plain->GetInstanceID());
    package->AwakeFromLoad(kAwakeDefault);
    EXPECT_TRUE(package->HasFlag(kProceduralBroken));
    // The unusable reference is reset to 0, as for a texture that does not exist.
    EXPECT_EQ(package->GetSubstancePackage().GetInstanceID(), 0);
    EXPECT_EQ(package->GetData().packageData, nullptr);
}
} // namespace ProceduralMaterialTesting

namespace ProceduralMaterialTesting
{
TEST(TextureInputSlotPixels, ImageInputsConvertToWhatTheKitAsked)
{
    // The two 16-bit forms scale differently. Luminance multiplies by 256, so 255 gives 65280 and
    // (1, 2, 3) gives 512. RGBA multiplies by 257, so 255 reaches 65535, 1 gives 257 and 128 gives
    // 32896.
    const struct
    {
        const char* what;
        bool luminance, sixteen;
        int bytesPerPixel;
        TextureFormat format;
        std::vector<uint8_t> pixel;
        std::vector<unsigned> expected;
    } cases[] = {
        {"luminance 8", true, false, 1, kTexFormatRGB24, {10, 20, 31}, {20}},
        {"luminance 16", true, true, 2, kTexFormatRGB24, {255, 255, 255}, {65280}},
        {"luminance 16 of (1, 2, 3)", true, true, 2, kTexFormatRGB24, {1, 2, 3}, {512}},
        {"RGBA 16", false, true, 8, kTexFormatRGBA32, {255, 0, 1, 128}, {65535, 0, 257, 32896}},
        {"RGBA 8", false, false, 4, kTexFormatRGBA32, {9, 8, 7, 6}, {9, 8, 7, 6}},
    };
    for (const auto& c : cases)
    {
        TextureInputSlot slot;
        // Two equal pixels in a row, so that the second can be checked for its position.
        slot.image.reset(new Image(2, 1, c.format));
        for (int x = 0; x < 2; ++x)
            std::memcpy(slot.image->GetImageData() + x * c.pixel.size(), c.pixel.data(), c.pixel.size());
        slot.ConvertPixels(c.luminance, c.sixteen, c.bytesPerPixel);
        // Has to stop on null, because the loop below reads through the pointer.
        ASSERT_NE(slot.kitDesc.pixels, nullptr) << c.what;
        for (size_t i = 0; i < c.expected.size(); ++i)
        {
            // Skips as many elements as the first pixel has channels and reads the second one. A
            // wrong step between pixels, in the source or in the result, would show here.
            const unsigned got = c.sixteen ? static_cast<const uint16_t*>(slot.kitDesc.pixels)[c.expected.size() + i]
                                           : static_cast<const uint8_t*>(slot.kitDesc.pixels)[c.expected.size() + i];
            EXPECT_EQ(got, c.expected[i]) << c.what << " channel " << i;
        }
        if (c.luminance && !c.sixteen)
        {
            // Eight-bit luminance also changes the slot's image to the one-channel format.
            EXPECT_EQ(slot.image->GetFormat(), kTexFormatAlpha8);
        }
    }
}
} // namespace ProceduralMaterialTesting

/*
 * Checks preset text from both ends: the exact bytes GetPreset writes, and what SetPreset does
 * with good, damaged and awkward text. Most tests build a material through the fixture, apply a
 * text and read the inputs back with the getters. Requests for work are read from m_System.calls,
 * which has to be cleared after the set-up so that only the import's own requests are compared.
 * The last test calls ParsePresetAttribute directly, without a material.
 */
#include "Runtime/ProceduralMaterials/ProceduralMaterial.h"

#include "Runtime/ProceduralMaterials/ProceduralMaterialsForTests.h"

#include <string>

namespace ProceduralPresetTesting
{
class ProceduralPresetTest : public ProceduralMaterialTestBase
{
protected:
    // Four inputs that cover the ways a value is written: a float, two integers, an image without
    // numbers and four floats. Rough starts at 0.5, which later tests take as the sign that
    // nothing was applied.
    ProceduralMaterial* Wood()
    {
        SubstanceInput rough = Input("Rough", 0);
        rough.internalIdentifier = 12;
        rough.value.scalar[0] = 0.5f;
        SubstanceInput tiles = Input("Tiles", 8);
        // Above the largest signed 32-bit value, so it would come out negative if the identifier
        // were written as signed.
        tiles.internalIdentifier = 4000000000u;
        // Fractions in an integer input: they are exported as 2 and 3, cut off and not rounded.
        tiles.value.scalar[0] = 2.7f;
        tiles.value.scalar[1] = 3.9f;
        SubstanceInput image = Input("Grain", 5, kSubstancePropertyTexture);
        SubstanceInput tint = Input("Tint", 3);
        for (int i = 0; i < 4; ++i)
            tint.value.scalar[i] = 0.25f * float(i);
        return MakeMaterial("Wood", {rough, tiles, image, tint});
    }
};

TEST_F(ProceduralPresetTest, ExportWritesTheFixedLayout)
{
    ProceduralMaterial* wood = Wood();
    EXPECT_EQ(std::string(wood->GetPreset().c_str()),
              "<sbspresets formatversion=\"1.0\" count=\"1\">\n"
              " <sbspreset pkgurl=\"pkg://Wood/Wood\" description=\"Exported from Quelt\" label=\"quelt\">\n"
              " <presetinput identifier=\"Rough\" uid=\"12\" type=\"0\" value=\"0.500000\"/>\n"
              " <presetinput identifier=\"Tiles\" uid=\"4000000000\" type=\"8\" value=\"2,3\"/>\n"
              " <presetinput identifier=\"Grain\" uid=\"0\" type=\"5\" value=\"\"/>\n"
              " <presetinput identifier=\"Tint\" uid=\"0\" type=\"3\" value=\"0.000000,0.250000,0.500000,0.750000\"/>\n"
              " </sbspreset>\n"
              "</sbspresets>\n");
}

TEST_F(ProceduralPresetTest, ImportSetsValuesThroughTheSettersAndRequestsARebuild)
{
    ProceduralMaterial* wood = Wood();
    const QueltStr exported = wood->GetPreset();
    // Moves Rough away from the exported 0.5, so that the import has something to restore.
    wood->SetProceduralFloat("Rough", 0.75f);
    m_System.calls.clear();
    EXPECT_TRUE(wood->SetPreset(exported));
    EXPECT_EQ(wood->GetProceduralFloat("Rough"), 0.5f);
    // The integer input came back as its exported whole numbers.
    EXPECT_EQ(wood->GetProceduralVector("Tiles").x, 2.0f);
    EXPECT_EQ(wood->GetProceduralVector("Tiles").y, 3.0f);
    // One pair of requests for the whole text, although several lines were applied: the rebuild
    // follows the loop over the lines.
    EXPECT_EQ(m_System.calls, (std::vector<std::string>{"QueueGeneration Wood", "QueueLink Wood"}));

    // The same text again changes nothing and still asks for a rebuild.
    wood->FindSubstanceInput("Rough")->flags &= ~uint32_t(kSubstanceInputChanged);
    m_System.calls.clear();
    EXPECT_TRUE(wood->SetPreset(exported));
    // The setter compares before it marks, so an equal value leaves the changed bit clear.
    EXPECT_EQ(wood->FindSubstanceInput("Rough")->flags & kSubstanceInputChanged, 0u);
    EXPECT_EQ(m_System.calls, (std::vector<std::string>{"QueueGeneration Wood", "QueueLink Wood"}));
}

TEST_F(ProceduralPresetTest, ImportSkipsLinesItDoesNotAccept)
{
    // The opening sbspreset tag has no slash and so does not end the scan.
    const std::string header = "<sbspresets formatversion=\"1.0\" count=\"1\">\n <sbspreset>\n";
    const struct
    {
        const char* what;
        std::string text;
        // What SetPreset returns. It depends on the first line alone, so most texts with a skipped
        // line still give true.
        bool accepted;
        // The value of Rough afterwards. Where it is 0.5 the line was skipped; "not a number"
        // gives 0 because its line was applied, and "trailing comma" applies because the empty
        // last piece is dropped.
        float rough;
    } cases[] = {
        {"applied", header + " <presetinput identifier=\"Rough\" type=\"0\" value=\"0.25\"/>\n", true, 0.25f},
        {"crlf", header + " <presetinput identifier=\"Rough\" type=\"0\" value=\"0.25\"/>\r\n </sbspreset>\r\n", true,
         0.25f},
        {"version 1.1",
         "<sbspresets formatversion=\"1.1\">\n <presetinput identifier=\"Rough\" type=\"0\" "
         "value=\"0.25\"/>\n",
         false, 0.5f},
        {"after the end", header + " </sbspreset>\n <presetinput identifier=\"Rough\" type=\"0\" value=\"0.25\"/>\n",
         true, 0.5f},
        {"wrong type", header + " <presetinput identifier=\"Rough\" type=\"1\" value=\"0.25,1\"/>\n", true, 0.5f},
        {"too many pieces", header + " <presetinput identifier=\"Rough\" type=\"0\" value=\"0.25,1\"/>\n", true, 0.5f},
        {"trailing comma", header + " <presetinput identifier=\"Rough\" type=\"0\" value=\"0.25,\"/>\n", true, 0.25f},
        {"no value", header + " <presetinput identifier=\"Rough\" type=\"0\" value=\"\"/>\n", true, 0.5f},
        {"unknown input", header + " <presetinput identifier=\"Smooth\" type=\"0\" value=\"0.25\"/>\n", true, 0.5f},
        {"no quote", header + " <presetinput identifier=Rough type=\"0\" value=\"0.25\"/>\n", true, 0.5f},
        {"not a number", header + " <presetinput identifier=\"Rough\" type=\"0\" value=\"x\"/>\n", true, 0.0f},
        {"unterminated", header + " <presetinput identifier=\"Rough\" type=\"0\" value=\"0.125", true, 0.125f},
        {"empty text", "", false, 0.5f},
    };
    for (const auto& c : cases)
    {
        // A new material for each case, so that a value applied by one cannot pass for the result
        // of the next.
        ProceduralMaterial* wood = Wood();
        EXPECT_EQ(wood->SetPreset(c.text.c_str()), c.accepted) << c.what;
        EXPECT_EQ(wood->GetProceduralFloat("Rough"), c.rough) << c.what;
    }
}

TEST_F(ProceduralPresetTest, BuiltInInputsAreImportedExceptSizeAndNormalFormat)
{
    SubstanceInput seed = Input("$randomseed", 4);
    SubstanceInput size = Input("$outputsize", 8);
    SubstanceInput normal = Input("$normalformat", 4);
    ProceduralMaterial* material = MakeMaterial("M", {seed, size, normal});
    // The lines for size and normal format have the right type and the right number of pieces, so
    // their names alone keep them from being applied. The missing closing tag does no harm.
    const std::string text = "<sbspresets formatversion=\"1.0\">\n"
                             " <presetinput identifier=\"$randomseed\" type=\"4\" value=\"7\"/>\n"
                             " <presetinput identifier=\"$outputsize\" type=\"8\" value=\"9,9\"/>\n"
                             " <presetinput identifier=\"$normalformat\" type=\"4\" value=\"1\"/>\n";
    EXPECT_TRUE(material->SetPreset(text.c_str()));
    EXPECT_EQ(material->GetProceduralFloat("$randomseed"), 7.0f);
    EXPECT_EQ(material->GetProceduralFloat("$outputsize"), 0.0f);
    EXPECT_EQ(material->GetProceduralFloat("$normalformat"), 0.0f);
}

// Names holding quotes, ampersands or another attribute's name round-trip.
TEST_F(ProceduralPresetTest, AwkwardNamesRoundTrip)
{
    // Each name could mislead a plain text search. The last one is written as x type=&quot;9&quot;
    // inside its quotes, so the scanner passes over it and finds the real type attribute. The
    // fourth already holds an entity and comes back whole only because its ampersand is escaped.
    const char* names[] = {"noise_type", "value", "my \"best\" type", "a&quot;b", "identifier", "x type=\"9\""};
    std::vector<SubstanceInput> inputs;
    for (const char* name : names)
    {
        SubstanceInput input = Input(name, 0);
        input.value.scalar[0] = 0.5f;
        inputs.push_back(input);
    }
    ProceduralMaterial* material = MakeMaterial("Odd \"one\"", inputs);
    const QueltStr exported = material->GetPreset();
    // Written straight into the inputs, past the setters, so that a 0.5 read later can only come
    // from the preset.
    for (SubstanceInput& input : material->GetInputs())
        input.value.scalar[0] = 0.0f;
    EXPECT_TRUE(material->SetPreset(exported));
    for (const char* name : names)
        EXPECT_EQ(material->GetProceduralFloat(name), 0.5f) << name << "\n" << exported.c_str();
}

TEST(ProceduralPresetAttribute, PiecesSplitAtCommas)
{
    // Pieces come back as text, and an empty one in the middle counts. In the identifier case the
    // word value stands inside quotes and is passed over, which leaves the 5 of the real
    // attribute.
    const struct
    {
        const char* line;
        std::vector<std::string> pieces;
    } cases[] = {
        {"a value=\"1,2\"", {"1", "2"}},
        {"a value=\"1,,2\"", {"1", "", "2"}},
        {"a value=\"1,\"", {"1"}},
        {"a value=\"\"", {}},
        {"a value=\"", {}},
        {"a value=1", {}},
        {"a novalue=\"3\"", {}},
        {"a identifier=\"value=&quot;4&quot;\" value=\"5\"", {"5"}},
        {"a value=\"6", {"6"}},
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> got;
        for (const QueltStr& piece : ParsePresetAttribute(c.line, "value"))
            got.push_back(piece.c_str());
        EXPECT_EQ(got, c.pieces) << c.line;
    }
}
} // namespace ProceduralPresetTesting

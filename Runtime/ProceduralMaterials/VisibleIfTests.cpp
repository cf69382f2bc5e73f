/*
 * Checks the evaluator mostly from the outside, by setting an expression on one input of a small
 * material and asking whether that input is visible. A table pairs expressions with the expected
 * answer and the one message they may log. Further tests cover an unknown property, the cut of
 * long messages and the token conversions called directly.
 */
#include "Runtime/ProceduralMaterials/VisibleIf.h"

#include "Runtime/ProceduralMaterials/ProceduralMaterialsForTests.h"
#include "Tests/Support/LogCapture.h"

#include <cmath>

namespace VisibleIfTesting
{
class VisibleIfTest : public ProceduralMaterialTestBase
{
protected:
    // The values are chosen to tell cases apart: size has 256 and 1024 on either side of the 512
    // used in the table, so reading the wrong component changes the answer. The target input
    // carries the expression under test.
    void SetUp() override
    {
        ProceduralMaterialTestBase::SetUp();
        SubstanceInput a = Input("a", 0);
        a.value.scalar[0] = 1.0f;
        SubstanceInput b = Input("b", 0, kSubstancePropertyBoolean);
        SubstanceInput size = Input("size", 8);
        size.value.scalar[0] = 256.0f;
        size.value.scalar[1] = 1024.0f;
        SubstanceInput nan = Input("nan", 0);
        nan.value.scalar[0] = std::nanf("");
        SubstanceInput target = Input("target", 0);
        m_Material = MakeMaterial("Vis", {a, b, size, nan, target});
    }
    // Visibility of "target" under the expression.
    bool Visible(const char* expression)
    {
        // Replaces the previous expression; since the text is parsed on every call, cases do not
        // affect each other.
        m_Material->FindSubstanceInput("target")->visibleIf = expression;
        return m_Material->IsProceduralPropertyVisible("target");
    }
    ProceduralMaterial* m_Material = nullptr;
};

const char kNotEnough[] = "ProceduralInput VisibleIf evaluator error: not enough operands during RPN evaluation.";
const char kMismatched[] = "ProceduralInput VisibleIf evaluator error: mismatched parentheses.";
const char kTooMany[] =
    "ProceduralInput VisibleIf evaluator error: too many operands left in the stack at the end of RPN evaluation.";

// A null error means that nothing may be logged. Where an error is expected, the visible column
// also fixes the fallback: "input.a)" and "input.b)" fail alike but differ in the part read before
// the bracket.
TEST_F(VisibleIfTest, ExpressionsEvaluateWithPrecedenceAndTheirErrorTexts)
{
    const struct
    {
        const char* expression;
        bool visible;
        const char* error; // the one message logged, or none
    } cases[] = {
        {"input.a == 1 && !input.b", true, nullptr},
        {"input.a == 2 || input.b", false, nullptr},
        {"input[\"a\"] == 1", true, nullptr},
        {"input.size.y > 512", true, nullptr},
        {"input.size.x > 512", false, nullptr},
        {"- 3 < 0", true, nullptr},
        {"1 + 2 * 3 == 7", true, nullptr},
        {"(1 + 2) * 3 == 9", true, nullptr},
        {"[1 + 2] * 3 == 9", true, nullptr},
        {"10 - 4 - 3 == 3", true, nullptr},
        {"8 / 4 / 2 == 1", true, nullptr},
        {"1 < 2 == true", true, nullptr},
        {"input.missing && false", false, nullptr},
        {"input.missing", true, nullptr},
        {"false", false, nullptr},
        {"0", false, nullptr},
        {"1 / 0 > 1000", true, nullptr},
        // A NaN is true as a boolean and never equal.
        {"input.nan", true, nullptr},
        {"input.nan == input.nan", false, nullptr},
        {"input.nan != input.nan", true, nullptr},
        {"0 / 0 == 0 / 0", false, nullptr},
        // Prefix operators nest.
        {"!!input.b", false, nullptr},
        {"!!true", true, nullptr},
        {"- -2 == 2", true, nullptr},
        {"!-0", true, nullptr},
        // Errors fall back to visible, or to what was read before them.
        {"input.a)", true, kMismatched},
        {"input.b)", false, kMismatched},
        {"1 2", true, kTooMany},
        {"==", true, kNotEnough},
        {"!", true, kNotEnough},
        {"truex", true, "unrecognized token at the end of the visibleIf expression: x"},
        {"input.a.y > 0", true, "component y does not exist for input a."},
        {"input.b && input.a.w", false, "component w does not exist for input a."},
        {"(1", true, "unrecognized operand during RPN evaluation."},
        {"#", true, "unrecognized token at the end of the visibleIf expression: #"},
        {"   ", true, nullptr},
        {"", true, nullptr},
    };
    for (const auto& c : cases)
    {
        // A new capture for each case keeps the counts below to the messages of this expression.
        LogCapture log;
        EXPECT_EQ(Visible(c.expression), c.visible) << c.expression;
        if (c.error == nullptr)
            EXPECT_EQ(log.Count(), 0u) << c.expression;
        else
        {
            // An assertion instead of an expectation, because the next lines read entry 0. If it
            // fails, the remaining cases are not run.
            ASSERT_EQ(log.Count(), 1u) << c.expression;
            EXPECT_NE(log.Entries()[0].text.find(c.error), std::string::npos)
                << c.expression << ": " << log.Entries()[0].text;
            // rfind with position 0 can match at the very start and nowhere else, so this tests
            // for the prefix.
            EXPECT_EQ(log.Entries()[0].text.rfind("ProceduralInput VisibleIf evaluator error: ", 0), 0u);
        }
    }
}

TEST_F(VisibleIfTest, AMissingPropertyIsNotVisibleAndLogsNothing)
{
    LogCapture log;
    // A property name that does not exist gives false, unlike an unknown input inside an
    // expression, which counts as true.
    EXPECT_FALSE(m_Material->IsProceduralPropertyVisible("nothing"));
    EXPECT_EQ(log.Count(), 0u);
}

TEST_F(VisibleIfTest, AVeryLongUnknownTokenIsCutInItsMessage)
{
    LogCapture log;
    // 5001 characters, far more than the 1024-byte buffer of the message.
    const std::string text = "#" + std::string(5000, 'z');
    EXPECT_TRUE(Visible(text.c_str()));
    ASSERT_EQ(log.Count(), 1u);
    // Cut to the formatting limit (the log adds its own line end).
    EXPECT_LT(log.Entries()[0].text.size(), 1030u);
    // The lower bound shows that the text was cut at the limit and not dropped.
    EXPECT_GT(log.Entries()[0].text.size(), 1000u);
}

TEST_F(VisibleIfTest, TokenConversionsOfOtherKindsWarnAndGiveTrue)
{
    LogCapture log;
    // Made by hand, because VisibleIfEvaluate runs operators and does not put them on its value
    // stack, so no expression leads to these warnings.
    VisibleIfToken op = VisibleIfToken::Operator(kVisibleIfAdd);
    EXPECT_TRUE(VisibleIfTokenToBool(op));
    EXPECT_EQ(VisibleIfTokenToFloat(op), 1.0f);
    EXPECT_TRUE(log.Contains("converting an operator to a bool is not supported."));
    EXPECT_TRUE(log.Contains("converting an operator to a float is not supported."));
    EXPECT_EQ(VisibleIfTokenToFloat(VisibleIfToken::Boolean(true)), 1.0f);
    EXPECT_FALSE(VisibleIfTokenToBool(VisibleIfToken::Number(0.0f)));
}
} // namespace VisibleIfTesting

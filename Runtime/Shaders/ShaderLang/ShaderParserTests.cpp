/*
 * Parses shader texts, some read from corpus files and some written inline, and compares the
 * resulting ParsedShader fields and the full message list with what the grammar must give. Each
 * test goes through Parse, which wraps ParseShaderText and owns the result; Messages then flattens
 * the error list into strings that carry the line, so both the wording and the position are
 * pinned. One table-driven test covers accepted corpus texts, and the smaller tests cover
 * rejection, skipped sub-programs, stack depth and number limits. The current shader name is
 * process-wide, so a parse in one test replaces the name left by another.
 */
#include "Runtime/Shaders/ShaderLang/ShaderParser.h"

#include "Runtime/Shaders/ShaderLang/ShaderErrorList.h"
#include "Runtime/Shaders/ShaderLang/ShaderParserContext.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

using namespace ShaderLang;

namespace
{
// Lets unique_ptr free the parse result through DestroyParsedShader, which ParseShaderText asks of
// its caller. An ASSERT that leaves a test early therefore still frees the shader, and unique_ptr
// does not call the deleter for the null of a rejected text.
struct ParsedShaderDeleter
{
    void operator()(ParsedShader* shader) const { DestroyParsedShader(shader); }
};
typedef std::unique_ptr<ParsedShader, ParsedShaderDeleter> ParsedShaderPtr;

// Loads a whole corpus text by its bare file name. The check is an EXPECT because gtest's ASSERT
// can not be used in a function that returns a value, so a missing file records a failure with its
// name and the function still returns an empty text.
std::string ReadCorpusText(const char* name)
{
    // Binary mode hands the bytes over as stored. A text-mode read may change line endings on some
    // platforms, and the tests depend on exact bytes and lines.
    std::ifstream in(std::string(QUELT_SOURCE_DIR) + "/Tests/Corpus/ShaderLangFuzz/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    // Stream-buffer iterators keep whitespace and newlines, which formatted reading would drop.
    // Losing a newline would shift every "@line" the tests compare.
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// "message @line" of every entry, errors first.
std::vector<std::string> Messages(const ShaderErrorList& errors)
{
    std::vector<std::string> texts;
    // A warning entry becomes for example "warning: watch this @3", while an error has no prefix.
    // The tests compare the complete vector, so an extra, missing or reordered message fails just
    // as a changed one does.
    for (const ShaderError& entry : errors)
        texts.push_back(std::string(entry.warning ? "warning: " : "") + entry.message.c_str() + " @" +
                        std::to_string(entry.line));
    return texts;
}

// The default renderer is the null one, for which SkipSubProgramForRenderer skips nothing, so a
// test sees each sub-program of the text unless it names a renderer. The caller passes the error
// list because its messages must outlive a rejected parse.
ParsedShaderPtr Parse(const std::string& text, ShaderErrorList& errors, GfxDeviceRenderer renderer = kGfxRendererNull)
{
    return ParsedShaderPtr(ParseShaderText(text.data(), text.size(), renderer, errors));
}

// Tags are stored as ids, so a test turns its own spelling into an id and compares ids. The
// queries below vary the case on purpose ("QUEUE", "Queue", "rendertype") and expect the same tag
// to be found.
int TagIndex(const char* text)
{
    return GetShaderTagID(text);
}
// Gives the index the parser stores for a bracketed name, so a test can compare a bound value
// without knowing the number itself.
int PropertyIndex(const char* text)
{
    return ShaderPropertyIndex(text);
}

// The at() calls throw on a missing sub-shader or pass, which gtest reports as a failure instead
// of reading past the end. The cast is unchecked, so the indices must name a normal pass, not a
// UsePass or GrabPass entry.
const ParsedNormalPass& NormalPass(const ParsedShader& shader, int subShader, int pass)
{
    return static_cast<const ParsedNormalPass&>(*shader.subShaders.at(subShader)->passes.at(pass));
}

// Checks both halves of a state value. A literal has name -1 and its number in val; a bound
// property has its index in name and val 0. Leaving out the name thus also asserts that the value
// is not bound.
void ExpectValue(const FloatOrProperty& value, float literal, int name = -1)
{
    EXPECT_EQ(value.val, literal);
    // Needed to tell a literal 0 from a bound property, since val is 0 in both. In depth.shader
    // the zTest of the second and third pass differ only here.
    EXPECT_EQ(value.name, name);
}

// One accepted text with everything expected from it. The check gets a shader that is known to be
// non-null.
struct CorpusCase
{
    const char* file;
    // The complete list in the order Messages gives, so an empty list asserts a parse without
    // errors or warnings.
    std::vector<std::string> messages;
    // An ASSERT inside the lambda leaves only the lambda. The loop then goes on to the next corpus
    // text, so one broken construct does not hide the others.
    std::function<void(const ParsedShader&)> check;
};

// One text per construct of the language, with the fields it must give.
TEST(ShaderParser, TheTeamCorpusParsesIntoItsFields)
{
    const CorpusCase cases[] = {
        {"properties.shader",
         {"warning: Fixed function TexGen used; it doesn't do anything now @9",
          "warning: Fixed function texture matrix '_M' used; they don't do anything now @9"},
         [](const ParsedShader& s)
         {
             // An ASSERT, not an EXPECT, because the lines below index up to element 7 and would
             // read past the end of a shorter list.
             ASSERT_EQ(s.properties.size(), 8u);
             const ParsedProperty& color = s.properties[0];
             EXPECT_EQ(color.name, "_Color");
             EXPECT_EQ(color.description, "Main Color");
             EXPECT_EQ(color.kind, kParsedPropertyColor);
             // The whole flag word is compared, so a flag set by mistake fails as surely as one
             // left out.
             EXPECT_EQ(color.flags, uint32_t(kPropertyHideInInspector | kPropertyGamma));
             ASSERT_EQ(color.attributes.size(), 2u);
             EXPECT_EQ(color.attributes[0], "MyAttr");
             // The argument list stays part of a single attribute string. The comma inside the
             // parentheses does not split it, which is why the count above is 2.
             EXPECT_EQ(color.attributes[1], "Header(Main, x.y)");
             EXPECT_EQ(color.value[1], 0.5f);
             EXPECT_EQ(s.properties[1].kind, kParsedPropertyVector);
             EXPECT_EQ(s.properties[1].flags, uint32_t(kPropertyHDR));
             EXPECT_EQ(s.properties[1].value[3], 1.0f);
             EXPECT_EQ(s.properties[2].kind, kParsedPropertyVector);
             EXPECT_EQ(s.properties[2].value[3], 7.0f);
             EXPECT_EQ(s.properties[3].kind, kParsedPropertyFloat);
             EXPECT_EQ(s.properties[3].value[0], 1.5f);
             EXPECT_EQ(s.properties[4].kind, kParsedPropertyFloat);
             const ParsedProperty& range = s.properties[5];
             EXPECT_EQ(range.kind, kParsedPropertyRange);
             // A range uses three entries of value: the property's own 0.5 first, then its limits
             // 0 and 1.
             EXPECT_EQ(range.value[0], 0.5f);
             EXPECT_EQ(range.value[1], 0.0f);
             EXPECT_EQ(range.value[2], 1.0f);
             const ParsedProperty& texture = s.properties[6];
             EXPECT_EQ(texture.kind, kParsedPropertyTexture);
             EXPECT_EQ(texture.flags,
                       uint32_t(kPropertyNoScaleOffset | kPropertyNormal | kPropertyPerRendererData | kPropertyGamma));
             EXPECT_EQ(texture.textureDefault.name, "white");
             EXPECT_EQ(texture.textureDefault.dimension, 2);
             EXPECT_EQ(s.properties[7].textureDefault.dimension, 4);
         }},
        {"category.shader",
         {},
         [](const ParsedShader& s)
         {
             ASSERT_EQ(s.subShaders.size(), 3u);
             // Nested blocks work on a copy of the state: PushState duplicates the top of the
             // stack and PopState drops it. The first two sub-shaders share cull 1, while the
             // blend source of 5 in the first is back to 1 in the second.
             const ParsedPassState& inner = NormalPass(s, 0, 0).state;
             ExpectValue(inner.zWrite, 0);
             ExpectValue(inner.cull, 1);
             ExpectValue(inner.blendSource, 5);
             ExpectValue(inner.blendDestination, 10);
             const ParsedPassState& outer = NormalPass(s, 1, 0).state;
             ExpectValue(outer.cull, 1);
             ExpectValue(outer.blendSource, 1);
             // Nothing from the categories may leak into the last sub-shader: cull is 2 here and
             // not 1, and zWrite is 1 where the first sub-shader has 0.
             const ParsedPassState& top = NormalPass(s, 2, 0).state;
             ExpectValue(top.zWrite, 1);
             ExpectValue(top.cull, 2);
         }},
        {"tags.shader",
         {},
         [](const ParsedShader& s)
         {
             const ParsedSubShader& sub = *s.subShaders[0];
             EXPECT_EQ(sub.lod, 300);
             EXPECT_EQ(FindShaderTag(sub.tags, TagIndex("QUEUE")), TagIndex("Geometry"));
             EXPECT_EQ(FindShaderTag(sub.tags, TagIndex("rendertype")), TagIndex("Transparent"));
             const ParsedPassState& first = NormalPass(s, 0, 0).state;
             EXPECT_EQ(first.name, "FIRST");
             EXPECT_EQ(FindShaderTag(first.tags, TagIndex("Queue")), TagIndex("Geometry"));
             EXPECT_EQ(FindShaderTag(first.tags, TagIndex("LightMode")), TagIndex("forwardbase"));
             EXPECT_EQ(NormalPass(s, 0, 1).state.name, "SECOND");
             // FindShaderTag gives -1 for a tag that is not set. The light mode of the first pass
             // must not carry over into the second.
             EXPECT_EQ(FindShaderTag(NormalPass(s, 0, 1).state.tags, TagIndex("LightMode")), -1);
         }},
        {"usepass.shader",
         {},
         [](const ParsedShader& s)
         {
             ASSERT_EQ(s.subShaders[0]->passes.size(), 2u);
             // The kind has to be confirmed before the static_cast below, which would otherwise
             // read the wrong type. Hence an ASSERT.
             ASSERT_EQ(s.subShaders[0]->passes[0]->kind, kParsedPassUse);
             EXPECT_EQ(static_cast<const ParsedUsePass&>(*s.subShaders[0]->passes[0]).reference,
                       "Other/Shader/FORWARD");
         }},
        {"grabpass.shader",
         {},
         [](const ParsedShader& s)
         {
             const auto& passes = s.subShaders[0]->passes;
             ASSERT_EQ(passes.size(), 3u);
             const auto& unnamed = static_cast<const ParsedGrabPass&>(*passes[0]);
             EXPECT_EQ(unnamed.kind, kParsedPassGrab);
             // A grab pass may leave its texture unnamed; that is an empty string and not an
             // error.
             EXPECT_TRUE(unnamed.textureName.empty());
             const auto& named = static_cast<const ParsedGrabPass&>(*passes[1]);
             EXPECT_EQ(named.textureName, "_Last");
             EXPECT_EQ(named.name, "GRABBER");
             EXPECT_EQ(FindShaderTag(named.tags, TagIndex("LIGHTMODE")), TagIndex("Always"));
         }},
        {"fallback.shader",
         {},
         [](const ParsedShader& s)
         {
             EXPECT_EQ(s.fallback, "Diffuse");
             EXPECT_FALSE(s.fallbackOff);
             ASSERT_EQ(s.dependencies.size(), 2u);
             EXPECT_EQ(s.dependencies[1].first, "Add");
             EXPECT_EQ(s.dependencies[1].second, "Test/Add");
             EXPECT_EQ(s.customEditor, "MyEditor");
         }},
        {"fallback-off.shader",
         {},
         [](const ParsedShader& s)
         {
             // Both fields hold at once: turning the fallback off sets the flag and leaves the
             // earlier name in place. The name alone therefore does not tell whether a fallback
             // applies.
             EXPECT_EQ(s.fallback, "Earlier");
             EXPECT_TRUE(s.fallbackOff);
         }},
        {"subprograms.shader",
         {},
         [](const ParsedShader& s)
         {
             const ParsedNormalPass& pass = NormalPass(s, 0, 0);
             // Slot 1 is where a "vp" program lands, as the inline texts further down show. Slots
             // for which no program was read stay null, so the pointers must be tested before use.
             ASSERT_TRUE(pass.programs[1] && pass.programs[2]);
             EXPECT_FALSE(pass.programs[0] || pass.programs[3]);
             ASSERT_EQ(pass.programs[1]->subPrograms.size(), 3u);
             const ParsedSubProgram& dx = *pass.programs[1]->subPrograms[1];
             // The code is a plain byte range compared by its full length, so a stray terminator
             // or a trailing byte would fail.
             EXPECT_EQ(std::string(dx.code.begin(), dx.code.end()), "dx code");
             EXPECT_EQ(dx.gpuProgramIndex, 7);
             EXPECT_TRUE(dx.keywords.IsEnabled(GetOrCreateShaderKeyword("A")));
             EXPECT_TRUE(dx.keywords.IsEnabled(GetOrCreateShaderKeyword("B")));
             EXPECT_EQ(dx.channels.channels[0], 0);
             EXPECT_EQ(dx.channels.channels[5], 4);
             EXPECT_EQ(dx.channels.channels[15], 7);
             // The two masks describe the same three bindings from either side. Entries 0, 5 and
             // 15 hold channels 0, 4 and 7, so boundInputs has bits 0, 5 and 15 (0x8021) and
             // usedChannels has bits 0, 4 and 7 (0x91).
             EXPECT_EQ(dx.channels.boundInputs, (1u << 0) | (1u << 5) | (1u << 15));
             EXPECT_EQ(dx.channels.usedChannels, (1u << 0) | (1u << 4) | (1u << 7));
             ASSERT_EQ(dx.vectorParams.size(), 5u);
             EXPECT_EQ(dx.vectorParams[0].dimension, 4);
             EXPECT_EQ(dx.vectorParams[1].dimension, 3);
             EXPECT_EQ(dx.vectorParams[2].dimension, 1);
             EXPECT_EQ(dx.vectorParams[3].type, int(kParamInt));
             EXPECT_EQ(dx.vectorParams[4].type, int(kParamHalf));
             EXPECT_EQ(dx.vectorParams[4].dimension, 2);
             ASSERT_EQ(dx.matrixParams.size(), 3u);
             EXPECT_EQ(dx.matrixParams[1].rows, 3);
             EXPECT_EQ(dx.matrixParams[2].type, int(kParamHalf));
             ASSERT_EQ(dx.constantBuffers.size(), 1u);
             EXPECT_EQ(dx.constantBuffers[0].size, 20);
             EXPECT_EQ(dx.constantBuffers[0].vectorParams.size(), 1u);
             EXPECT_EQ(dx.constantBuffers[0].matrixParams[0].index, 16);
             EXPECT_EQ(dx.constantBufferBindings[0].bindIndex, 2);
             EXPECT_EQ(dx.bufferParams[0].name, "_Buf");
             ASSERT_EQ(dx.textureParams.size(), 3u);
             EXPECT_EQ(dx.textureParams[0].samplerIndex, 1);
             EXPECT_EQ(dx.textureParams[1].index, 3);
             EXPECT_EQ(dx.textureParams[1].samplerIndex, 3);
             EXPECT_EQ(dx.textureParams[1].dimension, 4);
             EXPECT_EQ(dx.textureParams[2].index, 2);
             EXPECT_EQ(dx.textureParams[2].samplerIndex, 2);
         }},
        {"blend.shader",
         {},
         [](const ParsedShader& s)
         {
             const ParsedPassState& separate = NormalPass(s, 0, 0).state;
             ExpectValue(separate.blendSource, 5);
             ExpectValue(separate.blendDestination, 10);
             ExpectValue(separate.blendSourceAlpha, 1);
             ExpectValue(separate.blendDestinationAlpha, 0);
             ExpectValue(separate.blendOpColor, 2);
             ExpectValue(separate.blendOpAlpha, 4);
             const ParsedPassState& bound = NormalPass(s, 0, 1).state;
             ExpectValue(bound.blendSource, 0, PropertyIndex("_Src"));
             // The alpha factor is bound to its property just like the colour factor, with val 0
             // and the index in name.
             ExpectValue(bound.blendDestinationAlpha, 0, PropertyIndex("_Dst"));
             const ParsedPassState& off = NormalPass(s, 0, 2).state;
             ExpectValue(off.blendSource, 1);
             ExpectValue(off.blendDestination, 0);
         }},
        {"depth.shader",
         {},
         [](const ParsedShader& s)
         {
             const ParsedPassState& a = NormalPass(s, 0, 0).state;
             ExpectValue(a.zTest, 5);
             ExpectValue(a.zWrite, 0);
             ExpectValue(a.cull, 1);
             ExpectValue(a.offsetFactor, -1);
             ExpectValue(a.offsetUnits, 0, PropertyIndex("_Units"));
             const ParsedPassState& b = NormalPass(s, 0, 1).state;
             ExpectValue(b.zTest, 0, PropertyIndex("_ZTest"));
             ExpectValue(b.zWrite, 0, PropertyIndex("_ZWrite"));
             ExpectValue(b.cull, 0, PropertyIndex("_Cull"));
             const ParsedPassState& c = NormalPass(s, 0, 2).state;
             ExpectValue(c.zTest, 0);
             ExpectValue(c.cull, 0);
             ExpectValue(c.alphaToMask, 1);
         }},
        {"stencil.shader",
         {},
         [](const ParsedShader& s)
         {
             const ParsedPassState& st = NormalPass(s, 0, 0).state;
             ExpectValue(st.stencilRef, 2);
             ExpectValue(st.stencilReadMask, 0, PropertyIndex("_Read"));
             ExpectValue(st.stencilWriteMask, 7);
             ExpectValue(st.stencilComp, 3);
             ExpectValue(st.stencilPass, 2);
             ExpectValue(st.stencilFail, 6);
             ExpectValue(st.stencilZFail, 4);
             // The settings for both faces, the front face and the back face live in separate
             // fields. Parsing does not merge them; that choice needs the cull mode and is made
             // when the pass state is evaluated.
             ExpectValue(st.stencilCompFront, 2);
             ExpectValue(st.stencilPassFront, 5);
             ExpectValue(st.stencilFailFront, 1);
             ExpectValue(st.stencilZFailFront, 0);
             ExpectValue(st.stencilCompBack, 0, PropertyIndex("_Comp"));
             ExpectValue(st.stencilPassBack, 3);
             ExpectValue(st.stencilFailBack, 7);
             ExpectValue(st.stencilZFailBack, 2);
         }},
        {"fixed-function.shader",
         {"Invalid channel binding (1 to 1) @0",
          "warning: Fixed function texture matrix '_Other' used; they don't do anything now @11"},
         [](const ParsedShader& s)
         {
             const ParsedNormalPass& pass = NormalPass(s, 0, 0);
             const ParsedPassState& st = pass.state;
             EXPECT_EQ(st.diffuse.r.val, 1.0f);
             EXPECT_EQ(st.ambient.name, PropertyIndex("_Amb"));
             // A colour bound to a property keeps its components at 0 and carries only the name.
             EXPECT_EQ(st.ambient.r.val, 0.0f);
             EXPECT_EQ(st.specular.a.val, 1.0f);
             EXPECT_EQ(st.emission.a.val, 0.0f);
             ExpectValue(st.shininess, 0, PropertyIndex("_Shin"));
             EXPECT_EQ(st.fogMode, 3);
             EXPECT_EQ(st.fogColor.name, -1);
             ExpectValue(st.fogDensity, 0.5f);
             ExpectValue(st.fogStart, 1);
             ExpectValue(st.fogEnd, 100);
             EXPECT_TRUE(st.lighting);
             EXPECT_TRUE(st.separateSpecular);
             EXPECT_EQ(st.color.name, PropertyIndex("_Color"));
             EXPECT_EQ(st.colorMaterial, 1);
             ExpectValue(st.colorMask, 14);
             EXPECT_EQ(st.alphaTestFunction, 5);
             ExpectValue(st.alphaTestReference, 0.5f);
             EXPECT_EQ(st.lod, 200);
             EXPECT_EQ(st.gpuProgramID, 12);
             EXPECT_EQ(st.channels.channels[0], 0);
             EXPECT_EQ(st.channels.channels[2], 1);
             EXPECT_EQ(st.channels.channels[6], 7);
             // The refused binding, reported as "1 to 1" in the messages above, must leave entry 1
             // unset. The bindings around it still count, so one bad channel does not spoil the
             // rest.
             EXPECT_EQ(st.channels.channels[1], -1);
             EXPECT_EQ(st.channels.channels[14], 3);
             ASSERT_EQ(pass.stages.size(), 4u);
             EXPECT_EQ(pass.stages[0].texture, PropertyIndex("_MainTex"));
             EXPECT_TRUE(pass.stages[0].hasConstantColor);
             EXPECT_EQ(pass.stages[0].constantColor.a.val, 0.5f);
             EXPECT_EQ(pass.stages[0].colorCombiner, 0x02010103u);
             EXPECT_EQ(pass.stages[0].alphaCombiner, 0x02050107u);
             EXPECT_EQ(pass.stages[1].colorCombiner, 0x01008102u);
             EXPECT_TRUE(pass.stages[1].usesLightmapMatrix);
             EXPECT_EQ(pass.stages[2].colorCombiner, 0x04090200u);
             EXPECT_EQ(pass.stages[3].colorCombiner, 0x01010000u);
             EXPECT_EQ(pass.stages[3].alphaCombiner, 0x01050004u);
             const ParsedPassState& bracketed = NormalPass(s, 0, 1).state;
             EXPECT_EQ(bracketed.alphaTestFunction, 0);
             ExpectValue(bracketed.alphaTestReference, 0, PropertyIndex("_Ref"));
             ExpectValue(bracketed.colorMask, 0);
             EXPECT_EQ(NormalPass(s, 0, 2).state.alphaTestFunction, 4);
             ExpectValue(NormalPass(s, 0, 2).state.colorMask, 0);
             ExpectValue(NormalPass(s, 0, 3).state.colorMask, 0, PropertyIndex("_Mask"));
         }},
        {"combiners.shader",
         {"warning: Support for SetTexture combiner +- has been removed @3",
          "warning: Support for SetTexture combiner dot3 has been removed @4",
          "warning: Support for SetTexture combiner dot3rgba has been removed @5",
          "warning: Support for SetTexture combiner *+- has been removed @7",
          "warning: Support for SetTexture combiner *- has been removed @8"},
         [](const ParsedShader& s)
         {
             const auto& stages = NormalPass(s, 0, 0).stages;
             // A removed combiner gives a warning and the parse goes on, so its stage still exists
             // and still has a combiner word. Several removed forms end up with the same word as
             // one another.
             EXPECT_EQ(stages[0].colorCombiner, 0x01010203u);
             EXPECT_EQ(stages[1].colorCombiner, 0x01010203u);
             EXPECT_EQ(stages[3].colorCombiner, 0x0101A302u);
             EXPECT_EQ(stages[4].colorCombiner, 0x0101A302u);
             EXPECT_EQ(stages[5].colorCombiner, 0x0101A302u);
             EXPECT_EQ(stages[6].colorCombiner, 0x01010403u);
             EXPECT_EQ(stages[6].alphaCombiner, 0x01040004u);
         }},
        {"bom.shader", {}, [](const ParsedShader& s) { EXPECT_EQ(s.name, "Test/Bom"); }},
        {"directives.shader",
         {"warning: watch this @3"},
         [](const ParsedShader& s) { EXPECT_EQ(s.subShaders.size(), 1u); }},
    };
    for (const CorpusCase& c : cases)
    {
        // Adds the corpus file name to each failure in this pass of the loop. Without it a failing
        // line in a shared helper would not tell which text was at fault.
        SCOPED_TRACE(c.file);
        ShaderErrorList errors;
        ParsedShaderPtr shader = Parse(ReadCorpusText(c.file), errors);
        // Stops the whole test, since the check dereferences the shader.
        ASSERT_TRUE(shader);
        EXPECT_EQ(Messages(errors), c.messages);
        c.check(*shader);
    }
}

// The name is process-wide and is not reset when parsing ends, so later messages can still print
// it.
TEST(ShaderParser, TheShaderNameStaysSetAfterTheParse)
{
    ShaderErrorList errors;
    ParsedShaderPtr shader = Parse(ReadCorpusText("tags.shader"), errors);
    EXPECT_EQ(GetCurrentShaderName(), "Test/Tags");
    EXPECT_EQ(shader->name, "Test/Tags");
}

// The same text gives three vertex sub-programs with the null renderer and two with OpenGL. Slot 2
// still holds a program whose list is empty, so a filtered program is present but without
// sub-programs, not null.
TEST(ShaderParser, SubProgramsForOtherRenderersAreSkipped)
{
    const std::string text = ReadCorpusText("subprograms.shader");
    ShaderErrorList errors;
    ParsedShaderPtr gl = Parse(text, errors, kGfxRendererOpenGL);
    ASSERT_TRUE(gl);
    const ParsedNormalPass& pass = NormalPass(*gl, 0, 0);
    ASSERT_EQ(pass.programs[1]->subPrograms.size(), 2u);
    EXPECT_EQ(std::string(pass.programs[1]->subPrograms[0]->code.begin(), pass.programs[1]->subPrograms[0]->code.end()),
              "gl code");
    EXPECT_EQ(pass.programs[2]->subPrograms.size(), 0u);

    // The names form a list separated by spaces, and one match is enough to keep the sub-program.
    // The null renderer accepts whatever is named.
    EXPECT_FALSE(SkipSubProgramForRenderer(kGfxRendererD3D9, "d3d9 d3d11"));
    EXPECT_TRUE(SkipSubProgramForRenderer(kGfxRendererD3D9, "opengl"));
    EXPECT_FALSE(SkipSubProgramForRenderer(kGfxRendererNull, "anything"));
}

// A repeated program type and an unknown one are recorded as errors, yet a shader comes back. A
// non-null result therefore does not mean an empty error list.
TEST(ShaderParser, ProgramErrorsAreRecordedAndTheParseGoesOn)
{
    ShaderErrorList errors;
    ParsedShaderPtr shader = Parse("Shader \"P\" { SubShader { Pass {\n"
                                   "Program \"vp\" { SubProgram { \"first\" } }\n"
                                   "Program \"vp\" { SubProgram { \"second\" } }\n"
                                   "Program \"xx\" { }\n"
                                   "} } }",
                                   errors);
    ASSERT_TRUE(shader);
    EXPECT_EQ(Messages(errors), (std::vector<std::string>{"Shader program of type 'vp' already exists @3",
                                                          "Shader program had errors @4"}));
    const ParsedSubProgram& kept = *NormalPass(*shader, 0, 0).programs[1]->subPrograms[0];
    EXPECT_EQ(std::string(kept.code.begin(), kept.code.end()), "second");
}

// The vertex program is accepted by the grammar directly under SubShader but must not turn up in
// slot 1 of the pass that follows it.
TEST(ShaderParser, ProgramsOutsideAPassAreDiscarded)
{
    ShaderErrorList errors;
    ParsedShaderPtr shader =
        Parse("Shader \"P\" { SubShader { Program \"vp\" { SubProgram { \"x\" } } Pass { } } }", errors);
    ASSERT_TRUE(shader);
    EXPECT_FALSE(NormalPass(*shader, 0, 0).programs[1]);
}

TEST(ShaderParser, RejectedTextsReportTheFirstErrorAtItsLine)
{
    const struct
    {
        std::string text;
        const char* message;
    } cases[] = {
        {ReadCorpusText("bad-syntax.shader"), "Parse error: syntax error @2"},
        {ReadCorpusText("bad-usepass-outside.shader"), "Parse error: syntax error @1"},
        {ReadCorpusText("bad-state-after-stage.shader"), "Parse error: syntax error @1"},

        {"Shader \"S\" { SubShader { Pass { } Fallback \"X\" } }", "Parse error: syntax error @1"},
        {"Shader \"S\" { SubShader { Pass { } } } extra", "Parse error: syntax error @1"},
        {"Shader \"S\" {\n\n SubShader { Pass { Bind \"vertex\" vertex } } }", "Parse error: syntax error @3"},
        {"Shader \"S\" { Properties { _T (\"T\", 2D) = \"white\"\n _C (\"C\", Color) = (1,1,1,1) } }",
         "Parse error: syntax error @2"},
        {"", "Parse error: syntax error @1"},
    };
    for (const auto& c : cases)
    {
        ShaderErrorList errors;
        EXPECT_FALSE(Parse(c.text, errors)) << c.text;
        EXPECT_EQ(Messages(errors), std::vector<std::string>{c.message}) << c.text;
    }
}

// A scanner error does not stop the grammar by itself. The tokens just end, so an unfinished
// shader collects a second message, the syntax error. In the other case the closing brace was
// already read, so the shader is returned with the scanner's error alone.
TEST(ShaderParser, AScannerErrorEndsTheTokensAndTheGrammarRejectsTheRest)
{
    ShaderErrorList errors;
    EXPECT_FALSE(Parse(ReadCorpusText("bad-comment.shader"), errors));
    EXPECT_EQ(Messages(errors), (std::vector<std::string>{"Parse error: Block comment not closed (EOF in comment) @1",
                                                          "Parse error: syntax error @1"}));
    // A shader already complete is not harmed by what ends its text.
    ShaderErrorList complete;
    EXPECT_TRUE(Parse("Shader \"S\" { SubShader { Pass { } } }\n#warning", complete));
    EXPECT_EQ(Messages(complete), std::vector<std::string>{"Parse error: #warning not terminated @2"});
}

// Each open block takes kEntriesPerBlock (3) of the kStackLimit (10000) entries. A depth of 1000
// needs about 3000 and fits; a depth of 10000 would need 30000. The parse ends with this single
// message, without a syntax error after it.
TEST(ShaderParser, NestingPastTheParserStackIsMemoryExhausted)
{
    auto nested = [](int depth)
    {
        std::string text = "Shader \"Deep\" {";
        for (int i = 0; i < depth; ++i)
            text += " Category {";
        text += " SubShader { Pass { } }";
        for (int i = 0; i < depth; ++i)
            text += " }";
        return text + " }";
    };
    ShaderErrorList fits;
    EXPECT_TRUE(Parse(nested(1000), fits));
    ShaderErrorList deep;
    EXPECT_FALSE(Parse(nested(10000), deep));
    EXPECT_EQ(Messages(deep), std::vector<std::string>{"Parse error: memory exhausted @1"});
}

// Sixty nines lie far beyond the largest float, about 3.4e38, and converting such a value to int
// is undefined in C++. TruncateToInt compares first: anything from 2147483648 up gives INT32_MAX,
// and the negative number gives INT32_MIN.
TEST(ShaderParser, HugeNumbersSaturateWhereAnIntIsWanted)
{
    ShaderErrorList errors;
    ParsedShaderPtr shader = Parse("Shader \"S\" { SubShader { LOD " + std::string(60, '9') + " Pass { GpuProgramID -" +
                                       std::string(60, '9') + " } } }",
                                   errors);
    ASSERT_TRUE(shader);
    EXPECT_EQ(shader->subShaders[0]->lod, INT32_MAX);
    EXPECT_EQ(NormalPass(*shader, 0, 0).state.gpuProgramID, INT32_MIN);
}

TEST(ShaderParser, UnknownChannelsInSubProgramBindingsAreSkipped)
{
    ShaderErrorList errors;
    ParsedShaderPtr shader = Parse("Shader \"S\" { SubShader { Pass { Program \"vp\" { SubProgram { Bind \"nothing\" "
                                   "attr15 Bind \"color\" color } } } } }",
                                   errors);
    ASSERT_TRUE(shader);
    EXPECT_EQ(Messages(errors), std::vector<std::string>{"Invalid channel binding (-1 to 27) @0"});
    const ParsedSubProgram& sub = *NormalPass(*shader, 0, 0).programs[1]->subPrograms[0];
    EXPECT_EQ(sub.channels.boundInputs, 1u << 1);
    EXPECT_EQ(sub.channels.channels[27], -1);
}
} // namespace

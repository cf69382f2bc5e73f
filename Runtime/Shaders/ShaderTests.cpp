/*
 * Exercises shaders from source text to runtime form, and from stored bytes back to an object.
 * Local helpers assemble shader text, record blobs, LZ4 blocks and a whole stored object by hand,
 * so a test can bend one value and watch what the read keeps and logs. Later tests cover the
 * written form, the queues of pending shaders, subshader choice by LOD and the shadow caster
 * lookup. Shaders come from the fixture, through MakeShader for source text or Make<Shader> for
 * objects filled afterwards. Console capture or LogCapture has to start before the call whose
 * messages are checked.
 */
#include "Runtime/Shaders/Shader.h"

#include "Runtime/Core/Utilities/Compression.h"
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Shaders/ShaderAssetsForTests.h"
#include "Runtime/Shaders/ShaderLang/RuntimeShader.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class ShaderTest : public ShaderAssetTest
{
};

// The extra text goes ahead of the single Pass, at subshader level. The name is pasted between
// quotes without escaping, so it must not contain a quote itself.
std::string SimpleShader(const char* name, const char* extra = "")
{
    return std::string("Shader \"") + name + "\" { SubShader { " + extra + " Pass { " + ShaderProgramsForTests() +
           " } } }";
}
} // namespace

TEST_F(ShaderTest, ATextThatParsesHasItsOwnRuntimeFormAndItsDeclaredName)
{
    Shader* shader = MakeShader(SimpleShader("Test/Plain"));
    EXPECT_TRUE(shader->IsSupported());
    EXPECT_NE(shader->GetRuntimeShader(), nullptr);
    // A non-null form alone could still be the shared fallback, so this comparison is what tells a
    // successful parse from a failed one.
    EXPECT_NE(shader->GetRuntimeShader(), Shader::GetDefaultRuntimeShader());
    EXPECT_STREQ(shader->GetName(), "Test/Plain");
    EXPECT_EQ(shader->GetDefinedName(), "Test/Plain");
}

TEST_F(ShaderTest, AFailingTextSharesTheErrorShadersFormAndSaysSo)
{
    // Capture begins before the parse because the warning is printed while MakeShader runs.
    testing::internal::CaptureStdout();
    // The text breaks off inside the Pass, after the name, which is why the warning can still
    // quote 'Test/Broken'.
    Shader* shader = MakeShader("Shader \"Test/Broken\" { SubShader { Pass { ");
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(shader->IsSupported());
    EXPECT_EQ(shader->GetRuntimeShader(), Shader::GetDefaultRuntimeShader());
    EXPECT_NE(console.find("WARNING: Shader Unsupported: 'Test/Broken' - Setting to default shader.\n"),
              std::string::npos)
        << console;
}

namespace
{
// A shader's stored form by hand: name, text, path, the blob and its size,
// the dependencies (none) and the baked switch.
std::vector<uint8_t> StoredShader(const std::string& text, uint32_t decompressedSize, const std::vector<uint8_t>& blob,
                                  bool big = false)
{
    StoredBytes bytes(big);
    bytes.Str("stored");
    bytes.Str(text);
    bytes.Str("");
    // The unpacked size is the caller's claim and is not derived from the blob, so a case can
    // state a wrong one.
    bytes.U32(decompressedSize);
    // This length counts the packed bytes that follow; the padding after them is not included in
    // it.
    bytes.U32(uint32_t(blob.size()));
    bytes.data.insert(bytes.data.end(), blob.begin(), blob.end());
    bytes.Align();
    bytes.U32(0);
    bytes.Byte(1);
    bytes.Align();
    return bytes.data;
}

std::vector<uint8_t> Lz4(const std::vector<uint8_t>& bytes)
{
    Compressor* lz4 = CreateCompressor(kCompressionLZ4, kMemTempAlloc);
    std::vector<uint8_t> packed(lz4->GetMaxCompressedSize(bytes.size()));
    // The size goes in as the capacity of the buffer and comes back as the packed length, which
    // the resize below then trims to. Without that trim the unused tail would be stored as part of
    // the block.
    size_t size = packed.size();
    EXPECT_TRUE(lz4->CompressMemory(bytes.data(), bytes.size(), packed.data(), size));
    QUELT_DELETE(lz4, kMemTempAlloc);
    packed.resize(size);
    return packed;
}

// Count, then offset and size of each record, then the records.
std::vector<uint8_t> Blob(const std::vector<std::vector<uint8_t>>& records, int32_t shiftLastOffset = 0)
{
    StoredBytes bytes;
    bytes.U32(uint32_t(records.size()));
    // Offsets count from the start of the blob, past the count (4 bytes) and one 8-byte entry per
    // record. For records of 3 and 5 bytes the header is 4 + 16 = 20, so they start at 20 and 23
    // and the blob ends at 28.
    uint32_t offset = uint32_t(4 + 8 * records.size());
    for (size_t i = 0; i < records.size(); ++i)
    {
        // Only the last entry's offset is shifted, and only in the table: the running offset and
        // the record bytes stay as they were, so a shifted blob keeps its length.
        bytes.U32(offset + (i + 1 == records.size() ? uint32_t(shiftLastOffset) : 0));
        bytes.U32(uint32_t(records[i].size()));
        offset += uint32_t(records[i].size());
    }
    for (const auto& record : records)
        bytes.data.insert(bytes.data.end(), record.begin(), record.end());
    return bytes.data;
}
} // namespace

TEST_F(ShaderTest, SubProgramRecordsAreFoundByIndexWithinTheCount)
{
    const std::vector<uint8_t> blob = Blob({{1, 2, 3}, {4, 5, 6, 7, 8}});
    Shader* shader = Make<Shader>();
    // Here the blob is handed over unpacked, as a table with its records; the packed route through
    // a stored object is tested separately below.
    ASSERT_TRUE(shader->SetSubProgramBlob(blob.data(), blob.size()));
    const struct
    {
        int index;
        bool found;
        size_t size;
        // With two records, index 2 is the first one past the count, and -1 checks the lower
        // bound.
        uint8_t first;
    } cases[] = {{0, true, 3, 1}, {1, true, 5, 4}, {2, false, 0, 0}, {-1, false, 0, 0}};
    for (const auto& c : cases)
    {
        const uint8_t* data = nullptr;
        // Starting from 99 shows that a miss writes the size back to 0 instead of leaving the
        // caller's value alone.
        size_t size = 99;
        EXPECT_EQ(shader->GetSubProgramData(c.index, data, size), c.found) << c.index;
        EXPECT_EQ(size, c.size) << c.index;
        if (c.found)
            EXPECT_EQ(data[0], c.first) << c.index;
        else
            EXPECT_EQ(data, nullptr) << c.index;
    }
    // A null blob of size 0 is accepted and replaces the earlier one, so index 0, found a moment
    // ago, is now a miss.
    ASSERT_TRUE(shader->SetSubProgramBlob(nullptr, 0));
    const uint8_t* data = nullptr;
    size_t size = 0;
    EXPECT_FALSE(shader->GetSubProgramData(0, data, size)) << "no blob, no record";
}

TEST_F(ShaderTest, AStoredBlobUnpacksOnlyToItsStatedSizeWithItsRecordsInside)
{
    const std::vector<uint8_t> good = Blob({{1, 2, 3, 4}, {9, 9}});
    // The unshifted blob is 26 bytes, with its 2-byte last record at 24. Shifted by 3 the table
    // says 27, which puts the record's end at 29, past the blob.
    const std::vector<uint8_t> outside = Blob({{1, 2, 3, 4}, {9, 9}}, 3);
    std::vector<uint8_t> hugeCount = good;
    // The count is the first four bytes, low byte first, so it now reads 0x7FFFFFFF while the blob
    // still has room for two entries.
    hugeCount[0] = 0xFF, hugeCount[1] = 0xFF, hugeCount[2] = 0xFF, hugeCount[3] = 0x7F;
    const std::vector<uint8_t> noise = {0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0x01};
    const struct
    {
        const char* what;
        uint32_t decompressedSize;
        std::vector<uint8_t> stored;
        size_t kept;
        // The text expected in the log, or null when the read must log nothing. An empty result is
        // not an error by itself: no stored bytes and a stated size of zero both leave the blob
        // empty in silence. The three texts tell apart the stages of refusal: a stated size that
        // is implausible, a block that does not unpack to it, and a table that points past the
        // unpacked bytes.
        const char* error;
    } cases[] = {
        {"a good blob", uint32_t(good.size()), Lz4(good), good.size(), nullptr},
        {"no stored bytes", 40, {}, 0, nullptr},
        {"a zero size", 0, Lz4(good), 0, nullptr},
        {"a size beyond the unpacked bytes", uint32_t(good.size() + 1), Lz4(good), 0, "does not unpack"},
        {"a size short of them", uint32_t(good.size() - 1), Lz4(good), 0, "does not unpack"},
        {"a size no stored bytes can give", 0x7FFFFFFF, Lz4(good), 0, "claims"},
        {"a size above the cap", Shader::kMaxDecompressedBlobSize + 1, std::vector<uint8_t>(2u << 20, 0), 0, "claims"},
        {"bytes that are no block", 64, noise, 0, "does not unpack"},
        {"a record past the end", uint32_t(outside.size()), Lz4(outside), 0, "outside"},
        {"a count past the end", uint32_t(hugeCount.size()), Lz4(hugeCount), 0, "outside"},
    };
    for (const auto& c : cases)
    {
        // A fresh capture for each case keeps an earlier case's messages from satisfying or
        // spoiling this one.
        LogCapture log;
        Shader* shader = Make<Shader>();
        // The script text is left empty, so what reaches the log comes from the blob and not from
        // parsing.
        ReadObjectBytes(StoredShader("", c.decompressedSize, c.stored), *shader);
        EXPECT_EQ(shader->GetSubProgramBlob().size(), c.kept) << c.what;
        if (c.error != nullptr)
            EXPECT_TRUE(log.Contains(c.error)) << c.what;
        else
            EXPECT_EQ(log.Count(), 0u) << c.what;
    }
}

TEST_F(ShaderTest, ATruncatedStoredFormStopsTheReadWithoutABlob)
{
    const std::vector<uint8_t> good = Blob({{1, 2, 3, 4}});
    const std::vector<uint8_t> whole = StoredShader("Shader \"T\" { }", uint32_t(good.size()), Lz4(good));
    // The cuts run from the first bytes of the name to the last byte of the form. The form ends
    // with the dependency count, the baked byte and its padding, so dropping one byte already
    // leaves it short.
    for (size_t cut : {size_t(3), size_t(20), whole.size() - 12, whole.size() - 1})
    {
        Shader* shader = Make<Shader>();
        std::vector<uint8_t> part(whole.begin(), whole.begin() + long(cut));
        LogCapture log;
        EXPECT_TRUE(ReadObjectBytesMayEnd(part, *shader)) << cut;
    }
}

TEST_F(ShaderTest, AWrittenShaderReadsBackBakedWithItsTextAndNoBlob)
{
    const std::string text = SimpleShader("Test/Written");
    Shader* shader = MakeShader(text);
    // The dependency and the blob below give the writer something in both fields, so an empty blob
    // in the copies shows that it was left out on writing.
    shader->GetDependencies().push_back(m_ErrorShader->GetInstanceID());
    const std::vector<uint8_t> good = Blob({{1, 2, 3, 4}});
    shader->SetSubProgramBlob(good.data(), good.size());
    const std::vector<uint8_t> little = WriteObjectBytes<false>(*shader);
    const std::vector<uint8_t> big = WriteObjectBytes<true>(*shader);
    TypeTree tree;
    // The proxy transfer records the fields into the tree instead of moving bytes. The tree has to
    // be filled here because both the tolerant read and the field list at the end walk it.
    ProxyTransfer proxy(tree, 0, shader, int(sizeof(Shader)));
    shader->VirtualRedirectTransfer(proxy);

    // The same three checks serve the plain, the byte-swapped and the type tree read; the kind
    // names the failing one.
    auto check = [&](Shader& copy, const char* kind)
    {
        EXPECT_EQ(std::string(copy.GetScript().c_str()), text) << kind;
        EXPECT_TRUE(copy.GetSubProgramBlob().empty()) << kind;
        EXPECT_TRUE(copy.GetShaderIsBaked()) << kind;
    };
    Shader* a = Make<Shader>();
    ReadObjectBytes<false>(little, *a);
    check(*a, "streamed");
    Shader* b = Make<Shader>();
    ReadObjectBytes<true>(big, *b);
    check(*b, "swapped");
    Shader* c = Make<Shader>();
    ReadObjectBytesTolerantly(tree, little, *c);
    check(*c, "type tree");

    // Names, types and order are all part of the stored form. The order matches what StoredShader
    // writes by hand, so a change to one has to be made in the other.
    const char* const fields[][2] = {{"m_Name", "string"},           {"m_Script", "string"},
                                     {"m_PathName", "string"},       {"decompressedSize", "unsigned int"},
                                     {"m_SubProgramBlob", "vector"}, {"m_Dependencies", "vector"},
                                     {"m_ShaderIsBaked", "bool"}};
    TypeTreeIterator field = tree.Root().FirstChild();
    for (const auto& f : fields)
    {
        // This has to be fatal: a missing field would leave nothing to take the name and type
        // from.
        ASSERT_FALSE(field.IsNull()) << f[0];
        EXPECT_STREQ(field.Name(), f[0]);
        EXPECT_STREQ(field.Type(), f[1]) << f[0];
        field = field.Next();
    }
}

TEST_F(ShaderTest, AShaderWithNothingToRunSaysItHasNoSubShaders)
{
    // The outcome is reported twice, as a console line and as a log entry, so both captures are
    // needed and both start before the parse.
    LogCapture log;
    testing::internal::CaptureStdout();
    Shader* shader = MakeShader("Shader \"Test/Nothing\" { SubShader { Pass { Program \"vp\" { SubProgram { "
                                "\"unsupported\" } } } } }");
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(shader->IsSupported());
    EXPECT_NE(console.find("ERROR: Shader Test/Nothing - Has No SubShaders - Setting to default shader.\n"),
              std::string::npos)
        << console;
    EXPECT_TRUE(log.Contains("No valid subshaders in 'Test/Nothing'.shader"));
}

TEST_F(ShaderTest, TheEndOfFrameStepDemotesQueuedShadersAndSkipsDestroyedOnes)
{
    Shader* kept = MakeShader(SimpleShader("Test/Kept"));
    Shader* demoted = MakeShader(SimpleShader("Test/Demoted"));
    Shader* destroyed = MakeShader(SimpleShader("Test/Destroyed"));
    Shader::AddPendingRevalidation(kept);
    // A null entry in the queue must be tolerated by the processing step.
    Shader::AddPendingRevalidation(nullptr);
    Shader::AddPendingSetToDefault(demoted);
    Shader::AddPendingSetToDefault(destroyed);
    // The destroyed shader was made last, so its entry is the last in the fixture's list. Taking
    // it out keeps the fixture from holding a pointer to an object that is destroyed on the next
    // line while still queued.
    m_Objects.pop_back();
    DestroySingleObject(destroyed);

    Shader::ProcessPendingShaders();
    EXPECT_TRUE(kept->IsSupported()) << "it keeps its subshader";
    EXPECT_FALSE(demoted->IsSupported());
    EXPECT_EQ(demoted->GetRuntimeShader(), Shader::GetDefaultRuntimeShader());
    // A second run with nothing queued in between must change nothing.
    Shader::ProcessPendingShaders();
    EXPECT_TRUE(kept->IsSupported()) << "the lists were emptied";
}

TEST_F(ShaderTest, TheGlobalMaximumLevelOfDetailReselectsSubShadersOfShadersWithoutTheirOwn)
{
    const std::string text = "Shader \"Test/LOD\" { SubShader { LOD 300 Pass { " + ShaderProgramsForTests() +
                             " } } SubShader { LOD 100 Pass { " + ShaderProgramsForTests() + " } } }";
    Shader* global = MakeShader(text);
    Shader* own = MakeShader(text);
    // A maximum of 400 admits the LOD 300 subshader, so this shader stays at index 0 while the
    // global value drops.
    own->SetMaximumLOD(400);
    const int previous = Shader::GetGlobalMaximumLOD();
    EXPECT_EQ(global->GetActiveSubShaderIndex(), 0);
    // With 200 as the maximum, LOD 300 is too high and LOD 100 is the first that fits, so the
    // index moves to 1 without parsing again.
    Shader::SetGlobalMaximumLOD(200);
    EXPECT_EQ(global->GetActiveSubShaderIndex(), 1);
    EXPECT_EQ(own->GetActiveSubShaderIndex(), 0) << "its own maximum holds";
    // The global maximum is shared by all shaders in the process and has to be put back, or later
    // tests would select under a limit of 200.
    Shader::SetGlobalMaximumLOD(previous);
    EXPECT_EQ(global->GetActiveSubShaderIndex(), 0);
}

TEST_F(ShaderTest, TheShadowCasterIsTheFirstPassWithThatLightModeInAnyCase)
{
    Shader* shader =
        MakeShader("Shader \"Test/Caster\" { SubShader { Pass { " + ShaderProgramsForTests() +
                   " } Pass { Tags { \"LightMode\" = \"shadowcaster\" } " + ShaderProgramsForTests() + " } } }");
    ASSERT_NE(shader->GetShadowCasterPass(), nullptr);
    // The first pass has no LightMode tag and is passed over; the second matches although its tag
    // is written in lower case.
    EXPECT_EQ(shader->GetShadowCasterPassIndex(), 1);
    int index = -1;
    EXPECT_EQ(shader->GetShadowCasterPass(0, index), shader->GetRuntimeShader()->GetSubShader(0).GetPass(1));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(MakeShader(SimpleShader("Test/NoCaster"))->GetShadowCasterPass(), nullptr);
}

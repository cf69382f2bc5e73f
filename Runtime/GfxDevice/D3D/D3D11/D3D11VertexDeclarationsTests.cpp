/*
 * Exercises vertex declarations, signature interning and input layout creation against a recording
 * pipeline API, so that elements, names and creation counts can be read back without a GPU. Small
 * DXBC containers are assembled by hand, interned through the fixture's cache, and the resulting
 * signatures are handed to declarations to make layouts. Malformed containers are made by patching
 * one field of a good one. The last test uses an assembled shader program and recomputes the
 * checksum that the hand-made containers leave at zero.
 */
#include "Runtime/GfxDevice/D3D/D3D11/D3D11VertexDeclarations.h"

#include "Runtime/GfxDevice/D3D/D3D11/D3D11PipelineRecordingForTests.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11StoreFixtureForTests.h"
#include "Tools/DxbcAssembler/DxbcAssembler.h"
#include "Tools/DxbcAssembler/DxbcPrograms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace d3d11_vertex_declarations_tests
{
using namespace d3d11pipe;
using namespace d3d11test;

// Appends the word in the host's byte order; DXBC words are little-endian, so the containers come
// out right on a little-endian host.
void Put(std::vector<uint8_t>& out, uint32_t v)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&v);
    out.insert(out.end(), p, p + 4);
}
// Copies exactly four characters without a terminator, so the tag must have at least four.
void PutTag(std::vector<uint8_t>& out, const char* tag)
{
    out.insert(out.end(), tag, tag + 4);
}

// A container of chunks (tag, payload) laid out as the format says; the
// checksum is left zero.
std::vector<uint8_t> Container(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& chunks)
{
    std::vector<uint8_t> out;
    PutTag(out, "DXBC");
    // Four tag bytes and sixteen checksum bytes make 20; the next word starts there.
    out.resize(20, 0);
    Put(out, 1);
    Put(out, 0); // total, below
    Put(out, uint32_t(chunks.size()));
    // Chunks begin after the 32-byte header and the table of 4-byte offsets: one chunk starts at
    // 36, the first of two at 40.
    size_t at = 32 + 4 * chunks.size();
    for (const auto& c : chunks)
    {
        Put(out, uint32_t(at));
        // Each chunk takes its tag and size words, 8 bytes, before the payload. The offsets are
        // worked out ahead of the chunks, so this sum must match what the second loop appends.
        at += 8 + c.second.size();
    }
    for (const auto& c : chunks)
    {
        PutTag(out, c.first.c_str());
        Put(out, uint32_t(c.second.size()));
        out.insert(out.end(), c.second.begin(), c.second.end());
    }
    const uint32_t total = uint32_t(out.size());
    // The total can be known only once the payloads are in, so it replaces the zero written at
    // byte 24.
    std::memcpy(out.data() + 24, &total, 4);
    return out;
}

// Each pair is a channel index and its info in the order stream, offset, format, dimension.
// Channels that are not listed stay zero, which means absent.
ChannelLayout Layout(std::initializer_list<std::pair<int, ChannelInfo>> channels)
{
    ChannelLayout layout;
    std::memset(&layout, 0, sizeof(layout));
    for (const auto& c : channels)
        layout.channels[c.first] = c.second;
    return layout;
}

// The API is declared before the cache because members are destroyed in reverse: the cache's
// destructor releases layouts through its reference to the API. The signature payload is
// arbitrary, since interning copies the chunk without interpreting it.
class D3D11VertexDeclarationTest : public ::testing::Test
{
protected:
    RecordingPipelineApi api;
    VertexDeclarationCacheD3D11 cache{api};
    const std::vector<uint8_t> isgn = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
};

TEST_F(D3D11VertexDeclarationTest, DeclarationsNameAllEightSemanticsWithTheChannelFormats)
{
    // Position float3 in stream 0 and a UV float2 in stream 1.
    auto* decl = static_cast<VertexDeclarationD3D11*>(
        cache.GetVertexDeclaration(Layout({{0, {0, 0, 0, 3}}, {3, {1, 0, 0, 2}}})));
    ASSERT_NE(decl, nullptr);
    const std::vector<D3D11InputElement>& e = decl->GetElements();
    ASSERT_EQ(e.size(), 8u);
    const char* names[8] = {"POSITION", "NORMAL", "COLOR", "TEXCOORD", "TEXCOORD", "TEXCOORD", "TEXCOORD", "TANGENT"};
    const uint32_t indices[8] = {0, 0, 0, 0, 1, 2, 3, 0};
    // Counts the absent channels, so the loop is known to have checked six of them: eight less
    // position and the first UV.
    int filler = 0;
    for (int c = 0; c < 8; ++c)
    {
        EXPECT_STREQ(e[c].semanticName, names[c]);
        EXPECT_EQ(e[c].semanticIndex, indices[c]);
        if (c != 0 && c != 3)
        {
            EXPECT_EQ(e[c].format, kFormatR8G8B8A8Unorm);
            EXPECT_EQ(e[c].inputSlot, 0u);
            EXPECT_EQ(e[c].alignedByteOffset, 0u);
            ++filler;
        }
    }
    EXPECT_EQ(filler, 6);
    EXPECT_EQ(e[0].format, kFormatR32G32B32Float);
    EXPECT_EQ(e[3].format, kFormatR32G32Float);
    EXPECT_EQ(e[3].inputSlot, 1u);

    // Offsets and streams come from the layout.
    auto* other = static_cast<VertexDeclarationD3D11*>(
        cache.GetVertexDeclaration(Layout({{0, {0, 0, 0, 3}}, {2, {2, 12, 2, 4}}})));
    // The info {2, 12, 2, 4} reads as stream 2, offset 12, colour bytes, dimension 4.
    EXPECT_EQ(other->GetElements()[2].inputSlot, 2u);
    EXPECT_EQ(other->GetElements()[2].alignedByteOffset, 12u);

    // The table covers the edges as well as the plain cases: halves of dimension 1 and 3, a float
    // dimension of 5 and a format number of 4 all give unknown, while the byte formats accept
    // differing dimensions.
    struct Case
    {
        int format, dimension;
        uint32_t expected;
    } cases[] = {
        {0, 1, kFormatR32Float},          {0, 2, kFormatR32G32Float},       {0, 3, kFormatR32G32B32Float},
        {0, 4, kFormatR32G32B32A32Float}, {1, 1, kFormatUnknown},           {1, 2, kFormatR16G16Float},
        {1, 3, kFormatUnknown},           {1, 4, kFormatR16G16B16A16Float}, {2, 1, kFormatR8G8B8A8Unorm},
        {2, 4, kFormatR8G8B8A8Unorm},     {3, 3, kFormatR8G8B8A8Snorm},     {4, 4, kFormatUnknown},
        {0, 5, kFormatUnknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(D3D11ChannelElementFormat(c.format, c.dimension), c.expected) << c.format << " x " << c.dimension;
}

TEST_F(D3D11VertexDeclarationTest, EqualSignaturesShareOneLayoutPerDeclaration)
{
    // The two shaders differ in their other chunks and in where the signature lies, 52 bytes in
    // for the first and 40 for the second. Sharing must therefore rest on the signature chunk
    // alone.
    const std::vector<uint8_t> vsA = Container({{"RDEF", {9, 9, 9, 9}}, {"ISGN", isgn}, {"SHDR", {1, 1, 1, 1}}});
    const std::vector<uint8_t> vsB = Container({{"ISGN", isgn}, {"SHDR", {2, 2, 2, 2, 2, 2, 2, 2}}});
    const InputSignatureD3D11* a = cache.InternInputSignature(vsA.data(), vsA.size());
    const InputSignatureD3D11* b = cache.InternInputSignature(vsB.data(), vsB.size());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(cache.GetSignatureCount(), 1u);

    // The interned container: header, one chunk at 36, the chunk's bytes.
    ASSERT_EQ(a->bytes.size(), 36u + 8u + isgn.size());
    EXPECT_EQ(std::memcmp(a->bytes.data(), "DXBC", 4), 0);
    uint32_t word;
    // Word positions in the header: total size at 24, chunk count at 28, first chunk offset at 32.
    // They are copied out instead of read through a cast pointer.
    std::memcpy(&word, a->bytes.data() + 24, 4);
    EXPECT_EQ(word, a->bytes.size());
    std::memcpy(&word, a->bytes.data() + 28, 4);
    EXPECT_EQ(word, 1u);
    std::memcpy(&word, a->bytes.data() + 32, 4);
    EXPECT_EQ(word, 36u);
    EXPECT_EQ(std::memcmp(a->bytes.data() + 36, "ISGN", 4), 0);
    EXPECT_EQ(std::memcmp(a->bytes.data() + 44, isgn.data(), isgn.size()), 0);

    // The "ISG1" form when there is no "ISGN"; another signature, another key.
    const std::vector<uint8_t> vsC = Container({{"ISG1", isgn}});
    const InputSignatureD3D11* c = cache.InternInputSignature(vsC.data(), vsC.size());
    ASSERT_NE(c, nullptr);
    // The payload is the same as before, but the tag belongs to the interned bytes, so the two
    // signatures stay apart.
    EXPECT_NE(c, a);

    auto* decl = static_cast<VertexDeclarationD3D11*>(cache.GetVertexDeclaration(Layout({{0, {0, 0, 0, 3}}})));
    D3D11Object* layout = decl->GetInputLayout(a, false, 0);
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(decl->GetInputLayout(b, false, 0), layout);
    // The skin kind counts only for skinned requests.
    EXPECT_EQ(decl->GetInputLayout(b, false, 4), layout);
    EXPECT_EQ(Pipe(layout)->signature, a->bytes);
    // The number in the name is the element count, eight when no bone elements are added.
    EXPECT_EQ(Pipe(layout)->name, "InputLayout-8");
    EXPECT_NE(decl->GetInputLayout(c, false, 0), layout);
    // Four successful requests made two layouts: one shared by the first three, one for the other
    // signature.
    EXPECT_EQ(api.Made("layout"), 2u);
    EXPECT_EQ(decl->GetInputLayout(nullptr, false, 0), nullptr);

    // Destroying the declarations releases their layouts.
    cache.Clear();
    EXPECT_TRUE(api.Live("layout").empty());
}

TEST_F(D3D11VertexDeclarationTest, SkinnedLayoutsAppendTheBoneElementsOfTheirKind)
{
    const std::vector<uint8_t> vs = Container({{"ISGN", isgn}});
    const InputSignatureD3D11* signature = cache.InternInputSignature(vs.data(), vs.size());
    auto* decl = static_cast<VertexDeclarationD3D11*>(cache.GetVertexDeclaration(Layout({{0, {0, 0, 0, 3}}})));
    struct Case
    {
        // The bone weights start the slot 1 vertex, and the indices follow at 8 or 16 bytes
        // depending on how many weights there are. Kind 1 has a lone index at offset 0.
        int kind;
        std::vector<std::string> semantics;
        std::vector<uint32_t> formats, offsets;
    } cases[] = {
        {1, {"BONEINDEX"}, {kFormatR32Sint}, {0}},
        {2, {"BLENDWEIGHT", "BLENDINDICES"}, {kFormatR32G32Float, kFormatR32G32Sint}, {0, 8}},
        {4, {"BLENDWEIGHT", "BLENDINDICES"}, {kFormatR32G32B32A32Float, kFormatR32G32B32A32Sint}, {0, 16}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        D3D11Object* layout = decl->GetInputLayout(signature, true, c.kind);
        ASSERT_NE(layout, nullptr);
        const PipeObject& o = *Pipe(layout);
        ASSERT_EQ(o.elements.size(), 8u + c.semantics.size());
        // Bone elements come after the eight mesh elements, so the first is at index 8.
        for (size_t i = 0; i < c.semantics.size(); ++i)
        {
            EXPECT_EQ(o.semantics[8 + i], c.semantics[i]);
            EXPECT_EQ(o.elements[8 + i].format, c.formats[i]);
            EXPECT_EQ(o.elements[8 + i].alignedByteOffset, c.offsets[i]);
            EXPECT_EQ(o.elements[8 + i].inputSlot, 1u);
        }
    }
    // One signature with three skin kinds makes three entries, as the kind is part of the key.
    EXPECT_EQ(decl->GetLayoutCount(), 3u);

    // Through the skinning entry: position and normal in one stream.
    D3D11Object* skinning = cache.GetSkinningInputLayout(1 | 2, vs.data(), vs.size(), true, 1);
    ASSERT_NE(skinning, nullptr);
    EXPECT_EQ(Pipe(skinning)->elements[1].alignedByteOffset, 12u);
    EXPECT_EQ(Pipe(skinning)->semantics.back(), "BONEINDEX");
}

TEST_F(D3D11VertexDeclarationTest, ContainersWithoutASignatureOrMalformedGiveNone)
{
    std::vector<uint8_t> good = Container({{"RDEF", {1, 2, 3, 4}}, {"ISGN", isgn}});
    // Works on a copy, so each case breaks one field and the good container remains usable for the
    // check at the end.
    auto patched = [&](size_t at, uint32_t value)
    {
        std::vector<uint8_t> bytes = good;
        std::memcpy(bytes.data() + at, &value, 4);
        return bytes;
    };
    // Start of the signature chunk: 32 bytes of header, two offsets (8), then the first chunk's
    // header (8) and payload (4), which gives 52. Its size word is at 56, and its entry in the
    // offset table at 36.
    const size_t secondChunk = 32 + 8 + 8 + 4;
    // Several cases sit just over a limit. An offset 4 short of the end leaves half a chunk
    // header, and size 0xFFFFFFF8 plus the 8-byte header wraps to 0 in 32 bits, so a bounds check
    // using a 32-bit sum would accept it.
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"no input signature", Container({{"SHDR", {1, 2, 3, 4}}})},
        {"not a container", std::vector<uint8_t>(64, 0)},
        {"shorter than its header", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
        {"total size past the bytes", patched(24, uint32_t(good.size() + 1))},
        {"chunk count past the bytes", patched(28, 0x40000000u)},
        {"chunk offset past the end", patched(36, uint32_t(good.size()))},
        {"chunk offset leaving no chunk header", patched(36, uint32_t(good.size() - 4))},
        {"chunk size past the end", patched(secondChunk + 4, uint32_t(isgn.size() + 1))},
        {"chunk size wrapping", patched(secondChunk + 4, 0xFFFFFFF8u)},
        {"cut short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cache.InternInputSignature(c.bytes.data(), c.bytes.size()), nullptr) << c.what;
    EXPECT_EQ(cache.InternInputSignature(nullptr, 0), nullptr);
    EXPECT_EQ(cache.GetSignatureCount(), 0u);
    // The unpatched container is accepted, which shows that the refusals above come from the
    // patched fields.
    EXPECT_NE(cache.InternInputSignature(good.data(), good.size()), nullptr);

    // No signature: no layout made.
    auto* decl = static_cast<VertexDeclarationD3D11*>(cache.GetVertexDeclaration(Layout({{0, {0, 0, 0, 3}}})));
    // The null from interning goes straight into the layout request, the same path a shader
    // without a signature takes.
    EXPECT_EQ(decl->GetInputLayout(cache.InternInputSignature(cases[0].bytes.data(), cases[0].bytes.size()), false, 0),
              nullptr);
    EXPECT_EQ(api.Made("layout"), 0u);
}

TEST_F(D3D11VertexDeclarationTest, AFailedLayoutIsLoggedNotKeptAndMadeNextTime)
{
    const std::vector<uint8_t> vs = Container({{"ISGN", isgn}});
    const InputSignatureD3D11* signature = cache.InternInputSignature(vs.data(), vs.size());
    auto* decl = static_cast<VertexDeclarationD3D11*>(cache.GetVertexDeclaration(Layout({{0, {0, 0, 0, 3}}})));
    // The capture has to exist before the failing call, or the message would be lost to it.
    ConsoleCapture console;
    api.failCreates = 1;
    EXPECT_EQ(decl->GetInputLayout(signature, false, 0), nullptr);
    EXPECT_EQ(decl->GetLayoutCount(), 0u);
    // 0x80070057 is E_INVALIDARG, printed from the signed result as unsigned hexadecimal.
    EXPECT_NE(console.Text().find("d3d11: failed to create input layout [0x80070057]"), std::string::npos);
    // The same key succeeds now, which it could not if the failure had been stored as a null
    // layout.
    EXPECT_NE(decl->GetInputLayout(signature, false, 0), nullptr);
    EXPECT_EQ(decl->GetLayoutCount(), 1u);
}
TEST_F(D3D11VertexDeclarationTest, AnAssembledProgramsSignatureIsKeptWithAValidChecksum)
{
    std::vector<uint8_t> vs;
    std::string error;
    ASSERT_TRUE(AssembleDxbc("vs", kDxbcVertexColorVertexProgram, &vs, &error)) << error;
    const InputSignatureD3D11* signature = cache.InternInputSignature(vs.data(), vs.size());
    ASSERT_NE(signature, nullptr);
    // The program's own "ISGN" chunk, found by its tag and size field.
    const uint8_t tag[4] = {'I', 'S', 'G', 'N'};
    auto at = std::search(vs.begin(), vs.end(), tag, tag + 4);
    ASSERT_NE(at, vs.end());
    uint32_t length;
    std::memcpy(&length, &*at + 4, 4);
    // The size word counts the payload alone, so 8 is added for the tag and the size word
    // themselves.
    const std::vector<uint8_t> chunk(at, at + 8 + length);
    ASSERT_EQ(signature->bytes.size(), 36u + chunk.size());
    EXPECT_TRUE(std::equal(chunk.begin(), chunk.end(), signature->bytes.begin() + 36));
    // The checksum as the builder computes it for the containers vkd3d takes.
    uint32_t checksum[4];
    ComputeDxbcChecksum(signature->bytes.data(), signature->bytes.size(), checksum);
    // The checksum is the 16 bytes right after the four-byte tag.
    EXPECT_EQ(std::memcmp(signature->bytes.data() + 4, checksum, 16), 0);
    // And for a signature whose container fills the last block past 56
    // bytes (two padding blocks).
    std::vector<uint8_t> longer(isgn);
    // With 36 payload bytes the container is 36 + 8 + 36 = 80 bytes. Leaving out the 20 bytes of
    // tag and checksum gives 60, which is past 56 in a 64-byte block, so the padding needs a
    // further block.
    longer.resize(36, 7);
    const std::vector<uint8_t> other = Container({{"ISGN", longer}});
    const InputSignatureD3D11* second = cache.InternInputSignature(other.data(), other.size());
    ASSERT_NE(second, nullptr);
    EXPECT_GE((second->bytes.size() - 20) % 64, 56u);
    ComputeDxbcChecksum(second->bytes.data(), second->bytes.size(), checksum);
    EXPECT_EQ(std::memcmp(second->bytes.data() + 4, checksum, 16), 0);
}
} // namespace d3d11_vertex_declarations_tests

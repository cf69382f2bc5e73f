/*
 * Checks the codec objects against liblz4 and liblzma called directly. Seeded generators make the
 * data, a compressor packs it, the engine decodes it, and the result is compared; damaged,
 * truncated or oversized input has to fail or stay within its destination. LZMA input comes from
 * liblzma's encoder, as the engine only decodes that format. Stream states are raw pointers that a
 * test must destroy through the fixture's decompressor while it still exists.
 */
#include "Runtime/Core/Utilities/Compression.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/MemoryManager.h"

#include <gtest/gtest.h>
#include <lz4.h>
#include <lz4hc.h>
#include <lzma.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// Deletes under kMemFile, the label the tests create with; the two must match. unique_ptr does not
// call a deleter for null, so a factory's null result can be held as well.
struct CompressorDeleter
{
    void operator()(Compressor* c) const { QUELT_DELETE(c, kMemFile); }
};
// A second deleter is needed because Compressor and Decompressor have no common base class.
struct DecompressorDeleter
{
    void operator()(Decompressor* d) const { QUELT_DELETE(d, kMemFile); }
};
using CompressorPtr = std::unique_ptr<Compressor, CompressorDeleter>;
using DecompressorPtr = std::unique_ptr<Decompressor, DecompressorDeleter>;

// The returned pointer owns the object. For a type without decoder it is empty, which the factory
// test relies on.
DecompressorPtr MakeDecompressor(int type)
{
    return DecompressorPtr(CreateDecompressor(type, kMemFile));
}

// Xorshift generator that advances the caller's state in place. The state must not start at zero,
// because zero would stay zero and yield the same value forever.
uint32_t NextRandom(uint32_t& x)
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// Text-like data: words from a small vocabulary, so it compresses well but
// not trivially.
Bytes MakeText(size_t size, uint32_t seed = 12345)
{
    static const char* const kWords[] = {"archive ", "block ",  "node ",    "stream ", "the ",
                                         "of ",      "chunk\n", "decoder ", "level ",  "scene "};
    Bytes out;
    out.reserve(size);
    while (out.size() < size)
    {
        const char* w = kWords[NextRandom(seed) % 10];
        // Testing the size for each character cuts the last word where needed, so the result has
        // exactly the requested length.
        for (; *w && out.size() < size; ++w)
            out.push_back(uint8_t(*w));
    }
    return out;
}

// Takes the low byte of each random number. Such data has hardly any repeats, so codecs store it
// at about full size or slightly more.
Bytes MakeNoise(size_t size, uint32_t seed = 777)
{
    Bytes out(size);
    for (auto& b : out)
        b = uint8_t(NextRandom(seed));
    return out;
}

// Any name other than "text" and "noise" gives zero bytes, the most compressible case.
Bytes MakeData(const std::string& kind, size_t size)
{
    if (kind == "text")
        return MakeText(size);
    if (kind == "noise")
        return MakeNoise(size);
    return Bytes(size, 0);
}

// Raw LZMA1 in the engine's block form: 5 property bytes, then the coded
// data, with or without an end mark.
Bytes EncodeLZMA(const Bytes& data, uint32_t preset, bool endMark)
{
    lzma_options_lzma options;
    // lzma_lzma_preset returns true when the preset is not supported, hence the false expected
    // here.
    EXPECT_FALSE(lzma_lzma_preset(&options, preset));
    options.ext_flags = endMark ? LZMA_LZMA1EXT_ALLOW_EOPM : 0;
    // The extended filter id is what makes the end mark optional: liblzma's plain LZMA1 encoder
    // writes one in every case. The properties have the same form for both, so they are written
    // under the plain id below.
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    // Half as much again plus 1024 leaves space for noise, which grows when coded: 300,000 bytes
    // get a buffer of 451,029.
    Bytes out(5 + data.size() + data.size() / 2 + 1024);
    lzma_filter propertyFilter = {LZMA_FILTER_LZMA1, &options};
    EXPECT_EQ(LZMA_OK, lzma_properties_encode(&propertyFilter, out.data()));
    size_t outPos = 5;
    EXPECT_EQ(LZMA_OK,
              lzma_raw_buffer_encode(filters, nullptr, data.data(), data.size(), out.data(), &outPos, out.size()));
    out.resize(outPos);
    return out;
}

// A destination with guard bytes behind it, to catch writes past its end.
struct GuardedBuffer
{
    static constexpr size_t kGuard = 64;
    // The usable part is filled with the pattern too, not just the guard. Inside the initialisers
    // "size" is the parameter, so the order of the two members does not matter.
    explicit GuardedBuffer(size_t size) : bytes(size + kGuard, 0xA5), size(size) {}
    uint8_t* data() { return bytes.data(); }
    bool GuardIntact() const
    {
        // Looks only at the bytes from size on; what the decoder left inside the usable part is
        // for the test to compare.
        return std::all_of(bytes.begin() + ptrdiff_t(size), bytes.end(), [](uint8_t b) { return b == 0xA5; });
    }
    // Copies the first n bytes. n should not exceed size, or guard bytes become part of the
    // result.
    Bytes Prefix(size_t n) const { return Bytes(bytes.begin(), bytes.begin() + ptrdiff_t(n)); }
    Bytes bytes;
    size_t size;
};

// ---- Factories ----

TEST(CompressionFactory, TypesMapToTheirCodecs)
{
    struct Case
    {
        int type;
        int compressor;   // expected compression type, or -1 for null
        int decompressor; // likewise
    };
    // Type 3 shows the uneven mapping: no compressor, and a decompressor that reports 2 because
    // LZ4HC data uses the LZ4 decoder. Types 0, 4, -1 and 255 must give null from both factories.
    const Case cases[] = {{0, -1, -1}, {1, -1, 1}, {2, 2, 2}, {3, -1, 2}, {4, -1, -1}, {-1, -1, -1}, {255, -1, -1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        CompressorPtr compressor(CreateCompressor(c.type, kMemFile));
        DecompressorPtr decompressor = MakeDecompressor(c.type);
        EXPECT_EQ(c.compressor, compressor ? compressor->GetCompressionType() : -1);
        EXPECT_EQ(c.decompressor, decompressor ? decompressor->GetCompressionType() : -1);
        if (compressor)
        {
            // Codec objects must come back 16-byte aligned from the allocator.
            EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(compressor.get()) % 16);
        }
        if (decompressor)
        {
            EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(decompressor.get()) % 16);
        }
    }
}

// The bound must hold for the most compressible input each codec meets
// (long runs of one byte at the strongest settings) and stay small for a few
// stored bytes.
TEST(CompressionFactory, MaxDecompressedSizeHoldsForTheMostCompressibleInput)
{
    EXPECT_EQ(0u, GetMaxDecompressedSize(kCompressionNone, 1000));
    EXPECT_EQ(0u, GetMaxDecompressedSize(4, 1000));
    // 884,736 bytes, which the next line holds below 1 MiB (1,048,576).
    EXPECT_EQ(100u * 8192 + 65536, GetMaxDecompressedSize(kCompressionLZMA, 100));
    EXPECT_LT(GetMaxDecompressedSize(kCompressionLZMA, 100), uint64_t(1) << 20);
    // (100 + 16) * 255 + 254 = 29,834, below 65,536.
    EXPECT_LT(GetMaxDecompressedSize(kCompressionLZ4, 100), uint64_t(1) << 16);
    // The largest 32-bit stored size must still be multiplied in full, so the clamp inside the
    // function may not take effect here.
    EXPECT_GE(GetMaxDecompressedSize(kCompressionLZMA, UINT32_MAX), uint64_t(UINT32_MAX) * 8192);

    // 32 MiB is long enough that the ratio decides and not the constant term: 65,536 is only 1/512
    // of it.
    const Bytes zeros(32u << 20, 0);
    for (uint32_t preset : {1u, 9u})
        for (bool endMark : {false, true})
        {
            const Bytes packed = EncodeLZMA(zeros, preset, endMark);
            EXPECT_LE(zeros.size(), GetMaxDecompressedSize(kCompressionLZMA, packed.size())) << preset;
        }
    // The lowest and the highest level. The same packed size is then tested under both LZ4 types,
    // which share one formula.
    for (int level : {1, LZ4HC_CLEVEL_MAX})
    {
        Bytes packed(size_t(LZ4_compressBound(int(zeros.size()))));
        const int size =
            LZ4_compress_HC(reinterpret_cast<const char*>(zeros.data()), reinterpret_cast<char*>(packed.data()),
                            int(zeros.size()), int(packed.size()), level);
        // LZ4_compress_HC returns 0 on failure, so this has to stop the test before the value is
        // used as a size.
        ASSERT_GT(size, 0);
        EXPECT_LE(zeros.size(), GetMaxDecompressedSize(kCompressionLZ4, uint64_t(size))) << level;
        EXPECT_LE(zeros.size(), GetMaxDecompressedSize(kCompressionLZ4HC, uint64_t(size))) << level;
    }
}

// ---- LZ4 ----

class LZ4Compression : public ::testing::Test
{
protected:
    // The test framework builds a new fixture for each test, so no codec object is carried from
    // one test to the next.
    CompressorPtr m_Compressor{CreateCompressor(kCompressionLZ4, kMemFile)};
    DecompressorPtr m_Decompressor = MakeDecompressor(kCompressionLZ4);

    // Gives the compressor its own worst-case room, so a failure here cannot be a lack of space.
    // The result is cut to the size the call reports.
    Bytes Compress(const Bytes& data, int level = 0)
    {
        Bytes out(m_Compressor->GetMaxCompressedSize(data.size()));
        size_t size = out.size();
        EXPECT_TRUE(m_Compressor->CompressMemory(data.data(), data.size(), out.data(), size, level));
        out.resize(size);
        return out;
    }
};

TEST_F(LZ4Compression, MaxCompressedSizeFollowsTheBound)
{
    EXPECT_EQ(16u, m_Compressor->GetMaxCompressedSize(0));
    EXPECT_EQ(255u + 1 + 16, m_Compressor->GetMaxCompressedSize(255));
    // The largest input LZ4 takes still gets a real bound; one byte more, on the next line, gives
    // 0.
    EXPECT_EQ(0x7E000000u + 0x7E000000u / 255 + 16, m_Compressor->GetMaxCompressedSize(0x7E000000u));
    EXPECT_EQ(0u, m_Compressor->GetMaxCompressedSize(0x7E000001u));
    // The engine computes its bound itself, so it is compared with liblz4's: a smaller one could
    // make a compress call run out of room.
    for (int n : {1, 1000, 1 << 20})
        EXPECT_GE(m_Compressor->GetMaxCompressedSize(size_t(n)), size_t(LZ4_compressBound(n)));
}

TEST_F(LZ4Compression, RoundTripsEveryKindOfDataAtEveryLevel)
{
    for (const char* kind : {"text", "noise", "zeros"})
        for (size_t size : {size_t(1), size_t(100), size_t(65536), size_t(3u << 20)})
            for (int level : {0, 1, 9})
            {
                SCOPED_TRACE(std::string(kind) + " " + std::to_string(size) + " level " + std::to_string(level));
                const Bytes data = MakeData(kind, size);
                const Bytes packed = Compress(data, level);
                // Noise does not shrink, and blocks of 1 or 100 bytes are too short for a ratio to
                // mean much, so both are left out.
                if (std::string(kind) != "noise" && size > 100)
                {
                    EXPECT_LT(packed.size(), data.size() / 2);
                }
                GuardedBuffer out(size);
                size_t inSize = packed.size();
                size_t outSize = size;
                ASSERT_TRUE(m_Decompressor->DecompressMemory(packed.data(), inSize, out.data(), outSize));
                EXPECT_EQ(size, outSize);
                // The block decoder leaves inSize as it was, which is right since success means
                // that the whole block was read.
                EXPECT_EQ(packed.size(), inSize);
                EXPECT_EQ(data, out.Prefix(size));
                EXPECT_TRUE(out.GuardIntact());
            }
}

// Type 3 data is written by the high-compression encoder and read by the
// plain block decoder.
TEST_F(LZ4Compression, HighCompressionDataDecodesAtEveryLevel)
{
    // An object created for type 3, so the factory's mapping is tested along with the decoder.
    DecompressorPtr hc = MakeDecompressor(kCompressionLZ4HC);
    const Bytes data = MakeText(1u << 20);
    for (int level : {LZ4HC_CLEVEL_MIN, LZ4HC_CLEVEL_DEFAULT, LZ4HC_CLEVEL_MAX})
    {
        SCOPED_TRACE(level);
        Bytes packed(size_t(LZ4_compressBound(int(data.size()))));
        const int n =
            LZ4_compress_HC(reinterpret_cast<const char*>(data.data()), reinterpret_cast<char*>(packed.data()),
                            int(data.size()), int(packed.size()), level);
        // A zero or negative count would turn into a wrong or huge inSize below.
        ASSERT_GT(n, 0);
        Bytes out(data.size());
        size_t inSize = size_t(n);
        size_t outSize = out.size();
        ASSERT_TRUE(hc->DecompressMemory(packed.data(), inSize, out.data(), outSize));
        EXPECT_EQ(data.size(), outSize);
        EXPECT_EQ(data, out);
    }
}

TEST_F(LZ4Compression, CompressFailsWhenTheResultDoesNotFit)
{
    // 4096 bytes of noise cannot shrink to 1000, so liblz4 runs out of room partway. The guard
    // shows that it stopped inside the destination.
    const Bytes data = MakeNoise(4096);
    GuardedBuffer out(1000);
    size_t size = 1000;
    EXPECT_FALSE(m_Compressor->CompressMemory(data.data(), data.size(), out.data(), size));
    EXPECT_TRUE(out.GuardIntact());
}

TEST_F(LZ4Compression, SizesFromTwoGigabytesUpAreRefusedUnread)
{
    // Neither call may touch the buffers: they are far smaller than claimed.
    uint8_t small[16] = {};
    // INT_MAX is the first size refused. The calls below give it once as the source size and once
    // as the room, for each direction, because the two are checked separately.
    size_t big = 2147483647u;
    EXPECT_FALSE(m_Compressor->CompressMemory(small, big, small, big));
    size_t fits = sizeof(small);
    // The refused call above left big unchanged, so it can be used again here.
    EXPECT_FALSE(m_Compressor->CompressMemory(small, sizeof(small), small, big));
    EXPECT_FALSE(m_Decompressor->DecompressMemory(small, big, small, fits));
    size_t in = sizeof(small);
    EXPECT_FALSE(m_Decompressor->DecompressMemory(small, in, small, big));
}

TEST_F(LZ4Compression, BadInputFailsWithinTheDestination)
{
    const Bytes data = MakeText(200000);
    const Bytes packed = Compress(data);
    struct Case
    {
        const char* name;
        Bytes input;
        size_t room;
    };
    std::vector<Case> cases;
    // One byte short: an LZ4 block must fit whole, unlike LZMA, where a small destination receives
    // a prefix.
    cases.push_back({"too small destination", packed, data.size() - 1});
    cases.push_back({"destination of one byte", packed, 1});
    cases.push_back(
        {"truncated to half", Bytes(packed.begin(), packed.begin() + ptrdiff_t(packed.size() / 2)), data.size()});
    // A block cut by a single byte no longer ends where its last literals end, which the decoder
    // detects.
    cases.push_back({"truncated by one", Bytes(packed.begin(), packed.end() - 1), data.size()});
    cases.push_back({"empty input", Bytes(), data.size()});
    // A match offset pointing before the start of the output.
    cases.push_back({"match before output start", Bytes{0x1F, 'a', 0xFF, 0xFF, 0x00}, 64});
    // Forty variants of the packed block, each with its own seed (1, 7920, 15839 and so on), so a
    // failing one can be reproduced.
    for (size_t i = 0; i < 40; ++i)
    {
        Bytes corrupt = packed;
        uint32_t seed = uint32_t(i * 7919 + 1);
        // Up to four flipped bits, fewer if two draws pick the same bit and cancel out.
        for (int k = 0; k < 4; ++k)
            corrupt[NextRandom(seed) % corrupt.size()] ^= uint8_t(1u << (NextRandom(seed) % 8));
        cases.push_back({"bit flips", corrupt, data.size()});
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new buffer for each case with exactly the claimed room, so that a write of even one
        // byte too many reaches the guard.
        GuardedBuffer out(c.room);
        size_t inSize = c.input.size();
        size_t outSize = c.room;
        const bool ok = m_Decompressor->DecompressMemory(c.input.data(), inSize, out.data(), outSize);
        EXPECT_TRUE(out.GuardIntact());
        // Flipped bits can leave a block that still decodes, just to other bytes, because LZ4
        // blocks carry no checksum. Either result is accepted for them; the other cases must fail.
        if (std::string(c.name) != "bit flips")
        {
            EXPECT_FALSE(ok);
        }
        else if (ok)
        {
            EXPECT_LE(outSize, c.room);
        }
    }
}

// An empty source compresses to LZ4's one-byte empty block; a decode that
// produces nothing counts as a failure, as does an empty source.
TEST_F(LZ4Compression, EmptyInput)
{
    uint8_t out[32];
    size_t size = sizeof(out);
    // A null source is accepted when its size is 0. The call writes a single token byte.
    ASSERT_TRUE(m_Compressor->CompressMemory(nullptr, 0, out, size));
    EXPECT_EQ(1u, size);
    uint8_t decoded[8];
    size_t decodedSize = sizeof(decoded);
    // liblz4 decodes the empty block to 0 bytes, and the engine treats a result of 0 as failure.
    // decodedSize keeps its value, so the next call can use it again.
    EXPECT_FALSE(m_Decompressor->DecompressMemory(out, size, decoded, decodedSize));
    size_t none = 0;
    EXPECT_FALSE(m_Decompressor->DecompressMemory(out, none, decoded, decodedSize));
}

TEST_F(LZ4Compression, HasNoStreaming)
{
    void* state = nullptr;
    size_t in = 4, out = 4;
    uint8_t buffer[4] = {};
    // A false result is how a caller learns that a codec has no streaming. state is not written,
    // so it is still null at the end, and destroying null does nothing.
    EXPECT_FALSE(m_Compressor->CreateStreamState(state, 1));
    EXPECT_FALSE(m_Compressor->CompressStream(state, buffer, in, buffer, out, true));
    m_Compressor->DestroyStreamState(state);
    EXPECT_FALSE(m_Decompressor->CreateStreamState(state));
    EXPECT_FALSE(m_Decompressor->DecompressStream(state, buffer, in, buffer, out, true));
    m_Decompressor->DestroyStreamState(state);
    EXPECT_EQ(nullptr, state);
}

// ---- LZMA ----

class LZMADecompression : public ::testing::Test
{
protected:
    // Kept for the whole test: states made by CreateStreamState have to be destroyed through it.
    DecompressorPtr m_Decompressor = MakeDecompressor(kCompressionLZMA);

    // Decodes a block as the archive reader does: input in pieces of
    // inPiece bytes (the first holds at least the properties), output in steps of outStep bytes, the last step final.
    // Returns false on the first failed step.
    bool Stream(const Bytes& packed, size_t expected, size_t inPiece, size_t outStep, Bytes& result,
                void** keepState = nullptr)
    {
        // With keepState the caller passes null to get a new state or an existing state to
        // restart. Without it the state lives only inside this call.
        void* state = keepState ? *keepState : nullptr;
        EXPECT_TRUE(m_Decompressor->CreateStreamState(state));
        result.assign(expected, 0);
        // storedRead counts bytes of packed already placed in pieces, consumed counts within the
        // current piece, and produced counts within the result.
        size_t storedRead = 0, consumed = 0, pieceLength = 0, produced = 0;
        Bytes piece;
        bool ok = true;
        while (produced < expected)
        {
            // A new piece is loaded only once the old one is used up, so bytes the decoder left
            // are offered again in the next step.
            if (consumed == pieceLength && storedRead < packed.size())
            {
                // The decoder refuses a first step without all 5 property bytes. An inPiece of 1
                // therefore starts with a piece of 5 and goes on with single bytes.
                pieceLength =
                    std::min(storedRead == 0 ? std::max<size_t>(inPiece, 5) : inPiece, packed.size() - storedRead);
                piece.assign(packed.begin() + ptrdiff_t(storedRead),
                             packed.begin() + ptrdiff_t(storedRead + pieceLength));
                storedRead += pieceLength;
                consumed = 0;
            }
            const size_t available = pieceLength - consumed;
            const size_t room = std::min(outStep, expected - produced);
            // The last step needs both the last piece loaded and room up to the expected end. With
            // input still to come, a final flag would claim an end that the decoder cannot check.
            const bool final =
                storedRead == packed.size() && consumed + available == pieceLength && produced + room == expected;
            // With all input consumed the decoder may still hold output (the
            // rest of a match), so a step without input is still made; it
            // ends the loop only when it makes no progress.
            size_t inSize = available;
            size_t outSize = room;
            // One guarded buffer per step, so a write past the room of any single step is noticed,
            // not just one past the whole output.
            GuardedBuffer out(room);
            if (!m_Decompressor->DecompressStream(state, available ? piece.data() + consumed : nullptr, inSize,
                                                  out.data(), outSize, final))
            {
                ok = false;
                break;
            }
            EXPECT_TRUE(out.GuardIntact());
            EXPECT_LE(inSize, available);
            EXPECT_LE(outSize, room);
            // Only the produced bytes are copied, to the place where the previous step ended.
            std::copy(out.bytes.begin(), out.bytes.begin() + ptrdiff_t(outSize), result.begin() + ptrdiff_t(produced));
            consumed += inSize;
            produced += outSize;
            // Truncated input leaves the loop here with ok still true. Without this check the loop
            // would repeat an empty step forever.
            if (inSize == 0 && outSize == 0)
                break;
        }
        // A stream that stopped early gives a shorter result, and callers have to compare the size
        // to notice it.
        result.resize(produced);
        // The state is handed back even after a failed step, so a caller using keepState has to
        // destroy it in either case.
        if (keepState)
            *keepState = state;
        else
            m_Decompressor->DestroyStreamState(state);
        return ok;
    }
};

TEST_F(LZMADecompression, RoundTripsEveryPresetWithAndWithoutEndMark)
{
    for (const char* kind : {"text", "noise", "zeros"})
        for (uint32_t preset : {0u, 3u, 6u, 6u | LZMA_PRESET_EXTREME})
            for (bool endMark : {false, true})
            {
                SCOPED_TRACE(std::string(kind) + " preset " + std::to_string(preset) + (endMark ? " mark" : ""));
                const Bytes data = MakeData(kind, 300000);
                const Bytes packed = EncodeLZMA(data, preset, endMark);
                GuardedBuffer out(data.size());
                size_t inSize = packed.size();
                size_t outSize = data.size();
                ASSERT_TRUE(m_Decompressor->DecompressMemory(packed.data(), inSize, out.data(), outSize));
                EXPECT_EQ(data.size(), outSize);
                EXPECT_EQ(data, out.Prefix(data.size()));
                EXPECT_TRUE(out.GuardIntact());
                // Finish-any stops with the output: an end mark may stay unread.
                EXPECT_LE(inSize, packed.size());
                // Without an end mark this and the line above together demand that the input is
                // read in full. With one, up to 6 bytes may remain, because decoding stops once
                // the output is full.
                EXPECT_GE(inSize + (endMark ? 6 : 0), packed.size());
            }
}

TEST_F(LZMADecompression, EndMarkEndsTheOutputEarly)
{
    const Bytes data = MakeText(50000);
    const Bytes packed = EncodeLZMA(data, 1, true);
    // 1000 bytes more than the data, so the output cannot fill up and the decoder has to read on
    // to the end mark.
    GuardedBuffer out(data.size() + 1000);
    size_t inSize = packed.size();
    size_t outSize = out.size;
    ASSERT_TRUE(m_Decompressor->DecompressMemory(packed.data(), inSize, out.data(), outSize));
    // The reported size is what was decoded, 50,000, and not the 51,000 offered.
    EXPECT_EQ(data.size(), outSize);
    EXPECT_EQ(packed.size(), inSize);
    EXPECT_EQ(data, out.Prefix(data.size()));
}

// Finish-any: a smaller destination receives the first bytes of the data.
TEST_F(LZMADecompression, SmallDestinationGetsThePrefix)
{
    const Bytes data = MakeText(100000);
    const Bytes packed = EncodeLZMA(data, 6, false);
    // Room 0 succeeds without decoding: the decoder starts from the properties, the decode loop is
    // not entered, and only 5 input bytes count as consumed.
    for (size_t room : {size_t(0), size_t(1), size_t(4095), size_t(65537)})
    {
        SCOPED_TRACE(room);
        GuardedBuffer out(room);
        size_t inSize = packed.size();
        size_t outSize = room;
        ASSERT_TRUE(m_Decompressor->DecompressMemory(packed.data(), inSize, out.data(), outSize));
        EXPECT_EQ(room, outSize);
        // The prefix needs just part of the input, so the caller gets back a smaller consumed
        // size.
        EXPECT_LT(inSize, packed.size());
        EXPECT_EQ(Bytes(data.begin(), data.begin() + ptrdiff_t(room)), out.Prefix(room));
        EXPECT_TRUE(out.GuardIntact());
    }
}

TEST_F(LZMADecompression, BadInputFailsWithinTheDestination)
{
    const Bytes data = MakeText(200000);
    const Bytes packed = EncodeLZMA(data, 6, false);
    struct Case
    {
        const char* name;
        Bytes input;
        size_t room;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", Bytes(), data.size()});
    // Fewer than 5 bytes are refused before anything is read from them.
    cases.push_back({"only part of the properties", Bytes(packed.begin(), packed.begin() + 3), data.size()});
    // Enough to start a decoder but with nothing to decode, so this one fails for missing input
    // and not in the length check.
    cases.push_back({"only the properties", Bytes(packed.begin(), packed.begin() + 5), data.size()});
    cases.push_back(
        {"truncated to half", Bytes(packed.begin(), packed.begin() + ptrdiff_t(packed.size() / 2)), data.size()});
    // The coder's last flushed bytes may not be needed; eight are.
    cases.push_back({"truncated by eight", Bytes(packed.begin(), packed.end() - 8), data.size()});
    // After the last data byte the decoder still has one byte of room and no input left. With an
    // end mark the same destination would succeed.
    cases.push_back({"destination larger than the data, no end mark", packed, data.size() + 1});
    Bytes badProperties = packed;
    // Valid values of this byte end at 224, so 225 is the first one that liblzma rejects.
    badProperties[0] = 225; // lc/lp/pb beyond 9 * 5 * 5
    cases.push_back({"bad properties", badProperties, data.size()});
    Bytes badFirstByte = packed;
    // Index 5 is the first byte behind the properties.
    badFirstByte[5] = 1; // the range coder's first byte is always 0
    cases.push_back({"bad first coder byte", badFirstByte, data.size()});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GuardedBuffer out(c.room);
        size_t inSize = c.input.size();
        size_t outSize = c.room;
        EXPECT_FALSE(m_Decompressor->DecompressMemory(c.input.data(), inSize, out.data(), outSize));
        EXPECT_TRUE(out.GuardIntact());
    }
}

// LZMA has no checksum: flipped bits may decode to other bytes, but never
// beyond the destination.
TEST_F(LZMADecompression, CorruptDataStaysInsideTheDestination)
{
    const Bytes data = MakeText(100000);
    const Bytes packed = EncodeLZMA(data, 6, true);
    // Counts the one-shot decodes that noticed the damage.
    int failures = 0;
    for (uint32_t i = 0; i < 40; ++i)
    {
        Bytes corrupt = packed;
        uint32_t seed = i * 104729 + 3;
        // Starting at 6 spares the properties and the first coder byte. Damage there has its own
        // cases above; here it has to reach the decoding loop.
        for (int k = 0; k < 3; ++k)
            corrupt[6 + NextRandom(seed) % (corrupt.size() - 6)] ^= uint8_t(1u << (NextRandom(seed) % 8));
        GuardedBuffer out(data.size());
        size_t inSize = corrupt.size();
        size_t outSize = data.size();
        const bool ok = m_Decompressor->DecompressMemory(corrupt.data(), inSize, out.data(), outSize);
        failures += ok ? 0 : 1;
        EXPECT_TRUE(out.GuardIntact());
        if (ok)
        {
            EXPECT_LE(outSize, data.size());
            EXPECT_LE(inSize, corrupt.size());
        }
        Bytes streamed;
        // The same damaged bytes again in small pieces. The result is ignored since both outcomes
        // are allowed; Stream itself checks the guards and sizes of every step.
        Stream(corrupt, data.size(), 777, 4096, streamed);
        EXPECT_LE(streamed.size(), data.size());
    }
    // More than half of the 40 must fail, which shows that the flips really hit data the decoder
    // depends on.
    EXPECT_GT(failures, 20);
}

// A window larger than the whole output is never needed for one-shot
// decoding, so a dictionary size near 4 GiB must not be allocated.
TEST_F(LZMADecompression, HugeDictionaryInPropertiesStillDecodesOneShot)
{
    const Bytes data = MakeText(10000);
    Bytes packed = EncodeLZMA(data, 0, false);
    // Bytes 1 to 4 hold the dictionary size in little-endian order, so this asks for 4,294,967,295
    // bytes. DecompressMemory lowers it to the destination's 10,000, which is enough because no
    // match can reach back before the output.
    packed[1] = packed[2] = packed[3] = packed[4] = 0xFF;
    Bytes out(data.size());
    size_t inSize = packed.size();
    size_t outSize = out.size();
    ASSERT_TRUE(m_Decompressor->DecompressMemory(packed.data(), inSize, out.data(), outSize));
    EXPECT_EQ(data, out);
}

TEST_F(LZMADecompression, StreamWindowIsCappedAtTheKnownOutputSize)
{
    // A stream whose header asks for a 4 GiB window: knowing the output is
    // 10,000 bytes, the decoder needs and takes no more than that.
    const Bytes data = MakeText(10000);
    Bytes packed = EncodeLZMA(data, 0, false);
    packed[1] = packed[2] = packed[3] = packed[4] = 0xFF;
    void* state = nullptr;
    // The output size given here becomes the cap. Without it the window from the properties would
    // be used as it stands.
    ASSERT_TRUE(m_Decompressor->CreateStreamState(state, data.size()));
    // Taken after the state is made but before the first step, since the decoder and its window
    // are only allocated when the properties arrive.
    const size_t before = GetMemoryManager().GetTotalAllocatedMemory();
    Bytes out(data.size());
    size_t inSize = packed.size();
    size_t outSize = out.size();
    ASSERT_TRUE(m_Decompressor->DecompressStream(state, packed.data(), inSize, out.data(), outSize, true));
    // Read while the state is alive; after DestroyStreamState the window would be gone and the
    // test would measure nothing.
    const size_t during = GetMemoryManager().GetTotalAllocatedMemory();
    m_Decompressor->DestroyStreamState(state);
    EXPECT_EQ(outSize, data.size());
    EXPECT_EQ(data, out);
    // The min keeps the unsigned difference at 0 if the total went down. The limit of 64 MiB is
    // far above what a 10,000-byte window needs and far below 4 GiB.
    EXPECT_LT(during - std::min(during, before), size_t(64) << 20);
}

TEST_F(LZMADecompression, StreamingInAnyPiecesEqualsOneShot)
{
    // One-byte input pieces and output steps of a few bytes take one guarded
    // buffer per step, so they run over a shorter text (still many matches
    // long); the large pieces over one larger than the decoder's buffers.
    struct Split
    {
        size_t inPiece; // 0: the whole stream
        size_t outStep; // 0: the whole output
        bool shortText;
    };
    // The splits include a first piece of just the properties (5), one that adds a single coder
    // byte (6), output in single bytes, and a step of 100,003 that lines up with no power of two.
    const Split splits[] = {{1, 131072, true},       {5, 7, true},       {6, 1, true},  {4093, 131072, false},
                            {131072, 131072, false}, {0, 131072, false}, {0, 0, false}, {65536, 100003, false}};
    // Index 0 is the long text and index 1 the short one, matching the loop variable and the
    // shortText flag below.
    const Bytes texts[] = {MakeText(700000), MakeText(60000)};
    for (bool endMark : {false, true})
    {
        for (int shortText = 0; shortText < 2; ++shortText)
        {
            const Bytes& data = texts[shortText];
            const Bytes packed = EncodeLZMA(data, 6, endMark);
            Bytes oneShot(data.size());
            size_t inSize = packed.size();
            size_t outSize = oneShot.size();
            ASSERT_TRUE(m_Decompressor->DecompressMemory(packed.data(), inSize, oneShot.data(), outSize));
            // The one-shot result is checked first, so a later mismatch points to the streaming
            // path.
            ASSERT_EQ(data, oneShot);
            for (const Split& s : splits)
            {
                // Each split runs only over the text it was written for.
                if (s.shortText != (shortText == 1))
                    continue;
                const size_t inPiece = s.inPiece != 0 ? s.inPiece : packed.size();
                const size_t outStep = s.outStep != 0 ? s.outStep : data.size();
                SCOPED_TRACE(std::to_string(inPiece) + " / " + std::to_string(outStep) + " of " +
                             std::to_string(data.size()) + (endMark ? " mark" : ""));
                Bytes streamed;
                ASSERT_TRUE(Stream(packed, data.size(), inPiece, outStep, streamed));
                EXPECT_TRUE(streamed == oneShot);
            }
        }
    }
}

TEST_F(LZMADecompression, PropertiesSplitAcrossTheFirstStepFail)
{
    const Bytes packed = EncodeLZMA(MakeText(1000), 1, false);
    void* state = nullptr;
    ASSERT_TRUE(m_Decompressor->CreateStreamState(state));
    uint8_t out[64];
    // Three of the five property bytes. The decoder does not collect them across steps, so a
    // caller must have all five before the first one.
    size_t inSize = 3;
    size_t outSize = sizeof(out);
    EXPECT_FALSE(m_Decompressor->DecompressStream(state, packed.data(), inSize, out, outSize, false));
    m_Decompressor->DestroyStreamState(state);
}

TEST_F(LZMADecompression, FirstStepReportsThePropertiesConsumed)
{
    const Bytes packed = EncodeLZMA(MakeText(1000), 1, false);
    void* state = nullptr;
    ASSERT_TRUE(m_Decompressor->CreateStreamState(state));
    uint8_t out[16];
    size_t inSize = 5;
    // With the properties alone the step succeeds with no output: missing input is no error for a
    // stream.
    size_t outSize = sizeof(out);
    ASSERT_TRUE(m_Decompressor->DecompressStream(state, packed.data(), inSize, out, outSize, false));
    EXPECT_EQ(5u, inSize);
    EXPECT_EQ(0u, outSize);
    // The rest continues where the properties ended.
    inSize = packed.size() - 5;
    // Both sizes were overwritten by the first step, outSize with 0, so they must be set again
    // before the next call.
    outSize = sizeof(out);
    ASSERT_TRUE(m_Decompressor->DecompressStream(state, packed.data() + 5, inSize, out, outSize, false));
    // 16 bytes of output show that the decoder kept its place between the two calls.
    EXPECT_EQ(sizeof(out), outSize);
    m_Decompressor->DestroyStreamState(state);
}

// Restarting a state, as a backwards read does, decodes from the start again.
TEST_F(LZMADecompression, RestartedStateDecodesFromTheStart)
{
    const Bytes data = MakeText(400000);
    const Bytes packed = EncodeLZMA(data, 3, false);
    void* state = nullptr;
    Bytes first;
    // Stops in the middle of the data and keeps the state, so the second pass begins with a
    // decoder that is partly used.
    ASSERT_TRUE(Stream(packed, data.size() / 2, 10000, 131072, first, &state));
    ASSERT_NE(nullptr, state);
    void* const same = state;
    Bytes again;
    ASSERT_TRUE(Stream(packed, data.size(), 10000, 131072, again, &state));
    // A restart reuses the caller's state object and only replaces the decoder inside it, so
    // pointers to the state stay valid.
    EXPECT_EQ(same, state);
    // Any position or window left from the first pass would show up as a difference here.
    EXPECT_EQ(data, again);
    m_Decompressor->DestroyStreamState(state);
}

TEST_F(LZMADecompression, FinalStepChecksWhatFollowsTheOutput)
{
    const Bytes data = MakeText(50000);
    struct Case
    {
        const char* name;
        bool endMark;
        size_t room;
        bool expected;
    };
    // When the output is full on a final step with input left, the decoder tries one more byte.
    // With room for 49,900 of 50,000 bytes that try produces data, so the step fails; at the exact
    // size it meets an end mark or nothing.
    const Case cases[] = {
        {"exact size, end mark", true, data.size(), true},
        {"exact size, no end mark", false, data.size(), true},
        {"more data follows", false, data.size() - 100, false},
        {"more data before the end mark", true, data.size() - 100, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Bytes packed = EncodeLZMA(data, 3, c.endMark);
        void* state = nullptr;
        ASSERT_TRUE(m_Decompressor->CreateStreamState(state));
        GuardedBuffer out(c.room);
        size_t inSize = packed.size();
        size_t outSize = c.room;
        // All input and all room in one step marked as final, so success depends only on what
        // follows the output.
        EXPECT_EQ(c.expected,
                  m_Decompressor->DecompressStream(state, packed.data(), inSize, out.data(), outSize, true));
        EXPECT_TRUE(out.GuardIntact());
        if (c.expected)
        {
            // A final step also reads the end mark or the coder's last bytes, so nothing is left
            // unread. After a failure the sizes are not updated, hence the condition.
            EXPECT_EQ(packed.size(), inSize);
            EXPECT_EQ(data, out.Prefix(c.room));
        }
        m_Decompressor->DestroyStreamState(state);
    }
}

// The final step must not mistake the coder's last bytes for more data:
// every length, with and without an end mark, ends cleanly.
TEST_F(LZMADecompression, FinalStepAcceptsEveryExactLength)
{
    // 100 lengths in a row, so that the coder ends in many different states; with both end mark
    // settings this makes 200 streams.
    for (size_t size = 1000; size < 1100; ++size)
        for (bool endMark : {false, true})
        {
            SCOPED_TRACE(std::to_string(size) + (endMark ? " mark" : ""));
            // Odd lengths use text and even ones noise, so the stream ends after matches as well
            // as after plain literals.
            const Bytes data = MakeData(size % 2 ? "text" : "noise", size);
            // Preset 6 is slow to set up (large dictionary): a few sizes are enough.
            const Bytes packed = EncodeLZMA(data, size % 25 ? 0 : 6, endMark);
            void* state = nullptr;
            ASSERT_TRUE(m_Decompressor->CreateStreamState(state));
            Bytes out(size);
            size_t inSize = packed.size();
            size_t outSize = size;
            EXPECT_TRUE(m_Decompressor->DecompressStream(state, packed.data(), inSize, out.data(), outSize, true));
            EXPECT_EQ(packed.size(), inSize);
            EXPECT_EQ(data, out);
            m_Decompressor->DestroyStreamState(state);
        }
}

TEST_F(LZMADecompression, StepsAfterTheEndMarkProduceNothing)
{
    const Bytes data = MakeText(5000);
    const Bytes packed = EncodeLZMA(data, 1, true);
    void* state = nullptr;
    ASSERT_TRUE(m_Decompressor->CreateStreamState(state));
    // The spare 100 bytes keep the output from filling up, so this first step runs into the end
    // mark and the state records it.
    Bytes out(data.size() + 100);
    size_t inSize = packed.size();
    size_t outSize = out.size();
    ASSERT_TRUE(m_Decompressor->DecompressStream(state, packed.data(), inSize, out.data(), outSize, false));
    EXPECT_EQ(data.size(), outSize);
    EXPECT_EQ(packed.size(), inSize);
    // inSize must go back to 0, because a null source with bytes claimed is refused.
    inSize = 0;
    outSize = out.size();
    // Success with both sizes 0: the finished state skips decoding instead of calling liblzma
    // again after its end.
    EXPECT_TRUE(m_Decompressor->DecompressStream(state, nullptr, inSize, out.data(), outSize, true));
    EXPECT_EQ(0u, inSize);
    EXPECT_EQ(0u, outSize);
    m_Decompressor->DestroyStreamState(state);
}

TEST_F(LZMADecompression, TruncatedStreamStopsShortWithoutError)
{
    const Bytes data = MakeText(300000);
    const Bytes packed = EncodeLZMA(data, 6, false);
    // Keeps the first third, properties included, so the decoder starts normally and then runs
    // dry.
    const Bytes truncated(packed.begin(), packed.begin() + ptrdiff_t(packed.size() / 3));
    Bytes streamed;
    // True although data is missing. A stream step cannot tell a late piece from a lost one, so
    // the caller has to notice the short output; DecompressMemory reports the same input as
    // failed.
    EXPECT_TRUE(Stream(truncated, data.size(), 4096, 131072, streamed));
    EXPECT_LT(streamed.size(), data.size());
    // What was decoded before the input ended must still be a correct prefix.
    EXPECT_TRUE(std::equal(streamed.begin(), streamed.end(), data.begin()));
}

TEST_F(LZMADecompression, StreamStateLifetimes)
{
    // Destroying a state that never decoded, or none at all, is safe.
    void* state = nullptr;
    // Making a state does not start a decoder, so destroying it right away has only the state
    // object to free.
    ASSERT_TRUE(m_Decompressor->CreateStreamState(state));
    m_Decompressor->DestroyStreamState(state);
    m_Decompressor->DestroyStreamState(nullptr);
    // A null state or a null source with bytes claimed is refused.
    uint8_t out[4];
    size_t inSize = 10, outSize = 4;
    // out merely fills the source parameter; the null state is refused before any byte is read.
    EXPECT_FALSE(m_Decompressor->DecompressStream(nullptr, out, inSize, out, outSize, false));
    // Needed after the destroy above: CreateStreamState treats a pointer that is not null as a
    // live state to restart and would use freed memory.
    state = nullptr;
    ASSERT_TRUE(m_Decompressor->CreateStreamState(state));
    // inSize is still 10 because the refused call did not change it, so this claims 10 bytes at a
    // null source.
    EXPECT_FALSE(m_Decompressor->DecompressStream(state, nullptr, inSize, out, outSize, false));
    m_Decompressor->DestroyStreamState(state);
}
} // namespace

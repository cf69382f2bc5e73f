// The JSON transfers beside RapidJSON used directly; "ratio" is engine time /
// peer time. Aim: writing 10,000 mixed members (integers, floats, doubles,
// booleans, strings, 64-bit integers and Vector3f objects) through
// JsonDocumentWrite, which builds a document and renders it compact, costs
// at most 2 x RapidJSON doing the same with its own Document (names and
// strings copied) and Writer; parsing that text in place through
// JsonDocumentRead::ParseJson costs at most 2 x Document::ParseInsitu of the
// same text. Beside them, without an aim, the Writer streaming the members
// with no document at all.
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Json/JsonDocumentRead.h"
#include "Runtime/Json/JsonDocumentWrite.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
constexpr double kAim = 2.0;
constexpr int kMembers = 10000;
// A member's index modulo 7 picks its kind, and the three writers must agree on that order. With
// 10,000 members, kinds 0 to 3 get 1,429 each and kinds 4 to 6 get 1,428.
constexpr int kKinds = 7;

// The members' names and values, made once.
struct MixedMembers
{
    // Each list has an entry for every member, though only one kind is used per index; the writers
    // can so use the member's index directly.
    std::vector<std::string> names;
    std::vector<int32_t> ints;
    std::vector<float> floats;
    std::vector<double> doubles;
    std::vector<uint8_t> bools;
    std::vector<QueltStr> strings;
    std::vector<int64_t> longs;
    std::vector<Vector3f> vectors;

    MixedMembers()
    {
        // A fixed seed makes the values repeatable from run to run. The generator relies on
        // unsigned arithmetic wrapping at 32 bits.
        uint32_t seed = 2026;
        const auto next = [&seed]
        {
            seed = seed * 1664525u + 1013904223u;
            return seed;
        };
        for (int i = 0; i < kMembers; ++i)
        {
            names.push_back("m_Member" + std::to_string(i));
            ints.push_back(int32_t(next()));
            // Dividing by 7 gives fractions that do not end, such as 1/7, so number formatting has
            // many digits to produce.
            floats.push_back(float(next() % 100000) / 7.0f);
            doubles.push_back(double(next()) / 3.0e5);
            bools.push_back(uint8_t(next() & 1));
            // The quotes inside the text make both writers escape characters and not just copy
            // them.
            strings.push_back(("text " + std::to_string(next()) + " with \"quotes\"").c_str());
            longs.push_back(int64_t(next()) * int64_t(next()));
            vectors.push_back(Vector3f(float(next() % 1000) * 0.25f, -1.5f, float(next() % 77)));
        }
    }
};

// Not const: the transfers take their values by reference.
MixedMembers& GetMixedMembers()
{
    // Made at the first call. The benchmarks ask for it before their timed part, so building the
    // data is not measured.
    static MixedMembers members;
    return members;
}

void WriteThroughEngine(MixedMembers& m, QueltStr& text)
{
    JsonDocumentWrite writer(kJsonTransferInstructionFlags);
    for (int i = 0; i < kMembers; ++i)
    {
        const char* name = m.names[size_t(i)].c_str();
        switch (i % kKinds)
        {
        case 0:
            writer.Transfer(m.ints[size_t(i)], name);
            break;
        case 1:
            writer.Transfer(m.floats[size_t(i)], name);
            break;
        case 2:
            writer.Transfer(m.doubles[size_t(i)], name);
            break;
        case 3:
        {
            // The transfer takes its value by reference, and a stored byte cannot bind to a bool
            // reference, so a local bool is made.
            bool value = m.bools[size_t(i)] != 0;
            writer.Transfer(value, name);
            break;
        }
        case 4:
            writer.Transfer(m.strings[size_t(i)], name);
            break;
        case 5:
            writer.Transfer(m.longs[size_t(i)], name);
            break;
        default:
            writer.Transfer(m.vectors[size_t(i)], name);
            break;
        }
    }
    // Rendered compact, since the peer's Writer adds no white space and the two texts are compared
    // afterwards.
    writer.OutputToString(text, false);
}

void BuildRapidJsonDocument(const MixedMembers& m, rapidjson::Document& document)
{
    rapidjson::Document::AllocatorType& allocator = document.GetAllocator();
    document.SetObject();
    for (int i = 0; i < kMembers; ++i)
    {
        const std::string& name = m.names[size_t(i)];
        // The key is copied into the document's allocator, as are the string values below; this
        // copying is part of the work being compared.
        rapidjson::Value key(name.c_str(), rapidjson::SizeType(name.size()), allocator);
        rapidjson::Value value;
        switch (i % kKinds)
        {
        case 0:
            value.SetInt(m.ints[size_t(i)]);
            break;
        case 1:
            // Widened to double, which keeps the exact value but shows more digits: 0.1f is
            // written as 0.10000000149011612. The streaming version does the same, or the texts
            // would differ.
            value.SetDouble(double(m.floats[size_t(i)]));
            break;
        case 2:
            value.SetDouble(m.doubles[size_t(i)]);
            break;
        case 3:
            value.SetBool(m.bools[size_t(i)] != 0);
            break;
        case 4:
            value.SetString(m.strings[size_t(i)].c_str(), rapidjson::SizeType(m.strings[size_t(i)].size()), allocator);
            break;
        case 5:
            value.SetInt64(m.longs[size_t(i)]);
            break;
        default:
        {
            const Vector3f& v = m.vectors[size_t(i)];
            value.SetObject();
            // The names of the vector's parts are literals, which RapidJSON refers to without
            // copying.
            value.AddMember("x", double(v.x), allocator);
            value.AddMember("y", double(v.y), allocator);
            value.AddMember("z", double(v.z), allocator);
            break;
        }
        }
        // AddMember moves the key and the value into the document and leaves both null, so they
        // are made anew for each member.
        document.AddMember(key, value, allocator);
    }
}

void WriteThroughRapidJsonDocument(const MixedMembers& m, rapidjson::StringBuffer& buffer)
{
    // The document is local, so building and freeing it both count in the peer's time, as the
    // writer's do on the engine's side.
    rapidjson::Document document;
    BuildRapidJsonDocument(m, document);
    buffer.Clear();
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
}

void StreamThroughRapidJson(const MixedMembers& m, rapidjson::StringBuffer& buffer)
{
    // Clearing empties the buffer but keeps its memory, so later rounds need not grow it again.
    buffer.Clear();
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    // The Writer keeps no tree, so the calls have to come in the order of the text: a key before
    // its value, and an end for each started object.
    writer.StartObject();
    for (int i = 0; i < kMembers; ++i)
    {
        const std::string& name = m.names[size_t(i)];
        writer.Key(name.c_str(), rapidjson::SizeType(name.size()));
        switch (i % kKinds)
        {
        case 0:
            writer.Int(m.ints[size_t(i)]);
            break;
        case 1:
            writer.Double(double(m.floats[size_t(i)]));
            break;
        case 2:
            writer.Double(m.doubles[size_t(i)]);
            break;
        case 3:
            writer.Bool(m.bools[size_t(i)] != 0);
            break;
        case 4:
            writer.String(m.strings[size_t(i)].c_str(), rapidjson::SizeType(m.strings[size_t(i)].size()));
            break;
        case 5:
            writer.Int64(m.longs[size_t(i)]);
            break;
        default:
        {
            const Vector3f& v = m.vectors[size_t(i)];
            writer.StartObject();
            writer.Key("x", 1);
            writer.Double(double(v.x));
            writer.Key("y", 1);
            writer.Double(double(v.y));
            writer.Key("z", 1);
            writer.Double(double(v.z));
            writer.EndObject();
            break;
        }
        }
    }
    writer.EndObject();
}

// Times the engine's writing beside one peer, given as a template argument so that the call is
// direct. The buffers live outside the timed functions, so the last texts are still there for the
// comparison, which is not timed.
template <void (*Peer)(const MixedMembers&, rapidjson::StringBuffer&)>
void TimeWritingBeside(benchmark::State& state, const char* peerName, double aim)
{
    MixedMembers& members = GetMixedMembers();
    QueltStr text;
    rapidjson::StringBuffer buffer;
    const bench::BesideSeconds seconds = bench::TimeBeside(
        state,
        [&]
        {
            WriteThroughEngine(members, text);
            benchmark::DoNotOptimize(text.data());
        },
        [&]
        {
            Peer(members, buffer);
            benchmark::DoNotOptimize(buffer.GetString());
        });
    // Both ways write the same text.
    if (std::string(text.c_str(), text.size()) != buffer.GetString())
        state.SkipWithError("the engine's text differs from RapidJSON's");
    bench::ReportRatio(state, seconds, peerName, aim);
    // One item is one member, so the reported rate is in members per second.
    state.SetItemsProcessed(int64_t(state.iterations()) * kMembers);
}

void BM_JsonWriteMixedMembers(benchmark::State& state)
{
    TimeWritingBeside<WriteThroughRapidJsonDocument>(state, "rapidjson::Document + Writer", kAim);
}
BENCHMARK(BM_JsonWriteMixedMembers)->Unit(benchmark::kMicrosecond);

void BM_JsonWriteMixedMembersBesideStreaming(benchmark::State& state)
{
    // The peer builds no document, so the ratio shows what the engine's document costs and has no
    // limit to meet.
    TimeWritingBeside<StreamThroughRapidJson>(state, "rapidjson::Writer, no document", bench::kNoAim);
}
BENCHMARK(BM_JsonWriteMixedMembersBesideStreaming)->Unit(benchmark::kMicrosecond);

void BM_JsonParseMixedMembers(benchmark::State& state)
{
    QueltStr text;
    // Both parsers get the text the engine wrote, which is made once before the timing.
    WriteThroughEngine(GetMixedMembers(), text);
    // Each parse is in place, so each gets a fresh copy; the copies cost the
    // same on both sides.
    std::vector<char> engineCopy(text.size() + 1);
    // One byte more than the text, for the closing zero that in-place parsing needs to find the
    // end. The copies below include it.
    std::vector<char> peerCopy(text.size() + 1);
    bool parsed = true;
    const bench::BesideSeconds seconds = bench::TimeBeside(
        state,
        [&]
        {
            std::copy(text.c_str(), text.c_str() + text.size() + 1, engineCopy.begin());
            QueltStr error;
            JsonDocumentRead* reader = JsonDocumentRead::ParseJson(engineCopy.data(), true, error);
            parsed = parsed && reader != nullptr;
            // Destroyed before the next round writes over the buffer, because a document parsed in
            // place can still point into it.
            JsonDocumentRead::Destroy(reader);
        },
        [&]
        {
            std::copy(text.c_str(), text.c_str() + text.size() + 1, peerCopy.begin());
            rapidjson::Document document;
            document.ParseInsitu(peerCopy.data());
            // Once false, the flag stays false, so a failure in a single round is still seen after
            // the timing.
            parsed = parsed && !document.HasParseError();
            benchmark::DoNotOptimize(document.MemberCount());
        });
    if (!parsed)
        state.SkipWithError("the text did not parse");
    bench::ReportRatio(state, seconds, "rapidjson::Document::ParseInsitu", kAim);
    state.SetItemsProcessed(int64_t(state.iterations()) * kMembers);
    // Bytes are counted without the closing zero, which gives the parsing speed for the text
    // itself.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_JsonParseMixedMembers)->Unit(benchmark::kMicrosecond);
} // namespace

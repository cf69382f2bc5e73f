// Cache hits of the text mesh cache against a hash map keyed by the same
// text and settings, over what a screen of labels asks for each frame.
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
// One label as a screen would ask for it. The settings that are the same for all forty labels (tab
// size, line spacing, density, font size and style) are not kept here but repeated as literals at
// the lookups.
struct Request
{
    std::vector<uint16_t> text;
    int anchor;
    int alignment;
    float wrap;
    uint32_t color;
};

// The peer's key, filled by aggregate initialisation in declaration order. A field added or moved
// here must change in both places that build a key and in operator==; otherwise values land in the
// wrong field or two different requests count as equal.
struct RequestKey
{
    std::u16string text;
    int fontID, anchor, alignment, fontSize, fontStyle;
    float wrap, tabSize, lineSpacing, density;
    bool richText, pixelCorrect;
    uint32_t color;
    bool operator==(const RequestKey& o) const
    {
        return text == o.text && fontID == o.fontID && anchor == o.anchor && alignment == o.alignment &&
               fontSize == o.fontSize && fontStyle == o.fontStyle && wrap == o.wrap && tabSize == o.tabSize &&
               lineSpacing == o.lineSpacing && density == o.density && richText == o.richText &&
               pixelCorrect == o.pixelCorrect && color == o.color;
    }
};
// Leaves out wrap and the settings that do not vary. What it hashes is a subset of what operator==
// compares, so equal keys still hash alike; keys that differ just in wrap collide and are told
// apart by operator==.
struct RequestKeyHash
{
    size_t operator()(const RequestKey& k) const
    {
        size_t h = std::hash<std::u16string>()(k.text);
        for (uint32_t v : {uint32_t(k.fontID), uint32_t(k.anchor), uint32_t(k.alignment), k.color})
            h = h * 31 + v;
        return h;
    }
};

const int kHits = 10000;

void BM_TextMeshCacheHits(benchmark::State& state)
{
    EnsureObjectModelForTests();
    Font* font = static_cast<Font*>(Object::Produce(ClassID(Font), 0, kMemBaseObject, kCreateObjectDefault));
    font->Reset();
    font->m_FontSize = 10;
    font->m_LineSpacing = 12.0f;
    font->m_Tracking = 1.0f;
    for (uint32_t c = 32; c < 127; ++c)
    {
        CharacterInfo r;
        r.index = c;
        r.advance = 5.0f;
        r.vert = Rectf(0, 0, 5, -10);
        font->m_CharacterRects.push_back(r);
    }
    font->BuildCharacterLookup();

    // Forty labels of a screen, some sharing a text in another colour.
    std::vector<Request> requests;
    for (int i = 0; i < 40; ++i)
    {
        // i % 30 gives labels 30 to 39 the texts of 0 to 9. Label 30 repeats text 0 but has anchor
        // 3 instead of 0, no wrap instead of 200 and colour 0xFF010101 instead of 0xFF000000, so
        // all forty keys are distinct.
        const std::string label = "Label number " + std::to_string(i % 30) + ": score";
        requests.push_back({std::vector<uint16_t>(label.begin(), label.end()), i % 9, i % 3, i % 4 == 0 ? 200.0f : 0.0f,
                            0xFF000000u | uint32_t(i / 30) * 0x10101u});
    }
    ClearTextMeshGeneratorCache();
    std::unordered_map<RequestKey, TextMeshGenerator*, RequestKeyHash> peer;
    for (const Request& r : requests)
    {
        // Fills the cache before timing. The timed call must pass the same settings, or it would
        // lay out new entries instead of hitting these.
        TextMeshGenerator* entry =
            TextMeshGenerator::Get(r.text.data(), int(r.text.size()), font, r.anchor, r.alignment, r.wrap, 4.0f, 1.0f,
                                   false, true, ColorRGBA32(r.color), 1.0f, 0, 0);
        peer.emplace(RequestKey{std::u16string(r.text.begin(), r.text.end()), font->GetInstanceID(), r.anchor,
                                r.alignment, 0, 0, r.wrap, 4.0f, 1.0f, 1.0f, false, true, r.color},
                     entry);
    }
    // A fixed seed and one shared order give both sides the same 10000 lookups, about 250 per
    // label.
    std::mt19937 random(11);
    std::vector<int> order(kHits);
    for (int& i : order)
        i = int(random() % requests.size());

    // Both sides add to this counter, which goes to DoNotOptimize so that the lookups cannot be
    // dropped as unused.
    size_t found = 0;
    const bench::BesideSeconds seconds = bench::TimeBeside(
        state,
        [&]
        {
            for (int i : order)
            {
                const Request& r = requests[size_t(i)];
                found += TextMeshGenerator::Get(r.text.data(), int(r.text.size()), font, r.anchor, r.alignment, r.wrap,
                                                4.0f, 1.0f, false, true, ColorRGBA32(r.color), 1.0f, 0, 0) != nullptr;
            }
        },
        [&]
        {
            for (int i : order)
            {
                const Request& r = requests[size_t(i)];
                // The key is built from the request, as a caller of a map would.
                const RequestKey key{std::u16string(r.text.begin(), r.text.end()),
                                     font->GetInstanceID(),
                                     r.anchor,
                                     r.alignment,
                                     0,
                                     0,
                                     r.wrap,
                                     4.0f,
                                     1.0f,
                                     1.0f,
                                     false,
                                     true,
                                     r.color};
                found += peer.find(key) != peer.end();
            }
        });
    benchmark::DoNotOptimize(found);
    bench::ReportRatio(state, seconds, "std::unordered_map", 1.5);
    // The cache owns the entries, so the pointers in peer dangle from here on; they are not
    // followed again. The entries refer to the font and go before it.
    ClearTextMeshGeneratorCache();
    DestroySingleObject(font);
}
BENCHMARK(BM_TextMeshCacheHits)->Unit(benchmark::kMillisecond);
} // namespace

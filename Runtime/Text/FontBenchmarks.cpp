// Cached glyph lookups: the font's ASCII table and sorted list against a
// hash map from the same (character, size, style) keys to the same records.
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Text/Font.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <random>
#include <unordered_map>
#include <vector>

namespace
{
struct Key
{
    uint32_t character;
    int size;
    int style;
    bool operator==(const Key& o) const { return character == o.character && size == o.size && style == o.style; }
};
struct KeyHash
{
    size_t operator()(const Key& k) const
    {
        return std::hash<uint64_t>()((uint64_t(k.character) << 32) ^ (uint64_t(uint32_t(k.size)) << 8) ^
                                     uint64_t(uint32_t(k.style)));
    }
};

const int kLookups = 100000;

void BM_CachedGlyphLookups(benchmark::State& state)
{
    EnsureObjectModelForTests();
    Font* font = static_cast<Font*>(Object::Produce(ClassID(Font), 0, kMemBaseObject, kCreateObjectDefault));
    font->Reset();
    font->m_ConvertCase = kDynamicFontConvertCase;
    font->m_FontSize = 16;
    // What a page of mixed text caches: printable ASCII at the default size,
    // the same in bold and at a heading size, and 200 letters beyond Latin.
    std::vector<Key> keys;
    for (uint32_t c = 32; c < 127; ++c)
        for (const auto& [size, style] : {std::pair<int, int>{0, 0}, {0, 1}, {24, 0}})
            keys.push_back({c, size, style});
    for (uint32_t c = 0x400; c < 0x400 + 200; ++c)
        keys.push_back({c, 0, 0});
    std::unordered_map<Key, CharacterInfo, KeyHash> peer;
    for (const Key& k : keys)
    {
        CharacterInfo r;
        r.index = k.character;
        r.size = k.size;
        r.style = k.style;
        r.advance = 1.0f;
        font->m_CharacterRects.push_back(r);
        peer.emplace(k, r);
    }
    font->BuildCharacterLookup();
    std::mt19937 random(7);
    std::vector<Key> order(kLookups);
    for (Key& k : order)
        k = keys[random() % keys.size()];

    int found = 0;
    const bench::BesideSeconds seconds = bench::TimeBeside(
        state,
        [&]
        {
            for (const Key& k : order)
                found += font->HasCharacterInTexture(k.character, k.size, k.style);
        },
        [&]
        {
            for (const Key& k : order)
            {
                auto it = peer.find(k);
                if (it != peer.end())
                {
                    it->second.lastUsedFrame = 0;
                    ++found;
                }
            }
        });
    benchmark::DoNotOptimize(found);
    bench::ReportRatio(state, seconds, "std::unordered_map", 1.0);
    DestroySingleObject(font);
}
BENCHMARK(BM_CachedGlyphLookups)->Unit(benchmark::kMillisecond);
} // namespace

/*
 * Turns a hand-written description of a mixer into the byte stream the streamed reader expects,
 * then reads that stream into a constant made with the caller's allocator. Bytes() writes the
 * fields in one fixed sequence, so a field added or moved in the stored format has to be added or
 * moved here at the same place. The description isn't checked on the way: indices, sizes and
 * counts that don't fit together go into the stream as given.
 */
#pragma once
// Tests: a mixer constant described in plain terms, laid out as stored
// bytes by hand from the format (little-endian words, one byte per bool,
// alignment to 4), and read back through the streamed reader.

#include "Runtime/Audio/mixer/AudioMixerConstant.h"
#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryRead.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace audiomixer
{
struct TestGroup
{
    std::string name;
    // Index into TestMixer::groups, -1 for the master, which has to come first.
    int32_t parent = -1;
    uint32_t volume = 0, pitch = 0;
    bool mute = false, solo = false, bypass = false;
};

struct TestEffect
{
    // With this constructor the type is no aggregate: only type and group can be given in braces,
    // the other fields are set afterwards.
    TestEffect(int32_t t = 0, uint32_t g = 0) : type(t), group(g) {}
    int32_t type = 0;
    uint32_t group = 0;
    // sendTarget and prev are indices of effects, wet is a value slot.
    uint32_t sendTarget = kNoIndex, wet = kNoIndex, prev = kNoIndex;
    bool bypass = false;
    std::vector<uint32_t> parameters;
};

struct TestSnapshot
{
    std::string name;
    std::vector<float> values;
    // Parallel lists: types[j] is the interpolation type of slot indices[j]. Slots not listed move
    // linearly.
    std::vector<uint32_t> types, indices;
};

struct TestMixer
{
    std::vector<TestGroup> groups;
    std::vector<TestEffect> effects;
    uint32_t sideChains = 0;
    std::vector<TestSnapshot> snapshots;
    std::vector<std::string> plugins;
    std::vector<std::pair<std::string, uint32_t>> exposed;
    // Overrides for damaged forms: -1 means the true count.
    int64_t groupGUIDCount = -1, exposedIndexCount = -1;

    // The first word carries the index, so a test can name group i without keeping a table.
    // Effects count from 0x2000 and snapshots from 0x3000.
    static QueltGUID GroupGUID(size_t i) { return QueltGUID(0x1000u + uint32_t(i), 2, 3, 4); }

    // Big-endian words for the byte-swapping reader (bools and names are
    // single bytes either way).
    std::vector<uint8_t> Bytes(bool bigEndian = false) const
    {
        std::vector<uint8_t> b;
        auto word = [&](uint32_t v)
        {
            // 0x01020304 becomes 04 03 02 01, or 01 02 03 04 with bigEndian.
            for (int i = 0; i < 4; ++i)
                b.push_back(uint8_t(v >> (8 * (bigEndian ? 3 - i : i))));
        };
        auto real = [&](float f)
        {
            uint32_t v;
            std::memcpy(&v, &f, 4);
            word(v);
        };
        auto align = [&]
        {
            // A group's three bools after its three words make 15 bytes, so one zero byte follows
            // and the next record starts at a multiple of 4.
            while (b.size() % 4)
                b.push_back(0);
        };
        auto names = [&](const std::vector<std::string>& list)
        {
            // One run of characters with a zero after each name. The count is in bytes, not names:
            // "Master" and "Music" give 7 + 6 = 13, then three bytes of padding.
            std::string all;
            for (const std::string& n : list)
                all += n + std::string(1, '\0');
            word(uint32_t(all.size()));
            b.insert(b.end(), all.begin(), all.end());
            align();
        };
        word(uint32_t(groups.size()));
        for (const TestGroup& g : groups)
        {
            word(uint32_t(g.parent));
            word(g.volume);
            word(g.pitch);
            b.push_back(g.mute);
            b.push_back(g.solo);
            b.push_back(g.bypass);
            align();
        }
        // An override changes the count and the number of GUIDs written together, so the stream
        // stays readable and only disagrees with the group count.
        const size_t guids = groupGUIDCount < 0 ? groups.size() : size_t(groupGUIDCount);
        word(uint32_t(guids));
        for (size_t i = 0; i < guids; ++i)
        {
            const QueltGUID g = GroupGUID(i);
            for (uint32_t w : g.data)
                word(w);
        }
        word(uint32_t(effects.size()));
        for (const TestEffect& e : effects)
        {
            word(uint32_t(e.type));
            word(e.group);
            word(e.sendTarget);
            word(e.wet);
            word(e.prev);
            b.push_back(e.bypass);
            align();
            word(uint32_t(e.parameters.size()));
            for (uint32_t p : e.parameters)
                word(p);
        }
        word(uint32_t(effects.size()));
        for (size_t i = 0; i < effects.size(); ++i)
            for (uint32_t w : {0x2000u + uint32_t(i), 0u, 0u, 0u})
                word(w);
        word(sideChains);
        word(uint32_t(snapshots.size()));
        for (const TestSnapshot& s : snapshots)
        {
            // The snapshot holds just the hash of its name; the text goes into the name list
            // further down.
            word(ComputeStringCRC32(s.name.c_str()));
            word(uint32_t(s.values.size()));
            for (float v : s.values)
                real(v);
            word(uint32_t(s.types.size()));
            for (uint32_t t : s.types)
                word(t);
            word(uint32_t(s.indices.size()));
            for (uint32_t k : s.indices)
                word(k);
        }
        word(uint32_t(snapshots.size()));
        for (size_t i = 0; i < snapshots.size(); ++i)
            for (uint32_t w : {0x3000u + uint32_t(i), 0u, 0u, 0u})
                word(w);
        std::vector<std::string> groupNames, snapshotNames;
        for (const TestGroup& g : groups)
            groupNames.push_back(g.name);
        for (const TestSnapshot& s : snapshots)
            snapshotNames.push_back(s.name);
        names(groupNames);
        names(snapshotNames);
        names(plugins);
        word(uint32_t(exposed.size()));
        for (const auto& e : exposed)
            word(ComputeStringCRC32(e.first.c_str()));
        const size_t indices = exposedIndexCount < 0 ? exposed.size() : size_t(exposedIndexCount);
        word(uint32_t(indices));
        // Indices beyond the exposed names are filled with slot 0.
        for (size_t i = 0; i < indices; ++i)
            word(i < exposed.size() ? exposed[i].second : 0);
        return b;
    }
};

// The constant read from the bytes, or null when the read ran out or was
// refused (what is read stays with the allocator).
template <bool kSwap = false>
inline AudioMixerConstant* ReadMixerConstant(const std::vector<uint8_t>& bytes, MixerAllocator& allocator)
{
    dynamic_array<uint8_t> data;
    for (uint8_t v : bytes)
        data.push_back(v);
    AudioMixerConstant* constant = NewAudioMixerConstant(allocator);
    MemoryCacheReader backEnd(data);
    StreamedBinaryRead<kSwap> reader;
    CachedReader& cache = reader.Init(0);
    cache.StartReading(backEnd, 0, data.size());
    reader.SetUserData(static_cast<AnimationAllocator*>(&allocator));
    reader.Transfer(*constant, "m_MixerConstant");
    // Asked before FinishReading, while the cache still stands at the end of this read.
    const bool outOfBounds = cache.IsOutOfBounds();
    cache.FinishReading();
    return outOfBounds ? nullptr : constant;
}

// Master (slot 0 volume) with children Music (slot 1) and Effects (slot 2),
// Music's child Drums (slot 3); pitch in slot 4; two snapshots.
inline TestMixer SmallTree()
{
    TestMixer m;
    m.groups = {{"Master", -1, 0, 4}, {"Music", 0, 1, 4}, {"Effects", 0, 2, 4}, {"Drums", 1, 3, 4}};
    // Halfway from the first to the second, the volumes are -10, -20, -5 and 0 dB. Drums and the
    // pitch are equal in both and stay as they are.
    m.snapshots = {{"Snapshot", {0, 0, 0, 0, 1}, {}, {}}, {"Quiet", {-20, -40, -10, 0, 1}, {}, {}}};
    m.exposed = {{"MusicVolume", 1}};
    return m;
}
} // namespace audiomixer

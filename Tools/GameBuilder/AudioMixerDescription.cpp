/*
 * Turns the JSON description of an audio mixer into a mixer object, its group and snapshot
 * objects, and the bytes of its constant. WriteDescriptionAudioMixer checks the description and
 * gathers it into arrays, serializes them, lets the mixer read the bytes back, and last creates
 * the group and snapshot objects. Those parts wait in gParts until AddDescriptionMixerParts is
 * called for the same mixer, which places them and enters them in the asset table. Indices into
 * the arrays, and identifiers made from them, tie the bytes to the objects.
 */
#include "Tools/GameBuilder/AudioMixerDescription.h"

#include "Runtime/Audio/mixer/AudioMixer.h"
#include "Runtime/Core/Utilities/CRC32.h"
#include "Tools/GameBuilder/DescriptionAssets.h"
#include "Tools/GameBuilder/DescriptionError.h"
#include "Tools/GameBuilder/DescriptionValues.h"
#include "Tools/GameBuilder/GameBuilder.h"

#include <cctype>
#include <cstring>
#include <map>
#include <vector>

namespace
{
// An append-only buffer for the constant. Words go in low byte first, so 0x01020304 becomes 04 03
// 02 01 whatever the byte order of the building machine.
struct Bytes
{
    std::vector<uint8_t> b;
    void Word(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(v >> (8 * i)));
    }
    void Real(float f)
    {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        Word(v);
    }
    void Align()
    {
        // Padding counts from the start of the buffer, and an aligned buffer gets none.
        while (b.size() % 4)
            b.push_back(0);
    }
    void Names(const std::vector<std::string>& names)
    {
        // The word in front counts the zero after each name but not the padding: {"A", "Bc"} gives
        // the length 5, five bytes and three of padding. An empty list is just a zero length.
        std::string all;
        for (const std::string& n : names)
            all += n + std::string(1, '\0');
        Word(uint32_t(all.size()));
        b.insert(b.end(), all.begin(), all.end());
        Align();
    }
    void GUID(const QueltGUID& g)
    {
        for (uint32_t w : g.data)
            Word(w);
    }
};

float Number(const rapidjson::Value& json, const char* key, float fallback, const std::string& path)
{
    // The fallback stands for a missing key only; a value of another type fails instead.
    const rapidjson::Value* value = DescriptionMember(json, key);
    if (value == nullptr)
        return fallback;
    if (!value->IsNumber())
        FailDescription(path + "." + key, "expects a number");
    return value->GetFloat();
}

const rapidjson::Value& Array(const rapidjson::Value& json, const char* key, const std::string& path)
{
    // Static because the result is a reference, which has to stay valid after the call; callers
    // then loop over an absent list zero times without a null test.
    static const rapidjson::Value empty(rapidjson::kArrayType);
    const rapidjson::Value* value = DescriptionMember(json, key);
    if (value == nullptr)
        return empty;
    if (!value->IsArray())
        FailDescription(path + "." + key, "expects an array");
    return *value;
}

QueltGUID IdentifierFor(const std::string& mixer, const std::string& kind, size_t index)
{
    // The result depends only on mixer name, kind and index, so a repeated call gives the same
    // identifier, and the bytes and the objects rely on that. Effects and snapshots share the last
    // word, 2, and differ by the checksum of texts such as "Mix/effect" and "Mix/snapshot".
    const std::string text = mixer + "/" + kind;
    return QueltGUID(ComputeStringCRC32(text.c_str()), uint32_t(index) + 1, 0x4d495852u, kind == "group" ? 1u : 2u);
}

// Groups and snapshots of each written mixer, held between the two public functions. The objects
// come from the builder's CreateObject, and erasing an entry deletes none of them.
std::map<AudioMixer*, std::vector<Object*>> gParts;
} // namespace

// The parsing builds one value array: group g has its volume in slot 2g and its pitch in 2g + 1,
// and the n-th send, from 0, has its level in 2 * groupCount + n. Groups are therefore read before
// effects, and both before snapshots and exposed parameters, which refer to those slots.
// FailDescription must not return, as the lines after each check use what was checked.
Object& WriteDescriptionAudioMixer(GameBuilder& builder, const rapidjson::Value& json, const std::string& path)
{
    CheckKeys(json, path,
              {"name", "class", "groups", "effects", "snapshots", "exposed", "enableSuspend", "suspendThreshold"},
              "audio mixer");
    const std::string mixerName = NameText(*DescriptionMember(json, "name"), path + ".name", "asset name");
    const rapidjson::Value& groups = Array(json, "groups", path);
    if (groups.Empty())
        FailDescription(path + ".groups", "a mixer needs at least its master group");
    std::vector<std::string> groupNames;
    std::vector<int32_t> parents;
    std::vector<float> volumes, pitches;
    std::map<std::string, int32_t> groupIndex;
    for (rapidjson::SizeType i = 0; i < groups.Size(); ++i)
    {
        const std::string at = DescriptionElementPath(path + ".groups", i);
        const rapidjson::Value& g = groups[i];
        CheckKeys(g, at, {"name", "parent", "volume", "pitch"}, "mixer group");
        const rapidjson::Value* name = DescriptionMember(g, "name");
        if (name == nullptr)
            FailDescription(at, "a group has no \"name\"");
        const std::string groupName = PartName(*name, at + ".name", "group name");
        int32_t parent = -1;
        if (const rapidjson::Value* p = DescriptionMember(g, "parent"))
        {
            const std::string parentName = NameText(*p, at + ".parent", "group name");
            // The group's own name is not in the index yet, so a parent is always an earlier
            // group. That rules out cycles and lets the objects be linked in one pass later.
            auto found = groupIndex.find(parentName);
            if (found == groupIndex.end())
                FailDescription(at + ".parent", "no earlier group " + DescriptionQuoted(parentName));
            parent = found->second;
        }
        if ((i == 0) != (parent < 0))
            FailDescription(at, i == 0 ? "the master group has no parent" : "every group after the first has a parent");
        if (!groupIndex.emplace(groupName, int32_t(i)).second)
            FailDescription(at + ".name", "duplicate group " + DescriptionQuoted(groupName));
        groupNames.push_back(groupName);
        parents.push_back(parent);
        volumes.push_back(Number(g, "volume", 0.0f, at));
        pitches.push_back(Number(g, "pitch", 1.0f, at));
    }
    const uint32_t groupCount = uint32_t(groupNames.size());
    // Effects: the mixer's own kinds, a level slot each after the groups'.
    struct Effect
    {
        int32_t type;
        // group and target index the group and effect lists, level is a slot in the value array;
        // kNoIndex marks a target or level the kind does not use.
        uint32_t group, target, level;
    };
    std::vector<Effect> effects;
    std::vector<float> levels;
    uint32_t sideChains = 0;
    const rapidjson::Value& effectList = Array(json, "effects", path);
    for (rapidjson::SizeType i = 0; i < effectList.Size(); ++i)
    {
        const std::string at = DescriptionElementPath(path + ".effects", i);
        const rapidjson::Value& e = effectList[i];
        CheckKeys(e, at, {"type", "group", "target", "level"}, "mixer effect");
        const rapidjson::Value* type = DescriptionMember(e, "type");
        const rapidjson::Value* group = DescriptionMember(e, "group");
        if (type == nullptr || group == nullptr)
            FailDescription(at, "an effect needs \"type\" and \"group\"");
        const std::string kind = NameText(*type, at + ".type", "effect type");
        const std::map<std::string, int32_t> kinds = {
            {"EmbeddedFader", -2}, {"Send", -3}, {"Receive", -4}, {"Duck Volume", -5}};
        auto k = kinds.find(kind);
        if (k == kinds.end())
            FailDescription(at + ".type", "unknown effect " + DescriptionQuoted(kind) +
                                              " (expected: EmbeddedFader, Send, Receive, Duck Volume)");
        auto g = groupIndex.find(NameText(*group, at + ".group", "group name"));
        if (g == groupIndex.end())
            FailDescription(at + ".group", "no such group");
        Effect effect{k->second, uint32_t(g->second), audiomixer::kNoIndex, audiomixer::kNoIndex};
        if (effect.type == -3)
        {
            // A missing target reads as -1 and fails as out of range. The limit is the size of the
            // whole list, so a send may feed an effect listed after it.
            const float target = Number(e, "target", -1.0f, at);
            if (target < 0 || target >= float(effectList.Size()))
                FailDescription(at + ".target", "a send names the index of the effect it feeds");
            effect.target = uint32_t(target);
            // The slot is taken before the push: with 3 groups the first send gets 2 * 3 + 0 = 6
            // and the next one 7.
            effect.level = 2 * groupCount + uint32_t(levels.size());
            levels.push_back(Number(e, "level", -80.0f, at));
        }
        if (effect.type == -4 || effect.type == -5)
            ++sideChains;
        effects.push_back(effect);
    }
    std::vector<float> values;
    for (uint32_t g = 0; g < groupCount; ++g)
    {
        values.push_back(volumes[g]);
        values.push_back(pitches[g]);
    }
    values.insert(values.end(), levels.begin(), levels.end());
    // Snapshots: the defaults with the snapshot's own volumes.
    std::vector<std::string> snapshotNames;
    std::vector<std::vector<float>> snapshotValues;
    const rapidjson::Value& snapshots = Array(json, "snapshots", path);
    for (rapidjson::SizeType i = 0; i < snapshots.Size(); ++i)
    {
        const std::string at = DescriptionElementPath(path + ".snapshots", i);
        const rapidjson::Value& s = snapshots[i];
        CheckKeys(s, at, {"name", "volumes"}, "mixer snapshot");
        const rapidjson::Value* name = DescriptionMember(s, "name");
        if (name == nullptr)
            FailDescription(at, "a snapshot has no \"name\"");
        // A full copy of the defaults, so pitches, send levels and the volumes a snapshot leaves
        // out keep the described values.
        std::vector<float> own = values;
        if (const rapidjson::Value* v = DescriptionMember(s, "volumes"))
        {
            if (!v->IsObject())
                FailDescription(at + ".volumes", "expects an object of group volumes");
            for (auto m = v->MemberBegin(); m != v->MemberEnd(); ++m)
            {
                auto g = groupIndex.find(m->name.GetString());
                if (g == groupIndex.end() || !m->value.IsNumber())
                    FailDescription(at + ".volumes", "names a group of the mixer with a number");
                // Only the even slot changes: for the group with index 1 that is slot 2, and its
                // pitch in slot 3 stays.
                own[size_t(2 * g->second)] = m->value.GetFloat();
            }
        }
        snapshotNames.push_back(PartName(*name, at + ".name", "snapshot name"));
        snapshotValues.push_back(own);
    }
    // At least one snapshot has to exist, because the start snapshot is taken from the front of
    // the list further down.
    if (snapshotNames.empty())
    {
        snapshotNames.push_back("Snapshot");
        snapshotValues.push_back(values);
    }
    std::vector<std::pair<std::string, uint32_t>> exposed;
    const rapidjson::Value& exposedList = Array(json, "exposed", path);
    for (rapidjson::SizeType i = 0; i < exposedList.Size(); ++i)
    {
        const std::string at = DescriptionElementPath(path + ".exposed", i);
        const rapidjson::Value& e = exposedList[i];
        CheckKeys(e, at, {"name", "group", "parameter", "effect"}, "exposed parameter");
        const rapidjson::Value* name = DescriptionMember(e, "name");
        if (name == nullptr)
            FailDescription(at, "an exposed parameter has no \"name\"");
        uint32_t slot = 0;
        if (const rapidjson::Value* effect = DescriptionMember(e, "effect"))
        {
            // Only a send has a level slot, so another kind of effect is refused even when its
            // index is in range.
            if (!effect->IsUint() || effect->GetUint() >= effects.size() ||
                effects[effect->GetUint()].level == audiomixer::kNoIndex)
                FailDescription(at + ".effect", "names the index of a send");
            slot = effects[effect->GetUint()].level;
        }
        else
        {
            const rapidjson::Value* group = DescriptionMember(e, "group");
            auto g =
                group != nullptr ? groupIndex.find(NameText(*group, at + ".group", "group name")) : groupIndex.end();
            if (g == groupIndex.end())
                FailDescription(at + ".group", "names a group of the mixer");
            const rapidjson::Value* parameter = DescriptionMember(e, "parameter");
            const std::string which =
                parameter != nullptr ? NameText(*parameter, at + ".parameter", "parameter") : "volume";
            if (which != "volume" && which != "pitch")
                FailDescription(at + ".parameter", "expected: volume, pitch");
            slot = uint32_t(2 * g->second) + (which == "pitch" ? 1 : 0);
        }
        exposed.emplace_back(NameText(*name, at + ".name", "parameter name"), slot);
    }

    // The order and widths from here on are what ReadConstantBytes has to accept, so neither can
    // change on one side alone.
    Bytes b;
    b.Word(groupCount);
    for (uint32_t g = 0; g < groupCount; ++g)
    {
        b.Word(uint32_t(parents[g]));
        b.Word(2 * g);
        b.Word(2 * g + 1);
        // Three words, these three bytes and one of padding make 16 bytes per group.
        b.b.insert(b.b.end(), {0, 0, 0});
        b.Align();
    }
    b.Word(groupCount);
    for (uint32_t g = 0; g < groupCount; ++g)
        b.GUID(IdentifierFor(mixerName, "group", g));
    b.Word(uint32_t(effects.size()));
    for (const Effect& e : effects)
    {
        b.Word(uint32_t(e.type));
        b.Word(e.group);
        b.Word(e.target);
        b.Word(e.level);
        b.Word(audiomixer::kNoIndex);
        // The single byte is padded to a word before the last Word, which makes 28 bytes per
        // effect.
        b.b.push_back(0);
        b.Align();
        b.Word(0);
    }
    b.Word(uint32_t(effects.size()));
    for (size_t i = 0; i < effects.size(); ++i)
        b.GUID(IdentifierFor(mixerName, "effect", i));
    b.Word(sideChains);
    b.Word(uint32_t(snapshotNames.size()));
    for (size_t s = 0; s < snapshotNames.size(); ++s)
    {
        b.Word(ComputeStringCRC32(snapshotNames[s].c_str()));
        b.Word(uint32_t(snapshotValues[s].size()));
        for (float v : snapshotValues[s])
            b.Real(v);
        b.Word(0);
        b.Word(0);
    }
    b.Word(uint32_t(snapshotNames.size()));
    for (size_t s = 0; s < snapshotNames.size(); ++s)
        b.GUID(IdentifierFor(mixerName, "snapshot", s));
    b.Names(groupNames);
    b.Names(snapshotNames);
    b.Names({});
    // Exposed parameters are two parallel lists, name checksums and then slots; entry i of one
    // belongs to entry i of the other.
    b.Word(uint32_t(exposed.size()));
    for (const auto& e : exposed)
        b.Word(ComputeStringCRC32(e.first.c_str()));
    b.Word(uint32_t(exposed.size()));
    for (const auto& e : exposed)
        b.Word(e.second);

    AudioMixer& mixer = builder.CreateObject<AudioMixer>();
    if (!mixer.ReadConstantBytes(b.b))
        FailDescription(path, "the mixer's constant could not be read back");
    std::vector<AudioMixerGroup*> groupObjects;
    std::vector<Object*>& parts = gParts[&mixer];
    for (uint32_t g = 0; g < groupCount; ++g)
    {
        AudioMixerGroup& group = builder.CreateObject<AudioMixerGroup>();
        group.SetName(groupNames[g].c_str());
        group.m_AudioMixer = &mixer;
        // The same call as for the bytes above, so the object's identifier equals the one written
        // for this index.
        group.m_GroupID.value = IdentifierFor(mixerName, "group", g);
        if (parents[g] >= 0)
            groupObjects[size_t(parents[g])]->m_Children.push_back(&group);
        groupObjects.push_back(&group);
        parts.push_back(&group);
    }
    mixer.m_MasterGroup = groupObjects[0];
    for (size_t s = 0; s < snapshotNames.size(); ++s)
    {
        AudioMixerSnapshot& snapshot = builder.CreateObject<AudioMixerSnapshot>();
        snapshot.SetName(snapshotNames[s].c_str());
        snapshot.m_AudioMixer = &mixer;
        snapshot.m_SnapshotID.value = IdentifierFor(mixerName, "snapshot", s);
        mixer.m_Snapshots.push_back(&snapshot);
        parts.push_back(&snapshot);
    }
    mixer.m_StartSnapshot = mixer.m_Snapshots.front();
    if (const rapidjson::Value* v = DescriptionMember(json, "enableSuspend"))
    {
        if (!v->IsBool())
            FailDescription(path + ".enableSuspend", "expects true or false");
        mixer.m_EnableSuspend = v->GetBool();
    }
    mixer.m_SuspendThreshold = Number(json, "suspendThreshold", -80.0f, path);
    return mixer;
}

void AddDescriptionMixerParts(GameBuilder& builder, Object& asset, const std::string& key, DescriptionAssetTable& table)
{
    // For another kind of asset the cast gives null, which is never a key in gParts, so the call
    // does nothing.
    auto found = gParts.find(dynamic_cast<AudioMixer*>(&asset));
    if (found == gParts.end())
        return;
    for (Object* part : found->second)
    {
        builder.Place(kDescriptionAssetsFile, *part);
        // The key is lowered too: "Mix" and "Music" become "mix/music". The cast to unsigned char
        // is needed because tolower is undefined for negative char values.
        std::string name = key + "/" + part->GetName();
        for (char& c : name)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        table.Add(name, *part);
    }
    // Without this, a later mixer created at the same address would find the old parts.
    gParts.erase(found);
}

/*
 * Turns the JSON description of an audio clip into an AudioClip object and its sound data. The
 * audio file is read whole, made into a sound bank with one sample, and appended to the resource
 * file; the clip stores the offset and size of that bank. Errors go through FailDescription() with
 * the JSON path of the faulty value, and the code after each call relies on it not returning.
 */
#include "Tools/GameBuilder/AudioClipDescription.h"

#include "Runtime/Audio/AudioClip/AudioClip.h"
#include "Tools/GameBuilder/DescriptionAssets.h"
#include "Tools/GameBuilder/DescriptionError.h"
#include "Tools/GameBuilder/DescriptionValues.h"
#include "Tools/GameBuilder/FSB5Writer.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/InputFile.h"

#include <cstring>

namespace
{
namespace fs = std::filesystem;

// 256 MiB, the limit handed to ReadInputFile() for one audio file.
constexpr uint64_t kMaxAudioFileBytes = 256ull << 20;

// Copies the bytes because a chunk may start at any alignment. The caller makes sure that four
// bytes are there.
uint32_t Read32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The 16-bit PCM of a RIFF WAVE file; false with the reason otherwise.
bool ReadWave(const dynamic_array<uint8_t>& bytes, FSB5WriterSample& sample, std::string& error)
{
    // The length is tested first, so the two comparisons stay inside the buffer.
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(&bytes[8], "WAVE", 4) != 0)
        return (error = "not a RIFF WAVE file"), false;
    size_t at = 12;
    int channels = 0, rate = 0, bits = 0, tag = 0;
    // A chunk header takes 8 bytes; fewer than that at the end of the file are ignored.
    while (at + 8 <= bytes.size())
    {
        const uint32_t size = Read32(&bytes[at + 4]);
        const size_t body = at + 8;
        // Written as a subtraction because body can't exceed the file size here, while adding a
        // size near 4 GiB to it could overflow where size_t has 32 bits.
        if (size > bytes.size() - body)
            return (error = "a WAVE chunk runs past the file"), false;
        // A format chunk under 16 bytes is skipped, which leaves the values at 0 and makes the
        // data chunk fail below.
        if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && size >= 16)
        {
            tag = bytes[body] | bytes[body + 1] << 8;
            channels = bytes[body + 2] | bytes[body + 3] << 8;
            rate = int(Read32(&bytes[body + 4]));
            bits = bytes[body + 14] | bytes[body + 15] << 8;
        }
        else if (std::memcmp(&bytes[at], "data", 4) == 0)
        {
            // The zeros set at the start also refuse a file whose data comes before its format. A
            // rate too big for int turns negative and fails the same test.
            if (tag != 1 || bits != 16 || channels < 1 || channels > 8 || rate < 1 || rate > 192000)
                return (error = "only 16-bit PCM WAVE files of 1 to 8 channels are taken"), false;
            // An odd last byte is dropped: 7 bytes give 3 samples.
            std::vector<int16_t> pcm(size / 2);
            std::memcpy(pcm.data(), &bytes[body], pcm.size() * 2);
            sample = FSB5PCMSample(2, pcm, channels, rate);
            return true;
        }
        // Chunks are padded to an even length: after a body of 5 bytes the next header is 6 bytes
        // on.
        at = body + size + (size & 1);
    }
    return (error = "the WAVE file has no data"), false;
}
} // namespace

Object& WriteDescriptionAudioClip(GameBuilder& builder, const rapidjson::Value& json, const std::string& path,
                                  const fs::path& folder, bool inBundle)
{
    // The bank lies beside "resources.assets", which a bundle does not carry.
    if (inBundle)
        FailDescription(path + ".class", "a bundle carries no sound banks: its audio clips can not be written");
    CheckKeys(json, path, {"name", "class", "file", "loadType", "preload", "background"}, "an audio clip");
    const rapidjson::Value* file = DescriptionMember(json, "file");
    if (file == nullptr)
        FailDescription(path, "an audio clip needs a \"file\" (a WAV or Ogg Vorbis file)");
    const std::string text = NameText(*file, path + ".file", "audio file path");
    // A relative path starts at the given folder; an absolute one replaces it.
    const fs::path resolved = fs::absolute(folder / fs::path(text)).lexically_normal();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    if (ReadInputFile(resolved.c_str(), kMaxAudioFileBytes, bytes) != kInputFileOK)
        FailDescription(path + ".file", "cannot read the audio file " + DescriptionQuoted(resolved.string()));
    FSB5WriterBank bank;
    FSB5WriterSample sample;
    std::string error;
    int compression = 0;
    // The content decides, not the file extension. Whatever doesn't begin with "OggS" is tried as
    // WAVE, so its error speaks of a RIFF file.
    const bool ogg = bytes.size() >= 4 && std::memcmp(bytes.data(), "OggS", 4) == 0;
    if (ogg)
    {
        if (!FSB5VorbisSampleFromOgg(std::vector<uint8_t>(bytes.begin(), bytes.end()), 0x51C10000u, sample, &error))
            FailDescription(path + ".file", error);
        bank.codec = 15;
        compression = 1; // Vorbis
    }
    else if (!ReadWave(bytes, sample, error))
        FailDescription(path + ".file", error);
    bank.samples.push_back(sample);
    const std::vector<uint8_t> written = WriteFSB5(bank);
    // Without a "loadType" the clip is decompressed on load.
    int loadType = 0;
    if (const rapidjson::Value* value = DescriptionMember(json, "loadType"))
    {
        const std::string name = NameText(*value, path + ".loadType", "load type");
        if (name == "DecompressOnLoad")
            loadType = 0;
        else if (name == "CompressedInMemory")
            loadType = 1;
        else if (name == "Streaming")
            loadType = 2;
        else
            FailDescription(path + ".loadType", "unknown load type " + DescriptionQuoted(name) +
                                                    " (expected: DecompressOnLoad, CompressedInMemory, Streaming)");
    }
    // A missing key gives the fallback; a value that isn't a JSON boolean, such as 1 or "true", is
    // an error.
    auto flag = [&](const char* key, bool fallback)
    {
        const rapidjson::Value* value = DescriptionMember(json, key);
        if (value == nullptr)
            return fallback;
        if (!value->IsBool())
            FailDescription(path + "." + key, "expects true or false");
        return value->GetBool();
    };
    const std::string resourceFile = GameBuilder::ResourceFileName(kDescriptionAssetsFile, GameBuilder::kSoundBanks);
    uint32_t offset = 0;
    // Sets the offset at which the bank was stored; it has 32 bits, hence the 4 GiB limit.
    if (!builder.AppendResourceData(resourceFile.c_str(), written.data(), written.size(), offset))
        FailDescription(path, "the resource file " + resourceFile + " would pass 4 GiB");
    StreamedResource resource;
    resource.m_Source = QueltStr(resourceFile.c_str());
    resource.m_Offset = offset;
    resource.m_Size = written.size();
    AudioClip& clip = builder.CreateObject<AudioClip>();
    // The length is worked out in seconds: 4410 frames at 22050 Hz give 0.2.
    clip.SetStoredForm(sample.frequency, sample.channels, 16, float(double(sample.frames) / sample.frequency), loadType,
                       compression, resource, 0, flag("preload", true), flag("background", false));
    return clip;
}

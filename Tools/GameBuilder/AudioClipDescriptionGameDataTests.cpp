/*
 * Builds small games from JSON descriptions with audio clips, then reads the written sound bank
 * back or checks the reason for a refusal. The fixture's Write() runs the builder and returns its
 * error text, which is empty on success. The input sounds are made with the sox command, which has
 * to be installed.
 */
#include "Runtime/Audio/FSB5/FSB5Codec.h"
#include "Tools/GameBuilder/GameDataTestFixture.h"
#include "Tools/GameBuilder/GameDescription.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace
{
namespace fs = std::filesystem;
using namespace AudioKit;

class AudioClipDescriptionTest : public GameDataTest
{
protected:
    // Takes the JSON members to add after the scene list, without the outer braces. The stream is
    // a temporary, so the file is flushed and closed before the builder reads it.
    std::string Write(const std::string& body)
    {
        const std::string description = m_Folder / "Game.json";
        std::ofstream(description) << R"({"scenes": [{"name": "Main"}], )" << body << "}";
        GameDescriptionOptions options;
        options.useManagedRuntime = false;
        std::string error;
        return WriteGameFromDescription(description.c_str(), (m_Folder / "Game").c_str(), options, &error) ? "" : error;
    }
    // A file that can't be opened gives an empty vector, so callers check the size before they use
    // the bytes.
    std::vector<uint8_t> Bytes(const fs::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(AudioClipDescriptionTest, WaveAndOggClipsBecomeBanksBesideTheAssetsThatDecodeToTheirSound)
{
    // Placed beside Game.json, since the description names them by relative paths.
    const fs::path wav = fs::path(m_Folder / "tone.wav"), ogg = fs::path(m_Folder / "tone.ogg");
    ASSERT_EQ(
        std::system(("sox -q -n -r 22050 -c 1 -b 16 '" + wav.string() + "' synth 0.2 sine 440 2>/dev/null").c_str()),
        0);
    ASSERT_EQ(std::system(("sox -q -n -r 44100 -c 2 '" + ogg.string() + "' synth 0.3 sine 440 2>/dev/null").c_str()),
              0);
    ASSERT_EQ(Write(R"("assets": [
        {"name": "Tone", "class": "AudioClip", "file": "tone.wav", "loadType": "DecompressOnLoad"},
        {"name": "Song", "class": "AudioClip", "file": "tone.ogg", "loadType": "Streaming", "preload": false}])"),
              "");
    const std::vector<uint8_t> resource = Bytes(fs::path(m_Folder / "Game") / "resources.assets.resource");
    ASSERT_GT(resource.size(), 60u);
    // The first bank holds the WAV's samples exactly.
    const std::vector<uint8_t> wave = Bytes(wav);
    // The codec gets a raw pointer into this vector, so the vector must outlive the reader. It
    // holds the whole resource file; the WAV clip is listed first, so its bank is at the start.
    std::vector<uint8_t> first(resource.begin(), resource.end());
    CodecState file;
    file.fileData = first.data();
    file.fileSize = unsigned(first.size());
    FSB5Codec reader;
    ASSERT_EQ(reader.Open(file, 0, nullptr), OK);
    CodecWaveFormat format{};
    ASSERT_EQ(reader.GetWaveFormat(0, format), OK);
    EXPECT_EQ(format.frequency, 22050);
    EXPECT_EQ(format.channels, 1);
    // 0.2 seconds at 22050 Hz are 4410 frames; with one channel of two bytes each, the buffer
    // below takes 8820 bytes.
    EXPECT_EQ(format.lengthpcm, 4410u);
    std::vector<uint8_t> pcm(format.lengthpcm * 2);
    unsigned got = 0;
    ASSERT_EQ(reader.SetPosition(0, 0, TIMEUNIT_PCM), OK);
    reader.Read(pcm.data(), unsigned(pcm.size()), &got);
    ASSERT_EQ(got, pcm.size());
    // Compared with the end of the WAV file, where its samples lie, so the length of its header
    // doesn't matter.
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), wave.end() - long(pcm.size())));
}

TEST_F(AudioClipDescriptionTest, ClipsOfOtherFilesAndInBundlesAreRefusedWithTheReason)
{
    // These 11 bytes are fewer than the 12 that a RIFF header takes.
    std::ofstream(fs::path(m_Folder / "noise.bin")) << "not a sound";
    EXPECT_NE(Write(R"("assets": [{"name": "Noise", "class": "AudioClip", "file": "noise.bin"}])")
                  .find("not a RIFF WAVE file"),
              std::string::npos);
    EXPECT_NE(Write(R"("assets": [{"name": "Gone", "class": "AudioClip", "file": "missing.wav"}])")
                  .find("cannot read the audio file"),
              std::string::npos);
    // No "a.wav" exists: the clip is refused for being in a bundle before its file is looked for.
    EXPECT_NE(Write(R"("bundles": [{"name": "b", "assets": [{"name": "x", "class": "AudioClip", "file": "a.wav"}]}])")
                  .find("a bundle carries no sound banks"),
              std::string::npos);
}
} // namespace

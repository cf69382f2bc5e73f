/*
 * Turns one movie texture entry of a description into a MovieTexture object. The keys are checked
 * first, then the file is read whole and tested for the Ogg signature, and only then is the object
 * created and filled. Errors go through FailDescription with the path of the offending member; the
 * code after each such call relies on it not returning.
 */
#include "Tools/GameBuilder/MovieTextureDescription.h"

#include "Runtime/Audio/AudioClip/AudioClip.h"
#include "Runtime/Audio/Video/MovieTexture.h"
#include "Tools/GameBuilder/DescriptionError.h"
#include "Tools/GameBuilder/DescriptionValues.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/InputFile.h"

#include <cstring>

namespace
{
namespace fs = std::filesystem;

// 256 shifted left by 20 is 268435456 bytes, the limit handed to ReadInputFile.
constexpr uint64_t kMaxMovieFileBytes = 256ull << 20;
} // namespace

Object& WriteDescriptionMovieTexture(GameBuilder& builder, const rapidjson::Value& json, const std::string& path,
                                     const fs::path& folder, const char* fileName)
{
    CheckKeys(json, path, {"name", "class", "file", "loop", "audio"}, "a movie texture");
    const rapidjson::Value* file = DescriptionMember(json, "file");
    if (file == nullptr)
        FailDescription(path, "a movie texture needs a \"file\" (an Ogg Theora movie)");
    const std::string text = NameText(*file, path + ".file", "movie file path");
    // A relative name is taken from the given folder, while an absolute one replaces it.
    const fs::path resolved = fs::absolute(folder / fs::path(text)).lexically_normal();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    if (ReadInputFile(resolved.c_str(), kMaxMovieFileBytes, bytes) != kInputFileOK)
        FailDescription(path + ".file", "cannot read the movie file " + DescriptionQuoted(resolved.string()));
    // The size is tested first so that memcmp never reads past a file shorter than four bytes.
    if (bytes.size() < 4 || std::memcmp(bytes.data(), "OggS", 4) != 0)
        FailDescription(path + ".file",
                        "the movie file " + DescriptionQuoted(resolved.string()) + " is not an Ogg file");
    // A missing key gives the fallback, but a present value that is not a boolean is an error.
    auto flag = [&](const char* key, bool fallback)
    {
        const rapidjson::Value* value = DescriptionMember(json, key);
        if (value == nullptr)
            return fallback;
        if (!value->IsBool())
            FailDescription(path + "." + key, "expects true or false");
        return value->GetBool();
    };
    MovieTexture& movie = builder.CreateObject<MovieTexture>();
    movie.SetMovieData(bytes.data(), bytes.size());
    movie.SetLoop(flag("loop", false));
    if (flag("audio", false))
    {
        // The movie's sound plays through a clip without data of its own.
        AudioClip& clip = builder.CreateObject<AudioClip>();
        const rapidjson::Value* name = DescriptionMember(json, "name");
        clip.SetName((NameText(*name, path + ".name", "asset name") + " Audio").c_str());
        // Only the clip is placed here; the movie is returned unplaced.
        builder.Place(fileName, clip);
        movie.SetStoredAudioClip(&clip);
    }
    return movie;
}

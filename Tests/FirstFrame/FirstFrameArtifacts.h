#pragma once
// Where the first-frame tests leave their images: $QUELT_ARTIFACT_DIR (CI
// sets it and keeps what lands there), else a folder of the build tree.

#include <cstdlib>
#include <filesystem>
#include <string>

inline std::string FirstFrameArtifactPath(const char* fileName)
{
    const char* dir = std::getenv("QUELT_ARTIFACT_DIR");
    const std::filesystem::path folder = dir != nullptr && *dir != 0 ? dir : QUELT_DEFAULT_ARTIFACT_DIR;
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return (folder / fileName).string();
}

#include "Tools/NavMeshTileWriter/NavMeshTileWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace
{
// The tile fuzzer's corpus holds the seeds the tile writer makes. With
// QUELT_WRITE_NAVMESH_SEEDS set to a folder, the test writes them there.
TEST(NavMeshTileSeeds, TheCorpusHoldsTheSeedsTheWriterMakes)
{
    const std::vector<NavFuzzSeed> seeds = MakeNavMeshTileFuzzSeeds();
    if (const char* out = std::getenv("QUELT_WRITE_NAVMESH_SEEDS"))
        for (const NavFuzzSeed& s : seeds)
        {
            std::ofstream file(std::filesystem::path(out) / s.name, std::ios::binary);
            file.write(reinterpret_cast<const char*>(s.bytes.data()), std::streamsize(s.bytes.size()));
        }
    const std::filesystem::path corpus = std::filesystem::path(QUELT_SOURCE_DIR) / "Tests/Corpus/NavMeshTileFuzz";
    for (const NavFuzzSeed& s : seeds)
    {
        std::ifstream file(corpus / s.name, std::ios::binary);
        ASSERT_TRUE(file) << s.name << " is missing from " << corpus;
        const std::vector<uint8_t> stored((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_EQ(s.bytes, stored) << s.name;
    }
}
} // namespace

// The main of a fuzz target's regression runner: runs every file of the
// folders (or the files) named on the command line through the target once,
// in name order, and prints how many ran. Built only into those runners; the
// guard keeps it out of the shared test support library.
#ifdef QUELT_FUZZ_REGRESSION_MAIN

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace
{
bool RunOne(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        std::fprintf(stderr, "Cannot read '%s'\n", path.c_str());
        return false;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    size_t count = 0;
    for (int i = 1; i < argc; ++i)
    {
        const std::filesystem::path argument(argv[i]);
        std::error_code error;
        if (std::filesystem::is_regular_file(argument, error))
        {
            if (!RunOne(argument))
                return 1;
            ++count;
            continue;
        }
        if (!std::filesystem::is_directory(argument, error))
        {
            std::fprintf(stderr, "No such corpus '%s'\n", argv[i]);
            return 1;
        }
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(argument, error))
            if (entry.is_regular_file())
                files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const auto& file : files)
        {
            if (!RunOne(file))
                return 1;
            ++count;
        }
    }
    std::printf("Ran %zu inputs\n", count);
    return 0;
}

#endif

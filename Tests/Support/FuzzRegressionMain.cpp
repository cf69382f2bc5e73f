// The main of a fuzz target's regression runner: runs every file of the
// folders (or the files) named on the command line through the target once,
// in name order, and prints how many ran. Built only into those runners; the
// guard keeps it out of the shared test support library.
//
// The runner starts the target as libFuzzer does (LLVMFuzzerInitialize,
// where the target defines it). A target that reports whether it opened its
// last input (QueltFuzzLastInputOpened) gets each seed checked: a seed whose
// name begins with "bad-" must be refused, every other seed must open, so
// that a runner that opens nothing can not pass.
#ifdef QUELT_FUZZ_REGRESSION_MAIN

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" __attribute__((weak)) int QueltFuzzLastInputOpened();

namespace
{
const char kRefusedPrefix[] = "bad-";

// False when the file can not be read or its result is not the expected one.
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
    if (QueltFuzzLastInputOpened == nullptr)
        return true;
    const std::string name = path.filename().string();
    const bool mustBeRefused = name.compare(0, std::strlen(kRefusedPrefix), kRefusedPrefix) == 0;
    const bool opened = QueltFuzzLastInputOpened() != 0;
    if (opened == !mustBeRefused)
        return true;
    std::fprintf(stderr, "Seed '%s' %s\n", path.c_str(),
                 mustBeRefused ? "must be refused but opened" : "must open but was refused");
    return false;
}
} // namespace

int main(int argc, char** argv)
{
    if (LLVMFuzzerInitialize != nullptr)
        LLVMFuzzerInitialize(&argc, &argv);
    size_t count = 0;
    size_t failed = 0;
    for (int i = 1; i < argc; ++i)
    {
        const std::filesystem::path argument(argv[i]);
        std::error_code error;
        std::vector<std::filesystem::path> files;
        if (std::filesystem::is_regular_file(argument, error))
            files.push_back(argument);
        else if (std::filesystem::is_directory(argument, error))
        {
            for (const auto& entry : std::filesystem::directory_iterator(argument, error))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
            std::sort(files.begin(), files.end());
        }
        else
        {
            std::fprintf(stderr, "No such corpus '%s'\n", argv[i]);
            return 1;
        }
        for (const auto& file : files)
        {
            if (!RunOne(file))
                ++failed;
            ++count;
        }
    }
    std::printf("Ran %zu inputs, %zu with the wrong result\n", count, failed);
    return failed == 0 ? 0 : 1;
}

#endif

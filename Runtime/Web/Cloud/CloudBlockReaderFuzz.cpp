// Feeds arbitrary bytes to the stored-block reader as an events file (the
// first line also as the session file) read through a small buffer, and
// to the response header parser. Every event read back must be one line of
// the input, and the reader must never take more events than lines.
#include "Runtime/Web/Cloud/CloudEventHandler.h"
#include "Runtime/Web/Cloud/CloudWebRequest.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace
{
// A folder of the process's own, gone when it ends.
struct FuzzFolder
{
    FuzzFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "cloud-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            abort();
        std::filesystem::create_directories(pattern + "/1.0");
        path = pattern;
    }
    ~FuzzFolder()
    {
        std::error_code error;
        std::filesystem::remove_all(path, error);
    }
    std::string path;
};

const std::string& Folder()
{
    static const FuzzFolder folder;
    return folder.path;
}

void WriteFile(const std::string& path, const char* bytes, size_t size)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        abort();
    std::fwrite(bytes, 1, size, file);
    std::fclose(file);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    const std::string text(bytes, size);
    WriteFile(Folder() + "/1.0/e", bytes, size);
    const size_t feed = text.find('\n');
    WriteFile(Folder() + "/1.0/s", bytes, feed == std::string::npos ? size : feed);

    CloudDataBlock block;
    block.folder = QueltStr(Folder().c_str());
    char buffer[7];
    const size_t lines = size_t(std::count(text.begin(), text.end(), '\n'));
    if (block.Load(QueltStr("1.0"), buffer, sizeof(buffer)))
    {
        if (block.events.size() > lines)
            abort();
        for (size_t i = 0; i < block.events.size(); ++i)
            if (block.events.Text(i).find('\n') != std::string_view::npos ||
                text.find(block.events.Text(i)) == std::string::npos)
                abort();
    }
    block.Reset();

    QueltStr headerText(bytes, size);
    CloudHeaderMap headers;
    ParseResponseHeaders(headerText, headers, nullptr);
    size_t total = 0;
    for (const auto& [name, value] : headers)
        total += name.size() + value.size();
    if (total > size || !headerText.empty())
        abort();
    return 0;
}

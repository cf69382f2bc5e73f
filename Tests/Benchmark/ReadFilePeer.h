#pragma once
// The peer of the loading benchmarks: a whole file read with read() into a
// buffer at least as large as the file.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace bench
{
inline void ReadWithSystemCall(const std::string& path, std::vector<char>& buffer)
{
    const int fd = open(path.c_str(), O_RDONLY);
    size_t total = 0;
    for (;;)
    {
        const ssize_t n = read(fd, buffer.data() + total, buffer.size() - total);
        if (n <= 0)
            break;
        total += size_t(n);
    }
    close(fd);
    benchmark::DoNotOptimize(buffer.data());
}
} // namespace bench

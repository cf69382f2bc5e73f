// Reading a 256 MiB file whole through the file object and through the
// asynchronous read manager, each beside read() into one buffer on the same
// file in the same iteration (two whole reads per side); "ratio" is engine
// time / read() time.
#include "Runtime/Storage/Async/AsyncReadManager.h"
#include "Runtime/Storage/Async/AutoResetEvent.h"
#include "Runtime/Storage/FileSystem/FileSystem.h"
#include "Runtime/Storage/Files/File.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
const size_t kFileSize = size_t(256) << 20;

// Written once per process on first use and removed at exit.
class BigFile
{
public:
    BigFile() : m_Buffer(kFileSize)
    {
        char pattern[] = "/tmp/quelt-readbench-XXXXXX";
        if (!mkdtemp(pattern))
            return;
        m_Folder = pattern;
        m_Path = m_Folder + "/big.bin";
        const int fd = open(m_Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0)
            return;
        std::vector<uint8_t> chunk(size_t(8) << 20);
        for (size_t i = 0; i < chunk.size(); ++i)
            chunk[i] = uint8_t(i * 2654435761u >> 24);
        bool ok = true;
        for (size_t done = 0; ok && done < kFileSize; done += chunk.size())
            ok = write(fd, chunk.data(), chunk.size()) == ssize_t(chunk.size());
        close(fd);
        // Touch every page of the buffer so no reader pays for its faults,
        // and read the file once so that neither side meets a cold cache.
        std::memset(m_Buffer.data(), 1, m_Buffer.size());
        m_Ready = ok && WarmUp();
    }
    ~BigFile()
    {
        if (!m_Path.empty())
            unlink(m_Path.c_str());
        if (!m_Folder.empty())
            rmdir(m_Folder.c_str());
    }

    bool Ready() const { return m_Ready; }
    const char* Path() const { return m_Path.c_str(); }
    void* Buffer() { return m_Buffer.data(); }

    bool WarmUp();

    static BigFile& Get()
    {
        static BigFile file;
        return file;
    }

private:
    std::string m_Folder;
    std::string m_Path;
    std::vector<uint8_t> m_Buffer;
    bool m_Ready = false;
};

bool ReadWithPosix(const char* path, void* buffer)
{
    const int fd = open(path, O_RDONLY);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < kFileSize)
    {
        const ssize_t n = read(fd, static_cast<uint8_t*>(buffer) + done, kFileSize - done);
        if (n <= 0)
            break;
        done += size_t(n);
    }
    close(fd);
    return done == kFileSize;
}

bool BigFile::WarmUp()
{
    return ReadWithPosix(m_Path.c_str(), m_Buffer.data());
}

template <typename Engine> void RunBesideRead(benchmark::State& state, Engine engine)
{
    BigFile& file = BigFile::Get();
    if (!file.Ready())
    {
        state.SkipWithError("could not write the 256 MiB file");
        return;
    }
    if (!IsFileSystemCreated())
        CreateFileSystem();
    double engineSeconds = 0, peerSeconds = 0;
    for (auto _ : state)
    {
        // Engine, read(), read(), engine: each side counts its faster run,
        // so neither gains from going first or second on a busy machine.
        double engineBest = 0, peerBest = 0;
        bool ok = true;
        for (int pass = 0; pass < 4 && ok; ++pass)
        {
            const bool engineTurn = pass == 0 || pass == 3;
            const auto t0 = std::chrono::steady_clock::now();
            ok = engineTurn ? engine(file.Path(), file.Buffer()) : ReadWithPosix(file.Path(), file.Buffer());
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            double& best = engineTurn ? engineBest : peerBest;
            if (best == 0 || seconds < best)
                best = seconds;
        }
        if (!ok)
        {
            state.SkipWithError("a read failed");
            return;
        }
        engineSeconds += engineBest;
        peerSeconds += peerBest;
    }
    const double megabytes = double(kFileSize) * double(state.iterations()) / 1e6;
    state.counters["engine_MB/s"] = engineSeconds > 0 ? megabytes / engineSeconds : 0;
    state.counters["read_MB/s"] = peerSeconds > 0 ? megabytes / peerSeconds : 0;
    state.counters["ratio"] = peerSeconds > 0 ? engineSeconds / peerSeconds : 0;
}

void BM_FileReadVersusPosixRead(benchmark::State& state)
{
    RunBesideRead(state,
                  [](const char* path, void* buffer)
                  {
                      File file;
                      if (!file.OpenPath(path, kFileModeRead))
                          return false;
                      const bool ok = file.Read(buffer, kFileSize) == kFileSize;
                      file.Close();
                      return ok;
                  });
    bench::ReportPeer(state, "read()", 1.1);
}

void BM_AsyncReadVersusPosixRead(benchmark::State& state)
{
    const bool created = GetAsyncReadManager() == nullptr;
    if (created)
        CreateAsyncReadManager();
    RunBesideRead(state,
                  [](const char* path, void* buffer)
                  {
                      AutoResetEvent event;
                      AsyncReadCommand request;
                      request.path = path;
                      request.buffer = buffer;
                      request.size = kFileSize;
                      request.offset = 0;
                      request.event = &event;
                      GetAsyncReadManager()->QueueRequest(request);
                      WaitForAsyncRead(request);
                      return request.status == kAsyncReadDone;
                  });
    if (created)
    {
        CloseCachedFile(BigFile::Get().Path());
        DestroyAsyncReadManager();
    }
    bench::ReportPeer(state, "read()", 1.1);
}
} // namespace

// One iteration is one whole read by each side; CI's minimal time still runs
// exactly one.
BENCHMARK(BM_FileReadVersusPosixRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AsyncReadVersusPosixRead)->Unit(benchmark::kMillisecond)->UseRealTime();

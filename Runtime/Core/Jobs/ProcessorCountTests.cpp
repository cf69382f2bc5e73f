/*
 * Checks the core count against made-up cpu folders under /tmp and then against the running
 * machine. Each folder-based test fills its own FakeCpuFolder, passes the path to the counter or
 * the cache, and leaves the removal to the destructor.
 */
#include "Runtime/Core/Jobs/ProcessorCount.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <string>
#include <sys/stat.h>

namespace
{
// A cpu folder laid out as sysfs lays out its topology, removed afterwards.
class FakeCpuFolder
{
public:
    FakeCpuFolder()
    {
        char pattern[] = "/tmp/quelt-cpus-XXXXXX";
        // mkdtemp replaces the X characters in place, so the pattern must be a writable array. On
        // failure m_Path stays empty, which the destructor takes as nothing to remove.
        if (mkdtemp(pattern))
            m_Path = pattern;
    }
    ~FakeCpuFolder()
    {
        // FTW_DEPTH visits the contents before their folder, because remove fails on a folder that
        // is not empty. FTW_PHYS keeps the walk from following symbolic links.
        if (!m_Path.empty())
            nftw(m_Path.c_str(), &RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
    void AddCpu(int cpu, int package, int core)
    {
        const std::string folder = m_Path + "/cpu" + std::to_string(cpu);
        mkdir(folder.c_str(), 0700);
        mkdir((folder + "/topology").c_str(), 0700);
        Write(folder + "/topology/core_id", core);
        Write(folder + "/topology/physical_package_id", package);
    }
    const char* Path() const { return m_Path.c_str(); }

private:
    static void Write(const std::string& path, int value)
    {
        if (FILE* file = fopen(path.c_str(), "w"))
        {
            fprintf(file, "%d\n", value);
            fclose(file);
        }
    }
    static int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }
    std::string m_Path;
};
} // namespace

TEST(ProcessorCount, CountsEachPackageAndCorePairOnce)
{
    FakeCpuFolder cpus;
    ASSERT_NE(cpus.Path()[0], 0);
    // Two packages of two cores, each core with two hardware threads; core
    // numbers repeat across packages.
    int cpu = 0;
    // Writes processors 0 to 7. Within package 0, processors 2 and 3 repeat the pairs of 0 and 1,
    // so eight processors hold four distinct pairs.
    for (int package = 0; package < 2; ++package)
        for (int thread = 0; thread < 2; ++thread)
            for (int core = 0; core < 2; ++core)
                cpus.AddCpu(cpu++, package, core);
    EXPECT_EQ(systeminfo::CountPhysicalCoresIn(cpus.Path()), 4);
}

TEST(ProcessorCount, StopsCountingAtSixtyFourCores)
{
    FakeCpuFolder cpus;
    for (int cpu = 0; cpu < 70; ++cpu)
        cpus.AddCpu(cpu, 0, cpu);
    EXPECT_EQ(systeminfo::CountPhysicalCoresIn(cpus.Path()), 64);
}

TEST(ProcessorCount, WithoutTopologyIsOneAndIsNeverAskedAgain)
{
    FakeCpuFolder cpus;
    systeminfo::PhysicalCoreCache cache;
    EXPECT_EQ(cache.Get(cpus.Path()), 1);
    // Cores that appear later are not looked for: the answer was given.
    cpus.AddCpu(0, 0, 0);
    cpus.AddCpu(1, 0, 1);
    // The uncached count sees both new cores, which shows that the 1 below comes from the cache.
    EXPECT_EQ(systeminfo::CountPhysicalCoresIn(cpus.Path()), 2);
    EXPECT_EQ(cache.Get(cpus.Path()), 1);
}

TEST(ProcessorCount, SystemAnswersArePositive)
{
    EXPECT_GE(systeminfo::GetProcessorCount(), 1);
    EXPECT_GE(systeminfo::GetPhysicalCoreCount(), 1);
    EXPECT_LE(systeminfo::GetPhysicalCoreCount(), 64);
    EXPECT_EQ(systeminfo::GetPhysicalCoreCount(), systeminfo::GetPhysicalCoreCount());
}

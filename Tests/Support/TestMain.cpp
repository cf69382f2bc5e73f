// The main of every test executable.
#include "Tests/Support/ProcessSetUp.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Tests provoke failed allocations on purpose; the sanitizers' own allocators
// must then return null as the system's does, instead of stopping the process.
extern "C" const char* __tsan_default_options()
{
    return "allocator_may_return_null=1";
}
// Mesa's software rasterisers (GL and the Vulkan device under the Direct3D 12
// tests) hand work between their own threads in code the sanitizer does not
// see, so their reads and writes look like races; the Vulkan
// validation layer reports cycles among its own locks. The players the tests
// start read the same list from ThreadSanitizerSuppressions.txt.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:swrast_dri.so\n"
           "race:libvulkan_lvp.so\n"
           "deadlock:libVkLayer_khronos_validation.so\n"
           "race:libVkLayer_khronos_validation.so\n";
}
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}

namespace
{
// A shard's tests are chosen before the environments are set up; the
// processes its tests start (this program again, running one test) must not
// take themselves for a shard and skip it.
class TestMainShardEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        unsetenv("GTEST_TOTAL_SHARDS");
        unsetenv("GTEST_SHARD_INDEX");
        unsetenv("GTEST_SHARD_STATUS_FILE");
    }
};
} // namespace

int main(int argc, char** argv)
{
    InitializeProcessForTests();
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new TestMainShardEnvironment);
    return RUN_ALL_TESTS();
}

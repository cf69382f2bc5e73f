// The main of every test executable.
#include "Tests/Support/ProcessSetUp.h"

#include <gtest/gtest.h>

// Tests provoke failed allocations on purpose; the sanitizers' own allocators
// must then return null as the system's does, instead of stopping the process.
extern "C" const char* __tsan_default_options()
{
    return "allocator_may_return_null=1";
}
// Mesa's software rasteriser hands frames between its own threads in code the
// sanitizer does not see, so its reads and writes look like races. The players
// the tests start read the same list from ThreadSanitizerSuppressions.txt.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:swrast_dri.so\n";
}
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}

int main(int argc, char** argv)
{
    InitializeProcessForTests();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

/*
 * Reads the mapped page count from /proc, which ties it to Linux, and sets the soft RLIMIT_AS from
 * it.
 */
#include "Tests/Support/AddressSpaceLimit.h"

#include <cstdio>

#include <sys/resource.h>
#include <unistd.h>

bool LimitAddressSpaceToWhatIsUsedPlus(size_t room)
{
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r"))
    {
        if (std::fscanf(statm, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    rlimit limit;
    if (pages == 0 || getrlimit(RLIMIT_AS, &limit) != 0)
        return false;
    // With 4096-byte pages, 1000 pages and room 8192 give 4104192 bytes; the hard limit keeps its
    // value.
    limit.rlim_cur = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + rlim_t(room);
    return setrlimit(RLIMIT_AS, &limit) == 0;
}

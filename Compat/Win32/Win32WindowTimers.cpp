// The timer resolution requests: counted per period, as the shell asks
// for one and gives it back.
#include "Compat/Win32/Win32WindowState.h"

#include <map>
#include <mutex>

using namespace win32_window;

namespace
{
std::map<UINT, int> gTimerPeriods;
} // namespace

UINT timeBeginPeriod(UINT period)
{
    if (period == 0)
        return TIMERR_NOCANDO;
    std::lock_guard<std::recursive_mutex> lock(Lock());
    ++gTimerPeriods[period];
    return TIMERR_NOERROR;
}

UINT timeEndPeriod(UINT period)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    auto it = gTimerPeriods.find(period);
    if (it == gTimerPeriods.end() || it->second == 0)
        return TIMERR_NOCANDO;
    --it->second;
    return TIMERR_NOERROR;
}

int GetTimerPeriodRequestCount(UINT period)
{
    std::lock_guard<std::recursive_mutex> lock(Lock());
    auto it = gTimerPeriods.find(period);
    return it == gTimerPeriods.end() ? 0 : it->second;
}

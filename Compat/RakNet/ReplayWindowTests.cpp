/*
 * Feeds one window a fixed sequence of counters, each answer depending on those before: after 100,
 * 37 (age 63) is taken and 36 (age 64) refused.
 */
#include "Compat/RakNet/ReplayWindow.h"

#include <gtest/gtest.h>

TEST(ReplayWindow, TakesEachCounterOnceInAnyOrderWithinSixtyFour)
{
    RakNet::ReplayWindow w;
    struct Step
    {
        uint64_t counter;
        bool accepted;
    };
    const Step steps[] = {
        {0, false},  {1, true},   {1, false}, {3, true},    {2, true},   {2, false},  {100, true},  {37, true},
        {36, false}, {37, false}, {99, true}, {100, false}, {200, true}, {137, true}, {136, false},
    };
    for (const Step& s : steps)
        EXPECT_EQ(w.Accept(s.counter), s.accepted) << s.counter;
}

// The main of every test executable.
#include "Tests/Support/ProcessSetUp.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    InitializeProcessForTests();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "Tests/Support/ProcessSetUp.h"

void InitializeProcessForTests()
{
}

/*
 * These bodies take no arguments, keep no state and give back at most a fixed zero, null or bool.
 */
#include "Runtime/ScriptBindings/TrivialBindings.h"

namespace TrivialICalls
{
void DoNothing() {}
int ReturnZero()
{
    return 0;
}
void* ReturnNull()
{
    return nullptr;
}
float ReturnZeroFloat()
{
    return 0.0f;
}
double ReturnZeroDouble()
{
    return 0.0;
}
long long ReturnZeroInt64()
{
    return 0;
}
bool ReturnFalse()
{
    return false;
}
bool ReturnTrue()
{
    return true;
}
} // namespace TrivialICalls

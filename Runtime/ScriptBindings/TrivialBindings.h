#pragma once
// The shared trivial bodies that internal calls without an effect in this
// player are bound to. Any thread; they touch nothing.

namespace TrivialICalls
{
void DoNothing();
int ReturnZero();
void* ReturnNull();
float ReturnZeroFloat();
double ReturnZeroDouble();
long long ReturnZeroInt64();
bool ReturnFalse();
bool ReturnTrue();
} // namespace TrivialICalls

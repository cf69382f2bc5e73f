#include "Runtime/UI/UIBindings.h"

void RegisterUIInternalCalls()
{
}

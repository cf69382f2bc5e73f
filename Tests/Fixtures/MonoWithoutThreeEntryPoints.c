/* A runtime library that defines every entry point as an empty function;
   its export list hides three of them. */
#define DO_API(name)                                                                                                   \
    void name(void) {}
#include "Runtime/Mono/MonoFunctionList.h"

#pragma once
// How much of a program's code the device stand-in takes: a DXBC container
// (its size from its header) or a shader model 3 token stream (version
// token to end token, instruction and comment lengths walked). Pure: any
// thread.

#include <cstddef>
#include <string>

// False with `error` for code that is neither within `limit` bytes: a
// container whose size is past the limit or below its header, a version
// token of another stage (or none), a stream without its end token.
bool MeasureD3D9ProgramCode(const void* code, size_t limit, bool vertex, size_t* bytes, bool* dxbc, std::string* error);

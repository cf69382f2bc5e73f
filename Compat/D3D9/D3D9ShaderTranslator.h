#pragma once
// Shader model 3 programs to DXBC for the Direct3D 9 device stand-in.

#include "Compat/Win32/Win32Types.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A vs_3_0 or ps_3_0 token stream of `tokenCount` tokens (version token to
// end token) as a shader model 5 DXBC container in `dxbc`; false with
// `error` for a stream it cannot translate.
bool D3D9TranslateShaderModel3(const DWORD* tokens, size_t tokenCount, std::vector<uint8_t>& dxbc, std::string& error);

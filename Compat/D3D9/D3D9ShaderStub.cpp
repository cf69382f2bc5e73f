// The translation hook's stand-in until a translator is linked: a weak
// definition that a real one replaces.
#include "Compat/D3D9/D3D9ShaderTranslator.h"

__attribute__((weak)) bool D3D9TranslateShaderModel3(const DWORD* /*tokens*/, size_t /*tokenCount*/,
                                                     std::vector<uint8_t>& dxbc, std::string& error)
{
    dxbc.clear();
    error = "no shader model 3 translator is linked";
    return false;
}

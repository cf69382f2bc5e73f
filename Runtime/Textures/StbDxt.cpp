// The DXT block encoder's implementation, compiled once from the system's
// header (which uses memcpy without including its header).
#include <cstring>

#define STB_DXT_IMPLEMENTATION
#include <stb/stb_dxt.h>

#pragma once
// The engine version this player is: its data files and build settings name
// it, scripts read it, and the builder writes it into every game it makes.

#define QUELT_ENGINE_VERSION "5.3.1p2"
#define QUELT_ENGINE_REVISION "49544457ab1d"

inline constexpr char kQueltEngineVersion[] = QUELT_ENGINE_VERSION;

#!/usr/bin/env bash
# Installs what is missing, builds (which writes the demo game's data folder
# beside the player) and plays the demo game. Extra arguments go to the
# player; its exit code is this script's.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${QUELT_BUILD_DIR:-$ROOT/build}"

"$ROOT/Tools/build.sh"
# The build makes the demo game; write it again if it went missing since.
if [ ! -f "$BUILD/Player/QueltPlayer_Data/globalgamemanagers" ]; then
  "$BUILD/Tools/GameBuilder/GameBuilder" demo "$BUILD/Player/QueltPlayer_Data" --windowed
fi
exec "$BUILD/Player/QueltPlayer" "$@"

#!/usr/bin/env bash
# Installs what is missing, builds, builds the demo game's data folder and
# plays it. Extra arguments go to the player.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${QUELT_BUILD_DIR:-$ROOT/build}"

"$ROOT/Tools/build.sh"
exec "$BUILD/Player/QueltPlayer" "$@"

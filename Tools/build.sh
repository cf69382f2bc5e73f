#!/usr/bin/env bash
# Installs what is missing and builds into build/ (or $QUELT_BUILD_DIR).
# Arguments, and QUELT_CMAKE_ARGS, go to the first configuration.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${QUELT_BUILD_DIR:-$ROOT/build}"
read -r -a CMAKE_ARGS <<<"${QUELT_CMAKE_ARGS:-}"

"$ROOT/Tools/install-dependencies.sh"
export CCACHE_BASEDIR="$ROOT"
export CCACHE_NOHASHDIR=true
if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja "${CMAKE_ARGS[@]}" "$@" >/dev/null
fi
cmake --build "$BUILD" -- -j"$(nproc)" ${CI:+-v}

#!/usr/bin/env bash
# Installs what is missing and builds into build/ (or $QUELT_BUILD_DIR).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${QUELT_BUILD_DIR:-$ROOT/build}"

"$ROOT/Tools/install-dependencies.sh"
export CCACHE_BASEDIR="$ROOT"
export CCACHE_NOHASHDIR=true
if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja "$@" >/dev/null
fi
cmake --build "$BUILD" -- -j"$(nproc)" ${CI:+-v}

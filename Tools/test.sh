#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test in parallel.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${QUELT_BUILD_DIR:-$ROOT/build}"

"$ROOT/Tools/build.sh"
# The software rasteriser compiles every shader a player or a device test
# uses; each player's own cache folder is new, so the tests share one cache
# for the run, and a program the tests draw with is compiled once.
export MESA_SHADER_CACHE_DIR="${MESA_SHADER_CACHE_DIR:-$BUILD/mesa-shader-cache}"
# Many tests build the same game's scripts: each is compiled once per tree.
export QUELT_SCRIPT_COMPILE_CACHE="${QUELT_SCRIPT_COMPILE_CACHE:-$BUILD/script-compile-cache}"
# The tests' windows are small: two rasteriser threads draw them as fast as
# one a core, which only hand tiles around and burn the cores the other
# tests wait for.
export LP_NUM_THREADS="${LP_NUM_THREADS:-2}"
cd "$BUILD"
args=(-j"$(nproc)" --timeout 900)
if [ "${CI:-}" = "true" ]; then
  args+=(--output-on-failure)
fi
exec ctest "${args[@]}" "$@"

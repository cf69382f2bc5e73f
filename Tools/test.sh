#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test in parallel.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${QUELT_BUILD_DIR:-$ROOT/build}"

"$ROOT/Tools/build.sh"
cd "$BUILD"
args=(-j"$(nproc)" --timeout 900)
if [ "${CI:-}" = "true" ]; then
  args+=(--output-on-failure)
fi
exec ctest "${args[@]}" "$@"

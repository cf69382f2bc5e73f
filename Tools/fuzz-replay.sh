#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and every
# undefined-behaviour check, stopping at the first) into build-fuzz/ (or
# $QUELT_FUZZ_BUILD_DIR), and runs each seed of their corpora
# (Tests/Corpus/<Name>/) through its target once: no fuzzing, only what the
# seeds reach, so that a source clang alone refuses, or a seed that clang's
# checks stop, shows at once. Only the fuzz targets and what they link are
# built, at -O1 with line tables; the tests and tools are left to the other
# trees. Also checks that the build still stops on undefined behaviour.
# "--build-only" builds without replaying. QUELT_CMAKE_ARGS adds arguments to
# the first configuration.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${QUELT_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}"
BUILD_ONLY=0
if [ "${1:-}" = "--build-only" ]; then
  BUILD_ONLY=1
  shift
fi
read -r -a CMAKE_ARGS <<<"${QUELT_CMAKE_ARGS:-}"

"$ROOT/Tools/install-dependencies.sh"
export CCACHE_BASEDIR="$ROOT"
export CCACHE_NOHASHDIR=true
if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DQUELT_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DQUELT_BUILD_TESTS=OFF -DQUELT_BUILD_BENCHMARKS=OFF \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" \
    "${CMAKE_ARGS[@]}" >/dev/null
fi

# Every <library>_<Name>Fuzz target (the build files first brought up to
# date, so that a new fuzzer is among them), and the undefined-behaviour check.
ninja -C "$BUILD" build.ninja >/dev/null
mapfile -t TARGETS < <(ninja -C "$BUILD" -t targets all | sed -n 's/^\(quelt_[A-Za-z0-9_]*Fuzz\): phony$/\1/p' | sort)
if [ ${#TARGETS[@]} -eq 0 ]; then
  echo "no fuzz targets in $BUILD" >&2
  exit 1
fi
cmake --build "$BUILD" --target "${TARGETS[@]}" quelt_fuzz_undefined_behavior_check -- -j"$(nproc)"
if [ "$BUILD_ONLY" = 1 ]; then
  exit 0
fi

# replay <target>: runs its seeds once each, with a temporary folder of its
# own that it must leave empty; writes one line, and on a fault the end of
# the run's output, to <folder>.result.
replay() {
  local target="$1" name corpus exe work log result status=0
  name="${target##*_}"
  corpus="$ROOT/Tests/Corpus/$name"
  [ -d "$corpus" ] || return 0
  exe="$(find "$BUILD" -name "$target" -type f -perm -u+x -print -quit)"
  work="$BUILD/Testing/replay/$name"
  log="$work.log"
  result="$work.result"
  rm -rf "$work"
  mkdir -p "$work"
  shopt -s nullglob
  local seeds=("$corpus"/*)
  local start=$SECONDS
  # Files, not the folder: libFuzzer then runs each once and writes nothing.
  TMPDIR="$work" "$exe" -timeout=120 -rss_limit_mb=2560 "${seeds[@]}" >"$log" 2>&1 || status=$?
  if [ "$status" -eq 0 ] && [ -n "$(ls -A "$work")" ]; then
    echo "left files behind: $(ls -A "$work" | head -n 5 | tr '\n' ' ')" >>"$log"
    status=1
  fi
  if [ "$status" -ne 0 ]; then
    { echo "FAIL $name (${#seeds[@]} seeds, exit code $status):"; tail -n 40 "$log"; } >"$result"
    return 1
  fi
  rm -rf "$work"
  echo "ok   $name (${#seeds[@]} seeds, $((SECONDS - start)) s)" >"$result"
}
export -f replay
export ROOT BUILD
rm -rf "$BUILD/Testing/replay"
status=0
printf '%s\n' "${TARGETS[@]}" | xargs -P "$(nproc)" -I{} bash -c 'replay "$@"' _ {} || status=1
cat "$BUILD"/Testing/replay/*.result
(cd "$BUILD" && ctest -R '^Fuzz\.' --output-on-failure) || status=1
exit "$status"

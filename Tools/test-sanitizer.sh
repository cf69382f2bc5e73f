#!/usr/bin/env bash
# Builds the tests with a sanitizer and runs them: "address" (AddressSanitizer
# with UndefinedBehaviorSanitizer, built with clang, every test and every fuzz
# corpus; every memory label then goes to the system allocator) or "thread"
# (ThreadSanitizer, the test programs that run threads: see
# QUELT_THREAD_TESTS_ONLY). Benchmarks are left out. Each
# test program runs as a few shards of its tests (QUELT_TEST_SHARDS), not as
# one process a test.
# "--build-only" after the kind builds without running; other arguments go to
# ctest. QUELT_CMAKE_ARGS adds arguments to the first configuration.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
KIND="${1:?usage: test-sanitizer.sh thread|address [--build-only] [ctest arguments]}"
shift
BUILD_ONLY=0
if [ "${1:-}" = "--build-only" ]; then
  BUILD_ONLY=1
  shift
fi
# The corpus replays feed the parsers hostile input, which is for
# AddressSanitizer to watch; ThreadSanitizer does not build them again.
# The address tree builds with clang: the plain and thread trees' g++ and it
# then each refuse what the other takes, and its sanitizers' checks (clang's
# undefined-behaviour checks are a wider set) see every test and every seed.
case "$KIND" in
  thread) OPTION=QUELT_SANITIZE_THREAD; EXTRA=(-DQUELT_BUILD_FUZZ_REGRESSION=OFF) ;;
  address) OPTION=QUELT_SANITIZE_ADDRESS; EXTRA=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
  *) echo "unknown sanitizer: $KIND" >&2; exit 2 ;;
esac
BUILD="$ROOT/build-$KIND"
read -r -a CMAKE_ARGS <<<"${QUELT_CMAKE_ARGS:-}"

"$ROOT/Tools/install-dependencies.sh"
export CCACHE_BASEDIR="$ROOT"
export CCACHE_NOHASHDIR=true
if [ ! -f "$BUILD/build.ninja" ]; then
  # -O1 -g1: the sanitizer trees build in about 40% less time than at -O2 -g,
  # and their reports still name files and lines.
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -D$OPTION=ON -DQUELT_BUILD_BENCHMARKS=OFF "${EXTRA[@]}" \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" \
    "${CMAKE_ARGS[@]}" >/dev/null
fi
cmake --build "$BUILD" -- -j"$(nproc)"
if [ "$BUILD_ONLY" = 1 ]; then
  exit 0
fi
cd "$BUILD"
# One shader cache for the run's players and device tests (Tools/test.sh).
export MESA_SHADER_CACHE_DIR="${MESA_SHADER_CACHE_DIR:-$BUILD/mesa-shader-cache}"
# Many tests build the same game's scripts: each is compiled once per tree.
export QUELT_SCRIPT_COMPILE_CACHE="${QUELT_SCRIPT_COMPILE_CACHE:-$BUILD/script-compile-cache}"
# Two software rasteriser threads for the tests' small windows (Tools/test.sh).
export LP_NUM_THREADS="${LP_NUM_THREADS:-2}"
args=(-j"$(nproc)" --timeout 900)
if [ "${CI:-}" = "true" ]; then
  args+=(--output-on-failure)
fi
# The test binaries carry the same suppressions; the players and tools the
# tests start read them from here.
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1 second_deadlock_stack=1} suppressions=$ROOT/Tests/Support/ThreadSanitizerSuppressions.txt"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1 halt_on_error=1}"
exec ctest "${args[@]}" "$@"

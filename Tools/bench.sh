#!/usr/bin/env bash
# Builds the benchmarks (RelWithDebInfo, into build-bench/ or
# $QUELT_BENCH_BUILD_DIR), runs every benchmark executable three times per
# benchmark for at least $QUELT_BENCH_MIN_TIME seconds each (default 3), and
# prints one table: benchmark, peer, ratio (median of the three), aim, and
# whether the aim is met. Every row comes from the executables' own output:
# the peer is the benchmark's label, the aim its "aim" counter beside
# "ratio", and a counter "<c>_aim_min" states a floor for counter <c>.
# Extra arguments go to every executable (for example a --benchmark_filter).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${QUELT_BENCH_BUILD_DIR:-$ROOT/build-bench}"
MIN_TIME="${QUELT_BENCH_MIN_TIME:-3}"

"$ROOT/Tools/install-dependencies.sh"
export CCACHE_BASEDIR="$ROOT"
export CCACHE_NOHASHDIR=true
if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELT_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$BUILD" -- -j"$(nproc)" >/dev/null

OUT="$(mktemp -d)"
trap 'rm -rf "$OUT"' EXIT
mapfile -t executables < <(find "$BUILD" -type f -name '*_benchmarks' -perm -u+x | sort)
if [ ${#executables[@]} -eq 0 ]; then
  echo "No benchmark executables under $BUILD" >&2
  exit 1
fi
for exe in "${executables[@]}"; do
  name="$(basename "$exe")"
  echo "Running $name ..." >&2
  # Console output goes to a log beside the results; the table is made from
  # the JSON results only.
  if ! (cd "$(dirname "$exe")" && "$exe" --benchmark_min_time="$MIN_TIME" --benchmark_repetitions=3 \
        --benchmark_report_aggregates_only=true --benchmark_out="$OUT/$name.json" \
        --benchmark_out_format=json "$@" >"$OUT/$name.log" 2>&1); then
    echo "$name failed; its output:" >&2
    cat "$OUT/$name.log" >&2
    exit 1
  fi
done

# One row per benchmark (the median aggregate of its repetitions), and one
# more per rate aim.
jq -r '
  .benchmarks[]
  | select(.run_type == "aggregate" and .aggregate_name == "median")
  | . as $b
  | ($b.run_name // ($b.name | sub("_median$"; ""))) as $name
  | (($b.label // "") | if . == "" then "-" else . end) as $peer
  | ( if ($b | has("ratio")) then
        [$name, $peer, "ratio", ($b.ratio | tostring),
         (if ($b | has("aim")) then ($b.aim | tostring) else "-" end),
         (if ($b | has("aim")) then (if $b.ratio <= $b.aim then "met" else "MISSED" end) else "-" end)]
      else empty end ),
    ( $b | to_entries[] | select(.key | endswith("_aim_min")) | .key as $k
      | ($k | sub("_aim_min$"; "")) as $c
      | [$name, $peer, $c, (($b[$c] // 0) | tostring), (">= " + (.value | tostring)),
         (if ($b[$c] // 0) >= .value then "met" else "MISSED" end)] )
  | @tsv' "$OUT"/*.json >"$OUT/rows.tsv"

awk -F '\t' '
  function num(v) { return (v ~ /^-?[0-9]/) ? sprintf("%.3g", v) : v }
  BEGIN { printf "%-52s %-34s %-16s %10s %10s  %s\n", "benchmark", "peer", "measure", "median", "aim", "result" }
  { aim = ($5 ~ /^>= /) ? ">= " num(substr($5, 4)) : num($5)
    printf "%-52s %-34s %-16s %10s %10s  %s\n", $1, $2, $3, num($4), aim, $6 }' "$OUT/rows.tsv"

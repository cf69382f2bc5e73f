#!/usr/bin/env bash
# Runs .ci/run the way its budget is stated: a fresh clone of the committed
# HEAD (or of the revision given) in a temporary folder, on two cores
# (taskset -c 0,1), with an empty compiler cache and CI=true; then prints the
# stage times. The clone and its cache are removed afterwards unless
# QUELT_KEEP_BUDGET_CLONE=1. The run's log is kept: $QUELT_BUDGET_LOG, else
# /tmp/quelt-ci-budget.<pid>.log.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
REV="$(git -C "$ROOT" rev-parse --verify "${1:-HEAD}^{commit}")"
LOG="${QUELT_BUDGET_LOG:-/tmp/quelt-ci-budget.$$.log}"
CORES="${QUELT_BUDGET_CORES:-0,1}"

"$ROOT/Tools/install-dependencies.sh"
WORK="$(mktemp -d "${TMPDIR:-/tmp}/quelt-ci-budget.XXXXXX")"
cleanup() {
  if [ "${QUELT_KEEP_BUDGET_CLONE:-}" != 1 ]; then
    rm -rf "$WORK"
  else
    echo "Clone kept in $WORK/src" >&2
  fi
}
trap cleanup EXIT

git clone --quiet --no-local "$ROOT" "$WORK/src"
git -C "$WORK/src" checkout --quiet --detach "$REV"
mkdir -p "$WORK/ccache"
echo "Running .ci/run of $(git -C "$WORK/src" rev-parse --short HEAD) on cores $CORES, cold; log: $LOG" >&2
start=$(date +%s)
status=0
(
  cd "$WORK/src"
  # Nothing of this machine's own settings: an empty cache, the CI
  # defaults.
  env -u QUELT_CMAKE_ARGS -u QUELT_BUILD_DIR -u QUELT_ARTIFACT_DIR \
    CCACHE_DIR="$WORK/ccache" CI=true taskset -c "$CORES" .ci/run
) >"$LOG" 2>&1 || status=$?
echo "Whole run: $(( $(date +%s) - start )) s, exit code $status" >&2
sed -n '/^Stage times/,$p' "$LOG"
exit "$status"

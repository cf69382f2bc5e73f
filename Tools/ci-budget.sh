#!/usr/bin/env bash
# Runs .ci/run the way its budget is stated: a fresh clone of the committed
# HEAD (or of the revision given) in a temporary folder, on two cores
# (taskset -c 0,1, or $QUELT_BUDGET_CORES), with an empty compiler cache and
# CI=true; then prints the
# stage times. The clone and its cache are removed afterwards unless
# QUELT_KEEP_BUDGET_CLONE=1. The run's log is kept: $QUELT_BUDGET_LOG, else
# /tmp/quelt-ci-budget.<pid>.log. With --warm first, the clone builds with
# the usual compiler cache on every core instead.
set -euo pipefail
WARM=0
if [ "${1:-}" = "--warm" ]; then
  WARM=1
  shift
fi
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
REV="$(git -C "$ROOT" rev-parse --verify "${1:-HEAD}^{commit}")"
LOG="${QUELT_BUDGET_LOG:-/tmp/quelt-ci-budget.$$.log}"
CORES="${QUELT_BUDGET_CORES:-0,1}"

"$ROOT/Tools/install-dependencies.sh"
WORK="$(mktemp -d "${TMPDIR:-/tmp}/quelt-ci-budget.XXXXXX")"
# As a clone anywhere else: other users may enter it (mktemp makes it 0700).
chmod 755 "$WORK"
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
# Nothing of this machine's own settings: an empty cache on two cores (or
# the usual cache on every core), the CI defaults.
run=(env -u QUELT_CMAKE_ARGS -u QUELT_BUILD_DIR -u QUELT_ARTIFACT_DIR CI=true)
if [ "$WARM" = 1 ]; then
  how="on every core, with the usual compiler cache"
else
  mkdir -p "$WORK/ccache"
  run+=(CCACHE_DIR="$WORK/ccache" taskset -c "$CORES")
  how="on cores $CORES, cold"
fi
echo "Running .ci/run of $(git -C "$WORK/src" rev-parse --short HEAD) $how; log: $LOG" >&2
start=$(date +%s)
status=0
(cd "$WORK/src" && "${run[@]}" .ci/run) >"$LOG" 2>&1 || status=$?
echo "Whole run: $(( $(date +%s) - start )) s, exit code $status" >&2
sed -n '/^Stage times/,$p' "$LOG"
exit "$status"

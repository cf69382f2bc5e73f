#!/usr/bin/env bash
# Runs every command the README shows in a ```sh block, from the repository
# root, and checks that each ends as the README says: exit code 0 unless a
# comment line after it says "# exit code N", every text that a
# "# output shows "TEXT"" line names in its output (standard output and
# error together), and none that a "# output lacks "TEXT"" line names.
# Other comment lines are for the reader. A block of
# another language right after a line "`PATH`:" must be that file as it
# stands.
#   Tools/check-readme.sh [--after-tests] [--only REGEX] [--scratch] [README]
# --after-tests: Tools/test.sh has just run (as in .ci/run) and is not run
#   again. --only: run only the commands that match. --scratch: run in a new
#   folder that links to the repository's entries and to the build's programs
#   (build/Tools, build/Player), so that what the commands write stays out of
#   both.
# Exit code 0 when every command ends as shown, else 1 with each failure.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${QUELT_BUILD_DIR:-$ROOT/build}"
after_tests=0
only=""
scratch=0
readme="$ROOT/README.md"
while [ $# -gt 0 ]; do
  case "$1" in
    --after-tests) after_tests=1 ;;
    --only) shift; only="${1:-}" ;;
    --scratch) scratch=1 ;;
    -*) echo "usage: $0 [--after-tests] [--only REGEX] [--scratch] [README]" >&2; exit 2 ;;
    *) readme="$1" ;;
  esac
  shift
done
[ -f "$readme" ] || { echo "FAIL: no README at $readme"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/check-readme.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
run_in="$ROOT"
if [ "$scratch" -eq 1 ]; then
  run_in="$work/root"
  mkdir -p "$run_in/build"
  for entry in "$ROOT"/* "$ROOT"/.[!.]*; do
    [ -e "$entry" ] || continue
    name=$(basename "$entry")
    [ "$name" = build ] || ln -s "$entry" "$run_in/$name"
  done
  # The programs the commands run; what they write goes into the new folder.
  for entry in Tools Player; do
    [ -e "$BUILD/$entry" ] && ln -s "$BUILD/$entry" "$run_in/build/$entry"
  done
fi

# The commands, one a line: CODE, TEXTS, LACKS and COMMAND between record
# separators (no white space, so that an empty field stays a field), TEXTS
# and LACKS joined by unit separators.
awk '
  function flush() {
    if (command != "") printf "%s\036%s\036%s\036%s\n", code, texts, lacks, command
    command = ""; code = 0; texts = ""; lacks = ""
  }
  /^```sh[[:space:]]*$/ { inside = 1; next }
  inside && /^```/ { flush(); inside = 0; next }
  !inside { next }
  /^[[:space:]]*$/ { next }
  /^[[:space:]]*#[[:space:]]*exit code [0-9]+[[:space:]]*$/ {
    match($0, /[0-9]+/); code = substr($0, RSTART, RLENGTH); next
  }
  /^[[:space:]]*#[[:space:]]*output shows "/ {
    text = $0
    sub(/^[[:space:]]*#[[:space:]]*output shows "/, "", text)
    sub(/"[[:space:]]*$/, "", text)
    gsub(/\\"/, "\"", text)
    texts = texts (texts == "" ? "" : "\037") text
    next
  }
  /^[[:space:]]*#[[:space:]]*output lacks "/ {
    text = $0
    sub(/^[[:space:]]*#[[:space:]]*output lacks "/, "", text)
    sub(/"[[:space:]]*$/, "", text)
    gsub(/\\"/, "\"", text)
    lacks = lacks (lacks == "" ? "" : "\037") text
    next
  }
  /^[[:space:]]*#/ { next }
  { flush(); command = $0 }
  END { flush() }
' "$readme" >"$work/commands"

count=0
files=0
failed=0

# A block of another language right after a line "`PATH`:" shows that
# file of the repository: it must be the file as it stands.
awk -v dir="$work" '
  /^```[a-z]+[[:space:]]*$/ && !inside {
    inside = 1
    if (last ~ /^`[^`]+`:[[:space:]]*$/ && $0 !~ /^```sh/) {
      path = last; sub(/^`/, "", path); sub(/`:[[:space:]]*$/, "", path)
      n++; out = dir "/shown." n; print path > (dir "/shown." n ".path"); printf "" > out
    } else out = ""
    next
  }
  inside && /^```/ { inside = 0; if (out != "") close(out); out = ""; last = ""; next }
  inside { if (out != "") print > out; next }
  !/^[[:space:]]*$/ { last = $0 }
' "$readme"
for shown in "$work"/shown.*.path; do
  [ -e "$shown" ] || continue
  path=$(cat "$shown")
  files=$((files + 1))
  if cmp -s "${shown%.path}" "$ROOT/$path"; then
    echo "ok: the README shows $path as it is"
  else
    failed=$((failed + 1))
    echo "FAIL: the README shows $path otherwise than the file is"
    diff "${shown%.path}" "$ROOT/$path" 2>&1 | head -n 20 | sed 's/^/    /'
  fi
done

while IFS=$'\036' read -r code texts lacks command; do
  if [ -n "$only" ] && ! [[ "$command" =~ $only ]]; then
    continue
  fi
  if [ "$after_tests" -eq 1 ] && [ "$command" = "Tools/test.sh" ]; then
    echo "skipped (just run): $command"
    continue
  fi
  count=$((count + 1))
  out="$work/out.$count"
  (cd "$run_in" && timeout 1800 bash -c "$command") >"$out" 2>&1 </dev/null
  rc=$?
  problem=""
  [ "$rc" -eq "$code" ] || problem="exit code $rc, the README says $code"
  if [ -z "$problem" ] && [ -n "$texts" ]; then
    IFS=$'\037' read -r -a wanted <<<"$texts"
    for text in "${wanted[@]}"; do
      grep -qF -- "$text" "$out" || { problem="its output does not show \"$text\""; break; }
    done
  fi
  if [ -z "$problem" ] && [ -n "$lacks" ]; then
    IFS=$'\037' read -r -a unwanted <<<"$lacks"
    for text in "${unwanted[@]}"; do
      ! grep -qF -- "$text" "$out" || { problem="its output shows \"$text\""; break; }
    done
  fi
  if [ -z "$problem" ]; then
    echo "ok: $command"
  else
    failed=$((failed + 1))
    echo "FAIL: $command: $problem"
    tail -n 20 "$out" | sed 's/^/    /'
  fi
done <"$work/commands"

if [ "$count" -eq 0 ]; then
  echo "FAIL: the README shows no command to check${only:+ (matching $only)}"
  exit 1
fi
[ "$failed" -eq 0 ] || { echo "$failed of $((count + files)) README checks failed"; exit 1; }
echo "All $count README commands end as the README says, and its $files files are shown as they are"

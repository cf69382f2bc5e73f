#!/usr/bin/env bash
# Fails when a C++ source or header, or a C# source of the managed assemblies
# under Managed/, is not laid out as .clang-format says, naming each file and
# showing clang-format's first complaint about it. The test games' scripts and
# docs/FirstGame are left as their authors wrote them (README.md quotes one).
# With BASE, only the files changed between BASE and the work tree are
# checked; without it, every tracked one.
#   check-format.sh [BASE]
set -euo pipefail
ROOT="$(git rev-parse --show-toplevel)"
cd "$ROOT"
command -v clang-format >/dev/null || { echo "clang-format is missing (Tools/install-dependencies.sh installs it)"; exit 1; }
patterns=('*.cpp' '*.h' '*.hpp' '*.cc' 'Managed/*.cs')
if [ $# -gt 0 ]; then
  mapfile -t files < <(git diff --name-only --diff-filter=ACMR "$1" -- "${patterns[@]}")
else
  mapfile -t files < <(git ls-files -- "${patterns[@]}")
fi
[ ${#files[@]} -gt 0 ] || { echo "No C++ or C# files to check"; exit 0; }
report="$(mktemp)"
trap 'rm -f "$report"' EXIT
# One clang-format for many files, in parallel (starting it costs more than
# checking a file); only a group that fails is checked again file by file, so
# that each file that differs prints its name.
printf '%s\0' "${files[@]}" |
  xargs -0 -P "$(nproc)" -n 128 sh -c 'clang-format --dry-run -Werror "$@" >/dev/null 2>&1 && exit 0
    for f; do clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || echo "$f"; done' sh \
  >"$report"
if [ -s "$report" ]; then
  sort "$report" | while read -r f; do
    echo "Not formatted: $f (clang-format -i \"$f\")"
    clang-format --dry-run "$f" 2>&1 | head -n 3
  done
  echo "$(wc -l <"$report") of ${#files[@]} files are not formatted"
  exit 1
fi
echo "${#files[@]} files formatted"

#!/usr/bin/env bash
# Fails when a C++ source or header, or a C# source of the managed assemblies
# under Managed/, is not laid out as .clang-format says, naming each file and
# showing the first difference. C# is clang-format's layout with each simple
# accessor joined back onto one line (Tools/format-cs.py). The test games'
# scripts and docs/FirstGame are left as their authors wrote them (README.md
# quotes one). With BASE, only the files changed between BASE and the work
# tree are checked; without it, every tracked one. With --fix, those files
# are laid out so instead of checked.
#   check-format.sh [--fix] [BASE]
set -euo pipefail
ROOT="$(git rev-parse --show-toplevel)"
TOOLS="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "$ROOT"
command -v clang-format >/dev/null || { echo "clang-format is missing (Tools/install-dependencies.sh installs it)"; exit 1; }
fix=()
if [ "${1:-}" = --fix ]; then
  fix=(--fix)
  shift
fi
patterns=('*.cpp' '*.h' '*.hpp' '*.cc' 'Managed/*.cs')
if [ $# -gt 0 ]; then
  mapfile -t files < <(git diff --name-only --diff-filter=ACMR "$1" -- "${patterns[@]}")
else
  mapfile -t files < <(git ls-files -- "${patterns[@]}")
fi
[ ${#files[@]} -gt 0 ] || { echo "No C++ or C# files to check"; exit 0; }
cxx=() cs=()
for f in "${files[@]}"; do
  case "$f" in
    *.cs) cs+=("$f") ;;
    *) cxx+=("$f") ;;
  esac
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The C# goes beside the C++. The C++ goes through one clang-format for many
# files, in parallel (starting it costs more than checking a file); only a
# group that fails is checked again file by file, so that each file that
# differs prints its name.
touch "$work/cs" "$work/cxx"
cs_status=0
if [ ${#cs[@]} -gt 0 ]; then
  python3 "$TOOLS/format-cs.py" "${fix[@]}" "${cs[@]}" >"$work/cs" &
  cs_pid=$!
fi
if [ ${#cxx[@]} -gt 0 ] && [ ${#fix[@]} -gt 0 ]; then
  printf '%s\0' "${cxx[@]}" | xargs -0 -P "$(nproc)" -n 128 clang-format -i
elif [ ${#cxx[@]} -gt 0 ]; then
  printf '%s\0' "${cxx[@]}" |
    xargs -0 -P "$(nproc)" -n 128 sh -c 'clang-format --dry-run -Werror "$@" >/dev/null 2>&1 && exit 0
      for f; do clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || echo "$f"; done' sh \
    >"$work/cxx"
fi
[ ${#cs[@]} -eq 0 ] || wait "$cs_pid" || cs_status=$?
if [ ${#fix[@]} -gt 0 ]; then
  cat "$work/cs"
  [ "$cs_status" -eq 0 ] || exit "$cs_status"
  echo "${#files[@]} files laid out as .clang-format says"
  exit 0
fi
sort "$work/cxx" | while read -r f; do
  echo "Not formatted: $f (clang-format -i \"$f\")"
  clang-format --dry-run "$f" 2>&1 | head -n 3
done
cat "$work/cs"
cs_bad=$(grep -c '^Not formatted: ' "$work/cs" || true)
[ "$cs_status" -eq 0 ] || [ "$cs_bad" -gt 0 ] || { echo "Tools/format-cs.py failed"; exit 1; }
bad=$(($(wc -l <"$work/cxx") + cs_bad))
if [ "$bad" -gt 0 ]; then
  echo "$bad of ${#files[@]} files are not formatted (Tools/check-format.sh --fix lays them out)"
  exit 1
fi
echo "${#files[@]} files formatted"

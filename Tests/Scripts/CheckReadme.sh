#!/usr/bin/env bash
# The README check (Tools/check-readme.sh) on READMEs of its own and on a
# broken copy of the real one: it passes only when every command ends as
# its README says, and fails on a command that fails.
#   CheckReadme.sh CHECK README BUILD WORK
set -uo pipefail
check="$1"
readme="$2"
export QUELT_BUILD_DIR="$3"
work="$4"
source "$(dirname "${BASH_SOURCE[0]}")/PlayerRun.sh"
own_work_folder "$work"
log="$work/check.log"

# expect CODE FILE [ARGUMENTS...]: the check's exit code on that README.
expect() {
  local code="$1" file="$2"
  shift 2
  "$check" "$@" "$file" >"$log" 2>&1
  local rc=$?
  [ "$rc" -eq "$code" ] || fail "$(basename "$file"): the check ended with $rc, not $code"
}

block() { printf '```sh\n%s\n```\n' "$1"; }
block 'true' >"$work/passing.md"
block 'false' >"$work/failing.md"
block $'false\n# exit code 1' >"$work/expected-failure.md"
block $'echo "one two"\n# output shows "one two"' >"$work/shown.md"
block $'echo "one"\n# output shows "two"' >"$work/not-shown.md"
block $'echo "one"\n# output lacks "two"' >"$work/lacking.md"
block $'echo "made; fell back"\n# output shows "made"\n# output lacks "fell back"' >"$work/not-lacking.md"
printf 'Text\n\n```json\n{"false": true}\n```\n' >"$work/no-command.md"
expect 0 "$work/passing.md"
expect 1 "$work/failing.md"
grep -q '^FAIL: false: exit code 1, the README says 0$' "$log" || fail "no line of the failed command"
expect 0 "$work/expected-failure.md"
expect 0 "$work/shown.md"
expect 1 "$work/not-shown.md"
grep -q 'does not show "two"' "$log" || fail "no line of the missing output"
expect 0 "$work/lacking.md"
expect 1 "$work/not-lacking.md"
grep -q 'shows "fell back"' "$log" || fail "no line of the output that should not be there"
expect 1 "$work/no-command.md"

# The real README's build commands pass; a copy whose description is gone
# fails on that command, and one whose description differs from the file.
only='GameBuilder build'
expect 0 "$readme" --scratch --only "$only"
sed 's|docs/FirstGame/Game.json|docs/FirstGame/Gone.json|' "$readme" >"$work/README.md"
cmp -s "$readme" "$work/README.md" && fail "the README has no command to break"
expect 1 "$work/README.md" --scratch --only "$only"
grep -q '^FAIL: build/Tools/GameBuilder/GameBuilder build docs/FirstGame/Gone.json' "$log" ||
  fail "no line of the broken command"
# A file the README shows must be shown as it stands.
sed 's|"quitAfter": 5|"quitAfter": 6|' "$readme" >"$work/README.md"
cmp -s "$readme" "$work/README.md" && fail "the README shows no description to change"
expect 1 "$work/README.md" --scratch --only "$only"
grep -q '^FAIL: the README shows docs/FirstGame/Game.json otherwise than the file is$' "$log" ||
  fail "no line of the file shown otherwise"
echo "OK"

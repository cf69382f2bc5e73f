#!/usr/bin/env bash
# The format check on a repository of its own holding the project's
# .clang-format: it passes on a formatted file, fails naming a file with one
# misformatted line, and with a base checks only the files changed since. The
# managed assemblies' C# is checked too; a game's scripts elsewhere are not.
#   CheckFormat.sh CHECKER CLANG_FORMAT_FILE WORK
set -uo pipefail
checker="$1" style="$2"
work=$(mktemp -d "$3.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; cat "$work/out" 2>/dev/null; exit 1; }
cd "$work" && git init -q . && git config user.email t@t && git config user.name t || fail "no repository"
mkdir Tools && cp "$checker" Tools/check-format.sh && cp "$style" .clang-format
printf 'int Twice(int value)\n{\n    return value * 2;\n}\n' >Good.cpp
mkdir -p Managed/Engine Game/Scripts
printf 'namespace Probe\n{\n    public class Good\n    {\n        public int Twice(int value) { return value * 2; }\n    }\n}\n' \
  >Managed/Engine/Good.cs
printf 'class  Loose { int Twice(int value) { return value*2; } }\n' >Game/Scripts/Loose.cs
git add -A && git commit -qm good || fail "no first commit"
bash Tools/check-format.sh >"$work/out" 2>&1 || fail "a formatted tree failed"

printf 'int  Thrice(int value) { return value*3; }\n' >Bad.cpp
git add Bad.cpp && git commit -qm bad
bash Tools/check-format.sh >"$work/out" 2>&1 && fail "a misformatted file passed"
grep -q "Not formatted: Bad.cpp" "$work/out" || fail "the misformatted file was not named"
grep -q "Good.cpp" "$work/out" && fail "the formatted file was named"

# Against the first commit, only Bad.cpp is looked at; against the second, none.
bash Tools/check-format.sh HEAD~1 >"$work/out" 2>&1 && fail "the changed misformatted file passed"
bash Tools/check-format.sh HEAD >"$work/out" 2>&1 || fail "an unchanged tree failed"

# A misformatted C# file of a managed assembly fails alone and is named.
clang-format -i Bad.cpp
printf 'namespace Probe\n{\n  class  Bad { int Thrice(int value) { return value*3; } }\n}\n' >Managed/Engine/Bad.cs
git add -A && git commit -qm "bad C#"
bash Tools/check-format.sh >"$work/out" 2>&1 && fail "a misformatted C# file passed"
grep -q "Not formatted: Managed/Engine/Bad.cs" "$work/out" || fail "the misformatted C# file was not named"
grep -q "Good.cs\|Loose.cs\|Bad.cpp" "$work/out" && fail "a formatted or unchecked file was named"
echo "OK"

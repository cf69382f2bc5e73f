#!/usr/bin/env bash
# The format check on a repository of its own holding the project's
# .clang-format: it passes on a formatted file, fails naming a file with one
# misformatted line, and with a base checks only the files changed since. The
# managed assemblies' C# is checked too, a simple accessor on one line; a
# game's scripts elsewhere are not. --fix lays out what the check names.
#   CheckFormat.sh CHECKER CLANG_FORMAT_FILE WORK
set -uo pipefail
checker="$1" style="$2"
work=$(mktemp -d "$3.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; cat "$work/out" 2>/dev/null; exit 1; }
cd "$work" && git init -q . && git config user.email t@t && git config user.name t || fail "no repository"
mkdir Tools && cp "$checker" Tools/check-format.sh && cp "$(dirname "$checker")/format-cs.py" Tools/ &&
  cp "$style" .clang-format
printf 'int Twice(int value)\n{\n    return value * 2;\n}\n' >Good.cpp
mkdir -p Managed/Engine Game/Scripts
# A simple accessor is one line; one of two statements, with a comment that
# would swallow its brace or too wide to join is as clang-format lays it out.
cat >Managed/Engine/Good.cs <<'CS'
namespace Probe
{
    public class Good
    {
        private int m_Count;
        public int Twice(int value) { return value * 2; }
        public int count
        {
            get { return m_Count; }
            set { m_Count = value; }
        }
        public static extern bool enabled
        {
            [System.Runtime.CompilerServices.MethodImpl(256)] get;
        }
        public int twice
        {
            get {
                m_Count++;
                return m_Count * 2;
            }
            set {
                m_Count = value; // so count == value;
            }
        }
        public string wide
        {
            get {
                return "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx";
            }
        }
    }
}
CS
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

# An accessor as clang-format alone leaves it fails; --fix joins it and
# lays out the rest, leaving the game's script alone.
cat >Managed/Engine/Split.cs <<'CS'
namespace Probe
{
    public class Split
    {
        public int count
        {
            get {
                return 1;
            }
        }
    }
}
CS
git add -A && git commit -qm "split accessor"
bash Tools/check-format.sh HEAD~1 >"$work/out" 2>&1 && fail "a split simple accessor passed"
grep -q "Not formatted: Managed/Engine/Split.cs" "$work/out" || fail "the split accessor's file was not named"
bash Tools/check-format.sh --fix >"$work/out" 2>&1 || fail "--fix failed"
grep -q "^            get { return 1; }$" Managed/Engine/Split.cs || fail "--fix did not join the accessor"
git diff --quiet -- Good.cpp Managed/Engine/Good.cs Game || fail "--fix changed a formatted or unchecked file"
bash Tools/check-format.sh >"$work/out" 2>&1 || fail "the tree --fix laid out failed"
echo "OK"

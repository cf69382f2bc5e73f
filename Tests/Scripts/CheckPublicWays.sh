#!/usr/bin/env bash
# The public-way check on a copy of the engine assembly with one extern more
# (Probe.Hidden) that no visible member calls, and one (Probe.Reached) that a
# public member calls through a private helper: it fails naming Hidden and
# not Reached; with Hidden listed it passes; with Reached listed it fails,
# since that one has a way in.
#   CheckPublicWays.sh MCS MONO CHECKER ENGINE_SOURCES EXCEPTIONS MSCORLIB WORK
set -uo pipefail
mcs="$1" mono="$2" checker="$3" sources="$4" exceptions="$5" corlib="$6"
work=$(mktemp -d "$7.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; cat "$work/out" 2>/dev/null; exit 1; }

cat >"$work/Probe.cs" <<'CS'
using System.Runtime.CompilerServices;
namespace QueltEngine
{
    public static class Probe
    {
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Hidden();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Reached();
        static void Helper() { Reached(); }
        public static void Call() { Helper(); }
    }
}
CS
cp "$corlib" "$work/mscorlib.dll"
(cd "$work" && "$mcs" -nologo -noconfig -unsafe -target:library -out:"$work/QueltEngine.dll" \
  $(find "$sources" -name '*.cs' | sort) "$work/Probe.cs" >"$work/out" 2>&1) || fail "the copy did not compile"

"$mono" "$checker" "$exceptions" "$work/QueltEngine.dll" >"$work/out" 2>&1 && fail "the check passed"
grep -q "QueltEngine.Probe::Hidden has no public way in" "$work/out" || fail "Hidden was not named"
grep -q "Probe::Reached" "$work/out" && fail "Reached was named"
[ "$(grep -c "has no public way in" "$work/out")" -eq 1 ] || fail "more than the one extern was named"

cp "$exceptions" "$work/listed.txt"
echo "QueltEngine.Probe::Hidden # only the test's engine calls it" >>"$work/listed.txt"
"$mono" "$checker" "$work/listed.txt" "$work/QueltEngine.dll" >"$work/out" 2>&1 || fail "the check failed with Hidden listed"

echo "QueltEngine.Probe::Reached # listed although a public member calls it" >>"$work/listed.txt"
"$mono" "$checker" "$work/listed.txt" "$work/QueltEngine.dll" >"$work/out" 2>&1 && fail "a listed extern with a way in passed"
grep -q "Probe::Reached is listed, but it is no InternalCall extern without a way in" "$work/out" ||
  fail "the needless listing was not named"

echo "QueltEngine.Probe::Other" >"$work/unreasoned.txt"
"$mono" "$checker" "$work/unreasoned.txt" "$work/QueltEngine.dll" >"$work/out" 2>&1 && fail "a listing without a reason passed"
grep -q "gives no reason" "$work/out" || fail "the missing reason was not named"
echo "OK"

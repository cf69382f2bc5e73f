#!/usr/bin/env bash
# The layer check on a tree of its own: "low" (Runtime/Low/), "high"
# linking it (Runtime/High/) and a test helper (Tests/Support/). It passes
# while each library includes only itself and what it links, and fails
# naming an include that runs upward (from a listed source, or from a header
# no library lists, which belongs to its folder's library) or one of test
# support, two folders of different libraries that include each other, and
# a layer list that misses a library, names one before what it links, or
# names a library without its folders.
#   CheckLayers.sh CHECKER PYTHON WORK
set -uo pipefail
checker="$1" python="$2"
work=$(mktemp -d "$3.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; cat "$work/out" 2>/dev/null; exit 1; }
unset GIT_DIR GIT_WORK_TREE GIT_INDEX_FILE
tree="$work/tree"
mkdir -p "$tree/Runtime/Low" "$tree/Runtime/High" "$tree/Tests/Support" || exit 1
cd "$tree" && git init -q . || fail "no repository"
printf '#pragma once\n#include "Runtime/Low/Util.h"\nint Low();\n' >Runtime/Low/Low.h
printf '#pragma once\nint Util();\n' >Runtime/Low/Util.h
printf '#include "Runtime/Low/Low.h"\nint Low() { return Util(); }\n' >Runtime/Low/Low.cpp
printf '#pragma once\n#include "Runtime/Low/Low.h"\nint High();\n' >Runtime/High/High.h
printf '#include "Runtime/High/High.h"\nint High() { return Low(); }\n' >Runtime/High/High.cpp
printf '#pragma once\nint Helper();\n' >Tests/Support/Helper.h
# A test source and a test helper beside its unit are test code.
printf '#include "Runtime/High/High.h"\n#include "Tests/Support/Helper.h"\n' >Runtime/Low/LowTests.cpp
printf '#pragma once\n#include "Runtime/High/High.h"\n' >Runtime/Low/LowForTests.h
cat >"$work/Layers.txt" <<'T'
quelt_low||Runtime/Low/Low.h,Runtime/Low/Low.cpp|subsystem
quelt_high|quelt_low|Runtime/High/High.h,Runtime/High/High.cpp|subsystem
quelt_helpers||Tests/Support/Helper.h|
T
helpers='| `quelt_helpers` | `Tests/Support` | the helpers |'
printf '1. `quelt_low` (`Runtime/Low`): the low one.\n2. `quelt_high` (`Runtime/High`): the high one.\n\n%s\n' "$helpers" >"$work/List.md"
run() { "$python" "$checker" "$tree" "$work/Layers.txt" "$work/List.md" >"$work/out" 2>&1; }

run || fail "the tree as it is was refused"
grep -q "every include of 2 libraries" "$work/out" || fail "not both libraries checked"

printf '#pragma once\n#include "Runtime/High/High.h"\nint Util();\n' >Runtime/Low/Util.h
run && fail "an upward include in a header no library lists passed"
grep -q "Runtime/Low/Util.h (quelt_low): Runtime/High/High.h belongs to quelt_high, which quelt_low does not link" "$work/out" ||
  fail "the unlisted header's upward include not named"
printf '#pragma once\nint Util();\n' >Runtime/Low/Util.h

printf '#include "Runtime/Low/Low.h"\n#include "Runtime/High/High.h"\nint Low() { return 0; }\n' >Runtime/Low/Low.cpp
run && fail "an upward include in a listed source passed"
grep -q "Runtime/Low/Low.cpp (quelt_low): Runtime/High/High.h belongs to quelt_high" "$work/out" || fail "the source's upward include not named"
printf '#include "Runtime/Low/Low.h"\nint Low() { return Util(); }\n' >Runtime/Low/Low.cpp

printf '#pragma once\n#include "Runtime/Low/Low.h"\n#include "Tests/Support/Helper.h"\nint High();\n' >Runtime/High/High.h
run && fail "an include of test support passed"
grep -q "Runtime/High/High.h (quelt_high): Tests/Support/Helper.h is test support" "$work/out" || fail "the test support include not named"
printf '#pragma once\n#include "Runtime/Low/Low.h"\nint High();\n' >Runtime/High/High.h

# Two folders of different libraries that include each other fail even where
# each library links the other (a link cycle, so without the layer list).
cat >"$work/Cycle.txt" <<'T'
quelt_low|quelt_high|Runtime/Low/Low.h,Runtime/Low/Low.cpp|subsystem
quelt_high|quelt_low|Runtime/High/High.h,Runtime/High/High.cpp|subsystem
T
"$python" "$checker" "$tree" "$work/Cycle.txt" >"$work/out" 2>&1 || fail "the linked cycle without includes both ways was refused"
printf '#include "Runtime/Low/Low.h"\n#include "Runtime/High/High.h"\nint Low() { return 0; }\n' >Runtime/Low/Low.cpp
"$python" "$checker" "$tree" "$work/Cycle.txt" >"$work/out" 2>&1 && fail "two libraries' folders that include each other passed"
grep -q "Runtime/High (quelt_high) and Runtime/Low (quelt_low) include each other: Runtime/High/High.h includes Runtime/Low/Low.h, Runtime/Low/Low.cpp includes Runtime/High/High.h" "$work/out" ||
  fail "the folder pair not named"
printf '#include "Runtime/Low/Low.h"\nint Low() { return Util(); }\n' >Runtime/Low/Low.cpp

# The layer list names every subsystem library, each after what it links.
printf '1. `quelt_high` (`Runtime/High`): the high one.\n2. `quelt_low` (`Runtime/Low`): the low one.\n\n%s\n' "$helpers" >"$work/List.md"
run && fail "a list out of order passed"
grep -q "quelt_high comes before quelt_low, which it links" "$work/out" || fail "the order breach not named"
printf '1. `quelt_low` (`Runtime/Low`): the low one.\n\n%s\n' "$helpers" >"$work/List.md"
run && fail "a list without a library passed"
grep -q "quelt_high is not in the list" "$work/out" || fail "the missing library not named"
# ... and names each library's folders, in the list or in a table.
printf '1. `quelt_low` (`Runtime/Low`): the low one.\n2. `quelt_high`: the high one.\n' >"$work/List.md"
run && fail "a list without a library's folder and a library passed"
grep -q "quelt_high's folder Runtime/High is not named" "$work/out" || fail "the missing folder not named"
grep -q "quelt_helpers and its folders are not named" "$work/out" || fail "the library missing from the table not named"
echo "PASS"

#!/usr/bin/env bash
# The header check on a repository of its own, with a compile database of
# two targets: "widgets", whose header compiles only with its target's
# include path and definition, and "gadgets", a unity batch whose commands
# read a precompiled header that supplies <vector>. It passes on changed
# headers that include what they use, fails naming a changed, new or edited
# header that misses an include, with the compiler's error, and leaves out
# unchanged, deleted and unguarded list headers; with --all it checks every
# header, compiling again only those that changed or whose includes did.
#   CheckHeaders.sh CHECKER CXX WORK
set -uo pipefail
checker="$1" cxx="$2"
work=$(mktemp -d "$3.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; cat "$work/out" 2>/dev/null; exit 1; }
unset GIT_DIR GIT_WORK_TREE GIT_INDEX_FILE
repo="$work/repo" build="$work/build"
mkdir -p "$repo/Tools" "$repo/Runtime/Widgets" "$repo/Runtime/Gadgets" "$repo/Runtime/Old" "$repo/Include" \
  "$build/Runtime/Gadgets/CMakeFiles/gadgets.dir/Unity" || exit 1
cd "$repo" && git init -q . && git config user.email t@t && git config user.name t || fail "no repository"
cp "$checker" Tools/check-headers.sh

# The widgets' limits are found through the target's own include path.
printf '#pragma once\nstruct WidgetLimits\n{\n    int most = WIDGET_LIMIT;\n};\n' >Include/WidgetLimits.h
cat >Runtime/Widgets/Widget.h <<'H'
#pragma once
#include "Runtime/Widgets/Name.h"
#include "WidgetLimits.h"

struct Widget
{
    WidgetName name;
    WidgetLimits limits;
};
H
printf '#pragma once\n#include <string>\nusing WidgetName = std::string;\n' >Runtime/Widgets/Name.h
printf '#include "Runtime/Widgets/Widget.h"\n' >Runtime/Widgets/Widget.cpp
printf '// Included with ITEM(name) defined.\nITEM(first)\n' >Runtime/Widgets/Items.h
printf '#pragma once\nstruct Gone\n{\n};\n' >Runtime/Widgets/Gone.h
printf '#pragma once\n#include <cstdint>\n\nstruct Gadget\n{\n    uint32_t id;\n};\n' >Runtime/Gadgets/Gadget.h
printf '#include "Runtime/Gadgets/Gadget.h"\n' >Runtime/Gadgets/Gadget.cpp
# Missing its include from the first commit on (<cstdint> opens std, so
# that every compiler's error names the missing type).
printf '#pragma once\n#include <cstdint>\nstd::string Stale();\n' >Runtime/Old/Stale.h

printf '#include <string>\n#include <vector>\n' >"$build/pch.hxx"
printf '#include "%s"\n' "$repo/Runtime/Gadgets/Gadget.cpp" \
  >"$build/Runtime/Gadgets/CMakeFiles/gadgets.dir/Unity/unity_0_cxx.cxx"
cat >"$build/compile_commands.json" <<JSON
[
  {"directory": "$build", "file": "$repo/Runtime/Widgets/Widget.cpp",
   "command": "$cxx -I$repo -I$repo/Include -DWIDGET_LIMIT=4 -std=c++20 -o widgets.o -c $repo/Runtime/Widgets/Widget.cpp"},
  {"directory": "$build", "file": "$build/Runtime/Gadgets/CMakeFiles/gadgets.dir/Unity/unity_0_cxx.cxx",
   "command": "$cxx -I$repo -std=c++20 -Winvalid-pch -include $build/pch.hxx -o gadgets.o -c $build/Runtime/Gadgets/CMakeFiles/gadgets.dir/Unity/unity_0_cxx.cxx"}
]
JSON
export QUELT_BUILD_DIR="$build"
check() { bash Tools/check-headers.sh "$@" >"$work/out" 2>&1; }
named() { grep -q "^$1: does not compile alone: .*error: .*$2" "$work/out"; }

git add -A && git commit -qm first || fail "no first commit"
# The first commit has no parent: every header is new.
check && fail "the stale header passed in the first commit"
named Runtime/Old/Stale.h "string" || fail "the stale header was not named in the first commit"
printf '// Included with ITEM(name) defined.\nITEM(first)\nITEM(second)\n' >Runtime/Widgets/Items.h
printf '#pragma once\n#include <string>\nusing WidgetName = std::basic_string<char>;\n' >Runtime/Widgets/Name.h
git rm -q Runtime/Widgets/Gone.h && git add -A && git commit -qm second || fail "no second commit"

# Against the parent: the widget's name, edited; the list and the deleted
# header are no headers to compile, and the stale one did not change.
check || fail "headers that include what they use failed"
grep -q "^check-headers: every changed header compiles alone (1 compiled)" "$work/out" || fail "not just the changed header was compiled"
check HEAD || fail "nothing changed, yet the check failed"
grep -q "no header changed" "$work/out" || fail "an unchanged tree was compiled"

# Against nothing, every header: the stale one fails, and only it.
check "$(git hash-object -t tree /dev/null)" && fail "the stale header passed"
named Runtime/Old/Stale.h "string" || fail "the stale header was not named with its error"
[ "$(grep -c "does not compile alone" "$work/out")" -eq 1 ] || fail "headers other than the stale one failed"

# A new header, not yet added, takes its flags from the sources beside it;
# their precompiled header does not stand in for its missing include.
printf '#pragma once\n#include "Runtime/Gadgets/Gadget.h"\n\nstd::vector<Gadget> AllGadgets();\n' \
  >Runtime/Gadgets/GadgetList.h
check && fail "a new header missing <vector> passed"
named Runtime/Gadgets/GadgetList.h "vector" || fail "the new header was not named with its error"
grep -q "Runtime/Widgets" "$work/out" && fail "a widget header failed beside the new one"
rm Runtime/Gadgets/GadgetList.h

# New headers that open with the same include compile after one precompiled
# header of it, which stands in for nothing else: the one that uses what
# only the others include fails, the others pass. Where that include itself
# fails, each header that opens with it is named with its error.
for name in List Ids Spares; do
  case $name in
    List) extra='#include <vector>\n' use='std::vector<Gadget> AllGadgets();' ;;
    Ids) extra='#include <vector>\n#include <set>\n' use='std::set<uint32_t> GadgetIds();' ;;
    Spares) extra='' use='std::vector<Gadget> SpareGadgets();' ;;
  esac
  printf "#pragma once\n// Gadgets.\n#include \"Runtime/Gadgets/Gadget.h\"\n$extra\n$use\n" >Runtime/Gadgets/Gadget$name.h
  printf '#pragma once\n#include "Runtime/Old/Stale.h"\n\nint Stale%s();\n' $name >Runtime/Old/Stale$name.h
done
check && fail "a new header missing <vector> passed beside others that include it"
grep -q "^check-headers: 3 headers compiled after the includes they open with" "$work/out" ||
  fail "the headers that open with the same include did not share them precompiled"
named Runtime/Gadgets/GadgetSpares.h "vector" || fail "the header missing <vector> was not named with its error"
for name in List Ids Spares; do
  named Runtime/Old/Stale$name.h "string" || fail "a header opening with a failing include was not named"
done
[ "$(grep -c "does not compile alone" "$work/out")" -eq 4 ] || fail "headers that include what they use failed"
rm Runtime/Gadgets/Gadget{List,Ids,Spares}.h Runtime/Old/Stale{List,Ids,Spares}.h

# An edit in the work tree, not committed: the widget loses its include.
cp Runtime/Widgets/Widget.h "$work/Widget.h"
sed -i '/"WidgetLimits.h"/d' Runtime/Widgets/Widget.h
check && fail "an edited header missing its include passed"
named Runtime/Widgets/Widget.h "WidgetLimits" || fail "the edited header was not named with its error"
cp "$work/Widget.h" Runtime/Widgets/Widget.h
check || fail "the restored header failed"

# Every header, as CI checks them: the stale one fails. A header that
# compiled alone before is not compiled again while neither it nor anything
# of the tree it includes changed; a change in a header it includes, however
# deep, has it compiled again.
check --all && fail "the stale header passed with --all"
named Runtime/Old/Stale.h "string" || fail "the stale header was not named with --all"
printf '#pragma once\n#include <cstdint>\n#include <string>\nstd::string Stale();\n' >Runtime/Old/Stale.h
check --all || fail "every header includes what it uses, yet --all failed"
grep -q "^check-headers: every header compiles alone (5 compiled)" "$work/out" || fail "not every header was checked"
grep -q "^check-headers: 4 of them as they last compiled alone" "$work/out" || fail "unchanged headers compiled again"
printf '#pragma once\n#include <cstdint>\nusing WidgetName = std::basic_string<char>;\n' >Runtime/Widgets/Name.h
check --all && fail "a header whose include lost its own include passed"
named Runtime/Widgets/Widget.h "" || fail "the header above the edited one was not compiled again"
named Runtime/Widgets/Name.h "string" || fail "the edited header was not named"

check no-such-commit && fail "an unknown base passed"
grep -q "no-such-commit names no commit" "$work/out" || fail "the unknown base was not named"
echo "OK"

#!/usr/bin/env bash
# Tools/check-headers.sh [--all | BASE]: compiles alone each header changed
# between BASE (default: the parent commit) and the work tree, new untracked
# ones included, or with --all every header of the tree (as CI does), and
# fails naming each that does not compile, with the compiler's first error.
# In parallel, one compile a processor it may run on (or $QUELT_HEADER_JOBS);
# a header that compiled alone before with the same flags and the same bytes
# in it and in every header of the tree it includes, however deep, is not
# compiled again (the record of those is build/check-headers-cache.json).
# The build's unity batches hide a header that uses what it does not
# include: here each is the only line of its own translation unit, compiled
# with the flags of the target whose sources include it, read from the
# compile commands of build/ (or $QUELT_BUILD_DIR). A header with no guard is
# a list included inside a macro of its includer, never alone, and is left
# out. The empty tree as BASE checks every header too. Three or more headers
# with the same flags that open with the same include read the includes they
# all open with from one precompiled header made for them (a tenth less
# processor time for --all): each is still compiled with nothing before
# what it includes itself.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${QUELT_BUILD_DIR:-$ROOT/build}"
cd "$ROOT"
ALL=0
if [ "${1:-}" = "--all" ]; then
  ALL=1
  shift
fi
BASE="${1:-HEAD~1}"
# A first commit, or a clone too shallow to hold the parent: every header
# is new.
if [ "$ALL" = 1 ]; then
  BASE="$(git hash-object -t tree /dev/null)"
elif [ $# -eq 0 ] && ! git rev-parse --verify --quiet HEAD~1 >/dev/null; then
  BASE="$(git hash-object -t tree /dev/null)"
  echo "check-headers: HEAD has no parent here: checking every header"
fi

DB="$BUILD/compile_commands.json"
if [ ! -f "$DB" ]; then
  echo "check-headers: $DB is missing: configure the build first (Tools/build.sh)" >&2
  exit 2
fi
if ! git rev-parse --verify --quiet "$BASE^{tree}" >/dev/null; then
  echo "check-headers: $BASE names no commit" >&2
  exit 2
fi

# Deleted headers have nothing to compile; renamed ones count as new.
mapfile -t HEADERS < <({
  git diff --name-only --no-renames --diff-filter=d "$BASE" -- '*.h'
  git ls-files --others --exclude-standard -- '*.h'
} | sort -u)
if [ "${#HEADERS[@]}" -eq 0 ]; then
  echo "check-headers: no header changed since $BASE"
  exit 0
fi

exec python3 - "$ROOT" "$DB" "$BUILD/check-headers-cache.json" "$ALL" "${HEADERS[@]}" <<'PYTHON'
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import threading

root, db_path, cache_path, every, headers = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4] == "1", sys.argv[5:]
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)

# Each compiled source, and the unity batches' members, to its command.
commands = {}
for entry in json.load(open(db_path)):
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    source = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    if source.endswith(".hxx.cxx"):
        continue  # a precompiled header's own compile
    command = (entry["directory"], args, source)
    members = [source]
    if "/Unity/unity_" in source:
        members = [os.path.normpath(os.path.join(os.path.dirname(source), m))
                   for m in INCLUDE.findall(open(source, errors="replace").read())]
    for m in members:
        commands.setdefault(m, command)

def read(path):
    try:
        with open(path, errors="replace") as f:
            return f.read()
    except OSError:
        return ""

# Who includes whom, over the tree's sources and headers. A quoted include
# is looked up beside its includer, then from the root, then as the end of
# a header's path (one found through an include path of its target).
listed = subprocess.run(["git", "ls-files", "-co", "--exclude-standard", "--", "*.h", "*.cpp", "*.c"],
                        cwd=root, capture_output=True, text=True, check=True).stdout.splitlines()
files = [os.path.join(root, f) for f in listed]
by_name = {}
for f in files:
    if f.endswith(".h"):
        by_name.setdefault(os.path.basename(f), []).append(f)
includers, includes = {}, {}
for path in files:
    for inc in INCLUDE.findall(read(path)):
        found = [t for t in (os.path.normpath(os.path.join(base, inc)) for base in (os.path.dirname(path), root))
                 if os.path.isfile(t)][:1]
        if not found:
            found = [h for h in by_name.get(os.path.basename(inc), ()) if h.endswith("/" + inc)]
        for target in found:
            includers.setdefault(target, set()).add(path)
            includes.setdefault(path, set()).add(target)

digests = {}

def digest(path):
    if path not in digests:
        digests[path] = hashlib.sha256(read(path).encode(errors="replace")).hexdigest()
    return digests[path]

def cache_key(header, compiler, flags):
    # The flags, then the bytes of the header and of every header of the
    # tree it includes, however deep.
    seen, todo = {header}, [header]
    while todo:
        for target in includes.get(todo.pop(), ()):
            if target not in seen:
                seen.add(target)
                todo.append(target)
    key = hashlib.sha256("\0".join([compiler, *flags]).encode())
    for path in sorted(seen):
        key.update(("%s %s\n" % (os.path.relpath(path, root), digest(path))).encode())
    return key.hexdigest()

try:
    with open(cache_path) as f:
        cache = json.load(f)
except (OSError, ValueError):
    cache = {}

def closeness(a, b):
    return len(os.path.commonpath([os.path.dirname(a), os.path.dirname(b)]))

def pick(header, sources):
    # The nearest includer; C++ before C, engine code before its tests.
    def key(s):
        return (s.endswith(".c"), -closeness(header, s), bool(re.search(r"(Tests|Benchmarks|Fuzz)\.cpp$", s)), s)
    return commands[min(sources, key=key)]

def command_for(header):
    # The includers first, level by level up the headers that include it.
    seen, level = {header}, {header}
    while level:
        found = [s for h in level for s in includers.get(h, ()) if s in commands]
        if found:
            return pick(header, found)
        level = {i for h in level for i in includers.get(h, ()) if i not in seen}
        seen |= level
    # Included by nothing the build compiles: a source nearest to it.
    if commands:
        return pick(header, list(commands))
    return None

GUARD = re.compile(r"^\s*#\s*(pragma\s+once|ifndef\s+\w+)", re.M)
DROP_WITH_VALUE = {"-o", "-MF", "-MT", "-MQ", "-include", "-x", "--include"}
DROP = {"-c", "-MD", "-MMD", "-Winvalid-pch"}

def prepare(rel):
    # (rel, error, state, key) for a header with nothing to compile, else
    # (rel, None, "compile", key, how) with how = (compiler, flags,
    # directory, language, its leading includes).
    header = os.path.normpath(os.path.join(root, rel))
    if not GUARD.search(read(header)):
        return rel, None, "skipped", None
    found = command_for(header)
    if found is None:
        return rel, "no compile command to take flags from", "failed", None
    directory, args, source = found
    # The precompiled header would supply what the header must include.
    flags, skip = [], False
    for a in args[1:]:
        if skip:
            skip = False
        elif a in DROP_WITH_VALUE:
            skip = True
        elif a in DROP or os.path.normpath(os.path.join(directory, a)) == source:
            continue
        else:
            flags.append(a)
    language = "c" if source.endswith(".c") else "c++"
    key = cache_key(header, args[0], flags)
    if cache.get(rel) == key:
        return rel, None, "unchanged", key
    return rel, None, "compile", key, (args[0], tuple(flags), directory, language, leading_includes(header))

LEADING_INCLUDE = re.compile(r'^#\s*include\s*(<[^>]+>|"[^"]+")\s*(//.*)?$')

def leading_includes(header):
    # The includes a header opens with, before any other line but comments
    # and "#pragma once", each spelled so that it names the same file from
    # any folder: compiling them first changes nothing of what the header
    # then sees, as each is guarded and the header includes it right there.
    found, comment = [], False
    for line in read(header).splitlines():
        line = line.strip()
        if comment:
            if "*/" in line:
                comment = False
                if line.split("*/", 1)[1].strip():
                    break
            continue
        if not line or line.startswith("//") or re.match(r"^#\s*pragma\s+once\s*$", line):
            continue
        if line.startswith("/*"):
            if "*/" not in line:
                comment = True
            elif line.split("*/", 1)[1].strip():
                break
            continue
        m = LEADING_INCLUDE.match(line)
        if not m:
            break
        spelled = m.group(1)
        if spelled.startswith('"'):
            name = spelled[1:-1]
            beside = os.path.normpath(os.path.join(os.path.dirname(header), name))
            candidates = [beside, os.path.normpath(os.path.join(root, name))]
            candidates += [h for h in by_name.get(os.path.basename(name), ()) if h.endswith("/" + name)]
            target = next((t for t in candidates if os.path.isfile(t)), None)
            # A list without a guard must not be read twice.
            if target is not None and not GUARD.search(read(target)):
                break
            if os.path.isfile(beside):
                spelled = '"%s"' % beside
        found.append(spelled)
    return tuple(found)

def compile_alone(rel, compiler, flags, directory, language, prefix=None):
    header = os.path.normpath(os.path.join(root, rel))
    first = ["-include", prefix] if prefix else []
    run = subprocess.run([compiler, *flags, *first, "-fsyntax-only", "-x", language, "-"],
                         input='#include "%s"\n' % header, cwd=directory, capture_output=True, text=True)
    if run.returncode == 0:
        return None
    lines = run.stderr.splitlines()
    return next((l for l in lines if re.search(r": (fatal )?error: ", l)), lines[0] if lines else "the compiler failed")

# Headers compiled with the same flags that open with the same includes
# share one precompiled header of the includes they all open with, made for
# them and removed after them: each then parses only what it adds. A header
# that compiles alone with it compiles alone without it, and one that fails
# fails with the same first error.
SHARED_AT_LEAST = 3
prepared = [prepare(rel) for rel in headers]
groups = {}
for entry in prepared:
    if entry[2] == "compile":
        compiler, flags, directory, language, leading = entry[4]
        first = leading[0] if leading else None
        groups.setdefault((compiler, flags, directory, language, first), []).append(entry)
scratch = tempfile.mkdtemp(prefix="check-headers.")
shared_lock, shared_count = threading.Lock(), [0, 0]

def check_group(number, group_key, members):
    compiler, flags, directory, language, first = group_key
    prefix = None
    if first is not None and len(members) >= SHARED_AT_LEAST:
        shared = list(members[0][4][4])
        for entry in members[1:]:
            leading = entry[4][4]
            n = 0
            while n < min(len(shared), len(leading)) and shared[n] == leading[n]:
                n += 1
            del shared[n:]
        folder = os.path.join(scratch, str(number))
        os.mkdir(folder)
        prefix = os.path.join(folder, "shared-includes.h")
        with open(prefix, "w") as f:
            f.write("".join("#include %s\n" % spelled for spelled in shared))
        made = subprocess.run([compiler, *flags, "-x", language + "-header", prefix, "-o", prefix + ".gch"],
                              cwd=directory, capture_output=True, text=True)
        if made.returncode != 0:
            prefix = None  # each header on its own, to report its own error
        else:
            with shared_lock:
                shared_count[0] += len(members)
                shared_count[1] += 1
    results = []
    try:
        for entry in members:
            error = compile_alone(entry[0], compiler, flags, directory, language, prefix)
            results.append((entry[0], error, "failed" if error else "ok", None if error else entry[3]))
    finally:
        if prefix:
            shutil.rmtree(os.path.dirname(prefix), ignore_errors=True)
    return results

# The processors this process may run on (CI pins it to a few).
jobs = int(os.environ.get("QUELT_HEADER_JOBS") or 0) or len(os.sched_getaffinity(0)) or 2
by_header = {entry[0]: entry[:4] for entry in prepared if entry[2] != "compile"}
try:
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        # The largest groups first, so that no long one is left to the end;
        # a header that shares nothing is a task of its own.
        tasks = []
        for group_key, members in groups.items():
            if group_key[4] is not None and len(members) >= SHARED_AT_LEAST:
                tasks.append((group_key, members))
            else:
                tasks += [(group_key, [entry]) for entry in members]
        tasks.sort(key=lambda task: -len(task[1]))
        for done in pool.map(lambda task: check_group(task[0], *task[1]), enumerate(tasks)):
            for result in done:
                by_header[result[0]] = result
finally:
    shutil.rmtree(scratch, ignore_errors=True)
results = [by_header[rel] for rel in headers]
if shared_count[0]:
    print("check-headers: %d headers compiled after the includes they open with, precompiled once for %d groups"
          % (shared_count[0], shared_count[1]))
for rel, _, state, key in results:
    if state in ("ok", "unchanged"):
        cache[rel] = key
    else:
        cache.pop(rel, None)
try:
    with open(cache_path + ".new", "w") as f:
        json.dump(cache, f, sort_keys=True)
    os.replace(cache_path + ".new", cache_path)
except OSError:
    pass  # no record: the next run compiles them all again
failed = [(rel, error) for rel, error, state, _ in results if state == "failed"]
checked = sum(1 for _, _, state, _ in results if state != "skipped")
for rel, error in failed:
    print("%s: does not compile alone: %s" % (rel, error))
if failed:
    print("check-headers: %d of %d headers do not compile alone" % (len(failed), checked))
    sys.exit(1)
unchanged = sum(1 for _, _, state, _ in results if state == "unchanged")
print("check-headers: every %s compiles alone (%d compiled)" % ("header" if every else "changed header", checked))
if unchanged:
    print("check-headers: %d of them as they last compiled alone, not compiled again" % unchanged)
PYTHON

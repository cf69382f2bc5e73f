#!/usr/bin/env python3
# Checks that no library of the tree includes a header of a library it does
# not link, directly or through the libraries it links, so that each library
# links only what lies below it: every quoted include of every source and
# header of a library must lie in the library itself or in one of its
# dependencies' closure. A header that no library lists belongs to the
# library that lists most files of its folder (or of the nearest folder up
# that has any). The test helpers (the libraries under Tests/, the test
# plug-ins) call into the subsystems without linking them and are not
# checked; nothing else may include a file under Tests/.
# With a layer list (docs/Building.md) it also checks that the list names
# every subsystem library of Runtime/, each after all it links, and that the
# list or a table beside it names every library with its folders.
#   LayerIncludes.py ROOT TABLE [LIST]   (TABLE: build/Layers.txt, written
#                                         when the build is configured)
import os
import re
import subprocess
import sys
from collections import Counter

root, table_path = sys.argv[1], sys.argv[2]
layer_list = sys.argv[3] if len(sys.argv) > 3 else None
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)

deps, files_of, listers, subsystems = {}, {}, {}, []
for line in open(table_path):
    line = line.rstrip("\n")
    if not line:
        continue
    name, direct, files, kind = line.split("|")
    if kind == "subsystem":
        subsystems.append(name)
    deps[name] = [d for d in direct.split(",") if d]
    files_of[name] = [f for f in files.split(",") if f]
    for f in files_of[name]:
        listers.setdefault(f, []).append(name)


def is_test_helper(library):
    # The test plug-ins are native plug-ins: they see the engine only through
    # the plug-in interface headers, and link nothing of it.
    return all(f.startswith("Tests/") or "/TestPlugins/" in f for f in files_of[library])


closure = {}


def closure_of(library):
    if library not in closure:
        closure[library] = set()
        seen = set()
        stack = list(deps.get(library, ()))
        while stack:
            d = stack.pop()
            if d in seen:
                continue
            seen.add(d)
            stack.extend(deps.get(d, ()))
        closure[library] = seen
    return closure[library]


# A file that several libraries list belongs to the lowest of them (the
# one the fewest libraries lie below).
owner = {f: min(names, key=lambda n: (len(closure_of(n)), n)) for f, names in listers.items()}

# The library that lists most files in each folder.
by_folder = {}
for library, files in files_of.items():
    for f in files:
        by_folder.setdefault(os.path.dirname(f), Counter())[library] += 1


def owner_of(rel):
    if rel in owner:
        return owner[rel]
    folder = os.path.dirname(rel)
    while True:
        if folder in by_folder:
            return by_folder[folder].most_common(1)[0][0]
        if not folder:
            return None
        folder = os.path.dirname(folder)


# Headers no library lists are checked as their folder's library's; test
# sources and the test helpers beside their units ("...ForTests.h") are
# test code, checked by no library.
TEST_CODE = re.compile(r"((Tests|Benchmarks|Fuzz)\.cpp|ForTests\.h)$")
listed = subprocess.run(["git", "ls-files", "-co", "--exclude-standard", "--", "*.h"], cwd=root,
                        capture_output=True, text=True, check=True).stdout.splitlines()
checked = {library: [f for f in files if not TEST_CODE.search(f)] for library, files in files_of.items()}
for rel in listed:
    if rel not in owner and not rel.startswith("Tests/") and not TEST_CODE.search(rel):
        library = owner_of(rel)
        if library is not None:
            checked[library].append(rel)

breaches = []
# Folder to folder includes, as (folder, its file's library) pairs: two
# folders of different libraries that include each other make a pair of
# libraries that can only be linked as a cycle.
folder_edges = {}
for library, files in sorted(checked.items()):
    if is_test_helper(library):
        continue
    allowed = closure_of(library) | {library}
    for rel in files:
        try:
            text = open(os.path.join(root, rel), errors="replace").read()
        except OSError:
            continue
        for inc in INCLUDE.findall(text):
            target = next((os.path.relpath(os.path.normpath(p), root)
                           for p in (os.path.join(root, inc), os.path.join(root, os.path.dirname(rel), inc))
                           if os.path.isfile(p)), None)
            if target is None:
                continue  # generated, or found through a dependency's include path
            if target.startswith("Tests/"):
                breaches.append("%s (%s): %s is test support" % (rel, library, target))
                continue
            other = owner_of(target)
            if other is not None and os.path.dirname(rel) != os.path.dirname(target):
                edge = ((os.path.dirname(rel), library), (os.path.dirname(target), other))
                folder_edges.setdefault(edge, (rel, target))
            if other is None:
                breaches.append("%s (%s): %s belongs to no library" % (rel, library, target))
            elif other not in allowed:
                breaches.append("%s (%s): %s belongs to %s, which %s does not link" %
                                (rel, library, target, other, library))
for (a, b), (rel, target) in sorted(folder_edges.items()):
    if a[1] != b[1] and (b, a) in folder_edges and a < b:
        back = folder_edges[(b, a)]
        breaches.append("%s (%s) and %s (%s) include each other: %s includes %s, %s includes %s" %
                        (a[0], a[1], b[0], b[1], rel, target, back[0], back[1]))
# The layer list (a numbered list of `quelt_...` names, lowest first) names
# every subsystem library of Runtime/, each after every one it links.
if layer_list is not None:
    listed = re.findall(r"^\d+\. `(quelt_\w+)`", open(layer_list).read(), re.M)
    where = {name: i for i, name in enumerate(listed)}
    for name in subsystems:
        if name not in where and all(f.startswith("Runtime/") for f in files_of[name]):
            breaches.append("%s: %s is not in the list" % (layer_list, name))
    for name in listed:
        if name not in deps:
            breaches.append("%s: %s is no library" % (layer_list, name))
        for d in sorted(closure_of(name)):
            if d in where and where[d] > where[name]:
                breaches.append("%s: %s comes before %s, which it links" % (layer_list, name, d))

    # Each library of the tree is named in the list or in a table row (its
    # first cell), with every folder of its files or one above it.
    named = {}
    for line in open(layer_list).read().splitlines():
        item = re.match(r"^\d+\. `(quelt_\w+)`", line)
        names = [item.group(1)] if item else re.findall(r"`(quelt_\w+)`", line.split("|")[1]) \
            if line.startswith("|") else []
        for name in names:
            named.setdefault(name, set()).update(re.findall(r"`([A-Z][\w/]*)`", line))
    for name in sorted(files_of):
        if name not in named:
            breaches.append("%s: %s and its folders are not named" % (layer_list, name))
            continue
        for folder in sorted({os.path.dirname(f) for f in files_of[name]}):
            up = folder
            while up and up not in named[name]:
                up = os.path.dirname(up)
            if not up:
                breaches.append("%s: %s's folder %s is not named" % (layer_list, name, folder))

if breaches:
    print("layer breaches (%d):" % len(breaches))
    for b in breaches:
        print("  " + b)
    sys.exit(1)
print("every include of %d libraries lies in what it links" % sum(1 for l in files_of if not is_test_helper(l)))

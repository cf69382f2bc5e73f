#!/usr/bin/env python3
"""Fails when native code raises a managed exception while it still owns memory.

A raise (Scripting::Raise*, RaiseIfNull, ScriptBindings::Self and every
function of the same file that reaches one of them) unwinds straight into the
managed caller: the destructors of the native frames in between never run, so
a string, vector or smart pointer alive at that moment leaks. This reads each
function of the given sources and reports every raising call made while a
local (or by-value parameter) of an owning type is in scope, or whose own
arguments build an owning temporary.

    CheckRaises.py [--expect-faults N] FILE_OR_FOLDER...

Folders are searched for *.cpp and *.h, leaving out tests, benchmarks and
fuzz targets. Exit code 1 and one line per fault when there are faults (or,
with --expect-faults, when their number differs).
"""

import os
import re
import sys

OWNING_TYPES = (
    r"(?:Quelt::|::)?QueltStr|std::(?:string|wstring|u16string|vector|map|multimap|set|unordered_map|unordered_set|"
    r"deque|list|unique_ptr|shared_ptr|function|ostringstream|stringstream)|dynamic_array"
)
# A declaration: optional qualifiers, an owning type (with template arguments),
# then a name that is not a reference or pointer.
DECLARATION_AT = re.compile(
    r"(?:static\s+)?(?:const\s+)?(?P<type>(?:" + OWNING_TYPES + r")\b(?:\s*<[^;{}()]*?>)?)"
    r"\s+(?P<name>[A-Za-z_]\w*)\s*(?=[=({;,)\[:])"
)
DECLARATION = re.compile(r"(?:^|[(,])\s*" + DECLARATION_AT.pattern)
# Calls that raise whatever their arguments are.
DIRECT_RAISES = re.compile(r"\b(?:Scripting::)?Raise\w*\s*\(|\bSelf\s*<")
# Inside a raise's arguments: a temporary that owns memory.
OWNING_TEMPORARY = re.compile(r"\b(?:Utf8|AsUTF8|QueltStr|std::string|Format|ToString|scripting_cpp_string_for)\s*\(")
# Shared helpers whose bodies raise, defined in headers of other folders.
SHARED_RAISERS = {"Self", "RaiseIfNull", "RaiseIfNullOrDestroyed"}
FUNCTION_HEAD = re.compile(r"([A-Za-z_][\w:~]*)\s*\(([^;{}]*)\)\s*(?:const\s*)?(?:noexcept\s*)?(?:override\s*)?"
                           r"(?:->\s*[\w:<>,\s*&]+)?\s*$")
KEYWORDS = {"if", "for", "while", "switch", "catch", "return", "sizeof", "decltype", "alignof", "static_assert"}


def strip(text):
    """Comments and literals blanked, newlines kept, so that offsets and line numbers stay."""
    out = []
    i = 0
    n = len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c == 'R' and text.startswith('R"', i):
            m = re.match(r'R"([^(]*)\(', text[i:])
            if not m:
                out.append(c)
                i += 1
                continue
            end = text.find(")" + m.group(1) + '"', i)
            j = n if end < 0 else end + len(m.group(1)) + 2
            out.append('""' + re.sub(r"[^\n]", " ", text[i + 2:j]))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + " " * (min(j, n) - i - 1) + (c if j < n else ""))
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def functions(code):
    """(name, parameters, body start, body end) of every function body at namespace or class level."""
    found = []
    depth_kinds = []  # for each open brace: "function", "scope" (namespace/class) or "other"
    i = 0
    statement_start = 0
    n = len(code)
    while i < n:
        c = code[i]
        if c == "{":
            head = code[statement_start:i].strip()
            inside_function = "function" in depth_kinds
            m = FUNCTION_HEAD.search(head) if not inside_function else None
            if m and m.group(1).split("::")[-1] not in KEYWORDS and not re.search(r"\b(?:class|struct|enum|namespace)\b",
                                                                                  head.split("(")[0]):
                # The matching brace ends the body.
                level = 0
                j = i
                while j < n:
                    if code[j] == "{":
                        level += 1
                    elif code[j] == "}":
                        level -= 1
                        if level == 0:
                            break
                    j += 1
                found.append((m.group(1).split("::")[-1], m.group(2), i, j))
                i = j + 1
                statement_start = i
                continue
            depth_kinds.append("scope" if not inside_function else "other")
            statement_start = i + 1
        elif c == "}":
            if depth_kinds:
                depth_kinds.pop()
            statement_start = i + 1
        elif c == ";":
            statement_start = i + 1
        i += 1
    return found


def call_arguments(code, open_paren):
    level = 0
    for j in range(open_paren, len(code)):
        if code[j] == "(":
            level += 1
        elif code[j] == ")":
            level -= 1
            if level == 0:
                return code[open_paren + 1:j]
    return code[open_paren + 1:]


def statement_end(code, i, end):
    """Where the statement going on at i ends: its ';', or the ')' closing what it stands in."""
    level = 0
    while i < end:
        c = code[i]
        if c in "({[":
            level += 1
        elif c in ")}]":
            if level == 0:
                return i
            level -= 1
        elif c == ";" and level == 0:
            return i
        i += 1
    return end


def raising_names(bodies, code):
    """Names of the file's functions that raise, directly or through another of them."""
    raisers = set(SHARED_RAISERS)
    changed = True
    while changed:
        changed = False
        for name, _, start, end in bodies:
            if name in raisers:
                continue
            body = code[start:end]
            if DIRECT_RAISES.search(body) or any(re.search(r"\b" + re.escape(r) + r"\s*[(<]", body)
                                                 for r in raisers if r not in SHARED_RAISERS):
                raisers.add(name)
                changed = True
    return raisers


def check_file(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    if not re.search(r"Raise|Self\s*<", text):
        return []
    code = strip(text)
    bodies = functions(code)
    raisers = raising_names(bodies, code)
    call = re.compile(r"(?<![\w.>])(?:(?:Scripting|ScriptBindings)::)?(" +
                      "|".join([r"Raise\w*"] + [re.escape(r) for r in sorted(raisers)]) + r")\s*(?:<[^;(){}]*>)?\s*\(")
    faults = []
    owning = re.compile(r"\b(?:" + OWNING_TYPES + r")\b")
    for name, parameters, start, end in bodies:
        # Only bodies that raise and could own something need the walk.
        if not call.search(code, start, end) or not (owning.search(code, start, end) or owning.search(parameters)
                                                    or OWNING_TEMPORARY.search(code, start, end)):
            continue
        owned = []  # (name, type, brace depth it belongs to, where it starts to live)
        for m in DECLARATION.finditer("(" + parameters + ")"):
            owned.append((m.group("name"), m.group("type"), 1, start))
        depth = 1
        i = start + 1
        while i < end:
            c = code[i]
            if c == "{":
                depth += 1
            elif c == "}":
                owned = [o for o in owned if o[2] < depth]
                depth -= 1
            elif (c.isalpha() or c == "_") and not (code[i - 1].isalnum() or code[i - 1] in "_:"):
                m = call.match(code, i)
                if m:
                    line = code.count("\n", 0, i) + 1
                    for local_name, local_type, _, active_at in owned:
                        if active_at > i:
                            continue
                        faults.append("%s:%d: %s can raise while '%s' (%s) is alive" %
                                      (path, line, m.group(1), local_name, local_type.strip()))
                    if DIRECT_RAISES.match(code, i) and OWNING_TEMPORARY.search(call_arguments(code, m.end() - 1)):
                        faults.append("%s:%d: %s is given a temporary that owns memory" % (path, line, m.group(1)))
                    i = m.end()
                    continue
                before = code[start:i].rstrip()
                if before[-1:] in ("", ";", "{", "}", "(", ",", ")"):
                    d = DECLARATION_AT.match(code, i)
                    if d:
                        # Alive once its initialiser has run: a raise inside
                        # the initialiser comes before the object exists.
                        owned.append((d.group("name"), d.group("type"), depth, statement_end(code, d.end(), end)))
                        i = d.end()
                        continue
                # Past the rest of the identifier.
                while i < end and (code[i].isalnum() or code[i] in "_:"):
                    i += 1
                continue
            i += 1
    return faults


def sources(arguments):
    for argument in arguments:
        if os.path.isdir(argument):
            for root, dirs, files in os.walk(argument):
                dirs.sort()
                for name in sorted(files):
                    if not name.endswith((".cpp", ".h")):
                        continue
                    if re.search(r"(Tests|Benchmarks|Fuzz|ForTests)\.(cpp|h)$", name):
                        continue
                    yield os.path.join(root, name)
        else:
            yield argument


def main(argv):
    expect = None
    if len(argv) > 2 and argv[1] == "--expect-faults":
        expect = int(argv[2])
        argv = argv[2:]
    faults = []
    for path in sources(argv[1:]):
        faults.extend(check_file(path))
    for fault in faults:
        print(fault)
    if expect is not None:
        if len(faults) != expect:
            print("expected %d faults, found %d" % (expect, len(faults)))
            return 1
        return 0
    if faults:
        print("%d raise(s) while native memory is owned: end its scope first (see BindingConventions.h)" % len(faults))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

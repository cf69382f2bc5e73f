#!/usr/bin/env python3
"""The C# layout: clang-format, then simple accessors joined back onto one line.

clang-format (14) breaks every property accessor's body over three lines and
puts an accessor's attribute on a line of its own. This pass, run on its
output, makes an accessor whose body is one statement on one line one line
again ("get { return m_X; }"), and an attribute with a bodiless accessor
("[MethodImpl(MethodImplOptions.InternalCall)] get;"), where the joined line
keeps within the column limit. Only line breaks change, so the compiled
assemblies stay the same. Lines between "clang-format off" and
"clang-format on" are left as they are.

    format-cs.py [--fix] FILE...

Without --fix, names each file that is not so laid out with the first lines
of the difference and fails; with it, rewrites them.
"""
import concurrent.futures
import difflib
import os
import re
import shutil
import subprocess
import sys
import tempfile

COLUMN_LIMIT = 120
ACCESSOR = r"(?:(?:public|private|protected|internal)\s+)*(?:get|set|add|remove)"
BLOCK_OPEN = re.compile(r"^(\s*)(" + ACCESSOR + r") \{$")
ATTRIBUTE = re.compile(r"^(\s*)(\[.*\])$")
BODILESS = re.compile(r"^(\s*)(" + ACCESSOR + r";)$")
FORMAT_SWITCH = re.compile(r"^\s*(?://|/\*)\s*clang-format (off|on)\b")


def fits(line):
    return len(line) <= COLUMN_LIMIT


def one_statement(line, indent):
    """The statement a body line one level in from its accessor holds, when
    it holds one and nothing else, or None. A line with a comment (or what
    might open one, in a string too) stays: the comment would swallow the
    closing brace."""
    inner = indent + "    "
    if not line.startswith(inner) or line[len(inner) : len(inner) + 1].isspace():
        return None
    statement = line[len(inner) :]
    if not statement.endswith(";") or "//" in statement or "/*" in statement or statement.startswith("#"):
        return None
    return statement


def join_accessors(text):
    """Joins the simple accessors of clang-format's output."""
    lines = text.split("\n")
    out = []
    formatting = True
    i = 0
    while i < len(lines):
        line = lines[i]
        switch = FORMAT_SWITCH.match(line)
        if switch:
            formatting = switch.group(1) == "on"
        if formatting:
            opened = BLOCK_OPEN.match(line)
            if opened and i + 2 < len(lines) and lines[i + 2] == opened.group(1) + "}":
                statement = one_statement(lines[i + 1], opened.group(1))
                joined = "%s%s { %s }" % (opened.group(1), opened.group(2), statement)
                if statement is not None and fits(joined):
                    out.append(joined)
                    i += 3
                    continue
            attribute = ATTRIBUTE.match(line)
            if attribute and i + 1 < len(lines) and not (out and ATTRIBUTE.match(out[-1])):
                accessor = BODILESS.match(lines[i + 1])
                joined = "%s %s" % (line, accessor.group(2)) if accessor else ""
                if accessor and accessor.group(1) == attribute.group(1) and fits(joined):
                    out.append(joined)
                    i += 2
                    continue
        out.append(line)
        i += 1
    return "\n".join(out)


def style_of(path):
    """The .clang-format that clang-format would take for path."""
    folder = os.path.dirname(os.path.abspath(path))
    while not os.path.exists(os.path.join(folder, ".clang-format")):
        parent = os.path.dirname(folder)
        if parent == folder:
            sys.exit("No .clang-format above " + path)
        folder = parent
    return os.path.join(folder, ".clang-format")


def clang_formatted(paths):
    """clang-format's layout of each file. Copies are formatted in place, many
    to a run: starting clang-format costs more than formatting a file."""
    with tempfile.TemporaryDirectory() as work:
        copies = []
        for index, path in enumerate(paths):
            copies.append(os.path.join(work, "%d.cs" % index))
            shutil.copyfile(path, copies[-1])
        runs = [[] for _ in range(os.cpu_count() or 1)]
        for index, copy in enumerate(copies):
            runs[index % len(runs)].append((style_of(paths[index]), copy))
        commands = []
        for run in filter(None, runs):
            for style in sorted(set(s for s, _ in run)):
                commands.append(["clang-format", "-i", "--style=file:" + style] + [c for s, c in run if s == style])
        with concurrent.futures.ThreadPoolExecutor(len(commands) or 1) as pool:
            for _ in pool.map(lambda command: subprocess.run(command, check=True), commands):
                pass
        return [read(copy) for copy in copies]


def read(path):
    with open(path, encoding="utf-8", newline="") as f:
        return f.read()


def main(args):
    fix = args[:1] == ["--fix"]
    paths = args[1:] if fix else args
    failed = False
    for path, formatted in zip(paths, clang_formatted(paths)):
        text = read(path)
        wanted = join_accessors(formatted)
        if wanted == text:
            continue
        if fix:
            with open(path, "w", encoding="utf-8", newline="") as f:
                f.write(wanted)
            print("Formatted " + path)
            continue
        failed = True
        print('Not formatted: %s (Tools/format-cs.py --fix "%s")' % (path, path))
        diff = difflib.unified_diff(text.splitlines(), wanted.splitlines(), path, "formatted", n=0, lineterm="")
        print("\n".join(line for _, line in zip(range(6), diff)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

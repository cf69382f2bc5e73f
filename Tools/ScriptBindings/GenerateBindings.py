#!/usr/bin/env python3
"""Writes the internal-call tables of the script bindings from the name list.

For every file the list declares: a name table and a function table (same
order, each ending with a null entry) and, for registered files, the
registrar that hands both to the managed runtime. Then the core registrar
list, in file-number order, and a Markdown list of the bound script API.

Output files are only rewritten when their text changes, so that a list
edit recompiles only the tables it touches.

List format, one entry a line ('#' starts a comment):
  file <number> <name> <ceiling> [unregistered]
  include <number> <header>
  <number> <managed class> <method> <native function>
  module <module> <managed class> <method>
"""
import argparse
import os
import re
import sys


class ListError(Exception):
    pass


def parse(path):
    files = {}
    rows = []
    modules = []
    includes = {}
    names = {}
    with open(path, encoding="utf-8") as f:
        for lineno, raw in enumerate(f, 1):
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            where = "%s:%d" % (path, lineno)
            parts = line.split()
            if parts[0] == "file":
                if len(parts) not in (4, 5) or (len(parts) == 5 and parts[4] != "unregistered"):
                    raise ListError("%s: expected 'file <number> <name> <ceiling> [unregistered]'" % where)
                number, name, ceiling = int(parts[1]), parts[2], int(parts[3])
                if number in files:
                    raise ListError("%s: file %d declared twice" % (where, number))
                if not re.fullmatch(r"[A-Za-z][A-Za-z0-9]*", name):
                    raise ListError("%s: file name %r is not an identifier" % (where, name))
                files[number] = {"number": number, "name": name, "ceiling": ceiling,
                                 "registered": len(parts) == 4, "rows": []}
                includes.setdefault(number, [])
            elif parts[0] == "include":
                if len(parts) != 3:
                    raise ListError("%s: expected 'include <number> <header>'" % where)
                includes.setdefault(int(parts[1]), []).append(parts[2])
            elif parts[0] == "module":
                if len(parts) != 4:
                    raise ListError("%s: expected 'module <module> <class> <method>'" % where)
                full = "%s::%s" % (parts[2], parts[3])
                if full in names:
                    raise ListError("%s: %s is already listed at %s" % (where, full, names[full]))
                names[full] = where
                modules.append({"module": parts[1], "name": full})
            else:
                if len(parts) != 4 or not parts[0].isdigit():
                    raise ListError("%s: expected '<file number> <class> <method> <native function>'" % where)
                number = int(parts[0])
                full = "%s::%s" % (parts[1], parts[2])
                if full in names:
                    raise ListError("%s: %s is already listed at %s" % (where, full, names[full]))
                names[full] = where
                rows.append({"number": number, "name": full, "cls": parts[1], "method": parts[2],
                             "function": parts[3], "where": where})
    for row in rows:
        if row["number"] not in files:
            raise ListError("%s: file %d is not declared" % (row["where"], row["number"]))
        files[row["number"]]["rows"].append(row)
    for number in includes:
        if number not in files:
            raise ListError("%s: include for undeclared file %d" % (path, number))
    for f in files.values():
        if len(f["rows"]) > f["ceiling"]:
            raise ListError("%s: file %d (%s) holds %d names, above its ceiling of %d"
                            % (path, f["number"], f["name"], len(f["rows"]), f["ceiling"]))
    return files, includes, modules


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    os.makedirs(os.path.dirname(path), exist_ok=True)
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


HEADER = "// Generated from the internal-call name list by Tools/ScriptBindings/GenerateBindings.py: do not edit.\n"


def file_source(f, headers):
    n = f["name"]
    out = [HEADER, '#include "Runtime/ScriptBindings/BindingTables.h"\n']
    for h in sorted(set(headers)):
        out.append('#include "%s"\n' % h)
    out.append("\nextern const char* const kBindingNames_%s[] = {\n" % n)
    for row in f["rows"]:
        out.append('    "%s",\n' % row["name"])
    out.append("    nullptr,\n};\n\n")
    out.append("extern const void* const kBindingFunctions_%s[] = {\n" % n)
    for row in f["rows"]:
        out.append("    reinterpret_cast<const void*>(&%s),\n" % row["function"])
    out.append("    nullptr,\n};\n")
    if f["registered"]:
        out.append("\nvoid RegisterBindings_%s()\n{\n" % n)
        out.append("    RegisterBindingTable(kBindingNames_%s, kBindingFunctions_%s);\n}\n" % (n, n))
    return "".join(out)


def list_source(files):
    ordered = [files[k] for k in sorted(files)]
    core = [f for f in ordered if f["registered"]]
    out = [HEADER, '#include "Runtime/ScriptBindings/BindingTables.h"\n\n']
    for f in ordered:
        out.append("extern const char* const kBindingNames_%s[];\n" % f["name"])
        out.append("extern const void* const kBindingFunctions_%s[];\n" % f["name"])
        if f["registered"]:
            out.append("void RegisterBindings_%s();\n" % f["name"])
    out.append("\nnamespace\n{\n")
    out.append("InternalCallRegistrationFunction* const kCoreRegistrars[] = {\n")
    for f in core:
        out.append("    &RegisterBindings_%s,\n" % f["name"])
    out.append("};\n\nconst BindingFile kFiles[] = {\n")
    for f in ordered:
        reg = "&RegisterBindings_%s" % f["name"] if f["registered"] else "nullptr"
        out.append('    {%d, "%s", %d, %d, kBindingNames_%s, kBindingFunctions_%s, %s},\n'
                   % (f["number"], f["name"], len(f["rows"]), f["ceiling"], f["name"], f["name"], reg))
    out.append("};\n} // namespace\n\n")
    out.append("const size_t kCoreBindingFileCount = %d;\n\n" % len(core))
    out.append("void InstallCoreScriptBindings()\n{\n")
    out.append("    SetCoreBindingRegistrars(kCoreRegistrars, sizeof(kCoreRegistrars) / sizeof(kCoreRegistrars[0]));\n}\n\n")
    out.append("const BindingFile* GetBindingFiles(size_t& count)\n{\n")
    out.append("    count = sizeof(kFiles) / sizeof(kFiles[0]);\n    return kFiles;\n}\n")
    return "".join(out)


def markdown(files, modules):
    out = ["# Script API bound to native code\n\n",
           "Generated from the internal-call name list: every managed method listed here is an internal call.\n"]
    by_class = {}
    for f in files.values():
        if not f["registered"]:
            continue
        for row in f["rows"]:
            by_class.setdefault(row["cls"], []).append(row["method"])
    for m in modules:
        cls, method = m["name"].split("::", 1)
        by_class.setdefault(cls, []).append(method)
    for cls in sorted(by_class):
        out.append("\n## %s\n\n" % cls)
        for method in sorted(set(by_class[cls])):
            out.append("- `%s`\n" % method)
    return "".join(out)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--list", required=True)
    ap.add_argument("--output", required=True, help="folder of the generated tables")
    ap.add_argument("--markdown", help="path of the Markdown list of the bound script API")
    ap.add_argument("--stamp", help="file touched after every run")
    ap.add_argument("--print-files", action="store_true", help="print the generated file names and stop")
    args = ap.parse_args()
    try:
        files, includes, modules = parse(args.list)
    except (ListError, ValueError) as e:
        print("error: %s" % e, file=sys.stderr)
        return 1
    if args.print_files:
        print(";".join("%sBindings.gen.cpp" % files[k]["name"] for k in sorted(files)))
        return 0
    for number, f in files.items():
        write_if_changed(os.path.join(args.output, "%sBindings.gen.cpp" % f["name"]),
                         file_source(f, includes.get(number, [])))
    write_if_changed(os.path.join(args.output, "CoreBindingList.gen.cpp"), list_source(files))
    if args.markdown:
        write_if_changed(args.markdown, markdown(files, modules))
    if args.stamp:
        with open(args.stamp, "w", encoding="utf-8") as f:
            f.write("")
    return 0


if __name__ == "__main__":
    sys.exit(main())

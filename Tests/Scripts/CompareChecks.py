#!/usr/bin/env python3
"""Compares the "check <name> = <value>" lines of a player's log with the
values that model files compute on their own.

Each model file defines expected(), a dict from check name to:
  a number, or a tuple or list of numbers (floats compared within
  TOLERANCE, absolute plus relative; NaN equals NaN, infinities compare
  exactly); a bool; a str (the logged text, exactly); or Near(value, tol)
  for a check whose float arithmetic strays further.
Every check the models name must be logged once, and every logged check
must be in a model.

  CompareChecks.py LOG MODEL.py...
"""
import importlib.util
import math
import os
import re
import sys

TOLERANCE = 2e-5


class Near:
    def __init__(self, value, tolerance):
        self.value = value
        self.tolerance = tolerance


def numbers(value):
    if isinstance(value, (tuple, list)):
        return [float(v) for v in value]
    return [float(value)]


def same_number(got, want, tolerance):
    if math.isnan(want):
        return math.isnan(got)
    if math.isinf(want):
        return got == want
    return abs(got - want) <= tolerance * (1 + abs(want))


def matches(logged, want):
    tolerance = TOLERANCE
    if isinstance(want, Near):
        want, tolerance = want.value, want.tolerance
    if isinstance(want, bool):
        return logged == ("true" if want else "false")
    if isinstance(want, str):
        return logged == '"%s"' % want
    expected = numbers(want)
    try:
        got = [float(part) for part in logged.split()]
    except ValueError:
        return False
    return len(got) == len(expected) and all(same_number(g, w, tolerance) for g, w in zip(got, expected))


def load_model(path):
    # The models' shared helpers (GameModels/*.py) lie one folder up.
    shared = os.path.dirname(os.path.dirname(os.path.abspath(path)))
    if shared not in sys.path:
        sys.path.insert(0, shared)
    spec = importlib.util.spec_from_file_location("model_%d" % abs(hash(path)), path)
    module = importlib.util.module_from_spec(spec)
    module.Near = Near
    spec.loader.exec_module(module)
    return module.expected()


def main(log_path, model_paths):
    expected = {}
    for path in model_paths:
        for name, value in load_model(path).items():
            if name in expected:
                print("check %s is in two models" % name)
                return 1
            expected[name] = value
    logged = {}
    faults = []
    with open(log_path, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = re.match(r"^check (\S+) = (.*)$", line.rstrip("\n"))
            if not m:
                continue
            name, value = m.groups()
            if name in logged:
                faults.append("%s logged twice" % name)
            logged[name] = value
    for name, want in expected.items():
        if name not in logged:
            faults.append("%s not logged" % name)
        elif not matches(logged[name], want):
            shown = want.value if isinstance(want, Near) else want
            faults.append("%s = %s, expected %r" % (name, logged[name], shown))
    for name in logged:
        if name not in expected:
            faults.append("%s logged but in no model" % name)
    for fault in faults:
        print(fault)
    print("%d checks, %d logged, %d faults" % (len(expected), len(logged), len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    if len(sys.argv) < 3:
        print(__doc__)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2:]))

#!/usr/bin/python3
"""Calls every entry of the sweep of tests/analytics/ZfncallEntriesTest.cpp twice without --layout:
with its input files as they are (whole numbers typed INTEGER) and with a twin of them whose
INTEGER columns are typed DOUBLE (the same numbers), and lists every output column that the
INTEGER call types INTEGER where the DOUBLE call writes a fraction whose integer part the INTEGER
call printed or left empty, or that the INTEGER call types INTEGER and fills fewer rows of (values it
could not hold are lost): a default layout that truncates or drops a computed value.

  audit_integer_inputs.py ZFNCALL LIBRARY SOURCE_ROOT

A column the twin call refuses as DOUBLE ("input table T, column C: type DOUBLE found") stays
INTEGER in that call's twin, and the call is made again. Exit 1 when a column is truncated.
"""
import math
import os
import re
import shutil
import sys
import tempfile

from audit_layouts import printed_tables
from probe_parameters import Prober, read_sweep, words

REFUSED = re.compile(r"input table (\S+), column (\S+): type DOUBLE found")


def number(text):
    try:
        return float(text)
    except ValueError:
        return None


def twin(text, keep):
    """The CSV text with its INTEGER columns typed DOUBLE, except the columns named in `keep`."""
    head, _, body = text.partition("\n")
    cols = []
    for col in head.split(","):
        name = col.split(":", 1)[0]
        cols.append(col.replace(":INTEGER", ":DOUBLE") if name not in keep else col)
    return ",".join(cols) + "\n" + body


def inputs_of(args, files):
    """Input table -> file of the call's arguments, for the sweep's own files."""
    out = {}
    for token in words(args):
        table, _, path = token.partition("=")
        if path in files:
            out[table] = path
    return out


def truncated(entry, int_out, double_out):
    found = []
    ints, doubles = printed_tables(int_out), printed_tables(double_out)
    for name, (head, rows) in ints.items():
        if name not in doubles or head is None or doubles[name][0] is None:
            continue
        twin_head, twin_rows = doubles[name]
        for k, (a, b) in enumerate(zip(head.split(","), twin_head.split(","))):
            if not a.endswith(":INTEGER") or b.endswith(":INTEGER"):
                continue
            # Rows the INTEGER-typed column could not hold (a statistic beside a count): lost.
            if len(rows) < len(twin_rows):
                found.append("%s %s %s: %d rows where the DOUBLE-typed call writes %d" %
                             (entry, name, a, len(rows), len(twin_rows)))
                continue
            for x, y in zip(rows, twin_rows):
                if k >= len(x) or k >= len(y):
                    continue
                vx, vy = number(x[k]), number(y[k])
                if vy is None or not math.isfinite(vy) or vy == math.floor(vy):
                    continue
                # the integer part printed, or the cell left empty: the fraction is lost
                if (vx is not None and vx == math.trunc(vy)) or x[k] == "":
                    found.append("%s %s %s: %s where the DOUBLE-typed call writes %s" %
                                 (entry, name, a, x[k] or "an empty cell", y[k]))
                    break
    return found


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    zfncall, library, root = (os.path.abspath(a) for a in sys.argv[1:])
    files, sweep = read_sweep(os.path.join(root, "tests", "analytics", "ZfncallEntriesTest.cpp"))
    as_is, typed = tempfile.mkdtemp(), tempfile.mkdtemp()
    try:
        for name, text in files.items():
            for d in (as_is, typed):
                with open(os.path.join(d, name), "w", encoding="utf-8") as f:
                    f.write(text)
        plain, doubled = Prober(zfncall, library, as_is), Prober(zfncall, library, typed)
        found, compared = [], 0
        for entry, args, runs in sweep:
            if not runs:
                continue
            ok, _, int_out, _ = plain.run(plain.argv(entry, args))
            tables = inputs_of(args, files)
            keep = {path: set() for path in tables.values()}
            double_out = None
            for _ in range(8):
                for path, names in keep.items():
                    with open(os.path.join(typed, path), "w", encoding="utf-8") as f:
                        f.write(twin(files[path], names))
                accepted, message, double_out, _ = doubled.run(doubled.argv(entry, args))
                m = REFUSED.search(message)
                if accepted or not m or m.group(1) not in tables or m.group(2) in keep[tables[m.group(1)]]:
                    break
                keep[tables[m.group(1)]].add(m.group(2))
            for path in keep:  # the next call reads the files as they are
                with open(os.path.join(typed, path), "w", encoding="utf-8") as f:
                    f.write(files[path])
            if ok and accepted:
                compared += 1
                found += truncated(entry, int_out, double_out)
        print("%d entries compared" % compared)
        for line in found:
            print("cut or lost: " + line)
        sys.exit(1 if found or compared < 100 else 0)
    finally:
        shutil.rmtree(as_is)
        shutil.rmtree(typed)


if __name__ == "__main__":
    main()

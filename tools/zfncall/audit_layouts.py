#!/usr/bin/python3
"""Finds the outputs whose meaning changes with their width and that data/layouts.tsv does not
list: every call of the entry sweep (tests/analytics/ZfncallEntriesTest.cpp) is made again with
each output table one column wider than zfncall's default layout (an INTEGER, a DOUBLE and a
VARCHAR column in turn) and two DOUBLE columns wider. When the function fills the added column, the output's default is not
its fullest form.

  audit_layouts.py ZFNCALL LIBRARY SOURCE_ROOT

Prints one line per such output (function, output table, the wider layout it filled) and exits
1 when there is one; outputs listed in data/layouts.tsv are left out (their listed layout is
the fullest form, which tests/analytics/ZfncallEntriesTest.cpp checks).
"""
import csv
import io
import json
import os
import shutil
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from probe_parameters import Prober, base_cases  # noqa: E402

EXTRA = ["EXTRA_COLUMN INTEGER", "EXTRA_COLUMN DOUBLE", "EXTRA_COLUMN VARCHAR(100)",
         "EXTRA_COLUMN DOUBLE, EXTRA_COLUMN_2 DOUBLE"]


# Outputs whose catalogue rows name every column (the host makes them so): a function that
# fills more columns where it gets them keeps the catalogue's layout by default.
FIXED = {
    ("FORECASTSMOOTHING_ANY", "FORECAST"),  # six named columns; a seventh gets the residuals
}


def printed_tables(text):
    """Output name -> (typed header, data rows as lists of cells) of zfncall's --print-all text."""
    texts, name = {}, None
    for line in text.split("\n"):
        if line.startswith("# ") and (name is None or texts[name].count('"') % 2 == 0):
            name = line[2:].strip()
            texts[name] = ""
        elif name is not None:
            texts[name] += line + "\n"
    tables = {}
    for name, body in texts.items():
        rows = [r for r in csv.reader(io.StringIO(body)) if r]
        tables[name] = [",".join(rows[0]) if rows else None, rows[1:]]
    return tables


def split_csv(line):
    return next(csv.reader([line]))


def layout_of(header):
    """The --layout text of a typed header ("A:INTEGER,B:VARCHAR(100)")."""
    columns = []
    for c in split_csv(header):
        name, _, kind = c.rpartition(":")
        columns.append("%s %s" % (name or kind, kind if name else "VARCHAR(100)"))
    return ", ".join(columns)


def listed_layouts(root):
    listed = set()
    for line in open(os.path.join(root, "tools/zfncall/data/layouts.tsv"), encoding="utf-8"):
        f = line.rstrip("\n").split("\t")
        # rows for one parameter value (a fifth field) serve only the calls that set it
        # a "names: ..." row names the catalogue's columns: its layout is the catalogue's
        if line.strip() and not line.startswith("#") and len(f) >= 4 and (len(f) < 5 or not f[4]) and \
                not f[3].startswith("names: "):
            listed.add((f[1], f[2].upper()))
    return listed


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    zfncall, library, root = [os.path.abspath(a) for a in sys.argv[1:]]
    catalogue = {e["name"]: e for e in json.load(open(os.path.join(root, "analytics/catalogue/kib_catalogue.json")))}
    files, sweep = base_cases(root, catalogue)
    listed = listed_layouts(root)
    work = tempfile.mkdtemp(prefix="zfn-layouts-")
    try:
        for name, text in files.items():
            with open(os.path.join(work, name), "w", encoding="utf-8") as f:
                f.write(text)
        prober = Prober(zfncall, library, work)
        jobs = []
        for entry, args, runs in sweep:  # in order: producers write the files their readers take
            accepted = prober.run(prober.argv(entry, args))[0]
            if not runs or not accepted:
                continue
            ok, _, printed, _ = prober.run(prober.argv(entry, args, probe=True))
            if not ok:
                continue
            for table, (header, _) in printed_tables(printed).items():
                if header is None or (entry, table.upper()) in listed or (entry, table) in FIXED or \
                        "--layout %s=" % table in args:
                    continue
                for extra in EXTRA:
                    layout = layout_of(header) + ", " + extra
                    argv = prober.argv(entry, args, probe=True)
                    argv[-2:-2] = ["--layout", "%s=%s" % (table, layout)]
                    jobs.append((entry, table, layout, argv))

        def filled(job):
            entry, table, layout, argv = job
            ok, _, printed, _ = prober.run(argv)
            if not ok:
                return None
            header, rows = printed_tables(printed).get(table, [None, []])
            if header is None or "EXTRA_COLUMN" not in header:
                return None  # the function wrote a layout of its own
            added = header.split(",").index(next(c for c in header.split(",") if c.startswith("EXTRA_COLUMN")))
            if any(any(c != "" for c in r[added:]) for r in rows if r):
                return "%s\t%s\t%s" % (entry, table, layout)
            return None

        with ThreadPoolExecutor(max(1, int(os.environ.get("ZFN_PROBE_JOBS", "2")))) as pool:
            found = sorted({f for f in pool.map(filled, jobs) if f})
        for f in found:
            print(f)
        print("%d outputs checked one column wider (%d calls); %d filled the added column"
              % (len({j[:2] for j in jobs}), len(jobs), len(found)), file=sys.stderr)
        sys.exit(1 if found else 0)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()

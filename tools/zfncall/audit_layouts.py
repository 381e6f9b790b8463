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

The default layouts whose columns follow an input column ("{TABLE.N}" in a row of
data/layouts.tsv: an ID or a label the function copies) are checked with text in that column:
the call is made again with the INTEGER column turned into text ("v" before each value), in
every input file of the call that has a column of its name, and each such output column must
come out as text and as full as in the call as it is (a column typed INTEGER would be NULL).
"""
import csv
import io
import json
import os
import re
import shutil
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from probe_parameters import Prober, base_cases, words  # noqa: E402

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


def following_columns(root):
    """(function, output) -> [(output column position, input table, input column position)] of the
    rows of data/layouts.tsv whose items repeat or name one input column ("{TABLE.N}" or
    "{TABLE.N=NAME}"; a range of columns is left out)."""
    out = {}
    for line in open(os.path.join(root, "tools/zfncall/data/layouts.tsv"), encoding="utf-8"):
        f = line.rstrip("\n").split("\t")
        if not line.strip() or line.startswith("#") or len(f) < 4 or f[1].startswith("^"):
            continue
        layout = f[3][len("names: "):] if f[3].startswith("names: ") else f[3]
        items, depth, cur = [], 0, ""
        for ch in layout:
            depth += ch in "({"
            depth -= ch in ")}"
            if ch == "," and depth == 0:
                items.append(cur.strip())
                cur = ""
            else:
                cur += ch
        items.append(cur.strip())
        for k, item in enumerate(items):
            m = re.fullmatch(r"\{(\w+)\.(\d+)(=\w+)?\}", item)
            # a row's positions hold only while every item before it is one column
            if any(i.startswith("{") and not re.fullmatch(r"\{\w+\.\d+(=\w+)?\}", i) for i in items[:k]):
                break
            if m:
                out.setdefault((f[1], f[2].upper()), []).append((k, m.group(1), int(m.group(2))))
    return out


# zfncall's refusal of a text column where the catalogue allows none.
REFUSED_TEXT = re.compile(r"input table (\S+), column \S+: type VARCHAR\S* found")


def text_twin(text, column):
    """The CSV text with its INTEGER column `column` (by name) as text: "v" before each value;
    None when it has no such column."""
    head, _, body = text.partition("\n")
    names = [c.split(":", 1)[0] for c in split_csv(head)]
    cols = split_csv(head)
    if column not in names or not cols[names.index(column)].endswith(":INTEGER"):
        return None
    k = names.index(column)
    cols[k] = column + ":VARCHAR"
    rows = []
    for line in body.split("\n"):
        if not line:
            continue
        cells = split_csv(line)
        if k < len(cells) and cells[k] != "":
            cells[k] = "v" + cells[k]
        rows.append(",".join(cells))
    return ",".join(cols) + "\n" + "".join(r + "\n" for r in rows)


def text_label_faults(prober, work, entry, args, followed):
    """The output columns of a call that follow an input column and lose its values as text."""
    found = []
    tokens = words(args)
    inputs = {t.split("=", 1)[0]: t.split("=", 1)[1] for t in tokens
              if "=" in t and not t.startswith("--") and "=@p:" not in t}
    ok, _, plain, _ = prober.run(prober.argv(entry, args, probe=True))
    if not ok:
        return found
    for output, columns in followed.items():
        for k, table, n in columns:
            path = inputs.get(table)
            if not path or not os.path.exists(os.path.join(work, path)):
                continue
            text = open(os.path.join(work, path), encoding="utf-8").read()
            head = split_csv(text.partition("\n")[0])
            if n > len(head):
                continue
            column = head[n - 1].split(":", 1)[0]
            # The column as text in every input of the call that has it (a label of a model
            # table and of its priors alike), but in the inputs that refuse text there.
            keep, accepted = set(), False
            for _ in range(len(inputs) + 1):
                twin_args, changed = args, False
                for name, file in inputs.items():
                    twin = text_twin(open(os.path.join(work, file), encoding="utf-8").read(), column) \
                        if name not in keep and os.path.exists(os.path.join(work, file)) else None
                    if twin is None:
                        continue
                    with open(os.path.join(work, "text_" + file), "w", encoding="utf-8") as f:
                        f.write(twin)
                    twin_args = re.sub(r"(^| )%s=%s( |$)" % (re.escape(name), re.escape(file)),
                                       r"\g<1>%s=text_%s\g<2>" % (name, file), twin_args)
                    changed = changed or file == path
                if not changed:
                    break
                accepted, message, texted, _ = prober.run(prober.argv(entry, twin_args, probe=True))
                refused = REFUSED_TEXT.search(message or "")
                if accepted or not refused or refused.group(1) not in inputs or refused.group(1) == table:
                    break
                keep.add(refused.group(1))
            if not accepted:
                continue  # the function takes no text there
            a, b = printed_tables(plain).get(output), printed_tables(texted).get(output)
            if not a or not b or a[0] is None or b[0] is None or k >= len(split_csv(b[0])):
                continue
            kind = split_csv(b[0])[k].rpartition(":")[2]
            full = sum(1 for r in a[1] if k < len(r) and r[k] != "")
            kept = sum(1 for r in b[1] if k < len(r) and r[k] != "")
            if kind in ("INTEGER", "DOUBLE", "BIGINT") or kept < full:
                found.append("%s\t%s\tcolumn %d follows %s.%d (%s): typed %s, %d of %d values kept as text"
                             % (entry, output, k + 1, table, n, column, kind, kept, full))
    return found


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
        following = following_columns(root)
        text_faults = []
        for entry, args, runs in sweep:  # in order: producers write the files their readers take
            accepted = prober.run(prober.argv(entry, args))[0]
            if not runs or not accepted:
                continue
            followed = {out: cols for (fn, out), cols in following.items() if fn == entry}
            if followed:
                text_faults += text_label_faults(prober, work, entry, args, followed)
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
        for f in text_faults:
            print(f)
        print("%d outputs checked one column wider (%d calls); %d filled the added column; %d columns that "
              "follow an input lose its text" % (len({j[:2] for j in jobs}), len(jobs), len(found), len(text_faults)),
              file=sys.stderr)
        sys.exit(1 if found or text_faults else 0)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()

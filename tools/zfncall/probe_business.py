#!/usr/bin/python3
"""Calls the inputs of the business functions at the edges of the valid values describe shows
for them, and beside them, and lists where a function differs from what describe says:

  probe_business.py ZFNCALL LIBZFNDOQ SOURCE_ROOT --write data/accepts.tsv
  probe_business.py ZFNCALL LIBZFNDOQ SOURCE_ROOT --check data/accepts.tsv

The business functions read no parameter table: their inputs are columns, one-cell tables and
integer scalars, and describe shows the valid values of an input where tools/zfncall/data/codes.tsv
gives them (rows "valid" of the library zfndoq, "{0,1}" or "(0,+INF)" as the analytics
parameters' header lines; a count that another input's value changes names it: "[1,n], n the rows
of TIME (less 1 where COVERUNITS is 0)", called both ways). The base calls are the business sweep of
tests/business/ZfncallEntriesTest.cpp, one per function; each probe sets every cell of one input
(or the scalar) to one value: every code of a set and the closed ends of a range, and beside them
what a user tries (as probe_parameters.py: the next code beyond a set and the codes it skips, the
open ends of a range, a step beyond a closed end, and for a range open above 513, 10^6, 0 and -1,
each on the side of the valid values it falls on). A valid value the function refuses is a row
"refused" of the data file (with its message; a refusal that names another input is that
input's: ASSETTYPE 1 beside INDICATOR 0, FLAG 4 without a PAYDATE), a value outside the valid ones it takes a row
"accepted": describe says so under the input ("Taken also, beside the valid values: ..."). An
input table whose pattern describe shows as of several column types ("[ID]": 1 column INTEGER or DOUBLE) is called with its
file's columns typed as each of them (INTEGER where the cells are whole numbers): a type refused is
a row "refused" of the value "INTEGER column". ZFN_PROBE_ENTRIES=A,B limits the
probe to these functions (--check then compares their rows only). The data file's rows of the
analytics library are kept as they are (probe_parameters.py writes and checks those).
"""
import os
import re
import shutil
import sys
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from probe_parameters import (BUSINESS_SWEEP, HEADER, business_parameters, code_rows, csv_columns,  # noqa: E402
                              describe_text, edges, exit_with_differences, read_rows, read_sweep, start_prober,
                              with_value, words)

LIBRARY = "zfndoq"

# The values of an input that need other inputs than the base call's, and those inputs:
# (functions, input, {value: {other input: file text}}): the SWITCHOVERDATE of a switch-over kind
# (a date, a month, a row or a label), and DRIVER's HISTORY as long as its drivers where no kind
# ("none") makes every row history; INTERNALRATE's METHOD 1 (a rate per row) with a METHOD whose
# every row's cash flows have a rate; SEASONALCOMPLEX's OVERRIDE 1 with a value for each forecast
# period. A value not listed keeps the base call's inputs (the kind today, for one). SWITCHOVERDATE
# is the catalogue's text column except in DRIVER.
DATE, MONTH = "SWITCHOVERDATE:VARCHAR\n20240201\n", "SWITCHOVERDATE:INTEGER\n2\n"
VALUE_INPUTS = [
    ("DRIVER", "SWITCHOVER", {"0": {"HISTORY": "H\n50\n55\n60\n"}, "1": {"SWITCHOVERDATE": DATE},
                              "3": {"SWITCHOVERDATE": MONTH}}),
    ("OUTLOOK|FORECASTMIX", "SWITCHOVER", {"1": {"SWITCHOVERDATE": DATE}, "3": {"SWITCHOVERDATE": MONTH}}),
    ("GROW", "SWITCHOVERTYPE", {"1": {"SWITCHOVERDATE": DATE}, "3": {"SWITCHOVERDATE": MONTH}}),
    ("DISCOUNTEDCASHFLOW|INFLATEDCASHFLOW", "SWITCHOVER",  # a year; a TIME label
     {"1": {"SWITCHOVERDATE": "SWITCHOVERDATE:VARCHAR\n2019\n"}, "3": {"SWITCHOVERDATE": "SWITCHOVERDATE:VARCHAR\n2020\n"}}),
    ("STOCKFLOW", "SWITCHOVER",  # a date; a row; a month
     {"1": {"SWITCHOVERDATE": DATE}, "3": {"SWITCHOVERDATE": "SWITCHOVERDATE:VARCHAR\n1\n"},
      "4": {"SWITCHOVERDATE": "SWITCHOVERDATE:VARCHAR\n2\n"}}),
    ("INTERNALRATE", "METHOD", {"1": {"METHOD": "METHOD\n0\n1\n1\n"}}),
    ("SEASONALCOMPLEX", "OVERRIDE", {"1": {"OVERRIDEVALUE": "OVERRIDEVALUE\n1\n2\n3\n4\n"}}),
]


def claims(root):
    """[(functions pattern, input, valid values)] of codes.tsv's rows "valid" of the business
    library."""
    return [(functions, name, valid) for functions, name, code, valid in code_rows(root, LIBRARY) if code == "valid"]


def located(zfncall, library, files, entry, args, name):
    """(file, column index, type) of the input `name` in the base call's arguments (the type
    describe shows for a column, "" for a table), (None, None, "INTEGER") for an integer scalar,
    or None where the call does not give it."""
    given, columns_files, scalars = {}, [], set()
    tokens = words(args)
    i = 0
    while i < len(tokens):
        if tokens[i] == "--columns":
            columns_files.append(tokens[i + 1])
            i += 2
        elif tokens[i] == "--scalar":
            scalars.add(tokens[i + 1].split("=", 1)[0])
            i += 2
        elif tokens[i].startswith("--"):
            i += 2
        else:
            key, path = tokens[i].split("=", 1)
            given[key] = path
            i += 1
    if name in scalars:
        return None, None, "INTEGER"
    for kind, input_name, typ in business_parameters(zfncall, library, entry):
        if input_name != name:
            continue
        if name in given:
            return given[name], 0, typ
        for f in columns_files:
            header = [h.split(":")[0] for h in csv_columns(files[f])[0]]
            if name in header:
                return f, header.index(name), typ
    return None


def with_value_inputs(work, entry, name, args, value, count):
    """The call's arguments with the other inputs the value `value` of the input `name` needs
    (VALUE_INPUTS), or as they are."""
    for pattern, value_input, needs in VALUE_INPUTS:
        if not re.fullmatch(pattern, entry) or name != value_input:
            continue
        for table, text in needs.get(value, {}).items():
            copy = "needs_%d_%s.csv" % (count, table)
            with open(os.path.join(work, copy), "w", encoding="utf-8") as f:
                f.write(text)
            args = re.sub(r"(?<!\S)%s=\S+" % re.escape(table), "%s=%s" % (table, copy), args)
    return args


# A range whose count depends on another input's value: "[1,n], n the rows of TIME (less 1 where
# COVERUNITS is 0)".
CONDITION = re.compile(r"(.*) \((less|plus) (\d+) where (\S+) is (\S+)\)")


def conditioned(valid):
    """(the valid values the base call's inputs take, the condition: (the other input, its value, the
    change of the count) or None)."""
    m = CONDITION.fullmatch(valid)
    if m is None:
        return valid, None
    return m.group(1), (m.group(4), m.group(5), int(m.group(3)) * (-1 if m.group(2) == "less" else 1))


def counted(zfncall, library, files, entry, args, valid, change=0):
    """A range whose ends name the row count of another input ("[1,n], n the rows of TIME") with
    that count of the base call (changed by `change`) put in ("[1,4]"); other valid values as they
    are, None where the call does not give the input counted."""
    m = re.fullmatch(r"(.*), ([a-z]) the rows of (\S+)", valid)
    if m is None:
        return valid
    where = located(zfncall, library, files, entry, args, m.group(3))
    if where is None or where[0] is None:
        return None
    path, column, _ = where
    n = sum(1 for r in csv_columns(files[path])[1] if column < len(r) and r[column] != "") + change
    return re.sub(r"\b%s\s*([+-])\s*(\d+)|\b%s\b" % (m.group(2), m.group(2)),
                  lambda x: str(n + (int(x.group(2)) if x.group(1) == "+" else -int(x.group(2)))) if x.group(1)
                  else str(n), m.group(1))


def tried_values(valid, typ):
    """(valid values, values beside them) to call for an input's valid values (a set of codes, or a
    range in whole numbers for an INTEGER input), or None."""
    integer_set = re.fullmatch(r"\{\s*-?\d+(\s*,\s*-?\d+)*\s*\}", valid) is not None
    return edges({"validValues": valid, "dataType": "Integer" if integer_set or typ == "INTEGER" else "Double"},
                 user=True)


def typed_calls(zfncall, library, files, work, prober, sweep, chosen, count):
    """The calls of the column types describe shows an input table of the base calls taking
    ("[ID]": 1 column INTEGER or DOUBLE): the table's file with every column typed as each of them
    (INTEGER only where its cells are whole numbers), as (entry, input, type, True, argv)."""
    calls = []
    for entry, args, _ in sweep:
        if chosen and entry not in chosen:
            continue
        out = describe_text(zfncall, library, entry)
        types = {m.group(1): re.findall(r"INTEGER|DOUBLE|VARCHAR", m.group(2))
                 for m in re.finditer(r"\n  --in (\S+)\s+input table\n      \"[^\"]*\": 1 (?:or more )?columns? ([^\n]+)", out)}
        given = dict(t.split("=", 1) for t in words(args) if not t.startswith("--") and "=" in t and "@" not in t)
        for name, kinds in sorted(types.items()):
            path = given.get(name)
            if path is None or path not in files or len(kinds) < 2:
                continue
            header, rows = csv_columns(files[path])
            if not rows or any(":" in h for h in header):
                continue
            for kind in kinds:
                cells = [c for r in rows for c in r]
                numeric = all(re.fullmatch(r"-?[0-9.]+(e-?[0-9]+)?", c) for c in cells if c)
                if kind == "INTEGER" and not all(re.fullmatch(r"-?[0-9]+", c) for c in cells if c) or \
                        kind != "VARCHAR" and not numeric or kind == "VARCHAR" and numeric:
                    continue
                count += 1
                copy = "typed_%d_%s" % (count, path)
                with open(os.path.join(work, copy), "w", encoding="utf-8") as f:
                    f.write(",".join("%s:%s" % (h, kind) for h in header) + "\n")
                    f.write("".join(",".join(r) + "\n" for r in rows))
                call = " ".join(w.replace("=" + path, "=" + copy) if w == "%s=%s" % (name, path) else w
                                for w in words(args))
                calls.append((entry, name, kind + " column", True, prober.argv(entry, call, probe=True)))
    return calls


def probe(zfncall, library, root, chosen=None):
    files, sweep = read_sweep(os.path.join(root, BUSINESS_SWEEP))
    shown = claims(root)
    work, prober = start_prober(zfncall, library, files, "zfn-probe-doq-")
    # A call made again with the same words and the same contents of the copies it reads (a value
    # at two edges that meet, an input tried for two claims) gives its first answer without running.
    prober.answers = {}
    prober.written = ("probe_", "stop_", "needs_", "typed_")
    calls = []
    try:
        count = 0
        for entry, args, _ in sweep:
            if chosen and entry not in chosen:
                continue
            mine = [(name, valid) for pattern, name, valid in shown if re.fullmatch(pattern, entry)]
            if not mine or not prober.run(prober.argv(entry, args))[0]:
                continue  # (the base call writes the files of no other call: one that fails shows nothing)
            for name, shown_valid in mine:
                where = located(zfncall, library, files, entry, args, name)
                if where is None:
                    continue
                path, column, typ = where
                base, condition = conditioned(shown_valid)
                # the base call's inputs, and with the condition's input at its value
                variants = [(None, 0)]
                if condition is not None:
                    other = located(zfncall, library, files, entry, args, condition[0])
                    if other is not None and other[0] != path:
                        variants.append((other, condition))
                for other, change in variants:
                    valid = counted(zfncall, library, files, entry, args, base, change[2] if other else 0)
                    values = tried_values(valid, typ) if valid is not None else None
                    if values is None:
                        continue
                    for inside, vs in ((True, values[0]), (False, values[1])):
                        for value in vs:
                            count += 1
                            call = with_value(files, work, args, name, path, column, value, count)
                            call = with_value_inputs(work, entry, name, call, value, count)
                            label = value
                            if other is not None:
                                call = with_value(files, work, call, change[0], other[0], other[1], change[1], count)
                                label = "%s with %s %s" % (value, change[0], change[1])
                            calls.append((entry, name, label, inside, prober.argv(entry, call, probe=True)))

        calls += typed_calls(zfncall, library, files, work, prober, sweep, chosen, count)

        def one(c):
            entry, name, value, inside, argv = c
            accepted, message, _, _ = prober.run(argv)
            message = message.split("failed: ", 1)[-1]
            # a refusal that names another column is that one's (ASSETTYPE 1 beside INDICATOR 0)
            other = re.search(r"column (\S+?) is invalid", message)
            if inside and not accepted and (other is None or other.group(1) == name):
                return (LIBRARY, entry, name, value, "refused", message[:200])
            if not inside and accepted:
                return (LIBRARY, entry, name, value, "accepted", "")
            return None

        jobs = max(1, int(os.environ.get("ZFN_PROBE_JOBS", "2")))
        with ThreadPoolExecutor(jobs) as pool:
            rows = [r for r in pool.map(one, calls) if r is not None]
    finally:
        if prober.batches is not None:
            prober.batches.close()
        shutil.rmtree(work, ignore_errors=True)
    print("%d calls of %d business inputs" % (len(calls), len({c[:2] for c in calls})))
    return sorted(set(rows))


def main():
    argv = sys.argv[1:]
    if len(argv) != 5 or argv[3] not in ("--write", "--check"):
        sys.exit(__doc__)
    zfncall, library, root, mode, path = [os.path.abspath(a) if i != 3 else a for i, a in enumerate(argv)]
    chosen = set(filter(None, os.environ.get("ZFN_PROBE_ENTRIES", "").split(",")))
    rows = probe(zfncall, library, root, chosen if mode == "--check" else None)
    listed = read_rows(path)
    if mode == "--write":
        kept = [r for r in listed if r[0] != LIBRARY]
        with open(path, "w", encoding="utf-8") as f:
            f.write(HEADER)
            for r in sorted(kept + [tuple(list(r) + [""] * (6 - len(r))) for r in rows]):
                f.write("\t".join(r).rstrip("\t") + "\n")
        print("%d rows of %s" % (len(rows), LIBRARY))
        return
    # describe shows every valid-values row under the inputs of the functions it matches
    for entry, _, _ in read_sweep(os.path.join(root, BUSINESS_SWEEP))[1]:
        mine = [(name, valid) for pattern, name, valid in claims(root) if re.fullmatch(pattern, entry)]
        if not mine or (chosen and entry not in chosen):
            continue
        out = describe_text(zfncall, library, entry)
        for name, valid in mine:
            if "\n  %s  valid %s\n" % (name, valid) not in out:
                print("%s %s: describe does not show valid %s" % (entry, name, valid))
                rows.append((LIBRARY, entry, name, valid, "not shown"))
    exit_with_differences({r[:5] for r in rows},
                          {r[:5] for r in listed if r[0] == LIBRARY and (not chosen or r[1] in chosen)}, path)


if __name__ == "__main__":
    main()

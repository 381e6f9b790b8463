#!/usr/bin/python3
"""Runs the entry sweep of a plug-in through zfncall-heap at several input sizes and lists, per
call, the heap it took outside the host's allocator tree and what its named nodes held:

  heap_sweep.py ZFNCALL_HEAP LIBRARY SOURCE_ROOT [--sizes 1,20] [--entries A,B] [--report R.tsv]

LIBRARY is libzfnkib.so (the calls and input files of tests/analytics/ZfncallEntriesTest.cpp) or
libzfndoq.so (tests/business/ZfncallEntriesTest.cpp). At size N every data file holds its rows N
times over: in the analytics sweep the key columns (ID, DOC, T, C, the edges' ends) of copy k are
shifted by k times their span, so that keys stay distinct; parameter tables, model tables the
sweep writes and the small side tables (configurations, seeds, structures) stay as they are. In
the business sweep every file of more than one row is repeated (one-cell inputs stay one cell),
as probe_parameters.py's stop sweep does.

The report has one row per call: its outside peak at each size (operator new and malloc from the
plug-in's code, operator new from third-party libraries; the host's own tables and jobs are apart:
HeapMeasure.cpp says how the bytes are told apart), the host's share, the peak of the allocator
tree's root during the call (--allocators) and the growth of the outside peak from the first size
to the last. Rows whose outside peak grows by more than --min-growth bytes (default 4096) are
printed to standard output, the largest growth first. --entries limits the sweep to those entries
and the calls that write the files they read; --sites prints, for each of them at the last size,
the places in the code that held most of the outside bytes (function, file and line by addr2line).
"""
import argparse
import csv
import datetime
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "zfncall"))
import probe_parameters as pp  # noqa: E402  (the sweeps' reader, argument words and batch runner)

ANALYTICS_SWEEP = "tests/analytics/ZfncallEntriesTest.cpp"

# Files that keep their rows at every size: configurations, seeds, side tables and structures.
KEPT = {"gmminit.csv", "apseeds.csv", "apnoseeds.csv", "psmename.csv", "mcconfig.csv", "lrparts.csv",
        "lrconfig.csv", "lrpids.csv", "lrpmap.csv", "lrstep.csv", "htsstruct.csv", "dgamma.csv", "dmulti.csv",
        "wmap.csv", "wweights.csv", "frmusers.csv", "frmitems.csv", "probs.csv",
        "fit.csv"}
# Key columns shifted per copy (by name), and per file.
KEY_COLUMNS = {"ID", "DOC", "T", "C"}
FILE_KEYS = {"edges.csv": {"A", "B"}}


def is_parameter_table(header):
    return header.split(",")[0].split(":")[0] in ("NAME", "GROUP_ID", "KEY")


def repeated_rows(name, text, times):
    """The file's text with its rows `times` times over, its key columns shifted per copy."""
    lines = text.splitlines()
    if times == 1 or len(lines) < 3 or name in KEPT or is_parameter_table(lines[0]):
        return text
    header = lines[0]
    names = [c.split(":")[0] for c in header.split(",")]
    keys = KEY_COLUMNS | FILE_KEYS.get(name, set())
    rows = list(csv.reader(io.StringIO("\n".join(lines[1:]))))
    shift = {}
    for i, n in enumerate(names):
        values = [r[i] for r in rows if i < len(r)]
        if n in keys and values and all(v.lstrip("-").isdigit() for v in values if v):
            ints = [int(v) for v in values if v]
            shift[i] = max(ints) - min(ints) + 1 if ints else 0
    out = io.StringIO()
    w = csv.writer(out, lineterminator="\n")
    for k in range(times):
        for r in rows:
            w.writerow([str(int(v) + k * shift[i]) if i in shift and v else v for i, v in enumerate(r)])
    return header + "\n" + out.getvalue()


def business_rows(text, times):
    lines = text.splitlines(keepends=True)
    return "".join(lines[:1] + lines[1:] * times) if len(lines) > 2 else text


# The business files kept at their size: a configuration, its cycles and overrides, and a plan
# of at most 12 periods.
BUSINESS_KEPT = {"complex_config.csv", "complex_cycle.csv", "complex_override.csv", "simple_actflag.csv",
                 "outlook.csv", "outlook_actual.csv", "weights.csv", "delaystock_prime.csv"}


DATE = re.compile(r"(19|20)[0-9]{2}(0[1-9]|1[0-2])(0[1-9]|[12][0-9]|3[01])$")
YEAR = re.compile(r"[0-9]{4}$")
FIRST_DAY = datetime.date(2000, 1, 1)


def business_distinct_rows(name, text, rows, columns=False):
    """The business file's rows over and over to about `rows` rows, each text column made
    distinct: the first date column (YYYYMMDD) becomes the row's own day, counted from 1 January
    2000 (days in order, distinct to year 9999), another date column keeps its distance from it
    (beside a year column (YYYY) the year counts the rows instead, 2000 to 9999, and the dates
    keep their month and day), a code gets the row's number after it; a year alone repeats as it
    is. The files of BUSINESS_KEPT stay as they are, and so does a file of one row unless it is a
    call's --columns file (`columns`): the rows of a row-wise function."""
    lines = text.splitlines()
    if len(lines) < (2 if columns else 3) or name in BUSINESS_KEPT:
        return text
    times = max(1, -(-rows // (len(lines) - 1)))
    header = lines[0]
    body = list(csv.reader(io.StringIO("\n".join(lines[1:]))))
    kinds = [c.split(":")[1].upper() if ":" in c else "" for c in header.split(",")]
    texts = set()
    for i, kind in enumerate(kinds):
        values = [r[i] for r in body if i < len(r) and r[i]]
        if values and (kind.startswith("VARCHAR") or kind.startswith("NVARCHAR") or
                       (not kind and not all(re.fullmatch(r"[-+0-9.eE]+", v) for v in values))):
            texts.add(i)
    dates = sorted(i for i in texts if all(DATE.match(r[i]) for r in body if i < len(r) and r[i]))
    years = {i for i in texts - set(dates) if all(YEAR.match(r[i]) for r in body if i < len(r) and r[i])}
    day = lambda v: datetime.datetime.strptime(v, "%Y%m%d").date()
    out = io.StringIO()
    w = csv.writer(out, lineterminator="\n")
    n = 0
    for k in range(times):
        for r in body:
            # the first date column counts the rows' days; the others keep their distance from it
            first = FIRST_DAY + datetime.timedelta(days=n % 2900000)
            row = []
            for i, v in enumerate(r):
                if not v or i not in texts or (i in years and not dates):
                    row.append(v)
                elif years:  # dates within a year column's year: the year counts the rows
                    year = 2000 + n % 8000
                    row.append(str(year) + v[4:] if i in dates else str(year + int(v) - int(r[min(years)])))
                elif i in dates:
                    apart = day(v) - day(r[dates[0]]) if r[dates[0]] else datetime.timedelta(0)
                    row.append((first + apart).strftime("%Y%m%d"))
                else:
                    row.append("%s_%d" % (v, n))
            w.writerow(row)
            n += 1
    return header + "\n" + out.getvalue()


def tree_peak(path):
    """The peak of the allocator tree's root and the call's own nodes (name: peak) of an
    --allocators file."""
    root, nodes = 0, {}
    try:
        with open(path, encoding="utf-8") as f:
            for row in csv.DictReader(f):
                if row["PATH:VARCHAR"] == "GlobalAllocator":
                    root = int(row["PEAK_BYTES:BIGINT"])
                elif row["PATH:VARCHAR"].count("/") >= 2:
                    name = row["NAME:VARCHAR"]
                    nodes[name] = max(nodes.get(name, 0), int(row["PEAK_BYTES:BIGINT"]))
    except OSError:
        pass
    return root, nodes


FIELDS = ["outside", "outside_end", "plugin_new", "plugin_malloc", "third_party", "host", "tool", "other"]


def symbolized(site_lines):
    """The places of "#site" lines: peak, function and source line."""
    out = []
    for line in site_lines:
        _, peak, obj, offset = line.split("\t")
        where = "?"
        if obj != "?":
            r = subprocess.run(["addr2line", "-f", "-C", "-i", "-e", obj, offset], capture_output=True, text=True)
            lines = r.stdout.splitlines()
            # the innermost function and line, then the function it was inlined into
            where = " <- ".join("%s (%s)" % (lines[i][:160], os.path.relpath(lines[i + 1]) if lines[i + 1][0] == "/"
                                             else lines[i + 1]) for i in range(0, min(len(lines), 6) - 1, 2))
        out.append("%10s  %s" % (peak, where))
    return out


def run_size(zfncall, library, files, sweep, times, business, sites=False):
    """{call index: (exit, measures, tree root peak, nodes, message, site lines)} of the sweep at
    size `times`."""
    sized = {n: business_rows(t, times) if business else repeated_rows(n, t, times) for n, t in files.items()}
    work, prober = pp.start_prober(zfncall, library, sized, "zfn-heap-")
    report = os.path.join(work, "heap.tsv")
    env = dict(os.environ, ZFN_NOW_US="1710504000000000", ZFN_TODAY="2024-03-15", ZFNCALL_HEAP_REPORT=report)
    if sites:
        env["ZFNCALL_HEAP_SITES"] = "1"
    results = {}
    try:
        for k, (entry, args) in enumerate(sweep):
            allocators = os.path.join(work, "alloc_%d.csv" % k)
            argv = prober.argv(entry, args) + ["--allocators", allocators]
            before = os.path.getsize(report) if os.path.exists(report) else 0
            r = prober.batches.call(argv, env)
            measures, site_lines = None, []
            if os.path.exists(report):
                with open(report, encoding="utf-8") as f:
                    f.seek(before)
                    text = f.read().splitlines()
                lines = [l.split("\t") for l in text if l and not l.startswith("#")]
                site_lines = [l for l in text if l.startswith("#site")]
                if lines:
                    measures = dict(zip(FIELDS, (int(x) for x in lines[-1][1:])))
            root, nodes = tree_peak(allocators)
            results[k] = (None if r is None else r.returncode, measures, root, nodes,
                          "" if r is None or r.returncode == 0 else (r.stderr.strip().splitlines() or [""])[-1][:160],
                          site_lines)
    finally:
        prober.batches.close()
        shutil.rmtree(work, ignore_errors=True)
    return results


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("zfncall_heap")
    ap.add_argument("library")
    ap.add_argument("root")
    ap.add_argument("--sizes", default="1,20")
    ap.add_argument("--entries", default="")
    ap.add_argument("--report", default="")
    ap.add_argument("--min-growth", type=int, default=4096)
    ap.add_argument("--sites", action="store_true")
    a = ap.parse_args()
    a.zfncall_heap, a.library = os.path.abspath(a.zfncall_heap), os.path.abspath(a.library)
    business = "zfndoq" in os.path.basename(a.library)
    files, cases = pp.read_sweep(os.path.join(a.root, pp.BUSINESS_SWEEP if business else ANALYTICS_SWEEP))
    sweep = [(entry, args) for entry, args, runs in cases if runs]
    if a.entries:
        chosen = set(a.entries.split(","))
        needed = pp.needed_producers([(e, s, True) for e, s in sweep], chosen)
        sweep = [(e, s) for e, s in sweep if e in needed]
        keep = chosen
    else:
        keep = {e for e, _ in sweep}
    sizes = [int(x) for x in a.sizes.split(",")]
    runs = [run_size(a.zfncall_heap, a.library, files, sweep, n, business, a.sites and i == len(sizes) - 1)
            for i, n in enumerate(sizes)]

    rows = []
    for k, (entry, _) in enumerate(sweep):
        if entry not in keep:
            continue
        per = [r[k] for r in runs]
        outside = [p[1]["outside"] if p[1] else -1 for p in per]
        growth = outside[-1] - outside[0] if min(outside) >= 0 else 0
        rows.append((entry, per, outside, growth))
    out = open(a.report, "w", encoding="utf-8") if a.report else None
    if out:
        head = ["ENTRY"]
        for n in sizes:
            head += ["x%d_%s" % (n, f) for f in ("exit", "outside", "plugin_new", "plugin_malloc", "third_party",
                                                  "host", "other", "tree_root")]
        head += ["GROWTH", "NODES_LAST", "MESSAGE"]
        out.write("\t".join(head) + "\n")
        for entry, per, outside, growth in rows:
            cells = [entry]
            for p in per:
                m = p[1] or {}
                cells += [str(p[0])] + [str(m.get(f, -1)) for f in ("outside", "plugin_new", "plugin_malloc",
                                                                      "third_party", "host", "other")] + [str(p[2])]
            nodes = per[-1][3]
            cells += [str(growth), ";".join("%s=%d" % kv for kv in sorted(nodes.items())),
                      next((p[4] for p in per if p[4]), "")]
            out.write("\t".join(cells) + "\n")
        out.close()
    print("%-40s %s  %12s  %s" % ("entry", "  ".join("%12s" % ("x%d" % n) for n in sizes), "growth", "kinds (last)"))
    for entry, per, outside, growth in sorted(rows, key=lambda r: -r[3]):
        if growth <= a.min_growth:
            continue
        m = per[-1][1] or {}
        print("%-40s %s  %12d  new %d malloc %d third %d other %d" % (
            entry, "  ".join("%12d" % o for o in outside), growth, m.get("plugin_new", 0),
            m.get("plugin_malloc", 0), m.get("third_party", 0), m.get("other", 0)))
    if a.sites:
        for entry, per, outside, growth in rows:
            print("\n%s at x%d: outside peak %d" % (entry, sizes[-1], outside[-1]))
            for line in symbolized(per[-1][5]):
                print(line)
    failed = [(e, p) for e, per, _, _ in rows for p in per if p[0] not in (0,)]
    if failed:
        print("\n%d calls failed at some size (see the report's MESSAGE)" % len(failed))


if __name__ == "__main__":
    main()

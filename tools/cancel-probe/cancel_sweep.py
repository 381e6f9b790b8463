#!/usr/bin/python3
"""Cancels the calls of a plug-in's entry sweep at random moments on large inputs, in process,
through zfn-cancel-probe (CancelProbe.cpp), and lists how long each took from the cancel to its
return:

  cancel_sweep.py PROBE ZFNCALL LIBRARY SOURCE_ROOT [--rows 2000000] [--moments 3] [--from 0.2]
                  [--to 4] [--seed 1] [--entries A,B] [--skip A,B] [--memory 8G] [--report R.tsv]

LIBRARY is libzfnkib.so (the calls and input files of tests/analytics/ZfncallEntriesTest.cpp) or
libzfndoq.so (tests/business/ZfncallEntriesTest.cpp). The calls that write files other calls read
(models, states' tables) run first at the sweep's own size through ZFNCALL. Then every data file a
call reads is made about --rows rows long: its rows over and over, in the analytics sweep with the
integer key columns (ID, DOC, T, C, the edges' ends) shifted by their span per copy and the text
key columns given the copy's number, so that every key, and every text key, is distinct (millions
of distinct texts); where no key is a text, the first text column but the last gets the row's
number, a text of its own on every row; parameter tables, the files the first calls wrote and
the small side tables stay as they are. In the business sweep its --columns file and every other
file of more than one row it names (save a configuration and the like, heap_sweep.BUSINESS_KEPT)
is grown so, and each of its text columns made distinct (heap_sweep.business_distinct_rows: a
date becomes the row's own day, a code gets the row's number); its --scalar words go to the
probe as they are, and an output whose layout zfncall's data/layouts.tsv lists (a form with an
input's columns, "{TABLE.N:TYPE}") gets that layout with the input's names. Each call is then
made --moments times, each cancelled at a moment drawn from [--from, --to] seconds after its
start (--to 0: before 0.9 times the length of the same call uncancelled, which the probe
measures first, its line with the verdict "full"), one call at a time, under prlimit
--as=--memory. The worker count is the host's: set ZFN_CORES and pin the sweep with taskset as the probe needs.

Each line of the report is the probe's (ENTRY MOMENT RETURNED AFTER_CANCEL STATUS VERDICT
MESSAGE, see CancelProbe.cpp) with the input's size in front; lines whose verdict is "late" or
"success" are printed to standard output as they come, and a summary per entry (its worst
AFTER_CANCEL) at the end. Calls that hold a kept state (a --before call in the sweep) are not
probed: their state lives in one zfncall process.
"""
import argparse
import csv
import io
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "zfncall"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "heap-measure"))
import probe_parameters as pp  # noqa: E402  (the sweeps' reader and argument words)
import heap_sweep as hs  # noqa: E402  (the files kept at every size, the key columns)

ANALYTICS_SWEEP = "tests/analytics/ZfncallEntriesTest.cpp"
# The longest a probe of one entry may take (its read, its calls and their stops) before it counts
# as hung.
PROBE_SECONDS = 600


def data_rows(text):
    return max(0, len(text.splitlines()) - 1)


def grown(name, text, rows, business, columns=False):
    """The file's text with its rows over and over to about `rows` rows (see the module's note)."""
    lines = text.splitlines()
    if business:
        return hs.business_distinct_rows(name, text, rows, columns)
    if len(lines) < 3 or name in hs.KEPT or hs.is_parameter_table(lines[0]):
        return text
    times = max(1, -(-rows // (len(lines) - 1)))
    header = lines[0]
    names = [c.split(":")[0] for c in header.split(",")]
    keys = hs.KEY_COLUMNS | hs.FILE_KEYS.get(name, set())
    body = list(csv.reader(io.StringIO("\n".join(lines[1:]))))
    shift, texts = {}, set()
    # the first text column other than the last (often the label), when no key is a text: a text
    # of its own on every row
    kinds = [c.split(":")[1].upper() if ":" in c else "" for c in header.split(",")]
    own = next((i for i, kind in enumerate(kinds[:-1]) if kind.startswith("VARCHAR") or kind.startswith("NVARCHAR")),
               None)
    for i, n in enumerate(names):
        values = [r[i] for r in body if i < len(r) and r[i]]
        if n not in keys or not values:
            continue
        if all(v.lstrip("-").isdigit() for v in values):
            ints = [int(v) for v in values]
            shift[i] = max(ints) - min(ints) + 1
        else:
            texts.add(i)
    if texts:
        own = None
    out = io.StringIO()
    w = csv.writer(out, lineterminator="\n")
    for k in range(times):
        for j, r in enumerate(body):
            w.writerow([str(int(v) + k * shift[i]) if i in shift and v else
                        (v + "_" + str(k) if i in texts and v and k else
                         v + "_" + str(k * len(body) + j) if i == own and v else v) for i, v in enumerate(r)])
    return header + "\n" + out.getvalue()


def listed_layouts(root, library, entry, inputs, files):
    """--layout words for the outputs of `entry` that zfncall's data/layouts.tsv lists for every
    call (no parameter condition), with "{TABLE.N}" and "{TABLE.N:TYPE}" items expanded over the
    header of input TABLE's file."""
    key = os.path.basename(library).split(".")[0].replace("lib", "", 1)
    words = []
    with open(os.path.join(root, "tools", "zfncall", "data", "layouts.tsv"), encoding="utf-8") as f:
        for line in f:
            cells = line.rstrip("\n").split("\t")
            if line.startswith("#") or len(cells) < 4 or cells[0] != key or cells[1] != entry or \
                    (len(cells) > 4 and cells[4]):
                continue
            items = []
            for item in [x.strip() for x in cells[3].split(",")]:
                m = re.fullmatch(r"\{([A-Za-z_0-9]+)\.([0-9]+)(?::([A-Z]+))?\}", item)
                if not m:
                    items.append(item)
                    continue
                path = dict(inputs).get(m.group(1))
                if path is None or path not in files:
                    break
                column = files[path].splitlines()[0].split(",")[int(m.group(2)) - 1]
                name, _, kind = column.partition(":")
                items.append("%s %s" % (name, m.group(3) or kind or "DOUBLE"))
            else:
                words += ["--layout", "%s=%s" % (cells[2], ", ".join(items))]
    return words


def call_tables(prober, entry, args):
    """The (table, file) inputs (the --columns file as table "--columns") and the --layout and
    --scalar words of a sweep call, or None for one that needs a state made before it in the same
    process."""
    argv = prober.argv(entry, args)
    if argv[0] == "RUN":
        return None
    inputs, layouts = [], []
    i = 4
    while i < len(argv):
        if argv[i] == "--in":
            table, path = argv[i + 1].split("=", 1)
            inputs.append((table, path))
            i += 2
        elif argv[i] == "--columns":
            inputs.append(("--columns", argv[i + 1]))
            i += 2
        elif argv[i] in ("--layout", "--scalar"):
            layouts += argv[i:i + 2]
            i += 2
        elif argv[i] in ("--print-all", "--quiet"):
            i += 1
        else:
            i += 2
    return inputs, layouts


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("probe")
    ap.add_argument("zfncall")
    ap.add_argument("library")
    ap.add_argument("root")
    ap.add_argument("--rows", type=int, default=2000000)
    ap.add_argument("--moments", type=int, default=3)
    ap.add_argument("--from", dest="first", type=float, default=0.2)
    ap.add_argument("--to", type=float, default=4.0)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--entries", default="")
    ap.add_argument("--skip", default="")
    ap.add_argument("--memory", default="8G")
    ap.add_argument("--report", default="")
    a = ap.parse_args()
    probe, zfncall, library = (os.path.abspath(x) for x in (a.probe, a.zfncall, a.library))
    business = "zfndoq" in os.path.basename(library)
    if business:  # the day the business sweep's switch-overs of the kind "today" count from
        os.environ.setdefault("ZFN_TODAY", "2024-03-15")
    files, cases = pp.read_sweep(os.path.join(a.root, pp.BUSINESS_SWEEP if business else ANALYTICS_SWEEP))
    sweep = [(entry, args) for entry, args, runs in cases if runs]
    chosen = set(a.entries.split(",")) if a.entries else {e for e, _ in sweep}
    chosen -= set(a.skip.split(",")) if a.skip else set()
    work, prober = pp.start_prober(zfncall, library, files, "zfn-cancel-")
    report = open(a.report, "w", encoding="utf-8") if a.report else None
    if report:
        report.write("ROWS\tENTRY\tMOMENT\tRETURNED\tAFTER_CANCEL\tSTATUS\tVERDICT\tMESSAGE\n")
    worst, unprobed = {}, []
    try:
        # the calls that write files, at the sweep's size, in its order
        needed = pp.needed_producers([(e, s, True) for e, s in sweep], chosen)
        for entry, args in sweep:
            if entry in needed and "--out " in args:
                prober.batches.call(prober.argv(entry, args), dict(os.environ))
        prober.batches.close()
        big = {}
        probed = set()
        for k, (entry, args) in enumerate(sweep):
            if entry not in chosen or pp.real(entry) in probed:
                continue
            tables = call_tables(prober, entry, args)
            if tables is None:
                unprobed.append((entry, "a state of the same process"))
                continue
            inputs, layouts = tables
            words, rows = [], 0
            for table, path in inputs:
                if path in files and path not in big:
                    text = grown(path, files[path], a.rows, business, table == "--columns")
                    big[path] = "big_" + path
                    with open(os.path.join(work, big[path]), "w", encoding="utf-8") as f:
                        f.write(text)
                target = big.get(path, path)
                with open(os.path.join(work, target), encoding="utf-8") as f:
                    rows = max(rows, sum(1 for _ in f) - 1)
                words += [table, target] if table == "--columns" else ["%s=%s" % (table, target)]
            words += layouts
            if business:
                words += listed_layouts(a.root, library, pp.real(entry), inputs, files)
            argv = ["prlimit", "--as=" + str(pp_bytes(a.memory)), probe, library, pp.real(entry)] + words + \
                ["--random", str(a.moments), "--from", str(a.first), "--seed", str(a.seed + k)] + \
                (["--to", str(a.to)] if a.to > 0 else [])
            try:
                r = subprocess.run(argv, cwd=work, capture_output=True, text=True, timeout=PROBE_SECONDS)
                out, err = r.stdout, r.stderr
            except subprocess.TimeoutExpired as x:
                out = x.stdout.decode() if isinstance(x.stdout, bytes) else (x.stdout or "")
                err = "hung: no answer within %d s" % PROBE_SECONDS
            lines = [l for l in out.splitlines() if l.count("\t") >= 6]
            if not lines:
                unprobed.append((entry, (err.strip().splitlines() or ["no line"])[-1][:160]))
                continue
            probed.add(pp.real(entry))
            for line in lines:
                cells = line.split("\t")
                if report:
                    report.write("%d\t%s\n" % (rows, line))
                    report.flush()
                after, verdict = float(cells[3]), cells[5]
                w = worst.setdefault(entry, [rows, -1.0, set()])
                w[1] = max(w[1], after)
                w[2].add(verdict)
                if verdict in ("late", "success"):
                    print("%d\t%s" % (rows, line), flush=True)
    finally:
        prober.batches.close()
        if report:
            report.close()
        shutil.rmtree(work, ignore_errors=True)
    print("\n%-40s %9s %12s  %s" % ("entry", "rows", "worst after", "verdicts"))
    for entry, (rows, after, verdicts) in sorted(worst.items(), key=lambda kv: -kv[1][1]):
        print("%-40s %9d %12.3f  %s" % (entry, rows, after, ",".join(sorted(verdicts))))
    for entry, why in unprobed:
        print("not probed: %s (%s)" % (entry, why))


def pp_bytes(text):
    units = {"K": 1 << 10, "M": 1 << 20, "G": 1 << 30}
    return int(float(text[:-1]) * units[text[-1]]) if text[-1] in units else int(text)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Calls every entry of a plug-in on large inputs under memory limits and lists, per call, its peak
resident set beside what zfncall holds for the input tables, its exit code and its message:

  probe_memory.py ZFNCALL LIBRARY SOURCE_ROOT REPORT.tsv
  taskset -c 2-14 probe_memory.py build/bin/zfncall build/lib/libzfnkib.so . /tmp/memory.tsv
  taskset -c 2-14 probe_memory.py build/bin/zfncall build/lib/libzfndoq.so . /tmp/memory-doq.tsv

Not run by CTest: one sweep takes hours and gigabytes. The calls are those of the entry sweeps
(tests/analytics/ZfncallEntriesTest.cpp, tests/business/ZfncallEntriesTest.cpp, the analytics
one with the kept-model forms of probe_forms.py; probe_parameters.py reads them the same way).
Each input file of more than one row that is not a model, parameter or configuration table is
made large from its own rows, written once into the work directory: its rows repeated to
2,000,000 rows where it has a text column, 4,200,000 rows otherwise; a whole-number column
whose cells are distinct (an ID, a time stamp) counts the rows, and in the analytics library
the first text column is made distinct (each cell with the row number after it), so that a
function building a map of its values meets millions of distinct texts. The business library's
files are grown as cancel_sweep.py grows them (heap_sweep.business_distinct_rows): a call's
--columns file even of one row (a row-wise function's rows), each text column distinct (a date
the row's own day, a code with the row's number), its configurations as they are; its outputs
go to /dev/null as describe names them. The base calls that write a model file
another call reads run first, on the small inputs.

Each call runs alone, with `--timeout` and `--memory-limit` for every limit, and once with a
limit of 1 KiB: that call is refused at its first request, so its peak is what zfncall holds
for its tables (the baseline). The peak is GNU time's (else the kernel's count for the child).
Verdicts:
  ok         a success, its peak within the limit plus the baseline and SLACK
  refused    a clean refusal (the function's error, no raw allocator text), within that
  timeout    still running at the timeout, within that (the cancel ended it)
  late       within that, but zfncall's safety net ended it after the cancel (a late cancel)
  over       a peak past the limit plus the baseline and SLACK
  host       the same, where zfncall-heap (ZFN_MEMORY_PROBE_HEAP) finds that the plug-in took less
             than SLACK outside the allocator tree: the rest is zfncall's own (its tables, the
             outputs it holds, pages freed but kept); the message gives both figures
  raw        an allocator's own text ("allocation of N bytes failed in allocator X",
             std::bad_alloc): memory taken without asking for it first
  crash      ended by a signal, or still running ten seconds after the timeout
  wrong      (ZFN_MEMORY_PROBE_COMPARE) a success whose first output differs from the same
             call's without a limit
A pass is ok, refused or timeout. Exit 1 when a call is over, raw, crash or wrong.

Environment:
  ZFN_MEMORY_PROBE_LIMITS=256M,1G   the limits
  ZFN_MEMORY_PROBE_TIMEOUT=60       seconds before the cancel
  ZFN_MEMORY_PROBE_ENTRIES=A,B      only these entries (with their model-making base calls)
  ZFN_MEMORY_PROBE_FIRST=A,B        these entries first, the others after them
  ZFN_MEMORY_PROBE_ROWS=ENTRY:N,... fewer rows for an entry whose work is quadratic by nature
  ZFN_MEMORY_PROBE_WORK=DIR         keep the large inputs there between sweeps
  ZFN_MEMORY_PROBE_HEAP=ZFNCALL_HEAP an "over" call again through tools/heap-measure's zfncall-heap
  ZFN_MEMORY_PROBE_COMPARE=1        each call also without a limit, its first output kept: a
                                    success at a limit must write the same bytes
The report is written as the calls end, one row each: entry, limit, verdict, peak MiB,
baseline MiB, seconds, rows, exit code, message."""

import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "heap-measure"))
os.environ.setdefault("ZFN_PROBE_BATCH", "0")
import probe_parameters as pp  # noqa: E402
import heap_sweep as hs  # noqa: E402  (the business files grown with distinct texts)

TEXT_ROWS = 2000000
NUMBER_ROWS = 4200000
SLACK = 64 << 20  # zfncall's own and the loader's pages beside the tables
BASELINE_LIMIT = "1K"
# the tables of a call that are no data: a model, the parameters, a configuration, a state
NOT_DATA = re.compile(r"MODEL|PARAM|ARGS|CONFIG|STATE|META|INIT|SEED|STRUCT|CONTROL|STATISTICS", re.I)
RAW = re.compile(r"allocation of [0-9]+ bytes failed in allocator|bad_alloc|cannot allocate", re.I)


def distinct_whole(cells):
    cells = [c for c in cells if c != ""]
    return len(cells) > 1 and len(set(cells)) == len(cells) and all(re.fullmatch(r"-?[0-9]+", c) for c in cells)


def split_csv(line):
    import csv
    return next(csv.reader([line]))


def join_csv(cells):
    return ",".join('"%s"' % c.replace('"', '""') if ("," in c or '"' in c) else c for c in cells)


def large_file(text, rows, distinct_text):
    """The rows of the CSV text repeated to `rows` rows: distinct whole-number columns count the
    rows, and with `distinct_text` the first text column's cells get the row number after them."""
    lines = text.splitlines()
    header, body = lines[0], [split_csv(l) for l in lines[1:] if l]
    names = split_csv(header)
    columns = list(zip(*body)) if body else []
    counting = [distinct_whole(c) for c in columns]
    typed_text = [n.endswith(":VARCHAR") or (":" not in n and any(
        c != "" and not re.fullmatch(r"[-+0-9.eE]+", c) for c in columns[k])) for k, n in enumerate(names)]
    first_text = next((k for k, t in enumerate(typed_text) if t), None) if distinct_text else None
    starts = [min(int(c) for c in columns[k] if c != "") if counting[k] else 0 for k in range(len(columns))]
    out = [header]
    for i in range(rows):
        r = list(body[i % len(body)])
        for k in range(len(r)):
            if counting[k]:
                r[k] = str(starts[k] + i)
            elif k == first_text and r[k] != "":
                r[k] = "%s_%d" % (r[k], i)
        out.append(join_csv(r))
    return "\n".join(out) + "\n", typed_text


def call_tables(argv):
    """Positions in argv of the input files: (index of the path word, table name, path)."""
    found = []
    for i, w in enumerate(argv[:-1]):
        if w == "--in":
            name, _, path = argv[i + 1].partition("=")
            found.append((i + 1, name.split("/")[0], path))
        elif w == "--columns":
            found.append((i + 1, "COLUMNS", argv[i + 1]))
    return found


def heap_figures(heap, argv, work, limit):
    """(bytes the plug-in took outside the allocator tree at its peak, bytes zfncall's host layer
    took) of the call through zfncall-heap (HeapMeasure.cpp's report line), or (None, None)."""
    with tempfile.NamedTemporaryFile("r", suffix=".heap") as report:
        env = dict(os.environ, ZFNCALL_HEAP_REPORT=report.name)
        env.pop("ZFNCALL_HEAP_SITES", None)
        try:
            subprocess.run([heap] + argv[1:], cwd=work, env=env, capture_output=True, timeout=pp.CALL_SECONDS,
                           preexec_fn=lambda: __import__("resource").setrlimit(
                               __import__("resource").RLIMIT_AS, (2 * pp.parse_size(limit) + (3 << 30),) * 2))
        except subprocess.TimeoutExpired:
            return None, None
        lines = [l.split("\t") for l in report.read().splitlines() if l and not l.startswith("#")]
    if not lines or len(lines[-1]) < 7:
        return None, None
    return int(lines[-1][1]), int(lines[-1][6])


def outputs_of(catalogue, entry):
    return [p["table"] for p in (catalogue.get(entry, {}).get("params") or []) if p.get("dir") == "OUT" and
            p.get("table")]


def output_digest(work):
    import hashlib
    path = os.path.join(work, "probe_output.csv")
    with open(path, "rb") as f:
        return hashlib.md5(f.read()).hexdigest()


def described_outputs(zfncall, library, entry):
    """The output tables of an entry, as zfncall's describe lists them ("--out NAME")."""
    r = subprocess.run([zfncall, "describe", library, entry], capture_output=True, text=True)
    return re.findall(r"^\s+--out (\S+)\s", r.stdout, re.M)


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    zfncall, library, root, report = [os.path.abspath(a) for a in sys.argv[1:]]
    business = "zfndoq" in os.path.basename(library)
    limits = [l for l in os.environ.get("ZFN_MEMORY_PROBE_LIMITS", "256M,1G").split(",") if l]
    compare = os.environ.get("ZFN_MEMORY_PROBE_COMPARE") == "1"
    timeout = float(os.environ.get("ZFN_MEMORY_PROBE_TIMEOUT", "60"))
    chosen = [e for e in os.environ.get("ZFN_MEMORY_PROBE_ENTRIES", "").split(",") if e]
    first = [e for e in os.environ.get("ZFN_MEMORY_PROBE_FIRST", "").split(",") if e]
    fewer = {k: int(v) for k, v in (x.split(":") for x in os.environ.get("ZFN_MEMORY_PROBE_ROWS", "").split(",")
                                    if ":" in x)}
    pp.CALL_SECONDS = timeout + 10
    if business:
        files, sweep = pp.read_sweep(os.path.join(root, pp.BUSINESS_SWEEP))
        catalogue = {}
    else:
        catalogue = pp.load_catalogue(root)
        files, sweep = pp.base_cases(root, catalogue)
    kept = os.environ.get("ZFN_MEMORY_PROBE_WORK")
    work = kept or tempfile.mkdtemp(prefix="zfn-memory-")
    os.makedirs(work, exist_ok=True)
    for name, text in files.items():
        with open(os.path.join(work, name), "w", encoding="utf-8") as f:
            f.write(text)
    prober = pp.Prober(zfncall, library, work)
    wanted = lambda entry: not chosen or pp.real(entry) in chosen
    # the base calls that write a file a probed call reads, in their order, on the small inputs
    read = set()
    for entry, args, runs in sweep:
        if wanted(entry):
            read.update(w.split("=", 1)[1] for w in pp.words(args) if "=" in w and not w.startswith("--"))
    for entry, args, runs in sweep:
        if "--out " in args and any(w.split("=", 1)[1] in read for w in pp.words(args) if "=" in w):
            argv = prober.argv(entry, args)
            if argv[0] != "RUN":
                pp.stop_call(argv, work)
    cases = [c for c in sweep if c[2] and wanted(c[0])]
    # the named entries first, then the _ANY forms, then the others
    cases.sort(key=lambda c: (pp.real(c[0]) not in first, first.index(pp.real(c[0])) if pp.real(c[0]) in first else 0,
                              not pp.real(c[0]).endswith("_ANY")))
    made, baselines, rows_out, bad = {}, {}, [], 0
    with open(report, "w", encoding="utf-8") as out:
        out.write("# entry\tlimit\tverdict\tpeak MiB\tbaseline MiB\tseconds\trows\texit\tmessage\n")
        for entry, args, _ in cases:
            argv = prober.argv(entry, args, probe=True)
            if argv[0] == "RUN":
                out.write("%s\t-\tnot probed\t\t\t\t\t\ta call after another in one process (a kept state)\n" % entry)
                continue
            argv = [w for w in argv if w != "--print-all"]
            sizes = []
            for at, table, path in call_tables(argv):
                text = files.get(path)
                if text is None or NOT_DATA.search(table) or NOT_DATA.search(path) or \
                        len(text.splitlines()) < (2 if business and table == "COLUMNS" else 3):
                    continue
                has_text = any(n.endswith(":VARCHAR") for n in split_csv(text.splitlines()[0])) or \
                    ("VARCHAR" not in text.splitlines()[0] and re.search(r"[A-Za-z]", "".join(text.splitlines()[1:])))
                rows = fewer.get(pp.real(entry), TEXT_ROWS if has_text else NUMBER_ROWS)
                big = "large_%d_%s" % (rows, path)
                if big not in made:
                    if not os.path.exists(os.path.join(work, big)):
                        body = hs.business_distinct_rows(path, text, rows, table == "COLUMNS") if business else \
                            large_file(text, rows, distinct_text=True)[0]
                        with open(os.path.join(work, big), "w", encoding="utf-8") as f:
                            f.write(body)
                    made[big] = rows
                argv[at] = argv[at][:len(argv[at]) - len(path)] + big
                sizes.append(rows)
            if not sizes:
                out.write("%s\t-\tnot probed\t\t\t\t\t\tno data table of more than one row in its sweep call\n" % entry)
                continue
            outputs = described_outputs(zfncall, library, pp.real(entry)) if business else \
                outputs_of(catalogue, pp.real(entry))
            sink = ["--out", outputs[0] + "=" + (os.path.join(work, "probe_output.csv") if compare else "/dev/null")] \
                if outputs else []
            limited = lambda limit: argv[:-1] + sink + ["--timeout", str(timeout), "--memory-limit", limit] + argv[-1:]
            reference = None
            if compare and sink:
                # the same call without a limit: what a success at a limit must have written
                code = pp.stop_call(argv[:-1] + sink + ["--timeout", str(timeout)] + argv[-1:], work, 16 << 30)[0]
                reference = output_digest(work) if code == 0 else None
            # what zfncall holds for the tables differs by function (a column's dictionary, the
            # layouts of its outputs): one baseline per call
            key = (entry,) + tuple(w for w in argv if "large_" in w)
            if key not in baselines:
                baselines[key] = pp.stop_call(limited(BASELINE_LIMIT), work, 8 << 30)[4]
            base = baselines[key]
            for limit in limits:
                code, so, se, took, peak = pp.stop_call(limited(limit), work, 2 * pp.parse_size(limit) + (3 << 30))
                said = [l for l in (so + "\n" + se).splitlines() if "KIB error" in l or "error" in l.lower() or
                        "fail" in l.lower() or "cancel" in l.lower()]
                message = (said or [l for l in se.splitlines() if l.strip()] or [""])[0].strip()
                bound = pp.parse_size(limit) + base + SLACK
                if code is None or code < 0 or code >= 128:
                    verdict = "crash"
                elif RAW.search(so + se):
                    verdict = "raw"
                elif peak > bound:
                    verdict = "over"
                elif "did not stop within" in se:
                    verdict = "late"
                elif code == 0 and reference is not None and output_digest(work) != reference:
                    verdict = "wrong"
                    message = "a success whose %s differs from the same call's without a limit" % outputs[0]
                elif code == 0:
                    verdict = "ok"
                elif "cancel" in message.lower() or "stopped" in message.lower():
                    verdict = "timeout"
                else:
                    verdict = "refused"
                heap = os.path.abspath(os.environ["ZFN_MEMORY_PROBE_HEAP"]) if os.environ.get("ZFN_MEMORY_PROBE_HEAP") \
                    else None
                if verdict == "over" and heap:
                    outside, host = heap_figures(heap, limited(limit), work, limit)
                    if outside is not None and outside < SLACK:
                        verdict = "host"
                    if outside is not None:
                        message = ("outside the tree %d MiB, zfncall's own %d MiB; " % (outside >> 20, host >> 20) +
                                   message).strip("; ")
                bad += verdict in ("over", "raw", "crash", "wrong")
                row = [entry, limit, verdict, "%d" % (peak >> 20), "%d" % (base >> 20), "%.1f" % took,
                       "/".join(str(s) for s in sizes), "%s" % code, message[:240].replace("\t", " ")]
                out.write("\t".join(row) + "\n")
                out.flush()
                print("\t".join(row), flush=True)
    if not kept:
        shutil.rmtree(work, ignore_errors=True)
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()

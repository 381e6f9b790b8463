#!/usr/bin/python3
"""Calls every documented parameter of every built analytics entry at the edges of its
documented valid values, and beside them, and lists where the function's driver differs from
its documentation:

  probe_parameters.py ZFNCALL LIBRARY SOURCE_ROOT --write data/accepts.tsv
  probe_parameters.py ZFNCALL LIBRARY SOURCE_ROOT --check data/accepts.tsv
  probe_parameters.py ZFNCALL LIBRARY SOURCE_ROOT --check-rows data/accepts.tsv
  probe_parameters.py ZFNCALL LIBRARY SOURCE_ROOT --check data/accepts.tsv --shard 2/6
  probe_parameters.py ZFNCALL LIBRARY SOURCE_ROOT --stop-sweep REPORT.tsv
  probe_parameters.py ZFNCALL LIBRARY SOURCE_ROOT --memory-sweep REPORT.tsv

The base calls are the entry sweep of tests/analytics/ZfncallEntriesTest.cpp (its input files
and its calls, one per built entry; a call without its parameter table gets an empty one);
each probe adds one parameter row to the base call's parameter table. The edges: every value
of an integer or text set ("{0,1,2}"), the closed ends of a range ("[1,1000]"); outside them
the next integer beyond the set or range, the open ends of a range ("(0,1)") and an unknown
text; each in the value column the function reads the parameter from. A documented value the
driver refuses (its message names the parameter, and the call fails without each other row of
the base call's parameter table too: TYPE 2 refused only beside PROBABILITY 1 is no refusal of
TYPE 2) and an outside value it accepts are rows of the data file. The parameter reader's trace (ZFN_TRACE ZFN_KIB_COMMONFUNCTION:5) of the base
call tells which names the function looks up and in which value column: a documented
parameter read from another column than its type's, and a name looked up that the
documentation does not list, are rows too. With fixed clocks, the outputs of calls with the
parameter at the edges, its default and small numbers beside them, against the call without
it, give the rows of a default that differs from the documented one and of a parameter that
is never looked up (neither in the base call nor in any edge call of the entry's parameters,
where another mode of the function may read it) and changes nothing.
--check fails (exit 1) when the calls and the file differ; --write writes the file;
--check-rows calls only what shows the file's rows and fails when one of them is no longer so
(the quick check of a sanitized build, where every call takes several times longer).
--shard K/N checks the K-th of N parts of the entries (balanced by their rows in the file), each
with the base calls that write the files its entries read: the N parts together check what one
run does, side by side.
"""
import ast
import json
import os
import re
import select
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
from concurrent.futures import ThreadPoolExecutor

HEADER = """# What the analytics functions accept where it differs from their documentation, found by
# calling every documented parameter of every built entry at its edges and by the parameter
# reader's trace of those calls (probe_parameters.py, which tests/tools keeps true).
# Tab-separated: library, function, parameter, value, verdict, message. Verdicts: "refused" (a
# documented value the function refuses, with its message); "accepted" (a value outside the
# documented ones that it takes); "reads" (value: the value column it reads the parameter from,
# not its documented type's); "default" (value: the value whose outputs a call without the
# parameter gives; message: column;documented default); "unread" (never looked up, and none of
# the values in the message changes the outputs); "undocumented" (a parameter it looks up that
# its documentation does not list; value: the value column). describe shows them.
"""

def c_strings(s):
    return "".join(ast.literal_eval('"' + m + '"') for m in re.findall(r'"((?:[^"\\]|\\.)*)"', s))


def read_sweep(source):
    text = open(source, encoding="utf-8").read()
    start = text.index("const std::map<std::string, std::string> kFiles = {")
    body = text[start:text.index("\n};", start)]
    files = {}
    for m in re.finditer(r'\{\s*("(?:[^"\\]|\\.)*")\s*,\s*((?:\s*"(?:[^"\\]|\\.)*"\s*)+)\}', body):
        files[ast.literal_eval(m.group(1))] = c_strings(m.group(2))
    start = text.index("const SweepCase kSweep[] = {")
    body = text[start:text.index("\n};", start)]
    sweep = []
    # {entry, args[, runs[, warns]]}: the warnings' text is no argument of the call
    for m in re.finditer(r'\{\s*("(?:[^"\\]|\\.)*")\s*,\s*((?:\s*"(?:[^"\\]|\\.)*"\s*)+)'
                         r'(?:,\s*(true|false)(?:\s*,\s*(?:\s*"(?:[^"\\]|\\.)*"\s*)+)?)?\s*\}', body):
        sweep.append((ast.literal_eval(m.group(1)), c_strings(m.group(2)), m.group(3) != "false"))
    return files, sweep


def words(s):
    out, w, quoted = [], "", False
    for ch in s:
        if ch == '"':
            quoted = not quoted
        elif ch == " " and not quoted:
            if w:
                out.append(w)
            w = ""
        else:
            w += ch
    if w:
        out.append(w)
    return out


COLUMNS = {1: "INTARGS", 2: "DOUBLEARGS", 3: "STRINGARGS"}
DOCUMENTED_COLUMN = {"Integer": 1, "Double": 2, "Varchar": 3}


def parameter_csv(items):
    """The parameter table of "NAME=VALUE" items (the value in the column its form suggests) and
    (name, value, column) triples (the value in that column only)."""
    csv = "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\n"
    for item in items:
        if isinstance(item, tuple):
            name, value, column = item
        else:
            name, value = item.split("=", 1)
            integer = re.fullmatch(r"-?[0-9]+", value) is not None
            number = not integer and re.fullmatch(r"[-0-9.e]+", value) is not None
            column = 1 if integer else 2 if number else 3
        cells = ["", "", ""]
        cells[column - 1] = value if "," not in value else '"' + value + '"'
        csv += "%s,%s\n" % (name, ",".join(cells))
    return csv


def edges(p):
    """(documented values to call, values outside them) of a parameter, or None."""
    valid = (p.get("validValues") or "").strip()
    kind = p.get("dataType", "")
    m = re.fullmatch(r"\{(.*)\}", valid)
    if m:
        items = [x.strip().strip("'") for x in m.group(1).split(",") if x.strip()]
        if kind == "Integer" and items and all(re.fullmatch(r"-?\d+", x) for x in items):
            ints = sorted(int(x) for x in items)
            return [str(x) for x in ints], [str(ints[-1] + 1), str(ints[0] - 1)]
        if kind == "Varchar" and items:
            return items, ["zzz_unknown"]
        return None
    m = re.fullmatch(r"([\[(])\s*(-?[\d.e]+)\s*,\s*(-?[\d.e]+|\+?INF)\s*([\])])", valid)
    if not m or kind not in ("Integer", "Double"):
        return None

    def num(x):
        return "%d" % int(float(x)) if kind == "Integer" else repr(float(x))

    inside, outside = [], []
    lo, hi = m.group(2), m.group(3)
    (inside if m.group(1) == "[" else outside).append(num(lo))
    if "INF" not in hi:
        (inside if m.group(4) == "]" else outside).append(num(hi))
    if kind == "Integer":
        if m.group(1) == "[":
            outside.append(str(int(float(lo)) - 1))
        if "INF" not in hi and m.group(4) == "]":
            outside.append(str(int(float(hi)) + 1))
    return inside, outside


CALL_SECONDS = 120  # a call that takes longer is stopped and counts as refused ("timeout")


class Batches:
    """zfncall batch processes, one per calling thread and environment: each call is one line, its
    outputs in files of the work directory, its exit code the batch's answer line."""

    def __init__(self, zfncall, work):
        self.zfncall, self.work = zfncall, work
        self.local, self.lock, self.running, self.count = threading.local(), threading.Lock(), [], 0

    def process(self, env):
        mine = self.local.__dict__.setdefault("batches", {})
        key = tuple(sorted(env.items()))
        if key not in mine:
            p = subprocess.Popen([self.zfncall, "batch", "-"], cwd=self.work, env=env, stdin=subprocess.PIPE,
                                 stdout=subprocess.PIPE, text=True, start_new_session=True)
            with self.lock:
                self.running.append(p)
            mine[key] = p
        return key, mine[key]

    def call(self, argv, env):
        """subprocess.run's result for the call `argv` (zfncall, "call", its words), or None when it
        took longer than CALL_SECONDS (its batch is stopped: the next call starts another)."""
        key, p = self.process(env)
        with self.lock:
            self.count += 1
            stem = os.path.join(self.work, "batch_call_%d" % self.count)
        p.stdin.write(" ".join(shlex.quote(w) for w in [stem + ".out", stem + ".err"] + argv[2:]) + "\n")
        p.stdin.flush()
        ready, _, _ = select.select([p.stdout], [], [], CALL_SECONDS)
        answer = p.stdout.readline() if ready else ""
        if not answer:
            os.killpg(p.pid, signal.SIGKILL)
            p.wait()
            del self.local.batches[key]
            return None
        outputs = []
        for suffix in (".out", ".err"):
            with open(stem + suffix, encoding=None) as f:
                outputs.append(f.read())
            os.remove(stem + suffix)
        return subprocess.CompletedProcess(argv, int(answer.split()[1]), outputs[0], outputs[1])

    def close(self):
        for p in self.running:
            if p.poll() is None:
                p.stdin.close()
                p.wait()


class Prober:
    def __init__(self, zfncall, library, work):
        self.zfncall, self.library, self.work = zfncall, library, work
        self.count = 0
        # The calls through zfncall batch (each still a process of its own, without a library
        # load each); ZFN_PROBE_BATCH=0 starts a zfncall process per call instead.
        self.batches = Batches(zfncall, work) if os.environ.get("ZFN_PROBE_BATCH", "1") != "0" else None

    def argv(self, entry, args, extra=None, probe=False):
        """The call of a base case; a probe (`probe`, or an `extra` row (name, value, column), the
        column None for the one the value's form suggests) writes no file: the files the base
        calls wrote are read by other probes."""
        probe = probe or extra is not None
        extras = extra if isinstance(extra, list) else [extra] if extra else []
        argv = [self.zfncall, "call", self.library, entry]
        tokens = words(args)
        i = 0
        while i < len(tokens):
            t = tokens[i]
            if t.startswith("--"):
                if not (probe and t == "--out"):
                    argv += [t, tokens[i + 1]]
                i += 2
                continue
            if "=@p:" in t:
                table, rows = t.split("=@p:", 1)
                items = [x for x in rows.split(";") if x]
                for name, value, column in extras:
                    items = [x for x in items if not isinstance(x, str) or x.split("=")[0] != name]
                    if value is not None:  # None: the call without the parameter
                        items.append("%s=%s" % (name, value) if column is None else (name, value, column))
                self.count += 1
                path = "probe_%d.csv" % self.count
                with open(os.path.join(self.work, path), "w", encoding="utf-8") as f:
                    f.write(parameter_csv(items))
                argv += ["--in", table + "=" + path]
            else:
                argv += ["--in", t]
            i += 1
        return argv + ["--print-all", "--quiet"]

    def run(self, argv, env=None):
        """(accepted, message, outcome, standard error): the outcome is the printed outputs of a
        success or the first error, so that two calls that did the same compare equal."""
        env = dict(os.environ, ZFN_NOW_US="1710504000000000", ZFN_TODAY="2024-03-15", **(env or {}))
        if self.batches is not None:
            r = self.batches.call(argv, env)
        else:
            try:
                r = subprocess.run(argv, cwd=self.work, capture_output=True, text=True, timeout=CALL_SECONDS,
                                   env=env)
            except subprocess.TimeoutExpired:
                r = None
        if r is None:
            return False, "timeout", None, ""
        errors = [l for l in r.stdout.splitlines() if "KIB error" in l]
        said = [l for l in r.stderr.strip().splitlines() if not TRACE_LINE.match(l)]  # not the reader's trace
        message = errors[0] if errors else (said or [""])[0]
        accepted = r.returncode == 0 and not errors
        return accepted, message, (r.stdout if accepted else "error: " + message), r.stderr


def parameter_table(entry):
    """The name of an entry's parameter table ("SIDS": name, integer, double, text), or None."""
    for p in entry.get("params") or []:
        if p.get("dir") == "IN" and p.get("cols") == ["SIDS"]:
            return p["table"]
    return None


def base_cases(root, catalogue):
    """The sweep's files and calls; a call without its parameter table gets an empty one, to
    which the probes add their rows."""
    files, sweep = read_sweep(os.path.join(root, "tests/analytics/ZfncallEntriesTest.cpp"))
    cases = []
    for entry, args, runs in sweep:
        table = parameter_table(catalogue.get(entry, {}))
        if "=@p:" not in args and table and not re.search(r"(^| )%s=" % re.escape(table), args, re.I):
            args += " %s=@p:" % table
        cases.append((entry, args, runs))
    return files, cases


def probe_values(p):
    """Per value column (1 INTARGS, 2 DOUBLEARGS, 3 STRINGARGS), the values a parameter is
    called with to see which column the function reads, whether it reads it at all and what it
    does without it: the edges, the documented default and small numbers beside them."""
    kind = p.get("dataType", "")
    if kind not in DOCUMENTED_COLUMN:
        return None
    e = edges(p) or ([], [])
    documented = list(e[0]) + list(e[1])
    default = (p.get("defaultValue") or "").strip()
    if kind == "Varchar":
        texts = documented + ([default] if default and default != "null" and " " not in default else [])
        return {3: sorted(set(texts))} if len(set(texts)) >= 2 else None
    numbers = []
    for v in documented + [default]:
        try:
            numbers.append(float(v))
        except ValueError:
            pass
    numbers += [0.0, 1.0, 2.0][: max(0, 3 - len(set(numbers)))]
    ints = sorted({int(round(x)) for x in numbers if abs(x) < 2 ** 31})
    doubles = sorted(set(numbers))
    return {1: [str(x) for x in ints], 2: ["%d" % x if x == int(x) and kind == "Integer" else repr(x) for x in doubles]}


TRACE_LINE = re.compile(r"\d{4}-\d\d-\d\d \S+ ZFN_\S+:\d ")
TRACE = "ZFN_KIB_COMMONFUNCTION:5"  # the parameter reader's lookups (name and value column)
TRACED_COLUMNS = {"intCol": 1, "floatCol": 2, "stringCol": 3}


def lookups(trace_text):
    """Parameter name -> the value columns the function looked it up in, from the trace."""
    found = {}
    for m in re.finditer(r"KibParameters: looks up (\S+) in (intCol|floatCol|stringCol)", trace_text):
        found.setdefault(m.group(1), set()).add(TRACED_COLUMNS[m.group(2)])
    return found


def documented_name(documented, name):
    """Whether a documented name ("[column name]_BIN_" a pattern) covers `name`."""
    for d in documented:
        if d == name:
            return True
        m = re.fullmatch(r"(.*)\[[^\]]*\](.*)", d)
        if m and (m.group(1) or m.group(2)) and name.startswith(m.group(1)) and name.endswith(m.group(2)) and \
                len(name) > len(m.group(1)) + len(m.group(2)):
            return True
    return False


def cell(value, column):
    """A value as the cell of a value column: a whole number in INTARGS without its ".0"."""
    if column == 1:
        try:
            if float(value) == int(float(value)):
                return str(int(float(value)))
        except ValueError:
            pass
    return value


def numeric_equal(a, b):
    try:
        return float(a) == float(b)
    except ValueError:
        return a == b


def default_verdict(entry, p, column, reference, outcomes):
    """A "default" row when a call without the parameter gives the outputs of another value than
    the documented default (and not those of the default)."""
    default = (p.get("defaultValue") or "").strip()
    match = [v for v in outcomes if numeric_equal(v, default)]
    same = [v for v in outcomes if outcomes[v] == reference]
    if match and outcomes[match[0]] != reference and same:
        return [("zfnkib", entry, p["attributeName"], same[0], "default", "%s;%s" % (COLUMNS[column], match[0]))]
    return []


class EntryProbe:
    """The column, default and reading probes of one entry's parameters."""

    def __init__(self, prober, entry, args, traced, elsewhere=None):
        self.prober, self.entry, self.args, self.traced = prober, entry, args, traced
        # names the parameter reader looked up in the entry's edge calls (another mode of the
        # function, FUNCTIONALITY 1 reading AGGREGATE_TYPE): never "unread"
        self.elsewhere = elsewhere if elsewhere is not None else {}

    def call(self, extra=None, env=None):
        return self.prober.run(self.prober.argv(self.entry, self.args, extra, probe=True), env)

    def rows(self, params, quick=None):
        """The rows of `params` (documented parameters); with `quick` (the data file's rows of the
        entry) only the calls that show those rows again."""
        traced = self.traced
        # The outputs without a probe row, twice (outputs that differ from call to call tell
        # nothing); the quick check calls it once, and only for rows that compare outputs.
        needed = quick is None or any(o[4] in ("default", "unread") for o in quick)
        reference = [self.call()[2] for _ in range(2 if quick is None else 1 if needed else 0)] or [None]
        steady = reference[0] is not None and reference[0] == reference[-1]
        reference = reference[0]
        rows = []
        documented_names = [p.get("attributeName", "") for p in params]
        for name in sorted(traced):
            if not documented_name(documented_names, name) and name != "PROGRESS_INDICATOR_ID":
                rows.append(("zfnkib", self.entry, name, "/".join(COLUMNS[c] for c in sorted(traced[name])),
                             "undocumented", ""))
        for p in params:
            name = p.get("attributeName", "")
            values = probe_values(p) if re.fullmatch(r"[A-Z0-9_\-]+", name) else None
            if values is None:
                continue
            documented = DOCUMENTED_COLUMN[p["dataType"]]
            columns = traced.get(name, set())
            if len(columns) == 1 and documented not in columns:
                rows.append(("zfnkib", self.entry, name, COLUMNS[next(iter(columns))], "reads", "traced"))
            if not steady:
                continue  # outputs that differ from call to call tell nothing
            mine = {o[4]: o for o in quick or [] if o[2] == name}
            # A parameter the base call sets: "without it" is the call without its row.
            given = re.search(r"(@p:|;)%s=" % re.escape(name), self.args) is not None
            without = self.call((name, None, None))[2] if given else reference
            if columns:
                column = next(iter(columns)) if len(columns) == 1 else documented
                if quick is not None:
                    if "default" not in mine:
                        continue
                    vs = [mine["default"][3], mine["default"][5].split(";")[1]]
                else:
                    vs = values.get(column) or values.get(documented)
                outcomes = {v: self.call((name, v, column))[2] for v in vs}
                if None not in outcomes.values() and without is not None:
                    rows += default_verdict(self.entry, p, column, without, outcomes)
                continue
            # Not looked up by the parameter reader: does any value in any column change anything?
            if (p.get("dependentAttributeName") or "null") != "null" or name in self.elsewhere.get(self.entry, ()):
                continue
            if quick is not None:
                if "unread" not in mine:
                    continue
                listed = mine["unread"][5].split(";")
                values = {documented: sorted({listed[0], listed[-1]})}  # its ends
            outcomes = {c: {v: self.call((name, v, c))[2] for v in vs} for c, vs in values.items()}
            if any(o is None for col in outcomes.values() for o in col.values()):
                continue
            varying = [c for c, o in outcomes.items() if len(set(o.values())) > 1]
            if not varying and all(o == reference for col in outcomes.values() for o in col.values()):
                rows.append(("zfnkib", self.entry, name, "-", "unread", ";".join(values[documented])))
            elif varying and quick is None:
                # Read some other way than through the parameter reader: the column whose values matter
                # (zfncall passes a number given in the other column in the documented one too).
                if len(varying) == 1 and varying[0] != documented:
                    rows.append(("zfnkib", self.entry, name, COLUMNS[varying[0]], "reads", "probed"))
                c = documented if documented in varying else varying[0]
                if without is not None:
                    rows += default_verdict(self.entry, p, c, without, outcomes[c])
        return rows


def shard_entries(sweep, rows, shard):
    """The entries of part K of N (`shard`, (K, N)), by the calls their rows in the data file
    take (one base call; "undocumented" and "reads" rows come from its trace, an edge row takes
    a call, a default or unread row a few). An entry goes with the entries whose base calls
    write the files it reads (so that no part calls them again): the heaviest of those groups
    first, each to the part with the fewest calls so far."""
    k, n = shard
    cost = {"accepted": 1, "refused": 2, "default": 3, "unread": 3}
    weight = {entry: 1 for entry, _, _ in sweep}
    for r in rows:
        weight[r[1]] = weight.get(r[1], 1) + cost.get(r[4], 0)
    group = {e: e for e in weight}

    def root(e):
        while group[e] != e:
            e = group[e]
        return e

    for e in weight:
        for producer in needed_producers(sweep, {e}):
            group[root(producer)] = root(e)
    groups = {}
    for e in sorted(weight):
        groups.setdefault(root(e), []).append(e)
    parts = [[0, []] for _ in range(n)]
    for members in sorted(groups.values(), key=lambda g: (-sum(weight[e] for e in g), g)):
        part = min(parts, key=lambda p: p[0])
        part[0] += sum(weight[e] for e in members)
        part[1] += members
    return set(parts[k - 1][1])


def call_files(args):
    """The files a call reads (its TABLE=file words) and the files its --out options write."""
    t, read, written, i = words(args), set(), set(), 0
    while i < len(t):
        if t[i].startswith("--"):
            if t[i] == "--out":
                written.add(t[i + 1].split("=", 1)[-1])
            i += 2
            continue
        if "=@p:" not in t[i]:
            read.add(t[i].split("=", 1)[-1])
        i += 1
    return read, written


def needed_producers(sweep, mine):
    """The entries `mine`, the entries whose base calls write files that their calls read, the
    entries that write the files those read, and so on."""
    files = {entry: call_files(args) for entry, args, _ in sweep}
    needed = set()
    while True:
        read = set().union(*[files[e][0] for e in mine | needed if e in files])
        more = {e for e, (_, written) in files.items() if written & read} - needed
        if not more:
            return needed | mine
        needed |= more


def start_prober(zfncall, library, files, prefix):
    """A work directory holding the sweep's input files, and a Prober calling there."""
    work = tempfile.mkdtemp(prefix=prefix)
    for name, text in files.items():
        with open(os.path.join(work, name), "w", encoding="utf-8") as f:
            f.write(text)
    return work, Prober(zfncall, library, work)


def probe(zfncall, library, root, only=None, mine=None):
    """The rows the calls give; with `only` (the rows of the data file) just the calls that
    show them again, after the base calls that write files (the quick form for sanitized
    builds); with `mine` (a set of entries) only those entries' rows."""
    catalogue = {e["name"]: e for e in json.load(open(os.path.join(root, "analytics/catalogue/kib_catalogue.json")))}
    files, sweep = base_cases(root, catalogue)
    producing = needed_producers(sweep, mine) if mine is not None else None
    work, prober = start_prober(zfncall, library, files, "zfn-probe-")
    try:
        edge_jobs, entry_jobs, elsewhere = [], [], {}
        listed = lambda entry: (mine is None or entry in mine) and (only is None or any(o[1] == entry for o in only))
        only_edges = {o[1:4] for o in only or [] if o[4] in ("refused", "accepted")}
        jobs = max(1, int(os.environ.get("ZFN_PROBE_JOBS", "2")))
        base = [(entry, args, runs, prober.argv(entry, args)) for entry, args, runs in sweep
                if listed(entry) or ("--out " in args and (producing is None or entry in producing))]
        # The parameter reader's trace of each base call: the names it looks up, and where. The
        # calls that write files first, in the sweep's order (producers before the readers that
        # take their files), then the others side by side.
        traced_run = lambda case: prober.run(case[3], {"ZFN_TRACE": TRACE})
        producers = [c for c in base if "--out " in c[1]]
        readers = [c for c in base if "--out " not in c[1]]
        outcome = {id(c): traced_run(c) for c in producers}
        with ThreadPoolExecutor(jobs) as pool:
            outcome.update(zip((id(c) for c in readers), pool.map(traced_run, readers)))
        for case in base:
            entry, args, runs, _ = case
            accepted, _, _, trace = outcome[id(case)]
            if not runs or not accepted or "=@p:" not in args or not listed(entry):
                continue
            params = (catalogue[entry].get("doc") or {}).get("parameters") or []
            traced = lookups(trace)
            for p in params:
                name = p.get("attributeName", "")
                e = edges(p) if re.fullmatch(r"[A-Z0-9_\-]+", name) else None
                if not e:
                    continue
                # Each value in the column the function reads it from (the trace's, else the
                # documented type's), so that no refusal comes from a value in the wrong column.
                column = next(iter(traced[name])) if len(traced.get(name, ())) == 1 else \
                    DOCUMENTED_COLUMN.get(p.get("dataType"))
                wanted = lambda v: only is None or (entry, name, v) in only_edges
                edge_jobs += [(entry, name, v, True, prober.argv(entry, args, (name, cell(v, column), column)),
                               column) for v in e[0] if wanted(v)]
                edge_jobs += [(entry, name, v, False, prober.argv(entry, args, (name, cell(v, column), column)),
                               column) for v in e[1] if wanted(v)]
            quick = None if only is None else [o for o in only if o[1] == entry and o[4] not in ("refused", "accepted")]
            if quick is None or quick:
                entry_jobs.append((EntryProbe(prober, entry, args, lookups(trace), elsewhere), params, quick))

        sweep_args = {entry: args for entry, args, _ in sweep}

        def alone(entry, name, value, column):
            """Whether the value succeeds, and changes the outputs, without one of the other parameters
            the base call sets: then the refusal is of the pair (TYPE 2 with PROBABILITY 1), not of
            the value (BETA 0 accepted where another model reads no BETA stays refused)."""
            args = sweep_args[entry]
            others = [x.split("=")[0] for t in words(args) if "=@p:" in t
                      for x in t.split("=@p:", 1)[1].split(";") if x and x.split("=")[0] != name]
            for o in others:
                accepted, _, outcome, _ = prober.run(prober.argv(entry, args, [(o, None, None),
                                                                               (name, cell(value, column), column)]))
                if accepted and outcome != prober.run(prober.argv(entry, args, [(o, None, None),
                                                                                (name, None, None)]))[2]:
                    return True
            return False

        def edge(job):
            entry, name, value, documented, argv, column = job
            accepted, message, _, trace = prober.run(argv, {"ZFN_TRACE": TRACE})
            elsewhere.setdefault(entry, set()).update(lookups(trace))
            if documented and not accepted and name in message and not alone(entry, name, value, column):
                return ("zfnkib", entry, name, value, "refused", message.split("failed: ", 1)[-1][:200])
            if not documented and accepted:
                return ("zfnkib", entry, name, value, "accepted", "")
            return None

        # Two calls at a time (ZFN_PROBE_JOBS sets another count): the check runs beside other tests.
        with ThreadPoolExecutor(jobs) as pool:
            rows = [r for r in pool.map(edge, edge_jobs) if r]
            rows += [r for found in pool.map(lambda j: j[0].rows(j[1], j[2]), entry_jobs) for r in found]
        return sorted(rows)
    finally:
        if prober.batches is not None:
            prober.batches.close()
        shutil.rmtree(work, ignore_errors=True)


LARGEST = "2147483647"
STOP_SECONDS = 1.0  # the cancel comes after this; the call must then end within a second


def sweep_cases(zfncall, library, root, prefix, options):
    """The sweep's work directory, its prober and its (entry, parameter, call) triples: every
    base call once per integer parameter it reads (the documented Integer parameters and the
    names the parameter reader's trace shows it looking up in INTARGS) with that parameter at
    2^31-1 and zfncall's `options` before the printing ones. ZFN_STOP_SWEEP_REPEAT=N repeats
    every input file's rows N times over (larger tables; a function that wants distinct keys
    then refuses them); ZFN_STOP_SWEEP_TIGHT=1 puts the documented tolerances at 1e-300 beside
    it, so that an iteration count is not cut short by convergence."""
    catalogue = {e["name"]: e for e in json.load(open(os.path.join(root, "analytics/catalogue/kib_catalogue.json")))}
    files, sweep = base_cases(root, catalogue)
    repeat = max(1, int(os.environ.get("ZFN_STOP_SWEEP_REPEAT", "1")))
    if repeat > 1:
        for name, text in files.items():
            lines = text.splitlines(keepends=True)
            files[name] = "".join(lines[:1] + lines[1:] * repeat)
    work, prober = start_prober(zfncall, library, files, prefix)
    jobs = max(1, int(os.environ.get("ZFN_PROBE_JOBS", "2")))
    base = [(entry, args, runs, prober.argv(entry, args)) for entry, args, runs in sweep]
    traced_run = lambda case: prober.run(case[3], {"ZFN_TRACE": TRACE})
    outcome = {id(c): traced_run(c) for c in base if "--out " in c[1]}  # producers first, in order
    readers = [c for c in base if "--out " not in c[1]]
    with ThreadPoolExecutor(jobs) as pool:
        outcome.update(zip((id(c) for c in readers), pool.map(traced_run, readers)))
    pairs = []
    for case in base:
        entry, args, runs, _ = case
        accepted, _, _, trace = outcome[id(case)]
        if not runs or not accepted or "=@p:" not in args:
            continue
        params = (catalogue[entry].get("doc") or {}).get("parameters") or []
        names = {p.get("attributeName", "") for p in params if p.get("dataType") == "Integer"}
        names |= {n for n, columns in lookups(trace).items() if 1 in columns}
        tight = [(p["attributeName"], "1e-300", 2) for p in params if p.get("dataType") == "Double" and
                 re.search(r"TOL|THRESHOLD|CRITERION|EPS|EXIT", p.get("attributeName", ""))] \
            if os.environ.get("ZFN_STOP_SWEEP_TIGHT") == "1" else []
        for name in sorted(n for n in names if re.fullmatch(r"[A-Z0-9_\-]+", n)):
            argv = prober.argv(entry, args, [(name, LARGEST, 1)] + [t for t in tight if t[0] != name])
            pairs.append((entry, name, argv[:-2] + options + argv[-2:]))
    return work, prober, pairs, jobs


def run_sweep(work, prober, report, pairs, jobs, one, flag, line):
    """Calls one(pair) for every pair, `jobs` side by side; writes the report (a row per pair),
    prints the counts of each verdict and, by line(row), each row of the verdict `flag`, and
    exits 1 when there is one."""
    rows = []
    try:
        with ThreadPoolExecutor(jobs) as pool:
            rows = list(pool.map(one, pairs))
    finally:
        if prober.batches is not None:
            prober.batches.close()
        shutil.rmtree(work, ignore_errors=True)
    with open(report, "w", encoding="utf-8") as f:
        for r in rows:
            f.write("\t".join(r) + "\n")
    counts = {}
    for r in rows:
        counts[r[2]] = counts.get(r[2], 0) + 1
    print("%d (entry, parameter) pairs: %s" % (len(rows), ", ".join("%d %s" % (n, v) for v, n in sorted(counts.items()))))
    flagged = [r for r in rows if r[2] == flag]
    for r in flagged:
        print(line(r))
    sys.exit(1 if flagged else 0)


def stop_sweep(zfncall, library, root, report):
    """--stop-sweep: every sweep call (sweep_cases) cancelled by `zfncall --timeout` after
    STOP_SECONDS. A call that did not end within a second of the cancel is a row "late"
    (zfncall's "did not stop within" safety net, or a wall time over the timeout and the
    second); the report lists every pair with its verdict (ok, refused, cancelled, late) and
    wall time. Exit 1 on a late call. ZFN_PROBE_JOBS calls run side by side."""
    import time
    work, prober, pairs, jobs = sweep_cases(zfncall, library, root, "zfn-stop-", ["--timeout", str(STOP_SECONDS)])

    def one(pair):
        entry, name, argv = pair
        start = time.monotonic()
        accepted, message, _, err = prober.run(argv)
        took = time.monotonic() - start
        if "did not stop within" in err or took > STOP_SECONDS + 1.0:
            verdict = "late"
        elif accepted:
            verdict = "ok"
        elif "cancel" in message.lower() or "timeout" in err:
            verdict = "cancelled"
        else:
            verdict = "refused"
        return entry, name, verdict, "%.2f" % took, message[:160].replace("\t", " ")

    run_sweep(work, prober, report, pairs, jobs, one, "late", lambda r: "late: %s %s (%s s) %s" % (r[0], r[1], r[3], r[4]))


MEMORY_LIMIT = os.environ.get("ZFN_MEMORY_SWEEP_LIMIT", "1G")
MEMORY_SECONDS = float(os.environ.get("ZFN_MEMORY_SWEEP_TIMEOUT", "10"))


def size_bytes(text):
    """zfncall's size words: bytes, or a number with K, M, G or T (1024-based)."""
    m = re.fullmatch(r"([0-9.]+)([KMGT]?)", text.strip().upper())
    return int(float(m.group(1)) * 1024 ** " KMGT".index(m.group(2) or " "))


def peak_call(argv, cwd):
    """(exit code, standard output, standard error, peak resident bytes) of one zfncall process
    (its own process: a batch would share its peak with the calls before it), measured by
    /usr/bin/time (a child forked from this process would count this process's pages until it
    starts zfncall)."""
    env = dict(os.environ, ZFN_NOW_US="1710504000000000", ZFN_TODAY="2024-03-15")
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err, \
            tempfile.NamedTemporaryFile("r", suffix=".peak") as peak:
        code = subprocess.call(["/usr/bin/time", "-q", "-f", "%M", "-o", peak.name] + argv, cwd=cwd, stdout=out,
                               stderr=err, env=env, start_new_session=True)
        out.seek(0)
        err.seek(0)
        kib = [int(l) for l in peak.read().split() if l.isdigit()]
        return code, out.read().decode(errors="replace"), err.read().decode(errors="replace"), \
            (kib[-1] if kib else 0) * 1024


def memory_sweep(zfncall, library, root, report):
    """--memory-sweep: every sweep call (sweep_cases) under `zfncall --memory-limit` (1G, or
    ZFN_MEMORY_SWEEP_LIMIT) and `--timeout` (ZFN_MEMORY_SWEEP_TIMEOUT seconds, 10), each in a
    process of its own, with its peak resident memory. The process's baseline is the peak of a
    trivial call (an entry's call without its tables, refused once the library is loaded); a
    call whose peak exceeds the limit plus that baseline is a row "over". The report lists
    every pair with its verdict (ok, refused, cancelled, over), its peak and the bound, in MiB,
    and its message. Exit 1 on a call over the bound. ZFN_PROBE_JOBS calls run side by side."""
    limit = size_bytes(MEMORY_LIMIT)
    options = ["--memory-limit", MEMORY_LIMIT, "--timeout", "%g" % MEMORY_SECONDS]
    work, prober, pairs, jobs = sweep_cases(zfncall, library, root, "zfn-memory-", options)
    first = pairs[0][0] if pairs else "FFT"
    baseline = max(peak_call([zfncall, "call", library, first, "--quiet"], work)[3] for _ in range(3))
    bound = limit + baseline
    print("baseline %.1f MiB, bound %.1f MiB" % (baseline / 2.0 ** 20, bound / 2.0 ** 20))

    def one(pair):
        entry, name, argv = pair
        code, out, err, peak = peak_call(argv, work)
        errors = [l for l in out.splitlines() if "KIB error" in l]
        said = [l for l in err.strip().splitlines() if not TRACE_LINE.match(l)]
        message = errors[0] if errors else (said or [""])[0]
        if peak > bound:
            verdict = "over"
        elif code == 0 and not errors:
            verdict = "ok"
        elif "cancel" in message.lower():
            verdict = "cancelled"
        else:
            verdict = "refused"
        return entry, name, verdict, "%.1f" % (peak / 2.0 ** 20), "%.1f" % (bound / 2.0 ** 20), \
            message[:160].replace("\t", " ")

    run_sweep(work, prober, report, pairs, jobs, one, "over",
              lambda r: "over: %s %s (%s MiB > %s MiB) %s" % (r[0], r[1], r[3], r[4], r[5]))


def read_rows(path):
    rows = []
    for line in open(path, encoding="utf-8"):
        line = line.rstrip("\n")
        if line and not line.startswith("#"):
            f = line.split("\t")
            rows.append(tuple(f + [""] * (6 - len(f))))
    return sorted(rows)


def main():
    argv = sys.argv[1:]
    shard = None
    if len(argv) == 7 and argv[5] == "--shard" and re.fullmatch(r"[0-9]+/[0-9]+", argv[6]):
        shard = tuple(int(x) for x in argv[6].split("/"))
        argv = argv[:5]
    if len(argv) == 5 and argv[3] in ("--stop-sweep", "--memory-sweep"):
        sweep = stop_sweep if argv[3] == "--stop-sweep" else memory_sweep
        sweep(*[os.path.abspath(a) for i, a in enumerate(argv) if i != 3])
    if len(argv) != 5 or argv[3] not in ("--write", "--check", "--check-rows") or \
            (shard is not None and (argv[3] == "--write" or not 1 <= shard[0] <= shard[1])):
        sys.exit(__doc__)
    zfncall, library, root, mode, path = [os.path.abspath(a) if i != 3 else a for i, a in enumerate(argv)]
    listed = read_rows(path)
    mine = None
    if shard is not None:
        catalogue = {e["name"]: e for e in json.load(open(os.path.join(root, "analytics/catalogue/kib_catalogue.json")))}
        mine = shard_entries(base_cases(root, catalogue)[1], listed, shard)
        listed = [r for r in listed if r[1] in mine]
    only = set(listed) if mode == "--check-rows" else None
    rows = probe(zfncall, library, root, only, mine)
    if mode == "--write":
        with open(path, "w", encoding="utf-8") as f:
            f.write(HEADER)
            for r in rows:
                f.write("\t".join(r).rstrip("\t") + "\n")
        print("%d rows" % len(rows))
        return
    # Refusal messages may differ in their details (time stamps, numbers): the verdicts count.
    key = lambda r: r[:5]
    found, want = {key(r) for r in rows}, {key(r) for r in listed}
    if mode == "--check-rows":
        # The quick check calls only what shows the file's rows: each must still be so.
        found = {r for r in found if r in want}
    for r in sorted(found - want):
        print("not in %s: %s" % (path, "\t".join(r)))
    for r in sorted(want - found):
        print("no longer so: %s" % "\t".join(r))
    sys.exit(0 if found == want else 1)

if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Calls every documented parameter of every built analytics entry at the edges of its
documented valid values and lists where the function's driver differs from them:

  probe_parameters.py ZFNCALL LIBRARY SOURCE_ROOT --write data/accepts.tsv
  probe_parameters.py ZFNCALL LIBRARY SOURCE_ROOT --check data/accepts.tsv
  probe_parameters.py ZFNCALL LIBRARY SOURCE_ROOT --check-rows data/accepts.tsv

The base calls are the entry sweep of tests/analytics/ZfncallEntriesTest.cpp (its input files
and its calls, one per built entry); each probe adds one parameter row to the base call's
parameter table. The edges: every value of an integer or text set ("{0,1,2}"), the closed
ends of a range ("[1,1000]"); outside them the next integer beyond the set or range, the open
ends of a range ("(0,1)") and an unknown text. A documented value the driver refuses (its
message names the parameter) and an outside value it accepts are the rows of the data file:
library, function, parameter, value, "refused" or "accepted", and for a refusal the message.
--check fails (exit 1) when the calls and the file differ; --write writes the file;
--check-rows calls only the file's rows and fails when one of them is no longer so (the quick
check of a sanitized build, where every call takes several times longer).
"""
import ast
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

HEADER = """# What the analytics functions accept where it differs from their documented valid values,
# found by calling every documented parameter at its edges (probe_parameters.py, which
# tests/tools keeps true). Tab-separated: library, function, parameter, value, "refused" (a
# documented value the function refuses, with its message) or "accepted" (a value outside the
# documented ones that it takes). describe shows them with the documented parameters.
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
    for m in re.finditer(r'\{\s*("(?:[^"\\]|\\.)*")\s*,\s*((?:\s*"(?:[^"\\]|\\.)*"\s*)+)(,\s*false)?\s*\}', body):
        sweep.append((ast.literal_eval(m.group(1)), c_strings(m.group(2)), m.group(3) is None))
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


def parameter_csv(items):
    csv = "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\n"
    for item in items:
        name, value = item.split("=", 1)
        integer = re.fullmatch(r"-?[0-9]+", value) is not None
        number = not integer and re.fullmatch(r"[-0-9.e]+", value) is not None
        text = value if "," not in value else '"' + value + '"'
        csv += "%s,%s,%s,%s\n" % (name, value if integer else "", value if number else "",
                                  "" if integer or number else text)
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


class Prober:
    def __init__(self, zfncall, library, work):
        self.zfncall, self.library, self.work = zfncall, library, work
        self.count = 0

    def argv(self, entry, args, extra=None):
        argv = [self.zfncall, "call", self.library, entry]
        tokens = words(args)
        i = 0
        while i < len(tokens):
            t = tokens[i]
            if t.startswith("--"):
                # A probe writes no file: the files the base calls wrote are read by other probes.
                if not (extra and t == "--out"):
                    argv += [t, tokens[i + 1]]
                i += 2
                continue
            if "=@p:" in t:
                table, rows = t.split("=@p:", 1)
                items = [x for x in rows.split(";") if x]
                if extra:
                    items = [x for x in items if x.split("=")[0] != extra[0]] + ["%s=%s" % extra]
                self.count += 1
                name = "probe_%d.csv" % self.count
                with open(os.path.join(self.work, name), "w", encoding="utf-8") as f:
                    f.write(parameter_csv(items))
                argv += ["--in", table + "=" + name]
            else:
                argv += ["--in", t]
            i += 1
        return argv + ["--print-all", "--quiet"]

    def run(self, argv):
        r = subprocess.run(argv, cwd=self.work, capture_output=True, text=True, timeout=300)
        errors = [l for l in r.stdout.splitlines() if "KIB error" in l]
        message = errors[0] if errors else (r.stderr.strip().splitlines() or [""])[0]
        return r.returncode == 0 and not errors, message


def probe(zfncall, library, root, only=None):
    """The rows the calls give; with `only` (a set of (function, parameter, value)) just those
    probes, after the base calls that write files (the quick form for sanitized builds)."""
    files, sweep = read_sweep(os.path.join(root, "tests/analytics/ZfncallEntriesTest.cpp"))
    catalogue = {e["name"]: e for e in json.load(open(os.path.join(root, "analytics/catalogue/kib_catalogue.json")))}
    work = tempfile.mkdtemp(prefix="zfn-probe-")
    try:
        for name, text in files.items():
            with open(os.path.join(work, name), "w", encoding="utf-8") as f:
                f.write(text)
        prober = Prober(zfncall, library, work)
        jobs = []
        for entry, args, runs in sweep:  # in order: producers write the files their readers take
            if only is not None and "--out " not in args and not any(o[0] == entry for o in only):
                continue
            accepted, _ = prober.run(prober.argv(entry, args))
            if not runs or not accepted or "=@p:" not in args:
                continue
            for p in (catalogue[entry].get("doc") or {}).get("parameters") or []:
                name = p.get("attributeName", "")
                e = edges(p) if re.fullmatch(r"[A-Z0-9_\-]+", name) else None
                if not e:
                    continue
                wanted = lambda v: only is None or (entry, name, v) in only
                jobs += [(entry, name, v, True, prober.argv(entry, args, (name, v))) for v in e[0] if wanted(v)]
                jobs += [(entry, name, v, False, prober.argv(entry, args, (name, v))) for v in e[1] if wanted(v)]

        def one(job):
            entry, name, value, documented, argv = job
            accepted, message = prober.run(argv)
            if documented and not accepted and name in message:
                return ("zfnkib", entry, name, value, "refused", message.split("failed: ", 1)[-1][:200])
            if not documented and accepted:
                return ("zfnkib", entry, name, value, "accepted", "")
            return None

        # Two calls at a time (ZFN_PROBE_JOBS sets another count): the check runs beside other tests.
        with ThreadPoolExecutor(max(1, int(os.environ.get("ZFN_PROBE_JOBS", "2")))) as pool:
            rows = [r for r in pool.map(one, jobs) if r]
        return sorted(rows)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def read_rows(path):
    rows = []
    for line in open(path, encoding="utf-8"):
        line = line.rstrip("\n")
        if line and not line.startswith("#"):
            f = line.split("\t")
            rows.append(tuple(f + [""] * (6 - len(f))))
    return sorted(rows)


def main():
    if len(sys.argv) != 6 or sys.argv[4] not in ("--write", "--check", "--check-rows"):
        sys.exit(__doc__)
    zfncall, library, root, mode, path = [os.path.abspath(a) if i != 3 else a for i, a in enumerate(sys.argv[1:])]
    only = {r[1:4] for r in read_rows(path)} if mode == "--check-rows" else None
    rows = probe(zfncall, library, root, only)
    if mode == "--write":
        with open(path, "w", encoding="utf-8") as f:
            f.write(HEADER)
            for r in rows:
                f.write("\t".join(r).rstrip("\t") + "\n")
        print("%d rows" % len(rows))
        return
    listed = read_rows(path)
    # Refusal messages may differ in their details (time stamps, numbers): the verdicts count.
    key = lambda r: r[:5]
    found, want = {key(r) for r in rows}, {key(r) for r in listed}
    for r in sorted(found - want):
        print("not in %s: %s" % (path, "\t".join(r)))
    for r in sorted(want - found):
        print("no longer so: %s" % "\t".join(r))
    sys.exit(0 if found == want else 1)


main()

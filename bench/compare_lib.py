"""Helpers shared by the `*.compare` scripts (see bench/README.md).

A comparison script is called as `<script> BUILD_DIR THREADS` (bench/run pins it on THREADS cores with taskset).
It runs our side and the peer alternately (ours, peer, ours, peer, ...), at least five runs each, and prints one
line per measured case on stdout:

    RESULT<TAB>function<TAB>size<TAB>ours_ms<TAB>peer_ms<TAB>peer_name

(medians in milliseconds). Everything else goes to stderr. Import it from a script with

    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    import compare_lib as cl
"""
import json
import os
import statistics
import subprocess
import sys
import time

PYTHON = "/usr/bin/python3"
BENCH_DIR = os.path.dirname(os.path.abspath(__file__))


def log(*parts):
    print(*parts, file=sys.stderr, flush=True)


def arguments():
    """(build directory, thread count, quick) from the command line and ZFN_BENCH_QUICK."""
    if len(sys.argv) < 3:
        sys.exit("usage: %s BUILD_DIR THREADS" % sys.argv[0])
    build = os.path.abspath(sys.argv[1])
    threads = int(sys.argv[2])
    if threads < 1:
        sys.exit("THREADS must be at least 1")
    return build, threads, os.environ.get("ZFN_BENCH_QUICK", "") not in ("", "0")


def thread_env(threads, base=None):
    """The environment that gives both sides `threads` threads: the host's core count (ZFN_CORES) and the thread
    counts of OpenMP / OpenBLAS / MKL (numpy, scipy, scikit-learn, statsmodels, R)."""
    env = dict(os.environ if base is None else base)
    for k in ("ZFN_CORES", "OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS", "MKL_NUM_THREADS", "NUMEXPR_NUM_THREADS"):
        env[k] = str(threads)
    return env


def run(cmd, env=None, cwd=None):
    """Runs one command to its end; returns its stdout. Its stderr passes through. A failure raises."""
    proc = subprocess.run(cmd, env=env, cwd=cwd, stdout=subprocess.PIPE, stderr=sys.stderr, text=True)
    if proc.returncode != 0:
        raise RuntimeError("%s exited with %d" % (" ".join(cmd), proc.returncode))
    return proc.stdout


def process_ms(cmd, env=None):
    """Wall milliseconds of one whole process (its stdout dropped); a failure raises."""
    start = time.monotonic()
    proc = subprocess.run(cmd, env=env, stdout=subprocess.DEVNULL, stderr=sys.stderr)
    ms = (time.monotonic() - start) * 1e3
    if proc.returncode != 0:
        raise RuntimeError("%s exited with %d" % (" ".join(cmd), proc.returncode))
    return ms


def timings(text):
    """The `TIME<TAB>case<TAB>ms` lines of a peer's (or our driver's) output as {case: ms}."""
    out = {}
    for line in text.splitlines():
        parts = line.split("\t")
        if len(parts) == 3 and parts[0] == "TIME":
            out[parts[1]] = float(parts[2])
        elif line.strip():
            log("  | " + line)
    return out


def gbench(binary, pattern, env=None, extra=()):
    """Runs the Google Benchmark cases of `binary` matching `pattern` once; returns {name: real time in ms} (for a
    case with several iterations, their mean, the figure the benchmark reports)."""
    text = run([binary, "--benchmark_filter=" + pattern, "--benchmark_format=json", *extra], env=env)
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
    out = {}
    for b in json.loads(text)["benchmarks"]:
        if b.get("run_type", "iteration") != "iteration":
            continue
        if b.get("error_occurred"):
            raise RuntimeError("%s: %s" % (b["name"], b.get("error_message", "error")))
        out[b["name"]] = b["real_time"] * scale[b["time_unit"]]
    if not out:
        raise RuntimeError("%s: no benchmark matches %s" % (binary, pattern))
    return out


def alternate(ours, peer, runs=5):
    """Calls ours(), peer(), ours(), peer(), ... `runs` times each; each returns {case: ms}. Returns the per-case
    lists of both sides as ({case: [ms...]}, {case: [ms...]})."""
    a, b = {}, {}
    for r in range(runs):
        for side, f, acc in (("ours", ours, a), ("peer", peer, b)):
            got = f()
            log("run %d %s: %s" % (r + 1, side, ", ".join("%s %.2f ms" % kv for kv in sorted(got.items()))))
            for k, v in got.items():
                acc.setdefault(k, []).append(v)
    return a, b


def median(values):
    return statistics.median(values)


def result(function, size, ours_ms, peer_ms, peer_name):
    """Prints one RESULT line (the contract of bench/run)."""
    def ms(v):
        return "nan" if v is None else "%.3f" % v
    print("RESULT\t%s\t%s\t%s\t%s\t%s" % (function, size, ms(ours_ms), ms(peer_ms), peer_name), flush=True)


def report(function, size, ours, peer, ours_case, peer_case, peer_name):
    """RESULT line of the medians of ours[ours_case] and peer[peer_case] (lists from alternate())."""
    result(function, size, median(ours[ours_case]), median(peer[peer_case]), peer_name)

"""Helpers shared by the `*.compare` scripts (see bench/README.md).

A comparison script is called as `<script> BUILD_DIR THREADS` (bench/run pins it on THREADS cores with taskset).
It runs our side and the peer alternately (ours, peer, ours, peer, ...), at least five runs each, and prints one
line per measured case on stdout:

    RESULT<TAB>function<TAB>size<TAB>ours_ms<TAB>peer_ms<TAB>peer_name

(medians in milliseconds). Everything else goes to stderr. Import it from a script with

    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    import compare_lib as cl

A script whose peer runs inside it (numpy, scikit-learn) calls `threads()` before importing them, so that the
peer gets THREADS threads.

With `bench/run --interleave`, two passes of one script (two core counts) run at once and take turns: the script
gets ZFN_BENCH_TURN (bench/run starts the second pass when the first hands its first turn over), and alternate()
hands the turn over after each run of ours and the peer, so that both core counts' runs of a case see the same
minutes of the machine. A timing driver that alternates inside itself takes part when started by
run(..., turns=True).
"""
import json
import os
import statistics
import subprocess
import sys
import time

PYTHON = "/usr/bin/python3"
BENCH_DIR = os.path.dirname(os.path.abspath(__file__))

# The turn of `bench/run --interleave`: the pipe this pass reads its turn from (and that pipe's write end, to keep
# the "other pass ended" mark in it for whoever reads next) and the pipe the other pass reads from.
_TURN = None
# A pause before a turn is handed over: the idle threads of a BLAS or an OpenMP pool spin for up to about
# 0.1 s after their last task; the other pass's run must not share a CPU with them.
TURN_SETTLE_S = 0.2
# How long each CPU of a pass is kept busy once the turn is back (warm_cpus(); bench/BenchTurn.h's kWarmMs is the
# same for the drivers).
TURN_WARM_S = 0.25


def log(*parts):
    print(*parts, file=sys.stderr, flush=True)


def _take_turn():
    global _TURN
    read_fd, keep_fd, _ = _TURN
    got = os.read(read_fd, 1)
    if got != b"T":  # the other pass ended (or bench/run is gone): run on alone
        os.write(keep_fd, b"D")
        _TURN = None


# One spinner of warm_cpus(): pinned to CPU argv[1], busy until the CLOCK_MONOTONIC time argv[2].
_SPIN = ("import os, sys, time\n"
         "os.sched_setaffinity(0, {int(sys.argv[1])})\n"
         "until = float(sys.argv[2])\n"
         "while time.monotonic() < until:\n"
         "    pass\n")


def warm_cpus():
    """A CPU that sat idle while the other pass ran can come back slow for a while (on virtual CPUs the host lets
    an idle one drop its clock or moves it), and whichever side is timed first after the turn would pay for it
    alone: every CPU this process may run on spins for TURN_WARM_S. The spinners are small processes of their own
    (a fork of this one would leave its pages write-protected for the peer running in it to fault on)."""
    until = "%.6f" % (time.monotonic() + TURN_WARM_S)
    spinners = [subprocess.Popen([PYTHON, "-S", "-c", _SPIN, str(cpu), until], stdin=subprocess.DEVNULL)
                for cpu in sorted(os.sched_getaffinity(0))]
    for p in spinners:
        p.wait()


def pass_turn():
    """Between two runs: lets the other pass of this script run its next run, waits for the turn to come back,
    then warms this pass's CPUs (warm_cpus()). Nothing when the script runs alone."""
    if _TURN is None:
        return
    time.sleep(TURN_SETTLE_S)
    os.write(_TURN[2], b"T")
    _take_turn()
    warm_cpus()


def _turn_from_environment():
    global _TURN
    spec = os.environ.pop("ZFN_BENCH_TURN", "")  # popped: a peer that imports this module must not take part
    if spec:
        _TURN = tuple(int(fd) for fd in spec.split(","))


def turn_env(env):
    """(environment, fds) for a timing driver that takes part in the turns (run(..., turns=True))."""
    if _TURN is None:
        return env, ()
    env = dict(os.environ if env is None else env)
    env["ZFN_BENCH_TURN"] = ",".join(map(str, _TURN))
    return env, _TURN


def quick():
    """True when ZFN_BENCH_QUICK asks for small sizes."""
    return os.environ.get("ZFN_BENCH_QUICK", "") not in ("", "0")


def arguments():
    """(build directory, thread count, quick) from the command line and ZFN_BENCH_QUICK."""
    if len(sys.argv) < 3:
        sys.exit("usage: %s BUILD_DIR THREADS" % sys.argv[0])
    build = os.path.abspath(sys.argv[1])
    threads = int(sys.argv[2])
    if threads < 1:
        sys.exit("THREADS must be at least 1")
    return build, threads, quick()


def build_dir():
    return arguments()[0]


def thread_env(threads, base=None):
    """The environment that gives both sides `threads` threads: the host's core count (ZFN_CORES) and the thread
    counts of OpenMP / OpenBLAS / MKL (numpy, scipy, scikit-learn, statsmodels, R)."""
    env = dict(os.environ if base is None else base)
    for k in ("ZFN_CORES", "OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS", "MKL_NUM_THREADS", "NUMEXPR_NUM_THREADS"):
        env[k] = str(threads)
    return env


def threads():
    """The THREADS argument, set in this process's environment (thread_env) for a peer that runs inside the script:
    call it before numpy or scikit-learn is imported."""
    n = arguments()[1]
    os.environ.update(thread_env(n, {}))
    return n


def run(cmd, env=None, cwd=None, turns=False):
    """Runs one command to its end; returns its stdout. Its stderr passes through. A failure raises. With `turns`
    the command is a timing driver that hands the turn over between its runs itself (bench/BenchTurn.h)."""
    fds = ()
    if turns:
        env, fds = turn_env(env)
    proc = subprocess.run(cmd, env=env, cwd=cwd, stdout=subprocess.PIPE, stderr=sys.stderr, text=True,
                          pass_fds=fds)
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


def last_line_ms(cmd, env=None):
    """Runs a program that prints its own timing (milliseconds) as the last line of its stdout; returns it."""
    return float(run(cmd, env).strip().splitlines()[-1])


def timed_ms(f):
    """Wall milliseconds of one call f()."""
    start = time.perf_counter()
    f()
    return (time.perf_counter() - start) * 1e3


def timed_kept_ms(f):
    """Wall milliseconds of one call f() whose result is freed after the timing (as a side that frees its output
    tables outside the timing)."""
    kept = []
    start = time.perf_counter()
    kept.append(f())
    ms = (time.perf_counter() - start) * 1e3
    kept.clear()
    return ms


class KernelServe:
    """Our side as one analytics_kernel_serve process (or another `program` of the same protocol) set up for one
    case (its arguments): it answers `run` with the milliseconds of one timed call and other requests (ask()) with
    one line."""

    def __init__(self, *args, program="analytics_kernel_serve"):
        exe = os.path.join(build_dir(), "bin", program)
        self.p = subprocess.Popen([exe] + [str(a) for a in args], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  text=True)
        line = self.p.stdout.readline().strip()
        if line != "ready":
            raise SystemExit("%s %s: not ready (%r)" % (program, " ".join(map(str, args)), line))

    def ask(self, what):
        self.p.stdin.write(what + "\n")
        self.p.stdin.flush()
        line = self.p.stdout.readline()
        if not line:
            raise SystemExit("analytics_kernel_serve ended early")
        return line.strip()

    def run(self):
        return float(self.ask("run"))

    def close(self):
        self.p.stdin.write("quit\n")
        self.p.stdin.flush()
        self.p.wait()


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
            log("%s run %d %s: %s" % (time.strftime("%H:%M:%S"), r + 1, side,
                                      ", ".join("%s %.2f ms" % kv for kv in sorted(got.items()))))
            for k, v in got.items():
                acc.setdefault(k, []).append(v)
        pass_turn()
    return a, b


def median(values):
    return statistics.median(values)


def result(function, size, ours_ms, peer_ms, peer_name, digits=3):
    """Prints one RESULT line (the contract of bench/run), the times with `digits` decimals."""
    def ms(v):
        return "nan" if v is None else "%.*f" % (digits, v)
    print("RESULT\t%s\t%s\t%s\t%s\t%s" % (function, size, ms(ours_ms), ms(peer_ms), peer_name), flush=True)


def skip(reason):
    """Tells bench/run that the script has no case at this thread count (a SKIP line instead of RESULT lines)."""
    print("SKIP\t%s" % reason, flush=True)


def jobs_against_one(threads):
    """For a script whose only cases are THREADS jobs against one job: on one thread both sides are the same call,
    so it says SKIP and ends (its ratio would only measure the machine)."""
    if threads < 2:
        skip("THREADS jobs against one job: the same call on one thread")
        sys.exit(0)


def report(function, size, ours, peer, ours_case, peer_case, peer_name, digits=3):
    """RESULT line of the medians of ours[ours_case] and peer[peer_case] (lists from alternate())."""
    result(function, size, median(ours[ours_case]), median(peer[peer_case]), peer_name, digits)


def compare_ms(function, size, ours, peer, peer_name, runs=5, warmup=False, digits=3):
    """One case whose two sides are callables answering milliseconds: an untimed call of each first when `warmup`,
    then alternate() `runs` times; prints the RESULT line of the medians."""
    if warmup:
        ours()
        peer()
    a, b = alternate(lambda: {"ms": ours()}, lambda: {"ms": peer()}, runs)
    report(function, size, a, b, "ms", "ms", peer_name, digits)


def compare(function, size, ours, peer, peer_name, runs=None):
    """Our KernelServe against a peer run inside the script (a callable, timed here): one warm-up of both, then
    `runs` alternating runs each (default 7, quick 5); prints the RESULT line."""
    compare_ms(function, size, ours.run, lambda: timed_ms(peer), peer_name, runs or (5 if quick() else 7),
               warmup=True, digits=2)


def compare_commands(function, size, ours_cmd, peer_cmd, peer_name, threads, runs=5, digits=1):
    """Two programs that each print their own milliseconds as their last stdout line (last_line_ms), both with
    thread_env(threads), alternating `runs` times each; prints the RESULT line."""
    env = thread_env(threads)
    compare_ms(function, size, lambda: last_line_ms(ours_cmd, env), lambda: last_line_ms(peer_cmd, env), peer_name,
               runs, digits=digits)


_turn_from_environment()

"""Shared part of the z-score, FFT and PREDICTWITHDT `.compare` scripts: the
thread environment of the peer, the library side as an
`analytics_kernel_serve` process timing one call per request, and the
alternating runs (ours, peer, ours, peer, ...) with their medians printed as
RESULT lines (everything else goes to stderr).

Import it before numpy: `threads()` sets the peers' thread variables."""
import os
import statistics
import subprocess
import sys
import time


def threads():
    """The THREADS argument, exported to the BLAS/OpenMP peers."""
    n = sys.argv[2] if len(sys.argv) > 2 else "1"
    for v in ("OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS", "MKL_NUM_THREADS"):
        os.environ[v] = n
    return int(n)


def build_dir():
    return sys.argv[1] if len(sys.argv) > 1 else "build"


def quick():
    return os.environ.get("ZFN_BENCH_QUICK") == "1"


def log(*args):
    print(*args, file=sys.stderr, flush=True)


class Ours:
    """One analytics_kernel_serve process set up for one case."""

    def __init__(self, *args):
        exe = os.path.join(build_dir(), "bin", "analytics_kernel_serve")
        self.p = subprocess.Popen([exe] + [str(a) for a in args], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  text=True)
        line = self.p.stdout.readline().strip()
        if line != "ready":
            raise SystemExit("analytics_kernel_serve %s: not ready (%r)" % (" ".join(map(str, args)), line))

    def run(self):
        self.p.stdin.write("run\n")
        self.p.stdin.flush()
        line = self.p.stdout.readline()
        if not line:
            raise SystemExit("analytics_kernel_serve ended early")
        return float(line)

    def ask(self, what):
        self.p.stdin.write(what + "\n")
        self.p.stdin.flush()
        return self.p.stdout.readline().strip()

    def close(self):
        self.p.stdin.write("quit\n")
        self.p.stdin.flush()
        self.p.wait()


def timed_ms(f):
    t = time.perf_counter()
    f()
    return (time.perf_counter() - t) * 1e3


def compare(function, size, ours, peer, peer_name, runs=None):
    """Alternates ours.run() and the peer (a callable, timed here), `runs`
    times each after one untimed warm-up of both; prints the RESULT line."""
    runs = runs or (5 if quick() else 7)
    ours.run()
    peer()
    a, b = [], []
    for _ in range(runs):
        a.append(ours.run())
        b.append(timed_ms(peer))
    log("%s %s: ours %s ms, %s %s ms" % (function, size, " ".join("%.1f" % x for x in a), peer_name,
                                         " ".join("%.1f" % x for x in b)))
    print("RESULT\t%s\t%s\t%.2f\t%.2f\t%s" % (function, size, statistics.median(a), statistics.median(b), peer_name),
          flush=True)

#!/usr/bin/env python3
"""How soon z3rk-solve's built-in simplex ends after SIGINT and at --time-limit.

  bench/engine/solve-stop-times.py BUILD/bin/z3rk-solve [--terms N] [--work DIR]

Writes four LP files (one row of N terms, the same with an upper bound on
every column, 5,000 x 50,000 and 20,000 x 200,000 with about 20 terms a row),
sends SIGINT to solves of the one-row files at a range of moments (reading,
building the tableau, pivoting, the end; within the first 10 s), and prints for each the seconds
from the signal to the end of the process, the exit status and the status
line; then the wall time of the wide files under --time-limit 2 and 3. Use an
optimised build; the times include the machine's load.
"""
import argparse
import os
import random
import signal
import subprocess
import sys
import tempfile
import time


def one_row(path, n, bounds):
    with open(path, "w") as out:
        out.write("Maximize\n obj:" + "".join(f" + {(j % 5) + 1} x{j}" for j in range(n)))
        out.write("\nSubject To\n c:" + "".join(f" + {(j % 7) + 1} x{j}" for j in range(n)) + " <= 1000\n")
        if bounds:
            out.write("Bounds\n" + "".join(f" x{j} <= 1\n" for j in range(n)))
        out.write("End\n")


def wide(path, m, n, extra):
    rnd = random.Random(1)
    with open(path, "w") as out:
        out.write("Maximize\n obj:" + "".join(f" + {rnd.randint(1, 9)} x{j}" for j in range(n)))
        out.write("\nSubject To\n")
        for i in range(m):  # every column in some row: the LP is bounded
            cols = sorted(set(range(i * n // m, (i + 1) * n // m)) | set(rnd.sample(range(n), extra)))
            out.write(f" c{i}:" + "".join(f" + {rnd.randint(1, 9)} x{j}" for j in cols) + f" <= {rnd.randint(10, 100)}\n")
        out.write("End\n")


def run(tool, lp, delay, extra=()):
    start = time.monotonic()
    p = subprocess.Popen([tool, lp, "--solver", "simplex", *extra], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    sent = False
    if delay is not None:
        try:
            p.wait(delay)
        except subprocess.TimeoutExpired:
            p.send_signal(signal.SIGINT)
            sent = True
    signalled = time.monotonic()
    out, _ = p.communicate()
    end = time.monotonic()
    status = out.decode().splitlines()[0] if out else ""
    return sent, end - signalled, end - start, p.returncode, status


def main():
    a = argparse.ArgumentParser()
    a.add_argument("tool")
    a.add_argument("--terms", type=int, default=1000000)
    a.add_argument("--work", default=None)
    o = a.parse_args()
    work = o.work or tempfile.mkdtemp(prefix="solve-stop-")
    os.makedirs(work, exist_ok=True)
    files = {
        "row": lambda p: one_row(p, o.terms, False),
        "row-bounds": lambda p: one_row(p, o.terms, True),
        "5000x50000": lambda p: wide(p, 5000, 50000, 10),
        "20000x200000": lambda p: wide(p, 20000, 200000, 10),
    }
    paths = {}
    for name, make in files.items():
        paths[name] = os.path.join(work, name + ".lp")
        if not os.path.exists(paths[name]):
            make(paths[name])
    for name in ("row", "row-bounds"):
        # The signals fall within the unstopped run, or its first 10 s.
        sent, _, whole, rc, status = run(o.tool, paths[name], 10.0)
        print(f"{name}: {'stopped at 10 s' if sent else f'unstopped {whole:.2f} s'}, exit {rc}, {status}")
        worst = 0.0
        for k in range(1, 13):
            delay = whole * k / 12
            sent, after, _, rc, status = run(o.tool, paths[name], delay)
            if sent:
                worst = max(worst, after)
                print(f"  SIGINT at {delay:6.2f} s: ended {after:.3f} s later, exit {rc}, {status}")
        print(f"  worst {worst:.3f} s")
    for name, limit in (("5000x50000", 2), ("20000x200000", 3)):
        _, _, whole, rc, status = run(o.tool, paths[name], None, ("--time-limit", str(limit)))
        print(f"{name} --time-limit {limit}: {whole:.2f} s (reading included), exit {rc}, {status}")
    return 0


if __name__ == "__main__":
    sys.exit(main())

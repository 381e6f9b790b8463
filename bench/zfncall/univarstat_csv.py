#!/usr/bin/env python3
"""UNIVARSTAT end to end through zfncall against pandas read_csv + the same
statistics + to_csv, on one CSV of ROWS x COLS doubles.

    bench/zfncall/univarstat_csv.py --build BUILD [--rows 1000000] [--cols 10]
        [--runs 5] [--cores 0] [--data /tmp/univarstat-1000000x10.csv]

Both sides run as whole processes on the same processors (--cores, a list
such as "0" or "0,1"; zfncall gets ZFN_CORES set to their number), the same
number of times, alternating ours and the peer, each starting fresh. Wall
time is a monotonic clock around each process, peak memory the operating
system's maximum resident size of the finished process. Prints the medians,
the ratio ours / peer of the medians, and the largest relative difference
between the two results. The data file is made once with numpy (seed 7) and
pandas to_csv, and kept.
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def make_data(path, rows, cols):
    if os.path.exists(path):
        return
    import numpy as np
    import pandas
    rng = np.random.default_rng(7)
    frame = pandas.DataFrame(rng.normal(50.0, 10.0, size=(rows, cols)), columns=["C%d" % (k + 1) for k in range(cols)])
    part = "%s.%d.part" % (path, os.getpid())  # two runs making it at once do not write one file
    frame.to_csv(part, index=False)
    os.replace(part, path)


def cpu_list(text):
    cpus = set()
    for part in text.split(","):
        a, _, b = part.partition("-")
        cpus.update(range(int(a), int(b or a) + 1))
    return cpus


def run(cmd, cpus, env):
    """One whole process: (wall seconds, peak resident MiB, exit code)."""
    start = time.monotonic()
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            preexec_fn=lambda: os.sched_setaffinity(0, cpus))
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.monotonic() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    err = proc.stderr.read().decode()
    if proc.returncode != 0:
        sys.exit("%s failed (%d): %s" % (cmd[0], proc.returncode, err))
    return wall, usage.ru_maxrss / 1024.0


def read_result(path):
    import pandas
    return pandas.read_csv(path, index_col=0)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", required=True)
    ap.add_argument("--rows", type=int, default=1000000)
    ap.add_argument("--cols", type=int, default=10)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--cores", default="0")
    ap.add_argument("--data")
    ap.add_argument("--python", default="/usr/bin/python3")
    a = ap.parse_args()
    data = a.data or "/tmp/univarstat-%dx%d.csv" % (a.rows, a.cols)
    make_data(data, a.rows, a.cols)
    cpus = cpu_list(a.cores)
    ours_out, peer_out = data + ".zfncall.out.csv", data + ".pandas.out.csv"
    env = dict(os.environ, ZFN_CORES=str(len(cpus)), OMP_NUM_THREADS=str(len(cpus)),
               OPENBLAS_NUM_THREADS=str(len(cpus)))
    ours = [os.path.join(a.build, "bin", "zfncall"), "call", os.path.join(a.build, "lib", "libzfnkib.so"),
            "UNIVARSTAT", "--in", "DATA=" + data, "--out", "RESULT=" + ours_out]
    peer = [a.python, os.path.join(HERE, "univarstat_pandas.py"), data, peer_out]
    run(ours, cpus, env)  # page cache warm for both
    run(peer, cpus, env)
    times = {"zfncall": [], "pandas": []}
    peaks = {"zfncall": [], "pandas": []}
    for _ in range(a.runs):
        for name, cmd in (("zfncall", ours), ("pandas", peer)):
            wall, peak = run(cmd, cpus, env)
            times[name].append(wall)
            peaks[name].append(peak)
    a_res, b_res = read_result(ours_out), read_result(peer_out)
    diff = ((a_res.to_numpy() - b_res.to_numpy()) / b_res.to_numpy()).__abs__().max()
    size = os.path.getsize(data) / 2**20
    table = a.rows * a.cols * 8 / 2**20
    print("UNIVARSTAT, %d x %d CSV (%.0f MiB file, %.0f MiB of doubles), cores %s, %d runs alternating"
          % (a.rows, a.cols, size, table, a.cores, a.runs))
    print("%-8s %10s %10s %10s %12s" % ("", "median s", "min s", "max s", "peak MiB"))
    for name in ("zfncall", "pandas"):
        t = times[name]
        print("%-8s %10.3f %10.3f %10.3f %12.0f" % (name, statistics.median(t), min(t), max(t),
                                                   statistics.median(peaks[name])))
    print("ratio zfncall / pandas: time %.2f, peak memory %.2f; largest relative difference of the results %.1e"
          % (statistics.median(times["zfncall"]) / statistics.median(times["pandas"]),
             statistics.median(peaks["zfncall"]) / statistics.median(peaks["pandas"]), diff))


if __name__ == "__main__":
    main()

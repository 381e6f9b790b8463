#!/usr/bin/python3
"""Runs the external-optimizer example and checks it.

    run_example.py OPTIMIZER_HOST [CAPACITY]

1. packs knapsack.in into an archive (optimizer_host --pack) in a temporary directory;
2. runs optimizer_host on it and checks the best value against a brute-force search
   over every subset of the items (Python's itertools), the chosen items' weight, the
   run result and the archive of the run's files (Python's zipfile);
3. runs it again with --stream and prints what runinfo_client.py reads from the
   run-information stream (the 27 charts, then the run's run infos).
Exits 1 on any mismatch.
"""
import itertools
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))


def items():
    rows = []
    with open(os.path.join(HERE, "knapsack.in")) as f:
        for line in f:
            if line.startswith(("#", "//")) or not line.strip():
                continue
            name, value, weight = line.split()
            rows.append((name, float(value), float(weight)))
    return rows


def best(rows, capacity):
    top = (0.0, ())
    for k in range(len(rows) + 1):
        for subset in itertools.combinations(rows, k):
            if sum(r[2] for r in subset) <= capacity:
                top = max(top, (sum(r[1] for r in subset), tuple(r[0] for r in subset)))
    return top


def fail(text):
    print("run_example: " + text, file=sys.stderr)
    sys.exit(1)


def main():
    host = sys.argv[1]
    capacity = sys.argv[2] if len(sys.argv) > 2 else "40"
    work = tempfile.mkdtemp(prefix="zfn_optimizer_example_")
    try:
        archive = os.path.join(work, "knapsack.zip")
        subprocess.run([host, "--pack", os.path.join(HERE, "knapsack.in"), archive], check=True)
        rows = items()
        value, chosen = best(rows, float(capacity))
        print("brute force over %d subsets: best value %g with %s" % (2 ** len(rows), value, " ".join(chosen)))

        run = subprocess.run([host, archive, capacity, "--trace-dir", work], capture_output=True, text=True,
                             timeout=300)
        print(run.stdout, end="")
        if run.returncode != 0 or "run result 1" not in run.stdout:
            fail("the run failed:\n" + run.stderr)
        m = re.search(r"message KNAPSACK 2 \(info\): best value (\S+)", run.stdout)
        if not m or abs(float(m.group(1)) - value) > 1e-6:
            fail("best value %s, expected %g" % (m.group(1) if m else "missing", value))
        taken = re.search(r"^taken:(.*)$", run.stdout, re.M).group(1).split()
        weights = {r[0]: r[2] for r in rows}
        values = {r[0]: r[1] for r in rows}
        if sum(weights[t] for t in taken) > float(capacity) or abs(sum(values[t] for t in taken) - value) > 1e-6:
            fail("the chosen items %s do not make the best value" % taken)
        zname = re.search(r"^run archive (\S+)$", run.stdout, re.M).group(1)
        with zipfile.ZipFile(os.path.join(work, zname)) as z:
            if z.testzip() is not None or not any(n.endswith(".log") for n in z.namelist()):
                fail("the run archive %s lacks the trace file" % zname)
            print("run archive holds: " + " ".join(sorted(z.namelist())))

        # The same run in console mode, watched through the stream.
        proc = subprocess.Popen([host, archive, capacity, "--trace-dir", work, "--stream"], stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, text=True)
        port = None
        for line in proc.stdout:
            if line.startswith("stream port "):
                port = line.split()[2]
                break
        if not port:
            proc.kill()
            fail("no stream port")
        client = subprocess.Popen([sys.executable, os.path.join(HERE, "runinfo_client.py"), "--port", port],
                                  stdout=subprocess.PIPE, text=True)
        if client.stdout.readline().strip() != "connected":
            fail("the client did not connect")
        for line in proc.stdout:
            if line.startswith("stream waiting"):
                break
        proc.stdin.write("\n")
        proc.stdin.close()
        out = client.stdout.read()
        if client.wait(timeout=120) != 0 or proc.wait(timeout=120) != 0:
            fail("stream run failed")
        print(out, end="")
        if "charts 27" not in out or "nVorpex_Nodes" not in out:
            fail("the stream lacks the charts or the solver's run infos")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()

"""Shared part of mlr_lm.compare and mlr_enet.compare: the data file, the
alternating runs (ours, peer, ours, peer, ...) and the RESULT line."""
import os
import statistics
import subprocess
import sys
import tempfile

import numpy as np


def write_data(path, n, p, seed):
    """X ~ N(0, 1) with column scales 0.5 .. 4.5, y linear in X plus noise; the
    columns, then y, each of n doubles, one after the other."""
    rng = np.random.default_rng(seed)
    beta = rng.normal(0, 1, p)
    beta[::3] = 0.0  # some features without effect (the elastic net drops them)
    y = np.full(n, 1.5)
    with open(path, 'wb') as f:
        for j in range(p):
            x = rng.normal(0, 0.5 + (j % 5), n)
            y += beta[j] * x
            x.tofile(f)
        (y + rng.normal(0, 2.0, n)).tofile(f)


def run_ms(cmd, env):
    out = subprocess.run(cmd, capture_output=True, text=True, env=env)
    sys.stderr.write(out.stderr)
    if out.returncode != 0:
        raise SystemExit('failed: %s' % ' '.join(cmd))
    return float(out.stdout.strip().splitlines()[-1])


def compare(function, label, ours, peer, peer_name, threads, runs=5):
    env = dict(os.environ)
    for v in ('OMP_NUM_THREADS', 'OPENBLAS_NUM_THREADS', 'MKL_NUM_THREADS'):
        env[v] = str(threads)
    env['ZFN_CORES'] = str(threads)
    a, b = [], []
    for _ in range(runs):
        a.append(run_ms(ours, env))
        b.append(run_ms(peer, env))
    sys.stderr.write('ours %s\npeer %s\n' % (a, b))
    print('RESULT\t%s\t%s\t%.1f\t%.1f\t%s' % (function, label, statistics.median(a), statistics.median(b), peer_name))


def sizes(full_rows, cols):
    """The rows: full_rows, 1/100 of it with ZFN_BENCH_QUICK=1, or MLR_BENCH_ROWS when set."""
    if os.environ.get('MLR_BENCH_ROWS'):
        return int(os.environ['MLR_BENCH_ROWS']), cols
    quick = os.environ.get('ZFN_BENCH_QUICK') == '1'
    return (full_rows // 100 if quick else full_rows), cols


def temp_file():
    fd, path = tempfile.mkstemp(prefix='mlr_bench_', suffix='.bin')
    os.close(fd)
    return path

"""Shared part of mlr_lm.compare and mlr_enet.compare: the data file and the
sizes; the alternating runs and the RESULT line come from bench/compare_lib.py."""
import os
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import compare_lib as cl  # noqa: E402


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


def compare(function, label, ours, peer, peer_name, threads, runs=5):
    """Our program and the peer's, each printing its milliseconds last, alternating (compare_lib)."""
    cl.compare_commands(function, label, ours, peer, peer_name, threads, runs, digits=1)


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

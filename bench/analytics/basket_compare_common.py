"""Shared part of fpgrowth_jobs.compare and apriori_jobs.compare: the
transactions (numpy seed 20261227: 10^6 transactions of Poisson(10) items,
1 to 40, from 10^4 Zipf-skewed items; quick: 10^5 of 10^3), a (transaction,
item) pair once, rows shuffled, written as int32 pairs; the alternating runs
and the RESULT line come from bench/compare_lib.py."""
import numpy as np


def write_pairs(path, quick):
    """Writes the pairs to path; returns their number."""
    n, items = (10**5, 10**3) if quick else (10**6, 10**4)
    rng = np.random.default_rng(20261227)
    p = 1.0 / (np.arange(items) + 10.0)
    p /= p.sum()
    sizes = np.clip(rng.poisson(10, size=n), 1, 40)
    draws = rng.choice(items, size=int(sizes.sum()), p=p)
    tid = np.repeat(np.arange(n, dtype=np.int32), sizes)
    pairs = np.unique(np.stack([tid, draws.astype(np.int32)], axis=1), axis=0)
    rng.shuffle(pairs)  # rows in no transaction order, as a table usually holds them
    pairs.astype(np.int32).tofile(path)
    return len(pairs)

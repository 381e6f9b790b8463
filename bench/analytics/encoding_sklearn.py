#!/usr/bin/python3
"""Reference times for encoding_bench on the same data (10^7 rows x 10
columns, values sin(0.37 i + j) (j + 1) + 0.001 (i mod 1000)):
scikit-learn MinMaxScaler and SimpleImputer(mean) with every tenth value of a
column missing, and numpy histogram_bin_edges + digitize + per-bin means for
one column in 10 bins (what BINNING method 0 / smoothing 0 computes)."""
import time

import numpy as np
from sklearn.impute import SimpleImputer
from sklearn.preprocessing import MinMaxScaler

rows, cols = 10_000_000, 10
i = np.arange(rows, dtype=float)
X = np.column_stack([np.sin(0.37 * i + j) * (j + 1) + 0.001 * (np.arange(rows) % 1000) for j in range(cols)])


def timed(name, f, reps=3):
    best = float("inf")
    for _ in range(reps):
        t = time.perf_counter()
        f()
        best = min(best, time.perf_counter() - t)
    print("%-45s %8.1f ms" % (name, best * 1e3))


def binning():
    x = X[:, 0]
    edges = np.histogram_bin_edges(x, bins=10)
    b = np.digitize(x, edges[1:-1])
    sums = np.bincount(b, weights=x, minlength=10)
    counts = np.bincount(b, minlength=10)
    return (sums / counts)[b]


timed("numpy histogram edges + digitize + means (1 col)", binning)
timed("sklearn MinMaxScaler.fit_transform (10 cols)", lambda: MinMaxScaler().fit_transform(X))
Xn = X.copy()
for j in range(cols):
    Xn[j::10, j] = np.nan
timed("sklearn SimpleImputer(mean).fit_transform", lambda: SimpleImputer(strategy="mean").fit_transform(Xn))

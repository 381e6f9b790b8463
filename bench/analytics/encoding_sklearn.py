#!/usr/bin/python3
"""Peer of encoding_bench on the same data (ROWS x 10 columns, x_j[i] = sin(0.37 i + j) (j + 1) + 0.001 (i mod 1000)),
one case per process:

    encoding_sklearn.py CASE ROWS ITERATIONS

binning           numpy histogram_bin_edges + digitize + per-bin means of column 0 in 10 bins (BINNING method 0,
                  smoothing 0)
minmax-F|C        scikit-learn MinMaxScaler().fit_transform on column-major (F, the layout of our columns) or
                  row-major (C) input
zscore-F|C        StandardScaler().fit_transform, likewise
impute-F|C        SimpleImputer(strategy="mean").fit_transform with every tenth value of a column missing
Every call returns a fresh array that is freed inside the timing (as encoding_bench frees its fresh result table).
One untimed call comes first (as in encoding_bench), so that the timed calls start from the memory state it left.
Prints `TIME<TAB>call<TAB>ms`: the mean of ITERATIONS calls (encoding_bench reports the mean of its iterations)."""
import sys
import time

import numpy as np

case, rows, iterations = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
cols = 1 if case == "binning" else 10
i = np.arange(rows, dtype=float)
X = np.empty((rows, cols), order="C" if case.endswith("-C") else "F")
for j in range(cols):
    X[:, j] = np.sin(0.37 * i + j) * (j + 1) + 0.001 * (np.arange(rows) % 1000)
del i


def binning():
    x = X[:, 0]
    edges = np.histogram_bin_edges(x, bins=10)
    b = np.digitize(x, edges[1:-1])
    sums = np.bincount(b, weights=x, minlength=10)
    counts = np.bincount(b, minlength=10)
    return (sums / counts)[b]


if case == "binning":
    call = binning
elif case.startswith("minmax"):
    from sklearn.preprocessing import MinMaxScaler
    call = lambda: MinMaxScaler().fit_transform(X)  # noqa: E731
elif case.startswith("zscore"):
    from sklearn.preprocessing import StandardScaler
    call = lambda: StandardScaler().fit_transform(X)  # noqa: E731
elif case.startswith("impute"):
    from sklearn.impute import SimpleImputer
    for j in range(cols):
        X[j::10, j] = np.nan
    call = lambda: SimpleImputer(strategy="mean").fit_transform(X)  # noqa: E731
else:
    sys.exit("unknown case " + case)
call()  # untimed, its result freed at once
start = time.perf_counter()
for _ in range(iterations):
    call()  # the result is dropped (freed) before the clock is read
print("TIME\tcall\t%.6f" % ((time.perf_counter() - start) / iterations * 1e3))

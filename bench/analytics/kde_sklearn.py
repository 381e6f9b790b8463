#!/usr/bin/python3
"""Peer of analytics_kde_tsne_bench kde: KernelDensity(gaussian, bandwidth 0.1,
kd_tree, leaf_size 30, rtol 1e-4).fit on the fitting rows and score_samples of
the scoring rows (row-major doubles from the file: fitting, then scoring;
d = 3), with scikit-learn's default traversal (breadth first: the node
nearest to the query is refined first; KDE_ANY walks depth first, left
child before right, as breadth_first=False does). Prints
"seconds <time>" (fit + score)."""
import sys
import time

import numpy as np
from sklearn.neighbors import KernelDensity

path, n = sys.argv[1], int(sys.argv[2])
raw = np.fromfile(path, dtype=np.float64)
F = raw[: n * 3].reshape(n, 3)
S = raw[n * 3: 2 * n * 3].reshape(n, 3)
t0 = time.perf_counter()
kde = KernelDensity(kernel="gaussian", bandwidth=0.1, algorithm="kd_tree", leaf_size=30, rtol=1e-4).fit(F)
kde.score_samples(S)
print("seconds %.6f" % (time.perf_counter() - t0))

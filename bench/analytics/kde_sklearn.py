#!/usr/bin/python3
"""Peer of analytics_kde_tsne_bench kde: KernelDensity(gaussian, bandwidth 0.1,
kd_tree, leaf_size 30, rtol 1e-4, breadth_first=False).fit on the fitting rows
and score_samples of the scoring rows (row-major doubles from the file:
fitting, then scoring; d = 3): the tree walked depth first, the left child
before the right, as KDE_ANY walks it (scikit-learn's default, breadth first,
refines the node nearest to the query first, and so evaluates other leaves
and gives other densities within the tolerance). Prints "seconds <time>"
(fit + score)."""
import sys
import time

import numpy as np
from sklearn.neighbors import KernelDensity

path, n = sys.argv[1], int(sys.argv[2])
raw = np.fromfile(path, dtype=np.float64)
F = raw[: n * 3].reshape(n, 3)
S = raw[n * 3: 2 * n * 3].reshape(n, 3)
t0 = time.perf_counter()
kde = KernelDensity(kernel="gaussian", bandwidth=0.1, algorithm="kd_tree", leaf_size=30, rtol=1e-4, breadth_first=False).fit(F)
kde.score_samples(S)
print("seconds %.6f" % (time.perf_counter() - t0))

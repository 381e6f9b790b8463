#!/usr/bin/python3
"""Peer of analytics_kde_tsne_bench tsne: TSNE(2 components, perplexity 30,
early_exaggeration 12, learning_rate 200, n_iter 250, barnes_hut, angle 0.5,
init random) fit_transform of the rows in the file (row-major doubles, n x f).
Threads through OMP_NUM_THREADS / OPENBLAS_NUM_THREADS. Prints "seconds <time>"."""
import sys
import time

import numpy as np
from sklearn.manifold import TSNE

path, n, f = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
X = np.fromfile(path, dtype=np.float64)[: n * f].reshape(n, f)
t0 = time.perf_counter()
TSNE(n_components=2, perplexity=30.0, early_exaggeration=12.0, learning_rate=200.0, n_iter=250,
     method="barnes_hut", angle=0.5, init="random", random_state=0).fit_transform(X)
print("seconds %.6f" % (time.perf_counter() - t0))

#!/usr/bin/python3
"""Fits scikit-learn's LogisticRegression(solver="lbfgs", penalty=None, tol) on
the rows written by analytics_logr_bench and prints one line
"sklearn <seconds> <iterations> <mean log-loss>". The data are read before the
clock starts. Arguments: data file (row-major doubles X, then y), rows,
columns, tol. Run it with OMP_NUM_THREADS / OPENBLAS_NUM_THREADS set to the
thread count of the other side."""
import sys
import time

import numpy as np
from sklearn.linear_model import LogisticRegression

path, n, p, tol = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4])
raw = np.fromfile(path, dtype=np.float64)
X = raw[: n * p].reshape(n, p)
y = raw[n * p:].astype(np.int32)
t0 = time.perf_counter()
clf = LogisticRegression(solver="lbfgs", penalty=None, tol=tol, max_iter=1000).fit(X, y)
dt = time.perf_counter() - t0
z = X @ clf.coef_[0] + clf.intercept_[0]
loss = np.mean(np.logaddexp(0, z) - y * z)
print("sklearn %.6f %d %.12f" % (dt, int(clf.n_iter_[0]), loss))

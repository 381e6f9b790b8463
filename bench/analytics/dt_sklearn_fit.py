#!/usr/bin/python3
"""Fits scikit-learn's DecisionTreeClassifier (gini, depth 10, min_samples_split 2,
min_samples_leaf 1, min_impurity_decrease 0) on the rows written by
analytics_dt_bench and prints the fit time ("fit seconds S"). It has no
threads. Arguments: data file (row-major doubles X, then y), rows, columns."""
import sys
import time

import numpy as np
import sklearn
from sklearn.tree import DecisionTreeClassifier

path, n, p = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
raw = np.fromfile(path, dtype=np.float64)
X = raw[: n * p].reshape(n, p)
y = raw[n * p:].astype(np.int32)
t0 = time.perf_counter()
clf = DecisionTreeClassifier(criterion="gini", max_depth=10, min_samples_split=2, min_samples_leaf=1,
                             random_state=0).fit(X, y)
dt = time.perf_counter() - t0
print("CART fit (scikit-learn %s DecisionTreeClassifier, one thread): %.3f s, %d nodes, depth %d"
      % (sklearn.__version__, dt, clf.tree_.node_count, clf.get_depth()))
print("fit seconds %.6f" % dt)

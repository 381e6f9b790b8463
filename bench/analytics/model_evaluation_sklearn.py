#!/usr/bin/python3
# The scikit-learn side of model_evaluation.compare: roc_auc_score and
# confusion_matrix on the data of model_evaluation_bench.cpp (same formulas),
# each call timed alone. Prints "auc SECONDS VALUE" and "cm SECONDS COUNT00".
import sys
import time

import numpy as np
from sklearn.metrics import confusion_matrix, roc_auc_score

n = int(sys.argv[1]) if len(sys.argv) > 1 else 10000000
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 1
i = np.arange(n, dtype=np.uint64)
y = ((i * np.uint64(7919)) % np.uint64(3) == 0).astype(np.int64)
s = ((i * np.uint64(2654435761) + np.uint64(12345) * y.astype(np.uint64)) % np.uint64(10000)).astype(np.float64) / 10000.0
a = ((i * np.uint64(31)) % np.uint64(5)).astype(np.int64)
p = ((i * np.uint64(17)) % np.uint64(5)).astype(np.int64)
for _ in range(runs):
    t0 = time.perf_counter()
    v = roc_auc_score(y, s)
    t1 = time.perf_counter()
    print("auc %.4f %.15f" % (t1 - t0, v), flush=True)
    t0 = time.perf_counter()
    m = confusion_matrix(a, p)
    t1 = time.perf_counter()
    print("cm %.4f %d" % (t1 - t0, m[0, 0]), flush=True)

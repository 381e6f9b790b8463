#!/usr/bin/env python3
"""numpy reference for stat_bench (UNIVARSTAT and DATASUMMARY): mean, var and
the quartiles of 10 columns
of 10^7 rows (the same values as stat_bench.cpp)."""
import time
import numpy as np

rows, cols = 10_000_000, 10
i = np.arange(rows, dtype=float)
data = [np.sin(0.37 * i + j) * (j + 1) + 0.001 * (np.arange(rows) % 1000) for j in range(cols)]
t = time.perf_counter()
for x in data:
    x.mean(); x.var(ddof=1); np.percentile(x, [25, 50, 75])
print("numpy mean/var/percentile over %d x %d: %.1f ms" % (rows, cols, (time.perf_counter() - t) * 1e3))

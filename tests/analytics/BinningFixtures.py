#!/usr/bin/python3
# Expected values of the binning tests, from numpy (equal-width edges and
# bins) and plain numpy reductions (bin means, medians, quartile rows).
import numpy as np

x = np.array([3.1, 7.4, 1.0, 9.9, 5.5, 2.2, 8.8, 4.4, 6.6, 0.5])
B = 4
edges = np.histogram_bin_edges(x, bins=B)
bins = np.digitize(x, edges[1:-1], right=False) + 1
print("edges", list(edges))
print("bins", list(bins))
print("means", [x[bins == b].mean() for b in range(1, B + 1)])
print("medians", [float(np.median(x[bins == b])) for b in range(1, B + 1)])
s = np.sort(x)
print("Q1 Q3 rows", s[len(x) // 4], s[3 * len(x) // 4])
# equal-frequency (method 2), N=7, B=3: 2, 2, 3 records
y = np.array([5.0, 1.0, 4.0, 2.0, 7.0, 3.0, 6.0])
print("sd bins mean/sd(ddof=1)", y.mean(), y.std(ddof=1))

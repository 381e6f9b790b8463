#!/usr/bin/python3
"""numpy / scipy peer of stat_bench: the statistics UNIVARSTAT and DATASUMMARY compute, on the same columns
(x_j[i] = sin(0.37 i + j) (j + 1) + 0.001 (i mod 1000), 10 columns), the columns spread over THREADS threads (numpy
releases the interpreter lock in these loops):

    stat_numpy.py univarstat|datasummary ROWS THREADS ITERATIONS

univarstat: mean, median, lower and upper quartile (medians of the lower and upper half), variance, standard
deviation, skewness and kurtosis (bias-corrected, as pandas skew() / kurt()).
datasummary: besides those, the count, min, max, the 95 % confidence interval of the mean (Student t) and the 5 %
trimmed mean (scipy.stats.trim_mean).
Prints `TIME<TAB>call<TAB>ms`: the mean of ITERATIONS calls (stat_bench reports the mean of its iterations)."""
import sys
import time
from concurrent.futures import ThreadPoolExecutor

import numpy as np
from scipy import stats

mode, rows, threads, iterations = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
i = np.arange(rows, dtype=float)
data = [np.sin(0.37 * i + j) * (j + 1) + 0.001 * (np.arange(rows) % 1000) for j in range(10)]


def median_of(v):
    n = len(v)
    h = n // 2
    p = np.partition(v, h)
    return p, (p[h] if n % 2 else 0.5 * (p[:h].max() + p[h]))


def univariate(x):
    n = len(x)
    mean = x.mean()
    d = x - mean
    d2 = d * d
    m2 = d2.sum()
    var = m2 / (n - 1)
    m3, m4 = (d2 * d).sum() / n, (d2 * d2).sum() / n
    g1, g2 = m3 / (m2 / n) ** 1.5, m4 / (m2 / n) ** 2 - 3
    skew = np.sqrt(n * (n - 1)) / (n - 2) * g1
    kurt = (n - 1) / ((n - 2) * (n - 3)) * ((n + 1) * g2 + 6)
    p, med = median_of(x)
    h = n // 2
    lower = median_of(p[:h])[1]
    upper = median_of(p[h + n % 2:])[1]
    return [mean, med, lower, upper, var, np.sqrt(var), skew, kurt]


def summary(x):
    n = len(x)
    mean, med, lower, upper, var, sd, skew, kurt = univariate(x)
    half = stats.t.ppf(0.975, n - 1) * sd / np.sqrt(n)
    return [n, x.min(), lower, med, upper, x.max(), mean, mean - half, mean + half, stats.trim_mean(x, 0.05), var, sd,
            skew, kurt]


f = univariate if mode == "univarstat" else summary
with ThreadPoolExecutor(max_workers=threads) as pool:
    list(pool.map(f, data[:1]))  # threads started, scipy loaded
    start = time.perf_counter()
    for _ in range(iterations):
        list(pool.map(f, data))
    print("TIME\tcall\t%.6f" % ((time.perf_counter() - start) / iterations * 1e3))

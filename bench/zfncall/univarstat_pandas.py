#!/usr/bin/env python3
"""The pandas side of the UNIVARSTAT benchmark: read_csv, the eight
statistics of zfncall's UNIVARSTAT per column, to_csv.

    univarstat_pandas.py IN.csv OUT.csv

Statistics as UNIVARSTAT defines them: mean; median; lower and upper
quartile as the medians of the lower and upper half (the middle value of an
odd count in neither); variance and standard deviation with divisor n - 1;
skewness and kurtosis bias-corrected (pandas skew() and kurt()).
"""
import sys

import numpy as np
import pandas


def statistics(x):
    n = len(x)
    h = n // 2
    halves = np.partition(x, h)
    lower = halves[:h]
    upper = halves[h + (n % 2):]
    s = pandas.Series(x, copy=False)
    var = x.var(ddof=1)
    return [x.mean(), np.median(x), np.median(lower), np.median(upper), var, np.sqrt(var), s.skew(), s.kurt()]


def main():
    frame = pandas.read_csv(sys.argv[1])
    names = ["mean", "median", "lower quartile", "upper quartile", "variance", "standard deviation",
             "skewness", "kurtosis"]
    result = pandas.DataFrame({c: statistics(frame[c].to_numpy()) for c in frame.columns}, index=names)
    result.index.name = "STATISTICS_NAME"
    result.to_csv(sys.argv[2])


if __name__ == "__main__":
    main()

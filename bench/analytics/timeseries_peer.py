#!/usr/bin/python3
"""Python peers of timeseries_bench, one measured call per process after one
warm-up call, on the same series:
  timeseries_peer.py acf     statsmodels acf(adjusted=False, fft=True, nlags=1000), 10^6 values
  timeseries_peer.py trend   scipy kendalltau(time, x), 10^6 values
Prints the milliseconds of the measured call."""
import sys
import time

import numpy as np

t = np.arange(1_000_000, dtype=float)
x = np.sin(0.001 * t) + 0.5 * np.sin(0.37 * t) + 1e-6 * t
mode = sys.argv[1] if len(sys.argv) > 1 else "acf"
if mode == "acf":
    from statsmodels.tsa.stattools import acf
    call = lambda: acf(x, adjusted=False, fft=True, nlags=1000)
else:
    from scipy.stats import kendalltau
    call = lambda: kendalltau(t, x)
r = call()
start = time.perf_counter()
r = call()
ms = (time.perf_counter() - start) * 1e3
what = "acf[1000]=%.12f" % r[1000] if mode == "acf" else "tau=%.9f" % r[0]
print("%s n=10^6 (%s): %.2f ms" % ("statsmodels acf(fft=True)" if mode == "acf" else "scipy kendalltau", what, ms))

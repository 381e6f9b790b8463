#!/usr/bin/python3
"""Peers of analytics_smoothing_bench, one measured run per process after one
warm-up run, on the same data formulas:
  smoothing_peer.py massive-triple G N T  a loop of statsmodels
      ExponentialSmoothing(trend="add", seasonal="mul", seasonal_periods=4,
      initialization_method="known").fit(optimized=False) over G series of N
      values with the library's starts (initial method 0), fitted values and 8
      forecasts each; T > 1 splits the groups over T worker processes
  smoothing_peer.py accuracy N  numpy: the nine measures of N pairs
Prints the milliseconds of the measured run."""
import sys
import time
import warnings

import numpy as np

SEASON = np.array([1.2, 0.8, 1.1, 0.9])


def series(g, per):
    t = np.arange(per, dtype=np.uint64)
    noise = ((g * 7919 + t * 104729) % 1000).astype(float) / 500.0 - 1.0
    return (40.0 + 0.5 * t.astype(float) + g % 10) * SEASON[t % 4] + noise


def smooth_groups(args):
    from statsmodels.tsa.holtwinters import ExponentialSmoothing
    warnings.simplefilter("ignore")
    first, last, per = args
    out = 0.0
    for g in range(first, last):
        x = series(g, per)
        c = 4
        level = x[:c].mean()
        trend = ((x[c:2 * c] - x[:c]) / c).mean()
        seasonal = x[:c] / level
        m = ExponentialSmoothing(x[c:], trend="add", seasonal="mul", seasonal_periods=c,
                                 initialization_method="known", initial_level=level, initial_trend=trend,
                                 initial_seasonal=seasonal).fit(smoothing_level=0.4, smoothing_trend=0.1,
                                                                smoothing_seasonal=0.3, optimized=False)
        fitted = m.fittedvalues
        fc = m.forecast(8)
        out = fc[-1] + fitted[-1] * 0.0
    return out


def massive_triple(groups, per, threads):
    if threads <= 1:
        return smooth_groups((0, groups, per))
    import multiprocessing as mp
    step = (groups + threads - 1) // threads
    chunks = [(k, min(groups, k + step), per) for k in range(0, groups, step)]
    with mp.get_context("fork").Pool(threads) as pool:
        return pool.map(smooth_groups, chunks)[-1]


def accuracy(a, f):
    e = a - f
    ae = np.abs(e)
    n = len(a)
    return {"ET": e.sum(), "MAD": ae.mean(), "MAPE": np.mean(ae / np.abs(a)),
            "MASE": ae.sum() * (n - 1) / (np.abs(np.diff(a)).sum() * n), "MPE": np.mean(e / a),
            "MSE": np.mean(e * e), "RMSE": np.sqrt(np.mean(e * e)), "SMAPE": np.mean(ae / ((np.abs(a) + np.abs(f)) * 0.5)),
            "WMAPE": ae.sum() / np.abs(a).sum()}


def main():
    mode = sys.argv[1]
    if mode == "massive-triple":
        groups, per, threads = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
        massive_triple(min(groups, 2 * threads), per, threads)
        start = time.perf_counter()
        last = massive_triple(groups, per, threads)
        ms = (time.perf_counter() - start) * 1000
        print("last forecast %.12f" % last, file=sys.stderr)
        print("statsmodels ExponentialSmoothing loop %d groups x %d, %d processes: %.2f ms" % (groups, per, threads, ms))
    else:
        n = int(sys.argv[2])
        i = np.arange(n, dtype=np.uint64)
        a = 50.0 + 10.0 * np.sin(0.001 * i.astype(float)) + (i % 97).astype(float) * 0.1
        f = a + (((i * 7919) % 200).astype(float) - 100.0) / 50.0
        accuracy(a, f)
        start = time.perf_counter()
        m = accuracy(a, f)
        ms = (time.perf_counter() - start) * 1000
        print("MSE %.12f" % m["MSE"], file=sys.stderr)
        print("numpy nine measures, %d pairs: %.2f ms" % (n, ms))


if __name__ == "__main__":
    main()

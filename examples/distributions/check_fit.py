#!/usr/bin/python3
"""Checks the distribution example's results with scipy.

  check_fit.py gamma DATA RESULT STATISTICS   SHAPE and SCALE against
      scipy.stats.gamma.fit(floc=0) (1e-4 relative), LOGLIKELIHOOD against the
      sum of gamma.logpdf at them (1e-7 relative)
  check_fit.py censored DATA RESULT   SHAPE and SCALE against the minimum of the
      censored Weibull negative log-likelihood found by scipy.optimize.minimize
      (Nelder-Mead on the logarithms, tolerances 1e-12), 1e-4 relative
  check_fit.py quantile RESULT SHAPE SCALE   against gamma.ppf (1e-12 relative)
  check_fit.py random RESULT SHAPE SCALE   Kolmogorov-Smirnov test against the
      gamma law (scipy.stats.kstest), p above 0.001
"""
import csv
import sys

import numpy as np
from scipy import optimize, stats


def rows(path):
    with open(path, newline="") as f:
        r = csv.reader(f)
        next(r)
        return [row for row in r]


def estimates(path):
    return {name: value for name, value in rows(path)}


mode = sys.argv[1]
if mode == "gamma":
    x = np.array([float(r[0]) for r in rows(sys.argv[2])])
    got = estimates(sys.argv[3])
    a, _, s = stats.gamma.fit(x, floc=0)
    shape, scale = float(got["SHAPE"]), float(got["SCALE"])
    assert abs(shape - a) <= 1e-4 * a and abs(scale - s) <= 1e-4 * s, (shape, scale, a, s)
    ll = float(rows(sys.argv[4])[0][1])
    want = stats.gamma.logpdf(x, a, scale=s).sum()
    assert abs(ll - want) <= 1e-7 * abs(want), (ll, want)
    print("check_fit: SHAPE %.10g SCALE %.10g, scipy %.10g %.10g; log-likelihood %.10g" % (shape, scale, a, s, ll))
elif mode == "censored":
    data = [(float(l) if l else None, float(r) if r else None) for l, r in rows(sys.argv[2])]
    got = estimates(sys.argv[3])

    def nll(p):
        k, lam = np.exp(p)
        total = 0.0
        for l, r in data:
            if r is None:
                total += stats.weibull_min.logsf(l, k, scale=lam)
            elif l is None:
                total += stats.weibull_min.logcdf(r, k, scale=lam)
            elif r - l > 1e-7:
                total += np.log(stats.weibull_min.sf(l, k, scale=lam) - stats.weibull_min.sf(r, k, scale=lam))
            else:
                total += stats.weibull_min.logpdf(l, k, scale=lam)
        return -total

    best = optimize.minimize(nll, np.log([1.0, 500.0]), method="Nelder-Mead",
                             options={"xatol": 1e-12, "fatol": 1e-12, "maxiter": 20000}).x
    k, lam = np.exp(best)
    shape, scale = float(got["SHAPE"]), float(got["SCALE"])
    assert abs(shape - k) <= 1e-4 * k and abs(scale - lam) <= 1e-4 * lam, (shape, scale, k, lam)
    print("check_fit: censored SHAPE %.8g SCALE %.8g, scipy %.8g %.8g" % (shape, scale, k, lam))
elif mode == "quantile":
    a, s = float(sys.argv[3]), float(sys.argv[4])
    for p, q in rows(sys.argv[2]):
        want = stats.gamma.ppf(float(p), a, scale=s)
        assert abs(float(q) - want) <= 1e-12 * want, (p, q, want)
    print("check_fit: quantiles within 1e-12 of gamma.ppf")
else:
    a, s = float(sys.argv[3]), float(sys.argv[4])
    x = np.array([float(r[1]) for r in rows(sys.argv[2])])
    test = stats.kstest(x, stats.gamma(a, scale=s).cdf)
    assert test.pvalue > 0.001, test
    print("check_fit: %d values, Kolmogorov-Smirnov D %.4f, p %.3f" % (len(x), test.statistic, test.pvalue))

#!/usr/bin/python3
"""Peer of analytics_glm_bench glm: statsmodels GLM(Poisson, log).fit() (IRLS)
on the rows the benchmark wrote (column-major doubles X, then y). Prints
"fit seconds S" for the model construction and the fit. Arguments: data file,
rows, columns."""
import sys
import time

import numpy as np
import statsmodels
import statsmodels.api as sm

path, n, p = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
raw = np.fromfile(path, dtype=np.float64)
X = np.ascontiguousarray(raw[: n * p].reshape(p, n).T)
y = raw[n * p: n * p + n]
Xc = sm.add_constant(X)
t0 = time.perf_counter()
res = sm.GLM(y, Xc, family=sm.families.Poisson()).fit(method="IRLS")
dt = time.perf_counter() - t0
print("statsmodels %s GLM.fit (IRLS): %d iterations, deviance %.6f" % (statsmodels.__version__,
                                                                      res.fit_history["iteration"], res.deviance))
print("fit seconds %.6f" % dt)

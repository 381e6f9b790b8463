#!/usr/bin/python3
"""numpy peer of distr_random_bench: VALUES GAMMA(2.5, 1.5) values from numpy's Generator (PCG64), split over
THREADS threads as DISTRRANDOM splits them (contiguous ranges, one generator each; numpy releases the interpreter
lock while it draws), into a fresh array per call:

    distr_random_numpy.py VALUES THREADS ITERATIONS

Prints `TIME<TAB>call<TAB>ms`: the mean of ITERATIONS calls (the benchmark reports the mean of its iterations)."""
import sys
import time
from concurrent.futures import ThreadPoolExecutor

import numpy as np

values, threads, iterations = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
shape, scale = 2.5, 1.5
pool = ThreadPoolExecutor(threads) if threads > 1 else None


def draw():
    out = np.empty(values)
    bounds = [values * k // threads for k in range(threads + 1)]
    gens = [np.random.Generator(np.random.PCG64(s)) for s in np.random.SeedSequence(7).spawn(threads)]

    def part(k):
        view = out[bounds[k]:bounds[k + 1]]
        gens[k].standard_gamma(shape, out=view)
        view *= scale

    if pool is None:
        part(0)
    else:
        list(pool.map(part, range(threads)))
    return out


draw()  # warm-up
start = time.perf_counter()
for _ in range(iterations):
    x = draw()
ms = (time.perf_counter() - start) * 1e3 / iterations
print("TIME\tcall\t%.3f" % ms)

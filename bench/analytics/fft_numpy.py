#!/usr/bin/python3
"""Times numpy.fft.fft on the lengths of the FFT benchmark (best of 5 runs),
in milliseconds, for comparison with fft_bench on the same machine."""
import time
import numpy as np

rng = np.random.default_rng(1)
for n in (1 << 20, 10**6 + 3):
    for kind in ("real", "complex"):
        x = rng.normal(size=n) if kind == "real" else rng.normal(size=n) + 1j * rng.normal(size=n)
        best = 1e9
        for _ in range(5):
            t = time.perf_counter()
            np.fft.fft(x)
            best = min(best, time.perf_counter() - t)
        print("numpy.fft.fft n=%d %s: %.2f ms" % (n, kind, best * 1e3))

#!/usr/bin/python3
"""numpy.fft.fft on the series of fft_bench (re = sin(0.001 j) + 0.25 cos(0.37 j), im = cos(0.002 j)), one length
and kind per process:

    fft_numpy.py N real|complex

Prints `TIME<TAB>fresh<TAB>ms` (the first transform of the process, fresh memory) and `TIME<TAB>reused<TAB>ms` (the
mean of the transforms that follow for at least one second, as fft_bench's BM_FFT reports it)."""
import sys
import time

import numpy as np

n, kind = int(sys.argv[1]), sys.argv[2]
j = np.arange(n, dtype=np.float64)
x = np.sin(0.001 * j) + 0.25 * np.cos(0.37 * j)
if kind == "complex":
    x = x + 1j * np.cos(0.002 * j)
t = time.perf_counter()
np.fft.fft(x)
print("TIME\tfresh\t%.6f" % ((time.perf_counter() - t) * 1e3))
count, start = 0, time.perf_counter()
while True:
    np.fft.fft(x)
    count += 1
    elapsed = time.perf_counter() - start
    if elapsed >= 1.0 and count >= 5:
        break
print("TIME\treused\t%.6f" % (elapsed / count * 1e3))

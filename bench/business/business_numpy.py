#!/usr/bin/python3
"""numpy peer of BusinessBench's ROUNDING and DISCOUNTEDCASHFLOW on the same rows:

    business_numpy.py rounding|dcf fresh|reused ROWS

rounding  DATE = 1.2345678 i, PRECISION 0.05, METHOD i mod 5: each value to a multiple of its step, by method
          (0 nearest, 1 up, 2 down, 3 away from zero, 4 towards zero), values already on a step kept
dcf       1e6 / (1 + 1e-7)^k for the periods k = 0 .. ROWS - 1, rounded half away from zero
fresh: every call returns a new array (freed outside the timing, as BusinessBench frees its fresh output table);
reused: every call writes its result into one array allocated before the clock starts (the temporaries numpy
makes on the way are its own). Prints
`TIME<TAB>call<TAB>ms`: the mean of the calls of at least half a second (Google Benchmark's default)."""
import sys
import time

import numpy as np

case, memory, rows = sys.argv[1], sys.argv[2], int(sys.argv[3])
i = np.arange(rows, dtype=np.float64)
fresh = memory == "fresh"
out = None if fresh else np.empty(rows)

if case == "rounding":
    v, p, m = i * 1.2345678, np.full(rows, 0.05), i % 5

    def call():
        ap = np.abs(p)
        q = np.abs(v) / ap
        k = np.floor(q)
        f = q - k
        code = np.where((m < 0) | (m > 4), 0, np.trunc(m))
        pos = v > 0
        up = ((code == 0) & (f >= 0.5)) | ((code == 1) & pos) | ((code == 2) & ~pos) | (code == 3)
        r = np.copysign(ap * (k + up), v)
        keep = (p == 0) | (f == 0)
        if out is None:
            return np.where(keep, v, r)
        np.copyto(out, r)
        np.copyto(out, v, where=keep)
        return out
else:
    k = i

    def call():
        x = 1e6 / np.power(1.0 + 1e-7, k)
        x += np.copysign(0.5, x)
        return np.trunc(x, out=out) if out is not None else np.trunc(x)

call()  # the code paths warm
count, spent = 0, 0.0
while spent < 0.5 or count < 5:
    start = time.perf_counter()
    result = call()
    spent += time.perf_counter() - start
    count += 1
    del result
print("TIME\tcall\t%.6f" % (spent / count * 1e3))

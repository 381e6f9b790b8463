#!/usr/bin/env python3
"""Writes LargeLpFixtures.tsv: optimal objectives of generated LPs of several
thousand rows as scipy.optimize.linprog (HiGHS) computes them.

Each row names an instance that the test rebuilds with the same generator
(splitmix64 from the seed): n columns in [0, 100] and n rows of 5 distinct
columns each; per row five draws pick the columns (a repeated column is drawn
again), each followed by one draw for its coefficient 1 + (r % 9001) / 1000,
then one draw for the side 50 + r % 101; then per column one draw for the cost
magnitude 1 + (r % 9001) / 1000. The kind fixes signs and senses:
  pack   rows <= side, costs negative (x = 0 meets every row)
  cover  rows >= side, costs positive (x = 0 meets none)
Expected: scipy's optimal objective (minimised).
Run: python3 LargeLpMakeFixtures.py > LargeLpFixtures.tsv
"""
import os
import sys

import numpy as np
import scipy
from scipy.optimize import linprog
from scipy.sparse import csr_matrix

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from HungarMakeFixtures import SplitMix64  # noqa: E402  (the engine tests' generator)


def build(kind, seed, n):
    rng = SplitMix64(seed)
    rows, cols, vals, side = [], [], [], []
    for r in range(n):
        picked = []
        while len(picked) < 5:
            c = rng.next() % n
            if c in picked:
                continue
            picked.append(c)
            rows.append(r)
            cols.append(c)
            vals.append(1 + (rng.next() % 9001) / 1000)
        side.append(50 + rng.next() % 101)
    cost = np.array([1 + (rng.next() % 9001) / 1000 for _ in range(n)])
    a = csr_matrix((vals, (rows, cols)), shape=(n, n))
    b = np.array(side, dtype=float)
    if kind == "pack":
        return -cost, a, b
    return cost, -a, -b


def main():
    out = sys.stdout
    out.write("# tool\tscipy %s (scipy.optimize.linprog, method highs), numpy %s, Python %s\n" %
              (scipy.__version__, np.__version__, sys.version.split()[0]))
    out.write("# kind\tseed\tn\texpected\n")
    for kind, seed, n in (("pack", 1, 6000), ("pack", 2, 2000), ("cover", 3, 6000)):
        c, a, b = build(kind, seed, n)
        res = linprog(c, A_ub=a, b_ub=b, bounds=(0, 100), method="highs")
        assert res.status == 0, res.message
        out.write("%s\t%d\t%d\t%.12g\n" % (kind, seed, n, res.fun))


if __name__ == "__main__":
    main()

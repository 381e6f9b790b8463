#!/usr/bin/env python3
"""Writes HungarFixtures.tsv: least totals of square assignments with forbidden
arcs as scipy.optimize.linear_sum_assignment computes them.

Each row names an instance that the test rebuilds with the same generator
(splitmix64 from the seed): for producer i, consumer j in row-major order one
draw r gives cost = lo + r % (hi - lo + 1), a second draw forbids the arc when
r % 1000 < permille. The kind then forbids more:
  dense  nothing more
  col    every arc into consumer 0
  row    every arc out of producer n-1
  hall   producers 0..2 reach only consumers 0 and 1
Expected: scipy's total over the permitted arcs (forbidden arcs are +inf), or
"infeasible" when scipy finds no complete assignment.
Run: python3 HungarMakeFixtures.py > HungarFixtures.tsv
"""
import sys

import numpy as np
import scipy
from scipy.optimize import linear_sum_assignment

MASK = (1 << 64) - 1


class SplitMix64:
    def __init__(self, seed):
        self.state = seed & MASK

    def next(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & MASK
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
        return z ^ (z >> 31)


def build(kind, seed, n, lo, hi, permille):
    rng = SplitMix64(seed)
    cost = np.zeros((n, n))
    forbidden = np.zeros((n, n), dtype=bool)
    for i in range(n):
        for j in range(n):
            cost[i, j] = lo + rng.next() % (hi - lo + 1)
            forbidden[i, j] = rng.next() % 1000 < permille
    if kind == 'col':
        forbidden[:, 0] = True
    elif kind == 'row':
        forbidden[n - 1, :] = True
    elif kind == 'hall':
        forbidden[0:3, 2:] = True
    elif kind != 'dense':
        raise ValueError(kind)
    return cost, forbidden


# kind, seed, n, lo, hi, permille
CASES = [
    ('dense', 1, 1, -5, 5, 0),
    ('dense', 2, 2, -5, 5, 0),
    ('dense', 3, 3, -100, 100, 300),
    ('dense', 4, 5, 0, 3, 0),            # many ties
    ('dense', 5, 8, -1000, 1000, 500),
    ('dense', 6, 10, -1000000, 1000000, 0),
    ('dense', 7, 20, -50, 50, 800),
    ('dense', 8, 30, 0, 9, 900),          # sparse: may have no complete assignment
    ('dense', 9, 30, -10, 10, 950),
    ('dense', 10, 60, -1000, 1000, 200),
    ('dense', 11, 100, -100000, 100000, 0),
    ('dense', 12, 150, -5, 5, 600),
    ('dense', 13, 300, -100000, 100000, 100),
    ('col', 14, 6, -10, 10, 0),
    ('row', 15, 6, -10, 10, 0),
    ('hall', 16, 12, -10, 10, 100),
    ('dense', 17, 1, 3, 3, 1000),         # the only arc forbidden
]


def main():
    out = sys.stdout
    out.write('# tool\tscipy %s (scipy.optimize.linear_sum_assignment), numpy %s, Python %s\n'
              % (scipy.__version__, np.__version__, sys.version.split()[0]))
    out.write('# kind\tseed\tn\tlo\thi\tpermille\texpected\n')
    for kind, seed, n, lo, hi, permille in CASES:
        cost, forbidden = build(kind, seed, n, lo, hi, permille)
        c = np.where(forbidden, np.inf, cost)
        try:
            rows, cols = linear_sum_assignment(c)
            expected = '%d' % int(round(cost[rows, cols].sum()))
        except ValueError:
            expected = 'infeasible'
        out.write('%s\t%d\t%d\t%d\t%d\t%d\t%s\n' % (kind, seed, n, lo, hi, permille, expected))


if __name__ == '__main__':
    main()

#!/usr/bin/python3
"""Writes ClusterFixtures.tsv: connected components of random graphs as
scipy.sparse.csgraph.connected_components computes them; the cluster builder
without limits must find exactly these clusters.

Each row names a graph that the test rebuilds with the same generator
(splitmix64 from the seed): for every pair i < j in row-major order one draw
r gives an edge when r % 1000 < permille, and a second draw its weight
1 + r % 100. With directed = 1 the edge goes from i to j only and the
components are the weak ones.
Expected: the component of every vertex, numbered by first appearance.
Run: python3 ClusterMakeFixtures.py > ClusterFixtures.tsv
"""
import sys

import numpy as np
import scipy
from scipy.sparse import csr_matrix
from scipy.sparse.csgraph import connected_components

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


def build(seed, n, permille):
    rng = SplitMix64(seed)
    w = np.zeros((n, n))
    for i in range(n):
        for j in range(i + 1, n):
            r = rng.next()
            weight = 1 + rng.next() % 100
            if r % 1000 < permille:
                w[i, j] = weight
    return w


# seed, n, permille, directed
CASES = [
    (1, 1, 0, 0),
    (2, 6, 0, 0),
    (3, 8, 1000, 0),
    (4, 12, 150, 0),
    (5, 20, 80, 0),
    (6, 30, 40, 0),
    (7, 40, 30, 1),
    (8, 60, 25, 0),
    (9, 60, 25, 1),
    (10, 80, 15, 0),
]


def main():
    out = sys.stdout
    out.write('# tool\tscipy %s (scipy.sparse.csgraph.connected_components), numpy %s, Python %s\n'
              % (scipy.__version__, np.__version__, sys.version.split()[0]))
    out.write('# seed\tn\tpermille\tdirected\tcomponents\n')
    for seed, n, permille, directed in CASES:
        w = build(seed, n, permille)
        _, labels = connected_components(csr_matrix(w), directed=bool(directed), connection='weak')
        first = {}
        canon = [first.setdefault(int(c), len(first)) for c in labels]
        out.write('%d\t%d\t%d\t%d\t%s\n' % (seed, n, permille, directed, ','.join(map(str, canon))))


if __name__ == '__main__':
    main()

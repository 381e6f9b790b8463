#!/usr/bin/python3
"""Writes PatternFixtures.tsv: the most tiles of one size (either orientation)
that guillotine cuts can place in every usable rectangle up to 40 x 40, by
dynamic programming with numpy arrays:

  G(L, W) = max(block counts of both orientations,
                G(a, W) + G(L - a, W) for 0 < a < L,
                G(L, b) + G(L, W - b) for 0 < b < W).

One row per tile and usable length L: the counts for W = 1 .. 40.
Run: python3 PatternMakeFixtures.py > PatternFixtures.tsv
"""
import sys

import numpy as np

N = 40
TILES = [(3, 2), (5, 3), (7, 4), (6, 5), (4, 4)]


def guillotine(l, w):
    g = np.zeros((N + 1, N + 1), dtype=np.int64)
    for L in range(1, N + 1):
        for W in range(1, N + 1):
            best = max((L // l) * (W // w), (L // w) * (W // l))
            if L > 1:
                best = max(best, int(np.max(g[1:L, W] + g[L - 1:0:-1, W])))
            if W > 1:
                best = max(best, int(np.max(g[L, 1:W] + g[L, W - 1:0:-1])))
            g[L, W] = best
    return g


def main():
    out = sys.stdout
    out.write('# tool\tnumpy %s (guillotine dynamic programme of this script), Python %s\n'
              % (np.__version__, sys.version.split()[0]))
    out.write('# tile_length\ttile_width\tL\tcounts for W = 1..%d\n' % N)
    for l, w in TILES:
        g = guillotine(l, w)
        for L in range(1, N + 1):
            out.write('%d\t%d\t%d\t%s\n' % (l, w, L, ','.join(str(int(v)) for v in g[L, 1:])))


if __name__ == '__main__':
    main()

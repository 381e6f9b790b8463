#!/usr/bin/python3
"""Checks PAGERANK and LINKPREDICTION results in numpy.

  check_graph.py pagerank EDGES RANKS DAMPING   ranks = the solution of the damped
      system r = (1 - d) / n + d P' r, P(s, t) = rows s -> t / rows leaving s (1 / n
      for a node without rows leaving it), within 1e-6
  check_graph.py katz EDGES SCORES BETA MIN_SCORE   every unlinked pair scoring at
      least MIN_SCORE in inv(I - beta A) of the undirected 0/1 graph, within 1e-12
  check_graph.py adamic_adar EDGES SCORES MIN_SCORE   sum over common neighbours z
      of 1 / ln deg(z) (1 for deg 1), within 1e-12
"""
import csv
import math
import sys

import numpy as np


def rows(path):
    with open(path, newline="") as f:
        r = csv.reader(f)
        next(r)
        return [row for row in r]


mode, edges = sys.argv[1], rows(sys.argv[2])
nodes = []
for s, t in edges:
    for v in (s, t):
        if v not in nodes:
            nodes.append(v)
ix = {v: k for k, v in enumerate(nodes)}
n = len(nodes)
if mode == "pagerank":
    d = float(sys.argv[4])
    P = np.zeros((n, n))
    for s, t in edges:
        P[ix[s], ix[t]] += 1
    for s in range(n):
        P[s] = P[s] / P[s].sum() if P[s].sum() else 1.0 / n
    want = np.linalg.solve(np.eye(n) - d * P.T, np.full(n, (1 - d) / n))
    got = {name: float(rank) for name, rank in rows(sys.argv[3])}
    worst = max(abs(got[v] - want[ix[v]]) for v in nodes)
    assert worst < 1e-6 and abs(sum(got.values()) - 1) < 1e-9, worst
    print("check_graph: %d ranks within %.1g of numpy's damped system, total %.15g" % (n, worst, sum(got.values())))
    sys.exit(0)
A = np.zeros((n, n))
for s, t in edges:
    A[ix[s], ix[t]] = A[ix[t], ix[s]] = 1
if mode == "katz":
    S, floor = np.linalg.inv(np.eye(n) - float(sys.argv[4]) * A), float(sys.argv[5])
else:
    deg = A.sum(1)
    w = np.array([1.0 if k == 1 else (1 / math.log(k) if k > 1 else 0.0) for k in deg])
    S, floor = (A * w) @ A, float(sys.argv[4])
want = {(nodes[i], nodes[j]): S[i, j] for i in range(n) for j in range(i + 1, n) if A[i, j] == 0 and S[i, j] >= floor}
got = {(a, b): float(v) for a, b, v in rows(sys.argv[3])}
assert got.keys() == want.keys(), (sorted(got), sorted(want))
worst = max(abs(got[k] - want[k]) for k in want)
assert worst < 1e-12, worst
print("check_graph: %d pairs within %.1g of numpy" % (len(want), worst))

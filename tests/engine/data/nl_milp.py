#!/usr/bin/python3
"""Reads a linear AMPL NL text file (the "g" form the engine writes) and solves
it with scipy.optimize.milp; prints "optimal <objective>", "infeasible",
"unbounded" or "other". Used by the engine tests as an independent reader.
Run: /usr/bin/python3 nl_milp.py model.nl
"""
import sys

import numpy as np
from scipy.optimize import Bounds, LinearConstraint, milp

lines = open(sys.argv[1]).read().split("\n")
n_vars, n_rows = (int(t) for t in lines[1].split()[:2])
n_bin, n_int = (int(t) for t in lines[6].split()[:2])
c = np.zeros(n_vars)
A = np.zeros((n_rows, n_vars))
lo, hi = np.full(n_rows, -np.inf), np.full(n_rows, np.inf)
lb, ub = np.zeros(n_vars), np.zeros(n_vars)
sense, constant = 0, 0.0
k = 10
while k < len(lines):
    head = lines[k].split()
    k += 1
    if not head:
        continue
    tag = head[0]
    if tag.startswith("C"):
        k += 1
    elif tag.startswith("O"):
        sense = int(head[1])
        constant = float(lines[k][1:])
        k += 1
    elif tag == "r":
        for i in range(n_rows):
            kind, value = lines[k].split()
            k += 1
            value = float(value)
            if kind in ("1", "4"):
                hi[i] = value
            if kind in ("2", "4"):
                lo[i] = value
    elif tag == "b":
        for j in range(n_vars):
            parts = lines[k].split()
            k += 1
            if parts[0] == "4":
                lb[j] = ub[j] = float(parts[1])
            else:
                lb[j], ub[j] = float(parts[1]), float(parts[2])
    elif tag.startswith("k"):
        k += int(tag[1:])
    elif tag.startswith("J") or tag.startswith("G"):
        count = int(head[1])
        for _ in range(count):
            j, coef = lines[k].split()
            k += 1
            if tag.startswith("J"):
                A[int(tag[1:]), int(j)] = float(coef)
            else:
                c[int(j)] = float(coef)
lb[lb <= -1.7e308], ub[ub >= 1.7e308] = -np.inf, np.inf
integrality = np.array([0] * (n_vars - n_bin - n_int) + [1] * (n_bin + n_int))
res = milp(-c if sense == 1 else c, constraints=LinearConstraint(A, lo, hi) if n_rows else None,
           bounds=Bounds(lb, ub), integrality=integrality)
if res.status == 0:
    print("optimal %r" % ((-res.fun if sense == 1 else res.fun) + constant))
else:
    print({2: "infeasible", 3: "unbounded"}.get(res.status, "other"))

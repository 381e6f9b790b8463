#!/usr/bin/env python3
"""Writes SimplexTableauInstances.txt: LPs for the back end "simplex" with
their answers from scipy.optimize.linprog(method="highs").

Families (35 instances): 20 random feasible LPs with an optimum (integer data,
bounds of both signs, free variables, <=, >= and = rows, rows built around a
point inside the bounds), 5 infeasible (a random LP plus two rows that
contradict each other, or bounds that a row cannot meet), 5 unbounded (random
LPs with infinite bounds kept when HiGHS reports them unbounded) and 5
degenerate (Klee-Minty of dimension 5 and 6, the textbook cycling example, a
vertex with many tight rows, repeated equality rows).

Format, one instance per block:
  instance <name> <n> <m> <min|max> <optimal|infeasible|unbounded> <objective|nan>
  c <n numbers>
  lb <n numbers, -inf allowed>
  ub <n numbers, inf allowed>
  row <L|G|E> <rhs> <n numbers>     (m lines)

Run: python3 SimplexTableauMakeFixtures.py --seed 70 > SimplexTableauInstances.txt
"""
import argparse
import math
import random
import sys

import numpy as np
import scipy
from scipy.optimize import linprog

INF = math.inf


def solve(inst):
    n = inst["n"]
    c = np.array(inst["c"], dtype=float)
    if inst["sense"] == "max":
        c = -c
    a_ub, b_ub, a_eq, b_eq = [], [], [], []
    for s, rhs, a in inst["rows"]:
        if s == "L":
            a_ub.append(a)
            b_ub.append(rhs)
        elif s == "G":
            a_ub.append([-v for v in a])
            b_ub.append(-rhs)
        else:
            a_eq.append(a)
            b_eq.append(rhs)
    r = linprog(c, A_ub=a_ub or None, b_ub=b_ub or None, A_eq=a_eq or None, b_eq=b_eq or None,
                bounds=list(zip(inst["lb"], inst["ub"])), method="highs")
    if r.status == 0:
        value = r.fun if inst["sense"] == "min" else -r.fun
        return "optimal", value
    if r.status == 2:
        return "infeasible", math.nan
    if r.status == 3:
        return "unbounded", math.nan
    raise SystemExit(f"{inst['name']}: linprog status {r.status} ({r.message})")


def random_lp(rng, name, infinite_bounds=False):
    n = rng.randint(3, 8)
    m = rng.randint(2, 6)
    lb, ub = [], []
    for _ in range(n):
        kind = rng.choice(["pos", "neg", "free", "box"] + (["half"] * 3 if infinite_bounds else []))
        if kind == "pos":
            lo = rng.randint(0, 3)
            lb.append(lo)
            ub.append(INF if infinite_bounds else lo + rng.randint(1, 8))
        elif kind == "neg":
            lo = -rng.randint(1, 6)
            lb.append(lo)
            ub.append(lo + rng.randint(1, 9))
        elif kind == "free":
            lb.append(-INF)
            ub.append(INF)
        elif kind == "half":
            lb.append(0)
            ub.append(INF)
        else:
            lo = rng.randint(-4, 4)
            lb.append(lo)
            ub.append(lo + rng.randint(0, 6))
    x0 = [rng.uniform(max(l, -5), min(u, 5)) if l < u else l for l, u in zip(lb, ub)]
    rows = []
    for _ in range(m):
        a = [rng.randint(-5, 5) for _ in range(n)]
        act = sum(ai * xi for ai, xi in zip(a, x0))
        s = rng.choice("LLGGE")
        if s == "L":
            rhs = math.ceil(act) + rng.randint(0, 4)
        elif s == "G":
            rhs = math.floor(act) - rng.randint(0, 4)
        else:
            # near the point; HiGHS decides whether the LP stays feasible
            rhs = round(act)
        rows.append((s, rhs, a))
    c = [rng.randint(-6, 6) for _ in range(n)]
    return {"name": name, "n": n, "sense": rng.choice(["min", "max"]), "c": c, "lb": lb, "ub": ub, "rows": rows}


def klee_minty(d):
    rows = []
    for i in range(d):
        a = [2 ** (i - j + 1) if j < i else (1 if j == i else 0) for j in range(d)]
        rows.append(("L", 5 ** (i + 1), a))
    return {"name": f"klee_minty_{d}", "n": d, "sense": "max", "c": [2 ** (d - 1 - j) for j in range(d)],
            "lb": [0] * d, "ub": [INF] * d, "rows": rows}


def degenerate_family():
    out = [klee_minty(5), klee_minty(6)]
    out.append({"name": "cycling_example", "n": 4, "sense": "min", "c": [-0.75, 20, -0.5, 6],
                "lb": [0] * 4, "ub": [INF] * 4,
                "rows": [("L", 0, [0.25, -8, -1, 9]), ("L", 0, [0.5, -12, -0.5, 3]), ("L", 1, [0, 0, 1, 0])]})
    out.append({"name": "many_tight_rows", "n": 3, "sense": "max", "c": [1, 1, 1],
                "lb": [0] * 3, "ub": [INF] * 3,
                "rows": [("L", 1, [1, 1, 0]), ("L", 1, [1, 0, 1]), ("L", 1, [0, 1, 1]), ("L", 1, [1, 1, 1]),
                         ("L", 2, [2, 1, 1]), ("L", 2, [1, 2, 1]), ("L", 2, [1, 1, 2]), ("L", 0, [1, -1, 0])]})
    out.append({"name": "repeated_equalities", "n": 4, "sense": "min", "c": [1, 2, 3, -1],
                "lb": [0, 0, 0, -2], "ub": [INF, INF, INF, 5],
                "rows": [("E", 4, [1, 1, 1, 0]), ("E", 4, [1, 1, 1, 0]), ("E", 8, [2, 2, 2, 0]),
                         ("G", 1, [0, 1, 0, 1]), ("L", 3, [1, 0, 0, 1])]})
    return out


def infeasible(rng, k):
    inst = random_lp(rng, f"infeasible_{k}")
    n = inst["n"]
    if k % 2 == 0:
        a = [rng.randint(-4, 4) or 1 for _ in range(n)]
        b = rng.randint(-5, 5)
        inst["rows"] += [("L", b, a), ("G", b + rng.randint(1, 3), a)]
    else:
        # every variable boxed, a row needing more than the boxes give
        inst["lb"] = [rng.randint(-3, 0) for _ in range(n)]
        inst["ub"] = [l + rng.randint(0, 3) for l in inst["lb"]]
        a = [rng.randint(1, 4) for _ in range(n)]
        inst["rows"].append(("G", sum(ai * u for ai, u in zip(a, inst["ub"])) + 1, a))
    return inst


def fmt(v):
    if v == INF:
        return "inf"
    if v == -INF:
        return "-inf"
    return repr(float(v))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--seed", type=int, default=70)
    args = ap.parse_args()
    rng = random.Random(args.seed)
    chosen = []
    feasible = 0
    while feasible < 20:
        inst = random_lp(rng, f"feasible_{feasible}")
        status, value = solve(inst)
        if status == "optimal":
            chosen.append((inst, status, value))
            feasible += 1
    for k in range(5):
        inst = infeasible(rng, k)
        status, value = solve(inst)
        if status != "infeasible":
            raise SystemExit(f"{inst['name']}: built infeasible, HiGHS says {status}")
        chosen.append((inst, status, value))
    unbounded = 0
    while unbounded < 5:
        inst = random_lp(rng, f"unbounded_{unbounded}", infinite_bounds=True)
        status, value = solve(inst)
        if status == "unbounded":
            chosen.append((inst, status, value))
            unbounded += 1
    for inst in degenerate_family():
        status, value = solve(inst)
        if status != "optimal":
            raise SystemExit(f"{inst['name']}: HiGHS says {status}")
        chosen.append((inst, status, value))
    out = sys.stdout
    out.write(f"# SimplexTableauMakeFixtures.py --seed {args.seed}: scipy {scipy.__version__} "
              f"linprog(method=\"highs\"), numpy {np.__version__}, Python {sys.version.split()[0]}\n")
    for inst, status, value in chosen:
        out.write(f"instance {inst['name']} {inst['n']} {len(inst['rows'])} {inst['sense']} {status} "
                  f"{repr(float(value)) if status == 'optimal' else 'nan'}\n")
        out.write("c " + " ".join(fmt(v) for v in inst["c"]) + "\n")
        out.write("lb " + " ".join(fmt(v) for v in inst["lb"]) + "\n")
        out.write("ub " + " ".join(fmt(v) for v in inst["ub"]) + "\n")
        for s, rhs, a in inst["rows"]:
            out.write(f"row {s} {fmt(rhs)} " + " ".join(fmt(v) for v in a) + "\n")


if __name__ == "__main__":
    main()

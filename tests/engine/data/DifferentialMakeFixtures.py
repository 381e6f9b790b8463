#!/usr/bin/env python3
"""Writes DifferentialInstances.txt: small random LPs and MIPs with their answers.

Families: random LPs and MIPs over free, negative and positive bounds,
knapsack, assignment, set cover, facility location, transportation,
equality-heavy, degenerate, infeasible and unbounded forms, integer problems
without an integer point whose relaxation is unbounded, columns in no row,
badly scaled rows. The data are integers except the scaled rows.

Expected answers: scipy.optimize.linprog / milp (HiGHS) with presolve on and
off, and the CBC and GLPK command lines (cbc, glpsol) on the same problem as
an LP file, on every instance (HiGHS of scipy 1.10.1 was seen to agree with
itself on a MIP optimum that CBC and GLPK beat with a better point): an answer
is taken when three of the four give it, or two and no other definite answer
is given (for a problem built around a point that meets its rows,
"infeasible" counts as wrong and HiGHS's "infeasible or unbounded" as
unbounded). Families built to be infeasible or unbounded
carry that answer by construction; it is taken when the tools settle nothing
(HiGHS without presolve, CBC and GLPK cannot tell an integer problem without
integer point from an unbounded one when its relaxation is unbounded), and the
script stops when the tools' answer contradicts the construction. Each
instance names its source. Tool versions are written into the header.

Run: python3 DifferentialMakeFixtures.py [--count N] [--seed S] > DifferentialInstances.txt
(the committed file: --count 300 --seed 20240519).
"""
import argparse
import math
import os
import random
import re
import subprocess
import sys
import tempfile

import numpy as np
import scipy
from scipy.optimize import Bounds, LinearConstraint, linprog, milp

INF = math.inf
REL = 1e-6


class Instance:
    def __init__(self, family, maximize=False):
        self.family = family
        self.maximize = maximize
        self.types, self.lb, self.ub, self.cost = [], [], [], []
        self.rows = []  # (sense 'L'|'G'|'E', rhs, {column: coefficient})
        self.truth = None  # 'infeasible' | 'unbounded' when known by construction
        self.feasible = True  # a point meets the rows by construction (not for the infeasible families)

    def var(self, kind='C', lb=0.0, ub=INF, cost=0.0):
        self.types.append(kind)
        self.lb.append(float(lb))
        self.ub.append(float(ub))
        self.cost.append(float(cost))
        return len(self.types) - 1

    def row(self, sense, rhs, terms):
        terms = {j: float(a) for j, a in terms.items() if a != 0}
        self.rows.append((sense, float(rhs), terms))

    @property
    def n(self):
        return len(self.types)

    def is_mip(self):
        return any(t != 'C' for t in self.types)

    def activity(self, x, terms):
        return sum(a * x[j] for j, a in terms.items())


# ---------------------------------------------------------------- families

def rand_bounds(rng, inst_kind):
    r = rng.random()
    if r < 0.55:
        lb = 0
    elif r < 0.8:
        lb = -rng.randint(1, 6)
    else:
        lb = -INF
    ub = INF if rng.random() < 0.4 else (max(lb, 0) if lb > -INF else 0) + rng.randint(1, 8)
    if inst_kind == 'B':
        return 0, 1
    return lb, ub


def point_in(rng, lb, ub, integral):
    lo = lb if lb > -INF else -5
    hi = ub if ub < INF else lo + 8
    if integral:
        return rng.randint(int(math.ceil(lo)), int(math.floor(hi)))
    return rng.randint(int(math.ceil(lo)), int(math.floor(hi)))  # integral points keep the data integral


def random_rows_from_point(rng, inst, x, m, density=0.6, eq_share=0.2, slack_max=6):
    for _ in range(m):
        terms = {j: rng.randint(-9, 9) for j in range(inst.n) if rng.random() < density}
        if not terms:
            terms = {rng.randrange(inst.n): rng.randint(1, 9)}
        act = inst.activity(x, terms)
        r = rng.random()
        if r < eq_share:
            inst.row('E', act, terms)
        elif r < (1 + eq_share) / 2:
            inst.row('L', act + rng.randint(0, slack_max), terms)
        else:
            inst.row('G', act - rng.randint(0, slack_max), terms)


def bound_box(rng, inst, x):
    """Rows that keep every column in a box around x (the problem stays bounded)."""
    for j in range(inst.n):
        if inst.ub[j] == INF:
            inst.row('L', x[j] + rng.randint(1, 10), {j: 1})
        if inst.lb[j] == -INF:
            inst.row('G', x[j] - rng.randint(1, 10), {j: 1})


def fam_random(rng, mip):
    inst = Instance('random_mip' if mip else 'random_lp', rng.random() < 0.5)
    n = rng.randint(3, 8)
    for _ in range(n):
        kind = 'C'
        if mip:
            kind = rng.choice(['C', 'I', 'I', 'B'])
        lb, ub = rand_bounds(rng, kind)
        inst.var(kind, lb, ub, rng.randint(-9, 9))
    x = [point_in(rng, inst.lb[j], inst.ub[j], inst.types[j] != 'C') for j in range(n)]
    random_rows_from_point(rng, inst, x, rng.randint(2, 6))
    if rng.random() < 0.7:
        bound_box(rng, inst, x)
    return inst


def fam_knapsack(rng, mip=True):
    inst = Instance('knapsack', True)
    n = rng.randint(6, 12)
    for _ in range(n):
        inst.var('B' if mip else 'C', 0, 1, rng.randint(1, 30))
    for _ in range(rng.randint(1, 3)):
        w = {j: rng.randint(1, 30) for j in range(n)}
        inst.row('L', sum(w.values()) // 2, w)
    return inst


def fam_assignment(rng, mip):
    inst = Instance('assignment', False)
    k = rng.randint(3, 4)
    x = [[inst.var('B' if mip else 'C', 0, 1 if mip else INF, rng.randint(1, 20)) for _ in range(k)] for _ in range(k)]
    for i in range(k):
        inst.row('E', 1, {x[i][j]: 1 for j in range(k)})
        inst.row('E', 1, {x[j][i]: 1 for j in range(k)})
    return inst


def fam_set_cover(rng, mip=True):
    inst = Instance('set_cover', False)
    n, m = rng.randint(6, 10), rng.randint(5, 8)
    for _ in range(n):
        inst.var('B' if mip else 'C', 0, 1, rng.randint(1, 10))
    for _ in range(m):
        cover = {j: 1 for j in range(n) if rng.random() < 0.35}
        if not cover:
            cover = {rng.randrange(n): 1}
        inst.row('G', 1, cover)
    return inst


def fam_facility(rng, mip=True):
    inst = Instance('facility', False)
    f, c = rng.randint(2, 3), rng.randint(3, 4)
    y = [inst.var('B' if mip else 'C', 0, 1, rng.randint(10, 40)) for _ in range(f)]
    x = [[inst.var('C', 0, INF, rng.randint(1, 15)) for _ in range(c)] for _ in range(f)]
    for j in range(c):
        inst.row('E', 1, {x[i][j]: 1 for i in range(f)})
    for i in range(f):
        for j in range(c):
            inst.row('L', 0, {x[i][j]: 1, y[i]: -1})
    return inst


def fam_transportation(rng, mip):
    inst = Instance('transportation', False)
    s, d = rng.randint(2, 3), rng.randint(2, 4)
    demand = [rng.randint(5, 20) for _ in range(d)]
    total = sum(demand)
    supply = [total // s + rng.randint(0, 6) for _ in range(s)]
    supply[0] += total - sum(total // s for _ in range(s))
    x = [[inst.var('I' if mip else 'C', 0, INF, rng.randint(1, 12)) for _ in range(d)] for _ in range(s)]
    for i in range(s):
        inst.row('L', supply[i], {x[i][j]: 1 for j in range(d)})
    for j in range(d):
        inst.row('G', demand[j], {x[i][j]: 1 for i in range(s)})
    return inst


def fam_equality_heavy(rng, mip):
    inst = Instance('equality_heavy', rng.random() < 0.5)
    n = rng.randint(4, 8)
    for _ in range(n):
        kind = rng.choice(['C', 'I']) if mip else 'C'
        lb, ub = rand_bounds(rng, kind)
        inst.var(kind, lb, ub, rng.randint(-9, 9))
    x = [point_in(rng, inst.lb[j], inst.ub[j], True) for j in range(n)]
    random_rows_from_point(rng, inst, x, rng.randint(2, n - 1), density=0.7, eq_share=0.8)
    bound_box(rng, inst, x)
    return inst


def fam_degenerate(rng, mip):
    inst = Instance('degenerate', rng.random() < 0.5)
    n = rng.randint(3, 6)
    for _ in range(n):
        inst.var(rng.choice(['C', 'I']) if mip else 'C', 0, rng.randint(3, 8), rng.randint(-9, 9))
    x = [rng.randint(0, 2) for _ in range(n)]
    for _ in range(n + rng.randint(2, 5)):  # more tight rows through x than columns
        terms = {j: rng.randint(-5, 5) for j in range(n) if rng.random() < 0.7}
        if not terms:
            continue
        sense = rng.choice('LG')
        inst.row(sense, inst.activity(x, terms), terms)
        if rng.random() < 0.3:
            inst.row(sense, inst.activity(x, terms), terms)  # a repeated row
    return inst


def fam_infeasible(rng, mip):
    inst = fam_random(rng, mip)
    inst.family = 'infeasible'
    j = rng.randrange(inst.n)
    terms = {k: rng.randint(1, 5) for k in range(inst.n) if rng.random() < 0.5}
    terms[j] = terms.get(j, 0) + 1
    if rng.random() < 0.5:
        # a row and its contradiction
        b = rng.randint(-5, 5)
        inst.row('L', b, terms)
        inst.row('G', b + rng.randint(1, 3), terms)
    else:
        # a lower bound on a sum beyond the columns' upper bounds
        for k in terms:
            if inst.ub[k] == INF:
                inst.ub[k] = inst.lb[k] + 3 if inst.lb[k] > -INF else 3
        top = sum(a * inst.ub[k] for k, a in terms.items())
        inst.row('G', top + rng.randint(1, 5), terms)
    inst.truth = 'infeasible'
    inst.feasible = False
    return inst


def fam_unbounded(rng, mip):
    inst = Instance('unbounded', rng.random() < 0.5)
    n = rng.randint(3, 7)
    for _ in range(n):
        kind = rng.choice(['C', 'I']) if mip else 'C'
        lb, ub = rand_bounds(rng, kind)
        inst.var(kind, lb, ub, rng.randint(-9, 9))
    x = [point_in(rng, inst.lb[j], inst.ub[j], True) for j in range(n)]
    # column r improves without limit: no upper bound, coefficients that only
    # loosen the rows, a cost that pushes it up
    r = rng.randrange(n)
    inst.ub[r] = INF
    inst.cost[r] = (rng.randint(1, 9)) * (1 if inst.maximize else -1)
    for _ in range(rng.randint(2, 5)):
        terms = {j: rng.randint(-9, 9) for j in range(n) if j != r and rng.random() < 0.6}
        sense = rng.choice('LG')
        if rng.random() < 0.6:
            terms[r] = rng.randint(1, 5) * (-1 if sense == 'L' else 1)
        if not terms:
            continue
        act = inst.activity(x, terms)
        inst.row(sense, act + (rng.randint(0, 4) if sense == 'L' else -rng.randint(0, 4)), terms)
    inst.truth = 'unbounded'
    return inst


def fam_int_infeasible_unbounded_relaxation(rng, mip=True):
    # g*x0 - g*x1 = r with r no multiple of g: no integer point, while the
    # relaxation runs off along x0 = x1 + r/g (the instance has g 2, r 1)
    inst = Instance('intinfeasible_unbounded_relaxation', True)
    g = rng.randint(2, 4)
    x0 = inst.var('I', 0, INF, 1)
    x1 = inst.var('I', 0, INF, rng.randint(0, 2))
    for _ in range(rng.randint(1, 3)):
        inst.var('C', 0, INF, rng.randint(0, 3))
    inst.row('E', g * rng.randint(0, 3) + rng.randint(1, g - 1), {x0: g, x1: -g})
    for j in range(2, inst.n):
        inst.row('L', rng.randint(1, 6), {j: 1, x0: -rng.randint(1, 3)})
    inst.truth = 'infeasible'
    inst.feasible = False
    return inst


def fam_empty_columns(rng, mip):
    inst = fam_random(rng, mip)
    inst.family = 'empty_columns'
    sign = -1 if inst.maximize else 1  # cost sign that pulls a column down (minimising sense)
    unbounded = False
    for _ in range(rng.randint(1, 2)):
        kind = rng.choice(['C', 'I']) if mip else 'C'
        choice = rng.randrange(4)
        if choice == 0:  # pulled to a finite lower bound
            inst.var(kind, -rng.randint(0, 4), rng.choice([INF, 7]), sign * rng.randint(1, 9))
        elif choice == 1:  # pushed to a finite upper bound
            inst.var(kind, rng.choice([-INF, 0]), rng.randint(1, 6), -sign * rng.randint(1, 9))
        elif choice == 2:  # no cost
            inst.var(kind, rng.choice([-INF, -3, 0]), rng.choice([INF, 5]), 0)
        else:  # pushed to an infinite bound: unbounded when the rest has a solution
            if rng.random() < 0.5:
                inst.var(kind, 0, INF, -sign * rng.randint(1, 9))
            else:
                inst.var(kind, -INF, rng.randint(0, 5), sign * rng.randint(1, 9))
            unbounded = True
    if unbounded:
        inst.truth = 'unbounded'  # the rest has the integral point its rows were built from
    return inst


def fam_badly_scaled(rng, mip):
    inst = Instance('badly_scaled', False)
    n = rng.randint(3, 5)
    for _ in range(n):
        inst.var('C', 0, INF, 0)
    big = [j for j in range(n - 1)]
    last = n - 1
    # min sum(scale*x_big) - x_last: rows with coefficients of order 1e5..1e6
    # and fractional sides, the last column capped by a row that couples it
    scale = rng.choice([1e5, 1e6])
    for j in big:
        inst.cost[j] = scale * rng.randint(1, 3)
    inst.cost[last] = -rng.randint(1, 3)
    for _ in range(rng.randint(2, 3)):
        inst.row('G', rng.randint(1, 9) / 10, {j: scale * rng.randint(1, 4) for j in big})
    inst.row('L', rng.randint(1, 5), {last: 1, big[0]: scale * rng.randint(1, 3)})
    inst.row('L', 10, {last: 1})
    return inst


FAMILIES = [
    lambda r: fam_random(r, False),
    lambda r: fam_random(r, True),
    lambda r: fam_knapsack(r, True),
    lambda r: fam_assignment(r, r.random() < 0.5),
    lambda r: fam_set_cover(r, True),
    lambda r: fam_facility(r, True),
    lambda r: fam_transportation(r, r.random() < 0.5),
    lambda r: fam_equality_heavy(r, r.random() < 0.5),
    lambda r: fam_degenerate(r, r.random() < 0.5),
    lambda r: fam_infeasible(r, r.random() < 0.5),
    lambda r: fam_unbounded(r, r.random() < 0.5),
    lambda r: fam_int_infeasible_unbounded_relaxation(r),
    lambda r: fam_empty_columns(r, r.random() < 0.5),
    lambda r: fam_badly_scaled(r, False),
]


# ---------------------------------------------------------------- oracles

def matrix(inst):
    A = np.zeros((len(inst.rows), inst.n))
    lo = np.full(len(inst.rows), -np.inf)
    hi = np.full(len(inst.rows), np.inf)
    for i, (sense, rhs, terms) in enumerate(inst.rows):
        for j, a in terms.items():
            A[i, j] = a
        if sense in 'GE':
            lo[i] = rhs
        if sense in 'LE':
            hi[i] = rhs
    return A, lo, hi


def highs(inst, presolve):
    c = np.array(inst.cost) * (-1 if inst.maximize else 1)
    A, lo, hi = matrix(inst)
    sign = -1 if inst.maximize else 1
    if inst.is_mip():
        integrality = np.array([0 if t == 'C' else 1 for t in inst.types])
        cons = [LinearConstraint(A, lo, hi)] if len(inst.rows) else []
        r = milp(c, constraints=cons, integrality=integrality, bounds=Bounds(inst.lb, inst.ub),
                 options={'presolve': presolve, 'time_limit': 60})
        if r.status == 0:
            return ('optimal', sign * r.fun)
        if r.status == 2:
            return ('infeasible', None)
        if r.status == 3:
            return ('unbounded', None)
        if 'unbounded or infeasible' in r.message or 'infeasible or unbounded' in r.message:
            return ('infeasible_or_unbounded', None)
        return ('other', None)
    ub_rows = [i for i, (s, _, _) in enumerate(inst.rows) if s != 'E']
    eq_rows = [i for i, (s, _, _) in enumerate(inst.rows) if s == 'E']
    A_ub, b_ub = [], []
    for i in ub_rows:
        if np.isfinite(hi[i]):
            A_ub.append(A[i]); b_ub.append(hi[i])
        if np.isfinite(lo[i]):
            A_ub.append(-A[i]); b_ub.append(-lo[i])
    r = linprog(c, A_ub=np.array(A_ub) if A_ub else None, b_ub=np.array(b_ub) if b_ub else None,
                A_eq=A[eq_rows] if eq_rows else None, b_eq=hi[eq_rows] if eq_rows else None,
                bounds=list(zip([None if v == -INF else v for v in inst.lb], [None if v == INF else v for v in inst.ub])),
                method='highs', options={'presolve': presolve})
    if r.status == 0:
        return ('optimal', sign * r.fun)
    if r.status == 2:
        return ('infeasible', None)
    if r.status == 3:
        return ('unbounded', None)
    return ('other', None)


def lp_text(inst):
    def num(v):
        return repr(float(v))
    out = ['Maximize' if inst.maximize else 'Minimize', ' obj: ' + ' '.join(
        ('+ ' if a >= 0 else '- ') + num(abs(a)) + ' x%d' % j for j, a in enumerate(inst.cost)) or ' obj: 0 x0']
    out.append('Subject To')
    for i, (sense, rhs, terms) in enumerate(inst.rows):
        lhs = ' '.join(('+ ' if a >= 0 else '- ') + num(abs(a)) + ' x%d' % j for j, a in terms.items())
        out.append(' c%d: %s %s %s' % (i, lhs, {'L': '<=', 'G': '>=', 'E': '='}[sense], num(rhs)))
    out.append('Bounds')
    for j in range(inst.n):
        if inst.lb[j] == -INF and inst.ub[j] == INF:
            out.append(' x%d free' % j)
            continue
        lo = '-inf' if inst.lb[j] == -INF else num(inst.lb[j])
        hi = '+inf' if inst.ub[j] == INF else num(inst.ub[j])
        out.append(' %s <= x%d <= %s' % (lo, j, hi))
    ints = [j for j in range(inst.n) if inst.types[j] != 'C']
    if ints:
        out.append('General')
        out.extend(' x%d' % j for j in ints)
    out.append('End')
    return '\n'.join(out) + '\n'


def run(cmd, timeout=30):
    try:
        return subprocess.run(cmd, capture_output=True, text=True, timeout=timeout).stdout
    except subprocess.TimeoutExpired:
        return ''


def cbc(path, sol):
    run(['cbc', path, 'solve', 'solu', sol, 'quit'])
    try:
        first = open(sol).readline()
    except OSError:
        return ('other', None)
    m = re.search(r'objective value\s+(\S+)', first)
    if first.startswith('Optimal') and m:
        return ('optimal', float(m.group(1)))
    if first.startswith('Infeasible') or first.startswith('Integer infeasible'):
        return ('infeasible', None)
    if first.startswith('Unbounded'):
        return ('unbounded', None)
    return ('other', None)


def glpsol(path, out):
    if os.path.exists(out):
        os.remove(out)
    text = run(['glpsol', '--lp', path, '-o', out])
    if not os.path.exists(out):
        return ('other', None)
    if 'INTEGER OPTIMAL SOLUTION FOUND' in text or ('OPTIMAL LP SOLUTION FOUND' in text and 'Integer optimization' not in text):
        m = re.search(r'Objective:\s+obj = (\S+)', open(out).read())
        return ('optimal', float(m.group(1))) if m else ('other', None)
    if 'PROBLEM HAS NO PRIMAL FEASIBLE SOLUTION' in text or 'PROBLEM HAS NO INTEGER FEASIBLE SOLUTION' in text:
        return ('infeasible', None)
    if 'LP HAS UNBOUNDED PRIMAL SOLUTION' in text and 'General' not in open(path).read():
        return ('unbounded', None)
    return ('other', None)


def same(a, b):
    if a[0] != b[0] or a[0] == 'other':
        return False
    if a[0] != 'optimal':
        return True
    return abs(a[1] - b[1]) <= REL * max(1.0, abs(a[1]), abs(b[1]))


def decide(inst, workdir):
    path = os.path.join(workdir, 'i.lp')
    with open(path, 'w') as f:
        f.write(lp_text(inst))
    answers = [('highs', highs(inst, True)), ('highs-nopresolve', highs(inst, False)),
               ('cbc', cbc(path, os.path.join(workdir, 'cbc.sol'))),
               ('glpsol', glpsol(path, os.path.join(workdir, 'glpsol.out')))]
    said = ', '.join('%s %s%s' % (n, a[0], '' if a[1] is None else ' ' + repr(a[1])) for n, a in answers)
    # for a problem built around a point that meets its rows, "infeasible" is
    # known to be wrong and "infeasible or unbounded" means unbounded
    if inst.feasible:
        answers = [(n, ('unbounded', None) if a[0] == 'infeasible_or_unbounded' else a) for n, a in answers]
    definite = [(n, a) for n, a in answers
                if a[0] not in ('other', 'infeasible_or_unbounded') and not (inst.feasible and a[0] == 'infeasible')]
    answer, source = None, None
    for _, a in definite:
        agree = [n for n, b in definite if same(a, b)]
        if len(agree) >= 3 or (len(agree) >= 2 and len(agree) == len(definite)):
            answer, source = a, '+'.join(agree)
            if len(agree) < len(answers):
                source += ' (tools: %s)' % said
            break
    truth = inst.truth
    if answer is not None and ((truth is not None and answer[0] != truth) or
                               (inst.feasible and answer[0] == 'infeasible')):
        raise SystemExit('instance of family %s: construction says %s, tools say %s' %
                         (inst.family, truth or 'feasible', said))
    if answer is None and truth in ('infeasible', 'unbounded'):
        answer, source = (truth, None), 'construction (tools: %s)' % said
    if answer is None:
        return None, 'undecided (tools: %s)' % said
    return answer, source


# ---------------------------------------------------------------- output

def fmt(v):
    if v == INF:
        return 'inf'
    if v == -INF:
        return '-inf'
    return repr(float(v))


def tool_versions():
    cbc_version = re.search(r'Version:\s*(\S+)', run(['cbc', '-quit']))
    glpk_version = re.search(r'GLPSOL--GLPK LP/MIP Solver\s*(\S+)', run(['glpsol', '--version']))
    return ('python %s, numpy %s, scipy %s (HiGHS), cbc %s, glpsol %s' %
            ('.'.join(map(str, sys.version_info[:3])), np.__version__, scipy.__version__,
             cbc_version.group(1) if cbc_version else '?', glpk_version.group(1) if glpk_version else '?'))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--count', type=int, default=300)
    ap.add_argument('--seed', type=int, default=20240519)
    args = ap.parse_args()
    rng = random.Random(args.seed)
    out = sys.stdout
    out.write('# Small LPs and MIPs with their answers; written by DifferentialMakeFixtures.py\n')
    out.write('# --count %d --seed %d; %s\n' % (args.count, args.seed, tool_versions()))
    out.write('# instance <id> <family>; sense; vars then one line per column: type lb ub cost;\n')
    out.write('# rows then one line per row: sense rhs count column:coefficient ...; expect; source; end\n')
    with tempfile.TemporaryDirectory() as workdir:
        for k in range(args.count):
            inst = FAMILIES[k % len(FAMILIES)](rng)
            answer, source = decide(inst, workdir)
            out.write('instance %d %s\n' % (k, inst.family))
            out.write('sense %s\n' % ('max' if inst.maximize else 'min'))
            out.write('vars %d\n' % inst.n)
            for j in range(inst.n):
                out.write('%s %s %s %s\n' % (inst.types[j], fmt(inst.lb[j]), fmt(inst.ub[j]), fmt(inst.cost[j])))
            out.write('rows %d\n' % len(inst.rows))
            for sense, rhs, terms in inst.rows:
                out.write('%s %s %d %s\n' % (sense, fmt(rhs), len(terms),
                                             ' '.join('%d:%s' % (j, fmt(a)) for j, a in terms.items())))
            if answer is None:
                out.write('expect undecided\n')
            elif answer[0] == 'optimal':
                out.write('expect optimal %s\n' % fmt(answer[1]))
            else:
                out.write('expect %s\n' % answer[0])
            out.write('source %s\n' % source)
            out.write('end\n')


if __name__ == '__main__':
    main()

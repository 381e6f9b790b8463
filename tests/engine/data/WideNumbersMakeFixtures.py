#!/usr/bin/env python3
"""Writes WideNumbersFixtures.tsv: the exact answers of the LPs and MIPs in
wide_numbers/ (objective coefficients from 1e9 to 1e19 beside single digits,
row coefficients up to 1e7), computed in rational arithmetic.

The models are small (at most six columns and five rows, integer columns in
boxes of at most eleven values). Each file's numbers are read as the doubles
the engine reads and taken exactly (fractions.Fraction of the double); then
  - an LP is solved by a two-phase simplex with Bland's rule in exact
    arithmetic (optimal with its objective, infeasible or unbounded), and the
    answer is checked against glpsol --exact (GLPK's simplex in rational
    arithmetic): the same status, and for an optimum the same objective to
    nine significant digits (glpsol prints no more);
  - a MIP by branch and bound on exact LPs (a node pruned only by an exact
    bound), and, where its integer columns' box holds at most 20000
    assignments, also by every assignment with the LP of the continuous
    columns solved exactly for each; the two must agree.
The floating-point answers of glpsol and of the cbc command line are written
beside, for information only: on several of these models they are wrong.
The column `expect` is the test's demand: `answer` (the status, and for an
optimum the objective, must be given), or `answer-or-reason` (the engine may
also give no answer, with its reason).
Run: python3 WideNumbersMakeFixtures.py > WideNumbersFixtures.tsv
"""
import itertools
import math
import os
import re
import subprocess
import sys
import tempfile
from fractions import Fraction

HERE = os.path.dirname(os.path.abspath(__file__))
MODELS = os.path.join(HERE, "wide_numbers")

# Models on which the engine gives its answer; the others it may also refuse
# with its reason (the numbers of CBC's search lose what their costs cancel,
# or no check confirms CBC's answer, as where CBC called mip_optimal_1e15_d
# infeasible and its searches from the integer point found disagree).
REFUSAL_ALLOWED = {"mip_cancelling_1e17.lp", "mip_cancelling_1e19.lp", "mip_cancelling_1e19_b.lp",
                   "mip_optimal_1e19_a.lp", "mip_optimal_1e15_d.lp"}

INF = float("inf")


def read_lp(path):
    """The LP files of wide_numbers/: objective, rows, bounds, general integers."""
    sense, obj, rows, bounds, ints, names = None, {}, [], {}, set(), []
    section = None

    def terms(text):
        # space-separated: signs, numbers, names ("- 3.0 x0 + 1e+19 x1 + x2")
        out, sign, coef = {}, 1.0, 1.0
        for tok in text.split():
            if tok in "+-":
                sign = -1.0 if tok == "-" else 1.0
            elif re.fullmatch(r"[0-9.]+([eE][+-]?[0-9]+)?", tok):
                coef = float(tok)
            else:
                out[tok] = out.get(tok, 0.0) + sign * coef
                if tok not in names:
                    names.append(tok)
                sign, coef = 1.0, 1.0
        return out

    for line in open(path):
        line = line.strip()
        if not line or line.startswith("\\"):
            continue
        low = line.lower()
        if low in ("minimize", "maximize"):
            sense, section = low[:3], "obj"
            continue
        if low == "subject to":
            section = "rows"
            continue
        if low in ("bounds", "general", "end"):
            section = low
            continue
        if section == "obj":
            obj = terms(line.split(":", 1)[1])
        elif section == "rows":
            body = line.split(":", 1)[1]
            op = "<=" if "<=" in body else ">=" if ">=" in body else "="
            lhs, rhs = body.split(op)
            rows.append((terms(lhs), op, float(rhs)))
        elif section == "bounds":
            parts = [p.strip() for p in line.split("<=")]
            val = lambda t: -INF if t == "-inf" else INF if t == "+inf" else float(t)
            name = parts[1] if len(parts) == 3 else parts[0]
            bounds[name] = (val(parts[0]), val(parts[2])) if len(parts) == 3 else (0.0, val(parts[1]))
            if name not in names:
                names.append(name)
        elif section == "general":
            ints.update(line.split())
    n = len(names)
    lb = [bounds.get(v, (0.0, INF))[0] for v in names]
    ub = [bounds.get(v, (0.0, INF))[1] for v in names]
    return {"sense": sense, "names": names, "obj": [obj.get(v, 0.0) for v in names],
            "rows": [([r.get(v, 0.0) for v in names], op, rhs) for r, op, rhs in rows],
            "lb": lb, "ub": ub, "int": [v in ints for v in names], "n": n}


def simplex(A, b, c):
    """min c x, A x = b, x >= 0 in exact arithmetic: ('optimal', x, value), ('infeasible',) or ('unbounded',)."""
    m, n = len(A), len(c)
    A = [row[:] for row in A]
    b = b[:]
    for i in range(m):
        if b[i] < 0:
            A[i], b[i] = [-v for v in A[i]], -b[i]
    T = [A[i] + [Fraction(int(k == i)) for k in range(m)] + [b[i]] for i in range(m)]
    basis, width = [n + i for i in range(m)], n + m

    def pivot(r, col):
        p = T[r][col]
        T[r] = [v / p for v in T[r]]
        for i in range(m):
            if i != r and T[i][col] != 0:
                f = T[i][col]
                T[i] = [T[i][k] - f * T[r][k] for k in range(width + 1)]
        basis[r] = col

    def run(cost, allowed):
        while True:
            cb = [cost[basis[i]] for i in range(m)]
            enter = next((j for j in range(width) if allowed[j] and j not in basis and
                          cost[j] - sum(cb[i] * T[i][j] for i in range(m)) < 0), None)
            if enter is None:
                return True
            best, r = None, None
            for i in range(m):
                if T[i][enter] > 0:
                    ratio = T[i][width] / T[i][enter]
                    if best is None or ratio < best or (ratio == best and basis[i] < basis[r]):
                        best, r = ratio, i
            if r is None:
                return False
            pivot(r, enter)

    run([Fraction(0)] * n + [Fraction(1)] * m, [True] * width)
    if sum(T[i][width] for i in range(m) if basis[i] >= n) != 0:
        return ("infeasible",)
    for i in range(m):
        if basis[i] >= n:
            j = next((j for j in range(n) if T[i][j] != 0 and j not in basis), None)
            if j is not None:
                pivot(i, j)
    if not run(list(c) + [Fraction(0)] * m, [True] * n + [False] * m):
        return ("unbounded",)
    x = [Fraction(0)] * n
    for i in range(m):
        if basis[i] < n:
            x[basis[i]] = T[i][width]
    return ("optimal", x, sum(c[j] * x[j] for j in range(n)))


def solve_lp(model, fixed=None):
    """The model's LP (columns in `fixed` held at their values) in exact arithmetic, in the model's sense."""
    n = model["n"]
    lb = [Fraction(v) if v > -INF else None for v in model["lb"]]
    ub = [Fraction(v) if v < INF else None for v in model["ub"]]
    for j, v in (fixed or {}).items():
        lb[j] = ub[j] = Fraction(v)
    s = 1 if model["sense"] == "min" else -1
    cols, shift, maps = 0, [Fraction(0)] * n, []
    for j in range(n):  # x_j = shift + y (lower bound), shift - y (upper bound only), y+ - y- (free)
        if lb[j] is not None:
            shift[j], maps = lb[j], maps + [[(cols, 1)]]
            cols += 1
        elif ub[j] is not None:
            shift[j], maps = ub[j], maps + [[(cols, -1)]]
            cols += 1
        else:
            maps.append([(cols, 1), (cols + 1, -1)])
            cols += 2
    rows = [([Fraction(a) for a in coefs], op, Fraction(rhs)) for coefs, op, rhs in model["rows"]]
    for j in range(n):
        if lb[j] is not None and ub[j] is not None:
            if lb[j] > ub[j]:
                return ("infeasible",)
            rows.append(([Fraction(int(k == j)) for k in range(n)], "<=", ub[j]))
    slacks = sum(op != "=" for _, op, _ in rows)
    A, b, k = [], [], 0
    for coefs, op, rhs in rows:
        row = [Fraction(0)] * (cols + slacks)
        for j in range(n):
            for col, sign in maps[j]:
                row[col] += coefs[j] * sign
        if op != "=":
            row[cols + k] = Fraction(1 if op == "<=" else -1)
            k += 1
        A.append(row)
        b.append(rhs - sum(coefs[j] * shift[j] for j in range(n)))
    c = [Fraction(0)] * (cols + slacks)
    for j in range(n):
        for col, sign in maps[j]:
            c[col] += s * Fraction(model["obj"][j]) * sign
    res = simplex(A, b, c)
    if res[0] != "optimal":
        return res
    x = [shift[j] + sum(sign * res[1][col] for col, sign in maps[j]) for j in range(n)]
    return ("optimal", x, sum(Fraction(model["obj"][j]) * x[j] for j in range(n)))


def solve_mip(model):
    """Branch and bound on exact LPs: each node's LP exact, a branch pruned only by an exact bound."""
    ints = [j for j in range(model["n"]) if model["int"][j]]
    s = 1 if model["sense"] == "min" else -1
    best, nodes = None, [dict()]
    while nodes:
        box = nodes.pop()
        sub = dict(model, lb=list(model["lb"]), ub=list(model["ub"]))
        for j, (lo, up) in box.items():
            sub["lb"][j], sub["ub"][j] = max(sub["lb"][j], lo), min(sub["ub"][j], up)
        res = solve_lp(sub)
        if res[0] == "unbounded":
            return res
        if res[0] != "optimal" or (best is not None and s * res[2] >= s * best[2]):
            continue
        frac = next((j for j in ints if res[1][j].denominator != 1), None)
        if frac is None:
            best = res
            continue
        down = math.floor(res[1][frac])
        lo, up = box.get(frac, (-INF, INF))
        nodes.append({**box, frac: (lo, min(up, down))})
        nodes.append({**box, frac: (max(lo, down + 1), up)})
    return best or ("infeasible",)


def enumerate_mip(model):
    """Every assignment of the integer columns within their bounds, the continuous LP of each."""
    ints = [j for j in range(model["n"]) if model["int"][j]]
    ranges = [range(math.ceil(model["lb"][j]), math.floor(model["ub"][j]) + 1) for j in ints]
    s = 1 if model["sense"] == "min" else -1
    best = None
    for values in itertools.product(*ranges):
        res = solve_lp(model, dict(zip(ints, values)))
        if res[0] == "optimal" and (best is None or s * res[2] < s * best[2]):
            best = res
    return best or ("infeasible",)


def box_size(model):
    return math.prod(math.floor(model["ub"][j]) - math.ceil(model["lb"][j]) + 1
                     for j in range(model["n"]) if model["int"][j])


def glpk_float(path):
    """glpsol's answer in floating point, as text."""
    # (its report goes to a file of its own: glpsol replaces the file it is
    # given, which for /dev/stdout would be the system's link)
    with tempfile.TemporaryDirectory() as tmp:
        report = os.path.join(tmp, "x.txt")
        out = subprocess.run(["glpsol", "--lp", path, "-o", report], capture_output=True, text=True,
                             timeout=60).stdout
        out += open(report).read() if os.path.exists(report) else ""
    if re.search(r"HAS NO (PRIMAL |INTEGER )?FEASIBLE", out):
        return "infeasible"
    if "HAS UNBOUNDED" in out:
        return "unbounded"
    status = re.search(r"Status:\s+(.*)", out)
    value = re.search(r"Objective:\s+\S+ = (\S+)", out)
    return "%s_%s" % (status.group(1).strip().replace(" ", "_").lower() if status else "?", value.group(1) if value else "?")


def cbc_float(path):
    """The cbc command line's answer, as text."""
    out = subprocess.run(["cbc", path, "-solve", "-quit"], capture_output=True, text=True, timeout=60).stdout
    for pattern in (r"Objective value:\s+(\S+)", r"Optimal - objective value (\S+)"):
        found = re.search(pattern, out)
        if found and "Result - Optimal" in out or found and pattern.startswith("Optimal"):
            return "optimal_" + found.group(1)
    low = out.lower()
    if "infeasible" in low:
        return "infeasible"
    if "unbounded" in low:
        return "unbounded"
    return "no_answer"


def glpk_exact(path):
    """glpsol --exact: status and objective (nine significant digits)."""
    with tempfile.TemporaryDirectory() as tmp:
        sol = os.path.join(tmp, "x.sol")
        out = subprocess.run(["glpsol", "--lp", path, "--exact", "-w", sol], capture_output=True, text=True,
                             timeout=60).stdout
        if "PROBLEM HAS NO PRIMAL FEASIBLE SOLUTION" in out or "PROBLEM HAS NO FEASIBLE SOLUTION" in out:
            return ("infeasible",)
        if "PROBLEM HAS UNBOUNDED SOLUTION" in out:
            return ("unbounded",)
        for line in open(sol):
            if line.startswith("s bas"):
                return ("optimal", float(line.split()[-1]))
    return ("no answer",)


def main():
    out = sys.stdout
    glpk = subprocess.run(["glpsol", "--version"], capture_output=True, text=True).stdout.splitlines()[0]
    cbc = re.search(r"Version: (\S+)", subprocess.run(["cbc", "-quit"], capture_output=True, text=True).stdout)
    out.write("# tool\texact rational arithmetic (Python %s fractions): LP by a two-phase simplex with Bland's rule,"
              " MIP by branch and bound on exact LPs (and every integer assignment where at most 20000); LPs checked against %s --exact; peers for information: %s"
              " (floating point), cbc %s\n" % (sys.version.split()[0], glpk, glpk, cbc.group(1) if cbc else "?"))
    out.write("# file\tkind\tstatus\tobjective\texpect\tglpsol\tcbc\n")
    for name in sorted(os.listdir(MODELS)):
        path = os.path.join(MODELS, name)
        model = read_lp(path)
        mip = any(model["int"])
        res = solve_mip(model) if mip else solve_lp(model)
        if mip and box_size(model) <= 20000:
            full = enumerate_mip(model)
            assert full[0] == res[0] and (res[0] != "optimal" or full[2] == res[2]), (name, full, res)
        if not mip:
            check = glpk_exact(path)
            assert check[0] == res[0], (name, check, res[0])
            if res[0] == "optimal":
                assert math.isclose(check[1], float(res[2]), rel_tol=1e-9, abs_tol=1e-9), (name, check, res)
        value = "%.17g" % float(res[2]) if res[0] == "optimal" else "-"
        expect = "answer-or-reason" if name in REFUSAL_ALLOWED else "answer"
        out.write("%s\t%s\t%s\t%s\t%s\t%s\t%s\n" % (name, "mip" if mip else "lp", res[0], value, expect,
                                                    glpk_float(path), cbc_float(path)))


if __name__ == "__main__":
    main()

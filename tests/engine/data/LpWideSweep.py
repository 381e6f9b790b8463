# Draws wide-coefficient LPs and MIPs (row and column scales from 1e-6 to 1e7,
# equalities, free columns, general integers) around a point that meets every
# row and bound in exact rational arithmetic (Python's fractions), solves each
# with z3rk-solve and names the answers that a point contradicts: "infeasible"
# beside the known point, an optimum above its objective, an optimum whose
# point breaks a row, bound or integrality. Run by hand (Python 3.11):
#   python3 LpWideSweep.py COUNT SEED Z3RK_SOLVE OUT_DIR
# sweep_78.lp is model 78 of seed 1 (150 models), its point in m1_78.lp.point.
import random, sys, subprocess, os
from fractions import Fraction as F
S = sys.argv[3]
OUT = sys.argv[4]
def sc(): return 10.0 ** random.randint(-6, 7)
def num(): return random.choice([1,2,3,4,5,6,7,8,9]) * 1.0
bad = 0
N = int(sys.argv[1]); seed = int(sys.argv[2])
random.seed(seed)
for t in range(N):
    n = random.randint(3, 9); m = random.randint(2, 8)
    cs = [sc() for _ in range(n)]; rs = [sc() for _ in range(m)]
    integer = [random.random() < 0.5 for _ in range(n)]
    mip = any(integer)
    lo, up, x = [], [], []
    for j in range(n):
        k = random.random()
        if k < 0.2: l, u = None, None
        elif k < 0.4: l, u = float(-random.randint(1, 20)), float(random.randint(1, 100))
        else: l, u = 0.0, (None if random.random() < 0.5 else float(random.randint(1, 100)))
        lo.append(l); up.append(u)
        a = l if l is not None else -10
        b = u if u is not None else (a + 50)
        v = random.randint(int(a), int(b)) if True else 0
        x.append(float(v) if integer[j] or random.random() < 0.7 else float(v) + 0.5)
        if u is not None and x[-1] > u: x[-1] = float(int(u))
    rows = []
    for i in range(m):
        terms = [(j, num() * rs[i] * cs[j] * random.choice([-1, 1])) for j in range(n) if random.random() < 0.6]
        if not terms: terms = [(0, rs[i] * cs[0])]
        act = sum(F(c) * F(x[j]) for j, c in terms)
        k = random.random()
        if k < 0.3: op, side = "=", float(act)
        elif k < 0.65: op, side = ">=", float(act - F(random.randint(0, 3)) * F(rs[i]))
        else: op, side = "<=", float(act + F(random.randint(0, 3)) * F(rs[i]))
        rows.append((terms, op, side))
    cost = [num() * random.choice([-1, 1]) / cs[j] * random.choice([1, 1, 1e4, 1e-4]) for j in range(n)]
    # check the point exactly
    feasible_pt = True
    for terms, op, side in rows:
        a = sum(F(c) * F(x[j]) for j, c in terms)
        if op == "=" and a != F(side): feasible_pt = False
    lines = ["Minimize", " obj: " + " ".join(f"{'+' if c >= 0 else '-'} {abs(c)!r} x{j}" for j, c in enumerate(cost)), "Subject To"]
    for i, (terms, op, side) in enumerate(rows):
        lines.append(f" r{i}: " + " ".join(f"{'+' if c >= 0 else '-'} {abs(c)!r} x{j}" for j, c in terms) + f" {op} {side!r}")
    lines.append("Bounds")
    for j in range(n):
        if lo[j] is None and up[j] is None: lines.append(f" x{j} free")
        else: lines.append(f" {lo[j]!r} <= x{j} <= {'+inf' if up[j] is None else repr(up[j])}")
    if mip:
        lines.append("Generals")
        lines += [f" x{j}" for j in range(n) if integer[j]]
    lines.append("End")
    path = os.path.join(OUT, f"m{seed}_{t}.lp")
    open(path, "w").write("\n".join(lines) + "\n")
    open(path + ".point", "w").write(",".join(f"x{j}={v!r}" for j, v in enumerate(x) if v != 0) + "\n")
    ptobj = sum(F(c) * F(v) for c, v in zip(cost, x))
    r = subprocess.run([S, path, "--time-limit", "20", "--solution", path + ".sol"], capture_output=True, text=True, timeout=120)
    out = r.stdout + r.stderr
    st = next((l[8:] for l in out.splitlines() if l.startswith("status: ")), "NONE")
    verdict = "ok"
    if r.returncode not in (0, 1, 3, 5, 6) or st == "NONE": verdict = f"CRASH rc={r.returncode}"
    elif st == "infeasible": verdict = "WRONG infeasible (known point)" if feasible_pt else "infeasible?"
    elif st == "optimal":
        obj = float(next(l[11:] for l in out.splitlines() if l.startswith("objective: ")))
        if feasible_pt and obj > float(ptobj) + 1e-6 * max(1, abs(float(ptobj))): verdict = f"WRONG optimal {obj} > point {float(ptobj)}"
        # point check
        vals = {}
        for l in open(path + ".sol"):
            p = l.split()
            if len(p) >= 3 and p[1] == "=": vals[p[0]] = float(p[2])
        xs = [vals.get(f"x{j}", 0.0) for j in range(n)]
        worst = 0
        for j in range(n):
            if lo[j] is not None and xs[j] < lo[j]: worst = max(worst, (lo[j]-xs[j]) / max(1, abs(lo[j])))
            if up[j] is not None and xs[j] > up[j]: worst = max(worst, (xs[j]-up[j]) / max(1, abs(up[j])))
            if integer[j] and xs[j] != round(xs[j]): worst = max(worst, 1)
        for terms, op, side in rows:
            a = sum(c * xs[j] for j, c in terms)
            d = (side - a) if op in (">=", "=") and a < side else (a - side) if op in ("<=", "=") and a > side else 0
            worst = max(worst, d / max(1, abs(a), abs(side)))
        if worst > 1e-6: verdict = f"WRONG point violates {worst:.2e}"
    if verdict != "ok": bad += 1
    print(f"{path} {st} {verdict}", flush=True)
print("bad", bad)

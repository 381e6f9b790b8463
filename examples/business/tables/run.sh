#!/usr/bin/env bash
# The business functions whose inputs are tables, on a shop's twelve months of
# sales (sales.csv) and a cost centre's budget: moving averages of three
# styles, rolling quarter sums, and a cost projected by its headcount driver.
# Each result is checked against the same arithmetic done here in Python.
# Argument: the build folder (default: build).
#   examples/business/tables/run.sh /path/to/build
set -euo pipefail
# The analytics examples' set-up (B, HERE, Z, OUT, run), on the business library.
. "$(dirname "$0")/../../kib-example-env.sh" "${1:-build}"
LIB="$B/lib/libzfndoq.so"
cd "$HERE"
# Moving averages of three months (each one input table of one cell but the
# sales): trailing, the first months completed with the first value; centred
# over four months, the window shrinking at both ends; centred and weighted
# 1-2-1. Every average is rounded to a whole number.
average() {
  run MOVINGAVERAGEANDSUM --in ORIGINAL=sales.csv --in AVERAGESTYLE="$1" --in AVERAGEMETHOD="$2" \
      --in PRIME=prime.csv --in AVERAGEPERIODS="$3" --in WEIGHTINGS=weights.csv --out result="$4"
  cat "$4"
}
average style_trailing.csv method_repeat.csv periods3.csv "$OUT/trailing.csv"
average style_centred.csv method_shrink.csv periods4.csv "$OUT/centred.csv"
average style_weighted.csv method_repeat.csv periods3.csv "$OUT/weighted.csv"
# Rolling sums of three months: the first month scaled up to a whole quarter
# (method 1), the second filled with the first month (method 2), the others
# whole quarters (no METHODS row: method 0). No CONFIG: the plain form.
run TIMESUM --in DATA=sales.csv --in NUMPERIODS=quarter.csv --in METHODS=quarter_methods.csv \
    --in DAYS=no_days.csv --in CONFIG=plain_form.csv --out RESULT="$OUT/quarters.csv"
cat "$OUT/quarters.csv"
# A monthly cost of 10000 driven by the headcount from April on (switch-over
# kind 3, a month): each month's cost is scaled by headcount / January's
# headcount; EFFECT is the change against the cost.
run DRIVER --in HISTORY=cost.csv --in TIME=months.csv --in SWITCHOVER=switch_kind.csv \
    --in SWITCHOVERDATE=switch_month.csv --in DRIVERS=headcount.csv \
    --layout result="COST DOUBLE, TIME VARCHAR(8), EFFECT DOUBLE" --out result="$OUT/projected.csv"
cat "$OUT/projected.csv"
/usr/bin/python3 - "$OUT" <<'PY'
import csv, math, sys
out = sys.argv[1]
def column(path, k=0):
    with open(path) as f:
        rows = list(csv.reader(f))[1:]
    return [r[k] for r in rows]
def numbers(path, k=0):
    return [float(v) for v in column(path, k)]
def whole(x):  # halves away from zero
    return math.floor(abs(x) + 0.5) * (1 if x >= 0 else -1)
y = numbers("sales.csv")
n = len(y)
mean = lambda v: sum(v) / len(v)
# trailing, w = 3, the missing months taken as y[0]
trailing = [whole(mean([y[max(j, 0)] for j in range(i - 2, i + 1)])) for i in range(n)]
# centred, w = 4 (h = 2): the mean of the two 4-month windows around a month;
# at the start the months 0 .. 2i, at the end 2i - n + 1 .. n - 1
centred = []
for i in range(n):
    if 2 <= i <= n - 3:
        centred.append(whole((mean(y[i - 2:i + 2]) + mean(y[i - 1:i + 3])) / 2))
    elif i < n // 2:
        centred.append(whole(mean(y[0:2 * i + 1])))
    else:
        centred.append(whole(mean(y[2 * i - n + 1:n])))
# weighted 1-2-1, the ends repeating the first and the last month
g = [1, 2, 1]
weighted = [whole(sum(g[j] * y[min(max(i - 1 + j, 0), n - 1)] for j in range(3)) / sum(g)) for i in range(n)]
for name, want in (("trailing", trailing), ("centred", centred), ("weighted", weighted)):
    got = numbers(f"{out}/{name}.csv")
    assert got == want, (name, got, want)
# quarter sums
q = [sum(y[max(i - 2, 0):i + 1]) for i in range(n)]
q[0] = 3 * y[0] / 1
q[1] = (3 - 2) * y[0] + y[0] + y[1]
got = numbers(f"{out}/quarters.csv")
assert all(abs(a - b) < 1e-9 for a, b in zip(got, q)) and len(got) == n, (got, q)
# the driven cost: months after January, scaled from April (month 4) on
cost = numbers("cost.csv")[0]
heads = numbers("headcount.csv")
months = column("months.csv")
want = [cost * (heads[t] / heads[0] if int(months[t][4:6]) >= 4 else 1) for t in range(1, len(months))]
got = numbers(f"{out}/projected.csv")
assert got == want, (got, want)
assert column(f"{out}/projected.csv", 1) == months[1:]
assert numbers(f"{out}/projected.csv", 2) == [w - cost for w in want]
print("every result agrees with the computation in Python")
PY

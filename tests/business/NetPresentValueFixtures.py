#!/usr/bin/python3
"""Writes NetPresentValueFixtures.inc: series of cash flows for NETPRESENTVALUE
(tests/business/NetPresentValueTest.cpp) with the net present value of every row
computed here in 60-digit decimal arithmetic (mpmath), independently of the library.

For row p of n rows, with rate r = RATE[p]:
  NPV(p) = VALUES[p] + sum over j > p of VALUES[j] / (1 + r)^(t(p, j) / 365),
  t(p, j) = after(p) + DAYS[k] summed over p < k < j + before(j).
Day count of a row with period length D by its flag:
  1: before 0, after D;  2: before D/2, after D/2;  3: before D, after 0;
  4: the pay date "dd.mm....": q = trunc(365 / D);
     10 <= q <= 14 (month): before dd, after D - dd;
     3 <= q <= 5 (quarter): before dd + the months of its calendar quarter before mm,
       after month(mm) - dd + the months of the quarter after mm;
     D = 365 (year): before dd + the months before mm, after month(mm) - dd + the months after mm;
  months of 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 days.
1 + r is taken exactly (not rounded to a double). Each row also carries the sum of the
absolute values of its terms (VALUES[p] and the discounted later values), the scale of the
rounding a double evaluation may make.

Run: /usr/bin/python3 tests/business/NetPresentValueFixtures.py > tests/business/NetPresentValueFixtures.inc
"""
import math
import platform
import random

import mpmath
from mpmath import mp, mpf

mp.dps = 60
MONTHS = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31]


def day_count(flag, d, pay_date):
    """(before, after) of a row."""
    if flag == 1:
        return mpf(0), mpf(d)
    if flag == 2:
        return mpf(d) / 2, mpf(d) / 2
    if flag == 3:
        return mpf(d), mpf(0)
    dd, mm = int(pay_date[0:2]), int(pay_date[3:5])
    q = math.trunc(365 / d)
    if 10 <= q <= 14:
        return mpf(dd), mpf(d) - dd
    if 3 <= q <= 5:
        first = (mm - 1) // 3 * 3 + 1
        months = range(first, first + 3)
    elif d == 365:
        months = range(1, 13)
    else:
        raise ValueError("no day count for period %r" % d)
    before = dd + sum(MONTHS[m - 1] for m in months if m < mm)
    after = MONTHS[mm - 1] - dd + sum(MONTHS[m - 1] for m in months if m > mm)
    return mpf(before), mpf(after)


def npv(rows):
    n = len(rows)
    counts = [day_count(r["flag"], r["days"], r["date"]) for r in rows]
    out = []
    for p in range(n):
        base = 1 + mpf(rows[p]["rate"])
        s = mpf(rows[p]["value"])
        scale = abs(s)
        between = mpf(0)
        for j in range(p + 1, n):
            t = counts[p][1] + between + counts[j][0]
            term = mpf(rows[j]["value"]) / base ** (t / 365)
            s += term
            scale += abs(term)
            between += rows[j]["days"]
        out.append((s, scale))
    return out


def lit(x):
    x = float(x)
    if math.isinf(x):
        return "INFINITY" if x > 0 else "-INFINITY"
    return repr(x)


def pay_date(rng):
    return "%02d.%02d.2024" % (rng.randint(1, 28), rng.randint(1, 12))


def series(rng, n, rate, period, value):
    rows = []
    for i in range(n):
        flag = rng.randint(1, 4)
        d = period(i)
        rows.append({"rate": rate(i), "value": value(i), "flag": flag, "days": d,
                     "date": pay_date(rng) if flag == 4 else ""})
    return rows


rng = random.Random(20240533)
cases = [
    ("constant rate, monthly periods, every flag",
     series(rng, 60, lambda i: 0.1, lambda i: rng.choice([28, 30, 31]),
            lambda i: round(rng.uniform(-1000, 1000), 2))),
    ("three rates in turn (one of them 0), quarterly periods",
     series(rng, 40, lambda i: [0.05, 0.08, 0.0][i % 3], lambda i: rng.choice([90, 91, 92]),
            lambda i: round(rng.uniform(-5e4, 5e4), 2))),
    ("a rate per row from -30 % to 150 %, yearly periods, values from 1e-3 to 1e9",
     series(rng, 30, lambda i: rng.uniform(-0.3, 1.5), lambda i: 365,
            lambda i: rng.choice([-1, 1]) * 10 ** rng.uniform(-3, 9))),
    ("tiny rates, periods of 0 to 3650 days (flags 1 to 3)",
     [dict(r, flag=r["flag"] if r["flag"] != 4 else 2, date="")
      for r in series(rng, 50, lambda i: rng.choice([1e-9, 2e-9, 0.02]),
                      lambda i: rng.choice([0, 1, 7, 182.5, 3650]), lambda i: rng.uniform(-1, 1))]),
]

def yearly(flags, date="31.12.2024"):
    """RATE 0.1, VALUES -1000, 300, 400, 500, 200 over periods of a year, with these flags (the pay
    date, read for flag 4, the last day of the year)."""
    return [{"rate": 0.1, "value": v, "flag": f, "days": 365, "date": date if f == 4 else ""}
            for v, f in zip([-1000, 300, 400, 500, 200], flags)]


# Each row valued at its own payment: with one flag in every row, 1, 2, 3 and 4 (a pay date at the
# end of each year) give the same values, row 0 115.57 (-1000 + 300 / 1.1 + ... + 200 / 1.1^4); a
# flag shifts a payment only against rows of another flag.
cases += [("every row flag %d, a year apart" % f, yearly([f] * 5)) for f in (1, 2, 3, 4)]
cases += [("flag 1 in row 0, 3 in the others: two years from row 0 to row 1", yearly([1, 3, 3, 3, 3])),
          ("flag 3 in row 0, 1 in the others: no days from row 0 to row 1", yearly([3, 1, 1, 1, 1]))]

print("// Generated by NetPresentValueFixtures.py (Python %s, mpmath %s, %d digits); do not edit."
      % (platform.python_version(), mpmath.__version__, mp.dps))
print("// {rate, value, flag, days, pay date, net present value, sum of |terms|} per row.")
names = []
for k, (title, rows) in enumerate(cases):
    name = "kNpvCase%d" % k
    names.append((name, title))
    print("static const NpvFixtureRow %s[] = {" % name)
    for r, (v, scale) in zip(rows, npv(rows)):
        print('    {%s, %s, %d, %s, "%s", %s, %s},' % (lit(r["rate"]), lit(r["value"]), r["flag"],
                                                    lit(r["days"]), r["date"], lit(v), lit(scale)))
    print("};")
print("static const NpvFixtureCase kNpvFixtureCases[] = {")
for name, title in names:
    print('    {"%s", %s, sizeof(%s) / sizeof(%s[0])},' % (title, name, name, name))
print("};")

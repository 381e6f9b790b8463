#!/usr/bin/python3
"""Writes RateSearchFixtures.inc: rows for RATE (tests/business/FinanceTest.cpp)
with the rate its search ends on, followed here step by step in 50-digit decimal
arithmetic (mpmath), independently of the library.

One row: present value PV, period count n, payment p, future value FV, timing t.
k = the smallest whole number not below n. One compounding step takes a balance b
to b + p + b * i (t = 0) or (b + p) * (1 + i) (t = 1), i = rate / 100; d(rate) is
the balance after k steps from PV.
Search (rate in percent):
  start: g = (FV / PV)^(1 / n) when PV > 0, else ((FV - PV) + |PV|) / |PV| to 1 / n;
         rate = (g - 1) * 100;
  while |d(rate) - FV| > 0.1 and fewer than 200 adjustments were made:
    rate 0 becomes 50; otherwise the rate is too low when PV > 0 and d <= FV, or
    PV <= 0 and d >= FV; a too-low rate is multiplied by 1.1 when |d - FV| < 10
    and by 1.5 otherwise; any other rate is divided by 1.05 when |d - FV| < 10
    and multiplied by 0.5 otherwise;
  a row that used all 200 adjustments gets rate 0.
A row the search does not settle (all 200 adjustments used, where it would end on a
rate of 0 that is plainly not the row's rate, or a balance beyond the range of a
double on the way, which the library's search ends on with a balance that is not a
number, or a rate of -100 % or below, at which a loan paid at the start of each period
is gone at once) takes the root of the annuity equation
    f(i) = PV (1 + i)^k + p (1 + i t) ((1 + i)^k - 1) / i - FV   (PV + p k - FV at i = 0)
instead: rate 0 when |f(0)| <= 0.1, else scipy.optimize.brentq on the one bracket of a
sign change of f over a fine grid of i in [-0.99, 100] (the script refuses a row with
none or several, so the root is the row's only rate there). The rows of kRateNoRoot have
no sign change there at all (for a balance and payments of one sign no rate brings them
to the future value): RATE refuses them.
Each row also says whether the search settled it and carries the closed-form balance
PV (1 + i)^k + p (1 + i t) ((1 + i)^k - 1) / i at the rate found, which is within
0.1 of FV for a searched row and equal to FV (to rounding) for a root.

Run (Debian's python3 with python3-scipy and python3-mpmath):
    /usr/bin/python3 tests/business/RateSearchFixtures.py > tests/business/RateSearchFixtures.inc
"""
import platform
import sys

import mpmath
import numpy
import scipy
from mpmath import mp, mpf
from scipy.optimize import brentq

mp.dps = 50

# (PV, n, payment, FV, timing): start on the answer; rate 0 to 50 and then
# halved; a handful and many adjustments for both timings, a fractional
# count, a present value below zero; a payment at the start that zeroes the
# balance at -100 % (the search's own answer, kept). Then rows the search does
# not settle, solved as roots: ordinary loans (one with a fractional count, a
# 30-year one, one with a balloon), payments at the start (a loan with a
# balloon, a savings plan), savings plans with payments at the end, and a loan
# whose balance at rate 0 is already 0.
CASES = [
    (100, 2, 0, 121, 0),
    (100, 2, -20, 100, 1),
    (100, 2, 10, 150, 1),
    (500, 4, -10, 600, 1),
    (100, 2.5, 0, 150, 0),
    (100, 2, 1, 125, 0),
    (-100, 4, 10, -120, 0),
    (10000, 24, -500, 0, 1),
    (1000, 12, -100, 0, 1),
    (1000, 12, -100, 0, 0),
    (10000, 36, -300, 0, 0),
    (5000, 60, -100, 0, 0),
    (1000, 12.5, -100, 0, 0),
    (200000, 360, -1200, 0, 0),
    (10000, 24, -500, 2000, 0),
    (10000, 24, -500, 2000, 1),
    (1000, 10, 100, 3000, 1),
    (1000, 10, 100, 3000, 0),
    (500, 20, 50, 5000, 0),
    (100, 10, -10, 0, 0),
]

# (PV, n, payment, FV, timing) that no rate brings to FV: a loan whose payments
# add to the balance, a savings plan whose payments take from a balance below
# zero.
NO_ROOT = [
    (1000, 12, 100, 0, 0),
    (-1000, 10, -100, 0, 1),
]

def steps(n):
    return 0 if n <= 0 else int(mpmath.ceil(n))


def balance(pv, pay, rate, t, k):
    i = rate / 100
    b = mpf(pv)
    for _ in range(k):
        b = (b + pay) * (1 + i) if t == 1 else b + pay + b * i
    return b


def closed_form(pv, pay, rate, t, k):
    i = rate / 100
    if i == 0:
        return pv + pay * k
    return pv * (1 + i) ** k + pay * (1 + i * t) * ((1 + i) ** k - 1) / i


def search(pv, n, pay, fv, t):
    k = steps(n)
    pv, n, pay, fv = mpf(pv), mpf(n), mpf(pay), mpf(fv)
    if pv > 0:
        g = (fv / pv) ** (1 / n)
    else:
        g = (((fv - pv) + abs(pv)) / abs(pv)) ** (1 / n)
    rate = (g - 1) * 100
    d = balance(pv, pay, rate, t, k)
    made = 0
    # The library's balance is a double: one beyond its range ends up infinite or
    # not a number, which settles nothing.
    out_of_range = abs(d) > sys.float_info.max
    while abs(d - fv) > mpf("0.1") and made < 200:
        off = abs(d - fv)
        if rate == 0:
            rate = mpf(50)
        elif (pv > 0 and d <= fv) or (pv <= 0 and d >= fv):
            rate *= mpf("1.1") if off < 10 else mpf("1.5")
        else:
            rate = rate / mpf("1.05") if off < 10 else rate * mpf("0.5")
        d = balance(pv, pay, rate, t, k)
        out_of_range = out_of_range or abs(d) > sys.float_info.max
        made += 1
    # A rate of -100 % or below (every balance gone in one step) is no rate of
    # the row: the library takes the root instead.
    return (mpf(0) if made == 200 else rate), made, made < 200 and not out_of_range and rate > -100


def annuity(pv, pay, fv, t, k):
    def f(i):
        if i == 0:
            return pv + pay * k - fv
        with numpy.errstate(over="ignore", invalid="ignore"):
            g = numpy.float64(1 + i) ** k  # infinite where it overflows
            return float(pv * g + pay * (1 + i * t) * (g - 1) / i - fv)
    return f


# Fine grid of rates (fractions) on which a sign change of f brackets a root.
GRID = numpy.unique(numpy.concatenate([numpy.linspace(-0.99, 0.2, 12000), numpy.geomspace(0.2, 100, 4000)]))


def brackets(f):
    values = [f(float(i)) for i in GRID]
    return [(float(GRID[j]), float(GRID[j + 1])) for j in range(len(GRID) - 1)
            if numpy.isfinite(values[j]) and numpy.isfinite(values[j + 1]) and (values[j] < 0) != (values[j + 1] < 0)]


def root(pv, n, pay, fv, t):
    """Rate in percent of a row the search does not settle."""
    k = steps(n)
    f = annuity(pv, pay, fv, t, k)
    if abs(f(0.0)) <= 0.1:
        return mpf(0)
    found = brackets(f)
    if len(found) != 1:
        raise SystemExit("row %r: %d sign changes of the annuity equation" % ((pv, n, pay, fv, t), len(found)))
    lo, hi = found[0]
    return mpf(brentq(f, lo, hi, xtol=1e-16, rtol=4 * numpy.finfo(float).eps, maxiter=500)) * 100


def main():
    print(f"// Generated by RateSearchFixtures.py (Python {platform.python_version()}, "
          f"mpmath {mpmath.__version__}, {mp.dps} digits; numpy {numpy.__version__}, "
          f"scipy {scipy.__version__} brentq); do not edit.")
    print("// {present, periods, payment, future, timing, rate in percent, settled by the search (1) or a root (0),")
    print("// closed-form balance}.")
    print("static const RateSearchRow kRateSearch[] = {")
    for pv, n, pay, fv, t in CASES:
        rate, made, settled = search(pv, n, pay, fv, t)
        if not settled:
            rate = root(pv, n, pay, fv, t)
        bal = closed_form(mpf(pv), mpf(pay), rate, t, steps(n))
        print(f"    {{{pv}, {n}, {pay}, {fv}, {t}, {mpmath.nstr(rate, 17)}, {int(settled)}, {mpmath.nstr(bal, 17)}}},")
    print("};")
    print("// {present, periods, payment, future, timing} that no rate brings to the future value.")
    print("static const RateSearchRow kRateNoRoot[] = {")
    for pv, n, pay, fv, t in NO_ROOT:
        rate, made, settled = search(pv, n, pay, fv, t)
        if settled or brackets(annuity(pv, pay, fv, t, steps(n))):
            raise SystemExit("row %r: the search settles it or the annuity equation has a root" % ((pv, n, pay, fv, t),))
        print(f"    {{{pv}, {n}, {pay}, {fv}, {t}, 0, 0, 0}},")
    print("};")


if __name__ == "__main__":
    main()

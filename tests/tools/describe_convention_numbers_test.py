#!/usr/bin/python3
"""Conventions a user compares with another tool, each told in describe's note with a number, and
each number what the call gives against an independent tool or the formula by hand:

  describe_convention_numbers_test.py ZFNCALL LIBZFNKIB LIBZFNDOQ

- KMSURV_ANY's intervals are log-log (R's survfit conf.type "log-log"), computed here from
  Greenwood's variance with scipy's normal quantile, beside the "log" ones R gives by default;
- COXPH_ANY's STATS pack the model's then the null model's value (statsmodels' PHReg log-likelihood
  at the fit and at 0) and its FIT's linear predictor is centred at the covariates' means;
- GBDT_ANY's and HGBT_ANY's folds are row r in fold r mod FOLD_NUM (labels alternating over two
  folds: every fold trains on one label, so the error rate is 1);
- TRENDTEST_ANY's DETRENDED is the first difference (numpy's diff) where a trend is found;
- SEASONALITYTEST_ANY's DECOMPOSE_TYPE codes (0 both, 1 additive, 2 multiplicative) by the name of
  the model kept;
- ABC_ANY's PERCENT_ are shares of the total value, B measured from where A ended (by hand);
- DATASUMMARY_ANY's columns come in the order of their jobs, each column's own rows in their order (its
  values numpy's);
- LEASE's RATE is a fraction (the annuity formula by hand), and LEASE, DISCOUNTEDCASHFLOW and
  INFLATEDCASHFLOW round to whole units.
"""
import math
import os
import sys
import tempfile

try:
    import numpy
    from scipy import stats
    from statsmodels.duration.hazard_regression import PHReg
except ImportError:  # an interpreter without Debian's numpy, scipy and statsmodels
    if os.path.realpath(sys.executable) == os.path.realpath("/usr/bin/python3"):
        raise
    os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "zfncall"))
from described import described as described_texts  # noqa: E402
from newcomer_conventions_test import Calls  # noqa: E402

PARAMS = "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\n"

# (library, entry, a part of the note describe prints for it)
NOTES = [
    ("kib", "KMSURV_ANY", "SURVIVAL_ESTIMATES: CI_LOWER and CI_UPPER are log-log intervals"),
    ("kib", "KMSURV", "at TIME 2 (PROBABILITY 0.75) 0.3148 to 0.9309, where the log interval is 0.5027 to 1"),
    ("kib", "COXPH_ANY", "log-lik -7.7827;-12.2140 (statsmodels' PHReg: the log-likelihood at the fit and at 0) and "
     "aic 19.5653;28.4281, each -2 log-lik + 2 p with p the covariates (2), the null model's too"),
    ("kib", "COXPH_ANY", "row 1 (X 1.2, G 0) gets 0.41268, where x b (statsmodels' PHReg predict) is 3.98950"),
    ("kib", "GBDT_ANY", "row r of DATA (counted from 0, in the table's order) is in fold r mod FOLD_NUM"),
    ("kib", "HGBT_ANY", "with FOLD_NUM 2 leave each fold's training rows of one label, and ERROR_RATE_MEAN is 1"),
    ("kib", "TRENDTEST_ANY", "DETRENDED: with TREND 0 the series itself; with a trend found (TREND 1 or -1) its "
     "first difference"),
    ("kib", "TRENDTEST", "give TREND 1 and 3.5, -2.5, -2.5, 3.5 from ID 2"),
    ("kib", "SEASONALITYTEST_ANY", "0 (the default) decomposes the series both ways and keeps the better, "
     "1 additively only, 2 multiplicatively only"),
    ("kib", "ABC_ANY", "give A 50 and 20 (70 % of the total), B 15, 10 and 5 (30 %) and C none"),
    ("kib", "DATASUMMARY_ANY", "CONTINUOUS_RESULT: one job per column appends that column's 14 rows"),
    ("kib", "DATASUMMARY", "so the columns come in the order their jobs run, not in DATA's"),
    ("doq", "LEASE", "RATE: interest rate per period as a fraction (0.1 means 10 %), where PAYMENT's"),
    ("doq", "LEASE", "give a PAYMENT of 402 (1000 x 0.1 / (1 - 1.1^-3) is 402.11), INTEREST 100, 70 and 37"),
    ("doq", "LEASEVARIABLE", "RATE: interest rate per period as a fraction"),
    ("doq", "DISCOUNTEDCASHFLOW", "give 909, 826 and 751 (1000 / 1.1^k: 909.09, 826.45, 751.31)"),
    ("doq", "INFLATEDCASHFLOW", "give 1010, 1020 and 1030 (1000 x 1.01^k: 1010, 1020.1, 1030.301)"),
]


def survival(c):
    times, status = [1, 2, 3, 4, 5, 6, 7, 8], [1, 1, 0, 1, 1, 0, 1, 1]
    c.file("km.csv", "T:INTEGER,S:INTEGER,C:INTEGER,G:VARCHAR\n" +
           "".join("%d,%d,1,a\n" % (t, s) for t, s in zip(times, status)))
    rows = c.call("kib", "KMSURV_ANY", "--in", "DATA=km.csv", "--out", "SURVIVAL_ESTIMATES=-")
    z = stats.norm.ppf(0.975)
    at, p, g, seen = len(times), 1.0, 0.0, {}
    for t, s in zip(times, status):
        if s == 1 and at > 1:
            p *= (at - 1) / at
            g += 1.0 / (at * (at - 1))
            half = z * math.sqrt(g) / math.log(p)
            seen[t] = (p, p ** math.exp(-half), p ** math.exp(half), p * math.exp(-z * math.sqrt(g)),
                       min(1.0, p * math.exp(z * math.sqrt(g))))
        at -= 1
    p2, lo2, hi2, loglo2, loghi2 = seen[2]
    c.expect("the note's log-log 0.3148 to 0.9309 and log 0.5027 to 1 at TIME 2: by hand %r" % (seen[2],),
             (round(lo2, 4), round(hi2, 4), round(loglo2, 4), round(loghi2, 4)) == (0.3148, 0.9309, 0.5027, 1.0))
    for r in rows[1:]:
        t = int(float(r[1]))
        if t in seen:
            _, lo, hi, _, _ = seen[t]
            c.near("KMSURV_ANY CI_LOWER at %d" % t, r[6], lo, 1e-12)
            c.near("KMSURV_ANY CI_UPPER at %d" % t, r[7], hi, 1e-12)
            c.near("KMSURV_ANY SE at %d (Greenwood)" % t, r[5], seen[t][0] * math.sqrt(
                sum(1.0 / (n * (n - 1)) for n, (tt, s) in zip(range(8, 0, -1), zip(times, status)) if s and tt <= t)),
                1e-12)
    c.expect("KMSURV_ANY wrote the times %s" % [r[1] for r in rows[1:]], len(rows) == 7)


def cox(c):
    t = [5, 8, 3, 12, 7, 2, 9, 4, 11, 6]
    s = [1, 1, 1, 0, 1, 1, 0, 1, 1, 0]
    x = [1.2, 0.5, 2.1, 0.3, 1.0, 1.5, 0.8, 1.7, 0.2, 1.4]
    g = [0, 1, 1, 0, 1, 0, 1, 0, 1, 0]
    c.file("cox.csv", "ID:INTEGER,T:DOUBLE,S:INTEGER,X:DOUBLE,G:INTEGER\n" +
           "".join("%d,%r,%d,%r,%d\n" % (k + 1, float(t[k]), s[k], x[k], g[k]) for k in range(10)))
    c.file("coxp.csv", PARAMS + "OUTPUT_FITTED,1,,\n")
    stats_rows = c.call("kib", "COXPH_ANY", "--in", "DATA=cox.csv", "--in", "PARAMETERS=coxp.csv", "--out", "STATS=-")
    fit = c.call("kib", "COXPH_ANY", "--in", "DATA=cox.csv", "--in", "PARAMETERS=coxp.csv", "--out", "FIT=-")
    X = numpy.column_stack([x, g])
    model = PHReg(numpy.array(t, float), X, status=numpy.array(s), ties="efron")
    result = model.fit()
    null = model.loglike(numpy.zeros(2))
    values = {r[0]: r[1] for r in stats_rows[1:]}
    packed = [float(v) for v in values.get("log-lik", "nan;nan").split(";")]
    c.near("COXPH_ANY log-lik (model)", packed[0], result.llf, 1e-7)
    c.near("COXPH_ANY log-lik (null)", packed[1], null, 1e-7)
    aic = [float(v) for v in values.get("aic", "nan;nan").split(";")]
    c.near("COXPH_ANY aic (model)", aic[0], -2 * result.llf + 4, 1e-6)
    c.near("COXPH_ANY aic (null), with the model's 2 p", aic[1], -2 * null + 4, 1e-6)
    c.expect("the note's -7.7827;-12.2140 and 19.5653;28.4281: statsmodels %r, %r" % (result.llf, null),
             (round(result.llf, 4), round(null, 4), round(-2 * result.llf + 4, 4), round(-2 * null + 4, 4)) ==
             (-7.7827, -12.214, 19.5653, 28.4281))
    centred = (X - X.mean(axis=0)) @ result.params
    for r, want in zip(fit[1:], centred):
        c.near("COXPH_ANY PREDICTOR of row %s, (x - mean) b" % r[0], r[1], want, 1e-6)
    c.expect("the note's 0.41268 and 3.98950: statsmodels %r, %r" % (centred[0], (X @ result.params)[0]),
             round(centred[0], 5) == 0.41268 and round(float((X @ result.params)[0]), 5) == 3.9895)


def folds(c):
    c.file("alternating.csv", "ID:INTEGER,X:DOUBLE,Y:VARCHAR\n" +
           "".join("%d,%d,%s\n" % (i, (i * 7) % 11, "AB"[i % 2]) for i in range(20)))
    c.file("hgbt.csv", PARAMS + "FOLD_NUM,2,,\nHAS_ID,1,,\nITER_NUM,5,,\n")
    c.file("gbdt.csv", PARAMS + "FOLD_NUM,2,,\nHAS_ID,1,,\nRANGE_ITER_NUM,,,\"[5, 5, 10]\"\n")
    for entry, params in (("HGBT_ANY", "hgbt.csv"), ("GBDT_ANY", "gbdt.csv")):
        rows = c.call("kib", entry, "--in", "DATA=alternating.csv", "--in", "PARAMETERS=" + params, "--out", "STATS=-")
        values = {r[0]: r[1] for r in rows[1:]}
        c.near(entry + " ERROR_RATE_MEAN over folds r mod 2 of alternating labels", values.get("ERROR_RATE_MEAN"),
               1.0, 0)


def trend(c):
    y = [round(10 + 0.5 * i + 3 * math.sin(2 * math.pi * i / 4), 4) for i in range(24)]
    c.file("trend.csv", "ID:INTEGER,Y:DOUBLE\n" + "".join("%d,%r\n" % (i + 1, v) for i, v in enumerate(y)))
    detrended = c.call("kib", "TRENDTEST_ANY", "--in", "DATA=trend.csv", "--out", "DETRENDED=-")
    found = c.call("kib", "TRENDTEST_ANY", "--in", "DATA=trend.csv", "--out", "STATS=-")
    c.expect("TRENDTEST_ANY finds the trend: %s" % found, ["TREND", "1"] in found)
    want = numpy.diff(y)
    c.expect("TRENDTEST_ANY DETRENDED IDs %s" % [r[0] for r in detrended[1:]],
             [r[0] for r in detrended[1:]] == [str(i) for i in range(2, 25)])
    for r, v in zip(detrended[1:], want):
        c.near("TRENDTEST_ANY DETRENDED of ID %s, numpy's diff" % r[0], r[1], v, 1e-9)
    c.expect("the note's 3.5, -2.5, -2.5, 3.5: numpy %s" % list(want[:4]),
             [round(v, 4) for v in want[:4]] == [3.5, -2.5, -2.5, 3.5])
    flat = [5, 3, 6, 2, 5, 4, 3, 6]
    c.file("flat.csv", "ID:INTEGER,Y:DOUBLE\n" + "".join("%d,%d\n" % (i + 1, v) for i, v in enumerate(flat)))
    same = c.call("kib", "TRENDTEST_ANY", "--in", "DATA=flat.csv", "--out", "DETRENDED=-")
    c.expect("TRENDTEST_ANY without a trend keeps the series: %s" % same[1:],
             [float(r[1]) for r in same[1:]] == [float(v) for v in flat])


def seasonality(c):
    y = [round((10 + 0.5 * i) * (1 + 0.3 * math.sin(2 * math.pi * i / 4)), 4) for i in range(24)]
    c.file("seasons.csv", "ID:INTEGER,Y:DOUBLE\n" + "".join("%d,%r\n" % (i + 1, v) for i, v in enumerate(y)))
    for code, kept in ((0, "multiplicative"), (1, "additive"), (2, "multiplicative")):
        c.file("type.csv", PARAMS + "DECOMPOSE_TYPE,%d,,\n" % code)
        rows = c.call("kib", "SEASONALITYTEST_ANY", "--in", "DATA=seasons.csv", "--in", "PARAMETERS=type.csv",
                      "--out", "STATS=-")
        c.expect("SEASONALITYTEST_ANY DECOMPOSE_TYPE %d keeps %s: %s" % (code, kept, rows[1:3]), ["type", kept] in rows)


def abc(c):
    values = [50, 20, 15, 10, 5]
    c.file("abc.csv", "ID:VARCHAR,V:DOUBLE\n" + "".join("%s,%d\n" % (k, v) for k, v in zip("abcde", values)))
    c.file("abcp.csv", PARAMS + "PERCENT_A,,0.6,\nPERCENT_B,,0.3,\nPERCENT_C,,0.1,\n")
    rows = c.call("kib", "ABC_ANY", "--in", "DATA=abc.csv", "--in", "PARAMETERS=abcp.csv", "--out", "RESULT=-")
    # By hand: A takes 50 (50 % < 60 %) and 20 (70 %, reaching 60 %); B from there 15, 10 (25 % < 30 %) and
    # 5 (30 %, reaching 30 %); nothing is left for C.
    c.expect("ABC_ANY classes %s" % rows[1:],
             sorted(tuple(r) for r in rows[1:]) == [("A", "a"), ("A", "b"), ("B", "c"), ("B", "d"), ("B", "e")])


def summary(c):
    rng = numpy.random.default_rng(2)
    data = rng.normal(size=(200, 8))
    c.file("summary.csv", ",".join("C%d:DOUBLE" % j for j in range(8)) + "\n" +
           "".join(",".join(repr(float(v)) for v in row) + "\n" for row in data))
    rows = c.call("kib", "DATASUMMARY_ANY", "--in", "DATA=summary.csv", "--out", "CONTINUOUS_RESULT=-")
    names = ["valid observations", "min", "lower quartile", "median", "upper quartile", "max", "mean",
             "CI for mean, lower bound", "CI for mean, upper bound", "trimmed mean", "variance", "standard deviation",
             "skewness", "kurtosis"]
    for j in range(8):
        own = [r for r in rows[1:] if r[0] == "C%d" % j]
        c.expect("DATASUMMARY_ANY's rows of C%d in their order: %s" % (j, [r[1] for r in own]),
                 [r[1] for r in own] == names)
        if len(own) == 14:
            column = data[:, j]
            for at, want in ((0, len(column)), (1, column.min()), (5, column.max()), (6, column.mean()),
                             (10, column.var(ddof=1))):
                c.near("DATASUMMARY_ANY C%d %s (numpy)" % (j, names[at]), own[at][2], want, 1e-9)


def business(c):
    c.file("lease.csv", "ADVANCE:DOUBLE,RESIDUAL:DOUBLE,PERIODS:DOUBLE,WHENTOPAY:DOUBLE,RATE:DOUBLE,"
           "REDEMPTIONREATE:DOUBLE\n1000,0,3,0,0.1,0\n0,0,0,0,0.1,0\n0,0,0,0,0.1,0\n")
    rows = c.call("doq", "LEASE", "--columns", "lease.csv", "--out", "RESULTS=-")
    payment = 1000 * 0.1 / (1 - 1.1 ** -3)
    balance, interest = 1000.0, []
    for _ in range(3):
        interest.append(round(balance * 0.1))
        balance = round(balance + round(balance * 0.1) - round(payment))
    c.expect("the note's 402.11: by hand %r" % payment, round(payment, 2) == 402.11)
    c.expect("LEASE PAYMENT %s, the annuity %r rounded" % ([r[3] for r in rows[1:]], payment),
             [float(r[3]) for r in rows[1:]] == [402.0] * 3)
    c.expect("LEASE INTEREST %s, by hand %s" % ([r[2] for r in rows[1:]], interest),
             [float(r[2]) for r in rows[1:]] == [100.0, 70.0, 37.0] == [float(v) for v in interest])
    c.file("prime.csv", "PRIME:DOUBLE\n1000\n")
    c.file("time.csv", "TIME:VARCHAR\n2019\n2020\n2021\n")
    c.file("apr.csv", "APR:DOUBLE\n0\n")
    c.file("sw.csv", "SWITCHOVER:DOUBLE\n1\n")
    c.file("swd.csv", "SWITCHOVERDATE:VARCHAR\n2018\n")
    for entry, rate, want in (("DISCOUNTEDCASHFLOW", 10, [1000 / 1.1 ** k for k in (1, 2, 3)]),
                              ("INFLATEDCASHFLOW", 1, [1000 * 1.01 ** k for k in (1, 2, 3)])):
        c.file("rate.csv", "RATE:DOUBLE\n%d\n" % rate)
        rows = c.call("doq", entry, "--in", "PRIME=prime.csv", "--in", "TIME=time.csv", "--in", "RATE=rate.csv",
                      "--in", "APR=apr.csv", "--in", "SWITCHOVER=sw.csv", "--in", "SWITCHOVERDATE=swd.csv",
                      "--out", "RESULT=-")
        c.expect("%s %s, by hand %s rounded" % (entry, [r[0] for r in rows[1:]], want),
                 [float(r[0]) for r in rows[1:]] == [float(math.floor(v + 0.5)) for v in want])


def main():
    zfncall, kib, doq = (os.path.abspath(a) for a in sys.argv[1:4])
    libraries = {"kib": kib, "doq": doq}
    failures = []
    described = {}
    for library in libraries:
        texts = described_texts(zfncall, libraries[library], [e for l, e, _ in NOTES if l == library])
        described.update({(library, e): " ".join((t or "").split()) for e, t in texts.items()})
    for library, entry, text in NOTES:
        if " ".join(text.split()) not in described[(library, entry)]:
            failures.append("describe %s does not say: %s" % (entry, text))
    with tempfile.TemporaryDirectory() as folder:
        c = Calls(zfncall, libraries, folder)
        for check in (survival, cox, folds, trend, seasonality, abc, summary, business):
            check(c)
        failures += c.failures
    for f in failures:
        print("FAIL:", f)
    print("%d notes and their calls checked, %d failed" % (len(NOTES), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

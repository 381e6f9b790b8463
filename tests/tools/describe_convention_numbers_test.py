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
  INFLATEDCASHFLOW round to whole units;
- GMM_ANY's INIT_MODE 1 starts from the groups of the rows nearest to the given ones by the distance
  scaled by the column variances (numpy's var, mean and biased cov by hand);
- LRREGRESSION_ANY, LOGISTICREGRESSION_ANY and SVMTRAIN_ANY keep an INTEGER column's mean truncated to a
  whole number, which the fit and FORECASTWITHLR use (numpy's least squares on the filled columns).
"""
import csv
import json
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
    ("kib", "GMM_ANY", "with 1 the given rows are not the starting means: each row of DATA goes to its nearest given "
     "row, the distance the sum over the columns of the squared difference over the column's variance"),
    ("kib", "GMM", "start with weights 0.5 and 0.5, means (2.3333, 0.066667) and (11, 3.0667) and variances of A "
     "6.8889 and 0.66667, as (6, -0.2) goes to ID 1 (scaled distances 1.6134 and 5.1380, column variances 22.556 and "
     "2.3122), though unscaled it is nearer to ID 4 (36.04 and 26.24)"),
    ("kib", "LRREGRESSION_ANY", "an INTEGER column's mean is kept as a whole number, truncated toward zero (6.25 and "
     "6.8 both become 6, -6.8 becomes -6)"),
    ("kib", "LRREGRESSION", "(intercept 2.6488, X1 0.97019, X2 -0.12225 by numpy's least squares, where 6.25 and 6.8 "
     "give 3.2890, 0.98418 and -0.23874), and FORECASTWITHLR gives a row with X1 NULL and X2 3 8.1032, the value of "
     "X1 6 (X1 6.25 gives 8.3458)"),
    ("kib", "LOGISTICREGRESSION_ANY", "X1 2, 5, NULL, 8, 10, NULL (mean 6.25) and X2 5, NULL, 9, 7, 6, 7 (mean 6.8) "
     "both keep 6"),
    ("kib", "SVMTRAIN_ANY", "both keep 6, and the fit takes 6 too (\"means\" 6.1667 and 6.6667"),
]

IMPUTED_X1 = [2, 5, None, 8, 10, None]
IMPUTED_X2 = [5, None, 9, 7, 6, 7]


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


def mixture_starts(c):
    x = numpy.array([[0, 0], [1, 0.4], [6, -0.2], [10, 3], [11, 3.4], [12, 2.8]])
    regularization = 1e-6
    c.file("gmm.csv", "ID:INTEGER,A:DOUBLE,B:DOUBLE\n" + "".join("%d,%r,%r\n" % (k + 1, a, b) for k, (a, b) in
                                                                 enumerate(x)))
    c.file("gmmstarts.csv", "ID:INTEGER,VALUE:INTEGER\n1,1\n2,4\n")
    c.file("gmmp.csv", PARAMS + "INIT_MODE,1,,\nMAX_ITERATION,1,,\n")
    rows = c.call("kib", "GMM_ANY", "--in", "DATA=gmm.csv", "--in", "PARAMETERS=gmmp.csv", "--in",
                  "INITIALIZE_PARAMETERS=gmmstarts.csv", "--out", "MODELS=-")
    # By hand: the distance scaled by 1 / (variance + REGULARIZATION), each row to its nearest given row.
    given = x[[0, 3]]
    variance = x.var(axis=0)
    scaled = (((x[:, None, :] - given[None]) ** 2) / (variance + regularization)).sum(axis=2)
    plain = ((x[:, None, :] - given[None]) ** 2).sum(axis=2)
    groups = scaled.argmin(axis=1)
    c.expect("the note's groups, distances and variances: numpy %s, %s, %s, %s" % (
             groups, scaled[2], plain[2], variance),
             list(groups) == [0, 0, 0, 1, 1, 1] and [round(v, 4) for v in scaled[2]] == [1.6134, 5.138] and
             [round(v, 2) for v in plain[2]] == [36.04, 26.24] and [round(v, 3) for v in variance] == [22.556, 2.312]
             and round(variance[1], 4) == 2.3122)
    models = {}
    for r in rows[1:]:
        if len(r) == 3 and r[1] != "-1":
            models[int(r[1])] = json.loads(r[2]).get("GaussModel", {})
    c.expect("GMM_ANY wrote a model per component: %s" % sorted(models), sorted(models) == [0, 1])
    for k in range(2):
        group = x[groups == k]
        weight, mean = len(group) / len(x), group.mean(axis=0)
        covariance = numpy.cov(group.T, bias=True) + regularization * numpy.eye(2)
        got = models.get(k, {})
        c.near("GMM_ANY's starting weight of component %d" % k, got.get("weight"), weight, 1e-12)
        for j in range(2):
            c.near("GMM_ANY's starting mean %d of component %d" % (j, k), (got.get("mean") or [None] * 2)[j], mean[j],
                   1e-12)
        for j, want in enumerate(covariance.flatten()):
            c.near("GMM_ANY's starting covariance cell %d of component %d" % (j, k),
                   (got.get("covariance") or [None] * 4)[j], want, 1e-12)
        c.expect("the note's weight, means and variance of A of component %d: numpy %r, %r, %r" % (
                 k, weight, mean, covariance[0, 0]),
                 (round(weight, 4), [round(v, 6) for v in mean], round(covariance[0, 0], 5)) ==
                 ((0.5, [2.333333, 0.066667], 6.88889) if k == 0 else (0.5, [11.0, 3.066667], 0.66667)))


def kept_imputation(c):
    def cell(v):
        return "" if v is None else str(v)

    y = [4.1, 6.3, 7.2, 9.8, 11.5, 8.0]
    for name, x1_type in (("lrint.csv", "INTEGER"), ("lrdouble.csv", "DOUBLE")):
        c.file(name, "ID:INTEGER,Y:DOUBLE,X1:%s,X2:INTEGER\n" % x1_type + "".join(
            "%d,%r,%s,%s\n" % (k + 1, y[k], cell(IMPUTED_X1[k]), cell(IMPUTED_X2[k])) for k in range(6)))
    c.file("lrp.csv", PARAMS + "HAS_ID,1,,\n")
    c.file("nop.csv", PARAMS)

    def kept(rows, column):
        for r in rows:
            for value in r:
                if "impute_model" in value:
                    content = json.loads(value)["CONTENT"] if value.startswith("{\"") else value
                    model = json.loads(content) if isinstance(content, str) else content
                    for s in model["impute_model"]["column_statistics"]:
                        if s["COLUMN_NAME"] == column:
                            return s["IMPUTED_VALUE"]
        return None

    coefficients = c.call("kib", "LRREGRESSION_ANY", "--in", "DATA=lrint.csv", "--in", "PARAMETERS=lrp.csv", "--out",
                          "COEFFICIENTS=-")
    c.expect("LRREGRESSION_ANY keeps 6 for X1 (mean 6.25) and X2 (mean 6.8): %s, %s" % (
             kept(coefficients, "X1"), kept(coefficients, "X2")),
             (kept(coefficients, "X1"), kept(coefficients, "X2")) == ("6", "6"))
    means = (numpy.mean([v for v in IMPUTED_X1 if v is not None]), numpy.mean([v for v in IMPUTED_X2 if v is not None]))
    c.expect("the columns' means 6.25 and 6.8: numpy %r" % (means,), (means[0], round(means[1], 12)) == (6.25, 6.8))

    def least_squares(f1, f2):
        a = numpy.column_stack([numpy.ones(6), [f1 if v is None else v for v in IMPUTED_X1],
                                [f2 if v is None else v for v in IMPUTED_X2]])
        return numpy.linalg.lstsq(a, numpy.array(y), rcond=None)[0]

    truncated, exact = least_squares(6, 6), least_squares(*means)
    c.expect("the note's fits: numpy %s and %s" % (truncated, exact),
             [round(v, 5) for v in truncated] == [2.64884, 0.97019, -0.12225] and
             [round(v, 5) for v in exact] == [3.28896, 0.98418, -0.23874])
    fitted = {r[0]: r[1] for r in coefficients[1:] if len(r) >= 2 and r[1] != ""}
    for name, want in zip(("__KIB_INTERCEPT__", "X1", "X2"), truncated):
        c.near("LRREGRESSION_ANY's %s, numpy's least squares with 6 in the NULLs" % name, fitted.get(name), want, 1e-9)
    c.file("lrcoef.csv", "VARIABLE_NAME:VARCHAR,COEFFICIENT_VALUE:DOUBLE,T_VALUE:DOUBLE,P_VALUE:DOUBLE\n")
    with open(c.path("lrcoef.csv"), "a", encoding="utf-8", newline="") as f:
        csv.writer(f).writerows(coefficients[1:])
    c.file("lrnew.csv", "ID:INTEGER,X1:DOUBLE,X2:DOUBLE\n1,,3\n2,6.25,3\n")
    forecast = c.call("kib", "FORECASTWITHLR", "--in", "DATA=lrnew.csv", "--in", "COEFFICIENTS=lrcoef.csv", "--in",
                      "PARAMETERS=nop.csv", "--out", "RESULT=-")
    want = [truncated @ [1, 6, 3], truncated @ [1, 6.25, 3]]
    c.expect("the note's forecasts 8.1032 and 8.3458: by hand %r" % want,
             [round(v, 4) for v in want] == [8.1032, 8.3458])
    for r, w in zip(forecast[1:], want):
        c.near("FORECASTWITHLR of row %s, the coefficients at X1 %s" % (r[0], "6 (NULL)" if r[0] == "1" else "6.25"),
               r[1] if len(r) > 1 else None, w, 1e-9)
    c.expect("FORECASTWITHLR wrote two rows: %s" % forecast, len(forecast) == 3)
    double = c.call("kib", "LRREGRESSION_ANY", "--in", "DATA=lrdouble.csv", "--in", "PARAMETERS=lrp.csv", "--out",
                    "COEFFICIENTS=-")
    c.near("LRREGRESSION_ANY keeps a DOUBLE X1's mean 6.25 whole", kept(double, "X1"), 6.25, 0)

    label = [0, 1, 0, 1, 0, 1]
    c.file("lgnull.csv", "ID:INTEGER,X1:INTEGER,X2:INTEGER,Y:INTEGER\n" + "".join(
        "%d,%s,%s,%d\n" % (k + 1, cell(IMPUTED_X1[k]), cell(IMPUTED_X2[k]), label[k]) for k in range(6)))
    c.file("lgsix.csv", "ID:INTEGER,X1:INTEGER,X2:INTEGER,Y:INTEGER\n" + "".join(
        "%d,%s,%s,%d\n" % (k + 1, 6 if IMPUTED_X1[k] is None else IMPUTED_X1[k],
                            6 if IMPUTED_X2[k] is None else IMPUTED_X2[k], label[k]) for k in range(6)))
    logistic = c.call("kib", "LOGISTICREGRESSION_ANY", "--in", "DATA=lgnull.csv", "--in", "PARAMETERS=lrp.csv", "--out",
                      "COEFFICIENTS=-")
    c.expect("LOGISTICREGRESSION_ANY keeps 6 for X1 and X2: %s, %s" % (kept(logistic, "X1"), kept(logistic, "X2")),
             (kept(logistic, "X1"), kept(logistic, "X2")) == ("6", "6"))
    six = c.call("kib", "LOGISTICREGRESSION_ANY", "--in", "DATA=lgsix.csv", "--in", "PARAMETERS=lrp.csv", "--out",
                 "COEFFICIENTS=-")
    c.expect("LOGISTICREGRESSION_ANY fits as with 6 in the NULLs: %s against %s" % (logistic[1:4], six[1:4]),
             len(six) > 3 and [r[:2] for r in logistic[1:4]] == [r[:2] for r in six[1:4]])
    c.file("svmp.csv", PARAMS + "TYPE,1,,\n")
    model = c.call("kib", "SVMTRAIN_ANY", "--in", "DATA=lgnull.csv", "--in", "PARAMETERS=svmp.csv", "--out", "MODEL=-")
    c.expect("SVMTRAIN_ANY keeps 6 for X1 and X2: %s, %s" % (kept(model, "X1"), kept(model, "X2")),
             (kept(model, "X1"), kept(model, "X2")) == ("6", "6"))
    scaled = None
    for r in model[1:]:
        if len(r) > 1 and r[1].startswith("{"):
            scaled = json.loads(r[1]).get("means", scaled)
    filled = [numpy.mean([6 if v is None else v for v in column]) for column in (IMPUTED_X1, IMPUTED_X2)]
    c.expect("the note's means 6.1667 and 6.6667: numpy %s" % filled, [round(v, 4) for v in filled] == [6.1667, 6.6667])
    for j, want in enumerate(filled):
        c.near("SVMTRAIN_ANY's mean of X%d, numpy's of the column filled with 6" % (j + 1),
               (scaled or [None, None])[j], want, 1e-12)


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
        for check in (survival, cox, folds, trend, seasonality, abc, summary, business, mixture_starts,
                      kept_imputation):
            check(c)
        failures += c.failures
    for f in failures:
        print("FAIL:", f)
    print("%d notes and their calls checked, %d failed" % (len(NOTES), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""The conventions a new user would otherwise guess, told where the user looks, and the outputs named
by what they hold:

  newcomer_conventions_test.py SOURCE_ROOT ZFNCALL LIBZFNKIB LIBZFNDOQ

describe of each entry prints its note (tools/zfncall/data/codes.tsv, notes.tsv), and the numbers the
notes quote are what the calls give, against independent tools or the formulas by hand:
- the smoothers' TIMESTAMP is STARTTIME + the row's position less 1 (default 1), not the input's ID;
- MULTICLASS_AUC_ANY is scikit-learn's micro average, not its macro one-versus-rest average;
- LINKPREDICTION's common-neighbour score is the count over the number of nodes;
- PAYMENT's FUTURE is the balance left, (FV - PV F) i / (F - 1), not a spreadsheet's future value;
- CONDITIONINDEX's EIGENVALUE is n - 1 times numpy's eigenvalues of the unit-length cross products;
- NBCPREDICT_ANY's CONFIDENCE is the log prior plus scipy's normal log density;
- SVMTRAIN_ANY's .VAR row is the sample variance of the fold values (numpy, ddof 1);
- GLM_ANY leaves out the rows with a NULL label, and GLMPREDICT_ANY's bounds are statsmodels'
  get_prediction on the other rows (R's predict.lm); PREDICTION stays the catalogue's VARCHAR.
The default layouts name the columns by what they hold: PCA's SCORES and PCAPROJECTION's PROJECTION
COMPONENT_1, ...; the per-group regressions' fitted values and forecasts GROUP_ID, the data's ID
column, VALUE; every other per-group output GROUP_ID too, VARCHAR whatever the data's group column is.
"""
import csv
import io
import itertools
import math
import os
import subprocess
import sys
import tempfile

try:
    import numpy
    import statsmodels.api as sm
    from scipy import stats
    from scipy.cluster.hierarchy import linkage
    from sklearn import datasets
    from sklearn.ensemble import RandomForestRegressor
    from sklearn.metrics import roc_auc_score
    from sklearn.preprocessing import label_binarize
    from statsmodels.stats.diagnostic import acorr_ljungbox
    from statsmodels.tsa.seasonal import seasonal_decompose
except ImportError:  # an interpreter without Debian's numpy, scipy, scikit-learn and statsmodels
    if os.path.realpath(sys.executable) == os.path.realpath("/usr/bin/python3"):
        raise
    os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)

PARAMS = "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\n"
GROUP_PARAMS = "GROUP_ID:VARCHAR,NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\n"

# (library, entry, a part of the note describe prints for it)
NOTES = [
    ("kib", "SINGLESMOOTH_ANY", "FORECAST: TIMESTAMP is not the input's ID: the row of the k-th value in ID order "
     "gets STARTTIME + k - 1"),
    ("kib", "TRIPLESMOOTH", "RESULTS: TIMESTAMP is not the input's ID"),
    ("kib", "MASSIVE_BROWNEXPSMOOTH", "result: TIMESTAMP is not the input's ID"),
    ("kib", "MULTIPLEFORECASTSMOOTHING", "output: TIMESTAMP is not the input's ID"),
    ("kib", "FORECASTSMOOTHING", "RESULT: TIMESTAMP is not the input's ID"),
    ("kib", "MULTICLASS_AUC_ANY", "AUC: the micro average"),
    ("kib", "MULTICLASS_AUC_ANY", "give 0.9028, where the macro average is 0.9167"),
    ("kib", "LINKPREDICTION_ANY", "1 common neighbours: their count divided by the number of nodes of the graph"),
    ("kib", "LINKPREDICTION", "so MIN_SCORE 1, meant as one neighbour, leaves the result empty"),
    ("kib", "CONDITIONINDEX", "Helper: empty unless the condition number"),
    ("kib", "CONDITIONINDEX_ANY", "HELPER: empty unless the condition number"),
    ("kib", "CONDITIONINDEX", "EIGENVALUE is n - 1 times an eigenvalue of X'X"),
    ("kib", "CONDITIONINDEX_ANY", "eigenvalues 32.903, 1.9461, 1.1506 and 0.00044262"),
    ("kib", "NBCPREDICT_ANY", "RESULT: CONFIDENCE is not a probability"),
    ("kib", "NBCPREDICT", "X 2.5 gets A with -1.0854 (B -11.583)"),
    ("kib", "SVMTRAIN_ANY", "its .VAR, their sample variance (divided by their count less 1), not a standard "
     "deviation"),
    ("kib", "SVMTRAIN_ANY", "\"deviations\", the sample standard deviation"),
    ("kib", "LRREGRESSION", "COEFFICIENTS: no standard errors or intervals"),
    ("kib", "LRREGRESSION_ANY", "SE 0.45632, CI 3.8623 to 5.9268 and PI 2.4644 to 7.3247"),
    ("kib", "FORECASTWITHLR", "RESULT: VALUE alone: no standard error, confidence or prediction interval"),
    ("kib", "FORECASTWITHLR_ANY", "GLMPREDICT_ANY on a GLM_ANY fit"),
    ("kib", "PCA", "this three-output form writes no SCALING_INFORMATION"),
    ("kib", "PCAPROJECTION", "the three-output PCA writes none"),
    ("kib", "PCA__OVERLOAD_2_4", "SCORES Integer optional valid {0,1} default 0 Scores (0 or 1). Note: 1 fills "
     "the output SCORES"),
    ("kib", "GLM_ANY", "a row with a NULL in any column after the ID, the label included, is left out of the fit"),
    ("kib", "GLMPREDICT_ANY", "RESULT: PREDICTION is VARCHAR(100), as the catalogue declares it"),
    ("kib", "DISTRFITCENSORED", "RESULT: VALUE is VARCHAR(100), as the catalogue declares it"),
    ("kib", "DISTRFITCENSORED_ANY", "RESULT: VALUE is VARCHAR(100)"),
    ("doq", "PAYMENT", "FUTURE: the balance left after the last period, in the sign of PRESENT"),
    ("doq", "PAYMENT", "give a PAYMENT of -253.38"),
    ("doq", "PAYMENT", "METHOD: when each period's payment is made: 0 at its end"),
    ("doq", "FUTURE", "TYPE: when each period's payment is made"),
    ("doq", "SLDEPRECIATION", "INDICATOR: the asset row's period: 0 a year"),
    ("doq", "ANNUALDEPRECIATION", "METHOD: row 0 picks the method of every row: 0 straight line"),
    ("kib", "PCA", "HAS_ID INTARGS Note: 1 (the default): the first column of DATA is the rows' ID"),
    ("kib", "PCA_ANY", "SCORES's IDs are 1, 2, ... in data order"),
    ("kib", "PCA__OVERLOAD_2_4", "with HAS_ID 0 the IDs 1, 2, ... in data order"),
    ("doq", "NUMBERPERIODS", "PERIOD: the whole number of periods after which the balance"),
    ("doq", "NUMBERPERIODS", "PRESENT -10000 and PAYMENT 500 give 22 periods, the last CLOSING 437.49"),
    ("kib", "GMM_ANY", "STATISTICS: \"log-likelihood\" is the mean log-likelihood per row"),
    ("kib", "HCAGGLOMERATE", "COMBINEPROCESS: one row per merge"),
    ("kib", "HCAGGLOMERATE_ANY", "Ward's last merge at 157457.211, 396.8088 squared"),
    ("kib", "CROSTON", "RESULT: TIMESTAMP is the input's ID"),
    ("kib", "MASSIVE_CROSTON", "METHOD 1 forecasts 1.4150 from ID 117 on, where a start from the first demand"),
    ("kib", "SEASONALITYTEST", "DECOMPOSED_SERIES: ID is the input's; TREND is the centred moving average"),
    ("kib", "SEASONALITYTEST_ANY", "row 1 23.2133"),
    ("kib", "WHITENOISETEST", "STATISTICS: WN is 1 when Q is below chi^2"),
    ("kib", "WHITENOISETEST_ANY", "take LAG up to 153, refuse 154"),
    ("kib", "FPGROWTH", "result: ANTECEDENT and CONSEQUENT hold a rule's items joined by &"),
    ("kib", "APRIORIRULE", "APRIORIRULE in the order the items first appear in DATA (bread&milk for the same rule)"),
    ("kib", "PAGERANK", "RESULT: RANK sums to 1 over the nodes"),
    ("kib", "PAGERANK_ANY", "give A 0.341873 by default, where the fixed point"),
    ("kib", "DISTRFIT", "NORMAL normal: MEAN and SD by maximum likelihood, SD divided by n"),
    ("kib", "DISTRFITCENSORED", "1 median ranking, for WEIBULL only"),
    ("kib", "TTEST", "data: one column: the one-sample test of its mean against MU"),
    ("kib", "TTEST_ANY", "t 1.19814 with 370.38 degrees of freedom"),
    ("kib", "ANOVAONEWAY", "MULTCOMP_METHOD Integer optional"),
    ("kib", "ANOVAONEWAY_ANY", "give the groups 1 and 4 a p-value of 0.13261"),
    ("kib", "ARIMAFORECAST", "STATISTICS: ID numbers the forecast periods from 0"),
    ("kib", "ARIMAXFORECAST", "future rows 73 to 84 give IDs 0 to 11"),
    ("kib", "RANDOMFOREST_ANY", "the out-of-bag table holds root mean squared errors, in the label's units"),
    ("kib", "MASSIVE_EXPREGRESSION", "without --layout: names: GROUP_ID, {data.2:[IS]}, VALUE"),
    ("kib", "MASSIVE_FORECASTWITHLR", "\"{TABLE.N:[IS]}\" in names: the name of column N of input TABLE, and its "
     "type where that is one of the bracket's"),
]


class Calls:
    def __init__(self, zfncall, libraries, folder):
        self.zfncall, self.libraries, self.folder = zfncall, libraries, folder
        self.failures = []

    def path(self, name):
        return os.path.join(self.folder, name)

    def file(self, name, text):
        with open(self.path(name), "w", encoding="utf-8") as f:
            f.write(text)
        return self.path(name)

    def call(self, library, entry, *args):
        """The CSV rows of the call's standard output (its one --out NAME=-), the header first."""
        r = subprocess.run([self.zfncall, "call", self.libraries[library], entry, "--quiet"] + list(args),
                           capture_output=True, text=True, cwd=self.folder)
        if r.returncode != 0:
            self.failures.append("%s %s failed: %s" % (entry, " ".join(args), r.stderr.strip()))
            return [[]]
        return list(csv.reader(io.StringIO(r.stdout))) or [[]]

    def call_all(self, library, entry, *args):
        """Every output of the call (no --out): its name and its CSV rows, the header first."""
        r = subprocess.run([self.zfncall, "call", self.libraries[library], entry, "--quiet"] + list(args),
                           capture_output=True, text=True, cwd=self.folder)
        if r.returncode != 0:
            self.failures.append("%s %s failed: %s" % (entry, " ".join(args), r.stderr.strip()))
            return {}
        outputs, name = {}, None
        for line in r.stdout.splitlines(True):
            if line.startswith("# "):
                name = line[2:].strip()
                outputs[name] = ""
            elif name is not None:
                outputs[name] += line
        return {n: [row for row in csv.reader(io.StringIO(text)) if row] or [[]] for n, text in outputs.items()}

    def expect(self, what, ok):
        if not ok:
            self.failures.append(what)

    def near(self, what, got, want, tolerance):
        try:
            ok = abs(float(got) - want) <= tolerance
        except (TypeError, ValueError):
            ok = False
        self.expect("%s: %r, expected %r" % (what, got, want), ok)


def header_names(rows):
    return [c.split(":", 1)[0] for c in rows[0]]


def smoothing(c):
    values = "".join("%d,%.2f\n" % (100 + i, 100 + 2 * i + 10 * math.sin(math.pi * i / 2)) for i in range(24))
    c.file("series.csv", "ID:INTEGER,VALUE:DOUBLE\n" + values)
    c.file("smooth.csv", PARAMS + "FORECAST_NUM,3,,\nALPHA,,0.3,\n")
    c.file("smooth_start.csv", PARAMS + "FORECAST_NUM,3,,\nALPHA,,0.3,\nSTARTTIME,100,,\n")
    for params, first, last in (("smooth.csv", 2, 27), ("smooth_start.csv", 101, 126)):
        rows = c.call("kib", "SINGLESMOOTH_ANY", "--in", "DATA=series.csv", "--in", "PARAMETERS=" + params,
                      "--out", "FORECAST=-")
        times = [int(r[0]) for r in rows[1:]]
        c.expect("SINGLESMOOTH_ANY (%s): TIMESTAMP %s, expected %d to %d" % (params, times, first, last),
                 times == list(range(first, last + 1)))


def multiclass_auc(c):
    labels = ["A", "A", "B", "B", "C", "C"]
    p = numpy.array([[.6, .3, .1], [.5, .1, .4], [.2, .7, .1], [.4, .35, .25], [.3, .2, .5], [.25, .45, .3]])
    c.file("labels.csv",
           "ID:INTEGER,RESPONSE:VARCHAR\n" + "".join("%d,%s\n" % (i + 1, y) for i, y in enumerate(labels)))
    c.file("predicted.csv", "ID:INTEGER,POSSIBLE_RESPONSE:VARCHAR,PROBABILITY:DOUBLE\n" +
           "".join("%d,%s,%r\n" % (i + 1, k, p[i][j]) for i in range(6) for j, k in enumerate("ABC")))
    c.file("none.csv", PARAMS)
    micro = roc_auc_score(label_binarize(labels, classes=["A", "B", "C"]), p, average="micro")
    macro = roc_auc_score(labels, p, multi_class="ovr", average="macro")
    c.expect("scikit-learn's micro and macro averages %r, %r, the note 0.9028 and 0.9167" % (micro, macro),
             round(micro, 4) == 0.9028 and round(macro, 4) == 0.9167)
    rows = c.call("kib", "MULTICLASS_AUC_ANY", "--in", "DATA1=labels.csv", "--in", "DATA2=predicted.csv",
                  "--in", "PARAMETERS=none.csv", "--out", "AUC=-")
    c.near("MULTICLASS_AUC_ANY's AUC", rows[1][1] if len(rows) > 1 else None, micro, 1e-12)


def link_prediction(c):
    c.file("path.csv", "NODE_1:INTEGER,NODE_2:INTEGER\n" + "".join("%d,%d\n" % (i, i + 1) for i in range(1, 15)))
    for params, count in (("METHOD,1,,\n", 91), ("METHOD,1,,\nMIN_SCORE,,1,\n", 0),
                          ("METHOD,1,,\nMIN_SCORE,,0.05,\n", 13)):
        c.file("link.csv", PARAMS + params)
        rows = c.call("kib", "LINKPREDICTION", "--in", "DATA=path.csv", "--in", "PARAMETERS=link.csv", "--out",
                      "RESULT=-")
        c.expect("LINKPREDICTION %s: %d pairs, expected %d" % (params.strip(), len(rows) - 1, count),
                 len(rows) - 1 == count)
        for r in rows[1:]:
            if abs(int(r[0]) - int(r[1])) == 2:
                c.near("LINKPREDICTION's score of %s, %s" % (r[0], r[1]), r[2], 1 / 15, 1e-15)


def payment(c):
    c.file("payment.csv", "RATE,PERIODS,PRESENT,FUTURE,METHOD\n0.5,36,10000,2000,0\n")
    c.file("payment_spreadsheet.csv", "RATE,PERIODS,PRESENT,FUTURE,METHOD\n0.5,36,10000,-2000,0\n")
    i, n, pv = 0.005, 36, 10000.0
    f = (1 + i) ** n
    left = (2000 - pv * f) * i / (f - 1)  # the balance 2000 left
    spreadsheet = -(pv * f + 2000) * i / (f - 1)  # a spreadsheet's payment with a future value of 2000
    c.expect("the hand formulas give %r and %r, the note -253.38 and -355.06" % (left, spreadsheet),
             round(left, 2) == -253.38 and round(spreadsheet, 2) == -355.06)
    for columns, want in (("payment.csv", left), ("payment_spreadsheet.csv", spreadsheet)):
        rows = c.call("doq", "PAYMENT", "--columns", columns, "--out", "result=-")
        c.near("PAYMENT of %s" % columns, rows[1][0] if len(rows) > 1 else None, want, 1e-9)
        c.near("PAYMENT of %s: the last CLOSING" % columns, rows[-1][2] if len(rows) > 36 else None,
               2000 if want == left else -2000, 1e-6)


def condition_index(c):
    x1 = numpy.arange(1.0, 11.0)
    x2 = 2 * x1 + numpy.array([0.1, -0.2, 0.05, 0.15, -0.1, 0.0, 0.2, -0.15, 0.1, -0.05])
    x3 = numpy.array([3.0, 1, 4, 1, 5, 9, 2, 6, 5, 3])
    c.file("collinear.csv", "ID:INTEGER,X1:DOUBLE,X2:DOUBLE,X3:DOUBLE\n" +
           "".join("%d,%r,%r,%r\n" % (k + 1, x1[k], x2[k], x3[k]) for k in range(10)))
    design = numpy.column_stack([x1, x2, x3, numpy.ones(10)])
    unit = design / numpy.linalg.norm(design, axis=0)
    eigen = numpy.sort(numpy.linalg.eigvalsh(unit.T @ unit))[::-1] * 9
    c.expect("numpy's eigenvalues %s, the note 32.903, 1.9461, 1.1506, 0.00044262" % eigen,
             [float("%.5g" % e) for e in eigen] == [32.903, 1.9461, 1.1506, 0.00044262])
    c.file("none.csv", PARAMS)
    rows = c.call("kib", "CONDITIONINDEX", "--in", "DATA=collinear.csv", "--in", "PARAMETERS=none.csv", "--out",
                  "RESULTS=-")
    for k, e in enumerate(eigen):
        c.near("CONDITIONINDEX's EIGENVALUE %d" % (k + 1), rows[k + 1][1] if len(rows) > k + 1 else None, e, 1e-9 * e)
    helper = c.call("kib", "CONDITIONINDEX", "--in", "DATA=collinear.csv", "--in", "PARAMETERS=none.csv", "--out",
                    "Helper=-")
    c.expect("CONDITIONINDEX's Helper rows %s" % helper[1:],
             [r[0] for r in helper[1:]] == ["CONDITION_NUMBER", "X1", "X2"] and
             abs(float(helper[1][1]) - math.sqrt(eigen[0] / eigen[-1])) < 1e-6 * float(helper[1][1]))


def naive_bayes(c):
    a = [1, 2, 3, 2.5, 1.5, 2, 3.5, 2.2, 1.8, 2.4]
    b = [5, 7, 6, 6.5, 5.5]
    c.file("nb_train.csv", "ID:INTEGER,X:DOUBLE,CLASS:VARCHAR\n" + "".join(
        "%d,%r,%s\n" % (k + 1, v, "A" if k < len(a) else "B") for k, v in enumerate(a + b)))
    c.file("nb_new.csv", "ID:INTEGER,X:DOUBLE\n10,2.5\n")
    c.file("nb_params.csv", PARAMS + "HAS_ID,1,,\n")
    c.file("nb_verbose.csv", PARAMS + "VERBOSE_OUTPUT,1,,\n")
    model = c.call("kib", "NBCTRAIN_ANY", "--in", "DATA=nb_train.csv", "--in", "PARAMETERS=nb_params.csv", "--out",
                   "MODEL=-")
    with open(c.path("nb_model.csv"), "w", encoding="utf-8", newline="") as f:
        csv.writer(f).writerows(model)
    rows = c.call("kib", "NBCPREDICT_ANY", "--in", "DATA=nb_new.csv", "--in", "MODEL=nb_model.csv", "--in",
                  "PARAMETERS=nb_verbose.csv", "--out", "RESULT=-")
    # the deviation the model keeps: the sample one with 1e-9 added to the variance
    score = {k: math.log(len(v) / 15) + stats.norm.logpdf(2.5, numpy.mean(v), math.sqrt(numpy.var(v, ddof=1) + 1e-9))
             for k, v in (("A", a), ("B", b))}
    c.expect("scipy's log scores %s, the note -1.0854 and -11.583" % score,
             round(score["A"], 4) == -1.0854 and round(score["B"], 3) == -11.583)
    for r in rows[1:]:
        c.near("NBCPREDICT_ANY's CONFIDENCE of class %s" % r[1], r[2], score.get(r[1], 0), 1e-9)
    c.expect("NBCPREDICT_ANY wrote %d rows for the two classes" % (len(rows) - 1), len(rows) == 3)


def svm_search(c, root):
    svm = os.path.join(root, "examples", "svm")
    rows = c.call("kib", "SVMTRAIN_ANY", "--in", "DATA=" + os.path.join(svm, "flowers.csv"), "--in",
                  "PARAMETERS=" + os.path.join(svm, "params_search.csv"), "--out", "STATISTIC=-")
    stat = {r[0]: r[1] for r in rows[1:] if len(r) == 2}
    folds = [float(v) for v in stat.get("TEST_ACCURACY", "").split(",") if v.strip()]
    c.expect("SVMTRAIN_ANY's search wrote the folds %s" % folds, len(folds) == 3)
    if folds:
        c.near("SVMTRAIN_ANY's TEST_ACCURACY.VAR", stat.get("TEST_ACCURACY.VAR"), numpy.var(folds, ddof=1), 1e-6)


def glm(c):
    rng = numpy.random.default_rng(7)
    x1, x2 = numpy.round(rng.uniform(0, 10, 14), 2), numpy.round(rng.uniform(0, 5, 14), 2)
    y = numpy.round(3 + 1.5 * x1 - 2 * x2 + rng.normal(0, 1.5, 14), 3)
    missing = (3, 9)
    c.file("glm.csv", "ID:INTEGER,Y:DOUBLE,X1:DOUBLE,X2:DOUBLE\n" + "".join(
        "%d,%s,%r,%r\n" % (k + 1, "" if k in missing else repr(y[k]), x1[k], x2[k]) for k in range(14)))
    c.file("glm_new.csv", "ID:INTEGER,X1:DOUBLE,X2:DOUBLE\n101,2.5,1\n102,8,4\n")
    c.file("gaussian.csv", PARAMS + "FAMILY,,,gaussian\n")
    c.file("none.csv", PARAMS)
    fit = []
    for output in ("STATS", "COEFF", "VCOV"):
        rows = c.call("kib", "GLM_ANY", "--in", "DATA=glm.csv", "--in", "PARAMETERS=gaussian.csv", "--out",
                      output + "=-")
        with open(c.path("glm_%s.csv" % output), "w", encoding="utf-8", newline="") as f:
            csv.writer(f).writerows(rows)
        fit.append(rows)
    kept = [k for k in range(14) if k not in missing]
    ols = sm.OLS(y[kept], sm.add_constant(numpy.column_stack([x1[kept], x2[kept]]))).fit()
    c.near("GLM_ANY's intercept on the 12 rows with a label", fit[1][1][1] if len(fit[1]) > 1 else None,
           ols.params[0], 1e-9)
    rows = c.call("kib", "GLMPREDICT_ANY", "--in", "DATA=glm_new.csv", "--in", "STATS=glm_STATS.csv", "--in",
                  "COEFFICIENT=glm_COEFF.csv", "--in", "VCOV=glm_VCOV.csv", "--in", "PARAMETERS=none.csv", "--out",
                  "RESULT=-")
    c.expect("GLMPREDICT_ANY's header %s" % rows[0], rows[0][:2] == ["ID:INTEGER", "PREDICTION:VARCHAR"])
    frame = ols.get_prediction(numpy.array([[1, 2.5, 1], [1, 8, 4]])).summary_frame(alpha=0.05)
    for k, r in enumerate(rows[1:3]):
        for column, peer in zip(r[1:7], ("mean", "mean_se", "mean_ci_lower", "mean_ci_upper", "obs_ci_lower",
                                         "obs_ci_upper")):
            c.near("GLMPREDICT_ANY row %d %s" % (k, peer), column, frame[peer].iloc[k], 1e-9)
    c.expect("statsmodels' row 1: %s, the note 4.8946, SE 0.45632, PI 2.4644 to 7.3247" % list(frame.iloc[0]),
             [float("%.5g" % v) for v in frame.iloc[0][["mean", "mean_se", "obs_ci_lower", "obs_ci_upper"]]] ==
             [4.8946, 0.45632, 2.4644, 7.3247])


def layouts(c):
    c.file("pca.csv", "ID:INTEGER,A:DOUBLE,B:DOUBLE,C:DOUBLE,D:DOUBLE\n1,1.5,2,0.5,3\n2,2.5,2.5,1,2\n3,0.5,1,2,1.5\n"
           "4,3,3.5,0.5,2.5\n5,2,1.5,1.5,0.5\n6,1,2.5,3,1\n")
    c.file("scores.csv", PARAMS + "SCORES,1,,\nSCALING,1,,\n")
    components = ["ID", "COMPONENT_1", "COMPONENT_2", "COMPONENT_3", "COMPONENT_4"]
    rows = c.call("kib", "PCA", "--in", "DATA=pca.csv", "--in", "PARAMETERS=scores.csv", "--out", "SCORES=-")
    c.expect("PCA's SCORES header %s" % rows[0], header_names(rows) == components)
    for output in ("LOADINGS", "SCALING_INFORMATION"):
        model = c.call("kib", "PCA__OVERLOAD_2_4", "--in", "DATA=pca.csv", "--in", "PARAMETERS=scores.csv", "--out",
                       output + "=-")
        with open(c.path("pca_%s.csv" % output), "w", encoding="utf-8", newline="") as f:
            csv.writer(f).writerows(model)
    c.file("none.csv", PARAMS)
    rows = c.call("kib", "PCAPROJECTION", "--in", "DATA=pca.csv", "--in", "PARAMETERS=none.csv", "--in",
                  "LOADINGS=pca_LOADINGS.csv", "--in", "SCALING_INFORMATION=pca_SCALING_INFORMATION.csv", "--out",
                  "PROJECTION=-")
    c.expect("PCAPROJECTION's PROJECTION header %s" % rows[0], header_names(rows)[1:] == components[1:])

    c.file("groups.csv", "G:VARCHAR,ID:INTEGER,Y:DOUBLE,X:DOUBLE\n" + "".join(
        "%s,%d,%r,%d\n" % (g, 6 * n + k + 1, round(2 * math.exp(0.3 * (k + 1)) + 0.01 * (-1) ** k + n, 5), k + 1)
        for n, g in enumerate("ab") for k in range(6)))
    c.file("every_group.csv", GROUP_PARAMS + "KIB_MASSIVE_PROCESSING_SPECIAL_GROUP_ID,THREAD_NUMBER,1,,\n")
    rows = c.call("kib", "MASSIVE_EXPREGRESSION", "--in", "data=groups.csv", "--in", "iargs=every_group.csv", "--out",
                  "fittedValue=-")
    c.expect("MASSIVE_EXPREGRESSION's fittedValue header %s" % rows[0],
             header_names(rows) == ["GROUP_ID", "ID", "VALUE"])
    c.expect("MASSIVE_EXPREGRESSION's fittedValue IDs %s" % [r[1] for r in rows[1:]],
             [r[1] for r in rows[1:]] == [str(k) for k in range(1, 13)])
    coefficients = c.call("kib", "MASSIVE_EXPREGRESSION", "--in", "data=groups.csv", "--in", "iargs=every_group.csv",
                          "--out", "coefficient=-")
    with open(c.path("coefficients.csv"), "w", encoding="utf-8", newline="") as f:
        csv.writer(f).writerows(coefficients)
    c.file("groups_new.csv", "G:VARCHAR,ID:INTEGER,Y:DOUBLE\na,20,2\nb,21,3\n")
    for entry in ("MASSIVE_FORECASTWITHEXPR", "MASSIVE_FORECASTWITHLNR"):
        rows = c.call("kib", entry, "--in", "data=groups_new.csv", "--in", "coefficient=coefficients.csv", "--in",
                      "iargs=every_group.csv", "--out", "result=-")
        c.expect("%s's result header %s" % (entry, rows[0]), header_names(rows) == ["GROUP_ID", "ID", "VALUE"])


def pca_without_id(c):
    """HAS_ID 0: every column a variable; LOADINGS and SCORES one column wider than the data, the
    scores those of scikit-learn's PCA (up to each component's sign) under the IDs 1 to 6."""
    rows = [[1.5, 2, 0.5, 3], [2.5, 2.5, 1, 2], [0.5, 1, 2, 1.5], [3, 3.5, 0.5, 2.5], [5, 1.5, 1.5, 0.5],
            [1, 2.5, 3, 1]]
    c.file("pca_no_id.csv", "A:DOUBLE,B:DOUBLE,C:DOUBLE,D:DOUBLE\n" + "".join(",".join(map(repr, r)) + "\n"
                                                                          for r in rows))
    c.file("pca_any_no_id.csv", "A:INTEGER,B:DOUBLE,C:DOUBLE,D:DOUBLE\n" + "".join(
        "%d,%s\n" % (k + 1, ",".join(map(repr, r[1:]))) for k, r in enumerate(rows)))
    c.file("no_id.csv", PARAMS + "SCORES,1,,\nHAS_ID,0,,\n")
    components = ["ID", "COMPONENT_1", "COMPONENT_2", "COMPONENT_3", "COMPONENT_4"]
    for entry, data, x in (("PCA", "pca_no_id.csv", numpy.array(rows, dtype=float)),
                           ("PCA__OVERLOAD_2_4", "pca_no_id.csv", numpy.array(rows, dtype=float)),
                           ("PCA_ANY", "pca_any_no_id.csv",
                            numpy.column_stack([numpy.arange(1.0, 7.0), numpy.array(rows)[:, 1:]]))):
        centred = x - x.mean(axis=0)
        reference = centred @ numpy.linalg.svd(centred, full_matrices=False)[2].T
        scores = c.call("kib", entry, "--in", "DATA=" + data, "--in", "PARAMETERS=no_id.csv", "--out", "SCORES=-")
        c.expect("%s HAS_ID 0: SCORES header %s" % (entry, scores[0]), header_names(scores) == components)
        c.expect("%s HAS_ID 0: SCORES IDs %s" % (entry, [r[0] for r in scores[1:]]),
                 [r[0] for r in scores[1:]] == [str(k) for k in range(1, 7)])
        for k, r in enumerate(scores[1:7]):
            for j in range(4):
                c.near("%s HAS_ID 0: |score| of row %d on component %d" % (entry, k + 1, j + 1), abs(float(r[j + 1])),
                       abs(reference[k][j]), 1e-9)
        loadings = c.call("kib", entry, "--in", "DATA=" + data, "--in", "PARAMETERS=no_id.csv", "--out", "LOADINGS=-")
        c.expect("%s HAS_ID 0: LOADINGS header %s" % (entry, loadings[0]), len(loadings[0]) == 5)


def per_group_ids(c):
    """The per-group regressions' fitted values and forecasts keep an INTEGER ID a number (text IDs
    stay text); every output of the family names the group column GROUP_ID; the boosted trees' and
    ARIMA's per-group outputs name their second column after the data's ID column."""
    c.file("every_group.csv", GROUP_PARAMS + "KIB_MASSIVE_PROCESSING_SPECIAL_GROUP_ID,THREAD_NUMBER,1,,\n")
    for id_type in ("INTEGER", "VARCHAR"):
        c.file("groups_%s.csv" % id_type, "G:VARCHAR,ID:%s,Y:DOUBLE,X:DOUBLE\n" % id_type + "".join(
            "%s,%d,%r,%d\n" % (g, 6 * n + k + 1, round(2 * math.exp(0.3 * (k + 1)) + 0.01 * (-1) ** k + n, 5), k + 1)
            for n, g in enumerate("ab") for k in range(6)))
        for entry in ("MASSIVE_EXPREGRESSION", "MASSIVE_LRREGRESSION"):
            rows = c.call("kib", entry, "--in", "data=groups_%s.csv" % id_type, "--in", "iargs=every_group.csv",
                          "--out", "fittedValue=-")
            c.expect("%s's fittedValue header %s for %s IDs" % (entry, rows[0], id_type),
                     rows[0] == ["GROUP_ID:VARCHAR", "ID:" + id_type, "VALUE:DOUBLE"])
        for output in ("coefficient", "significance"):
            for entry in ("MASSIVE_EXPREGRESSION", "MASSIVE_LRREGRESSION"):
                rows = c.call("kib", entry, "--in", "data=groups_%s.csv" % id_type, "--in", "iargs=every_group.csv",
                              "--out", output + "=-")
                c.expect("%s's %s header %s" % (entry, output, rows[0]), header_names(rows)[0] == "GROUP_ID")
    coefficients = c.call("kib", "MASSIVE_EXPREGRESSION", "--in", "data=groups_INTEGER.csv", "--in",
                          "iargs=every_group.csv", "--out", "coefficient=-")
    with open(c.path("coefficients.csv"), "w", encoding="utf-8", newline="") as f:
        csv.writer(f).writerows(coefficients)
    c.file("groups_new.csv", "G:VARCHAR,ID:INTEGER,X:DOUBLE\na,20,2\nb,21,3\n")
    rows = c.call("kib", "MASSIVE_FORECASTWITHEXPR", "--in", "data=groups_new.csv", "--in",
                  "coefficient=coefficients.csv", "--in", "iargs=every_group.csv", "--out", "result=-")
    c.expect("MASSIVE_FORECASTWITHEXPR's result header %s" % rows[0],
             rows[0] == ["GROUP_ID:VARCHAR", "ID:INTEGER", "VALUE:DOUBLE"])
    # the group's own coefficients at X 2: a exp(b X)
    fit = {r[0] + r[1]: float(r[2]) for r in coefficients[1:]}
    for r in rows[1:]:
        x = {"20": 2, "21": 3}.get(r[1], 0)
        c.near("MASSIVE_FORECASTWITHEXPR's value of group %s" % r[0], r[2],
               fit[r[0] + "__KIB_INTERCEPT__"] * math.exp(fit[r[0] + "X"] * x), 1e-9)
    c.file("customers.csv", "G:VARCHAR,CUSTOMER:INTEGER,AGE:INTEGER,CHURN:VARCHAR\n" + "".join(
        "%s,%d,%d,%s\n" % (g, k, 20 + 3 * k, "yes" if (k * 7) % 5 < 2 else "no") for g in "ab" for k in range(20)))
    c.file("boost.csv", GROUP_PARAMS + "KIB_MASSIVE_PROCESSING_SPECIAL_GROUP_ID,HAS_ID,1,,\n"
           "KIB_MASSIVE_PROCESSING_SPECIAL_GROUP_ID,ITER_NUM,3,,\n")
    model = c.call("kib", "MASSIVE_HGBT", "--in", "DATA=customers.csv", "--in", "PARAMETERS=boost.csv", "--out",
                   "MODEL=-")
    with open(c.path("boost_model.csv"), "w", encoding="utf-8", newline="") as f:
        csv.writer(f).writerows(model)
    c.file("new_customers.csv", "G:VARCHAR,CUSTOMER:INTEGER,AGE:INTEGER\na,100,30\nb,101,60\n")
    c.file("boost_predict.csv", GROUP_PARAMS + "KIB_MASSIVE_PROCESSING_SPECIAL_GROUP_ID,VERBOSE,0,,\n")
    rows = c.call("kib", "MASSIVE_HGBTPREDICT", "--in", "DATA=new_customers.csv", "--in", "MODEL=boost_model.csv",
                  "--in", "PARAMETERS=boost_predict.csv", "--out", "RESULT=-")
    c.expect("MASSIVE_HGBTPREDICT's RESULT %s" % rows,
             rows[0][:2] == ["GROUP_ID:VARCHAR", "CUSTOMER:INTEGER"] and [r[1] for r in rows[1:]] == ["100", "101"])
    c.file("series.csv", "G:VARCHAR,MONTH:INTEGER,Y:DOUBLE\n" + "".join(
        "%s,%d,%r\n" % (g, k + 1, 10 + math.sin(k) + (k % 3) + n) for n, g in enumerate("ab") for k in range(30)))
    c.file("arima.csv", GROUP_PARAMS + "KIB_MASSIVE_PROCESSING_SPECIAL_GROUP_ID,P,1,,\n")
    rows = c.call("kib", "MASSIVE_ARIMATRAIN__OVERLOAD_2_3", "--in", "data=series.csv", "--in", "args=arima.csv",
                  "--out", "FITTED=-")
    c.expect("MASSIVE_ARIMATRAIN__OVERLOAD_2_3's FITTED header %s" % rows[0],
             header_names(rows)[:2] == ["GROUP_ID", "MONTH"] and len(rows) == 61)


def per_group_columns(c):
    """The per-group smoothers, seasonality tests, k-means and every other per-group form name the group
    column GROUP_ID in every output, as the per-group regressions do, and a column after it that holds
    the data's row IDs after the data's ID column (the layouts named the group column after the data's
    first column); the group column is VARCHAR where the data's is INTEGER too (the layouts took the
    data's type)."""
    c.file("monthly.csv", "G:VARCHAR,MONTH:INTEGER,Y:DOUBLE\n" + "".join(
        "%s,%d,%r\n" % (g, k + 1, round(10 + 2 * math.sin(math.pi * k / 2) + 0.1 * k + n, 4))
        for n, g in enumerate("ab") for k in range(24)))
    c.file("smooth_groups.csv", GROUP_PARAMS + "KIB_MASSIVE_PROCESSING_SPECIAL_GROUP_ID,FORECAST_NUM,2,,\n"
           "KIB_MASSIVE_PROCESSING_SPECIAL_GROUP_ID,FORECAST_MODEL_NAME,,,SESM\n")
    for entry in ("MASSIVE_SINGLESMOOTH", "MASSIVE_DOUBLESMOOTH", "MASSIVE_TRIPLESMOOTH", "MASSIVE_BROWNEXPSMOOTH"):
        rows = c.call("kib", entry, "--in", "training=monthly.csv", "--in", "args=smooth_groups.csv",
                      "--out", "statistic=-")
        c.expect("%s's statistic header %s" % (entry, rows[0]), header_names(rows)[:1] == ["GROUP_ID"])
        rows = c.call("kib", entry, "--in", "training=monthly.csv", "--in", "args=smooth_groups.csv",
                      "--out", "result=-")
        c.expect("%s's result header %s" % (entry, rows[0]), header_names(rows)[:3] == ["GROUP_ID", "TIMESTAMP", "VALUE"]
                 and {r[0] for r in rows[1:]} == {"a", "b"})
    for output in ("output", "outputParameter"):
        rows = c.call("kib", "MASSIVE_FORECASTSMOOTHING", "--in", "input=monthly.csv", "--in",
                      "parameter=smooth_groups.csv", "--out", output + "=-")
        c.expect("MASSIVE_FORECASTSMOOTHING's %s header %s" % (output, rows[0]), header_names(rows)[:1] == ["GROUP_ID"])
    c.file("season_groups.csv", GROUP_PARAMS + "KIB_MASSIVE_PROCESSING_SPECIAL_GROUP_ID,ALPHA,,0.1,\n")
    rows = c.call("kib", "MASSIVE_SEASONALITYTEST", "--in", "data=monthly.csv", "--in", "args=season_groups.csv",
                  "--out", "seasonality=-")
    c.expect("MASSIVE_SEASONALITYTEST's seasonality header %s" % rows[0], header_names(rows)[:1] == ["GROUP_ID"])
    rows = c.call("kib", "MASSIVE_SEASONALITYTEST", "--in", "data=monthly.csv", "--in", "args=season_groups.csv",
                  "--out", "decompose=-")
    c.expect("MASSIVE_SEASONALITYTEST's decompose header %s" % rows[0],
             header_names(rows)[:2] == ["GROUP_ID", "MONTH"] and len(rows) == 49)
    c.file("points.csv", "G:VARCHAR,CUSTOMER:INTEGER,X1:DOUBLE,X2:DOUBLE\n" + "".join(
        "%s,%d,%d,%d\n" % (g, 100 + k, (k * 3) % 7 + (5 if k > 4 else 0), (k * 5) % 3) for g in "ab" for k in range(8)))
    c.file("kmeans_groups.csv", GROUP_PARAMS + "KIB_MASSIVE_PROCESSING_SPECIAL_GROUP_ID,GROUP_NUMBER,2,,\n")
    for entry in ("MASSIVE_KMEANS", "MASSIVE_KMEANS__OVERLOAD_2_6"):
        rows = c.call("kib", entry, "--in", "DATA=points.csv", "--in", "PARAMETERS=kmeans_groups.csv", "--out",
                      "RESULT=-")
        c.expect("%s's RESULT header %s" % (entry, rows[0]),
                 header_names(rows)[:3] == ["GROUP_ID", "CUSTOMER", "CLUSTER_ID"] and len(rows) == 17)
        rows = c.call("kib", entry, "--in", "DATA=points.csv", "--in", "PARAMETERS=kmeans_groups.csv", "--out",
                      "CENTER_POINTS=-")
        c.expect("%s's CENTER_POINTS header %s" % (entry, rows[0]),
                 header_names(rows) == ["GROUP_ID", "CLUSTER_ID", "X1", "X2"])
    # the other per-group forms, whose group column was named after the data's first column too (the
    # parameter table's for the boosted trees' cross-validation tables): (entry, inputs, output, the
    # names the header starts with, its rows with the header)
    c.file("demand.csv", "G:VARCHAR,MONTH:INTEGER,Y:DOUBLE\n" + "".join(
        "%s,%d,%d\n" % (g, k + 1, (0, 3, 0, 0, 5, 0, 2, 4)[(k + n) % 8]) for n, g in enumerate("ab") for k in range(16)))
    c.file("pairs.csv", "G:VARCHAR,ACTUAL:DOUBLE,FORECAST:DOUBLE\n" + "".join(
        "%s,%d,%d\n" % (g, 10 + k, 11 + k - n) for n, g in enumerate("ab") for k in range(5)))
    c.file("outliers.csv", "G:VARCHAR,CUSTOMER:INTEGER,X:DOUBLE\n" + "".join(
        "%s,%d,%d\n" % (g, 100 + 10 * n + k, (1, 2, 2, 3, 2, 40)[k]) for n, g in enumerate("ab") for k in range(6)))
    c.file("gaps.csv", "G:VARCHAR,A:INTEGER,B:DOUBLE\na,3,\na,,5\nb,4,6\nb,5,\n")
    c.file("baskets.csv", "G:VARCHAR,BASKET:INTEGER,ITEM:VARCHAR\n" + "".join(
        "%s,%d,%s\n" % (g, b, i) for g in "ab" for b, items in enumerate(("xy", "xy", "x", "yz")) for i in items))
    c.file("regressors.csv", "G:VARCHAR,MONTH:INTEGER,X:DOUBLE\na,25,1\na,26,2\nb,25,1\n")
    c.file("boost.csv", "G:VARCHAR,A:INTEGER,B:INTEGER,Y:INTEGER\n" + "".join(
        "%s,%d,%d,%d\n" % (g, k, (k * 3) % 7, k % 2) for g in "ab" for k in range(12)))
    c.file("none_groups.csv", GROUP_PARAMS)
    c.file("croston_groups.csv", GROUP_PARAMS + "KIB_MASSIVE_PROCESSING_SPECIAL_GROUP_ID,FORECAST_NUM,2,,\n"
           "KIB_MASSIVE_PROCESSING_SPECIAL_GROUP_ID,MEASURE_NAME,,,MSE\n")
    c.file("adjust_groups.csv", GROUP_PARAMS + "KIB_MASSIVE_PROCESSING_SPECIAL_GROUP_ID,FORECAST_LENGTH,2,,\n")
    c.file("measure_groups.csv", GROUP_PARAMS + "KIB_MASSIVE_PROCESSING_SPECIAL_GROUP_ID,MEASURE_NAME,,,MSE\n")
    c.file("support_groups.csv", GROUP_PARAMS + "KIB_MASSIVE_PROCESSING_SPECIAL_GROUP_ID,MIN_SUPPORT,,0.3,\n")
    c.file("arima_groups.csv", GROUP_PARAMS + "KIB_MASSIVE_PROCESSING_SPECIAL_GROUP_ID,P,1,,\n")
    c.file("arimax_groups.csv", GROUP_PARAMS + "KIB_MASSIVE_PROCESSING_SPECIAL_GROUP_ID,FORECAST_LENGTH,2,,\n")
    c.file("boost_groups.csv", "G" + GROUP_PARAMS[len("GROUP_ID"):] + "KIB_MASSIVE_PROCESSING_SPECIAL_GROUP_ID,ITER_NUM,2,,\n")
    c.call("kib", "MASSIVE_ARIMATRAIN", "--in", "data=monthly.csv", "--in", "args=arima_groups.csv", "--out",
           "result=arima_model.csv")
    monthly, demand = ("data=monthly.csv", "args=none_groups.csv"), ("data=demand.csv", "iargs=croston_groups.csv")
    outliers = ("outliers.csv", "none_groups.csv")
    baskets = ("transaction=baskets.csv", "args=support_groups.csv")
    boost = ("DATA=boost.csv", "PARAMETERS=boost_groups.csv")
    for entry, inputs, output, names, count in (
            ("MASSIVE_CROSTON", demand, "estimation", ["GROUP_ID", "TIMESTAMP", "VALUE"], 37),
            ("MASSIVE_CROSTON", demand, "statistic", ["GROUP_ID", "STAT_NAME", "STAT_VALUE"], None),
            ("MASSIVE_LRWITHSEASONALADJUST", ("data=monthly.csv", "args=adjust_groups.csv"), "result",
             ["GROUP_ID", "STAT_NAME", "STAT_VALUE"], None),
            ("MASSIVE_LRWITHSEASONALADJUST", ("data=monthly.csv", "args=adjust_groups.csv"), "forecast",
             ["GROUP_ID", "TIMESTAMP", "VALUE"], None),
            ("MASSIVE_ACCURACYMEASURES", ("data=pairs.csv", "args=measure_groups.csv"), "result",
             ["GROUP_ID", "STAT_NAME", "STAT_VALUE"], 3),
            ("MASSIVE_TRENDTEST", monthly, "trend", ["GROUP_ID", "STAT_NAME", "STAT_VALUE"], None),
            ("MASSIVE_WHITENOISETEST", monthly, "result", ["GROUP_ID", "STAT_NAME", "STAT_VALUE"], None),
            ("MASSIVE_CPDETECTION", monthly, "result", ["GROUP_ID", "MONTH"], None),
            ("MASSIVE_CPDETECTION", monthly, "stats", ["GROUP_ID", "STAT_NAME", "STAT_VAL"], None),
            ("MASSIVE_IQRTEST", ("input=" + outliers[0], "parameters=" + outliers[1]), "outputValue",
             ["GROUP_ID", "Q1_VALUE", "Q3_VALUE"], 3),
            ("MASSIVE_IQRTEST", ("input=" + outliers[0], "parameters=" + outliers[1]), "testResult",
             ["GROUP_ID", "CUSTOMER", "IS_OUT_OF_RANGE"], 13),
            ("MASSIVE_VARIANCETEST", ("data=" + outliers[0], "iargs=" + outliers[1]), "outputValue",
             ["GROUP_ID", "MEAN", "STANDARD_DEVIATION"], 3),
            ("MASSIVE_VARIANCETEST", ("data=" + outliers[0], "iargs=" + outliers[1]), "testResult",
             ["GROUP_ID", "CUSTOMER", "IS_OUT_OF_RANGE"], 13),
            ("MASSIVE_SUBSTITUTE_MISSING_VALUES", ("InputDataTBL=gaps.csv", "ArgsTBL=none_groups.csv"), "ResultDataTBL",
             ["GROUP_ID", "A", "B"], 5),
            ("MASSIVE_SUBSTITUTE_MISSING_VALUES", ("InputDataTBL=gaps.csv", "ArgsTBL=none_groups.csv"), "NullMapTBL",
             ["GROUP_ID", "COLUMN_NAME", "SUBSTITUTE_VALUE", "COUNT"], None),
            ("MASSIVE_FPGROWTH", baskets, "result", ["GROUP_ID", "ANTECEDENT", "CONSEQUENT"], None),
            ("MASSIVE_FPGROWTH__OVERLOAD_2_4", baskets, "prerule", ["GROUP_ID", "RULE_ID", "ANTECEDENT"], None),
            ("MASSIVE_FPGROWTH__OVERLOAD_2_4", baskets, "postrule", ["GROUP_ID", "RULE_ID", "CONSEQUENT"], None),
            ("MASSIVE_ARIMAXFORECAST", ("regData=regressors.csv", "model=arima_model.csv", "args=arimax_groups.csv"),
             "result", ["GROUP_ID", "ID", "FORECAST"], None),
            ("MASSIVE_HGBT", boost, "CV", ["GROUP_ID"], None),
            ("MASSIVE_GBDTTRAIN__OVERLOAD_2_6", boost, "CROSS_VALIDATION", ["GROUP_ID"], None)):
        args = sum((["--in", i] for i in inputs), []) + ["--out", output + "=-"]
        rows = c.call("kib", entry, *args)
        groups = {r[0] for r in rows[1:]}
        c.expect("%s's %s header %s with %d rows" % (entry, output, rows[0], len(rows)),
                 header_names(rows)[:len(names)] == names and (count is None or len(rows) == count) and
                 groups <= {"a", "b"} and (output in ("CV", "CROSS_VALIDATION") or groups))
    # Every output's group column is text whatever the type of the data's: with INTEGER groups 1 and 2
    # in place of a and b each output is GROUP_ID:VARCHAR and holds the rows of the text groups, "1"
    # for a and "2" for b (the layouts typed it after the data's group column, INTEGER here). The data
    # of MASSIVE_CPDETECTION and MASSIVE_HGBTPREDICT take text groups only.
    c.file("regression.csv", "G:VARCHAR,ID:INTEGER,Y:DOUBLE,X:DOUBLE\n" + "".join(
        "%s,%d,%r,%d\n" % (g, 6 * n + k + 1, round(2 * math.exp(0.3 * (k + 1)) + 0.01 * (-1) ** k + n, 5), k + 1)
        for n, g in enumerate("ab") for k in range(6)))
    c.file("new_x.csv", "G:VARCHAR,ID:INTEGER,X:DOUBLE\na,20,2\nb,21,3\n")
    c.file("transactions.csv", "G:VARCHAR,T:INTEGER,ITEM:VARCHAR\n" + "".join(
        "%s,%d,%s\n" % (g, t, i) for g in "ab" for t, items in enumerate(("xy", "xy", "x", "yz", "xyz"))
        for i in items))
    c.file("thread_groups.csv", GROUP_PARAMS + "KIB_MASSIVE_PROCESSING_SPECIAL_GROUP_ID,THREAD_NUMBER,1,,\n")
    c.file("kord_groups.csv", GROUP_PARAMS + "KIB_MASSIVE_PROCESSING_SPECIAL_GROUP_ID,TOPK,5,,\n")
    c.file("iter_groups.csv", GROUP_PARAMS + "KIB_MASSIVE_PROCESSING_SPECIAL_GROUP_ID,ITER_NUM,2,,\n")
    c.file("degree_groups.csv", GROUP_PARAMS + "KIB_MASSIVE_PROCESSING_SPECIAL_GROUP_ID,POLYNOMIAL_NUM,2,,\n")
    c.file("first_centres.csv", GROUP_PARAMS + "KIB_MASSIVE_PROCESSING_SPECIAL_GROUP_ID,GROUP_NUMBER,2,,\n"
           "KIB_MASSIVE_PROCESSING_SPECIAL_GROUP_ID,INIT_TYPE,1,,\n")  # the same centres in both calls
    c.file("fixed_smooth.csv", GROUP_PARAMS + "".join(  # a given ALPHA: the same fit in both calls
        "KIB_MASSIVE_PROCESSING_SPECIAL_GROUP_ID,%s\n" % row
        for row in ("FORECAST_NUM,2,,", "FORECAST_MODEL_NAME,,,SESM", "FORECAST_AUTOMATIC,0,,", "ALPHA,,0.3,")))
    smooth = ("training=monthly.csv", "args=smooth_groups.csv")
    points = ("DATA=points.csv", "PARAMETERS=first_centres.csv")
    # (entry, inputs, the outputs whose tables a later case reads: output=file)
    cases = [(e, smooth, ()) for e in ("MASSIVE_SINGLESMOOTH", "MASSIVE_DOUBLESMOOTH", "MASSIVE_TRIPLESMOOTH",
                                          "MASSIVE_BROWNEXPSMOOTH")] + [
        ("MASSIVE_FORECASTSMOOTHING", ("input=monthly.csv", "parameter=fixed_smooth.csv"), ()),
        ("MASSIVE_SEASONALITYTEST", ("data=monthly.csv", "args=season_groups.csv"), ()),
        ("MASSIVE_TRENDTEST", monthly, ()),
        ("MASSIVE_WHITENOISETEST", monthly, ()),
        ("MASSIVE_KMEANS", points, ()),
        ("MASSIVE_KMEANS__OVERLOAD_2_6", points, ()),
        ("MASSIVE_CROSTON", demand, ()),
        ("MASSIVE_LRWITHSEASONALADJUST", ("data=monthly.csv", "args=adjust_groups.csv"), ()),
        ("MASSIVE_ACCURACYMEASURES", ("data=pairs.csv", "args=measure_groups.csv"), ()),
        ("MASSIVE_IQRTEST", ("input=" + outliers[0], "parameters=" + outliers[1]), ()),
        ("MASSIVE_VARIANCETEST", ("data=" + outliers[0], "iargs=" + outliers[1]), ()),
        ("MASSIVE_SUBSTITUTE_MISSING_VALUES", ("InputDataTBL=gaps.csv", "ArgsTBL=none_groups.csv"), ()),
        ("MASSIVE_FPGROWTH", baskets, ()),
        ("MASSIVE_FPGROWTH__OVERLOAD_2_4", baskets, ()),
        ("MASSIVE_KORD", ("TransTBL=transactions.csv", "ArgsTBL=kord_groups.csv"), ()),
        ("MASSIVE_ARIMATRAIN", ("data=monthly.csv", "args=arima_groups.csv"), ("result=arima.csv",)),
        ("MASSIVE_ARIMATRAIN__OVERLOAD_2_3", ("data=monthly.csv", "args=arima_groups.csv"), ()),
        ("MASSIVE_AUTOARIMA", monthly, ()),
        ("MASSIVE_AUTOARIMA__OVERLOAD_2_3", monthly, ()),
        ("MASSIVE_ARIMAFORECAST", ("model=arima.csv", "args=arimax_groups.csv"), ()),
        ("MASSIVE_ARIMAXFORECAST", ("regData=regressors.csv", "model=arima.csv", "args=arimax_groups.csv"), ()),
        ("MASSIVE_HGBT", boost, ()),
        ("MASSIVE_GBDTTRAIN", ("DATA=boost.csv", "PARAMETERS=iter_groups.csv"), ("MODEL=gbdt.csv",)),
        ("MASSIVE_GBDTTRAIN__OVERLOAD_2_6", boost, ()),
        ("MASSIVE_GBDTPREDICT", ("DATA=boost.csv", "PARAMETERS=iter_groups.csv", "MODEL=gbdt.csv"), ())]
    for kind, form in (("LR", "LR"), ("EXP", "EXPR"), ("LN", "LNR"), ("GEO", "GEOR"), ("POLYNOMIAL", "POLYNOMIALR")):
        model = "coefficient=%s_coefficients.csv" % kind.lower()
        arguments = "iargs=%s_groups.csv" % ("degree" if kind == "POLYNOMIAL" else "thread")
        cases += [("MASSIVE_%sREGRESSION" % kind, ("data=regression.csv", arguments), (model,)),
                  ("MASSIVE_FORECASTWITH" + form, ("data=new_x.csv", model, arguments), ())]
    for entry, inputs, kept in cases:
        results = {}
        for groups in ("ab", "12"):
            args = []
            for given in inputs:
                table, name = given.split("=")
                args += ["--in", "%s=%s" % (table, name if groups == "ab" else numbered_groups(c, name))]
            results[groups] = c.call_all("kib", entry, *args)
        for given in kept:
            output, name = given.split("=")
            with open(c.path(name), "w", encoding="utf-8", newline="") as f:
                csv.writer(f).writerows(results["ab"].get(output, [[]]))
        text, numbered = results["ab"], results["12"]
        for output, rows in numbered.items():
            if output in ("ErrorMsgTBL", "message"):
                c.expect("%s with groups 1 and 2: errors %s" % (entry, rows[1:]), len(rows) == 1)
                continue
            want = [rows[0]] + sorted([{"a": "1", "b": "2"}.get(r[0], r[0])] + r[1:]
                                      for r in text.get(output, [[]])[1:])
            c.expect("%s's %s with groups 1 and 2: %s, expected %s" % (entry, output, rows[:3], want[:3]),
                     rows[0][:1] == ["GROUP_ID:VARCHAR"] and [rows[0]] + sorted(rows[1:]) == want)
        c.expect("%s with groups 1 and 2 wrote %s" % (entry, sorted(numbered)),
                 any(len(rows) > 1 for output, rows in numbered.items() if output not in ("ErrorMsgTBL", "message")))


def numbered_groups(c, name):
    """A copy of the table file whose groups a and b in the first column are the INTEGER groups 1 and 2
    (the file as it is where the first column holds other values: the shared parameter rows)."""
    with open(c.path(name), encoding="utf-8", newline="") as f:
        rows = list(csv.reader(f))
    if not rows[1:] or any(r[0] not in ("a", "b") for r in rows[1:]):
        return name
    rows = [[rows[0][0].split(":")[0] + ":INTEGER"] + rows[0][1:]] + [[{"a": "1", "b": "2"}[r[0]]] + r[1:]
                                                                       for r in rows[1:]]
    with open(c.path("numbered_" + name), "w", encoding="utf-8", newline="") as f:
        csv.writer(f).writerows(rows)
    return "numbered_" + name


def number_of_periods(c):
    """A loan paid down counts no periods; in the sign of a saving the periods until the balance
    reaches 0 (the exact count by hand: -ln(1 - PV i / PMT) / ln(1 + i))."""
    i = 0.005
    exact = -math.log(1 - 10000 * i / 500) / math.log(1 + i)
    c.expect("the hand count %r, the note 21.12" % exact, round(exact, 2) == 21.12)
    for present, payment, rate, periods in ((10000, -500, 0.5, None), (-10000, 500, 0.5, math.ceil(exact)),
                                            (10000, 500, 0, 20), (10000, -500, 0, None)):
        c.file("periods.csv", "RATE,PRESENT,PAYMENT,FUTURE,METHOD\n%r,%r,%r,0,0\n" % (rate, present, payment))
        rows = c.call("doq", "NUMBERPERIODS", "--columns", "periods.csv", "--out", "result=-")
        what = "NUMBERPERIODS of RATE %r, PRESENT %r, PAYMENT %r" % (rate, present, payment)
        if periods is None:
            c.expect("%s: %d rows, expected none" % (what, len(rows) - 1), len(rows) == 1)
            continue
        c.expect("%s: %d rows, expected %d" % (what, len(rows) - 1, periods), len(rows) - 1 == periods)
        c.near(what + ": PERIOD", rows[1][0] if len(rows) > 1 else None, periods, 0)
        # the last CLOSING: the balance after the periods, compounded by hand
        balance = float(present)
        for _ in range(periods):
            balance += payment + balance * rate / 100
        c.near(what + ": the last CLOSING", rows[-1][4] if len(rows) > 1 else None, balance, 1e-6)


def table(c, name, header, rows):
    """A CSV file of typed columns and rows of values (None an empty cell)."""
    return c.file(name, ",".join(header) + "\n" + "".join(
        ",".join("" if v is None else repr(v) if isinstance(v, float) else str(v) for v in r) + "\n" for r in rows))


def column(rows, k):
    return [float(r[k]) for r in rows[1:]]


def mixture(c):
    """GMM_ANY's aic and bic from its mean log-likelihood as scikit-learn counts the parameters; GMM
    has no STATISTICS output, and its describe says nothing of one."""
    x = datasets.load_diabetes().data[:, [2, 8]]
    table(c, "bmi_s5.csv", ["ID:INTEGER", "BMI:DOUBLE", "S5:DOUBLE"], [[k, float(a), float(b)] for k, (a, b) in
                                                                       enumerate(x)])
    table(c, "starts.csv", ["ID:INTEGER", "VALUE:INTEGER"], [[1, 0], [2, 5], [3, 9]])
    c.file("gmm.csv", PARAMS + "INIT_MODE,1,,\nMAX_ITERATION,50000,,\nERROR_TOL,,1e-12,\n")
    rows = c.call("kib", "GMM_ANY", "--in", "DATA=bmi_s5.csv", "--in", "PARAMETERS=gmm.csv", "--in",
                  "INITIALIZE_PARAMETERS=starts.csv", "--out", "STATISTICS=-")
    stat = {r[0]: float(r[1]) for r in rows[1:] if len(r) == 2}
    n, free = len(x), 3 * (2 + 3) + 2
    total = n * stat.get("log-likelihood", math.nan)
    c.near("GMM_ANY's aic", stat.get("aic"), -2 * total + 2 * free, 1e-8)
    c.near("GMM_ANY's bic", stat.get("bic"), -2 * total + free * math.log(n), 1e-8)
    c.near("GMM_ANY's mean log-likelihood, the note's 3.45138", stat.get("log-likelihood"), 3.45138, 5e-6)
    r = subprocess.run([c.zfncall, "describe", c.libraries["kib"], "GMM"], capture_output=True, text=True)
    c.expect("describe GMM speaks of a STATISTICS output it does not have", "STATISTICS" not in r.stdout)


def agglomeration(c):
    """MINDISTANCE: scipy's linkage distance rounded to four decimals, squared with DISTANCE_FUNC 8."""
    x = datasets.load_linnerud().data
    table(c, "linnerud.csv", ["ID:INTEGER", "CHINS:DOUBLE", "SITUPS:DOUBLE", "JUMPS:DOUBLE"],
          [[k + 1] + [float(v) for v in r] for k, r in enumerate(x)])
    for method, code, distance, power in (("single", 1, 2, 1), ("centroid", 5, 8, 2), ("ward", 7, 8, 2)):
        c.file("hca.csv", PARAMS + "CLUSTER_METHOD,%d,,\nDISTANCE_FUNC,%d,,\n" % (code, distance))
        rows = c.call("kib", "HCAGGLOMERATE", "--in", "DATA=linnerud.csv", "--in", "PARAMETERS=hca.csv", "--out",
                      "COMBINEPROCESS=-")
        reference = [math.floor(d ** power * 10000 + 0.5) / 10000 for d in linkage(x, method)[:, 2]]
        got = column(rows, 3)
        c.expect("HCAGGLOMERATE %s: MINDISTANCE %s, scipy's (rounded) %s" % (method, got[-3:], reference[-3:]),
                 len(got) == 19 and all(abs(a - b) <= 1e-9 * max(1, b) for a, b in zip(got, reference)))


def croston_by_hand(y, alpha, method, horizon):
    """Croston's smoothing as the function starts it (the mean size and interval of all demands),
    the fitted values after each observation, and the constant forecast of METHOD 1."""
    demands = [k for k, u in enumerate(y) if u != 0]
    size = sum(y[k] for k in demands) / len(demands)
    interval = (demands[-1] - demands[0]) / (len(demands) - 1)
    fitted, since = [], 0
    for u in y:
        since += 1
        if u != 0:
            size += alpha * (u - size)
            interval += alpha * (since - interval)
            since = 0
        fitted.append(size / interval if method == 1 else size if u != 0 else 0.0)
    return fitted + [size / interval] * horizon if method == 1 else fitted


def croston(c):
    y = [0, 3, 0, 0, 5, 0, 2, 0, 0, 0, 4, 0, 6, 0, 0, 3]
    table(c, "demand.csv", ["ID:INTEGER", "Y:DOUBLE"], [[101 + k, float(v)] for k, v in enumerate(y)])
    c.file("croston.csv", PARAMS + "FORECAST_NUM,4,,\nALPHA,,0.2,\nMETHOD,1,,\n")
    rows = c.call("kib", "CROSTON", "--in", "DATA=demand.csv", "--in", "PARAMETERS=croston.csv", "--out", "RESULT=-")
    want = croston_by_hand(y, 0.2, 1, 4)
    c.expect("CROSTON's TIMESTAMP %s" % [r[0] for r in rows[1:]], [r[0] for r in rows[1:]] == [str(101 + k) for k in
                                                                                               range(20)])
    for k, (got, value) in enumerate(zip(column(rows, 1), want)):
        c.near("CROSTON's VALUE at row %d" % (k + 1), got, value, 1e-12)
    # the note's numbers: the forecast 1.4150, and 1.4458 from the first demand (size 3, interval 2)
    size, interval, since = 3.0, 2.0, 0
    for u in y[2:]:
        since += 1
        if u:
            size, interval, since = size + 0.2 * (u - size), interval + 0.2 * (since - interval), 0
    c.expect("the forecasts %r and %r, the note 1.4150 and 1.4458" % (want[-1], size / interval),
             round(want[-1], 4) == 1.4150 and round(size / interval, 4) == 1.4458)


def decomposition(c):
    """SEASONALITYTEST's TREND: statsmodels' seasonal_decompose inside, the series extended by its
    first and last value at the ends."""
    y = sm.datasets.elnino.load_pandas().data.iloc[:, 1:].values.ravel()[:240]
    table(c, "elnino.csv", ["ID:INTEGER", "TEMP:DOUBLE"], [[1001 + k, float(v)] for k, v in enumerate(y)])
    c.file("none.csv", PARAMS)
    rows = c.call("kib", "SEASONALITYTEST", "--in", "DATA=elnino.csv", "--in", "PARAMETERS=none.csv", "--out",
                  "DECOMPOSED_SERIES=-")
    reference = seasonal_decompose(y, model="multiplicative", period=12)
    trend, inner = column(rows, 2), range(6, 234)
    c.expect("SEASONALITYTEST's IDs", [r[0] for r in rows[1:3]] == ["1001", "1002"])
    c.expect("SEASONALITYTEST's TREND against statsmodels' seasonal_decompose", len(trend) == 240 and max(
        abs(trend[k] - reference.trend[k]) for k in inner) < 1e-9)
    extended = numpy.concatenate([[y[0]] * 6, y, [y[-1]] * 6])
    ends = [(0.5 * extended[k] + extended[k + 1:k + 12].sum() + 0.5 * extended[k + 12]) / 12 for k in range(240)]
    at_ends = list(range(6)) + list(range(234, 240))
    c.expect("SEASONALITYTEST's TREND at the ends, the note's 23.2133 first", len(trend) == 240 and max(
        abs(trend[k] - ends[k]) for k in at_ends) < 1e-9 and round(ends[0], 4) == 23.2133)


def white_noise(c):
    y = sm.datasets.sunspots.load_pandas().data.SUNACTIVITY.values
    table(c, "sunspots.csv", ["ID:INTEGER", "SUNACTIVITY:DOUBLE"], [[1700 + k, float(v)] for k, v in enumerate(y)])
    ljung_box = {lag: acorr_ljungbox(y, lags=[lag]).lb_stat.iloc[0] for lag in (10, 153)}
    for lag, q in ((10, ljung_box[10]), (153, ljung_box[153]), (None, ljung_box[153])):
        c.file("lag.csv", PARAMS + ("LAG,%d,,\n" % lag if lag else ""))
        rows = c.call("kib", "WHITENOISETEST", "--in", "DATA=sunspots.csv", "--in", "PARAMETERS=lag.csv", "--out",
                      "STATISTICS=-")
        stat = {r[0]: r[1] for r in rows[1:] if len(r) == 2}
        c.near("WHITENOISETEST's Q with LAG %s" % lag, stat.get("Q"), q, 1e-9 * q)
        c.near("WHITENOISETEST's chi^2 with LAG %s" % lag, stat.get("chi^2"), stats.chi2.ppf(0.9, lag or 153), 1e-9)
        c.expect("WHITENOISETEST's WN with LAG %s" % lag, stat.get("WN") == "0")
    c.file("lag.csv", PARAMS + "LAG,154,,\n")
    r = subprocess.run([c.zfncall, "call", c.libraries["kib"], "WHITENOISETEST", "--quiet", "--in", "DATA=sunspots.csv",
                        "--in", "PARAMETERS=lag.csv", "--out", "STATISTICS=-"], capture_output=True, text=True,
                       cwd=c.folder)
    c.expect("WHITENOISETEST takes LAG 154 of 309 rows: %s" % r.stderr.strip(),
             r.returncode != 0 and "Value [154] of parameter LAG is invalid" in r.stderr)


def association_rules(c):
    baskets = ["bread milk", "bread diapers beer eggs", "milk diapers beer cola", "bread milk diapers beer",
               "bread milk diapers cola", "milk eggs", "bread beer", "diapers beer cola", "bread milk eggs",
               "milk diapers beer"]
    table(c, "baskets.csv", ["TRANS:INTEGER", "ITEM:VARCHAR"],
          [[t + 1, i] for t, b in enumerate(baskets) for i in b.split()])
    sets = [set(b.split()) for b in baskets]

    def support(items):
        return sum(1 for s in sets if items <= s) / len(sets)

    want = {}
    for rule_items in {frozenset(x) for s in sets for x in _subsets(sorted(s)) if len(x) > 1}:
        if support(rule_items) < 0.2:
            continue
        for left in _subsets(sorted(rule_items)):
            left, right = frozenset(left), rule_items - frozenset(left)
            if left and right and support(rule_items) / support(left) >= 0.5:
                confidence = support(rule_items) / support(left)
                want[(left, right)] = (support(rule_items), confidence, confidence / support(right))
    c.expect("the hand count of rules %d, the note 34" % len(want), len(want) == 34)
    c.file("rules.csv", PARAMS + "MIN_SUPPORT,,0.2,\nMIN_CONFIDENCE,,0.5,\n")
    for entry, output, pair in (("FPGROWTH", "result", "milk&bread"), ("APRIORIRULE", "RESULT", "bread&milk")):
        rows = c.call("kib", entry, "--in", "DATA=baskets.csv", "--in", "PARAMETERS=rules.csv", "--out", output + "=-")
        got = {(frozenset(r[0].split("&")), frozenset(r[1].split("&"))): tuple(map(float, r[2:5])) for r in rows[1:]}
        c.expect("%s's rules against the hand count" % entry, set(got) == set(want) and all(
            max(abs(a - b) for a, b in zip(got[k], want[k])) < 1e-12 for k in want))
        c.expect("%s writes the pair bread, milk as %s" % (entry, pair), any(r[0] == pair for r in rows[1:]))


def _subsets(items):
    for k in range(len(items) + 1):
        for chosen in itertools.combinations(items, k):
            yield chosen


def page_rank(c):
    edges = [("A", "B"), ("A", "C"), ("B", "C"), ("C", "A"), ("D", "C"), ("E", "A"), ("E", "D"), ("B", "E"),
             ("F", "A"), ("C", "G"), ("A", "B")]
    table(c, "edges.csv", ["FROM_NODE:VARCHAR", "TO_NODE:VARCHAR"], edges)
    nodes = sorted({n for e in edges for n in e})
    index = {n: k for k, n in enumerate(nodes)}
    passed, out = numpy.zeros((len(nodes), len(nodes))), numpy.zeros(len(nodes))
    for a, _ in edges:
        out[index[a]] += 1
    for a, b in edges:
        passed[index[b], index[a]] += 1 / out[index[a]]
    rank = numpy.full(len(nodes), 1 / len(nodes))
    for _ in range(3000):  # numpy's power iteration, a node without out-edges spread over every node
        rank = 0.15 / len(nodes) + 0.85 * (passed @ rank) + 0.85 * rank[out == 0].sum() / len(nodes)
    c.file("rank.csv", PARAMS + "THRESHOLD,,1e-14,\n")
    rows = c.call("kib", "PAGERANK", "--in", "DATA=edges.csv", "--in", "PARAMETERS=rank.csv", "--out", "RESULT=-")
    for r in rows[1:]:
        c.near("PAGERANK's RANK of %s" % r[0], r[1], rank[index[r[0]]], 1e-11)
    table(c, "edges_note.csv", ["FROM_NODE:VARCHAR", "TO_NODE:VARCHAR"], edges[:9])
    c.file("none.csv", PARAMS)
    rows = c.call("kib", "PAGERANK", "--in", "DATA=edges_note.csv", "--in", "PARAMETERS=none.csv", "--out", "RESULT=-")
    c.expect("PAGERANK's default rank of A %s, the note 0.341873" % rows[1:2],
             len(rows) > 1 and rows[1][0] == "A" and round(float(rows[1][1]), 6) == 0.341873)


def distribution_fit(c):
    y = datasets.load_diabetes().target
    table(c, "target.csv", ["Y:DOUBLE"], [[float(v)] for v in y])
    shape, _, scale = stats.gamma.fit(y, floc=0)
    for name, want in (("NORMAL", {"MEAN": y.mean(), "SD": y.std()}), ("GAMMA", {"SHAPE": shape, "SCALE": scale})):
        c.file("fit.csv", PARAMS + "DISTRIBUTIONNAME,,,%s\n" % name)
        rows = c.call("kib", "DISTRFIT", "--in", "DATA=target.csv", "--in", "PARAMETERS=fit.csv", "--out", "RESULT=-")
        got = {r[0]: r[1] for r in rows[1:] if len(r) == 2}
        for key, value in want.items():
            c.near("DISTRFIT %s's %s" % (name, key), got.get(key), value, 1e-4 * abs(value))
    c.expect("numpy's SD %r and sample SD %r, the note 77.006 and 77.093" % (y.std(), y.std(ddof=1)),
             round(y.std(), 3) == 77.006 and round(y.std(ddof=1), 3) == 77.093)
    c.file("fit.csv", PARAMS + "DISTRIBUTIONNAME,,,NORMAL\nOPTIMAL_METHOD,1,,\n")
    r = subprocess.run([c.zfncall, "call", c.libraries["kib"], "DISTRFIT", "--quiet", "--in", "DATA=target.csv", "--in",
                        "PARAMETERS=fit.csv", "--out", "RESULT=-"], capture_output=True, text=True, cwd=c.folder)
    c.expect("DISTRFIT NORMAL with OPTIMAL_METHOD 1: %s" % r.stderr.strip(),
             r.returncode != 0 and "MedianRanking is just for WeiBull distribution." in r.stderr)


def tests_of_means(c):
    """TTEST's two samples padded with NULL, against scipy; ANOVAONEWAY's Tukey-Kramer p-values
    against scipy's studentized range, with infinite degrees of freedom above 120."""
    a = sm.datasets.anes96.load_pandas().data
    x, y = a.age[a.PID == 0].values, a.age[a.PID == 6].values
    table(c, "ages.csv", ["DEM:DOUBLE", "REP:DOUBLE"], [[float(x[k]) if k < len(x) else None,
                                                        float(y[k]) if k < len(y) else None] for k in range(len(x))])
    c.file("none.csv", PARAMS)
    rows = c.call("kib", "TTEST", "--in", "data=ages.csv", "--in", "iargs=none.csv", "--out", "result=-")
    stat = {r[0]: r[1] for r in rows[1:] if len(r) == 2}
    welch = stats.ttest_ind(x, y, equal_var=False)
    c.near("TTEST's t-value", stat.get("t-value"), welch.statistic, 1e-10)
    c.near("TTEST's p-value", stat.get("p-value"), welch.pvalue, 1e-10)
    c.expect("scipy's t %r, the note 1.19814" % welch.statistic, round(welch.statistic, 5) == 1.19814)
    for first, degrees in ((len(a), math.inf), (60, None)):
        part = a.iloc[:first]
        groups = {str(int(g)): part.age[part.PID == g].values for g in sorted(part.PID.unique())}
        table(c, "by_party.csv", ["PARTY:VARCHAR", "AGE:DOUBLE"], [[str(int(g)), float(v)] for g, v in
                                                                     zip(part.PID, part.age)])
        rows = c.call("kib", "ANOVAONEWAY", "--in", "DATA=by_party.csv", "--in", "PARAMETERS=none.csv", "--out",
                      "MULTIPLE_COMPARISON=-")
        error = len(part) - len(groups)
        mse = sum(((v - v.mean()) ** 2).sum() for v in groups.values()) / error
        df = degrees if degrees else error
        for r in rows[1:]:
            u, v = groups[r[0]], groups[r[1]]
            q = abs(u.mean() - v.mean()) / math.sqrt(mse / 2 * (1 / len(u) + 1 / len(v)))
            c.near("ANOVAONEWAY's Tukey-Kramer p-value of %s and %s (%d rows)" % (r[0], r[1], first), r[4],
                   stats.studentized_range.sf(q, len(groups), df), 1e-8)
    u, v = a.age[a.PID == 1].values, a.age[a.PID == 4].values
    q = abs(u.mean() - v.mean()) / math.sqrt(265.4994723771563 / 2 * (1 / len(u) + 1 / len(v)))
    c.expect("scipy's p-values of groups 1 and 4, the note 0.13261 and 0.13384",
             round(stats.studentized_range.sf(q, 7, math.inf), 5) == 0.13261 and
             round(stats.studentized_range.sf(q, 7, 937), 5) == 0.13384)


def forest_error(c):
    """A regression forest's out-of-bag ERROR is a root mean squared error: its square is near
    scikit-learn's out-of-bag mean squared error of a like forest, not the error itself."""
    d = datasets.load_diabetes()
    table(c, "diabetes.csv", ["ID:INTEGER"] + ["%s:DOUBLE" % n.upper() for n in d.feature_names] + ["Y:DOUBLE"],
          [[k] + [float(v) for v in r] + [float(d.target[k])] for k, r in enumerate(d.data)])
    c.file("forest.csv", PARAMS + "HAS_ID,1,,\nTREES_NUM,60,,\nSEED,7,,\nTRY_NUM,3,,\n")
    rows = c.call("kib", "RANDOMFOREST_ANY", "--in", "DATA=diabetes.csv", "--in", "PARAMETERS=forest.csv", "--out",
                  "OUT_OF_BAG=-")
    forest = RandomForestRegressor(60, max_features=3, min_samples_leaf=5, oob_score=True, random_state=0)
    mse = numpy.mean((forest.fit(d.data, d.target).oob_prediction_ - d.target) ** 2)
    error = float(rows[-1][1]) if len(rows) == 61 else math.nan
    c.expect("RANDOMFOREST_ANY's last out-of-bag ERROR %r, scikit-learn's out-of-bag mean squared error %r" %
             (error, mse), 0.8 < error ** 2 / mse < 1.25)


def forecast_ids(c, root):
    arima = os.path.join(root, "examples", "arima")
    model = c.call("kib", "ARIMATRAIN", "--in", "DATA=" + os.path.join(arima, "deaths_campaign.csv"), "--in",
                   "PARAMETERS=" + os.path.join(arima, "params_train.csv"), "--out", "MODEL=-")
    with open(c.path("arimax.csv"), "w", encoding="utf-8", newline="") as f:
        csv.writer(f).writerows(model)
    rows = c.call("kib", "ARIMAXFORECAST", "--in", "DATA=" + os.path.join(arima, "future_campaign.csv"), "--in",
                  "MODEL=arimax.csv", "--in", "PARAMETERS=" + os.path.join(arima, "params_xforecast.csv"), "--out",
                  "STATISTICS=-")
    with open(os.path.join(arima, "future_campaign.csv"), encoding="utf-8") as f:
        future = [r[0] for r in list(csv.reader(f))[1:]]
    c.expect("ARIMAXFORECAST's IDs %s for the future rows %s" % ([r[0] for r in rows[1:]], future),
             future[0] == "73" and [r[0] for r in rows[1:]] == [str(k) for k in range(len(future))])


def main():
    root, zfncall, kib, doq = (os.path.abspath(a) for a in sys.argv[1:5])
    libraries = {"kib": kib, "doq": doq}
    failures = []
    described = {}
    for library, entry, text in NOTES:
        if (library, entry) not in described:
            r = subprocess.run([zfncall, "describe", libraries[library], entry], capture_output=True, text=True)
            described[(library, entry)] = " ".join(r.stdout.split())
        if " ".join(text.split()) not in described[(library, entry)]:
            failures.append("describe %s does not say: %s" % (entry, text))
    with tempfile.TemporaryDirectory() as folder:
        c = Calls(zfncall, libraries, folder)
        for check in (smoothing, multiclass_auc, link_prediction, payment, condition_index, naive_bayes, glm, layouts,
                      pca_without_id, per_group_ids, per_group_columns, number_of_periods, mixture, agglomeration, croston,
                      decomposition, white_noise, association_rules, page_rank, distribution_fit, tests_of_means,
                      forest_error):
            check(c)
        svm_search(c, root)
        forecast_ids(c, root)
        failures += c.failures
    for f in failures:
        print("FAIL:", f)
    print("%d notes and calls checked, %d failed" % (len(NOTES), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""What describe and zfncall's warnings say a function does, against what the function does:

  describe_claims_test.py SOURCE_ROOT ZFNCALL LIBZFNKIB LIBZFNDOQ

- CREATE_KIB_MODEL_STATE takes exactly the ALGORITHM codes tools/zfncall/data/codes.tsv names:
  every other code from 1 to 30 is refused as an invalid algorithm, none of the named ones is; with
  one model table it refuses for want of their tables exactly the four families describe names.
- KMEANS takes the DISTANCE_LEVEL codes describe marks as taken outside the valid values.
- CPDETECTION_ANY refuses exactly the solver and cost pairs its COSTFUNCTION note lists, and
  describe shows the note; Opt and Pelt refuse the penalties mBIC and Oracle, AdpPelt takes them.
- MOVINGAVERAGEANDSUM takes exactly the seven (style, method) pairs describe lists under
  AVERAGEMETHOD, with the averages the note gives (hand-derived on a four-value series).
- SVMTRAIN_ANY's search on examples/svm: zfncall warns that it does not read TIME_OUT, and says
  nothing of the undocumented names it reads (describe lists them), nor "may ignore it".
- DBSCAN counts MINPTS without the point itself, as describe says.
- SCALINGRANGE_ANY refuses the Z-SCORE_METHOD values outside its documented ones where it reads the
  parameter, and describe claims none of them.
- KDE_ANY's default bandwidth and log density against the formulas, and describe's codes and notes.
- LDAFIT_ANY projects only with DO_PROJECTION 1, as describe says.
- SAMPLING without SAMPLING_METHOD samples as with 7, as describe says.
- KNN and KNN_ANY take K_NEAREST_NEIGHBOURS up to the training rows, as describe says.
- CORRELATIONFUNCTION's cross-correlation lags run as describe says, and THREAD_NUMBER is not read.
- PREDICTWITHMLP_ANY's SOFTMAX_VALUE stays within the bound describe gives for a sigmoid output.
- GBDT_ANY and HGBT_ANY leave out the rows with a NULL label, and zfncall counts them; their per-group
  forms in each group, counted per group.
- CONV2BINARYVECTOR's RESULT is laid out from OUT_PUT_COLUMNS.
- UNIVARSTAT's quartiles follow the rule describe gives.
- GBDT_ANY and GBDTTRAIN take exactly the CV_METRIC names describe lists (a regression RMSE and MAE),
  with the default and the REF_METRIC rule it gives; RANDOMFORESTSCORING reads THREAD_RATIO,
  MISSING_REPLACEMENT and BLOCK_SIZE as describe and zfncall say.
- The notes that state a number or a rule, each against a call and a value derived by hand: the elastic
  net's standardisation and THRESHOLD of LRREGRESSION, imputation into INTEGER columns, Mauchly's test,
  CPDETECTION_ANY's unscaled cost, COXPHPREDICT's risk, LOGISTICREGRESSION's rows and labels, GLM's aic
  and HANDLE_MISSING, SOM's IS_ADJACENT and STATS, SEASONALITYTEST's ALPHA, DISTRPROB's _LIB_TYPE, PRESENTVALUE,
  LINEARAVERAGE; GROW's whole periods and rates inf and NaN, SEASONALSIMPLE's phases of index 0 under each
  trend, the weights MOVINGAVERAGEANDSUM's centred weighted average takes.
- LRWITHSEASONALADJUST and its _ANY form refuse an invalid SEASONAL_HANDLE_METHOD with every SEASONALITY,
  as describe says.
"""
import csv
import json
import math
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "zfncall"))
from probe_parameters import Batches  # noqa: E402

HEADER = "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\n"

# The calls go through a zfncall batch for each folder they run in (the library loaded once, each
# call still a process of its own as zfncall call runs it), its output files in a folder of
# OUTPUTS[0]; describe's output is the same for every call of an entry, and shown once.
OUTPUTS, BATCHES, DESCRIBED = [], {}, {}


def run(zfncall, *args, cwd=None):
    if args[0] == "describe":
        if args not in DESCRIBED:
            DESCRIBED[args] = subprocess.run([zfncall] + list(args), capture_output=True, text=True, cwd=cwd)
        return DESCRIBED[args]
    if args[0] != "call" or not OUTPUTS:
        return subprocess.run([zfncall] + list(args), capture_output=True, text=True, cwd=cwd)
    folder = os.path.abspath(cwd or os.getcwd())
    if folder not in BATCHES:
        files = os.path.join(OUTPUTS[0], str(len(BATCHES)))
        os.mkdir(files)
        BATCHES[folder] = Batches(zfncall, folder, files)
    r = BATCHES[folder].call([zfncall] + list(args), dict(os.environ))
    return r if r is not None else subprocess.CompletedProcess(args, 1, "", "zfncall: the call did not end")


def flat(text):
    return " ".join(text.split())


def write(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def codes_rows(root):
    with open(os.path.join(root, "tools", "zfncall", "data", "codes.tsv"), encoding="utf-8") as f:
        return [line.rstrip("\n").split("\t") for line in f if line.strip() and not line.startswith("#")]


def main():
    root, zfncall, kib, doq = (os.path.abspath(a) for a in sys.argv[1:5])
    failures = []
    rows = codes_rows(root)
    work = tempfile.mkdtemp(prefix="describe_claims_")
    OUTPUTS.append(os.path.join(work, "batches"))
    os.mkdir(OUTPUTS[0])

    # Model-state algorithms: the named codes are the registered ones.
    named = {r[3] for r in rows if r[2] == "ALGORITHM" and re.fullmatch(r[1], "CREATE_KIB_MODEL_STATE")} - {"-"}
    model = os.path.join(work, "model.csv")
    write(model, "ID:INTEGER,MODEL:VARCHAR\n1,{}\n")
    for code in range(1, 31):
        params = os.path.join(work, "state.csv")
        write(params, HEADER + "ALGORITHM,%d,,\n" % code)
        r = run(zfncall, "call", kib, "CREATE_KIB_MODEL_STATE", "--in", "MODEL=" + model, "--in", "PARAMETERS=" + params)
        invalid = "Specified algorithm %d is not valid" % code in r.stderr
        if invalid == (str(code) in named):
            failures.append("CREATE_KIB_MODEL_STATE ALGORITHM %d: %s, codes.tsv %s" %
                            (code, "refused" if invalid else "taken", "names it" if str(code) in named else "not"))
        # the families of several model tables, which describe says the one-table form refuses
        several = code in (5, 8, 11, 24)
        if several != bool(re.search(r"tables (are|is) (required|needed)|needs the .* tables", r.stderr, re.I)):
            failures.append("CREATE_KIB_MODEL_STATE ALGORITHM %d with one model table: %s" % (code, r.stderr.strip()[:200]))
    note = flat(run(zfncall, "describe", kib, "CREATE_KIB_MODEL_STATE").stdout)
    if "5 (the topic model's three), 8 (PCA's LOADINGS and SCALING_INFORMATION), 11 (FRM's three) and 24" not in note:
        failures.append("CREATE_KIB_MODEL_STATE describe does not say which algorithms one model table refuses")

    # K-means takes the codes describe's header line shows in the set beside the documented ones.
    out = run(zfncall, "describe", kib, "KMEANS").stdout
    shown = re.search(r"  DISTANCE_LEVEL  Integer  optional  valid \{([^}]*)\} \(documented \{([^}]*)\}\)", out)
    marked = sorted(set(shown.group(1).split(",")) - set(shown.group(2).split(","))) if shown else []
    if not marked:
        failures.append("KMEANS describe shows no DISTANCE_LEVEL code beside the documented ones")
    customers = os.path.join(root, "examples", "kmeans", "customers.csv")
    categorical = os.path.join(work, "channels.csv")
    with open(customers, encoding="utf-8") as f:
        table = list(csv.reader(f))
    write(categorical, "ID:INTEGER,CHANNEL:VARCHAR\n" + "".join("%s,%s\n" % (t[0], t[3]) for t in table[1:]))
    for code in marked:
        params = os.path.join(work, "kmeans.csv")
        write(params, HEADER + "GROUP_NUMBER,2,,\nINIT_TYPE,1,,\nDISTANCE_LEVEL,%s,,\n" % code)
        # Jaccard (5) takes categorical columns only: called on the channel column alone.
        data = categorical if code == "5" else customers
        r = run(zfncall, "call", kib, "KMEANS", "--in", "DATA=" + data, "--in", "PARAMETERS=" + params)
        if r.returncode != 0:
            failures.append("KMEANS DISTANCE_LEVEL %s, marked taken, is refused: %s" % (code, r.stderr.strip()))

    # Change-point pairs.
    note = [r[4] for r in rows if r[1] == "CPDETECTION_ANY" and r[2] == "COSTFUNCTION" and r[3] == "-"]
    sensors = os.path.join(root, "examples", "time_series", "sensors.csv")
    if len(note) != 1:
        failures.append("CPDETECTION_ANY: no note on COSTFUNCTION")
    else:
        refused = {}
        for part in note[0].split(": ", 1)[1].split("; "):
            solvers, costs = part.split(" with ")
            for s in re.findall(r"\w+", solvers.replace(" and ", ", ")):
                refused.setdefault(s, set()).update(re.findall(r"\w+", costs.replace(" or ", ", ")))
        if flat(note[0]) not in flat(run(zfncall, "describe", kib, "CPDETECTION_ANY").stdout):
            failures.append("CPDETECTION_ANY: describe does not show the COSTFUNCTION note")
        for solver in ("Opt", "Pelt", "AdpPelt", "PrunedDP"):
            for cost in ("Normal_MSE", "Normal_RBF", "Normal_MHLB", "Normal_MV", "Normal_M", "Linear", "Poisson",
                         "Exponential", "Gamma", "NegBinomial"):
                params = os.path.join(work, "cp.csv")
                write(params, HEADER + "SOLVER,,,%s\nCOSTFUNCTION,,,%s\nPENALTY,,,BIC\n" % (solver, cost))
                r = run(zfncall, "call", kib, "CPDETECTION_ANY", "--in", "DATA=" + sensors, "--in",
                        "PARAMETERS=" + params, "--out", "CPLIST=" + os.path.join(work, "cp_out.csv"))
                mismatch = "does not support parameter: %s" % cost in r.stderr
                if mismatch != (cost in refused.get(solver, set())) or (not mismatch and r.returncode != 0):
                    failures.append("CPDETECTION_ANY %s with %s: %s" % (solver, cost, r.stderr.strip() or "taken"))

    # Penalties: Opt and Pelt refuse mBIC and Oracle; AdpPelt, which searches its own, takes them.
    for solver in ("Opt", "Pelt", "AdpPelt"):
        for penalty in ("mBIC", "Oracle"):
            params = os.path.join(work, "cp.csv")
            write(params, HEADER + "SOLVER,,,%s\nCOSTFUNCTION,,,Normal_MSE\nPENALTY,,,%s\n" % (solver, penalty))
            r = run(zfncall, "call", kib, "CPDETECTION_ANY", "--in", "DATA=" + sensors, "--in", "PARAMETERS=" + params,
                    "--out", "CPLIST=" + os.path.join(work, "cp_out.csv"))
            if (r.returncode == 0) != (solver == "AdpPelt"):
                failures.append("CPDETECTION_ANY %s with PENALTY %s: %s" % (solver, penalty, r.stderr.strip() or "taken"))
    if "Opt and Pelt refuse mBIC and Oracle; AdpPelt does not use PENALTY" not in \
            flat(run(zfncall, "describe", kib, "CPDETECTION_ANY").stdout):
        failures.append("CPDETECTION_ANY: describe does not say which solvers refuse mBIC and Oracle")

    # Moving averages: the seven pairs and their averages of 10, 20, 30, 40 over 3 periods
    # (PRIME 100, WEIGHTINGS 1, 2, 1; halves rounded away from zero).
    expected = {(0, 0): [10, 13, 20, 30], (0, 1): [70, 43, 20, 30], (0, 4): [15, 15, 20, 30],
                (1, 2): [10, 20, 30, 40], (1, 3): [13, 20, 30, 37], (1, 4): [13, 20, 30, 38],
                (2, 0): [13, 20, 30, 38]}
    text = flat(run(zfncall, "describe", doq, "MOVINGAVERAGEANDSUM").stdout)
    listed = {(int(a), int(b)) for a, b in re.findall(r"\((\d), (\d)\)", text.split("AVERAGEMETHOD:", 1)[-1])}
    if listed != set(expected):
        failures.append("MOVINGAVERAGEANDSUM: describe lists the pairs %s" % sorted(listed))
    files = {}
    for name, body in (("ORIGINAL", "V:DOUBLE\n10\n20\n30\n40\n"), ("PRIME", "P:DOUBLE\n100\n"),
                       ("AVERAGEPERIODS", "W:INTEGER\n3\n"), ("WEIGHTINGS", "G1:INTEGER,G2:INTEGER,G3:INTEGER\n1,2,1\n")):
        files[name] = os.path.join(work, name + ".csv")
        write(files[name], body)
    for style in range(3):
        for method in range(5):
            for name, value in (("AVERAGESTYLE", style), ("AVERAGEMETHOD", method)):
                files[name] = os.path.join(work, name + ".csv")
                write(files[name], "C:INTEGER\n%d\n" % value)
            args = ["call", doq, "MOVINGAVERAGEANDSUM", "--layout", "result=R DOUBLE"]
            for name in ("ORIGINAL", "AVERAGESTYLE", "AVERAGEMETHOD", "PRIME", "AVERAGEPERIODS", "WEIGHTINGS"):
                args += ["--in", "%s=%s" % (name, files[name])]
            r = run(zfncall, *args)
            lines = [line for line in r.stdout.split("\n") if line and not line.startswith("#")]
            got = [float(v) for v in lines[1:]] if r.returncode == 0 else None
            want = expected.get((style, method))
            if (got is None) != (want is None) or (want is not None and got != want):
                failures.append("MOVINGAVERAGEANDSUM (%d, %d): %s" % (style, method, got if got else r.stderr.strip()))

    # The search parameters of SVMTRAIN_ANY.
    svm = os.path.join(root, "examples", "svm")
    params = os.path.join(work, "search.csv")
    with open(os.path.join(svm, "params_search.csv"), encoding="utf-8") as f:
        write(params, f.read() + "TIME_OUT,10,,\n")
    r = run(zfncall, "call", kib, "SVMTRAIN_ANY", "--in", "DATA=flowers.csv", "--in", "PARAMETERS=" + params, "--out",
            "PARAMETER=" + os.path.join(work, "chosen.csv"), cwd=svm)
    if r.returncode != 0 or "may ignore it" in r.stderr:
        failures.append("SVMTRAIN_ANY search: %s" % r.stderr.strip())
    if "warning: SVMTRAIN_ANY does not read the parameter TIME_OUT" not in r.stderr:
        failures.append("SVMTRAIN_ANY search: zfncall does not say that it does not read TIME_OUT")
    # (the names it reads though they are not documented: one line, TIME_OUT's)
    if len(r.stderr.strip().splitlines()) != 1:
        failures.append("SVMTRAIN_ANY search: more than the TIME_OUT warning: %s" % r.stderr.strip())
    shown = run(zfncall, "describe", kib, "SVMTRAIN_ANY").stdout
    for name in ("PARAM_SEARCH_STRATEGY", "RESAMPLING_METHOD", "EVALUATION_METRIC"):
        if "\n  %s  STRINGARGS" % name not in shown:
            failures.append("SVMTRAIN_ANY: describe does not list %s among the names it reads" % name)

    # DBSCAN: on 0, 1, 2 (and 10) with RADIUS 1 the middle point has two neighbours besides itself.
    data = os.path.join(work, "line.csv")
    write(data, "ID:INTEGER,X:DOUBLE\n1,0\n2,1\n3,2\n4,10\n")
    for minpts, clustered in ((2, True), (3, False)):
        params = os.path.join(work, "dbscan.csv")
        write(params, HEADER + "MINPTS,%d,,\nRADIUS,,1.0,\nAUTO_PARAM,,,false\n" % minpts)
        r = run(zfncall, "call", kib, "DBSCAN", "--in", "DATA=" + data, "--in", "PARAMETERS=" + params)
        labels = [line.split(",")[1] for line in r.stdout.split("\n")[1:] if "," in line and ":" not in line]
        if r.returncode != 0 or (labels[:3] == ["0", "0", "0"]) != clustered:
            failures.append("DBSCAN MINPTS %d: %s" % (minpts, r.stdout + r.stderr))
    if "the point itself does not" not in flat(run(zfncall, "describe", kib, "DBSCAN").stdout):
        failures.append("DBSCAN: describe does not say how MINPTS counts")

    # The Apriori entries: without UBIQUITOUS an item in every basket is kept (the default applied is
    # 2.0), with 1.0 it is left out; describe of each entry gives the applied default.
    data = os.path.join(work, "baskets.csv")
    write(data, "T:INTEGER,I:VARCHAR\n1,a\n1,b\n2,a\n2,b\n3,a\n3,c\n4,a\n")
    for entry, inputs, output in (("APRIORIRULE", ("DATA", "PARAMETERS"), "RESULT"),
                                  ("APRIORIRULE_ANY", ("DATA", "PARAMETERS"), "RESULT"),
                                  ("APRIORIRULE__OVERLOAD_2_1", ("transaction", "args"), "result"),
                                  ("APRIORIRULE2", ("DATA", "PARAMETERS"), "STATISTICAL"),
                                  ("APRIORIRULE2_ANY", ("DATA", "PARAMETERS"), "STATISTICS")):
        counts = {}
        for ubiquitous in ("", "2.0", "1.0"):
            params = os.path.join(work, "apriori.csv")
            write(params, HEADER + "MIN_SUPPORT,,0.2,\nMIN_CONFIDENCE,,0.1,\n" +
                  ("UBIQUITOUS,,%s,\n" % ubiquitous if ubiquitous else ""))
            rules = os.path.join(work, "rules.csv")
            r = run(zfncall, "call", kib, entry, "--in", "%s=%s" % (inputs[0], data), "--in",
                    "%s=%s" % (inputs[1], params), "--out", "%s=%s" % (output, rules), "-q")
            counts[ubiquitous] = len(open(rules).read().splitlines()) - 1 if r.returncode == 0 else r.stderr.strip()
        # a => b, b => a, a => c, c => a with a kept; none without it
        if counts != {"": 4, "2.0": 4, "1.0": 0}:
            failures.append("%s UBIQUITOUS absent, 2.0, 1.0: rules %s" % (entry, counts))
        # (the entry that documents no parameters lists it among those it reads)
        if not re.search(r"  UBIQUITOUS  (Double  optional|DOUBLEARGS)  valid \(MIN_SUPPORT,\+INF\)( \(documented "
                         r"\(0,\+INF\)\))?  default 2\.0", run(zfncall, "describe", kib, entry).stdout):
            failures.append("%s: describe does not give UBIQUITOUS's applied default" % entry)

    # Values describe once said a function takes, recorded from calls that never apply the
    # parameter: where it applies they are refused, and describe no longer claims them.
    scale = os.path.join(work, "scale.csv")
    write(scale, "ID:INTEGER,X:DOUBLE,Y:DOUBLE\n1,1,4\n2,2,7\n3,4,5\n4,8,1\n")
    for entry, parameter, value, setting, data in (
            ("SCALINGRANGE_ANY", "Z-SCORE_METHOD", "3", "SCALING_METHOD,1,,\n", scale),
            ("SCALINGRANGE_ANY", "Z-SCORE_METHOD", "-1", "SCALING_METHOD,1,,\n", scale)):
        text = flat(run(zfncall, "describe", kib, entry).stdout)
        m = re.search(r"  %s  .*?(?=  [A-Z][A-Z0-9_-]+  (Integer|Double|Varchar)|$)" % re.escape(parameter), text)
        claimed = m is not None and re.search(r"takes also [^.;]*\b%s\b" % re.escape(value), m.group(0))
        if claimed:
            failures.append("%s %s: describe still says the function takes %s" % (entry, parameter, value))
        params = os.path.join(work, "claim.csv")
        write(params, HEADER + setting + "%s,%s,,\n" % (parameter, value))
        if run(zfncall, "call", kib, entry, "--in", "DATA=" + data, "--in", "PARAMETERS=" + params).returncode == 0:
            failures.append("%s %s %s: taken where the parameter applies" % (entry, parameter, value))

    # KDE_ANY: without BANDWIDTH the rule of thumb 1.06 min(sd, IQR/1.34) n^-0.2 on the first column
    # (here sd = 1.5811388300841898, IQR/1.34 = 1.8656716417910446: h = 1.214735905665934, by hand),
    # and DENSITY_VALUE is the natural log of the Gaussian kernel density (computed here).
    points = [1.0, 2.0, 3.0, 4.0, 5.0]
    kde = os.path.join(work, "kde.csv")
    write(kde, "ID:INTEGER,X:DOUBLE\n" + "".join("%d,%r\n" % (i + 1, x) for i, x in enumerate(points)))
    h = 1.06 * 1.5811388300841898 * len(points) ** -0.2
    for rows in ("", "BANDWIDTH,,%r,\n" % h):
        params = os.path.join(work, "kdeparams.csv")
        write(params, HEADER + "METHOD,0,,\n" + rows)
        r = run(zfncall, "call", kib, "KDE_ANY", "--in", "FITTING_DATA=" + kde, "--in", "SCORING_DATA=" + kde, "--in",
                "PARAMETERS=" + params, "--out", "RESULT=-")
        got = [float(line.split(",")[1]) for line in r.stdout.split("\n")[1:] if "," in line]
        want = [math.log(sum(math.exp(-0.5 * ((x - y) / h) ** 2) for y in points) / len(points) /
                         (h * math.sqrt(2 * math.pi))) for x in points]
        if len(got) != len(want) or any(abs(a - b) > 1e-9 * (1 + abs(b)) for a, b in zip(got, want)):
            failures.append("KDE_ANY %s: %s, by hand %s" % (rows.strip() or "default bandwidth", got or r.stderr, want))
    text = flat(run(zfncall, "describe", kib, "KDE_ANY").stdout)
    for said in ("0 Gaussian (the default)", "5 cosine", "natural logarithm of the estimated density",
                 "the rule of thumb"):
        if said not in text:
            failures.append("KDE_ANY: describe does not say \"%s\"" % said)

    # LDAFIT_ANY: without DO_PROJECTION no projection is computed, as describe's note says.
    lda = os.path.join(work, "lda.csv")
    write(lda, "ID:INTEGER,X1:DOUBLE,X2:DOUBLE,CLASS:VARCHAR\n1,1,2,a\n2,2,1,a\n3,1.5,1.8,a\n4,5,6,b\n5,6,5,b\n"
               "6,5.5,6.2,b\n7,9,1,c\n8,10,2,c\n9,9.4,1.3,c\n")
    filled = {}
    for rows in ("", "DO_PROJECTION,1,,\n"):
        params = os.path.join(work, "ldaparams.csv")
        write(params, HEADER + rows)
        r = run(zfncall, "call", kib, "LDAFIT_ANY", "--in", "DATA=" + lda, "--in", "PARAMETERS=" + params, "--out",
                "PROJECTION_INFO=-")
        filled[rows] = r.returncode == 0 and len([l for l in r.stdout.split("\n") if l]) > 1
    if filled.get("") or not filled.get("DO_PROJECTION,1,,\n"):
        failures.append("LDAFIT_ANY DO_PROJECTION: projection without it %s, with 1 %s" % (filled.get(""),
                                                                                           filled.get("DO_PROJECTION,1,,\n")))
    if not re.search(r"  DO_PROJECTION  Integer  optional  .*default 0 \(documented 1\)",
                     run(zfncall, "describe", kib, "LDAFIT_ANY").stdout):
        failures.append("LDAFIT_ANY: describe does not give DO_PROJECTION's applied default")

    # SAMPLING: marked required, SAMPLING_METHOD defaults to 7 (simple random with replacement
    # without a COLUMN_CHOOSE row), as describe says.
    sample = os.path.join(work, "sample.csv")
    write(sample, "ID:INTEGER,X:DOUBLE\n" + "".join("%d,%d\n" % (i, i) for i in range(1, 21)))
    drawn = {}
    for method in ("", "SAMPLING_METHOD,7,,\n", "SAMPLING_METHOD,0,,\n"):
        params = os.path.join(work, "sampling.csv")
        write(params, HEADER + "SAMPLING_SIZE,5,,\nRANDOM_SEED,5,,\n" + method)
        drawn[method] = run(zfncall, "call", kib, "SAMPLING", "--in", "DATA=" + sample, "--in", "PARAMETERS=" + params).stdout
    if drawn[""] != drawn["SAMPLING_METHOD,7,,\n"] or drawn[""] == drawn["SAMPLING_METHOD,0,,\n"] or not drawn[""]:
        failures.append("SAMPLING without SAMPLING_METHOD: %s" % drawn)
    if "  SAMPLING_METHOD  Integer  optional (documented required)  valid {0,1,2,3,4,5,6,7,8}  default 7\n" \
            not in run(zfncall, "describe", kib, "SAMPLING").stdout:
        failures.append("SAMPLING: describe does not give SAMPLING_METHOD's default")

    # KNN: K_NEAREST_NEIGHBOURS up to the training rows (12 here), one more refused, as describe says.
    train = os.path.join(work, "knn.csv")
    write(train, "ID:INTEGER,A:INTEGER,B:INTEGER,C:INTEGER\n" +
          "".join("%d,%d,%d,%d\n" % (i, (7 * i) % 11, (5 * i) % 13, i % 3) for i in range(1, 13)))
    for entry in ("KNN", "KNN_ANY"):
        for k, taken in ((12, True), (13, False)):
            params = os.path.join(work, "knnparams.csv")
            write(params, HEADER + "K_NEAREST_NEIGHBOURS,%d,,\n" % k)
            r = run(zfncall, "call", kib, entry, "--in", "TRAINING_DATA=" + train, "--in", "CLASS_DATA=" + train, "--in",
                    "PARAMETERS=" + params)
            if (r.returncode == 0) != taken:
                failures.append("%s K_NEAREST_NEIGHBOURS %d: %s" % (entry, k, r.stderr.strip() or "taken"))
        if "  K_NEAREST_NEIGHBOURS  Integer  optional  valid [1,n], n the rows of TRAINING_DATA" \
                not in run(zfncall, "describe", kib, entry).stdout:
            failures.append("%s: describe does not bound K_NEAREST_NEIGHBOURS" % entry)

    # CORRELATIONFUNCTION of two series: the row of lag k pairs x at t with y at t + k (computed
    # here), and zfncall says that THREAD_NUMBER is not read.
    x, y = [1, 3, 2, 5, 4, 6], [2, 1, 5, 3, 6, 4]
    series = os.path.join(work, "two_series.csv")
    write(series, "ID:INTEGER,X:DOUBLE,Y:DOUBLE\n" + "".join("%d,%d,%d\n" % (i + 1, a, b) for i, (a, b) in enumerate(zip(x, y))))
    params = os.path.join(work, "cf.csv")
    write(params, HEADER + "MAX_LAG,1,,\nTHREAD_NUMBER,2,,\n")
    r = run(zfncall, "call", kib, "CORRELATIONFUNCTION", "--in", "DATA=" + series, "--in", "PARAMETERS=" + params)
    mx, my = sum(x) / len(x), sum(y) / len(y)
    norm = math.sqrt(sum((a - mx) ** 2 for a in x) * sum((b - my) ** 2 for b in y))
    want = {}
    for k in (-1, 0, 1):
        g = sum((x[t] - mx) * (y[t + k] - my) for t in range(len(x)) if 0 <= t + k < len(y))
        want[k] = (g / len(x), g / norm)
    got = {int(line.split(",")[0]): (float(line.split(",")[1]), float(line.split(",")[2]))
           for line in r.stdout.split("\n") if re.match(r"-?\d+,", line)}
    if set(got) != set(want) or any(abs(got[k][i] - want[k][i]) > 1e-12 for k in want for i in (0, 1)):
        failures.append("CORRELATIONFUNCTION two series: %s, by hand %s" % (got or r.stderr, want))
    if "CORRELATIONFUNCTION does not read the parameter THREAD_NUMBER" not in r.stderr:
        failures.append("CORRELATIONFUNCTION: no warning that THREAD_NUMBER is not read: %s" % r.stderr)

    # PREDICTWITHMLP_ANY: with a sigmoid output (code 3, values from 0 to 1) SOFTMAX_VALUE never exceeds
    # e/(e + k - 1), here 0.7310585786300049 for two classes, as describe says.
    mlp = os.path.join(root, "examples", "mlp")
    model = os.path.join(work, "mlp_model.csv")
    r = run(zfncall, "call", kib, "CREATEMLP_ANY", "--in", "DATA=customers.csv", "--in", "PARAMETERS=params_train.csv",
            "--out", "MODEL=" + model, cwd=mlp)
    s = run(zfncall, "call", kib, "PREDICTWITHMLP_ANY", "--in", "DATA=customers.csv", "--in", "MODEL=" + model,
            "--in", "PARAMETERS=params_predict.csv", "--out", "SOFTMAX=-", cwd=mlp)
    values = [float(line.split(",")[2]) for line in s.stdout.split("\n")[1:] if line.count(",") == 2]
    bound = math.e / (math.e + 1)
    if r.returncode != 0 or not values or max(values) > bound + 1e-12:
        failures.append("PREDICTWITHMLP_ANY SOFTMAX_VALUE: %s above %r" % (values or r.stderr + s.stderr, bound))
    if "at most e/(e + k - 1)" not in flat(run(zfncall, "describe", kib, "PREDICTWITHMLP_ANY").stdout):
        failures.append("PREDICTWITHMLP_ANY: describe does not bound SOFTMAX_VALUE")

    # GBDT_ANY and HGBT_ANY leave the rows with a NULL label out, as describe says: the model equals
    # the one trained without those rows, and zfncall gives their count.
    for entry, folder, params, source, label in (("GBDT_ANY", "gbdt", "params_regression.csv", "houses.csv", "PRICE"),
                                                 ("HGBT_ANY", "hgbt", "params_train.csv", "customers.csv", "CHURN")):
        here = os.path.join(root, "examples", folder)
        with open(os.path.join(here, source), encoding="utf-8") as f:
            lines = f.read().splitlines()
        blanked = [l if i not in (2, 4) else l.rsplit(",", 1)[0] + "," for i, l in enumerate(lines)]
        kept = [l for i, l in enumerate(lines) if i not in (2, 4)]
        models = []
        for name, body in (("blanked", blanked), ("kept", kept)):
            data = os.path.join(work, "%s_%s.csv" % (entry, name))
            write(data, "\n".join(body) + "\n")
            r = run(zfncall, "call", kib, entry, "--in", "DATA=" + data, "--in", "PARAMETERS=" + params,
                    "--out", "MODEL=-", cwd=here)
            models.append((r.returncode, r.stdout, r.stderr))
        if models[0][0] != 0 or models[0][:2] != models[1][:2]:
            failures.append("%s: the model with NULL labels differs from the one without their rows" % entry)
        said = "%s leaves out the 2 of %d rows of DATA whose label %s is NULL" % (entry, len(lines) - 1, label)
        if said not in models[0][2] or "leaves out" in models[1][2]:
            failures.append("%s: no warning \"%s\": %s" % (entry, said, models[0][2]))
        if "label is NULL are left out" not in flat(run(zfncall, "describe", kib, entry).stdout):
            failures.append("%s: describe does not say that rows with a NULL label are left out" % entry)

    # Their per-group forms do the same in each group, and zfncall counts the rows per group; a group
    # whose parameters say ALLOW_MISSING_DEPENDENT 0 refuses the NULL itself and gets no warning.
    special = "KIB_MASSIVE_PROCESSING_SPECIAL_GROUP_ID"
    for entry, folder, source, label, extra in (
            ("MASSIVE_HGBT", "hgbt", "customers.csv", "CHURN", ""),
            ("MASSIVE_GBDTTRAIN", "gbdt", "houses.csv", "PRICE", "B,HAS_ID,1,,\nB,ITER_NUM,5,,\nB,ALLOW_MISSING_DEPENDENT,0,,\n"),
            ("MASSIVE_GBDTTRAIN__OVERLOAD_2_6", "gbdt", "houses.csv", "PRICE", "")):
        with open(os.path.join(root, "examples", folder, source), encoding="utf-8") as f:
            lines = f.read().splitlines()
        grouped = [("A" if i <= 20 else "B") + "," + l for i, l in enumerate(lines) if i > 0]
        blanked = [l if i not in (1, 3, 25) else l.rsplit(",", 1)[0] + "," for i, l in enumerate(grouped)]
        kept = [l for i, l in enumerate(grouped) if i not in (1, 3, 25)]
        params = os.path.join(work, "massive_params.csv")
        write(params, "GROUP_ID:VARCHAR,NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\n"
              "%s,HAS_ID,1,,\n%s,ITER_NUM,5,,\n" % (special, special) + extra)
        models = []
        for name, body in (("blanked", blanked), ("kept", kept)):
            data = os.path.join(work, "%s_%s.csv" % (entry, name))
            write(data, "G:VARCHAR," + lines[0] + "\n" + "\n".join(body) + "\n")
            r = run(zfncall, "call", kib, entry, "--in", "DATA=" + data, "--in", "PARAMETERS=" + params,
                    "--out", "MODEL=-")
            models.append((r.returncode, r.stdout, r.stderr))
        said = ["%s leaves out the 2 of 20 rows of group A of DATA whose label %s is NULL" % (entry, label)]
        if not extra:
            said.append("%s leaves out the 1 of 20 rows of group B of DATA whose label %s is NULL" % (entry, label))
        if models[0][0] != 0 or (not extra and models[0][:2] != models[1][:2]):
            failures.append("%s: the model with NULL labels differs from the one without their rows" % entry)
        told = [l for l in models[0][2].split("\n") if "leaves out" in l]
        if told != ["zfncall: warning: " + t for t in said] or "leaves out" in models[1][2]:
            failures.append("%s: the warnings %s, not %s" % (entry, told, said))
        if "label is NULL are left out" not in flat(run(zfncall, "describe", kib, entry).stdout):
            failures.append("%s: describe does not say that rows with a NULL label are left out" % entry)

    # CONV2BINARYVECTOR: zfncall lays RESULT out from OUT_PUT_COLUMNS (1 + 2 colours + 3 sizes = 6),
    # and the one-hot columns follow the order the values first appear (by hand).
    onehot = os.path.join(work, "onehot.csv")
    write(onehot, "ID:INTEGER,COLOR:VARCHAR,SIZE:VARCHAR\n1,red,s\n2,blue,m\n3,red,l\n")
    params = os.path.join(work, "onehotparams.csv")
    write(params, HEADER + "OUT_PUT_COLUMNS,6,,\n")
    r = run(zfncall, "call", kib, "CONV2BINARYVECTOR", "--in", "DATA=" + onehot, "--in", "PARAMETERS=" + params,
            "--out", "RESULT=-")
    want = ("ID:INTEGER," + ",".join("BINARY_%d:INTEGER" % k for k in range(1, 6)) +
            "\n1,1,0,1,0,0\n2,0,1,0,1,0\n3,1,0,0,0,1\n")
    if r.returncode != 0 or r.stdout != want:
        failures.append("CONV2BINARYVECTOR: %s, by hand %s" % (r.stdout or r.stderr, want))

    # UNIVARSTAT's quartiles are the medians of the two halves: 1.5 and 4.5 for 1 to 5, as describe says.
    five = os.path.join(work, "five.csv")
    write(five, "X:DOUBLE\n5\n1\n4\n2\n3\n")
    r = run(zfncall, "call", kib, "UNIVARSTAT", "--in", "DATA=" + five, "--out", "RESULT=-")
    if "lower quartile,1.5\nupper quartile,4.5\n" not in r.stdout:
        failures.append("UNIVARSTAT quartiles of 1 to 5: %s" % (r.stdout or r.stderr))
    if "1 to 5 give 1.5 and 4.5" not in flat(run(zfncall, "describe", kib, "UNIVARSTAT").stdout):
        failures.append("UNIVARSTAT: describe does not give the quartile rule")

    def told(lib, entry, text):
        if flat(text) not in flat(run(zfncall, "describe", lib, entry).stdout):
            failures.append("%s: describe does not say \"%s\"" % (entry, text))

    def table(r, name=None):
        """The rows of the CSV zfncall wrote to standard output (of the --print-all section NAME)."""
        text = r.stdout
        if name is not None:
            text = text.split("# %s\n" % name, 1)[-1].split("\n\n", 1)[0]
        return [line.split(",") for line in text.split("\n")[1:] if line and not line.startswith("#")]

    def params(rows):
        path = os.path.join(work, "claim_params.csv")
        write(path, HEADER + "".join(r + "\n" for r in rows))
        return path

    def data(name, body):
        path = os.path.join(work, name)
        write(path, body)
        return path

    # LRREGRESSION's elastic net standardises with the sample standard deviation: on x = 1..5, y = 1, 3, 2,
    # 5, 4 with ENET_LAMBDA 0.3 and ENET_ALPHA 1 the slope is S(b, lambda) / G / sd, with G and b the
    # moments of the standardised x (by hand below); with the divisor n the slope would differ.
    x, y = [1, 2, 3, 4, 5], [1, 3, 2, 5, 4]
    lr = data("lr.csv", "ID:INTEGER,Y:DOUBLE,X:DOUBLE\n" + "".join("%d,%d,%d\n" % (i + 1, b, a) for i, (a, b) in enumerate(zip(x, y))))
    slopes = {}
    for divisor in (len(x) - 1, len(x)):
        mx, my = sum(x) / len(x), sum(y) / len(y)
        sd = math.sqrt(sum((a - mx) ** 2 for a in x) / divisor)
        g = sum(((a - mx) / sd) ** 2 for a in x) / len(x)
        b = sum((a - mx) / sd * (c - my) for a, c in zip(x, y)) / len(x)
        slopes[divisor] = max(b - 0.3, 0) / g / sd
    r = run(zfncall, "call", kib, "LRREGRESSION", "--in", "DATA=" + lr, "--in",
            "PARAMETERS=" + params(["ALG,4,,", "ENET_LAMBDA,,0.3,", "ENET_ALPHA,,1.0,", "HAS_ID,1,,"]), "--out", "COEFFICIENTS=-")
    got = [float(row[1]) for row in table(r) if row[0] == "X"]
    if got != [] and abs(got[0] - slopes[4]) > 1e-12 * abs(slopes[4]) or not got or abs(slopes[4] - slopes[5]) < 1e-3:
        failures.append("LRREGRESSION elastic net slope %s, by hand %r (divisor n: %r)" % (got or r.stderr, slopes[4], slopes[5]))
    told(kib, "LRREGRESSION", "standardised with its sample standard deviation (divisor n - 1)")
    # THRESHOLD: without it ALG 4 and 6 stop as with 1e-5, and 1e-7 moves the coefficients in the fourth digit.
    lr2 = data("lr2.csv", "ID:INTEGER,Y:DOUBLE,X1:DOUBLE,X2:DOUBLE\n" + "".join(
        "%d,%r,%r,%r\n" % (i, 2 * (i / 3.0) - (i / 3.0 + math.sin(i) * 0.3) + math.cos(i * 1.7), i / 3.0,
                           i / 3.0 + math.sin(i) * 0.3) for i in range(1, 21)))
    for alg in (4, 6):
        fits = {}
        for threshold in ("", "THRESHOLD,,1e-5,", "THRESHOLD,,1e-7,"):
            rows = ["ALG,%d,," % alg, "ENET_LAMBDA,,0.05,", "ENET_ALPHA,,0.5,", "HAS_ID,1,,"] + ([threshold] if threshold else [])
            r = run(zfncall, "call", kib, "LRREGRESSION", "--in", "DATA=" + lr2, "--in", "PARAMETERS=" + params(rows),
                    "--out", "COEFFICIENTS=-")
            fits[threshold] = [float(row[1]) for row in table(r) if row[0] in ("X1", "X2")]
        if (len(fits[""]) != 2 or fits[""] != fits["THRESHOLD,,1e-5,"] or
                max(abs(a - b) / abs(b) for a, b in zip(fits[""], fits["THRESHOLD,,1e-7,"])) < 1e-4):
            failures.append("LRREGRESSION ALG %d THRESHOLD: %s" % (alg, fits))
    told(kib, "LRREGRESSION", "THRESHOLD Double optional valid (0,+INF) default 1e-5, 1e-7 with ALG 8 (documented 1.0e-7)")

    # Imputation into an INTEGER column truncates toward zero: the means 3.75 and -3.75 give 3 and -3.
    imp = data("imp.csv", "ID:INTEGER,N:INTEGER,M:INTEGER,X:DOUBLE\n1,1,-1,1\n2,2,-2,2\n3,,,\n4,4,-4,4\n5,8,-8,8\n")
    for entry in ("SUBSTITUTE_MISSING_VALUES", "SUBSTITUTE_MISSING_VALUES_ANY", "MISSING_VALUE_HANDLING_ANY"):
        r = run(zfncall, "call", kib, entry, "--in", "DATA=" + imp, "--in", "PARAMETERS=" + params(["HAS_ID,1,,"]))
        filled = [row for row in table(r, "RESULT") if row[0] == "3"]
        if filled != [["3", "3", "-3", "3.75"]]:
            failures.append("%s: the row imputed into INTEGER columns is %s" % (entry, filled or r.stderr))
        told(kib, entry, "truncated toward zero (3.75 becomes 3, -3.75 becomes -3)")

    # Mauchly's test: W and chi-square by their definition (the determinant and trace of the contrasts'
    # covariance), the p-value with the second-order term, the tails of the chi-square distribution in
    # closed form (odd degrees from erfc).
    subjects = [[5, 7, 6, 9], [4, 6, 8, 7], [6, 9, 7, 12], [5, 5, 9, 8], [7, 8, 6, 11], [3, 6, 5, 10]]
    rm = data("rm.csv", "ID:INTEGER,A:DOUBLE,B:DOUBLE,C:DOUBLE,D:DOUBLE\n" +
              "".join("%d,%s\n" % (i + 1, ",".join(map(str, row))) for i, row in enumerate(subjects)))
    n, k = len(subjects), 4
    p = k - 1
    means = [sum(row[j] for row in subjects) / n for j in range(k)]
    cov = [[sum((row[a] - means[a]) * (row[b] - means[b]) for row in subjects) / (n - 1) for b in range(k)] for a in range(k)]
    contrast = [[0.0] * p for _ in range(k)]
    for j in range(p):
        for i in range(j + 1):
            contrast[i][j] = 1 / math.sqrt((j + 1) * (j + 2))
        contrast[j + 1][j] = -(j + 1) / math.sqrt((j + 1) * (j + 2))
    m = [[sum(contrast[a][i] * cov[a][b] * contrast[b][j] for a in range(k) for b in range(k)) for j in range(p)] for i in range(p)]
    det = (m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]))
    w = det / ((m[0][0] + m[1][1] + m[2][2]) / p) ** p
    d = 1 - (2 * p * p + p + 2) / (6 * p * (n - 1))
    chi = -(n - 1) * d * math.log(w)
    f = p * (p + 1) // 2 - 1

    def upper_tail(v, df):
        q, s = (math.erfc(math.sqrt(v / 2)), 1) if df % 2 else (math.exp(-v / 2), 2)
        while s < df:
            q += (v / 2) ** (s / 2) * math.exp(-v / 2) / math.gamma(s / 2 + 1)
            s += 2
        return q

    p1, p2 = upper_tail(chi, f), upper_tail(chi, f + 4)
    w2 = (p + 2) * (p - 1) * (p - 2) * (2 * p ** 3 + 6 * p * p + 3 * p + 2) / (288 * p * p * (n - 1) ** 2 * d * d)
    r = run(zfncall, "call", kib, "ANOVAONEWAYRM", "--in", "DATA=" + rm, "--out", "MAUCHLY_TEST=-")
    got = {row[0]: float(row[1]) for row in table(r)}
    want = {"Mauchly's W": w, "Chi-Square": chi, "pValue": p1 + w2 * (p2 - p1)}
    if any(abs(got.get(key, 0) - v) > 1e-9 * abs(v) for key, v in want.items()):
        failures.append("ANOVAONEWAYRM Mauchly's test %s, by hand %s" % (got or r.stderr, want))
    told(kib, "ANOVAONEWAYRM", "(0.%d where that tail gives 0.%d" % (round(want["pValue"] * 1e5), round(p1 * 1e5)))

    # CPDETECTION_ANY: the Normal_MSE cost of 0, 0, 0, 1, 1, 1 without a change is 1.5, below the 2 that AIC
    # charges a second segment; ten times the series costs 150, so it splits at the fourth row (by hand).
    for scale, want in ((1, []), (10, ["4"])):
        series = data("cp%d.csv" % scale, "ID:INTEGER,X:DOUBLE\n" + "".join("%d,%d\n" % (i + 1, v * scale) for i, v in enumerate([0, 0, 0, 1, 1, 1])))
        r = run(zfncall, "call", kib, "CPDETECTION_ANY", "--in", "DATA=" + series, "--in", "PARAMETERS=" + params(["PENALTY,,,AIC"]),
                "--out", "CPLIST=-")
        if r.returncode != 0 or [row[0] for row in table(r)] != want:
            failures.append("CPDETECTION_ANY on %d times 0, 0, 0, 1, 1, 1: %s, by hand %s" % (scale, r.stdout or r.stderr, want))
    told(kib, "CPDETECTION_ANY", "0, 0, 0, 1, 1, 1 none, ten times it one at the fourth row")

    # COXPHPREDICT with TYPE risk: one covariate with mean 2, coefficient 0.5 and variance 0.04 at x = 4:
    # lp = 1, se = 0.4, so the risk is e, its SE 0.4 e and the bounds exp(1 -/+ 1.959964 x 0.4).
    z = 1.959963984540054
    r = run(zfncall, "call", kib, "COXPHPREDICT", "--in", "DATA=" + data("cd.csv", "ID:INTEGER,X:DOUBLE\n1,4\n"), "--in",
            "COEFFICIENT=" + data("cc.csv", "NAME:VARCHAR,MEAN:DOUBLE,COEF:DOUBLE\nX,2,0.5\n"), "--in",
            "VCOV=" + data("cv.csv", "A:VARCHAR,B:VARCHAR,V:DOUBLE\nX,X,0.04\n"), "--in", "PARAMETERS=" + params(["TYPE,,,risk"]))
    got = [float(v) for v in table(r, "PREDICTION")[0][1:]] if r.returncode == 0 else []
    want = [math.e, 0.4 * math.e, math.exp(1 - z * 0.4), math.exp(1 + z * 0.4)]
    if len(got) != 4 or any(abs(a - b) > 1e-9 * b for a, b in zip(got, want)):
        failures.append("COXPHPREDICT risk: %s, by hand %s" % (got or r.stderr, want))
    told(kib, "COXPHPREDICT", "the delta-method se exp(lp)")

    # LOGISTICREGRESSION: with HANDLE_MISSING 1 (the default) one JSON row follows the two coefficients,
    # with 0 none; a label other than 0 and 1, a text label without CLASS_MAP rows, and one class are refused.
    labels = [0, 0, 1, 0, 1, 1, 0, 1]
    for entry in ("LOGISTICREGRESSION", "LOGISTICREGRESSION__OVERLOAD_2_3", "LOGISTICREGRESSION_ANY"):
        for rows, count in (([], 3), (["HANDLE_MISSING,0,,"], 2)):
            lg = data("lg.csv", "X:DOUBLE,Y:INTEGER\n" + "".join("%d,%d\n" % (i + 1, c) for i, c in enumerate(labels)))
            r = run(zfncall, "call", kib, entry, "--in", "DATA=" + lg, "--in", "PARAMETERS=" + params(["METHOD,0,,"] + rows),
                    "--out", "COEFFICIENTS=-")
            got = [line for line in r.stdout.split("\n")[1:] if line]
            if len(got) != count or (count == 3 and "ROW_INDEX" not in got[2]):
                failures.append("%s %s: COEFFICIENTS rows %s" % (entry, rows, got or r.stderr))
        told(kib, entry, "a row follows the coefficients whose VARIABLE_NAME holds the imputation model as JSON")
    for body in ("X:DOUBLE,Y:INTEGER\n" + "".join("%d,%d\n" % (i + 1, 2 * c) for i, c in enumerate(labels)),
                 "X:DOUBLE,Y:VARCHAR\n" + "".join("%d,%s\n" % (i + 1, "ab"[c]) for i, c in enumerate(labels)),
                 "X:DOUBLE,Y:INTEGER\n1,1\n2,1\n3,1\n"):
        r = run(zfncall, "call", kib, "LOGISTICREGRESSION", "--in", "DATA=" + data("lg.csv", body), "--in",
                "PARAMETERS=" + params(["METHOD,0,,"]), "--out", "COEFFICIENTS=-")
        if r.returncode == 0:
            failures.append("LOGISTICREGRESSION takes the labels of %s" % body.split("\n", 1)[1].replace("\n", " "))
    r = run(zfncall, "call", kib, "LOGISTICREGRESSION", "--in", "DATA=" + data("lg.csv", "X:DOUBLE,Y:VARCHAR\n" + "".join(
        "%d,%s\n" % (i + 1, "ab"[c]) for i, c in enumerate(labels))), "--in",
        "PARAMETERS=" + params(["METHOD,0,,", "CLASS_MAP0,,,a", "CLASS_MAP1,,,b"]), "--out", "COEFFICIENTS=-")
    if r.returncode != 0:
        failures.append("LOGISTICREGRESSION refuses a text label with its CLASS_MAP rows: %s" % r.stderr)
    told(kib, "LOGISTICREGRESSION", "an INTEGER one holding only 0 and 1, or a VARCHAR one whose values are those of CLASS_MAP0")

    # GLM_ANY: a gamma fit's aic from its own coefficients, by hand: the Pearson dispersion times (n - 1 - p)/n
    # in the gamma log-likelihood, k = 2p + 4; and the value the deviance / n would give.
    gx, gy = [1, 2, 3, 4, 5, 6], [1.2, 2.5, 2.1, 4.8, 3.9, 7.5]
    gg = data("gg.csv", "ID:INTEGER,Y:DOUBLE,X:DOUBLE\n" + "".join("%d,%r,%d\n" % (i + 1, b, a) for i, (a, b) in enumerate(zip(gx, gy))))
    r = run(zfncall, "call", kib, "GLM_ANY", "--in", "DATA=" + gg, "--in", "PARAMETERS=" + params(["FAMILY,,,gamma", "LINK,,,log"]))
    stats = {row[0]: row[1] for row in table(r, "STATS")}
    coef = {row[0]: float(row[1]) for row in table(r, "COEFF")}
    if r.returncode != 0 or "aic" not in stats or "X" not in coef:
        failures.append("GLM_ANY gamma fit: %s" % (r.stdout + r.stderr))
    else:
        n, p = len(gx), 1
        mu = [math.exp(coef["__KIB_INTCP__"] + coef["X"] * a) for a in gx]
        phi = sum(((b - u) / u) ** 2 for b, u in zip(gy, mu)) / (n - 1 - p)

        def loglik(dispersion):
            nu = 1 / dispersion
            return sum(nu * math.log(nu) + (nu - 1) * math.log(b) - nu * math.log(u) - nu * b / u - math.lgamma(nu)
                       for b, u in zip(gy, mu))

        deviance = 2 * sum(-math.log(b / u) + (b - u) / u for b, u in zip(gy, mu))
        aic, deviance_aic = 2 * p + 4 - 2 * loglik(phi * (n - 1 - p) / n), 2 * p + 4 - 2 * loglik(deviance / n)
        if abs(float(stats["aic"]) - aic) > 1e-9 * aic:
            failures.append("GLM_ANY gamma aic %s, by hand %r" % (stats["aic"], aic))
        told(kib, "GLM_ANY", "(%.5f where deviance / n gives %.5f" % (aic, deviance_aic))
    # HANDLE_MISSING: GLM_ANY leaves a row with a NULL out by default (as with 1; 2 keeps it with the NULL
    # covariate as 0, 0 refuses it);
    # GLMPREDICT_ANY predicts a row with a NULL covariate by default (as with 2; 0 leaves it out).
    gz = ["", 2, 1, 3, 2, 1]  # the first row's Z is NULL
    gm = data("gm.csv", "ID:INTEGER,Y:DOUBLE,X:DOUBLE,Z:DOUBLE\n" +
              "".join("%d,%r,%d,%s\n" % (i + 1, b, a, c) for i, (a, b, c) in enumerate(zip(gx, gy, gz))))
    fits = {}
    for h in ("", "0", "1", "2"):
        r = run(zfncall, "call", kib, "GLM_ANY", "--in", "DATA=" + gm, "--in",
                "PARAMETERS=" + params(["FAMILY,,,gamma", "LINK,,,log"] + (["HANDLE_MISSING,%s,," % h] if h else [])),
                "--out", "COEFF=-")
        fits[h] = r.stdout if r.returncode == 0 else None
    if fits[""] is None or fits[""] != fits["1"] or fits[""] == fits["2"] or fits["0"] is not None:
        failures.append("GLM_ANY HANDLE_MISSING: %s" % fits)
    told(kib, "GLM_ANY", "read (INTARGS, default 1) though not documented")
    model = [os.path.join(work, "glm_%s.csv" % t) for t in ("stats", "coeff", "vcov")]
    run(zfncall, "call", kib, "GLM_ANY", "--in", "DATA=" + gg, "--in", "PARAMETERS=" + params(["FAMILY,,,gamma", "LINK,,,log"]),
        "--out", "STATS=" + model[0], "--out", "COEFF=" + model[1], "--out", "VCOV=" + model[2])
    rows = {}
    for h in ("", "0", "2"):
        r = run(zfncall, "call", kib, "GLMPREDICT_ANY", "--in", "DATA=" + data("gnew.csv", "ID:INTEGER,X:DOUBLE\n1,2\n2,\n3,4\n"),
                "--in", "STATS=" + model[0], "--in", "COEFFICIENT=" + model[1], "--in", "VCOV=" + model[2], "--in",
                "PARAMETERS=" + params(["HANDLE_MISSING,%s,," % h] if h else []))
        rows[h] = [row[0] for row in table(r, "RESULT")]
    if rows[""] != ["1", "2", "3"] or rows["2"] != rows[""] or rows["0"] != ["1", "3"]:
        failures.append("GLMPREDICT_ANY HANDLE_MISSING: the rows predicted %s" % rows)
    told(kib, "GLMPREDICT_ANY", "read (INTARGS, default 2) though not documented")

    # SOM_ANY: IS_ADJACENT against the lattice (cell id = column + row x width, odd rows of the hexagon
    # shifted half a cell): 1 when SECOND_BMU is among the 5 (rectangle) or 7 (hexagon) cells nearest to
    # BMU, BMU included, equal distances in id order; and STATS stays empty.
    som = os.path.join(root, "examples", "som", "sensors.csv")
    for shape in (1, 2):
        r = run(zfncall, "call", kib, "SOM_ANY", "--in", "DATA=" + som, "--in", "PARAMETERS=" + params(
            ["HEIGHT_OF_MAP,3,,", "WIDTH_OF_MAP,4,,", "SHAPE_OF_GRID,%d,," % shape, "RANDOM_SEED,1,,", "NORMALIZATION,2,,",
             "MAX_ITERATION,100,,"]))
        assignment = table(r, "ASSIGNMENT")

        def position(cell):
            row, column = divmod(int(cell), 4)
            return 2 * column + (row % 2 if shape == 2 else 0), 2 * row

        def nearest(cell):
            (ax, ay) = position(cell)
            order = sorted(range(12), key=lambda c: ((position(c)[0] - ax) ** 2 + (position(c)[1] - ay) ** 2, c))
            return order[:7 if shape == 2 else 5]

        wrong = []
        for row in assignment:
            near = int(row[3]) in nearest(int(row[1]))
            if row[4] != ("1" if near else "0"):
                wrong.append(row)
        if r.returncode != 0 or not assignment or wrong or table(r, "STATS"):
            failures.append("SOM_ANY SHAPE_OF_GRID %d: IS_ADJACENT %s, STATS %s" % (shape, wrong or r.stderr, table(r, "STATS")))
    told(kib, "SOM_ANY", "IS_ADJACENT is 1 exactly when SECOND_BMU is among the 5 cells nearest to BMU")
    told(kib, "SOM_ANY", "never written: it stays empty")

    # SEASONALITYTEST: thirty yearly values of a trend plus a deterministic noise get a period at the
    # default ALPHA and none at 0.5.
    annual = data("annual.csv", "YEAR:INTEGER,V:DOUBLE\n" + "".join("%d,%r\n" % (1990 + i, 100 + i * 0.5 + 3 * math.sin(i * i)) for i in range(30)))
    verdicts = []
    for rows in ([], ["ALPHA,,0.5,"]):
        r = run(zfncall, "call", kib, "SEASONALITYTEST", "--in", "DATA=" + annual, "--in", "PARAMETERS=" + params(rows),
                "--out", "STATISTICS=-")
        verdicts.append({row[0]: row[1] for row in table(r)}.get("type"))
    if verdicts[0] in (None, "non-seasonal") or verdicts[1] != "non-seasonal":
        failures.append("SEASONALITYTEST on yearly values: %s at the default ALPHA, %s at 0.5" % tuple(verdicts))
    told(kib, "SEASONALITYTEST", "usually gets a period at the default 0.2")

    # DISTRPROB's _LIB_TYPE: the standard normal at 1 is 0.5 erfc(-1/sqrt 2) to double precision with 2; the
    # default's own formula is off by more than 1e-9 and less than 1e-7, as describe says.
    exact = 0.5 * math.erfc(-1 / math.sqrt(2))
    normal = data("normal.csv", "NAME:VARCHAR,VALUE:VARCHAR\nDistributionName,NORMAL\nMEAN,0\nVARIANCE,1\n")
    for entry in ("DISTRPROB", "DISTRPROB_ANY"):
        got = {}
        for rows in ([], ["_LIB_TYPE,2,,"]):
            r = run(zfncall, "call", kib, entry, "--in", "DATA=" + data("one.csv", "X:DOUBLE\n1\n"), "--in",
                    "DISTRIBUTION_PARAMETER=" + normal, "--in", "PARAMETERS=" + params(rows))
            got[len(rows)] = [float(row[1]) for row in table(r, "RESULT")]
        if (len(got[0]) != 1 or len(got[1]) != 1 or abs(got[1][0] - exact) > 1e-15 or
                not 1e-9 < abs(got[0][0] - exact) < 1e-7 or "%.10f" % got[0][0] != "0.8413447362"):
            failures.append("%s NORMAL at 1: %s, exactly %r" % (entry, got, exact))
        told(kib, entry, "good to about 1e-7 (0.8413447362 one standard deviation above the mean, for %.10f)" % exact)

    # GBDT_ANY and GBDTTRAIN tune by the CV_METRIC names describe lists as valid: each runs on two and on
    # three classes with its statistics named after it, a regression takes RMSE and MAE of them only, the
    # documented names describe leaves out are refused, and without CV_METRIC three classes are tuned by
    # ERROR_RATE and a regression by RMSE, the default describe gives. REF_METRIC adds the _MEAN of each
    # listed name but CV_METRIC's, in byte order, and drops the others.
    gbdt = os.path.join(root, "examples", "gbdt")
    search = ["HAS_ID,1,,", "ITER_NUM,2,,", "MAX_TREE_DEPTH,1,,", "FOLD_NUM,2,,", 'RANGE_ITER_NUM,,,"[1,2,2]"']
    catalogue = {e["name"]: e for e in json.load(open(os.path.join(root, "analytics", "catalogue", "kib_catalogue.json"),
                                                       encoding="utf-8"))}
    for entry, stats, sets in (("GBDT_ANY", "STATS", ("customers.csv", "flowers.csv", "houses.csv")),
                               ("GBDTTRAIN", "CV_STATISTICS", ("flowers.csv", "houses.csv"))):
        shown = run(zfncall, "describe", kib, entry).stdout
        header = [l for l in shown.splitlines() if l.startswith("  CV_METRIC  ")]
        m = re.search(r"  valid \{([^}]*)\}", header[0] if header else "")
        if not m or "default ERROR_RATE for a classification (two classes or more), RMSE for a regression" not in header[0]:
            failures.append("%s: describe's CV_METRIC line gives no valid set or not the default: %s" % (entry, header))
            continue
        listed = [v.strip() for v in m.group(1).split(",")]

        def tuned(source, rows):
            r = run(zfncall, "call", kib, entry, "--in", "DATA=" + source, "--in", "PARAMETERS=" + params(search + rows),
                    "--out", stats + "=-", cwd=gbdt)
            return r, [row[0] for row in table(r) if row and row[0].endswith(("_MEAN", "_VAR"))]

        for source in sets:
            regression = source == "houses.csv"
            for metric in listed:
                r, names = tuned(source, ["CV_METRIC,,,%s" % metric])
                if regression and metric not in ("RMSE", "MAE"):
                    if "Not supported cross validation metric %s for objective function reg:linear" % metric not in r.stderr:
                        failures.append("%s CV_METRIC %s on a regression: %s" % (entry, metric, r.stderr.strip() or "taken"))
                elif r.returncode != 0 or names[:1] != [metric + "_MEAN"]:
                    failures.append("%s CV_METRIC %s on %s: %s" % (entry, metric, source, names or r.stderr.strip()))
            r, names = tuned(source, [])
            if names[:1] != ["RMSE_MEAN" if regression else "ERROR_RATE_MEAN"]:
                failures.append("%s without CV_METRIC on %s: %s" % (entry, source, names or r.stderr.strip()))
        doc = next(p for p in catalogue[entry]["doc"]["parameters"] if p["attributeName"] == "CV_METRIC")
        for metric in [v.strip().strip("'") for v in doc["validValues"].strip("{}").split(",")]:
            if metric not in listed:
                r, _ = tuned(sets[0], ["CV_METRIC,,,%s" % metric])
                if "Not supported cross validation metric %s" % metric not in r.stderr:
                    failures.append("%s CV_METRIC %s, which describe leaves out: %s" % (entry, metric, r.stderr.strip() or "taken"))
        r, names = tuned("flowers.csv", ["CV_METRIC,,,NLL"] + ["REF_METRIC,,,%s" % v for v in listed + ["MULTI_ERROR_RATE"]])
        want = ["NLL_MEAN", "NLL_VAR"] + ["%s_MEAN" % v for v in sorted(listed) if v != "NLL"]
        if names != want:
            failures.append("%s REF_METRIC on three classes: %s, describe %s" % (entry, names or r.stderr.strip(), want))

    # RANDOMFORESTSCORING reads THREAD_RATIO, MISSING_REPLACEMENT and BLOCK_SIZE, as describe says, and zfncall
    # says nothing of them at the call: a ratio of 0 leaves one job to parse and score the trees,
    # MISSING_REPLACEMENT takes 1 and 2 only, and blocks of two rows give the scores of one block of all rows.
    forest = os.path.join(root, "examples", "random_forest")
    model = os.path.join(work, "forest.csv")
    r = run(zfncall, "call", kib, "RANDOMFOREST_ANY", "--in", "DATA=flowers.csv", "--in",
            "PARAMETERS=" + params(["HAS_ID,1,,", "TREES_NUM,5,,", "SEED,17,,"]), "--out", "MODEL=" + model, cwd=forest)
    jobs = os.path.join(work, "forest_jobs.csv")

    def scored(rows):
        r = run(zfncall, "call", kib, "RANDOMFORESTSCORING", "--in", "DATA=new_flowers.csv", "--in", "MODEL=" + model,
                "--in", "PARAMETERS=" + params(rows), "--out", "RESULT=-", "--jobs", jobs, cwd=forest)
        with open(jobs, encoding="utf-8") as f:
            methods = [line.split(",")[1] for line in f.read().splitlines()[1:]]
        return r, methods

    plain, _ = scored(["VERBOSE,0,,"])
    one, methods = scored(["THREAD_RATIO,,0.0,"])
    if r.returncode != 0 or plain.returncode != 0 or one.stdout != plain.stdout or \
            methods.count("DeserialiseScoreJob::DeserialiseScoreJob") != 1:
        failures.append("RANDOMFORESTSCORING THREAD_RATIO 0: %s, jobs %s" % (one.stderr.strip() or "scored", methods))
    for code, taken in (("1", True), ("2", True), ("0", False), ("3", False)):
        got, _ = scored(["MISSING_REPLACEMENT,%s,," % code])
        if (got.returncode == 0) != taken or \
                (not taken and "MISSING_REPLACEMENT should be either 1 or 2" not in got.stderr):
            failures.append("RANDOMFORESTSCORING MISSING_REPLACEMENT %s: %s" % (code, got.stderr.strip() or "taken"))
    blocks, methods = scored(["BLOCK_SIZE,2,,"])
    if blocks.stdout != plain.stdout or "RFScoring::ScoringJob" not in methods:
        failures.append("RANDOMFORESTSCORING BLOCK_SIZE 2: %s, jobs %s" % (blocks.stdout or blocks.stderr, methods))
    # (among the names describe lists as read, with the value column the scorer's lookup shows)
    for name, column in (("THREAD_RATIO", "DOUBLEARGS"), ("MISSING_REPLACEMENT", "INTARGS"), ("BLOCK_SIZE", "INTARGS")):
        told(kib, "RANDOMFORESTSCORING", "%s %s Note: read (" % (name, column))
        got, _ = scored(["%s,1,," % name if name != "THREAD_RATIO" else "THREAD_RATIO,,0.5,"])
        if got.returncode != 0 or got.stderr:
            failures.append("RANDOMFORESTSCORING: zfncall says more than nothing of %s: %s" % (name, got.stderr.strip()))

    # Business notes: PRESENTVALUE of FUTURE 121 at 10 % over two periods is 100; LINEARAVERAGE of 10, 20, 30
    # is 10, (10 + 40) / 3 and (10 + 40 + 90) / 6, rounded.
    r = run(zfncall, "call", doq, "PRESENTVALUE", "--columns", data("pv.csv", "RATE:DOUBLE,PERIODS:DOUBLE,PAYMENT:DOUBLE,FUTURE:DOUBLE,METHOD:DOUBLE\n10,2,0,121,0\n"),
            "--out", "result=-")
    got = [float(row[0]) for row in table(r)]
    if not got or abs(got[0] - 100) > 1e-9:
        failures.append("PRESENTVALUE of 121: %s" % (got or r.stderr))
    told(doq, "PRESENTVALUE", "FUTURE 121 give a present value of 100")
    r = run(zfncall, "call", doq, "LINEARAVERAGE", "--columns", data("la.csv", "SALES:DOUBLE\n10\n20\n30\n"), "--out", "result=-")
    if [row[0] for row in table(r)] != ["10", "17", "23"]:
        failures.append("LINEARAVERAGE of 10, 20, 30: %s" % (r.stdout or r.stderr))
    told(doq, "LINEARAVERAGE", "(10, 20, 30 give 10, 17, 23)")
    # GROW from VALUES[3] = 8 (the switch-over month of 20240301) at a rate per period: PERIODS cut toward
    # zero (2.9 grows 2 rows, -0.5 none), the rates +inf and NaN taken.
    told(doq, "GROW", "+inf is taken, and so is NaN, which passes the test")
    told(doq, "GROW", "2.9 grows 2 rows, a value above -1 (-0.5 too) none")
    for periods, rate, want in (("2.9", "0.1", ["8.8", "9.6"]), ("-0.5", "0.1", []), ("2", "inf", ["inf", "inf"]),
                                ("2", "nan", ["nan", "nan"])):
        args = ["call", doq, "GROW", "--in", "VALUES=" + data("grow_values.csv", "VALUES:DOUBLE\n5\n6\n100\n8\n")]
        for name, body in (("GROWPERIODS", periods), ("GROWRATE", rate), ("GROWTYPE", "0"), ("SWITCHOVERTYPE", "1")):
            args += ["--in", "%s=%s" % (name, data("grow_%s.csv" % name, "%s:DOUBLE\n%s\n" % (name, body)))]
        args += ["--in", "SWITCHOVERDATE=" + data("grow_date.csv", "SWITCHOVERDATE:VARCHAR\n20240301\n")]
        r = run(zfncall, *args, "--out", "RESULT=-")
        got = [row[0] for row in table(r)] if r.returncode == 0 else None
        if got != want:
            failures.append("GROW PERIODS %s RATE %s: %s" % (periods, rate, got if got is not None else r.stderr.strip()))
    # SEASONALSIMPLE on 2, 4, 6, 8, 2, 4, 6 with a cycle of 4: the moving averages centre a window only on
    # rows 2 and 3, so phases 0 and 1 get the index 0 (phases 2 and 3: 1.2 / 0.7 and 1.6 / 0.7); the trend 2,
    # fitted to the history itself, is 26/7 + 2/7 x, and the forecast of rows 7 to 10 is 40/7 x 16/7 = 640/49,
    # 0, 0, 46/7 x 12/7 = 552/49; the trends fitted to the adjusted history fail.
    told(doq, "SEASONALSIMPLE", "gets forecast rows of 0 with c 2 (METHOD 120112, PERIODNUMBER 4 on 2, 4, 6, 8, 2, 4, 6: "
         "13.06, 0, 0, 11.27)")
    for method, want in (("120112", [640 / 49, 0, 0, 552 / 49]), ("120111", None), ("120113", None), ("120114", None)):
        args = ["call", doq, "SEASONALSIMPLE", "--in", "ORIGINAL=" + data("ss_original.csv", "ORIGINAL:DOUBLE\n2\n4\n6\n8\n2\n4\n6\n")]
        for name, body in (("METHOD", method), ("ACTFLAG", "7"), ("PERIODNUMBER", "4"), ("FORECATPERIOD", "4")):
            args += ["--in", "%s=%s" % (name, data("ss_%s.csv" % name, "%s:DOUBLE\n%s\n" % (name, body)))]
        r = run(zfncall, *args, "--out", "result=-")
        got = [float(row[0]) for row in table(r)] if r.returncode == 0 else None
        if (got is None) != (want is None) or (got is not None and
                                                (len(got) != 4 or any(abs(a - b) > 1e-9 for a, b in zip(got, want)))):
            failures.append("SEASONALSIMPLE METHOD %s on a short history: %s" % (method, got or r.stderr.strip()))
    # MOVINGAVERAGEANDSUM (1, 4) near the ends: WEIGHTINGS 1, 1, 1 and AVERAGEPERIODS 5 on 10 to 70 give
    # (20 + 10 + 10) / 3, 60 / 3, the middle means, 180 / 3 and (60 + 70 + 70) / 3, rounded; two weights are
    # refused, five taken.
    told(doq, "MOVINGAVERAGEANDSUM", "WEIGHTINGS 1, 1, 1 and AVERAGEPERIODS 5 on 10, 20, ..., 70: 13.33, 20, 30, 40, 50, "
         "60, 66.67, written rounded")
    told(doq, "MOVINGAVERAGEANDSUM", "(1, 4) takes any odd number of columns from AVERAGEPERIODS - 2 on")
    for weights, want in (("1,1,1", ["13", "20", "30", "40", "50", "60", "67"]), ("1,1", None),
                          ("1,1,1,1,1", ["16", "22", "30", "40", "50", "58", "64"])):
        count = weights.count(",") + 1
        args = ["call", doq, "MOVINGAVERAGEANDSUM", "--layout", "result=R DOUBLE"]
        for name, body in (("ORIGINAL", "V:DOUBLE\n" + "".join("%d\n" % (10 * i) for i in range(1, 8))),
                           ("AVERAGESTYLE", "C:INTEGER\n1\n"), ("AVERAGEMETHOD", "C:INTEGER\n4\n"),
                           ("PRIME", "P:DOUBLE\n1\n"), ("AVERAGEPERIODS", "W:INTEGER\n5\n"),
                           ("WEIGHTINGS", ",".join("G%d:INTEGER" % k for k in range(count)) + "\n" + weights + "\n")):
            args += ["--in", "%s=%s" % (name, data("cw_%s.csv" % name, body))]
        r = run(zfncall, *args, "--out", "result=-")
        got = [row[0] for row in table(r)] if r.returncode == 0 else None
        if got != want:
            failures.append("MOVINGAVERAGEANDSUM (1, 4) with WEIGHTINGS %s: %s" % (weights, got or r.stderr.strip()))

    # LRWITHSEASONALADJUST(_ANY) check SEASONAL_HANDLE_METHOD whatever SEASONALITY: 2 is refused also
    # with SEASONALITY 0, where the method changes nothing, and describe says so.
    series = data("lrsa.csv", "T:INTEGER,Y:DOUBLE\n" + "".join("%d,%d\n" % (t, 3 + t % 4) for t in range(1, 13)))
    for entry in ("LRWITHSEASONALADJUST", "LRWITHSEASONALADJUST_ANY"):
        told(kib, entry, "Checked with every SEASONALITY: an invalid value is refused also where it changes nothing")
        for method, refused in (("0", False), ("2", True)):
            r = run(zfncall, "call", kib, entry, "--in", "DATA=" + series, "--in",
                    "PARAMETERS=" + params(["SEASONALITY,0,,", "SEASONAL_HANDLE_METHOD,%s,," % method]))
            if (r.returncode != 0) != refused or (refused and "SEASONAL_HANDLE_METHOD is invalid" not in r.stderr):
                failures.append("%s SEASONAL_HANDLE_METHOD %s with SEASONALITY 0: exit %d %s" %
                                (entry, method, r.returncode, r.stderr.strip()[:200]))

    for b in BATCHES.values():
        b.close()
    for f in failures:
        print(f)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()

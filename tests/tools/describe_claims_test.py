#!/usr/bin/python3
"""What describe and zfncall's warnings say a function does, against what the function does:

  describe_claims_test.py SOURCE_ROOT ZFNCALL LIBZFNKIB LIBZFNDOQ

- CREATE_KIB_MODEL_STATE takes exactly the ALGORITHM codes tools/zfncall/data/codes.tsv names:
  every other code from 1 to 30 is refused as an invalid algorithm, none of the named ones is.
- KMEANS takes the DISTANCE_LEVEL codes describe marks as taken outside the valid values.
- CPDETECTION_ANY refuses exactly the solver and cost pairs its COSTFUNCTION note lists, and
  describe shows the note; Opt and Pelt refuse the penalties mBIC and Oracle, AdpPelt takes them.
- MOVINGAVERAGEANDSUM takes exactly the seven (style, method) pairs describe lists under
  AVERAGEMETHOD, with the averages the note gives (hand-derived on a four-value series).
- SVMTRAIN_ANY's search on examples/svm: zfncall says which undocumented names it reads, warns
  that it does not read TIME_OUT, and warns "may ignore it" for none of them.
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
"""
import csv
import math
import os
import re
import subprocess
import sys
import tempfile

HEADER = "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\n"


def run(zfncall, *args, cwd=None):
    return subprocess.run([zfncall] + list(args), capture_output=True, text=True, cwd=cwd)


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

    # K-means takes the codes describe marks as outside the valid values.
    out = flat(run(zfncall, "describe", kib, "KMEANS").stdout)
    marked = re.findall(r"(\d+) [^;]*?\(not among the valid values, yet taken\)", out)
    if not marked:
        failures.append("KMEANS describe marks no DISTANCE_LEVEL code as taken outside the valid values")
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
    for told in ("SVMTRAIN_ANY reads the parameter PARAM_SEARCH_STRATEGY", "SVMTRAIN_ANY reads the parameter "
                 "RESAMPLING_METHOD", "SVMTRAIN_ANY reads the parameter EVALUATION_METRIC",
                 "warning: SVMTRAIN_ANY does not read the parameter TIME_OUT"):
        if told not in r.stderr:
            failures.append("SVMTRAIN_ANY search: zfncall does not say \"%s\"" % told)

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
    if "the default applied is 0, not 1" not in flat(run(zfncall, "describe", kib, "LDAFIT_ANY").stdout):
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
    if "without it the function samples as with 7" not in flat(run(zfncall, "describe", kib, "SAMPLING").stdout):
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
        if "at most the number of training rows" not in flat(run(zfncall, "describe", kib, entry).stdout):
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

    for f in failures:
        print(f)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()

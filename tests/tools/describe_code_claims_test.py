#!/usr/bin/python3
"""The ranges, defaults, conditions and notes describe takes from the checks and mappings of the
code, each against describe's line and a call of the entry that shows it:

  describe_code_claims_test.py SOURCE_ROOT ZFNCALL LIBZFNKIB

- EXIT_THRESHOLD of the k-means, k-medians and k-medoids forms is at least 0, and 0 is used as 0
  (with MAX_ITERATION 4 it runs to the limit, 1e-6 stops before); MERGE_THRESHOLD 0 is valid.
- The searches: RANDOM_SEARCH_TIMES has no default (a random search fails without it); FOLD_NUM has
  none either, runs from 2 to the rows of the data, and KNN_CV_ANY reads it only for k-fold
  resampling; its TIME_OUT is not read, its _VALUES rows only with a PARAM_SEARCH_STRATEGY; GBDT's
  CV_METRIC is read with FOLD_NUM above 1; a decision tree's [column name]_BIN_ is at least 2.
- GLM's elastic-net settings are read with SOLVER cd too, GLMESTIMATE's DEPENDENT_VARIABLE is a
  column name; SAMPLING runs method 3 without INTERVAL and takes SAMPLING_SIZE 0; SVMTRAIN_ANY
  refuses PROBABILITY 1 with TYPE 2.
- The defaults applied: ALG 1 of the transformed regressions, 0.9999999999 of the smoothing's
  _MAX bounds, 1e-7 of KORD_ANY's MIN_SUPPORT, IS_SPLIT_MODEL 1 of NBCTRAIN_ANY.
- The bounds the checks set: the 32-bit time index of FORECAST_NUM (smoothing, Croston), the
  iteration limits of FORECASTSMOOTHING, the trees GBDT's model table holds, CLUSTER_NUM at most the
  rows, SPM's MIN_EVENT_SIZE at most MAX_EVENT_SIZE.
- CREATEBPNN needs LEARNING_RATE with its default TRAINING_STYLE, counts TARGET_COLUMN_NUM only for a
  regression and refuses SAVE_MODEL_TYPE 1; PARTITION's percentages give way to a size row.
- The names a function reads that its documentation does not list: the smoothing starts of
  TRIPLESMOOTHNOEXCEPTION, APRIORIRULE__OVERLOAD_2_1's item restrictions, LRREGRESSIONNOEXCEPTION's
  ENET_LAMBDA, each listed and changing the outputs; a decision tree's bin counts listed by their
  template, never by a sample table's columns.
- The header lines against their notes and calls, each claim at its edge: the bounds another
  parameter sets (the smoothing's _MIN at its _MAX, PSME's Laplace bounds and TRY_NUM_MIN), "required
  where read" (a random search's RANDOM_SEARCH_TIMES, a k-fold search's FOLD_NUM, a bootstrap search
  running without it), the defaults codes.tsv gives (the model state's ALGORITHM, SOM's iterations,
  LDA's REGULARIZATION_AMOUNT, DTPREDICT_ANY's threads), conditions (LOGISTICREGRESSION's EPSILON,
  the stepwise selection's ALPHA_TO_ ones), sets as a row writes them (no quotes), SVM_C inf in every
  SVM form (its model predicted from), a parameter nothing reads shown without values, and a GMM
  assignment's refusal of a finite value too large for it.
- ACCELERATEDKMEANS's MINKOWSKI_POWER of at least 1 and its DISTANCE_LEVEL 6 taken as 2, in describe
  and in calls; the sum zfncall names below CHISQTESTFIT's bare internal error.
- The lines zfncall writes below a refusal whose message has an empty slot (a value in the wrong
  value column of a name it reads, a list without braces, Custom's missing value, a model without
  an algorithm), the slots the searches' "Only one of" refusals fill, and the refusal texts
  accepts.tsv keeps whole.
- A value in a value column the function does not read it from, refused in whatever words (the
  smoothing's LEVEL_START and TREND_START, the search rows of ENET_LAMBDA, CATEGORY_COL of the
  regressions and logistic forms, CLASS_MAP0 and CLASS_MAP1, SMOOTHING_METHOD): the line below the
  refusal names the column it reads and the one the row gives, also under --quiet.
"""
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "zfncall"))
from probe_parameters import Batches, read_sweep  # noqa: E402

HEADER = "NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\n"
DESCRIBED = {}


def flat(text):
    return " ".join(text.split())


def main():
    root, zfncall, kib = (os.path.abspath(a) for a in sys.argv[1:4])
    work = tempfile.mkdtemp(prefix="describe_code_claims_")
    files, _ = read_sweep(os.path.join(root, "tests", "analytics", "ZfncallEntriesTest.cpp"))
    for name, text in files.items():
        with open(os.path.join(work, name), "w", encoding="utf-8") as f:
            f.write(text)
    failures = []
    count = [0]
    os.mkdir(os.path.join(work, "batch_files"))
    batches = Batches(zfncall, work, os.path.join(work, "batch_files"))

    def path(name):
        return name if os.path.isabs(name) else os.path.join(work, name)

    def call(entry, inputs, rows, env=None, extra=()):
        count[0] += 1
        params = os.path.join(work, "params_%d.csv" % count[0])
        with open(params, "w", encoding="utf-8") as f:
            f.write(HEADER + "".join(r + "\n" for r in rows))
        args = [zfncall, "call", kib, entry]
        for name, file in inputs.items():
            args += ["--in", "%s=%s" % (name, path(file))]
        table = "args" if "training" in inputs or "transaction" in inputs or "iargs" in inputs else "PARAMETERS"
        args += ["--in", "%s=%s" % ("iargs" if "data" in inputs else table, params)]
        args += list(extra) if extra else ["--print-all"]
        # (through a zfncall batch in the work folder, which loads the library once: each call is still a
        # process of its own, as zfncall call runs it)
        r = batches.call(args, dict(os.environ, **(env or {})))
        return r if r is not None else subprocess.CompletedProcess(args, 1, "", "zfncall: the call did not end")

    def described(entry):
        if entry not in DESCRIBED:
            DESCRIBED[entry] = subprocess.run([zfncall, "describe", kib, entry], capture_output=True, text=True).stdout
        return DESCRIBED[entry]

    def block(entry, name):
        """The header line of a parameter and the lines under it, one text."""
        lines = described(entry).splitlines()
        for k, line in enumerate(lines):
            if line.startswith("  %s  " % name):
                under = [line]
                for more in lines[k + 1:]:
                    if not more.startswith("      "):
                        break
                    under.append(more.strip())
                return " ".join(under)
        return ""

    def says(entry, name, *texts, absent=()):
        shown = block(entry, name)
        for t in texts:
            if t not in shown:
                failures.append("%s %s: describe does not say \"%s\": %s" % (entry, name, t, shown or "(no line)"))
        for t in absent:
            if t in shown:
                failures.append("%s %s: describe still says \"%s\": %s" % (entry, name, t, shown))

    def runs(what, r, ok=True, text=None):
        said = r.stderr + r.stdout
        if (r.returncode == 0) != ok or (text is not None and text not in said):
            failures.append("%s: %s (exit %d)%s" % (what, said.strip()[-400:] or "no output", r.returncode,
                                                    "" if text is None else ", expected \"%s\"" % text))

    def outputs(r):
        return r.stdout if r.returncode == 0 else "error: " + r.stderr

    customers = os.path.join(root, "examples", "kmeans", "customers.csv")
    houses = os.path.join(root, "examples", "gbdt", "houses.csv")
    sensors = os.path.join(root, "examples", "time_series", "sensors.csv")

    # EXIT_THRESHOLD: at least 0, 0 used as 0 (the iteration runs to MAX_ITERATION, 1e-6 ends it sooner).
    for entry in ("KMEDIANS", "KMEDIANS_ANY", "KMEDOIDS", "KMEDOIDS_ANY", "KMEANS_ANY", "KMEANS__OVERLOAD_2_4",
                  "KMEANS__OVERLOAD_2_5"):
        says(entry, "EXIT_THRESHOLD", "valid [0,+INF)", absent=("(as 1e-6)",))
    for entry in ("KMEDIANS", "KMEANS_ANY"):
        traced = {}
        for t in ("0", "1e-6"):
            r = call(entry, {"DATA": customers}, ["GROUP_NUMBER,3,,", "INIT_TYPE,1,,", "MAX_ITERATION,4,,",
                                                  "EXIT_THRESHOLD,,%s," % t], env={"ZFN_TRACE": "ZFN_KIB_KMEANS:3"})
            traced[t] = "Reach to the max iterator times, and error is:\t0\n" in r.stderr
        if traced != {"0": True, "1e-6": False}:
            failures.append("%s EXIT_THRESHOLD 0 and 1e-6 with MAX_ITERATION 4: run to the limit %s" % (entry, traced))
    # MERGE_THRESHOLD: 0 is valid.
    for entry in ("DECISIONTREE", "DECISIONTREE_ANY"):
        says(entry, "MERGE_THRESHOLD", "valid [0,+INF)", absent=("(as 0.05)",))
    runs("DECISIONTREE_ANY MERGE_THRESHOLD 0", call("DECISIONTREE_ANY", {"DATA": "golf.csv"},
                                                      ["ALGORITHM,2,,", "HAS_ID,1,,", "MERGE_THRESHOLD,,0.0,"]))

    # The logistic regression's CATEGORY_COL: a 0-based position of DATA (the ID column counted with
    # HAS_ID 1); an INTEGER feature there gets one coefficient per level, any other position nothing.
    for entry in ("LOGISTICREGRESSION", "LOGISTICREGRESSION_ANY", "LOGISTICREGRESSION__OVERLOAD_2_3"):
        says(entry, "CATEGORY_COL", "0 the first column of DATA (with HAS_ID 1 the ID column",
             "any other position (a DOUBLE column, below 0 or beyond the columns) changes nothing",
             "the label's position and a row without a value are refused")
    positions = os.path.join(work, "logr_positions.csv")
    with open(positions, "w", encoding="utf-8") as f:
        f.write("ID:INTEGER,X1:DOUBLE,X2:INTEGER,Y:INTEGER\n")
        for i in range(1, 21):
            x = i * 7 % 11
            f.write("%d,%d.5,%d,%d\n" % (i, x, i % 3, 1 if x > 5 or x == 3 else 0))
    plain = outputs(call("LOGISTICREGRESSION_ANY", {"DATA": positions}, ["HAS_ID,1,,"]))
    runs("LOGISTICREGRESSION_ANY HAS_ID 1 CATEGORY_COL 3 (the label)",
         call("LOGISTICREGRESSION_ANY", {"DATA": positions}, ["HAS_ID,1,,", "CATEGORY_COL,3,,"]), False,
         "DEPENDENT_VARIABLE cannot be set to CATEGORY VARIABLE.")
    for position, levels in (("2", True), ("1", False), ("0", False), ("99", False), ("-1", False)):
        got = outputs(call("LOGISTICREGRESSION_ANY", {"DATA": positions}, ["HAS_ID,1,,", "CATEGORY_COL,%s,," % position]))
        if ("X2__KIB_DELIMIT__1" in got) != levels or (not levels and got != plain):
            failures.append("LOGISTICREGRESSION_ANY HAS_ID 1 CATEGORY_COL %s: %s" % (position, got[:300]))

    # SCALINGRANGE_ANY reads THREAD_NUMBER (undocumented there) in [1,512], 1 without it: 512 runs, 513 is
    # refused, and zfncall's line names the range describe shows.
    says("SCALINGRANGE_ANY", "THREAD_NUMBER", "valid [1,512]", "default 1")
    scaled = os.path.join(work, "scaled.csv")
    with open(scaled, "w", encoding="utf-8") as f:
        f.write("ID:INTEGER,A:DOUBLE\n1,10\n2,20\n3,30\n")
    scaling = ["SCALING_METHOD,0,,", "NEW_MIN,,0,", "NEW_MAX,,1,"]
    runs("SCALINGRANGE_ANY THREAD_NUMBER 512", call("SCALINGRANGE_ANY", {"DATA": scaled}, scaling + ["THREAD_NUMBER,512,,"]))
    runs("SCALINGRANGE_ANY THREAD_NUMBER 513", call("SCALINGRANGE_ANY", {"DATA": scaled}, scaling + ["THREAD_NUMBER,513,,"]),
         False, "takes THREAD_NUMBER in [1,512] (describe's valid values)")

    # The self-organizing maps read their seed from RANDOM_SEED, never from the catalogue's RAMDOM_SEED.
    for entry in ("SELFORGMAP", "SELFORGMAP__OVERLOAD_2_3", "SOM_ANY"):
        says(entry, "RAMDOM_SEED", "not read (documented valid [-1,+INF), default -1)", "read from RANDOM_SEED")
        says(entry, "RANDOM_SEED", "-1 (the default) from the clock, 0 all weights zero")
    runs("SOM_ANY RAMDOM_SEED 5", call("SOM_ANY", {"DATA": scaled}, ["RAMDOM_SEED,5,,"]), True,
         "SOM_ANY does not read the parameter RAMDOM_SEED")
    # (a seed of 7 gives one map call after call; a RAMDOM_SEED row of 7 leaves the seed to the clock)
    som = os.path.join(work, "som.csv")
    with open(som, "w", encoding="utf-8") as f:
        f.write("ID:INTEGER,A:DOUBLE,B:DOUBLE\n" + "".join("%d,%d,%d\n" % (i, i * 3 % 7, i * 5 % 11) for i in range(1, 11)))
    seeded = [outputs(call("SOM_ANY", {"DATA": som}, ["SIZE_OF_MAP,2,,", "MAX_ITERATION,2,,", seed]))
              for seed in ("RANDOM_SEED,7,,", "RANDOM_SEED,7,,", "RAMDOM_SEED,7,,")]
    if seeded[0] != seeded[1] or seeded[0] == seeded[2] or "error" in seeded[0]:
        failures.append("SOM_ANY RANDOM_SEED 7 twice and RAMDOM_SEED 7: %s" % seeded)

    # JSON_TREE_MODEL_VERSION of the tree scorers: a model of the older JSON form is scored at 2 and refused at
    # 3; the newer form (DECISIONTREE_ANY's model) is scored at 3 too.
    older = os.path.join(work, "dt_model_12.csv")
    node = ('{"AttributeTest":1,"ChildNum":2,"NodeType":1,"child":[1,{"ClassLabel":"yes","Confidence":0.6,"NodeType":0},'
            '0,{"ClassLabel":"no","Confidence":0.75,"NodeType":0}]}')
    text = ('{"CurrentVersion":"VERSION1.2","preProcessInformation":[{"AttriType":3,"AttributeName":"TEMP",'
            '"ContinuousRegion":[25.5]},{"AttriType":2,"AttributeName":"OUTLOOK","OriginData2DesData":["overcast",0,'
            '"rain",1,"sunny",2]},{"AttriType":2,"AttributeName":"PLAY","OriginData2DesData":["no",0,"yes",1]}],'
            '"TreeModel":{"AttributeTest":2,"ChildNum":3,"NodeType":1,"child":[2,' + node + ',0,{"ClassLabel":"yes",'
            '"Confidence":0.8,"NodeType":0},1,' + node + ']}}')
    with open(older, "w", encoding="utf-8") as f:
        f.write('ROW_INDEX:INTEGER,MODEL_CONTENT:VARCHAR\n0,"%s"\n' % text.replace('"', '""'))
    weather = os.path.join(work, "weather_12.csv")
    with open(weather, "w", encoding="utf-8") as f:
        f.write("ID:INTEGER,TEMP:DOUBLE,OUTLOOK:VARCHAR\n1,20,overcast\n2,20,rain\n3,30,sunny\n")
    newer = os.path.join(work, "dt_model_13.csv")
    runs("DECISIONTREE_ANY (a model of the newer form)", call("DECISIONTREE_ANY", {"DATA": "golf.csv"},
                                                              ["ALGORITHM,2,,", "HAS_ID,1,,"], extra=("--out", "MODEL=" + newer)))
    for entry in ("PREDICTWITHDT", "DTPREDICT_ANY"):
        says(entry, "JSON_TREE_MODEL_VERSION", "default 2", "above 2 such a MODEL is refused")
        runs("%s JSON_TREE_MODEL_VERSION 2 on the older form" % entry,
             call(entry, {"DATA": weather, "MODEL": older}, ["JSON_TREE_MODEL_VERSION,2,,"]), True, "2,no")
        runs("%s JSON_TREE_MODEL_VERSION 3 on the older form" % entry,
             call(entry, {"DATA": weather, "MODEL": older}, ["JSON_TREE_MODEL_VERSION,3,,"]), False,
             "the version of json tree model is not support!")
        runs("%s JSON_TREE_MODEL_VERSION 3 on the newer form" % entry,
             call(entry, {"DATA": "golfnew.csv", "MODEL": newer}, ["JSON_TREE_MODEL_VERSION,3,,"]))

    # KNN_CV_ANY's metrics and resampling methods by FUNCTIONALITY.
    says("KNN_CV_ANY", "EVALUATION_METRIC", "ACCURACY or F1_SCORE with FUNCTIONALITY 0", "RMSE with FUNCTIONALITY 1")
    says("KNN_CV_ANY", "RESAMPLING_METHOD", "with FUNCTIONALITY 1 (regression) only cv and bootstrap")
    classes, values = os.path.join(work, "knn_classes.csv"), os.path.join(work, "knn_values.csv")
    with open(classes, "w", encoding="utf-8") as f:
        f.write("ID:INTEGER,Y:VARCHAR,A:DOUBLE\n" + "".join("%d,%s,%d\n" % (i, "ab"[i % 2], i * 3 % 7) for i in range(1, 13)))
    with open(values, "w", encoding="utf-8") as f:
        f.write("ID:INTEGER,Y:DOUBLE,A:DOUBLE\n" + "".join("%d,%d.5,%d\n" % (i, 2 * i, i * 3 % 7) for i in range(1, 13)))
    for data, functionality, method, metric, ok in (
            (classes, 0, "cv", "ACCURACY", True), (classes, 0, "stratified_cv", "F1_SCORE", True),
            (classes, 0, "cv", "RMSE", False), (values, 1, "bootstrap", "RMSE", True),
            (values, 1, "cv", "ACCURACY", False), (values, 1, "cv", "MAE", False),
            (values, 1, "stratified_cv", "RMSE", False)):
        r = call("KNN_CV_ANY", {"TRAINING_DATA": data}, ["FUNCTIONALITY,%d,," % functionality,
                                                         "RESAMPLING_METHOD,,,%s" % method, "FOLD_NUM,2,,",
                                                         "EVALUATION_METRIC,,,%s" % metric])
        runs("KNN_CV_ANY FUNCTIONALITY %d %s %s" % (functionality, method, metric), r, ok,
             None if ok else ("EVALUATION_METRIC is invalid" if method == "cv" else "RESAMPLING_METHOD is invalid"))

    # USE_SURROGATE: every value but 0 searches surrogate splits, 2 as 1; 3 is refused. On 24 rows whose
    # split column X2 has two NULLs (X1 nearly as good a split): 2 gives the outputs of 1, which
    # differ from those of 0.
    for entry in ("CART", "DECISIONTREE", "DECISIONTREE_ANY"):
        says(entry, "USE_SURROGATE", "valid {0,1,2}", "2 as 1", absent=("Taken also",))
    surrogate = os.path.join(work, "surrogate.csv")
    with open(surrogate, "w", encoding="utf-8") as f:
        f.write("X1:DOUBLE,X2:DOUBLE,Y:VARCHAR\n")
        for i in range(1, 25):
            f.write("%s.5,%s,%s\n" % ({3: 20, 20: 3}.get(i, i), "" if i in (5, 17) else 2 * i + 1,
                                       "a" if i > 12 else "b"))
    by = {u: outputs(call("DECISIONTREE_ANY", {"DATA": surrogate}, ["ALGORITHM,3,,", "USE_SURROGATE,%d,," % u]))
          for u in (0, 1, 2)}
    if by[2] != by[1] or by[1] == by[0] or "SURROGATE" not in by[1]:
        failures.append("DECISIONTREE_ANY USE_SURROGATE 0, 1, 2 on NULLs of the split column: %s" % by)
    runs("DECISIONTREE_ANY USE_SURROGATE 3",
         call("DECISIONTREE_ANY", {"DATA": surrogate}, ["ALGORITHM,3,,", "USE_SURROGATE,3,,"]), False,
         "takes USE_SURROGATE in {0,1,2}")

    # RANDOM_SEARCH_TIMES: no default; a random search fails without it.
    for entry in ("ALS_ANY", "FRMTRAIN_ANY", "KNN_CV_ANY", "LOGISTICREGRESSION_ANY", "LRREGRESSION_ANY", "SVMTRAIN_ANY",
                  "DECISIONTREE_ANY", "GLM_ANY", "NBCTRAIN_ANY", "CREATEMLP_ANY", "POLYNOMIALREGRESSION_ANY"):
        says(entry, "RANDOM_SEARCH_TIMES", "required where read (documented optional)", "valid [1,+INF)", "no default",
             "if PARAM_SEARCH_STRATEGY in {random}", absent=("default 1 ", "default: 0", "  optional  "))
    search = ["RESAMPLING_METHOD,,,cv", "FOLD_NUM,2,,"]
    runs("LOGISTICREGRESSION_ANY random search without RANDOM_SEARCH_TIMES",
         call("LOGISTICREGRESSION_ANY", {"DATA": "lrbin.csv"}, ["HAS_ID,1,,", "EVALUATION_METRIC,,,ACCURACY",
                                                                 "PARAM_SEARCH_STRATEGY,,,random",
                                                                 'ENET_ALPHA_VALUES,,,"{0.0,1.0}"'] + search),
         False, "Could not find parameter RANDOM_SEARCH_TIMES")
    dt_search = ["ALGORITHM,3,,", "HAS_ID,1,,", "PARAM_SEARCH_STRATEGY,,,random", 'MAX_DEPTH_VALUES,,,"{2,3}"'] + search
    runs("DECISIONTREE_ANY random search without RANDOM_SEARCH_TIMES",
         call("DECISIONTREE_ANY", {"DATA": "golf.csv"}, dt_search), False, "Could not find parameter RANDOM_SEARCH_TIMES")
    runs("DECISIONTREE_ANY RANDOM_SEARCH_TIMES 0",
         call("DECISIONTREE_ANY", {"DATA": "golf.csv"}, dt_search + ["RANDOM_SEARCH_TIMES,0,,"]), False,
         "Value [0] of parameter RANDOM_SEARCH_TIMES is invalid")

    # FOLD_NUM: no default, from 2 to the rows (12 in lrbin.csv and ints.csv, 14 in golf.csv).
    for entry in ("LOGISTICREGRESSION_ANY", "NBCTRAIN_ANY", "SVMTRAIN_ANY", "LRREGRESSION_ANY", "DECISIONTREE_ANY"):
        says(entry, "FOLD_NUM", "valid [2,n], n the rows of DATA", "no default", absent=("default 5", "default 0"))
    lr = ["HAS_ID,1,,", "RESAMPLING_METHOD,,,cv", "EVALUATION_METRIC,,,ACCURACY"]
    runs("LOGISTICREGRESSION_ANY cv without FOLD_NUM", call("LOGISTICREGRESSION_ANY", {"DATA": "lrbin.csv"}, lr), False,
         "Could not find parameter FOLD_NUM")
    runs("LOGISTICREGRESSION_ANY FOLD_NUM 12", call("LOGISTICREGRESSION_ANY", {"DATA": "lrbin.csv"}, lr + ["FOLD_NUM,12,,"]))
    runs("LOGISTICREGRESSION_ANY FOLD_NUM 13", call("LOGISTICREGRESSION_ANY", {"DATA": "lrbin.csv"}, lr + ["FOLD_NUM,13,,"]),
         False, "not enough data for resampling")
    for folds, ok in (("1", False), ("14", True), ("15", False)):
        runs("DECISIONTREE_ANY FOLD_NUM %s" % folds,
             call("DECISIONTREE_ANY", {"DATA": "golf.csv"}, ["ALGORITHM,3,,", "HAS_ID,1,,", "RESAMPLING_METHOD,,,cv",
                                                             "FOLD_NUM,%s,," % folds]), ok)
    says("KNN_CV_ANY", "FOLD_NUM", "required (documented optional)", "valid [2,n], n the rows of TRAINING_DATA",
         "if RESAMPLING_METHOD in {cv,stratified_cv}")
    knn = ["EVALUATION_METRIC,,,ACCURACY"]
    runs("KNN_CV_ANY bootstrap without FOLD_NUM", call("KNN_CV_ANY", {"TRAINING_DATA": "ints.csv"},
                                                       knn + ["RESAMPLING_METHOD,,,bootstrap"]))
    runs("KNN_CV_ANY FOLD_NUM 13 of 12 rows", call("KNN_CV_ANY", {"TRAINING_DATA": "ints.csv"},
                                                   knn + ["RESAMPLING_METHOD,,,cv", "FOLD_NUM,13,,"]), False,
         "not enough data for resampling")
    # TIME_OUT is not read (the limit is TIMEOUT), K_NEAREST_NEIGHBOURS_VALUES only under a strategy.
    says("KNN_CV_ANY", "TIME_OUT", "not read: the time limit of the search is TIMEOUT")
    says("KNN_CV_ANY", "K_NEAREST_NEIGHBOURS_VALUES", "if PARAM_SEARCH_STRATEGY in {grid,random}")
    cv = knn + ["RESAMPLING_METHOD,,,cv", "FOLD_NUM,3,,"]
    r = call("KNN_CV_ANY", {"TRAINING_DATA": "ints.csv"}, cv + ["TIME_OUT,10,,"])
    runs("KNN_CV_ANY TIME_OUT", r, True, "KNN_CV_ANY does not read the parameter TIME_OUT")
    # the pair once more where it differs (a call of a loaded machine may fail on its own), then each output
    # shown where it still does
    for attempt in range(2):
        given = outputs(call("KNN_CV_ANY", {"TRAINING_DATA": "ints.csv"}, cv + ['K_NEAREST_NEIGHBOURS_VALUES,,,"{1,5}"']))
        without = outputs(call("KNN_CV_ANY", {"TRAINING_DATA": "ints.csv"}, cv))
        if given == without:
            break
    else:
        failures.append("KNN_CV_ANY K_NEAREST_NEIGHBOURS_VALUES without PARAM_SEARCH_STRATEGY changes the outputs:\n"
                        "with it:\n%s\nwithout it:\n%s" % (given, without))
    # a decision tree's bin counts: at least 2
    says("DECISIONTREE_ANY", "[column name]_BIN_", "valid [2,+INF)")
    for bins, ok in (("1", False), ("2", True)):
        runs("DECISIONTREE_ANY TEMP_BIN_ %s" % bins, call("DECISIONTREE_ANY", {"DATA": "golf.csv"},
                                                          ["ALGORITHM,1,,", "HAS_ID,1,,", "DISCRETIZATION_TYPE,1,,",
                                                           "TEMP_BIN_,%s,," % bins]), ok)
    # GBDT's metrics with FOLD_NUM above 1, no search rows
    for entry in ("GBDT_ANY", "GBDTTRAIN"):
        for name in ("CV_METRIC", "REF_METRIC"):
            says(entry, name, "if FOLD_NUM in [2,+INF)", absent=("Read only in a call that searches",))
    # (a regression refuses ERROR_RATE where it reads CV_METRIC: with FOLD_NUM 3 alone, not with 0)
    for folds, ok in (("0", True), ("3", False)):
        runs("GBDT_ANY FOLD_NUM %s with CV_METRIC ERROR_RATE on a regression" % folds,
             call("GBDT_ANY", {"DATA": houses}, ["HAS_ID,1,,", "ITER_NUM,2,,", "FOLD_NUM,%s,," % folds,
                                                 "CV_METRIC,,,ERROR_RATE"]), ok,
             None if ok else "Not supported cross validation metric ERROR_RATE")

    # GLM: the elastic net's settings with SOLVER cd too
    for name in ("ENET_NUM_LAMBDA", "LAMBDA_MIN_RATIO"):
        says("GLMESTIMATE", name, "if ALGORITHM in {1} without a SOLVER row, or with SOLVER cd")
    says("GLMESTIMATE", "DEPENDENT_VARIABLE", "valid the name of a column of DATA", "default the second column of DATA")
    says("GLM_ANY", "LAMBDA_MIN_RATIO", "valid (0,1)", "0.01 where DATA has fewer rows than design columns, else 0.0001",
         "if SOLVER in {cd}")
    for solver, ok in (("cd", False), ("irls", True)):
        runs("GLMESTIMATE SOLVER %s ENET_NUM_LAMBDA 0" % solver,
             call("GLMESTIMATE", {"DATA": "ints.csv"}, ["FAMILY,,,gaussian", "SOLVER,,,%s" % solver,
                                                       "ENET_NUM_LAMBDA,0,,"]), ok)
    runs("GLM_ANY SOLVER cd LAMBDA_MIN_RATIO 1", call("GLM_ANY", {"DATA": "ints.csv"},
                                                      ["FAMILY,,,gaussian", "SOLVER,,,cd", "LAMBDA_MIN_RATIO,,1.0,"]),
         False, "LAMBDA_MIN_RATIO")

    # SAMPLING: method 3 runs without INTERVAL (no row), SAMPLING_SIZE 0 is taken but by method 6
    says("SAMPLING", "INTERVAL", "optional (documented required)")
    says("SAMPLING", "SAMPLING_SIZE", "valid [0,n], n the rows of DATA", "refused with SAMPLING_METHOD 6",
         absent=("Taken also",))
    r = call("SAMPLING", {"DATA": "ints.csv"}, ["SAMPLING_METHOD,3,,"])
    if r.returncode != 0 or len([l for l in r.stdout.splitlines() if re.match(r"\d", l)]) != 0:
        failures.append("SAMPLING method 3 without INTERVAL: %s" % (r.stdout + r.stderr).strip())
    runs("SAMPLING SAMPLING_SIZE 0", call("SAMPLING", {"DATA": "ints.csv"}, ["SAMPLING_SIZE,0,,"]))
    runs("SAMPLING SAMPLING_SIZE 0 with method 6", call("SAMPLING", {"DATA": "ints.csv"},
                                                        ["SAMPLING_METHOD,6,,", "SAMPLING_SIZE,0,,"]), False,
         "Systematic sampling needs a sample size above 0.")

    # SVMTRAIN_ANY: PROBABILITY 1 refused with TYPE 2, CV_METRIC without default, EVALUATION_METRIC's values
    says("SVMTRAIN_ANY", "PROBABILITY", "1 is refused with TYPE 2 or 4")
    says("SVMTRAIN_ANY", "CV_METRIC", "no default")
    says("SVMTRAIN_ANY", "EVALUATION_METRIC", "valid {ACCURACY,F1_SCORE,AUC,RMSE,ERROR_RATE}", "no default")
    runs("SVMTRAIN_ANY TYPE 2 PROBABILITY 1", call("SVMTRAIN_ANY", {"DATA": "golf.csv"}, ["TYPE,2,,", "PROBABILITY,1,,"]),
         False, "Probability is not supported for SVM_Regression and One Class currently")

    # ALG of the transformed regressions: {0,1,2,4,5}, without a row 1
    for entry in ("EXPREGRESSION", "EXPREGRESSION_ANY", "GEOREGRESSION", "GEOREGRESSION_ANY", "LNREGRESSION",
                  "LNREGRESSION_ANY", "POLYNOMIALREGRESSION", "POLYNOMIALREGRESSION_ANY"):
        says(entry, "ALG", "valid {0,1,2,4,5}", "default 1 (documented 0)", absent=("other than", "Taken also"))
    alg = {a: outputs(call("POLYNOMIALREGRESSION_ANY", {"DATA": "tr.csv"}, ["POLYNOMIAL_NUM,2,,"] +
                           (["ALG,%s,," % a] if a else []))) for a in ("", "1", "3", "4")}
    if alg[""] != alg["1"] or alg["4"] != alg["1"] or not alg["3"].startswith("error"):
        failures.append("POLYNOMIALREGRESSION_ANY ALG: without it as 1 %s, 4 as 1 %s, 3 %s" %
                        (alg[""] == alg["1"], alg["4"] == alg["1"], alg["3"][:80]))

    # FORECASTSMOOTHING: the _MAX bounds up to 1, 0.9999999999 without a row; the iteration limits
    for name in ("ALPHA_MAX", "BETA_MAX", "GAMMA_MAX", "PHI_MAX"):
        says("FORECASTSMOOTHING", name, "valid [%s_MIN,1]" % name[:-4], "default 0.9999999999 (documented 1)",
             absent=("Taken also",))
    # (a budget the search never reaches: the same seed gives the same constants)
    fs = ["FORECAST_MODEL_NAME,,,DESM", "FORECAST_NUM,2,,", "OPTIMIZER_RANDOM_SEED,1,,", "OPTIMIZER_TIME_BUDGET,600,,",
          "MAX_ITERATION,50,,"]
    # (the outputs but the seconds the search took)
    smooth = {v: re.sub(r"\n[A-Z_]*EXECUTION_TIME,[^\n]*", "", outputs(call("FORECASTSMOOTHING", {"DATA": "one_id.csv"},
                                                                        fs + (["BETA_MAX,,%s," % v] if v else []))))
              for v in ("", "0.9999999999", "1.0", "1.01")}
    if smooth[""] != smooth["0.9999999999"] or smooth["1.0"].startswith("error") or not smooth["1.01"].startswith("error"):
        failures.append("FORECASTSMOOTHING BETA_MAX: without it as 0.9999999999 %s, 1.0 %s, 1.01 %s" %
                        (smooth[""] == smooth["0.9999999999"], smooth["1.0"][:60], smooth["1.01"][:60]))
    for name in ("MAX_ITERATION", "OPTIMIZER_TIME_BUDGET"):
        says("FORECASTSMOOTHING", name, "valid [1,2147483646]")
        runs("FORECASTSMOOTHING %s 2147483647" % name,
             call("FORECASTSMOOTHING", {"DATA": "one_id.csv"}, fs[:3] + ["%s,2147483647,," % name]), False, name)
    # FORECAST_NUM: the time stamps stay within the 32-bit index (10 rows from STARTTIME 1; Croston's last stamp 10)
    says("SINGLESMOOTH", "FORECAST_NUM", "valid [0,2147483647-n], n the rows of DATA")
    says("CROSTON", "FORECAST_NUM", "valid [0,2147483647-t], t the last time stamp of DATA")
    for entry, horizon, rows in (("SINGLESMOOTH", 2147483638, ["ALPHA,,0.3,"]), ("CROSTON", 2147483638, [])):
        runs("%s FORECAST_NUM %d" % (entry, horizon), call(entry, {"DATA": "one_id.csv"},
                                                           rows + ["FORECAST_NUM,%d,," % horizon]), False,
             "The time stamps of the forecast must stay within the 32-bit time index.")
    # KORD_ANY's MIN_SUPPORT: 1e-7 without a row, 0 refused
    says("KORD_ANY", "MIN_SUPPORT", "default 1e-7 (documented 0.0)")
    runs("KORD_ANY MIN_SUPPORT 0", call("KORD_ANY", {"DATA": "baskets.csv"}, ["MIN_SUPPORT,,0.0,"]), False, "MIN_SUPPORT")
    # GBDT: the trees the model table holds (houses: 2 features, a regression: 134217726)
    says("GBDT_ANY", "ITER_NUM", "valid [1,m], m = (2147483630 - f - k) / (16 g) rounded down")
    runs("GBDT_ANY ITER_NUM 134217727", call("GBDT_ANY", {"DATA": houses}, ["HAS_ID,1,,", "ITER_NUM,134217727,,"]), False,
         "The model table cannot hold that many trees.")
    # CLUSTER_NUM at most the rows (12), MIN_EVENT_SIZE at most MAX_EVENT_SIZE (10 by default)
    says("HCAGGLOMERATE", "CLUSTER_NUM", "valid [1,n], n the rows of DATA")
    runs("HCAGGLOMERATE CLUSTER_NUM 13", call("HCAGGLOMERATE", {"DATA": "ints.csv"}, ["CLUSTER_NUM,13,,"]), False,
         "too large")
    says("SPM", "MIN_EVENT_SIZE", "valid [1,MAX_EVENT_SIZE]")
    runs("SPM MIN_EVENT_SIZE 11", call("SPM", {"DATA": "seqs.csv"}, ["MIN_SUPPORT,,0.5,", "MIN_EVENT_SIZE,11,,"]), False,
         "MAX_EVENT_SIZE")
    # NBCTRAIN_ANY: the model text cut into rows without IS_SPLIT_MODEL (600 rows of 300 words: 12,000 characters)
    says("NBCTRAIN_ANY", "IS_SPLIT_MODEL", "default 1 (documented 0)")
    words = os.path.join(work, "words.csv")
    with open(words, "w", encoding="utf-8") as f:
        f.write("ID:INTEGER,W:VARCHAR,Y:VARCHAR\n" + "".join("%d,word%03d,%s\n" % (i, i % 300, "ab"[i % 3 == 0])
                                                             for i in range(600)))
    split = {v: call("NBCTRAIN_ANY", {"DATA": words}, ["HAS_ID,1,,"] + (["IS_SPLIT_MODEL,%s,," % v] if v else []),
                     extra=("--out", "MODEL=-")).stdout for v in ("", "0", "1")}
    if split[""] != split["1"] or split["0"] == split["1"]:
        failures.append("NBCTRAIN_ANY IS_SPLIT_MODEL: without it as 1 %s, 0 apart %s" %
                        (split[""] == split["1"], split["0"] != split["1"]))

    # CREATEBPNN
    for entry in ("CREATEBPNN", "CREATEBPNN__OVERLOAD_2_3"):
        for name in ("LEARNING_RATE", "MOMENTUM_FACTOR"):
            says(entry, name, "required  if TRAINING_STYLE in {1}", absent=("optional",))
        says(entry, "TARGET_COLUMN_NUM", "if FUNCTIONALITY in {1}", absent=("Checked with every",))
        says(entry, "SAVE_MODEL_TYPE", "valid {0}", "1 is refused")
    for name in ("LEARNING_RATE", "MOMENTUM_FACTOR"):
        says("CREATEMLP_ANY", name, "required (documented optional)  if TRAINING_STYLE in {1}")
    net = ["HIDDEN_LAYER_SIZE,,,4", "HIDDEN_LAYER_ACTIVE_FUNC,3,,", "OUTPUT_LAYER_ACTIVE_FUNC,3,,", "MAX_ITERATION,20,,"]
    runs("CREATEBPNN without TRAINING_STYLE and LEARNING_RATE", call("CREATEBPNN", {"DATA": "golfnoid.csv"}, net), False,
         "Could not find parameter LEARNING_RATE")
    runs("CREATEBPNN FUNCTIONALITY 0 TARGET_COLUMN_NUM 99",
         call("CREATEBPNN", {"DATA": "golfnoid.csv"}, net + ["TRAINING_STYLE,0,,", "TARGET_COLUMN_NUM,99,,"]))
    runs("CREATEBPNN SAVE_MODEL_TYPE 1", call("CREATEBPNN", {"DATA": "golfnoid.csv"},
                                              net + ["TRAINING_STYLE,0,,", "SAVE_MODEL_TYPE,1,,"]), False,
         "Networks are saved as JSON models only (SAVE_MODEL_TYPE 0).")
    # the messages accepts.tsv holds for the two, whole: those of the calls
    with open(os.path.join(root, "tools", "zfncall", "data", "accepts.tsv"), encoding="utf-8") as f:
        kept = {tuple(l.split("\t")[1:3]): l.rstrip("\n").split("\t")[5] for l in f
                if "\tTRAINING_STYLE=1\trequired-with\t" in l}
    for name in ("LEARNING_RATE", "MOMENTUM_FACTOR"):
        other = "MOMENTUM_FACTOR,,0.5," if name == "LEARNING_RATE" else "LEARNING_RATE,,0.1,"
        r = call("CREATEBPNN", {"DATA": "golfnoid.csv"}, net + [other])
        said = r.stderr.split("failed: ", 1)[-1].splitlines()[0] if "failed: " in r.stderr else r.stderr
        if kept.get(("CREATEBPNN", name)) != said:
            failures.append("accepts.tsv keeps CREATEBPNN's %s refusal as \"%s\", the call says \"%s\"" %
                            (name, kept.get(("CREATEBPNN", name)), said))

    # PARTITION: a percentage outside [0,1] gives way to the size row (80 with TRAINING_SIZE 5: 5 rows)
    for name in ("TRAINING_PERCENT", "TESTING_PERCENT", "VALIDATION_PERCENT"):
        says("PARTITION", name, "a value outside [0,1] is taken as none", absent=("as 0.8", "as 0.1"))
    r = call("PARTITION", {"DATA": "ints.csv"}, ["TRAINING_PERCENT,,80.0,", "TRAINING_SIZE,5,,", "TESTING_PERCENT,,0.0,",
                                                 "VALIDATION_PERCENT,,0.0,", "RANDOM_SEED,1,,"])
    if r.returncode != 0 or len([l for l in r.stdout.splitlines() if re.fullmatch(r"\d+,1", l)]) != 5:
        failures.append("PARTITION TRAINING_PERCENT 80 with TRAINING_SIZE 5: %s" % (r.stdout + r.stderr).strip())
    says("ARIMAFORECAST", "FORECAST_METHO", "the catalogue's spelling, cut short, of FORECAST_METHOD")

    # the names read beside the documentation: listed, and changing the outputs
    for entry in ("TRIPLESMOOTHNOEXCEPTION", "TRIPLESMOOTHNOEXCEPTION__OVERLOAD_2_3"):
        for name in ("LEVEL_START", "TREND_START", "SEASON_START"):
            says(entry, name, "read (")
    triple = ["CYCLE,2,,", "SEASONAL,1,,", "FORECAST_NUM,2,,"]
    plain = call("TRIPLESMOOTHNOEXCEPTION", {"training": "one_id.csv"}, triple)
    for row in ("LEVEL_START,,5.0,", "TREND_START,,1.0,"):
        r = call("TRIPLESMOOTHNOEXCEPTION", {"training": "one_id.csv"}, triple + [row])
        if r.stdout == plain.stdout or "zfncall: warning" in r.stderr:
            failures.append("TRIPLESMOOTHNOEXCEPTION %s: same outputs %s, %s" % (row, r.stdout == plain.stdout,
                                                                               r.stderr.strip()))
    for name in ("LHS_RESTRICT", "RHS_RESTRICT"):
        says("APRIORIRULE__OVERLOAD_2_1", name, "read (")
    rules = ["MIN_SUPPORT,,0.1,", "MIN_CONFIDENCE,,0.1,"]
    plain = call("APRIORIRULE__OVERLOAD_2_1", {"transaction": "baskets.csv"}, rules)
    r = call("APRIORIRULE__OVERLOAD_2_1", {"transaction": "baskets.csv"}, rules + ["LHS_RESTRICT,,,1"])
    if r.stdout == plain.stdout or "zfncall: warning" in r.stderr:
        failures.append("APRIORIRULE__OVERLOAD_2_1 LHS_RESTRICT 1: same outputs %s, %s" % (r.stdout == plain.stdout,
                                                                                        r.stderr.strip()))
    for name in ("ENET_LAMBDA", "ENET_LAMBDA_VALUES", "ENET_LAMBDA_RANGE"):
        says("LRREGRESSIONNOEXCEPTION", name, "read (")
    plain = call("LRREGRESSIONNOEXCEPTION", {"data": "ints.csv"}, ["ALG,2,,"])
    r = call("LRREGRESSIONNOEXCEPTION", {"data": "ints.csv"}, ["ALG,2,,", "ENET_LAMBDA,,0.5,"])
    if r.stdout == plain.stdout or "zfncall: warning" in r.stderr:
        failures.append("LRREGRESSIONNOEXCEPTION ENET_LAMBDA 0.5: same outputs %s, %s" % (r.stdout == plain.stdout,
                                                                                       r.stderr.strip()))
    # a decision tree's bin counts by their template
    for entry in ("CREATEDT", "CREATEDTWITHC45", "CREATEDTWITHCHAID", "DECISIONTREE"):
        shown = described(entry)
        if "  [column name]_BIN_  INTARGS" not in shown or "HUMIDITY_BIN_" in shown:
            failures.append("%s: describe does not list [column name]_BIN_ alone" % entry)
    r = call("CREATEDTWITHC45", {"DATA": "golf.csv"}, ["HUMIDITY_BIN_,3,,"])
    if "HUMIDITY_BIN_" in r.stderr:
        failures.append("CREATEDTWITHC45 HUMIDITY_BIN_: zfncall warns: %s" % r.stderr.strip())

    # The header lines against their notes and the calls, each claim at its edge: a bound another
    # parameter sets, required where read, a default codes.tsv gives, a condition, a set as a row
    # writes it, the values a parameter nothing reads has none of.
    for entry, name, texts, absent in (
            ("FORECASTSMOOTHING", "ALPHA_MIN", ("valid [0,ALPHA_MAX]",), ("valid [0,1]",)),
            ("FORECASTSMOOTHING_ANY", "PHI_MIN", ("valid [0,PHI_MAX]",), ("valid [0,1]",)),
            ("FORECASTSMOOTHING", "FORECAST_MODEL_NAME", ("valid {SESM,DESM,TESM}", "TESM (triple, with a season) runs"),
             ("Refused: TESM",)),
            ("PSME", "MIN_LAPLACE", ("valid [0,MAX_LAPLACE)",), ()),
            ("PSME__OVERLOAD_3_4", "MAX_LAPLACE", ("valid (MIN_LAPLACE,+INF)",), ()),
            ("PSME__OVERLOAD_3_6", "TRY_NUM_MIN", ("valid [1,TRY_NUM_MAX]",), ()),
            ("DECISIONTREE_ANY", "FOLD_NUM", ("required where read (documented optional)",
                                              "if RESAMPLING_METHOD in {cv,stratified_cv}"), ("Required in a call",)),
            ("LOGISTICREGRESSION_ANY", "FOLD_NUM", ("required where read", "if RESAMPLING_METHOD in {cv,stratified_cv}"),
             ("Required in a call",)),
            ("NBCTRAIN_ANY", "FOLD_NUM", ("required where read", "if RESAMPLING_METHOD in {cv,stratified_cv}"), ()),
            ("LOGISTICREGRESSION_ANY", "RESAMPLING_METHOD", ("k-fold cross-validation",), ("loocv",)),
            ("GLM_ANY", "RESAMPLING_METHOD", ("loocv with a fold per row",), ()),
            ("CREATE_KIB_MODEL_STATE", "ALGORITHM", ("optional (documented required)", "default 1"), ("  required",)),
            ("CREATE_KIB_MODEL_STATE_ANY", "ALGORITHM", ("optional (documented required)", "default 1"),
             ("no default",)),
            ("POLYNOMIALREGRESSION_ANY", "POLYNOMIAL_NUM", ("required (or a VARIABLE_NUM row)",
                                                            "Could not find parameter VARIABLE_NUM"), ()),
            ("DTPREDICT_ANY", "THREAD_RATIO", ("default as many threads as THREAD_NUMBER", "every worker"),
             ("default -1 ",)),
            ("DTPREDICT_ANY", "THREAD_NUMBER", ("valid [1,512]",), ()),
            ("AUTOARIMA_ANY", "THREAD_RATIO", ("default 1 (documented -1)",), ()),
            ("KNN_CV_ANY", "TIME_OUT", ("not read (documented valid [0,+INF), default 0)",), ("  valid ",)),
            ("LOGISTICREGRESSION", "EPSILON", ("if METHOD in {-1,0,1,3,5,7}",), ()),
            ("LRREGRESSION_ANY", "ALPHA_TO_ENTER", ("Checked also with VARIABLE_SELECTION 2",),
             ("Checked with every VARIABLE_SELECTION",)),
            ("LRREGRESSION", "ALPHA_TO_REMOVE", ("Checked also with VARIABLE_SELECTION 1",),
             ("Checked with every VARIABLE_SELECTION",)),
            # (every value of the dependency a call checks it with, not the first alone)
            ("SVMTRAIN__OVERLOAD_2_1", "REGRESSION_EPS", ("Checked also with TYPE 1, 3, 4, where it changes nothing",),
             ()),
            ("LOGISTICREGRESSION", "MAX_PASS_NUMBER",
             ("Checked also with METHOD -1, 0, 1, 2, 3, 5, 6, 7, 8 and without a METHOD row,",), ()),
            ("TRIPLESMOOTH_ANY", "IGNORE_ZERO",
             ("Checked also with MEASURE_NAME ET, MAD, MASE, MSE, RMSE, SMAPE, WMAPE, another text,",), ("zzz",)),
            ("SVMTRAIN", "PARAM_SELECTION_MEASURE", ("valid {ACCURACY,F1_SCORE,AUC}", "if PARAM_SELECTION in {1}"), ()),
            ("SVMTRAIN__OVERLOAD_2_3", "PARAM_SELECTION_MEASURE", ("if PARAM_SELECTION in {1}",), ()),
            ("SVMTRAIN__OVERLOAD_2_1", "COEF_LIN", ("valid (-INF,+INF)",), ()),
            ("SVMTRAIN_ANY", "COEF_CONST", ("valid (-INF,+INF)",), ()),
            ("MISSING_VALUE_HANDLING_ANY", "[column_name]_IMPUTATION_TYPE",
             ("valid {0,1,100,101,200,201,202,203,204}", "202 the number given"), ()),
            ("IQRTEST_ANY", "MULTIPLIER", ("valid [0,+INF)",), ()),
            ("LINKPREDICTION", "MIN_SCORE", ("valid [0,+INF]",), ("valid [0,+INF)",)),
            ("LINKPREDICTION_ANY", "BETA", ("valid (0,1)", "only for BETA below 1 / the largest eigenvalue",
                                            "at the inverse of an eigenvalue (0.5 on a cycle of 4) the call is refused"),
             ()),
            ("DECISIONTREE_ANY", "PARAM_SEARCH_STRATEGY", ("valid {me,grid,random,ME,GRID,RANDOM}  default me",), ()),
            ("DECISIONTREE_ANY", "REPEAT_TIMES", ("valid [1,+INF)  default 1", "a fold of a single class"), ()),
            ("DECISIONTREE_ANY", "TIME_OUT", ("read only in a call that searches",), ()),
            ("DECISIONTREE_ANY", "RESAMPLING_METHOD", ("The number of classes less than 2.",
                                                       "the stratified methods keep every class in every fold"), ()),
            ("LINKPREDICTION", "LEAVE_TRACE", ("INTARGS  valid {0,1}  default 0",), ()),
            ("LINKPREDICTION_ANY", "NORMALIZATION", ("INTARGS  valid [1,2]  default 1", "no value changes the scores"),
             ()),
            ("LINKPREDICTION_ANY", "THREAD_NUMBER", ("INTARGS  valid [1,512]  default 1",), ()),
            ("DBSCAN", "MINKOW_P", ("valid [1,+INF)",), ()),
            ("AP_ANY", "MINKOW_P", ("valid [1,+INF)",), ()),
            ("SOM_ANY", "MAX_ITERATION", ("default HEIGHT_OF_MAP x WIDTH_OF_MAP x 500 + 1000",), ()),
            ("LDAFIT_ANY", "REGULARIZATION_AMOUNT", ("default 0", "refused with type 1 or 2 too"), ()),
            ("LDAFIT", "HAS_ID", ("INTARGS  valid {0,1}  default 0",), ()),
            ("LDAFIT_ANY", "DEPENDENT_VARIABLE", ("STRINGARGS  default the last column of DATA",
                                                  "an INTEGER or VARCHAR one",
                                                  "DEPENDENT_VARIABLE cannot be set to the ID column."), ()),
            ("DBSCAN_ANY", "AUTO_PARAM", ("valid {true,false}",), ("'",)),
            ("DBSCAN_ANY", "MINPTS", ("if AUTO_PARAM in {false}",), ("'",)),
            ("GLMPREDICT", "TYPE", ("valid {response,link}",), ("'",)),
            ("COXPHESTIMATE", "TIE_METHOD", ("valid {breslow,efron}",), ("'",)),
            ("COXPHPREDICT", "TYPE", ("valid {lp,risk}",), ("{'",)),
            ("GBDTTRAIN", "REGRESSION_TYPE", ("valid {LINEAR,LOGISTIC}",), ("'",)),
            ("SVMTRAIN_ANY", "CV_METRIC", ("valid {ACCURACY,F1_SCORE,AUC,RMSE}",), ("{'",)),
            ("LRWITHSEASONALADJUST_ANY", "IGNORE_ZERO", ("if MEASURE_NAME in {MPE,MAPE}",), ("'",))):
        says(entry, name, *texts, absent=absent)
    for entry in ("SVMTRAIN", "SVMTRAIN__OVERLOAD_2_3", "SVMTRAIN_ANY", "SVMTRAIN__OVERLOAD_2_1"):
        says(entry, "SVM_C", "valid (0,+INF] (documented (0,+INF))", "inf is taken: the hard margin")
    # ... and the calls at those edges
    seasonal = os.path.join(work, "seasonal.csv")
    with open(seasonal, "w", encoding="utf-8") as f:
        f.write("ID:INTEGER,V:DOUBLE\n" + "".join("%d,%g\n" % (t, 10 + t * 0.5 + (3, -1, 4, -6)[t % 4]) for t in range(1, 25)))
    psme = ("--layout", "OUTPUT=ROW_INDEX INTEGER, MODEL_CONTENT VARCHAR(5000)", "--print-all")
    laplace = ["PARAM_SELECTION,1,,", "EVALUATION_SEED,1,,", "NR_FOLD,2,,"]
    des = ["FORECAST_MODEL_NAME,,,DESM", "FORECAST_NUM,2,,"]
    svm_c = os.path.join(work, "svm_c_inf.csv")
    tree = os.path.join(work, "dt_model.csv")
    edges = (
        ("DECISIONTREE_ANY (the model DTPREDICT_ANY reads below)", "DECISIONTREE_ANY", {"DATA": "golf.csv"},
         ["ALGORITHM,2,,", "HAS_ID,1,,"], True, None, ("--out", "MODEL=" + tree)),
        ("FORECASTSMOOTHING ALPHA_MIN at the default ALPHA_MAX", "FORECASTSMOOTHING", {"DATA": "one_id.csv"},
         des + ["ALPHA_MIN,,0.9999999999,"], True, None, ()),
        ("FORECASTSMOOTHING ALPHA_MIN 1 above the default ALPHA_MAX", "FORECASTSMOOTHING", {"DATA": "one_id.csv"},
         des + ["ALPHA_MIN,,1.0,"], False, "ALPHA_MAX", ()),
        ("FORECASTSMOOTHING TESM on a seasonal series", "FORECASTSMOOTHING", {"DATA": seasonal},
         ["FORECAST_MODEL_NAME,,,TESM", "CYCLE,4,,", "FORECAST_NUM,2,,"], True, None, ()),
        ("PSME MIN_LAPLACE just below MAX_LAPLACE", "PSME", {"FUNCTION_NAME": "psmenbc.csv", "DATA": "psmegolf.csv"},
         laplace + ["MIN_LAPLACE,,99.95,"], True, None, psme),
        ("PSME MIN_LAPLACE at MAX_LAPLACE", "PSME", {"FUNCTION_NAME": "psmenbc.csv", "DATA": "psmegolf.csv"},
         laplace + ["MIN_LAPLACE,,100.0,"], False, "MAX_LAPLACE", psme),
        ("PSME MAX_LAPLACE 0 at MIN_LAPLACE", "PSME", {"FUNCTION_NAME": "psmenbc.csv", "DATA": "psmegolf.csv"},
         laplace + ["MAX_LAPLACE,,0.0,"], False, "MAX_LAPLACE", psme),
        ("PSME__OVERLOAD_3_6 TRY_NUM_MIN at TRY_NUM_MAX (2 features)", "PSME__OVERLOAD_3_6",
         {"FUNCTION_NAME": "psmename.csv", "DATA": "lrbin.csv"}, ["PARAM_SELECTION,1,,", "TRY_NUM_MIN,2,,"], True, None,
         ()),
        ("PSME__OVERLOAD_3_6 TRY_NUM_MIN above TRY_NUM_MAX", "PSME__OVERLOAD_3_6",
         {"FUNCTION_NAME": "psmename.csv", "DATA": "lrbin.csv"}, ["PARAM_SELECTION,1,,", "TRY_NUM_MIN,3,,"], False,
         "invalid min and max parameter", ()),
        ("LOGISTICREGRESSION_ANY bootstrap search without FOLD_NUM", "LOGISTICREGRESSION_ANY", {"DATA": "lrbin.csv"},
         ["HAS_ID,1,,", "EVALUATION_METRIC,,,ACCURACY", "RESAMPLING_METHOD,,,bootstrap"], True, None, ()),
        ("DECISIONTREE_ANY stratified_bootstrap search without FOLD_NUM", "DECISIONTREE_ANY", {"DATA": "golf.csv"},
         ["ALGORITHM,3,,", "HAS_ID,1,,", "RESAMPLING_METHOD,,,stratified_bootstrap"], True, None, ()),
        ("LOGISTICREGRESSION_ANY loocv", "LOGISTICREGRESSION_ANY", {"DATA": "lrbin.csv"},
         ["HAS_ID,1,,", "EVALUATION_METRIC,,,ACCURACY", "RESAMPLING_METHOD,,,loocv"], False, "RESAMPLING_METHOD", ()),
        ("POLYNOMIALREGRESSION_ANY VARIABLE_NUM alone", "POLYNOMIALREGRESSION_ANY", {"DATA": "tr.csv"},
         ["VARIABLE_NUM,2,,"], True, None, ()),
        ("POLYNOMIALREGRESSION_ANY POLYNOMIAL_NUM 1001", "POLYNOMIALREGRESSION_ANY", {"DATA": "tr.csv"},
         ["POLYNOMIAL_NUM,1001,,"], False, "Could not find parameter VARIABLE_NUM", ()),
        ("LOGISTICREGRESSION_ANY METHOD 1 reads EPSILON", "LOGISTICREGRESSION_ANY", {"DATA": "lrbin.csv"},
         ["HAS_ID,1,,", "METHOD,1,,", "EPSILON,,-1.0,"], False, "EPSILON", ()),
        ("LOGISTICREGRESSION_ANY METHOD 2 does not read EPSILON", "LOGISTICREGRESSION_ANY", {"DATA": "lrbin.csv"},
         ["HAS_ID,1,,", "METHOD,2,,", "EPSILON,,-1.0,"], True, None, ()),
        ("LRREGRESSION_ANY ALPHA_TO_ENTER 1 without a selection", "LRREGRESSION_ANY", {"DATA": "ints.csv"},
         ["ALPHA_TO_ENTER,,1.0,", "ALPHA_TO_REMOVE,,0.0,"], True, None, ()),
        ("LRREGRESSION_ANY ALPHA_TO_ENTER 1 with VARIABLE_SELECTION 2", "LRREGRESSION_ANY", {"DATA": "ints.csv"},
         ["VARIABLE_SELECTION,2,,", "ALPHA_TO_ENTER,,1.0,"], False, "ALPHA_TO_ENTER", ()),
        ("SVMTRAIN PARAM_SELECTION_MEASURE BOGUS without a selection", "SVMTRAIN", {"DATA": "lrbin.csv"},
         ["TYPE,1,,", "PARAM_SELECTION_MEASURE,,,BOGUS"], True, None, ()),
        ("SVMTRAIN PARAM_SELECTION_MEASURE AUC", "SVMTRAIN", {"DATA": "lrbin.csv"},
         ["TYPE,1,,", "PARAM_SELECTION,1,,", "PARAM_SELECTION_MEASURE,,,AUC"], True, None, ()),
        ("SVMTRAIN_ANY COEF_LIN inf", "SVMTRAIN_ANY", {"DATA": "golf.csv"}, ["TYPE,1,,", "KERNEL_TYPE,1,,", "COEF_LIN,,inf,"],
         False, "COEF_LIN", ()),
        ("SVMTRAIN_ANY SVM_C inf", "SVMTRAIN_ANY", {"DATA": "golf.csv"}, ["TYPE,1,,", "SVM_C,,inf,"], True, None,
         ("--out", "MODEL=" + svm_c)),
        ("IQRTEST_ANY MULTIPLIER 0", "IQRTEST_ANY", {"DATA": "one_id.csv"}, ["MULTIPLIER,,0.0,"], True, None, ()),
        ("IQRTEST_ANY MULTIPLIER -0.5", "IQRTEST_ANY", {"DATA": "one_id.csv"}, ["MULTIPLIER,,-0.5,"], False, "MULTIPLIER",
         ()),
        ("LINKPREDICTION MIN_SCORE -1", "LINKPREDICTION", {"DATA": "edges.csv"}, ["METHOD,3,,", "MIN_SCORE,,-1.0,"], False,
         "MIN_SCORE", ()),
        ("LINKPREDICTION BETA 1", "LINKPREDICTION", {"DATA": "edges.csv"}, ["METHOD,4,,", "BETA,,1.0,"], False, "BETA", ()),
        ("DECISIONTREE_ANY PARAM_SEARCH_STRATEGY Grid", "DECISIONTREE_ANY", {"DATA": "golf.csv"},
         ["ALGORITHM,3,,", "HAS_ID,1,,", "RESAMPLING_METHOD,,,cv", "FOLD_NUM,3,,", 'MAX_DEPTH_VALUES,,,"{2,3}"',
          "PARAM_SEARCH_STRATEGY,,,Grid"], False, "Value [Grid] of parameter PARAM_SEARCH_STRATEGY is invalid", ()),
        ("DECISIONTREE_ANY PARAM_SEARCH_STRATEGY GRID", "DECISIONTREE_ANY", {"DATA": "golf.csv"},
         ["ALGORITHM,3,,", "HAS_ID,1,,", "RESAMPLING_METHOD,,,cv", "FOLD_NUM,3,,", 'MAX_DEPTH_VALUES,,,"{2,3}"',
          "PARAM_SEARCH_STRATEGY,,,GRID"], True, None, ()),
        ("DECISIONTREE_ANY REPEAT_TIMES 0 in a search", "DECISIONTREE_ANY", {"DATA": "golf.csv"},
         ["ALGORITHM,3,,", "HAS_ID,1,,", "RESAMPLING_METHOD,,,cv", "FOLD_NUM,3,,", "REPEAT_TIMES,0,,"], False,
         "REPEAT_TIMES", ()),
        ("DECISIONTREE_ANY TIME_OUT -1 without a search", "DECISIONTREE_ANY", {"DATA": "golf.csv"},
         ["ALGORITHM,3,,", "HAS_ID,1,,", "TIME_OUT,-1,,"], True, None, ()),
        ("DECISIONTREE_ANY TIME_OUT -1 in a search", "DECISIONTREE_ANY", {"DATA": "golf.csv"},
         ["ALGORITHM,3,,", "HAS_ID,1,,", "RESAMPLING_METHOD,,,cv", "FOLD_NUM,3,,", "TIME_OUT,-1,,"], False, "TIME_OUT",
         ()),
        ("DECISIONTREE_ANY cv folds of a single class", "DECISIONTREE_ANY", {"DATA": "golf.csv"},
         ["ALGORITHM,3,,", "HAS_ID,1,,", "RESAMPLING_METHOD,,,cv", "FOLD_NUM,2,,", "REPEAT_TIMES,513,,", "SEED,1,,"],
         False, "The number of classes less than 2.", ()),
        ("DECISIONTREE_ANY stratified_cv folds keep both classes", "DECISIONTREE_ANY", {"DATA": "golf.csv"},
         ["ALGORITHM,3,,", "HAS_ID,1,,", "RESAMPLING_METHOD,,,stratified_cv", "FOLD_NUM,2,,", "REPEAT_TIMES,513,,",
          "SEED,1,,"], True, None, ()),
        ("LINKPREDICTION MIN_SCORE inf", "LINKPREDICTION", {"DATA": "edges.csv"}, ["METHOD,3,,", "MIN_SCORE,,inf,"], True,
         None, ()),
        ("LINKPREDICTION_ANY LEAVE_TRACE 2", "LINKPREDICTION_ANY", {"DATA": "edges.csv"}, ["METHOD,1,,", "LEAVE_TRACE,2,,"],
         False, "LEAVE_TRACE", ()),
        ("LINKPREDICTION_ANY NORMALIZATION 3", "LINKPREDICTION_ANY", {"DATA": "edges.csv"},
         ["METHOD,1,,", "NORMALIZATION,3,,"], False, "NORMALIZATION", ()),
        ("LINKPREDICTION_ANY THREAD_NUMBER 512", "LINKPREDICTION_ANY", {"DATA": "edges.csv"},
         ["METHOD,1,,", "THREAD_NUMBER,512,,"], True, None, ()),
        ("DBSCAN MINKOW_P 0", "DBSCAN", {"DATA": "ints.csv"},
         ["AUTO_PARAM,,,false", "MINPTS,2,,", "RADIUS,,6.0,", "DISTANCE_METHOD,3,,", "MINKOW_P,0,,"], False, "MINKOW_P", ()),
        ("DBSCAN MINKOW_P 1", "DBSCAN", {"DATA": "ints.csv"},
         ["AUTO_PARAM,,,false", "MINPTS,2,,", "RADIUS,,6.0,", "DISTANCE_METHOD,3,,", "MINKOW_P,1,,"], True, None, ()),
        ("LDAFIT HAS_ID 2", "LDAFIT", {"DATA": "ints.csv"}, ["HAS_ID,2,,"], False, "Value [2] of parameter HAS_ID", ()),
        ("LDAFIT_ANY REGULARIZATION_AMOUNT 5 with type 1", "LDAFIT_ANY", {"DATA": "ints.csv"},
         ["REGULARIZATION_TYPE,1,,", "REGULARIZATION_AMOUNT,,5.0,"], False, "REGULARIZATION_AMOUNT", ()),
        ("DTPREDICT_ANY THREAD_NUMBER 513", "DTPREDICT_ANY", {"DATA": "golfnew.csv", "MODEL": tree},
         ["THREAD_NUMBER,513,,"], False, "THREAD_NUMBER", ()))
    for what, entry, inputs, rows, ok, text, extra in edges:
        runs(what, call(entry, inputs, rows, extra=extra), ok, text)
    # the model of an infinite SVM_C, the hard margin, is one its predictions read
    r = subprocess.run([zfncall, "call", kib, "SVMPREDICT_ANY", "--in", "DATA=" + path("golfnew.csv"), "--in",
                        "MODEL=" + svm_c, "--print-all"], capture_output=True, text=True, cwd=work)
    runs("SVMPREDICT_ANY with the model of SVM_C inf", r)
    # ... and each such claim in every form it holds for, at the edge it names: the bound another parameter
    # sets at that one's default (1.0 above the smoothing's default _MAX, a Laplace bound at the other), a
    # search that needs its row and runs from its lowest value, the default a form applies, a condition's
    # values both ways, a value the valid range leaves out refused where the parameter is read and taken
    # where it is not, the hard margin in every SVM form
    scaled = os.path.join(work, "scaled.csv")
    with open(scaled, "w", encoding="utf-8") as f:
        f.write("ID:INTEGER,X:DOUBLE\n1,100\n2,-50\n3,3\n")
    random_search = ["PARAM_SEARCH_STRATEGY,,,random"] + search
    searches = (
        ("ALS_ANY", {"DATA": "ints.csv"}, ["HAS_ID,1,,", "SEED,1,,", "EVALUATION_METRIC,,,RMSE",
                                           'FACTOR_NUMBER_VALUES,,,"{1,2}"']),
        ("FRMTRAIN_ANY", {"DATA": "frmdata.csv", "USER_INFO": "frmusers.csv", "ITEM_INFO": "frmitems.csv"},
         ["HAS_ID,1,,", "SEED,1,,", "MAX_ITERATION,5,,", "EVALUATION_METRIC,,,RMSE", 'FACTOR_NUMBER_VALUES,,,"{1,2}"']),
        ("KNN_CV_ANY", {"TRAINING_DATA": "ints.csv"}, ["EVALUATION_METRIC,,,ACCURACY",
                                                       'K_NEAREST_NEIGHBOURS_VALUES,,,"{1,3}"']),
        ("LRREGRESSION_ANY", {"DATA": "ints.csv"}, ["ALG,4,,", "EVALUATION_METRIC,,,RMSE", 'ENET_LAMBDA_VALUES,,,"{0.1,1}"']),
        ("SVMTRAIN_ANY", {"DATA": "golf.csv"}, ["TYPE,1,,", "EVALUATION_METRIC,,,ACCURACY", 'SVM_C_VALUES,,,"{0.1,1}"']),
        ("GLM_ANY", {"DATA": "ints.csv"}, ["FAMILY,,,gaussian", "SOLVER,,,cd", "EVALUATION_METRIC,,,RMSE",
                                           'ENET_ALPHA_VALUES,,,"{0.1,1}"']),
        ("NBCTRAIN_ANY", {"DATA": "golfnb.csv"}, ["EVALUATION_METRIC,,,ACCURACY", 'LAPLACE_VALUES,,,"{0.5,1}"']),
        ("CREATEMLP_ANY", {"DATA": "golf.csv"}, ["HAS_ID,1,,", "HIDDEN_LAYER_SIZE,,,4", "HIDDEN_LAYER_ACTIVE_FUNC,3,,",
                                                 "OUTPUT_LAYER_ACTIVE_FUNC,3,,", "TRAINING_STYLE,0,,", "MAX_ITERATION,20,,",
                                                 "EVALUATION_METRIC,,,ACCURACY", 'MAX_ITERATION_VALUES,,,"{5,10}"']),
        ("POLYNOMIALREGRESSION_ANY", {"DATA": "tr.csv"}, ["EVALUATION_METRIC,,,RMSE", 'POLYNOMIAL_NUM_VALUES,,,"{1,2}"']))
    at_edges = [("%s random search without RANDOM_SEARCH_TIMES" % entry, entry, inputs, rows + random_search, False,
                 "Could not find parameter RANDOM_SEARCH_TIMES", ()) for entry, inputs, rows in searches]
    at_edges += [("%s random search with RANDOM_SEARCH_TIMES 1" % entry, entry, inputs,
                  rows + random_search + ["RANDOM_SEARCH_TIMES,1,,"], True, None, ()) for entry, inputs, rows in searches]
    at_edges += [("%s %s_MIN %s at the default %s_MAX" % (entry, name, value, name), entry, {"DATA": "one_id.csv"},
                  des + ["%s_MIN,,%s," % (name, value)], value != "1.0", None if value != "1.0" else
                  "is not one of them; here %s_MIN is 1 (its row) and %s_MAX 0.9999999999 (its default)" % (name, name), ())
                 for entry in ("FORECASTSMOOTHING", "FORECASTSMOOTHING_ANY") for name in ("ALPHA", "BETA", "GAMMA", "PHI")
                 for value in ("0.9999999999", "1.0")]
    at_edges += [("FORECASTSMOOTHING_ANY TESM on a seasonal series", "FORECASTSMOOTHING_ANY", {"DATA": seasonal},
                  ["FORECAST_MODEL_NAME,,,TESM", "CYCLE,4,,", "FORECAST_NUM,2,,"], True, None, ())]
    specified = ("--layout", "FUNCTION_SPECIFIED_1=ID INTEGER")
    for entry, extra in (("PSME__OVERLOAD_3_4", psme + specified),
                         ("PSME__OVERLOAD_3_5", psme + specified + ("--layout", "FUNCTION_SPECIFIED_2=ID INTEGER"))):
        at_edges += [("%s %s" % (entry, row), entry, {"FUNCTION_NAME": "psmenbc.csv", "DATA": "psmegolf.csv"},
                      laplace + [row], ok, None if ok else "; here MIN_LAPLACE is %s and MAX_LAPLACE %s" %
                      (("100 (its row)", "100 (its default)") if row.startswith("MIN") else ("0 (its default)", "0 (its row)")),
                      extra)
                     for row, ok in (("MIN_LAPLACE,,99.95,", True), ("MIN_LAPLACE,,100.0,", False),
                                     ("MAX_LAPLACE,,0.0,", False))]
    at_edges += [("NBCTRAIN_ANY bootstrap search without FOLD_NUM", "NBCTRAIN_ANY", {"DATA": "golfnb.csv"},
                  ["LAPLACE,,1.0,", "EVALUATION_METRIC,,,ACCURACY", "RESAMPLING_METHOD,,,bootstrap"], True, None, ())]
    at_edges += [("%s without ALGORITHM on an SVM model" % entry, entry, inputs, [], True, None, ())
                 for entry, inputs in (("CREATE_KIB_MODEL_STATE", {"MODEL": svm_c}),
                                       ("CREATE_KIB_MODEL_STATE__OVERLOAD_6_1",
                                        {"MODEL%d" % k: svm_c for k in range(1, 6)}),
                                       ("CREATE_KIB_MODEL_STATE_ANY", {"MODEL%d" % k: svm_c for k in range(1, 6)}))]
    # (1 applied: a tree's model is read as an SVM's)
    at_edges += [("%s without ALGORITHM on a tree's model" % entry, entry, inputs, [], False, "this is not an SVM model",
                  ()) for entry, inputs in (("CREATE_KIB_MODEL_STATE", {"MODEL": tree}),
                                            ("CREATE_KIB_MODEL_STATE_ANY", {"MODEL%d" % k: tree for k in range(1, 6)}))]
    at_edges += [("POLYNOMIALREGRESSION %s" % (" ".join(rows) or "without POLYNOMIAL_NUM"), "POLYNOMIALREGRESSION",
                  {"DATA": "tr.csv"}, rows, ok, text, ())
                 for rows, ok, text in ((["VARIABLE_NUM,2,,"], True, None),
                                        (["POLYNOMIAL_NUM,1001,,"], False, "Could not find parameter VARIABLE_NUM"),
                                        (["ALG,1,,"], False, "Could not find parameter VARIABLE_NUM"))]
    at_edges += [("POLYNOMIALREGRESSION_ANY without POLYNOMIAL_NUM", "POLYNOMIALREGRESSION_ANY", {"DATA": "tr.csv"},
                  ["ALG,1,,"], False, "Could not find parameter VARIABLE_NUM", ())]
    # (and a table without rows: the line below the refusal names the one describe shows required)
    at_edges += [("%s without parameter rows" % entry, entry, {"DATA": "tr.csv"}, [], False,
                  "zfncall: %s refuses a parameter table without rows; it needs a row of POLYNOMIAL_NUM (describe shows "
                  "it required)" % entry, ()) for entry in ("POLYNOMIALREGRESSION", "POLYNOMIALREGRESSION_ANY")]
    at_edges += [("DTPREDICT_ANY %s" % row, "DTPREDICT_ANY", {"DATA": "golfnew.csv", "MODEL": tree}, [row], True, None, ())
                 for row in ("THREAD_NUMBER,512,,", "THREAD_RATIO,,-1.0,")]
    at_edges += [("%s METHOD %s reads EPSILON" % (entry, method), entry, {"DATA": "lrbin.csv"},
                  ["HAS_ID,1,,", "METHOD,%s,," % method, "EPSILON,,-1.0,"], False, "EPSILON", ())
                 for entry in ("LOGISTICREGRESSION", "LOGISTICREGRESSION__OVERLOAD_2_3", "LOGISTICREGRESSION_ANY")
                 for method in ("-1", "1")]
    at_edges += [("%s METHOD 2 does not read EPSILON" % entry, entry, {"DATA": "lrbin.csv"},
                  ["HAS_ID,1,,", "METHOD,2,,", "EPSILON,,-1.0,"], True, None, ())
                 for entry in ("LOGISTICREGRESSION", "LOGISTICREGRESSION__OVERLOAD_2_3")]
    at_edges += [("%s %s %s without a selection" % (entry, name, value), entry, {"DATA": "ints.csv"},
                  ["%s,,%s," % (name, value)], True, None, ())
                 for entry in ("LRREGRESSION", "LRREGRESSION_ANY") for name in ("ALPHA_TO_ENTER", "ALPHA_TO_REMOVE")
                 for value in ("0.0", "1.0")]
    at_edges += [("%s %s 1 with VARIABLE_SELECTION %s" % (entry, name, selection), entry, {"DATA": "ints.csv"},
                  ["VARIABLE_SELECTION,%s,," % selection, "%s,,1.0," % name], False, name, ())
                 for entry in ("LRREGRESSION", "LRREGRESSION_ANY")
                 for name, selection in (("ALPHA_TO_ENTER", "1"), ("ALPHA_TO_ENTER", "2"), ("ALPHA_TO_REMOVE", "1"),
                                         ("ALPHA_TO_REMOVE", "2"))]
    svm_forms = (("SVMTRAIN", "ints.csv", "2", ("--out", "MODEL1=" + os.path.join(work, "svm_inf1.csv"), "--out",
                                                "MODEL2=" + os.path.join(work, "svm_inf2.csv"))),
                 ("SVMTRAIN__OVERLOAD_2_3", "ints.csv", "2", ()), ("SVMTRAIN__OVERLOAD_2_1", "golf.csv", "1", ()),
                 ("SVMTRAIN_ANY", "golf.csv", "1", ()))
    at_edges += [("%s %s %s with KERNEL_TYPE %s" % (entry, name, value, kernel), entry, {"DATA": data},
                  ["TYPE,%s,," % svm_type, "KERNEL_TYPE,%s,," % kernel, "%s,,%s," % (name, value)], kernel == "2",
                  None if kernel == "2" else name, extra)
                 for entry, data, svm_type, extra in svm_forms for name in ("COEF_LIN", "COEF_CONST")
                 for value, kernel in (("inf", "1"), ("-inf", "3"), ("inf", "2"))]
    at_edges += [("%s SVM_C inf" % entry, entry, {"DATA": data}, ["TYPE,%s,," % svm_type, "SVM_C,,inf,"], True, None,
                  extra) for entry, data, svm_type, extra in svm_forms[:3]]
    at_edges += [("%s %s" % (entry, " ".join(rows)), entry, {"DATA": "edges.csv"}, rows, False, rows[-1].split(",")[0], ())
                 for entry in ("LINKPREDICTION", "LINKPREDICTION_ANY")
                 for rows in (["METHOD,3,,", "MIN_SCORE,,-1.0,"], ["METHOD,4,,", "BETA,,-1.0,"], ["METHOD,4,,", "BETA,,0.0,"])]
    at_edges += [("%s MINKOW_P %s" % (entry, value), entry, {"DATA": "ints.csv", "SEED_DATA": "apnoseeds.csv"},
                  ["DISTANCE_METHOD,3,,", "MINKOW_P,%s,," % value], value == "1", None if value == "1" else "MINKOW_P", ())
                 for entry in ("AP", "AP_ANY") for value in ("0", "-1", "1")]
    at_edges += [("%s %s in INTARGS" % (entry, name), entry, {"DATA": "ints.csv"}, ["%s,1,," % name], True,
                  "zfncall: warning: %s reads %s from DOUBLEARGS; its row has the value in INTARGS only" % (entry, name), ())
                 for entry in ("PARTITION", "PARTITION_ANY")
                 for name in ("TRAINING_PERCENT", "TESTING_PERCENT", "VALIDATION_PERCENT")]
    forest = os.path.join(work, "rf_model.csv")
    at_edges += [("RANDOMFOREST_ANY (the model below)", "RANDOMFOREST_ANY", {"DATA": "lrbin.csv"},
                  ["HAS_ID,1,,", "TREES_NUM,5,,", "SEED,2,,", "CATEGORICAL_VARIABLE,,,Y"], True, None,
                  ("--out", "MODEL=" + forest))]
    at_edges += [("%s VERBOSE in DOUBLEARGS" % entry, entry, {"DATA": "lrnew.csv", "MODEL": forest}, ["VERBOSE,,1.0,"],
                  True, "zfncall: warning: %s reads VERBOSE from INTARGS; its row has the value in DOUBLEARGS only" % entry,
                  ()) for entry in ("RANDOMFORESTSCORING", "RANDOMFORESTPREDICT_ANY")]
    # decimal scaling divides 100, -50 and 3 by 100: every absolute value at most 1, 100 scaled to 1 itself
    at_edges += [("%s SCALING_METHOD 2 on 100, -50 and 3" % entry, entry, {"DATA": scaled}, ["SCALING_METHOD,2,,"], True,
                  "1,1\n2,-0.5\n3,0.03\n", ()) for entry in ("SCALINGRANGE", "SCALINGRANGE_ANY")]
    # the bounds the other shares set, in the header, and the calls at them with the others at their defaults
    # (ints.csv: 12 rows; tr.csv: 8, which fit a polynomial of degree 7 at most)
    for entry in ("PARTITION", "PARTITION_ANY"):
        says(entry, "TRAINING_PERCENT", "valid [0,1-TESTING_PERCENT-VALIDATION_PERCENT]", absent=("valid [0,1] ",))
        says(entry, "VALIDATION_SIZE", "valid [0,n-n*TRAINING_PERCENT-n*TESTING_PERCENT], n the rows of DATA")
        at_edges += [("%s %s" % (entry, row), entry, {"DATA": "ints.csv"}, ["RANDOM_SEED,1,,", row], ok,
                      None if ok else "Sum of the percentage of Training, Testing and Validation table > 100%", ())
                     for row, ok in (("TRAINING_PERCENT,,0.8,", True), ("TRAINING_PERCENT,,0.81,", False),
                                     ("TESTING_PERCENT,,0.1,", True), ("TESTING_PERCENT,,0.11,", False),
                                     ("TRAINING_SIZE,9,,", True), ("TRAINING_SIZE,10,,", False),
                                     ("VALIDATION_SIZE,1,,", True), ("VALIDATION_SIZE,2,,", False))]
    for entry in ("ABC", "ABC_ANY"):
        says(entry, "PERCENT_B", "valid {1-PERCENT_A-PERCENT_C}")
        at_edges += [("%s PERCENT_A %s" % (entry, a), entry, {"DATA": "one_id.csv"},
                      ["PERCENT_A,,%s," % a, "PERCENT_B,,0.3,", "PERCENT_C,,0.2,"], ok,
                      None if ok else "Sum of the percentage of A, B, and C is not equal to 100%", ())
                     for a, ok in (("0.5", True), ("0.51", False), ("0.49", False))]
    for entry in ("POLYNOMIALREGRESSION", "POLYNOMIALREGRESSION_ANY"):
        says(entry, "POLYNOMIAL_NUM", "valid [1,m], m the smaller of 1000 and the rows of DATA less 1")
        at_edges += [("%s POLYNOMIAL_NUM %s on 8 rows" % (entry, d), entry, {"DATA": "tr.csv"}, ["POLYNOMIAL_NUM,%s,," % d],
                      ok, None if ok else "No enough observation data in data table for fitting 9 coefficients", ())
                     for d, ok in (("7", True), ("8", False))]
    # the header lines and notes against the reading of the code: the conditions the change-point search
    # reads its settings under, the checks that hold whatever the method, a parameter looked at for one type
    # only, the bounds and defaults of the nearest-neighbour search, the map's size from SIZE_OF_MAP
    for name, condition in (("PENALISATION_FACTOR", "if SOLVER in {Pelt,AdpPelt}"),
                            ("MIN_SIZE", "if SOLVER in {Opt,Pelt,AdpPelt}"), ("MaxK", "if SOLVER in {PrunedDP}"),
                            ("DISPERSION", "if COSTFUNCTION in {Gamma,NegBinomial}"),
                            ("MAX_ITERATION", "if SOLVER in {AdpPelt}")):
        says("CPDETECTION_ANY", name, condition)
    pruned = ["SOLVER,,,PrunedDP", "COSTFUNCTION,,,Normal_M", "PENALTY,,,BIC"]
    at_edges += [("CPDETECTION_ANY %s %s" % (" ".join(rows), row), "CPDETECTION_ANY", {"DATA": sensors}, rows + [row],
                  ok, None if ok else row.split(",")[0], ())
                 for rows, row, ok in ((pruned, "MIN_SIZE,0,,", True), (pruned, "PENALISATION_FACTOR,,-1.0,", True),
                                       (["PENALTY,,,BIC"], "MIN_SIZE,0,,", False), (["PENALTY,,,BIC"], "MaxK,-1,,", True),
                                       (["PENALTY,,,BIC"], "MAX_ITERATION,0,,", True),
                                       (["SOLVER,,,AdpPelt"], "MAX_ITERATION,0,,", False))]
    for entry in ("LINKPREDICTION", "LINKPREDICTION_ANY"):
        says(entry, "BETA", "checked with every METHOD: a value outside (0,1) is refused with METHOD 1, 2 and 3 too")
        at_edges += [("%s METHOD %s BETA 1" % (entry, method), entry, {"DATA": "edges.csv"},
                      ["METHOD,%s,," % method, "BETA,,1.0,"], False, "BETA", ()) for method in ("2", "3")]
    says("SVMTRAIN", "PARAM_SELECTION_MEASURE", "looked at only for a classification (TYPE 1)")
    at_edges += [("SVMTRAIN TYPE %s PARAM_SELECTION_MEASURE BOGUS" % svm_type, "SVMTRAIN", {"DATA": data},
                  ["TYPE,%s,," % svm_type, "PARAM_SELECTION,1,,", "PARAM_SELECTION_MEASURE,,,BOGUS"], ok,
                  None if ok else "Only ACCURACY , F1_SCORE and AUC are supported", svm_forms[0][3])
                 for svm_type, data, ok in (("2", "ints.csv", True), ("1", "lrbin.csv", False))]
    says("KNN_CV_ANY", "ATTRIBUTE_NUM", "valid [1,c-2], c the columns of TRAINING_DATA", "default every attribute column")
    says("KNN_CV_ANY", "CATEGORY_WEIGHTS", "valid [0,+INF)")
    says("KNN_CV_ANY", "AGGREGATE_TYPE", "default 1")
    knn_cv = ["EVALUATION_METRIC,,,ACCURACY", "RESAMPLING_METHOD,,,cv", "FOLD_NUM,3,,"]
    at_edges += [("KNN_CV_ANY %s" % " ".join(rows), "KNN_CV_ANY", {"TRAINING_DATA": "ints.csv"}, knn_cv + rows, ok,
                  None if ok else rows[-1].split(",")[0], ())
                 for rows, ok in ((["ATTRIBUTE_NUM,2,,"], True), (["ATTRIBUTE_NUM,3,,"], False),
                                  (["CATEGORY_WEIGHTS,,0.0,"], True), (["CATEGORY_WEIGHTS,,-0.1,"], False),
                                  (["DISTANCE_LEVEL,3,,", "MINKOWSKI_POWER,,0.0,"], False),
                                  (["DISTANCE_LEVEL,1,,", "MINKOWSKI_POWER,,0.0,"], True))]
    for entry in ("SCALINGRANGE", "SCALINGRANGE_ANY"):
        says(entry, "NEW_MAX", "valid [NEW_MIN,+INF)")
        at_edges += [("%s NEW_MIN %s NEW_MAX %s" % (entry, lo, hi), entry, {"DATA": "ints.csv"},
                      ["SCALING_METHOD,0,,", "NEW_MIN,,%s," % lo, "NEW_MAX,,%s," % hi], ok,
                      None if ok else "'NEW_MAX' should be no less than 'NEW_MIN'", ())
                     for lo, hi, ok in (("1.0", "1.0", True), ("1.0", "0.5", False))]
    says("AP", "CLUSTER_NUMBER", "default 0")
    says("SOM_ANY", "HEIGHT_OF_MAP", "without its row SIZE_OF_MAP's value")
    says("SOM_ANY", "SHAPE_OF_GRID", "without its row SHAPE_OF_MAP's value")
    at_edges += [("SOM_ANY SHAPE_OF_MAP 3 without SHAPE_OF_GRID", "SOM_ANY", {"DATA": "ints.csv"},
                  ["SHAPE_OF_MAP,3,,", "SIZE_OF_MAP,2,,"], False, "SHAPE_OF_GRID", ())]
    for rows, cells in ((["SIZE_OF_MAP,3,,"], 9), (["SIZE_OF_MAP,2,,", "HEIGHT_OF_MAP,1,,", "WIDTH_OF_MAP,1,,"], 4)):
        r = call("SOM_ANY", {"DATA": "ints.csv"}, rows + ["RANDOM_SEED,1,,"])
        got = len([l for l in r.stdout.split("# MAP\n", 1)[-1].split("\n\n", 1)[0].splitlines()[1:] if l])
        if r.returncode != 0 or got != cells:
            failures.append("SOM_ANY %s: %d cells, not %d: %s" % (rows, got, cells, r.stderr.strip()))
    # the search's metrics of a tree and of naive Bayes, each refused one with zfncall's line; the tree's
    # threads; the logistic defaults by method; NBCTRAIN_ANY's measure and stratification it does not read
    says("DECISIONTREE_ANY", "THREAD_RATIO", "valid [0,1]", "default 0 (one thread)", "is taken as 0: one thread",
         absent=("default -1 ",))
    says("LOGISTICREGRESSION_ANY", "MAX_ITERATION", "default 100, 100000 with METHOD 2 and 1000 with METHOD 6")
    says("LOGISTICREGRESSION", "EPSILON", "default 1e-6 with METHOD 0 and 1, 1e-5 with METHOD 3, 5 and 7")
    for name in ("PARAM_SELECTION_MEASURE", "STRATIFY"):
        says("NBCTRAIN_ANY", name, "not read (documented valid")
    tree_cv = ["ALGORITHM,3,,", "HAS_ID,1,,", "RESAMPLING_METHOD,,,cv", "FOLD_NUM,2,,", "SEED,1,,"]
    nb_cv = ["LAPLACE,,1.0,", "RESAMPLING_METHOD,,,cv", "FOLD_NUM,2,,", "SEED,1,,"]
    at_edges += [("DECISIONTREE_ANY EVALUATION_METRIC %s on a classification" % metric, "DECISIONTREE_ANY",
                  {"DATA": "golf.csv"}, tree_cv + ["EVALUATION_METRIC,,,%s" % metric], ok,
                  None if ok else "zfncall: DECISIONTREE_ANY takes EVALUATION_METRIC in {RMSE,MAE,ERROR_RATE,NLL,AUC}", ())
                 for metric, ok in (("AUC", True), ("NLL", True), ("MAE", True), ("F1_SCORE", False))]
    at_edges += [("DECISIONTREE_ANY EVALUATION_METRIC AUC on a regression", "DECISIONTREE_ANY", {"DATA": "tr.csv"},
                  tree_cv + ["EVALUATION_METRIC,,,AUC"], False,
                  "zfncall: DECISIONTREE_ANY refused EVALUATION_METRIC AUC, one of describe's valid values", ())]
    at_edges += [("NBCTRAIN_ANY EVALUATION_METRIC %s" % metric, "NBCTRAIN_ANY", {"DATA": "golfnb.csv"},
                  nb_cv + ["EVALUATION_METRIC,,,%s" % metric], ok,
                  None if ok else "Evaluation Metric should be one of ACCRACY, F1_SCORE, AUC.", ())
                 for metric, ok in (("AUC", True), ("F1_SCORE", True), ("RMSE", False))]
    # the binning's counts and distance: from 1 (above 0 for the distance), each refused below
    for name, valid in (("BIN_NUMBER", "valid [1,2147483647]"), ("BIN_DISTANCE", "valid (0,+INF)"),
                        ("SD", "valid [1,2147483647]")):
        says("MULTIPLEBINNING_ANY", name, valid)
    at_edges += [("MULTIPLEBINNING_ANY METHOD %s %s" % (method, row), "MULTIPLEBINNING_ANY", {"DATA": "ints.csv"},
                  ["BINNING_VARIABLE,,,A", "METHOD,%s,," % method, row], ok, None if ok else row.split(",")[0], ())
                 for method, row, ok in (("0", "BIN_NUMBER,1,,", True), ("0", "BIN_NUMBER,0,,", False),
                                         ("1", "BIN_DISTANCE,,0.5,", True), ("1", "BIN_DISTANCE,,0.0,", False),
                                         ("3", "SD,1,,", True), ("3", "SD,0,,", False))]
    for what, entry, inputs, rows, ok, text, extra in at_edges:
        runs(what, call(entry, inputs, rows, extra=extra), ok, text)
    for entry in ("SCALINGRANGE", "SCALINGRANGE_ANY", "SCALINGRANGE__OVERLOAD_2_2"):
        says(entry, "SCALING_METHOD", "brings every absolute value to at most 1", absent=("below 1",))
    # the defaults a form applies: the outputs without the row are those with it
    for what, entry, inputs, rows, row in (
            ("SOM_ANY MAX_ITERATION", "SOM_ANY", {"DATA": "ints.csv"},
             ["HEIGHT_OF_MAP,2,,", "WIDTH_OF_MAP,2,,", "RANDOM_SEED,1,,"], "MAX_ITERATION,3000,,"),):
        without, given = outputs(call(entry, inputs, rows)), outputs(call(entry, inputs, rows + [row]))
        if without != given or without.startswith("error"):
            failures.append("%s: without the row and with %s differ:\n%s\n%s" % (what, row, without, given))
    says("KMEANS_ANY", "DISTANCE_LEVEL", "taken as 2 (Euclidean) for the clustering, while a model table records the code "
         "as given")
    says("CREATEBPNN", "TRAINING_STYLE", "with WEIGHT_INIT 0 and one thread every call gives the same network",
         "the weights may differ in their last digits")
    # a value in a value column the function does not read it from: a word before the call, whether the
    # function then takes its default or refuses it; a refusal that names no value: the rows' values
    for what, entry, inputs, rows, ok, text in (
            ("PARTITION TRAINING_PERCENT in INTARGS", "PARTITION", {"DATA": "ints.csv"}, ["TRAINING_PERCENT,1,,"], True,
             "zfncall: warning: PARTITION reads TRAINING_PERCENT from DOUBLEARGS; its row has the value in INTARGS only "
             "(write it in DOUBLEARGS)"),
            ("ANOMALYDETECTION OUTLIER_DEFINE in DOUBLEARGS", "ANOMALYDETECTION", {"DATA": "ints.csv"},
             ["OUTLIER_DEFINE,,1.0,"], True, "reads OUTLIER_DEFINE from INTARGS; its row has the value in DOUBLEARGS"),
            ("HCAGGLOMERATE CATEGORY_COL 0", "HCAGGLOMERATE", {"DATA": "ints.csv"},
             ["CLUSTER_NUM,3,,", "CATEGORY_COL,0,,", "DISTANCE_FUNC,10,,"], False,
             "zfncall: HCAGGLOMERATE names no value of CATEGORY_COL in its refusal; the rows of CATEGORY_COL give: "
             "row 2: 0 in INTARGS"),
            ("TRIPLESMOOTH LEVEL_START in INTARGS", "TRIPLESMOOTH", {"DATA": "one_id.csv"},
             ["CYCLE,2,,", "LEVEL_START,5,,"], False, "reads LEVEL_START from DOUBLEARGS; its row has the value in INTARGS")):
        runs(what, call(entry, inputs, rows), ok, text)
    # a parameter read from two value columns together (a switch and its proportion, a season's position and
    # its value, a column's name and its code, an imputation code and its text): a row with one of them gets
    # a line naming both, and the row with both runs without a word
    with open(os.path.join(work, "texts_null.csv"), "w", encoding="utf-8") as f:
        f.write("ID:INTEGER,A:INTEGER,C:VARCHAR\n1,3,x\n2,,\n3,4,y\n4,5,x\n")
    seasons = ["CYCLE,2,,", "SEASONAL,1,,", "FORECAST_NUM,2,,", "MEASURE_NAME,,,MSE", "SEASON_START,2,1.1,"]
    binning = ["BINNING_VARIABLE,,,A", "METHOD,0,,", "BIN_NUMBER,2,,"]
    mining = ["MIN_SUPPORT,,0.3,", "MIN_CONFIDENCE,,0.5,"]
    for what, entry, inputs, rows, ok, text in (
            ("LITEAPRIORIRULE_ANY OPTIMIZATION_TYPE in INTARGS alone", "LITEAPRIORIRULE_ANY", {"DATA": "baskets.csv"},
             mining + ["OPTIMIZATION_TYPE,1,,"], False,
             "reads OPTIMIZATION_TYPE from INTARGS and DOUBLEARGS together; its row has the value in INTARGS only "
             "(write it in INTARGS and DOUBLEARGS"),
            ("LITEAPRIORIRULE OPTIMIZATION_TYPE in DOUBLEARGS alone", "LITEAPRIORIRULE", {"DATA": "baskets.csv"},
             mining + ["OPTIMIZATION_TYPE,,0.3,"], False,
             "reads OPTIMIZATION_TYPE from INTARGS and DOUBLEARGS together; its row has the value in DOUBLEARGS only"),
            ("LITEAPRIORIRULE OPTIMIZATION_TYPE in both", "LITEAPRIORIRULE", {"DATA": "baskets.csv"},
             mining + ["OPTIMIZATION_TYPE,1,0.3,"], True, None),
            ("TRIPLESMOOTH SEASON_START in INTARGS alone", "TRIPLESMOOTH", {"DATA": "one_id.csv"},
             seasons + ["SEASON_START,1,,"], False,
             "reads SEASON_START from INTARGS and DOUBLEARGS together; its row has the value in INTARGS only"),
            ("TRIPLESMOOTH__OVERLOAD_2_2 SEASON_START in DOUBLEARGS alone", "TRIPLESMOOTH__OVERLOAD_2_2",
             {"DATA": "one_id.csv"}, seasons + ["SEASON_START,,0.9,"], False,
             "reads SEASON_START from INTARGS and DOUBLEARGS together; its row has the value in DOUBLEARGS only"),
            ("TRIPLESMOOTH_ANY SEASON_START in INTARGS alone", "TRIPLESMOOTH_ANY", {"DATA": "one_id.csv"},
             seasons + ["SEASON_START,1,,"], False,
             "reads SEASON_START from INTARGS and DOUBLEARGS together; its row has the value in INTARGS only"),
            ("TRIPLESMOOTH_ANY SEASON_START in both", "TRIPLESMOOTH_ANY", {"DATA": "one_id.csv"},
             seasons + ["SEASON_START,1,0.9,"], True, None),
            ("MULTIPLEBINNING_ANY SMOOTHING_METHOD code and column", "MULTIPLEBINNING_ANY", {"DATA": "ints.csv"},
             binning + ["SMOOTHING_METHOD,2,,A"], True, None),
            ("MULTIPLEBINNING_ANY SMOOTHING_METHOD code alone", "MULTIPLEBINNING_ANY", {"DATA": "ints.csv"},
             binning + ["SMOOTHING_METHOD,2,,"], False,
             "reads SMOOTHING_METHOD from INTARGS and STRINGARGS together; its row has the value in INTARGS only"),
            ("MULTIPLEBINNING_ANY SMOOTHING_METHOD code in DOUBLEARGS beside its column", "MULTIPLEBINNING_ANY",
             {"DATA": "ints.csv"}, binning + ["SMOOTHING_METHOD,,2.0,A"], False,
             "in more than one value column (DOUBLEARGS, STRINGARGS); the function reads it from INTARGS and "
             "STRINGARGS only"),
            ("PREDICTWITHDT IS_OUTPUT_PROBABILITY and HANDLING_NULL_METHOD", "PREDICTWITHDT",
             {"DATA": "golfnew.csv", "MODEL": tree}, ["IS_OUTPUT_PROBABILITY,1,,", "HANDLING_NULL_METHOD,1,,"], True,
             None),
            ("MISSING_VALUE_HANDLING_ANY C_IMPUTATION_TYPE 101 with its text", "MISSING_VALUE_HANDLING_ANY",
             {"DATA": "texts_null.csv"}, ["HAS_ID,1,,", "C_IMPUTATION_TYPE,101,,text"], True, "2,4,text")):
        r = call(entry, inputs, rows)
        runs(what, r, ok, text)
        warned = [line for line in r.stderr.splitlines() if line.startswith("zfncall: warning: " + entry)
                  and ("value column" in line or "describe does not list" in line or "its row has" in line)]
        if ok and warned:
            failures.append("%s: zfncall warns: %s" % (what, " | ".join(warned)))
    # CPDETECTION_ANY as its notes say, on a step of ten 0s and ten 10s (IDs 1 to 20; hand-derived: the
    # change follows ID 10, each segment's cost 0, AIC's penalty 2 once per segment, the first included)
    # BINNING_VARIABLE on several rows: the name first in byte order is binned by (B of rows C and B)
    says("MULTIPLEBINNING_ANY", "BINNING_VARIABLE", "the name first in byte order")
    says("MULTIPLEBINNING_ANY", "CATEGORICAL_VARIABLE", "only an INTEGER column is taken",
         "a DOUBLE column named there is still smoothed")
    spread = os.path.join(work, "binning_spread.csv")
    with open(spread, "w", encoding="utf-8") as f:
        f.write("ID:INTEGER,B:DOUBLE,C:DOUBLE\n1,1,10\n2,2,20\n3,3,30\n4,10,40\n5,11,50\n6,12,1000\n")
    by = {}
    for rows in (["BINNING_VARIABLE,,,C", "BINNING_VARIABLE,,,B"], ["BINNING_VARIABLE,,,B"]):
        by[len(rows)] = outputs(call("MULTIPLEBINNING_ANY", {"DATA": spread}, rows + ["METHOD,0,,"]))
    # (a DOUBLE column named categorical is smoothed all the same, a name of no column passed over)
    by[3] = outputs(call("MULTIPLEBINNING_ANY", {"DATA": spread},
                         ["BINNING_VARIABLE,,,B", "METHOD,0,,", "DEFAULT_SMOOTHING_METHOD,1,,", "CATEGORICAL_VARIABLE,,,C",
                          "CATEGORICAL_VARIABLE,,,NOPE"]))
    if "363.3333333333333" not in by[3]:
        failures.append("MULTIPLEBINNING_ANY CATEGORICAL_VARIABLE of a DOUBLE column: C not smoothed: %s" % by[3])
    if by[1] != by[2] or "error" in by[1]:
        failures.append("MULTIPLEBINNING_ANY BINNING_VARIABLE C and B binned otherwise than B: %s | %s" % (by[2], by[1]))
    for name, text in (("MIN_SIZE", "the rows before MIN_SIZE never enter it"), ("MIN_SEP", "the stride"),
                       ("PENALISATION_FACTOR", "pruning margin")):
        says("CPDETECTION_ANY", name, text)
    for text in ("CPLIST: the ID of the last row read before each change",
                 "the penalty once for every segment, the first included",
                 "LEFT_ and RIGHT_ followed by the ID column's name (LEFT_ID, RIGHT_ID)"):
        shown = flat(described("CPDETECTION_ANY") + described("HCAGGLOMERATE_ANY"))
        if text not in shown:
            failures.append("describe does not say \"%s\"" % text)
    step = os.path.join(work, "step.csv")
    with open(step, "w", encoding="utf-8") as f:
        f.write("ID:INTEGER,V:DOUBLE\n" + "".join("%d,%d\n" % (i, 0 if i <= 10 else 10) for i in range(1, 21)))
    for rows, changes, loss in ((["SOLVER,,,Pelt"], ["10"], "4"), (["SOLVER,,,Pelt", "MIN_SIZE,12,,"], [], "2"),
                                (["SOLVER,,,Pelt", "PENALISATION_FACTOR,,0.5,"], ["10"], "4")):
        r = call("CPDETECTION_ANY", {"DATA": step}, rows)
        got = r.stdout.split("# CPLIST\n", 1)[-1].split("\n\n", 1)[0].splitlines()[1:]
        if r.returncode != 0 or got != changes or "total loss,%s\n" % loss not in r.stdout:
            failures.append("CPDETECTION_ANY %s on the step: %s" % (rows, (r.stdout + r.stderr).strip()))
    # PrunedDP reads the rows from the third on whatever MIN_SIZE: the step after ID 10 is found, one
    # after ID 2 (two 0s, then 10s) is not, with a MIN_SIZE row of 0 (not read) neither
    says("CPDETECTION_ANY", "SOLVER", "PrunedDP pruned dynamic programming",
         "the first two never enter the search and no change among them is found")
    early = os.path.join(work, "early_step.csv")
    with open(early, "w", encoding="utf-8") as f:
        f.write("ID:INTEGER,V:DOUBLE\n" + "".join("%d,%d\n" % (i, 0 if i <= 2 else 10) for i in range(1, 21)))
    pruned = ["SOLVER,,,PrunedDP", "COSTFUNCTION,,,Normal_M"]
    for data, rows, changes in ((step, pruned, ["10"]), (early, pruned, []), (early, pruned + ["MIN_SIZE,0,,"], [])):
        r = call("CPDETECTION_ANY", {"DATA": data}, rows)
        got = r.stdout.split("# CPLIST\n", 1)[-1].split("\n\n", 1)[0].splitlines()[1:]
        if r.returncode != 0 or got != changes:
            failures.append("CPDETECTION_ANY %s on %s: %s" % (rows, os.path.basename(data), (r.stdout + r.stderr).strip()))
    # a row named after a column of the data, which describe lists as [column_name]: no word
    r = call("SUBSTITUTE_MISSING_VALUES_ANY", {"DATA": "miss.csv"}, ["HAS_ID,1,,", "B,203,2.5,"])
    if r.returncode != 0 or "describe does not list the parameter B" in r.stderr:
        failures.append("SUBSTITUTE_MISSING_VALUES_ANY's row B: %s" % (r.stderr.strip() or "exit %d" % r.returncode))
    # a finite value too large for a mixture model: refused, and the text says it is finite
    mixture, big = os.path.join(work, "gmm_model.csv"), os.path.join(work, "big.csv")
    runs("GMM_ANY (the model below)", call("GMM_ANY", {"DATA": "ints.csv", "INITIALIZE_PARAMETERS": "gmminit.csv"},
                                           ["INIT_MODE,0,,", "SEED,1,,"], extra=("--out", "MODELS=" + mixture)))
    with open(big, "w", encoding="utf-8") as f:
        f.write("ID:INTEGER,A:DOUBLE,B:DOUBLE,C:DOUBLE\n1,1e200,7,4\n2,4,12,7\n")
    r = subprocess.run([zfncall, "call", kib, "CLUSTERASSIGNMENT_ANY", "--in", "DATA=" + big, "--in", "MODEL=" + mixture,
                        "--print-all"], capture_output=True, text=True, cwd=work)
    runs("CLUSTERASSIGNMENT_ANY of a GMM on 1e200", r, False, "holds values too large for the model")
    # the defaults the header gives: the outputs without the row are those with it
    for what, entry, inputs, rows, row in (
            ("SELFORGMAP MAX_ITERATION", "SELFORGMAP", {"DATA": "ints.csv"},
             ["HEIGHT_OF_MAP,2,,", "WIDTH_OF_MAP,2,,", "RANDOM_SEED,1,,"], "MAX_ITERATION,3000,,"),
            ("LDAFIT_ANY REGULARIZATION_AMOUNT", "LDAFIT_ANY", {"DATA": "ints.csv"}, ["DO_PROJECTION,1,,"],
             "REGULARIZATION_AMOUNT,,0.0,"),
            ("MISSING_VALUE_HANDLING_ANY 202 as 203", "MISSING_VALUE_HANDLING_ANY", {"DATA": "miss.csv"},
             ["B_IMPUTATION_TYPE,203,2.5,"], "B_IMPUTATION_TYPE,202,2.5,")):
        without, given = outputs(call(entry, inputs, rows)), outputs(call(entry, inputs, [r for r in rows
                                                                                          if not r.startswith("B_")] + [row]))
        if without != given or without.startswith("error"):
            failures.append("%s: without the row (or with the other code) and with %s differ:\n%s\n%s" %
                            (what, row, without, given))

    # below a refusal with an empty slot, what zfncall knows
    for what, r, text in (
            ("KMEANS THREAD_RATIO in INTARGS", call("KMEANS", {"DATA": "ints.csv"}, ["GROUP_NUMBER,2,,", "THREAD_RATIO,1,,"]),
             "KMEANS reads THREAD_RATIO from DOUBLEARGS; its row has the value in INTARGS only"),
            ("GLM_ANY LINK_VALUES without braces",
             call("GLM_ANY", {"DATA": "ints.csv"}, ["FAMILY,,,gaussian", "EVALUATION_METRIC,,,RMSE",
                                                   "PARAM_SEARCH_STRATEGY,,,grid", "LINK_VALUES,,,identity"] + search),
             "could not read the value identity of LINK_VALUES: a _VALUES row takes a list in braces"),
            ("KDE_CV_ANY BANDWIDTH_VALUES without braces",
             call("KDE_CV_ANY", {"FITTING_DATA": "ints.csv"}, ["RESAMPLING_METHOD,,,loocv", "EVALUATION_METRIC,,,NLL",
                                                               "PARAM_SEARCH_STRATEGY,,,grid", "BANDWIDTH_VALUES,,,0.4"]),
             "could not read the value 0.4 of BANDWIDTH_VALUES"),
            ("CPDETECTION_ANY PENALTY Custom without a value",
             call("CPDETECTION_ANY", {"DATA": sensors}, ["SOLVER,,,Pelt", "PENALTY,,,Custom"]),
             "read PENALTY from DOUBLEARGS, where its row has no value (the row gives STRINGARGS only: Custom)"),
            ("POLYNOMIALREGRESSION_ANY two degree forms",
             call("POLYNOMIALREGRESSION_ANY", {"DATA": "tr.csv"}, ["EVALUATION_METRIC,,,RMSE", "PARAM_SEARCH_STRATEGY,,,grid",
                                                                  'POLYNOMIAL_NUM_VALUES,,,"{1,2}"',
                                                                  'POLYNOMIAL_NUM_RANGE,,,"[1,1,2]"'] + search),
             "Value [1,1,2], {1,2} of parameter POLYNOMIAL_NUM is invalid. Only one of"),
            ("LRREGRESSION_ANY two ENET_LAMBDA forms",
             call("LRREGRESSION_ANY", {"DATA": "ints.csv"}, ["ALG,4,,", "EVALUATION_METRIC,,,RMSE",
                                                            "PARAM_SEARCH_STRATEGY,,,grid", "ENET_LAMBDA,,0.1,",
                                                            'ENET_LAMBDA_VALUES,,,"{0.1,1}"'] + search),
             "Value 0.1, {0.1,1} of parameter ENET_LAMBDA is invalid. Only one of"),
            ("SVMTRAIN_ANY two SVM_C forms",
             call("SVMTRAIN_ANY", {"DATA": "golf.csv"}, ["TYPE,1,,", "EVALUATION_METRIC,,,ACCURACY",
                                                        "PARAM_SEARCH_STRATEGY,,,grid", "SVM_C,,1.0,",
                                                        'SVM_C_VALUES,,,"{0.1,1}"'] + search),
             "Value 1, {0.1,1} of parameter SVM_C is invalid. Only one of")):
        runs(what, r, False, text)
    # a value in a value column the function does not read it from, refused whatever the refusal's words
    # ("Could not find value of parameter", "Invalid Parameter: ... is invalid", "should be CLASS_MAP0", a
    # search's missing ENET_LAMBDA): below it, without the warnings too (--quiet), the column it reads
    tesm = ["FORECAST_MODEL_NAME,,,TESM", "FORECAST_NUM,2,,", "OPTIMIZER_RANDOM_SEED,1,,"]
    triple = ["CYCLE,2,,", "SEASONAL,1,,", "FORECAST_NUM,2,,", "MEASURE_NAME,,,MSE"]
    lambdas = ["ALG,4,,", "EVALUATION_METRIC,,,RMSE"] + search
    wrong_column = [(entry, {"DATA": "one_id.csv"}, tesm + [row], reads, given)
                    for entry in ("FORECASTSMOOTHING", "FORECASTSMOOTHING_ANY")
                    for row, reads, given in (("LEVEL_START,5,,", "LEVEL_START from DOUBLEARGS", "INTARGS"),
                                              ("TREND_START,,,0.5", "TREND_START from DOUBLEARGS", "STRINGARGS"))]
    wrong_column += [(entry, {"DATA": "one_id.csv"}, triple + [row], reads, "INTARGS")
                     for entry in ("TRIPLESMOOTH", "TRIPLESMOOTH__OVERLOAD_2_2", "TRIPLESMOOTH_ANY")
                     for row, reads in (("LEVEL_START,5,,", "LEVEL_START from DOUBLEARGS"),
                                        ("TREND_START,1,,", "TREND_START from DOUBLEARGS"))]
    wrong_column += [("LRREGRESSION_ANY", {"DATA": "ints.csv"}, lambdas + [row], reads, given)
                     for row, reads, given in (("ENET_LAMBDA_VALUES,,0.1,", "ENET_LAMBDA_VALUES from STRINGARGS",
                                                "DOUBLEARGS"),
                                               ("ENET_LAMBDA_RANGE,1,,", "ENET_LAMBDA_RANGE from STRINGARGS", "INTARGS"))]
    wrong_column += [(entry, {"DATA": data}, rows + [row], "CATEGORY_COL from INTARGS", given)
                     for entry, data, rows in (("LRREGRESSION", "ints.csv", []), ("LRREGRESSION_ANY", "ints.csv", []),
                                               ("EXPREGRESSION", "ints.csv", []),
                                               ("POLYNOMIALREGRESSION", "tr.csv", ["POLYNOMIAL_NUM,2,,"]),
                                               ("LOGISTICREGRESSION", "lrbin.csv", ["HAS_ID,1,,"]),
                                               ("LOGISTICREGRESSION_ANY", "lrbin.csv", ["HAS_ID,1,,"]))
                     for row, given in (("CATEGORY_COL,,2,", "DOUBLEARGS"), ("CATEGORY_COL,,,A", "STRINGARGS"))]
    wrong_column += [(entry, {"DATA": "lrnew.csv", "COEFFICIENTS": "lrcoef.csv"}, [row, other],
                      reads, "INTARGS")
                     for entry in ("FORECASTWITHLOGISTICR", "FORECASTWITHLOGISTICR_ANY")
                     for row, other, reads in (("CLASS_MAP0,0,,", "CLASS_MAP1,,,1", "CLASS_MAP0 from STRINGARGS"),
                                               ("CLASS_MAP1,1,,", "CLASS_MAP0,,,0", "CLASS_MAP1 from STRINGARGS"))]
    wrong_column += [("MULTIPLEBINNING_ANY", {"DATA": "ints.csv"}, binning + [row], reads, given)
                     for row, reads, given in (("SMOOTHING_METHOD,,2,", "SMOOTHING_METHOD from INTARGS and STRINGARGS",
                                                "DOUBLEARGS"),
                                               ("SMOOTHING_METHOD,,,A", "SMOOTHING_METHOD from INTARGS and STRINGARGS",
                                                "STRINGARGS"))]
    if not os.path.exists(path("lrcoef.csv")):
        runs("LOGISTICREGRESSION (the coefficients below)", call("LOGISTICREGRESSION", {"DATA": "lrbin.csv"},
                                                                 ["HAS_ID,1,,"], extra=("--out", "COEFFICIENTS=" +
                                                                                        path("lrcoef.csv"))))
    for entry, inputs, rows, reads, given in wrong_column:
        r = call(entry, inputs, rows, extra=("--print-all", "--quiet"))
        runs("%s %s (--quiet)" % (entry, rows[-1] if reads.split()[0] in rows[-1] else rows[-2]), r, False,
             "zfncall: %s reads %s" % (entry, reads))
        if r.returncode != 0 and "its row has the value in %s only" % given not in r.stderr:
            failures.append("%s %s: the line below the refusal does not name %s: %s" %
                            (entry, rows, given, r.stderr.strip()))

    # a range whose end is below its start, or of two values, in each search form that reads one: the line
    # below the empty reason says what is wrong with it
    for entry, inputs, rows, name, value, fault in (
            ("LRREGRESSION_ANY", {"DATA": "ints.csv"}, lambdas + ["PARAM_SEARCH_STRATEGY,,,grid"], "ENET_LAMBDA_RANGE",
             "[0.3,0.1,0.1]", "its end is not at or above its start"),
            ("GLM_ANY", {"DATA": "ints.csv"}, ["SOLVER,,,cd", "EVALUATION_METRIC,,,RMSE", "PARAM_SEARCH_STRATEGY,,,grid"] +
             search, "ENET_ALPHA_RANGE", "[0.3,0.1,0.1]", "its end is not at or above its start"),
            ("SVMTRAIN_ANY", {"DATA": "golf.csv"}, ["TYPE,1,,", "EVALUATION_METRIC,,,ACCURACY",
                                                   "PARAM_SEARCH_STRATEGY,,,grid"] + search, "SVM_C_RANGE",
             "[0.3,0.1,0.1]", "its end is not at or above its start"),
            ("SVMTRAIN_ANY", {"DATA": "golf.csv"}, ["TYPE,1,,", "EVALUATION_METRIC,,,ACCURACY",
                                                   "PARAM_SEARCH_STRATEGY,,,grid"] + search, "SVM_C_RANGE", "[0.3,0.1]",
             "it holds 2 values where a range holds 3")):
        r = call(entry, inputs, rows + ['%s,,,"%s"' % (name, value)], extra=("--print-all", "--quiet"))
        runs("%s %s %s" % (entry, name, value), r, False, "could not read the value %s of %s: %s" % (value, name, fault))
    # SVMTRAIN's ranking (TYPE 3) on a DATA whose third column is no query id text: refused, where the
    # training read past the end of its query ids (a crash); with the ids, and MODEL2 laid out from the
    # fourth column, it trains
    svm_rows = ["TYPE,3,,"]
    ranks = os.path.join(work, "ranks.csv")
    with open(ranks, "w", encoding="utf-8") as f:
        f.write("ID:INTEGER,Y:INTEGER,Q:VARCHAR,A:DOUBLE,B:DOUBLE\n1,3,qid:1,1.0,2.0\n2,2,qid:1,0.5,1.0\n"
                "3,1,qid:1,0.1,0.3\n4,2,qid:2,2.0,1.0\n5,1,qid:2,1.0,0.2\n6,3,qid:2,3.0,2.5\n")
    for entry in ("SVMTRAIN", "SVMTRAIN__OVERLOAD_2_3"):
        runs("%s TYPE 3 without query ids" % entry,
             call(entry, {"DATA": "ints.csv"}, svm_rows,
                  extra=("--print-all", "--layout", "MODEL2=ID INTEGER, ALPHA_COEFFICIENT DOUBLE, C INTEGER")),
             False, "SVM ranking (TYPE 3) needs the query id of every row")
        runs("%s TYPE 3 with query ids" % entry,
             call(entry, {"DATA": ranks}, svm_rows,
                  extra=("--print-all", "--layout", "MODEL2=ID INTEGER, ALPHA_COEFFICIENT DOUBLE, A DOUBLE, B DOUBLE")))
        says(entry, "TYPE", "with 3 (ranking) DATA's third column is each row's query id as text")

    # LDAPROJECT: one block for its documented MAX_COMPONENTS, alone and among other descriptions, which says
    # the function does not read it (a DISCRIMINANT_NUMBER or MAX_COMPONENT row sets the count), and a row of it
    # is warned about
    several = subprocess.run([zfncall, "describe", kib, "LDAFIT", "LDAPROJECT", "LDAPROJECT_ANY", "LDAPROJECT"],
                             capture_output=True, text=True).stdout
    blocks = [line for line in several.splitlines() if line.startswith("  MAX_COMPONENTS  ")]
    if len(blocks) != 2 or any("not read (documented valid [1,+INF))" not in line for line in blocks):
        failures.append("describe LDAFIT LDAPROJECT LDAPROJECT_ANY LDAPROJECT: MAX_COMPONENTS lines %s" % blocks)
    says("LDAPROJECT", "MAX_COMPONENTS", "a DISCRIMINANT_NUMBER row, else a MAX_COMPONENT row")
    lda_model = os.path.join(work, "lda_model.csv")
    runs("LDAFIT (the model below)", call("LDAFIT", {"DATA": "ints.csv"}, ["DO_PROJECTION,1,,"],
                                          extra=("--out", "PROJECTION_MODEL=" + lda_model)))
    runs("LDAPROJECT with a MAX_COMPONENTS row", call("LDAPROJECT", {"DATA": "ints.csv", "PROJECTION_MODEL": lda_model},
                                                      ["MAX_COMPONENTS,1,,"]), True,
         "zfncall: warning: LDAPROJECT does not read the parameter MAX_COMPONENTS")

    # ACCELERATEDKMEANS: its bounds need a metric. MINKOWSKI_POWER is at least 1 (0.5 refused, 1 runs),
    # DISTANCE_LEVEL 6 is Euclidean there (the clustering of 2), and a model table records 2 for it.
    numeric = os.path.join(work, "accelerated_points.csv")
    with open(numeric, "w", encoding="utf-8") as f:
        f.write("ID:INTEGER,X:DOUBLE,Y:DOUBLE\n" + "".join(
            "%d,%g,%g\n" % (i, (i % 3) * 10 + (i * 7 % 5) / 10.0, (i % 3) * 5 + (i * 3 % 4) / 10.0) for i in range(30)))
    for entry in ("ACCELERATEDKMEANS", "ACCELERATEDKMEANS_ANY"):
        says(entry, "MINKOWSKI_POWER", "valid [1,+INF)")
        says(entry, "DISTANCE_LEVEL", "6 taken as 2 (Euclidean)", "a model table records 2", absent=("cosine (1 -",))
    base = ["GROUP_NUMBER,3,,", "INIT_TYPE,1,,"]
    runs("ACCELERATEDKMEANS MINKOWSKI_POWER 0.5", call("ACCELERATEDKMEANS", {"DATA": numeric},
                                                        base + ["DISTANCE_LEVEL,3,,", "MINKOWSKI_POWER,,0.5,"]), False,
         "Value 0.5 of parameter MINKOWSKI_POWER is invalid")
    runs("ACCELERATEDKMEANS MINKOWSKI_POWER 1", call("ACCELERATEDKMEANS", {"DATA": numeric},
                                                      base + ["DISTANCE_LEVEL,3,,", "MINKOWSKI_POWER,,1.0,"]))
    clustered = {level: outputs(call("ACCELERATEDKMEANS_ANY", {"DATA": numeric}, base + ["DISTANCE_LEVEL,%s,," % level]))
                 for level in ("2", "6")}
    if clustered["2"] != clustered["6"] or '"DISTANCE_LEVEL"":2' not in clustered["6"]:
        failures.append("ACCELERATEDKMEANS_ANY DISTANCE_LEVEL 6 against 2: %s" % clustered)

    # CHISQTESTFIT's internal error carries no reason (the trace has it): zfncall's line below gives the
    # proportions' sum, three times 0.333333 (0.999999 by hand), also under --quiet.
    proportions = os.path.join(work, "chisq_proportions.csv")
    with open(proportions, "w", encoding="utf-8") as f:
        f.write("ID:VARCHAR,OBSERVED:DOUBLE,P:DOUBLE\na,3,0.333333\nb,4,0.333333\nc,5,0.333333\n")
    for entry in ("CHISQTESTFIT", "CHISQTESTFIT_ANY"):
        r = subprocess.run([zfncall, "call", "--quiet", kib, entry, "--in", "DATA=" + proportions],
                           capture_output=True, text=True)
        if r.returncode != 1 or "KIB error[73001060]:Internal error.\n" not in r.stderr or (
                "the proportions (column P of DATA) sum to 0.99999899999999997; they must sum to 1" not in r.stderr):
            failures.append("%s with proportions summing to 0.999999: %s" % (entry, r.stderr.strip()))

    model = os.path.join(work, "empty_model.csv")
    with open(model, "w", encoding="utf-8") as f:
        f.write("ID:INTEGER,MODEL:VARCHAR\n1,{}\n")
    runs("CREATE_KIB_MODEL_STATE ALGORITHM 4 on a model without an algorithm",
         call("CREATE_KIB_MODEL_STATE", {"MODEL": model}, ["ALGORITHM,4,,"]), False, "the model names no algorithm")

    for f in failures:
        print(f)
    print("%d calls" % count[0])
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()

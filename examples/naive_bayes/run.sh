#!/usr/bin/env bash
# Naive Bayes through the command-line host: training a JSON model
# (NBCTRAIN_ANY) and a PMML model (NBCTRAIN), a 3-fold stratified search of
# LAPLACE with its statistics and the chosen value; scoring new days
# (an unseen outlook "fog" included) with NBCPREDICT_ANY from either model,
# with one row per class (VERBOSE_OUTPUT), with NBCPREDICT's older order of
# tables, and from a kept model (STATE_ID). Argument: the build folder
# (default: build).
#   examples/naive_bayes/run.sh /path/to/build
set -euo pipefail
. "$(dirname "$0")/../kib-example-env.sh" "${1:-build}"
cd "$HERE"
# JSON model: class priors, counts of OUTLOOK and WINDY, means and
# deviations of TEMP and HUMIDITY.
run NBCTRAIN_ANY --in DATA=play.csv --in PARAMETERS=params_train.csv --out MODEL="$OUT/model.csv"
cat "$OUT/model.csv"
grep -q 'ClassName"":""no' "$OUT/model.csv"
# PMML model by the three-table entry.
run NBCTRAIN --in DATA=play.csv --in PARAMETERS=params_pmml.csv --out MODEL="$OUT/pmml.csv"
grep -q 'NaiveBayesModel' "$OUT/pmml.csv"
# Search of LAPLACE over {0.5, 1, 2}: the chosen value and the evaluation.
run NBCTRAIN_ANY --in DATA=play.csv --in PARAMETERS=params_search.csv --out MODEL="$OUT/searched.csv" \
    --out STATISTIC="$OUT/stat.csv" --out SELPARAMS="$OUT/chosen.csv"
cat "$OUT/chosen.csv"
grep -q '^LAPLACE,' "$OUT/chosen.csv"
grep -q '^EVAL_RESULTS_1,' "$OUT/stat.csv"
grep -q '^ACCURACY.MEAN,' "$OUT/stat.csv"
# Scoring: class and log score of the class; both model forms give the same
# classes (a PMML model carries no smoothing value: LAPLACE of the call; the
# JSON model keeps 16 significant digits, so the scores may differ in the last).
run NBCPREDICT_ANY --in DATA=new_days.csv --in MODEL="$OUT/model.csv" --in PARAMETERS=params_predict.csv \
    --out RESULT="$OUT/by_json.csv"
run NBCPREDICT_ANY --in DATA=new_days.csv --in MODEL="$OUT/pmml.csv" --in PARAMETERS=params_predict.csv \
    --out RESULT="$OUT/by_pmml.csv"
cat "$OUT/by_json.csv"
test "$(cut -d, -f1,2 "$OUT/by_json.csv")" = "$(cut -d, -f1,2 "$OUT/by_pmml.csv")"
test "$(grep -c '^10[0-3],\(yes\|no\),' "$OUT/by_json.csv")" = 4
# One row per day and class.
run NBCPREDICT_ANY --in DATA=new_days.csv --in MODEL="$OUT/model.csv" --in PARAMETERS=params_verbose.csv \
    --out RESULT="$OUT/verbose.csv"
test "$(tail -n +2 "$OUT/verbose.csv" | wc -l)" = 8
# The older order of tables (data, parameters, model, result).
run NBCPREDICT --in DATA=new_days.csv --in PARAMETERS=params_predict.csv --in MODEL="$OUT/model.csv" \
    --out RESULT="$OUT/older.csv"
cmp "$OUT/by_json.csv" "$OUT/older.csv"
# The kept model (state "play-model", made from the model table on first use).
run NBCPREDICT_ANY --in DATA=new_days.csv --in MODEL="$OUT/model.csv" --in PARAMETERS=params_kept.csv \
    --out RESULT="$OUT/kept.csv"
cmp "$OUT/by_json.csv" "$OUT/kept.csv"

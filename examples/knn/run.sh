#!/usr/bin/env bash
# Nearest neighbours through the command-line host: classification with a text
# attribute (its mismatch weighs CATEGORY_WEIGHTS) and the neighbour table,
# regression by the inverse-distance mean, a search of k, distance and voting
# by stratified 5-fold cross-validation, and a model kept in host state
# (KNN_ANY with a STATE_ID, then an empty TRAINING_DATA). Argument: the build
# folder (default: build).
#   examples/knn/run.sh /path/to/build
set -euo pipefail
. "$(dirname "$0")/../kib-example-env.sh" "${1:-build}"
cd "$HERE"
# k = 3, Euclidean with the colour as a categorical attribute, KD-tree, majority vote.
run KNN_ANY --in TRAINING_DATA=training.csv --in CLASS_DATA=query.csv --in PARAMETERS=params_classify.csv \
    --out RESULT="$OUT/classes.csv" --out STATISTIC="$OUT/neighbours.csv"
cat "$OUT/classes.csv"
head -7 "$OUT/neighbours.csv"
grep -q '^101,setosa$' "$OUT/classes.csv"
grep -q '^102,versicolor$' "$OUT/classes.csv"
grep -q '^103,virginica$' "$OUT/classes.csv"
test "$(tail -n +2 "$OUT/neighbours.csv" | wc -l)" = 15
# Regression: k = 4, Manhattan, weights 1 / distance.
run KNN_ANY --in TRAINING_DATA=training_regression.csv --in CLASS_DATA=query.csv --in PARAMETERS=params_regress.csv \
    --out RESULT="$OUT/values.csv" --out STATISTIC="$OUT/none.csv"
cat "$OUT/values.csv"
test "$(tail -n +2 "$OUT/values.csv" | wc -l)" = 5
# The search: k in {1, 3, 5}, distance 1, 2 or Minkowski with power 1.5 or 3,
# majority or weighted vote; the best candidate's parameters and every
# candidate's fold accuracies.
run KNN_CV_ANY --in TRAINING_DATA=training.csv --in PARAMETERS=params_cv.csv \
    --out STATISTIC="$OUT/cv_stats.csv" --out PARAMETER="$OUT/cv_params.csv"
cat "$OUT/cv_params.csv"
grep -q '^K_NEAREST_NEIGHBOURS,' "$OUT/cv_params.csv"
grep -q '^TEST_ACCURACY.MEAN,' "$OUT/cv_stats.csv"
grep -q '^EVAL_RESULTS_1,' "$OUT/cv_stats.csv"
# A kept model (algorithm 10): the first call trains the state from
# TRAINING_DATA and predicts; the second, with no training rows, uses the
# state. A state lives in the process that made it: one `zfncall run`.
head -1 training.csv > "$OUT/empty.csv"
cat > "$OUT/kept.calls" <<CALLS
call $LIB KNN_ANY --in TRAINING_DATA=training.csv --in CLASS_DATA=query.csv --in PARAMETERS=params_state.csv --out RESULT=$OUT/kept_1.csv --out STATISTIC=$OUT/kept_n1.csv
call $LIB KNN_ANY --in TRAINING_DATA=$OUT/empty.csv --in CLASS_DATA=query.csv --in PARAMETERS=params_state.csv --out RESULT=$OUT/kept_2.csv --out STATISTIC=$OUT/kept_n2.csv
CALLS
echo "== run kept.calls"
"$Z" run --quiet "$OUT/kept.calls"
cmp "$OUT/classes.csv" "$OUT/kept_1.csv"
cmp "$OUT/classes.csv" "$OUT/kept_2.csv"
cmp "$OUT/neighbours.csv" "$OUT/kept_n2.csv"
echo "knn example: ok"

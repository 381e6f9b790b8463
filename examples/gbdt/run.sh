#!/usr/bin/env bash
# Gradient-boosted trees through the command-line host: binary, multi-class
# and regression training, prediction from the model table and from a model
# kept in a state (the state entries in one multi-call run), and the
# per-group forms. Argument: the build folder (default: build).
#   examples/gbdt/run.sh /path/to/build
set -euo pipefail
. "$(dirname "$0")/../kib-example-env.sh" "${1:-build}"
cd "$HERE"
# Binary classification (text label, a text feature coded as indicators):
# model rows, variable importance and the confusion matrix of the training rows.
run GBDT_ANY --in DATA=customers.csv --in PARAMETERS=params_binary.csv --out MODEL="$OUT/churn.csv" \
    --out IMP="$OUT/churn_imp.csv" --out CONFUSION="$OUT/churn_confusion.csv"
cat "$OUT/churn_imp.csv" "$OUT/churn_confusion.csv"
# Prediction of new rows (an unseen region scores with every REGION indicator 0).
run GBDTPREDICT --in DATA=new_customers.csv --in PARAMETERS=params_predict.csv --in MODEL="$OUT/churn.csv" \
    --out RESULT="$OUT/churn_scores.csv"
cat "$OUT/churn_scores.csv"
test "$(grep -c '^10[0-3],' "$OUT/churn_scores.csv")" = 4
# The churn model kept in a state (algorithm 23), in one multi-call run where
# the state lives: created from the model table, predicting twice with the
# model table's scores, then deleted.
printf 'NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nALGORITHM,23,,\n' > "$OUT/create.csv"
cat > "$OUT/kept.calls" <<EOF
call $LIB CREATE_KIB_MODEL_STATE --in MODEL=$OUT/churn.csv --in PARAMETERS=$OUT/create.csv --out STATE=$OUT/state.csv
call $LIB PREDICT_WITH_KIB_MODEL_STATE --in DATA=new_customers.csv --in STATE=$OUT/state.csv --in PARAMETERS=params_predict.csv --out RESULT=$OUT/state_1.csv
call $LIB PREDICT_WITH_KIB_MODEL_STATE --in DATA=new_customers.csv --in STATE=$OUT/state.csv --in PARAMETERS=params_predict.csv --out RESULT=$OUT/state_2.csv
call $LIB DELETE_KIB_MODEL_STATE --in STATE=$OUT/state.csv --in PARAMETERS=$OUT/create.csv --out MESSAGE=$OUT/deleted.csv
EOF
echo "== run kept.calls"
"$Z" run --quiet "$OUT/kept.calls"
cmp <(tail -n +2 "$OUT/churn_scores.csv") <(tail -n +2 "$OUT/state_1.csv")
cmp <(tail -n +2 "$OUT/churn_scores.csv") <(tail -n +2 "$OUT/state_2.csv")
# Multi-class: a 3 x 3 confusion matrix; VERBOSE prediction gives one row per class.
run GBDT_ANY --in DATA=flowers.csv --in PARAMETERS=params_multi.csv --out MODEL="$OUT/flowers.csv" \
    --out CONFUSION="$OUT/flowers_confusion.csv"
test "$(tail -n +2 "$OUT/flowers_confusion.csv" | wc -l)" = 9
run GBDTPREDICT_ANY --in DATA=flowers.csv --in MODEL="$OUT/flowers.csv" --out RESULT="$OUT/flowers_scores.csv"
test "$(tail -n +2 "$OUT/flowers_scores.csv" | wc -l)" = 45
# Regression: the predicted value as text, no score.
run GBDT_ANY --in DATA=houses.csv --in PARAMETERS=params_regression.csv --out MODEL="$OUT/houses.csv"
run GBDTPREDICT --in DATA=houses.csv --in PARAMETERS=params_predict.csv --in MODEL="$OUT/houses.csv" \
    --out RESULT="$OUT/houses_scores.csv"
head -5 "$OUT/houses_scores.csv"
# Regression with a 4-fold search over ITER_NUM and LEARNING_RATE (RANGE_
# values "[low, count, high]"): the chosen values and the CV statistics.
run GBDT_ANY --in DATA=houses.csv --in PARAMETERS=params_regression_cv.csv --out MODEL="$OUT/houses_cv.csv" \
    --out STATS="$OUT/houses_stats.csv" --out CV="$OUT/houses_cv_params.csv"
cat "$OUT/houses_cv_params.csv" "$OUT/houses_stats.csv"
grep -q '^ITER_NUM,' "$OUT/houses_cv_params.csv"
grep -q '^RMSE_MEAN,' "$OUT/houses_stats.csv"
# Per group: one model per shop, then each shop's rows scored with its model.
run MASSIVE_GBDTTRAIN --in DATA=shops.csv --in PARAMETERS=params_shops.csv --out MODEL="$OUT/shops.csv"
run MASSIVE_GBDTPREDICT --in DATA=new_shops.csv --in PARAMETERS=params_shops.csv --in MODEL="$OUT/shops.csv" \
    --out RESULT="$OUT/shop_scores.csv"
cat "$OUT/shop_scores.csv"
test "$(tail -n +2 "$OUT/shop_scores.csv" | wc -l)" = 2

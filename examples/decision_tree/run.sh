#!/usr/bin/env bash
# Trains decision trees on the golf table through the command-line host and
# scores new rows with the stored models. Argument: the build folder
# (default: build).
#   examples/decision_tree/run.sh /path/to/build
set -euo pipefail
. "$(dirname "$0")/../kib-example-env.sh" "${1:-build}"
cd "$HERE"
# C4.5 (ALGORITHM 1) with equal-frequency bins: JSON model, rules, confusion matrix.
run DECISIONTREE_ANY --in DATA=golf.csv --in PARAMETERS=params_c45.csv --out MODEL="$OUT/c45.csv"
# CART (ALGORITHM 3) written as PMML.
run DECISIONTREE_ANY --in DATA=golf.csv --in PARAMETERS=params_cart_pmml.csv --out MODEL="$OUT/cart.csv"
# Scoring with both stored models (a NULL humidity and an unseen outlook included).
run DTPREDICT_ANY --in DATA=new_days.csv --in MODEL="$OUT/c45.csv" --in PARAMETERS=params_dtpredict.csv \
    --out RESULT="$OUT/c45_scores.csv"
cat "$OUT/c45_scores.csv"
run PREDICTWITHDT --in DATA=new_days.csv --in MODEL="$OUT/cart.csv" --in PARAMETERS=params_predict.csv \
    --out RESULT="$OUT/cart_scores.csv"
cat "$OUT/cart_scores.csv"
# Every input row gets a label.
test "$(grep -c '^10[0-3],' "$OUT/c45_scores.csv")" = 4
test "$(grep -c '^10[0-3],' "$OUT/cart_scores.csv")" = 4
# CART with a 3-fold grid search over MAX_DEPTH: the chosen depth is reported.
run DECISIONTREE_ANY --in DATA=golf.csv --in PARAMETERS=params_cart_cv.csv --out CV="$OUT/cv.csv"
grep -q '^MAX_DEPTH,' "$OUT/cv.csv"
# A model in the older JSON format ("VERSION1.2", written by hand): every
# column coded by the model's coders, a NULL or unseen value taking the first
# child; labels with their confidences.
run PREDICTWITHDT --in DATA=new_days.csv --in PARAMETERS=params_predict_v12.csv --in MODEL=model_v12.csv \
    --out RESULT="$OUT/v12_scores.csv"
cat "$OUT/v12_scores.csv"
grep -q '^100,Play,1' "$OUT/v12_scores.csv"
grep -q '^101,Do not Play,1' "$OUT/v12_scores.csv"
grep -q '^103,Play,1' "$OUT/v12_scores.csv"

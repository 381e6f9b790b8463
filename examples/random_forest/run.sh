#!/usr/bin/env bash
# Trains a random-forest classifier and a regressor through the command-line
# host, checks the model table's structure, scores new rows (per class, in
# blocks) and predicts with a kept forest. Argument: the build folder
# (default: build).
#   examples/random_forest/run.sh /path/to/build
set -euo pipefail
. "$(dirname "$0")/../kib-example-env.sh" "${1:-build}"
cd "$HERE"
# Classifier: 50 trees, two candidate fields per node; model, importance,
# out-of-bag error per forest size and the out-of-bag confusion matrix.
run RANDOMFOREST_ANY --in DATA=flowers.csv --in PARAMETERS=params_train_classifier.csv --out MODEL="$OUT/cls.csv" \
    --out IMP="$OUT/imp.csv" --out OUT_OF_BAG="$OUT/oob.csv" --out CONFUSION="$OUT/confusion.csv"
cat "$OUT/imp.csv" "$OUT/confusion.csv"
tail -1 "$OUT/oob.csv"
python3 check_model.py "$OUT/cls.csv"
# Scoring: one row per class (VERBOSE 1), two rows per block; a NULL length is
# filled with each class's median and the copies vote.
run RANDOMFORESTPREDICT_ANY --in DATA=new_flowers.csv --in PARAMETERS=params_score.csv --in MODEL="$OUT/cls.csv" \
    --out RESULT="$OUT/cls_scores.csv"
cat "$OUT/cls_scores.csv"
test "$(grep -c '^10[0-5],' "$OUT/cls_scores.csv")" = 18
# The kept forest (STATE_ID): made from the model table, then predicting; the
# same labels as the model-table scoring.
run RANDOMFORESTSCORING --in DATA=new_flowers.csv --in MODEL="$OUT/cls.csv" --out RESULT="$OUT/plain.csv"
run RANDOMFORESTPREDICT_ANY --in DATA=new_flowers.csv --in MODEL="$OUT/cls.csv" --in PARAMETERS=params_kept.csv \
    --out RESULT="$OUT/kept.csv"
diff <(cut -d, -f1,2 "$OUT/plain.csv" | tail -n +2) <(cut -d, -f1,2 "$OUT/kept.csv" | tail -n +2)
# Regressor: the mean of the trees and their standard deviation.
run RANDOMFOREST_ANY --in DATA=houses.csv --in PARAMETERS=params_train_regressor.csv --out MODEL="$OUT/reg.csv" \
    --out OUT_OF_BAG="$OUT/reg_oob.csv"
python3 check_model.py "$OUT/reg.csv"
run RANDOMFORESTPREDICT_ANY --in DATA=new_houses.csv --in MODEL="$OUT/reg.csv" --out RESULT="$OUT/reg_scores.csv"
cat "$OUT/reg_scores.csv"
test "$(grep -c '^20[0-2],' "$OUT/reg_scores.csv")" = 3

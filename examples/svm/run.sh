#!/usr/bin/env bash
# Support vector machines through the command-line host: a three-class RBF
# classifier with Platt probabilities on two measurements and a text column
# (expanded one-hot), a grid search of SVM_C and RBF_GAMMA by stratified
# 3-fold cross-validation, a linear regression SVM, scoring new rows (an
# unseen category among them) from the JSON model table, with every class
# probability, and from a kept model (SVMPREDICT_ANY with STATE_ID, and the
# state entries in one multi-call run), and the older multi-table interface
# (SVMTRAIN, SVMPREDICT). Argument: the build folder.
#   examples/svm/run.sh /path/to/build
set -euo pipefail
. "$(dirname "$0")/../kib-example-env.sh" "${1:-build}"
cd "$HERE"
# Classification (TYPE 1): the model is one JSON text in pieces; STATISTIC
# holds each class pair's objective and iteration count.
run SVMTRAIN_ANY --in DATA=flowers.csv --in PARAMETERS=params_train.csv \
    --out MODEL="$OUT/model.csv" --out STATISTIC="$OUT/stat.csv" --out PARAMETER="$OUT/none.csv"
cat "$OUT/stat.csv"
grep -q '^obj,.*setosa<=>versicolor' "$OUT/stat.csv"
grep -q 'svm_type"*:0' "$OUT/model.csv"
# Scoring new rows: the label and its probability, then all three classes.
run SVMPREDICT_ANY --in DATA=new_flowers.csv --in MODEL="$OUT/model.csv" --in PARAMETERS=params_predict.csv \
    --out RESULT="$OUT/scored.csv"
cat "$OUT/scored.csv"
grep -q '^100,setosa,' "$OUT/scored.csv"
grep -q '^102,virginica,' "$OUT/scored.csv"
run SVMPREDICT_ANY --in DATA=new_flowers.csv --in MODEL="$OUT/model.csv" --in PARAMETERS=params_verbose.csv \
    --out RESULT="$OUT/verbose.csv"
test "$(tail -n +2 "$OUT/verbose.csv" | wc -l)" = 12
# The older three-table forms give the same model and labels.
run SVMTRAIN__OVERLOAD_2_1 --in DATA=flowers.csv --in PARAMETERS=params_train.csv --out MODEL="$OUT/model2.csv"
cmp <(tail -n +2 "$OUT/model.csv") <(tail -n +2 "$OUT/model2.csv")
run SVMPREDICT__OVERLOAD_3_1 --in DATA=new_flowers.csv --in PARAMETERS=params_predict.csv \
    --in MODEL="$OUT/model2.csv" --layout RESULT="ID INTEGER, SCORE VARCHAR(100), PROBABILITY DOUBLE" \
    --out RESULT="$OUT/scored2.csv"
cmp <(tail -n +2 "$OUT/scored.csv") <(tail -n +2 "$OUT/scored2.csv")
# Grid search: the chosen SVM_C and RBF_GAMMA, the fold accuracies and the
# model trained with them.
run SVMTRAIN_ANY --in DATA=flowers.csv --in PARAMETERS=params_search.csv \
    --out MODEL="$OUT/searched.csv" --out STATISTIC="$OUT/search_stat.csv" --out PARAMETER="$OUT/chosen.csv"
cat "$OUT/chosen.csv"
grep -q '^SVM_C,' "$OUT/chosen.csv"
grep -q '^RBF_GAMMA,' "$OUT/chosen.csv"
grep -q '^TEST_ACCURACY.MEAN,' "$OUT/search_stat.csv"
# Regression (TYPE 2, linear kernel) on house prices.
run SVMTRAIN_ANY --in DATA=houses.csv --in PARAMETERS=params_regression.csv \
    --out MODEL="$OUT/reg.csv" --out STATISTIC="$OUT/reg_stat.csv" --out PARAMETER="$OUT/none2.csv"
cut -d, -f1,2,3 houses.csv > "$OUT/houses_x.csv"
run SVMPREDICT_ANY --in DATA="$OUT/houses_x.csv" --in MODEL="$OUT/reg.csv" --in PARAMETERS=params_predict.csv \
    --layout RESULT="ID INTEGER, SCORE DOUBLE" --out RESULT="$OUT/prices.csv"
head -4 "$OUT/prices.csv"
# The kept model: SVMPREDICT_ANY with a STATE_ID (made from the model table on
# first use), and the state entries (algorithm 1) in one multi-call run.
run SVMPREDICT_ANY --in DATA=new_flowers.csv --in MODEL="$OUT/model.csv" --in PARAMETERS=params_kept.csv \
    --out RESULT="$OUT/kept.csv"
cmp <(tail -n +2 "$OUT/scored.csv") <(tail -n +2 "$OUT/kept.csv")
printf 'NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nALGORITHM,1,,\n' > "$OUT/create.csv"
cat > "$OUT/kept.calls" <<CALLS
call $LIB CREATE_KIB_MODEL_STATE --in MODEL=$OUT/model.csv --in PARAMETERS=$OUT/create.csv --out STATE=$OUT/state.csv
call $LIB PREDICT_WITH_KIB_MODEL_STATE --in DATA=new_flowers.csv --in STATE=$OUT/state.csv --in PARAMETERS=params_predict.csv --out RESULT=$OUT/state_1.csv
call $LIB DELETE_KIB_MODEL_STATE --in STATE=$OUT/state.csv --in PARAMETERS=$OUT/create.csv --out MESSAGE=$OUT/deleted.csv
CALLS
echo "== run kept.calls"
"$Z" run --quiet "$OUT/kept.calls"
cmp <(tail -n +2 "$OUT/scored.csv") <(tail -n +2 "$OUT/state_1.csv")
# The older multi-table interface: MODEL1 (scaling and settings), MODEL2
# (support vectors as given), scored by SVMPREDICT.
run SVMTRAIN --in DATA=houses_legacy.csv --in PARAMETERS=params_legacy.csv \
    --layout MODEL2="ID INTEGER, ALPHA_COEFFICIENT DOUBLE, AREA DOUBLE, ROOMS INTEGER" \
    --out MODEL1="$OUT/m1.csv" --out MODEL2="$OUT/m2.csv"
cut -d, -f1,3,4 houses_legacy.csv > "$OUT/houses_lx.csv"
run SVMPREDICT --in DATA="$OUT/houses_lx.csv" --in PARAMETERS=params_legacy_predict.csv --in MODEL1="$OUT/m1.csv" \
    --in MODEL2="$OUT/m2.csv" --layout RESULT="ID INTEGER, PREDICT_VALUE DOUBLE" --out RESULT="$OUT/legacy.csv"
head -4 "$OUT/legacy.csv"
test "$(tail -n +2 "$OUT/legacy.csv" | wc -l)" = 40
echo "svm example: all checks passed"

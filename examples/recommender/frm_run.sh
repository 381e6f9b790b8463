#!/usr/bin/env bash
# The factorized regression recommender through the command-line host:
# training on ratings with user and item side tables (AdaGrad, pre-tuned
# step), a 3-fold search of FACTOR_NUMBER, prediction of new rows (an
# unknown user with side information, an unknown item) from the three
# model tables and from a model kept in a state (algorithm 11). Argument:
# the build folder.
#   examples/recommender/frm_run.sh /path/to/build
set -euo pipefail
. "$(dirname "$0")/../kib-example-env.sh" "${1:-build}"
cd "$HERE"
MODEL_OUT=(--out MODEL_METADATA="$OUT/meta.csv" --out MODEL="$OUT/model.csv" --out MODEL_FACTORS="$OUT/factors.csv")
# Train: the metadata document, one weight per feature, FACTOR_NUMBER factors per feature, one row per epoch.
run FRMTRAIN --in DATA=frm_ratings.csv --in USER_INFO=frm_users.csv --in ITEM_INFO=frm_items.csv \
    --in PARAMETERS=frm_params_train.csv "${MODEL_OUT[@]}" --out ITER_INFO="$OUT/iter.csv"
tail -3 "$OUT/iter.csv"
grep -q '"validSampleNum"":34' "$OUT/meta.csv"  # the row without a rating is left out
# 8 users, 6 items, HOUR, AGE, 4 genres, PRICE, 3 kinds
test "$(tail -n +2 "$OUT/model.csv" | wc -l)" = 24
test "$(tail -n +2 "$OUT/factors.csv" | wc -l)" = 48
# Tune FACTOR_NUMBER by 3-fold cross-validation.
run FRMTRAIN_ANY --in DATA=frm_ratings.csv --in USER_INFO=frm_users.csv --in ITEM_INFO=frm_items.csv \
    --in PARAMETERS=frm_params_tune.csv --out MODEL_METADATA="$OUT/tuned_meta.csv" --out MODEL="$OUT/tuned.csv" \
    --out MODEL_FACTORS="$OUT/tuned_factors.csv" --out ITER_INFO="$OUT/tuned_iter.csv" \
    --out STATISTICS="$OUT/stats.csv" --out CV_PARAMETERS="$OUT/cv.csv"
cat "$OUT/cv.csv"
grep -q '^FACTOR_NUMBER,' "$OUT/cv.csv"
grep -q '^TEST_RMSE.MEAN,' "$OUT/stats.csv"
# Predict new rows from the model tables.
MODEL_IN=(--in MODEL_METADATA="$OUT/meta.csv" --in MODEL="$OUT/model.csv" --in MODEL_FACTORS="$OUT/factors.csv")
run FRMPREDICT --in DATA=frm_new_ratings.csv --in USER_INFO=frm_users.csv --in ITEM_INFO=frm_items.csv \
    "${MODEL_IN[@]}" --in PARAMETERS=frm_params_predict.csv --out RESULT="$OUT/scores.csv"
cat "$OUT/scores.csv"
test "$(tail -n +2 "$OUT/scores.csv" | wc -l)" = 6
# The same model kept in a state, in one multi-call run where the state lives.
printf 'NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nALGORITHM,11,,\n' > "$OUT/create.csv"
printf 'ID:INTEGER\n' > "$OUT/empty.csv"  # the unused fourth and fifth model tables
LAYOUT="$(head -1 "$OUT/scores.csv" | sed 's/:VARCHAR/ VARCHAR(100)/g; s/:INTEGER/ INTEGER/g; s/:DOUBLE/ DOUBLE/g; s/,/, /g')"
cat > "$OUT/kept.calls" <<CALLS
call $LIB CREATE_KIB_MODEL_STATE__OVERLOAD_6_1 --in MODEL1=$OUT/meta.csv --in MODEL2=$OUT/model.csv --in MODEL3=$OUT/factors.csv --in MODEL4=$OUT/empty.csv --in MODEL5=$OUT/empty.csv --in PARAMETERS=$OUT/create.csv --out STATE=$OUT/state.csv
call $LIB PREDICT_WITH_KIB_MODEL_STATE__OVERLOAD_5_3 --in DATA1=frm_new_ratings.csv --in DATA2=frm_users.csv --in DATA3=frm_items.csv --in STATE=$OUT/state.csv --in PARAMETERS=frm_params_predict.csv --layout RESULT1="$LAYOUT" --out RESULT1=$OUT/state_1.csv
call $LIB DELETE_KIB_MODEL_STATE --in STATE=$OUT/state.csv --in PARAMETERS=$OUT/create.csv --out MESSAGE=$OUT/deleted.csv
CALLS
echo "== run kept.calls"
"$Z" run --quiet "$OUT/kept.calls"
cmp "$OUT/scores.csv" "$OUT/state_1.csv"
echo "frm example: ok"

#!/usr/bin/env bash
# Recommenders through the command-line host, ALS and FFM: an explicit ALS
# model of (user, item, rating) rows, predicted ratings from its model tables
# and from a kept state (algorithm 24); a field-aware factorization machine
# for a yes/no purchase, scored from its META and COEFF tables.
# Argument: the build folder.
#   examples/recommender/als_ffm.sh /path/to/build
set -euo pipefail
. "$(dirname "$0")/../kib-example-env.sh" "${1:-build}"
cd "$HERE"
# ALS: metadata, identifier map (6 users, 5 items), 2 x 11 factors, iteration row.
run ALS_ANY --in DATA=ratings.csv --in PARAMETERS=params_als.csv --out MODEL_METADATA="$OUT/als_meta.csv" \
    --out MODEL_MAP="$OUT/als_map.csv" --out MODEL_FACTORS="$OUT/als_factors.csv" --out ITER_INFO="$OUT/als_iter.csv"
cat "$OUT/als_meta.csv" "$OUT/als_iter.csv"
test "$(tail -n +2 "$OUT/als_map.csv" | wc -l)" = 11
test "$(tail -n +2 "$OUT/als_factors.csv" | wc -l)" = 22
grep -q '"linear_system_solver"":""cholesky' "$OUT/als_meta.csv"  # CSV doubles the quotes
# Predicted ratings of every (user, item) pair; the unknown user zed gets none.
run ALSPREDICT_ANY --in DATA=pairs.csv --in MODEL_METADATA="$OUT/als_meta.csv" --in MODEL="$OUT/als_map.csv" \
    --in MODEL_FACTORS="$OUT/als_factors.csv" --in PARAMETERS=params_als_predict.csv --out RESULT="$OUT/als_pred.csv"
cat "$OUT/als_pred.csv"
grep -q '^30,zed,tea,$' "$OUT/als_pred.csv"
# The same model kept in a state: the first call makes it from the tables,
# the second predicts from the state alone (empty model tables).
printf 'NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nSTATE_ID,,,als-example\nTHREAD_RATIO,,0.5,\n' \
    > "$OUT/kept.csv"
head -1 "$OUT/als_meta.csv" > "$OUT/meta0.csv"
head -1 "$OUT/als_map.csv" > "$OUT/map0.csv"
head -1 "$OUT/als_factors.csv" > "$OUT/factors0.csv"
cat > "$OUT/kept.calls" <<CALLS
call $LIB ALSPREDICT_ANY --in DATA=pairs.csv --in MODEL_METADATA=$OUT/als_meta.csv --in MODEL=$OUT/als_map.csv --in MODEL_FACTORS=$OUT/als_factors.csv --in PARAMETERS=$OUT/kept.csv --out RESULT=$OUT/kept_1.csv
call $LIB ALSPREDICT_ANY --in DATA=pairs.csv --in MODEL_METADATA=$OUT/meta0.csv --in MODEL=$OUT/map0.csv --in MODEL_FACTORS=$OUT/factors0.csv --in PARAMETERS=$OUT/kept.csv --out RESULT=$OUT/kept_2.csv
CALLS
echo "== run kept.calls"
"$Z" run --quiet "$OUT/kept.calls"
cmp "$OUT/als_pred.csv" "$OUT/kept_1.csv"
cmp "$OUT/als_pred.csv" "$OUT/kept_2.csv"
# FFM: day and device are text fields, pages a number; BOUGHT is the response.
run FFM_ANY --in DATA=visits.csv --in PARAMETERS=params_ffm.csv --out META="$OUT/ffm_meta.csv" \
    --out COEFF="$OUT/ffm_coeff.csv" --out STATS="$OUT/ffm_stats.csv"
cat "$OUT/ffm_stats.csv"
grep -q '^task,classification$' "$OUT/ffm_stats.csv"
grep -q '"Version"":""1.8.4' "$OUT/ffm_meta.csv"
run FFMPREDICT_ANY --in DATA=new_visits.csv --in META="$OUT/ffm_meta.csv" --in COEFF="$OUT/ffm_coeff.csv" \
    --in PARAMETERS=params_ffm_predict.csv --out RESULT="$OUT/ffm_pred.csv"
cat "$OUT/ffm_pred.csv"
test "$(grep -cE '^20[0-5],(yes|no),' "$OUT/ffm_pred.csv")" = 6
echo "recommender ALS and FFM example: ok"

#!/usr/bin/env bash
# The second boosted-tree engine (JSON models) through the command-line host:
# binary training with importance and confusion matrix, a 4-fold search of
# ITER_NUM and ETA for a regression, prediction from the model table and
# from a model kept in a state (algorithm 27); the distributed trainer over
# four partitions of the customers (DISTRIBUTED_GBDT_ANY), its model scored
# by HGBTPREDICT_ANY. Argument: the build folder.
#   examples/hgbt/run.sh /path/to/build
set -euo pipefail
. "$(dirname "$0")/../kib-example-env.sh" "${1:-build}"
cd "$HERE"
# Train: one JSON header row (TREE_INDEX -1) and one JSON row per tree.
run HGBT_ANY --in DATA=customers.csv --in PARAMETERS=params_train.csv --out MODEL="$OUT/churn.csv" \
    --out IMP="$OUT/churn_imp.csv" --out CONFUSION="$OUT/churn_confusion.csv"
cat "$OUT/churn_imp.csv" "$OUT/churn_confusion.csv"
test "$(tail -n +2 "$OUT/churn.csv" | wc -l)" = 21
grep -q 'obj"":""binary:logistic' "$OUT/churn.csv"  # CSV doubles the quotes
# Tune: the chosen ITER_NUM and ETA and the fold statistics.
run HGBT_ANY --in DATA=houses.csv --in PARAMETERS=params_tune.csv --out MODEL="$OUT/houses.csv" \
    --out STATS="$OUT/houses_stats.csv" --out CV="$OUT/houses_cv.csv"
cat "$OUT/houses_cv.csv" "$OUT/houses_stats.csv"
grep -q '^ITER_NUM,' "$OUT/houses_cv.csv"
grep -q '^RMSE_MEAN,' "$OUT/houses_stats.csv"
# Predict new rows from the model table (an unseen region gets its own code).
run HGBTPREDICT_ANY --in DATA=new_customers.csv --in MODEL="$OUT/churn.csv" --in PARAMETERS=params_predict.csv \
    --out RESULT="$OUT/churn_scores.csv"
cat "$OUT/churn_scores.csv"
test "$(grep -c '^10[0-3],' "$OUT/churn_scores.csv")" = 4
# The same model kept in a state, in one multi-call run where the state lives.
printf 'NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nALGORITHM,27,,\n' > "$OUT/create.csv"
cat > "$OUT/kept.calls" <<CALLS
call $LIB CREATE_KIB_MODEL_STATE --in MODEL=$OUT/churn.csv --in PARAMETERS=$OUT/create.csv --out STATE=$OUT/state.csv
call $LIB PREDICT_WITH_KIB_MODEL_STATE --in DATA=new_customers.csv --in STATE=$OUT/state.csv --in PARAMETERS=params_predict.csv --out RESULT=$OUT/state_1.csv
call $LIB DELETE_KIB_MODEL_STATE --in STATE=$OUT/state.csv --in PARAMETERS=$OUT/create.csv --out MESSAGE=$OUT/deleted.csv
CALLS
echo "== run kept.calls"
"$Z" run --quiet "$OUT/kept.calls"
cmp "$OUT/churn_scores.csv" "$OUT/state_1.csv"
# Distributed: the worker runs on each of the four partitions (P0 .. P3, the
# first column, dropped by HAS_ID); the model has the same JSON layout.
run DISTRIBUTED_GBDT_ANY --register SALES.CUSTOMERS:PARTITION_ID=partitioned_customers.csv \
    --in IN=distributed_config.csv --in PARAMETERS=params_distributed.csv --out MODEL="$OUT/distributed.csv" \
    --out IMPORTANCE="$OUT/distributed_imp.csv" --out CONFUSION="$OUT/distributed_confusion.csv"
cat "$OUT/distributed_imp.csv" "$OUT/distributed_confusion.csv"
test "$(tail -n +2 "$OUT/distributed.csv" | wc -l)" = 21
test "$(tail -n +2 "$OUT/distributed_confusion.csv" | wc -l)" = 4
run HGBTPREDICT_ANY --in DATA=new_customers.csv --in MODEL="$OUT/distributed.csv" --in PARAMETERS=params_predict.csv \
    --out RESULT="$OUT/distributed_scores.csv"
cat "$OUT/distributed_scores.csv"
test "$(grep -c '^10[0-3],\(yes\|no\),' "$OUT/distributed_scores.csv")" = 4
echo "hgbt example: ok"

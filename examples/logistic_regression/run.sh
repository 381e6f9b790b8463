#!/usr/bin/env bash
# Binary logistic regression through the command-line host: training by
# Newton (with z and p values and PMML), by elastic net and with a
# cross-validated search of ENET_LAMBDA, and by the plain LOGISTICREGRESSION;
# scoring new rows (FORECASTWITHLOGISTICR) from the coefficient table and the
# PMML document, and from a kept model (FORECASTWITHLOGISTICR_ANY, and the
# state entries in one multi-call run); and training on a
# partitioned table by procedure calls (LOGISTIC_REGRESSION_SCALEOUT) and by
# the distributed worker (DISTRIBUTED_LOGISTIC_REGRESSION_ANY). Argument: the
# build folder (default: build).
#   examples/logistic_regression/run.sh /path/to/build
set -euo pipefail
. "$(dirname "$0")/../kib-example-env.sh" "${1:-build}"
cd "$HERE"
# Newton with statistical inference and PMML: coefficients named by column
# and level ("REGION__KIB_DELIMIT__east" is the reference, coefficient 0).
run LOGISTICREGRESSION_ANY --in DATA=customers.csv --in PARAMETERS=params_newton.csv \
    --out COEFFICIENTS="$OUT/coef.csv" --out PMML="$OUT/pmml.csv" --out STATISTIC="$OUT/stat.csv"
cat "$OUT/coef.csv" "$OUT/stat.csv"
grep -q '^REGION__KIB_DELIMIT__east,0,,$' "$OUT/coef.csv"
grep -q '^method,newton$' "$OUT/stat.csv"
grep -q '^solution status,Converged$' "$OUT/stat.csv"
# Elastic net (automatic method: coordinate descent).
run LOGISTICREGRESSION__OVERLOAD_2_3 --in DATA=customers.csv --in PARAMETERS=params_enet.csv \
    --out COEFFICIENTS="$OUT/enet.csv" --out STATISTICS="$OUT/enet_stat.csv"
grep -q '^method,cyclical coordinate descent$' "$OUT/enet_stat.csv"
# 3-fold stratified search of ENET_LAMBDA by AUC: the chosen value is reported.
run LOGISTICREGRESSION_ANY --in DATA=customers.csv --in PARAMETERS=params_search.csv \
    --out PARAMETER="$OUT/chosen.csv" --out STATISTIC="$OUT/search_stat.csv"
cat "$OUT/chosen.csv"
grep -q '^ENET_LAMBDA,' "$OUT/chosen.csv"
grep -q '^TEST_AUC.MEAN,' "$OUT/search_stat.csv"
# Scoring new rows (an unseen region included) from the coefficient table and
# from the PMML document: the same probabilities and classes (the class maps
# are texts, so the default result layout has a text class column).
run FORECASTWITHLOGISTICR --in DATA=new_customers.csv --in PARAMETERS=params_predict.csv \
    --in COEFFICIENTS="$OUT/coef.csv" \
    --out RESULT="$OUT/by_coef.csv"
run FORECASTWITHLOGISTICR --in DATA=new_customers.csv --in PARAMETERS=params_predict.csv \
    --in COEFFICIENTS="$OUT/pmml.csv" \
    --out RESULT="$OUT/by_pmml.csv"
cat "$OUT/by_coef.csv"
cmp "$OUT/by_coef.csv" "$OUT/by_pmml.csv"
test "$(grep -c '^10[0-3],.*,\(yes\|no\)$' "$OUT/by_coef.csv")" = 4
# The kept model (state "customers-model", made from the coefficients on first use).
run FORECASTWITHLOGISTICR_ANY --in DATA=new_customers.csv --in COEFFICIENTS="$OUT/coef.csv" \
    --in PARAMETERS=params_kept.csv --out RESULT="$OUT/kept.csv"
cat "$OUT/kept.csv"
test "$(tail -n +2 "$OUT/kept.csv" | cut -d, -f2)" = "$(tail -n +2 "$OUT/by_coef.csv" | cut -d, -f2)"
# The plain training entry: Newton's coefficients and PMML, the same
# coefficient table as LOGISTICREGRESSION_ANY's above (with STAT_INF 1 the
# table has the z and p columns too, so its layout is given).
run LOGISTICREGRESSION --in DATA=customers.csv --in PARAMETERS=params_newton.csv \
    --layout COEFFICIENTS="VARIABLE_NAME VARCHAR(100), COEFFICIENT DOUBLE, Z_SCORE DOUBLE, P_VALUE DOUBLE" \
    --out COEFFICIENTS="$OUT/plain_coef.csv" --out PMML="$OUT/plain_pmml.csv"
cmp "$OUT/coef.csv" "$OUT/plain_coef.csv"
# The state entries (algorithm 20) in one multi-call run, where the state
# lives: a state made from the coefficient table predicts twice with the
# probabilities of the coefficient table's scoring, then is deleted. The
# predictions give a parameter table with rows (params_predict.csv): the
# logistic regression's predictor refuses one without rows.
printf 'NAME:VARCHAR,INTARGS:INTEGER,DOUBLEARGS:DOUBLE,STRINGARGS:VARCHAR\nALGORITHM,20,,\n' > "$OUT/create.csv"
cat > "$OUT/kept.calls" <<EOF
# the model, kept
call $LIB CREATE_KIB_MODEL_STATE --in MODEL=$OUT/coef.csv --in PARAMETERS=$OUT/create.csv --out STATE=$OUT/state.csv
call $LIB PREDICT_WITH_KIB_MODEL_STATE --in DATA=new_customers.csv --in STATE=$OUT/state.csv --in PARAMETERS=params_predict.csv --out RESULT=$OUT/state_1.csv
call $LIB PREDICT_WITH_KIB_MODEL_STATE --in DATA=new_customers.csv --in STATE=$OUT/state.csv --in PARAMETERS=params_predict.csv --out RESULT=$OUT/state_2.csv
call $LIB DELETE_KIB_MODEL_STATE --in STATE=$OUT/state.csv --in PARAMETERS=$OUT/create.csv --out MESSAGE=$OUT/deleted.csv
EOF
echo "== run kept.calls"
"$Z" run --quiet "$OUT/kept.calls"
for k in 1 2; do
  test "$(tail -n +2 "$OUT/state_$k.csv" | cut -d, -f2)" = "$(tail -n +2 "$OUT/by_coef.csv" | cut -d, -f2)"
done
cat "$OUT/state_1.csv"
# Scale-out by procedure calls over three partitions of SALES.CUSTOMERS.
run LOGISTIC_REGRESSION_SCALEOUT --register SALES.CUSTOMERS:PARTITION_ID=partitioned.csv \
    --register SALES.PARTS:PARTITION_ID=partitions.csv --register SALES.PARAMS=params_scaleout.csv \
    --scalar PARTITION_TAB_SCHEMA=SALES --scalar PARTITION_TAB_NAME=PARTS --scalar DATA_TAB_SCHEMA=SALES \
    --scalar DATA_TAB_NAME=CUSTOMERS --scalar PARAM_TAB_SCHEMA=SALES --scalar PARAM_TAB_NAME=PARAMS \
    --out RESULT="$OUT/scaleout.csv"
cat "$OUT/scaleout.csv"
grep -q '^INCOME,' "$OUT/scaleout.csv"
# A table name that is no identifier is refused before any call.
if run LOGISTIC_REGRESSION_SCALEOUT --register SALES.PARAMS=params_scaleout.csv \
    --scalar PARTITION_TAB_SCHEMA=SALES --scalar PARTITION_TAB_NAME=PARTS --scalar DATA_TAB_SCHEMA=SALES \
    --scalar 'DATA_TAB_NAME=T"; DROP TABLE SALES.PARAMS; --' --scalar PARAM_TAB_SCHEMA=SALES \
    --scalar PARAM_TAB_NAME=PARAMS 2> "$OUT/err.txt"; then
  exit 1
fi
grep -q 'DATA_TAB_NAME is not a valid identifier' "$OUT/err.txt"
# The distributed form: the worker runs on every partition (the first column,
# the partition id, is dropped by HAS_ID).
run DISTRIBUTED_LOGISTIC_REGRESSION_ANY --register SALES.CUSTOMERS:PARTITION_ID=partitioned.csv \
    --in INTAB1=config.csv --in PARAMETERS=params_distributed.csv \
    --out MODEL="$OUT/distributed.csv" --out STATISTIC="$OUT/distributed_stat.csv"
cat "$OUT/distributed.csv" "$OUT/distributed_stat.csv"
grep -q '^method,proximal gradient descent$' "$OUT/distributed_stat.csv"

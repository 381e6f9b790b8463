#!/usr/bin/env bash
# Multilayer perceptron through the command-line host: a classifier trained in
# batch (L-BFGS) with CREATEMLP_ANY, scored with PREDICTWITHMLP_ANY from its
# model table and from a kept model (STATE_ID); a search of the hidden layer
# size by stratified 3-fold cross-validation; a regression network trained
# by mini-batches with momentum; the older pair CREATEBPNN__OVERLOAD_2_3 and
# PREDICTWITHBPNN__OVERLOAD_3_2. Argument: the build folder (default: build).
#   examples/mlp/run.sh /path/to/build
set -euo pipefail
B="$(cd "${1:-build}" && pwd)"
HERE="$(cd "$(dirname "$0")" && pwd)"
Z="$B/bin/zfncall"
LIB="$B/lib/libzfnkib.so"
OUT="$(mktemp -d)"
trap 'rm -rf "$OUT"' EXIT
# Weight draws follow the clock's second: a fixed clock repeats the runs.
export ZFN_NOW_US=1766000000000000
run() {
  echo "== $*"
  "$Z" call "$LIB" "$@"
}
cd "$HERE"
# Classification: AGE, INCOME (normalized) and REGION (one-hot) to BUY.
run CREATEMLP_ANY --in DATA=customers.csv --in PARAMETERS=params_train.csv \
    --out MODEL="$OUT/model.csv" --out TRAININGLOG="$OUT/log.csv" --out STATISTIC="$OUT/stat.csv"
cat "$OUT/stat.csv"
grep -q '^solution status,Converged$' "$OUT/stat.csv"
grep -q 'functionName.*classification' "$OUT/model.csv"
test "$(wc -l < "$OUT/log.csv")" -gt 5
# Scoring new customers (an unseen region "east" gives an all-zero block).
run PREDICTWITHMLP_ANY --in DATA=new_customers.csv --in MODEL="$OUT/model.csv" --in PARAMETERS=params_predict.csv \
    --out RESULT="$OUT/result.csv" --out SOFTMAX="$OUT/softmax.csv"
cat "$OUT/result.csv" "$OUT/softmax.csv"
test "$(grep -c '^10[0-3],\(yes\|no\),' "$OUT/result.csv")" = 4
test "$(grep -c '^10[0-3],\(yes\|no\),' "$OUT/softmax.csv")" = 8
# The same through a kept model, made from the model table on first use.
run PREDICTWITHMLP_ANY --in DATA=new_customers.csv --in MODEL="$OUT/model.csv" --in PARAMETERS=params_kept.csv \
    --out RESULT="$OUT/kept.csv" --out SOFTMAX="$OUT/kept_softmax.csv"
cmp "$OUT/result.csv" "$OUT/kept.csv"
# A search of HIDDEN_LAYER_SIZE (2 or 5 neurons) by accuracy; the chosen size is trained.
run CREATEMLP_ANY --in DATA=customers.csv --in PARAMETERS=params_search.csv \
    --out MODEL="$OUT/searched.csv" --out STATISTIC="$OUT/search_stat.csv" --out SELPARAMS="$OUT/chosen.csv"
cat "$OUT/chosen.csv"
grep -q '^HIDDEN_LAYER_SIZE,,,[25]$' "$OUT/chosen.csv"
grep -q '^TEST_ACCURACY.MEAN,' "$OUT/search_stat.csv"
grep -q '^EVAL_RESULTS_1,' "$OUT/search_stat.csv"
# Regression of a curve by stochastic training (linear output, one row per target).
run CREATEMLP_ANY --in DATA=curve.csv --in PARAMETERS=params_regression.csv \
    --out MODEL="$OUT/curve_model.csv" --out STATISTIC="$OUT/curve_stat.csv"
run PREDICTWITHMLP_ANY --in DATA=curve_new.csv --in MODEL="$OUT/curve_model.csv" --in PARAMETERS=params_predict.csv \
    --out RESULT="$OUT/curve.csv"
cat "$OUT/curve.csv"
test "$(grep -c '^[0-2],Y,' "$OUT/curve.csv")" = 3
# The older pair: no ID column, the target last, the whole model in one row.
cut -d, -f2- customers.csv > "$OUT/bpnn_data.csv"
run CREATEBPNN__OVERLOAD_2_3 --in DATA="$OUT/bpnn_data.csv" --in PARAMETERS=params_bpnn.csv \
    --out RESULTS="$OUT/bpnn_results.csv" --out MODEL="$OUT/bpnn_model.csv" --out ERRORLOG="$OUT/bpnn_log.csv"
cat "$OUT/bpnn_results.csv"
grep -q '^ERROR,' "$OUT/bpnn_results.csv"
grep -q '^JSON,' "$OUT/bpnn_model.csv"
run PREDICTWITHBPNN__OVERLOAD_3_2 --in DATA=new_customers.csv --in MODEL="$OUT/bpnn_model.csv" \
    --in PARAMETERS=params_predict.csv --out RESULT="$OUT/bpnn_result.csv" --out SOFTMAX="$OUT/bpnn_softmax.csv"
cat "$OUT/bpnn_result.csv"
test "$(grep -c '^10[0-3],\(yes\|no\)$' "$OUT/bpnn_result.csv")" = 4
echo "mlp example: all checks passed"

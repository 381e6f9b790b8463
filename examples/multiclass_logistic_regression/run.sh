#!/usr/bin/env bash
# Multi-class (softmax) logistic regression through the command-line host: a
# three-class table with a text and an integer categorical column, trained by
# L-BFGS with z and p values and PMML, by elastic-net coordinate descent and
# with a cross-validated search of ENET_LAMBDA; new rows scored from the
# coefficient table and from the PMML document (the same probabilities), and
# every class of every row (VERBOSE_OUTPUT). Argument: the build folder.
#   examples/multiclass_logistic_regression/run.sh /path/to/build
set -euo pipefail
. "$(dirname "$0")/../kib-example-env.sh" "${1:-build}"
cd "$HERE"
# L-BFGS: the class seen last (premium) is the reference, coefficient 0 and
# NULL z and p; categorical levels are named column__KIB_KEY_DELIMIT__level.
run LRMCTR_ANY --in DATA=customers.csv --in PARAMETERS=params_train.csv --out MODEL="$OUT/model.csv" \
    --out PMML="$OUT/pmml.csv" --out STATISTIC="$OUT/stat.csv" --out PARAMETER="$OUT/chosen.csv"
cat "$OUT/model.csv" "$OUT/stat.csv"
grep -q '^REGION__KIB_KEY_DELIMIT__south,premium,0,,$' "$OUT/model.csv"
grep -q '^method,lbfgs$' "$OUT/stat.csv"
grep -q '^solution status,Converged$' "$OUT/stat.csv"
# Elastic net: coordinate descent.
run LRMCTR_ANY --in DATA=customers.csv --in PARAMETERS=params_enet.csv --out MODEL="$OUT/enet.csv" \
    --out PMML="$OUT/enet_pmml.csv" --out STATISTIC="$OUT/enet_stat.csv" --out PARAMETER="$OUT/enet_chosen.csv"
grep -q '^method,cycle coordinate descent$' "$OUT/enet_stat.csv"
# The search: the chosen ENET_LAMBDA and the fold statistics.
run LRMCTR_ANY --in DATA=customers.csv --in PARAMETERS=params_search.csv --out MODEL="$OUT/searched.csv" \
    --out PMML="$OUT/searched_pmml.csv" --out STATISTIC="$OUT/search_stat.csv" --out PARAMETER="$OUT/search_chosen.csv"
cat "$OUT/search_chosen.csv"
grep -q '^ENET_LAMBDA,' "$OUT/search_chosen.csv"
grep -q '^TEST_NLL.MEAN,' "$OUT/search_stat.csv"
# Score new rows (the region "west" is unknown to the model: no contribution)
# from the coefficient table and from the PMML document.
run LRMCTE --in DATA=new_customers.csv --in PARAMETERS=params_predict.csv --in MODEL="$OUT/model.csv" \
    --out RESULT="$OUT/scores.csv"
run LRMCTE_ANY --in DATA=new_customers.csv --in MODEL="$OUT/pmml.csv" --in PARAMETERS=params_predict.csv \
    --out RESULT="$OUT/scores_pmml.csv"
cat "$OUT/scores.csv"
test "$(tail -n +2 "$OUT/scores.csv" | wc -l)" = 4
cmp "$OUT/scores.csv" "$OUT/scores_pmml.csv"
# Every class of every row.
run LRMCTE --in DATA=new_customers.csv --in PARAMETERS=params_verbose.csv --in MODEL="$OUT/model.csv" \
    --out RESULT="$OUT/verbose.csv"
test "$(tail -n +2 "$OUT/verbose.csv" | wc -l)" = 12
echo "multiclass logistic regression example: ok"

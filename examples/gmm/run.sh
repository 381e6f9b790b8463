#!/usr/bin/env bash
# Gaussian mixtures through the command-line host: three components over a
# customer table from the rows with IDs 1, 2 and 3 (full covariances,
# CHANNEL left out), with the log-likelihood, AIC and BIC; the stored model
# assigns the training rows as trained and new customers from the model
# table and from a kept model; a diagonal model over all columns (CHANNEL
# one-hot) from a k-means++ start. Argument: the build folder (default: build).
#   examples/gmm/run.sh /path/to/build
set -euo pipefail
. "$(dirname "$0")/../kib-example-env.sh" "${1:-build}"
cd "$HERE"
run GMM_ANY --in DATA=customers.csv --in INITIALIZE_PARAMETERS=init_centres.csv --in PARAMETERS=params_full.csv \
    --out RESULT="$OUT/train.csv" --out MODELS="$OUT/model.csv" --out STATISTICS="$OUT/stats.csv"
cat "$OUT/stats.csv"
grep -q '^bic,' "$OUT/stats.csv"
# 45 rows x 3 components; the three probabilities of a row add up to 1.
test "$(tail -n +2 "$OUT/train.csv" | wc -l)" = 135
# The model table assigns the training rows with their training probabilities.
run CLUSTERASSIGNMENT_ANY --in DATA=customers.csv --in MODEL="$OUT/model.csv" --out ASSIGNMENT="$OUT/again.csv"
paste -d, "$OUT/train.csv" "$OUT/again.csv" | tail -n +2 |
  awk -F, '$1 != $4 || $2 != $5 || ($3 - $6) > 1e-12 || ($6 - $3) > 1e-12 { bad = 1 } END { exit bad }'
# New customers, from the model table and from a kept model: the same rows.
run CLUSTERASSIGNMENT_ANY --in DATA=new_customers.csv --in MODEL="$OUT/model.csv" --out ASSIGNMENT="$OUT/new.csv"
run CLUSTERASSIGNMENT_ANY --in DATA=new_customers.csv --in MODEL="$OUT/model.csv" --in PARAMETERS=params_state.csv \
    --out ASSIGNMENT="$OUT/new_kept.csv"
cat "$OUT/new.csv"
cmp "$OUT/new.csv" "$OUT/new_kept.csv"
# Diagonal covariances over SPEND, VISITS and the one-hot CHANNEL, three components from a k-means++ start.
run GMM --in DATA=customers.csv --in PARAMETERS=params_diag.csv --in INITIALIZE_PARAMETERS=init_k3.csv \
    --layout RESULT="ID INTEGER, CLUSTER_ID INTEGER, PROBABILITY DOUBLE" \
    --layout MODELS="ROW_INDEX INTEGER, CLUSTER_ID INTEGER, MODEL_CONTENT VARCHAR(5000)" \
    --out RESULT="$OUT/diag.csv" --out MODELS="$OUT/diag_model.csv"
grep -q 'covariance_type"":1,' "$OUT/diag_model.csv"

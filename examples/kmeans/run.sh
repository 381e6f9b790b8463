#!/usr/bin/env bash
# Clusters a small customer table with k-means through the command-line host
# (K chosen by silhouette over 2 to 5), stores the model, and assigns the
# training rows and new customers with it, directly and through a kept model;
# k-medians and k-medoids on the same rows; per-group k-means. Argument: the build folder
# (default: build).
#   examples/kmeans/run.sh /path/to/build
set -euo pipefail
. "$(dirname "$0")/../kib-example-env.sh" "${1:-build}"
cd "$HERE"
CENTRES="CLUSTER_ID INTEGER, SPEND DOUBLE, VISITS DOUBLE, CHANNEL VARCHAR(10)"
# K from 2 to 5 by slight silhouette (min-max scaled columns, CHANNEL categorical):
# per-row silhouettes, the centres, the silhouette and ANOVA F statistics, the model.
run KMEANS_ANY --in DATA=customers.csv --in PARAMETERS=params_kmeans.csv --layout CENTER="$CENTRES" \
    --out RESULT="$OUT/train.csv" --out CENTER="$OUT/centres.csv" --out STATISTIC="$OUT/stats.csv" \
    --out MODEL="$OUT/model.csv"
cat "$OUT/centres.csv" "$OUT/stats.csv"
# One silhouette row per chosen cluster, as many as centres.
test "$(grep -c '^Center ' "$OUT/stats.csv")" = "$(tail -n +2 "$OUT/centres.csv" | wc -l)"
grep -q '^ANOVA F-test K = 5,' "$OUT/stats.csv"
# The stored model assigns its training rows as trained.
run CLUSTERASSIGNMENT --in DATA=customers.csv --in MODEL="$OUT/model.csv" --out STATISTICS="$OUT/again.csv"
test "$(cut -d, -f1,2 "$OUT/train.csv" | tail -n +2)" = "$(cut -d, -f1,2 "$OUT/again.csv" | tail -n +2)"
# New customers (an unseen channel included), from the model table and from a kept model.
run CLUSTERASSIGNMENT_ANY --in DATA=new_customers.csv --in MODEL="$OUT/model.csv" --out ASSIGNMENT="$OUT/new.csv"
run CLUSTERASSIGNMENT_ANY --in DATA=new_customers.csv --in MODEL="$OUT/model.csv" --in PARAMETERS=params_state.csv \
    --out ASSIGNMENT="$OUT/new_kept.csv"
cat "$OUT/new.csv"
cmp "$OUT/new.csv" "$OUT/new_kept.csv"
# k-medians and k-medoids with K = 3 from the first three rows (the default centre layout keeps
# CHANNEL as text).
run KMEDIANS --in DATA=customers.csv --in PARAMETERS=params_k3.csv
run KMEDOIDS --in DATA=customers.csv --in PARAMETERS=params_k3.csv --layout CENTER_POINTS="$CENTRES"
# Per-group k-means (K = 2 for group 1, 3 for group 2); group 1 equals a plain run on its rows.
run MASSIVE_KMEANS --in DATA=grouped.csv --in PARAMETERS=params_groups.csv \
    --layout CENTER_POINTS="GRP INTEGER, CLUSTER_ID INTEGER, SPEND DOUBLE, VISITS DOUBLE" \
    --out CENTER_POINTS="$OUT/group_centres.csv"
run KMEANS --in DATA=group1.csv --in PARAMETERS=params_group1.csv \
    --layout CENTER_POINTS="CLUSTER_ID INTEGER, SPEND DOUBLE, VISITS DOUBLE" --out CENTER_POINTS="$OUT/g1.csv"
cat "$OUT/group_centres.csv"
test "$(grep '^1,' "$OUT/group_centres.csv" | cut -d, -f2-)" = "$(tail -n +2 "$OUT/g1.csv")"

#!/usr/bin/env bash
# Trains a 3 x 3 hexagonal self-organizing map on a small sensor table
# through the command-line host, stores its model, and assigns the training
# rows and new readings with it, directly and through a kept model; then
# reports the anomalous readings of the same table by k-means anomaly
# detection and scores the map's cells as a clustering by slight silhouette.
# Argument: the build folder (default: build).
#   examples/som/run.sh /path/to/build
set -euo pipefail
. "$(dirname "$0")/../kib-example-env.sh" "${1:-build}"
cd "$HERE"
# The map (cell, three weights, row count), the per-row cells and the model.
run SOM_ANY --in DATA=sensors.csv --in PARAMETERS=params_som.csv \
    --layout MAP="CELL_ID INTEGER, TEMP DOUBLE, HUMIDITY DOUBLE, VIBRATION DOUBLE, COUNT INTEGER" \
    --layout ASSIGNMENT="ID INTEGER, BMU INTEGER, DISTANCE DOUBLE, SECOND_BMU INTEGER, IS_ADJACENT INTEGER" \
    --out MAP="$OUT/map.csv" --out ASSIGNMENT="$OUT/assign.csv" --out MODEL="$OUT/model.csv"
cat "$OUT/map.csv"
test "$(tail -n +2 "$OUT/map.csv" | wc -l)" = 9
# Every row is counted once.
test "$(awk -F, 'NR > 1 { s += $5 } END { print s }' "$OUT/map.csv")" = "$(tail -n +2 sensors.csv | wc -l)"
# The stored model assigns the training rows to the cells they were trained into.
run CLUSTERASSIGNMENT --in DATA=sensors.csv --in MODEL="$OUT/model.csv" --out STATISTICS="$OUT/again.csv"
test "$(cut -d, -f1,2 "$OUT/assign.csv" | tail -n +2)" = "$(cut -d, -f1,2 "$OUT/again.csv" | tail -n +2)"
# New readings, from the model table and from a kept model.
run CLUSTERASSIGNMENT_ANY --in DATA=new_sensors.csv --in MODEL="$OUT/model.csv" --out ASSIGNMENT="$OUT/new.csv"
run CLUSTERASSIGNMENT_ANY --in DATA=new_sensors.csv --in MODEL="$OUT/model.csv" --in PARAMETERS=params_state.csv \
    --out ASSIGNMENT="$OUT/new_kept.csv"
cat "$OUT/new.csv"
cmp "$OUT/new.csv" "$OUT/new_kept.csv"
# The most anomalous reading (5 % of 37 rows, at least one row) with three clusters.
run ANOMALYDETECTION__OVERLOAD_2_3 --in DATA=sensors.csv --in PARAMETERS=params_ad.csv \
    --layout CENTERS="CLUSTER_ID INTEGER, TEMP DOUBLE, HUMIDITY DOUBLE, VIBRATION DOUBLE" \
    --out OUTLIERS="$OUT/outliers.csv" --out STATISTICS="$OUT/scores.csv"
cat "$OUT/outliers.csv" "$OUT/scores.csv"
# The planted reading (ID 37) is the anomaly.
test "$(tail -n +2 "$OUT/outliers.csv" | cut -d, -f1)" = 37
# The map's cells as clusters: slight silhouette of the readings labelled by their cell.
paste -d, <(cut -d, -f2- sensors.csv) <(cut -d, -f2 "$OUT/assign.csv" | sed '1s/.*/CELL:INTEGER/') >"$OUT/labelled.csv"
run SLIGHTSILHOUETTE --in DATA="$OUT/labelled.csv" --layout RESULT="NAME VARCHAR(20), VALUE DOUBLE"

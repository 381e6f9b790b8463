#!/usr/bin/env bash
# Clusters store locations with DBSCAN through the command-line host (X and Y
# continuous, REGION categorical), stores the model and assigns the training
# rows and new stores with it, directly and through a kept model; the same
# points as geometries ("POINT (x y)") with GEO_DBSCAN_ANY; MINPTS and RADIUS
# chosen from the data. Argument: the build folder (default: build).
#   examples/dbscan/run.sh /path/to/build
set -euo pipefail
. "$(dirname "$0")/../kib-example-env.sh" "${1:-build}"
cd "$HERE"
# MINPTS 3, RADIUS 1.2: a core store has at least 3 others within 1.2 (a
# different region adds 0.5 x sqrt(2)); -1 marks noise.
run DBSCAN_ANY --in DATA=stores.csv --in PARAMETERS=params_dbscan.csv \
    --out ASSIGNMENT="$OUT/train.csv" --out MODEL="$OUT/model.csv"
cat "$OUT/train.csv"
grep -q ',-1$' "$OUT/train.csv"
# The stored model assigns its training rows as trained.
run CLUSTERASSIGNMENT --in DATA=stores.csv --in MODEL="$OUT/model.csv" --out STATISTICS="$OUT/again.csv"
test "$(cut -d, -f1,2 "$OUT/train.csv" | tail -n +2)" = "$(cut -d, -f1,2 "$OUT/again.csv" | tail -n +2)"
# New stores (an unseen region included), from the model table and from a kept model.
run CLUSTERASSIGNMENT_ANY --in DATA=new_stores.csv --in MODEL="$OUT/model.csv" --out ASSIGNMENT="$OUT/new.csv"
run CLUSTERASSIGNMENT_ANY --in DATA=new_stores.csv --in MODEL="$OUT/model.csv" --in PARAMETERS=params_state.csv \
    --out ASSIGNMENT="$OUT/new_kept.csv"
cat "$OUT/new.csv"
cmp "$OUT/new.csv" "$OUT/new_kept.csv"
# The same locations as point geometries cluster like the X and Y columns.
run GEO_DBSCAN_ANY --in DATA=sites.csv --in PARAMETERS=params_xy.csv --out ASSIGNMENT="$OUT/geo.csv"
cut -d, -f1-3 stores.csv > "$OUT/xy.csv"
run DBSCAN --in DATA="$OUT/xy.csv" --in PARAMETERS=params_xy.csv --out RESULT="$OUT/xy_labels.csv"
test "$(tail -n +2 "$OUT/geo.csv")" = "$(tail -n +2 "$OUT/xy_labels.csv")"
# MINPTS (2 x attributes) and RADIUS chosen from the data; the model records them.
run DBSCAN__OVERLOAD_2_2 --in DATA=stores.csv --in PARAMETERS=params_auto.csv --out MODEL="$OUT/auto_model.csv"
grep -q '""MINPTS"":6' "$OUT/auto_model.csv"

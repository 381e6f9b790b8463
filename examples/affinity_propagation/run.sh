#!/usr/bin/env bash
# Affinity propagation through the command-line host: the full form over 45
# points (Euclidean, the median similarity as preference), the same merged
# down to two clusters, the large-data form on given seed rows (a repeated
# seed counts once) and on drawn samples (drawn from the process-wide
# generator, which a new process starts afresh: the same call in a new
# process gives the same clusters). Argument: the build folder (default: build).
#   examples/affinity_propagation/run.sh /path/to/build
set -euo pipefail
. "$(dirname "$0")/../kib-example-env.sh" "${1:-build}"
cd "$HERE"
run AP_ANY --in DATA=points.csv --in SEED_DATA=no_seeds.csv --in PARAMETERS=params_ap.csv --out RESULT="$OUT/full.csv"
cat "$OUT/full.csv"
# Three clusters, numbered 0, 1, 2 by their exemplar's row.
test "$(tail -n +2 "$OUT/full.csv" | cut -d, -f2 | sort -u | tr '\n' ' ')" = "0 1 2 "
run AP --in DATA=points.csv --in SEED_DATA=no_seeds.csv --in PARAMETERS=params_merge.csv --out RESULT="$OUT/merged.csv"
test "$(tail -n +2 "$OUT/merged.csv" | cut -d, -f2 | sort -u | tr '\n' ' ')" = "0 1 "
run AP --in DATA=points.csv --in SEED_DATA=seeds.csv --in PARAMETERS=params_ap.csv --out RESULT="$OUT/seeded.csv"
run AP --in DATA=points.csv --in SEED_DATA=no_seeds.csv --in PARAMETERS=params_sampled.csv --out RESULT="$OUT/s1.csv"
run AP --in DATA=points.csv --in SEED_DATA=no_seeds.csv --in PARAMETERS=params_sampled.csv --out RESULT="$OUT/s2.csv"
cmp "$OUT/s1.csv" "$OUT/s2.csv"

#!/usr/bin/env bash
# Agglomerative hierarchical clustering through the command-line host: 20
# points by average linkage on Euclidean distances and by Ward's linkage on
# squared distances (CHANNEL left out), and with the text column CHANNEL by
# complete linkage on Gower distances over [0, 1]-scaled columns; the combine
# process lists the 19 merges, RESULT cuts the tree into three clusters.
# Argument: the build folder (default: build).
#   examples/hierarchical_clustering/run.sh /path/to/build
set -euo pipefail
. "$(dirname "$0")/../kib-example-env.sh" "${1:-build}"
cd "$HERE"
for linkage in average ward gower; do
  run HCAGGLOMERATE_ANY --in DATA=points.csv --in PARAMETERS="params_$linkage.csv" \
      --out COMBINE_PROCESS="$OUT/$linkage.csv" --out RESULT="$OUT/${linkage}_result.csv"
  test "$(tail -n +2 "$OUT/$linkage.csv" | wc -l)" = 19
  test "$(tail -n +2 "$OUT/${linkage}_result.csv" | cut -d, -f2 | sort -u | tr '\n' ' ')" = "1 2 3 "
done
cat "$OUT/average.csv" "$OUT/average_result.csv"

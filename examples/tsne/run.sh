#!/usr/bin/env bash
# t-SNE through the command-line host: three 5-dimensional blobs embedded in
# two dimensions (Barnes-Hut) and in three (exact method). Argument: the
# build folder (default: build).
#   examples/tsne/run.sh /path/to/build
set -euo pipefail
. "$(dirname "$0")/../kib-example-env.sh" "${1:-build}"
cd "$HERE"
run TSNE_ANY --in DATA=data.csv --in PARAMETERS=params.csv --out RESULT="$OUT/embedding.csv" \
    --out STATISTICS="$OUT/stats.csv" --out OBJECTIVES="$OUT/objectives.csv"
head -5 "$OUT/embedding.csv"
cat "$OUT/stats.csv" "$OUT/objectives.csv"
test "$(grep -c '^[0-9]' "$OUT/embedding.csv")" = 60
grep -q '^method,barnes-hut' "$OUT/stats.csv"
# objective rows at 100, 200, 300, 400 and the final one at 500
test "$(grep -c '^[0-9]' "$OUT/objectives.csv")" = 5
run TSNE_ANY --in DATA=data.csv --in PARAMETERS=params_exact.csv --out RESULT="$OUT/embedding3.csv" \
    --out STATISTICS="$OUT/stats3.csv" --out OBJECTIVES="$OUT/objectives3.csv"
grep -q '^method,exact' "$OUT/stats3.csv"

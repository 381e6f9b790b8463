#!/usr/bin/env bash
# Data preparation and projection through the command-line host: a stratified
# partition, a stratified sample, principal components with their model, the
# projection of new rows on the model (from the model tables and from a model
# kept in host state), and a one-hot coding. Argument: the build folder
# (default: build).
#   examples/preparation/run.sh /path/to/build
set -euo pipefail
. "$(dirname "$0")/../kib-example-env.sh" "${1:-build}"
cd "$HERE"
# 60 / 20 / 20 % of the 40 customers, stratified by SEGMENT, seed 42: every
# customer once, and the same seed gives the same sets.
run PARTITION_ANY --in DATA=customers.csv --in PARAMETERS=params_partition.csv --out OUTPUT="$OUT/sets.csv"
run PARTITION_ANY --in DATA=customers.csv --in PARAMETERS=params_partition.csv --out OUTPUT="$OUT/sets2.csv"
cmp "$OUT/sets.csv" "$OUT/sets2.csv"
test "$(tail -n +2 "$OUT/sets.csv" | cut -d, -f1 | sort -u | wc -l)" = 40
for s in 1 2 3; do echo "set $s: $(tail -n +2 "$OUT/sets.csv" | grep -c ",$s\$") customers"; done
# Ten customers drawn without replacement, strata by SEGMENT (column 2).
run SAMPLING_ANY --in DATA=customers.csv --in PARAMETERS=params_sampling.csv --out OUTPUT="$OUT/sample.csv"
test "$(tail -n +2 "$OUT/sample.csv" | cut -d, -f1 | sort -u | wc -l)" = 10
# Principal components of the four standardised measures, with the scores
# and the model (LOADINGS, SCALING_INFORMATION).
cut -d, -f1,3- customers.csv > "$OUT/features.csv"
run PCA_ANY --in DATA="$OUT/features.csv" --in PARAMETERS=params_pca.csv --out LOADINGS="$OUT/loadings.csv" \
    --out LOADINGS_INFORMATION="$OUT/variances.csv" --out SCORES="$OUT/scores.csv" \
    --out SCALING_INFORMATION="$OUT/scaling.csv"
cat "$OUT/variances.csv"
# The component standard deviations are numpy's singular values of the
# standardised columns over sqrt(n - 1).
if /usr/bin/python3 -c 'import numpy' 2>/dev/null; then
  /usr/bin/python3 - "$OUT/features.csv" "$OUT/variances.csv" <<'PY'
import sys
import numpy as np
X = np.genfromtxt(sys.argv[1], delimiter=",", skip_header=1)[:, 1:]
Z = (X - X.mean(axis=0)) / X.std(axis=0, ddof=1)
want = np.linalg.svd(Z, compute_uv=False) / np.sqrt(len(Z) - 1)
got = np.genfromtxt(sys.argv[2], delimiter=",", skip_header=1, usecols=1)
print("largest difference from numpy: %.2e" % np.abs(got - want).max())
assert np.allclose(got, want, rtol=1e-10, atol=1e-12)
PY
fi
# New customers on the first two components: from the model tables, then
# through a kept model (STATE_ID; each zfncall is one process, so the state
# is made from the model tables and used in the same call). Same numbers.
run PCAPROJECTION_ANY --in DATA=new_customers.csv --in LOADINGS="$OUT/loadings.csv" \
    --in SCALING_INFORMATION="$OUT/scaling.csv" --in PARAMETERS=params_projection.csv --out PROJECTION="$OUT/proj.csv"
run PCAPROJECTION_ANY --in DATA=new_customers.csv --in LOADINGS="$OUT/loadings.csv" \
    --in SCALING_INFORMATION="$OUT/scaling.csv" --in PARAMETERS=params_projection_kept.csv \
    --out PROJECTION="$OUT/proj_kept.csv"
cat "$OUT/proj.csv"
cmp "$OUT/proj.csv" "$OUT/proj_kept.csv"
# One column per distinct SEGMENT and PLAN value, in order of first appearance
# (east, north, south; 1, 2, 3).
run CONV2BINARYVECTOR --in DATA=segments.csv --in PARAMETERS=params_onehot.csv \
    --layout RESULT="ID INTEGER, EAST INTEGER, NORTH INTEGER, SOUTH INTEGER, PLAN_1 INTEGER, PLAN_2 INTEGER, PLAN_3 INTEGER" \
    --out RESULT="$OUT/onehot.csv"
cat "$OUT/onehot.csv"
grep -q '^4,0,0,1,0,0,1$' "$OUT/onehot.csv"
echo "preparation example: ok"

#!/usr/bin/env bash
# Fits a Poisson GLM of insurance claims (age, region, engine power) through
# the command-line host, scores new policies with the stored model tables, and
# searches the elastic-net mixing value and penalty by cross-validation.
# Argument: the build folder (default: build).
#   examples/glm/run.sh /path/to/build
set -euo pipefail
. "$(dirname "$0")/../kib-example-env.sh" "${1:-build}"
cd "$HERE"
# Poisson / log link by IRLS: statistics, coefficients (REGION coded against
# "north"), covariance and fitted values.
run GLM_ANY --in DATA=claims.csv --in PARAMETERS=params_poisson.csv --out STATS="$OUT/stats.csv" \
    --out COEFF="$OUT/coeff.csv" --out VCOV="$OUT/vcov.csv" --out FITTED="$OUT/fitted.csv"
cat "$OUT/stats.csv" "$OUT/coeff.csv"
grep -q '^converged,1' "$OUT/stats.csv"
grep -q '^REGION.|:|.S:south,' "$OUT/coeff.csv"
test "$(grep -c '^1[01][0-9][0-9],' "$OUT/fitted.csv")" = 120
# Expected claims of new policies with 90% confidence and prediction bounds;
# the unseen region "east" predicts like the reference region.
run GLMPREDICT_ANY --in DATA=new_policies.csv --in STATS="$OUT/stats.csv" --in COEFFICIENT="$OUT/coeff.csv" \
    --in VCOV="$OUT/vcov.csv" --in PARAMETERS=params_predict.csv \
    --layout RESULT="ID INTEGER, PREDICTION DOUBLE, SE DOUBLE, CI_LOWER DOUBLE, CI_UPPER DOUBLE, PI_LOWER DOUBLE, PI_UPPER DOUBLE" \
    --out RESULT="$OUT/predicted.csv"
cat "$OUT/predicted.csv"
test "$(grep -c '^200[0-3],' "$OUT/predicted.csv")" = 4
# Elastic net by coordinate descent, ENET_ALPHA and ENET_LAMBDA chosen by
# 4-fold cross-validation (RMSE); the chosen values are the model's.
run GLM_ANY --in DATA=claims.csv --in PARAMETERS=params_enet_search.csv --out STATS="$OUT/enet_stats.csv" \
    --out COEFF="$OUT/enet_coeff.csv"
cat "$OUT/enet_stats.csv" | cut -c1-120
grep -q '^TEST_RMSE.MEAN,' "$OUT/enet_stats.csv"
grep -q '^solver,Coordinate descent' "$OUT/enet_stats.csv"

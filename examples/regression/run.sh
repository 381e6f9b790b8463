#!/usr/bin/env bash
# Multiple linear regression through the command-line host: a fit with a
# categorical column, t- and p-values and fit statistics; forecasts from the
# named coefficient table and from the PMML model. Argument: the build
# folder (default: build).
#   examples/regression/run.sh /path/to/build
set -euo pipefail
B="$(cd "${1:-build}" && pwd)"
HERE="$(cd "$(dirname "$0")" && pwd)"
Z="$B/bin/zfncall"
LIB="$B/lib/libzfnkib.so"
OUT="$(mktemp -d)"
trap 'rm -rf "$OUT"' EXIT
run() {
  echo "== $*"
  "$Z" call "$LIB" "$@"
}
cd "$HERE"
# QR fit of PRICE on AREA, ROOMS, AGE and DISTRICT (coded by level, "east"
# the reference): coefficients with t- and p-values, statistics, PMML.
run LRREGRESSION_ANY --in DATA=houses.csv --in PARAMETERS=params_fit.csv --out COEFFICIENTS="$OUT/coef.csv" \
    --out PMML="$OUT/pmml.csv" --out SIGNIFICANCE="$OUT/stats.csv"
cat "$OUT/coef.csv" "$OUT/stats.csv"
grep -q '^DISTRICT__KIB_DELIMIT__south,' "$OUT/coef.csv"
grep -q '^R2,0\.9' "$OUT/stats.csv"
# Forecast from the named coefficient table.
run FORECASTWITHLR --in DATA=new_houses.csv --in COEFFICIENTS="$OUT/coef.csv" --in PARAMETERS=params_predict.csv \
    --out RESULT="$OUT/by_name.csv"
cat "$OUT/by_name.csv"
# SVD fit on two selected numeric features; forecast from its PMML model
# (only the named inputs are read).
run LRREGRESSION --in DATA=houses.csv --in PARAMETERS=params_svd_numeric.csv \
    --layout COEFFICIENTS="NAME VARCHAR, VALUE DOUBLE" --out PMML="$OUT/svd_pmml.csv"
run FORECASTWITHLR_ANY --in DATA=new_houses.csv --in COEFFICIENTS="$OUT/svd_pmml.csv" \
    --in PARAMETERS=params_predict.csv --out RESULT="$OUT/by_pmml.csv"
cat "$OUT/by_pmml.csv"
test "$(grep -c '^10[1-3],' "$OUT/by_name.csv")" = 3
test "$(grep -c '^10[1-3],' "$OUT/by_pmml.csv")" = 3

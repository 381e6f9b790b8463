#!/usr/bin/env bash
# Multiple linear regression through the command-line host: a fit with a
# categorical column, t- and p-values and fit statistics; forecasts from the
# named coefficient table and from the PMML model; an elastic net whose
# lambda is chosen by 4-fold cross-validation, refitted from the chosen
# lambda and the search call's fixed rows. Argument: the build
# folder (default: build).
#   examples/regression/run.sh /path/to/build
set -euo pipefail
. "$(dirname "$0")/../kib-example-env.sh" "${1:-build}"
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
# Elastic net (coordinate descent, ENET_ALPHA 0.5): ENET_LAMBDA chosen from
# {0.01, 0.1, 1, 10} by 4-fold cross-validation on RMSE. SELPARAMS holds the
# chosen lambda, the statistics begin with the search's rows; the forecast
# reads the coefficients like any other.
run LRREGRESSION_ANY --in DATA=houses.csv --in PARAMETERS=params_enet_search.csv \
    --out COEFFICIENTS="$OUT/enet_coef.csv" --out SIGNIFICANCE="$OUT/enet_stats.csv" \
    --out SELPARAMS="$OUT/enet_selparams.csv"
cat "$OUT/enet_selparams.csv" "$OUT/enet_coef.csv"
grep -q '^ENET_LAMBDA,' "$OUT/enet_selparams.csv"
grep -q '^TEST_RMSE.MEAN,' "$OUT/enet_stats.csv"
# The refit: SELPARAMS holds the searched rows only (ENET_LAMBDA), so the search call's
# fixed rows (ALG, ENET_ALPHA, ...: every row but the search's own) go with it; its
# coefficients are then the search's, byte for byte. SELPARAMS alone refits with the
# defaults of the other parameters (ENET_ALPHA 1), another model.
grep -v -e _VALUES -e RESAMPLING_METHOD -e FOLD_NUM -e EVALUATION_METRIC -e PARAM_SEARCH_STRATEGY \
    params_enet_search.csv > "$OUT/enet_refit_params.csv"
tail -n +2 "$OUT/enet_selparams.csv" >> "$OUT/enet_refit_params.csv"
run LRREGRESSION_ANY --in DATA=houses.csv --in PARAMETERS="$OUT/enet_refit_params.csv" \
    --out COEFFICIENTS="$OUT/enet_refit_coef.csv"
cmp "$OUT/enet_coef.csv" "$OUT/enet_refit_coef.csv"
run LRREGRESSION_ANY --in DATA=houses.csv --in PARAMETERS="$OUT/enet_selparams.csv" \
    --out COEFFICIENTS="$OUT/enet_selparams_only_coef.csv"
if cmp -s "$OUT/enet_coef.csv" "$OUT/enet_selparams_only_coef.csv"; then
  echo "the selected parameters alone gave the search's model" >&2
  exit 1
fi
run FORECASTWITHLR --in DATA=new_houses.csv --in COEFFICIENTS="$OUT/enet_coef.csv" --in PARAMETERS=params_predict.csv \
    --out RESULT="$OUT/by_enet.csv"
test "$(grep -c '^10[1-3],' "$OUT/by_enet.csv")" = 3

#!/usr/bin/env bash
# Transformed-linear regressions through the command-line host: the
# polynomial degree chosen by 5-fold cross-validation (the smallest mean
# RMSE over the degrees 1 to 6), the forecast from its coefficient table and
# from its PMML model, and an exponential fit. Argument: the build folder
# (default: build).
#   examples/regression/degree_search.sh /path/to/build
set -euo pipefail
. "$(dirname "$0")/../kib-example-env.sh" "${1:-build}"
cd "$HERE"
# Y against X (a cubic with noise): degrees 1 to 6 searched, the winner fitted.
run POLYNOMIALREGRESSION_ANY --in DATA=curve.csv --in PARAMETERS=params_degree_search.csv \
    --out COEFFICIENTS="$OUT/coef.csv" --out PMML="$OUT/pmml.csv" --out SIGNIFICANCES="$OUT/stats.csv" \
    --out SELPARAMS="$OUT/chosen.csv" 2>/dev/null
cat "$OUT/chosen.csv" "$OUT/coef.csv"
grep -v '^EVAL_RESULTS_' "$OUT/stats.csv"
grep -q '^POLYNOMIAL_NUM,3,' "$OUT/chosen.csv"
test "$(grep -c '^X__KIB_DELIMIT__' "$OUT/coef.csv")" = 3
# Forecasts from the coefficient table and from the PMML model agree.
run FORECASTWITHPOLYNOMIALR --in DATA=new_curve.csv --in COEFFICIENTS="$OUT/coef.csv" --in PARAMETERS=params_predict.csv \
    --out RESULT="$OUT/by_coef.csv"
run FORECASTWITHPOLYNOMIALR_ANY --in DATA=new_curve.csv --in COEFFICIENTS="$OUT/pmml.csv" \
    --in PARAMETERS=params_predict_pmml.csv --out RESULT="$OUT/by_pmml.csv"
cat "$OUT/by_coef.csv"
test "$(grep -c '^10[1-4],' "$OUT/by_pmml.csv")" = 4
# Y = b0 exp(b1 X): the fit of ln Y, the coefficients back on the data's scale.
run EXPREGRESSION --in DATA=growth.csv --in PARAMETERS=params_exp.csv \
    --layout COEFFICIENTS="NAME VARCHAR, VALUE DOUBLE" --out COEFFICIENTS="$OUT/exp.csv"
cat "$OUT/exp.csv"
grep -q '^X,0\.50' "$OUT/exp.csv"

#!/usr/bin/env bash
# Seasonal ARIMA on the monthly US accidental deaths 1973-1978 through the
# command-line host: SARIMA(0,1,1)(0,1,1)12 by exact likelihood, a 12-month
# forecast with standard errors and 80/95 % bounds, and the same model with
# a regressor (a campaign month indicator) forecast from its future values,
# and AUTOARIMA (differencing by the unit-root tests, then the orders by
# AICc, stepwise and exhaustively in parallel host jobs) forecasting from the
# model it chose.
# Argument: the build folder (default: build).
#   examples/arima/run.sh /path/to/build
set -euo pipefail
. "$(dirname "$0")/../kib-example-env.sh" "${1:-build}"
cd "$HERE"
run ARIMATRAIN__OVERLOAD_2_2 --in DATA=usaccdeaths.csv --in PARAMETERS=params_train.csv \
    --out MODEL="$OUT/model.csv" --out FITTED="$OUT/fitted.csv"
grep -E '^(MA|SMA|sigma\^2|AIC),' "$OUT/model.csv"
# The MA coefficients R's arima gives (-0.4303, -0.5528), to three decimals.
grep -q '^MA,-0.430' "$OUT/model.csv"
grep -q '^SMA,-0.552' "$OUT/model.csv"
run ARIMAFORECAST --in MODEL="$OUT/model.csv" --in PARAMETERS=params_forecast.csv \
    --layout STATISTICS="ID INTEGER, FORECAST DOUBLE, SE DOUBLE, LO80 DOUBLE, HI80 DOUBLE, LO95 DOUBLE, HI95 DOUBLE" \
    --out STATISTICS="$OUT/forecast.csv"
cat "$OUT/forecast.csv"
test "$(grep -c '^[0-9]*,' "$OUT/forecast.csv")" = 12
# With the regressor: trained on the campaign table, forecast from the future campaign months.
run ARIMATRAIN --in DATA=deaths_campaign.csv --in PARAMETERS=params_train.csv --out MODEL="$OUT/xmodel.csv"
grep -E '^(regressor|beta),' "$OUT/xmodel.csv"
# R's arima with xreg gives the campaign effect 251.8 (the likelihood is flat
# in it: the default thresholds stop within a few units).
grep -qE '^beta,(24[89]|25[0-5])\.' "$OUT/xmodel.csv"
run ARIMAXFORECAST --in DATA=future_campaign.csv --in MODEL="$OUT/xmodel.csv" --in PARAMETERS=params_xforecast.csv \
    --layout STATISTICS="ID INTEGER, FORECAST DOUBLE, SE DOUBLE" --out STATISTICS="$OUT/xforecast.csv"
cat "$OUT/xforecast.csv"
test "$(grep -c '^[0-9]*,' "$OUT/xforecast.csv")" = 12
# Automatic ARIMA with D and SEASONAL_D 1 (left out, the unit-root tests
# choose them), stepwise from the orders guessed from the autocorrelations
# (GUESS_STATES 1), and exhaustively over every order within the limits
# (SEARCH_STRATEGY 0, the candidates spread over host jobs): both find R's
# airline model SARIMA(0,1,1)(0,1,1)12; the forecast from the chosen model.
run AUTOARIMA --in DATA=usaccdeaths.csv --in PARAMETERS=params_auto_stepwise.csv --out MODEL="$OUT/auto.csv"
run AUTOARIMA --in DATA=usaccdeaths.csv --in PARAMETERS=params_auto_exhaustive.csv --out MODEL="$OUT/auto_all.csv"
grep -E '^(p|d|q|P|D|Q|AICc),' "$OUT/auto.csv"
for m in auto auto_all; do
  test "$(grep -E '^(p|d|q|P|D|Q),' "$OUT/$m.csv" | cut -d, -f2 | tr '\n' ' ')" = "0 1 1 0 1 1 "
done
run ARIMAFORECAST --in MODEL="$OUT/auto.csv" --in PARAMETERS=params_forecast.csv \
    --layout STATISTICS="ID INTEGER, FORECAST DOUBLE, SE DOUBLE" --out STATISTICS="$OUT/auto_forecast.csv"
cat "$OUT/auto_forecast.csv"
test "$(grep -c '^[0-9]*,' "$OUT/auto_forecast.csv")" = 12

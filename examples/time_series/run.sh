#!/usr/bin/env bash
# The time-series functions through the command-line host: correlation
# functions, white-noise, trend and seasonality tests (plain, _ANY and
# per-group forms), change points, hierarchical reconciliation and the
# booking-curve forecaster. Argument: the build folder (default: build).
#   examples/time_series/run.sh /path/to/build
set -euo pipefail
. "$(dirname "$0")/../kib-example-env.sh" "${1:-build}"
cd "$HERE"
P=empty_params.csv

# Autocorrelations of monthly sales up to lag 12 (rows given out of order):
# lag 12 stands out; then the price-demand cross-correlation, peaking at lag 2.
run CORRELATIONFUNCTION --in DATA=monthly_sales.csv --in PARAMETERS=acf_params.csv \
    --layout RESULT="LAG INTEGER, CV DOUBLE, CF DOUBLE, PACF DOUBLE" --out RESULT="$OUT/acf.csv"
test "$(grep -c '' "$OUT/acf.csv")" = 14
run CORRELATIONFUNCTION_ANY --in DATA=price_demand.csv --in PARAMETERS=ccf_params.csv --out RESULT="$OUT/ccf.csv"
cat "$OUT/ccf.csv"
best="$(tail -n +2 "$OUT/ccf.csv" | sort -t, -k3 -g | head -1 | cut -d, -f1)"
test "$best" = 2

# Ljung-Box: monthly sales are not white noise.
run WHITENOISETEST --in DATA=monthly_sales.csv --in PARAMETERS=wn_params.csv \
    --layout STATISTICS="STAT_NAME VARCHAR(100), STAT_VALUE DOUBLE" --out STATISTICS="$OUT/wn.csv"
cat "$OUT/wn.csv"
grep -q '^WN,0' "$OUT/wn.csv"
run WHITENOISETEST_ANY --in DATA=monthly_sales.csv --in PARAMETERS="$P" --out STATS="$OUT/wn_any.csv"
run MASSIVE_WHITENOISETEST --in data=stores.csv --in args=stores_params.csv --out result="$OUT/wn_stores.csv" \
    --out ErrorMsgTBL="$OUT/wn_errors.csv"
test "$(tail -n +2 "$OUT/wn_stores.csv" | grep -c '^STORE')" = 9

# Mann-Kendall: an upward trend; the detrended series holds first differences.
run TRENDTEST --in DATA=monthly_sales.csv --in PARAMETERS="$P" \
    --layout STATISTICS="STAT_NAME VARCHAR(100), STAT_VALUE DOUBLE" \
    --layout DETRENDED_SERIES="MONTH INTEGER, VALUE DOUBLE" --out STATISTICS="$OUT/trend.csv" \
    --out DETRENDED_SERIES="$OUT/detrended.csv"
cat "$OUT/trend.csv"
grep -q '^TREND,1' "$OUT/trend.csv"
test "$(grep -c '' "$OUT/detrended.csv")" = 48
run TRENDTEST_ANY --in DATA=monthly_sales.csv --in PARAMETERS="$P" --out STATS="$OUT/trend_any.csv" \
    --out DETRENDED="$OUT/detrended_any.csv"
run MASSIVE_TRENDTEST --in data=stores.csv --in args=stores_params.csv \
    --layout trend="STORE VARCHAR(20), STAT_NAME VARCHAR(100), STAT_VALUE DOUBLE" --out trend="$OUT/trend_stores.csv" \
    --out detrended="$OUT/detrended_stores.csv" --out ErrorMsgTBL="$OUT/trend_errors.csv"
cat "$OUT/trend_stores.csv"
test "$(grep -c '^STORE.,P-VALUE,' "$OUT/trend_stores.csv")" = 3

# Seasonality: period 12, additive; without series completion the first and
# last 6 months of trend and random stay empty.
run SEASONALITYTEST --in DATA=monthly_sales.csv --in PARAMETERS=seasonality_params.csv \
    --layout STATISTICS="STAT_NAME VARCHAR(100), STAT_VALUE VARCHAR(100)" \
    --layout DECOMPOSED_SERIES="MONTH INTEGER, SEASONAL DOUBLE, TREND DOUBLE, RANDOM DOUBLE" \
    --out STATISTICS="$OUT/season.csv" --out DECOMPOSED_SERIES="$OUT/decomposed.csv"
cat "$OUT/season.csv"
grep -q '^period,12' "$OUT/season.csv"
run SEASONALITYTEST_ANY --in DATA=monthly_sales.csv --in PARAMETERS="$P" --out STATS="$OUT/season_any.csv" \
    --out DECOMPOSED="$OUT/decomposed_any.csv"
run MASSIVE_SEASONALITYTEST --in data=stores.csv --in args=stores_params.csv \
    --layout seasonality="STORE VARCHAR(20), STAT_NAME VARCHAR(100), STAT_VALUE VARCHAR(100)" \
    --layout decompose="STORE VARCHAR(20), DAY INTEGER, SEASONAL DOUBLE, TREND DOUBLE, RANDOM DOUBLE" \
    --out seasonality="$OUT/season_stores.csv" --out decompose="$OUT/decomposed_stores.csv" \
    --out ErrorMsgTBL="$OUT/season_errors.csv"
cat "$OUT/season_stores.csv"
grep -q '^STORE3,period,4' "$OUT/season_stores.csv"

# Change points of two sensors (level changes at samples 15 and 28, IDs 1014
# and 1027 are the last samples before them), by PELT and by the pruned
# dynamic programme on the first sensor.
run CPDETECTION_ANY --in DATA=sensors.csv --in PARAMETERS=cp_params.csv --out CPLIST="$OUT/cp.csv" \
    --out STATISTICS="$OUT/cp_stats.csv"
cat "$OUT/cp.csv" "$OUT/cp_stats.csv"
grep -q '^1014$' "$OUT/cp.csv"
grep -q '^1027$' "$OUT/cp.csv"
cut -d, -f1,2 sensors.csv > "$OUT/temperature.csv"
run CPDETECTION_ANY --in DATA="$OUT/temperature.csv" --in PARAMETERS=cp_pruned_params.csv \
    --out CPLIST="$OUT/cp_dp.csv" --out STATISTICS="$OUT/cp_dp_stats.csv"
grep -q '^1014$' "$OUT/cp_dp.csv"
# (the change-point column takes the type of the ID column: declared here)
run MASSIVE_CPDETECTION --in data=stores.csv --in args=stores_cp_params.csv \
    --layout result="STORE VARCHAR(20), DAY INTEGER" --out result="$OUT/cp_stores.csv" \
    --out stats="$OUT/cp_stores_stats.csv" --out ErrorMsgTBL="$OUT/cp_errors.csv"
cat "$OUT/cp_stores.csv"
test "$(grep -c '' "$OUT/cp_errors.csv")" = 1
grep -q '^STORE2,solver,Pelt' "$OUT/cp_stores_stats.csv"

# Reconciled forecasts of a store hierarchy: every aggregate is the sum of its parts.
run HTS_ANY --in ORIGINAL=hts_history.csv --in PREDICT=hts_forecasts.csv --in STRUCT=hts_structure.csv \
    --in ARGS=hts_params.csv --out RESULT="$OUT/hts.csv" --out STATISTIC="$OUT/hts_stat.csv"
cat "$OUT/hts.csv"
awk -F, 'NR > 1 { v[$1","$2] = $3 } END {
  for (m = 49; m <= 51; m++) {
    d1 = v["TOTAL,"m] - v["NORTH,"m] - v["SOUTH,"m]; d2 = v["NORTH,"m] - v["N1,"m] - v["N2,"m]
    if (d1 * d1 > 1e-18 || d2 * d2 > 1e-18) exit 1
  } }' "$OUT/hts.csv"

# Booking curve: train on 35 days of hotel bookings, forecast 7 more days.
run RVMTRAIN --in dataset=bookings.csv --in args=rvm_params.csv --out modelFile1="$OUT/rvm_model.csv" \
    --out modelFile2="$OUT/rvm_history.csv"
test "$(grep -c '' "$OUT/rvm_model.csv")" = $((1 + 5 + 3 * 46))
run RVMPREDICT --in modelFile1="$OUT/rvm_model.csv" --in modelFile2="$OUT/rvm_history.csv" \
    --in args=rvm_predict_params.csv --out result="$OUT/rvm_forecast.csv"
cat "$OUT/rvm_forecast.csv"
test "$(grep -c '' "$OUT/rvm_forecast.csv")" = $((1 + 35 + 7))

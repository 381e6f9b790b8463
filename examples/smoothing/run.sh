#!/usr/bin/env bash
# Exponential smoothing through the command-line host: Holt-Winters with given
# constants (plain and _ANY forms), automatic smoothing (model, season and
# constants chosen by the library), Croston's intermittent-demand forecast and
# the forecast accuracy measures. Argument: the build folder (default: build).
#   examples/smoothing/run.sh /path/to/build
set -euo pipefail
. "$(dirname "$0")/../kib-example-env.sh" "${1:-build}"
cd "$HERE"

# Holt-Winters, multiplicative season of 4 quarters, rows out of order: the
# fitted values from quarter 5 on, then four forecasts with 80 % and 95 % bounds.
run TRIPLESMOOTH__OVERLOAD_2_2 --in DATA=quarterly_sales.csv --in PARAMETERS=hw_params.csv \
    --layout RESULTS="QUARTER INTEGER, SALES DOUBLE, PI1_LOWER DOUBLE, PI1_UPPER DOUBLE, PI2_LOWER DOUBLE, PI2_UPPER DOUBLE" \
    --layout STATISTICS="STAT_NAME VARCHAR(100), STAT_VALUE DOUBLE" \
    --out RESULTS="$OUT/hw.csv" --out STATISTICS="$OUT/hw_stats.csv"
cat "$OUT/hw.csv" "$OUT/hw_stats.csv"
test "$(grep -c '' "$OUT/hw.csv")" = 25            # header, 20 fitted, 4 forecasts
test "$(sed -n 2p "$OUT/hw.csv" | cut -d, -f1)" = 5
test "$(tail -1 "$OUT/hw.csv" | cut -d, -f1)" = 28
test "$(sed -n 2p "$OUT/hw_stats.csv" | cut -d, -f1)" = MAPE
# The same through the _ANY form, whose output tables are fixed.
run TRIPLESMOOTH_ANY --in DATA=quarterly_sales.csv --in PARAMETERS=hw_params.csv \
    --out FORECAST="$OUT/hw_any.csv" --out STATISTICS="$OUT/hw_any_stats.csv"
cmp <(tail -n +2 "$OUT/hw.csv") <(tail -n +2 "$OUT/hw_any.csv")

# Automatic smoothing of the same quarters: the library detects the season of
# 4 and the trend, chooses Holt-Winters, tries the seasonal modes and damping
# and tunes the constants (fixed seed: the same answer on every run).
run FORECASTSMOOTHING_ANY --in DATA=quarterly_sales.csv --in PARAMETERS=auto_params.csv \
    --out FORECAST="$OUT/auto.csv" --out STATISTICS="$OUT/auto_stats.csv"
cat "$OUT/auto.csv" "$OUT/auto_stats.csv"
test "$(sed -n 2p "$OUT/auto_stats.csv")" = "FORECAST_MODEL_NAME,TESM"
grep -q '^CYCLE,4$' "$OUT/auto_stats.csv"
test "$(tail -1 "$OUT/auto.csv" | cut -d, -f1)" = 28
test -n "$(tail -1 "$OUT/auto.csv" | cut -d, -f6)"      # the last forecast has its 95 % bound

# Croston's method on 30 weeks of intermittent spare-part demand: eight weeks
# of sporadic forecast (the smoothed demand size at the smoothed interval, 0
# in between), weeks 31 to 38.
run CROSTON_ANY --in DATA=spare_parts.csv --in PARAMETERS=croston_params.csv \
    --out RESULT="$OUT/croston.csv" --out STATISTICS="$OUT/croston_stats.csv"
cat "$OUT/croston.csv" "$OUT/croston_stats.csv"
test "$(grep -c '' "$OUT/croston.csv")" = 9
test "$(sed -n 2p "$OUT/croston.csv" | cut -d, -f1)" = 31
test "$(tail -n +2 "$OUT/croston.csv" | cut -d, -f2 | sort -u | grep -vc '^0$')" = 1   # one demand size

# The nine accuracy measures of eight forecasts, in name order.
run ACCURACYMEASURES_ANY --in DATA=actual_forecast.csv --in PARAMETERS=measure_params.csv \
    --out RESULT="$OUT/measures.csv"
cat "$OUT/measures.csv"
test "$(tail -n +2 "$OUT/measures.csv" | cut -d, -f1 | tr '\n' ' ')" = "ET MAD MAPE MASE MPE MSE RMSE SMAPE WMAPE "

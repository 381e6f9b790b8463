#!/usr/bin/env bash
# Runs one example call of every function family of the business library
# through the command-line host. Argument: the build folder (default: build).
#   examples/business/run.sh /path/to/build
set -euo pipefail
B="${1:-build}"
HERE="$(cd "$(dirname "$0")" && pwd)"
Z="$B/bin/zfncall"
LIB="$B/lib/libzfndoq.so"
run() {
  echo "== $*"
  "$Z" call "$LIB" "$@"
}
cd "$HERE"
# Finance: payment schedule, net present value, declining-balance depreciation.
run PAYMENT --columns finance/payment.csv
run NETPRESENTVALUE --columns finance/npv.csv
run DBDEPRECIATION --columns finance/db_depreciation.csv
# Column utilities: rounding, cumulation (integer scalar FLAG), days between dates.
run ROUNDING --columns column_utilities/rounding.csv
run CUMULATE_DECUMULATE --columns column_utilities/cumulate.csv --scalar FLAG=1
run DAYS --columns column_utilities/days.csv
# Lag, delay and feed functions (DELAY takes tables).
run LAG --columns lag_delay_feed/lag.csv
run FEED --columns lag_delay_feed/feed.csv --in PRIME=lag_delay_feed/prime.csv
run DELAY --in PRIME=lag_delay_feed/delay_prime.csv --in INVOICE=lag_delay_feed/delay_invoice.csv \
    --in PAID=lag_delay_feed/delay_paid.csv
# Stock flow over four monthly periods, no history (switch-over offset -1).
run STOCKFLOW --columns stock_flow/periods.csv --in PRIME=stock_flow/settings.csv \
    --in SWITCHOVER=stock_flow/settings.csv --in SWITCHOVERDATE=stock_flow/settings.csv \
    --in COVERUNITS=stock_flow/settings.csv --in ROUNDMETHOD=stock_flow/settings.csv \
    --in ENDMETHOD=stock_flow/settings.csv --in OUTLOOKMETHOD=stock_flow/settings.csv
# Forecast of a planning year by the scaled budget (METHOD 2).
run FORECAST --columns forecast/year.csv --scalar METHOD=2 --scalar INDICATOR=0
# Seasonal forecast: typical year, mean trend.
run SEASONALSIMPLE --columns seasonal/history.csv
# Contact-centre staffing on the Erlang C model.
run FORECASTAGENTS --columns staffing/intervals.csv
# The fifteen periods of a planning year from April 2024.
run TIME --columns time_periods/settings.csv

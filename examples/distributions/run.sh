#!/usr/bin/env bash
# Distributions through the command-line host: a gamma law fitted to repair
# times by maximum likelihood (against scipy.stats.gamma.fit), a Weibull law
# fitted to bearing lives of which some are censored (still running, or
# failed between two checks; against scipy.optimize) by maximum likelihood
# (OPTIMAL_METHOD 0: without it a Weibull is fitted by median ranking, which
# refuses interval rows), quantiles of the fitted
# gamma law, and 20,000 values drawn from it in host jobs (a Kolmogorov-
# Smirnov test). Argument: the build folder (default: build).
#   examples/distributions/run.sh /path/to/build
set -euo pipefail
. "$(dirname "$0")/../kib-example-env.sh" "${1:-build}"
PY=/usr/bin/python3
[ -x "$PY" ] || PY=python3
cd "$HERE"
run DISTRFIT_ANY --in DATA=repair_hours.csv --in PARAMETERS=params_gamma_fit.csv --out RESULT="$OUT/fit.csv" \
    --out STATISTICS="$OUT/fit_stats.csv"
cat "$OUT/fit.csv" "$OUT/fit_stats.csv"
"$PY" check_fit.py gamma repair_hours.csv "$OUT/fit.csv" "$OUT/fit_stats.csv"
SHAPE=$(grep '^SHAPE,' "$OUT/fit.csv" | cut -d, -f2)
SCALE=$(grep '^SCALE,' "$OUT/fit.csv" | cut -d, -f2)
# Left bound NULL: failed before the right bound; right bound NULL: no failure
# up to the left bound; both equal: failed then; else failed in between.
run DISTRFITCENSORED_ANY --in DATA=bearings.csv --in PARAMETERS=params_weibull_fit.csv --out RESULT="$OUT/life.csv" \
    --out STATISTICS="$OUT/life_stats.csv"
cat "$OUT/life.csv" "$OUT/life_stats.csv"
"$PY" check_fit.py censored bearings.csv "$OUT/life.csv"
printf 'NAME:VARCHAR,VALUE:VARCHAR\nDISTRIBUTIONNAME,GAMMA\nSHAPE,%s\nSCALE,%s\n' "$SHAPE" "$SCALE" > "$OUT/gamma.csv"
run DISTRQUANTILE_ANY --in DATA=probabilities.csv --in DISTRIBUTION_PARAMETERS="$OUT/gamma.csv" --out RESULT="$OUT/q.csv"
cat "$OUT/q.csv"
"$PY" check_fit.py quantile "$OUT/q.csv" "$SHAPE" "$SCALE"
run DISTRRANDOM_ANY --in DISTRIBUTION_PARAMETERS="$OUT/gamma.csv" --in PARAMETERS=params_random.csv \
    --out RESULT="$OUT/random.csv"
head -4 "$OUT/random.csv"
"$PY" check_fit.py random "$OUT/random.csv" "$SHAPE" "$SCALE"

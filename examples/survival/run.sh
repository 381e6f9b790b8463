#!/usr/bin/env bash
# Survival analysis through the command-line host: a Cox proportional-hazards
# model of patients (marker, treatment), scored for new patients, and
# Kaplan-Meier curves of two trial arms with the log-rank test.
# Argument: the build folder (default: build).
#   examples/survival/run.sh /path/to/build
set -euo pipefail
. "$(dirname "$0")/../kib-example-env.sh" "${1:-build}"
cd "$HERE"
# Cox model (Efron ties): statistics, coefficients, covariance, baseline
# hazard and survival, fitted risks.
run COXPH_ANY --in DATA=patients.csv --in PARAMETERS=params_cox.csv --out STATS="$OUT/stats.csv" \
    --out COEFF="$OUT/coeff.csv" --out VCOV="$OUT/vcov.csv" --out HAZA="$OUT/hazard.csv" --out FIT="$OUT/fit.csv"
cat "$OUT/stats.csv" "$OUT/coeff.csv"
grep -q '^converged,1' "$OUT/stats.csv"
grep -q '^MARKER,' "$OUT/coeff.csv"
# Relative risks of new patients (columns matched by name).
run COXPHPREDICT_ANY --in DATA=new_patients.csv --in STATS="$OUT/stats.csv" --in COEFFICIENT="$OUT/coeff.csv" \
    --in VCOV="$OUT/vcov.csv" --in PARAMETERS=params_cox_predict.csv --out RESULT="$OUT/risk.csv"
cat "$OUT/risk.csv"
test "$(grep -c '^50[0-2],' "$OUT/risk.csv")" = 3
# Kaplan-Meier per arm with 90% log-log intervals, and the log-rank test.
run KMSURV_ANY --in DATA=lifetimes.csv --in PARAMETERS=params_km.csv --out SURVIVAL_ESTIMATES="$OUT/km.csv" \
    --out LOG_RANK_TEST_STATISTICS_1="$OUT/groups.csv" --out LOG_RANK_TEST_STATISTICS_2="$OUT/test.csv"
cat "$OUT/km.csv" "$OUT/groups.csv" "$OUT/test.csv"
grep -q '^df,1' "$OUT/test.csv"
grep -q '^drug,' "$OUT/groups.csv"

#!/usr/bin/env bash
# Kernel density estimation through the command-line host: densities of new
# points with the fitting ids each one evaluated, a leave-one-out bandwidth
# search, and a density model kept in host state (by KDE_ANY with a STATE_ID,
# and by the state entries in one multi-call run). Argument: the build folder
# (default: build).
#   examples/kde/run.sh /path/to/build
set -euo pipefail
. "$(dirname "$0")/../kib-example-env.sh" "${1:-build}"
cd "$HERE"
# Gaussian kernel, KD tree, bandwidth 0.8: log densities and the fitting ids
# evaluated per scoring row (STAT_INFO 1).
run KDE_ANY --in FITTING_DATA=fitting.csv --in SCORING_DATA=scoring.csv --in PARAMETERS=params_kde.csv \
    --out RESULT="$OUT/density.csv" --out STATISTICS="$OUT/ids.csv"
cat "$OUT/density.csv"
head -c 300 "$OUT/ids.csv"; echo
test "$(grep -c '^[1-6],' "$OUT/density.csv")" = 6
# Tophat kernel: the point at (30, 30) has density 0, written as NULL.
run KDE_ANY --in FITTING_DATA=fitting.csv --in SCORING_DATA=scoring.csv --in PARAMETERS=params_kde_tophat.csv \
    --out RESULT="$OUT/tophat.csv" --out STATISTICS="$OUT/tophat_ids.csv"
grep -q '^6,$' "$OUT/tophat.csv"
# Leave-one-out search over four bandwidths: the chosen one in CV_PARAMETERS,
# the held-out NLLs, their mean and variance and every candidate in STATISTIC.
run KDE_CV_ANY --in FITTING_DATA=fitting.csv --in PARAMETERS=params_cv.csv \
    --out STATISTIC="$OUT/cv_stats.csv" --out CV_PARAMETERS="$OUT/cv_params.csv"
cat "$OUT/cv_params.csv"
grep -q '^BANDWIDTH,' "$OUT/cv_params.csv"
grep -q '^TEST_NLL.MEAN,' "$OUT/cv_stats.csv"
# A kept model: KDE_ANY with a STATE_ID trains the state from FITTING_DATA and
# predicts with it; the same densities as the direct call.
run KDE_ANY --in FITTING_DATA=fitting.csv --in SCORING_DATA=scoring.csv --in PARAMETERS=params_state.csv \
    --out RESULT="$OUT/kept.csv" --out STATISTICS="$OUT/kept_ids.csv"
cmp "$OUT/density.csv" "$OUT/kept.csv"
# The state entries take algorithm 25. A state lives in the process that
# made it, so the calls that use it go into one `zfncall run`: create the
# state from the fitting table, predict with it twice (the direct call's
# densities each time), delete it.
cat > "$OUT/kept.calls" <<EOF
call $LIB CREATE_KIB_MODEL_STATE --in MODEL=fitting.csv --in PARAMETERS=params_create_state.csv --out STATE=$OUT/state.csv
call $LIB PREDICT_WITH_KIB_MODEL_STATE --in DATA=scoring.csv --in STATE=$OUT/state.csv --in PARAMETERS=params_kde.csv --out RESULT=$OUT/state_1.csv
call $LIB PREDICT_WITH_KIB_MODEL_STATE --in DATA=scoring.csv --in STATE=$OUT/state.csv --in PARAMETERS=params_kde.csv --out RESULT=$OUT/state_2.csv
call $LIB DELETE_KIB_MODEL_STATE --in STATE=$OUT/state.csv --in PARAMETERS=params_kde.csv --out MESSAGE=$OUT/deleted.csv
EOF
echo "== run kept.calls"
cat "$OUT/kept.calls"
"$Z" run --quiet "$OUT/kept.calls"
grep -q '^STATE_ID,' "$OUT/state.csv"
cmp "$OUT/density.csv" "$OUT/state_1.csv"
cmp "$OUT/density.csv" "$OUT/state_2.csv"
# Another run is another process: the state is gone.
echo "call $LIB PREDICT_WITH_KIB_MODEL_STATE --in DATA=scoring.csv --in STATE=$OUT/state.csv --in PARAMETERS=params_kde.csv --out RESULT=$OUT/none.csv" > "$OUT/gone.calls"
if "$Z" run "$OUT/gone.calls" 2> "$OUT/gone.txt"; then exit 1; fi
grep -q "Specified state doesn't exist" "$OUT/gone.txt"

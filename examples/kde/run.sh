#!/usr/bin/env bash
# Kernel density estimation through the command-line host: densities of new
# points with the fitting ids each one evaluated, a leave-one-out bandwidth
# search, and a density model kept in host state. Argument: the build folder
# (default: build).
#   examples/kde/run.sh /path/to/build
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
# The state entries take algorithm 25: create a state from the fitting table
# (each zfncall is one process, so the state lives for this call only).
run CREATE_KIB_MODEL_STATE --in MODEL=fitting.csv --in PARAMETERS=params_create_state.csv --out STATE="$OUT/state.csv"
grep -q '^STATE_ID,' "$OUT/state.csv"

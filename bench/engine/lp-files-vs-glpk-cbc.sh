#!/usr/bin/env bash
# LP files, in one run of each comparison (farm-bench --vs: runs alternate, the
# ratio is taken pair by pair; quote the medians):
#  1. reading and writing a generated LP of 10^6 non-zeros: the engine's
#     reader and writer (engine_lp_file_bench io) against glpsol reading and
#     writing the same file (--lp --check --wlp); target: at most 2 x glpsol.
#  2. z3rk-solve on a generated LP of 10^5 rows against cbc on the same file;
#     target: at most 1.2 x cbc.
#   bench/engine/lp-files-vs-glpk-cbc.sh [build dir] [runs]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD="${1:-${ZFN_BUILD_DIR:-build}}"
RUNS="${2:-5}"
BENCH="$BUILD/bin/engine_lp_file_bench"
SOLVE="$BUILD/bin/z3rk-solve"
for b in "$BENCH" "$SOLVE"; do
  [ -x "$b" ] || { echo "no $b: configure with -DZFN_BUILD_BENCH=ON and build engine_lp_file_bench z3rk-solve" >&2; exit 2; }
done
WORK="$(mktemp -d "${TMPDIR:-/tmp}/lp-files-XXXXXX")"
trap 'rm -rf "$WORK"' EXIT
# 100000 rows of 10 terms over 50000 columns: 10^6 non-zeros.
"$BENCH" generate "$WORK/io.lp" 100000 50000 10 1
farm-bench -n "$RUNS" --timeout 900 --vs "glpsol --lp $WORK/io.lp --check --wlp $WORK/glpk-out.lp" \
  -- "$BENCH" io "$WORK/io.lp" "$WORK/engine-out.lp"
# 100000 rows of 4 terms over 100000 columns.
"$BENCH" generate "$WORK/solve.lp" 100000 100000 4 2
echo "engine: $("$SOLVE" "$WORK/solve.lp" | paste -sd';')"
echo "cbc:    $(cbc "$WORK/solve.lp" solve quit | grep -E 'objective value' | tr -s ' ' | paste -sd';')"
farm-bench -n "$RUNS" --timeout 1800 --vs "cbc $WORK/solve.lp solve quit" -- "$SOLVE" "$WORK/solve.lp"

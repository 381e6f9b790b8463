#!/usr/bin/env bash
# A 150-item, 5-row 0-1 multi-knapsack: the engine (through the C model
# interface, whole process) against the cbc command line on the same problem as
# an LP file, in one farm-bench --vs call (runs alternate; the ratio is taken
# pair by pair, quote the median). The engine's target: at most 1.2 x cbc.
#   bench/engine/knapsack-vs-cbc.sh [seed] [build dir] [runs]
set -euo pipefail
cd "$(dirname "$0")/../.."
SEED="${1:-1}"
BUILD="${2:-${ZFN_BUILD_DIR:-build}}"
RUNS="${3:-9}"
BENCH="$BUILD/bin/engine_knapsack_bench"
[ -x "$BENCH" ] || { echo "no $BENCH: configure with -DZFN_BUILD_BENCH=ON and build engine_knapsack_bench" >&2; exit 2; }
LP="$(mktemp "${TMPDIR:-/tmp}/knapsack-$SEED-XXXXXX.lp")"
trap 'rm -f "$LP"' EXIT
"$BENCH" write "$LP" "$SEED"
echo "engine: $("$BENCH" solve "$SEED")"
echo "cbc:    $(cbc "$LP" solve quit | grep -E 'Objective value|Enumerated nodes' | tr -s ' ' | paste -sd';')"
farm-bench -n "$RUNS" --timeout 600 --vs "cbc $LP solve quit" -- "$BENCH" solve "$SEED"

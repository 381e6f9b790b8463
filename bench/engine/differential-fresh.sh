#!/usr/bin/env bash
# The engine's randomized differential check with fresh seeds: writes COUNT new
# small LPs and MIPs with their answers (tests/engine/data/DifferentialMakeFixtures.py:
# scipy's HiGHS with presolve on and off, checked by the cbc and glpsol command
# lines) and solves them with both back ends through the engine's test
# program (VorpexDifferential), which compares statuses and objective values and
# checks every returned point against the rows. The test suite runs the same
# check on the 300 instances of tests/engine/data/DifferentialInstances.txt.
#
#   bench/engine/differential-fresh.sh [count] [seed] [build dir]
#
# count defaults to 3000, seed to the current time, the build directory to
# $ZFN_BUILD_DIR or build (it must hold bin/engine_tests). The instances are kept
# in the build directory when a check fails.
set -euo pipefail
cd "$(dirname "$0")/../.."
COUNT="${1:-3000}"
SEED="${2:-$(date +%s)}"
BUILD="${3:-${ZFN_BUILD_DIR:-build}}"
TESTS="$BUILD/bin/engine_tests"
[ -x "$TESTS" ] || { echo "no $TESTS: build the target engine_tests first" >&2; exit 2; }
FILE="$(mktemp "${TMPDIR:-/tmp}/differential-$SEED-XXXXXX.txt")"
trap 'rm -f "$FILE"' EXIT
echo "writing $COUNT instances, seed $SEED"
start=$(date +%s)
/usr/bin/python3 tests/engine/data/DifferentialMakeFixtures.py --count "$COUNT" --seed "$SEED" >"$FILE"
echo "answers written in $(( $(date +%s) - start )) s; $(grep -c '^expect undecided' "$FILE" || true) undecided"
start=$(date +%s)
if ZFN_DIFFERENTIAL_INSTANCES="$FILE" "$TESTS" --gtest_filter='VorpexDifferential.*' --gtest_brief=1; then
  echo "solved and checked in $(( $(date +%s) - start )) s"
else
  cp "$FILE" "$BUILD/differential-failed-$SEED.txt"
  echo "failures; instances kept in $BUILD/differential-failed-$SEED.txt" >&2
  exit 1
fi

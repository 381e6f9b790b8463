#!/usr/bin/env bash
# CORRELATIONFUNCTION against statsmodels acf(fft=True) and TRENDTEST against
# scipy kendalltau on the same 10^6 values, alternating runs (7 each, one
# thread on both sides), medians and their ratio; then MASSIVE_TRENDTEST over
# 10^4 groups with 1, 2 and 4 group threads, and its per-group part alone. Argument: the build folder
# (configured with -DZFN_BUILD_BENCH=ON).
set -euo pipefail
B="${1:-build}"
HERE="$(cd "$(dirname "$0")" && pwd)"
BENCH="$B/bin/analytics_timeseries_bench"
export OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 MKL_NUM_THREADS=1
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
for mode in acf trend; do
  ours=() peer=()
  for i in 1 2 3 4 5 6 7; do
    ours+=("$("$BENCH" "$mode" | tee /dev/stderr | sed 's/.*: \([0-9.]*\) ms/\1/')")
    peer+=("$(/usr/bin/python3 "$HERE/timeseries_peer.py" "$mode" | tee /dev/stderr | sed 's/.*: \([0-9.]*\) ms/\1/')")
  done
  mo="$(printf '%s\n' "${ours[@]}" | median)"
  mp="$(printf '%s\n' "${peer[@]}" | median)"
  echo "$mode: median ours $mo ms, peer $mp ms, ratio ours/peer $(awk -v a="$mo" -v b="$mp" 'BEGIN { printf "%.3f", a / b }')"
done
for threads in 1 2 4; do
  runs=()
  for i in 1 2 3 4 5; do
    runs+=("$("$BENCH" massive-trend "$threads" | tee /dev/stderr | sed 's/.*: \([0-9.]*\) ms/\1/')")
  done
  echo "MASSIVE_TRENDTEST $threads threads: median $(printf '%s\n' "${runs[@]}" | median) ms"
  runs=()
  for i in 1 2 3 4 5; do
    runs+=("$("$BENCH" group-trend "$threads" | tee /dev/stderr | sed 's/.*: \([0-9.]*\) ms/\1/')")
  done
  echo "per-group part alone, $threads jobs: median $(printf '%s\n' "${runs[@]}" | median) ms"
done

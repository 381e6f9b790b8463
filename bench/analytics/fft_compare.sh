#!/usr/bin/env bash
# Runs the FFT benchmark and numpy.fft on the same machine, one after the
# other; argument: the build folder (configured with -DZFN_BUILD_BENCH=ON).
set -euo pipefail
B="${1:-build}"
HERE="$(cd "$(dirname "$0")" && pwd)"
"$B/bin/analytics_fft_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
/usr/bin/python3 "$HERE/fft_numpy.py"

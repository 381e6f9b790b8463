#!/usr/bin/env bash
# The main job on the bundled example data; argument: the build folder.
# Shows the analytics catalogue through the command-line host and runs a real
# catalogue call: the FFT of the bundled signal in examples/fft/, printed and
# compared with numpy's spectrum of the same signal. Without the analytics
# library it falls back to the test plug-in (built with the tests) or says
# what is missing; it exits 0 either way.
set -uo pipefail
B="${1:-build}"
HERE="$(cd "$(dirname "$0")" && pwd)"
Z="$B/bin/zfncall"
KIB="$B/lib/libzfnkib.so"
TESTLIB="$B/lib/libzfntestplugin.so"

if [ ! -x "$Z" ]; then
  echo "main-job: $Z is not built"
  exit 0
fi

# Prints the first lines of a listing and its summary line.
show_list() {
  local listing="$1"
  printf '%s\n' "$listing" | sed -n 1,21p
  local total
  total=$(printf '%s\n' "$listing" | wc -l)
  if [ "$total" -gt 22 ]; then
    echo "..."
    printf '%s\n' "$listing" | tail -n 1
  fi
}

# The FFT of examples/fft/signal.csv through zfncall, then the largest
# difference from the expected spectrum (numpy.fft.fft).
run_fft() {
  local out
  out="$(mktemp "${TMPDIR:-/tmp}/zfn-fft-XXXXXX.csv")"
  echo
  echo "== zfncall call $KIB FFT_ANY --in DATA=examples/fft/signal.csv --in PARAMETERS=examples/fft/parameters.csv --out RESULT=..."
  if "$Z" call "$KIB" FFT_ANY --in DATA="$HERE/fft/signal.csv" --in PARAMETERS="$HERE/fft/parameters.csv" \
      --out RESULT="$out"; then
    cat "$out"
    awk -F, 'NR == FNR { if (FNR > 1) { re[$1] = $2; im[$1] = $3 } next }
             FNR > 1 { n++; d = $2 - re[$1]; if (d < 0) d = -d; if (d > m) m = d
                       d = $3 - im[$1]; if (d < 0) d = -d; if (d > m) m = d }
             END { printf "%d rows; largest difference from numpy.fft.fft: %.3g\n", n, m }' \
      "$HERE/fft/expected.csv" "$out"
  else
    echo "main-job: the FFT call failed"
  fi
  rm -f "$out"
}

# Tests on the listing read it whole (awk to its end, no grep -q): with
# pipefail, a reader that stops at the first match would make the writer
# fail and the test answer wrongly.
if [ -f "$KIB" ] && listing=$("$Z" list "$KIB" 2>&1) &&
    printf '%s\n' "$listing" | awk 'END { exit ($0 ~ /^0 functions/) }'; then
  echo "== zfncall list $KIB"
  show_list "$listing"
  fn=FFT
  if ! printf '%s\n' "$listing" | awk -v f="$fn" '$2 == f { found = 1 } END { exit !found }'; then
    fn=$(printf '%s\n' "$listing" | sed -n 2p | awk '{print $2}')
  fi
  echo
  echo "== zfncall describe $KIB $fn"
  "$Z" describe "$KIB" "$fn" || echo "main-job: describe $fn failed"
  run_fft
  exit 0
fi

if [ -f "$KIB" ]; then
  echo "main-job: $KIB has no catalogue yet (${listing:-no output})"
else
  echo "main-job: $KIB is not built yet"
fi

if [ -f "$TESTLIB" ]; then
  echo "main-job: showing the test plug-in instead"
  echo
  echo "== zfncall list $TESTLIB"
  "$Z" list "$TESTLIB"
  echo
  echo "== zfncall call $TESTLIB ROW_SUMS"
  "$Z" call "$TESTLIB" ROW_SUMS --in DATA="$HERE/data/rowsums_data.csv" \
    --in PARAMETERS="$HERE/data/rowsums_parameters.csv" || echo "main-job: the call failed"
fi
exit 0

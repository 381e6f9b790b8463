# Shared set-up of the analytics examples, sourced by their scripts with the
# build folder as argument (default: build):
#   . "$(dirname "$0")/../kib-example-env.sh" "${1:-build}"
# Sets B (the build folder), HERE (the sourcing script's folder), Z (the
# command-line host), LIB (the analytics library), OUT (a temporary folder,
# removed at exit) and run (one catalogue call of LIB, echoed first).
B="$(cd "${1:-build}" && pwd)"
HERE="$(cd "$(dirname "${BASH_SOURCE[1]}")" && pwd)"
Z="$B/bin/zfncall"
LIB="$B/lib/libzfnkib.so"
OUT="$(mktemp -d)"
trap 'rm -rf "$OUT"' EXIT
run() {
  echo "== $*"
  "$Z" call "$LIB" "$@"
}

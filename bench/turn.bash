# The turns of `bench/run --interleave` for a shell comparison (compare_lib.py says what they are): source it and
# call pass_turn after each run of ours and the peer. Without ZFN_BENCH_TURN it does nothing.
_TURN_BENCH_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
pass_turn() {
  [[ -n "${ZFN_BENCH_TURN:-}" ]] || return 0
  local mine keep theirs got=
  IFS=, read -r mine keep theirs <<<"$ZFN_BENCH_TURN"
  sleep 0.2  # idle BLAS / OpenMP threads spin for up to about 0.1 s after their last task
  printf T >&"$theirs"
  IFS= read -r -n 1 -u "$mine" got || true
  if [[ "$got" != T ]]; then  # the other pass ended: run on alone
    printf D >&"$keep"
    ZFN_BENCH_TURN=
  fi
  # this pass's CPUs kept busy for a moment before the next run (compare_lib.warm_cpus says why)
  /usr/bin/python3 -c 'import sys; sys.path.insert(0, sys.argv[1]); import compare_lib; compare_lib.warm_cpus()' \
    "$_TURN_BENCH_DIR"
}

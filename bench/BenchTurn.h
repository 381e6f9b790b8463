// The turns of `bench/run --interleave`: two passes of one comparison (two
// core counts) run at once and hand the turn to each other between runs, so
// that only one of them measures at a time and both counts' runs of a case are
// seconds apart. A timing driver that alternates ours and the peer inside
// itself calls zfnbench::passTurn() after each round; the script starts it with
// ZFN_BENCH_TURN only when it takes part (compare_lib.run(..., turns=True)),
// and without it the call does nothing.
#pragma once

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

namespace zfnbench {

namespace detail {
// The pipe this pass reads its turn from, that pipe's write end (to leave the
// "other pass ended" mark for a later reader) and the other pass's pipe;
// turnFds()[0] < 0 once the pass runs alone.
inline int* turnFds() {
  static int fds[3] = {-1, -1, -1};
  static const bool parsed = [] {
    const char* spec = std::getenv("ZFN_BENCH_TURN");
    if (spec == nullptr || std::sscanf(spec, "%d,%d,%d", &fds[0], &fds[1], &fds[2]) != 3) fds[0] = -1;
    return true;
  }();
  (void)parsed;
  return fds;
}
}  // namespace detail

// How long each CPU of the pass is kept busy once the turn is back (see
// warmCpus; compare_lib.py's TURN_WARM_S is the same for the scripts).
constexpr int kWarmMs = 250;

// A CPU that sat idle while the other pass ran can come back slow for a while
// (on virtual CPUs the host lets an idle one drop its clock or moves it), and
// whichever side a driver times first after the turn would pay for it alone:
// every CPU this process may run on spins for kWarmMs before the next run.
inline void warmCpus() {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  if (::sched_getaffinity(0, sizeof mask, &mask) != 0) return;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWarmMs);
  std::vector<std::thread> spinners;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &mask)) continue;
    spinners.emplace_back([cpu, until] {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(cpu, &one);
      (void)::pthread_setaffinity_np(::pthread_self(), sizeof one, &one);
      while (std::chrono::steady_clock::now() < until) {
      }
    });
  }
  for (std::thread& t : spinners) t.join();
}

inline void passTurn() {
  int* fds = detail::turnFds();
  if (fds[0] < 0) return;
  // Idle BLAS and OpenMP threads spin for up to about 0.1 s after their last
  // task: the other pass must not time its run beside them.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const char mine = 'T';
  if (::write(fds[2], &mine, 1) != 1) {
    fds[0] = -1;
    return;
  }
  char got = 0;
  ssize_t n;
  do n = ::read(fds[0], &got, 1);
  while (n < 0 && errno == EINTR);
  if (n != 1 || got != 'T') {  // the other pass ended: run on alone
    const char done = 'D';
    (void)!::write(fds[1], &done, 1);
    fds[0] = -1;
  }
  warmCpus();
}

}  // namespace zfnbench

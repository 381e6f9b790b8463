// One timed Hungar::optimize2 on a dense cost matrix read from a file of
// n x n little-endian int64 values (row-major, written by assignment.compare):
//
//   engine_assignment_bench COSTS_FILE N
//
// Prints the total cost, then the milliseconds of the solve alone (the last
// line). Building the problem is not timed; the solve's own working arrays are.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core_combinatorial/CoreHungar.h"
#include "core_common/CoreSession.h"
#include "core_supervisor/CoreGlobalInit.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s COSTS_FILE N\n", argv[0]);
    return 2;
  }
  const long n = std::atol(argv[2]);
  std::vector<long long> costs(static_cast<std::size_t>(n * n));
  std::FILE* f = std::fopen(argv[1], "rb");
  if (!f || std::fread(costs.data(), sizeof(long long), costs.size(), f) != costs.size()) {
    std::fprintf(stderr, "cannot read %ld x %ld costs from %s\n", n, n, argv[1]);
    return 2;
  }
  std::fclose(f);
  CORE::GlobalInit(CORE::standalone);
  int rc = 0;
  {
    CORE::CoreSession session(L"assignment-bench");
    CORE::CoreSession::setSession(&session);
    {
      COREHelpers::Hungar plan(n);
      for (long i = 0; i < n; ++i)
        for (long j = 0; j < n; ++j) plan.setCost(i, j, costs[static_cast<std::size_t>(i * n + j)]);
      auto t0 = std::chrono::steady_clock::now();
      CORE::CoreInt ok = plan.optimize2();
      auto t1 = std::chrono::steady_clock::now();
      if (ok != 1) rc = 1;
      std::printf("%lld\n%.3f\n", static_cast<long long>(plan.getTotalCost()),
                  std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    CORE::CoreSession::setSession(nullptr);
  }
  CORE::GlobalClear();
  return rc;
}

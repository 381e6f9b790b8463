// planning_bench: timing driver of the planning wrapper on the stand-in
// kernels (planning.compare alternates its runs and prints the results).
//
//   planning_bench copy-views ROWS   TEST_INTEGER_COPY of ROWS integers through
//                                    the views (the stand-in kernel reads and
//                                    appends one value per row)
//   planning_bench copy-host ROWS    the same copy done by the host table's
//                                    per-row typed get and set
//   planning_bench echo THREADS CALLS [START]
//                                    CALLS calls of ECHO (4 text rows each)
//                                    split evenly over THREADS threads, each
//                                    thread on its own connection (the time
//                                    until the last thread is done)
//   planning_bench echo-rate THREADS MS [START]
//                                    ECHO calls on THREADS threads, each on its
//                                    own connection, for MS milliseconds: the
//                                    threads' call rates added up, printed as
//                                    "RATE<TAB>echo<TAB>calls per ms"
//
// With START (a wall-clock time in ms since the epoch) the timed calls begin
// then, so that several processes run side by side. Each mode makes one
// untimed call first (it loads the kernel library and takes the process's
// first page faults); the copy and echo modes then time one call (or batch)
// into a fresh output table and print "TIME<TAB>case<TAB>ms".
#include <barrier>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "KoltCommonObjects/ColumnBase.h"
#include "KoltCommonObjects/InternalTable.h"
#include "zfnhost/PlanningFixture.h"
#include "zfnhost/PluginLoader.h"
#include "zfnhost/TableIO.h"

namespace {

using Clock = std::chrono::steady_clock;

double millis(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

KoltCommonObjects::InternalTable* integerTable(const char* name, uint64_t rows) {
  auto* t = zfnhost::createTable(name, {{"INTEGER_NUMBER", {zfnhost::kCodeInt, 0, 0}}});
  auto* c = t->getColumn(0);
  c->resize(rows);
  for (uint64_t r = 0; r < rows; ++r) c->set(r, static_cast<int32_t>(r * 7));
  return t;
}

// The host's own copy into a fresh column: per-row typed get and set.
double hostCopy(const KoltCommonObjects::InternalTable* in) {
  auto* out = zfnhost::createTable("OutputTable", {{"INTEGER_NUMBER", {zfnhost::kCodeInt, 0, 0}}});
  const auto t0 = Clock::now();
  const auto* src = in->getColumn(0);
  auto* dst = out->getColumn(0);
  dst->resize(src->size64());
  for (uint64_t r = 0; r < src->size64(); ++r) {
    int32_t v = 0;
    src->get(r, v);
    dst->set(r, v);
  }
  const auto t1 = Clock::now();
  if (dst->size64() != src->size64()) std::fprintf(stderr, "host copy failed\n");
  zfnhost::releaseTable(out);
  return millis(t0, t1);
}

// TEST_INTEGER_COPY into a fresh output table.
double viewCopy(const zfnhost::Plugin& plugin, KoltCommonObjects::InternalTable* in) {
  zfnhost::CallArgs args;
  in->addReference();
  args.addTable(in);
  args.addTable(zfnhost::createTable("OutputTable", {{"INTEGER_NUMBER", {zfnhost::kCodeInt, 0, 0}}}));
  const auto t0 = Clock::now();
  const auto r = plugin.call("TEST_INTEGER_COPY", args);
  const auto t1 = Clock::now();
  if (!r.ok() || args.table(1)->size64() != in->size64()) {
    std::fprintf(stderr, "copy through the views failed: %s\n", r.message.c_str());
    std::exit(1);
  }
  return millis(t0, t1);
}

// One ECHO call of four text rows on the calling thread's connection.
bool echoCall(const zfnhost::Plugin& plugin) {
  zfnhost::CallArgs args;
  auto* in = zfnhost::createTable("InputTable", {{"CHAR100", {zfnhost::kCodeString, 0, 100}}});
  in->getColumn(0)->resize(4);
  for (uint64_t r = 0; r < 4; ++r) in->getColumn(0)->set(r, "text");
  args.addTable(in);
  args.addTable(zfnhost::createTable("OutputTable", {{"CHAR100", {zfnhost::kCodeString, 0, 100}}}));
  return plugin.call("ECHO", args).ok() && args.table(1)->size64() == 4;
}

using WallTime = std::optional<std::chrono::system_clock::time_point>;

// Runs `work(k)` on `threads` threads, thread k on connection 900 + k after one
// untimed ECHO call; the timed work begins together (at `start` when given).
// Returns the moment it began; exits when a call failed.
template <class Work>
Clock::time_point onConnections(const zfnhost::Plugin& plugin, int threads, WallTime start, Work work) {
  std::vector<std::thread> pool;
  std::vector<long> failed(threads, 0);
  std::barrier ready(threads + 1);
  for (int k = 0; k < threads; ++k)
    pool.emplace_back([&, k] {
      zfnhost::test::usePlanningConnection(900 + k, "APPSCHEMA", "APPUSER");
      const long warmFailure = !echoCall(plugin);
      ready.arrive_and_wait();
      failed[k] = warmFailure + work(k);
    });
  if (start) std::this_thread::sleep_until(*start);
  ready.arrive_and_wait();
  const auto begin = Clock::now();
  for (auto& t : pool) t.join();
  for (long f : failed)
    if (f) {
      std::fprintf(stderr, "%ld ECHO calls failed\n", f);
      std::exit(1);
    }
  return begin;
}

// `calls` ECHO calls split evenly over `threads` threads: the time until the
// last one is done.
double echoCalls(const zfnhost::Plugin& plugin, int threads, long calls, WallTime start) {
  const auto begin = onConnections(plugin, threads, start, [&](int k) {
    const long mine = calls / threads + (k < calls % threads ? 1 : 0);
    long failures = 0;
    for (long i = 0; i < mine; ++i) failures += !echoCall(plugin);
    return failures;
  });
  return millis(begin, Clock::now());
}

// ECHO calls on `threads` threads for `ms` milliseconds: the sum of the
// threads' rates (each thread's calls over the time from the common start to
// the end of its last call), in calls per millisecond.
double echoRate(const zfnhost::Plugin& plugin, int threads, double ms, WallTime start) {
  std::vector<double> rates(threads, 0);
  onConnections(plugin, threads, start, [&](int k) {
    const auto begin = Clock::now();
    const auto deadline =
        begin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(ms));
    long calls = 0, failures = 0;
    auto now = begin;
    for (; now < deadline; now = Clock::now(), ++calls) failures += !echoCall(plugin);
    rates[k] = calls / millis(begin, now);
    return failures;
  });
  double rate = 0;
  for (double r : rates) rate += r;
  return rate;
}

int usage() {
  std::fprintf(stderr,
               "usage: planning_bench copy-views ROWS | copy-host ROWS | echo THREADS CALLS [START] | "
               "echo-rate THREADS MS [START]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string mode = argv[1];
  zfnhost::test::setKernelDirectory(ZFN_KERNEL_PATH);
  zfnhost::test::setPlanningOwnerSchemas({"PLANDATA"});
  zfnhost::test::grantPlanningOwner("APPUSER", "PLANDATA");
  zfnhost::test::usePlanningConnection(1, "APPSCHEMA", "APPUSER");
  auto plugin = zfnhost::Plugin::load(ZFNZAMOXI_LIBRARY_PATH);

  if (mode == "copy-views" || mode == "copy-host") {
    const uint64_t rows = std::strtoull(argv[2], nullptr, 10);
    auto* in = integerTable("InputTable", rows);
    const bool views = mode == "copy-views";
    if (views)
      viewCopy(*plugin, in);
    else
      hostCopy(in);
    std::printf("TIME\tcopy\t%.3f\n", views ? viewCopy(*plugin, in) : hostCopy(in));
    zfnhost::releaseTable(in);
    return 0;
  }
  if ((mode == "echo" || mode == "echo-rate") && argc >= 4) {
    const int threads = std::atoi(argv[2]);
    const long amount = std::atol(argv[3]);
    if (threads < 1 || amount < 1) return usage();
    WallTime start;
    if (argc >= 5) start = std::chrono::system_clock::time_point(std::chrono::milliseconds(std::atoll(argv[4])));
    if (mode == "echo")
      std::printf("TIME\techo\t%.3f\n", echoCalls(*plugin, threads, amount, start));
    else
      std::printf("RATE\techo\t%.3f\n", echoRate(*plugin, threads, double(amount), start));
    return 0;
  }
  return usage();
}

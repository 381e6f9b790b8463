// planning_bench: timing driver of the planning wrapper on the stand-in
// kernels (planning.compare alternates its runs and prints the results).
//
//   planning_bench copy-views ROWS   TEST_INTEGER_COPY of ROWS integers through
//                                    the views (the stand-in kernel reads and
//                                    appends one value per row)
//   planning_bench copy-host ROWS    the same copy done by the host table's
//                                    per-row typed get and set
//   planning_bench echo THREADS CALLS   CALLS calls of ECHO (4 text rows each)
//                                    spread over THREADS threads, each thread
//                                    on its own connection
//
// Each mode makes one untimed call first (it loads the kernel library and
// takes the process's first page faults), then times one call into a fresh
// output table and prints "TIME<TAB>case<TAB>ms".
#include <barrier>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

// `calls` ECHO calls over `threads` threads, thread k on connection 900 + k
// (its first call untimed).
double echoCalls(const zfnhost::Plugin& plugin, int threads, long calls) {
  std::vector<std::thread> pool;
  std::vector<int> failed(threads, 0);
  std::barrier ready(threads + 1);
  for (int k = 0; k < threads; ++k)
    pool.emplace_back([&, k] {
      zfnhost::test::usePlanningConnection(900 + k, "APPSCHEMA", "APPUSER");
      int myFailures = !echoCall(plugin);
      ready.arrive_and_wait();
      const long mine = calls / threads + (k < calls % threads ? 1 : 0);
      for (long i = 0; i < mine; ++i) myFailures += !echoCall(plugin);
      failed[k] = myFailures;
    });
  ready.arrive_and_wait();
  const auto start = Clock::now();
  for (auto& t : pool) t.join();
  const auto end = Clock::now();
  for (int f : failed)
    if (f) {
      std::fprintf(stderr, "%d ECHO calls failed\n", f);
      std::exit(1);
    }
  return millis(start, end);
}

int usage() {
  std::fprintf(stderr, "usage: planning_bench copy-views ROWS | copy-host ROWS | echo THREADS CALLS\n");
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
  if (mode == "echo" && argc >= 4) {
    const int threads = std::atoi(argv[2]);
    const long calls = std::atol(argv[3]);
    if (threads < 1 || calls < 1) return usage();
    std::printf("TIME\techo\t%.3f\n", echoCalls(*plugin, threads, calls));
    return 0;
  }
  return usage();
}
